// Frames beside Irrlicht, 800 x 600, each scene drawn by the engine (real GL
// device, SDL offscreen) and by Irrlicht's OpenGL driver (on the X display:
// run under Xvfb, where Mesa's llvmpipe draws as it does offscreen):
//  - lit cubes: 1,000 and 10,000 textured cubes under one point light;
//  - animated models: 10 and 100 nodes of a 198-frame MD2 model, each frame
//    interpolated between its key frames;
//  - clones: 100 clones of the loaded MD2 model, the time and the heap
//    memory they add (counter "MB");
//  - terrain: the 1025 x 1025 heightmap of bench/terrain.cpp seen whole from
//    above (bench/terrain_scene.h). Argument 0: both sides draw every patch
//    in full (2.1 million triangles, like with like); 1: ours with the world
//    map's detail distance; 2: ours with a detail distance that draws about
//    the triangles Irrlicht's node draws with its own detail reduction. On
//    rows 1 and 2 Irrlicht's node reduces its detail as it does by default;
//    the comparison first made, our full terrain against Irrlicht's reduced
//    one, is engine row 0 against Irrlicht row 2. "triangles/frame" on every
//    row.
// Each peer row prints the engine's ratio to it ("engine_ratio": the
// engine's mean frame or cloning time over the peer's, and for clones
// "engine_memory_ratio"), from the engine's row of the same run.
// Within one process the engine's rows run first, then the peer's: the two
// libraries' GL contexts (EGL and GLX) do not pass back and forth reliably,
// so do not interleave at random. To alternate, run the process once per
// side in turn (--benchmark_filter=BM_Engine, then BM_Irrlicht), several
// times, and compare the medians; on a loaded machine the CPU column is the
// steadier one. Without Irrlicht or without a display the peer's rows are
// skipped with a message.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "bench/engine_scene.h"
#include "bench/model_bytes.h"
#include "bench/peer_ratio.h"
#include "bench/terrain_scene.h"
#include "engine/converters/converters.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/primitives.h"
#include "engine/terrain/terrain.h"
#include "platform/fs.h"

#ifdef VALTORIA_BENCH_IRRLICHT
namespace irrframes {
bool Open(uint32_t width, uint32_t height);
void MakeCurrent();
void Release();
void ClearScene();
void LitCubes(int32_t count, uint32_t texel);
bool AnimatedModels(const uint8_t* md2, size_t size, int32_t count, float spacing);
void Frame(uint32_t stepMs);
bool LoadCloneSource(const uint8_t* md2, size_t size);
void CloneNodes(int32_t count);
void DropClones();
bool Terrain(const char* picture, const float (&eye)[3], const float (&at)[3], float nearPlane, float farPlane,
             float cell, float heightStep, bool fullDetail);
uint32_t TerrainTriangles();
}  // namespace irrframes
#endif

namespace {

namespace o3 = engine::object3d;
namespace cam = engine::camera;

constexpr uint32_t kWidth = 800, kHeight = 600;
constexpr uint32_t kTexel = 0xFFC08040u;
constexpr int32_t kModelFrames = 198;
constexpr float kModelSpacing = 30.0f;
constexpr uint32_t kFrameMs = 33;

// Both sides keep their heap between frames and clones, as a running game does.
const bool kWarmHeap = [] {
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  return true;
}();

// A 23 x 23 vertex grid (968 triangles) morphing through 198 frames.
const modelbytes::Bytes& Model() {
  static const modelbytes::Bytes bytes = modelbytes::MakeMD2(22, kModelFrames);
  return bytes;
}

// The heap in use (the warm heap hands freed memory back to the next clone,
// so the resident size would show only the first round).
double HeapMegabytes() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

benchscene::Scene& Engine() {
  benchscene::Scene& s = benchscene::Get(kWidth, kHeight);
#ifdef VALTORIA_BENCH_IRRLICHT
  irrframes::Release();
#endif
  benchscene::MakeCurrent(s);
  return s;
}

// The model file where the engine's loader finds it.
void WriteModel() {
  static const bool written = [] {
    const std::string base = benchsupport::MakeOwnTempFolder("peer-frames");
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    platform::fs::ResetFolders();
    engine::converters::InstallConverters();
    return platform::fs::ReplaceWriteBytes("model.md2", Model());
  }();
  (void)written;
}

void SetLight(benchscene::Scene& s, platform::LightType type, float extent) {
  platform::Light light;
  light.type = type;
  light.diffuse = {1, 1, 1, 1};
  light.direction = {0, 0, 1};
  light.position = {0, 0, -extent * 0.5f};
  light.range = extent * 4;
  light.attenuation0 = 0;
  light.attenuation1 = 1.0f / (extent * 4);  // as the peer's light of that radius
  s.device->SetLight(0, light);
  s.device->LightEnable(0, true);
  s.device->SetRenderState(platform::RenderState::Ambient, 0xFF333333u);
}

float PlaceCamera(int32_t count, float spacing) {
  const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  const float extent = static_cast<float>(side) * spacing;
  cam::PositionCamera(0, 0, 0, -extent * 0.9f);
  cam::PointCamera(0, 0, 0, 0);
  cam::SetCameraRange(0, 1, extent * 4);
  return extent;
}

void Stop(benchscene::Scene& s) {
  s.device->LightEnable(0, false);
  benchscene::StopModules();
}

std::string Row(const char* name, const benchmark::State& state) {
  return std::string(name) + "/" + std::to_string(state.range(0));
}

// Keeps the engine's measure of the row, or prints the engine's ratio to the peer's.
void Compare(benchmark::State& state, const char* name, bool engine, const peerratio::Measured& m) {
  if (engine) peerratio::KeepEngine(state, Row(name, state), m);
  else peerratio::PrintRatio(state, Row(name, state), m);
}

// The frames' mean wall time in milliseconds.
template <class F>
double TimeFrames(benchmark::State& state, F frame) {
  frame();  // places the meshes
  return peerratio::MeanMilliseconds(state, frame);
}

void BM_EngineLitCubes(benchmark::State& state) {
  benchscene::Scene& s = Engine();
  if (!s.device) return state.SkipWithError("no GL device");
  const auto count = static_cast<int32_t>(state.range(0));
  benchscene::StartModules(s, kWidth, kHeight);
  const float extent = PlaceCamera(count, 1.6f);
  SetLight(s, platform::LightType::Point, extent);
  std::vector<uint32_t> pixels(64, kTexel);
  engine::image::SetImageData(1, 8, 8, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = i + 1;
    o3::MakeObjectCube(n, 1.0f);
    o3::TextureObject(n, 1);
    o3::PositionObject(n, (static_cast<float>(i % side) - side * 0.5f) * 1.6f,
                       (static_cast<float>(i / side) - side * 0.5f) * 1.6f, 0);
    o3::YRotateObject(n, 30.0f);
  }
  const double ms = TimeFrames(state, [&] {
    benchscene::Frame(s);
    glFinish();
  });
  Compare(state, "LitCubes", true, {ms, 0});
  Stop(s);
}
BENCHMARK(BM_EngineLitCubes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EngineAnimatedModels(benchmark::State& state) {
  benchscene::Scene& s = Engine();
  if (!s.device) return state.SkipWithError("no GL device");
  WriteModel();
  const auto count = static_cast<int32_t>(state.range(0));
  benchscene::StartModules(s, kWidth, kHeight);
  const float extent = PlaceCamera(count, kModelSpacing);
  SetLight(s, platform::LightType::Directional, extent);
  o3::LoadObject("model.md2", 1);
  if (!o3::ObjectExist(1)) {
    Stop(s);
    return state.SkipWithError("the engine did not load the model");
  }
  const int32_t side = static_cast<int32_t>(std::ceil(std::sqrt(static_cast<float>(count))));
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = i + 2;
    o3::CloneObject(n, 1);
    o3::PositionObject(n, (static_cast<float>(i % side) - side * 0.5f) * kModelSpacing,
                       (static_cast<float>(i / side) - side * 0.5f) * kModelSpacing, 0);
    o3::LoopObject(n);
    o3::SetObjectFrame(n, static_cast<float>(i % 7));
  }
  o3::HideObject(1);
  const double ms = TimeFrames(state, [&] {
    benchscene::Frame(s);
    glFinish();
  });
  Compare(state, "AnimatedModels", true, {ms, 0});
  Stop(s);
}
BENCHMARK(BM_EngineAnimatedModels)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EngineClones(benchmark::State& state) {
  benchscene::Scene& s = Engine();
  if (!s.device) return state.SkipWithError("no GL device");
  WriteModel();
  const auto count = static_cast<int32_t>(state.range(0));
  benchscene::StartModules(s, kWidth, kHeight);
  o3::LoadObject("model.md2", 1);
  if (!o3::ObjectExist(1)) {
    Stop(s);
    return state.SkipWithError("the engine did not load the model");
  }
  double added = 0, ms = 0;
  for (auto _ : state) {
    const double before = HeapMegabytes();
    const auto start = std::chrono::steady_clock::now();
    for (int32_t n = 2; n < count + 2; ++n) o3::CloneObject(n, 1);
    ms += peerratio::Milliseconds(std::chrono::steady_clock::now() - start);
    added = HeapMegabytes() - before;
    state.PauseTiming();
    for (int32_t n = 2; n < count + 2; ++n) o3::DeleteObject(n);
    state.ResumeTiming();
  }
  state.counters["MB"] = added;
  Compare(state, "Clones", true, {ms / static_cast<double>(state.iterations()), added});
  Stop(s);
}
BENCHMARK(BM_EngineClones)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

// The terrain seen whole (bench/terrain_scene.h), unlit and untextured on
// both sides.
void BM_EngineTerrain(benchmark::State& state) {
  benchscene::Scene& s = Engine();
  if (!s.device) return state.SkipWithError("no GL device");
  WriteModel();  // the scratch data folder
  const std::string picture = benchterrain::WriteHeightMap(1025);
  benchscene::StartModules(s, kWidth, kHeight);
  engine::terrain::ClearTerrains();
  InitTerrain();
  benchterrain::Build(1, picture, benchterrain::DetailDistance(state.range(0)));
  benchterrain::PlaceCamera();
  engine::core::CoreData* core = engine::core::GetCoreData();
  const double ms = TimeFrames(state, [&] {
    core->FramePolygonCount = 0;
    benchscene::Frame(s);
    glFinish();
  });
  state.counters["triangles/frame"] = static_cast<double>(core->FramePolygonCount);
  Compare(state, "Terrain", true, {ms, 0});
  engine::terrain::ClearTerrains();
  benchscene::StopModules();
}
BENCHMARK(BM_EngineTerrain)->ArgName("detail")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

#ifdef VALTORIA_BENCH_IRRLICHT
bool StartIrrlicht(benchmark::State& state) {
  benchscene::Release(benchscene::Get(kWidth, kHeight));
  if (!irrframes::Open(kWidth, kHeight)) {
    state.SkipWithError("Irrlicht's GL device needs an X display (run under Xvfb)");
    return false;
  }
  irrframes::MakeCurrent();
  return true;
}

void BM_IrrlichtLitCubes(benchmark::State& state) {
  if (!StartIrrlicht(state)) return;
  irrframes::LitCubes(static_cast<int32_t>(state.range(0)), kTexel);
  const double ms = TimeFrames(state, [] { irrframes::Frame(kFrameMs); });
  Compare(state, "LitCubes", false, {ms, 0});
  irrframes::ClearScene();
}
BENCHMARK(BM_IrrlichtLitCubes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_IrrlichtAnimatedModels(benchmark::State& state) {
  if (!StartIrrlicht(state)) return;
  if (!irrframes::AnimatedModels(Model().data(), Model().size(), static_cast<int32_t>(state.range(0)), kModelSpacing))
    return state.SkipWithError("Irrlicht did not load the model");
  const double ms = TimeFrames(state, [] { irrframes::Frame(kFrameMs); });
  Compare(state, "AnimatedModels", false, {ms, 0});
  irrframes::ClearScene();
}
BENCHMARK(BM_IrrlichtAnimatedModels)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_IrrlichtClones(benchmark::State& state) {
  if (!StartIrrlicht(state)) return;
  if (!irrframes::LoadCloneSource(Model().data(), Model().size()))
    return state.SkipWithError("Irrlicht did not load the model");
  double added = 0, ms = 0;
  for (auto _ : state) {
    const double before = HeapMegabytes();
    const auto start = std::chrono::steady_clock::now();
    irrframes::CloneNodes(static_cast<int32_t>(state.range(0)));
    ms += peerratio::Milliseconds(std::chrono::steady_clock::now() - start);
    added = HeapMegabytes() - before;
    state.PauseTiming();
    irrframes::DropClones();
    state.ResumeTiming();
  }
  irrframes::ClearScene();
  state.counters["MB"] = added;
  Compare(state, "Clones", false, {ms / static_cast<double>(state.iterations()), added});
}
BENCHMARK(BM_IrrlichtClones)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IrrlichtTerrain(benchmark::State& state) {
  if (!StartIrrlicht(state)) return;
  WriteModel();
  const std::string name = benchterrain::WriteHeightMap(1025);
  const std::string picture = platform::fs::ResolveForRead(name).value_or(name);
  namespace bt = benchterrain;
  if (!irrframes::Terrain(picture.c_str(), {bt::kEyeX, bt::kEyeY, bt::kEyeZ}, {bt::kAtX, bt::kAtY, bt::kAtZ}, bt::kNear,
                          bt::kFar, bt::kCell, bt::kHeightStep, state.range(0) == 0))
    return state.SkipWithError("Irrlicht made no terrain");
  const double ms = TimeFrames(state, [] { irrframes::Frame(kFrameMs); });
  state.counters["triangles/frame"] = static_cast<double>(irrframes::TerrainTriangles());
  Compare(state, "Terrain", false, {ms, 0});
  irrframes::ClearScene();
}
BENCHMARK(BM_IrrlichtTerrain)->ArgName("detail")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
