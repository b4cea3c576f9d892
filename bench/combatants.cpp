// The first-person battle's computer combatants on the started engine (null
// device): a frame of StepComputerCombatants with 67 computer combatants on a
// generated flat field (bar: 1 ms a frame), the 30 spawns of a battle's start,
// and one CheckCombatantCollision beside a plain sphere test of the same
// object against the same 67 combatants.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "app/modules.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace cb = game::battle3d::combatants;

// Starts the engine once on the null backend, fills the game tables with a small made-up battle
// and times the combatant code on it. Every benchmark first asks whether the engine is ready and
// skips with an error if it is not. The game state is global, so each one also rebuilds the field
// before measuring, and a fixed seed gives the three that use the scattered field the same
// starting positions.
constexpr int32_t kProvince = 3;
constexpr int32_t kFirstUnit = 1000;

// The outcome is kept in a static, so a failed start is not retried and later benchmarks skip as
// well. The link table is static too, which lets it outlive the initialiser that hands it to the
// engine.
bool Ready() {
  static bool ready = [] {
    platform::SetBackend(platform::Backend::Null);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    if (!engine::core::StartEngine(links)) return false;
    QC_Start();
    gd::ObjectNumberRanges[gd::kRangeUnits] = kFirstUnit;
    gd::ObjectNumberRanges[gd::kRangeScenery] = 5000;
    gd::ObjectNumberRanges[gd::kRangeFree] = 8000;
    // Even nations get -100 and odd ones 100, which puts attacker 1 and defender 0 on opposite
    // signs.
    for (int32_t n = 0; n < gd::kNationCount; ++n) gd::SideTable[n].tendency = n % 2 == 0 ? -100 : 100;
    gd::OrderExecutionState.attackerNation = 1;
    gd::OrderExecutionState.defenderNation = 0;
    gd::OrderExecutionState.battleProvince = kProvince;
    gd::ProvinceTable[kProvince].markerObject = 1;
    gd::ProvinceTable[kProvince].terrain = 1;
    gd::AverageWeaponValues = {100.0f, 8.0f, 0.5f};
    const int32_t classes[4] = {1, 9, 11, 21};
    // Types 0 to 2 share the same movement and target entries, and type 3 differs in both. All
    // four have equal speed, durability and attack values.
    for (int32_t t = 0; t < 4; ++t) {
      gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      u.unitClass = classes[t];
      u.movementCode = t == 3 ? 4 : 0;
      std::strcpy(u.movementTyp, t == 3 ? "Mech" : "Foot");
      std::strcpy(u.targetTyp, t == 3 ? "Hard" : "Soft");
      u.speed = 30;
      u.durability = 50;
      u.movementPoints = 1;
      u.softAttack = u.hardAttack = 4;
    }
    cb::CombatantHooks h;
    h.capturePoint = [](int32_t p) {
      // Point 0 gets 1 as its first value and the others 0. Positions step across the field: point
      // 2 lies at 100 + 500 = 600 and 60 + 120 = 180.
      return cb::CapturePointInfo{p == 0 ? 1 : 0, 100, 100.0f + 250.0f * p, 0.0f, 60.0f + 60.0f * p};
    };
    h.createUnitObject = [](int32_t object, int32_t, int32_t, int32_t, float x, float y, float z, float heading,
                            float) {
      // The box has to exist and be in place before it is handed to the collision library, so the
      // set-up calls come last.
      MakeObjectBox(object, 1.0f, 2.0f, 1.0f);
      PositionObject(object, x, y, z);
      RotateObject(object, 0.0f, heading, 0.0f);
      QC_SetupObject(object, 0, 2);
      QC_EnableObject(object);
    };
    cb::SetCombatantHooks(h);
    return true;
  }();
  return ready;
}

// Gives each side one stack of each of the four unit types. Writing the numbers again restores 100
// whatever earlier spawns did to them.
void Stacks() {
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t k = 0; k < 4; ++k) {
      gd::UnitSlot& u = gd::UnitSlotTable[kProvince][s][k];
      u.nation = s == 0 ? 0 : 1;
      u.unitType = k;
      u.numbers = 100;
    }
}

void ClearField() {
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
  // Rows 0 to 66 belong to the 67 computer combatants, and row 67 is the player's.
  cb::LastCombatantIndex = 67;
  cb::OwnCombatantIndex = 67;  // the player's row stays empty
  cb::BattleEmitterCounter = cb::kFirstBattleEmitter;
  cb::BattleView = {};
  // Must follow the reset of BattleView above, which would otherwise wipe the request.
  cb::BattleView.battleEndRequested = 1;  // the dead are not replaced while measuring
}

// 67 combatants scattered over the field, both sides mixed.
void Fill() {
  ClearField();
  Stacks();
  SeedRandom(3);
  // Sides alternate and types repeat every four, so side 0 gets types 0 and 2 in 34 combatants,
  // and side 1 gets types 1 and 3 in 33.
  for (int32_t i = 0; i < 67; ++i) {
    const int32_t side = i % 2;
    const float x = 20.0f + static_cast<float>(RandomInteger(720));
    const float z = 20.0f + static_cast<float>(RandomInteger(210));
    cb::SpawnCombatant(side, kProvince, side, i % 4, 0, -1, i, 1, x, 0.0f, z);
  }
}

void BM_StepComputerCombatants(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  Fill();
  // The field is not refilled between iterations. Each step carries on from the last, so the mean
  // covers a battle in motion.
  for (auto _ : state) cb::StepComputerCombatants();
}
BENCHMARK(BM_StepComputerCombatants)->Unit(benchmark::kMicrosecond);

void BM_ThirtySpawns(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  for (auto _ : state) {
    // Emptying the rows and refilling the stacks is kept off the clock. Without it, later passes
    // would spawn onto a field that is already occupied.
    state.PauseTiming();
    ClearField();
    Stacks();
    state.ResumeTiming();
    for (int32_t n = 0; n < 30; ++n) cb::SpawnRandomCombatant(kProvince, n % 2, 0);
  }
}
BENCHMARK(BM_ThirtySpawns)->Unit(benchmark::kMicrosecond);

void BM_CheckCombatantCollision(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  Fill();
  // Nothing moves between iterations, so the same object meets the same neighbours each time.
  for (auto _ : state) benchmark::DoNotOptimize(cb::CheckCombatantCollision(kFirstUnit + 5, 0, 0));
}
BENCHMARK(BM_CheckCombatantCollision);

// The same question as plain spheres: centre distance against the radii.
void BM_PlainSphereTest(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  Fill();
  const int32_t o = kFirstUnit + 5;
  for (auto _ : state) {
    int32_t hit = 0;
    const float x = ObjectPositionX(o), y = ObjectPositionY(o), z = ObjectPositionZ(o), r = ObjectSize(o) * 0.5f;
    for (int32_t i = 0; i < 67 && !hit; ++i) {
      const int32_t other = cb::CombatantTable[i].object;
      // Skips rows without an object and the tested object itself, which would otherwise match at
      // distance zero.
      if (other <= 0 || other == o) continue;
      const float dx = ObjectPositionX(other) - x, dy = ObjectPositionY(other) - y, dz = ObjectPositionZ(other) - z;
      const float rr = r + ObjectSize(other) * 0.5f;
      // Compares squares to avoid a root. With two radii of 1, rr is 2 and a squared distance
      // below 4 is a hit, while exactly 4 is not. The first hit ends the loop.
      if (dx * dx + dy * dy + dz * dz < rr * rr) hit = other;
    }
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_PlainSphereTest);

}  // namespace

BENCHMARK_MAIN();
