// GetNextPathStep with range 30 on the sample map and on 160 synthetic
// provinces of 12 links, and a whole move (MoveStackAlongPath, the
// AnimateUnitMove frames, FinishUnitMove) with real objects and recording
// members. Bars: 50 us a path step, 20 us a frame of a move.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/commands/object3d.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/world/world.h"
#include "bench/object_modules.h"
#include "game/data/flow_values.h"
#include "game/data/tables.h"
#include "game/units/move_animation.h"
#include "game/units/path_search.h"
#include "game/units/stack_movement.h"
#include "game/units/unit_services.h"
#include "sample_scenario.h"
#include "unit_fixture.h"

namespace {

using namespace game::data;

// Type number under which both path benchmarks register their walker. The synthetic map makes it a
// Foot type and the sample map an Air type, so each benchmark registers it again before use.
constexpr int32_t kLongRangeType = 249;

// 160 land provinces of one nation, each linked to the next 6 around a ring.
void SyntheticMap() {
  // The tables are global and shared by the benchmarks, so they are emptied before the new map is
  // written.
  unittest::ClearUnitTables();
  for (int32_t p = 0; p < kProvinceCount; ++p) unittest::Province(p, unittest::kLand, 0);
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t d = 1; d <= 6; ++d) {
      // The six links lead 7, 14 and so on up to 42 numbers ahead, wrapping at the end: with 160
      // provinces, 155 links to 2, 9, 16, 23, 30 and 37. Since 7 and 160 share no factor, the
      // links reach the whole ring.
      const int32_t q = (p + d * 7) % kProvinceCount;
      PathRecord* free = nullptr;
      // A record with distance 0 or less counts as unused. The first such record is taken, so
      // links already in the table are kept.
      for (PathRecord& l : PathTable[p])
        if (l.distance <= 0) {
          free = &l;
          break;
        }
      // A full table ends this province's links early instead of overwriting one.
      if (!free) break;
      *free = PathRecord{q, kPathLand, 1, 0, -1, 0, {}};
    }
  // Range 30 is enough for the ring: going forward, the remotest province lies 159 offsets of 7
  // away, and at 6 offsets a link that takes 27 links.
  unittest::Type(kLongRangeType, "Foot", 30);
  unittest::Stack(0, 0, 0, 0, kLongRangeType, 5);
}

// The province with the most steps from `start` for the type.
int32_t FarthestFrom(int32_t start) {
  // The flood is run for its side effect: it leaves the step counts in searchSteps, which the loop
  // below compares.
  game::units::FindProvincePath(start, -1, 30, 0, UnitTypeTable[kLongRangeType].movementTyp, 1, 0);
  int32_t far = start;
  // Provinces whose class cost for this type is -10 or lower are passed over. The strict
  // comparison keeps the lowest number on a tie, and start itself comes back if no province has
  // more steps.
  for (int32_t p = 0; p < kProvinceCount; ++p)
    if (game::units::move_detail::ClassCost(p, UnitTypeTable[kLongRangeType].movementCode) > -10 &&
        ProvinceTable[p].searchSteps > ProvinceTable[far].searchSteps)
      far = p;
  return far;
}

void BM_PathStepSynthetic(benchmark::State& state) {
  SyntheticMap();
  // The goal is found before the timed loop, so the flood in FarthestFrom doesn't count towards
  // the path step.
  const int32_t goal = FarthestFrom(0);
  PhaseCode = 8;
  for (auto _ : state) benchmark::DoNotOptimize(game::units::GetNextPathStep(0, goal, kLongRangeType, 0, 0));
}
BENCHMARK(BM_PathStepSynthetic);

RecordingMapScene g_scene;

void BM_PathStepSample(benchmark::State& state) {
  // When the scenario can't be loaded, the benchmark reports itself as skipped and returns before
  // any table is read.
  if (!unittest::LoadSampleScenario(g_scene)) {
    state.SkipWithError("no sample scenario");
    return;
  }
  unittest::Type(kLongRangeType, "Air", 30, "Bomber");
  int32_t start = 0;
  // Looks for the first province that has a marker object and a nonzero terrain, to serve as the
  // start.
  while (start < kProvinceCount && (ProvinceTable[start].markerObject <= 0 || ProvinceTable[start].terrain == 0))
    ++start;
  // A negative control value can't serve as a nation number, so nation 0 stands in for it.
  const int32_t nation = ProvinceTable[start].control >= 0 ? ProvinceTable[start].control : 0;
  // Slot 15 of side 0 is the one handed to GetNextPathStep below, so it has to carry the nation
  // before the search runs.
  UnitSlotTable[start][0][15].nation = nation;
  const int32_t goal = FarthestFrom(start);
  PhaseCode = 8;
  int32_t reached = -1;
  for (auto _ : state) reached = game::units::GetNextPathStep(start, goal, kLongRangeType, 0, 15);
  // The counters describe the last call of the loop. Reached and goal are printed side by side so
  // that the step taken can be compared with the province aimed for.
  state.counters["steps"] = game::units::MovePathSteps;
  state.counters["reached"] = reached;
  state.counters["goal"] = goal;
  unittest::UnloadSampleScenario();
}
BENCHMARK(BM_PathStepSample);


void StartObjects() { bench::StartObjectModules(); }

// A row of 5 land provinces 200 apart; a stack of 4 units walks from the first
// to the last and back. Counts the frames so a frame's cost can be read off.
void BM_WholeMove(benchmark::State& state) {
  StartObjects();
  unittest::ClearUnitTables();
  // The services answer with constants, so the timing covers the move code and not terrain or
  // model lookups. The wait does nothing, which keeps sleeps out of the frame cost.
  game::units::UnitServices s;
  s.scaleForKind = [](const char*, int32_t, int32_t, uint8_t, uint8_t, int32_t) {
    return game::units::KindScale{1.0f, 2.0f, 1.0f, 3.0f};
  };
  s.groundHeight = [](float, float) { return 10.0f; };
  s.getUnitBaseHeight = [](int32_t, float, float, const char*, float) { return 10.0f; };
  s.objectSize = [](int32_t) { return game::units::Point3{2.0f, 1.0f, 3.0f}; };
  s.waitMilliseconds = [](int32_t) {};
  game::units::SetUnitServices(s);
  for (int32_t p = 0; p < 5; ++p) {
    unittest::Province(p, unittest::kLand, 0);
    MakeObjectBox(ProvinceTable[p].markerObject, 2.0f, 1.0f, 3.0f);
    // Puts the markers at x 100, 300, 500, 700 and 900, all at z 500.
    PositionObject(ProvinceTable[p].markerObject, 100.0f + 200.0f * p, 0.0f, 500.0f);
    ProvinceCityTable[p][0] = p;
    CityTable[p].badgeObject = 3000 + p;
  }
  for (int32_t p = 0; p < 4; ++p) unittest::Link(p, p + 1, kPathLand);
  // The row has four links from end to end, so a range of 4 just covers the whole walk.
  unittest::Type(0, "Foot", 4);
  UnitSlot& u = unittest::Stack(0, 0, 0, 0, 0, 4);
  u.markerObject = 5000;
  u.unitObject = 5001;
  // The stack's two objects start at x 100, z 500, where the marker of province 0 stands.
  for (int32_t o : {5000, 5001}) {
    MakeObjectBox(o, 2.0f, 1.0f, 3.0f);
    PositionObject(o, 100.0f, 12.0f, 500.0f);
  }
  PhaseCode = 8;
  UnitMoveSpeed = 4.0f;
  int64_t frames = 0;
  int32_t at = 0;
  for (auto _ : state) {
    // The direction flips each pass: 0 to 4, then 4 to 0. The stack is therefore looked up in slot
    // 0 of the province where the last walk ended.
    const int32_t to = at == 0 ? 4 : 0;
    UnitSlot& stack = UnitSlotTable[at][0][0];
    // Makes the stack free for orders again with its full numbers, so that the previous walk
    // doesn't hold back the next order.
    stack.active = stack.freeForOrders = 1;
    stack.freeNumbers = stack.numbers;
    if (!game::units::MoveStackAlongPath(0, at, 0, 0, 4, to, -1, -1, 0, 0)) {
      state.SkipWithError("move refused");
      break;
    }
    SelectionStateRecord& sel = SelectionState;
    // Each pass is one frame. The value returned by AnimateUnitMove is stored and handed back in
    // on the next frame; the walk ends when it drops to 0 or below, the marker is gone or the
    // state leaves 1.
    while (sel.animationState == 1 && sel.moveMarkerObject > 0 && sel.animationValue > 0.0f) {
      sel.animationValue = game::units::AnimateUnitMove(sel.moveMarkerObject, sel.moveValueA, sel.moveValueB,
                                                        sel.dragX, sel.dragY, sel.dragZ, UnitMoveSpeed,
                                                        sel.animationValue, sel.dialogUnitType);
      ++frames;
    }
    // Clears the animation state so that the next order starts from rest, even if the loop ended
    // on one of its other conditions.
    sel.animationState = 0;
    at = to;
  }
  // kAvgIterations divides the total by the number of walks. Time per iteration divided by this
  // counter gives the cost of one frame.
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeMove);

}  // namespace

BENCHMARK_MAIN();
