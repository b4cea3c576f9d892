#pragma once
// Pictures decoded lately. The game's boxes load the same few picture files
// again and again; a file whose bytes were loaded a short while ago gives
// the levels made from it the last time instead of being decoded, sampled
// and halved anew. An entry is found by the file's bytes themselves,
// compared in full: a file changed on disk in any way, whatever its size,
// time or inode, decodes anew, and a picture handed over in memory finds the
// same entry as the file it came from. Once an entry holds its levels, its
// decoded pixels are given up (a load asking for other levels decodes the
// kept bytes again). The kept bytes, pixels and levels stay under a limit;
// the least recently used entries go first, and an entry larger than the
// whole limit is not kept at all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/image_file.h"

namespace engine::image {

// What a mip chain was made for: the picture's size after the divisor,
// whether the colour key turned pixels transparent (and which key), and the
// size and level count of the texture it fills.
struct ChainKey {
  uint32_t width = 0, height = 0;
  bool keyed = false;
  uint32_t colorKey = 0;
  uint32_t levelWidth = 0, levelHeight = 0, levels = 0;
  bool operator==(const ChainKey&) const = default;
};

// One level of a chain: ARGB pixels, top row first.
struct ChainLevel {
  uint32_t width = 0, height = 0;
  std::vector<uint32_t> argb;
};

struct DecodedPicture {
  std::vector<uint8_t> bytes;  // the file as it was read
  platform::image::FileInfo info;  // what its header says
  // The decoded pixels (empty once given up; the size stays).
  platform::image::Picture picture;
  // The last chain made from the picture; empty until one is made.
  ChainKey chainKey;
  std::vector<ChainLevel> chain;
};

// The kept picture of the file bytes, made the most recently used; null
// when none was kept. The entry stays valid for its holder even after it leaves.
std::shared_ptr<DecodedPicture> FindPicture(const uint8_t* data, size_t size);
// The picture of the file bytes whose header says `info`: the kept one when
// the same bytes were decoded lately, else decoded now and kept. Null when
// the bytes hold no picture.
std::shared_ptr<DecodedPicture> DecodePicture(const uint8_t* data, size_t size, const platform::image::FileInfo& info);
// Fills the picture's pixels again when they were given up. False when the
// kept bytes do not decode.
bool DecodedPixels(const std::shared_ptr<DecodedPicture>& picture);
// Keeps `chain` as the picture's last chain in place of its pixels (the kept
// memory counts it; an entry that no longer fits the limit leaves).
void KeepChain(const std::shared_ptr<DecodedPicture>& picture, const ChainKey& key, std::vector<ChainLevel> chain);
// Forgets every kept picture.
void ClearPictures();

struct PictureCacheState {
  int64_t decodes = 0;  // pictures decoded since the start (found ones not counted)
  size_t pictures = 0;  // entries kept now
  size_t bytes = 0;     // what they hold: file bytes, pixels and levels
  size_t limit = 0;
};
PictureCacheState PictureCache();
// The most the entries may hold (dropping the oldest ones over it); 0 keeps none.
void SetPictureCacheLimit(size_t bytes);
// The limit at start.
constexpr size_t kPictureCacheLimit = size_t{16} << 20;

}  // namespace engine::image
