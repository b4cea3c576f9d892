// A client that cheats with its orders: the host bounds every field of the
// order records, takes them only in the order phases and until the client's
// done record, works every cost out from its own tables and refuses what the
// order entry would not allow; the client's nation gets what its legal orders
// give and nothing more.
#include <cstring>
#include <functional>
#include <string>

#include "game/flow/diplomacy.h"
#include "game/flow/order_checks.h"
#include "game/flow/production.h"
#include "game/flow/production_phase.h"
#include "game/flow/research.h"
#include "orders_fixture.h"

namespace {

using namespace orderstest;
using gd::NationOrders;
namespace gf = game::flow;

// A small world for nation 3 (the client) against nation 0 (the host).
constexpr int kFactoryCity = 10;     // a tank factory, held for a year
constexpr int kCentreCity = 11;      // a research centre
constexpr int kOtherCity = 12;       // the host's factory
constexpr int kHome = 40;            // the client's province of both cities
constexpr int kTarget = 41;          // the host's province next to it
constexpr int kTank = 7;             // 41 PP: 21 PP at the factory (price factor 2)
constexpr int kShip = 8;             // needs a shipyard
constexpr int kNextTank = 9;         // the class's next item, in 1941
constexpr int kFactoryKind = 2;
constexpr int kCentreKind = 3;
constexpr int kTankPrice = 21;
constexpr int kMinor = 20;           // a neutral minor nation

class SentOrders : public OrdersGame {
 protected:
  void SetUp() override {
    OrdersGame::SetUp();
    BeHost();
    MakeWorld();
  }
  void TearDown() override {
    gn::OrderUploadHooksRecord() = {};
    OrdersGame::TearDown();
  }
  // Every value a case below spoils is set again here.
  void MakeWorld() {
    gd::PhaseCode = 13;
    gd::TurnYear = 1940;
    gd::TurnMonth = 5;
    for (gd::ResearchClassRecord& c : gd::ResearchClassTable[kClientNation]) c.Class[0] = '\0';
    std::strcpy(gd::ResearchClassTable[kClientNation][0].Class, "Panzer");
    gd::ResearchClassTable[kClientNation][0].level = 1940;
    gd::ResearchClassTable[kClientNation][0].progress = 5;
    gd::ResearchClassTable[kClientNation][0].costsFactor = 40;

    gd::ProvinceTable[kHome].control = kClientNation;
    gd::ProvinceTable[kHome].controlMonths = 12;
    gd::ProvinceTable[kHome].terrain = 1;
    for (int i = 0; i < gd::kCitiesPerProvince; ++i) gd::ProvinceCityTable[kHome][i] = -1;
    gd::ProvinceCityTable[kHome][0] = kFactoryCity;
    gd::ProvinceCityTable[kHome][1] = kCentreCity;
    for (int c : {kFactoryCity, kCentreCity}) {
      gd::CityTable[c].province = kHome;
      gd::CityTable[c].control = kClientNation;
      gd::CityTable[c].badgeObject = 100 + c;
    }
    gd::CityTable[kOtherCity] = gd::CityTable[kFactoryCity];
    gd::CityTable[kOtherCity].control = kHostNation;
    gd::CityBuildingTable[kFactoryCity] = {1, 200, kFactoryKind};
    gd::CityBuildingTable[kOtherCity] = {1, 202, kFactoryKind};
    gd::CityBuildingTable[kCentreCity] = {1, 201, kCentreKind};
    gd::BuildingTypeTable[kFactoryKind].prodType = 3;  // tanks and trucks
    gd::BuildingTypeTable[kFactoryKind].fProductionPriceFactor = 2.0f;
    gd::BuildingTypeTable[kFactoryKind].maxUnits = 10;
    gd::BuildingTypeTable[kFactoryKind].maxPrice = 1000;
    gd::BuildingTypeTable[kCentreKind].prodType = 1;
    gd::BuildingTypeTable[kCentreKind].fProductionPriceFactor = 1.0f;
    for (int t : {kTank, kShip, kNextTank}) {
      gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      u.nation = -1;
      u.CostsPP = 41;
      std::strcpy(u.researchClass, "Panzer");
      u.researchLevel = t == kNextTank ? 1941 : 1939;
      u.researchMonth = 1;
      u.categoryCode = t == kTank ? 0 : 8;
      u.buildTimeWeeks = 8;
    }

    // The host's province beside it, at war, with the client's tanks next door.
    gd::SideTable[kClientNation].member = 2;
    gd::SideTable[kHostNation].member = 1;
    gd::RelationTable[kClientNation][kHostNation] = gd::RelationTable[kHostNation][kClientNation] = 2;
    gd::ProvinceTable[kTarget].control = kHostNation;
    gd::ProvinceTable[kTarget].markerObject = 300;
    for (int link = 0; link < gd::kLinkCount; ++link) gd::PathTable[kTarget][link] = {-1, 0, 0, 0, 0};
    gd::PathTable[kTarget][0] = {kHome, 1, 1, 0, 0};
    for (auto& side : gd::UnitSlotTable[kHome])
      for (gd::UnitSlot& slot : side) slot.numbers = 0;
    gd::UnitSlotTable[kHome][0][0].nation = kClientNation;
    gd::UnitSlotTable[kHome][0][0].unitType = kTank;
    gd::UnitSlotTable[kHome][0][0].numbers = 5;

    gd::StockTable[kClientNation].pp = 500;
    for (gd::ProductionEntry& e : gd::ProductionQueue) e = {-1, -1, 0, -1, 0};
    gd::SideTable[kMinor].member = 0;
    gd::NationTable[kMinor].playerControl = 0;
    gd::ResetAllOrders();
  }
  // One record of the client's nation, as its upload writes it.
  static std::vector<uint8_t> Order(int part, int entry, int field, int32_t value) {
    return nettest::Message().Short(29, kClientNation, field, 1, static_cast<float>(value), part, entry).bytes;
  }
  static std::vector<uint8_t> Done() { return Order(100, 0, 1, 0); }
  // An entry of each kind in use, as the client's order entry made them.
  static void LegalRow(NationOrders& row) {
    row.offensives[1] = {kTarget, 200, 11};
    row.research[0] = {kCentreCity, 0, 0, 2, 0, 12};
    row.production[0] = {kFactoryCity, 0, kTank, 2, 2 * kTankPrice, 13};
    row.politics[0] = {-1, -1, -1, -1, -1, -1, -1, kMinor, 1, 0, 2, 14};
  }
};

// Every field that the host can bound, out of its range in a record of its
// own: refused with one report line; the row, the stock and the queue stay.
// A value outside what the order entry gives is refused and the player stays;
// one outside the tables is a broken record, whose sender is dropped as before.
TEST_F(SentOrders, AFieldOutsideWhatTheOrderEntryAllowsIsRefusedAndChangesNothing) {
  const struct {
    const char* what;
    int part, field;
    int32_t value;
    bool broken = false;
  } cases[] = {
      {"offensive target past the provinces", 0, 1, 160, true},
      {"offensive cost below 0", 0, 2, -1000000},
      {"offensive order number below 0", 0, 3, -5},
      {"move of no units", 1, 2, 0},
      {"move of more than a stack", 1, 2, 11},
      {"move of a million units", 1, 2, 1000000},
      {"move from past the provinces", 1, 3, 160, true},
      {"move from a side past the sides", 1, 4, 2, true},
      {"move to a slot past the slots", 1, 8, 16, true},
      {"move order number below 0", 1, 9, -1},
      {"research level 0", 2, 3, 0},
      {"research level above great", 2, 3, 5},
      {"research class past the classes", 2, 2, 8, true},
      {"research cost below 0", 2, 5, -1000000},
      {"production of no units", 3, 3, 0},
      {"production of more than ten units", 3, 3, 11},
      {"production of a million units", 3, 3, 1000000},
      {"production cost below 0", 3, 4, -1000000},
      {"production of a type past the types", 3, 6, 250, true},
      {"production in a city past the cities", 3, 2, 150, true},
      {"politics of an unknown kind", 4, 1, 3},
      {"influence stronger than great", 4, 12, 4},
      {"transfer of more than a stack", 4, 10, 11},
      {"politics cost below 0", 4, 2, -1},
      {"politics towards no nation", 4, 3, 40, true},
  };
  const NationOrders before = gd::NationOrderTable[kClientNation];
  const gd::ProductionEntry queue = gd::ProductionQueue[0];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reports_.clear();
    dropped_.clear();
    Walk(Order(c.part, 0, c.field, c.value), client_);
    EXPECT_EQ(reports_.size(), 1u);
    EXPECT_EQ(dropped_.size(), c.broken ? 1u : 0u);
    EXPECT_EQ(std::memcmp(&before, &gd::NationOrderTable[kClientNation], sizeof before), 0);
    EXPECT_EQ(gd::StockTable[kClientNation].pp, 500);
    EXPECT_EQ(std::memcmp(&queue, &gd::ProductionQueue[0], sizeof queue), 0);
  }
}

// A host in the execution takes no orders: a client that has seen the
// battles cannot change its moves. Nor after its done record. In the month
// end a client may already give the next turn's orders.
TEST_F(SentOrders, OrdersAreTakenOnlyInTheOrderPhasesAndUntilTheDoneRecord) {
  const int32_t unset = gd::NationOrderTable[kClientNation].moves[0].count;
  for (int32_t phase : {50, 51, 55, 59, 61, -1}) {
    SCOPED_TRACE(phase);
    gd::PhaseCode = phase;
    reports_.clear();
    Walk(Order(1, 0, 2, 4), client_);
    Walk(Done(), client_);
    EXPECT_EQ(gd::NationOrderTable[kClientNation].moves[0].count, unset);
    EXPECT_EQ(gd::PlayerSlotTable[kClientNation].orderFileDue, 0);
    EXPECT_EQ(reports_.size(), 2u);
    ASSERT_FALSE(reports_.empty());
    EXPECT_NE(reports_[0].text.find("order phases"), std::string::npos) << reports_[0].text;
  }
  for (int32_t phase : {0, 1, 7, 13, 14, 60}) {
    SCOPED_TRACE(phase);
    gd::PhaseCode = phase;
    gd::ResetNationOrders(kClientNation);
    gd::PlayerSlotTable[kClientNation].orderFileDue = 0;
    reports_.clear();
    Walk(Order(1, 0, 2, 4), client_);
    EXPECT_EQ(gd::NationOrderTable[kClientNation].moves[0].count, 4);
    Walk(Done(), client_);
    EXPECT_EQ(gd::PlayerSlotTable[kClientNation].orderFileDue, 1);
    // The finished row waits for its order file: later records change nothing.
    Walk(Order(1, 0, 2, 9), client_);
    EXPECT_EQ(gd::NationOrderTable[kClientNation].moves[0].count, 4);
    EXPECT_EQ(reports_.size(), 1u);
  }
}

// The attack as it was made: a production order at a cost of -1,000,000 (and
// one of ten units at 1 PP, and one of a million units) raised the client's
// PP at the execution and queued a million units. Now the host works each
// cost out itself at the done record, and the execution charges exactly what
// the legal orders cost.
TEST_F(SentOrders, TheHostWorksTheCostsOutAndTheExecutionGivesOnlyWhatLegalOrdersGive) {
  gn::OrderUploadHooksRecord().checkSentOrders = [](int32_t nation) { gf::CheckSentOrders(nation); };
  std::vector<uint8_t> message;
  auto put = [&message](const std::vector<uint8_t>& record) { message.insert(message.end(), record.begin(), record.end()); };
  const struct {
    int entry;
    int32_t count, cost;
  } orders[] = {{0, 2, -1000000}, {1, 10, 1}, {2, 1000000, 1}};
  for (const auto& o : orders) {
    put(Order(3, o.entry, 1, 0));
    put(Order(3, o.entry, 2, kFactoryCity));
    put(Order(3, o.entry, 3, o.count));
    put(Order(3, o.entry, 4, o.cost));
    put(Order(3, o.entry, 5, 20 + o.entry));
    put(Order(3, o.entry, 6, kTank));
  }
  put(Done());
  Walk(message, client_);
  const NationOrders& row = gd::NationOrderTable[kClientNation];
  EXPECT_EQ(row.production[0].costPP, 2 * kTankPrice) << "worked out, not taken";
  EXPECT_EQ(row.production[1].costPP, 10 * kTankPrice);
  EXPECT_EQ(row.production[2].orderNumber, 0) << "an order without a count it allows is refused";
  EXPECT_EQ(row.production[2].count, 0);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].ready, 1);
  EXPECT_EQ(gd::StockTable[kClientNation].pp, 500) << "the check pays nothing";

  gf::ExecuteProductionOrders();
  EXPECT_EQ(gd::StockTable[kClientNation].pp, 500 - 12 * kTankPrice);
  int32_t units = 0;
  for (const gd::ProductionEntry& e : gd::ProductionQueue)
    if (e.numbers > 0 && e.nation == kClientNation) units += e.numbers;
  EXPECT_EQ(units, 12);
}

// The check of a finished row, kind by kind: a legal entry gets the cost the
// host works out; an entry the order entry would not have allowed is cleared
// with one report line. The stock does not change.
TEST_F(SentOrders, EachEntryIsCheckedAgainstTheOrderEntryAndCostedByTheHost) {
  int32_t researchCosts[4] = {};
  gf::ResearchLevelCosts(gf::ComputeResearchCost(kClientNation, 0), researchCosts);
  const int32_t influence = gf::ComputeDiplomacyCost(kClientNation, kMinor, 0);
  ASSERT_GT(influence, 0);

  NationOrders& row = gd::NationOrderTable[kClientNation];
  LegalRow(row);
  row.offensives[1].costPP = 1;
  row.research[0].costPP = 1;
  row.production[0].costPP = -1000000;
  row.politics[0].costPP = 0;
  ASSERT_EQ(gf::CheckSentOrders(kClientNation), 0) << (reports_.empty() ? "" : reports_.front().text);
  EXPECT_EQ(row.offensives[1].costPP, 200) << "offensive 1 costs 200 PP";
  EXPECT_EQ(row.research[0].costPP, researchCosts[1]) << "the medium level of the class";
  EXPECT_EQ(row.production[0].costPP, 2 * kTankPrice);
  EXPECT_EQ(row.politics[0].costPP, 2 * influence);
  EXPECT_TRUE(reports_.empty());

  const struct {
    const char* what;
    std::function<void(NationOrders&)> spoil;
    std::function<int32_t(const NationOrders&)> inUse;  // the spoilt entry's order number afterwards
  } cases[] = {
      {"offensive on a province off the map", [](NationOrders& r) {
         r.offensives[1].province = 42;
         gd::ProvinceTable[42].markerObject = 0;
       },
       [](const NationOrders& r) { return r.offensives[1].orderNumber; }},
      {"offensive on an own province", [](NationOrders& r) { r.offensives[1].province = kHome; },
       [](const NationOrders& r) { return r.offensives[1].orderNumber; }},
      {"offensive without a neighbour's support",
       [](NationOrders&) { gd::UnitSlotTable[kHome][0][0].numbers = 0; },
       [](const NationOrders& r) { return r.offensives[1].orderNumber; }},
      {"research at a factory of the host", [](NationOrders& r) { r.research[0].city = kOtherCity; },
       [](const NationOrders& r) { return r.research[0].orderNumber; }},
      {"research at building 1", [](NationOrders& r) { r.research[0].building = 1; },
       [](const NationOrders& r) { return r.research[0].orderNumber; }},
      {"research level 7", [](NationOrders& r) { r.research[0].level = 7; },
       [](const NationOrders& r) { return r.research[0].orderNumber; }},
      {"one class researched twice", [](NationOrders& r) { r.research[1] = r.research[0]; r.research[1].orderNumber = 30; },
       [](const NationOrders& r) { return r.research[1].orderNumber; }},
      {"production of eleven units", [](NationOrders& r) { r.production[0].count = 11; },
       [](const NationOrders& r) { return r.production[0].orderNumber; }},
      {"production in the host's city", [](NationOrders& r) { r.production[0].city = kOtherCity; },
       [](const NationOrders& r) { return r.production[0].orderNumber; }},
      {"production in a province held for five months",
       [](NationOrders&) { gd::ProvinceTable[kHome].controlMonths = 5; },
       [](const NationOrders& r) { return r.production[0].orderNumber; }},
      {"production of a ship without a shipyard", [](NationOrders& r) { r.production[0].unitType = kShip; },
       [](const NationOrders& r) { return r.production[0].orderNumber; }},
      {"production of a type not yet researched",
       [](NationOrders&) { gd::UnitTypeTable[kTank].researchLevel = 1941; },
       [](const NationOrders& r) { return r.production[0].orderNumber; }},
      {"production of another nation's type", [](NationOrders&) { gd::UnitTypeTable[kTank].nation = 5; },
       [](const NationOrders& r) { return r.production[0].orderNumber; }},
      {"production at building 3", [](NationOrders& r) { r.production[0].building = 3; },
       [](const NationOrders& r) { return r.production[0].orderNumber; }},
      {"influence of strength 5", [](NationOrders& r) { r.politics[0].strength = 5; },
       [](const NationOrders& r) { return r.politics[0].orderNumber; }},
      {"influence on a nation of a side", [](NationOrders&) { gd::SideTable[kMinor].member = 1; },
       [](const NationOrders& r) { return r.politics[0].orderNumber; }},
      {"war on itself", [](NationOrders& r) { r.politics[0].diplomacyKind = 2; r.politics[0].targetNation = kClientNation; },
       [](const NationOrders& r) { return r.politics[0].orderNumber; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeWorld();
    LegalRow(gd::NationOrderTable[kClientNation]);
    c.spoil(gd::NationOrderTable[kClientNation]);
    reports_.clear();
    EXPECT_EQ(gf::CheckSentOrders(kClientNation), 1);
    EXPECT_EQ(reports_.size(), 1u);
    EXPECT_EQ(c.inUse(gd::NationOrderTable[kClientNation]), 0) << "cleared";
    EXPECT_EQ(gd::StockTable[kClientNation].pp, 500);
  }
}

}  // namespace
