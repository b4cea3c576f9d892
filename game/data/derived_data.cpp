/*
 * Completes the global tables of a new game in place, working from the scenario just loaded.
 * DeriveScenarioData runs the steps in a fixed order: the province values and the port test both
 * read ProvinceCityTable, so ListProvinceCities must have filled it before them. It is meant to
 * run once per new game, since convoy losses are multiplied and city values added up, and a second
 * run would count them again.
 */
#include "game/data/derived_data.h"

#include <cstring>

#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/tables.h"
#include "game/data/turn_bookkeeping.h"

namespace game::data {

uint8_t ProductionOneTurn = 0;

namespace {

constexpr int32_t kPortBuilding = 4;
constexpr int32_t kLongProductionWeeks = 40;
constexpr int32_t kStartControlMonths = 120;
constexpr int32_t kCityValueFactor = 50;

// Callers do the sum in 64 bits first, so a total too large for 32 bits stops at the limit instead
// of wrapping.
int32_t Saturate(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }

bool IsProvince(int32_t p) { return p >= 0 && p < kProvinceCount; }
bool OnMap(int32_t p) { return ProvinceTable[p].markerObject >= 1; }
bool IsSea(int32_t p) { return ProvinceTable[p].terrain == 0; }
bool IsPlacedCity(int32_t c) { return c >= 0 && c < kCityCount && CityTable[c].badgeObject > 0; }

// Free entries of the list are -1; IsPlacedCity rejects them before CityBuildingTable is indexed
// with them.
bool HasPort(int32_t province) {
  for (int32_t city : ProvinceCityTable[province])
    if (IsPlacedCity(city) && CityBuildingTable[city].buildingObject > 0 && CityBuildingTable[city].kind == kPortBuilding)
      return true;
  return false;
}

// A freed link fails the distance and province tests of RepairLinkTypes, so it stays free if that
// runs over it again.
void FreeLink(PathRecord& link) {
  link.distance = 0;
  link.province = -1;
  link.type = -1;
}

void ListProvinceCities() {
  // Every entry is emptied first, because the filling below takes the first -1 it meets as the
  // free place.
  for (auto& entries : ProvinceCityTable)
    for (int32_t& entry : entries) entry = -1;
  for (int32_t province = 0; province < kProvinceCount; ++province)
    for (int32_t city = 0; city < kCityCount; ++city) {
      if (CityTable[city].province != province || std::strlen(CityTable[city].nameEngl) <= 1) continue;
      // Cities enter in ascending number. Once a province's entries are full, further cities are
      // left out and count neither for its value nor as its port.
      for (int32_t& entry : ProvinceCityTable[province])
        if (entry == -1) {
          entry = city;
          break;
        }
    }
}

void ComputeProvinceValues() {
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    ProvinceRecord& p = ProvinceTable[province];
    // A value of 1 or more from the scenario stands. Otherwise the cities are added to it: from 0,
    // two placed cities with vp 3 and 5 give 50 * 8 = 400.
    if (!OnMap(province) || p.terrain <= 0 || p.value >= 1) continue;
    int64_t value = p.value;
    for (int32_t city : ProvinceCityTable[province])
      if (IsPlacedCity(city)) value += int64_t{kCityValueFactor} * CityTable[city].vp;
    p.value = Saturate(value);
  }
  // This covers every province, including those the loop above passed over: losses of 4 become
  // 200.
  for (ProvinceRecord& p : ProvinceTable)
    if (p.convoyLosses > 0) p.convoyLosses = Saturate(int64_t{p.convoyLosses} * kCityValueFactor);
}

void AddCityValues() {
  for (int32_t city = 0; city < kCityCount; ++city) {
    const CityRecord& c = CityTable[city];
    // The control number indexes NationAdminTable, so cities held by nobody or by a nation that is
    // not a major are passed over.
    if (!IsPlacedCity(city) || c.vp <= 0 || c.control < 0 || c.control >= kMajorCount) continue;
    int32_t& value = NationAdminTable[c.control].cityValue;
    value = Saturate(int64_t{value} + c.vp);
  }
}

void PrepareStacks() {
  for (auto& province : UnitSlotTable)
    for (UnitSlot& s : province[0]) {
      if (s.numbers <= 0) continue;
      s.active = 1;
      s.freeForOrders = 1;
      // Experience below 1 counts as not set and is taken from the unit type; the type's range is
      // tested before it is used as an index.
      if (s.experience < 1.0f && s.unitType >= 0 && s.unitType < kUnitTypeCount)
        s.experience = static_cast<float>(UnitTypeTable[s.unitType].startExperience);
      // A human player's stacks start without the scenario's targets.
      if (s.nation >= 0 && s.nation < kNationCount && NationTable[s.nation].playerControl != 0 &&
          IsProvince(s.targetProv))
        s.targetProv = -1;
    }
}

// The type a link between two provinces on the map should have.
int32_t FittingType(bool fromSea, bool toSea, bool landHasPort) {
  if (fromSea && toSea) return kPathSea;
  if (!fromSea && !toSea) return kPathLand;
  return landHasPort ? kPathSeaPort : kPathSea;
}

void RepairLinkTypes() {
  auto validTerrain = [](int32_t p) { return ProvinceTable[p].terrain >= 0 && ProvinceTable[p].terrain <= 9; };
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    PathRecord (&links)[kLinkCount] = PathTable[province];
    // A province off the map or with unknown terrain loses all its links. Links that lead to it
    // from elsewhere are freed further down, so neither direction remains.
    if (!OnMap(province) || !validTerrain(province)) {
      for (PathRecord& link : links) FreeLink(link);
      continue;
    }
    for (PathRecord& link : links) {
      const int32_t other = link.province;
      // This must come before the next test, which uses the other province's number as an index.
      if (link.distance < 1 || link.type < 0 || link.type > 5 || !IsProvince(other)) {
        FreeLink(link);
        continue;
      }
      if (!OnMap(other) || !validTerrain(other)) {
        FreeLink(link);
        continue;
      }
      const bool fromSea = IsSea(province), toSea = IsSea(other);
      const bool mixed = fromSea != toSea;
      // Only a link between sea and land asks for a port, and it asks at the land end, whichever
      // side the link starts from.
      const bool landHasPort = mixed && HasPort(fromSea ? other : province);
      bool fits = false;
      switch (link.type) {
        case kPathSea:
          fits = fromSea && toSea;
          break;
        case kPathLand:
          fits = !fromSea && !toSea;
          break;
        case kPathSeaLand:
          fits = mixed;
          break;
        case kPathSeaPort:
          fits = mixed && landHasPort;
          break;
        default:  // air and type 5 fit anywhere
          fits = true;
          break;
      }
      // Only the type is replaced; the link keeps its distance and its province.
      if (!fits) link.type = FittingType(fromSea, toSea, landHasPort);
    }
  }
}

// The computer player's per-game learning values; what it learned across
// games (fitness values 4, 6, 7 and 8, the last rating value, the first
// learning weight) stays.
void ClearPerGameLearning() {
  for (int32_t major = 0; major < kMajorCount; ++major) {
    // Indexes 3, 5, 6 and 7 here are the fitness values 4, 6, 7 and 8 counted from one. The rating
    // loop below stops one short and the weight loop starts at 1 for the same reason: to spare
    // what is kept.
    for (auto& set : FitnessTable[major])
      for (int32_t i = 0; i < kFitnessValues; ++i)
        if (i != 3 && i != 5 && i != 6 && i != 7) set[i] = 0;
    for (auto& row : AIProvinceWeightTable[major])
      for (int32_t i = 0; i < kProvinceWeightValues; ++i) row[i] = i < 2 ? -1 : 0;
    for (auto& rating : UnitTypeRatingTable[major])
      for (int32_t i = 0; i < kUnitTypeRatingValues - 1; ++i) rating[i] = 0;
    for (auto& weights : LearningWeightTable[major])
      for (int32_t i = 1; i < kLearningWeightValues; ++i) weights[i] = 0;
    AINationLearnedValue[major] = 0;
  }
}

}  // namespace

void RemoveLongProduction() {
  // An entry with exactly 40 weeks stays and one with 41 goes; entries without numbers are not
  // touched.
  for (ProductionEntry& entry : ProductionQueue)
    if (entry.weeks > kLongProductionWeeks && entry.numbers > 0) entry = {-1, -1, 0, -1, 0};
}

void DeriveScenarioData() {
  UpdateNationPresence();
  ListProvinceCities();
  ComputeProvinceValues();
  AddCityValues();
  // Terrain 0 is sea, so sea provinces, and land without a valid owner, keep the months they had.
  for (ProvinceRecord& p : ProvinceTable)
    if (p.terrain > 0 && p.control >= 0 && p.control < kNationCount) p.controlMonths = kStartControlMonths;
  PrepareStacks();
  // The stock is set, not added to, and goes below zero when upkeep exceeds income.
  for (int32_t major = 0; major < kMajorCount; ++major)
    StockTable[major].pp = Saturate(int64_t{ComputeIncomePP(major)} - ComputeMaintenanceCost(major));
  if (ProductionOneTurn == 1) RemoveLongProduction();
  for (NationAdminRecord& admin : NationAdminTable) admin.weightSet = -1;
  ClearPerGameLearning();
  RepairLinkTypes();
}

}  // namespace game::data
