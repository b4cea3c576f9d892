/*
 * Gives stacks and cities their plates on the map: a box sized by ScaleForKind, textured with a
 * badge and set on ground or water by GetUnitBaseHeight. PlaceBadgePlate makes a new box and
 * shifts it with MoveAsideRandomly until IsObjectPlaceBlocked finds no obstacle, while
 * FitUnitObjectOnMap rescales an existing plate and seats the models on it. Plate sizes, moved
 * points and model scales also pass through gd::SharedScratch, so a caller must read them before
 * the next call that writes the same field.
 */
#include "game/map/scene/badges.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/loaded_units.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/unit_objects.h"

namespace game::map {
namespace {

namespace gd = game::data;

constexpr int kPlaceTries = 64;
constexpr int32_t kBadgeScratchBitmap = 1;
constexpr int32_t kNumberImageBase = 52;

bool Is(const char* kind, const char* name) { return kind && std::strcmp(kind, name) == 0; }
bool ValidProvince(int32_t p) { return p >= 0 && p < gd::kProvinceCount; }
bool ValidType(int32_t t) { return t >= 0 && t < gd::kUnitTypeCount; }

int32_t Holder(int32_t province) { return ValidProvince(province) ? gd::ProvinceTable[province].control : -1; }

bool BadgeObjectExists(int32_t object) { return object > 0 && ObjectExist(object) == 1; }

// An aircraft over the battle of its province while the battle runs.
bool InRunningBattle(int32_t province) {
  return gd::PhaseCode >= 51 && gd::PhaseCode <= 53 && province == gd::OrderExecutionState.battleProvince &&
         gd::OrderExecutionState.BattleSubState != 3;
}

// Turns a wanted length into the percentage ScaleObject takes: 18 on a box made 12 long gives 150.
// An unscaled length of zero gives 100, which avoids dividing by zero.
float Percent(float size, float unscaled) { return unscaled != 0.0f ? size * 100.0f / unscaled : 100.0f; }

}  // namespace

bool IsShipKind(const char* kind) {
  // The ship kinds are "CV", "BB", "CA", "DD", "Sub", "Transport", "MTB" and
  // "Mini-Sub": a moving plate asks every frame, so the first letter picks
  // the names to compare.
  if (!kind) return false;
  switch (kind[0]) {
    case 'C': return Is(kind, "CV") || Is(kind, "CA");
    case 'B': return Is(kind, "BB");
    case 'D': return Is(kind, "DD");
    case 'S': return Is(kind, "Sub");
    case 'T': return Is(kind, "Transport");
    case 'M': return Is(kind, "MTB") || Is(kind, "Mini-Sub");
    default: return false;
  }
}

// Three infantry where mapScale is 2 give b = (3 / 15 + 0.8) * 0.8 = 0.8, so the box is 12 wide,
// 18 high and 12 deep; elsewhere the extra 1.33 makes it about 16 by 24 by 16. Three ships where
// mapScale is 2 get 30 by 18 by 9. Province and cargo factors then apply to that result.
PlateSize ScaleForKind(const char* kind, int32_t size, int32_t province, uint8_t cargo, uint8_t carrier,
                       int32_t nation) {
  const bool city = Is(kind, "city");
  float b = city ? 2.1f : 0.8f;
  // A count outside 1-10 keeps the bare 0.8 and skips the map enlargement too, because both steps
  // sit in this branch.
  if (size >= 1 && size <= 10 && !city) {
    b = (static_cast<float>(size) / 15.0f + 0.8f) * b;
    const bool worldMap = gd::ScenarioIndex >= 0 && gd::ScenarioIndex < gd::kScenarioCount &&
                          gd::ScenarioTable[gd::ScenarioIndex].mapScale == 2;
    if (!worldMap) b = b * 1.33f;
  }
  float x = b * 15.0f;
  float y = city ? x : x * 1.5f;
  float z = x;
  const bool ship = IsShipKind(kind);
  if (ship) {
    x = x * 2.5f;
    z = z * 0.75f;
  }
  float lift = 2.0f;
  if (ValidProvince(province)) {
    const gd::ProvinceRecord& p = gd::ProvinceTable[province];
    // provUnitSize is a percentage: 80 turns a 12 by 18 by 12 box into 9.6 by 14.4 by 9.6. Zero or
    // less means no adjustment, so the plate does not collapse.
    if (p.provUnitSize > 0) {
      const float f = static_cast<float>(p.provUnitSize);
      x = x * f / 100.0f;
      y = y * f / 100.0f;
      z = z * f / 100.0f;
    }
    float factor = 1.0f;
    // On land whose holder is not at war with the nation, cargo is tested before ship, so a
    // carried ship shrinks to 0.66 and not to 0.5. At sea or on hostile land a ship that is not
    // cargo keeps its size, and cargo is halved unless the carrier flag is set.
    if (p.terrain != 0 && !gd::NationsAtWar(p.control, nation)) {
      if (cargo == 1) {
        factor = 0.66f;
        lift = 3.0f;
      } else if (ship) {
        factor = 0.5f;
        lift = 3.5f;
      }
    } else if (cargo == 1 && carrier != 1) {
      factor = 0.5f;
      lift = 3.0f;
    }
    x *= factor;
    y *= factor;
    z *= factor;
  }
  const PlateSize plate{lift, x, y, z};
  gd::SharedScratch.plate[0] = lift;
  gd::SharedScratch.plate[1] = x;
  gd::SharedScratch.plate[2] = y;
  gd::SharedScratch.plate[3] = z;
  return plate;
}

PlateSize ScaleUnitForKind(const char* kind, int32_t size, int32_t province, int32_t carriedBy, int32_t unitType,
                           int32_t nation) {
  const uint8_t cargo = carriedBy >= 0 ? 1 : 0;
  const uint8_t carrier = cargo && ValidType(unitType) && gd::UnitTypeTable[unitType].carrier ? 1 : 0;
  return ScaleForKind(kind, size, province, cargo, carrier, nation);
}

// Draws the image and the number onto a scratch bitmap and grabs the result as a new image. The
// number is pasted flush right at row 6, where the grab starts, so it ends up on the badge's top
// edge: on a 64 wide image a 16 wide number starts at column 48. If the number picture is missing,
// the badge is made without it.
int32_t ComposeBadgeImage(int32_t image, int32_t slot, int32_t count) {
  if (count < 1 || count > 10 || ImageExists(image) != 1) return image;
  const int32_t number = kNumberImageBase + count;
  const int32_t width = ImageWidth(image), height = ImageHeight(image);
  if (BitmapExists(kBadgeScratchBitmap) == 1) DeleteBitmap(kBadgeScratchBitmap);
  CreateBitmap(kBadgeScratchBitmap, width, height);
  SetCurrentBitmap(kBadgeScratchBitmap);
  PasteImage(image, 0, 0, 1);
  if (ImageExists(number) == 1) PasteImage(number, width - ImageWidth(number), 6, 1);
  const int32_t badge = kBadgeImageBase + slot;
  if (ImageExists(badge) == 1) DeleteImage(badge);
  GetImageNoFlag(badge, 0, 6, width, height - 6);
  SetCurrentBitmap(0);
  DeleteBitmap(kBadgeScratchBitmap);
  return badge;
}

void PlaceBadgePlate(int32_t object, int32_t image, float x, float, float z, int32_t terrain, const char* kind,
                     int32_t size, int32_t province, uint8_t cargo, uint8_t carrier, int32_t nation) {
  const PlateSize plate = ScaleForKind(kind, size, province, cargo, carrier, nation);
  if (ObjectExist(object) == 1) DeleteObject(object);
  MakeObjectBox(object, plate.x, plate.y, plate.z);
  TextureObject(object, image);
  float base = GetUnitBaseHeight(terrain, x, z, kind, plate.y);
  const bool movable = !Is(kind, "city") && province >= 0;
  // The check measures the object where it stands, so positioning comes before it in each round.
  // After 64 moves the plate is positioned once more and left there.
  for (int tries = 0;; ++tries) {
    PositionObject(object, x, base + plate.lift, z);
    // A crowded province or neighbourhood leaves the plate at its last try.
    if (!movable || tries >= kPlaceTries || IsObjectPlaceBlocked(object, province) == 0) break;
    MoveAsideRandomly(x, z, plate.x, plate.z, terrain);
    // MoveAsideRandomly hands its point back through the scratch, and the next round must start
    // from it. The base height is looked up again, because the ground at the new point may differ.
    x = gd::SharedScratch.position[0];
    z = gd::SharedScratch.position[2];
    base = GetUnitBaseHeight(terrain, x, z, kind, plate.y);
  }
  ShowObject(object);
}

// Sinks the plate by a share of its height. With ground 10, height 20 and water level 0, a city
// gets 10 - 4 + 3 = 9 and a ship or other unit 10 - 4.5 = 5.5; over a sea bed at -40 they get -10,
// -5 and 0.
float GetUnitBaseHeight(int32_t terrain, float x, float z, const char* kind, float height) {
  const float ground = SceneObjectHooks().terrainGroundHeight(terrain, x, z);
  if (Is(kind, "city")) return std::max(ground - height * 0.2f + 3.0f, gd::WaterLevel - 10.0f);
  if (IsShipKind(kind)) return std::max(ground - height * 0.225f, gd::WaterLevel - 5.0f);
  return std::max(ground - height * 0.225f, gd::WaterLevel);
}

float PlaceMarkerOnObject(int32_t base, int32_t marker, int32_t, int32_t mode) {
  if (base < 1 || marker < 1 || ObjectExist(base) != 1 || ObjectExist(marker) != 1) return 0.0f;
  const float half = SceneObjectHooks().objectSize(base, 1, true) / 2.0f;
  if (mode == 1) PositionObject(marker, ObjectPositionX(base), ObjectPositionY(base) + half, ObjectPositionZ(base));
  return half;
}

int32_t IsObjectPlaceBlocked(int32_t object, int32_t province) {
  if (!BadgeObjectExists(object)) return 0;
  const MapArea area = SceneObjectHooks().mapArea();
  const float x = ObjectPositionX(object), z = ObjectPositionZ(object);
  if (x < area.xMin + 10.0f || x > area.xMax - 10.0f || z < area.zMin + 10.0f || z > area.zMax - 10.0f) return 1;
  if (!ValidProvince(province)) return 0;
  // Returns at the first hit in one province: stack plates, then cities, then bridges and coastal
  // guns. The object may be listed here itself; ObjectsOverlap gives 0 for an object against
  // itself, so it does not block its own place.
  auto testProvince = [object](int32_t p) -> int32_t {
    for (int32_t side = 0; side < gd::kSideCount; ++side) {
      for (const gd::UnitSlot& s : gd::UnitSlotTable[p][side]) {
        if (s.numbers <= 0 || !BadgeObjectExists(s.markerObject)) continue;
        if (int32_t hit = ObjectsOverlap(object, s.markerObject, 0)) return hit;
      }
    }
    for (int32_t c : gd::ProvinceCityTable[p]) {
      if (c < 0 || c >= gd::kCityCount || !BadgeObjectExists(gd::CityTable[c].badgeObject)) continue;
      if (int32_t hit = ObjectsOverlap(object, gd::CityTable[c].badgeObject, 0)) return hit;
    }
    const gd::ProvinceObjectRecord& r = gd::ProvinceObjectTable[p];
    for (int32_t i = 0; i < gd::kProvinceObjectSlots; ++i) {
      if (!BadgeObjectExists(r.object[i]) || (r.kind[i] != gd::kObjectBridge && r.kind[i] != gd::kObjectCoastalGun)) continue;
      if (int32_t hit = ObjectsOverlap(object, r.object[i], r.kind[i])) return hit;
    }
    return 0;
  };
  if (int32_t hit = testProvince(province)) return hit;
  for (const gd::PathRecord& link : gd::PathTable[province]) {
    if (link.distance <= 0 || !ValidProvince(link.province)) continue;
    // A neighbour without a map marker is passed over together with its stacks and cities.
    if (gd::ProvinceTable[link.province].markerObject <= 0) continue;
    if (int32_t hit = testProvince(link.province)) return hit;
  }
  return 0;
}

// Compares centre distances with the sum of half sizes on the three axes. The test is strict: two
// boxes 12 wide whose centres are 12 apart touch but do not overlap.
int32_t ObjectsOverlap(int32_t object, int32_t other, int32_t otherKind) {
  if (object == other || !BadgeObjectExists(object) || !BadgeObjectExists(other)) return 0;
  ObjectSceneHooks& h = SceneObjectHooks();
  const float ax = h.objectSize(object, 0, true) / 2.0f, ay = h.objectSize(object, 1, true) / 2.0f,
              az = h.objectSize(object, 2, true) / 2.0f;
  float bx = h.objectSize(other, 0, true) / 2.0f, by = h.objectSize(other, 1, true) / 2.0f,
        bz = h.objectSize(other, 2, true) / 2.0f;
  if (otherKind == 1 || otherKind == 2) {
    // fmod keeps the sign of its argument, so -90 needs the 360 added to become 270 and fall into
    // the sideways range.
    float angle = std::fmod(ObjectAngleY(other), 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    auto within = [angle](float lo, float hi) { return angle >= lo && angle <= hi; };
    // Boxes are compared along the map axes, so a turned object needs adjusted half sizes. Near a
    // diagonal, such as 45, the depth takes the width's value; nearly sideways, such as 90, width
    // and depth trade places; at 10 they stay as measured.
    if (within(30, 60) || within(120, 150) || within(210, 240) || within(300, 330)) {
      bz = bx;
    } else if ((angle > 60 && angle < 120) || (angle > 240 && angle < 300)) {
      std::swap(bx, bz);
    }
  }
  const bool overlap = std::fabs(ObjectPositionX(object) - ObjectPositionX(other)) < ax + bx &&
                       std::fabs(ObjectPositionZ(object) - ObjectPositionZ(other)) < az + bz &&
                       std::fabs(ObjectPositionY(object) - ObjectPositionY(other)) < ay + by;
  return overlap ? other : 0;
}

void MoveAsideRandomly(float x, float z, float spreadX, float spreadZ, int32_t terrain) {
  const MapArea area = SceneObjectHooks().mapArea();
  // An area 20 or less across has no point 10 inside both edges: the walk
  // then ends after its last try where it stands.
  for (int tries = 0; tries < kPlaceTries; ++tries) {
    x = x + static_cast<float>(RandomInteger(static_cast<int32_t>(spreadX))) - spreadX / 2.0f;
    z = z + static_cast<float>(RandomInteger(static_cast<int32_t>(spreadZ))) - spreadZ / 2.0f;
    if (area.xMin < x - 10.0f && area.xMax > x + 10.0f && area.zMin < z - 10.0f && area.zMax > z + 10.0f) break;
    // A point too near an edge is set 20 inside it and the loop goes round again, so it takes
    // another random step before it can be accepted.
    if (area.xMin > x - 10.0f) x = area.xMin + 20.0f;
    if (area.xMax < x + 10.0f) x = area.xMax - 20.0f;
    if (area.zMin > z - 10.0f) z = area.zMin + 20.0f;
    if (area.zMax < z + 10.0f) z = area.zMax - 20.0f;
  }
  gd::SharedScratch.position[0] = x;
  gd::SharedScratch.position[1] = SceneObjectHooks().terrainGroundHeight(terrain, x, z);
  gd::SharedScratch.position[2] = z;
}

// A nation's pictures follow one another by count: 1 gives the first, 3 the third, and 14 is
// treated as 10. The 0 for an unknown nation makes FitUnitObjectOnMap keep the old texture.
int32_t UnitBadgeImage(int32_t nation, int32_t count) {
  if (nation < 0 || nation >= gd::kNationCount) return 0;
  // Counts outside 1-10 would reach the next nation's pictures.
  return gd::NationTable[nation].nationInsigniaImage + std::clamp(count, 1, 10) - 1;
}

// The steps build on each other: the plate is scaled first, its new height then decides how high
// it stands, and the models are seated last, on the moved plate.
void FitUnitObjectOnMap(int32_t nation, int32_t count, int32_t plate, int32_t unitType, int32_t model,
                        int32_t secondModel, int32_t province, int32_t, int32_t carriedBy) {
  if (!ValidType(unitType)) return;
  const gd::UnitTypeRecord& type = gd::UnitTypeTable[unitType];
  ObjectSceneHooks& h = SceneObjectHooks();
  const bool plateExists = BadgeObjectExists(plate);
  const int32_t badge = UnitBadgeImage(nation, count);
  if (plateExists && badge > 0 && ImageExists(badge) == 1) TextureObject(plate, badge);

  const PlateSize size = ScaleUnitForKind(type.category, count, province, carriedBy, unitType, nation);
  // The percentages refer to the unscaled size, so refitting the same stack again gives the same
  // plate and does not pile scale on scale.
  const float sx = Percent(size.x, h.objectSize(plate, 0, false));
  float sy = Percent(size.y, h.objectSize(plate, 1, false));
  const float sz = Percent(size.z, h.objectSize(plate, 2, false));
  const bool aircraft = type.unitClass >= 30 && type.unitClass <= 49;
  const bool overEnemy = gd::NationsAtWar(nation, Holder(province)) || InRunningBattle(province);
  // A moving aircraft plate is flattened to a third of its height, except while landing at a place
  // that is not hostile.
  if (aircraft && h.isMovingPlate(plate) && (!h.airLanding() || overEnemy)) sy = sy / 3.0f;
  if (plateExists) ScaleObject(plate, sx, sy, sz);

  const float s = ComputeUnitModelScale(unitType, plate, 1.0f);
  // The result comes back in SharedScratch.scale and triple points straight into it, so nothing
  // that writes that field may run before both models are scaled.
  ComputeModelScaleTriple("unit", unitType, s, s, s);
  const float* triple = gd::SharedScratch.scale;
  if (BadgeObjectExists(model)) ScaleObject(model, triple[0], triple[1], triple[2]);
  if (BadgeObjectExists(secondModel)) ScaleObject(secondModel, triple[0], triple[1], triple[2]);

  if (plateExists) {
    float target = GetUnitBaseHeight(gd::ObjectNumberRanges[gd::kRangeTerrain], ObjectPositionX(plate),
                                     ObjectPositionZ(plate), type.category, h.objectSize(plate, 1, true)) +
                   2.0f;
    if (aircraft && overEnemy) target = target + kAirFlightHeight;
    // Moves by the difference to the present height, so a plate already at its target stays put.
    MoveObjectUp(plate, target - ObjectPositionY(plate));
  }
  PlaceMarkerOnObject(plate, model, 1, 1);
  PlaceMarkerOnObject(plate, secondModel, 1, 1);
}

void FitUnitSlotOnMap(int32_t province, int32_t side, int32_t slot) {
  if (!ValidProvince(province) || side < 0 || side >= gd::kSideCount || slot < 0 || slot >= gd::kSlotCount) return;
  const gd::UnitSlot& s = gd::UnitSlotTable[province][side][slot];
  FitUnitObjectOnMap(s.nation, s.numbers, s.markerObject, s.unitType, s.unitObject, s.secondMarkerObject, province,
                     side, s.carriedBy);
}

void RefreshBadges() {}

int32_t ObjectsCollide(int32_t object, int32_t other) {
  return SceneObjectHooks().objectCollision(object, other) != 0 ? other : 0;
}

}  // namespace game::map
