// The front end driven as the program drives it: one RunFrontEnd and one
// engine sync per pass of the main loop, the input coming from a script.
#include <gtest/gtest.h>

#include <string>

#include "engine/commands/core.h"
#include "game/data/globals.h"
#include "game/map/frontend/frontend.h"
#include "platform/events.h"
#include "platform/scripted_events.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace {

using namespace game::map;
using frontendtest::FrontEndFixture;
namespace gd = game::data;

class ScriptedSession : public FrontEndFixture {};

TEST_F(ScriptedSession, MainMenuQuitEndsTheMainLoop) {
  std::string error;
  auto events = platform::ParseEventScript(
      "0 move 400 480\n"
      "100 down left\n"      // QUIT on the main menu
      "150 up left\n"
      "400 move 480 540\n"
      "500 down left\n"      // QUIT VALTORIA too early: ignored
      "550 up left\n"
      "1300 down left\n"     // QUIT VALTORIA
      "1350 up left\n",
      error);
  ASSERT_TRUE(events) << error;
  platform::ScriptedEventSource source(*events, platform::GetEventSource());
  platform::SetEventSource(&source);
  SetSyncRate(32);
  SyncOn();
  gd::FrontEndState = kFrontEndMainMenu;
  gd::GameState = 1;
  bool sawQuitScreen = false;
  int passes = 0;
  const uint32_t start = clock_.Now();
  while (gd::GameState != gd::kGameStateQuit && passes < 500) {
    RunFrontEnd();
    sawQuitScreen = sawQuitScreen || gd::FrontEndState == kFrontEndQuit;
    Sync();
    ++passes;
  }
  platform::SetEventSource(nullptr);
  EXPECT_EQ(gd::GameState, gd::kGameStateQuit);
  EXPECT_TRUE(sawQuitScreen);
  // The quit waits a second after the click at 1300 ms.
  EXPECT_GE(clock_.Now() - start, 2300u);
  EXPECT_LT(passes, 100);
}

}  // namespace
