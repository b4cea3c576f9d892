// The sea phase and the air phase of ten battles each, from the first pick to
// the next phase, every pause passed at once and every move played to its
// end; and one pick of a retreat province by neighbours. Bars: 50 ms a phase.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/object_modules.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "game/data/flow_values.h"
#include "game/data/learning.h"
#include "game/data/settings.h"
#include "game/units/battle.h"
#include "game/units/battle_phases.h"
#include "game/units/move_animation.h"
#include "game/units/stack_movement.h"
#include "tests/game/units/movement/unit_fixture.h"

namespace {

using namespace game::data;
namespace gu = game::units;

// Two benchmarks over shared global game tables. Phase has Prepare rebuild the tables outside the
// timed part, then raises FrameTime and picks the next call by BattleSubState until PhaseCode
// reaches the phase that follows. The phase code calls back into MoveIn through a hook, which
// turns a stored order into a stack movement that PlayMove runs to its end. RetreatNeighbour
// builds a small map of its own with its own hook. Each benchmark puts empty hooks back when it
// finishes.
constexpr int32_t kBattles = 10;
constexpr int32_t kInf = 1, kDD = 2, kFighter = 3;

int32_t nextObject = 5000;

// Object numbers repeat from one iteration to the next, so an object left under this number is
// deleted before the new box is made.
void Box(int32_t object, float x, float y, float z) {
  if (ObjectExist(object)) DeleteObject(object);
  MakeObjectBox(object, 2, 1, 3);
  PositionObject(object, x, y, z);
}

void Placed(int32_t p, int32_t nation, int32_t type, int32_t count, float x, float y, float z) {
  UnitSlot& u = unittest::Stack(p, 0, 0, nation, type, count);
  // Each stack takes two consecutive numbers, so the twenty stacks of one Prepare use 5000 to
  // 5039.
  u.markerObject = nextObject++;
  u.unitObject = nextObject++;
  Box(u.markerObject, x, y, z);
  Box(u.unitObject, x, y + 0.5f, z);
}

void Kind(int32_t row, int32_t unitClass, const char* movement, const char* category) {
  UnitTypeRecord& t = unittest::Type(row, movement, 4, category);
  t.unitClass = unitClass;
  CopyField(t.targetTyp, "Soft");
  t.softAttack = t.hardAttack = t.navalAttack = t.navalSubAttack = t.airAttack = 30;
  t.durability = 10;
  t.speed = 4;
  t.strikeRange = 4;
}

// Ten pairs of provinces: the attacker's stack in 2i, the defender's in 2i + 1.
void Prepare(bool sea) {
  unittest::ClearUnitTables();
  for (int32_t n = 0; n < kNationCount; ++n) {
    SideTable[n].member = n % 2 == 0 ? 1 : 2;
    NationTable[n].playerControl = 0;
  }
  Kind(kInf, 1, "Foot", "Infantry");
  Kind(kDD, 52, "Ship", "DD");
  Kind(kFighter, 30, "Air", "Fighter");
  unittest::War(0, 1);
  // Restarting here makes every iteration reuse the same numbers, so Box replaces the old objects
  // instead of adding more.
  nextObject = 5000;
  for (int32_t i = 0; i < kBattles; ++i) {
    // Battle 3, for example, uses provinces 6 and 7 at z = 300.
    const int32_t a = 2 * i, d = 2 * i + 1;
    const float z = 100.0f * static_cast<float>(i);
    const float xa = sea ? -200.0f : 100.0f, xd = sea ? -140.0f : 160.0f;
    unittest::Province(a, sea ? unittest::kSea : unittest::kLand, 0);
    unittest::Province(d, sea ? unittest::kSea : unittest::kLand, 1);
    Box(ProvinceTable[a].markerObject, xa, 0, z);
    Box(ProvinceTable[d].markerObject, xd, 0, z);
    unittest::Link(a, d, sea ? kPathSea : kPathLand);
    for (int32_t p : {a, d})
      if (!sea) {
        ProvinceCityTable[p][0] = p;
        CityTable[p].province = p;
        CityTable[p].badgeObject = 3000 + p;
      }
    Placed(a, 0, sea ? kDD : kFighter, 4, xa, sea ? -1.0f : 60.0f, z);
    Placed(d, 1, sea ? kDD : kInf, 4, xd, sea ? -1.0f : 10.0f, z);
    // All ten orders belong to nation 0, one per battle; the reset drops whatever the previous
    // iteration left in the row.
    MoveOrder& m = NationOrderTable[0].moves[i];
    m = {};
    m.fromProvince = a;
    m.fromCarrierSlot = -1;
    m.toProvince = d;
    m.toSide = 1;
    m.toSlot = -1;
    m.toCarrierSlot = -1;
    m.count = 4;
    // MoveIn passes over an order whose moveDone is zero or whose orderNumber is not positive,
    // hence the 1 here and the i + 1 below.
    m.moveDone = 1;
    m.orderNumber = i + 1;
  }
  PhaseCode = sea ? gu::kSeaBattle : gu::kAirBattle;
  GameSettings.battleSpeed = 0;
  SideSwitchPause = 0;
  FrameTime = 0;
  BattleStepTime = 0;
  SinglePlayerGame = 1;
  gu::SeaEncounterCursor = 0;
  auto& e = OrderExecutionState;
  e.BattleSubState = 0;
  // Province 0 and nation 0 are both in use here, so "none" has to be -1.
  e.battleProvince = e.attackerNation = e.defenderNation = -1;
}

// Each returned animationValue is fed into the next call; once it is no longer positive, or there
// is no marker object, the state drops to 0 and the loop ends. The 5000 frame cap bounds a move
// that never finishes.
void PlayMove() {
  SelectionStateRecord& s = SelectionState;
  for (int frames = 0; s.animationState == 1 && frames < 5000; ++frames) {
    if (s.moveMarkerObject > 0 && s.animationValue > 0.0f)
      s.animationValue = gu::AnimateUnitMove(s.moveMarkerObject, s.moveValueA, s.moveValueB, s.dragX, s.dragY,
                                             s.dragZ, 1.0f, s.animationValue, s.dialogUnitType);
    else
      s.animationState = 0;
  }
}

// Carries out the first usable order of nation n into p and returns 1, or 0 when none could be
// started. For p = 7 that is the order from province 6 with count 4.
int32_t MoveIn(int32_t n, int32_t p) {
  for (MoveOrder& m : NationOrderTable[n].moves) {
    if (m.orderNumber <= 0 || !m.moveDone || m.toProvince != p || m.count <= 0) continue;
    const int32_t count = m.count;
    // The order is used up before the move starts, so a later call cannot find it again; the count
    // was saved because the move still needs it. A refused move also loses its order, and the
    // search goes on.
    m.orderNumber = 0;
    m.count = 0;
    if (gu::MoveStackAlongPath(n, m.fromProvince, m.fromSide, m.fromSlot, count, p, -1, -1, 0, 0)) {
      PlayMove();
      return 1;
    }
  }
  return 0;
}

void Phase(benchmark::State& state) {
  bench::StartObjectModules();
  const bool sea = state.range(0) == gu::kSeaBattle;
  gu::BattlePhaseHooks hooks;
  hooks.executeMovesIntoProvince = MoveIn;
  int64_t battles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(sea);
    gu::SetBattlePhaseHooks(hooks);
    // The same seed before each iteration gives each one the same random sequence.
    SeedRandom(7);
    const int32_t end = sea ? gu::kAirBattle : 54;
    state.ResumeTiming();
    // The cap ends an iteration whose phase code never reaches the end value.
    for (int i = 0; i < 200000 && PhaseCode != end; ++i) {
      FrameTime += 20000;
      switch (OrderExecutionState.BattleSubState) {
        case 0: sea ? gu::RunSeaBattlePhase() : gu::RunAirBattlePhase(); break;
        case 2: gu::RunBattleStep(OrderExecutionState.battleProvince); break;
        case 3:
          gu::RunBattleAftermath();
          // Counts a battle only when the aftermath has returned the state to 0, since the
          // aftermath may take several passes.
          battles += OrderExecutionState.BattleSubState == 0;
          break;
        default: break;
      }
      PlayMove();
      while (gu::StepAttackAnimation()) {
      }
    }
  }
  // Averaged over iterations, this reads ten when every pair of provinces fought one battle.
  state.counters["battles"] = benchmark::Counter(static_cast<double>(battles), benchmark::Counter::kAvgIterations);
  gu::SetBattlePhaseHooks({});
}
BENCHMARK(Phase)->Arg(game::units::kSeaBattle)->Arg(game::units::kAirBattle)->Unit(benchmark::kMillisecond);

// Twelve allied land neighbours of the battle province, each weighed.
void RetreatNeighbour(benchmark::State& state) {
  bench::StartObjectModules();
  unittest::ClearUnitTables();
  Kind(kInf, 1, "Foot", "Infantry");
  constexpr int32_t B = 0;
  unittest::Province(B, unittest::kLand, 1);
  for (int32_t p = 1; p <= 12; ++p) {
    unittest::Province(p, unittest::kLand, 0);
    unittest::Link(B, p, kPathLand);
    // Weight and estimated strength both grow with the province number, so no two neighbours are
    // alike: province 12 has weight 12 and strength 1200.
    AIProvinceWeightTable[0][p][1] = p;
  }
  unittest::War(0, 1);
  unittest::Stack(B, 1, 0, 0, kInf, 3);
  PhaseCode = gu::kLandBattle;
  gu::BattlePhaseHooks hooks;
  hooks.estimateStrengthAtProvince = [](int32_t, int32_t p, int32_t, int32_t) { return 100 * p; };
  gu::SetBattlePhaseHooks(hooks);
  SeedRandom(3);
  for (auto _ : state) benchmark::DoNotOptimize(gu::ChooseRetreatNeighbour(B, 1, 0, 1, B));
  gu::SetBattlePhaseHooks({});
}
BENCHMARK(RetreatNeighbour);

}  // namespace

BENCHMARK_MAIN();
