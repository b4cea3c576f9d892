// UpdateProvinceOccupation over 160 provinces of full slots (the monthly
// update), with refresh 0 and 1 against recording scene members, and
// PlaceUnitModel per call. Bars: 1 ms the whole update, 5 us a placement.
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
#include "game/data/tables.h"
#include "game/units/slot_operations.h"
#include "game/units/unit_placement.h"
#include "game/units/unit_services.h"
#include "tests/game/units/movement/unit_fixture.h"

namespace {

using namespace game::data;


void StartObjects() { bench::StartObjectModules(); }

void Services() {
  game::units::UnitServices s;
  s.scaleForKind = [](const char*, int32_t, int32_t, uint8_t, uint8_t, int32_t) {
    return game::units::KindScale{1.0f, 2.0f, 1.0f, 3.0f};
  };
  s.groundHeight = [](float x, float) { return x < 0.0f ? -5.0f : 10.0f; };
  s.getUnitBaseHeight = [](int32_t, float x, float, const char*, float) { return x < 0.0f ? -5.0f : 10.0f; };
  s.fitUnitObjectOnMap = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {};
  s.placeMarkerOnObject = [](int32_t, int32_t, int32_t, int32_t) { return 0.5f; };
  game::units::SetUnitServices(s);
}

// Every slot of both sides in use with stacks of 1-9 units of two types.
void FullSlots() {
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    unittest::Province(p, p % 4 == 0 ? unittest::kSea : unittest::kLand, p % 10);
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        UnitSlot& u = unittest::Stack(p, s, k, p % 10, 1 + k % 2, 1 + (k * 5 + p) % 9);
        u.markerObject = 0;  // no engine objects: the table work alone is measured
      }
  }
}

void BM_MonthlyOccupation(benchmark::State& state) {
  StartObjects();
  unittest::ClearUnitTables();
  unittest::Type(1, "Ship", 3, "DD");
  unittest::Type(2, "Foot", 1, "Infantry");
  Services();
  const int32_t refresh = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    FullSlots();
    state.ResumeTiming();
    for (int32_t p = 0; p < kProvinceCount; ++p) game::units::UpdateProvinceOccupation(p, refresh);
  }
}
BENCHMARK(BM_MonthlyOccupation)->Arg(0)->Arg(1);

void BM_PlaceUnitModel(benchmark::State& state) {
  StartObjects();
  unittest::ClearUnitTables();
  unittest::Type(1, "Mech", 1, "Tank");
  Services();
  unittest::Province(0, unittest::kLand, 0);
  MakeObjectBox(1000, 2, 1, 2);
  PositionObject(1000, 1, 0, 10);  // half the cells lie in water
  for (int32_t k = 0; k < kSlotCount; ++k) unittest::Stack(0, 0, k, 0, 1, 3);
  int32_t k = 0;
  for (auto _ : state) {
    game::units::PlaceUnitModel(0, 0, k, "Tank", 3, -1);
    k = (k + 1) % kSlotCount;
    benchmark::DoNotOptimize(SharedScratch.position[0]);
  }
}
BENCHMARK(BM_PlaceUnitModel);

}  // namespace

BENCHMARK_MAIN();
