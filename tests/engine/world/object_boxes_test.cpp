// Box tests between objects and between limbs.
#include "engine/world/object_boxes.h"

#include <gtest/gtest.h>

#include "engine/object3d/records.h"

namespace {

namespace pm = platform::math;
namespace world = engine::world;
using engine::object3d::ObjectRecord;

// Runs the overlap tests on bare records and matrices, with no universe or scene behind them. The
// object tests need both the previous and the present position, set here, because the way an
// object came in decides how it is sent back. They return a hit and leave the correction in one
// shared vector, reached through CollisionPushVector(), which holds only the latest result. That
// correction is subtracted from the present position to part the objects. The limb and sphere
// tests take their input as arguments and return their results directly.
void Place(ObjectRecord& r, pm::Vec3 previous, pm::Vec3 now) {
  r.transform.previousPosition = previous;
  r.transform.position = now;
}

TEST(ObjectBoxes, AlignedBoxesPushBackAlongTheAxisOfEntry) {
  struct Case {
    const char* what;
    pm::Vec3 previous, now, scale;
    uint8_t pushBack;
    int32_t hit;
    pm::Vec3 push;
  };
  // Entering from -x to -1.75, the right face is at -0.75 and the other box starts at -1, so the
  // overlap is 0.25 and -1.75 - 0.25 = -2 just touches. The scaled box reaches 2 from its centre,
  // so at -2.5 it overlaps by 0.5 where the unscaled one is clear.
  const Case cases[] = {
      {"touching faces", {-3, 0, 0}, {-2, 0, 0}, {1, 1, 1}, 1, 0, {0, 0, 0}},
      {"entering from -x", {-3, 0, 0}, {-1.75f, 0, 0}, {1, 1, 1}, 1, 1, {0.25f, 0, 0}},
      {"entering from +x", {3, 0, 0}, {1.5f, 0, 0}, {1, 1, 1}, 1, 1, {-0.5f, 0, 0}},
      {"entering from above", {0, 3, 0}, {0.5f, 1.5f, 0}, {1, 1, 1}, 1, 1, {0, -0.5f, 0}},
      {"entering from -z", {0.5f, 0, -3}, {0.5f, 0, -1.5f}, {1, 1, 1}, 1, 1, {0, 0, 0.5f}},
      {"push-back disabled on the other", {-3, 0, 0}, {-1.75f, 0, 0}, {1, 1, 1}, 0, 1, {0, 0, 0}},
      {"scaled box", {-5, 0, 0}, {-2.5f, 0, 0}, {2, 1, 1}, 1, 1, {0.5f, 0, 0}},
      {"apart", {-5, 0, 0}, {-2.5f, 0, 0}, {1, 1, 1}, 1, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectRecord a, b;
    world::StoreObjectCollisionBox(&a, -1, -1, -1, 1, 1, 1, 0);
    world::StoreObjectCollisionBox(&b, -1, -1, -1, 1, 1, 1, 0);
    // Push-back is read from the second object. With it off the hit is still reported, but the
    // push stays zero.
    b.bounds.collisionByte = c.pushBack;
    a.transform.scale = c.scale;
    Place(a, c.previous, c.now);
    // A value that no case expects: the test must write the vector even on a miss, or the 9s show
    // through.
    world::CollisionPushVector() = pm::Vec3{9, 9, 9};
    EXPECT_EQ(world::TestObjectBoxes(&a, &b), c.hit);
    EXPECT_EQ(world::TestObjectBoxPair(1, &a, 2, &b), c.hit == 1);
    EXPECT_FLOAT_EQ(world::CollisionPushVector().x, c.push.x);
    EXPECT_FLOAT_EQ(world::CollisionPushVector().y, c.push.y);
    EXPECT_FLOAT_EQ(world::CollisionPushVector().z, c.push.z);
  }
}

TEST(ObjectBoxes, StoredBoxSetsAlignmentAndPushBack) {
  ObjectRecord r;
  world::StoreObjectCollisionBox(&r, 1, 2, 3, -1, -2, -3, 1);
  EXPECT_EQ(r.bounds.boxMin.y, 2.0f);  // kept in argument order
  EXPECT_EQ(r.bounds.boxMax.z, -3.0f);
  EXPECT_EQ(r.bounds.sphereFlag, 0);
  EXPECT_EQ(r.bounds.collisionByte, 0);
  // The last argument sets both fields together: 1 leaves them at 0, and 2 sets them to 1.
  world::StoreObjectCollisionBox(&r, -1, -1, -1, 1, 1, 1, 2);
  EXPECT_EQ(r.bounds.sphereFlag, 1);
  EXPECT_EQ(r.bounds.collisionByte, 1);
}

TEST(ObjectBoxes, OrientedHitSlidesAlongTheFaceOfTheOtherBox) {
  struct Case {
    const char* what;
    pm::Vec3 previous, now;
    int32_t hit;
    pm::Vec3 push;
  };
  // The boxes meet at a distance of 0.5 + 1 = 1.5. In the first case x goes back all the way to
  // -3, a push of 1.6 and not just the overlap of 0.1, while z keeps its new 0.5. In the second
  // the start at -1.2 is already inside, so the push is the whole move, (0.2, 0, 0.1).
  const Case cases[] = {
      // B is turned a quarter about y; A meets its face towards -x and keeps its sideways movement.
      {"slides along the face", {-3, 0, 0.3f}, {-1.4f, 0, 0.5f}, 1, {1.6f, 0, 0}},
      // A already overlapped before the move: even the slid place overlaps, so all of it goes back.
      {"slid place overlaps too", {-1.2f, 0, 0}, {-1.0f, 0, 0.1f}, 1, {0.2f, 0, 0.1f}},
      {"no contact", {-3, 0, 0}, {-1.6f, 0, 0}, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ObjectRecord a, b;
    world::StoreObjectCollisionBox(&a, -0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 1);
    world::StoreObjectCollisionBox(&b, -1, -1, -1, 1, 1, 1, 1);
    b.transform.angles = pm::Vec3{0, 90, 0};
    Place(a, c.previous, c.now);
    EXPECT_EQ(world::TestObjectBoxes(&a, &b), c.hit);
    // The quarter turn goes through sines and cosines, so a small rounding error is allowed here,
    // unlike in the aligned test.
    EXPECT_NEAR(world::CollisionPushVector().x, c.push.x, 1e-5);
    EXPECT_NEAR(world::CollisionPushVector().y, c.push.y, 1e-5);
    EXPECT_NEAR(world::CollisionPushVector().z, c.push.z, 1e-5);
  }
}

TEST(ObjectBoxes, OrientedOverlapOverAllAxes) {
  const pm::Mat4 identity = pm::MatrixIdentity();
  const pm::Mat4 turnedZ = pm::MatrixRotationZ(0.78539816f);
  const pm::Mat4 turnedY = pm::MatrixRotationY(0.78539816f);
  const pm::Mat4 turnedX = pm::MatrixRotationX(0.78539816f);
  struct Case {
    const char* what;
    pm::Vec3 centreB;
    pm::Mat4 matrixA, matrixB;
    int32_t overlap;
  };
  // A box turned by 45 degrees reaches 1.414 along x, so at 2.3 it still meets the other's 1. In
  // the edge case the separating axis is (1, 1, 1): the centres are 6 / sqrt(3) = 3.46 apart along
  // it, while the boxes reach only 1.39 each.
  const Case cases[] = {
      {"apart along x", {2.5f, 0, 0}, identity, identity, 0},
      {"touching faces count", {2, 0, 0}, identity, identity, 1},
      {"overlapping", {1.5f, 1.5f, 1.5f}, identity, identity, 1},
      {"turned box reaching further", {2.3f, 0, 0}, identity, turnedZ, 1},
      {"turned box apart along its own axis", {1.8f, 1.8f, 0}, identity, turnedZ, 0},
      // Each box's own axes leave them overlapping; only an edge-against-edge axis separates them.
      {"apart only across edges", {-2.3f, -2.3f, -1.4f}, turnedX, turnedY, 0},
      {"edges crossing", {1.6f, 0, 1.6f}, turnedX, turnedY, 1},
  };
  const pm::Vec3 half{1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(world::TestBoxesOriented(pm::Vec3{0, 0, 0}, half, c.matrixA, c.centreB, half, c.matrixB), c.overlap);
  }
}

TEST(ObjectBoxes, LimbBoxesUseTheirCombinedMatrices) {
  // These boxes start at the limb's origin and are not centred on it, so a turn moves them as well
  // as tilting them.
  const pm::Vec3 min{0, 0, 0}, max{2, 2, 2};
  const pm::Mat4 at0 = pm::MatrixIdentity();
  EXPECT_EQ(world::TestLimbBoxes(at0, min, max, pm::MatrixTranslation(1.5f, 0, 0), min, max), 1);
  EXPECT_EQ(world::TestLimbBoxes(at0, min, max, pm::MatrixTranslation(2.5f, 0, 0), min, max), 0);
  // A limb turned a quarter about z swings its box to negative x.
  const pm::Mat4 turned = pm::MatrixMultiply(pm::MatrixRotationZ(1.5707963f), pm::MatrixTranslation(-0.5f, 0, 0));
  // The turn is applied first and the shift second, which puts the box at x -2.5 to -0.5: clear of
  // 0 to 2, but overlapping -2 to 0 in the next check.
  EXPECT_EQ(world::TestLimbBoxes(at0, min, max, turned, min, max), 0);
  EXPECT_EQ(world::TestLimbBoxes(pm::MatrixTranslation(-2.0f, 0, 0), min, max, turned, min, max), 1);
}

}  // namespace

namespace {

TEST(ObjectSpheres, DepthAndPushBetweenCentres) {
  struct Case {
    const char* what;
    pm::Vec3 a, b;
    float depth;
    pm::Vec3 push;
  };
  const Case cases[] = {
      {"1.5 apart", {0, 0, 0}, {1.5f, 0, 0}, 0.5f, {0.5f, 0, 0}},
      {"2 apart: touching", {0, 0, 0}, {0, 2, 0}, 0, {0, 0, 0}},
      {"3 apart", {0, 0, 0}, {0, 0, 3}, 0, {0, 0, 0}},
      {"towards -z", {0, 0, 1}, {0, 0, 0}, 1, {0, 0, -1}},
      {"coincident centres", {2, 2, 2}, {2, 2, 2}, 2, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Depth is the sum of the radii less the distance, and not below 0: 2 - 1.5 = 0.5.
    const float depth = world::SphereOverlapDepth(c.a, 1, c.b, 1);
    EXPECT_FLOAT_EQ(depth, c.depth);
    // The push points from a to b with the depth as its length. Coincident centres have no
    // direction, so it is zero although the depth is the full 2.
    const pm::Vec3 push = world::SpherePushVector(c.a, c.b, depth);
    EXPECT_FLOAT_EQ(push.x, c.push.x);
    EXPECT_FLOAT_EQ(push.y, c.push.y);
    EXPECT_FLOAT_EQ(push.z, c.push.z);
  }
}

TEST(ObjectSpheres, WorldBoxesAndCollisionCentres) {
  const pm::Vec3 min{-1, -1, -1}, max{1, 1, 1};
  EXPECT_TRUE(world::BoxesOverlap({0, 0, 0}, min, max, {2, 0, 0}, min, max));  // touching counts
  EXPECT_FALSE(world::BoxesOverlap({0, 0, 0}, min, max, {2.01f, 0, 0}, min, max));
  EXPECT_FALSE(world::BoxesOverlap({0, 0, 0}, min, max, {0, 0, -2.5f}, min, max));

  ObjectRecord r;
  r.bounds.centre = pm::Vec3{0, 2, 0};
  // Scale and world matrix have to agree: the matrix makes the offset 4, and dividing by the scale
  // brings it back to 2. The matrix holds no translation, so the 10 in x comes from the position.
  r.transform.scale = pm::Vec3{2, 2, 2};
  r.transform.worldMatrix = pm::MatrixScaling(2, 2, 2);
  r.transform.position = pm::Vec3{10, 0, 0};
  // The offset (0, 4, 0) read unscaled: the centre lies 2 above the position.
  EXPECT_FLOAT_EQ(world::GetObjectCollisionCenterWorldY(&r), 2.0f);
  EXPECT_FLOAT_EQ(world::GetObjectCollisionCenterWorldX(&r), 10.0f);
  // Works backwards from the wanted centre: y = 5 less the offset of 2 gives position 3. It also
  // marks the object as moved.
  world::PositionObjectByCollisionCenter(&r, 5, 5, 5);
  EXPECT_EQ(r.bounds.moved, 1);
  EXPECT_FLOAT_EQ(r.transform.position.y, 3.0f);
  EXPECT_FLOAT_EQ(world::GetObjectCollisionCenterWorldZ(&r), 5.0f);
}

}  // namespace
