// The sphere-against-faces contact test looks at each face's plane before it
// carries the face's corners over; a face whose plane is out of reach is
// passed over. These cases put spheres everywhere around sets of faces
// under the maps the library makes (turned, moved, stretched unevenly, far
// from the origin) and check that the answer is the one the full test gives.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "collision_test_support.h"
#include "engine/collision/shapes.h"

namespace engine::collision {
namespace {

// A small deterministic generator: values in [lo, hi).
struct Numbers {
  uint32_t x;
  float Next(float lo, float hi) {
    x = x * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(x >> 8) / static_cast<float>(1u << 24);
  }
  Vector3 Point(float lo, float hi) { return {Next(lo, hi), Next(lo, hi), Next(lo, hi)}; }
};

enum class FaceKind { kScattered, kSlivers, kTiny, kBoxWalls };

std::vector<std::array<Vector3, 3>> MakeTriangles(FaceKind kind, Numbers& n) {
  std::vector<std::array<Vector3, 3>> t;
  switch (kind) {
    case FaceKind::kScattered:
      for (int i = 0; i < 40; ++i) {
        const Vector3 a = n.Point(-6, 6);
        t.push_back({a, a + n.Point(-3, 3), a + n.Point(-3, 3)});
      }
      break;
    case FaceKind::kSlivers:
      // Long thin faces: two long sides and one very short one.
      for (int i = 0; i < 40; ++i) {
        const Vector3 a = n.Point(-6, 6), far = n.Point(-6, 6);
        t.push_back({a, a + n.Point(-0.002f, 0.002f), far});
      }
      break;
    case FaceKind::kTiny:
      for (int i = 0; i < 40; ++i) {
        const Vector3 a = n.Point(-4, 4);
        t.push_back({a, a + n.Point(-0.08f, 0.08f), a + n.Point(-0.08f, 0.08f)});
      }
      break;
    case FaceKind::kBoxWalls: {
      // A house's walls and roof: large faces on a few planes.
      const float x = 5, y = 3, z = 4;
      const Vector3 c[8] = {{-x, 0, -z}, {x, 0, -z}, {x, y, -z}, {-x, y, -z},
                            {-x, 0, z},  {x, 0, z},  {x, y, z},  {-x, y, z}};
      const int quads[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
      for (const auto& q : quads) {
        t.push_back({c[q[0]], c[q[1]], c[q[2]]});
        t.push_back({c[q[0]], c[q[2]], c[q[3]]});
      }
      break;
    }
  }
  return t;
}

enum class MapKind { kIdentity, kTurnedAndMoved, kStretched, kFarAway, kShrunk };

CollisionMatrix MakeMap(MapKind kind) {
  CollisionMatrix m, r, s;
  switch (kind) {
    case MapKind::kIdentity:
      break;
    case MapKind::kTurnedAndMoved:
      MakeCollisionRotation(r, 30, 200, -45);
      MakeCollisionTranslation(m, 3, -2, 7);
      MultiplyCollisionMatrix(m, r, m);
      break;
    case MapKind::kStretched:
      MakeCollisionScale(s, 3.0f, 0.4f, 1.5f);
      MakeCollisionRotation(r, 10, 75, 5);
      MultiplyCollisionMatrix(r, s, m);
      break;
    case MapKind::kFarAway:
      MakeCollisionRotation(r, 0, 123, 0);
      MakeCollisionTranslation(m, 4000, 250, -3000);
      MultiplyCollisionMatrix(m, r, m);
      break;
    case MapKind::kShrunk:
      MakeCollisionScale(m, 0.05f, 0.05f, 0.05f);
      break;
  }
  return m;
}

struct Case {
  const char* name;
  FaceKind faces;
  MapKind map;
  Vector3 scale;  // the sphere's own ratios
  float largest;  // its largest scale
};

TEST(SphereFacesTest, TheFirstLookAtThePlanesKeepsEveryAnswer) {
  const Case cases[] = {
      {"scattered, identity", FaceKind::kScattered, MapKind::kIdentity, {1, 1, 1}, 1.0f},
      {"scattered, turned and moved", FaceKind::kScattered, MapKind::kTurnedAndMoved, {1, 1, 1}, 1.0f},
      {"scattered, stretched", FaceKind::kScattered, MapKind::kStretched, {1, 1, 1}, 1.0f},
      {"scattered, sphere scaled unevenly", FaceKind::kScattered, MapKind::kTurnedAndMoved, {2, 1, 0.5f}, 2.0f},
      {"slivers, identity", FaceKind::kSlivers, MapKind::kIdentity, {1, 1, 1}, 1.0f},
      {"slivers, stretched", FaceKind::kSlivers, MapKind::kStretched, {1, 1, 1}, 1.0f},
      {"tiny faces, turned and moved", FaceKind::kTiny, MapKind::kTurnedAndMoved, {1, 1, 1}, 1.0f},
      {"walls, far from the origin", FaceKind::kBoxWalls, MapKind::kFarAway, {1, 1, 1}, 1.0f},
      {"walls, stretched", FaceKind::kBoxWalls, MapKind::kStretched, {1, 1, 1}, 1.0f},
      {"walls, shrunk", FaceKind::kBoxWalls, MapKind::kShrunk, {1, 1, 1}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Numbers n{static_cast<uint32_t>(std::string(c.name).size() * 7919u)};
    const auto triangles = MakeTriangles(c.faces, n);
    const FaceList faces = collision_test::MakeFaces(triangles);
    const CollisionMatrix map = MakeMap(c.map);
    // Where the faces are after the map: the spheres go around them.
    Vector3 low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
    for (const auto& t : triangles)
      for (const Vector3& v : t) {
        const Vector3 p = TransformCollisionPoint(map, v);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
      }
    const float size = std::max({high.x - low.x, high.y - low.y, high.z - low.z});
    int touched = 0, missed = 0;
    for (int k = 0; k < 3000; ++k) {
      CollisionSphere sphere;
      sphere.radius = n.Next(0.002f, 0.25f) * size;
      // The centre is given in the sphere's own unscaled frame.
      const Vector3 at{n.Next(low.x - 0.3f * size, high.x + 0.3f * size), n.Next(low.y - 0.3f * size, high.y + 0.3f * size),
                       n.Next(low.z - 0.3f * size, high.z + 0.3f * size)};
      sphere.centre = DivideEach(at, c.scale);
      SetSphereFacePlaneCull(false);
      const bool full = sphere.CheckSphereFaces(faces.Head(), c.scale, c.largest, map);
      SetSphereFacePlaneCull(true);
      const bool culled = sphere.CheckSphereFaces(faces.Head(), c.scale, c.largest, map);
      ASSERT_EQ(culled, full) << "sphere " << k << " at " << at.x << ", " << at.y << ", " << at.z << " radius "
                              << sphere.radius;
      (full ? touched : missed) += 1;
    }
    // The placements reach both answers, so the comparison says something.
    EXPECT_GT(touched, 0);
    EXPECT_GT(missed, 0);
  }
}

// Spheres that just reach a face's plane, from both sides and at its corner,
// under a map that moves the faces far away: the margins keep them.
TEST(SphereFacesTest, ASphereThatJustReachesAFaceStillTouchesIt) {
  const FaceList faces = collision_test::MakeFaces({{{{0, 0, 0}, {4, 0, 0}, {0, 0, 4}}}});
  CollisionMatrix map;
  MakeCollisionTranslation(map, 2500, -40, 900);
  const Vector3 one{1, 1, 1};
  struct Probe {
    const char* name;
    Vector3 at;  // before the map
    float radius;
    bool touches;
  };
  const Probe probes[] = {
      {"above the inside, just within", {1, 0.999f, 1}, 1.0f, true},
      {"below the inside, just within", {1, -0.999f, 1}, 1.0f, true},
      {"above the inside, out of reach", {1, 1.01f, 1}, 1.0f, false},
      {"beside the corner, just within", {-0.7f, 0, -0.7f}, 1.0f, true},
      {"beside the corner, out of reach", {-0.8f, 0, -0.8f}, 1.0f, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.name);
    CollisionSphere sphere;
    sphere.radius = p.radius;
    sphere.centre = TransformCollisionPoint(map, p.at);
    for (bool cull : {false, true}) {
      SetSphereFacePlaneCull(cull);
      EXPECT_EQ(sphere.CheckSphereFaces(faces.Head(), one, 1.0f, map), p.touches) << "cull " << cull;
    }
  }
  SetSphereFacePlaneCull(true);
}

}  // namespace
}  // namespace engine::collision
