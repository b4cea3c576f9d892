// Picture loads per second from memory: our readers against SDL2_image on the same files.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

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
