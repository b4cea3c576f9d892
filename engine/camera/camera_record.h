#pragma once
// The record of one camera. The render queue, the vectors module and plug-ins
// read it through the camera module's GetCameraRecordEntry: it begins with
// the projection matrix and then the view matrix (16 floats each, row by row,
// row-vector convention), so a reader that only wants the matrices may take
// the record's address as 32 floats. The record is plain layout; it owns
// nothing (the camera module keeps the device objects it owns beside it).
#include <cstdint>
#include <type_traits>

#include "platform/device.h"
#include "platform/math/math.h"

namespace engine::camera {

struct CameraRecord {
  platform::math::Mat4 projection;
  platform::math::Mat4 view;
  platform::math::Vec3 look{0, 0, 1};
  platform::math::Vec3 up{0, 1, 0};
  platform::math::Vec3 right{1, 0, 0};
  platform::math::Vec3 position{0, 0, 0};
  // For camera 0 the viewport the screen target gets back after the camera loop.
  platform::Viewport fullViewport;
  // The rectangle of the target the camera draws into.
  platform::Viewport viewViewport;
  int32_t image = 0;                            // above 0: renders into that image
  platform::Texture* renderTexture = nullptr;   // the image's texture, or the camera's own in mode 1
  platform::Surface* renderSurface = nullptr;   // level 0 of renderTexture
  platform::Texture* copyTexture = nullptr;     // mode 1: the image's texture, receives the picture
  platform::Surface* copySurface = nullptr;
  // Stereo fields: only an external plug-in sets them; this system reads them.
  int32_t stereoMode = 0;
  CameraRecord* partner = nullptr;
  int32_t stereoFinal = 0;
  platform::Surface* stereoTargets[2] = {nullptr, nullptr};
  int32_t backdropOn = 0;         // 1: the target is cleared to backdropColour each frame
  uint32_t backdropColour = 0;    // ARGB
  uint8_t freeFlight = 0;         // 1: orientation comes from freeFlightMatrix
  platform::math::Mat4 freeFlightMatrix;  // rotation in view form; translation row zero
  platform::math::Vec3 angles{0, 0, 0};   // degrees
  float aspect = 1.0f;
  float aspectOverride = 0.0f;    // 0: width / height of the viewport
  float fov = 61.962135f;         // vertical, degrees
  float nearPlane = 1.0f, farPlane = 3000.0f;
  uint8_t rotationOrder = 1;      // 1 XYZ, 0 ZYX
  uint8_t viewOverride = 0;       // 1: overrideMatrix is the view handed to the device
  platform::math::Mat4 overrideMatrix;
  int32_t clipMode = 0;           // 0 to 4; 2 and 4 reflect the view about the plane
  platform::math::Plane clipPlane{0, 0, 0, 0};
  int32_t backdropImageOn = 0;
  platform::Texture* backdropTexture = nullptr;  // not owned
  uint32_t flatColour = 0;        // non-zero: every mesh is drawn in this colour
  // Kept by the camera module: what the view was last built from and what it
  // came to. While the record still holds both, building it again would give
  // the same view.
  struct BuiltView {
    platform::math::Vec3 position, angles, look, up, right;
    platform::math::Mat4 view, freeFlightMatrix;
    uint8_t freeFlight = 0, rotationOrder = 0;
    bool valid = false;
  } built;
};

static_assert(std::is_standard_layout_v<CameraRecord>);
static_assert(offsetof(CameraRecord, view) == 16 * sizeof(float));

}  // namespace engine::camera
