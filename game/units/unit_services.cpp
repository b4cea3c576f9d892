/*
 * Forwards the unit code's calls to replaceable services held in one shared set. Each wrapper
 * tests its entry, so an empty one leads to a neutral result, no action, or a built-in fallback.
 * SetUnitServices swaps the whole set at once, and later calls use the new one. Wrappers that may
 * change how stacks look or what is on screen call SettleReachLighting first, even when their
 * service is empty; plain queries and sound calls do not.
 */
#include "game/units/unit_services.h"

#include <cmath>
#include <utility>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "game/data/loaded_units.h"
#include "game/data/tables.h"
#include "game/units/province_owner.h"
#include "game/units/units_in_reach.h"

namespace game::units {

namespace {
// At namespace scope, not in the accessor: a frame asks for a service
// thousands of times, and a local static pays its guard at every call.
UnitServices services;
UnitServices& Services() { return services; }
}  // namespace

// Replaces every entry, so a service left empty in the new set is gone even if it was set before.
// To change just one, copy CurrentUnitServices, alter the copy and pass it back.
void SetUnitServices(UnitServices services) { Services() = std::move(services); }
// The reference is to the live set, so its contents change with the next SetUnitServices.
const UnitServices& CurrentUnitServices() { return Services(); }

int32_t NationRelation(int32_t row, int32_t column) {
  // Alliance is tested first and wins if both tests should hold. The result is 1 for allied, 2 for
  // at war and 0 for neither; the placement code compares with 2 to let aircraft hover.
  if (data::NationsAllied(row, column)) return 1;
  if (data::NationsAtWar(row, column)) return 2;
  return 0;
}

namespace svc {

// What lights, dims, refits or retextures a stack, shows the screen or runs
// province events first settles the lighting waiting reach searches owe: the
// stacks then change in the order the searches one by one would have left.

void HighlightUnitSlotObjects(int32_t province, int32_t side, int32_t slot) {
  // Must come before the service call: lighting settled afterwards could overwrite the highlight
  // just applied.
  SettleReachLighting();
  if (Services().highlightUnitSlotObjects) Services().highlightUnitSlotObjects(province, side, slot);
}
void DimUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t clear) {
  SettleReachLighting();
  if (Services().dimUnitSlotObjects) Services().dimUnitSlotObjects(province, side, slot, clear);
}
void FitUnitObjectOnMap(int32_t nation, int32_t count, int32_t plate, int32_t unitType, int32_t model,
                        int32_t second, int32_t province, int32_t side, int32_t carriedBy) {
  SettleReachLighting();
  if (Services().fitUnitObjectOnMap)
    Services().fitUnitObjectOnMap(nation, count, plate, unitType, model, second, province, side, carriedBy);
}
float PlaceMarkerOnObject(int32_t base, int32_t object, int32_t slot, int32_t mode) {
  return Services().placeMarkerOnObject ? Services().placeMarkerOnObject(base, object, slot, mode) : 0.0f;
}
StackObjects PlaceUnitObjects(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count,
                              int32_t unitType, float x, float y, float z, float scale, uint8_t cargo,
                              StackObjects reuse) {
  SettleReachLighting();
  // Without a service the result is an empty StackObjects, not the objects passed in reuse.
  if (!Services().placeUnitObjects) return {};
  return Services().placeUnitObjects(province, side, slot, nation, count, unitType, x, y, z, scale, cargo, reuse);
}
KindScale ScaleForKind(const char* kind, int32_t size, int32_t province, uint8_t cargo, uint8_t carrier,
                       int32_t nation) {
  if (!Services().scaleForKind) return {};
  return Services().scaleForKind(kind, size, province, cargo, carrier, nation);
}
KindScale ScaleUnitForKind(const char* kind, int32_t size, int32_t province, int32_t carriedBy, int32_t unitType,
                           int32_t nation) {
  // A service for whole units takes precedence. Without one, the two flags are derived here and
  // the call goes to the simpler ScaleForKind.
  if (Services().scaleUnitForKind) return Services().scaleUnitForKind(kind, size, province, carriedBy, unitType, nation);
  const uint8_t cargo = carriedBy >= 0 ? 1 : 0;
  // The carrier flag is set only for a stack that is itself carried. With carriedBy -1 both flags
  // are 0; with carriedBy 3 cargo is 1, and carrier follows the type's table entry. The range test
  // must precede the table access.
  const uint8_t carrier =
      cargo && unitType >= 0 && unitType < data::kUnitTypeCount && data::UnitTypeTable[unitType].carrier ? 1 : 0;
  return ScaleForKind(kind, size, province, cargo, carrier, nation);
}
float GetUnitBaseHeight(int32_t terrain, float x, float z, const char* kind, float plateHeight) {
  // With no service PlaceUnitModel ends up at a height of 2, its own margin on top of this 0.
  return Services().getUnitBaseHeight ? Services().getUnitBaseHeight(terrain, x, z, kind, plateHeight) : 0.0f;
}
Point3 MoveAsideRandomly(float x, float z, float spreadX, float spreadZ, int32_t terrain) {
  return Services().moveAsideRandomly ? Services().moveAsideRandomly(x, z, spreadX, spreadZ, terrain) : Point3{};
}
int32_t IsObjectPlaceBlocked(int32_t object, int32_t province) {
  // 0 means the place is free, so without a service PlaceUnitObject stops after its first test and
  // keeps the settled point.
  return Services().isObjectPlaceBlocked ? Services().isObjectPlaceBlocked(object, province) : 0;
}
int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) {
  return Services().composeBadgeImage ? Services().composeBadgeImage(image, slot, count) : 0;
}
// Ground and water are both 0 when neither service is set. Neither is then above the other, so
// IsPlacementCellSuitable accepts each cell in a valid province.
float GroundHeight(float x, float z) { return Services().groundHeight ? Services().groundHeight(x, z) : 0.0f; }
float MapWaterLevel() { return Services().mapWaterLevel ? Services().mapWaterLevel() : 0.0f; }
float MapTerrainWidth() { return Services().mapTerrainWidth ? Services().mapTerrainWidth() : 0.0f; }
Point3 ObjectSize(int32_t object) { return Services().objectSize ? Services().objectSize(object) : Point3{}; }
float ObjectHeight(int32_t object) {
  // Falls back to the y of ObjectSize, which goes through its own service, so setting objectSize
  // alone is enough for heights.
  return Services().objectHeight ? Services().objectHeight(object) : ObjectSize(object).y;
}
int32_t ObjectInScreen(int32_t object) { return Services().objectInScreen ? Services().objectInScreen(object) : 0; }
int32_t ObjectScreenX(int32_t object) { return Services().objectScreenX ? Services().objectScreenX(object) : 0; }
int32_t ObjectScreenY(int32_t object) { return Services().objectScreenY ? Services().objectScreenY(object) : 0; }
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (Services().drawLine)
    Services().drawLine(x1, y1, x2, y2);
  else
    ::DrawLine(x1, y1, x2, y2);
}
// Screen sizes fall back to the engine's commands instead of 0, so they work without any service
// set.
int32_t ScreenWidth() { return Services().screenWidth ? Services().screenWidth() : ::ScreenWidth(); }
int32_t ScreenHeight() { return Services().screenHeight ? Services().screenHeight() : ::ScreenHeight(); }
void ShowInfoBox(char kind, int32_t sound, const char* text, const char* button1, const char* button2) {
  // Settled first so that the stacks are in their final state while the box is on screen.
  SettleReachLighting();
  if (Services().showInfoBox) Services().showInfoBox(kind, sound, text, button1, button2);
}
void UpdateProvinceCityObjects(int32_t province, int32_t buildingType) {
  SettleReachLighting();
  if (Services().updateProvinceCityObjects) Services().updateProvinceCityObjects(province, buildingType);
}
void RunProvinceEvents(int32_t province, int32_t oldHolder, int32_t newHolder) {
  // Events may alter stacks, so lighting still owed is applied before they run.
  SettleReachLighting();
  if (Services().runProvinceEvents) Services().runProvinceEvents(province, oldHolder, newHolder);
}

float GetDistance3D(float x1, float y1, float z1, float x2, float y2, float z2) {
  if (Services().getDistance3D) return Services().getDistance3D(x1, y1, z1, x2, y2, z2);
  // Straight-line distance: from (0, 0, 0) to (2, 3, 6) it is the root of 4 + 9 + 36, which is 7.
  const float dx = x2 - x1, dy = y2 - y1, dz = z2 - z1;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}
bool MapTerrainBounds(float& x, float& z, float& width, float& depth) {
  // Zeroed first, so the caller gets defined values even without a service. Only the width decides
  // the result: at 0 the bounds count as unknown, whatever the depth.
  x = z = width = depth = 0.0f;
  if (Services().mapTerrainBounds) Services().mapTerrainBounds(x, z, width, depth);
  return width > 0.0f;
}
void PlayObjectSound(int32_t object, int32_t sound, int32_t volumeOffset, uint8_t loop) {
  if (Services().playObjectSound) Services().playObjectSound(object, sound, volumeOffset, loop);
}
void SetSoundPositionReplicated(int32_t sound, float x, float y, float z) {
  if (Services().setSoundPositionReplicated) Services().setSoundPositionReplicated(sound, x, y, z);
}
void StopObjectSound(int32_t sound) {
  if (Services().stopObjectSound) Services().stopObjectSound(sound);
}
// Without a service nothing counts as loaded; the same holds for images below.
int32_t SoundLoaded(int32_t sound) { return Services().soundLoaded ? Services().soundLoaded(sound) : 0; }
int32_t ImageLoaded(int32_t image) { return Services().imageLoaded ? Services().imageLoaded(image) : 0; }
void TextureObject(int32_t object, int32_t image) {
  SettleReachLighting();
  if (Services().textureObject) Services().textureObject(object, image);
}
void ShowStatusBox(int32_t kind) {
  SettleReachLighting();
  if (Services().showStatusBox) Services().showStatusBox(kind);
}
void BuildPhaseTitleText() {
  if (Services().buildPhaseTitleText) Services().buildPhaseTitleText();
}
void MapCameraView(float position[3], float angles[3]) {
  // Both arrays are cleared before the service runs, so a caller without one reads a view at the
  // origin with zero angles, not leftover values. Each array must have room for three floats.
  for (int i = 0; i < 3; ++i) position[i] = angles[i] = 0.0f;
  if (Services().mapCameraView) Services().mapCameraView(position, angles);
}
void SetMapCameraView(const float position[3], const float angles[3]) {
  if (Services().setMapCameraView) Services().setMapCameraView(position, angles);
}
void ShiftMapCamera(float dx) {
  if (Services().shiftMapCamera) Services().shiftMapCamera(dx);
}
void ViewObjectForPhase(int32_t camera, int32_t object) {
  SettleReachLighting();
  if (Services().viewObjectForPhase) Services().viewObjectForPhase(camera, object);
}
void MoveSkyWithCamera() {
  if (Services().moveSkyWithCamera) Services().moveSkyWithCamera();
}
void WaitMilliseconds(int32_t ms) {
  // The wait holds up the caller, so owed lighting is settled now and not left until afterwards.
  SettleReachLighting();
  if (Services().waitMilliseconds)
    Services().waitMilliseconds(ms);
  else
    ::WaitMilliseconds(ms);
}
void FaceUnitTowardsEnemy(int32_t province, int32_t side, int32_t slot) {
  if (Services().faceUnitTowardsEnemy) Services().faceUnitTowardsEnemy(province, side, slot);
}
void BrightenUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t active) {
  SettleReachLighting();
  if (Services().brightenUnitSlotObjects) Services().brightenUnitSlotObjects(province, side, slot, active);
}
void UpdateFitnessForEvent(int32_t nation, int32_t weightSet, int32_t province, int32_t success, int32_t attack,
                           int32_t strength1, int32_t strength2, int32_t strength3, int32_t strength4) {
  if (Services().updateFitnessForEvent)
    Services().updateFitnessForEvent(nation, weightSet, province, success, attack, strength1, strength2, strength3,
                                     strength4);
}
void ChangeProvinceOwner(int32_t province, int32_t holder, uint8_t events) {
  SettleReachLighting();
  if (Services().changeProvinceOwner)
    Services().changeProvinceOwner(province, holder, events);
  else
    units::ChangeProvinceOwner(province, holder, events);
}
}  // namespace svc
}  // namespace game::units
