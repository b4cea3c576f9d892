#include "engine/core/id_list.h"

#include <gtest/gtest.h>

namespace {
using engine::core::IdList;

std::unique_ptr<int> V(int v) { return std::make_unique<int>(v); }

TEST(IdList, KeepsOrderOfAdditionAndReplacesARepeatedNumber) {
  IdList<int> list;
  list.Add(5, V(50));
  list.Add(3, V(30));
  list.Add(4, V(40));
  EXPECT_EQ(list.Ids(), (std::vector<int32_t>{5, 3, 4}));
  list.Add(3, V(33));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(*list.Find(3), 33);
  EXPECT_EQ(list.SortedIds(), (std::vector<int32_t>{3, 4, 5}));
}

TEST(IdList, ANumberMetAfterALargerOneIsStillHeldOnce) {
  // 1, 5, 3 then 3 again: the record of the existing 3 is replaced, no second node appears.
  IdList<int> list;
  list.Add(1, V(1));
  list.Add(5, V(5));
  list.Add(3, V(3));
  list.Add(3, V(30));
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(*list.Find(3), 30);
}

TEST(IdList, RemoveFindAndPositions) {
  IdList<int> list;
  EXPECT_EQ(list.Find(7), nullptr);
  EXPECT_EQ(list.Position(7), 0);
  list.Add(1, V(1));
  list.Add(2, V(2));
  list.Add(3, V(3));
  EXPECT_TRUE(list.Remove(3));  // the last one: the middle one is now the tail
  list.Add(9, V(9));
  EXPECT_EQ(list.Ids(), (std::vector<int32_t>{1, 2, 9}));
  EXPECT_EQ(list.Position(2), 1);
  EXPECT_EQ(list.Position(42), 3);
  EXPECT_FALSE(list.Remove(42));
  EXPECT_TRUE(list.Remove(1));
  EXPECT_EQ(list.Ids(), (std::vector<int32_t>{2, 9}));
  EXPECT_EQ(list.NextIdAbove(2), 9);
  EXPECT_EQ(list.NextIdAbove(9), -1);
}

TEST(IdList, FindingDoesNotDependOnListLength) {
  // A hash index serves lookups: a large list finds its last and first numbers alike.
  IdList<int> list;
  for (int i = 1; i <= 100000; ++i) list.Add(i, V(i));
  EXPECT_EQ(*list.Find(100000), 100000);
  EXPECT_EQ(*list.Find(1), 1);
  EXPECT_EQ(list.Find(100001), nullptr);
}

TEST(IdList, ANumberFoundAgainFollowsEveryChangeOfTheList) {
  // The same number asked for after each kind of change: the answer is the
  // record held now, never the one the previous lookup returned.
  struct Change {
    const char* what;
    void (*apply)(IdList<int>&);
    int expected;  // 0: absent
  };
  const Change changes[] = {
      {"replaced", [](IdList<int>& l) { l.Add(4, V(44)); }, 44},
      {"removed", [](IdList<int>& l) { l.Remove(4); }, 0},
      {"released", [](IdList<int>& l) { l.Release(4); }, 0},
      {"cleared", [](IdList<int>& l) { l.Clear(); }, 0},
      {"other number added", [](IdList<int>& l) { l.Add(5, V(5)); }, 40},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    IdList<int> list;
    list.Add(4, V(40));
    ASSERT_EQ(*list.Find(4), 40);
    c.apply(list);
    const int* found = list.Find(4);
    EXPECT_EQ(found ? *found : 0, c.expected);
  }
  // A number looked up while absent is found once it is added.
  IdList<int> list;
  EXPECT_EQ(list.Find(8), nullptr);
  list.Add(8, V(80));
  ASSERT_NE(list.Find(8), nullptr);
  EXPECT_EQ(*list.Find(8), 80);
}

TEST(IdList, TheAscendingViewFollowsEveryChangeOfTheList) {
  // The view is taken, the list changed, the view taken again: it holds the
  // numbers and records there are now, in ascending order.
  struct Change {
    const char* what;
    void (*apply)(IdList<int>&);
    std::vector<std::pair<int32_t, int>> expected;
  };
  const Change changes[] = {
      {"nothing", [](IdList<int>&) {}, {{2, 20}, {4, 40}, {9, 90}}},
      {"replaced", [](IdList<int>& l) { l.Add(4, V(44)); }, {{2, 20}, {4, 44}, {9, 90}}},
      {"added below", [](IdList<int>& l) { l.Add(1, V(10)); }, {{1, 10}, {2, 20}, {4, 40}, {9, 90}}},
      {"added between", [](IdList<int>& l) { l.Add(5, V(50)); }, {{2, 20}, {4, 40}, {5, 50}, {9, 90}}},
      {"removed", [](IdList<int>& l) { l.Remove(2); }, {{4, 40}, {9, 90}}},
      {"released", [](IdList<int>& l) { l.Release(9); }, {{2, 20}, {4, 40}}},
      {"cleared", [](IdList<int>& l) { l.Clear(); }, {}},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    IdList<int> list;
    list.Add(9, V(90));
    list.Add(2, V(20));
    list.Add(4, V(40));
    ASSERT_EQ(list.Ascending().size(), 3u);
    c.apply(list);
    std::vector<std::pair<int32_t, int>> seen;
    for (const auto& [id, record] : list.Ascending()) seen.emplace_back(id, *record);
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(list.SortedIds().size(), seen.size());
  }
}

}  // namespace
