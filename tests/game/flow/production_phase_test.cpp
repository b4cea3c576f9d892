// The production phase: purchases, the queue's month, deliveries.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "game/flow/production_phase.h"
#include "turn_phases_fixture.h"

namespace {

using namespace phasetest;

constexpr int32_t kTank = 7;
constexpr int32_t kFactoryKind = 2;

class ProductionPhaseTest : public PhaseFixture {
 protected:
  void SetUp() override {
    PhaseFixture::SetUp();
    UnitTypeTable[kTank].CostsPP = 20;
    UnitTypeTable[kTank].model = 3;
    UnitTypeTable[kTank].buildTimeWeeks = 4;
    UnitTypeTable[kTank].startExperience = 40;
    std::strcpy(UnitTypeTable[kTank].category, "Tank");
    BuildingTypeTable[kFactoryKind].prodType = 2;
    MakeProvince(10, 1);
    MakeCity(4, 10, 1, kFactoryKind, 650);
    StockTable[1].pp = 100;
    NationTable[1].playerControl = 1;
  }

  static ProductionEntry& Entry(int32_t nation, int32_t type, int32_t count, int32_t city, int32_t weeks) {
    const int32_t i = FirstFreeProductionEntry();
    ProductionQueue[i] = {nation, type, count, city, weeks};
    return ProductionQueue[i];
  }
  static int32_t QueueRows() {
    int32_t rows = 0;
    for (const ProductionEntry& e : ProductionQueue)
      if (e.numbers > 0) ++rows;
    return rows;
  }
};

TEST_F(ProductionPhaseTest, APurchaseTakesAQueueEntryOnlyWhenTheStockPays) {
  struct Case {
    const char* name;
    int32_t type, cost, stock;
    bool bought;
    int32_t count = 3;
  };
  const Case cases[] = {
      {"paid from the stock", kTank, 60, 100, true},
      {"the whole stock", kTank, 100, 100, true},
      {"a cost above the stock buys nothing", kTank, 101, 100, false},
      {"a type without a price", 8, 10, 100, false},
      {"a type out of range", 250, 10, 100, false},
      {"no type", -1, 10, 100, false},
      {"a full stack", kTank, 60, 100, true, 10},
      {"more than a stack buys nothing", kTank, 60, 100, false, 11},
      {"a million units buy nothing", kTank, 1, 100, false, 1000000},
      {"a cost below 0 gives no PP", kTank, -1000000, 500, false},
      {"for nothing", kTank, 0, 100, true},
  };
  for (const Case& c : cases) {
    for (ProductionEntry& e : ProductionQueue) e = ProductionEntry{-1, -1, 0, -1, 0};
    StockTable[1].pp = c.stock;
    BuyUnits(1, c.count, 0, 4, c.type, c.cost, c.count);
    EXPECT_EQ(QueueRows(), c.bought ? 1 : 0) << c.name;
    EXPECT_EQ(StockTable[1].pp, c.bought ? c.stock - c.cost : c.stock) << c.name;
    if (c.bought) {
      const ProductionEntry& e = ProductionQueue[0];
      EXPECT_EQ(e.nation, 1);
      EXPECT_EQ(e.unitType, kTank);
      EXPECT_EQ(e.numbers, c.count);
      EXPECT_EQ(e.city, 4);
      EXPECT_EQ(e.weeks, 4);
    }
  }
}

TEST_F(ProductionPhaseTest, AFullQueueBuysAndChargesNothing) {
  for (int32_t i = 0; i < kProductionQueueSize; ++i) ProductionQueue[i] = {2, kTank, 1, 4, 8};
  BuyUnits(1, 3, 0, 4, kTank, 60, 3);
  EXPECT_EQ(StockTable[1].pp, 100);
  EXPECT_EQ(ProductionQueue[999].nation, 2);
}

TEST_F(ProductionPhaseTest, AComputerPurchaseTeachesItsWeightSet) {
  std::vector<std::vector<int32_t>> calls;
  AiEntries ai;
  ai.updateUnitTypeRatings = [&](int32_t a, int32_t n, int32_t set, int32_t b, int32_t t, int32_t c, int32_t d,
                                 int32_t e, int32_t count) { calls.push_back({a, n, set, b, t, c, d, e, count}); };
  SetAiEntries(ai);
  NationAdminTable[1].weightSet = 17;
  BuyUnits(1, 3, 0, 4, kTank, 60, 3);  // human: no learning
  EXPECT_TRUE(calls.empty());
  NationTable[1].playerControl = 0;
  BuyUnits(1, 2, 0, 4, kTank, 20, 2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<int32_t>{0, 1, 17, 0, kTank, 1, 0, 0, 2}));
  NationAdminTable[1].weightSet = 100;  // no set: nothing to teach
  BuyUnits(1, 1, 0, 4, kTank, 10, 1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ProductionPhaseTest, ShortBuildsArriveInTheSamePhaseLongerOnesAMonthLater) {
  UnitTypeTable[8] = UnitTypeTable[kTank];
  UnitTypeTable[8].buildTimeWeeks = 8;
  NationOrderTable[1].production[0] = {4, 0, kTank, 2, 40, 1};
  NationOrderTable[1].production[1] = {4, 0, 8, 1, 20, 2};
  PhaseCode = 59;
  RunProductionPhase();
  EXPECT_EQ(PhaseCode, 60);
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(StockTable[1].pp, 40);
  const UnitSlot& tank = UnitSlotTable[10][0][0];
  EXPECT_EQ(tank.unitType, kTank);
  EXPECT_EQ(tank.numbers, 2);
  EXPECT_EQ(tank.nation, 1);
  EXPECT_EQ(tank.carriedBy, -1);
  EXPECT_FLOAT_EQ(tank.experience, 40.0f);
  EXPECT_EQ(tank.markerObject, 5000);
  EXPECT_EQ(tank.unitObject, 5001);
  EXPECT_EQ(tank.secondMarkerObject, 5002);
  EXPECT_TRUE(CurrentMapScene().ObjectExists(tank.markerObject));
  EXPECT_EQ(UnitTypeTable[kTank].nationCount[1], 2);
  EXPECT_EQ(UnitSlotTable[10][0][1].numbers, 0);
  EXPECT_EQ(QueueRows(), 1);  // the 8-week build waits
  // The orders stay for the month's end to clear.
  EXPECT_EQ(NationOrderTable[1].production[0].count, 2);

  AdvanceProductionQueue();
  EXPECT_EQ(QueueRows(), 0);
  EXPECT_EQ(UnitSlotTable[10][0][1].unitType, 8);
}

TEST_F(ProductionPhaseTest, FinishedUnitsJoinAStackOfTheirTypeWhenItHasRoom) {
  UnitSlot& old = MakeStack(10, 0, 2, 1, kTank, 4);
  old.experience = 70.0f;
  Entry(1, kTank, 2, 4, 0);
  AdvanceProductionQueue();
  EXPECT_EQ(old.numbers, 6);
  EXPECT_FLOAT_EQ(old.experience, (4 * 70.0f + 2 * 40.0f) / 6);
  EXPECT_EQ(UnitTypeTable[kTank].nationCount[1], 2);
  ASSERT_EQ(refits.size(), 1u);
  EXPECT_EQ(refits[0], std::make_pair(old.markerObject, 6));
  EXPECT_EQ(QueueRows(), 0);

  // Five more cannot join the stack of six: they form a new stack in the first free slot.
  Entry(1, kTank, 5, 4, 0);
  AdvanceProductionQueue();
  EXPECT_EQ(old.numbers, 6);
  EXPECT_EQ(UnitSlotTable[10][0][0].numbers, 5);
  // Six cannot join that stack of five either; the next five fill it up to ten.
  Entry(1, kTank, 6, 4, 0);
  AdvanceProductionQueue();
  EXPECT_EQ(UnitSlotTable[10][0][0].numbers, 5);
  EXPECT_EQ(UnitSlotTable[10][0][1].numbers, 6);
  Entry(1, kTank, 5, 4, 0);
  AdvanceProductionQueue();
  EXPECT_EQ(UnitSlotTable[10][0][0].numbers, 10);
  EXPECT_EQ(QueueRows(), 0);
}

TEST_F(ProductionPhaseTest, OnlyAStackOfTheSameNationTypeAndNotCarriedIsJoined) {
  MakeStack(10, 0, 0, 2, kTank, 1);               // another nation
  MakeStack(10, 0, 1, 1, 8, 1);                   // another type
  MakeStack(10, 0, 2, 1, kTank, 1).carriedBy = 3;  // carried
  UnitSlot& gone = MakeStack(10, 0, 3, 1, kTank, 1);
  CurrentMapScene().DeleteObject(gone.markerObject);  // its marker is gone
  Entry(1, kTank, 1, 4, 0);
  AdvanceProductionQueue();
  for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(UnitSlotTable[10][0][k].numbers, 1) << k;
  EXPECT_EQ(UnitSlotTable[10][0][4].numbers, 1);
  EXPECT_EQ(UnitSlotTable[10][0][4].nation, 1);
}

TEST_F(ProductionPhaseTest, WithEverySlotInUseFinishedUnitsWaitInTheQueue) {
  for (int32_t k = 0; k < kSlotCount; ++k) MakeStack(10, 0, k, 2, kTank, 10);
  ProductionEntry& e = Entry(1, kTank, 2, 4, 4);
  AdvanceProductionQueue();
  EXPECT_EQ(e.numbers, 2);
  EXPECT_EQ(e.weeks, 0);
  AdvanceProductionQueue();
  EXPECT_EQ(e.numbers, 2);
  // A slot frees up: the units arrive the next month.
  UnitSlotTable[10][0][9] = UnitSlot{};
  AdvanceProductionQueue();
  EXPECT_EQ(e.numbers, 0);
  EXPECT_EQ(UnitSlotTable[10][0][9].numbers, 2);
}

TEST_F(ProductionPhaseTest, AConqueredFactoryHandsItsProductionToAnAllyAndLosesItToAnEnemy) {
  SideTable[1].member = SideTable[3].member = 2;
  SideTable[2].member = 1;
  struct Case {
    const char* name;
    int32_t holder;
    bool delivered;
  };
  for (const Case& c : {Case{"ally", 3, true}, Case{"enemy", 2, false}}) {
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
    CityTable[4].control = c.holder;
    ProductionEntry& e = Entry(1, kTank, 2, 4, 4);
    AdvanceProductionQueue();
    EXPECT_EQ(e.numbers, 0) << c.name;
    EXPECT_EQ(UnitSlotTable[10][0][0].numbers, c.delivered ? 2 : 0) << c.name;
    if (c.delivered) { EXPECT_EQ(UnitSlotTable[10][0][0].nation, c.holder); }
  }
}

TEST_F(ProductionPhaseTest, EntriesThatCanNeverBeDeliveredAreDiscarded) {
  struct Case {
    const char* name;
    ProductionEntry entry;
    void (*change)();
  };
  const Case cases[] = {
      {"city out of range", {1, kTank, 2, 150, 0}, [] {}},
      {"no city", {1, kTank, 2, -1, 0}, [] {}},
      {"type out of range", {1, 250, 2, 4, 0}, [] {}},
      {"minor nation", {12, kTank, 2, 4, 0}, [] {}},
      {"nation out of the game", {1, kTank, 2, 4, 0}, [] { NationTable[1].playerControl = -1; }},
      {"city without badge", {1, kTank, 2, 4, 0}, [] { CityTable[4].badgeObject = 0; }},
      {"no factory object", {1, kTank, 2, 4, 0}, [] { CityBuildingTable[4].buildingObject = 0; }},
      {"not a factory", {1, kTank, 2, 4, 0}, [] { BuildingTypeTable[kFactoryKind].prodType = 0; }},
      {"type without a model", {1, kTank, 2, 4, 0}, [] { UnitTypeTable[kTank].model = 200; }},
  };
  const auto nations = std::to_array(NationTable);
  const auto cities = std::to_array(CityTable);
  const auto buildings = std::to_array(CityBuildingTable);
  const auto buildingTypes = std::to_array(BuildingTypeTable);
  const UnitTypeRecord tank = UnitTypeTable[kTank];
  for (const Case& c : cases) {
    std::copy(nations.begin(), nations.end(), NationTable);
    std::copy(cities.begin(), cities.end(), CityTable);
    std::copy(buildings.begin(), buildings.end(), CityBuildingTable);
    std::copy(buildingTypes.begin(), buildingTypes.end(), BuildingTypeTable);
    UnitTypeTable[kTank] = tank;
    c.change();
    ProductionQueue[0] = c.entry;
    AdvanceProductionQueue();
    EXPECT_EQ(ProductionQueue[0].numbers, 0) << c.name;
    EXPECT_EQ(ProductionQueue[0].city, -1) << c.name;
    EXPECT_EQ(ProductionQueue[0].nation, -1) << c.name;
    EXPECT_EQ(ProductionQueue[0].unitType, -1) << c.name;
    EXPECT_EQ(UnitSlotTable[10][0][0].numbers, 0) << c.name;
  }
}

TEST_F(ProductionPhaseTest, UnitsWhoseObjectsCannotBeMadeAreLost) {
  makeObjects = false;
  ProductionEntry& e = Entry(1, kTank, 2, 4, 4);
  AdvanceProductionQueue();
  EXPECT_EQ(e.numbers, 0);
  EXPECT_EQ(UnitSlotTable[10][0][0].numbers, 0);
  EXPECT_EQ(UnitTypeTable[kTank].nationCount[1], 0);
}

TEST_F(ProductionPhaseTest, OrdersWithIndicesOutOfRangeAreSkipped) {
  NationOrderTable[1].production[0] = {150, 0, kTank, 1, 20, 1};
  NationOrderTable[1].production[1] = {4, 0, 250, 1, 20, 2};
  NationOrderTable[1].production[2] = {4, 146, kTank, 1, 20, 3};  // city + building past the table
  NationOrderTable[1].production[3] = {4, 0, kTank, 0, 20, 4};    // no count
  NationOrderTable[1].production[4] = {4, 0, kTank, 1, 20, 0};    // no order
  NationOrderTable[1].production[5] = {4, 0, kTank, 1, 20, 5};
  ExecuteProductionOrders();
  EXPECT_EQ(QueueRows(), 1);
  EXPECT_EQ(StockTable[1].pp, 80);
}

TEST_F(ProductionPhaseTest, TheHostAnnouncesThePhaseAndEachPurchase) {
  NetworkGame = NetworkHost = 1;
  NationOrderTable[1].production[0] = {4, 0, kTank, 2, 40, 1};
  PhaseCode = 59;
  RunProductionPhase();
  ASSERT_EQ(SentTypes(), (std::vector<int32_t>{kRemoteProductionPhase, kRemoteBuyUnits}));
  EXPECT_EQ(sent[1].values, (std::vector<float>{1, 2, 0, 4, kTank, 40, 2, 0, 0, 0}));
  sent.clear();
  NetworkHost = 0;  // a client repeats what the host sends, it announces nothing
  PhaseCode = 59;
  RunProductionPhase();
  EXPECT_TRUE(sent.empty());
}

TEST_F(ProductionPhaseTest, ProvinceValuesAddToTheHoldersStock) {
  ProvinceTable[10].value = 7;
  MakeProvince(11, 1);
  ProvinceTable[11].value = 5;
  MakeProvince(12, 14);  // a minor: not counted
  ProvinceTable[12].value = 9;
  ProvinceTable[13] = ProvinceTable[11];
  ProvinceTable[13].markerObject = 0;  // off the map
  AddProvinceValueIncome();
  EXPECT_EQ(StockTable[1].pp, 112);
  EXPECT_EQ(StockTable[14].pp, 0);
}

}  // namespace

namespace {

using namespace phasetest;

class FlowTurnRecordTest : public PhaseFixture {};

// Without app/ or a test setting the turn record, the dispatcher runs the
// flow's own politics, research and production phases.
TEST_F(FlowTurnRecordTest, TheDispatcherRunsTheFlowsOwnPhases) {
  ResetEntries();
  MapEntries m;
  m.buildPhaseTitleText = [this] { ++titles; };
  SetMapEntries(m);
  ComputerPoliticsDone = ComputerResearchDone = ComputerProductionDone = 1;
  UnitTypeTable[7].CostsPP = 20;
  UnitTypeTable[7].model = 3;
  UnitTypeTable[7].buildTimeWeeks = 8;  // stays in the queue this month
  BuildingTypeTable[2].prodType = 2;
  MakeProvince(10, 1);
  MakeCity(4, 10, 1, 2, 650);
  StockTable[1].pp = 100;
  NationOrderTable[1].production[0] = {4, 0, 7, 2, 40, 1};
  PhaseCode = 56;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 57);
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 58);
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 59);
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 60);
  EXPECT_EQ(titles, 4) << "each change of phase builds the title line (57 to 58 too)";
  EXPECT_EQ(ProductionQueue[0].numbers, 2) << "the order was bought";
  // A record set without the phases passes each on at once.
  SetTurnEntries(TurnEntries{});
  NationOrderTable[1].production[0].orderNumber = 2;
  PhaseCode = 59;
  RunExecutionPhase();
  EXPECT_EQ(PhaseCode, 60);
  EXPECT_EQ(ProductionQueue[1].numbers, 0);
}

}  // namespace
