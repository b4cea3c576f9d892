// The whole program headless: every module starts on the offscreen display,
// the game's main routine shows the title for 18 seconds, then runs its
// frames at 32 a second, and a quit message ends it.
#include <gtest/gtest.h>

#include "app/modules.h"
#include "engine/core/core.h"
#include "game/flow/flow.h"
#include "platform/events.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

int g_frames = 0;
void CountFrame() { ++g_frames; }

// Hands out the window's events, then a quit message once the clock has run a second.
class QuitAfter : public platform::EventSource {
 public:
  QuitAfter(platform::EventSource* inner, platform::FakeClock& clock, uint32_t ms)
      : inner_(inner), clock_(clock), end_(clock.Now() + ms) {}
  bool Poll(platform::Event& event) override {
    if (!sent_ && clock_.Now() >= end_) {
      sent_ = true;
      event = platform::Event{};
      event.type = platform::EventType::Quit;
      return true;
    }
    return inner_ && inner_->Poll(event);
  }

 private:
  platform::EventSource* inner_;
  platform::FakeClock& clock_;
  uint32_t end_;
  bool sent_ = false;
};

TEST(Program, StartsRunsAtItsSyncRateAndEndsOnQuit) {
  platform::SetBackend(platform::Backend::Real);
  platform::FakeClock clock;
  clock.SetStepPerRead(1);  // the start-up's 100 ms of frames polls the clock
  platform::SetClock(&clock);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  ASSERT_TRUE(engine::core::StartEngine(links));
  EXPECT_TRUE(engine::core::DisplayRunning());

  clock.SetStepPerRead(0);  // from here the clock moves only when the frame limiter waits
  engine::core::RegisterUpdate(&CountFrame, 5000);
  // The title ends 18 s after it began; the quit comes a second later.
  QuitAfter source(platform::GetEventSource(), clock, 19000);
  platform::SetEventSource(&source);
  uint32_t start = clock.Now();
  game::flow::RunGame();
  uint32_t elapsed = clock.Now() - start;

  EXPECT_FALSE(engine::core::CheckEngineRunning());
  // The title presents three frames (the cover twice, the card once) and
  // waits without drawing; then 32 frames a second until the quit.
  EXPECT_GE(elapsed, 19000u);
  EXPECT_LT(elapsed, 19100u);
  EXPECT_GE(g_frames, 3 + 30);
  EXPECT_LE(g_frames, 3 + 35);
  engine::core::CoreData* core = engine::core::GetCoreData();
  // The settings written at the first start chose the display's mode.
  EXPECT_GE(core->DisplayWidth, 800);
  EXPECT_GE(core->DisplayHeight, 600);
  EXPECT_EQ(core->EscapeQuits, 0);
  engine::core::ShutdownEngine();
  platform::SetClock(nullptr);
}

}  // namespace
