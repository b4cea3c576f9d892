// Strength estimates: the combat value adjustment, the four estimators, the
// garrison and the risk test.
#include <algorithm>
#include <set>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/planner.h"
#include "game/ai/strength.h"
#include "game/data/learning.h"
#include "game/units/units_in_reach.h"
#include "planner_fixture.h"

namespace aitest {
namespace {

using namespace game::ai;

class StrengthTest : public PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    AllComputer();
    Province(0, 1, 0);
    Province(1, 1, 1);
    Province(2, 0, -1);
  }
};

// The reach searches themselves in place of the fixture's stand-in.
void RealReachSearches() {
  game::ai::AiServices services = game::ai::CurrentAiServices();
  services.markUnitsInReach = nullptr;
  game::ai::SetAiServices(services);
}

// The first RandomInteger(50) after SeedRandom(n), turned into a scatter of 75 to 125.
int32_t FirstScatter(int32_t seed) { return Draws(seed, {50})[0] + 75; }

TEST_F(StrengthTest, AdjustCombatValueMovesAtLeastOnePointWhenAModifierApplies) {
  struct Case {
    int32_t terrainFoot;  // combatFootDefence of the province's terrain
    int32_t direction;    // +1 / -1 / 0: the result differs in that direction when it would equal the value
  };
  const Case cases[] = {{10, 1}, {-10, -1}, {0, 0}};
  for (const Case& c : cases) {
    TerrainTypeTable[1].columns.combatFootDefence = c.terrainFoot;
    bool sawUnchanged = false;
    for (int32_t seed = 1; seed <= 300; ++seed) {
      SeedRandom(seed);
      const int32_t r = AdjustCombatValue(4, 0, kInfantry, 0, 1);
      if (c.direction == 0) {
        sawUnchanged |= r == 4;
      } else {
        EXPECT_NE(r, 4) << "seed " << seed << " column " << c.terrainFoot;
      }
      SeedRandom(seed);
      const int32_t small = AdjustCombatValue(1, 0, kInfantry, 0, 1);
      if (c.direction > 0) {
        EXPECT_TRUE(small == 0 || small >= 2) << seed;
      }
    }
    if (c.direction == 0) {
      EXPECT_TRUE(sawUnchanged);
    }
  }
}

TEST_F(StrengthTest, AdjustCombatValueFollowsItsFormula) {
  CityTable[7].province = 0;
  ProvinceCityTable[0][0] = 7;
  CityBuildingTable[7] = {3, 1, 6};  // a fortification (kind 6)
  TerrainTypeTable[1].columns.combatSeaAttack = 50;
  TerrainTypeTable[1].columns.combatSeaDefence = 100;
  TerrainTypeTable[1].columns.combatFootDefence = 1000;  // never used by the types below
  TerrainTypeTable[1].columns.combatLightFootDefence = 1000;
  struct Case {
    const char* what;
    int32_t type, attacking, value;
    float factor;     // the terrain and weather factor
    int32_t doubled;  // the fortification doubles a defender of durability 1
  };
  TerrainTypeTable[1].columns.combatLightFootDefence = 0;
  const Case cases[] = {
      {"a battleship on land: the sea attack column only", kBattleship, 0, 200, 1.5f, 2},
      {"a battleship attacking on land", kBattleship, 1, 200, 1.5f, 1},
      {"a class-7 foot unit on land: a tenth of the sea defence", kLightFoot, 1, 200, 1.1f, 1},
      {"defending behind the fortification", kLightFoot, 0, 200, 1.1f, 2},
  };
  for (const Case& c : cases) {
    const int32_t seed = 17;
    const int32_t r = FirstScatter(seed);
    SeedRandom(seed);
    const int32_t got = AdjustCombatValue(c.value, 0, c.type, c.attacking, 1);
    const float v = static_cast<float>(c.value * c.doubled) * c.factor;
    EXPECT_EQ(got, static_cast<int32_t>(static_cast<float>(r) * v / 100.0f)) << c.what;
  }
}

TEST_F(StrengthTest, AdjustCombatValueReadsTheNextTurnsSeasonalWeather) {
  ProvinceTable[0].weather = 0;
  ProvinceTable[0].Weather2Summer = 2;
  WeatherTable[2].columns.combatFootDefence = 100;  // doubles
  ClimaTable[1].start = 10;                         // the next turn's month (September + 1)
  const int32_t r = FirstScatter(5);
  SeedRandom(5);
  EXPECT_EQ(AdjustCombatValue(100, 0, kInfantry, 0, 0), r * 200 / 100);
  SeedRandom(5);
  EXPECT_EQ(AdjustCombatValue(100, 0, kInfantry, 0, 1), r) << "current weather only";
}

TEST_F(StrengthTest, AdjustCombatValueChecksItsRowsAndSaturates) {
  EXPECT_EQ(AdjustCombatValue(77, -1, kInfantry, 0, 0), 77);
  EXPECT_EQ(AdjustCombatValue(77, 0, 400, 0, 0), 77);
  ProvinceTable[0].terrain = 99;  // no terrain row: no modifier
  ProvinceTable[0].weather = 42;
  SeedRandom(3);
  const int32_t got = AdjustCombatValue(100, 0, kInfantry, 0, 1);
  EXPECT_GE(got, 75);
  EXPECT_LE(got, 125);
  ProvinceTable[0].terrain = 1;
  TerrainTypeTable[1].columns.combatFootDefence = 1000000;
  SeedRandom(3);
  EXPECT_EQ(AdjustCombatValue(2000000000, 0, kInfantry, 0, 1), 2147483647);
  UnitTypeTable[kInfantry].durability = 0;  // counts as 1
  CityTable[7].province = 0;
  ProvinceCityTable[0][0] = 7;
  CityBuildingTable[7] = {3, 1, 6};
  TerrainTypeTable[1].columns.combatFootDefence = 0;
  const int32_t r = FirstScatter(9);
  SeedRandom(9);
  EXPECT_EQ(AdjustCombatValue(100, 0, kInfantry, 0, 1), r * 200 / 100);
}

TEST_F(StrengthTest, EveryEstimateStaysWithin75To125Percent) {
  Rate(0, kInfantry, 100, 100);
  Stack(1, 0, 1, kInfantry, 10);  // the defenders of province 1
  Stack(0, 0, 0, kInfantry, 10);  // the nation's own at province 0
  std::set<int32_t> seen;
  for (int32_t seed = 1; seed <= 200; ++seed) {
    // Each value is first adjusted (75-125 %) and then scattered (75-125 %).
    SeedRandom(seed);
    const int32_t d = EstimateDefenceStrength(0, 1, 0, 0);
    const auto draws = Draws(seed, {50, 50});
    const int32_t adjusted = (draws[0] + 75) * 1000 / 100;
    EXPECT_EQ(d, adjusted * (draws[1] + 75) / 100);
    EXPECT_GE(d, 1000 * 75 / 100 * 75 / 100);
    EXPECT_LE(d, 1000 * 125 / 100 * 125 / 100);
    EXPECT_EQ(PlannerStrengthTable[1].present, d);
    seen.insert(d);
    SeedRandom(seed);
    const int32_t own = EstimateStrengthAtProvince(0, 0, 1, 0);
    EXPECT_GE(own, 562);
    EXPECT_LE(own, 1563);
  }
  EXPECT_GT(seen.size(), 50u);
}

TEST_F(StrengthTest, AttackEstimateCountsReadyStacksAndTheMobileUnits) {
  Link(0, 1, kPathLand);
  SideTable[0].member = 1;
  War(0, 1);
  Rate(0, kInfantry, 100, 0);
  Rate(0, kTank, 300, 0);
  Rate(0, kDestroyer, 0, 0, 0, 0, 500);
  Stack(0, 0, 0, kInfantry, 4);
  Stack(0, 0, 0, kTank, 2);
  Stack(0, 0, 0, kDestroyer, 3);  // a ship: not a land attacker
  const int32_t spent = Stack(0, 0, 0, kInfantry, 5);
  UnitSlotTable[0][0][spent].freeNumbers = 0;  // no free units: not counted
  const int32_t a = EstimateAttackStrength(0, 1, 0, 0);
  EXPECT_EQ(MobileLandCount, 6);
  EXPECT_EQ(FootLandCount, 4);
  EXPECT_GT(a, 0);
  EXPECT_EQ(PlannerStrengthTable[1].attack, a);
  EXPECT_GT(PlannerStrengthTable[1].landAttack, 0);
  EXPECT_LT(PlannerStrengthTable[1].landAttack, a);
  const int32_t naval = EstimateAttackStrength(0, 1, 1, 0);
  EXPECT_EQ(MobileLandCount, 0);
  EXPECT_GE(naval, 1500 * 75 / 100 * 75 / 100);
  EXPECT_LE(naval, 1500 * 125 / 100 * 125 / 100 + 1);
  // A nation outside every side brings nothing.
  SideTable[0].member = 0;
  EXPECT_EQ(EstimateAttackStrength(0, 1, 0, 0), 0);
}

// An ally's stacks count from the provinces of friends at war with the
// holder while a computer leads it; its attackers already at the province
// always count, spent or not.
TEST_F(StrengthTest, AttackEstimateCountsAnAllysStacksWhereItMayStrikeFrom) {
  Link(0, 1, kPathLand);
  SideTable[0].member = SideTable[2].member = 1;
  RelationTable[0][2] = RelationTable[2][0] = 1;
  War(0, 1);
  War(2, 1);
  Rate(0, kInfantry, 100, 0);
  Stack(0, 0, 0, kInfantry, 4);
  Stack(0, 0, 2, kInfantry, 2);
  const int32_t there = Stack(1, 1, 2, kInfantry, 3);
  UnitSlotTable[1][1][there].freeNumbers = 0;
  struct Case {
    const char* what;
    int32_t allyControl;  // NationTable playerControl: 0 a computer
    int32_t mobile;
  };
  const Case cases[] = {
      {"a computer ally: ours, its stack beside ours and its attackers", 0, 4 + 2 + 3},
      {"a player's ally: ours and its attackers only", 1, 4 + 3},
  };
  for (const Case& c : cases) {
    NationTable[2].playerControl = c.allyControl;
    EXPECT_GT(EstimateAttackStrength(0, 1, 0, 0), 0) << c.what;
    EXPECT_EQ(MobileLandCount, c.mobile) << c.what;
  }
}

// The attackers are valued in table order: the ready stacks before the
// target, its own attackers, the stacks after it. Every value takes a draw,
// so the order shows in the result.
TEST_F(StrengthTest, AttackEstimateValuesTheStacksInTableOrderAroundTheTarget) {
  struct Layout {
    std::vector<int32_t> before, attackers, after;  // provinces 0, 1 (side 1) and 3
  };
  auto estimate = [&](const Layout& l) {
    SetUp();
    Province(3, 1, 0);
    Link(0, 1, kPathLand);
    Link(1, 3, kPathLand);
    SideTable[0].member = 1;
    War(0, 1);
    Rate(0, kInfantry, 100, 0);
    for (const int32_t count : l.before) Stack(0, 0, 0, kInfantry, count);
    for (const int32_t count : l.attackers) Stack(1, 1, 0, kInfantry, count);
    for (const int32_t count : l.after) Stack(3, 0, 0, kInfantry, count);
    UnitTypeTable[kInfantry].strikeRange = 2;
    ProvinceTable[0].controlMonths = ProvinceTable[3].controlMonths = 12;
    RealReachSearches();
    SeedRandom(31);
    const int32_t a = EstimateAttackStrength(0, 1, 0, 0);
    EXPECT_EQ(MobileLandCount, 15);
    return a;
  };
  const int32_t inOrder = estimate({{3}, {7}, {5}});         // 3, 7, 5
  const int32_t sameOrder = estimate({{3, 7}, {}, {5}});     // 3, 7, 5 as well
  const int32_t attackerFirst = estimate({{}, {7}, {3, 5}});  // 7, 3, 5
  const int32_t sameAsThat = estimate({{7}, {}, {3, 5}});     // 7, 3, 5 as well
  ASSERT_NE(inOrder, attackerFirst) << "with this seed the two orders give different values";
  EXPECT_EQ(sameOrder, inOrder);
  EXPECT_EQ(sameAsThat, attackerFirst);
}

// The defence estimate reads the holder's search from the table alone and
// from the search itself in a batch (whose earlier searches lit other
// stacks): the same stacks, the same values, the same draws.
TEST_F(StrengthTest, DefenceEstimateSeesTheSameStacksAloneAndInABatch) {
  auto setUp = [&] {
    SetUp();
    Province(3, 1, 2);
    Province(4, 1, 2);
    Link(0, 1, kPathLand);
    Link(1, 3, kPathLand);
    Link(3, 4, kPathLand);
    SideTable[1].member = SideTable[2].member = SideTable[0].member = 1;
    SideTable[0].member = 2;
    War(0, 1);
    War(0, 2);
    RelationTable[1][2] = RelationTable[2][1] = 1;
    Rate(0, kInfantry, 0, 100);
    Stack(1, 0, 1, kInfantry, 4);
    Stack(3, 0, 1, kInfantry, 6);  // the holder's, beside it in an ally's province
    Stack(4, 0, 1, kInfantry, 9);
    Stack(3, 0, 2, kInfantry, 2);
    Stack(0, 0, 0, kInfantry, 5);
    UnitTypeTable[kInfantry].ZOC = 1;  // province 4 lies out of reach
    RealReachSearches();
  };
  struct Case {
    const char* what;
    int32_t naval, air;
    std::vector<uint8_t> lit;  // provinces 0-4, slot 0 of side 0
  };
  const Case cases[] = {
      {"land", 0, 0, {0, 1, 0, 1, 0}},
      {"naval: no ship to light", 1, 0, {0, 0, 0, 0, 0}},
      {"air", 0, 1, {0, 1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    setUp();
    SeedRandom(17);
    const int32_t alone = EstimateDefenceStrength(0, 1, c.naval, c.air);
    const int32_t nextAlone = RandomInteger(32767);
    std::vector<uint8_t> activeAlone;
    for (int32_t p = 0; p < 5; ++p) activeAlone.push_back(UnitSlotTable[p][0][0].active);
    setUp();
    SeedRandom(17);
    int32_t batched = 0;
    {
      game::units::ReachLightingBatch batch;
      game::units::MarkUnitsInReach(0, 0, 4, 0, 0, 1);  // lights nation 0's stack first
      batched = EstimateDefenceStrength(0, 1, c.naval, c.air);
    }
    EXPECT_EQ(activeAlone, c.lit) << c.what;
    EXPECT_EQ(batched, alone) << c.what;
    EXPECT_EQ(RandomInteger(32767), nextAlone) << c.what << ": as many draws";
    for (int32_t p = 0; p < 5; ++p) EXPECT_EQ(UnitSlotTable[p][0][0].active, activeAlone[p]) << c.what << " " << p;
  }
}

TEST_F(StrengthTest, OwnStrengthCountsStacksMarchingThere) {
  Rate(0, kInfantry, 0, 100);
  Province(3, 1, 0);
  const int32_t s = Stack(3, 0, 0, kInfantry, 5);
  UnitSlot& u = UnitSlotTable[3][0][s];
  EXPECT_EQ(EstimateStrengthAtProvince(0, 0, 1, 0), 0) << "no target: not counted without reach";
  u.targetProv = 0;
  u.targetNumbers = 5;
  u.active = 0;
  const int32_t got = EstimateStrengthAtProvince(0, 0, 1, 0);
  EXPECT_GE(got, 500 * 75 / 100 * 75 / 100);
  EXPECT_LE(got, 500 * 125 / 100 * 125 / 100);
  EXPECT_GT(PlannerStrengthTable[0].landPresent, 0);
  EXPECT_EQ(EstimateStrengthAtProvince(0, 0, 2, 0), 0) << "infantry is not of the naval kind";
}

TEST_F(StrengthTest, NeededDefenceHasFiveThreatLevels) {
  struct Case {
    const char* what;
    int32_t level;
    int32_t reserve;  // before the 75-125 % scatter
    int32_t mode;
  };
  const Case cases[] = {
      {"a minor neighbour", 1, 10, 1},
      {"a neighbour of the other tendency", 2, 50, 1},
      {"a coast without enemy transports in reach", 3, 0, 1},
      {"an enemy neighbour", 4, 170, 1},
      {"an objective base (counter 400: x2)", 5, 520, 1},
  };
  for (const Case& c : cases) {
    SetUp();
    AllComputer();
    Province(0, 1, 0);
    AIProvinceWeightTable[0][0][1] = 100;
    InvasionThreat = 1.0f;
    int32_t objective = 0;
    switch (c.level) {
      case 1:
        Province(1, 1, 20);
        Link(0, 1, kPathLand);
        break;
      case 2:
        Province(1, 1, 1);
        SideTable[1].tendency = 100;
        Link(0, 1, kPathLand);
        break;
      case 3:
        Province(2, 0, -1);
        Link(0, 2, kPathSeaLand);
        break;
      case 4:
        Province(1, 1, 1);
        War(0, 1);
        Link(0, 1, kPathLand);
        break;
      case 5:
        NationTable[0].supplyCenters[2] = {0, -1};
        ObjectiveCounterTable[0][2] = 400;
        objective = 1;
        break;
    }
    const int32_t r = FirstScatter(11);
    SeedRandom(11);
    const int32_t got = EstimateNeededDefence(0, 0, objective, -1);
    EXPECT_EQ(got, c.reserve * r / 100) << c.what;
    EXPECT_EQ(PlannerStrengthTable[0].attack, got) << c.what;
    EXPECT_EQ(PlannerStrengthTable[0].defenceMode, c.mode) << c.what;
  }
}

TEST_F(StrengthTest, NeededDefenceCountsEnemyStacksInReach) {
  Province(1, 1, 1);
  Link(0, 1, kPathLand);
  War(0, 1);
  Rate(0, kInfantry, 100, 0);
  Stack(1, 0, 1, kInfantry, 10);  // 1000 of attack as nation 0 rates it
  SeedRandom(2);
  const int32_t got = EstimateNeededDefence(0, 0, 0, -1);
  // 10 (reserve) + the stack, adjusted and scattered: 10 + 562..1563 before the last scatter.
  EXPECT_GE(got, (10 + 562) * 75 / 100);
  EXPECT_LE(got, (10 + 1563) * 125 / 100);
  EXPECT_GT(PlannerStrengthTable[1].attack, 0) << "the threat is also booked where the stack stands";
  // Excluding the enemy's province leaves the threat without that neighbour.
  SeedRandom(2);
  EXPECT_EQ(EstimateNeededDefence(0, 0, 0, 1), 0);
}

// The enemy stacks are valued nation by nation, each nation's in table order,
// wherever its provinces stand in the table: every value takes a draw, so
// the order shows in the result.
TEST_F(StrengthTest, NeededDefenceValuesTheEnemiesNationByNation) {
  struct Holding {
    int32_t holder;
    std::vector<int32_t> counts;  // its stacks in the province
  };
  // Provinces 1 and 3, both enemy neighbours of province 0.
  auto estimate = [&](const Holding& one, const Holding& three) {
    SetUp();
    AIProvinceWeightTable[0][0][1] = 100;
    Province(3, 1, three.holder);
    Province(1, 1, one.holder);
    Link(0, 1, kPathLand);
    Link(0, 3, kPathLand);
    War(0, 1);
    War(0, 2);
    Rate(0, kInfantry, 100, 0);
    for (const int32_t count : one.counts) Stack(1, 0, one.holder, kInfantry, count);
    for (const int32_t count : three.counts) Stack(3, 0, three.holder, kInfantry, count);
    SeedRandom(23);
    return EstimateNeededDefence(0, 0, 0, -1);
  };
  const int32_t nationOneFirstInTable = estimate({1, {3, 7}}, {2, {5}});  // 3, 7, 5
  const int32_t nationOneLastInTable = estimate({2, {5}}, {1, {3, 7}});   // 3, 7, 5 as well
  const int32_t otherValues = estimate({1, {5}}, {2, {3, 7}});            // 5, 3, 7
  ASSERT_NE(nationOneFirstInTable, otherValues) << "with this seed the two orders give different values";
  EXPECT_EQ(nationOneLastInTable, nationOneFirstInTable);
}

TEST_F(StrengthTest, AcceptRiskComparesRiskTimesStrengthWithTheCost) {
  struct Case {
    int32_t cost, strength, risk;
    bool always, never;
  };
  const Case cases[] = {
      {10, 1000, 5, true, false},     // 5 < 10
      {10, 1000, 30, false, true},    // 30 >= 30 (cost x 3 at most)
      {10, 1000, 15, false, false},   // 15: only with a draw of 1 or 2
      {0, 0, 0, false, true},         // 0 < 0 never
  };
  for (const Case& c : cases) {
    int32_t yes = 0;
    for (int32_t seed = 1; seed <= 100; ++seed) {
      SeedRandom(seed);
      yes += AcceptRisk(c.cost, c.strength, c.risk);
    }
    if (c.always) {
      EXPECT_EQ(yes, 100);
    }
    if (c.never) {
      EXPECT_EQ(yes, 0);
    }
    if (!c.always && !c.never) {
      EXPECT_GT(yes, 0);
      EXPECT_LT(yes, 100);
    }
  }
}

TEST_F(StrengthTest, KeepGarrisonKeepsAboutTheNeedAndFreesTheRest) {
  Rate(0, kInfantry, 0, 200);
  for (int i = 0; i < 6; ++i) Stack(0, 0, 0, kInfantry, 10);  // 2000 each before adjustment
  AINationLearnedValue[0] = 0;  // risk 0: every AcceptRisk passes
  SeedRandom(4);
  KeepGarrison(0, 0, 12000, 3000, 1);
  int32_t kept = 0, free = 0, split = 0;
  for (const UnitSlot& s : UnitSlotTable[0][0]) {
    if (s.numbers <= 0) continue;
    kept += s.numbers - s.freeNumbers;
    free += s.freeNumbers;
    split += s.freeNumbers > 0 && s.freeNumbers < s.numbers;
    EXPECT_EQ(s.freeForOrders, 1);
  }
  EXPECT_GT(kept, 0);
  EXPECT_GT(free, 0) << "more than needed: some units go free";
  EXPECT_LE(kept, 30) << "about 3000 of strength, each unit worth 150-250";
  EXPECT_LE(split, 1) << "only the stack that reaches the need is split";
}

TEST_F(StrengthTest, KeepGarrisonHoldsEverythingWhenShortAndSkipsTargetedStacks) {
  Rate(0, kInfantry, 0, 200);
  const int32_t a = Stack(0, 0, 0, kInfantry, 10);
  const int32_t b = Stack(0, 0, 0, kInfantry, 10);
  UnitSlotTable[0][0][b].targetProv = 5;
  const int32_t ship = Stack(0, 0, 0, kDestroyer, 2);
  KeepGarrison(0, 0, 1000, 3000, 1);
  EXPECT_EQ(UnitSlotTable[0][0][a].freeNumbers, 0);
  EXPECT_EQ(UnitSlotTable[0][0][a].freeForOrders, 0);
  EXPECT_EQ(UnitSlotTable[0][0][b].freeNumbers, 10) << "a stack with a target is left alone";
  EXPECT_EQ(UnitSlotTable[0][0][ship].freeNumbers, 2) << "a ship is not of the land kind";
}

TEST_F(StrengthTest, KeepGarrisonSplitsAStackWorthLessThanItsCount) {
  // Ten units worth 3-5 together: the value per unit is below 1, which must
  // not become a division by zero.
  Rate(0, kInfantry, 0, 1);
  TerrainTypeTable[1].columns.combatFootDefence = -60;
  AINationLearnedValue[0] = 1000000;  // the risk test fails: a foot stack is kept for sure
  Stack(0, 0, 0, kInfantry, 10);
  for (int32_t seed = 1; seed <= 20; ++seed) {
    UnitSlotTable[0][0][0].active = 1;
    SeedRandom(seed);
    KeepGarrison(0, 0, 100, 2, 1);
    const int32_t kept = 10 - UnitSlotTable[0][0][0].freeNumbers;
    EXPECT_GE(kept, 3) << seed;  // 2 / (5 / 10) + 1 at least
    EXPECT_LE(kept, 7) << seed;  // 2 / (3 / 10) + 1 at most
  }
}

TEST_F(StrengthTest, KeepGarrisonEndsOnValuelessStacksAndAtThePassLimit) {
  // Value 0: never taken, and the first pass without a valued stack ends the loop.
  Rate(0, kInfantry, 0, 0);
  Stack(0, 0, 0, kInfantry, 10);
  KeepGarrison(0, 0, 100, 50, 1);
  EXPECT_EQ(UnitSlotTable[0][0][0].freeNumbers, 10);
  // Value 1 or 2 against a need it can never meet: a chance of 1 or 2 in
  // 1,000 per pass, so the loop stops at the pass limit at the latest.
  SetUp();
  AllComputer();
  Province(0, 1, 0);
  Rate(0, kLightFoot, 0, 2);
  AINationLearnedValue[0] = 1000000;  // every AcceptRisk fails: no 1330 rule
  UnitTypeTable[kLightFoot].unitClass = 26;  // not a foot class
  Stack(0, 0, 0, kLightFoot, 1);
  // Each pass draws twice (the value's adjustment and the keep draw).
  int32_t atLimit = 0;
  for (int32_t seed = 1; seed <= 30; ++seed) {
    UnitSlotTable[0][0][0].freeNumbers = 1;
    SeedRandom(seed);
    KeepGarrison(0, 0, 1000000, 999999, 1);
    const int32_t draws = DrawsSince(seed, 2 * kGarrisonPassLimit + 10);
    ASSERT_GE(draws, 2) << seed;
    EXPECT_LE(draws, 2 * kGarrisonPassLimit) << seed;
    atLimit += draws == 2 * kGarrisonPassLimit;
  }
  EXPECT_GT(atLimit, 0) << "some runs never keep the unit and stop at the limit";
}

}  // namespace
}  // namespace aitest
