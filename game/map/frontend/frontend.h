#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "game/data/settings.h"

// The front end: the full-screen menu screens before and between games.
// Which one is open is FrontEndState (game/data/globals.h); while it is 1 or
// more the strategic frame runs only RunFrontEnd, once per pass. Each screen
// draws one frame of itself and takes at most one click per frame; it ends by
// writing another FrontEndState (0 hands the machine back to the map).
namespace game::map {

// FrontEndState values.
enum FrontEndScreen : int32_t {
  kFrontEndNone = 0,
  kFrontEndMainMenu = 1,
  kFrontEndNewGame = 2,
  kFrontEndClientLobby = 3,
  kFrontEndHostLobby = 4,
  kFrontEndOptions = 6,
  kFrontEndLoad = 7,
  kFrontEndQuit = 10,
  kFrontEndEndOfGame = 11,
  kFrontEndSave = 12,
  kFrontEndLanguage = 14,
};

// What DrawMainMenu reports.
enum MainMenuItem : int32_t {
  kMenuNothing = 0,
  kMenuSinglePlayer = 1,
  kMenuMultiplayer = 2,
  kMenuHostMultiplayer = 3,
  kMenuOptions = 5,
  kMenuQuit = 7,
};

constexpr const char* kVersionLine = "Version 1.4.0  (Build #38 )";

// What the front end reaches of the game flow, the load and save screens,
// the lobbies, the end of a game and the map's selection. Members left empty
// do what happens without them: the screens run nothing, a game start only
// sets the new game's values, a load goes to the game data's loader.
struct FrontEndHooks {
  std::function<void()> runClientLobby;
  std::function<void()> runHostLobby;
  std::function<void()> runLoadScreen;
  std::function<void()> runSaveScreen;
  std::function<void()> runEndOfGameScreen;
  // The game flow's start of a new game in ScenarioTable row `scenario`.
  std::function<void(int32_t scenario)> startGame;
  // Loads saved game `slot` (0: the last game, kept as the temporary
  // savegame) with its loading screen, restarting the scenario, with the
  // version check; false when the savegame was refused.
  std::function<bool(int32_t slot)> loadSavedGame;
  // Draws the load screen's box for a refused savegame.
  std::function<void()> drawInvalidFileBox;
  // No sprite highlighted on the map (the main menu's first frame).
  std::function<void()> clearHighlightedSprite;
  // The adapter's display modes in list order, and whether one is offered.
  std::function<std::vector<data::DisplayModeValue>()> listModes;
  std::function<bool(const data::DisplayModeValue&)> checkMode;
};
void SetFrontEndHooks(FrontEndHooks hooks);

// One frame of the screen FrontEndState names; any other value runs nothing.
void RunFrontEnd();

// ---- Main menu ---------------------------------------------------------------
// DrawMainMenu, and on a chosen item the next screen.
void RunMainMenuScreen();
// Draws the main menu; the item clicked in this frame (MainMenuItem).
int32_t DrawMainMenu();

// ---- Options and quit ----------------------------------------------------------
void RunOptionsScreen();
void RunQuitScreen();

// ---- Language and single-player set-up ----------------------------------------
void RunLanguageScreen();
void RunNewGameScreen();
// The set-up's START of a new game on this machine in ScenarioTable row
// `scenario`: the values of a single-machine game and its date, then the game
// flow's start; the front end closes. The players are the nations'
// playerControl values, PlayerNation and ComputerOnlyGame as the set-up
// leaves them.
void StartSinglePlayerGame(int32_t scenario);
void DrawAllComputerConfirmation();
// 1 when the player has just confirmed a game of computer players with
// SPACE; RETURN closes the confirmation.
uint8_t PollAllComputerConfirmation();
// The set-up's mode back to a new game (the scene reset does this).
void ResetNewGameSetupMode();

// The set-up's kept state, for the scene reset and tests.
struct NewGameSetup {
  int32_t mode = 2;            // 1 continue the last or a saved game, 2 new game
  int32_t chosenScenario = -1; // ScenarioTable row; outside 0-2 the first shown
  uint8_t leave = 0;
  uint8_t loadRefused = 0;     // the last START could not load the savegame
};
NewGameSetup& NewGameSetupState();

// The options screen's kept state.
struct OptionsScreenState {
  int32_t firstListedMode = 1;  // the scroll position of the mode list
  int32_t modeCount = 0;        // modes in the adapter's list
  uint8_t changed = 0;
  uint8_t leave = 0;
};
OptionsScreenState& OptionsState();

}  // namespace game::map
