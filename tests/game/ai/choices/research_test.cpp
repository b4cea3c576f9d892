// The computer nations' research: the class drawn by weight and cost, the
// research city, the level the stock allows, and the scenario rule of 1942.
#include "game/ai/research.h"

#include "choices_fixture.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"

namespace choicestest {
namespace {

namespace ai = game::ai;

class ResearchTest : public ChoicesFixture {
 protected:
  void SetUp() override {
    ChoicesFixture::SetUp();
    for (int32_t n = 0; n < kMajorCount; ++n) Human(n);
    Computer(0);
    TurnYear = 1940;
    TurnMonth = 3;
    Class(0, 0, "Army");
    Class(0, 1, "Navy");
    Goal(1, "Army");
    Goal(2, "Navy");
    StockTable[0].pp = 10000;
    // Research city 4 (vp 7) beats city 5 (vp 3).
    City(4, 20, 7);
    City(5, 21, 3);
  }
  static void Class(int32_t n, int32_t r, const char* name) {
    ResearchClassRecord& c = ResearchClassTable[n][r];
    CopyField(c.Class, name);
    c.level = 1940;
    c.progress = 3;
    c.costsFactor = 100;
    AIResearchWeightTable[n][r] = 100;
  }
  // A unit type one year beyond the class.
  static void Goal(int32_t type, const char* className) {
    UnitTypeRecord& t = MakeType(type, 1, 1);
    CopyField(t.researchClass, className);
    t.CostsPP = 10;
    t.researchLevel = 1941;
  }
  static void City(int32_t c, int32_t p, int32_t vp) {
    Province(p, unittest::kLand, 0);
    ProvinceCityTable[p][0] = c;
    CityTable[c].province = p;
    CityTable[c].control = 0;
    CityTable[c].badgeObject = 3000 + c;
    CityTable[c].vp = vp;
    CityBuildingTable[c] = {1, 4000 + c, 2};
    BuildingTypeTable[2].prodType = 1;
  }
  static const ResearchOrder& Entry(int32_t e) { return NationOrderTable[0].research[e]; }
};

TEST_F(ResearchTest, BothEntriesOfAComputerNation) {
  NationTable[1].playerControl = 0;  // a computer nation without classes orders nothing
  ai::RunComputerResearch();
  EXPECT_EQ(ComputerResearchDone, 1);
  ASSERT_EQ(Entry(0).orderNumber, 1);
  ASSERT_EQ(Entry(1).orderNumber, 1);
  EXPECT_NE(Entry(0).researchClass, Entry(1).researchClass);
  EXPECT_EQ(Entry(0).city, 4);
  EXPECT_EQ(Entry(0).building, 0);
  // 10000 PP: a tenth or more of it reaches the great level (2.5 x 100).
  EXPECT_EQ(Entry(0).level, 4);
  EXPECT_EQ(Entry(0).costPP, 250);
  EXPECT_LE(NationOrderTable[1].research[0].orderNumber, 0);
}

TEST_F(ResearchTest, AnExhaustedClassIsNeverChosen) {
  UnitTypeTable[1].researchLevel = 1940;  // the army reached its last type
  UnitTypeTable[1].researchMonth = 3;
  for (int32_t seed = 1; seed <= 100; ++seed) {
    ResetNationOrders(0);
    SeedRandom(seed);
    ai::PlanResearchEntry(0, 0);
    ai::PlanResearchEntry(0, 1);
    ASSERT_EQ(Entry(0).orderNumber, 1);
    EXPECT_EQ(Entry(0).researchClass, 1);
    EXPECT_LE(Entry(1).orderNumber, 0);  // entry 1 never repeats entry 0
  }
}

TEST_F(ResearchTest, EntryOneNeverRepeatsEntryZero) {
  for (int32_t seed = 1; seed <= 100; ++seed) {
    ResetNationOrders(0);
    SeedRandom(seed);
    ai::PlanResearchEntry(0, 0);
    ai::PlanResearchEntry(0, 1);
    if (Entry(1).orderNumber > 0) { EXPECT_NE(Entry(1).researchClass, Entry(0).researchClass); }
  }
}

TEST_F(ResearchTest, WhatMakesAClassQualify) {
  struct Case {
    const char* what;
    void (*change)();
  };
  const Case cases[] = {
      {"no level", [] { ResearchClassTable[0][0].level = ResearchClassTable[0][1].level = 0; }},
      {"no progress", [] { ResearchClassTable[0][0].progress = ResearchClassTable[0][1].progress = 0; }},
      {"no cost factor", [] { ResearchClassTable[0][0].costsFactor = ResearchClassTable[0][1].costsFactor = 0; }},
      {"no goal left", [] { UnitTypeTable[1].researchLevel = UnitTypeTable[2].researchLevel = 1940; }},
      {"goals without a price", [] { UnitTypeTable[1].CostsPP = UnitTypeTable[2].CostsPP = 0; }},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change();
    ai::PlanResearchEntry(0, 0);
    EXPECT_LE(Entry(0).orderNumber, 0) << c.what;
  }
}

TEST_F(ResearchTest, HasResearchGoal) {
  EXPECT_EQ(ai::HasResearchGoal(0, 0), 1);
  UnitTypeTable[1].researchLevel = 1940;
  UnitTypeTable[1].researchMonth = 4;  // a later month of the same year
  EXPECT_EQ(ai::HasResearchGoal(0, 0), 1);
  UnitTypeTable[1].researchMonth = 3;
  EXPECT_EQ(ai::HasResearchGoal(0, 0), 0);
  CopyField(BuildingTypeTable[6].researchClass, "Army");
  BuildingTypeTable[6].researchLevel = 1942;
  EXPECT_EQ(ai::HasResearchGoal(0, 0), 1);
  EXPECT_EQ(ai::HasResearchGoal(0, 5), 0);  // a class without a name
  EXPECT_EQ(ai::HasResearchGoal(0, 8), 0);
  EXPECT_EQ(ai::HasResearchGoal(10, 0), 0);
}

// The class's modification moves every item of the class: a nation whose
// items come later keeps its goal until the date the research phase reports
// the item reached, and one whose items come sooner is done earlier.
TEST_F(ResearchTest, TheGoalCountsTheClassModification) {
  struct Case {
    const char* what;
    int32_t modification, level, month;  // the class's; the items stand at 1941/9
    uint8_t goal;
  };
  const Case cases[] = {
      {"no modification, reached", 0, 1941, 9, 0},
      {"no modification, a month short", 0, 1941, 8, 1},
      {"two months later, at the item's own date", 2, 1941, 9, 1},
      {"two months later, a month short", 2, 1941, 10, 1},
      {"two months later, reached", 2, 1941, 11, 0},
      {"two months later, over the year's end", 5, 1942, 1, 1},
      {"five months later, reached across the year", 5, 1942, 2, 0},
      {"three months sooner, reached before the item's date", -3, 1941, 6, 0},
      {"three months sooner, a month short", -3, 1941, 5, 1},
  };
  for (const bool building : {false, true}) {
    for (const Case& c : cases) {
      SetUp();
      if (building) {
        UnitTypeTable[1].CostsPP = 0;  // only the building type is left
        CopyField(BuildingTypeTable[6].researchClass, "Army");
        BuildingTypeTable[6].researchLevel = 1941;
        BuildingTypeTable[6].researchMonth = 9;
      } else {
        UnitTypeTable[1].researchLevel = 1941;
        UnitTypeTable[1].researchMonth = 9;
      }
      ResearchClassTable[0][0].modification = c.modification;
      ResearchClassTable[0][0].level = c.level;
      ResearchClassTable[0][0].progress = c.month;
      EXPECT_EQ(ai::HasResearchGoal(0, 0), c.goal) << c.what << (building ? " (building type)" : " (unit type)");
    }
  }
}

TEST_F(ResearchTest, LowWeightsAreRaisedToTen) {
  AIResearchWeightTable[0][0] = 0;
  AIResearchWeightTable[0][1] = 3;
  ai::PlanResearchEntry(0, 0);
  EXPECT_EQ(AIResearchWeightTable[0][0], 10);
  EXPECT_EQ(AIResearchWeightTable[0][1], 10);
}

TEST_F(ResearchTest, TheLevelFollowsTheStock) {
  struct Case {
    int32_t pp, level, cost;
  };
  // Costs of a base of 100: 40, 100, 175, 250; b is 10-20 % of the stock.
  const Case cases[] = {{10000, 4, 250}, {1000, 2, 100}, {400, 1, 40}, {0, 0, 0}};
  for (const Case& c : cases) {
    SetUp();
    StockTable[0].pp = c.pp;
    ai::PlanResearchEntry(0, 0);
    EXPECT_EQ(Entry(0).orderNumber > 0, c.level > 0) << c.pp;
    if (c.level) {
      EXPECT_LE(Entry(0).level, c.level + (c.pp == 1000 ? 1 : 0)) << c.pp;
      EXPECT_GE(Entry(0).level, c.level) << c.pp;
    }
  }
}

TEST_F(ResearchTest, WithoutAResearchCityTheOrderHasNoCity) {
  CityTable[4].control = CityTable[5].control = 1;
  ai::PlanResearchEntry(0, 0);
  ASSERT_EQ(Entry(0).orderNumber, 1);
  EXPECT_EQ(Entry(0).city, -1);
}

// The research city is the best city whose building is a production
// building of type 1: a building of no kind, or of a kind past the building
// table, is passed over (its row is never read).
TEST_F(ResearchTest, TheResearchCityIsTheBestCityWithAResearchBuilding) {
  struct Case {
    const char* what;
    int32_t kind;
    int32_t city;
  };
  const Case cases[] = {
      {"a research building", 2, 4},
      {"a factory of another type", 3, 5},
      {"no building kind", -1, 5},
      {"a kind past the table", kBuildingTypeCount, 5},
  };
  BuildingTypeTable[3].prodType = 3;
  for (const Case& c : cases) {
    ResetNationOrders(0);
    CityBuildingTable[4].kind = c.kind;
    ai::PlanResearchEntry(0, 0);
    ASSERT_EQ(Entry(0).orderNumber, 1) << c.what;
    EXPECT_EQ(Entry(0).city, c.city) << c.what;
  }
}

TEST_F(ResearchTest, NationFiveResearchesTheArmamentsIndustryIn1942) {
  ScenarioTable[0].turnYear = 1942;
  Computer(5);
  Class(5, 0, "Army");
  Class(5, 1, "Buildings");
  StockTable[5].pp = 10000;
  AIResearchWeightTable[5][0] = 30000;
  AIResearchWeightTable[5][1] = 10;
  ResearchClassTable[5][1].modification = 3;
  CopyField(BuildingTypeTable[7].name, "Ruestungsindustrie II");
  CopyField(BuildingTypeTable[7].researchClass, "Buildings");
  BuildingTypeTable[7].researchLevel = 1940;
  BuildingTypeTable[7].researchMonth = 11;  // + 3 months: February 1941
  for (int32_t seed = 1; seed <= 20; ++seed) {
    ResetNationOrders(5);
    SeedRandom(seed);
    ai::PlanResearchEntry(5, 0);
    EXPECT_EQ(NationOrderTable[5].research[0].researchClass, 1);
  }
  // Reached: the learned weights decide again.
  ResearchClassTable[5][1].level = 1941;
  ResearchClassTable[5][1].progress = 2;
  BuildingTypeTable[7].researchLevel = 1941;
  BuildingTypeTable[7].researchMonth = 0;  // target month 3 of 1941 reached? no: progress 2 < 3
  ai::PlanResearchEntry(5, 0);
  EXPECT_EQ(NationOrderTable[5].research[0].researchClass, 1);
  ResearchClassTable[5][1].progress = 3;
  int32_t army = 0;
  for (int32_t seed = 1; seed <= 20; ++seed) {
    ResetNationOrders(5);
    SeedRandom(seed);
    ai::PlanResearchEntry(5, 0);
    army += NationOrderTable[5].research[0].researchClass == 0;
  }
  EXPECT_GT(army, 15);
}

}  // namespace
}  // namespace choicestest
