/*
 * Works out where stacks stand in a province and settles their map objects there. PlaceUnitModel
 * computes a point for a slot without moving anything: it tries a harbour, then the carrier, then
 * the grid cells in order. PlaceUnitObject handles an object already on the map:
 * SettleUnitObjectOnGround finds it suitable ground first, then it is shifted until its place is
 * free. Both ways hand the point back through SharedScratch.position, which the next call
 * overwrites.
 */
#include "game/units/unit_placement.h"

#include <cstring>

#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;

// Numbers 1-49 fill the inner 7 x 7 block, so a used cell lies at most three spacings from the
// centre on each axis.
const int32_t kPlacementGrid[9][9] = {
    {73, 72, 71, 70, 69, 68, 67, 66, 65}, {74, 43, 42, 41, 40, 39, 38, 37, 64}, {75, 44, 21, 20, 19, 18, 17, 36, 63},
    {76, 45, 22, 7, 6, 5, 16, 35, 62},    {77, 46, 23, 8, 1, 4, 15, 34, 61},    {78, 47, 24, 9, 2, 3, 14, 33, 60},
    {79, 48, 25, 10, 11, 12, 13, 32, 59}, {80, 49, 26, 27, 28, 29, 30, 31, 58}, {81, 50, 51, 52, 53, 54, 55, 56, 57},
};

namespace {

// Bounds the random searches below, which might otherwise never end on a crowded or flooded map.
constexpr int kMaxMovesAside = 48;

bool InProvinces(int32_t p) { return p >= 0 && p < kProvinceCount; }
// The comparison is exact, including case; a null category matches nothing.
bool Is(const char* a, const char* b) { return a && !std::strcmp(a, b); }

void SetPosition(float x, float y, float z) {
  SharedScratch.position[0] = x;
  SharedScratch.position[1] = y;
  SharedScratch.position[2] = z;
}

bool Occupied(const UnitSlot& s) { return s.markerObject > 0 || s.numbers > 0; }

// The place of the cell with an order number.
void CellPoint(int32_t number, float cx, float cz, float sx, float sz, float& x, float& z) {
  for (int32_t r = 0; r < 9; ++r)
    for (int32_t c = 0; c < 9; ++c)
      if (kPlacementGrid[r][c] == number) {
        // Number 5 sits in row 3, column 5, so it lies one spacing below the centre in x and one
        // above it in z.
        x = cx + static_cast<float>(r - 4) * sx;
        z = cz + static_cast<float>(c - 4) * sz;
        return;
      }
  // A number missing from the grid falls back to the centre.
  x = cx;
  z = cz;
}

bool InBattleHere(int32_t province) {
  return PhaseCode >= 51 && PhaseCode <= 53 && OrderExecutionState.battleProvince == province &&
         OrderExecutionState.BattleSubState != 3;
}

int32_t MapTerrain() { return ObjectNumberRanges[kRangeTerrain]; }

}  // namespace

bool IsNavalCategory(const char* c) {
  return Is(c, "CV") || Is(c, "BB") || Is(c, "CA") || Is(c, "DD") || Is(c, "Sub") || Is(c, "Transport") ||
         Is(c, "MTB") || Is(c, "Mini-Sub");
}

bool IsAircraftCategory(const char* c) { return Is(c, "Fighter") || Is(c, "Bomber") || Is(c, "Fighter-Bomber"); }

uint8_t IsPlacementCellSuitable(float x, float z, int32_t province, const char* category, int32_t carrierSlot) {
  if (!InProvinces(province)) return 0;
  const bool sea = ProvinceTable[province].terrain == 0;
  const float ground = svc::GroundHeight(x, z);
  const float water = svc::MapWaterLevel();
  // A ship needs ground no higher than the water in a sea province only; in a land province it
  // passes at any height.
  if (IsNavalCategory(category)) return !sea || !(ground > water) ? 1 : 0;
  if (!sea && ground < water && carrierSlot < 0) return 0;
  return 1;
}

void PlaceUnitModel(int32_t p, int32_t s, int32_t k, const char* category, int32_t count, int32_t cs) {
  SetPosition(0.0f, 0.0f, 0.0f);
  if (!InProvinces(p) || s < 0 || s >= kSideCount || k < 0 || k >= kSlotCount) return;
  const ProvinceRecord& province = ProvinceTable[p];
  const UnitSlot& slot = UnitSlotTable[p][s][k];
  const bool sea = province.terrain == 0;
  // A point with neither coordinate above 0 counts as not set.
  const bool attackerPoint = province.AttackerPosX > 0.0f || province.AttackerPosZ > 0.0f;

  int32_t order = k + 1;
  if (s == 1 && !attackerPoint) {
    // Without a point of their own, the attackers share the grid around the province's centre.
    // They take their number from the first free slot of side 0, or k + 16 when that side is full.
    order = k + 16;
    for (int32_t j = 0; j < kSlotCount; ++j)
      if (!Occupied(UnitSlotTable[p][0][j])) {
        order = j;
        break;
      }
  }

  // Spacing comes from one fixed kind and a size of 10, not from the stack being placed, so stacks
  // of one nation share the same cell grid.
  const KindScale spacingScale = svc::ScaleForKind(sea ? "CV" : "Tank", 10, p, 0, 0, slot.nation);
  const float sx = sea ? spacingScale.x * 1.05f : spacingScale.x * 1.2f;
  const float sz = sea ? spacingScale.z * 1.4f : spacingScale.z * 1.2f;
  const KindScale unitScale = svc::ScaleUnitForKind(category, count, p, slot.carriedBy, slot.unitType, slot.nation);

  float x = 0.0f, z = 0.0f;
  bool found = false;
  // In a land province the holder's ships and carried stacks go to the first city with a standing
  // badge and a building of kind 4.
  if (!sea && s == 0 && (cs >= 0 || IsNavalCategory(category))) {
    for (int32_t city : ProvinceCityTable[p]) {
      if (city < 0 || city >= kCityCount) continue;
      const int32_t badge = CityTable[city].badgeObject;
      const CityBuildingRecord& b = CityBuildingTable[city];
      if (badge > 0 && ObjectExist(badge) && b.kind == 4 && b.size > 0) {
        x = ObjectPositionX(badge);
        z = ObjectPositionZ(badge);
        found = true;
        break;
      }
    }
  }
  // Cargo takes the spot of its carrier's marker, so the carrier has to be on the map first;
  // otherwise the cargo gets a grid cell.
  if (!found && cs >= 0 && cs < kSlotCount) {
    const UnitSlot& carrier = UnitSlotTable[p][s][cs];
    if (carrier.numbers > 0 && carrier.markerObject > 0 && ObjectExist(carrier.markerObject)) {
      x = ObjectPositionX(carrier.markerObject);
      z = ObjectPositionZ(carrier.markerObject);
      found = true;
    }
  }
  if (!found) {
    // Ships in lower slots give up their numbers on land, which closes the gaps: slot 3 with one
    // ship before it drops from 4 to 3.
    if (!sea && k > 0) {
      for (int32_t j = 0; j < k; ++j) {
        const UnitSlot& other = UnitSlotTable[p][s][j];
        if (other.numbers > 0 && other.unitType >= 0 && other.unitType < kUnitTypeCount &&
            IsNavalCategory(UnitTypeTable[other.unitType].category))
          --order;
      }
    }
    float cx = 0.0f, cz = 0.0f;
    const bool aircraft = IsAircraftCategory(category);
    // Side 1 gathers at the attackers' point except for its aircraft, which use the province's
    // marker. During a battle here the aircraft of side 0 go to the attackers' point instead.
    if ((s == 1 && attackerPoint && !aircraft) || (s == 0 && aircraft && attackerPoint && InBattleHere(p))) {
      cx = province.AttackerPosX;
      cz = province.AttackerPosZ;
    } else if (province.markerObject > 0 && ObjectExist(province.markerObject)) {
      cx = ObjectPositionX(province.markerObject);
      cz = ObjectPositionZ(province.markerObject);
    }
    if (order < 1) order = 1;
    const int32_t first = order;
    for (;;) {
      // When no cell up to 49 suits, the first number tried is used regardless, so the stack still
      // gets a point.
      if (order > 49) {
        CellPoint(first, cx, cz, sx, sz, x, z);
        break;
      }
      CellPoint(order, cx, cz, sx, sz, x, z);
      if (IsPlacementCellSuitable(x, z, p, category, cs)) break;
      ++order;
    }
  }
  const float y = svc::GetUnitBaseHeight(MapTerrain(), x, z, category, unitScale.y) + 2.0f;
  SetPosition(x, y, z);
}

float SettleUnitObjectOnGround(int32_t p, int32_t unitType, int32_t object, int32_t nation, int32_t count) {
  const float x0 = ObjectPositionX(object), y0 = ObjectPositionY(object), z0 = ObjectPositionZ(object);
  SetPosition(x0, y0, z0);
  if (!InProvinces(p) || unitType < 0 || unitType >= kUnitTypeCount) return 0.0f;
  const UnitTypeRecord& type = UnitTypeTable[unitType];
  const Point3 size = svc::ObjectSize(object);
  const KindScale scale = svc::ScaleForKind(type.category, count, p, 0, 0, nation);
  float lift = svc::GetUnitBaseHeight(MapTerrain(), x0, z0, type.category, scale.y) + 2.0f;
  // The lift is the height above the ground at the starting point: a base of 12 plus 2 over ground
  // at 10 gives 4. It is kept for each later spot, so the object does not sink or rise as it
  // moves.
  lift = lift - svc::GroundHeight(x0, z0);

  // Mode 2 must float, mode 1 must stand dry, and mode 3 hovers. Aircraft reach mode 3 only at war
  // with a major holder or in a battle here; otherwise they settle by category code.
  int32_t mode = type.categoryCode >= 5 && type.categoryCode <= 12 ? 2 : 1;
  if (type.unitClass >= 30 && type.unitClass <= 49) {
    const int32_t holder = ProvinceTable[p].control;
    const bool war = nation >= 0 && nation < kMajorCount && holder >= 0 && holder < kMajorCount &&
                     NationRelation(nation, holder) == 2;
    if (war || InBattleHere(p)) mode = 3;
  }
  if (mode == 3) {
    const float y = svc::GroundHeight(x0, z0) + kAirFlightHeight + lift;
    PositionObject(object, x0, y, z0);
    SetPosition(x0, y, z0);
    return lift + kAirFlightHeight;
  }
  const float water = svc::MapWaterLevel();
  auto good = [&](float x, float z) {
    // With water at 5 and a lift of 4, ground at 8 is not above 9: good for mode 2, not for mode
    // 1.
    const bool above = svc::GroundHeight(x, z) > water + lift;
    return mode == 2 ? !above : above;
  };
  float x = x0, y = y0, z = z0;
  bool settled = good(x, z);
  for (int32_t move = 0; !settled && move < kMaxMovesAside; ++move) {
    // Each try starts from the last spot, not the first, so the object can wander further away.
    const Point3 next = svc::MoveAsideRandomly(x, z, size.x, size.z, MapTerrain());
    x = next.x;
    y = next.y + lift;
    z = next.z;
    PositionObject(object, x, y, z);
    settled = good(x, z);
  }
  if (!settled) {
    x = x0;
    y = y0;
    z = z0;
    PositionObject(object, x, y, z);
  }
  SetPosition(x, y, z);
  return lift;
}

void PlaceUnitObject(int32_t object, float, float, float, int32_t p, int32_t unitType, int32_t count,
                     int32_t nation) {
  if (object <= 0 || !ObjectExist(object)) return;
  const float lift = SettleUnitObjectOnGround(p, unitType, object, nation, count);
  // Kept as the point to return to if no free place turns up.
  const float sx = SharedScratch.position[0], sy = SharedScratch.position[1], sz = SharedScratch.position[2];
  float x = sx, y = sy, z = sz;
  PositionObject(object, x, y, z);
  const Point3 size = svc::ObjectSize(object);
  // The test takes the object, not a point, so the object has to be moved before each check.
  bool free = !svc::IsObjectPlaceBlocked(object, p);
  for (int32_t move = 0; !free && move < kMaxMovesAside; ++move) {
    const Point3 next = svc::MoveAsideRandomly(x, z, size.x, size.z, MapTerrain());
    x = next.x;
    y = next.y + lift;
    z = next.z;
    PositionObject(object, x, y, z);
    free = !svc::IsObjectPlaceBlocked(object, p);
  }
  if (!free) {
    x = sx;
    y = sy;
    z = sz;
  }
  PositionObject(object, x, y, z);
  SetPosition(x, y, z);
}

}  // namespace game::units
