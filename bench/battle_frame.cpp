// One frame of the first-person battle (RunBattleFrame: the player's step,
// the computer combatants, every shot row flying, capture points, the HUD)
// on the started engine (null device) with 8, 32 and 68 combatants on a flat
// field of three modules. Bar: 3 ms at 68.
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

bool Ready() { return battlebench::ReadyBattleEngine(4); }

// A battle with `count` combatants, both sides mixed, every tracer row flying.
void StartWith(int32_t count) {
  battlebench::StartMixedBattle(4, count, 0, false);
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
