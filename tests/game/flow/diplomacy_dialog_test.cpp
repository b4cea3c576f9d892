#include "game/flow/diplomacy_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/diplomacy.h"
#include "game/flow/order_hooks.h"
#include "orders_test_support.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// Player 0 (Axis, tendency -100); 1 Axis, 2 and 3 Allies, 4 a neutral major of
// tendency 100, 5-9 out of the game, the minors neutral.
class DiplomacyDialogTest : public orderstest::OrdersFixture {
 protected:
  void SetUp() override {
    OrdersFixture::SetUp();
    for (int n : {0, 1}) d::SideTable[n] = {-100.0f, 1, -100};
    for (int n : {2, 3}) d::SideTable[n] = {100.0f, 2, 100};
    d::SideTable[4] = {0.0f, 0, 100};
    for (int n = 5; n < d::kMajorCount; ++n) d::NationTable[n].playerControl = -1;
    MakeProvince(10, 0);
    d::ProvinceTable[10].value = 20;
    MakeProvince(30, 15);
    d::ProvinceTable[30].value = 5;
    MakeCity(7, 30, 15);
    d::StockTable[0].pp = 100000;
    d::SelectionState.reportValueC = 100000;
    d::PhaseCode = 10;
    f::OpenDiplomacyDialog(0, 0, 0, -1);
    sounds.clear();
  }
  // A click at a position relative to the window.
  void Click(int32_t x, int32_t y) { f::HandleDiplomacyClick(0, 200 + x, 10 + y); }
  // The middle of list cell i.
  void ClickCell(int32_t i) { Click(50 + 170 * (i % 3) + 25, 35 + 50 * (i / 3) + 25); }
};

TEST_F(DiplomacyDialogTest, OpeningSelectsTheCitysHolderAndItsCosts) {
  EXPECT_EQ(d::WindowMode, 1003);
  EXPECT_FALSE(mapInput);
  f::OpenDiplomacyDialog(0, 30, 0, 7);
  EXPECT_EQ(d::SelectionState.selectedNation, 15);
  EXPECT_EQ(d::SelectionState.reportKind, -1);
  EXPECT_EQ(f::InfluenceCost, f::ComputeDiplomacyCost(0, 15, 0));
  EXPECT_EQ(f::WarCost, f::ComputeDiplomacyCost(0, 15, 1));
  d::CityTable[0].control = -1;  // a city outside: city 0, no holder
  f::OpenDiplomacyDialog(0, 0, 0, 400);
  EXPECT_EQ(d::SelectionState.selectedNation, -1);
  EXPECT_EQ(f::InfluenceCost, 0);
  Click(400, 570);  // FINISH
  EXPECT_EQ(d::WindowMode, 0);
  EXPECT_TRUE(mapInput);
}

TEST_F(DiplomacyDialogTest, ScrollArrowsStopAtBothEnds) {
  Click(60, 515);
  EXPECT_EQ(d::SelectionState.dialogFlagA, 0);
  EXPECT_EQ(sounds, std::vector<int32_t>{11});
  sounds.clear();
  std::vector<int32_t> starts;
  for (int i = 0; i < 5; ++i) {
    Click(530, 540);
    starts.push_back(d::SelectionState.dialogFlagA);
  }
  EXPECT_EQ(starts, (std::vector<int32_t>{3, 6, 9, 12, 13}));
  EXPECT_EQ(sounds, (std::vector<int32_t>{10, 10, 10, 10, 11}));
}

TEST_F(DiplomacyDialogTest, ClicksCountTheNationsAsTheyAreDrawn) {
  // The list: 1, 2, 3, 4, 10, 11, ... (self and nations out of the game skipped).
  ClickCell(1);
  EXPECT_EQ(d::SelectionState.selectedNation, 2);
  // Nation 2's flag is not loaded: not drawn, and the click on the second cell picks nation 3.
  f::OrderHooks hooks = f::OrderHooksInUse();
  hooks.imageExists = [](int32_t image) { return image != 102; };
  f::SetOrderHooks(hooks);
  drawn.clear();
  f::DrawDiplomacyDialog(0);
  bool drewThree = false;
  for (const auto& line : drawn) drewThree |= line == "image 103 at 420,45";
  EXPECT_TRUE(drewThree);
  ClickCell(1);
  EXPECT_EQ(d::SelectionState.selectedNation, 3);
}

TEST_F(DiplomacyDialogTest, AnAddressedNationCannotBeSelectedAgain) {
  ClickCell(8);  // 1, 2, 3, 4, 10, 11, 12, 13, 14: nation 14
  ASSERT_EQ(d::SelectionState.selectedNation, 14);
  f::DrawDiplomacyDialog(0);
  ASSERT_EQ(f::InfluenceButtonsShown, 1);
  Click(250, 515);  // WEAK
  EXPECT_EQ(d::SelectionState.reportKind, 1);
  EXPECT_EQ(d::SelectionState.selectedNation, -1);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].targetNation, 14);
  sounds.clear();
  ClickCell(8);
  EXPECT_EQ(d::SelectionState.selectedNation, -1);
  EXPECT_EQ(sounds, std::vector<int32_t>{11});
}

TEST_F(DiplomacyDialogTest, WarIsOfferedAgainstOtherTendenciesAndMinorsOnly) {
  const struct {
    int32_t nation;
    uint8_t war;
  } cases[] = {{1, 0}, {2, 1}, {4, 1}, {15, 1}};
  for (const auto& c : cases) {
    d::SelectionState.selectedNation = c.nation;
    f::DrawDiplomacyDialog(0);
    EXPECT_EQ(f::WarButtonShown, c.war) << c.nation;
  }
  d::SelectionState.selectedNation = 15;
  f::WarCost = f::ComputeDiplomacyCost(0, 15, 1);
  f::DrawDiplomacyDialog(0);
  Click(430, 540);
  EXPECT_EQ(d::SelectionState.reportKind, 2);
  EXPECT_EQ(d::SideTable[15].member, 2);
}

TEST_F(DiplomacyDialogTest, CancelRightAfterAnOrderDoesNothing) {
  d::SelectionState.selectedNation = 15;
  f::DrawDiplomacyDialog(0);
  Click(250, 540);  // STRONG
  ASSERT_EQ(d::SelectionState.reportKind, 1);
  const int32_t pp = d::StockTable[0].pp;
  Click(150, 570);  // CANCEL
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 1);
  EXPECT_EQ(d::StockTable[0].pp, pp);
  // After selecting again (kind still kept), CANCEL undoes the newest politics order.
  Click(530, 540);  // scroll resets nothing of the selection
  d::SelectionState.dialogFlagA = 0;
  ClickCell(2);
  d::SelectionState.reportKind = 1;
  Click(150, 570);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
  EXPECT_GT(d::StockTable[0].pp, pp);
  EXPECT_EQ(d::SelectionState.selectedNation, -1);
  EXPECT_EQ(d::SelectionState.reportKind, -1);
}

// With a font of 6 pixels a character: beside each flag the name (shortened
// with "..." to its cell), the relation, then the side and at the right the
// leaning; German text in the game's own single-byte characters.
TEST_F(DiplomacyDialogTest, TheWindowDrawsItsTextsInTheLanguage) {
  f::OrderHooks hooks = f::OrderHooksInUse();
  hooks.textWidth = [](const char* t) { return static_cast<int32_t>(6 * std::string(t).size()); };
  f::SetOrderHooks(hooks);
  d::CopyField(d::NationTable[1].empireNameEngl, "Italy");
  d::CopyField(d::NationTable[1].empireName, "Eidgenossenschaft Helvara");
  d::RelationTable[0][1] = 1;
  d::SideTable[1].status = -45.123456f;
  f::DrawDiplomacyDialog(0);
  const auto has = [&](const std::string& s) {
    for (const auto& line : drawn)
      if (line == s) return true;
    return false;
  };
  EXPECT_TRUE(has("image 66 at 200,10"));
  // The first cell at x 50 of the window (250 on the screen): its text from
  // 310 to 414, six pixels before the next cell.
  EXPECT_TRUE(has("text at 310,50: Italy"));
  EXPECT_TRUE(has("text at 310,65: ALLIANCE"));
  EXPECT_TRUE(has("text at 310,80: (AXIS)"));
  EXPECT_TRUE(has("text at 378,80: -45.12"));
  EXPECT_TRUE(has("text at 610,570: FINISH"));
  drawn.clear();
  d::Language = 1;
  f::DrawDiplomacyDialog(0);
  EXPECT_TRUE(has("text at 310,50: Eidgenossensch..."));
  EXPECT_TRUE(has("text at 310,65: B\xDCNDNIS"));
  EXPECT_TRUE(has("text at 310,80: (ACHSE)"));
  EXPECT_TRUE(has("text at 395,570: ZURUECK"));
}

// Every name, however long, stays inside its cell: before the next column
// and, in the last column, inside the window's inner field.
TEST_F(DiplomacyDialogTest, LongNamesStayInsideTheirCells) {
  f::OrderHooks hooks = f::OrderHooksInUse();
  hooks.textWidth = [](const char* t) { return static_cast<int32_t>(6 * std::string(t).size()); };
  f::SetOrderHooks(hooks);
  for (int32_t n = 0; n < d::kNationCount; ++n) {
    d::CopyField(d::NationTable[n].empireNameEngl, "Confederation of Helvara and its Cantons");
    d::SideTable[n].status = -100.0f;
  }
  f::DrawDiplomacyDialog(0);
  int checked = 0;
  for (const std::string& line : drawn) {
    int x = 0, y = 0, used = 0;
    if (std::sscanf(line.c_str(), "text at %d,%d: %n", &x, &y, &used) != 2 || y < 45 || y > 490) continue;
    SCOPED_TRACE(line);
    const int column = (x - 250) / 170;
    ASSERT_GE(column, 0);
    ASSERT_LT(column, 3);
    const int end = x + 6 * static_cast<int>(line.size() - used);
    EXPECT_LE(end, std::min(250 + 170 * (column + 1), 200 + 548) - 6);
    ++checked;
  }
  EXPECT_GE(checked, 3 * 4);  // name, relation, side and leaning of three cells at least
}

}  // namespace
