/*
 * Carries the game from one month to the next. EndMonth advances the date; the machine that runs
 * the rules then does MonthlyUpdate, which ends with RunComputerPlayers, and in a network game the
 * host uploads the result while clients wait for it. After that the machines choose the nation to
 * give orders, reset the turn and write a savegame. The loading screen covers the work, begun with
 * release 0 and ended with release 1. Much of the work goes through hooks that are skipped when
 * not installed.
 */
#include "game/flow/month_end.h"

#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/load_game.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "game/data/turn_bookkeeping.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/loading_screen.h"
#include "game/flow/strategic_frame.h"

namespace game::flow {

using namespace game::data;

namespace {

constexpr int32_t kMonthReportImage = 100;

bool Offered(int32_t nation) { return PlayableNationTable[ScenarioIndex][nation] >= 1; }
// 0 to 99 counts as a chosen weight set; any other value means the nation has none yet.
bool HasWeightSet(int32_t nation) {
  return NationAdminTable[nation].weightSet >= 0 && NationAdminTable[nation].weightSet <= 99;
}

void NetTick() {
  if (Net().runNetTick) Net().runNetTick();
}
void SetPlayerSlotByte(int32_t which, int32_t nation, uint8_t value) {
  if (Turn().setPlayerSlotByte) Turn().setPlayerSlotByte(which, nation, value);
}
void ResetTextStyle() {
  if (Map().resetTextStyle) Map().resetTextStyle();
}

// Compares year and month only; the day does not matter.
bool IsScenarioStart() {
  const ScenarioRecord& s = ScenarioTable[ScenarioIndex];
  return TurnYear == s.turnYear && TurnMonth == s.turnMonth;
}

// Uploads the state four times, with a network tick before and after each upload. The waits alone
// take 4 * 600 + 1000 = 3400 milliseconds, and the redraw in each round keeps the loading screen
// on show.
void HandOverAsHost() {
  for (int i = 0; i < 4; ++i) {
    ShowLoadingScreen(0, 0);
    WaitMilliseconds(200);
    NetTick();
    WaitMilliseconds(200);
    if (Net().uploadGameState) Net().uploadGameState();
    WaitMilliseconds(200);
    NetTick();
  }
  WaitMilliseconds(1000);
}

// Old units and synced state are cleared before the wait, so that nothing received is wiped. The
// wait can end with the network game left, so the caller has to check NetworkGame afterwards.
void TakeOverAsClient() {
  DeleteMapUnitObjects();
  if (Net().clearSyncedState) Net().clearSyncedState();
  if (Net().waitForNetRecord) Net().waitForNetRecord();
  ResetAllOrders();
}

// A network machine keeps its own nation; otherwise the first nation under player control is
// taken. kMajorCount, one past the last valid nation, means there is none.
int32_t NextOrderNation() {
  if (ComputerOnlyGame && RunsTheRules()) return 0;
  if (NetworkGame) return TurnNation;
  for (int32_t n = 0; n < kMajorCount; ++n)
    if (NationTable[n].playerControl > 0) return n;
  return kMajorCount;
}

}  // namespace

void RunComputerPlayers() {
  // Network clients stop here unless the game is computer only: the host plans for them and its
  // result reaches them with the state.
  if (!(NetworkGame && NetworkHost) && !SinglePlayerGame && !ComputerOnlyGame) return;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    if (NationTable[n].playerControl != 0 || !Offered(n)) continue;
    // A nation without local player control may still belong to a player on another machine and
    // must not be planned over.
    if (NetworkGame && !ComputerOnlyGame && Turn().networkPlayerHolds && Turn().networkPlayerHolds(n)) continue;
    if (HasWeightSet(n)) {
      if (Ai().decideWeightSetChange) Ai().decideWeightSetChange(n);
      if (Ai().reviewWeightSet) Ai().reviewWeightSet(n, 0);
    } else if (Ai().selectWeightSetFiles) {
      Ai().selectWeightSetFiles(ScenarioIndex);
    }
    // Reset on both sides of the planning: it starts from fresh stacks, and what it leaves in
    // their turn state does not carry into the month.
    ResetStackTurnState(n);
    if (Ai().planComputerNation) Ai().planComputerNation(n);
    ResetStackTurnState(n);
  }
}

void MonthlyUpdate(uint8_t noPlanning) {
  UpdateNationPresence();
  ShowMouse();
  // In the scenario's first month the victory check is skipped, and units of player-controlled
  // nations lose any target they were set up with.
  if (IsScenarioStart()) {
    for (int32_t n = 0; n < kMajorCount; ++n) {
      if (NationTable[n].playerControl <= 0 || !Offered(n)) continue;
      for (int32_t p = 0; p < kProvinceCount; ++p) {
        if (ProvinceTable[p].markerObject <= 0) continue;
        for (UnitSlot& s : UnitSlotTable[p][0]) {
          if (s.nation != n || s.markerObject <= 0 || s.numbers <= 0) continue;
          s.targetNumbers = 0;
          s.targetProv = -1;
        }
      }
    }
  } else if (Map().checkVictory && Map().checkVictory() > 0) {
    // Ends the update before the order reset and the planning; EndMonth then looks at
    // FrontEndState.
    return;
  }
  // Has to come before RunComputerPlayers below, or it would erase the orders just planned.
  ResetAllOrders();
  ComputerResearchDone = 0;
  ComputerPoliticsDone = 0;
  ComputerProductionDone = 0;
  UpdateSeaProvinceHolders();
  for (int32_t p = 0; p < kProvinceCount; ++p)
    if (ProvinceTable[p].markerObject > 0 && Units().updateProvinceOccupation) Units().updateProvinceOccupation(p, 1);
  RebuildCarrierLoads();
  UnloadUnusedModels();
  if (Turn().sortProductionQueue) Turn().sortProductionQueue();
  if (Turn().computeResearchCostFactors) Turn().computeResearchCostFactors();
  for (ProvinceRecord& p : ProvinceTable)
    if (p.terrain != 0 && p.control >= 0 && p.control < kMajorCount) ++p.controlMonths;
  // Both directions of a pair are computed separately, so the relation of i to j may differ from
  // that of j to i.
  if (Turn().computeRelation)
    for (int32_t i = 0; i < kMajorCount; ++i)
      for (int32_t j = 0; j < kMajorCount; ++j) RelationTable[i][j] = Turn().computeRelation(i, j);
  // Comes after the holders, research costs and relations are brought up to date, so the planning
  // sees the new month's values.
  if (!noPlanning) RunComputerPlayers();
  if (NetworkGame) SetPlayerSlotByte(0, -1, 0);
}

void EndMonth() {
  BattlePreparing = 1;
  if (Turn().monthEndHook) Turn().monthEndHook();
  ComputeNextTurnDate(TurnDay, TurnMonth, TurnYear);
  // The new date comes back in shared scratch storage as day, month, year, and is copied out at
  // once before other code can use that storage.
  TurnDay = SharedScratch.date[0];
  TurnMonth = SharedScratch.date[1];
  TurnYear = SharedScratch.date[2];
  if (RunsTheRules() && Map().selectClimaPeriod) Map().selectClimaPeriod(TurnMonth, 0);
  ShowLoadingScreen(0, 0);
  if (RunsTheRules() || ComputerOnlyGame) {
    // Written before MonthlyUpdate, whose planning can change a nation's weight set; the files are
    // to be kept under the set used in the month just ended.
    for (int32_t n = 0; n < kMajorCount; ++n)
      if (NationTable[n].playerControl == 0 && Offered(n) && HasWeightSet(n))
        WriteLearningFiles(ScenarioIndex, n, NationAdminTable[n].weightSet);
  }
  if (RunsTheRules()) {
    MonthlyUpdate(0);
    // The game goes back to the front end: the loading screen is released and neither the
    // hand-over nor the savegame follows.
    if (FrontEndState > 0) {
      ShowLoadingScreen(1, 0);
      ResetTextStyle();
      return;
    }
  }
  if (NetworkGame) {
    SetPlayerSlotByte(1, -1, 0);
    if (NetworkHost) {
      HandOverAsHost();
    } else {
      TakeOverAsClient();
      // The wait gave up on the host and left the game: the tables are back
      // as they were, and no savegame of the new month is written over them.
      if (!NetworkGame) return;
      // The host found the game over: no month follows and the last
      // savegame stays the one the host's tables gave, as on the host.
      if (FrontEndState > 0) {
        ShowLoadingScreen(1, 0);
        ResetTextStyle();
        return;
      }
    }
    // Each machine's turn reset below clears only its own nation's stacks;
    // the others keep what the execution left them. Every machine clears
    // them all here, after the host's state has arrived, so that the
    // month's savegames agree.
    ResetMajorStacksTurnState();
    if (Turn().stampPlayerSlots) Turn().stampPlayerSlots();
  }
  NetStopReading = 0;
  const int32_t next = NextOrderNation();
  // Set before the turn reset, which works on the current nation's stacks.
  PlayerNation = next;
  TurnNation = next;
  // The turn reset would show the HUD for a human player: under the loading
  // screen it waits until the series has ended below.
  ResetTurnState(Map().findOwnMainCityObject ? Map().findOwnMainCityObject() : -1, !LoadingScreenUp());
  // The index is read, slot 0 filled in and the index written back, so the entries of the other
  // slots survive.
  if (Map().readSavedGamesIndex) Map().readSavedGamesIndex();
  const int32_t players = NetworkGame && Turn().countNetworkPlayers ? Turn().countNetworkPlayers() : 0;
  if (Map().fillSavedGameSlot) Map().fillSavedGameSlot(0, players);
  WriteSaveGame(0, 1);
  if (Map().writeSavedGamesIndex) Map().writeSavedGamesIndex();
  // A client loads the savegame it has just written, so this has to follow WriteSaveGame.
  if (NetworkGame && !NetworkHost) {
    if (Map().selectClimaPeriod) Map().selectClimaPeriod(TurnMonth, 0);
    UnloadUnusedModels();
    LoadGame(0, 1, 1, 0, 1, 0, 1);
    SetPlayerSlotByte(0, -1, 0);
  }
  if (ImageExists(kMonthReportImage)) DeleteImage(kMonthReportImage);
  ShowLoadingScreen(1, 0);
  // The release comes first, then the text style and the map's sprites, which the start of the
  // series had hidden.
  ResetTextStyle();
  ShowMapSprites();
  if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
  // Tells the other players that this machine is done, three times at 200 millisecond intervals.
  // The nation number travels as the first of ten floats, the rest being zero.
  if (NetworkGame) {
    NetGuaranteedSend = 1;
    NetSendingRun = 1;
    for (int i = 0; i < 3; ++i) {
      float values[10] = {};
      values[0] = static_cast<float>(TurnNation);
      if (Net().packNetRecord) Net().packNetRecord(kAllPlayers, kControlPlayerFinished, "", values);
      NetTick();
      Sync();
      WaitMilliseconds(200);
    }
    NetSendingRun = 0;
    SetPlayerSlotByte(1, TurnNation, 1);
  }
}

}  // namespace game::flow
