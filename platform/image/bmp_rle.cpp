// Run-length coded BMP (8 bits: compression 1, 4 bits: compression 2).
// The data is a sequence of two-byte codes, rows from the bottom up:
//   n > 0, c      n pixels of index c (4 bits: the two nibbles of c in turn)
//   0, 0          end of the row
//   0, 1          end of the picture
//   0, 2, dx, dy  move right dx and up dy pixels
//   0, n >= 3     n indices follow as they stand, padded to an even byte count
#include "platform/image/codecs.h"

#include "platform/image/image_file.h"

namespace platform::image {

bool DecodeBmpRle(const uint8_t* d, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
                  std::string* error) {
  // Describe has checked the headers, the size limits and that the palette
  // ends before the pixel offset, which lies inside the file.
  uint32_t offset = Get32(d + 10), infoSize = Get32(d + 14);
  uint32_t w = Get32(d + 18), h = Get32(d + 22), bits = Get16(d + 28), colours = Get32(d + 46);
  uint32_t paletteCount = colours ? colours : 1u << bits;
  const uint8_t* palette = d + 14 + infoSize;
  std::vector<uint8_t> index(static_cast<size_t>(w) * h, 0);  // bottom row first
  uint64_t x = 0, y = 0;
  size_t at = offset;
  bool ended = false;
  auto put = [&](uint32_t i) { index[static_cast<size_t>(y * w + x++)] = static_cast<uint8_t>(i); };
  while (!ended) {
    if (at + 2 > size) {
      if (y >= h) break;  // every row ended; the end-of-picture code left out
      return Fail(error, "BMP run-length data cut short");
    }
    uint32_t first = d[at], second = d[at + 1];
    at += 2;
    if (first > 0) {
      if (y >= h) return Fail(error, "BMP run below the last row");
      if (x + first > w) return Fail(error, "BMP run past the end of its row");
      for (uint32_t k = 0; k < first; ++k) put(bits == 8 ? second : (k % 2 == 0 ? second >> 4 : second & 15));
      continue;
    }
    switch (second) {
      case 0:  // end of the row
        if (y >= h) return Fail(error, "BMP row end below the last row");
        x = 0;
        ++y;
        break;
      case 1: ended = true; break;
      case 2: {
        if (at + 2 > size) return Fail(error, "BMP run-length data cut short");
        x += d[at];
        y += d[at + 1];
        at += 2;
        if (x > w || y >= h) return Fail(error, "BMP move outside the picture");
        break;
      }
      default: {
        uint32_t count = second;
        size_t bytes = bits == 8 ? count : (count + 1) / 2;
        if (at + bytes > size) return Fail(error, "BMP run-length data cut short");
        if (y >= h) return Fail(error, "BMP run below the last row");
        if (x + count > w) return Fail(error, "BMP run past the end of its row");
        for (uint32_t k = 0; k < count; ++k) {
          uint32_t byte = d[at + (bits == 8 ? k : k / 2)];
          put(bits == 8 ? byte : (k % 2 == 0 ? byte >> 4 : byte & 15));
        }
        at += bytes + (bytes & 1);
        break;
      }
    }
  }
  argb.assign(static_cast<size_t>(w) * h, 0);
  for (uint32_t row = 0; row < h; ++row)
    for (uint32_t col = 0; col < w; ++col) {
      uint32_t i = index[static_cast<size_t>(row) * w + col];
      if (i >= paletteCount) {
        argb.clear();
        return Fail(error, "BMP colour index outside its palette");
      }
      const uint8_t* c = palette + 4 * i;  // blue, green, red, unused
      argb[static_cast<size_t>(h - 1 - row) * w + col] =
          0xFF000000u | static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
    }
  width = w;
  height = h;
  return true;
}

}  // namespace platform::image
