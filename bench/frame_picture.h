#pragma once
// The last frame of a benchmark's display as a binary PPM, for a look at what
// was measured (the benchmarks name the file through VALTORIA_BENCH_PICTURE).
#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/commands/display.h"
#include "platform/device.h"

namespace benchpicture {

// The back buffer of `d`, `w` x `h` pixels; nothing is written without a
// file name or a device.
inline void WriteDeviceBackBuffer(const char* file, platform::Device* d, int32_t w, int32_t h) {
  if (!file || !d) return;
  const std::vector<uint32_t> pixels = d->ReadPixels(d->GetBackBuffer());
  if (static_cast<int64_t>(pixels.size()) < static_cast<int64_t>(w) * h) return;
  FILE* out = std::fopen(file, "wb");
  if (!out) return;
  std::fprintf(out, "P6\n%d %d\n255\n", w, h);
  for (int64_t i = 0; i < static_cast<int64_t>(w) * h; ++i) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(pixels[i] >> 16), static_cast<unsigned char>(pixels[i] >> 8),
                                  static_cast<unsigned char>(pixels[i])};
    std::fwrite(rgb, 1, 3, out);
  }
  std::fclose(out);
}

// The display's back buffer; nothing is written without a file name or a display.
inline void WriteBackBuffer(const char* file) {
  platform::Device* d = GetDirect3DDevice();
  if (!file || !d) return;
  WriteDeviceBackBuffer(file, d, ScreenWidth(), ScreenHeight());
}

}  // namespace benchpicture
