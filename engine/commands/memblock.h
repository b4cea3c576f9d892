#pragma once
#include <cstdint>

#include "engine/core/entries/other.h"

// Memory-block commands (blocks 1 to 257). Errors are raised as run-time
// codes; a failed read returns 0 (null for GetMemblockPtr).

// ---- Blocks
void MakeMemblock(int32_t block, int32_t size);  // zero-filled
void DeleteMemblock(int32_t block);
int32_t MemblockExists(int32_t block);
int32_t MemblockSize(int32_t block);
intptr_t GetMemblockPtr(int32_t block);  // valid while the block exists

// ---- Reading
int32_t MemblockByte(int32_t block, int32_t position);
int32_t MemblockWord(int32_t block, int32_t position);
int32_t MemblockDword(int32_t block, int32_t position);
float MemblockFloat(int32_t block, int32_t position);

// ---- Writing
void WriteMemblockByte(int32_t block, int32_t position, int32_t value);
void WriteMemblockWord(int32_t block, int32_t position, int32_t value);
void WriteMemblockDword(int32_t block, int32_t position, int32_t value);
void WriteMemblockFloat(int32_t block, int32_t position, float value);
// Copies between blocks 1 to 255; both ranges must lie inside their blocks.
void CopyMemblock(int32_t fromBlock, int32_t toBlock, int32_t fromPosition, int32_t toPosition, int32_t bytes);

// ---- Engine arrays (made and freed by the engine; see engine/memblock/exchange.h)
engine::core::EngineArray* MakeEngineArray(int32_t elementSize, int32_t count);
void DeleteEngineArray(engine::core::EngineArray* array);
void MemblockFromArray(const engine::core::EngineArray* array, int32_t block);
void ArrayFromMemblock(int32_t block, engine::core::EngineArray* array);
// Read-only views of the block table, valid until a block changes.
engine::core::MemblockTableView GetMemblockTables();
