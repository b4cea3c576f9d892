/*
 * Checks the geometry beneath the collision library against numbers worked out by hand, going from
 * matrices and vectors to single triangles and then to axis-aligned boxes. Many tests walk a table
 * of named cases through one function, with SCOPED_TRACE putting the case name into a failure. The
 * ray and sphere sweeps return 1 or 0 and write their contact into a result list, so a case starts
 * with a fresh list and reads entry 0 only after an expected hit. They take the movement twice, as
 * a full segment and as a unit direction, and the two must agree. The floor face and the unit box
 * are the shared fixtures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision_test_support.h"
#include "engine/collision/bounds.h"
#include "engine/collision/collision_math.h"
#include "engine/collision/face.h"

namespace engine::collision {
namespace {

using collision_test::ExpectVector;
using collision_test::FreshList;

// ---- matrix ----------------------------------------------------------------

TEST(CollisionMatrix, RotationsTurnTheAxesAsStated) {
  struct Case {
    float a, b, c;
    Vector3 in, out;
  };
  // Single quarter turns fix the sign of each axis: about x, +y goes to +z; about y, +z goes to
  // +x; about z, +x goes to +y. The last row fixes the order, since turning about y first would
  // leave (0, 1, 0) in place and the x turn would then end at (0, 0, 1).
  const Case cases[] = {
      {90, 0, 0, {0, 1, 0}, {0, 0, 1}},
      {0, 90, 0, {0, 0, 1}, {1, 0, 0}},
      {0, 0, 90, {1, 0, 0}, {0, 1, 0}},
      // x first, then y: (0, 1, 0) -> (0, 0, 1) -> (1, 0, 0)
      {90, 90, 0, {0, 1, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    CollisionMatrix m;
    MakeCollisionRotation(m, c.a, c.b, c.c);
    ExpectVector(TransformCollisionPoint(m, c.in), c.out, 1e-6f);
    EXPECT_EQ(GetCollisionMatrixElement(m, 3, 3), 1.0f);
    EXPECT_EQ(GetCollisionMatrixElement(m, 0, 3), 0.0f);
  }
  // Compared exactly, so even a change in the last bit of the degree-to-radian factor fails here.
  EXPECT_EQ(kCollisionDegree, 0.017453292f);
}

TEST(CollisionMatrix, RotationTimesInverseIsIdentity) {
  // Angles on several axes at once matter here: the inverse has to undo the turns in reverse
  // order, and negating the angles in the same order would pass only for simple cases such as all
  // zeros. Negative angles and ones past 180 are covered too.
  const float angles[][3] = {{30, 45, 60}, {-170, 10, 95}, {0, 0, 0}, {359, 181, -45}};
  for (const auto& a : angles) {
    CollisionMatrix r, inverse, product;
    MakeCollisionRotation(r, a[0], a[1], a[2]);
    MakeCollisionInverseRotation(inverse, a[0], a[1], a[2]);
    MultiplyCollisionMatrix(r, inverse, product);
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) {
        EXPECT_NEAR(GetCollisionMatrixElement(product, row, column), row == column ? 1.0f : 0.0f, 1e-6f);
      }
    }
  }
}

TEST(CollisionMatrix, TranslationScaleAndProductOrder) {
  CollisionMatrix t, s, r, ts;
  MakeCollisionTranslation(t, 1, 2, 3);
  MakeCollisionScale(s, 2, 3, 4);
  MakeCollisionRotation(r, 10, 20, 30);
  ExpectVector(TransformCollisionPoint(t, 1, 1, 1), {2, 3, 4});
  // Scaling and rotation must leave the origin where it is, which shows that neither carries a
  // translation.
  ExpectVector(TransformCollisionPoint(s, Vector3{}), {0, 0, 0});
  ExpectVector(TransformCollisionPoint(r, Vector3{}), {0, 0, 0});
  // The product applies its right operand first: scale, then translate.
  MultiplyCollisionMatrix(t, s, ts);
  // (1, 1, 1) scales to (2, 3, 4) and then moves to (3, 5, 7). The opposite order would give (4,
  // 9, 16).
  ExpectVector(TransformCollisionPoint(ts, 1, 1, 1), {3, 5, 7});
  // Row 4 lies outside the 4x4 matrix; reading it gives 0.
  EXPECT_EQ(GetCollisionMatrixElement(ts, 4, 0), 0.0f);
  SetCollisionMatrixElement(ts, 1, 2, 9.0f);
  // Elements are stored row by row: row 1, column 2 is index 1 * 4 + 2 = 6.
  EXPECT_EQ(ts.m[6], 9.0f);
}

TEST(CollisionVector, CreaseProjectionAndNormalise) {
  // Planes with normals x and y meet along the z axis, so only the z part of (3, 4, 5) survives.
  ExpectVector(CreaseProjection({1, 0, 0}, {0, 1, 0}, {3, 4, 5}), {0, 0, 5});
  // Parallel normals have no crease line, and the result is the zero vector.
  ExpectVector(CreaseProjection({1, 0, 0}, {1, 0, 0}, {3, 4, 5}), {0, 0, 0});
  // A zero vector comes back as zero. Dividing by its length would give NaN, which EXPECT_NEAR
  // rejects.
  ExpectVector(Normalise({0, 0, 0}), {0, 0, 0});
  ExpectVector(Normalise({0, 3, 4}), {0, 0.6f, 0.8f});
}

// ---- faces -------------------------------------------------------------------

// A floor in the plane y = 0, facing up; the triangle covers x, z >= -10 with x + z <= 0.
Face& Floor() {
  // Built once, on the first call, and handed out by non-const reference, so a test that modified
  // it would change the floor for the tests after it. The order of the corners makes the normal
  // +y; swapping two of them would turn the floor over.
  static Face floor;
  static bool made = SetFace(floor, 7, {-10, 0, -10}, {-10, 0, 10}, {10, 0, -10});
  EXPECT_TRUE(made);
  return floor;
}

TEST(CollisionFace, SetFaceRefusesDegenerateCorners) {
  Face face;
  // Two equal corners, then three on one line: neither triangle has an area, so no normal can be
  // formed. The face is refused and stays inactive.
  EXPECT_EQ(SetFace(face, 0, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}), 0);
  EXPECT_EQ(SetFace(face, 0, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}), 0);
  EXPECT_EQ(face.active, 0);
  ASSERT_EQ(SetFace(face, 3, {0, 2, 0}, {0, 2, 1}, {1, 2, 0}), 1);
  ExpectVector(face.normal, {0, 1, 0});
  // The plane constant is minus the dot product of the normal and a corner, here -(1 * 2), so
  // normal . p + constant is 0 on the plane and positive in front of it.
  EXPECT_FLOAT_EQ(face.planeConstant, -2.0f);
  EXPECT_EQ(face.active, 1);
  EXPECT_EQ(face.faceNumber, 3);
}

TEST(CollisionFace, RayAgainstFace) {
  struct Case {
    const char* what;
    Vector3 start, end;
    bool hit;
    float distance;
  };
  // Faces are one-sided: a ray has to start on or in front of the plane and move against the
  // normal. Starting exactly on the plane counts as a hit at distance 0, while 0.00002 behind is
  // already a miss. The long edge is x + z = 0, so (2, -2) lies on it and hits, and (3, -2) lies 1
  // past it and misses.
  const Case cases[] = {
      {"straight down", {-1, 5, -1}, {-1, -5, -1}, true, 5.0f},
      {"starts on the plane", {-1, 0, -1}, {-1, -5, -1}, true, 0.0f},
      {"starts 0.00002 behind", {-1, -0.00002f, -1}, {-1, -5, -1}, false, 0},
      {"from the back side", {-1, -5, -1}, {-1, 5, -1}, false, 0},
      {"lies in the plane", {-1, 0, -1}, {-3, 0, -3}, false, 0},
      {"through an edge", {2, 4, -2}, {2, -4, -2}, true, 4.0f},
      {"beside the triangle", {3, 4, -2}, {3, -4, -2}, false, 0},
      {"ends before the plane", {-1, 5, -1}, {-1, 1, -1}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionResultList list = FreshList();
    Vector3 segment = c.end - c.start;
    Vector3 direction = Normalise(segment);
    EXPECT_EQ(IntersectFaceRay(Floor(), c.start, segment, direction, list), c.hit ? 1 : 0);
    if (c.hit) {
      EXPECT_NEAR(list.distance[0], c.distance, 1e-5f);
      ExpectVector({list.contactX[0], list.contactY[0], list.contactZ[0]}, c.start + direction * c.distance);
      EXPECT_EQ(list.face[0], 7);
    }
  }
  // The same downward ray hits this triangle in the first case above; clearing the active flag
  // alone makes it a miss. A separate face is used because the floor is shared.
  Face inactive;
  SetFace(inactive, 0, {-10, 0, -10}, {-10, 0, 10}, {10, 0, -10});
  inactive.active = 0;
  CollisionResultList list = FreshList();
  EXPECT_EQ(IntersectFaceRay(inactive, {-1, 5, -1}, {0, -10, 0}, {0, -1, 0}, list), 0);
}

TEST(CollisionFace, SphereSweptAgainstFace) {
  struct Case {
    const char* what;
    Vector3 start, end;
    bool hit;
    // The list holds the sphere's centre at the moment of contact, not the point touched on the
    // triangle.
    Vector3 centre, normal;
    float distance;
  };
  const float r = 1.0f;
  const float s = std::sqrt(0.5f);
  // A sphere that already cuts the plane is put back to where it just touches: from y = 0.5 to y =
  // 1, which is a distance of -0.5. Once the centre itself is behind the plane, there is no hit.
  // Past the corner the centre is 0.5 off in x and in z, so it touches at height sqrt(1 - 0.25 -
  // 0.25) = s, and the normal runs from the corner to the centre.
  const Case cases[] = {
      {"onto the floor", {-1, 5, -1}, {-1, -5, -1}, true, {-1, 1, -1}, {0, 1, 0}, 4.0f},
      {"already cutting the plane", {-1, 0.5f, -1}, {-1, -5, -1}, true, {-1, 1, -1}, {0, 1, 0}, -0.5f},
      {"centre behind the plane", {-1, -0.2f, -1}, {-1, -5, -1}, false, {}, {}, 0},
      {"moving away", {-1, 2, -1}, {-1, 5, -1}, false, {}, {}, 0},
      {"ends in front", {-1, 5, -1}, {-1, 3, -1}, false, {}, {}, 0},
      {"past the corner", {-10.5f, 5, -10.5f}, {-10.5f, -5, -10.5f}, true, {-10.5f, s, -10.5f}, {-0.5f, s, -0.5f},
       5.0f - s},
      {"far past the corner", {-12, 5, -12}, {-12, -5, -12}, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionResultList list = FreshList();
    Vector3 segment = c.end - c.start;
    Vector3 direction = Normalise(segment);
    EXPECT_EQ(SweepSphereFace(Floor(), c.start, segment, direction, r, nullptr, list), c.hit ? 1 : 0);
    if (c.hit) {
      ExpectVector({list.contactX[0], list.contactY[0], list.contactZ[0]}, c.centre);
      ExpectVector({list.normalX[0], list.normalY[0], list.normalZ[0]}, c.normal);
      EXPECT_NEAR(list.distance[0], c.distance, 1e-5f);
    }
  }
}

TEST(CollisionFace, ContactJustPastTheEndOfTheMovementIsNoHit) {
  // Each sweep reaches its contact (face, edge or corner of the floor) after
  // `reach`; a movement a little shorter stops before it, a little longer hits.
  struct Case {
    const char* what;
    Vector3 start, direction;
    float reach;
    Vector3 centre;  // at the contact
  };
  const float h = std::sqrt(0.5f);
  // In the edge and corner cases the sphere reaches the floor's plane before it reaches the
  // triangle. At the edge x = -10 it meets the plane after 4 but the edge only after 5 -
  // sqrt(0.75), about 4.134, so the shortened movement has passed the plane and must still miss.
  // The slanted path aims straight at the edge, 3 * sqrt(2) away, and stops one radius earlier.
  const Case cases[] = {
      {"inside the face", {-1, 5, -1}, {0, -1, 0}, 4.0f, {-1, 1, -1}},
      {"the edge x = -10", {-10.5f, 5, 0}, {0, -1, 0}, 5.0f - std::sqrt(0.75f), {-10.5f, std::sqrt(0.75f), 0}},
      {"the long edge", {0.4f, 5, 0.4f}, {0, -1, 0}, 5.0f - std::sqrt(0.68f), {0.4f, std::sqrt(0.68f), 0.4f}},
      {"the corner", {-10.5f, 5, -10.5f}, {0, -1, 0}, 5.0f - h, {-10.5f, h, -10.5f}},
      {"the edge, coming in at a slant", {-13, 3, 0}, {h, -h, 0}, 3.0f * std::sqrt(2.0f) - 1.0f, {-10 - h, h, 0}},
  };
  // Ten times the tolerance of the checks below, so the short and long movements stay clearly
  // apart from rounding error.
  const float margin = 1e-3f;
  for (const Case& c : cases) {
    for (const bool longer : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (longer ? ", just inside the movement" : ", just past its end"));
      const float length = c.reach + (longer ? margin : -margin);
      const Vector3 segment = c.direction * length;
      CollisionResultList list = FreshList();
      ASSERT_EQ(SweepSphereFace(Floor(), c.start, segment, c.direction, 1.0f, nullptr, list), longer ? 1 : 0);
      if (!longer) continue;
      ExpectVector({list.contactX[0], list.contactY[0], list.contactZ[0]}, c.centre, 1e-4f);
      EXPECT_NEAR(list.distance[0], c.reach, 1e-4f);
    }
  }
}

TEST(CollisionFace, SweepWithRatiosStretchesTheFace) {
  // Stretched twice along y, the floor at y = 1 lies at y = 2.
  Face face;
  ASSERT_EQ(SetFace(face, 0, {-10, 1, -10}, {-10, 1, 10}, {10, 1, -10}), 1);
  // The ratios stretch the triangle and leave the sphere round, and the contact is given in
  // stretched space: 2 + 0.5 = 2.5 for the centre, reached after 6 - 2.5 = 3.5.
  const Vector3 ratios{1, 2, 1};
  CollisionResultList list = FreshList();
  EXPECT_EQ(SweepSphereFace(face, {-1, 6, -1}, {0, -10, 0}, {0, -1, 0}, 0.5f, &ratios, list), 1);
  ExpectVector({list.contactX[0], list.contactY[0], list.contactZ[0]}, {-1, 2.5f, -1});
  EXPECT_NEAR(list.distance[0], 3.5f, 1e-5f);

  // Past the floor's corner stretched from x = -10 to x = -20: the rounded
  // contact is with the stretched corner.
  const Vector3 wide{2, 1, 1};
  const float s = std::sqrt(0.5f);
  // A new list is needed because the earlier contact at 3.5 is nearer than the one expected here,
  // about 4.29, and a closest-only list could keep it.
  list = FreshList();
  EXPECT_EQ(SweepSphereFace(Floor(), {-20.5f, 5, -10.5f}, {0, -10, 0}, {0, -1, 0}, 1.0f, &wide, list), 1);
  ExpectVector({list.contactX[0], list.contactY[0], list.contactZ[0]}, {-20.5f, s, -10.5f});
  ExpectVector({list.normalX[0], list.normalY[0], list.normalZ[0]}, {-0.5f, s, -0.5f});
  // Without the stretch the corner is back at x = -10, 10.5 away from the sphere's path in x, so
  // the same sweep misses.
  list = FreshList();
  EXPECT_EQ(SweepSphereFace(Floor(), {-20.5f, 5, -10.5f}, {0, -10, 0}, {0, -1, 0}, 1.0f, nullptr, list), 0);
}

TEST(CollisionFace, SphereTouchesFace) {
  // A triangle in y = 0 whose corner at x = 1 points towards the sphere; its normal is -y.
  Face face;
  ASSERT_EQ(SetFace(face, 0, {1, 0, 0}, {-5, 0, 5}, {-5, 0, -5}), 1);
  struct Case {
    const char* what;
    Vector3 centre;
    float radius;
    Vector3 ratios;
    bool touch;
  };
  // Unlike the sweeps, this overlap test ignores which side the sphere is on: 0.3 above and 0.3
  // below both touch. Being near the plane is not enough: at (1.6, 0.1, 0) the plane is 0.1 away,
  // but the nearest corner is about 0.61 away, beyond the radius of 0.5.
  const Case cases[] = {
      {"corner stretched to x = 2", {2, 0, 0}, 0.5f, {2, 1, 1}, true},
      {"corner out of reach", {2, 0, 0}, 0.5f, {1, 1, 1}, false},
      {"in the plane beside the triangle", {1.6f, 0.1f, 0}, 0.5f, {1, 1, 1}, false},
      {"above the middle", {-3, 0.3f, 0}, 0.5f, {1, 1, 1}, true},
      {"below the middle", {-3, -0.3f, 0}, 0.5f, {1, 1, 1}, true},
      {"too high above the middle", {-3, 0.6f, 0}, 0.5f, {1, 1, 1}, false},
      {"near an edge", {-2, 0.2f, 2.7f}, 0.5f, {1, 1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SphereTouchesFace(face, c.centre, c.radius, c.ratios), c.touch ? 1 : 0);
  }
}

TEST(CollisionFace, TriangleAgainstFace) {
  // A small floor triangle at x, z >= 2 with x + z <= 6, facing up.
  Face face;
  ASSERT_EQ(SetFace(face, 0, {2, 0, 2}, {2, 0, 4}, {4, 0, 2}), 1);
  struct Case {
    const char* what;
    Vector3 a, b, c;
    bool touch;
  };
  // The triangle has to cross the face's plane, and the piece of the plane it cuts has to meet the
  // face. The first case cuts from (2.55, 2.5) to (2.5, 2.6) in x and z, within x + z <= 6. A
  // coplanar triangle crosses nothing and is no touch, even when the two overlap.
  const Case cases[] = {
      {"pierces the middle", {2.5f, 1, 2.5f}, {2.6f, -1, 2.5f}, {2.5f, -1, 2.7f}, true},
      {"pierces beside it", {7, 1, 7}, {7.1f, -1, 7}, {7, -1, 7.2f}, false},
      {"coplanar and overlapping", {2.5f, 0, 2.5f}, {3, 0, 2.5f}, {2.5f, 0, 3}, false},
      {"above it", {2.5f, 1, 2.5f}, {3, 1, 2.5f}, {2.5f, 2, 3}, false},
      // A corner on the plane: the segment runs from the crossing to that corner.
      {"corner on the plane inside", {2.5f, 0, 2.5f}, {3, 1, 3}, {3, -1, 2.5f}, true},
      {"corner on the plane outside", {6, 0, 6}, {7, 1, 7}, {7, -1, 6}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(IntersectFaceTriangle(face, c.a, c.b, c.c), c.touch ? 1 : 0);
  }
}

TEST(CollisionFace, ClipSegmentTriangle2DEitherWinding) {
  const Point2 a{0, 0}, b{1, 0}, c{0, 1};
  struct Case {
    Point2 start, movement;
    bool inside;
  };
  // A segment wholly inside counts although it crosses no edge, while one that only runs along an
  // edge does not.
  const Case cases[] = {
      {{0.2f, -1}, {0, 2}, true},     // crosses the triangle
      {{2, -1}, {0, 2}, false},       // passes beside it
      {{0.1f, 0.1f}, {0.1f, 0}, true},  // lies inside
      {{-1, 0}, {3, 0}, false},       // runs along an edge
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ClipSegmentTriangle2D(a, b, c, k.start, k.movement), k.inside ? 1 : 0);
    // Swapping two corners reverses the winding, and the answer must stay the same.
    EXPECT_EQ(ClipSegmentTriangle2D(a, c, b, k.start, k.movement), k.inside ? 1 : 0);
  }
}

// ---- bounds --------------------------------------------------------------------

CollisionBounds UnitBox() {
  CollisionBounds b;
  b.SetBounds(0, 0, 0, 1, 1, 1);
  return b;
}

// An axis without movement gives infinity here, and the box tests have to cope with it. In the
// cases that run along a face the start is also level with that face, where zero times infinity
// would be NaN, yet a hit is expected.
Vector3 Inverse(const Vector3& d) { return {1.0f / d.x, 1.0f / d.y, 1.0f / d.z}; }

TEST(CollisionBoundsTest, SegmentEntryFaceAndTies) {
  struct Case {
    const char* what;
    Vector3 start, end;
    int32_t code;
    float entry;
  };
  // Codes 1 to 6 name the side entered: min x, max x, min y, max y, min z, max z; 0 is a miss. The
  // entry is a fraction of the segment, not a length: from x = -1 to 2 the side x = 0 is reached
  // at 1/3. A start inside the box still hits, with the entry behind it: (0 - 0.5) / 1.5 = -1/3.
  const Case cases[] = {
      {"min x", {-1, .5f, .5f}, {2, .5f, .5f}, 1, 1.0f / 3},
      {"max x", {2, .5f, .5f}, {-1, .5f, .5f}, 2, 1.0f / 3},
      {"min y", {.5f, -1, .5f}, {.5f, 1, .5f}, 3, 0.5f},
      {"max y", {.5f, 2, .5f}, {.5f, 0, .5f}, 4, 0.5f},
      {"min z", {.5f, .5f, -1}, {.5f, .5f, 1}, 5, 0.5f},
      {"max z", {.5f, .5f, 3}, {.5f, .5f, 0}, 6, 2.0f / 3},
      {"x-y edge prefers x", {-1, -1, .5f}, {1, 1, .5f}, 1, 0.5f},
      {"x-z edge prefers x", {-1, .5f, -1}, {1, .5f, 1}, 1, 0.5f},
      {"y-z edge prefers y", {.5f, -1, -1}, {.5f, 1, 1}, 3, 0.5f},
      {"grazes a corner", {-1, 0, .5f}, {1, 2, .5f}, 1, 0.5f},
      {"misses", {-1, 2, .5f}, {2, 2, .5f}, 0, 0},
      {"ends short", {-2, .5f, .5f}, {-0.5f, .5f, .5f}, 0, 0},
      {"starts inside", {.5f, .5f, .5f}, {2, .5f, .5f}, 1, -1.0f / 3},
      {"runs along the max y face", {-1, 1, .5f}, {2, 1, .5f}, 1, 1.0f / 3},
      {"runs along the min z face, down y", {.5f, 2, 0}, {.5f, -1, 0}, 4, 1.0f / 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A marker value: a miss must leave the caller's entry untouched.
    float entry = 99.0f;
    EXPECT_EQ(IntersectSegmentBounds(UnitBox(), c.start, Inverse(c.end - c.start), entry), c.code);
    if (c.code != 0) EXPECT_NEAR(entry, c.entry, 1e-6f);
    else EXPECT_EQ(entry, 99.0f);
  }
}

TEST(CollisionBoundsTest, SweptSphereBoundsWidenAndScale) {
  float entry = 0;
  Vector3 start{-2, 1.4f, .5f};
  Vector3 inverse = Inverse(Vector3{4, 0, 0});
  // The path runs 0.4 above the top of the box, so a radius of 0.3 misses and 0.5 reaches it.
  EXPECT_FALSE(IntersectSweptSphereBounds(UnitBox(), start, inverse, 0.3f, nullptr, entry));
  EXPECT_TRUE(IntersectSweptSphereBounds(UnitBox(), start, inverse, 0.5f, nullptr, entry));
  // The box grows by the radius on each side and keeps square corners: its min x becomes -0.5,
  // reached after 1.5 of 4. A round sphere would meet the box's edge later, at 1.7 / 4, so a hit
  // here does not prove contact.
  EXPECT_NEAR(entry, 1.5f / 4, 1e-6f);
  Vector3 scale{1, 2, 1};
  // Doubling y lifts the top of the box to 2, so the path at y = 1.4 now passes through it and the
  // smaller radius is enough.
  EXPECT_TRUE(IntersectSweptSphereBounds(UnitBox(), start, inverse, 0.3f, &scale, entry));
}

TEST(CollisionBoundsTest, ClassifyAndCheckBoundsAgainstBounds) {
  CollisionMatrix identity;
  Vector3 one{1, 1, 1};
  CollisionBounds small, far, overlapping;
  small.SetBounds(0.25f, 0.25f, 0.25f, 0.75f, 0.75f, 0.75f);
  far.SetBounds(3, 3, 3, 4, 4, 4);
  overlapping.SetBounds(0.5f, 0.5f, 0.5f, 2, 2, 2);
  // 1 means wholly inside, 0 apart and 2 anything between. Sharing a side is not inside, so a box
  // compared with itself gives 2.
  EXPECT_EQ(ClassifyBoundsInBounds(UnitBox(), UnitBox(), one, identity), 2);
  EXPECT_EQ(ClassifyBoundsInBounds(UnitBox(), small, one, identity), 1);
  EXPECT_EQ(ClassifyBoundsInBounds(UnitBox(), far, one, identity), 0);
  EXPECT_EQ(ClassifyBoundsInBounds(UnitBox(), overlapping, one, identity), 2);
  // Seen through a translation, the far box lands inside a scaled-up A.
  CollisionMatrix back;
  MakeCollisionTranslation(back, -3, -3, -3);
  // Moved by -3, the far box spans 0 to 1 within A's 0 to 2 and shares the sides at 0, hence 2.
  // Moved by -2.75 it spans 0.25 to 1.25, clear of all sides, hence 1.
  EXPECT_EQ(ClassifyBoundsInBounds(UnitBox(), far, Vector3{2, 2, 2}, back), 2);
  MakeCollisionTranslation(back, -2.75f, -2.75f, -2.75f);
  EXPECT_EQ(ClassifyBoundsInBounds(UnitBox(), far, Vector3{2, 2, 2}, back), 1);

  EXPECT_EQ(CheckBoundsBounds(UnitBox(), small, one, identity), 1);
  EXPECT_EQ(CheckBoundsBounds(UnitBox(), far, one, identity), 0);
  EXPECT_EQ(CheckBoundsBounds(UnitBox(), overlapping, one, identity), 1);
  // Rotated 45 degrees about z, a box sits beside A's corner without touching it.
  CollisionBounds rotated;
  rotated.SetBounds(0, 0, 0, 1, 1, 1);
  CollisionMatrix turn, move, turnAndMove;
  MakeCollisionRotation(turn, 0, 0, 45);
  MakeCollisionTranslation(move, 1.6f, 0.5f, 0);
  // The right operand applies first, so the box turns about the origin and is then moved.
  MultiplyCollisionMatrix(move, turn, turnAndMove);
  EXPECT_EQ(ClassifyBoundsInBounds(UnitBox(), rotated, one, turnAndMove), 2);
  // The turned box reaches left to x = 0.893, so its extents overlap A, but its lower left side
  // runs along x + y = 2.1 and A's corner (1, 1) only reaches 2. This near miss returns 2 rather
  // than 0, so the result must be compared with 1 and not used as a truth value.
  EXPECT_EQ(CheckBoundsBounds(UnitBox(), rotated, one, turnAndMove), 2);
}

TEST(CollisionBoundsTest, TriangleAgainstBox) {
  struct Case {
    const char* what;
    Vector3 p0, p1, p2;
    bool touch;
  };
  // The large triangle lies in the plane x + y + z = 1.5, through the middle of the box, with its
  // corners and edges far outside; only testing the box against the triangle's interior finds it.
  // Within the plane of a box side, a corner on that side counts as a touch, while a triangle that
  // merely covers the side does not.
  const Case cases[] = {
      {"vertex inside", {0.5f, 0.5f, 0.5f}, {5, 5, 5}, {5, 6, 5}, true},
      {"edge through", {-1, 0.5f, 0.5f}, {2, 0.5f, 0.5f}, {2, 5, 5}, true},
      {"cuts through by its face only", {30, -14.25f, -14.25f}, {-14.25f, 30, -14.25f}, {-14.25f, -14.25f, 30}, true},
      {"all beyond max x", {2, 0, 0}, {3, 1, 0}, {2, 1, 1}, false},
      {"coplanar with a face, covering it", {-5, -5, 0}, {10, -5, 0}, {-5, 10, 0}, false},
      {"coplanar with a face, corner on it", {0.5f, 0.5f, 0}, {3, 0.5f, 0}, {0.5f, 3, 0}, true},
      {"beside the box", {2, 2, -5}, {2, 2, 5}, {5, -1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CheckBoundsTriangle(UnitBox(), c.p0, c.p1, c.p2), c.touch);
  }
}

TEST(CollisionBoundsTest, DistancesAndClosestPoints) {
  // A last argument of 1 gives the true distance; 0, and 2 in the XYZ form, give the square of it.
  EXPECT_FLOAT_EQ(PointDistance({0, 0, 0}, {3, 4, 0}, 0), 25.0f);
  EXPECT_FLOAT_EQ(PointDistance({0, 0, 0}, {3, 4, 0}, 1), 5.0f);
  EXPECT_FLOAT_EQ(PointDistanceXYZ({0, 0, 0}, 3, 4, 0, 2), 25.0f);
  // A segment of zero length gives its own point, where projecting would divide by zero.
  ExpectVector(ClosestPointOnSegment({0, 0, 0}, {1, 2, 3}, {9, 9, 9}), {1, 2, 3});
  ExpectVector(ClosestPointOnSegment({10, 0, 0}, {0, 0, 0}, {4, 5, 0}), {4, 0, 0});
  // Projections past either end are held to that end: -4 becomes 0 and 14 becomes 10.
  ExpectVector(ClosestPointOnSegment({10, 0, 0}, {0, 0, 0}, {-4, 5, 0}), {0, 0, 0});
  ExpectVector(ClosestPointOnSegment({10, 0, 0}, {0, 0, 0}, {14, 5, 0}), {10, 0, 0});
  ExpectVector(ClosestPointAlongDirection({1, 0, 0}, {0, 0, 0}, {10, 0, 0}, {4, 5, 0}), {4, 0, 0});
  ExpectVector(ClosestPointAlongDirection({1, 0, 0}, {0, 0, 0}, {10, 0, 0}, {-4, 5, 0}), {0, 0, 0});
  ExpectVector(ClosestPointAlongDirection({1, 0, 0}, {0, 0, 0}, {10, 0, 0}, {12, 5, 0}), {10, 0, 0});
  CollisionBounds b;
  SetBoundsWithMargin(b, 0, 0, 0, 1, 1, 1);
  // The margin of 0.0001 widens the box on both sides, so even a flat box gets some thickness.
  EXPECT_FLOAT_EQ(b.MinX(), -0.0001f);
  EXPECT_FLOAT_EQ(b.MaxZ(), 1.0001f);
  // Points on the boundary count as inside.
  EXPECT_TRUE(PointInBounds(UnitBox(), {1, 0, 0.5f}));
  EXPECT_FALSE(PointInBounds(UnitBox(), {1.01f, 0, 0.5f}));
}

}  // namespace
}  // namespace engine::collision
