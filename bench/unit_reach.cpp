// The province flood (range 30) and MarkUnitsInReach with 320 stacks, on the
// sample map and on 160 synthetic provinces of 12 links. Bars: 20 us a flood,
// 0.5 ms a marking.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/data/tables.h"
#include "game/units/path_search.h"
#include "game/units/units_in_reach.h"
#include "sample_scenario.h"
#include "unit_fixture.h"

#ifdef VALTORIA_BENCH_BOOST_GRAPH
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#endif

namespace {

using namespace game::data;

// 160 land provinces of one nation, each linked to the next 6 around a ring
// (12 links each), with two foot stacks per province.
void SyntheticMap() {
  unittest::ClearUnitTables();
  // All provinces are land of nation 0, so terrain and ownership are the same across the map.
  for (int32_t p = 0; p < kProvinceCount; ++p) unittest::Province(p, unittest::kLand, 0);
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t d = 1; d <= 6; ++d) {
      // Links go 7 to 42 numbers ahead and wrap, so neighbours in the graph are not neighbours in
      // the tables.
      const int32_t q = (p + d * 7) % kProvinceCount;
      PathRecord* free = nullptr;
      for (PathRecord& l : PathTable[p])
        if (l.distance <= 0) { free = &l; break; }
      if (!free) break;
      *free = PathRecord{q, kPathLand, 1, 0, -1, 0, {}};
    }
  unittest::Type(1, "Foot", 3);
  // Two stacks of five in slots 0 and 1 of side 0 give 2 x 160 = 320 stacks for the marking to go
  // through.
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t k = 0; k < 2; ++k) unittest::Stack(p, 0, k, 0, 1, 5);
}

void BM_FloodSynthetic(benchmark::State& state) {
  SyntheticMap();
  // The flood takes the movement type as a string, so no entry of the type table is named in this
  // call.
  for (auto _ : state) benchmark::DoNotOptimize(game::units::FindProvincePath(0, -1, 30, 0, "Foot", 1, 0));
}
BENCHMARK(BM_FloodSynthetic);

void BM_MarkUnitsInReachSynthetic(benchmark::State& state) {
  SyntheticMap();
  for (auto _ : state) game::units::MarkUnitsInReach(0, 0, 1, 0, 0, 1);
}
BENCHMARK(BM_MarkUnitsInReachSynthetic);

RecordingMapScene g_scene;

void BM_FloodSample(benchmark::State& state) {
  // Without the scenario there is no map to flood, so the run is marked as skipped and nothing
  // needs unloading.
  if (!unittest::LoadSampleScenario(g_scene)) {
    state.SkipWithError("no sample scenario");
    return;
  }
  int32_t start = 0;
  while (start < kProvinceCount && ProvinceTable[start].markerObject <= 0) ++start;
  for (auto _ : state) benchmark::DoNotOptimize(game::units::FindProvincePath(start, -1, 30, 0, "Air", 1, 0));
  unittest::UnloadSampleScenario();
}
BENCHMARK(BM_FloodSample);

#ifdef VALTORIA_BENCH_BOOST_GRAPH
// Yardstick for the flood: a plain breadth-first search by Boost over the same links. It visits
// whatever the links reach, with no range limit and no movement costs.
void BM_BoostBreadthFirstSynthetic(benchmark::State& state) {
  SyntheticMap();
  using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS>;
  Graph g(kProvinceCount);
  // Copies the used records, those with a distance above 0, as directed edges. This happens before
  // the timed loop, so building the graph isn't measured.
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (const PathRecord& l : PathTable[p])
      if (l.distance > 0) boost::add_edge(p, l.province, g);
  // One colour per province, allocated once. The search resets the colours to white at its start,
  // so the vector can be reused between passes.
  std::vector<boost::default_color_type> colours(kProvinceCount);
  for (auto _ : state) {
    boost::breadth_first_search(
        g, boost::vertex(0, g),
        boost::color_map(boost::make_iterator_property_map(colours.begin(), boost::get(boost::vertex_index, g))));
    benchmark::DoNotOptimize(colours.data());
  }
}
BENCHMARK(BM_BoostBreadthFirstSynthetic);
#endif

}  // namespace

BENCHMARK_MAIN();
