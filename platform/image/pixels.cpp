/*
 * Converts whole picture levels between packed device formats and 32-bit ARGB words. ToArgb and
 * FromArgb check format and size first, then branch: uncompressed formats go pixel by pixel
 * through ReadPixel and WritePixel, block formats 4 x 4 pixels at a time through DecodeBlock and
 * EncodeBlock. PixelBytes and BlockBytes supply both the checks and the strides, and their 0 means
 * a format is not handled, so a new uncompressed format needs matching cases in PixelBytes,
 * ReadPixel and WritePixel. The pixel and block functions take bare pointers and check no bounds;
 * their callers must supply enough bytes.
 */
#include "platform/image/pixels.h"

#include <algorithm>
#include <cstring>

#include "platform/image/image_file.h"

#define STB_DXT_STATIC
#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

namespace platform::image {

namespace {

// Widens a channel of `bits` bits to 8. A 5-bit 16 is shifted to 128, then gains 128 >> 5 = 4 and
// gives 132; 31 gives 248 | 7 = 255. A channel of no bits counts as full, 0xFF.
uint32_t Expand(uint32_t value, int bits) {
  if (bits == 0) return 0xFF;
  if (bits >= 8) return value & 0xFF;
  // Replicate the top bits into the low ones so that full scale maps to 255.
  uint32_t v = value << (8 - bits);
  for (int shift = bits; shift < 8; shift += bits) v |= v >> bits;
  return v & 0xFF;
}

// Assembles the value from single bytes, low byte first, so neither alignment nor the machine's
// byte order matters.
uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Store16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The result has zero in its top byte; callers add the alpha themselves.
uint32_t Rgb565(uint16_t c) {
  return Expand(c >> 11, 5) << 16 | Expand((c >> 5) & 63, 6) << 8 | Expand(c & 31, 5);
}
}  // namespace

bool IsBlockFormat(Format f) {
  return f == Format::DXT1 || f == Format::DXT2 || f == Format::DXT3 || f == Format::DXT4 || f == Format::DXT5;
}

int32_t BlockBytes(Format f) {
  if (!IsBlockFormat(f)) return 0;
  return f == Format::DXT1 ? 8 : 16;
}

// The 0 of the default case also covers the DXT formats, which is why Convertible asks
// IsBlockFormat separately.
int32_t PixelBytes(Format f) {
  switch (f) {
    case Format::A8R8G8B8: case Format::X8R8G8B8: case Format::A8B8G8R8: case Format::X8B8G8R8: return 4;
    case Format::R8G8B8: return 3;
    case Format::R5G6B5: case Format::X1R5G5B5: case Format::A1R5G5B5: case Format::A4R4G4B4:
    case Format::X4R4G4B4: case Format::A8L8: return 2;
    case Format::L8: case Format::A8: return 1;
    default: return 0;
  }
}

bool Convertible(Format f) { return PixelBytes(f) != 0 || IsBlockFormat(f); }

// Partial blocks count as whole ones: 5 x 5 in DXT1 is 2 x 2 blocks of 8 bytes, 32 in all. An
// unknown format gives 0 through PixelBytes.
uint64_t LevelBytes(Format f, uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return 0;
  if (IsBlockFormat(f))
    return static_cast<uint64_t>((width + 3) / 4) * ((height + 3) / 4) * static_cast<uint64_t>(BlockBytes(f));
  return static_cast<uint64_t>(width) * height * static_cast<uint64_t>(PixelBytes(f));
}

uint32_t ReadPixel(Format f, const uint8_t* p) {
  switch (f) {
    // memcpy because `p` need not be aligned for a 32-bit read: ToArgb accepts a pitch that is not
    // a multiple of four.
    case Format::A8R8G8B8: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case Format::X8R8G8B8: { uint32_t v; std::memcpy(&v, p, 4); return v | 0xFF000000u; }
    // Red is the first byte in memory here, so the word cannot be copied as it is and red and blue
    // change places.
    case Format::A8B8G8R8: case Format::X8B8G8R8: {
      uint32_t a = f == Format::A8B8G8R8 ? p[3] : 0xFF;
      return a << 24 | static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    }
    case Format::R8G8B8: return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    case Format::R5G6B5: return 0xFF000000u | Rgb565(Load16(p));
    case Format::X1R5G5B5: case Format::A1R5G5B5: {
      uint32_t v = Load16(p);
      uint32_t a = (f == Format::X1R5G5B5 || (v & 0x8000)) ? 0xFF : 0;
      return a << 24 | Expand((v >> 10) & 31, 5) << 16 | Expand((v >> 5) & 31, 5) << 8 | Expand(v & 31, 5);
    }
    case Format::A4R4G4B4: case Format::X4R4G4B4: {
      uint32_t v = Load16(p);
      uint32_t a = f == Format::X4R4G4B4 ? 0xFF : Expand(v >> 12, 4);
      return a << 24 | Expand((v >> 8) & 15, 4) << 16 | Expand((v >> 4) & 15, 4) << 8 | Expand(v & 15, 4);
    }
    // Multiplying by 0x010101 copies the grey byte into red, green and blue: 0x80 becomes
    // 0x808080.
    case Format::A8L8: return static_cast<uint32_t>(p[1]) << 24 | p[0] * 0x010101u;
    case Format::L8: return 0xFF000000u | p[0] * 0x010101u;
    // Only alpha is stored, so the colour comes back black.
    case Format::A8: return static_cast<uint32_t>(p[0]) << 24;
    default: return 0;
  }
}

// Narrow channels keep their top bits without rounding. This undoes Expand exactly: a 5-bit 16 is
// read as 132, and 132 >> 3 is 16 again. An unhandled format leaves `p` untouched.
void WritePixel(Format f, uint32_t argb, uint8_t* p) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  switch (f) {
    case Format::A8R8G8B8: std::memcpy(p, &argb, 4); return;
    case Format::X8R8G8B8: { uint32_t v = argb | 0xFF000000u; std::memcpy(p, &v, 4); return; }
    case Format::A8B8G8R8: case Format::X8B8G8R8:
      p[0] = static_cast<uint8_t>(r); p[1] = static_cast<uint8_t>(g); p[2] = static_cast<uint8_t>(b);
      p[3] = static_cast<uint8_t>(f == Format::A8B8G8R8 ? a : 0xFF);
      return;
    case Format::R8G8B8: p[0] = static_cast<uint8_t>(b); p[1] = static_cast<uint8_t>(g); p[2] = static_cast<uint8_t>(r); return;
    case Format::R5G6B5: Store16(p, (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); return;
    // The unused top bit is written as 1, so the same bytes read as A1R5G5B5 are opaque.
    case Format::X1R5G5B5: Store16(p, 0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); return;
    case Format::A1R5G5B5: Store16(p, (a >= 128 ? 0x8000u : 0u) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)); return;
    case Format::A4R4G4B4: Store16(p, (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)); return;
    case Format::X4R4G4B4: Store16(p, 0xF000u | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4)); return;
    // The weights add up to 256, so a grey pixel keeps its value through the shift and white stays
    // 255.
    case Format::A8L8: p[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8); p[1] = static_cast<uint8_t>(a); return;
    case Format::L8: p[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8); return;
    case Format::A8: p[0] = static_cast<uint8_t>(a); return;
    default: return;
  }
}

void DecodeBlock(Format f, const uint8_t* block, uint32_t out[16]) {
  // The DXT2 to DXT5 block starts with 8 bytes of alpha; the colour part follows in the layout of
  // a DXT1 block.
  const uint8_t* colour = f == Format::DXT1 ? block : block + 8;
  uint16_t c0 = Load16(colour), c1 = Load16(colour + 2);
  uint32_t rgb0 = Rgb565(c0), rgb1 = Rgb565(c1);
  uint32_t palette[4];
  // Weighted mean of each channel, rounded down; `div` must equal wx + wy. With weights 2 and 1,
  // 255 and 0 give 170.
  auto mix = [](uint32_t x, uint32_t y, uint32_t wx, uint32_t wy, uint32_t div) {
    uint32_t r = (((x >> 16) & 255) * wx + ((y >> 16) & 255) * wy) / div;
    uint32_t g = (((x >> 8) & 255) * wx + ((y >> 8) & 255) * wy) / div;
    uint32_t b = ((x & 255) * wx + (y & 255) * wy) / div;
    return r << 16 | g << 8 | b;
  };
  palette[0] = 0xFF000000u | rgb0;
  palette[1] = 0xFF000000u | rgb1;
  // DXT1 with c0 <= c1 has three colours and transparent black; the other
  // formats always use four colours.
  if (f != Format::DXT1 || c0 > c1) {
    palette[2] = 0xFF000000u | mix(rgb0, rgb1, 2, 1, 3);
    palette[3] = 0xFF000000u | mix(rgb0, rgb1, 1, 2, 3);
  } else {
    palette[2] = 0xFF000000u | mix(rgb0, rgb1, 1, 1, 2);
    palette[3] = 0;
  }
  // Two bits per pixel, with pixel 0, the top left one, in the lowest bits.
  uint32_t indices = static_cast<uint32_t>(colour[4]) | static_cast<uint32_t>(colour[5]) << 8 |
                     static_cast<uint32_t>(colour[6]) << 16 | static_cast<uint32_t>(colour[7]) << 24;
  for (int i = 0; i < 16; ++i) out[i] = palette[(indices >> (2 * i)) & 3];
  if (f == Format::DXT2 || f == Format::DXT3) {
    for (int i = 0; i < 16; ++i) {
      // Two pixels share a byte, the even one in the low half. Multiplying by 17 spreads 0..15
      // over 0..255.
      uint32_t nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
      out[i] = (out[i] & 0xFFFFFFu) | (nibble * 17) << 24;
    }
  } else if (f == Format::DXT4 || f == Format::DXT5) {
    uint32_t a0 = block[0], a1 = block[1];
    uint32_t alpha[8] = {a0, a1};
    // The order of the two end values selects the table. With a0 = 255 and a1 = 0, six steps lie
    // between them, the first being 6 * 255 / 7 = 218.
    if (a0 > a1) {
      for (uint32_t k = 1; k < 7; ++k) alpha[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
      // Otherwise there are only four steps between, and the last two entries are fixed at fully
      // clear and fully opaque.
      for (uint32_t k = 1; k < 5; ++k) alpha[k + 1] = ((5 - k) * a0 + k * a1) / 5;
      alpha[6] = 0;
      alpha[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits and cross byte borders, so the six bytes are joined into
    // one number first.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i] = (out[i] & 0xFFFFFFu) | alpha[(bits >> (3 * i)) & 7] << 24;
  }
}

void EncodeBlock(Format f, const uint32_t in[16], uint8_t* block) {
  // stb_dxt takes its pixels as bytes in the order red, green, blue, alpha, whereas the words hold
  // red above blue.
  unsigned char rgba[64];
  for (int i = 0; i < 16; ++i) {
    rgba[4 * i] = static_cast<unsigned char>(in[i] >> 16);
    rgba[4 * i + 1] = static_cast<unsigned char>(in[i] >> 8);
    rgba[4 * i + 2] = static_cast<unsigned char>(in[i]);
    rgba[4 * i + 3] = static_cast<unsigned char>(in[i] >> 24);
  }
  switch (f) {
    // The 0 asks stb_dxt for a colour block alone, 8 bytes without an alpha part; the 1 below
    // gives 16 bytes, alpha first.
    case Format::DXT1: stb_compress_dxt_block(block, rgba, 0, STB_DXT_HIGHQUAL); return;
    case Format::DXT4: case Format::DXT5: stb_compress_dxt_block(block, rgba, 1, STB_DXT_HIGHQUAL); return;
    case Format::DXT2: case Format::DXT3:
      for (int i = 0; i < 8; ++i) {
        // Scales alpha to 0..15, rounded to nearest: 128 * 15 = 1920 is 7 * 255 with 135 left
        // over, so it becomes 8, while 127 leaves 120 and stays 7.
        uint32_t lo = (in[2 * i] >> 24) * 15 / 255 + (((in[2 * i] >> 24) * 15 % 255) >= 128 ? 1 : 0);
        uint32_t hi = (in[2 * i + 1] >> 24) * 15 / 255 + (((in[2 * i + 1] >> 24) * 15 % 255) >= 128 ? 1 : 0);
        block[i] = static_cast<uint8_t>(lo | hi << 4);
      }
      stb_compress_dxt_block(block + 8, rgba, 0, STB_DXT_HIGHQUAL);
      return;
    default: return;
  }
}

// Every check comes before `out` is touched, so a false result leaves its old contents. Rows
// stored bottom up, with a negative pitch, are refused.
bool ToArgb(Format f, uint32_t width, uint32_t height, const uint8_t* bytes, size_t size, int32_t pitch,
            std::vector<uint32_t>& out) {
  if (!Convertible(f) || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || pitch <= 0)
    return false;
  uint64_t rows = IsBlockFormat(f) ? (height + 3) / 4 : height;
  uint64_t rowBytes = IsBlockFormat(f) ? static_cast<uint64_t>((width + 3) / 4) * BlockBytes(f)
                                       : static_cast<uint64_t>(width) * PixelBytes(f);
  // The last row needs no padding after it: two rows of 12 bytes at pitch 16 need 28 bytes, not
  // 32. Height is not zero here, so rows - 1 cannot wrap.
  if (static_cast<uint64_t>(pitch) < rowBytes || (rows - 1) * pitch + rowBytes > size) return false;
  out.assign(static_cast<size_t>(width) * height, 0);
  if (!IsBlockFormat(f)) {
    int32_t bpp = PixelBytes(f);
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = bytes + static_cast<size_t>(y) * pitch;
      for (uint32_t x = 0; x < width; ++x) out[static_cast<size_t>(y) * width + x] = ReadPixel(f, row + x * bpp);
    }
    return true;
  }
  uint32_t decoded[16];
  for (uint32_t by = 0; by < rows; ++by)
    for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
      DecodeBlock(f, bytes + static_cast<size_t>(by) * pitch + bx * BlockBytes(f), decoded);
      for (uint32_t i = 0; i < 16; ++i) {
        uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
        // Blocks at the right and bottom edges may reach past the picture. At width 5 the second
        // block covers columns 4 to 7 and only column 4 is kept.
        if (x < width && y < height) out[static_cast<size_t>(y) * width + x] = decoded[i];
      }
    }
  return true;
}

// `argb` must hold width * height pixels without gaps between rows; its length cannot be checked
// here.
std::vector<uint8_t> FromArgb(Format f, uint32_t width, uint32_t height, const uint32_t* argb) {
  uint64_t total = LevelBytes(f, width, height);
  if (total == 0 || !Convertible(f)) return {};
  std::vector<uint8_t> out(static_cast<size_t>(total));
  if (!IsBlockFormat(f)) {
    int32_t bpp = PixelBytes(f);
    for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) WritePixel(f, argb[i], out.data() + i * bpp);
    return out;
  }
  uint32_t cols = (width + 3) / 4, rows = (height + 3) / 4;
  uint32_t block[16];
  for (uint32_t by = 0; by < rows; ++by)
    for (uint32_t bx = 0; bx < cols; ++bx) {
      // Edge blocks repeat the last column and row.
      for (uint32_t i = 0; i < 16; ++i) {
        // At width 5 the second block reads column 4 four times, which keeps reads inside the
        // picture and brings no foreign colours into the block.
        uint32_t x = std::min(bx * 4 + i % 4, width - 1), y = std::min(by * 4 + i / 4, height - 1);
        block[i] = argb[static_cast<size_t>(y) * width + x];
      }
      EncodeBlock(f, block, out.data() + (static_cast<size_t>(by) * cols + bx) * BlockBytes(f));
    }
  return out;
}

}  // namespace platform::image
