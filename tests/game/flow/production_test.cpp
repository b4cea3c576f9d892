#include "game/flow/production.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

#include "engine/commands/core.h"
#include "game/data/orders.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/order_hooks.h"
#include "game/flow/order_undo.h"
#include "orders_test_support.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// Player 0 owns city 10 in province 60 (held a year) with a factory (kind 1,
// prodType 1, price factor 2) and a shipyard city 11 (kind 4) beside it.
class ProductionTest : public orderstest::OrdersFixture {
 protected:
  void SetUp() override {
    OrdersFixture::SetUp();
    d::PhaseCode = 13;
    MakeProvince(60, 0);
    MakeCity(10, 60, 0);
    d::CityBuildingTable[10] = {1, 4010, 1};
    d::BuildingTypeTable[1].prodType = 1;
    d::BuildingTypeTable[1].maxUnits = 10;
    d::BuildingTypeTable[1].maxPrice = 1000;
    d::BuildingTypeTable[1].fProductionPriceFactor = 2.0f;
    d::CopyField(d::ResearchClassTable[0][0].Class, "Army");
    d::ResearchClassTable[0][0].level = 1940;
    d::ResearchClassTable[0][0].progress = 6;
    MakeType(0, 1, 5);   // infantry, 5 PP
    MakeType(1, 2, 2);   // artillery, 2 PP
    MakeType(2, 8, 40);  // destroyer
    for (int t = 0; t < 3; ++t) {
      d::CopyField(d::UnitTypeTable[t].researchClass, "Army");
      d::UnitTypeTable[t].researchLevel = 1939;
      d::UnitTypeTable[t].buildTimeWeeks = 8;
      d::UnitTypeTable[t].imageNumber = 300 + t;
    }
    d::StockTable[0].pp = 1000;
  }
  bool Select() { return f::CheckFactorySelection(4010, 60) == 1; }
  // Clicks the shown row of the type (rows are drawn in order 0-3).
  void ClickType(int32_t type, int32_t kind) {
    int32_t shown = 0;
    for (int32_t row = 0; row < 4; ++row) {
      const int32_t t = f::UnitListRows[row];
      if (t < 0 || !f::ShownInList[t]) continue;
      if (t == type) {
        f::HandleProductionClick(200 + 60, 10 + 70 + 100 * shown, 0, kind);
        return;
      }
      ++shown;
    }
    FAIL() << "type " << type << " not shown";
  }
};

TEST_F(ProductionTest, PricesRoundHalvesUpWithAMinimumOfThree) {
  const struct {
    int32_t costs;
    float factor;
    int32_t price;
  } cases[] = {{5, 2.0f, 3}, {2, 2.0f, 3}, {7, 2.0f, 4}, {9, 2.0f, 5}, {100, 0.0f, 100}, {100, -3.0f, 100}, {3, 0.5f, 6}};
  for (const auto& c : cases) {
    d::UnitTypeTable[5].CostsPP = c.costs;
    EXPECT_EQ(f::UnitPriceAt(5, c.factor), c.price) << c.costs << " at " << c.factor;
  }
}

TEST_F(ProductionTest, SelectionRefusalsSayWhy) {
  EXPECT_EQ(f::CheckFactorySelection(3010, 60), 0);  // the badge
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "No own factory selected !");
  EXPECT_EQ(boxes[0].sound, 11);
  d::ProvinceTable[60].controlMonths = 5;
  EXPECT_EQ(f::CheckFactorySelection(4010, 60), 0);
  EXPECT_EQ(boxes.back().text, "Province is less than 6 month under control !");
  d::ProvinceTable[60].controlMonths = 6;
  d::CityBuildingTable[10].size = 0;
  EXPECT_EQ(f::CheckFactorySelection(4010, 60), 0);
  EXPECT_EQ(boxes.size(), 2u);  // no factory: silent
  d::CityBuildingTable[10].size = 1;
  d::ProductionQueue[5] = {3, 0, 4, 10, 2};  // another nation's units at this city count too
  EXPECT_TRUE(Select());
  EXPECT_EQ(d::SelectionState.dialogUnits, 4);
  EXPECT_EQ(d::SelectionState.dialogLoad, 10);
  EXPECT_FLOAT_EQ(d::SelectionState.animationValue, 2.0f);
}

// The click walks the province's cities in their order: a city of another
// nation ends the walk before any later city, and the months held are asked
// at the first own city met. The host's check of a client's order walks the
// same way.
TEST_F(ProductionTest, TheSelectionWalksTheProvincesCitiesInOrder) {
  MakeCity(11, 60, 0);  // own, without a factory
  MakeCity(12, 60, 3);  // another nation's
  const struct {
    const char* what;
    int32_t cities[3];
    int32_t months;
    int32_t result;
    const char* box;  // "" none
  } cases[] = {
      {"the factory's city first", {10, 12, -1}, 12, 1, ""},
      {"another nation's city first", {12, 10, -1}, 12, 0, "No own factory selected !"},
      {"another nation's city between", {11, 12, 10}, 12, 0, "No own factory selected !"},
      {"months asked at the first own city", {11, 12, 10}, 5, 0, "Province is less than 6 month under control !"},
      {"no own city met before another nation's", {12, 10, -1}, 5, 0, "No own factory selected !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::copy(std::begin(c.cities), std::end(c.cities), d::ProvinceCityTable[60]);
    d::ProvinceTable[60].controlMonths = c.months;
    boxes.clear();
    EXPECT_EQ(f::CheckFactorySelection(4010, 60), c.result);
    if (*c.box == '\0') {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(d::SelectionState.dialogCity, 10);
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, c.box);
    }
    // The host's check of an order there agrees.
    int32_t cost = 0;
    d::PlayerNation = 0;
    EXPECT_EQ(f::CheckProductionOrder(0, 10, 0, 0, 1, cost).empty(), c.result == 1);
  }
}

TEST_F(ProductionTest, ShipsNeedAShipyardInTheProvince) {
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  EXPECT_EQ(d::WindowMode, 1002);
  EXPECT_EQ(f::Buildable[0], 1);
  EXPECT_EQ(f::Buildable[2], 0);
  MakeCity(11, 60, 0);
  d::CityBuildingTable[11] = {1, 4011, 4};
  f::OpenProductionDialog(0);
  EXPECT_EQ(f::Buildable[2], 1);
  EXPECT_EQ(f::BuildableCount, 3);
  // A type whose research date is not reached, or of another nation, is not buildable.
  d::UnitTypeTable[1].researchLevel = 1940;
  d::UnitTypeTable[1].researchMonth = 7;
  d::UnitTypeTable[0].nation = 3;
  f::OpenProductionDialog(0);
  EXPECT_EQ(f::Buildable[0], 0);
  EXPECT_EQ(f::Buildable[1], 0);
}

TEST_F(ProductionTest, TheEleventhUnitIsRefusedAndCloseReturnsEveryPP) {
  d::BuildingTypeTable[1].maxUnits = 100;
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  for (int i = 0; i < 11; ++i) ClickType(0, 1);
  EXPECT_EQ(d::SelectionState.dialogAmount, 10);
  EXPECT_EQ(d::StockTable[0].pp, 1000 - 10 * 3);
  EXPECT_EQ(d::UnitTypeTable[0].productionCounter, 10);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.back().text, "No more than 10 units in one production order !");
  EXPECT_EQ(boxes.back().sound, 11);
  EXPECT_EQ(d::MapSelection[2], 0);
  // Another type: the pending units are given back first.
  ClickType(1, 1);
  EXPECT_EQ(d::StockTable[0].pp, 1000 - 3);
  EXPECT_EQ(d::UnitTypeTable[0].productionCounter, 0);
  ClickType(1, 1);
  ClickType(1, 2);
  EXPECT_EQ(d::SelectionState.dialogAmount, 1);
  f::HandleProductionClick(200 + 450, 10 + 560, 0, 1);  // CLOSE
  EXPECT_EQ(d::StockTable[0].pp, 1000);
  EXPECT_EQ(d::UnitTypeTable[1].productionCounter, 0);
  EXPECT_EQ(d::WindowMode, 0);
  EXPECT_TRUE(mapInput);
  EXPECT_EQ(d::MapSelection[0], -1);
}

TEST_F(ProductionTest, CapacityCountsTheQueuedUnits) {
  d::BuildingTypeTable[1].maxUnits = 3;  // 12 units a turn
  d::ProductionQueue[0] = {0, 0, 10, 10, 5};
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  for (int i = 0; i < 4; ++i) ClickType(1, 1);
  EXPECT_EQ(d::SelectionState.dialogAmount, 2);
  // The price capacity: 4 x maxPrice less the queued value.
  f::HandleProductionClick(200 + 450, 10 + 560, 0, 1);
  d::BuildingTypeTable[1].maxUnits = 100;
  d::BuildingTypeTable[1].maxPrice = 4;  // 16 PP, 10 queued x 5 / 2 = 25 already: full
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  ClickType(1, 1);
  EXPECT_EQ(d::SelectionState.dialogAmount, 0);
}

TEST_F(ProductionTest, OkRecordsTheOrderAndItsQueueRowAndTheUndoTakesBoth) {
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  ClickType(0, 1);
  ClickType(0, 1);
  d::ProductionQueue[0] = {1, 1, 1, 99, 1};
  f::HandleProductionClick(200 + 60, 10 + 560, 0, 1);  // O.K.
  const d::ProductionOrder& o = d::NationOrderTable[0].production[0];
  EXPECT_EQ(o.city, 10);
  EXPECT_EQ(o.unitType, 0);
  EXPECT_EQ(o.count, 2);
  EXPECT_EQ(o.costPP, 6);
  EXPECT_EQ(o.orderNumber, 1);
  const d::ProductionEntry& row = d::ProductionQueue[1];
  EXPECT_EQ(row.nation, 0);
  EXPECT_EQ(row.numbers, 2);
  EXPECT_EQ(row.city, 10);
  EXPECT_EQ(row.weeks, 11);
  EXPECT_EQ(d::SelectionState.dialogUnits, 2);
  EXPECT_EQ(d::SelectionState.dialogLoad, 5);
  EXPECT_EQ(d::StockTable[0].pp, 994);
  // Cancelled by its number in phase 13.
  d::SetOrderUndoHandlers(f::OrderRuleUndoHandlers());
  EXPECT_EQ(d::CancelOrderByNumber(0, 1), 1);
  EXPECT_EQ(d::StockTable[0].pp, 1000);
  EXPECT_EQ(row.numbers, 0);
  EXPECT_EQ(d::ProductionQueue[0].numbers, 1);
  EXPECT_EQ(d::UnitTypeTable[0].productionCounter, 0);
  EXPECT_EQ(o.orderNumber, 0);
  EXPECT_EQ(o.unitType, -1);
}

// Every refused click on a unit row says why in the refusal box (kind '2',
// sound 11, OK), in the player's language, and leaves the window as it was:
// still open without map input, the order given before it and the pending
// units with their PP kept, so that O.K. still records them. Each case sets
// the factory up, makes `accepted` clicks of its kind that pass and then
// the one that is refused; before it one artillery unit is ordered (O.K.).
struct RowRefusalCase {
  const char* name;
  void (*setUp)();
  int32_t kind;      // 1 add, 2 take back
  int32_t accepted;  // clicks that pass before the refused one
  const char* english;
  const char* german;
};
const RowRefusalCase kRowRefusals[] = {
    {"OrderFull", [] { d::BuildingTypeTable[1].maxUnits = 100; }, 1, 10,
     "No more than 10 units in one production order !", "Nicht mehr als 10 Einheiten in einem Baubefehl !"},
    // A fourth unit of 180 PP with 63 PP left.
    {"NotEnoughPP",
     [] {
       d::UnitTypeTable[0].CostsPP = 360;
       d::StockTable[0].pp = 3 + 3 * 180 + 63;
     },
     1, 3, "Not enough PP for this unit !", "Nicht genuegend PP fuer diese Einheit !"},
    // 4 units a turn, the artillery unit is one of them.
    {"NoUnitCapacity", [] { d::BuildingTypeTable[1].maxUnits = 1; }, 1, 3,
     "The factory has no free capacity for more units !",
     "Die Fabrik hat keine freie Kapazitaet fuer weitere Einheiten !"},
    // 8 PP a turn: the artillery unit takes 1, two infantry 5, a third would make 9.
    {"NoPriceCapacity", [] { d::BuildingTypeTable[1].maxPrice = 2; }, 1, 2,
     "The build costs exceed the free capacity of the factory !",
     "Die Baukosten uebersteigen die freie Kapazitaet der Fabrik !"},
    {"NothingToTakeBack", [] {}, 2, 0, "No unit of this type to take back !",
     "Keine Einheit dieses Typs zum Zuruecknehmen !"},
};

class ProductionRefusalTest : public ProductionTest,
                              public ::testing::WithParamInterface<std::tuple<RowRefusalCase, int32_t>> {};

TEST_P(ProductionRefusalTest, ARefusedRowSaysWhyAndKeepsTheWindowAndItsOrders) {
  const auto& [c, language] = GetParam();
  d::Language = language;
  c.setUp();
  const int32_t startPP = d::StockTable[0].pp;
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  ClickType(1, 1);
  f::HandleProductionClick(200 + 60, 10 + 560, 0, 1);  // O.K.: one artillery unit
  ASSERT_EQ(d::NationOrderTable[0].production[0].count, 1);
  const int32_t price = f::UnitPriceAt(0, 2.0f);
  for (int32_t i = 0; i < c.accepted; ++i) ClickType(0, c.kind);
  const size_t soundsBefore = sounds.size();
  ASSERT_TRUE(boxes.empty());

  ClickType(0, c.kind);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, language == 1 ? c.german : c.english);
  EXPECT_EQ(boxes[0].kind, '2');
  EXPECT_EQ(boxes[0].sound, 11);
  EXPECT_EQ(boxes[0].button, "OK");
  EXPECT_EQ(sounds.size(), soundsBefore) << "the box plays the refusal sound";
  EXPECT_EQ(d::WindowMode, f::kProductionWindowMode);
  EXPECT_FALSE(mapInput);
  EXPECT_EQ(d::SelectionState.dialogAmount, c.accepted);
  EXPECT_EQ(d::SelectionState.dialogUnitType, c.accepted > 0 ? 0 : -1);
  EXPECT_EQ(d::UnitTypeTable[0].productionCounter, c.accepted);
  EXPECT_EQ(d::StockTable[0].pp, startPP - 3 - c.accepted * price);
  EXPECT_EQ(d::NationOrderTable[0].production[0].count, 1);
  EXPECT_EQ(d::NationOrderTable[0].production[0].unitType, 1);

  // O.K. takes the pending units as they stood before the refusal (none: no order).
  f::HandleProductionClick(200 + 60, 10 + 560, 0, 1);
  const d::ProductionOrder& o = d::NationOrderTable[0].production[1];
  if (c.accepted > 0) {
    EXPECT_EQ(o.count, c.accepted);
    EXPECT_EQ(o.costPP, c.accepted * price);
  } else {
    EXPECT_LT(o.count, 1);
  }
  EXPECT_EQ(d::StockTable[0].pp, startPP - 3 - c.accepted * price);
}

INSTANTIATE_TEST_SUITE_P(EveryReason, ProductionRefusalTest,
                         ::testing::Combine(::testing::ValuesIn(kRowRefusals), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<RowRefusalCase, int32_t>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == 1 ? "German" : "English");
                         });

// The refusal box of O.K. when no production record or queue row is free:
// the window stays with its pending units.
TEST_F(ProductionTest, OkWithoutAFreeRecordSaysSoAndKeepsThePendingUnits) {
  const struct {
    int32_t language;
    const char* text;
  } cases[] = {{0, "All production orders are used !"}, {1, "Kein Baubefehl mehr frei !"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    d::Language = c.language;
    boxes.clear();
    for (d::ProductionOrder& o : d::NationOrderTable[0].production) o = d::ProductionOrder{10, 0, 1, 1, 3, 1};
    ASSERT_TRUE(Select());
    f::OpenProductionDialog(0);
    ClickType(0, 1);
    ClickType(0, 1);
    f::HandleProductionClick(200 + 60, 10 + 560, 0, 1);  // O.K.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].sound, 11);
    EXPECT_EQ(d::WindowMode, f::kProductionWindowMode);
    EXPECT_EQ(d::SelectionState.dialogAmount, 2);
    EXPECT_EQ(d::StockTable[0].pp, 1000 - 2 * 3);
    // A record freed (an order undone elsewhere): the same units are ordered.
    d::NationOrderTable[0].production[7] = d::ProductionOrder{-1, -1, -1, 0, 0, 0};
    f::HandleProductionClick(200 + 60, 10 + 560, 0, 1);
    EXPECT_EQ(d::NationOrderTable[0].production[7].count, 2);
    EXPECT_EQ(d::SelectionState.dialogAmount, 0);
    f::HandleProductionClick(200 + 450, 10 + 560, 0, 1);  // CLOSE
    d::StockTable[0].pp = 1000;
    for (d::ProductionEntry& q : d::ProductionQueue) q = d::ProductionEntry{-1, -1, 0, -1, -1};
  }
}

TEST_F(ProductionTest, TheListShowsTheEarliestTypeAtTheBottom) {
  MakeCity(11, 60, 0);
  d::CityBuildingTable[11] = {1, 4011, 4};
  d::UnitTypeTable[2].researchLevel = 1936;
  d::UnitTypeTable[1].researchLevel = 1938;
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  EXPECT_EQ(f::UnitListRows[3], 2);
  EXPECT_EQ(f::UnitListRows[2], 1);
  EXPECT_EQ(f::UnitListRows[1], 0);
  EXPECT_EQ(f::UnitListRows[0], -1);
  d::SelectionState.dialogListStart = 1;  // land
  f::FillProductionList(1, 0, 0, 1);
  EXPECT_EQ(f::UnitListRows[3], 1);
  EXPECT_EQ(f::UnitListRows[2], 0);
  EXPECT_EQ(f::IsUnitInProductionCategory(2), 0);
}

// With a font of 6 pixels a character, every line of a column stays inside
// it (six pixels before the next): the list under its pictures up to the
// city's own production, that up to the other cities' two columns of 120,
// the last of them up to the window's inner edge. Longer names end in "...".
TEST_F(ProductionTest, LongNamesStayInsideTheirColumns) {
  f::OrderHooks hooks = f::OrderHooksInUse();
  hooks.textWidth = [](const char* t) { return static_cast<int32_t>(6 * std::string(t).size()); };
  f::SetOrderHooks(hooks);
  for (int t = 0; t < 3; ++t) {
    d::CopyField(d::UnitTypeTable[t].nameEngl, "Mechanised Infantry Division of the Guard");
    d::UnitTypeTable[t].productionCounter = 123;
  }
  d::ProductionQueue[0] = {0, 0, 2, 10, 8};  // in this city
  for (int i = 1; i <= 4; ++i) d::ProductionQueue[i] = {0, 1, 3, 11, 800};  // in another
  ASSERT_TRUE(Select());
  f::OpenProductionDialog(0);
  drawn.clear();
  f::DrawProductionDialog(0);
  // Each column's left edge on the screen and the right edge of its text.
  const std::map<int, int> right = {{245, 390 - 6}, {390, 530 - 6}, {530, 650 - 6}, {650, 748 - 6}};
  std::map<int, int> lines;
  int shortened = 0;
  for (const std::string& line : drawn) {
    int x = 0, y = 0, used = 0;
    if (std::sscanf(line.c_str(), "text at %d,%d: %n", &x, &y, &used) != 2 || y > 490) continue;
    SCOPED_TRACE(line);
    ASSERT_EQ(right.count(x), 1u);
    EXPECT_LE(x + 6 * static_cast<int>(line.size() - used), right.at(x));
    ++lines[x];
    if (line.find("...") != std::string::npos) ++shortened;
  }
  int listed = 0;
  for (int32_t row = 0; row < 4; ++row) listed += f::UnitListRows[row] >= 0 && f::ShownInList[f::UnitListRows[row]];
  ASSERT_GE(listed, 2);
  EXPECT_EQ(lines[245], 2 * listed);  // name and cost line of each listed type
  EXPECT_EQ(lines[390], 2);
  EXPECT_EQ(lines[530], 2 * 2);
  EXPECT_EQ(lines[650], 2 * 2);
  EXPECT_GE(shortened, listed + 1 + 4);
}

TEST_F(ProductionTest, TheSortMakesTheSameSwapsAsTheFullWalk) {
  for (int c = 0; c < 20; ++c) {
    MakeCity(c, 70 + c, 0);
    d::CityBuildingTable[c] = {1, 4000 + c, 1};
  }
  for (int t = 0; t < 12; ++t) {
    MakeType(t, t, 10);
    d::UnitTypeTable[t].buildTimeWeeks = 1 + t % 4;
  }
  for (int seed = 1; seed <= 5; ++seed) {
    SeedRandom(seed);
    for (auto& row : d::ProductionQueue) {
      row = {RandomInteger(9), RandomInteger(12), RandomInteger(11), RandomInteger(21) - 1, RandomInteger(6)};
      if (row.unitType == 12) row.unitType = -1;
    }
    d::ProductionEntry copy[d::kProductionQueueSize];
    std::memcpy(copy, d::ProductionQueue, sizeof copy);
    f::SortProductionQueueByFullWalk();
    d::ProductionEntry walked[d::kProductionQueueSize];
    std::memcpy(walked, d::ProductionQueue, sizeof walked);
    std::memcpy(d::ProductionQueue, copy, sizeof copy);
    f::SortProductionQueue();
    EXPECT_EQ(std::memcmp(walked, d::ProductionQueue, sizeof walked), 0) << "seed " << seed;
    EXPECT_NE(std::memcmp(copy, d::ProductionQueue, sizeof copy), 0) << "seed " << seed;
  }
}

}  // namespace
