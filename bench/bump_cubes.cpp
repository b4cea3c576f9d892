// Milliseconds per frame for 1,000 textured cubes at 800 x 600, drawn
// through the fixed-function path and bump-mapped through the built-in
// effect, with the draw calls and state changes of a frame as counters.
// Offscreen driver by default.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "engine/effects/mesh/effect_commands.h"
#include "engine/image/image.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/render_queue.h"
#include "engine/world/world.h"
#include "platform/device.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"

namespace {

namespace o3 = engine::object3d;
namespace cam = engine::camera;

// Sets up the engine's image, camera, world and object modules on one GL device, builds a grid of
// textured cubes and times whole frames through the registered update passes. The device and its
// window are made once and shared, while the modules are started and stopped around each call of
// the benchmark function. A frame clears the target, then runs the update registry once per
// camera. Counter values come from the device's statistics and from the draw count in the core
// data, both read next to the timed frame.
constexpr uint32_t kWidth = 800, kHeight = 600;
constexpr uint32_t kTexel = 0xFFC08040u;

// The window is declared before the device, so on destruction the device goes first, while its
// window still exists. The link table lives here because the core data keeps a pointer to it for
// as long as the modules run.
struct Scene {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
  engine::core::ModuleLinkTable links;
  int32_t cubes = 0;
};

// The display entry is a lambda with no captures, so it reaches the device through this variable.
// StartEngine sets it before anything can call the entry.
platform::Device* g_device = nullptr;

Scene& Get() {
  static Scene s = [] {
    Scene x;
    // A driver already chosen in the environment wins. The default has to be in place before the
    // device is made, since SDL reads the variable when video starts.
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    x.device = testsupport::RealDevice(kWidth, kHeight, x.window);
    return x;
  }();
  return s;
}

// The modules on the scene's device, with `count` cubes in a square grid facing the camera.
void StartEngine(Scene& s, int32_t count, bool bump) {
  const bool pooled = true;
  g_device = s.device.get();
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &s.links;
  s.links.display.GetDirect3DDevice = [] { return g_device; };
  core->CurrentSurface = core->BackBuffer = s.device->GetBackBuffer();
  core->DepthSurface = s.device->GetDepthStencilSurface();
  core->DisplayWidth = static_cast<int32_t>(kWidth);
  core->DisplayHeight = static_cast<int32_t>(kHeight);
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  // The four tables are filled before any module is constructed, and before the object passes are
  // read from them for registration further down.
  engine::image::FillEntries(s.links);
  cam::FillEntries(s.links);
  engine::world::FillEntries(s.links);
  o3::FillEntries(s.links);
  engine::image::Constructor();
  engine::image::PassCoreData(core);
  cam::Constructor();
  cam::PassCoreData(core);
  engine::world::Constructor();
  engine::world::PassCoreData(core);
  o3::Constructor();
  o3::PassCoreData(core);
  engine::core::UpdateRegistry& registry = engine::core::GetUpdateRegistry();
  // The benchmark library may call the function several times with growing iteration counts.
  // Clearing first keeps each pass registered once.
  registry.Clear();
  registry.Register(s.links.object3d.Pass1000, 1000);
  registry.Register(s.links.object3d.Pass8000, 8000);
  registry.Register(s.links.object3d.Pass10000, 10000);
  registry.Register(s.links.object3d.Pass13000, 13000);
  cam::AutoCamOff();
  // For 1,000 cubes the root is about 31.6, so side is 32 and extent 51.2. The camera then stands
  // at z -46.08 with a far range of 204.8.
  int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  float spacing = 1.6f;
  float extent = static_cast<float>(side) * spacing;
  cam::PositionCamera(0, 0, 0, -extent * 0.9f);
  cam::PointCamera(0, 0, 0, 0);
  cam::SetCameraRange(0, 1, extent * 4);
  std::vector<uint32_t> pixels(64, kTexel);
  engine::image::SetImageData(1, 8, 8, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  platform::Texture* texture = engine::image::GetImageTexture(1);
  // A normal map of ridges for the bump-mapped frame.
  std::vector<uint32_t> normals(64);
  // Pairs of texels alternate: 0 and 1 take the second value, 2 and 3 the first. A row of 8 holds
  // two full periods, so the rows line up and the ridges run straight down the image.
  for (size_t i = 0; i < normals.size(); ++i) normals[i] = (i / 2) % 2 ? 0xFF40806Eu : 0xFFC0806Eu;
  engine::image::SetImageData(2, 8, 8, 32, reinterpret_cast<const uint8_t*>(normals.data()), normals.size() * 4);
  for (int32_t i = 0; i < count; ++i) {
    int32_t n = i + 1;
    o3::MakeObjectCube(n, 1.0f);
    o3::ObjectInSlot(n)->ownBuffers = pooled ? 0 : 1;
    for (o3::MeshRecord* mesh : o3::ObjectInSlot(n)->meshes) {
      mesh->stages.resize(1);
      mesh->stages[0].imageNumber = 1;
      mesh->stages[0].texture = texture;
      mesh->stages[0].colourOperation = 4;
      mesh->stages[0].colourArgument1 = 2;
      mesh->stages[0].colourArgument2 = 0;
      mesh->stageCount = 1;
    }
    // Column is i % side and row is i / side. With side 32, cube 0 lands at (-25.6, -25.6) and the
    // last, index 999, at column 7 and row 31, which is (-14.4, 24).
    o3::PositionObject(n, (static_cast<float>(i % side) - side * 0.5f) * spacing,
                       (static_cast<float>(i / side) - side * 0.5f) * spacing, 0);
    o3::YRotateObject(n, 30.0f);
    if (bump) o3::SetBumpMappingOn(n, 2);
  }
  s.cubes = count;
}

// Modules go down in the reverse of their start order. The link table is detached last, after the
// destructors have run.
void StopEngine() {
  o3::Destructor();
  o3::Queue().ReleaseAll();
  engine::world::Destructor();
  cam::Destructor();
  engine::image::Destructor();
  engine::core::GetUpdateRegistry().Clear();
  engine::core::GetCoreData()->Links = nullptr;
}


void BM_Cubes(benchmark::State& state) {
  Scene& s = Get();
  if (!s.device) {
    state.SkipWithError("no GL device");
    return;
  }
  StartEngine(s, static_cast<int32_t>(state.range(0)), state.range(1) != 0);
  engine::core::CoreData* core = engine::core::GetCoreData();
  platform::DeviceStats& stats = s.device->Stats();
  uint64_t stateCalls = 0, draws = 0, frames = 0;
  // The draw count is zeroed here, so after the call it holds this frame alone. The loop body runs
  // at least once and repeats while NextCamera returns 0.
  auto frame = [&] {
    s.device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1, 0);
    core->FrameDrawCount = 0;
    cam::BeginCameraLoop(1);
    do {
      engine::core::RunUpdateRegistry();
    } while (cam::NextCamera(1) == 0);
  };
  frame();  // places the meshes
  for (auto _ : state) {
    // The device's counter keeps running across frames, so the difference is taken to leave out
    // set-up and the untimed first frame.
    uint64_t before = stats.glStateCalls;
    frame();
    // Waits until GL has finished the frame, so the measured time includes the drawing as well as
    // the submission of commands.
    glFinish();  // the device draws on this thread's context
    stateCalls += stats.glStateCalls - before;
    draws += static_cast<uint64_t>(core->FrameDrawCount);
    ++frames;
  }
  state.counters["draws/frame"] = static_cast<double>(draws) / static_cast<double>(frames);
  state.counters["states/frame"] = static_cast<double>(stateCalls) / static_cast<double>(frames);
  StopEngine();
}
// Second argument 0: fixed-function; 1: bump-mapped through the effect.
BENCHMARK(BM_Cubes)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
