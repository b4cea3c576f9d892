// What the player sees of the load and save screens and of an Axis victory,
// against reference pictures (tests/reference/saves_*.png, rewritten with
// VALTORIA_UPDATE_REFERENCES=1).
#include <gtest/gtest.h>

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

}  // namespace
