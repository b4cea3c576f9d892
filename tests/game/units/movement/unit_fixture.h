#pragma once
// Hand-made provinces, unit types and stacks for the unit rule tests: every
// table of a running game cleared, helpers to lay out provinces and links and
// to put stacks into slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/units/unit_services.h"

namespace unittest {

using namespace game::data;

// Terrain rows of the fixture: 0 sea, 1 plain land.
constexpr int32_t kSea = 0;
constexpr int32_t kLand = 1;

inline void ClearUnitTables() {
  std::memset(&ProvinceTable, 0, sizeof ProvinceTable);
  std::memset(&UnitSlotTable, 0, sizeof UnitSlotTable);
  std::memset(&PathTable, 0, sizeof PathTable);
  std::memset(&CityTable, 0, sizeof CityTable);
  std::memset(&CityBuildingTable, 0, sizeof CityBuildingTable);
  for (auto& row : ProvinceCityTable)
    for (int32_t& c : row) c = -1;
  std::memset(&UnitTypeTable, 0, sizeof UnitTypeTable);
  std::memset(&NationTable, 0, sizeof NationTable);
  std::memset(&RelationTable, 0, sizeof RelationTable);
  std::memset(&SideTable, 0, sizeof SideTable);
  std::memset(&TerrainTypeTable, 0, sizeof TerrainTypeTable);
  std::memset(&WeatherTable, 0, sizeof WeatherTable);
  std::memset(&BuildingTypeTable, 0, sizeof BuildingTypeTable);
  std::memset(&ResearchClassTable, 0, sizeof ResearchClassTable);
  std::memset(&ScenarioTable, 0, sizeof ScenarioTable);
  std::memset(&NationOrderTable, 0, sizeof NationOrderTable);
  std::memset(&SharedScratch, 0, sizeof SharedScratch);
  std::memset(&OrderExecutionState, 0, sizeof OrderExecutionState);
  SelectionState = {};
  SelectionState.stackProvince = SelectionState.stackSide = SelectionState.stackSlot = -1;
  PanelProvince = PanelSide = PanelItem = 0;
  PhaseCode = 8;
  PlayerNation = 0;
  ScenarioIndex = 0;
  OrderCounter = 0;
  Language = 0;
  for (int32_t n = 0; n < kMajorCount; ++n) RelationTable[n][n] = 1;
  game::units::SetUnitServices({});
}

// Province p on the map (marker object 1000 + p) with a terrain row and holder.
inline void Province(int32_t p, int32_t terrain, int32_t holder = -1) {
  ProvinceTable[p].markerObject = 1000 + p;
  ProvinceTable[p].terrain = terrain;
  ProvinceTable[p].control = holder;
  ProvinceTable[p].nationality = holder;
}

// A link both ways in the first free link of each province.
inline void Link(int32_t a, int32_t b, int32_t type, int32_t controlProv = -1) {
  for (int32_t from : {a, b}) {
    const int32_t l = FirstFreeLink(from);
    ASSERT_GE(l, 0);
    PathRecord& r = PathTable[from][l];
    r.province = from == a ? b : a;
    r.type = type;
    r.distance = 1;
    r.controlProv = controlProv;
  }
}

inline void War(int32_t a, int32_t b) { RelationTable[a][b] = RelationTable[b][a] = 2; }
inline void Ally(int32_t a, int32_t b) { RelationTable[a][b] = RelationTable[b][a] = 1; }

// A unit type row with a movement text (its movement code derived).
inline UnitTypeRecord& Type(int32_t row, const char* movement, int32_t movementPoints, const char* category = "Infantry") {
  UnitTypeRecord& t = UnitTypeTable[row];
  CopyField(t.movementTyp, movement);
  CopyField(t.category, category);
  t.movementPoints = movementPoints;
  static const char* const kCodes[] = {"Foot", "Horse", "Ship", "Mot", "Mech", "Air", "Sub"};
  t.movementCode = 0;
  for (int32_t i = 0; i < 7; ++i)
    if (!std::strcmp(kCodes[i], movement)) t.movementCode = i;
  static const char* const kCategories[] = {"Tank", "Infantry", "Artillery", "Fighter", "Bomber", "CV", "BB",
                                            "CA", "DD", "Sub", "Transport", "MTB", "Mini-Sub"};
  t.categoryCode = -1;
  for (int32_t i = 0; i < 13; ++i)
    if (!std::strcmp(kCategories[i], category)) t.categoryCode = i;
  if (t.categoryCode == 3 || t.categoryCode == 4) t.unitClass = 30;
  if (t.categoryCode >= 5 && t.categoryCode <= 12) t.unitClass = 51;
  if (t.categoryCode == 5) t.unitClass = 50;
  return t;
}

// A stack with plate object 2000 + an index, ready and able to move.
inline UnitSlot& Stack(int32_t p, int32_t s, int32_t k, int32_t nation, int32_t type, int32_t count) {
  UnitSlot& u = UnitSlotTable[p][s][k];
  u.nation = nation;
  u.unitType = type;
  u.numbers = count;
  u.startNumbers = count;
  u.freeNumbers = count;
  u.markerObject = 2000 + p * 32 + s * 16 + k;
  u.active = 1;
  u.freeForOrders = 1;
  u.carriedBy = -1;
  u.targetProv = -1;
  u.slotState = -1;
  return u;
}

}  // namespace unittest
