// The computer player's phase choices for ten computer majors on a full
// synthetic game: 160 provinces, 150 factory cities, 250 unit types in eight
// research classes, 40 nations, a production queue of 1,000 rows. Each
// iteration starts from the same tables. Bar: well below a frame (16 ms) for
// all ten nations.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/commands/core.h"
#include "game/ai/politics.h"
#include "game/ai/production.h"
#include "game/ai/research.h"
#include "game/data/calendar.h"
#include "game/data/learning.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"

namespace {

using namespace game::data;

// Fills the tables by index arithmetic and a fixed seed, so that each run measures the same game.
// Provinces come first, because the cities and the unit slots copy their control from them.
void FillGame() {
  static const char* const kClasses[] = {"Army", "Armour", "Artillery", "Air", "Bombers", "Navy", "Subs", "Buildings"};
  TurnYear = 1940;
  TurnMonth = 3;
  game::flow::DiplomacyFactor = 50.0f;
  SeedRandom(11);
  for (int p = 0; p < kProvinceCount; ++p) {
    ProvinceRecord& r = ProvinceTable[p];
    r.markerObject = 1000 + p;
    r.terrain = p % 5 == 0 ? 0 : 1;
    r.control = p % 10;
    r.controlMonths = 12;
  }
  // City 0 is a real city, so an entry without one has to be -1; zero would name that city.
  for (auto& row : ProvinceCityTable)
    for (int32_t& c : row) c = -1;
  for (int c = 0; c < kCityCount; ++c) {
    // Skips the provinces whose number is a multiple of 5, which have terrain 0: city 3 goes to
    // province 4, city 4 to province 6. With 160 provinces, city 127 reaches 159, and the cities
    // from 128 on fall back to province 1.
    const int p = c + (c / 4) + 1 < kProvinceCount ? c + (c / 4) + 1 : 1;
    CityTable[c].province = p;
    CityTable[c].control = ProvinceTable[p].control;
    CityTable[c].badgeObject = 3000 + c;
    CityTable[c].vp = 1 + c % 9;
    ProvinceCityTable[p][0] = c;
    // The last value runs from 1 to 5, the same numbers that the building types below are given.
    CityBuildingTable[c] = {1, 4000 + c, 1 + c % 5};
  }
  for (int b = 1; b <= 5; ++b) {
    BuildingTypeTable[b].prodType = b;
    BuildingTypeTable[b].maxUnits = 10;
    BuildingTypeTable[b].maxPrice = 400;
    BuildingTypeTable[b].fProductionPriceFactor = 1.0f;
  }
  static const char* const kCategories[] = {"Tank", "Infantry", "Artillery", "Fighter", "Bomber", "CV", "BB",
                                            "CA",   "DD",       "Sub",       "Transport", "MTB", "Mini-Sub"};
  for (int t = 0; t < kUnitTypeCount; ++t) {
    UnitTypeRecord& u = UnitTypeTable[t];
    // Types go round the nations 0 to 9, and each eleventh type gets -1: type 10 has no nation,
    // type 11 is nation 0 again.
    u.nation = t % 11 == 10 ? -1 : t % 11;
    u.CostsPP = 5 + t % 40;
    // The code and the category text use the same remainder, so they agree. Code 10 is
    // "Transport", the one category given a capacity below.
    u.categoryCode = t % 13;
    CopyField(u.category, kCategories[t % 13]);
    CopyField(u.researchClass, kClasses[t % 8]);
    // Levels run from 1938 to 1942 while the research classes below stand at 1940, so there are
    // types on both sides of that level.
    u.researchLevel = 1938 + t % 5;
    u.unitClass = (t * 7) % 60;
    u.tspCapacity = u.categoryCode == 10 ? 4 : 0;
    u.tspWeight = 1;
  }
  for (int n = 0; n < kNationCount; ++n) {
    NationTable[n].playerControl = 0;
    NationTable[n].playerAxis = 1;
    NationTable[n].playerAllies = 3;
    // Even majors get 1 and odd ones 2; the nations past the majors get 0.
    SideTable[n] = {0.0f, n < kMajorCount ? 1 + n % 2 : 0, n % 2 ? 100 : -100};
    StockTable[n].pp = 2000;
  }
  for (int n = 0; n < kMajorCount; ++n) {
    NationAdminTable[n].weightSet = n;
    NationAdminTable[n].income = 500;
    AINationLearnedValue[n] = 300;
    for (int r = 0; r < kResearchClassCount; ++r) {
      ResearchClassRecord& c = ResearchClassTable[n][r];
      CopyField(c.Class, kClasses[r]);
      c.level = 1940;
      c.progress = 3;
      c.costsFactor = 100;
      AIResearchWeightTable[n][r] = 50 + r;
    }
    for (int t = 0; t < kUnitTypeCount; ++t) UnitTypeRatingTable[n][t][7] = 10 + t % 30;
    for (int q = 0; q < kNationCount; ++q) {
      AINationWeightTable[n][q][0] = 100;
      AINationWeightTable[n][q][1] = 20;
    }
    // Matches the sides set above: nations of equal parity get 1, the others 2, so majors 0 and 2
    // get 1 and majors 0 and 3 get 2.
    for (int m = 0; m < kMajorCount; ++m) RelationTable[n][m] = n == m ? 1 : (n % 2 == m % 2 ? 1 : 2);
  }
  for (int i = 0; i < kProductionQueueSize; ++i)
    ProductionQueue[i] = {i % 10, i % kUnitTypeCount, 1 + i % 3, i % 150, 1 + i % 20};
  for (int p = 0; p < kProvinceCount; ++p)
    for (int s = 0; s < kSideCount; ++s)
      for (int k = 0; k < kSlotCount; ++k) {
        // The number p * 32 + s * 16 + k differs for each stack as long as there are at most 2
        // sides of 16 slots. Province 10, side 1, slot 2 gives 338: with 250 types that is type
        // 88, with marker 5338.
        UnitSlot& u = UnitSlotTable[p][s][k];
        u.nation = ProvinceTable[p].control;
        u.unitType = (p * 32 + s * 16 + k) % kUnitTypeCount;
        u.numbers = 1 + k % 4;
        u.markerObject = 5000 + p * 32 + s * 16 + k;
      }
}

// Each array must have the same size as its table, since the copies both ways use the table's
// size. A table that a measured phase changes has to be kept here or reset in Restore, or the next
// iteration starts from the changed values.
struct Snapshot {
  SideRecord sides[kNationCount];
  StockRecord stocks[kNationCount];
  int32_t relations[kMajorCount][kMajorCount];
  NationRecord nations[kNationCount];
  ProvinceRecord provinces[kProvinceCount];
  CityRecord cities[kCityCount];
};

// Runs inside the timed loop, so its copying is part of each reported time.
void Restore(const Snapshot& s) {
  std::memcpy(SideTable, s.sides, sizeof SideTable);
  std::memcpy(StockTable, s.stocks, sizeof StockTable);
  std::memcpy(RelationTable, s.relations, sizeof RelationTable);
  std::memcpy(NationTable, s.nations, sizeof NationTable);
  std::memcpy(ProvinceTable, s.provinces, sizeof ProvinceTable);
  std::memcpy(CityTable, s.cities, sizeof CityTable);
  ResetAllOrders();
  SelectionState.reportNation = -1;
  // The politics loop ends on its flag. Left set from the iteration before, it would stop that
  // loop after a single pass.
  ComputerPoliticsDone = ComputerResearchDone = ComputerProductionDone = 0;
}

// Takes the copy right after the fill, before a phase has run. The benchmarks call it ahead of
// their loop, so the fill is not timed.
std::unique_ptr<Snapshot> Prepared() {
  FillGame();
  auto s = std::make_unique<Snapshot>();
  std::memcpy(s->sides, SideTable, sizeof SideTable);
  std::memcpy(s->stocks, StockTable, sizeof StockTable);
  std::memcpy(s->relations, RelationTable, sizeof RelationTable);
  std::memcpy(s->nations, NationTable, sizeof NationTable);
  std::memcpy(s->provinces, ProvinceTable, sizeof ProvinceTable);
  std::memcpy(s->cities, CityTable, sizeof CityTable);
  return s;
}

void BM_ComputerProduction(benchmark::State& state) {
  const auto snapshot = Prepared();
  for (auto _ : state) {
    Restore(*snapshot);
    game::ai::RunComputerProduction();
    // Marks an order row as used, so that the compiler cannot treat the result as unneeded.
    benchmark::DoNotOptimize(NationOrderTable[0].production[0].count);
  }
}
BENCHMARK(BM_ComputerProduction)->Unit(benchmark::kMicrosecond);

void BM_ComputerResearch(benchmark::State& state) {
  const auto snapshot = Prepared();
  for (auto _ : state) {
    Restore(*snapshot);
    game::ai::RunComputerResearch();
    benchmark::DoNotOptimize(NationOrderTable[0].research[0].level);
  }
}
BENCHMARK(BM_ComputerResearch)->Unit(benchmark::kMicrosecond);

// Every pass of the phase until it is done (joins open their event and return).
void BM_ComputerPolitics(benchmark::State& state) {
  const auto snapshot = Prepared();
  int64_t passes = 0;
  for (auto _ : state) {
    Restore(*snapshot);
    // The body runs at least once, and the loop ends only when a pass sets the done flag.
    do {
      game::ai::RunComputerPolitics();
      ++passes;
    } while (!ComputerPoliticsDone);
  }
  // kAvgIterations divides the total by the iterations: 30 passes in 10 iterations are shown as 3.
  state.counters["passes"] = benchmark::Counter(static_cast<double>(passes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ComputerPolitics)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
