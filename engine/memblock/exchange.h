#pragma once
#include <cstdint>

#include "engine/core/entries/other.h"

// Sounds, meshes and engine arrays into memory blocks and back. The sound and
// mesh sides come from their modules' entries; without the partner module a
// conversion does nothing. Codes: 5101 block number, 5103 no block, 5104 no
// memory, 5105 a block too short for what it must hold or a header that does
// not describe what its partner can take; 3001 / 3004 sound number / missing
// sound; 7001 / 7003 mesh number / missing mesh; 109 no array; 53 element size 0.
namespace engine::memblock {

void SoundToMemblock(int32_t sound, int32_t block);
void MemblockToSound(int32_t block, int32_t sound);
void MeshToMemblock(int32_t mesh, int32_t block);
// A refused block (format 0, a vertex size other than its format's) keeps the stored mesh.
void MemblockToMesh(int32_t block, int32_t mesh);

// Engine arrays: made and freed here only; null for an element size or count
// below 0 or a size that does not fit in memory.
core::EngineArray* MakeEngineArray(int32_t elementSize, int32_t count);
void DeleteEngineArray(core::EngineArray* array);
int32_t EngineArrayElementSize(const core::EngineArray* array);
int32_t EngineArrayCount(const core::EngineArray* array);
uint8_t* EngineArrayElements(core::EngineArray* array);
// The record's address p (the layout's reference point).
const uint8_t* EngineArrayAddress(const core::EngineArray* array);

// Replaces the block with the array's element size x count bytes (computed in
// 64 bits; beyond a block's largest size 5104; an empty array 5106).
void MemblockFromArray(const core::EngineArray* array, int32_t block);
// Copies element size x count bytes from the block into the array; a block
// shorter than that gives 5105 and nothing is copied.
void ArrayFromMemblock(int32_t block, core::EngineArray* array);

// Read-only views of the block table (blocks 0 to 257, 0 never used).
core::MemblockTableView GetMemblockTables();

void FillExchangeEntries(core::MemblockEntries& entries);

}  // namespace engine::memblock
