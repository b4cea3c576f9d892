#pragma once
// A bounding-volume tree over a list of spheres, for the collision library's
// walks over many records: a segment (a ray, or a sphere swept along it) asks
// for the spheres it may reach, and gets their places in the list in list
// order, so that the caller tests them in the order the list gives. The answer
// is never short: it holds every sphere the segment comes within reach of (and
// every sphere with a value that is not finite), and may hold a few more near
// the edge, which the caller's own exact test passes over.
#include <cstdint>
#include <vector>

#include "engine/collision/collision_math.h"

namespace engine::collision {

struct IndexedSphere {
  Vector3 centre;
  float radius = 0.0f;  // its size is used; a negative radius reaches as far as its positive
};

class SphereIndex {
 public:
  // Replaces the tree with one over these spheres (their places 0 .. n - 1).
  void Build(const std::vector<IndexedSphere>& spheres);
  // The places, ascending, of the spheres grown by `grow` that the segment
  // from start to start + segment may meet. A start, segment or grow that is
  // not finite gives every place.
  void Query(const Vector3& start, const Vector3& segment, float grow, std::vector<int32_t>& places) const;
  int32_t Size() const { return count_; }

 private:
  struct Node {
    float low[3], high[3];
    int32_t first = 0;  // leaf: first entry in order_; inner: the right child (the left follows the node)
    int32_t count = 0;  // entries of a leaf; 0 for an inner node
  };
  int32_t BuildRange(int32_t first, int32_t count, const std::vector<IndexedSphere>& spheres);

  std::vector<Node> nodes_;
  std::vector<int32_t> order_;      // places grouped by leaf
  std::vector<int32_t> unbounded_;  // places of spheres with a value that is not finite
  std::vector<float> low_, high_;   // each finite sphere's box, three floats a place
  int32_t count_ = 0;
};

}  // namespace engine::collision
