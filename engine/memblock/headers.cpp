/*
 * Turns little-endian 32-bit fields into numbers and back, and tests the three kinds of
 * converted-block header against the size of the block that holds them. The checks share one path:
 * refuse null or short input, load the fields, test them, and only then write `header` and
 * `length`. A false result therefore leaves both outputs as they were.
 */
#include "engine/memblock/headers.h"

namespace engine::memblock {

// Each byte is widened to unsigned before its shift, since a top byte of 128 or more shifted by 24
// as a plain int would reach the sign bit. Reading bytewise also needs no alignment: 78 56 34 12
// (hex) gives 0x12345678.
uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void StoreU32(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

bool CheckImageHeader(const uint8_t* bytes, size_t size, core::ImageMemblockHeader& header, size_t& length) {
  if (!bytes || size < kImageHeaderSize) return false;
  core::ImageMemblockHeader h{LoadU32(bytes), LoadU32(bytes + 4), LoadU32(bytes + 8)};
  if (h.width == 0 || h.height == 0) return false;
  if (h.bitsPerPixel != 8 && h.bitsPerPixel != 16 && h.bitsPerPixel != 24 && h.bitsPerPixel != 32) return false;
  // Every step stays far below 2^64: width is bounded by the block's size first.
  uint64_t room = size - kImageHeaderSize;
  if (h.width > room) return false;
  uint64_t row = uint64_t{h.width} * (h.bitsPerPixel / 8);
  // Dividing the room by the row avoids a product that could overflow, and row is at least 1 here.
  // With width 100 at 24 bits a row is 300 bytes, so 30000 bytes of room admit a height up to 100.
  if (row > room || h.height > room / row) return false;
  header = h;
  length = static_cast<size_t>(row * h.height);
  return true;
}

bool CheckSoundHeader(const uint8_t* bytes, size_t size, core::SoundMemblockHeader& header, size_t& length) {
  if (!bytes || size < kSoundHeaderSize) return false;
  core::SoundMemblockHeader h;
  h.formatTag = LoadU32(bytes);
  h.channels = LoadU32(bytes + 4);
  h.samplesPerSecond = LoadU32(bytes + 8);
  h.averageBytesPerSecond = LoadU32(bytes + 12);
  h.blockAlign = LoadU32(bytes + 16);
  h.bitsPerSample = LoadU32(bytes + 20);
  h.extraFormatBytes = LoadU32(bytes + 24);
  if (h.channels == 0 || h.samplesPerSecond == 0 || h.blockAlign == 0) return false;
  header = h;
  // The size in the header's own fields plays no part: a block of exactly 28 bytes passes with a
  // length of 0.
  length = size - kSoundHeaderSize;
  return true;
}

bool CheckMeshHeader(const uint8_t* bytes, size_t size, core::MeshMemblockHeader& header, size_t& length) {
  if (!bytes || size < kMeshHeaderSize) return false;
  core::MeshMemblockHeader h{LoadU32(bytes), LoadU32(bytes + 4), LoadU32(bytes + 8)};
  // Must come before the division below, which uses the vertex size as its divisor. A vertex count
  // of 0 is accepted and gives length 0.
  if (h.vertexSize == 0) return false;
  uint64_t room = size - kMeshHeaderSize;
  if (h.vertexCount > room / h.vertexSize) return false;
  header = h;
  length = static_cast<size_t>(uint64_t{h.vertexCount} * h.vertexSize);
  return true;
}

}  // namespace engine::memblock
