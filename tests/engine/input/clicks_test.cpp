// Mouse clicks as the game reads them once a frame: window input comes from a
// frame script, and every frame runs as the game's loop runs it (the game's
// step reads the mouse, then the frame pumps the window's events, takes the
// input step, presents and pumps again).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/commands/input.h"
#include "engine/core/core.h"
#include "engine/input/input.h"
#include "platform/events.h"
#include "platform/scripted_events.h"
#include "platform/services.h"

namespace {

struct Reading {
  int32_t held = 0;     // MouseClick
  int32_t clicked = 0;  // MouseClicked
  int32_t key = 0;      // ReturnKey
  uint8_t typed = 0;    // the typed character held
};

class ClickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::CoreData* core = engine::core::GetCoreData();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::input::Constructor();
    engine::input::PassCoreData(core);
    previousSource_ = platform::GetEventSource();
  }
  void TearDown() override {
    engine::input::Destructor();
    platform::SetEventSource(previousSource_);
    platform::SetClock(nullptr);
    platform::ClearPushedEvents();
  }

  static void Pump() {
    platform::Event e;
    while (platform::PollEvent(e)) engine::core::EngineWindowProc(e);
  }

  // Runs `frames` frames of the script; in the frames marked in `quiet` the
  // game's step does not read the mouse.
  std::vector<Reading> Play(const std::string& script, int frames, std::vector<bool> quiet = {}) {
    std::string error;
    std::optional<platform::FrameScript> parsed = platform::ParseFrameScript(script, error);
    EXPECT_TRUE(parsed.has_value()) << error;
    if (!parsed) return {};
    platform::InstallFrameScript(std::move(*parsed), "");
    std::vector<Reading> readings;
    for (int f = 0; f < frames; ++f) {
      Reading r;
      if (f >= static_cast<int>(quiet.size()) || !quiet[f]) {
        // The map reads the click first, the rest of the step the buttons held.
        r.clicked = MouseClicked();
        r.held = MouseClick();
        r.key = ReturnKey();
        r.typed = engine::core::LastTypedChar();
      }
      readings.push_back(r);
      Pump();
      engine::input::Update();
      engine::core::AgeTypedChar();
      platform::NoteFramePresented(31);
      Pump();
    }
    return readings;
  }

  // Presses and releases of the left button as the frames' readings show them.
  static void CountEdges(const std::vector<Reading>& readings, int& presses, int& releases, int& clicks) {
    presses = releases = clicks = 0;
    int32_t before = 0;
    for (const Reading& r : readings) {
      if ((r.held & 1) && !(before & 1)) ++presses;
      if (!(r.held & 1) && (before & 1)) ++releases;
      if (r.clicked & 1) ++clicks;
      before = r.held;
    }
  }

 private:
  platform::EventSource* previousSource_ = nullptr;
};

TEST_F(ClickTest, EveryPressAndReleaseIsSeenOnceWhateverItsLength) {
  struct Case {
    const char* name;
    const char* script;
    int presses;
  };
  const Case cases[] = {
      // Down and up between two frames of the game.
      {"shorter than a frame", "5 move 100 100\n5 down left\n5 up left\n", 1},
      // Held for 20 frames (more than half a second at 32 frames a second).
      {"held long", "5 down left\n25 up left\n", 1},
      {"held one frame", "5 down left\n6 up left\n", 1},
      // Two whole clicks between two frames.
      {"double click in one frame", "5 down left\n5 up left\n5 down left\n5 up left\n", 2},
      // A second press while the first is held is the same press.
      {"repeated down", "5 down left\n6 down left\n9 up left\n", 1},
  };
  for (const Case& c : cases) {
    const std::vector<Reading> readings = Play(c.script, 40);
    int presses = 0, releases = 0, clicks = 0;
    CountEdges(readings, presses, releases, clicks);
    EXPECT_EQ(presses, c.presses) << c.name;
    EXPECT_EQ(releases, c.presses) << c.name;
    EXPECT_EQ(clicks, c.presses) << c.name;
    EXPECT_EQ(readings.back().held, 0) << c.name;
  }
}

// Keys likewise: a tap of Return, and of a letter with its typed character,
// is seen in exactly one run of frames whatever its length.
TEST_F(ClickTest, EveryKeyTapIsSeenOnceWhateverItsLength) {
  struct Case {
    const char* name;
    const char* script;
    int frames;  // frames that see the key held
  };
  const Case cases[] = {
      {"shorter than a frame", "5 key 13 28\n5 char 13\n5 keyup 13 28\n", 1},
      {"held one frame", "5 key 13 28\n5 char 13\n6 keyup 13 28\n", 1},
      {"held long", "5 key 13 28\n5 char 13\n25 keyup 13 28\n", 20},
  };
  for (const Case& c : cases) {
    const std::vector<Reading> readings = Play(c.script, 40);
    int held = 0, typed = 0, runs = 0;
    bool before = false;
    for (const Reading& r : readings) {
      held += r.key;
      typed += r.typed == 13 ? 1 : 0;
      if (r.key && !before) ++runs;
      before = r.key != 0;
    }
    EXPECT_EQ(runs, 1) << c.name;
    EXPECT_EQ(held, c.frames) << c.name;
    EXPECT_EQ(typed, c.frames) << c.name;
    EXPECT_EQ(readings.back().key, 0) << c.name;
    EXPECT_EQ(readings.back().typed, 0) << c.name;
  }
  // A tap while nobody reads the keys is over when they are read again.
  std::vector<bool> quiet(15, true);
  for (const Reading& r : Play("5 key 13 28\n5 char 13\n5 keyup 13 28\n", 30, quiet)) {
    EXPECT_EQ(r.key, 0);
    EXPECT_EQ(r.typed, 0);
  }
}

TEST_F(ClickTest, ClickOfEachButtonCarriesItsBits) {
  const std::vector<Reading> readings = Play("5 down right\n5 up right\n12 down left\n12 down right\n14 up left\n"
                                             "14 up right\n",
                                             30);
  std::vector<int32_t> clicks;
  for (const Reading& r : readings)
    if (r.clicked) clicks.push_back(r.clicked);
  EXPECT_EQ(clicks, (std::vector<int32_t>{2, 3}));
}

TEST_F(ClickTest, ClicksWhileNobodyAsksAreNotReplayedLater) {
  // The game's step does not read the mouse in frames 0-14 (a loading
  // screen): the click of frame 5 is over when it reads again.
  std::vector<bool> quiet(15, true);
  const std::vector<Reading> readings = Play("5 down left\n5 up left\n", 30, quiet);
  for (size_t f = 15; f < readings.size(); ++f) {
    EXPECT_EQ(readings[f].held, 0) << f;
    EXPECT_EQ(readings[f].clicked, 0) << f;
  }
  // A button still held then is held, but no new click.
  const std::vector<Reading> held = Play("5 down left\n25 up left\n", 30, quiet);
  EXPECT_EQ(held[16].held, 1);
  for (const Reading& r : held) EXPECT_EQ(r.clicked, 0);
}

TEST_F(ClickTest, ReleaseReadAtOnceAfterThePressWasRead) {
  // Input handled without frames (a waiting loop that pumps and reads):
  // a press read once lets its release through at the next event.
  platform::Event e;
  e.type = platform::EventType::ButtonDown;
  platform::PushEvent(e);
  Pump();
  EXPECT_EQ(MouseClick(), 1);
  e.type = platform::EventType::ButtonUp;
  platform::PushEvent(e);
  Pump();
  EXPECT_EQ(MouseClick(), 0);
  // Unread, the release waits for the press to be read.
  e.type = platform::EventType::ButtonDown;
  platform::PushEvent(e);
  e.type = platform::EventType::ButtonUp;
  platform::PushEvent(e);
  Pump();
  EXPECT_EQ(MouseClick(), 1);
  engine::input::Update();
  EXPECT_EQ(MouseClick(), 0);
}

}  // namespace
