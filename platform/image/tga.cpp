// TGA files: an 18-byte header, an image id of up to 255 bytes, an optional
// colour map, then the pixels, raw or in run-length packets (a byte n: with
// the top bit one pixel repeated (n & 127) + 1 times, without it that many
// pixels as they stand; packets may run on into the next row). Whatever
// follows the pixels (the extension area and footer of later writers) is
// left alone.
// - types 1 and 9: 8- or 16-bit indices into the colour map, whose first
//   entry carries the number in the header (indices start there);
// - types 2 and 10: 15, 16, 24 or 32 bits, blue first; 16-bit pixels carry
//   alpha in their top bit when the descriptor counts an alpha bit;
// - types 3 and 11: 8-bit grey, or 16-bit grey and alpha;
// - the descriptor's bit 5 puts the first row at the top (else at the
//   bottom), bit 4 the first pixel of a row at the right.
// A picture whose alpha values are all 0 was written by a tool that does not
// use them (16-bit files that count an alpha bit they leave clear, 32-bit
// files with an unused fourth byte): it is opaque.
#include "platform/image/codecs.h"
#include "platform/image/image_file.h"

namespace platform::image {

namespace {

// One pixel of `bits` bits (15, 16, 24, 32) as ARGB; `alphaBit` when the
// top bit of a 16-bit value is alpha.
uint32_t TgaColour(const uint8_t* p, uint32_t bits, bool alphaBit) {
  if (bits == 15 || bits == 16) {
    uint32_t v = Get16(p);
    auto five = [](uint32_t x) { return (x << 3) | (x >> 2); };
    uint32_t a = alphaBit ? ((v & 0x8000) ? 0xFF : 0) : 0xFF;
    return a << 24 | five((v >> 10) & 31) << 16 | five((v >> 5) & 31) << 8 | five(v & 31);
  }
  uint32_t a = bits == 32 ? p[3] : 0xFF;
  return a << 24 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

}  // namespace

bool DecodeTga(const uint8_t* d, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
               std::string* error) {
  // Describe has checked the header (type, bit counts, size limits) and that
  // the colour map lies inside the file.
  uint32_t idLength = d[0], mapType = d[1], type = d[2];
  uint32_t mapFirst = Get16(d + 3), mapLength = Get16(d + 5), mapBits = d[7];
  uint32_t w = Get16(d + 12), h = Get16(d + 14), bits = d[16], descriptor = d[17];
  bool alphaBit = (descriptor & 15) != 0;
  bool topFirst = (descriptor & 0x20) != 0, rightFirst = (descriptor & 0x10) != 0;
  bool runs = type >= 9;
  uint32_t kind = type & 7;  // 1 mapped, 2 colour, 3 grey
  uint32_t mapEntry = mapType == 1 ? (mapBits + 7) / 8 : 0;
  const uint8_t* map = d + 18 + idLength;
  size_t at = 18 + idLength + static_cast<size_t>(mapLength) * mapEntry;
  uint32_t pixelBytes = (bits + 7) / 8;

  // Reads the pixel at `p` (pixelBytes long) as ARGB; false for an index
  // outside the colour map.
  auto read = [&](const uint8_t* p, uint32_t& out) {
    if (kind == 1) {
      const uint32_t index = pixelBytes == 2 ? Get16(p) : p[0];
      if (index < mapFirst || index - mapFirst >= mapLength) return false;
      out = TgaColour(map + static_cast<size_t>(index - mapFirst) * mapEntry, mapBits, alphaBit);
    } else if (kind == 3) {
      uint32_t a = bits == 16 ? p[1] : 0xFF;
      out = a << 24 | p[0] * 0x010101u;
    } else {
      out = TgaColour(p, bits, alphaBit);
    }
    return true;
  };

  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  size_t total = pixels.size(), done = 0;
  while (done < total) {
    uint32_t count = 1;
    bool repeat = false;
    if (runs) {
      if (at >= size) return Fail(error, "TGA run-length data cut short");
      count = (d[at] & 127u) + 1;
      repeat = (d[at] & 128u) != 0;
      ++at;
    }
    if (count > total - done) count = static_cast<uint32_t>(total - done);
    size_t need = static_cast<size_t>(repeat ? 1 : count) * pixelBytes;
    if (at + need > size) return Fail(error, "TGA pixels cut short");
    for (uint32_t k = 0; k < count; ++k) {
      if (!read(d + at + (repeat ? 0 : static_cast<size_t>(k) * pixelBytes), pixels[done + k]))
        return Fail(error, "TGA colour index outside its colour map");
    }
    at += need;
    done += count;
  }

  uint32_t alphaSeen = 0;
  for (uint32_t p : pixels) alphaSeen |= p >> 24;
  if (alphaSeen == 0)
    for (uint32_t& p : pixels) p |= 0xFF000000u;

  argb.assign(total, 0);
  for (uint32_t r = 0; r < h; ++r) {
    uint32_t y = topFirst ? r : h - 1 - r;
    for (uint32_t c = 0; c < w; ++c) {
      uint32_t x = rightFirst ? w - 1 - c : c;
      argb[static_cast<size_t>(y) * w + x] = pixels[static_cast<size_t>(r) * w + c];
    }
  }
  width = w;
  height = h;
  return true;
}

}  // namespace platform::image
