/*
 * Checks the plane, vector and box arithmetic under the BSP code against values worked out by
 * hand. Most of the plane tests use the plane y = 0, where the signed distance of a point is
 * simply its y. Tables of cases probe the edges of each rule: the 0.01 tolerance, segments that
 * just touch or run nearly parallel, vectors too short to normalise, and rays that start inside a
 * box.
 */
#include "engine/world/bsp/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using namespace engine::world::bsp;

cPlane PlaneY0() {
  cPlane p;
  p.MakePlaneFromNormalAndDistance({0, 1, 0}, 0);
  return p;
}

TEST(BspGeometry, PlaneTestsFollowToleranceAndPrecedence) {
  const cPlane plane = PlaneY0();
  struct Case {
    const char* what;
    std::vector<cVector3> points;
    PlaneSide expected;
  };
  const std::vector<Case> cases = {
      {"0.01 away is on the plane", {{0, 0.01f, 0}}, kPlaneOn},
      {"0.0101 away is front", {{0, 0.0101f, 0}}, kPlaneFront},
      {"-0.0101 is back", {{0, -0.0101f, 0}}, kPlaneBack},
      {"two on, one 0.5 behind is back", {{0, 0, 0}, {1, 0, 0}, {0, -0.5f, 1}}, kPlaneBack},
      {"two on, one 0.5 in front is front", {{0, 0, 0}, {1, 0, 0}, {0, 0.5f, 1}}, kPlaneFront},
      {"inside the band on both sides", {{0, 0.009f, 0}, {1, -0.009f, 0}, {0, 0.005f, 1}}, kPlaneOn},
      {"both sides is spanning", {{0, 1, 0}, {1, -1, 0}, {0, 0, 1}}, kPlaneSpanning},
      {"no points is on", {}, kPlaneOn},
  };
  for (const Case& c : cases) {
    // The points are read through a stride, so the same call can walk plain positions, as here, or
    // positions at the start of larger records.
    EXPECT_EQ(plane.ClassifyPolygon(c.points.data(), static_cast<int32_t>(c.points.size()), sizeof(cVector3)),
              c.expected)
        << c.what;
  }
  float d = 0;
  // The distance written back is signed: the point has y -2, so it lies behind the plane and d
  // becomes -2.
  EXPECT_EQ(plane.ClassifyPoint({3, -2, 1}, &d), kPlaneBack);
  EXPECT_FLOAT_EQ(d, -2.0f);
  EXPECT_EQ(plane.ClassifySegment({0, 1, 0}, {0, -1, 0}), kPlaneSpanning);
}

TEST(BspGeometry, SegmentCrossingsAndFacing) {
  const cPlane plane = PlaneY0();
  struct Case {
    cVector3 a, b;
    bool hits;
    float t;
  };
  const std::vector<Case> cases = {
      {{0, 0, 0}, {0, 2, 0}, true, 0.0f},         // crossing at the start
      {{0, -2, 0}, {0, 0, 0}, true, 1.0f},        // crossing at the end
      {{0, -1, 0}, {4, 1, 0}, true, 0.5f},        // halfway
      {{0, 1, 0}, {0, 3, 0}, false, 0.0f},        // beyond the end
      {{0, -0.0025f, 0}, {10, 0.0025f, 0}, false, 0.0f},  // denominator 0.005: nearly parallel
  };
  for (const Case& c : cases) {
    cVector3 point;
    // The start value lies outside 0..1, so a hit that failed to write t would show. On a miss
    // neither t nor the point is checked.
    float t = -7;
    EXPECT_EQ(plane.IntersectSegmentPlane(&c.a, &c.b, &point, &t), c.hits);
    if (c.hits) {
      EXPECT_FLOAT_EQ(t, c.t);
      EXPECT_NEAR(point.y, 0.0f, 1e-6f);
    }
  }
  cPlane x;
  x.MakePlaneFromNormalAndDistance({-1, 0, 0}, 0);
  EXPECT_FALSE(x.IsSameFacing({1, 0, 0}));
  cPlane y;
  y.MakePlaneFromNormalAndDistance({0, 1, 0}, 0);
  EXPECT_TRUE(y.IsSameFacing({1, 0, 0}));  // the sum of differences is 0
}

TEST(BspGeometry, VectorOperations) {
  // Below a small length the vector is left as it is, which avoids dividing by a value near zero.
  // Callers can therefore get back a vector that is not of unit length.
  cVector3 tiny(0, 0, 0.000001f);
  tiny.MakeUnitVector3();
  EXPECT_EQ(tiny, cVector3(0, 0, 0.000001f));
  cVector3 v(3, 0, 4);
  v.MakeUnitVector3();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
  EXPECT_EQ(cVector3(1, 0, 0).Cross({0, 1, 0}), cVector3(0, 0, 1));
  EXPECT_TRUE(cVector3(1, 2, 3).EqualWithin({1.05f, 2, 3}, 0.1f));
  EXPECT_FALSE(cVector3(1, 2, 3).EqualWithin({1.1f, 2, 3}, 0.1f));  // strict
  // Spline ends return their control points.
  const cVector3 p0(0, 0, 0), p1(1, 1, 1), p2(2, 0, 5), p3(3, 3, 3);
  EXPECT_EQ(cVector3::CatmullRom(p0, p1, p2, p3, 0), p1);
  EXPECT_EQ(cVector3::CatmullRom(p0, p1, p2, p3, 1), p2);
  // The zero vector p0 serves as both tangents; the end points are the first and third arguments.
  EXPECT_EQ(cVector3::Hermite(p1, p0, p2, p0, 1), p2);
  EXPECT_EQ(cVector3::Barycentric(p0, p1, p2, 0.5f, 0), cVector3(0.5f, 0.5f, 0.5f));
  EXPECT_FLOAT_EQ(cVector3(0, 1, 0).DistanceToSegment({-1, 0, 0}, {1, 0, 0}), 1.0f);
  // The point projects exactly onto the segment's start, and that gives the far value 99999, not
  // the distance of 1 to that end.
  EXPECT_FLOAT_EQ(cVector3(-1, 1, 0).DistanceToSegment({-1, 0, 0}, {1, 0, 0}), 99999.0f);
  // The plane's fourth number is added here: 2 - 1 = 1, divided by the direction's -1, gives -1.
  EXPECT_FLOAT_EQ(cVector3(0, 2, 0).RayPlaneParameter({0, 1, 0, -1}, {0, -1, 0}), -1.0f);
  // The three-operand product with its minors A..F of b and c worked by hand.
  const cVector4 a(1, 2, 3, 4), b(0, 1, 0, 2), c(3, 0, 1, 1);
  EXPECT_EQ(a.Cross(b, c), cVector4(-3, 20, 1, -10));
  cVector4 small(0, 0, 0, 0.000001f);
  small.Normalize();
  EXPECT_EQ(small, cVector4(0, 0, 0, 0.000001f));
  // The limit itself is accepted, for either sign.
  EXPECT_TRUE(cVector4(0.1f, -0.1f, 0, 0).AllWithin(0.1f));
}

TEST(BspGeometry, Boxes) {
  cBoundingBox box;
  // An empty box is inside out, with min above max, so the first point added sets both ends.
  // Adding no points must leave it that way.
  box.InitBoundingBox();
  box.ExtendBoundingBox(&box, 0, 12, true);
  EXPECT_EQ(box.min, cVector3(9999999, 9999999, 9999999));
  EXPECT_EQ(box.max, cVector3(-9999999, -9999999, -9999999));
  // The fourth and eighth numbers are padding that the stride of 16 must skip, leaving (1, 2, 3)
  // and (-1, 5, 9).
  const float points[] = {1, 2, 3, 0, -1, 5, 9, 9};  // two positions in records of 16 bytes
  box.ExtendBoundingBox(points, 2, 16, true);
  EXPECT_EQ(box.min, cVector3(-1, 2, 3));
  EXPECT_EQ(box.max, cVector3(1, 5, 9));
  EXPECT_EQ(box.Centre(), cVector3(0, 3.5f, 6));

  const cBoundingBox unit(-1, -1, -1, 1, 1, 1);
  // The gap on x is 0.15, more than one growth of 0.1 but less than two. The boxes meet only
  // because the growth counts for both: 1.1 against 1.05.
  cBoundingBox far(1.15f, 0, 0, 2, 1, 1);
  EXPECT_FALSE(unit.Overlaps(far));
  EXPECT_TRUE(unit.OverlapsGrown(far, {0.1f, 0.1f, 0.1f}));
  cPlane top;
  cPlane::MakeBoxFacePlane(unit, 0, &top);
  EXPECT_EQ(top.normal, cVector3(0, 1, 0));
  EXPECT_FLOAT_EQ(top.distance, 1.0f);
  cPlane untouched;
  // Box faces are numbered 0 to 5, and any number past them must leave the plane untouched.
  cPlane::MakeBoxFacePlane(unit, 6, &untouched);
  EXPECT_TRUE(untouched.normal.IsZero());

  struct Ray {
    cVector3 origin, direction;
    float expansion;
    bool hits;
    cVector3 hit;
  };
  // A start inside returns the origin itself as the hit. In the last case y 1.5 fits under the
  // grown top of 1.6, yet the hit is reported at x -1, on the side of the box before growing.
  const std::vector<Ray> rays = {
      {{-5, 0, 0}, {1, 0, 0}, 0, true, {-1, 0, 0}},
      {{0, 0, 0}, {1, 0, 0}, 0, true, {0, 0, 0}},  // starts inside
      {{-5, 0, 0}, {-1, 0, 0}, 0, false, {}},      // going away
      {{-5, 1.5f, 0}, {1, 0, 0}, 0, false, {}},    // passes above
      {{-5, 1.5f, 0}, {1, 0, 0}, 0.6f, true, {-1, 1.5f, 0}},
  };
  for (const Ray& r : rays) {
    cVector3 hit;
    EXPECT_EQ(unit.IntersectRayBox(r.origin, r.direction, r.expansion, &hit), r.hits);
    if (r.hits) {
      EXPECT_EQ(hit, r.hit);
    }
  }
}
}  // namespace
