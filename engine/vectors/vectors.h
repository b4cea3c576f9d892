#pragma once
// The vectors module: two-, three- and four-component vectors and 4 x 4
// matrices kept under numbers the caller chooses (any int32, 0 and negative
// included; vectors and matrices share one number space).
//
// Every command checks its numbers in two rounds: first the kinds (a number
// holding a value of another kind raises 7801 at once), then the lookups in
// argument order (a number holding nothing raises 7801, or 7802 for a matrix
// of a matrix command, once the module has its core record). A failed command
// writes nothing and returns 0, 0.0 or nothing; the readers that fill a
// caller's buffer fill it with zeros. Matrices are 16 floats row by row in the
// row-vector convention of platform/math (translation in elements 12-14; a
// product a x b applies a first). Angles are radians unless noted.
#include <cstdint>

#include "engine/core/module_link_table.h"
#include "platform/math/math.h"

namespace engine::vectors {

// Value kinds as stored and compared.
enum class VectorKind : int32_t { Vector2 = 1, Vector3 = 2, Vector4 = 3, Matrix4 = 4 };

// ---- Module entries ----
// Takes the display's device (null while no display is open).
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
// Keeps the core record; from here on a missing value raises its error code.
void PassCoreData(core::CoreData* core);
// 1 (after the display made a new device): takes the device and the core record again; 0: nothing.
void VectorsRefreshD3D(int32_t mode);
void FillEntries(core::ModuleLinkTable& links);

// The camera records the view and projection reads copy from: a camera's
// record starts with its projection matrix, followed by its view matrix
// (16 floats each). Returns null for a number without a camera.
using CameraRecordGetter = const float* (*)(int32_t camera);
// Binds the getter; PassCoreData binds the camera module's own entry when it offers one.
void SetCameraRecordGetter(CameraRecordGetter getter);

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

}  // namespace engine::vectors
