// The static world's ellipsoid slide on a bumpy floor of 1,024 triangles (against Bullet's
// sphere sweep on the same triangles) and the static line walk over long lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/world/slide.h"
#include "engine/world/static_boxes.h"
#include "engine/world/world.h"

#ifdef VALTORIA_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

namespace world = engine::world;

constexpr int kGrid = 16;  // 16 x 32 squares, two triangles each: 1,024 triangles

// The height depends on the grid corner alone, so squares that share a corner agree on it and the
// floor has no gaps. It stays within -0.8 and 0.8.
float Height(int x, int z) { return 0.8f * std::sin(x * 0.6f) * std::cos(z * 0.4f); }

const std::vector<float>& Floor() {
  static const std::vector<float> floor = [] {
    std::vector<float> t;
    for (int x = 0; x < kGrid; ++x) {
      for (int z = 0; z < 2 * kGrid; ++z) {
        const float a[3] = {float(x), Height(x, z), float(z)}, b[3] = {float(x), Height(x, z + 1), float(z + 1)},
                    c[3] = {float(x + 1), Height(x + 1, z), float(z)},
                    d[3] = {float(x + 1), Height(x + 1, z + 1), float(z + 1)};
        // Both triangles share the diagonal b-c and are wound the same way, so both normals point
        // to the same side. Each adds nine floats, 9,216 for the whole floor.
        for (const float* p : {a, b, c, b, d, c}) t.insert(t.end(), p, p + 3);
      }
    }
    return t;
  }();
  return floor;
}

// Walks from one side of the floor to the other, dropping as they go.
struct Path {
  float from[3], to[3];
};
const std::vector<Path>& Paths() {
  static const std::vector<Path> paths = [] {
    std::vector<Path> p;
    for (int i = 0; i < 64; ++i) {
      // x runs from 1 to 14 and z from 1 to 30, and the ends stay over the 16 x 32 floor too. For
      // i = 5 the path goes from (6, 2.5, 6) to (6.7, -1, 6.9): from above the highest bump to
      // below the lowest dip.
      const float x = 1.0f + (i % 14), z = 1.0f + (i * 7 % 30);
      p.push_back(Path{{x, 2.5f, z}, {x + 0.7f * ((i % 3) - 1), -1.0f, z + 0.9f}});
    }
    return p;
  }();
  return paths;
}

void SlideEllipsoid(benchmark::State& state) {
  world::UniverseRecord* universe = world::ConstructUniverse();
  universe->triangles = Floor();
  // One tag for each triangle of nine floats, 1,024 in all. Triangles and tags are in place before
  // the slide is prepared.
  universe->triangleTags.assign(universe->triangles.size() / 9, 1);
  world::PrepareEllipsoidSlide();
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Path& p = Paths()[i++ % Paths().size()];
    // The result is added as it is, not tested against 0, so hit_share is the mean of the returned
    // values.
    hits += world::SlideEllipsoid(p.from[0], p.from[1], p.from[2], p.to[0], p.to[1], p.to[2], 0.5f, 0.9f, 0.5f, 1.0f);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  world::DestroyUniverse(universe);
}
BENCHMARK(SlideEllipsoid);

void StaticLineLong(benchmark::State& state) {
  world::DeleteStaticCollisionBoxes();
  // Boxes a million apart, all lying across the x axis, which the line follows from just before
  // the first to far behind the last. Floats are 8 apart at this distance, so the last box, from
  // 99,000,000, ends at 99,000,008 and not at ...010.
  for (int i = 0; i < 100; ++i) world::MakeStaticCollisionBox(i * 1.0e6f, -1, -1, i * 1.0e6f + 10, 1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(world::CheckStaticLine(-5, 0, 0, 1.0e9f, 0, 0, 0.5f, 1));
  state.SetItemsProcessed(state.iterations());
  world::DeleteStaticCollisionBoxes();
}
BENCHMARK(StaticLineLong);

#ifdef VALTORIA_BENCH_BULLET

// The order of the members matters: the dispatcher is given the configuration's address, and the
// world, declared last, would be destroyed before everything it points to.
struct BulletFloor {
  BulletFloor() : dispatcher(&configuration) {
    const std::vector<float>& t = Floor();
    for (size_t i = 0; i + 8 < t.size(); i += 9)
      mesh.addTriangle(btVector3(t[i], t[i + 1], t[i + 2]), btVector3(t[i + 3], t[i + 4], t[i + 5]),
                       btVector3(t[i + 6], t[i + 7], t[i + 8]));
    // Made only now because the constructor builds the tree from the triangles already in the
    // mesh.
    shape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
    object.setCollisionShape(shape.get());
    world->addCollisionObject(&object);
    world->updateAabbs();
  }
  btTriangleMesh mesh;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  std::unique_ptr<btBvhTriangleMeshShape> shape;
  btCollisionObject object;
  std::unique_ptr<btCollisionWorld> world;
};

void BulletScaledSphereSweep(benchmark::State& state) {
  static BulletFloor* floor = new BulletFloor();
  btSphereShape ball(1.0f);
  // The unit ball scaled by 0.5 sweeps as a sphere of radius 0.5. The scaling shape only points to
  // the ball, which must therefore live as long.
  btUniformScalingShape sphere(&ball, 0.5f);
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Path& p = Paths()[i++ % Paths().size()];
    btTransform from, to;
    // A new btTransform is uninitialised and setOrigin sets only the translation, so the rotation
    // has to be set first.
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(btVector3(p.from[0], p.from[1], p.from[2]));
    to.setOrigin(btVector3(p.to[0], p.to[1], p.to[2]));
    btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
    floor->world->convexSweepTest(&sphere, from, to, callback);
    hits += callback.hasHit() ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletScaledSphereSweep);

#endif

}  // namespace

BENCHMARK_MAIN();
