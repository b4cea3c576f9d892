#pragma once
// The BSP compiler's value classes: three- and four-component vectors, a
// plane and an axis-aligned box, with the plane tests every decision of the
// compiler rests on. Plain values, float32 throughout; every stored
// intermediate is a float, so results do not depend on wider registers.
//
// Plane tests answer a PlaneSide. A point within PlaneEpsilon of a plane lies
// on it; for a set of points the precedence is on-plane, then back, then
// front, so a polygon inside the tolerance band is never front or back and a
// polygon touching the plane from behind is back.
#include <cstdint>

namespace engine::world::bsp {

enum PlaneSide : int32_t { kPlaneFront = 1, kPlaneBack = 2, kPlaneOn = 3, kPlaneSpanning = 4 };
constexpr float PlaneEpsilon = 0.01f;
// Components of the empty box.
constexpr float kEmptyBoxMin = 9999999.0f;
constexpr float kEmptyBoxMax = -9999999.0f;

struct PlainVector3 {
  float x, y, z;
};
struct PlainVector4 {
  float x, y, z, w;
};

class cPlane;

class cVector3 {
 public:
  float x = 0, y = 0, z = 0;

  cVector3() = default;
  cVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  void ClearVector3() { x = y = z = 0; }
  void Set(float ax, float ay, float az) { x = ax, y = ay, z = az; }
  void CopyVector3(const cVector3& v) { *this = v; }

  cVector3 operator-() const { return {-x, -y, -z}; }
  cVector3 operator+() const { return *this; }
  PlainVector3 ToPlain() const { return {x, y, z}; }

  cVector3& operator+=(const cVector3& v);
  cVector3& operator-=(const cVector3& v);
  cVector3& operator*=(float s);
  cVector3& operator/=(float s);  // times the float reciprocal
  cVector3 operator+(const cVector3& v) const;
  cVector3 operator-(const cVector3& v) const;
  cVector3 operator*(float s) const;
  cVector3 operator/(float s) const;
  cVector3 ComponentProduct(const cVector3& a) const;
  bool operator==(const cVector3& v) const { return x == v.x && y == v.y && z == v.z; }
  bool operator!=(const cVector3& v) const { return !(*this == v); }
  bool IsZero() const { return x == 0 && y == 0 && z == 0; }
  // Every component differs by less than t.
  bool EqualWithin(const cVector3& v, float t) const;

  static cVector3 Barycentric(const cVector3& a, const cVector3& b, const cVector3& c, float f, float g);
  static cVector3 CatmullRom(const cVector3& p0, const cVector3& p1, const cVector3& p2, const cVector3& p3,
                             float t);
  static cVector3 Hermite(const cVector3& p1, const cVector3& t1, const cVector3& p2, const cVector3& t2, float s);
  cVector3 Lerp(const cVector3& b, float s) const;
  cVector3 Maximize(const cVector3& b) const;
  cVector3 Minimize(const cVector3& b) const;
  void Scale(float s) { *this *= s; }

  cVector3 Cross(const cVector3& b) const;
  float Dot(const cVector3& b) const;
  float Length() const;
  float LengthSquared() const;
  // Divides by the length; a vector shorter than 0.00001 stays as it is.
  void MakeUnitVector3();
  float DistanceToPlane(const cPlane& plane) const;
  // (n . this + w) / (n . direction) for the plane (n, w).
  float RayPlaneParameter(const PlainVector4& plane, const cVector3& direction) const;
  // Distance to the segment a-b; 99999 when the foot lies within 0.01 of an end or beyond.
  float DistanceToSegment(const cVector3& a, const cVector3& b) const;
};

inline cVector3 operator*(float s, const cVector3& v) { return v * s; }

class cVector4 {
 public:
  float x = 0, y = 0, z = 0, w = 0;

  cVector4() = default;
  cVector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

  void Clear() { x = y = z = w = 0; }
  void Set(float ax, float ay, float az, float aw) { x = ax, y = ay, z = az, w = aw; }
  void Copy(const cVector4& v) { *this = v; }
  void CopyFrom3(const cVector3& v, float aw) { x = v.x, y = v.y, z = v.z, w = aw; }
  cVector4 operator-() const { return {-x, -y, -z, -w}; }
  cVector4 operator+() const { return *this; }
  PlainVector4 ToPlain() const { return {x, y, z, w}; }

  cVector4& operator+=(const cVector4& v);
  cVector4& operator-=(const cVector4& v);
  cVector4& operator*=(float s);
  cVector4& operator/=(float s);
  cVector4 operator+(const cVector4& v) const;
  cVector4 operator-(const cVector4& v) const;
  cVector4 operator*(float s) const;
  cVector4 operator/(float s) const;
  bool operator==(const cVector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
  bool operator!=(const cVector4& v) const { return !(*this == v); }
  bool IsZero() const { return x == 0 && y == 0 && z == 0 && w == 0; }
  // Every |component| <= t.
  bool AllWithin(float t) const;

  static cVector4 Barycentric(const cVector4& a, const cVector4& b, const cVector4& c, float f, float g);
  static cVector4 CatmullRom(const cVector4& p0, const cVector4& p1, const cVector4& p2, const cVector4& p3,
                             float t);
  static cVector4 Hermite(const cVector4& p1, const cVector4& t1, const cVector4& p2, const cVector4& t2, float s);
  cVector4 Lerp(const cVector4& b, float s) const;
  cVector4 Maximize(const cVector4& b) const;
  cVector4 Minimize(const cVector4& b) const;
  void Scale(float s) { *this *= s; }
  float Dot(const cVector4& b) const;
  float Length() const;
  float LengthSquared() const;
  void Normalize();  // unchanged below length 0.00001
  // The four-dimensional cross product of this, b and c.
  cVector4 Cross(const cVector4& b, const cVector4& c) const;
};

inline cVector4 operator*(float s, const cVector4& v) { return v * s; }

class cBoundingBox;

class cPlane {
 public:
  cVector3 normal;
  float distance = 0;

  cPlane() = default;
  // Stores both, then normalises the normal (the distance is not rescaled).
  void MakePlaneFromNormalAndDistance(const cVector3& n, float d);
  // Normalises the normal; distance = point . normal.
  void MakePlaneFromNormalAndPoint(const cVector3& n, const cVector3& point);
  void Copy(const cPlane& p) { *this = p; }
  cVector3 PointOnPlane() const { return normal * distance; }
  // The face plane of a box facing out of it (sides 0 to 5); other sides leave out alone.
  static void MakeBoxFacePlane(const cBoundingBox& box, int32_t side, cPlane* out);
  bool EqualWithin(const cPlane& p, float t) const;

  PlaneSide ClassifyPoint(const cVector3& point, float* outDistance = nullptr) const;
  // Points are read from the start of records of stride bytes.
  PlaneSide ClassifyPolygon(const void* points, int32_t count, int32_t strideBytes) const;
  PlaneSide ClassifySegment(const cVector3& p1, const cVector3& p2) const;
  // Reads the first three floats of a and b. False when nearly parallel
  // (|direction . normal| < 0.01) or the crossing lies outside the segment.
  bool IntersectSegmentPlane(const void* a, const void* b, cVector3* outPoint, float* outT = nullptr) const;
  bool IsSameFacing(const cVector3& v) const;
};

class cBoundingBox {
 public:
  cVector3 min, max;

  cBoundingBox() = default;
  cBoundingBox(const cVector3& a, const cVector3& b) : min(a), max(b) {}
  cBoundingBox(float x0, float y0, float z0, float x1, float y1, float z1) : min(x0, y0, z0), max(x1, y1, z1) {}

  void InitBoundingBox();
  void ResetBoundingBox();
  void Copy(const cBoundingBox& b) { *this = b; }
  // Positions are read from the start of records of stride bytes; null leaves the box.
  void ExtendBoundingBox(const void* positions, int32_t count, int32_t strideBytes, bool reset);
  cVector3 Size() const { return max - min; }
  cVector3 Centre() const;
  void Translate(const cVector3& v);
  void OrderCorners();
  bool Overlaps(const cBoundingBox& b) const;
  bool OverlapsGrown(const cBoundingBox& b, const cVector3& e) const;
  bool Contains(const cVector3& p) const;
  bool ContainsGrown(const cVector3& p, const cVector3& e) const;
  bool IntersectRayBox(const cVector3& origin, const cVector3& direction, float expansion,
                       cVector3* outHit = nullptr) const;
  bool IntersectRayBox(const cVector3& origin, const cVector3& direction, cVector3* outHit = nullptr) const {
    return IntersectRayBox(origin, direction, 0.0f, outHit);
  }
};

// A pair of an integer and a float, both zero when made.
struct cIndexValue {
  int32_t index = 0;
  float value = 0;
};

}  // namespace engine::world::bsp
