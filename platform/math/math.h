#pragma once
// The engine's maths library: vectors, 4 x 4 matrices, planes and quaternions.
//
// Conventions (every engine module relies on them):
// - float32 throughout; no fused multiply-add (the tree builds with
//   -ffp-contract=off), each formula evaluated in the order written here.
// - Row vectors: a point transforms as v' = v * M, so a matrix's translation
//   lies in its last row (m[3][0..2]) and MatrixMultiply(a, b) applies a first.
// - Left-handed coordinates where a function has a handedness (LH/RH variants
//   are both given), depth 0..1 in the projections.
// - Mat4 is 16 floats stored row by row: m[row][col], element index 4 * row + col.
// - Rotations by a positive angle turn clockwise when looking along the axis
//   towards the origin (the Direct3D sense): RotationY(90 deg) takes +z to +x.
//
// The types keep the plain C layout (standard-layout, no virtuals, no
// padding) because records and files store them byte for byte.
#include <cstdint>
#include <type_traits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform::math {

struct Vec2 {
  float x, y;
};

struct Vec3 {
  float x, y, z;
};

struct Vec4 {
  float x, y, z, w;
};

struct Quat {
  float x, y, z, w;
};

// The plane a x + b y + c z + d = 0.
struct Plane {
  float a, b, c, d;
};

struct Mat4 {
  float m[4][4];

  float* Data() { return &m[0][0]; }
  const float* Data() const { return &m[0][0]; }
};

// The device's viewport: pixel rectangle and depth range.
struct Viewport {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};

static_assert(sizeof(Vec2) == 8 && sizeof(Vec3) == 12 && sizeof(Vec4) == 16);
static_assert(sizeof(Quat) == 16 && sizeof(Plane) == 16 && sizeof(Mat4) == 64);
static_assert(sizeof(Viewport) == 24);
static_assert(std::is_standard_layout_v<Mat4> && std::is_trivially_copyable_v<Mat4>);
static_assert(std::is_standard_layout_v<Vec3> && std::is_trivially_copyable_v<Vec3>);

// Degrees to radians as the engine's angle commands convert them: the float
// with bit pattern 0x3C8EFA39 (slightly above pi/180 in float, 0x3C8EFA35).
// Radians to degrees divide by the same constant.
inline constexpr float kDegreesToRadians = 0.0174533f;
// The radians-to-degrees factor of the matrix-angle read-back.
inline constexpr float kRadiansToDegrees = 57.2957763671875f;

// Trigonometry in double, rounded to float: one rounding per result.
float Sin(float radians);
float Cos(float radians);
float Tan(float radians);
float Asin(float value);
float Acos(float value);
float Atan2(float y, float x);
float Sqrt(float value);

// ---- Vec2 ----
Vec2 Vec2Add(const Vec2& a, const Vec2& b);
Vec2 Vec2Subtract(const Vec2& a, const Vec2& b);
Vec2 Vec2Scale(const Vec2& v, float s);
float Vec2Dot(const Vec2& a, const Vec2& b);
// z of the 3D cross product: a.x b.y - a.y b.x (positive when b lies counter-clockwise of a).
float Vec2CCW(const Vec2& a, const Vec2& b);
float Vec2Length(const Vec2& v);
float Vec2LengthSq(const Vec2& v);
// a + (b - a) s.
Vec2 Vec2Lerp(const Vec2& a, const Vec2& b, float s);
// Per component the larger (smaller); on ties and NaN the component of b.
Vec2 Vec2Maximize(const Vec2& a, const Vec2& b);
Vec2 Vec2Minimize(const Vec2& a, const Vec2& b);
// Unit vector; the zero vector for a zero-length input.
Vec2 Vec2Normalize(const Vec2& v);
// a + f (b - a) + g (c - a).
Vec2 Vec2BaryCentric(const Vec2& a, const Vec2& b, const Vec2& c, float f, float g);
// The spline through b (s = 0) and c (s = 1), a and d shaping the tangents.
Vec2 Vec2CatmullRom(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float s);
// From position p1 with tangent t1 (s = 0) to position p2 with tangent t2 (s = 1).
Vec2 Vec2Hermite(const Vec2& p1, const Vec2& t1, const Vec2& p2, const Vec2& t2, float s);
// (x, y, 0, 1) * M, divided by the resulting w (no check for w = 0).
Vec2 Vec2TransformCoord(const Vec2& v, const Mat4& m);
// (x, y, 0, 0) * M: a direction, translation ignored.
Vec2 Vec2TransformNormal(const Vec2& v, const Mat4& m);
// (x, y, 0, 1) * M.
Vec4 Vec2Transform(const Vec2& v, const Mat4& m);

// ---- Vec3 ----
// The sum, the transforms below and their like are small and called per
// object and per limb in every frame: they are written here, inline.
inline Vec3 Vec3Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Vec3Subtract(const Vec3& a, const Vec3& b);
Vec3 Vec3Scale(const Vec3& v, float s);
float Vec3Dot(const Vec3& a, const Vec3& b);
// (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x).
Vec3 Vec3Cross(const Vec3& a, const Vec3& b);
float Vec3Length(const Vec3& v);
float Vec3LengthSq(const Vec3& v);
Vec3 Vec3Lerp(const Vec3& a, const Vec3& b, float s);
Vec3 Vec3Maximize(const Vec3& a, const Vec3& b);
Vec3 Vec3Minimize(const Vec3& a, const Vec3& b);
Vec3 Vec3Normalize(const Vec3& v);
Vec3 Vec3BaryCentric(const Vec3& a, const Vec3& b, const Vec3& c, float f, float g);
Vec3 Vec3CatmullRom(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float s);
Vec3 Vec3Hermite(const Vec3& p1, const Vec3& t1, const Vec3& p2, const Vec3& t2, float s);
// (x, y, z, 1) * M.
inline Vec4 Vec3Transform(const Vec3& v, const Mat4& m) {
  Vec4 r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + m.m[3][3];
  return r;
}
// (x, y, z, 1) * M, divided by the resulting w.
inline Vec3 Vec3TransformCoord(const Vec3& v, const Mat4& m) {
  const Vec4 t = Vec3Transform(v, m);
  return {t.x / t.w, t.y / t.w, t.z / t.w};
}
// (x, y, z, 0) * M: the upper 3 x 3 only.
Vec3 Vec3TransformNormal(const Vec3& v, const Mat4& m);
// Object space to screen: v * world * view * projection, divided by w, then
// x = X + (1 + x) Width / 2, y = Y + (1 - y) Height / 2, z = MinZ + z (MaxZ - MinZ).
Vec3 Vec3Project(const Vec3& v, const Viewport& viewport, const Mat4& projection, const Mat4& view,
                 const Mat4& world);

// ---- Vec4 ----
Vec4 Vec4Add(const Vec4& a, const Vec4& b);
Vec4 Vec4Subtract(const Vec4& a, const Vec4& b);
Vec4 Vec4Scale(const Vec4& v, float s);
float Vec4Dot(const Vec4& a, const Vec4& b);
float Vec4Length(const Vec4& v);
float Vec4LengthSq(const Vec4& v);
Vec4 Vec4Lerp(const Vec4& a, const Vec4& b, float s);
Vec4 Vec4Maximize(const Vec4& a, const Vec4& b);
Vec4 Vec4Minimize(const Vec4& a, const Vec4& b);
Vec4 Vec4Normalize(const Vec4& v);
Vec4 Vec4BaryCentric(const Vec4& a, const Vec4& b, const Vec4& c, float f, float g);
Vec4 Vec4CatmullRom(const Vec4& a, const Vec4& b, const Vec4& c, const Vec4& d, float s);
Vec4 Vec4Hermite(const Vec4& p1, const Vec4& t1, const Vec4& p2, const Vec4& t2, float s);
// The full product v * M.
Vec4 Vec4Transform(const Vec4& v, const Mat4& m);

// ---- Mat4 ----
Mat4 MatrixIdentity();
// Exactly 1 on the diagonal and 0 elsewhere, compared as floats (-0 counts as 0).
bool MatrixIsIdentity(const Mat4& m);
// a * b: a applied first.
inline Mat4 MatrixMultiply(const Mat4& a, const Mat4& b) {
  Mat4 r;
#if defined(__SSE__)
  // A row of the product at once: each element still sums its four products
  // from the first to the last, as the loop below does, so the result is the
  // same to the bit.
  const __m128 b0 = _mm_loadu_ps(b.m[0]), b1 = _mm_loadu_ps(b.m[1]), b2 = _mm_loadu_ps(b.m[2]),
               b3 = _mm_loadu_ps(b.m[3]);
  for (int i = 0; i < 4; ++i) {
    __m128 row = _mm_mul_ps(_mm_set1_ps(a.m[i][0]), b0);
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][1]), b1));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][2]), b2));
    row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(a.m[i][3]), b3));
    _mm_storeu_ps(r.m[i], row);
  }
#else
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
    }
  }
#endif
  return r;
}
Mat4 MatrixTranspose(const Mat4& m);
float MatrixDeterminant(const Mat4& m);
// Writes the inverse into *out and returns true; returns false and leaves *out
// untouched when the determinant is 0. determinant may be null.
bool MatrixInverse(const Mat4& m, float* determinant, Mat4* out);
Mat4 MatrixScaling(float x, float y, float z);
Mat4 MatrixTranslation(float x, float y, float z);
// Rotations about the axes, angles in radians.
Mat4 MatrixRotationX(float angle);
Mat4 MatrixRotationY(float angle);
Mat4 MatrixRotationZ(float angle);
// Rotation about any non-zero axis (normalised here).
Mat4 MatrixRotationAxis(const Vec3& axis, float angle);
// RotationZ(roll) * RotationX(pitch) * RotationY(yaw): roll first, then pitch, then yaw.
Mat4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll);
Mat4 MatrixRotationQuaternion(const Quat& q);
// View matrices. LH: z looks from eye to at; RH: z points from at back to the eye.
Mat4 MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
Mat4 MatrixLookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up);
// Projections to depth 0..1. width and height are the view volume's size at
// the near plane (perspective) or its whole size (orthographic).
Mat4 MatrixOrthoLH(float width, float height, float zn, float zf);
Mat4 MatrixOrthoRH(float width, float height, float zn, float zf);
Mat4 MatrixPerspectiveLH(float width, float height, float zn, float zf);
Mat4 MatrixPerspectiveRH(float width, float height, float zn, float zf);
// fovY in radians, aspect = width / height.
Mat4 MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf);
Mat4 MatrixPerspectiveFovRH(float fovY, float aspect, float zn, float zf);
// Mirror through the plane (normalised here).
Mat4 MatrixReflect(const Plane& plane);

// ---- Quat ----
Quat QuaternionIdentity();
float QuaternionDot(const Quat& a, const Quat& b);
float QuaternionLength(const Quat& q);
// Unit quaternion; zero for a zero-length input.
Quat QuaternionNormalize(const Quat& q);
// The rotation q1 followed by q2 (the Hamilton product q2 q1), so that
// MatrixRotationQuaternion(QuaternionMultiply(q1, q2)) equals
// MatrixMultiply(MatrixRotationQuaternion(q1), MatrixRotationQuaternion(q2)).
Quat QuaternionMultiply(const Quat& q1, const Quat& q2);
Quat QuaternionRotationAxis(const Vec3& axis, float angle);
Quat QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll);
// The rotation of a matrix's upper 3 x 3 (taken to be a pure rotation).
Quat QuaternionRotationMatrix(const Mat4& m);
// Spherical interpolation along the shorter arc; close quaternions fall back to a linear blend.
Quat QuaternionSlerp(const Quat& a, const Quat& b, float t);

// ---- Plane ----
// The plane through three points, normal (b - a) x (c - a) normalised.
Plane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c);
Plane PlaneFromPointNormal(const Vec3& point, const Vec3& normal);
// Scales (a, b, c, d) so that the normal has unit length; zero for a zero normal.
Plane PlaneNormalize(const Plane& p);
// a x + b y + c z + d: the signed distance for a normalised plane.
float PlaneDotCoord(const Plane& p, const Vec3& v);
// a x + b y + c z.
float PlaneDotNormal(const Plane& p, const Vec3& v);

// ---- Intersection ----
// The ray origin + t dir against the triangle p0 p1 p2 (both faces). On a hit
// at t >= 0 writes the barycentric u, v (hit = p0 + u (p1 - p0) + v (p2 - p0))
// and t into the non-null outputs and returns true; otherwise writes nothing.
bool IntersectTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& origin,
                       const Vec3& dir, float* u, float* v, float* distance);
// Whether the ray origin + t dir (t >= 0, dir of any length) meets the box
// min..max (a point inside counts).
bool BoxBoundProbe(const Vec3& min, const Vec3& max, const Vec3& origin, const Vec3& dir);
// Whether the ray origin + t dir (t >= 0) meets the sphere (a point inside counts).
bool SphereBoundProbe(const Vec3& centre, float radius, const Vec3& origin, const Vec3& dir);

}  // namespace platform::math
