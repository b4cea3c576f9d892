#pragma once
// The camera module: numbered cameras (0 to 22,000,000; camera 0 always
// exists) with their view and projection, view rectangle, backdrop and
// render-to-image target, and the camera loop the core's frame runs.
//
// A command given a number above 22,000,000 (compared unsigned, so negative
// numbers too) records 7201, a missing camera 7203; it then changes nothing
// and a getter returns 0. Angles are degrees, colours 32-bit ARGB, matrices
// row-vector (platform/math). Every command that takes a camera number makes
// that camera's record the addressed record RefreshCameraView works on.
#include <cstdint>

#include "engine/camera/camera_record.h"
#include "engine/core/module_link_table.h"
#include "platform/device.h"

namespace engine::camera {

// ---- Module entries ----
int32_t Constructor();  // makes camera 0 with its defaults; camera 0 becomes current
void Destructor();      // releases the cameras' device objects; the records stay
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
// 0: releases every device object the cameras hold; 1: set-up again (camera 0
// back at its defaults), other cameras keep their settings.
void CameraRefreshD3D(int32_t mode);
void FillEntries(core::ModuleLinkTable& links);

// What the image library offers the cameras. Bound from the image module's
// entries when it offers them; a null operation is a step the camera skips.
struct ImageServices {
  int32_t (*ImageLoaded)(int32_t image) = nullptr;  // 1 when the number is in the image list
  void (*DeleteImage)(int32_t image) = nullptr;
  platform::Texture* (*GetImageTexture)(int32_t image) = nullptr;
  // A render-target image of that size and format; returns its texture (null on failure).
  platform::Texture* (*MakeRenderTargetImage)(int32_t image, int32_t width, int32_t height,
                                             platform::Format format) = nullptr;
  // An image with the usage value; returns its texture (null on failure).
  platform::Texture* (*MakeImageUsage)(int32_t image, int32_t width, int32_t height, uint32_t usage) = nullptr;
  // The texture and level the image library keeps as the image's render
  // target; false when it keeps none.
  bool (*GetImageTarget)(int32_t image, platform::Texture** texture, uint32_t* level) = nullptr;
};
// Replaces the bound operations (tests, or a program binding them by hand);
// PassCoreData no longer rebinds them from the entries afterwards.
void SetImageServices(const ImageServices& services);

// The orientation SetCameraToObjectOrientation copies from an object.
struct ObjectOrientation {
  platform::math::Vec3 look, up, right, angles;
  uint8_t freeFlight = 0;
  platform::math::Mat4 freeFlightMatrix;
  int32_t rotationOrder = 0;  // the object's order: 0 X, Y, Z; 1 Z, Y, X
};
// Fills `out` for an existing object and returns true; false leaves the camera as it is.
using ObjectOrientationGetter = bool (*)(int32_t object, ObjectOrientation* out);
void SetObjectOrientationGetter(ObjectOrientationGetter getter);

// ---- Cameras ----
void MakeCamera(int32_t camera);    // 7205 for camera 0, 7202 when it exists
void DeleteCamera(int32_t camera);  // 7205 for camera 0
int32_t CameraExist(int32_t camera);  // 1 or 0, no range check
void SetCurrentCamera(int32_t camera);  // camera 0 always succeeds
int32_t CurrentCamera();  // the camera the no-number command forms address
CameraRecord* GetCameraRecord(int32_t camera);  // null when missing; no range check
void RefreshCameraView();  // rebuilds and applies the addressed record's view

// ---- Placement and orientation (each rebuilds the view) ----
void PositionCamera(int32_t camera, float x, float y, float z);
void RotateCamera(int32_t camera, float ax, float ay, float az);
void XRotateCamera(int32_t camera, float angle);
void YRotateCamera(int32_t camera, float angle);
void ZRotateCamera(int32_t camera, float angle);
void PointCamera(int32_t camera, float x, float y, float z);
void MoveCamera(int32_t camera, float distance);  // along the look vector
void MoveCameraUp(int32_t camera, float distance);
void MoveCameraDown(int32_t camera, float distance);
void MoveCameraRight(int32_t camera, float distance);
void MoveCameraLeft(int32_t camera, float distance);
// Free-flight steps: rotate the camera about its own axes.
void TurnCameraLeft(int32_t camera, float angle);
void TurnCameraRight(int32_t camera, float angle);
void PitchCameraUp(int32_t camera, float angle);
void PitchCameraDown(int32_t camera, float angle);
void RollCameraLeft(int32_t camera, float angle);
void RollCameraRight(int32_t camera, float angle);
// Arrow keys: up and down move by `move` along the look, left and right turn by `turn`.
void ControlCameraUsingArrowKeys(int32_t camera, float move, float turn);
// Moves 1 / smooth of the way towards a place behind (x, y, z) seen at `angle`. collision has no effect.
void SetCameraToFollow(int32_t camera, float x, float y, float z, float angle, float distance, float height,
                       float smooth, int32_t collision);
void SetCameraToObjectOrientation(int32_t camera, int32_t object);
void SetCameraRotationXYZ(int32_t camera);
void SetCameraRotationZYX(int32_t camera);

// ---- Projection and view rectangle ----
void SetCameraRange(int32_t camera, float nearPlane, float farPlane);
void SetCameraFOV(int32_t camera, float degrees);
void SetCameraAspect(int32_t camera, float ratio);
void SetCameraView(int32_t camera, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Clears the camera's view rectangle of the current target (colour opaque, depth 1, stencil 0).
void ClearCameraView(int32_t camera, int32_t red, int32_t green, int32_t blue);
// Mode 0 switches clipping off; any other mode clips by the plane through the point with the normal.
void SetCameraClip(int32_t camera, int32_t mode, float px, float py, float pz, float nx, float ny, float nz);

// ---- Backdrop and targets ----
void BackdropOn(int32_t camera);
void BackdropOff(int32_t camera);
void ColorBackdrop(int32_t camera, uint32_t colour);
void TextureBackdrop(int32_t camera, int32_t image);  // image 0: backdrop image off
// Renders the camera into the image from then on. Mode 1: into a texture of
// the camera's own, copied each frame into the image with black transparent;
// 2: an A8R8G8B8 target; 3: the given format; else the back buffer's format.
void SetCameraToImage(int32_t camera, int32_t image, int32_t width, int32_t height, int32_t mode = 0,
                      int32_t format = 0);
// Not supported (a stereo view is set up by a plug-in through GetCameraRecord):
// records 116 and changes nothing.
void SetCameraStereo(int32_t camera, int32_t mode);

// ---- Vectors ----
void PositionCameraToVector3(int32_t camera, int32_t vector);  // 7801 when the vector is missing
void RotateCameraToVector3(int32_t camera, int32_t vector);
void SetVector3ToCameraPosition(int32_t vector, int32_t camera);
void SetVector3ToCameraRotation(int32_t vector, int32_t camera);

// ---- Queries ----
float CameraPositionX(int32_t camera);
float CameraPositionY(int32_t camera);
float CameraPositionZ(int32_t camera);
float CameraAngleX(int32_t camera);
float CameraAngleY(int32_t camera);
float CameraAngleZ(int32_t camera);
float CameraLookX(int32_t camera);
float CameraLookY(int32_t camera);
float CameraLookZ(int32_t camera);
// Copy 16 floats (the identity for a missing camera) and return destination.
float* GetCameraViewMatrix(float* destination, int32_t camera);
float* GetCameraProjectionMatrix(float* destination, int32_t camera);

// ---- Automatic camera ----
void AutoCamOn();
void AutoCamOff();
// Aims the current camera at a new object of that size (while the automatic camera is on).
void AutoCameraFocus(float x, float y, float z, float size);

// ---- Camera loop (called by the frame) ----
void BeginCameraLoop(int32_t noClear);  // camera 0 becomes the pass camera, prepared
// 0 while a camera follows, 1 after the last. After the last camera a camera
// that a plug-in paired for stereo (stereo mode 1 to 3, partner, stereo
// targets in its record) has the two pictures composed into its stereo
// targets; the device states the composition changes are put back.
int32_t NextCamera(int32_t prepare);
int32_t GetPassCamera();                 // -1 outside the loop's cameras
void RestoreCameraTarget(int32_t mode);  // 0 the screen target, 1 camera 0's render surface

// ---- Helpers ----
// Brings degrees into [0, 360) a step of 360 at a time; 0 when 100 steps do not do it.
float Wrap360(float degrees);
// The angles (degrees) that turn a camera at `from` to face `to`; z is 0.
platform::math::Vec3 PointAngles(const platform::math::Vec3& from, const platform::math::Vec3& to);
// Width and height of the shared depth-stencil surface of image cameras (0 x 0 when none).
void SharedDepthSize(uint32_t* width, uint32_t* height);

}  // namespace engine::camera
