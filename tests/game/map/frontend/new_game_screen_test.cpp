// The single-player set-up and the language screen at 800 x 600.
#include <gtest/gtest.h>

#include <vector>

#include "engine/commands/bitmap.h"
#include "engine/commands/image.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/sounds.h"
#include "platform/fs.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace {

using namespace game::map;
using frontendtest::FrontEndFixture;
namespace gd = game::data;

// Key and scan code go together in pairs, since Key() passes both to PressKey and ReleaseKey.
constexpr int32_t kReturnKey = 0x0D, kReturnScan = 28, kSpaceKey = 0x20, kSpaceScan = 57;

// Columns X2 200, X3 320, X4 440, X5 560; lines 1 30, 2 90, 3 150, 4 210,
// 5 270, 6 330, 7 390, 8 450.
class NewGame : public FrontEndFixture {
 protected:
  // The hooks only record what the screen asks for, so a test can check a start or a load without
  // running a game. The first Frame opens the screen and lays it out before a test looks at
  // sprites. The clock then moves a full second, so that the opening does not hold up the first
  // click.
  void SetUp() override {
    FrontEndFixture::SetUp();
    FillSetupTables();
    FrontEndHooks hooks;
    hooks.startGame = [this](int32_t scenario) { started_.push_back(scenario); };
    hooks.loadSavedGame = [this](int32_t slot) {
      loads_.push_back(slot);
      // Read through this at the time of the call, so a test can switch between refusing and
      // accepting from one click to the next.
      return loadAccepted_;
    };
    hooks.drawInvalidFileBox = [this] { ++invalidBoxes_; };
    SetFrontEndHooks(hooks);
    gd::FrontEndState = kFrontEndNewGame;
    gd::ComputerOnlyGame = 0;
    // Both start at 1 so that the start test can see them cleared; from 0 its checks would pass
    // without any work done.
    gd::NetworkGame = 1;
    gd::LobbyOption2 = 1;
    Frame();
    Advance(1000);
  }
  void TearDown() override {
    // The hooks capture this, so they have to go before the fixture does.
    SetFrontEndHooks({});
    FrontEndFixture::TearDown();
  }
  // The menus ignore a click within 600 ms of the one before; 601 makes each call here count
  // however closely the test strings them together.
  void Click(int32_t x, int32_t y) {
    Advance(601);
    ClickFrame(x, y);
  }
  // The key is down for exactly one frame, and the release comes after it, so the next Frame
  // already sees the key up.
  void Key(int32_t key, int32_t scan) {
    PressKey(key, scan);
    Frame();
    ReleaseKey(key, scan);
  }
  // The flag's sprite goes by the same number as its image, so this value serves for the sprite
  // calls too. It is read afresh on each call because the screens may change it.
  int32_t Flag(int32_t nation) { return gd::NationTable[nation].flagImage; }

  std::vector<int32_t> started_, loads_;
  bool loadAccepted_ = true;
  int invalidBoxes_ = 0;
};

// Scenario 0 offers five nations, two to a line. A flag's sprite lies 25 left of and 45 above its
// grid point, so nation 0 at (200, 150) has its corner at (175, 105).
TEST_F(NewGame, ScenariosAndNationsFollowTheGrid) {
  EXPECT_EQ(NewGameSetupState().chosenScenario, 0);  // the first shown
  struct Place {
    int32_t nation, x, y;
  };
  const Place places[] = {{0, 200, 150}, {1, 320, 150}, {2, 200, 210}, {3, 320, 210}, {4, 200, 270}};
  for (const Place& p : places) {
    ASSERT_EQ(SpriteExists(Flag(p.nation)), 1) << p.nation;
    EXPECT_EQ(SpriteX(Flag(p.nation)), p.x - 25) << p.nation;
    EXPECT_EQ(SpriteY(Flag(p.nation)), p.y - 45) << p.nation;
  }
  // Only the chosen scenario's nations have sprites; nation 5 belongs to scenario 1 and appears
  // once that is chosen and a frame has run.
  EXPECT_EQ(SpriteExists(Flag(5)), 0);
  Click(320, 90);  // the second scenario's button (column 3)
  EXPECT_EQ(NewGameSetupState().chosenScenario, 1);
  Frame();
  ASSERT_EQ(SpriteExists(Flag(5)), 1);
  EXPECT_EQ(SpriteX(Flag(5)), 175);
  EXPECT_EQ(SpriteY(Flag(5)), 105);
  Click(440, 90);
  EXPECT_EQ(NewGameSetupState().chosenScenario, 2);
  Click(560, 90);  // column 5: no scenario there
  EXPECT_EQ(NewGameSetupState().chosenScenario, 2);
}

TEST_F(NewGame, ScenarioWithoutAStartYearIsNotShown) {
  // A start year of 0 hides the scenario, and the others close up to the left: scenario 1 moves to
  // x 200 and scenario 2 to x 320.
  gd::ScenarioTable[0].turnYear = 0;
  // With -1 nothing is chosen, and the next frame must pick the first scenario that is shown, here
  // 1 and not 0.
  NewGameSetupState().chosenScenario = -1;
  Frame();
  EXPECT_EQ(NewGameSetupState().chosenScenario, 1);  // now in column 2
  Click(320, 90);
  EXPECT_EQ(NewGameSetupState().chosenScenario, 2);
}

// A chosen nation is drawn faint (alpha 85) and an unchosen one solid (255), the reverse of the
// language screen. The clicks also mark out the hit box around (200, 210): y 170 and the corner
// (225, 240) still count, x 226 does not.
TEST_F(NewGame, FlagsToggleTheNationAndItsAlpha) {
  Click(200, 210 - 40);  // nation 2, top of its hit box
  EXPECT_EQ(gd::NationTable[2].playerControl, 1);
  EXPECT_EQ(SpriteAlpha(Flag(2)), 85);
  Click(225, 240);  // bottom right corner
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
  EXPECT_EQ(SpriteAlpha(Flag(2)), 255);
  Click(226, 210);  // beside it
  EXPECT_EQ(gd::NationTable[2].playerControl, 0);
}

// START with no nation chosen opens a question instead of a game. ComputerOnlyGame goes to 1 as
// the box opens, not when the player agrees; Return puts it back to 0, while Space keeps it and
// starts the game with no local nation (-1).
TEST_F(NewGame, StartWithoutANationAsksFirst) {
  Click(200, 450);  // START
  EXPECT_EQ(gd::ComputerOnlyGame, 1);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNewGame);
  EXPECT_EQ(gd::PlayerNation, -1);
  Key(kReturnKey, kReturnScan);  // closes the box, starts nothing
  EXPECT_EQ(gd::ComputerOnlyGame, 0);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNewGame);
  EXPECT_TRUE(started_.empty());
  Click(200, 450);
  ASSERT_EQ(gd::ComputerOnlyGame, 1);
  Key(kSpaceKey, kSpaceScan);
  ASSERT_EQ(started_, std::vector<int32_t>{0});
  EXPECT_EQ(gd::ComputerOnlyGame, 1);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNone);
  EXPECT_EQ(gd::LocalNation, -1);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
}

// Choices survive a change of scenario, so nations 5 and 3 are both on at START. Nation 3 becomes
// the player although 5 was clicked first.
TEST_F(NewGame, StartHandsTheNewGamesValuesToTheGameStart) {
  Click(320, 90);      // scenario 1
  Click(200, 150);     // nation 5, the only one it offers
  Click(200, 90);      // back to scenario 0: nation 5 stays chosen
  Click(320, 210);     // nation 3
  EXPECT_EQ(gd::NationTable[5].playerControl, 1);
  Click(200, 450);
  ASSERT_EQ(started_, std::vector<int32_t>{0});
  EXPECT_EQ(gd::PlayerNation, 3);
  EXPECT_EQ(gd::LocalNation, 3);
  EXPECT_EQ(gd::ComputerOnlyGame, 0);
  EXPECT_EQ(gd::SinglePlayerGame, 1);
  // This and LobbyOption2 were set to 1 in SetUp, so the start itself must have cleared them.
  EXPECT_EQ(gd::NetworkGame, 0);
  EXPECT_EQ(gd::LobbyOption2, 0);
  EXPECT_EQ(gd::ScenarioIndex, 0);
  EXPECT_EQ(gd::LobbyValue, 10);
  EXPECT_EQ(gd::GameState, 1);
  EXPECT_EQ(gd::TurnMonth, 9);
  EXPECT_EQ(gd::TurnYear, 1939);
  EXPECT_EQ(gd::ProductionOneTurn, 0);
  EXPECT_EQ(gd::FrontEndState, kFrontEndNone);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
  for (int n = 0; n < 5; ++n) EXPECT_EQ(SpriteExists(Flag(n)), 0) << n;
}

// Nation 5 is the only one chosen, and it becomes the player even though scenario 2 has no flag
// for it. START lies 180 below the last nation line: 150 + 180 = 330 here, 270 + 180 = 450 for
// scenario 0.
TEST_F(NewGame, NationOfAnotherScenarioCanBecomeThePlayer) {
  Click(320, 90);
  Click(200, 150);  // nation 5
  Click(440, 90);   // scenario 2 does not offer it
  Click(200, 330);  // one nation line: START on line 6
  ASSERT_EQ(started_, std::vector<int32_t>{2});
  EXPECT_EQ(gd::PlayerNation, 5);
  EXPECT_EQ(gd::TurnYear, 1945);
}

TEST_F(NewGame, CancelResetsEveryNation) {
  Click(200, 150);
  // Set straight in the table and not by a click, to prove that CANCEL clears the whole table and
  // not just the nations clicked on the screen.
  gd::NationTable[30].playerControl = 1;
  Click(320, 90);
  Click(560, 330);  // CANCEL, on line 6 below the one nation line
  EXPECT_EQ(gd::FrontEndState, kFrontEndMainMenu);
  for (int n = 0; n < gd::kNationCount; ++n) EXPECT_EQ(gd::NationTable[n].playerControl, 0) << n;
  EXPECT_EQ(NewGameSetupState().chosenScenario, 0);
  EXPECT_EQ(NewGameSetupState().mode, 2);
  EXPECT_TRUE(started_.empty());
}

TEST_F(NewGame, LoadGameOpensTheLoadScreen) {
  Click(560, 30);
  EXPECT_EQ(NewGameSetupState().mode, 1);
  EXPECT_EQ(gd::FrontEndState, kFrontEndLoad);
  // The return state tells the load screen which screen it was opened from.
  EXPECT_EQ(gd::FrontEndReturnState, kFrontEndNewGame);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
}

TEST_F(NewGame, SceneResetMakesTheSetUpANewGameAgain) {
  Click(560, 30);  // LOAD GAME: continue mode
  ASSERT_EQ(NewGameSetupState().mode, 1);
  // No frame runs in between, so the change from mode 1 to 2 is the work of this call alone.
  ResetNewGameSetupMode();
  EXPECT_EQ(NewGameSetupState().mode, 2);
}

TEST_F(NewGame, ContinuingWithoutASavedGameIsANewGame) {
  NewGameSetupState().mode = 1;
  // Slot -1 means no saved game is chosen; one frame is enough to drop continue mode.
  gd::ChosenSaveSlot = -1;
  Frame();
  EXPECT_EQ(NewGameSetupState().mode, 2);
}

// In continue mode START goes to the load hook with the chosen slot, never to startGame. A refusal
// keeps the screen and its pictures, plays the refusal sound and draws the box again on each frame
// until a click, which is why the count grows by one per frame and stays at 2 after the second
// START.
TEST_F(NewGame, RefusedLoadStaysOnTheSetUp) {
  NewGameSetupState().mode = 1;
  gd::ChosenSaveSlot = 3;
  Click(200, 150);  // nation 0
  loadAccepted_ = false;
  Click(200, 450);
  EXPECT_EQ(loads_, std::vector<int32_t>{3});
  EXPECT_EQ(gd::FrontEndState, kFrontEndNewGame);
  EXPECT_EQ(SoundPlaying(kSoundRefused), 1);
  EXPECT_EQ(invalidBoxes_, 1);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 1);
  Frame();
  EXPECT_EQ(invalidBoxes_, 2);  // shown until the next click
  loadAccepted_ = true;
  Click(200, 450);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(loads_, (std::vector<int32_t>{3, 3}));
  EXPECT_EQ(gd::FrontEndState, kFrontEndNone);
  EXPECT_EQ(invalidBoxes_, 2);
  EXPECT_TRUE(started_.empty());
}

class Language : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    FillSetupTables();
    gd::FrontEndState = kFrontEndLanguage;
    Frame();
    Advance(1000);
  }
  // The file's existence stands for a write, which works only because a test begins without one.
  bool SettingsWritten() { return platform::fs::Exists(gd::SettingsFilePath()); }
};

// English flag (nation 3) at (175, 330), German flag (nation 0) at (615, 90),
// the button at (400, 510). A flag answers over its whole picture.
TEST_F(Language, EachFlagChoosesOnlyTheButtonStores) {
  EXPECT_EQ(gd::NationTable[0].flagImage, 150 + 60);  // cut from cell 60 while open
  ASSERT_EQ(ImageExists(210), 1);
  // Both numbers are kept here because leaving the screen changes nation 0's entry to 211, and the
  // checks at the end still need the sprite that was numbered 210.
  const int32_t english = gd::NationTable[3].flagImage, german = 210;
  ASSERT_EQ(SpriteExists(english), 1);
  EXPECT_EQ(SpriteX(english), 175);
  EXPECT_EQ(SpriteY(english), 330);
  EXPECT_EQ(SpriteX(german), 615);
  EXPECT_EQ(SpriteY(german), 90);

  Advance(601);
  ClickFrame(640, 95);  // German flag, top of its band
  EXPECT_EQ(gd::Language, 1);
  EXPECT_EQ(SpriteAlpha(german), 255);
  EXPECT_EQ(SpriteAlpha(english), 85);
  Advance(601);
  ClickFrame(200, 330 + SpriteHeight(english) + 1);  // just below the English flag
  EXPECT_EQ(gd::Language, 1);
  Advance(601);
  ClickFrame(175, 330 + SpriteHeight(english) - 2);  // the flag's lower edge
  EXPECT_EQ(gd::Language, 0);
  EXPECT_EQ(SpriteAlpha(english), 255);
  EXPECT_EQ(SpriteAlpha(german), 85);
  Advance(601);
  ClickFrame(640, 95);
  // Three choices have been made by now and none reached the file; only the button below writes
  // it.
  EXPECT_FALSE(SettingsWritten());
  EXPECT_EQ(gd::FrontEndState, kFrontEndLanguage);

  Advance(601);
  ClickFrame(400, 510);
  EXPECT_EQ(gd::FrontEndState, kFrontEndMainMenu);
  EXPECT_TRUE(SettingsWritten());
  EXPECT_EQ(gd::Language, 1);
  EXPECT_EQ(gd::NationTable[0].flagImage, 150 + 61);
  EXPECT_EQ(SpriteExists(english), 0);
  EXPECT_EQ(SpriteExists(german), 0);
  EXPECT_EQ(BitmapExists(kMenuBackgroundBitmap), 0);
  EXPECT_EQ(ImageExists(kScreenBackgroundImage), 0);
}

// The second click lands on the English flag, which would set 0, but comes just 300 ms after the
// first, so German (1) stays.
TEST_F(Language, ClicksWithin600msAreIgnored) {
  Advance(601);
  ClickFrame(640, 95);
  ASSERT_EQ(gd::Language, 1);
  Advance(300);
  ClickFrame(175, 360);
  EXPECT_EQ(gd::Language, 1);
}

}  // namespace
