#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.h"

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
