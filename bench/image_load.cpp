// Picture loads per second from memory: our readers against SDL2_image on the
// same files. And the game's box pictures loaded as the map's boxes load them
// (an 8-bit BMP of 560 x 590, a JPEG of 300 x 145; a mip chain or a single
// level) into an image on the null device: the first load of the file (the
// kept pictures forgotten before each) and the same file loaded again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_folders.h"
#include "bench/temp_folder.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/image/image.h"
#include "engine/image/picture_cache.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"

#ifdef VALTORIA_BENCH_SDL_IMAGE
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#endif

namespace {

namespace pimg = platform::image;

// A 512 x 512 picture with gradients and noise, so that neither format compresses it to nothing.
const std::vector<uint8_t>& File(pimg::SaveFormat format) {
  static std::vector<uint8_t> files[5];
  std::vector<uint8_t>& f = files[static_cast<int>(format)];
  if (f.empty()) {
    pimg::Picture p;
    p.width = p.height = 512;
    uint32_t seed = 1;
    for (uint32_t y = 0; y < 512; ++y)
      for (uint32_t x = 0; x < 512; ++x) {
        seed = seed * 214013 + 2531011;
        p.pixels.push_back(0xFF000000u | (x / 2) << 16 | (y / 2) << 8 | ((seed >> 16) & 0x3F));
      }
    f = pimg::Encode(format, p);
  }
  return f;
}

void Decode(benchmark::State& state, pimg::SaveFormat format) {
  const std::vector<uint8_t>& file = File(format);
  for (auto _ : state) {
    auto picture = pimg::Decode(file.data(), file.size());
    benchmark::DoNotOptimize(picture);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_DecodePng(benchmark::State& state) { Decode(state, pimg::SaveFormat::Png); }
void BM_DecodeJpeg(benchmark::State& state) { Decode(state, pimg::SaveFormat::Jpeg); }
BENCHMARK(BM_DecodePng);
BENCHMARK(BM_DecodeJpeg);

platform::Device* g_device = nullptr;
platform::Device* CurrentDevice() { return g_device; }

// range(0): 0 the production box (BMP), 1 an order box (JPEG); range(1): the
// load mode (0 a mip chain, 1 a single level); range(2): 1 loads the file
// again, 0 loads it as for the first time.
void BM_BoxPictureLoad(benchmark::State& state) {
  static const char* const kFiles[] = {"Valtoria\\menues\\screens\\ProductionBox.BMP",
                                       "Valtoria\\menues\\infobox\\Orders\\orders0.JPG"};
  static const std::string base = benchsupport::MakeOwnTempFolder("image");
  benchsupport::UseFreshGameFolders(base);
  platform::fs::ResetFolders();
  platform::fs::SetWorkingFolder("files");
  platform::PresentParams params;
  params.backBufferWidth = 800;
  params.backBufferHeight = 600;
  std::unique_ptr<platform::Device> device = platform::CreateNullDevice(params);
  g_device = device.get();
  static engine::core::ModuleLinkTable links;
  links.display.GetDirect3DDevice = &CurrentDevice;
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  core->CurrentSurface = device->GetBackBuffer();
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::image::Constructor();
  engine::image::SetErrorHandler(engine::core::ErrorState());
  engine::image::PassCoreData(core);
  engine::image::SetImageColorKey(0, 0, 0);
  const char* file = kFiles[state.range(0)];
  const auto mode = static_cast<int32_t>(state.range(1));
  const bool again = state.range(2) != 0;
  if (!engine::image::LoadImageEntry(file, 1, mode, 0)) state.SkipWithError("the picture does not load");
  const int64_t decodesBefore = engine::image::PictureCache().decodes;
  for (auto _ : state) {
    if (!again) {
      state.PauseTiming();
      engine::image::ClearPictures();
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(engine::image::LoadImageEntry(file, 1, mode, 0));
  }
  state.counters["decodes"] = benchmark::Counter(
      static_cast<double>(engine::image::PictureCache().decodes - decodesBefore), benchmark::Counter::kAvgIterations);
  engine::image::Destructor();
  core->Links = nullptr;
  core->CurrentSurface = nullptr;
  g_device = nullptr;
}
BENCHMARK(BM_BoxPictureLoad)
    ->ArgNames({"jpeg", "mode", "again"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

#ifdef VALTORIA_BENCH_SDL_IMAGE
void SdlImage(benchmark::State& state, pimg::SaveFormat format) {
  const std::vector<uint8_t>& file = File(format);
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
  for (auto _ : state) {
    SDL_RWops* rw = SDL_RWFromConstMem(file.data(), static_cast<int>(file.size()));
    SDL_Surface* s = IMG_Load_RW(rw, 1);
    SDL_Surface* argb = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    benchmark::DoNotOptimize(argb);
    SDL_FreeSurface(argb);
    SDL_FreeSurface(s);
  }
  state.SetItemsProcessed(state.iterations());
}
void BM_SdlImagePng(benchmark::State& state) { SdlImage(state, pimg::SaveFormat::Png); }
void BM_SdlImageJpeg(benchmark::State& state) { SdlImage(state, pimg::SaveFormat::Jpeg); }
BENCHMARK(BM_SdlImagePng);
BENCHMARK(BM_SdlImageJpeg);
#endif

}  // namespace

BENCHMARK_MAIN();
