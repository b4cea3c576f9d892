// The rotation helpers: Euler angles in and out, turns about world and own
// axes, turning towards points, orbits and point transforms.
#include "engine/vectors/rotation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "platform/math/math.h"

namespace ev = engine::vectors;
namespace pm = platform::math;

namespace {

void ExpectVecNear(const pm::Vec3& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

pm::Vec3 Row(const pm::Mat4& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The angle between two directions in degrees, computed in double.
double AngleBetween(const pm::Vec3& a, const pm::Vec3& b) {
  double dot = double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
  double la = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z);
  double lb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z);
  double c = dot / (la * lb);
  return std::acos(c > 1 ? 1 : (c < -1 ? -1 : c)) * 180.0 / M_PI;
}

double Heading(const pm::Mat4& m) {
  return std::atan2(double(m.m[2][0]), double(m.m[2][2])) * 180.0 / M_PI;
}

pm::Mat4 Placed(const pm::Mat4& orientation, float x, float y, float z) {
  pm::Mat4 m = orientation;
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

}  // namespace

TEST(RotationHelpers, MakeRotationMatrixKeepsTheTranslation) {
  pm::Mat4 m;
  for (float& f : m.m[3]) f = 7.0f;
  m.m[3][0] = 11.0f;
  ev::MakeRotationMatrix(&m, 0, 0, 0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.m[r][c], r == c ? 1.0f : 0.0f);
  }
  EXPECT_EQ(m.m[3][0], 11.0f);
  EXPECT_EQ(m.m[3][1], 7.0f);
  EXPECT_EQ(m.m[3][2], 7.0f);
  EXPECT_EQ(m.m[3][3], 1.0f);

  // 90 degrees become 1.5707970 radians: the cosine is about -6.4e-7, not 0.
  ev::MakeRotationMatrix(&m, 0, 90, 0);
  float radians = 90.0f * pm::kDegreesToRadians;
  EXPECT_EQ(radians, 1.5707970f);
  EXPECT_EQ(m.m[0][0], static_cast<float>(std::cos(double(radians))));
  EXPECT_LT(m.m[0][0], -6.0e-7f);
  ExpectVecNear(Row(m, 0), 0, 0, -1);
  ExpectVecNear(Row(m, 2), 1, 0, 0);
}

TEST(RotationHelpers, MakeRotationMatrixTurnsAboutXThenYThenZ) {
  const float angles[][3] = {{10, 20, 30}, {-45, 60, 170}, {90, -30, 5}};
  for (const auto& a : angles) {
    pm::Mat4 m = pm::MatrixIdentity();
    ev::MakeRotationMatrix(&m, a[0], a[1], a[2]);
    float k = pm::kDegreesToRadians;
    pm::Mat4 product = pm::MatrixMultiply(
        pm::MatrixMultiply(pm::MatrixRotationX(a[0] * k), pm::MatrixRotationY(a[1] * k)),
        pm::MatrixRotationZ(a[2] * k));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.Data()[i], product.Data()[i], 1e-6) << i;
  }
}

// Element by element from the rotation table, with the sines and cosines of
// the angles (degrees times the constant with bit pattern 3C8EFA39) rounded
// to single precision.
TEST(RotationHelpers, MakeRotationMatrixElementsFollowTheTable) {
  const float k = std::bit_cast<float>(0x3C8EFA39u);
  const float angles[][3] = {{10, 20, 30}, {-45, 60, 170}, {90, -30, 5}, {200, 135, -75}, {0, 0, 33}};
  for (const auto& a : angles) {
    SCOPED_TRACE(testing::Message() << a[0] << ", " << a[1] << ", " << a[2]);
    auto cosine = [&](float degrees) { return static_cast<float>(std::cos(double(degrees * k))); };
    auto sine = [&](float degrees) { return static_cast<float>(std::sin(double(degrees * k))); };
    const float cx = cosine(a[0]), sx = sine(a[0]);
    const float cy = cosine(a[1]), sy = sine(a[1]);
    const float cz = cosine(a[2]), sz = sine(a[2]);
    const float want[3][3] = {
        {cy * cz, cy * sz, -sy},
        {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy},
        {cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy},
    };
    pm::Mat4 m;
    for (float& f : m.m[3]) f = 5.0f;
    ev::MakeRotationMatrix(&m, a[0], a[1], a[2]);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], want[r][c], 1e-6) << "row " << r << " column " << c;
      EXPECT_EQ(m.m[r][3], 0.0f) << "row " << r;
    }
    EXPECT_EQ(m.m[3][0], 5.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
  }
}

TEST(RotationHelpers, AnglesComeBackFromTheMatrix) {
  const float angles[][3] = {{10, 20, 30}, {-45, 60, 170}, {0, 0, 0}, {120, -80, -100}};
  for (const auto& a : angles) {
    pm::Mat4 m = pm::MatrixIdentity();
    ev::MakeRotationMatrix(&m, a[0], a[1], a[2]);
    pm::Vec3 back;
    EXPECT_EQ(ev::GetRotationMatrixAngles(&back, m), &back);
    ExpectVecNear(back, a[0], a[1], a[2], 1e-3f);
  }
  // Rounded past the pole: x and z are 0, y the limit of the regular case.
  pm::Mat4 pole = pm::MatrixIdentity();
  pole.m[0][2] = 1.0000001f;
  pm::Vec3 back;
  ev::GetRotationMatrixAngles(&back, pole);
  ExpectVecNear(back, 0, -90, 0, 0);
}

TEST(RotationHelpers, FreeFlightAngles) {
  struct Case {
    const char* name;
    pm::Mat4 m;
    float x, y, z;
    bool rollDefined = true;
  };
  const float k = pm::kDegreesToRadians;
  pm::Mat4 flatUp = pm::MatrixRotationY(1.0f);
  flatUp.m[1][1] = 0.0f;
  std::vector<Case> cases = {
      {"heading -90 reads 270", pm::MatrixRotationY(-90 * k), 0, 270, 0},
      {"heading 40", pm::MatrixRotationY(40 * k), 0, 40, 0},
      {"pitched up 30", pm::MatrixRotationX(-30 * k), -30, 0, 0},
      {"rolled 20", pm::MatrixRotationZ(20 * k), 0, 0, 20},
      {"rolled -20 reads 340", pm::MatrixRotationZ(-20 * k), 0, 0, 340},
      {"upside down reads 180", pm::MatrixRotationZ(180 * k), 0, 0, 180},
      {"up row flat: heading 0", flatUp, 0, 0, 0, false},
      {"all three", pm::MatrixRotationYawPitchRoll(130 * k, 25 * k, 10 * k), 25, 130, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pm::Vec3 angles;
    ev::GetFreeFlightAngles(&angles, c.m);
    if (c.y != 0) {
      EXPECT_NEAR(angles.y, c.y, 1e-3);
    } else {
      EXPECT_EQ(angles.y, 0.0f);
    }
    EXPECT_NEAR(angles.x, c.x, 1e-3);
    if (c.rollDefined) {
      EXPECT_NEAR(angles.z, c.z, 1e-3);
    }
  }
}

TEST(RotationHelpers, WorldTurnsMoveThePositionLocalTurnsDoNot) {
  pm::Mat4 m = Placed(pm::MatrixIdentity(), 5, 0, 0);
  pm::Mat4 out;
  ev::TurnMatrixLocalY(&out, m, 90);
  ExpectVecNear(Row(out, 3), 5, 0, 0, 0);
  ExpectVecNear(Row(out, 2), 1, 0, 0);  // the look row turned to +x
  ev::TurnMatrixWorldY(&out, m, 180);
  ExpectVecNear(Row(out, 3), -5, 0, 0);
  ev::TurnMatrixWorldX(&out, Placed(pm::MatrixIdentity(), 0, 5, 0), 90);
  ExpectVecNear(Row(out, 3), 0, 0, 5);
  ev::TurnMatrixWorldZ(&out, m, 90);
  ExpectVecNear(Row(out, 3), 0, 5, 0);
  ev::TurnMatrixLocalX(&out, m, 90);
  ExpectVecNear(Row(out, 2), 0, -1, 0);
  ev::TurnMatrixLocalZ(&out, m, 90);
  ExpectVecNear(Row(out, 0), 0, 1, 0);
  ExpectVecNear(Row(out, 3), 5, 0, 0, 0);
}

TEST(RotationHelpers, TransformAndLocalPoints) {
  pm::Mat4 m = Placed(pm::MatrixRotationY(1.5707964f), 10, 0, 0);
  pm::Vec3 p;
  ev::TransformPoint(&p, m, {0, 0, 1});
  ExpectVecNear(p, 11, 0, 0);
  // Column 3 plays no part.
  pm::Mat4 skewed = m;
  skewed.m[0][3] = 5.0f;
  skewed.m[3][3] = 3.0f;
  pm::Vec3 q;
  ev::TransformPoint(&q, skewed, {0, 0, 1});
  EXPECT_EQ(p.x, q.x);
  EXPECT_EQ(p.z, q.z);

  // Local coordinates are measured in world units, whatever the rows' scale.
  pm::Mat4 scaled = pm::MatrixMultiply(pm::MatrixScaling(3, 3, 3), m);
  pm::Vec3 local;
  ev::GetLocalPoint(&local, scaled, {10, 0, 4});
  ExpectVecNear(local, -4, 0, 0);
  ev::GetLocalPoint(&local, scaled, {12, 0, 0});
  ExpectVecNear(local, 0, 0, 2);

  // Seen from a matrix looking along +x (right row -z), a point on +z lies to the left.
  m = Placed(pm::MatrixIdentity(), 10, 0, 0);
  m.m[0][0] = 0;
  m.m[0][2] = -1;
  m.m[2][0] = 1;
  m.m[2][2] = 0;
  EXPECT_NEAR(ev::GetPointBearing(m, {20, 0, 0}), 0.0f, 1e-3);
  EXPECT_NEAR(ev::GetPointBearing(m, {10, 0, -5}), 90.0f, 1e-3);
  EXPECT_NEAR(ev::GetPointBearing(m, {10, 0, 5}), 270.0f, 1e-3);
}

TEST(RotationHelpers, TurnTowardsAPointIsLimitedByTheMaximum) {
  pm::Mat4 m = Placed(pm::MatrixIdentity(), 1, 2, 3);
  pm::Mat4 out;
  // Straight along the look row: unchanged.
  ev::TurnMatrixAxisToPoint(&out, m, {1, 2, 50}, 10, 2);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.Data()[i], m.Data()[i]);
  // 90 degrees off with a maximum of 10: the look row turns by 10 towards the target.
  ev::TurnMatrixAxisToPoint(&out, m, {11, 2, 3}, 10, 2);
  EXPECT_NEAR(AngleBetween(Row(out, 2), {0, 0, 1}), 10.0, 1e-3);
  EXPECT_GT(out.m[2][0], 0.0f);
  // The right row towards a point above, within the maximum: it gets there.
  ev::TurnMatrixAxisToPoint(&out, m, {1, 10, 3}, 120, 0);
  EXPECT_NEAR(AngleBetween(Row(out, 0), {0, 1, 0}), 0.0, 0.05);

  // A target straight behind: the heading turns by +30 (180 is not taken as -180).
  ev::TurnMatrixToPoint(&out, pm::MatrixIdentity(), {0, 0, -10}, 30);
  EXPECT_NEAR(Heading(out), 30.0, 1e-3);
  ev::TurnMatrixYawToPoint(&out, pm::MatrixIdentity(), {-10, 0, 10}, 30);
  EXPECT_NEAR(Heading(out), -30.0, 1e-3);
  ev::TurnMatrixYawToPoint(&out, pm::MatrixIdentity(), {10, 0, 10}, 90);
  EXPECT_NEAR(Heading(out), 45.0, 1e-3);

  // Pitch: a point above and ahead raises the look row, at most by the maximum.
  ev::TurnMatrixPitchToPoint(&out, pm::MatrixIdentity(), {0, 10, 10}, 20);
  EXPECT_NEAR(AngleBetween(Row(out, 2), {0, 0, 1}), 20.0, 1e-3);
  EXPECT_GT(out.m[2][1], 0.0f);
  ev::TurnMatrixToPoint(&out, pm::MatrixIdentity(), {10, 10 * std::sqrt(2.0f), 10}, 90);
  EXPECT_NEAR(Heading(out), 45.0, 1e-3);
  EXPECT_NEAR(AngleBetween(Row(out, 2), {1, std::sqrt(2.0f), 1}), 0.0, 0.05);
}

TEST(RotationHelpers, OrbitMovesThePositionAndTurnsOnlyWhenAsked) {
  pm::Mat4 m = Placed(pm::MatrixIdentity(), 10, 0, 0);
  pm::Mat4 out;
  for (float& f : out.m[0]) f = 42.0f;
  // A quarter turn about the vertical through (5, 0, 0).
  ev::OrbitMatrix(&out, {5, 0, 0}, {5, 1, 0}, m, 90, 0);
  ExpectVecNear(Row(out, 3), 5, 0, -5);
  EXPECT_EQ(out.m[0][0], 42.0f);  // flag 0: only the position is written
  ev::OrbitMatrix(&out, {5, 0, 0}, {5, 1, 0}, m, 90, 1);
  ExpectVecNear(Row(out, 3), 5, 0, -5);
  ExpectVecNear(Row(out, 0), 0, 0, -1);
  EXPECT_EQ(out.m[3][3], 1.0f);

  // Turning about a point: m x RotationAxis(point - position).
  ev::TurnMatrixAboutPoint(&out, Placed(pm::MatrixIdentity(), 0, 0, 0), {0, 3, 0}, 90);
  ExpectVecNear(Row(out, 2), 1, 0, 0);
}

TEST(RotationHelpers, AnglesNormalsAndAxisMatrices) {
  EXPECT_NEAR(ev::GetPointAngle({1, 1, 1}, {5, 1, 1}, {1, 1, 9}), 90.0f, 1e-3);
  EXPECT_NEAR(ev::GetPointAngle({0, 0, 0}, {1, 0, 0}, {-2, 0, 0}), 180.0f, 1e-3);
  EXPECT_NEAR(ev::GetPointAngle({0, 0, 0}, {1, 1, 0}, {2, 2, 0}), 0.0f, 0.01);

  pm::Vec3 n;
  EXPECT_EQ(ev::GetTriangleNormal(&n, {0, 0, 0}, {0, 0, 1}, {1, 0, 0}), &n);
  ExpectVecNear(n, 0, 1, 0, 0);
  ev::GetTriangleNormal(&n, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  EXPECT_FALSE(std::isfinite(n.x));

  pm::Mat4 axis;
  ev::MakeAxisMatrix(&axis, 0, {0, 0, 2});
  ExpectVecNear(Row(axis, 1), 0, 0, 1);  // the up row is the axis
  ev::MakeAxisMatrix(&axis, 90, {0, 1, 0});
  ExpectVecNear(Row(axis, 1), 0, 1, 0);
  ExpectVecNear(Row(axis, 2), 1, 0, 0);  // spun a quarter about it

  // V = look (+z) turns towards -W = -x by at most 30.
  pm::Mat4 out;
  ev::TurnMatrixVectorToVector(&out, pm::MatrixIdentity(), {0, 0, 1}, {1, 0, 0}, 30);
  EXPECT_NEAR(Heading(out), -30.0, 1e-3);
  ev::TurnMatrixVectorToVector(&out, pm::MatrixIdentity(), {0, 0, 1}, {0, 0, -1}, 30);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out.Data()[i], pm::MatrixIdentity().Data()[i]);
}

TEST(RotationHelpers, QuaternionAndYawPitchRollMatrices) {
  pm::Mat4 m;
  ev::MakeYawPitchRollMatrix(&m, 0.2f, 0.5f, -0.3f);  // pitch, yaw, roll
  pm::Mat4 expected = pm::MatrixRotationYawPitchRoll(0.5f, 0.2f, -0.3f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.Data()[i], expected.Data()[i]);
  pm::Quat q;
  ev::MakeMatrixQuaternion(&q, m);
  pm::Mat4 back;
  ev::MakeQuaternionMatrix(&back, q);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(back.Data()[i], m.Data()[i], 1e-6) << i;
}
