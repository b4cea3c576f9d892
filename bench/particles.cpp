// About 100,000 live particles: 17 plain emitters at their limit of 2,048 and
// a snowstorm of 65,536, simulated and streamed once a pass on the null device
// and, where GL runs, drawn on the real one; the battle's own mix of impact
// fountains and muzzle smoke on the real one. Also the making of the largest
// snowstorm, and (when Irrlicht 1.8 is installed) its particle system scene
// node at the same number of particles beside it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/particles/emitter.h"
#include "engine/particles/particles.h"
#include "platform/device.h"
#include "platform/skipped_frames.h"
#include "platform/math/math.h"
#include "platform/window.h"

#if VALTORIA_BENCH_IRRLICHT
// bench/particles_irrlicht.cpp (Irrlicht's headers build only as C++17).
void IrrlichtParticleNode(benchmark::State& state);
#endif

namespace {

namespace ep = engine::particles;
namespace pm = platform::math;

platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

struct Module {
  explicit Module(platform::Device& device) {
    g_device = &device;
    links.display.GetDirect3DDevice = &CurrentDevice;
    engine::image::FillEntries(links);
    ep::FillEntries(links);
    core = engine::core::GetCoreData();
    core->Links = &links;
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::image::Constructor();
    engine::image::PassCoreData(core);
    ep::Constructor();
    ep::PassCoreData(core);
    std::vector<uint32_t> pixels(8 * 8, 0xFFFFFFFFu);
    engine::image::SetImageData(1, 8, 8, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  }
  ~Module() {
    ep::Destructor();
    engine::image::Destructor();
    core->Links = nullptr;
    g_device = nullptr;
  }
  engine::core::ModuleLinkTable links;
  engine::core::CoreData* core = nullptr;
};

// 17 fountains at their limit and one snowstorm of 65,536.
void MakeScene() {
  for (int32_t id = 1; id <= 17; ++id) {
    ep::MakeParticles(id, 1, 512, 1.0f);
    ep::SetParticleFloor(id, 0);
    ep::SetParticleLife(id, 100000);
    ep::SetParticleEmissions(id, 2048);
    ep::PositionParticles(id, static_cast<float>(id * 3 - 27), 0, 10);
  }
  ep::MakeRisingParticles(20, 1, 65536, 0, 0, 10, 60, 100, 60);
  for (int i = 0; i < 2; ++i) ep::DrawAllEmitters();
}

int64_t LiveParticles() {
  int64_t n = 0;
  for (int32_t id = 1; id <= 17; ++id) n += ep::FindEmitterRecord(id)->particleCount;
  return n + ep::FindEmitterRecord(20)->snowstorm->count;
}

void Passes(benchmark::State& state, platform::Device& device) {
  Module module(device);
  MakeScene();
  for (auto _ : state) {
    device.BeginScene();
    ep::DrawAllEmitters();
    device.EndScene();
  }
  state.counters["particles"] = static_cast<double>(LiveParticles());
}

// A window and the GL device on it, the device null when there is none.
struct GlScreen {
  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::Device> device;
};
GlScreen OpenGlScreen(int32_t width, int32_t height) {
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = width;
  desc.height = height;
  GlScreen screen;
  screen.window = platform::CreateWindow(desc);
  platform::PresentParams params;
  params.backBufferWidth = static_cast<uint32_t>(width);
  params.backBufferHeight = static_cast<uint32_t>(height);
  if (screen.window) screen.device = platform::CreateDevice(screen.window.get(), params);
  if (screen.device && screen.device->IsNull()) screen.device.reset();
  return screen;
}

// The first-person battle's particles at their busiest: twelve shell-impact
// fountains (frequency 5, life 100, the floor bursting them into sparks)
// grown to their limit, and the muzzle smoke of 68 combatants (small rising
// boxes of 48), on the GL device at the battle's 800 x 600. Each fountain
// holds thousands of trail points, so this measures how they reach the
// device. points_per_pass and draws_per_pass show the load; the CPU column
// is the main thread's time, the driver's vertex work included.
void BM_BattleParticlesGlDevice(benchmark::State& state) {
  GlScreen screen = OpenGlScreen(800, 600);
  if (!screen.device) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  std::unique_ptr<platform::Device>& device = screen.device;
  {
    Module module(*device);
    // A camera at the origin looking down +z, as the battle's projection sets it up.
    const pm::Mat4 projection = pm::MatrixPerspectiveFovLH(0.8f, 800.0f / 600.0f, 1.0f, 1000.0f);
    platform::DeviceMatrix lens;
    std::memcpy(lens.m, projection.m, sizeof(lens.m));
    device->SetTransform(platform::TransformState::Projection, lens);
    for (int32_t k = 0; k < 12; ++k) {
      const int32_t id = 100 + k;
      ep::MakeParticles(id, 1, 5, 1.5f);
      ep::SetParticleLife(id, 100);
      ep::SetParticleEmissions(id, 8);
      ep::PositionParticles(id, static_cast<float>(k % 4) * 8.0f - 12.0f, static_cast<float>(k / 4) * 5.0f - 6.0f,
                            30.0f + static_cast<float>(k));
    }
    for (int32_t k = 0; k < 68; ++k) {
      const int32_t id = 200 + k;
      ep::MakeRisingParticles(id, 1, 48, static_cast<float>(k % 17) * 3.0f - 24.0f,
                              static_cast<float>(k / 17) * 4.0f - 8.0f, 40.0f, 0.2f, 0.3f, 0.2f);
      ep::SetParticleEmissions(id, 10);
    }
    for (int i = 0; i < 600; ++i) ep::DrawAllEmitters();  // the fountains fill up to their limit
    int64_t points = 0;
    for (int32_t k = 0; k < 12; ++k) {
      for (ep::EmitterParticle* p = ep::FindEmitterRecord(100 + k)->particles; p; p = p->next)
        points += ep::TrailSteps(p->vx * p->vx + p->vy * p->vy + p->vz * p->vz);
    }
    const platform::DeviceStats before = device->Stats();
    for (auto _ : state) {
      device->BeginScene();
      ep::DrawAllEmitters();
      device->EndScene();
    }
    const double passes = static_cast<double>(state.iterations());
    state.counters["points_per_pass"] = static_cast<double>(points);
    if (passes > 0)
      state.counters["draws_per_pass"] = static_cast<double>(device->Stats().drawCalls - before.drawCalls) / passes;
  }
  device.reset();
}
BENCHMARK(BM_BattleParticlesGlDevice)->Unit(benchmark::kMillisecond);

void BM_ParticlePassNullDevice(benchmark::State& state) {
  platform::PresentParams params;
  params.backBufferWidth = 640;
  params.backBufferHeight = 480;
  auto device = platform::CreateNullDevice(params);
  Passes(state, *device);
}
BENCHMARK(BM_ParticlePassNullDevice)->Unit(benchmark::kMillisecond);

void BM_ParticlePassGlDevice(benchmark::State& state) {
  GlScreen screen = OpenGlScreen(640, 480);
  if (!screen.device) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  std::unique_ptr<platform::Device>& device = screen.device;
  Passes(state, *device);
  device.reset();
}
BENCHMARK(BM_ParticlePassGlDevice)->Unit(benchmark::kMillisecond);

// The strategic map's battle smoke in frames nobody looks at: a few plain
// emitters as the map makes them (life 15, floor on, default speed and
// emissions), not drawn, with 4 MB of other memory read between passes as a
// frame's other work does. Such a pass only notes the step each emitter owes;
// the steps run when the emitter is next drawn or read (here after the timed
// passes, when the particles are counted), or never if it is deleted first.
void BM_MapSmokeUndrawn(benchmark::State& state) {
  platform::PresentParams params;
  params.backBufferWidth = 640;
  params.backBufferHeight = 480;
  auto device = platform::CreateNullDevice(params);
  Module module(*device);
  platform::SetDrawingSkipped(device.get(), true);
  const int32_t emitters = static_cast<int32_t>(state.range(0));
  for (int32_t id = 1; id <= emitters; ++id) {
    ep::MakeParticles(id, 1, 10, 2.0f);
    ep::SetParticleLife(id, 15);
    ep::PositionParticles(id, static_cast<float>(id * 5), 1.0f, 10.0f);
  }
  std::vector<uint64_t> other(4 << 17, 1);  // 4 MB
  uint64_t sum = 0;
  for (int i = 0; i < 400; ++i) ep::DrawAllEmitters();
  int64_t particles = 0;
  // Timed by hand around the pass alone, in this thread's CPU time (pausing
  // the timer costs more than a pass; a busy machine disturbs CPU time less).
  auto threadSeconds = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  };
  for (auto _ : state) {
    const double start = threadSeconds();
    ep::DrawAllEmitters();
    state.SetIterationTime(threadSeconds() - start);
    for (size_t i = 0; i < other.size(); i += 8) sum += other[i]++;
  }
  for (int32_t id = 1; id <= emitters; ++id) {
    for (const ep::EmitterParticle* p = ep::FindEmitterRecord(id)->particles; p; p = p->next) ++particles;
  }
  benchmark::DoNotOptimize(sum);
  state.counters["particles"] = static_cast<double>(particles);
}
BENCHMARK(BM_MapSmokeUndrawn)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MakeLargestSnowstorm(benchmark::State& state) {
  platform::PresentParams params;
  auto device = platform::CreateNullDevice(params);
  Module module(*device);
  for (auto _ : state) {
    ep::MakeFallingParticles(1, 1, 65536, 0, 10, 0, 40, 8, 40);
    state.PauseTiming();
    ep::DeleteParticles(1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MakeLargestSnowstorm)->Unit(benchmark::kMillisecond);

#if VALTORIA_BENCH_IRRLICHT
void BM_IrrlichtParticleNode(benchmark::State& state) { IrrlichtParticleNode(state); }
BENCHMARK(BM_IrrlichtParticleNode)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
