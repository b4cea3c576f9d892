// The ".cur" reader on arbitrary bytes, at the engine's size and at the file's own.
#include <cstddef>
#include <cstdint>

#include "platform/cursor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::CursorImage image;
  if (platform::DecodeCursor(data, size, 32, 32, image) && image.argb.size() != 32u * 32u) __builtin_trap();
  platform::DecodeCursor(data, size, 0, 0, image);
  if (!image.argb.empty() && image.argb.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
    __builtin_trap();
  return 0;
}
