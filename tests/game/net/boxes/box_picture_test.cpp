// The lost-player box as the player sees it, in English and German, on the
// offscreen device against reference pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/text.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/device.h"
#include "tests/support/game_engine.h"
#include "tests/support/reference_picture.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

// The engine is started once for the whole suite on a fake clock, while each test installs fresh
// hooks that only record: the box's wait adds to waited_ and its text style reset counts in
// resets_. The tests then check the pixels read back from the back buffer, or the lines of the
// boxes without drawing them.
class NetBoxPicture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { started_ = testsupport::StartGameEngine(clock_, true); }
  static void TearDownTestSuite() {
    if (started_) engine::core::ShutdownEngine();
    engine::core::ResetEngineForTests();
    platform::SetClock(nullptr);
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gn::Hooks().wait = [this](int32_t ms) { waited_ += ms; };
    gn::TickHooksRecord().resetTextStyle = [this] { ++resets_; };
    // The two names differ so that a mix-up of languages shows: language 1 must give empireName,
    // language 0 empireNameEngl.
    std::strcpy(gd::NationTable[3].empireName, "Frankreich");
    std::strcpy(gd::NationTable[3].empireNameEngl, "France");
    SetDisplayMode(800, 600, 32);
    SetTextFont("Arial");
    SetTextSize(16);
    ClearScreen(RGB(30, 40, 60));
  }
  void TearDown() override {
    // The hooks hold lambdas that capture this fixture object, so they must be emptied before it
    // is destroyed.
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gd::Language = 0;
  }
  static std::vector<uint32_t> Screen() {
    platform::Device* d = GetDirect3DDevice();
    return d->ReadPixels(d->GetBackBuffer());
  }
  static platform::FakeClock clock_;
  static bool started_;
  int32_t waited_ = 0;
  int resets_ = 0;
};
platform::FakeClock NetBoxPicture::clock_;
bool NetBoxPicture::started_ = false;

TEST_F(NetBoxPicture, ALostPlayerInEnglishAndGerman) {
  struct Case {
    int32_t language;
    const char* reference;
  } cases[] = {{0, "net_lost_player_en"}, {1, "net_lost_player_de"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    ClearScreen(RGB(30, 40, 60));
    gd::Language = c.language;
    // The counters would carry over from the first case: without this the second would read 10000
    // ms and two resets.
    waited_ = 0;
    resets_ = 0;
    gn::ShowLostPlayerBox(3);
    EXPECT_EQ(waited_, 5000);
    EXPECT_EQ(resets_, 1);
    const auto pixels = Screen();
    // The box: yellow, 400 x 200 around the centre; outside it the screen as it was.
    EXPECT_EQ(pixels[static_cast<size_t>(300 - 95) * 800 + 400 - 195] & 0xFFFFFF, 0xFFFF00u);
    // Pixel (x, y) is at y * 800 + x. The box covers x 200 to 599 and y 200 to 399, so (599, 399)
    // is its last pixel, while (400, 199) and (601, 300) lie just outside and keep RGB(30, 40,
    // 60), which is 0x1E283C. The mask drops the top byte.
    EXPECT_EQ(pixels[static_cast<size_t>(300 + 99) * 800 + 400 + 199] & 0xFFFFFF, 0xFFFF00u);
    EXPECT_EQ(pixels[static_cast<size_t>(300 - 101) * 800 + 400] & 0xFFFFFF, 0x1E283Cu);
    EXPECT_EQ(pixels[static_cast<size_t>(300) * 800 + 400 + 201] & 0xFFFFFF, 0x1E283Cu);
    testsupport::CompareWithReference(pixels, 800, 600, c.reference, 8);
  }
}

TEST_F(NetBoxPicture, TheLinesOfTheBoxesInBothLanguages) {
  gd::Language = 1;
  const auto player = gn::LostPlayerLines(3);
  ASSERT_EQ(player.size(), 5u);
  EXPECT_EQ(player[0].text, "MITSPIELER VERLOREN !!!");
  EXPECT_EQ(player[3].text, "Frankreich");
  // \xF6 is the single-byte Latin-1 o with umlaut; the escape ends there because g is no hex
  // digit.
  EXPECT_EQ(gn::LostGameLines()[1].text, "Es besteht wom\xF6glich ein Verbindungsproblem zum Server.");
  gd::Language = 0;
  EXPECT_EQ(gn::LostPlayerLines(3)[3].text, "France");
  const auto game = gn::LostGameLines();
  ASSERT_EQ(game.size(), 3u);
  EXPECT_EQ(game[0].offset, -50);
  EXPECT_EQ(game[0].text, "NETWORK GAME LOST !!!");
  EXPECT_EQ(game[2].offset, 25);
}

}  // namespace
