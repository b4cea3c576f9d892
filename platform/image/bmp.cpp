// BMP files as the many tools that write them lay them out:
// - headers of 12 bytes (the old two-byte-size header, palette entries of
//   three bytes) and of 40, 52, 56, 108 and 124 bytes;
// - 1, 4 and 8 bits through a palette that may hold fewer entries than the
//   bit count allows (the used-colour count, or what fits before the pixels);
// - 16 and 32 bits with the default channels or channel masks (after a
//   40-byte header, or inside the longer headers, the alpha mask with them);
//   when every alpha value of a picture is 0 the writer left the byte unused
//   and the picture is opaque;
// - 24 bits; rows from the bottom up, or from the top with a negative height,
//   each padded to four bytes;
// - run-length coding, 8 bits (compression 1) and 4 bits (compression 2), a
//   sequence of two-byte codes, rows from the bottom up:
//     n > 0, c      n pixels of index c (4 bits: the two nibbles of c in turn)
//     0, 0          end of the row
//     0, 1          end of the picture
//     0, 2, dx, dy  move right dx and up dy pixels
//     0, n >= 3     n indices follow as they stand, padded to an even byte count
// A colour index past the end of the palette makes the file unreadable.
#include <algorithm>
#include <cstring>
#include <bit>

#include "platform/image/codecs.h"
#include "platform/image/image_file.h"

namespace platform::image {

namespace {

constexpr uint32_t kBmpRgb = 0, kBmpRle8 = 1, kBmpRle4 = 2, kBmpBitFields = 3, kBmpAlphaBitFields = 6;

// One channel of a masked pixel scaled to 8 bits (top bits repeated below).
uint32_t BmpChannel(uint32_t value, uint32_t mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::popcount(mask);
  uint32_t v = (value & mask) >> shift;
  if (bits > 8) {
    v >>= bits - 8;
    bits = 8;
  }
  uint32_t out = v << (8 - bits);
  for (int s = bits; s < 8; s += bits) out |= out >> bits;
  return out & 0xFF;
}

// The palette as ARGB, looked up by index; the entries past its colours stay
// 0 and `count` says where they start.
struct BmpPalette {
  uint32_t argb[256] = {};
  uint32_t count = 0;
  explicit BmpPalette(const uint8_t* d, const BmpLayout& layout) : count(std::min(layout.paletteCount, 256u)) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* c = d + layout.paletteAt + static_cast<size_t>(i) * layout.paletteEntry;  // blue, green, red
      argb[i] = 0xFF000000u | static_cast<uint32_t>(c[2]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[0];
    }
  }
};

// The highest of `count` bytes, sixteen at a time through the vector unit.
uint32_t HighestByte(const uint8_t* bytes, uint32_t count) {
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  Bytes16 top = {};
  uint32_t x = 0;
  for (; x + 16 <= count; x += 16) {
    Bytes16 sixteen;
    std::memcpy(&sixteen, bytes + x, sizeof sixteen);
    top = sixteen > top ? sixteen : top;
  }
  uint32_t highest = 0;
  for (int i = 0; i < 16; ++i) highest = std::max<uint32_t>(highest, top[i]);
  for (; x < count; ++x) highest = std::max<uint32_t>(highest, bytes[x]);
  return highest;
}

// The palette's colours of a row of `count` indices, four at a step.
void LookUpRow(const uint8_t* indices, uint32_t count, const uint32_t (&colours)[256], uint32_t* out) {
  uint32_t x = 0;
  for (; x + 4 <= count; x += 4) {
    out[x] = colours[indices[x]];
    out[x + 1] = colours[indices[x + 1]];
    out[x + 2] = colours[indices[x + 2]];
    out[x + 3] = colours[indices[x + 3]];
  }
  for (; x < count; ++x) out[x] = colours[indices[x]];
}

// Run-length pictures: indices gathered bottom row first, then looked up.
bool DecodeBmpRuns(const uint8_t* d, size_t size, const BmpLayout& layout, std::vector<uint32_t>& argb,
                   std::string* error) {
  uint32_t w = layout.width, h = layout.height, bits = layout.bits;
  std::vector<uint8_t> index(static_cast<size_t>(w) * h, 0);  // pixels the runs skip take colour 0
  uint64_t x = 0, y = 0;
  size_t at = layout.offset;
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
  const BmpPalette palette(d, layout);
  argb.assign(static_cast<size_t>(w) * h, 0);
  for (uint32_t row = 0; row < h; ++row) {
    const uint8_t* in = &index[static_cast<size_t>(row) * w];
    uint32_t* out = &argb[static_cast<size_t>(h - 1 - row) * w];
    LookUpRow(in, w, palette.argb, out);
    if (HighestByte(in, w) >= palette.count) {
      argb.clear();
      return Fail(error, "BMP colour index outside its palette");
    }
  }
  return true;
}

bool DecodeBmpRows(const uint8_t* d, const BmpLayout& layout, std::vector<uint32_t>& argb, std::string* error) {
  uint32_t w = layout.width, h = layout.height, bits = layout.bits;
  argb.assign(static_cast<size_t>(w) * h, 0);
  if (bits <= 8) {
    // Indices through the palette: the highest index of a row is checked
    // against the palette once the row is done.
    const BmpPalette palette(d, layout);
    const uint32_t mask = (1u << bits) - 1;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* row = d + layout.offset + static_cast<size_t>(layout.topDown ? y : h - 1 - y) * layout.stride;
      uint32_t* out = argb.data() + static_cast<size_t>(y) * w;
      uint32_t highest = 0;
      if (bits == 8) {
        highest = HighestByte(row, w);
        LookUpRow(row, w, palette.argb, out);
      } else {
        for (uint32_t x = 0; x < w; ++x) {
          uint32_t bitAt = x * bits;
          uint32_t i = (row[bitAt / 8] >> (8 - bits - bitAt % 8)) & mask;
          highest = std::max(highest, i);
          out[x] = palette.argb[i];
        }
      }
      if (highest >= palette.count) {
        argb.clear();
        return Fail(error, "BMP colour index outside its palette");
      }
    }
    return true;
  }
  uint32_t alphaSeen = 0;
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = d + layout.offset + static_cast<size_t>(layout.topDown ? y : h - 1 - y) * layout.stride;
    uint32_t* out = argb.data() + static_cast<size_t>(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      if (bits == 24) {
        const uint8_t* p = row + 3 * x;
        out[x] = 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
      } else {
        uint32_t v = bits == 16 ? Get16(row + 2 * x) : Get32(row + 4 * x);
        uint32_t a = layout.masks[3] ? BmpChannel(v, layout.masks[3]) : 0xFF;
        alphaSeen |= a;
        out[x] = a << 24 | BmpChannel(v, layout.masks[0]) << 16 | BmpChannel(v, layout.masks[1]) << 8 |
                 BmpChannel(v, layout.masks[2]);
      }
    }
  }
  // Writers that do not use the alpha byte leave it 0: such a picture is opaque.
  if (layout.masks[3] && alphaSeen == 0)
    for (uint32_t& p : argb) p |= 0xFF000000u;
  return true;
}

}  // namespace

bool ReadBmpLayout(const uint8_t* d, size_t size, BmpLayout& out, std::string* error) {
  if (size < 26) return Fail(error, "BMP shorter than its headers");
  BmpLayout l;
  l.offset = Get32(d + 10);
  l.infoSize = Get32(d + 14);
  uint32_t hs = l.infoSize;
  if (hs != 12 && hs != 40 && hs != 52 && hs != 56 && hs != 108 && hs != 124)
    return Fail(error, "BMP info header of unknown size");
  if (14ull + hs > size) return Fail(error, "BMP info header past the end of the file");
  int64_t width, height;
  uint32_t planes, colours = 0;
  if (hs == 12) {
    width = Get16(d + 18);
    height = Get16(d + 20);
    planes = Get16(d + 22);
    l.bits = Get16(d + 24);
    l.paletteEntry = 3;
  } else {
    width = static_cast<int32_t>(Get32(d + 18));
    height = static_cast<int32_t>(Get32(d + 22));
    planes = Get16(d + 26);
    l.bits = Get16(d + 28);
    l.compression = Get32(d + 30);
    colours = Get32(d + 46);
    l.paletteEntry = 4;
  }
  l.topDown = height < 0;
  if (l.topDown) height = -height;
  if (planes != 1) return Fail(error, "BMP with more than one plane");
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) > kMaxPixels)
    return Fail(error, "BMP size outside the limits");
  l.width = static_cast<uint32_t>(width);
  l.height = static_cast<uint32_t>(height);
  uint32_t bits = l.bits;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Fail(error, "BMP bit count unknown");
  uint32_t c = l.compression;
  if (c != kBmpRgb && c != kBmpRle8 && c != kBmpRle4 && c != kBmpBitFields && c != kBmpAlphaBitFields)
    return Fail(error, "BMP compression unknown");
  if ((c == kBmpRle8 && bits != 8) || (c == kBmpRle4 && bits != 4))
    return Fail(error, "BMP run-length coding with the wrong bit count");
  if ((c == kBmpRle8 || c == kBmpRle4) && l.topDown) return Fail(error, "BMP run-length coding with top-down rows");
  if ((c == kBmpBitFields || c == kBmpAlphaBitFields) && bits != 16 && bits != 32)
    return Fail(error, "BMP channel masks with a bit count other than 16 or 32");

  // Channel masks: after a 40-byte header, inside the longer ones.
  size_t afterHeader = 14 + hs;
  if (c == kBmpBitFields || c == kBmpAlphaBitFields) {
    // A 40-byte header is followed by three masks (four with alpha); the
    // 52-byte header holds three, the longer ones four.
    uint32_t count = c == kBmpAlphaBitFields ? 4 : 3;
    size_t at = 54;
    if (hs == 40) afterHeader += 4 * count;
    else count = hs >= 56 ? 4 : 3;
    if (afterHeader > size) return Fail(error, "BMP channel masks past the end of the file");
    for (uint32_t i = 0; i < count; ++i) l.masks[i] = Get32(d + at + 4 * i);
    if (!l.masks[0] && !l.masks[1] && !l.masks[2]) return Fail(error, "BMP channel masks empty");
  } else if (bits == 16) {
    l.masks[0] = 0x7C00, l.masks[1] = 0x3E0, l.masks[2] = 0x1F;
  } else if (bits == 32) {
    l.masks[0] = 0xFF0000, l.masks[1] = 0xFF00, l.masks[2] = 0xFF, l.masks[3] = 0xFF000000u;
  }
  if (l.offset < afterHeader || l.offset >= size) return Fail(error, "BMP pixel offset outside the file");

  // The palette: the used-colour count; without one, all that the bits allow
  // or as many entries as the writer put before the pixels.
  l.paletteAt = afterHeader;
  if (bits <= 8) {
    if (colours > (1u << bits)) return Fail(error, "BMP palette larger than its bit count allows");
    uint64_t fits = (l.offset - afterHeader) / l.paletteEntry;
    if (colours > fits) return Fail(error, "BMP palette overlaps the pixels");
    l.paletteCount = static_cast<uint32_t>(std::min<uint64_t>(colours ? colours : 1u << bits, fits));
    if (l.paletteCount == 0) return Fail(error, "BMP palette missing");
  }

  l.stride = (static_cast<uint64_t>(l.width) * bits + 31) / 32 * 4;
  if (c != kBmpRle8 && c != kBmpRle4 && l.offset + l.stride * l.height > size)
    return Fail(error, "BMP pixels past the end of the file");
  out = l;
  return true;
}

bool DecodeBmp(const uint8_t* d, size_t size, std::vector<uint32_t>& argb, uint32_t& width, uint32_t& height,
               std::string* error) {
  BmpLayout layout;
  if (!ReadBmpLayout(d, size, layout, error)) return false;
  bool ok = layout.compression == kBmpRle8 || layout.compression == kBmpRle4
                ? DecodeBmpRuns(d, size, layout, argb, error)
                : DecodeBmpRows(d, layout, argb, error);
  if (!ok) return false;
  width = layout.width;
  height = layout.height;
  return true;
}

}  // namespace platform::image
