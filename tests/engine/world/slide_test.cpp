// The swept-ellipsoid slide through the universe's triangle buffer and its result getters.
#include "engine/world/slide.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/world/world.h"

namespace {

namespace pm = platform::math;
namespace world = engine::world;
using Tri = std::vector<float>;

// A universe whose triangle buffer holds the given triangles, with tags 100, 101, ...
class Slide : public ::testing::Test {
 protected:
  void SetUp() override {
    universe_ = world::ConstructUniverse();
    world::StaticSlide() = world::StaticSlideResult{};
    world::StaticBoxMovePush() = pm::Vec3{0, 0, 0};
  }
  void TearDown() override { world::DestroyUniverse(universe_); }
  void Use(const std::vector<Tri>& triangles) {
    universe_->triangles.clear();
    universe_->triangleTags.clear();
    for (const Tri& t : triangles) {
      universe_->triangles.insert(universe_->triangles.end(), t.begin(), t.end());
      universe_->triangleTags.push_back(100 + static_cast<int32_t>(universe_->triangleTags.size()));
    }
    world::PrepareEllipsoidSlide();
  }
  world::UniverseRecord* universe_ = nullptr;
};

// A wall in the plane x = 5 whose front faces -x, and the same wall facing +x.
const std::vector<Tri> kWall = {{5, -10, -10, 5, -10, 10, 5, 10, -10}, {5, 10, 10, 5, 10, -10, 5, -10, 10}};
const std::vector<Tri> kWallBack = {{5, -10, -10, 5, 10, -10, 5, -10, 10}, {5, 10, 10, 5, -10, 10, 5, 10, -10}};
// A floor in the plane y = 0 facing up, and one triangle of it facing down.
const std::vector<Tri> kFloor = {{-10, 0, -10, -10, 0, 10, 10, 0, -10}, {10, 0, 10, 10, 0, -10, -10, 0, 10}};
const std::vector<Tri> kFloorDown = {{-10, 0, -10, 10, 0, -10, -10, 0, 10}};
// Up-facing triangle with an edge along x at z = 0 and corners at x = -5 and 5.
const std::vector<Tri> kSmall = {{-5, 0, 0, 0, 0, 5, 5, 0, 0}};
// Up-facing triangle with a corner at the origin opening towards +z.
const std::vector<Tri> kWedge = {{0, 0, 0, -3, 0, 5, 3, 0, 5}};
// A triangle without area, the sphere sitting on it.
const std::vector<Tri> kFlat = {{0, 0, 0, 1, 0, 0, 2, 0, 0}};

TEST_F(Slide, ContactKindsStopShortOfTheirContact) {
  struct Case {
    const char* what;
    const std::vector<Tri>* triangles;
    uint8_t skipBackFaces;
    pm::Vec3 start, end, radii;
    float height;
    int32_t found;
    pm::Vec3 stop;  // where the ellipsoid stops with sliding off
    int32_t floor;
  };
  const float edgeY = std::sqrt(0.75f) + 0.01f;
  const float cornerY = std::sqrt(1.0f - 0.45f) + 0.01f;
  const Case cases[] = {
      {"face of a wall", &kWall, 0, {0, 0, 0}, {10, 0, 0}, {1, 1, 1}, 1, 1, {3.99f, 0, 0}, 0},
      {"back face tested", &kWallBack, 0, {0, 0, 0}, {10, 0, 0}, {1, 1, 1}, 1, 1, {3.99f, 0, 0}, 0},
      {"back face skipped", &kWallBack, 1, {0, 0, 0}, {10, 0, 0}, {1, 1, 1}, 1, 0, {10, 0, 0}, 0},
      {"front face with back faces skipped", &kWall, 1, {0, 0, 0}, {10, 0, 0}, {1, 1, 1}, 1, 1, {3.99f, 0, 0}, 0},
      {"drop onto a floor", &kFloor, 0, {0, 3, 2}, {0, -7, 2}, {1, 1, 1}, 1, 1, {0, 1.01f, 2}, 1},
      {"drop onto a down-facing floor", &kFloorDown, 0, {-2, 3, -2}, {-2, -7, -2}, {1, 1, 1}, 1, 1, {-2, 1.01f, -2}, 0},
      {"edge", &kSmall, 0, {0, 3, -0.5f}, {0, -7, -0.5f}, {1, 1, 1}, 1, 1, {0, edgeY, -0.5f}, 1},
      {"corner", &kSmall, 0, {-5.6f, 3, -0.3f}, {-5.6f, -7, -0.3f}, {1, 1, 1}, 1, 1, {-5.6f, cornerY, -0.3f}, 1},
      {"embedded, moving along the plane to a corner", &kWedge, 0, {0, 0, -5}, {0, 0, 5}, {1, 1, 1}, 1, 1,
       {0, 0, -1.01f}, 1},
      {"wide ellipsoid against a wall", &kWall, 0, {0, 0, 0}, {10, 0, 0}, {2, 1, 1}, 1, 1, {2.98f, 0, 0}, 0},
      {"height factor on a floor", &kFloor, 0, {0, 5, 2}, {0, -7, 2}, {1, 1, 1}, 2, 1, {0, 2.02f, 2}, 1},
      {"passing beside a wall", &kWall, 0, {0, 0, 20}, {10, 0, 20}, {1, 1, 1}, 1, 0, {10, 0, 20}, 0},
      {"triangle without area", &kFlat, 0, {1, 0, -3}, {1, 0, 3}, {1, 1, 1}, 1, 0, {1, 0, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Use(*c.triangles);
    world::SlideSettings().slide = 0;
    world::SlideSettings().skipBackFaces = c.skipBackFaces;
    world::StaticSlide() = world::StaticSlideResult{};
    int32_t found = world::SlideEllipsoid(c.start.x, c.start.y, c.start.z, c.end.x, c.end.y, c.end.z, c.radii.x,
                                          c.radii.y, c.radii.z, c.height);
    EXPECT_EQ(found, c.found);
    if (!found) continue;
    EXPECT_NEAR(world::GetStaticCollisionEndX(), c.stop.x, 1e-4);
    EXPECT_NEAR(world::GetStaticCollisionEndY(), c.stop.y, 1e-4);
    EXPECT_NEAR(world::GetStaticCollisionEndZ(), c.stop.z, 1e-4);
    EXPECT_EQ(world::GetStaticCollisionFloor(), c.floor);
    EXPECT_EQ(world::GetStaticCollisionCode(), static_cast<int32_t>(c.triangles->size() * 9));
  }
}

TEST_F(Slide, StraightIntoAWallStopsShortAndSlidesAlongIt) {
  Use(kWall);
  // Straight in: nothing tangential is left.
  ASSERT_EQ(world::SlideEllipsoid(0, 0, 0, 10, 0, 0, 1, 1, 1, 1), 1);
  EXPECT_NEAR(world::GetStaticCollisionEndX(), 3.99f, 1e-5);
  EXPECT_NEAR(world::GetStaticCollisionEndZ(), 0.0f, 1e-5);
  EXPECT_EQ(world::GetStaticCollisionObject(), 100);
  // At an angle: stopped 0.01 short along the path, then the whole tangential rest along the wall.
  ASSERT_EQ(world::SlideEllipsoid(0, 0, 0, 10, 0, 4, 1, 1, 1, 1), 1);
  const float along = 10.0f / std::sqrt(116.0f);
  EXPECT_NEAR(world::GetStaticCollisionEndX(), 4.0f - 0.01f * along, 1e-4);
  EXPECT_NEAR(world::GetStaticCollisionEndY(), 0.0f, 1e-5);
  EXPECT_NEAR(world::GetStaticCollisionEndZ(), 4.0f, 1e-3);
  EXPECT_EQ(world::GetStaticCollisionFloor(), 0);
  // The movement getters read the slide while it is valid, else the box-move push.
  world::StaticBoxMovePush() = pm::Vec3{7, 8, 9};
  EXPECT_EQ(world::GetStaticCollisionSlideX(), 7.0f);
  world::StaticSlide().valid = 1;
  EXPECT_NEAR(world::GetStaticCollisionSlideX(), world::GetStaticCollisionEndX(), 1e-6);
  EXPECT_NEAR(world::GetStaticCollisionSlideZ(), 4.0f, 1e-3);
  // From a start off the origin the movement is the end minus the start.
  ASSERT_EQ(world::SlideEllipsoid(1, 2, 0, 10, 2, 0, 1, 1, 1, 1), 1);
  EXPECT_NEAR(world::GetStaticCollisionSlideX(), 2.99f, 1e-4);
  EXPECT_NEAR(world::GetStaticCollisionSlideY(), 0.0f, 1e-6);
}

TEST_F(Slide, SlidingDownASlopeEndsOnTheFloorBelow) {
  // A drop onto a floor, then the gravity pass of a horizontal walk that meets nothing.
  Use(kFloor);
  world::SlideSettings().gravityStep = 1;
  world::SlideSettings().gravity = pm::Vec3{0, -10, 0};
  ASSERT_EQ(world::SlideEllipsoid(0, 3, 0, 2, 3, 0, 1, 1, 1, 1), 1);
  EXPECT_NEAR(world::GetStaticCollisionEndX(), 2.0f, 1e-5);
  EXPECT_NEAR(world::GetStaticCollisionEndY(), 1.01f, 1e-5);
  EXPECT_EQ(world::GetStaticCollisionFloor(), 1);
}

TEST_F(Slide, AMissOrBadInputKeepsThePreviousResult) {
  Use(kFloor);
  ASSERT_EQ(world::SlideEllipsoid(-2, 3, -2, -2, -7, -2, 1, 1, 1, 1), 1);
  const world::StaticSlideResult hit = world::StaticSlide();
  EXPECT_EQ(hit.triangleTag, 100);
  EXPECT_EQ(hit.floor, 1);

  const float inf = INFINITY;
  const float nan = NAN;
  struct Case {
    const char* what;
    float a[10];
  };
  const Case rejected[] = {
      {"no movement", {-2, 3, -2, -2, 3, -2, 1, 1, 1, 1}},
      {"zero radius", {-2, 3, -2, -2, -7, -2, 0, 1, 1, 1}},
      {"negative radius", {-2, 3, -2, -2, -7, -2, 1, -1, 1, 1}},
      {"zero height factor", {-2, 3, -2, -2, -7, -2, 1, 1, 1, 0}},
      {"infinite radius", {-2, 3, -2, -2, -7, -2, 1, 1, inf, 1}},
      {"not-a-number end", {-2, 3, -2, -2, nan, -2, 1, 1, 1, 1}},
      {"infinite start", {-inf, 3, -2, -2, -7, -2, 1, 1, 1, 1}},
      {"not-a-number height factor", {-2, 3, -2, -2, -7, -2, 1, 1, 1, nan}},
  };
  for (const Case& c : rejected) {
    SCOPED_TRACE(c.what);
    const float* a = c.a;
    EXPECT_EQ(world::SlideEllipsoid(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]), 0);
    EXPECT_EQ(world::StaticSlide().triangleTag, 100);
    EXPECT_EQ(world::StaticSlide().endPosition.y, hit.endPosition.y);
  }
  // A miss clears only the triangle tag.
  EXPECT_EQ(world::SlideEllipsoid(-2, 3, -2, 3, 3, -2, 1, 1, 1, 1), 0);
  EXPECT_EQ(world::GetStaticCollisionObject(), 0);
  EXPECT_EQ(world::GetStaticCollisionFloor(), 1);
  EXPECT_EQ(world::GetStaticCollisionEndY(), hit.endPosition.y);
  EXPECT_EQ(world::GetStaticCollisionCode(), 18);
  // Without a universe the list is empty: every slide misses.
  world::DestroyUniverse(universe_);
  universe_ = nullptr;
  world::PrepareEllipsoidSlide();
  EXPECT_EQ(world::SlideEllipsoid(-2, 3, -2, -2, -7, -2, 1, 1, 1, 1), 0);
}

TEST_F(Slide, ALaterFloorContactKeepsTheTriangleNumberPending) {
  // Two floors: the first one met is a floor contact, a nearer one later in the list leaves
  // the triangle number at -2 while the floor flag stays set.
  const std::vector<Tri> floors = {{-10, 0, -10, -10, 0, 10, 10, 0, -10}, {-10, 1, -10, -10, 1, 10, 10, 1, -10}};
  Use(floors);
  world::SlideSettings().slide = 0;
  world::EllipsoidSlideResult r = world::EllipsoidSlideCore(pm::Vec3{-5, 5, -5}, pm::Vec3{0, -10, 0});
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.triangle, -2);
  EXPECT_EQ(r.floor, 1);
  EXPECT_NEAR(r.stopPosition.y, 2.01f, 1e-5);
  EXPECT_NEAR(r.distance, 2.99f, 1e-5);
  // The other order names the nearer floor.
  const std::vector<Tri> reversed = {floors[1], floors[0]};
  Use(reversed);
  world::SlideSettings().slide = 0;
  r = world::EllipsoidSlideCore(pm::Vec3{-5, 5, -5}, pm::Vec3{0, -10, 0});
  EXPECT_EQ(r.triangle, 0);
}

TEST(SlideMaths, LowestRoot) {
  struct Case {
    float a, b, c, limit;
    bool found;
    float root;
  };
  const Case cases[] = {
      {1, -3, 2, 10, true, 1},      // roots 1 and 2: the smaller
      {1, -3, 2, 1, false, 0},      // the limit itself is outside
      {1, -3, 2, 1.5f, true, 1},    // only the smaller within the limit
      {1, 1, -2, 10, true, 1},      // roots -2 and 1: the positive one
      {1, 0, 1, 10, false, 0},      // no real root
      {-1, 3, -2, 10, true, 1},     // a negative square term: the roots are still ordered
      {1, -4, 4, 10, true, 2},      // a double root
      {0, 1, -1, 10, false, 0},     // no square term
      {1, 3, 2, 10, false, 0},      // both roots negative
  };
  for (const Case& c : cases) {
    float root = -99;
    EXPECT_EQ(world::LowestRoot(c.a, c.b, c.c, c.limit, &root), c.found) << c.a << " " << c.b << " " << c.c;
    if (c.found) {
      EXPECT_FLOAT_EQ(root, c.root);
    }
  }
}

TEST(SlideMaths, PointInTriangleUsesSignBits) {
  struct Case {
    pm::Vec3 q, p1, p2, p3;
    bool inside;
  };
  const Case cases[] = {
      {{0.25f, 0.25f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},
      {{1, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
      {{-0.1f, 0.5f, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, false},
      {{0.25f, 0.25f, 7}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, true},  // off the plane: its projection counts
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {-1, 2, 0}, true},          // a corner, positive zeros
      {{-0.0f, -0.0f, -0.0f}, {0, 0, 0}, {1, 1, 0}, {-1, 2, 0}, false},  // a negative zero is negative
  };
  for (const Case& c : cases) EXPECT_EQ(world::PointInTriangle(c.q, c.p1, c.p2, c.p3), c.inside) << c.q.x;
}

}  // namespace

namespace {

namespace pm = platform::math;
namespace world = engine::world;

bool Same(const pm::Vec3& a, const pm::Vec3& b) {
  return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

TEST(SlideSteps, TheNearestPointOfATriangleAndKeepingASphereOffIt) {
  // Up-facing in engine axes: (b - a) x (c - a) points +y.
  const pm::Vec3 a{0, 0, 0}, b{0, 0, 4}, c{4, 0, 0};
  struct Nearest {
    const char* what;
    pm::Vec3 p, expected;
  } nearest[] = {
      {"inside", {1, 3, 1}, {1, 0, 1}},
      {"beyond corner a", {-1, 1, -1}, {0, 0, 0}},
      {"beyond corner b", {-1, 0, 6}, {0, 0, 4}},
      {"beyond corner c", {6, -1, -1}, {4, 0, 0}},
      {"beside edge ab", {-2, 1, 2}, {0, 0, 2}},
      {"beside edge ac", {2, 1, -2}, {2, 0, 0}},
      {"beside edge bc", {3, 2, 3}, {2, 0, 2}},
  };
  for (const Nearest& n : nearest) EXPECT_TRUE(Same(world::NearestPointOnTriangle(n.p, a, b, c), n.expected)) << n.what;
  EXPECT_TRUE(Same(world::NearestPointOnTriangle({1, 1, 0}, a, a, a), a)) << "a triangle without area";

  struct Keep {
    const char* what;
    pm::Vec3 centre;
    bool bothSides, moved;
    pm::Vec3 expected;
  } keeps[] = {
      {"reaching in from the front", {1, 0.3f, 1}, false, true, {1, 0.51f, 1}},
      {"just outside the skin", {1, 0.506f, 1}, false, false, {1, 0.506f, 1}},
      {"centre on the plane goes to the front", {1, 0, 1}, false, true, {1, 0.51f, 1}},
      {"behind, one-sided", {1, -0.3f, 1}, false, false, {1, -0.3f, 1}},
      {"behind, both sides", {1, -0.3f, 1}, true, true, {1, -0.51f, 1}},
      {"off an edge", {-0.3f, 0, 2}, false, true, {-0.51f, 0, 2}},
  };
  for (const Keep& k : keeps) {
    pm::Vec3 centre = k.centre;
    EXPECT_EQ(world::KeepSphereOffTriangle(&centre, 0.5f, 0.01f, a, b, c, k.bothSides), k.moved) << k.what;
    EXPECT_TRUE(Same(centre, k.expected)) << k.what << ": " << centre.x << ", " << centre.y << ", " << centre.z;
  }
}

// A sphere swept at a triangle touches the first part on its way, its inside,
// an edge or a corner, at the fraction of the movement where it first
// reaches it; a long edge far from the sphere's centre is measured as
// closely as a short one.
TEST(SlideSteps, ASweptSphereTouchesTheFirstPartOfATriangleOnItsWay) {
  struct Case {
    const char* what;
    float size;  // the triangle (0, 0, 0), (0, 0, size), (size, 0, 0), facing up
    pm::Vec3 base, movement;
    float limit;
    bool hit;
    float fraction;
    pm::Vec3 touch;
  } cases[] = {
      {"the inside", 4, {1, 2, 1}, {0, -2, 0}, 1, true, 0.75f, {1, 0, 1}},
      {"the inside, slanting", 4, {1, 2, 1}, {1, -2, 0}, 1, true, 0.75f, {1.75f, 0, 1}},
      {"an edge", 4, {-0.3f, 1, 2}, {0, -2, 0}, 1, true, 0.3f, {0, 0, 2}},
      {"a corner", 4, {4.2f, 1, -0.2f}, {0, -2, 0}, 1, true, 0.293845f, {4, 0, 0}},
      {"the middle of a long edge", 4000, {-0.3f, 1, 2000}, {0, -2, 0}, 1, true, 0.3f, {0, 0, 2000}},
      {"passing beside", 4, {5, 1, 5}, {0, -2, 0}, 1, false, 0, {0, 0, 0}},
      {"beyond the limit", 4, {1, 2, 1}, {0, -2, 0}, 0.5f, false, 0, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const pm::Vec3 a{0, 0, 0}, b{0, 0, c.size}, d{c.size, 0, 0};
    float fraction = c.limit;
    pm::Vec3 touch{0, 0, 0};
    EXPECT_EQ(world::SweepSphereTriangle(c.base, c.movement, 0.5f, a, b, d, {0, 1, 0}, 0.0f, &fraction, &touch), c.hit)
        << c.what;
    if (!c.hit) continue;
    EXPECT_NEAR(fraction, c.fraction, 1e-4f) << c.what;
    EXPECT_NEAR(touch.x, c.touch.x, 1e-3f) << c.what;
    EXPECT_NEAR(touch.y, c.touch.y, 1e-3f) << c.what;
    EXPECT_NEAR(touch.z, c.touch.z, 1e-3f) << c.what;
  }
}

// A thousand small steps pressed into a wall, a second wall across it and the
// floor, sliding along them into the corner: the sphere keeps its radius from
// every plane all the way.
TEST(SlideSteps, AThousandSmallSlidingStepsNeverCreepIntoTheWalls) {
  world::UniverseRecord* universe = world::ConstructUniverse();
  // Walls facing -x at x = 5 and -z at z = 5, a floor facing up at y = 0; two-sided, as the slide tests both faces.
  const std::vector<float> triangles = {
      5, -10, -10, 5, -10, 10, 5, 10, -10,   5, 10, 10, 5, 10, -10, 5, -10, 10,
      -10, -10, 5, 10, -10, 5, -10, 10, 5,   10, 10, 5, -10, 10, 5, 10, -10, 5,
      -10, 0, -10, -10, 0, 10, 10, 0, -10,   10, 0, 10, 10, 0, -10, -10, 0, 10,
  };
  universe->triangles = triangles;
  universe->triangleTags.assign(triangles.size() / 9, 0);
  struct Case {
    const char* what;
    pm::Vec3 radii, step;
  } cases[] = {
      // The slide goes on only while what is left of a step is longer than the
      // stopping distance: each step's part along the walls is longer than that.
      {"along the wall into the corner", {1, 1, 1}, {0.02f, 0, 0.05f}},
      {"steeply into the wall", {1, 1, 1}, {0.05f, 0, 0.015f}},
      {"pressed onto the floor too", {1, 1, 1}, {0.015f, -0.02f, 0.03f}},
      {"long glancing steps", {1, 1, 1}, {0.02f, -0.05f, 0.4f}},
      {"an ellipsoid", {0.8f, 1.6f, 0.8f}, {0.015f, -0.02f, 0.03f}},
  };
  for (const Case& c : cases) {
    pm::Vec3 at{2, c.radii.y + 0.5f, 0};
    for (int i = 0; i < 1000; ++i) {
      world::PrepareEllipsoidSlide();
      const pm::Vec3 end{at.x + c.step.x, at.y + c.step.y, at.z + c.step.z};
      at = world::SlideEllipsoid(at.x, at.y, at.z, end.x, end.y, end.z, c.radii.x, c.radii.y, c.radii.z, 1.0f)
               ? world::StaticSlide().endPosition
               : end;
      const float least = std::min({(5 - at.x) - c.radii.x, (5 - at.z) - c.radii.z, at.y - c.radii.y});
      ASSERT_GE(least, -1e-4f) << c.what << ", step " << i << " at (" << at.x << ", " << at.y << ", " << at.z << ")";
    }
    EXPECT_GT(at.x, 5 - c.radii.x - 0.05f) << c.what << ": it reached the wall";
    EXPECT_GT(at.z, 5 - c.radii.z - 0.05f) << c.what << ": it reached the corner";
  }
  world::DestroyUniverse(universe);
}

}  // namespace
