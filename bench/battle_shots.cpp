// The shots of the first-person battle on the started engine (null device):
// StepShots with every tracer and bomb row flying at full speed (about 23,000
// unit steps with collision tests a frame; bar 4 ms), the player's control
// and the aircraft's steps per frame, beside the collision library's own ray
// rate against one combatant.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/battle_bench_setup.h"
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

using battlebench::FlatField;
using battlebench::kFirstUnit;
using battlebench::kProvince;

bool Ready() { return battlebench::ReadyBattleEngine(5); }

// A battle with `count` combatants, both sides mixed; the first is the
// player's, the last `aircraft` are fighters.
void StartWith(int32_t count, int32_t aircraft = 0) {
  battlebench::StartMixedBattle(5, count, aircraft, true);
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
