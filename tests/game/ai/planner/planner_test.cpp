// The monthly planner: the nation check, the three province lists, the
// threat, the aggression, the invasion force and the order of the steps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/planner.h"
#include "game/data/calendar.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "planner_fixture.h"

namespace aitest {
namespace {

using namespace game::ai;

// Matches only at position 0, so the prefix may be shorter than the logged call. Returns
// calls.size() when nothing matches, which compares as later than a real call.
size_t FirstCall(const std::vector<std::string>& calls, const std::string& prefix) {
  for (size_t i = 0; i < calls.size(); ++i)
    if (calls[i].rfind(prefix, 0) == 0) return i;
  return calls.size();
}

// Nation 0 is human, and -1 and 10 are out of range. The lists are filled with recognisable values
// beforehand so that a write shows: three fields of 7 sum to 21 and two of 9 to 18.
TEST_F(PlannerTest, AHumanNationOrOneOutOfRangeIsLeftUntouched) {
  Province(0, 1, 0);
  Province(1, 1, 1);
  War(0, 1);
  Stack(0, 0, 0, kInfantry, 5);
  for (PlannerProvinceEntry& e : PlannerProvinceList) e = {7, 7, 7, 7, 7};
  for (PlannerStrengthEntry& e : PlannerStrengthTable) e = {9, 9, 9, 9, 9, 9};
  PlannerAggression = 55;
  ScenarioPlanState = 1;
  const UnitSlot before = UnitSlotTable[0][0][0];
  for (int32_t nation : {0, -1, 10}) {
    NationTable[0].playerControl = 1;
    SeedRandom(3);
    PlanComputerNation(nation);
    // Zero draws means the generator still stands at its seed: a rejected nation must not shift
    // the random sequence for whatever draws next.
    EXPECT_EQ(DrawsSince(3, 10), 0) << nation;
    EXPECT_TRUE(calls_.empty()) << nation;
    for (const PlannerProvinceEntry& e : PlannerProvinceList) EXPECT_EQ(e.attackRank + e.valueRank + e.taken, 21);
    for (const PlannerStrengthEntry& e : PlannerStrengthTable) EXPECT_EQ(e.present + e.cityValue, 18);
    EXPECT_EQ(PlannerAggression, 55);
    EXPECT_EQ(ScenarioPlanState, 1);
    EXPECT_EQ(std::memcmp(&before, &UnitSlotTable[0][0][0], sizeof before), 0);
    EXPECT_EQ(NationOrderTable[0].moves[0].orderNumber, 0);
  }
}

// With no weights the priorities are 0, and ties keep the index order. The attack and defence
// lists still take priorities of 0, whereas the value list takes only those above 0 and so stays
// empty.
TEST_F(PlannerTest, WithAllPrioritiesZeroTheAttackListIsEveryMappedProvinceAscending) {
  for (int32_t p = 0; p < 12; ++p) Province(p, p % 3 == 0 ? 0 : 1, p % 4 == 0 ? -1 : p % 2);
  ProvinceTable[5].markerObject = 0;  // not on the map: never ranked
  War(0, 1);
  ComputeProvincePriorities(0);
  std::vector<int32_t> expected;
  for (int32_t p = 0; p < 12; ++p)
    if (p != 5) expected.push_back(p);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(PlannerProvinceList[i].attackRank, expected[i]) << i;
    EXPECT_EQ(PlannerProvinceList[i].defenceRank, expected[i]) << i;
  }
  for (int32_t i = static_cast<int32_t>(expected.size()); i < kProvinceCount; ++i) {
    EXPECT_EQ(PlannerProvinceList[i].attackRank, -1);
    EXPECT_EQ(PlannerProvinceList[i].defenceRank, -1);
  }
  for (const PlannerProvinceEntry& e : PlannerProvinceList) EXPECT_EQ(e.valueRank, -1);
}

// A list ranks its provinces by priority, highest first, equal ones by
// index, and leaves out those not above its floor (the value list's is 0):
// small weights give many equal priorities.
TEST_F(PlannerTest, ARankedListOrdersByPriorityThenByIndex) {
  for (int32_t p = 0; p < 24; ++p) {
    Province(p, 1, 0);  // no links: each is worth its 10 of city value
    AIProvinceWeightTable[0][p][1] = 3;
  }
  for (int32_t seed : {1, 2, 3, 4, 5}) {
    SeedRandom(seed);
    ComputeProvincePriorities(0);
    std::vector<int32_t> expected;
    // The array is read in two ways: priority belongs to the province with that index, while
    // valueRank at a position names the province ranked there. After the call, priority still
    // holds the figures of the value list.
    for (int32_t p = 0; p < 24; ++p)
      if (PlannerProvinceList[p].priority > 0) expected.push_back(p);
    std::stable_sort(expected.begin(), expected.end(), [](int32_t a, int32_t b) {
      return PlannerProvinceList[a].priority > PlannerProvinceList[b].priority;
    });
    std::vector<int32_t> ranked;
    for (const PlannerProvinceEntry& e : PlannerProvinceList)
      if (e.valueRank >= 0) ranked.push_back(e.valueRank);
    ASSERT_GT(expected.size(), 4u) << seed;
    ASSERT_LT(expected.size(), 24u) << seed << ": some fall under the floor";
    EXPECT_EQ(ranked, expected) << seed;
  }
}

// Neither province has another weight. In the start year the AIweight of 30000 puts province 1
// first for all 20 seeds; in 1940 it no longer counts, so both tie and province 0 leads.
TEST_F(PlannerTest, TheMapWeightCountsOnlyInTheScenarioStartYear) {
  Province(0, 1, 1);
  Province(1, 1, 1);
  War(0, 1);
  ProvinceTable[1].AIweight = 30000;
  for (int32_t year : {1939, 1940}) {
    TurnYear = year;
    int32_t firstIsOne = 0;
    for (int32_t seed = 1; seed <= 20; ++seed) {
      SeedRandom(seed);
      ComputeProvincePriorities(0);
      const bool attack = PlannerProvinceList[0].attackRank == 1;
      const bool defence = PlannerProvinceList[0].defenceRank == 1;
      EXPECT_EQ(attack, defence) << year << " " << seed;
      firstIsOne += attack;
    }
    if (year == 1939) {
      EXPECT_EQ(firstIsOne, 20) << "the map weight lifts province 1 above province 0";
    } else {
      EXPECT_EQ(firstIsOne, 0) << "later, equal priorities keep the index order";
    }
  }
}

// The expected leader comes from repeating the draws in province order: 4 x 100 = 400 as the bound
// for province 0, 0 for each of the twelve neighbours and 250 for province 13. The higher draw
// leads, and a tie goes to the lower index.
TEST_F(PlannerTest, TwelveAlliedNeighboursMultiplyTheWeightByFour) {
  Province(0, 1, 2);
  for (int32_t q = 1; q <= 12; ++q) {
    Province(q, 1, 0);
    Link(0, q, kPathLand);
  }
  Province(13, 1, 2);
  AIProvinceWeightTable[0][0][0] = 100;
  AIProvinceWeightTable[0][13][0] = 250;
  int32_t differs = 0;
  for (int32_t seed = 1; seed <= 60; ++seed) {
    std::vector<int32_t> bounds{400};
    for (int32_t q = 1; q <= 12; ++q) bounds.push_back(0);
    bounds.push_back(250);
    const auto four = Draws(seed, bounds);
    bounds[0] = 100;
    const auto one = Draws(seed, bounds);
    const int32_t expected = four[0] >= four[13] ? 0 : 13;
    // Counts the seeds where the plain weight of 100 would give another leader. Without at least
    // one, the test would pass with no multiplier at all.
    differs += (one[0] >= one[13] ? 0 : 13) != expected;
    SeedRandom(seed);
    ComputeProvincePriorities(0);
    EXPECT_EQ(PlannerProvinceList[0].attackRank, expected) << seed;
  }
  EXPECT_GT(differs, 0) << "some starting numbers rank the province differently with the weight of 4";
}

// Provinces 1 and 2 have no links, so their weights must stay at 100 and 250. Taking the empty
// rows for allied neighbours would raise the 100 of province 1 to 400.
TEST_F(PlannerTest, UnusedLinksDoNotCountAsAlliedNeighbours) {
  // Unused link rows read as province 0, which an ally holds here.
  Province(0, 1, 0);
  Province(1, 1, 2);
  Province(2, 1, 2);
  AIProvinceWeightTable[0][1][0] = 100;
  AIProvinceWeightTable[0][2][0] = 250;
  int32_t differs = 0;
  for (int32_t seed = 1; seed <= 60; ++seed) {
    const auto plain = Draws(seed, {0, 100, 250});
    const auto counted = Draws(seed, {0, 400, 250});
    const int32_t expected = plain[1] >= plain[2] ? 1 : 2;
    differs += (counted[1] >= counted[2] ? 1 : 2) != expected;
    SeedRandom(seed);
    ComputeProvincePriorities(0);
    EXPECT_EQ(PlannerProvinceList[0].attackRank, expected) << seed;
  }
  EXPECT_GT(differs, 0);
}

// One city gives province 0 its 50, and the oil of a second city brings province 1 to 50 + 40 =
// 90. The island gets 10 x 3 + 10 = 40; its sea-land link does not end its island state, while the
// land link of province 3 keeps that one at 0.
TEST_F(PlannerTest, TheValueListRanksCitiesOfOwnAndEnemyLand) {
  War(0, 1);
  Province(0, 1, 0);
  Province(1, 1, 1);
  Province(2, 1, 2);  // neither own nor at war: not valued
  Province(3, 1, 1);  // no city
  Link(0, 1, kPathLand);
  Link(1, 2, kPathLand);
  Link(1, 3, kPathLand);
  BuildingTypeTable[2].prodType = 1;
  BuildingTypeTable[3].proOil = 40;
  for (int32_t p : {0, 1, 2}) {
    ProvinceCityTable[p][0] = 10 + p;
    CityBuildingTable[10 + p] = {50, 1, 2};
  }
  ProvinceCityTable[1][1] = 20;
  CityBuildingTable[20] = {5, 1, 3};
  // Province 4: an island (no land or air link): + 10 x its victory points + 10.
  Province(4, 1, 1);
  Province(5, 0, -1);
  Link(4, 5, kPathSeaLand);
  ProvinceCityTable[4][0] = 30;
  CityTable[30].vp = 3;
  // Small weights could lead to a priority of 0 and drop a valued province from the list; 30000
  // makes that very unlikely.
  for (int32_t p = 0; p < 6; ++p) AIProvinceWeightTable[0][p][0] = AIProvinceWeightTable[0][p][1] = 30000;
  ComputeProvincePriorities(0);
  EXPECT_EQ(PlannerStrengthTable[0].cityValue, 50);
  EXPECT_EQ(PlannerStrengthTable[1].cityValue, 90);
  EXPECT_EQ(PlannerStrengthTable[2].cityValue, 0);
  EXPECT_EQ(PlannerStrengthTable[3].cityValue, 0);
  EXPECT_EQ(PlannerStrengthTable[4].cityValue, 40);
  std::vector<int32_t> listed;
  for (const PlannerProvinceEntry& e : PlannerProvinceList)
    if (e.valueRank >= 0) listed.push_back(e.valueRank);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<int32_t>{0, 1, 4}));
}

// The quotient q is (enemy + 1) / (own + 1), and the threat is a quarter of the root of transport
// / 100 x q. With 100, 99 and 49, q is 100 / 50 = 2 and the threat is sqrt(1 x 2) x 0.25, about
// 0.35.
TEST_F(PlannerTest, TheInvasionThreatHoldsItsQuotientWithin01And4) {
  struct Case {
    int32_t transport, enemy, own;
    float threat;
  };
  const Case cases[] = {
      {0, 5000, 0, 0.0f},                          // no enemy transports
      {400, 0, 0, std::sqrt(4.0f) * 0.25f},        // q = 1
      {400, 100000, 0, std::sqrt(16.0f) * 0.25f},  // q held at 4
      {400, 0, 100000, std::sqrt(0.4f) * 0.25f},   // q held at 0.1
      {100, 99, 49, std::sqrt(2.0f) * 0.25f},      // q = 100 / 50
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ComputeInvasionThreat(0, c.transport, c.enemy, c.own), c.threat, 1e-6f) << c.transport;
}

TEST_F(PlannerTest, TransportCapacityAndNavalStrengthSumTheNationsShips) {
  Province(0, 0, -1);
  Province(1, 0, -1);
  ProvinceTable[1].markerObject = 0;  // off the map: not counted
  Stack(0, 0, 1, kTransport, 3);
  Stack(0, 1, 1, kTransport, 2);
  Stack(1, 0, 1, kTransport, 5);
  Stack(0, 0, 2, kTransport, 7);
  EXPECT_EQ(SumTransportCapacity(1), 50);
  EXPECT_EQ(SumTransportCapacity(3), 0);
  Rate(0, kTransport, 0, 0, 0, 0, 100);
  // Nation 0 estimates nation 1's ships with its own ratings: 5 x 100 = 500. The estimate varies
  // by up to a quarter either way, hence the range from 375 to 625 with 1 to spare for rounding.
  const int32_t naval = SumNavalStrength(0, 1);
  EXPECT_GE(naval, 500 * 75 / 100 - 1);
  EXPECT_LE(naval, 500 * 125 / 100 + 1);
}

TEST_F(PlannerTest, AggressionStaysWithin10And200) {
  struct Case {
    const char* what;
    int32_t nation, base, own, enemy;
    float upkeep;  // maintenancePP of the infantry
    int32_t scenarioYear, year, month;
    int32_t expected;
  };
  // The result is held between 10 and 200: a base of 50 plus 200 ends at 200, and 50 - 200 at 10.
  // The 1942 rows add bounds by nation: for nation 0 a 20 rises to 100, for nation 5 a 90 falls to
  // 25.
  const Case cases[] = {
      {"no enemy: +200", 0, 50, 100, 0, 0.0f, 1939, 1939, 9, 200},
      {"nothing on the map at all", 0, 50, 0, 0, 0.0f, 1939, 1939, 9, 200},
      {"no own strength: -200", 0, 50, 0, 100, 0.0f, 1939, 1939, 9, 10},
      {"three times stronger: +60", 0, 50, 300, 100, 0.0f, 1939, 1939, 9, 90},
      {"three times weaker: -30", 0, 50, 100, 300, 0.0f, 1939, 1939, 9, 10},
      {"even", 0, 80, 100, 100, 0.0f, 1939, 1939, 9, 80},
      {"upkeep without income: +200", 0, 50, 100, 100, 1.0f, 1939, 1939, 9, 200},
      {"nation 5 in winter: +30", 5, 50, 100, 100, 0.0f, 1939, 1939, 12, 80},
      {"1942, nation 0 in September: at least 100", 0, 20, 100, 100, 0.0f, 1942, 1942, 9, 100},
      {"1942, nation 1 in August: at least 75", 1, 20, 100, 100, 0.0f, 1942, 1942, 8, 75},
      {"1942, nation 5 before December: at most 25", 5, 90, 100, 100, 0.0f, 1942, 1942, 6, 25},
  };
  for (const Case& c : cases) {
    SetUp();
    Province(0, 1, -1);
    const int32_t enemy = c.nation == 0 ? 1 : 0;
    War(c.nation, enemy);
    // The base comes from the weight set the nation has chosen. Set 3 is used because the cleared
    // set 0 would give a base of 0 if the choice were ignored.
    FitnessTable[c.nation][3][7] = c.base;
    NationAdminTable[c.nation].weightSet = 3;
    // Both armies are valued with the ratings of the deciding nation, so this one call gives
    // strength to both sides.
    Rate(c.nation, kInfantry, 1, 1);
    UnitTypeTable[kInfantry].maintenancePP = c.upkeep;
    if (c.own > 0) Stack(0, 0, c.nation, kInfantry, c.own);
    if (c.enemy > 0) Stack(0, 1, enemy, kInfantry, c.enemy);
    ScenarioTable[0].turnYear = c.scenarioYear;
    TurnYear = c.year;
    TurnMonth = c.month;
    EXPECT_EQ(ComputeAggression(c.nation), c.expected) << c.what;
  }
}

// Order of the planning: offensives first (their objective attacks) or the
// defence first (the threat estimate at the own province).
class PlanOrderTest : public PlannerTest {
 protected:
  void SetUp() override {
    PlannerTest::SetUp();
    AllComputer();
    Province(0, 1, 0);
    Province(1, 1, 1);
    Link(0, 1, kPathLand);
    War(0, 1);
    AIProvinceWeightTable[0][0][1] = 50;
    FitnessTable[0][0][7] = 50;
  }
  // True when the offensives ran before the defence.
  bool OffensivesFirst(int32_t seed) {
    calls_.clear();
    SeedRandom(seed);
    PlanComputerNation(0);
    const size_t offensive = FirstCall(calls_, "planObjectiveAttacks 0");
    // The entry reads target 0, nation 1, rangeKind 0, ready 0: the enemy's reach of the own
    // province, which shows that the defence has begun.
    const size_t defence = FirstCall(calls_, "reach 0 1 0 0");
    // FirstCall gives the log size for a missing entry, so without these two checks a defence that
    // never ran would pass as one that ran later.
    EXPECT_LT(offensive, calls_.size());
    EXPECT_LT(defence, calls_.size());
    return offensive < defence;
  }
};

TEST_F(PlanOrderTest, FromAggression100TheOffensivesComeFirst) {
  for (int32_t seed = 1; seed <= 30; ++seed) {
    EXPECT_TRUE(OffensivesFirst(seed)) << seed;
    EXPECT_EQ(PlannerAggression, 200);
  }
  Rate(0, kInfantry, 0, 1);
  Stack(1, 0, 1, kInfantry, 10);  // only enemy strength: aggression 10
  int32_t first = 0;
  for (int32_t seed = 1; seed <= 30; ++seed) {
    // At aggression 10 the offensives go first in 11 of 101 draws, so about 3 of the 30 seeds are
    // expected and the limit of 10 leaves room for chance.
    first += OffensivesFirst(seed);
    EXPECT_EQ(PlannerAggression, 10);
  }
  EXPECT_LT(first, 10) << "defence first with a chance of 90 in 101";
}

// The map has no units, so the aggression is 200 and the offensives come first, which fixes the
// place of planObjectiveAttacks in the list. Reach searches happen within the steps and are
// filtered out before the order is compared.
TEST_F(PlanOrderTest, TheStepsRunInTheirOrder) {
  ScenarioPlanState = 2;
  SeedRandom(1);
  PlanComputerNation(0);
  EXPECT_EQ(ScenarioPlanState, 0);
  std::vector<std::string> steps;
  for (const std::string& c : calls_)
    if (c.rfind("reach", 0) != 0) steps.push_back(c);
  const std::vector<std::string> expected{"updateObjectives 0",   "continueStandingTargets 0",
                                          "planObjectiveAttacks 0", "fillCarriers 0",
                                          "reinforceObjectives 0", "planTransportMoves 0",
                                          "planSeaZoneMoves 0"};
  EXPECT_EQ(steps, expected);
}

// Asking for an invasion force also changes the stacks: when the result is 0, the support aircraft
// lose their targets. Loaded units count toward the ten when bound for land of an enemy or a
// minor, but the landing code 1000 is enough with a single unit.
TEST_F(PlannerTest, AnInvasionForceIsTenLoadedLandUnitsOrALandingCode) {
  struct Case {
    const char* what;
    int32_t count;
    int32_t target;  // of the loaded stack
    bool loaded;
    uint8_t expected;
  };
  const Case cases[] = {
      {"10 loaded units toward enemy land", 10, 1, true, 1},
      {"9 loaded units", 9, 1, true, 0},
      {"10 loaded units toward a minor", 10, 3, true, 1},
      {"10 loaded units toward an ally", 10, 2, true, 0},
      {"10 units ashore", 10, 1, false, 0},
      {"a scripted landing code", 1, 1000, true, 1},
      {"10 loaded units toward enemy sea", 10, 4, true, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Province(0, 0, 0);
    Province(1, 1, 1);
    Province(2, 1, 2);
    Province(3, 1, 15);
    Province(4, 0, 1);
    War(0, 1);
    Ally(0, 2);
    const int32_t ship = Stack(0, 0, 0, kTransport, 2);
    const int32_t s = Stack(0, 0, 0, kInfantry, c.count);
    UnitSlotTable[0][0][s].targetProv = c.target;
    UnitSlotTable[0][0][s].carriedBy = c.loaded ? ship : -1;
    const int32_t air = Stack(0, 0, 0, kFighter, 3);
    UnitSlotTable[0][0][air].targetProv = 20004;
    UnitSlotTable[0][0][air].targetNumbers = 3;
    EXPECT_EQ(HasInvasionForce(0), c.expected) << c.what;
    const UnitSlot& a = UnitSlotTable[0][0][air];
    if (c.expected) {
      EXPECT_EQ(a.targetProv, 20004) << c.what;
    } else {
      EXPECT_EQ(a.targetProv, -1) << c.what << ": the support aircraft lose their target";
      EXPECT_EQ(a.targetNumbers, 0) << c.what;
    }
  }
}

}  // namespace
}  // namespace aitest
