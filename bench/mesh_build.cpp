// Mesh building on the CPU: sphere generation, format conversion through the
// CPU mesh service, normal generation, unindexing and the limb merge, each on
// a sphere of 64 x 64 segments (4,225 vertices, 8,320 strip indices).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/error.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/vertex_format.h"

namespace o3 = engine::object3d;

namespace {

std::unique_ptr<o3::MeshRecord> Sphere() {
  auto mesh = std::make_unique<o3::MeshRecord>();
  o3::MakeSphereMesh(true, mesh.get(), 0, 0, 0, 1, 64, 64, o3::kFvfPrimitive, 0xFFFFFFFFu);
  return mesh;
}

void BM_MakeSphere(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Sphere());
}
BENCHMARK(BM_MakeSphere);

void BM_ConvertFormat(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = Sphere();
    state.ResumeTiming();
    o3::ConvertMeshFVF(mesh.get(), o3::kFvfPrimitiveColour);
    benchmark::DoNotOptimize(mesh->vertices.data());
  }
}
BENCHMARK(BM_ConvertFormat);

void BM_ComputeNormals(benchmark::State& state) {
  auto mesh = Sphere();
  for (auto _ : state) {
    o3::ComputeMeshNormals(mesh.get());
    benchmark::DoNotOptimize(mesh->vertices.data());
  }
}
BENCHMARK(BM_ComputeNormals);

void BM_Unindex(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto mesh = Sphere();
    state.ResumeTiming();
    o3::ConvertMeshToUnindexed(mesh.get());
    benchmark::DoNotOptimize(mesh->vertices.data());
  }
}
BENCHMARK(BM_Unindex);

}  // namespace

int main(int argc, char** argv) {
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
