#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/entries/other.h"

// Checks of the headers in front of converted blocks. Blocks also arrive from
// network peers, so each check compares what the header claims with the
// block's real size before anything is read behind it.
namespace engine::memblock {

constexpr size_t kImageHeaderSize = 12;
constexpr size_t kSoundHeaderSize = 28;
constexpr size_t kMeshHeaderSize = 12;

// An image or bitmap block: at least 12 bytes, width and height of 1 or more,
// 8, 16, 24 or 32 bits, and width x height x bits / 8 pixel bytes present.
// On success `length` is that pixel byte count.
bool CheckImageHeader(const uint8_t* bytes, size_t size, core::ImageMemblockHeader& header, size_t& length);
// A sound block: at least 28 bytes, channels, samples per second and block
// align of 1 or more; the samples are the rest of the block.
bool CheckSoundHeader(const uint8_t* bytes, size_t size, core::SoundMemblockHeader& header, size_t& length);
// A mesh block: at least 12 bytes, a vertex size of 1 or more and
// count x size vertex bytes present.
bool CheckMeshHeader(const uint8_t* bytes, size_t size, core::MeshMemblockHeader& header, size_t& length);

uint32_t LoadU32(const uint8_t* p);
void StoreU32(uint8_t* p, uint32_t value);

}  // namespace engine::memblock
