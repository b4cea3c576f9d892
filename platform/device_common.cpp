/*
 * Holds the backend-independent half of a Direct3D-style device: it checks calls, stores state and
 * CPU copies of resources, and passes work on through virtual Backend and Apply hooks. Setters
 * mostly compare with the stored value first and call their hook on a change. Resources hold a
 * plain pointer back to the device; their destructors call Forget, and a device that goes first
 * clears those pointers. Draws are gathered into a DrawCall, checked against the bound buffers and
 * sent to BackendDraw. A concrete device fills in its caps and then calls Initialise; the null
 * device near the end shows the pattern.
 */
#include "platform/device_common.h"
#include "platform/index_span.h"
#include "platform/object_slabs.h"

#include "platform/skipped_frames.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform {

// ---------------------------------------------------------------------------
// Formats and vertex layouts

int32_t FormatBits(Format format) {
  // The block-compressed formats and the ones not listed fall through to 0. Callers read that 0 as
  // "no size per pixel" and refuse the format or treat it as blocks.
  switch (format) {
    case Format::R8G8B8: return 24;
    case Format::A8R8G8B8: case Format::X8R8G8B8: case Format::A2B10G10R10:
    case Format::A2R10G10B10: case Format::A8B8G8R8: case Format::X8B8G8R8:
    case Format::G16R16: case Format::D32: case Format::D24S8: case Format::D24X8:
    case Format::D24X4S4: return 32;
    case Format::R5G6B5: case Format::X1R5G5B5: case Format::A1R5G5B5: case Format::A4R4G4B4:
    case Format::A8R3G3B2: case Format::X4R4G4B4: case Format::A8L8: case Format::D16:
    case Format::D16Lockable: case Format::D15S1: return 16;
    case Format::R3G3B2: case Format::A8: case Format::A8P8: case Format::P8: case Format::L8:
    case Format::A4L4: return 8;
    case Format::A16B16G16R16: return 64;
    default: return 0;
  }
}

// Gives 0 where pixels cannot be addressed one by one, which the creation and copy methods use as
// their test for an unsuitable format. R5G6B5, for example, is 16 / 8 = 2.
int32_t FormatBytes(Format format) {
  switch (format) {
    case Format::DXT1: case Format::DXT2: case Format::DXT3: case Format::DXT4: case Format::DXT5:
      return 0;
    default: return FormatBits(format) / 8;
  }
}

// These formats store 4x4 pixel blocks, so pitches, row counts and lock offsets have to be worked
// out in blocks instead of pixels.
static bool IsBlockFormat(Format f) {
  return f == Format::DXT1 || f == Format::DXT2 || f == Format::DXT3 || f == Format::DXT4 ||
         f == Format::DXT5;
}

// Decides which formats may back a depth-stencil surface. The texture, render target and offscreen
// creators refuse the same set, so a new depth format must be added here to be kept out of them.
static bool IsDepthFormat(Format f) {
  switch (f) {
    case Format::D16Lockable: case Format::D32: case Format::D15S1: case Format::D24S8:
    case Format::D24X8: case Format::D24X4S4: case Format::D16: return true;
    default: return false;
  }
}

// Walks the FVF bits in the order the fields lie in vertex memory, with `at` as the running byte
// offset. Position (12), normal (12), diffuse (4) and one two-float coordinate set (8) give normal
// 12, diffuse 24, tex[0] 28 and stride 36. A stride of 0 tells callers the FVF cannot be drawn
// with.
VertexLayout LayoutOf(uint32_t fvf) {
  VertexLayout l;
  l.fvf = fvf;
  int32_t at = 0;
  switch (fvf & fvf::kPositionMask) {
    case fvf::kXyz: l.position = 0; l.positionCount = 3; at = 12; break;
    case fvf::kXyzRhw: l.position = 0; l.positionCount = 4; l.pretransformed = true; at = 16; break;
    case fvf::kXyzW: l.position = 0; l.positionCount = 4; at = 16; break;
    case fvf::kXyzB1: case fvf::kXyzB2: case fvf::kXyzB3: case fvf::kXyzB4: case fvf::kXyzB5:
      l.position = 0;
      l.positionCount = 3;
      // Relies on the blend codes rising in steps of two from kXyzRhw: the first is two above it
      // and gives 1 weight, the third is six above and gives 3, which puts the next field at 12 +
      // 12 = 24.
      l.blendWeights = static_cast<int32_t>(((fvf & fvf::kPositionMask) - fvf::kXyzRhw) / 2);
      at = 12 + 4 * l.blendWeights;
      break;
    // With no position the field keeps its default, and an FVF of 0 adds nothing further, so it
    // ends with stride 0.
    case 0: break;
    // An unknown position code leaves the later offsets undefined, so the walk stops with stride 0
    // and SetFVF refuses the code.
    default: l.stride = 0; return l;
  }
  // The order of these four tests is the memory order of the fields. Swapping two of them would
  // shift the offsets of whatever follows.
  if (fvf & fvf::kNormal) { l.normal = at; at += 12; }
  if (fvf & fvf::kPSize) { l.pointSize = at; at += 4; }
  if (fvf & fvf::kDiffuse) { l.diffuse = at; at += 4; }
  if (fvf & fvf::kSpecular) { l.specular = at; at += 4; }
  // Capped at 8 sets, the same limit LayoutOfDeclaration applies, so the loop below stays within
  // the sets the layout holds.
  l.texCount = static_cast<int32_t>(std::min<uint32_t>((fvf & fvf::kTexCountMask) >> fvf::kTexCountShift, 8));
  for (int32_t i = 0; i < l.texCount; ++i) {
    // Indexed by a two-bit code kept for each set from bit 16 upwards. The codes are not in size
    // order: code 0 means two floats, 1 three, 2 four and 3 one. Set 1 reads bits 18 and 19.
    static constexpr int32_t kSizes[4] = {2, 3, 4, 1};
    l.texSize[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    l.tex[i] = at;
    at += 4 * l.texSize[i];
  }
  l.stride = at;
  return l;
}

int32_t VertexSize(uint32_t fvf) { return LayoutOf(fvf).stride; }

// Four triangles need 4 * 3 = 12 vertices as a list but 4 + 2 = 6 as a strip or fan. The test for
// zero comes first because the strip formulas would otherwise ask for one or two vertices when
// nothing is drawn. For indexed draws the result is the number of indices.
uint32_t VerticesFor(PrimitiveType type, uint32_t count) {
  if (count == 0) return 0;
  switch (type) {
    case PrimitiveType::PointList: return count;
    case PrimitiveType::LineList: return count * 2;
    case PrimitiveType::LineStrip: return count + 1;
    case PrimitiveType::TriangleList: return count * 3;
    case PrimitiveType::TriangleStrip: case PrimitiveType::TriangleFan: return count + 2;
  }
  return 0;
}

// Computes r = a * b, so a row vector multiplied by the result passes through `a` first and `b`
// second. The SSE branch uses unaligned loads and stores, so the matrices need no 16-byte
// alignment.
DeviceMatrix Multiply(const DeviceMatrix& a, const DeviceMatrix& b) {
  DeviceMatrix r;
#if defined(__SSE__)
  // A row of the product at once, each element summed in the same order as
  // one at a time (0, then a[i][0] * b[0][j], ... a[i][3] * b[3][j]): the
  // very same bits, four times fewer steps (every draw's modelview is made here).
  const __m128 b0 = _mm_loadu_ps(b.m[0]), b1 = _mm_loadu_ps(b.m[1]);
  const __m128 b2 = _mm_loadu_ps(b.m[2]), b3 = _mm_loadu_ps(b.m[3]);
  for (int i = 0; i < 4; ++i) {
    // The sum starts from an explicit zero because 0 + (-0) is +0. Starting from the first product
    // could leave a -0 where the scalar branch gives +0, and the two would no longer match bit for
    // bit.
    __m128 s = _mm_add_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
    s = _mm_add_ps(s, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
    _mm_storeu_ps(r.m[i], s);
  }
#else
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
#endif
  return r;
}

// Turns one stored pixel into a 32-bit A8R8G8B8 value, the common form used for reading back,
// colour keys and the null device's blits. Formats without a case come out as 0.
uint32_t DecodePixel(Format format, const uint8_t* p) {
  // The expanders copy a channel's top bits into the freed low bits, so full intensity stays full:
  // 31 becomes 248 | 7 = 255, and 63 becomes 252 | 3 = 255. A plain shift would stop at 248 or
  // 252.
  auto expand5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
  auto expand6 = [](uint32_t v) { return (v << 2) | (v >> 4); };
  auto expand4 = [](uint32_t v) { return v << 4 | v; };
  switch (format) {
    case Format::A8R8G8B8: case Format::X8R8G8B8: {
      uint32_t v;
      // Copied through memcpy because `p` may point at any byte address. The X8 form has no
      // meaningful alpha, so its top byte is forced to opaque.
      std::memcpy(&v, p, 4);
      return format == Format::X8R8G8B8 ? (v | 0xff000000u) : v;
    }
    case Format::R5G6B5: {
      uint32_t v = p[0] | (p[1] << 8);
      // `v` holds just 16 bits, so the top channel needs no mask after its shift. A stored 0xF800
      // gives red 31, hence 0xFFFF0000.
      return 0xff000000u | expand5(v >> 11) << 16 | expand6((v >> 5) & 63) << 8 | expand5(v & 31);
    }
    case Format::A1R5G5B5: case Format::X1R5G5B5: {
      uint32_t v = p[0] | (p[1] << 8);
      // One alpha bit becomes 0 or 255. X1R5G5B5 ignores that bit and counts as opaque.
      uint32_t a = (format == Format::X1R5G5B5 || (v & 0x8000)) ? 0xff : 0;
      return a << 24 | expand5((v >> 10) & 31) << 16 | expand5((v >> 5) & 31) << 8 | expand5(v & 31);
    }
    case Format::A4R4G4B4: {
      uint32_t v = p[0] | (p[1] << 8);
      return expand4(v >> 12) << 24 | expand4((v >> 8) & 15) << 16 | expand4((v >> 4) & 15) << 8 | expand4(v & 15);
    }
    // Luminance is copied into red, green and blue, so 0x80 decodes to the opaque grey 0xFF808080.
    case Format::L8: return 0xff000000u | p[0] << 16 | p[0] << 8 | p[0];
    // Alpha-only pixels decode with black as their colour.
    case Format::A8: return static_cast<uint32_t>(p[0]) << 24;
    default: return 0;
  }
}

// A row of `count` pixels of one format, as DecodePixel gives each: the
// format is looked at once per row, so each format's loop runs on its own.
static void DecodeRow(Format format, const uint8_t* from, uint32_t count, uint32_t* out) {
  switch (format) {
    // The stored words already have the output layout, so the whole row is copied at once.
    case Format::A8R8G8B8: std::memcpy(out, from, static_cast<size_t>(count) * 4); return;
    case Format::X8R8G8B8:
      std::memcpy(out, from, static_cast<size_t>(count) * 4);
      for (uint32_t x = 0; x < count; ++x) out[x] |= 0xff000000u;
      return;
    case Format::R5G6B5:
      for (uint32_t x = 0; x < count; ++x) out[x] = DecodePixel(Format::R5G6B5, from + static_cast<size_t>(x) * 2);
      return;
    default: {
      // The caller, ReadPixelsInto, has already refused formats of 0 bytes per pixel, so `bpp` is
      // at least 1 here.
      const int32_t bpp = FormatBytes(format);
      for (uint32_t x = 0; x < count; ++x) out[x] = DecodePixel(format, from + static_cast<size_t>(x) * bpp);
      return;
    }
  }
}

// The inverse of DecodePixel, and lossy for narrow formats because low bits are cut off without
// rounding: a channel of 100 is stored as 100 >> 3 = 12 and decodes to 96 | 3 = 99. A format
// without a case leaves the bytes at `p` untouched.
void EncodePixel(Format format, uint32_t argb, uint8_t* p) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  uint32_t v = 0;
  switch (format) {
    case Format::A8R8G8B8: case Format::X8R8G8B8: std::memcpy(p, &argb, 4); return;
    case Format::R5G6B5: v = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3); break;
    // The single alpha bit is the top bit of the alpha byte, so 128 and above is stored as set and
    // 127 and below as clear.
    case Format::A1R5G5B5: case Format::X1R5G5B5: v = (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3); break;
    case Format::A4R4G4B4: v = (a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4); break;
    // The weights add up to 256, so the shift by 8 maps white to exactly 255 and the result cannot
    // overflow a byte.
    case Format::L8: p[0] = static_cast<uint8_t>((r * 77 + g * 150 + b * 29) >> 8); return;
    case Format::A8: p[0] = static_cast<uint8_t>(a); return;
    default: return;
  }
  // The low byte goes first, matching the p[0] | p[1] << 8 that DecodePixel uses for the 16-bit
  // formats.
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The bytes EncodePixel writes for one pixel of a format (0: it leaves the
// pixel as it was).
static int32_t EncodedBytes(Format format) {
  // Must stay in step with the cases of EncodePixel. The null device's clear compares this with
  // FormatBytes to decide whether one encoded pixel may be copied over a whole row.
  switch (format) {
    case Format::A8R8G8B8: case Format::X8R8G8B8: return 4;
    case Format::R5G6B5: case Format::A1R5G5B5: case Format::X1R5G5B5: case Format::A4R4G4B4: return 2;
    case Format::L8: case Format::A8: return 1;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Resources

static int32_t RowBytes(Format format, uint32_t width) {
  // A block row covers four pixel rows, and partial blocks count as whole ones: a DXT1 level 5
  // pixels wide has (5 + 3) / 4 = 2 blocks and a pitch of 16 bytes.
  if (IsBlockFormat(format)) {
    int32_t block = format == Format::DXT1 ? 8 : 16;
    return static_cast<int32_t>(std::max<uint32_t>(1, (width + 3) / 4)) * block;
  }
  // At least one byte per pixel is reserved, so a format FormatBits does not know still gets a
  // usable pitch. Rows carry no padding.
  return static_cast<int32_t>(width) * std::max(1, FormatBytes(format));
}

// Counts rows of storage, which are block rows for the DXT formats: a height of 10 gives 13 / 4 =
// 3. Copies of a whole slice must use this and not the pixel height.
static uint32_t RowCount(Format format, uint32_t height) {
  return IsBlockFormat(format) ? std::max<uint32_t>(1, (height + 3) / 4) : height;
}

// Sizes the CPU copy as pitch times storage rows times depth. A 64x64 DXT5 level has 16 blocks of
// 16 bytes per row, so its pitch is 256 and one slice of 16 block rows takes 4096 bytes. Adding
// the surface to the device's set and telling the backend about it are left to whoever creates it.
SurfaceImpl::SurfaceImpl(DeviceCommon* d, SurfaceKind kind, const SurfaceDesc& desc, bool lockable, uint32_t depth)
    : device(d), kind_(kind), desc_(desc), lockable_(lockable) {
  pitch_ = RowBytes(desc.format, desc.width);
  slicePitch_ = pitch_ * static_cast<int32_t>(RowCount(desc.format, desc.height));
  // Flat surfaces count as one slice, so size sums and box bounds need no separate case for them.
  depth_ = std::max(1u, depth);
  cpuBytes_ = static_cast<size_t>(slicePitch_) * depth_;
  cpu_.reset(new uint8_t[cpuBytes_]);  // zeroed when first reached (see Made)
}

// The CPU copy is allocated without being cleared and is zeroed on the first call here, so a
// surface whose pixels stay unread on the CPU costs no clearing. Reaching for cpu_ directly would
// expose uninitialised bytes.
uint8_t* SurfaceImpl::Made() const {
  if (!made_) {
    std::memset(cpu_.get(), 0, cpuBytes_);
    made_ = true;
  }
  return cpu_.get();
}

// Volume counterpart of Lock. The box is half-open on all three axes, a null box means the whole
// level, and a refused call changes neither the lock state nor `out`.
Result SurfaceImpl::LockBox(LockedBox& out, const Box* box, uint32_t flags) {
  if (locked_ || !lockable_) return Result::InvalidCall;
  Box b{0, 0, desc_.width, desc_.height, 0, depth_};
  if (box) {
    // The edges are unsigned, so they need no test against zero. Empty and inverted boxes are
    // refused along with those that reach past the level.
    if (box->left >= box->right || box->top >= box->bottom || box->front >= box->back || box->right > b.right ||
        box->bottom > b.bottom || box->back > b.back)
      return Result::InvalidCall;
    b = *box;
  }
  bool block = IsBlockFormat(desc_.format);
  // Combining both edges with OR tests them in one step: the low two bits are clear only when left
  // and top are both multiples of 4, the start of a block.
  if (block && ((b.left | b.top) & 3)) return Result::InvalidCall;
  SyncToCpu();
  locked_ = true;
  lockFlags_ = flags;
  // The rectangle Unlock hands to the backend has no depth, so the full width and height are
  // recorded whatever box was locked.
  lockRect_ = Rect{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)};
  // Slices, then rows, then pixels. In an 8x8 A8R8G8B8 level (pitch 32, slice 256) a box at front
  // 2, top 1, left 3 starts at 512 + 32 + 12 = 556.
  size_t at = static_cast<size_t>(b.front) * slicePitch_;
  if (block)
    at += static_cast<size_t>(b.top / 4) * pitch_ + (b.left / 4) * (desc_.format == Format::DXT1 ? 8u : 16u);
  else
    at += static_cast<size_t>(b.top) * pitch_ + static_cast<size_t>(b.left) * std::max(1, FormatBytes(desc_.format));
  out.bits = Made() + at;
  out.rowPitch = pitch_;
  out.slicePitch = slicePitch_;
  return Result::Ok;
}

// `device` is null when the device went first, or when a TextureImpl is destroying its own levels.
// In both cases there is nothing left to tell.
SurfaceImpl::~SurfaceImpl() {
  if (device) device->Forget(this);
}

// Brings the CPU copy up to date if drawing has made it stale. The read costs a trip to the
// backend, so it happens on demand and at most once until the surface changes again. Without a
// device there is nothing to read from and the copy stays as it is.
void SurfaceImpl::SyncToCpu() {
  if (cpuValid_ || !device) return;
  device->BackendReadSurface(*this);
  cpuValid_ = true;
}

// Maps a rectangle of a flat surface; a null rect means all of it. One lock at a time is allowed,
// and depth-stencil surfaces cannot be locked. The rectangle is checked before any state changes,
// so a refused call leaves the surface as it was.
Result SurfaceImpl::Lock(LockedRect& out, const Rect* rect, uint32_t flags) {
  if (locked_ || !lockable_ || kind_ == SurfaceKind::DepthStencil) return Result::InvalidCall;
  Rect r{0, 0, static_cast<int32_t>(desc_.width), static_cast<int32_t>(desc_.height)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return Result::InvalidCall;
    r = *rect;
  }
  // Reading back may be skipped only when the discard covers the entire surface. With a partial
  // discard, pixels outside the rectangle must survive, and they may exist just on the GPU.
  if (!(flags & lock::kDiscard) || r.left != 0 || r.top != 0 ||
      r.right != static_cast<int32_t>(desc_.width) || r.bottom != static_cast<int32_t>(desc_.height))
    SyncToCpu();
  else
    made_ = true;  // discarded whole: the caller fills every byte, nothing to zero first
  // From here the CPU copy is the one that counts, including on the discard path, which did no
  // read. Otherwise a later SyncToCpu could overwrite what the caller wrote.
  cpuValid_ = true;
  locked_ = true;
  lockFlags_ = flags;
  lockRect_ = r;
  int32_t bpp = std::max(1, FormatBytes(desc_.format));
  // For blocks the corner is counted in block units. In a DXT1 surface 16 wide (pitch 32), left 8
  // and top 4 lie at 1 * 32 + 2 * 8 = 48 bytes.
  if (IsBlockFormat(desc_.format))
    out.bits = Made() + static_cast<size_t>(r.top / 4) * pitch_ + (r.left / 4) * (desc_.format == Format::DXT1 ? 8 : 16);
  else
    out.bits = Made() + static_cast<size_t>(r.top) * pitch_ + static_cast<size_t>(r.left) * bpp;
  out.pitch = pitch_;
  return Result::Ok;
}

// Ends a lock taken by Lock or by LockBox, since both record their flags and area in the same
// fields. The recorded area goes to the backend for upload, except after a read-only lock.
Result SurfaceImpl::Unlock() {
  if (!locked_) return Result::InvalidCall;
  locked_ = false;
  if (!(lockFlags_ & lock::kReadOnly) && device) device->BackendWriteSurface(*this, lockRect_);
  return Result::Ok;
}

// Builds the full set of level surfaces up front. They are stored face by face, so level `i` of
// face `f` sits at f * levelCount_ + i, and flat and volume textures simply have one face.
TextureImpl::TextureImpl(DeviceCommon* d, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                         Format format, Pool pool, TextureKind kind, uint32_t depth)
    : device(d), format_(format), usage_(usage), kind_(kind) {
  // A depth passed for a flat or cube texture is dropped here, or it would lengthen the mip chain
  // counted below.
  if (kind != TextureKind::Volume) depth = 1;
  faces_ = kind == TextureKind::Cube ? 6 : 1;
  uint32_t full = 1;
  // Counts levels until every dimension has reached 1. A 64x16 texture goes 64, 32, 16, 8, 4, 2, 1
  // in width, so `full` is 7, while the height stays at 1 from the fifth level on.
  for (uint32_t w = width, h = height, z = depth; w > 1 || h > 1 || z > 1;
       w = std::max(1u, w / 2), h = std::max(1u, h / 2), z = std::max(1u, z / 2))
    ++full;
  // Zero asks for the whole chain, a larger count is cut down to it, and automatic mipmaps take
  // the whole chain whatever was asked.
  if (levels == 0 || levels > full || (usage & usage::kAutoGenMipMap)) levels = full;
  levelCount_ = levels;
  for (uint32_t f = 0; f < faces_; ++f) {
    uint32_t w = width, h = height, z = depth;
    for (uint32_t i = 0; i < levels; ++i) {
      SurfaceDesc desc{format, usage, pool, w, h};
      auto s = std::make_unique<SurfaceImpl>(d, SurfaceKind::TextureLevel, desc, true, z);
      // The owner marks the surface as part of a texture. Forget then leaves its backend storage
      // to the texture, and SetRenderTarget looks at the owner's usage to see whether the level
      // may be drawn to.
      s->owner = this;
      s->level = i;
      s->face = f;
      levels_.push_back(std::move(s));
      w = std::max(1u, w / 2);
      h = std::max(1u, h / 2);
      z = std::max(1u, z / 2);
    }
  }
}

TextureImpl::~TextureImpl() {
  // Must come first, while the levels still exist: Forget walks them to unbind and unregister
  // them. Clearing their device pointers afterwards keeps their own destructors from calling
  // Forget again.
  if (device) device->Forget(this);
  // Level surfaces must not try to reach the GPU of a texture already freed.
  for (auto& l : levels_) l->device = nullptr;
}

// ---------------------------------------------------------------------------
// Vertex declarations

int32_t DeclTypeSize(DeclType type) {
  // A result of 0 marks a type that is not accepted, and CreateVertexDeclaration refuses the whole
  // declaration on it.
  switch (type) {
    case DeclType::Float1: return 4;
    case DeclType::Float2: return 8;
    case DeclType::Float3: return 12;
    case DeclType::Float4: return 16;
    case DeclType::Color: case DeclType::UByte4: case DeclType::UByte4N: case DeclType::Short2:
    case DeclType::Short2N: case DeclType::UShort2N: return 4;
    case DeclType::Short4: case DeclType::Short4N: case DeclType::UShort4N: return 8;
    default: return 0;
  }
}

// The position in the table is the slot number, so the order must not change on its own: the first
// coordinate set, for example, is slot 8. Slots past the end give null.
const char* attribute::Name(uint32_t slot) {
  static const char* const kNames[kCount] = {
      "vPosition", "vNormal", "vColor0", "vColor1", "vBlendWeight", "vBlendIndices", "vTangent", "vBinormal",
      "vTexCoord0", "vTexCoord1", "vTexCoord2", "vTexCoord3", "vTexCoord4", "vTexCoord5", "vTexCoord6", "vTexCoord7"};
  return slot < kCount ? kNames[slot] : nullptr;
}

// The fixed-function pipeline reads floats for positions, normals and
// coordinates and packed colours; anything else leaves stride 0.
static VertexLayout LayoutOfDeclaration(const std::vector<VertexElement>& elements, int32_t span) {
  VertexLayout l;
  l.stride = span;
  // Depends on Float1 to Float4 being the first four enumerators, numbered from 0, so that Float3
  // gives 2 + 1 = 3. Packed types give 0, which the cases below take as "not floats".
  auto floats = [](DeclType t) { return t <= DeclType::Float4 ? static_cast<int32_t>(t) + 1 : 0; };
  bool ok = true;
  for (const auto& e : elements) {
    int32_t n = floats(e.type);
    switch (e.usage) {
      case DeclUsage::Position: case DeclUsage::PositionT:
        // This break leaves the switch and not the loop: further position sets are skipped as
        // shader inputs and do not spoil the fixed-function layout.
        if (e.usageIndex != 0) break;
        if (n < 3) { ok = false; break; }
        l.position = e.offset;
        l.positionCount = e.usage == DeclUsage::PositionT ? 4 : n;
        l.pretransformed = e.usage == DeclUsage::PositionT;
        // Pretransformed vertices are accepted in one shape only, four floats at the very start of
        // the vertex.
        if (l.pretransformed && (n != 4 || e.offset != 0)) ok = false;
        break;
      case DeclUsage::Normal:
        if (e.usageIndex != 0) break;
        if (n != 3) ok = false;
        l.normal = e.offset;
        break;
      case DeclUsage::Color:
        if (e.type != DeclType::Color) { ok = false; break; }
        if (e.usageIndex == 0) l.diffuse = e.offset;
        else if (e.usageIndex == 1) l.specular = e.offset;
        break;
      case DeclUsage::TexCoord:
        // Sets beyond the eight fixed-function ones stay available to shaders but are left out of
        // the layout.
        if (e.usageIndex >= 8) break;
        if (n == 0) { ok = false; break; }
        l.tex[e.usageIndex] = e.offset;
        l.texSize[e.usageIndex] = n;
        // Takes the highest set plus one, not a tally. Sets 0 and 2 alone give 3, and the check
        // after the loop then finds set 1 without an offset and rejects the layout.
        l.texCount = std::max<int32_t>(l.texCount, e.usageIndex + 1);
        break;
      case DeclUsage::PSize: if (n == 1) l.pointSize = e.offset; break;
      default: break;  // shader-only inputs
    }
  }
  // Coordinate sets must be contiguous from 0 for the stage indices to address them.
  for (int32_t i = 0; i < l.texCount; ++i)
    if (l.tex[i] < 0) ok = false;
  // A stride of 0 does not make the declaration unusable. CurrentLayout still lets it draw when
  // the current program has a vertex shader.
  if (!ok || l.position < 0) l.stride = 0;
  return l;
}

// Computes the span and the fixed-function layout once, so that draws just copy them. The body
// reads elements_ because the parameter has already been moved from.
VertexDeclarationImpl::VertexDeclarationImpl(DeviceCommon* d, std::vector<VertexElement> elements)
    : device(d), elements_(std::move(elements)) {
  // The span is the furthest end of an element, whatever their order: three floats at 0, a colour
  // at 12 and two floats at 16 give 24.
  for (const auto& e : elements_) span_ = std::max<int32_t>(span_, e.offset + DeclTypeSize(e.type));
  layout_ = LayoutOfDeclaration(elements_, span_);
}

VertexDeclarationImpl::~VertexDeclarationImpl() {
  if (device) device->Forget(this);
}

ShaderProgramImpl::~ShaderProgramImpl() {
  if (device) device->Forget(this);
}

SurfaceDesc TextureImpl::LevelDesc(uint32_t level) const {
  return level < levels_.size() ? levels_[level]->Desc() : SurfaceDesc{};
}

// The slices of a volume level cannot be handed out as a flat surface, so volumes answer null and
// are reached through LockBox.
Surface* TextureImpl::SurfaceLevel(uint32_t level) {
  return kind_ == TextureKind::Volume ? nullptr : Level(level);
}

Surface* TextureImpl::CubeMapSurface(CubeFace face, uint32_t level) {
  return kind_ == TextureKind::Cube ? FaceLevel(static_cast<uint32_t>(face), level) : nullptr;
}

// CubeMapSurface does the filtering: a texture that is not a cube yields null, which turns into
// InvalidCall here and in UnlockFace.
Result TextureImpl::LockFace(CubeFace face, uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) {
  auto* s = static_cast<SurfaceImpl*>(CubeMapSurface(face, level));
  return s ? s->Lock(out, rect, flags) : Result::InvalidCall;
}

Result TextureImpl::UnlockFace(CubeFace face, uint32_t level) {
  auto* s = static_cast<SurfaceImpl*>(CubeMapSurface(face, level));
  return s ? s->Unlock() : Result::InvalidCall;
}

// Answers 0 both for a level that does not exist and for a texture that is not a volume, so a
// caller can use it to tell the kinds apart.
uint32_t TextureImpl::LevelDepth(uint32_t level) const {
  return kind_ == TextureKind::Volume && level < levelCount_ ? levels_[level]->Depth() : 0;
}

// Boxes are for volumes and LockRect is for the other kinds. Keeping them apart means a rectangle
// lock cannot be taken on a level with several slices.
Result TextureImpl::LockBox(uint32_t level, LockedBox& out, const Box* box, uint32_t flags) {
  auto* s = kind_ == TextureKind::Volume ? Level(level) : nullptr;
  return s ? s->LockBox(out, box, flags) : Result::InvalidCall;
}

Result TextureImpl::UnlockBox(uint32_t level) {
  auto* s = kind_ == TextureKind::Volume ? Level(level) : nullptr;
  return s ? s->Unlock() : Result::InvalidCall;
}

// On a cube texture this reaches the first face; LockFace names the others.
Result TextureImpl::LockRect(uint32_t level, LockedRect& out, const Rect* rect, uint32_t flags) {
  auto* s = kind_ == TextureKind::Volume ? nullptr : Level(level);
  return s ? s->Lock(out, rect, flags) : Result::InvalidCall;
}

Result TextureImpl::UnlockRect(uint32_t level) {
  auto* s = kind_ == TextureKind::Volume ? nullptr : Level(level);
  return s ? s->Unlock() : Result::InvalidCall;
}

namespace {
// One slab store a kind of buffer, never destroyed: buffers may be destroyed
// during the program's exit.
template <typename T>
ObjectSlabs& SlabsOf() {
  static ObjectSlabs* slabs = new ObjectSlabs(sizeof(T));
  return *slabs;
}
// A class derived from T has another size and would not fit a slab slot, so it goes to the
// ordinary heap.
template <typename T>
void* SlabNew(size_t bytes) {
  return bytes == sizeof(T) ? SlabsOf<T>().Allocate() : ::operator new(bytes);
}
// Has to make the same size test as SlabNew, so that memory goes back to where it came from. The
// size passed in is that of the object being destroyed.
template <typename T>
void SlabDelete(void* p, size_t bytes) {
  if (bytes == sizeof(T)) SlabsOf<T>().Free(p);
  else ::operator delete(p);
}
}  // namespace

void* VertexBufferImpl::operator new(size_t bytes) { return SlabNew<VertexBufferImpl>(bytes); }
void VertexBufferImpl::operator delete(void* p, size_t bytes) { SlabDelete<VertexBufferImpl>(p, bytes); }
// Asks the slab store about the address alone, which is why SetStreamSource can use it on a
// pointer before it touches the object behind it.
bool VertexBufferImpl::Exists(const void* p) { return SlabsOf<VertexBufferImpl>().Holds(p); }
void* IndexBufferImpl::operator new(size_t bytes) { return SlabNew<IndexBufferImpl>(bytes); }
void IndexBufferImpl::operator delete(void* p, size_t bytes) { SlabDelete<IndexBufferImpl>(p, bytes); }
bool IndexBufferImpl::Exists(const void* p) { return SlabsOf<IndexBufferImpl>().Holds(p); }

VertexBufferImpl::VertexBufferImpl(DeviceCommon* d, uint32_t length, uint32_t u, uint32_t fvf)
    : device(d), data(length, 0), usage(u), fvf_(fvf) {}

VertexBufferImpl::~VertexBufferImpl() {
  if (device) device->Forget(this);
}

// Buffers keep their CPU copy, so a lock never waits for the GPU: discard
// and no-overwrite only tell the backend how to upload.
Result BufferLock::Lock(std::vector<uint8_t>& data, uint32_t from, uint32_t bytes, void** out, uint32_t lockFlags) {
  // The start is checked against the size first, so the subtractions below cannot wrap. Starting
  // exactly at the end is allowed.
  if (locked || !out || from > data.size()) return Result::InvalidCall;
  // A length of 0 means "to the end": with 100 bytes and a start of 60 it becomes 40, and an
  // explicit 41 is refused by the next test. Comparing with the remainder avoids a
  // start-plus-length sum that could overflow.
  if (bytes == 0) bytes = static_cast<uint32_t>(data.size()) - from;
  if (bytes > data.size() - from) return Result::InvalidCall;
  locked = true;
  offset = from;
  size = bytes;
  flags = lockFlags;
  *out = data.data() + from;
  return Result::Ok;
}

// The offset, size and flags are left in place because the buffers read them after this returns,
// to upload the range. `upload` is not written on failure, so callers must set it to false
// beforehand.
Result BufferLock::Unlock(bool& upload) {
  if (!locked) return Result::InvalidCall;
  locked = false;
  upload = !(flags & lock::kReadOnly);
  return Result::Ok;
}

Result VertexBufferImpl::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  // A direct Write may have left part of the CPU copy out of date, and the caller may read through
  // the returned pointer, so the copy is refreshed first. If a lock is already held, BufferLock
  // refuses this call and no refresh is needed.
  if (!lock_.locked) Refresh();
  return lock_.Lock(data, offset, size, out, flags);
}

// Replaces a range without a lock. The backend is first offered the caller's bytes directly; if it
// takes them, the CPU copy is left behind and its range is noted as stale. If not, the bytes go
// into the CPU copy and are uploaded from there. It is refused while a lock is held.
Result VertexBufferImpl::Write(uint32_t offset, uint32_t size, const void* bytes) {
  if (lock_.locked || !bytes || offset > data.size() || size > data.size() - offset) return Result::InvalidCall;
  if (size == 0) return Result::Ok;
  if (device && device->BackendWriteBufferFrom(*this, offset, size, bytes)) {
    // The GPU's copy is whole; the CPU copy's range is read back when needed.
    staleFrom_ = staleTo_ == staleFrom_ ? offset : std::min(staleFrom_, offset);
    // One range covers all stale writes: 100 to 200 followed by 300 to 350 becomes 100 to 350.
    // Bytes in between are merely read back again. An empty range is 0 to 0, as Refresh leaves it,
    // so taking the maximum also works for the first write.
    staleTo_ = std::max(staleTo_, offset + size);
    return Result::Ok;
  }
  std::memcpy(data.data() + offset, bytes, size);
  if (device) device->BackendWriteBuffer(*this, offset, size, false);
  return Result::Ok;
}

// Reads the stale range back from the GPU and marks it empty; equal ends mean nothing is stale.
// Without a device the range is dropped and the CPU copy stands as it is.
void VertexBufferImpl::Refresh() {
  if (staleTo_ == staleFrom_) return;
  if (device) device->BackendReadBuffer(*this, staleFrom_, staleTo_ - staleFrom_);
  staleFrom_ = staleTo_ = 0;
}

// `upload` starts as false, so a failed unlock sends nothing. The discard flag is passed on for
// the backend to choose how it uploads.
Result VertexBufferImpl::Unlock() {
  bool upload = false;
  Result r = lock_.Unlock(upload);
  if (upload && device) device->BackendWriteBuffer(*this, lock_.offset, lock_.size, (lock_.flags & lock::kDiscard) != 0);
  return r;
}

IndexBufferImpl::IndexBufferImpl(DeviceCommon* d, uint32_t length, uint32_t u, Format format)
    : device(d), data(length, 0), usage(u), format_(format) {}

IndexBufferImpl::~IndexBufferImpl() {
  if (device) device->Forget(this);
}

// Needs no refresh, unlike the vertex buffer: index data is written through the CPU copy, and the
// draw checks read their indices from that copy too.
Result IndexBufferImpl::Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) {
  return lock_.Lock(data, offset, size, out, flags);
}

// Finds the smallest and largest of `count` indices starting at index `first`; both are counted in
// indices and not in bytes. For 32-bit indices an empty span leaves smallest above largest, so
// callers avoid asking for one or ignore the answer.
void IndexBufferImpl::SpanRange(size_t first, size_t count, uint32_t& smallest, uint32_t& largest) const {
  smallest = UINT32_MAX;
  largest = 0;
  if (format_ == Format::Index32) {
    const uint8_t* p = data.data() + first * 4;
    for (size_t i = 0; i < count; ++i) {
      uint32_t v;
      std::memcpy(&v, p + i * 4, 4);
      smallest = std::min(smallest, v);
      largest = std::max(largest, v);
    }
  } else {
    const IndexSpan span = SpanOfIndices16(data.data() + first * 2, count);
    smallest = span.smallest;
    largest = span.largest;
  }
}

// Walks the whole buffer once and keeps the result until a write makes it inexact. While the
// buffer is locked the writer may be changing indices, so no range is given.
bool IndexBufferImpl::ExactIndexRange(uint32_t& smallest, uint32_t& largest) {
  if (lock_.locked) return false;
  if (!rangeExact_) {
    // Whole indices are counted and leftover bytes at the end ignored: 7 bytes of 16-bit indices
    // hold 3.
    SpanRange(0, data.size() / (format_ == Format::Index32 ? 4 : 2), smallest_, largest_);
    rangeKnown_ = rangeExact_ = true;
  }
  smallest = smallest_;
  largest = largest_;
  return true;
}

// The cheap form of the query: it may return bounds wider than the indices really present, and
// `exact` says whether it did. Such bounds can prove that every index fits, but cannot prove that
// one does not.
bool IndexBufferImpl::IndexRange(uint32_t& smallest, uint32_t& largest, bool& exact) {
  if (lock_.locked) return false;
  // The first query has no bounds yet and does the full walk. The assignment sets `exact` and the
  // return value together.
  if (!rangeKnown_) return exact = ExactIndexRange(smallest, largest);
  smallest = smallest_;
  largest = largest_;
  exact = rangeExact_;
  return true;
}

Result IndexBufferImpl::Unlock() {
  bool upload = false;
  Result r = lock_.Unlock(upload);
  // If nobody has asked for a range yet there are no bounds to maintain, and the first query will
  // walk the buffer as it then stands.
  if (r == Result::Ok && upload && rangeKnown_) {
    // The indices the writer's span touches (a span need not start or end on
    // an index) widen the bounds; a span over the whole buffer sets them.
    const size_t isize = format_ == Format::Index32 ? 4 : 2;
    const size_t count = data.size() / isize;
    // The start is rounded down and the end up, so indices touched in part are included. With
    // 16-bit indices, 4 bytes from offset 3 cover bytes 3 to 6: first = 1 and end = (3 + 4 + 1) /
    // 2 = 4, hence indices 1 to 3.
    const size_t first = lock_.offset / isize;
    const size_t end = std::min(count, (static_cast<size_t>(lock_.offset) + lock_.size + isize - 1) / isize);
    if (first < end) {
      uint32_t lo = 0, hi = 0;
      SpanRange(first, end - first, lo, hi);
      if (first == 0 && end == count) {
        smallest_ = lo;
        largest_ = hi;
        rangeExact_ = true;
      } else {
        // The old extreme may have been among the overwritten indices, so these bounds are no
        // longer exact. They still enclose each index in the buffer, and they spare a full walk on
        // each partial write.
        smallest_ = std::min(smallest_, lo);
        largest_ = std::max(largest_, hi);
        rangeExact_ = false;
      }
    }
  }
  if (upload && device) device->BackendWriteBuffer(*this, lock_.offset, lock_.size, (lock_.flags & lock::kDiscard) != 0);
  return r;
}

// ---------------------------------------------------------------------------
// The device's state

DeviceCommon::DeviceCommon(const PresentParams& params) : params_(params) {}

namespace {
// The device the skipped-frame checks last found to be a DeviceCommon (they
// run at every pass of every frame): the same pointer is that device again
// while it lives, without a dynamic_cast. Cleared when it goes.
std::atomic<const DeviceCommon*> lastCommonDevice{nullptr};

// Returns null for a null device or one of another kind, and neither is remembered. The pointer is
// compared but not followed, so the cached value costs one load on the usual path.
const DeviceCommon* AsCommon(const Device* device) {
  const DeviceCommon* last = lastCommonDevice.load(std::memory_order_relaxed);
  if (device && device == last) return last;
  const auto* common = dynamic_cast<const DeviceCommon*>(device);
  if (common) lastCommonDevice.store(common, std::memory_order_relaxed);
  return common;
}
}  // namespace

// Forgets the cached pointer only if it still names this device, so another device's entry
// survives. The back buffer and automatic depth surface are members and are destroyed after this
// body; clearing their device pointers here keeps them from calling Forget on a device that is
// already coming apart.
DeviceCommon::~DeviceCommon() {
  const DeviceCommon* self = this;
  lastCommonDevice.compare_exchange_strong(self, nullptr, std::memory_order_relaxed);
  // Resources that outlive the device must not call back into it.
  for (auto* s : surfaces_) s->device = nullptr;
  for (auto* t : textureSet_) t->device = nullptr;
  for (auto* b : vertexBuffers_) b->device = nullptr;
  for (auto* b : indexBuffers_) b->device = nullptr;
  for (auto* d : declarations_) d->device = nullptr;
  for (auto* p : programs_) p->device = nullptr;
}

// Kept out of the constructor because it calls virtual hooks, which would not reach the derived
// class from there. A concrete device calls it at the end of its own constructor, after setting
// caps_, since the default states read maxPointSize from it.
void DeviceCommon::Initialise() {
  // A ramp that changes nothing: i * 257 spreads 0..255 over 0..65535, with 128 giving 32896. The
  // three channels lie one after another, 256 entries apiece.
  for (uint32_t i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) gamma_[c * 256 + i] = static_cast<uint16_t>(i * 257);
  MakeDefaultBuffers();
  ResetStatesToDefault();
  ApplyAllStates();
}

// Used at start and on Reset. The current target and depth are cleared before the old surfaces go;
// otherwise Forget would find them bound and call ApplyRenderTargets midway through the change.
void DeviceCommon::MakeDefaultBuffers() {
  target_ = nullptr;
  depth_ = nullptr;
  autoDepth_.reset();
  backBuffer_.reset();
  SurfaceDesc desc{params_.backBufferFormat, usage::kRenderTarget, Pool::Default,
                   params_.backBufferWidth, params_.backBufferHeight};
  backBuffer_ = std::make_unique<SurfaceImpl>(this, SurfaceKind::BackBuffer, desc, params_.lockableBackBuffer);
  // Entered in the set by hand, as in the other creators, because SetRenderTarget and
  // SetDepthStencilSurface accept only surfaces found there.
  surfaces_.insert(backBuffer_.get());
  BackendCreateSurface(*backBuffer_);
  if (params_.autoDepthStencil) {
    SurfaceDesc d{params_.depthStencilFormat, usage::kDepthStencil, Pool::Default, params_.backBufferWidth,
                  params_.backBufferHeight};
    autoDepth_ = std::make_unique<SurfaceImpl>(this, SurfaceKind::DepthStencil, d, false);
    surfaces_.insert(autoDepth_.get());
    BackendCreateSurface(*autoDepth_);
  }
  target_ = backBuffer_.get();
  // Null when no automatic depth buffer was asked for. Clear then refuses the depth and stencil
  // flags until a surface is set.
  depth_ = autoDepth_.get();
}

// Writes the stored state only and calls no hook, so the backend knows nothing of it until
// ApplyAllStates runs. Both callers do that straight afterwards.
void DeviceCommon::ResetStatesToDefault() {
  using RS = RenderState;
  // States not named below therefore start at 0.
  renderStates_.fill(0);
  // Stores directly instead of going through SetRenderState, which would call the backend for each
  // value that changed.
  auto set = [&](RS s, uint32_t v) { renderStates_[static_cast<uint32_t>(s)] = v; };
  set(RS::ZEnable, params_.autoDepthStencil ? 1 : 0);
  set(RS::FillMode, 3);
  set(RS::ShadeMode, 2);
  set(RS::ZWriteEnable, 1);
  set(RS::LastPixel, 1);
  set(RS::SrcBlend, 2);
  set(RS::DestBlend, 1);
  set(RS::CullMode, 3);
  set(RS::ZFunc, 4);
  set(RS::AlphaFunc, 8);
  set(RS::FogEnd, FloatBits(1.0f));
  set(RS::FogDensity, FloatBits(1.0f));
  set(RS::StencilFail, 1);
  set(RS::StencilZFail, 1);
  set(RS::StencilPass, 1);
  set(RS::StencilFunc, 8);
  set(RS::StencilMask, 0xffffffffu);
  set(RS::StencilWriteMask, 0xffffffffu);
  set(RS::TextureFactor, 0xffffffffu);
  set(RS::Clipping, 1);
  set(RS::Lighting, 1);
  set(RS::ColorVertex, 1);
  set(RS::LocalViewer, 1);
  set(RS::DiffuseMaterialSource, 1);
  set(RS::SpecularMaterialSource, 2);
  set(RS::PointSize, FloatBits(1.0f));
  set(RS::PointSizeMin, FloatBits(1.0f));
  set(RS::PointScaleA, FloatBits(1.0f));
  set(RS::MultisampleAntialias, 1);
  set(RS::MultisampleMask, 0xffffffffu);
  set(RS::PointSizeMax, FloatBits(caps_.maxPointSize));
  set(RS::ColorWriteEnable, 0xf);
  set(RS::BlendOp, 1);
  set(RS::CcwStencilFail, 1);
  set(RS::CcwStencilZFail, 1);
  set(RS::CcwStencilPass, 1);
  set(RS::CcwStencilFunc, 8);
  set(RS::BlendFactor, 0xffffffffu);
  set(RS::SrcBlendAlpha, 2);
  set(RS::DestBlendAlpha, 1);
  set(RS::BlendOpAlpha, 1);

  using T = TextureStageState;
  // One step of the counter stands for the rewriting of the stage and sampler states together.
  // Whoever caches something derived from them can compare counters instead of values.
  ++stageStateChanges_;
  for (uint32_t s = 0; s < kMaxStages; ++s) {
    auto& st = stageStates_[s];
    st.fill(0);
    st[static_cast<uint32_t>(T::ColorOp)] = s == 0 ? 4 : 1;
    st[static_cast<uint32_t>(T::ColorArg1)] = ta::kTexture;
    st[static_cast<uint32_t>(T::ColorArg2)] = ta::kCurrent;
    st[static_cast<uint32_t>(T::AlphaOp)] = s == 0 ? 2 : 1;
    st[static_cast<uint32_t>(T::AlphaArg1)] = ta::kTexture;
    st[static_cast<uint32_t>(T::AlphaArg2)] = ta::kCurrent;
    // Each stage starts out reading the coordinate set with its own number.
    st[static_cast<uint32_t>(T::TexCoordIndex)] = s;
    st[static_cast<uint32_t>(T::ColorArg0)] = ta::kCurrent;
    st[static_cast<uint32_t>(T::AlphaArg0)] = ta::kCurrent;
    st[static_cast<uint32_t>(T::ResultArg)] = ta::kCurrent;
  }
  using S = SamplerState;
  for (auto& sm : samplerStates_) {
    sm.fill(0);
    sm[static_cast<uint32_t>(S::AddressU)] = 1;
    sm[static_cast<uint32_t>(S::AddressV)] = 1;
    sm[static_cast<uint32_t>(S::AddressW)] = 1;
    sm[static_cast<uint32_t>(S::MagFilter)] = 1;
    sm[static_cast<uint32_t>(S::MinFilter)] = 1;
    sm[static_cast<uint32_t>(S::MaxAnisotropy)] = 1;
  }
  // The bindings are dropped without a hook call here; ApplyAllStates passes null for each sampler
  // to match.
  textures_.fill(nullptr);
  view_ = projection_ = DeviceMatrix{};
  world_.fill(DeviceMatrix{});
  textureMatrices_.fill(DeviceMatrix{});
  lights_.fill(Light{});
  lightSet_.fill(false);
  lightOn_.fill(false);
  material_ = Material{};
  for (auto& p : clipPlanes_) p = {0, 0, 0, 0};
  viewport_ = Viewport{0, 0, params_.backBufferWidth, params_.backBufferHeight, 0, 1};
  scissor_ = Rect{0, 0, static_cast<int32_t>(params_.backBufferWidth), static_cast<int32_t>(params_.backBufferHeight)};
  fvf_ = 0;
  // The layout of FVF 0 has stride 0, so CommonDraw refuses draws until an FVF or a declaration is
  // set.
  fvfLayout_ = LayoutOf(0);
  declaration_ = nullptr;
  program_ = nullptr;
  std::fill(vertexConstants_.begin(), vertexConstants_.end(), 0.0f);
  std::fill(pixelConstants_.begin(), pixelConstants_.end(), 0.0f);
  stream_ = StreamSource{};
  indices_ = nullptr;
}

// Sends the stored state to the backend without the "has it changed" tests of the setters. After a
// reset the backend's own state cannot be assumed to match, so nothing may be skipped.
void DeviceCommon::ApplyAllStates() {
  for (uint32_t i = 0; i < kRenderStateCount; ++i) ApplyRenderState(static_cast<RenderState>(i), renderStates_[i]);
  for (uint32_t s = 0; s < kMaxStages; ++s) {
    // The count starts at 1, here and for the samplers below, so slot 0 of these tables is not
    // sent.
    for (uint32_t i = 1; i < kTextureStageStateCount; ++i)
      ApplyTextureStageState(s, static_cast<TextureStageState>(i), stageStates_[s][i]);
  }
  for (uint32_t s = 0; s < kMaxSamplers; ++s)
    for (uint32_t i = 1; i < kSamplerStateCount; ++i) ApplySamplerState(s, static_cast<SamplerState>(i), samplerStates_[s][i]);
  // Passes null and not textures_, which is right because both callers have just emptied that
  // array. Called at another time, this would unbind textures the device still lists as set.
  for (uint32_t s = 0; s < kMaxSamplers; ++s) ApplyTexture(s, nullptr);
  ApplyTransform(TransformState::World);
  ApplyTransform(TransformState::View);
  ApplyTransform(TransformState::Projection);
  // 16 is where TransformSlot begins its range of texture matrices.
  for (uint32_t s = 0; s < kMaxStages; ++s) ApplyTransform(static_cast<TransformState>(16 + s));
  for (uint32_t i = 0; i < kMaxLights; ++i) ApplyLight(i);
  ApplyMaterial();
  for (uint32_t i = 0; i < kMaxClipPlanes; ++i) ApplyClipPlane(i);
  ApplyViewport();
  ApplyScissor();
  ApplyRenderTargets();
  ApplyShaderProgram();
  // The first argument picks the register file: false for vertex constants, true for pixel
  // constants. The full files are sent here, while the setters send just the changed span.
  ApplyShaderConstants(false, 0, kVertexRegisters);
  ApplyShaderConstants(true, 0, kPixelRegisters);
}

Result DeviceCommon::TestCooperativeLevel() {
  // lost_ is 0 for a working device, 1 for one that is lost and cannot be reset yet, and 2 for one
  // that Reset will bring back.
  if (lost_ == 1) return Result::DeviceLost;
  if (lost_ == 2) return Result::DeviceNotReset;
  return Result::Ok;
}

void DeviceCommon::SimulateLost(bool readyToReset) { lost_ = readyToReset ? 2 : 1; }

// Returns the device to its starting state with new parameters. It fails while the device is still
// lost, and a zero size is refused before anything is altered. The buffers come first because
// ApplyAllStates binds the target they provide. Resources created by the caller stay alive, but
// their bindings are dropped.
Result DeviceCommon::Reset(const PresentParams& params) {
  if (lost_ == 1) return Result::DeviceLost;
  if (params.backBufferWidth == 0 || params.backBufferHeight == 0) return Result::InvalidCall;
  params_ = params;
  lost_ = 0;
  inScene_ = false;
  MakeDefaultBuffers();
  ResetStatesToDefault();
  ApplyAllStates();
  return Result::Ok;
}

// BeginScene and EndScene must alternate, and a call out of turn is refused. The flag guards just
// this pairing: CommonDraw does not look at it.
Result DeviceCommon::BeginScene() {
  if (inScene_) return Result::InvalidCall;
  inScene_ = true;
  return Result::Ok;
}

Result DeviceCommon::EndScene() {
  if (!inScene_) return Result::InvalidCall;
  inScene_ = false;
  return Result::Ok;
}

Result DeviceCommon::Present(const Rect* source, const Rect* dest) {
  // Both lost states answer DeviceLost; TestCooperativeLevel tells them apart.
  if (lost_) return Result::DeviceLost;
  // Counted before the skip test, so frame counts go on rising while drawing is skipped.
  ++stats_.presents;
  if (drawingSkipped_) return Result::Ok;
  return BackendPresent(source, dest);
}

// Clears each given rectangle, or the viewport when there are none, after clipping it to the
// viewport and the target. The arguments are checked before the first rectangle, so a refused call
// clears nothing.
Result DeviceCommon::Clear(uint32_t rectCount, const Rect* rects, uint32_t flags, uint32_t colour, float z,
                           uint32_t stencil) {
  if (!target_) return Result::InvalidCall;
  if ((flags & (clear::kZBuffer | clear::kStencil)) && !depth_) return Result::InvalidCall;
  if (rectCount > 0 && !rects) return Result::InvalidCall;
  auto desc = target_->Desc();
  Rect bounds{static_cast<int32_t>(viewport_.x), static_cast<int32_t>(viewport_.y),
              static_cast<int32_t>(viewport_.x + viewport_.width), static_cast<int32_t>(viewport_.y + viewport_.height)};
  // The target may be smaller than the viewport reaches, and the backend is to receive rectangles
  // inside the surface.
  bounds.right = std::min<int32_t>(bounds.right, static_cast<int32_t>(desc.width));
  bounds.bottom = std::min<int32_t>(bounds.bottom, static_cast<int32_t>(desc.height));
  // Works on its own copy of the rectangle, so the caller's array is untouched. With a viewport
  // from x 100 to 300, a rectangle from 50 to 150 shrinks to 100 to 150; one wholly outside is
  // dropped and not counted.
  auto one = [&](Rect r) {
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
    if (r.left >= r.right || r.top >= r.bottom) return;
    ++stats_.clears;
    // The statistics above have already counted the clear, so they read the same whether or not
    // drawing is skipped.
    if (!SkipsTargetDrawing()) BackendClear(r, flags, colour, z, stencil);
  };
  if (rectCount == 0) {
    one(bounds);
  } else {
    for (uint32_t i = 0; i < rectCount; ++i) one(rects[i]);
  }
  return Result::Ok;
}

// Expects 256 entries per channel and stores them one after another as red, green, blue, the
// layout Initialise set up.
Result DeviceCommon::SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
  if (!red || !green || !blue) return Result::InvalidCall;
  std::copy(red, red + 256, gamma_.begin());
  std::copy(green, green + 256, gamma_.begin() + 256);
  std::copy(blue, blue + 256, gamma_.begin() + 512);
  ApplyGamma();
  return Result::Ok;
}

// There is a single target, so index 0 is the only one accepted, and null is refused: the device
// is not left without a target this way.
Result DeviceCommon::SetRenderTarget(uint32_t index, Surface* surface) {
  if (index != 0) return Result::InvalidCall;
  auto* s = static_cast<SurfaceImpl*>(surface);
  if (!s || !s->IsColour() || !surfaces_.count(s)) return Result::InvalidCall;
  // Three kinds may be drawn to: the back buffer, surfaces from CreateRenderTarget, and levels of
  // a texture created with render target usage.
  if (s->Kind() != SurfaceKind::BackBuffer && s->Kind() != SurfaceKind::RenderTarget &&
      !(s->Kind() == SurfaceKind::TextureLevel && s->owner && (s->owner->Usage() & usage::kRenderTarget)))
    return Result::InvalidCall;
  // Setting the current target again also leaves the viewport alone.
  if (s == target_) return Result::Ok;
  target_ = s;
  // Setting a render target resets the viewport to the whole target.
  auto d = s->Desc();
  // The new size is taken over, while the depth range the caller chose is kept.
  viewport_ = Viewport{0, 0, d.width, d.height, viewport_.minZ, viewport_.maxZ};
  ApplyRenderTargets();
  ApplyViewport();
  return Result::Ok;
}

// Null is valid and detaches the depth buffer.
Result DeviceCommon::SetDepthStencilSurface(Surface* surface) {
  auto* s = static_cast<SurfaceImpl*>(surface);
  if (s && (s->IsColour() || !surfaces_.count(s))) return Result::InvalidCall;
  if (s == depth_) return Result::Ok;
  depth_ = s;
  ApplyRenderTargets();
  return Result::Ok;
}

// The caller owns the result and the device keeps a plain pointer in surfaces_, which the
// surface's destructor removes through Forget. The byte count test keeps out block-compressed and
// unknown formats.
std::unique_ptr<Surface> DeviceCommon::CreateRenderTarget(uint32_t width, uint32_t height, Format format,
                                                          bool lockable) {
  if (width == 0 || height == 0 || FormatBytes(format) == 0 || IsDepthFormat(format)) return nullptr;
  if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return nullptr;
  SurfaceDesc desc{format, usage::kRenderTarget, Pool::Default, width, height};
  auto s = std::make_unique<SurfaceImpl>(this, SurfaceKind::RenderTarget, desc, lockable);
  surfaces_.insert(s.get());
  BackendCreateSurface(*s);
  return s;
}

std::unique_ptr<Surface> DeviceCommon::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format) {
  if (width == 0 || height == 0 || !IsDepthFormat(format)) return nullptr;
  if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) return nullptr;
  SurfaceDesc desc{format, usage::kDepthStencil, Pool::Default, width, height};
  auto s = std::make_unique<SurfaceImpl>(this, SurfaceKind::DepthStencil, desc, false);
  surfaces_.insert(s.get());
  BackendCreateSurface(*s);
  return s;
}

std::unique_ptr<Surface> DeviceCommon::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format) {
  if (width == 0 || height == 0 || FormatBytes(format) == 0 || IsDepthFormat(format)) return nullptr;
  // Multiplied in 64 bits so that large sides cannot wrap below the limit. The limit is 2^26
  // pixels, so 8192x8192 just passes.
  if (static_cast<uint64_t>(width) * height > (1ull << 26)) return nullptr;
  SurfaceDesc desc{format, 0, Pool::SystemMem, width, height};
  auto s = std::make_unique<SurfaceImpl>(this, SurfaceKind::Plain, desc, true);
  // No backend surface is created: a plain surface lives in its CPU copy.
  surfaces_.insert(s.get());
  return s;
}

// Copies a target's pixels into a plain surface. Size and format must match exactly, which makes
// the pitches equal, so one memcpy covers all rows.
Result DeviceCommon::GetRenderTargetData(Surface* target, Surface* dest) {
  auto* s = static_cast<SurfaceImpl*>(target);
  auto* d = static_cast<SurfaceImpl*>(dest);
  if (!s || !d || !s->IsColour() || d->Kind() != SurfaceKind::Plain) return Result::InvalidCall;
  auto sd = s->Desc(), dd = d->Desc();
  if (sd.width != dd.width || sd.height != dd.height || sd.format != dd.format) return Result::InvalidCall;
  // The target has probably been drawn to since its last read, so its CPU copy is brought up to
  // date before the bytes are taken.
  s->SyncToCpu();
  std::memcpy(d->Bytes(), s->Bytes(), static_cast<size_t>(s->Pitch()) * RowCount(sd.format, sd.height));
  return Result::Ok;
}

Result DeviceCommon::StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect,
                                 TextureFilter filter) {
  auto* s = static_cast<SurfaceImpl*>(source);
  auto* d = static_cast<SurfaceImpl*>(dest);
  if (!s || !d || !s->IsColour() || !d->IsColour() || s->Locked() || d->Locked()) return Result::InvalidCall;
  auto sd = s->Desc(), dd = d->Desc();
  Rect sr = sourceRect ? *sourceRect : Rect{0, 0, static_cast<int32_t>(sd.width), static_cast<int32_t>(sd.height)};
  Rect dr = destRect ? *destRect : Rect{0, 0, static_cast<int32_t>(dd.width), static_cast<int32_t>(dd.height)};
  // Refuses empty and inverted rectangles as well as those outside the surface, so the backend can
  // divide by the width and height.
  auto inside = [](const Rect& r, const SurfaceDesc& desc) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= static_cast<int32_t>(desc.width) && r.bottom <= static_cast<int32_t>(desc.height);
  };
  if (!inside(sr, sd) || !inside(dr, dd)) return Result::InvalidCall;
  // The same surface with overlapping rectangles is not allowed, as in Direct3D.
  if (s == d && sr.left < dr.right && dr.left < sr.right && sr.top < dr.bottom && dr.top < sr.bottom)
    return Result::InvalidCall;
  // The backend gets one choice, smooth or not: every filter except Point and None asks for
  // smoothing.
  BackendBlit(*s, sr, *d, dr, filter != TextureFilter::Point && filter != TextureFilter::None);
  return Result::Ok;
}

// Copies pixel by pixel on the CPU, leaving out those whose colour matches the key. Both surfaces
// need the same uncompressed format, because raw bytes are moved and not converted.
Result DeviceCommon::CopySurfaceColorKey(Surface* source, const Rect* sourceRect, Surface* dest, int32_t destX,
                                         int32_t destY, uint32_t key) {
  auto* s = static_cast<SurfaceImpl*>(source);
  auto* d = static_cast<SurfaceImpl*>(dest);
  if (!s || !d || s == d || !s->IsColour() || !d->IsColour() || s->Locked() || d->Locked()) return Result::InvalidCall;
  auto sd = s->Desc(), dd = d->Desc();
  int32_t bpp = FormatBytes(sd.format);
  if (sd.format != dd.format || bpp == 0 || IsBlockFormat(sd.format)) return Result::InvalidCall;
  Rect sr = sourceRect ? *sourceRect : Rect{0, 0, static_cast<int32_t>(sd.width), static_cast<int32_t>(sd.height)};
  if (sr.left < 0 || sr.top < 0 || sr.left >= sr.right || sr.top >= sr.bottom ||
      sr.right > static_cast<int32_t>(sd.width) || sr.bottom > static_cast<int32_t>(sd.height))
    return Result::InvalidCall;
  // 64-bit sums: a hostile destination point must not wrap around the bounds check.
  int64_t w = sr.right - sr.left, h = sr.bottom - sr.top;
  if (destX < 0 || destY < 0 || destX + w > static_cast<int64_t>(dd.width) || destY + h > static_cast<int64_t>(dd.height))
    return Result::InvalidCall;
  s->SyncToCpu();
  // The destination has to be current as well. Skipped pixels keep their old value, and the whole
  // rectangle is uploaded at the end, so a stale copy would put old pixels back on the GPU.
  d->SyncToCpu();
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* from = s->Bytes() + static_cast<size_t>(sr.top + y) * s->Pitch() + static_cast<size_t>(sr.left) * bpp;
    uint8_t* to = d->Bytes() + static_cast<size_t>(destY + y) * d->Pitch() + static_cast<size_t>(destX) * bpp;
    // The mask leaves alpha out of the comparison. The key is an 8-bit-per-channel colour, so an
    // R5G6B5 pixel 0xF81F decodes to 0xFFFF00FF and matches the key 0x00FF00FF.
    for (int64_t x = 0; x < w; ++x, from += bpp, to += bpp)
      if (((DecodePixel(sd.format, from) ^ key) & 0x00FFFFFFu) != 0) std::memcpy(to, from, static_cast<size_t>(bpp));
  }
  BackendWriteSurface(*d, Rect{destX, destY, static_cast<int32_t>(destX + w), static_cast<int32_t>(destY + h)});
  return Result::Ok;
}

// Reads the whole surface through the overload below, and like it gives an empty vector on
// failure.
std::vector<uint32_t> DeviceCommon::ReadPixels(Surface* surface) {
  auto* s = static_cast<SurfaceImpl*>(surface);
  if (!s) return {};
  auto d = s->Desc();
  return ReadPixels(surface, Rect{0, 0, static_cast<int32_t>(d.width), static_cast<int32_t>(d.height)});
}

// True when the area is not empty and lies wholly inside the surface.
static bool AreaInside(const SurfaceDesc& d, const Rect& area) {
  // The right and bottom edges are signed and the sizes unsigned, so both are widened to 64 bits
  // and compared by value.
  return area.left >= 0 && area.top >= 0 && area.left < area.right && area.top < area.bottom &&
         static_cast<int64_t>(area.right) <= d.width && static_cast<int64_t>(area.bottom) <= d.height;
}

std::vector<uint32_t> DeviceCommon::ReadPixels(Surface* surface, const Rect& area) {
  // Checked before the vector is sized, since a negative width would turn into an enormous count.
  if (!surface || !AreaInside(surface->Desc(), area)) return {};
  const size_t w = static_cast<size_t>(area.right - area.left);
  std::vector<uint32_t> out(w * static_cast<size_t>(area.bottom - area.top));
  if (!ReadPixelsInto(surface, area, out.data(), w)) return {};
  return out;
}

// `rowPixels` is the distance between output rows in pixels, so an area can be written into a
// larger image. An area 10 wide with rowPixels 16 puts its third row at element 32 and leaves the
// last 6 of each row alone. `out` must have room for (height - 1) * rowPixels + width values. The
// refusals come before the first write.
bool DeviceCommon::ReadPixelsInto(Surface* surface, const Rect& area, uint32_t* out, size_t rowPixels) {
  auto* s = static_cast<SurfaceImpl*>(surface);
  if (!s || !s->IsColour() || !out) return false;
  auto d = s->Desc();
  int32_t bpp = FormatBytes(d.format);
  if (bpp == 0) return false;
  if (!AreaInside(d, area)) return false;
  const uint32_t w = static_cast<uint32_t>(area.right - area.left), h = static_cast<uint32_t>(area.bottom - area.top);
  if (rowPixels < w) return false;
  s->SyncToCpu();
  for (uint32_t y = 0; y < h; ++y) {
    // The start of the row is found with the surface's pitch, which is in bytes, while the output
    // advances in pixels.
    const uint8_t* row = s->Bytes() + static_cast<size_t>(area.top + y) * s->Pitch() + static_cast<size_t>(area.left) * bpp;
    DecodeRow(d.format, row, w, out + static_cast<size_t>(y) * rowPixels);
  }
  return true;
}

std::unique_ptr<Texture> DeviceCommon::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                                     Format format, Pool pool) {
  if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight)
    return nullptr;
  // Block formats have no bytes per pixel, so they are let through by name, and the next test asks
  // the caps about them.
  if (IsDepthFormat(format) || (FormatBytes(format) == 0 && !IsBlockFormat(format))) return nullptr;
  if (IsBlockFormat(format) && !caps_.dxtTextures) return nullptr;
  // v & (v - 1) clears the lowest set bit, so it is 0 for powers of two: 64 & 63 = 0, but 96 & 95
  // = 64.
  if (caps_.powerOfTwoTextures && ((width & (width - 1)) || (height & (height - 1)))) return nullptr;
  if (caps_.squareTextures && width != height) return nullptr;
  auto t = std::make_unique<TextureImpl>(this, width, height, caps_.mipmaps ? levels : 1, usage, format, pool);
  textureSet_.insert(t.get());
  // The levels are registered too, so that a level can later be given to SetRenderTarget.
  for (uint32_t i = 0; i < t->LevelCount(); ++i) surfaces_.insert(t->Level(i));
  BackendCreateTexture(*t);
  return t;
}

// Follows CreateTexture with a single edge length, so the faces are square by construction and the
// square-texture cap needs no test.
std::unique_ptr<Texture> DeviceCommon::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                                                         Pool pool) {
  if (!caps_.cubeTextures || edge == 0 || edge > caps_.maxTextureWidth) return nullptr;
  if (IsDepthFormat(format) || (FormatBytes(format) == 0 && !IsBlockFormat(format))) return nullptr;
  if (IsBlockFormat(format) && !caps_.dxtTextures) return nullptr;
  if (caps_.powerOfTwoTextures && (edge & (edge - 1))) return nullptr;
  auto t = std::make_unique<TextureImpl>(this, edge, edge, caps_.mipmaps ? levels : 1, usage, format, pool,
                                         TextureKind::Cube);
  textureSet_.insert(t.get());
  // Takes the levels of all six faces; counting to LevelCount would register just the first.
  for (const auto& level : t->AllLevels()) surfaces_.insert(level.get());
  BackendCreateTexture(*t);
  return t;
}

std::unique_ptr<Texture> DeviceCommon::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                                           uint32_t levels, uint32_t usage, Format format, Pool pool) {
  // Volumes are never render targets; their size is bounded like a flat texture's.
  if (!caps_.volumeTextures || width == 0 || height == 0 || depth == 0) return nullptr;
  if (width > caps_.maxTextureWidth || height > caps_.maxTextureHeight || depth > caps_.maxTextureWidth) return nullptr;
  // Bounds the total as well as the sides: 512 x 512 x 256 is exactly 2^26 and passes, and one
  // more slice does not.
  if (static_cast<uint64_t>(width) * height * depth > (1ull << 26)) return nullptr;
  if (usage & (usage::kRenderTarget | usage::kDepthStencil)) return nullptr;
  if (IsDepthFormat(format) || (FormatBytes(format) == 0 && !IsBlockFormat(format))) return nullptr;
  if (IsBlockFormat(format) && !caps_.dxtTextures) return nullptr;
  if (caps_.powerOfTwoTextures && ((width & (width - 1)) || (height & (height - 1)) || (depth & (depth - 1))))
    return nullptr;
  auto t = std::make_unique<TextureImpl>(this, width, height, caps_.mipmaps ? levels : 1, usage, format, pool,
                                         TextureKind::Volume, depth);
  textureSet_.insert(t.get());
  BackendCreateTexture(*t);
  return t;
}

std::unique_ptr<VertexDeclaration> DeviceCommon::CreateVertexDeclaration(const VertexElement* elements,
                                                                         uint32_t count) {
  if (!elements || count == 0 || count > 64) return nullptr;
  // Works on a copy, so the caller's array can go away after the call. With a terminator present,
  // the entries after it are dropped.
  std::vector<VertexElement> list(elements, elements + count);
  // A terminating element (stream 0xff) ends the list where one is given.
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].stream == 0xff) {
      list.resize(i);
      break;
    }
  if (list.empty()) return nullptr;
  // Compares each element with those before it: no usage and index may appear twice, and no two
  // may share bytes. With at most 64 elements the pairwise walk stays short.
  for (size_t i = 0; i < list.size(); ++i) {
    const auto& e = list[i];
    int32_t size = DeclTypeSize(e.type);
    if (e.stream != 0 || size == 0) return nullptr;
    for (size_t j = 0; j < i; ++j) {
      const auto& o = list[j];
      if (o.usage == e.usage && o.usageIndex == e.usageIndex) return nullptr;
      int32_t osize = DeclTypeSize(o.type);
      // Both ranges are half-open, so neighbours may touch: 0 to 12 and 12 to 16 pass, while a
      // second element at 8 to 12 is refused.
      if (e.offset < o.offset + osize && o.offset < e.offset + size) return nullptr;
    }
  }
  auto d = std::make_unique<VertexDeclarationImpl>(this, std::move(list));
  declarations_.insert(d.get());
  return d;
}

// Needs no hook, since the layout is picked up at the next draw. A declaration takes precedence
// over the FVF, null goes back to it, and SetFVF clears the declaration, so the latest call
// decides.
Result DeviceCommon::SetVertexDeclaration(VertexDeclaration* declaration) {
  auto* d = static_cast<VertexDeclarationImpl*>(declaration);
  if (d && !declarations_.count(d)) return Result::InvalidCall;
  declaration_ = d;
  return Result::Ok;
}

// Null detaches the program. Otherwise it must be one this device has listed, and the backend is
// told only when the choice changes.
Result DeviceCommon::SetShaderProgram(ShaderProgram* program) {
  auto* p = static_cast<ShaderProgramImpl*>(program);
  if (p && !programs_.count(p)) return Result::InvalidCall;
  if (p == program_) return Result::Ok;
  program_ = p;
  ApplyShaderProgram();
  return Result::Ok;
}

Result DeviceCommon::SetVertexShaderConstantF(uint32_t start, const float* values, uint32_t count) {
  // Written as a subtraction because start + count could wrap. The first test guarantees that the
  // difference is not negative.
  if (!values || start > kVertexRegisters || count > kVertexRegisters - start) return Result::InvalidCall;
  if (count == 0) return Result::Ok;
  // A register is four floats, 16 bytes: start 10 with count 2 covers floats 40 to 47.
  float* at = vertexConstants_.data() + static_cast<size_t>(start) * 4;
  // Compares bytes and not float values. Equal bits change nothing, even for NaN, while 0 and -0
  // count as different and are sent.
  if (std::memcmp(at, values, static_cast<size_t>(count) * 16) == 0) return Result::Ok;
  std::memcpy(at, values, static_cast<size_t>(count) * 16);
  ApplyShaderConstants(false, start, count);
  return Result::Ok;
}

Result DeviceCommon::GetVertexShaderConstantF(uint32_t start, float* values, uint32_t count) const {
  if (!values || start > kVertexRegisters || count > kVertexRegisters - start) return Result::InvalidCall;
  std::memcpy(values, vertexConstants_.data() + static_cast<size_t>(start) * 4, static_cast<size_t>(count) * 16);
  return Result::Ok;
}

// The same scheme as for the vertex constants, on a separate array with its own register limit.
Result DeviceCommon::SetPixelShaderConstantF(uint32_t start, const float* values, uint32_t count) {
  if (!values || start > kPixelRegisters || count > kPixelRegisters - start) return Result::InvalidCall;
  if (count == 0) return Result::Ok;
  float* at = pixelConstants_.data() + static_cast<size_t>(start) * 4;
  if (std::memcmp(at, values, static_cast<size_t>(count) * 16) == 0) return Result::Ok;
  std::memcpy(at, values, static_cast<size_t>(count) * 16);
  ApplyShaderConstants(true, start, count);
  return Result::Ok;
}

Result DeviceCommon::GetPixelShaderConstantF(uint32_t start, float* values, uint32_t count) const {
  if (!values || start > kPixelRegisters || count > kPixelRegisters - start) return Result::InvalidCall;
  std::memcpy(values, pixelConstants_.data() + static_cast<size_t>(start) * 4, static_cast<size_t>(count) * 16);
  return Result::Ok;
}

std::unique_ptr<VertexBuffer> DeviceCommon::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool) {
  // Capped at 2^28 bytes, which keeps the buffer's byte offsets well inside 32 bits. The pool
  // argument is not used.
  if (length == 0 || length > (1u << 28)) return nullptr;
  auto b = std::make_unique<VertexBufferImpl>(this, length, usage, fvf);
  vertexBuffers_.insert(b.get());
  BackendCreateBuffer(*b);
  return b;
}

std::unique_ptr<IndexBuffer> DeviceCommon::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool) {
  if (length == 0 || length > (1u << 28)) return nullptr;
  // The draw checks treat whatever is not Index32 as 16-bit, so no other format may get past this
  // point.
  if (format != Format::Index16 && format != Format::Index32) return nullptr;
  auto b = std::make_unique<IndexBufferImpl>(this, length, usage, format);
  indexBuffers_.insert(b.get());
  BackendCreateBuffer(*b);
  return b;
}

void DeviceCommon::Forget(SurfaceImpl* surface) {
  // A texture's levels have no backend surface of their own; BackendDestroyTexture covers them.
  // Plain surfaces do come through here, although creating them makes no BackendCreateSurface
  // call, so a backend must accept a surface it has not seen.
  if (surface->owner == nullptr) BackendDestroySurface(*surface);
  surfaces_.erase(surface);
  if (target_ == surface) {
    // Drawing falls back to the back buffer, unless that is the surface being destroyed; then
    // there is no target and draws are refused.
    target_ = backBuffer_.get() != surface ? backBuffer_.get() : nullptr;
    if (target_) {
      ApplyRenderTargets();
    }
  }
  if (depth_ == surface) {
    depth_ = nullptr;
    ApplyRenderTargets();
  }
}

void DeviceCommon::Forget(VertexDeclarationImpl* declaration) {
  declarations_.erase(declaration);
  if (declaration_ == declaration) declaration_ = nullptr;
}

// The program is taken out of use, and the backend told, before its backend object is destroyed.
void DeviceCommon::Forget(ShaderProgramImpl* program) {
  programs_.erase(program);
  if (program_ == program) {
    program_ = nullptr;
    ApplyShaderProgram();
  }
  BackendDestroyProgram(*program);
}

// Called from the texture's destructor while its levels still exist. Targets and samplers that
// refer to it are switched away first, so the backend destroys something that is no longer bound.
void DeviceCommon::Forget(TextureImpl* texture) {
  for (const auto& owned : texture->AllLevels()) {
    auto* level = owned.get();
    if (target_ == level) {
      // A texture level may be the current target, in which case drawing goes back to the back
      // buffer.
      target_ = backBuffer_.get();
      ApplyRenderTargets();
    }
    surfaces_.erase(level);
  }
  for (uint32_t s = 0; s < kMaxSamplers; ++s)
    if (textures_[s] == texture) {
      textures_[s] = nullptr;
      ApplyTexture(s, nullptr);
    }
  BackendDestroyTexture(*texture);
  textureSet_.erase(texture);
}

// Clearing the stream makes later draws fail their check for a bound buffer instead of reading
// freed memory. Forget for index buffers does the same with indices_.
void DeviceCommon::Forget(VertexBufferImpl* buffer) {
  vertexBuffers_.erase(buffer);
  if (stream_.buffer == buffer) stream_ = StreamSource{};
  BackendDestroyBuffer(*buffer);
}

void DeviceCommon::Forget(IndexBufferImpl* buffer) {
  indexBuffers_.erase(buffer);
  if (indices_ == buffer) indices_ = nullptr;
  BackendDestroyBuffer(*buffer);
}

Result DeviceCommon::SetViewport(const Viewport& v) {
  if (!target_) return Result::InvalidCall;
  auto d = target_->Desc();
  // The depth range is tested as "not inside 0..1" so that a NaN, for which each comparison is
  // false, is refused too.
  if (v.width == 0 || v.height == 0 || v.x + v.width > d.width || v.y + v.height > d.height ||
      !(v.minZ >= 0 && v.minZ <= 1 && v.maxZ >= 0 && v.maxZ <= 1))
    return Result::InvalidCall;
  if (v == viewport_) return Result::Ok;
  viewport_ = v;
  ApplyViewport();
  return Result::Ok;
}

// Folds the sparse transform numbers into one small code: 0 is the view, 1 the projection, 2 and
// up the texture stages, 100 and up the world matrices. State 17 becomes 3, meaning
// textureMatrices_[1], and 257 becomes 101, meaning world_[1]. Unknown states give -1.
static int TransformSlot(TransformState s) {
  uint32_t v = static_cast<uint32_t>(s);
  if (v == 2) return 0;
  if (v == 3) return 1;
  if (v >= 16 && v < 16 + kMaxStages) return 2 + static_cast<int>(v - 16);
  if (v >= 256 && v < 260) return 100 + static_cast<int>(v - 256);
  return -1;
}

// The matrices compare as DeviceMatrix's == does (each element with float ==,
// so 0 and -0 are the same and a NaN differs from everything), four at a time:
// every object's world matrix and every camera's view come through here each frame.
static bool SameMatrix(const DeviceMatrix& a, const DeviceMatrix& b) {
#if defined(__SSE__)
  __m128 same = _mm_cmpeq_ps(_mm_loadu_ps(a.m[0]), _mm_loadu_ps(b.m[0]));
  same = _mm_and_ps(same, _mm_cmpeq_ps(_mm_loadu_ps(a.m[1]), _mm_loadu_ps(b.m[1])));
  same = _mm_and_ps(same, _mm_cmpeq_ps(_mm_loadu_ps(a.m[2]), _mm_loadu_ps(b.m[2])));
  same = _mm_and_ps(same, _mm_cmpeq_ps(_mm_loadu_ps(a.m[3]), _mm_loadu_ps(b.m[3])));
  // The mask has one bit per column and stays set only where all four rows agreed, so 0xF means
  // all 16 elements are equal.
  return _mm_movemask_ps(same) == 0xF;
#else
  return a == b;
#endif
}

Result DeviceCommon::SetTransform(TransformState state, const DeviceMatrix& matrix) {
  int slot = TransformSlot(state);
  if (slot < 0) return Result::InvalidCall;
  // Undoes the coding of TransformSlot. The world test for 100 and up must come before the texture
  // case, which takes everything that is left.
  DeviceMatrix* m = slot == 0 ? &view_ : slot == 1 ? &projection_ : slot >= 100 ? &world_[slot - 100] : &textureMatrices_[slot - 2];
  if (SameMatrix(*m, matrix)) return Result::Ok;
  *m = matrix;
  ApplyTransform(state);
  return Result::Ok;
}

DeviceMatrix DeviceCommon::GetTransform(TransformState state) const {
  int slot = TransformSlot(state);
  if (slot < 0) return {};
  return slot == 0 ? view_ : slot == 1 ? projection_ : slot >= 100 ? world_[slot - 100] : textureMatrices_[slot - 2];
}

// The pattern of the setters that follow: range check, return early when nothing changes, store,
// then tell the backend. The early return spares the backend calls that repeat a value.
Result DeviceCommon::SetRenderState(RenderState state, uint32_t value) {
  uint32_t i = static_cast<uint32_t>(state);
  if (i >= kRenderStateCount) return Result::InvalidCall;
  if (renderStates_[i] == value) return Result::Ok;
  renderStates_[i] = value;
  ApplyRenderState(state, value);
  return Result::Ok;
}

uint32_t DeviceCommon::GetRenderState(RenderState state) const {
  uint32_t i = static_cast<uint32_t>(state);
  return i < kRenderStateCount ? renderStates_[i] : 0;
}

Result DeviceCommon::SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value) {
  uint32_t i = static_cast<uint32_t>(state);
  if (stage >= kMaxStages || i >= kTextureStageStateCount) return Result::InvalidCall;
  if (stageStates_[stage][i] == value) return Result::Ok;
  stageStates_[stage][i] = value;
  // Counts real changes only; a refused or repeated value does not get this far. Sampler changes
  // raise the same counter.
  ++stageStateChanges_;
  ApplyTextureStageState(stage, state, value);
  return Result::Ok;
}

uint32_t DeviceCommon::GetTextureStageState(uint32_t stage, TextureStageState state) const {
  uint32_t i = static_cast<uint32_t>(state);
  return stage < kMaxStages && i < kTextureStageStateCount ? stageStates_[stage][i] : 0;
}

Result DeviceCommon::SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value) {
  uint32_t i = static_cast<uint32_t>(state);
  if (sampler >= kMaxSamplers || i >= kSamplerStateCount) return Result::InvalidCall;
  if (samplerStates_[sampler][i] == value) return Result::Ok;
  samplerStates_[sampler][i] = value;
  ++stageStateChanges_;
  ApplySamplerState(sampler, state, value);
  return Result::Ok;
}

uint32_t DeviceCommon::GetSamplerState(uint32_t sampler, SamplerState state) const {
  uint32_t i = static_cast<uint32_t>(state);
  return sampler < kMaxSamplers && i < kSamplerStateCount ? samplerStates_[sampler][i] : 0;
}

Result DeviceCommon::SetTexture(uint32_t stage, Texture* texture) {
  if (stage >= kMaxSamplers) return Result::InvalidCall;
  auto* t = static_cast<TextureImpl*>(texture);
  // A bound texture is a live one: releasing a texture unbinds it.
  if (textures_[stage] == t) return Result::Ok;
  // The set lookup comes after the test for an unchanged binding, so rebinding the same texture
  // costs one comparison.
  if (t && !textureSet_.count(t)) return Result::InvalidCall;
  textures_[stage] = t;
  ApplyTexture(stage, t);
  return Result::Ok;
}

Texture* DeviceCommon::GetTexture(uint32_t stage) const { return stage < kMaxSamplers ? textures_[stage] : nullptr; }

Result DeviceCommon::SetLight(uint32_t index, const Light& light) {
  if (index >= kMaxLights) return Result::InvalidCall;
  // The lightSet_ test makes the first call count even when the light equals the default already
  // stored, because GetLight and LightEnable depend on that flag.
  if (lightSet_[index] && lights_[index] == light) return Result::Ok;
  lights_[index] = light;
  lightSet_[index] = true;
  ApplyLight(index);
  return Result::Ok;
}

Result DeviceCommon::GetLight(uint32_t index, Light& light) const {
  // A light that has been neither set nor enabled has no value to report, though lights_ holds a
  // default one.
  if (index >= kMaxLights || !lightSet_[index]) return Result::InvalidCall;
  light = lights_[index];
  return Result::Ok;
}

// Touching an undefined light defines it, even when the call turns it off. In that case the on
// flag is already false, so the function returns before reaching the backend.
Result DeviceCommon::LightEnable(uint32_t index, bool enable) {
  if (index >= kMaxLights) return Result::InvalidCall;
  if (!lightSet_[index]) {  // Direct3D enables a default white directional light
    lights_[index] = Light{};
    lights_[index].diffuse = {1, 1, 1, 0};
    lightSet_[index] = true;
  }
  if (lightOn_[index] == enable) return Result::Ok;
  lightOn_[index] = enable;
  ApplyLight(index);
  return Result::Ok;
}

bool DeviceCommon::LightEnabled(uint32_t index) const { return index < kMaxLights && lightOn_[index]; }

Result DeviceCommon::SetMaterial(const Material& material) {
  if (material == material_) return Result::Ok;
  material_ = material;
  ApplyMaterial();
  return Result::Ok;
}

Result DeviceCommon::SetClipPlane(uint32_t index, const float plane[4]) {
  if (index >= kMaxClipPlanes || !plane) return Result::InvalidCall;
  // Copied into an array so that the comparison below goes over the values; comparing the pointer
  // would say nothing about the contents.
  std::array<float, 4> p{plane[0], plane[1], plane[2], plane[3]};
  if (p == clipPlanes_[index]) return Result::Ok;
  clipPlanes_[index] = p;
  ApplyClipPlane(index);
  return Result::Ok;
}

Result DeviceCommon::SetScissorRect(const Rect& rect) {
  if (rect.left == scissor_.left && rect.top == scissor_.top && rect.right == scissor_.right &&
      rect.bottom == scissor_.bottom)
    return Result::Ok;
  scissor_ = rect;
  ApplyScissor();
  return Result::Ok;
}

Result DeviceCommon::SetFVF(uint32_t fvf) {
  // Setting the current FVF again reuses the stored layout instead of decoding the bits. The call
  // still matters, because it clears the declaration.
  const VertexLayout layout = fvf == fvf_ ? fvfLayout_ : LayoutOf(fvf);
  // An FVF of 0 is let through as "none", although its stride is 0 as well. A refused FVF leaves
  // the current one and the declaration in place.
  if (fvf != 0 && layout.stride == 0) return Result::InvalidCall;
  fvf_ = fvf;
  fvfLayout_ = layout;
  declaration_ = nullptr;
  return Result::Ok;
}

Result DeviceCommon::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride) {
  if (stream != 0) return Result::InvalidCall;
  // A buffer of this device's that still lives: its slabs say so before
  // anything of it is read (a set of every buffer's address cost a cache
  // miss of its own on each buffer switch).
  if (buffer && !VertexBufferImpl::Exists(buffer)) return Result::InvalidCall;
  auto* b = static_cast<VertexBufferImpl*>(buffer);
  // `device` is null in a buffer whose device has gone, so this turns away orphans along with the
  // buffers of other devices. A null buffer passes and unbinds the stream. A stride of 0 is
  // accepted here and refused when drawing.
  if (b && (b->device != this || offset > b->Length())) return Result::InvalidCall;
  stream_ = StreamSource{b, offset, stride};
  return Result::Ok;
}

Result DeviceCommon::SetIndices(IndexBuffer* buffer) {
  if (buffer && !IndexBufferImpl::Exists(buffer)) return Result::InvalidCall;
  auto* b = static_cast<IndexBufferImpl*>(buffer);
  if (b && b->device != this) return Result::InvalidCall;
  indices_ = b;
  return Result::Ok;
}

// The layout of the next draw: the declaration's when one is set. A
// declaration without a fixed-function form draws only through a program
// with a vertex shader; its stride stands for the bytes the elements span.
void DeviceCommon::CurrentLayout(DrawCall& c) const {
  if (!declaration_) {
    c.layout = fvfLayout_;
    return;
  }
  // Copied for the backend as well, since a shader may read elements that the fixed-function
  // layout does not describe.
  c.declaration = declaration_;
  c.layout = declaration_->Layout();
  if (c.layout.stride == 0 && program_ && ProgramHasVertexShader(*program_)) {
    c.layout = VertexLayout{};
    c.layout.stride = declaration_->Span();
    // A nominal value to pass the test for a missing position in CommonDraw; the shader finds its
    // inputs through the declaration.
    c.layout.position = 0;
  }
}

// Every draw is checked here against the memory it will read, so a bad count
// from a caller is refused instead of reading past a buffer.
Result DeviceCommon::CommonDraw(DrawCall& call) {
  // A draw of nothing succeeds even without a target, while a real draw without one is refused.
  if (!target_ || call.primitiveCount == 0) return call.primitiveCount == 0 ? Result::Ok : Result::InvalidCall;
  if (call.layout.stride == 0 || call.layout.position < 0) return Result::InvalidCall;
  if (call.primitiveCount > caps_.maxPrimitiveCount) return Result::InvalidCall;
  // Skipped draws are counted like real ones, so the statistics do not depend on skipping.
  ++stats_.drawCalls;
  stats_.primitives += call.primitiveCount;
  if (SkipsTargetDrawing()) return Result::Ok;
  // Marks the target's CPU copy as out of date, so the next lock or read goes back to the backend.
  // It must come before BackendDraw: the null device draws nothing and sets the copy valid again
  // from inside that call.
  target_->GpuChanged();
  return BackendDraw(call);
}

Result DeviceCommon::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t count) {
  if (!stream_.buffer || stream_.stride == 0) return Result::InvalidCall;
  DrawCall c;
  c.type = type;
  c.primitiveCount = count;
  c.vertexCount = VerticesFor(type, count);
  CurrentLayout(c);
  c.stride = stream_.stride;
  // The layout must fit within one stride, or vertices would overlap the next one and the bounds
  // check below would not hold.
  if (c.layout.stride > static_cast<int32_t>(c.stride)) return Result::InvalidCall;
  // Summed in 64 bits. The last vertex needs just the bytes its layout covers, not a whole stride:
  // 4 vertices with stride 32 and layout 24 end at 128 - 32 + 24 = 120, so a buffer of 120 bytes
  // is enough.
  uint64_t end = stream_.offset + (static_cast<uint64_t>(startVertex) + c.vertexCount) * c.stride;
  if (c.vertexCount && end - c.stride + c.layout.stride > stream_.buffer->Length()) return Result::InvalidCall;
  c.buffer = stream_.buffer;
  c.bufferOffset = stream_.offset + startVertex * c.stride;
  return CommonDraw(c);
}

Result DeviceCommon::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                          uint32_t numVertices, uint32_t startIndex, uint32_t count) {
  DrawCall c;
  Result checked = PrepareIndexed(c, type, baseVertex, minIndex, numVertices, startIndex, count);
  return checked == Result::Ok ? CommonDraw(c) : checked;
}

// Draws many index ranges that share the current state as one backend call. The base class
// version, which takes runs singly, is used for one run or when the backend cannot do this. Bad
// runs are left out and reported by InvalidCall at the end, while the good ones are still drawn.
Result DeviceCommon::DrawIndexedRuns(PrimitiveType type, const IndexedRun* runs, uint32_t runCount) {
  if (runCount == 0) return Result::Ok;
  if (!runs) return Result::InvalidCall;
  if (runCount == 1 || !BackendDrawsRuns()) return Device::DrawIndexedRuns(type, runs, runCount);
  // Every run is checked as its own draw would be; the refused ones are left out.
  if (!target_) return Result::InvalidCall;
  DrawCall first;
  bool any = false, refused = false;
  uint64_t primitives = 0;
  // The list is a member so that its memory is reused from call to call. The DrawCall points at
  // it, so the backend must be done with it when BackendDraw returns.
  runScratch_.clear();
  for (uint32_t i = 0; i < runCount; ++i) {
    const IndexedRun& r = runs[i];
    DrawCall c;
    if (PrepareIndexed(c, type, r.baseVertex, r.minIndex, r.numVertices, r.startIndex, r.count) != Result::Ok ||
        c.primitiveCount > caps_.maxPrimitiveCount || c.layout.stride == 0 || c.layout.position < 0) {
      refused = true;
      continue;
    }
    // An empty run is neither drawn nor an error, as in CommonDraw.
    if (c.primitiveCount == 0) continue;
    // Pre-transformed vertices are converted per draw: one draw each.
    if (c.layout.pretransformed) return Device::DrawIndexedRuns(type, runs, runCount);
    // The first good run supplies the shared state: buffers, strides, layout and formats do not
    // vary, as they come from the device. Its offset, count and base vertex are its own; those of
    // each run are in the list.
    if (!any) first = c;
    any = true;
    primitives += c.primitiveCount;
    runScratch_.push_back(DrawCall::Run{c.indexOffset, c.vertexCount, c.baseVertex});
  }
  const Result result = refused ? Result::InvalidCall : Result::Ok;
  if (!any) return result;
  // With a single run left, `first` already describes it completely and is drawn as an ordinary
  // call.
  if (runScratch_.size() > 1) first.runs = &runScratch_;
  ++stats_.drawCalls;
  stats_.primitives += primitives;
  if (SkipsTargetDrawing()) return result;
  target_->GpuChanged();
  const Result drawn = BackendDraw(first);
  // A backend failure takes precedence over the note that some runs were refused.
  return drawn == Result::Ok ? result : drawn;
}

// Checks an indexed draw against the bound buffers and fills in the DrawCall without drawing or
// changing the device's state, so both DrawIndexedPrimitive and DrawIndexedRuns can use it.
// CommonDraw's tests on target, layout and primitive limit are left to the callers.
Result DeviceCommon::PrepareIndexed(DrawCall& c, PrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                                    uint32_t numVertices, uint32_t startIndex, uint32_t count) const {
  if (!stream_.buffer || stream_.stride == 0 || !indices_) [[unlikely]] return Result::InvalidCall;
  c.type = type;
  c.primitiveCount = count;
  c.vertexCount = VerticesFor(type, count);
  CurrentLayout(c);
  c.stride = stream_.stride;
  if (c.layout.stride > static_cast<int32_t>(c.stride)) return Result::InvalidCall;
  uint32_t isize = indices_->IndexFormat() == Format::Index32 ? 4 : 2;
  if ((static_cast<uint64_t>(startIndex) + c.vertexCount) * isize > indices_->Length()) return Result::InvalidCall;
  // Every index must address a vertex inside the buffer. When every index
  // the buffer holds does, the range drawn needs no walk.
  const uint8_t* ip = indices_->data.data() + static_cast<size_t>(startIndex) * isize;
  // The number of vertices that fit, where the last may lack its padding: 120 bytes with stride 32
  // and layout 24 give (120 + 8) / 32 = 4. The first subtraction cannot wrap, because
  // SetStreamSource refuses offsets past the end and the layout fits the stride.
  uint64_t vcount = (stream_.buffer->Length() - stream_.offset + c.stride - c.layout.stride) / c.stride;
  // Signed 64-bit arithmetic, because baseVertex may be negative: index 5 with base -6 gives -1
  // and is refused instead of wrapping to a large number.
  auto inside = [&](uint32_t v) {
    int64_t at = static_cast<int64_t>(v) + baseVertex;
    return at >= 0 && static_cast<uint64_t>(at) < vcount;
  };
  uint32_t smallest = 0, largest = 0;
  bool exact = true;
  // False while the index buffer is locked, which sends the draw to the walk below.
  bool known = indices_->IndexRange(smallest, largest, exact);
  // Bounds widened by writes may hold an index no longer there: walked again
  // only when they would send this draw to the index-by-index check.
  if (known && !exact && !(inside(smallest) && inside(largest))) [[unlikely]]
    known = indices_->ExactIndexRange(smallest, largest);
  if (!(known && inside(smallest) && inside(largest))) [[unlikely]] {
    // Reached when the buffer's overall range does not fit, though the part being drawn may: a
    // shared index buffer can hold larger indices meant for another vertex buffer. The walk judges
    // just the indices this draw uses and stops at the first bad one.
    smallest = UINT32_MAX;
    largest = 0;
    for (uint32_t i = 0; i < c.vertexCount; ++i) {
      uint32_t v = isize == 4 ? reinterpret_cast<const uint32_t*>(ip)[i] : reinterpret_cast<const uint16_t*>(ip)[i];
      if (!inside(v)) return Result::InvalidCall;
      smallest = std::min(smallest, v);
      largest = std::max(largest, v);
    }
    // With no indices walked the minimum still has its starting value, so the range is set to 0 to
    // 0.
    if (c.vertexCount == 0) smallest = 0;
  }
  // On the fast path these are the bounds of the whole buffer, possibly widened by writes, so they
  // enclose this draw's indices without being tight. After the walk they are exact for the draw.
  c.smallestIndex = smallest;
  c.largestIndex = largest;
  c.buffer = stream_.buffer;
  c.bufferOffset = stream_.offset;
  c.indexed = true;
  c.indexBuffer = indices_;
  c.indexOffset = startIndex * isize;
  c.indexFormat = indices_->IndexFormat();
  c.baseVertex = baseVertex;
  c.minIndex = minIndex;
  c.numVertices = numVertices;
  return Result::Ok;
}

// Draws from the caller's memory instead of a bound buffer. No length is passed, so the caller
// must supply at least as many vertices as the primitive count needs, each `stride` bytes apart.
// Checks made up to the layout test leave the bound stream in place.
Result DeviceCommon::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) {
  if (!vertices || stride == 0) return Result::InvalidCall;
  DrawCall c;
  c.type = type;
  c.primitiveCount = count;
  c.vertexCount = VerticesFor(type, count);
  CurrentLayout(c);
  if (c.layout.stride > static_cast<int32_t>(stride)) return Result::InvalidCall;
  c.stride = stride;
  c.vertices = static_cast<const uint8_t*>(vertices);
  // Direct3D unbinds stream 0 and the indices after a user-pointer draw.
  stream_ = StreamSource{};
  indices_ = nullptr;
  return CommonDraw(c);
}

Result DeviceCommon::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                            uint32_t count, const void* indices, Format indexFormat,
                                            const void* vertices, uint32_t stride) {
  if (!vertices || !indices || stride == 0) return Result::InvalidCall;
  if (indexFormat != Format::Index16 && indexFormat != Format::Index32) return Result::InvalidCall;
  DrawCall c;
  c.type = type;
  c.primitiveCount = count;
  c.vertexCount = VerticesFor(type, count);
  CurrentLayout(c);
  if (c.layout.stride > static_cast<int32_t>(stride)) return Result::InvalidCall;
  // Indices must stay inside [minIndex, minIndex + numVertices): the caller's array.
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    // Both formats are widened to 32 bits so that one range check serves for both.
    uint32_t v = indexFormat == Format::Index32 ? static_cast<const uint32_t*>(indices)[i]
                                                : static_cast<const uint16_t*>(indices)[i];
    // The upper end is summed in 64 bits, since minIndex + numVertices may pass the 32-bit limit.
    // The range is half-open: minIndex 10 with 5 vertices allows 10 to 14.
    if (v < minIndex || v >= static_cast<uint64_t>(minIndex) + numVertices) return Result::InvalidCall;
  }
  c.stride = stride;
  c.vertices = static_cast<const uint8_t*>(vertices);
  c.indexed = true;
  c.indices = indices;
  c.indexFormat = indexFormat;
  c.minIndex = minIndex;
  c.numVertices = numVertices;
  // Unbinds the stream and indices for the same reason as DrawPrimitiveUP, and after the checks,
  // so a refused index list leaves them bound.
  stream_ = StreamSource{};
  indices_ = nullptr;
  return CommonDraw(c);
}

// ---------------------------------------------------------------------------
// The null backend: state only; clears reach the CPU copy of the target so
// that logic tests can read pixels back, draws are counted.

namespace {
class NullDevice final : public DeviceCommon {
 public:
  explicit NullDevice(const PresentParams& params) : DeviceCommon(params) {
    caps_.hardware = false;
    caps_.description = "Null device";
    caps_.deviceType = devicetype::kNullReference;
    // Comes last, once the caps are filled in. The hooks it calls reach this class's overrides,
    // because the base constructor has already finished.
    Initialise();
  }
  bool IsNull() const override { return true; }

 protected:
  // Receives a rectangle that Clear has already clipped to the target and found not empty. Depth
  // and stencil values have no storage here, so a clear without the colour flag does nothing.
  void BackendClear(const Rect& r, uint32_t flags, uint32_t colour, float, uint32_t) override {
    if (!(flags & clear::kTarget)) return;
    auto* t = Target();
    const Format format = t->Desc().format;
    const int32_t bpp = FormatBytes(format);
    // The fast fill is valid only if EncodePixel writes exactly one pixel's worth of bytes.
    // G16R16, for instance, has 4 bytes per pixel but no encoder case, so it takes the slow loop
    // and its pixels stay as they were.
    if (EncodedBytes(format) != bpp) {
      for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
          EncodePixel(format, colour, t->Bytes() + static_cast<size_t>(y) * t->Pitch() + x * bpp);
      return;
    }
    // Every pixel of the rectangle gets the same bytes: encode the colour
    // once, fill the first row with it and copy that row down.
    uint8_t pixel[4] = {};
    EncodePixel(format, colour, pixel);
    const size_t rowBytes = static_cast<size_t>(r.right - r.left) * bpp;
    uint8_t* first = t->Bytes() + static_cast<size_t>(r.top) * t->Pitch() + static_cast<size_t>(r.left) * bpp;
    // The colour is copied as one 4-byte or 2-byte unit through memcpy, which makes no demand on
    // the alignment of the row.
    if (bpp == 4) {
      uint32_t word;
      std::memcpy(&word, pixel, 4);
      for (size_t x = 0; x < rowBytes; x += 4) std::memcpy(first + x, &word, 4);
    } else if (bpp == 2) {
      uint16_t half;
      std::memcpy(&half, pixel, 2);
      for (size_t x = 0; x < rowBytes; x += 2) std::memcpy(first + x, &half, 2);
    } else {
      std::memset(first, pixel[0], rowBytes);
    }
    // Starts at the second row, since the first is the source of the copies.
    for (int32_t y = r.top + 1; y < r.bottom; ++y)
      std::memcpy(t->Bytes() + static_cast<size_t>(y) * t->Pitch() + static_cast<size_t>(r.left) * bpp, first, rowBytes);
  }
  Result BackendPresent(const Rect*, const Rect*) override { return Result::Ok; }
  // Scales by picking the nearest source pixel, whatever smoothing was asked for. Going through
  // 32-bit colour lets the two formats differ.
  void BackendBlit(SurfaceImpl& s, const Rect& sr, SurfaceImpl& d, const Rect& dr, bool) override {
    int32_t sb = FormatBytes(s.Desc().format), db = FormatBytes(d.Desc().format);
    int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top, sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x) {
        // The integer division rounds down: stretching 4 pixels to 8 reads source columns 0, 0, 1,
        // 1, 2, 2, 3, 3. Shrinking 8 to 4 reads 0, 2, 4, 6.
        int32_t sx = sr.left + x * sw / dw, sy = sr.top + y * sh / dh;
        uint32_t p = DecodePixel(s.Desc().format, s.Bytes() + static_cast<size_t>(sy) * s.Pitch() + sx * sb);
        EncodePixel(d.Desc().format, p, d.Bytes() + static_cast<size_t>(dr.top + y) * d.Pitch() + (dr.left + x) * db);
      }
  }
  Result BackendDraw(const DrawCall& call) override {
    Target()->SetCpuValid(true);  // nothing is drawn: the CPU copy stays right
    (void)call;
    return Result::Ok;
  }
};
}  // namespace

// Applies the same size rule as Reset and answers with null, since a constructor could not return
// a failure.
std::unique_ptr<Device> CreateNullDevice(const PresentParams& params) {
  if (params.backBufferWidth == 0 || params.backBufferHeight == 0) return nullptr;
  return std::make_unique<NullDevice>(params);
}

}  // namespace platform

namespace platform {

bool SetDrawingSkipped(Device* device, bool skip) {
  if (!AsCommon(device)) return false;
  // AsCommon has just confirmed the type, so the static cast is valid. It is used because AsCommon
  // returns a pointer to const.
  static_cast<DeviceCommon*>(device)->SetDrawingSkipped(skip);
  return true;
}

// A null device, or one of another kind, counts as not skipping.
bool DrawingSkipped(const Device* device) {
  const DeviceCommon* common = AsCommon(device);
  return common && common->DrawingSkipped();
}

bool TargetDrawingSkipped(const Device* device) {
  const DeviceCommon* common = AsCommon(device);
  return common && common->TargetDrawingSkipped();
}

}  // namespace platform
