// Grid terrains on the real device at 800 x 600 (offscreen driver by default):
// UpdateMatrix of a 100 x 100 and a 256 x 256 (chunked) grid beside a plain GL
// upload of the same bytes, a frame drawing a 256 x 256 grid, and the four
// shifts of a 256 x 256 grid (the aim: under 1 ms each).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/gridterrain/gridterrain.h"
#include "engine/gridterrain/matrix_record.h"
#include "platform/device.h"
#include "platform/window.h"
#include "tests/support/offscreen_device.h"

namespace {

namespace gt = engine::gridterrain;

// Times building, drawing and shifting of grid terrains on a real GL device, with a plain buffer
// upload as the yardstick for UpdateMatrix. One scene, made on first use, holds the window, the
// device and the link table through which the grid module reaches the device. The benchmarks that
// need a terrain rebuild grid 1 before their timed loop, and all of them skip with an error when
// no device could be made.
constexpr uint32_t kWidth = 800, kHeight = 600;

// Members are destroyed in reverse order, so the device goes before the window it was made with.
struct Scene {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
  engine::core::ModuleLinkTable links;
};

platform::Device* g_device = nullptr;

Scene& Get() {
  static Scene s = [] {
    Scene x;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    x.device = testsupport::RealDevice(kWidth, kHeight, x.window);
    g_device = x.device.get();
    engine::core::CoreData* core = engine::core::GetCoreData();
    core->Links = &x.links;
    // The lambda captures nothing and reads the global instead. That pointer stays valid when the
    // Scene is returned, because moving a unique_ptr leaves the device where it is.
    x.links.display.GetDirect3DDevice = [] { return g_device; };
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    gt::FillEntries(x.links);
    gt::PassCoreData(core);
    gt::Constructor();
    return x;
  }();
  return s;
}

// Grid 1 of n x n tiles with varied heights.
void MakeGrid(int32_t n) {
  // The benchmarks reuse number 1, so a grid left by an earlier run is deleted first.
  if (gt::MatrixExists(1)) gt::DeleteMatrix(1);
  gt::MakeMatrix(1, static_cast<float>(n), static_cast<float>(n), n, n);
  // Both loops include n, since n tiles have n + 1 corner points a side: 101 x 101 heights for n =
  // 100. The heights run from 0 to 4; (1, 0) gets 2, (0, 1) gets 3 and (1, 1) gets 0.
  for (int32_t z = 0; z <= n; ++z)
    for (int32_t x = 0; x <= n; ++x) gt::SetMatrixHeight(1, x, z, static_cast<float>((x * 7 + z * 13) % 5));
}

void BM_UpdateMatrix(benchmark::State& state) {
  Scene& s = Get();
  if (!s.device) return state.SkipWithError("no GL device");
  const auto n = static_cast<int32_t>(state.range(0));
  MakeGrid(n);
  for (auto _ : state) {
    gt::UpdateMatrix(1);
    // GL may return before its work is done; waiting here puts the upload inside the timing.
    glFinish();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * n * n * 144);
}
BENCHMARK(BM_UpdateMatrix)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);

// The same bytes into a GL buffer of our own on the same context.
void BM_PlainBufferUpdate(benchmark::State& state) {
  Scene& s = Get();
  if (!s.device) return state.SkipWithError("no GL device");
  const auto n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> bytes(n * n * 144, 1);
  GLuint buffer = 0;
  glCreateBuffers(1, &buffer);
  // Storage is reserved outside the loop, so just the copying is timed: 1,440,000 bytes for n =
  // 100 and 9,437,184 for n = 256.
  glNamedBufferData(buffer, static_cast<GLsizeiptr>(bytes.size()), nullptr, GL_DYNAMIC_DRAW);
  for (auto _ : state) {
    glNamedBufferSubData(buffer, 0, static_cast<GLsizeiptr>(bytes.size()), bytes.data());
    glFinish();
  }
  glDeleteBuffers(1, &buffer);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlainBufferUpdate)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);

void BM_DrawGrid(benchmark::State& state) {
  Scene& s = Get();
  if (!s.device) return state.SkipWithError("no GL device");
  MakeGrid(256);
  gt::UpdateMatrix(1);
  platform::DeviceMatrix view, projection;
  // From above and to the side, looking down at the grid's middle.
  view.m[1][1] = 0.7071f, view.m[1][2] = -0.7071f;
  view.m[2][1] = 0.7071f, view.m[2][2] = 0.7071f;
  // Row 3 holds the translation. The ground point (128, 0, 128) lands at about (0, 0.5, 210.5),
  // close to the centre of the view.
  view.m[3][0] = -128, view.m[3][1] = -90, view.m[3][2] = 120;
  projection.m[0][0] = 1.0f, projection.m[1][1] = 1.333f;
  // Depth runs from 0 at distance 1 to 1 at distance 1000, and m[2][3] copies the distance into w
  // for the perspective divide. The 1.333 above is the 800 to 600 aspect ratio.
  projection.m[2][2] = 1000.0f / 999.0f, projection.m[2][3] = 1;
  projection.m[3][2] = -1000.0f / 999.0f, projection.m[3][3] = 0;
  s.device->SetTransform(platform::TransformState::View, view);
  s.device->SetTransform(platform::TransformState::Projection, projection);
  engine::core::CoreData* core = engine::core::GetCoreData();
  for (auto _ : state) {
    s.device->BeginScene();
    s.device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1.0f, 0);
    // Reset for each frame, so the triangles counter reports one frame and not the sum of them.
    core->FramePolygonCount = 0;
    gt::RenderGridTerrainPass(0);
    gt::RenderGridTerrainPass(1);
    s.device->EndScene();
    glFinish();
  }
  state.counters["triangles"] = core->FramePolygonCount;
}
BENCHMARK(BM_DrawGrid)->Unit(benchmark::kMillisecond);

void BM_Shift(benchmark::State& state) {
  Scene& s = Get();
  if (!s.device) return state.SkipWithError("no GL device");
  MakeGrid(256);
  void (*shifts[])(int32_t) = {&gt::ShiftMatrixRowsUp, &gt::ShiftMatrixRowsDown, &gt::ShiftMatrixColumnsLeft,
                               &gt::ShiftMatrixColumnsRight};
  // The argument indexes the table above, so DenseRange below must stay within its four entries: 0
  // is rows up and 3 is columns right.
  void (*shift)(int32_t) = shifts[state.range(0)];
  for (auto _ : state) shift(1);
}
BENCHMARK(BM_Shift)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
