// Category, movement and class codes of the unit types.
#include <gtest/gtest.h>

#include "data_test_support.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"

using namespace game::data;

namespace {

// The first three texts are the input; the remaining fields are what the row must hold after the
// call.
struct TypeCase {
  const char* category;
  const char* movementTyp;
  const char* combatType;
  // Expected after AssignUnitCategories.
  const char* categoryAfter;
  int32_t categoryCode;
  int32_t model;  // the type starts with model 7
  int32_t movementCode;
  int32_t unitClass;
  const char* combatTypeDE;  // the type starts with "alt"
};

// Only "Fighter-Bomber" has its category rewritten, to "Fighter" with code 3. The class follows
// the combat type, so an infantry "Tank fighter" gets 8. Matching is case-sensitive, as the "tank"
// row shows. Movement 0 is not proof of a known text: "Foot", "Truck" and "Balloon" all give it.
const TypeCase kCases[] = {
    {"Fighter-Bomber", "Air", "Fighter-Bomber", "Fighter", 3, 7, 5, 31, "Jagdbomber"},
    {"Tank", "Mech", "Tank", "Tank", 0, 7, 4, 21, "Panzer"},
    {"Tank", "Mot", "medium Tank", "Tank", 0, 7, 3, 21, "Mittlerer Panzer"},
    {"Infantry", "Foot", "Tank fighter", "Infantry", 1, 7, 0, 8, "Panzernahk\xE4mpfer"},
    {"Cavalry", "Horse", "Cavalry", "Cavalry", 19, 7, 1, 3, "Kavallerie"},
    {"Transport", "Ship", "Freighter", "Transport", 10, 7, 2, 57, "Frachter"},
    {"Sub", "Sub", "Sub", "Sub", 9, 7, 6, 55, "U-Boot"},
    {"HQ", "Truck", "HQ", "HQ", 18, 7, 0, 60, "HQ"},
    // Unknown texts: no category (and no model), movement 0, class 0, German text untouched.
    {"Zeppelin", "Balloon", "Airship", "Zeppelin", -1, -1, 0, 0, "alt"},
    {"tank", "mech", "tank", "tank", -1, -1, 0, 0, "alt"},
    {"", "", "", "", -1, -1, 0, 0, "alt"},
};

TEST(UnitCategories, CodesAndClassesFromTexts) {
  datatest::ClearTables();
  int row = 0;
  for (const TypeCase& c : kCases) {
    UnitTypeRecord& t = UnitTypeTable[row++];
    CopyField(t.category, c.category);
    CopyField(t.movementTyp, c.movementTyp);
    CopyField(t.combatType, c.combatType);
    // "alt" and model 7 are placed beforehand so that a changed value can be told from one left
    // alone.
    CopyField(t.combatTypeDE, "alt");
    t.model = 7;
  }
  // One call handles the whole table, so all rows are filled first and then checked in the same
  // order.
  AssignUnitCategories();
  row = 0;
  for (const TypeCase& c : kCases) {
    const UnitTypeRecord& t = UnitTypeTable[row++];
    // Names the case in a failure message, since the checks below look alike for each row.
    SCOPED_TRACE(std::string(c.category) + " / " + c.combatType);
    EXPECT_STREQ(t.category, c.categoryAfter);
    EXPECT_EQ(t.categoryCode, c.categoryCode);
    EXPECT_EQ(t.model, c.model);
    EXPECT_EQ(t.movementCode, c.movementCode);
    EXPECT_EQ(t.unitClass, c.unitClass);
    EXPECT_STREQ(t.combatTypeDE, c.combatTypeDE);
  }
}

TEST(UnitCategories, EveryKnownCategoryHasItsCode) {
  // A name's position is its expected code, so the order of this list matters and a new category
  // belongs at the end, with the loop limit raised.
  const char* names[] = {"Tank", "Infantry", "Artillery", "Fighter", "Bomber", "CV", "BB",
                         "CA", "DD", "Sub", "Transport", "MTB", "Mini-Sub", "Truck",
                         "Transportplane", "Rocket", "Heli", "Person", "HQ", "Cavalry"};
  for (int code = 0; code < 20; ++code) EXPECT_EQ(CategoryCode(names[code]), code) << names[code];
  // The second name for code 3 cannot stand in the list, where each position has one name.
  EXPECT_EQ(CategoryCode("Fighter-Bomber"), 3);
  // A null pointer is answered like an unknown text.
  EXPECT_EQ(CategoryCode(nullptr), -1);
}

}  // namespace
