/*
 * Provides vector arithmetic, plane side tests and axis-aligned box queries on plain float values.
 * A plane holds the points whose dot product with its normal equals its distance; ClassifyPoint
 * measures against that, and the polygon and segment tests count its answers. Functions taking raw
 * records read positions through ReadPosition, so any vertex layout works if three floats come
 * first. The plane tests expect a unit normal, because their tolerance is applied to the raw dot
 * product.
 */
#include "engine/world/bsp/geometry.h"

#include <cmath>
#include <cstring>

namespace engine::world::bsp {
namespace {
// Copying bytes lets a record start at any address and be of any struct; at least twelve bytes
// must be readable there.
cVector3 ReadPosition(const void* record) {
  float f[3];
  std::memcpy(f, record, sizeof f);
  return {f[0], f[1], f[2]};
}
// Vectors shorter than this are left alone when normalised, which avoids dividing by zero or
// turning rounding noise into a direction.
constexpr float kUnitMinimum = 0.00001f;
}  // namespace

// ---- cVector3 ----

cVector3& cVector3::operator+=(const cVector3& v) {
  x += v.x, y += v.y, z += v.z;
  return *this;
}
cVector3& cVector3::operator-=(const cVector3& v) {
  x -= v.x, y -= v.y, z -= v.z;
  return *this;
}
cVector3& cVector3::operator*=(float s) {
  x *= s, y *= s, z *= s;
  return *this;
}
cVector3& cVector3::operator/=(float s) {
  const float r = 1.0f / s;
  return *this *= r;
}
cVector3 cVector3::operator+(const cVector3& v) const { return {x + v.x, y + v.y, z + v.z}; }
cVector3 cVector3::operator-(const cVector3& v) const { return {x - v.x, y - v.y, z - v.z}; }
cVector3 cVector3::operator*(float s) const { return {x * s, y * s, z * s}; }
cVector3 cVector3::operator/(float s) const {
  const float r = 1.0f / s;
  return *this * r;
}
cVector3 cVector3::ComponentProduct(const cVector3& a) const { return {x * a.x, y * a.y, z * a.z}; }
bool cVector3::EqualWithin(const cVector3& v, float t) const {
  return std::fabs(x - v.x) < t && std::fabs(y - v.y) < t && std::fabs(z - v.z) < t;
}

namespace {

// The weights of the four points of a Catmull-Rom and of a Hermite curve at t.
struct CurveWeights {
  float w0, w1, w2, w3;
};
// The curve runs from p1 at t = 0 to p2 at t = 1, and the weights sum to 1. At t = 0.5 they are
// -0.0625, 0.5625, 0.5625 and -0.0625.
CurveWeights CatmullRomWeights(float t) {
  const float t2 = t * t, t3 = t2 * t;
  return {t2 - t3 / 2 - t / 2, 1.5f * t3 - 2.5f * t2 + 1, t / 2 + 2 * t2 - 1.5f * t3, t3 / 2 - t2 / 2};
}
// The order is start point, start tangent, end point, end tangent. At s = 0.5 the weights are 0.5,
// 0.125, 0.5 and -0.125; both tangent weights vanish at the ends.
CurveWeights HermiteWeights(float s) {
  const float s2 = s * s, s3 = s2 * s;
  return {2 * s3 - 3 * s2 + 1, s3 - 2 * s2 + s, 3 * s2 - 2 * s3, s3 - s2};
}

}  // namespace

cVector3 cVector3::Barycentric(const cVector3& a, const cVector3& b, const cVector3& c, float f, float g) {
  return a + (b - a) * f + (c - a) * g;
}
cVector3 cVector3::CatmullRom(const cVector3& p0, const cVector3& p1, const cVector3& p2, const cVector3& p3,
                              float t) {
  const CurveWeights w = CatmullRomWeights(t);
  return p0 * w.w0 + p1 * w.w1 + p2 * w.w2 + p3 * w.w3;
}
cVector3 cVector3::Hermite(const cVector3& p1, const cVector3& t1, const cVector3& p2, const cVector3& t2,
                           float s) {
  const CurveWeights w = HermiteWeights(s);
  return p1 * w.w0 + t1 * w.w1 + p2 * w.w2 + t2 * w.w3;
}
cVector3 cVector3::Lerp(const cVector3& b, float s) const { return *this + (b - *this) * s; }
cVector3 cVector3::Maximize(const cVector3& b) const {
  return {x > b.x ? x : b.x, y > b.y ? y : b.y, z > b.z ? z : b.z};
}
cVector3 cVector3::Minimize(const cVector3& b) const {
  return {x < b.x ? x : b.x, y < b.y ? y : b.y, z < b.z ? z : b.z};
}
cVector3 cVector3::Cross(const cVector3& b) const {
  return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
}
float cVector3::Dot(const cVector3& b) const { return x * b.x + y * b.y + z * b.z; }
float cVector3::LengthSquared() const { return x * x + y * y + z * z; }
float cVector3::Length() const { return std::sqrt(LengthSquared()); }
void cVector3::MakeUnitVector3() {
  const float length = Length();
  if (length < kUnitMinimum) return;
  *this /= length;
}
// The result is signed, positive on the side the normal points to, and is a true distance only
// while the normal has unit length.
float cVector3::DistanceToPlane(const cPlane& plane) const { return Dot(plane.normal) - plane.distance; }
float cVector3::RayPlaneParameter(const PlainVector4& plane, const cVector3& direction) const {
  const cVector3 n(plane.x, plane.y, plane.z);
  const float top = n.Dot(*this) + plane.w;
  const float bottom = n.Dot(direction);
  return top / bottom;
}
float cVector3::DistanceToSegment(const cVector3& a, const cVector3& b) const {
  cVector3 v = b - a;
  const float length = v.Length();
  v.MakeUnitVector3();
  const float q = v.Dot(*this - a);
  // q is how far along the segment the foot of the perpendicular lies. For a = (0,0,0), b =
  // (10,0,0) and the point (4,3,0), q is 4 and the result is 3. A segment shorter than 0.02 cannot
  // meet both limits, so it gives 99999, as does a equal to b.
  if (q < 0.01f || q > length - 0.01f) return 99999.0f;
  return (*this - (a + v * q)).Length();
}

// ---- cVector4 ----

cVector4& cVector4::operator+=(const cVector4& v) {
  x += v.x, y += v.y, z += v.z, w += v.w;
  return *this;
}
cVector4& cVector4::operator-=(const cVector4& v) {
  x -= v.x, y -= v.y, z -= v.z, w -= v.w;
  return *this;
}
cVector4& cVector4::operator*=(float s) {
  x *= s, y *= s, z *= s, w *= s;
  return *this;
}
cVector4& cVector4::operator/=(float s) {
  const float r = 1.0f / s;
  return *this *= r;
}
cVector4 cVector4::operator+(const cVector4& v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
cVector4 cVector4::operator-(const cVector4& v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
cVector4 cVector4::operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
cVector4 cVector4::operator/(float s) const {
  const float r = 1.0f / s;
  return *this * r;
}
bool cVector4::AllWithin(float t) const {
  return std::fabs(x) <= t && std::fabs(y) <= t && std::fabs(z) <= t && std::fabs(w) <= t;
}
cVector4 cVector4::Barycentric(const cVector4& a, const cVector4& b, const cVector4& c, float f, float g) {
  return a + (b - a) * f + (c - a) * g;
}
cVector4 cVector4::CatmullRom(const cVector4& p0, const cVector4& p1, const cVector4& p2, const cVector4& p3,
                              float t) {
  const CurveWeights w = CatmullRomWeights(t);
  return p0 * w.w0 + p1 * w.w1 + p2 * w.w2 + p3 * w.w3;
}
cVector4 cVector4::Hermite(const cVector4& p1, const cVector4& t1, const cVector4& p2, const cVector4& t2,
                           float s) {
  const CurveWeights w = HermiteWeights(s);
  return p1 * w.w0 + t1 * w.w1 + p2 * w.w2 + t2 * w.w3;
}
cVector4 cVector4::Lerp(const cVector4& b, float s) const { return *this + (b - *this) * s; }
cVector4 cVector4::Maximize(const cVector4& b) const {
  return {x > b.x ? x : b.x, y > b.y ? y : b.y, z > b.z ? z : b.z, w > b.w ? w : b.w};
}
cVector4 cVector4::Minimize(const cVector4& b) const {
  return {x < b.x ? x : b.x, y < b.y ? y : b.y, z < b.z ? z : b.z, w < b.w ? w : b.w};
}
float cVector4::Dot(const cVector4& b) const { return x * b.x + y * b.y + z * b.z + w * b.w; }
float cVector4::LengthSquared() const { return x * x + y * y + z * z + w * w; }
float cVector4::Length() const { return std::sqrt(LengthSquared()); }
void cVector4::Normalize() {
  const float length = Length();
  if (length < kUnitMinimum) return;
  *this /= length;
}
cVector4 cVector4::Cross(const cVector4& b, const cVector4& c) const {
  const float A = b.x * c.y - b.y * c.x;
  const float B = b.x * c.z - b.z * c.x;
  const float C = b.x * c.w - b.w * c.x;
  const float D = b.y * c.z - b.z * c.y;
  const float E = b.y * c.w - b.w * c.y;
  const float F = b.z * c.w - b.w * c.z;
  return {y * F - z * E + w * D, w * B - z * C - x * F, x * E - y * C + w * A, z * A - x * D - y * B};
}

// ---- cPlane ----

void cPlane::MakePlaneFromNormalAndDistance(const cVector3& n, float d) {
  normal = n;
  distance = d;
  normal.MakeUnitVector3();
}
void cPlane::MakePlaneFromNormalAndPoint(const cVector3& n, const cVector3& point) {
  normal = n;
  // This must come before the dot product, or the distance would be scaled by the length of n.
  // With n = (0,2,0) and point (5,3,0) the distance is 3, not 6.
  normal.MakeUnitVector3();
  distance = point.Dot(normal);
}
// Each outward normal is paired with a corner on its face: max for positive directions, min for
// negative ones. For side 2 with min.x = -3, the normal (-1,0,0) gives distance 3, so points
// inside the box are never in front.
void cPlane::MakeBoxFacePlane(const cBoundingBox& box, int32_t side, cPlane* out) {
  if (!out) return;
  cVector3 n;
  const cVector3* corner = nullptr;
  switch (side) {
    case 0: n = {0, 1, 0}, corner = &box.max; break;
    case 1: n = {0, -1, 0}, corner = &box.min; break;
    case 2: n = {-1, 0, 0}, corner = &box.min; break;
    case 3: n = {1, 0, 0}, corner = &box.max; break;
    case 4: n = {0, 0, -1}, corner = &box.min; break;
    case 5: n = {0, 0, 1}, corner = &box.max; break;
    default: return;
  }
  out->normal = n;
  out->distance = corner->Dot(n);
}
bool cPlane::EqualWithin(const cPlane& p, float t) const {
  return std::fabs(distance - p.distance) < t && normal.EqualWithin(p.normal, t);
}

PlaneSide cPlane::ClassifyPoint(const cVector3& point, float* outDistance) const {
  const float d = point.DistanceToPlane(*this);
  // Stored before the side is chosen, so the caller gets the distance with every answer, including
  // on-plane.
  if (outDistance) *outDistance = d;
  if (d > PlaneEpsilon) return kPlaneFront;
  if (d < -PlaneEpsilon) return kPlaneBack;
  return kPlaneOn;
}

PlaneSide cPlane::ClassifyPolygon(const void* points, int32_t count, int32_t strideBytes) const {
  // An on-plane point raises all three counters, since it fits either side. Distances 1, 0 and -1
  // give notBack 2 and notFront 2 out of 3, hence spanning; -1, -1 and 0 give notFront 3, hence
  // back.
  int32_t on = 0, notBack = 0, notFront = 0;
  const auto* bytes = static_cast<const unsigned char*>(points);
  for (int32_t i = 0; i < count && bytes; ++i) {
    switch (ClassifyPoint(ReadPosition(bytes + static_cast<std::ptrdiff_t>(i) * strideBytes))) {
      case kPlaneOn: ++on, ++notBack, ++notFront; break;
      case kPlaneFront: ++notBack; break;
      default: ++notFront; break;
    }
  }
  // The on-plane test has to come first: when every point is on the plane all three counters equal
  // count, and the next line would answer back. No points, or a null pointer, also count as
  // on-plane.
  if (count <= 0 || !bytes || on == count) return kPlaneOn;
  if (notFront == count) return kPlaneBack;
  if (notBack == count) return kPlaneFront;
  return kPlaneSpanning;
}

PlaneSide cPlane::ClassifySegment(const cVector3& p1, const cVector3& p2) const {
  const cVector3 points[2] = {p1, p2};
  return ClassifyPolygon(points, 2, sizeof(cVector3));
}

bool cPlane::IntersectSegmentPlane(const void* a, const void* b, cVector3* outPoint, float* outT) const {
  const cVector3 pa = ReadPosition(a), pb = ReadPosition(b);
  const cVector3 direction = pb - pa;
  const float denominator = direction.Dot(normal);
  // direction is not normalised, so the limit applies to how far the segment moves along the
  // normal. It also keeps the division below away from zero.
  if (std::fabs(denominator) < 0.01f) return false;
  // PointOnPlane lies on the plane only for a unit normal. With normal (0,1,0), distance 2, a =
  // (0,0,0) and b = (0,8,0), t is 2 / 8 = 0.25 and the crossing is (0,2,0).
  const float t = (PointOnPlane() - pa).Dot(normal) / denominator;
  if (t < 0 || t > 1) return false;
  if (outPoint) *outPoint = pa + direction * t;
  if (outT) *outT = t;
  return true;
}

bool cPlane::IsSameFacing(const cVector3& v) const {
  const float sum = (v.x - normal.x) + (v.y - normal.y) + (v.z - normal.z);
  return std::fabs(sum) < 0.1f;
}

// ---- cBoundingBox ----

void cBoundingBox::InitBoundingBox() {
  min.ClearVector3();
  max.ClearVector3();
  ResetBoundingBox();
}
// min starts above max, so the first ordinary position added becomes both corners, and until then
// Contains is false for every point.
void cBoundingBox::ResetBoundingBox() {
  min.Set(kEmptyBoxMin, kEmptyBoxMin, kEmptyBoxMin);
  max.Set(kEmptyBoxMax, kEmptyBoxMax, kEmptyBoxMax);
}
void cBoundingBox::ExtendBoundingBox(const void* positions, int32_t count, int32_t strideBytes, bool reset) {
  if (!positions) return;
  if (reset) ResetBoundingBox();
  const auto* bytes = static_cast<const unsigned char*>(positions);
  for (int32_t i = 0; i < count; ++i) {
    const cVector3 p = ReadPosition(bytes + static_cast<std::ptrdiff_t>(i) * strideBytes);
    min = min.Minimize(p);
    max = max.Maximize(p);
  }
}
cVector3 cBoundingBox::Centre() const { return (min + max) / 2.0f; }
void cBoundingBox::Translate(const cVector3& v) {
  min += v;
  max += v;
}
void cBoundingBox::OrderCorners() {
  // Both corners are copied because min is overwritten before max is computed. Call this only on a
  // box that holds something: an empty one would come out spanning -9999999 to 9999999 on each
  // axis.
  const cVector3 a = min, b = max;
  min = a.Minimize(b);
  max = a.Maximize(b);
}
bool cBoundingBox::Overlaps(const cBoundingBox& b) const { return OverlapsGrown(b, {0, 0, 0}); }
// Both boxes grow by e, so a gap of up to twice e still overlaps, and touching counts. With e.x =
// 1, the x ranges 0..1 and 3..4 become -1..2 and 2..5, which meet at 2.
bool cBoundingBox::OverlapsGrown(const cBoundingBox& b, const cVector3& e) const {
  const cVector3 aMin = min - e, aMax = max + e, bMin = b.min - e, bMax = b.max + e;
  return aMin.x <= bMax.x && aMax.x >= bMin.x && aMin.y <= bMax.y && aMax.y >= bMin.y && aMin.z <= bMax.z &&
         aMax.z >= bMin.z;
}
bool cBoundingBox::Contains(const cVector3& p) const { return ContainsGrown(p, {0, 0, 0}); }
bool cBoundingBox::ContainsGrown(const cVector3& p, const cVector3& e) const {
  const cVector3 lo = min - e, hi = max + e;
  return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y && lo.z <= p.z && p.z <= hi.z;
}

// For each axis on which the origin is outside, computes where the ray reaches the nearer face;
// the largest parameter marks the entry face, and the hit is then checked on the other two axes.
// The direction need not be unit length and the ray has no far end. For a box from (0,0,0) to
// (1,1,1), origin (-2,0.5,0.5) and direction (1,0,0), t is 2 and the hit is (0,0.5,0.5).
bool cBoundingBox::IntersectRayBox(const cVector3& origin, const cVector3& direction, float expansion,
                                   cVector3* outHit) const {
  const float o[3] = {origin.x, origin.y, origin.z};
  const float v[3] = {direction.x, direction.y, direction.z};
  const float lo[3] = {min.x, min.y, min.z};
  const float hi[3] = {max.x, max.y, max.z};
  float side[3] = {0, 0, 0};
  // -1 marks an axis that offers no entry: the origin is already between its faces, or the
  // direction has no component along it. If the largest value stays negative, the ray misses.
  float axisT[3] = {-1, -1, -1};
  bool inside = true;
  for (int a = 0; a < 3; ++a) {
    if (o[a] < lo[a]) {
      side[a] = lo[a], inside = false;
    } else if (o[a] > hi[a]) {
      side[a] = hi[a], inside = false;
    } else {
      continue;
    }
    if (v[a] != 0) axisT[a] = (side[a] - o[a]) / v[a];
  }
  if (inside) {
    if (outHit) *outHit = origin;
    return true;
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (axisT[a] > axisT[axis]) axis = a;
  const float t = axisT[axis];
  if (t < 0) return false;
  float hit[3];
  for (int a = 0; a < 3; ++a) {
    if (a == axis) {
      // Taken from the face itself, so rounding cannot move the hit off it; expansion loosens only
      // the other two axes.
      hit[a] = side[a];
      continue;
    }
    hit[a] = o[a] + v[a] * t;
    if (hit[a] < lo[a] - expansion || hit[a] > hi[a] + expansion) return false;
  }
  if (outHit) *outHit = {hit[0], hit[1], hit[2]};
  return true;
}

}  // namespace engine::world::bsp
