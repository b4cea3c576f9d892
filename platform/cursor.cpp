/*
 * Loads a Windows cursor or icon file and turns one of its images into an SDL cursor.
 * LoadCursorFile reads the whole file and DecodeCursor picks one directory entry, which goes to
 * the PNG or the BMP decoder by its signature. Both decoders fill the same CursorImage, so the
 * hotspot clamp and the scaling that follow need not know the source format. An SDL handle is made
 * only with the real backend and working video.
 */
#include "platform/cursor.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <fstream>
#include <iterator>

#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace platform {
namespace {

constexpr int32_t kMaxSide = 256;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Values are put together byte by byte, low byte first, so p needs no alignment. The top byte is
// cast before its shift to stay out of the sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Entry {
  int32_t width, height, hotX, hotY;
  uint32_t size, offset;
};

// One BMP image (header without the file header) with its AND mask below the
// colour rows; the header's height counts both.
bool DecodeBmp(const uint8_t* p, size_t n, const Entry& e, CursorImage& out) {
  if (n < 40) return false;
  uint32_t headerSize = U32(p);
  if (headerSize < 40 || headerSize > n) return false;
  auto w = static_cast<int32_t>(U32(p + 4));
  auto h2 = static_cast<int32_t>(U32(p + 8));
  uint16_t bits = U16(p + 14);
  uint32_t compression = U32(p + 16);
  uint32_t colours = U32(p + 32);
  // The stored height must be even because it is halved: 64 means 32 colour rows and 32 mask rows.
  if (compression != 0 || w <= 0 || w > kMaxSide || h2 <= 0 || h2 > 2 * kMaxSide || (h2 & 1)) return false;
  int32_t h = h2 / 2;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // A colour count of 0 means the full palette for the depth, such as 16 entries for 4 bits.
  uint64_t paletteCount = bits <= 8 ? (colours ? colours : (1u << bits)) : 0;
  if (paletteCount > 256) return false;
  uint64_t at = headerSize;
  uint64_t paletteBytes = paletteCount * 4;
  // Rows are padded to 4 bytes: 33 pixels at 4 bits are 132 bits, so 20 bytes, and their mask row
  // takes 8.
  uint64_t xorStride = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
  uint64_t andStride = ((static_cast<uint64_t>(w) + 31) / 32) * 4;
  uint64_t need = at + paletteBytes + xorStride * h + andStride * h;
  // Some writers leave the AND mask out of 32-bit images.
  bool hasAnd = need <= n;
  if (!hasAnd && (bits != 32 || at + paletteBytes + xorStride * h > n)) return false;
  const uint8_t* palette = p + at;
  const uint8_t* xorRows = palette + paletteBytes;
  const uint8_t* andRows = xorRows + xorStride * h;
  out.width = w;
  out.height = h;
  out.hotX = e.hotX;
  out.hotY = e.hotY;
  out.argb.assign(static_cast<size_t>(w) * h, 0);
  bool anyAlpha = false;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = xorRows + xorStride * (h - 1 - y);  // bottom-up rows
    for (int32_t x = 0; x < w; ++x) {
      uint32_t c = 0;
      if (bits == 32) {
        c = U32(row + x * 4);
        if (c >> 24) anyAlpha = true;
      } else if (bits == 24) {
        c = row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
      } else {
        int32_t perByte = 8 / bits;
        uint32_t byte = row[x / perByte];
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        uint32_t shift = static_cast<uint32_t>((perByte - 1 - x % perByte) * bits);
        uint32_t index = (byte >> shift) & ((1u << bits) - 1);
        // An index past the palette leaves the pixel black instead of reading beyond the table.
        if (index < paletteCount) c = U32(palette + index * 4) & 0xffffff;
      }
      out.argb[static_cast<size_t>(y) * w + x] = c;
    }
  }
  // With zero alpha in all pixels the channel says nothing, so the mask pass below decides, and
  // without a mask each pixel becomes opaque.
  if (bits == 32 && anyAlpha) return true;  // the alpha channel is the mask
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = hasAnd ? andRows + andStride * (h - 1 - y) : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t& c = out.argb[static_cast<size_t>(y) * w + x];
      bool transparent = row && ((row[x / 8] >> (7 - x % 8)) & 1);
      uint32_t rgb = c & 0xffffff;
      if (!transparent) c = 0xff000000u | rgb;
      else if (rgb != 0) c = 0xff000000u;  // screen-inverting pixels: shown black
      else c = 0;
    }
  }
  return true;
}

// A PNG image (Windows Vista's form for large icons), read by the picture
// reader with its checks and then held to the cursor's own size limit.
bool DecodePng(const uint8_t* p, size_t n, const Entry& e, CursorImage& out) {
  std::optional<image::Picture> picture = image::Decode(p, n);
  if (!picture || picture->width > static_cast<uint32_t>(kMaxSide) || picture->height > static_cast<uint32_t>(kMaxSide))
    return false;
  out.width = static_cast<int32_t>(picture->width);
  out.height = static_cast<int32_t>(picture->height);
  out.hotX = e.hotX;
  out.hotY = e.hotY;
  out.argb = std::move(picture->pixels);
  return true;
}

bool IsPng(const uint8_t* p, size_t n) { return n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0; }

// Nearest-pixel scaling; a side of 0 or less keeps its present length. From 32 to 48 wide, column
// 47 reads column 31 and a hotspot at 10 moves to 15.
void Scale(CursorImage& img, int32_t w, int32_t h) {
  if ((w <= 0 && h <= 0) || (w == img.width && h == img.height)) return;
  if (w <= 0) w = img.width;
  if (h <= 0) h = img.height;
  std::vector<uint32_t> scaled(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      scaled[static_cast<size_t>(y) * w + x] = img.argb[static_cast<size_t>(y * img.height / h) * img.width + x * img.width / w];
  // The hotspot must be scaled while img still holds the old size.
  img.hotX = img.hotX * w / img.width;
  img.hotY = img.hotY * h / img.height;
  img.width = w;
  img.height = h;
  img.argb = std::move(scaled);
}

}  // namespace

bool DecodeCursor(const uint8_t* data, size_t size, int32_t width, int32_t height, CursorImage& out) {
  out = CursorImage{};
  if (!data || size < 6 || width > kMaxSide || height > kMaxSide) return false;
  uint16_t type = U16(data + 2), count = U16(data + 4);
  if (U16(data) != 0 || (type != 1 && type != 2) || count == 0) return false;
  // The 6-byte header is followed by 16 bytes per entry, so two entries need 38 bytes.
  if (6 + static_cast<uint64_t>(count) * 16 > size) return false;
  int best = -1;
  Entry chosen{};
  for (int i = 0; i < count; ++i) {
    const uint8_t* d = data + 6 + i * 16;
    // A size byte of 0 stands for 256. Only cursors (type 2) carry a hotspot here; icons get 0, 0.
    Entry e{d[0] ? d[0] : 256, d[1] ? d[1] : 256, type == 2 ? U16(d + 4) : 0, type == 2 ? U16(d + 6) : 0, U32(d + 8),
            U32(d + 12)};
    // An entry that reaches past the file is skipped, so the others can still be used. The sum is
    // 64-bit and cannot wrap.
    if (static_cast<uint64_t>(e.offset) + e.size > size || e.size < 40) continue;
    // An exact match scores 1048576, above the largest area of 65536. On equal scores the earlier
    // entry stays.
    int score = (e.width == width && e.height == height) ? 1 << 20 : e.width * e.height;
    if (score > best) {
      best = score;
      chosen = e;
    }
  }
  if (best < 0) return false;
  const uint8_t* image = data + chosen.offset;
  if (IsPng(image, chosen.size) ? !DecodePng(image, chosen.size, chosen, out)
                                : !DecodeBmp(image, chosen.size, chosen, out)) {
    out = CursorImage{};
    return false;
  }
  // Clamped before scaling, so the scaled hotspot also stays inside the image.
  out.hotX = std::min(out.hotX, out.width - 1);
  out.hotY = std::min(out.hotY, out.height - 1);
  Scale(out, width, height);
  return true;
}

std::unique_ptr<Cursor> LoadCursorFile(const std::string& path, int32_t width, int32_t height) {
  auto resolved = fs::ResolveForRead(path);
  std::ifstream in(resolved ? *resolved : path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CursorImage img;
  if (!DecodeCursor(bytes.data(), bytes.size(), width, height, img)) return nullptr;
  SDL_Cursor* handle = nullptr;
  if (GetBackend() == Backend::Real && EnsureSdlVideo()) {
    // The surface borrows img's pixels without copying them, so it is freed while img is still
    // alive.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(img.argb.data(), img.width, img.height, 32, img.width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (s) {
      handle = SDL_CreateColorCursor(s, img.hotX, img.hotY);
      SDL_FreeSurface(s);
    }
  }
  // A null handle still gives a Cursor with its size; null is returned only when the file cannot
  // be opened or decoded.
  return std::make_unique<SdlCursor>(handle, img.width, img.height);
}

}  // namespace platform
