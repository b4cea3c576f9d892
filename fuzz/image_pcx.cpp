// Fuzzes the PCX picture reader: the header checks and the decoder behind them.
#include <cstddef>
#include <cstdint>

#include "platform/image/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto info = platform::image::Describe(data, size)) {
    auto picture = platform::image::Decode(data, size);
    if (picture && (picture->width != info->width || picture->height != info->height)) __builtin_trap();
  }
  return 0;
}
