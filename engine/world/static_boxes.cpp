/*
 * Keeps one program-wide list of axis-aligned boxes and runs two queries over it: a line walked in
 * steps, and a moved box pushed back out. The walk leaves its hit point in the same shared record
 * as the list, where the getters read it until the next walk replaces it. The box move keeps its
 * result elsewhere: it clears the valid flag of the static slide result and writes the push vector
 * held by the slide code. Neither query changes the list.
 */
#include "engine/world/static_boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/world/slide.h"

namespace engine::world {
namespace {
using platform::math::Vec3;

struct StaticGlobals {
  std::vector<StaticBox> boxes;
  Vec3 lineHit{0, 0, 0};
};
StaticGlobals& StaticBoxes() {
  static StaticGlobals globals;
  return globals;
}

float Component(const Vec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// The walk's point after k steps: start + k x step, never an accumulated sum.
float WalkAt(float start, float increment, int64_t k) { return start + static_cast<float>(k) * increment; }

// The first k in [lo, hi] for which a predicate that turns from false to true holds; hi + 1 when none.
template <typename Predicate>
int64_t FirstTrue(int64_t lo, int64_t hi, Predicate holds) {
  // Everything below lo is known false and everything from end on is known true. With range 1 to 8
  // and the switch at 6, mid is 5 (false, lo 6), 7 (true, end 7), 6 (true, end 6), so 6 is
  // returned.
  int64_t end = hi + 1;
  while (lo < end) {
    const int64_t mid = lo + (end - lo) / 2;
    if (holds(mid)) {
      end = mid;
    } else {
      lo = mid + 1;
    }
  }
  return end;
}

// The first step in [1, steps] whose point touches the box, or 0 when none does. Along each
// axis the point moves monotonically with k, so each side of the box's test switches once: a
// bisection finds where, and every box costs the same however long the walk.
int64_t FirstTouchingStep(const Vec3& start, const Vec3& increment, int64_t steps, float radius,
                          const StaticBox& box) {
  // The touching steps are the overlap of three ranges, one an axis: 3 to 5 on x and 7 to 9 on y
  // leave first 7 and last 5, which is no touch.
  int64_t first = 1;
  int64_t last = steps;
  for (int axis = 0; axis < 3; ++axis) {
    const float s = Component(start, axis);
    const float inc = Component(increment, axis);
    const float boxMin = Component(box.min, axis);
    const float boxMax = Component(box.max, axis);
    // Reaches past the box's low side, and stays before its high side.
    auto lowSide = [&](int64_t k) { return boxMin <= WalkAt(s, inc, k) + radius; };
    auto highSide = [&](int64_t k) { return boxMax >= WalkAt(s, inc, k) - radius; };
    if (inc == 0.0f) {
      if (!(lowSide(1) && highSide(1))) return 0;
      continue;
    }
    int64_t from, to;
    // Moving up, the point reaches the low side first and leaves by the high side; moving down,
    // the roles swap. The - 1 turns the first step that fails into the last that holds.
    if (inc > 0.0f) {
      from = FirstTrue(1, steps, lowSide);
      to = FirstTrue(1, steps, [&](int64_t k) { return !highSide(k); }) - 1;
    } else {
      from = FirstTrue(1, steps, highSide);
      to = FirstTrue(1, steps, [&](int64_t k) { return !lowSide(k); }) - 1;
    }
    first = std::max(first, from);
    last = std::min(last, to);
  }
  return first <= last ? first : 0;
}

bool StaticFinite(float v) { return std::isfinite(v); }
}  // namespace

int32_t MakeStaticCollisionBox(float x1, float y1, float z1, float x2, float y2, float z2) {
  StaticBoxes().boxes.push_back(StaticBox{Vec3{x1, y1, z1}, Vec3{x2, y2, z2}});
  return 1;
}

void DeleteStaticCollisionBoxes() {
  StaticBoxes().boxes.clear();
  StaticBoxes().boxes.shrink_to_fit();
}

// Pointers to single boxes taken from this list do not survive a later add or delete.
const std::vector<StaticBox>& StaticCollisionBoxes() { return StaticBoxes().boxes; }

int32_t CheckStaticLine(float x1, float y1, float z1, float x2, float y2, float z2, float radius, float step) {
  if (!StaticFinite(x1) || !StaticFinite(y1) || !StaticFinite(z1) || !StaticFinite(x2) || !StaticFinite(y2) || !StaticFinite(z2) || !StaticFinite(radius) ||
      !StaticFinite(step))
    return 0;
  const Vec3 start{x1, y1, z1};
  // Set before the early exits below, so a line without steps reads back its own start; non-finite
  // input returns earlier and keeps the old hit point.
  StaticBoxes().lineHit = start;
  // The longer of the x and z distances, not the true length: (0, 0, 0) to (10, 5, 4) gives 10 and
  // an increment of (1, 0.5, 0.4).
  const float length = std::max(std::fabs(x2 - x1), std::fabs(z2 - z1));
  if (!(length > 0.0f)) return 0;  // a vertical line has no steps
  const Vec3 increment{(x2 - x1) / length, (y2 - y1) / length, (z2 - z1) / length};
  if (step <= 0.0f) step = 1.0f;
  const double wanted = std::trunc(static_cast<double>(std::trunc(length) / step));
  // A tiny step can push the count past 64 bits, where the cast is undefined; half the maximum
  // also leaves room for the hi + 1 in FirstTrue.
  const int64_t steps = wanted >= 9.0e18 ? std::numeric_limits<int64_t>::max() / 2 : static_cast<int64_t>(wanted);
  if (steps < 1) return 0;

  int32_t result = 0;
  bool touchesStart = false;
  int64_t fewest = 0;
  for (const StaticBox& box : StaticBoxes().boxes) {
    const int64_t k = FirstTouchingStep(start, increment, steps, radius, box);
    if (k == 0) continue;
    if (k == 1) {
      touchesStart = true;
      continue;
    }
    // The box met earliest wins, whatever its place in the list; a touch at step 5 stores the
    // point of step 4.
    if (result == 0 || k < fewest) {
      fewest = k;
      StaticBoxes().lineHit = Vec3{WalkAt(x1, increment.x, k - 1), WalkAt(y1, increment.y, k - 1),
                         WalkAt(z1, increment.z, k - 1)};
    }
    result = 1;
  }
  // Done after the loop so that box order cannot matter; the result may still be 1 from another
  // box.
  if (touchesStart) StaticBoxes().lineHit = start;
  return result;
}

float ReadStaticLineHitX() { return StaticBoxes().lineHit.x; }
float ReadStaticLineHitY() { return StaticBoxes().lineHit.y; }
float ReadStaticLineHitZ() { return StaticBoxes().lineHit.z; }
float GetStaticLineHitX() { return ReadStaticLineHitX(); }
float GetStaticLineHitY() { return ReadStaticLineHitY(); }
float GetStaticLineHitZ() { return ReadStaticLineHitZ(); }

int32_t CheckStaticBoxMove(float oldMinX, float oldMinY, float oldMinZ, float oldMaxX, float oldMaxY, float oldMaxZ,
                           float newMinX, float newMinY, float newMinZ, float newMaxX, float newMaxY, float newMaxZ) {
  StaticSlide().valid = 0;
  Vec3& push = StaticBoxMovePush();
  push = Vec3{0, 0, 0};
  int32_t result = 0;
  for (const StaticBox& node : StaticBoxes().boxes) {
    if (!(node.max.x >= newMinX && node.min.x <= newMaxX && node.max.z >= newMinZ && node.min.z <= newMaxZ &&
          node.max.y >= newMinY && node.min.y <= newMaxY))
      continue;
    // Distances from the old box's sides to the facing sides of the static box; the smallest tells
    // which side it came through. On a tie the lower index wins, so x goes before y and y before
    // z.
    const float gaps[6] = {std::fabs(oldMaxX - node.min.x), std::fabs(node.max.x - oldMinX),
                           std::fabs(oldMaxY - node.min.y), std::fabs(node.max.y - oldMinY),
                           std::fabs(oldMaxZ - node.min.z), std::fabs(node.max.z - oldMinZ)};
    int winner = 0;
    for (int i = 1; i < 6; ++i)
      if (gaps[i] < gaps[winner]) winner = i;
    // The push is how far the new box reaches past that side: new max x 12 against min x 10 gives
    // 2. A later box that wins on the same axis overwrites the value, while other axes keep
    // theirs.
    switch (winner) {
      case 0: push.x = newMaxX - node.min.x; break;
      case 1: push.x = newMinX - node.max.x; break;
      case 2: push.y = newMaxY - node.min.y; break;
      case 3: push.y = newMinY - node.max.y; break;
      case 4: push.z = newMaxZ - node.min.z; break;
      default: push.z = newMinZ - node.max.z; break;
    }
    result = 1;
  }
  return result;
}

}  // namespace engine::world
