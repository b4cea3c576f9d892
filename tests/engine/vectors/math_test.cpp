// The maths library against the formulas it stands for, computed here in
// double precision, and against the properties its callers rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/math/math.h"

namespace pm = platform::math;

namespace {

// Within 1e-6, relative for large values and absolute near 0.
bool Near(double actual, double expected, double tolerance = 1e-6) {
  // With the default tolerance an expected 250 allows an error of 2.5e-4, while an expected 0.001
  // allows 1e-6. A NaN makes the comparison false and so counts as not near.
  double scale = std::fabs(expected) > 1.0 ? std::fabs(expected) : 1.0;
  return std::fabs(actual - expected) <= tolerance * scale;
}

void ExpectMatrixNear(const pm::Mat4& actual, const double (&expected)[4][4], double tolerance = 1e-6) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_TRUE(Near(actual.m[r][c], expected[r][c], tolerance))
          << "m[" << r << "][" << c << "] = " << actual.m[r][c] << ", expected " << expected[r][c];
    }
  }
}

// Widening float to double is exact, so the copy adds no error before the array overload compares
// the elements.
void ExpectMatrixNear(const pm::Mat4& actual, const pm::Mat4& expected, double tolerance = 1e-6) {
  double e[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) e[r][c] = expected.m[r][c];
  }
  ExpectMatrixNear(actual, e, tolerance);
}

void ExpectVecNear(const pm::Vec3& actual, double x, double y, double z, double tolerance = 1e-6) {
  EXPECT_TRUE(Near(actual.x, x, tolerance)) << actual.x << " vs " << x;
  EXPECT_TRUE(Near(actual.y, y, tolerance)) << actual.y << " vs " << y;
  EXPECT_TRUE(Near(actual.z, z, tolerance)) << actual.z << " vs " << z;
}

// A small double-precision vector kept apart from the library, so the expected values share
// neither its code nor its float rounding.
struct D3 {
  double x, y, z;
};
D3 Sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Divides by the length without a check, so the argument must not be zero; for LookAt cases this
// means eye and target differ and up is not parallel to the view direction.
D3 Unit(D3 a) {
  double l = std::sqrt(Dot(a, a));
  return {a.x / l, a.y / l, a.z / l};
}

// The view matrix with the camera axes in its columns.
void ViewReference(D3 x, D3 y, D3 z, D3 eye, double (&m)[4][4]) {
  // Points are row vectors, so the translation sits in the last row. The negated dot products
  // cancel the rotated eye position, which sends the eye to the origin.
  double rows[4][4] = {{x.x, y.x, z.x, 0},
                       {x.y, y.y, z.y, 0},
                       {x.z, y.z, z.z, 0},
                       {-Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = rows[r][c];
  }
}

// Sample matrices of different kinds: rigid motion, uneven scaling with a turn, a view, a
// projection, and a turn with a long translation. Any index outside 0 to 3 gives the last one.
pm::Mat4 Composite(int which) {
  switch (which) {
    case 0:
      return pm::MatrixMultiply(pm::MatrixRotationYawPitchRoll(0.3f, -0.7f, 1.1f),
                                pm::MatrixTranslation(5.0f, -2.0f, 7.5f));
    case 1:
      return pm::MatrixMultiply(pm::MatrixScaling(2.0f, 0.5f, 3.0f), pm::MatrixRotationAxis({1, 2, 3}, 0.8f));
    case 2:
      return pm::MatrixLookAtLH({3, 4, -10}, {0, 1, 0}, {0, 1, 0});
    case 3:
      // The last column here is not (0, 0, 0, 1), so an inverse written just for rotation and
      // translation would fail on it.
      return pm::MatrixPerspectiveFovLH(0.785398f, 4.0f / 3.0f, 1.0f, 100.0f);
    default:
      return pm::MatrixMultiply(pm::MatrixRotationX(2.0f), pm::MatrixTranslation(-100.0f, 20.0f, 3.0f));
  }
}

}  // namespace

TEST(MathConstants, DegreeFactorHasTheEngineBitPattern) {
  EXPECT_EQ(std::bit_cast<uint32_t>(pm::kDegreesToRadians), 0x3C8EFA39u);
  // The constant differs from the float nearest to pi / 180, so replacing it with a value computed
  // from M_PI would change results.
  EXPECT_NE(std::bit_cast<uint32_t>(static_cast<float>(M_PI / 180.0)), 0x3C8EFA39u);
  EXPECT_EQ(pm::kRadiansToDegrees, 57.2957763671875f);
}

TEST(MathMatrix, ProductAppliesTheLeftFactorFirst) {
  struct Case {
    pm::Mat4 first, second;
    pm::Vec3 point;
  };
  std::vector<Case> cases = {
      {pm::MatrixTranslation(1, 0, 0), pm::MatrixRotationY(1.5707964f), {0, 0, 0}},
      {pm::MatrixRotationZ(0.4f), pm::MatrixTranslation(3, -2, 5), {1, 2, 3}},
      {pm::MatrixScaling(2, 3, 4), pm::MatrixRotationX(-1.0f), {-1, 0.5f, 2}},
  };
  for (const Case& c : cases) {
    // Transforming in two steps needs no assumption about the product's order, which makes it the
    // reference for MatrixMultiply.
    pm::Vec3 stepwise = pm::Vec3TransformCoord(pm::Vec3TransformCoord(c.point, c.first), c.second);
    pm::Vec3 product = pm::Vec3TransformCoord(c.point, pm::MatrixMultiply(c.first, c.second));
    ExpectVecNear(product, stepwise.x, stepwise.y, stepwise.z);
  }
  // Translating then turning a quarter about y takes (1, 0, 0) to (0, 0, -1).
  pm::Vec3 p = pm::Vec3TransformCoord({0, 0, 0}, pm::MatrixMultiply(cases[0].first, cases[0].second));
  // In the opposite order the turn would leave the origin in place and the result would be (1, 0,
  // 0), so this check tells the two orders apart.
  ExpectVecNear(p, 0, 0, -1);
}

// Every element is its four products summed from the first to the last in
// float, to the bit: saved games and recorded runs depend on it. Elements
// that round differently in another order (1e8 + 1 - 1e8), signed zeros and
// infinities show any other order or precision.
TEST(MathMatrix, ProductSumsEachElementInOrderToTheBit) {
  auto reference = [](const pm::Mat4& a, const pm::Mat4& b) {
    pm::Mat4 r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        // volatile stores each partial sum as a float and reads it back, so the additions cannot
        // be regrouped or carried on in a wider format. Starting from the first product instead of
        // 0 matters too: 0 + -0 is +0, which would lose the sign of a row of negative zeros.
        volatile float sum = a.m[i][0] * b.m[0][j];
        sum = sum + a.m[i][1] * b.m[1][j];
        sum = sum + a.m[i][2] * b.m[2][j];
        sum = sum + a.m[i][3] * b.m[3][j];
        r.m[i][j] = sum;
      }
    return r;
  };
  const float inf = std::numeric_limits<float>::infinity();
  pm::Mat4 rounding;
  // Against a column of ones the first row gives 0.5 in order, because 1e8 + 1 rounds back to 1e8
  // in float; adding 1e8 and -1e8 first would give 1.5. The infinity becomes NaN wherever it meets
  // a 0, as in the identity.
  const float rows[4][4] = {{1e8f, 1.0f, -1e8f, 0.5f}, {-0.0f, -0.0f, -0.0f, -0.0f}, {3.0f, inf, 1.0f, -2.5f},
                            {1e-30f, 1e30f, -7.25f, 1.0f}};
  std::copy(&rows[0][0], &rows[0][0] + 16, rounding.Data());
  const pm::Mat4 matrices[] = {rounding, Composite(0), Composite(1), Composite(3), pm::MatrixIdentity(),
                               pm::MatrixTranspose(rounding)};
  for (const pm::Mat4& a : matrices)
    for (const pm::Mat4& b : matrices) {
      const pm::Mat4 got = pm::MatrixMultiply(a, b), want = reference(a, b);
      // Bits are compared because float equality would accept 0 for -0 and reject a NaN that
      // matches.
      for (int k = 0; k < 16; ++k)
        EXPECT_EQ(std::bit_cast<uint32_t>(got.Data()[k]), std::bit_cast<uint32_t>(want.Data()[k])) << "element " << k;
    }
}

TEST(MathMatrix, InverseTimesSourceIsTheIdentity) {
  for (int which = 0; which < 5; ++which) {
    SCOPED_TRACE(which);
    pm::Mat4 source = Composite(which);
    pm::Mat4 inverse;
    float det = 0;
    // Must stop here on failure, since a failed inverse leaves the output unwritten and the
    // products below would mean nothing.
    ASSERT_TRUE(pm::MatrixInverse(source, &det, &inverse));
    EXPECT_NE(det, 0.0f);
    // Rounding grows with the size of the elements: 1e-6 of the largest.
    double largest = 1.0;
    // For the last composite the largest element is the translation of 100, so its tolerance
    // becomes 1e-4. Starting at 1 keeps the tolerance from falling below 1e-6.
    for (int i = 0; i < 16; ++i) largest = std::max(largest, double(std::fabs(source.Data()[i])));
    ExpectMatrixNear(pm::MatrixMultiply(inverse, source), pm::MatrixIdentity(), 1e-6 * largest);
    // Both orders are checked because rounding spreads differently through the two products.
    ExpectMatrixNear(pm::MatrixMultiply(source, inverse), pm::MatrixIdentity(), 1e-6 * largest);
  }
}

TEST(MathMatrix, SingularInverseFailsAndLeavesTheOutput) {
  // A zero scale on y makes the determinant 1 * 0 * 1 = 0.
  pm::Mat4 singular = pm::MatrixScaling(1, 0, 1);
  pm::Mat4 out = pm::MatrixTranslation(7, 8, 9);
  // Starts at a value other than 0, which shows that the determinant is written even when the
  // inverse fails.
  float det = 5;
  EXPECT_FALSE(pm::MatrixInverse(singular, &det, &out));
  EXPECT_EQ(det, 0.0f);
  // Tolerance 0 demands exact equality: the output must be untouched, not merely close.
  ExpectMatrixNear(out, pm::MatrixTranslation(7, 8, 9), 0);
}

TEST(MathMatrix, LookAtMatchesTheViewFormula) {
  struct Case {
    pm::Vec3 eye, at, up;
  };
  // The last case has an up vector that is neither unit length nor perpendicular to the view, so
  // the axes have to be rebuilt by cross products.
  std::vector<Case> cases = {
      {{0, 0, -5}, {0, 0, 0}, {0, 1, 0}},
      {{3, 4, -10}, {0, 1, 0}, {0, 1, 0}},
      {{-20, 15, 30}, {5, -5, 2}, {0.1f, 1, 0}},
  };
  for (const Case& c : cases) {
    D3 eye{c.eye.x, c.eye.y, c.eye.z}, at{c.at.x, c.at.y, c.at.z}, up{c.up.x, c.up.y, c.up.z};
    double expected[4][4];
    // Left-handed: z from the eye to the target.
    D3 z = Unit(Sub(at, eye));
    // x needs normalising because up and z need not be perpendicular. The y axis, Cross(z, x),
    // needs none, since z and x are perpendicular unit vectors.
    D3 x = Unit(Cross(up, z));
    ViewReference(x, Cross(z, x), z, eye, expected);
    pm::Mat4 lh = pm::MatrixLookAtLH(c.eye, c.at, c.up);
    ExpectMatrixNear(lh, expected);
    // Right-handed: z from the target back to the eye.
    z = Unit(Sub(eye, at));
    // Reversing z also reverses x, while y = Cross(z, x) stays the same because both signs cancel.
    x = Unit(Cross(up, z));
    ViewReference(x, Cross(z, x), z, eye, expected);
    ExpectMatrixNear(pm::MatrixLookAtRH(c.eye, c.at, c.up), expected);
    // The eye goes to the origin, the target onto +z.
    ExpectVecNear(pm::Vec3TransformCoord(c.eye, lh), 0, 0, 0, 1e-5);
    pm::Vec3 target = pm::Vec3TransformCoord(c.at, lh);
    EXPECT_TRUE(Near(target.x, 0, 1e-5) && Near(target.y, 0, 1e-5));
    // A target at negative z would also pass the x and y checks, so the side is checked
    // separately.
    EXPECT_GT(target.z, 0.0f);
  }
}

TEST(MathMatrix, ProjectionsMatchTheirFormulas) {
  // These repeat, in double, the float arguments passed in the table below; change both together.
  const double zn = 1.5, zf = 250.0, w = 4.0, h = 3.0, fov = 0.9, aspect = 1.6;
  // The field of view is vertical: it sets the y scale, and x is that scale divided by the aspect
  // ratio.
  double yScale = 1.0 / std::tan(fov / 2.0), xScale = yScale / aspect;
  struct Case {
    const char* name;
    pm::Mat4 actual;
    double expected[4][4];
  };
  std::vector<Case> cases = {
      {"PerspectiveFovLH",
       pm::MatrixPerspectiveFovLH(0.9f, 1.6f, 1.5f, 250.0f),
       {{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, zf / (zf - zn), 1}, {0, 0, -zn * zf / (zf - zn), 0}}},
      {"PerspectiveFovRH",
       pm::MatrixPerspectiveFovRH(0.9f, 1.6f, 1.5f, 250.0f),
       {{xScale, 0, 0, 0}, {0, yScale, 0, 0}, {0, 0, zf / (zn - zf), -1}, {0, 0, zn * zf / (zn - zf), 0}}},
      {"PerspectiveLH",
       pm::MatrixPerspectiveLH(4.0f, 3.0f, 1.5f, 250.0f),
       {{2 * zn / w, 0, 0, 0}, {0, 2 * zn / h, 0, 0}, {0, 0, zf / (zf - zn), 1}, {0, 0, zn * zf / (zn - zf), 0}}},
      {"PerspectiveRH",
       pm::MatrixPerspectiveRH(4.0f, 3.0f, 1.5f, 250.0f),
       {{2 * zn / w, 0, 0, 0}, {0, 2 * zn / h, 0, 0}, {0, 0, zf / (zn - zf), -1}, {0, 0, zn * zf / (zn - zf), 0}}},
      {"OrthoLH",
       pm::MatrixOrthoLH(4.0f, 3.0f, 1.5f, 250.0f),
       {{2 / w, 0, 0, 0}, {0, 2 / h, 0, 0}, {0, 0, 1 / (zf - zn), 0}, {0, 0, zn / (zn - zf), 1}}},
      {"OrthoRH",
       pm::MatrixOrthoRH(4.0f, 3.0f, 1.5f, 250.0f),
       {{2 / w, 0, 0, 0}, {0, 2 / h, 0, 0}, {0, 0, 1 / (zn - zf), 0}, {0, 0, zn / (zn - zf), 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectMatrixNear(c.actual, c.expected);
  }
  // Depth runs 0 at the near plane to 1 at the far plane (left-handed: +z ahead).
  pm::Mat4 fovLH = cases[0].actual;
  // At z = zn the two depth terms cancel to 0. At z = zf they give zf, and the division by w = z
  // brings that to 1.
  EXPECT_NEAR(pm::Vec3TransformCoord({0, 0, 1.5f}, fovLH).z, 0.0f, 1e-6);
  EXPECT_NEAR(pm::Vec3TransformCoord({0, 0, 250.0f}, fovLH).z, 1.0f, 1e-6);
  // The right-handed view looks along -z, so its far plane is at z = -250. These checks pick their
  // rows by index, so the order of the table matters.
  EXPECT_NEAR(pm::Vec3TransformCoord({0, 0, -250.0f}, cases[1].actual).z, 1.0f, 1e-6);
  // An orthographic matrix leaves w at 1, so depth is linear: (250 - 1.5) / (250 - 1.5) = 1.
  EXPECT_NEAR(pm::Vec3TransformCoord({0, 0, 250.0f}, cases[4].actual).z, 1.0f, 1e-6);
}

TEST(MathMatrix, RotationsTurnInTheLeftHandedSense) {
  struct Case {
    const char* name;
    pm::Mat4 rotation;
    pm::Vec3 from;
    double x, y, z;
  };
  const float quarter = 1.5707964f;
  // The axes (0, 3, 0) and (2, 0, 0) are deliberately not unit length: they must turn exactly like
  // Y and X, so MatrixRotationAxis has to normalise its axis.
  std::vector<Case> cases = {
      {"Y takes +z to +x", pm::MatrixRotationY(quarter), {0, 0, 1}, 1, 0, 0},
      {"X takes +y to +z", pm::MatrixRotationX(quarter), {0, 1, 0}, 0, 0, 1},
      {"Z takes +x to +y", pm::MatrixRotationZ(quarter), {1, 0, 0}, 0, 1, 0},
      {"axis y as Y", pm::MatrixRotationAxis({0, 3, 0}, quarter), {0, 0, 1}, 1, 0, 0},
      {"axis x as X", pm::MatrixRotationAxis({2, 0, 0}, quarter), {0, 1, 0}, 0, 0, 1},
      {"yaw alone", pm::MatrixRotationYawPitchRoll(quarter, 0, 0), {0, 0, 1}, 1, 0, 0},
      {"pitch alone", pm::MatrixRotationYawPitchRoll(0, quarter, 0), {0, 1, 0}, 0, 0, 1},
      {"roll alone", pm::MatrixRotationYawPitchRoll(0, 0, quarter), {1, 0, 0}, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectVecNear(pm::Vec3TransformNormal(c.from, c.rotation), c.x, c.y, c.z);
  }
}

TEST(MathMatrix, YawPitchRollIsRollThenPitchThenYaw) {
  // Each row holds yaw, pitch, roll, in the order the functions take them, while the product below
  // uses them in reverse.
  const float angles[][3] = {{0.3f, -0.7f, 1.1f}, {2.5f, 0.2f, -3.0f}, {-1.0f, 1.4f, 0.0f}};
  for (const auto& a : angles) {
    pm::Mat4 product = pm::MatrixMultiply(
        pm::MatrixMultiply(pm::MatrixRotationZ(a[2]), pm::MatrixRotationX(a[1])), pm::MatrixRotationY(a[0]));
    ExpectMatrixNear(pm::MatrixRotationYawPitchRoll(a[0], a[1], a[2]), product);
    // The quaternion route has to reach the same matrix, so the two ways of building a rotation
    // can replace each other.
    ExpectMatrixNear(pm::MatrixRotationQuaternion(pm::QuaternionRotationYawPitchRoll(a[0], a[1], a[2])),
                     product);
  }
}

TEST(MathMatrix, AxisRotationMatchesTheRodriguesFormula) {
  // The formula holds for a unit axis, so it is normalised here; the library receives the raw axis
  // and must do this itself.
  D3 axis = Unit({1, -2, 0.5});
  double angle = 0.8, c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  // Laid out for row vectors, the transpose of the column-vector form. For the z axis the first
  // row becomes (c, s, 0), which turns +x toward +y.
  double expected[4][4] = {
      {t * axis.x * axis.x + c, t * axis.x * axis.y + s * axis.z, t * axis.x * axis.z - s * axis.y, 0},
      {t * axis.x * axis.y - s * axis.z, t * axis.y * axis.y + c, t * axis.y * axis.z + s * axis.x, 0},
      {t * axis.x * axis.z + s * axis.y, t * axis.y * axis.z - s * axis.x, t * axis.z * axis.z + c, 0},
      {0, 0, 0, 1}};
  ExpectMatrixNear(pm::MatrixRotationAxis({1, -2, 0.5f}, 0.8f), expected);
  ExpectMatrixNear(pm::MatrixRotationQuaternion(pm::QuaternionRotationAxis({1, -2, 0.5f}, 0.8f)), expected);
}

TEST(MathMatrix, ReflectionMirrorsThroughThePlane) {
  // The plane y = 2 given unnormalised as 0 x + 3 y + 0 z - 6 = 0.
  pm::Mat4 mirror = pm::MatrixReflect({0, 3, 0, -6});
  // The height 5 is 3 above the plane, so it lands 3 below: 2 * 2 - 5 = -1. A point on the plane
  // stays, and x and z do not change.
  ExpectVecNear(pm::Vec3TransformCoord({1, 5, -4}, mirror), 1, -1, -4);
  ExpectVecNear(pm::Vec3TransformCoord({0, 2, 0}, mirror), 0, 2, 0);
  // Mirroring twice must restore each point, which fails if the plane's normal is not brought to
  // unit length.
  ExpectMatrixNear(pm::MatrixMultiply(mirror, mirror), pm::MatrixIdentity());
}

TEST(MathQuaternion, MatrixRoundTripCoversEveryBranch) {
  // Rotations of small trace and half turns about each axis take the
  // diagonal branches of the conversion.
  std::vector<pm::Mat4> rotations = {
      pm::MatrixRotationYawPitchRoll(0.3f, -0.7f, 1.1f), pm::MatrixRotationX(3.14159f),
      pm::MatrixRotationY(3.0f),  pm::MatrixRotationZ(-3.1f),
      pm::MatrixRotationAxis({1, 1, 0}, 3.0f), pm::MatrixIdentity()};
  for (size_t i = 0; i < rotations.size(); ++i) {
    SCOPED_TRACE(i);
    // Near a half turn w is close to 0: for 3.14159 about x it is the cosine of about pi / 2.
    // Dividing by w would then magnify rounding, so the conversion has to start from a larger
    // component.
    pm::Quat q = pm::QuaternionRotationMatrix(rotations[i]);
    EXPECT_NEAR(pm::QuaternionLength(q), 1.0f, 1e-6);
    // Matrices are compared rather than quaternions, because q and -q describe the same rotation
    // and either may come back.
    ExpectMatrixNear(pm::MatrixRotationQuaternion(q), rotations[i], 2e-6);
  }
}

TEST(MathQuaternion, MultiplyComposesLikeTheMatrices) {
  pm::Quat a = pm::QuaternionRotationAxis({1, 2, 3}, 0.6f);
  pm::Quat b = pm::QuaternionRotationAxis({-1, 0, 2}, 1.3f);
  // QuaternionMultiply(a, b) applies a first, like MatrixMultiply; the textbook quaternion product
  // a * b applies b first.
  ExpectMatrixNear(pm::MatrixRotationQuaternion(pm::QuaternionMultiply(a, b)),
                   pm::MatrixMultiply(pm::MatrixRotationQuaternion(a), pm::MatrixRotationQuaternion(b)));
}

TEST(MathQuaternion, SlerpFollowsTheShorterArc) {
  pm::Quat a = pm::QuaternionIdentity();
  pm::Quat b = pm::QuaternionRotationAxis({0, 1, 0}, 1.2f);
  pm::Quat start = pm::QuaternionSlerp(a, b, 0.0f), end = pm::QuaternionSlerp(a, b, 1.0f);
  EXPECT_NEAR(start.w, 1.0f, 1e-6);
  EXPECT_NEAR(end.y, b.y, 1e-6);
  EXPECT_NEAR(end.w, b.w, 1e-6);
  // Halfway from no turn to 1.2 radians about y is a turn of 0.6 about the same axis.
  pm::Quat half = pm::QuaternionSlerp(a, b, 0.5f);
  pm::Quat expected = pm::QuaternionRotationAxis({0, 1, 0}, 0.6f);
  EXPECT_NEAR(half.y, expected.y, 1e-6);
  EXPECT_NEAR(half.w, expected.w, 1e-6);
  // -b is the same rotation: the blend still goes the short way.
  pm::Quat negated{-b.x, -b.y, -b.z, -b.w};
  // The dot product of a and -b is -cos(0.6), about -0.83, and the negative sign shows the long
  // way round. Expecting a positive w also fixes which end is flipped: negating a instead would
  // return the opposite quaternion.
  pm::Quat viaNegated = pm::QuaternionSlerp(a, negated, 0.5f);
  EXPECT_NEAR(viaNegated.y, expected.y, 1e-6);
  EXPECT_NEAR(viaNegated.w, expected.w, 1e-6);
}

TEST(MathVector, NormalizeHandlesZeroLength) {
  pm::Vec3 unit = pm::Vec3Normalize({3, 0, 4});
  ExpectVecNear(unit, 0.6, 0, 0.8);
  // Dividing by a length of 0 would give NaN, so the result must be the zero vector, checked here
  // with tolerance 0.
  pm::Vec3 zero = pm::Vec3Normalize({0, 0, 0});
  ExpectVecNear(zero, 0, 0, 0, 0);
  pm::Vec2 zero2 = pm::Vec2Normalize({0, 0});
  EXPECT_EQ(zero2.x, 0.0f);
  pm::Vec4 unit4 = pm::Vec4Normalize({1, 1, 1, 1});
  // The length of (1, 1, 1, 1) is 2, so each component becomes 0.5; w counts toward the length.
  EXPECT_FLOAT_EQ(unit4.w, 0.5f);
}

TEST(MathVector, SplinesPassThroughTheirControlPoints) {
  pm::Vec3 a{0, 0, 0}, b{1, 2, 0}, c{4, 2, 1}, d{5, 0, 3};
  struct Case {
    float s;
    pm::Vec3 expected;
  };
  // Catmull-Rom runs from b to c.
  for (const Case& k : {Case{0, b}, Case{1, c}}) {
    pm::Vec3 p = pm::Vec3CatmullRom(a, b, c, d, k.s);
    ExpectVecNear(p, k.expected.x, k.expected.y, k.expected.z);
  }
  // Its midpoint: 0.5 (2b + (c - a)/2 + (2a - 5b + 4c - d)/4 + (3b - a - 3c + d)/8).
  pm::Vec3 mid = pm::Vec3CatmullRom(a, b, c, d, 0.5f);
  auto midOf = [](double a, double b, double c, double d) {
    return 0.5 * (2 * b + (c - a) * 0.5 + (2 * a - 5 * b + 4 * c - d) * 0.25 + (3 * b - a - 3 * c + d) * 0.125);
  };
  // For x this is 0.5 * (2 + 2 + 1.5 - 0.5) = 2.5.
  ExpectVecNear(mid, midOf(a.x, b.x, c.x, d.x), midOf(a.y, b.y, c.y, d.y), midOf(a.z, b.z, c.z, d.z));
  // Hermite: position a with tangent b to position c with tangent d.
  ExpectVecNear(pm::Vec3Hermite(a, b, c, d, 0), a.x, a.y, a.z);
  ExpectVecNear(pm::Vec3Hermite(a, b, c, d, 1), c.x, c.y, c.z);
  pm::Vec3 h = pm::Vec3Hermite(a, b, c, d, 0.25f);
  // The four Hermite weights at s = 0.25 are 0.84375, 0.140625, 0.15625 and -0.046875. The two
  // position weights add up to 1, and x comes to 0.140625 + 0.625 - 0.234375 = 0.53125.
  double s = 0.25, h1 = 2 * s * s * s - 3 * s * s + 1, h2 = s * s * s - 2 * s * s + s,
         h3 = -2 * s * s * s + 3 * s * s, h4 = s * s * s - s * s;
  ExpectVecNear(h, h1 * a.x + h2 * b.x + h3 * c.x + h4 * d.x, h1 * a.y + h2 * b.y + h3 * c.y + h4 * d.y,
                h1 * a.z + h2 * b.z + h3 * c.z + h4 * d.z);
  // Barycentric: a + f (b - a) + g (c - a).
  ExpectVecNear(pm::Vec3BaryCentric(a, b, c, 0.25f, 0.5f), 0.25 * 1 + 0.5 * 4, 0.25 * 2 + 0.5 * 2, 0.5);
}

TEST(MathVector, TransformsOfPointsAndDirections) {
  pm::Mat4 m = pm::MatrixMultiply(pm::MatrixScaling(2, 2, 2), pm::MatrixTranslation(10, 0, 0));
  // The point is scaled to 2 and then moved by 10 in x. The direction below gets the scale but not
  // the move.
  ExpectVecNear(pm::Vec3TransformCoord({1, 1, 1}, m), 12, 2, 2);
  ExpectVecNear(pm::Vec3TransformNormal({1, 1, 1}, m), 2, 2, 2);
  // A w column makes TransformCoord divide; Vec3Transform keeps w.
  pm::Mat4 w = pm::MatrixIdentity();
  // With w = 4 the point (8, 4, 2) is divided down to (2, 1, 0.5).
  w.m[3][3] = 4.0f;
  ExpectVecNear(pm::Vec3TransformCoord({8, 4, 2}, w), 2, 1, 0.5);
  EXPECT_EQ(pm::Vec3Transform({8, 4, 2}, w).w, 4.0f);
  pm::Vec2 p2 = pm::Vec2TransformCoord({1, 2}, w);
  EXPECT_FLOAT_EQ(p2.x, 0.25f);
  pm::Vec4 p4 = pm::Vec4Transform({1, 2, 3, 0}, pm::MatrixTranslation(5, 5, 5));
  EXPECT_EQ(p4.x, 1.0f);  // w = 0: a direction, not moved
}

TEST(MathVector, ProjectMapsToTheViewport) {
  pm::Viewport viewport{10, 20, 800, 600, 0.0f, 1.0f};
  pm::Mat4 projection = pm::MatrixPerspectiveFovLH(1.0f, 800.0f / 600.0f, 1.0f, 100.0f);
  pm::Mat4 view = pm::MatrixLookAtLH({0, 0, -10}, {0, 0, 0}, {0, 1, 0});
  pm::Mat4 world = pm::MatrixTranslation(0, 0, 0);
  // The point the camera looks at lands in the viewport's centre.
  pm::Vec3 centre = pm::Vec3Project({0, 0, 0}, viewport, projection, view, world);
  // The centre is the viewport's corner plus half its size: 10 + 800 / 2 = 410 and 20 + 600 / 2 =
  // 320.
  EXPECT_NEAR(centre.x, 410.0f, 1e-4);
  EXPECT_NEAR(centre.y, 320.0f, 1e-4);
  pm::Vec3 clip = pm::Vec3TransformCoord({0, 0, 10}, projection);
  // The eye stands 10 behind the origin, so the origin has view depth 10. A viewport depth range
  // of 0 to 1 passes the projected depth on unchanged.
  EXPECT_NEAR(centre.z, clip.z, 1e-6);
  // Up on the screen is a smaller y.
  pm::Vec3 above = pm::Vec3Project({0, 1, 0}, viewport, projection, view, world);
  EXPECT_LT(above.y, centre.y);
  // The world matrix is applied first.
  pm::Vec3 moved = pm::Vec3Project({0, 0, 0}, viewport, projection, view, pm::MatrixTranslation(0, 1, 0));
  // Raising the world by 1 must match raising the point by 1.
  EXPECT_NEAR(moved.y, above.y, 1e-3);
}

TEST(MathVector, MaximizeAndMinimizeTakeBOnTies) {
  pm::Vec2 max = pm::Vec2Maximize({1, 5}, {1, 2});
  EXPECT_EQ(max.x, 1.0f);
  EXPECT_EQ(max.y, 5.0f);
  // 0 and -0 compare equal, so the sign of the result reveals which operand a tie returns.
  // Swapping the arguments or the comparison would change it.
  pm::Vec2 tie = pm::Vec2Maximize({0.0f, 0.0f}, {-0.0f, 1.0f});
  EXPECT_TRUE(std::signbit(tie.x));  // the tie takes b's -0
  pm::Vec3 min = pm::Vec3Minimize({1, 5, NAN}, {2, 2, 3});
  EXPECT_EQ(min.x, 1.0f);
  EXPECT_EQ(min.y, 2.0f);
  EXPECT_EQ(min.z, 3.0f);  // NaN comparisons take b
}

TEST(MathPlane, FromPointsAndDistances) {
  // The normal is the cross product of the edges to the second and third points: (0, 0, 1) x (1,
  // 0, 0) = (0, 1, 0). Swapping those two points would flip the plane.
  pm::Plane p = pm::PlaneFromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
  EXPECT_NEAR(p.b, 1.0f, 1e-6);
  EXPECT_NEAR(p.d, -2.0f, 1e-6);
  // The point's height 7 minus the plane's 2 gives a signed distance of 5; PlaneDotNormal leaves
  // out d and gives 7.
  EXPECT_NEAR(pm::PlaneDotCoord(p, {5, 7, -3}), 5.0f, 1e-6);
  EXPECT_NEAR(pm::PlaneDotNormal(p, {5, 7, -3}), 7.0f, 1e-6);
  // The length comes from the normal alone, here 4, but d is divided as well: 8 / 4 = 2. Otherwise
  // the plane would move.
  pm::Plane n = pm::PlaneNormalize({0, 0, -4, 8});
  EXPECT_EQ(n.c, -1.0f);
  EXPECT_EQ(n.d, 2.0f);
}

TEST(MathIntersect, RayAgainstTriangle) {
  // u weights p1 and v weights p2: the hit at (0.5, 0.5) is 0.25 * 2 along each edge, so both are
  // 0.25.
  const pm::Vec3 p0{0, 0, 5}, p1{2, 0, 5}, p2{0, 2, 5};
  struct Case {
    const char* name;
    pm::Vec3 origin, dir;
    bool hit;
    float u, v, t;
  };
  // Both faces count as hits, but a triangle behind the origin does not. t is measured in lengths
  // of dir, so (0, 0, 2) reaches z = 5 at 2.5. For misses the last three numbers are not read.
  std::vector<Case> cases = {
      {"inside", {0.5f, 0.5f, 0}, {0, 0, 1}, true, 0.25f, 0.25f, 5},
      {"from behind the face", {0.5f, 0.5f, 10}, {0, 0, -1}, true, 0.25f, 0.25f, 5},
      {"on a corner", {0, 0, 0}, {0, 0, 2}, true, 0, 0, 2.5f},
      {"outside", {1.5f, 1.5f, 0}, {0, 0, 1}, false, 0, 0, 0},
      {"behind the ray", {0.5f, 0.5f, 10}, {0, 0, 1}, false, 0, 0, 0},
      {"parallel", {0.5f, 0.5f, 0}, {1, 0, 0}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No expected hit value is -1, so an output that is still -1 has not been written.
    float u = -1, v = -1, t = -1;
    EXPECT_EQ(pm::IntersectTriangle(p0, p1, p2, c.origin, c.dir, &u, &v, &t), c.hit);
    if (c.hit) {
      EXPECT_NEAR(u, c.u, 1e-6);
      EXPECT_NEAR(v, c.v, 1e-6);
      EXPECT_NEAR(t, c.t, 1e-6);
    } else {
      EXPECT_EQ(u, -1.0f);  // a miss writes nothing
    }
  }
}
