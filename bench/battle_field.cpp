// The battlefield's hot paths: the A* search corner to corner over the full
// 384 x 128 grid with a fifth of the cells blocked (bar 5 ms), filling the
// grid's costs from its objects (bar 2 ms), and generating and furnishing a
// whole field from the shipped module set (scene calls answered by nothing).
// Boost.Graph's astar_search on the same grid, when its headers are there.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/world_objects.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/random.h"

#if __has_include(<boost/graph/astar_search.hpp>)
#include <boost/graph/astar_search.hpp>
#include <boost/graph/grid_graph.hpp>
#include <boost/graph/filtered_graph.hpp>
// Compiles in the Boost benchmark further down; without the headers the rest still builds and
// runs.
#define HAVE_BOOST_GRAPH 1
#endif

namespace {

using namespace game::battle3d;

// Lays the modules side by side along x, each 256 wide and sharing its edge with the next: 0 to
// 256, 256 to 512, and so on.
void Modules() {
  for (int k = 0; k < kBattleModules; ++k) BattleModuleTable[k] = BattleModuleRow{61 + k, k * 256.0f, (k + 1) * 256.0f, 0, 256, 0};
}

// A fifth of the cells blocked, corners open.
std::vector<uint8_t> BlockedCells() {
  // The fixed seed gives every caller the same layout, so FindPath and Boost search the same
  // obstacles.
  platform::SeedRandom(2024);
  std::vector<uint8_t> blocked(kGridX * kGridZ);
  // Cells are stored column by column: with 128 cells along z, cell (2, 5) is at 2 * 128 + 5 =
  // 261. Every reader of the vector must use this order.
  for (int x = 0; x < kGridX; ++x)
    for (int z = 0; z < kGridZ; ++z) blocked[x * kGridZ + z] = platform::RandomValue() % 5 == 0;
  // The two corners are the start and goal of the searches, so neither may be blocked.
  blocked[0] = blocked[kGridX * kGridZ - 1] = 0;
  return blocked;
}

void BM_FindPathCornerToCorner(benchmark::State& state) {
  Modules();
  BuildBattleCellCosts();
  const std::vector<uint8_t> blocked = BlockedCells();
  // Overwrites the cost of every cell, 1 for blocked and 0 for open, so the random layout replaces
  // what the build just computed.
  for (int x = 0; x < kGridX; ++x)
    for (int z = 0; z < kGridZ; ++z) SetCellCost(x, z, blocked[x * kGridZ + z]);
  int32_t steps = 0;
  for (auto _ : state) {
    steps = FindPath(0, 0, 0, kGridX - 1, kGridZ - 1);
    benchmark::DoNotOptimize(steps);
  }
  state.counters["steps"] = steps;
}
BENCHMARK(BM_FindPathCornerToCorner)->Unit(benchmark::kMillisecond);

void BM_BuildBattleCellCosts(benchmark::State& state) {
  Modules();
  std::memset(game::data::ModelTable, 0, sizeof(game::data::ModelTable));
  // The only model row with an obstacle value; the slots placed in the blocked cells below carry
  // the same 3.
  game::data::ModelTable[3].obstacle = 2;
  // Clears the whole grid first, so that objects left by another benchmark do not add to the ones
  // placed here.
  std::memset(BattleCellGrid, 0, sizeof(BattleCellGrid));
  const std::vector<uint8_t> blocked = BlockedCells();
  for (int x = 0; x < kGridX; ++x)
    for (int z = 0; z < kGridZ; ++z)
      if (blocked[x * kGridZ + z]) BattleCellGrid[x][z].ground[0] = CellSlot{1000 + x, 3, 0};
  for (auto _ : state) {
    BuildBattleCellCosts();
    benchmark::DoNotOptimize(PathCostGrid[5][5]);
  }
}
BENCHMARK(BM_BuildBattleCellCosts)->Unit(benchmark::kMicrosecond);

void BM_GenerateAndFurnishField(benchmark::State& state) {
  // The empty handler swallows data error reports during the run; the nullptr at the end takes it
  // out again.
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  // A relative path, so the benchmark has to be started from the folder that holds "files".
  platform::fs::SetWorkingFolder("files");
  for (int k = 0; k < kBattleModules; ++k) BattleObjectNumbers[k] = 61 + k;
  game::data::ProvinceTable[1].terrain = 2;
  std::memset(game::data::ModelTable, 0, sizeof(game::data::ModelTable));
  const char* kinds[] = {"RespawnPoint", "HQ", "house", "tree-forrest"};
  for (int i = 0; i < 4; ++i) {
    game::data::ModelTable[20 + i].object = 300 + i;
    // The longest name has 12 characters, so the zero padding of strncpy ends each one within the
    // 15 bytes copied.
    std::strncpy(game::data::ModelTable[20 + i].typ, kinds[i], 15);
    game::data::ModelTable[20 + i].obstacle = 1;
    game::data::ModelTable[20 + i].scale = 1.0f;
  }
  // Row 2 is the terrain given to province 1 above, and its item names repeat two of the model
  // kinds.
  auto& terrain = game::data::TerrainTypeTable[2];
  std::strncpy(terrain.items[0].item, "house", 15);
  terrain.items[0].weight = 3000;
  std::strncpy(terrain.items[1].item, "tree-forrest", 15);
  terrain.items[1].weight = 8000;
  game::data::ObjectNumberRanges[game::data::kRangeScenery] = 5000;
  game::data::ObjectNumberRanges[game::data::kRangeFree] = 10000;
  uint32_t seed = 1;
  for (auto _ : state) {
    // Puts the counter back to the start of the free range, so object numbers do not climb from
    // one field to the next.
    game::data::ObjectNumberRanges[game::data::kRangeCounter] = 10000;
    ResetBattleField();
    // A new seed each time spreads the measurement over different fields, while starting from 1
    // makes the sequence repeatable.
    platform::SeedRandom(seed++);
    GenerateRandomBattleMap(1);
    BuildBattleTerrain(1);
    PlaceBattleWorldObjects(1);
    // Comes last because the costs are filled from the objects that the steps before put into the
    // grid.
    BuildBattleCellCosts();
  }
  platform::SetDataErrorCapture(nullptr);
}
BENCHMARK(BM_GenerateAndFurnishField)->Unit(benchmark::kMillisecond);

#ifdef HAVE_BOOST_GRAPH
void BM_BoostAstarCornerToCorner(benchmark::State& state) {
  using Grid = boost::grid_graph<2>;
  const std::vector<uint8_t> blocked = BlockedCells();
  const boost::array<std::size_t, 2> lengths = {{static_cast<std::size_t>(kGridX), static_cast<std::size_t>(kGridZ)}};
  Grid grid(lengths);
  using Vertex = boost::graph_traits<Grid>::vertex_descriptor;
  // Holds a pointer instead of a reference because Boost's filter iterators need a predicate that
  // can be default constructed and assigned. It does its own indexing, since Boost numbers grid
  // vertices with x running fastest, unlike the blocked vector.
  struct Open {
    const std::vector<uint8_t>* blocked;
    bool operator()(const Vertex& v) const { return !(*blocked)[v[0] * kGridZ + v[1]]; }
  };
  using Filtered = boost::filtered_graph<Grid, boost::keep_all, Open>;
  Filtered graph(grid, boost::keep_all(), Open{&blocked});
  const Vertex start{{0, 0}}, goal{{kGridX - 1, kGridZ - 1}};
  struct Heuristic : boost::astar_heuristic<Filtered, double> {
    Vertex goal;
    explicit Heuristic(Vertex g) : goal(g) {}
    double operator()(Vertex v) const {
      // Steps along the grid times the edge weight of 10, which never overestimates the remaining
      // cost: corner to corner it is 10 * (383 + 127) = 5100. The casts come before the
      // subtraction because the coordinates are unsigned and would wrap.
      return 10.0 * (std::abs(static_cast<double>(v[0]) - goal[0]) + std::abs(static_cast<double>(v[1]) - goal[1]));
    }
  };
  struct Found {};
  struct Visitor : boost::default_astar_visitor {
    Vertex goal;
    explicit Visitor(Vertex g) : goal(g) {}
    // Boost has no early exit, so an exception ends the search. A vertex is examined when it
    // leaves the queue, and with this heuristic its distance is then final.
    void examine_vertex(Vertex v, const Filtered&) {
      if (v == goal) throw Found{};
    }
  };
  // Counts the unfiltered grid, because blocked cells keep their index and the maps must cover the
  // full range.
  const std::size_t n = num_vertices(grid);
  std::vector<Vertex> predecessors(n);
  std::vector<double> distances(n);
  for (auto _ : state) {
    auto index = get(boost::vertex_index, grid);
    // A search that cannot reach the goal returns normally, so both outcomes end the iteration in
    // the same way.
    try {
      boost::astar_search(graph, start, Heuristic(goal),
                          boost::visitor(Visitor(goal))
                              .weight_map(boost::make_static_property_map<boost::graph_traits<Grid>::edge_descriptor>(10.0))
                              .vertex_index_map(index)
                              .predecessor_map(boost::make_iterator_property_map(predecessors.begin(), index))
                              .distance_map(boost::make_iterator_property_map(distances.begin(), index)));
    } catch (const Found&) {
    }
  }
}
BENCHMARK(BM_BoostAstarCornerToCorner)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
