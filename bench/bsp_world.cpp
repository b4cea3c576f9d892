// The map world's frame and probes on a large map: a floor of 141 x 141
// textured, lightmapped polygons (19,881 faces) under a tree of leaves of at
// most 16 faces each.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/bspworld/draw.h"
#include "engine/world/bspworld/module.h"
#include "engine/world/bspworld/probes.h"
#include "platform/data_error.h"
#include "platform/device.h"
#include "platform/math/math.h"
#include "platform/window.h"

namespace {

using namespace engine::world::bspmap;
namespace bw = engine::world::bspworld;
namespace pm = platform::math;

constexpr int kSide = 141, kCell = 64, kTextureCount = 16, kLightmapCount = 8;

template <typename T>
void Put(std::vector<uint8_t>& out, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + sizeof v);
}

struct Builder {
  std::array<std::vector<uint8_t>, kLumpCount> lumps;
  int32_t nodes = 0, leaves = 0;

  // The node or leaf (as a child value) over the cells x0..x1, y0..y1 (exclusive ends).
  int32_t Tree(int x0, int x1, int y0, int y1) {
    std::array<int32_t, 3> lo{x0 * kCell, y0 * kCell, -64}, hi{x1 * kCell, y1 * kCell, 64};
    if ((x1 - x0) * (y1 - y0) <= 16) {
      std::array<int32_t, 12> leaf{0, 0, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
      leaf[8] = static_cast<int32_t>(lumps[kLeafFaces].size() / 4), leaf[9] = (x1 - x0) * (y1 - y0);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) Put(lumps[kLeafFaces], int32_t{y * kSide + x});
      Put(lumps[kLeaves], leaf);
      return -(leaves++) - 1;
    }
    const bool acrossX = x1 - x0 >= y1 - y0;
    const int mid = acrossX ? (x0 + x1) / 2 : (y0 + y1) / 2;
    const int32_t plane = static_cast<int32_t>(lumps[kPlanes].size() / 16);
    Put(lumps[kPlanes], std::array<float, 4>{acrossX ? 1.0f : 0.0f, acrossX ? 0.0f : 1.0f, 0, float(mid * kCell)});
    const int32_t index = nodes++;
    const size_t at = lumps[kNodes].size();
    lumps[kNodes].resize(at + 36);
    const int32_t front = acrossX ? Tree(mid, x1, y0, y1) : Tree(x0, x1, mid, y1);
    const int32_t back = acrossX ? Tree(x0, mid, y0, y1) : Tree(x0, x1, y0, mid);
    std::array<int32_t, 9> node{plane, front, back, lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]};
    std::memcpy(&lumps[kNodes][at], node.data(), 36);
    return index;
  }

  std::vector<uint8_t> Build() {
    for (int t = 0; t < kTextureCount; ++t) {
      char raw[72] = {};
      std::snprintf(raw, 64, "textures/big/t%d", t);
      lumps[kTextures].insert(lumps[kTextures].end(), raw, raw + 72);
    }
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const int32_t first = static_cast<int32_t>(lumps[kVertices].size() / 44);
        // Clockwise seen from above, as the map tool writes polygons.
        for (auto [dx, dy] : {std::pair{0, 0}, {0, 1}, {1, 1}, {1, 0}}) {
          MapVertex v{};
          v.position[0] = float((x + dx) * kCell), v.position[1] = float((y + dy) * kCell);
          v.texture[0] = float(dx), v.texture[1] = float(dy);
          v.lightmap[0] = (x % 16 + dx) / 16.0f, v.lightmap[1] = (y % 16 + dy) / 16.0f;
          v.normal[2] = 1;
          v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
          Put(lumps[kVertices], v);
        }
        std::array<int32_t, 26> raw{};
        raw[0] = (x + y) % kTextureCount, raw[1] = -1, raw[2] = kPolygon, raw[3] = first, raw[4] = 4;
        raw[7] = (x / 16 + y / 16) % kLightmapCount;
        raw[23] = 0x3f800000;  // normal (0, 0, 1)
        Put(lumps[kFaces], raw);
      }
    for (int l = 0; l < kLightmapCount; ++l) lumps[kLightmaps].insert(lumps[kLightmaps].end(), 128 * 128 * 3, uint8_t(40 + 20 * l));
    Tree(0, kSide, 0, kSide);
    std::vector<uint8_t> out = {'I', 'B', 'S', 'P'};
    Put(out, int32_t{46});
    int32_t offset = static_cast<int32_t>(kHeaderSize);
    for (const auto& lump : lumps) {
      Put(out, offset), Put(out, static_cast<int32_t>(lump.size()));
      offset += static_cast<int32_t>(lump.size());
    }
    for (const auto& lump : lumps) out.insert(out.end(), lump.begin(), lump.end());
    return out;
  }
};

bool LoadBigMap(platform::Device* device) {
  ReleaseBSPWorld();
  ReleaseTextureStore();
  if (device) {
    for (int t = 0; t < kTextureCount; ++t) {
      StoredTexture texture;
      texture.name = "textures/big/t" + std::to_string(t);
      texture.texture = device->CreateTexture(64, 64, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
      Store().textures.push_back(std::move(texture));
    }
  }
  static const std::vector<uint8_t> bytes = Builder().Build();
  if (ParseBSPWorld(bytes, "big") != 1) return false;
  World().loaded = true;
  return true;
}

platform::DeviceMatrix ToDevice(const pm::Mat4& m) {
  platform::DeviceMatrix d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}

void BM_DrawLargeMap(benchmark::State& state) {
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = 800, desc.height = 600;
  std::unique_ptr<platform::Window> window = platform::CreateWindow(desc);
  platform::PresentParams params;
  params.backBufferWidth = 800, params.backBufferHeight = 600;
  std::unique_ptr<platform::Device> device = window ? platform::CreateDevice(window.get(), params) : nullptr;
  if (!device || device->IsNull()) {
    state.SkipWithError("no GL device");
    return;
  }
  bw::SetWorldDevice(device.get());
  if (!LoadBigMap(device.get())) state.SkipWithError("map refused");
  // High above the middle, looking down at a slant: most of the floor in view.
  const float middle = kSide * kCell * kMapToEngine / 2;
  device->SetTransform(platform::TransformState::View,
                       ToDevice(pm::MatrixLookAtLH({middle, 60, -20}, {middle, 0, middle}, {0, 1, 0})));
  device->SetTransform(platform::TransformState::Projection,
                       ToDevice(pm::MatrixPerspectiveFovLH(1.0f, 800.0f / 600.0f, 0.5f, 1000.0f)));
  const platform::DeviceStats before = device->Stats();
  for (auto _ : state) {
    device->BeginScene();
    device->Clear(0, nullptr, platform::clear::kTarget | platform::clear::kZBuffer, 0xFF000000u, 1.0f, 0);
    bw::DrawWorld();
    device->EndScene();
    benchmark::DoNotOptimize(device->ReadPixels(device->GetBackBuffer(), platform::Rect{0, 0, 1, 1}));
  }
  // What one frame asks of GL: draws, and the state changes that reach it.
  const platform::DeviceStats& after = device->Stats();
  const double frames = state.iterations() ? static_cast<double>(state.iterations()) : 1.0;
  state.counters["draws"] = static_cast<double>(after.drawCalls - before.drawCalls) / frames;
  state.counters["GL state calls"] = static_cast<double>(after.glStateCalls - before.glStateCalls) / frames;
  // The triangles behind those draws: the same however they are grouped.
  state.counters["triangles"] = static_cast<double>(after.primitives - before.primitives) / frames;
  ReleaseBSPWorld();
  ReleaseTextureStore();
  bw::SetWorldDevice(nullptr);
}
BENCHMARK(BM_DrawLargeMap)->Unit(benchmark::kMillisecond);

void BM_ProbeSweeps(benchmark::State& state) {
  if (!LoadBigMap(nullptr)) state.SkipWithError("map refused");
  std::mt19937 random(7);
  const float side = kSide * kCell * kMapToEngine;
  std::uniform_real_distribution<float> across(1.0f, side - 1.0f), step(-0.3f, 0.3f);
  int64_t hits = 0;
  for (auto _ : state) {
    const pm::Vec3 start{across(random), 0.6f, across(random)};
    const pm::Vec3 end{start.x + step(random), 0.4f + step(random), start.z + step(random)};
    pm::Vec3 result;
    hits += bw::CollideAndSlide(start, end, {0.5f, 0.5f, 0.5f}, &result, bw::kSweepDepthLimit);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit share"] = state.iterations() ? double(hits) / double(state.iterations()) : 0.0;
  ReleaseBSPWorld();
}
BENCHMARK(BM_ProbeSweeps);

}  // namespace

BENCHMARK_MAIN();
