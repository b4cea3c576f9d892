#pragma once
// State shared by the camera commands (camera.cpp) and the camera loop and
// render targets (camera_pass.cpp).
#include <cstdint>
#include <memory>

#include "engine/camera/camera.h"
#include "engine/core/core_data.h"
#include "engine/core/id_list.h"

namespace engine::camera::detail {

constexpr int32_t kMaxCamera = 22000000;
constexpr int32_t kErrorRange = 7201;
constexpr int32_t kErrorExists = 7202;
constexpr int32_t kErrorMissing = 7203;
constexpr int32_t kErrorCameraZero = 7205;
constexpr int32_t kErrorVector = 7801;
constexpr int32_t kErrorImageRange = 501;
constexpr int32_t kErrorImageMissing = 502;
constexpr int32_t kErrorUnsupported = 116;

// A camera's record and the device objects the camera owns itself. The
// record comes first: the record entry hands out its address.
struct CameraSlot {
  CameraRecord record;
  int32_t imageMode = 0;                          // the mode SetCameraToImage was given
  std::unique_ptr<platform::Texture> ownTexture;  // mode 1: the texture the camera draws into
};

struct ModuleState {
  core::IdList<CameraSlot> cameras;
  core::CoreData* core = nullptr;
  int32_t current = 0;
  CameraRecord* addressed = nullptr;
  uint8_t autoCamera = 1;
  uint8_t pendingBackdrop = 1;
  uint32_t maxClipPlanes = 0;
  ImageServices images;
  bool imagesByHand = false;
  ObjectOrientationGetter objectOrientation = nullptr;
  int keyObserver = -1;
  bool arrowDown[4] = {};  // up, down, left, right as the window's key messages left them

  // Camera loop.
  int32_t passCamera = 0;
  bool targetSwitched = false;
  int32_t appliedClipMode = 0;
  CameraRecord* pendingComposition = nullptr;
  std::unique_ptr<platform::Surface> depthSurface;
  uint32_t depthWidth = 0, depthHeight = 0;
  bool backdropQuadBuilt = false;
  float backdropQuad[4][6] = {};
  // The stereo composition's pixel shaders, one per output, assembled on
  // first use and kept until the device objects go.
  static constexpr int kCompositionShaders = 5;
  std::unique_ptr<platform::ShaderProgram> compositionShaders[kCompositionShaders];
  bool compositionFailed[kCompositionShaders] = {};

  // The last rotation made about each axis (x, y, z) for a view, with the
  // bits of the angle it was made for: a following camera mostly turns about
  // one axis while the others keep their angles.
  struct KeptRotation {
    uint32_t angleBits = 0;
    bool valid = false;
    platform::math::Mat4 matrix;
  };
  KeptRotation viewRotations[3];
  // The sine and cosine of the last angle a camera was set to follow at (the
  // game follows at one angle for many frames).
  uint32_t followAngleBits = 0;
  bool followAngleKept = false;
  float followSin = 0.0f, followCos = 1.0f;
};

ModuleState& State();
platform::Device* Device();  // the display's device; null while none is open
CameraSlot* FindSlot(int32_t camera);

// Rebuilds the view of a record and hands view and projection to the device.
void RebuildView(CameraRecord& record);
// Releases the device objects one camera holds (its record stays).
void ReleaseCameraObjects(CameraSlot& slot);
// Releases every camera's device objects and the shared depth surface.
void ReleaseAllDeviceObjects();
// Binds the image operations from the image module's entries (unless set by hand).
void BindImageServices();

}  // namespace engine::camera::detail
