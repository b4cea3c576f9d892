// A frame of 2,000 sprites in four images and three priorities: the sort, the
// batching and the device calls, on the null device and, where GL runs, the real one.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/sprite/sprite.h"
#include "platform/device.h"
#include "platform/window.h"

namespace {

// The link table wants a function without arguments, so the device reaches it through this global,
// which is set only while Frame runs.
platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

// Sets the modules up, times the drawing and takes everything down again, so both devices start
// from the same state. The link table is static because the core data holds a pointer to it. It is
// filled before the constructors run and before the core data is passed on.
void Frame(benchmark::State& state, platform::Device& device) {
  static engine::core::ModuleLinkTable links;
  g_device = &device;
  links.display.GetDirect3DDevice = &CurrentDevice;
  engine::image::FillEntries(links);
  engine::sprite::FillEntries(links);
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::image::Constructor();
  engine::image::LinkSprites();
  engine::image::PassCoreData(core);
  engine::sprite::Constructor();
  engine::sprite::PassCoreData(core);
  std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFFu);
  for (int32_t image = 1; image <= 4; ++image)
    engine::image::SetImageData(image, 32, 32, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  // Spreads the sprites by remainders, so the layout repeats exactly. Sprite 100 lands at x 600
  // (3700 % 620) and y 240 (5300 % 460) with image 1 and priority 1. Neighbouring numbers differ
  // in both image and priority, so creation order is neither sorted nor batched.
  for (int32_t s = 1; s <= 2000; ++s) {
    engine::sprite::PlaceSprite(s, static_cast<float>(s * 37 % 620), static_cast<float>(s * 53 % 460), s % 4 + 1);
    engine::sprite::SetSpritePriority(s, s % 3);
  }
  for (auto _ : state) {
    engine::sprite::RotateSprite(1, static_cast<float>(state.iterations() % 360));
    engine::sprite::DrawAllSprites();
  }
  state.counters["draws/frame"] = static_cast<double>(device.Stats().drawCalls) / static_cast<double>(state.iterations());
  engine::sprite::Destructor();
  engine::image::Destructor();
  // Unhooks the core from the table once both modules have shut down.
  core->Links = nullptr;
  g_device = nullptr;
}

void BM_SpritesNullDevice(benchmark::State& state) {
  platform::PresentParams params;
  params.backBufferWidth = 640;
  auto device = platform::CreateNullDevice(params);
  Frame(state, *device);
}
BENCHMARK(BM_SpritesNullDevice);

void BM_SpritesGlDevice(benchmark::State& state) {
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = 640;
  desc.height = 480;
  auto window = platform::CreateWindow(desc);
  platform::PresentParams params;
  auto device = window ? platform::CreateDevice(window.get(), params) : nullptr;
  // A null device counts as a failure here, or its times would be reported under the GL name.
  if (!device || device->IsNull()) {
    state.SkipWithError("no OpenGL device");
    return;
  }
  Frame(state, *device);
  // Released while the window it was made for still exists.
  device.reset();
}
BENCHMARK(BM_SpritesGlDevice);

}  // namespace

BENCHMARK_MAIN();
