#pragma once
// Storage for the device's buffer objects: slabs of equal slots, filled in
// the order the objects are made. A scene draws its buffers in about that
// order, so the objects a frame walks through lie side by side instead of
// scattered over the heap between their copies and the driver's records.
// Whether a pointer is a live object of these slabs is answered from the
// slabs' own records, without reading the memory it points to: a buffer that
// was destroyed, or never was one, is told apart safely.
//
// Used from the thread that owns the device, as everything of the device.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class ObjectSlabs {
 public:
  // Slots of `objectSize` bytes, `perSlab` to a slab. With `firstSlab` (below
  // `perSlab`) the slabs start that small and each new one holds as many
  // slots as all slabs held before it, up to `perSlab`: a few objects cost a
  // few slots, not a whole slab sized for thousands.
  explicit ObjectSlabs(size_t objectSize, size_t perSlab = 256, size_t firstSlab = 0);
  ObjectSlabs(const ObjectSlabs&) = delete;
  ObjectSlabs& operator=(const ObjectSlabs&) = delete;
  ~ObjectSlabs();

  // A free slot (throws std::bad_alloc when no memory is left).
  void* Allocate();
  // Gives back a slot Allocate handed out; a slab left empty is freed.
  void Free(void* p);
  // True when p is the start of a slot handed out and not given back.
  bool Holds(const void* p) const;

  size_t Live() const { return live_; }
  size_t Slabs() const { return slabs_.size(); }

 private:
  struct Slab {
    uintptr_t base = 0;
    size_t slots = 0;
    uint32_t live = 0;
    std::vector<uint64_t> used;  // one bit a slot
  };
  // The slab whose slots span p, or null. The slab found last is asked
  // first: a frame's draws walk the buffers in about the order they were
  // made, so most lookups end there without a search.
  const Slab* Find(uintptr_t p) const;
  Slab* Find(uintptr_t p) { return const_cast<Slab*>(static_cast<const ObjectSlabs*>(this)->Find(p)); }

  size_t size_, perSlab_, firstSlab_;
  size_t slots_ = 0;  // of all slabs
  std::vector<std::unique_ptr<Slab>> slabs_;  // by base address
  std::vector<uintptr_t> bases_;              // slabs_'s bases, side by side for the search
  mutable const Slab* lastFound_ = nullptr;
  std::vector<void*> free_;                   // the next slot taken last
  size_t live_ = 0;
};

}  // namespace platform
