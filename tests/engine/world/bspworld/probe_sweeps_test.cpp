// Long probe sweeps through maps written as the common compilers write them:
// ramps of odd angles and walls meeting at an edge, each surface split into
// several convex polygons whose surfaces are their own index triangles. Every
// end point is checked against every triangle of the fixture by brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspworld/probes.h"
#include "engine/world/slide.h"
#include "platform/math/math.h"
#include "tests/engine/world/bspworld/map_support.h"

namespace {

namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;
using platform::math::Vec3;

constexpr float kDegree = 3.14159265f / 180.0f;

Vec3 SweepSub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float SweepDot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 SweepCross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// Map axes (z up) to engine axes (y up), in engine units.
Vec3 EngineAxes(const std::array<float, 3>& m) {
  return {m[0] * bm::kMapToEngine, m[2] * bm::kMapToEngine, m[1] * bm::kMapToEngine};
}

// A map built face by face as a compiler writes it, keeping every triangle in
// engine units for the brute-force checks.
struct PolygonMap {
  bspworld_test::Map map;
  int32_t texture = map.Texture("textures/base/concrete");
  std::vector<int32_t> faces;
  std::vector<std::array<Vec3, 3>> triangles;

  // A convex polygon from its corners (map units) in order around it, with
  // its front towards `front` (map axes). Its vertices are written starting
  // at corner `rotate` and its surface is the fan of index triangles over
  // them, wound clockwise seen from the front as the compilers wind it.
  void Polygon(std::vector<std::array<float, 3>> corners, std::array<float, 3> front, size_t rotate = 0) {
    std::rotate(corners.begin(), corners.begin() + static_cast<std::ptrdiff_t>(rotate % corners.size()), corners.end());
    // The winding from the whole fan: a corner in the middle of an edge
    // makes some fan triangles flat.
    Vec3 area{0, 0, 0};
    for (size_t k = 1; k + 1 < corners.size(); ++k) {
      const Vec3 a = EngineAxes(corners[0]), b = EngineAxes(corners[k]), c = EngineAxes(corners[k + 1]);
      const Vec3 x = SweepCross(SweepSub(b, a), SweepSub(c, a));
      area = {area.x + x.x, area.y + x.y, area.z + x.z};
    }
    const Vec3 wanted{front[0], front[2], front[1]};
    if (SweepDot(area, wanted) < 0) std::reverse(corners.begin() + 1, corners.end());
    int32_t first = -1;
    for (const auto& p : corners) {
      const int32_t v = map.Vertex(p[0], p[1], p[2], front[0], front[1], front[2], p[0] / 128, p[1] / 128);
      if (first < 0) first = v;
    }
    std::vector<int32_t> indices;
    for (int32_t k = 1; k + 1 < static_cast<int32_t>(corners.size()); ++k) {
      indices.insert(indices.end(), {0, k, k + 1});
      triangles.push_back({EngineAxes(corners[0]), EngineAxes(corners[static_cast<size_t>(k)]),
                           EngineAxes(corners[static_cast<size_t>(k) + 1])});
    }
    faces.push_back(map.IndexedPolygon(texture, first, static_cast<int32_t>(corners.size()), indices, front));
    faceCorners.emplace_back();
    for (const auto& p : corners) faceCorners.back().push_back(EngineAxes(p));
  }
  // A flat sheet point(u, v) (map units) over the cuts us x vs, split into
  // convex pieces: quads, pairs of triangles and pentagons with a corner in
  // the middle of an edge.
  template <typename Point>
  void Sheet(const std::vector<float>& us, const std::vector<float>& vs, Point point, std::array<float, 3> front) {
    size_t piece = 0;
    for (size_t i = 0; i + 1 < us.size(); ++i)
      for (size_t j = 0; j + 1 < vs.size(); ++j, ++piece) {
        const float u0 = us[i], u1 = us[i + 1], v0 = vs[j], v1 = vs[j + 1];
        const std::array<float, 3> c[4] = {point(u0, v0), point(u1, v0), point(u1, v1), point(u0, v1)};
        if (piece % 3 == 1) {
          Polygon({c[0], c[1], c[2]}, front, piece);
          Polygon({c[0], c[2], c[3]}, front, piece + 1);
        } else if (piece % 3 == 2) {
          Polygon({c[0], point((u0 + u1) / 2, v0), c[1], c[2], c[3]}, front, piece);
        } else {
          Polygon({c[0], c[1], c[2], c[3]}, front, piece);
        }
      }
  }
  // Two leaves split across x at `split` (map units), each holding the faces
  // whose boxes reach into it, under one node.
  std::vector<uint8_t> Build(int32_t split) {
    map.Plane(1, 0, 0, static_cast<float>(split));
    std::vector<int32_t> front, back;
    for (size_t f = 0; f < faces.size(); ++f) {
      float lo = 1e9f, hi = -1e9f;
      for (const Vec3& p : faceCorners[f]) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
      if (hi / bm::kMapToEngine >= static_cast<float>(split) - 1) front.push_back(faces[f]);
      if (lo / bm::kMapToEngine <= static_cast<float>(split) + 1) back.push_back(faces[f]);
    }
    const std::array<int32_t, 3> lo{-8192, -8192, -8192}, hi{8192, 8192, 8192};
    map.Node(0, -1, -2, lo, hi);
    map.Leaf(0, {split - 1, lo[1], lo[2]}, hi, front);
    map.Leaf(1, lo, {split + 1, hi[1], hi[2]}, back);
    return map.Build();
  }
  // The engine corners of each face, for the leaves.
  std::vector<std::vector<Vec3>> faceCorners;
};

// The centre's distance to the nearest triangle.
float NearestFaceDistance(const PolygonMap& m, Vec3 at) {
  float best = 1e9f;
  for (const auto& t : m.triangles) {
    const Vec3 q = engine::world::NearestPointOnTriangle(at, t[0], t[1], t[2]);
    best = std::min(best, std::sqrt(SweepDot(SweepSub(at, q), SweepSub(at, q))));
  }
  return best;
}

// The point `length` from `start` along `direction` (of any length).
Vec3 PointAlong(Vec3 start, Vec3 direction, float length) {
  const float l = std::sqrt(SweepDot(direction, direction));
  return {start.x + direction.x / l * length, start.y + direction.y / l * length, start.z + direction.z / l * length};
}

std::string VecText(Vec3 v) {
  return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

class SweepProbes : public ::testing::Test {
 protected:
  void SetUp() override { bm::Shaders().Clear(); }
  void TearDown() override { bm::ReleaseBSPWorld(); }
  void Load(PolygonMap& m, int32_t split) {
    fixture = &m;
    ASSERT_EQ(bm::ParseBSPWorld(m.Build(split)), 1);
  }
  // A sphere of radius r at `at` keeps its radius off every triangle, less
  // twice the distance a sweep keeps.
  ::testing::AssertionResult Clear(Vec3 at, float r) const {
    const float c = NearestFaceDistance(*fixture, at);
    if (c >= r - 0.002f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << VecText(at) << " is " << c << " from the nearest face";
  }
  PolygonMap* fixture = nullptr;
};

// ---- A ramp of 37 degrees ----
// A floor, a ramp rising along +x from x = 0 to 768 (map units) at 37
// degrees and a plateau on top, 8,192 wide, each split into convex pieces.
constexpr float kRampRun = 768;
const float kRampTan = std::tan(37 * kDegree);
float RampGround(float engineX) {
  return std::clamp(engineX, 0.0f, kRampRun * bm::kMapToEngine) * kRampTan;
}
void BuildRamp(PolygonMap& m) {
  const float top = kRampRun * kRampTan;
  m.Sheet({-1536, -700, 0}, {-4096, -200, 4096}, [](float u, float v) { return std::array<float, 3>{u, v, 0}; },
          {0, 0, 1});
  m.Sheet({0, 170, 330, 520, kRampRun}, {-4096, -350, 260, 4096},
          [](float u, float v) { return std::array<float, 3>{u, v, u * kRampTan}; },
          {-std::sin(37 * kDegree), 0, std::cos(37 * kDegree)});
  m.Sheet({kRampRun, 1200, 2600, 4600}, {-4096, 0, 4096},
          [top](float u, float v) { return std::array<float, 3>{u, v, top}; }, {0, 0, 1});
}

// Sweeps of growing length from the floor into the ramp, head-on, slanting,
// pressed down and from above: each one whose requested end lies in the
// ground meets a face, and every one ends in front of the ramp, however far
// beyond it the requested end lies.
TEST_F(SweepProbes, RampSweepsOfGrowingLengthStopOnTheRamp) {
  PolygonMap m;
  BuildRamp(m);
  Load(m, 384);
  struct Case {
    const char* what;
    Vec3 start, direction;
  } cases[] = {
      {"head-on", {-3, 1.0f, 0}, {1, 0, 0}},
      {"slanting", {-3, 1.0f, 2}, {0.8f, 0, -0.6f}},
      {"slanting the other way", {-3, 1.0f, -1}, {0.6f, 0, 0.8f}},
      {"glancing", {-1, 1.0f, -20}, {0.25f, 0, 1}},
      {"pressed down", {-3, 1.0f, 0.5f}, {1, -0.3f, 0.1f}},
      {"falling onto it", {6, 12, -3}, {0.2f, -1, 0.1f}},
      {"climbing less steeply than the ramp", {-2, 1.0f, 4}, {0.8f, 0.5f, -0.1f}},
      {"over the top edge", {14, 16, 3}, {1, -0.35f, 0.2f}},
      {"down past the top edge", {20.07f, 19.11f, -1.18f}, {3.38f, -3.07f, 1.19f}},
      {"down past the top edge, slanting", {21.19f, 17.79f, -2.74f}, {3.29f, -2.36f, -2.23f}},
      {"down past the top edge, across", {19.72f, 18.91f, -2.7f}, {4.49f, -3.34f, 5.28f}},
      {"down from the plateau", {27, 18.2f, 1}, {-1, -0.2f, 0.05f}},
  };
  const float lengths[] = {4.80f, 4.85f, 4.90f, 5.0f, 6.0f, 8.0f, 12.0f, 20.0f, 30.0f, 40.0f, 60.0f, 100.0f};
  for (const Vec3 radii : {Vec3{0.5f, 0.5f, 0.5f}, Vec3{0.4f, 0.9f, 0.4f}}) {
    for (const Case& c : cases) {
      for (float length : lengths) {
        const Vec3 end = PointAlong(c.start, c.direction, length);
        Vec3 result{};
        const int32_t hit = bw::CollideAndSlide(c.start, end, radii, &result, bw::kSweepDepthLimit);
        const std::string what = std::string(c.what) + ", length " + std::to_string(length) + ", radius y " +
                                 std::to_string(radii.y) + ": " + VecText(result);
        if (end.y - radii.y < RampGround(end.x) || !Clear(end, radii.x)) {
          EXPECT_EQ(hit, 1) << what;
        }
        EXPECT_GT(result.y, RampGround(result.x)) << what << " behind the ramp";
        EXPECT_TRUE(Clear(result, radii.x)) << what;
      }
    }
  }
}

// ---- An acute corner ----
// A floor and two walls 512 high meeting at the origin (map units) at 70
// degrees: wall A on x = 0 facing -x, wall B running from the corner
// towards (-sin 70, -cos 70), each split into convex pieces.
const Vec3 kWallBNormal{std::cos(70 * kDegree), 0, -std::sin(70 * kDegree)};  // engine axes
void BuildCorner(PolygonMap& m) {
  m.Sheet({-1600, -900, -300, 200}, {-1600, -800, 0, 200},
          [](float u, float v) { return std::array<float, 3>{u, v, 0}; }, {0, 0, 1});
  m.Sheet({0, 300, 700, 1100, 1536}, {0, 200, 512}, [](float u, float v) { return std::array<float, 3>{0, -u, v}; },
          {-1, 0, 0});
  const float bx = -std::sin(70 * kDegree), by = -std::cos(70 * kDegree);
  m.Sheet({0, 250, 640, 1000, 1536}, {0, 300, 512},
          [bx, by](float u, float v) { return std::array<float, 3>{bx * u, by * u, v}; },
          {kWallBNormal.x, kWallBNormal.z, 0});
}

// Long sweeps that hit one wall and slide along it into the other, flat or
// pressed onto the floor: the end is never beyond either wall.
TEST_F(SweepProbes, SlidesIntoAPolygonCornerNeverPassAWall) {
  PolygonMap m;
  BuildCorner(m);
  Load(m, -300);
  struct Case {
    const char* what;
    Vec3 start, direction;
  } cases[] = {
      {"into wall A, sliding into the corner", {-6, 1, -30}, {1, 0, 0.6f}},
      {"into wall A steeply", {-8, 1, -20}, {1, 0, 0.15f}},
      {"into wall B, sliding into the corner", {-20, 1, -12}, {0.3f, 0, 1}},
      {"into wall B, pressed down", {-20, 1, -12}, {0.5f, -0.4f, 1}},
      {"straight into the corner", {-15, 1, -20}, {0.6f, 0, 0.8f}},
      {"into the corner from above", {-6, 8, -12}, {0.5f, -0.7f, 0.6f}},
      {"along wall A towards the corner", {-1.2f, 1, -30}, {0.02f, 0, 1}},
  };
  const float lengths[] = {5.0f, 10.0f, 17.0f, 25.0f, 31.0f, 40.0f, 60.0f, 100.0f};
  for (const Vec3 radii : {Vec3{0.5f, 0.5f, 0.5f}, Vec3{1, 1, 1}, Vec3{0.5f, 1.2f, 0.5f}}) {
    for (const Case& c : cases) {
      for (float length : lengths) {
        const Vec3 end = PointAlong(c.start, c.direction, length);
        Vec3 result{};
        bw::CollideAndSlide(c.start, end, radii, &result, bw::kSweepDepthLimit);
        const std::string what = std::string(c.what) + ", length " + std::to_string(length) + ", radius y " +
                                 std::to_string(radii.y) + ": " + VecText(result);
        EXPECT_GE(-result.x, radii.x - 0.002f) << what << " beyond wall A";
        EXPECT_GE(SweepDot(result, kWallBNormal), radii.x - 0.002f) << what << " beyond wall B";
        EXPECT_GE(result.y, radii.y - 0.002f) << what << " below the floor";
      }
    }
  }
}

// The same walls turned outwards: a pillar's corner of 70 degrees, the
// solid between the walls.
void BuildOutsideCorner(PolygonMap& m) {
  m.Sheet({-1600, -900, -300, 200, 900, 1600}, {-1600, -800, 0, 200, 900, 1600},
          [](float u, float v) { return std::array<float, 3>{u, v, 0}; }, {0, 0, 1});
  m.Sheet({0, 300, 700, 1100, 1536}, {0, 200, 512}, [](float u, float v) { return std::array<float, 3>{0, -u, v}; },
          {1, 0, 0});
  const float bx = -std::sin(70 * kDegree), by = -std::cos(70 * kDegree);
  m.Sheet({0, 250, 640, 1000, 1536}, {0, 300, 512},
          [bx, by](float u, float v) { return std::array<float, 3>{bx * u, by * u, v}; },
          {-kWallBNormal.x, -kWallBNormal.z, 0});
}

// Sweeps of growing length that meet the pillar at its corner edge, climbing
// and dropping, and slide along or around it: none ends inside the pillar
// below its top.
TEST_F(SweepProbes, SweepsAtAPolygonPillarsCornerNeverEndInsideIt) {
  PolygonMap m;
  BuildOutsideCorner(m);
  Load(m, -300);
  const float top = 512 * bm::kMapToEngine;
  struct Case {
    const char* what;
    Vec3 start, direction;
  } cases[] = {
      {"dropping onto the edge", {1.93f, 4.71f, 3.18f}, {-3.9f, -3.71f, -5.23f}},
      {"climbing at the edge", {3.76f, 2.33f, 2.69f}, {-5.43f, 1.82f, -3.8f}},
      {"from afar at the edge", {13.63f, 3.59f, 16.96f}, {-15.11f, 2.68f, -18.87f}},
      {"climbing steeply at the edge", {6.95f, 3.61f, 5.84f}, {-10.75f, 6.09f, -8.28f}},
      {"along wall A round the corner", {1.5f, 1.2f, -20}, {-0.1f, 0, 1}},
      {"along wall B round the corner", {-20, 1.2f, -3}, {1, 0, 0.2f}},
  };
  const float lengths[] = {4.8f, 6.0f, 8.0f, 12.0f, 20.0f, 31.0f, 40.0f};
  for (const Vec3 radii : {Vec3{1, 1, 1}, Vec3{1, 0.5f, 1}, Vec3{0.5f, 0.5f, 0.5f}}) {
    for (const Case& c : cases) {
      for (float length : lengths) {
        const Vec3 end = PointAlong(c.start, c.direction, length);
        Vec3 result{};
        bw::CollideAndSlide(c.start, end, radii, &result, bw::kSweepDepthLimit);
        const std::string what = std::string(c.what) + ", length " + std::to_string(length) + ", radii " +
                                 VecText(radii) + ": " + VecText(result);
        const bool belowTop = result.y < top + radii.y;
        EXPECT_FALSE(belowTop && -result.x > 0 && SweepDot(result, kWallBNormal) > 0) << what << " inside the pillar";
        EXPECT_TRUE(Clear(result, std::min(radii.x, radii.y))) << what;
        EXPECT_GE(result.y, radii.y - 0.002f) << what << " below the floor";
      }
    }
  }
}

// ---- A ledge above a slope ----
// An upper floor 400 high (map units) up to x = 0, a slope of 50 degrees down
// from its edge and a lower floor from the slope's foot on, each split into
// convex pieces.
const float kLedge = 400, kSlopeFoot = 400 / std::tan(50 * kDegree);
void BuildLedge(PolygonMap& m) {
  m.Sheet({-1536, -800, -250, 0}, {-1024, -300, 400, 1024},
          [](float u, float v) { return std::array<float, 3>{u, v, kLedge}; }, {0, 0, 1});
  m.Sheet({0, 120, kSlopeFoot}, {-1024, -100, 1024},
          [](float u, float v) { return std::array<float, 3>{u, v, kLedge - u * std::tan(50 * kDegree)}; },
          {std::sin(50 * kDegree), 0, std::cos(50 * kDegree)});
  m.Sheet({kSlopeFoot, 700, 1536}, {-1024, 300, 1024}, [](float u, float v) { return std::array<float, 3>{u, v, 0}; },
          {0, 0, 1});
}

// Drops of 1,034 map units in one sweep onto the ledge, its edge, the slope
// and the floor below: each ends resting on something, so that a further
// short drop meets a face at once, and never inside the ground.
TEST_F(SweepProbes, ALongDropBesideASlopeEndsResting) {
  PolygonMap m;
  BuildLedge(m);
  Load(m, 0);
  const float drop = 1034 * bm::kMapToEngine;
  for (const Vec3 radii : {Vec3{0.5f, 0.5f, 0.5f}, Vec3{0.4f, 0.9f, 0.4f}}) {
    for (float x = -4; x <= 14; x += 0.25f)
      for (float z : {-7.3f, 0.3f, 4.1f}) {
        for (float slant : {0.0f, 0.08f}) {
          const Vec3 start{x, 25, z};
          const Vec3 end{x + slant * drop, 25 - drop, z};
          Vec3 result{};
          bw::CollideAndSlide(start, end, radii, &result, bw::kSweepDepthLimit);
          const std::string what = "dropped at " + VecText(start) + " slant " + std::to_string(slant) +
                                   ", radius y " + std::to_string(radii.y) + ": " + VecText(result);
          EXPECT_TRUE(Clear(result, radii.x)) << what;
          Vec3 further{};
          const Vec3 below{result.x, result.y - 0.05f, result.z};
          EXPECT_EQ(bw::CollideAndSlide(result, below, radii, &further, bw::kSweepDepthLimit), 1)
              << what << " in the air";
          EXPECT_GT(further.y, below.y + 0.004f) << what << " fell on";
        }
      }
  }
}

}  // namespace
