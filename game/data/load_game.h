#pragma once
#include <cstdint>
#include <functional>

// Bringing a savegame back into the running program.
namespace game::data {

// The arguments of LoadGame after the number; each is 1 for yes.
struct LoadGameFlags {
  int32_t temporary;
  int32_t showLoading;
  int32_t restartScenario;
  int32_t skipHeaderCheck;
  int32_t afterBattle;
  int32_t newObjectNumbers;
};

// What loading needs from the engine, the game flow and the strategic map.
// Missing members do nothing.
struct LoadGameServices {
  std::function<void()> autoSyncOn;               // automatic sync on
  std::function<void()> sync;                     // one engine sync
  std::function<void(int32_t second)> drawLoadingScreen;
  std::function<void(int32_t scenario, int32_t afterBattle)> startGame;  // the scenario afresh
  // After the tables are read: occupation settled, the battle state applied,
  // unit, city, flag and convoy objects made again, the loading pictures and
  // music released.
  std::function<void(const LoadGameFlags& flags)> rebuildMap;
  // The click that reopens the order window of the phase, and the offensive's marker.
  std::function<void()> reopenOrderWindow;
  std::function<void()> afterLoad;                  // auto sync on again, 16 frames a second
  std::function<void(int32_t month)> selectClimatePeriod;  // forced
  std::function<void()> setTimeMarks;               // game start and network tick marks
  // A savegame loaded as a game of its own (its scenario started afresh, not
  // the return from a first-person battle): what the last game left in the
  // modules is forgotten first, as a fresh process has nothing of it.
  std::function<void()> forgetLastGame;
};
void SetLoadGameServices(LoadGameServices services);
const LoadGameServices& CurrentLoadGameServices();

// Loads the temporary savegame (temporary 1) or numbered savegame `number`.
// The savegame is checked whole first: a missing or refused one leaves the
// running game and the temporary savegame as they were. A numbered game then
// restores the temporary savegame of its turn from its backup. False when the
// savegame was refused (missing, or failing its checks).
bool LoadGame(int32_t number, int32_t temporary, int32_t showLoading, int32_t restartScenario,
              int32_t skipHeaderCheck, int32_t afterBattle, int32_t newObjectNumbers);

// Deletes, in the current map scene and where they exist, the three objects
// of every unit slot, every city building object and the objects from the
// first unit object number up to the first scenery object number.
void DeleteMapUnitObjects();

// The WindowMode of the order window reopened in a phase; the mode unchanged
// for phases 9, 11 and those outside 1-13.
int32_t OrderWindowModeForPhase(int32_t phase, int32_t current);

}  // namespace game::data
