// The rules-manual viewer (contents, pages, buttons) and the two read-outs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "platform/fs.h"
#include "tests/game/map/map_fixture.h"
#include "tests/support/test_helpers.h"

using namespace game::data;
using namespace game::map;

namespace {

// Runs the manual viewer through the globals it shares with the game: ManualPage, ManualContents,
// ManualContentsLast and Language. A draw loads the page picture and its buttons; a click that
// changes the page drops the picture, so a test must draw again before it can look at the new
// page. Drawn text is caught by the recorder the fixture sets. The last test feeds raw bytes to
// the parser and starts no engine.
constexpr const char* kEnglishContents = "Valtoria\\manuals\\help\\en\\contents.txt";

class ManualViewerTest : public maptest::MapFixture {
 protected:
  void SetUp() override {
    StartEngine(false);
    if (IsSkipped()) return;
    LoadScenario();
    LoadInterfaceImages();
    ManualPage = 0;
    ManualContentsLast = 0;
    Language = 0;
    // Later draws write into this vector, so TearDown has to take the recorder away before the
    // fixture and its vector are gone.
    RecordHudTexts(&texts_);
  }
  void TearDown() override {
    RecordHudTexts(nullptr);
    // A contents file a test wrote lies in the user overlay, over the shipped
    // one, for the rest of the process: it goes with the test.
    platform::fs::DeleteFile(kEnglishContents);
    MapFixture::TearDown();
  }
  std::vector<HudText> texts_;
};

TEST_F(ManualViewerTest, ContentsLinesNameTheirPages) {
  // Five lines give four entries, because "x" names no page. Page 12 takes two digits, and
  // "Annex3" needs no blank before its digit.
  datatest::WriteGameFile(kEnglishContents,
                          "Chapter 12\r\nIntro 1\r\nUnits 7\r\nx\r\nAnnex3\n");
  EXPECT_EQ(ReadManualContents(), 4);
  struct Want {
    const char* text;
    int32_t page;
  };
  const Want want[] = {{"Chapter ", 12}, {"Intro ", 1}, {"Units", 7}, {"Annex", 3}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(ManualContents[i].text, want[i].text) << i;
    EXPECT_EQ(ManualContents[i].page, want[i].page) << i;
  }
  EXPECT_EQ(ManualContentsLast, 3);
}

TEST_F(ManualViewerTest, ShippedContentsInBothLanguages) {
  EXPECT_EQ(ReadManualContents(), 4);
  EXPECT_STREQ(ManualContents[0].text, "Introduction ");
  EXPECT_EQ(ManualContents[3].page, 4);
  Language = 1;
  EXPECT_EQ(ReadManualContents(), 4);
  // 0xFC is u-umlaut in Latin-1; the hex escape ends there because h is no hex digit.
  EXPECT_STREQ(ManualContents[0].text, "Einf\xFChrung ");
}

TEST_F(ManualViewerTest, MissingContentsLeaveTheListEmpty) {
  std::strcpy(DataFolder, "Nowhere\\");
  EXPECT_EQ(ReadManualContents(), 0);
  // The last index is 0 for an empty list and for a list of one entry alike, so the returned count
  // has to tell them apart.
  EXPECT_EQ(ManualContentsLast, 0);
}

TEST_F(ManualViewerTest, PagesButtonsAndContentsClicks) {
  WindowMode = 102;
  OrderWindowFlag = 0;
  ManualPage = 9;  // no such picture: back to page 1
  DrawManualViewer();
  EXPECT_EQ(ManualPage, 1);
  EXPECT_EQ(ImageExists(94), 0);
  // The first draw corrected the page number without loading a picture; this second one loads it.
  DrawManualViewer();
  ASSERT_EQ(ImageExists(94), 1);
  EXPECT_EQ(BoxOrigin[0], 250);
  EXPECT_EQ(BoxOrigin[1], -70);
  EXPECT_EQ(ManualContentsLast, 3);
  ASSERT_EQ(SpriteExists(95), 1);
  EXPECT_EQ(SpriteX(95), 275);
  EXPECT_EQ(SpriteY(95), 30);
  EXPECT_EQ(SpriteX(96), 255);
  EXPECT_EQ(SpriteX(97), 295);
  EXPECT_EQ(SpriteY(97), 90);
  // 600 lines high: the page is scaled to fit.
  const int32_t h = ImageHeight(94);
  // With h = 1200, 120000 / h is 100 and 600 * 100 / 1024 is 58.59, which the cast cuts to 58.
  EXPECT_EQ(SpriteScaleX(94), static_cast<int32_t>(600 * (120000.0 / h) / 1024.0));

  HandleManualViewerClick(SpriteX(96) + 1, SpriteY(96) + 1);  // back on page 1: nothing
  EXPECT_EQ(ManualPage, 1);
  HandleManualViewerClick(SpriteX(97) + 1, SpriteY(97) + 1);
  EXPECT_EQ(ManualPage, 2);
  EXPECT_EQ(ImageExists(94), 0);
  DrawManualViewer();
  EXPECT_EQ(ImageExists(94), 1);
  HandleManualViewerClick(SpriteX(96) + 1, SpriteY(96) + 1);
  EXPECT_EQ(ManualPage, 1);

  // Lines start at y 15 and are 10 high: y 38 gives (38 - 15) / 10 = 2, the entry that names page
  // 3. The later click at y 55 gives 4, past the last index 3.
  HandleManualViewerClick(10, 15 + 10 * 2 + 3);  // the third contents line
  EXPECT_EQ(ManualPage, 3);
  HandleManualViewerClick(10, 15 + 10 * 4);  // below the last line: nothing
  EXPECT_EQ(ManualPage, 3);

  DrawManualViewer();
  texts_.clear();
  DrawManualContents();
  ASSERT_EQ(texts_.size(), 4u);
  EXPECT_EQ(texts_[1].y, 25);
  EXPECT_EQ(texts_[1].x, 5);

  HandleManualViewerClick(SpriteX(95) + 1, SpriteY(95) + 1);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(ManualPage, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
  for (int32_t s = 94; s <= 97; ++s) EXPECT_EQ(SpriteExists(s), 0) << s;
}

TEST_F(ManualViewerTest, ReadOuts) {
  MapCameraId = 0;
  PositionCamera(0, 120.7f, 55.2f, -40.9f);
  RotateCamera(0, 0.0f, 33.6f, 0.0f);
  ShowCameraPosition(10, 20);
  ShowFrameRate(10, 40);
  ASSERT_EQ(texts_.size(), 2u);
  // Values are cut toward zero, not rounded: 120.7 shows 120 and -40.9 shows -40. The camera's
  // second coordinate is the height, which comes third in the text.
  EXPECT_EQ(texts_[0].text, "120 XK / -40 YK / 55 h /33 Grad");
  EXPECT_EQ(texts_[1].text, "0 FPS ");
  EXPECT_EQ(texts_[1].y, 40);
}

}  // namespace

namespace {

// Every malformed contents file reads without fault: at most 100 entries,
// each text cut to its field and terminated.
TEST(ManualContentsMalformed, ReadCleanly) {
  const std::string folder = testsupport::SourceFolder() + "/tests/malformed/manual_contents";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int32_t count = ParseManualContents(bytes.data(), bytes.size());
    EXPECT_GE(count, 0) << entry.path();
    EXPECT_LE(count, kManualContentsSize) << entry.path();
    EXPECT_EQ(ManualContentsLast, count > 0 ? count - 1 : 0) << entry.path();
    for (const ManualEntry& e : ManualContents) EXPECT_NE(std::memchr(e.text, 0, sizeof e.text), nullptr);
    ++files;
  }
  // Without this check an empty folder would pass with nothing tested.
  EXPECT_GE(files, 4);

  const std::string many = [] {
    std::string text;
    // i % 90 + 2 keeps the page between 2 and 91, so it has at most two digits; 150 lines overfill
    // the table of 100.
    for (int i = 0; i < 150; ++i) text += "Line " + std::to_string(i % 90 + 2) + "\n";
    return text;
  }();
  EXPECT_EQ(ParseManualContents(reinterpret_cast<const uint8_t*>(many.data()), many.size()), 100);
  EXPECT_EQ(ManualContentsLast, 99);
  const std::string shortLines = "a\nb\n\n1\nOk 5\n";
  EXPECT_EQ(ParseManualContents(reinterpret_cast<const uint8_t*>(shortLines.data()), shortLines.size()), 1);
  EXPECT_STREQ(ManualContents[0].text, "Ok");
  EXPECT_EQ(ManualContents[0].page, 5);
}

}  // namespace
