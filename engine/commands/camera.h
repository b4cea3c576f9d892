/*
 * Declares the camera commands at global scope with built-in and fixed-width types only, so
 * callers need no other engine header. Many commands come as a pair of overloads told apart by the
 * number of arguments, the longer one taking the camera number first. Integers convert silently to
 * float, so leaving out the camera number can still compile and select the other form.
 */
#pragma once
// The camera commands (see engine/camera/camera.h for the numbers, error
// codes and units). The forms without a camera number act on the current
// camera, except SetCameraRotationXYZ, SetCameraRotationZYX and
#include <cstdint>

// ---- Cameras ----
void MakeCamera(int32_t camera);
void DeleteCamera(int32_t camera);
int32_t CameraExist(int32_t camera);
void SetCurrentCamera(int32_t camera);

// ---- Placement and orientation ----
void PositionCamera(float x, float y, float z);
// PositionCamera(2, 10, 20, 30) addresses camera 2 with the point (10, 20, 30); PositionCamera(2,
// 10, 20) takes 2 as x for the current camera.
void PositionCamera(int32_t camera, float x, float y, float z);
void RotateCamera(float ax, float ay, float az);
void RotateCamera(int32_t camera, float ax, float ay, float az);
void XRotateCamera(float angle);
// A lone argument is an angle even when it is an integer: XRotateCamera(3) passes 3.0 for the
// current camera and does not address camera 3.
void XRotateCamera(int32_t camera, float angle);
void YRotateCamera(float angle);
void YRotateCamera(int32_t camera, float angle);
void ZRotateCamera(float angle);
void ZRotateCamera(int32_t camera, float angle);
void PointCamera(float x, float y, float z);
void PointCamera(int32_t camera, float x, float y, float z);
void MoveCamera(float distance);
void MoveCamera(int32_t camera, float distance);
// These four moves need the camera number; a call with just a distance does not compile.
void MoveCameraUp(int32_t camera, float distance);
void MoveCameraDown(int32_t camera, float distance);
void MoveCameraRight(int32_t camera, float distance);
void MoveCameraLeft(int32_t camera, float distance);
void TurnCameraLeft(float angle);
void TurnCameraLeft(int32_t camera, float angle);
void TurnCameraRight(float angle);
void TurnCameraRight(int32_t camera, float angle);
void PitchCameraUp(float angle);
void PitchCameraUp(int32_t camera, float angle);
void PitchCameraDown(float angle);
void PitchCameraDown(int32_t camera, float angle);
void RollCameraLeft(float angle);
void RollCameraLeft(int32_t camera, float angle);
void RollCameraRight(float angle);
void RollCameraRight(int32_t camera, float angle);
void ControlCameraUsingArrowKeys(int32_t camera, float move, float turn);
void SetCameraToFollow(float x, float y, float z, float angle, float distance, float height, float smooth,
                       int32_t collision);
// Nine arguments select this form and eight the one above, so dropping any one value here shifts
// the rest by one place without a compile error.
void SetCameraToFollow(int32_t camera, float x, float y, float z, float angle, float distance, float height,
                       float smooth, int32_t collision);
// With one argument the number is an object, never a camera.
void SetCameraToObjectOrientation(int32_t object);
void SetCameraToObjectOrientation(int32_t camera, int32_t object);
void SetCameraRotationXYZ();  // camera 0
void SetCameraRotationXYZ(int32_t camera);
void SetCameraRotationZYX();  // camera 0
void SetCameraRotationZYX(int32_t camera);

// ---- Projection and view rectangle ----
void SetCameraRange(float nearPlane, float farPlane);
void SetCameraRange(int32_t camera, float nearPlane, float farPlane);
void SetCameraFOV(float degrees);
void SetCameraFOV(int32_t camera, float degrees);
void SetCameraAspect(float ratio);
void SetCameraAspect(int32_t camera, float ratio);
void SetCameraView(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The camera number comes before the four edges: SetCameraView(1, 0, 0, 640, 480) gives camera 1
// the right edge 640 and bottom edge 480.
void SetCameraView(int32_t camera, int32_t left, int32_t top, int32_t right, int32_t bottom);
void ClearCameraView(uint32_t colour);  // 0xRRGGBB split into its bytes
// ClearCameraView(1, 0xFF0000) clears camera 1 with red 255, green 0 and blue 0.
void ClearCameraView(int32_t camera, uint32_t colour);
// Separate channels need the camera number too: no form takes three arguments, so
// ClearCameraView(255, 0, 0) does not compile.
void ClearCameraView(int32_t camera, int32_t red, int32_t green, int32_t blue);
void SetCameraClip(int32_t camera, int32_t mode, float px, float py, float pz, float nx, float ny, float nz);

// ---- Backdrop and targets ----
void BackdropOn();
void BackdropOn(int32_t camera);
void BackdropOff();
void BackdropOff(int32_t camera);
void ColorBackdrop(uint32_t colour);
void ColorBackdrop(int32_t camera, uint32_t colour);
// A single argument is the image; the camera number goes in front of it in the longer form.
void TextureBackdrop(int32_t image);
void TextureBackdrop(int32_t camera, int32_t image);
void SetCameraToImage(int32_t camera, int32_t image, int32_t width, int32_t height);
void SetCameraStereo(int32_t camera, int32_t mode);  // not supported: records 116

// ---- Vectors ----
void PositionCameraToVector3(int32_t camera, int32_t vector);
void RotateCameraToVector3(int32_t camera, int32_t vector);
// The vector being written comes first, the reverse of the two commands above, and swapped numbers
// still compile.
void SetVector3ToCameraPosition(int32_t vector, int32_t camera);
void SetVector3ToCameraRotation(int32_t vector, int32_t camera);

// ---- Queries ----
float CameraPositionX();
float CameraPositionX(int32_t camera);
float CameraPositionY();
float CameraPositionY(int32_t camera);
float CameraPositionZ();
float CameraPositionZ(int32_t camera);
float CameraAngleX();
float CameraAngleX(int32_t camera);
float CameraAngleY();
float CameraAngleY(int32_t camera);
float CameraAngleZ();
float CameraAngleZ(int32_t camera);
float CameraLookX(int32_t camera);
float CameraLookY(int32_t camera);
float CameraLookZ(int32_t camera);
// The caller supplies the destination, which must have room for the whole matrix.
float* GetCameraViewMatrix(float* destination, int32_t camera);  // 16 floats
float* GetCameraProjectionMatrix(float* destination, int32_t camera);

// ---- Automatic camera ----
void AutoCamOn();
void AutoCamOff();
void AutoCameraFocus(float x, float y, float z, float size);
