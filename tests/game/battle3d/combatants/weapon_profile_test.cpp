// The weapon profiles by unit class and their averages over the unit types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/weapon_profile.h"
#include "game/data/xml_reader.h"
#include "platform/fs.h"
#include "tests/game/data/data_test_support.h"

namespace {

using namespace game::data;

// Compares LoadWeaponProfile field by field with a table written out here. The nine numbers of a
// row are in the order of the checks below: reload, range, shot speed, spread, rounds, magazines,
// explosive, and the look limits up and down. For class 1 that is 160 frames, range 200 and 6 x 5
// rounds. An empty pair of braces means zero in all nine.
TEST(WeaponProfiles, EveryClassOfTheTableAndTheClassesWithoutAWeapon) {
  struct Case {
    int32_t unitClass;
    WeaponProfile p;
  };
  const Case cases[] = {
      {1, {160, 200, 12, 0.2f, 6, 5, 0, 270, 80}},    {6, {3, 500, 12, 1.0f, 250, 3, 0, 0, 0}},
      {7, {3, 50, 7, 20.0f, 35, 4, 0, 0, 0}},         {8, {960, 50, 1, 10.0f, 3, 1, 1, 0, 0}},
      {9, {25, 200, 10, 2.0f, 15, 4, 0, 0, 0}},       {10, {256, 1000, 12, 0.5f, 25, 1, 1, 0, 0}},
      {11, {192, 250, 14, 0.25f, 40, 1, 1, 0, 0}},    {12, {64, 200, 14, 0.5f, 400, 1, 1, 0, 0}},
      {13, {275, 1000, 12, 0.5f, 15, 1, 1, 0, 0}},    {14, {240, 250, 14, 0.25f, 25, 1, 1, 0, 0}},
      {15, {20, 200, 14, 0.5f, 200, 1, 1, 0, 0}},     {16, {480, 500, 18, 0.2f, 25, 1, 1, 0, 0}},
      {20, {160, 100, 10, 0.25f, 20, 1, 1, 0, 0}},    {21, {192, 200, 12, 0.2f, 40, 1, 1, 340, 10}},
      {22, {384, 500, 18, 0.15f, 35, 1, 1, 0, 0}},    {23, {128, 100, 10, 0.3f, 15, 1, 1, 0, 0}},
      {30, {20, 100, 9, 0.2f, 150, 1, 0, 0, 0}},      {31, {25, 100, 9, 0.2f, 100, 1, 0, 0, 0}},
      {32, {20, 100, 9, 0.2f, 150, 1, 0, 0, 0}},      {35, {30, 100, 9, 0.2f, 75, 1, 0, 0, 0}},
      {40, {40, 100, 9, 0.2f, 50, 1, 0, 0, 0}},       {41, {50, 100, 9, 0.2f, 40, 1, 0, 0, 0}},
      {42, {60, 100, 9, 0.2f, 30, 1, 0, 0, 0}},       {43, {40, 100, 9, 0.2f, 50, 1, 0, 0, 0}},
      {49, {40, 100, 9, 0.2f, 50, 1, 0, 0, 0}},
      // Airborne, Marines, Cavalry, Mountain-Troops, Partisans, APC, Truck,
      // Nightfighter, Float-Fighter, Transportplane, Rocket, Kamikaze, Flying
      // Boat, A-Bomber, and classes outside the table: no weapon.
      {0, {}},  {2, {}},  {3, {}},  {4, {}},  {5, {}},  {24, {}}, {25, {}}, {33, {}},
      {34, {}}, {44, {}}, {45, {}}, {46, {}}, {47, {}}, {48, {}}, {-1, {}}, {60, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitClass);
    // The classes -1 and 60 go through the same call as the rest, so a number outside the table
    // must give the zero profile and not a read past its end.
    const WeaponProfile p = LoadWeaponProfile(c.unitClass);
    EXPECT_EQ(p.reloadFrames, c.p.reloadFrames);
    EXPECT_EQ(p.range, c.p.range);
    EXPECT_EQ(p.shotSpeed, c.p.shotSpeed);
    EXPECT_FLOAT_EQ(p.spread, c.p.spread);
    EXPECT_EQ(p.roundsPerMagazine, c.p.roundsPerMagazine);
    EXPECT_EQ(p.magazines, c.p.magazines);
    EXPECT_EQ(p.explosive, c.p.explosive);
    EXPECT_EQ(p.lookUpLimit, c.p.lookUpLimit);
    EXPECT_EQ(p.lookDownLimit, c.p.lookDownLimit);
  }
}

// The means worked out here from the table's numbers, not from the profiles.
TEST(WeaponProfiles, AveragesCountOnlyTypesWithACostAndAreZeroWithoutAny) {
  // Cleared first, because the averages run over the whole unit type table and a costed type left
  // from elsewhere would shift them.
  datatest::ClearTables();
  std::strcpy(UnitTypeTable[0].combatType, "Infantry");  // 160, sqrt(30), 0.2
  UnitTypeTable[0].CostsPP = 10;
  std::strcpy(UnitTypeTable[1].combatType, "heavy Tank");  // 384, sqrt(35), 0.15
  UnitTypeTable[1].CostsPP = 1;
  std::strcpy(UnitTypeTable[2].combatType, "Truck");  // all zero, still counted
  // The truck adds nothing to the sums but does add to the divisor. Leaving it out would make the
  // reload mean 544 / 2 = 272 where 544 / 3, about 181.3, is expected.
  UnitTypeTable[2].CostsPP = 5;
  std::strcpy(UnitTypeTable[3].combatType, "Fieldgun");  // no cost: left out
  // With a cost the field gun would enter with its 256 frames, and the mean would become 800 / 4 =
  // 200.
  UnitTypeTable[3].CostsPP = 0;
  // This turns the combat type texts into unit classes and also works out the averages; no
  // separate call is made before they are read.
  AssignUnitCategories();
  EXPECT_NEAR(AverageWeaponValues.reloadFrames, (160.0f + 384.0f + 0.0f) / 3.0f, 1e-4f);
  // Each type's root is taken first and then averaged: (5.477 + 5.916) / 3, about 3.798. The root
  // of the averaged rounds would be another number.
  EXPECT_NEAR(AverageWeaponValues.magazineRoot, (std::sqrt(30.0f) + std::sqrt(35.0f)) / 3.0f, 1e-5f);
  EXPECT_NEAR(AverageWeaponValues.spread, (0.2f + 0.15f) / 3.0f, 1e-6f);

  // Without a single cost the count is 0, and the division has to be avoided to give 0.
  for (UnitTypeRecord& t : UnitTypeTable) t.CostsPP = 0;
  // Called on its own this time; the averages from the first half must be overwritten and not left
  // standing.
  ComputeWeaponAverages();
  EXPECT_EQ(AverageWeaponValues.reloadFrames, 0.0f);
  EXPECT_EQ(AverageWeaponValues.magazineRoot, 0.0f);
  EXPECT_EQ(AverageWeaponValues.spread, 0.0f);
  EXPECT_FALSE(std::isnan(AverageWeaponValues.spread));
}

// Loads the sample data, lets the program average it, and compares with means built from a second
// table keyed by the combat type text. Absent data fails the test and does not skip it, so a wrong
// working folder can't pass unnoticed.
TEST(WeaponProfiles, TheSampleScenarioAveragesItsUnitTypes) {
  if (!platform::fs::SetWorkingFolder("files")) GTEST_FAIL() << "no data/files folder";
  if (!platform::fs::Exists(kUniversalDataFile) || !platform::fs::Exists(std::string(DataFolder) + ScenarioDataFile))
    GTEST_FAIL() << "the sample data files are not there";
  datatest::ClearTables();
  XmlMode = kXmlModeData;
  ASSERT_EQ(LoadUniversalData(1), kXmlParsed);
  // Has to follow the load, since it reads the combat type texts and the costs that the load puts
  // into the table.
  AssignUnitCategories();

  // Own means, from the combat type texts through the table of this test.
  struct Row {
    const char* combatType;
    float reload, rounds, magazines, spread;
  };
  // Types without a weapon have no row here. They match nothing in the loop below and so add to
  // the count alone, just as a zero profile would.
  const Row rows[] = {
      {"Infantry", 160, 6, 5, 0.2f},          {"heavy Infantry", 3, 250, 3, 1.0f},  {"Assault Troopers", 3, 35, 4, 20.0f},
      {"Tank fighter", 960, 3, 1, 10.0f},     {"Guard Infantry", 25, 15, 4, 2.0f},  {"Fieldgun", 256, 25, 1, 0.5f},
      {"AT-Gun", 192, 40, 1, 0.25f},          {"AA-Gun", 64, 400, 1, 0.5f},         {"SP-Gun", 275, 15, 1, 0.5f},
      {"Tankhunter", 240, 25, 1, 0.25f},      {"SP-AA", 20, 200, 1, 0.5f},          {"heavy Tankhunter", 480, 25, 1, 0.2f},
      {"light Tank", 160, 20, 1, 0.25f},      {"medium Tank", 192, 40, 1, 0.2f},    {"Tank", 192, 40, 1, 0.2f},
      {"heavy Tank", 384, 35, 1, 0.15f},      {"Armored Car", 128, 15, 1, 0.3f},    {"Fighter", 20, 150, 1, 0.2f},
      {"Fighter-Bomber", 25, 100, 1, 0.2f},   {"Carrier-Fighter", 20, 150, 1, 0.2f}, {"Jet-Fighter", 30, 75, 1, 0.2f},
      {"Light Bomber", 40, 50, 1, 0.2f},      {"Bomber", 50, 40, 1, 0.2f},          {"heavy Bomber", 60, 30, 1, 0.2f},
      {"Carrier-Bomber", 40, 50, 1, 0.2f},    {"Jet-Bomber", 40, 50, 1, 0.2f},
  };
  double reload = 0, root = 0, spread = 0;
  int count = 0;
  for (const UnitTypeRecord& t : UnitTypeTable) {
    if (t.CostsPP <= 0) continue;
    // Counted before the search for a row, so that a costed type without a weapon still lowers the
    // means.
    ++count;
    for (const Row& r : rows) {
      // The whole text has to match: "Tank" is a row of its own beside "light Tank" and "heavy
      // Tank", and a partial match would add several rows for one type.
      if (std::strcmp(r.combatType, t.combatType) != 0) continue;
      reload += r.reload;
      root += std::sqrt(r.rounds * r.magazines);
      spread += r.spread;
    }
  }
  // Stops here when no type has a cost, before the sums are divided by the count.
  ASSERT_GT(count, 0);
  EXPECT_NEAR(AverageWeaponValues.reloadFrames, reload / count, 1e-3);
  EXPECT_NEAR(AverageWeaponValues.magazineRoot, root / count, 1e-4);
  EXPECT_NEAR(AverageWeaponValues.spread, spread / count, 1e-5);
}

}  // namespace
