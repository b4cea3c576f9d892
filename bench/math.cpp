// The maths library's hot operations (matrix products, inverses, point
// transforms, view and projection builders) and the numbered-value commands
// that wrap them. With GLM present, its matrix product and inverse run beside
// ours for scale.
#include <benchmark/benchmark.h>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/vectors/rotation.h"
#include "engine/vectors/vectors.h"
#include "platform/math/math.h"

#ifdef VALTORIA_BENCH_GLM
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#endif

namespace pm = platform::math;

namespace {

// With row vectors the left factor acts first: a point is rotated, then moved by (5, -2, 7.5).
// Such a matrix can always be inverted, which BM_MatrixInverse relies on.
pm::Mat4 SampleMatrix() {
  return pm::MatrixMultiply(pm::MatrixRotationYawPitchRoll(0.3f, -0.7f, 1.1f),
                            pm::MatrixTranslation(5.0f, -2.0f, 7.5f));
}

void BM_MatrixMultiply(benchmark::State& state) {
  pm::Mat4 a = SampleMatrix(), b = pm::MatrixRotationAxis({1, 2, 3}, 0.4f);
  for (auto _ : state) {
    // Each product is the next pass's input, so the passes form a chain and none can be dropped or
    // run ahead of the one before.
    a = pm::MatrixMultiply(a, b);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixInverse(benchmark::State& state) {
  pm::Mat4 a = SampleMatrix(), out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pm::MatrixInverse(a, nullptr, &out));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MatrixInverse);

void BM_Vec3TransformCoord(benchmark::State& state) {
  // The projection makes w differ from 1, so the divide by w does real work. Here w is the point's
  // depth: the vector is about 3.74 long and moved 7.5 along z, so w lies between 3.76 and 11.24
  // and is never 0.
  pm::Mat4 m = pm::MatrixMultiply(SampleMatrix(), pm::MatrixPerspectiveFovLH(0.8f, 1.333f, 1.0f, 1000.0f));
  pm::Vec3 v{1.0f, 2.0f, 3.0f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(pm::Vec3TransformCoord(v, m));
  }
}
BENCHMARK(BM_Vec3TransformCoord);

void BM_ViewAndProjection(benchmark::State& state) {
  for (auto _ : state) {
    pm::Mat4 view = pm::MatrixLookAtLH({3, 4, -10}, {0, 1, 0}, {0, 1, 0});
    pm::Mat4 projection = pm::MatrixPerspectiveFovLH(0.8f, 1.333f, 1.0f, 1000.0f);
    benchmark::DoNotOptimize(pm::MatrixMultiply(view, projection));
  }
}
BENCHMARK(BM_ViewAndProjection);

void BM_MakeRotationMatrix(benchmark::State& state) {
  pm::Mat4 m = pm::MatrixIdentity();
  float angle = 0.0f;
  for (auto _ : state) {
    // The angles change with every pass (0, 0, 0, then 0.5, 1, 1.5), so a result can't be carried
    // over from the last one.
    engine::vectors::MakeRotationMatrix(&m, angle, angle * 2.0f, angle * 3.0f);
    angle += 0.5f;
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_MakeRotationMatrix);

// A numbered command: three lookups, the checks and the product.
void BM_MultiplyMatrixCommand(benchmark::State& state) {
  // The error handler and core data are handed over here because BENCHMARK_MAIN does no engine
  // set-up. The library may call this function several times while it settles the iteration count,
  // so the set-up must bear repeating.
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::vectors::PassCoreData(engine::core::GetCoreData());
  for (int32_t n = 1; n <= 3; ++n) engine::vectors::MakeMatrix4(n);
  engine::vectors::RotateYawPitchRollMatrix(1, 0.3f, -0.7f, 1.1f);
  engine::vectors::TranslateMatrix(2, 5.0f, -2.0f, 7.5f);
  for (auto _ : state) {
    // The product goes to matrix 3 and the factors 1 and 2 stay as they are, so every pass does
    // the same work.
    engine::vectors::MultiplyMatrix(3, 1, 2);
  }
  benchmark::DoNotOptimize(engine::vectors::GetMatrixElement(3, 12));
}
BENCHMARK(BM_MultiplyMatrixCommand);

#ifdef VALTORIA_BENCH_GLM
void BM_GlmMultiply(benchmark::State& state) {
  glm::mat4 a = glm::translate(glm::mat4(1.0f), glm::vec3(5, -2, 7.5f));
  glm::mat4 b = glm::rotate(glm::mat4(1.0f), 0.4f, glm::vec3(1, 2, 3));
  for (auto _ : state) {
    // Chained like BM_MatrixMultiply, so the two times compare like with like.
    a = a * b;
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_GlmMultiply);

void BM_GlmInverse(benchmark::State& state) {
  glm::mat4 a = glm::translate(glm::mat4(1.0f), glm::vec3(5, -2, 7.5f));
  for (auto _ : state) {
    benchmark::DoNotOptimize(glm::inverse(a));
  }
}
BENCHMARK(BM_GlmInverse);
#endif

}  // namespace

BENCHMARK_MAIN();
