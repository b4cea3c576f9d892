/*
 * Hands out equal slots from large blocks and tracks which are in use in a bitmap kept outside the
 * block. Allocate pops the free list and adds a slab when it is empty. Free checks the pointer
 * through Holds, then returns the slot, or releases the slab when its last object goes. They all
 * rely on Find, which searches bases_, so bases_ and slabs_ must match index for index.
 */
#include "platform/object_slabs.h"

#include <algorithm>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VALTORIA_SLAB_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VALTORIA_SLAB_POISON 1
#endif
#endif
#ifdef VALTORIA_SLAB_POISON
#include <sanitizer/asan_interface.h>
// A free slot is poisoned: a use of a destroyed object is still reported.
#define SLAB_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define SLAB_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define SLAB_POISON(p, n) ((void)(p), (void)(n))
#define SLAB_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace platform {
namespace {
constexpr size_t kAlign = alignof(std::max_align_t);
constexpr std::align_val_t kSlabAlign{64};
}  // namespace

// Slot sizes round up to a multiple of kAlign, so every slot start is aligned for ordinary types:
// with kAlign 16, 40 bytes become 48.
ObjectSlabs::ObjectSlabs(size_t objectSize, size_t perSlab, size_t firstSlab)
    : size_((std::max<size_t>(objectSize, 1) + kAlign - 1) / kAlign * kAlign),
      perSlab_(std::max<size_t>(perSlab, 1)),
      firstSlab_(firstSlab == 0 ? perSlab_ : std::min(firstSlab, perSlab_)) {}

ObjectSlabs::~ObjectSlabs() {
  // Only memory is released; destructors of objects still in the slots are not run.
  for (const auto& slab : slabs_) {
    void* base = reinterpret_cast<void*>(slab->base);
    SLAB_UNPOISON(base, size_ * slab->slots);
    ::operator delete(base, kSlabAlign);
  }
}

const ObjectSlabs::Slab* ObjectSlabs::Find(uintptr_t p) const {
  // One unsigned compare checks both ends: for p below base the difference wraps round to a value
  // larger than the slab.
  if (const Slab* last = lastFound_; last && p - last->base < size_ * last->slots) return last;
  // The first base above p comes right after the only slab that could hold p.
  const auto after = std::upper_bound(bases_.begin(), bases_.end(), p);
  if (after == bases_.begin()) return nullptr;
  const Slab* slab = slabs_[static_cast<size_t>(after - bases_.begin()) - 1].get();
  if (p - slab->base >= size_ * slab->slots) return nullptr;
  lastFound_ = slab;
  return slab;
}

void* ObjectSlabs::Allocate() {
  if (free_.empty()) {
    // With perSlab 256 and firstSlab 16 the slabs hold 16, 16, 32, 64, 128 and then 256 slots.
    const size_t slots = std::min(perSlab_, std::max(firstSlab_, slots_));
    auto slab = std::make_unique<Slab>();
    char* base = static_cast<char*>(::operator new(size_ * slots, kSlabAlign));
    slab->base = reinterpret_cast<uintptr_t>(base);
    slab->slots = slots;
    slab->used.assign((slots + 63) / 64, 0);
    SLAB_POISON(base, size_ * slots);
    // Taken from the back: the slab's slots go out in address order.
    free_.reserve(free_.size() + slots);
    for (size_t i = slots; i-- > 0;) free_.push_back(base + i * size_);
    slots_ += slots;
    // Both inserts use the same index. The base is read back through slabs_ because `slab` has
    // been moved from.
    const auto at = std::upper_bound(bases_.begin(), bases_.end(), slab->base);
    slabs_.insert(slabs_.begin() + (at - bases_.begin()), std::move(slab));
    bases_.insert(at, slabs_[static_cast<size_t>(at - bases_.begin())]->base);
  }
  void* p = free_.back();
  free_.pop_back();
  Slab* slab = Find(reinterpret_cast<uintptr_t>(p));
  const size_t slot = (reinterpret_cast<uintptr_t>(p) - slab->base) / size_;
  // Slot 70 is bit 6 of word 1.
  slab->used[slot / 64] |= uint64_t{1} << (slot % 64);
  ++slab->live;
  ++live_;
  SLAB_UNPOISON(p, size_);
  return p;
}

bool ObjectSlabs::Holds(const void* p) const {
  const auto at = reinterpret_cast<uintptr_t>(p);
  const Slab* slab = p ? Find(at) : nullptr;
  if (!slab || (at - slab->base) % size_ != 0) return false;
  const size_t slot = (at - slab->base) / size_;
  return (slab->used[slot / 64] >> (slot % 64)) & 1;
}

void ObjectSlabs::Free(void* p) {
  // Null, a foreign pointer or a slot already given back is ignored.
  if (!Holds(p)) return;
  const auto at = reinterpret_cast<uintptr_t>(p);
  Slab* slab = Find(at);
  const size_t slot = (at - slab->base) / size_;
  slab->used[slot / 64] &= ~(uint64_t{1} << (slot % 64));
  --slab->live;
  --live_;
  SLAB_POISON(p, size_);
  if (slab->live > 0) {
    free_.push_back(p);
    return;
  }
  // An empty slab goes back to the heap with its free slots.
  const uintptr_t base = slab->base, end = base + size_ * slab->slots;
  slots_ -= slab->slots;
  // Entries left behind would make Allocate hand out released memory. p itself was not put on the
  // list.
  free_.erase(std::remove_if(free_.begin(), free_.end(),
                             [&](void* q) {
                               const auto a = reinterpret_cast<uintptr_t>(q);
                               return a >= base && a < end;
                             }),
              free_.end());
  void* memory = reinterpret_cast<void*>(base);
  SLAB_UNPOISON(memory, size_ * slab->slots);
  ::operator delete(memory, kSlabAlign);
  const auto place = std::lower_bound(bases_.begin(), bases_.end(), base);
  const auto index = place - bases_.begin();
  // Cleared before the erase destroys the record, since Find reads lastFound_ first.
  if (lastFound_ == slabs_[static_cast<size_t>(index)].get()) lastFound_ = nullptr;
  slabs_.erase(slabs_.begin() + index);
  bases_.erase(place);
}

}  // namespace platform
