#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/collision/collision_math.h"

// The axis-aligned box that every shape uses, and the exact tests on it.
namespace engine::collision {

// Max corner first, then the min corner. Starts empty (min 1e9, max -1e9),
// so that widening by a first point makes the box that point.
struct CollisionBounds {
  float maxX = -1e9f, maxY = -1e9f, maxZ = -1e9f;
  float minX = 1e9f, minY = 1e9f, minZ = 1e9f;

  float MaxX() const { return maxX; }
  float MaxY() const { return maxY; }
  float MaxZ() const { return maxZ; }
  float MinX() const { return minX; }
  float MinY() const { return minY; }
  float MinZ() const { return minZ; }
  Vector3 Min() const { return {minX, minY, minZ}; }
  Vector3 Max() const { return {maxX, maxY, maxZ}; }
  void SetBounds(float minimumX, float minimumY, float minimumZ, float maximumX, float maximumY, float maximumZ) {
    minX = minimumX; minY = minimumY; minZ = minimumZ;
    maxX = maximumX; maxY = maximumY; maxZ = maximumZ;
  }
  void MakeEmpty() { SetBounds(1e9f, 1e9f, 1e9f, -1e9f, -1e9f, -1e9f); }
  // Grows the box to hold the point.
  void Widen(const Vector3& p);
};

// Stores the minimum lowered and the maximum raised by 0.0001 on each axis.
void SetBoundsWithMargin(CollisionBounds& bounds, float minX, float minY, float minZ, float maxX, float maxY,
                         float maxZ);
// The bounds with each coordinate multiplied by the scale of its axis.
CollisionBounds ScaleBounds(const CollisionBounds& bounds, const Vector3& scale);

// Faces included.
bool PointInBounds(const CollisionBounds& bounds, const Vector3& point);

// Slab test of the segment start + t (end - start), t in 0..1, given the
// reciprocal of the segment vector. Returns the face it enters through
// (1 min x, 2 max x, 3 min y, 4 max y, 5 min z, 6 max z; ties keep the earlier
// axis) and writes the entry parameter, or returns 0 without writing. A start
// inside the box gives the face behind it and a negative entry.
inline int32_t IntersectSegmentBounds(const CollisionBounds& bounds, const Vector3& start,
                                      const Vector3& inverseSegment, float& entry);
// The same for a sphere of the radius: the box (scaled first when a scale is
// given) widened by the radius. Writes the entry parameter when it meets.
bool IntersectSweptSphereBounds(const CollisionBounds& bounds, const Vector3& start, const Vector3& inverseSegment,
                                float radius, const Vector3* scale, float& entry);

// B seen through the transform against A scaled: 0 apart, 1 B strictly inside A, 2 overlapping.
int32_t ClassifyBoundsInBounds(const CollisionBounds& a, const CollisionBounds& b, const Vector3& scaleOfA,
                               const CollisionMatrix& bToA);
// One-sided box against box: 0 apart, 1 touching, 2 undecided.
int32_t CheckBoundsBounds(const CollisionBounds& a, const CollisionBounds& b, const Vector3& scaleOfA,
                          const CollisionMatrix& bToA);
bool CheckBoundsTriangle(const CollisionBounds& bounds, const Vector3& p0, const Vector3& p1, const Vector3& p2);

// Squared distance, or the distance itself for mode 1.
float PointDistance(const Vector3& p, const Vector3& q, int32_t mode);
float PointDistanceXYZ(const Vector3& p, float x, float y, float z, int32_t mode);
// The point of the segment from a to a + d nearest to p (a for a zero-length segment).
Vector3 ClosestPointOnSegment(const Vector3& d, const Vector3& a, const Vector3& p);
// The point of the segment from a to e nearest to p, given the unit direction u from a to e.
Vector3 ClosestPointAlongDirection(const Vector3& u, const Vector3& a, const Vector3& e, const Vector3& p);

// ---- the slab test, inline: the tree walks call it for every node they pass ----

struct SegmentSlab {
  float nearT;
  float farT;
  bool positive;
};

inline SegmentSlab SlabOf(float minimum, float maximum, float start, float inverse) {
  // No movement along this axis: the slab holds every parameter when the
  // start lies between its planes (on a plane included), and none otherwise.
  // Computing it would give 0 x infinity for a start on a plane.
  if (std::isinf(inverse) && start >= minimum && start <= maximum) {
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    return {-kInfinity, kInfinity, inverse > 0.0f};
  }
  if (inverse >= 0.0f) return {(minimum - start) * inverse, (maximum - start) * inverse, true};
  return {(maximum - start) * inverse, (minimum - start) * inverse, false};
}

inline int32_t IntersectSegmentBounds(const CollisionBounds& b, const Vector3& s, const Vector3& w, float& entry) {
  SegmentSlab x = SlabOf(b.minX, b.maxX, s.x, w.x);
  int32_t code = x.positive ? 1 : 2;
  SegmentSlab y = SlabOf(b.minY, b.maxY, s.y, w.y);
  if (x.nearT < y.nearT) code = y.positive ? 3 : 4;
  if (y.farT < x.nearT || x.farT < y.nearT) return 0;
  float enter = x.nearT > y.nearT ? x.nearT : y.nearT;
  float exit = x.farT < y.farT ? x.farT : y.farT;
  SegmentSlab z = SlabOf(b.minZ, b.maxZ, s.z, w.z);
  if (z.nearT > enter) code = z.positive ? 5 : 6;
  if (z.farT < enter || exit < z.nearT) return 0;
  if (z.nearT > enter) enter = z.nearT;
  if (z.farT < exit) exit = z.farT;
  if (exit < 0.0f || enter > 1.0f) return 0;
  entry = enter;
  return code;
}

}  // namespace engine::collision
