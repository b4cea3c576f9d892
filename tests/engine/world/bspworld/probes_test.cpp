// Collision probes through a small room: a floor and one wall, swept as
// spheres and ellipsoids, with the cameras and objects read and placed
// through fake position entries.
#include "engine/world/bspworld/probes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "engine/world/bspmap/shader_script.h"
#include "engine/world/slide.h"
#include "platform/math/math.h"
#include "tests/engine/world/bspworld/map_support.h"

namespace {

namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;
using platform::math::Vec3;
using bspworld_test::Map;

struct Owners {
  std::map<int32_t, Vec3> cameras, objects;
  int placed = 0;
};
Owners owners;

void PlaceCamera(int32_t c, float x, float y, float z) { owners.cameras[c] = {x, y, z}, ++owners.placed; }
float CameraX(int32_t c) { return owners.cameras[c].x; }
float CameraY(int32_t c) { return owners.cameras[c].y; }
float CameraZ(int32_t c) { return owners.cameras[c].z; }
void PlaceObject(int32_t o, float x, float y, float z) { owners.objects[o] = {x, y, z}, ++owners.placed; }
float ObjectX(int32_t o) { return owners.objects[o].x; }
float ObjectY(int32_t o) { return owners.objects[o].y; }
float ObjectZ(int32_t o) { return owners.objects[o].z; }

// Corners wind clockwise seen from the front, as the map tool writes them.
// The floor at height 0 and a wall facing -x at engine x = 2.9 (map x = 100),
// the wall's texture named `wallTexture`.
std::vector<uint8_t> Room(const std::string& wallTexture) {
  Map m;
  int32_t floor = m.Texture("textures/floor"), wall = m.Texture(wallTexture);
  m.Plane(1, 0, 0, 0);
  const float k = 2000;
  int32_t f0 = m.Quad(floor, {{{-k, -k, 0}, {-k, k, 0}, {k, k, 0}, {k, -k, 0}}}, {0, 0, 1});
  int32_t f1 = m.Quad(wall, {{{100, -k, -k}, {100, k, -k}, {100, k, k}, {100, -k, k}}}, {-1, 0, 0});
  m.Node(0, -1, -2, {-4096, -4096, -4096}, {4096, 4096, 4096});
  m.Leaf(0, {-4096, -4096, -4096}, {4096, 4096, 4096}, {f0, f1});
  m.Leaf(-1, {5000, 5000, 5000}, {5001, 5001, 5001}, {});
  return m.Build();
}

bool Near(Vec3 a, Vec3 b, float tolerance = 1e-4f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}
::testing::AssertionResult SameVec(Vec3 actual, Vec3 expected, float tolerance = 1e-4f) {
  if (Near(actual, expected, tolerance)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

class Probes : public ::testing::Test {
 protected:
  void SetUp() override {
    owners = Owners{};
    bw::ResetProbesForTest();
    bw::OwnerEntries() = {&PlaceCamera, &CameraX, &CameraY, &CameraZ, &PlaceObject, &ObjectX, &ObjectY, &ObjectZ};
    bm::Shaders().Clear();
    Load("textures/wall");
  }
  void TearDown() override {
    bm::ReleaseBSPWorld();
    bm::Shaders().Clear();
    bw::OwnerEntries() = {};
    bw::ResetProbesForTest();
  }
  void Load(const std::string& wallTexture) {
    auto bytes = Room(wallTexture);
    ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  }
  // Sets up camera 1 at `from` in slot 1, moves it to `to` and sweeps.
  void MoveCamera(Vec3 from, Vec3 to, float radius, int32_t response) {
    owners.cameras[1] = from;
    bw::SetCameraWorldCollision(1, 1, radius, response);
    Frame();  // the first sweep only takes the position
    owners.cameras[1] = to;
    owners.placed = 0;
    bw::UpdateWorldCollisionProbes();
  }
  static void Frame() {
    bw::UpdateWorldCollisionProbes();
    bw::StoreWorldCollisionPositions();
  }
  static Vec3 Push(int32_t slot) {
    return {bw::WorldCollisionPushX(slot), bw::WorldCollisionPushY(slot), bw::WorldCollisionPushZ(slot)};
  }
};

TEST_F(Probes, AnOwnerThatStaysGivesNoHit) {
  MoveCamera({0, 1, 0}, {0, 1, 0}, 0.5f, 0);
  EXPECT_EQ(bw::WorldCollisionHit(1), 0);
  EXPECT_EQ(owners.placed, 0);
  EXPECT_TRUE(SameVec(Push(1), {0, 0, 0}));
}

TEST_F(Probes, AFreeSphereEndsJustShortAndTheOwnerStays) {
  MoveCamera({0, 1, 0}, {2, 1, 0}, 0.5f, 0);
  EXPECT_EQ(bw::WorldCollisionHit(1), 0);
  EXPECT_EQ(owners.placed, 0);
  EXPECT_TRUE(SameVec(owners.cameras[1], {2, 1, 0}, 0));
  EXPECT_TRUE(SameVec(Push(1), {-0.001f, 0, 0}, 1e-5f));
}

TEST_F(Probes, TheResponsePicksSlideOrBackWithTheHeightOffset) {
  // Response 1: back where it was, the height offset added again.
  owners.cameras[1] = {0, 1.25f, 0};
  bw::SetCameraWorldCollision(1, 1, 0.5f, 1);
  bw::SetWorldCollisionHeight(1, 0.25f);
  Frame();
  EXPECT_EQ(bw::ProbeSlots()[1].initialised, 1);
  owners.cameras[1] = {3.5f, 1.25f, 0};
  bw::UpdateWorldCollisionProbes();
  EXPECT_EQ(bw::WorldCollisionHit(1), 1);
  EXPECT_EQ(bw::WorldCollisionHit(1), 0) << "the hit is cleared when read";
  EXPECT_TRUE(SameVec(owners.cameras[1], {0, 1.25f, 0}, 0));

  // Response 0 into the wall at an angle: stopped before the wall, slid along it.
  MoveCamera({2, 1, 0}, {3.5f, 1, 1}, 0.5f, 0);
  EXPECT_EQ(bw::WorldCollisionHit(1), 1);
  const Vec3 at = owners.cameras[1];
  EXPECT_LE(at.x, 2.4f);
  EXPECT_GT(at.x, 2.39f);
  EXPECT_GT(at.z, 0.5f);
  EXPECT_TRUE(SameVec(Push(1), {at.x - 3.5f, 0, at.z - 1}, 1e-5f));
}

TEST_F(Probes, AnEllipsoidIsAUnitSphereInSquashedSpace) {
  struct Case {
    const char* what;
    Vec3 radii, start, end, expected;
  } cases[] = {
      // Falling onto the floor: 1.001 above it in ellipsoid space is 2.002 in the world.
      {"ellipsoid onto the floor", {1, 2, 1}, {0.3f, 5, 0.2f}, {0.3f, 0, 0.2f}, {0.3f, 2.002f, 0.2f}},
      {"sphere of the height's radius", {2, 2, 2}, {0.3f, 5, 0.2f}, {0.3f, 0, 0.2f}, {0.3f, 2.001f, 0.2f}},
      // Into the wall across the unscaled axis: as the unit sphere.
      {"ellipsoid into the wall", {1, 2, 1}, {0, 3, 0.2f}, {4, 3, 0.2f}, {1.899f, 3, 0.2f}},
      {"unit sphere into the wall", {1, 1, 1}, {0, 3, 0.2f}, {4, 3, 0.2f}, {1.899f, 3, 0.2f}},
  };
  for (const Case& c : cases) {
    Vec3 result{};
    EXPECT_EQ(bw::CollideAndSlide(c.start, c.end, c.radii, &result, bw::kSweepDepthLimit), 1) << c.what;
    EXPECT_TRUE(SameVec(result, c.expected, 2e-4f)) << c.what;
  }
}

TEST_F(Probes, NonsolidWallsArePassedUnlessPlayerClip) {
  struct Case {
    const char* flags;
    int32_t hit;
  } cases[] = {{"surfaceparm nonsolid", 0}, {"surfaceparm nonsolid\nsurfaceparm playerclip", 1}, {"", 1}};
  for (const Case& c : cases) {
    bm::ReleaseBSPWorld();
    bm::Shaders().Clear();
    const std::string script = std::string("textures/glass\n{\n") + c.flags + "\n}\n";
    bm::ParseShaderScript(script.data(), script.size(), "", "glass.shader");
    Load("textures/glass");
    Vec3 result{};
    EXPECT_EQ(bw::CollideAndSlide({0, 3, 0}, {5, 3, 0}, {0.5f, 0.5f, 0.5f}, &result, 5), c.hit) << c.flags;
    EXPECT_EQ(result.x < 2.5f, c.hit == 1) << c.flags;
  }
}

TEST_F(Probes, RadiiThatAreNotAboveZeroSweepNothing) {
  const float bad[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
  for (float r : bad) {
    Vec3 result{};
    EXPECT_EQ(bw::CollideAndSlide({0, 1, 0}, {5, 1, 0}, {r, r, r}, &result, 5), 0) << r;
    EXPECT_TRUE(SameVec(result, {5, 1, 0}, 0)) << r;
    EXPECT_EQ(bw::CollideAndSlide({0, 1, 0}, {5, 1, 0}, {1, r, 1}, &result, 5), 0) << r;
  }
  MoveCamera({0, 1, 0}, {5, 1, 0}, 0.0f, 0);
  EXPECT_EQ(bw::WorldCollisionHit(1), 0);
  EXPECT_EQ(owners.placed, 0);
  EXPECT_TRUE(SameVec(Push(1), {0, 0, 0}, 0));
}

TEST_F(Probes, MovingAlongAnEdgeSkipsTheTriangleInsteadOfANaN) {
  // Sliding down the wall's bottom edge line (the floor meets it at x = 2.9):
  // the contact direction across the edge has no length.
  Vec3 result{};
  bw::CollideAndSlide({2.9f, 0.2f, -3}, {2.9f, 0.2f, 3}, {0.5f, 0.5f, 0.5f}, &result, 5);
  EXPECT_TRUE(std::isfinite(result.x) && std::isfinite(result.y) && std::isfinite(result.z));
}

// A floor, the wall facing -x at engine x = 2.9 and a second wall facing -z at
// engine z = 2.9: an inside corner.
std::vector<uint8_t> Corner() {
  Map m;
  const int32_t texture = m.Texture("textures/wall");
  m.Plane(1, 0, 0, 0);
  const float k = 2000;
  const int32_t f0 = m.Quad(texture, {{{-k, -k, 0}, {-k, k, 0}, {k, k, 0}, {k, -k, 0}}}, {0, 0, 1});
  const int32_t f1 = m.Quad(texture, {{{100, -k, -k}, {100, k, -k}, {100, k, k}, {100, -k, k}}}, {-1, 0, 0});
  const int32_t f2 = m.Quad(texture, {{{-k, 100, -k}, {-k, 100, k}, {k, 100, k}, {k, 100, -k}}}, {0, -1, 0});
  m.Node(0, -1, -2, {-4096, -4096, -4096}, {4096, 4096, 4096});
  m.Leaf(0, {-4096, -4096, -4096}, {4096, 4096, 4096}, {f0, f1, f2});
  m.Leaf(-1, {5000, 5000, 5000}, {5001, 5001, 5001}, {});
  return m.Build();
}

// Small steps pressed against a wall, along it and into the corner, and a
// walker pressed onto the floor as well: a thousand steps leave the centre its
// radius from every plane. A stop along a glancing movement is hardly any
// distance off the wall, so without keeping a skin each slide crept inwards
// until the wall no longer stopped the sphere.
TEST_F(Probes, AThousandSmallSlidingStepsNeverCreepIntoTheWalls) {
  bm::ReleaseBSPWorld();
  ASSERT_EQ(bm::ParseBSPWorld(Corner()), 1);
  const float wall = 100 * bm::kMapToEngine;
  struct Case {
    const char* what;
    Vec3 radii, step;
  } cases[] = {
      {"along the wall into the corner", {0.5f, 0.5f, 0.5f}, {0.004f, 0, 0.02f}},
      {"steeply into the wall", {0.5f, 0.5f, 0.5f}, {0.02f, 0, 0.006f}},
      {"pressed onto the floor too", {0.5f, 0.5f, 0.5f}, {0.006f, -0.01f, 0.011f}},
      {"larger steps", {0.5f, 0.5f, 0.5f}, {0.03f, -0.05f, 0.09f}},
      {"long glancing steps", {0.5f, 0.5f, 0.5f}, {0.01f, -0.02f, 0.2f}},
      {"an ellipsoid", {0.4f, 0.9f, 0.4f}, {0.005f, -0.01f, 0.013f}},
  };
  for (const Case& c : cases) {
    Vec3 at{0, c.radii.y + 0.3f, -1};
    float least = 1e9f;
    for (int i = 0; i < 1000; ++i) {
      Vec3 next{};
      bw::CollideAndSlide(at, Vec3{at.x + c.step.x, at.y + c.step.y, at.z + c.step.z}, c.radii, &next,
                          bw::kSweepDepthLimit);
      at = next;
      least = std::min({least, (wall - at.x) - c.radii.x, (wall - at.z) - c.radii.z, at.y - c.radii.y});
      ASSERT_GE(least, -1e-4f) << c.what << ", step " << i << " at (" << at.x << ", " << at.y << ", " << at.z << ")";
    }
    EXPECT_GT(at.x, wall - c.radii.x - 0.01f) << c.what << ": it reached the wall";
    EXPECT_GT(at.z, wall - c.radii.z - 0.01f) << c.what << ": it reached the corner";
  }
}

// A sphere that starts reaching into a face (put there by whoever moved its
// owner) is pushed off it, whichever way it goes next, and the sweep reports
// the hit so that the owner is moved.
TEST_F(Probes, ASphereStartingInsideAFaceIsPushedOutNotLetThrough) {
  struct Case {
    const char* what;
    Vec3 start, end;
  } cases[] = {
      {"into the wall", {2.6f, 2, 0}, {3.4f, 2, 0}},
      {"along the wall", {2.6f, 2, 0}, {2.6f, 2, 1}},
      {"down into the floor", {0, 0.2f, 0}, {0, -0.5f, 0}},
      {"across the floor", {0, 0.2f, 0}, {1, 0.2f, 0}},
      {"centre on the wall's plane", {2.9f, 2, 0}, {3.5f, 2, 0.2f}},
  };
  for (const Case& c : cases) {
    Vec3 result{};
    EXPECT_EQ(bw::CollideAndSlide(c.start, c.end, {0.5f, 0.5f, 0.5f}, &result, bw::kSweepDepthLimit), 1) << c.what;
    EXPECT_LE(result.x, 2.9f - 0.5f + 1e-4f) << c.what;
    EXPECT_GE(result.y, 0.5f - 1e-4f) << c.what;
  }
}

TEST_F(Probes, SetUpsAndTheOneTimeReset) {
  bw::ProbeSlots()[5].inUse = true;
  bw::ProbeSlots()[7].inUse = true;
  owners.objects[9] = {1, 2, 3};
  bw::SetObjectWorldCollision(3, 9, 0.5f, 1);
  EXPECT_FALSE(bw::ProbeSlots()[5].inUse);
  EXPECT_FALSE(bw::ProbeSlots()[7].inUse);
  const bw::WorldCollisionSlot& s = bw::ProbeSlots()[3];
  EXPECT_TRUE(s.inUse);
  EXPECT_EQ(s.ownerKind, 0);
  EXPECT_EQ(s.response, 1);
  EXPECT_TRUE(SameVec(s.previous, {1, 2, 3}, 0));
  // Only the first set-up resets.
  bw::ProbeSlots()[5].inUse = true;
  bw::SetCameraWorldCollisionBox(4, 2, 1, 2, 3);
  EXPECT_TRUE(bw::ProbeSlots()[5].inUse);
  EXPECT_EQ(bw::ProbeSlots()[4].radius, -1.0f);
  EXPECT_TRUE(SameVec(bw::ProbeSlots()[4].radii, {1, 2, 3}, 0));
  bw::SetWorldCollisionThreshold(4, 0.5f);
  EXPECT_EQ(bw::ProbeSlots()[4].spare, 0.5f);
  bw::ResetProbeSlots();
  EXPECT_EQ(bw::ProbeSlots()[4].spare, bw::kSpareParameter);
  bw::DeleteWorldCollision(3);
  EXPECT_FALSE(bw::ProbeSlots()[3].inUse);
}

TEST_F(Probes, TheStoreKeepsEveryUsedSlotsPositionWithoutAMap) {
  owners.cameras[1] = {0, 1, 0};
  bw::SetCameraWorldCollision(1, 1, 0.5f, 0);
  bw::SetWorldCollisionHeight(1, 0.5f);
  owners.cameras[1] = {4, 6, 8};
  bm::ReleaseBSPWorld();
  bw::UpdateWorldCollisionProbes();  // no map: nothing happens
  EXPECT_TRUE(SameVec(owners.cameras[1], {4, 6, 8}, 0));
  bw::StoreWorldCollisionPositions();
  EXPECT_TRUE(SameVec(bw::ProbeSlots()[1].previous, {4, 5.5f, 8}, 0));
}

TEST_F(Probes, QueriesNothingCalls) {
  // The room's one node splits at x = 0 (map units).
  struct Split {
    Vec3 a, b;
    float margin;
    int32_t node;
  } splits[] = {{{10, 0, 0}, {20, 0, 0}, 1, -1}, {{-10, 0, 0}, {-20, 0, 0}, 1, -2}, {{-10, 0, 0}, {20, 0, 0}, 1, 0},
                {{10, 0, 0}, {20, 0, 0}, 15, 0}};
  for (const Split& s : splits) EXPECT_EQ(bw::FindSplitNode(s.a, s.b, s.margin), s.node) << s.a.x << " " << s.margin;

  Vec3 out{};
  EXPECT_EQ(bw::SegmentHitsEllipsoid({-5, 10, 0}, {5, 10, 0}, {0, 0, 0}, {1, 1, 1}, &out), 1);
  EXPECT_TRUE(SameVec(out, {-5, 10, 0}, 0));
  EXPECT_EQ(bw::SegmentHitsEllipsoid({-5, 0, 0}, {5, 0, 0}, {0, 0, 0}, {1, 1, 1}, &out), 0) << "below the raised centre";
  EXPECT_TRUE(SameVec(out, {5, 0, 0}, 0));
  EXPECT_EQ(bw::SegmentHitsEllipsoid({-5, 0, 0}, {-3, 0, 0}, {0, -10, 0}, {1, 1, 1}, &out), 0) << "short of it";
  EXPECT_EQ(bw::SegmentHitsEllipsoid({-5, 1.5f, 0}, {5, 1.5f, 0}, {0, -10, 0}, {1, 2, 1}, &out), 1) << "tall radii";

  const Vec3 fan[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-3, 3, 0}};
  Vec3 normal{};
  bw::LargestFanNormal(fan, 4, &normal);
  EXPECT_TRUE(SameVec(normal, {0, 0, 6}, 0));

  EXPECT_EQ(bw::WithinDistance({0, 0, 0}, {3, 4, 0}, 5), 1);
  EXPECT_EQ(bw::WithinDistance({0, 0, 0}, {3, 4, 0}, 4.99f), 0);
}

TEST(BoundProbes, RaysAgainstBoxesAndSpheres) {
  using platform::math::BoxBoundProbe;
  using platform::math::SphereBoundProbe;
  struct Case {
    const char* what;
    Vec3 origin, dir;
    bool box, sphere;
  } cases[] = {
      {"towards", {-5, 0, 0}, {1, 0, 0}, true, true},
      {"away", {-5, 0, 0}, {-1, 0, 0}, false, false},
      {"inside", {0.2f, 0.2f, 0}, {0, 0, 1}, true, true},
      {"passing beside", {-5, 2, 0}, {1, 0, 0}, false, false},
      {"the box's corner, outside the sphere", {-5, 0.9f, 0.9f}, {1, 0, 0}, true, false},
      {"parallel outside a face", {-5, 1.5f, 0}, {1, 0, 0}, false, false},
      {"short direction still a ray", {-5, 0, 0}, {0.001f, 0, 0}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxBoundProbe({-1, -1, -1}, {1, 1, 1}, c.origin, c.dir), c.box) << c.what;
    EXPECT_EQ(SphereBoundProbe({0, 0, 0}, 1, c.origin, c.dir), c.sphere) << c.what;
  }
}

}  // namespace

namespace {

namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;
using platform::math::Vec3;

// The hall that the map tool writes as the common compilers do: walls and
// floor of strip-ordered and shuffled polygons whose surfaces are their index
// triangles, four quadrant leaves each holding the faces that bound it. In
// engine units it spans -29.696 to 29.696 across and 0 to 14.848 up.
class HallProbes : public ::testing::Test {
 protected:
  static constexpr float kWall = 1024 * bm::kMapToEngine;
  void SetUp() override {
    platform::fs::ResetFolders();
    bm::Shaders().Clear();
    const auto bytes = bspworld_test::FixtureMember("hall46.pk3", "maps/hall.bsp");
    ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  }
  void TearDown() override { bm::ReleaseBSPWorld(); }
  // Inside the hall for a sphere of radius r: its centre at least r from every wall
  // and the floor (less a thousandth, the distance a sweep keeps).
  static ::testing::AssertionResult Inside(Vec3 at, float r) {
    const float margin = r - 0.002f;
    if (std::fabs(at.x) <= kWall - margin && std::fabs(at.z) <= kWall - margin && at.y >= margin)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << at.x << ", " << at.y << ", " << at.z << ") is outside";
  }
};

// A sphere walking at a wall in steps of 0.1 is stopped by it and slides along
// it, wherever on the wall's polygons it arrives: no step takes it through.
TEST_F(HallProbes, ASphereWalkingIntoTheWallsInSmallStepsStaysInside) {
  constexpr float r = 1.0f;
  int paths = 0, stopped = 0;
  for (int wall = 0; wall < 4; ++wall) {
    // Towards +x, -x, +z, -z; across the wall from one end to the other,
    // head-on and at an angle that slides along it.
    const Vec3 towards = wall == 0 ? Vec3{1, 0, 0} : wall == 1 ? Vec3{-1, 0, 0} : wall == 2 ? Vec3{0, 0, 1} : Vec3{0, 0, -1};
    const Vec3 across{towards.z, 0, towards.x};
    for (float offset = -26.0f; offset <= 26.0f; offset += 2.6f) {
      for (float slant : {0.0f, 0.35f}) {
        Vec3 at{across.x * offset, 3.0f + offset * 0.05f, across.z * offset};
        const Vec3 step{(towards.x + across.x * slant) * 0.1f, 0, (towards.z + across.z * slant) * 0.1f};
        bool hit = false;
        for (int i = 0; i < 400; ++i) {
          Vec3 next{};
          hit |= bw::CollideAndSlide(at, Vec3{at.x + step.x, at.y, at.z + step.z}, {r, r, r}, &next, 5) == 1;
          at = next;
          ASSERT_TRUE(Inside(at, r)) << "wall " << wall << ", offset " << offset << ", slant " << slant << ", step " << i;
        }
        ++paths, stopped += hit;
      }
    }
  }
  EXPECT_EQ(stopped, paths);
}

// A sphere dropped from below the ceiling comes to rest on the floor's
// polygons, on every tile and on the seams between them (away from the
// pillar, which rounds the corner (+x, +z) with a radius of 22.27 about
// (7.42, 7.42)).
TEST_F(HallProbes, ASphereDroppedOntoTheFloorRestsOnIt) {
  const float axis = 256 * bm::kMapToEngine, pillar = 768 * bm::kMapToEngine;
  for (const Vec3 radii : {Vec3{0.5f, 0.5f, 0.5f}, Vec3{0.6f, 1.2f, 0.6f}}) {
    for (float x = -27.5f; x <= 27.5f; x += 2.75f)
      for (float z = -27.5f; z <= 27.5f; z += 2.75f) {
        if (x > axis && z > axis && std::hypot(x - axis, z - axis) > pillar - 2.0f) continue;
        Vec3 at{x, 12.0f, z};
        for (int i = 0; i < 200; ++i) {
          Vec3 next{};
          bw::CollideAndSlide(at, Vec3{at.x, at.y - 0.1f, at.z}, radii, &next, 5);
          at = next;
        }
        EXPECT_NEAR(at.y, radii.y, 0.01f) << x << ", " << z << " radius " << radii.y;
        EXPECT_NEAR(at.x, x, 1e-3f) << z;
        EXPECT_NEAR(at.z, z, 1e-3f) << x;
      }
  }
}

// A long sweep into a wall beside a corner: the straight path leaves the hall
// through the wall long before it could reach the corner's leaf, but the
// slide along the wall runs into the corner. The slide meets the corner's
// faces and the sweep ends inside.
TEST_F(HallProbes, ALongSweepSlidingIntoACornerEndsInside) {
  struct Case {
    const char* corner;
    Vec3 start, end;
  } cases[] = {
      {"the pillar's corner (+x, +z)", {25, 2, -8}, {90, 2, 45}},
      {"the corner (+x, -z)", {25, 2, 8}, {90, 2, -45}},
      {"the corner (-x, +z)", {-25, 2, -8}, {-90, 2, 45}},
      {"the corner (+x, -z) along the other wall", {-8, 2, -25}, {45, 2, -90}},
  };
  for (const Case& c : cases) {
    for (const Vec3 radii : {Vec3{1, 1, 1}, Vec3{1, 1.5f, 1}}) {
      Vec3 result{};
      EXPECT_EQ(bw::CollideAndSlide(c.start, c.end, radii, &result, bw::kSweepDepthLimit), 1) << c.corner;
      EXPECT_TRUE(Inside(result, 1.0f)) << c.corner << ", radii y " << radii.y;
    }
  }
}

}  // namespace

namespace {

namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;
using platform::math::Vec3;

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot3(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rolling terrain as the compilers write it: one polygon face per half, each
// a grid of vertices in rows with its surface as index triangles, and vertex
// normals smoothed over the hills (the gradient's normal). The first vertex of
// each face sits on a steep flank, so its normal is far off most of the
// face's triangles.
class TerrainProbes : public ::testing::Test {
 protected:
  static constexpr int kCells = 12;
  static constexpr float kCell = 48;  // map units
  static float Height(float x, float y) {
    return 90.0f * std::sin(x / 70.0f) * std::cos(y / 90.0f) + 40.0f * std::sin((x + y) / 45.0f);
  }
  void SetUp() override {
    bspworld_test::Map m;
    const int32_t texture = m.Texture("textures/terrain/grass");
    m.Plane(1, 0, 0, 0);
    const float half = kCells * kCell / 2;
    std::vector<int32_t> faces;
    for (int part = 0; part < 2; ++part) {
      // The face's columns: its half of the terrain, with the shared seam.
      const int columns = kCells / 2 + 1, rows = kCells + 1;
      const float x0 = -half + part * (kCells / 2) * kCell;
      int32_t first = -1;
      for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
          const float x = x0 + i * kCell, y = -half + j * kCell, z = Height(x, y);
          const float e = 0.5f;
          const float gx = (Height(x + e, y) - Height(x - e, y)) / (2 * e);
          const float gy = (Height(x, y + e) - Height(x, y - e)) / (2 * e);
          const float l = std::sqrt(gx * gx + gy * gy + 1);
          const int32_t v = m.Vertex(x, y, z, -gx / l, -gy / l, 1 / l, x / 128, y / 128);
          if (first < 0) first = v;
          mapPoints.push_back({x, y, z});
        }
      std::vector<int32_t> indices;
      for (int j = 0; j < kCells; ++j)
        for (int i = 0; i + 1 < columns; ++i) {
          const int32_t a = j * columns + i, b = a + 1, c = a + columns, d = c + 1;
          // Clockwise seen from above, as the compilers wind a front face.
          for (int32_t k : {a, c, d, a, d, b}) indices.push_back(k);
        }
      faces.push_back(m.IndexedPolygon(texture, first, columns * rows, indices, {0, 0, 1}));
      for (size_t k = 0; k < indices.size(); k += 3) {
        auto corner = [&](int32_t index) {
          const auto& p = mapPoints[mapPoints.size() - static_cast<size_t>(columns * rows) + index];
          return Vec3{p[0] * bm::kMapToEngine, p[2] * bm::kMapToEngine, p[1] * bm::kMapToEngine};
        };
        triangles.push_back({corner(indices[k]), corner(indices[k + 1]), corner(indices[k + 2])});
      }
    }
    m.Node(0, -1, -2, {-4096, -4096, -4096}, {4096, 4096, 4096});
    m.Leaf(0, {-4096, -4096, -4096}, {4096, 4096, 4096}, faces);
    m.Leaf(-1, {5000, 5000, 5000}, {5001, 5001, 5001}, {});
    bm::Shaders().Clear();
    ASSERT_EQ(bm::ParseBSPWorld(m.Build()), 1);
  }
  void TearDown() override { bm::ReleaseBSPWorld(); }

  // The terrain's height under an engine point, from the triangle below it.
  float SurfaceBelow(Vec3 at) const {
    for (const auto& t : triangles) {
      const Vec3 a{t[0].x, 0, t[0].z}, b{t[1].x, 0, t[1].z}, c{t[2].x, 0, t[2].z}, p{at.x, 0, at.z};
      const Vec3 q = engine::world::NearestPointOnTriangle(p, a, b, c);
      if (std::fabs(q.x - p.x) > 1e-5f || std::fabs(q.z - p.z) > 1e-5f) continue;
      // Barycentric height on the flat triangle.
      const float area = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
      const float wb = ((p.x - a.x) * (c.z - a.z) - (c.x - a.x) * (p.z - a.z)) / area;
      const float wc = ((b.x - a.x) * (p.z - a.z) - (p.x - a.x) * (b.z - a.z)) / area;
      return t[0].y + wb * (t[1].y - t[0].y) + wc * (t[2].y - t[0].y);
    }
    return -1e9f;
  }
  // The centre's distance to the nearest triangle of the terrain.
  float Clearance(Vec3 at) const {
    float best = 1e9f;
    for (const auto& t : triangles) {
      const Vec3 q = engine::world::NearestPointOnTriangle(at, t[0], t[1], t[2]);
      best = std::min(best, std::sqrt(Dot3(Sub(at, q), Sub(at, q))));
    }
    return best;
  }
  ::testing::AssertionResult OnTop(Vec3 at, float r) const {
    const float surface = SurfaceBelow(at), clearance = Clearance(at);
    if (at.y > surface && clearance >= r - 0.002f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << at.x << ", " << at.y << ", " << at.z << ") with the surface at "
                                         << surface << " and a clearance of " << clearance;
  }

  std::vector<std::array<float, 3>> mapPoints;
  std::vector<std::array<Vec3, 3>> triangles;
};

TEST_F(TerrainProbes, TheFixtureHasVertexNormalsFarOffItsTriangles) {
  const auto& w = bm::World();
  ASSERT_EQ(w.faces.size(), 2u);
  for (const auto& f : w.faces) {
    const auto& first = w.vertices[static_cast<size_t>(f.firstVertex)];
    const Vec3 n{first.normal[0], first.normal[1], first.normal[2]};
    float worst = 1;
    for (const auto& t : triangles) {
      Vec3 c{};
      const Vec3 e1 = Sub(t[1], t[0]), e2 = Sub(t[2], t[0]);
      c = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
      worst = std::min(worst, Dot3(c, n) / std::sqrt(Dot3(c, c)));
    }
    EXPECT_LT(worst, std::cos(60.0f * 3.14159265f / 180.0f)) << "some triangle is more than 60 degrees off";
  }
}

// Dropped at 0.2 a frame onto every part of the terrain, hill tops, flanks and
// hollows: the sphere comes to rest on the surface, never below it.
TEST_F(TerrainProbes, ADroppedSphereRestsOnTheTerrain) {
  const float extent = kCells * kCell / 2 * bm::kMapToEngine - 1.0f;
  for (const Vec3 radii : {Vec3{0.5f, 0.5f, 0.5f}, Vec3{0.4f, 0.8f, 0.4f}}) {
    for (float x = -extent; x <= extent; x += extent / 4)
      for (float z = -extent; z <= extent; z += extent / 4) {
        Vec3 at{x, 8.0f, z};
        for (int i = 0; i < 120; ++i) {
          Vec3 next{};
          bw::CollideAndSlide(at, Vec3{at.x, at.y - 0.2f, at.z}, radii, &next, bw::kSweepDepthLimit);
          at = next;
        }
        // An ellipsoid's clearance is at least its smallest radius.
        EXPECT_TRUE(OnTop(at, radii.x)) << "dropped at " << x << ", " << z << " radius " << radii.y;
      }
  }
}

// A walker pressed onto the terrain while it crosses it in small steps, over
// the hills and through the hollows: it stays on the surface all the way.
TEST_F(TerrainProbes, AWalkAcrossStaysOnTheTerrain) {
  constexpr float r = 0.5f;
  const float extent = kCells * kCell / 2 * bm::kMapToEngine - 1.0f;
  for (float lane = -extent; lane <= extent; lane += extent / 3) {
    for (const Vec3 heading : {Vec3{1, 0, 0}, Vec3{0, 0, 1}, Vec3{0.7f, 0, -0.7f}}) {
      Vec3 at{lane * heading.z - extent * heading.x, 8.0f, lane * heading.x - extent * heading.z};
      at.x = std::clamp(at.x, -extent, extent), at.z = std::clamp(at.z, -extent, extent);
      for (int i = 0; i < 80; ++i) {  // settle first
        Vec3 next{};
        bw::CollideAndSlide(at, Vec3{at.x, at.y - 0.2f, at.z}, {r, r, r}, &next, bw::kSweepDepthLimit);
        at = next;
      }
      for (int i = 0; i < 250 && std::fabs(at.x) < extent && std::fabs(at.z) < extent; ++i) {
        Vec3 next{};
        bw::CollideAndSlide(at, Vec3{at.x + heading.x * 0.1f, at.y - 0.1f, at.z + heading.z * 0.1f}, {r, r, r}, &next,
                            bw::kSweepDepthLimit);
        at = next;
        ASSERT_TRUE(OnTop(at, r)) << "lane " << lane << ", heading " << heading.x << " " << heading.z << ", step " << i;
      }
    }
  }
}

}  // namespace
