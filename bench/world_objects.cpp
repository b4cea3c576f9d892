// Object collision at scale: lines against a 10,000-triangle object (Bullet's
// ray test on the same triangles beside it), one object checked against 2,000
// of mixed kinds, and an automatic collision frame with 200 moving objects.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/commands/object3d.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/world/object_collision.h"
#include "engine/world/object_ray.h"
#include "engine/world/world.h"

#ifdef VALTORIA_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

namespace o3 = engine::object3d;
namespace world = engine::world;

// The link table is a member and the core data keeps a pointer to it, so an Engine must neither
// move nor be destroyed while the modules are in use.
struct Engine {
  Engine() {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core = engine::core::GetCoreData();
    // The table is attached and filled by both modules before either one is handed the core data.
    core->Links = &links;
    world::FillEntries(links);
    o3::FillEntries(links);
    world::Constructor();
    world::PassCoreData(core);
    o3::Constructor();
    o3::SetErrorHandler(engine::core::ErrorState());
    o3::PassCoreData(core);
  }
  engine::core::CoreData* core = nullptr;
  engine::core::ModuleLinkTable links;
};
Engine& E() {
  static Engine* engine = new Engine();
  return *engine;
}

// Object 1: a sphere of 10,000 triangles, radius 10, at the origin.
o3::ObjectRecord* BigSphere() {
  static o3::ObjectRecord* record = [] {
    E();
    // 50 times 100 squares of two triangles make the 10,000; the size 20 is the diameter.
    MakeObjectSphereEx(1, 20.0f, 50, 100);
    return o3::ObjectInSlot(1);
  }();
  return record;
}

struct Ray {
  float from[3], to[3];
};
const std::vector<Ray>& Rays() {
  static const std::vector<Ray> rays = [] {
    std::vector<Ray> r;
    for (int i = 0; i < 256; ++i) {
      const float a = 0.37f * i, b = 0.11f * i;
      // The start lies 40 from the origin, since the squares of the three factors add up to 1. The
      // end is the opposite point, shifted by up to 12 in x and 8 in y: for i = 8 by 2 and 6,
      // which puts the middle of the line at (1, 3, 0).
      const float from[3] = {40 * std::cos(a) * std::cos(b), 40 * std::sin(b), 40 * std::sin(a) * std::cos(b)};
      // Towards a point near the centre: most rays hit, some pass beside.
      const float to[3] = {-from[0] + (i % 7) * 2.0f, -from[1] + (i % 5) * 2.0f, -from[2]};
      r.push_back(Ray{{from[0], from[1], from[2]}, {to[0], to[1], to[2]}});
    }
    return r;
  }();
  return rays;
}

void IntersectObjectRayOnTenThousandTriangles(benchmark::State& state) {
  o3::ObjectRecord* record = BigSphere();
  const o3::MeshRecord* mesh = record->rootFrame->mesh;
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& r = Rays()[i++ % Rays().size()];
    hits += world::IntersectObjectRay(record, r.from[0], r.from[1], r.from[2], r.to[0], r.to[1], r.to[2]) > 0 ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["triangles"] = (mesh->indexCount > 0 ? mesh->indexCount : mesh->vertexCount) / 3;
}
BENCHMARK(IntersectObjectRayOnTenThousandTriangles);

#ifdef VALTORIA_BENCH_BULLET
void BulletRayTestOnTheSameTriangles(benchmark::State& state) {
  o3::ObjectRecord* record = BigSphere();
  const o3::MeshRecord* mesh = record->rootFrame->mesh;
  // The benchmark library may call this function several times with growing iteration counts; the
  // statics keep Bullet's copy of the mesh and its tree from being rebuilt each time.
  static btTriangleMesh* triangles = [&] {
    auto* t = new btTriangleMesh();
    auto at = [&](int32_t index) {
      float p[3];
      // A vertex starts with its position; vertexSize is the distance to the next vertex.
      std::memcpy(p, mesh->vertices.data() + static_cast<size_t>(index) * mesh->vertexSize, sizeof p);
      return btVector3(p[0], p[1], p[2]);
    };
    const int32_t corners = mesh->indexCount > 0 ? mesh->indexCount : mesh->vertexCount;
    for (int32_t k = 0; k + 2 < corners; k += 3) {
      auto index = [&](int32_t c) { return mesh->indexCount > 0 ? int32_t{mesh->indices[size_t(c)]} : c; };
      t->addTriangle(at(index(k)), at(index(k + 1)), at(index(k + 2)));
    }
    return t;
  }();
  // The shape keeps a pointer to the triangles and builds its tree here, so all of them must be
  // added before this and must outlive it.
  static btBvhTriangleMeshShape shape(triangles, true);
  static btDefaultCollisionConfiguration configuration;
  static btCollisionDispatcher dispatcher(&configuration);
  static btDbvtBroadphase broadphase;
  static btCollisionWorld* bulletWorld = [] {
    auto* w = new btCollisionWorld(&dispatcher, &broadphase, &configuration);
    auto* object = new btCollisionObject();
    object->setCollisionShape(&shape);
    w->addCollisionObject(object);
    w->updateAabbs();
    return w;
  }();
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& r = Rays()[i++ % Rays().size()];
    const btVector3 from(r.from[0], r.from[1], r.from[2]), to(r.to[0], r.to[1], r.to[2]);
    // Each ray needs a new callback: it remembers the nearest hit so far, and a used one would cut
    // the next ray short.
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    bulletWorld->rayTest(from, to, callback);
    hits += callback.hasHit() ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletRayTestOnTheSameTriangles);
#endif

// Objects 100 to 2,099: spheres, boxes and a few polygon objects on a grid,
// touching here and there; 200 of them move with automatic collision.
void MakeCrowd() {
  static bool made = [] {
    E();
    for (int32_t i = 0; i < 2000; ++i) {
      const int32_t n = 100 + i;
      // 40 rows of 50: i = 123 is object 223 at x = 41.4, z = 3.6. The spacing of 1.8 is less than
      // the box width of 2, so boxes side by side overlap by 0.2.
      const float x = float(i % 50) * 1.8f, z = float(i / 50) * 1.8f;
      if (i % 3 == 0) {
        MakeObjectSphere(n, 2.0f);
        UseObjectCollisionSpheres(n);
      } else {
        MakeObjectBox(n, 2.0f, 2.0f, 2.0f);
        // Reached only when i is no multiple of 3, which leaves 36 polygon objects, the first
        // being 137 (i = 37).
        if (i % 37 == 0) UseObjectCollisionPolygons(n);
        else UseObjectCollisionBoxes(n);
      }
      PositionObject(n, x, 0, z);
      // Every tenth object, with 0 and 1 in turn as the last argument, 100 of each. The loop in
      // AutomaticCollisionFrame steps by 10 to move exactly these, so the two must change
      // together.
      if (i % 10 == 0) SetObjectAutoCollision(n, 1.0f, i % 20 == 0 ? 0 : 1);
    }
    return true;
  }();
  (void)made;
}

void CheckOneAgainstTwoThousand(benchmark::State& state) {
  MakeCrowd();
  SetGlobalCollisionOn();
  int64_t hits = 0;
  int32_t i = 0;
  // 37 shares no factor with 2,000, so 2,000 checks in a row take each object once: after object
  // 2,098 (i = 54) comes 135.
  for (auto _ : state) hits += ObjectCollision(100 + (i++ * 37) % 2000, 0) != 0 ? 1 : 0;
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(CheckOneAgainstTwoThousand)->Unit(benchmark::kMicrosecond);

void AutomaticCollisionFrame(benchmark::State& state) {
  MakeCrowd();
  SetGlobalCollisionOn();
  float step = 0.05f;
  for (auto _ : state) {
    // Stored before the moves, so that the record holds where each object stood before its step;
    // the collision is applied once all 200 have moved.
    world::StoreAutomaticCollisionPositions();
    for (int32_t i = 0; i < 2000; i += 10) {
      const int32_t n = 100 + i;
      PositionObject(n, ObjectPositionX(n) + step, 0, ObjectPositionZ(n));
    }
    world::ApplyAutomaticCollision();
    // The direction turns each frame, so the objects swing about their places instead of drifting
    // out of the crowd as the iterations add up. Each step starts from the position read back, so
    // whatever the collision changed carries over.
    step = -step;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(AutomaticCollisionFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
