// The front-end dispatcher, the main menu's clicks and the quit screen.
#include <gtest/gtest.h>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "engine/commands/core.h"
#include "game/data/globals.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace {

using namespace game::map;
using frontendtest::FrontEndFixture;
using game::data::FrontEndState;
using game::data::MenuClickTime;

class MainMenu : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    FrontEndState = kFrontEndMainMenu;
  }
};

// Item centres at 800 x 600: x 400, y 120, 180, 240, 420, 480.
TEST_F(MainMenu, FirstFrameTakesAClickAtOnce) {
  // No time has passed since this click, yet the next one counts: opening the menu sets the click
  // time to 0, and the clock is far more than 600 ms past that.
  MenuClickTime = static_cast<int32_t>(clock_.Now());  // a click just before
  ClickFrame(400, 120);
  EXPECT_EQ(FrontEndState, kFrontEndNewGame);
  // The accepted click stores its time. The two are exactly equal because the clock does not move
  // by itself here.
  EXPECT_EQ(MenuClickTime, static_cast<int32_t>(clock_.Now()));
  // Leaving the menu frees both the background bitmap and the picture made from it.
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
}

TEST_F(MainMenu, LaterClicksMustBeMoreThan600msApart) {
  Frame();  // first frame: nothing clicked
  ASSERT_EQ(BitmapExists(kMenuBackgroundBitmap), 1);
  // The background read once into a picture of the display's size.
  ASSERT_EQ(ImageExists(kScreenBackgroundImage), 1);
  EXPECT_EQ(ImageWidth(kScreenBackgroundImage), 800);
  EXPECT_EQ(ImageHeight(kScreenBackgroundImage), 600);
  MoveMouse(400, 530);  // below every item
  PressLeft();
  Frame();
  ReleaseButtons();
  EXPECT_EQ(MenuClickTime, 0);  // a click on nothing is not recorded
  MenuClickTime = static_cast<int32_t>(clock_.Now());
  // Exactly 600 ms is still too early; the one extra millisecond below makes it 601, and the click
  // counts. The refused click must not store its own time, or the second would come only 1 ms
  // after it.
  Advance(600);
  ClickFrame(400, 420);
  EXPECT_EQ(FrontEndState, kFrontEndMainMenu);
  Advance(1);
  ClickFrame(400, 420);
  EXPECT_EQ(FrontEndState, kFrontEndOptions);
}

// This is the menu's first frame, where a left click alone would open the new game screen, so the
// click delay cannot be what holds it back.
TEST_F(MainMenu, BothButtonsTogetherAreIgnored) {
  MoveMouse(400, 120);
  PressLeft();
  PressRight();
  Frame();
  ReleaseButtons();
  EXPECT_EQ(FrontEndState, kFrontEndMainMenu);
}

// The edges are tested in pairs, the last pixel that hits and the first that misses. For the first
// item the box runs over x 325-475 and y 115-142, both ends included.
TEST_F(MainMenu, HitBoxesOfTheItems) {
  struct Case {
    int32_t x, y;
    int32_t state;
  };
  const Case cases[] = {
      {400, 120, kFrontEndNewGame},   {400, 180, kFrontEndClientLobby}, {400, 240, kFrontEndHostLobby},
      {400, 420, kFrontEndOptions},   {400, 480, kFrontEndQuit},
      {325, 120, kFrontEndNewGame},   {475, 120, kFrontEndNewGame},     // 75 px beside the column
      {324, 120, kFrontEndMainMenu},  {476, 120, kFrontEndMainMenu},    // 76 px beside it
      {400, 115, kFrontEndNewGame},   {400, 114, kFrontEndMainMenu},    // 5 and 6 px above the label
      {400, 142, kFrontEndNewGame},   {400, 143, kFrontEndMainMenu},    // 22 and 23 px below
  };
  for (const Case& c : cases) {
    FrontEndState = kFrontEndMainMenu;
    // Puts more than 600 ms between the cases. After a miss the menu stays open, so its next frame
    // is not a first frame and the delay applies.
    Advance(1000);
    ClickFrame(c.x, c.y);
    EXPECT_EQ(FrontEndState, c.state) << c.x << ", " << c.y;
    // A miss leaves the menu open with its background loaded, so the checks for freed pictures
    // hold only after a hit.
    if (FrontEndState == kFrontEndMainMenu) continue;
    EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
    EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
  }
}

TEST_F(MainMenu, ReturningReloadsTheBackgroundAndClearsTheClickTime) {
  ClickFrame(400, 480);
  ASSERT_EQ(FrontEndState, kFrontEndQuit);
  clock_.SetStepPerRead(1);  // the quit screen's wait polls the clock
  // Moves well past the click that left the menu; the second advance below does the same for the
  // 1000 ms the quit screen asks for.
  Advance(2000);
  Frame();  // the quit screen opens
  ASSERT_EQ(BitmapExists(kMenuBackgroundBitmap), 1);
  Advance(2000);
  ClickFrame(320, 540);  // CANCEL
  EXPECT_EQ(FrontEndState, kFrontEndMainMenu);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
  // Only this frame opens the menu again; CANCEL changed the state and freed the pictures, but
  // loaded nothing.
  Frame();
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 1);
  EXPECT_EQ(MenuClickTime, 0);
}

// Runs without the fixture, so a state that wrongly reached a screen would work on an engine that
// was never started.
TEST(FrontEndDispatch, UnlistedStatesRunNothing) {
  for (int32_t state : {0, 5, 8, 9, 13, 15, -1}) {
    FrontEndState = state;
    RunFrontEnd();  // no engine: a screen would need one
    EXPECT_EQ(FrontEndState, state);
  }
}

TEST(FrontEndDispatch, OtherScreensGoThroughTheirHooks) {
  int calls[5] = {};
  FrontEndHooks hooks;
  hooks.runClientLobby = [&] { ++calls[0]; };
  hooks.runHostLobby = [&] { ++calls[1]; };
  hooks.runLoadScreen = [&] { ++calls[2]; };
  hooks.runEndOfGameScreen = [&] { ++calls[3]; };
  hooks.runSaveScreen = [&] { ++calls[4]; };
  SetFrontEndHooks(hooks);
  // State 3 comes twice, so its counter ends at 2 and the other four at 1: a hook runs once per
  // frame, not once per change of state.
  for (int32_t state : {3, 4, 7, 11, 12, 3}) {
    FrontEndState = state;
    RunFrontEnd();
  }
  EXPECT_EQ(calls[0], 2);
  EXPECT_EQ(calls[1], 1);
  EXPECT_EQ(calls[2], 1);
  EXPECT_EQ(calls[3], 1);
  EXPECT_EQ(calls[4], 1);
  // The hooks hold references to the local calls array, so they must be taken out before this test
  // returns.
  SetFrontEndHooks({});
  FrontEndState = 3;
  RunFrontEnd();  // no hook: nothing
  EXPECT_EQ(FrontEndState, 3);
}

// Opens the quit screen in SetUp, so each test's click falls on a later frame. The clock then
// moves with every read, because the wait after QUIT polls it and would never end on a standing
// clock.
class QuitScreen : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    FrontEndState = kFrontEndQuit;
    MenuClickTime = static_cast<int32_t>(clock_.Now());  // the click that opened it
    clock_.SetStepPerRead(1);
    Frame();
  }
};

// Buttons at 800 x 600: CANCEL (320, 540), QUIT VALTORIA (480, 540).
TEST_F(QuitScreen, IgnoresAClickWithin1000ms) {
  ClickFrame(480, 540);
  EXPECT_EQ(game::data::GameState, 0);
  EXPECT_EQ(FrontEndState, kFrontEndQuit);
}

TEST_F(QuitScreen, QuitEndsTheMainLoopAfterItsWait) {
  // The reads add their own milliseconds to these 1000, which takes the click past the limit.
  Advance(1000);
  const uint32_t before = clock_.Now();
  ClickFrame(480, 540);
  EXPECT_EQ(game::data::GameState, game::data::kGameStateQuit);
  // The wait runs inside the clicked frame, so the whole second has passed by the time ClickFrame
  // returns.
  EXPECT_GE(clock_.Now() - before, 1000u);
}

TEST_F(QuitScreen, CancelReturnsToTheMenu) {
  Advance(1001);
  ClickFrame(320, 540);
  EXPECT_EQ(FrontEndState, kFrontEndMainMenu);
  EXPECT_EQ(game::data::GameState, 0);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
}

}  // namespace
