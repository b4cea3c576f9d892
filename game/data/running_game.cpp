/*
 * Holds the shared values of the running game and decides whether the land battle box offers the
 * first-person battle. Apart from the extra terrain numbers they start at zero. The savegame code
 * reads and writes many of these variables directly, so changing a type or an array size here can
 * change the file format too.
 */
#include "game/data/running_game.h"

#include "game/data/settings.h"
#include "game/data/tables.h"

namespace game::data {

uint8_t SinglePlayerGame = 0;
uint8_t LobbyFlag = 0;
uint8_t NetworkGame = 0;
char NetworkGameName[kNetworkGameNameSize] = {};
int32_t GameId = 0;
int32_t SaveCounter = 0;
uint8_t MailGame = 0;
uint8_t MailMoveFlag = 0;
int32_t MaxLatency = 0;
uint8_t LobbyOption1 = 0;
uint8_t LobbyOption2 = 0;
uint8_t LobbyOption3 = 0;
uint8_t BattleGame = 0;
uint8_t LobbyOption4 = 0;
int32_t LobbyValue = 0;

int32_t ProgramStage = 0;
int32_t PhaseCode = 0;
int32_t EventStep = 0;
uint8_t OrderWindowFlag = 0;
// Code that uses this as a row of ScenarioTable checks its range first.
int32_t ScenarioIndex = 0;
int32_t PlayerNation = 0;
int32_t TurnNation = 0;
int32_t WindowMode = 0;
int32_t TurnMarkerValue = 0;
int32_t ReportIndex = 0;
uint8_t ComputerPoliticsDone = 0;
uint8_t ComputerResearchDone = 0;
uint8_t ComputerProductionDone = 0;
char PhaseTitleText[kPhaseTitleTextSize] = {};

float MapSceneScale = 0;
int32_t MapCellsX = 0, MapCellsZ = 0;
int32_t MapWidth = 0, MapDepth = 0;
float MapSceneValue = 0;
int32_t ReservedValue = 0;
int32_t MapObjectValue = 0;
int32_t MapPartValue = 0;
int32_t MapCameraId = 0;
int32_t MapCameraValue = 0;
int32_t MapCameraHeight = 0;
int32_t MapInputValue = 0;
uint8_t ReservedFlag = 0;
float MapSceneFactor = 0;
int32_t GalleryValue[3] = {};
float HudPosition[2] = {};
int32_t MapSelection[5] = {};
int32_t MapClickState[2] = {};
float MapClickFloat = 0;
int32_t ExtraTerrainNumbers[kExtraTerrainCount] = {29042, 29043, 29044, 29045, 29046, 29047, 29048, 29049};

OrderExecutionRecord OrderExecutionState = {};
SaveVersion SaveFileVersion = {};
uint8_t SeaLandingBattle = 0;

bool FirstPersonBattleOffered() {
  if (FirstPersonBattles != 0 || WindowMode != kLandBattleBoxMode) return false;
  // The range test comes before the lookup because a side without a nation is -1, which must not
  // index NationTable.
  auto human = [](int32_t n) { return n >= 0 && n < kNationCount && NationTable[n].playerControl >= 1; };
  // One human side is enough.
  return human(OrderExecutionState.attackerNation) || human(OrderExecutionState.defenderNation);
}

}  // namespace game::data
