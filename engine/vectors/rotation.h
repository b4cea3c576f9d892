#pragma once
// Euler-angle and free-flight rotation on 4 x 4 matrices (row vectors: row 0
// right, row 1 up, row 2 look, row 3 position). Every function takes its
// matrices and points by value, writes only its output and returns it; none
// keeps state or reports errors.
//
// Angles are degrees unless noted, converted with platform::math's
// kDegreesToRadians (0.0174533f) and back by dividing by it.
#include <cstdint>

#include "platform/math/math.h"

namespace engine::vectors {

using platform::math::Mat4;
using platform::math::Quat;
using platform::math::Vec3;

// RotationX(ax) x RotationY(ay) x RotationZ(az) into rows 0-2 and column 3;
// elements 12, 13, 14 keep what *out held (callers store a translation there).
Mat4* MakeRotationMatrix(Mat4* out, float ax, float ay, float az);
// The angles MakeRotationMatrix was built from (x, y, z).
Vec3* GetRotationMatrixAngles(Vec3* out, Mat4 m);
Mat4* MakeQuaternionMatrix(Mat4* out, Quat q);
Quat* MakeMatrixQuaternion(Quat* out, Mat4 m);
// Radians: yaw ay, pitch ax, roll az.
Mat4* MakeYawPitchRollMatrix(Mat4* out, float ax, float ay, float az);
// Pitch (x), heading (y, 0 to below 360) and roll (z, 0 to below 360) of m.
Vec3* GetFreeFlightAngles(Vec3* out, Mat4 m);

// About the world axes, after m: the position turns about the origin too.
Mat4* TurnMatrixWorldX(Mat4* out, Mat4 m, float angle);
Mat4* TurnMatrixWorldY(Mat4* out, Mat4 m, float angle);
Mat4* TurnMatrixWorldZ(Mat4* out, Mat4 m, float angle);
// About the matrix's own axes, before m: the position stays.
Mat4* TurnMatrixLocalX(Mat4* out, Mat4 m, float angle);
Mat4* TurnMatrixLocalY(Mat4* out, Mat4 m, float angle);
Mat4* TurnMatrixLocalZ(Mat4* out, Mat4 m, float angle);
// m x RotationAxis(point - position of m, angle).
Mat4* TurnMatrixAboutPoint(Mat4* out, Mat4 m, Vec3 point, float angle);
// Moves m's position about the axis from centre to axisPoint; with turn 1 the
// orientation turns as well. With any other turn value only elements 12-14 of
// *out are written.
Mat4* OrbitMatrix(Mat4* out, Vec3 centre, Vec3 axisPoint, Mat4 m, float angle, uint8_t turn);

// p x m with w = 1; column 3 is ignored and nothing is divided.
Vec3* TransformPoint(Vec3* out, Mat4 m, Vec3 p);
// p in m's own axes, measured in world units.
Vec3* GetLocalPoint(Vec3* out, Mat4 m, Vec3 p);

// Turns row `row` (0, 1 or 2) of m towards target by at most maxAngle.
Mat4* TurnMatrixAxisToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle, int32_t row);
// Heading then pitch towards target, each by at most maxAngle.
Mat4* TurnMatrixToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle);
Mat4* TurnMatrixYawToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle);
Mat4* TurnMatrixPitchToPoint(Mat4* out, Mat4 m, Vec3 target, float maxAngle);
// An orientation whose up row is the normalised axis, spun about it by angle.
Mat4* MakeAxisMatrix(Mat4* out, float angle, Vec3 axis);
// The angle at origin between the directions to p1 and p2 (0..180).
float GetPointAngle(Vec3 origin, Vec3 p1, Vec3 p2);
// (p2 - p1) x (p3 - p2), divided by its length (non-finite for a degenerate triangle).
Vec3* GetTriangleNormal(Vec3* out, Vec3 p1, Vec3 p2, Vec3 p3);
// The bearing of p seen from m (0 straight ahead, 90 to the right; 0 to below 360).
float GetPointBearing(Mat4 m, Vec3 p);
// Turns v towards -w by at most maxAngle (about v x -w through m's position).
Mat4* TurnMatrixVectorToVector(Mat4* out, Mat4 m, Vec3 v, Vec3 w, float maxAngle);

}  // namespace engine::vectors
