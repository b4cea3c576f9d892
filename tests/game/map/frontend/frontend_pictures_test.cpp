// What the player sees of each front-end screen, against reference pictures
// (tests/reference/frontend_*.png, rewritten with VALTORIA_UPDATE_REFERENCES=1).
#include <gtest/gtest.h>

#include <vector>

#include "engine/commands/display.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "tests/game/map/frontend/frontend_fixture.h"
#include "tests/support/reference_picture.h"

namespace {

using namespace game::map;
using frontendtest::FrontEndFixture;
namespace gd = game::data;

// Text edges may round differently on another rasteriser: a channel may be
// 8 away, and one pixel in 100 may differ more.
constexpr int kTolerance = 8;
constexpr size_t kOneIn = 100;

class FrontEndPictures : public FrontEndFixture {
 protected:
  void Show(int32_t screen, const char* reference, int32_t width = 800, int32_t height = 600) {
    if (width != 800) {
      SetDisplayMode(width, height, 32);
      LoadMenuGraphics();
    }
    gd::FrontEndState = screen;
    MoveMouse(5, height - 5);
    Frame();
    Frame();
    std::vector<uint32_t> pixels = Screenshot();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    testsupport::CompareWithReference(pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height), reference,
                                      kTolerance, kOneIn);
    pixels_ = pixels;
    width_ = width;
  }
  uint32_t At(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFFu; }

  std::vector<uint32_t> pixels_;
  int32_t width_ = 0;
};

TEST_F(FrontEndPictures, MainMenuAt800x600) {
  Show(kFrontEndMainMenu, "frontend_main_800x600");
}

TEST_F(FrontEndPictures, MainMenuAt1024x768InGerman) {
  gd::Language = 1;
  Show(kFrontEndMainMenu, "frontend_main_1024x768", 1024, 768);
}

TEST_F(FrontEndPictures, Options) {
  FrontEndHooks hooks;
  hooks.listModes = [] {
    return std::vector<gd::DisplayModeValue>{{640, 480, 32}, {800, 600, 16}, {800, 600, 32}, {1024, 768, 32}};
  };
  hooks.checkMode = [](const gd::DisplayModeValue&) { return true; };
  SetFrontEndHooks(hooks);
  gd::GameSettings.cameraSpeed = 1;
  gd::GameSettings.soundVolume = 100;
  Show(kFrontEndOptions, "frontend_options");
  SetFrontEndHooks({});
}

TEST_F(FrontEndPictures, Language) {
  FillSetupTables();
  Show(kFrontEndLanguage, "frontend_language");
}

// The set-up in both languages. The scenarios' label stands over the row of
// the scenario buttons, clear of the first button (x 125-275 from y 84 at
// 800 x 600; the label once ran under it): none of the label's paper lies
// on that button, and the label is there above it.
TEST_F(FrontEndPictures, SinglePlayerSetUp) {
  FillSetupTables();
  gd::NationTable[1].playerControl = 1;
  for (int32_t language : {0, 1}) {
    SCOPED_TRACE(language ? "German" : "English");
    gd::Language = language;
    Show(kFrontEndNewGame, language ? "frontend_new_game_german" : "frontend_new_game");
    const uint32_t paper = ColourTable[kColourWhite] & 0xFFFFFFu;  // the labels' paper
    auto paperIn = [&](int32_t left, int32_t top, int32_t right, int32_t bottom) {
      int count = 0;
      for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) count += At(x, y) == paper;
      return count;
    };
    EXPECT_EQ(paperIn(125, 84, 275, 112), 0);
    EXPECT_GT(paperIn(80, 52, 200, 84), 0);
  }
  gd::Language = 0;
}

TEST_F(FrontEndPictures, ComputerOnlyConfirmation) {
  FillSetupTables();
  gd::ComputerOnlyGame = 1;
  Show(kFrontEndNewGame, "frontend_new_game_confirmation");
  // The box is filled with the snow colour.
  EXPECT_EQ(At(590, 390), ColourTable[kColourSnow] & 0xFFFFFFu);
  EXPECT_NE(At(590, 400), ColourTable[kColourSnow] & 0xFFFFFFu);  // the box ends above line 400
  gd::ComputerOnlyGame = 0;
}

TEST_F(FrontEndPictures, Quit) {
  Show(kFrontEndQuit, "frontend_quit");
}

// Windows-1252 umlauts through the text path ("F\xDCR", "\xDC" "BERNEHMEN").
TEST_F(FrontEndPictures, QuitInGerman) {
  gd::Language = 1;
  Show(kFrontEndQuit, "frontend_quit_german");
}

TEST_F(FrontEndPictures, OptionsInGerman) {
  FrontEndHooks hooks;
  hooks.listModes = [] { return std::vector<gd::DisplayModeValue>{{800, 600, 32}}; };
  SetFrontEndHooks(hooks);
  gd::Language = 1;
  gd::FirstPersonBattles = 1;
  Show(kFrontEndOptions, "frontend_options_german");
  SetFrontEndHooks({});
}

}  // namespace
