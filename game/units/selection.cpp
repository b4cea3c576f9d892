/*
 * Works out where a unit stack can go and draws that on the map. A path search leaves costs in the
 * province records, and each province's cost is then checked against the stack's range, with
 * relations, defenders and carriers deciding which provinces are considered at all. The result is
 * one reach mark per province, which the recursive line drawing follows over the links. The marks
 * stay in shared tables, so the search must come before the marking and the marking before the
 * drawing. Order marks are a separate set of flags on a province, its cities and its stacks.
 */
#include "game/units/selection.h"

#include <cmath>
#include <cstring>

#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/units/path_search.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;

namespace {

bool InProvinces(int32_t p) { return p >= 0 && p < kProvinceCount; }
bool ValidPlace(int32_t p, int32_t s, int32_t k) {
  return InProvinces(p) && s >= 0 && s < kSideCount && k >= 0 && k < kSlotCount;
}
bool ValidType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
// A nation out of range counts as member 0, so it compares equal to any nation whose member is 0.
int32_t Member(int32_t nation) { return nation >= 0 && nation < kNationCount ? SideTable[nation].member : 0; }

void ClearAllReachMarks() {
  for (ProvinceRecord& p : ProvinceTable) p.reachMark = 0;
}

// The comparison is exact and case-sensitive, and any text other than these three falls into the
// land group.
int32_t GroupOfText(const char* movement) {
  if (!std::strcmp(movement, "Air")) return kReachAir;
  if (!std::strcmp(movement, "Ship") || !std::strcmp(movement, "Sub")) return kReachSea;
  return kReachLand;
}

// Only side 0 is examined, so stacks standing on side 1 do not count as defenders.
bool Defended(int32_t province) {
  for (const UnitSlot& s : UnitSlotTable[province][0])
    if (s.markerObject > 0 && s.numbers > 0) return true;
  return false;
}

bool IsShipClass(int32_t movementClass) { return movementClass == kMoveShip || movementClass == kMoveSub; }

}  // namespace

void SetReachMark(int32_t province, int32_t value) {
  if (InProvinces(province)) ProvinceTable[province].reachMark = value;
}

void MarkReachIfAffordable(int32_t i, int32_t range, int32_t group, int32_t, int32_t nation) {
  if (!InProvinces(i)) return;
  ProvinceRecord& p = ProvinceTable[i];
  // Cleared before any test, so each early return below leaves the province unreachable instead of
  // keeping a mark from an earlier stack.
  p.reachMark = 0;
  float field = 0.0f;
  switch (group) {
    case kReachLand: field = p.searchCostLand; break;
    case kReachAir: field = p.searchCostAir; break;
    case kReachSea: field = p.searchCostSea; break;
    default: return;
  }
  const int32_t c = TruncateCost(field);
  // A cost field of -10 or less means the search did not get here. A cost equal to the range is
  // still affordable.
  if (!(field > -10.0f) || range < c) return;
  if (group == kReachSea && range == c && p.control >= 0 && p.control != nation &&
      NationRelation(p.control, nation) == 2)
    return;
  // Zero is reserved for unreachable, so a cost that truncates to 0, such as 0.4, is stored as 1.
  SetReachMark(i, c < 1 ? 1 : c);
}

// Tries a designated carrier first, then category 5 stacks for types with the carrier flag, then
// ordinary transports next to the stack. The range granted differs by route: 0 for the designated
// carrier, the carrier type's movement points for category 5, and 1 for a transport.
// MarkStackReach passes that value on as the range limit. On a 0 result the scratch words keep
// whatever they held before, so read them only after a 1.
uint8_t FindCarrierForStack(int32_t P, int32_t s, int32_t k, int32_t n, int32_t T, int32_t cs, int32_t ck) {
  if (!ValidPlace(P, s, k) || !InProvinces(T)) return 0;
  const UnitSlot& mover = UnitSlotTable[P][s][k];
  if (!ValidType(mover.unitType)) return 0;
  const UnitTypeRecord& moverType = UnitTypeTable[mover.unitType];
  const int64_t w = moverType.tspWeight;
  const int64_t need = w * n;
  // Indexes the type table without a check, so the carrier's unit type must be validated before
  // this is called. The product is taken in 64 bits.
  auto room = [](const UnitSlot& c) {
    return static_cast<int64_t>(c.numbers) * UnitTypeTable[c.unitType].tspCapacity - c.loadUsed;
  };
  auto success = [](int32_t range, int32_t side, int32_t slot) -> uint8_t {
    SharedScratch.words[0] = range;
    SharedScratch.words[1] = side;
    SharedScratch.words[2] = slot;
    return 1;
  };

  // The stack's own province counts as adjacent, which lets UpdateProvinceOccupation look for a
  // carrier in the zone where the stack already is.
  bool adjacent = T == P;
  for (const PathRecord& link : PathTable[P])
    if (link.distance > 0 && link.province == T) adjacent = true;

  bool designated = false;
  if (cs >= 0 && cs < kSideCount && ck >= 0 && ck < kSlotCount) {
    const UnitSlot& c = UnitSlotTable[T][cs][ck];
    designated = c.markerObject > 0 && c.numbers > 0 && ValidType(c.unitType) &&
                 UnitTypeTable[c.unitType].tspCapacity > 0 &&
                 c.loadUsed < static_cast<int64_t>(UnitTypeTable[c.unitType].tspCapacity) * c.numbers &&
                 Member(c.nation) == Member(mover.nation);
  }
  // On land a carrier has to be named explicitly; only sea zones are searched for one.
  if (ProvinceTable[T].terrain != 0 && !designated) return 0;

  if (designated) {
    const UnitSlot& c = UnitSlotTable[T][cs][ck];
    const int64_t capacity = UnitTypeTable[c.unitType].tspCapacity;
    if (capacity - c.loadUsed >= w) {
      if (room(c) < need || w > capacity) return 0;
      return success(0, cs, ck);
    }
  }

  auto allied = [&](const UnitSlot& c) { return c.nation == mover.nation || NationRelation(c.nation, mover.nation) == 1; };
  // This search comes before the adjacency test, so such a type can be granted a category 5 stack
  // further away. The first stack with enough room wins, in side and slot order.
  if (moverType.carrier) {
    for (int32_t side = 0; side < kSideCount; ++side)
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        const UnitSlot& c = UnitSlotTable[T][side][slot];
        if (c.numbers <= 0 || !ValidType(c.unitType) || !allied(c)) continue;
        if (UnitTypeTable[c.unitType].categoryCode != 5 || room(c) < need) continue;
        return success(UnitTypeTable[c.unitType].movementPoints, side, slot);
      }
  }

  if (!adjacent) return 0;
  for (int32_t side = 0; side < kSideCount; ++side)
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      if (T == P && side == s && slot == k) continue;
      const UnitSlot& c = UnitSlotTable[T][side][slot];
      if (c.numbers <= 0 || !ValidType(c.unitType)) continue;
      const UnitTypeRecord& ct = UnitTypeTable[c.unitType];
      // One unit must fit into one transport, whatever the total room. Four transports of capacity
      // 5 have room for 20, yet a unit of weight 6 is refused.
      if (ct.tspCapacity < w || ct.categoryCode == 5 || !allied(c)) continue;
      // Stacks ordered to different provinces are not paired, while a stack without a target goes
      // with either.
      if (c.targetProv >= 0 && mover.targetProv >= 0 && c.targetProv != mover.targetProv) continue;
      if (room(c) < need) continue;
      return success(1, side, slot);
    }
  return 0;
}

void SelectUnitSlot(int32_t P, int32_t s, int32_t k) {
  if (!ValidPlace(P, s, k) || !ValidType(UnitSlotTable[P][s][k].unitType)) {
    ClearAllReachMarks();
    return;
  }
  const UnitSlot& stack = UnitSlotTable[P][s][k];
  // In these phases the ownership and readiness tests are skipped, so stacks of other nations can
  // be selected as well.
  const bool battlePhase = PhaseCode >= 51 && PhaseCode <= 53;
  if (!battlePhase && (stack.nation != PlayerNation || stack.markerObject <= 0 || stack.numbers <= 0 ||
                       stack.active == 0 || stack.freeNumbers <= 0)) {
    ClearAllReachMarks();
    return;
  }
  // Reached only by a valid selection; a refused one clears the marks but leaves PanelProvince as
  // it was. PanelSide and PanelItem, which MarkReachableProvinces also reads, are not set here.
  PanelProvince = P;
  MarkStackReach(P, s, k);
}

void MarkStackReach(int32_t P, int32_t s, int32_t k) {
  if (!ValidPlace(P, s, k) || !ValidType(UnitSlotTable[P][s][k].unitType)) {
    ClearAllReachMarks();
    return;
  }
  const UnitSlot& stack = UnitSlotTable[P][s][k];
  const UnitTypeRecord& type = UnitTypeTable[stack.unitType];
  const int32_t nation = stack.nation;
  const int32_t range = type.movementPoints;
  // Must run first, since MarkReachIfAffordable reads the cost fields that the search leaves in
  // the province records.
  FindProvincePath(P, -1, range, nation, type.movementTyp, 1, 0);
  const int32_t g = GroupOfText(type.movementTyp);
  // Arms the links leaving the stack's province: a positive distance becomes a positive mark,
  // which MarkReachableProvinces needs to follow the link.
  for (PathRecord& link : PathTable[P]) link.reachMark = link.distance;

  for (int32_t i = 0; i < kProvinceCount; ++i) {
    ProvinceRecord& p = ProvinceTable[i];
    if (i == P || p.markerObject <= 0) continue;
    p.reachMark = 0;
    if (p.terrain == 0) {
      // An enemy sea zone is closed to everything but the air group and category 9 types.
      if (NationRelation(p.control, nation) == 2 && type.categoryCode != 9 && g != kReachAir) continue;
      if (g == kReachAir || g == kReachSea) {
        MarkReachIfAffordable(i, range, g, stack.unitType, nation);
      } else {
        const bool named = SelectionState.stackProvince == i;
        // Asks about a single unit, so a zone is offered even when the carrier there cannot take
        // the whole stack. The range then comes from the carrier and not from the stack's own
        // movement points.
        if (FindCarrierForStack(P, s, k, 1, i, named ? SelectionState.stackSide : -1,
                                named ? SelectionState.stackSlot : -1))
          MarkReachIfAffordable(i, SharedScratch.words[0], kReachLand, stack.unitType, nation);
      }
    } else {
      const int32_t h = p.control;
      // Land provinces whose holder is not a major are left unmarked.
      if (h < 0 || h >= kMajorCount) continue;
      if (NationRelation(h, nation) == 1 || h == nation || Member(h) == Member(nation)) {
        MarkReachIfAffordable(i, range, g, stack.unitType, nation);
      } else if (g == kReachLand && NationRelation(nation, h) == 2 && !Defended(i)) {
        MarkReachIfAffordable(i, range, kReachLand, stack.unitType, nation);
      }
    }
  }
}

// dialogCity and dialogBuilding serve as the side and slot of the stack here. No new search is
// run, so the cost fields must still be those found for this stack. Unlike MarkStackReach, it
// applies no carrier, defender or land ownership test, only the cost check.
void RefreshReachMarks() {
  const int32_t P = SelectionState.dialogProvince, s = SelectionState.dialogCity, k = SelectionState.dialogBuilding;
  ClearAllReachMarks();
  if (!ValidPlace(P, s, k) || !ValidType(UnitSlotTable[P][s][k].unitType)) return;
  const UnitSlot& stack = UnitSlotTable[P][s][k];
  const UnitTypeRecord& type = UnitTypeTable[stack.unitType];
  const int32_t cls = type.movementCode;
  const int32_t g = cls == kMoveAir ? kReachAir : IsShipClass(cls) ? kReachSea : kReachLand;
  for (int32_t i = 0; i < kProvinceCount; ++i)
    if (ProvinceTable[i].markerObject > 0) MarkReachIfAffordable(i, type.movementPoints, g, stack.unitType, stack.nation);
}

void SetProvinceOrderMarks(int32_t province) {
  if (!InProvinces(province)) return;
  ProvinceTable[province].marked = 1;
  for (int32_t city : ProvinceCityTable[province])
    if (city >= 0 && city < kCityCount) CityTable[city].marked = 1;
  // Only slots that hold a stack are marked, whereas clearing resets every slot, so no mark
  // outlives a stack that has since gone.
  for (auto& side : UnitSlotTable[province])
    for (UnitSlot& s : side)
      if (s.markerObject > 0 && s.numbers > 0) s.marked = 1;
}

void ClearProvinceOrderMarks(int32_t province) {
  if (!InProvinces(province)) return;
  ProvinceTable[province].reachMark = 0;
  ProvinceTable[province].marked = 0;
  for (int32_t city : ProvinceCityTable[province])
    if (city >= 0 && city < kCityCount) CityTable[city].marked = 0;
  for (auto& side : UnitSlotTable[province])
    for (UnitSlot& s : side) s.marked = 0;
}

// Air passes over every link type listed, ships and subs only over the two sea types, and the four
// ground classes only over the two land types. An unknown link type carries nothing.
bool LinkCarriesClass(int32_t linkType, int32_t c) {
  switch (linkType) {
    case kPathSea:
    case kPathSeaPort: return c == kMoveShip || c == kMoveAir || c == kMoveSub;
    case kPathLand:
    case kPathSeaLand:
      return c == kMoveFoot || c == kMoveHorse || c == kMoveMot || c == kMoveMech || c == kMoveAir;
    case kPathAir: return c == kMoveAir;
    default: return false;
  }
}

void MarkReachableProvinces(int32_t a, int32_t) {
  const int32_t P = PanelProvince, s = PanelSide, k = PanelItem;
  if (!ValidPlace(P, s, k) || !InProvinces(a)) return;
  const int32_t type = UnitSlotTable[P][s][k].unitType;
  if (!ValidType(type)) return;
  const int32_t cls = UnitTypeTable[type].movementCode;
  for (PathRecord& link : PathTable[a]) {
    if (link.reachMark <= 0) continue;
    // Disarmed before the recursion, which is what ends it when links form a loop. The link is
    // spent even if the tests below reject it, so links must be armed again before the same lines
    // can be redrawn.
    link.reachMark = 0;
    const int32_t d = link.province;
    if (!InProvinces(d) || ProvinceTable[d].reachMark <= 0 || !LinkCarriesClass(link.type, cls)) continue;
    DrawReachLine(a, d, cls);
    MarkReachableProvinces(d, cls);
  }
}

namespace {

// For ships, a land province is represented by a kind 4 building in one of its cities, if one
// stands there, and otherwise by its marker. The selected stack's own province keeps its marker.
int32_t Anchor(int32_t province, int32_t movementClass) {
  const ProvinceRecord& p = ProvinceTable[province];
  if (IsShipClass(movementClass) && p.terrain != 0 && province != SelectionState.dialogProvince) {
    for (int32_t city : ProvinceCityTable[province]) {
      if (city < 0 || city >= kCityCount) continue;
      const CityBuildingRecord& b = CityBuildingTable[city];
      if (b.size > 0 && b.buildingObject > 0 && b.kind == 4) return b.buildingObject;
    }
  }
  return p.markerObject;
}

// The selected stack's plate stands in for its province's anchor on screen.
int32_t ScreenObject(int32_t province, int32_t anchor) {
  const int32_t P = SelectionState.dialogProvince, s = SelectionState.dialogCity, k = SelectionState.dialogBuilding;
  if (province == P && ValidPlace(P, s, k) && UnitSlotTable[P][s][k].markerObject > 0)
    return UnitSlotTable[P][s][k].markerObject;
  return anchor;
}

}  // namespace

void DrawReachLine(int32_t a, int32_t b, int32_t movementClass) {
  if (!InProvinces(a) || !InProvinces(b)) return;
  const int32_t anchorA = Anchor(a, movementClass);
  const int32_t anchorB = Anchor(b, movementClass);
  if (!svc::ObjectInScreen(anchorA) && !svc::ObjectInScreen(anchorB)) return;
  const int32_t objectA = ScreenObject(a, anchorA);
  const int32_t objectB = ScreenObject(b, anchorB);
  const int32_t x1 = svc::ObjectScreenX(objectA), y1 = svc::ObjectScreenY(objectA);
  int32_t x2 = svc::ObjectScreenX(objectB), y2 = svc::ObjectScreenY(objectB);
  const int32_t w = svc::ScreenWidth(), h = svc::ScreenHeight();
  auto onScreen = [&](int32_t x, int32_t y) { return x >= 0 && x <= w && y >= 0 && y <= h; };
  // Allows one extra screen on every side, so with a width of 1000 x may run from -1000 to 2000.
  // The 64-bit arithmetic keeps doubling the width from overflowing.
  auto nearScreen = [&](int32_t x, int32_t y) {
    return static_cast<int64_t>(x) >= -static_cast<int64_t>(w) && static_cast<int64_t>(x) <= 2LL * w &&
           static_cast<int64_t>(y) >= -static_cast<int64_t>(h) && static_cast<int64_t>(y) <= 2LL * h;
  };
  if (!onScreen(x1, y1) && !onScreen(x2, y2)) return;
  if (!nearScreen(x1, y1) || !nearScreen(x2, y2)) return;

  const bool worldMap = ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount && ScenarioTable[ScenarioIndex].mapScale == 2;
  if (worldMap && ObjectExist(anchorA) && ObjectExist(anchorB)) {
    const float width = svc::MapTerrainWidth();
    const float ax = ObjectPositionX(anchorA), ay = ObjectPositionY(anchorA), az = ObjectPositionZ(anchorA);
    const float bx = ObjectPositionX(anchorB), by = ObjectPositionY(anchorB), bz = ObjectPositionZ(anchorB);
    const float dx = bx - ax, dz = bz - az;
    // More than half a map apart means the shorter way crosses the seam. With width 1000, a at x
    // 950 and b at 20, b is taken at 1020, only 70 away.
    if (std::sqrt(dx * dx + dz * dz) > width * 0.5f) {
      // The first anchor stands for a moment at the second's place one map width across the seam.
      const float wrappedX = bx > width * 0.5f ? bx - width : bx + width;
      PositionObject(anchorA, wrappedX, by, bz);
      x2 = svc::ObjectScreenX(anchorA);
      y2 = svc::ObjectScreenY(anchorA);
      // The anchor is a real map object borrowed for the projection, so it must go back to its
      // saved position before anything else uses it.
      PositionObject(anchorA, ax, ay, az);
    }
  }
  svc::DrawLine(x1, y1, x2, y2);
}

}  // namespace game::units
