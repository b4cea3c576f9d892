// Heightmap terrains: the whole build of a 257 x 257 and a 1025 x 1025 map
// with split 16 (picture decode, smoothing, patches, the object and its
// meshes) on the null device; ground-height queries per second with 1 and
// with 100 terrains; and the frame time of the 1025 terrain drawn at
// 800 x 600 (offscreen driver by default), every patch in full (argument 0),
// with the world map's detail distance (1) and with one that draws about as
// many triangles as Irrlicht's terrain node (2). With Irrlicht 1.8 installed, its
// terrain scene node is built from the same pictures and asked for heights
// beside ours (terrain_irrlicht.cpp).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "bench/terrain_scene.h"
#include "engine/camera/camera.h"
#include "engine/commands/terrain.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "engine/image/image.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/render_queue.h"
#include "engine/terrain/terrain.h"
#include "engine/world/world.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"

namespace {

namespace o3 = engine::object3d;
namespace cam = engine::camera;
namespace ter = engine::terrain;

constexpr uint32_t kWidth = 800, kHeight = 600;

engine::core::ModuleLinkTable g_links;
platform::Device* g_device = nullptr;

using benchterrain::WriteHeightMap;

std::unique_ptr<platform::Device>& NullDevice() {
  static std::unique_ptr<platform::Device> device = platform::CreateNullDevice(platform::PresentParams{});
  return device;
}

void StartModules(platform::Device* device) {
  g_device = device;
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &g_links;
  g_links.display.GetDirect3DDevice = [] { return g_device; };
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::image::FillEntries(g_links);
  cam::FillEntries(g_links);
  engine::world::FillEntries(g_links);
  o3::FillEntries(g_links);
  engine::image::Constructor();
  engine::image::PassCoreData(core);
  cam::Constructor();
  cam::PassCoreData(core);
  engine::world::Constructor();
  engine::world::PassCoreData(core);
  o3::Constructor();
  o3::PassCoreData(core);
  ter::ClearTerrains();
  InitTerrain();
}

void StopModules() {
  ter::ClearTerrains();
  o3::Destructor();
  o3::Queue().ReleaseAll();
  engine::world::Destructor();
  cam::Destructor();
  engine::image::Destructor();
  engine::core::GetUpdateRegistry().Clear();
  engine::core::GetCoreData()->Links = nullptr;
}

void BM_BuildTerrain(benchmark::State& state) {
  const std::string file = WriteHeightMap(static_cast<uint32_t>(state.range(0)));
  StartModules(NullDevice().get());
  for (auto _ : state) {
    benchterrain::Build(1, file);
    benchmark::DoNotOptimize(o3::ObjectInSlot(1));
    state.PauseTiming();
    ter::DeleteTerrain(1);
    state.ResumeTiming();
  }
  StopModules();
}
BENCHMARK(BM_BuildTerrain)->Arg(257)->Arg(1025)->Unit(benchmark::kMillisecond);

void BM_GroundHeight(benchmark::State& state) {
  const std::string file = WriteHeightMap(65);
  StartModules(NullDevice().get());
  const auto records = static_cast<int32_t>(state.range(0));
  for (int32_t n = 1; n <= records; ++n) benchterrain::Build(n, file);
  float x = 0, z = 0, sum = 0;
  int32_t n = 1;
  for (auto _ : state) {
    // Walk over the map, and over the records in turn.
    x += 7.3f;
    if (x > 960) x -= 960;
    z += 3.1f;
    if (z > 960) z -= 960;
    sum += GetTerrainGroundHeight(n, x, z);
    if (++n > records) n = 1;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
  StopModules();
}
BENCHMARK(BM_GroundHeight)->Arg(1)->Arg(100);

struct Screen {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
};

Screen& RealScreen() {
  static Screen s = [] {
    Screen x;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    x.device = testsupport::RealDevice(kWidth, kHeight, x.window);
    return x;
  }();
  return s;
}

void BM_TerrainFrame(benchmark::State& state) {
  Screen& s = RealScreen();
  if (!s.device || s.device->IsNull()) {
    state.SkipWithError("no GL device");
    return;
  }
  const std::string file = WriteHeightMap(1025);
  StartModules(s.device.get());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->CurrentSurface = core->BackBuffer = s.device->GetBackBuffer();
  core->DepthSurface = s.device->GetDepthStencilSurface();
  core->DisplayWidth = static_cast<int32_t>(kWidth);
  core->DisplayHeight = static_cast<int32_t>(kHeight);
  engine::core::UpdateRegistry& registry = engine::core::GetUpdateRegistry();
  registry.Clear();
  registry.Register(g_links.object3d.Pass1000, 1000);
  registry.Register(g_links.object3d.Pass8000, 8000);
  registry.Register(g_links.object3d.Pass10000, 10000);
  registry.Register(g_links.object3d.Pass13000, 13000);
  cam::AutoCamOff();
  // Argument 1: patches beyond 24 cells from the camera drawn from fewer
  // samples, as the world map draws its terrain; 2: about the triangles of
  // Irrlicht's terrain node from this camera (bench_peer_frames draws both).
  benchterrain::Build(1, file, benchterrain::DetailDistance(state.range(0)));
  // The whole map in view, from above and in front.
  benchterrain::PlaceCamera();
  auto frame = [&] {
    s.device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1, 0);
    core->FrameDrawCount = 0;
    core->FramePolygonCount = 0;
    cam::BeginCameraLoop(1);
    do {
      engine::core::RunUpdateRegistry();
    } while (cam::NextCamera(1) == 0);
  };
  frame();
  for (auto _ : state) {
    frame();
    glFinish();
  }
  state.counters["draws/frame"] = static_cast<double>(core->FrameDrawCount);
  state.counters["triangles/frame"] = static_cast<double>(core->FramePolygonCount);
  StopModules();
}
BENCHMARK(BM_TerrainFrame)->ArgName("detail_distance")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// The host path of the same picture, for the comparison in terrain_irrlicht.cpp.
std::string TerrainBenchPicturePath(uint32_t side) {
  std::string name = WriteHeightMap(side);
  return platform::fs::ResolveForRead(name).value_or(name);
}

int main(int argc, char** argv) {
  // Pictures go to a scratch overlay unless the caller chose one.
  if (!std::getenv("XDG_DATA_HOME")) {
    static std::string scratch = benchsupport::MakeOwnTempFolder("terrain");
    setenv("XDG_DATA_HOME", scratch.c_str(), 1);
  }
  platform::fs::ResetFolders();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
