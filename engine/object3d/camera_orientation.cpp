// Object commands that read the current camera's record.
#include <cstring>

#include "engine/camera/camera_record.h"
#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"

namespace engine::object3d {
namespace {

namespace pm = platform::math;

// The current camera's record through the camera module; null when there is none.
const camera::CameraRecord* CurrentCamera() {
  core::CoreData* core = core::GetCoreData();
  // The link table and the entry in it are tested separately, since either can be unset; both
  // cases give the null that callers take as no camera.
  if (!core->Links || !core->Links->camera.GetCameraRecordEntry) return nullptr;
  return core->Links->camera.GetCameraRecordEntry(core->CurrentCamera);
}

// Writes x, y, z into three consecutive floats, so the buffer needs room for three. A null buffer
// comes straight back.
float* CopyVector(float* out, const pm::Vec3& v) {
  if (!out) return out;
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
  return out;
}

}  // namespace

void SetObjectToCameraOrientation(int32_t object) {
  if (!ConfirmObjectInstance(object)) return;
  const camera::CameraRecord* cam = CurrentCamera();
  if (!cam) return;
  // Placed after both early returns, so a bad number or a missing camera leaves the object neither
  // noted nor changed.
  ObjectInSlot(object)->NotePlacementWritten();
  ObjectTransform& t = ObjectInSlot(object)->transform;
  t.look = cam->look;
  t.up = cam->up;
  t.right = cam->right;
  t.freeFlight = cam->freeFlight;
  pm::Mat4 inverse;
  // If the inversion fails, the object keeps its earlier matrix while the vectors, angles and flag
  // are still copied.
  if (pm::MatrixInverse(cam->freeFlightMatrix, nullptr, &inverse)) t.SetFreeFlightMatrix(inverse);
  t.angles = cam->angles;
  // The camera's order byte 1 is its X, Y, Z order, which is the object's order 0.
  t.rotationOrder = cam->rotationOrder == 1 ? 0 : 1;
}

// The return value is the caller's own pointer in every case. Without a camera the floats keep
// their old contents, so preset them if that matters.
float* GetCameraLookVector(float* out) {
  const camera::CameraRecord* cam = CurrentCamera();
  return cam ? CopyVector(out, cam->look) : out;
}
float* GetCameraPositionVector(float* out) {
  const camera::CameraRecord* cam = CurrentCamera();
  return cam ? CopyVector(out, cam->position) : out;
}
float* GetCameraUpVector(float* out) {
  const camera::CameraRecord* cam = CurrentCamera();
  return cam ? CopyVector(out, cam->up) : out;
}
float* GetCameraRightVector(float* out) {
  const camera::CameraRecord* cam = CurrentCamera();
  return cam ? CopyVector(out, cam->right) : out;
}
float* GetCurrentCameraViewMatrix(float* out) {
  const camera::CameraRecord* cam = CurrentCamera();
  // Copies 16 floats, 64 bytes; the null test is here because this path bypasses CopyVector.
  if (cam && out) std::memcpy(out, &cam->view, sizeof(float) * 16);
  return out;
}

}  // namespace engine::object3d
