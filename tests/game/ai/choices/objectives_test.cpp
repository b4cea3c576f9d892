// Objectives: their upkeep, the campaign chains, attacks on their targets and
// the scripted landings of the 1942 scenario.
#include "game/ai/objectives.h"

#include "choices_fixture.h"
#include "game/ai/moves.h"

namespace choicestest {
namespace objectives_test {

namespace ai = game::ai;

// Indexes into UnitTypeTable. A test that adds a type of its own has to take another index, as the
// landing test does with 8.
constexpr int32_t kInfantry = 1, kFighter = 2, kShip = 3;

// Runs the objective planner on small hand-built maps: a test places provinces, links and stacks,
// gives an objective its base, target and counter, calls the planner and reads the shared tables
// back. Nation 0 is the computer player and nation 1 its human enemy unless a test adds others. A
// stack's targetProv holds real provinces as well as codes: 10000 plus the objective's index is a
// reservation, 1000 and 1001 are landings still to be resolved, and -1 means free.
class ObjectivesTest : public ChoicesFixture {
 protected:
  void SetUp() override {
    ChoicesFixture::SetUp();
    Computer(0);
    Human(1);
    War(0, 1);
    MakeType(kInfantry, 1, 1);
    MakeType(kFighter, 32, 3, "Air", 5).strikeRange = 5;
    MakeType(kShip, 52, 8, "Ship", 3);
    // The plan is a global, and a plan in force is not drawn again, so one left over from an
    // earlier test would decide the landing codes of the next.
    ai::LandingPlan = ai::LandingPlanRecord{};
  }
  // Seeds the generator so that its next RandomInteger(n) gives `value`.
  static void SeedFor(int32_t n, int32_t value, int32_t from = 1) {
    // Tries seeds upward until one gives the wanted draw. The trial draw advances the generator,
    // so the seed is set a second time before returning. FAIL leaves only this helper; the calling
    // test goes on with the last seed tried.
    for (int32_t s = from; s < 1000000; ++s) {
      SeedRandom(s);
      if (RandomInteger(n) == value) {
        SeedRandom(s);
        return;
      }
    }
    FAIL() << "no seed";
  }
};

TEST_F(ObjectivesTest, AnObjectiveBelowTenIsNeverTouched) {
  Province(5, unittest::kLand, 0);
  Province(6, unittest::kLand, 1);
  NationTable[0].supplyCenters[0] = {5, 6};
  // One below the threshold of 10. Base, target and an enemy stack are all in place, so the low
  // counter is what keeps the three planner steps from changing them.
  ObjectiveCounterTable[0][0] = 9;
  UnitSlot& u = Stack(6, 1, 0, 0, kInfantry, 2);
  ai::UpdateObjectives(0);
  ai::PlanObjectiveAttacks(0);
  ai::ReinforceObjectives(0);
  EXPECT_EQ(NationTable[0].supplyCenters[0].province, 5);
  EXPECT_EQ(NationTable[0].supplyCenters[0].target, 6);
  EXPECT_EQ(ObjectiveCounterTable[0][0], 9);
  EXPECT_EQ(u.targetProv, -1);
}

TEST_F(ObjectivesTest, UpdateObjectivesReservesStacksInAnEnemyTarget) {
  Province(5, unittest::kLand, 0);
  Province(6, unittest::kLand, 1);
  Link(5, 6, kPathLand);
  NationTable[4].supplyCenters[2] = {5, 6};
  War(4, 1);
  ObjectiveCounterTable[4][2] = 20;
  UnitSlot& land = Stack(6, 1, 0, 4, kInfantry, 2);
  UnitSlot& plane = Stack(6, 1, 1, 4, kFighter, 1);  // one step from the base, strike range 5
  UnitSlot& busy = Stack(6, 1, 2, 4, kInfantry, 2);
  // A stack with a target of its own must keep it, so 9 has to survive the pass that reserves the
  // other two.
  busy.targetProv = 9;
  ai::UpdateObjectives(4);
  // 10000 plus objective index 2.
  EXPECT_EQ(land.targetProv, 10002);
  EXPECT_EQ(plane.targetProv, 10002);
  EXPECT_EQ(busy.targetProv, 9);
  EXPECT_EQ(NationTable[4].supplyCenters[2].target, 6);

  // Peace: the reservations go and the objective loses its target.
  RelationTable[4][1] = RelationTable[1][4] = 0;
  ai::UpdateObjectives(4);
  EXPECT_EQ(land.targetProv, -1);
  EXPECT_EQ(plane.targetProv, -1);
  EXPECT_EQ(NationTable[4].supplyCenters[2].target, -1);
}

TEST_F(ObjectivesTest, ProvinceFrontStatus) {
  Province(10, unittest::kLand, 0);
  Province(11, unittest::kLand, 1);
  Province(12, unittest::kLand, 0);
  Province(13, unittest::kLand, 2);   // neutral major
  Province(14, unittest::kLand, 15);  // a minor
  Province(15, unittest::kLand);      // nobody
  // The only link on this map. It makes 10 a front province (1), while 12, also held by nation 0,
  // has no enemy neighbour and gives 0.
  Link(10, 11, kPathLand);
  EXPECT_EQ(ai::ProvinceFrontStatus(0, 10), 1);
  EXPECT_EQ(ai::ProvinceFrontStatus(0, 11), 2);
  EXPECT_EQ(ai::ProvinceFrontStatus(0, 12), 0);
  EXPECT_EQ(ai::ProvinceFrontStatus(0, 13), 0);  // a major at peace: no front
  EXPECT_EQ(ai::ProvinceFrontStatus(0, 14), 2);
  EXPECT_EQ(ai::ProvinceFrontStatus(0, 15), 2);
}

TEST_F(ObjectivesTest, AChainHeldAndQuietEndsAtItsFurthestProvince) {
  // Nation 0, objective 1: 58, 51, 17, 16, 80 from the highest step.
  for (int32_t p : {58, 51, 17, 16, 80}) Province(p, unittest::kLand, 0);
  // With 58 lost, 51 is the furthest province still held, but it borders the enemy. The base
  // therefore moves from 80 past 16 to 17, the furthest step that is both held and away from the
  // front.
  ProvinceTable[58].control = 1;
  Link(51, 58, kPathLand);  // 51 is at the front
  NationTable[0].supplyCenters[1] = {80, -1};
  ObjectiveCounterTable[0][1] = 500;
  ai::UpdateObjectives(0);
  EXPECT_EQ(NationTable[0].supplyCenters[1].province, 17);
}

TEST_F(ObjectivesTest, AChainFullyLostLeavesNoBaseAndRaisesTheCounter) {
  for (int32_t p : {12, 10, 22, 79, 86, 20}) Province(p, unittest::kLand, 1);
  NationTable[0].supplyCenters[0] = {-1, -1};
  ObjectiveCounterTable[0][0] = 100;
  ai::UpdateObjectives(0);
  EXPECT_EQ(NationTable[0].supplyCenters[0].province, -1);
  EXPECT_GT(ObjectiveCounterTable[0][0], 100);
  // One update may add at most 150 + 90, so the counter has to land between 101 and 340.
  EXPECT_LE(ObjectiveCounterTable[0][0], 100 + 10 * 3 * 5 + 30 * 3);

  ObjectiveCounterTable[0][0] = 990;
  // Only ten points are left below the ceiling, and twenty passes have to stop exactly on it.
  for (int i = 0; i < 20; ++i) ai::UpdateObjectives(0);
  EXPECT_EQ(ObjectiveCounterTable[0][0], 1000);
}

TEST_F(ObjectivesTest, StepScriptChainLowersTheCounterOnQuietGround) {
  Province(40, unittest::kLand, 3);
  NationTable[3].supplyCenters[4] = {-1, -1};
  ai::RememberedBase = -1;
  ObjectiveCounterTable[3][4] = 11;
  for (int i = 0; i < 10; ++i) {
    // Hands the base left by the previous call back in as the remembered one: -1 in the first
    // round, 40 once the chain has settled.
    ai::RememberedBase = NationTable[3].supplyCenters[4].province;
    EXPECT_EQ(ai::StepScriptChain(3, 40, 4, 2), 0);
  }
  EXPECT_EQ(NationTable[3].supplyCenters[4].province, 40);
  // Ten quiet calls take the counter from 11 to 10 and no lower. The floor matters because the
  // planner ignores an objective whose counter is below 10.
  EXPECT_EQ(ObjectiveCounterTable[3][4], 10);
}

TEST_F(ObjectivesTest, NationThreeWalksItsFirstChainToAYearlyEnd) {
  for (int32_t p : {1, 33, 28, 31, 32, 87, 92, 44, 43}) Province(p, unittest::kLand, 1);
  // Nation 3 holds both 44 and 43 in both years, so the different results do not come from a
  // change of control.
  Province(44, unittest::kLand, 3);
  Province(43, unittest::kLand, 3);
  War(1, 3);
  NationTable[3].supplyCenters[0] = {-1, -1};
  ObjectiveCounterTable[3][0] = 50;
  TurnYear = 1942;
  ai::UpdateObjectives(3);
  EXPECT_EQ(NationTable[3].supplyCenters[0].province, 44);
  TurnYear = 1943;
  ai::UpdateObjectives(3);
  EXPECT_EQ(NationTable[3].supplyCenters[0].province, 43);
}

TEST_F(ObjectivesTest, ReleaseObjectiveMovesTakesSeaborneRowsBack) {
  Province(5, unittest::kLand, 0);
  NationTable[0].supplyCenters[3] = {5, 7};
  UnitSlot& u = Stack(5, 0, 0, 0, kInfantry, 4);
  u.freeNumbers = 1;
  u.targetProv = 7;
  u.targetNumbers = 3;
  // The last argument marks the row as seaborne. It commits 3 of the stack and 1 is still free, so
  // taking the row back must give 1 + 3 = 4.
  ASSERT_TRUE(ai::AddPlannedMove(0, 5, 0, 0, 3, 6, 0, 1, -1, 2, 1));
  ASSERT_TRUE(ai::AddPlannedMove(0, 5, 0, 0, 1, 6, 0, 1, -1, 2, 0));  // a plain row stays
  ai::ReleaseObjectiveMoves(0, 3, 7);
  EXPECT_EQ(u.freeNumbers, 4);
  EXPECT_EQ(u.targetNumbers, 0);
  // The stack returns to objective 3 as a reservation, 10000 + 3, instead of becoming free.
  EXPECT_EQ(u.targetProv, 10003);
  // A released row is emptied in place, so the plain row after it keeps its index and its order
  // number.
  EXPECT_EQ(NationOrderTable[0].moves[0].orderNumber, 0);
  EXPECT_EQ(NationOrderTable[0].moves[0].count, 0);
  EXPECT_EQ(NationOrderTable[0].moves[1].orderNumber, 1);

  // Without an objective the stack is free again.
  u.targetProv = 7;
  ASSERT_TRUE(ai::AddPlannedMove(0, 5, 0, 0, 2, 6, 0, 1, -1, 2, 1));
  ai::ReleaseObjectiveMoves(0, -1, 7);
  EXPECT_EQ(u.targetProv, -1);
}

TEST_F(ObjectivesTest, AssignObjectiveTargetTakesTheShortestSeaPath) {
  // Bases 20 and 21 are ports; 21 lies one sea zone closer to target 25.
  for (int32_t p : {20, 21}) Province(p, unittest::kLand, 0);
  for (int32_t p : {22, 23, 24}) Province(p, unittest::kSea);
  Province(25, unittest::kLand, 1);
  Link(20, 22, kPathSeaPort);
  Link(22, 23, kPathSea);
  Link(23, 24, kPathSea);
  Link(21, 23, kPathSeaPort);
  Link(24, 25, kPathSeaPort);
  // Objective 0 comes first in the table but needs zones 22, 23 and 24 to reach 25. Objective 1
  // needs only 23 and 24, so path length has to win over index order.
  NationTable[0].supplyCenters[0] = {20, -1};
  NationTable[0].supplyCenters[1] = {21, -1};
  // Shares the winning base 21, but its existing target takes it out of the choice.
  NationTable[0].supplyCenters[2] = {21, 5};  // has a target
  for (int k = 0; k < 3; ++k) ObjectiveCounterTable[0][k] = 10;
  UnitSlot& atBase = Stack(21, 0, 0, 0, kInfantry, 3);
  UnitSlot& atSea = Stack(23, 0, 0, 0, kShip, 2);
  UnitSlot& elsewhere = Stack(20, 0, 0, 0, kInfantry, 3);
  EXPECT_EQ(ai::AssignObjectiveTarget(0, 25), 1);
  EXPECT_EQ(NationTable[0].supplyCenters[1].target, 25);
  EXPECT_EQ(NationTable[0].supplyCenters[0].target, -1);
  EXPECT_EQ(atBase.targetProv, 10001);
  EXPECT_EQ(atBase.targetNumbers, 3);
  // The ships in zone 23, next to the port, are reserved together with the infantry in the base.
  // The infantry in 20 stays free because that base was not chosen.
  EXPECT_EQ(atSea.targetProv, 10001);
  EXPECT_EQ(elsewhere.targetProv, -1);
  // No objective left without a target within reach.
  NationTable[0].supplyCenters[0].province = -1;
  // Objective 1 now has target 25 and objective 2 still has 5, so taking the base from objective 0
  // leaves no candidate.
  EXPECT_EQ(ai::AssignObjectiveTarget(0, 25), 0);
}

TEST_F(ObjectivesTest, WithoutEnemyTransportsTheLandingChanceIsCertain) {
  // No threat: every draw passes to the attack list.
  Province(30, unittest::kLand, 1);
  Province(31, unittest::kSea);
  Link(30, 31, kPathSeaPort);
  Attack({30});
  game::ai::StandIn().invasionThreat = 0.0f;
  int32_t attacks = 0;
  game::ai::ChoiceServices services;
  services.estimateDefenceStrength = [&](int32_t, int32_t p, int32_t, int32_t) {
    // A query about province 30 shows that the planner went on to the attack. The counter is
    // captured by reference, so setting it to 0 later restarts the count without installing the
    // service again.
    attacks += p == 30;
    return 10;
  };
  game::ai::SetChoiceServices(services);
  for (int32_t seed = 1; seed <= 50; ++seed) {
    SeedRandom(seed);
    ai::PlanObjectiveAttacks(0);
  }
  EXPECT_EQ(attacks, 50);

  // A large threat makes the landing rare.
  attacks = 0;
  game::ai::StandIn().invasionThreat = 1000.0f;
  for (int32_t seed = 1; seed <= 50; ++seed) {
    SeedRandom(seed);
    ai::PlanObjectiveAttacks(0);
  }
  EXPECT_LT(attacks, 10);
}

TEST_F(ObjectivesTest, AFailedObjectiveAttackDropsTheTarget) {
  Province(30, unittest::kLand, 1);
  NationTable[0].supplyCenters[0] = {5, 30};
  ObjectiveCounterTable[0][0] = 10;
  Province(5, unittest::kLand, 0);
  // Nothing can be gathered (no port): the objective forgets its target.
  EXPECT_EQ(ai::ObjectiveAttack(0, 30, 0), 0);
  EXPECT_EQ(ai::ObjectiveGathered, 0);
  EXPECT_EQ(NationTable[0].supplyCenters[0].target, -1);
}

TEST_F(ObjectivesTest, ASuccessfulLandingReleasesTheBaseAndSendsItsAircraft) {
  bool succeeded = false;
  // Success depends on the draws, so up to forty seeds are tried and one landing is enough. A
  // failed attempt drops the target, so the whole map is built afresh for the next seed.
  for (int32_t seed = 1; seed <= 40 && !succeeded; ++seed) {
    SetUp();
    Province(1, unittest::kLand, 0);
    Province(2, unittest::kSea);
    Province(5, unittest::kLand, 1);
    Link(1, 2, kPathSeaPort);
    Link(2, 5, kPathSeaPort);
    UnitTypeRecord& transport = MakeType(8, 57, 10, "Ship", 3);
    // The transport waits in zone 2, between the port and the target. Two infantry of weight 1 use
    // 2 of its capacity of 10, so space is not the limit here.
    transport.tspCapacity = 10;
    UnitTypeTable[kInfantry].tspWeight = 1;
    UnitTypeRatingTable[0][kInfantry][0] = 10;
    NationTable[0].supplyCenters[0] = {1, 5};
    ObjectiveCounterTable[0][0] = 10;
    Stack(2, 0, 0, 0, 8, 1);
    UnitSlot& infantry = Stack(1, 0, 0, 0, kInfantry, 2);
    UnitSlot& plane = Stack(1, 0, 1, 0, kFighter, 3);
    // Aircraft already reserved for objective 0. A successful landing turns the code into the real
    // target 5 for all three of them.
    plane.targetProv = 10000;
    game::ai::ChoiceServices services;
    services.estimateDefenceStrength = [](int32_t, int32_t, int32_t, int32_t) { return 8; };
    game::ai::SetChoiceServices(services);
    SeedRandom(seed);
    if (ai::ObjectiveAttack(0, 5, 0) != 1) continue;
    succeeded = true;
    // The need is set above the estimated defence: 8 becomes 10.
    EXPECT_EQ(ai::ObjectiveNeeded, 10);
    EXPECT_GE(ai::ObjectiveGathered, ai::ObjectiveNeeded);
    EXPECT_EQ(infantry.targetProv, 5);
    EXPECT_EQ(infantry.targetNumbers, 2);
    EXPECT_EQ(plane.targetProv, 5);
    EXPECT_EQ(plane.targetNumbers, 3);
    EXPECT_EQ(game::ai::StandIn().invasionUnderway, 1);
    // Success keeps the target, whereas a failed attack sets it to -1.
    EXPECT_EQ(NationTable[0].supplyCenters[0].target, 5);
  }
  EXPECT_TRUE(succeeded);
}

TEST_F(ObjectivesTest, ReinforceObjectivesAsksForDoubleWithATarget) {
  Province(5, unittest::kLand, 0);
  NationTable[0].supplyCenters[0] = {5, 30};
  NationTable[0].supplyCenters[1] = {5, -1};
  ObjectiveCounterTable[0][0] = ObjectiveCounterTable[0][1] = 10;
  std::vector<int32_t> modes;
  game::ai::ChoiceServices services;
  services.estimateNeededDefence = [&](int32_t, int32_t, int32_t mode, int32_t excluded) {
    // Packs two arguments into one number: mode 1 with -1 for nothing excluded gives 10 - 1 = 9.
    // Two nines therefore mean two calls with the same arguments.
    modes.push_back(mode * 10 + excluded);
    return 7;
  };
  game::ai::SetChoiceServices(services);
  ai::ReinforceObjectives(0);
  EXPECT_EQ(modes, (std::vector<int32_t>{9, 9}));  // objective mode 1, nothing excluded
}

TEST_F(ObjectivesTest, LandingCodesWaitInTheFirstSixMonths) {
  ScenarioTable[0].turnYear = 1942;
  ScenarioTable[0].turnMonth = 5;
  TurnYear = 1942;
  TurnMonth = 7;  // two months after the start
  int32_t waited = 0;
  constexpr int32_t kCalls = 2000;
  for (int32_t i = 0; i < kCalls; ++i) {
    // The call leaves 1 for waiting or 2 for decided behind, so the state goes back to undecided
    // before the next try.
    game::ai::StandIn().scenarioPlanState = 0;
    const int32_t r = ai::ResolveLandingCode(1000, kInfantry);
    if (game::ai::StandIn().scenarioPlanState == 1) {
      ++waited;
      EXPECT_EQ(r, 1000);
    } else {
      // The result is not compared here, because a decided plan can also give the code back
      // unchanged, as draws 66 to 70 do.
      EXPECT_EQ(game::ai::StandIn().scenarioPlanState, 2);
    }
  }
  // With 2000 calls a chance of 0.8 has a standard deviation of about 0.009, so the margin of 0.04
  // covers more than four of them.
  EXPECT_NEAR(waited / double(kCalls), 0.8, 0.04);

  // From the sixth month on the plan is always decided.
  TurnMonth = 11;
  game::ai::StandIn().scenarioPlanState = 0;
  ai::ResolveLandingCode(1000, kInfantry);
  EXPECT_EQ(game::ai::StandIn().scenarioPlanState, 2);
}

TEST_F(ObjectivesTest, LandingPlansByDraw) {
  ScenarioTable[0].turnYear = 1942;
  struct Case {
    int32_t e, month, code, type, expected;
  };
  // Code 1000 takes the first pair of the plan and 1001 the second; infantry gets the land value
  // of the pair and ships the other. Draw 85 is listed twice because its plan also depends on the
  // month: 35 in month 8, 63 in month 9.
  const Case cases[] = {
      {1, 1, 1000, kInfantry, 82},  {35, 1, 1000, kShip, 119},  {36, 1, 1001, kInfantry, 80},
      {50, 1, 1001, kShip, 121},    {66, 1, 1000, kInfantry, 1000}, {70, 1, 1001, kShip, 1001},
      {85, 8, 1000, kInfantry, 35}, {85, 9, 1000, kInfantry, 63}, {100, 1, 1001, kInfantry, 49},
  };
  for (const Case& c : cases) {
    // Without this reset the first case's plan would stay in force and answer for the later ones.
    ai::LandingPlan = ai::LandingPlanRecord{};
    TurnMonth = c.month;
    // The table counts draws from 1 and the generator from 0, so draw 100 needs RandomInteger(99)
    // to give 99, its upper limit included.
    SeedFor(99, c.e - 1);
    EXPECT_EQ(ai::DrawLandingPlan(c.code, c.type), c.expected) << "draw " << c.e;
  }
  // A plan in force is not drawn again.
  ai::LandingPlan = ai::LandingPlanRecord{13, 122, 14, 121};
  EXPECT_EQ(ai::DrawLandingPlan(1001, kInfantry), 14);
  // Draws 66-70 leave the plan unset, so the next month draws again.
  ai::LandingPlan = ai::LandingPlanRecord{};
  // A result of 67 is draw 68, inside the range that sets no plan.
  SeedFor(99, 67);
  EXPECT_EQ(ai::DrawLandingPlan(1000, kInfantry), 1000);
  EXPECT_EQ(ai::LandingPlan.firstLand, -1);
}

TEST_F(ObjectivesTest, OnlyTheScenarioOf1942ResolvesCodes) {
  ScenarioTable[0].turnYear = 1939;
  TurnYear = 1945;
  game::ai::StandIn().scenarioPlanState = 2;
  // A decided state is not enough by itself: in a scenario of another year the code comes back as
  // it went in.
  EXPECT_EQ(ai::ResolveLandingCode(1000, kInfantry), 1000);
  ScenarioTable[0].turnYear = 1942;
  // Even in the 1942 scenario 1002 passes through, as it lies beyond the two codes 1000 and 1001.
  EXPECT_EQ(ai::ResolveLandingCode(1002, kInfantry), 1002);
}

TEST_F(ObjectivesTest, ALandingCodeResolvedByTheMarchGetsItsProvince) {
  ScenarioTable[0].turnYear = 1942;
  ScenarioTable[0].turnMonth = 1;
  TurnYear = 1943;
  TurnMonth = 1;
  game::ai::StandIn().scenarioPlanState = 2;
  // Code 1000 on an infantry stack stands for the first field, province 12, which nation 1 holds.
  // The stack thus ends up with an enemy target, and no move may be used on it.
  ai::LandingPlan = ai::LandingPlanRecord{12, 122, 12, 122};
  Province(12, unittest::kLand, 1);
  Province(3, unittest::kLand, 0);
  UnitSlot& u = Stack(3, 0, 0, 0, kInfantry, 2);
  u.targetProv = 1000;
  u.targetNumbers = 2;
  ai::ContinueStandingTargets(0);
  EXPECT_EQ(u.targetProv, -1);  // an enemy target after the start date is dropped
  EXPECT_EQ(UsedMoves(0), 0);
}

}  // namespace objectives_test
}  // namespace choicestest
