/*
 * Exercises the sphere, box and polygon shapes: building them from vertices or faces, hitting them
 * with rays and moving spheres, testing them for overlap with each other, and showing their
 * bounds. Ray and Sweep turn two points into the precomputed values the shapes expect, call the
 * shape and leave the hit in a fresh list. Hits are read straight from that list, without
 * ToWorldSpace or FinishResults, so contacts are unmoved and have no push-off. The display test
 * swaps entries in the shared engine services and puts them back when done.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "engine/collision/shapes.h"

namespace engine::collision {
namespace {

using collision_test::ExpectVector;
using collision_test::FreshList;

// One movement in the forms an intersection call takes, worked out once so that they agree with
// each other.
struct Query {
  Vector3 start;
  CollisionSegment segment;
  Vector3 direction;
  Vector3 inverse;
};

// The two points must differ, since the direction is divided by the length. From (0, 0, 0) to (10,
// 0, 0) the length is 10, the direction (1, 0, 0) and the inverse 0.1 in x.
Query MakeQuery(const Vector3& start, const Vector3& end) {
  Query q;
  q.start = start;
  q.segment.vector = end - start;
  q.segment.length = Length(q.segment.vector);
  q.direction = q.segment.vector * (1.0f / q.segment.length);
  // The inverse is taken of the whole vector, not of the unit direction, so multiplying a plane's
  // offset by it gives a fraction of the segment. An axis without movement gives infinity in IEEE
  // arithmetic, and the shapes have to cope with that.
  q.inverse = {1.0f / q.segment.vector.x, 1.0f / q.segment.vector.y, 1.0f / q.segment.vector.z};
  return q;
}

bool Ray(CollisionObject& shape, const Vector3& start, const Vector3& end, CollisionResultList& list) {
  Query q = MakeQuery(start, end);
  return shape.IntersectRay(q.start, q.segment, q.direction, q.inverse, 1, list);
}

bool Sweep(CollisionObject& shape, const Vector3& start, const Vector3& end, float radius, CollisionResultList& list,
           const Vector3* scale = nullptr) {
  // The radius belongs to the moving sphere. The scale applies to the shape being hit, and null
  // leaves the shape at its own size.
  Query q = MakeQuery(start, end);
  return shape.IntersectSweptSphere(q.start, q.segment, q.direction, q.inverse, radius, scale, list);
}

// Entry 0 holds the closest hit in a closest-only list. Read it after a reported hit; after a miss
// it describes nothing.
Vector3 Contact(const CollisionResultList& list) { return {list.contactX[0], list.contactY[0], list.contactZ[0]}; }
Vector3 Normal(const CollisionResultList& list) { return {list.normalX[0], list.normalY[0], list.normalZ[0]}; }

// The eight corners of the box from (-1, -1, -1) to (1, 1, 1), as vertex data.
std::vector<Vector3> CubeCorners() {
  std::vector<Vector3> v;
  for (float x : {-1.0f, 1.0f})
    for (float y : {-1.0f, 1.0f})
      for (float z : {-1.0f, 1.0f}) v.push_back({x, y, z});
  return v;
}

// ---- sphere ----------------------------------------------------------------

TEST(CollisionSphereTest, BuildsAroundTheMiddleOfTheBox) {
  CollisionSphere sphere;
  sphere.BuildFromVertices({{0, 0, 0}, {4, 0, 0}, {1, 1, 0}});
  // The vertices span 0 to 4 in x and 0 to 1 in y, so the middle is (2, 0.5, 0). The radius
  // reaches (0, 0, 0), at sqrt(4 + 0.25).
  ExpectVector(sphere.centre, {2, 0.5f, 0});
  EXPECT_NEAR(sphere.radius, std::sqrt(4.25f), 1e-6f);
  // originRadius is the distance from the origin to the farthest vertex, (4, 0, 0). It is not
  // centre distance plus radius, which would give about 4.12.
  EXPECT_NEAR(sphere.originRadius, 4.0f, 1e-6f);
  CollisionSphere empty;
  empty.BuildFromVertices({});
  ExpectVector(empty.centre, {0, 0, 0});
  EXPECT_EQ(empty.radius, 0.0f);
  EXPECT_EQ(empty.originRadius, 0.0f);
  CollisionSphere fromFaces;
  fromFaces.BuildFromFaces(collision_test::MakeFaces({{{{0, 0, 0}, {4, 0, 0}, {1, 1, 0}}}}));
  ExpectVector(fromFaces.centre, {2, 0.5f, 0});
}

TEST(CollisionSphereTest, RayAgainstSphere) {
  CollisionSphere sphere;
  sphere.radius = 1.0f;
  sphere.centre = {5, 0, 0};
  struct Case {
    const char* what;
    Vector3 start, end;
    bool hit;
    float distance;
    Vector3 normal;
  };
  // The near surface is at x = 4. A start inside gives no hit, while a start exactly on the
  // surface counts at distance 0. A ray that grazes the sphere at (5, 1, 0) counts too.
  const Case cases[] = {
      {"head on", {0, 0, 0}, {10, 0, 0}, true, 4.0f, {-1, 0, 0}},
      {"starts inside", {5, 0, 0}, {10, 0, 0}, false, 0, {}},
      {"starts on the surface, inwards", {4, 0, 0}, {10, 0, 0}, true, 0.0f, {-1, 0, 0}},
      {"tangent", {0, 1, 0}, {10, 1, 0}, true, 5.0f, {0, 1, 0}},
      {"ends just short", {0, 0, 0}, {3.99f, 0, 0}, false, 0, {}},
      {"points away", {0, 0, 0}, {-10, 0, 0}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionResultList list = FreshList();
    EXPECT_EQ(Ray(sphere, c.start, c.end, list), c.hit);
    if (c.hit) {
      EXPECT_NEAR(list.distance[0], c.distance, 1e-5f);
      ExpectVector(Normal(list), c.normal);
    }
  }
}

TEST(CollisionSphereTest, SweptSphereReportsCentreAtContact) {
  CollisionSphere sphere;
  sphere.radius = 1.0f;
  sphere.centre = {5, 0, 0};
  CollisionResultList list = FreshList();
  ASSERT_TRUE(Sweep(sphere, {0, 0, 0}, {10, 0, 0}, 0.5f, list));
  // The two radii add up to 1.5, so the moving centre stops at 5 - 1.5 = 3.5. The contact is that
  // centre, not the point where the surfaces meet.
  EXPECT_NEAR(list.distance[0], 3.5f, 1e-5f);
  ExpectVector(Contact(list), {3.5f, 0, 0});
  // Already overlapping and moving towards the centre: a negative distance.
  list = FreshList();
  ASSERT_TRUE(Sweep(sphere, {3.8f, 0, 0}, {10, 0, 0}, 0.5f, list));
  // Contact would have been at 3.5 but the start is at 3.8, so the distance is 3.5 - 3.8 = -0.3.
  EXPECT_NEAR(list.distance[0], -0.3f, 1e-5f);
  // With a scale, the centre and the radius grow (largest axis for the radius).
  Vector3 scale{2, 1, 1};
  list = FreshList();
  ASSERT_TRUE(Sweep(sphere, {0, 0, 0}, {20, 0, 0}, 0.5f, list, &scale));
  // The scaled centre is at 10 and the scaled radius is 2. The moving sphere keeps its 0.5, which
  // gives 10 - (2 + 0.5) = 7.5.
  EXPECT_NEAR(list.distance[0], 10.0f - 2.5f, 1e-5f);
}

TEST(CollisionSphereTest, SphereAgainstSphereAndFaces) {
  CollisionSphere a, b;
  a.radius = 1;
  b.radius = 2;
  CollisionMatrix apart;
  MakeCollisionTranslation(apart, 6, 0, 0);
  EXPECT_TRUE(a.CheckSphereSphere(b, 2.5f, 1.0f, apart));   // 1 + 5 = 6: just touching
  // The first factor scales the other sphere: 1 + 2 * 2.4 = 5.8 falls short of the 6 between the
  // centres.
  EXPECT_FALSE(a.CheckSphereSphere(b, 2.4f, 1.0f, apart));

  auto faces = collision_test::MakeFaces({
      {{{1, 0, 0}, {3, 0, 0}, {2, 0, 1}}},     // only its corner reaches the surface
      {{{-1, 2, 0}, {-1, 3, 0}, {-1, 2, 1}}},  // beside and above, out of reach
  });
  CollisionMatrix identity;
  const Vector3 one{1, 1, 1};
  EXPECT_FALSE(a.CheckSphereFaces(faces.Head(), one, 1.0f, identity));  // exactly at the surface: no
  EXPECT_TRUE(a.CheckSphereFaces(faces.Head(), one, 1.01f, identity));
  // Inactive faces are skipped. The second face is still active, but its nearest point (-1, 2, 0)
  // is sqrt(5), about 2.24, away and out of reach of 1.5.
  faces.Head()->active = 0;
  EXPECT_FALSE(a.CheckSphereFaces(faces.Head(), one, 1.5f, identity));
}

// ---- box -------------------------------------------------------------------

CollisionBounds CubeBounds() {
  CollisionBounds bounds;
  // Setting the bounds directly keeps them at exactly 1, so the expected distances are round;
  // building from vertices would widen them by 0.0001.
  bounds.SetBounds(-1, -1, -1, 1, 1, 1);
  return bounds;
}

TEST(CollisionBoxTest, BuildWidensAndEmptyBoxIsNeverHit) {
  CollisionBox box;
  box.BuildFromVertices(CubeCorners());
  EXPECT_FLOAT_EQ(box.bounds.MinX(), -1.0001f);
  EXPECT_FLOAT_EQ(box.bounds.MaxY(), 1.0001f);
  // originRadius comes from the vertices themselves, without the 0.0001 by which the bounds are
  // widened.
  EXPECT_NEAR(box.originRadius, std::sqrt(3.0f), 1e-6f);
  CollisionBox empty;
  empty.BuildFromVertices({});
  // With no vertices the minimum stays above the maximum. No point lies between such bounds, and a
  // sweep radius of 1 is far too small to close the gap.
  EXPECT_EQ(empty.bounds.MinX(), 1e9f);
  EXPECT_EQ(empty.bounds.MaxX(), -1e9f);
  CollisionResultList list = FreshList();
  EXPECT_FALSE(Ray(empty, {-5, 0, 0}, {5, 0, 0}, list));
  EXPECT_FALSE(Sweep(empty, {-5, 0, 0}, {5, 0, 0}, 1.0f, list));
}

TEST(CollisionBoxTest, RayReportsTheEntryFaceNormal) {
  CollisionBox box;
  box.bounds = CubeBounds();
  struct Case {
    const char* what;
    Vector3 start, end;
    bool hit;
    float distance;
    Vector3 normal;
  };
  // The edge cases travel 2 units along each of two axes before they meet the box, hence sqrt(4 +
  // 4).
  const float d = std::sqrt(8.0f);
  // When a ray enters through two faces at once, the earlier axis in the order x, y, z supplies
  // the normal: x wins over y and z, and y wins over z. As with the sphere, a start inside is no
  // hit and a start on a face is one at distance 0.
  const Case cases[] = {
      {"from -x", {-3, 0, 0}, {3, 0, 0}, true, 2.0f, {-1, 0, 0}},
      {"from +z", {0, 0.5f, 4}, {0, 0.5f, -4}, true, 3.0f, {0, 0, 1}},
      {"starts inside", {0, 0, 0}, {5, 0, 0}, false, 0, {}},
      {"starts on a face, inwards", {0, 1, 0}, {0, -5, 0}, true, 0.0f, {0, 1, 0}},
      {"x-y edge", {-3, -3, 0}, {1, 1, 0}, true, d, {-1, 0, 0}},
      {"x-z edge", {3, 0, 3}, {-1, 0, -1}, true, d, {1, 0, 0}},
      {"y-z edge", {0, -3, -3}, {0, 1, 1}, true, d, {0, -1, 0}},
      {"misses", {-3, 2, 0}, {3, 2, 0}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionResultList list = FreshList();
    EXPECT_EQ(Ray(box, c.start, c.end, list), c.hit);
    if (c.hit) {
      EXPECT_NEAR(list.distance[0], c.distance, 1e-5f);
      ExpectVector(Normal(list), c.normal);
      // A box has no triangles to number, so its hits carry face 0.
      EXPECT_EQ(list.face[0], 0);
    }
  }
}

TEST(CollisionBoxTest, SweptSphereMeetsFacesEdgesAndCorners) {
  CollisionBox box;
  box.bounds = CubeBounds();
  const float r = 0.5f;
  struct Case {
    const char* what;
    Vector3 start, end;
    bool hit;
    Vector3 centre, normal;
    float distance;
  };
  // The centre stops 0.5 from (1, 1, 1) along the diagonal, which is 0.5 / sqrt(3) on each axis.
  const float k = 0.5f / std::sqrt(3.0f);  // a corner contact on the main diagonal
  // The rounded corners matter in "beside the corner": 1.45 is inside a box grown by 0.5, but the
  // centre passes sqrt(0.45 * 0.45 * 2), about 0.64, from the corner and misses. An overlapping
  // start is set back to the touching position, with a negative distance.
  const Case cases[] = {
      {"square onto +y", {0, 5, 0}, {0, -5, 0}, true, {0, 1.5f, 0}, {0, 1, 0}, 3.5f},
      {"overlapping by 0.2", {0, 1.3f, 0}, {0, -5, 0}, true, {0, 1.5f, 0}, {0, 1, 0}, -0.2f},
      {"past the corner", {3, 3, 3}, {-3, -3, -3}, true, {1 + k, 1 + k, 1 + k}, {1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f), 1 / std::sqrt(3.0f)},
       std::sqrt(27.0f) - std::sqrt(3.0f) - 0.5f},
      {"beside the corner", {1.45f, 5, 1.45f}, {1.45f, -5, 1.45f}, false, {}, {}, 0},
      {"stops short", {0, 5, 0}, {0, 2, 0}, false, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CollisionResultList list = FreshList();
    EXPECT_EQ(Sweep(box, c.start, c.end, r, list), c.hit);
    if (c.hit) {
      ExpectVector(Contact(list), c.centre);
      ExpectVector(Normal(list), c.normal);
      EXPECT_NEAR(list.distance[0], c.distance, 1e-5f);
    }
  }
  // An edge: moving down past the +x, +z edge, the normal points from the edge to the centre.
  CollisionResultList list = FreshList();
  ASSERT_TRUE(Sweep(box, {1.2f, 5, 0}, {1.2f, -5, 0}, r, list));
  // The path runs 0.2 outside the edge at x = 1, y = 1. Contact comes when the centre is 0.5 from
  // that edge, so the height above it is sqrt(0.25 - 0.04), about 0.458. Dividing (0.2, y) by 0.5
  // gives the normal below.
  float y = std::sqrt(r * r - 0.04f);
  ExpectVector(Contact(list), {1.2f, 1 + y, 0});
  ExpectVector(Normal(list), {0.4f, 2 * y, 0});
}

TEST(CollisionBoxTest, BoxAgainstBoxSphereAndFaces) {
  CollisionBox box;
  box.bounds = CubeBounds();
  const Vector3 one{1, 1, 1};
  // The two matrices are opposite moves between the boxes, so a change to one needs the matching
  // change to the other. Each cube reaches 1 from its middle: 1.5 apart they overlap, 2.5 apart
  // they do not.
  CollisionMatrix there, back;
  MakeCollisionTranslation(there, 1.5f, 0, 0);
  MakeCollisionTranslation(back, -1.5f, 0, 0);
  CollisionBounds other;
  other.SetBounds(-1, -1, -1, 1, 1, 1);
  EXPECT_TRUE(box.CheckBoxBox(other, one, one, there, back));
  MakeCollisionTranslation(there, 2.5f, 0, 0);
  MakeCollisionTranslation(back, -2.5f, 0, 0);
  EXPECT_FALSE(box.CheckBoxBox(other, one, one, there, back));

  CollisionSphere sphere;
  sphere.radius = 1;
  CollisionMatrix place;
  MakeCollisionTranslation(place, 2, 2, 0);  // sqrt(2) from the box's edge
  EXPECT_FALSE(box.CheckBoxSphere(sphere, one, 1.0f, place));
  // The factor scales the sphere's radius: 1.5 passes the edge distance of about 1.41, while 1.0
  // above does not.
  EXPECT_TRUE(box.CheckBoxSphere(sphere, one, 1.5f, place));
  EXPECT_TRUE(box.CheckBoxSphere(sphere, Vector3{2, 2, 1}, 0.1f, place));  // the scaled box reaches it

  auto faces = collision_test::MakeFaces({{{{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}}});
  CollisionMatrix identity, shift;
  EXPECT_FALSE(box.CheckBoxFaces(faces.Head(), identity));
  // The shift brings the triangle to x from -0.5 to 0.5, with no corner outside the cube, so a
  // face need not stick out of the box to count.
  MakeCollisionTranslation(shift, -5.5f, 0, 0);
  EXPECT_TRUE(box.CheckBoxFaces(faces.Head(), shift));
}

TEST(CollisionBoxTest, ReadRefusesAnotherBlockVersion) {
  CollisionBox box;
  box.bounds = CubeBounds();
  // The first byte is 2 and the others are zero. Had any bounds been taken from the block, the
  // checks below would no longer find the old 1 and -1.
  const uint8_t block[29] = {2};
  ByteReader reader(block);
  EXPECT_FALSE(box.ReadShape(reader));
  EXPECT_EQ(box.bounds.MaxX(), 1.0f);
  EXPECT_EQ(box.bounds.MinZ(), -1.0f);
}

// ---- polygon ---------------------------------------------------------------

TEST(CollisionPolygonTest, VertexBuildListsFacesInReverseWithNumbers) {
  CollisionPolygon polygon;
  polygon.BuildFromVertices({
      {0, 0, 0}, {0, 0, 1}, {1, 0, 0},  // triangle 0
      {0, 0, 0}, {1, 1, 1}, {2, 2, 2},  // triangle 1: degenerate
      {0, 2, 0}, {0, 2, 1}, {1, 2, 0},  // triangle 2
      {9, 0, 0},                         // a leftover vertex
  });
  std::vector<int32_t> numbers;
  for (const Face* f = polygon.Faces(); f; f = f->NextFace()) numbers.push_back(f->faceNumber);
  // Numbers follow the place in the vertex data while the list runs backwards, so the last
  // triangle comes first. The leftover vertex makes no face.
  EXPECT_EQ(numbers, (std::vector<int32_t>{2, 1, 0}));
  const Face* degenerate = polygon.Faces()->NextFace();
  // A degenerate triangle keeps its place and number, so the numbering of the others does not
  // shift. It is marked inactive and given an upward normal in place of one that cannot be
  // computed.
  EXPECT_EQ(degenerate->active, 0);
  ExpectVector(degenerate->normal, {0, 1, 0});
  // The leftover vertex at x = 9 still counts towards the bounds, widened by 0.0001, and towards
  // originRadius.
  EXPECT_FLOAT_EQ(polygon.bounds.MaxX(), 9.0001f);
  EXPECT_FLOAT_EQ(polygon.originRadius, 9.0f);
  // A face list keeps its order.
  CollisionPolygon fromFaces;
  fromFaces.BuildFromFaces(collision_test::MakeFaces({{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}},
                                                      {{{0, 2, 0}, {0, 2, 1}, {1, 2, 0}}}}));
  EXPECT_EQ(fromFaces.Faces()->faceNumber, 0);
  EXPECT_EQ(fromFaces.Faces()->NextFace()->faceNumber, 1);
}

TEST(CollisionPolygonTest, RayAndSweepFindTheClosestFace) {
  CollisionPolygon polygon;
  polygon.BuildFromVertices({
      {-5, 0, -5}, {-5, 0, 5}, {5, 0, -5},  // floor at y = 0
      {-5, 2, -5}, {-5, 2, 5}, {5, 2, -5},  // floor at y = 2
  });
  CollisionResultList list = FreshList();
  ASSERT_TRUE(Ray(polygon, {-1, 5, -1}, {-1, -5, -1}, list));
  // The upper floor is nearer to the start at y = 5, so face 1 wins at distance 3, whatever the
  // order in the face list.
  EXPECT_EQ(list.face[0], 1);
  EXPECT_NEAR(list.distance[0], 3.0f, 1e-5f);
  list = FreshList(1);
  ASSERT_TRUE(Ray(polygon, {-1, 5, -1}, {-1, -5, -1}, list));
  // A collecting list takes both floors, and count grows as hits are added, before any
  // FinishResults.
  EXPECT_EQ(list.count, 2);
  list = FreshList();
  EXPECT_FALSE(Ray(polygon, {-1, 5, -9}, {-1, -5, -9}, list));
  list = FreshList();
  ASSERT_TRUE(Sweep(polygon, {-1, 5, -1}, {-1, -5, -1}, 0.5f, list));
  // The sphere's centre stops 0.5 above the floor at y = 2, so it travels 5 - 2.5 = 2.5.
  EXPECT_NEAR(list.distance[0], 2.5f, 1e-5f);
}

TEST(CollisionPolygonTest, PolygonAgainstFaces) {
  CollisionPolygon polygon;
  polygon.BuildFromVertices({{-5, 0, -5}, {-5, 0, 5}, {5, 0, -5}});
  // This triangle runs from y = 1 to y = -1 and cuts the floor at y = 0; the other stays between y
  // = 3 and y = 5.
  auto crossing = collision_test::MakeFaces({{{{-1, 1, -1}, {-1, -1, -1}, {-2, -1, -1}}}});
  auto away = collision_test::MakeFaces({{{{-1, 5, -1}, {-1, 3, -1}, {-2, 3, -1}}}});
  CollisionMatrix identity;
  EXPECT_TRUE(polygon.CheckPolygonFaces(crossing.Head(), identity));
  EXPECT_FALSE(polygon.CheckPolygonFaces(away.Head(), identity));
  // The active flag is honoured on the faces passed in as well: the same crossing triangle no
  // longer counts.
  crossing.Head()->active = 0;
  EXPECT_FALSE(polygon.CheckPolygonFaces(crossing.Head(), identity));
}

// ---- bounds display ------------------------------------------------------------

std::vector<std::string>& Calls() {
  // The replacement services capture nothing, so they record into this static list. It outlives a
  // test, which is why it is cleared before use.
  static std::vector<std::string> calls;
  return calls;
}

TEST(CollisionShapesDisplay, SphereAndBoxShowTheirSizeAndCentre) {
  // The services are shared by the whole program, so the copy is put back at the end. The check
  // uses EXPECT, which lets the test go on to that step after a failure.
  CollisionEngineServices saved = EngineServices();
  EngineServices().MakeObjectSphere = [](int32_t object, float diameter) {
    Calls().push_back("sphere " + std::to_string(object) + " " + std::to_string(diameter));
  };
  EngineServices().MakeObjectBox = [](int32_t object, float w, float h, float d) {
    Calls().push_back("box " + std::to_string(object) + " " + std::to_string(w) + " " + std::to_string(h) + " " +
                      std::to_string(d));
  };
  EngineServices().OffsetLimb = [](int32_t object, int32_t limb, float x, float y, float z) {
    Calls().push_back("offset " + std::to_string(object) + " " + std::to_string(limb) + " " + std::to_string(x) +
                      " " + std::to_string(y) + " " + std::to_string(z));
  };
  Calls().clear();
  CollisionSphere sphere;
  sphere.radius = 1.5f;
  sphere.centre = {1, 2, 3};
  sphere.ShowBounds(7);
  CollisionBox box;
  box.bounds.SetBounds(0, 0, 0, 2, 4, 6);
  box.ShowBounds(8);
  // The sphere is made with its diameter, 2 * 1.5, and the box with its extents. Each is then
  // offset at limb 0 by its centre, (1, 2, 3) for both. std::to_string writes six decimals, and
  // the order of the calls is checked too.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"sphere 7 3.000000", "offset 7 0 1.000000 2.000000 3.000000",
                                                "box 8 2.000000 4.000000 6.000000",
                                                "offset 8 0 1.000000 2.000000 3.000000"}));
  EngineServices() = saved;
}

}  // namespace
}  // namespace engine::collision
