// The computer nations' production: buildable types, the factory city, the
// count within budget and capacity, transports first by the scenario rules.
#include "game/ai/production.h"

#include "choices_fixture.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"

namespace choicestest {
namespace production_test {

namespace ai = game::ai;

constexpr int32_t kInfantry = 1, kNewInfantry = 2, kTank = 3, kTransport = 4, kDestroyer = 5;

class ProductionTest : public ChoicesFixture {
 protected:
  void SetUp() override {
    ChoicesFixture::SetUp();
    for (int32_t n = 0; n < kMajorCount; ++n) Human(n);
    Computer(0);
    CopyField(ResearchClassTable[0][0].Class, "Army");
    ResearchClassTable[0][0].level = 2;
    ResearchClassTable[0][0].progress = 5;
    Buildable(kInfantry, 1, 1, 10, 1);
    UnitTypeRatingTable[0][kInfantry][7] = 100;
    Factory(0, 10, 5, 1, 2.0f);
    StockTable[0].pp = 1000;
    for (auto& f : ai::CityProductionFactor) f = 1.0f;
    for (auto& l : ai::CityProductionLoad) l = ai::CityLoad{};
    for (auto& f : ai::ForceCountTable) f = ai::ForceCount{};
  }
  static UnitTypeRecord& Buildable(int32_t row, int32_t cls, int32_t category, int32_t price, int32_t level) {
    UnitTypeRecord& t = MakeType(row, cls, category);
    CopyField(t.researchClass, "Army");
    t.CostsPP = price;
    t.researchLevel = level;
    return t;
  }
  // City c in province p of nation 0 with a factory (building row 2 + c) of that kind.
  static void Factory(int32_t c, int32_t p, int32_t maxUnits, int32_t prodType, float factor, int32_t vp = 5) {
    Province(p, unittest::kLand, 0);
    ProvinceCityTable[p][0] = c;
    CityTable[c].province = p;
    CityTable[c].control = 0;
    CityTable[c].badgeObject = 3000 + c;
    CityTable[c].vp = vp;
    const int32_t kind = 2 + c;
    CityBuildingTable[c] = {1, 4000 + c, kind};
    BuildingTypeTable[kind].prodType = prodType;
    BuildingTypeTable[kind].maxUnits = maxUnits;
    BuildingTypeTable[kind].maxPrice = 10000;
    BuildingTypeTable[kind].fProductionPriceFactor = factor;
  }
  static int32_t OrderedUnits(int32_t n, int32_t type = -1) {
    int32_t units = 0;
    for (const ProductionOrder& o : NationOrderTable[n].production)
      if (o.count > 0 && (type < 0 || o.unitType == type)) units += o.count;
    return units;
  }
};

TEST_F(ProductionTest, OrdersWithinTheFactorysCapacityAtItsPrice) {
  ai::RunComputerProduction();
  EXPECT_EQ(ComputerProductionDone, 1);
  const int32_t units = OrderedUnits(0);
  EXPECT_GT(units, 0);
  EXPECT_LE(units, 20);  // four times maxUnits
  for (const ProductionOrder& o : NationOrderTable[0].production) {
    if (o.count <= 0) continue;
    EXPECT_EQ(o.city, 0);
    EXPECT_EQ(o.building, 0);
    EXPECT_EQ(o.unitType, kInfantry);
    EXPECT_EQ(o.costPP, 5 * o.count);  // 10 PP at a factor of 2
    EXPECT_EQ(o.orderNumber, 1);
  }
  EXPECT_EQ(StockTable[0].pp, 1000);  // paid when the orders are carried out
  EXPECT_EQ(ai::CityProductionLoad[0].units, units);
}

TEST_F(ProductionTest, AFullCityTakesNoFurtherOrder) {
  ProductionQueue[0] = {0, kInfantry, 20, 0, 2};  // 4 x maxUnits already queued
  ai::RunComputerProduction();
  EXPECT_EQ(OrderedUnits(0), 0);
  EXPECT_EQ(ai::CityProductionLoad[0].units, 20);
  EXPECT_EQ(ai::CityProductionLoad[0].pp, 100);  // 5 PP each
}

TEST_F(ProductionTest, NothingBuildableOrdersNothing) {
  struct Case {
    const char* what;
    void (*change)();
  };
  const Case cases[] = {
      {"no price", [] { UnitTypeTable[kInfantry].CostsPP = 0; }},
      {"not researched", [] { UnitTypeTable[kInfantry].researchLevel = 3; }},
      {"researched this year, later month", [] {
         UnitTypeTable[kInfantry].researchLevel = 2;
         UnitTypeTable[kInfantry].researchMonth = 6;
       }},
      {"another nation's", [] { UnitTypeTable[kInfantry].nation = 1; }},
      {"unknown class", [] { CopyField(UnitTypeTable[kInfantry].researchClass, "Navy"); }},
  };
  for (const Case& c : cases) {
    SetUp();
    c.change();
    ai::RunComputerProduction();
    EXPECT_EQ(OrderedUnits(0), 0) << c.what;
  }
}

TEST_F(ProductionTest, TheNewestTypeOfTheClassReplacesTheChoice) {
  Buildable(kNewInfantry, 1, 1, 12, 2);  // production value 0: never drawn itself
  ai::RunComputerProduction();
  EXPECT_GT(OrderedUnits(0, kNewInfantry), 0);
  EXPECT_EQ(OrderedUnits(0, kInfantry), 0);
}

TEST_F(ProductionTest, FactoriesBuildOnlyWhatTheirKindMakes) {
  Buildable(kTank, 20, 0, 10, 1);
  UnitTypeRatingTable[0][kTank][7] = 100;
  BuildingTypeTable[2].prodType = 3;  // tanks and trucks
  EXPECT_EQ(ai::FindFactoryCity(0, kInfantry, 1, 0), 0);
  EXPECT_EQ(ai::FindFactoryCity(0, kTank, 1, 0), 1);
  EXPECT_EQ(ai::FoundFactory.city, 0);
  EXPECT_EQ(ai::FoundFactory.unitCost, 10);  // the table's factor until the phase reads it
  BuildingTypeTable[2].prodType = 2;
  EXPECT_EQ(ai::FindFactoryCity(0, kInfantry, 1, 0), 1);
  UnitTypeTable[kTank].factorySmall = 1;
  EXPECT_EQ(ai::FindFactoryCity(0, kTank, 1, 0), 1);

  // Ships need a shipyard (a building of kind 4) in the province.
  Buildable(kDestroyer, 52, 8, 10, 1);
  BuildingTypeTable[2].prodType = 5;
  EXPECT_EQ(ai::FindFactoryCity(0, kDestroyer, 1, 0), 0);
  ProvinceCityTable[10][1] = 1;
  CityBuildingTable[1] = {1, 4001, 4};
  EXPECT_EQ(ai::FindFactoryCity(0, kDestroyer, 1, 0), 1);
  // A province held for less than six months has no factory yet.
  ProvinceTable[10].controlMonths = 5;
  EXPECT_EQ(ai::FindFactoryCity(0, kDestroyer, 1, 0), 0);
}

TEST_F(ProductionTest, SmallerCitiesQualifyAfterTheBiggerOnes) {
  Factory(1, 11, 5, 1, 1.0f, 1);  // a small city
  Factory(2, 12, 5, 1, 1.0f, 9);  // the biggest, but full
  ai::CityProductionLoad[2].units = 20;
  ASSERT_EQ(ai::FindFactoryCity(0, kInfantry, 1, 0), 1);
  EXPECT_EQ(ai::FoundFactory.city, 0);  // vp 5 before vp 1
}

TEST_F(ProductionTest, QueueEntriesNamingAProvinceCarryNoLoad) {
  ProductionQueue[0] = {0, kInfantry, 3, 155, 2};  // a province number from a state file
  ProductionQueue[1] = {0, kInfantry, 2, 0, 2};
  ai::RunComputerProduction();
  EXPECT_EQ(ai::CityProductionLoad[0].units >= 2, true);
  EXPECT_EQ(ai::ForceCountTable[0].foot >= 5, true);
}

TEST_F(ProductionTest, CountForcesByFootAndOther) {
  MakeType(kTank, 20, 0);
  ProductionQueue[0] = {2, kInfantry, 3, 0, 2};
  ProductionQueue[1] = {2, kTank, 4, 0, 2};
  Province(20, unittest::kLand, 2);
  Stack(20, 0, 0, 2, kInfantry, 5);
  Stack(20, 0, 1, 2, kTank, 1);
  Stack(20, 0, 2, 12, kTank, 9);  // a minor's
  Province(21, unittest::kLand, 2);
  ProvinceTable[21].markerObject = 0;  // off the map
  Stack(21, 0, 0, 2, kInfantry, 9);
  ai::CountForces();
  EXPECT_EQ(ai::ForceCountTable[2].foot, 8);
  EXPECT_EQ(ai::ForceCountTable[2].other, 5);
}

TEST_F(ProductionTest, TransportNeedOfTheScenarioRules) {
  UnitTypeRecord& transport = MakeType(kTransport, 57, 10, "Ship");
  transport.tspCapacity = 4;
  MakeType(kInfantry, 1, 1).tspWeight = 2;
  // Nation 3: the land weight at 136 less the room at 102.
  Province(136, unittest::kLand, 3);
  Stack(136, 0, 0, 3, kInfantry, 5);
  Province(102, unittest::kSea);
  Stack(102, 0, 0, 3, kTransport, 1);
  EXPECT_EQ(ai::LandWeightIn(136, 3), 10);
  EXPECT_EQ(ai::TransportRoomIn(102, 3), 4);
  EXPECT_EQ(ai::TransportNeed(3), 6);
  UnitSlotTable[102][0][0].numbers = 5;
  EXPECT_EQ(ai::TransportNeed(3), 0);  // never below 0

  // Nation 0 wants 12 while one of its targets is held by nations 0-2.
  Province(34, unittest::kLand, 5);
  EXPECT_EQ(ai::TransportNeed(0), 0);
  ProvinceTable[34].control = 1;
  EXPECT_EQ(ai::TransportNeed(0), 12);
  // Nation 1: 16 unless all its provinces are held by nations above 2.
  for (int32_t p : {81, 80, 16, 17, 18, 50, 51, 54, 58, 88}) Province(p, unittest::kLand, 5);
  EXPECT_EQ(ai::TransportNeed(1), 0);
  ProvinceTable[88].control = 2;
  EXPECT_EQ(ai::TransportNeed(1), 16);
  EXPECT_EQ(ai::TransportNeed(4), 0);

  // Transports queued at a production city of a land province count half.
  ProductionQueue[0] = {3, kTransport, 2, 0, 3};
  CityTable[0].province = 136;
  EXPECT_EQ(ai::TransportRoomIn(136, 3), 4);
}

TEST_F(ProductionTest, ATransportNeedOrdersTransportsFirstAtTheNamedCity) {
  UnitTypeRecord& transport = Buildable(kTransport, 57, 10, 20, 1);
  transport.tspCapacity = 4;
  Factory(1, 1, 10, 1, 1.0f, 1);  // province 1: nation 0's transport yard
  ProvinceCityTable[1][1] = 2;
  CityBuildingTable[2] = {1, 4002, 4};
  Province(34, unittest::kLand, 1);
  ai::RunComputerProduction();
  const ProductionOrder& first = NationOrderTable[0].production[0];
  EXPECT_EQ(first.unitType, kTransport);
  EXPECT_EQ(first.city, 1);
  EXPECT_EQ(first.count, 3);  // (12 - 1) / 4 + 1
}

}  // namespace production_test
}  // namespace choicestest
