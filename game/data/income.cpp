/*
 * Works out a nation's monthly income and upkeep by scanning the global tables afresh on every
 * call. The Compute functions change nothing; PayMaintenance alone writes, taking the upkeep from
 * the majors' stock. Float results are checked against the int32_t range before the cast, because
 * converting a value outside it is undefined.
 */
#include "game/data/income.h"

#include "game/data/settings.h"
#include "game/data/tables.h"

namespace game::data {

uint8_t ComputerOnlyGame = 0;

namespace {

constexpr int32_t kFirstConvoyClass = 50;
constexpr int32_t kLastConvoyClass = 56;

bool IsNation(int32_t n) { return n >= 0 && n < kNationCount; }
bool IsMajor(int32_t n) { return n >= 0 && n < kMajorCount; }
bool IsUnitType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
// Indexes the table unchecked, as IsComputer does, so the number must have passed IsNation first.
bool OnSide(int32_t n) { return SideTable[n].member == 1 || SideTable[n].member == 2; }
bool IsComputer(int32_t n) { return NationTable[n].playerControl == 0; }
// Strength 50 is neutral: 0 gives 0.5, 50 gives 1.0 and 100 gives 1.5.
float StrengthFactor() { return static_cast<float>(GameSettings.computerStrength + 50) / 100.0f; }

// A sea zone on a convoy route costs its losses when an enemy major's warship
// stands there and no warship of the nation or of an allied major does.
bool ConvoyRouteCut(int32_t nation, int32_t province) {
  // An enemy is only noted here, because a friendly warship in a later slot still keeps the route
  // open.
  bool enemy = false;
  for (const auto& side : UnitSlotTable[province]) {
    for (const UnitSlot& s : side) {
      if (s.numbers <= 0 || s.markerObject <= 0 || !IsUnitType(s.unitType)) continue;
      int32_t unitClass = UnitTypeTable[s.unitType].unitClass;
      if (unitClass < kFirstConvoyClass || unitClass > kLastConvoyClass) continue;
      // Tested before the major check so that a minor nation's own warship counts too. Past that
      // check both numbers are valid for RelationTable; for a minor nation no enemy is ever noted,
      // so its route is never cut.
      if (s.nation == nation) return false;
      if (!IsMajor(s.nation) || !IsMajor(nation)) continue;
      if (RelationTable[nation][s.nation] == 1) return false;
      if (RelationTable[nation][s.nation] == 2) enemy = true;
    }
  }
  return enemy;
}

}  // namespace

int32_t ComputeIncomePP(int32_t nation) {
  if (!IsNation(nation)) return 0;
  const bool onSide = OnSide(nation);
  float factor = onSide ? 1.0f : 0.0f;
  // The strength multiplies the side factor instead of replacing it, so a neutral computer nation
  // stays at 0.
  if (IsComputer(nation) && !ComputerOnlyGame)
    factor = static_cast<float>(GameSettings.computerStrength + 50) * factor / 100.0f;

  int64_t base = 0;
  for (const ProvinceRecord& p : ProvinceTable)
    if (p.control == nation && p.markerObject > 0 && p.terrain > 0) base += p.value;
  if (onSide) {
    for (int32_t province = 0; province < kProvinceCount; ++province) {
      const ProvinceRecord& p = ProvinceTable[province];
      // Terrain 0 adds nothing to the base above; such a province matters here only through its
      // convoy losses.
      if (p.terrain != 0 || p.markerObject <= 0 || p.convoyNation != nation || p.convoyLosses <= 0) continue;
      if (ConvoyRouteCut(nation, province)) base -= p.convoyLosses;
    }
  }
  float income = static_cast<float>(base) * factor;
  // Losses can exceed the land's value: 30 less 45 gives -15, which earns 0 and not a debt.
  if (!(income > 0.0f)) return 0;
  return income >= 2147483647.0f ? INT32_MAX : static_cast<int32_t>(income);
}

int32_t ComputeOilIncome(int32_t nation) {
  if (!IsNation(nation)) return 0;
  const float factor = IsComputer(nation) ? StrengthFactor() : 1.0f;
  // The 50 is part of the scaled sum: with 30 from buildings and strength 100, a computer nation
  // gets 80 * 1.5 = 120.
  int64_t oil = 50;
  for (int32_t city = 0; city < kCityCount; ++city) {
    const CityRecord& c = CityTable[city];
    const CityBuildingRecord& b = CityBuildingTable[city];
    if (c.control != nation || c.badgeObject <= 0 || b.size <= 0) continue;
    if (b.kind >= 0 && b.kind < kBuildingTypeCount) oil += BuildingTypeTable[b.kind].proOil;
  }
  float value = static_cast<float>(oil) * factor;
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int32_t ComputeMaintenanceCost(int32_t nation) {
  if (!IsNation(nation)) return 0;
  float sum = 0.0f;
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    if (ProvinceTable[province].markerObject <= 0) continue;
    for (const auto& side : UnitSlotTable[province])
      for (const UnitSlot& s : side) {
        if (s.nation != nation || s.numbers <= 0 || s.markerObject <= 0 || s.unitObject <= 0) continue;
        if (!IsUnitType(s.unitType)) continue;
        sum += static_cast<float>(s.numbers) * UnitTypeTable[s.unitType].maintenancePP;
      }
  }
  // The limit is the largest float below 2^31, so the cast below stays in range. Written as a
  // negated test, it also catches a NaN, which returns 0.
  if (!(sum < 2147483520.0f && sum > -2147483520.0f)) return sum > 0.0f ? INT32_MAX : 0;
  // Rounded up: 12.0 costs 12, 12.01 costs 13.
  int32_t cost = static_cast<int32_t>(sum + 0.5f);
  // The cast above rounds to the nearest whole number, and this step lifts a result that was
  // rounded down: 12.3 becomes 12, then 13, while 12.7 is already 13.
  if (sum > static_cast<float>(cost)) ++cost;
  return cost;
}

void PayMaintenance() {
  for (int32_t nation = 0; nation < kMajorCount; ++nation) {
    // Subtracted in 64 bits so that a huge cost cannot overflow. A stock of 40 facing a cost of 55
    // ends at 0, and the missing 15 is not carried over.
    int64_t pp = int64_t{StockTable[nation].pp} - ComputeMaintenanceCost(nation);
    StockTable[nation].pp = pp < 0 ? 0 : static_cast<int32_t>(pp);
  }
}

}  // namespace game::data
