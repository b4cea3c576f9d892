// The values a new game derives after its state and map files.
#include <gtest/gtest.h>

#include <cstring>

#include "game/data/derived_data.h"
#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/tables.h"
#include "state_test_support.h"

using namespace game::data;

namespace {

// Each test lays out a few rows by hand, runs DeriveScenarioData and reads the same global tables
// back. The tables outlive a test, so SetUp clears them first; a test that needs a computer nation
// sets its playerControl to 0 itself.
class DerivedDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    statetest::ClearGameTables();
    for (NationRecord& n : NationTable) n.playerControl = 1;  // no strength factor unless a test asks
  }

  // A province on the map with a terrain and a holder.
  static void Province(int32_t p, int32_t terrain, int32_t control, int32_t value = 0) {
    ProvinceTable[p].markerObject = 500 + p;
    ProvinceTable[p].terrain = terrain;
    ProvinceTable[p].control = control;
    ProvinceTable[p].nationality = control;
    ProvinceTable[p].value = value;
  }
  // A placed city with its building.
  static void City(int32_t c, int32_t province, int32_t vp, int32_t kind, int32_t control) {
    // A name of one character would keep the row from counting as a city of its province, so a
    // longer one is given.
    CopyField(CityTable[c].nameEngl, "Town");
    CityTable[c].province = province;
    CityTable[c].vp = vp;
    CityTable[c].badgeObject = 1000 + c;
    CityTable[c].control = control;
    CityBuildingTable[c] = {100, 1500 + c, kind};
  }
  static void Link(int32_t from, int32_t to, int32_t type) {
    // The link goes into the province's next unused slot, so links are stored in the order they
    // are added, and the link test relies on that to find them again. The third value is the
    // distance, 1 here; a freed link has 0.
    PathTable[from][statetest::LinksInUse(from)] = {to, type, 1, 0, -1, 0, {}};
  }
};

// Each city point is worth 50: province 20 gets (3 + 5) x 50 = 400. Nation 0's cityValue adds the
// points of its cities in both its provinces, 3 + 5 + 4 = 12; the 6 of the sea city and the 5 of
// the copied row stay out.
TEST_F(DerivedDataTest, ProvinceValuesComeFromTheirCitiesWhenNotGiven) {
  Province(20, 1, 0, 0);
  City(0, 20, 3, 1, 0);
  City(1, 20, 5, 2, 0);
  Province(21, 1, 0, 200);
  City(2, 21, 4, 1, 0);
  Province(22, 0, -1, 0);  // sea: no value
  City(3, 22, 6, 4, -1);
  ProvinceTable[22].convoyLosses = 2;
  CityTable[4] = CityTable[1];
  CityTable[4].nameEngl[1] = '\0';  // one character: not a city of its province
  CityTable[4].badgeObject = 0;
  DeriveScenarioData();
  EXPECT_EQ(ProvinceTable[20].value, 400);
  EXPECT_EQ(ProvinceTable[21].value, 200);
  EXPECT_EQ(ProvinceTable[22].value, 0);
  EXPECT_EQ(ProvinceTable[22].convoyLosses, 100);
  EXPECT_EQ(ProvinceCityTable[20][0], 0);
  EXPECT_EQ(ProvinceCityTable[20][1], 1);
  EXPECT_EQ(ProvinceCityTable[20][2], -1);
  EXPECT_EQ(NationAdminTable[0].cityValue, 12);
  EXPECT_EQ(ProvinceTable[20].controlMonths, 120);
  EXPECT_EQ(ProvinceTable[22].controlMonths, 0);
}

// Three cities are listed per province and the value comes from those: 3 x 50 = 150, not the 200
// that four would give.
TEST_F(DerivedDataTest, AFourthCityIsNotListed) {
  Province(30, 1, 2);
  for (int c = 0; c < 4; ++c) City(c, 30, 1, 1, 2);
  DeriveScenarioData();
  EXPECT_EQ(ProvinceCityTable[30][2], 2);
  EXPECT_EQ(ProvinceTable[30].value, 150);
}

// The repair compares a link's type with the terrain at both ends and, between land and sea, with
// the port on the land side. Building kind 4 makes province 2 a port; kind 1 leaves province 3
// without one.
TEST_F(DerivedDataTest, LinkTypesAreRepairedAgainstTerrainAndPorts) {
  Province(1, 0, -1);  // sea
  Province(2, 1, 0);   // land with a port
  City(0, 2, 1, 4, 0);
  Province(3, 1, 0);  // land without a port
  City(1, 3, 1, 1, 0);
  Province(4, 0, -1);  // sea
  Province(5, 1, 0);   // land
  ProvinceTable[6].terrain = 1;  // land off the map
  Province(7, 12, 0);            // terrain outside 0-9
  struct Case {
    int32_t from, to, type, expected;  // -1: the link is freed
  };
  const Case cases[] = {
      {2, 1, kPathLand, kPathSeaPort},   // land-sea with a port
      {3, 1, kPathLand, kPathSea},       // land-sea without a port
      {1, 2, kPathSeaLand, kPathSeaLand},  // sea-land fits any mix
      {1, 3, kPathSeaPort, kPathSea},    // no port on the land side
      {1, 4, kPathLand, kPathSea},
      {3, 5, kPathSea, kPathLand},
      {4, 5, kPathAir, kPathAir},
      {5, 2, 5, 5},
      {5, 6, kPathLand, -1},  // neighbour off the map
      {5, 7, kPathLand, -1},  // neighbour's terrain out of range
      {2, 3, 6, -1},          // type outside 0-5
      {3, 170, kPathLand, -1},
  };
  for (const Case& c : cases) Link(c.from, c.to, c.type);
  Link(6, 5, kPathLand);
  DeriveScenarioData();
  // Counts how many cases of each province have been read, which is also the slot of the next one:
  // the cases 5 to 2, 5 to 6 and 5 to 7 lie in slots 0, 1 and 2 of province 5.
  int next[kProvinceCount] = {};
  for (const Case& c : cases) {
    const PathRecord& link = PathTable[c.from][next[c.from]++];
    if (c.expected < 0) {
      EXPECT_EQ(link.distance, 0) << c.from << "->" << c.to;
      EXPECT_EQ(link.province, -1) << c.from << "->" << c.to;
    } else {
      EXPECT_EQ(link.type, c.expected) << c.from << "->" << c.to;
      EXPECT_EQ(link.distance, 1) << c.from << "->" << c.to;
    }
  }
  // Province 6 has no marker, so its own links are freed too, even this one to province 5, which
  // is on the map.
  EXPECT_EQ(statetest::LinksInUse(6), 0);
}

// The stock's pp is replaced, not added to: the 999 is gone and the province value of 30 less the
// upkeep remains. Upkeep is 3 x 2.5 = 7.5, taken as 8, which leaves 22. Oil is not touched.
TEST_F(DerivedDataTest, StocksBecomeIncomeLessUpkeepAndStacksAreReadied) {
  SideTable[0].member = 1;
  Province(40, 1, 0, 30);
  Province(41, 1, 5, 12);
  StockTable[0] = {999, 77};
  UnitTypeTable[2].maintenancePP = 2.5f;
  UnitTypeTable[2].startExperience = 3;
  UnitSlot& s = UnitSlotTable[40][0][0];
  s = {};
  s.nation = 0;
  s.unitType = 2;
  s.numbers = 3;
  s.markerObject = 1;
  s.unitObject = 2;
  s.experience = 0.5f;
  s.targetProv = 12;
  UnitSlot& computer = UnitSlotTable[41][0][0];
  // Copied after s is filled, so the two stacks differ only in the nation and experience set
  // below.
  computer = s;
  computer.nation = 5;
  computer.experience = 2.0f;
  NationTable[5].playerControl = 0;
  DeriveScenarioData();
  EXPECT_EQ(StockTable[0].pp, 30 - 8);  // upkeep 3 x 2.5 rounded up
  EXPECT_EQ(StockTable[0].oil, 77);
  EXPECT_EQ(s.active, 1);
  EXPECT_EQ(s.freeForOrders, 1);
  // The 0.5 is lifted to the type's startExperience of 3, while the computer nation's 2.0 is left
  // as it stands.
  EXPECT_FLOAT_EQ(s.experience, 3.0f);
  EXPECT_EQ(s.targetProv, -1);  // a human nation's stack loses its target
  EXPECT_FLOAT_EQ(computer.experience, 2.0f);
  EXPECT_EQ(computer.targetProv, 12);
  for (const NationAdminRecord& admin : NationAdminTable) EXPECT_EQ(admin.weightSet, -1);
}

// The last value of an entry decides: 41 is removed and 40 stays. The first run shows that even 41
// is kept until ProductionOneTurn is set; the second run works on the same queue.
TEST_F(DerivedDataTest, LongProductionIsRemovedOnlyForOneTurnProduction) {
  ProductionQueue[0] = {1, 2, 3, 4, 41};
  ProductionQueue[1] = {1, 2, 3, 4, 40};
  DeriveScenarioData();
  EXPECT_EQ(ProductionQueue[0].numbers, 3);
  ProductionOneTurn = 1;
  DeriveScenarioData();
  EXPECT_EQ(ProductionQueue[0].numbers, 0);
  EXPECT_EQ(ProductionQueue[0].nation, -1);
  EXPECT_EQ(ProductionQueue[0].city, -1);
  EXPECT_EQ(ProductionQueue[1].numbers, 3);
}

TEST_F(DerivedDataTest, PerGameLearningIsClearedAndWhatWasLearnedAcrossGamesStays) {
  for (int32_t i = 0; i < kFitnessValues; ++i) FitnessTable[2][40][i] = 10 + i;
  for (int32_t i = 0; i < kProvinceWeightValues; ++i) AIProvinceWeightTable[9][159][i] = 5;
  for (int32_t i = 0; i < kUnitTypeRatingValues; ++i) UnitTypeRatingTable[0][249][i] = 7;
  for (int32_t i = 0; i < kLearningWeightValues; ++i) LearningWeightTable[4][99][i] = 3;
  AINationLearnedValue[6] = 500;
  DeriveScenarioData();
  // The table was filled with 10 + i, so a surviving value tells its own index: 3, 5, 6 and 7 keep
  // 13, 15, 16 and 17, and the others are cleared.
  const int32_t fitness[kFitnessValues] = {0, 0, 0, 13, 0, 15, 16, 17, 0, 0, 0, 0};
  for (int32_t i = 0; i < kFitnessValues; ++i) EXPECT_EQ(FitnessTable[2][40][i], fitness[i]) << i;
  // The first two weights restart at -1, the others at 0.
  const int32_t province[kProvinceWeightValues] = {-1, -1, 0, 0, 0, 0, 0, 0};
  for (int32_t i = 0; i < kProvinceWeightValues; ++i) EXPECT_EQ(AIProvinceWeightTable[9][159][i], province[i]) << i;
  // Here only the last value is carried over to the next game; in LearningWeightTable below it is
  // only the first.
  for (int32_t i = 0; i < kUnitTypeRatingValues; ++i)
    EXPECT_EQ(UnitTypeRatingTable[0][249][i], i == kUnitTypeRatingValues - 1 ? 7 : 0) << i;
  for (int32_t i = 0; i < kLearningWeightValues; ++i) EXPECT_EQ(LearningWeightTable[4][99][i], i == 0 ? 3 : 0) << i;
  EXPECT_EQ(AINationLearnedValue[6], 0);
}

}  // namespace
