#pragma once
// The heap bytes the process holds, counted by the benchmark's own malloc
// (which hands every call on to the C library's): what a load costs in
// memory at its worst, for ours and the peers' loaders alike (their C++
// allocations reach malloc too). Linked into a benchmark by listing
// bench/heap_count.cpp among its sources.
#include <cstddef>

namespace heapcount {

// Bytes allocated and not yet freed (as the allocator sizes each block).
size_t Live();
// The most that was live since the last ResetPeak.
size_t Peak();
// Starts a new peak from what is live now.
void ResetPeak();

}  // namespace heapcount
