/*
 * Decides whether two objects' boxes overlap and, for a pair that meets, how much of the first
 * object's movement has to be taken back. A pair in which both boxes are flagged as aligned goes
 * through a plain interval test; any other pair goes through a separating-axis test on rotated
 * boxes, followed by an attempt to slide along a face. The result lands in one shared push vector,
 * which TestObjectBoxes clears before each comparison, so a caller must read it before the next
 * test. The sphere, limb and collision-centre helpers further down work without that vector.
 */
#include "engine/world/object_boxes.h"

#include <cmath>

#include "engine/object3d/records.h"
#include "engine/world/world.h"

namespace engine::world {
namespace {
namespace pm = platform::math;
using object3d::ObjectRecord;
using pm::Mat4;
using pm::Vec3;

// Radians per degree: transform.angles holds degrees, while the matrix builders take radians.
constexpr float kDegrees = 0.017453292f;

Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 BoxSub(const Vec3& a, const Vec3& b) { return Vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Mul(const Vec3& a, const Vec3& b) { return Vec3{a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 Half(const Vec3& min, const Vec3& max) {
  return Vec3{(max.x - min.x) / 2.0f, (max.y - min.y) / 2.0f, (max.z - min.z) / 2.0f};
}
float BoxDot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// One instance serves every test. The comparisons below write push only; pushValid changes only
// through the reference that CollisionPushValid hands out.
struct Globals {
  Vec3 push{0, 0, 0};
  uint8_t pushValid = 0;
};
Globals& G() {
  static Globals globals;
  return globals;
}

// The object's position including a glued parent.
Vec3 WorldPosition(const ObjectRecord* record) {
  if (record->transform.glued) {
    const Mat4& w = record->transform.worldMatrix;
    return Vec3{w.m[3][0], w.m[3][1], w.m[3][2]};
  }
  return record->transform.position;
}

// The box's rotation: the free-flight matrix, else the Euler angles about x, then y, then z.
Mat4 BoxRotation(const ObjectRecord* record) {
  if (record->transform.freeFlight) return record->transform.FreeFlightMatrix();
  const Vec3& a = record->transform.angles;
  return pm::MatrixMultiply(pm::MatrixMultiply(pm::MatrixRotationX(a.x * kDegrees), pm::MatrixRotationY(a.y * kDegrees)),
                            pm::MatrixRotationZ(a.z * kDegrees));
}

// An object's oriented box placed at a position: centre, half sizes, rotation.
struct OrientedBox {
  Vec3 centre, half;
  Mat4 rotation;
};
// Scale is applied before rotation, to the half sizes and to the centre offset alike, so a box
// that is not centred on its object's origin swings around that origin. With min 0, max 2 and
// scale 2 on x, the half size is 2 and the unrotated centre lies 2 from the position.
OrientedBox PlacedBox(const ObjectRecord* record, const Vec3& at) {
  const Vec3& min = record->bounds.boxMin;
  const Vec3& max = record->bounds.boxMax;
  const Vec3& scale = record->transform.scale;
  const Vec3 unscaled = Half(min, max);
  OrientedBox box;
  box.half = Mul(unscaled, scale);
  box.rotation = BoxRotation(record);
  const Vec3 offset = pm::Vec3TransformNormal(Mul(Add(min, unscaled), scale), box.rotation);
  box.centre = Add(at, offset);
  return box;
}

float Axis(const Vec3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }
void SetAxis(Vec3& v, int axis, float value) { (axis == 0 ? v.x : (axis == 1 ? v.y : v.z)) = value; }
}  // namespace

Vec3& CollisionPushVector() { return G().push; }
uint8_t& CollisionPushValid() { return G().pushValid; }

int32_t TestObjectBoxes(ObjectRecord* a, ObjectRecord* b) {
  G().push = Vec3{0, 0, 0};
  return CompareObjectBoxes(a, b) ? 1 : 0;
}

// The two integer arguments play no part in the result.
bool TestObjectBoxPair(int32_t, ObjectRecord* a, int32_t, ObjectRecord* b) { return TestObjectBoxes(a, b) != 0; }

// Returns 1 on overlap. The push is meant to be subtracted from A's position: what remains is the
// previous position plus whatever slide was allowed. When the boxes don't overlap, the push keeps
// its former value, which is zero if the call came through TestObjectBoxes.
int32_t CompareObjectBoxes(ObjectRecord* a, ObjectRecord* b) {
  // Here sphereFlag means "treat as an unrotated box", as StoreObjectCollisionBox sets it. One
  // rotated partner is enough to send the pair down the oriented path.
  if (a->bounds.sphereFlag == 1 && b->bounds.sphereFlag == 1) return TestBoxesAligned(a, b);
  const Vec3 aWorld = WorldPosition(a);
  if (!TestBoxesOrientedAt(aWorld.x, aWorld.y, aWorld.z, a, b)) return 0;

  // A's frame at its previous position; only x and z of the half sizes count below.
  const Vec3 sizeA = Half(a->bounds.boxMin, a->bounds.boxMax);
  const Vec3 halfA{sizeA.x * a->transform.scale.x, sizeA.y, sizeA.z * a->transform.scale.z};
  const Vec3 centreA = Add(a->bounds.boxMin, sizeA);
  const Mat4 rotationA = a->bounds.collisionShape == 1 ? pm::MatrixIdentity() : BoxRotation(a);
  const Vec3 previousCentreA = Add(a->transform.previousPosition, pm::Vec3TransformNormal(centreA, rotationA));

  const Vec3 sizeB = Half(b->bounds.boxMin, b->bounds.boxMax);
  const Vec3 halfB = Mul(sizeB, b->transform.scale);
  const Vec3 centreB = Add(b->bounds.boxMin, sizeB);
  const Mat4 rotationB = b->bounds.collisionShape == 1 ? pm::MatrixIdentity() : BoxRotation(b);
  const Vec3 boxCentreB = Add(WorldPosition(b), pm::Vec3TransformNormal(centreB, rotationB));
  Mat4 toB = pm::MatrixIdentity();
  pm::MatrixInverse(rotationB, nullptr, &toB);

  const Vec3 movement = BoxSub(a->transform.position, a->transform.previousPosition);
  // Both ends of A's movement are turned into B's axes, where B's side faces are square to x or z.
  // Only the rotation is undone, not B's position, so the face plane below is measured in the same
  // way.
  Vec3 p = pm::Vec3TransformCoord(a->transform.previousPosition, toB);
  Vec3 q = pm::Vec3TransformCoord(a->transform.position, toB);

  // The corner of A's box at mid height nearest to B, in the x-z plane.
  const Vec3 offsets[4] = {{-halfA.x, 0, -halfA.z}, {-halfA.x, 0, halfA.z}, {halfA.x, 0, -halfA.z},
                           {halfA.x, 0, halfA.z}};
  const Vec3& bPosition = b->transform.position;
  // A corner has to be closer than this to be picked; if none is, A's previous centre stands in
  // for it.
  float nearest = 9999.0f;
  Vec3 corner = previousCentreA;
  for (const Vec3& offset : offsets) {
    const Vec3 c = Add(previousCentreA, pm::Vec3TransformNormal(offset, rotationA));
    const float dx = c.x - bPosition.x;
    const float dz = c.z - bPosition.z;
    const float distance = std::sqrt(dx * dx + dz * dz);
    if (distance < nearest) {
      nearest = distance;
      corner = c;
    }
  }

  // The face of B that the corner lies outside of, nearest first; -x when none.
  const Vec3 v = pm::Vec3TransformNormal(BoxSub(corner, boxCentreB), toB);
  // Signed distances beyond the -x, +x, -z and +z faces; a negative value means the corner is on
  // the inner side of that face. With half sizes of 2 and v at x -3, z 4, they are 1, -5, -6 and
  // 2, so face 0 wins with the smallest non-negative distance.
  const float outside[4] = {-halfB.x - v.x, v.x - halfB.x, -halfB.z - v.z, v.z - halfB.z};
  float best = 99999.0f;
  int face = 0;
  for (int i = 0; i < 4; ++i) {
    if (outside[i] >= 0.0f && std::fabs(outside[i]) < best) {
      face = i;
      best = std::fabs(outside[i]);
    }
  }
  // Faces 0 and 1 lie on x, 2 and 3 on z; even numbers are the negative side.
  const int axis = face < 2 ? 0 : 2;
  const float sign = (face % 2 == 0) ? -1.0f : 1.0f;
  const float plane = Axis(pm::Vec3TransformCoord(boxCentreB, toB), axis) + sign * Axis(halfB, axis);
  // Giving both points the same coordinate on the face's axis removes the part of the movement
  // that runs through the face. Against an unrotated B, a movement of (1, 0, 2) into the -x face
  // leaves a slide of (0, 0, 2).
  SetAxis(p, axis, plane);
  SetAxis(q, axis, plane);
  const Vec3 slid = pm::Vec3TransformNormal(BoxSub(q, p), rotationB);

  const Vec3 candidate = Add(a->transform.previousPosition, slid);
  // The slide is tried out before it is granted. If A would be free there, only the blocked part
  // is pushed back, (1, 0, 0) in the case above; if it still hits B, for instance because it
  // overlapped already, the whole movement is taken back.
  if (!TestBoxesOrientedAt(candidate.x, candidate.y, candidate.z, a, b)) {
    G().push = BoxSub(movement, slid);
  } else {
    G().push = movement;
  }
  return 1;
}

// Rotation is ignored, and the comparisons are strict, so boxes that merely touch don't collide.
// That matters after a push, which leaves the two faces touching.
int32_t TestBoxesAligned(ObjectRecord* a, ObjectRecord* b) {
  auto worldBox = [](const ObjectRecord* r, const Vec3& at, Vec3& min, Vec3& max) {
    min = Add(Mul(r->bounds.boxMin, r->transform.scale), at);
    max = Add(Mul(r->bounds.boxMax, r->transform.scale), at);
  };
  Vec3 aMin, aMax, bMin, bMax;
  worldBox(a, a->transform.position, aMin, aMax);
  worldBox(b, b->transform.position, bMin, bMax);
  if (!(bMax.x > aMin.x && bMin.x < aMax.x)) return 0;
  if (!(bMax.z > aMin.z && bMin.z < aMax.z)) return 0;
  if (!(bMax.y > aMin.y && bMin.y < aMax.y)) return 0;
  // Only a B with collisionByte 1 produces a push; otherwise the hit is reported and the push
  // stays as it was.
  if (b->bounds.collisionByte != 1) return 1;

  // The axis through which they met: the smallest gap between the boxes at their previous places.
  Vec3 paMin, paMax, pbMin, pbMax;
  worldBox(a, a->transform.previousPosition, paMin, paMax);
  worldBox(b, b->transform.previousPosition, pbMin, pbMax);
  // Previous places are used because the current boxes already overlap and no longer show the side
  // A came from. If A spanned 0 to 1 on x and B 3 to 4, the first two gaps are 2 and 4, which
  // favours A having come from the -x side.
  const float gaps[6] = {std::fabs(paMax.x - pbMin.x), std::fabs(pbMax.x - paMin.x), std::fabs(paMax.y - pbMin.y),
                         std::fabs(pbMax.y - paMin.y), std::fabs(paMax.z - pbMin.z), std::fabs(pbMax.z - paMin.z)};
  // The strict comparison lets the earlier entry win a tie, so x goes before y and y before z.
  int winner = 0;
  for (int i = 1; i < 6; ++i)
    if (gaps[i] < gaps[winner]) winner = i;
  // Only the winning component is written, with the sign that makes subtraction move A out. If A's
  // right side is at 3.2 and B's left side at 3, push.x is 0.2; coming from the other side it is
  // negative.
  Vec3& push = G().push;
  switch (winner) {
    case 0: push.x = aMax.x - bMin.x; break;
    case 1: push.x = aMin.x - bMax.x; break;
    case 2: push.y = aMax.y - bMin.y; break;
    case 3: push.y = aMin.y - bMax.y; break;
    case 4: push.z = aMax.z - bMin.z; break;
    default: push.z = aMin.z - bMax.z; break;
  }
  return 1;
}

// Tests A as if it stood at the given position, without moving the record, which is how a slide
// can be tried in advance. A's current rotation and scale still apply.
int32_t TestBoxesOrientedAt(float x, float y, float z, ObjectRecord* a, ObjectRecord* b) {
  const OrientedBox boxA = PlacedBox(a, Vec3{x, y, z});
  const OrientedBox boxB = PlacedBox(b, WorldPosition(b));
  return TestBoxesOriented(boxA.centre, boxA.half, boxA.rotation, boxB.centre, boxB.half, boxB.rotation);
}

int32_t TestBoxesOriented(const Vec3& centreA, const Vec3& halfA, const Mat4& matrixA, const Vec3& centreB,
                          const Vec3& halfB, const Mat4& matrixB) {
  Vec3 axesA[3], axesB[3];
  ExtractBoxAxes(matrixA, axesA);
  ExtractBoxAxes(matrixB, axesB);
  return BoxesOverlapOriented(centreA, halfA, axesA, centreB, halfB, axesB) ? 1 : 0;
}

// Subtracting the transformed origin cancels the matrix's translation, and normalising cancels its
// scale. The axes are therefore pure directions, and any scale has to be in the half sizes
// already.
void ExtractBoxAxes(const Mat4& matrix, Vec3 axes[3]) {
  const Vec3 origin = pm::Vec3TransformCoord(Vec3{0, 0, 0}, matrix);
  const Vec3 units[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int i = 0; i < 3; ++i) axes[i] = pm::Vec3Normalize(BoxSub(pm::Vec3TransformCoord(units[i], matrix), origin));
}

// Separating-axis test: two boxes are apart exactly when their projections on one of 15 axes don't
// meet, namely the three face normals of each box and the nine cross products of their edges.
// Touching boxes count as overlapping.
bool BoxesOverlapOriented(const Vec3& centreA, const Vec3& halfA, const Vec3 axesA[3], const Vec3& centreB,
                          const Vec3& halfB, const Vec3 axesB[3]) {
  const Vec3 between = BoxSub(centreB, centreA);
  const float ha[3] = {halfA.x, halfA.y, halfA.z};
  const float hb[3] = {halfB.x, halfB.y, halfB.z};
  // The axis needn't have unit length, since both sides of the comparison grow with it. For half
  // sizes of 1 along the axis, centres 2.5 apart give 2.5 > 2 and separate the boxes. The absolute
  // values also make a negative half size, as from a mirrored scale, harmless.
  auto separates = [&](const Vec3& axis) {
    float ra = 0.0f, rb = 0.0f;
    for (int i = 0; i < 3; ++i) {
      ra += std::fabs(ha[i] * BoxDot(axesA[i], axis));
      rb += std::fabs(hb[i] * BoxDot(axesB[i], axis));
    }
    return std::fabs(BoxDot(between, axis)) > ra + rb;
  };
  for (int i = 0; i < 3; ++i) {
    if (separates(axesA[i]) || separates(axesB[i])) return false;
  }
  // Parallel edges give a zero cross product; then both sides are 0, and the strict comparison
  // keeps that axis from separating anything.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (separates(Cross(axesA[i], axesB[j]))) return false;
  return true;
}

// The corners are in each limb's own space; the matrix supplies both the place of the centre and
// the directions of the axes.
int32_t TestLimbBoxes(const Mat4& matrixA, const Vec3& minA, const Vec3& maxA, const Mat4& matrixB, const Vec3& minB,
                      const Vec3& maxB) {
  const Vec3 halfA = Half(minA, maxA);
  const Vec3 halfB = Half(minB, maxB);
  const Vec3 centreA = pm::Vec3TransformCoord(Add(minA, halfA), matrixA);
  const Vec3 centreB = pm::Vec3TransformCoord(Add(minB, halfB), matrixB);
  return TestBoxesOriented(centreA, halfA, matrixA, centreB, halfB, matrixB);
}

// A rotatedFlag of 1 clears both flags and so selects the oriented test; any other value selects
// the aligned one. The corners are stored unsorted, so the caller must pass the smaller
// coordinates first.
void StoreObjectCollisionBox(ObjectRecord* record, float x1, float y1, float z1, float x2, float y2, float z2,
                             int32_t rotatedFlag) {
  record->bounds.boxMin = Vec3{x1, y1, z1};
  record->bounds.boxMax = Vec3{x2, y2, z2};
  const uint8_t aligned = rotatedFlag != 1 ? 1 : 0;
  record->bounds.collisionByte = aligned;
  record->bounds.sphereFlag = aligned;
}

// Radii 2 and 3 with centres 4 apart give a depth of 1; at a distance of 5 or more the result is
// 0.
float SphereOverlapDepth(const Vec3& centreA, float radiusA, const Vec3& centreB, float radiusB) {
  const Vec3 d = BoxSub(centreB, centreA);
  const float depth = radiusA + radiusB - std::sqrt(BoxDot(d, d));
  return depth < 0.0f ? 0.0f : depth;
}

// The vector points from A towards B and is as long as the depth: centres 4 apart on x with depth
// 1 give (1, 0, 0).
Vec3 SpherePushVector(const Vec3& centreA, const Vec3& centreB, float depth) {
  const Vec3 d = BoxSub(centreB, centreA);
  const float length = std::sqrt(BoxDot(d, d));
  // Coincident centres have no direction between them: no push rather than a NaN.
  if (!(length > 0.0f)) return Vec3{0, 0, 0};
  const float s = depth / length;
  return Vec3{d.x * s, d.y * s, d.z * s};
}

// Unlike TestBoxesAligned, this counts touching faces as overlap, and it applies no scale to the
// corners.
bool BoxesOverlap(const Vec3& positionA, const Vec3& minA, const Vec3& maxA, const Vec3& positionB, const Vec3& minB,
                  const Vec3& maxB) {
  const Vec3 a0 = Add(positionA, minA), a1 = Add(positionA, maxA);
  const Vec3 b0 = Add(positionB, minB), b1 = Add(positionB, maxB);
  return b1.x >= a0.x && b0.x <= a1.x && b1.y >= a0.y && b0.y <= a1.y && b1.z >= a0.z && b0.z <= a1.z;
}

// Subtracts the centre's offset from the target, so the collision centre, not the object's origin,
// ends up at the given point. The placement is noted only after the new position has been written.
void PositionObjectByCollisionCenter(ObjectRecord* record, float x, float y, float z) {
  record->bounds.moved = 1;
  record->transform.position = Vec3{x - GetObjectCollisionCenterX(record), y - GetObjectCollisionCenterY(record),
                                    z - GetObjectCollisionCenterZ(record)};
  record->NotePlacementWritten();
}
float GetObjectCollisionCenterWorldX(ObjectRecord* record) {
  return record->transform.position.x + GetObjectCollisionCenterX(record);
}
float GetObjectCollisionCenterWorldY(ObjectRecord* record) {
  return record->transform.position.y + GetObjectCollisionCenterY(record);
}
float GetObjectCollisionCenterWorldZ(ObjectRecord* record) {
  return record->transform.position.z + GetObjectCollisionCenterZ(record);
}

}  // namespace engine::world
