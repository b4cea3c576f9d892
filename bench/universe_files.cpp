// The universe's ".zdu" file of a 200-room level written and read back; the
// whole save and load of a 200-room level built through the engine (the object
// file of its merged meshes beside the ".zdu"); and the removal of back-to-back
// wall quads over 20,000 triangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/object3d/appearance.h"
#include "engine/object3d/library.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/universe/universe_file.h"
#include "engine/world/universe/universe.h"
#include "engine/world/universe/unused_operations.h"
#include "platform/fs.h"
#include "tools/universe/null_engine.h"

namespace {
namespace w = engine::world;
namespace o3 = engine::object3d;

// 200 rooms in a row, each of eight nodes with twelve triangles and two portals.
void FillLevel(w::UniverseRecord& u) {
  constexpr int kRooms = 200, kNodes = 8;
  u.nodeCount = kRooms * kNodes;
  u.nodes = std::make_unique<w::UniverseNode[]>(static_cast<size_t>(u.nodeCount) + 1);
  for (int r = 0; r < kRooms; ++r) {
    auto area = std::make_unique<w::UniverseArea>();
    area->boxMin = {r * 200.0f, 0, 0};
    area->boxMax = {r * 200.0f + 200, 100, 200};
    for (int p = 0; p < 2; ++p) {
      auto portal = std::make_unique<w::UniversePortal>();
      portal->target = std::clamp(r + (p ? 1 : -1), 0, kRooms - 1);
      area->portals.push_back(std::move(portal));
    }
    area->portalCount = 2;
    u.areas.push_back(std::move(area));
    for (int n = 0; n < kNodes; ++n) {
      w::UniverseNode& node = u.nodes[static_cast<size_t>(r * kNodes + n)];
      node.triangles.resize(12);
      for (int f = 0; f < 6; ++f) node.neighbours[f] = &u.nodes[static_cast<size_t>((r * kNodes + n + f) % u.nodeCount)];
    }
  }
}

void BM_ZduWriteAndRead200Rooms(benchmark::State& state) {
  w::UniverseRecord u;
  FillLevel(u);
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = w::EncodeZduFile(u);
    w::ZduUniverseFile file;
    std::string error;
    benchmark::DoNotOptimize(w::DecodeZduFile(bytes.data(), bytes.size(), 1, file, error));
    w::UniverseRecord fresh;
    w::ApplyZduFile(&fresh, file);
    benchmark::DoNotOptimize(fresh.nodeCount);
  }
}
BENCHMARK(BM_ZduWriteAndRead200Rooms)->Unit(benchmark::kMillisecond);

// 5,000 wall quads (20,000 triangles): half of them back to back with the other half.
void BM_RemoveBackToBackQuads20000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    w::UniverseRecord* u = w::ConstructUniverse();
    auto* mesh = new o3::MeshRecord;
    constexpr int kQuads = 5000;
    o3::SetupMeshData(mesh, o3::kFvfPrimitive, kQuads * 2 * 6, 0);
    int v = 0;
    for (int q = 0; q < kQuads; ++q) {
      const float x = static_cast<float>(q % 2500) * 100.0f;
      const float nx = q < 2500 ? -1.0f : 1.0f;
      const float c[4][3] = {{x, 0, 0}, {x, 50, 0}, {x, 50, 200}, {x, 0, 200}};
      const int order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 3, 2, 0, 2, 1}};
      for (int k : order[q < 2500 ? 0 : 1]) {
        o3::SetVertexData(o3::kFvfPrimitive, mesh->vertices.data(), v++, c[k][0], c[k][1], c[k][2], nx, 0, 0, 0, 0, 0);
      }
      // A second, one-sided copy a little beside it.
      for (int k : order[0]) {
        o3::SetVertexData(o3::kFvfPrimitive, mesh->vertices.data(), v++, c[k][0] + 30, c[k][1], c[k][2], -1, 0, 0, 0,
                          0, 0);
      }
    }
    u->universeMeshes.push_back(mesh);
    state.ResumeTiming();
    w::RemoveBackToBackQuads();
    state.PauseTiming();
    w::DestroyUniverse(u);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RemoveBackToBackQuads20000)->Unit(benchmark::kMillisecond);

// The engine on the null device with the game's overlay in a fresh folder of its own.
void StartEngineOnce() {
  static engine::core::ModuleLinkTable links;
  static bool started = [] {
    std::error_code error;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path(error) / ("valtoria-bench-universe-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "data", error);
    std::filesystem::create_directories(scratch / "config", error);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    platform::fs::ResetFolders();
    return tools::StartNullEngine(links);
  }();
  if (!started) std::abort();
}

// 200 rooms of 200 x 200 in a grid of 20 x 10, one cell high, each with its floor, a
// wall with a door towards +x and a closed wall towards +z: 800 box objects.
bool BuildLevel200() {
  o3::MakeUniverse(2200, 300, 1200);
  int32_t number = 1;
  auto box = [&](float x1, float y1, float z1, float x2, float y2, float z2, int32_t kind) {
    o3::MakeObjectBox(number, x2 - x1, y2 - y1, z2 - z1);
    o3::ColorObject(number, 0xFF808080u + static_cast<uint32_t>(number % 7) * 0x10u);
    o3::PositionObject(number, (x1 + x2) / 2, (y1 + y2) / 2, (z1 + z2) / 2);
    return w::AddObjectToUniverse(number++, 0, 0, 0, kind) == 1;
  };
  bool ok = true;
  for (int rx = 0; rx < 20; ++rx) {
    for (int rz = 0; rz < 10; ++rz) {
      const float x = -2000.0f + 200.0f * static_cast<float>(rx), z = -1000.0f + 200.0f * static_cast<float>(rz);
      ok = ok && box(x + 2, -1, z + 2, x + 198, 1, z + 198, 0);
      ok = ok && box(x + 199, 0, z, x + 201, 100, z + 100, 2);
      ok = ok && box(x, 0, z + 199, x + 100, 100, z + 201, 2);
      ok = ok && box(x + 100, 0, z + 199, x + 200, 100, z + 201, 2);
    }
  }
  ok = ok && w::BuildUniverse() == 1;
  // The universe keeps copies of the meshes: the objects go, so that the next build can make them anew.
  for (int32_t n = 1; n < number; ++n) o3::DeleteObject(n);
  return ok;
}

std::string LevelName(int n) { return "universes\\bench" + std::to_string(n) + ".zdo"; }

void Forget(const std::string& name) {
  platform::fs::DeleteFile(name);
  platform::fs::DeleteFile(w::ZduNameOf(name));
}

// A save of the built level: its area meshes merged, the object file and the ".zdu"
// written through replace-write.
void BM_SaveUniverse200Rooms(benchmark::State& state) {
  StartEngineOnce();
  if (!BuildLevel200()) {
    state.SkipWithError("the level did not build");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    const std::string name = LevelName(++n);
    if (!w::SaveUniverse(name)) {
      state.SkipWithError("the level was not saved");
      break;
    }
    state.PauseTiming();
    Forget(name);
    state.ResumeTiming();
  }
  state.counters["areas"] = static_cast<double>(w::CurrentUniverse()->areas.size());
}
BENCHMARK(BM_SaveUniverse200Rooms)->Unit(benchmark::kMillisecond);

// A load of the saved pair into a new universe that replaces the running one.
void BM_LoadUniverse200Rooms(benchmark::State& state) {
  StartEngineOnce();
  const std::string name = LevelName(0);
  Forget(name);
  if (!BuildLevel200() || !w::SaveUniverse(name)) {
    state.SkipWithError("the level was not saved");
    return;
  }
  for (auto _ : state) {
    if (!w::LoadUniverse(name, 0)) {
      state.SkipWithError("the level did not load");
      break;
    }
  }
  state.counters["meshes"] = static_cast<double>(w::CurrentUniverse()->universeMeshes.size());
  Forget(name);
}
BENCHMARK(BM_LoadUniverse200Rooms)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
