/*
 * Checks scripted input: text is parsed into events, or refused with an error that mentions a
 * line, and the events are then played back by polling. Event scripts go by milliseconds on the
 * installed clock; frame scripts go by presented frames, and can also ask for screenshots whose
 * paths NoteFramePresented returns. The clock and the event source are shared by the whole
 * process, so a test that installs its own local ones sets them back to null before they go out of
 * scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/scripted_events.h"
#include "platform/services.h"
#include "tests/support/test_helpers.h"

namespace {

using platform::EventType;

// Nine lines give seven events, since the comment and the blank line yield none. A carriage return
// before the line feed, leading spaces and two events at the same time, 150, must all be accepted.
TEST(EventScript, ReadsEachKindOfLine) {
  std::string error;
  auto events = platform::ParseEventScript(
      "# the main menu's QUIT\n"
      "0 move 400 480\r\n"
      "\n"
      "100 down left\n"
      "  150 up right\n"
      "150 key 13 28\n"
      "200 keyup 13 28\n"
      "250 char 252\n"
      "900 quit\n",
      error);
  ASSERT_TRUE(events) << error;
  ASSERT_EQ(events->size(), 7u);
  EXPECT_EQ((*events)[0].event.type, EventType::MouseMove);
  EXPECT_EQ((*events)[0].event.y, 480);
  EXPECT_EQ((*events)[1].at, 100u);
  EXPECT_EQ((*events)[1].event.type, EventType::ButtonDown);
  EXPECT_EQ((*events)[2].event.button, 1);
  EXPECT_EQ((*events)[3].event.scancode, 28);
  EXPECT_EQ((*events)[4].event.type, EventType::KeyUp);
  EXPECT_EQ((*events)[5].event.ch, 252);
  EXPECT_EQ((*events)[6].event.type, EventType::Quit);
}

TEST(EventScript, RefusesWhatItCannotRead) {
  // The entries cover a missing time, too few or too many numbers, an unknown verb, times that run
  // backwards, an unknown button, codes out of range, a negative time, a number with letters
  // attached, and a time too large for 32 bits.
  const char* bad[] = {
      "move 1 2",            "10 move 1",         "10 move 1 2 3",   "10 jump",
      "20 down left\n10 up left", "10 down thumb", "10 key 300 1", "10 char 0",
      "-5 quit",             "10 move 1x 2",      "99999999999 quit",
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(platform::ParseEventScript(text, error)) << text;
    // Just this fragment is checked, so the rest of the message may be reworded freely.
    EXPECT_NE(error.find("line "), std::string::npos) << text;
  }
}

TEST(EventScript, EventsComeWhenTheirTimeHasCome) {
  // The clock starts at 5000 to show that script times are relative to the run, not to the clock's
  // zero: the press at 100 is still held back at 5099 and comes at 5100.
  platform::FakeClock clock(5000);
  platform::SetClock(&clock);
  std::string error;
  auto events = platform::ParseEventScript("0 move 1 1\n100 down left\n", error);
  ASSERT_TRUE(events);
  platform::ScriptedEventSource source(*events, nullptr);
  platform::Event e;
  ASSERT_TRUE(source.Poll(e));
  EXPECT_EQ(e.type, EventType::MouseMove);
  EXPECT_FALSE(source.Poll(e));
  clock.Advance(99);
  EXPECT_FALSE(source.Poll(e));
  clock.Advance(1);
  ASSERT_TRUE(source.Poll(e));
  EXPECT_EQ(e.type, EventType::ButtonDown);
  // The source is finished as soon as its last event has been handed out.
  EXPECT_TRUE(source.Finished());
  platform::SetClock(nullptr);
}

TEST(EventScript, InstalledFromTheEnvironment) {
  const std::string path = testsupport::TempFolder() + "/input.script";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // script is loaded.
  std::ofstream(path) << "0 quit\n";
  unsetenv("VALTORIA_INPUT_SCRIPT");
  EXPECT_FALSE(platform::InstallScriptedEventsFromEnvironment());
  // A path to a missing file must report failure, just as an unset variable does.
  setenv("VALTORIA_INPUT_SCRIPT", (path + ".missing").c_str(), 1);
  EXPECT_FALSE(platform::InstallScriptedEventsFromEnvironment());
  setenv("VALTORIA_INPUT_SCRIPT", path.c_str(), 1);
  ASSERT_TRUE(platform::InstallScriptedEventsFromEnvironment());
  platform::Event e;
  ASSERT_TRUE(platform::PollEvent(e));
  EXPECT_EQ(e.type, EventType::Quit);
  platform::SetEventSource(nullptr);
  unsetenv("VALTORIA_INPUT_SCRIPT");
}

// The window's queued events come before the frame's scripted ones, as a
// real window reports them: the move of a pointer warp made in the frame
// before must not come after, and so undo, a scripted move of the mouse.
TEST(FrameScript, TheWindowsQueuedEventsComeBeforeTheFramesScriptedOnes) {
  // Stands in for the real window: it hands out queued events oldest first and reports false once
  // empty.
  struct Queue : platform::EventSource {
    std::vector<platform::Event> events;
    bool Poll(platform::Event& e) override {
      if (events.empty()) return false;
      e = events.front();
      events.erase(events.begin());
      return true;
    }
  } window;
  platform::FakeClock start(0);
  platform::SetClock(&start);
  // The window goes in before the frame script, which has to go on polling it; otherwise the warp
  // queued below would never arrive.
  platform::SetEventSource(&window);
  std::string error;
  auto script = platform::ParseFrameScript("1 move 600 300\n", error);
  ASSERT_TRUE(script);
  platform::InstallFrameScript(std::move(*script), "/tmp/shots");
  // One presented frame makes the scripted move at frame 1 due. The warp is queued only after
  // that, so both wait at the same poll and their order is decided there, not by arrival.
  platform::NoteFramePresented(31);
  platform::Event warp;
  warp.type = EventType::MouseMove;
  warp.x = 400;
  warp.y = 300;
  window.events.push_back(warp);
  platform::Event e;
  ASSERT_TRUE(platform::PollEvent(e));
  EXPECT_EQ(e.x, 400) << "the warp's move first";
  ASSERT_TRUE(platform::PollEvent(e));
  EXPECT_EQ(e.x, 600);
  EXPECT_FALSE(platform::PollEvent(e));
  platform::SetEventSource(nullptr);
  platform::SetClock(nullptr);
}

}  // namespace

namespace {

TEST(FrameScript, ReadsEventsAndShots) {
  std::string error;
  auto script = platform::ParseFrameScript(
      "# the new game\n"
      "60 move 400 120\n"
      "61 down left\n"
      "100 shot new_game-1\n"
      "100 up left\n"
      "970 quit\n",
      error);
  ASSERT_TRUE(script) << error;
  // Events and shots go into separate lists, so the shot between the press and the release takes
  // no index and quit is event 3.
  ASSERT_EQ(script->events.size(), 4u);
  EXPECT_EQ(script->events[1].at, 61u);
  EXPECT_EQ(script->events[3].event.type, EventType::Quit);
  ASSERT_EQ(script->shots.size(), 1u);
  EXPECT_EQ(script->shots[0].frame, 100u);
  EXPECT_EQ(script->shots[0].name, "new_game-1");
}

TEST(FrameScript, RefusesBadShotsAndFrames) {
  // A shot needs exactly one name, without slashes, and a frame number that does not run
  // backwards; the order also holds between a shot and an earlier quit.
  const char* bad[] = {"10 shot",           "10 shot a/b",  "10 shot ../x", "10 shot a b",
                       "20 quit\n10 shot a", "shot a"};
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(platform::ParseFrameScript(text, error)) << text;
    EXPECT_NE(error.find("line "), std::string::npos) << text;
  }
  std::string error;
  // The longest name accepted is 64 characters.
  EXPECT_FALSE(platform::ParseFrameScript("10 shot " + std::string(65, 'a'), error));
  EXPECT_TRUE(platform::ParseFrameScript("10 shot " + std::string(64, 'a'), error));
  // A time script has no shots.
  EXPECT_FALSE(platform::ParseEventScript("10 shot a", error));
}

TEST(FrameScript, EventsShotsAndClockGoByPresentedFrames) {
  platform::FakeClock start(7000);
  platform::SetClock(&start);
  std::string error;
  auto script = platform::ParseFrameScript("0 move 1 1\n2 down left\n2 shot two\n3 shot three\n", error);
  ASSERT_TRUE(script);
  platform::InstallFrameScript(std::move(*script), "/tmp/shots");
  EXPECT_TRUE(platform::FrameScriptInstalled());
  EXPECT_EQ(platform::Milliseconds(), 7000u);  // the frame clock starts where the clock was (a whole second)
  platform::Event e;
  ASSERT_TRUE(platform::PollEvent(e));
  EXPECT_EQ(e.type, EventType::MouseMove);
  EXPECT_FALSE(platform::PollEvent(e));
  // Frame 1 has neither shot nor event: the path is empty and the next poll finds nothing.
  EXPECT_EQ(platform::NoteFramePresented(62), "");
  EXPECT_FALSE(platform::PollEvent(e));
  // Reaching frame 2 returns the shot's path at once and makes the press of the same frame due.
  EXPECT_EQ(platform::NoteFramePresented(63), "/tmp/shots/two.png");
  ASSERT_TRUE(platform::PollEvent(e));
  EXPECT_EQ(e.type, EventType::ButtonDown);
  EXPECT_EQ(platform::PresentedFrames(), 2u);
  // The clock has moved by the time given with each frame: 7000 + 62 + 63 = 7125.
  EXPECT_EQ(platform::Milliseconds(), 7125u);
  platform::SleepMilliseconds(5);  // what the program sleeps moves it too
  EXPECT_EQ(platform::Milliseconds(), 7130u);
  EXPECT_EQ(platform::NoteFramePresented(62), "/tmp/shots/three.png");
  EXPECT_EQ(platform::NoteFramePresented(62), "");
  platform::SetEventSource(nullptr);
  platform::SetClock(nullptr);

  // Between whole seconds the frame clock starts on the next one, so that
  // the game's whole-second counts turn at the same frames in every run.
  for (uint32_t at : {7001u, 7400u, 7999u}) {
    platform::FakeClock between(at);
    // The fake clock must be in place before the script is installed, because the frame clock
    // takes its start from it. 7001 and 7999 both round up to 8000, while the exact 7000 above
    // stayed as it was.
    platform::SetClock(&between);
    auto again = platform::ParseFrameScript("0 move 1 1\n", error);
    ASSERT_TRUE(again);
    platform::InstallFrameScript(std::move(*again), "/tmp/shots");
    EXPECT_EQ(platform::Milliseconds(), 8000u) << at;
    // Both are reset in each pass, since this pass's clock is destroyed at its end and the next
    // script must not start from the old frame clock.
    platform::SetEventSource(nullptr);
    platform::SetClock(nullptr);
  }
}

}  // namespace
