/*
 * Checks how a result list stores, orders and hands out the hits of a query. After a reset, AddHit
 * stores raw hits, ToWorldSpace moves the new ones and stamps them with an object and a group, and
 * FinishResults adds bounce and slide values and, when hits are collected, sorts them by distance.
 * Tests that use the shared Results() list put its starting size back at the end; the others work
 * on a list of their own.
 */
#include <gtest/gtest.h>

#include "collision_test_support.h"
#include "engine/collision/collision.h"
#include "engine/collision/result_list.h"

namespace engine::collision {
namespace {

using collision_test::ExpectVector;
using collision_test::FreshList;

Vector3 ContactOf(const CollisionResultList& list, int i) {
  return {list.contactX[i], list.contactY[i], list.contactZ[i]};
}

TEST(CollisionResultListTest, SizeIsClampedAndArraysStartZeroed) {
  struct Case {
    int32_t asked, capacity;
  };
  // Sizes are held between 4 and 500: 2 and -7 become 4, 1000 becomes 500, and 37 passes
  // unchanged.
  const Case cases[] = {{2, 4}, {1000, 500}, {-7, 4}, {4, 4}, {500, 500}, {37, 37}};
  for (const Case& c : cases) {
    SetResultListSize(c.asked);
    EXPECT_EQ(Results().capacity, c.capacity) << c.asked;
    EXPECT_EQ(Results().count, 0);
    EXPECT_EQ(Results().collectAll, 0);
    // The last valid index is read because a getter returns 0 for an index past the capacity,
    // which would prove nothing about zeroed arrays.
    EXPECT_EQ(GetCollisionX(c.capacity - 1), 0.0f);
    EXPECT_EQ(GetCollisionFace(c.capacity - 1), 0);
  }
  SetResultListSize(kResultListStartSize);
}

TEST(CollisionResultListTest, GettersReadAnyEntryBelowTheCapacity) {
  SetResultListSize(4);
  CollisionResultList& list = Results();
  ResetResultList(list, 1);
  // Distances run 10, 9, 8, 7 for faces 100 to 103, so the sort in FinishResults reverses them and
  // face 100 ends in entry 3.
  for (int i = 0; i < 4; ++i) AddHit(list, {float(i), 0, 0}, {0, 1, 0}, float(10 - i), 100 + i);
  ToWorldSpace(list, CollisionMatrix{}, 5, 6, {0, 0, 0});
  FinishResults(list, {0, 0, 0}, {1, 0, 0}, 1);
  // A later closest-only query fills entry 0 only; entry 3 keeps the older hit.
  ResetResultList(list, 0);
  AddHit(list, {9, 9, 9}, {0, 1, 0}, 1.0f, 42);
  ToWorldSpace(list, CollisionMatrix{}, 8, 0, {0, 0, 0});
  FinishResults(list, {0, 0, 0}, {1, 0, 0}, 0);
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(GetCollisionFace(0), 42);
  EXPECT_EQ(GetCollisionObject(0), 8);
  EXPECT_EQ(GetCollisionFace(3), 100);  // the farthest of the sorted older hits
  EXPECT_FLOAT_EQ(GetCollisionDistance(3), 10.0f);
  EXPECT_EQ(GetCollisionFace(4), 0);
  EXPECT_EQ(GetCollisionDistance(-1), 0.0f);
  SetResultListSize(kResultListStartSize);
}

TEST(CollisionResultListTest, ClosestOnlyKeepsTheFirstOfEqualHits) {
  CollisionResultList list = FreshList();
  AddHit(list, {1, 0, 0}, {0, 1, 0}, 5.0f, 1);
  AddHit(list, {2, 0, 0}, {0, 1, 0}, 5.0f, 2);
  EXPECT_EQ(list.face[0], 1);
  // A hit must be strictly nearer than the kept one: with 5 stored, 5 is refused and 4.9 is
  // wanted.
  EXPECT_EQ(HitWanted(list, 5.0f), 0);
  EXPECT_EQ(HitWanted(list, 4.9f), 1);
  AddHit(list, {3, 0, 0}, {0, 1, 0}, 4.0f, 3);
  EXPECT_EQ(list.face[0], 3);
  EXPECT_EQ(list.hasNew, 1);
  // In closest-only mode AddHit flags the stored hit through hasNew; count stays 0 until
  // FinishResults makes it 1.
  EXPECT_EQ(list.count, 0);
}

TEST(CollisionResultListTest, CollectAllDropsHitsPastTheCapacityAndSorts) {
  CollisionResultList list = FreshList(1, 4);
  const float distances[] = {3, 1, 2, 1, 0.5f, 0.1f};
  for (int i = 0; i < 6; ++i) AddHit(list, {float(i), 0, 0}, {0, 2, 0}, distances[i], i);
  // Places go by arrival, not by distance: the hits at 0.5 and 0.1 come fifth and sixth and are
  // lost, although they are the nearest.
  EXPECT_EQ(list.count, 4);
  EXPECT_EQ(list.firstNew, 0);
  EXPECT_EQ(HitWanted(list, 1e9f), 1);
  FinishResults(list, {0, 0, 0}, {1, -1, 0}, 0);
  // The first four found, sorted; of the two at 1 the earlier stays first.
  const int faces[] = {1, 3, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(list.face[i], faces[i]) << i;
  ExpectVector({list.normalX[0], list.normalY[0], list.normalZ[0]}, {0, 1, 0});
  // The movement is mirrored at the unit normal: (1, -1, 0) - 2 * (-1) * (0, 1, 0) = (1, 1, 0).
  ExpectVector({list.bounceX[0], list.bounceY[0], list.bounceZ[0]}, {1, 1, 0});
}

TEST(CollisionResultListTest, ScaledHitsAreMeasuredFromTheScaledStart) {
  CollisionResultList list = FreshList();
  list.scaling = 1;
  list.scale = {2, 1, 1};
  list.scaledStart = {0, 0, 0};
  EXPECT_EQ(HitWanted(list, 1e10f), 1);
  // The passed distance 123 is ignored while scaling. The contact becomes (3 * 2, 4, 0) = (6, 4,
  // 0), and its distance from scaledStart is sqrt(36 + 16), about 7.21.
  AddHit(list, {3, 4, 0}, {2, 0, 0}, 123.0f, 9);
  ExpectVector(ContactOf(list, 0), {6, 4, 0});
  EXPECT_NEAR(list.distance[0], std::sqrt(52.0f), 1e-5f);
  ExpectVector({list.normalX[0], list.normalY[0], list.normalZ[0]}, {1, 0, 0});
  // A farther scaled hit does not replace it.
  AddHit(list, {10, 0, 0}, {1, 0, 0}, 0.0f, 10);
  // The second hit was passed with distance 0 but measures 20 after scaling, so face 9 stays.
  EXPECT_EQ(list.face[0], 9);
}

TEST(CollisionResultListTest, ToWorldSpaceMovesOnlyTheNewEntries) {
  CollisionResultList list = FreshList(1);
  AddHit(list, {1, 0, 0}, {1, 0, 0}, 1, 0);
  CollisionMatrix turn;
  MakeCollisionRotation(turn, 0, 0, 90);
  // The quarter turn takes (1, 0, 0) to (0, 1, 0), then the offset gives (10, 1, 0). The normal is
  // turned but not offset. firstNew then moves past this entry, which keeps later calls from
  // moving it again.
  ToWorldSpace(list, turn, 11, 3, {10, 0, 0});
  AddHit(list, {1, 0, 0}, {1, 0, 0}, 2, 1);
  ToWorldSpace(list, CollisionMatrix{}, 12, 4, {0, 0, 5});
  ToWorldSpace(list, turn, 99, 99, {50, 50, 50});  // nothing new: no change
  ExpectVector(ContactOf(list, 0), {10, 1, 0});
  ExpectVector({list.normalX[0], list.normalY[0], list.normalZ[0]}, {0, 1, 0});
  EXPECT_EQ(list.object[0], 11);
  EXPECT_EQ(list.group[0], 3);
  ExpectVector(ContactOf(list, 1), {1, 0, 5});
  EXPECT_EQ(list.object[1], 12);
  EXPECT_EQ(list.firstNew, 2);
}

TEST(CollisionResultListTest, FinishClosestPushesOffAndSlides) {
  CollisionResultList list = FreshList();
  AddHit(list, {0, 0, 0}, {0, 2, 0}, 1.0f, 0);
  FinishResults(list, {0, -1, 0}, {0, -2, 0}, 1);
  EXPECT_EQ(list.count, 1);
  Vector3 contact, normal, slide;
  GetFirstResult(list, contact, normal, slide);
  // The push-off is 0.0001 along the normal, so the tolerance has to be far smaller to tell a
  // pushed contact from an unpushed one.
  ExpectVector(contact, {0, 0.0001f, 0}, 1e-7f);
  ExpectVector(normal, {0, 1, 0});
  ExpectVector({list.bounceX[0], list.bounceY[0], list.bounceZ[0]}, {0, 2, 0});
  // The end point (0, -1, 0) lies behind the contact plane and is projected onto it at the pushed
  // height, y = 0.0001.
  ExpectVector(slide, {0, 0.0001f, 0}, 1e-6f);
  // An end point in front of the contact plane slides nowhere: slide = end.
  CollisionResultList front = FreshList();
  AddHit(front, {0, 0, 0}, {0, 1, 0}, 1.0f, 0);
  FinishResults(front, {3, 2, 0}, {3, 0, 0}, 0);
  ExpectVector({front.slideX[0], front.slideY[0], front.slideZ[0]}, {3, 2, 0});
}

TEST(CollisionResultListTest, CopyResultCopiesEveryField) {
  CollisionResultList list = FreshList(1, 4);
  AddHit(list, {1, 2, 3}, {0, 1, 0}, 7, 5);
  ToWorldSpace(list, CollisionMatrix{}, 3, 4, {0, 0, 0});
  FinishResults(list, {0, 0, 0}, {0, -1, 0}, 0);
  // Entry 2 lies past count but below the capacity of 4, and that is enough for it to be a valid
  // target.
  CopyResult(list, 0, 2);
  CopyResult(list, 0, 9);  // outside the capacity: ignored
  ExpectVector(ContactOf(list, 2), ContactOf(list, 0));
  EXPECT_EQ(list.object[2], 3);
  EXPECT_EQ(list.group[2], 4);
  EXPECT_EQ(list.face[2], 5);
  EXPECT_EQ(list.distance[2], 7);
  EXPECT_EQ(list.bounceY[2], list.bounceY[0]);
}

}  // namespace
}  // namespace engine::collision
