// The sound, mesh and array exchanges of the memory blocks.
#include "engine/memblock/exchange.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/headers.h"
#include "engine/memblock/memblock.h"

namespace engine::core {
// The record behind an engine array: storage laid out as the exchanges expect,
// p pointing 16 bytes into it.
struct EngineArray {
  // Owned by this record: allocated with calloc in MakeEngineArray and freed in DeleteEngineArray.
  uint8_t* storage = nullptr;
  // Not to be freed. The element size lies at p - 16, the count at p - 12, and the elements begin
  // at p + 5 * element size.
  uint8_t* p = nullptr;
};
}  // namespace engine::core

namespace engine::memblock {
namespace {

constexpr int32_t kLastSoundOrMesh = 21999999;
constexpr int32_t kBlockNumber = 5101, kBlockMissing = 5103, kBlockNoMemory = 5104, kBlockRange = 5105, kBlockSize = 5106;
constexpr int32_t kSoundNumber = 3001, kSoundMissing = 3004;
constexpr int32_t kMeshNumber = 7001, kMeshMissing = 7003;
constexpr int32_t kNoArray = 109, kElementSize = 53;
constexpr size_t kArrayHead = 16;

// Returns void, which lets the void commands below raise an error and leave in a single return
// statement.
void RaiseError(int32_t code) { core::RaiseRunTimeError(code); }
bool BlockInRange(int32_t block) { return block >= kFirstBlock && block <= kLastBlock; }

core::ModuleLinkTable* Links() {
  core::CoreData* core = core::GetCoreData();
  return core ? core->Links : nullptr;
}

// Low byte first: the bytes 0x01, 0x02 read as 0x0201. Working bytewise avoids any alignment
// demand on p.
uint32_t Read16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }

}  // namespace

// ---- Sounds ----

void SoundToMemblock(int32_t sound, int32_t block) {
  if (!BlockInRange(block)) return RaiseError(kBlockNumber);
  if (sound < 1 || sound > kLastSoundOrMesh) return RaiseError(kSoundNumber);
  core::ModuleLinkTable* links = Links();
  if (!links || !links->sound.GetSoundData) return;
  uint8_t* data = nullptr;
  int32_t size = 0;
  // Filled in the WAVEFORMATEX layout, which the offsets below follow: 16-bit fields at 0, 2, 12,
  // 14 and 16, and 32-bit fields at 4 and 8.
  uint8_t format[20] = {};
  // This call with flag 1 pairs with the one at the end that passes the same pointer with flag 0.
  // Do not return between them once data is set. A pointer that is still null means there is no
  // such sound.
  links->sound.GetSoundData(sound, nullptr, nullptr, nullptr, &data, &size, 1, format);
  if (!data) return RaiseError(kSoundMissing);
  core::SoundMemblockHeader header;
  header.formatTag = Read16(format);
  header.channels = Read16(format + 2);
  header.samplesPerSecond = LoadU32(format + 4);
  header.averageBytesPerSecond = LoadU32(format + 8);
  header.blockAlign = Read16(format + 12);
  header.bitsPerSample = Read16(format + 14);
  header.extraFormatBytes = Read16(format + 16);
  // A negative size counts as 0, since the cast to size_t would turn it into a huge length.
  MakeSoundBlock(block, header, data, static_cast<size_t>(size > 0 ? size : 0));
  links->sound.GetSoundData(sound, nullptr, nullptr, nullptr, &data, nullptr, 0, nullptr);
}

void MemblockToSound(int32_t block, int32_t sound) {
  if (sound < 1 || sound > kLastSoundOrMesh) return RaiseError(kSoundNumber);
  core::ModuleLinkTable* links = Links();
  core::SoundMemblockHeader header;
  const uint8_t* samples = nullptr;
  size_t length = 0;
  // On failure the command ends here and raises no error of its own.
  if (!ReadSoundBlock(block, &header, &samples, &length)) return;
  if (!links || !links->sound.MakeSoundFromData) return;
  // Values that do not fit their 16-bit fields of the wave format cannot describe a sound.
  if (header.formatTag > 0xFFFF || header.channels > 0xFFFF || header.blockAlign > 0xFFFF ||
      header.bitsPerSample > 0xFFFF || length > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
    return RaiseError(kBlockRange);
  // Two 16-bit fields share each packed argument, the first in the low half: tag 1 with 2 channels
  // is 0x20001, and block align 4 with 16 bits is 0x100004. The range check above keeps the halves
  // from overlapping.
  links->sound.MakeSoundFromData(sound, samples, static_cast<int32_t>(length),
                                 header.formatTag | header.channels << 16, header.samplesPerSecond,
                                 header.averageBytesPerSecond, header.blockAlign | header.bitsPerSample << 16);
}

// ---- Meshes ----

void MeshToMemblock(int32_t mesh, int32_t block) {
  if (!BlockInRange(block)) return RaiseError(kBlockNumber);
  if (mesh < 1 || mesh > kLastSoundOrMesh) return RaiseError(kMeshNumber);
  core::ModuleLinkTable* links = Links();
  if (!links || !links->object3d.MakeMemblockFromMeshEntry || !links->object3d.MeshExistEntry) return;
  // Asked before the fetch, so that null data afterwards can be reported as lack of memory and not
  // as a missing mesh.
  if (!links->object3d.MeshExistEntry(mesh)) return RaiseError(kMeshMissing);
  int32_t format = 0, vertexSize = 0, count = 0, bytes = 0;
  uint8_t* data = nullptr;
  // As with sounds, flag 1 fetches the data and the last call passes the pointer back with flag 0,
  // so both must run.
  links->object3d.MakeMemblockFromMeshEntry(mesh, &format, &vertexSize, &count, &data, &bytes, 1);
  if (!data) return RaiseError(kBlockNoMemory);
  core::MeshMemblockHeader header;
  header.vertexFormat = static_cast<uint32_t>(format);
  header.vertexSize = static_cast<uint32_t>(vertexSize);
  header.vertexCount = static_cast<uint32_t>(count);
  MakeMeshBlock(block, header, data, static_cast<size_t>(bytes));
  links->object3d.MakeMemblockFromMeshEntry(mesh, nullptr, nullptr, nullptr, &data, nullptr, 0);
}

void MemblockToMesh(int32_t block, int32_t mesh) {
  if (mesh < 1 || mesh > kLastSoundOrMesh) return RaiseError(kMeshNumber);
  core::MeshMemblockHeader header;
  const uint8_t* vertices = nullptr;
  size_t length = 0;
  if (!ReadMeshBlock(block, &header, &vertices, &length)) return;
  core::ModuleLinkTable* links = Links();
  if (!links || !links->object3d.MakeMeshFromMemblockEntry) return;
  // The entry takes signed 32-bit values, and anything above 0x7FFFFFFF would arrive as a negative
  // number.
  if (header.vertexFormat > 0x7FFFFFFFu || header.vertexSize > 0x7FFFFFFFu || header.vertexCount > 0x7FFFFFFFu)
    return RaiseError(kBlockRange);
  if (!links->object3d.MakeMeshFromMemblockEntry(mesh, static_cast<int32_t>(header.vertexFormat),
                                                 static_cast<int32_t>(header.vertexSize), vertices,
                                                 static_cast<int32_t>(header.vertexCount)))
    RaiseError(kBlockRange);
}

// ---- Engine arrays ----

core::EngineArray* MakeEngineArray(int32_t elementSize, int32_t count) {
  // Negative values must go before the casts below, which would make them enormous.
  if (elementSize < 0 || count < 0) return nullptr;
  // Head, a gap of five element sizes, then the elements: 10 elements of 4 bytes take 16 + 20 + 40
  // = 76 bytes. The 64-bit sum cannot overflow for two non-negative 32-bit inputs.
  const uint64_t total = kArrayHead + 5ull * static_cast<uint64_t>(elementSize) +
                         static_cast<uint64_t>(elementSize) * static_cast<uint64_t>(count);
  if (total > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return nullptr;
  auto* array = new (std::nothrow) core::EngineArray;
  if (!array) return nullptr;
  // calloc zeroes the block, so new elements, the gap and the rest of the head start as 0.
  array->storage = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(total), 1));
  if (!array->storage) {
    delete array;
    return nullptr;
  }
  array->p = array->storage + kArrayHead;
  StoreU32(array->p - 16, static_cast<uint32_t>(elementSize));
  StoreU32(array->p - 12, static_cast<uint32_t>(count));
  return array;
}

// Accepts null. The storage goes first because its pointer is held in the record.
void DeleteEngineArray(core::EngineArray* array) {
  if (!array) return;
  std::free(array->storage);
  delete array;
}

int32_t EngineArrayElementSize(const core::EngineArray* array) {
  return array ? static_cast<int32_t>(LoadU32(array->p - 16)) : 0;
}
int32_t EngineArrayCount(const core::EngineArray* array) {
  return array ? static_cast<int32_t>(LoadU32(array->p - 12)) : 0;
}
uint8_t* EngineArrayElements(core::EngineArray* array) {
  // For 4-byte elements this is p + 20. The offset depends on the element size in the head, so
  // that value must not change after creation.
  return array ? array->p + 5 * static_cast<size_t>(EngineArrayElementSize(array)) : nullptr;
}
// Gives p itself, which lies before the elements by five element sizes.
const uint8_t* EngineArrayAddress(const core::EngineArray* array) { return array ? array->p : nullptr; }

void MemblockFromArray(const core::EngineArray* array, int32_t block) {
  if (!BlockInRange(block)) return RaiseError(kBlockNumber);
  if (!array) return RaiseError(kNoArray);
  const int32_t size = EngineArrayElementSize(array);
  if (size == 0) return RaiseError(kElementSize);
  // Multiplied in 64 bits, so a large product is caught below and does not wrap to a small one.
  const uint64_t bytes = static_cast<uint64_t>(size) * static_cast<uint64_t>(EngineArrayCount(array));
  // An array with no elements is refused here, whereas ArrayFromMemblock accepts one and copies
  // nothing.
  if (bytes == 0) return RaiseError(kBlockSize);
  if (bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return RaiseError(kBlockNoMemory);
  // The block is made only after the array checks, so a refused array does not touch it.
  uint8_t* to = MakeBlockBytes(block, static_cast<int32_t>(bytes));
  if (!to) return RaiseError(kBlockNoMemory);
  std::memcpy(to, array->p + 5 * static_cast<size_t>(size), static_cast<size_t>(bytes));
}

void ArrayFromMemblock(int32_t block, core::EngineArray* array) {
  if (!BlockInRange(block)) return RaiseError(kBlockNumber);
  if (!BlockBytes(block)) return RaiseError(kBlockMissing);
  if (!array) return RaiseError(kNoArray);
  const int32_t size = EngineArrayElementSize(array);
  if (size == 0) return RaiseError(kElementSize);
  const uint64_t bytes = static_cast<uint64_t>(size) * static_cast<uint64_t>(EngineArrayCount(array));
  // The block must hold at least the whole array: 10 elements of 4 bytes need 40. A shorter block
  // raises 5105 before anything is copied; in a longer one the bytes past the array's size are
  // ignored.
  if (bytes > static_cast<uint64_t>(BlockSize(block))) return RaiseError(kBlockRange);
  if (bytes) std::memcpy(EngineArrayElements(array), BlockBytes(block), static_cast<size_t>(bytes));
}

// Sets just the exchange entries and leaves the other fields of the table as they are.
void FillExchangeEntries(core::MemblockEntries& e) {
  e.SoundToMemblock = &SoundToMemblock;
  e.MemblockToSound = &MemblockToSound;
  e.MeshToMemblock = &MeshToMemblock;
  e.MemblockToMesh = &MemblockToMesh;
  e.MemblockFromArray = &MemblockFromArray;
  e.ArrayFromMemblock = &ArrayFromMemblock;
  e.GetMemblockTables = &GetMemblockTables;
}

}  // namespace engine::memblock
