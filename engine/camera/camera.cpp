/*
 * Holds the numbered cameras and turns commands that place, turn and aim them into view and
 * projection matrices for the device. A numbered command finds its record through Lookup, changes
 * the fields and calls RebuildView or RebuildProjection. Orientation comes either from three
 * angles in degrees or, in free flight, from a matrix that gathers small turns; a view is built
 * anew only when its inputs or results have changed. Lookup also remembers the record it found,
 * and RefreshCameraView works on that one. Constructor must run first, since it makes camera 0, on
 * which other cameras base their defaults.
 */
#include "engine/camera/camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/camera/camera_internal.h"
#include "engine/core/error.h"
#include "engine/core/first_use.h"
#include "platform/events.h"

namespace engine::camera {

namespace pm = platform::math;
using detail::CameraSlot;
using detail::ModuleState;

namespace detail {

namespace {
// The camera loop and the commands look cameras up many times a frame.
inline ModuleState& OwnState() { return core::FirstUse<ModuleState>::Get(); }
}  // namespace

// Gives other parts of the camera module the same single state that this code uses.
ModuleState& State() { return OwnState(); }

// Looks the device up through the core's links on each call. Null means there is none yet; the
// records are still updated then and just nothing is sent.
platform::Device* Device() {
  core::CoreData* core = core::GetCoreData();
  if (!core || !core->Links || !core->Links->display.GetDirect3DDevice) return nullptr;
  return core->Links->display.GetDirect3DDevice();
}

// The quiet lookup: it raises no error and leaves S.addressed alone, unlike Lookup and
// GetCameraRecord.
CameraSlot* FindSlot(int32_t camera) { return OwnState().cameras.Find(camera); }

}  // namespace detail

namespace {

using namespace detail;

// The engine's degree conversions, as its angle commands write them.
constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.295776f;
constexpr float kTwoPi = 6.283185258507729f;

// Windows virtual-key codes of the arrow keys.
constexpr int32_t kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;

// Bound during static initialisation, so State() has to work before main starts.
ModuleState& S = State();

// A plain byte copy, which relies on both matrix types holding their elements in the same order
// and size.
platform::DeviceMatrix ToDevice(const pm::Mat4& m) {
  platform::DeviceMatrix d;
  std::memcpy(d.m, m.m, sizeof d.m);
  return d;
}

// The checked lookup every numbered command goes through: 7201 for a number
// outside 0 to 22,000,000 (unsigned), 7203 for a missing camera.
CameraSlot* Lookup(int32_t camera) {
  // Cleared first, so after a failed command RefreshCameraView does nothing instead of acting on
  // the camera of an earlier one.
  S.addressed = nullptr;
  // The unsigned compare catches negatives as well: -1 turns into 4294967295, far above the limit.
  if (static_cast<uint32_t>(camera) > static_cast<uint32_t>(kMaxCamera)) {
    core::RaiseRunTimeError(kErrorRange);
    return nullptr;
  }
  CameraSlot* slot = FindSlot(camera);
  if (!slot) {
    core::RaiseRunTimeError(kErrorMissing);
    return nullptr;
  }
  S.addressed = &slot->record;
  return slot;
}

// Recomputes the projection from field of view, aspect and planes. It is sent to the device only
// for the current camera; for others it waits in the record until RebuildView or a later step
// sends it.
void RebuildProjection(int32_t camera, CameraRecord& r) {
  r.projection = pm::MatrixPerspectiveFovLH(r.fov * kToRadians, r.aspect, r.nearPlane, r.farPlane);
  if (camera != S.current) return;
  if (platform::Device* device = Device()) {
    device->SetTransform(platform::TransformState::Projection, ToDevice(r.projection));
  }
}

// Reads angles back from a rotation composed as X, then Y, then Z, so that free flight can keep
// the angle fields current. For a turn of 30 degrees about Y, m[0][2] is -0.5 and the arcsine of
// 0.5 gives 30 back.
pm::Vec3 EulerFromMatrix(const pm::Mat4& m) {
  float m13 = m.m[0][2];
  if (std::fabs(m13) > 1.0f) return {0.0f, m13 * 90.0f, 0.0f};
  return {pm::Atan2(m.m[1][2], m.m[2][2]) * kToDegrees, pm::Asin(-m13) * kToDegrees,
          pm::Atan2(m.m[0][1], m.m[0][0]) * kToDegrees};
}

// Width / height of a viewport; 1 for an empty one, so that a camera made
// before any display exists still gets a finite projection.
float AspectOf(const platform::Viewport& v) {
  if (v.width == 0 || v.height == 0) return 1.0f;
  return static_cast<float>(v.width) / static_cast<float>(v.height);
}

// Fills a new record but does not add it to the list, so the lookup of camera 0 here still finds
// an older one if there is one.
std::unique_ptr<CameraSlot> NewCamera(int32_t camera) {
  auto slot = std::make_unique<CameraSlot>();
  CameraRecord& r = slot->record;
  r.projection = r.view = r.freeFlightMatrix = r.overrideMatrix = pm::MatrixIdentity();
  platform::Device* device = Device();
  CameraSlot* zero = FindSlot(0);

  // The sources are tried in order: the core's display size, then camera 0's view for other
  // cameras, then the device for camera 0. With none of them the viewport stays empty.
  platform::Viewport viewport{0, 0, 0, 0, 0.0f, 1.0f};
  if (S.core) {
    viewport.width = static_cast<uint32_t>(std::max(0, S.core->DisplayWidth));
    viewport.height = static_cast<uint32_t>(std::max(0, S.core->DisplayHeight));
  } else if (camera != 0 && zero) {
    viewport = zero->record.viewViewport;
  } else if (camera == 0 && device) {
    viewport = device->GetViewport();
  }
  r.fullViewport = r.viewViewport = viewport;

  // The aspect comes from camera 0's view for other cameras, from the
  // device's viewport for camera 0 itself, whatever set the viewports.
  platform::Viewport source = viewport;
  if (camera != 0 && zero) source = zero->record.viewViewport;
  if (camera == 0 && device) source = device->GetViewport();
  r.aspect = r.aspectOverride != 0.0f ? r.aspectOverride : AspectOf(source);

  // Camera 0 starts with its backdrop off and a dark blue colour, the others with it on and dark
  // green. AutoCameraFocus switches the current camera's backdrop on later through
  // S.pendingBackdrop.
  if (camera == 0) {
    r.backdropOn = 0;
    r.backdropColour = 0xFF000080u;
  } else {
    r.backdropOn = 1;
    r.backdropColour = 0xFF008000u;
  }
  RebuildProjection(camera, r);
  return slot;
}

// The core's CurrentCamera moves to the new camera, while S.current, which decides whose
// projection is sent, stays as it is.
void MakeCameraRecord(int32_t camera) {
  S.cameras.Add(camera, NewCamera(camera));
  if (S.core) S.core->CurrentCamera = camera;
}

// Free-flight step: the camera turns about one of its own axes.
void FreeFlightStep(int32_t camera, const pm::Mat4& rotation) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // On entering free flight the matrix starts from the present view, so the camera doesn't jump.
  // The translation row is cleared because BuildView adds the position itself.
  if (!r.freeFlight) {
    r.freeFlightMatrix = r.view;
    r.freeFlightMatrix.m[3][0] = r.freeFlightMatrix.m[3][1] = r.freeFlightMatrix.m[3][2] = 0.0f;
  }
  r.freeFlight = 1;
  // The turn is multiplied on after the view rotation, in camera space, which makes it act about
  // the camera's own axes and not the world's.
  r.freeFlightMatrix = pm::MatrixMultiply(r.freeFlightMatrix, rotation);
  RebuildView(r);
}

// Moves along one of the record's own direction vectors, chosen by member pointer. With look at
// (0, 0, 1) a distance of 5 adds 5 to z; the vectors are those of the last built view.
void MoveAlong(int32_t camera, float distance, pm::Vec3 CameraRecord::*axis) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  r.position = pm::Vec3Add(r.position, pm::Vec3Scale(r.*axis, distance));
  RebuildView(r);
}

void SetAngle(int32_t camera, int index, float angle) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // Leaving free flight keeps the other two angles, which BuildView has been deriving from the
  // free-flight matrix all along.
  r.freeFlight = 0;
  (index == 0 ? r.angles.x : index == 1 ? r.angles.y : r.angles.z) = angle;
  RebuildView(r);
}

// Shared by the single-value queries: index 0 is x, 1 is y, anything else z. A failed lookup
// stores an error and gives 0.
float Component(int32_t camera, pm::Vec3 CameraRecord::*field, int index) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return 0.0f;
  const pm::Vec3& v = slot->record.*field;
  return index == 0 ? v.x : index == 1 ? v.y : v.z;
}

// The vector services of the vectors module; null when it is not linked.
const core::VectorsEntries* Vectors() {
  if (!S.core || !S.core->Links) return nullptr;
  return &S.core->Links->vectors;
}

// Checks all three services as well as the vector itself, so after a true result callers may use
// Vectors() and its entries without further tests.
bool VectorPresent(int32_t vector) {
  const core::VectorsEntries* v = Vectors();
  if (!v || !v->VectorExists || !v->GetVector3 || !v->SetVector3 || !v->VectorExists(vector)) {
    core::RaiseRunTimeError(kErrorVector);
    return false;
  }
  return true;
}

// Tracks the arrow keys from events, as ControlCameraUsingArrowKeys needs to know what is held
// down at the moment it is called.
void ObserveKeys(const platform::Event& event) {
  bool down;
  switch (event.type) {
    case platform::EventType::KeyDown:
    // Windows sends the Sys variants while Alt is held; without them a key released at that time
    // would stay marked as down.
    case platform::EventType::SysKeyDown:
      down = true;
      break;
    case platform::EventType::KeyUp:
    case platform::EventType::SysKeyUp:
      down = false;
      break;
    default:
      return;
  }
  switch (event.key) {
    // The slots are 0 up, 1 down, 2 left and 3 right, the order in which
    // ControlCameraUsingArrowKeys reads them.
    case kKeyUp: S.arrowDown[0] = down; break;
    case kKeyDown: S.arrowDown[1] = down; break;
    case kKeyLeft: S.arrowDown[2] = down; break;
    case kKeyRight: S.arrowDown[3] = down; break;
    default: break;
  }
}

}  // namespace

namespace detail {

namespace {

// Compares bits and not values. 0.0 and -0.0 count as different, which costs no more than an extra
// rebuild, while a NaN equals the same NaN.
template <class V>
bool Same(const V& a, const V& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// The record holds the view as it was last built, from what it was built from.
bool ViewUpToDate(const CameraRecord& r) {
  const CameraRecord::BuiltView& b = r.built;
  return b.valid && b.freeFlight == r.freeFlight && b.rotationOrder == r.rotationOrder && Same(b.position, r.position) &&
         Same(b.angles, r.angles) && Same(b.look, r.look) && Same(b.up, r.up) && Same(b.right, r.right) &&
         Same(b.view, r.view) && (!r.freeFlight || Same(b.freeFlightMatrix, r.freeFlightMatrix));
}

void BuildView(CameraRecord& r);

// Takes the snapshot that ViewUpToDate compares with, so it must run after all results are
// written. A new input to BuildView has to be added to both, or changes to it would go unnoticed.
void KeepBuiltView(CameraRecord& r) {
  CameraRecord::BuiltView& b = r.built;
  b.position = r.position;
  b.angles = r.angles;
  b.look = r.look;
  b.up = r.up;
  b.right = r.right;
  b.view = r.view;
  b.freeFlightMatrix = r.freeFlightMatrix;
  b.freeFlight = r.freeFlight;
  b.rotationOrder = r.rotationOrder;
  b.valid = true;
}

}  // namespace

// Brings the view up to date and sends it with the projection. Unlike RebuildProjection it does so
// for whichever camera it is given, not just the current one.
void RebuildView(CameraRecord& r) {
  platform::Device* device = Device();
  // An overriding matrix goes to the device as it is; the record's own view and direction vectors
  // are not rebuilt meanwhile.
  if (r.viewOverride) {
    if (device) {
      device->SetTransform(platform::TransformState::View, ToDevice(r.overrideMatrix));
      device->SetTransform(platform::TransformState::Projection, ToDevice(r.projection));
    }
    return;
  }
  if (!ViewUpToDate(r)) BuildView(r);
  // Sent even when nothing was rebuilt, since the device may hold another camera's matrices by
  // now.
  if (device) {
    device->SetTransform(platform::TransformState::View, ToDevice(r.view));
    device->SetTransform(platform::TransformState::Projection, ToDevice(r.projection));
  }
}

namespace {

// The rotation for the angle, made again only when the angle's bits changed.
const pm::Mat4& KeptRotationMatrix(ModuleState::KeptRotation& kept, float radians, pm::Mat4 (*make)(float)) {
  uint32_t bits = 0;
  std::memcpy(&bits, &radians, sizeof bits);
  if (!kept.valid || kept.angleBits != bits) {
    kept.matrix = make(radians);
    kept.angleBits = bits;
    kept.valid = true;
  }
  return kept.matrix;
}

// Computes the direction vectors and view matrix by one of two routes: from the free-flight
// matrix, which then also sets the angles, or from the angles.
void BuildView(CameraRecord& r) {
  if (r.freeFlight) {
    pm::Mat4 rotation = pm::MatrixIdentity();
    // The free-flight matrix turns world directions into camera ones; its inverse goes the other
    // way and so yields the camera's axes in the world.
    pm::MatrixInverse(r.freeFlightMatrix, nullptr, &rotation);
    r.right = pm::Vec3TransformCoord({1, 0, 0}, rotation);
    r.up = pm::Vec3TransformCoord({0, 1, 0}, rotation);
    r.look = pm::Vec3TransformCoord({0, 0, 1}, rotation);
    r.angles = EulerFromMatrix(rotation);
    // The position is taken off first and the rotation applied afterwards, so the camera turns on
    // the spot and not around the world's origin.
    r.view = pm::MatrixMultiply(pm::MatrixTranslation(-r.position.x, -r.position.y, -r.position.z),
                                r.freeFlightMatrix);
  } else {
    ModuleState::KeptRotation* kept = OwnState().viewRotations;
    const pm::Mat4& rx = KeptRotationMatrix(kept[0], r.angles.x * kToRadians, &pm::MatrixRotationX);
    const pm::Mat4& ry = KeptRotationMatrix(kept[1], r.angles.y * kToRadians, &pm::MatrixRotationY);
    const pm::Mat4& rz = KeptRotationMatrix(kept[2], r.angles.z * kToRadians, &pm::MatrixRotationZ);
    // Matrix products don't commute, so the same angles give different views in the two orders; a
    // rotationOrder of 1 applies X first, any other value Z first.
    pm::Mat4 rotation = r.rotationOrder == 1 ? pm::MatrixMultiply(pm::MatrixMultiply(rx, ry), rz)
                                             : pm::MatrixMultiply(pm::MatrixMultiply(rz, ry), rx);
    r.right = pm::Vec3TransformNormal({1, 0, 0}, rotation);
    r.up = pm::Vec3TransformNormal({0, 1, 0}, rotation);
    r.look = pm::Vec3TransformNormal({0, 0, 1}, rotation);
    pm::Mat4& v = r.view;
    v = pm::MatrixIdentity();
    // The axes fill the columns, which makes this the inverse of the camera's rotation without a
    // general matrix inversion.
    v.m[0][0] = r.right.x; v.m[0][1] = r.up.x; v.m[0][2] = r.look.x;
    v.m[1][0] = r.right.y; v.m[1][1] = r.up.y; v.m[1][2] = r.look.y;
    v.m[2][0] = r.right.z; v.m[2][1] = r.up.z; v.m[2][2] = r.look.z;
    // The translation is the negated position measured along each axis. At (0, 0, -10) looking
    // along +z, m[3][2] is 10: the world's origin lies 10 ahead.
    v.m[3][0] = -pm::Vec3Dot(r.position, r.right);
    v.m[3][1] = -pm::Vec3Dot(r.position, r.up);
    v.m[3][2] = -pm::Vec3Dot(r.position, r.look);
  }
  KeepBuiltView(r);
}

}  // namespace

}  // namespace detail

// ---- Helpers ----

float Wrap360(float degrees) {
  for (int step = 0; step < 100; ++step) {
    if (degrees < 0.0f) {
      degrees += 360.0f;
    } else if (degrees >= 360.0f) {
      degrees -= 360.0f;
    } else {
      return degrees;
    }
  }
  return degrees >= 0.0f && degrees < 360.0f ? degrees : 0.0f;
}

// Finds the pitch and yaw that face a point, with roll 0. A target at (10, 0, 0) seen from the
// origin gives yaw 90 and pitch 0.
pm::Vec3 PointAngles(const pm::Vec3& from, const pm::Vec3& to) {
  pm::Vec3 d = pm::Vec3Subtract(to, from);
  float yaw = pm::Atan2(d.x, d.z);
  if (yaw < 0.0f) yaw += kTwoPi;
  if (yaw >= kTwoPi) yaw -= kTwoPi;
  // Turning the yaw away first puts the target straight ahead, so flat.z is the level distance and
  // the pitch can be measured against it.
  pm::Vec3 flat = pm::Vec3TransformNormal(d, pm::MatrixRotationY(-yaw));
  // Negated because a positive turn about X tips the view down: a target 10 up and 10 ahead gives
  // -45, returned as 315.
  float pitch = -pm::Atan2(flat.y, flat.z);
  if (pitch < 0.0f) pitch += kTwoPi;
  if (pitch >= kTwoPi) pitch -= kTwoPi;
  return {Wrap360(pitch * kToDegrees), Wrap360(yaw * kToDegrees), 0.0f};
}

// ---- Module entries ----

int32_t Constructor() {
  // Set before camera 0 is made, so that RebuildProjection sees it as current and sends its
  // projection.
  S.current = 0;
  S.addressed = nullptr;
  platform::Device* device = Device();
  // SetCameraClip consults this; without a device it is 0 and clipping stays off.
  S.maxClipPlanes = device ? device->GetCaps().maxUserClipPlanes : 0;
  BindImageServices();
  MakeCameraRecord(0);
  S.pendingBackdrop = 1;
  if (S.core) S.core->CurrentCamera = 0;
  // Constructor runs again on a device refresh, and the test keeps the key observer from being
  // added twice.
  if (S.keyObserver < 0) S.keyObserver = platform::AddEventObserver(&ObserveKeys);
  return 1;
}

void Destructor() {
  ReleaseAllDeviceObjects();
  if (S.keyObserver >= 0) {
    platform::RemoveEventObserver(S.keyObserver);
    // Lets a later Constructor register the observer anew.
    S.keyObserver = -1;
  }
}

void SetErrorHandler(core::ErrorHandlerState*) {}  // errors go through RaiseRunTimeError

void PassCoreData(core::CoreData* core) {
  S.core = core;
  BindImageServices();
}

// Mode 0 lets go of the device's objects; mode 1 sets the module up again with the core data it
// already had. Other values do nothing.
void CameraRefreshD3D(int32_t mode) {
  if (mode == 0) {
    ReleaseAllDeviceObjects();
  } else if (mode == 1) {
    Constructor();
    PassCoreData(S.core);
  }
}

void SetObjectOrientationGetter(ObjectOrientationGetter getter) { S.objectOrientation = getter; }

void FillEntries(core::ModuleLinkTable& links) {
  core::CameraEntries& e = links.camera;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
  e.RefreshD3D = &CameraRefreshD3D;
  e.BeginCameraLoop = &BeginCameraLoop;
  e.GetPassCamera = &GetPassCamera;
  e.NextCamera = &NextCamera;
  e.RestoreCameraTarget = &RestoreCameraTarget;
  // An empty function, not a null pointer, so calling this entry is harmless and has no effect.
  e.CameraPass = [] {};
  // This entry also marks the record as addressed, so another module can fetch it, change its
  // fields and then call RefreshCameraView to apply them.
  e.GetCameraRecordEntry = &GetCameraRecord;
  e.PositionCameraEntry = &PositionCamera;
  e.CameraPositionXEntry = &CameraPositionX;
  e.CameraPositionYEntry = &CameraPositionY;
  e.CameraPositionZEntry = &CameraPositionZ;
  e.AutoCameraFocusEntry = &AutoCameraFocus;
  e.RefreshCameraView = &RefreshCameraView;
  // The table's version takes no camera number and applies to the current camera at the time of
  // the call.
  e.SetCameraFOV = [](float degrees) { engine::camera::SetCameraFOV(CurrentCamera(), degrees); };
}

// ---- Cameras ----

void MakeCamera(int32_t camera) {
  if (camera == 0) {
    core::RaiseRunTimeError(kErrorCameraZero);
    return;
  }
  if (S.cameras.Contains(camera)) {
    core::RaiseRunTimeError(kErrorExists);
    return;
  }
  MakeCameraRecord(camera);
}

void DeleteCamera(int32_t camera) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  if (camera == 0) {
    core::RaiseRunTimeError(kErrorCameraZero);
    return;
  }
  // Done while the slot still exists. The loop and tests that follow then clear the pointers to
  // its record, and removing it comes last.
  ReleaseCameraObjects(*slot);
  CameraRecord* record = &slot->record;
  // Nothing may keep pointing at the record once it is gone.
  S.cameras.ForEach([record](int32_t, CameraSlot* other) {
    if (other->record.partner == record) other->record.partner = nullptr;
  });
  if (S.pendingComposition == record) S.pendingComposition = nullptr;
  S.addressed = nullptr;
  S.cameras.Remove(camera);
}

int32_t CameraExist(int32_t camera) { return S.cameras.Contains(camera) ? 1 : 0; }

// Notes the choice here and in the core but sends no matrices; those follow with the next rebuild.
// Number 0 is accepted without checking that its record exists.
void SetCurrentCamera(int32_t camera) {
  S.addressed = nullptr;
  if (static_cast<uint32_t>(camera) > static_cast<uint32_t>(kMaxCamera)) {
    core::RaiseRunTimeError(kErrorRange);
    return;
  }
  if (camera > 0 && !S.cameras.Contains(camera)) {
    core::RaiseRunTimeError(kErrorMissing);
    return;
  }
  if (CameraSlot* slot = FindSlot(camera)) S.addressed = &slot->record;
  S.current = camera;
  if (S.core) S.core->CurrentCamera = camera;
}

int32_t CurrentCamera() { return S.current; }

// Gives null for a missing camera and raises no error. It changes S.addressed either way, so a
// following RefreshCameraView acts on this camera or on none.
CameraRecord* GetCameraRecord(int32_t camera) {
  CameraSlot* slot = FindSlot(camera);
  S.addressed = slot ? &slot->record : nullptr;
  return S.addressed;
}

void RefreshCameraView() {
  if (S.addressed) RebuildView(*S.addressed);
}

// ---- Placement and orientation ----

void PositionCamera(int32_t camera, float x, float y, float z) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  slot->record.position = {x, y, z};
  RebuildView(slot->record);
}

void RotateCamera(int32_t camera, float ax, float ay, float az) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  // Without this, BuildView would go on using the free-flight matrix and overwrite the new angles.
  slot->record.freeFlight = 0;
  slot->record.angles = {ax, ay, az};
  RebuildView(slot->record);
}

void XRotateCamera(int32_t camera, float angle) { SetAngle(camera, 0, angle); }
void YRotateCamera(int32_t camera, float angle) { SetAngle(camera, 1, angle); }
void ZRotateCamera(int32_t camera, float angle) { SetAngle(camera, 2, angle); }

void PointCamera(int32_t camera, float x, float y, float z) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // Computed from the present position, so the camera has to be positioned before it is pointed.
  r.angles = PointAngles(r.position, {x, y, z});
  r.freeFlight = 0;
  RebuildView(r);
}

void MoveCamera(int32_t camera, float distance) { MoveAlong(camera, distance, &CameraRecord::look); }
void MoveCameraUp(int32_t camera, float distance) { MoveAlong(camera, distance, &CameraRecord::up); }
void MoveCameraDown(int32_t camera, float distance) { MoveAlong(camera, -distance, &CameraRecord::up); }
void MoveCameraRight(int32_t camera, float distance) { MoveAlong(camera, distance, &CameraRecord::right); }
void MoveCameraLeft(int32_t camera, float distance) { MoveAlong(camera, -distance, &CameraRecord::right); }

// The turn applies to the view, and the world moves opposite to the camera: a positive turn about
// Y swings what is ahead to the right, which is a turn to the left.
void TurnCameraLeft(int32_t camera, float angle) { FreeFlightStep(camera, pm::MatrixRotationY(angle * kToRadians)); }
void TurnCameraRight(int32_t camera, float angle) { FreeFlightStep(camera, pm::MatrixRotationY(-angle * kToRadians)); }
void PitchCameraUp(int32_t camera, float angle) { FreeFlightStep(camera, pm::MatrixRotationX(angle * kToRadians)); }
void PitchCameraDown(int32_t camera, float angle) { FreeFlightStep(camera, pm::MatrixRotationX(-angle * kToRadians)); }
void RollCameraLeft(int32_t camera, float angle) { FreeFlightStep(camera, pm::MatrixRotationZ(-angle * kToRadians)); }
void RollCameraRight(int32_t camera, float angle) { FreeFlightStep(camera, pm::MatrixRotationZ(angle * kToRadians)); }

void ControlCameraUsingArrowKeys(int32_t camera, float move, float turn) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // The heading of the last build is used for the whole step, so a turn made in the same call
  // affects the movement only from the next call on.
  const pm::Vec3 look = r.look;
  if (S.arrowDown[0]) r.position = pm::Vec3Add(r.position, pm::Vec3Scale(look, move));
  if (S.arrowDown[1]) r.position = pm::Vec3Subtract(r.position, pm::Vec3Scale(look, move));
  if (S.arrowDown[2]) r.angles.y -= turn;
  if (S.arrowDown[3]) r.angles.y += turn;
  r.freeFlight = 0;
  // Pitch and roll are reset on each call, with or without a key held, so this control keeps the
  // camera level.
  r.angles.x = 0.0f;
  r.angles.z = 0.0f;
  RebuildView(r);
}

void SetCameraToFollow(int32_t camera, float x, float y, float z, float angle, float distance, float height,
                       float smooth, int32_t) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // A smoothing of 0 would divide by zero and lose the position: it moves at once, as 1 does.
  if (smooth == 0.0f) smooth = 1.0f;
  float a = angle * kToRadians;
  ModuleState& state = S;
  uint32_t bits = 0;
  std::memcpy(&bits, &a, sizeof bits);
  // The sine and cosine are kept between calls and worked out again only when the angle's bits
  // differ. The pair is shared by all cameras.
  if (!state.followAngleKept || state.followAngleBits != bits) {
    state.followSin = pm::Sin(a);
    state.followCos = pm::Cos(a);
    state.followAngleBits = bits;
    state.followAngleKept = true;
  }
  // The wanted place is behind the target and above it: for a target at the origin, angle 0,
  // distance 100 and height 20 it is (0, 20, -100).
  pm::Vec3 want{x - state.followSin * distance, y + height, z - state.followCos * distance};
  float dx = want.x - r.position.x;
  float dz = want.z - r.position.z;
  float heading = pm::Atan2(dx, dz);
  // Each call covers 1/smooth of the gap. With dx 30, dz 40 and a smooth of 5, the step is 50 / 5
  // = 10, or 6 in x and 8 in z.
  float step = pm::Sqrt(std::fabs(dx * dx) + std::fabs(dz * dz)) / smooth;
  pm::Vec3 next{r.position.x + pm::Sin(heading) * step, r.position.y + (want.y - r.position.y) / smooth,
                r.position.z + pm::Cos(heading) * step};
  float yaw = pm::Atan2(x - next.x, z - next.z) * 57.2957763671875f;
  float diff = yaw - r.angles.y;
  // These two tests make the camera turn the short way round. From 350 to a yaw of 10 the plain
  // difference is -340, which becomes 10 + 360 - 350 = 20.
  if (diff < -180.0f) diff = yaw + 360.0f - r.angles.y;
  if (diff > 180.0f) diff = yaw - (r.angles.y + 360.0f);
  // Two thirds of the difference are taken per call, so 350 with a difference of 20 goes to about
  // 363.3 and wraps to 3.3.
  r.angles.y = Wrap360(r.angles.y + diff / 1.5f);
  r.position = next;
  RebuildView(r);
}

void SetCameraToObjectOrientation(int32_t camera, int32_t object) {
  S.addressed = nullptr;
  CameraSlot* slot = FindSlot(camera);
  if (!slot) {
    core::RaiseRunTimeError(kErrorMissing);
    return;
  }
  S.addressed = &slot->record;
  ObjectOrientation o;
  // Without a getter, or when it reports failure, the camera stays unchanged but remains the
  // addressed one.
  if (!S.objectOrientation || !S.objectOrientation(object, &o)) return;
  CameraRecord& r = slot->record;
  r.look = o.look;
  r.up = o.up;
  r.right = o.right;
  r.angles = o.angles;
  r.freeFlight = o.freeFlight;
  pm::Mat4 inverse = pm::MatrixIdentity();
  // A view turns the world into camera space, the reverse of placing an object in the world, hence
  // the inverse. The position is not taken over.
  pm::MatrixInverse(o.freeFlightMatrix, nullptr, &inverse);
  r.freeFlightMatrix = inverse;
  r.rotationOrder = o.rotationOrder == 0 ? 1 : 0;
  RebuildView(r);
}

// Changes the order without rebuilding, so the view follows at the next command that rebuilds it.
void SetCameraRotationXYZ(int32_t camera) {
  if (CameraSlot* slot = Lookup(camera)) slot->record.rotationOrder = 1;
}

void SetCameraRotationZYX(int32_t camera) {
  if (CameraSlot* slot = Lookup(camera)) slot->record.rotationOrder = 0;
}

void SetCameraStereo(int32_t, int32_t) { core::RaiseRunTimeError(kErrorUnsupported); }

// ---- Projection and view rectangle ----

void SetCameraRange(int32_t camera, float nearPlane, float farPlane) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  slot->record.nearPlane = nearPlane;
  slot->record.farPlane = farPlane;
  RebuildProjection(camera, slot->record);
}

void SetCameraFOV(int32_t camera, float degrees) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  slot->record.fov = degrees;
  RebuildProjection(camera, slot->record);
}

void SetCameraAspect(int32_t camera, float ratio) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  slot->record.aspect = ratio;
  // A value other than 0 here outranks the ratio worked out from a viewport, as NewCamera shows.
  slot->record.aspectOverride = ratio;
  RebuildProjection(camera, slot->record);
}

void SetCameraView(int32_t camera, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // Right and bottom are exclusive: (100, 50, 740, 530) gives a view of 640 by 480. The aspect
  // ratio is not touched, though cameras made later derive theirs from camera 0's view.
  r.viewViewport = {static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(right - left),
                    static_cast<uint32_t>(bottom - top), 0.0f, 1.0f};
  if (r.viewViewport.width > r.fullViewport.width) r.fullViewport.width = r.viewViewport.width;
}

void ClearCameraView(int32_t camera, int32_t red, int32_t green, int32_t blue) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  platform::Device* device = Device();
  if (!device) return;
  const platform::Viewport& v = slot->record.viewViewport;
  platform::Rect rect{static_cast<int32_t>(v.x), static_cast<int32_t>(v.y), static_cast<int32_t>(v.x + v.width),
                      static_cast<int32_t>(v.y + v.height)};
  // Packs the parts as opaque ARGB, so 255, 128, 0 gives 0xFFFF8000. The parts are added up
  // unclamped and must lie in 0 to 255, or they spill into the next channel.
  uint32_t colour = 0xFF000000u + static_cast<uint32_t>(red) * 65536u + static_cast<uint32_t>(green) * 256u +
                    static_cast<uint32_t>(blue);
  uint32_t flags = platform::clear::kTarget;
  // Depth and stencil only where the target has them (the device refuses the whole clear otherwise).
  if (device->GetDepthStencilSurface()) flags |= platform::clear::kZBuffer | platform::clear::kStencil;
  device->Clear(1, &rect, flags, colour, 1.0f, 0);
}

void SetCameraClip(int32_t camera, int32_t mode, float px, float py, float pz, float nx, float ny, float nz) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // A device without user clip planes forces the mode to 0, whatever was asked for.
  if (S.maxClipPlanes == 0) {
    r.clipMode = 0;
    return;
  }
  r.clipMode = mode;
  if (mode != 0) r.clipPlane = pm::PlaneFromPointNormal({px, py, pz}, {nx, ny, nz});
}

// ---- Backdrop ----

void BackdropOn(int32_t camera) {
  if (CameraSlot* slot = Lookup(camera)) slot->record.backdropOn = 1;
}

void BackdropOff(int32_t camera) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  slot->record.backdropOn = 0;
  // Also cancels the switch-on that Constructor left pending, otherwise the next AutoCameraFocus
  // would turn the current camera's backdrop back on.
  S.pendingBackdrop = 0;
}

void ColorBackdrop(int32_t camera, uint32_t colour) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  slot->record.backdropColour = colour;
  slot->record.flatColour = 0;
  // Camera 0's colour is mirrored in the core data; other cameras keep theirs in the record alone.
  if (camera == 0 && S.core) S.core->BackdropColour = colour;
}

void TextureBackdrop(int32_t camera, int32_t image) {
  CameraSlot* slot = Lookup(camera);
  if (!slot) return;
  CameraRecord& r = slot->record;
  // Image 0 switches the picture off and leaves the stored texture in place. Other numbers must be
  // in range and loaded before anything in the record changes.
  if (image == 0) {
    r.backdropImageOn = 0;
    return;
  }
  if (image < 1 || image > kMaxCamera) {
    core::RaiseRunTimeError(kErrorImageRange);
    return;
  }
  if (!S.images.ImageLoaded || !S.images.ImageLoaded(image)) {
    core::RaiseRunTimeError(kErrorImageMissing);
    return;
  }
  r.backdropImageOn = 1;
  r.backdropTexture = S.images.GetImageTexture ? S.images.GetImageTexture(image) : nullptr;
}

// ---- Vectors ----

void PositionCameraToVector3(int32_t camera, int32_t vector) {
  CameraSlot* slot = Lookup(camera);
  // The camera is checked first, so when both are missing its error is the one raised.
  if (!slot || !VectorPresent(vector)) return;
  float v[3];
  Vectors()->GetVector3(v, vector);
  slot->record.position = {v[0], v[1], v[2]};
  RebuildView(slot->record);
}

void RotateCameraToVector3(int32_t camera, int32_t vector) {
  CameraSlot* slot = Lookup(camera);
  if (!slot || !VectorPresent(vector)) return;
  float v[3];
  Vectors()->GetVector3(v, vector);
  slot->record.angles = {v[0], v[1], v[2]};
  RebuildView(slot->record);
}

void SetVector3ToCameraPosition(int32_t vector, int32_t camera) {
  CameraSlot* slot = Lookup(camera);
  if (!slot || !VectorPresent(vector)) return;
  const pm::Vec3& p = slot->record.position;
  Vectors()->SetVector3(vector, p.x, p.y, p.z);
}

void SetVector3ToCameraRotation(int32_t vector, int32_t camera) {
  CameraSlot* slot = Lookup(camera);
  if (!slot || !VectorPresent(vector)) return;
  const pm::Vec3& a = slot->record.angles;
  Vectors()->SetVector3(vector, a.x, a.y, a.z);
}

// ---- Queries ----

float CameraPositionX(int32_t camera) { return Component(camera, &CameraRecord::position, 0); }
float CameraPositionY(int32_t camera) { return Component(camera, &CameraRecord::position, 1); }
float CameraPositionZ(int32_t camera) { return Component(camera, &CameraRecord::position, 2); }
float CameraAngleX(int32_t camera) { return Component(camera, &CameraRecord::angles, 0); }
float CameraAngleY(int32_t camera) { return Component(camera, &CameraRecord::angles, 1); }
float CameraAngleZ(int32_t camera) { return Component(camera, &CameraRecord::angles, 2); }
float CameraLookX(int32_t camera) { return Component(camera, &CameraRecord::look, 0); }
float CameraLookY(int32_t camera) { return Component(camera, &CameraRecord::look, 1); }
float CameraLookZ(int32_t camera) { return Component(camera, &CameraRecord::look, 2); }

// Copies the 16 floats of the record's view into the caller's array, which must have room for
// them. A missing camera gives the identity and no error, and the call changes S.addressed through
// GetCameraRecord.
float* GetCameraViewMatrix(float* destination, int32_t camera) {
  CameraRecord* r = GetCameraRecord(camera);
  pm::Mat4 m = r ? r->view : pm::MatrixIdentity();
  std::memcpy(destination, m.m, sizeof m.m);
  return destination;
}

float* GetCameraProjectionMatrix(float* destination, int32_t camera) {
  CameraRecord* r = GetCameraRecord(camera);
  pm::Mat4 m = r ? r->projection : pm::MatrixIdentity();
  std::memcpy(destination, m.m, sizeof m.m);
  return destination;
}

// ---- Automatic camera ----

void AutoCamOn() { S.autoCamera = 1; }
void AutoCamOff() { S.autoCamera = 0; }

void AutoCameraFocus(float x, float y, float z, float size) {
  CameraSlot* slot = FindSlot(S.current);
  // A one-time step that runs even with the automatic camera off: the first focus after
  // Constructor turns on the current camera's backdrop.
  if (S.pendingBackdrop) {
    S.pendingBackdrop = 0;
    if (slot) slot->record.backdropOn = 1;
  }
  if (!S.autoCamera || !slot) return;
  CameraRecord& r = slot->record;
  // Stands back three sizes and up half a size: an object of size 10 at the origin is seen from
  // (0, 5, -30). A small one of 0.1 would give z = -0.3, so the limit holds the camera at -2.
  r.position = {x, y + size * 0.5f, std::min(z - size * 3.0f, -2.0f)};
  r.angles = PointAngles(r.position, {x, y, z});
  RebuildView(r);
}

}  // namespace engine::camera
