/*
 * Builds a binary tree of axis-aligned boxes over a list of spheres and walks it with a segment to
 * collect candidates. Build makes one padded box per finite sphere, sets the others aside in
 * unbounded_, and lets BuildRange group order_ into leaves by median splits. Query descends with a
 * slab test, then appends the unbounded_ places and sorts. Its answers refer to the list last
 * given to Build.
 */
#include "engine/collision/sphere_index.h"

#include <algorithm>
#include <cmath>

namespace engine::collision {

namespace {

constexpr int32_t kLeafSize = 4;

float LargestMagnitude(const Vector3& v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

bool AllFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Room added around every box so that rounding in the slab test and in the
// caller's exact test never loses a sphere at the edge.
float Margin(float radius, float magnitude) { return radius * 1e-4f + magnitude * 1e-5f + 1e-5f; }

}  // namespace

void SphereIndex::Build(const std::vector<IndexedSphere>& spheres) {
  nodes_.clear();
  order_.clear();
  unbounded_.clear();
  count_ = static_cast<int32_t>(spheres.size());
  // Indexed by place, not by position in order_, so the entries of spheres set aside stay zero and
  // are not read.
  low_.assign(spheres.size() * 3, 0.0f);
  high_.assign(spheres.size() * 3, 0.0f);
  for (int32_t i = 0; i < count_; ++i) {
    const IndexedSphere& s = spheres[static_cast<size_t>(i)];
    const float r = std::fabs(s.radius);
    if (!AllFinite(s.centre) || !std::isfinite(r)) {
      unbounded_.push_back(i);
      continue;
    }
    const float reach = r + Margin(r, LargestMagnitude(s.centre));
    const float c[3] = {s.centre.x, s.centre.y, s.centre.z};
    for (int a = 0; a < 3; ++a) {
      low_[static_cast<size_t>(i) * 3 + a] = c[a] - reach;
      high_[static_cast<size_t>(i) * 3 + a] = c[a] + reach;
    }
    order_.push_back(i);
  }
  if (!order_.empty()) {
    nodes_.reserve(order_.size() / 2 + 1);
    BuildRange(0, static_cast<int32_t>(order_.size()), spheres);
  }
}

int32_t SphereIndex::BuildRange(int32_t first, int32_t count, const std::vector<IndexedSphere>& spheres) {
  const auto at = static_cast<int32_t>(nodes_.size());
  // The slot is claimed before the children, so the left child lands at the next index. The node
  // is filled in a local copy because the recursion may move nodes_: ten spheres give seven nodes
  // against the six reserved.
  nodes_.emplace_back();
  Node node;
  for (int a = 0; a < 3; ++a) {
    node.low[a] = INFINITY;
    node.high[a] = -INFINITY;
  }
  float centreLow[3] = {INFINITY, INFINITY, INFINITY}, centreHigh[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (int32_t k = first; k < first + count; ++k) {
    const auto place = static_cast<size_t>(order_[static_cast<size_t>(k)]);
    const Vector3& c = spheres[place].centre;
    const float cv[3] = {c.x, c.y, c.z};
    for (int a = 0; a < 3; ++a) {
      node.low[a] = std::min(node.low[a], low_[place * 3 + a]);
      node.high[a] = std::max(node.high[a], high_[place * 3 + a]);
      centreLow[a] = std::min(centreLow[a], cv[a]);
      centreHigh[a] = std::max(centreHigh[a], cv[a]);
    }
  }
  if (count <= kLeafSize) {
    node.first = first;
    node.count = count;
    nodes_[static_cast<size_t>(at)] = node;
    return at;
  }
  // The spread of the centres picks the axis, not the box, which one large sphere could stretch
  // without helping to part the others.
  int axis = 0;
  for (int a = 1; a < 3; ++a) {
    if (centreHigh[a] - centreLow[a] > centreHigh[axis] - centreLow[axis]) axis = a;
  }
  auto key = [&](int32_t place) {
    const Vector3& c = spheres[static_cast<size_t>(place)].centre;
    return axis == 0 ? c.x : axis == 1 ? c.y : c.z;
  };
  // Splitting by count, not by position, halves the range even when all centres coincide, so the
  // recursion ends. Five entries become two and three.
  const int32_t half = count / 2;
  std::nth_element(order_.begin() + first, order_.begin() + first + half, order_.begin() + first + count,
                   [&](int32_t a, int32_t b) { return key(a) < key(b) || (key(a) == key(b) && a < b); });
  BuildRange(first, half, spheres);
  node.first = BuildRange(first + half, count - half, spheres);
  node.count = 0;
  nodes_[static_cast<size_t>(at)] = node;
  return at;
}

void SphereIndex::Query(const Vector3& start, const Vector3& segment, float grow, std::vector<int32_t>& places) const {
  places.clear();
  if (!AllFinite(start) || !AllFinite(segment) || !std::isfinite(grow)) {
    for (int32_t i = 0; i < count_; ++i) places.push_back(i);
    return;
  }
  const float g = std::fabs(grow);
  const float room = g + Margin(g, LargestMagnitude(start) + LargestMagnitude(segment));
  const float s[3] = {start.x, start.y, start.z};
  const float d[3] = {segment.x, segment.y, segment.z};
  // Does the segment's part with parameter 0 .. 1 pass through the box grown by room?
  auto meets = [&](const float* low, const float* high) {
    float enter = 0.0f, leave = 1.0f;
    for (int a = 0; a < 3; ++a) {
      const float lo = low[a] - room, hi = high[a] + room;
      // A segment that does not move along this axis would divide by zero; it passes if its start
      // lies within the slab.
      if (d[a] == 0.0f) {
        if (s[a] < lo || s[a] > hi) return false;
        continue;
      }
      // With start 5, movement 10 and a slab from 7 to 9, the segment is inside from 0.2 to 0.4.
      // Moving the other way gives the two in reverse, hence the swap.
      float t1 = (lo - s[a]) / d[a], t2 = (hi - s[a]) / d[a];
      if (t1 > t2) std::swap(t1, t2);
      enter = std::max(enter, t1);
      leave = std::min(leave, t2);
      if (enter > leave) return false;
    }
    return true;
  };
  if (!nodes_.empty()) {
    // Each level leaves at most one waiting child, and halving an int32_t count takes far fewer
    // than 64 levels.
    int32_t stack[64];
    int32_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
      const Node& node = nodes_[static_cast<size_t>(stack[--depth])];
      if (!meets(node.low, node.high)) continue;
      if (node.count > 0) {
        for (int32_t k = node.first; k < node.first + node.count; ++k) {
          const int32_t place = order_[static_cast<size_t>(k)];
          const auto p = static_cast<size_t>(place) * 3;
          // A leaf of one sphere has that sphere's own box, which has just passed the test.
          if (node.count == 1 || meets(&low_[p], &high_[p])) places.push_back(place);
        }
        continue;
      }
      const int32_t self = static_cast<int32_t>(&node - nodes_.data());
      stack[depth++] = node.first;
      stack[depth++] = self + 1;
    }
  }
  places.insert(places.end(), unbounded_.begin(), unbounded_.end());
  std::sort(places.begin(), places.end());
}

}  // namespace engine::collision
