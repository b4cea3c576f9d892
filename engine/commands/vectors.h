#pragma once
// The vector and matrix commands: numbered values (see engine/vectors/vectors.h
// for the checking rules and error codes) and the rotation helpers on plain
// matrices (engine/vectors/rotation.h; angles there are degrees).
#include <cstdint>

#include "platform/math/math.h"

// ---- Making, deleting, testing ----
// 1, or 0 when the value cannot be allocated. Any value the number held is replaced.
int32_t MakeVector2(int32_t vector);
int32_t MakeVector3(int32_t vector);
int32_t MakeVector4(int32_t vector);
int32_t MakeMatrix4(int32_t matrix);  // sixteen zeros, not the identity
// Delete whatever the number holds, of any kind; always 1.
int32_t DeleteVector2(int32_t vector);
int32_t DeleteVector3(int32_t vector);
int32_t DeleteVector4(int32_t vector);
int32_t DeleteMatrix4(int32_t matrix);
// 1 when the number holds a value of any kind.
int32_t VectorExists(int32_t vector);

// ---- Vector2 ----
void SetVector2(int32_t vector, float x, float y);
float GetXVector2(int32_t vector);
float GetYVector2(int32_t vector);
float* GetVector2(float* output, int32_t vector);  // output of 2 floats; returns output
void CopyVector2(int32_t destination, int32_t source);
void AddVector2(int32_t result, int32_t a, int32_t b);
void SubtractVector2(int32_t result, int32_t a, int32_t b);
void MultiplyVector2(int32_t vector, float factor);
void DivideVector2(int32_t vector, float divisor);  // times the float 1 / divisor
void ScaleVector2(int32_t result, int32_t source, float factor);
int32_t IsEqualVector2(int32_t a, int32_t b);  // float comparison: -0 equals 0, NaN equals nothing
int32_t IsNotEqualVector2(int32_t a, int32_t b);
float DotProductVector2(int32_t a, int32_t b);
float GetCCWVector2(int32_t a, int32_t b);
float GetLengthVector2(int32_t vector);
float GetLengthSquaredVector2(int32_t vector);
void LinearInterpolationVector2(int32_t result, int32_t a, int32_t b, float s);
void MaximizeVector2(int32_t result, int32_t a, int32_t b);
void MinimizeVector2(int32_t result, int32_t a, int32_t b);
void NormalizeVector2(int32_t result, int32_t source);
void GetBaryCentricCoordinatesVector2(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g);
void CatmullRomVector2(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s);
void HermiteVector2(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s);
void TransformVectorCoordinates2(int32_t result, int32_t source, int32_t matrix);

// ---- Vector3 ----
void SetVector3(int32_t vector, float x, float y, float z);
float GetXVector3(int32_t vector);
float GetYVector3(int32_t vector);
float GetZVector3(int32_t vector);
float* GetVector3(float* output, int32_t vector);  // output of 3 floats
void CopyVector3(int32_t destination, int32_t source);
void AddVector3(int32_t result, int32_t a, int32_t b);
void SubtractVector3(int32_t result, int32_t a, int32_t b);
void MultiplyVector3(int32_t vector, float factor);
void DivideVector3(int32_t vector, float divisor);
void ScaleVector3(int32_t result, int32_t source, float factor);
int32_t IsEqualVector3(int32_t a, int32_t b);
int32_t IsNotEqualVector3(int32_t a, int32_t b);
float DotProductVector3(int32_t a, int32_t b);
void CrossProductVector3(int32_t result, int32_t a, int32_t b);
float GetLengthVector3(int32_t vector);
float GetLengthSquaredVector3(int32_t vector);
void LinearInterpolationVector3(int32_t result, int32_t a, int32_t b, float s);
void MaximizeVector3(int32_t result, int32_t a, int32_t b);
void MinimizeVector3(int32_t result, int32_t a, int32_t b);
void NormalizeVector3(int32_t result, int32_t source);
void GetBaryCentricCoordinatesVector3(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g);
void CatmullRomVector3(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s);
void HermiteVector3(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s);
void TransformVectorCoordinates3(int32_t result, int32_t source, int32_t matrix);
void TransformVectorNormalCoordinates3(int32_t result, int32_t source, int32_t matrix);
// To screen coordinates through the display device's current viewport.
void ProjectVector3(int32_t result, int32_t source, int32_t projection, int32_t view, int32_t world);

// ---- Vector4 ----
void SetVector4(int32_t vector, float x, float y, float z, float w);
float GetXVector4(int32_t vector);
float GetYVector4(int32_t vector);
float GetZVector4(int32_t vector);
float GetWVector4(int32_t vector);
float* GetVector4(float* output, int32_t vector);  // output of 4 floats
void CopyVector4(int32_t destination, int32_t source);
void AddVector4(int32_t result, int32_t a, int32_t b);
void SubtractVector4(int32_t result, int32_t a, int32_t b);
void MultiplyVector4(int32_t vector, float factor);
void DivideVector4(int32_t vector, float divisor);
void ScaleVector4(int32_t result, int32_t source, float factor);
int32_t IsEqualVector4(int32_t a, int32_t b);
int32_t IsNotEqualVector4(int32_t a, int32_t b);
float GetLengthVector4(int32_t vector);
float GetLengthSquaredVector4(int32_t vector);
void LinearInterpolationVector4(int32_t result, int32_t a, int32_t b, float s);
void MaximizeVector4(int32_t result, int32_t a, int32_t b);
void MinimizeVector4(int32_t result, int32_t a, int32_t b);
void NormalizeVector4(int32_t result, int32_t source);
void GetBaryCentricCoordinatesVector4(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g);
void CatmullRomVector4(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s);
void HermiteVector4(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s);
void TransformVectorCoordinates4(int32_t result, int32_t source, int32_t matrix);

// ---- Matrix4 ----
void CopyMatrix(int32_t source, int32_t destination);  // source first, unlike CopyVector
void AddMatrix(int32_t result, int32_t a, int32_t b);
void SubtractMatrix(int32_t result, int32_t a, int32_t b);
void MultiplyMatrix(int32_t result, int32_t a, int32_t b);  // a x b, a applied first
void MultiplyMatrix(int32_t matrix, float factor);          // every element, in place
void DivideMatrix(int32_t matrix, float divisor);
int32_t IsEqualMatrix(int32_t a, int32_t b);  // byte comparison: -0 differs from 0
int32_t IsNotEqualMatrix(int32_t a, int32_t b);
void SetIdentityMatrix(int32_t matrix);
int32_t IsIdentityMatrix(int32_t matrix);
// A source without inverse leaves the result as it was, unreported.
void InverseMatrix(int32_t result, int32_t source);
void TransposeMatrix(int32_t result, int32_t source);
void BuildLookAtRHMatrix(int32_t result, int32_t eye, int32_t at, int32_t up);
void BuildLookAtLHMatrix(int32_t result, int32_t eye, int32_t at, int32_t up);
void BuildOrthoRHMatrix(int32_t matrix, float width, float height, float zn, float zf);
void BuildOrthoLHMatrix(int32_t matrix, float width, float height, float zn, float zf);
void BuildPerspectiveRHMatrix(int32_t matrix, float width, float height, float zn, float zf);
void BuildPerspectiveLHMatrix(int32_t matrix, float width, float height, float zn, float zf);
void BuildPerspectiveFovRHMatrix(int32_t matrix, float fovY, float aspect, float zn, float zf);
void BuildPerspectiveFovLHMatrix(int32_t matrix, float fovY, float aspect, float zn, float zf);
void BuildReflectionMatrix(int32_t matrix, float a, float b, float c, float d);
void BuildRotationAxisMatrix(int32_t result, int32_t axis, float angle);
// The rotations, scaling and translation overwrite the matrix (no combining).
void RotateXMatrix(int32_t matrix, float angle);
void RotateYMatrix(int32_t matrix, float angle);
void RotateZMatrix(int32_t matrix, float angle);
void RotateYawPitchRollMatrix(int32_t matrix, float yaw, float pitch, float roll);
void ScaleMatrix(int32_t matrix, float x, float y, float z);
void TranslateMatrix(int32_t matrix, float x, float y, float z);
// The identity: the module keeps no world matrix.
void GetWorldMatrix(int32_t matrix);
// The current camera's matrices; left unchanged before the core record is
// passed or when the current camera has no record.
void GetViewMatrix(int32_t matrix);
void GetProjectionMatrix(int32_t matrix);
float* GetMatrix(float* output, int32_t matrix);  // output of 16 floats
// Element 0..15 row by row; 0.0 for any other index. A number of another kind raises 7802.
float GetMatrixElement(int32_t matrix, int32_t index);

// ---- Rotation helpers ----
// RotationX(ax) x RotationY(ay) x RotationZ(az) into rows 0-2 and column 3;
// elements 12, 13, 14 keep what *out held (callers store a translation there).
platform::math::Mat4* MakeRotationMatrix(platform::math::Mat4* out, float ax, float ay, float az);
// The angles MakeRotationMatrix was built from (x, y, z).
platform::math::Vec3* GetRotationMatrixAngles(platform::math::Vec3* out, platform::math::Mat4 m);
platform::math::Mat4* MakeQuaternionMatrix(platform::math::Mat4* out, platform::math::Quat q);
platform::math::Quat* MakeMatrixQuaternion(platform::math::Quat* out, platform::math::Mat4 m);
// Radians: yaw ay, pitch ax, roll az.
platform::math::Mat4* MakeYawPitchRollMatrix(platform::math::Mat4* out, float ax, float ay, float az);
// Pitch (x), heading (y, 0 to below 360) and roll (z, 0 to below 360) of m.
platform::math::Vec3* GetFreeFlightAngles(platform::math::Vec3* out, platform::math::Mat4 m);
// About the world axes, after m: the position turns about the origin too.
platform::math::Mat4* TurnMatrixWorldX(platform::math::Mat4* out, platform::math::Mat4 m, float angle);
platform::math::Mat4* TurnMatrixWorldY(platform::math::Mat4* out, platform::math::Mat4 m, float angle);
platform::math::Mat4* TurnMatrixWorldZ(platform::math::Mat4* out, platform::math::Mat4 m, float angle);
// About the matrix's own axes, before m: the position stays.
platform::math::Mat4* TurnMatrixLocalX(platform::math::Mat4* out, platform::math::Mat4 m, float angle);
platform::math::Mat4* TurnMatrixLocalY(platform::math::Mat4* out, platform::math::Mat4 m, float angle);
platform::math::Mat4* TurnMatrixLocalZ(platform::math::Mat4* out, platform::math::Mat4 m, float angle);
// m x RotationAxis(point - position of m, angle).
platform::math::Mat4* TurnMatrixAboutPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 point, float angle);
// Moves m's position about the axis from centre to axisPoint; with turn 1 the
// orientation turns as well. With any other turn value only elements 12-14 of
// *out are written.
platform::math::Mat4* OrbitMatrix(platform::math::Mat4* out, platform::math::Vec3 centre, platform::math::Vec3 axisPoint, platform::math::Mat4 m, float angle, uint8_t turn);
// p x m with w = 1; column 3 is ignored and nothing is divided.
platform::math::Vec3* TransformPoint(platform::math::Vec3* out, platform::math::Mat4 m, platform::math::Vec3 p);
// p in m's own axes, measured in world units.
platform::math::Vec3* GetLocalPoint(platform::math::Vec3* out, platform::math::Mat4 m, platform::math::Vec3 p);
// Turns row `row` (0, 1 or 2) of m towards target by at most maxAngle.
platform::math::Mat4* TurnMatrixAxisToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle, int32_t row);
// Heading then pitch towards target, each by at most maxAngle.
platform::math::Mat4* TurnMatrixToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle);
platform::math::Mat4* TurnMatrixYawToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle);
platform::math::Mat4* TurnMatrixPitchToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle);
// An orientation whose up row is the normalised axis, spun about it by angle.
platform::math::Mat4* MakeAxisMatrix(platform::math::Mat4* out, float angle, platform::math::Vec3 axis);
// The angle at origin between the directions to p1 and p2 (0..180).
float GetPointAngle(platform::math::Vec3 origin, platform::math::Vec3 p1, platform::math::Vec3 p2);
// (p2 - p1) x (p3 - p2), divided by its length (non-finite for a degenerate triangle).
platform::math::Vec3* GetTriangleNormal(platform::math::Vec3* out, platform::math::Vec3 p1, platform::math::Vec3 p2, platform::math::Vec3 p3);
// The bearing of p seen from m (0 straight ahead, 90 to the right; 0 to below 360).
float GetPointBearing(platform::math::Mat4 m, platform::math::Vec3 p);
// Turns v towards -w by at most maxAngle (about v x -w through m's position).
platform::math::Mat4* TurnMatrixVectorToVector(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 v, platform::math::Vec3 w, float maxAngle);
