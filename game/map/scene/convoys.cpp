/*
 * Creates and turns unit objects on the map. BuildMapUnitObjects fills the city lists and makes
 * the objects of side 0 stacks, PlaceConvoyObjects makes a flagged cube with a transport model,
 * PlaceModelObject creates a single scaled model, and FaceUnitTowardsEnemy turns a stack's models.
 * Convoy object numbers come from gd::ObjectNumberRanges; points, scales and created numbers
 * travel in gd::SharedScratch and must be read right after the call. The last functions turn
 * points into areas and tiles, measure stack distances and read text.
 */
#include "game/map/scene/convoys.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/commands/file.h"
#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/loaded_units.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/scenery.h"
#include "game/map/scene/unit_objects.h"
#include "platform/data_error.h"

namespace game::map {
namespace {

namespace gd = game::data;

// ComposeBadgeImage adds its own base, so convoy 2 gets image 520 + 670 + 2 = 1192.
constexpr int32_t kConvoyBadgeSlot = 670;
constexpr int kCountedTextLimit = 127;

bool ConvoyIs(const char* a, const char* b) { return a && std::strcmp(a, b) == 0; }
bool ConvoyProvince(int32_t p) { return p >= 0 && p < gd::kProvinceCount; }
bool ConvoyType(int32_t t) { return t >= 0 && t < gd::kUnitTypeCount; }
bool ConvoyModelRow(int32_t row) { return row >= 0 && row < gd::kModelCount; }
bool ConvoyExists(int32_t object) { return object > 0 && ObjectExist(object) == 1; }
bool Major(int32_t nation) { return nation >= 0 && nation < gd::kMajorCount; }

// The first number from `from` up that holds no object; the running counter follows.
int32_t FreeFrom(int32_t from) {
  // The search starts at 1 or higher. The result is not reserved: until an object is made under
  // it, a second call with the same start returns the same number.
  int32_t n = std::max(from, 1);
  while (ObjectExist(n) == 1) ++n;
  // The counter is raised but not lowered: from 900 a result of 905 sets it to 905, while 850
  // leaves it at 900.
  if (gd::ObjectNumberRanges[gd::kRangeCounter] < n) gd::ObjectNumberRanges[gd::kRangeCounter] = n;
  return n;
}

bool IsShipMovement(int32_t code) { return code == 2 || code == 6; }

void TurnBoth(int32_t model, int32_t second, float heading) {
  if (ConvoyExists(model)) YRotateObject(model, heading);
  if (ConvoyExists(second)) YRotateObject(second, heading);
}

}  // namespace

// The city lists come first, because the production pass at the end looks cities up in them. That
// pass replaces province numbers in the queue by city numbers, so a second run on the same queue
// would take cities for provinces.
void BuildMapUnitObjects() {
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (int32_t& c : gd::ProvinceCityTable[p]) c = -1;
  for (int32_t c = 0; c < gd::kCityCount; ++c) {
    const gd::CityRecord& city = gd::CityTable[c];
    // Cities with a name of at most one character are left out, as are those whose province's list
    // has no free entry.
    if (!ConvoyProvince(city.province) || std::strlen(city.nameEngl) <= 1) continue;
    for (int32_t& entry : gd::ProvinceCityTable[city.province]) {
      if (entry < 0) {
        entry = c;
        break;
      }
    }
  }

  ObjectSceneHooks& hooks = SceneObjectHooks();
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    for (int32_t k = 0; k < gd::kSlotCount; ++k) {
      gd::UnitSlot& s = gd::UnitSlotTable[p][0][k];
      if (s.numbers <= 0 || !Major(s.nation) || !ConvoyType(s.unitType)) continue;
      const gd::UnitTypeRecord& type = gd::UnitTypeTable[s.unitType];
      hooks.placeUnitModel(p, 0, k, type.category, s.numbers, s.carriedBy);
      // The point is copied out of the scratch before PlaceUnitObjects runs, which hands its own
      // results back through the same scratch.
      const float x = gd::SharedScratch.position[0], y = gd::SharedScratch.position[1],
                  z = gd::SharedScratch.position[2];
      PlaceUnitObjects(p, 0, k, 0.0f, 0.0f, 0.0f, s.nation, s.numbers, s.unitType, x, y, z, 1.0f,
                       s.carriedBy >= 0 ? 1 : 0, 0, 0, 0);
      const int32_t plate = gd::SharedScratch.words[kScratchPlate];
      if (!ConvoyExists(plate)) {
        // The units stay in their slot; only their objects are missing.
        platform::ReportDataError("", 0, "units",
                                  "province " + std::to_string(p) + " slot " + std::to_string(k) + ": no objects");
        continue;
      }
      s.markerObject = plate;
      s.unitObject = gd::SharedScratch.words[kScratchModel];
      s.secondMarkerObject = gd::SharedScratch.words[kScratchSecondModel];
      ShowObject(plate);
      if (s.secondMarkerObject > 0) {
        ShowObject(s.secondMarkerObject);
      } else if (ConvoyExists(s.unitObject)) {
        ShowObject(s.unitObject);
      }
    }
  }

  for (gd::ProductionEntry& e : gd::ProductionQueue) {
    if (e.numbers <= 0) continue;
    const int32_t province = e.city;
    // The field holds a province number up to here. The -1 remains if that province is invalid or
    // has no city with a sized building whose type has prodType above 0.
    e.city = -1;
    if (!ConvoyProvince(province)) continue;
    for (int32_t c : gd::ProvinceCityTable[province]) {
      if (c < 0 || c >= gd::kCityCount) continue;
      const gd::CityBuildingRecord& b = gd::CityBuildingTable[c];
      if (b.size > 0 && b.kind >= 0 && b.kind < gd::kBuildingTypeCount && gd::BuildingTypeTable[b.kind].prodType > 0) {
        e.city = c;
        break;
      }
    }
  }
}

void PlaceConvoyObjects(int32_t province, int32_t nation, int32_t count, float x, float z, int32_t convoy) {
  if (!ConvoyProvince(province)) return;
  ObjectSceneHooks& hooks = SceneObjectHooks();
  const int32_t terrain = gd::ObjectNumberRanges[gd::kRangeTerrain];
  const float y = std::max(hooks.terrainGroundHeight(terrain, x, z) - 5.0f, gd::WaterLevel - 10.0f);
  const int32_t cube = FreeFrom(gd::ObjectNumberRanges[gd::kRangeFree]);
  // The free range moves past the cube at once, so the later search for the ship's number starts
  // beyond it.
  gd::ObjectNumberRanges[gd::kRangeFree] = cube + 1;
  const int32_t flag = nation >= 0 && nation < gd::kNationCount ? gd::NationTable[nation].flagImage : gd::kNoFlagImage;
  const int32_t badge = ComposeBadgeImage(flag, kConvoyBadgeSlot + convoy, count);
  MakeCubeMarker(cube, badge, 37.5f, x, y, z);
  // Entry 0 holds the cube and entry 1 the ship. The early returns below leave the cube standing
  // alone and entry 1 as it was.
  gd::ProvinceObjectTable[province].object[0] = cube;

  int32_t transport = -1;
  for (int32_t t = 0; t < gd::kUnitTypeCount; ++t) {
    if (ConvoyIs(gd::UnitTypeTable[t].combatType, "Transport")) {
      transport = t;
      break;
    }
  }
  if (transport < 0) return;
  const int32_t row = gd::UnitTypeTable[transport].model;
  if (!ConvoyModelRow(row)) return;
  gd::ModelRecord& m = gd::ModelTable[row];
  if (m.loaded != 1) CreateUnitModel(row);
  // A number past the cube that holds no object (scenery may sit right after it).
  const int32_t ship = FreeFrom(gd::ObjectNumberRanges[gd::kRangeFree]);
  gd::ObjectNumberRanges[gd::kRangeFree] = ship + 1;
  const int32_t master = m.objectLow >= 1 && ConvoyExists(m.objectLow) ? m.objectLow : m.object;
  const float cubeY = ConvoyExists(cube) ? ObjectPositionY(cube) : y;
  const float cubeHeight = hooks.objectSize(cube, 1, true);
  CreateSceneObject(row, ship, master, terrain, x, cubeY + cubeHeight + 10.0f, z, 60.0f, 90.0f, 0.0f, 0.0f,
                    static_cast<float>(m.rollRight), m.diffuse1, m.diffuse2, m.diffuse3, 0, 0, 20.0f, 20.0f, 20.0f,
                    "unit");
  if (!ConvoyExists(ship)) return;
  PositionObject(ship, x, cubeY + 2.5f, z);
  RotateObject(ship, 60.0f, 90.0f, 0.0f);
  ShowObject(ship);
  gd::ProvinceObjectTable[province].object[1] = ship;
}

// Buildings take the master from their model record and multiply scale by its percentage; units
// keep the passed master and get their scale from ComputeModelScaleTriple; other kinds use the
// passed values as they are. The result is the ground height at x, z, not the height of the
// object.
float PlaceModelObject(int32_t object, float scale, float angleX, float angleY, float angleZ, int32_t slot, float x,
                       float y, float z, int32_t master, const char* kind, int32_t row) {
  float triple[3] = {scale, scale, scale};
  int32_t idleStart = 0, idleEnd = 0;
  int32_t modelRow = -1;
  const bool building = ConvoyIs(kind, "bu") || ConvoyIs(kind, "city") || ConvoyIs(kind, "fortress") || ConvoyIs(kind, "c-b");
  const bool unit = ConvoyIs(kind, "un") || ConvoyIs(kind, "unit") || ConvoyIs(kind, "weapon");
  if (building && row >= 0 && row < gd::kBuildingTypeCount) {
    modelRow = gd::BuildingTypeTable[row].model;
    if (ConvoyModelRow(modelRow)) {
      gd::ModelRecord& m = gd::ModelTable[modelRow];
      master = m.object;
      // A scale of 0 or less is written back as 100, so the record itself changes and later
      // objects of this model use that value too.
      if (m.scale <= 0.0f) m.scale = 100.0f;
      for (float& t : triple) t = t * m.scale;
    }
  } else if (unit && ConvoyType(row)) {
    modelRow = gd::UnitTypeTable[row].model;
    if (ConvoyModelRow(modelRow)) {
      idleStart = gd::ModelTable[modelRow].frameIdleStart;
      idleEnd = gd::ModelTable[modelRow].frameIdleEnd;
    }
    ComputeModelScaleTriple(kind, row, scale, scale, scale);
    std::copy(gd::SharedScratch.scale, gd::SharedScratch.scale + 3, triple);
  }
  CreateSceneObject(modelRow, object, master, slot, x, y, z, angleX, angleY, angleZ, -1.0f, -1.0f, -1, -1, -1,
                    idleStart, idleEnd, triple[0], triple[1], triple[2], kind);
  if (ConvoyIs(kind, "unit") && gd::GameState == 1 && ConvoyType(row))
    TurnModelToDefaultHeading(gd::UnitTypeTable[row].category, object, gd::UnitTypeTable[row].nation);
  return SceneObjectHooks().terrainGroundHeight(gd::ObjectNumberRanges[gd::kRangeTerrain], x, z);
}

// An infantry type with model scale 80 and inputs of 1 starts at 80, 80, 80 and ends at 120, 64,
// 160 while GameState is 1. An invalid type passes the inputs through unchanged.
void ComputeModelScaleTriple(const char* kind, int32_t unitType, float a, float b, float c) {
  float x = a, y = b, z = c;
  if (ConvoyType(unitType)) {
    const gd::UnitTypeRecord& type = gd::UnitTypeTable[unitType];
    if (ConvoyModelRow(type.model)) {
      gd::ModelRecord& m = gd::ModelTable[type.model];
      if (m.scale <= 0.0f) m.scale = 100.0f;
      x = a * m.scale * 100.0f * 0.01f;
      y = b * m.scale * 100.0f * 0.01f;
      z = c * m.scale * 100.0f * 0.01f;
    }
    if (gd::GameState == 1 && (ConvoyIs(kind, "unit") || ConvoyIs(kind, "weapon"))) {
      const char* category = type.category;
      // The stretches are not exclusive: a weapon with a ship category gets both, so x grows by
      // 1.5 * 1.5 = 2.25 and y by 0.8 * 1.5 = 1.2.
      if (ConvoyIs(category, "Infantry") || ConvoyIs(kind, "weapon")) {
        x = x * 1.5f;
        y = y * 0.8f;
        z = z * 2.0f;
      }
      if (IsShipKind(category)) {
        x = x * 1.5f;
        y = y * 1.5f;
      }
      if (ConvoyIs(category, "Tank")) {
        x = x * 1.1f;
        y = y * 1.2f;
      }
      if (ConvoyIs(category, "Fighter") || ConvoyIs(category, "Bomber")) y = y * 1.33f;
    }
  }
  gd::SharedScratch.scale[0] = x;
  gd::SharedScratch.scale[1] = y;
  gd::SharedScratch.scale[2] = z;
}

void TurnModelToDefaultHeading(const char* category, int32_t object, int32_t nation) {
  if (!ConvoyExists(object)) return;
  float heading = 135.0f;
  // The ship test comes first, so ships of nations 3 and 5 also get 90.
  if (IsShipKind(category)) {
    heading = 90.0f;
  } else if (nation == 5 || nation == 3) {
    heading = 225.0f;
  }
  YRotateObject(object, heading);
}

// Sets a default heading, then looks for the strongest enemy force and points the models at it.
// The stack's own province goes first and ends the search if an enemy is found there; otherwise
// the neighbours compete by strength.
void FaceUnitTowardsEnemy(int32_t province, int32_t side, int32_t slot) {
  if (!ConvoyProvince(province) || side < 0 || side >= gd::kSideCount || slot < 0 || slot >= gd::kSlotCount) return;
  const gd::UnitSlot& stack = gd::UnitSlotTable[province][side][slot];
  const bool ship = ConvoyType(stack.unitType) && IsShipMovement(gd::UnitTypeTable[stack.unitType].movementCode);
  float heading = 135.0f;
  if (ship) {
    heading = 90.0f;
  } else if (stack.nation == 3 || stack.nation == 5) {
    heading = 225.0f;
  }
  TurnBoth(stack.unitObject, stack.secondMarkerObject, heading);

  float targetX = -1.0f, targetZ = -1.0f;
  if (ConvoyExists(gd::ProvinceTable[province].markerObject)) {
    int32_t best = 0;
    auto examine = [&](int32_t candidate) -> bool {
      const gd::ProvinceRecord& p = gd::ProvinceTable[candidate];
      if (!Major(p.control)) return false;
      for (int32_t s = 0; s < gd::kSideCount; ++s) {
        if (candidate == province && s == side) continue;
        int64_t strength = 0;
        for (const gd::UnitSlot& other : gd::UnitSlotTable[candidate][s]) {
          if (other.numbers <= 0 || !Major(other.nation) || !ConvoyType(other.unitType)) continue;
          if (!gd::NationsAtWar(stack.nation, other.nation)) continue;
          // Strength is cost times number: 3 units at 12 and 1 at 20 make 56. The sum is 64 bits
          // wide and capped below, so that it fits into best without overflow.
          strength += int64_t{gd::UnitTypeTable[other.unitType].CostsPP} * other.numbers;
        }
        // An equal strength does not replace the earlier find, so the order of the links settles
        // ties. A side without enemies fails here too, as best starts at 0.
        if (strength <= best) continue;
        best = static_cast<int32_t>(std::min<int64_t>(strength, INT32_MAX));
        // Side 0 is aimed at through the province marker, another side through the attacker
        // position.
        if (s == 0) {
          if (ConvoyExists(p.markerObject)) {
            targetX = ObjectPositionX(p.markerObject);
            targetZ = ObjectPositionZ(p.markerObject);
          }
        } else {
          targetX = p.AttackerPosX;
          targetZ = p.AttackerPosZ;
        }
        if (candidate == province) return true;
      }
      return false;
    };
    if (!examine(province)) {
      for (const gd::PathRecord& link : gd::PathTable[province]) {
        if (link.distance <= 0 || !ConvoyProvince(link.province)) continue;
        const bool sea = gd::ProvinceTable[link.province].terrain == 0;
        if (ship != sea) continue;
        examine(link.province);
      }
    }
  }
  const int32_t objects[2] = {stack.unitObject, stack.secondMarkerObject};
  // The starting -1 means that no target was found, and the default heading stays.
  if (targetX >= 0.0f && targetZ >= 0.0f) {
    for (int32_t o : objects)
      if (ConvoyExists(o)) PointObject(o, targetX, ObjectPositionY(o), targetZ);
    if (ship) {
      const int32_t lead = ConvoyExists(stack.unitObject) ? stack.unitObject : stack.secondMarkerObject;
      // Ships end up facing 90 or 270: after pointing, an angle of 200 becomes 270 and one of 120
      // becomes 90. Both models follow the first one that exists, so they stay parallel.
      if (ConvoyExists(lead)) TurnBoth(stack.unitObject, stack.secondMarkerObject, ObjectAngleY(lead) > 180.0f ? 270.0f : 90.0f);
    }
  }
  for (int32_t o : objects) {
    if (!ConvoyExists(o)) continue;
    XRotateObject(o, 0.0f);
    ZRotateObject(o, 0.0f);
  }
}

int32_t MapAreaOfPoint(float x, float z) {
  ObjectSceneHooks& h = SceneObjectHooks();
  const MapArea areas[2] = {h.mapArea(), h.battleArea()};
  // The map area is tested first and wins where both areas contain the point; the edges belong to
  // the area.
  for (int32_t i = 0; i < 2; ++i)
    if (x >= areas[i].xMin && x <= areas[i].xMax && z >= areas[i].zMin && z <= areas[i].zMax) return i;
  return 2;
}

int32_t MapTileX(int32_t area, float x) {
  const MapArea a = area == 1 ? SceneObjectHooks().battleArea() : SceneObjectHooks().mapArea();
  // Tiles are 15 wide, so 47 from the low edge is tile 3. The cast cuts towards zero, so a point
  // less than 15 outside that edge also gives 0.
  return static_cast<int32_t>((x - a.xMin) / 15.0f);
}

int32_t MapTileZ(int32_t area, float z) {
  const MapArea a = area == 1 ? SceneObjectHooks().battleArea() : SceneObjectHooks().mapArea();
  return static_cast<int32_t>((z - a.zMin) / 15.0f);
}

float MeasureStackDistances() {
  float largest = 0.0f;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    const int32_t marker = gd::ProvinceTable[p].markerObject;
    if (!ConvoyExists(marker)) continue;
    for (const gd::UnitSlot& s : gd::UnitSlotTable[p][0]) {
      if (s.numbers <= 0 || !ConvoyExists(s.markerObject)) continue;
      const float dx = ObjectPositionX(s.markerObject) - ObjectPositionX(marker);
      const float dz = ObjectPositionZ(s.markerObject) - ObjectPositionZ(marker);
      largest = std::max(largest, std::sqrt(dx * dx + dz * dz));
    }
  }
  return largest;
}

std::string ReadCountedText(int32_t file) {
  std::string text;
  if (FileOpen(file) != 1 || FileEnd(file) == 1) return text;
  const int32_t length = ReadLong(file);
  for (int32_t i = 0; i < length; ++i) {
    const int32_t byte = ReadByte(file);
    // The file's end shows after the read that found nothing.
    if (FileEnd(file) == 1) break;
    if (byte < 0 || byte > 255) continue;
    // Bytes beyond the 127th are read but not kept: a length of 200 yields 127 characters and
    // leaves the file position after all 200, ready for the next item.
    if (static_cast<int>(text.size()) < kCountedTextLimit) text.push_back(static_cast<char>(byte));
  }
  return text;
}

}  // namespace game::map
