// Mesh rebuilds on the CPU. The voxel rebuild at 50 x 50 x 50 of a sphere of
// about 10,000 triangles (bar: under 1 s) and the coverage test at
// 10 x 10 x 10, each with the rays' triangle grid and with the plain loop
// over every triangle; the reduction of a 100,000-triangle grid to 5,000
// vertices (bar: under 200 ms); the shadow volume of 10,000 triangles; one
// frame's extrusion of 100 skinned casters, through the position index and
// with every pair compared.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_rebuild.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/vertex_format.h"

namespace o3 = engine::object3d;

namespace {

// 50 rings x 100 segments: 10,100 strip indices, about 10,000 triangles, as a list.
std::unique_ptr<o3::MeshRecord> Sphere(int rings = 50, int segments = 100) {
  auto mesh = std::make_unique<o3::MeshRecord>();
  o3::MakeSphereMesh(true, mesh.get(), 0, 0, 0, 10, rings, segments, o3::kFvfPrimitive, 0xFFFFFFFFu);
  o3::ConvertStripToTriangleList(mesh.get());
  mesh->drawPrimitiveCount = mesh->indexCount / 3;
  o3::CalculateMeshBounds(mesh.get());
  return mesh;
}

void BM_VoxelRebuild(benchmark::State& state) {
  const bool grid = state.range(0) != 0;
  auto source = Sphere();
  o3::SetRayTriangleGrid(grid);
  for (auto _ : state) {
    state.PauseTiming();
    o3::MeshRecord mesh;
    o3::CopyMeshGeometry(&mesh, source.get());
    state.ResumeTiming();
    o3::BuildMeshVoxelGrid(&mesh, 0, 0, 50, 50, 50);
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  o3::SetRayTriangleGrid(true);
  state.SetLabel(grid ? "triangle grid" : "plain loop");
}
BENCHMARK(BM_VoxelRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Coverage(benchmark::State& state) {
  const bool grid = state.range(0) != 0;
  auto mesh = Sphere();
  o3::SetRayTriangleGrid(grid);
  for (auto _ : state) benchmark::DoNotOptimize(o3::GetMeshCoverage(mesh.get(), 10, 10, 10));
  o3::SetRayTriangleGrid(true);
  state.SetLabel(grid ? "triangle grid" : "plain loop");
}
BENCHMARK(BM_Coverage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// 224 x 224 quads (100,352 triangles), unindexed as a mesh of that size must be.
std::unique_ptr<o3::MeshRecord> Terrain() {
  constexpr int n = 224;
  auto mesh = std::make_unique<o3::MeshRecord>();
  o3::SetupMeshData(mesh.get(), o3::kFvfPrimitive, n * n * 6, 0);
  int32_t v = 0;
  auto put = [&](int x, int z) {
    const float fx = static_cast<float>(x), fz = static_cast<float>(z);
    const float y = 3.0f * std::sin(fx * 0.05f) * std::cos(fz * 0.07f);
    o3::SetMeshVertexData(mesh.get(), v++, fx, y, fz, 0, 1, 0, 0, fx / n, fz / n);
  };
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      put(x, z), put(x, z + 1), put(x + 1, z);
      put(x + 1, z), put(x, z + 1), put(x + 1, z + 1);
    }
  }
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = mesh->vertexCount;
  mesh->drawPrimitiveCount = mesh->vertexCount / 3;
  return mesh;
}

void BM_Reduce(benchmark::State& state) {
  auto mesh = Terrain();
  for (auto _ : state) {
    o3::MeshRecord* reduced = nullptr;
    o3::ReduceMesh(mesh.get(), 5000, &reduced);
    benchmark::DoNotOptimize(reduced);
    state.counters["vertices"] = reduced ? reduced->vertexCount : 0;
    delete reduced;
  }
}
BENCHMARK(BM_Reduce)->Unit(benchmark::kMillisecond);

void BM_ShadowVolume(benchmark::State& state) {
  auto mesh = Sphere();
  for (auto _ : state) {
    std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(mesh.get()));
    benchmark::DoNotOptimize(volume.get());
  }
}
BENCHMARK(BM_ShadowVolume)->Unit(benchmark::kMillisecond);

// A sphere of 12 x 16 segments skinned to two bones by height.
std::unique_ptr<o3::MeshRecord> SkinnedCaster() {
  auto mesh = Sphere(12, 16);
  mesh->keptVertices = mesh->vertices;
  mesh->EditBones().resize(2);
  mesh->boneCount = 2;
  mesh->EditBones()[1].offsetMatrix = platform::math::MatrixRotationZ(0.3f);
  o3::FVFLayout l;
  o3::GetFVFLayout(mesh.get(), &l);
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    const float y = o3::VertexFloat(mesh.get(), l, v, o3::kLayoutY)[0];
    const float w = std::clamp((y + 10.0f) / 20.0f, 0.0f, 1.0f);
    mesh->EditBones()[0].vertexIndices.push_back(v);
    mesh->EditBones()[0].weights.push_back(1.0f - w);
    mesh->EditBones()[1].vertexIndices.push_back(v);
    mesh->EditBones()[1].weights.push_back(w);
  }
  for (o3::BoneRecord& b : mesh->EditBones()) b.influenceCount = static_cast<int32_t>(b.vertexIndices.size());
  return mesh;
}

void BM_ExtrudeSkinnedCasters(benchmark::State& state) {
  const bool index = state.range(0) != 0;
  std::vector<std::unique_ptr<o3::MeshRecord>> casters, volumes;
  for (int i = 0; i < 100; ++i) {
    casters.push_back(SkinnedCaster());
    volumes.emplace_back(o3::MakeShadowVolumeMesh(casters.back().get()));
  }
  o3::SetShadowPositionIndex(index);
  for (auto _ : state) {
    for (size_t i = 0; i < casters.size(); ++i) {
      o3::BakeBonesIntoMeshIfAny(5, 40, -3, -1, casters[i].get(), volumes[i].get(), nullptr, 0);
    }
    benchmark::DoNotOptimize(volumes[0]->vertices.data());
  }
  o3::SetShadowPositionIndex(true);
  state.SetLabel(index ? "position index" : "every pair");
}
BENCHMARK(BM_ExtrudeSkinnedCasters)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
