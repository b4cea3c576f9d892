// The HUD build: the frame stretched to the display, the minimap composed by
// the map's scale, the buttons cut and the layout moved to the display size.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "tests/game/map/map_fixture.h"

using namespace game::data;
using namespace game::map;

namespace {

// Checks how the HUD is fitted to a display size. The frame arithmetic and the choice of minimap
// files are tested as plain functions; the rest starts the engine at a given size, copies
// ScreenBoxTable, runs BuildMinimap and compares the table, sprites and images with the copy.
// BuildMinimap changes the table in place, so the copy must be taken before the call. Row returns
// a reference into the live table and so shows the values after the build.
ScreenBoxRecord& Row(const char* name) { return ScreenBoxTable[ScreenBoxRow(name)]; }

TEST(HudFramePieces, StretchedToTheDisplay) {
  FramePiece p[7];
  HudFramePieces(1024, 768, p);
  // Each row is left, top, right, bottom. The right column starts 176 pixels from the right edge
  // (1024 - 176 = 848), one piece a pixel earlier, and the lower row 110 above the bottom (768 -
  // 110 = 658). Neighbours meet or overlap slightly, which leaves no gap between them.
  const int32_t want[7][4] = {{0, 0, 256, 658},    {0, 658, 255, 768},   {255, 0, 849, 658}, {255, 658, 849, 768},
                              {848, 0, 1024, 320}, {847, 320, 1024, 658}, {848, 658, 1024, 768}};
  for (int i = 0; i < 7; ++i)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(p[i].target[k], want[i][k]) << "piece " << i + 1 << " value " << k;
  // 800 x 600 would put every piece where it is.
  HudFramePieces(800, 600, p);
  // The rule for larger displays would give 800 - 176 = 624; at the base size the piece keeps its
  // own 625.
  EXPECT_EQ(p[4].target[0], 625);
  EXPECT_EQ(p[5].target[0], 625);  // 600 - 430 does not exceed 279
  EXPECT_EQ(p[0].target[2], 255);
}

TEST(MinimapFiles, ByMapScale) {
  EXPECT_STREQ(MinimapFrameFile(2), "MiniMap.BMP");
  EXPECT_STREQ(MinimapPictureFile(2), "mini-worldmap.png");
  EXPECT_EQ(MinimapPictureOffset(2), 0);
  EXPECT_STREQ(MinimapFrameFile(1), "MiniMap-px140x140.BMP");
  EXPECT_STREQ(MinimapPictureFile(1), "mini-europemap-120x120.bmp");
  EXPECT_EQ(MinimapPictureOffset(1), -3);
  // Scale 0: the Europe map and, having no frame of its own, the Europe frame.
  EXPECT_STREQ(MinimapFrameFile(0), "MiniMap-px140x140.BMP");
  EXPECT_STREQ(MinimapPictureFile(0), "mini-europemap-120x120.bmp");
}

class MinimapTest : public maptest::MapFixture {
 protected:
  // Takes the display size as an argument, so it can't be SetUp. A skip inside it ends this
  // function alone, which is why each test asks IsSkipped again after the call.
  void Start(int32_t w, int32_t h) {
    StartEngine(true, w, h);
    if (IsSkipped()) return;
    LoadScenario();
    HudServices s;
    s.grabImageCell = &maptest::GrabCell;
    SetHudServices(s);
    // The flag is a global and stands at 1 after a build, so it is put back for the next test's
    // build.
    HudImagesBuilt = 0;
  }
  void TearDown() override {
    SetHudServices({});
    MapFixture::TearDown();
  }
  // The size of a picture under the data folder.
  static void PictureSize(const std::string& file, int32_t& w, int32_t& h) {
    // Reads the expected size from the picture itself, so the tests don't depend on fixed numbers.
    // It borrows bitmap 40 and frees it again.
    LoadBitmap((std::string(DataFolder) + file).c_str(), 40);
    w = BitmapWidth(40);
    h = BitmapHeight(40);
    DeleteBitmap(40);
  }
};

TEST_F(MinimapTest, NothingMovesAtEightHundredBySixHundred) {
  Start(800, 600);
  if (IsSkipped()) return;
  ScreenBoxRecord before[kScreenBoxCount];
  // Taken after the scenario is loaded and before the build, so a difference found later comes
  // from BuildMinimap.
  std::memcpy(before, ScreenBoxTable, sizeof before);
  BuildMinimap();
  EXPECT_EQ(HudImagesBuilt, 1);
  EXPECT_EQ(ImageWidth(20), 800);
  EXPECT_EQ(ImageHeight(20), 600);
  for (const char* name : {"ButtonField", "ButtonField-Finish", "UnitsAndInfoFields", "UnitsAndInfoFields-ScrollButtonUpLeft",
                           "UnitsAndInfoFields-UnitDatasField", "UnitsAndInfoFields-MessageLines"}) {
    const ScreenBoxRecord& now = Row(name);
    const ScreenBoxRecord& was = before[ScreenBoxRow(name)];
    EXPECT_EQ(now.pXK1, was.pXK1) << name;
    EXPECT_EQ(now.pYK1, was.pYK1) << name;
    EXPECT_EQ(now.pXK2, was.pXK2) << name;
  }
  EXPECT_EQ(SpriteX(24), before[ScreenBoxRow("ButtonField-Finish")].pXK1);
  EXPECT_EQ(SpriteY(24), before[ScreenBoxRow("ButtonField-Finish")].pYK1);
  EXPECT_EQ(SpriteExists(29), 0);
  EXPECT_EQ(SpriteExists(30), 0);
  for (int32_t s : {22, 24, 28, 31, 36, 37, 40, 41, 46}) EXPECT_EQ(SpriteExists(s), 1) << s;
  EXPECT_EQ(ImageExists(23), 1);
  EXPECT_EQ(ImageExists(48), 1);
  // Bitmaps 18 and 1 must not be left behind by the build.
  EXPECT_EQ(BitmapExists(18), 0);
  EXPECT_EQ(BitmapExists(1), 0);

  // The sample scenario is a Europe map: its frame and picture sizes.
  int32_t w = 0, h = 0;
  PictureSize("menues\\screens\\MiniMap-px140x140.BMP", w, h);
  EXPECT_EQ(Row("Minimap").mapScreen[0], w);
  // The right edge is inclusive here: a frame 140 wide that starts at x 0 ends at 139.
  EXPECT_EQ(Row("Minimap").pXK2, before[ScreenBoxRow("Minimap")].pXK1 + w - 1);
  PictureSize("menues\\screens\\mini-europemap-120x120.bmp", w, h);
  EXPECT_EQ(Row("Minimap-Image").mapScreen[0], w);
  EXPECT_EQ(Row("Minimap-Image").mapScreen[1], h);
  const ScreenBoxRecord& marker = Row("Minimap-PositionsMarker");
  EXPECT_EQ(marker.mapScreen[0], ImageWidth(23));
  EXPECT_EQ(marker.mapScreen[1], ImageHeight(23));
  const ScreenBoxRecord& datas = Row("UnitsAndInfoFields-UnitDatasField");
  // This row's width is the plain difference of its edges, without the extra pixel the minimap row
  // counts.
  EXPECT_EQ(datas.mapScreen[0], datas.pXK2 - datas.pXK1);

  // A second call changes nothing.
  ScreenBoxRecord after[kScreenBoxCount];
  std::memcpy(after, ScreenBoxTable, sizeof after);
  BuildMinimap();
  // Compares the raw bytes of the whole table, so a change in a row the test doesn't name is found
  // too.
  EXPECT_EQ(std::memcmp(after, ScreenBoxTable, sizeof after), 0);
}

TEST_F(MinimapTest, LayoutMovesAtTenTwentyFourBySevenSixtyEight) {
  Start(1024, 768);
  if (IsSkipped()) return;
  ScreenBoxRecord before[kScreenBoxCount];
  std::memcpy(before, ScreenBoxTable, sizeof before);
  BuildMinimap();
  EXPECT_EQ(ImageWidth(20), 1024);
  EXPECT_EQ(ImageHeight(20), 768);
  struct Shift {
    const char* row;
    int32_t dx, dy;
  };
  // The shifts are the growth over 800 x 600: 1024 - 800 = 224 and 768 - 600 = 168. The button
  // field follows the bottom edge, the unit panel the right edge, and the message lines both; the
  // minimap stays in its corner.
  const Shift shifts[] = {
      {"ButtonField", 0, 168},
      {"ButtonField-Finish", 0, 168},
      {"ButtonField-ManualHelp", 0, 168},
      {"UnitsAndInfoFields-ScrollButtonUpLeft", 224, 0},
      {"UnitsAndInfoFields-AllunitsSelectionButton", 224, 0},
      {"UnitsAndInfoFields-UnitDatasField", 224, 0},
      {"UnitsAndInfoFields-UnitImageField", 224, 0},
      {"UnitsAndInfoFields-ExtraDataBox", 224, 0},
      {"UnitsAndInfoFields-MessageLines", 224, 168},
      {"Minimap", 0, 0},
      {"ButtonField-Reports", 0, 0},  // no sprite, not moved
  };
  for (const Shift& s : shifts) {
    const ScreenBoxRecord& was = before[ScreenBoxRow(s.row)];
    EXPECT_EQ(Row(s.row).pXK1, was.pXK1 + s.dx) << s.row;
    EXPECT_EQ(Row(s.row).pYK1, was.pYK1 + s.dy) << s.row;
  }
  // The panel's own row is not just shifted: it takes the target of the fifth frame piece, 848, 0,
  // 1024, 320.
  const ScreenBoxRecord& units = Row("UnitsAndInfoFields");
  EXPECT_EQ(units.pXK1, 848);
  EXPECT_EQ(units.pXK2, 1024);
  EXPECT_EQ(units.pYK2, 320);
  EXPECT_EQ(SpriteY(24), before[ScreenBoxRow("ButtonField-Finish")].pYK1 + 168);
  EXPECT_EQ(SpriteX(37), 636 + 224);
  // Sprite 22 keeps its distance from the lower right corner: 1024 - 80 = 944 and 768 - 50 = 718.
  EXPECT_EQ(SpriteX(22), 1024 - 80);
  EXPECT_EQ(SpriteY(22), 768 - 50);
}

TEST_F(MinimapTest, WorldMapTakesTheWorldPictures) {
  Start(800, 600);
  if (IsSkipped()) return;
  // Set after the scenario is loaded, which would otherwise leave its own scale, and before the
  // build, which picks the pictures by it.
  ScenarioTable[0].mapScale = 2;
  BuildMinimap();
  int32_t w = 0, h = 0;
  PictureSize("menues\\screens\\MiniMap.BMP", w, h);
  EXPECT_EQ(Row("Minimap").mapScreen[0], w);
  EXPECT_EQ(Row("Minimap").mapScreen[1], h);
  PictureSize("menues\\screens\\mini-worldmap.png", w, h);
  EXPECT_EQ(Row("Minimap-Image").mapScreen[0], w);
  EXPECT_EQ(Row("Minimap-Image").mapScreen[1], h);
}

TEST_F(MinimapTest, MissingPicturesLeaveSizesZero) {
  Start(800, 600);
  if (IsSkipped()) return;
  // Spoils the folder of the two minimap rows alone, so the build must carry on and still make the
  // frame image 20.
  std::strcpy(ScreenBoxTable[ScreenBoxRow("Minimap")].imageFilePath, "nowhere\\");
  std::strcpy(ScreenBoxTable[ScreenBoxRow("Minimap-Image")].imageFilePath, "nowhere\\");
  BuildMinimap();
  EXPECT_EQ(HudImagesBuilt, 1);
  EXPECT_EQ(Row("Minimap-Image").mapScreen[0], 0);
  EXPECT_EQ(Row("Minimap-Image").mapScreen[1], 0);
  EXPECT_EQ(ImageExists(20), 1);
}

}  // namespace

namespace {

// The sample's layout at 800 x 600 after the build: the minimap, the panel's
// text (15 lines of 12 pixels from the data field's top, 10 from the extra
// data box's top, each line 12 high), the buttons and the title line
// (from x 250, 17 pixels above the bottom) do not cover one another.
TEST_F(MinimapTest, TheSampleLayoutKeepsItsBoxesApart) {
  Start(800, 600);
  if (IsSkipped()) return;
  BuildMinimap();
  struct Area {
    std::string name;
    int32_t x1, y1, x2, y2;  // right and bottom exclusive
  };
  std::vector<Area> areas;
  const auto add = [&](const char* name, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    areas.push_back({name, x1, y1, x2, y2});
  };
  const ScreenBoxRecord& minimap = Row("Minimap");
  // Uses the size the build stored in mapScreen, so the area matches the picture in use.
  add("minimap", minimap.pXK1, minimap.pYK1, minimap.pXK1 + minimap.mapScreen[0],
      minimap.pYK1 + minimap.mapScreen[1]);
  const ScreenBoxRecord& datas = Row("UnitsAndInfoFields-UnitDatasField");
  // The fifteenth line starts at 14 * 12 = 168 and is 12 high; the ten lines below it end the same
  // way at 9 * 12 + 12 = 120.
  add("panel lines", datas.pXK1, datas.pYK1, datas.pXK2, datas.pYK1 + 168 + 12);
  const ScreenBoxRecord& extra = Row("UnitsAndInfoFields-ExtraDataBox");
  add("combat values", extra.pXK1, extra.pYK1, extra.pXK2, extra.pYK1 + 108 + 12);
  EXPECT_LE(extra.pYK1 + 108 + 12, extra.pYK2) << "the combat values leave their box";
  // The box must be exactly as large as image 48.
  EXPECT_EQ(extra.pXK2 - extra.pXK1, ImageWidth(48));
  EXPECT_EQ(extra.pYK2 - extra.pYK1, ImageHeight(48));
  const ScreenBoxRecord& picture = Row("UnitsAndInfoFields-UnitImageField");
  add("unit picture", picture.pXK1, picture.pYK1, picture.pXK2, picture.pYK2);
  const ScreenBoxRecord& messages = Row("UnitsAndInfoFields-MessageLines");
  add("message lines", messages.pXK1, messages.pYK1, messages.pXK2, messages.pYK2);
  add("title line", 250, 600 - 17, 800, 600);
  for (const char* name : {"ButtonField-Finish", "ButtonField-ManualHelp", "ButtonField-Undo",
                           "UnitsAndInfoFields-ScrollButtonUpLeft", "UnitsAndInfoFields-ScrollButtonDownLeft",
                           "UnitsAndInfoFields-ScrollButtonDownRight", "UnitsAndInfoFields-AllunitsSelectionButton"}) {
    const ScreenBoxRecord& b = Row(name);
    add(name, b.pXK1, b.pYK1, b.pXK2, b.pYK2);
  }
  // Starting k at i + 1 takes each pair once: 13 areas give 78 pairs.
  for (size_t i = 0; i < areas.size(); ++i)
    for (size_t k = i + 1; k < areas.size(); ++k) {
      const Area& a = areas[i];
      const Area& b = areas[k];
      // Two areas are apart when one ends at or before the start of the other on either axis.
      // Edges are exclusive, so an area ending at x 640 and one starting at 640 pass.
      const bool apart = a.x2 <= b.x1 || b.x2 <= a.x1 || a.y2 <= b.y1 || b.y2 <= a.y1;
      EXPECT_TRUE(apart) << a.name << " covers " << b.name;
    }
}

}  // namespace
