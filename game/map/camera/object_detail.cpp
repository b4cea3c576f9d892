/*
 * Decides, from the distance between the map camera and each province's marker object, whether
 * that province's cities, stacks, scenery and marker are shown. A pass measures each existing
 * marker, compares the result with the marker's present visibility and the stored distance, and
 * hands on only provinces that need switching. The helpers below then switch the objects, skipping
 * numbers with no object behind them. The stack of a running move is handled last, because the
 * province loop may have hidden it.
 */
#include "game/map/camera/object_detail.h"

#include <cmath>

#include "engine/commands/camera.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/object3d.h"
#include "game/data/flow_values.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/camera/map_camera.h"

namespace game::map {

uint8_t DetailInitialised = 0;

namespace {

constexpr float kTakenAsFar = 1000.0f;  // distance of a province kept shown behind the camera
constexpr int kSceneryPerProvince = 10;

bool Exists(int32_t object) { return object > 0 && ObjectExist(object); }

// The position of an object that exists, in one look-up.
void ReadPosition(int32_t object, float& x, float& y, float& z) {
  platform::math::Vec3 p{};
  if (!engine::object3d::ObjectPositionInto(object, p)) {
    x = y = z = 0.0f;
    return;
  }
  x = p.x;
  y = p.y;
  z = p.z;
}

void ShowOrHide(int32_t object, bool show) {
  if (!Exists(object)) return;
  if (show)
    ShowObject(object);
  else
    HideObject(object);
}

// The detailed model needs both nearness and a place in view; otherwise the second model stands
// in. A stack without a second model keeps its detailed one at whatever distance, so it does not
// shrink to a bare plate.
void UpdateStacks(const hook::ScreenTest& screen, int32_t province, bool shown, float distance) {
  for (int side = 0; side < data::kSideCount; ++side) {
    for (int slot = 0; slot < data::kSlotCount; ++slot) {
      data::UnitSlot& u = data::UnitSlotTable[province][side][slot];
      if (shown) {
        if (u.numbers < 1 || !Exists(u.markerObject)) continue;
        u.freshFlag = 1;
        ShowObject(u.markerObject);
        const bool model = Exists(u.unitObject);
        const bool second = Exists(u.secondMarkerObject);
        if (model && distance < kDetailNear && screen.ObjectInScreen(u.unitObject)) {
          ShowObject(u.unitObject);
          if (second) HideObject(u.secondMarkerObject);
        } else if (second) {
          ShowObject(u.secondMarkerObject);
          if (model) HideObject(u.unitObject);
        } else if (model) {
          ShowObject(u.unitObject);
        }
      } else {
        if (u.numbers <= 0 || !Exists(u.markerObject)) continue;
        HideObject(u.markerObject);
        ShowOrHide(u.unitObject, false);
        ShowOrHide(u.secondMarkerObject, false);
        u.freshFlag = 0;
      }
    }
  }
}

void UpdateProvince(const hook::ScreenTest& screen, int32_t province, bool shown, float distance) {
  for (int k = 0; k < data::kCitiesPerProvince; ++k) {
    const int32_t city = data::ProvinceCityTable[province][k];
    if (city < 0 || city >= data::kCityCount) continue;
    // A city without a badge object is skipped whole, its building included.
    if (!Exists(data::CityTable[city].badgeObject)) continue;
    ShowOrHide(data::CityTable[city].badgeObject, shown);
    ShowOrHide(data::CityBuildingTable[city].buildingObject, shown);
  }
  UpdateStacks(screen, province, shown, distance);
  for (int k = 0; k < kSceneryPerProvince; ++k) ShowOrHide(hook::SceneryObject(province, k), shown);
  // The next pass reads this marker's visibility as the province's present state, so it must
  // switch together with the rest.
  ShowOrHide(data::ProvinceTable[province].markerObject, shown);
}

}  // namespace

void UpdateProvinceObjectDetail() {
  const float range = OnWorldMap() ? kDetailRangeWorld : kDetailRangeRegion;
  const int32_t camera = data::MapCameraId;
  const float cx = CameraPositionX(camera), cy = CameraPositionY(camera), cz = CameraPositionZ(camera);
  // Showing and hiding objects moves no camera: one view serves the pass.
  const hook::ScreenTest screen;
  for (int32_t p = 0; p < data::kProvinceCount; ++p) {
    data::ProvinceRecord& province = data::ProvinceTable[p];
    const int32_t object = province.markerObject;
    if (!Exists(object)) continue;
    float ox, oy, oz;
    ReadPosition(object, ox, oy, oz);
    const float dx = ox - cx;
    const float dy = oy - cy;
    const float dz = oz - cz;
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const bool visibleNow = hook::ObjectVisible(object) != 0;
    bool shown = false;
    if (d < range) {
      if (d < kDetailClose || screen.PlacedObjectInScreen(object, ox, oy, oz)) {
        // With a range of 1320, a visible province 600 away but out of view stays shown if the
        // frame rate allows; at 700 it is past the half range of 660 and is hidden.
        shown = true;
      } else if (d < range / 2.0f && visibleNow && data::AverageFps >= kDetailKeepRate) {
        shown = true;
        // A province last stored at 400 thus changes to the far band when it leaves the view,
        // which forces an update of its stacks.
        d = kTakenAsFar;  // its stacks get their simpler models
      }
    }
    // The first pass skips this shortcut, as neither visibility nor stored distance can be relied
    // on yet. Later, a shown province moving from 600 to 900 is left alone, while one going from
    // 480 to 520 crosses the band and is updated.
    if (DetailInitialised) {
      const bool sameBand = (d <= kDetailNear) == (province.cameraDistance <= kDetailNear);
      if ((!shown && !visibleNow) || (shown && visibleNow && sameBand)) {
        province.cameraDistance = d;
        continue;
      }
    }
    province.cameraDistance = d;
    UpdateProvince(screen, p, shown, d);
  }
  const MovingStack moving = hook::CurrentMovingStack();
  if (moving.animation > 0 && moving.plate > 0 && moving.model > 0) {
    ShowOrHide(moving.plate, true);
    ShowOrHide(moving.model, true);
    ShowOrHide(moving.second, false);
  }
  DetailInitialised = 1;
}

}  // namespace game::map
