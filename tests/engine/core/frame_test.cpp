#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"
#include "platform/events.h"

namespace {
using namespace engine::core;

std::vector<std::string> g_calls;
std::vector<int32_t> g_cameras;  // the cameras the double's loop visits
size_t g_cameraPos = 0;

int32_t DisplayCtor() { return 1; }
void BeginScene() { g_calls.push_back("begin"); }
void EndScene() { g_calls.push_back("end"); }
void Present() { g_calls.push_back("present"); }
void MediaMusic() { g_calls.push_back("music"); }
void MediaSound(int32_t) { g_calls.push_back("sound"); }
void MediaVideo() { g_calls.push_back("video"); }

void BeginLoop(int32_t) {
  g_cameraPos = 0;
  GetCoreData()->LoopCamera = g_cameras.empty() ? -1 : g_cameras[0];
}
int32_t PassCamera() { return g_cameras.empty() ? -1 : g_cameras[g_cameraPos]; }
int32_t Next(int32_t) {
  ++g_cameraPos;
  if (g_cameraPos >= g_cameras.size()) {
    GetCoreData()->LoopCamera = -1;
    return 1;
  }
  GetCoreData()->LoopCamera = g_cameras[g_cameraPos];
  return 0;
}

void PassA() { g_calls.push_back("1000@" + std::to_string(GetCoreData()->LoopCamera) + "/" +
                                 std::to_string(GetCoreData()->PassIndex)); }
void PassB() { g_calls.push_back("8000"); }
void PassC() { g_calls.push_back("13000"); }
void PassWorld() { g_calls.push_back("3000"); }

ModuleLinkTable FrameTable() {
  ModuleLinkTable t;
  t.display.Constructor = &DisplayCtor;
  t.display.BeginScene = &BeginScene;
  t.display.EndScene = &EndScene;
  t.display.Present = &Present;
  t.music.Update = &MediaMusic;
  t.sound.Update = &MediaSound;
  t.video.Update = &MediaVideo;
  t.camera.BeginCameraLoop = &BeginLoop;
  t.camera.GetPassCamera = &PassCamera;
  t.camera.NextCamera = &Next;
  t.object3d.Pass13000 = &PassC;
  t.object3d.Pass1000 = &PassA;
  t.object3d.Pass8000 = &PassB;
  t.world.RenderWorldPass = &PassWorld;
  return t;
}

class FrameTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    g_calls.clear();
    g_cameras = {0};
  }
  void Start() {
    ASSERT_TRUE(StartEngine(FrameTable()));
    g_calls.clear();
  }
  int Count(const std::string& what) const {
    return static_cast<int>(std::count(g_calls.begin(), g_calls.end(), what));
  }
};

TEST(SyncRate, TablesAddUpToOneSecond) {
  struct Case {
    int32_t rate;
    std::vector<int32_t> firstSteps;
    size_t size;
  };
  const Case cases[] = {
      {3, {334, 333, 333}, 3},
      {1000, {1, 1, 1}, 1000},
      {32, {32, 31, 31, 31, 32, 31}, 32},
  };
  for (const Case& c : cases) {
    SetSyncRate(c.rate);
    const std::vector<int32_t>& table = SyncRateTable();
    ASSERT_EQ(table.size(), c.size) << c.rate;
    EXPECT_EQ(std::accumulate(table.begin(), table.end(), 0), 1000) << c.rate;
    for (size_t i = 0; i < c.firstSteps.size(); ++i) EXPECT_EQ(table[i], c.firstSteps[i]) << c.rate << " @" << i;
  }
  // 32 frames a second: 32 ms at 0, 4, 8, ... 28 and 31 ms elsewhere.
  SetSyncRate(32);
  for (size_t i = 0; i < 32; ++i) EXPECT_EQ(SyncRateTable()[i], i % 4 == 0 ? 32 : 31) << i;
  for (int32_t off : {0, 1001}) {
    SetSyncRate(off);
    EXPECT_TRUE(SyncRateTable().empty());
    EXPECT_EQ(MinimumInterval(), 0);
  }
  SetSyncRate(-20);
  EXPECT_TRUE(SyncRateTable().empty());
  EXPECT_EQ(MinimumInterval(), 20);
}

TEST_F(FrameTest, LimiterWaitsThePatternOfSteps) {
  Start();
  SetSyncRate(32);
  clock_.SetStepPerRead(0);
  // Each frame waits at least its step; with a clock that moves only when the
  // limiter sleeps, the frame ends exactly on its step.
  RenderFrame(0);
  uint32_t last = LastFrameTime();
  std::vector<int32_t> steps;
  for (int i = 0; i < 32; ++i) {
    RenderFrame(0);
    steps.push_back(static_cast<int32_t>(LastFrameTime() - last));
    last = LastFrameTime();
  }
  // The first frame took step 1; the table is used cyclically from there.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(steps[i], ((i + 2) % 32) % 4 == 0 ? 32 : 31) << i;
}

TEST_F(FrameTest, MinimumIntervalSkipsEarlyFrames) {
  Start();
  SetSyncRate(-20);
  clock_.SetStepPerRead(0);
  clock_.Advance(100);
  RenderFrame(0);
  int drawn = Count("present");
  clock_.Advance(5);
  RenderFrame(0);  // too early: skipped, not delayed
  EXPECT_EQ(Count("present"), drawn);
  clock_.Advance(20);
  RenderFrame(0);
  EXPECT_EQ(Count("present"), drawn + 1);
}

TEST_F(FrameTest, FirstSyncAfterSyncOnIsNotPresented) {
  Start();
  SetSyncRate(0);
  SyncOn();
  Sync();
  EXPECT_EQ(Count("present"), 0);
  EXPECT_EQ(Count("end"), 1);
  Sync();
  EXPECT_EQ(Count("present"), 1);
  // Without a step table the frame updates the media itself, so Sync updates them twice.
  EXPECT_EQ(Count("music"), 4);
}

TEST_F(FrameTest, PassesRunInPriorityOrderOncePerCameraPass) {
  Start();
  g_cameras = {0, 3, 7};
  SetSyncRate(0);
  RenderFrame(0);
  std::vector<std::string> passes;
  for (const std::string& call : g_calls)
    if (call[0] >= '0' && call[0] <= '9') passes.push_back(call);
  EXPECT_EQ(passes, (std::vector<std::string>{"1000@0/0", "3000", "8000", "13000", "1000@3/0", "3000", "8000",
                                              "13000", "1000@7/0", "3000", "8000", "13000"}));
  EXPECT_EQ(GetCoreData()->LoopCamera, -1);
}

TEST_F(FrameTest, PassCountTwoRunsTheRegistryTwicePerCamera) {
  Start();
  SetSyncRate(0);
  GetCoreData()->PassCount = 2;
  RenderFrame(0);
  EXPECT_EQ(Count("1000@0/0"), 1);
  EXPECT_EQ(Count("1000@0/1"), 1);
  EXPECT_EQ(Count("8000"), 2);
}

TEST_F(FrameTest, PresentComesBeforeTheCameraPasses) {
  Start();
  SetSyncRate(0);
  RenderFrame(0);
  auto at = [&](const std::string& what) { return std::find(g_calls.begin(), g_calls.end(), what) - g_calls.begin(); };
  EXPECT_LT(at("end"), at("present"));
  EXPECT_LT(at("present"), at("begin"));
  EXPECT_LT(at("begin"), at("1000@0/0"));
}

// A fake clock that can be told to leave every wait to the polling, and that
// counts the waits it passes at once.
class WaitClock : public platform::FakeClock {
 public:
  bool poll = false;
  int passed = 0;
  bool PassPollingWait(uint32_t since, int32_t step, uint32_t restMs, uint32_t& lastReading) override {
    if (poll) return false;
    ++passed;
    return FakeClock::PassPollingWait(since, step, restMs, lastReading);
  }
};

int g_stepRuns = 0;
int g_stepLimit = 0;
void CountedPumpStep() {
  if (++g_stepRuns >= g_stepLimit) RemovePumpStep(&CountedPumpStep);
}

struct WaitCase {
  const char* what;
  bool syncOn;            // no idle sleep in the pump
  uint32_t stepPerRead;
  bool keyBeforeFrame;    // an event queued before the third frame
  int pumpStepRuns;       // a pump step that leaves after this many runs (0: none)
  bool source;            // an event source installed (a window's, which may hand out input at any poll)
  bool passesAtOnce;      // some wait passes at once
};

struct WaitSeen {
  std::vector<uint32_t> frameTimes;
  uint32_t now = 0;
  uint64_t reads = 0;
  int32_t key = 0;
  int stepRuns = 0;
  int passed = 0;
  int sourcePolls = 0;
};

class QuietSource : public platform::EventSource {
 public:
  int polls = 0;
  bool Poll(platform::Event&) override {
    ++polls;
    return false;
  }
};

WaitSeen PlayFrames(const WaitCase& c, bool poll) {
  ResetEngineForTests();
  platform::SetBackend(platform::Backend::Null);
  WaitClock clock;
  clock.poll = poll;
  clock.SetStepPerRead(1);
  platform::SetClock(&clock);
  WaitSeen seen;
  EXPECT_TRUE(StartEngine(FrameTable()));
  clock.SetStepPerRead(c.stepPerRead);
  c.syncOn ? SyncOn() : SyncOff();
  SetSyncRate(60);
  g_stepRuns = 0;
  g_stepLimit = c.pumpStepRuns;
  if (c.pumpStepRuns > 0) AddPumpStep(&CountedPumpStep);
  QuietSource source;
  if (c.source) platform::SetEventSource(&source);
  clock.passed = 0;
  for (int frame = 0; frame < 6; ++frame) {
    if (frame == 2 && c.keyBeforeFrame) {
      platform::Event key;
      key.type = platform::EventType::KeyDown;
      key.key = 65;
      platform::PushEvent(key);
    }
    RenderFrame(0);
    seen.frameTimes.push_back(LastFrameTime());
    if (frame == 2) seen.key = LastKeyCode();
  }
  seen.now = clock.Now();
  seen.reads = clock.Reads();
  seen.stepRuns = g_stepRuns;
  seen.passed = clock.passed;
  seen.sourcePolls = source.polls;
  platform::SetEventSource(nullptr);
  RemovePumpStep(&CountedPumpStep);
  platform::ClearPushedEvents();
  ResetEngineForTests();
  platform::SetClock(nullptr);
  return seen;
}

// A wait in which nothing can reach the pump passes at once on a fake clock:
// every frame ends at the same time, the clock reads the same and what the
// pump handles it handles at the same poll as when the wait polls.
TEST(FrameWait, PassingAtOncePlaysAsThePollingDoes) {
  const WaitCase cases[] = {
      {"idle sleep in the pump", false, 0, false, 0, false, true},
      {"no idle sleep", true, 0, false, 0, false, true},
      {"every read moves the clock", false, 1, false, 0, false, true},
      {"a key queued before a frame", false, 0, true, 0, false, true},
      {"a pump step for the whole run", false, 0, false, 1000000, false, false},
      {"a pump step that leaves within a wait", true, 0, false, 40, false, true},
      {"a window's event source", false, 0, false, 0, true, false},
  };
  for (const WaitCase& c : cases) {
    const WaitSeen polled = PlayFrames(c, true);
    const WaitSeen passed = PlayFrames(c, false);
    EXPECT_EQ(passed.frameTimes, polled.frameTimes) << c.what;
    EXPECT_EQ(passed.now, polled.now) << c.what;
    EXPECT_EQ(passed.reads, polled.reads) << c.what;
    EXPECT_EQ(passed.key, polled.key) << c.what;
    EXPECT_EQ(passed.stepRuns, polled.stepRuns) << c.what;
    EXPECT_EQ(passed.sourcePolls, polled.sourcePolls) << c.what;
    EXPECT_EQ(passed.passed > 0, c.passesAtOnce) << c.what;
    if (c.keyBeforeFrame) {
      EXPECT_EQ(passed.key, 65) << c.what;
    }
  }
}

TEST(UpdateRegistryTest, SameFunctionTwiceKeepsOneEntryWithTheSecondPriority) {
  UpdateRegistry registry;
  registry.Register(&PassA, 1000);
  registry.Register(&PassB, 500);
  registry.Register(&PassA, 200);
  registry.Register(nullptr, 1);
  EXPECT_EQ(registry.Priorities(), (std::vector<int32_t>{200, 500}));
}

UpdateRegistry* g_registry = nullptr;
void Changer() {
  g_calls.push_back("changer");
  g_registry->Remove(&PassC);
  g_registry->Register(&PassB, 50);
}
template <int N>
void Numbered() {
  g_calls.push_back("n");
}
template <int... N>
void RegisterNumbered(UpdateRegistry& registry, std::integer_sequence<int, N...>) {
  (registry.Register(&Numbered<N>, 400 + N), ...);
}

// A pass that removes another and registers a new one: the pass that began
// runs every entry it began with, once; the change shows from the next pass.
// With few entries and with more than a pass keeps at hand.
TEST(UpdateRegistryTest, APassThatChangesTheEntriesRunsTheOnesItBeganWith) {
  for (bool many : {false, true}) {
    SCOPED_TRACE(many);
    UpdateRegistry registry;
    g_registry = &registry;
    registry.Register(&PassA, 100);
    registry.Register(&Changer, 200);
    registry.Register(&PassC, 300);
    if (many) RegisterNumbered(registry, std::make_integer_sequence<int, 80>{});
    const size_t numbered = many ? 80 : 0;
    auto without = [](std::vector<std::string> calls) {
      calls.erase(std::remove(calls.begin(), calls.end(), "n"), calls.end());
      return calls;
    };
    g_calls.clear();
    GetCoreData()->LoopCamera = 0;
    GetCoreData()->PassIndex = 0;
    registry.Run();
    EXPECT_EQ(static_cast<size_t>(std::count(g_calls.begin(), g_calls.end(), "n")), numbered);
    EXPECT_EQ(without(g_calls), (std::vector<std::string>{"1000@0/0", "changer", "13000"}));
    g_calls.clear();
    registry.Run();
    EXPECT_EQ(static_cast<size_t>(std::count(g_calls.begin(), g_calls.end(), "n")), numbered);
    EXPECT_EQ(without(g_calls), (std::vector<std::string>{"8000", "1000@0/0", "changer"}));
    g_registry = nullptr;
  }
}

}  // namespace
