/*
 * Decides whether units of a stack can enter a target province and where they would stand.
 * CheckUnitLimit first settles the side, then looks for a stack to merge with, and only then for a
 * free slot, whose point PlaceUnitModel works out. The answer travels in SharedScratch, so a
 * caller must read it before another call overwrites it.
 */
#include "game/units/unit_limit.h"

#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/units/unit_placement.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;

namespace {

bool ValidType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
bool IsAircraftClass(int32_t type) {
  return ValidType(type) && UnitTypeTable[type].unitClass >= 30 && UnitTypeTable[type].unitClass <= 49;
}
bool MovementPhase() { return PhaseCode == 8 || PhaseCode == 54; }

// Runs before the first check, so each early return of 0 leaves -1, -1 and the origin instead of
// an older answer.
void Clear() {
  SharedScratch.words[0] = -1;
  SharedScratch.words[1] = -1;
  SharedScratch.position[0] = SharedScratch.position[1] = SharedScratch.position[2] = 0.0f;
}

}  // namespace

uint8_t CheckUnitLimit(int32_t sp, int32_t ss, int32_t sk, int32_t units, int32_t target, int32_t carrierSlot) {
  Clear();
  if (sp < 0 || sp >= kProvinceCount || ss < 0 || ss >= kSideCount || sk < 0 || sk >= kSlotCount || target < 0 ||
      target >= kProvinceCount)
    return 0;
  const UnitSlot& source = UnitSlotTable[sp][ss][sk];
  if (!ValidType(source.unitType)) return 0;
  const ProvinceRecord& province = ProvinceTable[target];
  const int32_t holder = province.control;
  const int32_t nation = source.nation;

  int32_t side = 0;
  if (holder >= 0 && holder < kNationCount &&
      !(nation >= 0 && nation < kNationCount && SideTable[nation].tendency == SideTable[holder].tendency)) {
    bool defended = false;
    for (const UnitSlot& s : UnitSlotTable[target][0]) defended = defended || (s.markerObject > 0 && s.numbers > 0);
    // An undefended hostile province is entered on side 0 in phase 8, for example, but on side 1
    // in phase 5 or 52.
    if (defended || PhaseCode < 8 || (PhaseCode >= 51 && PhaseCode <= 53)) side = 1;
  }
  auto& slots = UnitSlotTable[target][side];

  int32_t slot = -1;
  const UnitTypeRecord& sourceType = UnitTypeTable[source.unitType];
  // Outside the movement phases a carried aircraft stack may not merge and goes straight to the
  // search for a free slot.
  if (SelectionState.unitLimitFlag == 0 &&
      (MovementPhase() || source.carriedBy < 0 || !IsAircraftClass(source.unitType))) {
    for (int32_t j = 0; j < kSlotCount; ++j) {
      const UnitSlot& s = slots[j];
      // Ten is the most a merged stack may hold: 7 + 3 passes, 7 + 4 does not. The sum is 64-bit
      // so that a huge count cannot overflow.
      if (s.numbers <= 0 || static_cast<int64_t>(s.numbers) + units > 10) continue;
      if (s.nation != nation || s.unitType != source.unitType || s.carriedBy != carrierSlot) continue;
      if (s.markerObject <= 0 || !ObjectExist(s.markerObject)) continue;
      // Orders clash only when both stacks have a target with units assigned and the provinces
      // differ.
      const bool compatible = s.targetProv < 0 || source.targetProv < 0 || s.targetNumbers < 1 ||
                              source.targetNumbers < 1 || s.targetProv == source.targetProv;
      if (!compatible) continue;
      if (!(MovementPhase() || s.carriedBy < 0 || !IsAircraftClass(s.unitType))) continue;
      // For category code 10 the targets must be equal even when one is unset, and a loaded stack
      // does not join an empty one.
      if (ValidType(s.unitType) && UnitTypeTable[s.unitType].categoryCode == 10 && sourceType.categoryCode == 10) {
        if (s.targetProv != source.targetProv) continue;
        if ((s.loadUsed > 0) != (source.loadUsed > 0)) continue;
      }
      // A stack must not merge with itself when source and target are the same place.
      if (target == sp && side == ss && j == sk) continue;
      slot = j;
      SharedScratch.position[0] = ObjectPositionX(s.markerObject);
      SharedScratch.position[1] = ObjectPositionY(s.markerObject);
      SharedScratch.position[2] = ObjectPositionZ(s.markerObject);
      break;
    }
  }

  if (slot < 0) {
    int32_t cargo = 0;
    if (source.loadUsed > 0) {
      for (int32_t j = 0; j < kSlotCount; ++j) {
        const UnitSlot& s = UnitSlotTable[sp][ss][j];
        if (j != sk && s.markerObject > 0 && s.numbers > 0 && s.carriedBy == sk) ++cargo;
      }
    }
    for (int32_t j = 0; j < kSlotCount; ++j) {
      const UnitSlot& s = slots[j];
      if (s.markerObject > 0 || s.numbers > 0) continue;
      // Passes over one free slot per cargo stack. With two cargo stacks and slots 3, 5 and 9
      // free, the carrier gets 9, and 3 and 5 remain for the cargo.
      if (cargo < 1) {
        slot = j;
        break;
      }
      --cargo;
    }
    if (slot < 0) {
      if (PhaseCode >= 1 && PhaseCode <= 8) {
        svc::ShowInfoBox('2', 11,
                         Language == 1 ? "Einheiten-Grenze in der Provinz erreicht !"
                                       : "The limit of units in the province is reached !",
                         "OK", "");
      }
      return 0;
    }
    // Leaves the point in SharedScratch.position; the two words are filled in below.
    PlaceUnitModel(target, side, slot, sourceType.category, units, province.terrain == 0 ? source.carriedBy : -1);
  }
  SharedScratch.words[0] = side;
  SharedScratch.words[1] = slot;
  return 1;
}

}  // namespace game::units
