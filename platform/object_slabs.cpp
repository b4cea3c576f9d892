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

ObjectSlabs::ObjectSlabs(size_t objectSize, size_t perSlab, bool keepOneEmpty)
    : size_((std::max<size_t>(objectSize, 1) + kAlign - 1) / kAlign * kAlign),
      perSlab_(std::max<size_t>(perSlab, 1)),
      keepOneEmpty_(keepOneEmpty) {}

ObjectSlabs::~ObjectSlabs() {
  for (const auto& slab : slabs_) {
    void* base = reinterpret_cast<void*>(slab->base);
    SLAB_UNPOISON(base, size_ * perSlab_);
    ::operator delete(base, kSlabAlign);
  }
}

const ObjectSlabs::Slab* ObjectSlabs::Find(uintptr_t p) const {
  auto after = std::upper_bound(slabs_.begin(), slabs_.end(), p,
                                [](uintptr_t value, const std::unique_ptr<Slab>& s) { return value < s->base; });
  if (after == slabs_.begin()) return nullptr;
  const Slab* slab = std::prev(after)->get();
  return p - slab->base < size_ * perSlab_ ? slab : nullptr;
}

void* ObjectSlabs::Allocate() {
  if (free_.empty()) {
    auto slab = std::make_unique<Slab>();
    char* base = static_cast<char*>(::operator new(size_ * perSlab_, kSlabAlign));
    slab->base = reinterpret_cast<uintptr_t>(base);
    slab->used.assign((perSlab_ + 63) / 64, 0);
    SLAB_POISON(base, size_ * perSlab_);
    // Taken from the back: the slab's slots go out in address order.
    free_.reserve(free_.size() + perSlab_);
    for (size_t i = perSlab_; i-- > 0;) free_.push_back(base + i * size_);
    auto at = std::upper_bound(slabs_.begin(), slabs_.end(), slab->base,
                               [](uintptr_t value, const std::unique_ptr<Slab>& s) { return value < s->base; });
    slabs_.insert(at, std::move(slab));
    ++emptySlabs_;
  }
  void* p = free_.back();
  free_.pop_back();
  Slab* slab = Find(reinterpret_cast<uintptr_t>(p));
  const size_t slot = (reinterpret_cast<uintptr_t>(p) - slab->base) / size_;
  slab->used[slot / 64] |= uint64_t{1} << (slot % 64);
  if (slab->live == 0) --emptySlabs_;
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
  if (!Holds(p)) return;
  const auto at = reinterpret_cast<uintptr_t>(p);
  Slab* slab = Find(at);
  const size_t slot = (at - slab->base) / size_;
  slab->used[slot / 64] &= ~(uint64_t{1} << (slot % 64));
  --slab->live;
  --live_;
  SLAB_POISON(p, size_);
  if (slab->live > 0 || (keepOneEmpty_ && emptySlabs_ == 0)) {
    if (slab->live == 0) ++emptySlabs_;
    free_.push_back(p);
    return;
  }
  // An empty slab goes back to the heap with its free slots.
  const uintptr_t base = slab->base, end = base + size_ * perSlab_;
  free_.erase(std::remove_if(free_.begin(), free_.end(),
                             [&](void* q) {
                               const auto a = reinterpret_cast<uintptr_t>(q);
                               return a >= base && a < end;
                             }),
              free_.end());
  void* memory = reinterpret_cast<void*>(base);
  SLAB_UNPOISON(memory, size_ * perSlab_);
  ::operator delete(memory, kSlabAlign);
  slabs_.erase(std::find_if(slabs_.begin(), slabs_.end(), [&](const auto& s) { return s->base == base; }));
}

}  // namespace platform
