// The BSP compiler on generated shapes: two overlapping spheres through
// hidden-surface removal and the build (with the default candidate limit and
// with every candidate scored), portals of a level of rooms, and the export
// of a tree of 100,000 faces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "engine/world/bsp/compiler.h"

namespace {
using namespace engine::world::bsp;
namespace o3 = engine::object3d;

// A UV sphere of about `triangles` triangles, as an indexed list in the
// compiler's format, wound so that its faces point out.
bool Sphere(o3::MeshRecord* mesh, int triangles, const cVector3& centre, float radius) {
  const int rings = std::max(3, static_cast<int>(std::sqrt(triangles / 2.0)));
  const int segments = std::max(3, triangles / (2 * rings));
  std::vector<cVertex> vertices;
  for (int r = 0; r <= rings; ++r) {
    const float theta = 3.14159265f * r / rings;
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2 * 3.14159265f * s / segments;
      cVertex v;
      v.normal = {std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
      v.position = centre + v.normal * radius;
      vertices.push_back(v);
    }
  }
  std::vector<uint16_t> indices;
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const auto a = static_cast<uint16_t>(r * (segments + 1) + s), b = static_cast<uint16_t>(a + segments + 1);
      for (uint16_t i : {a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(a + 1),
                         static_cast<uint16_t>(b + 1), b})
        indices.push_back(i);
    }
  }
  if (!o3::SetupMeshData(mesh, kVertexFormat, static_cast<int32_t>(vertices.size()),
                         static_cast<int32_t>(indices.size())))
    return false;
  std::memcpy(mesh->vertices.data(), vertices.data(), vertices.size() * sizeof(cVertex));
  std::memcpy(mesh->indices.data(), indices.data(), indices.size() * 2);
  mesh->primitiveType = o3::kTriangleList;
  return true;
}

void CompileTwoSpheres(benchmark::State& state, uint32_t candidateLimit) {
  const int triangles = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    o3::MeshRecord a, b;
    // A mesh holds at most 65,535 16-bit indices: two meshes carry ~43,000 triangles.
    if (!Sphere(&a, triangles / 2, {0, 0, 0}, 1) || !Sphere(&b, triangles / 2, {1, 0, 0}, 1)) {
      state.SkipWithError("more triangles than two meshes hold");
      break;
    }
    cCompiler compiler;
    compiler.options2.candidateLimit = candidateLimit;
    state.ResumeTiming();
    compiler.CompileMeshes(&a, nullptr, &b, nullptr);
    benchmark::DoNotOptimize(compiler.tree->NodeCount());
  }
}
void BM_CompileMeshes(benchmark::State& state) { CompileTwoSpheres(state, 60); }
void BM_CompileMeshesScoreAll(benchmark::State& state) { CompileTwoSpheres(state, 0); }
BENCHMARK(BM_CompileMeshes)->Arg(1000)->Arg(10000)->Arg(40000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_CompileMeshesScoreAll)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

std::unique_ptr<cFace> Quad(const cVector3& a, const cVector3& b, const cVector3& c, const cVector3& d,
                            const cVector3& normal) {
  auto face = std::make_unique<cFace>();
  for (const cVector3& p : {a, b, c, d}) face->vertices.push_back(cVertex(p));
  face->normal = normal;
  return face;
}

// The six sides of a box facing out (or in), without its top and bottom when asked.
void Box(std::vector<std::unique_ptr<cFace>>& faces, cVector3 lo, cVector3 hi, bool inward, bool sidesOnly) {
  const float s = inward ? -1.0f : 1.0f;
  faces.push_back(Quad({hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, {s, 0, 0}));
  faces.push_back(Quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {-s, 0, 0}));
  faces.push_back(Quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, {0, 0, s}));
  faces.push_back(Quad({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}, {0, 0, -s}));
  if (sidesOnly) return;
  faces.push_back(Quad({lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}, {0, s, 0}));
  faces.push_back(Quad({lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {0, -s, 0}));
}

// A hall of 50 rooms in a row; each partition is two pillars from floor to
// ceiling with a doorway between them.
void BM_GeneratePortals(benchmark::State& state) {
  std::vector<std::unique_ptr<cFace>> faces;
  const int rooms = 50;
  Box(faces, {0, 0, 0}, {rooms * 4.0f, 3, 4}, true, false);
  for (int k = 1; k < rooms; ++k) {
    const float x = k * 4.0f;
    Box(faces, {x - 0.1f, 0, 0}, {x + 0.1f, 3, 1.5f}, false, true);
    Box(faces, {x - 0.1f, 0, 2.5f}, {x + 0.1f, 3, 4}, false, true);
  }
  std::vector<const cFace*> pointers;
  for (const auto& f : faces) pointers.push_back(f.get());
  for (auto _ : state) {
    state.PauseTiming();
    cBSPTree tree;
    tree.AddFacesToTree(pointers.data(), static_cast<int32_t>(pointers.size()), true);
    tree.BuildTree();
    state.ResumeTiming();
    cProcessPRT portals;
    portals.GeneratePortals(&tree);
    state.counters["leaves"] = tree.LeafCount();
    state.counters["portals"] = tree.PortalCount();
  }
}
BENCHMARK(BM_GeneratePortals)->Unit(benchmark::kMillisecond);

// 100,000 triangles of a flat grid: one plane, one leaf listing every face.
void BM_ExportTriangles(benchmark::State& state) {
  cCompiler compiler;
  compiler.tree = std::make_unique<cBSPTree>();
  std::vector<std::unique_ptr<cFace>> faces;
  for (int i = 0; i < 100000; ++i) {
    const float x = static_cast<float>(i % 500), z = static_cast<float>(i / 500);
    auto face = std::make_unique<cFace>();
    face->vertices = {cVertex({x, 0, z}), cVertex({x, 0, z + 1}), cVertex({x + 1, 0, z})};
    face->normal = {0, 1, 0};
    faces.push_back(std::move(face));
  }
  std::vector<const cFace*> pointers;
  for (const auto& f : faces) pointers.push_back(f.get());
  compiler.tree->AddFacesToTree(pointers.data(), static_cast<int32_t>(pointers.size()), true);
  compiler.tree->BuildTree();
  for (auto _ : state) benchmark::DoNotOptimize(compiler.ExportTriangles(true)->size());
  state.counters["vertices"] = compiler.ExportedCount();
}
BENCHMARK(BM_ExportTriangles)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
