/*
 * Keeps the table of numbered byte blocks and carries out the commands, services and conversions
 * that work on it. Commands go through Find or At, which raise an error code, while the file
 * library's services test the number themselves and stay silent. Storage is made in one place,
 * Allocate, and a slot counts as existing when its byte pointer is set. The conversions write a
 * header followed by data through MakeConverted, and read it back through ReadConverted with the
 * matching check. All of it shares the one table without any locking.
 */
#include "engine/memblock/memblock.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "engine/memblock/exchange.h"
#include "engine/memblock/headers.h"

namespace engine::memblock {
namespace {

enum Code : int32_t {
  kNumber = 5101, kExists = 5102, kMissing = 5103, kNoMemory = 5104,
  kRange = 5105, kSize = 5106, kByteValue = 5107, kWordValue = 5108,
};

// A null `bytes` means that the block does not exist, whatever `size` says. For an existing block
// size stays between 1 and capacity; the two differ only after SetBlockSize has lowered the size.
struct Block {
  std::unique_ptr<uint8_t[]> bytes;
  int32_t size = 0;      // the recorded size (what the commands check against)
  int32_t capacity = 0;  // the bytes actually allocated
};

struct State {
  core::CoreData* core = nullptr;
  core::ErrorHandlerState* errors = nullptr;
  std::array<Block, kLastBlock + 1> blocks;  // slot 0 unused
};
State g;

void Raise(int32_t code) { core::RaiseRunTimeError(code); }

bool InRange(int32_t block) { return block >= kFirstBlock && block <= kLastBlock; }

// The block for a command: checks the number (5101) and existence (5103).
Block* Find(int32_t block) {
  if (!InRange(block)) {
    Raise(kNumber);
    return nullptr;
  }
  Block& b = g.blocks[static_cast<size_t>(block)];
  if (!b.bytes) {
    Raise(kMissing);
    return nullptr;
  }
  return &b;
}

// The block's bytes at a position with `width` bytes behind it, else 5105.
uint8_t* At(int32_t block, int32_t position, int32_t width) {
  Block* b = Find(block);
  if (!b) return nullptr;
  if (position < 0 || int64_t{position} + width > b->size) {
    Raise(kRange);
    return nullptr;
  }
  return b->bytes.get() + position;
}

// Allocates zero-filled storage for a slot, releasing what it held. False
// when the memory is not there (the slot is then empty).
bool Allocate(Block& b, int32_t size) {
  // The old storage goes before the new is requested, so the two need not fit in memory together.
  // The old contents are lost even when the allocation fails.
  b.bytes.reset();
  b.capacity = 0;
  b.size = size;
  // The nothrow form reports failure as null instead of an exception, and the trailing parentheses
  // zero the bytes. On failure `size` keeps the requested value, which is why existence is read
  // from `bytes`.
  b.bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size)]());
  if (!b.bytes) return false;
  b.capacity = size;
  return true;
}

// Replaces a block with a header and data (the conversions' block side).
int32_t MakeConverted(int32_t block, const uint8_t* header, size_t headerSize, const uint8_t* data, size_t length) {
  if (!InRange(block)) {
    Raise(kNumber);
    return 0;
  }
  // Subtracting the header from the limit keeps the sum from wrapping: with a 12-byte header the
  // longest data is 2147483647 - 12 = 2147483635 bytes. Null data is accepted only with length 0,
  // which makes a block of the header alone.
  if (length > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - headerSize || (length && !data)) {
    Raise(kNoMemory);
    return 0;
  }
  Block& b = g.blocks[static_cast<size_t>(block)];
  if (!Allocate(b, static_cast<int32_t>(headerSize + length))) {
    Raise(kNoMemory);
    return 0;
  }
  std::memcpy(b.bytes.get(), header, headerSize);
  if (length) std::memcpy(b.bytes.get() + headerSize, data, length);
  return 1;
}

}  // namespace

// Assigning an empty Block frees the slot's storage, so a repeated start begins with no blocks, as
// does a start after Destructor.
int32_t Constructor() {
  for (Block& b : g.blocks) b = Block{};
  return 1;
}

void Destructor() {
  for (Block& b : g.blocks) b = Block{};
}

void SetErrorHandler(core::ErrorHandlerState* state) { g.errors = state; }
void PassCoreData(core::CoreData* core) { g.core = core; }

void FillEntries(core::ModuleLinkTable& links) {
  core::MemblockEntries& e = links.memblock;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.MakeBlockBytes = &MakeBlockBytes;
  e.ReleaseBlock = &ReleaseBlock;
  e.BlockSize = &BlockSize;
  e.SetBlockSize = &SetBlockSize;
  e.BlockBytes = &BlockBytes;
  e.MakeMemblock = &MakeMemblock;
  e.DeleteMemblock = &DeleteMemblock;
  e.MemblockExists = &MemblockExists;
  e.GetMemblockPtr = &GetMemblockPtr;
  e.MemblockSize = &MemblockSize;
  e.MakeImageBlock = &MakeImageBlock;
  e.MakeSoundBlock = &MakeSoundBlock;
  e.MakeMeshBlock = &MakeMeshBlock;
  e.ReadImageBlock = &ReadImageBlock;
  e.ReadSoundBlock = &ReadSoundBlock;
  e.ReadMeshBlock = &ReadMeshBlock;
  FillExchangeEntries(e);
}

void MakeMemblock(int32_t block, int32_t size) {
  if (!InRange(block)) return Raise(kNumber);
  Block& b = g.blocks[static_cast<size_t>(block)];
  // Unlike MakeBlockBytes, this command refuses an occupied slot; the block has to be deleted
  // first.
  if (b.bytes) return Raise(kExists);
  if (size <= 0) return Raise(kSize);
  if (!Allocate(b, size)) Raise(kNoMemory);
}

void DeleteMemblock(int32_t block) {
  if (Block* b = Find(block)) *b = Block{};
}

// Does not use Find, because a missing block is an ordinary answer here and must not raise 5103.
int32_t MemblockExists(int32_t block) {
  if (!InRange(block)) {
    Raise(kNumber);
    return 0;
  }
  return g.blocks[static_cast<size_t>(block)].bytes ? 1 : 0;
}

int32_t MemblockSize(int32_t block) {
  Block* b = Find(block);
  return b ? b->size : 0;
}

// The address stays good only until the block is deleted or replaced; a later block under the same
// number has its own storage.
intptr_t GetMemblockPtr(int32_t block) {
  Block* b = Find(block);
  return b ? reinterpret_cast<intptr_t>(b->bytes.get()) : 0;
}

int32_t MemblockByte(int32_t block, int32_t position) {
  const uint8_t* p = At(block, position, 1);
  return p ? p[0] : 0;
}

// The result is unsigned, 0 to 65535: bytes FF FF read as 65535, whereas MemblockDword reads four
// FF bytes as -1.
int32_t MemblockWord(int32_t block, int32_t position) {
  const uint8_t* p = At(block, position, 2);
  return p ? p[0] | p[1] << 8 : 0;
}

int32_t MemblockDword(int32_t block, int32_t position) {
  const uint8_t* p = At(block, position, 4);
  return p ? static_cast<int32_t>(LoadU32(p)) : 0;
}

float MemblockFloat(int32_t block, int32_t position) {
  const uint8_t* p = At(block, position, 4);
  if (!p) return 0.0f;
  uint32_t bits = LoadU32(p);
  float value;
  // Copying the bits turns the integer into a float without breaking the aliasing rules, as a
  // pointer cast would.
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void WriteMemblockByte(int32_t block, int32_t position, int32_t value) {
  // The position is checked before the value, so a call wrong in both raises 5105, not 5107.
  // Nothing is written in either case.
  uint8_t* p = At(block, position, 1);
  if (!p) return;
  if (value > 255) return Raise(kByteValue);
  p[0] = static_cast<uint8_t>(value);
}

void WriteMemblockWord(int32_t block, int32_t position, int32_t value) {
  uint8_t* p = At(block, position, 2);
  if (!p) return;
  // Only the upper limit is tested. A negative value keeps its low 16 bits, so -1 is stored as FF
  // FF and reads back as 65535.
  if (value > 65535) return Raise(kWordValue);
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

void WriteMemblockDword(int32_t block, int32_t position, int32_t value) {
  if (uint8_t* p = At(block, position, 4)) StoreU32(p, static_cast<uint32_t>(value));
}

void WriteMemblockFloat(int32_t block, int32_t position, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  if (uint8_t* p = At(block, position, 4)) StoreU32(p, bits);
}

void CopyMemblock(int32_t from, int32_t to, int32_t fromPosition, int32_t toPosition, int32_t bytes) {
  // This range is narrower than Find's: blocks 256 and 257 exist for other commands but give 5101
  // here.
  if (from < kFirstBlock || from > kLastCopyBlock || to < kFirstBlock || to > kLastCopyBlock) return Raise(kNumber);
  Block* source = Find(from);
  // The target is looked up only once the source is found, so a call with both missing raises one
  // error.
  Block* target = source ? Find(to) : nullptr;
  if (!source || !target) return;
  // Both positions must lie strictly inside their blocks, even for a copy of 0 bytes: in a 10-byte
  // block position 10 gives 5105. The ends are added in 64 bits so that large arguments cannot
  // wrap.
  bool inside = bytes >= 0 && fromPosition >= 0 && fromPosition < source->size && toPosition >= 0 &&
                toPosition < target->size && int64_t{fromPosition} + bytes <= source->size &&
                int64_t{toPosition} + bytes <= target->size;
  if (!inside) return Raise(kRange);
  // Source and target may be the same block with overlapping ranges, which memmove handles and
  // memcpy does not.
  if (bytes > 0) std::memmove(target->bytes.get() + toPosition, source->bytes.get() + fromPosition, static_cast<size_t>(bytes));
}

// Replaces an existing block without complaint. A number or size refused at the first test leaves
// the old block in place, but a failed allocation has already released it.
uint8_t* MakeBlockBytes(int32_t block, int32_t size) {
  if (!InRange(block) || size <= 0) return nullptr;
  Block& b = g.blocks[static_cast<size_t>(block)];
  return Allocate(b, size) ? b.bytes.get() : nullptr;
}

void ReleaseBlock(int32_t block) {
  if (InRange(block)) g.blocks[static_cast<size_t>(block)] = Block{};
}

int32_t BlockSize(int32_t block) {
  if (!InRange(block)) return 0;
  const Block& b = g.blocks[static_cast<size_t>(block)];
  // The pointer is tested first because a failed allocation leaves its requested size in the slot.
  return b.bytes ? b.size : 0;
}

void SetBlockSize(int32_t block, int32_t size) {
  if (!InRange(block)) return;
  Block& b = g.blocks[static_cast<size_t>(block)];
  // A size beyond the storage would let later reads run past it.
  if (b.bytes && size > 0 && size <= b.capacity) b.size = size;
}

uint8_t* BlockBytes(int32_t block) {
  if (!InRange(block)) return nullptr;
  return g.blocks[static_cast<size_t>(block)].bytes.get();
}

// The field order must match what CheckImageHeader loads: width at byte 0, height at 4, bits at 8.
// The length is not compared with the header here; ReadImageBlock does that when the block is
// read.
int32_t MakeImageBlock(int32_t block, const core::ImageMemblockHeader& header, const uint8_t* pixels, size_t length) {
  uint8_t raw[kImageHeaderSize];
  StoreU32(raw, header.width);
  StoreU32(raw + 4, header.height);
  StoreU32(raw + 8, header.bitsPerPixel);
  return MakeConverted(block, raw, sizeof raw, pixels, length);
}

int32_t MakeSoundBlock(int32_t block, const core::SoundMemblockHeader& header, const uint8_t* samples, size_t length) {
  uint8_t raw[kSoundHeaderSize];
  const uint32_t fields[7] = {header.formatTag,  header.channels,      header.samplesPerSecond, header.averageBytesPerSecond,
                              header.blockAlign, header.bitsPerSample, header.extraFormatBytes};
  // Seven fields of 4 bytes fill the 28-byte header exactly, the last at bytes 24 to 27. Their
  // order is the one CheckSoundHeader loads.
  for (int i = 0; i < 7; ++i) StoreU32(raw + 4 * i, fields[i]);
  return MakeConverted(block, raw, sizeof raw, samples, length);
}

int32_t MakeMeshBlock(int32_t block, const core::MeshMemblockHeader& header, const uint8_t* vertices, size_t length) {
  uint8_t raw[kMeshHeaderSize];
  StoreU32(raw, header.vertexFormat);
  StoreU32(raw + 4, header.vertexSize);
  StoreU32(raw + 8, header.vertexCount);
  return MakeConverted(block, raw, sizeof raw, vertices, length);
}

namespace {
// Shared reader of the three conversions; the caller pairs the header size with its check. Each
// output may be null when it is not wanted, and none is written on failure. The data pointer
// refers to the block's own storage, not a copy, so it ends with the block.
template <typename Header, typename Check>
int32_t ReadConverted(int32_t block, Header* header, const uint8_t** data, size_t* length, size_t headerSize,
                      Check check) {
  Block* b = Find(block);
  if (!b) return 0;
  Header h;
  size_t n = 0;
  // The check gets the recorded size, not the capacity, so a block lowered by SetBlockSize must
  // still hold everything its header claims. A failed check raises 5105.
  if (!check(b->bytes.get(), static_cast<size_t>(b->size), h, n)) {
    Raise(kRange);
    return 0;
  }
  if (header) *header = h;
  if (data) *data = b->bytes.get() + headerSize;
  if (length) *length = n;
  return 1;
}
}  // namespace

int32_t ReadImageBlock(int32_t block, core::ImageMemblockHeader* header, const uint8_t** pixels, size_t* length) {
  return ReadConverted(block, header, pixels, length, kImageHeaderSize, CheckImageHeader);
}

int32_t ReadSoundBlock(int32_t block, core::SoundMemblockHeader* header, const uint8_t** samples, size_t* length) {
  return ReadConverted(block, header, samples, length, kSoundHeaderSize, CheckSoundHeader);
}

int32_t ReadMeshBlock(int32_t block, core::MeshMemblockHeader* header, const uint8_t** vertices, size_t* length) {
  return ReadConverted(block, header, vertices, length, kMeshHeaderSize, CheckMeshHeader);
}

// The view points at static arrays shared by all callers. Sizes and pointers are a snapshot: after
// a block is made, deleted, replaced or resized, call again before using them.
core::MemblockTableView GetMemblockTables() {
  // Mirrors of the table, renewed on every call: callers read them, never write through them.
  static const uint8_t* pointers[kLastBlock + 1];
  static int32_t sizes[kLastBlock + 1];
  for (size_t i = 0; i <= static_cast<size_t>(kLastBlock); ++i) {
    pointers[i] = g.blocks[i].bytes.get();
    // An empty slot, slot 0 included, shows as a null pointer with size 0, even if a failed
    // allocation left a size behind.
    sizes[i] = g.blocks[i].bytes ? g.blocks[i].size : 0;
  }
  return core::MemblockTableView{pointers, sizes, kLastBlock + 1};
}

}  // namespace engine::memblock
