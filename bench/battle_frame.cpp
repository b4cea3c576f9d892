// One frame of the first-person battle (RunBattleFrame: the player's step,
// the computer combatants, every shot row flying, capture points, the HUD)
// on the started engine (null device) with 8, 32 and 68 combatants on a flat
// field of three modules. Bar: 3 ms at 68.
#include <benchmark/benchmark.h>

#include <cstring>

#include "app/modules.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace cb = game::battle3d::combatants;
namespace sh = game::battle3d::shots;

constexpr int32_t kProvince = 3;
constexpr int32_t kFirstUnit = 1000;

void FlatField(int32_t) {
  bf::ResetBattleField();
  for (int32_t k = 0; k < bf::kBattleModules; ++k)
    bf::BattleModuleTable[k] = bf::BattleModuleRow{9000 + k, 256.0f * k, 256.0f * (k + 1), 0.0f, 256.0f, 0.0f};
  for (int32_t p = 0; p < bf::kCapturePoints; ++p) {
    bf::CapturePointTable[p] = bf::CapturePoint{};
    bf::CapturePointTable[p].x = 100.0f + 250.0f * p;
    bf::CapturePointTable[p].z = 128.0f;
    bf::CapturePointTable[p].owner = p == 0 ? 1 : 0;
  }
  bf::SetUpBattleGrid();
  bf::ClearPathStore();
  bf::BuildBattleCellCosts();
}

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
    gd::ObjectNumberRanges[gd::kRangeCounter] = 8000;
    for (int32_t n = 0; n < gd::kNationCount; ++n) {
      gd::SideTable[n].tendency = n % 2 == 0 ? -100 : 100;
      gd::NationTable[n].playerControl = n < 2 ? 0 : -1;
    }
    gd::OrderExecutionState.attackerNation = 1;
    gd::OrderExecutionState.defenderNation = 0;
    gd::OrderExecutionState.battleProvince = kProvince;
    gd::ProvinceTable[kProvince].markerObject = 1;
    gd::ProvinceTable[kProvince].terrain = 1;
    gd::AverageWeaponValues = {100.0f, 8.0f, 0.5f};
    const int32_t classes[4] = {1, 9, 11, 21};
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
    h.createUnitObject = [](int32_t object, int32_t, int32_t, int32_t, float x, float y, float z, float heading,
                            float) {
      MakeObjectBox(object, 1.0f, 2.0f, 1.0f);
      PositionObject(object, x, y, z);
      RotateObject(object, 0.0f, heading, 0.0f);
      QC_SetupObject(object, 0, 2);
      QC_EnableObject(object);
    };
    cb::SetCombatantHooks(h);
    bt::BattleServices s;
    s.writeTemporarySave = [] { return true; };
    s.reloadTemporarySave = [] {};
    s.buildBattlefield = FlatField;
    s.endProvinceBattle = [](int32_t, int32_t, int32_t) {};
    s.beginProvinceBattle = [](int32_t) {};
    bt::SetBattleServices(s);
    bt::ConnectBattleModules();
    return true;
  }();
  return ready;
}

// A battle with `count` combatants, both sides mixed, every tracer row flying.
void StartWith(int32_t count) {
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t k = 0; k < 4; ++k) {
      gd::UnitSlot& u = gd::UnitSlotTable[kProvince][s][k];
      u.nation = s == 0 ? 0 : 1;
      u.unitType = k;
      u.numbers = 100;
    }
  SeedRandom(3);
  bt::StartBattle(kProvince, 1, 0, 0);
  for (int32_t i = 0; i <= cb::LastCombatantIndex; ++i) cb::RemoveCombatant(i);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t side = i % 2;
    const float x = 20.0f + static_cast<float>(RandomInteger(720));
    const float z = 20.0f + static_cast<float>(RandomInteger(210));
    cb::SpawnCombatant(side, kProvince, side, i % 4, 0, -1, i, 1, x, 0.0f, z);
  }
  bt::RunBattleFrame();
}

void FillShots(int32_t count) {
  for (int32_t k = 0; k <= sh::LastTracerIndex; ++k) {
    const int32_t shooter = k % count;
    if (cb::CombatantTable[shooter].object <= 0) continue;
    cb::CombatantTable[shooter].shotSpeed = 12;
    cb::CombatantTable[shooter].range = 400;
    sh::FireShot(shooter, 1, 0);
  }
}

void BM_BattleFrame(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  const int32_t count = static_cast<int32_t>(state.range(0));
  StartWith(count);
  int32_t frame = 0;
  for (auto _ : state) {
    if (frame++ % 16 == 0 || gd::GameState != bt::kBattleGameState) {
      state.PauseTiming();
      if (gd::GameState != bt::kBattleGameState) StartWith(count);
      FillShots(count);
      state.ResumeTiming();
    }
    bt::RunBattleFrame();
  }
}
BENCHMARK(BM_BattleFrame)->Arg(8)->Arg(32)->Arg(68)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
