/*
 * Provides the vector, matrix, quaternion and plane arithmetic and the ray tests of the platform
 * layer, as functions without shared state. Vectors are rows multiplied from the left, so m[3]
 * holds the translation and in a product the left matrix acts first. The rotation builders, the
 * quaternion conversions and the view and projection matrices all depend on that layout and must
 * change together. Normalizing a zero length gives zeros instead of NaN, and the axis, plane and
 * view builders inherit this.
 */
#include "platform/math/math.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace platform::math {

// Angles are in radians. This and the functions below compute in double and round once to float at
// the end.
float Sin(float radians) { return static_cast<float>(std::sin(static_cast<double>(radians))); }
float Cos(float radians) { return static_cast<float>(std::cos(static_cast<double>(radians))); }
float Tan(float radians) { return static_cast<float>(std::tan(static_cast<double>(radians))); }
float Asin(float value) { return static_cast<float>(std::asin(static_cast<double>(value))); }
// As with Asin, a value outside -1..1, even by a rounding error, gives NaN.
float Acos(float value) { return static_cast<float>(std::acos(static_cast<double>(value))); }
// Takes y first and uses both signs, so the result covers the full circle from -pi to pi.
float Atan2(float y, float x) {
  return static_cast<float>(std::atan2(static_cast<double>(y), static_cast<double>(x)));
}
float Sqrt(float value) { return std::sqrt(value); }

// ---- Vec2 ----

Vec2 Vec2Add(const Vec2& a, const Vec2& b) { return {a.x + b.x, a.y + b.y}; }
Vec2 Vec2Subtract(const Vec2& a, const Vec2& b) { return {a.x - b.x, a.y - b.y}; }
Vec2 Vec2Scale(const Vec2& v, float s) { return {v.x * s, v.y * s}; }
float Vec2Dot(const Vec2& a, const Vec2& b) { return a.x * b.x + a.y * b.y; }
// The z part of the 3D cross product: positive when b lies counter-clockwise of a with y up, so
// (1,0) and (0,1) give 1, and 0 when they are parallel.
float Vec2CCW(const Vec2& a, const Vec2& b) { return a.x * b.y - a.y * b.x; }
float Vec2LengthSq(const Vec2& v) { return v.x * v.x + v.y * v.y; }
float Vec2Length(const Vec2& v) { return Sqrt(Vec2LengthSq(v)); }
// s is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate along the
// line.
Vec2 Vec2Lerp(const Vec2& a, const Vec2& b, float s) {
  return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s};
}
// Works per component, so the result may mix a and b. A comparison with NaN is false and picks b;
// Vec2Minimize does the same.
Vec2 Vec2Maximize(const Vec2& a, const Vec2& b) {
  return {b.x < a.x ? a.x : b.x, b.y < a.y ? a.y : b.y};
}
Vec2 Vec2Minimize(const Vec2& a, const Vec2& b) {
  return {b.x > a.x ? a.x : b.x, b.y > a.y ? a.y : b.y};
}
Vec2 Vec2Normalize(const Vec2& v) {
  float length = Vec2Length(v);
  // Avoids 0/0. Components so small that their squares underflow to 0 also end here.
  if (length == 0.0f) return {0.0f, 0.0f};
  return {v.x / length, v.y / length};
}

namespace {

// The scalar forms shared by the 2-, 3- and 4-component interpolations.
inline float BaryCentric(float a, float b, float c, float f, float g) {
  // The weights are 1 - f - g for a, f for b and g for c; f = g = 0.25 takes half of a and a
  // quarter of each other point.
  return a + f * (b - a) + g * (c - a);
}

// The curve runs from b at s = 0 to c at s = 1; a and d only shape the slopes there, (c - a) / 2
// and (d - b) / 2. Evenly spaced values 0, 1, 2, 3 give 1.5 at s = 0.5.
inline float CatmullRom(float a, float b, float c, float d, float s, float s2, float s3) {
  return 0.5f * (2.0f * b + (c - a) * s + (2.0f * a - 5.0f * b + 4.0f * c - d) * s2 +
                 (3.0f * b - a - 3.0f * c + d) * s3);
}

// h1 and h3 weigh the two end points, h2 and h4 the tangents at them, in the argument order of
// HermiteMix.
struct HermiteWeights {
  float h1, h2, h3, h4;
};

// The weights depend on s alone, so callers compute them once for all components. At s = 0.5 they
// are 0.5, 0.125, 0.5 and -0.125; at s = 0 only h1 is left and at s = 1 only h3.
inline HermiteWeights Hermite(float s) {
  float s2 = s * s;
  float s3 = s2 * s;
  return {2.0f * s3 - 3.0f * s2 + 1.0f, s3 - 2.0f * s2 + s, -2.0f * s3 + 3.0f * s2, s3 - s2};
}

inline float HermiteMix(const HermiteWeights& h, float p1, float t1, float p2, float t2) {
  return h.h1 * p1 + h.h2 * t1 + h.h3 * p2 + h.h4 * t2;
}

}  // namespace

Vec2 Vec2BaryCentric(const Vec2& a, const Vec2& b, const Vec2& c, float f, float g) {
  return {BaryCentric(a.x, b.x, c.x, f, g), BaryCentric(a.y, b.y, c.y, f, g)};
}
Vec2 Vec2CatmullRom(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d, float s) {
  float s2 = s * s, s3 = s2 * s;
  return {CatmullRom(a.x, b.x, c.x, d.x, s, s2, s3), CatmullRom(a.y, b.y, c.y, d.y, s, s2, s3)};
}
Vec2 Vec2Hermite(const Vec2& p1, const Vec2& t1, const Vec2& p2, const Vec2& t2, float s) {
  HermiteWeights h = Hermite(s);
  return {HermiteMix(h, p1.x, t1.x, p2.x, t2.x), HermiteMix(h, p1.y, t1.y, p2.y, t2.y)};
}
// Treats v as (x, y, 0, 1): row 2 drops out and the translation row is added whole.
Vec4 Vec2Transform(const Vec2& v, const Mat4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + m.m[3][0], v.x * m.m[0][1] + v.y * m.m[1][1] + m.m[3][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + m.m[3][2], v.x * m.m[0][3] + v.y * m.m[1][3] + m.m[3][3]};
}
// Divides by the transformed w to return from homogeneous space, so w must not be 0 for a finite
// result.
Vec2 Vec2TransformCoord(const Vec2& v, const Mat4& m) {
  Vec4 t = Vec2Transform(v, m);
  return {t.x / t.w, t.y / t.w};
}
// Leaves out row 3, so directions turn and scale but do not move.
Vec2 Vec2TransformNormal(const Vec2& v, const Mat4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0], v.x * m.m[0][1] + v.y * m.m[1][1]};
}

// ---- Vec3 ----

Vec3 Vec3Subtract(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 Vec3Scale(const Vec3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// (1,0,0) and (0,1,0) give (0,0,1); swapping the arguments flips the sign, which matters to the
// view and plane builders below.
Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Vec3LengthSq(const Vec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
float Vec3Length(const Vec3& v) { return Sqrt(Vec3LengthSq(v)); }
Vec3 Vec3Lerp(const Vec3& a, const Vec3& b, float s) {
  return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s};
}
Vec3 Vec3Maximize(const Vec3& a, const Vec3& b) {
  return {b.x < a.x ? a.x : b.x, b.y < a.y ? a.y : b.y, b.z < a.z ? a.z : b.z};
}
Vec3 Vec3Minimize(const Vec3& a, const Vec3& b) {
  return {b.x > a.x ? a.x : b.x, b.y > a.y ? a.y : b.y, b.z > a.z ? a.z : b.z};
}
Vec3 Vec3Normalize(const Vec3& v) {
  float length = Vec3Length(v);
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length};
}
Vec3 Vec3BaryCentric(const Vec3& a, const Vec3& b, const Vec3& c, float f, float g) {
  return {BaryCentric(a.x, b.x, c.x, f, g), BaryCentric(a.y, b.y, c.y, f, g),
          BaryCentric(a.z, b.z, c.z, f, g)};
}
Vec3 Vec3CatmullRom(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, float s) {
  float s2 = s * s, s3 = s2 * s;
  return {CatmullRom(a.x, b.x, c.x, d.x, s, s2, s3), CatmullRom(a.y, b.y, c.y, d.y, s, s2, s3),
          CatmullRom(a.z, b.z, c.z, d.z, s, s2, s3)};
}
Vec3 Vec3Hermite(const Vec3& p1, const Vec3& t1, const Vec3& p2, const Vec3& t2, float s) {
  HermiteWeights h = Hermite(s);
  return {HermiteMix(h, p1.x, t1.x, p2.x, t2.x), HermiteMix(h, p1.y, t1.y, p2.y, t2.y),
          HermiteMix(h, p1.z, t1.z, p2.z, t2.z)};
}
// Uses the upper 3 x 3 part as given. To keep surface normals perpendicular under uneven scaling,
// the caller has to pass the inverse transpose.
Vec3 Vec3TransformNormal(const Vec3& v, const Mat4& m) {
  return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
          v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
          v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}
Vec3 Vec3Project(const Vec3& v, const Viewport& viewport, const Mat4& projection, const Mat4& view,
                 const Mat4& world) {
  // World acts first, then view, then projection, as row vectors need.
  Mat4 all = MatrixMultiply(MatrixMultiply(world, view), projection);
  Vec3 p = Vec3TransformCoord(v, all);
  float width = static_cast<float>(viewport.Width);
  float height = static_cast<float>(viewport.Height);
  // Maps x and y from -1..1 to the viewport, with y turned over because screen rows count
  // downwards: p.y = 1 lands on the top edge. With X = 0 and Width = 640, p.x = 0 gives 320. Depth
  // 0..1 spreads over MinZ..MaxZ.
  return {static_cast<float>(viewport.X) + (1.0f + p.x) * width / 2.0f,
          static_cast<float>(viewport.Y) + (1.0f - p.y) * height / 2.0f,
          viewport.MinZ + p.z * (viewport.MaxZ - viewport.MinZ)};
}

// ---- Vec4 ----

Vec4 Vec4Add(const Vec4& a, const Vec4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4 Vec4Subtract(const Vec4& a, const Vec4& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
}
Vec4 Vec4Scale(const Vec4& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w * s}; }
float Vec4Dot(const Vec4& a, const Vec4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float Vec4LengthSq(const Vec4& v) { return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w; }
float Vec4Length(const Vec4& v) { return Sqrt(Vec4LengthSq(v)); }
Vec4 Vec4Lerp(const Vec4& a, const Vec4& b, float s) {
  return {a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s, a.z + (b.z - a.z) * s,
          a.w + (b.w - a.w) * s};
}
Vec4 Vec4Maximize(const Vec4& a, const Vec4& b) {
  return {b.x < a.x ? a.x : b.x, b.y < a.y ? a.y : b.y, b.z < a.z ? a.z : b.z,
          b.w < a.w ? a.w : b.w};
}
Vec4 Vec4Minimize(const Vec4& a, const Vec4& b) {
  return {b.x > a.x ? a.x : b.x, b.y > a.y ? a.y : b.y, b.z > a.z ? a.z : b.z,
          b.w > a.w ? a.w : b.w};
}
// Here w counts towards the length like the other components; this is not a division by w.
Vec4 Vec4Normalize(const Vec4& v) {
  float length = Vec4Length(v);
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {v.x / length, v.y / length, v.z / length, v.w / length};
}
Vec4 Vec4BaryCentric(const Vec4& a, const Vec4& b, const Vec4& c, float f, float g) {
  return {BaryCentric(a.x, b.x, c.x, f, g), BaryCentric(a.y, b.y, c.y, f, g),
          BaryCentric(a.z, b.z, c.z, f, g), BaryCentric(a.w, b.w, c.w, f, g)};
}
Vec4 Vec4CatmullRom(const Vec4& a, const Vec4& b, const Vec4& c, const Vec4& d, float s) {
  float s2 = s * s, s3 = s2 * s;
  return {CatmullRom(a.x, b.x, c.x, d.x, s, s2, s3), CatmullRom(a.y, b.y, c.y, d.y, s, s2, s3),
          CatmullRom(a.z, b.z, c.z, d.z, s, s2, s3), CatmullRom(a.w, b.w, c.w, d.w, s, s2, s3)};
}
Vec4 Vec4Hermite(const Vec4& p1, const Vec4& t1, const Vec4& p2, const Vec4& t2, float s) {
  HermiteWeights h = Hermite(s);
  return {HermiteMix(h, p1.x, t1.x, p2.x, t2.x), HermiteMix(h, p1.y, t1.y, p2.y, t2.y),
          HermiteMix(h, p1.z, t1.z, p2.z, t2.z), HermiteMix(h, p1.w, t1.w, p2.w, t2.w)};
}
// w scales the translation row: 1 moves a point fully, 0 leaves a direction where it is.
Vec4 Vec4Transform(const Vec4& v, const Mat4& m) {
  Vec4 r;
  r.x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + v.w * m.m[3][0];
  r.y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + v.w * m.m[3][1];
  r.z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + v.w * m.m[3][2];
  r.w = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + v.w * m.m[3][3];
  return r;
}

// ---- Mat4 ----

Mat4 MatrixIdentity() {
  Mat4 r{};
  r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
  return r;
}

// Compares exactly, without tolerance, so a product that is the identity but for rounding fails,
// as does a matrix containing NaN.
bool MatrixIsIdentity(const Mat4& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    }
  }
  return true;
}

Mat4 MatrixTranspose(const Mat4& m) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  }
  return r;
}

namespace {

// The twelve 2 x 2 minors of the upper two and lower two rows; the
// determinant and every cofactor are sums of their products.
struct Minors {
  // Numbers 0 to 5 stand for the column pairs 01, 02, 03, 12, 13 and 23, in both sets.
  float s0, s1, s2, s3, s4, s5;  // rows 0 and 1
  float c0, c1, c2, c3, c4, c5;  // rows 2 and 3
};

Minors MinorsOf(const Mat4& a) {
  const auto& m = a.m;
  Minors n;
  n.s0 = m[0][0] * m[1][1] - m[1][0] * m[0][1];
  n.s1 = m[0][0] * m[1][2] - m[1][0] * m[0][2];
  n.s2 = m[0][0] * m[1][3] - m[1][0] * m[0][3];
  n.s3 = m[0][1] * m[1][2] - m[1][1] * m[0][2];
  n.s4 = m[0][1] * m[1][3] - m[1][1] * m[0][3];
  n.s5 = m[0][2] * m[1][3] - m[1][2] * m[0][3];
  n.c5 = m[2][2] * m[3][3] - m[3][2] * m[2][3];
  n.c4 = m[2][1] * m[3][3] - m[3][1] * m[2][3];
  n.c3 = m[2][1] * m[3][2] - m[3][1] * m[2][2];
  n.c2 = m[2][0] * m[3][3] - m[3][0] * m[2][3];
  n.c1 = m[2][0] * m[3][2] - m[3][0] * m[2][2];
  n.c0 = m[2][0] * m[3][1] - m[3][0] * m[2][1];
  return n;
}

// Expands along the upper two rows: each minor meets the one from the other two columns, so the
// two numbers add up to 5. For the identity only s0 * c5 = 1 remains.
float DeterminantOf(const Minors& n) {
  return n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
}

}  // namespace

float MatrixDeterminant(const Mat4& m) { return DeterminantOf(MinorsOf(m)); }

// Builds the inverse from cofactors divided by the determinant. The determinant is stored even
// when the inverse fails, while *out is then left untouched. The result is gathered in a local, so
// out may point at the source.
bool MatrixInverse(const Mat4& source, float* determinant, Mat4* out) {
  const auto& m = source.m;
  Minors n = MinorsOf(source);
  float det = DeterminantOf(n);
  if (determinant) *determinant = det;
  // Refuses only an exact zero, infinity or NaN; a nearly singular matrix passes and yields very
  // large entries.
  if (det == 0.0f || !std::isfinite(det)) return false;
  float q = 1.0f / det;
  Mat4 r;
  // Entry [r][c] leaves out row c and column r of the source, the transposed cofactor. Result
  // columns 0 and 1 thus use the minors of rows 2 and 3, and columns 2 and 3 those of rows 0 and
  // 1. For a diagonal of 2, 4, 5, 1: c5 = 5, det = 40, and this entry is 4 * 5 / 40 = 0.5.
  r.m[0][0] = (m[1][1] * n.c5 - m[1][2] * n.c4 + m[1][3] * n.c3) * q;
  r.m[0][1] = (-m[0][1] * n.c5 + m[0][2] * n.c4 - m[0][3] * n.c3) * q;
  r.m[0][2] = (m[3][1] * n.s5 - m[3][2] * n.s4 + m[3][3] * n.s3) * q;
  r.m[0][3] = (-m[2][1] * n.s5 + m[2][2] * n.s4 - m[2][3] * n.s3) * q;
  r.m[1][0] = (-m[1][0] * n.c5 + m[1][2] * n.c2 - m[1][3] * n.c1) * q;
  r.m[1][1] = (m[0][0] * n.c5 - m[0][2] * n.c2 + m[0][3] * n.c1) * q;
  r.m[1][2] = (-m[3][0] * n.s5 + m[3][2] * n.s2 - m[3][3] * n.s1) * q;
  r.m[1][3] = (m[2][0] * n.s5 - m[2][2] * n.s2 + m[2][3] * n.s1) * q;
  r.m[2][0] = (m[1][0] * n.c4 - m[1][1] * n.c2 + m[1][3] * n.c0) * q;
  r.m[2][1] = (-m[0][0] * n.c4 + m[0][1] * n.c2 - m[0][3] * n.c0) * q;
  r.m[2][2] = (m[3][0] * n.s4 - m[3][1] * n.s2 + m[3][3] * n.s0) * q;
  r.m[2][3] = (-m[2][0] * n.s4 + m[2][1] * n.s2 - m[2][3] * n.s0) * q;
  r.m[3][0] = (-m[1][0] * n.c3 + m[1][1] * n.c1 - m[1][2] * n.c0) * q;
  r.m[3][1] = (m[0][0] * n.c3 - m[0][1] * n.c1 + m[0][2] * n.c0) * q;
  r.m[3][2] = (-m[3][0] * n.s3 + m[3][1] * n.s1 - m[3][2] * n.s0) * q;
  r.m[3][3] = (m[2][0] * n.s3 - m[2][1] * n.s1 + m[2][2] * n.s0) * q;
  *out = r;
  return true;
}

Mat4 MatrixScaling(float x, float y, float z) {
  Mat4 r = MatrixIdentity();
  r.m[0][0] = x;
  r.m[1][1] = y;
  r.m[2][2] = z;
  return r;
}

// The offset goes into row 3, the row that Vec2Transform and Vec4Transform scale by w.
Mat4 MatrixTranslation(float x, float y, float z) {
  Mat4 r = MatrixIdentity();
  r.m[3][0] = x;
  r.m[3][1] = y;
  r.m[3][2] = z;
  return r;
}

// A positive angle turns +y towards +z: at 90 degrees row 1, the image of the y axis, becomes (0,
// 0, 1).
Mat4 MatrixRotationX(float angle) {
  float c = Cos(angle), s = Sin(angle);
  Mat4 r = MatrixIdentity();
  r.m[1][1] = c;
  r.m[1][2] = s;
  r.m[2][1] = -s;
  r.m[2][2] = c;
  return r;
}

// A positive angle turns +z towards +x, which is why the minus sign sits in row 0 here and not in
// the lower row.
Mat4 MatrixRotationY(float angle) {
  float c = Cos(angle), s = Sin(angle);
  Mat4 r = MatrixIdentity();
  r.m[0][0] = c;
  r.m[0][2] = -s;
  r.m[2][0] = s;
  r.m[2][2] = c;
  return r;
}

// A positive angle turns +x towards +y.
Mat4 MatrixRotationZ(float angle) {
  float c = Cos(angle), s = Sin(angle);
  Mat4 r = MatrixIdentity();
  r.m[0][0] = c;
  r.m[0][1] = s;
  r.m[1][0] = -s;
  r.m[1][1] = c;
  return r;
}

// The axis may have any length but zero: a zero axis leaves cos(angle) on the diagonal, which is
// no rotation. For the axis (0, 0, 1) the entries reduce to those of MatrixRotationZ.
Mat4 MatrixRotationAxis(const Vec3& axis, float angle) {
  Vec3 v = Vec3Normalize(axis);
  float c = Cos(angle), s = Sin(angle);
  float t = 1.0f - c;
  Mat4 r = MatrixIdentity();
  r.m[0][0] = t * v.x * v.x + c;
  r.m[0][1] = t * v.x * v.y + s * v.z;
  r.m[0][2] = t * v.x * v.z - s * v.y;
  r.m[1][0] = t * v.x * v.y - s * v.z;
  r.m[1][1] = t * v.y * v.y + c;
  r.m[1][2] = t * v.y * v.z + s * v.x;
  r.m[2][0] = t * v.x * v.z + s * v.y;
  r.m[2][1] = t * v.y * v.z - s * v.x;
  r.m[2][2] = t * v.z * v.z + c;
  return r;
}

// The written-out product of roll about z, then pitch about x, then yaw about y. Changing that
// order gives a different rotation, and QuaternionRotationYawPitchRoll has to keep the same one.
Mat4 MatrixRotationYawPitchRoll(float yaw, float pitch, float roll) {
  float cy = Cos(yaw), sy = Sin(yaw);
  float cp = Cos(pitch), sp = Sin(pitch);
  float cr = Cos(roll), sr = Sin(roll);
  Mat4 r = MatrixIdentity();
  r.m[0][0] = cr * cy + sr * sp * sy;
  r.m[0][1] = sr * cp;
  r.m[0][2] = sr * sp * cy - cr * sy;
  r.m[1][0] = cr * sp * sy - sr * cy;
  r.m[1][1] = cr * cp;
  r.m[1][2] = sr * sy + cr * sp * cy;
  r.m[2][0] = cp * sy;
  r.m[2][1] = -sp;
  r.m[2][2] = cp * cy;
  return r;
}

// Expects a unit quaternion and does not normalize it. Every term is a product of two components,
// so q and -q give the same matrix. With z = w = 0.7071, a quarter turn about z, m[0][1] is 1 and
// m[0][0] is 0.
Mat4 MatrixRotationQuaternion(const Quat& q) {
  Mat4 r = MatrixIdentity();
  r.m[0][0] = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
  r.m[0][1] = 2.0f * (q.x * q.y + q.z * q.w);
  r.m[0][2] = 2.0f * (q.x * q.z - q.y * q.w);
  r.m[1][0] = 2.0f * (q.x * q.y - q.z * q.w);
  r.m[1][1] = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
  r.m[1][2] = 2.0f * (q.y * q.z + q.x * q.w);
  r.m[2][0] = 2.0f * (q.x * q.z + q.y * q.w);
  r.m[2][1] = 2.0f * (q.y * q.z - q.x * q.w);
  r.m[2][2] = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
  return r;
}

namespace {

// The view matrix whose rows hold the camera axes in its columns.
Mat4 ViewFromAxes(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& eye) {
  Mat4 r;
  r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x; r.m[0][3] = 0.0f;
  r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y; r.m[1][3] = 0.0f;
  r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z; r.m[2][3] = 0.0f;
  // Moves the eye to the origin, measured along the camera axes. An eye at (0, 0, -5) looking
  // along +z gives 5 here in [3][2], so the world origin lies at depth 5.
  r.m[3][0] = -Vec3Dot(x, eye);
  r.m[3][1] = -Vec3Dot(y, eye);
  r.m[3][2] = -Vec3Dot(z, eye);
  r.m[3][3] = 1.0f;
  return r;
}

}  // namespace

// z points at the target, x to the right, and y needs no normalizing because z and x are
// perpendicular unit vectors. up must not be parallel to the line of sight and eye must differ
// from at, or axes collapse to zero.
Mat4 MatrixLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  Vec3 z = Vec3Normalize(Vec3Subtract(at, eye));
  Vec3 x = Vec3Normalize(Vec3Cross(up, z));
  Vec3 y = Vec3Cross(z, x);
  return ViewFromAxes(x, y, z, eye);
}

Mat4 MatrixLookAtRH(const Vec3& eye, const Vec3& at, const Vec3& up) {
  // Points from the target back to the eye, so what the camera sees has negative z; the rest
  // matches the left-handed form.
  Vec3 z = Vec3Normalize(Vec3Subtract(eye, at));
  Vec3 x = Vec3Normalize(Vec3Cross(up, z));
  Vec3 y = Vec3Cross(z, x);
  return ViewFromAxes(x, y, z, eye);
}

// Maps depth zn..zf to 0..1: with zn = 1 and zf = 5, z is scaled by 0.25 and shifted by -0.25. zn
// and zf must differ, as in every projection below.
Mat4 MatrixOrthoLH(float width, float height, float zn, float zf) {
  Mat4 r = MatrixIdentity();
  r.m[0][0] = 2.0f / width;
  r.m[1][1] = 2.0f / height;
  r.m[2][2] = 1.0f / (zf - zn);
  r.m[3][2] = zn / (zn - zf);
  return r;
}

Mat4 MatrixOrthoRH(float width, float height, float zn, float zf) {
  Mat4 r = MatrixIdentity();
  r.m[0][0] = 2.0f / width;
  r.m[1][1] = 2.0f / height;
  // The sign is reversed against the left-handed form because visible z is negative: z = -zn still
  // maps to 0 and z = -zf to 1.
  r.m[2][2] = 1.0f / (zn - zf);
  r.m[3][2] = zn / (zn - zf);
  return r;
}

// width and height are those of the view volume at the near plane.
Mat4 MatrixPerspectiveLH(float width, float height, float zn, float zf) {
  Mat4 r{};
  r.m[0][0] = 2.0f * zn / width;
  r.m[1][1] = 2.0f * zn / height;
  r.m[2][2] = zf / (zf - zn);
  // Copies z into w, so the later division by w shrinks distant points. With zn = 1 and zf = 5, z
  // = 5 gives (5 * 1.25 - 1.25) / 5 = 1, and z = 1 gives 0.
  r.m[2][3] = 1.0f;
  r.m[3][2] = zn * zf / (zn - zf);
  return r;
}

Mat4 MatrixPerspectiveRH(float width, float height, float zn, float zf) {
  Mat4 r{};
  r.m[0][0] = 2.0f * zn / width;
  r.m[1][1] = 2.0f * zn / height;
  r.m[2][2] = zf / (zn - zf);
  // w becomes -z, positive for points in front of a right-handed camera.
  r.m[2][3] = -1.0f;
  r.m[3][2] = zn * zf / (zn - zf);
  return r;
}

// fovY is the full vertical angle in radians and aspect is width over height: 90 degrees and an
// aspect of 2 give scales of 0.5 in x and 1 in y.
Mat4 MatrixPerspectiveFovLH(float fovY, float aspect, float zn, float zf) {
  float yScale = 1.0f / Tan(fovY / 2.0f);
  float xScale = yScale / aspect;
  Mat4 r{};
  r.m[0][0] = xScale;
  r.m[1][1] = yScale;
  r.m[2][2] = zf / (zf - zn);
  r.m[2][3] = 1.0f;
  r.m[3][2] = -zn * zf / (zf - zn);
  return r;
}

Mat4 MatrixPerspectiveFovRH(float fovY, float aspect, float zn, float zf) {
  float yScale = 1.0f / Tan(fovY / 2.0f);
  float xScale = yScale / aspect;
  Mat4 r{};
  r.m[0][0] = xScale;
  r.m[1][1] = yScale;
  // This column and the two entries after it are the same as in MatrixPerspectiveRH; only the x
  // and y scales are derived differently.
  r.m[2][2] = zf / (zn - zf);
  r.m[2][3] = -1.0f;
  r.m[3][2] = zn * zf / (zn - zf);
  return r;
}

// Moves a point by twice its signed distance against the normal. The plane y = 2, (0, 1, 0, -2),
// gives m[1][1] = -1 and m[3][1] = 4, so y = 3 goes to 1. The formula needs a unit normal, hence
// the normalizing; a zero normal gives the identity.
Mat4 MatrixReflect(const Plane& plane) {
  Plane p = PlaneNormalize(plane);
  Mat4 r = MatrixIdentity();
  r.m[0][0] = -2.0f * p.a * p.a + 1.0f;
  r.m[0][1] = -2.0f * p.b * p.a;
  r.m[0][2] = -2.0f * p.c * p.a;
  r.m[1][0] = -2.0f * p.a * p.b;
  r.m[1][1] = -2.0f * p.b * p.b + 1.0f;
  r.m[1][2] = -2.0f * p.c * p.b;
  r.m[2][0] = -2.0f * p.a * p.c;
  r.m[2][1] = -2.0f * p.b * p.c;
  r.m[2][2] = -2.0f * p.c * p.c + 1.0f;
  r.m[3][0] = -2.0f * p.a * p.d;
  r.m[3][1] = -2.0f * p.b * p.d;
  r.m[3][2] = -2.0f * p.c * p.d;
  return r;
}

// ---- Quat ----

Quat QuaternionIdentity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

float QuaternionDot(const Quat& a, const Quat& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float QuaternionLength(const Quat& q) { return Sqrt(QuaternionDot(q, q)); }

Quat QuaternionNormalize(const Quat& q) {
  float length = QuaternionLength(q);
  // Returns all zeros, not the identity rotation.
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The swapped operands make the result turn by q1 first and then by q2, the order in which
// matrices multiply here.
Quat QuaternionMultiply(const Quat& q1, const Quat& q2) {
  // Hamilton product p q with p = q2, q = q1.
  const Quat& p = q2;
  const Quat& q = q1;
  return {p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y,
          p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w,
          p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
}

// Stores half the angle, as the rotation formula applies the quaternion twice: half a turn about z
// is (0, 0, 1, 0). The axis need not have unit length.
Quat QuaternionRotationAxis(const Vec3& axis, float angle) {
  Vec3 v = Vec3Normalize(axis);
  float s = Sin(angle / 2.0f);
  return {v.x * s, v.y * s, v.z * s, Cos(angle / 2.0f)};
}

// Gives the same rotation as MatrixRotationYawPitchRoll: roll first, then pitch, then yaw, each
// entering with half its angle.
Quat QuaternionRotationYawPitchRoll(float yaw, float pitch, float roll) {
  float cy = Cos(yaw / 2.0f), sy = Sin(yaw / 2.0f);
  float cp = Cos(pitch / 2.0f), sp = Sin(pitch / 2.0f);
  float cr = Cos(roll / 2.0f), sr = Sin(roll / 2.0f);
  return {cy * sp * cr + sy * cp * sr, sy * cp * cr - cy * sp * sr, cy * cp * sr - sy * sp * cr,
          cy * cp * cr + sy * sp * sr};
}

// Needs a pure rotation in the upper 3 x 3 part, as scaling would distort the result. Each branch
// takes one component from a square root and divides by it to get the others, chosen so that the
// divisor stays well away from 0.
Quat QuaternionRotationMatrix(const Mat4& matrix) {
  const auto& m = matrix.m;
  float trace = m[0][0] + m[1][1] + m[2][2];
  Quat q;
  // A positive trace means s is above 2. The identity has trace 3, giving s = 4 and w = 1.
  if (trace > 0.0f) {
    float s = 2.0f * Sqrt(trace + 1.0f);  // 4 w
    q.w = 0.25f * s;
    q.x = (m[1][2] - m[2][1]) / s;
    q.y = (m[2][0] - m[0][2]) / s;
    q.z = (m[0][1] - m[1][0]) / s;
  } else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    // Half a turn about x has the diagonal 1, -1, -1 and trace -1, where w is 0 and could not be
    // divided by; here s = 4 and x = 1.
    float s = 2.0f * Sqrt(1.0f + m[0][0] - m[1][1] - m[2][2]);  // 4 x
    q.x = 0.25f * s;
    q.y = (m[0][1] + m[1][0]) / s;
    q.z = (m[0][2] + m[2][0]) / s;
    q.w = (m[1][2] - m[2][1]) / s;
  } else if (m[1][1] >= m[2][2]) {
    float s = 2.0f * Sqrt(1.0f + m[1][1] - m[0][0] - m[2][2]);  // 4 y
    q.x = (m[0][1] + m[1][0]) / s;
    q.y = 0.25f * s;
    q.z = (m[1][2] + m[2][1]) / s;
    q.w = (m[2][0] - m[0][2]) / s;
  } else {
    float s = 2.0f * Sqrt(1.0f + m[2][2] - m[0][0] - m[1][1]);  // 4 z
    q.x = (m[0][2] + m[2][0]) / s;
    q.y = (m[1][2] + m[2][1]) / s;
    q.z = 0.25f * s;
    q.w = (m[0][1] - m[1][0]) / s;
  }
  return q;
}

// Expects unit quaternions. As b and -b are the same rotation, a negative dot product flips b so
// that the blend takes the shorter way round.
Quat QuaternionSlerp(const Quat& a, const Quat& b, float t) {
  float dot = QuaternionDot(a, b);
  float sign = 1.0f;
  if (dot < 0.0f) {
    dot = -dot;
    sign = -1.0f;
  }
  float wa = 1.0f - t;
  float wb = t;
  // For nearly equal rotations sin(theta) approaches 0, so the plain linear weights stay. This
  // also keeps a dot product rounded to just above 1 away from Acos.
  if (1.0f - dot > 0.001f) {
    float theta = Acos(dot);
    float sinTheta = Sin(theta);
    // wa and wb still hold 1 - t and t on the right-hand side. With theta at 90 degrees and t =
    // 0.5 both become 0.7071.
    wa = Sin(theta * wa) / sinTheta;
    wb = Sin(theta * wb) / sinTheta;
  }
  wb *= sign;
  return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}

// ---- Plane ----

Plane PlaneFromPointNormal(const Vec3& point, const Vec3& normal) {
  // Chooses d so that PlaneDotCoord gives 0 at the point. The normal is taken as it is, without
  // normalizing.
  return {normal.x, normal.y, normal.z, -Vec3Dot(point, normal)};
}

// The order of the points sets the side the normal faces: (0,0,0), (1,0,0), (0,1,0) give +z, and
// swapping two of them gives -z. Points on one line yield a zero normal.
Plane PlaneFromPoints(const Vec3& a, const Vec3& b, const Vec3& c) {
  Vec3 normal = Vec3Normalize(Vec3Cross(Vec3Subtract(b, a), Vec3Subtract(c, a)));
  return PlaneFromPointNormal(a, normal);
}

// d is divided too, so the plane stays in place: (0, 0, 2, -6) becomes (0, 0, 1, -3), still z = 3.
Plane PlaneNormalize(const Plane& p) {
  float length = Sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  return {p.a / length, p.b / length, p.c / length, p.d / length};
}

// For a normalized plane this is the signed distance, positive on the side the normal faces.
float PlaneDotCoord(const Plane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z + p.d; }
// Leaves out d, as a direction has no position.
float PlaneDotNormal(const Plane& p, const Vec3& v) { return p.a * v.x + p.b * v.y + p.c * v.z; }

// ---- Intersection ----

bool IntersectTriangle(const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& origin,
                       const Vec3& dir, float* u, float* v, float* distance) {
  // Solves origin + t * dir = p0 + u * edge1 + v * edge2 by Cramer's rule, with no need for the
  // plane equation first.
  Vec3 edge1 = Vec3Subtract(p1, p0);
  Vec3 edge2 = Vec3Subtract(p2, p0);
  Vec3 p = Vec3Cross(dir, edge2);
  // The sign depends on which face the ray meets; both signs go on, so the triangle is hit from
  // either side.
  float det = Vec3Dot(edge1, p);
  if (det == 0.0f || !std::isfinite(det)) return false;  // ray parallel to the plane
  float inv = 1.0f / det;
  Vec3 t = Vec3Subtract(origin, p0);
  float hitU = Vec3Dot(t, p) * inv;
  // Written as a negated range test so that NaN is refused as well.
  if (!(hitU >= 0.0f && hitU <= 1.0f)) return false;
  Vec3 q = Vec3Cross(t, edge1);
  float hitV = Vec3Dot(dir, q) * inv;
  // u + v = 1 is the edge from p1 to p2; points on an edge count as hits.
  if (!(hitV >= 0.0f && hitU + hitV <= 1.0f)) return false;
  // Measured in lengths of dir, so it is a true distance only when dir is a unit vector. Hits
  // behind the origin are refused next.
  float hitT = Vec3Dot(edge2, q) * inv;
  if (!(hitT >= 0.0f)) return false;
  // Results are stored only once every test has passed, and each pointer may be null.
  if (u) *u = hitU;
  if (v) *v = hitV;
  if (distance) *distance = hitT;
  return true;
}


// Cuts the ray with the pair of planes of each axis and keeps the stretch that lies between all of
// them. A ray from x = -2 along +x meets a box spanning 0..1 from 2 to 3.
bool BoxBoundProbe(const Vec3& min, const Vec3& max, const Vec3& origin, const Vec3& dir) {
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  // Starting at 0 leaves out what lies behind the origin and lets a ray that begins inside the box
  // hit.
  float enter = 0.0f, leave = std::numeric_limits<float>::infinity();
  for (int axis = 0; axis < 3; ++axis) {
    // A ray parallel to these planes never crosses them, so the origin has to lie between them
    // already; dividing could give 0/0.
    if (d[axis] == 0.0f) {
      if (o[axis] < lo[axis] || o[axis] > hi[axis]) return false;
      continue;
    }
    float t0 = (lo[axis] - o[axis]) / d[axis], t1 = (hi[axis] - o[axis]) / d[axis];
    // Against a negative direction the upper plane is met first.
    if (t0 > t1) std::swap(t0, t1);
    enter = std::max(enter, t0);
    leave = std::min(leave, t1);
    if (!(enter <= leave)) return false;  // also refuses NaN
  }
  return true;
}

bool SphereBoundProbe(const Vec3& centre, float radius, const Vec3& origin, const Vec3& dir) {
  const Vec3 q = Vec3Subtract(centre, origin);
  const float c = Vec3Dot(q, q) - radius * radius;
  if (c <= 0.0f) return true;  // the origin lies inside
  const float b = Vec3Dot(q, dir);
  if (b <= 0.0f) return false;  // the sphere lies behind
  const float a = Vec3Dot(dir, dir);
  // The discriminant of the ray and sphere equation, without its factor of 4; touching counts as a
  // hit. Keeping a in it means dir need not be a unit vector: a centre 5 ahead, radius 1 and dir
  // of length 2 give 10 * 10 - 4 * 24 = 4, a hit.
  return b * b - a * c >= 0.0f;
}

}  // namespace platform::math
