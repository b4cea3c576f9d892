/*
 * Chooses the target province of an offensive or of an air and sea attack, and shows it with one
 * shared marker object. CheckOffensiveOrder and CheckAttackTarget test the province first, then
 * store it as selectedProvince, place the marker and mark the units in reach. An offensive placed
 * in phase 1 is also written to the nation's order row and paid for at once, which
 * UndoOffensiveOrder reverses. RestoreOffensiveMarker rebuilds the display from the stored order
 * without paying again. The engine and map calls are optional hooks, tested before use.
 */
#include "game/flow/offensive_orders.h"

#include <algorithm>

#include "game/data/calendar.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"

namespace game::flow {
namespace d = game::data;

namespace {

bool ValidMapProvince(int32_t province) {
  return province >= 0 && province < d::kProvinceCount && d::ProvinceTable[province].markerObject > 0;
}

bool IsShipCategory(int32_t code) { return code >= 5 && code <= 12; }

// An unknown unit type gives -1, which fails both the ship test and the 0 to 2 test in
// HasSupportingNeighbour.
int32_t CategoryOf(int32_t unitType) {
  if (unitType < 0 || unitType >= d::kUnitTypeCount) return -1;
  return d::UnitTypeTable[unitType].categoryCode;
}

// Reads the relation in one direction only; IsEnemyProvince asks for both directions.
bool AtWar(int32_t a, int32_t b) {
  if (a < 0 || a >= d::kMajorCount || b < 0 || b >= d::kMajorCount) return false;
  return d::RelationTable[a][b] == 2;
}

// Puts object 23 above the province's marker object and shows it.
void PlaceTargetMarker(int32_t province, bool aboveWater, float lift = kTargetMarkerLift) {
  // The province is used as an index unchecked, so callers must have passed it through
  // ValidMapProvince.
  const int32_t marker = d::ProvinceTable[province].markerObject;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (Engine().objectPosition) Engine().objectPosition(marker, x, y, z);
  float ground = d::CurrentMapScene().GroundHeight(x, z);
  // Keeps the marker out of the water: with ground at 20, water at 30 and a lift of 120 it stands
  // at 150, not 140.
  if (aboveWater) ground = std::max(ground, d::WaterLevel);
  const OrderHooks& h = OrderHooksInUse();
  if (h.positionObject) h.positionObject(d::kTargetMarkerObject, x, ground + lift, z);
  if (Engine().showObject) Engine().showObject(d::kTargetMarkerObject);
}

void MarkReach(int32_t province, int32_t attackMode) {
  if (Units().markUnitsInReach) Units().markUnitsInReach(province, d::PlayerNation, 0, attackMode, 1, 1);
}

}  // namespace

bool IsEnemyProvince(int32_t acting, int32_t province) {
  if (province < 0 || province >= d::kProvinceCount) return false;
  const int32_t holder = d::ProvinceTable[province].control;
  // The relations cover the ten majors only: any other holder is no enemy here
  // (the land-battle choice would cancel such an offensive anyway).
  return acting >= 0 && acting < d::kMajorCount && holder >= 0 && holder < d::kMajorCount &&
         d::SideTable[acting].member != 0 && d::SideTable[holder].member != 0 &&
         (AtWar(acting, holder) || AtWar(holder, acting));
}

// The tests run from cost to enemy to support, and the first that fails decides which message is
// shown. Nothing is changed until all of them have passed.
int32_t CheckOffensiveOrder(int32_t province) {
  if (!ValidMapProvince(province)) return 0;
  const int32_t index = std::clamp(d::OffensiveIndex, 0, 2);
  const int32_t cost = kOffensiveCosts[index];
  if (d::PlayerNation < 0 || d::PlayerNation >= d::kNationCount || d::StockTable[d::PlayerNation].pp < cost) {
    ShowOrderRefusal("Not enough PP for offensive !", "Nicht genuegend PP fuer Offensive !");
    return 0;
  }
  const int32_t acting = d::SelectionState.selectedNation;
  if (!IsEnemyProvince(acting, province)) {
    ShowOrderRefusal("This is not an enemy province !", "Dies ist keine feindliche Provinz !");
    return 0;
  }
  if (!HasSupportingNeighbour(province, acting)) {
    ShowOrderRefusal("There is no own neighbouring territory wich you control since more than one month !",
                     "Keine eigene, seit mehr als 1 Monat kontrollierte Provinz befindet sich in der Nachbarschaft !");
    return 0;
  }
  d::SelectionState.selectedProvince = province;
  // The acting nation can index the order table here because IsEnemyProvince has accepted it as a
  // major.
  if (d::PhaseCode == 1) {
    d::OffensiveOrder& order = d::NationOrderTable[acting].offensives[index];
    order.province = province;
    order.costPP = cost;
    // CheckSentOrders sorts by this number, so it must keep growing with each order placed.
    order.orderNumber = ++d::OrderCounter;
  }
  PlaceTargetMarker(province, false);
  MarkReach(province, 0);
  // Paid at once, so the next order sees only the rest: 220 PP less 200 for offensive 1 leaves 20,
  // too little for offensive 0 at 50.
  d::StockTable[d::PlayerNation].pp -= cost;
  RebuildTitleLine();
  return 1;
}

void RestoreOffensiveMarker() {
  if (d::PhaseCode != 1 || d::OffensiveIndex < 0 || d::OffensiveIndex > 2) return;
  if (d::PlayerNation < 0 || d::PlayerNation >= d::kMajorCount) return;
  const d::OffensiveOrder& order = d::NationOrderTable[d::PlayerNation].offensives[d::OffensiveIndex];
  // An order number of 0 marks an unused entry, whose province means nothing.
  if (order.orderNumber <= 0 || !ValidMapProvince(order.province)) return;
  PlaceTargetMarker(order.province, false, kLoadedMarkerLift);
  MarkReach(order.province, 0);
  if (Map().viewObjectFromAbove)
    Map().viewObjectFromAbove(d::MapCameraId, d::ProvinceTable[order.province].markerObject);
}

int32_t CheckAttackTarget(int32_t province) {
  if (!ValidMapProvince(province)) return 0;
  const int32_t holder = d::ProvinceTable[province].control;
  if (holder < 0 || holder >= d::kMajorCount) return 0;
  const int32_t acting = d::SelectionState.selectedNation;
  bool target = AtWar(acting, holder);
  // A terrain 0 province whose holder is not at war with the acting nation can still be a target,
  // when a ship stack of a nation at war with it lies there. The search stops at the first such
  // stack.
  if (!target && d::ProvinceTable[province].terrain == 0) {
    for (int side = 0; side < d::kSideCount && !target; ++side) {
      for (int slot = 0; slot < d::kSlotCount && !target; ++slot) {
        const d::UnitSlot& s = d::UnitSlotTable[province][side][slot];
        target = s.markerObject > 0 && s.numbers > 0 && IsShipCategory(CategoryOf(s.unitType)) &&
                 AtWar(acting, s.nation);
      }
    }
  }
  if (target) {
    d::SelectionState.selectedProvince = province;
    PlaceTargetMarker(province, true);
    MarkReach(province, 1);
    return 1;
  }
  // While a target is marked, a click beside it is ignored silently.
  if (!TargetMarkerShown() || d::SelectionState.selectedProvince < 0)
    ShowOrderRefusal("This is not an enemy province !", "Dies ist keine feindliche Provinz !");
  return 0;
}

int32_t HasSupportingNeighbour(int32_t province, int32_t nation) {
  if (province < 0 || province >= d::kProvinceCount) return 0;
  for (int link = 0; link < d::kLinkCount; ++link) {
    const d::PathRecord& path = d::PathTable[province][link];
    const int32_t n = path.province;
    // Sea and air links give no support, nor do links that lead to no province.
    if (n < 0 || n >= d::kProvinceCount || path.type == d::kPathSea || path.type == d::kPathAir) continue;
    const d::ProvinceRecord& neighbour = d::ProvinceTable[n];
    if (neighbour.control != nation) continue;
    // Held for exactly 1 month is not enough, 2 is; terrain 0 counts whatever the months.
    if (!(neighbour.controlMonths > 1 || neighbour.terrain == 0)) continue;
    for (int side = 0; side < d::kSideCount; ++side) {
      for (int slot = 0; slot < d::kSlotCount; ++slot) {
        const d::UnitSlot& s = d::UnitSlotTable[n][side][slot];
        const int32_t code = CategoryOf(s.unitType);
        // One stack of category 0, 1 or 2 is enough, on any side and in any slot of the province.
        if (s.nation == nation && s.numbers > 0 && code >= 0 && code <= 2) return 1;
      }
    }
  }
  return 0;
}

bool TargetMarkerShown() {
  if (!Engine().objectExists || !Engine().objectExists(d::kTargetMarkerObject)) return false;
  // Without a visibility hook an existing marker counts as shown.
  return !Engine().objectVisible || Engine().objectVisible(d::kTargetMarkerObject);
}

void HideTargetMarker() {
  const OrderHooks& h = OrderHooksInUse();
  if (h.hideObject) h.hideObject(d::kTargetMarkerObject);
}

void UndoOffensiveOrder() {
  if (d::PhaseCode < 1 || d::PhaseCode > 6) return;
  d::SelectionState.selectedProvince = -1;
  if (d::PhaseCode == 1 && d::PlayerNation >= 0 && d::PlayerNation < d::kMajorCount) {
    d::OffensiveOrder& order = d::NationOrderTable[d::PlayerNation].offensives[std::clamp(d::OffensiveIndex, 0, 2)];
    // Refunds the cost stored in the order rather than the table price, so an unused entry gives
    // nothing back. This must come before the reset, which clears the cost and so keeps a second
    // undo from refunding again.
    d::StockTable[d::PlayerNation].pp += order.costPP;
    RebuildTitleLine();
    order = d::OffensiveOrder{-1, 0, 0};
  }
  HideTargetMarker();
  if (Map().undimAllUnitObjects) Map().undimAllUnitObjects();
}

// Without the hooks the terrain slot is 0 and the height 0; x and z are passed through unchanged.
void ComputeGroundPosition(float x, float z, int32_t, int32_t mapPart) {
  const OrderHooks& h = OrderHooksInUse();
  const int32_t slot = h.mapAreaTerrain ? h.mapAreaTerrain(mapPart) : 0;
  d::SharedScratch.position[0] = x;
  d::SharedScratch.position[1] = Map().getGroundHeight ? Map().getGroundHeight(slot, x, z) : 0.0f;
  d::SharedScratch.position[2] = z;
}

}  // namespace game::flow
