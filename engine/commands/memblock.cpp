/*
 * Puts the memory-block commands in the global namespace by passing their arguments unchanged to
 * engine::memblock and handing back its results. No block table, range check or error code lives
 * here; those belong to the module behind the calls. The mb:: qualifier is essential, because the
 * global commands have the same names as the module functions and a bare call would recurse into
 * itself.
 */
#include "engine/commands/memblock.h"

#include "engine/memblock/exchange.h"
#include "engine/memblock/memblock.h"

namespace mb = engine::memblock;

void MakeMemblock(int32_t block, int32_t size) { mb::MakeMemblock(block, size); }
void DeleteMemblock(int32_t block) { mb::DeleteMemblock(block); }
int32_t MemblockExists(int32_t block) { return mb::MemblockExists(block); }
int32_t MemblockSize(int32_t block) { return mb::MemblockSize(block); }
intptr_t GetMemblockPtr(int32_t block) { return mb::GetMemblockPtr(block); }

int32_t MemblockByte(int32_t block, int32_t position) { return mb::MemblockByte(block, position); }
int32_t MemblockWord(int32_t block, int32_t position) { return mb::MemblockWord(block, position); }
int32_t MemblockDword(int32_t block, int32_t position) { return mb::MemblockDword(block, position); }
float MemblockFloat(int32_t block, int32_t position) { return mb::MemblockFloat(block, position); }

void WriteMemblockByte(int32_t block, int32_t position, int32_t value) { mb::WriteMemblockByte(block, position, value); }
void WriteMemblockWord(int32_t block, int32_t position, int32_t value) { mb::WriteMemblockWord(block, position, value); }
void WriteMemblockDword(int32_t block, int32_t position, int32_t value) { mb::WriteMemblockDword(block, position, value); }
void WriteMemblockFloat(int32_t block, int32_t position, float value) { mb::WriteMemblockFloat(block, position, value); }
// Both block numbers come before both positions: CopyMemblock(1, 2, 0, 16, 8) reads 8 bytes at
// position 0 of block 1 and writes them at position 16 of block 2.
void CopyMemblock(int32_t fromBlock, int32_t toBlock, int32_t fromPosition, int32_t toPosition, int32_t bytes) {
  mb::CopyMemblock(fromBlock, toBlock, fromPosition, toPosition, bytes);
}

engine::core::EngineArray* MakeEngineArray(int32_t elementSize, int32_t count) {
  return mb::MakeEngineArray(elementSize, count);
}
void DeleteEngineArray(engine::core::EngineArray* array) { mb::DeleteEngineArray(array); }
// The source comes first in both directions, so the block is the second argument here and the
// first in ArrayFromMemblock.
void MemblockFromArray(const engine::core::EngineArray* array, int32_t block) { mb::MemblockFromArray(array, block); }
void ArrayFromMemblock(int32_t block, engine::core::EngineArray* array) { mb::ArrayFromMemblock(block, array); }
engine::core::MemblockTableView GetMemblockTables() { return mb::GetMemblockTables(); }
