// The unit information panel: cities, stacks, unit types in the order
// windows and units in production, with the cargo list and the carrier.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/sprite.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "tests/game/map/map_fixture.h"

using namespace game::data;
using namespace game::map;

namespace {

// Draws the unit panel and reads back what text landed where. PanelClass says what kind of thing
// is shown, and PanelProvince, PanelSide and PanelItem say which one; a test sets them, fills the
// matching table row and calls Draw, which empties the recorded texts and returns the number of
// the picture to show, or 0. The expected positions are worked out in SetUp from the layout table,
// so they follow the layout.
class UnitPanelTest : public maptest::MapFixture {
 protected:
  void SetUp() override {
    StartEngine(false);
    if (IsSkipped()) return;
    LoadScenario();
    LoadInterfaceImages();
    const ScreenBoxRecord& field = ScreenBoxTable[ScreenBoxRow("UnitsAndInfoFields-UnitDatasField")];
    x0_ = field.pXK1;
    y0_ = field.pYK1;
    const int32_t w = field.pXK2 - field.pXK1;
    c2_ = x0_ + w / 4;
    c3_ = x0_ + w / 2;
    // The division comes first, as whole numbers: for w = 175, w / 4 is 43 and the fourth column
    // lies at 3 * 43 = 129, not 131.
    c4_ = x0_ + 3 * (w / 4);
    e_ = ScreenBoxTable[ScreenBoxRow("UnitsAndInfoFields-ExtraDataBox")].pYK1;
    imageX_ = ScreenBoxTable[ScreenBoxRow("UnitsAndInfoFields-UnitImageField")].pXK1;
    WindowMode = 0;
    GameState = 1;
    PlayerNation = 0;
    Language = 0;
    RecordHudTexts(&texts_);
  }
  void TearDown() override {
    RecordHudTexts(nullptr);
    MapFixture::TearDown();
  }
  // The text drawn at (x, y), or "<none>".
  std::string At(int32_t x, int32_t y) const {
    for (const HudText& t : texts_)
      if (t.x == x && t.y == y) return t.text;
    return "<none>";
  }
  bool Drew(const std::string& text) const {
    return std::any_of(texts_.begin(), texts_.end(), [&](const HudText& t) { return t.text == text; });
  }
  int32_t Draw() {
    texts_.clear();
    return DrawUnitInfoPanel();
  }
  UnitSlot& Stack(int32_t slot) { return UnitSlotTable[10][0][slot]; }
  void PlaceStack(int32_t slot, int32_t type, int32_t count, int32_t carriedBy) {
    UnitSlot& s = Stack(slot);
    // Clears the slot first, so a field set by an earlier call, such as loadUsed, doesn't stay.
    s = UnitSlot{};
    s.nation = 0;
    s.unitType = type;
    s.numbers = count;
    s.markerObject = 900 + slot;
    s.unitObject = 1000 + slot;
    // The slot number of the carrying unit, or -1 for none.
    s.carriedBy = carriedBy;
  }

  int32_t x0_ = 0, y0_ = 0, c2_ = 0, c3_ = 0, c4_ = 0, e_ = 0, imageX_ = 0;
  std::vector<HudText> texts_;
};

TEST_F(UnitPanelTest, NothingWithoutAnItemAndTheFlagSpriteGoes) {
  PanelClass = 0;
  PanelItem = 0;
  PanelProvince = 10;
  PanelSide = 0;
  PlaceStack(0, 1, 3, -1);
  // This first draw makes the flag sprite 47, so its absence below proves that the empty panel
  // removed it.
  Draw();
  EXPECT_EQ(SpriteExists(47), 1);
  PanelItem = -1;
  EXPECT_EQ(Draw(), 0);
  EXPECT_TRUE(texts_.empty());
  EXPECT_EQ(SpriteExists(47), 0);
}

TEST_F(UnitPanelTest, CityWithAndWithoutBuilding) {
  PanelClass = 4;
  PanelProvince = 10;
  PanelItem = 20;
  CopyField(CityTable[20].nameEngl, "Porto");
  CityTable[20].vp = 5;
  // A kind of -1 means no building: the heading stays, but the type line is not drawn and no
  // picture is returned.
  CityBuildingTable[20].kind = -1;
  EXPECT_EQ(Draw(), 0);
  EXPECT_EQ(At(x0_, y0_ + 108), "Buildings:");
  EXPECT_EQ(At(x0_, y0_ + 120), "<none>");
  EXPECT_EQ(At(c3_, y0_), "Porto");
  EXPECT_EQ(At(c2_, y0_ + 84), "5");

  CityBuildingTable[20].kind = 4;
  BuildingTypeTable[4].image = 333;
  EXPECT_EQ(Draw(), 333);
  EXPECT_EQ(At(x0_, y0_ + 120), "TYP: ");
  EXPECT_EQ(At(c2_, y0_ + 120), BuildingTypeTable[4].nameEngl);

  Language = 1;
  Draw();
  EXPECT_EQ(At(x0_, y0_ + 108), "Geb\xE4ude:");
}

TEST_F(UnitPanelTest, StackLinesCarrierAndMaintenance) {
  UnitTypeRecord& t = UnitTypeTable[2];
  // The build time is shown in whole groups of four weeks: 6 / 4 gives 1, and the 8 weeks set
  // later give 2.
  t.buildTimeWeeks = 6;
  t.maintenancePP = 0.125f;
  t.imageNumber = 321;
  PanelClass = 1;
  PanelProvince = 10;
  PanelSide = 0;
  PanelItem = 4;
  PlaceStack(4, 2, 7, -1);
  EXPECT_EQ(Draw(), 321);
  EXPECT_EQ(At(c2_, y0_ + 48), "7");
  EXPECT_EQ(At(c2_, y0_ + 60), "---");
  EXPECT_EQ(At(c2_, y0_ + 132), "1");
  EXPECT_EQ(At(c4_, y0_ + 132), "0.125");
  // Slots are shown counting from 1, so item 4 reads 5; in the same way carrier slot 2 reads 3
  // below.
  EXPECT_EQ(At(c3_, y0_ + 24), std::string("( ") + ProvinceTable[10].nameEngl + " /5 )");

  t.buildTimeWeeks = 8;
  t.maintenancePP = 1.2345678f;
  PlaceStack(2, 3, 2, -1);
  PlaceStack(4, 2, 7, 2);
  Draw();
  EXPECT_EQ(At(c2_, y0_ + 60), "3");
  EXPECT_EQ(At(c2_, y0_ + 132), "2");
  // The value is cut after five characters; rounding would give 1.235.
  EXPECT_EQ(At(c4_, y0_ + 132), "1.234");
  EXPECT_EQ(At(imageX_, e_ + 160), "Transport unit:");
  // The carrier's count of 2, drawn 5 pixels inside its picture, which starts at e_ + 185.
  EXPECT_EQ(At(imageX_ + 5, e_ + 190), "2");

  // A carrier that is gone shows no line.
  Stack(2).numbers = 0;
  Draw();
  EXPECT_EQ(At(imageX_, e_ + 160), "<none>");
}

TEST_F(UnitPanelTest, TypeInTheProductionWindow) {
  WindowMode = 1002;
  PanelClass = 0;
  PanelProvince = 10;
  PanelSide = 0;
  PanelItem = 4;
  // With window 1002 open, PanelItem is a unit type and not a slot. The count comes from the entry
  // of the type's own nation, here 7; the 9 belongs to the player and must not show yet.
  UnitTypeTable[4].nation = 2;
  UnitTypeTable[4].nationCount[2] = 7;
  UnitTypeTable[4].nationCount[0] = 9;
  PlaceStack(4, 1, 5, -1);  // a stack in that slot is not what the panel shows
  Draw();
  EXPECT_EQ(At(c3_, y0_ + 24), "(  /5 )");
  EXPECT_EQ(At(c2_, y0_ + 48), "<none>");
  EXPECT_EQ(At(c2_, y0_ + 60), "<none>");
  EXPECT_EQ(At(c4_, y0_ + 168), "7 )");
  EXPECT_EQ(At(c3_, y0_), UnitTypeTable[4].nameEngl);

  // A type of no major nation counts the player's units.
  UnitTypeTable[4].nation = 25;
  Draw();
  EXPECT_EQ(At(c4_, y0_ + 168), "9 )");
  // A type number out of range draws nothing.
  PanelItem = 250;
  EXPECT_EQ(Draw(), 0);
  EXPECT_TRUE(texts_.empty());
}

TEST_F(UnitPanelTest, UnitsInProduction) {
  PanelClass = 5;
  PanelProvince = 0;
  PanelItem = 2;
  // The second value picks unit type 3 and so picture 330, the third is the count of 4, and the
  // fourth finds the city.
  ProductionQueue[2] = {0, 3, 4, 20, 12};
  CopyField(CityTable[20].nameEngl, "Porto");
  UnitTypeTable[3].imageNumber = 330;
  EXPECT_EQ(Draw(), 330);
  EXPECT_EQ(At(c3_, y0_ + 12), "( Porto /3 )");
  EXPECT_EQ(At(c2_, y0_ + 36), "4");
  EXPECT_EQ(At(c2_, y0_ + 48), "3");
}

TEST_F(UnitPanelTest, CargoListTurnsLeftAndStopsAtTheEdge) {
  PanelClass = 3;
  PanelProvince = 10;
  PanelSide = 0;
  PanelItem = 0;
  PlaceStack(0, 5, 1, -1);
  Stack(0).loadUsed = 20;
  for (int32_t slot = 1; slot <= 12; ++slot) PlaceStack(slot, 1, slot <= 10 ? slot : 1, 0);
  Draw();
  // Counts at (x + 5, y + 5) of each picture, in list order.
  std::vector<std::pair<int32_t, int32_t>> counts;
  bool header = false;
  for (const HudText& t : texts_) {
    if (t.text == "loaded units:") {
      header = true;
      EXPECT_EQ(t.x, imageX_);
      EXPECT_EQ(t.y, e_ + 160);
      continue;
    }
    // Keeps the counts drawn after the heading and takes off the offset of 5, which gives each
    // picture's corner.
    if (header && t.x != imageX_ + 0 && t.y >= e_ + 160) counts.emplace_back(t.x - 5, t.y - 5);
  }
  ASSERT_TRUE(header);
  const int32_t w = 800, h = 600;
  std::vector<std::pair<int32_t, int32_t>> want;
  int32_t x = imageX_, y = e_ + 185;
  bool overflow = false;
  // Works out the expected places: down in steps of 80 until a picture would pass y 600, then from
  // (520, 500) leftwards in steps of 120. That row has x 520, 400, 280, 160 and 40; the next would
  // be -80, so the remaining units are left out.
  while (x >= 0 && want.size() < 12) {
    want.emplace_back(x, y);
    if (overflow) {
      x -= 120;
    } else {
      y += 80;
      if (y + 80 > h) {
        overflow = true;
        x = w - 280;
        y = h - 100;
      }
    }
  }
  EXPECT_EQ(counts, want);
  ASSERT_GE(counts.size(), 5u);
  EXPECT_EQ(counts[3].second, h - 100);
  EXPECT_EQ(counts[4].first, counts[3].first - 120);
  for (const auto& c : counts) EXPECT_GE(c.first, 0);
}

TEST(FormatMaintenance, FiveCharacters) {
  EXPECT_STREQ(FormatMaintenance(0.125f), "0.125");
  EXPECT_STREQ(FormatMaintenance(1.2345678f), "1.234");
  // No zeros are added to fill the five characters.
  EXPECT_STREQ(FormatMaintenance(2.0f), "2");
}

}  // namespace
