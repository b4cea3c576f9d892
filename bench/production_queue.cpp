// The monthly ordering of ProductionQueue on a full queue (1,000 rows of 150
// factory cities, 12 categories, build times up to 60 weeks): the ordering
// that visits only the keys in the queue beside the walk over every key
// combination and every row (~10^9 steps). Bar: below 1 ms.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/commands/core.h"
#include "game/data/tables.h"
#include "game/flow/production.h"

namespace {

using namespace game::data;

ProductionEntry g_full[kProductionQueueSize];

void FillTables() {
  static bool filled = [] {
    for (int c = 0; c < kCityCount; ++c) {
      CityTable[c].badgeObject = 3000 + c;
      CityBuildingTable[c].kind = 1;
    }
    BuildingTypeTable[1].maxUnits = 5;
    for (int t = 0; t < 24; ++t) {
      UnitTypeTable[t].categoryCode = t % 12;
      UnitTypeTable[t].CostsPP = 10;
      UnitTypeTable[t].buildTimeWeeks = 60 - t;
    }
    SeedRandom(7);
    for (ProductionEntry& row : g_full)
      row = {RandomInteger(9), RandomInteger(23), 1 + RandomInteger(9), RandomInteger(149), RandomInteger(60)};
    return true;
  }();
  (void)filled;
}

void BM_SortProductionQueue(benchmark::State& state) {
  FillTables();
  for (auto _ : state) {
    std::memcpy(ProductionQueue, g_full, sizeof g_full);
    game::flow::SortProductionQueue();
    benchmark::DoNotOptimize(ProductionQueue[0].numbers);
  }
}
BENCHMARK(BM_SortProductionQueue)->Unit(benchmark::kMicrosecond);

void BM_SortProductionQueueFullWalk(benchmark::State& state) {
  FillTables();
  for (auto _ : state) {
    std::memcpy(ProductionQueue, g_full, sizeof g_full);
    game::flow::SortProductionQueueByFullWalk();
    benchmark::DoNotOptimize(ProductionQueue[0].numbers);
  }
}
BENCHMARK(BM_SortProductionQueueFullWalk)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
