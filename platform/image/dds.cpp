/*
 * Turns DDS bytes into a DdsFile, a DdsFile back into bytes, and ARGB pixels into a new DdsFile.
 * ReadDds first runs ReadDdsHeader, which settles format, shape and level count and proves that
 * the payload fits in the file; its copy loop then relies on that proof. Reading and writing share
 * one size rule, LevelBytes times LevelDepth, and one order, all levels of a face before the next
 * face. The kMasks table works both ways, searched by masks on reading and by format on writing.
 */
#include "platform/image/dds.h"

#include <algorithm>
#include <cstring>

#include "platform/image/codecs.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"

namespace platform::image {

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;
constexpr uint32_t kMaxDepth = 2048;
constexpr uint64_t kMaxBytes = 1ull << 30;

// Header flags.
constexpr uint32_t kFlagCaps = 0x1, kFlagHeight = 0x2, kFlagWidth = 0x4, kFlagPitch = 0x8,
                   kFlagPixelFormat = 0x1000, kFlagMipMapCount = 0x20000, kFlagLinearSize = 0x80000,
                   kFlagDepth = 0x800000;
// Pixel-format flags.
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCc = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;
// Caps.
constexpr uint32_t kCapsComplex = 0x8, kCapsTexture = 0x1000, kCapsMipMap = 0x400000;
constexpr uint32_t kCaps2Cube = 0x200, kCaps2AllFaces = 0xFC00, kCaps2Volume = 0x200000;

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
  out[at + 2] = static_cast<uint8_t>(v >> 16);
  out[at + 3] = static_cast<uint8_t>(v >> 24);
}

struct Masks {
  Format format;
  uint32_t flags, bits, r, g, b, a;
};
// The uncompressed formats by their channel masks.
constexpr Masks kMasks[] = {
    {Format::A8R8G8B8, kPfRgb | kPfAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {Format::X8R8G8B8, kPfRgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {Format::A8B8G8R8, kPfRgb | kPfAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {Format::X8B8G8R8, kPfRgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {Format::R8G8B8, kPfRgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {Format::R5G6B5, kPfRgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {Format::A1R5G5B5, kPfRgb | kPfAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {Format::X1R5G5B5, kPfRgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {Format::A4R4G4B4, kPfRgb | kPfAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {Format::X4R4G4B4, kPfRgb, 16, 0xF00, 0xF0, 0xF, 0},
    {Format::A8L8, kPfLuminance | kPfAlphaPixels, 16, 0xFF, 0, 0, 0xFF00},
    {Format::L8, kPfLuminance, 8, 0xFF, 0, 0, 0},
    {Format::A8, kPfAlpha, 8, 0, 0, 0, 0xFF},
};

// The alpha mask counts only when a flag announces it. A 32-bit header with the colour masks of
// X8R8G8B8 and an alpha mask of 0xFF000000 stays X8R8G8B8 without the flag and becomes A8R8G8B8
// with it. Green and blue are not compared for luminance, nor any colour mask for alpha-only
// formats.
Format FormatFromMasks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  uint32_t alpha = (flags & (kPfAlphaPixels | kPfAlpha)) ? a : 0;
  uint32_t kind = flags & (kPfRgb | kPfLuminance | kPfAlpha);
  for (const Masks& m : kMasks) {
    if (m.bits != bits || (m.flags & (kPfRgb | kPfLuminance | kPfAlpha)) != kind || m.a != alpha) continue;
    if (kind == kPfRgb && (m.r != r || m.g != g || m.b != b)) continue;
    if (kind == kPfLuminance && m.r != r) continue;
    return m.format;
  }
  return Format::Unknown;
}

// Counts the levels down to 1 x 1 x 1, so the longest side decides: 256 x 64 x 1 needs eight
// halvings and gives 9. Odd sides round down, 5 to 2 to 1 giving 3.
uint32_t FullChain(uint32_t w, uint32_t h, uint32_t d) {
  uint32_t n = 1;
  while (w > 1 || h > 1 || d > 1) {
    w = std::max(1u, w / 2);
    h = std::max(1u, h / 2);
    d = std::max(1u, d / 2);
    ++n;
  }
  return n;
}

// The four-character code of the extended header and the formats of its
// format numbers that this reader takes (the sRGB twins read the same bytes).
constexpr uint32_t kFourCcDx10 = 0x30315844;  // "DX10"
constexpr uint32_t kDx10HeaderSize = 20;
constexpr uint32_t kDx10Texture2d = 3, kDx10Texture3d = 4, kDx10MiscCube = 0x4;

// DXGI names list channels from the lowest byte, Format names from the highest bits, so R8G8B8A8
// maps to A8B8G8R8. Unlisted numbers give Unknown, which ReadDdsHeader refuses.
Format FormatFromDxgi(uint32_t dxgi) {
  switch (dxgi) {
    case 71: case 72: return Format::DXT1;           // BC1
    case 74: case 75: return Format::DXT3;           // BC2
    case 77: case 78: return Format::DXT5;           // BC3
    case 28: case 29: return Format::A8B8G8R8;       // R8G8B8A8
    case 87: case 91: return Format::A8R8G8B8;       // B8G8R8A8
    case 88: case 93: return Format::X8R8G8B8;       // B8G8R8X8
    case 85: return Format::R5G6B5;                  // B5G6R5
    case 86: return Format::A1R5G5B5;                // B5G5R5A1
    case 65: return Format::A8;                      // A8
    default: return Format::Unknown;
  }
}

// Depth halves along with the sides, and each face has the same chain. A 4 x 4 A8R8G8B8 texture of
// three levels takes 64 + 16 + 4 = 84 bytes, as a cube map six times that, 504.
uint64_t PayloadBytes(const DdsFile& f) {
  uint64_t total = 0;
  for (uint32_t l = 0; l < f.levels; ++l)
    total += LevelBytes(f.format, f.LevelWidth(l), f.LevelHeight(l)) * f.LevelDepth(l);
  return total * f.FaceCount();
}

// Bytes before the first surface: the magic, the header and, for the
// extended format, its second header.
size_t DdsDataOffset(const uint8_t* data) {
  // The pixel format starts 72 bytes into the header, behind the magic. The file's size is not
  // known here, so callers must have made sure of the first 128 bytes. The result is 128 or 148.
  const uint8_t* pf = data + 4 + 72;
  bool dx10 = (Get32(pf + 4) & kPfFourCc) && Get32(pf + 8) == kFourCcDx10;
  return 4 + kHeaderSize + (dx10 ? kDx10HeaderSize : 0);
}

}  // namespace

// A 32-bit shift by 32 or more is undefined, hence the cap at 31. The floor of 1 holds the short
// side while the long one still shrinks: 256 x 64 at level 7 is 2 x 1.
uint32_t DdsFile::LevelWidth(uint32_t level) const { return std::max(1u, width >> std::min(level, 31u)); }
uint32_t DdsFile::LevelHeight(uint32_t level) const { return std::max(1u, height >> std::min(level, 31u)); }
uint32_t DdsFile::LevelDepth(uint32_t level) const { return std::max(1u, depth >> std::min(level, 31u)); }

// Works on the local f and moves it to out only at the end, so a refused file leaves out as it
// was. On success out.surfaces is empty; ReadDds fills it.
bool ReadDdsHeader(const uint8_t* data, size_t size, DdsFile& out, std::string* error) {
  if (!data || size < 4 + kHeaderSize) return Fail(error, "file shorter than a DDS header"), false;
  if (Get32(data) != kMagic) return Fail(error, "no DDS magic"), false;
  const uint8_t* h = data + 4;
  if (Get32(h) != kHeaderSize) return Fail(error, "header size is not 124"), false;
  uint32_t flags = Get32(h + 4);
  uint32_t height = Get32(h + 8), width = Get32(h + 12), depth = Get32(h + 20), mips = Get32(h + 24);
  const uint8_t* pf = h + 72;
  if (Get32(pf) != kPixelFormatSize) return Fail(error, "pixel format size is not 32"), false;
  uint32_t pfFlags = Get32(pf + 4), fourCc = Get32(pf + 8), bits = Get32(pf + 12);
  uint32_t caps = Get32(h + 104), caps2 = Get32(h + 108);
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return Fail(error, "width or height outside 1 to 16384"), false;

  DdsFile f;
  f.width = width;
  f.height = height;
  size_t dataOffset = DdsDataOffset(data);
  // Without the extended header both marks are needed: the volume bit alone reads as a flat
  // texture of depth 1, and the depth field is then ignored.
  bool volume = (caps2 & kCaps2Volume) != 0 && (flags & kFlagDepth) != 0;
  if ((pfFlags & kPfFourCc) && fourCc == kFourCcDx10) {
    if (size < dataOffset) return Fail(error, "file shorter than its extended DDS header"), false;
    const uint8_t* x = h + kHeaderSize;
    f.format = FormatFromDxgi(Get32(x));
    if (f.format == Format::Unknown) return Fail(error, "unsupported extended DDS format"), false;
    uint32_t dimension = Get32(x + 4), misc = Get32(x + 8), arraySize = Get32(x + 12);
    if (arraySize != 1) return Fail(error, "texture arrays are not supported"), false;
    if (dimension != kDx10Texture2d && dimension != kDx10Texture3d)
      return Fail(error, "extended DDS of other than two or three dimensions"), false;
    volume = dimension == kDx10Texture3d;
    // One bit stands for the whole cube here, so it is turned into the older caps with all six
    // face bits, and the cube checks below serve both header kinds.
    if (misc & kDx10MiscCube) caps2 |= kCaps2Cube | kCaps2AllFaces;
  } else if (pfFlags & kPfFourCc) {
    switch (fourCc) {
      case 0x31545844: f.format = Format::DXT1; break;
      case 0x32545844: f.format = Format::DXT2; break;
      case 0x33545844: f.format = Format::DXT3; break;
      case 0x34545844: f.format = Format::DXT4; break;
      case 0x35545844: f.format = Format::DXT5; break;
      default: return Fail(error, "unsupported four-character format"), false;
    }
  } else {
    f.format = FormatFromMasks(pfFlags, bits, Get32(pf + 16), Get32(pf + 20), Get32(pf + 24), Get32(pf + 28));
    if (f.format == Format::Unknown) return Fail(error, "unsupported pixel masks"), false;
  }
  f.cube = (caps2 & kCaps2Cube) != 0;
  if (f.cube && (caps2 & kCaps2AllFaces) != kCaps2AllFaces) return Fail(error, "cube map without all six faces"), false;
  if (f.cube && (volume || width != height)) return Fail(error, "cube faces are not square"), false;
  if (volume) {
    if (depth == 0 || depth > kMaxDepth) return Fail(error, "volume depth outside 1 to 2048"), false;
    f.depth = depth;
  }
  size_t available = size - dataOffset;
  bool countFlagged = (flags & kFlagMipMapCount) != 0;
  f.levels = countFlagged && mips > 0 ? mips : 1;
  // This bound comes before the sums below, which loop once per level, so a count in the billions
  // does not reach PayloadBytes. A longest side of 16384 allows 15 levels.
  if (f.levels > FullChain(width, height, f.depth)) return Fail(error, "more mip levels than the size allows"), false;
  if (!countFlagged && mips > 1 && (caps & kCapsMipMap) && mips <= FullChain(width, height, f.depth)) {
    // Writers that leave out the count's flag still mean the count: taken
    // when the file holds every level it names.
    DdsFile chain = f;
    // Tried on a copy, so when the longer chain does not fit, f keeps its single level and the
    // file can still be read.
    chain.levels = mips;
    uint64_t bytes = PayloadBytes(chain);
    if (bytes > 0 && bytes <= kMaxBytes && bytes <= available) f.levels = mips;
  }

  // The whole payload, counted in 64 bits before anything is allocated.
  uint64_t total = PayloadBytes(f);
  // Bytes left over after the surfaces are accepted; only a shortage is refused. The cap also lets
  // ReadDds narrow the sizes to size_t without loss.
  if (total == 0 || total > kMaxBytes) return Fail(error, "payload size out of range"), false;
  if (total > available) return Fail(error, "file shorter than its surfaces"), false;
  out = std::move(f);
  return true;
}

std::optional<DdsFile> ReadDds(const uint8_t* data, size_t size, std::string* error) {
  DdsFile f;
  if (!ReadDdsHeader(data, size, f, error)) return std::nullopt;
  size_t at = DdsDataOffset(data);
  f.surfaces.reserve(static_cast<size_t>(f.FaceCount()) * f.levels);
  for (uint32_t face = 0; face < f.FaceCount(); ++face)
    for (uint32_t l = 0; l < f.levels; ++l) {
      // The same product that PayloadBytes summed, so at + n stays inside data. A change to the
      // size rule has to be made in both places.
      size_t n = static_cast<size_t>(LevelBytes(f.format, f.LevelWidth(l), f.LevelHeight(l)) * f.LevelDepth(l));
      f.surfaces.emplace_back(data + at, data + at + n);
      at += n;
    }
  return f;
}

// Checks everything before it writes the first byte: each surface must hold exactly the size the
// reader would compute, or the result is empty. The extended header is not used for any format.
std::vector<uint8_t> WriteDds(const DdsFile& f) {
  if (!Convertible(f.format) || f.width == 0 || f.height == 0 || f.levels == 0 ||
      f.surfaces.size() != static_cast<size_t>(f.FaceCount()) * f.levels)
    return {};
  uint64_t total = 0;
  for (uint32_t face = 0; face < f.FaceCount(); ++face)
    for (uint32_t l = 0; l < f.levels; ++l) {
      uint64_t n = LevelBytes(f.format, f.LevelWidth(l), f.LevelHeight(l)) * f.LevelDepth(l);
      if (n == 0 || f.Surface(face, l).size() != n) return {};
      total += n;
    }
  std::vector<uint8_t> out(4 + kHeaderSize, 0);
  Put32(out, 0, kMagic);
  Put32(out, 4, kHeaderSize);
  uint32_t flags = kFlagCaps | kFlagHeight | kFlagWidth | kFlagPixelFormat;
  if (f.levels > 1) flags |= kFlagMipMapCount;
  if (f.depth > 1) flags |= kFlagDepth;
  flags |= IsBlockFormat(f.format) ? kFlagLinearSize : kFlagPitch;
  Put32(out, 8, flags);
  Put32(out, 12, f.height);
  Put32(out, 16, f.width);
  Put32(out, 20, IsBlockFormat(f.format) ? static_cast<uint32_t>(LevelBytes(f.format, f.width, f.height))
                                         : f.width * static_cast<uint32_t>(PixelBytes(f.format)));
  Put32(out, 24, f.depth > 1 ? f.depth : 0);
  Put32(out, 28, f.levels);
  size_t pf = 4 + 72;
  Put32(out, pf, kPixelFormatSize);
  if (IsBlockFormat(f.format)) {
    Put32(out, pf + 4, kPfFourCc);
    // The enum value itself goes out as the four-character code, so for a round trip it must equal
    // the code in ReadDdsHeader's switch.
    Put32(out, pf + 8, static_cast<uint32_t>(f.format));
  } else {
    for (const Masks& m : kMasks)
      if (m.format == f.format) {
        Put32(out, pf + 4, m.flags);
        Put32(out, pf + 12, m.bits);
        Put32(out, pf + 16, m.r);
        Put32(out, pf + 20, m.g);
        Put32(out, pf + 24, m.b);
        Put32(out, pf + 28, m.a);
      }
  }
  uint32_t caps = kCapsTexture;
  if (f.levels > 1 || f.cube || f.depth > 1) caps |= kCapsComplex;
  if (f.levels > 1) caps |= kCapsMipMap;
  Put32(out, 4 + 104, caps);
  uint32_t caps2 = 0;
  if (f.cube) caps2 |= kCaps2Cube | kCaps2AllFaces;
  // Depth decides, so a volume of one slice is written as a flat texture.
  if (f.depth > 1) caps2 |= kCaps2Volume;
  Put32(out, 4 + 108, caps2);
  out.reserve(out.size() + static_cast<size_t>(total));
  for (const auto& s : f.surfaces) out.insert(out.end(), s.begin(), s.end());
  return out;
}

// Both sides must be at least 1, as height - 1 and width - 1 would wrap at 0. The clamps take
// effect only for a side of 1, where the single row or column counts twice; a width of 5 gives 2
// pixels, from columns 0 to 3.
std::vector<uint32_t> HalveArgb(const std::vector<uint32_t>& argb, uint32_t width, uint32_t height) {
  uint32_t w = std::max(1u, width / 2), h = std::max(1u, height / 2);
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  // The four channels summed two at a time in 16-bit lanes: four bytes and
  // the rounding add up to at most 1,022, which no lane overflows.
  constexpr uint32_t kLanes = 0x00FF00FFu, kHalf = 0x00020002u;
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t* top = &argb[static_cast<size_t>(std::min(y * 2, height - 1)) * width];
    const uint32_t* bottom = &argb[static_cast<size_t>(std::min(y * 2 + 1, height - 1)) * width];
    uint32_t* row = &out[static_cast<size_t>(y) * w];
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t left = std::min(x * 2, width - 1), right = std::min(x * 2 + 1, width - 1);
      uint32_t a = top[left], b = top[right], c = bottom[left], d = bottom[right];
      // Adding 2 before the division by 4 rounds to nearest: blues of 10, 11, 12 and 13 sum to 46,
      // and 48 >> 2 is 12. The mask after the shift drops the bits that slid down from the upper
      // lane.
      uint32_t blueRed = (a & kLanes) + (b & kLanes) + (c & kLanes) + (d & kLanes) + kHalf;
      uint32_t greenAlpha = (a >> 8 & kLanes) + (b >> 8 & kLanes) + (c >> 8 & kLanes) + (d >> 8 & kLanes) + kHalf;
      row[x] = (blueRed >> 2 & kLanes) | (greenAlpha >> 2 & kLanes) << 8;
    }
  }
  return out;
}

DdsFile DdsFromArgb(const uint32_t* argb, uint32_t width, uint32_t height, Format format, bool mipmaps) {
  DdsFile f;
  f.format = format;
  f.width = width;
  f.height = height;
  f.levels = mipmaps ? FullChain(width, height, 1) : 1;
  std::vector<uint32_t> level(argb, argb + static_cast<size_t>(width) * height);
  uint32_t w = width, h = height;
  for (uint32_t l = 0; l < f.levels; ++l) {
    f.surfaces.push_back(FromArgb(format, w, h, level.data()));
    if (l + 1 < f.levels) {
      // Averaged from the ARGB pixels of the level before, not from the converted surface, so the
      // loss of a compressed format does not build up along the chain.
      level = HalveArgb(level, w, h);
      // Halving step by step gives the same sizes as the shift in LevelWidth and LevelHeight,
      // which WriteDds compares against.
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
    }
  }
  return f;
}

}  // namespace platform::image
