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

// The open front-end screen (0 none: the strategic map runs; 1 main menu,
// 6 options, 14 language choice, ...; the front end owns the full list).
extern int32_t FrontEndState;

// 1 when this machine hosts the running network game.
extern uint8_t NetworkHost;

// Engine-timer marks (milliseconds): start of the turn's entry, the last
// accepted click (map and menus share it for their debounce), and the last
// time the typed-text buffer was emptied by the map's keys.
extern int32_t TurnStartTime;
extern int32_t MenuClickTime;
extern int32_t CameraKeyTime;

// The human major nation at this machine (PlayerNation returns to it after a
// hot-seat switch) is the nation entering its orders, TurnNation, which the
// savegame keeps: one value under the front end's and the turn's names
// (outside 0-9: no human nation here). The saved game a game was continued
// from (0 the last game, below 0 none); the screen the load screen's CANCEL
// returns to.
extern int32_t TurnNation;
inline int32_t& LocalNation = TurnNation;
extern int32_t ChosenSaveSlot;
extern int32_t FrontEndReturnState;
// How the game ended: 0 it goes on, 1 Axis victory, 2 Allied victory, 3 draw.
extern int32_t VictoryResult;

}  // namespace game::data
