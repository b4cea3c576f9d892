// Static collision boxes: the line walk and the box move.
#include "engine/world/static_boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/world/slide.h"

namespace {

namespace pm = platform::math;
namespace world = engine::world;

// Checks the static collision boxes, which live in shared state of the world module, so a test
// replaces the whole set through UseBoxes before it queries. Line checks are compared with
// hand-worked tables and, over pseudo-random scenes, with WalkStepByStep, a plain model of the
// same walk. The box move is checked from a table of old and new extents. Results come back in two
// parts: the call returns 0 or 1, and the hit point or slide is then read through getters that
// reflect the latest call, so they must be read before the next one.
struct Box {
  float x1, y1, z1, x2, y2, z2;
};

// Old boxes go first, otherwise those of the previous case would still be hit. Corners are passed
// on unsorted, and a box given high corner first must also be accepted with 1.
void UseBoxes(const std::vector<Box>& boxes) {
  world::DeleteStaticCollisionBoxes();
  for (const Box& b : boxes) EXPECT_EQ(world::MakeStaticCollisionBox(b.x1, b.y1, b.z1, b.x2, b.y2, b.z2), 1);
}

// The walk step by step, each point computed as start + k x step.
struct Walked {
  int32_t result;
  // The last point before contact; on a miss it is the start of the line.
  pm::Vec3 hit;
};
// Reference for CheckStaticLine: finds the first touching point per box, then keeps the smallest
// step number over all boxes, so box order does not matter.
Walked WalkStepByStep(const std::vector<Box>& boxes, pm::Vec3 s, pm::Vec3 e, float radius, float step) {
  Walked out{0, s};
  // Height is left out of the length, so a vertical line has length 0 and returns a miss at its
  // start.
  const float length = std::max(std::fabs(e.x - s.x), std::fabs(e.z - s.z));
  if (!(length > 0.0f)) return out;
  const pm::Vec3 inc{(e.x - s.x) / length, (e.y - s.y) / length, (e.z - s.z) / length};
  if (step <= 0.0f) step = 1.0f;
  // The step size changes only how many points are tried, not their spacing, which stays one unit
  // along the longer of x and z. With length 10, a step of 2 gives 5 points and stops halfway,
  // while 0.5 gives 20 and runs to twice the distance.
  const auto steps = static_cast<int64_t>(std::trunc(std::trunc(length) / step));
  auto at = [&](int64_t k) {
    return pm::Vec3{s.x + static_cast<float>(k) * inc.x, s.y + static_cast<float>(k) * inc.y,
                    s.z + static_cast<float>(k) * inc.z};
  };
  bool touchesStart = false;
  int64_t fewest = 0;
  for (const Box& b : boxes) {
    for (int64_t k = 1; k <= steps; ++k) {
      const pm::Vec3 p = at(k);
      // Bounds are inclusive, so touching counts. The radius widens the test on all three axes: a
      // point at x 5 with radius 0.5 reaches a box starting at 5.5.
      if (b.x2 >= p.x - radius && b.x1 <= p.x + radius && b.z2 >= p.z - radius && b.z1 <= p.z + radius &&
          b.y2 >= p.y - radius && b.y1 <= p.y + radius) {
        // A box already touched at the first point is skipped as an obstacle and does not set the
        // result; it only affects the hit point below.
        if (k == 1) {
          touchesStart = true;
        } else if (out.result == 0 || k < fewest) {
          fewest = k;
          // For the wall at x 5 and radius 0.5, x 4 reaches only 4.5 and x 5 touches, so k is 5
          // and the hit is x 4.
          out.hit = at(k - 1);
          out.result = 1;
        }
        break;
      }
    }
  }
  // This overrides a hit found on another box: the result stays 1, but the point reported is the
  // start.
  if (touchesStart) out.hit = s;
  return out;
}

TEST(StaticLine, Cases) {
  const float inf = INFINITY;
  struct Case {
    const char* what;
    std::vector<Box> boxes;
    pm::Vec3 s, e;
    float radius, step;
    int32_t result;
    pm::Vec3 hit;
  };
  const Box wall{5, 0, -1, 6, 2, 1};
  const Case cases[] = {
      {"along x into a box", {wall}, {0, 1, 0}, {10, 1, 0}, 0.5f, 1, 1, {4, 1, 0}},
      {"backwards along x", {wall}, {10, 1, 0}, {0, 1, 0}, 0.5f, 1, 1, {7, 1, 0}},
      {"a step of zero counts as one", {wall}, {0, 1, 0}, {10, 1, 0}, 0.5f, 0, 1, {4, 1, 0}},
      {"a step of two walks half the line", {{7, 0, -1, 8, 2, 1}}, {0, 1, 0}, {10, 1, 0}, 0.5f, 2, 0, {0, 1, 0}},
      {"a step of a half walks past the end", {{12, 0, -1, 13, 2, 1}}, {0, 1, 0}, {10, 1, 0}, 0.5f, 0.5f, 1,
       {11, 1, 0}},
      {"over the box", {wall}, {0, 3, 0}, {10, 3, 0}, 0.5f, 1, 0, {0, 3, 0}},
      {"vertical line through the box", {wall}, {5.5f, -10, 0}, {5.5f, 10, 0}, 0.5f, 1, 0, {5.5f, -10, 0}},
      {"starting inside", {wall}, {5.5f, 1, 0}, {20, 1, 0}, 0.5f, 1, 0, {5.5f, 1, 0}},
      {"starting inside one, hitting another", {wall, {10, 0, -1, 11, 2, 1}}, {5.5f, 1, 0}, {20, 1, 0}, 0.5f, 1, 1,
       {5.5f, 1, 0}},
      {"the nearer of two boxes, whatever their order", {{8, 0, -1, 9, 2, 1}, wall}, {0, 1, 0}, {10, 1, 0}, 0.5f, 1,
       1, {4, 1, 0}},
      {"no boxes", {}, {0, 1, 0}, {10, 1, 0}, 0.5f, 1, 0, {0, 1, 0}},
      {"corners given high first never overlap", {{6, 2, 1, 5, 0, -1}}, {0, 1, 0}, {10, 1, 0}, 0, 1, 0, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseBoxes(c.boxes);
    EXPECT_EQ(world::CheckStaticLine(c.s.x, c.s.y, c.s.z, c.e.x, c.e.y, c.e.z, c.radius, c.step), c.result);
    EXPECT_FLOAT_EQ(world::GetStaticLineHitX(), c.hit.x);
    EXPECT_FLOAT_EQ(world::GetStaticLineHitY(), c.hit.y);
    EXPECT_FLOAT_EQ(world::GetStaticLineHitZ(), c.hit.z);
  }
  // Non-finite arguments find nothing and keep the last hit point.
  UseBoxes({wall});
  // Leaves a known hit at x 4 for the calls below to preserve. An ordinary miss would move it to
  // the start of the line.
  ASSERT_EQ(world::CheckStaticLine(0, 1, 0, 10, 1, 0, 0.5f, 1), 1);
  // Columns follow the call: start, end, radius, step. The -inf step must be refused before the
  // rule that turns steps of zero or less into 1, or it would hit the wall.
  const float bad[][8] = {{inf, 1, 0, 10, 1, 0, 0.5f, 1}, {0, 1, 0, NAN, 1, 0, 0.5f, 1},
                          {0, 1, 0, 10, 1, 0, NAN, 1}, {0, 1, 0, 10, 1, 0, 0.5f, -inf}};
  for (const auto& a : bad) {
    EXPECT_EQ(world::CheckStaticLine(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), 0);
    EXPECT_EQ(world::ReadStaticLineHitX(), 4.0f);
  }
  world::DeleteStaticCollisionBoxes();
  EXPECT_TRUE(world::StaticCollisionBoxes().empty());
}

TEST(StaticLine, MatchesTheStepByStepWalk) {
  uint32_t seed = 12345;
  auto next = [&](float lo, float hi) {
    // Unsigned arithmetic wraps, so the sequence is the same on every run. The braced initialisers
    // below evaluate left to right, which keeps the order of draws fixed too.
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
  };
  int hits = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<Box> boxes;
    const int count = 1 + round % 4;
    for (int i = 0; i < count; ++i) {
      const pm::Vec3 a{next(-20, 20), next(-5, 5), next(-20, 20)};
      // Sizes are zero or more, so the first corner is not above the second.
      boxes.push_back(Box{a.x, a.y, a.z, a.x + next(0, 6), a.y + next(0, 6), a.z + next(0, 6)});
    }
    const pm::Vec3 s{next(-25, 25), next(-3, 3), next(-25, 25)};
    const pm::Vec3 e{next(-25, 25), next(-3, 3), next(-25, 25)};
    const float radius = next(0, 1.5f);
    const float step = round % 3 == 0 ? next(0.3f, 3) : 1.0f;
    UseBoxes(boxes);
    const Walked expected = WalkStepByStep(boxes, s, e, radius, step);
    SCOPED_TRACE(round);
    ASSERT_EQ(world::CheckStaticLine(s.x, s.y, s.z, e.x, e.y, e.z, radius, step), expected.result);
    // Exact comparison relies on both sides computing start + k x step; adding the step up
    // repeatedly would round differently.
    EXPECT_EQ(world::GetStaticLineHitX(), expected.hit.x);
    EXPECT_EQ(world::GetStaticLineHitY(), expected.hit.y);
    EXPECT_EQ(world::GetStaticLineHitZ(), expected.hit.z);
    hits += expected.result;
  }
  EXPECT_GT(hits, 20);  // the rounds compare hit points too, not only misses
  world::DeleteStaticCollisionBoxes();
}

TEST(StaticLine, LongLinesAndTinyStepsFinish) {
  // Floats near 5e8 lie 32 apart, so neighbouring steps can land on the same point and the hit is
  // checked only to within 64.
  UseBoxes({{5.0e8f, -1, -1, 5.0e8f + 1000, 1, 1}});
  EXPECT_EQ(world::CheckStaticLine(0, 0, 0, 1.0e9f, 0, 0, 0, 1), 1);
  EXPECT_NEAR(world::GetStaticLineHitX(), 5.0e8f, 64);
  // A tiny step asks for more steps than the line has units: the walk goes on past the end.
  UseBoxes({{100, -1, -1, 101, 1, 1}});
  // 10 / 1e-30 is about 1e31 steps, more than int64_t can hold, so the expected point is worked by
  // hand: x 100 touches, x 99 is the hit.
  EXPECT_EQ(world::CheckStaticLine(0, 0, 0, 10, 0, 0, 0, 1.0e-30f), 1);
  EXPECT_EQ(world::GetStaticLineHitX(), 99.0f);
  world::DeleteStaticCollisionBoxes();
}

TEST(StaticBoxMove, PushesOutAlongTheAxisOfEntry) {
  struct Case {
    const char* what;
    std::vector<Box> boxes;
    float oldBox[6], newBox[6];
    int32_t result;
    // The new box's leading face minus the box face it crossed: from -x 0.5 - 0 = 0.5, from +x 9 -
    // 10 = -1. Subtracting it from the new position makes the faces flush. Mere touching returns 1
    // with a zero slide, and two boxes that both give 0.5 leave 0.5, not their sum.
    pm::Vec3 push;
  };
  const Box cube{0, 0, 0, 10, 10, 10};
  const Case cases[] = {
      {"from -x", {cube}, {-3, 2, 2, -1, 4, 4}, {-1.5f, 2, 2, 0.5f, 4, 4}, 1, {0.5f, 0, 0}},
      {"from +x", {cube}, {11, 2, 2, 13, 4, 4}, {9, 2, 2, 11, 4, 4}, 1, {-1, 0, 0}},
      {"from above", {cube}, {2, 11, 2, 4, 13, 4}, {2, 9.5f, 2, 4, 11.5f, 4}, 1, {0, -0.5f, 0}},
      {"from below", {cube}, {2, -3, 2, 4, -1, 4}, {2, -1.5f, 2, 4, 0.5f, 4}, 1, {0, 0.5f, 0}},
      {"from -z", {cube}, {2, 2, -3, 4, 4, -1}, {2, 2, -1, 4, 4, 1}, 1, {0, 0, 1}},
      {"from +z", {cube}, {2, 2, 12, 4, 4, 14}, {2, 2, 9, 4, 4, 11}, 1, {0, 0, -1}},
      {"touching counts", {cube}, {-3, 2, 2, -1, 4, 4}, {-2, 2, 2, 0, 4, 4}, 1, {0, 0, 0}},
      {"beside it", {cube}, {-3, 2, 2, -1, 4, 4}, {-2.5f, 2, 2, -0.5f, 4, 4}, 0, {0, 0, 0}},
      {"the later box sets a shared component", {cube, {0, 0, 0, 1, 1, 1}}, {-3, 0, 0, -1, 1, 1},
       {-1.5f, 0, 0, 0.5f, 1, 1}, 1, {0.5f, 0, 0}},
      {"each box sets its own component", {{-10, -10, 0, 10, 10, 10}, {-10, 0, -10, 10, 10, 10}},
       {0, 2, -3, 1, 3, -1}, {0, 0, -1, 1, 1, 1}, 1, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseBoxes(c.boxes);
    // Seeds values that no case expects, so a call that leaves valid set fails, and a leftover 77
    // would show even in the miss, which expects zeros.
    world::StaticSlide().valid = 1;
    world::StaticSlide().movement = pm::Vec3{77, 77, 77};
    const float* o = c.oldBox;
    const float* n = c.newBox;
    EXPECT_EQ(world::CheckStaticBoxMove(o[0], o[1], o[2], o[3], o[4], o[5], n[0], n[1], n[2], n[3], n[4], n[5]),
              c.result);
    EXPECT_EQ(world::StaticSlide().valid, 0);
    EXPECT_FLOAT_EQ(world::GetStaticCollisionSlideX(), c.push.x);
    EXPECT_FLOAT_EQ(world::GetStaticCollisionSlideY(), c.push.y);
    EXPECT_FLOAT_EQ(world::GetStaticCollisionSlideZ(), c.push.z);
  }
  world::DeleteStaticCollisionBoxes();
}

}  // namespace
