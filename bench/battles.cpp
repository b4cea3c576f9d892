// A whole province battle of 16 against 16 stacks of 10 units, stepped until
// it ends with every pause passed at once. Bar: 5 ms a battle.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/world/world.h"
#include "bench/object_modules.h"
#include "game/data/flow_values.h"
#include "game/data/settings.h"
#include "game/units/battle.h"
#include "tests/game/units/movement/unit_fixture.h"

namespace {

using namespace game::data;

// Fights one battle per iteration in a single province. Prepare rebuilds the tables for the phase
// given as benchmark argument, untimed; then BeginProvinceBattle opens the battle and
// RunBattleStep is called for as long as BattleSubState stays 2. The state lives in global tables,
// so Prepare has to come before each battle.
constexpr int32_t P = 20;

void StartObjects() { bench::StartObjectModules(); }

// All attack values are the same 30, so a type hits equally hard whatever the target's class.
void Kind(int32_t row, int32_t unitClass, const char* target, const char* movement, const char* category) {
  UnitTypeRecord& t = unittest::Type(row, movement, 4, category);
  t.unitClass = unitClass;
  CopyField(t.targetTyp, target);
  t.softAttack = t.hardAttack = t.navalAttack = t.navalSubAttack = t.airAttack = 30;
  t.durability = 10;
  t.speed = 4;
  t.dodge = 10;
}

void Prepare(int32_t phase) {
  unittest::ClearUnitTables();
  for (int32_t n = 0; n < kNationCount; ++n) {
    // Even and odd nations get different members, which puts nations 0 and 1, the two at war, on
    // opposite sides.
    SideTable[n].member = n % 2 == 0 ? 1 : 2;
    NationTable[n].playerControl = 1;
  }
  Kind(1, 1, "Soft", "Foot", "Infantry");
  Kind(2, 20, "Hard", "Mech", "Tank");
  Kind(3, 52, "Ship", "Ship", "DD");
  Kind(4, 30, "Air", "Air", "Fighter");
  PhaseCode = phase;
  unittest::Province(P, phase == game::units::kSeaBattle ? unittest::kSea : unittest::kLand, 0);
  unittest::War(0, 1);
  OrderExecutionState.attackerNation = 1;
  OrderExecutionState.defenderNation = 0;
  int32_t object = 5000;
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t k = 0; k < 16; ++k) {
      // On land every third slot from 0 holds type 2, giving each side six tank stacks and ten
      // infantry stacks; sea and air battles use one type throughout.
      const int32_t type = phase == game::units::kLandBattle ? (k % 3 == 0 ? 2 : 1)
                           : phase == game::units::kSeaBattle ? 3 : 4;
      UnitSlot& u = unittest::Stack(P, s, k, s == 0 ? 0 : 1, type, 10);
      // Each Prepare numbers its 32 markers 5000 to 5031 again, so the previous battle's boxes
      // must go first.
      if (ObjectExist(object)) DeleteObject(object);
      MakeObjectBox(object, 2, 1, 3);
      u.markerObject = object++;
    }
  GameSettings.battleSpeed = 0;
  SideSwitchPause = 0;
  FrameTime = 0;
  game::units::LandBattlePhase = 1;
  game::units::LandRoundCount = 0;
  game::units::RoundsInLandPhase = 0;
}

void Battle(benchmark::State& state) {
  StartObjects();
  const int32_t phase = static_cast<int32_t>(state.range(0));
  int32_t seed = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(phase);
    // Each iteration gets the next seed, so the time averages over differing battles, while a new
    // run starts again from seed 1.
    SeedRandom(seed++);
    state.ResumeTiming();
    game::units::BeginProvinceBattle(P);
    // The cap stops a battle that never leaves state 2.
    for (int i = 0; i < 100000 && OrderExecutionState.BattleSubState == 2; ++i) {
      FrameTime += 20000;
      game::units::RunBattleStep(P);
    }
    benchmark::DoNotOptimize(OrderExecutionState.battleResult);
  }
}
BENCHMARK(Battle)->Arg(game::units::kLandBattle)->Arg(game::units::kSeaBattle)->Arg(game::units::kAirBattle)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
