// Light mapper builds without a device (the pages are packed but no texture is
// made, so what is measured is the lighting and the packing):
// - the test room (a 200 x 200 room, its walls and a pillar) lit by two lights
//   without shadows at lumel sizes 8, 16 and 32, reported as time per lumel and
//   light (bar: under 1 us on one core);
// - four shadow-casting lights in a room of 2,000 triangles of shadow-casting
//   boxes, beside the same build without shadows: the difference is the share
//   spent in the segment tests against the occluders;
// - the whole build of the test room at size 16, adding the universe included
//   (bar: under 5 s).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/lightmap/lightmapper.h"
#include "engine/world/universe/universe.h"

namespace {

namespace o3 = engine::object3d;
namespace w = engine::world;

o3::MeshRecord* AddBox(w::UniverseRecord* u, float x1, float y1, float z1, float x2, float y2, float z2, int32_t kind) {
  auto* mesh = new o3::MeshRecord;
  o3::MakeBoxMesh(true, mesh, x1, y1, z1, x2, y2, z2, o3::kFvfPrimitive, 0);
  o3::CalculateMeshBounds(mesh);
  mesh->universeRequestedKind = kind;
  u->buildMeshes.push_back(mesh);
  u->collisionModes.push_back(0);
  u->alternativeMeshes.push_back(nullptr);
  return mesh;
}

// One room of size x size (cells of 100), 100 high, its walls, and either the pillar
// or `boxes` small shadow-casting boxes scattered over the floor.
w::UniverseRecord* Room(float size, int boxes) {
  static w::UniverseRecord* u = nullptr;
  if (u) w::DestroyUniverse(u);
  u = w::ConstructUniverse();
  w::SetUniverseNodeSize(u, 3000, 3000, 3000);
  const float h = size / 2;
  AddBox(u, -h + 2, -1, -h + 2, h - 2, 1, h - 2, 0);
  AddBox(u, -h - 1, 0, -h, -h + 1, 100, h, 2);
  AddBox(u, h - 1, 0, -h, h + 1, 100, h, 2);
  AddBox(u, -h, 0, -h - 1, h, 100, -h + 1, 2);
  AddBox(u, -h, 0, h - 1, h, 100, h + 1, 2);
  std::vector<o3::MeshRecord*> casters;
  if (boxes == 0) {
    casters.push_back(AddBox(u, -10, 1, -10, 10, 99, 10, 0));
  } else {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> at(-h + 20, h - 30);
    for (int i = 0; i < boxes; ++i) {
      const float x = at(rng), z = at(rng);
      casters.push_back(AddBox(u, x, 1, z, x + 8, 12, z + 8, 0));
    }
  }
  w::BuildUniverse();
  for (o3::MeshRecord* m : casters) m->universeShadowMode = 3;
  return u;
}

int64_t Triangles(w::UniverseRecord* u) {
  int64_t n = 0;
  for (const o3::MeshRecord* m : u->buildMeshes) n += (m->indexCount > 0 ? m->indexCount : m->vertexCount) / 3;
  return n;
}

void BM_TestRoomPerLumelAndLight(benchmark::State& state) {
  const auto size = static_cast<int32_t>(state.range(0));
  w::UniverseRecord* u = Room(200, 0);
  w::ClearLightMapperLights();
  w::AddLightToLightMapper(-50, 40, -50, 250, 200, 60, 30, 100, false);
  w::AddLightToLightMapper(55, 50, 45, 250, 30, 80, 200, 100, false);
  for (auto _ : state) {
    w::AddUniverseToLightMapper(u);
    w::BuildLightMaps(size, 0, "");
  }
  const double lumelLights = static_cast<double>(Triangles(u)) * size * size * 2;
  state.counters["lumel_lights"] = lumelLights;
  state.counters["s_per_lumel_light"] =
      benchmark::Counter(lumelLights, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TestRoomPerLumelAndLight)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// Four lights over 2,000 triangles of shadow-casting boxes: with shadows (arg 1) and without (arg 0).
void BM_FourShadowLights(benchmark::State& state) {
  const bool shadows = state.range(0) == 1;
  w::UniverseRecord* u = Room(600, 167);
  w::ClearLightMapperLights();
  const float at[4][2] = {{-150, -150}, {150, -150}, {-150, 150}, {150, 150}};
  for (const auto& p : at) w::AddLightToLightMapper(p[0], 60, p[1], 400, 120, 120, 120, 100, shadows);
  for (auto _ : state) {
    w::AddUniverseToLightMapper(u);
    w::BuildLightMaps(8, 0, "");
  }
  state.counters["triangles"] = static_cast<double>(Triangles(u));
}
BENCHMARK(BM_FourShadowLights)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same two builds timed one after the other: the share of the shadowed build that the
// segment tests against the occluders take (what the build without shadows does not do).
void BM_SegmentTestShare(benchmark::State& state) {
  w::UniverseRecord* u = Room(600, 167);
  const float at[4][2] = {{-150, -150}, {150, -150}, {-150, 150}, {150, 150}};
  double plain = 0, shadowed = 0;
  for (auto _ : state) {
    for (bool shadows : {false, true}) {
      w::ClearLightMapperLights();
      for (const auto& p : at) w::AddLightToLightMapper(p[0], 60, p[1], 400, 120, 120, 120, 100, shadows);
      const auto start = std::chrono::steady_clock::now();
      w::AddUniverseToLightMapper(u);
      w::BuildLightMaps(8, 0, "");
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      (shadows ? shadowed : plain) += seconds;
    }
  }
  state.counters["segment_test_share"] = shadowed > 0 ? (shadowed - plain) / shadowed : 0;
}
BENCHMARK(BM_SegmentTestShare)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WholeBuildTestRoom16(benchmark::State& state) {
  w::UniverseRecord* u = Room(200, 0);
  w::ClearLightMapperLights();
  w::AddLightToLightMapper(-50, 40, -50, 250, 200, 60, 30, 100, true);
  w::AddLightToLightMapper(55, 50, 45, 250, 30, 80, 200, 100, true);
  for (auto _ : state) {
    w::AddUniverseToLightMapper(u);
    w::BuildLightMaps(16, 0, "");
  }
}
BENCHMARK(BM_WholeBuildTestRoom16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
