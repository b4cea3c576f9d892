/*
 * Exposes engine::vectors to the game as two families of commands. The first works on values
 * stored in the module under integer numbers: a number is made, set, used as operand or result of
 * other commands, read back and finally deleted, so its contents persist between calls. The
 * second, from MakeRotationMatrix on, needs no numbers: matrices, vectors and quaternions arrive
 * by value and an answer that is not a plain float is written through out. GetMatrix links the two
 * by copying a stored matrix into the caller's floats.
 */
#include "engine/commands/vectors.h"

#include "engine/vectors/rotation.h"
#include "engine/vectors/vectors.h"

// Each command passes its arguments through unchanged.

int32_t MakeVector2(int32_t vector) { return engine::vectors::MakeVector2(vector); }
// All kinds share one set of numbers. MakeVector3(5) after MakeVector2(5) leaves a three-component
// vector under 5 and the old one is gone, so callers must keep their number ranges apart.
int32_t MakeVector3(int32_t vector) { return engine::vectors::MakeVector3(vector); }
int32_t MakeVector4(int32_t vector) { return engine::vectors::MakeVector4(vector); }
// A matrix straight from here maps every point to zero. Call SetIdentityMatrix or one of the
// building commands before using it in a transform.
int32_t MakeMatrix4(int32_t matrix) { return engine::vectors::MakeMatrix4(matrix); }
// The kind in the name is not checked, so DeleteVector2(5) also removes a matrix stored under 5.
// The result carries no information, since it is 1 in every case; use VectorExists to find out
// whether a number is in use.
int32_t DeleteVector2(int32_t vector) { return engine::vectors::DeleteVector2(vector); }
int32_t DeleteVector3(int32_t vector) { return engine::vectors::DeleteVector3(vector); }
int32_t DeleteVector4(int32_t vector) { return engine::vectors::DeleteVector4(vector); }
int32_t DeleteMatrix4(int32_t matrix) { return engine::vectors::DeleteMatrix4(matrix); }
// Says nothing about the kind: a number holding a matrix also gives 1, so this does not prove that
// a Vector2 command may use it.
int32_t VectorExists(int32_t vector) { return engine::vectors::VectorExists(vector); }
void SetVector2(int32_t vector, float x, float y) { engine::vectors::SetVector2(vector, x, y); }
float GetXVector2(int32_t vector) { return engine::vectors::GetXVector2(vector); }
float GetYVector2(int32_t vector) { return engine::vectors::GetYVector2(vector); }
// The caller owns output and must provide room for 8 bytes; the returned pointer is that same
// buffer, so there is nothing to release.
float* GetVector2(float* output, int32_t vector) { return engine::vectors::GetVector2(output, vector); }
// The destination comes first, as in the arithmetic commands: CopyVector2(1, 2) changes 1 and
// leaves 2 alone.
void CopyVector2(int32_t destination, int32_t source) { engine::vectors::CopyVector2(destination, source); }
void AddVector2(int32_t result, int32_t a, int32_t b) { engine::vectors::AddVector2(result, a, b); }
void SubtractVector2(int32_t result, int32_t a, int32_t b) { engine::vectors::SubtractVector2(result, a, b); }
// Works in place on the one vector. ScaleVector2 is the form that reads a source and stores the
// product under a result number.
void MultiplyVector2(int32_t vector, float factor) { engine::vectors::MultiplyVector2(vector, factor); }
// The reciprocal is rounded before it is multiplied in, so the last bit can differ from a direct
// division. With a divisor of 0 the reciprocal is infinite: nonzero components become infinite and
// zero components become NaN.
void DivideVector2(int32_t vector, float divisor) { engine::vectors::DivideVector2(vector, divisor); }
void ScaleVector2(int32_t result, int32_t source, float factor) { engine::vectors::ScaleVector2(result, source, factor); }
// The comparison is exact, without a tolerance, so values reached by different calculations may
// differ in the last bit. A vector containing NaN does not even equal itself.
int32_t IsEqualVector2(int32_t a, int32_t b) { return engine::vectors::IsEqualVector2(a, b); }
int32_t IsNotEqualVector2(int32_t a, int32_t b) { return engine::vectors::IsNotEqualVector2(a, b); }
float DotProductVector2(int32_t a, int32_t b) { return engine::vectors::DotProductVector2(a, b); }
float GetCCWVector2(int32_t a, int32_t b) { return engine::vectors::GetCCWVector2(a, b); }
float GetLengthVector2(int32_t vector) { return engine::vectors::GetLengthVector2(vector); }
float GetLengthSquaredVector2(int32_t vector) { return engine::vectors::GetLengthSquaredVector2(vector); }
void LinearInterpolationVector2(int32_t result, int32_t a, int32_t b, float s) { engine::vectors::LinearInterpolationVector2(result, a, b, s); }
void MaximizeVector2(int32_t result, int32_t a, int32_t b) { engine::vectors::MaximizeVector2(result, a, b); }
void MinimizeVector2(int32_t result, int32_t a, int32_t b) { engine::vectors::MinimizeVector2(result, a, b); }
void NormalizeVector2(int32_t result, int32_t source) { engine::vectors::NormalizeVector2(result, source); }
void GetBaryCentricCoordinatesVector2(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g) { engine::vectors::GetBaryCentricCoordinatesVector2(result, a, b, c, f, g); }
void CatmullRomVector2(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) { engine::vectors::CatmullRomVector2(result, a, b, c, d, s); }
void HermiteVector2(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) { engine::vectors::HermiteVector2(result, a, b, c, d, s); }
void TransformVectorCoordinates2(int32_t result, int32_t source, int32_t matrix) { engine::vectors::TransformVectorCoordinates2(result, source, matrix); }
void SetVector3(int32_t vector, float x, float y, float z) { engine::vectors::SetVector3(vector, x, y, z); }
float GetXVector3(int32_t vector) { return engine::vectors::GetXVector3(vector); }
float GetYVector3(int32_t vector) { return engine::vectors::GetYVector3(vector); }
float GetZVector3(int32_t vector) { return engine::vectors::GetZVector3(vector); }
// Needs room for 12 bytes; a buffer sized for GetVector2 is one float too short.
float* GetVector3(float* output, int32_t vector) { return engine::vectors::GetVector3(output, vector); }
void CopyVector3(int32_t destination, int32_t source) { engine::vectors::CopyVector3(destination, source); }
void AddVector3(int32_t result, int32_t a, int32_t b) { engine::vectors::AddVector3(result, a, b); }
void SubtractVector3(int32_t result, int32_t a, int32_t b) { engine::vectors::SubtractVector3(result, a, b); }
void MultiplyVector3(int32_t vector, float factor) { engine::vectors::MultiplyVector3(vector, factor); }
void DivideVector3(int32_t vector, float divisor) { engine::vectors::DivideVector3(vector, divisor); }
void ScaleVector3(int32_t result, int32_t source, float factor) { engine::vectors::ScaleVector3(result, source, factor); }
int32_t IsEqualVector3(int32_t a, int32_t b) { return engine::vectors::IsEqualVector3(a, b); }
int32_t IsNotEqualVector3(int32_t a, int32_t b) { return engine::vectors::IsNotEqualVector3(a, b); }
float DotProductVector3(int32_t a, int32_t b) { return engine::vectors::DotProductVector3(a, b); }
void CrossProductVector3(int32_t result, int32_t a, int32_t b) { engine::vectors::CrossProductVector3(result, a, b); }
float GetLengthVector3(int32_t vector) { return engine::vectors::GetLengthVector3(vector); }
float GetLengthSquaredVector3(int32_t vector) { return engine::vectors::GetLengthSquaredVector3(vector); }
void LinearInterpolationVector3(int32_t result, int32_t a, int32_t b, float s) { engine::vectors::LinearInterpolationVector3(result, a, b, s); }
void MaximizeVector3(int32_t result, int32_t a, int32_t b) { engine::vectors::MaximizeVector3(result, a, b); }
void MinimizeVector3(int32_t result, int32_t a, int32_t b) { engine::vectors::MinimizeVector3(result, a, b); }
void NormalizeVector3(int32_t result, int32_t source) { engine::vectors::NormalizeVector3(result, source); }
void GetBaryCentricCoordinatesVector3(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g) { engine::vectors::GetBaryCentricCoordinatesVector3(result, a, b, c, f, g); }
void CatmullRomVector3(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) { engine::vectors::CatmullRomVector3(result, a, b, c, d, s); }
void HermiteVector3(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) { engine::vectors::HermiteVector3(result, a, b, c, d, s); }
void TransformVectorCoordinates3(int32_t result, int32_t source, int32_t matrix) { engine::vectors::TransformVectorCoordinates3(result, source, matrix); }
void TransformVectorNormalCoordinates3(int32_t result, int32_t source, int32_t matrix) { engine::vectors::TransformVectorNormalCoordinates3(result, source, matrix); }
// The matrices are listed projection, view, world, the reverse of the order in which a point
// passes through them. All are plain numbers, so the compiler accepts a swapped pair. The answer
// also depends on the viewport at the time of the call, so the same inputs give other coordinates
// after the viewport changes.
void ProjectVector3(int32_t result, int32_t source, int32_t projection, int32_t view, int32_t world) { engine::vectors::ProjectVector3(result, source, projection, view, world); }
void SetVector4(int32_t vector, float x, float y, float z, float w) { engine::vectors::SetVector4(vector, x, y, z, w); }
float GetXVector4(int32_t vector) { return engine::vectors::GetXVector4(vector); }
float GetYVector4(int32_t vector) { return engine::vectors::GetYVector4(vector); }
float GetZVector4(int32_t vector) { return engine::vectors::GetZVector4(vector); }
float GetWVector4(int32_t vector) { return engine::vectors::GetWVector4(vector); }
// Needs room for 16 bytes, one float more than GetVector3.
float* GetVector4(float* output, int32_t vector) { return engine::vectors::GetVector4(output, vector); }
void CopyVector4(int32_t destination, int32_t source) { engine::vectors::CopyVector4(destination, source); }
void AddVector4(int32_t result, int32_t a, int32_t b) { engine::vectors::AddVector4(result, a, b); }
void SubtractVector4(int32_t result, int32_t a, int32_t b) { engine::vectors::SubtractVector4(result, a, b); }
void MultiplyVector4(int32_t vector, float factor) { engine::vectors::MultiplyVector4(vector, factor); }
void DivideVector4(int32_t vector, float divisor) { engine::vectors::DivideVector4(vector, divisor); }
void ScaleVector4(int32_t result, int32_t source, float factor) { engine::vectors::ScaleVector4(result, source, factor); }
int32_t IsEqualVector4(int32_t a, int32_t b) { return engine::vectors::IsEqualVector4(a, b); }
int32_t IsNotEqualVector4(int32_t a, int32_t b) { return engine::vectors::IsNotEqualVector4(a, b); }
float GetLengthVector4(int32_t vector) { return engine::vectors::GetLengthVector4(vector); }
float GetLengthSquaredVector4(int32_t vector) { return engine::vectors::GetLengthSquaredVector4(vector); }
void LinearInterpolationVector4(int32_t result, int32_t a, int32_t b, float s) { engine::vectors::LinearInterpolationVector4(result, a, b, s); }
void MaximizeVector4(int32_t result, int32_t a, int32_t b) { engine::vectors::MaximizeVector4(result, a, b); }
void MinimizeVector4(int32_t result, int32_t a, int32_t b) { engine::vectors::MinimizeVector4(result, a, b); }
void NormalizeVector4(int32_t result, int32_t source) { engine::vectors::NormalizeVector4(result, source); }
void GetBaryCentricCoordinatesVector4(int32_t result, int32_t a, int32_t b, int32_t c, float f, float g) { engine::vectors::GetBaryCentricCoordinatesVector4(result, a, b, c, f, g); }
void CatmullRomVector4(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) { engine::vectors::CatmullRomVector4(result, a, b, c, d, s); }
void HermiteVector4(int32_t result, int32_t a, int32_t b, int32_t c, int32_t d, float s) { engine::vectors::HermiteVector4(result, a, b, c, d, s); }
void TransformVectorCoordinates4(int32_t result, int32_t source, int32_t matrix) { engine::vectors::TransformVectorCoordinates4(result, source, matrix); }
// Mind the order when mixing the copy commands: CopyMatrix(1, 2) changes 2, whereas CopyVector3(1,
// 2) changes 1.
void CopyMatrix(int32_t source, int32_t destination) { engine::vectors::CopyMatrix(source, destination); }
void AddMatrix(int32_t result, int32_t a, int32_t b) { engine::vectors::AddMatrix(result, a, b); }
void SubtractMatrix(int32_t result, int32_t a, int32_t b) { engine::vectors::SubtractMatrix(result, a, b); }
// The order of a and b matters. With a scaling by 2 as a and a move by 5 along x as b, x = 1
// becomes 1 * 2 + 5 = 7; swapped, it becomes (1 + 5) * 2 = 12.
void MultiplyMatrix(int32_t result, int32_t a, int32_t b) { engine::vectors::MultiplyMatrix(result, a, b); }
// The overload is picked by the number of arguments, so MultiplyMatrix(1, 2) scales matrix 1 by
// 2.0 and does not touch matrix 2.
void MultiplyMatrix(int32_t matrix, float factor) { engine::vectors::MultiplyMatrix(matrix, factor); }
void DivideMatrix(int32_t matrix, float divisor) { engine::vectors::DivideMatrix(matrix, divisor); }
// Comparing bytes also differs from the vector commands for NaN: two matrices holding the same NaN
// bits are equal here.
int32_t IsEqualMatrix(int32_t a, int32_t b) { return engine::vectors::IsEqualMatrix(a, b); }
int32_t IsNotEqualMatrix(int32_t a, int32_t b) { return engine::vectors::IsNotEqualMatrix(a, b); }
void SetIdentityMatrix(int32_t matrix) { engine::vectors::SetIdentityMatrix(matrix); }
int32_t IsIdentityMatrix(int32_t matrix) { return engine::vectors::IsIdentityMatrix(matrix); }
// Because failure is silent, an old value in result can pass for the inverse. A scaling with a
// zero factor, such as (1, 0, 1), is a source without an inverse.
void InverseMatrix(int32_t result, int32_t source) { engine::vectors::InverseMatrix(result, source); }
void TransposeMatrix(int32_t result, int32_t source) { engine::vectors::TransposeMatrix(result, source); }
// eye, at and up are numbers of stored vectors, not coordinates, so they have to be made and set
// first. Use the same handedness for the view and the projection: RH with RH, LH with LH.
void BuildLookAtRHMatrix(int32_t result, int32_t eye, int32_t at, int32_t up) { engine::vectors::BuildLookAtRHMatrix(result, eye, at, up); }
void BuildLookAtLHMatrix(int32_t result, int32_t eye, int32_t at, int32_t up) { engine::vectors::BuildLookAtLHMatrix(result, eye, at, up); }
void BuildOrthoRHMatrix(int32_t matrix, float width, float height, float zn, float zf) { engine::vectors::BuildOrthoRHMatrix(matrix, width, height, zn, zf); }
void BuildOrthoLHMatrix(int32_t matrix, float width, float height, float zn, float zf) { engine::vectors::BuildOrthoLHMatrix(matrix, width, height, zn, zf); }
// Takes the same argument types as BuildPerspectiveFovRHMatrix, which expects an angle and an
// aspect ratio in place of width and height. The compiler cannot tell the two apart if the wrong
// one is called.
void BuildPerspectiveRHMatrix(int32_t matrix, float width, float height, float zn, float zf) { engine::vectors::BuildPerspectiveRHMatrix(matrix, width, height, zn, zf); }
void BuildPerspectiveLHMatrix(int32_t matrix, float width, float height, float zn, float zf) { engine::vectors::BuildPerspectiveLHMatrix(matrix, width, height, zn, zf); }
void BuildPerspectiveFovRHMatrix(int32_t matrix, float fovY, float aspect, float zn, float zf) { engine::vectors::BuildPerspectiveFovRHMatrix(matrix, fovY, aspect, zn, zf); }
void BuildPerspectiveFovLHMatrix(int32_t matrix, float fovY, float aspect, float zn, float zf) { engine::vectors::BuildPerspectiveFovLHMatrix(matrix, fovY, aspect, zn, zf); }
void BuildReflectionMatrix(int32_t matrix, float a, float b, float c, float d) { engine::vectors::BuildReflectionMatrix(matrix, a, b, c, d); }
void BuildRotationAxisMatrix(int32_t result, int32_t axis, float angle) { engine::vectors::BuildRotationAxisMatrix(result, axis, angle); }
// Since the old contents are lost, combining needs separate matrices. To turn and then move, call
// RotateYMatrix on 1, TranslateMatrix on 2, then MultiplyMatrix(3, 1, 2), where the first operand
// acts first.
void RotateXMatrix(int32_t matrix, float angle) { engine::vectors::RotateXMatrix(matrix, angle); }
void RotateYMatrix(int32_t matrix, float angle) { engine::vectors::RotateYMatrix(matrix, angle); }
void RotateZMatrix(int32_t matrix, float angle) { engine::vectors::RotateZMatrix(matrix, angle); }
void RotateYawPitchRollMatrix(int32_t matrix, float yaw, float pitch, float roll) { engine::vectors::RotateYawPitchRollMatrix(matrix, yaw, pitch, roll); }
void ScaleMatrix(int32_t matrix, float x, float y, float z) { engine::vectors::ScaleMatrix(matrix, x, y, z); }
void TranslateMatrix(int32_t matrix, float x, float y, float z) { engine::vectors::TranslateMatrix(matrix, x, y, z); }
// Passing this matrix as the world argument of ProjectVector3 means that the source point is taken
// as already being in world coordinates.
void GetWorldMatrix(int32_t matrix) { engine::vectors::GetWorldMatrix(matrix); }
// When no camera matrix is available, a freshly made matrix still holds its sixteen zeros
// afterwards. Fill it with a usable value beforehand if that case can occur; the same goes for
// GetProjectionMatrix.
void GetViewMatrix(int32_t matrix) { engine::vectors::GetViewMatrix(matrix); }
void GetProjectionMatrix(int32_t matrix) { engine::vectors::GetProjectionMatrix(matrix); }
// Needs room for 64 bytes, written to memory the caller owns.
float* GetMatrix(float* output, int32_t matrix) { return engine::vectors::GetMatrix(output, matrix); }
float GetMatrixElement(int32_t matrix, int32_t index) { return engine::vectors::GetMatrixElement(matrix, index); }
// A newly declared matrix has no defined translation after this call, because elements 12 to 14
// are not written; set them before or after. Column 3 means elements 3, 7, 11 and 15.
platform::math::Mat4* MakeRotationMatrix(platform::math::Mat4* out, float ax, float ay, float az) { return engine::vectors::MakeRotationMatrix(out, ax, ay, az); }
// Different angles can describe one orientation: (180, 180, 180) and (0, 0, 0) both build the
// identity rotation. Compare matrices rather than angles when testing whether two orientations
// match.
platform::math::Vec3* GetRotationMatrixAngles(platform::math::Vec3* out, platform::math::Mat4 m) { return engine::vectors::GetRotationMatrixAngles(out, m); }
platform::math::Mat4* MakeQuaternionMatrix(platform::math::Mat4* out, platform::math::Quat q) { return engine::vectors::MakeQuaternionMatrix(out, q); }
// A quaternion and its negation stand for the same rotation, so a trip through
// MakeQuaternionMatrix and back may return q with every sign flipped.
platform::math::Quat* MakeMatrixQuaternion(platform::math::Quat* out, platform::math::Mat4 m) { return engine::vectors::MakeMatrixQuaternion(out, m); }
// Differs from its neighbours in unit and from RotateYawPitchRollMatrix in order: pitch comes
// first here, yaw second. A quarter turn is about 1.5708, not 90.
platform::math::Mat4* MakeYawPitchRollMatrix(platform::math::Mat4* out, float ax, float ay, float az) { return engine::vectors::MakeYawPitchRollMatrix(out, ax, ay, az); }
// Heading and roll wrap into a full circle, so a heading of 10 degrees below zero is reported as
// 350. Take the wrap into account before subtracting two headings.
platform::math::Vec3* GetFreeFlightAngles(platform::math::Vec3* out, platform::math::Mat4 m) { return engine::vectors::GetFreeFlightAngles(out, m); }
// m is a copy made when the command is called, so out may point to the matrix that was passed, as
// in TurnMatrixWorldX(&a, a, 10). The other turning commands take m the same way.
platform::math::Mat4* TurnMatrixWorldX(platform::math::Mat4* out, platform::math::Mat4 m, float angle) { return engine::vectors::TurnMatrixWorldX(out, m, angle); }
// A matrix at (1, 0, 0) turned by 180 degrees ends up at (-1, 0, 0). TurnMatrixLocalY leaves it at
// (1, 0, 0) and changes only its orientation.
platform::math::Mat4* TurnMatrixWorldY(platform::math::Mat4* out, platform::math::Mat4 m, float angle) { return engine::vectors::TurnMatrixWorldY(out, m, angle); }
platform::math::Mat4* TurnMatrixWorldZ(platform::math::Mat4* out, platform::math::Mat4 m, float angle) { return engine::vectors::TurnMatrixWorldZ(out, m, angle); }
platform::math::Mat4* TurnMatrixLocalX(platform::math::Mat4* out, platform::math::Mat4 m, float angle) { return engine::vectors::TurnMatrixLocalX(out, m, angle); }
platform::math::Mat4* TurnMatrixLocalY(platform::math::Mat4* out, platform::math::Mat4 m, float angle) { return engine::vectors::TurnMatrixLocalY(out, m, angle); }
platform::math::Mat4* TurnMatrixLocalZ(platform::math::Mat4* out, platform::math::Mat4 m, float angle) { return engine::vectors::TurnMatrixLocalZ(out, m, angle); }
// The point supplies an axis direction, not a centre to circle: with m at (1, 0, 0) and point (1,
// 5, 0) the axis is (0, 5, 0). A point equal to m's position gives no direction, so callers need
// the two to differ.
platform::math::Mat4* TurnMatrixAboutPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 point, float angle) { return engine::vectors::TurnMatrixAboutPoint(out, m, point, angle); }
// Swapping centre and axisPoint reverses the axis and so the sense of the turn. Unless turn is
// exactly 1, the remaining elements of *out stay as they were, so start with a copy of m there if
// the whole matrix will be used.
platform::math::Mat4* OrbitMatrix(platform::math::Mat4* out, platform::math::Vec3 centre, platform::math::Vec3 axisPoint, platform::math::Mat4 m, float angle, uint8_t turn) { return engine::vectors::OrbitMatrix(out, centre, axisPoint, m, angle, turn); }
// The translation is added in: (1, 0, 0) through an unrotated matrix at (5, 0, 0) gives (6, 0, 0).
// With no division, a projection matrix does not yield finished screen positions here.
platform::math::Vec3* TransformPoint(platform::math::Vec3* out, platform::math::Mat4 m, platform::math::Vec3 p) { return engine::vectors::TransformPoint(out, m, p); }
// Scale in m is not divided out: an offset of 6 world units along an axis of length 2 reads as 6,
// not 3. With a scaled m this is therefore not the exact reverse of TransformPoint.
platform::math::Vec3* GetLocalPoint(platform::math::Vec3* out, platform::math::Mat4 m, platform::math::Vec3 p) { return engine::vectors::GetLocalPoint(out, m, p); }
// The limit applies to one call, so a target 75 degrees away with maxAngle 30 needs at least three
// calls. Used once per frame, this gives a turning speed that depends on the frame rate unless
// maxAngle is scaled by the frame time.
platform::math::Mat4* TurnMatrixAxisToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle, int32_t row) { return engine::vectors::TurnMatrixAxisToPoint(out, m, target, maxAngle, row); }
// One limit serves both steps separately: with maxAngle 10, a single call may change the heading
// by 10 and the pitch by another 10 degrees.
platform::math::Mat4* TurnMatrixToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle) { return engine::vectors::TurnMatrixToPoint(out, m, target, maxAngle); }
// Calling this and TurnMatrixPitchToPoint separately allows different limits, such as 10 for
// heading and 3 for pitch.
platform::math::Mat4* TurnMatrixYawToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle) { return engine::vectors::TurnMatrixYawToPoint(out, m, target, maxAngle); }
platform::math::Mat4* TurnMatrixPitchToPoint(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 target, float maxAngle) { return engine::vectors::TurnMatrixPitchToPoint(out, m, target, maxAngle); }
// The angle precedes the axis here. The axis length has no influence, so (0, 2, 0) and (0, 1, 0)
// give the same result, but a zero axis has no direction to normalise.
platform::math::Mat4* MakeAxisMatrix(platform::math::Mat4* out, float angle, platform::math::Vec3 axis) { return engine::vectors::MakeAxisMatrix(out, angle, axis); }
// The result carries no sign: swapping p1 and p2 gives the same angle, so it cannot tell left from
// right. GetPointBearing can.
float GetPointAngle(platform::math::Vec3 origin, platform::math::Vec3 p1, platform::math::Vec3 p2) { return engine::vectors::GetPointAngle(origin, p1, p2); }
// The winding decides the side: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives edges (1, 0, 0) and (-1, 1,
// 0) and the normal (0, 0, 1); swapping two points flips it. Points on one line make the length
// zero.
platform::math::Vec3* GetTriangleNormal(platform::math::Vec3* out, platform::math::Vec3 p1, platform::math::Vec3 p2, platform::math::Vec3 p3) { return engine::vectors::GetTriangleNormal(out, p1, p2, p3); }
// A point directly behind gives 180 and one directly to the left gives 270, so a value above 180
// means that the shorter turn is to the left.
float GetPointBearing(platform::math::Mat4 m, platform::math::Vec3 p) { return engine::vectors::GetPointBearing(m, p); }
// Mind the sign of w: v and w pointing in opposite directions count as aligned. With v = (1, 0, 0)
// and w = (0, -1, 0), -w is (0, 1, 0), the axis is (0, 0, 1) and v is 90 degrees away from its
// goal. Since the axis runs through m's position, that position stays.
platform::math::Mat4* TurnMatrixVectorToVector(platform::math::Mat4* out, platform::math::Mat4 m, platform::math::Vec3 v, platform::math::Vec3 w, float maxAngle) { return engine::vectors::TurnMatrixVectorToVector(out, m, v, w, maxAngle); }
