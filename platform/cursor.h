#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Our own reader of Windows cursor and icon files (".cur", ".ico"): the
// directory, each image as a BMP with its XOR and AND masks or as a PNG
// (read by the picture reader), and the hotspot.
namespace platform {

struct CursorImage {
  int32_t width = 0, height = 0;
  int32_t hotX = 0, hotY = 0;
  std::vector<uint32_t> argb;  // width * height pixels, top row first, straight alpha
};

// Decodes the entry that best fits the requested size (the exact size, else
// the largest) and scales it to that size (0 keeps the entry's own size).
// False for malformed or unsupported data; `out` is then left empty.
bool DecodeCursor(const uint8_t* data, size_t size, int32_t width, int32_t height, CursorImage& out);

}  // namespace platform
