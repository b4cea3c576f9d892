// The shots of the first-person battle on the started engine (null device):
// StepShots with every tracer and bomb row flying at full speed (about 23,000
// unit steps with collision tests a frame; bar 4 ms), the player's control
// and the aircraft's steps per frame, beside the collision library's own ray
// rate against one combatant.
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
#include "game/battle3d/shots/player.h"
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
    const int32_t classes[5] = {1, 9, 11, 21, 30};
    for (int32_t t = 0; t < 5; ++t) {
      gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
      u.unitClass = classes[t];
      u.movementCode = t == 3 ? 4 : t == 4 ? 5 : 0;
      std::strcpy(u.movementTyp, t == 3 ? "Mech" : t == 4 ? "Air" : "Foot");
      std::strcpy(u.targetTyp, t == 3 ? "Hard" : t == 4 ? "Air" : "Soft");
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

// A battle with `count` combatants, both sides mixed; the first is the
// player's, the last `aircraft` are fighters.
void StartWith(int32_t count, int32_t aircraft = 0) {
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t k = 0; k < 5; ++k) {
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
    const int32_t slot = i >= count - aircraft ? 4 : i % 4;
    const float y = slot == 4 ? 60.0f : 0.0f;
    cb::SpawnCombatant(side, kProvince, side, slot, i == 0 ? 1 : 0, -1, i, 1, x, y, z);
  }
  bt::RunBattleFrame();
}

// Every shot row fired anew at full speed: tracers by the ground
// combatants, bombs by the fighters.
void FillShots(int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    cb::CombatantRecord& c = cb::CombatantTable[k];
    if (c.object <= 0) continue;
    c.shotSpeed = 19;
    c.range = 19 * 60;
    c.reloadFrames = 1;
  }
  for (int32_t k = 0; k < sh::kShotRows; ++k) {
    const int32_t shooter = 1 + k % (count - 1);
    if (cb::CombatantTable[shooter].object <= 0) continue;
    sh::FireShot(shooter, 1, k > sh::LastTracerIndex ? 1 : 0);
  }
}

int32_t Flying() {
  int32_t n = 0;
  for (const sh::ShotRecord& s : sh::ShotTable) n += s.active && s.life > 0 ? 1 : 0;
  return n;
}

void BM_StepShots(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  StartWith(68, 8);
  int32_t frame = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    if (frame++ % 8 == 0) {
      state.PauseTiming();
      FillShots(68);
      rows += Flying();
      state.ResumeTiming();
    }
    sh::StepShots();
  }
  state.counters["rows_flying_at_refill"] = benchmark::Counter(static_cast<double>(rows) / ((frame + 7) / 8));
}
BENCHMARK(BM_StepShots)->Unit(benchmark::kMillisecond);

void BM_PlayerControl(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  StartWith(32);
  for (auto _ : state) sh::PlayerControl();
}
BENCHMARK(BM_PlayerControl)->Unit(benchmark::kMicrosecond);

void BM_StepAircraft(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  StartWith(32, 8);
  for (auto _ : state) {
    for (int32_t i = 24; i < 32; ++i)
      if (cb::CombatantTable[i].object > 0) sh::StepAircraft(i);
  }
}
BENCHMARK(BM_StepAircraft)->Unit(benchmark::kMicrosecond);

// The collision library's ray against one combatant's box, for scale.
void BM_CollisionRay(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("engine did not start");
    return;
  }
  StartWith(8);
  const int32_t target = cb::CombatantTable[1].object;
  const float x = ObjectPositionX(target), y = ObjectPositionY(target) + 1.0f, z = ObjectPositionZ(target);
  int64_t hits = 0;
  for (auto _ : state) hits += QC_RayCast(target, x - 5.0f, y, z, x + 5.0f, y, z, 0);
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CollisionRay);

}  // namespace

BENCHMARK_MAIN();
