// The options screen as tables of clicks and drags at 800 x 600.
#include <gtest/gtest.h>

#include <vector>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "engine/commands/music.h"
#include "engine/commands/sprite.h"
#include "engine/music/music.h"
#include "engine/sound/sound.h"
#include "game/data/globals.h"
#include "engine/commands/sound.h"
#include "game/data/settings.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/sounds.h"
#include "platform/fs.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace {

using namespace game::map;
using frontendtest::FrontEndFixture;
using game::data::DisplayModeValue;
using game::data::GameSettings;

// Layout at 800 x 600: slider lines from x 200 (400 px wide, 16 high) at y
// 210 camera, 240 unit speed, 270 text time, 300 battle, 360 bonus, 480
// volume; mode rows at y 30, 60, 90, 120, 150; arrows (20 x 40) at (200, 90);
// language buttons at (320, 420) and (560, 420), first-person at y 450,
// ACCEPT at (400, 540).
class Options : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    FrontEndHooks hooks;
    hooks.listModes = [this] { return modes_; };
    hooks.checkMode = [this](const DisplayModeValue& m) { return !(m == refused_); };
    SetFrontEndHooks(hooks);
    game::data::DisplayAccess access;
    access.listModes = [this] { return modes_; };
    access.hasMode = [](const DisplayModeValue&) { return true; };
    access.currentMode = [] { return DisplayModeValue{800, 600, 32}; };
    access.switchMode = [this](const DisplayModeValue& m) { switched_.push_back(m); };
    game::data::SetDisplayAccess(access);
    game::data::FrontEndState = kFrontEndOptions;
    Frame();  // the first frame
    Advance(1000);
  }
  void TearDown() override {
    SetFrontEndHooks({});
    FrontEndFixture::TearDown();
  }
  bool SettingsWritten() { return platform::fs::Exists(game::data::SettingsFilePath()); }
  // Holds the left button at (x, y) and moves by dx per frame.
  void Drag(int32_t x, int32_t y, const std::vector<int32_t>& moves) {
    MoveMouse(x, y);
    Frame();  // the way there moves nothing: the button is up
    PressLeft();
    for (int32_t dx : moves) {
      x += dx;
      MoveMouse(x, y);
      Frame();
    }
    ReleaseButtons();
  }

  std::vector<DisplayModeValue> modes_ = {
      {640, 480, 16}, {800, 600, 16}, {800, 600, 32}, {640, 480, 32}, {1024, 768, 16}, {1024, 768, 32}, {1280, 1024, 32},
  };
  DisplayModeValue refused_{};
  std::vector<DisplayModeValue> switched_;
};

TEST_F(Options, KnobsSpanTheSame400px) {
  struct Case {
    const char* slider;
    int32_t knob;
    float value;
    int32_t x;
  };
  const Case cases[] = {
      {"camera", 113, 1, 179},   {"camera", 113, 100, 575}, {"unit", 111, 50, 375},  {"text", 109, 0, 175},
      {"battle", 107, 100, 575}, {"bonus", 105, 25, 275},   {"volume", 101, 80, 175}, {"volume", 101, 100, 575},
      {"camera", 113, 2.9f, 186},  // 11.6 truncated
  };
  for (const Case& c : cases) {
    GameSettings.cameraSpeed = c.knob == 113 ? c.value : 50;
    GameSettings.unitMoveSpeed = c.knob == 111 ? c.value : 50;
    game::data::MapMouseDelay = c.knob == 109 ? static_cast<int32_t>(c.value) : 50;
    GameSettings.battleSpeed = c.knob == 107 ? static_cast<int32_t>(c.value) : 50;
    GameSettings.computerStrength = c.knob == 105 ? static_cast<int32_t>(c.value) : 50;
    GameSettings.soundVolume = c.knob == 101 ? static_cast<int32_t>(c.value) : 90;
    Frame();
    EXPECT_EQ(SpriteX(c.knob), c.x) << c.slider << " " << c.value;
  }
  EXPECT_EQ(SpriteY(113), 203);
  EXPECT_EQ(SpriteY(101), 473);
}

TEST_F(Options, DraggingMovesEachSliderByItsStep) {
  GameSettings.computerStrength = 50;
  Drag(300, 365, {10});
  EXPECT_EQ(GameSettings.computerStrength, 53);
  Drag(300, 365, {-10, -2, 0});
  EXPECT_EQ(GameSettings.computerStrength, 48);
  GameSettings.cameraSpeed = 50;
  Drag(300, 215, {10, 10});
  EXPECT_FLOAT_EQ(GameSettings.cameraSpeed, 58);
  GameSettings.unitMoveSpeed = 3;
  Drag(300, 245, {-10});
  EXPECT_FLOAT_EQ(GameSettings.unitMoveSpeed, 1);  // never below 1
  game::data::MapMouseDelay = 98;
  Drag(300, 275, {10});
  EXPECT_EQ(game::data::MapMouseDelay, 100);
  GameSettings.battleSpeed = 50;
  Drag(300, 305, {3});
  EXPECT_EQ(GameSettings.battleSpeed, 53);
  EXPECT_EQ(game::data::SideSwitchPause, 53 * 8000 / 100);
  // Off the line (below it) nothing moves.
  Drag(300, 317, {10});
  EXPECT_EQ(GameSettings.battleSpeed, 53);
  EXPECT_EQ(OptionsState().changed, 1);
}

TEST_F(Options, VolumeMovesOnePerMovingFrameWithin80To100) {
  PlayMusicFile("calvadine.mp3", kFrontEndMusic, 50);
  ASSERT_EQ(MusicPlaying(kFrontEndMusic), 1);
  GameSettings.soundVolume = 90;
  Drag(300, 485, {50, 1, 0, 7});
  EXPECT_EQ(GameSettings.soundVolume, 93);
  EXPECT_EQ(engine::music::MusicVolume(kFrontEndMusic), 65);
  Drag(300, 485, {30, 30, 30, 30, 30, 30, 30, 30});
  EXPECT_EQ(GameSettings.soundVolume, 100);
  Drag(300, 485, std::vector<int32_t>(25, -1));
  EXPECT_EQ(GameSettings.soundVolume, 80);
  EXPECT_EQ(engine::music::MusicVolume(kFrontEndMusic), 0);
  EXPECT_EQ(OptionsState().changed, 1);
}

TEST_F(Options, VolumeWithoutMusicIsNotAChange) {
  GameSettings.soundVolume = 90;
  Drag(300, 485, {5});
  EXPECT_EQ(GameSettings.soundVolume, 91);
  EXPECT_EQ(OptionsState().changed, 0);
  Advance(601);
  ClickFrame(400, 540);  // ACCEPT
  EXPECT_EQ(game::data::FrontEndState, kFrontEndMainMenu);
  EXPECT_FALSE(SettingsWritten());
}

TEST_F(Options, SlidersMoveWithin600msOfAClick) {
  ClickFrame(100, 580);  // a click on nothing restarts the click time
  const int32_t clicked = game::data::MenuClickTime;
  ASSERT_EQ(clicked, static_cast<int32_t>(clock_.Now()));
  GameSettings.computerStrength = 50;
  Drag(300, 365, {10});
  EXPECT_EQ(GameSettings.computerStrength, 53);
  EXPECT_EQ(game::data::MenuClickTime, clicked);
}

TEST_F(Options, ModeListScrollsWithinTheAdaptersList) {
  OptionsScreenState& state = OptionsState();
  EXPECT_EQ(state.modeCount, 7);
  EXPECT_EQ(state.firstListedMode, 1);
  Frame();
  EXPECT_EQ(SpriteY(102), 150 - 6);  // five rows shown
  ClickFrame(205, 95);  // up: already at the first
  EXPECT_EQ(state.firstListedMode, 1);
  for (int i = 0; i < 10; ++i) {
    Advance(601);
    ClickFrame(205, 125);  // down
  }
  EXPECT_EQ(state.firstListedMode, 7);  // stops at the number of modes in the list
  Frame();
  EXPECT_EQ(SpriteY(102), 30 - 6);  // no qualifying mode 7: the rows stop at the first
  state.firstListedMode = 5;
  Frame();
  EXPECT_EQ(SpriteY(102), 60 - 6);  // mode 5 (1280 x 1024) shown, row 2 empty
  Advance(601);
  ClickFrame(205, 95);
  EXPECT_EQ(state.firstListedMode, 4);
}

TEST_F(Options, ChoosingAModeSwitchesAndWritesTheSettings) {
  refused_ = {800, 600, 16};
  ClickFrame(400, 30);  // row 1: 800 x 600 x 16, refused
  EXPECT_TRUE(switched_.empty());
  EXPECT_EQ(GameSettings.displayDepth, 32);
  EXPECT_FALSE(SettingsWritten());
  EXPECT_EQ(game::data::GameState, 0);
  Advance(601);
  ClickFrame(400, 90);  // row 3: 1024 x 768 x 16
  ASSERT_EQ(switched_.size(), 1u);
  EXPECT_EQ(switched_[0], (DisplayModeValue{1024, 768, 16}));
  EXPECT_EQ(GameSettings.displayWidth, 1024);
  EXPECT_EQ(game::data::GameState, game::data::kGameStateTitle);
  EXPECT_TRUE(SettingsWritten());
  // The screen opens afresh when the title routine brings it back.
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(game::data::FrontEndState, kFrontEndOptions);
}

TEST_F(Options, LanguageAndFirstPersonButtonsAreWrittenAtOnce) {
  struct Case {
    int32_t x, y;
    int32_t language, firstPersonOff;
  };
  const Case cases[] = {
      {560, 420, 1, 1}, {246, 420, 0, 1}, {635, 420, 1, 1}, {395, 420, 0, 1},  // the ends of both buttons
      {245, 420, 0, 1}, {636, 420, 0, 1},                                       // just outside
      {320, 450, 0, 0}, {560, 450, 0, 1}, {400, 450, 0, 1},
  };
  game::data::FirstPersonBattles = 1;
  for (const Case& c : cases) {
    Advance(601);
    ClickFrame(c.x, c.y);
    EXPECT_EQ(game::data::Language, c.language) << c.x << ", " << c.y;
    EXPECT_EQ(game::data::FirstPersonBattles, c.firstPersonOff) << c.x << ", " << c.y;
  }
  EXPECT_TRUE(SettingsWritten());
}

TEST_F(Options, AcceptAfterAChangeWritesAndCleansUp) {
  Drag(300, 215, {4});
  DeleteSound(kSoundClick);
  GameSettings.soundVolume = 85;
  Advance(601);
  ClickFrame(400, 540);
  EXPECT_EQ(game::data::FrontEndState, kFrontEndMainMenu);
  EXPECT_TRUE(SettingsWritten());
  EXPECT_EQ(engine::sound::SoundVolume(kSoundClick), 85);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  for (int32_t n = 100; n <= 113; ++n) {
    EXPECT_EQ(SpriteExists(n), 0) << n;
    if (n != 102) EXPECT_EQ(ImageExists(n), 0) << n;
  }
  EXPECT_EQ(ImageExists(18), 1);  // the bar's picture is the shared button
  EXPECT_EQ(OptionsState().changed, 0);
  EXPECT_EQ(OptionsState().modeCount, 0);
}

}  // namespace
