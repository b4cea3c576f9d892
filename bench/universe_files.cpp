// The universe's ".zdu" file of a 200-room level written and read back, and the
// removal of back-to-back wall quads over 20,000 triangles.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/universe/universe_file.h"
#include "engine/world/universe/unused_operations.h"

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

}  // namespace

BENCHMARK_MAIN();
