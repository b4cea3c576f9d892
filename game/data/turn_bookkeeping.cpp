/*
 * Brings stacks, carrier loads, sea holders, city values and unit counts back into agreement with
 * the tables they derive from. ResetTurnState chains several of these passes for the start of a
 * turn, while the others stand alone and work directly on the global tables. A marker object above
 * 0 is the usual sign that a province or stack is on the map. Where a stack is dropped, its scene
 * objects are deleted and their numbers zeroed together, so the tables do not keep pointing at
 * deleted objects.
 */
#include "game/data/turn_bookkeeping.h"

#include <array>
#include <cstring>

#include "game/data/income.h"
#include "game/data/loaded_units.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"

namespace game::data {
namespace {

// Two different scales: the first two bound categoryCode, both ends included, and the third is a
// lower bound for unitClass.
constexpr int32_t kFirstShipCategory = 5;
constexpr int32_t kLastShipCategory = 12;
constexpr int32_t kFirstShipClass = 50;

int32_t SaturateTo32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v); }
bool IsKnownUnitType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
bool IsCity(int32_t c) { return c >= 0 && c < kCityCount; }
// Both conditions must hold. A stack that meets just one of them is what RemoveStaleStacks looks
// for.
bool OnMap(const UnitSlot& s) { return s.markerObject > 0 && s.numbers > 0; }

// Four carriers of capacity 3 with a load of 10 have 4 x 3 - 10 = 2 left. The result is negative
// for an overloaded carrier, and an unknown type counts as having no capacity.
int64_t Room(const UnitSlot& carrier) {
  if (!IsKnownUnitType(carrier.unitType)) return -int64_t{carrier.loadUsed};
  return int64_t{carrier.numbers} * UnitTypeTable[carrier.unitType].tspCapacity - carrier.loadUsed;
}

int64_t LoadWeight(const UnitSlot& s) {
  return IsKnownUnitType(s.unitType) ? int64_t{s.numbers} * UnitTypeTable[s.unitType].tspWeight : 0;
}

// Does not check for space; callers compare Room with the weight first.
void AddLoad(UnitSlot& carrier, int64_t weight) {
  int64_t load = int64_t{carrier.loadUsed} + weight;
  carrier.loadUsed = SaturateTo32(load);
}

// Tolerates 0, negative and already deleted object numbers, so callers need not check them.
void DeleteObjectAt(int32_t object) {
  MapScene& scene = CurrentMapScene();
  if (object > 0 && scene.ObjectExists(object)) scene.DeleteObject(object);
}

// Takes the number by reference and clears it even when no such object existed.
void DeleteIfExists(int32_t& object) {
  DeleteObjectAt(object);
  object = 0;
}

// Deletes a stack's marker, unit model and second marker.
void DeleteStackObjects(UnitSlot& s) {
  DeleteIfExists(s.markerObject);
  DeleteIfExists(s.unitObject);
  DeleteIfExists(s.secondMarkerObject);
}

bool OfferedToPlayer(int32_t nation) {
  if (nation < 0 || nation >= kMajorCount) return false;
  // A scenario row outside the table offers nothing.
  if (ScenarioIndex < 0 || ScenarioIndex >= kScenarioCount) return false;
  return PlayableNationTable[ScenarioIndex][nation] != 0;
}

}  // namespace

void ResetTurnState(int32_t mainCityObject, bool showHud) {
  // Must come first: afterwards PlayerNation is a valid major, which the stack reset and the
  // NationTable lookup at the end depend on.
  if (ComputerOnlyGame || !OfferedToPlayer(PlayerNation)) PlayerNation = 0;
  TurnMarkerValue = -1;
  PhaseCode = 0;
  OrderWindowFlag = 0;
  MapSelection[0] = MapSelection[1] = MapSelection[2] = -1;
  MapSelection[3] = 1;
  MapSelection[4] = 0;
  OrderCounter = 0;
  OffensiveIndex = 0;
  SelectionState.selectedNation = -1;
  SelectionState.selectedProvince = -1;
  SelectionState.dialogBuilding = -1;
  SelectionState.dialogProvince = -1;
  SelectionState.dialogCity = -1;
  SelectionState.dialogAmount = -1;
  ResetStackTurnState(PlayerNation);
  // Counting before the stale stacks go is harmless, since the count takes only stacks with both
  // units and a marker, and the removal leaves those alone.
  CountUnitsPerType();
  RemoveStaleStacks();
  // Covers the stacks of all nations, unlike the reset above. It follows the removal, so a stack
  // whose model was just deleted is not made active.
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side)
        if (s.unitObject > 0) s.active = 1;
  // The HUD needs both the caller's wish and a human-controlled nation.
  CurrentMapScene().ShowTurnStart(mainCityObject, showHud && NationTable[PlayerNation].playerControl > 0);
}

void UpdateSeaProvinceHolders() {
  MapScene& scene = CurrentMapScene();
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    ProvinceRecord& p = ProvinceTable[province];
    if (p.terrain != 0 || p.markerObject <= 0) continue;
    int32_t holder = -1;
    // Only side 0 is searched, and the lowest slot with a ship on the map decides the holder.
    // Without one the holder is -1.
    for (const UnitSlot& s : UnitSlotTable[province][0]) {
      if (!OnMap(s) || !IsKnownUnitType(s.unitType)) continue;
      int32_t code = UnitTypeTable[s.unitType].categoryCode;
      if (code >= kFirstShipCategory && code <= kLastShipCategory) {
        holder = s.nation;
        break;
      }
    }
    // An unchanged holder needs no new texture. If the marker object is missing, control also
    // stays as it was, so a later call can still apply the change.
    if (holder == p.control || !scene.ObjectExists(p.markerObject)) continue;
    p.control = holder;
    int32_t image = kNoFlagImage;
    // A holder outside the majors is recorded in control, yet the marker shows the no-flag image.
    if (holder >= 0 && holder < kMajorCount && scene.ImageExists(NationTable[holder].flagImage))
      image = NationTable[holder].flagImage;
    scene.TextureObject(p.markerObject, image);
  }
}

void RebuildCarrierLoads() {
  // The loads are summed from nothing below, so old totals must be cleared in every slot before
  // the first stack is added.
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side) s.loadUsed = 0;

  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side) {
        // Negative values, including the two waiting codes, name no carrier and are left alone
        // here.
        if (s.carriedBy < 0 || s.carriedBy >= kSlotCount || s.markerObject <= 0 || s.numbers < 1) continue;
        // carriedBy is a slot number within the same province and side.
        UnitSlot& carrier = side[s.carriedBy];
        int64_t weight = LoadWeight(s);
        // Lower slots are served first. With room for 10 and stacks weighing 6, 3 and 4, the first
        // two go aboard and the third, facing a room of 1, loses its carrier.
        if (Room(carrier) < weight)
          s.carriedBy = -1;
        else
          AddLoad(carrier, weight);
      }

  // Land stacks at sea without a carrier board an allied one or are lost.
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    const ProvinceRecord& p = ProvinceTable[province];
    if (p.markerObject <= 0 || p.terrain != 0) continue;
    for (auto& side : UnitSlotTable[province])
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        UnitSlot& s = side[slot];
        // A stack waiting for a transport also has a negative carriedBy, so at sea it is handled
        // here too.
        if (!OnMap(s) || !IsKnownUnitType(s.unitType) || s.carriedBy >= 0) continue;
        if (UnitTypeTable[s.unitType].unitClass >= kFirstShipClass) continue;
        const int64_t weight = LoadWeight(s);
        int32_t found = -1;
        for (int32_t c = 0; c < kSlotCount && found < 0; ++c) {
          const UnitSlot& carrier = side[c];
          // A stack cannot carry itself. Room already counts everything assigned so far, because
          // all listed loads were summed before this pass and each boarding is added at once.
          if (c == slot || !OnMap(carrier) || Room(carrier) < weight) continue;
          if (NationsAllied(carrier.nation, s.nation)) found = c;
        }
        if (found >= 0) {
          s.carriedBy = found;
          AddLoad(side[found], weight);
        } else {
          // No ally had room: the objects go first, then numbers becomes 0, which frees the slot.
          DeleteStackObjects(s);
          s.numbers = 0;
          s.carriedBy = 0;
        }
      }
  }
}

void UnloadUnusedModels() {
  // What the map uses, gathered in one sweep of the stacks and the cities
  // (the unloads below change neither), then looked up for each model.
  std::array<bool, kModelCount> unitModelUsed{}, buildingModelUsed{};
  for (const auto& province : UnitSlotTable)
    for (const auto& side : province)
      for (const UnitSlot& s : side) {
        if (!OnMap(s) || !IsKnownUnitType(s.unitType)) continue;
        const int32_t model = UnitTypeTable[s.unitType].model;
        if (model >= 0 && model < kModelCount) unitModelUsed[model] = true;
      }
  // Buildings are reached through the province lists, so a city in no list does not keep its
  // building model loaded.
  for (const auto& cities : ProvinceCityTable)
    for (int32_t city : cities) {
      if (!IsCity(city)) continue;
      const CityBuildingRecord& b = CityBuildingTable[city];
      if (b.size <= 0 || b.kind < 0 || b.kind >= kBuildingTypeCount) continue;
      const int32_t model = BuildingTypeTable[b.kind].model;
      if (model >= 0 && model < kModelCount) buildingModelUsed[model] = true;
    }
  for (int32_t model = 0; model < kModelCount; ++model) {
    ModelRecord& m = ModelTable[model];
    if (m.object <= 0 || m.loaded != 1) continue;
    // Use is tracked separately by kind: a "unit" row is kept only by stacks, a "building" row
    // only by city buildings.
    if (std::strcmp(m.typ, "unit") == 0) {
      if (unitModelUsed[model]) continue;
      // The row keeps its master numbers: the next stack of this model loads
      // the masters into them again.
      DeleteObjectAt(m.object);
      DeleteObjectAt(m.objectLow);
      // Several unit types may share the model, so each one has these two objects deleted. Their
      // numbers are zeroed, unlike the master numbers in the model row.
      for (UnitTypeRecord& t : UnitTypeTable) {
        if (t.model != model) continue;
        DeleteIfExists(t.modelObjects[2]);
        DeleteIfExists(t.modelObjects[3]);
      }
    } else if (std::strcmp(m.typ, "building") == 0) {
      if (buildingModelUsed[model]) continue;
      DeleteObjectAt(m.object);
      DeleteObjectAt(m.objectLow);
    } else {
      // A model of any other typ stays loaded.
      continue;
    }
    // Clearing loaded also makes the next call skip this row, so its kept master numbers are not
    // deleted again.
    m.loaded = 0;
    m.loadedSecond = 0;
  }
}

void ResetStackTurnState(int32_t nation) {
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    if (ProvinceTable[province].markerObject <= 0) continue;
    for (auto& side : UnitSlotTable[province])
      for (UnitSlot& s : side) {
        if (s.nation != nation || !OnMap(s)) continue;
        s.slotState = -1;
        s.freeForOrders = 1;
        s.active = 1;
        // The whole stack can be ordered again: 7 units give 7 free ones, whatever was left
        // before.
        s.freeNumbers = s.numbers;
        s.marked = 0;
        s.damage = 0;
      }
  }
}

void ResetMajorStacksTurnState() {
  for (int32_t nation = 0; nation < kMajorCount; ++nation) ResetStackTurnState(nation);
}

void RemoveStaleStacks() {
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    const ProvinceRecord& p = ProvinceTable[province];
    // Only provinces held by a major are cleaned, so a sea province without a holder is passed
    // over.
    if (p.markerObject <= 0 || p.control < 0 || p.control >= kMajorCount) continue;
    for (auto& side : UnitSlotTable[province])
      for (UnitSlot& s : side) {
        // Equal answers mean a whole stack or an empty slot. Units without a marker, or a marker
        // without units, fall through and are cleared.
        if ((s.numbers > 0) == (s.markerObject > 0)) continue;
        s.numbers = s.freeNumbers = s.startNumbers = 0;
        DeleteStackObjects(s);
      }
  }
}

int32_t SumProvinceCityValue(int32_t province) {
  if (province < 0 || province >= kProvinceCount) return 0;
  int64_t sum = 0;
  // The city must name this province in return. List entries start as 0, so an unfilled one points
  // at city 0, and this check keeps that city out of other provinces' sums.
  for (int32_t city : ProvinceCityTable[province])
    if (IsCity(city) && CityTable[city].badgeObject > 0 && CityTable[city].province == province)
      sum += CityTable[city].vp;
  return SaturateTo32(sum);
}

int32_t SumNationCityValue(int32_t nation) {
  int64_t sum = 0;
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    const ProvinceRecord& p = ProvinceTable[province];
    if (p.markerObject > 0 && p.terrain > 0 && p.control == nation) sum += SumProvinceCityValue(province);
  }
  return SaturateTo32(sum);
}

void UpdateNationPresence() {
  for (int32_t nation = 0; nation < kNationCount; ++nation) {
    NationRecord& n = NationTable[nation];
    // A human nation keeps its setting even when it holds no land.
    if (n.playerControl > 0) continue;
    bool holds = false;
    for (const ProvinceRecord& p : ProvinceTable) holds |= p.markerObject > 0 && p.terrain > 0 && p.control == nation;
    // Works both ways: a computer nation without land drops to -1, and one that regains a land
    // province returns to 0.
    n.playerControl = holds ? 0 : -1;
  }
  // Fills in only a missing nationality, so later conquests do not change it. If control is -1
  // too, it stays missing until a later call.
  for (ProvinceRecord& p : ProvinceTable)
    if (p.nationality == -1) p.nationality = p.control;
  for (CityRecord& c : CityTable) {
    if (c.province < 0 || c.province >= kProvinceCount) continue;
    int32_t holder = ProvinceTable[c.province].control;
    // A province without a valid holder leaves the city with its last one.
    if (holder >= 0 && holder < kNationCount) c.control = holder;
  }
}

void CountUnitsPerType() {
  for (UnitTypeRecord& t : UnitTypeTable)
    for (int32_t& count : t.nationCount) count = 0;
  for (int32_t province = 0; province < kProvinceCount; ++province) {
    if (ProvinceTable[province].markerObject <= 0) continue;
    for (const auto& side : UnitSlotTable[province])
      for (const UnitSlot& s : side) {
        if (!OnMap(s) || s.nation < 0 || s.nation >= kMajorCount || !IsKnownUnitType(s.unitType)) continue;
        // Adds units, not stacks: stacks of 3 and 4 of one type count as 7. Minors are skipped
        // above because the row has a column for each major only.
        int32_t& count = UnitTypeTable[s.unitType].nationCount[s.nation];
        count = SaturateTo32(int64_t{count} + s.numbers);
      }
  }
}

}  // namespace game::data
