// The production-data file, research costs from production, unit-price
// estimates and holding values, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/production_data.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "state_test_support.h"

using namespace game::data;

namespace {

void SetType(int32_t row, int32_t nation, int32_t category, int32_t level, int32_t costs,
             const char* researchClass = "") {
  UnitTypeRecord& t = UnitTypeTable[row];
  t.nation = nation;
  t.categoryCode = category;
  t.researchLevel = level;
  t.CostsPP = costs;
  CopyField(t.researchClass, researchClass);
}

class ProductionDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    statetest::ClearGameTables();
    // Cleared rows are Tank (category 0) types of nation 0 at level 0: make
    // them match nothing.
    for (UnitTypeRecord& t : UnitTypeTable) t.categoryCode = -1;
    std::memset(HoldingValueTable, 0, sizeof HoldingValueTable);
    std::memset(ScenarioTable, 0, sizeof ScenarioTable);
    ScenarioIndex = 0;
    std::strcpy(DataFolder, "Valtoria\\");
    CopyField(ScenarioTable[0].folder, "scen\\");
  }
};

TEST_F(ProductionDataTest, AverageTypeCost) {
  SetType(0, 2, 0, 1941, 100);
  SetType(1, -1, 0, 1941, 50);   // no nation: every nation's
  SetType(2, 3, 0, 1941, 1000);  // another nation's
  SetType(3, 2, 0, 1939, 400);
  SetType(4, 2, 0, 1938, 900);
  SetType(5, 2, 2, 1940, 16);  // artillery: sqrt(16) x 2.5 = 10
  SetType(6, 2, 2, 1937, 64);  // 20
  SetType(7, 2, 1, 1942, 30);
  SetType(8, 2, 1, 1936, 10);
  SetType(9, 2, 2, 1939, -9);  // no root: counts as 0
  struct Case {
    int32_t year, nation, category, count;
    float expected;
  };
  const Case cases[] = {
      {1941, 2, 0, 3, 225.0f},        // (100 + 50) / 2 x 3; 1940 is not looked at
      {1940, 2, 0, 2, 800.0f},        // nothing in 1940, 1939 has 400: the walk stops before 1938
      {1938, 2, 0, 1, 900.0f},
      {1941, 3, 0, 1, 525.0f},        // (50 + 1000) / 2
      {1943, 2, 1, 1, 20.0f},         // infantry goes down to 1936: (30 + 10) / 2
      {1940, 2, 2, 1, 10.0f},         // artillery down to 1936: (10 + 0 + 20) / 3
      {2147483647, 2, 0, 1, 75.0f},   // a wild year starts at the highest level there is
      {1941, 2, 5, 4, 0.0f},          // no type of the category: 0, not a NaN
      {1935, 2, 0, 1, 0.0f},          // before the first research year
      {1941, 2, 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + " nation " + std::to_string(c.nation) + " category " +
                 std::to_string(c.category));
    const float cost = AverageTypeCost(c.year, c.nation, c.category, c.count);
    EXPECT_FALSE(std::isnan(cost));
    EXPECT_FLOAT_EQ(cost, c.expected);
  }
}

// The bytes of a production-data file: a label, the year, per nation a label
// and fourteen label and count lines.
std::string ProductionFile(int32_t year, const std::vector<std::vector<int32_t>>& counts) {
  std::string text = "Production\r\n" + std::to_string(year) + "\r\n";
  for (int32_t n = 0; n < kMajorCount; ++n) {
    text += "Nation " + std::to_string(n) + "\r\n";
    for (int k = 0; k < 14; ++k) {
      int32_t count = n < static_cast<int32_t>(counts.size()) ? counts[n][k] : 0;
      text += "Category " + std::to_string(kProductionDataCategories[k]) + "\r\n" + std::to_string(count) + "\r\n";
    }
  }
  return text;
}

// Two tanks (category 0, the third count) for nation 2.
std::vector<std::vector<int32_t>> TwoTanksForNation2() {
  std::vector<std::vector<int32_t>> counts(kMajorCount, std::vector<int32_t>(14, 0));
  counts[2][2] = 2;
  return counts;
}

TEST_F(ProductionDataTest, ProductionIsSpreadAndSetsResearchCosts) {
  SetType(0, 2, 0, 1943, 100, "Armour");
  SetType(1, 2, 0, 1941, 300, "Armour");  // already reached: no research cost
  SideTable[2].member = 1;                // Axis
  CopyField(ResearchClassTable[2][0].Class, "Armour");
  ResearchClassTable[2][0].level = 1942;
  CopyField(ResearchClassTable[2][1].Class, "Air");
  ResearchClassTable[2][1].level = 1943;
  CopyField(BuildingTypeTable[0].researchClass, "Air");
  BuildingTypeTable[0].researchLevel = 1944;
  BuildingTypeTable[0].costsPP = 60;

  // Nation 2 holds 10 (its nationality) and 11 (no nationality, its holder);
  // 12 is off the map; 13 is nation 3's; 20 is nation 4's without cities.
  auto province = [](int32_t p, int32_t nationality, int32_t control, int32_t marker, int32_t value) {
    ProvinceTable[p].nationality = nationality;
    ProvinceTable[p].control = control;
    ProvinceTable[p].markerObject = marker;
    ProvinceTable[p].value = value;
  };
  province(10, 2, 2, 2000, -5);
  province(11, -1, 2, 2001, -5);
  province(12, 2, 2, 0, 55);
  province(13, 3, 2, 2002, 77);
  province(20, 4, 4, 2003, 99);
  for (CityRecord& c : CityTable) c.province = -1;
  const int32_t cities[][2] = {{10, 3}, {10, 1}, {11, 9}, {12, 10}, {13, 5}};
  for (int i = 0; i < 5; ++i) {
    CityTable[i].province = cities[i][0];
    CityTable[i].vp = cities[i][1];
  }
  datatest::WriteGameFile("Valtoria\\scen\\ProductionDatas.dat", ProductionFile(1943, TwoTanksForNation2()));
  datatest::ErrorCapture errors;
  ASSERT_EQ(ReadProductionData(), kProductionDataRead);
  EXPECT_TRUE(errors.errors().empty());

  // 2 x 100 x 1.25 x 1.17 + 1; the others have only the 1.
  EXPECT_FLOAT_EQ(ProductionValues[2], 293.5f);
  EXPECT_FLOAT_EQ(ProductionValues[0], 1.0f);
  // A twenty-fourth, 12.229, by vp over 13: province 10 (3 + 1) 3.76 -> 4, 11 (9) 8.47 -> 8.
  EXPECT_EQ(ProvinceTable[10].value, 4);
  EXPECT_EQ(ProvinceTable[11].value, 8);
  EXPECT_EQ(ProvinceTable[12].value, 55);
  EXPECT_EQ(ProvinceTable[13].value, 0);  // nation 3's share: 1 / 24 -> 0
  EXPECT_EQ(ProvinceTable[20].value, 0);  // no victory points: 0, no division by 0
  // Research: Armour 100 and Air 60 not yet reached, mean 80, sum of values 12:
  // 100 x 0.1 x 12 / 80 + 1 = 2.5 -> 2; 60 x ... = 1.9 -> 1; empty classes 1.
  EXPECT_EQ(ResearchClassTable[2][0].costsFactor, 2);
  EXPECT_EQ(ResearchClassTable[2][1].costsFactor, 1);
  EXPECT_EQ(ResearchClassTable[2][2].costsFactor, 1);
}

TEST_F(ProductionDataTest, AxisProductionGrowsAfter1942) {
  SetType(0, -1, 0, 1936, 100);
  SideTable[2].member = 1;
  SideTable[3].member = 2;
  std::vector<std::vector<int32_t>> counts(kMajorCount, std::vector<int32_t>(14, 0));
  counts[2][2] = counts[3][2] = 2;
  struct Case {
    int32_t year;
    float axis;
  };
  const Case cases[] = {{1942, 251.0f}, {1943, 293.5f}, {1944, 336.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    datatest::WriteGameFile("Valtoria\\scen\\ProductionDatas.dat", ProductionFile(c.year, counts));
    ASSERT_EQ(ReadProductionData(), kProductionDataRead);
    EXPECT_FLOAT_EQ(ProductionValues[2], c.axis);
    EXPECT_FLOAT_EQ(ProductionValues[3], 251.0f);
  }
}

// A short file or an impossible count is reported and changes nothing.
TEST_F(ProductionDataTest, ShortOrBadFilesChangeNothing) {
  SetType(0, 2, 0, 1943, 100);
  ProvinceTable[10] = {};
  ProvinceTable[10].nationality = 2;
  ProvinceTable[10].markerObject = 2000;
  ProvinceTable[10].value = 42;
  CityTable[0].province = 10;
  CityTable[0].vp = 1;
  ResearchClassTable[2][0].costsFactor = 7;
  ProductionValues[2] = -3.0f;
  const std::string whole = ProductionFile(1943, TwoTanksForNation2());
  auto firstLines = [&](int lines) {
    size_t at = 0;
    for (int i = 0; i < lines; ++i) at = whole.find('\n', at) + 1;
    return whole.substr(0, at);
  };
  std::vector<std::vector<int32_t>> negative = TwoTanksForNation2();
  negative[4][9] = -1;
  std::vector<std::vector<int32_t>> huge = TwoTanksForNation2();
  huge[9][13] = kProductionDataMaxCount + 1;
  struct Case {
    const char* what;
    std::string text;
    int32_t result;
  };
  const Case cases[] = {
      {"empty", "", kProductionDataMalformed},
      {"label only", firstLines(1), kProductionDataMalformed},
      {"cut inside nation 5", firstLines(2 + 5 * 29 + 11), kProductionDataMalformed},
      {"last count missing", firstLines(291), kProductionDataMalformed},
      {"negative count", ProductionFile(1943, negative), kProductionDataMalformed},
      {"count too large", ProductionFile(1943, huge), kProductionDataMalformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    datatest::WriteGameFile("Valtoria\\scen\\ProductionDatas.dat", c.text);
    datatest::ErrorCapture errors;
    EXPECT_EQ(ReadProductionData(), c.result);
    EXPECT_EQ(errors.errors().size(), 1u);
    EXPECT_EQ(ProvinceTable[10].value, 42);
    EXPECT_EQ(ResearchClassTable[2][0].costsFactor, 7);
    EXPECT_FLOAT_EQ(ProductionValues[2], -3.0f);
  }
  // The whole file, without its last line end, reads.
  datatest::WriteGameFile("Valtoria\\scen\\ProductionDatas.dat", whole.substr(0, whole.size() - 2));
  EXPECT_EQ(ReadProductionData(), kProductionDataRead);
  EXPECT_EQ(ProvinceTable[10].value, 10);  // (2 x 100 x 1.25 + 1) / 24 = 10.46, all of it on the one city
}

TEST_F(ProductionDataTest, ResearchCostsWithNothingToCostAreOne) {
  for (int32_t c = 0; c < kResearchClassCount; ++c) ResearchClassTable[5][c].costsFactor = 9;
  ResearchCostFromProduction(1000.0f, 5);
  for (int32_t c = 0; c < kResearchClassCount; ++c) EXPECT_EQ(ResearchClassTable[5][c].costsFactor, 1) << c;
  ResearchClassTable[0][0].costsFactor = 9;
  ResearchCostFromProduction(1000.0f, 10);
  ResearchCostFromProduction(1000.0f, -1);
  EXPECT_EQ(ResearchClassTable[0][0].costsFactor, 9);
}

TEST_F(ProductionDataTest, UnitPriceEstimates) {
  // Only terrain rows 1 and 2 and weather row 0 weigh; the sea row and the
  // rows of weight 0 hold large values that must not count.
  MoveCombatColumns& plains = TerrainTypeTable[1].columns;
  MoveCombatColumns& forest = TerrainTypeTable[2].columns;
  MoveCombatColumns& clear = WeatherTable[0].columns;
  plains.unitPriceCalcWeight = 1.0f;
  forest.unitPriceCalcWeight = 3.0f;
  clear.unitPriceCalcWeight = 2.0f;
  TerrainTypeTable[0].columns.unitPriceCalcWeight = 100.0f;
  for (MoveCombatColumns* row : {&TerrainTypeTable[0].columns, &TerrainTypeTable[5].columns, &WeatherTable[3].columns}) {
    row->combatFootAttack = row->combatFootDefence = 1000;
    row->timeMech = 1000.0f;
  }
  plains.combatFootAttack = 10;
  plains.combatFootDefence = 20;
  forest.combatFootAttack = -10;
  forest.combatFootDefence = 30;
  clear.combatFootAttack = 5;
  clear.combatFootDefence = 5;
  plains.combatHorseAttack = 40;
  forest.combatAirAttack = 6;
  forest.combatSubDefence = 12;
  plains.timeMech = 2.0f;
  forest.timeMech = 1.0f;
  clear.timeMech = 4.0f;
  plains.timeFoot = 1.5f;

  struct PriceCase {
    int32_t unitClass;
    float expected;
  };
  const PriceCase prices[] = {
      {1, 55.0f / 6.0f},  // (1 x 15 + 3 x 10 + 2 x 5) / 6
      {6, 55.0f / 6.0f},
      {3, 20.0f / 6.0f},  // horse: 1 x 20
      {30, 9.0f / 6.0f},  // air: 3 x 3
      {55, 18.0f / 6.0f}, // sub: 3 x 6
      {60, 0.0f},         // no modifier pair
  };
  for (const PriceCase& c : prices) {
    UnitTypeTable[7].unitClass = c.unitClass;
    EXPECT_FLOAT_EQ(EstimateUnitPrice(7), c.expected) << c.unitClass;
  }
  struct MoveCase {
    int32_t movementCode;
    float expected;
  };
  const MoveCase moves[] = {
      {4, 13.0f / 6.0f},  // mech: 1 x 2 + 3 x 1 + 2 x 4
      {0, 0.25f},         // foot: 1 x 1.5
      {7, 0.0f},          // no such movement type
  };
  for (const MoveCase& c : moves) {
    UnitTypeTable[7].movementCode = c.movementCode;
    EXPECT_FLOAT_EQ(EstimateUnitPriceMoving(7), c.expected) << c.movementCode;
  }
  EXPECT_EQ(EstimateUnitPrice(-1), 0.0f);
  EXPECT_EQ(EstimateUnitPriceMoving(250), 0.0f);

  // No weight anywhere: 0, never a NaN.
  plains.unitPriceCalcWeight = forest.unitPriceCalcWeight = clear.unitPriceCalcWeight = 0.0f;
  TerrainTypeTable[0].columns.unitPriceCalcWeight = 0.0f;
  UnitTypeTable[7].unitClass = 1;
  EXPECT_EQ(EstimateUnitPrice(7), 0.0f);
  EXPECT_EQ(EstimateUnitPriceMoving(7), 0.0f);
}

TEST_F(ProductionDataTest, HoldingValues) {
  // A run from September 1940 to March 1942: 4, 12 and 3 months.
  ScenarioTable[0].turnYear = 1940;
  ScenarioTable[0].turnMonth = 9;
  ScenarioTable[0].endTurnYear = 1942;
  ScenarioTable[0].endTurnMonth = 3;
  const int32_t months[kHoldingYears] = {0, 4, 12, 3, 0, 0, 0};
  for (int32_t y = 0; y < kHoldingYears; ++y) EXPECT_EQ(MonthsOfRunInYear(kHoldingFirstYear + y), months[y]);

  for (CityRecord& c : CityTable) c.province = -1;
  CityTable[3] = {};
  CityTable[3].province = 7;
  CityTable[3].vp = 3;
  CityTable[9].province = 7;
  CityTable[9].vp = 2;
  ProvinceTable[7].control = 2;
  ProvinceTable[8].control = 12;  // not a major nation
  CityTable[10].province = 8;
  CityTable[10].vp = 50;
  EstimateHoldingValue(7);
  EstimateHoldingValue(7);
  EstimateHoldingValue(8);
  EstimateHoldingValue(-1);
  EstimateHoldingValue(160);
  const int64_t expected[kHoldingYears] = {0, 40, 120, 30, 0, 0, 0};  // twice months x 5
  for (int32_t y = 0; y < kHoldingYears; ++y) EXPECT_EQ(HoldingValueTable[2][y], expected[y]) << y;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    if (n == 2) continue;
    for (int32_t y = 0; y < kHoldingYears; ++y) EXPECT_EQ(HoldingValueTable[n][y], 0) << n;
  }

  const HoldingRatios ratios = SumHoldingValues();
  const float perMonth[kHoldingYears] = {0.0f, 10.0f, 10.0f, 10.0f, 0.0f, 0.0f, 0.0f};
  for (int32_t y = 0; y < kHoldingYears; ++y) EXPECT_FLOAT_EQ(ratios.perMonth[2][y], perMonth[y]) << y;
  // The table is kept as it was.
  EXPECT_EQ(HoldingValueTable[2][1], 40);
}

}  // namespace
