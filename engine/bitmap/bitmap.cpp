/*
 * Keeps a numbered set of drawing surfaces and carries out the bitmap commands on them. The
 * commands share one module state, which PassCoreData fills with the display's format and a record
 * for bitmap 0, so it has to run before they do. Pixel commands look a record up by number, lock
 * its colour surface and work on the CPU, while SetCurrentBitmap makes a surface the device's
 * render target and notes it in the core data. A surface that is the current target is swapped for
 * the back buffer before its record is deleted or rebuilt.
 */
#include "engine/bitmap/bitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/id_list.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"

namespace engine::bitmap {

namespace {

using platform::Format;
namespace pimg = platform::image;

// The highest number accepted; the range checks compare with >, so 22,000,000 itself is valid.
constexpr int32_t kMaxBitmap = 22000000;

// One numbered bitmap. The record owns its surfaces, so removing it from the list releases them,
// and no pointer to them may outlive it.
struct BitmapRecord {
  std::unique_ptr<platform::Surface> colour;  // null for bitmap 0 (the back buffer)
  // Null for bitmap 0, for system-memory bitmaps, and when the device accepts none of the depth
  // formats; the bitmap is still usable as a target then.
  std::unique_ptr<platform::Surface> depth;
  int32_t width = 0, height = 0, bitsPerPixel = 0;
  // Each mirror or flip toggles its flag, so doing it twice brings back both the pixels and a 0.
  bool mirrored = false, flipped = false;
  // The percentage of the last fade, not the sum of several: two fades of 50 leave 50 here
  // although the pixels are at about a quarter.
  int32_t fadeLevel = 0;
  bool extra = false;
};

// State shared by the whole module. The display fields hold their 32-bit defaults until
// PassCoreData finds a back buffer to read them from.
struct BitmapModule {
  core::IdList<BitmapRecord> bitmaps;
  Format displayFormat = Format::X8R8G8B8;
  int32_t displayBits = 32;
  int32_t bytesPerPixel = 4;
  bool systemMemory = false;
  core::CoreData* core = nullptr;
  core::ErrorHandlerState* errors = nullptr;
};

// The state is built on the first call, so it exists however early another module calls in.
BitmapModule& M() {
  static BitmapModule module;
  return module;
}

void Raise(int32_t code) { core::RaiseRunTimeError(code); }

// Asks the core's link table for the device on each call and keeps no copy, so a device made anew
// is picked up. Gives null while the core, its links or the display entry are missing, and callers
// must check.
platform::Device* Device() {
  core::CoreData* core = M().core ? M().core : core::GetCoreData();
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  return core->Links->display.GetDirect3DDevice();
}

// The back buffer noted in the core data wins; the device is asked only when there is none.
platform::Surface* BackBuffer() {
  if (M().core && M().core->BackBuffer) return M().core->BackBuffer;
  platform::Device* d = Device();
  return d ? d->GetBackBuffer() : nullptr;
}

platform::Surface* ColourSurface(int32_t number, BitmapRecord& r) { return number == 0 ? BackBuffer() : r.colour.get(); }

// The lookup of every command: 1001 out of range, 1002 missing.
BitmapRecord* Find(int32_t bitmap) {
  if (bitmap < 0 || bitmap > kMaxBitmap) {
    Raise(1001);
    return nullptr;
  }
  BitmapRecord* r = M().bitmaps.Find(bitmap);
  if (!r) Raise(1002);
  return r;
}

// Finds a depth format by trying to create a surface in each, in order of preference; the first
// success wins. The trial surface is dropped at once and MakeBitmap creates the one it keeps.
Format ChooseDepthFormat(platform::Device& d, uint32_t width, uint32_t height) {
  for (Format f : {Format::D24S8, Format::D16Lockable, Format::D32, Format::D15S1, Format::D16, Format::D24X8,
                   Format::D24X4S4})
    if (d.CreateDepthStencilSurface(width, height, f)) return f;
  return Format::Unknown;
}

// A depth equal to the display's gets the display's exact format, which may be another layout of
// the same size. Otherwise 16 gives R5G6B5, 32 gives X8R8G8B8, and a depth such as 24 gives
// Unknown.
Format FormatForBits(int32_t bits) {
  if (bits == M().displayBits) return M().displayFormat;
  return bits == 16 ? Format::R5G6B5 : bits == 32 ? Format::X8R8G8B8 : Format::Unknown;
}

// Makes the surfaces of a new bitmap (replacing the old record); null when the device refuses.
BitmapRecord* MakeBitmap(int32_t bitmap, int32_t width, int32_t height, Format format) {
  // The record joins the list only at the very end, so a failure on the way leaves an existing
  // bitmap of this number as it was.
  platform::Device* d = Device();
  if (!d || width <= 0 || height <= 0) return nullptr;
  auto r = std::make_unique<BitmapRecord>();
  uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  if (M().systemMemory) {
    r->colour = d->CreateOffscreenPlainSurface(w, h, format);
  } else {
    r->colour = d->CreateRenderTarget(w, h, format, true);
    // A depth surface is optional: if no format works the bitmap is made without one, whereas a
    // missing colour surface fails the whole call.
    Format depth = ChooseDepthFormat(*d, w, h);
    if (depth != Format::Unknown) r->depth = d->CreateDepthStencilSurface(w, h, depth);
  }
  if (!r->colour) return nullptr;
  r->width = width;
  r->height = height;
  r->bitsPerPixel = platform::FormatBits(format);
  return M().bitmaps.Add(bitmap, std::move(r));
}

// A surface locked for the span of a scope; `bits` is null when it would not lock.
class Locked {
 public:
  // Takes the description after a successful lock. If the lock fails the pointer is cleared, which
  // makes Ok() false and keeps the destructor from unlocking what was never locked.
  Locked(platform::Surface* surface, uint32_t flags) : surface_(surface) {
    if (surface_ && surface_->Lock(rect_, nullptr, flags) == platform::Result::Ok) {
      desc_ = surface_->Desc();
      bytes_ = pimg::PixelBytes(desc_.format);
    } else {
      surface_ = nullptr;
    }
  }
  ~Locked() {
    if (surface_) surface_->Unlock();
  }
  // A copy would unlock the same surface a second time when it goes out of scope.
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  // Must be checked before Row or Pixel. A surface that locked but whose format has no known pixel
  // size also counts as not Ok, yet is still unlocked at the end.
  bool Ok() const { return surface_ != nullptr && bytes_ > 0; }
  // Rows are found by the pitch, which can be larger than width times pixel size. No bounds check
  // is made here.
  uint8_t* Row(uint32_t y) const { return static_cast<uint8_t*>(rect_.bits) + static_cast<size_t>(y) * rect_.pitch; }
  uint8_t* Pixel(uint32_t x, uint32_t y) const { return Row(y) + static_cast<size_t>(x) * bytes_; }
  const platform::SurfaceDesc& Desc() const { return desc_; }
  int32_t Bytes() const { return bytes_; }

 private:
  platform::Surface* surface_;
  platform::LockedRect rect_;
  platform::SurfaceDesc desc_;
  int32_t bytes_ = 0;
};

// Fetches a raw pixel without converting it. Callers admit pixels of 2 or 4 bytes only; the 2-byte
// case puts the low byte first, so bytes 1F F8 become 0xF81F.
uint32_t Read(const Locked& l, uint32_t x, uint32_t y) {
  uint8_t* p = l.Pixel(x, y);
  if (l.Bytes() == 4) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  return static_cast<uint32_t>(p[0] | (p[1] << 8));
}
// The reverse of Read, with the same limit to 2 or 4 bytes; the upper half of v is dropped for
// 2-byte pixels.
void Write(const Locked& l, uint32_t x, uint32_t y, uint32_t v) {
  uint8_t* p = l.Pixel(x, y);
  if (l.Bytes() == 4) std::memcpy(p, &v, 4);
  else p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
}

// Channel layouts of raw pixels: shift and width of each channel.
struct Channel {
  int shift, bits;
};
// Lists the channels that fading and blurring treat one at a time. Two-byte pixels are taken as
// 5-6-5 and have no alpha entry, whatever withAlpha says; at most four channels come back, which
// BlurBitmap's sums rely on.
std::vector<Channel> Channels(int32_t bytes, bool withAlpha) {
  if (bytes == 4) {
    std::vector<Channel> c = {{16, 8}, {8, 8}, {0, 8}};
    if (withAlpha) c.push_back({24, 8});
    return c;
  }
  return {{11, 5}, {5, 6}, {0, 5}};
}

// Writes ARGB pixels into the surface at its top-left corner, cut to both sizes.
void WritePicture(platform::Surface* surface, const std::vector<uint32_t>& argb, uint32_t w, uint32_t h) {
  Locked l(surface, 0);
  if (!l.Ok()) return;
  // Only the loops are cut to the smaller size. The source index still steps by the picture's full
  // width w, otherwise each row after the first would start in the wrong place.
  uint32_t cw = std::min(w, l.Desc().width), ch = std::min(h, l.Desc().height);
  for (uint32_t y = 0; y < ch; ++y)
    for (uint32_t x = 0; x < cw; ++x) pimg::WritePixel(l.Desc().format, argb[static_cast<size_t>(y) * w + x], l.Pixel(x, y));
}

}  // namespace

// ---------------------------------------------------------------------------
// Module entries

int32_t Constructor() { return 1; }

// Points the device back at the back buffer while the records still exist, then drops them all.
// Bitmap 0's record goes too, so commands raise 1002 until PassCoreData adds it again.
void Destructor() {
  platform::Device* d = Device();
  if (d && M().core && M().core->CurrentBitmap != 0) SetCurrentBitmap(0);
  M().bitmaps.Clear();
}

void SetErrorHandler(core::ErrorHandlerState* state) { M().errors = state; }

void PassCoreData(core::CoreData* core) {
  BitmapModule& m = M();
  // Set before BackBuffer() is called, because that looks in M().core first.
  m.core = core;
  platform::Surface* back = BackBuffer();
  if (back) {
    m.displayFormat = back->Desc().format;
    m.displayBits = platform::FormatBits(m.displayFormat);
    m.bytesPerPixel = m.displayBits / 8;
  }
  // Bitmap 0 gets a record of sizes only. They are a snapshot, taken from the back buffer or else
  // from the core's display size, and are refreshed by another call of PassCoreData.
  auto zero = std::make_unique<BitmapRecord>();
  if (back) {
    zero->width = static_cast<int32_t>(back->Desc().width);
    zero->height = static_cast<int32_t>(back->Desc().height);
  } else if (core) {
    zero->width = core->DisplayWidth;
    zero->height = core->DisplayHeight;
  }
  zero->bitsPerPixel = m.displayBits;
  m.bitmaps.Add(0, std::move(zero));
  if (core) {
    core->CurrentBitmap = 0;
    core->CurrentSurface = back;
  }
}

void RefreshD3D(int32_t mode) {
  if (mode == 0) {
    Destructor();
    return;
  }
  // Running the same core data through again rereads the display format and restores bitmap 0;
  // numbered bitmaps are not recreated.
  if (M().core) PassCoreData(M().core);
}

// ---------------------------------------------------------------------------
// Commands

void SetCurrentBitmap(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  platform::Device* d = Device();
  if (!r || !d) return;
  core::CoreData* core = M().core;
  if (bitmap == 0) {
    platform::Surface* back = BackBuffer();
    if (back) d->SetRenderTarget(0, back);
    // A null here takes the depth surface away, so one belonging to the previous bitmap does not
    // stay attached to the back buffer.
    d->SetDepthStencilSurface(core && core->DepthSurface ? core->DepthSurface : nullptr);
    if (core) {
      core->CurrentBitmap = 0;
      core->CurrentSurface = back;
    }
    return;
  }
  if (!r->colour) return;
  d->SetRenderTarget(0, r->colour.get());
  d->SetDepthStencilSurface(r->depth.get());
  if (core) {
    core->CurrentBitmap = bitmap;
    core->CurrentSurface = r->colour.get();
  }
}

int32_t GetCurrentBitmap() { return M().core ? M().core->CurrentBitmap : 0; }

// Replaces a bitmap of the same number and makes the new one current. Number 0 is refused, and a
// size of zero or less, or a refusal by the device, makes nothing and raises no error.
void CreateBitmap(int32_t bitmap, int32_t width, int32_t height) {
  if (bitmap < 1 || bitmap > kMaxBitmap) return Raise(1001);
  if (M().bitmaps.Contains(bitmap)) DeleteBitmap(bitmap);
  if (!MakeBitmap(bitmap, width, height, M().displayFormat)) return;
  SetCurrentBitmap(bitmap);
  // The clear acts on the current target, so it runs only once the switch is confirmed; otherwise
  // it would blacken whatever was current before. The colour is opaque black.
  if (platform::Device* d = Device(); d && M().core && M().core->CurrentBitmap == bitmap)
    d->Clear(0, nullptr, platform::clear::kTarget, 0xFF000000u, 1.0f, 0);
}

// Loads a picture into a new or existing bitmap and makes it current. Number 0 is allowed and
// draws the picture onto the back buffer.
void LoadBitmap(const char* file, int32_t bitmap) {
  if (bitmap < 0 || bitmap > kMaxBitmap) return Raise(1001);
  char path[core::kMaxPath] = {};
  // The core's path hooks take a plain char buffer, so they get a local copy; a null name becomes
  // empty and a long one is cut to fit.
  std::snprintf(path, sizeof path, "%s", file ? file : "");
  core::CoreData* core = M().core;
  if (core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  std::vector<uint8_t> bytes;
  std::optional<pimg::Picture> picture;
  if (platform::fs::ReadWholeFile(path, bytes)) picture = pimg::Decode(bytes.data(), bytes.size());
  // Called whether or not reading and decoding worked, and before the error return, so each
  // unscramble call is matched by a scramble call when both hooks are set.
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
  if (!picture) return Raise(1003);
  BitmapRecord* r = M().bitmaps.Find(bitmap);
  if (!r) r = MakeBitmap(bitmap, static_cast<int32_t>(picture->width), static_cast<int32_t>(picture->height), M().displayFormat);
  if (!r) return Raise(1003);
  // An existing bitmap keeps its size and takes the picture's top-left part.
  WritePicture(ColourSurface(bitmap, *r), picture->pixels, picture->width, picture->height);
  SetCurrentBitmap(bitmap);
}

void DeleteBitmap(int32_t bitmap) {
  if (bitmap < 1 || bitmap > kMaxBitmap) return Raise(1001);
  if (!Find(bitmap)) return;
  // The current bitmap must be released as target before its surfaces are destroyed.
  if (M().core && M().core->CurrentBitmap == bitmap) SetCurrentBitmap(0);
  M().bitmaps.Remove(bitmap);
  // A successful delete ends with the back buffer as target even when some other bitmap was
  // current.
  SetCurrentBitmap(0);
}

// Unlike the other queries it raises no error for a bad or missing number, and bitmap 0 counts as
// existing even without a record.
int32_t BitmapExists(int32_t bitmap) {
  if (bitmap == 0) return 1;
  return bitmap > 0 && bitmap <= kMaxBitmap && M().bitmaps.Contains(bitmap) ? 1 : 0;
}

// This and the following queries go through Find, so a bad number stores an error and the result
// is 0.
int32_t BitmapWidth(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  return r ? r->width : 0;
}
int32_t BitmapHeight(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  return r ? r->height : 0;
}
int32_t BitmapDepth(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  return r ? r->bitsPerPixel : 0;
}
int32_t BitmapMirrored(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  return r && r->mirrored ? 1 : 0;
}
int32_t BitmapFlipped(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  return r && r->flipped ? 1 : 0;
}
int32_t CurrentBitmapExists() { return BitmapExists(GetCurrentBitmap()); }
int32_t CurrentBitmapWidth() { return BitmapWidth(GetCurrentBitmap()); }
int32_t CurrentBitmapHeight() { return BitmapHeight(GetCurrentBitmap()); }
int32_t CurrentBitmapDepth() { return BitmapDepth(GetCurrentBitmap()); }
int32_t CurrentBitmapMirrored() { return BitmapMirrored(GetCurrentBitmap()); }
int32_t CurrentBitmapFlipped() { return BitmapFlipped(GetCurrentBitmap()); }

// Both lookups come before the from == to test, so copying a missing bitmap onto itself still
// raises its error.
void CopyBitmap(int32_t from, int32_t to) {
  BitmapRecord* a = Find(from);
  if (!a) return;
  BitmapRecord* b = Find(to);
  if (!b || from == to) return;
  int32_t w = std::min(a->width, b->width), h = std::min(a->height, b->height);
  CopyBitmapArea(from, 0, 0, w, h, to, 0, 0, w, h);
}

// Reads the source area into memory, then writes it to the destination by nearest-pixel sampling.
// Empty or reversed rectangles on either side do nothing.
void CopyBitmapArea(int32_t from, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t to, int32_t toLeft,
                    int32_t toTop, int32_t toRight, int32_t toBottom) {
  BitmapRecord* a = Find(from);
  if (!a) return;
  BitmapRecord* b = Find(to);
  platform::Device* d = Device();
  if (!b || !d) return;
  platform::Surface* source = ColourSurface(from, *a);
  platform::Surface* dest = ColourSurface(to, *b);
  if (!source || !dest) return;
  int32_t sw = right - left, sh = bottom - top;
  int32_t dw = toRight - toLeft, dh = toBottom - toTop;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  // The source area (within the surface) is read first, so a copy within
  // one bitmap sees the old pixels.
  platform::SurfaceDesc sd = source->Desc();
  // The area is cut for reading only. The sampling below still counts from the uncut left and top,
  // so with left = -2 the first two columns are skipped and the third shows source column 0,
  // keeping the picture in place.
  const platform::Rect area{std::max(left, 0), std::max(top, 0),
                            static_cast<int32_t>(std::min<int64_t>(right, sd.width)),
                            static_cast<int32_t>(std::min<int64_t>(bottom, sd.height))};
  if (area.left >= area.right || area.top >= area.bottom) return;
  const size_t areaWidth = static_cast<size_t>(area.right - area.left);
  std::vector<uint32_t> pixels = d->ReadPixels(source, area);
  // The indexing below assumes one value for each pixel of the area, so a failed or short read
  // ends the copy here.
  if (pixels.size() != areaWidth * static_cast<size_t>(area.bottom - area.top)) return;
  if (sw == dw) dh = sh;  // the same width copies the source's rows
  Locked l(dest, 0);
  if (!l.Ok()) return;
  for (int32_t y = 0; y < dh; ++y) {
    int64_t ty = static_cast<int64_t>(toTop) + y;
    int64_t sy = top + static_cast<int64_t>(y) * sh / dh;
    if (ty < 0 || ty >= l.Desc().height || sy < area.top || sy >= area.bottom) continue;
    for (int32_t x = 0; x < dw; ++x) {
      int64_t tx = static_cast<int64_t>(toLeft) + x;
      // Doubling a width of 4 to 8 gives source columns 0, 0, 1, 1, 2, 2, 3, 3. The product is
      // taken in 64 bits because two large sizes could overflow 32.
      int64_t sx = left + static_cast<int64_t>(x) * sw / dw;
      if (tx < 0 || tx >= l.Desc().width || sx < area.left || sx >= area.right) continue;
      pimg::WritePixel(l.Desc().format,
                       pixels[static_cast<size_t>(sy - area.top) * areaWidth + static_cast<size_t>(sx - area.left)],
                       l.Pixel(static_cast<uint32_t>(tx), static_cast<uint32_t>(ty)));
    }
  }
}

// Swaps pixels from both ends of each row towards the middle; with a width of 5, columns 0 and 4
// and then 1 and 3 change places, and column 2 stays.
void MirrorBitmap(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  if (!r) return;
  Locked l(ColourSurface(bitmap, *r), 0);
  if (!l.Ok() || (l.Bytes() != 2 && l.Bytes() != 4)) return;
  uint32_t w = l.Desc().width;
  for (uint32_t y = 0; y < l.Desc().height; ++y)
    for (uint32_t x = 0; x < w / 2; ++x) {
      uint32_t left = Read(l, x, y), right = Read(l, w - 1 - x, y);
      Write(l, x, y, right);
      Write(l, w - 1 - x, y, left);
    }
  r->mirrored = !r->mirrored;
}

// Swaps whole rows through a one-row buffer, so it needs no knowledge of the pixel layout and
// works for any pixel size. An odd middle row stays where it is.
void FlipBitmap(int32_t bitmap) {
  BitmapRecord* r = Find(bitmap);
  if (!r) return;
  Locked l(ColourSurface(bitmap, *r), 0);
  if (!l.Ok()) return;
  // The visible bytes of a row, without any padding the pitch adds.
  size_t rowBytes = static_cast<size_t>(l.Desc().width) * l.Bytes();
  std::vector<uint8_t> row(rowBytes);
  uint32_t h = l.Desc().height;
  for (uint32_t y = 0; y < h / 2; ++y) {
    std::memcpy(row.data(), l.Row(y), rowBytes);
    std::memcpy(l.Row(y), l.Row(h - 1 - y), rowBytes);
    std::memcpy(l.Row(h - 1 - y), row.data(), rowBytes);
  }
  r->flipped = !r->flipped;
}

// Scales each colour channel to a percentage of its present value, so fades build up: 200 at 50
// becomes 100, and then 50. Alpha is left alone.
void FadeBitmap(int32_t bitmap, int32_t percent) {
  BitmapRecord* r = Find(bitmap);
  if (!r || percent > 100 || percent < 0) return;
  Locked l(ColourSurface(bitmap, *r), 0);
  if (!l.Ok() || (l.Bytes() != 2 && l.Bytes() != 4)) return;
  std::vector<Channel> channels = Channels(l.Bytes(), false);
  for (uint32_t y = 0; y < l.Desc().height; ++y)
    for (uint32_t x = 0; x < l.Desc().width; ++x) {
      uint32_t v = Read(l, x, y);
      for (const Channel& c : channels) {
        uint32_t mask = ((1u << c.bits) - 1) << c.shift;
        // Division cuts down, so a 5-bit channel of 31 at 50 percent becomes 15. The result can't
        // exceed the channel's width because percent is at most 100.
        uint32_t value = ((v & mask) >> c.shift) * static_cast<uint32_t>(percent) / 100;
        v = (v & ~mask) | (value << c.shift);
      }
      Write(l, x, y, v);
    }
  r->fadeLevel = percent;
}

// Replaces each pixel by the average of a level by level square around it. Level 1 would change
// nothing, so the work starts at 2.
void BlurBitmap(int32_t bitmap, int32_t level) {
  BitmapRecord* r = Find(bitmap);
  if (!r || level > 9 || level <= 1) return;
  Locked l(ColourSurface(bitmap, *r), 0);
  if (!l.Ok() || (l.Bytes() != 2 && l.Bytes() != 4)) return;
  int32_t w = static_cast<int32_t>(l.Desc().width), h = static_cast<int32_t>(l.Desc().height);
  std::vector<Channel> channels = Channels(l.Bytes(), true);
  // Results collect here first; written straight to the surface, they would be read again as
  // neighbours of later pixels.
  std::vector<uint32_t> scratch(static_cast<size_t>(w) * h);
  // Level 3 spans -1 to 1 and level 4 spans -2 to 1, so even levels reach one pixel further left
  // and up.
  int32_t low = -(level / 2), high = level - 1 - level / 2;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t sums[4] = {};
      uint32_t count = 0;
      for (int32_t dy = low; dy <= high; ++dy)
        for (int32_t dx = low; dx <= high; ++dx) {
          int32_t sx = x + dx, sy = y + dy;
          // Neighbours outside the surface are left out of both sum and count, so a corner at
          // level 3 averages 4 pixels and edges do not darken. The pixel itself is always inside,
          // so count is never 0.
          if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
          uint32_t v = Read(l, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
          for (size_t c = 0; c < channels.size(); ++c) sums[c] += (v >> channels[c].shift) & ((1u << channels[c].bits) - 1);
          ++count;
        }
      uint32_t v = 0;
      for (size_t c = 0; c < channels.size(); ++c) v |= (sums[c] / count) << channels[c].shift;
      scratch[static_cast<size_t>(y) * w + x] = v;
    }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) Write(l, static_cast<uint32_t>(x), static_cast<uint32_t>(y), scratch[static_cast<size_t>(y) * w + x]);
}

void RotateBitmap(int32_t, int32_t) { Raise(116); }

// ---------------------------------------------------------------------------
// Memory-block partner

void GetBitmapData(int32_t bitmap, int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t** data,
                   int32_t* size, int32_t mode) {
  // Mode 0 frees a buffer handed out by an earlier call, matching the new[] below, and clears the
  // caller's pointer so that a second call does nothing.
  if (mode == 0) {
    if (data && *data) {
      delete[] *data;
      *data = nullptr;
    }
    return;
  }
  // Cleared before anything can fail, so a null pointer afterwards means no data. The other
  // outputs are left untouched on failure, and no error is raised.
  if (data) *data = nullptr;
  BitmapRecord* r = bitmap >= 0 && bitmap <= kMaxBitmap ? M().bitmaps.Find(bitmap) : nullptr;
  if (!r) return;
  Locked l(ColourSurface(bitmap, *r), platform::lock::kReadOnly);
  if (!l.Ok()) return;
  uint32_t w = l.Desc().width, h = l.Desc().height;
  size_t rowBytes = static_cast<size_t>(w) * l.Bytes();
  auto* buffer = new uint8_t[rowBytes * h];
  // Rows are packed without the surface's padding, the same layout that SetBitmapData expects.
  for (uint32_t y = 0; y < h; ++y) std::memcpy(buffer + rowBytes * y, l.Row(y), rowBytes);
  if (width) *width = static_cast<int32_t>(w);
  if (height) *height = static_cast<int32_t>(h);
  if (bitsPerPixel) *bitsPerPixel = l.Bytes() * 8;
  if (size) *size = static_cast<int32_t>(rowBytes * h);
  if (data) *data = buffer;
  else delete[] buffer;
}

// Writes packed rows into a bitmap, making or rebuilding it when its size or depth differs. Bitmap
// 0 is never rebuilt; it takes the part that fits, and only if its depth matches.
void SetBitmapData(int32_t bitmap, int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* data,
                   size_t size) {
  if (bitmap < 0 || bitmap > kMaxBitmap) return Raise(1001);
  if (!data || width <= 0 || height <= 0 || (bitsPerPixel != 16 && bitsPerPixel != 32)) return;
  size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bitsPerPixel / 8);
  // A 100 by 50 picture at 16 bits needs 200 * 50 = 10000 bytes; a smaller buffer is refused so
  // that the copy can't read past its end.
  if (rowBytes * static_cast<size_t>(height) > size) return;
  BitmapRecord* r = M().bitmaps.Find(bitmap);
  if (bitmap != 0 && (!r || r->width != width || r->height != height || r->bitsPerPixel != bitsPerPixel)) {
    bool wasCurrent = M().core && M().core->CurrentBitmap == bitmap;
    // Rebuilding destroys the old surfaces, so the device must let go of them first.
    if (wasCurrent) SetCurrentBitmap(0);
    r = MakeBitmap(bitmap, width, height, FormatForBits(bitsPerPixel));
  }
  if (!r) return;
  Locked l(ColourSurface(bitmap, *r), 0);
  if (!l.Ok() || l.Bytes() * 8 != bitsPerPixel) return;
  uint32_t rows = std::min(static_cast<uint32_t>(height), l.Desc().height);
  size_t copy = std::min(rowBytes, static_cast<size_t>(l.Desc().width) * l.Bytes());
  for (uint32_t y = 0; y < rows; ++y) std::memcpy(l.Row(y), data + rowBytes * y, copy);
}

// Publishes the module to the others through the link table; the drawing commands are not part of
// it.
void FillEntries(core::ModuleLinkTable& links) {
  core::BitmapEntries& e = links.bitmap;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.GetBitmapData = &GetBitmapData;
  e.SetBitmapData = &SetBitmapData;
}

}  // namespace engine::bitmap
