// Collision tree against Bullet's bounding-volume tree on one terrain mesh of
// 100,352 triangles: build time, rays per second, sphere sweeps per second.
// Then the library's commands on a scene of 500 boxes and a 20,000-triangle
// tree (rays, sphere slides, object contacts, complex set-up), beside Bullet's
// collision world on the same shapes. Bullet's terrain rows print the
// engine's ratio to them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "engine/collision/collision.h"
#include "engine/collision/library.h"
#include "engine/collision/result_list.h"
#include "engine/commands/collision.h"
#include "engine/collision/tree.h"
#include "bench/peer_ratio.h"

#ifdef VALTORIA_BENCH_BULLET
#include <btBulletCollisionCommon.h>
#endif

namespace {

using engine::collision::CollisionResultList;
using engine::collision::CollisionSegment;
using engine::collision::CollisionTree;
using engine::collision::Vector3;

// Times the engine's collision code and Bullet on identical generated geometry and identical query
// lists. The first half works on a bare terrain tree, where the engine rows store a mean time
// under a name and the Bullet rows print a ratio under the same name. The second half goes through
// the library's commands, which see the boxes and terrain through service callbacks installed
// here. Meshes, rays, trees and worlds are built on first use and then shared, and fixed random
// seeds make the inputs repeat from run to run.
constexpr int kGrid = 224;  // 224 x 224 squares, two triangles each
constexpr float kCell = 1.0f;

// Two waves plus a repeating step of 0, 0.2, 0.4, 0.6 or 0.8, so the result stays between -3 and
// 3.8. At (1, 0) the step is 7 % 5 = 2, adding 0.4 to a wave of about 0.21. The ray heights used
// below rely on this range.
float Height(int x, int z) { return 3.0f * std::sin(x * 0.07f) * std::cos(z * 0.05f) + 0.2f * ((x * 7 + z * 13) % 5); }

// Corners are repeated rather than indexed, giving 224 x 224 x 6 = 301,056 vertices. Both
// triangles of a square share the edge b-c and wind the same way.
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
    // Starts lie between 5 and 219 and the slant adds at most 4, so ends stay between 1 and 223,
    // inside the span of 0 to 224. With y going from 10 to -10, each ray has to cross the surface.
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

// Made on the first call and kept until the process ends, so the ray and sweep benchmarks query
// the same tree.
CollisionTree& BuiltTree() {
  static CollisionTree* tree = [] {
    auto* t = new CollisionTree(8);
    t->BuildFromVertices(Mesh());
    return t;
  }();
  return *tree;
}

// The tree is local to the callable, so its destruction is part of each call along with the build.
// Its argument matches BuiltTree, which keeps the measured build comparable with the tree that is
// queried.
void TreeBuild(benchmark::State& state) {
  const double ms = peerratio::MeanMilliseconds(state, [] {
    CollisionTree tree(8);
    tree.BuildFromVertices(Mesh());
    benchmark::DoNotOptimize(tree.Root());
  });
  // The name is the key that pairs this figure with BulletBuild's ratio, so the two strings must
  // stay equal. Benchmarks run in the order they are registered, which puts the engine's row ahead
  // of Bullet's.
  peerratio::KeepEngine(state, "Build", {ms});
}
BENCHMARK(TreeBuild)->Unit(benchmark::kMillisecond);

// One body serves both queries, and the flag picks the call at compile time. The preparation of
// segment, direction and inverse is done inside the callable for each query, just as the Bullet
// versions build their callback inside theirs.
template <bool kSweep>
void TreeQuery(benchmark::State& state) {
  CollisionTree& tree = BuiltTree();
  CollisionResultList results;
  size_t i = 0;
  int64_t hits = 0;
  const double ms = peerratio::MeanMilliseconds(state, [&] {
    const Ray& ray = Rays()[i++ % Rays().size()];
    Vector3 segment = ray.end - ray.start;
    CollisionSegment s{segment, engine::collision::Length(segment)};
    // The direction has unit length, but the inverse below is taken from the whole segment. For a
    // drop from 10 to -10, inverse.y is -1/20 = -0.05, whatever the slant.
    Vector3 direction = segment * (1.0f / s.length);
    Vector3 inverse{1.0f / segment.x, 1.0f / segment.y, 1.0f / segment.z};
    // The list is reused between queries, so it is reset to keep one ray's results out of the
    // next.
    engine::collision::ResetResultList(results, 0);
    bool hit = kSweep ? tree.IntersectSweptSphere(ray.start, s, direction, inverse, 0.5f, nullptr, results)
                      : tree.IntersectRay(ray.start, s, direction, inverse, 1, results);
    hits += hit ? 1 : 0;
  });
  peerratio::KeepEngine(state, kSweep ? "SphereSweeps" : "Rays", {ms});
  state.SetItemsProcessed(state.iterations());
  // A check on the work done: every ray crosses the terrain, so a share well below 1 means that
  // queries are missing it.
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(TreeQuery<false>)->Name("TreeRays");
BENCHMARK(TreeQuery<true>)->Name("TreeSphereSweeps");

#ifdef VALTORIA_BENCH_BULLET

btVector3 ToBullet(const Vector3& v) { return btVector3(v.x, v.y, v.z); }

// Feeds Bullet the same triangles in the same order as the engine's tree gets them, three vertices
// at a time.
std::unique_ptr<btTriangleMesh> BulletMesh() {
  auto mesh = std::make_unique<btTriangleMesh>();
  const std::vector<Vector3>& v = Mesh();
  for (size_t i = 0; i + 2 < v.size(); i += 3) mesh->addTriangle(ToBullet(v[i]), ToBullet(v[i + 1]), ToBullet(v[i + 2]));
  return mesh;
}

void BulletBuild(benchmark::State& state) {
  // Converting the vertices stays outside the callable. The shape refers to this mesh without
  // owning it, so the mesh must outlive each shape made from it.
  std::unique_ptr<btTriangleMesh> mesh = BulletMesh();
  const double ms = peerratio::MeanMilliseconds(state, [&] {
    // The constructor builds the bounding-volume tree itself, so making the shape is the whole of
    // the build being timed.
    btBvhTriangleMeshShape shape(mesh.get(), true);
    benchmark::DoNotOptimize(shape.getOptimizedBvh());
  });
  peerratio::PrintRatio(state, "Build", {ms});
}
BENCHMARK(BulletBuild)->Unit(benchmark::kMillisecond);

// Members are initialised in declaration order, whatever the constructor's list says. The mesh
// must therefore stay ahead of the shape, and the configuration ahead of the dispatcher. The world
// comes last so that it is destroyed first, while the object, broadphase and dispatcher it points
// to are still alive.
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

// Built once and never deleted, so the object addresses held by the world stay valid for both
// Bullet terrain benchmarks.
BulletWorld& World() {
  static BulletWorld* world = new BulletWorld();
  return *world;
}

void BulletRays(benchmark::State& state) {
  BulletWorld& w = World();
  size_t i = 0;
  int64_t hits = 0;
  const double ms = peerratio::MeanMilliseconds(state, [&] {
    const Ray& ray = Rays()[i++ % Rays().size()];
    // The callback remembers the closest hit so far, so each ray needs a fresh one. A reused
    // callback would carry the old hit into the next count.
    btCollisionWorld::ClosestRayResultCallback callback(ToBullet(ray.start), ToBullet(ray.end));
    w.world->rayTest(ToBullet(ray.start), ToBullet(ray.end), callback);
    hits += callback.hasHit() ? 1 : 0;
  });
  peerratio::PrintRatio(state, "Rays", {ms});
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletRays);

void BulletSphereSweeps(benchmark::State& state) {
  BulletWorld& w = World();
  // The radius equals the 0.5 passed to IntersectSweptSphere. Change both together or the ratio
  // compares different sweeps.
  btSphereShape sphere(0.5f);
  size_t i = 0;
  int64_t hits = 0;
  const double ms = peerratio::MeanMilliseconds(state, [&] {
    const Ray& ray = Rays()[i++ % Rays().size()];
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(ToBullet(ray.start));
    to.setOrigin(ToBullet(ray.end));
    btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
    w.world->convexSweepTest(&sphere, from, to, callback);
    hits += callback.hasHit() ? 1 : 0;
  });
  peerratio::PrintRatio(state, "SphereSweeps", {ms});
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletSphereSweeps);

#endif

// ---- the library's commands on a scene of 500 boxes and one 20,000-triangle tree ----

constexpr int kSceneBoxes = 500;
constexpr int kSceneGrid = 100;  // 100 x 100 squares: 20,000 triangles
// Lies above the box numbers 1 to 500 and also fixes the size of the object table. Numbers 501 to
// 999 stay without vertices and are reported as not existing.
constexpr int32_t kTerrainObject = 1000;

// Box vertices are relative to the box's centre, and the placement moves and turns them. The
// placement's angles are in degrees, as the conversion in BulletScene shows.
struct SceneObject {
  engine::collision::CollisionObjectPlacement placement;
  std::vector<float> vertices;  // unindexed triangles, three floats a vertex
};

// The object number is the index, so slot 0 is left empty. The table has its full size from the
// start and is not resized, which keeps pointers into its vertex buffers valid.
std::vector<SceneObject>& SceneObjects() {
  static std::vector<SceneObject> objects(kTerrainObject + 1);
  return objects;
}

// Box i: a cube of edge 2 standing on the ground; the terrain: a rolling
// grid of kSceneGrid squares a side, one unit each.
void BuildScene() {
  std::vector<SceneObject>& objects = SceneObjects();
  auto cube = [](std::vector<float>& v) {
    static const int kIndices[36] = {1, 3, 7, 1, 7, 5, 0, 4, 6, 0, 6, 2, 2, 6, 7, 2, 7, 3,
                                     0, 1, 5, 0, 5, 4, 4, 5, 7, 4, 7, 6, 0, 2, 3, 0, 3, 1};
    // The three low bits of an index choose the signs of x, y and z: 5 is binary 101 and gives (1,
    // -1, 1). The 36 indices make 12 triangles.
    for (int i : kIndices) v.insert(v.end(), {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
  };
  std::mt19937 random(777);
  std::uniform_real_distribution<float> across(2.0f, kSceneGrid - 2.0f);
  for (int i = 1; i <= kSceneBoxes; ++i) {
    SceneObject& o = objects[static_cast<size_t>(i)];
    float x = across(random), z = across(random);
    // The ground is sampled at the whole-number corner below the position, so x = 10.7 reads
    // column 10. Adding 1, half the edge, puts the underside of the box at that height.
    o.placement.position = {x, Height(static_cast<int>(x), static_cast<int>(z)) + 1.0f, z};
    // Turns repeat every 90 boxes: box 89 is turned by 89 degrees, box 90 by 0 and box 91 by 1.
    o.placement.angles = {0, static_cast<float>(i % 90), 0};
    o.placement.scaledSize = {2, 2, 2};
    cube(o.vertices);
  }
  SceneObject& t = objects[kTerrainObject];
  t.placement.scaledSize = {static_cast<float>(kSceneGrid), 8, static_cast<float>(kSceneGrid)};
  for (int x = 0; x < kSceneGrid; ++x) {
    for (int z = 0; z < kSceneGrid; ++z) {
      float fx = static_cast<float>(x), fz = static_cast<float>(z);
      float a[3] = {fx, Height(x, z), fz}, b[3] = {fx, Height(x, z + 1), fz + 1},
            c[3] = {fx + 1, Height(x + 1, z), fz}, d[3] = {fx + 1, Height(x + 1, z + 1), fz + 1};
      // Six corners of three floats for each square, 180,000 floats in all for the terrain.
      for (const float* p : {a, b, c, b, d, c}) t.vertices.insert(t.vertices.end(), p, p + 3);
    }
  }
}

// The library's view of the scene. ObjectExist checks the range and rejects slots without
// vertices, whereas the other two index the table directly and so need a number between 0 and
// 1000.
void InstallSceneServices() {
  auto& s = engine::collision::EngineServices();
  s.ObjectExist = [](int32_t o) -> int32_t {
    return o >= 1 && o < static_cast<int32_t>(SceneObjects().size()) && !SceneObjects()[o].vertices.empty();
  };
  s.ObjectPlacement = [](int32_t o, engine::collision::CollisionObjectPlacement* p) -> int32_t {
    *p = SceneObjects()[static_cast<size_t>(o)].placement;
    return 1;
  };
  s.ObjectLimbMeshes = [](int32_t o, std::vector<engine::collision::CollisionLimbMesh>* out) -> int32_t {
    const SceneObject& object = SceneObjects()[static_cast<size_t>(o)];
    engine::collision::CollisionLimbMesh mesh;
    // The descriptor points straight into the object's vector, with no copy made here. A box
    // reports 108 floats as 432 bytes and 36 vertices of 12 bytes each.
    mesh.vertices = reinterpret_cast<const uint8_t*>(object.vertices.data());
    mesh.vertexBytes = object.vertices.size() * sizeof(float);
    mesh.vertexCount = static_cast<int32_t>(object.vertices.size() / 3);
    mesh.vertexSize = 12;
    out->push_back(mesh);
    return 1;
  };
}

// The static initialiser runs the set-up once, however many benchmarks call this. The objects and
// then the services must be ready before the first set-up command, because the callbacks are how
// the library learns of the scene.
void StartScene() {
  static bool made = [] {
    QC_Start();
    engine::collision::SetErrorMode(0);
    BuildScene();
    InstallSceneServices();
    // The second argument cycles through 1 to 10: box 9 gets 10 and box 10 gets 1, which makes 50
    // boxes for each value.
    for (int i = 1; i <= kSceneBoxes; ++i) QC_SetupObject(i, 1 + i % 10, 2);
    QC_SetupComplexObject(kTerrainObject, 0, 2);
    return true;
  }();
  (void)made;
}

// Slanted rays from above the scene down through it.
const std::vector<Ray>& SceneRays() {
  static const std::vector<Ray> rays = [] {
    std::mt19937 random(4242);
    // Box tops reach at most 3.8 + 2 = 5.8, so a start at 12 is clear of everything. Starts keep 1
    // from the edge but the slant goes up to 3, so an end can lie 2 outside the grid.
    std::uniform_real_distribution<float> across(1.0f, kSceneGrid - 1.0f);
    std::uniform_real_distribution<float> slant(-3.0f, 3.0f);
    std::vector<Ray> r(4096);
    for (Ray& ray : r) {
      ray.start = {across(random), 12.0f, across(random)};
      ray.end = {ray.start.x + slant(random), -12.0f, ray.start.z + slant(random)};
    }
    return r;
  }();
  return rays;
}

// Walks of one metre, a little above the ground and slightly downhill.
const std::vector<Ray>& SceneWalks() {
  static const std::vector<Ray> walks = [] {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> across(3.0f, kSceneGrid - 3.0f);
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::vector<Ray> r(4096);
    for (Ray& walk : r) {
      float x = across(random), z = across(random), a = turn(random);
      // A sphere of radius 0.5 starts with its underside 0.4 above the sampled height and ends 0.1
      // above it after the drop of 0.3. Slopes and boxes on the way therefore produce contacts.
      float y = Height(static_cast<int>(x), static_cast<int>(z)) + 0.9f;
      walk.start = {x, y, z};
      walk.end = {x + std::cos(a), y - 0.3f, z + std::sin(a)};
    }
    return r;
  }();
  return walks;
}

void LibraryRays(benchmark::State& state) {
  // Called ahead of the timed loop, so building the scene does not count towards the first ray.
  StartScene();
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& r = SceneRays()[i++ % SceneRays().size()];
    hits += QC_RayCast(0, r.start.x, r.start.y, r.start.z, r.end.x, r.end.y, r.end.z, 0) != 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(LibraryRays);

void LibrarySlides(benchmark::State& state) {
  StartScene();
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& w = SceneWalks()[i++ % SceneWalks().size()];
    hits += QC_SphereSlide(0, w.start.x, w.start.y, w.start.z, w.end.x, w.end.y, w.end.z, 0.5f, 0) != 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(LibrarySlides);

void LibraryObjectCollision(benchmark::State& state) {
  StartScene();
  int32_t a = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    // Steps through the box numbers 1 to 500 and wraps: 0 gives 1, 499 gives 500 and 500 gives 1
    // again. Slot 0 is never asked for.
    a = a % kSceneBoxes + 1;
    hits += QC_ObjectCollision(a, 0) != 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(LibraryObjectCollision);

void LibrarySetupComplexObject(benchmark::State& state) {
  StartScene();
  // StartScene has already set the terrain up once, so each iteration repeats the command with the
  // same arguments on an object the library knows.
  for (auto _ : state) QC_SetupComplexObject(kTerrainObject, 0, 2);
}
BENCHMARK(LibrarySetupComplexObject)->Unit(benchmark::kMillisecond);

#ifdef VALTORIA_BENCH_BULLET

// The same scene in Bullet: one box shape per box, the terrain as a triangle-mesh tree.
struct BulletScene {
  // The box shape takes half extents, so (1, 1, 1) matches the engine's cubes of edge 2. All 500
  // objects share this one shape.
  BulletScene() : dispatcher(&configuration), box(btVector3(1, 1, 1)) {
    // Fills the object table that the rest of the constructor reads, in case no library benchmark
    // has run yet.
    StartScene();
    const SceneObject& t = SceneObjects()[kTerrainObject];
    for (size_t i = 0; i + 8 < t.vertices.size(); i += 9) {
      const float* v = &t.vertices[i];
      mesh.addTriangle(btVector3(v[0], v[1], v[2]), btVector3(v[3], v[4], v[5]), btVector3(v[6], v[7], v[8]));
    }
    terrainShape = std::make_unique<btBvhTriangleMeshShape>(&mesh, true);
    world = std::make_unique<btCollisionWorld>(&dispatcher, &broadphase, &configuration);
    terrain.setCollisionShape(terrainShape.get());
    world->addCollisionObject(&terrain);
    // Sized in full before any box is added, because the world stores the addresses of the
    // elements. Growing the vector later would leave it with stale pointers.
    boxes.resize(kSceneBoxes);
    for (int i = 0; i < kSceneBoxes; ++i) {
      // Bullet's boxes count from 0 and the scene's from 1, so element 0 is object 1.
      const auto& p = SceneObjects()[static_cast<size_t>(i + 1)].placement;
      btTransform place;
      place.setIdentity();
      place.setOrigin(btVector3(p.position.x, p.position.y, p.position.z));
      place.setRotation(btQuaternion(btVector3(0, 1, 0), p.angles.y * 0.017453292f));
      boxes[static_cast<size_t>(i)].setCollisionShape(&box);
      // The transform is set before the box is added, because the world works out the bounds for
      // its broadphase from the transform at that point.
      boxes[static_cast<size_t>(i)].setWorldTransform(place);
      world->addCollisionObject(&boxes[static_cast<size_t>(i)]);
    }
    world->updateAabbs();
  }
  btTriangleMesh mesh;
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher;
  btDbvtBroadphase broadphase;
  btBoxShape box;
  std::unique_ptr<btBvhTriangleMeshShape> terrainShape;
  btCollisionObject terrain;
  std::vector<btCollisionObject> boxes;
  std::unique_ptr<btCollisionWorld> world;
};

// One scene for the ray, sweep and contact benchmarks, kept until the process ends.
BulletScene& Scene() {
  static BulletScene* scene = new BulletScene();
  return *scene;
}

void BulletSceneRays(benchmark::State& state) {
  BulletScene& scene = Scene();
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& r = SceneRays()[i++ % SceneRays().size()];
    btCollisionWorld::ClosestRayResultCallback callback(ToBullet(r.start), ToBullet(r.end));
    scene.world->rayTest(ToBullet(r.start), ToBullet(r.end), callback);
    hits += callback.hasHit() ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletSceneRays);

// Uses the same walks and radius as LibrarySlides. The test reports the nearest contact along the
// path and does no sliding afterwards.
void BulletSceneSphereSweeps(benchmark::State& state) {
  BulletScene& scene = Scene();
  btSphereShape sphere(0.5f);
  size_t i = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    const Ray& w = SceneWalks()[i++ % SceneWalks().size()];
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    from.setOrigin(ToBullet(w.start));
    to.setOrigin(ToBullet(w.end));
    btCollisionWorld::ClosestConvexResultCallback callback(from.getOrigin(), to.getOrigin());
    scene.world->convexSweepTest(&sphere, from, to, callback);
    hits += callback.hasHit() ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletSceneSphereSweeps);

// Bullet calls this for each contact point, and one touching pair can yield several. The caller
// therefore asks whether the count is above zero and does not add the counts up.
struct CountContacts : btCollisionWorld::ContactResultCallback {
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    ++contacts;
    return 0;
  }
  int contacts = 0;
};

void BulletSceneContacts(benchmark::State& state) {
  BulletScene& scene = Scene();
  size_t a = 0;
  int64_t hits = 0;
  for (auto _ : state) {
    // A new callback for each box starts the count at zero again. Boxes are taken in the same
    // order as in LibraryObjectCollision.
    CountContacts callback;
    scene.world->contactTest(&scene.boxes[a++ % scene.boxes.size()], callback);
    hits += callback.contacts > 0 ? 1 : 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BulletSceneContacts);

#endif

}  // namespace

BENCHMARK_MAIN();
