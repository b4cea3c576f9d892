/*
 * Keeps numbered pictures as device textures in one module-wide record list and serves both the
 * program's commands and the other modules' calls to them. A load finds the file's bytes (in the
 * packed store or on disk), decodes them or takes up a picture kept from an earlier load, builds a
 * texture by mode and adds the finished record. Grabs, raw data and resizes write pixels into a
 * texture directly. Positive numbers belong to the commands; negative ones are handed out to
 * textures loaded by file name. The core data has to be passed in before the first load, since the
 * default format is chosen from it, and the sprite hooks are linked after the constructor, which
 * clears them.
 */
#include "engine/image/image.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/id_list.h"
#include "engine/image/image_store.h"
#include "engine/image/picture_cache.h"
#include "platform/cursor.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"

namespace engine::image {

namespace {

using platform::Format;
namespace pimg = platform::image;

// Bounds the numbers that commands may use. Loader textures lie below zero and so can't collide
// with a command's image.
constexpr int32_t kMaxImage = 22000000;
constexpr int32_t kIconSide = 48;

// The size here is the picture's, which can differ from the texture's: a 300 x 200 picture may sit
// in a 512 x 256 texture. The record owns the texture, so texture pointers handed out elsewhere
// end with it.
struct ImageRecord {
  std::unique_ptr<platform::Texture> texture;
  std::vector<uint8_t> dataBuffer;  // released with the record; the library leaves it empty
  std::intptr_t userPointer = 0;
  int32_t userValue = 0;
  int32_t width = 0, height = 0, bitsPerPixel = 0;
  // True between LockImage and UnlockImage. The pitch and bits below hold usable values only
  // during that time.
  bool locked = false;
  // The share of the texture's width and height that the picture covers: 1 when it is stretched
  // over the whole, less when it sits in the top-left corner. ReadPicture uses them to find the
  // picture's edge again.
  float uScale = 1.0f, vScale = 1.0f;
  int32_t lockedPitch = 0;
  uint8_t* lockedBits = nullptr;
  // The file name is kept as the caller wrote it, because FindLoaderImage compares against that
  // spelling. The full path has the working folder put in front.
  std::string fullPath, fileName;
  // A cube or volume file keeps all its surfaces here: the device offers 2D
  // textures only, so the texture holds the first face or slice.
  std::optional<pimg::DdsFile> surfaces;
};

// The module's whole state, with no locking around it.
struct ImageModule {
  core::IdList<ImageRecord> images;
  Format defaultFormat = Format::A8R8G8B8;
  // The key carries full alpha, so a pixel has to be opaque as well as of that colour to be keyed
  // out.
  uint32_t colorKey = 0xFF000000u;
  int32_t libraryFlag = 1;
  int32_t libraryMode = 9;
  int32_t memoryMode = 0;
  core::CoreData* core = nullptr;
  core::ErrorHandlerState* errors = nullptr;
  // The sprite module's two functions, null until LinkSprites copies them. Each use tests for null
  // first, so images work without sprites.
  void (*pasteHook)(int32_t, int32_t, int32_t, float, float, int32_t) = nullptr;
  void (*imagesChangedHook)() = nullptr;
  // Stands in for the 3D-object library's export that drops a texture from
  // its objects; that library is never loaded here, so it stays empty unless
  // SetTextureReferenceHook installs one.
  void (*textureRefHook)(platform::Texture*) = nullptr;
  // Holds the text that GetImageFileName returns, so the pointer outlives the record it came from.
  std::string fileNameResult;
  // The packed image store: -1 closed, 0 collecting what the library reads
  // (written on close), 1 read in place of single files.
  int32_t storeState = -1;
  std::string storeFile;
  // The index maps a key to a position in this vector. Entries are only appended while the store
  // is open, which keeps those positions right.
  std::vector<StoreEntry> storeEntries;
  std::unordered_map<std::string, size_t> storeIndex;  // by StoreKey
  // Icons of LoadIconImage; a handle is the index + 1.
  std::vector<platform::CursorImage> icons;
};

// The state is built on first use, so the order in which static objects start doesn't matter.
ImageModule& M() {
  static ImageModule module;
  return module;
}

bool InRange(int32_t image) { return image >= 1 && image <= kMaxImage; }

// Texts that the core's check receives and ignores.
void Report(const char*) {}

// The device is asked for on each call instead of being kept, so a device made again is picked up
// at once. The core's own data stands in until PassCoreData has run; null means no core, no link
// or no display function.
platform::Device* Device() {
  core::CoreData* core = M().core ? M().core : core::GetCoreData();
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  return core->Links->display.GetDirect3DDevice();
}

// Gives 0 for a format not listed, block formats among them. GetImageData compares this figure
// with the texel size and so refuses to copy such textures.
int32_t BitsOf(Format f) {
  switch (f) {
    case Format::R8G8B8: return 24;
    case Format::A8R8G8B8: case Format::X8R8G8B8: case Format::A2B10G10R10: case Format::G16R16: return 32;
    case Format::R5G6B5: case Format::X1R5G5B5: case Format::A1R5G5B5: case Format::A4R4G4B4:
    case Format::A8R3G3B2: case Format::X4R4G4B4: case Format::A8L8: return 16;
    case Format::R3G3B2: case Format::A8: case Format::A8P8: case Format::P8: case Format::L8: case Format::A4L4:
      return 8;
    default: return 0;
  }
}

// 300 gives 512, 256 stays 256 and 0 gives 1. The stop at 2^30 keeps the shift from overflowing to
// 0, which would loop forever for a larger value.
uint32_t RoundUpPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < (1u << 30)) p <<= 1;
  return p;
}

// A texture of at least the asked size as the device grants it: rounded up
// to powers of two (and squared) where its capabilities ask, cut to its limits.
std::unique_ptr<platform::Texture> CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                                 Format format, platform::Pool pool) {
  // The order matters: sizes are rounded up first, then made square, then cut to the limits. With
  // both capabilities set, 300 x 200 becomes 512 x 256 and then 512 x 512. Since the result can be
  // larger or smaller than asked, callers read the real size from LevelDesc.
  platform::Device* device = Device();
  if (!device || width == 0 || height == 0) return nullptr;
  const platform::Caps& caps = device->GetCaps();
  if (caps.powerOfTwoTextures) {
    width = RoundUpPowerOfTwo(width);
    height = RoundUpPowerOfTwo(height);
  }
  if (caps.squareTextures) width = height = std::max(width, height);
  width = std::min(width, caps.maxTextureWidth);
  height = std::min(height, caps.maxTextureHeight);
  return device->CreateTexture(width, height, levels, usage, format, pool);
}

// The pitch of one row of a DDS level (a row of blocks for block formats).
int32_t DdsRowPitch(Format format, uint32_t w, uint32_t h) {
  // Block formats store four pixel rows as one row of blocks, so a height of 5 counts as (5 + 3) /
  // 4 = 2 rows. The height must not be 0, as it divides.
  return static_cast<int32_t>(pimg::LevelBytes(format, w, h) / (pimg::IsBlockFormat(format) ? (h + 3) / 4 : h));
}

// Writes ARGB pixels into a locked 32-bit surface.
void CopyArgbRows(const std::vector<uint32_t>& argb, uint32_t w, uint32_t h, uint8_t* bits, int32_t pitch) {
  // The source rows are packed tightly, while the surface may pad its rows. Each row is therefore
  // copied on its own, stepping by the pitch in the target.
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(bits + static_cast<size_t>(y) * pitch, &argb[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
}

// A cube texture with every face and level of a cube DDS, or a volume texture
// with every slice of a volume DDS, in A8R8G8B8; null when the file is a flat
// one or the device offers no such texture (the caller then makes a flat one).
std::unique_ptr<platform::Texture> CubeOrVolumeTexture(const pimg::DdsFile& dds) {
  // Each surface is converted to ARGB whatever the file's format, so one texture format serves all
  // files. A failure at any surface drops the whole texture, and the caller falls back to a flat
  // one.
  platform::Device* device = Device();
  if (!device || (!dds.cube && dds.depth <= 1)) return nullptr;
  std::unique_ptr<platform::Texture> t =
      dds.cube ? device->CreateCubeTexture(dds.width, dds.levels, 0, Format::A8R8G8B8, platform::Pool::Managed)
               : device->CreateVolumeTexture(dds.width, dds.height, dds.depth, dds.levels, 0, Format::A8R8G8B8,
                                             platform::Pool::Managed);
  // More levels than the file holds would leave some without pixels, so such a texture is refused.
  if (!t || t->LevelCount() > dds.levels) return nullptr;
  for (uint32_t level = 0; level < t->LevelCount(); ++level) {
    uint32_t lw = dds.LevelWidth(level), lh = dds.LevelHeight(level), ld = dds.LevelDepth(level);
    int32_t pitch = DdsRowPitch(dds.format, lw, lh);
    size_t sliceBytes = static_cast<size_t>(pimg::LevelBytes(dds.format, lw, lh));
    for (uint32_t face = 0; face < dds.FaceCount(); ++face) {
      const std::vector<uint8_t>& surface = dds.Surface(face, level);
      if (dds.cube) {
        std::vector<uint32_t> argb;
        // The conversion comes before the lock, so a failure here leaves no face locked.
        if (!pimg::ToArgb(dds.format, lw, lh, surface.data(), surface.size(), pitch, argb)) return nullptr;
        platform::LockedRect locked;
        auto cubeFace = static_cast<platform::CubeFace>(face);
        if (t->LockFace(cubeFace, level, locked, nullptr, 0) != platform::Result::Ok) return nullptr;
        CopyArgbRows(argb, lw, lh, static_cast<uint8_t*>(locked.bits), locked.pitch);
        t->UnlockFace(cubeFace, level);
      } else {
        // A volume level is locked once for all its slices. Its surface holds them one after
        // another, sliceBytes apart.
        platform::LockedBox box;
        if (t->LockBox(level, box, nullptr, 0) != platform::Result::Ok) return nullptr;
        bool ok = true;
        for (uint32_t slice = 0; slice < ld && ok; ++slice) {
          std::vector<uint32_t> argb;
          // The surface must reach the end of this slice before it is read. A failure only clears
          // the flag instead of returning, so that the box is still unlocked below.
          ok = surface.size() >= (slice + 1) * sliceBytes &&
               pimg::ToArgb(dds.format, lw, lh, surface.data() + slice * sliceBytes, sliceBytes, pitch, argb);
          if (ok) CopyArgbRows(argb, lw, lh, static_cast<uint8_t*>(box.bits) + static_cast<size_t>(slice) * box.slicePitch,
                               box.rowPitch);
        }
        t->UnlockBox(level);
        if (!ok) return nullptr;
      }
    }
  }
  return t;
}

// Tests the last four characters without regard to case, so "tree.PNG" passes. BuildTexture
// exempts these files from the colour key outside its flat-texture modes too, and gives them a
// 32-bit format in place of the default one.
bool IsTextureFormatName(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".dds" || tail == ".png" || tail == ".tga";
}

// Level pixels as ARGB, top row first.
bool ReadLevel(platform::Texture& texture, uint32_t level, std::vector<uint32_t>& out) {
  platform::SurfaceDesc desc = texture.LevelDesc(level);
  platform::LockedRect locked;
  if (texture.LockRect(level, locked, nullptr, platform::lock::kReadOnly) != platform::Result::Ok) return false;
  // Block formats have one pitch for each row of blocks, so the byte count handed to the converter
  // uses block rows, not pixel rows.
  uint64_t rows = pimg::IsBlockFormat(desc.format) ? (desc.height + 3) / 4 : desc.height;
  bool ok = pimg::ToArgb(desc.format, desc.width, desc.height, static_cast<const uint8_t*>(locked.bits),
                         static_cast<size_t>(rows * static_cast<uint64_t>(locked.pitch)), locked.pitch, out);
  // The unlock comes before the result is looked at, so a failed conversion doesn't leave the
  // level locked.
  texture.UnlockRect(level);
  return ok;
}

// Writes ARGB pixels (w x h) into the level at its top-left corner; the rest stays.
bool WriteLevel(platform::Texture& texture, uint32_t level, const std::vector<uint32_t>& argb, uint32_t w,
                uint32_t h) {
  // The size is cut to the level first, and the rows of the source are then read at that cut
  // width. The pixels must be packed at it, with no padding between rows.
  platform::SurfaceDesc desc = texture.LevelDesc(level);
  w = std::min(w, desc.width);
  h = std::min(h, desc.height);
  if (!pimg::Convertible(desc.format) || w == 0 || h == 0) return false;
  platform::LockedRect locked;
  if (pimg::IsBlockFormat(desc.format)) {
    // Blocks are written whole: the level is rebuilt from the pixels given.
    std::vector<uint32_t> whole(static_cast<size_t>(desc.width) * desc.height, 0);
    for (uint32_t y = 0; y < h; ++y) std::copy_n(&argb[static_cast<size_t>(y) * w], w, &whole[static_cast<size_t>(y) * desc.width]);
    std::vector<uint8_t> blocks = pimg::FromArgb(desc.format, desc.width, desc.height, whole.data());
    if (texture.LockRect(level, locked, nullptr, platform::lock::kDiscard) != platform::Result::Ok) return false;
    size_t rowBytes = static_cast<size_t>((desc.width + 3) / 4) * pimg::BlockBytes(desc.format);
    for (uint32_t r = 0; r < (desc.height + 3) / 4; ++r)
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(r) * locked.pitch, &blocks[r * rowBytes], rowBytes);
    texture.UnlockRect(level);
    return true;
  }
  platform::Rect rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
  // A level written whole is discarded first: the device need not clear it.
  const uint32_t flags = w == desc.width && h == desc.height ? platform::lock::kDiscard : 0;
  if (texture.LockRect(level, locked, &rect, flags) != platform::Result::Ok) return false;
  // Other formats are packed pixel by pixel, each texel taking bpp bytes. Only the w x h corner is
  // touched, and padding after a row is left alone.
  int32_t bpp = pimg::PixelBytes(desc.format);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    if (desc.format == Format::A8R8G8B8) {  // the texels are the pixels as they stand
      std::memcpy(row, &argb[static_cast<size_t>(y) * w], static_cast<size_t>(w) * 4);
      continue;
    }
    for (uint32_t x = 0; x < w; ++x) pimg::WritePixel(desc.format, argb[static_cast<size_t>(y) * w + x], row + x * bpp);
  }
  texture.UnlockRect(level);
  return true;
}

// Nearest sampling (point filter).
std::vector<uint32_t> Resample(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh, uint32_t dw, uint32_t dh) {
  // Each target pixel takes the source pixel at its scaled position, rounded down: 4 columns onto
  // 2 take 0 and 2, while 2 onto 4 take 0, 0, 1, 1. The last index stays below the source size, so
  // no clamp is needed. The products are made in 64 bits because large sizes would overflow 32.
  if (sw == dw && sh == dh) return src;
  // The source column of each column, worked out once for every row.
  std::vector<uint32_t> column(dw);
  for (uint32_t x = 0; x < dw; ++x) column[x] = static_cast<uint32_t>(static_cast<uint64_t>(x) * sw / dw);
  std::vector<uint32_t> out(static_cast<size_t>(dw) * dh);
  for (uint32_t y = 0; y < dh; ++y) {
    const uint32_t* from = &src[static_cast<size_t>(static_cast<uint64_t>(y) * sh / dh) * sw];
    uint32_t* to = &out[static_cast<size_t>(y) * dw];
    for (uint32_t x = 0; x < dw; ++x) to[x] = from[column[x]];
  }
  return out;
}

// Every pixel of the key colour becomes 0; eight pixels at a step through
// the vector unit, the rest one by one.
void ApplyColorKey(uint32_t* p, size_t count, uint32_t key) {
  using Pixels4 = uint32_t __attribute__((vector_size(16)));
  // A comparison gives all ones in the lanes that match; the inverted mask then clears those
  // pixels and keeps the rest. With 19 pixels, two steps handle 16 and the last loop does 3.
  const Pixels4 keys = {key, key, key, key};
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Pixels4 low, high;
    // Copying through memcpy lets the pixels start at any address, where a direct vector load
    // would need 16-byte alignment.
    std::memcpy(&low, p + i, sizeof low);
    std::memcpy(&high, p + i + 4, sizeof high);
    low &= ~reinterpret_cast<Pixels4>(low == keys);  // all ones where the pixel is the key
    high &= ~reinterpret_cast<Pixels4>(high == keys);
    std::memcpy(p + i, &low, sizeof low);
    std::memcpy(p + i + 4, &high, sizeof high);
  }
  for (; i < count; ++i)
    if (p[i] == key) p[i] = 0;
}

void ApplyColorKey(std::vector<uint32_t>& pixels, uint32_t key) { ApplyColorKey(pixels.data(), pixels.size(), key); }

// Hands `use` the levels made from the picture: its size after the divisor
// (w x h), colour-keyed when `keyed`, sampled by points onto lw x lh, and
// each of the `count` - 1 smaller levels halved from the one above. The
// levels made last from the same picture the same way are handed over as
// they stand; new ones are kept for the next load (in place of the decoded
// pixels, which a picture taken at its own size hands over uncopied).
template <typename Use>
bool WithLevels(const std::shared_ptr<DecodedPicture>& decoded, uint32_t w, uint32_t h, bool keyed, uint32_t lw,
                uint32_t lh, uint32_t count, Use use) {
  // The key colour is part of the match only when keying is on. Changing it makes keyed chains be
  // built again but leaves unkeyed ones usable.
  ChainKey key{w, h, keyed, keyed ? M().colorKey : 0u, lw, lh, count};
  // A matching key alone is not enough: the chain must also hold every level asked for.
  if (decoded->chainKey == key && decoded->chain.size() == count) return use(decoded->chain);
  // The pixels may have been given up for an earlier chain, so they are asked for again before
  // use. Below, they are moved out when the size already fits, which leaves the picture without
  // them.
  if (!DecodedPixels(decoded)) return false;
  pimg::Picture& picture = decoded->picture;
  std::vector<uint32_t> pixels = picture.width == w && picture.height == h
                                     ? std::move(picture.pixels)
                                     : Resample(picture.pixels, picture.width, picture.height, w, h);
  // Keying comes after the resize to w x h and before the smaller levels are made, so each halved
  // level is computed from pixels that already hold the transparent zeros.
  if (keyed) ApplyColorKey(pixels, key.colorKey);
  std::vector<ChainLevel> chain;
  chain.reserve(count);
  if (count > 0) chain.push_back({lw, lh, lw == w && lh == h ? std::move(pixels) : Resample(pixels, w, h, lw, lh)});
  // Halving stops at 1 on each side separately: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1. That
  // is how mip levels shrink, so the sizes match the texture's own.
  while (chain.size() < count) {
    const ChainLevel& above = chain.back();
    chain.push_back({std::max(1u, above.width / 2), std::max(1u, above.height / 2),
                     pimg::HalveArgb(above.argb, above.width, above.height)});
  }
  // The local chain has been moved away here, so the levels are handed over from the kept picture.
  KeepChain(decoded, key, std::move(chain));
  return use(decoded->chain);
}

// Fills every level of the texture from the picture (see WithLevels).
bool FillChain(platform::Texture& texture, const std::shared_ptr<DecodedPicture>& decoded, uint32_t w, uint32_t h,
               bool keyed) {
  // The picture is stretched over the size the device granted, not the size asked for. That is why
  // images filled this way keep scales of 1 even when the texture was rounded up.
  platform::SurfaceDesc d0 = texture.LevelDesc(0);
  return WithLevels(decoded, w, h, keyed, d0.width, d0.height, texture.LevelCount(),
                    [&texture](const std::vector<ChainLevel>& chain) {
                      for (uint32_t l = 0; l < chain.size(); ++l)
                        if (!WriteLevel(texture, l, chain[l].argb, chain[l].width, chain[l].height)) return false;
                      return true;
                    });
}

void ImagesChanged() {
  if (M().imagesChangedHook) M().imagesChangedHook();
}

// Frees the record (the texture first), without the texture-reference hook.
void FreeImage(int32_t image) { M().images.Remove(image); }

// Frees the record after the texture-reference hook has seen its texture.
void FreeImageWithHook(int32_t image) {
  // The hook must see the texture while it still exists, so it runs before the record is removed.
  // A number with no record is passed on to Remove as it is.
  ImageModule& m = M();
  if (ImageRecord* r = m.images.Find(image); r && r->texture && m.textureRefHook) m.textureRefHook(r->texture.get());
  m.images.Remove(image);
}

// A picture 300 wide in a texture 512 wide gives 0.5859375. The cap at 1 covers a texture that the
// device's limits made smaller than the picture. The record needs its texture and size set before
// this runs.
void SetScales(ImageRecord& r) {
  platform::SurfaceDesc d0 = r.texture->LevelDesc(0);
  r.uScale = d0.width ? std::min(1.0f, static_cast<float>(r.width) / static_cast<float>(d0.width)) : 1.0f;
  r.vScale = d0.height ? std::min(1.0f, static_cast<float>(r.height) / static_cast<float>(d0.height)) : 1.0f;
}

// A game path as the store compares it: relative to the start folder,
// backslashes, lower case.
std::string StoreKey(const std::string& normalised) {
  // "media/Tree.png" becomes "media\tree.png". Entries are filed and looked up under this same
  // form, so letter case and slash direction don't matter.
  std::string key = normalised;
  for (char& c : key) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

// The file's bytes: from the store when it is open for reading and holds the
// name, else from the single file (kept in the store when it is collecting).
bool ReadFileBytes(const char* file, std::vector<uint8_t>& bytes) {
  // The name is copied into a buffer of fixed size because the core's path function works on it in
  // place. A longer name is cut to fit.
  ImageModule& m = M();
  char path[core::kMaxPath] = {};
  std::snprintf(path, sizeof path, "%s", file);
  core::CoreData* core = m.core;
  if (core && core->ResolveMediaPath) core->ResolveMediaPath(path);
  std::string normalised = platform::fs::Normalise(path);
  // The store is asked before the disk, and a hit returns without touching the file or its
  // scrambling. A name the store lacks falls through to the single file.
  if (m.storeState == 1) {
    auto found = m.storeIndex.find(StoreKey(normalised));
    if (found != m.storeIndex.end()) {
      bytes = m.storeEntries[found->second].bytes;
      return true;
    }
  }
  // The file is unscrambled for the read and scrambled again right after, whether or not the read
  // succeeded, so it isn't left open on disk after a failure.
  if (core && core->UnscrambleMediaFile) core->UnscrambleMediaFile(path);
  bool ok = platform::fs::ReadWholeFile(path, bytes);
  if (core && core->ScrambleMediaFile) core->ScrambleMediaFile(path);
  // The key is in lower case, but the entry's name keeps its letter case. Reading the same file
  // twice replaces its bytes instead of adding a second entry.
  if (ok && m.storeState == 0 && !normalised.empty()) {
    std::string key = StoreKey(normalised);
    auto found = m.storeIndex.find(key);
    if (found != m.storeIndex.end()) {
      m.storeEntries[found->second].bytes = bytes;
    } else {
      std::string name = normalised;
      std::replace(name.begin(), name.end(), '/', '\\');
      m.storeIndex.emplace(key, m.storeEntries.size());
      m.storeEntries.push_back({name, bytes});
    }
  }
  return ok;
}

// Builds the texture of a loaded file by texture mode; null on failure.
// `kept`: the picture kept for these bytes, or null.
std::unique_ptr<platform::Texture> BuildTexture(ImageRecord& r, const std::vector<uint8_t>& bytes,
                                                const pimg::FileInfo& info, int32_t mode, int32_t divisor,
                                                std::shared_ptr<DecodedPicture> kept) {
  // Mode 1 makes a single level with the picture unstretched in its corner; modes 2 and 3 try a
  // cube or volume texture; mode 0 makes a full mip chain. The record's file name must be set
  // before, since it decides about format and colour key. The record's size is filled in here.
  ImageModule& m = M();
  // This divisor is a special case: a 1 x 1 texture is made without decoding the file.
  if (divisor == 16384) {
    auto t = CreateTexture(1, 1, 1, 0, m.defaultFormat, platform::Pool::Managed);
    r.width = r.height = 1;
    return t;
  }
  uint32_t w = info.width, h = info.height;
  // A divisor of 0 or less keeps the full size. Sides never fall below 1: 100 x 4 with divisor 8
  // becomes 12 x 1.
  if (divisor > 0) {
    w = std::max(1u, w / static_cast<uint32_t>(divisor));
    h = std::max(1u, h / static_cast<uint32_t>(divisor));
  }
  std::shared_ptr<DecodedPicture> decoded = kept ? std::move(kept) : DecodePicture(bytes.data(), bytes.size(), info);
  if (!decoded) return nullptr;
  bool ownFormat = IsTextureFormatName(r.fileName);

  if (mode == 1) {
    // A file with its own 32-bit format keeps it, anything else takes the default. A DDS is then
    // set to A8R8G8B8, whatever it holds.
    Format format = ownFormat && pimg::PixelBytes(info.format) == 4 ? info.format : m.defaultFormat;
    if (ownFormat && info.kind == pimg::FileKind::Dds) format = Format::A8R8G8B8;
    auto t = CreateTexture(w, h, 1, 0, format, platform::Pool::Managed);
    if (!t) return nullptr;
    platform::SurfaceDesc d0 = t->LevelDesc(0);
    // The picture keeps its size where it fits and is sampled down where the texture is smaller.
    // For 300 x 200 in a 512 x 256 texture, the rest is set to 0, the picture goes into the
    // corner, and the caller's SetScales records 300/512 and 200/256.
    uint32_t cw = std::min(w, d0.width), ch = std::min(h, d0.height);
    // The texture's rest beside the picture is cleared (the picture covers all of it when it fits exactly).
    if ((cw != d0.width || ch != d0.height) &&
        !WriteLevel(*t, 0, std::vector<uint32_t>(static_cast<size_t>(d0.width) * d0.height, 0), d0.width, d0.height))
      return nullptr;
    if (!WithLevels(decoded, w, h, !ownFormat, cw, ch, 1, [&t, cw, ch](const std::vector<ChainLevel>& level) {
          return WriteLevel(*t, 0, level[0].argb, cw, ch);
        }))
      return nullptr;
    r.width = static_cast<int32_t>(cw);
    r.height = static_cast<int32_t>(ch);
    return t;
  }

  r.width = static_cast<int32_t>(w);
  r.height = static_cast<int32_t>(h);
  if (mode == 2 || mode == 3) {
    // Cube and volume files keep every surface; a cube or volume DDS becomes
    // a cube or volume texture, anything else a flat texture of its first face.
    if (info.kind == pimg::FileKind::Dds) r.surfaces = pimg::ReadDds(bytes.data(), bytes.size());
    // The file's surfaces are copied at their own size, so a divisor rules this path out and leads
    // to the flat texture below. The surfaces stay in the record either way.
    if (r.surfaces && divisor <= 0) {
      if (auto t = CubeOrVolumeTexture(*r.surfaces)) return t;
    }
    auto t = CreateTexture(w, h, 0, 0, Format::A8R8G8B8, platform::Pool::Managed);
    // No colour key in these modes, whatever the file type.
    if (!t || !FillChain(*t, decoded, w, h, false)) return nullptr;
    return t;
  }

  if (ownFormat && info.kind == pimg::FileKind::Dds && divisor <= 0) {
    // A DDS whose size the device takes keeps its format and mip chain.
    std::optional<pimg::DdsFile> dds = pimg::ReadDds(bytes.data(), bytes.size());
    if (dds && !dds->cube && dds->depth == 1) {
      auto t = CreateTexture(w, h, dds->levels, 0, dds->format, platform::Pool::Managed);
      // The file's levels fit only if the device granted exactly the file's size and no more
      // levels than it holds. Otherwise, or when a level can't be converted, the code goes on to
      // the resampled chain below.
      if (t && t->LevelDesc(0).width == w && t->LevelDesc(0).height == h && t->LevelCount() <= dds->levels) {
        bool ok = true;
        for (uint32_t l = 0; l < t->LevelCount() && ok; ++l) {
          std::vector<uint32_t> argb;
          uint32_t lw = dds->LevelWidth(l), lh = dds->LevelHeight(l);
          int32_t pitch = static_cast<int32_t>(pimg::LevelBytes(dds->format, lw, lh) /
                                               (pimg::IsBlockFormat(dds->format) ? (lh + 3) / 4 : lh));
          ok = pimg::ToArgb(dds->format, lw, lh, dds->Surface(0, l).data(), dds->Surface(0, l).size(), pitch, argb) &&
               WriteLevel(*t, l, argb, lw, lh);
        }
        if (ok) return t;
      }
    }
  }
  // Files of other types, such as bitmaps, are the ones that get the colour key here; .dds, .png
  // and .tga names bring their own alpha and are left as they are.
  Format format = ownFormat ? Format::A8R8G8B8 : m.defaultFormat;
  auto t = CreateTexture(w, h, 0, 0, format, platform::Pool::Managed);
  if (!t || !FillChain(*t, decoded, w, h, !ownFormat)) return nullptr;
  return t;
}

// The load shared by the commands and the loader textures (negative numbers).
// The picture file's bytes (or none: the file is read) as image `image`.
bool LoadFileBytes(const char* file, const std::vector<uint8_t>* given, int32_t image, int32_t mode, int32_t divisor,
                   bool loaderTexture) {
  ImageModule& m = M();
  // Loader textures use negative numbers, so the range test is for commands only.
  if (!loaderTexture && !InRange(image)) {
    core::RaiseRunTimeError(501);
    return false;
  }
  // The old image goes before the new one is tried, so a failed load leaves the number empty. An
  // out-of-range number has returned above without removing anything.
  FreeImage(image);
  if (!file) file = "";
  auto r = std::make_unique<ImageRecord>();
  std::string folder = platform::fs::WorkingFolder();
  std::string name = file[0] == '\\' ? file + 1 : file;
  // One leading backslash is dropped from the name and a single one is put between folder and
  // name, so "\media\a.png" and "media\a.png" give the same full path. The file name keeps the
  // backslash.
  r->fullPath = folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
  r->fileName = file;
  std::vector<uint8_t> read;
  const std::vector<uint8_t>* bytes = given;
  // Bytes given by the caller skip the disk, the store and the path functions altogether.
  if (!bytes && ReadFileBytes(file, read)) bytes = &read;
  // Bytes loaded lately bring their header's description along.
  std::shared_ptr<DecodedPicture> kept;
  std::optional<pimg::FileInfo> info;
  if (bytes) kept = FindPicture(bytes->data(), bytes->size());
  // A kept picture saves reading the header again. Without bytes or a readable header, info stays
  // empty, as it does in effect for a mode outside 0 to 3: no texture is built and the load fails.
  if (kept) info = kept->info;
  else if (bytes) info = pimg::Describe(bytes->data(), bytes->size());
  if (info && mode >= 0 && mode <= 3) r->texture = BuildTexture(*r, *bytes, *info, mode, divisor, std::move(kept));
  if (!r->texture) {
    Report("Failed to load texture for image library");
    return false;
  }
  // Taken from the texture as made, because the device or the file may have led to another format
  // than the default.
  r->bitsPerPixel = BitsOf(r->texture->LevelDesc(0).format);
  // Single-level pictures sit in the texture's corner; the other modes fill it.
  if (mode == 1) SetScales(*r);
  m.images.Add(image, std::move(r));
  // Only images with positive numbers are announced to the sprites; loader textures arrive
  // silently.
  if (image > 0) ImagesChanged();
  return true;
}

bool LoadFile(const char* file, int32_t image, int32_t mode, int32_t divisor, bool loaderTexture) {
  return LoadFileBytes(file, nullptr, image, mode, divisor, loaderTexture);
}

ImageRecord* Find(int32_t image) { return M().images.Find(image); }

// Shared by the commands and the entries that make empty images. It does not test the number's
// range, which is left to its callers. The returned texture belongs to the record, and null means
// that no record was added.
platform::Texture* MakeImage(int32_t image, int32_t width, int32_t height, uint32_t usage, Format format,
                             platform::Pool pool) {
  if (width <= 0 || height <= 0) {
    Report("Failed to create new image");
    return nullptr;
  }
  auto t = CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, usage, format, pool);
  if (!t) {
    Report("Failed to create new image");
    return nullptr;
  }
  auto r = std::make_unique<ImageRecord>();
  r->texture = std::move(t);
  r->width = width;
  r->height = height;
  r->bitsPerPixel = BitsOf(format);
  // The device may have rounded the texture up, so the scales are taken from its real size while
  // width and height stay as asked.
  SetScales(*r);
  platform::Texture* texture = r->texture.get();
  M().images.Add(image, std::move(r));
  ImagesChanged();
  return texture;
}

// Follows the depth of the current surface: 16 bits gives A1R5G5B5 and 32 gives A8R8G8B8, while
// another depth keeps the format set before. Without a surface, 32 is assumed.
void ChooseDefaultFormat() {
  ImageModule& m = M();
  core::CoreData* core = m.core;
  int32_t bits = 32;
  if (core && core->CurrentSurface) bits = platform::FormatBits(core->CurrentSurface->Desc().format);
  if (bits == 16) m.defaultFormat = Format::A1R5G5B5;
  else if (bits == 32) m.defaultFormat = Format::A8R8G8B8;
  platform::Device* device = Device();
  if (!device) return;
  // The test is made by creating a 1 x 1 texture, which is released at once.
  auto accepted = [device](Format f) { return device->CreateTexture(1, 1, 1, 0, f, platform::Pool::Managed) != nullptr; };
  if (accepted(m.defaultFormat)) return;
  static constexpr Format kCandidates[] = {
      Format::A8R8G8B8, Format::X8R8G8B8, Format::A1R5G5B5, Format::A2B10G10R10, Format::A4R4G4B4, Format::A8R3G3B2,
      Format::R8G8B8, Format::R5G6B5, Format::X1R5G5B5, Format::R3G3B2, Format::X4R4G4B4, Format::G16R16};
  // The first format the device takes wins, so the order of the list is the order of preference.
  // If none is taken, the last one stays set.
  for (Format f : kCandidates) {
    m.defaultFormat = f;
    if (accepted(f)) return;
  }
}

// The picture part of level 0 as ARGB (width x height of the record).
bool ReadPicture(ImageRecord& r, pimg::Picture& out) {
  std::vector<uint32_t> level;
  if (!r.texture || !ReadLevel(*r.texture, 0, level)) return false;
  platform::SurfaceDesc d0 = r.texture->LevelDesc(0);
  // Scale times texture size leads back to the picture: 0.5859375 x 512 = 300. The result is held
  // between 1 and the level's size, so the copy below stays inside the pixels read.
  uint32_t w = std::max(1u, static_cast<uint32_t>(static_cast<float>(d0.width) * r.uScale));
  uint32_t h = std::max(1u, static_cast<uint32_t>(static_cast<float>(d0.height) * r.vScale));
  w = std::min(w, d0.width);
  h = std::min(h, d0.height);
  out.width = w;
  out.height = h;
  out.pixels.resize(static_cast<size_t>(w) * h);
  for (uint32_t y = 0; y < h; ++y) std::copy_n(&level[static_cast<size_t>(y) * d0.width], w, &out.pixels[static_cast<size_t>(y) * w]);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Module entries

int32_t Constructor() {
  // Resets the hooks and the library mode only; images, default format and colour key stay.
  // LinkSprites has to follow before pasting works.
  ImageModule& m = M();
  m.pasteHook = nullptr;
  m.imagesChangedHook = nullptr;
  m.libraryMode = 9;
  return 1;
}

void Destructor() {
  // The store is closed last, which writes out what it has collected. Image textures are released
  // here, so the device should still exist.
  M().images.Clear();
  ClearPictures();
  M().icons.clear();
  CloseImageStore();
}

void SetErrorHandler(core::ErrorHandlerState* state) { M().errors = state; }

void PassCoreData(core::CoreData* core) {
  // The core is stored first because ChooseDefaultFormat reads the current surface and the device
  // through it.
  M().core = core;
  ChooseDefaultFormat();
}

void LinkSprites() {
  // The function pointers are copied, so this has to run again if the sprite module's entries
  // change, and after each Constructor.
  core::CoreData* core = M().core ? M().core : core::GetCoreData();
  if (!core || !core->Links) return;
  M().pasteHook = core->Links->sprite.PasteImage;
  M().imagesChangedHook = core->Links->sprite.ImagesChanged;
}

void RefreshD3D(int32_t mode) {
  // Mode 0 drops all images, loader textures included, without calling the texture-reference hook.
  // The pictures kept from earlier loads stay, so loading the same bytes again can skip the
  // decoding.
  if (mode == 0) {
    M().images.Clear();
    return;
  }
  // This order is needed: Constructor clears the two sprite hooks, and LinkSprites puts them back.
  Constructor();
  ChooseDefaultFormat();
  LinkSprites();
}

// ---------------------------------------------------------------------------
// Commands

void LoadImageEx(const char* file, int32_t image, int32_t mode) {
  // The failure text carries the working folder and the arguments. It is cut to the buffer's size
  // when the path is long.
  if (LoadFile(file, image, mode, 0, false)) return;
  char text[600];
  std::snprintf(text, sizeof text, "CWD:%s\nLOAD IMAGE %s,%d,%d,%d", platform::fs::WorkingFolder().c_str(),
                file ? file : "", image, mode, 0);
  core::RaiseRunTimeErrorText(506, text);
}

void LoadImage(const char* file, int32_t image) { LoadImageEx(file, image, 0); }

bool LoadImageEntry(const char* file, int32_t image, int32_t mode, int32_t divisor) {
  // A negative number marks a loader texture, which skips the range test and the sprite notice.
  return LoadFile(file, image, mode, divisor, image < 0);
}

void DeleteImage(int32_t image) {
  // The number's range is tested before its existence, so the two errors stay distinct: 501 for a
  // number that can't be used, 502 for one that holds no image.
  if (!InRange(image)) return core::RaiseRunTimeError(501);
  if (!Find(image)) return core::RaiseRunTimeError(502);
  FreeImageWithHook(image);
}

int32_t ImageExists(int32_t image) {
  if (!InRange(image)) {
    core::RaiseRunTimeError(501);
    return 0;
  }
  return Find(image) ? 1 : 0;
}

namespace {

// NotThere sends the caller down the buffered way. Unreadable means the surface itself refused the
// read, so trying again with a buffer is not attempted.
enum class GrabInPlace { NotThere, Done, Unreadable };

// A grab into an image that already holds the rectangle's size in ARGB texels
// (the same grab made again) reads the surface straight into its level 0,
// colour-keyed there: no buffer is made and the texture stays.
GrabInPlace GrabIntoLevel(ImageRecord* r, platform::Device& device, platform::Surface* surface,
                          const platform::Rect& area, int32_t mode) {
  const uint32_t w = static_cast<uint32_t>(area.right - area.left), h = static_cast<uint32_t>(area.bottom - area.top);
  // The picture and the texture must both have the rectangle's size. An image that was enlarged to
  // powers of two therefore doesn't qualify: 100 x 60 in a 128 x 64 texture goes the buffered way.
  if (!r || !r->texture || r->width != static_cast<int32_t>(w) || r->height != static_cast<int32_t>(h))
    return GrabInPlace::NotThere;
  const platform::SurfaceDesc d0 = r->texture->LevelDesc(0);
  if (d0.format != Format::A8R8G8B8 || d0.width != w || d0.height != h) return GrabInPlace::NotThere;
  platform::LockedRect locked;
  // The old texels can be discarded because the read covers the whole level.
  if (r->texture->LockRect(0, locked, nullptr, platform::lock::kDiscard) != platform::Result::Ok)
    return GrabInPlace::NotThere;
  // The read takes its row step in texels, so the pitch must be a positive multiple of 4 bytes.
  if (locked.pitch <= 0 || locked.pitch % 4 != 0) {
    r->texture->UnlockRect(0);
    return GrabInPlace::NotThere;
  }
  auto* texels = static_cast<uint32_t*>(locked.bits);
  const size_t rowTexels = static_cast<size_t>(locked.pitch) / 4;
  const bool read = device.ReadPixelsInto(surface, area, texels, rowTexels);
  if (read && (mode == 0 || mode == 1)) {
    // Without padding the level is one run of pixels and is keyed in a single call. With padding,
    // such as 100 texels in a row of 128, each row is keyed alone and the padding stays untouched.
    if (rowTexels == w) ApplyColorKey(texels, static_cast<size_t>(w) * h, M().colorKey);
    else
      for (uint32_t y = 0; y < h; ++y) ApplyColorKey(texels + y * rowTexels, w, M().colorKey);
  }
  r->texture->UnlockRect(0);
  return read ? GrabInPlace::Done : GrabInPlace::Unreadable;
}

}  // namespace

// Mode 0 keys the colour and enlarges the texture to powers of two, mode 1 only keys, mode 2 only
// enlarges, and other modes do neither. Numbers, surface and rectangle are tested before the image
// is touched, so those errors leave an old image as it was.
void GetImage(int32_t image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mode) {
  ImageModule& m = M();
  if (!InRange(image)) return core::RaiseRunTimeError(501);
  core::CoreData* core = m.core;
  platform::Surface* surface = core ? core->CurrentSurface : nullptr;
  platform::Device* device = Device();
  if (!surface || !device) return core::RaiseRunTimeError(500);
  platform::SurfaceDesc sd = surface->Desc();
  // The right and bottom edges are exclusive: x2 may equal the surface's width, and the grab is x2
  // - x1 wide. Empty or reversed rectangles raise 504. The sizes are compared in 64 bits so that
  // signed and unsigned values don't mix.
  if (x1 < 0 || y1 < 0 || x1 >= x2 || y1 >= y2 || static_cast<int64_t>(sd.width) < x2 ||
      static_cast<int64_t>(sd.height) < y2)
    return core::RaiseRunTimeError(504);
  uint32_t w = static_cast<uint32_t>(x2 - x1), h = static_cast<uint32_t>(y2 - y1);
  const platform::Rect area{x1, y1, x2, y2};
  const GrabInPlace inPlace = GrabIntoLevel(Find(image), *device, surface, area, mode);
  std::vector<uint32_t> pixels;
  if (inPlace == GrabInPlace::NotThere) pixels = device->ReadPixels(surface, area);
  if (inPlace == GrabInPlace::Unreadable || (inPlace == GrabInPlace::NotThere && pixels.size() != static_cast<size_t>(w) * h)) {
    Report("Tried to read a surface which has no read permissions!");
    return core::RaiseRunTimeError(500);
  }
  ImageRecord* r = Find(image);
  if (inPlace == GrabInPlace::NotThere) {
    if (mode == 0 || mode == 1) ApplyColorKey(pixels, m.colorKey);
    // An image of the same size keeps its texture, so pointers to it stay good. Another size means
    // a new record.
    if (r && (r->width != static_cast<int32_t>(w) || r->height != static_cast<int32_t>(h))) {
      FreeImage(image);
      r = nullptr;
    }
    if (!r) {
      if (!MakeImage(image, static_cast<int32_t>(w), static_cast<int32_t>(h), 0, m.defaultFormat, platform::Pool::Managed))
        return core::RaiseRunTimeError(500);
      r = Find(image);
    }
    if (!r->texture || !WriteLevel(*r->texture, 0, pixels, w, h)) return core::RaiseRunTimeError(500);
  }
  // The scales must be right before the resize reads the picture back. Grabbing 100 x 60 again
  // into a texture enlarged to 128 x 64 fills only the corner; the scales become 0.78125 and
  // 0.9375, and the resize then reads 100 x 60 and stretches it over the texture again.
  SetScales(*r);
  if (mode == 0 || mode == 2) ResizeImageTextureEntry(image, NextPowerOfTwo(static_cast<int32_t>(w)), NextPowerOfTwo(static_cast<int32_t>(h)));
}

void PasteImage(int32_t image, int32_t x, int32_t y, int32_t transparent) {
  if (!InRange(image)) return core::RaiseRunTimeError(501);
  ImageRecord* r = Find(image);
  if (!r) return core::RaiseRunTimeError(502);
  // The scales go along so that the sprite module can draw only the part of the texture that holds
  // the picture. Without the hook nothing is drawn and no error is raised.
  if (M().pasteHook) M().pasteHook(image, x, y, r->uScale, r->vScale, transparent);
}

void SetImageColorKey(int32_t red, int32_t green, int32_t blue) {
  // Each channel keeps its low 8 bits, so 256 counts as 0. Red 255, green 0 and blue 255 give
  // 0xFFFF00FF. The new key applies to later loads and grabs; images already made keep their
  // pixels.
  M().colorKey = 0xFF000000u + (static_cast<uint32_t>(red) & 255) * 65536u + (static_cast<uint32_t>(green) & 255) * 256u +
                 (static_cast<uint32_t>(blue) & 255);
}

void SaveImageCompressed(const char* file, int32_t image, int32_t compression) {
  if (!InRange(image)) return core::RaiseRunTimeError(501);
  ImageRecord* r = Find(image);
  if (!r) return core::RaiseRunTimeError(502);
  pimg::Picture picture;
  // Only the picture's part of the texture is saved, not the space beside it. A format that can't
  // be read back raises 500, as a failed encoding or write does.
  if (!file || !ReadPicture(*r, picture)) return core::RaiseRunTimeError(500);
  // The file name decides the format. An empty result counts as a failure, and then the file isn't
  // touched.
  std::vector<uint8_t> bytes = pimg::Encode(pimg::SaveFormatForName(file), picture, compression);
  if (bytes.empty() || !platform::fs::ReplaceWriteBytes(file, bytes)) return core::RaiseRunTimeError(500);
}

void SaveImage(const char* file, int32_t image) { SaveImageCompressed(file, image, 0); }

int32_t ImageWidth(int32_t image) { return GetImageWidth(image); }
int32_t ImageHeight(int32_t image) { return GetImageHeight(image); }
// Raises error 116 whatever the arguments.
void RotateImage(int32_t, float) { core::RaiseRunTimeError(116); }

// ---------------------------------------------------------------------------
// Entries

platform::Texture* GetImageTexture(int32_t image) {
  // These entries raise no error for a missing image but return a neutral value: null, -1 for a
  // size, 1 for a scale. The texture pointer must not be released by the caller and ends with the
  // image.
  ImageRecord* r = Find(image);
  return r ? r->texture.get() : nullptr;
}

int32_t GetImageWidth(int32_t image) {
  ImageRecord* r = Find(image);
  return r ? r->width : -1;
}

int32_t GetImageHeight(int32_t image) {
  ImageRecord* r = Find(image);
  return r ? r->height : -1;
}

float GetImageUScale(int32_t image) {
  ImageRecord* r = Find(image);
  return r ? r->uScale : 1.0f;
}

float GetImageVScale(int32_t image) {
  ImageRecord* r = Find(image);
  return r ? r->vScale : 1.0f;
}

bool ImageLoaded(int32_t image) { return Find(image) != nullptr; }

const char* GetImageFileName(int32_t image) {
  if (!InRange(image)) {
    core::RaiseRunTimeError(501);
    return nullptr;
  }
  ImageRecord* r = Find(image);
  if (!r) return nullptr;
  // The name is copied to the module's own string, so the pointer survives the image's deletion
  // but only until the next call that finds an image.
  M().fileNameResult = r->fileName;
  return M().fileNameResult.c_str();
}

platform::Texture* MakeImageEntry(int32_t image, int32_t width, int32_t height) {
  return MakeImage(image, width, height, 0, M().defaultFormat, platform::Pool::Managed);
}

platform::Texture* MakeImageUsageEntry(int32_t image, int32_t width, int32_t height, uint32_t usage) {
  // A texture with a special usage goes into the default pool, as Direct3D does not allow usages
  // such as a render target in the managed one. Default-pool textures don't survive a device
  // reset.
  return MakeImage(image, width, height, usage, M().defaultFormat, usage == 0 ? platform::Pool::Managed : platform::Pool::Default);
}

platform::Texture* MakeRenderTargetImageEntry(int32_t image, int32_t width, int32_t height, uint32_t format) {
  return MakeImage(image, width, height, platform::usage::kRenderTarget, static_cast<Format>(format), platform::Pool::Default);
}

// Level 0 stays locked across calls, so that many pixels can be set without locking for each. A
// second lock is turned away, and every lock needs its UnlockImage before the changes are sure to
// reach the device.
void LockImage(int32_t image) {
  ImageRecord* r = Find(image);
  if (!r || !r->texture) return;
  if (r->locked) return Report("Failed to lock image for image library as it's already locked");
  platform::LockedRect locked;
  if (r->texture->LockRect(0, locked, nullptr, 0) != platform::Result::Ok)
    return Report("Failed to lock image for image library");
  r->locked = true;
  r->lockedPitch = locked.pitch;
  r->lockedBits = static_cast<uint8_t*>(locked.bits);
}

void UnlockImage(int32_t image) {
  ImageRecord* r = Find(image);
  // Does nothing for an image that isn't locked, so an extra call does no harm to the texture.
  if (!r || !r->locked) return;
  r->texture->UnlockRect(0);
  r->locked = false;
  r->lockedBits = nullptr;
  r->lockedPitch = 0;
}

namespace {
// The 32-bit pixel at row, column of a locked image, or null when it is outside level 0.
uint8_t* LockedPixel(ImageRecord& r, int32_t row, int32_t column) {
  // The limits are the texture's, not the picture's, so pixels beside a picture in the corner can
  // be reached too. The image must be locked. Formats without 4-byte texels give null.
  platform::SurfaceDesc d0 = r.texture->LevelDesc(0);
  if (pimg::PixelBytes(d0.format) != 4 || row < 0 || column < 0 || static_cast<uint32_t>(row) >= d0.height ||
      static_cast<uint32_t>(column) >= d0.width)
    return nullptr;
  return r.lockedBits + static_cast<size_t>(row) * r.lockedPitch + static_cast<size_t>(column) * 4;
}
}  // namespace

void SetImagePixel(int32_t image, int32_t row, int32_t column, int32_t alpha, int32_t red, int32_t green, int32_t blue) {
  ImageRecord* r = Find(image);
  if (!r) return;
  if (!r->locked) return Report("Unable to modify texture data for image library as it isn't locked");
  uint8_t* p = LockedPixel(*r, row, column);
  if (!p) return;
  // The channels are packed as ARGB, each cut to 8 bits: alpha 255, red 16, green 32 and blue 48
  // make 0xFF102030.
  uint32_t v = (static_cast<uint32_t>(alpha) & 255) << 24 | (static_cast<uint32_t>(red) & 255) << 16 |
               (static_cast<uint32_t>(green) & 255) << 8 | (static_cast<uint32_t>(blue) & 255);
  std::memcpy(p, &v, 4);
}

void GetImagePixel(int32_t image, int32_t row, int32_t column, int32_t* red, int32_t* green, int32_t* blue) {
  ImageRecord* r = Find(image);
  if (!r) return;
  if (!r->locked) return Report("Unable to get texture data for image library as it isn't locked");
  uint8_t* p = LockedPixel(*r, row, column);
  if (!p) return;
  uint32_t v;
  std::memcpy(&v, p, 4);
  // The alpha is not handed out. On an early return above, the caller's variables keep their old
  // values, so they should be set beforehand.
  if (red) *red = static_cast<int32_t>((v >> 16) & 255);
  if (green) *green = static_cast<int32_t>((v >> 8) & 255);
  if (blue) *blue = static_cast<int32_t>(v & 255);
}

void SetImageTranslucency(int32_t image, int32_t alpha) {
  ImageRecord* r = Find(image);
  if (!r || !r->texture) return;
  platform::SurfaceDesc d0 = r->texture->LevelDesc(0);
  platform::LockedRect locked;
  // The texel size is tested first, so an unsuitable format is never locked. An image held by
  // LockImage relies on that earlier lock, so unlock it before calling this.
  if (pimg::PixelBytes(d0.format) != 4 || r->texture->LockRect(0, locked, nullptr, 0) != platform::Result::Ok)
    return Report("Failed to lock texture in translucency for image library");
  uint32_t w = std::min(static_cast<uint32_t>(std::max(r->width, 0)), d0.width);
  uint32_t h = std::min(static_cast<uint32_t>(std::max(r->height, 0)), d0.height);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t v;
      std::memcpy(&v, row + x * 4, 4);
      // A pixel of 0 is one the colour key removed, and it stays transparent. Others keep their
      // colour and get the new alpha: with 128, 0xFF102030 becomes 0x80102030. Texels beyond the
      // picture's size aren't visited.
      if (v != 0) v = (v & 0xFFFFFFu) | (static_cast<uint32_t>(alpha) & 255) << 24;
      std::memcpy(row + x * 4, &v, 4);
    }
  }
  r->texture->UnlockRect(0);
}

// Mode 1 hands out a copy that the caller owns, and mode 0 takes it back and frees it; the image
// number plays no part in mode 0. The buffer comes from new[] and so must return this way.
void GetImageData(int32_t image, int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t** data,
                  int32_t* size, int32_t mode) {
  if (mode == 0) {
    if (data && *data) {
      delete[] *data;
      *data = nullptr;
    }
    return;
  }
  if (mode != 1) return;
  ImageRecord* r = Find(image);
  if (!r || !r->texture) return;
  platform::SurfaceDesc d0 = r->texture->LevelDesc(0);
  int32_t w = std::min(r->width, static_cast<int32_t>(d0.width)), h = std::min(r->height, static_cast<int32_t>(d0.height));
  int32_t bytes = pimg::PixelBytes(d0.format);
  if (width) *width = w;
  if (height) *height = h;
  if (bitsPerPixel) *bitsPerPixel = r->bitsPerPixel;
  platform::LockedRect locked;
  platform::Rect rect{0, 0, w, h};
  // The copy is made only when the recorded depth agrees with the texel size. Otherwise data
  // becomes null and size 1, so callers have to test the pointer, not the size. A missing image
  // has returned earlier with nothing set.
  if (bytes == 0 || bytes * 8 != r->bitsPerPixel || w <= 0 || h <= 0 ||
      r->texture->LockRect(0, locked, &rect, platform::lock::kReadOnly) != platform::Result::Ok) {
    if (size) *size = 1;
    if (data) *data = nullptr;
    return;
  }
  size_t rowBytes = static_cast<size_t>(w) * bytes;
  // The rows are packed without padding, so the buffer holds width x height x bytes: 10 x 4 pixels
  // of 2 bytes make 80.
  auto* buffer = new uint8_t[rowBytes * static_cast<size_t>(h)];
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(buffer + rowBytes * y, static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch, rowBytes);
  r->texture->UnlockRect(0);
  if (data) *data = buffer;
  else delete[] buffer;
  if (size) *size = static_cast<int32_t>(rowBytes * static_cast<size_t>(h));
}

void SetImageData(int32_t image, int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* data, size_t size) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0 || !data) return;
  // Worked out in 64 bits, so that large sizes can't overflow and slip past the test against the
  // data's size. 10 pixels of 16 bits make rows of 20 bytes.
  uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) / 8;
  if (rowBytes * static_cast<uint64_t>(height) > size) return;
  ImageRecord* r = Find(image);
  // An image with another size or depth is replaced; a matching one keeps its texture and only
  // gets new pixels. The hook is not called for the replaced texture.
  if (r && (r->width != width || r->height != height || r->bitsPerPixel != bitsPerPixel)) {
    FreeImage(image);
    r = nullptr;
  }
  if (!r) {
    // New images can be made from 16-bit (A1R5G5B5) and 32-bit (A8R8G8B8) data. Other depths ask
    // for the unknown format.
    Format f = bitsPerPixel == 16 ? Format::A1R5G5B5 : bitsPerPixel == 32 ? Format::A8R8G8B8 : Format::Unknown;
    if (!MakeImage(image, width, height, 0, f, platform::Pool::Managed)) return;
    r = Find(image);
  }
  if (!r || !r->texture) return;
  platform::SurfaceDesc d0 = r->texture->LevelDesc(0);
  // A texture that the device cut below the picture's size can't take the rows, so nothing is
  // written to it.
  if (static_cast<uint32_t>(width) > d0.width || static_cast<uint32_t>(height) > d0.height) return;
  platform::LockedRect locked;
  platform::Rect rect{0, 0, width, height};
  if (r->texture->LockRect(0, locked, &rect, 0) != platform::Result::Ok) return;
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch, data + rowBytes * y, rowBytes);
  r->texture->UnlockRect(0);
  ImagesChanged();
}

void SetImageUserData(int32_t image, std::intptr_t pointer, int32_t value) {
  ImageRecord* r = Find(image);
  if (!r) return;
  // Both values are only stored and given back; the pointer is not followed or freed here and is
  // forgotten with the image.
  r->userPointer = pointer;
  r->userValue = value;
}

void GetImageUserData(int32_t image, std::intptr_t* pointer, int32_t* value) {
  ImageRecord* r = Find(image);
  if (!r) return;
  if (pointer) *pointer = r->userPointer;
  if (value) *value = r->userValue;
}

void SetTextureFiltering(int32_t on) {
  platform::Device* device = Device();
  if (!device) return;
  // Sets the device's sampler 0, not a single image, so it affects whatever is drawn with that
  // sampler until the filters are set again.
  auto f = on ? platform::TextureFilter::Linear : platform::TextureFilter::None;
  device->SetSamplerState(0, platform::SamplerState::MagFilter, f);
  device->SetSamplerState(0, platform::SamplerState::MinFilter, f);
  device->SetSamplerState(0, platform::SamplerState::MipFilter, f);
}

void SetMipmapMode(int32_t mode) {
  platform::Device* device = Device();
  if (!device || mode < 0 || mode > 2) return;
  // The mode is the index: 0 none, 1 point, 2 linear. It sets the same sampler states as
  // SetTextureFiltering, so the later call of the two wins.
  static constexpr platform::TextureFilter kFilters[] = {platform::TextureFilter::None, platform::TextureFilter::Point,
                                                         platform::TextureFilter::Linear};
  device->SetSamplerState(0, platform::SamplerState::MagFilter, kFilters[mode]);
  device->SetSamplerState(0, platform::SamplerState::MinFilter, kFilters[mode]);
  device->SetSamplerState(0, platform::SamplerState::MipFilter, kFilters[mode]);
}

void SetMipmapLodBias(float bias) {
  if (platform::Device* device = Device())
    device->SetSamplerState(0, platform::SamplerState::MipMapLodBias, platform::FloatBits(bias));
}

void SetImageLibraryFlag(int32_t value) { M().libraryFlag = value; }
void SetImageLibraryMode(int32_t value) { M().libraryMode = value; }
void SetImageMemoryMode(int32_t value) {
  if (value < 0 || value > 2) Report("Invalid memory mode specified");
  M().memoryMode = value;
}

namespace {

// The loader's image of that file name (letter case ignored), or 0.
int32_t FindLoaderImage(const std::string& name) {
  int32_t found = 0;
  // The search covers all images, including those that commands loaded under positive numbers, so
  // such an image is shared instead of loaded twice. Names are compared as written, not as
  // resolved paths. The walk can't be stopped early, so later records are skipped once one is
  // found.
  M().images.ForEach([&](int32_t id, ImageRecord* r) {
    if (found || !r->texture || r->fileName.size() != name.size()) return;
    for (size_t i = 0; i < name.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(r->fileName[i]))) return;
    found = id;
  });
  return found;
}

int32_t NextLoaderNumber() {
  // Takes the free number nearest to zero: with -1, -2 and -4 in use it gives -3. Numbers of
  // deleted loader textures are therefore used again.
  int32_t candidate = -1;
  while (M().images.Contains(candidate)) --candidate;
  return candidate;
}

}  // namespace

int32_t LoadOrFindImageFromBytes(const char* file, const uint8_t* data, size_t size, int32_t divisor) {
  if (!file || !data || size == 0) return 0;
  // A name already loaded wins: its number is returned, and neither the given bytes nor the
  // divisor is looked at.
  if (const int32_t found = FindLoaderImage(file)) return found;
  const std::vector<uint8_t> bytes(data, data + size);
  const int32_t candidate = NextLoaderNumber();
  // 0 stands for failure, which is clear because loader numbers are negative and command numbers
  // start at 1.
  return LoadFileBytes(file, &bytes, candidate, 0, divisor, true) ? candidate : 0;
}

int32_t LoadOrFindImageEx(const char* file, int32_t divisor) {
  if (!file) return 0;
  if (const int32_t found = FindLoaderImage(file)) return found;
  const int32_t candidate = NextLoaderNumber();
  return LoadFile(file, candidate, 0, divisor, true) ? candidate : 0;
}

int32_t LoadOrFindImage(const char* file) { return LoadOrFindImageEx(file, 0); }

int32_t NextPowerOfTwo(int32_t value) {
  // 100 gives 128 and 4096 stays, while 5000 is returned unchanged. Zero and negative values give
  // 1.
  if (value > 4096) return value;
  int32_t p = 1;
  while (p < value) p <<= 1;
  return p;
}

void ResizeImageTextureEntry(int32_t image, int32_t width, int32_t height) {
  ImageRecord* r = Find(image);
  if (!r || !r->texture || width <= 0 || height <= 0) return;
  platform::SurfaceDesc d0 = r->texture->LevelDesc(0);
  auto pow2 = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
  // A texture already at powers of two and filled by its picture is left alone, even if another
  // size was asked for.
  if (pow2(d0.width) && pow2(d0.height) && r->uScale == 1.0f && r->vScale == 1.0f) return;
  pimg::Picture picture;
  // The picture is copied out before its texture is freed, and the size is saved because the
  // record goes too. If the new texture can't be made, the image is gone.
  if (!ReadPicture(*r, picture)) return;
  int32_t pictureWidth = r->width, pictureHeight = r->height;
  FreeImageWithHook(image);
  if (!MakeImage(image, width, height, 0, M().defaultFormat, platform::Pool::Managed)) return;
  r = Find(image);
  // The device may have granted another size than asked, so the picture is stretched to the real
  // one.
  platform::SurfaceDesc n0 = r->texture->LevelDesc(0);
  WriteLevel(*r->texture, 0, Resample(picture.pixels, picture.width, picture.height, n0.width, n0.height), n0.width, n0.height);
  // The picture now fills the texture, so the scales are 1. Width and height go back to the
  // picture's own size: a 100 x 60 image still reports that in a 128 x 64 texture.
  r->uScale = r->vScale = 1.0f;
  r->width = pictureWidth;
  r->height = pictureHeight;
  ImagesChanged();
}

void ResizeImageTexture(int32_t image, int32_t width, int32_t height) { ResizeImageTextureEntry(image, width, height); }

std::intptr_t LoadIconImage(const char* file) {
  std::vector<uint8_t> bytes;
  platform::CursorImage icon;
  // Icons are read the same way as images, so they also go into a collecting store and come out of
  // a reading one. Handles start at 1, which leaves 0 for failure.
  if (!file || !ReadFileBytes(file, bytes) ||
      !platform::DecodeCursor(bytes.data(), bytes.size(), kIconSide, kIconSide, icon))
    return 0;
  M().icons.push_back(std::move(icon));
  return static_cast<std::intptr_t>(M().icons.size());
}

const platform::CursorImage* IconImage(std::intptr_t handle) {
  const auto& icons = M().icons;
  if (handle < 1 || static_cast<size_t>(handle) > icons.size()) return nullptr;
  // The pointer leads into a vector that LoadIconImage extends, so it holds only until the next
  // icon is loaded or the module is shut down.
  return &icons[static_cast<size_t>(handle) - 1];
}

void SetTextureReferenceHook(void (*hook)(platform::Texture*)) { M().textureRefHook = hook; }

int32_t OpenImageStore(const char* file, int32_t mode) {
  // A store already open is closed first, and written if it was collecting, even when the
  // arguments are then refused.
  CloseImageStore();
  ImageModule& m = M();
  if (!file || !*file || (mode != 0 && mode != 1)) return 0;
  if (mode == 1) {
    std::vector<uint8_t> bytes;
    std::string error;
    std::optional<std::vector<StoreEntry>> entries;
    // A missing file and a damaged one are both reported as data errors and leave the store
    // closed, so images go on coming from single files.
    if (!platform::fs::ReadWholeFile(file, bytes)) error = "image store missing";
    else entries = ReadImageStore(bytes.data(), bytes.size(), &error);
    if (!entries) {
      platform::ReportDataError(file, 0, "", error);
      return 0;
    }
    m.storeEntries = std::move(*entries);
    // The names are brought to the form that ReadFileBytes looks up. When two entries share a key,
    // emplace keeps the first.
    for (size_t i = 0; i < m.storeEntries.size(); ++i)
      m.storeIndex.emplace(StoreKey(platform::fs::Normalise("\\" + m.storeEntries[i].name)), i);
  }
  // Set only after the index is complete. In mode 0 the file isn't written until the store is
  // closed.
  m.storeState = mode;
  m.storeFile = file;
  return 1;
}

int32_t CloseImageStore() {
  ImageModule& m = M();
  if (m.storeState == -1) return 0;
  bool ok = true;
  // Only a collecting store is written; one opened for reading leaves its file alone.
  if (m.storeState == 0) {
    std::vector<uint8_t> bytes = WriteImageStore(m.storeEntries);
    ok = !bytes.empty() && platform::fs::ReplaceWriteBytes(m.storeFile, bytes);
  }
  // The state is cleared even when writing failed, so what was collected is lost then and the 0
  // returned is the sole sign of it. 0 also means that no store was open.
  m.storeState = -1;
  m.storeFile.clear();
  m.storeEntries.clear();
  m.storeIndex.clear();
  return ok ? 1 : 0;
}

int32_t ImageStoreState() { return M().storeState; }

// ---------------------------------------------------------------------------
// Queries

platform::Format DefaultFormat() { return M().defaultFormat; }
uint32_t ColorKey() { return M().colorKey; }
int32_t ImageLibraryFlag() { return M().libraryFlag; }
int32_t ImageLibraryMode() { return M().libraryMode; }
int32_t ImageMemoryMode() { return M().memoryMode; }

int32_t ImageBitsPerPixel(int32_t image) {
  ImageRecord* r = Find(image);
  return r ? r->bitsPerPixel : 0;
}

int32_t ImageFaceCount(int32_t image) {
  ImageRecord* r = Find(image);
  if (!r) return 0;
  // Depends on the file's surfaces, which modes 2 and 3 keep, and not on the texture. A cube file
  // therefore counts 6 faces even when the device could only give a flat texture.
  return r->surfaces && r->surfaces->cube ? 6 : 1;
}

namespace {
void SetColorKeyEntry(int32_t r, int32_t g, int32_t b) { SetImageColorKey(r, g, b); }
// Unlike the DeleteImage command, this raises no error for a bad number and does not call the
// texture-reference hook.
void DeleteImageEntry(int32_t image) { FreeImage(image); }
}  // namespace

void FillEntries(core::ModuleLinkTable& links) {
  // Other modules reach the images through this table. Two entries differ from the command of the
  // same name: the colour key goes through a plain wrapper, and DeleteImage points to the silent
  // version above.
  core::ImageEntries& e = links.image;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &RefreshD3D;
  e.LinkSprites = &LinkSprites;
  e.SetImageColorKey = &SetColorKeyEntry;
  e.GetImageTexture = &GetImageTexture;
  e.GetImageWidth = &GetImageWidth;
  e.GetImageHeight = &GetImageHeight;
  e.GetImageUScale = &GetImageUScale;
  e.GetImageVScale = &GetImageVScale;
  e.ImageLoaded = &ImageLoaded;
  e.LoadImageEntry = &LoadImageEntry;
  e.DeleteImage = &DeleteImageEntry;
  e.LoadOrFindImage = &LoadOrFindImage;
  e.LoadOrFindImageEx = &LoadOrFindImageEx;
  e.LoadOrFindImageFromBytes = &LoadOrFindImageFromBytes;
  e.MakeImage = &MakeImageEntry;
  e.MakeImageUsage = &MakeImageUsageEntry;
  e.MakeRenderTargetImage = &MakeRenderTargetImageEntry;
  e.GetImageData = &GetImageData;
  e.SetImageData = &SetImageData;
  e.LoadIconImage = &LoadIconImage;
  e.OpenImageStore = &OpenImageStore;
  e.CloseImageStore = &CloseImageStore;
  e.ResizeImageTextureEntry = &ResizeImageTextureEntry;
  e.GetImageFileName = &GetImageFileName;
  e.SetImageUserData = &SetImageUserData;
  e.GetImageUserData = &GetImageUserData;
}

}  // namespace engine::image
