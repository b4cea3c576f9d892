// PP and oil income and the units' upkeep.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/data/income.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "state_test_support.h"

using namespace game::data;

namespace {

class IncomeTest : public ::testing::Test {
 protected:
  // After the tables are cleared, control 1 marks the nations as player run and member 1 puts the
  // sides in the war. The computer strength factor and the neutral case therefore stay out of a
  // test until it sets playerControl or member to 0 itself.
  void SetUp() override {
    statetest::ClearGameTables();
    for (NationRecord& n : NationTable) n.playerControl = 1;
    for (SideRecord& s : SideTable) s.member = 1;
  }
  // Marker and terrain are both non-zero here because income counts a province only with both. The
  // first test takes away one of them at a time.
  static void LandProvince(int32_t p, int32_t control, int32_t value) {
    ProvinceTable[p].markerObject = 100 + p;
    ProvinceTable[p].terrain = 1;
    ProvinceTable[p].control = control;
    ProvinceTable[p].value = value;
  }
  // A stack on the map.
  static void Stack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t numbers) {
    // Only the fields written here change, and the rest of the slot keeps its old content. Both
    // object numbers are non-zero because a stack missing either one is off the map.
    UnitSlot& s = UnitSlotTable[p][side][slot];
    s.nation = nation;
    s.unitType = type;
    s.numbers = numbers;
    s.markerObject = 1;
    s.unitObject = 2;
  }
};

TEST_F(IncomeTest, IncomeSumsHeldLandOnTheMapAndScalesComputerNations) {
  // 60 + 41 gives the 101. Province 12 belongs to nation 1, and 13 and 14 are copies of province
  // 10 that would add 60 apiece if the marker or terrain condition were dropped.
  LandProvince(10, 0, 60);
  LandProvince(11, 0, 41);
  LandProvince(12, 1, 500);
  ProvinceTable[13] = ProvinceTable[10];
  ProvinceTable[13].markerObject = 0;  // off the map
  ProvinceTable[14] = ProvinceTable[10];
  ProvinceTable[14].terrain = 0;  // sea
  EXPECT_EQ(ComputeIncomePP(0), 101);

  NationTable[0].playerControl = 0;
  struct Case {
    int strength;
    int expected;
  };
  // Factors 0.5, 1 and 1.5, truncated.
  const Case cases[] = {{0, 50}, {50, 101}, {100, 151}};
  for (const Case& c : cases) {
    GameSettings.computerStrength = c.strength;
    EXPECT_EQ(ComputeIncomePP(0), c.expected) << c.strength;
  }
  // In a computer-only game the PP factor is switched off, so strength 0 no longer halves the 101.
  ComputerOnlyGame = 1;
  GameSettings.computerStrength = 0;
  EXPECT_EQ(ComputeIncomePP(0), 101);
  // Nation number 40 has no land in this test and must simply yield 0.
  EXPECT_EQ(ComputeIncomePP(40), 0);
}

TEST_F(IncomeTest, ANeutralNationEarnsNoPPButItsOil) {
  // Member 0 makes nation 0 neutral, which drops the 60 PP of province 10 but leaves the oil
  // below.
  SideTable[0].member = 0;
  LandProvince(10, 0, 60);
  CityTable[3] = {};
  CityTable[3].control = 0;
  CityTable[3].badgeObject = 7;
  // The first value is the size and the last is the building type, which picks row 6 below. With
  // proOil 25 the full building yields 75.
  CityBuildingTable[3] = {100, 9, 6};
  BuildingTypeTable[6].proOil = 25;
  CityTable[4] = CityTable[3];
  CityBuildingTable[4] = {0, 9, 6};  // a building of size 0 yields nothing
  EXPECT_EQ(ComputeIncomePP(0), 0);
  EXPECT_EQ(ComputeOilIncome(0), 75);
  NationTable[0].playerControl = 0;
  ComputerOnlyGame = 1;  // the oil factor applies all the same
  GameSettings.computerStrength = 100;
  // 75 x 1.5 = 112.5, truncated to 112. Unlike PP income, oil is scaled even though
  // ComputerOnlyGame is set.
  EXPECT_EQ(ComputeOilIncome(0), 112);
}

TEST_F(IncomeTest, ConvoyRoutesAreCutOnlyByEnemyMajorsWithoutProtection) {
  LandProvince(10, 0, 100);
  UnitTypeTable[1].unitClass = 53;  // destroyer
  UnitTypeTable[2].unitClass = 52;  // cruiser
  UnitTypeTable[3].unitClass = 21;  // tank
  // Relation 2 makes nation 4 the enemy and relation 1 makes nation 6 the ally whose ships protect
  // the route.
  RelationTable[0][4] = 2;
  RelationTable[0][6] = 1;
  SideTable[12].member = 2;
  const int32_t sea = 3;
  ProvinceTable[sea].markerObject = 9;
  ProvinceTable[sea].terrain = 0;
  // The route belongs to nation 0 and costs it 15 PP when cut, so the results below are either 100
  // or 85.
  ProvinceTable[sea].convoyNation = 0;
  ProvinceTable[sea].convoyLosses = 15;
  struct Ship {
    int side, slot, nation, type;
  };
  struct Case {
    const char* what;
    std::vector<Ship> ships;
    int expected;
  };
  // Two enemy stacks still cut the route once, giving 85 and not 70. One allied or own warship in
  // the same sea is enough to keep the full 100, and a tank does not count as a raider.
  const Case cases[] = {
      {"empty sea", {}, 100},
      {"enemy destroyers", {{0, 0, 4, 1}, {1, 3, 4, 1}}, 85},
      {"enemy and allied cruiser", {{0, 0, 4, 1}, {1, 0, 6, 2}}, 100},
      {"enemy and own destroyer", {{0, 0, 4, 1}, {0, 1, 0, 1}}, 100},
      {"enemy tank only", {{0, 0, 4, 3}}, 100},
      {"minor enemy", {{0, 0, 12, 1}}, 100},
  };
  for (const Case& c : cases) {
    // Stack writes just the listed slots, so ships of the case before would stay in the sea
    // without this.
    std::memset(&UnitSlotTable[sea], 0, sizeof UnitSlotTable[sea]);
    for (const Ship& s : c.ships) Stack(sea, s.side, s.slot, s.nation, s.type, 1);
    EXPECT_EQ(ComputeIncomePP(0), c.expected) << c.what;
  }
}

TEST_F(IncomeTest, UpkeepIsRoundedUpAndCountsOnlyStacksOnTheMap) {
  LandProvince(10, 0, 0);
  struct Case {
    float perUnit;
    int numbers;
    int expected;
  };
  // The last case shows the rounding: 0.25 x 3 = 0.75 costs 1. A stack with numbers 0 costs
  // nothing.
  const Case cases[] = {{3.0f, 4, 12}, {1.0f, 0, 0}, {0.25f, 3, 1}};
  for (const Case& c : cases) {
    UnitTypeTable[5].maintenancePP = c.perUnit;
    Stack(10, 0, 0, 0, 5, c.numbers);
    EXPECT_EQ(ComputeMaintenanceCost(0), c.expected) << c.perUnit << " x " << c.numbers;
  }
  // 12.01 costs 13.
  UnitTypeTable[5].maintenancePP = 12.01f;
  Stack(10, 0, 0, 0, 5, 1);
  EXPECT_EQ(ComputeMaintenanceCost(0), 13);

  // No unit object or no marker: not on the map, no upkeep.
  UnitSlotTable[10][0][0].unitObject = 0;
  // This stack stands on the other side but still belongs to nation 0, so its missing marker is
  // what keeps it out of the sum.
  Stack(10, 1, 4, 0, 5, 1);
  UnitSlotTable[10][1][4].markerObject = 0;
  EXPECT_EQ(ComputeMaintenanceCost(0), 0);
  EXPECT_EQ(ComputeMaintenanceCost(-1), 0);
}

TEST_F(IncomeTest, PayingUpkeepStopsAtZero) {
  LandProvince(10, 0, 0);
  UnitTypeTable[5].maintenancePP = 5.0f;
  // Nation 0 owes 2 x 5 = 10 with 7 in stock and ends at 0, not -3. Nation 1 owes 5 and keeps 2.
  // One call of PayMaintenance settles both.
  Stack(10, 0, 0, 0, 5, 2);
  Stack(10, 0, 1, 1, 5, 1);
  StockTable[0].pp = 7;
  StockTable[1].pp = 7;
  PayMaintenance();
  EXPECT_EQ(StockTable[0].pp, 0);
  EXPECT_EQ(StockTable[1].pp, 2);
}

}  // namespace
