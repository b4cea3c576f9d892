// Static universe: BuildUniverse of a 200-room level inside the default extent,
// UpdateUniverseObjects with 1,000 tracked objects, and CastUniverseRay and
// SlideUniverseEllipsoid per second beside a brute-force loop over the same
// triangles (the same ray test against every triangle; the same slide against
// every triangle of the level).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/slide.h"
#include "engine/world/universe/universe.h"

namespace {

namespace o3 = engine::object3d;
namespace w = engine::world;
using V = platform::math::Vec3;

constexpr int kRoomsX = 20, kRoomsZ = 10;  // 200 rooms of 2 x 2 cells, one cell high
// The level spans x from -2000 to 2000 (20 rooms of 200) and z from -2000 to 0 (10 rooms of 200).
constexpr float kRoom = 200.0f, kOrigin = -2000.0f;

// Adds one box as a build mesh. The three vectors run in parallel, one entry per mesh, so they
// must grow together. The mesh is allocated here and handed to the universe record as a raw
// pointer.
void AddBox(w::UniverseRecord* u, float x1, float y1, float z1, float x2, float y2, float z2, int32_t kind) {
  auto* mesh = new o3::MeshRecord;
  o3::MakeBoxMesh(true, mesh, x1, y1, z1, x2, y2, z2, o3::kFvfPrimitive, 0);
  o3::CalculateMeshBounds(mesh);
  mesh->universeRequestedKind = kind;
  u->buildMeshes.push_back(mesh);
  u->collisionModes.push_back(0);
  u->alternativeMeshes.push_back(nullptr);
}

// Rooms with a floor each and, on their +x and +z sides, a wall with a door in one of its two cells.
w::UniverseRecord* Level() {
  // Built on the first call and then shared by all benchmarks of the process, so a change one of
  // them makes to the record is seen by those that run later.
  static w::UniverseRecord* u = [] {
    w::UniverseRecord* r = w::ConstructUniverse();
    w::SetUniverseNodeSize(r, 3000, 3000, 3000);
    for (int i = 0; i < kRoomsX; ++i) {
      for (int k = 0; k < kRoomsZ; ++k) {
        const float x = kOrigin + kRoom * static_cast<float>(i), z = kOrigin + kRoom * static_cast<float>(k);
        // The floor is 2 thick and stops 2 short of the room's edges, so floors of neighbouring
        // rooms don't touch.
        AddBox(r, x + 2, -1, z + 2, x + kRoom - 2, 1, z + kRoom - 2, 0);
        // The wall covers the first 100 of the side's 200 units and the rest is the door. In the
        // first room it stands at x -1801 to -1799 and z -2000 to -1900, leaving z -1900 to -1800
        // open.
        AddBox(r, x + kRoom - 1, 0, z, x + kRoom + 1, 100, z + 100, 2);
        AddBox(r, x, 0, z + kRoom - 1, x + 100, 100, z + kRoom + 1, 2);
      }
    }
    w::BuildUniverse();
    return r;
  }();
  return u;
}

// Heights from 10 to 90 lie above the floor's top at 1 and below the walls' top at 100. The braces
// fix the order of the three draws, so a given seed yields the same points.
V RandomPoint(std::mt19937& rng) {
  std::uniform_real_distribution<float> x(kOrigin, kOrigin + kRoom * kRoomsX), y(10, 90),
      z(kOrigin, kOrigin + kRoom * kRoomsZ);
  return V{x(rng), y(rng), z(rng)};
}

void BM_BuildUniverse(benchmark::State& state) {
  w::UniverseRecord* u = Level();
  // Level() has already built the universe once, so this times a rebuild from the same build
  // meshes.
  for (auto _ : state) benchmark::DoNotOptimize(w::BuildUniverse());
  state.counters["areas"] = static_cast<double>(u->areas.size());
  state.counters["nodes"] = u->nodeCount;
}
BENCHMARK(BM_BuildUniverse)->Unit(benchmark::kMillisecond);

void BM_UpdateUniverseObjects(benchmark::State& state) {
  w::UniverseRecord* u = Level();
  std::mt19937 rng(7);
  // The universe is given raw pointers to these objects. Holding each through a unique_ptr keeps
  // its address fixed while the vector grows.
  std::vector<std::unique_ptr<o3::ObjectRecord>> objects;
  for (int i = 0; i < 1000; ++i) {
    objects.push_back(std::make_unique<o3::ObjectRecord>());
    objects.back()->transform.position = RandomPoint(rng);
    w::AddDynamicObjectToUniverse(objects.back().get());
  }
  int step = 0;
  // Pass 0 moves objects 0 to 99, pass 9 moves 900 to 999 and pass 10 begins again at 0. Drawing
  // the new positions is part of the measured time.
  for (auto _ : state) {
    // Every pass a tenth of the objects moves to another room.
    for (int i = 0; i < 100; ++i) objects[static_cast<size_t>((step * 100 + i) % 1000)]->transform.position = RandomPoint(rng);
    ++step;
    benchmark::DoNotOptimize(w::UpdateUniverseObjects());
  }
  // The universe outlives this function, so it must drop its pointers before the vector frees the
  // objects.
  for (auto& o : objects) w::ForgetDeletedObjectInUniverse(o.get());
  state.counters["tracked"] = 1000;
  static_cast<void>(u);
}
BENCHMARK(BM_UpdateUniverseObjects)->Unit(benchmark::kMicrosecond);

// Makes 1024 segments from a fixed seed, so two benchmarks that ask for the same length get
// identical input. The end keeps the start's height and lies up to length away along x and along
// z.
std::vector<std::pair<V, V>> Segments(float length) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<std::pair<V, V>> out;
  for (int i = 0; i < 1024; ++i) {
    const V a = RandomPoint(rng);
    out.push_back({a, V{a.x + d(rng) * length, a.y, a.z + d(rng) * length}});
  }
  return out;
}

void BM_CastUniverseRay(benchmark::State& state) {
  Level();
  const auto segments = Segments(400);
  size_t i = 0;
  for (auto _ : state) {
    // With 1024 segments, the mask 1023 wraps the index without a division: 1024 goes back to
    // segment 0.
    const auto& s = segments[i++ & 1023];
    benchmark::DoNotOptimize(w::CastUniverseRay(s.first.x, s.first.y, s.first.z, s.second.x, s.second.y, s.second.z));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CastUniverseRay);

void BM_RayBruteForce(benchmark::State& state) {
  w::UniverseRecord* u = Level();
  const auto segments = Segments(400);
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = segments[i++ & 1023];
    float best = 99999.0f;
    // Each mesh is tested with a copy of the nearest distance so far, and best is updated only on
    // a reported hit, so whatever a miss leaves in b is dropped.
    for (o3::MeshRecord* mesh : u->buildMeshes) {
      float b = best, uu, vv;
      o3::MeshRecord* hit;
      int32_t t;
      if (w::IntersectRayWithMesh(mesh, s.first, s.second, &b, &uu, &vv, &hit, &t, false)) best = b;
    }
    benchmark::DoNotOptimize(best);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayBruteForce);

void BM_SlideUniverseEllipsoid(benchmark::State& state) {
  Level();
  // Movements of up to 60 along each axis, much shorter than the 400 of the rays; the brute-force
  // slide uses the same set.
  const auto segments = Segments(60);
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = segments[i++ & 1023];
    benchmark::DoNotOptimize(
        w::SlideUniverseEllipsoid(s.first.x, s.first.y, s.first.z, s.second.x, s.second.y, s.second.z, 1));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SlideUniverseEllipsoid);

void BM_SlideBruteForce(benchmark::State& state) {
  w::UniverseRecord* u = Level();
  const auto segments = Segments(60);
  // Every triangle of the level in world units, as one slide buffer.
  std::vector<float> all;
  std::vector<int32_t> tags;
  // Gathers the triangles of all nodes into one flat list, nine floats and one tag per triangle.
  // The stored corners are scaled per axis, so c % 3 picks the x, y or z factor that brings each
  // back to world units.
  for (int32_t n = 0; n < u->nodeCount; ++n) {
    for (const w::UniverseTriangle& t : u->nodes[n].triangles) {
      for (int c = 0; c < 9; ++c) all.push_back(t.corners[c] * w::kTriangleScale[c % 3]);
      tags.push_back(t.tag);
    }
  }
  // Replaces the slide buffers of the shared record with the full list, so SlideEllipsoid has the
  // entire level to work through instead of a local selection.
  u->triangles = all;
  u->triangleTags = tags;
  size_t i = 0;
  for (auto _ : state) {
    const auto& s = segments[i++ & 1023];
    // Runs before each slide and inside the timed loop, so its cost belongs to the brute-force
    // figure.
    w::PrepareEllipsoidSlide();
    benchmark::DoNotOptimize(
        w::SlideEllipsoid(s.first.x, s.first.y, s.first.z, s.second.x, s.second.y, s.second.z, 10, 30, 10, 1));
  }
  state.SetItemsProcessed(state.iterations());
  // There is one tag per triangle, so the number of tags is the triangle count.
  state.counters["triangles"] = static_cast<double>(tags.size());
}
BENCHMARK(BM_SlideBruteForce);

}  // namespace

BENCHMARK_MAIN();
