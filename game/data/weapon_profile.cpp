#include "game/data/weapon_profile.h"

#include <cmath>

#include "game/data/tables.h"

namespace game::data {

AverageWeaponValuesRecord AverageWeaponValues;

namespace {

struct ClassProfile {
  int32_t unitClass;
  WeaponProfile profile;
};

// reload, range, shot speed, spread, rounds, magazines, explosive, look up, look down
constexpr ClassProfile kProfiles[] = {
    {1, {160, 200, 12, 0.2f, 6, 5, 0, 270, 80}},    // Infantry
    {6, {3, 500, 12, 1.0f, 250, 3, 0, 0, 0}},       // heavy Infantry
    {7, {3, 50, 7, 20.0f, 35, 4, 0, 0, 0}},         // Assault Troopers
    {8, {960, 50, 1, 10.0f, 3, 1, 1, 0, 0}},        // Tank fighter
    {9, {25, 200, 10, 2.0f, 15, 4, 0, 0, 0}},       // Guard Infantry
    {10, {256, 1000, 12, 0.5f, 25, 1, 1, 0, 0}},    // Fieldgun
    {11, {192, 250, 14, 0.25f, 40, 1, 1, 0, 0}},    // AT-Gun
    {12, {64, 200, 14, 0.5f, 400, 1, 1, 0, 0}},     // AA-Gun
    {13, {275, 1000, 12, 0.5f, 15, 1, 1, 0, 0}},    // SP-Gun
    {14, {240, 250, 14, 0.25f, 25, 1, 1, 0, 0}},    // Tankhunter
    {15, {20, 200, 14, 0.5f, 200, 1, 1, 0, 0}},     // SP-AA
    {16, {480, 500, 18, 0.2f, 25, 1, 1, 0, 0}},     // heavy Tankhunter
    {20, {160, 100, 10, 0.25f, 20, 1, 1, 0, 0}},    // light Tank
    {21, {192, 200, 12, 0.2f, 40, 1, 1, 340, 10}},  // medium Tank
    {22, {384, 500, 18, 0.15f, 35, 1, 1, 0, 0}},    // heavy Tank
    {23, {128, 100, 10, 0.3f, 15, 1, 1, 0, 0}},     // Armored Car
    {30, {20, 100, 9, 0.2f, 150, 1, 0, 0, 0}},      // Fighter
    {31, {25, 100, 9, 0.2f, 100, 1, 0, 0, 0}},      // Fighter-Bomber
    {32, {20, 100, 9, 0.2f, 150, 1, 0, 0, 0}},      // Carrier-Fighter
    {35, {30, 100, 9, 0.2f, 75, 1, 0, 0, 0}},       // Jet-Fighter
    {40, {40, 100, 9, 0.2f, 50, 1, 0, 0, 0}},       // Light Bomber
    {41, {50, 100, 9, 0.2f, 40, 1, 0, 0, 0}},       // Bomber
    {42, {60, 100, 9, 0.2f, 30, 1, 0, 0, 0}},       // heavy Bomber
    {43, {40, 100, 9, 0.2f, 50, 1, 0, 0, 0}},       // Carrier-Bomber
    {49, {40, 100, 9, 0.2f, 50, 1, 0, 0, 0}},       // Jet-Bomber
};

}  // namespace

WeaponProfile LoadWeaponProfile(int32_t unitClass) {
  for (const ClassProfile& p : kProfiles)
    if (p.unitClass == unitClass) return p.profile;
  return WeaponProfile{};
}

void ComputeWeaponAverages() {
  AverageWeaponValues = {};
  int32_t count = 0;
  for (const UnitTypeRecord& t : UnitTypeTable) {
    if (t.CostsPP <= 0) continue;
    const WeaponProfile p = LoadWeaponProfile(t.unitClass);
    AverageWeaponValues.reloadFrames += static_cast<float>(p.reloadFrames);
    AverageWeaponValues.magazineRoot += std::sqrt(static_cast<float>(p.roundsPerMagazine * p.magazines));
    AverageWeaponValues.spread += p.spread;
    ++count;
  }
  // Without any type to buy the means stay 0 (never a division by zero).
  if (count == 0) return;
  const float n = static_cast<float>(count);
  AverageWeaponValues.reloadFrames /= n;
  AverageWeaponValues.magazineRoot /= n;
  AverageWeaponValues.spread /= n;
}

}  // namespace game::data
