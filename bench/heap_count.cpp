// The benchmark's malloc family: each call goes on to the C library's own
// entries and adds to or takes from the live count (glibc lets a program
// replace these functions; its own callers use them too).
#include "bench/heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

std::atomic<size_t> g_live{0};
std::atomic<size_t> g_peak{0};

void* Added(void* p) {
  if (!p) return p;
  const size_t live = g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t peak = g_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}

void Taken(void* p) {
  if (p) g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}

}  // namespace

namespace heapcount {

size_t Live() { return g_live.load(std::memory_order_relaxed); }
size_t Peak() { return g_peak.load(std::memory_order_relaxed); }
void ResetPeak() { g_peak.store(Live(), std::memory_order_relaxed); }

}  // namespace heapcount

extern "C" {

void* malloc(size_t size) { return Added(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return Added(__libc_calloc(count, size)); }
void free(void* p) {
  Taken(p);
  __libc_free(p);
}
void* realloc(void* p, size_t size) {
  if (!p) return malloc(size);
  if (size == 0) {
    free(p);
    return nullptr;
  }
  const size_t before = malloc_usable_size(p);
  void* q = __libc_realloc(p, size);
  if (!q) return nullptr;  // the old block stays, still counted
  g_live.fetch_sub(before, std::memory_order_relaxed);
  return Added(q);
}
void* memalign(size_t alignment, size_t size) { return Added(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
void* valloc(size_t size) { return memalign(4096, size); }
void* pvalloc(size_t size) { return memalign(4096, (size + 4095) & ~size_t{4095}); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (!p && size) return ENOMEM;
  *out = p;
  return 0;
}

}  // extern "C"
