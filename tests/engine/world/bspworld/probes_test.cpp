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
