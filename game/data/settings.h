#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The settings file: the player's options between runs. Kept as
// DataFolder + "datas\settings.set": longs and floats of 4 bytes
// little-endian, texts followed by CR LF, no header.
namespace game::data {

struct GameSettingsRecord {
  int32_t displayWidth;
  int32_t displayHeight;
  int32_t displayDepth;
  int32_t soundVolume;
  int32_t battleSpeed;  // time factor of animated battles
  float cameraSpeed;
  float unitMoveSpeed;
  int32_t computerStrength;  // computer incomes are multiplied by (value + 50) / 100
  char playerEmail[64];
  char playerName[96];
};

extern GameSettingsRecord GameSettings;
extern int32_t MapMouseDelay;       // 0-100
extern int32_t FirstPersonBattles;  // the off switch: 0 the land battle box offers the first-person battle, 1 it does not
extern int32_t SideSwitchPause;     // pause before a battle's sides switch: battleSpeed x 8000 / 100 ms, computed on every load

constexpr const char* kSettingsFileName = "datas\\settings.set";
constexpr const char* kDefaultPlayerEmail = "player@localhost";

// DataFolder followed by "datas\settings.set".
std::string SettingsFilePath();

// Reads the file (or sets the defaults), makes sure a usable display mode is
// stored, writes the file when it had to set defaults or choose a mode, and
// applies the display mode. Returns 1 when the file existed, else 0.
int32_t LoadSettings();
// Writes all values in file order (replacing the old file only when complete);
// false when the write failed (reported).
bool SaveSettings();
// Picks a display mode from the adapter's list and stores it; with no mode of
// at least 800 x 600 x 16, sets GameState to 4 and stores nothing.
void ChooseDisplayMode();
// Switches the display to the stored mode when it differs from the current
// one and the adapter offers it; then sets GameState to 5.
void ApplyDisplaySettings();

// Closes every file number 1 to 32 of the engine's file library that is open
// (a write being made is completed as CloseFile completes it). Numbers above
// 32 stay as they are.
void CloseAllFiles();

// ---- The display, as the settings see it ----------------------------------

struct DisplayModeValue {
  int32_t width = 0, height = 0, depth = 0;
  bool operator==(const DisplayModeValue&) const = default;
};

struct DisplayAccess {
  std::function<std::vector<DisplayModeValue>()> listModes;   // the adapter's modes, in list order
  std::function<bool(const DisplayModeValue&)> hasMode;        // the adapter offers this mode
  std::function<DisplayModeValue()> currentMode;               // the display's current mode
  std::function<void(const DisplayModeValue&)> switchMode;     // window normal, set mode, window maximised
};

// Replaces how the settings reach the display (tests give a list of their
// own). Missing members count as an adapter with no modes.
void SetDisplayAccess(DisplayAccess access);
// The display commands of the engine (what the settings use unless replaced).
DisplayAccess EngineDisplayAccess();

// The choice of ChooseDisplayMode over a list: the last mode, walking in list
// order, that is at least as large in width, height and depth as the best so
// far (starting from 800 x 600 x 16) with at most 1080 lines; when none, the
// first of at least 800 x 600 with a depth above 15. False when neither exists.
bool ChooseFromModes(const std::vector<DisplayModeValue>& modes, DisplayModeValue& chosen);

}  // namespace game::data
