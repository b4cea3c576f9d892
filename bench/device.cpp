// Draw calls per second for small meshes: through the device layer (with and
// without state changes between draws) and through plain GL in the same
// context, so that the layer's own cost shows. Offscreen driver by default.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/device.h"
#include "platform/window.h"

namespace {

using namespace platform;

struct Vertex {
  float x, y, z;
  uint32_t colour;
};

struct Fixture {
  std::unique_ptr<Window> window;
  std::unique_ptr<Device> device;
  std::unique_ptr<VertexBuffer> vb;
  std::unique_ptr<IndexBuffer> ib;
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
};

// A small mesh: a 4 x 4 grid of quads (25 vertices, 32 triangles).
Fixture& Get() {
  static Fixture f = [] {
    Fixture x;
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetBackend(Backend::Real);
    WindowDesc desc;
    desc.width = desc.height = 256;
    x.window = CreateWindow(desc);
    PresentParams p;
    p.backBufferWidth = p.backBufferHeight = 256;
    x.device = CreateDevice(x.window.get(), p);
    for (int y = 0; y <= 4; ++y)
      for (int i = 0; i <= 4; ++i) x.vertices.push_back({i * 0.1f - 0.2f, y * 0.1f - 0.2f, 0.5f, 0xFF808080u});
    for (int y = 0; y < 4; ++y)
      for (int i = 0; i < 4; ++i) {
        uint16_t a = static_cast<uint16_t>(y * 5 + i);
        for (uint16_t v : {a, uint16_t(a + 5), uint16_t(a + 1), uint16_t(a + 1), uint16_t(a + 5), uint16_t(a + 6)})
          x.indices.push_back(v);
      }
    x.vb = x.device->CreateVertexBuffer(static_cast<uint32_t>(x.vertices.size() * sizeof(Vertex)), 0,
                                        fvf::kXyz | fvf::kDiffuse, Pool::Managed);
    x.ib = x.device->CreateIndexBuffer(static_cast<uint32_t>(x.indices.size() * 2), 0, Format::Index16, Pool::Managed);
    void* data = nullptr;
    x.vb->Lock(0, 0, &data, 0);
    std::memcpy(data, x.vertices.data(), x.vertices.size() * sizeof(Vertex));
    x.vb->Unlock();
    x.ib->Lock(0, 0, &data, 0);
    std::memcpy(data, x.indices.data(), x.indices.size() * 2);
    x.ib->Unlock();
    x.device->SetRenderState(RenderState::Lighting, 0u);
    return x;
  }();
  return f;
}

void Finish(Device& d) {
  d.ReadPixels(d.GetBackBuffer());  // waits for the GPU
}

void BM_DeviceDrawsSameState(benchmark::State& state) {
  Fixture& f = Get();
  Device& d = *f.device;
  d.SetFVF(fvf::kXyz | fvf::kDiffuse);
  d.SetStreamSource(0, f.vb.get(), 0, sizeof(Vertex));
  d.SetIndices(f.ib.get());
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 25, 0, 32);
    Finish(d);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DeviceDrawsSameState)->Unit(benchmark::kMillisecond);

void BM_DeviceDrawsWithStateChanges(benchmark::State& state) {
  Fixture& f = Get();
  Device& d = *f.device;
  d.SetFVF(fvf::kXyz | fvf::kDiffuse);
  d.SetStreamSource(0, f.vb.get(), 0, sizeof(Vertex));
  d.SetIndices(f.ib.get());
  DeviceMatrix world;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      world.m[3][0] = static_cast<float>(i % 10) * 0.01f;
      d.SetTransform(TransformState::World, world);
      d.SetRenderState(RenderState::AlphaBlendEnable, static_cast<uint32_t>(i & 1));
      d.SetRenderState(RenderState::CullMode, (i & 2) ? Cull::None : Cull::CCW);
      d.SetRenderState(RenderState::ZWriteEnable, static_cast<uint32_t>((i >> 2) & 1));
      d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 25, 0, 32);
    }
    Finish(d);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_DeviceDrawsWithStateChanges)->Unit(benchmark::kMillisecond);

// The same draws in plain GL on the same context (the device's matrices,
// arrays and buffers left as the device set them up).
void BM_PlainGlDraws(benchmark::State& state) {
  Fixture& f = Get();
  Device& d = *f.device;
  d.SetFVF(fvf::kXyz | fvf::kDiffuse);
  d.SetStreamSource(0, f.vb.get(), 0, sizeof(Vertex));
  d.SetIndices(f.ib.get());
  d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 25, 0, 32);  // binds the arrays
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      world[12] = static_cast<float>(i % 10) * 0.01f;
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(world);
      if (i & 1) glEnable(GL_BLEND);
      else glDisable(GL_BLEND);
      if (i & 2) glDisable(GL_CULL_FACE);
      else glEnable(GL_CULL_FACE);
      glDepthMask((i >> 2) & 1 ? GL_TRUE : GL_FALSE);
      glDrawElementsBaseVertex(GL_TRIANGLES, 96, GL_UNSIGNED_SHORT, nullptr, 0);
    }
    Finish(d);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlainGlDraws)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
