#include "game/map/camera/map_camera.h"

#include <cmath>
#include <limits>

#include "engine/commands/bitmap.h"
#include "engine/commands/camera.h"
#include "engine/commands/light.h"
#include "engine/commands/object3d.h"
#include "engine/commands/vectors.h"
#include "game/data/flow_values.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/camera/object_detail.h"

namespace game::map {

uint8_t CameraNorthLock = 0;
int32_t CameraHeightLimit = 1000;

namespace {

constexpr float kNearRange = 1.0f;
constexpr float kWorldFarRange = 3500.0f;
constexpr float kRegionFarRange = 5000.0f;
constexpr int32_t kWorldHeightLimit = 1700;
constexpr int32_t kRegionHeightLimit = 1000;
constexpr float kAimBeyond = 30.0f;
constexpr float kAimAbove = 450.0f;
constexpr float kEdgeBand = 10.0f;        // margin of the hard-edged maps and of the follow's clamp
constexpr float kLowestAboveWater = 50.0f;
constexpr float kAboveGround = 5.0f;
constexpr float kTiltBand = 200.0f;       // southern band of the hard-edged maps
constexpr float kTiltPerUnit = 4.0f;
constexpr int32_t kScratchDirection = 1;  // Vector2 values that the aim uses as scratch
constexpr int32_t kScratchOffset = 2;

float Wrap360(float angle) {
  float a = std::fmod(angle, 360.0f);
  if (a < 0.0f) a += 360.0f;
  return a;
}

float KeySpeed() { return data::GameSettings.cameraSpeed; }

void RefreshDetail() {
  UpdateProvinceObjectDetail();
  data::DetailUpdateTime = data::FrameTime;
}

void KeepPitchFaceNorth(int32_t camera) { RotateCamera(camera, CameraAngleX(camera), 0.0f, 0.0f); }

void EnsureVector2(int32_t vector) {
  if (!VectorExists(vector)) MakeVector2(vector);
}

constexpr float kDegreesToRadians = 0.017453292519943295f;
// How far south of a point the camera may stand to look at it: the far
// range of a regional map.
constexpr float kFarthestBack = 5000.0f;
constexpr int kSettleSteps = 40;

// The camera placed `cz` (and a tenth of the way back east of x) at height
// `cy`, as the clamp places and pitches it; where its line of sight meets
// the point's height y, north of the camera. NaN when it looks at no point
// below it.
float SightMeets(int32_t camera, float x, float y, float z, float cz, float cy) {
  ClampMapCamera(camera, x + (z - cz) / 10.0f, cy, cz);
  const float pitch = CameraAngleX(camera) * kDegreesToRadians;
  const float drop = CameraPositionY(camera) - y;
  if (!(pitch > 0.02f && drop > 0.0f)) return std::numeric_limits<float>::quiet_NaN();
  // Steeper than straight down (a high camera over the southern band) still
  // looks at the ground under it.
  if (pitch >= 1.55f) return CameraPositionZ(camera);
  return CameraPositionZ(camera) + drop / std::tan(pitch);
}

// Moves the camera south or north of the point, at its height, to where its
// line of sight meets the point. The pitch follows the place as well as the
// height (a bounded map tilts the camera down near its southern edge, and
// the edges hold it in): the further south the camera stands, the further
// north it looks, so the place is found by halving the range of places. A
// point too near the southern edge to be met is looked at from the edge.
void SettleLineOfSight(int32_t camera, float x, float y, float z) {
  const float height = CameraPositionY(camera);
  const float keptX = CameraPositionX(camera), keptZ = CameraPositionZ(camera);
  const float keptPitch = CameraAngleX(camera), keptYaw = CameraAngleY(camera), keptRoll = CameraAngleZ(camera);
  const float fromFarthest = SightMeets(camera, x, y, z, z - kFarthestBack, height);
  if (!std::isfinite(fromFarthest)) {
    // Nothing below to look at from anywhere: the camera stays as placed.
    PositionCamera(camera, keptX, height, keptZ);
    RotateCamera(camera, keptPitch, keptYaw, keptRoll);
    return;
  }
  // The southernmost place the map's edge allows, a tenth of the way back
  // east from there.
  float south = CameraPositionZ(camera), north = z;
  if (fromFarthest >= z) {
    SightMeets(camera, x, y, z, south, height);  // held at the edge: the nearest it comes
    return;
  }
  for (int step = 0; step < kSettleSteps; ++step) {
    const float middle = (south + north) / 2.0f;
    const float meets = SightMeets(camera, x, y, z, middle, height);
    if (std::isfinite(meets) && meets <= z)
      south = middle;
    else
      north = middle;
  }
  SightMeets(camera, x, y, z, south, height);
}

}  // namespace

bool OnWorldMap() {
  const int32_t row = data::ScenarioIndex;
  return row >= 0 && row < data::kScenarioCount && data::ScenarioTable[row].mapScale == 2;
}

// ---- Placements ------------------------------------------------------------------

void InitMapCamera(int32_t camera, int32_t object) {
  // A new game starts facing north and shows every province's objects afresh.
  CameraNorthLock = 1;
  DetailInitialised = 0;
  SetCurrentBitmap(0);
  CentreMapCameraOnObject(camera, object);
  const bool world = OnWorldMap();
  SetCameraRange(camera, kNearRange, world ? kWorldFarRange : kRegionFarRange);
  SetNormalizationOn();
  CameraHeightLimit = world ? kWorldHeightLimit : kRegionHeightLimit;
}

void SetMapCameraPosition(int32_t camera, float x, float y, float z) {
  PositionCamera(camera, x, y, z);
  hook::MoveSky(x, z, 1);
  RefreshDetail();
}

void CentreMapCameraOnObject(int32_t camera, int32_t object) {
  if (object <= 0 || !ObjectExist(object)) return;
  AimMapCameraAtPoint(camera, ObjectPositionX(object), ObjectPositionY(object), ObjectPositionZ(object));
}

void AimMapCameraAtPoint(int32_t camera, float x, float y, float z) {
  EnsureVector2(kScratchDirection);
  EnsureVector2(kScratchOffset);
  SetVector2(kScratchDirection, x - CameraPositionX(camera), z - CameraPositionZ(camera));
  const float length = GetLengthVector2(kScratchDirection);
  // Straight above the point there is no direction to step beyond it.
  if (length > 0.0f && std::isfinite(length))
    ScaleVector2(kScratchOffset, kScratchDirection, kAimBeyond / length);
  else
    SetVector2(kScratchOffset, 0.0f, 0.0f);
  const float nx = x + GetXVector2(kScratchOffset);
  const float nz = z + GetYVector2(kScratchOffset);
  PositionCamera(camera, nx, y + kAimAbove, nz);
  PointCamera(camera, x, y, z);
  hook::MoveSky(nx, nz, 1);
}

void ViewObjectFromAbove(int32_t camera, int32_t object) {
  CentreMapCameraOnObject(camera, object);
  KeepPitchFaceNorth(camera);
  SetMapCameraPosition(camera, CameraPositionX(camera), 300.0f, CameraPositionZ(camera) - 250.0f);
  ZoomMapCameraOut(camera);
}

void ViewObjectForPhase(int32_t camera, int32_t object) {
  const bool moving = data::PhaseCode == 54;
  const float height = moving ? 60.0f : 125.0f;
  const float back = moving ? 100.0f : 150.0f;
  CentreMapCameraOnObject(camera, object);
  KeepPitchFaceNorth(camera);
  SetMapCameraPosition(camera, CameraPositionX(camera), height, CameraPositionZ(camera) - back);
  ZoomMapCameraOut(camera);
  RefreshDetail();
}

void ViewPositionFromAbove(int32_t camera, float x, float y, float z, float distance, float height) {
  AimMapCameraAtPoint(camera, x, y, z);
  KeepPitchFaceNorth(camera);
  SetMapCameraPosition(camera, CameraPositionX(camera) + distance / 10.0f, height, CameraPositionZ(camera) - distance);
  ZoomMapCameraOut(camera);
  // The map camera's pitch follows its height, so the distance south decides
  // where the point stands in the view: the camera steps to the distance at
  // which its line of sight meets the point, which then stands in the middle
  // of the view rather than at its top edge or above it.
  SettleLineOfSight(camera, x, y, z);
  hook::MoveSky(CameraPositionX(camera), CameraPositionZ(camera), 1);
  RefreshDetail();
}

void UpdateMapCamera(int32_t camera, float x, float y, float z, float distance, float height, float smoothing) {
  SetCameraToFollow(camera, x, y, z, 0.0f, distance, height, smoothing, 0);
  const CameraLimits l = hook::Limits();
  const float cx = CameraPositionX(camera), cy = CameraPositionY(camera), cz = CameraPositionZ(camera);
  if (cz <= l.zMin + kEdgeBand || cz >= l.zMax - kEdgeBand || cx <= l.xMin + kEdgeBand || cx >= l.xMax - kEdgeBand)
    ClampMapCamera(camera, cx, cy, cz);
}

// ---- Step moves ------------------------------------------------------------------

void TurnMapCameraLeft(int32_t camera) {
  if (CameraNorthLock) return PanMapCameraLeft(camera);
  RotateCamera(camera, CameraAngleX(camera), Wrap360(CameraAngleY(camera) - KeySpeed() * 5.0f / 100.0f),
               CameraAngleZ(camera));
  hook::SetListenerToCamera();
}

void TurnMapCameraRight(int32_t camera) {
  if (CameraNorthLock) return PanMapCameraRight(camera);
  RotateCamera(camera, CameraAngleX(camera), Wrap360(CameraAngleY(camera) + KeySpeed() * 5.0f / 100.0f),
               CameraAngleZ(camera));
  hook::SetListenerToCamera();
}

void PanMapCameraForward(int32_t camera) {
  StepMapCamera(camera, CameraAngleY(camera), KeySpeed() * 30.0f / 100.0f);
}
void PanMapCameraBack(int32_t camera) {
  StepMapCamera(camera, Wrap360(CameraAngleY(camera) + 180.0f), KeySpeed() * 30.0f / 100.0f);
}
void PanMapCameraLeft(int32_t camera) {
  StepMapCamera(camera, Wrap360(CameraAngleY(camera) + 270.0f), KeySpeed() * 30.0f / 100.0f);
}
void PanMapCameraRight(int32_t camera) {
  StepMapCamera(camera, Wrap360(CameraAngleY(camera) + 90.0f), KeySpeed() * 30.0f / 100.0f);
}

namespace {
// Moves the camera along its view by the distance: the unit z axis turned by
// the camera's angles gives the view direction.
void ZoomBy(int32_t camera, float distance) {
  platform::math::Mat4 turn{};
  MakeRotationMatrix(&turn, CameraAngleX(camera), CameraAngleY(camera), CameraAngleZ(camera));
  platform::math::Vec3 look{};
  TransformPoint(&look, turn, platform::math::Vec3{0.0f, 0.0f, 1.0f});
  // TransformPoint adds the matrix's translation row, which MakeRotationMatrix left at 0.
  ClampMapCamera(camera, CameraPositionX(camera) + look.x * distance, CameraPositionY(camera) + look.y * distance,
                 CameraPositionZ(camera) + look.z * distance);
  hook::MoveSky(CameraPositionX(camera), CameraPositionZ(camera), 0);
}
}  // namespace

void ZoomMapCameraIn(int32_t camera) { ZoomBy(camera, KeySpeed() * 20.0f / 100.0f); }
void ZoomMapCameraOut(int32_t camera) { ZoomBy(camera, -(KeySpeed() * 20.0f / 100.0f)); }

void StepMapCamera(int32_t camera, float heading, float step) {
  const float radians = heading * 0.017453292519943295f;
  const float x = CameraPositionX(camera) + std::sin(radians) * step;
  const float z = CameraPositionZ(camera) + std::cos(radians) * step;
  const uint8_t wrapped = ClampMapCamera(camera, x, CameraPositionY(camera), z);
  hook::MoveSky(CameraPositionX(camera), CameraPositionZ(camera), wrapped);
}

uint8_t ClampMapCamera(int32_t camera, float x, float y, float z) {
  const bool world = OnWorldMap();
  const CameraLimits l = hook::Limits();
  const float margin = world ? 0.0f : kEdgeBand;
  const float w = hook::WaterLevel();
  uint8_t wrapped = 0;

  if (z > l.zMax - margin) z = l.zMax - margin;
  if (z < l.zMin + margin) z = l.zMin + margin;

  if (world) {
    if (x > l.xMax) {
      x = l.xMin + (x - l.xMax);
      wrapped = 1;
    }
    if (x < l.xMin) {
      x = l.xMax + (x - l.xMin);
      wrapped = 1;
    }
  } else {
    if (x > l.xMax - kEdgeBand) x = l.xMax - kEdgeBand;
    if (x < l.xMin + kEdgeBand) x = l.xMin + kEdgeBand;
  }

  // The ground rule comes last: over high ground the camera may stand above the limit.
  if (y > w + static_cast<float>(CameraHeightLimit)) y = w + static_cast<float>(CameraHeightLimit);
  if (y < w + kLowestAboveWater) y = w + kLowestAboveWater;
  const float ground = hook::GroundHeight(l.terrain, x, z);
  if (y <= ground + kAboveGround) y = ground + kAboveGround;

  const float tilt = (!world && z < l.zMin + kTiltBand) ? (kTiltBand - (z - l.zMin)) * kTiltPerUnit : 0.0f;
  // A water level far below zero would take the root of a negative number.
  const float base = y + tilt + w;
  const float pitch = Wrap360(kCameraPitchFactor * std::sqrt(base > 0.0f ? base : 0.0f));
  if (CameraNorthLock)
    RotateCamera(camera, pitch, 0.0f, 0.0f);
  else
    RotateCamera(camera, pitch, CameraAngleY(camera), CameraAngleZ(camera));
  PositionCamera(camera, x, y, z);
  return wrapped;
}

}  // namespace game::map
