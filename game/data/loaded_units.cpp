/*
 * Places a scenario's starting units in the game tables and answers the relation questions this
 * needs. AddLoadedUnit settles a missing unit type through FindUnitTypeForNation, then stores the
 * unit as a production entry or as a stack. Units come one at a time, so cargo and carrier can
 * arrive in either order: a new stack first looks for a carrier in earlier slots, and a new
 * carrier looks back for stacks left waiting. The unit type, research, relation and side tables
 * and the turn date must be filled before the first unit is added.
 */
#include "game/data/loaded_units.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "game/data/calendar.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {
namespace {

bool IsUnitTypeIndex(int32_t type) { return type >= 0 && type < kUnitTypeCount; }

// Loads are worked out in 64 bits: counts and capacities come from the files.
int64_t Capacity(int32_t type) { return IsUnitTypeIndex(type) ? UnitTypeTable[type].tspCapacity : 0; }
int64_t Weight(int32_t type) { return IsUnitTypeIndex(type) ? UnitTypeTable[type].tspWeight : 0; }
// Stops at the int32 limits instead of wrapping: a load that turned negative would look like free
// room on the carrier.
int32_t AddLoad(int32_t load, int64_t weight) {
  int64_t sum = static_cast<int64_t>(load) + weight;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}
// An index outside the table gives an empty string, so callers can compare without a null check
// and no carrier category matches it.
const char* CategoryOf(int32_t type) { return IsUnitTypeIndex(type) ? UnitTypeTable[type].category : ""; }

bool IsShipKind(const char* kind) {
  for (const char* ship : {"CV", "BB", "CA", "DD", "Sub", "Transport", "MTB", "Mini-Sub"})
    if (std::strcmp(kind, ship) == 0) return true;
  return false;
}

void ReportLoadRow(int32_t row, const char* key, const std::string& text) {
  platform::ReportDataError(CurrentXmlFile(), row, key, text);
}

}  // namespace

bool NationsAllied(int32_t row, int32_t column) {
  if (row < 0 || row >= kNationCount || column < 0 || column >= kNationCount) return false;
  // This comes before the test for the same nation, so even a major's own stacks ride together
  // only when its entry against itself is 1.
  if (row < kMajorCount && column < kMajorCount) return RelationTable[row][column] == 1;
  if (row == column) return true;
  int32_t side = SideTable[row].member;
  // Without the test for 1 or 2, two different nations that share some other member value would
  // count as allied.
  return (side == 1 || side == 2) && SideTable[column].member == side;
}

bool NationsAtWar(int32_t row, int32_t column) {
  if (row < 0 || row >= kNationCount || column < 0 || column >= kNationCount) return false;
  if (row < kMajorCount && column < kMajorCount) return RelationTable[row][column] == 2;
  const int32_t a = SideTable[row].member;
  const int32_t b = SideTable[column].member;
  return (a == 1 || a == 2) && (b == 1 || b == 2) && a != b;
}

int32_t FindUnitTypeForNation(int32_t nation, const char* kind, int32_t weeks, uint8_t newest) {
  if (nation < 0 || nation >= kMajorCount || !kind) return -1;
  const bool anyNation = IsShipKind(kind);
  int32_t taken = -1;
  int64_t takenYear = 0, takenMonth = 0;
  for (int32_t t = 0; t < kUnitTypeCount; ++t) {
    const UnitTypeRecord& type = UnitTypeTable[t];
    if (type.buildTimeWeeks <= 0 || type.CostsPP <= 0) continue;
    if (type.nation != nation && !anyNation) continue;
    // The date the type is ready: research month plus build time in whole months plus one, less
    // the production weeks left. Research month 11, 12 build weeks and 4 weeks left give 11 + 3 +
    // 1 - 1 = 14, which becomes month 2 of the next year below.
    int64_t month = int64_t{type.researchMonth} + type.buildTimeWeeks / 4 + 1 - weeks / 4;
    int64_t year = type.researchLevel;
    // Types that belong to no major get here only for ship kinds. Their date is shifted by the
    // months this nation's research class sets, so the same ship can be ready at different times
    // for two majors.
    if (type.nation < 0 || type.nation >= kMajorCount) {
      for (const ResearchClassRecord& rc : ResearchClassTable[nation]) {
        if (std::strcmp(rc.Class, type.researchClass) == 0) {
          month += rc.modification;
          break;
        }
      }
    }
    // Whole years at once: a corrupt month must not loop for long.
    if (month > 12) {
      year += (month - 1) / 12;
      month = (month - 1) % 12 + 1;
    } else if (month < 1) {
      // Month 0 gives 12 / 12 = 1 year back and month 12; month -12 gives 24 / 12 = 2 years back
      // and again month 12.
      int64_t back = (12 - month) / 12;
      year -= back;
      month += back * 12;
    }
    if (std::strcmp(type.combatType, kind) != 0) continue;
    if (year > TurnYear || (year == TurnYear && month > TurnMonth)) continue;
    bool take = taken < 0;
    if (!take) {
      bool later = year > takenYear || (year == takenYear && month > takenMonth);
      bool earlier = year < takenYear || (year == takenYear && month < takenMonth);
      // Both comparisons are strict, so a type with an equal date does not replace the one found
      // first.
      take = newest == 1 ? later : earlier;
    }
    if (take) {
      taken = t;
      takenYear = year;
      takenMonth = month;
    }
  }
  return taken;
}

int32_t AddLoadedUnit(const char* category, int32_t unitType, int32_t nation, int32_t numbers,
                      const char* loadedIn, int32_t province, int32_t /*experience*/, int32_t weeks,
                      int32_t /*moral*/, int32_t /*supply*/, int32_t /*order*/, int32_t /*entranchement*/,
                      int32_t /*damage*/, int32_t targetProv, int32_t /*unused*/) {
  if (!category) category = "";
  if (!loadedIn) loadedIn = "";
  if (province < 0 || province >= kProvinceCount) {
    ReportLoadRow(province, "unittype", "unit in province " + std::to_string(province) + " outside 0 to 159, not placed");
    return -1;
  }
  if (nation < 0 || nation >= kNationCount) {
    ReportLoadRow(province, "unittype", "unit of nation " + std::to_string(nation) + " outside 0 to 39, not placed");
    return -1;
  }

  int32_t type = unitType;
  if (type < 0) {
    int32_t major = nation < kMajorCount ? nation : SupplyingMajor(nation);
    type = FindUnitTypeForNation(major, category, weeks, 1);
  }
  if (!IsUnitTypeIndex(type)) type = 0;

  if (weeks >= 1) {
    int32_t entry = -1;
    // An entry is free when its numbers are 0 or less, so a unit stored with numbers 0 does not
    // keep its entry occupied.
    for (int32_t i = 0; i < kProductionQueueSize && entry < 0; ++i)
      if (ProductionQueue[i].numbers <= 0) entry = i;
    if (entry < 0) {
      ReportLoadRow(province, "availableWeeks", "production queue full, unit not stored");
      return -1;
    }
    ProductionQueue[entry] = {nation, type, numbers, province, weeks};
    return kSlotCount - 1;
  }

  const int32_t slot = FirstFreeSlot(province, 0);
  if (slot < 0) {
    ReportLoadRow(province, "unittype", "all 16 slots of province " + std::to_string(province) + " in use, unit not placed");
    return -1;
  }
  UnitSlot (&row)[kSlotCount] = UnitSlotTable[province][0];
  UnitSlot& stack = row[slot];
  stack.nation = nation;
  stack.numbers = stack.startNumbers = stack.freeNumbers = numbers;
  stack.unitType = type;
  stack.freshFlag = 1;
  stack.active = 1;
  stack.loadUsed = 0;
  stack.carriedBy = -1;
  stack.damage = 0;
  stack.slotState = -1;
  stack.targetProv = targetProv;
  stack.targetNumbers = targetProv >= 0 ? numbers : 0;

  // Boarding: the first allied carrier of that category in an earlier slot with room.
  if (std::strlen(loadedIn) >= 2) {
    // The whole stack must fit on one carrier stack; it is not split. Weight 2 and numbers 3 need
    // 6; two ships of capacity 4 with 1 used have 2 * 4 - 1 = 7 left, so the stack boards and the
    // load becomes 7.
    const int64_t weight = Weight(type) * numbers;
    for (int32_t j = 0; j < slot; ++j) {
      UnitSlot& carrier = row[j];
      if (std::strcmp(CategoryOf(carrier.unitType), loadedIn) != 0) continue;
      if (!NationsAllied(carrier.nation, nation)) continue;
      if (Capacity(carrier.unitType) * carrier.numbers - carrier.loadUsed < weight) continue;
      stack.carriedBy = j;
      carrier.loadUsed = AddLoad(carrier.loadUsed, weight);
      break;
    }
    // Only these two categories have a waiting value. With another carrier category the stack
    // keeps -1, and a carrier added later will not pick it up.
    if (stack.carriedBy < 0) {
      if (std::strcmp(loadedIn, "Transport") == 0) stack.carriedBy = kWaitingForTransport;
      if (std::strcmp(loadedIn, "CV") == 0) stack.carriedBy = kWaitingForCarrier;
    }
  }

  // Picking up the stacks of earlier slots that wait for this category.
  if (Capacity(type) >= 2) {
    const char* own = CategoryOf(type);
    // The search does not stop at the first match: the carrier takes waiting stacks in slot order
    // while they fit. One that is too heavy is passed over and keeps waiting, and a lighter one
    // after it can still board.
    for (int32_t j = 0; j < slot; ++j) {
      UnitSlot& waiting = row[j];
      bool waitsForThis = (waiting.carriedBy == kWaitingForTransport && std::strcmp(own, "Transport") == 0) ||
                          (waiting.carriedBy == kWaitingForCarrier && std::strcmp(own, "CV") == 0);
      if (!waitsForThis || !NationsAllied(waiting.nation, nation)) continue;
      const int64_t weight = Weight(waiting.unitType) * waiting.numbers;
      if (Capacity(type) * numbers - stack.loadUsed < weight) continue;
      waiting.carriedBy = slot;
      waiting.freshFlag = 1;
      stack.loadUsed = AddLoad(stack.loadUsed, weight);
    }
  }
  return slot;
}

}  // namespace game::data
