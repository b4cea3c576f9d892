// What the player sees of the tick's own pictures, in English and German, on
// the offscreen device against reference pictures: the box of a client whose
// host is lost, and the host's short break while its clients lag far behind.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/sound.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/text.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/device.h"
#include "tests/support/game_engine.h"
#include "tests/support/reference_picture.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

// The clear colour RGB(30, 40, 60) written as 0xRRGGBB: 30 is 1E, 40 is 28, 60 is 3C. It must
// follow the ClearScreen calls below, or the background checks compare with the wrong colour.
constexpr uint32_t kBackground = 0x1E283Cu;

class TickPicture : public ::testing::Test {
 protected:
  // The engine starts once for the whole suite, so the clock it is given is static too and
  // outlives the single fixture objects.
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
    // Adds up the time asked for without moving clock_, so a break of 10 s costs the test no time
    // and its length is read from waited_.
    gn::Hooks().wait = [this](int32_t ms) { waited_ += ms; };
    gn::TickHooksRecord().resetTextStyle = [this] { ++resets_; };
    gn::TickHooksRecord().leaveGameToMenu = [this] { ++left_; };
    SetDisplayMode(800, 600, 32);
    SetTextFont("Arial");
    SetTextSize(16);
    SetTextTransparent();
    SetInk(RGB(255, 255, 255), RGB(0, 0, 0));
    ClearScreen(RGB(30, 40, 60));
  }
  // The hooks capture this fixture, so they must be gone before it is destroyed. The game's
  // globals go back to zero so that the next test does not start as a network host.
  void TearDown() override {
    gn::ClearNetBuffers();
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gd::Language = 0;
    gd::NetworkGame = gd::NetworkHost = 0;
    gd::PhaseCode = 0;
    gd::MaxLatency = 0;
  }
  static std::vector<uint32_t> Screen() {
    platform::Device* d = GetDirect3DDevice();
    return d->ReadPixels(d->GetBackBuffer());
  }
  // The pixels lie row by row, 800 to a row: (205, 205) is entry 205 * 800 + 205 = 164205. The
  // mask drops the top byte, so colours compare as plain 0xRRGGBB.
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * 800 + static_cast<size_t>(x)] & 0xFFFFFFu;
  }
  static platform::FakeClock clock_;
  static bool started_;
  int32_t waited_ = 0;
  int resets_ = 0;
  int left_ = 0;
};
platform::FakeClock TickPicture::clock_;
bool TickPicture::started_ = false;

TEST_F(TickPicture, TheLostGameBoxInEnglishAndGerman) {
  struct Case {
    int32_t language;
    const char* reference;
  } cases[] = {{0, "net_lost_game_en"}, {1, "net_lost_game_de"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    ClearScreen(RGB(30, 40, 60));
    gd::Language = c.language;
    // Both languages run in one fixture, so the counters start again here; otherwise the second
    // pass would expect 10000 and find 20000.
    waited_ = resets_ = left_ = 0;
    // The game's sound 11 (the refusal sound of the title's set) goes with the box.
    LoadSound("files\\media\\sounds\\error-notAllowed.wav", 11);
    ASSERT_EQ(SoundExists(11), 1);
    gn::LeaveLostGame("a test");
    EXPECT_EQ(SoundPlaying(11), 1);
    // Number 11 is freed again so that the German pass loads its own sound and does not find the
    // English one still playing.
    StopSound(11);
    DeleteSound(11);
    EXPECT_EQ(waited_, 10000);
    EXPECT_EQ(resets_, 1);
    EXPECT_EQ(left_, 1);
    const auto pixels = Screen();
    // The frame is yellow at (205, 205) and (599, 399), while (400, 199) and (601, 300) just
    // outside still show the background. This pins the box's place before the whole picture is
    // compared.
    EXPECT_EQ(At(pixels, 400 - 195, 300 - 95), 0xFFFF00u);
    EXPECT_EQ(At(pixels, 400 + 199, 300 + 99), 0xFFFF00u);
    EXPECT_EQ(At(pixels, 400, 300 - 101), kBackground);
    EXPECT_EQ(At(pixels, 400 + 201, 300), kBackground);
    testsupport::CompareWithReference(pixels, 800, 600, c.reference, 8);
  }
}

TEST_F(TickPicture, TheHostsShortBreakInEnglishAndGerman) {
  struct Case {
    int32_t language;
    const char* reference;
  } cases[] = {{0, "net_latency_break_en"}, {1, "net_latency_break_de"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    ClearScreen(RGB(30, 40, 60));
    SetTextTransparent();
    gd::Language = c.language;
    gd::NetworkGame = 1;
    gd::NetworkHost = 1;
    gd::PhaseCode = 50;
    gd::MaxLatency = 95000;
    // The second language must not carry on from the tick state that the first one's break left
    // behind.
    gn::ResetNetTick();
    clock_.Advance(200);
    waited_ = 0;
    gn::RunNetTick();
    EXPECT_EQ(waited_, 10000);
    // 95000 less the 10000 waited and a further 100 leaves 84900.
    EXPECT_EQ(gd::MaxLatency, 84900);
    const auto pixels = Screen();
    // The text stands on its own background, centred; the corners stay as they were.
    EXPECT_EQ(At(pixels, 0, 0), kBackground);
    EXPECT_EQ(At(pixels, 799, 599), kBackground);
    // Counts the pixels of row 300 that differ from the background. The text's own background
    // counts as well as its letters, which is why more than 300 of 800 can be asked for.
    int changed = 0;
    for (int x = 0; x < 800; ++x) changed += At(pixels, x, 300) != kBackground ? 1 : 0;
    EXPECT_GT(changed, 300) << "an opaque line of text across the centre";
    EXPECT_EQ(At(pixels, 400, 300 - 40), kBackground);
    testsupport::CompareWithReference(pixels, 800, 600, c.reference, 8);
  }
}

}  // namespace
