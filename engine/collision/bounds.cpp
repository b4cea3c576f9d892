/*
 * Tests axis-aligned boxes against points, swept spheres, triangles and other boxes, and finds
 * closest points on lines. For two boxes, A is scaled in its own frame and B is brought into that
 * frame by a matrix, which yields an enclosing box for cheap answers and B's real edges for finer
 * ones. Segment tests go through IntersectSegmentBounds, which takes the reciprocal of the
 * segment's vector. The functions keep no state between calls.
 */
#include "engine/collision/bounds.h"

#include <cmath>
#include <limits>

namespace engine::collision {

// Both sides are tested independently, so a first point can set minimum and maximum of a box that
// starts inside out.
void CollisionBounds::Widen(const Vector3& p) {
  if (p.x < minX) minX = p.x;
  if (p.y < minY) minY = p.y;
  if (p.z < minZ) minZ = p.z;
  if (p.x > maxX) maxX = p.x;
  if (p.y > maxY) maxY = p.y;
  if (p.z > maxZ) maxZ = p.z;
}

void SetBoundsWithMargin(CollisionBounds& bounds, float minX, float minY, float minZ, float maxX, float maxY,
                         float maxZ) {
  // The margin gives a flat box a thickness of 0.0002.
  bounds.SetBounds(minX - 0.0001f, minY - 0.0001f, minZ - 0.0001f, maxX + 0.0001f, maxY + 0.0001f, maxZ + 0.0001f);
}

CollisionBounds ScaleBounds(const CollisionBounds& bounds, const Vector3& scale) {
  CollisionBounds scaled;
  // The corners are not reordered, so factors should not be negative: -1 on a side from 2 to 5
  // passes -2 as minimum and -5 as maximum.
  scaled.SetBounds(bounds.minX * scale.x, bounds.minY * scale.y, bounds.minZ * scale.z, bounds.maxX * scale.x,
                   bounds.maxY * scale.y, bounds.maxZ * scale.z);
  return scaled;
}

bool PointInBounds(const CollisionBounds& b, const Vector3& p) {
  return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY && p.z >= b.minZ && p.z <= b.maxZ;
}

namespace {

// The box of B seen through the transform: its transformed min corner and
// its three edge vectors in A's frame.
struct SeenBox {
  Vector3 corner;
  Vector3 edges[3];
  CollisionBounds box;
};

// Four transformed corners are enough, because an affine transform keeps opposite edges parallel.
SeenBox SeeThrough(const CollisionBounds& b, const CollisionMatrix& t) {
  SeenBox seen;
  seen.corner = TransformCollisionPoint(t, b.minX, b.minY, b.minZ);
  seen.edges[0] = TransformCollisionPoint(t, b.maxX, b.minY, b.minZ) - seen.corner;
  seen.edges[1] = TransformCollisionPoint(t, b.minX, b.maxY, b.minZ) - seen.corner;
  seen.edges[2] = TransformCollisionPoint(t, b.minX, b.minY, b.maxZ) - seen.corner;
  Vector3 lo = seen.corner;
  Vector3 hi = seen.corner;
  for (const Vector3& e : seen.edges) {
    for (int axis = 0; axis < 3; ++axis) {
      float v = Component(e, axis);
      // Each edge pushes one side only. From a corner at x 10, edges with x parts 3, -2 and 1 give
      // a box from 8 to 14.
      if (v > 0.0f) SetComponent(hi, axis, Component(hi, axis) + v);
      else SetComponent(lo, axis, Component(lo, axis) + v);
    }
  }
  seen.box.SetBounds(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  return seen;
}

bool StrictlyInside(const CollisionBounds& outer, const CollisionBounds& inner) {
  // The comparisons are strict, so an inner box that shares a face does not count as inside.
  return outer.maxX > inner.maxX && outer.maxY > inner.maxY && outer.maxZ > inner.maxZ && outer.minX < inner.minX &&
         outer.minY < inner.minY && outer.minZ < inner.minZ;
}

bool Apart(const CollisionBounds& a, const CollisionBounds& b) {
  // Touching faces are not apart.
  return a.minX > b.maxX || a.maxX < b.minX || a.minY > b.maxY || a.maxY < b.minY || a.minZ > b.maxZ ||
         a.maxZ < b.minZ;
}

}  // namespace

bool IntersectSweptSphereBounds(const CollisionBounds& bounds, const Vector3& start, const Vector3& inverseSegment,
                                float radius, const Vector3* scale, float& entry) {
  CollisionBounds box = scale ? ScaleBounds(bounds, *scale) : bounds;
  // Growing the box by the radius reduces the sphere to a point on a segment. The radius is added
  // after scaling and stays unscaled. The grown corners are square, so a pass close to a corner
  // can count as a hit.
  box.SetBounds(box.minX - radius, box.minY - radius, box.minZ - radius, box.maxX + radius, box.maxY + radius,
                box.maxZ + radius);
  return IntersectSegmentBounds(box, start, inverseSegment, entry) != 0;
}

// Returns 1 when B's enclosing box lies inside A, 0 when the two are apart and 2 for everything
// between.
int32_t ClassifyBoundsInBounds(const CollisionBounds& a, const CollisionBounds& b, const Vector3& scaleOfA,
                               const CollisionMatrix& bToA) {
  CollisionBounds scaledA = ScaleBounds(a, scaleOfA);
  SeenBox seen = SeeThrough(b, bToA);
  if (StrictlyInside(scaledA, seen.box)) return 1;
  if (Apart(scaledA, seen.box)) return 0;
  return 2;
}

// Starts like ClassifyBoundsInBounds, but here 1 also covers a proven overlap, and 2 means the
// enclosing boxes meet without such proof.
int32_t CheckBoundsBounds(const CollisionBounds& a, const CollisionBounds& b, const Vector3& scaleOfA,
                          const CollisionMatrix& bToA) {
  CollisionBounds scaledA = ScaleBounds(a, scaleOfA);
  SeenBox seen = SeeThrough(b, bToA);
  if (StrictlyInside(scaledA, seen.box)) return 1;
  if (Apart(scaledA, seen.box)) return 0;

  Vector3 centreA = (scaledA.Min() + scaledA.Max()) * 0.5f;
  Vector3 centreB = seen.corner + (seen.edges[0] + seen.edges[1] + seen.edges[2]) * 0.5f;
  Vector3 fromAToB = centreB - centreA;
  // Walk to the corner of B that faces A's centre; its edges then lead into B.
  Vector3 corner = seen.corner;
  Vector3 edges[3] = {seen.edges[0], seen.edges[1], seen.edges[2]};
  for (Vector3& e : edges) {
    if (Dot(e, fromAToB) < 0.0f) {
      corner = corner + e;
      e = -e;
    }
  }
  if (corner.x > scaledA.minX && corner.x < scaledA.maxX && corner.y > scaledA.minY && corner.y < scaledA.maxY &&
      corner.z > scaledA.minZ && corner.z < scaledA.maxZ) {
    return 1;
  }
  CollisionBounds widened;
  SetBoundsWithMargin(widened, scaledA.minX, scaledA.minY, scaledA.minZ, scaledA.maxX, scaledA.maxY, scaledA.maxZ);
  for (const Vector3& e : edges) {
    // An edge part of zero gives an infinite reciprocal, which is passed on as it is.
    Vector3 inverse{1.0f / e.x, 1.0f / e.y, 1.0f / e.z};
    float entry = 0.0f;
    if (IntersectSegmentBounds(widened, corner, inverse, entry) != 0) return 1;
  }
  return 2;
}

// Goes from cheap to costly: all corners beyond one face, a corner inside, an edge through the
// box, and last the box piercing the triangle's interior.
bool CheckBoundsTriangle(const CollisionBounds& b, const Vector3& p0, const Vector3& p1, const Vector3& p2) {
  if ((p0.x < b.minX && p1.x < b.minX && p2.x < b.minX) || (p0.y < b.minY && p1.y < b.minY && p2.y < b.minY) ||
      (p0.z < b.minZ && p1.z < b.minZ && p2.z < b.minZ) || (p0.x > b.maxX && p1.x > b.maxX && p2.x > b.maxX) ||
      (p0.y > b.maxY && p1.y > b.maxY && p2.y > b.maxY) || (p0.z > b.maxZ && p1.z > b.maxZ && p2.z > b.maxZ)) {
    return false;
  }
  if (PointInBounds(b, p0) || PointInBounds(b, p1) || PointInBounds(b, p2)) return true;
  const Vector3* corners[3] = {&p0, &p1, &p2};
  for (int i = 0; i < 3; ++i) {
    const Vector3& from = *corners[i];
    Vector3 e = *corners[(i + 1) % 3] - from;
    Vector3 inverse{1.0f / e.x, 1.0f / e.y, 1.0f / e.z};
    float entry = 0.0f;
    if (IntersectSegmentBounds(b, from, inverse, entry) != 0 && entry >= 0.0f) return true;
  }
  Vector3 n = Cross(p2 - p0, p1 - p0);
  // A triangle with almost no area has no usable plane, and its edges have already been tested.
  if (LengthSquared(n) < 0.00001f) return false;
  float d = Dot(n, p0);
  Vector3 edges[3] = {p1 - p0, p2 - p1, p0 - p2};
  Vector3 edgeNormals[3];
  float limits[3];
  for (int k = 0; k < 3; ++k) {
    // These normals point out of the triangle. For (0,0,0), (1,0,0), (0,1,0), n is (0,0,-1) and
    // the first is (0,-1,0), so inner points come out below the limit.
    edgeNormals[k] = Cross(n, edges[k]);
    limits[k] = Dot(edgeNormals[k], *corners[k]);
  }
  // A plane that cuts through the box crosses at least one of its four diagonals.
  const Vector3 diagonals[4][2] = {
      {{b.minX, b.minY, b.minZ}, {b.maxX, b.maxY, b.maxZ}},
      {{b.minX, b.maxY, b.minZ}, {b.maxX, b.minY, b.maxZ}},
      {{b.minX, b.maxY, b.maxZ}, {b.maxX, b.minY, b.minZ}},
      {{b.minX, b.minY, b.maxZ}, {b.maxX, b.maxY, b.minZ}},
  };
  for (const auto& diagonal : diagonals) {
    float s0 = Dot(n, diagonal[0]) - d;
    float s1 = Dot(n, diagonal[1]) - d;
    if (s0 * s1 < 0.0f) {
      // With s0 = -1 and s1 = 3 the crossing lies a quarter of the way along.
      Vector3 x = diagonal[0] + (diagonal[1] - diagonal[0]) * (-s0 / (s1 - s0));
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        if (!(Dot(edgeNormals[k], x) - limits[k] < -0.00001f)) inside = false;
      }
      if (inside) return true;
    }
  }
  return false;
}

float PointDistance(const Vector3& p, const Vector3& q, int32_t mode) {
  float squared = LengthSquared(p - q);
  // Any mode but 1 returns the squared distance and saves the root.
  return mode == 1 ? std::sqrt(squared) : squared;
}

float PointDistanceXYZ(const Vector3& p, float x, float y, float z, int32_t mode) {
  return PointDistance(p, Vector3{x, y, z}, mode);
}

Vector3 ClosestPointOnSegment(const Vector3& d, const Vector3& a, const Vector3& p) {
  float dd = LengthSquared(d);
  // d is the whole segment, not a unit vector; a nearly zero one yields a.
  float t = dd > 0.00001f ? Dot(d, p - a) / dd : 0.0f;
  if (t <= 0.0f) return a;
  if (t >= 1.0f) return a + d;
  return a + d * t;
}

Vector3 ClosestPointAlongDirection(const Vector3& u, const Vector3& a, const Vector3& e, const Vector3& p) {
  // u must have unit length, since m is used as a distance and its square is compared with that of
  // e - a.
  float m = Dot(u, p - a);
  if (m <= 0.0f) return a;
  if (LengthSquared(e - a) <= m * m) return e;
  return a + u * m;
}

}  // namespace engine::collision
