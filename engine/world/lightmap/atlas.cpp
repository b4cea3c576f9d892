// The lightmap pages: packing a mesh's lumel blocks into 512 x 512 pages,
// sharing identical blocks, mapping the triangles onto their slots, the page
// textures and the DXT1 ".dds" files, and the lightmap stages of a lit mesh.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/records.h"
#include "engine/object3d/render_queue.h"
#include "engine/world/lightmap/lightmapper.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/image/dds.h"
#include "platform/image/pixels.h"

namespace engine::world {
namespace {
namespace o3 = engine::object3d;
using o3::MeshRecord;

// Compares the address with the pages the light mapper owns. ApplyLightmapToMesh uses this to tell
// a mesh that was lit before from one that still has its own texture in stage 0.
bool IsLightmapPage(const platform::Texture* texture) {
  if (!texture) return false;
  for (const auto& page : TheLightMapper().pages) {
    if (page.get() == texture) return true;
  }
  return false;
}

// FNV-1a over the lumels.
uint64_t HashBlock(const uint32_t* block, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) {
    // Each round takes in a whole 32-bit lumel, not a single byte. Equal hashes only narrow the
    // search: FindIdenticalBlock still compares the lumels.
    h ^= block[i];
    h *= 1099511628211ull;
  }
  return h;
}

// The unit of blockStore: block number i starts at i times this many lumels.
size_t BlockLumels(const LightmapAtlas& atlas) {
  return static_cast<size_t>(atlas.blockWidth) * static_cast<size_t>(atlas.blockHeight);
}
}  // namespace

LightmapAtlas::~LightmapAtlas() {
  // Ends a lock that is still open while the working texture exists, since the members are
  // destroyed after this body.
  if (lockedBits) UnlockLightmapTexture(*this);
}

// A lumel with a dark one in its 3 x 3 neighbourhood, itself included, becomes the average of that
// neighbourhood; the others keep their value. A black lumel among eight lumels of 90 becomes 8 *
// 90 / 9 = 80 in each channel.
void SmoothLumelBlock(uint32_t* block, int32_t w, int32_t h) {
  // The averages read this copy, so a lumel that is already smoothed does not feed into the next
  // ones.
  const std::vector<uint32_t> source(block, block + static_cast<size_t>(w) * h);
  auto dark = [](uint32_t c) { return ((c >> 16) & 0xFF) < 32 && ((c >> 8) & 0xFF) < 32 && (c & 0xFF) < 32; };
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      bool nearDark = false;
      uint32_t sum[3] = {0, 0, 0};
      uint32_t count = 0;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          // Neighbours outside the block are not counted either, so a corner lumel averages 4
          // values and the border is not pulled towards black.
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
          const uint32_t c = source[static_cast<size_t>(ny) * w + nx];
          nearDark = nearDark || dark(c);
          sum[0] += (c >> 16) & 0xFF;
          sum[1] += (c >> 8) & 0xFF;
          sum[2] += c & 0xFF;
          ++count;
        }
      }
      if (!nearDark) continue;
      const uint32_t r = std::min(sum[0] / count, 255u), g = std::min(sum[1] / count, 255u),
                     b = std::min(sum[2] / count, 255u);
      block[static_cast<size_t>(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
}

// Returns the number of a stored block with exactly the same lumels, or -1. That number is also
// the block's index in slots. The hash index is keyed by the lumels as stored, which means after
// any smoothing in InsertLumelBlock.
int32_t FindIdenticalBlock(const LightmapAtlas& atlas, const uint32_t* block) {
  const size_t n = BlockLumels(atlas);
  const auto found = atlas.blockIndex.find(HashBlock(block, n));
  if (found == atlas.blockIndex.end()) return -1;
  for (int32_t i : found->second) {
    if (i < atlas.blockCount && (static_cast<size_t>(i) + 1) * n <= atlas.blockStore.size() &&
        std::equal(block, block + n, atlas.blockStore.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(i) * n)))
      return i;
  }
  return -1;
}

// Slots fill a column downwards, then a new column starts at y 0. With 32 x 32 blocks on a 512
// page, a last bottom of 480 gives y 480 in the same column; a last bottom of 512 is above 480, so
// the next slot is at x + 32, y 0. Whether the page has room at all is checked by the caller
// through Capacity.
void FindNextAtlasSlot(const LightmapAtlas& atlas, int32_t* x, int32_t* y) {
  if (atlas.blockCount == 0 || atlas.slots.empty()) {
    *x = 0;
    *y = 0;
    return;
  }
  const LightmapSlot& last = atlas.slots.back();
  *x = last.x;
  *y = last.bottom;
  if (last.bottom > atlas.pageSize - atlas.blockWidth) {
    *x = last.x + atlas.blockWidth;
    *y = 0;
  }
}

// Maps the triangle's own 0..1 coordinates (floats 8 and 9) into the slot, one lumel in from each
// side, so linear filtering does not pick up the neighbouring block. The result is (x + 1 + u * (W
// - 2)) / page: with x 32, W 32 and page 512, u 0 gives 33/512 and u 1 gives 63/512.
void SetTriangleLightmapUV(LightmapAtlas& atlas, int32_t t, int32_t x, int32_t y) {
  MeshRecord* mesh = atlas.mesh;
  if (!mesh || t < 0 || 3 * t + 2 >= mesh->vertexCount ||
      atlas.vertexCopy.size() < static_cast<size_t>(3 * t + 3) * kLightmapVertexSize)
    return;
  const float W = static_cast<float>(atlas.blockWidth), H = static_cast<float>(atlas.blockHeight);
  const float page = static_cast<float>(atlas.pageSize);
  for (int c = 0; c < 3; ++c) {
    const size_t at = static_cast<size_t>(3 * t + c) * kLightmapVertexSize;
    // Reads come from the copy made before packing and writes go to the mesh, so mapping a
    // triangle again would not scale coordinates that are already scaled.
    const auto* from = reinterpret_cast<const float*>(atlas.vertexCopy.data() + at);
    auto* to = reinterpret_cast<float*>(mesh->vertices.data() + at);
    const float u = from[8], v = from[9];
    to[8] = static_cast<float>(x) / page + (W / page) * (1.0f / W + u * (W - 2.0f) / W);
    to[9] = static_cast<float>(y) / page + (H / page) * (1.0f / H + v * (H - 2.0f) / H);
  }
}

// Returns false with nothing changed when the page is full. Otherwise blockStore, slots and
// blockCount grow together, because one block number indexes them all.
bool InsertLumelBlock(LightmapAtlas& atlas, const uint32_t* block, int32_t t) {
  if (atlas.blockCount >= atlas.Capacity()) return false;
  int32_t x = 0, y = 0;
  FindNextAtlasSlot(atlas, &x, &y);
  const size_t n = BlockLumels(atlas);
  // The store was sized for Capacity blocks by CreateLightmapPage and is emptied by
  // SaveLightmapPage, so a new page has to be created between a save and the next insertion.
  uint32_t* stored = atlas.blockStore.data() + static_cast<size_t>(atlas.blockCount) * n;
  std::copy(block, block + n, stored);
  // Only the stored copy is smoothed; the caller's lumels stay as they were lit.
  if (atlas.blockWidth <= 32 && atlas.blockHeight <= 32) SmoothLumelBlock(stored, atlas.blockWidth, atlas.blockHeight);
  // Without a locked texture the block still gets its slot and coordinates; only the pixel copy is
  // left out.
  if (atlas.lockedBits && x + atlas.blockWidth <= atlas.lockedWidth && y + atlas.blockHeight <= atlas.lockedHeight) {
    for (int32_t row = 0; row < atlas.blockHeight; ++row) {
      // The pitch is in bytes and may be larger than the visible row, so the rows are copied one
      // by one.
      uint8_t* line = atlas.lockedBits + static_cast<size_t>(y + row) * static_cast<size_t>(atlas.lockedPitch) +
                      static_cast<size_t>(x) * 4;
      std::memcpy(line, stored + static_cast<size_t>(row) * atlas.blockWidth, static_cast<size_t>(atlas.blockWidth) * 4);
    }
  }
  atlas.blockIndex[HashBlock(stored, n)].push_back(atlas.blockCount);
  atlas.slots.push_back(LightmapSlot{x, y, atlas.blockWidth, y + atlas.blockHeight});
  ++atlas.blockCount;
  SetTriangleLightmapUV(atlas, t, x, y);
  return true;
}

// Returns false when the page fills up part of the way. The blocks placed so far stay on that
// page, and the mesh has to be lit and packed again from its first triangle on a new one.
bool PackMeshLightmaps(LightmapAtlas& atlas, MeshRecord* mesh) {
  LightMapper& lm = TheLightMapper();
  atlas.mesh = mesh;
  atlas.vertexCopy = mesh->vertices;
  const size_t n = BlockLumels(atlas);
  for (int32_t t = 0; t < lm.triangleBlockCount; ++t) {
    const std::vector<uint32_t>& block = lm.triangleBlocks[static_cast<size_t>(t)];
    // A shorter block would be read past its end by the hash and the copy.
    if (block.size() < n) continue;
    // A block with a shadowed lumel skips the search and takes a slot of its own.
    if (lm.triangleShadowFlags[static_cast<size_t>(t)] == 0) {
      const int32_t found = FindIdenticalBlock(atlas, block.data());
      if (found >= 0) {
        const LightmapSlot& slot = atlas.slots[static_cast<size_t>(found)];
        SetTriangleLightmapUV(atlas, t, slot.x, slot.y);
        continue;
      }
    }
    if (!InsertLumelBlock(atlas, block.data(), t)) return false;
  }
  return true;
}

// The lock stays open while blocks are inserted. The level's size is kept with it for the bounds
// check in InsertLumelBlock.
bool LockLightmapTexture(LightmapAtlas& atlas) {
  if (!atlas.working) return false;
  const platform::SurfaceDesc desc = atlas.working->LevelDesc(0);
  platform::LockedRect locked;
  if (atlas.working->LockRect(0, locked, nullptr, 0) != platform::Result::Ok || !locked.bits) return false;
  atlas.lockedBits = static_cast<uint8_t*>(locked.bits);
  atlas.lockedPitch = locked.pitch;
  atlas.lockedWidth = static_cast<int32_t>(desc.width);
  atlas.lockedHeight = static_cast<int32_t>(desc.height);
  return true;
}

// May be called with nothing locked. Clearing lockedBits keeps a later insertion from writing
// through a pointer that is no longer valid.
void UnlockLightmapTexture(LightmapAtlas& atlas) {
  if (atlas.working && atlas.lockedBits) atlas.working->UnlockRect(0);
  atlas.lockedBits = nullptr;
  atlas.lockedPitch = atlas.lockedWidth = atlas.lockedHeight = 0;
}

// Empties the atlas and starts a page. When there is no device or a texture cannot be made, page
// stays null and pageFileName empty, but the store and slots are ready: packing still works and no
// file is attempted.
void CreateLightmapPage(LightmapAtlas& atlas, int32_t w, int32_t h, int32_t* counter) {
  LightMapper& lm = TheLightMapper();
  atlas.blockCount = 0;
  atlas.pageSize = kLightmapPageSize;
  atlas.blockWidth = std::clamp(w, kLumelMin, kLumelMax);
  atlas.blockHeight = std::clamp(h, kLumelMin, kLumelMax);
  atlas.blockStore.assign(static_cast<size_t>(atlas.Capacity()) * BlockLumels(atlas), 0u);
  atlas.slots.clear();
  atlas.blockIndex.clear();
  atlas.pageFileName[0] = '\0';
  // Must come before the reset, as unlocking needs the texture.
  UnlockLightmapTexture(atlas);
  atlas.working.reset();
  atlas.page = nullptr;
  platform::Device* device = o3::QueueDevice();
  if (!device) return;
  atlas.working = device->CreateTexture(kLightmapPageSize, kLightmapPageSize, 1, 0, platform::Format::A8R8G8B8,
                                        platform::Pool::Managed);
  if (!atlas.working) return;
  std::unique_ptr<platform::Texture> page = device->CreateTexture(kLightmapPageSize, kLightmapPageSize, 1, 0,
                                                                  platform::Format::DXT1, platform::Pool::Managed);
  if (!page) {
    atlas.working.reset();
    return;
  }
  if (!LockLightmapTexture(atlas)) {
    atlas.working.reset();
    return;
  }
  // The light mapper owns the page from here on, while the atlas and the mesh stages refer to it
  // by plain pointer. The address is taken before the move empties the local pointer.
  atlas.page = page.get();
  lm.pages.push_back(std::move(page));
  // The working texture starts black, as the block store does.
  for (int32_t row = 0; row < atlas.lockedHeight; ++row)
    std::memset(atlas.lockedBits + static_cast<size_t>(row) * static_cast<size_t>(atlas.lockedPitch), 0,
                static_cast<size_t>(atlas.lockedWidth) * 4);
  if (atlas.folder && atlas.folder[0] != '\0') {
    // The folder is a game path: it stays inside the game's folders.
    if (!platform::fs::IsSafeRelativePath(atlas.folder)) {
      // Counts as a failed write, so the build reports 0 although the lighting goes on.
      ++atlas.failedWrites;
    } else {
      char name[512];
      // For a folder "maps" and counter 0 the name is maps\0.dds. The length returned is that of
      // the full text even if it was cut, so the test below leaves out every name of 256
      // characters or more.
      const int length = std::snprintf(name, sizeof name, "%s\\%d.dds", atlas.folder, counter ? *counter : 0);
      if (length > 0 && length < 256) std::memcpy(atlas.pageFileName, name, static_cast<size_t>(length) + 1);
    }
    if (counter) ++*counter;
  }
}

// The pixels must be copied out before the unlock, since the locked memory is not valid
// afterwards. They are then compressed once, and the same bytes go into the page texture and the
// file.
void SaveLightmapPage(LightmapAtlas& atlas) {
  std::vector<uint32_t> argb;
  if (atlas.lockedBits && atlas.lockedWidth == kLightmapPageSize && atlas.lockedHeight == kLightmapPageSize) {
    argb.resize(static_cast<size_t>(kLightmapPageSize) * kLightmapPageSize);
    for (int32_t row = 0; row < kLightmapPageSize; ++row)
      std::memcpy(&argb[static_cast<size_t>(row) * kLightmapPageSize],
                  atlas.lockedBits + static_cast<size_t>(row) * static_cast<size_t>(atlas.lockedPitch),
                  static_cast<size_t>(kLightmapPageSize) * 4);
  }
  UnlockLightmapTexture(atlas);
  std::vector<uint8_t> compressed;
  if (atlas.page && !argb.empty()) {
    compressed = platform::image::FromArgb(platform::Format::DXT1, kLightmapPageSize, kLightmapPageSize, argb.data());
    platform::LockedRect locked;
    // DXT1 keeps 4 x 4 pixels in 8 bytes, so a 512 page has 128 block rows of 128 * 8 = 1,024
    // bytes, 131,072 in total.
    const size_t rowBytes = static_cast<size_t>(kLightmapPageSize / 4) * 8;
    if (compressed.size() == rowBytes * (kLightmapPageSize / 4) &&
        atlas.page->LockRect(0, locked, nullptr, 0) == platform::Result::Ok && locked.bits) {
      for (int32_t row = 0; row < kLightmapPageSize / 4; ++row)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * static_cast<size_t>(locked.pitch),
                    compressed.data() + static_cast<size_t>(row) * rowBytes, rowBytes);
      atlas.page->UnlockRect(0);
    }
  }
  atlas.blockStore.clear();
  atlas.blockStore.shrink_to_fit();
  atlas.blockIndex.clear();
  // A page without blocks gets no file. A named page whose pixels could not be read or compressed
  // counts as a failed write.
  if (atlas.blockCount > 0 && atlas.pageFileName[0] != '\0') {
    bool written = false;
    if (!compressed.empty()) {
      platform::image::DdsFile file;
      file.format = platform::Format::DXT1;
      file.width = file.height = kLightmapPageSize;
      file.surfaces.push_back(compressed);
      const std::vector<uint8_t> bytes = platform::image::WriteDds(file);
      written = !bytes.empty() && platform::fs::ReplaceWriteBytes(atlas.pageFileName, bytes);
    }
    if (!written) ++atlas.failedWrites;
  }
  atlas.working.reset();
}

// Returns 0 when the mesh is packed and its stages are set, 1 when the page was full. In that case
// the full page is saved, a fresh one is started, and the caller must light the mesh again.
int32_t ApplyLightmapToMesh(MeshRecord* mesh) {
  LightMapper& lm = TheLightMapper();
  LightmapAtlas& atlas = *lm.atlas;
  if (!PackMeshLightmaps(atlas, mesh)) {
    SaveLightmapPage(atlas);
    CreateLightmapPage(atlas, lm.lumelWidth, lm.lumelHeight, &lm.pageCounter);
    return 1;
  }
  o3::EnsureMeshTextureStages(mesh, 1);
  // A mesh lit before keeps its own texture in stage 1: only the lightmap stage is replaced.
  const bool relit = IsLightmapPage(mesh->stages[0].texture);
  o3::TextureStageRecord old = std::move(mesh->stages[relit ? 1 : 0]);
  o3::TextureStageRecord lightmap;
  lightmap.stage = 0;
  // No image of the image library: the object module frees negative numbers as the mesh's own images.
  lightmap.imageNumber = 0;
  lightmap.texture = atlas.page;
  lightmap.textureFileName.Assign(atlas.pageFileName, sizeof atlas.pageFileName);
  // Stage 0 adds the lightmap to the vertex colour and stage 1 multiplies that by the mesh's own
  // texture: lightmap 0.25, diffuse 0.25 and texture 0.8 give 0.5 * 0.8 = 0.4.
  lightmap.colourOperation = static_cast<int32_t>(platform::TextureOp::Add);
  lightmap.colourArgument1 = static_cast<int32_t>(platform::ta::kTexture);
  lightmap.colourArgument2 = static_cast<int32_t>(platform::ta::kDiffuse);
  lightmap.addressU = lightmap.addressV = static_cast<int32_t>(platform::TextureAddress::Clamp);
  lightmap.magFilter = lightmap.minFilter = static_cast<int32_t>(platform::TextureFilter::Linear);
  // The page textures are created with a single level, so there are no mip levels to filter.
  lightmap.mipFilter = static_cast<int32_t>(platform::TextureFilter::None);
  lightmap.texCoordMode = 11;  // texture coordinates from set 1
  old.stage = 1;
  old.colourOperation = static_cast<int32_t>(platform::TextureOp::Modulate);
  old.colourArgument1 = static_cast<int32_t>(platform::ta::kTexture);
  old.colourArgument2 = static_cast<int32_t>(platform::ta::kCurrent);
  old.texCoordMode = 10;  // texture coordinates from set 0
  mesh->stages[0] = std::move(lightmap);
  mesh->stages[1] = std::move(old);
  // The packing rewrote the second texture coordinates in the vertex data.
  mesh->verticesChanged = 1;
  o3::Queue().AddMesh(mesh, false);
  return 0;
}

int32_t GetLightmapAtlasBlockCount(const LightmapAtlas& atlas) { return atlas.blockCount; }
platform::Texture* GetLightmapAtlasPage(const LightmapAtlas& atlas) { return atlas.page; }
const char* GetLightmapAtlasFileName(const LightmapAtlas& atlas) { return atlas.pageFileName; }
// Stores the pointer, not the text: the string must stay alive until the last page has been
// created.
void SetLightmapAtlasFolder(LightmapAtlas& atlas, const char* folder) { atlas.folder = folder; }

}  // namespace engine::world
