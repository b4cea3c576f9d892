/*
 * Keeps recently decoded pictures in one process-wide list, ordered by use, with a running byte
 * count beside it. A lookup compares whole files and moves a hit to the front; a miss decodes and
 * inserts. Whenever an entry gains pixels or trades them for a chain, its cost is taken anew, and
 * entries leave from the back until the count fits the limit. Callers share ownership, so a
 * picture they hold outlives its place in the list.
 */
#include "engine/image/picture_cache.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <optional>

namespace engine::image {

namespace {

namespace pimg = platform::image;

struct Kept {
  std::shared_ptr<DecodedPicture> picture;
  size_t cost = 0;
};

struct Cache {
  std::list<Kept> entries;  // most recently used first
  size_t bytes = 0;
  size_t limit = kPictureCacheLimit;
  int64_t decodes = 0;
};

Cache& C() {
  static Cache cache;
  return cache;
}

// Must be taken again after any change to bytes, pixels or chain, since the total is kept by
// adding and subtracting stored costs.
size_t CostOf(const DecodedPicture& p) {
  size_t cost = p.bytes.size() + p.picture.pixels.size() * sizeof(uint32_t);
  for (const ChainLevel& level : p.chain) cost += level.argb.size() * sizeof(uint32_t);
  return cost;
}

// Drops the least recently used entries until the rest fit the limit.
void Trim() {
  Cache& c = C();
  // With the starting limit of 16 MiB, a 1024 by 1024 picture costs 4 MiB of pixels plus its file
  // bytes, so a fourth such entry pushes out the oldest.
  while (c.bytes > c.limit && !c.entries.empty()) {
    c.bytes -= c.entries.back().cost;
    c.entries.pop_back();
  }
}

// Counts the entry's memory anew after a change and makes it the most
// recently used one (entries no longer kept are their holder's alone).
void Recount(const std::shared_ptr<DecodedPicture>& picture) {
  Cache& c = C();
  auto it = std::find_if(c.entries.begin(), c.entries.end(), [&](const Kept& k) { return k.picture == picture; });
  if (it == c.entries.end()) return;
  c.bytes -= it->cost;
  it->cost = CostOf(*picture);
  c.bytes += it->cost;
  c.entries.splice(c.entries.begin(), c.entries, it);
  // An oversized entry now stands at the front and has to go by itself; trimming from the back
  // would first throw out all the others.
  if (it->cost > c.limit) {
    c.bytes -= it->cost;
    c.entries.erase(it);
  }
  Trim();
}

}  // namespace

std::shared_ptr<DecodedPicture> FindPicture(const uint8_t* data, size_t size) {
  Cache& c = C();
  if (!data) size = 0;
  for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
    const std::vector<uint8_t>& kept = it->picture->bytes;
    // The size test comes first, so the full comparison runs only for files of equal length.
    if (kept.size() != size || (size != 0 && std::memcmp(kept.data(), data, size) != 0)) continue;
    c.entries.splice(c.entries.begin(), c.entries, it);
    return c.entries.front().picture;
  }
  return nullptr;
}

std::shared_ptr<DecodedPicture> DecodePicture(const uint8_t* data, size_t size, const pimg::FileInfo& info) {
  // A hit keeps the info stored with it and may come back without pixels; DecodedPixels restores
  // them.
  if (std::shared_ptr<DecodedPicture> kept = FindPicture(data, size)) return kept;
  Cache& c = C();
  if (!data) size = 0;
  std::optional<pimg::Picture> decoded = pimg::Decode(data, size);
  ++c.decodes;
  if (!decoded) return nullptr;
  auto picture = std::make_shared<DecodedPicture>();
  picture->bytes.assign(data, data + size);
  picture->info = info;
  picture->picture = std::move(*decoded);
  const size_t cost = CostOf(*picture);
  // A picture over the limit is still returned, but belongs to the caller alone.
  if (cost <= c.limit) {
    c.entries.push_front({picture, cost});
    c.bytes += cost;
    Trim();
  }
  return picture;
}

bool DecodedPixels(const std::shared_ptr<DecodedPicture>& picture) {
  if (!picture) return false;
  if (!picture->picture.pixels.empty()) return true;
  std::optional<pimg::Picture> decoded = pimg::Decode(picture->bytes.data(), picture->bytes.size());
  ++C().decodes;
  if (!decoded) return false;
  picture->picture = std::move(*decoded);
  Recount(picture);
  return true;
}

void KeepChain(const std::shared_ptr<DecodedPicture>& picture, const ChainKey& key, std::vector<ChainLevel> chain) {
  if (!picture) return;
  picture->chainKey = key;
  picture->chain = std::move(chain);
  picture->picture.pixels.clear();
  // Clearing alone leaves the capacity allocated; this asks for the memory back.
  picture->picture.pixels.shrink_to_fit();
  Recount(picture);
}

// The decode count and the limit stay as they are.
void ClearPictures() {
  Cache& c = C();
  c.entries.clear();
  c.bytes = 0;
}

PictureCacheState PictureCache() {
  const Cache& c = C();
  return {c.decodes, c.entries.size(), c.bytes, c.limit};
}

void SetPictureCacheLimit(size_t bytes) {
  C().limit = bytes;
  Trim();
}

}  // namespace engine::image
