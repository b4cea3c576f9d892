#include "game/units/unit_services.h"

#include <utility>

#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "game/data/loaded_units.h"
#include "game/data/tables.h"

namespace game::units {

namespace {
UnitServices& Services() {
  static UnitServices services;
  return services;
}
}  // namespace

void SetUnitServices(UnitServices services) { Services() = std::move(services); }
const UnitServices& CurrentUnitServices() { return Services(); }

int32_t NationRelation(int32_t row, int32_t column) {
  if (data::NationsAllied(row, column)) return 1;
  if (data::NationsAtWar(row, column)) return 2;
  return 0;
}

namespace svc {

void HighlightUnitSlotObjects(int32_t province, int32_t side, int32_t slot) {
  if (Services().highlightUnitSlotObjects) Services().highlightUnitSlotObjects(province, side, slot);
}
void DimUnitSlotObjects(int32_t province, int32_t side, int32_t slot, uint8_t clear) {
  if (Services().dimUnitSlotObjects) Services().dimUnitSlotObjects(province, side, slot, clear);
}
void FitUnitObjectOnMap(int32_t nation, int32_t count, int32_t plate, int32_t unitType, int32_t model,
                        int32_t second, int32_t province, int32_t side, int32_t carriedBy) {
  if (Services().fitUnitObjectOnMap)
    Services().fitUnitObjectOnMap(nation, count, plate, unitType, model, second, province, side, carriedBy);
}
float PlaceMarkerOnObject(int32_t base, int32_t object, int32_t slot, int32_t mode) {
  return Services().placeMarkerOnObject ? Services().placeMarkerOnObject(base, object, slot, mode) : 0.0f;
}
StackObjects PlaceUnitObjects(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count,
                              int32_t unitType, float x, float y, float z, float scale, uint8_t cargo,
                              StackObjects reuse) {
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
  if (Services().scaleUnitForKind) return Services().scaleUnitForKind(kind, size, province, carriedBy, unitType, nation);
  const uint8_t cargo = carriedBy >= 0 ? 1 : 0;
  const uint8_t carrier =
      cargo && unitType >= 0 && unitType < data::kUnitTypeCount && data::UnitTypeTable[unitType].carrier ? 1 : 0;
  return ScaleForKind(kind, size, province, cargo, carrier, nation);
}
float GetUnitBaseHeight(int32_t terrain, float x, float z, const char* kind, float plateHeight) {
  return Services().getUnitBaseHeight ? Services().getUnitBaseHeight(terrain, x, z, kind, plateHeight) : 0.0f;
}
Point3 MoveAsideRandomly(float x, float z, float spreadX, float spreadZ, int32_t terrain) {
  return Services().moveAsideRandomly ? Services().moveAsideRandomly(x, z, spreadX, spreadZ, terrain) : Point3{};
}
int32_t IsObjectPlaceBlocked(int32_t object, int32_t province) {
  return Services().isObjectPlaceBlocked ? Services().isObjectPlaceBlocked(object, province) : 0;
}
int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) {
  return Services().composeBadgeImage ? Services().composeBadgeImage(image, slot, count) : 0;
}
float GroundHeight(float x, float z) { return Services().groundHeight ? Services().groundHeight(x, z) : 0.0f; }
float MapWaterLevel() { return Services().mapWaterLevel ? Services().mapWaterLevel() : 0.0f; }
float MapTerrainWidth() { return Services().mapTerrainWidth ? Services().mapTerrainWidth() : 0.0f; }
Point3 ObjectSize(int32_t object) { return Services().objectSize ? Services().objectSize(object) : Point3{}; }
int32_t ObjectInScreen(int32_t object) { return Services().objectInScreen ? Services().objectInScreen(object) : 0; }
int32_t ObjectScreenX(int32_t object) { return Services().objectScreenX ? Services().objectScreenX(object) : 0; }
int32_t ObjectScreenY(int32_t object) { return Services().objectScreenY ? Services().objectScreenY(object) : 0; }
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (Services().drawLine)
    Services().drawLine(x1, y1, x2, y2);
  else
    ::DrawLine(x1, y1, x2, y2);
}
int32_t ScreenWidth() { return Services().screenWidth ? Services().screenWidth() : ::ScreenWidth(); }
int32_t ScreenHeight() { return Services().screenHeight ? Services().screenHeight() : ::ScreenHeight(); }
void ShowInfoBox(char kind, int32_t sound, const char* text, const char* button1, const char* button2) {
  if (Services().showInfoBox) Services().showInfoBox(kind, sound, text, button1, button2);
}
void UpdateProvinceCityObjects(int32_t province, int32_t buildingType) {
  if (Services().updateProvinceCityObjects) Services().updateProvinceCityObjects(province, buildingType);
}
void RunProvinceEvents(int32_t province, int32_t oldHolder, int32_t newHolder) {
  if (Services().runProvinceEvents) Services().runProvinceEvents(province, oldHolder, newHolder);
}

}  // namespace svc
}  // namespace game::units
