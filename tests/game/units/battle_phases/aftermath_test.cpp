// The aftermath of a province battle: retreats by neighbours and by reach,
// destruction with its pause, the sea-zone hand-over, conquest and the
// conclusion of the battle.
#include <cmath>

#include "phase_fixture.h"
#include "platform/random.h"

namespace unittest {
namespace {

constexpr int32_t kInf = 0, kFighter = 1, kDD = 2, kZocInf = 3;
constexpr int32_t kAttacker = 0, kDefender = 1;

class Aftermath : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    DefineTypes();
    PhaseCode = kLandBattle;
  }

  // The unit types, and the attacker and defender at war (again after a table reset).
  static void DefineTypes() {
    Type(kInf, "Foot", 4).tspWeight = 1;
    UnitTypeTable[kInf].unitClass = 1;
    Type(kFighter, "Air", 6, "Fighter");
    Type(kDD, "Ship", 3, "DD");
    Type(kZocInf, "Foot", 4).ZOC = 1;
    UnitTypeTable[kZocInf].unitClass = 1;
    // Out of an enemy-held battle province the stacks move by their strike range.
    for (int32_t t : {kInf, kFighter, kDD, kZocInf}) UnitTypeTable[t].strikeRange = UnitTypeTable[t].movementPoints;
    War(kAttacker, kDefender);
  }

  // A land battle in province 0 lost by the attacker, whose beaten stack
  // (slot 0, two infantry) has three allied neighbours 1-3 of strength 1000,
  // 2000 and 3000, each linked by land and weighted 1.
  void BeatenBesideThreeAlliedNeighbours() {
    BattleIn(0, kLand, 1);
    for (int32_t p = 1; p <= 3; ++p) {
      LandAt(p, kAttacker, 10.0f + 30.0f * p, 40.0f);
      Link(0, p, kPathLand);
      strength[p] = 1000 * p;
      AIProvinceWeightTable[kAttacker][p][1] = 1;
    }
    PlacedStack(0, 1, 0, kAttacker, kInf, 2);
  }

  // The battle province B (land or sea) held by the defender, the battle over.
  void BattleIn(int32_t B, int32_t terrain, int32_t losing) {
    if (terrain == kSea)
      SeaAt(B, kDefender, 0.0f, 0.0f);
    else
      LandAt(B, kDefender, 10.0f, 10.0f);
    auto& e = OrderExecutionState;
    e.battleProvince = B;
    e.attackerNation = kAttacker;
    e.defenderNation = kDefender;
    e.BattleSubState = 3;
    LosingSide() = losing;
    ShipRetreatProvince() = -1;
  }

  // Frames of the aftermath, 3 s apart, each with its move played, until the battle is concluded.
  int RunAftermath(int limit = 50) {
    int frames = 0;
    while (OrderExecutionState.BattleSubState == 3 && frames < limit) {
      FrameTime += 3000;
      RunBattleAftermath();
      RunMove();
      ++frames;
    }
    return frames;
  }
};

TEST_F(Aftermath, DestructionWaitsForItsPause) {
  struct Case {
    int32_t eventStep, elapsed;
    uint8_t destroyed;
  };
  const Case cases[] = {{0, 1999, 0}, {0, 2000, 1}, {1, 3999, 0}, {2, 3999, 0}, {1, 4000, 1}};
  for (const Case& c : cases) {
    ClearUnitTables();
    InstallServices();
    DefineTypes();
    BattleIn(0, kLand, 1);
    UnitSlot& u = PlacedStack(0, 1, 2, kAttacker, kInf, 4);
    PlacedStack(0, 0, 5, kDefender, kInf, 3);
    const int32_t plate = u.markerObject;
    EventStep = c.eventStep;
    BattleStepTime = FrameTime - c.elapsed;
    const int32_t before = BattleStepTime;
    EXPECT_EQ(DestroyUnitsInSlot(0, 1, 2), c.destroyed) << c.elapsed;
    if (c.destroyed) {
      EXPECT_EQ(u.numbers, 0);
      EXPECT_EQ(u.markerObject, 0);
      EXPECT_FALSE(ObjectExist(plate));
      EXPECT_EQ(BattleStepTime, FrameTime);
      EXPECT_EQ(AttackerLosses(), c.eventStep ? 0 : 4);  // an event's destruction is no battle loss
    } else {
      EXPECT_EQ(u.numbers, 4);
      EXPECT_EQ(BattleStepTime, before);
    }
  }
  EventStep = 0;
}

TEST_F(Aftermath, DestructionOnTheHostIsSentAndCreditedToTheFirstEnemyStack) {
  BattleIn(0, kLand, 1);
  NetworkGame = 1;
  NetworkHost = 1;
  SinglePlayerGame = 0;
  PhaseCode = kLandBattle;
  PlacedStack(0, 1, 2, kAttacker, kInf, 4);
  PlacedStack(0, 0, 3, kDefender, kInf, 3);
  ASSERT_EQ(DestroyUnitsInSlot(0, 1, 2), 1);
  const auto sent = Sent(kActionStackDestroyed);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<float>{112, 0, 3, 1, 2, 4, 4, 4, -1}));
  EXPECT_EQ(ninthValues.back(), 1.0f);  // the province (0) plus 1
}

TEST_F(Aftermath, NeighbourWeightsFavourWeakHolders) {
  // Three allied neighbours rated 10, 20 and 30 (strength x weight x 0.01f, + 1).
  BeatenBesideThreeAlliedNeighbours();
  SeedRandom(11);
  const int32_t r = RandomInteger(38) + 1;
  const int32_t expected = r <= 23 ? 1 : r <= 36 ? 2 : 3;
  SeedRandom(11);
  EXPECT_EQ(ChooseRetreatNeighbour(0, 1, 0, 1, 0), expected);
  EXPECT_EQ(ProvinceTable[1].reachMark, 23);  // M = trunc(30 x 1.1f) = 33
  EXPECT_EQ(ProvinceTable[2].reachMark, 13);
  EXPECT_EQ(ProvinceTable[3].reachMark, 3);
  ASSERT_EQ(estimates.size(), 3u);
  EXPECT_EQ(estimates[0], (std::vector<int32_t>{kAttacker, 1, 1, 1}));  // land battle: rating kind 1, with reach
}

// While the destruction of a stack waits for its pause, the aftermath meets
// the stack again every frame: the neighbour chosen for it in the first
// frame stands (no new draw, whatever the frames), and a new stack draws.
TEST_F(Aftermath, AWaitingStackKeepsTheNeighbourChosenFirst) {
  BeatenBesideThreeAlliedNeighbours();
  BattleStepTime = FrameTime;  // a pause has just begun
  const int32_t first = ChooseRetreatNeighbour(0, 1, 0, 1, 0);
  ASSERT_GE(first, 1);
  ASSERT_EQ(DestroyUnitsInSlot(0, 1, 0), 0);
  const uint64_t draws = platform::RandomDrawCount();
  for (int frame = 0; frame < 5; ++frame) {
    EXPECT_EQ(ChooseRetreatNeighbour(0, 1, 0, 1, 0), first) << frame;
    EXPECT_EQ(DestroyUnitsInSlot(0, 1, 0), 0) << frame;
  }
  EXPECT_EQ(platform::RandomDrawCount(), draws);
  FrameTime = BattleStepTime + 2000;
  ASSERT_EQ(DestroyUnitsInSlot(0, 1, 0), 1);
  PlacedStack(0, 1, 1, kAttacker, kInf, 3);
  ChooseRetreatNeighbour(0, 1, 1, 1, 0);
  EXPECT_GT(platform::RandomDrawCount(), draws);
}

TEST_F(Aftermath, AProductOfAHundredWeighsNothing) {
  BattleIn(0, kLand, 1);
  LandAt(1, kAttacker, 40.0f, 40.0f);
  Link(0, 1, kPathLand);
  strength[1] = 100;
  AIProvinceWeightTable[kAttacker][1][1] = 1;
  PlacedStack(0, 1, 0, kAttacker, kInf, 2);
  EXPECT_EQ(ChooseRetreatNeighbour(0, 1, 0, 1, 0), 1);
  EXPECT_EQ(ProvinceTable[1].reachMark, 11 - 1);  // E = 0 + 1, M = trunc(10 x 1.1f) = 11
}

TEST_F(Aftermath, NeighboursNeverChosen) {
  enum What { kNothing, kAttackersOrigin, kBehindEnemyControl, kNotAllied, kEnemyShips, kBattleProvinceItself };
  struct Case {
    What what;
    int32_t side, kind, phase;
  };
  const Case cases[] = {{kNothing, 0, 1, kLandBattle},         {kAttackersOrigin, 0, 1, kLandBattle},
                        {kBehindEnemyControl, 0, 1, kLandBattle}, {kNotAllied, 0, 1, kLandBattle},
                        {kNothing, 0, 0, kSeaBattle},            {kEnemyShips, 0, 0, kSeaBattle},
                        {kBattleProvinceItself, 1, 1, kLandBattle}};
  for (const Case& c : cases) {
    ClearUnitTables();
    InstallServices();
    DefineTypes();
    PhaseCode = c.phase;
    War(kAttacker, kDefender);
    War(kAttacker, 3);
    War(kDefender, 3);
    const bool sea = c.kind == 0;
    BattleIn(0, sea ? kSea : kLand, c.side);
    // The one neighbour N = 1, of the stack's own nation (land) or unheld (sea).
    const int32_t stackNation = c.side == 0 ? kDefender : kAttacker;
    if (sea)
      SeaAt(1, -1, -40.0f, 0.0f);
    else
      LandAt(1, c.what == kNotAllied ? 5 : stackNation, 40.0f, 0.0f);
    Link(0, 1, sea ? kPathSea : kPathLand, c.what == kBehindEnemyControl ? 2 : -1);
    LandAt(2, 3, 80.0f, 80.0f);  // the controlling province, held by an enemy of the defender
    PlacedStack(0, c.side, 0, stackNation, sea ? kDD : kInf, 2);
    if (c.what == kAttackersOrigin) PlacedStack(0, 1, 4, kAttacker, kInf, 1).slotState = 1;
    if (c.what == kEnemyShips) PlacedStack(1, 0, 0, kAttacker, kDD, 1, -40, -5, 0);
    int32_t origin = 0;
    if (c.what == kBattleProvinceItself) origin = 1;  // a second hop from 1 sees only the battle province
    const int32_t expected = c.what == kNothing ? 1 : -1;
    EXPECT_EQ(ChooseRetreatNeighbour(origin, c.side, 0, c.kind, 0), expected) << c.what;
  }
}

TEST_F(Aftermath, AnUnheldSeaZoneWeighsOne) {
  PhaseCode = kSeaBattle;
  BattleIn(0, kSea, 0);
  SeaAt(1, -1, -40.0f, 0.0f);
  SeaAt(2, kDefender, -40.0f, 40.0f);
  Link(0, 1, kPathSea);
  Link(0, 2, kPathSea);
  strength[2] = 2000;
  AIProvinceWeightTable[kDefender][2][1] = 1;
  PlacedStack(0, 0, 0, kDefender, kDD, 1, -5, -5, 0);
  ChooseRetreatNeighbour(0, 0, 0, 0, 0);
  // E: unheld 1; held (19 + 1) x 5 = 100; M = 110.
  EXPECT_EQ(ProvinceTable[1].reachMark, 109);
  EXPECT_EQ(ProvinceTable[2].reachMark, 10);
}

TEST_F(Aftermath, LosersWithoutAPlaceToGoAreDestroyed) {
  BattleIn(0, kLand, 1);
  UnitSlot& u = PlacedStack(0, 1, 0, kAttacker, kInf, 3);
  BattleStepTime = FrameTime;
  RunBattleAftermath();
  EXPECT_EQ(u.numbers, 3);  // the pause first
  FrameTime += 2000;
  RunBattleAftermath();
  EXPECT_EQ(u.numbers, 0);
  FrameTime += 2000;
  RunBattleAftermath();  // nothing left: concluded
  EXPECT_EQ(OrderExecutionState.BattleSubState, 0);
  EXPECT_EQ(OrderExecutionState.battleProvince, -1);
  EXPECT_EQ(OrderExecutionState.battleRound, 0);
  EXPECT_EQ(LosingSide(), -1);
  EXPECT_EQ(OrderExecutionState.attackerNation, -1);
}

TEST_F(Aftermath, AnAircraftWithoutNeighbourTriesItsReach) {
  // The fighter lost over land; no neighbour by land links, but an own land province within its flight.
  PhaseCode = kAirBattle;
  BattleIn(0, kLand, 1);
  OrderExecutionState.battleRound = 4;
  LandAt(1, kAttacker, 60.0f, 10.0f);
  Link(0, 1, kPathAir);
  UnitSlot& u = PlacedStack(0, 1, 0, kAttacker, kFighter, 2, 10, 62, 10);
  RunAftermath();
  EXPECT_EQ(u.numbers, 0);
  int32_t there = 0;
  for (const UnitSlot& s : UnitSlotTable[1][0]) there += s.nation == kAttacker && s.unitType == kFighter ? s.numbers : 0;
  EXPECT_EQ(there, 2);
  EXPECT_EQ(OrderExecutionState.battleProvince, -1);
}

TEST_F(Aftermath, ALandUnitFromTheSeaDoesNotGoBackToIt) {
  BattleIn(0, kLand, 1);
  SeaAt(1, -1, -40.0f, 10.0f);
  LandAt(2, kAttacker, 40.0f, 10.0f);
  Link(0, 1, kPathSeaLand);
  Link(0, 2, kPathLand);
  UnitSlot& u = PlacedStack(0, 1, 0, kAttacker, kInf, 2);
  u.slotState = 1;
  RunAftermath();
  int32_t inSea = 0, inLand = 0;
  for (const auto& side : UnitSlotTable[1])
    for (const UnitSlot& s : side) inSea += s.numbers;
  for (const auto& side : UnitSlotTable[2])
    for (const UnitSlot& s : side) inLand += s.numbers;
  EXPECT_EQ(inSea, 0);
  EXPECT_EQ(inLand, 2);
}

TEST_F(Aftermath, AllLosingShipsOfALandBattleFollowTheFirst) {
  BattleIn(0, kLand, 1);
  for (int32_t p : {1, 2}) {
    SeaAt(p, -1, -40.0f, 40.0f * p);
    Link(0, p, kPathSeaPort);
  }
  Link(1, 2, kPathSea);
  PlacedStack(0, 1, 0, kAttacker, kDD, 1, -5, -5, 10);
  PlacedStack(0, 1, 1, kAttacker, kDD, 2, -5, -5, 12);
  FrameTime += 3000;
  RunBattleAftermath();
  const int32_t first = ShipRetreatProvince();
  ASSERT_TRUE(first == 1 || first == 2);
  RunMove();
  RunAftermath();
  int32_t ships = 0;
  for (const auto& side : UnitSlotTable[first])
    for (const UnitSlot& u : side) ships += u.unitType == kDD ? u.numbers : 0;
  EXPECT_EQ(ships, 3);
}

TEST_F(Aftermath, AZocStackGoesBackAfterAHeldDefence) {
  BattleIn(0, kLand, 1);
  LandAt(1, kDefender, 40.0f, 10.0f);
  Link(0, 1, kPathLand);
  UnitSlot& zoc = PlacedStack(0, 0, 0, kDefender, kZocInf, 2);
  zoc.slotState = 1;
  UnitSlot& plain = PlacedStack(0, 0, 1, kDefender, kInf, 3);
  plain.slotState = 1;
  RunAftermath();
  EXPECT_EQ(zoc.numbers, 0);
  EXPECT_EQ(plain.numbers, 3);  // without ZOC it stays
  int32_t back = 0;
  for (const UnitSlot& s : UnitSlotTable[1][0]) back += s.unitType == kZocInf ? s.numbers : 0;
  EXPECT_EQ(back, 2);
}

TEST_F(Aftermath, SeaZoneLostByTheHolders) {
  // A stack at peace with the attacker and without origin changes to side 1.
  PhaseCode = kSeaBattle;
  BattleIn(0, kSea, 0);
  constexpr int32_t kNeutral = 5;  // of the other tendency than the attacker
  UnitSlot& peace = PlacedStack(0, 0, 0, kNeutral, kDD, 2, -5, -5, 0);
  const int32_t plate = peace.markerObject;
  FrameTime += 3000;
  RunBattleAftermath();
  EXPECT_EQ(UnitSlotTable[0][0][0].numbers, 0);
  EXPECT_EQ(UnitSlotTable[0][1][0].numbers, 2);
  EXPECT_EQ(UnitSlotTable[0][1][0].markerObject, plate);
  // Nothing else to do: concluded in the same frame, the stack stays on side 1.
  EXPECT_EQ(OrderExecutionState.BattleSubState, 0);
  EXPECT_TRUE(ownerChanges.empty());
}

TEST_F(Aftermath, ASideOneStackOfTheLosingAttackerWithoutOriginStays) {
  PhaseCode = kSeaBattle;
  BattleIn(0, kSea, 1);
  UnitSlot& u = PlacedStack(0, 1, 0, kAttacker, kDD, 2, -5, -5, 0);
  RunAftermath();
  EXPECT_EQ(OrderExecutionState.BattleSubState, 0);
  EXPECT_EQ(u.numbers, 2);
}

TEST_F(Aftermath, AnAirBattleIsNotConcludedBeforeRoundFour) {
  PhaseCode = kAirBattle;
  for (int32_t round : {3, 4}) {
    BattleIn(0, kLand, 1);
    OrderExecutionState.battleRound = round;
    FrameTime += 20000;
    RunBattleAftermath();
    EXPECT_EQ(OrderExecutionState.battleProvince, round < 4 ? 0 : -1) << round;
  }
}

TEST_F(Aftermath, ConclusionWaitsForTheRoundEndPause) {
  GameSettings.battleSpeed = 50;
  BattleIn(0, kLand, 1);
  BattleStepTime = FrameTime - 4999;
  ConcludeBattle();
  EXPECT_EQ(OrderExecutionState.battleProvince, 0);
  BattleStepTime = FrameTime - 5000;
  ConcludeBattle();
  EXPECT_EQ(OrderExecutionState.battleProvince, -1);
}

TEST_F(Aftermath, WinnersOfAnAttackMoveToTheHoldersSideAndTakeTheProvince) {
  for (const bool withLandUnit : {false, true}) {
    ClearUnitTables();
    InstallServices();
    DefineTypes();
    ownerChanges.clear();
    fitness.clear();
    UnitServices s = CurrentUnitServices();
    s.changeProvinceOwner = [this](int32_t p, int32_t holder, uint8_t events) {
      ownerChanges.push_back({p, holder, events});
      ProvinceTable[p].control = holder;
    };
    s.updateFitnessForEvent = [this](int32_t nation, int32_t, int32_t province, int32_t success, int32_t attack,
                                     int32_t, int32_t, int32_t, int32_t) {
      fitness.push_back({nation, province, success, attack});
    };
    SetUnitServices(s);
    for (int32_t n = 0; n < kNationCount; ++n) SideTable[n].tendency = n % 2 == 0 ? -100 : 100;
    BattleIn(0, kLand, 0);
    PlacedStack(0, 1, 0, kAttacker, kFighter, 2, 10, 62, 10);
    if (withLandUnit) PlacedStack(0, 1, 1, kAttacker, kInf, 4);
    RunAftermath();
    EXPECT_EQ(UnitSlotTable[0][1][0].numbers, 0);
    EXPECT_EQ(UnitSlotTable[0][0][0].numbers, 2);
    EXPECT_EQ(UnitSlotTable[0][0][0].nation, kAttacker);
    if (withLandUnit) {
      EXPECT_EQ(UnitSlotTable[0][0][1].numbers, 4);
      ASSERT_EQ(ownerChanges.size(), 1u);
      EXPECT_EQ(ownerChanges[0], (std::vector<int32_t>{0, kAttacker, 1}));
      ASSERT_EQ(fitness.size(), 2u);  // both are computer nations
      EXPECT_EQ(fitness[0].nation, kAttacker);
      EXPECT_EQ(fitness[0].success, 1);
      EXPECT_EQ(fitness[0].attack, 1);
      EXPECT_EQ(fitness[1].nation, kDefender);
      EXPECT_EQ(fitness[1].success, 0);
    } else {
      EXPECT_TRUE(ownerChanges.empty());  // aircraft alone take nothing
      EXPECT_EQ(ProvinceTable[0].control, kDefender);
      EXPECT_TRUE(fitness.empty());
    }
    EXPECT_EQ(OrderExecutionState.battleProvince, -1);
    EXPECT_EQ(LosingSide(), -1);
  }
}

TEST_F(Aftermath, TheHostTellsItsPeersOfTheConclusion) {
  NetworkGame = 1;
  NetworkHost = 1;
  SinglePlayerGame = 0;
  BattleIn(7, kLand, 1);
  ConcludeBattle();
  const auto sent = Sent(kActionBattleConcluded);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][1], 7.0f);
  EXPECT_EQ(sent[0][2], 1.0f);
}

TEST_F(Aftermath, APeersConclusionIsChecked) {
  struct Case {
    float province, side;
    bool accepted;
  };
  const Case cases[] = {{3, 0, true},   {3, 1, true},     {160, 0, false}, {-1, 0, false},
                        {3, 2, false},  {2.5f, 0, false}, {NAN, 0, false}, {3, INFINITY, false}};
  for (const Case& c : cases) {
    LandAt(3, kDefender, 10.0f, 10.0f);
    OrderExecutionState.battleProvince = -1;
    GameSettings.battleSpeed = 100;
    BattleStepTime = FrameTime;  // the client does not wait for its own pause
    EXPECT_EQ(ConcludeBattleFromPeer(c.province, c.side), c.accepted) << c.province << " " << c.side;
    EXPECT_EQ(OrderExecutionState.battleProvince, -1);
  }
}

TEST_F(Aftermath, RetreatOfAForeignStackOutsideTheBattlePhases) {
  // A province event's retreat in the movement phase: the stack is not the player's.
  PhaseCode = 54;
  PlayerNation = kAttacker;
  LandAt(0, kDefender, 10.0f, 10.0f);
  LandAt(1, kDefender, 40.0f, 10.0f);
  Link(0, 1, kPathLand);
  UnitSlot& u = PlacedStack(0, 0, 0, kDefender, kInf, 2);
  u.active = 0;
  EXPECT_EQ(ChooseRetreatProvince(0, 0, 0), 1);
  RetreatUnit(0, 0, 0, 1);
  RunMove();
  EXPECT_EQ(u.numbers, 0);
  EXPECT_EQ(UnitSlotTable[1][0][0].numbers, 2);
}

TEST_F(Aftermath, TheHostTellsItsPeersOfARetreat) {
  NetworkGame = 1;
  NetworkHost = 1;
  SinglePlayerGame = 0;
  PhaseCode = 54;
  LandAt(0, kDefender, 10.0f, 10.0f);
  LandAt(1, kDefender, 40.0f, 10.0f);
  Link(0, 1, kPathLand);
  PlacedStack(0, 0, 3, kDefender, kInf, 2);
  RetreatUnit(0, 0, 3, 1);
  const auto sent = Sent(kActionStackMoved);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<float>{101, kDefender, 0, 0, 3, 2, 1, 0, 0}));
}

TEST_F(Aftermath, AClientOnlyMarksTheRetreatingStack) {
  NetworkGame = 1;
  NetworkHost = 0;
  SinglePlayerGame = 0;
  PhaseCode = 54;
  LandAt(0, kDefender, 10.0f, 10.0f);
  LandAt(1, kDefender, 40.0f, 10.0f);
  Link(0, 1, kPathLand);
  UnitSlot& u = PlacedStack(0, 0, 3, kDefender, kInf, 2);
  u.active = 0;
  u.freeNumbers = 0;
  RetreatUnit(0, 0, 3, 1);
  EXPECT_EQ(u.active, 1);
  EXPECT_EQ(u.freeNumbers, 2);
  EXPECT_EQ(SelectionState.animationState, 0);  // no move here: the host's action carries it
  EXPECT_EQ(u.numbers, 2);
}

TEST_F(Aftermath, RetreatArgumentsOutOfRangeDoNothing) {
  LandAt(0, kDefender, 10.0f, 10.0f);
  UnitSlot& u = PlacedStack(0, 0, 0, kDefender, kInf, 2);
  u.active = 0;
  for (auto args : {std::vector<int32_t>{-1, 0, 0, 1}, {160, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 16, 1}, {0, 0, 0, 160}}) {
    RetreatUnit(args[0], args[1], args[2], args[3]);
    EXPECT_EQ(u.active, 0);
    EXPECT_EQ(u.numbers, 2);
  }
  EXPECT_EQ(ChooseRetreatProvince(0, 0, 99), -1);
  EXPECT_EQ(ChooseRetreatNeighbour(0, 0, 0, 1, 200), -1);
}


// Withdrawal from a running battle: submarines of a sea battle, the entering
// side's ships of a landing battle; one stack per call, then 0.
class Withdrawal : public Aftermath {
 protected:
  static constexpr int32_t kSub = 4, kNeutral = 2;
  void SetUp() override {
    Aftermath::SetUp();
    Type(kSub, "Sub", 3, "Sub");
    UnitTypeTable[kSub].strikeRange = 3;
    OrderExecutionState.attackerNation = kAttacker;
    OrderExecutionState.BattleSubState = 1;
  }
  // Sea zone 0 with its neighbour 1 (held by nobody).
  void SeaZones() {
    SeaAt(0, kDefender, 0.0f, 0.0f);
    SeaAt(1, -1, 40.0f, 0.0f);
    Link(0, 1, kPathSea);
  }
  int32_t ShipsIn(int32_t p, int32_t type) {
    int32_t n = 0;
    for (const auto& side : UnitSlotTable[p])
      for (const UnitSlot& u : side) n += u.unitType == type ? u.numbers : 0;
    return n;
  }
};

TEST_F(Withdrawal, SubmarinesOfASeaBattleLeaveOnePerCallThenNone) {
  PhaseCode = kSeaBattle;
  SeaZones();
  PlacedStack(0, 0, 0, kDefender, kDD, 4).active = 0;   // the holder's destroyer stays
  PlacedStack(0, 1, 0, kAttacker, kSub, 2).active = 0;  // has fired
  PlacedStack(0, 1, 1, kAttacker, kDD, 3).active = 0;   // a destroyer stays
  PlacedStack(0, 1, 2, kAttacker, kSub, 1).active = 1;  // has not fired: stays
  PlacedStack(0, 1, 3, kAttacker, kSub, 5).active = 0;
  AttackerUnitCount() = 11;
  DefenderUnitCount() = 4;
  EXPECT_EQ(WithdrawFromBattle(0), 1);
  EXPECT_EQ(WithdrawalPending(), 1);
  EXPECT_EQ(AttackerUnitCount(), 9);  // no loss for the morale test
  RunMove();
  EXPECT_EQ(WithdrawFromBattle(0), 1);
  EXPECT_EQ(AttackerUnitCount(), 4);
  RunMove();
  EXPECT_EQ(WithdrawFromBattle(0), 0);
  EXPECT_EQ(WithdrawalPending(), 0);
  EXPECT_EQ(DefenderUnitCount(), 4);
  EXPECT_EQ(ShipsIn(1, kSub), 7);
  EXPECT_EQ(ShipsIn(0, kSub), 1);
  EXPECT_EQ(ShipsIn(0, kDD), 7);
}

TEST_F(Withdrawal, LandingShipsGoBackToTheirSeaZone) {
  PhaseCode = kLandBattle;
  LandAt(0, kDefender, 10.0f, 10.0f);
  SeaAt(1, -1, -40.0f, 10.0f);
  SeaAt(2, -1, -40.0f, 50.0f);
  Link(0, 1, kPathSeaPort);
  Link(0, 2, kPathSeaPort);
  Link(1, 2, kPathSea);
  for (bool landing : {false, true}) {
    SeaLandingBattle = landing ? 1 : 0;
    UnitSlot& ship = PlacedStack(0, 1, 0, kAttacker, kDD, 2);
    ship.active = 0;
    ship.slotState = 2;  // came from sea zone 2
    PlacedStack(0, 0, 0, kDefender, kDD, 1).active = 0;  // the holder's ships never leave
    EXPECT_EQ(WithdrawFromBattle(0), landing ? 1 : 0);
    RunMove();
    EXPECT_EQ(ShipsIn(2, kDD), landing ? 2 : 0);
    EXPECT_EQ(UnitSlotTable[0][0][0].numbers, 1);
    UnitSlotTable[0][1][0] = {};
  }
}

TEST_F(Withdrawal, StacksThatCannotLeaveStayMarked) {
  PhaseCode = kSeaBattle;
  SeaAt(0, kDefender, 0.0f, 0.0f);  // no neighbour: nowhere to go
  UnitSlot& sub = PlacedStack(0, 1, 0, kAttacker, kSub, 2);
  sub.active = 0;
  AttackerUnitCount() = 2;
  EXPECT_EQ(WithdrawFromBattle(0), 0);
  EXPECT_EQ(sub.active, 1);
  EXPECT_EQ(sub.numbers, 2);
  EXPECT_EQ(AttackerUnitCount(), 2);
}

TEST_F(Withdrawal, ANationWithoutRelationToTheAttackerIsPassedOver) {
  PhaseCode = kSeaBattle;
  SeaZones();
  UnitSlot& other = PlacedStack(0, 0, 0, kNeutral, kSub, 2);
  other.active = 0;
  EXPECT_EQ(WithdrawFromBattle(0), 0);
  EXPECT_EQ(other.active, 0);
  War(kAttacker, kNeutral);
  EXPECT_EQ(WithdrawFromBattle(0), 1);
}

TEST_F(Withdrawal, TheHostSendsTheMoveAClientOnlyMarks) {
  PhaseCode = kSeaBattle;
  SeaZones();
  NetworkGame = 1;
  SinglePlayerGame = 0;
  for (int32_t host : {1, 0}) {
    NetworkHost = host;
    UnitSlot& sub = PlacedStack(0, 1, 3, kAttacker, kSub, 2);
    sub.active = 0;
    EXPECT_EQ(WithdrawFromBattle(0), 1);
    EXPECT_EQ(sub.active, 1);
    if (host) {
      const auto sent = Sent(kActionStackMoved);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], (std::vector<float>{101, kAttacker, 0, 1, 3, 2, 1, 0, 0}));
      RunMove();
      EXPECT_EQ(ShipsIn(1, kSub), 2);
    } else {
      EXPECT_EQ(SelectionState.animationState, 0);
      EXPECT_EQ(sub.numbers, 2);
    }
    UnitSlotTable[0][1][3] = {};
  }
}

}  // namespace
}  // namespace unittest
