// Mesh boolean operations: union and difference of two overlapping spheres
// of 5,000 triangles each, and the weld of 300,000 vertices. With CGAL
// installed, its corefinement union and difference run on the same spheres.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/csg/csg.h"

#ifdef VALTORIA_BENCH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Surface_mesh.h>

#include <map>
#include <tuple>
#endif

namespace {
using namespace engine::world::csg;
namespace o3 = engine::object3d;

struct SphereData {
  // Sphere(5000, ...) gives 51 rows of 51 vertices, 2,601 in all, and 15,000 indices. The indices
  // are 16 bits wide, so a sphere may hold at most 65,536 vertices before the casts in Sphere wrap
  // round.
  std::vector<cVertex> vertices;
  std::vector<uint16_t> indices;
};

// A UV sphere of about `triangles` triangles, wound so its faces point out.
SphereData Sphere(int triangles, const cVector3& centre, float radius) {
  SphereData s;
  // A grid of rings by segments holds 2 * rings * segments triangles, and this solves for a
  // roughly square grid: 5,000 gives sqrt(2500) = 50 rings and 5000 / 100 = 50 segments. The floor
  // of 3 keeps tiny requests a closed solid.
  const int rings = std::max(3, static_cast<int>(std::sqrt(triangles / 2.0)));
  const int segments = std::max(3, triangles / (2 * rings));
  for (int r = 0; r <= rings; ++r) {
    const float theta = 3.14159265f * r / rings;
    // Runs to segments inclusive, so the last column repeats the first at phi = 2 pi. Each row
    // therefore has segments + 1 vertices, the stride the index loop relies on.
    for (int k = 0; k <= segments; ++k) {
      const float phi = 2 * 3.14159265f * k / segments;
      cVertex v;
      v.normal = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      v.position = centre + v.normal * radius;
      s.vertices.push_back(v);
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      // a lies on ring r and b straight below it on ring r + 1. With 50 segments, r = 1 and k = 2
      // give a = 53 and b = 104, hence the triangles 53, 54, 104 and 54, 105, 104.
      const auto a = static_cast<uint16_t>(r * (segments + 1) + k), b = static_cast<uint16_t>(a + segments + 1);
      for (uint16_t i : {a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(a + 1),
                         static_cast<uint16_t>(b + 1), b})
        s.indices.push_back(i);
    }
  }
  return s;
}

void ToMesh(const SphereData& s, o3::MeshRecord* mesh) {
  // The record must be sized before the copies below, which write straight into its buffers. They
  // copy raw bytes, so cVertex has to keep the layout that kVertexFormat describes.
  o3::SetupMeshData(mesh, engine::world::bsp::kVertexFormat, static_cast<int32_t>(s.vertices.size()),
                    static_cast<int32_t>(s.indices.size()));
  std::memcpy(mesh->vertices.data(), s.vertices.data(), s.vertices.size() * sizeof(cVertex));
  std::memcpy(mesh->indices.data(), s.indices.data(), s.indices.size() * 2);
  mesh->primitiveType = o3::kTriangleList;
}

// The operation is a template argument, so both boolean operations run through one body and differ
// only in the function called.
template <int32_t (*Operation)(MeshRecord*, const Mat4*, MeshRecord*, const Mat4*)>
void BM_Spheres(benchmark::State& state) {
  const SphereData a = Sphere(5000, {0, 0, 0}, 1), b = Sphere(5000, {0.8f, 0.3f, 0}, 1);
  for (auto _ : state) {
    state.PauseTiming();
    // The operation leaves its result in m1, so each iteration needs freshly filled meshes. They
    // are built while the clock is stopped, to keep the copying out of the figure.
    o3::MeshRecord m1, m2;
    ToMesh(a, &m1);
    ToMesh(b, &m2);
    state.ResumeTiming();
    benchmark::DoNotOptimize(Operation(&m1, nullptr, &m2, nullptr));
    state.counters["triangles"] = m1.indexCount / 3;
  }
}
BENCHMARK_TEMPLATE(BM_Spheres, CsgMergeMeshes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Spheres, CsgClipBothMeshes)->Unit(benchmark::kMillisecond)->Iterations(1);

// 300,000 vertices drawn from 100,000 distinct ones.
std::vector<cVertex> WeldInput() {
  // The fixed seed makes every run weld the same list.
  std::mt19937 random(3);
  std::vector<cVertex> pool(100000);
  // The first two coordinates alone identify i, since i = 317 * y + x: i = 1000 gives x = 49, y =
  // 3 and z = 6. No two pool entries share a position.
  for (size_t i = 0; i < pool.size(); ++i) pool[i].position = {float(i % 317), float(i / 317), float(i % 7)};
  std::vector<cVertex> list(300000);
  for (auto& v : list) v = pool[random() % pool.size()];
  return list;
}
void BM_Weld(benchmark::State& state) {
  const std::vector<cVertex> list = WeldInput();
  for (auto _ : state) benchmark::DoNotOptimize(WeldVertices(list).vertices.size());
}
BENCHMARK(BM_Weld)->Unit(benchmark::kMillisecond);

#ifdef VALTORIA_BENCH_CGAL
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Surface = CGAL::Surface_mesh<Kernel::Point_3>;
// The UV sphere repeats its seam and pole vertices; the corefinement wants a
// closed manifold, so (nearly) equal positions share one vertex and the pole's
// collapsed triangles are left out.
Surface ToSurface(const SphereData& s) {
  Surface mesh;
  // Maps a grid cell of 1e-5 to the surface vertex already made for it, while v maps each sphere
  // index to that shared vertex. Neighbouring vertices on these spheres lie thousandths apart or
  // more, so only true repeats merge.
  std::map<std::tuple<long, long, long>, Surface::Vertex_index> shared;
  std::vector<Surface::Vertex_index> v;
  for (const cVertex& p : s.vertices) {
    // The seam's two ends differ in the last bits of sin(2 pi): compare on a grid.
    const auto key = std::make_tuple(std::lround(p.position.x * 1e5f), std::lround(p.position.y * 1e5f),
                                     std::lround(p.position.z * 1e5f));
    auto it = shared.find(key);
    if (it == shared.end()) it = shared.emplace(key, mesh.add_vertex({p.position.x, p.position.y, p.position.z})).first;
    v.push_back(it->second);
  }
  for (size_t t = 0; t + 2 < s.indices.size(); t += 3) {
    const auto a = v[s.indices[t]], b = v[s.indices[t + 2]], c = v[s.indices[t + 1]];
    // On the first and last ring, one triangle of each quad has two corners at the pole. With 50
    // segments that drops 100 of the 5,000 triangles.
    if (a != b && b != c && a != c) mesh.add_face(a, b, c);
  }
  return mesh;
}
void BM_CgalUnion(benchmark::State& state) {
  const SphereData a = Sphere(5000, {0, 0, 0}, 1), b = Sphere(5000, {0.8f, 0.3f, 0}, 1);
  for (auto _ : state) {
    // Corefinement alters its input meshes, so both are rebuilt for every iteration, inside the
    // timed region.
    Surface m1 = ToSurface(a), m2 = ToSurface(b), out;
    benchmark::DoNotOptimize(CGAL::Polygon_mesh_processing::corefine_and_compute_union(m1, m2, out));
  }
}
void BM_CgalDifference(benchmark::State& state) {
  const SphereData a = Sphere(5000, {0, 0, 0}, 1), b = Sphere(5000, {0.8f, 0.3f, 0}, 1);
  for (auto _ : state) {
    Surface m1 = ToSurface(a), m2 = ToSurface(b), out;
    benchmark::DoNotOptimize(CGAL::Polygon_mesh_processing::corefine_and_compute_difference(m1, m2, out));
  }
}
BENCHMARK(BM_CgalUnion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CgalDifference)->Unit(benchmark::kMillisecond);
#endif
}  // namespace

BENCHMARK_MAIN();
