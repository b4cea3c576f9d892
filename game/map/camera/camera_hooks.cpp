/*
 * Holds the one record of optional callbacks through which the camera code reaches the scene,
 * sounds and HUD. Each function in the hook namespace calls its callback when one is set and
 * otherwise answers from the engine, the game tables or a neutral value. The test comes first
 * because calling an empty std::function throws. The view tests without a callback share
 * PointInView, which takes the map camera's two matrices; ScreenTest keeps those matrices between
 * calls, while the free ObjectInScreen reads them each time.
 */
#include "game/map/camera/camera_hooks.h"

#include <utility>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/file.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/terrain.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"

namespace game::map {

namespace {
// At namespace scope, not in the accessor: the detail pass asks for a hook
// per province, and a local static pays its guard at every call.
CameraHooks cameraHooks;
CameraHooks& CameraHookRecord() { return cameraHooks; }

constexpr int32_t kClickSound = 10;

// A point through a camera's view and projection: inside the clip volume
// (in front, within the sides) counts as on screen.
int32_t PointInView(const float view[16], const float projection[16], float x, float y, float z) {
  // The point is a row vector multiplied from the left, so the matrices carry their translation in
  // elements 12 to 14, and the view must be applied before the projection.
  const float p[4] = {x, y, z, 1.0f};
  float v[4], c[4];
  for (int col = 0; col < 4; ++col) {
    v[col] = 0.0f;
    for (int row = 0; row < 4; ++row) v[col] += p[row] * view[row * 4 + col];
  }
  for (int col = 0; col < 4; ++col) {
    c[col] = 0.0f;
    for (int row = 0; row < 4; ++row) c[col] += v[row] * projection[row * 4 + col];
  }
  // In a perspective projection a c[3] of 0 or less puts the point level with the eye or behind
  // it.
  if (c[3] <= 0.0f) return 0;
  // Compares against c[3] instead of dividing by it. With c[3] at 100, an x of -60 is inside and
  // 120 is outside; depth runs from 0 to c[3], not from -c[3].
  return (c[0] >= -c[3] && c[0] <= c[3] && c[1] >= -c[3] && c[1] <= c[3] && c[2] >= 0.0f && c[2] <= c[3]) ? 1 : 0;
}

// The object's centre through the map camera's view and projection.
int32_t CentreInView(int32_t object) {
  if (!ObjectExist(object)) return 0;
  float view[16], projection[16];
  GetCameraViewMatrix(view, data::MapCameraId);
  GetCameraProjectionMatrix(projection, data::MapCameraId);
  return PointInView(view, projection, ObjectPositionX(object), ObjectPositionY(object), ObjectPositionZ(object));
}
}  // namespace

// Replaces the whole record: a member left empty in the new one goes back to its fallback, even if
// it was set before. References from CurrentCameraHooks then show the new members.
void SetCameraHooks(CameraHooks hooks) { CameraHookRecord() = std::move(hooks); }
const CameraHooks& CurrentCameraHooks() { return CameraHookRecord(); }

namespace hook {

// The matrices are mutable so that this const method can fill them on first use. They are never
// read again, so a new ScreenTest is needed once the camera has moved.
int32_t ScreenTest::CentreInView(float x, float y, float z) const {
  if (!matricesRead_) {
    GetCameraViewMatrix(view_, data::MapCameraId);
    GetCameraProjectionMatrix(projection_, data::MapCameraId);
    matricesRead_ = true;
  }
  return PointInView(view_, projection_, x, y, z);
}

// With the callback set, the matrices are never read. Without it, existence is checked before the
// position is asked for.
int32_t ScreenTest::ObjectInScreen(int32_t object) const {
  if (CameraHookRecord().objectInScreen) return CameraHookRecord().objectInScreen(object);
  if (!ObjectExist(object)) return 0;
  return CentreInView(ObjectPositionX(object), ObjectPositionY(object), ObjectPositionZ(object));
}

// Skips the existence check and the three position reads, which the caller has already done. An
// installed callback gets only the object and ignores the coordinates.
int32_t ScreenTest::PlacedObjectInScreen(int32_t object, float x, float y, float z) const {
  if (CameraHookRecord().objectInScreen) return CameraHookRecord().objectInScreen(object);
  return CentreInView(x, y, z);
}

// The default limits also name terrain 0, for which GroundHeight without its callback gives 0.
CameraLimits Limits() { return CameraHookRecord().cameraLimits ? CameraHookRecord().cameraLimits() : CameraLimits{}; }
float WaterLevel() { return CameraHookRecord().waterLevel ? CameraHookRecord().waterLevel() : data::WaterLevel; }
float GroundHeight(int32_t terrain, float x, float z) {
  if (CameraHookRecord().groundHeight) return CameraHookRecord().groundHeight(terrain, x, z);
  return terrain > 0 ? GetTerrainGroundHeight(terrain, x, z) : 0.0f;
}
void MoveSky(float x, float z, uint8_t force) {
  if (CameraHookRecord().moveSkyWithCamera) CameraHookRecord().moveSkyWithCamera(x, z, force);
}
// Without the callback this reads both matrices for each object, so ScreenTest is the cheaper
// choice for a long row of them.
int32_t ObjectInScreen(int32_t object) {
  return CameraHookRecord().objectInScreen ? CameraHookRecord().objectInScreen(object) : CentreInView(object);
}
int32_t ObjectVisible(int32_t object) {
  if (CameraHookRecord().objectVisible) return CameraHookRecord().objectVisible(object);
  return ObjectExist(object) ? 1 : 0;
}
void ObjectSize(int32_t object, float& width, float& height, float& depth) {
  // Zeroed first, so the caller gets defined sizes even when no callback is set or the callback
  // writes nothing.
  width = height = depth = 0.0f;
  if (CameraHookRecord().objectSize) CameraHookRecord().objectSize(object, width, height, depth);
}
int32_t SceneryObject(int32_t province, int32_t slot) {
  return CameraHookRecord().sceneryObject ? CameraHookRecord().sceneryObject(province, slot) : 0;
}
MovingStack CurrentMovingStack() {
  if (CameraHookRecord().movingStack) return CameraHookRecord().movingStack();
  const data::SelectionStateRecord& s = data::SelectionState;
  // The values are matched by position, so their order must follow the members of MovingStack.
  return MovingStack{s.animationState, s.moveMarkerObject, s.moveValueA, s.moveValueB};
}
void SetListenerToCamera() {
  if (CameraHookRecord().setListenerToCamera) CameraHookRecord().setListenerToCamera();
}
void PlayClickSound() {
  if (CameraHookRecord().playClickSound)
    CameraHookRecord().playClickSound();
  else if (SoundExists(kClickSound))
    PlaySound(kClickSound);
}
void CreateUnitModel(int32_t model) {
  if (CameraHookRecord().createUnitModel) CameraHookRecord().createUnitModel(model);
}
int32_t BuildCombiUnitModel(int32_t unitType) {
  return CameraHookRecord().buildCombiUnitModel ? CameraHookRecord().buildCombiUnitModel(unitType) : 0;
}
// The range check guards only the fallback's table access; a callback gets the model number as
// given. The fallback leaves the object numbers in the table row, and the existence tests keep a
// repeated call from deleting objects that are already gone.
void DeleteUnitModel(int32_t model) {
  if (CameraHookRecord().deleteUnitModel) return CameraHookRecord().deleteUnitModel(model);
  if (model < 0 || model >= data::kModelCount) return;
  data::ModelRecord& m = data::ModelTable[model];
  if (m.object > 0 && ObjectExist(m.object)) DeleteObject(m.object);
  if (m.objectLow > 0 && ObjectExist(m.objectLow)) DeleteObject(m.objectLow);
}
void ResetTextStyle() {
  if (CameraHookRecord().resetTextStyle) CameraHookRecord().resetTextStyle();
}
int32_t UnitPictureLoaded(int32_t unitType) {
  if (CameraHookRecord().unitPictureLoaded) return CameraHookRecord().unitPictureLoaded(unitType);
  if (unitType < 0 || unitType >= data::kUnitTypeCount) return 0;
  const int32_t image = data::UnitTypeTable[unitType].imageNumber;
  // An image number of 0 or less counts as no picture, without asking the engine.
  return image > 0 && ImageExists(image) ? 1 : 0;
}
int32_t MapAmbientLight() { return CameraHookRecord().mapAmbientLight ? CameraHookRecord().mapAmbientLight() : 100; }
// A callback supplies the whole set of keys and the time; the two sources are never mixed.
GalleryKeys ReadGalleryKeys() {
  if (CameraHookRecord().galleryKeys) return CameraHookRecord().galleryKeys();
  GalleryKeys k;
  const char* typed = LastKeyChar();
  // Only the first character is kept; a null or empty string gives 0, which means no key.
  k.typed = typed ? typed[0] : 0;
  k.enter = ReturnKey() != 0;
  k.left = LeftKey() != 0;
  k.right = RightKey() != 0;
  k.up = UpKey() != 0;
  k.down = DownKey() != 0;
  k.space = SpaceKey() != 0;
  k.ctrl = ControlKey() != 0;
  k.time = TimerMilliseconds();
  return k;
}
void OpenDocument(const char* target) {
  if (CameraHookRecord().openDocument)
    CameraHookRecord().openDocument(target);
  else
    ExecuteFile(target, "", "", 0);
}
// Without the callback the answer is false, so a caller cannot tell a failed opening from a good
// one.
bool DocumentNotShown() { return CameraHookRecord().documentNotShown && CameraHookRecord().documentNotShown(); }
void PumpWait(int32_t milliseconds) {
  if (CameraHookRecord().pumpWait)
    CameraHookRecord().pumpWait(milliseconds);
  else
    WaitMilliseconds(milliseconds);
}

}  // namespace hook
}  // namespace game::map
