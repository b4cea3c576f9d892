// The effect framework's costs: compiling an effect cold and from the cache,
// BeginPass and CommitChanges with ten changed parameters beside plain GL
// uniform uploads, and 1,000 meshes through one effect beside the
// fixed-function path. Offscreen driver by default.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/temp_folder.h"
#include "engine/effects/effect.h"
#include "engine/effects/hlsl_compiler.h"
#include "platform/device.h"
#include "platform/window.h"

namespace {

using namespace engine::effects;
using namespace platform;

// The vertex shader reads P0 to P4 and the pixel shader P5 to P9, so all ten parameters affect the
// output and both stages have values to receive. Get looks them up by these names.
const char* kEffect = R"(float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 P0; float4 P1; float4 P2; float4 P3; float4 P4;
float4 P5; float4 P6; float4 P7; float4 P8; float4 P9;
struct VsOut { float4 pos : POSITION; float4 colour : COLOR0; };
VsOut MainVS(float4 pos : POSITION) {
  VsOut o;
  o.pos = mul(pos, WorldViewProj);
  o.colour = P0 + P1 + P2 + P3 + P4;
  return o;
}
float4 MainPS(float4 colour : COLOR0) : COLOR { return colour * (P5 + P6 + P7 + P8 + P9); }
technique T { pass { VertexShader = compile vs_2_0 MainVS(); PixelShader = compile ps_2_0 MainPS(); } }
)";

// Destroyed in reverse order: the effect before the device it was created on, and the device
// before the window.
struct Fixture {
  std::unique_ptr<Window> window;
  std::unique_ptr<Device> device;
  std::unique_ptr<Effect> effect;
  Handle parameters[10] = {};
  Handle wvp = 0;
};

Fixture& Get() {
  static Fixture f = [] {
    Fixture x;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The data folder is redirected before the device and the effect are created, so whatever
    // looks up XDG_DATA_HOME from then on finds the benchmark's own folder and not the user's.
    const std::string home = benchsupport::MakeOwnTempFolder("effects");
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    SetBackend(Backend::Real);
    WindowDesc desc;
    desc.width = desc.height = 256;
    x.window = CreateWindow(desc);
    PresentParams p;
    p.backBufferWidth = p.backBufferHeight = 256;
    x.device = CreateDevice(x.window.get(), p);
    std::string error;
    auto file = ReadEffectText(kEffect, "bench.fx", nullptr, &error);
    EffectOptions o;
    o.compiler = ProcessCompiler();
    x.effect = Effect::Create(*x.device, std::move(*file), o, &error);
    // Builds the names P0 to P9 once, so the timed loops work with handles and do no lookup by
    // name.
    for (int i = 0; i < 10; ++i) x.parameters[i] = x.effect->GetParameterByName("P" + std::to_string(i));
    x.wvp = x.effect->GetParameterByName("WorldViewProj");
    x.effect->SetTechnique(x.effect->FindNextValidTechnique(0));
    x.device->SetRenderState(RenderState::Lighting, 0u);
    // The draw loops never clear the target. With the depth test off, depth left by earlier meshes
    // can't reject later ones.
    x.device->SetRenderState(RenderState::ZEnable, 0u);
    return x;
  }();
  return f;
}

// The cold and the cached benchmark differ only in useCache. Get() runs first, so creating the
// window, device and shared effect stays out of the timing.
void Compile(benchmark::State& state, bool cached) {
  Fixture& f = Get();
  CompileProgramOptions options;
  options.useCache = cached;
  EffectOptions o;
  o.compiler = ProcessCompiler(options);
  for (auto _ : state) {
    std::string error;
    // Effect::Create takes the parsed file by move, so the text has to be read again for each
    // iteration, and that reading is part of the measured time.
    auto file = ReadEffectText(kEffect, "bench.fx", nullptr, &error);
    auto effect = Effect::Create(*f.device, std::move(*file), o, &error);
    benchmark::DoNotOptimize(effect.get());
  }
}
void BM_CompileCold(benchmark::State& state) { Compile(state, false); }
void BM_CompileCached(benchmark::State& state) { Compile(state, true); }
BENCHMARK(BM_CompileCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileCached)->Unit(benchmark::kMillisecond);

void BM_BeginPassCommitTenParameters(benchmark::State& state) {
  Fixture& f = Get();
  const float v[4] = {0.1f, 0.2f, 0.3f, 1};
  uint32_t passes = 0;
  // Begin and End enclose the whole loop, so only the parameter sets and the pass itself are
  // timed.
  f.effect->Begin(&passes);
  for (auto _ : state) {
    // All ten are set before BeginPass, and nothing changes between BeginPass and CommitChanges.
    for (Handle h : f.parameters) f.effect->SetVector(h, v);
    f.effect->BeginPass(0);
    f.effect->CommitChanges();
    f.effect->EndPass();
  }
  f.effect->End();
}
BENCHMARK(BM_BeginPassCommitTenParameters);

void BM_PlainUniformUploadsTen(benchmark::State& state) {
  Fixture& f = Get();
  std::string log;
  // The shader reads both u[0] and u[9]. GL may trim a uniform array after the highest element in
  // use, so reading the last one keeps all ten active.
  auto program = f.device->CreateShaderProgram(
      "#version 130\nin vec4 vPosition;\nuniform vec4 u[10];\nvoid main() { gl_Position = vPosition + u[0] + u[9]; }\n",
      "#version 130\nvoid main() { gl_FragColor = vec4(1.0); }\n", &log);
  f.device->SetShaderProgram(program.get());
  const float v[40] = {};
  for (auto _ : state)
    for (int i = 0; i < 10; ++i) program->SetFloats("u", v, 4);
  // The device was handed a plain pointer, so it is cleared before the local program goes out of
  // scope.
  f.device->SetShaderProgram(nullptr);
}
BENCHMARK(BM_PlainUniformUploadsTen);

struct Vertex {
  float x, y, z;
};
// In strip order: top left, top right, bottom left, bottom right. Two triangles make a square with
// sides of 0.02.
const Vertex kQuad[4] = {{-0.01f, 0.01f, 0}, {0.01f, 0.01f, 0}, {-0.01f, -0.01f, 0}, {0.01f, -0.01f, 0}};

void BM_ThousandMeshesThroughAnEffect(benchmark::State& state) {
  Fixture& f = Get();
  f.device->SetFVF(fvf::kXyz);
  for (auto _ : state) {
    uint32_t passes = 0;
    f.effect->Begin(&passes);
    f.effect->BeginPass(0);
    for (int i = 0; i < 1000; ++i) {
      DeviceMatrix m;
      // Lays the meshes out in 40 columns and 25 rows. Mesh 85 is in column 5 and row 2, at x =
      // -0.75 and y = -0.84.
      m.m[3][0] = (i % 40) * 0.05f - 1, m.m[3][1] = (i / 40) * 0.08f - 1;
      f.effect->SetMatrix(f.wvp, &m.m[0][0]);
      // The matrix changes while the pass is already open, so it must be committed before the draw
      // for that draw to use it.
      f.effect->CommitChanges();
      f.device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, kQuad, sizeof(Vertex));
    }
    f.effect->EndPass();
    f.effect->End();
    // Reads a single pixel, which still waits for the GPU but transfers almost nothing.
    f.device->ReadPixels(f.device->GetBackBuffer(), Rect{0, 0, 1, 1});
  }
}
BENCHMARK(BM_ThousandMeshesThroughAnEffect)->Unit(benchmark::kMillisecond);

void BM_ThousandMeshesFixedFunction(benchmark::State& state) {
  Fixture& f = Get();
  f.device->SetFVF(fvf::kXyz);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      DeviceMatrix m;
      m.m[3][0] = (i % 40) * 0.05f - 1, m.m[3][1] = (i / 40) * 0.08f - 1;
      // The world transform takes the same offsets that the effect benchmark puts in
      // WorldViewProj.
      f.device->SetTransform(TransformState::World, m);
      f.device->DrawPrimitiveUP(PrimitiveType::TriangleStrip, 2, kQuad, sizeof(Vertex));
    }
    f.device->ReadPixels(f.device->GetBackBuffer(), Rect{0, 0, 1, 1});
  }
}
BENCHMARK(BM_ThousandMeshesFixedFunction)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
