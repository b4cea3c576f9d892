// The map world's frame and probes on a large map: a floor of 141 x 141
// textured, lightmapped polygons (19,881 faces) under a tree of leaves of at
// most 16 faces each. And the arena that tools/bspmap/make_maps.py writes, as
// the common compilers write maps (4,988 faces: polygons with their index
// triangles, walls of a three-stage shader, crates of a two-stage one,
// blended and scrolling water, 64 curved patches, 16 lightmaps), its first
// load from the archive and its frame from one eye, and the frame of the
// arena with many shader stages over its floor and ceiling and lava pools,
// beside Irrlicht's load and frames of the same archives from the same eye
// when it is installed.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/bspworld/draw.h"
#include "engine/world/bspworld/module.h"
#include "engine/world/bspworld/probes.h"
#include "engine/world/zip/zip_archive.h"
#include "platform/data_error.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/math/math.h"
#include "platform/window.h"

#ifdef VALTORIA_BENCH_IRRLICHT
// In bench/bsp_map_irrlicht.cpp (Irrlicht's headers build only as C++17).
void* IrrlichtOpenGL(int width, int height);
int IrrlichtLoadMap(void* device, const char* archive, const char* member, const float eye[3], const float target[3],
                    float fovY, float nearPlane, float farPlane);
void IrrlichtFrame(void* device);
unsigned IrrlichtTriangles(void* device);
void IrrlichtUnloadMap(void* device);
void IrrlichtTrilinear(void* device, bool on);
#endif

namespace {

using namespace engine::world::bspmap;
namespace bw = engine::world::bspworld;
namespace pm = platform::math;

constexpr int kSide = 141, kCell = 64, kTextureCount = 16, kLightmapCount = 8;

template <typename T>
void Put(std::vector<uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

struct Builder {
  std::array<std::vector<uint8_t>, kLumpCount> lumps;
  int32_t nodes = 0, leaves = 0;

  // The node or leaf (as a child value) over the cells x0..x1, y0..y1 (exclusive ends).
  int32_t Tree(int x0, int x1, int y0, int y1) {
    std::array<int32_t, 3> lo{x0 * kCell, y0 * kCell, -64}, hi{x1 * kCell, y1 * kCell, 64};
    if ((x1 - x0) * (y1 - y0) <= 16) {
      std::array<int32_t, 12> leaf{0, 0, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
      leaf[8] = static_cast<int32_t>(lumps[kLeafFaces].size() / 4), leaf[9] = (x1 - x0) * (y1 - y0);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Put(lumps[kLeafFaces], int32_t{y * kSide + x});
      Put(lumps[kLeaves], leaf);
      return -(leaves++) - 1;
    }
    const bool acrossX = x1 - x0 >= y1 - y0;
    const int mid = acrossX ? (x0 + x1) / 2 : (y0 + y1) / 2;
    const int32_t plane = static_cast<int32_t>(lumps[kPlanes].size() / 16);
    Put(lumps[kPlanes], std::array<float, 4>{acrossX ? 1.0f : 0.0f, acrossX ? 0.0f : 1.0f, 0, float(mid * kCell)});
    const int32_t index = nodes++;
    const size_t at = lumps[kNodes].size();
    lumps[kNodes].resize(at + 36);
    const int32_t front = acrossX ? Tree(mid, x1, y0, y1) : Tree(x0, x1, mid, y1);
    const int32_t back = acrossX ? Tree(x0, mid, y0, y1) : Tree(x0, x1, y0, mid);
    std::array<int32_t, 9> node{plane, front, back, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::memcpy(&lumps[kNodes][at], node.data(), 36);
    return index;
  }

  std::vector<uint8_t> Build() {
    for (int t = 0; t < kTextureCount; ++t) {
      char raw[72] = {};
      std::snprintf(raw, 64, "textures/big/t%d", t);
      lumps[kTextures].insert(lumps[kTextures].end(), raw, raw + 72);
    }
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int32_t first = static_cast<int32_t>(lumps[kVertices].size() / 44);
        // Clockwise seen from above, as the map tool writes polygons.
        for (auto [dx, dy] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 0}}) {
          MapVertex v{};
          v.position[0] = float((x + dx) * kCell), v.position[1] = float((y + dy) * kCell);
          v.texture[0] = float(dx), v.texture[1] = float(dy);
          v.lightmap[0] = (x % 16 + dx) / 16.0f, v.lightmap[1] = (y % 16 + dy) / 16.0f;
          v.normal[2] = 1;
          v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
          Put(lumps[kVertices], v);
        }
        std::array<int32_t, 26> raw{};
        raw[0] = (x + y) % kTextureCount, raw[1] = -1, raw[2] = kPolygon, raw[3] = first, raw[4] = 4;
        raw[7] = (x / 16 + y / 16) % kLightmapCount;
        raw[23] = 0x3f800000;  // normal (0, 0, 1)
        Put(lumps[kFaces], raw);
      }
    for (int l = 0; l < kLightmapCount; ++l) lumps[kLightmaps].insert(lumps[kLightmaps].end(), 128 * 128 * 3, uint8_t(40 + 20 * l));
    Tree(0, kSide, 0, kSide);
    std::vector<uint8_t> out = {'I', 'B', 'S', 'P'};
    Put(out, int32_t{46});
    int32_t offset = static_cast<int32_t>(kHeaderSize);
    for (const auto& lump : lumps) {
      Put(out, offset), Put(out, static_cast<int32_t>(lump.size()));
      offset += static_cast<int32_t>(lump.size());
    }
    for (const auto& lump : lumps) out.insert(out.end(), lump.begin(), lump.end());
    return out;
  }
};

bool LoadBigMap(platform::Device* device) {
  ReleaseBSPWorld();
  ReleaseTextureStore();
  if (device) {
    for (int t = 0; t < kTextureCount; ++t) {
      StoredTexture texture;
      texture.name = "textures/big/t" + std::to_string(t);
      texture.texture = device->CreateTexture(64, 64, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
      Store().textures.push_back(std::move(texture));
    }
  }
  static const std::vector<uint8_t> bytes = Builder().Build();
  if (ParseBSPWorld(bytes, "big") != 1) return false;
  World().loaded = true;
  return true;
}

platform::DeviceMatrix ToDevice(const pm::Mat4& m) {
  platform::DeviceMatrix d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}

// One frame: clear, the world, present, and until it is drawn (as a swap of
// Irrlicht's window waits for it; a read of the back buffer would copy all of
// it first).
void DrawFrame(platform::Device* device) {
  device->BeginScene();
  device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1.0f, 0);
  bw::DrawWorld();
  device->EndScene();
  device->Present();
  glFinish();
}

// What one frame asked of GL: draws, the state changes that reached it, and
// the triangles behind those draws (the same however they are grouped).
void CountFrameWork(benchmark::State& state, const platform::DeviceStats& before, const platform::DeviceStats& after) {
  const double frames = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  state.counters["draws"] = static_cast<double>(after.drawCalls - before.drawCalls) / frames;
  state.counters["GL state calls"] = static_cast<double>(after.glStateCalls - before.glStateCalls) / frames;
  state.counters["triangles"] = static_cast<double>(after.primitives - before.primitives) / frames;
}

void BM_DrawLargeMap(benchmark::State& state) {
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = 800, desc.height = 600;
  std::unique_ptr<platform::Window> window = platform::CreateWindow(desc);
  platform::PresentParams params;
  params.backBufferWidth = 800, params.backBufferHeight = 600;
  std::unique_ptr<platform::Device> device = window ? platform::CreateDevice(window.get(), params) : nullptr;
  if (!device || device->IsNull()) {
    state.SkipWithError("no GL device");
    return;
  }
  bw::SetWorldDevice(device.get());
  if (!LoadBigMap(device.get())) state.SkipWithError("map refused");
  // High above the middle, looking down at a slant: most of the floor in view.
  const float middle = kSide * kCell * kMapToEngine / 2;
  device->SetTransform(platform::TransformState::View,
                       ToDevice(pm::MatrixLookAtLH({middle, 60, -20}, {middle, 0, middle}, {0, 1, 0})));
  device->SetTransform(platform::TransformState::Projection,
                       ToDevice(pm::MatrixPerspectiveFovLH(1.0f, 800.0f / 600.0f, 0.5f, 1000.0f)));
  const platform::DeviceStats before = device->Stats();
  for (auto _ : state) DrawFrame(device.get());
  CountFrameWork(state, before, device->Stats());
  ReleaseBSPWorld();
  ReleaseTextureStore();
  bw::SetWorldDevice(nullptr);
}
BENCHMARK(BM_DrawLargeMap)->Unit(benchmark::kMillisecond);

void BM_ProbeSweeps(benchmark::State& state) {
  if (!LoadBigMap(nullptr)) state.SkipWithError("map refused");
  std::mt19937 random(7);
  const float side = kSide * kCell * kMapToEngine;
  std::uniform_real_distribution<float> across(1.0f, side - 1.0f), step(-0.3f, 0.3f);
  int64_t hits = 0;
  for (auto _ : state) {
    const pm::Vec3 start{across(random), 0.6f, across(random)};
    const pm::Vec3 end{start.x + step(random), 0.4f + step(random), start.z + step(random)};
    pm::Vec3 result;
    hits += bw::CollideAndSlide(start, end, {0.5f, 0.5f, 0.5f}, &result, bw::kSweepDepthLimit);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = state.iterations() ? double(hits) / double(state.iterations()) : 0.0;
  ReleaseBSPWorld();
}
BENCHMARK(BM_ProbeSweeps);

// ---- The arena ----
#ifdef VALTORIA_ARENA_MAP
namespace zip = engine::world::zip;

constexpr int kFrameWidth = 800, kFrameHeight = 600;
constexpr float kFov = 1.0f, kNear = 0.5f, kFar = 1000.0f;
// From one corner of the arena over its crates, columns and pools towards the far walls.
const pm::Vec3 kArenaEye{-3000 * kMapToEngine, 300 * kMapToEngine, -3000 * kMapToEngine};
const pm::Vec3 kArenaTarget{2000 * kMapToEngine, 100 * kMapToEngine, 1500 * kMapToEngine};
const char* const kArenaGamePath = "arena/arena.pk3";
// The arena with many shader stages over its floor and ceiling and lava pools
// that draw every stage, in a folder of its own (the archives beside a map
// give it their scripts).
const char* const kStagesGamePath = "stages/arena.pk3";
// Frames: 0 the arena, 1 the arena under many stages.
const char* const kFrameMaps[2] = {kArenaGamePath, kStagesGamePath};
const char* const kFrameMapFiles[2] = {VALTORIA_ARENA_MAP, VALTORIA_STAGES_MAP};
const char* const kFrameMapNames[2] = {"arena", "many stages"};

// The arenas below the game's folders of a folder of this run's own.
bool PlaceArena() {
  static const bool placed = [] {
    std::string folder = "/tmp/valtoria_bench_arena_" + std::to_string(::getpid());
    ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    platform::fs::ResetFolders();
    for (int m = 0; m < 2; ++m) {
      std::ifstream in(kFrameMapFiles[m], std::ios::binary);
      const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::string host = platform::fs::ResolveForWrite(kFrameMaps[m]);
      if (bytes.empty() || host.empty()) return false;
      std::ofstream(host, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return true;
  }();
  return placed;
}

// Everything a load leaves: the module's release (the map, its textures, the
// shaders, the used archives), the archive cache and the known archives.
void ForgetArena() {
  bw::ModuleRelease();
  zip::Archives().Clear();
  zip::KnownArchives().clear();
}

// A real device of the frame's size that the world draws and makes its
// textures on, and the arena in place; data errors kept quiet.
struct ArenaBench {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
  explicit ArenaBench(benchmark::State& state) {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    platform::SetBackend(platform::Backend::Real);
    platform::WindowDesc desc;
    desc.width = kFrameWidth, desc.height = kFrameHeight;
    window = platform::CreateWindow(desc);
    platform::PresentParams params;
    params.backBufferWidth = kFrameWidth, params.backBufferHeight = kFrameHeight;
    device = window ? platform::CreateDevice(window.get(), params) : nullptr;
    if (device && device->IsNull()) device.reset();
    if (!device || !PlaceArena()) {
      state.SkipWithError(device ? "the arena is not there" : "no GL device");
      device.reset();
      return;
    }
    bw::SetWorldDevice(device.get());
    SetTextureDevice(device.get());
  }
  ~ArenaBench() {
    ForgetArena();
    SetTextureDevice(nullptr);
    bw::SetWorldDevice(nullptr);
    platform::SetDataErrorCapture(nullptr);
  }
};

// The first load of the arena from its archive as a player waits for it: the
// archive's directory, the map, its shader scripts, every texture decoded and
// made on the GL device, the lightmaps, the patches and the draw groups.
void BM_ArenaFirstLoad(benchmark::State& state) {
  ArenaBench bench(state);
  if (!bench.device) return;
  for (auto _ : state) {
    ForgetArena();
    if (!TryLoadWorld(kArenaGamePath, "maps/arena.bsp") || !World().loaded) state.SkipWithError("load failed");
  }
  state.counters["faces"] = static_cast<double>(World().faces.size());
  state.counters["textures"] = static_cast<double>(Store().textures.size());
}
BENCHMARK(BM_ArenaFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

pm::Vec3 g_arenaEye = kArenaEye;
float ArenaEyeX(int32_t) { return g_arenaEye.x; }
float ArenaEyeY(int32_t) { return g_arenaEye.y; }
float ArenaEyeZ(int32_t) { return g_arenaEye.z; }

// One frame of an arena at 800 x 600 from the eye: clear, the world, present.
void BM_ArenaFrame(benchmark::State& state) {
  ArenaBench bench(state);
  if (!bench.device) return;
  platform::Device* device = bench.device.get();
  ForgetArena();
  state.SetLabel(kFrameMapNames[state.range(0)]);
  if (!TryLoadWorld(kFrameMaps[state.range(0)], "maps/arena.bsp") || !World().loaded) {
    state.SkipWithError("load failed");
    return;
  }
  // The world camera's position is the eye of the visibility pass.
  engine::core::CoreData* core = engine::core::GetCoreData();
  engine::core::ModuleLinkTable links;
  links.camera.CameraPositionXEntry = &ArenaEyeX;
  links.camera.CameraPositionYEntry = &ArenaEyeY;
  links.camera.CameraPositionZEntry = &ArenaEyeZ;
  engine::core::ModuleLinkTable* kept = core->Links;
  core->Links = &links;
  device->SetTransform(platform::TransformState::View,
                       ToDevice(pm::MatrixLookAtLH(kArenaEye, kArenaTarget, {0, 1, 0})));
  device->SetTransform(platform::TransformState::Projection,
                       ToDevice(pm::MatrixPerspectiveFovLH(kFov, float(kFrameWidth) / kFrameHeight, kNear, kFar)));
  const platform::DeviceStats before = device->Stats();
  for (auto _ : state) DrawFrame(device);
  CountFrameWork(state, before, device->Stats());
  core->Links = kept;
}
BENCHMARK(BM_ArenaFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(40)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);

#ifdef VALTORIA_BENCH_IRRLICHT
// Irrlicht's units are the map's with the second and third axes exchanged, unscaled.
void IrrlichtView(float eye[3], float target[3]) {
  const pm::Vec3 e = kArenaEye, t = kArenaTarget;
  eye[0] = e.x * kEngineToMap, eye[1] = e.y * kEngineToMap, eye[2] = e.z * kEngineToMap;
  target[0] = t.x * kEngineToMap, target[1] = t.y * kEngineToMap, target[2] = t.z * kEngineToMap;
}

// One Irrlicht GL device for the run (Irrlicht makes a second GL window on the
// same display unreliably); the arena loaded on it at most once at a time.
void* IrrlichtOrSkip(benchmark::State& state) {
  if (!::getenv("DISPLAY")) {
    state.SkipWithError("Irrlicht's GL driver needs an X display (DISPLAY is not set)");
    return nullptr;
  }
  static void* device = IrrlichtOpenGL(kFrameWidth, kFrameHeight);
  if (!device) state.SkipWithError("Irrlicht made no GL device");
  return device;
}

int IrrlichtLoadArena(void* device, int map = 0) {
  float eye[3], target[3];
  IrrlichtView(eye, target);
  IrrlichtUnloadMap(device);
  return IrrlichtLoadMap(device, kFrameMapFiles[map], "maps/arena.bsp", eye, target, kFov, kNear * kEngineToMap,
                         kFar * kEngineToMap);
}

void BM_IrrlichtArenaFirstLoad(benchmark::State& state) {
  void* device = IrrlichtOrSkip(state);
  if (!device) return;
  int nodes = 0;
  for (auto _ : state)
    if ((nodes = IrrlichtLoadArena(device)) < 0) state.SkipWithError("load failed");
  state.counters["scene nodes"] = nodes;
  IrrlichtUnloadMap(device);
}
BENCHMARK(BM_IrrlichtArenaFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5)->ReportAggregatesOnly(true);

// Irrlicht's frame with its materials as they are (bilinear filtering), and
// with trilinear filtering as the world's sampler states have it (first
// argument 1); of the arena or the arena under many stages (second argument).
void BM_IrrlichtArenaFrame(benchmark::State& state) {
  void* device = IrrlichtOrSkip(state);
  if (!device) return;
  state.SetLabel(kFrameMapNames[state.range(1)]);
  const int nodes = IrrlichtLoadArena(device, static_cast<int>(state.range(1)));
  if (nodes < 0) {
    state.SkipWithError("load failed");
    return;
  }
  IrrlichtTrilinear(device, state.range(0) == 1);
  for (auto _ : state) IrrlichtFrame(device);
  IrrlichtTrilinear(device, false);
  state.counters["scene nodes"] = nodes;
  state.counters["triangles"] = IrrlichtTriangles(device);
  IrrlichtUnloadMap(device);
}
BENCHMARK(BM_IrrlichtArenaFrame)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(40)->MeasureProcessCPUTime()->Repetitions(5)->ReportAggregatesOnly(true);
#endif
#endif

}  // namespace

BENCHMARK_MAIN();
