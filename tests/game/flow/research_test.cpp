#include "game/flow/research.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/order_hooks.h"
#include "game/flow/order_undo.h"
#include "orders_test_support.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// Player 0 owns city 10 in province 60 with a research centre (kind 2,
// prodType 1). Classes "Army" (0) and "Navy" (1) stand at June 1940.
class ResearchTest : public orderstest::OrdersFixture {
 protected:
  void SetUp() override {
    OrdersFixture::SetUp();
    d::PhaseCode = 12;
    d::TurnYear = 1940;
    d::TurnMonth = 6;
    MakeProvince(60, 0);
    MakeCity(10, 60, 0);
    d::CityBuildingTable[10] = {1, 4010, 2};
    d::BuildingTypeTable[2].prodType = 1;
    const char* names[2] = {"Army", "Navy"};
    for (int c = 0; c < 2; ++c) {
      d::ResearchClassRecord& r = d::ResearchClassTable[0][c];
      d::CopyField(r.Class, names[c]);
      r.level = 1940;
      r.progress = 6;
      r.costsFactor = 10;
    }
    // Type 0 stays unused: a next item of 0 marks a class ordered this turn.
    MakeType(3, 1, 10);
    MakeType(1, 8, 50);
    d::CopyField(d::UnitTypeTable[3].researchClass, "Army");
    d::CopyField(d::UnitTypeTable[1].researchClass, "Navy");
    for (int t : {1, 3}) {
      d::UnitTypeTable[t].researchLevel = 1940;
      d::UnitTypeTable[t].researchMonth = 9;
    }
    d::StockTable[0].pp = 1000;
  }
  void ClickClass(int32_t c) {
    f::HandleResearchClick(f::ClassPicturePos[c][0] + 10, f::ClassPicturePos[c][1] + 10, 0);
  }
  void ClickLevel(int32_t level) {
    const int32_t xs[4] = {30, 200, 30, 200}, ys[4] = {500, 500, 550, 550};
    f::HandleResearchClick(200 + xs[level - 1] + 10, 10 + ys[level - 1] + 10, 0);
  }
  void ClickOk() { f::HandleResearchClick(200 + 450, 10 + 510, 0); }
};

TEST_F(ResearchTest, CostGrowsAheadOfTheCalendarAndShrinksBehindIt) {
  d::ResearchClassRecord& c = d::ResearchClassTable[0][0];
  c.costsFactor = 1000;
  const struct {
    int32_t monthsAhead;
    int32_t cost;
  } cases[] = {{5, 2800}, {-5, static_cast<int32_t>(1000.0f / 3.7f)}, {2, 1000}, {-2, 1000}, {0, 1000}, {3, 1200}};
  for (const auto& k : cases) {
    c.level = 1940;
    c.progress = 6 + k.monthsAhead;
    EXPECT_EQ(f::ComputeResearchCost(0, 0), k.cost) << k.monthsAhead;
  }
  // Far ahead saturates instead of wrapping; far behind costs at least 1.
  c.level = 20000;
  EXPECT_EQ(f::ComputeResearchCost(0, 0), std::numeric_limits<int32_t>::max());
  c.level = 1000;
  EXPECT_EQ(f::ComputeResearchCost(0, 0), 1);
}

TEST_F(ResearchTest, EachLevelCostsMoreThanTheOneBefore) {
  const struct {
    int32_t base;
    int32_t costs[4];
  } cases[] = {{2, {1, 2, 3, 5}}, {1, {1, 2, 3, 4}}, {100, {40, 100, 175, 250}}, {0, {1, 2, 3, 4}}};
  for (const auto& c : cases) {
    f::SetResearchCostLevels(0, 0, c.base);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d::ResearchClassTable[0][0].costs[i], c.costs[i]) << c.base << " " << i;
  }
}

TEST_F(ResearchTest, TheCentreMustBeTheTurnNationsResearchBuilding) {
  EXPECT_EQ(f::SelectResearchCentre(3010, 60), 0);  // badge
  d::BuildingTypeTable[2].prodType = 2;
  EXPECT_EQ(f::SelectResearchCentre(4010, 60), 0);
  d::BuildingTypeTable[2].prodType = 1;
  d::TurnNation = 3;
  EXPECT_EQ(f::SelectResearchCentre(4010, 60), 0);
  d::TurnNation = 0;
  EXPECT_EQ(f::SelectResearchCentre(4010, 60), 1);
  EXPECT_EQ(d::SelectionState.dialogCity, 10);
  EXPECT_EQ(d::SelectionState.dialogProvince, 60);
}

// A city of another nation before the centre in the province's order ends
// the click's walk; the host's check of a client's order reaches the same
// centres as the click.
TEST_F(ResearchTest, TheClickAndTheHostsCheckReachTheSameCentres) {
  MakeCity(11, 60, 0);  // own, no building
  MakeCity(12, 60, 3);  // another nation's
  const struct {
    const char* what;
    int32_t cities[3];
    bool reached;
  } cases[] = {
      {"the centre first", {10, 12, -1}, true},
      {"an own city first", {11, 10, 12}, true},
      {"another nation's city first", {12, 10, -1}, false},
      {"another nation's city between", {11, 12, 10}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::copy(std::begin(c.cities), std::end(c.cities), d::ProvinceCityTable[60]);
    EXPECT_EQ(f::SelectResearchCentre(4010, 60), c.reached ? 1 : 0);
    EXPECT_EQ(f::ResearchCentreSelectable(0, 10), c.reached);
  }
  EXPECT_FALSE(f::ResearchCentreSelectable(3, 10)) << "not the nation's city";
  EXPECT_FALSE(f::ResearchCentreSelectable(0, 11)) << "no research centre";
}

TEST_F(ResearchTest, TheNextItemIsTheNearestAhead) {
  MakeType(2, 1, 10);
  d::CopyField(d::UnitTypeTable[2].researchClass, "Army");
  d::UnitTypeTable[2].researchLevel = 1940;
  d::UnitTypeTable[2].researchMonth = 7;
  d::CopyField(d::BuildingTypeTable[5].researchClass, "Navy");
  d::BuildingTypeTable[5].researchLevel = 1940;
  d::BuildingTypeTable[5].researchMonth = 8;
  d::BuildingTypeTable[5].image = 77;
  d::ResearchClassTable[0][1].modification = 1;
  f::OpenResearchDialog(0);
  EXPECT_EQ(d::WindowMode, 1001);
  EXPECT_EQ(d::ResearchClassTable[0][0].nextUnitType, 2);  // before type 3 (month 9)
  EXPECT_EQ(d::ResearchClassTable[0][0].monthsToNext, 1);
  EXPECT_EQ(d::ResearchClassTable[0][1].nextUnitType, 255);
  EXPECT_EQ(d::ResearchClassTable[0][1].monthsToNext, 3);
  EXPECT_EQ(f::ClassPictures[1], 77);
  EXPECT_EQ(f::ClassPicturePos[1][0], 200 + 55 + 125);
  EXPECT_EQ(d::ResearchClassTable[0][2].nextUnitType, -1);
  EXPECT_EQ(d::ResearchClassTable[0][0].costs[1], 10);
}

TEST_F(ResearchTest, LevelsOfHalfTheStockOrMoreAreNotOffered) {
  d::ResearchClassTable[0][0].costsFactor = 100;  // 40, 100, 175, 250
  d::StockTable[0].pp = 350;                      // half: 175
  ASSERT_EQ(f::SelectResearchCentre(4010, 60), 1);
  f::OpenResearchDialog(0);
  ClickClass(0);
  ASSERT_EQ(d::SelectionState.selectedProvince, 0);
  ClickLevel(3);
  EXPECT_EQ(d::SelectionState.dialogAmount, 0);
  ClickLevel(2);
  EXPECT_EQ(d::SelectionState.dialogAmount, 2);
  ClickOk();
  const d::ResearchOrder& o = d::NationOrderTable[0].research[0];
  EXPECT_EQ(o.researchClass, 0);
  EXPECT_EQ(o.level, 2);
  EXPECT_EQ(o.costPP, 100);
  EXPECT_EQ(o.city, 10);
  EXPECT_EQ(o.building, 0);
  EXPECT_EQ(o.orderNumber, 1);
  EXPECT_EQ(d::StockTable[0].pp, 250);
  EXPECT_EQ(d::ResearchClassTable[0][0].nextUnitType, 0);
  EXPECT_EQ(d::SelectionState.selectedProvince, -1);
}

// The four level labels stand whole inside their buttons (146 x 28 from
// (30, 500), (200, 500), (30, 550), (200, 550) of the window), centred on
// them, in both languages, with few and many PP: a label too wide for one
// line gives the cost a line and the PP at hand the next. Text is measured
// at 6 pixels a character.
TEST_F(ResearchTest, LevelLabelsStandWholeInsideTheirButtons) {
  struct Drawn {
    int32_t x, y;
    std::string text;
  };
  std::vector<Drawn> centred;
  f::OrderHooks hooks = f::OrderHooksInUse();
  hooks.textWidth = [](const char* t) { return static_cast<int32_t>(std::strlen(t)) * 6; };
  hooks.drawCentredText = [&centred](int32_t x, int32_t y, const char* t) { centred.push_back({x, y, t}); };
  f::SetOrderHooks(hooks);
  struct Case {
    int32_t language, factor, stock;
    const char* medium;  // the medium level's label, its lines joined by "|"
  };
  const Case cases[] = {
      {1, 1, 50, "normal: 2 PP (von 50 )"},
      {0, 1, 50, "medium: 2 PP|(from 50 )"},
      {0, 20, 320, "medium: 20 PP|(from 320 )"},
      {1, 20, 320, "normal: 20 PP|(von 320 )"},
      {0, 9999, 1999999, "medium: 9999 PP|(from 1999999 )"},
      {1, 9999, 1999999, "normal: 9999 PP|(von 1999999 )"},
  };
  const int32_t buttons[4][2] = {{30, 500}, {200, 500}, {30, 550}, {200, 550}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    d::Language = c.language;
    d::ResearchClassTable[0][0].costsFactor = c.factor;
    d::StockTable[0].pp = c.stock;
    ASSERT_EQ(f::SelectResearchCentre(4010, 60), 1);
    f::OpenResearchDialog(0);
    ClickClass(0);
    centred.clear();
    f::DrawResearchDialog(0);
    int labels = 0;
    std::string medium;
    for (const Drawn& t : centred) {
      const int32_t x = t.x - 200, y = t.y - 10;  // in the window
      for (int level = 0; level < 4; ++level) {
        const int32_t bx = buttons[level][0], by = buttons[level][1];
        if (y < by || y >= by + 28 || x < bx || x > bx + 146) continue;
        ++labels;
        const int32_t half = static_cast<int32_t>(t.text.size()) * 6 / 2;
        EXPECT_EQ(x, bx + 73) << t.text;
        EXPECT_GE(x - half, bx + 5) << t.text;
        EXPECT_LE(x + half, bx + 141) << t.text;
        EXPECT_LE(y + 12, by + 28) << t.text;  // a 12-pixel line ends inside
        if (level == 1) medium += (medium.empty() ? "" : "|") + t.text;
      }
    }
    EXPECT_GE(labels, 4);
    EXPECT_EQ(medium, c.medium);
  }
  d::Language = 0;
}

TEST_F(ResearchTest, NoClassTwiceAndNoThirdOrder) {
  MakeType(2, 1, 10);
  d::CopyField(d::ResearchClassTable[0][2].Class, "Air");
  d::ResearchClassTable[0][2].level = 1940;
  d::ResearchClassTable[0][2].progress = 6;
  d::ResearchClassTable[0][2].costsFactor = 10;
  d::CopyField(d::UnitTypeTable[2].researchClass, "Air");
  d::UnitTypeTable[2].researchLevel = 1941;
  f::OpenResearchDialog(0);
  ClickClass(0);
  ClickLevel(1);
  ClickOk();
  ASSERT_EQ(d::NationOrderTable[0].research[0].orderNumber, 1);
  // The ordered class shows no item when the window opens again and cannot be clicked.
  f::OpenResearchDialog(0);
  EXPECT_EQ(d::ResearchClassTable[0][0].nextUnitType, -1);
  ClickClass(0);
  EXPECT_EQ(d::SelectionState.selectedProvince, -1);
  // Naming the ordered class once more is dropped at O.K.
  d::SelectionState.selectedProvince = 0;
  d::SelectionState.dialogAmount = 1;
  ClickOk();
  EXPECT_LE(d::NationOrderTable[0].research[1].orderNumber, 0);
  ClickClass(1);
  ClickLevel(1);
  ClickOk();
  EXPECT_EQ(d::NationOrderTable[0].research[1].researchClass, 1);
  const int32_t pp = d::StockTable[0].pp;
  ClickClass(2);
  ClickLevel(1);
  ClickOk();
  EXPECT_EQ(d::StockTable[0].pp, pp);
  EXPECT_EQ(d::OrderCounter, 2);
  // Cancelled by number in phase 12.
  d::SetOrderUndoHandlers(f::OrderRuleUndoHandlers());
  EXPECT_EQ(d::CancelOrderByNumber(0, 2), 1);
  EXPECT_EQ(d::NationOrderTable[0].research[1].orderNumber, 0);
  EXPECT_EQ(d::NationOrderTable[0].research[1].researchClass, -1);
  EXPECT_GT(d::StockTable[0].pp, pp);
}

TEST_F(ResearchTest, MonthlyFactorsShareTheIncomeByOpenResearch) {
  // Nothing left to research anywhere: every factor is 1.
  for (auto& t : d::UnitTypeTable) t.researchLevel = 0;
  f::ComputeResearchCostFactors();
  for (int c = 0; c < 8; ++c) EXPECT_EQ(d::ResearchClassTable[0][c].costsFactor, 1) << c;
  // Open research only in "Army" (k = 1, 10 PP open): the other seven classes
  // are raised to the lower bound 5, so Army's share is 10 / 45.
  d::UnitTypeTable[3].researchLevel = 1941;
  d::ProvinceTable[60].value = 500;
  d::SideTable[0].member = 1;
  d::NationTable[0].playerControl = 1;
  const int32_t income = d::ComputeIncomePP(0);
  ASSERT_GT(income, 0);
  f::ComputeResearchCostFactors();
  EXPECT_EQ(d::ResearchClassTable[0][0].costsFactor, static_cast<int32_t>(income * (10.0 / 45.0 / 2.0) * 0.1 * 2.0));
  EXPECT_EQ(d::ResearchClassTable[0][1].costsFactor, static_cast<int32_t>(income * (5.0 / 45.0 / 2.0) * 0.1 * 2.0));
}

}  // namespace
