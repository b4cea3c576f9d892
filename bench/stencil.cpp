// Stencil effects per frame at 800 x 600 on the offscreen driver: 50 cubes
// without shadows, casting processor-extruded shadows (mode 0) and asking
// for effect-extruded ones (mode 1: processor-extruded too while no effect
// loader is installed); a mirror's two-pass frame; and the making of a
// shadow volume with its bones carried over from a 10,000-vertex skinned
// mesh, through the grid and by comparing every pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/commands/object3d.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/core/update_registry.h"
#include "engine/image/image.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/stencil.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/world.h"
#include "platform/device.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"

namespace {

namespace o3 = engine::object3d;
namespace cam = engine::camera;

// Used both for the device and for the display size in the core data, which have to agree.
constexpr uint32_t kWidth = 800, kHeight = 600;

// Members are destroyed in reverse order, so the device goes before the window it draws to. The
// link table lives here because the core data points to it while the engine runs.
struct Scene {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
  engine::core::ModuleLinkTable links;
};

// The device getter in the link table is a lambda without captures, so it reads the device from
// here.
platform::Device* g_device = nullptr;

// Makes the window and the device on the first call and keeps them for the whole run. Without GL
// the device stays null, and callers must check it before StartEngine, which uses it unchecked.
Scene& Get() {
  static Scene s = [] {
    Scene x;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    x.device = testsupport::RealDevice(kWidth, kHeight, x.window);
    return x;
  }();
  return s;
}

// Sets up the four modules over the shared device. The core data and the link table are filled
// first, since the modules receive both through PassCoreData. The passes are registered last,
// because their functions come from the table that FillEntries has filled. Each call needs a
// StopEngine before the next.
void StartEngine(Scene& s) {
  g_device = s.device.get();
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &s.links;
  s.links.display.GetDirect3DDevice = [] { return g_device; };
  core->CurrentSurface = core->BackBuffer = s.device->GetBackBuffer();
  core->DepthSurface = s.device->GetDepthStencilSurface();
  core->DisplayWidth = static_cast<int32_t>(kWidth);
  core->DisplayHeight = static_cast<int32_t>(kHeight);
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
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
  // Emptied first, so that passes from an earlier run can't be registered twice.
  registry.Clear();
  registry.Register(s.links.object3d.Pass1000, 1000);
  registry.Register(s.links.object3d.Pass2000, 2000);
  registry.Register(s.links.object3d.Pass8000, 8000);
  registry.Register(s.links.object3d.Pass10000, 10000);
  registry.Register(s.links.object3d.Pass11000, 11000);
  registry.Register(s.links.object3d.Pass13000, 13000);
  // Turned off before the camera is placed, so the fixed view below is the one measured.
  cam::AutoCamOff();
  cam::PositionCamera(0, 0, 12, -14);
  cam::PointCamera(0, 0, 0, 0);
}

// Undoes StartEngine from the top down: objects first, then what they were built on. The
// benchmarks reuse the same object numbers, so objects left behind would clash with the next run.
// The window and the device stay.
void StopEngine() {
  o3::Destructor();
  o3::Queue().ReleaseAll();
  engine::world::Destructor();
  cam::Destructor();
  engine::image::Destructor();
  engine::core::GetUpdateRegistry().Clear();
  engine::core::GetCoreData()->Links = nullptr;
}

// Draws one frame for each camera in the loop, which goes on as long as NextCamera returns 0. A
// camera number below zero is passed over.
void Frame(Scene& s) {
  engine::core::CoreData* core = engine::core::GetCoreData();
  s.device->BeginScene();
  cam::BeginCameraLoop(0);
  do {
    if (cam::GetPassCamera() >= 0) {
      // The pass index lives in the core data, where the registered functions can see it.
      // PassCount is read again on every turn, so a count changed during a pass takes effect
      // within the same frame.
      for (core->PassIndex = 0; core->PassIndex < core->PassCount; ++core->PassIndex) engine::core::RunUpdateRegistry();
    }
  } while (cam::NextCamera(1) == 0);
  s.device->EndScene();
  s.device->ReadPixels(s.device->GetBackBuffer(), platform::Rect{0, 0, 1, 1});  // waits for the frame
}

// 50 cubes over a floor; shadows: -1 none, else the mode.
void BM_ShadowCubes(benchmark::State& state) {
  Scene& s = Get();
  if (!s.device) {
    state.SkipWithError("no GL device");
    return;
  }
  StartEngine(s);
  // The floor is number 100, clear of the cubes, which use 1 to 50.
  o3::MakeObjectBox(100, 30, 0.2f, 30);
  o3::PositionObject(100, 0, -1.2f, 0);
  SetShadowLightSource(-1, 5, 40, 5);
  for (int32_t i = 0; i < 50; ++i) {
    o3::MakeObjectCube(i + 1, 1.0f);
    // Ten columns and five rows, two units apart, centred on the origin. Cube 24 has i = 23 and
    // stands at x = 3 * 2 - 9 = -3 and z = 2 * 2 - 4 = 0.
    o3::PositionObject(i + 1, static_cast<float>(i % 10) * 2.0f - 9.0f, 0.5f, static_cast<float>(i / 10) * 2.0f - 4.0f);
    // An argument of -1 leaves the shadows off and gives the plain cost to compare with. Other
    // values are passed on as the mode.
    if (state.range(0) >= 0) SetShadowShadingOnCore(i + 1, 0, -1, static_cast<int32_t>(state.range(0)));
  }
  for (auto _ : state) Frame(s);
  state.counters["frame_ms"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  StopEngine();
}
BENCHMARK(BM_ShadowCubes)->Arg(-1)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 50 cubes above a mirror: every frame draws the scene twice.
void BM_MirrorFrame(benchmark::State& state) {
  Scene& s = Get();
  if (!s.device) {
    state.SkipWithError("no GL device");
    return;
  }
  StartEngine(s);
  o3::MakeObjectPlane(100, 30, 30);
  // The plane is turned to lie flat under the cubes.
  o3::XRotateObject(100, -90);
  // With argument 0 the same scene is drawn without reflection, so the two results differ by the
  // cost of the mirror.
  if (state.range(0)) SetReflectionShadingOn(100);
  for (int32_t i = 0; i < 50; ++i) {
    o3::MakeObjectCube(i + 1, 1.0f);
    o3::PositionObject(i + 1, static_cast<float>(i % 10) * 2.0f - 9.0f, 1.0f, static_cast<float>(i / 10) * 2.0f - 4.0f);
  }
  for (auto _ : state) Frame(s);
  StopEngine();
}
BENCHMARK(BM_MirrorFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A skinned sheet of about n vertices (a square grid, two triangles a cell),
// four bones across it.
std::unique_ptr<o3::MeshRecord> SkinnedSheet(int32_t n) {
  // The root is cut to a whole number, so the sheet can be smaller than asked: 1000 gives a side
  // of 31 and 961 vertices, while 10000 gives exactly 100 by 100. Indices are 16 bits wide, so the
  // side must not pass 256.
  const auto side = static_cast<int32_t>(std::sqrt(static_cast<double>(n)));
  auto mesh = std::make_unique<o3::MeshRecord>();
  mesh->vertexFormat = 0x112;
  mesh->vertexSize = 32;
  const int32_t cells = (side - 1) * (side - 1);
  o3::AllocateMeshArrays(mesh.get(), side * side, cells * 6);
  auto* v = reinterpret_cast<float*>(mesh->vertices.data());
  for (int32_t y = 0; y < side; ++y) {
    // The pointer moves eight floats a vertex, which must match the vertexSize of 32 bytes.
    for (int32_t x = 0; x < side; ++x, v += 8) {
      v[0] = static_cast<float>(x) * 0.1f;
      v[1] = std::sin(static_cast<float>(x + y) * 0.2f);
      v[2] = static_cast<float>(y) * 0.1f;
      v[4] = 1;
    }
  }
  size_t k = 0;
  for (int32_t y = 0; y + 1 < side; ++y) {
    for (int32_t x = 0; x + 1 < side; ++x) {
      // The four corners of a cell, with c and d one row further on. At side 31, the cell x = 2, y
      // = 1 has a = 33, b = 34, c = 64 and d = 65, giving the triangles 33, 64, 34 and 34, 64, 65.
      const auto a = static_cast<uint16_t>(y * side + x), b = static_cast<uint16_t>(a + 1),
                 c = static_cast<uint16_t>(a + side), d = static_cast<uint16_t>(c + 1);
      for (uint16_t i : {a, c, b, b, c, d}) mesh->indices[k++] = i;
    }
  }
  mesh->primitiveType = 4;
  mesh->drawVertexCount = mesh->vertexCount;
  mesh->drawPrimitiveCount = cells * 2;
  mesh->boneCount = 4;
  mesh->EditBones().resize(4);
  for (int32_t i = 0; i < mesh->vertexCount; ++i) {
    // Splits the vertices into four bands of nearly equal size, one bone each with full weight. Of
    // 961 vertices, number 240 still falls to bone 0 (960 / 961) and number 241 is the first of
    // bone 1 (964 / 961).
    o3::BoneRecord& bone = mesh->EditBones()[static_cast<size_t>(i * 4 / mesh->vertexCount)];
    bone.vertexIndices.push_back(i);
    bone.weights.push_back(1.0f);
  }
  // Counted once the vertices have been shared out, so the count agrees with the lists.
  for (o3::BoneRecord& bone : mesh->EditBones()) bone.influenceCount = static_cast<int32_t>(bone.vertexIndices.size());
  return mesh;
}

// Takes the place of an effect loader and agrees to whatever it is asked for, so mode 1 is not
// turned back into processor extrusion.
bool Accept(o3::MeshRecord*, const char*) { return true; }

// Needs no GL device, since the mesh is built in memory. That is why it sets the error handler
// itself instead of calling StartEngine.
void BM_MakeShadowMeshWithBones(benchmark::State& state) {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  std::unique_ptr<o3::MeshRecord> mesh = SkinnedSheet(static_cast<int32_t>(state.range(0)));
  o3::SetStencilEffectHooks(&Accept, nullptr);
  for (auto _ : state) {
    o3::MeshRecord* volume = nullptr;
    o3::MakeShadowMesh(mesh.get(), &volume, 1);
    benchmark::DoNotOptimize(volume->Bones()[0].influenceCount);
    // The new volume belongs to the caller, so it is deleted each pass, and that time is measured
    // too.
    delete volume;
  }
  // The hooks are global. Left in place, they would change what mode 1 does in a later benchmark.
  o3::SetStencilEffectHooks(nullptr, nullptr);
}
BENCHMARK(BM_MakeShadowMeshWithBones)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The carry-over alone: through the grid (1) or every pair compared (0).
void BM_CarryBones(benchmark::State& state) {
  std::unique_ptr<o3::MeshRecord> mesh = SkinnedSheet(static_cast<int32_t>(state.range(0)));
  std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(mesh.get()));
  // The call takes no mesh, so the table is that of the volume built just before. It has to be
  // fetched before another volume is made.
  const std::vector<int32_t> table = o3::ShadowVolumeTable();
  for (auto _ : state) {
    // Each pass carries the bones into the same volume again, so making the volume is not
    // measured.
    o3::CarryBonesToShadowMesh(mesh.get(), table, volume.get(), state.range(1) != 0);
    benchmark::DoNotOptimize(volume->Bones()[0].influenceCount);
  }
}
// The number of passes is fixed at three because comparing every pair grows with the product of
// the two vertex counts, which makes the 10,000-vertex case slow.
BENCHMARK(BM_CarryBones)->Args({1000, 1})->Args({1000, 0})->Args({10000, 1})->Args({10000, 0})->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
