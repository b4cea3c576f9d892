/*
 * Drives a turn's execution as a state machine: RunExecutionPhase looks at PhaseCode and does one
 * step per call, so a phase can last many frames. Battles (51 to 53) share BattleStep, which picks
 * the step by BattleSubState; movement, politics, research, production with income, and the
 * month's end follow. Work from other modules comes in through hooks tested before use, some with
 * a fallback that moves PhaseCode on. Scan positions live in globals and are reset in the phase
 * before the one that uses them.
 */
#include "game/flow/execution.h"

#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/data/turn_bookkeeping.h"
#include "game/flow/entries.h"
#include "game/flow/land_battle.h"
#include "game/flow/month_end.h"
#include "game/flow/movement.h"

namespace game::flow {

using namespace game::data;

int32_t ContactScanProvince = 0;
int32_t SeaBattleScanProvince = 0;
int32_t MovePass = 0;
int32_t MoveScanIndex = 0;
int32_t LastMoveTarget = -1;
int32_t OffensiveCostPaid = 0;
int32_t PickedMoveNation = -1;
int32_t PickedMoveIndex = -1;
uint8_t& BattlePreparing = NetSyncState.battlePreparing;
uint8_t& NetSendingRun = NetSyncState.sendingRun;
uint8_t& NetStopReading = NetSyncState.stopReading;
uint8_t& NetGuaranteedSend = NetSyncState.guaranteedSend;

bool RunsTheRules() { return !NetworkGame || NetworkHost; }

// Values past the tenth are dropped and places not filled go out as 0, so a list of three sends
// seven zeros after it.
void SendToAll(int32_t type, std::initializer_list<float> list) {
  if (!Net().packNetRecord) return;
  float values[10] = {};
  int i = 0;
  for (float v : list)
    if (i < 10) values[i++] = v;
  Net().packNetRecord(kAllPlayers, type, "", values);
}

namespace {

bool IsHostOfNetworkGame() { return NetworkGame && NetworkHost; }

void SendArrayToAll(int32_t type, const float values[10]) {
  if (Net().packNetRecord) Net().packNetRecord(kAllPlayers, type, "", values);
}

// One step of a battle phase by BattleSubState; 0 runs the phase's choice.
template <typename Choice>
void BattleStep(Choice&& choice) {
  // The substate is read once per call, so a change made by the choice or a hook takes effect on
  // the next frame.
  switch (OrderExecutionState.BattleSubState) {
    case 0: choice(); break;
    case 2:
      if (Units().runBattleStep) Units().runBattleStep(OrderExecutionState.battleProvince);
      break;
    case 3:
      if (Units().runBattleAftermath) Units().runBattleAftermath();
      break;
    default: break;  // 1 and anything else: wait
  }
}

// Income is added on every call made in phase 59, so a production hook that leaves PhaseCode at 59
// would have it added again next frame.
void RunProductionAndIncome() {
  if (!ComputerProductionDone && Ai().runComputerProduction) Ai().runComputerProduction();
  if (Turn().runProductionPhase)
    Turn().runProductionPhase();
  else
    PhaseCode = 60;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    StockTable[n].pp += ComputeIncomePP(n);
    StockTable[n].oil += ComputeOilIncome(n);
  }
  PayMaintenance();
  if (IsHostOfNetworkGame()) {
    NetSendingRun = 1;
    const float none[10] = {};
    SendArrayToAll(kRemoteMonthlyIncome, none);
    NetSendingRun = 0;
  }
}

}  // namespace

void ResetExecutionState() {
  // The whole record is cleared first; the fields set to -1 afterwards would otherwise hold 0,
  // which is a valid nation number.
  OrderExecutionState = OrderExecutionRecord{};
  OrderExecutionState.attackerNation = -1;
  OrderExecutionState.defenderNation = -1;
  OrderExecutionState.battleProvince = -1;
  OrderExecutionState.attackerChoice = -1;
  OrderExecutionState.defenderChoice = -1;
  OrderExecutionState.battleResult = -1;
  OrderExecutionState.hitValue = -1;
  ContactScanProvince = 0;
  SeaBattleScanProvince = 0;
  MovePass = 0;
  MoveScanIndex = 0;
  LastMoveTarget = -1;
  OffensiveCostPaid = 0;
  PickedMoveNation = -1;
  PickedMoveIndex = -1;
}

void BeginOrderExecution() {
  if (Turn().executionStartHook) Turn().executionStartHook(TurnYear, TurnMonth, ScenarioIndex);
  UpdateSeaProvinceHolders();
  RebuildCarrierLoads();
  ResetMajorStacksTurnState();
  if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
  if (IsHostOfNetworkGame()) {
    float values[10] = {};
    // Sent before PhaseCode changes, so clients get the phase being left: 50 when called from
    // RunExecutionPhase.
    values[0] = static_cast<float>(PhaseCode);
    SendArrayToAll(kRemoteStartExecution, values);
  }
  PhaseCode = 51;
}

void RunExecutionPhase() {
  switch (PhaseCode) {
    case 50:
      BeginOrderExecution();
      ContactScanProvince = 0;
      break;
    case 51:
      BattlePreparing = 0;
      BattleStep([] {
        if (Turn().runLandBattleChoice)
          Turn().runLandBattleChoice();
        else
          RunLandBattleStep();
      });
      // Repeated on every frame of phase 51, so the sea scan starts at 0 whichever frame ends the
      // phase.
      SeaBattleScanProvince = 0;
      break;
    case 52:
      BattlePreparing = 0;
      BattleStep([] {
        if (Units().runSeaBattlePhase) Units().runSeaBattlePhase();
      });
      break;
    case 53:
      BattleStep([] {
        if (Units().runAirBattlePhase) Units().runAirBattlePhase();
      });
      LastMoveTarget = -1;
      MovePass = 0;
      MoveScanIndex = 0;
      break;
    case 54: RunMovementPhase(); break;
    case 55:
      // PhaseCode changes before the title is built, because the text follows the current phase.
      PhaseCode = 56;
      ComputerPoliticsDone = 0;
      SelectionState.reportNation = -1;
      // The title line names the phase that runs now.
      if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
      break;
    case 56:
      // Computer politics takes a frame of its own; without a step hook the first call sets the
      // flag and the second moves on to 57.
      if (!ComputerPoliticsDone) {
        if (Ai().runComputerPolitics) Ai().runComputerPolitics();
        ComputerPoliticsDone = 1;
      } else if (Turn().runPoliticsStep) {
        Turn().runPoliticsStep();
      } else {
        PhaseCode = 57;
      }
      break;
    case 57:
      PhaseCode = 58;
      if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
      break;
    case 58:
      // Unlike politics, the research step runs in the same call as the computer's research, so
      // without a hook one call reaches 59.
      if (!ComputerResearchDone) {
        if (Ai().runComputerResearch) Ai().runComputerResearch();
        ComputerResearchDone = 1;
      }
      if (Turn().runResearchStep)
        Turn().runResearchStep();
      else
        PhaseCode = 59;
      break;
    case 59: RunProductionAndIncome(); break;
    case 60: EndMonth(); break;
    default: break;
  }
}

}  // namespace game::flow
