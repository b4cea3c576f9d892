// Collision tree against Bullet's bounding-volume tree on one terrain mesh of
// 100,352 triangles: build time, rays per second, sphere sweeps per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/result_list.h"
#include "engine/collision/tree.h"

#ifdef VALTORIA_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using engine::collision::CollisionResultList;
using engine::collision::CollisionSegment;
using engine::collision::CollisionTree;
using engine::collision::Vector3;

constexpr int kGrid = 224;  // 224 x 224 squares, two triangles each
constexpr float kCell = 1.0f;

float Height(int x, int z) { return 3.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 0.2f * ((x * 7 + z * 13) % 5); }

const std::vector<Vector3>& Mesh() {
  static const std::vector<Vector3> mesh = [] {
    std::vector<Vector3> v;
    v.reserve(kGrid * kGrid * 6);
    for (int x = 0; x < kGrid; ++x) {
      for (int z = 0; z < kGrid; ++z) {
        Vector3 a{x * kCell, Height(x, z), z * kCell}, b{x * kCell, Height(x, z + 1), (z + 1) * kCell},
            c{(x + 1) * kCell, Height(x + 1, z), z * kCell}, d{(x + 1) * kCell, Height(x + 1, z + 1), (z + 1) * kCell};
        v.insert(v.end(), {a, b, c, b, d, c});
      }
    }
    return v;
  }();
  return mesh;
}

struct Ray {
  Vector3 start, end;
};

// Rays from above the terrain down to below it, slanted, all inside the mesh's span.
const std::vector<Ray>& Rays() {
  static const std::vector<Ray> rays = [] {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> across(5.0f, kGrid * kCell - 5.0f);
    std::uniform_real_distribution<float> slant(-4.0f, 4.0f);
    std::vector<Ray> r(4096);
    for (Ray& ray : r) {
      ray.start = {across(random), 10.0f, across(random)};
      ray.end = {ray.start.x + slant(random), -10.0f, ray.start.z + slant(random)};
    }
    return r;
  }();
  return rays;
}

CollisionTree& BuiltTree() {
  static CollisionTree* tree = [] {
    auto* t = new CollisionTree(8);
    t->BuildFromVertices(Mesh());
    return t;
  }();
  return *tree;
}

void TreeBuild(benchmark::State& state) {
  for (auto _ : state) {
    CollisionTree tree(8);
    tree.BuildFromVertices(Mesh());
    benchmark::DoNotOptimize(tree.Root());
  }
}
BENCHMARK(TreeBuild)->Unit(benchmark::kMillisecond);

template <bool kSweep>
void TreeQuery(benchmark::State& state) {
  CollisionTree& tree = BuiltTree();
  CollisionResultList results;
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& ray = Rays()[i++ % Rays().size()];
    Vector3 segment = ray.end - ray.start;
    CollisionSegment s{segment, engine::collision::Length(segment)};
    Vector3 direction = segment * (1.0f / s.length);
    Vector3 inverse{1.0f / segment.x, 1.0f / segment.y, 1.0f / segment.z};
    engine::collision::ResetResultList(results, 0);
    bool hit = kSweep ? tree.IntersectSweptSphere(ray.start, s, direction, inverse, 0.5f, nullptr, results)
                      : tree.IntersectRay(ray.start, s, direction, inverse, 1, results);
    hits += hit ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(TreeQuery<false>)->Name("TreeRays");
BENCHMARK(TreeQuery<true>)->Name("TreeSphereSweeps");

#ifdef VALTORIA_BENCH_BULLET

btVector3 ToBullet(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

std::unique_ptr<btTriangleMesh> BulletMesh() {
  auto mesh = std::make_unique<btTriangleMesh>();
  const std::vector<Vector3>& v = Mesh();
  for (size_t i = 0; i + 2 < v.size(); i += 3) mesh->addTriangle(ToBullet(v[i]), ToBullet(v[i + 1]), ToBullet(v[i + 2]));
  return mesh;
}

void BulletBuild(benchmark::State& state) {
  std::unique_ptr<btTriangleMesh> mesh = BulletMesh();
  for (auto _ : state) {
    btBvhTriangleMeshShape shape(mesh.get(), true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
  }
}
BENCHMARK(BulletBuild)->Unit(benchmark::kMillisecond);

struct BulletWorld {
  BulletWorld() : dispatcher(&configuration), shape(mesh.get(), true) {
    world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
    object.setCollisionShape(&shape);
    world->addCollisionObject(&object);
    world->updateAabbs();
  }
  std::unique_ptr<btTriangleMesh> mesh = BulletMesh();
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btBvhTriangleMeshShape shape;
  btCollisionObject object;
  std::unique_ptr<btCollisionWorld> world;
};

BulletWorld& World() {
  static BulletWorld* world = new BulletWorld();
  return *world;
}

void BulletRays(benchmark::State& state) {
  BulletWorld& w = World();
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& ray = Rays()[i++ % Rays().size()];
    btCollisionWorld::ClosestRayResultCallback callback(ToBullet(ray.start), ToBullet(ray.end));
    w.world->rayTest(ToBullet(ray.start), ToBullet(ray.end), callback);
    hits += callback.hasHit() ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletRays);

void BulletSphereSweeps(benchmark::State& state) {
  BulletWorld& w = World();
  btSphereShape sphere(0.5f);
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& ray = Rays()[i++ % Rays().size()];
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(ToBullet(ray.start));
    to.setOrigin(ToBullet(ray.end));
    btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
    w.world->convexSweepTest(&sphere, from, to, callback);
    hits += callback.hasHit() ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletSphereSweeps);

#endif

}  // namespace

BENCHMARK_MAIN();
