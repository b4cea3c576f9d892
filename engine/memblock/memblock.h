#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"

// Memory blocks 1 to 257: numbered, zero-filled byte blocks with typed access.
// Every call checks its block number and range first; a failure raises its
// code (5101 number, 5102 exists, 5103 missing, 5104 no memory, 5105 range,
// 5106 size, 5107 byte value, 5108 word value) and returns 0 or null.
namespace engine::memblock {

constexpr int32_t kFirstBlock = 1;
constexpr int32_t kLastBlock = 257;
// CopyMemblock and the file library's block commands take only these.
constexpr int32_t kLastCopyBlock = 255;

// ---- Module entries
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void FillEntries(core::ModuleLinkTable& links);

// ---- Blocks
void MakeMemblock(int32_t block, int32_t size);
void DeleteMemblock(int32_t block);
int32_t MemblockExists(int32_t block);
int32_t MemblockSize(int32_t block);
intptr_t GetMemblockPtr(int32_t block);

// ---- Typed access (little-endian, positions are byte offsets from 0)
int32_t MemblockByte(int32_t block, int32_t position);
int32_t MemblockWord(int32_t block, int32_t position);
int32_t MemblockDword(int32_t block, int32_t position);
float MemblockFloat(int32_t block, int32_t position);
void WriteMemblockByte(int32_t block, int32_t position, int32_t value);
void WriteMemblockWord(int32_t block, int32_t position, int32_t value);
void WriteMemblockDword(int32_t block, int32_t position, int32_t value);
void WriteMemblockFloat(int32_t block, int32_t position, float value);
// Copies `bytes` bytes when both ranges lie inside their blocks (overlap allowed).
void CopyMemblock(int32_t from, int32_t to, int32_t fromPosition, int32_t toPosition, int32_t bytes);

// ---- Services for the file library (silent; numbers outside 1-257 ignored)
uint8_t* MakeBlockBytes(int32_t block, int32_t size);
void ReleaseBlock(int32_t block);
int32_t BlockSize(int32_t block);
void SetBlockSize(int32_t block, int32_t size);
uint8_t* BlockBytes(int32_t block);

// ---- Block side of the image, bitmap, sound and mesh conversions
int32_t MakeImageBlock(int32_t block, const core::ImageMemblockHeader& header, const uint8_t* pixels, size_t length);
int32_t MakeSoundBlock(int32_t block, const core::SoundMemblockHeader& header, const uint8_t* samples, size_t length);
int32_t MakeMeshBlock(int32_t block, const core::MeshMemblockHeader& header, const uint8_t* vertices, size_t length);
int32_t ReadImageBlock(int32_t block, core::ImageMemblockHeader* header, const uint8_t** pixels, size_t* length);
int32_t ReadSoundBlock(int32_t block, core::SoundMemblockHeader* header, const uint8_t** samples, size_t* length);
int32_t ReadMeshBlock(int32_t block, core::MeshMemblockHeader* header, const uint8_t** vertices, size_t* length);

}  // namespace engine::memblock
