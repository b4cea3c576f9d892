// Collision probes through a small room: a floor and one wall, swept as
// spheres and ellipsoids, with the cameras and objects read and placed
// through fake position entries.
#include "engine/world/bspworld/probes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

#include "engine/world/bspmap/shader_script.h"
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
