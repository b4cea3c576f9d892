// Backgrounds and the pictures cut from the menu sheets of the sample data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/bitmap.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/frontend/menu_graphics.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace {

using namespace game::map;
using frontendtest::FrontEndFixture;

class MenuGraphics : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    FrontEndFixture::TearDown();
  }
  std::vector<platform::DataError> errors_;
};

TEST_F(MenuGraphics, ButtonsAreCutFromTheMenuSheet) {
  for (int32_t image : {16, 17, 18, 19}) {
    ASSERT_EQ(ImageExists(image), 1) << image;
    EXPECT_EQ(ImageWidth(image), 146) << image;
    EXPECT_EQ(ImageHeight(image), 28) << image;
  }
  EXPECT_EQ(BitmapExists(kButtonsBitmap), 1);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(GetCurrentBitmap(), 0);
}

TEST_F(MenuGraphics, SampleFlagsAndInsigniasBecomeImageNumbers) {
  using namespace game::data;
  XmlMode = kXmlModeData;
  ASSERT_EQ(LoadUniversalData(1), kXmlParsed);
  int32_t flagCells[kNationCount], insigniaCells[kMajorCount];
  for (int n = 0; n < kNationCount; ++n) flagCells[n] = NationTable[n].flagImage;
  for (int n = 0; n < kMajorCount; ++n) insigniaCells[n] = NationTable[n].nationInsigniaImage;
  ASSERT_EQ(flagCells[0], 1);
  ASSERT_EQ(insigniaCells[1], 11);

  LoadFlagImages();
  for (int n = 0; n < kNationCount; ++n) {
    if (flagCells[n] <= 0) continue;
    EXPECT_EQ(NationTable[n].flagImage, 150 + flagCells[n] - 1) << n;
    EXPECT_EQ(ImageExists(NationTable[n].flagImage), 1) << n;
    EXPECT_EQ(ImageWidth(NationTable[n].flagImage), 48) << n;
  }
  for (int n = 0; n < kMajorCount; ++n) {
    if (insigniaCells[n] <= 0) continue;
    EXPECT_EQ(NationTable[n].nationInsigniaImage, 220 + insigniaCells[n] - 1) << n;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(ImageExists(220 + insigniaCells[n] - 1 + k), 1) << n << " " << k;
  }
  EXPECT_TRUE(errors_.empty());

  // A second call cuts nothing: a deleted image stays deleted.
  DeleteImage(NationTable[0].flagImage);
  DeleteImage(NationTable[1].nationInsigniaImage);
  LoadFlagImages();
  EXPECT_EQ(ImageExists(NationTable[0].flagImage), 0);
  EXPECT_EQ(ImageExists(NationTable[1].nationInsigniaImage), 0);
  EXPECT_EQ(NationTable[0].flagImage, 150);
  EXPECT_EQ(BitmapExists(kLoadingBitmap), 0);
}

TEST_F(MenuGraphics, CellsThatWouldOverwriteTheNextRangeAreReportedNotCut) {
  using namespace game::data;
  for (NationRecord& n : NationTable) n.flagImage = n.nationInsigniaImage = 0;
  NationTable[0].flagImage = 70;   // image 219: the last flag
  NationTable[1].flagImage = 71;   // image 220 is the first insignia
  NationTable[2].flagImage = 149;
  NationTable[3].nationInsigniaImage = 91;  // images 310-319
  NationTable[4].nationInsigniaImage = 92;  // would reach 320, the unit pictures
  CreateBitmap(77, 8, 8);
  SetCurrentBitmap(0);
  GetImage(320, 0, 0, 4, 4, 1);
  GetImage(220, 0, 0, 4, 4, 1);
  LoadFlagImages();
  EXPECT_EQ(NationTable[0].flagImage, 219);
  EXPECT_EQ(NationTable[1].flagImage, 71);
  EXPECT_EQ(NationTable[2].flagImage, 149);
  EXPECT_EQ(NationTable[3].nationInsigniaImage, 310);
  EXPECT_EQ(NationTable[4].nationInsigniaImage, 92);
  EXPECT_EQ(ImageWidth(220), 4);  // untouched by the flags
  EXPECT_EQ(ImageWidth(320), 4);  // untouched by the insignias
  ASSERT_EQ(errors_.size(), 3u);
  EXPECT_EQ(errors_[0].key, "flagImage");
  EXPECT_EQ(errors_[0].row, 1);
  EXPECT_EQ(errors_[1].row, 2);
  EXPECT_EQ(errors_[2].key, "nationInsigniaImage");
  EXPECT_EQ(errors_[2].row, 4);
}

TEST_F(MenuGraphics, NumberImagesAndTheirHiddenSprites) {
  for (int32_t image = 52; image <= 63; ++image) {
    ASSERT_EQ(ImageExists(image), 1) << image;
    EXPECT_EQ(SpriteExists(image), 1) << image;
    EXPECT_EQ(SpriteVisible(image), 0) << image;
    EXPECT_EQ(SpriteImage(image), image) << image;
    EXPECT_EQ(SpriteX(image), 10000) << image;
  }
  // Cell 0 is the count 1 (image 53); cell 11 is image 52.
  EXPECT_EQ(ImageWidth(53), 20);
  EXPECT_EQ(ImageExists(64), 0);
}

TEST_F(MenuGraphics, BackgroundIsStretchedToTheDisplay) {
  const float ratio = LoadScreenBackground("media\\images\\MenueBackground.BMP", 1, 18);
  EXPECT_FLOAT_EQ(ratio, 800.0f / 600.0f);
  EXPECT_EQ(BitmapExists(1), 0);
  EXPECT_EQ(BitmapWidth(18), 800);
  EXPECT_EQ(BitmapHeight(18), 600);
  EXPECT_EQ(GetCurrentBitmap(), 0);
}

TEST_F(MenuGraphics, MissingBackgroundGivesZeroAndTheClearColour) {
  const float ratio = LoadScreenBackground("menues\\NoSuchPicture.png", 1, 18);
  EXPECT_EQ(ratio, 0.0f);
  EXPECT_EQ(BitmapExists(18), 1);
  EXPECT_EQ(BitmapWidth(18), 800);
  EXPECT_EQ(GetCurrentBitmap(), 0);
}

TEST_F(MenuGraphics, TileCuttersAndPartNames) {
  EXPECT_EQ(MakePartFileName("tiles\\sheet.bmp", 3), "tiles\\sheet_part3.BMP");
  EXPECT_EQ(MakePartFileName("abc", 1), "_part1.BMP");
  EXPECT_EQ(ReturnSelf(-17), -17);

  // The flag sheet is 400 x 400: a 2 x 4 grid of 200 x 100 images.
  EXPECT_EQ(CutBitmapGrid("Valtoria\\images\\flags.png", 2, 4, 600), 8);
  for (int32_t image = 600; image < 608; ++image) EXPECT_EQ(ImageWidth(image), 200) << image;
  EXPECT_EQ(ImageExists(608), 0);
  EXPECT_EQ(CutBitmapGrid("Valtoria\\images\\missing.png", 2, 4, 700), 0);

  LoadBitmap("Valtoria\\images\\flags.png", 5);
  const int32_t images[8] = {801, 802, 803, 804, 805, 806, 807, 808};
  EXPECT_EQ(CutTileImages(5, 200, images, 1, "tiles.bmp"), 4);
  for (int32_t image : {801, 802, 803, 804}) EXPECT_EQ(ImageWidth(image), 200) << image;
  EXPECT_EQ(ImageExists(805), 0);
  EXPECT_TRUE(platform::fs::Exists("tiles_part1.BMP"));
  EXPECT_TRUE(platform::fs::Exists("tiles_part4.BMP"));
}

// A button's label stays on its picture: a short one in the screen's text
// size, a long one (the German lobby's SAVED GAME) written smaller until it
// fits, its middle on the line's middle, one too long for the smallest size
// cut; the text size is the screen's again afterwards. Nothing but the
// picture and the label is drawn.
TEST_F(MenuGraphics, ButtonLabelsFitTheirPicture) {
  struct Case {
    const char* label;
    bool smaller;
  };
  const Case cases[] = {{"LOAD", false}, {"GESPEICHERTES SPIEL", true}, {"VORHERIGE SEITE UND NOCH VIEL MEHR", true}};
  SetTextFont("Arial");
  SetTextBold();
  SetTextTransparent();
  SetInk(0xFF000000u, 0xFF000000u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetTextSize(16);
    const int32_t width = TextWidth(c.label);
    ClearScreen(0xFF0000FFu);
    DrawMenuButton(400, 300, c.label);
    EXPECT_EQ(GetTextSize(), 16);
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    // The picture covers x 325-470, y 294-321 (its outline the outermost
    // pixels); the label's ink is black.
    int32_t outside = 0, left = 800, right = -1, top = 600, bottom = -1;
    for (int32_t y = 270; y < 340; ++y)
      for (int32_t x = 250; x < 550; ++x) {
        const uint32_t p = pixels[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu;
        const bool onPicture = x >= 325 && x <= 470 && y >= 294 && y <= 321;
        if (!onPicture) {
          outside += p != 0x0000FFu;
          continue;
        }
        if (p != 0) continue;
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
      }
    EXPECT_EQ(outside, 0);
    ASSERT_GE(right, left);
    EXPECT_GE(left, 325 + 1);
    EXPECT_LE(right, 470 - 1);
    // Ink may start and end a pixel or two inside the advances.
    EXPECT_EQ(right - left + 1 < width - 4, c.smaller) << right - left + 1 << " of " << width;
    // The label's middle row stays near the full-size label's (300 + 8).
    EXPECT_NEAR((top + bottom) / 2, 308, 2);
  }
}

// A message box is 400 x 200 round its middle, wider where a line needs it
// (16 pixels from its sides), at most the display less 8 pixels each side,
// where a line still too wide is written smaller: every line's ink stands
// inside the box.
TEST_F(MenuGraphics, MessageBoxesHoldTheirLines) {
  struct Case {
    const char* line;
    int32_t left, right;  // the box's first and last columns; -1: wider than 400 by the line
  };
  const std::string longest(150, 'W');
  const Case cases[] = {
      {"Game file invalid !", 200, 599},
      {"click [N] (=no) to cancel the deleting of the file. And more words after it", -1, -1},
      {longest.c_str(), 8, 791},
  };
  SetTextFont("Arial");
  SetTextSize(16);
  SetTextBold();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ClearScreen(0xFF0000FFu);
    DrawMessageBox(400, 300, 0xFFFFFF00u, 0xFF000000u, {{-50, "ERROR :"}, {50, c.line}});
    EXPECT_EQ(GetTextSize(), 16);
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu; };
    int32_t left = 800, right = -1;
    for (int32_t x = 0; x < 800; ++x)
      if (at(x, 210) == 0xFFFF00u) left = std::min(left, x), right = std::max(right, x);
    if (c.left >= 0) {
      EXPECT_EQ(left, c.left);
      EXPECT_EQ(right, c.right);
    } else {
      EXPECT_LT(left, 200);
      EXPECT_GT(right, 600);
    }
    int32_t ink = 0, outside = 0;
    for (int32_t y = 200; y <= 400; ++y)
      for (int32_t x = 0; x < 800; ++x) {
        if (at(x, y) != 0) continue;
        ++ink;
        outside += x < left || x > right;
      }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(outside, 0);
  }
}

}  // namespace
