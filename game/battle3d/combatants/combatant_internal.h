/*
 * Gives the combatant code its shared checks and lookups over the rows, unit types, models and
 * nations. The lookups test their number first, so one out of range yields a fallback (-1 for
 * class and movement, 0 for tendency) and not a read outside the table.
 */
#pragma once
// Helpers shared by the combatant files.
#include <cstdint>

#include "game/battle3d/combatants/combatants.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"

namespace game::battle3d::combatants::detail {

inline bool ValidIndex(int32_t i) { return i >= 0 && i <= LastCombatantIndex && i < kCombatantRows; }
inline bool ValidType(int32_t t) { return t >= 0 && t < data::kUnitTypeCount; }
inline bool ValidModel(int32_t m) { return m >= 0 && m < data::kModelCount; }
inline bool ValidNation(int32_t n) { return n >= 0 && n < data::kNationCount; }
inline bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
// An unknown type answers -1, which still passes a test such as class < 10, so callers that must
// tell the two apart need ValidType first.
inline int32_t ClassOfType(int32_t t) { return ValidType(t) ? data::UnitTypeTable[t].unitClass : -1; }
inline int32_t MovementOfType(int32_t t) { return ValidType(t) ? data::UnitTypeTable[t].movementCode : -1; }
inline int32_t Tendency(int32_t nation) { return ValidNation(nation) ? data::SideTable[nation].tendency : 0; }
inline int32_t FirstUnitObject() { return data::ObjectNumberRanges[data::kRangeUnits]; }

// Movement codes of the unit types.
constexpr int32_t kFoot = 0, kHorse = 1, kShip = 2, kMot = 3, kMech = 4, kAir = 5, kSub = 6;

AreaBounds Area();
AreaBounds ModuleBounds(int32_t slot);
bool HasGoal(const CombatantRecord& c);
bool ObjectThere(int32_t object);
float Distance3(int32_t a, int32_t b);
float PlaneDistance(int32_t a, int32_t b);
bool IsHostOrSingle();

}  // namespace game::battle3d::combatants::detail
