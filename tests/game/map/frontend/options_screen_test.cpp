// The options screen as tables of clicks and drags at 800 x 600.
#include <gtest/gtest.h>

#include <vector>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "engine/commands/music.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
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

// Layout at 800 x 600: slider lines 400 px wide, 16 high, from the x right of
// their widest label (SliderX below, about 360 in English) at y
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

  // Where the slider lines begin (the camera line's sprite).
  int32_t SliderX() { return SpriteX(112); }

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
      {"camera", 113, 1, 4},     {"camera", 113, 100, 400}, {"unit", 111, 50, 200},  {"text", 109, 0, 0},
      {"battle", 107, 100, 400}, {"bonus", 105, 25, 100},   {"volume", 101, 80, 0},   {"volume", 101, 100, 400},
      {"camera", 113, 2.9f, 11},  // 11.6 truncated
  };  // x: from 25 px left of the line's start
  for (const Case& c : cases) {
    GameSettings.cameraSpeed = c.knob == 113 ? c.value : 50;
    GameSettings.unitMoveSpeed = c.knob == 111 ? c.value : 50;
    game::data::MapMouseDelay = c.knob == 109 ? static_cast<int32_t>(c.value) : 50;
    GameSettings.battleSpeed = c.knob == 107 ? static_cast<int32_t>(c.value) : 50;
    GameSettings.computerStrength = c.knob == 105 ? static_cast<int32_t>(c.value) : 50;
    GameSettings.soundVolume = c.knob == 101 ? static_cast<int32_t>(c.value) : 90;
    Frame();
    EXPECT_EQ(SpriteX(c.knob), SliderX() - 25 + c.x) << c.slider << " " << c.value;
  }
  EXPECT_EQ(SpriteY(113), 203);
  EXPECT_EQ(SpriteY(101), 473);
}

// The slider lines begin right of their longest label in either language,
// and the knob's whole way stays on the screen; the language and
// first-person buttons start right of their labels.
TEST_F(Options, LinesAndButtonsClearTheirLabelsInBothLanguages) {
  struct Case {
    int32_t language;
    const char* longestSliderLabel;
    const char* longestButtonLabel;
  };
  const Case cases[] = {
      {0, "-/+ production points bonus (PP) for AI:", "FPS battles:"},
      {1, "-/+ Produktionspunkte-Bonus (PP) f\xFCr KI:", "Ego-Shooter-Schlachten:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    game::data::Language = c.language;
    Frame();
    for (int32_t line : {100, 104, 106, 108, 110, 112}) {
      EXPECT_EQ(SpriteX(line), SliderX()) << line;
      EXPECT_LE(SpriteX(line) + 400, 800) << line;
    }
    EXPECT_GT(SliderX(), 80 + TextWidth(c.longestSliderLabel));
    // The knob at 0 and at 100 (volume 80 and 100).
    GameSettings.soundVolume = 100;
    Frame();
    EXPECT_LE(SpriteX(101) + SpriteWidth(101), 800);
    // The first button's left end takes a click, one pixel left of it none.
    Advance(601);
    game::data::FirstPersonBattles = 1;
    int32_t left = 0;
    for (int32_t x = 80; x < 400 && left == 0; ++x) {
      Advance(601);
      ClickFrame(x, 450);
      if (game::data::FirstPersonBattles == 0) left = x;
    }
    EXPECT_GT(left, 80 + TextWidth(c.longestButtonLabel));
  }
  game::data::Language = 0;
}

TEST_F(Options, DraggingMovesEachSliderByItsStep) {
  GameSettings.computerStrength = 50;
  Drag(500, 365, {10});
  EXPECT_EQ(GameSettings.computerStrength, 53);
  Drag(500, 365, {-10, -2, 0});
  EXPECT_EQ(GameSettings.computerStrength, 48);
  GameSettings.cameraSpeed = 50;
  Drag(500, 215, {10, 10});
  EXPECT_FLOAT_EQ(GameSettings.cameraSpeed, 58);
  GameSettings.unitMoveSpeed = 3;
  Drag(500, 245, {-10});
  EXPECT_FLOAT_EQ(GameSettings.unitMoveSpeed, 1);  // never below 1
  game::data::MapMouseDelay = 98;
  Drag(500, 275, {10});
  EXPECT_EQ(game::data::MapMouseDelay, 100);
  GameSettings.battleSpeed = 50;
  Drag(500, 305, {3});
  EXPECT_EQ(GameSettings.battleSpeed, 53);
  EXPECT_EQ(game::data::SideSwitchPause, 53 * 8000 / 100);
  // Off the line (below it) nothing moves.
  Drag(500, 317, {10});
  EXPECT_EQ(GameSettings.battleSpeed, 53);
  EXPECT_EQ(OptionsState().changed, 1);
}

TEST_F(Options, VolumeMovesOnePerMovingFrameWithin80To100) {
  PlayMusicFile("calvadine.mp3", kFrontEndMusic, 50);
  ASSERT_EQ(MusicPlaying(kFrontEndMusic), 1);
  GameSettings.soundVolume = 90;
  Drag(500, 485, {50, 1, 0, 7});
  EXPECT_EQ(GameSettings.soundVolume, 93);
  EXPECT_EQ(engine::music::MusicVolume(kFrontEndMusic), 65);
  Drag(500, 485, {30, 30, 30, 30, 30, 30, 30, 30});
  EXPECT_EQ(GameSettings.soundVolume, 100);
  Drag(500, 485, std::vector<int32_t>(25, -1));
  EXPECT_EQ(GameSettings.soundVolume, 80);
  EXPECT_EQ(engine::music::MusicVolume(kFrontEndMusic), 0);
  EXPECT_EQ(OptionsState().changed, 1);
}

TEST_F(Options, VolumeWithoutMusicIsNotAChange) {
  GameSettings.soundVolume = 90;
  Drag(500, 485, {5});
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
  Drag(500, 365, {10});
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
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
  EXPECT_EQ(game::data::FrontEndState, kFrontEndOptions);
}

TEST_F(Options, LanguageAndFirstPersonButtonsAreWrittenAtOnce) {
  struct Case {
    int32_t x, y;
    int32_t language, firstPersonOff;
  };
  const Case cases[] = {
      {246, 420, 0, 1}, {395, 420, 0, 1}, {245, 420, 0, 1}, {396, 420, 0, 1},  // the ends of ENGLISH, just outside
      {636, 420, 0, 1}, {635, 420, 1, 1}, {560, 420, 1, 1},                    // DEUTSCH
      // In German the left column stands right of "Ego-Shooter-Schlachten:".
      {320, 450, 1, 0}, {560, 450, 1, 1}, {440, 450, 1, 1},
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
  Drag(500, 215, {4});
  DeleteSound(kSoundClick);
  GameSettings.soundVolume = 85;
  Advance(601);
  ClickFrame(400, 540);
  EXPECT_EQ(game::data::FrontEndState, kFrontEndMainMenu);
  EXPECT_TRUE(SettingsWritten());
  EXPECT_EQ(engine::sound::SoundVolume(kSoundClick), 85);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
  for (int32_t n = 100; n <= 113; ++n) {
    EXPECT_EQ(SpriteExists(n), 0) << n;
    if (n != 102) { EXPECT_EQ(ImageExists(n), 0) << n; }
  }
  EXPECT_EQ(ImageExists(18), 1);  // the bar's picture is the shared button
  EXPECT_EQ(OptionsState().changed, 0);
  EXPECT_EQ(OptionsState().modeCount, 0);
}

}  // namespace
