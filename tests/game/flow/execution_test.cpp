// The execution dispatcher and the movement phase on hand-made tables.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/memblock.h"
#include "flow_test_support.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/net_tables.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/movement.h"
#include "game/net/net_records.h"

namespace {

using namespace game::data;
using namespace game::flow;

// Fixture for the execution tests: it clears the stacks, the orders and the execution state, then
// offers helpers that write stacks and orders straight into the global tables. The tests swap the
// flow's outside calls for lambdas through the Set...Entries functions, set PhaseCode by hand,
// call RunExecutionPhase and read the globals back. One call handles one step, so tests that
// follow a whole phase call it repeatedly.
class ExecutionTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);  // the table cleaner keeps the stacks
    ResetAllOrders();
    ResetExecutionState();
    PhaseCode = 0;
    NetworkGame = 0;
    NetworkHost = 0;
    // These flags are globals, so a value left by another test would make phases 56, 58 and 59
    // skip the computer's part.
    ComputerPoliticsDone = ComputerResearchDone = ComputerProductionDone = 0;
  }

  // A stack of `count` units of a type with the given movement points.
  static void PlaceStack(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t type,
                         int32_t movementPoints, int32_t count = 3) {
    // Sets the movement points on the unit type, not on the stack, so two stacks that need
    // different points must be given different types.
    ProvinceTable[province].markerObject = 1000 + province;
    UnitTypeTable[type].movementPoints = movementPoints;
    std::strcpy(UnitTypeTable[type].movementTyp, "Land");
    UnitSlot& s = UnitSlotTable[province][side][slot];
    s.nation = nation;
    s.unitType = type;
    s.numbers = count;
    s.freeNumbers = count;
    // The formula gives each stack its own marker number as long as side is 0 or 1 and slot is
    // below 16: province 10, side 0, slot 0 gives 2320, and side 1 of the same province starts at
    // 2336.
    s.markerObject = 2000 + province * 32 + side * 16 + slot;
    s.carriedBy = -1;
  }
  // Writes an open order for the default stack of three units. Without a carrier slot it is a
  // plain move; with one it is a carrier move, which the phase tries in pass 0. The reference
  // points into the global order table, so a test can watch the phase change the order, but a
  // later AddMove to the same index or ResetAllOrders overwrites it.
  static MoveOrder& AddMove(int32_t nation, int32_t index, int32_t from, int32_t slot, int32_t to,
                            int32_t carrierSlot = -1) {
    MoveOrder& m = NationOrderTable[nation].moves[index];
    // Replaces whatever the entry held before, so a moveDone from an earlier order cannot carry
    // over.
    m = MoveOrder{};
    m.fromProvince = from;
    m.fromSide = 0;
    m.fromSlot = slot;
    m.fromCarrierSlot = -1;
    m.toProvince = to;
    m.toSide = 0;
    m.toSlot = 0;
    m.toCarrierSlot = carrierSlot;
    m.count = 3;
    // A nonzero number marks the order as open; the phase sets it to 0 once the order is used up.
    m.orderNumber = 1;
    return m;
  }
};

TEST_F(ExecutionTest, PhasesThatLastOneCallChangeOnlyTheirFields) {
  // Marker values that differ from what the phases write, so an unwanted reset shows up in the
  // checks below.
  SelectionState.reportNation = 4;
  OrderExecutionState.battleRound = 7;
  StockTable[2].pp = 55;

  PhaseCode = 57;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 58);
  EXPECT_EQ(OrderExecutionState.battleRound, 7);
  EXPECT_EQ(SelectionState.reportNation, 4);
  EXPECT_EQ(StockTable[2].pp, 55);

  PhaseCode = 55;
  // Set beforehand so that the clearing is visible: phase 55 reopens the computer's politics just
  // before phase 56 needs them.
  ComputerPoliticsDone = 1;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 56);
  EXPECT_EQ(ComputerPoliticsDone, 0);
  EXPECT_EQ(SelectionState.reportNation, -1);
  EXPECT_EQ(StockTable[2].pp, 55);

  // Codes the dispatcher must leave alone; 49 lies directly below 50, the first phase run by these
  // tests.
  for (int32_t code : {-1, 0, 1, 14, 49, 61, 200}) {
    PhaseCode = code;
    RunExecutionPhase();
    EXPECT_EQ(PhaseCode, code);
  }
}

TEST_F(ExecutionTest, ProductionIncomeAndUpkeepAreOneCall) {
  std::vector<std::string> calls;
  AiEntries ai;
  ai.runComputerProduction = [&] { calls.push_back("computer production"); };
  SetAiEntries(ai);
  TurnEntries t;
  // This replaces the flow's own production phase, so it has to move PhaseCode on itself; the 60
  // expected below comes from here.
  t.runProductionPhase = [&] {
    calls.push_back("production");
    PhaseCode = 60;
  };
  SetTurnEntries(t);
  for (int32_t n = 0; n < kMajorCount; ++n) StockTable[n] = {10, 5};
  int32_t pp[kMajorCount], oil[kMajorCount];
  // The expected sums are taken before the call, from the state the phase is about to work on.
  for (int32_t n = 0; n < kMajorCount; ++n) {
    pp[n] = 10 + ComputeIncomePP(n);
    oil[n] = 5 + ComputeOilIncome(n);
  }
  PhaseCode = 59;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 60);
  EXPECT_EQ(calls, (std::vector<std::string>{"computer production", "production"}));
  for (int32_t n = 0; n < kMajorCount; ++n) {
    // Oil must match exactly, while PP is only held between 0 and stock plus income, because the
    // upkeep is not worked out here.
    EXPECT_EQ(StockTable[n].oil, oil[n]) << n;
    EXPECT_LE(StockTable[n].pp, pp[n]) << n;  // less the upkeep
    EXPECT_GE(StockTable[n].pp, 0) << n;
  }

  // Computer production already done: only the orders run.
  calls.clear();
  ComputerProductionDone = 1;
  PhaseCode = 59;
  RunExecutionPhase();
  EXPECT_EQ(calls, (std::vector<std::string>{"production"}));
}

TEST_F(ExecutionTest, TheHostAnnouncesTheMonthlyIncomeAndTheStart) {
  std::vector<int32_t> sent;
  NetEntries net;
  net.packNetRecord = [&](int32_t to, int32_t type, const char*, const float values[10]) {
    EXPECT_EQ(to, kAllPlayers);
    sent.push_back(type);
    if (type == kRemoteStartExecution) { EXPECT_EQ(values[0], 50.0f); }
    // Checked inside the callback because the flag is up only while the record is packed; after
    // the call it is back at 0, as tested below.
    if (type == kRemoteMonthlyIncome) { EXPECT_EQ(NetSendingRun, 1); }
  };
  SetNetEntries(net);
  NetworkGame = 1;
  NetworkHost = 1;
  PhaseCode = 50;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 51);
  PhaseCode = 59;
  RunExecutionPhase();
  EXPECT_EQ(NetSendingRun, 0);
  // The flow's own production phase announces itself before the income.
  EXPECT_EQ(sent, (std::vector<int32_t>{kRemoteStartExecution, 121, kRemoteMonthlyIncome}));

  // A client sends nothing.
  sent.clear();
  NetworkHost = 0;
  PhaseCode = 50;
  RunExecutionPhase();
  EXPECT_TRUE(sent.empty());
}

// The flow's sending run is the writer's: the income announcement, packed
// inside the run, opens a send buffer of the run's size; the start of the
// execution, packed outside one, the ordinary size.
TEST_F(ExecutionTest, TheHostsIncomeRunReachesTheWriter) {
  namespace gn = game::net;
  NetEntries net;
  // Forwards to the real writer instead of recording the call, so the buffer checks below see what
  // the writer did with the sending run.
  net.packNetRecord = [](int32_t to, int32_t type, const char* text, const float values[10]) {
    gn::PackNetRecord(to, type, 0, 0, 0, 0, 0, 0.0f, text, 0, 0, values);
  };
  SetNetEntries(net);
  TurnEntries t;
  t.runProductionPhase = [] { PhaseCode = 60; };  // the phase itself sends nothing
  SetTurnEntries(t);
  NetworkGame = NetworkHost = 1;
  struct Case {
    const char* what;
    int32_t phase;
    int32_t type;        // the one record queued
    int32_t bufferSize;  // the send buffer the writer opened for it
  } cases[] = {
      {"the start of the execution", 50, kRemoteStartExecution, gn::kBufferStep},
      {"the monthly income", 59, kRemoteMonthlyIncome, gn::kBufferLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs an empty buffer, otherwise the size and the used count would still include
    // the previous case's record.
    gn::ClearNetBuffers();
    NetSyncState.sendingRun = 0;
    PhaseCode = c.phase;
    RunExecutionPhase();
    // ASSERT rather than EXPECT, since the lines below read the block and that makes sense only if
    // it exists.
    ASSERT_EQ(MemblockExists(gn::kMainBlock), 1);
    EXPECT_EQ(gn::NetOutputBuffer.mainSize, c.bufferSize);
    EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 65) << "one remote call";
    EXPECT_EQ(MemblockWord(gn::kMainBlock, 1), c.type);
    // The run is kept in two flags, the writer's and the flow's, and both must be down again after
    // the call.
    EXPECT_EQ(NetSyncState.sendingRun, 0) << "the run is over";
    EXPECT_EQ(NetSendingRun, 0);
  }
  // The buffers are global and outlive the test, so the last case's record is dropped here.
  gn::ClearNetBuffers();
}

TEST_F(ExecutionTest, BattlePhasesStepBySubState) {
  std::vector<std::string> calls;
  UnitEntries u;
  u.runBattleStep = [&](int32_t p) { calls.push_back("step " + std::to_string(p)); };
  u.runBattleAftermath = [&] { calls.push_back("aftermath"); };
  u.runSeaBattlePhase = [&] { calls.push_back("sea"); };
  u.runAirBattlePhase = [&] { calls.push_back("air"); };
  SetUnitEntries(u);
  TurnEntries t;
  t.runLandBattleChoice = [&] { calls.push_back("land"); };
  SetTurnEntries(t);
  OrderExecutionState.battleProvince = 12;

  struct Case {
    int32_t phase, subState;
    std::vector<std::string> expected;
  };
  // Sub-state 0 runs the phase's own entry, 2 runs a step for battleProvince (12 here) and 3 the
  // aftermath. Sub-state 1 calls none of them, nor does 4 in phase 51.
  const Case cases[] = {
      {51, 0, {"land"}},  {51, 2, {"step 12"}}, {51, 3, {"aftermath"}}, {51, 1, {}}, {51, 4, {}},
      {52, 0, {"sea"}},   {52, 2, {"step 12"}}, {52, 3, {"aftermath"}}, {52, 1, {}},
      {53, 0, {"air"}},   {53, 2, {"step 12"}}, {53, 3, {"aftermath"}}, {53, 1, {}},
  };
  for (const Case& c : cases) {
    calls.clear();
    PhaseCode = c.phase;
    OrderExecutionState.BattleSubState = c.subState;
    // Nonzero start values show which phase resets what: 51 zeroes the sea scan ahead of phase 52,
    // 53 zeroes the movement pass ahead of phase 54, and 51 and 52 clear BattlePreparing while 53
    // leaves it at 1. This holds for each sub-state in the table, even those that call nothing.
    SeaBattleScanProvince = 9;
    MovePass = 2;
    BattlePreparing = 1;
    RunExecutionPhase();
    EXPECT_EQ(calls, c.expected) << c.phase << " " << c.subState;
    EXPECT_EQ(PhaseCode, c.phase);
    EXPECT_EQ(SeaBattleScanProvince, c.phase == 51 ? 0 : 9);
    EXPECT_EQ(MovePass, c.phase == 53 ? 0 : 2);
    EXPECT_EQ(BattlePreparing, c.phase == 53 ? 1 : 0);
  }
}

TEST_F(ExecutionTest, PoliticsAndResearchRunTheComputerOnceAMonth) {
  int politics = 0, research = 0, steps = 0;
  AiEntries ai;
  ai.runComputerPolitics = [&] { ++politics; };
  ai.runComputerResearch = [&] { ++research; };
  SetAiEntries(ai);
  TurnEntries t;
  t.runPoliticsStep = [&] { ++steps; };
  t.runResearchStep = [&] { ++steps; };
  SetTurnEntries(t);
  PhaseCode = 56;
  RunExecutionPhase();
  EXPECT_EQ(politics, 1);
  EXPECT_EQ(steps, 0);  // the computer's politics take the whole call
  // The first call marked the computer's politics as done, so this one goes on to the ordinary
  // step.
  RunExecutionPhase();
  EXPECT_EQ(politics, 1);
  EXPECT_EQ(steps, 1);
  PhaseCode = 58;
  RunExecutionPhase();
  EXPECT_EQ(research, 1);
  EXPECT_EQ(steps, 2);  // research step in the same call
  RunExecutionPhase();
  EXPECT_EQ(research, 1);
}

// Every step that moves the execution on to another phase builds the title
// line for the phase it moves to, so that the line never names a phase that
// is over.
TEST_F(ExecutionTest, EachClosingPhaseBuildsTheTitleOfTheNextOne) {
  std::vector<int32_t> titled;
  MapEntries m;
  // Records the phase at the moment the title is built: a title built before PhaseCode changed
  // would show up as 55 instead of 56.
  m.buildPhaseTitleText = [&] { titled.push_back(PhaseCode); };
  SetMapEntries(m);
  TurnEntries t;
  t.runPoliticsStep = [] { ++PhaseCode; };
  t.runResearchStep = [] { ++PhaseCode; };
  SetTurnEntries(t);
  const struct {
    int32_t from, to;
  } steps[] = {{55, 56}, {57, 58}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.from);
    titled.clear();
    PhaseCode = step.from;
    RunExecutionPhase();
    EXPECT_EQ(PhaseCode, step.to);
    EXPECT_EQ(titled, std::vector<int32_t>{step.to});
  }
}

TEST_F(ExecutionTest, MovementWithoutOrdersEndsAfterThreeCalls) {
  int titles = 0;
  MapEntries m;
  m.buildPhaseTitleText = [&] { ++titles; };
  SetMapEntries(m);
  PhaseCode = 53;
  RunExecutionPhase();  // prepares the movement phase
  // Phase 53 has set MovePass to 0. With no orders each call finds its pass empty and closes it: 0
  // to 1, 1 to 2, then on to phase 55, where the single title is built.
  PhaseCode = 54;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 54);
  EXPECT_EQ(MovePass, 1);
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 54);
  EXPECT_EQ(MovePass, 2);
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 55);
  EXPECT_EQ(titles, 1);
}

// Follows one carrier order through the three passes. A failure in pass 0 sets moveDone but keeps
// orderNumber, so the order waits; the end of pass 1 clears moveDone; a second failure in pass 2
// zeroes orderNumber and count. A plain order gets no such second try.
TEST_F(ExecutionTest, AFailedCarrierMoveIsRetriedInPassTwoOnly) {
  PlaceStack(10, 0, 0, 3, 5, 2);
  MoveOrder& carrier = AddMove(3, 0, 10, 0, 11, /*carrierSlot=*/2);
  int moves = 0;
  bool allow = false;
  UnitEntries u;
  // A path is always found, so the result of each attempt depends on moveStackAlongPath alone,
  // which reports failure here because allow stays false.
  u.findProvincePath = [](int32_t, int32_t, int32_t, int32_t, const char*, int32_t, int32_t) { return 1; };
  u.moveStackAlongPath = [&](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t toSlot, int32_t,
                             int32_t) {
    // The first two attempts are the carrier order and must pass its carrier slot, 2; the third is
    // the plain order and passes its ordinary target slot, 0.
    EXPECT_EQ(toSlot, moves < 2 ? 2 : 0);  // the carrier slot for the carrier move
    ++moves;
    return allow ? 1 : 0;
  };
  SetUnitEntries(u);
  PhaseCode = 54;
  RunExecutionPhase();  // pass 0: fails, waits
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(carrier.moveDone, 1);
  EXPECT_EQ(carrier.orderNumber, 1);
  RunExecutionPhase();  // pass 0 finds nothing more
  EXPECT_EQ(MovePass, 1);
  RunExecutionPhase();  // pass 1: no plain moves
  EXPECT_EQ(MovePass, 2);
  EXPECT_EQ(carrier.moveDone, 0);  // open again for pass 2
  RunExecutionPhase();  // pass 2: fails again, used up
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(carrier.orderNumber, 0);
  EXPECT_EQ(carrier.count, 0);

  // A plain move that fails in pass 1 is used up at once.
  ResetExecutionState();
  MoveOrder& plain = AddMove(3, 1, 10, 0, 12);
  PhaseCode = 54;
  RunExecutionPhase();  // pass 0: no carrier move
  RunExecutionPhase();  // pass 1: fails
  EXPECT_EQ(moves, 3);
  EXPECT_EQ(plain.orderNumber, 0);
}

TEST_F(ExecutionTest, MovesAreDroppedWhenUnchosenOrNoPath) {
  PlaceStack(10, 0, 0, 1, 5, 2);
  PlaceStack(20, 0, 0, 1, 6, 2);
  MoveOrder& unchosen = AddMove(1, 0, 10, 0, 11, kCarrierNotChosen);
  MoveOrder& noPath = AddMove(1, 1, 20, 0, 30);
  MoveOrder& badIndex = AddMove(1, 2, 20, 17, 30);  // slot out of range
  int moves = 0;
  UnitEntries u;
  u.findProvincePath = [](int32_t, int32_t, int32_t range, int32_t, const char*, int32_t flag, int32_t mode) {
    // Two movement points times 12 give a range of 24, still under the cap of 30 seen in the
    // MoveStackByOrder test.
    EXPECT_EQ(range, 24);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(mode, 1);
    return -1;
  };
  u.moveStackAlongPath = [&](auto...) { return ++moves, 1; };
  SetUnitEntries(u);
  PhaseCode = 54;
  // The limit of ten calls makes a phase that never ends fail the test instead of hanging it.
  for (int i = 0; i < 10 && PhaseCode == 54; ++i) RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 55);
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(unchosen.orderNumber, 0);
  EXPECT_EQ(noPath.orderNumber, 0);
  EXPECT_EQ(badIndex.orderNumber, 0);  // no stack to move: used up, never read out of range
}

// During the execution stacks leave their slots and another nation's stack
// may take one: a move whose own stack is gone from its slot moves nothing
// (the stack now there does not follow another nation's order).
TEST_F(ExecutionTest, AMoveWhoseSlotAnotherNationTookMovesNothing) {
  PlaceStack(10, 0, 0, 4, 5, 2);  // nation 4's stack in the slot nation 1 ordered from
  PlaceStack(20, 0, 0, 1, 6, 2);
  MoveOrder& taken = AddMove(1, 0, 10, 0, 11);
  // A valid order beside the taken one, which shows that the phase goes on after dropping an
  // order.
  MoveOrder& own = AddMove(1, 1, 20, 0, 21);
  std::vector<std::vector<int32_t>> moves;
  UnitEntries u;
  u.findProvincePath = [](auto...) { return 1; };
  u.moveStackAlongPath = [&](int32_t nation, int32_t province, int32_t, int32_t slot, int32_t count, int32_t target,
                             auto...) {
    moves.push_back({nation, province, slot, count, target});
    return 1;
  };
  SetUnitEntries(u);
  PhaseCode = 54;
  for (int i = 0; i < 10 && PhaseCode == 54; ++i) RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 55);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], (std::vector<int32_t>{1, 20, 0, 3, 21}));
  EXPECT_EQ(taken.orderNumber, 0);
  EXPECT_EQ(taken.count, 0);
  EXPECT_EQ(own.orderNumber, 0);
  EXPECT_EQ(UnitSlotTable[10][0][0].numbers, 3);
}

// The next order is drawn at random, weighted by movement points: with 2 points against 1, nation
// 2 should go first in 2 / (2 + 1), about 0.667, of the runs.
TEST_F(ExecutionTest, DoubleMovementPointsMoveFirstTwiceAsOften) {
  int firstIsFast = 0;
  const int runs = 3000;
  UnitEntries u;
  u.findProvincePath = [](auto...) { return 1; };
  int32_t firstNation = -1;
  u.moveStackAlongPath = [&](int32_t nation, auto...) {
    // Only the first mover counts; later calls must not overwrite it.
    if (firstNation < 0) firstNation = nation;
    return 1;
  };
  SetUnitEntries(u);
  for (int seed = 0; seed < runs; ++seed) {
    SeedRandom(seed);
    ResetAllOrders();
    ResetExecutionState();
    PlaceStack(10, 0, 0, 2, 5, 2);  // nation 2: 2 points
    PlaceStack(20, 0, 0, 6, 6, 1);  // nation 6: 1 point
    AddMove(2, 4, 10, 0, 11);
    AddMove(6, 4, 20, 0, 21);
    firstNation = -1;
    // Starts directly in the pass for plain moves, so that one call is enough to make a move. It
    // has to follow ResetExecutionState, which sets the pass back to 0.
    MovePass = 1;
    PhaseCode = 54;
    RunExecutionPhase();
    ASSERT_GE(firstNation, 0);
    if (firstNation == 2) ++firstIsFast;
  }
  const double share = static_cast<double>(firstIsFast) / runs;
  // With 3000 runs the standard error is about 0.009, so 0.04 leaves more than four of them on
  // either side. The seeds are fixed, so the result is the same each time.
  EXPECT_NEAR(share, 2.0 / 3.0, 0.04);
}

TEST_F(ExecutionTest, MoveStackByOrderClampsTheCountAndTellsTheClients) {
  // Two units with 5 movement points; the order below asks for nine, so the count must be cut to
  // 2.
  PlaceStack(10, 0, 0, 4, 5, 5, 2);
  std::vector<int32_t> sent;
  int32_t movedCount = -1;
  UnitEntries u;
  u.findProvincePath = [](int32_t, int32_t, int32_t range, int32_t, const char*, int32_t flag, int32_t) {
    EXPECT_EQ(range, 30);  // 5 x 12 capped
    EXPECT_EQ(flag, 0);    // carried
    return 1;
  };
  u.moveStackAlongPath = [&](int32_t, int32_t, int32_t, int32_t, int32_t count, auto...) {
    movedCount = count;
    return 1;
  };
  SetUnitEntries(u);
  NetEntries net;
  net.packNetRecord = [&](int32_t, int32_t type, const char*, const float v[10]) {
    sent.push_back(type);
    // The clients are told the clamped count, not the nine asked for.
    EXPECT_EQ(v[7], 2.0f);
    EXPECT_EQ(v[8], 54.0f);
  };
  SetNetEntries(net);
  NetworkGame = NetworkHost = 1;
  PhaseCode = 54;
  EXPECT_EQ(MoveStackByOrder(4, 11, 0, 0, 10, 0, 0, 9, 0, 1), 1);
  EXPECT_EQ(movedCount, 2);
  EXPECT_EQ(UnitSlotTable[10][0][0].active, 1);
  EXPECT_EQ(sent, std::vector<int32_t>{kRemoteMove});
  // Nothing to move, and out-of-range places.
  UnitSlotTable[10][0][0].numbers = 0;
  EXPECT_EQ(MoveStackByOrder(4, 11, 0, 0, 10, 0, 0, 9, 0, 1), 0);
  EXPECT_EQ(MoveStackByOrder(4, 160, 0, 0, 10, 0, 0, 9, 0, 1), 0);
  EXPECT_EQ(MoveStackByOrder(4, 11, 0, 0, -1, 0, 0, 9, 0, 1), 0);
  // Refused moves send nothing, so the count stays at the one record from the successful move.
  EXPECT_EQ(sent.size(), 1u);
}

// After a move, pass 1 prefers another open order with the same target over a new draw. Nations 1
// and 7 both go to 40 and nation 8 to 41, so nation 7 must come straight after nation 1, although
// its order has a higher index than nation 8's.
TEST_F(ExecutionTest, PassOneFollowsTheLastTarget) {
  PlaceStack(10, 0, 0, 1, 5, 1);
  PlaceStack(20, 0, 0, 7, 6, 1);
  PlaceStack(30, 0, 0, 8, 7, 1);
  AddMove(1, 0, 10, 0, 40);
  AddMove(8, 0, 30, 0, 41);
  AddMove(7, 9, 20, 0, 40);  // later index, same target
  std::vector<int32_t> order;
  UnitEntries u;
  u.findProvincePath = [](auto...) { return 1; };
  u.moveStackAlongPath = [&](int32_t nation, auto...) {
    order.push_back(nation);
    return 1;
  };
  SetUnitEntries(u);
  SeedRandom(1);
  MovePass = 1;
  PhaseCode = 54;
  // Keep drawing until nation 1 moves first; then nation 7 follows it into 40.
  RunExecutionPhase();
  if (order[0] == 1) {
    RunExecutionPhase();
    EXPECT_EQ(order[1], 7);
  } else {
    // Nation 8 went first and no other order leads to 41, so there is nothing to follow and the
    // next order is drawn afresh. Once nation 1 has moved into 40, nation 7 follows.
    EXPECT_EQ(order[0], 8);
    RunExecutionPhase();
    EXPECT_EQ(order[1], 1);
    RunExecutionPhase();
    EXPECT_EQ(order[2], 7);
  }
  // The phase leaves PlayerNation at the nation whose order ran last, which is nation 7 in both
  // branches.
  EXPECT_EQ(PlayerNation, 7);
}

}  // namespace
