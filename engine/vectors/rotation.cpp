/*
 * Builds rotation matrices from Euler angles, quaternions and axes, reads angles back out of them,
 * and turns a matrix by a given angle or towards a target. The functions that turn towards a
 * target share one path: the direction is normalised, the remaining angle is measured, cut down to
 * maxAngle and handed to TurnMatrixWorldY or TurnMatrixAboutPoint. Nothing is kept between calls,
 * and since inputs arrive by value, out may point at the very matrix the caller passed in. Heading
 * counts from +z towards +x, and pitch is positive when the look row points down.
 */
#include "engine/vectors/rotation.h"

#include <cmath>

namespace engine::vectors {

namespace pm = platform::math;

namespace {

float Radians(float degrees) { return degrees * pm::kDegreesToRadians; }
float Degrees(float radians) { return radians / pm::kDegreesToRadians; }

Vec3 PositionOf(const Mat4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }
Vec3 RowOf(const Mat4& m, int row) { return {m.m[row][0], m.m[row][1], m.m[row][2]}; }

// The angle between two unit vectors from the length of their difference.
float AngleBetweenUnits(const Vec3& a, const Vec3& b) {
  // Half the chord is the sine of half the angle: perpendicular units differ by 1.4142,
  // asin(0.7071) is 45, doubled 90. Both arguments must have length 1 for this to hold.
  return Degrees(2.0f * pm::Asin(pm::Vec3Length(pm::Vec3Subtract(a, b)) / 2.0f));
}

// Heading of a direction (x, z) in degrees, brought into -180..180.
float Heading(float x, float z) {
  float h = Degrees(pm::Atan2(x, z));
  // Atan2 already covers -180..180, so the two steps change just one value: exactly -180 becomes
  // 180, while -90 goes to 270 and back to -90.
  if (h < 0.0f) h += 360.0f;
  if (h > 180.0f) h -= 360.0f;
  return h;
}

// Limits the size and keeps the sign: -50 with a limit of 30 gives -30. maxAngle has to be zero or
// more, as a negative one would reverse the turn.
float Clamp(float value, float maxAngle) {
  if (std::fabs(value) > maxAngle) return value < 0.0f ? -maxAngle : maxAngle;
  return value;
}

// The heading change towards d: in -180..180, with 180 kept positive.
float HeadingChange(const Mat4& m, const Vec3& d) {
  // Two headings can differ by nearly a full turn, so the short way round is picked: from 170 to
  // -170 the difference is -340, which becomes 20.
  float dh = Heading(d.x, d.z) - Heading(m.m[2][0], m.m[2][2]);
  if (dh < 0.0f) dh += 360.0f;
  if (dh > 180.0f) dh -= 360.0f;
  return dh;
}

float PitchChange(const Mat4& m, const Vec3& d) {
  // The minus sign makes a downward look positive: y = -0.5 gives 30. The look row must have unit
  // length for its y to be a sine.
  float pitchM = Degrees(-pm::Asin(m.m[2][1]));
  float pitchT = Degrees(-pm::Asin(d.y));
  return pitchT - pitchM;
}

// The pitch turn about the horizontal axis at right angles to m's heading.
Mat4* PitchAboutSide(Mat4* out, const Mat4& m, float dp) {
  Vec3 angles;
  GetFreeFlightAngles(&angles, m);
  // Heading plus 90 gives a point one unit to the side at the same height. TurnMatrixAboutPoint
  // subtracts the position again, which leaves a level axis: (1, 0, 0) at heading 0, whatever the
  // roll.
  float side = Radians(angles.y + 90.0f);
  Vec3 point{pm::Sin(side) + m.m[3][0], m.m[3][1], pm::Cos(side) + m.m[3][2]};
  return TurnMatrixAboutPoint(out, m, point, dp);
}

}  // namespace

Mat4* MakeRotationMatrix(Mat4* out, float ax, float ay, float az) {
  float rx = Radians(ax), ry = Radians(ay), rz = Radians(az);
  float cx = pm::Cos(rx), sx = pm::Sin(rx);
  float cy = pm::Cos(ry), sy = pm::Sin(ry);
  float cz = pm::Cos(rz), sz = pm::Sin(rz);
  auto& m = out->m;
  m[0][0] = cy * cz;
  m[0][1] = cy * sz;
  m[0][2] = -sy;
  m[0][3] = 0.0f;
  m[1][0] = sx * sy * cz - cx * sz;
  m[1][1] = sx * sy * sz + cx * cz;
  m[1][2] = sx * cy;
  m[1][3] = 0.0f;
  m[2][0] = cx * sy * cz + sx * sz;
  m[2][1] = cx * sy * sz - sx * cz;
  m[2][2] = cx * cy;
  m[2][3] = 0.0f;
  m[3][3] = 1.0f;
  return out;
}

Vec3* GetRotationMatrixAngles(Vec3* out, Mat4 m) {
  // This element is -sin(ay), so y comes back in -90..90. A matrix made from (0, 120, 0) reads as
  // y = 60 with x and z half a turn round, which is the same rotation.
  float pole = m.m[0][2];
  if (std::fabs(pole) <= 1.0f) {
    out->x = pm::Atan2(m.m[1][2], m.m[2][2]) * pm::kRadiansToDegrees;
    out->y = pm::Asin(-pole) * pm::kRadiansToDegrees;
    out->z = pm::Atan2(m.m[0][1], m.m[0][0]) * pm::kRadiansToDegrees;
  } else {
    // Rounded beyond the pole: the limit of the regular case.
    out->x = 0.0f;
    out->y = pole > 0.0f ? -90.0f : 90.0f;
    out->z = 0.0f;
  }
  return out;
}

Mat4* MakeQuaternionMatrix(Mat4* out, Quat q) {
  *out = pm::MatrixRotationQuaternion(q);
  return out;
}

Quat* MakeMatrixQuaternion(Quat* out, Mat4 m) {
  *out = pm::QuaternionRotationMatrix(m);
  return out;
}

Mat4* MakeYawPitchRollMatrix(Mat4* out, float ax, float ay, float az) {
  *out = pm::MatrixIdentity();
  *out = pm::MatrixRotationYawPitchRoll(ay, ax, az);
  return out;
}

Vec3* GetFreeFlightAngles(Vec3* out, Mat4 m) {
  float ay = 0.0f;
  if (m.m[1][1] != 0.0f) {
    ay = Degrees(pm::Atan2(m.m[2][0], m.m[2][2]));
    if (ay < 0.0f) ay += 360.0f;
  }
  float ax = 0.0f;
  if (m.m[2][1] != 0.0f) ax = -Degrees(pm::Asin(m.m[2][1]));
  // Heading and pitch taken out, what is left is the roll.
  Mat4 g = pm::MatrixMultiply(pm::MatrixMultiply(m, pm::MatrixRotationY(Radians(-ay))),
                              pm::MatrixRotationX(Radians(-ax)));
  float az = 0.0f;
  if (g.m[0][1] != 0.0f) az = Degrees(pm::Asin(g.m[0][1]));
  // The arcsine covers -90..90 and the cosine in g's up row settles the other half: a roll of 150
  // has sine 0.5, read as 30, and the negative cosine makes it 180 - 30 = 150.
  if (g.m[1][1] < 0.0f) az = 180.0f - az;
  if (az < 0.0f) az += 360.0f;
  *out = {ax, ay, az};
  return out;
}

Mat4* TurnMatrixWorldX(Mat4* out, Mat4 m, float angle) {
  *out = pm::MatrixMultiply(m, pm::MatrixRotationX(Radians(angle)));
  return out;
}
Mat4* TurnMatrixWorldY(Mat4* out, Mat4 m, float angle) {
  *out = pm::MatrixMultiply(m, pm::MatrixRotationY(Radians(angle)));
  return out;
}
Mat4* TurnMatrixWorldZ(Mat4* out, Mat4 m, float angle) {
  *out = pm::MatrixMultiply(m, pm::MatrixRotationZ(Radians(angle)));
  return out;
}
Mat4* TurnMatrixLocalX(Mat4* out, Mat4 m, float angle) {
  *out = pm::MatrixMultiply(pm::MatrixRotationX(Radians(angle)), m);
  return out;
}
Mat4* TurnMatrixLocalY(Mat4* out, Mat4 m, float angle) {
  *out = pm::MatrixMultiply(pm::MatrixRotationY(Radians(angle)), m);
  return out;
}
Mat4* TurnMatrixLocalZ(Mat4* out, Mat4 m, float angle) {
  *out = pm::MatrixMultiply(pm::MatrixRotationZ(Radians(angle)), m);
  return out;
}

Mat4* TurnMatrixAboutPoint(Mat4* out, Mat4 m, Vec3 point, float angle) {
  // Subtracting the position turns the point into a direction. The turn still multiplies on the
  // right, so the position row is carried round the world origin as well.
  Vec3 axis = pm::Vec3Subtract(point, PositionOf(m));
  *out = pm::MatrixMultiply(m, pm::MatrixRotationAxis(axis, Radians(angle)));
  return out;
}

Mat4* OrbitMatrix(Mat4* out, Vec3 centre, Vec3 axisPoint, Mat4 m, float angle, uint8_t turn) {
  Mat4 r = pm::MatrixRotationAxis(pm::Vec3Subtract(axisPoint, centre), Radians(angle));
  // The offset from the centre is turned and added back: with centre 0, a +y axis and 90 degrees,
  // (1, 0, 0) moves to (0, 0, -1).
  pm::Vec4 moved = pm::Vec3Transform(pm::Vec3Subtract(PositionOf(m), centre), r);
  Vec3 position = pm::Vec3Add(centre, {moved.x, moved.y, moved.z});
  if (turn == 1) {
    // The position is cleared so that r turns just the axes; the orbited position, worked out
    // above, is written in afterwards.
    m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f;
    *out = pm::MatrixMultiply(m, r);
  }
  out->m[3][0] = position.x;
  out->m[3][1] = position.y;
  out->m[3][2] = position.z;
  return out;
}

Vec3* TransformPoint(Vec3* out, Mat4 m, Vec3 p) {
  const auto& e = m.m;
  *out = {p.x * e[0][0] + p.y * e[1][0] + p.z * e[2][0] + e[3][0],
          p.x * e[0][1] + p.y * e[1][1] + p.z * e[2][1] + e[3][1],
          p.x * e[0][2] + p.y * e[1][2] + p.z * e[2][2] + e[3][2]};
  return out;
}

Vec3* GetLocalPoint(Vec3* out, Mat4 m, Vec3 p) {
  Vec3 d = pm::Vec3Subtract(p, PositionOf(m));
  float local[3];
  for (int i = 0; i < 3; ++i) {
    Vec3 row = RowOf(m, i);
    // Dividing by the row length cancels m's scale: an offset of 4 along a row (2, 0, 0) gives 8 /
    // 2 = 4. A zero row gives a non-finite result.
    local[i] = pm::Vec3Dot(d, row) / pm::Vec3Length(row);
  }
  *out = {local[0], local[1], local[2]};
  return out;
}

Mat4* TurnMatrixAxisToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle, int32_t row) {
  Vec3 position = PositionOf(m);
  Vec3 d = pm::Vec3Normalize(pm::Vec3Subtract(target, position));
  Vec3 a = RowOf(m, row);
  float angle = AngleBetweenUnits(a, d);
  // Stops the turn from overshooting: with 10 degrees left and a limit of 30, it turns by 10.
  if (angle < maxAngle) maxAngle = angle;
  // Once aligned, the cross product below would be zero and give no axis to turn about.
  if (angle == 0.0f) {
    *out = m;
    return out;
  }
  return TurnMatrixAboutPoint(out, m, pm::Vec3Add(pm::Vec3Cross(a, d), position), maxAngle);
}

Mat4* TurnMatrixToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle) {
  Vec3 d = pm::Vec3Normalize(pm::Vec3Subtract(target, PositionOf(m)));
  float dh = Clamp(HeadingChange(m, d), maxAngle);
  float dp = Clamp(PitchChange(m, d), maxAngle);
  Mat4 turned;
  // Turning about the vertical leaves the look row's y alone, so the pitch change measured on m
  // still fits the turned matrix. The side axis, however, has to come from the new heading.
  TurnMatrixWorldY(&turned, m, dh);
  return PitchAboutSide(out, turned, dp);
}

Mat4* TurnMatrixYawToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle) {
  Vec3 d = pm::Vec3Normalize(pm::Vec3Subtract(target, PositionOf(m)));
  return TurnMatrixWorldY(out, m, Clamp(HeadingChange(m, d), maxAngle));
}

Mat4* TurnMatrixPitchToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle) {
  Vec3 d = pm::Vec3Normalize(pm::Vec3Subtract(target, PositionOf(m)));
  return PitchAboutSide(out, m, Clamp(PitchChange(m, d), maxAngle));
}

Mat4* MakeAxisMatrix(Mat4* out, float angle, Vec3 axis) {
  Vec3 v = pm::Vec3Normalize(axis);
  Mat4 base{};
  base.m[1][0] = v.x;
  base.m[1][1] = v.y;
  base.m[1][2] = v.z;
  base.m[2][1] = -v.z;
  base.m[2][2] = v.y;
  // Row 0 is the cross product of rows 1 and 2; for the axis (0, 1, 0) the base is the identity.
  base.m[0][0] = v.y * v.y + v.z * v.z;
  base.m[0][1] = -v.x * v.y;
  base.m[0][2] = -v.x * v.z;
  base.m[3][3] = 1.0f;
  *out = pm::MatrixMultiply(base, pm::MatrixRotationAxis(v, Radians(angle)));
  return out;
}

float GetPointAngle(Vec3 origin, Vec3 p1, Vec3 p2) {
  Vec3 u1 = pm::Vec3Normalize(pm::Vec3Subtract(p1, origin));
  Vec3 u2 = pm::Vec3Normalize(pm::Vec3Subtract(p2, origin));
  return AngleBetweenUnits(u1, u2);
}

Vec3* GetTriangleNormal(Vec3* out, Vec3 p1, Vec3 p2, Vec3 p3) {
  // The order of the points picks the side: (0,0,0), (0,0,1), (1,0,0) gives (0, 1, 0), and
  // swapping two of them flips it.
  Vec3 n = pm::Vec3Cross(pm::Vec3Subtract(p2, p1), pm::Vec3Subtract(p3, p2));
  float length = pm::Vec3Length(n);
  *out = {n.x / length, n.y / length, n.z / length};
  return out;
}

float GetPointBearing(Mat4 m, Vec3 p) {
  Vec3 local;
  GetLocalPoint(&local, m, p);
  // Height plays no part here. A point straight to the left has local x = -1, z = 0, giving -90
  // and then 270.
  float bearing = Degrees(pm::Atan2(local.x, local.z));
  if (bearing < 0.0f) bearing += 360.0f;
  return bearing;
}

Mat4* TurnMatrixVectorToVector(Mat4* out, Mat4 m, Vec3 v, Vec3 w, float maxAngle) {
  Vec3 towards = pm::Vec3Normalize(pm::Vec3Scale(w, -1.0f));
  v = pm::Vec3Normalize(v);
  float angle = GetPointAngle({0.0f, 0.0f, 0.0f}, v, towards);
  if (angle < maxAngle) maxAngle = angle;
  // Tests the limited angle, so a maxAngle of 0 returns m unchanged too, as does a v that already
  // points along -w.
  if (maxAngle == 0.0f) {
    *out = m;
    return out;
  }
  return TurnMatrixAboutPoint(out, m, pm::Vec3Add(pm::Vec3Cross(v, towards), PositionOf(m)), maxAngle);
}

}  // namespace engine::vectors
