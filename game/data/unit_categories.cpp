/*
 * Derives numeric codes from the texts of the unit types, using constant tables and exact,
 * case-sensitive comparison. AssignUnitCategories walks UnitTypeTable, passes each row's texts to
 * CategoryCode, MovementCode and UnitClassOf and stores what they return. The lookups keep no
 * state and can be called alone. Only the walk changes the table, so it has to run again when the
 * texts change.
 */
#include "game/data/unit_categories.h"

#include <cstring>

#include "game/data/tables.h"
#include "game/data/weapon_profile.h"

namespace game::data {
namespace {

struct CategoryName {
  const char* text;
  int32_t code;
};

// "Fighter-Bomber" is a fighter; its row is handled apart because the text changes too.
constexpr CategoryName kCategories[] = {
    {"Tank", 0},       {"Infantry", 1},  {"Artillery", 2},  {"Fighter", 3},         {"Bomber", 4},
    {"CV", 5},         {"BB", 6},        {"CA", 7},         {"DD", 8},              {"Sub", 9},
    {"Transport", 10}, {"MTB", 11},      {"Mini-Sub", 12},  {"Truck", 13},          {"Transportplane", 14},
    {"Rocket", 15},    {"Heli", 16},     {"Person", 17},    {"HQ", 18},             {"Cavalry", 19},
};

constexpr CategoryName kMovementTypes[] = {
    {"Foot", 0}, {"Horse", 1}, {"Ship", 2}, {"Mot", 3}, {"Mech", 4}, {"Air", 5}, {"Sub", 6},
};

struct ClassName {
  const char* combatType;
  int32_t unitClass;
  const char* german;  // Windows-1252
};

// Two texts may share a class and still have their own German text: "Tank" and "medium Tank" both
// give 21, "Freighter" and "Transport" both 57. The search stops at the first match, so a repeated
// combatType further down would not be reached. The escape \xE4 ends at the "m" because that is no
// hex digit; a letter from a to f there would be taken into the number.
constexpr ClassName kClasses[] = {
    {"Airborne", 0, "Fallschirmjaeger"},
    {"Infantry", 1, "Infanterie"},
    {"Marines", 2, "Marine-Inf."},
    {"Cavalry", 3, "Kavallerie"},
    {"Mountain-Troops", 4, "Gebirgsjaeger"},
    {"Partisans", 5, "Partisanen"},
    {"heavy Infantry", 6, "Schwere Inf."},
    {"Assault Troopers", 7, "Sturmtruppen"},
    {"Tank fighter", 8, "Panzernahk\xE4mpfer"},
    {"Guard Infantry", 9, "Elite-Infanterie"},
    {"Fieldgun", 10, "Feldkanone"},
    {"AT-Gun", 11, "PAK"},
    {"AA-Gun", 12, "FLAK"},
    {"SP-Gun", 13, "Selbstfahrkanone"},
    {"Tankhunter", 14, "Jagdpanzer"},
    {"SP-AA", 15, "Selbstfahr-FLAK"},
    {"heavy Tankhunter", 16, "Schwerer Jagdpanzer"},
    {"light Tank", 20, "Leichter Panzer"},
    {"medium Tank", 21, "Mittlerer Panzer"},
    {"Tank", 21, "Panzer"},
    {"heavy Tank", 22, "Schwerer Panzer"},
    {"Armored Car", 23, "Panzerwagen"},
    {"APC", 24, "Schuetzenpanzer"},
    {"Truck", 25, "LKW"},
    {"Fighter", 30, "Jaeger"},
    {"Fighter-Bomber", 31, "Jagdbomber"},
    {"Carrier-Fighter", 32, "Marinejaeger"},
    {"Nightfighter", 33, "Nachtjaeger"},
    {"Float-Fighter", 34, "Seejaeger"},
    {"Jet-Fighter", 35, "Duesenjaeger"},
    {"Light Bomber", 40, "Leichter Bomber"},
    {"Bomber", 41, "Bomber"},
    {"heavy Bomber", 42, "Schwerer Bomber"},
    {"Carrier-Bomber", 43, "Marinebomber"},
    {"Transportplane", 44, "Transportflugzeug"},
    {"Rocket", 45, "Rakete"},
    {"Kamikaze", 46, "Kamikaze"},
    {"Flying Boat", 47, "Flugboot"},
    {"A-Bomber", 48, "A-Bomber"},
    {"Jet-Bomber", 49, "Duesenbomber"},
    {"CV", 50, "Flugzeugtraeger"},
    {"BB", 51, "Schlachtschiff"},
    {"CA", 52, "Kreuzer"},
    {"DD", 53, "Zerstoerer"},
    {"MTB", 54, "S-Boot"},
    {"Sub", 55, "U-Boot"},
    {"Mini-Sub", 56, "Klein-U-Boot"},
    {"Freighter", 57, "Frachter"},
    {"Transport", 57, "Frachter"},
    {"HQ", 60, "HQ"},
};

template <size_t N>
int32_t Lookup(const CategoryName (&table)[N], const char* text, int32_t otherwise) {
  // A null text counts as unknown, since strcmp must not be given one.
  if (!text) return otherwise;
  for (const CategoryName& entry : table)
    if (std::strcmp(entry.text, text) == 0) return entry.code;
  return otherwise;
}

}  // namespace

int32_t CategoryCode(const char* category) {
  if (category && std::strcmp(category, "Fighter-Bomber") == 0) return 3;
  return Lookup(kCategories, category, -1);
}

// The 0 for an unknown text is also the code of "Foot", so callers cannot tell the two apart.
int32_t MovementCode(const char* movementTyp) { return Lookup(kMovementTypes, movementTyp, 0); }

int32_t UnitClassOf(const char* combatType, const char** germanText) {
  // Cleared before the first return, so that an unknown or null combatType leaves null and not the
  // caller's old pointer.
  if (germanText) *germanText = nullptr;
  if (!combatType) return 0;
  for (const ClassName& entry : kClasses) {
    if (std::strcmp(entry.combatType, combatType) == 0) {
      if (germanText) *germanText = entry.german;
      return entry.unitClass;
    }
  }
  return 0;
}

void AssignUnitCategories() {
  for (UnitTypeRecord& type : UnitTypeTable) {
    type.categoryCode = CategoryCode(type.category);
    // Running this again is harmless: the rewritten text "Fighter" gives code 3 as well.
    if (std::strcmp(type.category, "Fighter-Bomber") == 0) CopyField(type.category, "Fighter");
    if (type.categoryCode < 0) type.model = -1;

    type.movementCode = MovementCode(type.movementTyp);

    // Declared inside the loop, so a row with an unknown combatType cannot get the German text of
    // the row before.
    const char* german = nullptr;
    type.unitClass = UnitClassOf(type.combatType, &german);
    if (german) CopyField(type.combatTypeDE, german);
  }
  ComputeWeaponAverages();
}

}  // namespace game::data
