// The sea and air battle phases: the picks from the attack orders and from
// fleets that meet, the moves in, the battle box or the automatic battle, and
// the end of each phase.
#include "phase_fixture.h"
#include "platform/random.h"

namespace unittest {
namespace phases_test {

constexpr int32_t kInf = 0, kFighter = 1, kDD = 2, kBomber = 3;
constexpr int32_t kAttacker = 0, kDefender = 1;

class Phases : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    Type(kInf, "Foot", 4).tspWeight = 1;
    UnitTypeTable[kInf].unitClass = 1;
    Type(kFighter, "Air", 6, "Fighter");
    Type(kDD, "Ship", 3, "DD");
    Type(kBomber, "Air", 6, "Bomber");
    for (int32_t t : {kInf, kFighter, kDD, kBomber}) UnitTypeTable[t].strikeRange = UnitTypeTable[t].movementPoints;
    War(kAttacker, kDefender);
    BuildingTypeTable[0].prodType = 1;
    PhaseCode = kAirBattle;
    // The attacker's airfield 1 and the defender's city 2 with a factory.
    LandAt(1, kAttacker, 10.0f, 10.0f);
    LandAt(2, kDefender, 40.0f, 10.0f);
    Link(1, 2, kPathLand);
    CityBuildingTable[2] = {2, 3302, 0};
  }

  // An air order of the attacker from its airfield 1 against province 2.
  MoveOrder& AirOrder(int32_t index, int32_t slot, int32_t type, int32_t count, int32_t target = 2) {
    PlacedStack(1, 0, slot, kAttacker, type, count, 10, 62, 10);
    return AttackOrder(kAttacker, index, 1, 0, slot, target, count);
  }
};

TEST_F(Phases, AnAirAttackOnAProvinceOfNoMajorIsCancelled) {
  LandAt(3, 12, 70.0f, 10.0f);  // a minor's province
  MoveOrder& m = AirOrder(0, 0, kFighter, 2, 3);
  EXPECT_EQ(PickAirAttackProvince(), -1);
  EXPECT_EQ(SharedScratch.words[0], -1);
  EXPECT_EQ(m.orderNumber, 0);
  EXPECT_EQ(m.moveDone, 0);
  EXPECT_EQ(m.count, 0);
}

TEST_F(Phases, AnOrderingStackOfNoAirCategoryIsNeverDrawnAndItsOrderStays) {
  MoveOrder& m = AirOrder(0, 0, kInf, 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PickAirAttackProvince(), -1);
  EXPECT_GT(m.orderNumber, 0);
  EXPECT_EQ(m.count, 3);
  EXPECT_EQ(UnitSlotTable[1][0][0].active, 0);
}

TEST_F(Phases, AnOrderAgainstAProvinceWithoutTargetIsCancelled) {
  CityBuildingTable[2] = {2, 3302, 1};  // no production building, no defender
  MoveOrder& m = AirOrder(0, 0, kFighter, 2);
  EXPECT_EQ(PickAirAttackProvince(), -1);
  EXPECT_EQ(m.orderNumber, 0);
}

TEST_F(Phases, TheWeightedDrawFollowsTheSeed) {
  const int32_t counts[] = {2, 3, 5};
  for (int32_t i = 0; i < 3; ++i) AirOrder(4 + i * 3, i, kFighter, counts[i]);
  for (int32_t seed : {1, 2, 3, 17, 99}) {
    SeedRandom(seed);
    const int32_t r = RandomInteger(9) + 1;
    const int32_t expected = r <= 2 ? 4 : r <= 5 ? 7 : 10;
    SeedRandom(seed);
    EXPECT_EQ(PickAirAttackProvince(), 2) << seed;
    EXPECT_EQ(SharedScratch.words[0], kAttacker);
    EXPECT_EQ(AirAttackOrder, expected) << seed;
  }
}

// Stacks leave their slots during the execution and another nation's stack
// may take one: an order whose own stack is no longer in its slot is used up
// (it neither counts nor lends its weight to the stack that took the slot).
TEST_F(Phases, AnOrderWhoseStackIsGoneOrReplacedIsUsedUp) {
  MoveOrder& gone = AirOrder(0, 0, kFighter, 4);
  UnitSlotTable[1][0][0] = {};
  MoveOrder& taken = AirOrder(2, 2, kFighter, 5);
  UnitSlotTable[1][0][2].nation = kDefender;
  MoveOrder& outside = AirOrder(3, 3, kFighter, 1);
  outside.fromSlot = 99;  // out of the tables: never read
  AirOrder(1, 1, kFighter, 2);
  for (int32_t seed : {5, 6, 7}) {
    SeedRandom(seed);
    EXPECT_EQ(PickAirAttackProvince(), 2);
    EXPECT_EQ(AirAttackOrder, 1);
    EXPECT_EQ(SharedScratch.words[0], kAttacker);
  }
  for (const MoveOrder* m : {&gone, &taken, &outside}) {
    EXPECT_EQ(m->orderNumber, 0);
    EXPECT_EQ(m->count, 0);
  }
  // The sea pick the same: the taken slot's fleet of another nation is no
  // attacker for this order.
  SeaAt(3, kDefender, -40.0f, 10.0f);
  Link(1, 3, kPathSeaPort);
  Stack(3, 0, 0, kDefender, kDD, 2);
  PlacedStack(1, 0, 4, kAttacker, kDD, 3, 10, 62, 10);
  MoveOrder& fleet = AttackOrder(kAttacker, 5, 1, 0, 4, 3, 3);
  UnitSlotTable[1][0][4].nation = 5;
  SeaEncounterCursor = kProvinceCount;
  EXPECT_EQ(PickSeaBattleProvince(), -1);
  EXPECT_EQ(fleet.orderNumber, 0);
  EXPECT_EQ(fleet.count, 0);
}

TEST_F(Phases, ANeutralMajorsSeaZoneGoesToAFleetAtWarWithTheAttacker) {
  constexpr int32_t kNeutral = 4;
  SeaAt(3, kNeutral, -40.0f, 10.0f);
  Link(1, 3, kPathSeaPort);
  NationTable[kDefender].flagImage = 77;
  UnitSlot& neutral = Stack(3, 0, 0, kNeutral, kDD, 1);
  Stack(3, 1, 2, kDefender, kDD, 2);
  const int32_t neutralPlate = neutral.markerObject;
  AirOrder(0, 0, kFighter, 2, 3);
  EXPECT_EQ(PickAirAttackProvince(), 3);
  EXPECT_EQ(ProvinceTable[3].control, kDefender);
  ASSERT_FALSE(textures.empty());
  EXPECT_EQ(textures.back(), (std::pair<int32_t, int32_t>{ProvinceTable[3].markerObject, 77}));
  int32_t side0 = 0, side1 = 0;
  bool neutralKept = false;
  for (const UnitSlot& u : UnitSlotTable[3][0]) {
    side0 += u.numbers;
    neutralKept |= u.markerObject == neutralPlate && u.numbers == 1;
  }
  for (const UnitSlot& u : UnitSlotTable[3][1]) side1 += u.numbers;
  EXPECT_EQ(side0, 3);
  EXPECT_EQ(side1, 0);
  EXPECT_TRUE(neutralKept);
}

TEST_F(Phases, AHandedOverZoneWithoutAFlagShowsTheNeutralImage) {
  PhaseCode = kSeaBattle;
  SeaAt(3, 4, -40.0f, 10.0f);
  SeaAt(5, kAttacker, -40.0f, 40.0f);
  Link(3, 5, kPathSea);
  Stack(3, 0, 0, kDefender, kDD, 2);
  Stack(5, 0, 0, kAttacker, kDD, 2);
  AttackOrder(kAttacker, 0, 5, 0, 0, 3, 2);
  SeaEncounterCursor = kProvinceCount;
  EXPECT_EQ(PickSeaBattleProvince(), 3);
  EXPECT_EQ(ProvinceTable[3].control, kDefender);
  EXPECT_EQ(textures.back().second, 49);
  EXPECT_EQ(SeaAttackOrder[0], 0);
  EXPECT_EQ(SeaAttackOrder[1], kAttacker);
}

TEST_F(Phases, HostileFleetsMeetingWithoutOrdersFightFirst) {
  PhaseCode = kSeaBattle;
  SeaAt(3, kDefender, -40.0f, 10.0f);
  SeaAt(5, kDefender, -40.0f, 40.0f);
  SeaAt(6, kAttacker, -40.0f, 70.0f);
  Stack(5, 0, 0, kDefender, kDD, 1);
  Stack(5, 1, 3, kAttacker, kDD, 2);
  Stack(3, 0, 0, kDefender, kDD, 2);
  Stack(6, 0, 0, kAttacker, kDD, 2);
  AttackOrder(kAttacker, 0, 6, 0, 0, 3, 2);
  EXPECT_EQ(PickSeaBattleProvince(), 5);
  EXPECT_EQ(SharedScratch.words[0], kAttacker);
  EXPECT_EQ(AttackerUnitCount(), 1);
  EXPECT_EQ(SeaAttackOrder[0], -1);
  // The scan goes on behind the zone; with none left the orders come.
  EXPECT_EQ(PickSeaBattleProvince(), 3);
  EXPECT_EQ(SeaEncounterCursor, kProvinceCount);
}

TEST_F(Phases, OrderedStacksThatCannotMoveInCancelTheirOrder) {
  LandAt(3, kDefender, 70.0f, 10.0f);
  CityBuildingTable[3] = {2, 3303, 0};
  MoveOrder& a = AirOrder(0, 0, kFighter, 2, 2);
  MoveOrder& b = AirOrder(1, 1, kFighter, 2, 3);
  BattlePhaseHooks h = CurrentBattlePhaseHooks();
  h.executeMovesIntoProvince = [](int32_t, int32_t) { return 0; };
  SetBattlePhaseHooks(h);
  RunAirBattlePhase();
  EXPECT_EQ(OrderExecutionState.battleProvince, -1);
  const bool firstCancelled = a.orderNumber == 0;
  EXPECT_NE(firstCancelled, b.orderNumber == 0);  // exactly one
  EXPECT_EQ((firstCancelled ? a : b).toProvince, -1);
  EXPECT_EQ((firstCancelled ? a : b).count, 0);  // no units stay bound to it
  RunAirBattlePhase();
  EXPECT_EQ(a.orderNumber, 0);
  EXPECT_EQ(b.orderNumber, 0);
  RunAirBattlePhase();  // nothing left: the phase ends
  EXPECT_EQ(PhaseCode, 54);
}

TEST_F(Phases, ComputerNationsFightAtOnce) {
  AirOrder(0, 0, kBomber, 2);
  PlacedStack(2, 0, 0, kDefender, kInf, 2, 40, 12, 10);
  RunAirBattlePhase();  // the bomber moves in
  EXPECT_EQ(OrderExecutionState.battleProvince, 2);
  EXPECT_EQ(OrderExecutionState.attackerNation, kAttacker);
  EXPECT_EQ(OrderExecutionState.defenderNation, kDefender);
  EXPECT_EQ(PlayerNation, kAttacker);
  EXPECT_EQ(AttackerUnitCount(), 1);
  EXPECT_EQ(UnitSlotTable[1][0][0].numbers, 0);
  RunAirBattlePhase();  // nothing more moves: the battle begins
  EXPECT_EQ(OrderExecutionState.BattleSubState, 2);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(BattleStepTime, FrameTime);
}

struct BoxCase {
  int32_t phase;
  int32_t human;
  uint8_t host;
  int32_t windowMode;
};

class BattleBox : public Phases, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(BattleBox, AHumanSideOpensTheBattleBox) {
  const BoxCase c = GetParam();
  PhaseCode = c.phase;
  NationTable[c.human].playerControl = 1;
  NetworkGame = c.host;
  NetworkHost = c.host;
  if (c.phase == kAirBattle) {
    AirOrder(0, 0, kFighter, 2);
    PlacedStack(2, 0, 0, kDefender, kInf, 2, 40, 12, 10);
  } else {
    SeaAt(3, kDefender, -40.0f, 10.0f);
    SeaAt(5, kAttacker, -40.0f, 40.0f);
    Link(3, 5, kPathSea);
    PlacedStack(3, 0, 0, kDefender, kDD, 2, -40, -5, 10);
    PlacedStack(5, 0, 0, kAttacker, kDD, 2, -40, -5, 40);
    AttackOrder(kAttacker, 0, 5, 0, 0, 3, 2);
    SeaEncounterCursor = kProvinceCount;
  }
  for (int i = 0; i < 2; ++i) c.phase == kAirBattle ? RunAirBattlePhase() : RunSeaBattlePhase();
  EXPECT_EQ(WindowMode, c.windowMode);
  EXPECT_EQ(OrderWindowFlag, 0);
  EXPECT_EQ(OrderExecutionState.attackerChoice, 0);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 0);
  const auto sent = Sent(kActionBattleBox);
  if (c.host) {
    ASSERT_EQ(sent.size(), 1u);
    const int32_t p = OrderExecutionState.battleProvince;
    EXPECT_EQ(sent[0], (std::vector<float>{102, float(c.windowMode), float(MapCameraId),
                                           float(ProvinceTable[p].markerObject), float(kAttacker), float(kDefender),
                                           float(p), float(c.phase), 0}));
  } else {
    EXPECT_TRUE(sent.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Sides, BattleBox,
                         ::testing::Values(BoxCase{kAirBattle, kAttacker, 0, 10003},
                                           BoxCase{kAirBattle, kDefender, 1, 10003},
                                           BoxCase{kSeaBattle, kAttacker, 1, 10002}));

TEST_F(Phases, AComputerOnlyGameOpensTheBoxToo) {
  ComputerOnlyGame = 1;
  AirOrder(0, 0, kFighter, 2);
  PlacedStack(2, 0, 0, kDefender, kInf, 2, 40, 12, 10);
  RunAirBattlePhase();
  RunAirBattlePhase();
  EXPECT_EQ(WindowMode, 10003);
  ComputerOnlyGame = 0;
}

TEST_F(Phases, TheAirPhaseEndsByBringingAircraftHome) {
  // Over the sea without carrier: one fighter with an own coast near, one with nowhere to go.
  SeaAt(3, -1, -40.0f, 10.0f);
  SeaAt(4, -1, -400.0f, 400.0f);
  Link(1, 3, kPathSeaPort);
  UnitSlot& nearHome = PlacedStack(3, 0, 0, kAttacker, kFighter, 2, -40, 55, 10);
  UnitSlot& lost = PlacedStack(4, 0, 0, kAttacker, kFighter, 3, -400, 55, 400);
  PlacedStack(1, 0, 0, kAttacker, kFighter, 1, 10, 62, 10);  // on own ground: stays
  int frames = 0;
  while (PhaseCode == kAirBattle && frames < 50) {
    FrameTime += 3000;
    RunAirBattlePhase();
    RunMove();
    ++frames;
  }
  EXPECT_EQ(PhaseCode, 54);
  EXPECT_EQ(nearHome.numbers, 0);
  EXPECT_EQ(lost.numbers, 0);
  int32_t home = 0;  // the one that stayed and the two that came back
  for (const UnitSlot& u : UnitSlotTable[1][0]) home += u.unitType == kFighter ? u.numbers : 0;
  EXPECT_EQ(home, 3);
  EXPECT_EQ(undims, 1);
  EXPECT_EQ(titleLines, 1);
  EXPECT_EQ(OrderExecutionState.battleProvince, -1);
  EXPECT_EQ(OrderExecutionState.attackerNation, -1);
}

// An aircraft with nowhere to land waits for its destruction's pause, and
// the phase meets it again in every frame of the pause: its retreat is drawn
// once, in the first, however many frames the pause takes (a draw a frame
// made the game depend on the frame rate).
class PacedDestruction : public Phases, public ::testing::WithParamInterface<int> {};

TEST_P(PacedDestruction, AnAircraftWhoseDestructionWaitsDrawsItsRetreatOnce) {
  const int waitingFrames = GetParam();
  SeaAt(3, -1, -40.0f, 10.0f);
  Link(1, 3, kPathSeaPort);
  UnitSlot& stray = PlacedStack(3, 0, 0, kAttacker, kFighter, 2, -40, 55, 10);
  stray.freeForOrders = 0;  // no move in a battle phase: the stack is destroyed
  PhaseCode = kAirBattle;
  BattleStepTime = FrameTime;  // a pause has just begun
  const uint64_t before = platform::RandomDrawCount();
  for (int frame = 0; frame < waitingFrames; ++frame) {
    EXPECT_EQ(ReturnAircraftAfterAirPhase(), 1) << frame;
    EXPECT_EQ(stray.numbers, 2) << frame;
    FrameTime += 100;
  }
  EXPECT_EQ(platform::RandomDrawCount() - before, 1u);
  FrameTime = BattleStepTime + 2000;
  EXPECT_EQ(ReturnAircraftAfterAirPhase(), 1);
  EXPECT_EQ(stray.numbers, 0);
  EXPECT_EQ(ReturnAircraftAfterAirPhase(), 0);
}

INSTANTIATE_TEST_SUITE_P(WaitingFrames, PacedDestruction, ::testing::Values(1, 4, 13));

TEST_F(Phases, AnAircraftOverTheSeaLandsOnACarrierWithRoom) {
  Type(5, "Ship", 3, "CV").tspCapacity = 4;
  UnitTypeTable[kFighter].carrier = 1;
  UnitTypeTable[kFighter].tspWeight = 1;
  SeaAt(3, kAttacker, -40.0f, 10.0f);
  UnitSlot& carrier = PlacedStack(3, 0, 0, kAttacker, 5, 1, -40, -5, 10);
  UnitSlot& fighter = PlacedStack(3, 0, 1, kAttacker, kFighter, 3, -40, 55, 10);
  EXPECT_EQ(ReturnAircraftAfterAirPhase(), 0);
  EXPECT_EQ(fighter.carriedBy, 0);
  EXPECT_EQ(carrier.loadUsed, 3);
  EXPECT_EQ(fighter.numbers, 3);
}

TEST_F(Phases, TheSeaPhaseEndsAtTheAirPhase) {
  PhaseCode = kSeaBattle;
  RunSeaBattlePhase();
  EXPECT_EQ(PhaseCode, kAirBattle);
  EXPECT_EQ(titleLines, 1);
  EXPECT_EQ(undims, 0);
  EXPECT_EQ(SeaEncounterCursor, kProvinceCount);
}

TEST_F(Phases, TheFlowsCursorIsUsedWhenHooked) {
  PhaseCode = kSeaBattle;
  int32_t flowCursor = 0;
  BattlePhaseHooks h = CurrentBattlePhaseHooks();
  h.seaEncounterCursor = [&flowCursor]() -> int32_t& { return flowCursor; };
  SetBattlePhaseHooks(h);
  SeaEncounterCursor = 0;
  RunSeaBattlePhase();
  EXPECT_EQ(flowCursor, kProvinceCount);
  EXPECT_EQ(SeaEncounterCursor, 0);
}

}  // namespace phases_test
}  // namespace unittest
