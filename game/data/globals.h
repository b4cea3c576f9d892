#pragma once
#include <cstdint>

// Game-wide values that the data readers read or set.
namespace game::data {

constexpr int kFolderTextSize = 512;

// The data folder prefix ("Valtoria\") and the scenario data file under it
// ("datas\valtoria.xml"); the first start sets them.
extern char DataFolder[kFolderTextSize];
extern char ScenarioDataFile[kFolderTextSize];

// 1 German, otherwise English (kept in the settings file).
extern int32_t Language;

// The main routine's state. The settings set 4 (end the program at the next
// pass of the main loop) and 5 (run the title state again).
extern int32_t GameState;
constexpr int32_t kGameStateQuit = 4;
constexpr int32_t kGameStateTitle = 5;

}  // namespace game::data
