// Checks image, sound and mesh block headers from arbitrary bytes: whatever
// a header claims, the data it describes must lie inside the block.
#include <cstddef>
#include <cstdint>

#include "engine/memblock/headers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace mb = engine::memblock;
  size_t length = 0;
  volatile uint8_t sink = 0;
  engine::core::ImageMemblockHeader image;
  if (mb::CheckImageHeader(data, size, image, length)) {
    if (length > size - mb::kImageHeaderSize) __builtin_trap();
    if (length) sink = sink ^ data[mb::kImageHeaderSize + length - 1];
  }
  engine::core::SoundMemblockHeader sound;
  if (mb::CheckSoundHeader(data, size, sound, length) && length != size - mb::kSoundHeaderSize) __builtin_trap();
  engine::core::MeshMemblockHeader mesh;
  if (mb::CheckMeshHeader(data, size, mesh, length)) {
    if (length > size - mb::kMeshHeaderSize) __builtin_trap();
    if (length) sink = sink ^ data[mb::kMeshHeaderSize + length - 1];
  }
  (void)sink;
  return 0;
}
