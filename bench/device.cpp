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

// The field order must match kXyz | kDiffuse: three floats, then one packed colour, 16 bytes in
// all. sizeof(Vertex) is also the stream stride.
struct Vertex {
  float x, y, z;
  uint32_t colour;
};

// Members are destroyed in reverse order, so the buffers go before the device that made them and
// the device goes before its window. Keep that order when adding fields. The index list stays in
// memory because GetLit uploads it again.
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
  // Built once, on the first call, and shared by all the benchmarks below. Each calls it before
  // its timed loop, so the set-up isn't measured, but render states set by one benchmark are still
  // there for the next.
  static Fixture f = [] {
    Fixture x;
    // Must come before the window is created. A driver already named in the environment is kept.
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
        // Rows are 5 vertices apart. For y = 1 and i = 2, a is 7 and the quad becomes 7, 12, 8 and
        // 8, 12, 13. Sixteen quads give 96 indices.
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
    // These vertices carry a colour but no normal, so lighting is off. The lit benchmarks turn it
    // on and must put it back when they end.
    x.device->SetRenderState(RenderState::Lighting, 0u);
    return x;
  }();
  return f;
}

// The read-back can't finish until the queued draws have, so calling it inside the timed loop
// counts the drawing itself and not just the issuing of commands. One call is spread over a whole
// batch of draws.
void Finish(Device& d) {
  d.ReadPixels(d.GetBackBuffer());  // waits for the GPU
}

void BM_DeviceDrawsSameState(benchmark::State& state) {
  Fixture& f = Get();
  Device& d = *f.device;
  // Set afresh here because another benchmark may have left its own format and buffers on the
  // shared device.
  d.SetFVF(fvf::kXyz | fvf::kDiffuse);
  d.SetStreamSource(0, f.vb.get(), 0, sizeof(Vertex));
  d.SetIndices(f.ib.get());
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 25, 0, 32);
    Finish(d);
  }
  // One item is one draw, so the reported items per second are draws per second.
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
      // Row 3 holds the translation. The offset steps through 0 to 0.09, so no two successive
      // draws have the same matrix.
      world.m[3][0] = static_cast<float>(i % 10) * 0.01f;
      d.SetTransform(TransformState::World, world);
      // The bits of i drive the states at different rates: blending flips on every draw, culling
      // every 2 and depth writes every 4. Draw 6 has blending off, no culling and depth writes on.
      // BM_PlainGlDraws uses the same bits, so change both together.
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
  // Column-major, so element 12 is the x translation, the counterpart of m[3][0] above. The -1 in
  // element 10 negates z, taking the vertices from 0.5 to -0.5.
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
      // The null pointer means offset 0 in the index buffer the device's draw left bound. 96 is 32
      // triangles of 3 indices.
      glDrawElementsBaseVertex(GL_TRIANGLES, 96, GL_UNSIGNED_SHORT, nullptr, 0);
    }
    // Ends with the same read-back as the device benchmarks, so both sides carry the same waiting
    // cost.
    Finish(d);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlainGlDraws)->Unit(benchmark::kMillisecond);

// A frame of 10,000 small lit, textured meshes: per mesh a new world matrix,
// one of two textures and one of two materials, one point and one
// directional light on. The device's cost against plain GL issuing the same
// changes on the same context (its lights then fixed-function: the device
// lights point lights through its vertex program).
struct LitVertex {
  float x, y, z, nx, ny, nz, u, v;
};
// Has to describe LitVertex exactly: position, normal and one pair of texture coordinates, 32
// bytes.
constexpr uint32_t kLitFvf = fvf::kXyz | fvf::kNormal | fvf::Tex(1);
constexpr int kLitMeshes = 10000;

struct LitFixture {
  std::unique_ptr<VertexBuffer> vb;
  std::unique_ptr<IndexBuffer> ib;
  std::unique_ptr<Texture> textures[2];
  Material materials[2];
};

LitFixture& GetLit() {
  // Its initialiser calls Get(), so the device's fixture is complete first and, as statics are
  // destroyed in reverse, outlives the buffers and textures held here.
  static LitFixture f = [] {
    LitFixture x;
    Device& d = *Get().device;
    std::vector<LitVertex> vertices;
    for (int y = 0; y <= 4; ++y)
      for (int i = 0; i <= 4; ++i)
        vertices.push_back({i * 0.1f - 0.2f, y * 0.1f - 0.2f, 2, 0, 0, -1, i * 0.25f, y * 0.25f});
    x.vb = d.CreateVertexBuffer(static_cast<uint32_t>(vertices.size() * sizeof(LitVertex)), 0, kLitFvf, Pool::Managed);
    // The vertices are laid out in the same 5 x 5 order as Get's grid, so its index list fits
    // unchanged.
    x.ib = d.CreateIndexBuffer(static_cast<uint32_t>(Get().indices.size() * 2), 0, Format::Index16, Pool::Managed);
    void* data = nullptr;
    x.vb->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(LitVertex));
    x.vb->Unlock();
    x.ib->Lock(0, 0, &data, 0);
    std::memcpy(data, Get().indices.data(), Get().indices.size() * 2);
    x.ib->Unlock();
    for (int t = 0; t < 2; ++t) {
      x.textures[t] = d.CreateTexture(16, 16, 1, 0, Format::A8R8G8B8, Pool::Managed);
      LockedRect lr;
      x.textures[t]->LockRect(0, lr, nullptr, 0);
      for (int row = 0; row < 16; ++row)
        for (int i = 0; i < 16; ++i) {
          // A one-texel checker: white where row and column differ in parity, else the texture's
          // own colour. Rows are addressed through lr.pitch because a locked row may be longer
          // than its 64 bytes of texels.
          uint32_t c = ((row ^ i) & 1) ? 0xFFFFFFFFu : (t ? 0xFF4080C0u : 0xFFC08040u);
          std::memcpy(static_cast<uint8_t*>(lr.bits) + row * lr.pitch + i * 4, &c, 4);
        }
      x.textures[t]->UnlockRect(0);
      // BM_PlainGlLitTexturedFrame repeats these two diffuse colours in its own array. Keep them
      // equal, or the two frames no longer match.
      x.materials[t].diffuse = {1, t ? 0.5f : 1.0f, 1, 1};
      x.materials[t].ambient = {0.2f, 0.2f, 0.2f, 1};
    }
    return x;
  }();
  return f;
}

// Shared by both lit benchmarks so that they start from the same lights, format and buffers. It
// turns lighting on, and each caller turns it off again after its loop.
void SetUpLitFrame(Device& d, LitFixture& f) {
  d.SetRenderState(RenderState::Lighting, 1u);
  d.SetRenderState(RenderState::Ambient, 0xFF202020u);
  Light sun;
  sun.type = LightType::Directional;
  sun.diffuse = {0.6f, 0.6f, 0.6f, 1};
  sun.direction = {0.3f, -0.5f, 1};
  Light lamp;
  lamp.type = LightType::Point;
  lamp.diffuse = {1, 0.8f, 0.5f, 1};
  lamp.position = {0, 0, 0};
  lamp.range = 50;
  // The constant and linear terms make the lamp fade with distance: at 2 units they add up to 1 +
  // 0.1 * 2 = 1.2. The meshes, at z = 2, are well inside its range of 50.
  lamp.attenuation0 = 1;
  lamp.attenuation1 = 0.1f;
  d.SetLight(0, sun);
  d.SetLight(1, lamp);
  d.LightEnable(0, true);
  d.LightEnable(1, true);
  d.SetFVF(kLitFvf);
  d.SetStreamSource(0, f.vb.get(), 0, sizeof(LitVertex));
  d.SetIndices(f.ib.get());
  d.SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
}

void BM_DeviceLitTexturedFrame(benchmark::State& state) {
  Device& d = *Get().device;
  LitFixture& f = GetLit();
  SetUpLitFrame(d, f);
  DeviceMatrix world;
  for (auto _ : state) {
    for (int i = 0; i < kLitMeshes; ++i) {
      // Spreads the meshes over 20 x 20 places from -0.5 to 0.45, reused every 400 meshes. Mesh 47
      // is in column 7 and row 2, at x = -0.15 and y = -0.4.
      world.m[3][0] = static_cast<float>(i % 20) * 0.05f - 0.5f;
      world.m[3][1] = static_cast<float>(i / 20 % 20) * 0.05f - 0.5f;
      d.SetTransform(TransformState::World, world);
      // The texture changes every 8 meshes, the material every 32 and blending every 64. Mesh 40
      // gets texture 1, material 1 and no blending. The plain GL loop uses the same shifts.
      d.SetTexture(0, f.textures[(i >> 3) & 1].get());
      d.SetMaterial(f.materials[(i >> 5) & 1]);
      d.SetRenderState(RenderState::AlphaBlendEnable, static_cast<uint32_t>((i >> 6) & 1));
      d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 25, 0, 32);
    }
    Finish(d);
  }
  d.SetRenderState(RenderState::Lighting, 0u);
  state.SetItemsProcessed(state.iterations() * kLitMeshes);
}
BENCHMARK(BM_DeviceLitTexturedFrame)->Unit(benchmark::kMillisecond);

void BM_PlainGlLitTexturedFrame(benchmark::State& state) {
  Device& d = *Get().device;
  LitFixture& f = GetLit();
  SetUpLitFrame(d, f);
  d.SetTexture(0, f.textures[0].get());
  d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 25, 0, 32);  // binds arrays, lights, texture
  // The textures' GL names, read back from the device's bindings.
  GLuint names[2] = {};
  // Each texture is used in a one-triangle draw before the query, so that the device has bound it
  // by the time GL is asked. The query reports the binding of the active texture unit.
  for (int t = 0; t < 2; ++t) {
    d.SetTexture(0, f.textures[t].get());
    d.DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 0, 25, 0, 1);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    names[t] = static_cast<GLuint>(bound);
  }
  // Unbinds the shader program so that the loop's draws take the fixed-function path, where the
  // matrix and material calls below have their effect.
  glUseProgram(0);
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  float diffuse[2][4] = {{1, 1, 1, 1}, {1, 0.5f, 1, 1}};
  for (auto _ : state) {
    for (int i = 0; i < kLitMeshes; ++i) {
      world[12] = static_cast<float>(i % 20) * 0.05f - 0.5f;
      world[13] = static_cast<float>(i / 20 % 20) * 0.05f - 0.5f;
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(world);
      // glBindTexture acts on the active unit, so unit 0 is selected first.
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, names[(i >> 3) & 1]);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse[(i >> 5) & 1]);
      if ((i >> 6) & 1) glEnable(GL_BLEND);
      else glDisable(GL_BLEND);
      glDrawElementsBaseVertex(GL_TRIANGLES, 96, GL_UNSIGNED_SHORT, nullptr, 0);
    }
    Finish(d);
  }
  d.SetRenderState(RenderState::Lighting, 0u);
  state.SetItemsProcessed(state.iterations() * kLitMeshes);
}
BENCHMARK(BM_PlainGlLitTexturedFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
