#pragma once
#include <cstdint>

#include "game/data/calendar.h"       // TurnDay, TurnMonth, TurnYear
#include "game/data/derived_data.h"   // ProductionOneTurn
#include "game/data/income.h"         // ComputerOnlyGame
#include "game/data/map_scene.h"      // ObjectNumberRanges, WaterLevel

// Game-wide values of the running game and turn that the savegame keeps
// (besides the tables). Zero at program start; the game flow, the strategic
// map, the turn engine and the network code set them.
namespace game::data {

constexpr int kNetworkGameNameSize = 64;
constexpr int kPhaseTitleTextSize = 1024;
constexpr int kObjectNumberRangesSaved = 5;  // of ObjectNumberRanges

// ---- Kind of game and network lobby ----------------------------------------
extern uint8_t SinglePlayerGame;   // one human against the computer
extern uint8_t LobbyFlag;          // started from a network lobby
extern uint8_t NetworkGame;        // a network game runs
extern char NetworkGameName[kNetworkGameNameSize];
extern int32_t GameId;
extern int32_t SaveCounter;
extern uint8_t MailGame;
extern uint8_t MailMoveFlag;
extern int32_t MaxLatency;
extern uint8_t LobbyOption1;
extern uint8_t LobbyOption2;
extern uint8_t LobbyOption3;
extern uint8_t BattleGame;
extern uint8_t LobbyOption4;
extern int32_t LobbyValue;

// ---- Game and turn -----------------------------------------------------------
extern int32_t ProgramStage;
extern int32_t PhaseCode;
extern int32_t EventStep;          // 0 none, 1 read, 2 carry out
extern uint8_t OrderWindowFlag;    // 1 while no box or order window is open
// The same byte under the strategic map's and the battle's name: 1 while the
// map itself takes input and the HUD may step the turn; every box, dialog and
// order window clears it and its closing gives it back.
inline uint8_t& MapInputOn = OrderWindowFlag;
extern int32_t ScenarioIndex;      // ScenarioTable row of the running game
extern int32_t PlayerNation;
extern int32_t TurnNation;         // the major nation entering its orders
extern int32_t WindowMode;
extern int32_t TurnMarkerValue;
extern int32_t ReportIndex;
extern uint8_t ComputerPoliticsDone;
extern uint8_t ComputerResearchDone;
extern uint8_t ComputerProductionDone;
extern char PhaseTitleText[kPhaseTitleTextSize];

// ---- World map and HUD values ----------------------------------------------
extern float MapSceneScale;
extern int32_t MapCellsX, MapCellsZ;
extern int32_t MapWidth, MapDepth;
extern float MapSceneValue;
extern int32_t ReservedValue;
extern int32_t MapObjectValue;
extern int32_t MapPartValue;
extern int32_t MapCameraId;
extern int32_t MapCameraValue;
extern int32_t MapCameraHeight;
extern int32_t MapInputValue;
extern uint8_t ReservedFlag;
extern float MapSceneFactor;
extern int32_t GalleryValue[3];
extern float HudPosition[2];
extern int32_t MapSelection[5];
extern int32_t MapClickState[2];
extern float MapClickFloat;
// Terrain numbers of the first-person battlefield's terrains (29042 to 29049
// at program start); the scene reset raises each by 1.
constexpr int kExtraTerrainCount = 8;
extern int32_t ExtraTerrainNumbers[kExtraTerrainCount];

// ---- Execution of the turn ---------------------------------------------------

// The running execution phase and battle. Fields 32 and 33 (result marker,
// withdrawal) are not saved.
struct OrderExecutionRecord {
  int32_t attackerNation;  // -1 none
  int32_t movesStarted;
  int32_t battleCounterA;
  int32_t defenderNation;  // -1 none
  int32_t battleCounterB;
  int32_t battleCounterC;
  int32_t battleProvince;  // -1 none
  int32_t BattleSubState;  // 0 choose, 2 combat step, 3 aftermath
  int32_t battleRound;
  int32_t attackingSide;
  int32_t attackerChoice;
  int32_t defenderChoice;
  int32_t reserved;
  int32_t shotState;
  int32_t shotValue;
  int32_t firingSide;
  int32_t targetSide;
  int32_t firingSlot;
  int32_t targetSlot;
  int32_t hitsValue;
  int32_t hitValue;
  int32_t defenderBonus;
  int32_t tallies[8];
  int32_t battleResult;  // losing side 0 or 1, else none
  int32_t resultMarker;
  uint8_t withdrawalPending;
};
extern OrderExecutionRecord OrderExecutionState;

// The window mode of the land battle box.
constexpr int32_t kLandBattleBoxMode = 10001;
// True while the land battle box offers its second button, the first-person
// battle: the options' switch is on (FirstPersonBattles 0) and a human plays
// the attacker or the defender. The sea and air boxes never offer it.
bool FirstPersonBattleOffered();

// Version of the last savegame read: major, minor, patch, build.
struct SaveVersion {
  int32_t major, minor, patch, build;
};
extern SaveVersion SaveFileVersion;

// Set by the moves into a land battle when a land unit comes in from a sea
// province; cleared when a battle is picked. The battle's rules (landing
// ships, the first rounds) and the land battle's landing support read it.
extern uint8_t SeaLandingBattle;

// The frame time of the last battle step, air strike or unit destruction,
// BattleStepTime, lives with the strategic frame's clock (flow_values.h).

}  // namespace game::data
