/*
 * Builds sphere, box and polygon shapes from faces or vertices, tests rays, moving spheres and
 * other shapes against them, and stores them in the collision file. A build reduces the geometry
 * to a radius, a box or a kept face list, and the tests read only those members. Ray and sweep
 * tests report through AddHit, which decides whether a hit is kept, so a true answer means a hit
 * was found, not that it was stored. The Check functions give a plain yes or no and rely on the
 * caller's matrix to bring both shapes into one frame.
 */
#include "engine/collision/shapes.h"

#include <algorithm>
#include <cmath>

namespace engine::collision {

// One instance serves the whole program, created at the first call; its entries stay null until
// filled, so callers test each before use.
CollisionEngineServices& EngineServices() {
  static CollisionEngineServices services;
  return services;
}

// ---- shared helpers -------------------------------------------------------

float OriginRadius(const std::vector<Vector3>& vertices) {
  float largest = 0.0f;
  for (const Vector3& v : vertices) largest = std::max(largest, Length(v));
  return largest;
}

std::vector<Vector3> CornersOf(const Face* faces) {
  std::vector<Vector3> corners;
  for (const Face* f = faces; f; f = f->NextFace()) {
    corners.push_back(f->first);
    corners.push_back(f->second);
    corners.push_back(f->third);
  }
  return corners;
}

float OriginRadiusOfFaces(const Face* faces) { return OriginRadius(CornersOf(faces)); }

CollisionBounds BoundsWithMargin(const std::vector<Vector3>& vertices) {
  CollisionBounds box;
  for (const Vector3& v : vertices) box.Widen(v);
  SetBoundsWithMargin(box, box.minX, box.minY, box.minZ, box.maxX, box.maxY, box.maxZ);
  return box;
}

// ReadFace reads the same fields in the same order. Four vectors, a float, a byte and an int32
// make 48 + 4 + 1 + 4 = 57 bytes, which is kFaceRecordSize; a new field must change all three.
void WriteFace(ByteWriter& file, const Face& face) {
  file.Vector(face.first);
  file.Vector(face.second);
  file.Vector(face.third);
  file.Vector(face.normal);
  file.Float(face.planeConstant);
  file.Byte(face.active ? 1 : 0);
  file.Int32(face.faceNumber);
}

bool ReadFace(ByteReader& file, Face& face) {
  // Checking the whole record first leaves the face untouched when the data run out, and Fail lets
  // callers see it through Failed.
  if (!file.Fits(1, kFaceRecordSize)) {
    file.Fail();
    return false;
  }
  face.first = file.Vector();
  face.second = file.Vector();
  face.third = file.Vector();
  face.normal = file.Vector();
  face.planeConstant = file.Float();
  face.active = file.Byte() != 0 ? 1 : 0;
  face.faceNumber = file.Int32();
  return !file.Failed();
}

namespace {

Vector3 FaceNormalOf(int32_t code) {
  // Codes run in pairs per axis, x, y, z: odd is the minimum side, even the maximum.
  // IntersectSweptSphere of the box decodes them by the same rule.
  switch (code) {
    case 1: return {-1.0f, 0.0f, 0.0f};
    case 2: return {1.0f, 0.0f, 0.0f};
    case 3: return {0.0f, -1.0f, 0.0f};
    case 4: return {0.0f, 1.0f, 0.0f};
    case 5: return {0.0f, 0.0f, -1.0f};
    default: return {0.0f, 0.0f, 1.0f};
  }
}

float Largest(const Vector3& v) { return std::max(v.x, std::max(v.y, v.z)); }

void WriteBoundsMinMax(ByteWriter& file, const CollisionBounds& bounds) {
  file.Vector(bounds.Min());
  file.Vector(bounds.Max());
}

}  // namespace

// ---- sphere ---------------------------------------------------------------

void CollisionSphere::Measure(const std::vector<Vector3>& vertices) {
  CollisionBounds box;
  for (const Vector3& v : vertices) box.Widen(v);
  // The centre is the middle of the bounding box, not the mean of the vertices, so crowded
  // vertices don't pull it. Vertices (0, 0, 0) and (4, 0, 0) give centre (2, 0, 0) and radius 2,
  // but originRadius 4.
  centre = vertices.empty() ? Vector3{} : (box.Min() + box.Max()) * 0.5f;
  radius = 0.0f;
  for (const Vector3& v : vertices) radius = std::max(radius, Length(v - centre));
  originRadius = OriginRadius(vertices);
}

void CollisionSphere::BuildFromFaces(FaceList faces) { Measure(CornersOf(faces.Head())); }

void CollisionSphere::BuildFromVertices(std::vector<Vector3> vertices) { Measure(vertices); }

bool CollisionSphere::IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                                   const Vector3&, int32_t, CollisionResultList& results) {
  Vector3 d = start - centre;
  // Solves |d + direction * t| = radius for the nearer t, which needs a unit direction. Start (-5,
  // 0, 0), direction (1, 0, 0) and radius 1 about the origin give b = -5, q = 25 - 24 = 1 and t =
  // 4. A positive b means the ray is moving away, a negative q that it passes by.
  float b = Dot(direction, d);
  if (b > 0.0f) return false;
  float q = b * b - (LengthSquared(d) - radius * radius);
  if (q < 0.0f) return false;
  float t = -b - std::sqrt(q);
  // A start inside the sphere puts the nearer crossing behind it, which counts as a miss.
  if (t < 0.0f) return false;
  if (t > 0.0f && LengthSquared(segment.vector) < t * t) return false;
  Vector3 p = d + direction * t;
  AddHit(results, p + centre, p * (1.0f / radius), t, 0);
  return true;
}

bool CollisionSphere::IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment,
                                           const Vector3& direction, const Vector3&, float sweepRadius,
                                           const Vector3* scale, CollisionResultList& results) {
  // The moving sphere shrinks to a point and this one grows by its radius. A scaled sphere is
  // treated as a sphere of the largest scale: radius 2, scale (1, 3, 1) and sweep 0.5 give 6.5.
  float combined = scale ? sweepRadius + radius * Largest(*scale) : sweepRadius + radius;
  Vector3 c = scale ? MultiplyEach(centre, *scale) : centre;
  Vector3 d = start - c;
  float b = Dot(direction, d);
  if (b > 0.0f) return false;
  float q = b * b - (LengthSquared(d) - combined * combined);
  if (q < 0.0f) return false;
  float t = -b - std::sqrt(q);
  // Unlike the ray test, a negative t is kept: the spheres already overlap, and the hit lies back
  // along the path where they first touched. The point reported is the moving sphere's centre at
  // contact, not the touching point.
  if (t > 0.0f && LengthSquared(segment.vector) < t * t) return false;
  Vector3 p = d + direction * t;
  AddHit(results, p + c, p * (1.0f / combined), t, 0);
  return true;
}

void CollisionSphere::ShowBounds(int32_t object) {
  CollisionEngineServices& engine = EngineServices();
  if (engine.MakeObjectSphere) engine.MakeObjectSphere(object, 2.0f * radius);
  // MakeObjectSphere is given only a diameter, so the offset has to come from moving limb 0.
  if (engine.OffsetLimb) engine.OffsetLimb(object, 0, centre.x, centre.y, centre.z);
}

bool CollisionSphere::WriteShape(ByteWriter& file) const {
  file.Byte(1);
  file.Float(originRadius);
  file.Float(radius);
  file.Vector(centre);
  return true;
}

bool CollisionSphere::ReadShape(ByteReader& file) {
  // Any other first byte means no data follow for this shape: the members stay as they are and the
  // answer is still true. Below, values go into locals first, so a block cut short changes
  // nothing.
  if (file.Byte() != 1) return !file.Failed();
  float origin = file.Float();
  float r = file.Float();
  Vector3 c = file.Vector();
  if (file.Failed()) return false;
  originRadius = origin;
  radius = r;
  centre = c;
  return true;
}

bool CollisionSphere::CheckSphereSphere(const CollisionSphere& other, float otherScale, float thisScale,
                                        const CollisionMatrix& transform) const {
  Vector3 p = TransformCollisionPoint(transform, other.centre);
  float reach = radius * thisScale + other.radius * otherScale;
  return LengthSquared(p - centre) <= reach * reach;
}

namespace {

bool g_facePlaneCull = true;

// The sphere carried back into the faces' own space, for a first look at each
// face before its corners are carried over: every way the test below finds a
// touch (a corner, an edge point or the inside of the face within reach)
// puts the face's plane within reach of the centre, so a face whose plane is
// clearly farther away cannot touch. Distances in the faces' space are at
// most the inverse map's size (its Frobenius norm bounds its stretch) times
// those in the sphere's; the margins stand far above float rounding. Worked
// in double; off for a map without an inverse or with values not finite.
struct FacePlaneCull {
  bool on = false;
  double q[3] = {};  // the centre in the faces' space
  double reach = 0;  // the reach there, margins included
};

FacePlaneCull MakeFacePlaneCull(const CollisionMatrix& transform, const Vector3& c, float reach) {
  FacePlaneCull cull;
  if (!g_facePlaneCull) return cull;
  const float* m = transform.m;
  const double a[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};
  // This is the adjugate, the inverse before division by the determinant; the loop below divides
  // each entry by det.
  const double inv[3][3] = {{a[1][1] * a[2][2] - a[1][2] * a[2][1], a[0][2] * a[2][1] - a[0][1] * a[2][2],
                             a[0][1] * a[1][2] - a[0][2] * a[1][1]},
                            {a[1][2] * a[2][0] - a[1][0] * a[2][2], a[0][0] * a[2][2] - a[0][2] * a[2][0],
                             a[0][2] * a[1][0] - a[0][0] * a[1][2]},
                            {a[1][0] * a[2][1] - a[1][1] * a[2][0], a[0][1] * a[2][0] - a[0][0] * a[2][1],
                             a[0][0] * a[1][1] - a[0][1] * a[1][0]}};
  const double det = a[0][0] * inv[0][0] + a[0][1] * inv[1][0] + a[0][2] * inv[2][0];
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return cull;
  // The map rotates and scales first and then translates, so the translation is taken off before
  // the inverse is applied.
  const double d[3] = {static_cast<double>(c.x) - m[3], static_cast<double>(c.y) - m[7],
                       static_cast<double>(c.z) - m[11]};
  double norm2 = 0, largest = 1;
  for (int r = 0; r < 3; ++r) {
    cull.q[r] = 0;
    for (int k = 0; k < 3; ++k) {
      const double v = inv[r][k] / det;
      norm2 += v * v;
      cull.q[r] += v * d[k];
    }
    largest = std::max(largest, std::fabs(cull.q[r]));
  }
  const double norm = std::sqrt(norm2);
  // With an identity map the norm is the root of 3, so a reach of 2 becomes about 3.47. Too large
  // a value only sends more faces to the full test; too small a value would lose touches.
  cull.reach = static_cast<double>(reach) * norm * 1.001 + 1e-4 * largest + 1e-4;
  // A negative reach would still square to a positive reach2 in the full test, so the cull stays
  // off for it.
  cull.on = std::isfinite(cull.reach) && std::isfinite(largest) && reach >= 0.0f;
  return cull;
}

// True when the face's plane lies beyond the reach (a face too thin to have
// a plane is always tested).
bool FarFromPlane(const FacePlaneCull& cull, const Face& f) {
  const double v0[3] = {f.first.x, f.first.y, f.first.z};
  const double e1[3] = {f.second.x - v0[0], f.second.y - v0[1], f.second.z - v0[2]};
  const double e2[3] = {f.third.x - v0[0], f.third.y - v0[1], f.third.z - v0[2]};
  const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
  const double nn = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
  // Written as a negated comparison so that a NaN also ends up in the full test.
  if (!(nn > 1e-20) || !std::isfinite(nn)) return false;
  const double along = n[0] * (cull.q[0] - v0[0]) + n[1] * (cull.q[1] - v0[1]) + n[2] * (cull.q[2] - v0[2]);
  const double limit =
      cull.reach + 1e-4 * std::max({std::fabs(v0[0]), std::fabs(v0[1]), std::fabs(v0[2])});
  // The plane's distance is |along| / |n|; squaring both sides avoids the root and the division.
  return along * along > limit * limit * nn;
}

}  // namespace

void SetSphereFacePlaneCull(bool on) { g_facePlaneCull = on; }

bool CollisionSphere::CheckSphereFaces(const Face* faces, const Vector3& scale, float largestScale,
                                       const CollisionMatrix& transform) const {
  const float reach = radius * largestScale;
  const float reach2 = reach * reach;
  const Vector3 c = MultiplyEach(centre, scale);
  const FacePlaneCull cull = MakeFacePlaneCull(transform, c, reach);
  for (const Face* f = faces; f; f = f->NextFace()) {
    if (!f->active) continue;
    if (cull.on && FarFromPlane(cull, *f)) continue;
    // With the corners taken relative to the centre, the centre is the origin and each distance
    // below is a plain vector length.
    Vector3 p[3] = {TransformCollisionPoint(transform, f->first) - c, TransformCollisionPoint(transform, f->second) - c,
                    TransformCollisionPoint(transform, f->third) - c};
    bool touch = false;
    for (const Vector3& v : p) {
      if (LengthSquared(v) < reach2) touch = true;
    }
    for (int i = 0; i < 3 && !touch; ++i) {
      Vector3 e = p[(i + 1) % 3] - p[i];
      float ee = Dot(e, e);
      if (ee > 0.00001f) {
        // t places the point of the edge's line nearest the centre. Values outside 0 to 1 lie past
        // an end, which the corner test has already covered.
        float t = -Dot(p[i], e) / ee;
        if (t > 0.0f && t < 1.0f && LengthSquared(p[i] + e * t) < reach2) touch = true;
      }
    }
    if (!touch) {
      Vector3 n = Cross(p[1] - p[0], p[2] - p[0]);
      float nn = Dot(n, n);
      if (nn >= 0.00001f) {
        float along = Dot(n, p[0]);
        // along / |n| is the distance to the plane: n = (0, 0, 2) and p[0].z = 3 give 36 / 4 = 9,
        // a squared distance of 3.
        if (along * along / nn <= reach2) {
          touch = true;
          for (int i = 0; i < 3; ++i) {
            Vector3 e = p[(i + 1) % 3] - p[i];
            // Cross(n, e) points into the triangle, so a negative value puts the centre's
            // projection outside that edge. As n comes from the same corners, either winding
            // works; the small tolerance keeps points on an edge.
            if (Dot(Cross(n, e), -p[i]) < -0.00001f) touch = false;
          }
        }
      }
    }
    if (touch) return true;
  }
  return false;
}

// ---- box ------------------------------------------------------------------

void CollisionBox::Measure(const std::vector<Vector3>& vertices) {
  bounds = BoundsWithMargin(vertices);
  // Taken from the vertices themselves, so it leaves out the margin added to the bounds.
  originRadius = OriginRadius(vertices);
}

void CollisionBox::BuildFromFaces(FaceList faces) { Measure(CornersOf(faces.Head())); }

void CollisionBox::BuildFromVertices(std::vector<Vector3> vertices) { Measure(vertices); }

bool CollisionBox::IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3&,
                                const Vector3& inverseSegment, int32_t, CollisionResultList& results) {
  float t = 0.0f;
  int32_t code = IntersectSegmentBounds(bounds, start, inverseSegment, t);
  // t is a fraction of the segment, hence the factor below: 0.25 on a segment of length 8 is a
  // distance of 2. A negative t is refused.
  if (code == 0 || t < 0.0f) return false;
  AddHit(results, start + segment.vector * t, FaceNormalOf(code), t * segment.length, 0);
  return true;
}

bool CollisionBox::IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment,
                                        const Vector3& direction, const Vector3& inverseSegment, float r,
                                        const Vector3* scale, CollisionResultList& results) {
  const CollisionBounds box = scale ? ScaleBounds(bounds, *scale) : bounds;
  CollisionBounds widened = box;
  // Widening by r lets the sphere's centre be tested as a point. The widened box has square
  // corners where the true swept shape is round, so this only finds the candidate face; the exact
  // contact is worked out below.
  widened.SetBounds(box.minX - r, box.minY - r, box.minZ - r, box.maxX + r, box.maxY + r, box.maxZ + r);
  float entry = 0.0f;
  const int32_t code = IntersectSegmentBounds(widened, start, inverseSegment, entry);
  if (code == 0) return false;

  // Code 4 gives axis 1 and the maximum side. The leading point is the one on the sphere that
  // meets the face first: with the face at x = 10, r = 1 and a start at 0 moving along +x, it is
  // at 1 and travel is 9.
  const int axis = (code - 1) / 2;
  const bool throughMin = (code % 2) == 1;
  const float leading = Component(start, axis) + (throughMin ? r : -r);
  const float plane = Component(throughMin ? box.Min() : box.Max(), axis);
  const float travel = (plane - leading) / Component(direction, axis);
  const float segmentSquared = LengthSquared(segment.vector);
  // Down to -r the sphere may already be through the plane and still count; deeper than that is a
  // miss.
  if (travel < -r) return false;
  if (travel > 0.0f && segmentSquared < travel * travel) return false;

  Vector3 q = start;
  // When the sphere already overlaps the plane, the start is projected straight onto it instead of
  // moving back along the path.
  if (travel < 0.0f) {
    SetComponent(q, axis, plane);
  } else {
    SetComponent(q, axis, leading);
    q = q + direction * travel;
  }
  const int u = (axis + 1) % 3;
  const int v = (axis + 2) % 3;
  auto within = [&](int a) {
    float value = Component(q, a);
    return value >= Component(box.Min(), a) && value <= Component(box.Max(), a);
  };
  if (within(u) && within(v)) {
    Vector3 normal = FaceNormalOf(code);
    // q lies on the face, so adding r along the normal gives the sphere's centre, the same kind of
    // point that the edge case reports.
    AddHit(results, q + normal * r, normal, travel, 0);
    return true;
  }
  for (int a : {u, v}) {
    float value = Component(q, a);
    if (value < Component(box.Min(), a)) value = Component(box.Min(), a);
    if (value > Component(box.Max(), a)) value = Component(box.Max(), a);
    SetComponent(q, a, value);
  }

  // Edge or corner: a sphere of radius r about the clamped point.
  Vector3 d = start - q;
  // Same equation as the sphere sweep, with q in place of the centre and r alone as the radius. It
  // can miss although the widened box was hit, when the path cuts only the square corner.
  float b = Dot(d, direction);
  if (b > 0.0f) return false;
  float disc = b * b - (LengthSquared(d) - r * r);
  if (disc < 0.0f) return false;
  float t = -b - std::sqrt(disc);
  if (t > 0.0f && segmentSquared < t * t) return false;
  Vector3 centreAtContact = start + direction * t;
  AddHit(results, centreAtContact, (centreAtContact - q) * (1.0f / r), t, 0);
  return true;
}

void CollisionBox::ShowBounds(int32_t object) {
  CollisionEngineServices& engine = EngineServices();
  if (engine.MakeObjectBox) {
    engine.MakeObjectBox(object, bounds.maxX - bounds.minX, bounds.maxY - bounds.minY, bounds.maxZ - bounds.minZ);
  }
  // MakeObjectBox gets only sizes, so limb 0 carries the position: x from 2 to 6 is width 4 moved
  // by 4.
  Vector3 middle = (bounds.Min() + bounds.Max()) * 0.5f;
  if (engine.OffsetLimb) engine.OffsetLimb(object, 0, middle.x, middle.y, middle.z);
}

bool CollisionBox::WriteShape(ByteWriter& file) const {
  file.Byte(1);
  file.Float(originRadius);
  WriteBoundsMinMax(file, bounds);
  return true;
}

bool CollisionBox::ReadShape(ByteReader& file) {
  // Stricter than the sphere and the polygon, which accept another value here and keep what they
  // have.
  if (file.Byte() != 1) return false;
  float origin = file.Float();
  Vector3 lo = file.Vector();
  Vector3 hi = file.Vector();
  if (file.Failed()) return false;
  originRadius = origin;
  bounds.SetBounds(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  return true;
}

bool CollisionBox::CheckBoxBox(const CollisionBounds& other, const Vector3& thisScale, const Vector3& otherScale,
                               const CollisionMatrix& otherToThis, const CollisionMatrix& thisToOther) const {
  int32_t a = CheckBoundsBounds(bounds, other, thisScale, otherToThis);
  // 0 and 1 are final; another answer leaves the question open, and the test is repeated from the
  // other box's frame with the roles exchanged.
  if (a == 0) return false;
  if (a == 1) return true;
  return CheckBoundsBounds(other, bounds, otherScale, thisToOther) == 1;
}

bool CollisionBox::CheckBoxSphere(const CollisionSphere& sphere, const Vector3& thisScale, float sphereLargestScale,
                                  const CollisionMatrix& transform) const {
  Vector3 p = TransformCollisionPoint(transform, sphere.centre);
  CollisionBounds b = ScaleBounds(bounds, thisScale);
  float sum = 0.0f;
  for (int axis = 0; axis < 3; ++axis) {
    float value = Component(p, axis);
    float hi = Component(b.Max(), axis);
    float lo = Component(b.Min(), axis);
    // Adds up the squared distance from the sphere's centre to the box, where an axis inside its
    // range adds nothing. For a box from 0 to 2 and the point (3, 4, 1) the sum is 1 + 4 + 0 = 5,
    // so a reach of 2 misses and 2.5 touches.
    if (value > hi) sum += (value - hi) * (value - hi);
    else if (value < lo) sum += (lo - value) * (lo - value);
  }
  float reach = sphere.radius * sphereLargestScale;
  return sum <= reach * reach;
}

bool CollisionBox::CheckBoxFaces(const Face* faces, const CollisionMatrix& transform) const {
  for (const Face* f = faces; f; f = f->NextFace()) {
    if (!f->active) continue;
    if (CheckBoundsTriangle(bounds, TransformCollisionPoint(transform, f->first),
                            TransformCollisionPoint(transform, f->second),
                            TransformCollisionPoint(transform, f->third))) {
      return true;
    }
  }
  return false;
}

// ---- polygon --------------------------------------------------------------

void CollisionPolygon::BuildFromFaces(FaceList list) {
  // The corners are copied before the list is moved into the shape, since the two measurements
  // need them afterwards.
  std::vector<Vector3> corners = CornersOf(list.Head());
  faces = std::move(list);
  originRadius = OriginRadius(corners);
  bounds = BoundsWithMargin(corners);
}

void CollisionPolygon::BuildFromVertices(std::vector<Vector3> vertices) {
  // One or two leftover vertices make no face but still count in the radius and bounds below.
  faces = FacesFromVertices<Face>(vertices);
  originRadius = OriginRadius(vertices);
  bounds = BoundsWithMargin(vertices);
}

bool CollisionPolygon::IntersectRay(const Vector3& start, const CollisionSegment& segment, const Vector3& direction,
                                    const Vector3& inverseSegment, int32_t, CollisionResultList& results) {
  float entry = 0.0f;
  if (IntersectSegmentBounds(bounds, start, inverseSegment, entry) == 0) return false;
  bool hit = false;
  // The loop doesn't stop at a hit: a later face may be nearer, and a collect-all query wants each
  // one.
  for (const Face* f = faces.Head(); f; f = f->NextFace()) {
    if (IntersectFaceRay(*f, start, segment.vector, direction, results)) hit = true;
  }
  return hit;
}

bool CollisionPolygon::IntersectSweptSphere(const Vector3& start, const CollisionSegment& segment,
                                            const Vector3& direction, const Vector3&, float radius,
                                            const Vector3* scale, CollisionResultList& results) {
  bool hit = false;
  for (const Face* f = faces.Head(); f; f = f->NextFace()) {
    if (SweepSphereFace(*f, start, segment.vector, direction, radius, scale, results)) hit = true;
  }
  return hit;
}

void CollisionPolygon::ShowBounds(int32_t) {}

bool CollisionPolygon::WriteShape(ByteWriter& file) const {
  file.Byte(1);
  file.Float(originRadius);
  WriteBoundsMinMax(file, bounds);
  file.Int32(faces.Count());
  for (const Face* f = faces.Head(); f; f = f->NextFace()) WriteFace(file, *f);
  return true;
}

bool CollisionPolygon::ReadShape(ByteReader& file) {
  if (file.Byte() != 1) return !file.Failed();
  float origin = file.Float();
  Vector3 lo = file.Vector();
  Vector3 hi = file.Vector();
  int32_t count = file.Int32();
  // The count is checked against the remaining bytes before anything is allocated, so a damaged
  // count can't start a huge loop. A count of zero or less reads as an empty shape.
  if (file.Failed() || (count > 0 && !file.Fits(count, kFaceRecordSize))) {
    file.Fail();
    return false;
  }
  FaceList read;
  Face* tail = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    Face* face = new Face();
    // Each face is linked before it is filled, so an early return releases it along with the list.
    // Appending at the tail keeps the file's order, where PushFront would reverse it.
    if (tail) tail->next = face;
    else read = FaceList(face);
    tail = face;
    if (!ReadFace(file, *face)) return false;
  }
  // The members change only once the last face has been read, so a failed read keeps the former
  // shape.
  originRadius = origin;
  bounds.SetBounds(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z);
  faces = std::move(read);
  return true;
}

bool CollisionPolygon::CheckPolygonFaces(const Face* other, const CollisionMatrix& transform) const {
  for (const Face* f = other; f; f = f->NextFace()) {
    if (!f->active) continue;
    Vector3 a = TransformCollisionPoint(transform, f->first);
    Vector3 b = TransformCollisionPoint(transform, f->second);
    Vector3 c = TransformCollisionPoint(transform, f->third);
    // The other face's corners are transformed once, outside this loop, as the work is one test
    // per pair of faces.
    for (const Face* mine = faces.Head(); mine; mine = mine->NextFace()) {
      if (mine->active && IntersectFaceTriangle(*mine, a, b, c)) return true;
    }
  }
  return false;
}

}  // namespace engine::collision
