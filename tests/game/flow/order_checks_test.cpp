// The host's check of a client's order row: every entry the client's order
// entry would have refused is cleared, with the stock walked in the order the
// entries were made (each one accepted lowers what the next may spend) and
// each factory's capacity shared by the row's orders there.
#include "game/flow/order_checks.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/flow/diplomacy.h"
#include "game/flow/offensive_orders.h"
#include "game/flow/production.h"
#include "game/flow/production_phase.h"
#include "game/flow/research.h"
#include "game/flow/research_phase.h"
#include "orders_test_support.h"
#include "platform/data_error.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// Nation 3 (a client; the host plays nation 0) holds province 60 for a year:
// city 10 with a tank factory (kind 1: 10 units and 1000 PP a week, price
// factor 2), city 11 with a research centre (kind 2). Tanks (type 3) cost
// 41 PP, 21 PP at the factory. Classes "Army" and "Navy" stand at the
// calendar (June 1940) with a base cost of 40: levels 16, 40, 70 and 100 PP;
// each has an item ahead (types 4 and 5, 1941).
constexpr int32_t kClient = 3;
constexpr int32_t kHome = 60;
constexpr int32_t kFactory = 10;
constexpr int32_t kCentre = 11;
constexpr int32_t kForeignCity = 12;
constexpr int32_t kSecondFactory = 13;
constexpr int32_t kTank = 3;
constexpr int32_t kTankPrice = 21;
constexpr int32_t kGreat = 100, kGood = 70;

class OrderChecksTest : public orderstest::OrdersFixture {
 protected:
  void SetUp() override {
    OrdersFixture::SetUp();
    platform::SetDataErrorCapture([this](const platform::DataError& e) { reports.push_back(e.text); });
    d::PhaseCode = 13;
    d::TurnYear = 1940;
    d::TurnMonth = 6;
    d::TurnNation = 0;
    d::PlayerNation = 0;
    MakeProvince(kHome, kClient);
    MakeCity(kFactory, kHome, kClient);
    MakeCity(kCentre, kHome, kClient);
    d::CityBuildingTable[kFactory] = {1, 4010, 1};
    d::CityBuildingTable[kCentre] = {1, 4011, 2};
    d::BuildingTypeTable[1].prodType = 3;
    d::BuildingTypeTable[1].maxUnits = 10;
    d::BuildingTypeTable[1].maxPrice = 1000;
    d::BuildingTypeTable[1].fProductionPriceFactor = 2.0f;
    d::BuildingTypeTable[2].prodType = 1;
    const char* names[2] = {"Army", "Navy"};
    for (int c = 0; c < 2; ++c) {
      d::ResearchClassRecord& r = d::ResearchClassTable[kClient][c];
      d::CopyField(r.Class, names[c]);
      r.level = 1940;
      r.progress = 6;
      r.costsFactor = 40;
    }
    MakeType(kTank, 0, 41);
    MakeType(4, 0, 50);
    MakeType(5, 8, 50);
    for (int t : {kTank, 4, 5}) {
      d::CopyField(d::UnitTypeTable[t].researchClass, t == 5 ? "Navy" : "Army");
      d::UnitTypeTable[t].researchLevel = t == kTank ? 1939 : 1941;
      d::UnitTypeTable[t].researchMonth = 3;
      d::UnitTypeTable[t].buildTimeWeeks = 8;
    }
    d::StockTable[kClient].pp = 100000;
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    OrdersFixture::TearDown();
  }

  static d::NationOrders& Row() { return d::NationOrderTable[kClient]; }
  static void Research(int32_t record, int32_t cls, int32_t level, int32_t number) {
    Row().research[record] = d::ResearchOrder{kCentre, 0, cls, level, 1, number};
  }
  static void Production(int32_t record, int32_t count, int32_t number, int32_t city = kFactory) {
    Row().production[record] = d::ProductionOrder{city, 0, kTank, count, 1, number};
  }
  // A city of the host's nation stands first in the province.
  static void ForeignCityFirst() {
    MakeCity(kForeignCity, kHome, 0);
    d::ProvinceCityTable[kHome][0] = kForeignCity;
    d::ProvinceCityTable[kHome][1] = kFactory;
    d::ProvinceCityTable[kHome][2] = kCentre;
  }
  // The entries still in use after the check: "R0 P1 O2 L0" (research,
  // production, offensive, politics with their record numbers).
  static std::string InUse() {
    std::string s;
    const auto add = [&s](char kind, int32_t i) { s += (s.empty() ? "" : " ") + std::string(1, kind) + std::to_string(i); };
    for (int32_t i = 0; i < d::kOffensiveOrderCount; ++i)
      if (Row().offensives[i].orderNumber > 0) add('O', i);
    for (int32_t i = 0; i < d::kResearchOrderCount; ++i)
      if (Row().research[i].orderNumber > 0) add('R', i);
    for (int32_t i = 0; i < d::kProductionOrderCount; ++i)
      if (Row().production[i].orderNumber > 0) add('P', i);
    for (int32_t i = 0; i < d::kPoliticsOrderCount; ++i)
      if (Row().politics[i].orderNumber > 0) add('L', i);
    return s;
  }

  struct Case {
    const char* what;
    int32_t stock;
    std::function<void()> make;  // the world's changes and the row
    const char* inUse;           // InUse() after the check
  };
  // Each case on a fresh row: the check keeps exactly the entries named,
  // reports one line per entry cleared and pays nothing.
  void Run(const std::vector<Case>& cases) {
    const d::ProvinceRecord province = d::ProvinceTable[kHome];
    const d::BuildingTypeRecord factoryKind = d::BuildingTypeTable[1];
    const d::UnitTypeRecord tank = d::UnitTypeTable[kTank], next = d::UnitTypeTable[4];
    int32_t cities[d::kCitiesPerProvince];
    std::copy(std::begin(d::ProvinceCityTable[kHome]), std::end(d::ProvinceCityTable[kHome]), cities);
    const auto restore = [&] {
      d::ResetNationOrders(kClient);
      for (auto& q : d::ProductionQueue) q = d::ProductionEntry{-1, -1, 0, -1, -1};
      d::ProvinceTable[kHome] = province;
      d::BuildingTypeTable[1] = factoryKind;
      d::UnitTypeTable[kTank] = tank;
      d::UnitTypeTable[4] = next;
      std::copy(std::begin(cities), std::end(cities), d::ProvinceCityTable[kHome]);
    };
    const auto count = [](const std::string& entries) {
      return entries.empty() ? size_t{0} : static_cast<size_t>(std::count(entries.begin(), entries.end(), ' ')) + 1;
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      restore();
      d::StockTable[kClient].pp = c.stock;
      c.make();
      const size_t cleared = count(InUse()) - count(c.inUse);
      reports.clear();
      EXPECT_EQ(f::CheckSentOrders(kClient), static_cast<int32_t>(cleared));
      EXPECT_EQ(InUse(), c.inUse);
      EXPECT_EQ(reports.size(), cleared);
      EXPECT_EQ(d::StockTable[kClient].pp, c.stock) << "the check pays nothing";
    }
    restore();
  }

  std::vector<std::string> reports;
};

// The research window offers a level only while its cost is below half of
// the PP at hand, for a class with an item ahead, at a research centre the
// map's click reaches; the stock is what the entries made before left.
TEST_F(OrderChecksTest, ResearchIsKeptOnlyAsTheResearchWindowOffersIt) {
  Run({
      {"a great order at 10 PP (it took the nation to -90 PP)", 10, [] { Research(0, 0, 4, 1); }, ""},
      {"a great order at 200 PP: 100 is not below half", 200, [] { Research(0, 0, 4, 1); }, ""},
      {"a great order at 202 PP", 202, [] { Research(0, 0, 4, 1); }, "R0"},
      {"the second order weighed with what the first left", 202,
       [] {
         Research(0, 0, 4, 1);
         Research(1, 1, 2, 2);  // 40 PP below half of the 102 PP left
       },
       "R0 R1"},
      {"the second order more than half of what the first left", 202,
       [] {
         Research(0, 0, 4, 1);
         Research(1, 1, 3, 2);  // 70 PP, not below half of 102 PP
       },
       "R0"},
      {"walked by order number, not by record", 202,
       [] {
         Research(0, 0, 4, 5);  // made second: 100 PP against the 132 PP left
         Research(1, 1, 3, 2);  // made first: 70 PP against 202 PP
       },
       "R1"},
      {"production made before spent the stock", 202,
       [] {
         Production(0, 5, 1);  // 105 PP
         Research(0, 0, 4, 2);
       },
       "P0"},
      {"a class with nothing left to reach", 1000,
       [] {
         d::UnitTypeTable[4].researchLevel = 1940;
         Research(0, 0, 1, 1);
       },
       ""},
      {"a research centre behind the host's city in the province", 1000,
       [] {
         ForeignCityFirst();
         Research(0, 0, 1, 1);
       },
       ""},
  });
  // A kept entry carries the cost of its level, worked out by the host.
  d::ResetNationOrders(kClient);
  d::StockTable[kClient].pp = 1000;
  Research(0, 0, 3, 1);
  Research(1, 1, 4, 2);
  ASSERT_EQ(f::CheckSentOrders(kClient), 0);
  EXPECT_EQ(Row().research[0].costPP, kGood);
  EXPECT_EQ(Row().research[1].costPP, kGreat);
}

// The production window takes one unit at a time, each paid at once, while
// the factory's capacity of units and of build costs has room for it; the
// capacity is shared by the units queued at the city and the row's orders.
TEST_F(OrderChecksTest, ProductionIsKeptOnlyAsTheProductionWindowTakesIt) {
  const auto orders = [](int32_t n, int32_t count) {
    for (int32_t i = 0; i < n; ++i) Production(i, count, i + 1);
  };
  const auto queued = [](int32_t units) { d::ProductionQueue[0] = d::ProductionEntry{kClient, kTank, units, kFactory, 8}; };
  Run({
      {"a hundred orders of ten tanks at a factory with 4 queued", 100000,
       [&] {
         queued(4);
         orders(100, 10);
       },
       "P0 P1 P2"},
      {"room for 2 units: an order of 3", 100000,
       [&] {
         d::BuildingTypeTable[1].maxUnits = 3;
         queued(10);
         orders(1, 3);
       },
       ""},
      {"room for 2 units: three orders of 1", 100000,
       [&] {
         d::BuildingTypeTable[1].maxUnits = 3;
         queued(10);
         orders(3, 1);
       },
       "P0 P1"},
      {"build costs of 400 PP: 19 tanks fit, 20 do not", 100000,
       [&] {
         d::BuildingTypeTable[1].maxPrice = 100;  // 20 tanks are worth 410 PP
         orders(2, 10);
       },
       "P0"},
      {"one tank dearer than the stock", kTankPrice - 1, [&] { orders(1, 1); }, ""},
      {"one tank at exactly the stock", kTankPrice, [&] { orders(1, 1); }, "P0"},
      {"ten tanks at 209 PP", 209, [&] { orders(1, 10); }, ""},
      {"ten tanks at 210 PP", 210, [&] { orders(1, 10); }, "P0"},
      {"the second order weighed with what the first left", 300, [&] { orders(2, 5); Production(1, 5, 2); Production(2, 5, 3); }, "P0 P1"},
      {"each factory has its own capacity", 100000,
       [&] {
         MakeCity(kSecondFactory, kHome, kClient);
         d::CityBuildingTable[kSecondFactory] = {1, 4013, 1};
         orders(4, 10);
         Production(4, 10, 5, kSecondFactory);
         Production(5, 1, 6);
       },
       "P0 P1 P2 P3 P4"},
      {"a factory whose data give it the largest capacity", 100000,
       [&] {
         d::BuildingTypeTable[1].maxUnits = INT32_MAX;
         d::BuildingTypeTable[1].maxPrice = INT32_MAX;
         orders(2, 10);
       },
       "P0 P1"},
      {"a factory behind the host's city in the province", 100000,
       [&] {
         ForeignCityFirst();
         orders(1, 1);
       },
       ""},
      {"a type of a year the window's list does not show", 100000,
       [&] {
         d::UnitTypeTable[kTank].researchLevel = 1935;
         orders(1, 1);
       },
       ""},
  });
  d::ResetNationOrders(kClient);
  d::StockTable[kClient].pp = 1000;
  Production(0, 7, 1);
  ASSERT_EQ(f::CheckSentOrders(kClient), 0);
  EXPECT_EQ(Row().production[0].costPP, 7 * kTankPrice);
}

// The rows as they were reported, carried through the execution: the nation
// gets no research it could not pay for and no units past the factory's
// capacity, and its stock pays only what the kept orders cost.
TEST_F(OrderChecksTest, TheExecutionGivesOnlyWhatTheOrderEntryWouldHaveTaken) {
  d::StockTable[kClient].pp = 10;
  Research(0, 0, 4, 1);
  EXPECT_EQ(f::CheckSentOrders(kClient), 1);
  d::PhaseCode = 58;
  f::RunResearchPhase();
  EXPECT_EQ(d::PhaseCode, 59) << "no research order left";
  EXPECT_EQ(d::StockTable[kClient].pp, 10);
  EXPECT_EQ(d::ResearchClassTable[kClient][0].level, 1940);
  EXPECT_EQ(d::ResearchClassTable[kClient][0].progress, 6);

  d::ResetNationOrders(kClient);
  d::StockTable[kClient].pp = 21000;
  d::ProductionQueue[0] = d::ProductionEntry{kClient, kTank, 4, kFactory, 8};
  for (int32_t i = 0; i < d::kProductionOrderCount; ++i) Production(i, 10, i + 1);
  EXPECT_EQ(f::CheckSentOrders(kClient), 97);
  f::ExecuteProductionOrders();
  int32_t units = 0;
  for (const d::ProductionEntry& e : d::ProductionQueue)
    if (e.numbers > 0 && e.city == kFactory) units += e.numbers;
  EXPECT_EQ(units, 4 + 30) << "the factory's 40 units a turn";
  EXPECT_EQ(d::StockTable[kClient].pp, 21000 - 30 * kTankPrice);
}

// Offensives and politics are paid at once from the same stock; influence
// also from the politics budget, a fifth of the stock when the phase opens.
TEST_F(OrderChecksTest, OffensivesAndPoliticsArePaidFromWhatTheEntriesBeforeLeft) {
  // The host's province 61 beside the client's, at war, with the client's infantry next door.
  MakeProvince(61, 0);
  Link(61, kHome, d::kPathLand);
  Link(kHome, 61, d::kPathLand);
  d::SideTable[kClient].member = 2;
  d::SideTable[0].member = 1;
  SetWar(kClient, 0);
  MakeType(6, 1, 10);
  PutStack(kHome, 0, 0, kClient, 6, 5);
  // Two neutral minor nations: one to influence, one to declare war on.
  constexpr int32_t kMinor = 20, kWarTarget = 21;
  const int32_t influence = f::ComputeDiplomacyCost(kClient, kMinor, 0);
  const int32_t war = f::ComputeDiplomacyCost(kClient, kWarTarget, 1);
  ASSERT_GT(influence, 0);
  ASSERT_GT(war, 0);
  ASSERT_EQ(d::PoliticsBudget(5 * influence), influence);
  ASSERT_LT(d::PoliticsBudget(5 * influence - 5), influence);
  const auto offensive = [] { Row().offensives[1] = d::OffensiveOrder{61, 1, 1}; };
  const auto influenceOrder = [](int32_t record, int32_t number) {
    Row().politics[record] = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, kMinor, 1, 0, 1, number};
  };
  const auto warOrder = [] { Row().politics[0] = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, kWarTarget, 2, 0, 0, 1}; };
  Run({
      {"offensive 1 at 199 PP", 199, offensive, ""},
      {"offensive 1 at 200 PP", 200, offensive, "O1"},
      {"a production order made first leaves too little for the offensive", 200,
       [&] {
         Production(0, 1, 1);
         Row().offensives[1] = d::OffensiveOrder{61, 1, 2};
       },
       "P0"},
      {"a declaration of war the stock does not cover", war - 1, warOrder, ""},
      {"a declaration of war the stock covers", war, warOrder, "L0"},
      {"influence above a fifth of the stock", 5 * influence - 5, [&] { influenceOrder(0, 1); }, ""},
      {"influence within a fifth of the stock", 5 * influence, [&] { influenceOrder(0, 1); }, "L0"},
      {"influence on two nations within one budget", 10 * influence,
       [&] {
         Row().politics[0] = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, 22, 1, 0, 1, 1};
         influenceOrder(1, 2);
       },
       "L0 L1"},
      {"influence beyond the budget left", 5 * influence,
       [&] {
         Row().politics[0] = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, 22, 1, 0, 1, 1};
         influenceOrder(1, 2);
       },
       "L0"},
      {"a second order on the same nation", 100 * influence, [&] { influenceOrder(0, 1); influenceOrder(1, 2); }, "L0"},
      {"a declaration of war on a nation at war with it", 100 * war,
       [] { Row().politics[0] = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, 0, 2, 0, 0, 1}; }, ""},
  });
}

}  // namespace
