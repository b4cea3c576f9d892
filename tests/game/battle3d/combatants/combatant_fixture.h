/*
 * Gives the combatant tests a battle small enough to set up by hand. The engine start is kept
 * across tests, while the tables, objects, hooks and random seed are put back before each one. A
 * test first fills type and stack rows, then spawns combatants, whose bodies come from the
 * installed hook, and then steps them. Capture points are read through a hook from the fixture's
 * own array, so a change to the array counts from the next call on.
 */
#pragma once
// The whole engine started headless (null device) once per test program; each
// test starts from empty game and combatant tables, no objects, a flat field
// (0..768 x 0..256 at height 0), three capture points the test owns, and
// combatant bodies that are 1 x 2 x 1 boxes with box collision.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "app/modules.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/data/weapon_profile.h"
#include "game/units/battle.h"
#include "platform/services.h"
#include "platform/window.h"

namespace combtest {

namespace gd = game::data;
namespace cb = game::battle3d::combatants;

// A combatant's body has this number plus its row, which is how the tests get from a row to its
// object.
constexpr int32_t kFirstUnit = 1000;
constexpr int32_t kProvince = 7;
constexpr int32_t kAttacker = 1;  // tendency 100, side 1
constexpr int32_t kDefender = 0;  // tendency -100, side 0

// A derived fixture that overrides SetUp should call this one first, because it ends by installing
// the hooks and would replace any set before.
class CombatantTest : public ::testing::Test {
 protected:
  // The framework calls this for each suite, and several fixtures derive from this class, so the
  // flag makes later calls return at once. It is set last: a failed start leaves it false. The
  // link table is static so that it outlives this call.
  static void SetUpTestSuite() {
    static bool started = false;
    if (started) return;
    platform::SetBackend(platform::Backend::Null);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    ASSERT_TRUE(engine::core::StartEngine(links));
    QC_Start();
    started = true;
  }

  void SetUp() override {
    // Comes before the tables are cleared and spans the number ranges set below, so no body of an
    // earlier test keeps a number that a new spawn will use.
    DeleteObjects(1, 40000);
    std::memset(&gd::ProvinceTable, 0, sizeof gd::ProvinceTable);
    std::memset(&gd::UnitSlotTable, 0, sizeof gd::UnitSlotTable);
    std::memset(&gd::UnitTypeTable, 0, sizeof gd::UnitTypeTable);
    std::memset(&gd::SideTable, 0, sizeof gd::SideTable);
    std::memset(&gd::ModelTable, 0, sizeof gd::ModelTable);
    std::memset(&gd::TerrainTypeTable, 0, sizeof gd::TerrainTypeTable);
    std::memset(&gd::WeatherTable, 0, sizeof gd::WeatherTable);
    gd::OrderExecutionState = {};
    gd::OrderExecutionState.attackerNation = kAttacker;
    gd::OrderExecutionState.defenderNation = kDefender;
    gd::OrderExecutionState.battleProvince = kProvince;
    gd::OrderExecutionState.battleResult = -1;
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    gd::ObjectNumberRanges[gd::kRangeUnits] = kFirstUnit;
    gd::ObjectNumberRanges[gd::kRangeScenery] = 5000;
    gd::ObjectNumberRanges[gd::kRangeMarkers] = 7000;
    gd::ObjectNumberRanges[gd::kRangeFree] = 8000;
    // Even nations lean to -100 and odd ones to 100, which puts kDefender (0) and kAttacker (1) on
    // opposite sides.
    for (int32_t n = 0; n < gd::kNationCount; ++n) gd::SideTable[n].tendency = n % 2 == 0 ? -100 : 100;
    gd::ProvinceTable[kProvince].markerObject = 1;
    gd::ProvinceTable[kProvince].terrain = 1;
    gd::AverageWeaponValues = {100.0f, 8.0f, 0.5f};
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
      cb::ResetCombatant(i);
      // Gives the row the record's default values, whatever the reset before it leaves behind.
      cb::CombatantTable[i] = cb::CombatantRecord{};
    }
    cb::LastCombatantIndex = 67;
    cb::OwnCombatantIndex = -1;
    cb::BattleEmitterCounter = cb::kFirstBattleEmitter;
    cb::BattleView = {};
    points = {};
    // The x positions come out as 100, 350 and 600, all on the middle line of the field.
    for (int32_t p = 0; p < 3; ++p) points[p] = {-1, 0, 100.0f + 250.0f * p, 0.0f, 128.0f};
    // The same start of the random sequence for each test, so the order in which tests run does
    // not change their results.
    SeedRandom(11);
    InstallHooks();
  }

  // The capture point hook holds a pointer to this fixture, which is destroyed after the test, so
  // the hooks must not stay installed.
  void TearDown() override { cb::SetCombatantHooks({}); }

  void InstallHooks() {
    cb::CombatantHooks h;
    // Hands out a copy of the point as it is at the call; a number outside 0 to 2 gets a default
    // record.
    h.capturePoint = [this](int32_t p) { return p >= 0 && p < 3 ? points[p] : cb::CapturePointInfo{}; };
    h.createUnitObject = [](int32_t object, int32_t, int32_t, int32_t, float x, float y, float z, float heading,
                            float) {
      MakeObjectBox(object, 1.0f, 2.0f, 1.0f);
      PositionObject(object, x, y, z);
      RotateObject(object, 0.0f, heading, 0.0f);
      QC_SetupObject(object, 0, 2);
      QC_EnableObject(object);
    };
    cb::SetCombatantHooks(h);
  }

  // A unit type of a class ("Soft" foot soldier unless told otherwise).
  static gd::UnitTypeRecord& Type(int32_t row, int32_t unitClass, int32_t movement = 0, const char* target = "Soft") {
    gd::UnitTypeRecord& t = gd::UnitTypeTable[row];
    t.unitClass = unitClass;
    t.movementCode = movement;
    // Indexed by the movement code, which must be 0 to 6: 0 gives Foot, 4 gives Mech, 5 gives Air.
    static const char* kMovement[] = {"Foot", "Horse", "Ship", "Mot", "Mech", "Air", "Sub"};
    std::strcpy(t.movementTyp, kMovement[movement]);
    std::strcpy(t.targetTyp, target);
    t.speed = 36;
    t.durability = 10;
    t.movementPoints = 1;
    t.softAttack = t.hardAttack = t.airAttack = 4;
    t.softDefence = t.hardDefence = t.airDefence = 2;
    t.model = 0;
    return t;
  }

  static gd::UnitSlot& Stack(int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t count) {
    gd::UnitSlot& u = gd::UnitSlotTable[kProvince][side][slot];
    u.nation = nation;
    u.unitType = type;
    u.numbers = count;
    // Equal to the full count, so the whole stack starts out free.
    u.freeNumbers = count;
    return u;
  }

  // Capture point p held by `nation` with `counter`.
  void Point(int32_t p, int32_t nation, int32_t counter = 100) {
    points[p].ownerNation = nation;
    points[p].counter = counter;
  }

  static int32_t Live() {
    int32_t n = 0;
    // Counts rows that hold a body, so the dead are included until their body is removed.
    for (const auto& c : cb::CombatantTable) n += c.object > 0 ? 1 : 0;
    return n;
  }

  std::array<cb::CapturePointInfo, 3> points;
};

}  // namespace combtest
