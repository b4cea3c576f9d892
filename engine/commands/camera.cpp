/*
 * Global camera commands, each a single call to the function of the same name in engine::camera.
 * Nothing is checked or stored here: numbers, angles and distances reach the camera library as
 * given. What this layer adds is a camera number for the short forms, the splitting of a packed
 * colour, and fixed trailing arguments for the image target. Most short forms ask
 * cam::CurrentCamera() afresh on each call, so no number is remembered between calls.
 */
#include "engine/commands/camera.h"

#include "engine/camera/camera.h"

namespace cam = engine::camera;

// The forms without a number address the current camera at the time of the call.

void MakeCamera(int32_t camera) { cam::MakeCamera(camera); }
// The cam:: prefix is essential: without it the name would resolve to this global function, which
// would then call itself without end.
void DeleteCamera(int32_t camera) { cam::DeleteCamera(camera); }
int32_t CameraExist(int32_t camera) { return cam::CameraExist(camera); }
void SetCurrentCamera(int32_t camera) { cam::SetCurrentCamera(camera); }
// If the current camera is 3, PositionCamera(1, 2, 5) becomes cam::PositionCamera(3, 1, 2, 5).
void PositionCamera(float x, float y, float z) { cam::PositionCamera(cam::CurrentCamera(), x, y, z); }
void PositionCamera(int32_t camera, float x, float y, float z) { cam::PositionCamera(camera, x, y, z); }
// The angles keep their order and are not wrapped into a range here.
void RotateCamera(float ax, float ay, float az) { cam::RotateCamera(cam::CurrentCamera(), ax, ay, az); }
void RotateCamera(int32_t camera, float ax, float ay, float az) { cam::RotateCamera(camera, ax, ay, az); }
void XRotateCamera(float angle) { cam::XRotateCamera(cam::CurrentCamera(), angle); }
void XRotateCamera(int32_t camera, float angle) { cam::XRotateCamera(camera, angle); }
void YRotateCamera(float angle) { cam::YRotateCamera(cam::CurrentCamera(), angle); }
void YRotateCamera(int32_t camera, float angle) { cam::YRotateCamera(camera, angle); }
void ZRotateCamera(float angle) { cam::ZRotateCamera(cam::CurrentCamera(), angle); }
void ZRotateCamera(int32_t camera, float angle) { cam::ZRotateCamera(camera, angle); }
void PointCamera(float x, float y, float z) { cam::PointCamera(cam::CurrentCamera(), x, y, z); }
void PointCamera(int32_t camera, float x, float y, float z) { cam::PointCamera(camera, x, y, z); }
// The sign is passed on untouched, so the camera library decides what a negative distance does.
void MoveCamera(float distance) { cam::MoveCamera(cam::CurrentCamera(), distance); }
void MoveCamera(int32_t camera, float distance) { cam::MoveCamera(camera, distance); }
// The up, down, right and left moves have no short form, so the current camera is never filled in
// for them.
void MoveCameraUp(int32_t camera, float distance) { cam::MoveCameraUp(camera, distance); }
void MoveCameraDown(int32_t camera, float distance) { cam::MoveCameraDown(camera, distance); }
void MoveCameraRight(int32_t camera, float distance) { cam::MoveCameraRight(camera, distance); }
void MoveCameraLeft(int32_t camera, float distance) { cam::MoveCameraLeft(camera, distance); }
// Left and right turns go to separate library functions; the angle is not negated here. Pitch and
// roll follow the same pattern.
void TurnCameraLeft(float angle) { cam::TurnCameraLeft(cam::CurrentCamera(), angle); }
void TurnCameraLeft(int32_t camera, float angle) { cam::TurnCameraLeft(camera, angle); }
void TurnCameraRight(float angle) { cam::TurnCameraRight(cam::CurrentCamera(), angle); }
void TurnCameraRight(int32_t camera, float angle) { cam::TurnCameraRight(camera, angle); }
void PitchCameraUp(float angle) { cam::PitchCameraUp(cam::CurrentCamera(), angle); }
void PitchCameraUp(int32_t camera, float angle) { cam::PitchCameraUp(camera, angle); }
void PitchCameraDown(float angle) { cam::PitchCameraDown(cam::CurrentCamera(), angle); }
void PitchCameraDown(int32_t camera, float angle) { cam::PitchCameraDown(camera, angle); }
void RollCameraLeft(float angle) { cam::RollCameraLeft(cam::CurrentCamera(), angle); }
void RollCameraLeft(int32_t camera, float angle) { cam::RollCameraLeft(camera, angle); }
void RollCameraRight(float angle) { cam::RollCameraRight(cam::CurrentCamera(), angle); }
void RollCameraRight(int32_t camera, float angle) { cam::RollCameraRight(camera, angle); }
void ControlCameraUsingArrowKeys(int32_t camera, float move, float turn) { cam::ControlCameraUsingArrowKeys(camera, move, turn); }
// The single argument is the object; the camera is the one filled in.
void SetCameraToObjectOrientation(int32_t object) { cam::SetCameraToObjectOrientation(cam::CurrentCamera(), object); }
void SetCameraToObjectOrientation(int32_t camera, int32_t object) { cam::SetCameraToObjectOrientation(camera, object); }
// Passes a fixed 0 instead of asking for the current camera, so selecting another camera does not
// change which one this form addresses.
void SetCameraRotationXYZ() { cam::SetCameraRotationXYZ(0); }
void SetCameraRotationXYZ(int32_t camera) { cam::SetCameraRotationXYZ(camera); }
// Uses the same fixed 0 as the short XYZ form; keep the two alike.
void SetCameraRotationZYX() { cam::SetCameraRotationZYX(0); }
void SetCameraRotationZYX(int32_t camera) { cam::SetCameraRotationZYX(camera); }
void SetCameraRange(float nearPlane, float farPlane) { cam::SetCameraRange(cam::CurrentCamera(), nearPlane, farPlane); }
void SetCameraRange(int32_t camera, float nearPlane, float farPlane) { cam::SetCameraRange(camera, nearPlane, farPlane); }
void SetCameraFOV(float degrees) { cam::SetCameraFOV(cam::CurrentCamera(), degrees); }
void SetCameraFOV(int32_t camera, float degrees) { cam::SetCameraFOV(camera, degrees); }
void SetCameraAspect(float ratio) { cam::SetCameraAspect(cam::CurrentCamera(), ratio); }
void SetCameraAspect(int32_t camera, float ratio) { cam::SetCameraAspect(camera, ratio); }
// The four values are edges, not a corner with a width and height, and are forwarded in that
// order.
void SetCameraView(int32_t left, int32_t top, int32_t right, int32_t bottom) { cam::SetCameraView(cam::CurrentCamera(), left, top, right, bottom); }
void SetCameraView(int32_t camera, int32_t left, int32_t top, int32_t right, int32_t bottom) { cam::SetCameraView(camera, left, top, right, bottom); }
// Shifts each channel down and masks it to 8 bits: 0xFF8040 gives red 255, green 128 and blue 64.
// Bits above the low 24 are dropped, so 0x80FF8040 clears to the same colour.
void ClearCameraView(uint32_t colour) { cam::ClearCameraView(cam::CurrentCamera(), static_cast<int32_t>((colour >> 16) & 0xFFu), static_cast<int32_t>((colour >> 8) & 0xFFu), static_cast<int32_t>(colour & 0xFFu)); }
// Repeats the split of the short form, so a change to the colour layout has to be made in both.
void ClearCameraView(int32_t camera, uint32_t colour) { cam::ClearCameraView(camera, static_cast<int32_t>((colour >> 16) & 0xFFu), static_cast<int32_t>((colour >> 8) & 0xFFu), static_cast<int32_t>(colour & 0xFFu)); }
// The channels are not masked here, so 256 or -1 reaches the camera library as it is, whereas the
// packed forms can yield only 0 to 255.
void ClearCameraView(int32_t camera, int32_t red, int32_t green, int32_t blue) { cam::ClearCameraView(camera, red, green, blue); }
void SetCameraClip(int32_t camera, int32_t mode, float px, float py, float pz, float nx, float ny, float nz) { cam::SetCameraClip(camera, mode, px, py, pz, nx, ny, nz); }
void BackdropOn() { cam::BackdropOn(cam::CurrentCamera()); }
void BackdropOn(int32_t camera) { cam::BackdropOn(camera); }
void BackdropOff() { cam::BackdropOff(cam::CurrentCamera()); }
void BackdropOff(int32_t camera) { cam::BackdropOff(camera); }
// Unlike ClearCameraView, the colour is forwarded whole, including its top byte.
void ColorBackdrop(uint32_t colour) { cam::ColorBackdrop(cam::CurrentCamera(), colour); }
void ColorBackdrop(int32_t camera, uint32_t colour) { cam::ColorBackdrop(camera, colour); }
void TextureBackdrop(int32_t image) { cam::TextureBackdrop(cam::CurrentCamera(), image); }
void TextureBackdrop(int32_t camera, int32_t image) { cam::TextureBackdrop(camera, image); }
// The library call takes two more arguments than this command offers; both are fixed at 0, so
// callers cannot set them.
void SetCameraToImage(int32_t camera, int32_t image, int32_t width, int32_t height) { cam::SetCameraToImage(camera, image, width, height, 0, 0); }
void SetCameraStereo(int32_t camera, int32_t mode) { cam::SetCameraStereo(camera, mode); }
void PositionCameraToVector3(int32_t camera, int32_t vector) { cam::PositionCameraToVector3(camera, vector); }
void RotateCameraToVector3(int32_t camera, int32_t vector) { cam::RotateCameraToVector3(camera, vector); }
// The vector is the first argument here and in the library call, while PositionCameraToVector3
// takes the camera first. Both are plain integers, so the compiler will not catch a mix-up.
void SetVector3ToCameraPosition(int32_t vector, int32_t camera) { cam::SetVector3ToCameraPosition(vector, camera); }
void SetVector3ToCameraRotation(int32_t vector, int32_t camera) { cam::SetVector3ToCameraRotation(vector, camera); }
// The position and angle queries look the current camera up on each call, so reading X, Y and Z
// separately can mix two cameras if the selection changes in between.
float CameraPositionX() { return cam::CameraPositionX(cam::CurrentCamera()); }
float CameraPositionX(int32_t camera) { return cam::CameraPositionX(camera); }
float CameraPositionY() { return cam::CameraPositionY(cam::CurrentCamera()); }
float CameraPositionY(int32_t camera) { return cam::CameraPositionY(camera); }
float CameraPositionZ() { return cam::CameraPositionZ(cam::CurrentCamera()); }
float CameraPositionZ(int32_t camera) { return cam::CameraPositionZ(camera); }
float CameraAngleX() { return cam::CameraAngleX(cam::CurrentCamera()); }
float CameraAngleX(int32_t camera) { return cam::CameraAngleX(camera); }
float CameraAngleY() { return cam::CameraAngleY(cam::CurrentCamera()); }
float CameraAngleY(int32_t camera) { return cam::CameraAngleY(camera); }
float CameraAngleZ() { return cam::CameraAngleZ(cam::CurrentCamera()); }
float CameraAngleZ(int32_t camera) { return cam::CameraAngleZ(camera); }
// The look queries exist only with a camera number.
float CameraLookX(int32_t camera) { return cam::CameraLookX(camera); }
float CameraLookY(int32_t camera) { return cam::CameraLookY(camera); }
float CameraLookZ(int32_t camera) { return cam::CameraLookZ(camera); }
// The returned pointer is whatever the library call returns; nothing is allocated or copied here.
float* GetCameraViewMatrix(float* destination, int32_t camera) { return cam::GetCameraViewMatrix(destination, camera); }
float* GetCameraProjectionMatrix(float* destination, int32_t camera) { return cam::GetCameraProjectionMatrix(destination, camera); }
// The automatic camera commands take no camera number, and none is filled in for them.
void AutoCamOn() { cam::AutoCamOn(); }
void AutoCamOff() { cam::AutoCamOff(); }
void AutoCameraFocus(float x, float y, float z, float size) { cam::AutoCameraFocus(x, y, z, size); }
void SetCameraToFollow(float x, float y, float z, float angle, float distance, float height, float smooth,
                       int32_t collision) {
  // Seven floats stand in a row, so a swapped pair would still compile; keep this order equal to
  // the parameter list.
  cam::SetCameraToFollow(cam::CurrentCamera(), x, y, z, angle, distance, height, smooth, collision);
}
void SetCameraToFollow(int32_t camera, float x, float y, float z, float angle, float distance, float height,
                       float smooth, int32_t collision) {
  // Takes the same arguments as the short form after the camera number, so both calls must change
  // together.
  cam::SetCameraToFollow(camera, x, y, z, angle, distance, height, smooth, collision);
}
