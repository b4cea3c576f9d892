#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "engine/collision/sphere_index.h"

namespace collision_test {
namespace {

namespace cl = engine::collision;
using cl::Vector3;

// The segment from s to s + d passes within r of c (worked in double).
bool Reaches(const Vector3& s, const Vector3& d, const Vector3& c, double r) {
  const double px = c.x - s.x, py = c.y - s.y, pz = c.z - s.z;
  const double dd = double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z;
  double t = dd > 0 ? (px * d.x + py * d.y + pz * d.z) / dd : 0.0;
  t = std::fmin(1.0, std::fmax(0.0, t));
  const double qx = px - t * d.x, qy = py - t * d.y, qz = pz - t * d.z;
  return qx * qx + qy * qy + qz * qz <= r * r;
}

std::vector<int32_t> Ask(const cl::SphereIndex& index, Vector3 s, Vector3 d, float grow) {
  std::vector<int32_t> places;
  index.Query(s, d, grow, places);
  return places;
}

bool Holds(const std::vector<int32_t>& places, int32_t place) {
  return std::binary_search(places.begin(), places.end(), place);
}

// Spheres of many sizes in a crowded box and segments of every length and
// direction, axis-aligned ones among them: every sphere the segment reaches
// is in the answer, and the answer runs in ascending order without repeats.
TEST(SphereIndexTest, TheAnswerHoldsEverySphereTheSegmentReaches) {
  std::mt19937 random(31);
  std::uniform_real_distribution<float> across(-50.0f, 50.0f), size(0.0f, 6.0f), unit(-1.0f, 1.0f);
  std::vector<cl::IndexedSphere> spheres(700);
  for (size_t i = 0; i < spheres.size(); ++i) {
    spheres[i].centre = {across(random), across(random) * 0.2f, across(random)};
    spheres[i].radius = i % 7 == 0 ? -size(random) : size(random);  // a negative radius reaches as far
  }
  spheres[5] = spheres[6];  // two at one place
  spheres[9].radius = 0.0f;
  cl::SphereIndex index;
  index.Build(spheres);
  ASSERT_EQ(index.Size(), 700);
  int64_t reached = 0, answered = 0;
  for (int q = 0; q < 3000; ++q) {
    Vector3 s{across(random), across(random) * 0.3f, across(random)};
    const float length = q % 3 == 0 ? 0.5f : 80.0f;
    Vector3 d{unit(random) * length, unit(random) * length, unit(random) * length};
    if (q % 5 == 0) d = {0, -length, 0};  // straight down
    if (q % 11 == 0) d = {length, 0, 0};
    if (q == 7) s = spheres[9].centre, d = {0, 0, 0};  // a point on a sphere of no size
    const float grow = q % 2 == 0 ? 0.0f : 1.5f;
    const std::vector<int32_t> places = Ask(index, s, d, grow);
    for (size_t k = 1; k < places.size(); ++k) ASSERT_LT(places[k - 1], places[k]);
    for (int32_t i = 0; i < 700; ++i) {
      const cl::IndexedSphere& sphere = spheres[static_cast<size_t>(i)];
      if (!Reaches(s, d, sphere.centre, std::fabs(sphere.radius) + grow)) continue;
      ++reached;
      ASSERT_TRUE(Holds(places, i)) << "query " << q << " sphere " << i;
    }
    answered += static_cast<int64_t>(places.size());
  }
  EXPECT_GT(reached, 1000);
  // The tree passes over most of what a segment does not reach.
  EXPECT_LT(answered, 3 * reached + 3000);
}

TEST(SphereIndexTest, ValuesThatAreNotFiniteAreNeverPassedOver) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<cl::IndexedSphere> spheres;
  for (int i = 0; i < 40; ++i) spheres.push_back({{static_cast<float>(i) * 10.0f, 0, 0}, 1.0f});
  spheres[3].centre.y = nan;
  spheres[17].radius = inf;
  spheres[30].centre.z = -inf;
  cl::SphereIndex index;
  index.Build(spheres);
  // A short segment far from every finite sphere still gets the three.
  EXPECT_EQ(Ask(index, {5, 100, 5}, {0, 1, 0}, 0.0f), (std::vector<int32_t>{3, 17, 30}));
  EXPECT_EQ(Ask(index, {0, 0, 0}, {0.5f, 0, 0}, 0.0f), (std::vector<int32_t>{0, 3, 17, 30}));
  // A query that is not finite gets every place.
  for (const auto& [s, d, grow] : {std::tuple<Vector3, Vector3, float>{{nan, 0, 0}, {1, 0, 0}, 0.0f},
                                   {{0, 0, 0}, {inf, 0, 0}, 0.0f},
                                   {{0, 0, 0}, {1, 0, 0}, nan}}) {
    EXPECT_EQ(Ask(index, s, d, grow).size(), 40u);
  }
  cl::SphereIndex empty;
  empty.Build({});
  EXPECT_TRUE(Ask(empty, {0, 0, 0}, {1, 1, 1}, 1.0f).empty());
}

}  // namespace
}  // namespace collision_test
