// The slabs the device keeps its buffer objects in: slots handed out in
// address order, told apart from anything else without reading it, and
// given back to the heap when a slab empties.
#include "platform/object_slabs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using platform::ObjectSlabs;

uintptr_t At(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(ObjectSlabs, SlotsGoOutInAddressOrderAndOnlyTheirStartsAreHeld) {
  ObjectSlabs slabs(40, 4);  // 40 bytes round up to whole alignment units
  std::vector<void*> slots;
  for (int i = 0; i < 10; ++i) slots.push_back(slabs.Allocate());
  EXPECT_EQ(slabs.Live(), 10u);
  EXPECT_EQ(slabs.Slabs(), 3u);
  const size_t step = At(slots[1]) - At(slots[0]);
  EXPECT_GE(step, 40u);
  EXPECT_EQ(step % alignof(std::max_align_t), 0u);
  for (size_t i = 0; i < slots.size(); ++i) {
    EXPECT_EQ(At(slots[i]) % alignof(std::max_align_t), 0u) << i;
    // Within a slab each slot follows the one before.
    if (i % 4 != 0) {
      EXPECT_EQ(At(slots[i]) - At(slots[i - 1]), step) << i;
    }
    EXPECT_TRUE(slabs.Holds(slots[i])) << i;
  }
  // Inside a slot, at its last byte, and memory of no slab.
  int local = 0;
  std::vector<char> heap(64);
  const void* not_held[] = {nullptr, static_cast<char*>(slots[0]) + 1, static_cast<char*>(slots[5]) + step - 1,
                            &local, heap.data()};
  for (const void* p : not_held) EXPECT_FALSE(slabs.Holds(p)) << p;
  for (void* p : slots) slabs.Free(p);
}

TEST(ObjectSlabs, FreedSlotsAreNotHeldUntilHandedOutAgain) {
  ObjectSlabs slabs(24, 4);
  std::vector<void*> slots;
  for (int i = 0; i < 8; ++i) slots.push_back(slabs.Allocate());
  slabs.Free(slots[1]);
  slabs.Free(slots[6]);
  slabs.Free(slots[6]);  // twice: the second does nothing
  EXPECT_FALSE(slabs.Holds(slots[1]));
  EXPECT_FALSE(slabs.Holds(slots[6]));
  EXPECT_TRUE(slabs.Holds(slots[0]));
  EXPECT_TRUE(slabs.Holds(slots[7]));
  EXPECT_EQ(slabs.Live(), 6u);
  // The freed slots are taken before any new slab is made.
  void* again1 = slabs.Allocate();
  void* again2 = slabs.Allocate();
  EXPECT_EQ(slabs.Slabs(), 2u);
  std::vector<void*> reused{again1, again2};
  std::sort(reused.begin(), reused.end());
  std::vector<void*> freed{slots[1], slots[6]};
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(reused, freed);
  EXPECT_TRUE(slabs.Holds(again1));
  EXPECT_TRUE(slabs.Holds(again2));
  for (void* p : {slots[0], slots[2], slots[3], slots[4], slots[5], slots[7], again1, again2}) slabs.Free(p);
  EXPECT_EQ(slabs.Live(), 0u);
  EXPECT_EQ(slabs.Slabs(), 0u);
}

TEST(ObjectSlabs, AnEmptiedSlabIsGivenBackAndTheOthersKeepTheirSlots) {
  ObjectSlabs slabs(16, 4);
  std::vector<void*> slots;
  for (int i = 0; i < 12; ++i) slots.push_back(slabs.Allocate());
  ASSERT_EQ(slabs.Slabs(), 3u);
  for (int i = 4; i < 8; ++i) slabs.Free(slots[i]);  // the middle slab, whole
  EXPECT_EQ(slabs.Slabs(), 2u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(slabs.Holds(slots[i]), i < 4 || i >= 8) << i;
  // Its slots are not handed out again: new objects take a slab anew.
  std::vector<void*> fresh;
  for (int i = 0; i < 4; ++i) fresh.push_back(slabs.Allocate());
  EXPECT_EQ(slabs.Slabs(), 3u);
  for (void* p : fresh) EXPECT_TRUE(slabs.Holds(p));
  for (int i = 0; i < 12; ++i)
    if (i < 4 || i >= 8) slabs.Free(slots[i]);
  for (void* p : fresh) slabs.Free(p);
  EXPECT_EQ(slabs.Slabs(), 0u);
}

// Slabs that start small: each new one holds as many slots as all before
// it, up to the full size; a slab given back shrinks the next one made.
TEST(ObjectSlabs, SlabsThatStartSmallGrowToTheirFullSize) {
  ObjectSlabs slabs(32, 16, 2);
  std::vector<void*> slots;
  // Slabs of 2, 2, 4, 8, 16 and 16 slots.
  const size_t slabsAfter[] = {1, 1, 2, 2, 3, 3, 3, 3, 4};
  for (size_t i = 0; i < 48; ++i) {
    slots.push_back(slabs.Allocate());
    if (i < std::size(slabsAfter)) {
      EXPECT_EQ(slabs.Slabs(), slabsAfter[i]) << i;
    }
  }
  EXPECT_EQ(slabs.Slabs(), 6u);
  const size_t step = At(slots[1]) - At(slots[0]);
  // Each slab's slots follow one another: the full slabs' last slot is 15 steps from their first.
  EXPECT_EQ(At(slots[31]) - At(slots[16]), 15 * step);
  EXPECT_EQ(At(slots[47]) - At(slots[32]), 15 * step);
  for (void* p : slots) EXPECT_TRUE(slabs.Holds(p));
  // A pointer one slot past a small slab's end is held only where another slab placed a slot there.
  std::vector<void*> sorted = slots;
  std::sort(sorted.begin(), sorted.end());
  void* past = static_cast<char*>(slots[1]) + step;
  EXPECT_EQ(slabs.Holds(past), std::binary_search(sorted.begin(), sorted.end(), past));
  // Everything given back: the next slab is the first size again.
  for (void* p : slots) slabs.Free(p);
  EXPECT_EQ(slabs.Slabs(), 0u);
  void* a = slabs.Allocate();
  void* b = slabs.Allocate();
  void* c = slabs.Allocate();
  EXPECT_EQ(slabs.Slabs(), 2u);
  for (void* p : {a, b, c}) slabs.Free(p);
  EXPECT_EQ(slabs.Live(), 0u);
}

// Lookups that go from slab to slab, and one into a slab just given back:
// the slab a lookup found before answers only for its own slots while it
// lives.
TEST(ObjectSlabs, LookupsFromSlabToSlabAnswerForTheSlabThatHoldsThePointer) {
  ObjectSlabs slabs(32, 4);
  std::vector<void*> slots;
  for (int i = 0; i < 12; ++i) slots.push_back(slabs.Allocate());
  // Back and forth between the slabs, each slot and the byte after its start.
  for (int i : {0, 11, 4, 3, 8, 7, 1, 10, 5}) {
    EXPECT_TRUE(slabs.Holds(slots[i])) << i;
    EXPECT_FALSE(slabs.Holds(static_cast<char*>(slots[i]) + 1)) << i;
  }
  // The last slab asked about is given back: its slots are held no more,
  // nor are those of a slab made after it, wherever the heap puts it, until handed out.
  EXPECT_TRUE(slabs.Holds(slots[9]));
  for (int i = 8; i < 12; ++i) slabs.Free(slots[i]);
  for (int i = 8; i < 12; ++i) EXPECT_FALSE(slabs.Holds(slots[i])) << i;
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(slabs.Holds(slots[i])) << i;
  void* fresh = slabs.Allocate();
  EXPECT_TRUE(slabs.Holds(fresh));
  for (int i = 8; i < 12; ++i) EXPECT_EQ(slabs.Holds(slots[i]), slots[i] == fresh) << i;
  slabs.Free(fresh);
  for (int i = 0; i < 8; ++i) slabs.Free(slots[i]);
  EXPECT_EQ(slabs.Slabs(), 0u);
  EXPECT_FALSE(slabs.Holds(slots[0]));
}

}  // namespace
