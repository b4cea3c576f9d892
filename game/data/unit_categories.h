#pragma once
#include <cstdint>

// Codes derived from the unit types' texts after every load of unit types.
namespace game::data {

// For all 250 unit types: categoryCode from category ("Fighter-Bomber" becomes
// "Fighter", code 3; an unknown category gives -1 and sets model to -1),
// movementCode from movementTyp (unknown: 0), unitClass and combatTypeDE from
// combatType (unknown: class 0, combatTypeDE unchanged); then the weapon
// averages (ComputeWeaponAverages).
void AssignUnitCategories();

// The single lookups behind it.
int32_t CategoryCode(const char* category);     // -1 when unknown
int32_t MovementCode(const char* movementTyp);  // 0 when unknown
// The unitClass of a combatType and its German text; class 0 and null when unknown.
int32_t UnitClassOf(const char* combatType, const char** germanText);

}  // namespace game::data
