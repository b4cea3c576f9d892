// An object's custom data block, filled from and copied back into memory blocks.
#include <cstring>

#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/object3d/limbs.h"

namespace engine::object3d {

namespace {

// Stored as the first four bytes of the block and checked before anything is copied back: a block
// that starts with another code is not handed out.
constexpr int32_t kCustomDataCode = 406;
// A memory block of 10 bytes becomes 18 here: bytes 0 to 3 hold the code, 4 to 13 the data and 14
// to 17 the closing 0.
constexpr int32_t kFraming = 8;  // the code before the bytes, a 0 after them

// The memory-block module's entries, null when it is not there.
const core::MemblockEntries* Memblocks() {
  core::ModuleLinkTable* links = Links();
  if (!links) return nullptr;
  const core::MemblockEntries& m = links->memblock;
  // All five entries must be present, so the functions below can call any of them without testing
  // each one.
  if (!m.MemblockExists || !m.MemblockSize || !m.GetMemblockPtr || !m.DeleteMemblock || !m.MakeMemblock) {
    return nullptr;
  }
  return &m;
}

// Gives null for an instance as well as for a number that fails the check, so the functions here
// leave instances untouched.
ObjectRecord* WholeObject(int32_t object) {
  if (!ConfirmObject(object)) return nullptr;
  ObjectRecord* r = ObjectInSlot(object);
  return r->IsInstance() ? nullptr : r;
}

}  // namespace

void MakeObjectDataFromMemblock(int32_t memblock, int32_t object) {
  ObjectRecord* r = WholeObject(object);
  if (!r) return;
  const core::MemblockEntries* m = Memblocks();
  if (!m || !m->MemblockExists(memblock)) return;
  int32_t size = m->MemblockSize(memblock);
  const auto* bytes = reinterpret_cast<const uint8_t*>(m->GetMemblockPtr(memblock));
  // A null pointer passes only with size 0, which stores the eight framing bytes alone;
  // MakeMemblockFromObjectData then finds nothing to copy.
  if (size < 0 || (size > 0 && !bytes)) return;
  std::vector<uint8_t> data(static_cast<size_t>(size) + kFraming, 0);
  std::memcpy(data.data(), &kCustomDataCode, 4);
  if (size > 0) std::memcpy(data.data() + 4, bytes, static_cast<size_t>(size));
  // The new block is built aside and moved in last, so a failed check above leaves the object's
  // earlier data in place.
  r->EditCustomData() = std::move(data);
}

void MakeMemblockFromObjectData(int32_t memblock, int32_t object) {
  ObjectRecord* r = WholeObject(object);
  if (!r) return;
  const core::MemblockEntries* m = Memblocks();
  // Data read from a file may be shorter than its framing: then there is nothing to copy.
  if (!m || r->CustomData().size() <= static_cast<size_t>(kFraming)) return;
  int32_t code = 0;
  std::memcpy(&code, r->CustomData().data(), 4);
  if (code != kCustomDataCode) return;
  int32_t size = static_cast<int32_t>(r->CustomData().size()) - kFraming;
  // Every check on the object's data comes before this delete, so an object without usable data
  // does not cost the caller an existing memory block.
  if (m->MemblockExists(memblock)) m->DeleteMemblock(memblock);
  m->MakeMemblock(memblock, size);
  // The new block is asked for again because making it may have failed, and one shorter than size
  // would be overrun by the copy.
  if (!m->MemblockExists(memblock) || m->MemblockSize(memblock) < size) return;
  auto* bytes = reinterpret_cast<uint8_t*>(m->GetMemblockPtr(memblock));
  if (bytes) std::memcpy(bytes, r->CustomData().data() + 4, static_cast<size_t>(size));
}

void DeleteObjectData(int32_t object) {
  ObjectRecord* r = WholeObject(object);
  if (!r) return;
  // An object without its rare part has nothing to drop. Swapping with an empty temporary frees
  // the storage, which clear() would keep reserved.
  if (r->rare.get()) std::vector<uint8_t>().swap(r->EditCustomData());
}

void MakeObjectDataFromMemblockEntry(int32_t memblock, int32_t object) { MakeObjectDataFromMemblock(memblock, object); }
void MakeMemblockFromObjectDataEntry(int32_t memblock, int32_t object) { MakeMemblockFromObjectData(memblock, object); }
void DeleteObjectDataEntry(int32_t object) { DeleteObjectData(object); }

}  // namespace engine::object3d
