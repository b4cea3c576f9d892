#pragma once
#include <cstdint>

// The first-person battle's weapon values per unit class, and their averages
// over the unit types that can be bought, which scale the battle's hit values.
namespace game::data {

struct WeaponProfile {
  int32_t reloadFrames = 0;
  int32_t range = 0;
  int32_t shotSpeed = 0;
  float spread = 0.0f;  // degrees of horizontal scatter
  int32_t roundsPerMagazine = 0;
  int32_t magazines = 0;
  int32_t explosive = 0;
  int32_t lookUpLimit = 0;
  int32_t lookDownLimit = 0;
};

// The profile of a unit class; all zeros for a class that has none (such a
// combatant never fires).
WeaponProfile LoadWeaponProfile(int32_t unitClass);

// Means over the unit types with a production cost above 0: reload frames,
// the square root of rounds per magazine x magazines, and the spread.
struct AverageWeaponValuesRecord {
  float reloadFrames = 0.0f;
  float magazineRoot = 0.0f;
  float spread = 0.0f;
};
extern AverageWeaponValuesRecord AverageWeaponValues;

// Recomputes AverageWeaponValues from UnitTypeTable; all 0 when no type has a cost.
void ComputeWeaponAverages();

}  // namespace game::data
