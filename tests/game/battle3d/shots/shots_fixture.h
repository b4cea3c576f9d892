#pragma once
// Shots on the started engine: the combatant fixture (flat field, box
// bodies) plus shot objects for the first tracer and bomb rows, an empty
// cell grid and no HQ parts.
#include <cstring>

#include "engine/commands/camera.h"
#include "engine/commands/particles.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/world_objects.h"
#include "game/battle3d/shots/shots.h"
#include "tests/game/battle3d/combatants/combatant_fixture.h"

namespace combtest {

namespace sh = game::battle3d::shots;
namespace bf = game::battle3d;

constexpr int32_t kFirstShotObject = 20000;
constexpr int32_t kMadeRows = 16;  // tracer rows 0-15 and bomb rows 1200-1215 get objects

class Shots : public CombatantTest {
 protected:
  void SetUp() override {
    CombatantTest::SetUp();
    static int32_t objects[sh::kShotRows];
    for (int32_t k = 0; k < sh::kShotRows; ++k) {
      const bool made = k < kMadeRows || (k > sh::LastTracerIndex && k <= sh::LastTracerIndex + kMadeRows);
      objects[k] = made ? kFirstShotObject + k : 0;
      if (!made) continue;
      MakeObjectBox(objects[k], 0.2f, 0.2f, 0.2f);
      QC_SetupObject(objects[k], 0, 2);
      QC_DisableObject(objects[k]);
      HideObject(objects[k]);
    }
    sh::ResetShotTable(objects);
    sh::AimErrorDegrees = 2;
    sh::SetShotHooks({});
    std::memset(&gd::ModelLimbTable, 0, sizeof gd::ModelLimbTable);
    std::memset(bf::HQPartObjects, 0, sizeof bf::HQPartObjects);
    bf::SetUpBattleGrid();
    for (auto& column : bf::BattleCellGrid)
      for (auto& cell : column) cell = bf::BattleCell{};
  }

  // A combatant of the class on `side` standing at (x, 0, z) facing `heading`,
  // with range 200, shot speed 12, reload 10 and ammunition.
  int32_t Put(int32_t side, int32_t unitClass, float x, float z, float heading, int32_t typeRow) {
    const bool air = unitClass >= 30 && unitClass < 50;
    gd::UnitTypeRecord& t = Type(typeRow, unitClass, unitClass < 10 ? 0 : (air ? 5 : 4), air ? "Air" : "Soft");
    Stack(side, typeRow, side == 0 ? kDefender : kAttacker, typeRow, 5);
    const int32_t i =
        cb::SpawnCombatant(side == 0 ? kDefender : kAttacker, kProvince, side, typeRow, 0, -1, -1, 0, x, 0.0f, z);
    EXPECT_GE(i, 0);
    if (i < 0) return 0;
    PositionObject(kFirstUnit + i, x, 0.0f, z);
    RotateObject(kFirstUnit + i, 0.0f, heading, 0.0f);
    cb::CombatantRecord& c = cb::CombatantTable[i];
    c.range = 200;
    c.shotSpeed = 12;
    c.reloadFrames = 10;
    c.reloadCountdown = 0;
    c.ammunition = 50;
    c.spread = 0.0f;
    c.health = 100;
    // The spawn writes the type's weapon block; the tests' hit values go over it.
    t.firstPersonData.softHit = 6;
    t.firstPersonData.hardHit = 0;
    t.firstPersonData.airHit = 0;
    t.firstPersonData.explosive = 0;
    return i;
  }

  static int32_t ShotObject(int32_t row) { return sh::ShotTable[row].object; }

  // Fires row 0 from `shooter` and lays the shot level at (x, 0.5, z) heading `heading`.
  static void FireLevel(int32_t shooter, float x, float z, float heading) {
    sh::NextTracerIndex = 0;
    sh::FireShot(shooter, 1, 0);
    PositionObject(ShotObject(0), x, 0.5f, z);
    RotateObject(ShotObject(0), 0.0f, heading, 0.0f);
  }

  static void Frames(int32_t n) {
    for (int32_t f = 0; f < n; ++f) sh::StepShots();
  }
};

}  // namespace combtest
