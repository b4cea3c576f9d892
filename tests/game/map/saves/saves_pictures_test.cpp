// What the player sees of the load and save screens and of an Axis victory,
// against reference pictures (tests/reference/saves_*.png, rewritten with
// VALTORIA_UPDATE_REFERENCES=1).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/frontend/saved_games.h"
#include "tests/game/map/saves/saves_fixture.h"
#include "tests/support/reference_picture.h"

namespace {

using namespace game::map;
namespace gd = game::data;

// Text edges may round differently on another rasteriser: a channel may be
// 8 away, and one pixel in 100 may differ more.
constexpr int kTolerance = 8;
constexpr size_t kOneIn = 100;

class SavesPictures : public savestest::SavesFixture {
 protected:
  void SetUp() override {
    SavesFixture::SetUp();
    FillSetupTables();
    SavedGamesIndex[0] = Row(0, 1, 1, 9, 1939, 0, 0, 4, 3);
    SavedGamesIndex[1] = Row(1, 2, 2, 3, 1942, 5, 812, 17, 52);
    SavedGamesIndex[2] = Row(2, 1, 3, 12, 1944, 2, 0, 1, 1);
    SavedGamesIndex[4] = Row(0, 0, 4, 6, 1940, 12, 0, 9, 1);  // a nation without flag
    SavedGamesIndex[6] = Row(1, 1, 1, 15, 1943, 1, 0, 2, 1);  // a month without name
    ASSERT_TRUE(WriteSavedGamesIndex());
  }
  void Compare(const char* reference) {
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    testsupport::CompareWithReference(pixels, 800, 600, reference, kTolerance, kOneIn);
  }
  void ClickAt(int32_t x, int32_t y) {
    Advance(700);
    ClickFrame(x, y);
  }
};

TEST_F(SavesPictures, LoadScreenWithRows) {
  gd::FrontEndState = kFrontEndLoad;
  MoveMouse(5, 595);
  Frame();
  ClickAt(SavedGameColumnX(0), SavedGameLineY(3));  // row 1
  MoveMouse(5, 595);
  Frame();
  Compare("saves_load_screen");
}

TEST_F(SavesPictures, SaveScreenWithDeleteQuestionInGerman) {
  gd::Language = 1;
  gd::FrontEndState = kFrontEndSave;
  MoveMouse(5, 595);
  Frame();
  ClickAt(SavedGameColumnX(0), SavedGameLineY(4));  // row 2
  ClickAt(SavedGameColumnX(3), SavedGameLineY(13));
  MoveMouse(5, 595);
  Frame();
  Compare("saves_save_screen_delete");
}

TEST_F(SavesPictures, AxisVictory) {
  gd::VictoryResult = 1;
  gd::FrontEndState = kFrontEndEndOfGame;
  MoveMouse(5, 5);
  Frame();
  Compare("saves_axis_victory");
}

// What a saved game adds to the list stays inside its row's fields and the
// flags' strip of the list picture: compared with an unused row of the page,
// a used row differs only inside them, never on a border. Its name starts
// inside its field; a long one is cut before the strip. In both languages.
TEST_F(SavesPictures, UsedRowsStayInsideThePicturesFields) {
  std::strcpy(gd::ScenarioTable[1].name, "Unternehmen Wintergewitter");
  std::strcpy(gd::ScenarioTable[1].nameEngl, "Operation Winter Storm 1942");
  // Inclusive, x in the picture, y from the row's text line.
  struct Area {
    int32_t left, top, right, bottom;
  };
  const Area name = {165, -4, 289, 19}, details = {351, -4, 787, 19}, flags = {295, -6, 344, 23};
  auto in = [](const Area& a, int32_t x, int32_t dy) { return x >= a.left && x <= a.right && dy >= a.top && dy <= a.bottom; };
  struct Row {
    int32_t row;
    bool flag;
  };
  const Row used[] = {{0, true}, {1, true}, {2, true}, {4, false}, {6, true}};
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language == 1 ? "German" : "English");
    gd::Language = language;
    gd::FrontEndState = kFrontEndLoad;
    MoveMouse(5, 595);
    Frame();
    const std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), 800u * 600u);
    auto at = [&](int32_t x, int32_t y) { return pixels[static_cast<size_t>(y) * 800 + x] & 0xFFFFFFu; };
    const int32_t unused = SavedGameLineY(2 + 3);
    for (const Row& r : used) {
      SCOPED_TRACE(r.row);
      const int32_t line = SavedGameLineY(2 + r.row);
      int32_t outside = 0, inName = 0, inFlags = 0;
      for (int32_t dy = -6; dy < 24; ++dy)
        for (int32_t x = 158; x < 794; ++x) {
          if (at(x, line + dy) == at(x, unused + dy)) continue;
          if (in(name, x, dy)) ++inName;
          else if (in(flags, x, dy)) ++inFlags;
          else if (!in(details, x, dy)) ++outside;
        }
      EXPECT_EQ(outside, 0);
      EXPECT_GT(inName, 0);
      EXPECT_EQ(inFlags > 0, r.flag);
    }
  }
}

}  // namespace
