#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/entries/module.h"

namespace engine::core {

struct SystemEntries : ModuleEntries {};
struct FileEntries : ModuleEntries {};
struct FtpEntries : ModuleEntries {};
// The headers in front of converted memory blocks (shared formats: they also
// travel inside network messages). All fields little-endian.
struct ImageMemblockHeader {  // 12 bytes, then width x height x bits / 8 bytes of pixels
  uint32_t width = 0, height = 0, bitsPerPixel = 0;
};
struct SoundMemblockHeader {  // 28 bytes, then the samples
  uint32_t formatTag = 0, channels = 0, samplesPerSecond = 0, averageBytesPerSecond = 0;
  uint32_t blockAlign = 0, bitsPerSample = 0, extraFormatBytes = 0;
};
struct MeshMemblockHeader {  // 12 bytes, then count x size bytes of vertices
  uint32_t vertexFormat = 0, vertexSize = 0, vertexCount = 0;
};

// An array the engine makes: a record whose address p the exchanges take, with
// the element size as a 32-bit value 16 bytes before p, the element count 12
// bytes before p and the elements from 5 x element size bytes after p.
struct EngineArray;
// Read-only views of the block table: for each number 0 to count - 1 the
// block's bytes (null when none) and its size; valid until a block changes.
struct MemblockTableView {
  const uint8_t* const* pointers = nullptr;
  const int32_t* sizes = nullptr;
  int32_t count = 0;
};

struct MemblockEntries : ModuleEntries {
  // Services for the file library: silent; numbers outside 1-257 are ignored.
  uint8_t* (*MakeBlockBytes)(int32_t block, int32_t size) = nullptr;  // replaces an old block; null on failure
  void (*ReleaseBlock)(int32_t block) = nullptr;
  int32_t (*BlockSize)(int32_t block) = nullptr;               // 0 when missing
  void (*SetBlockSize)(int32_t block, int32_t size) = nullptr;  // never beyond the block's storage
  uint8_t* (*BlockBytes)(int32_t block) = nullptr;              // null when missing

  // The commands by address (network and collision modules): same checks and codes.
  void (*MakeMemblock)(int32_t block, int32_t size) = nullptr;
  void (*DeleteMemblock)(int32_t block) = nullptr;
  int32_t (*MemblockExists)(int32_t block) = nullptr;
  intptr_t (*GetMemblockPtr)(int32_t block) = nullptr;
  int32_t (*MemblockSize)(int32_t block) = nullptr;

  // The block side of the conversions, called by the bitmap, image, sound and
  // mesh modules. Make*: replaces the block with the header and `length` data
  // bytes; 5101 (number outside 1-257), 5104 (no memory); 1 on success.
  int32_t (*MakeImageBlock)(int32_t block, const ImageMemblockHeader& header, const uint8_t* pixels, size_t length) = nullptr;
  int32_t (*MakeSoundBlock)(int32_t block, const SoundMemblockHeader& header, const uint8_t* samples, size_t length) = nullptr;
  int32_t (*MakeMeshBlock)(int32_t block, const MeshMemblockHeader& header, const uint8_t* vertices, size_t length) = nullptr;
  // Read*: the header, checked against the block's real size, and the data it
  // describes (pixels: width x height x bits / 8 bytes; samples: the rest of
  // the block; vertices: count x size bytes). 5101, 5103 (no block), 5105 (the
  // header does not fit the block); 1 on success, else 0 and nothing set.
  int32_t (*ReadImageBlock)(int32_t block, ImageMemblockHeader* header, const uint8_t** pixels, size_t* length) = nullptr;
  int32_t (*ReadSoundBlock)(int32_t block, SoundMemblockHeader* header, const uint8_t** samples, size_t* length) = nullptr;
  int32_t (*ReadMeshBlock)(int32_t block, MeshMemblockHeader* header, const uint8_t** vertices, size_t* length) = nullptr;
  // The sound, mesh and array exchanges as commands (the network module takes them): same
  // checks and codes.
  void (*SoundToMemblock)(int32_t sound, int32_t block) = nullptr;
  void (*MemblockToSound)(int32_t block, int32_t sound) = nullptr;
  void (*MeshToMemblock)(int32_t mesh, int32_t block) = nullptr;
  void (*MemblockToMesh)(int32_t block, int32_t mesh) = nullptr;
  void (*MemblockFromArray)(const EngineArray* array, int32_t block) = nullptr;
  void (*ArrayFromMemblock)(int32_t block, EngineArray* array) = nullptr;
  MemblockTableView (*GetMemblockTables)() = nullptr;
};
struct BitmapEntries : ModuleEntries {
  // Mode 1: a new copy of the bitmap's pixels (0: the back buffer; rows packed) in *data, its
  // bytes in *size, or null for a missing bitmap; mode 0 frees *data.
  void (*GetBitmapData)(int32_t bitmap, int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t** data,
                        int32_t* size, int32_t mode) = nullptr;
  // Makes or remakes the bitmap at the size and depth and copies packed rows into it.
  void (*SetBitmapData)(int32_t bitmap, int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* data,
                        size_t size) = nullptr;
};
struct MultiplayerEntries : ModuleEntries {};

}  // namespace engine::core
