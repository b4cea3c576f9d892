// The weight-set band search in its worst case (every one of its 10,000
// lowerings over 100 sets) beside the closed form that gives the same bound,
// and a first start without learning files for ten nations: 1,000 sets made
// and written, the nation's fitness file rewritten with each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "engine/commands/core.h"
#include "game/ai/weight_files.h"
#include "game/ai/weight_sets.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/fs.h"

namespace {

namespace d = game::data;

void Prepare() {
  static bool done = [] {
    std::string base = benchsupport::MakeOwnTempFolder("ai-weights");
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    platform::fs::ResetFolders();
    d::ScenarioIndex = 0;
    d::ScenarioTable[0].turnMonth = 9;
    d::ScenarioTable[0].turnYear = 1939;
    d::TurnMonth = 1;
    d::TurnYear = 1942;
    for (int p = 0; p < d::kProvinceCount; ++p) {
      d::ProvinceTable[p].markerObject = 1;
      d::ProvinceTable[p].terrain = p % 4 == 0 ? 0 : 1;
      d::ProvinceTable[p].control = p % 12;
      for (int k = 0; k < 3; ++k) {
        d::PathTable[p][k].province = (p + k + 1) % d::kProvinceCount;
        d::PathTable[p][k].distance = 1;
      }
      for (int& c : d::ProvinceCityTable[p]) c = -1;
    }
    for (int c = 0; c < d::kCityCount; ++c) {
      d::CityTable[c].vp = c % 7 + 1;
      d::CityTable[c].homeNation = -1;
      d::ProvinceCityTable[c][0] = c;
    }
    for (int t = 0; t < d::kUnitTypeCount; ++t) {
      d::UnitTypeRecord& u = d::UnitTypeTable[t];
      u.model = t % 5 == 0 ? -1 : 0;
      u.CostsPP = 10 + t % 30;
      u.nation = t % 11 - 1;
      u.unitClass = t % 60;
      u.softAttack = t % 13;
      u.hardDefence = t % 9;
      u.airAttack = t % 7;
      u.navalDefence = t % 5;
      u.durability = t % 3;
      u.histMonthlyProd = t;
    }
    for (int n = 0; n < d::kNationCount; ++n) d::NationTable[n].playerControl = n < 12 ? 0 : -1;
    for (int n = 0; n < d::kMajorCount; ++n) d::PlayableNationTable[0][n] = 1;
    return true;
  }();
  (void)done;
}

// Fitness spread out, only 32 sets passing the filter: every lowering is tried.
void WorstCaseSets() {
  for (int n = 0; n < d::kMajorCount; ++n)
    for (int s = 0; s < d::kWeightSetCount; ++s) {
      d::FitnessTable[n][s][0] = 1000 + 90 * s;
      d::FitnessTable[n][s][7] = s < 32 ? 60 : 20;
    }
}

void BM_FitnessBandWorstCase(benchmark::State& state) {
  Prepare();
  WorstCaseSets();
  for (auto _ : state)
    for (int n = 0; n < d::kMajorCount; ++n) benchmark::DoNotOptimize(game::ai::ComputeFitnessBand(n, 1));
  state.SetItemsProcessed(state.iterations() * d::kMajorCount);
}
BENCHMARK(BM_FitnessBandWorstCase);

// The same bound from the 33rd largest qualifying fitness at or below the upper
// bound: the search's lowering steps of 10 counted at once.
game::ai::WeightSetBand ClosedFormBand(int32_t n, uint8_t war) {
  int32_t upper = 1000;
  int64_t sum = 0;
  std::vector<int32_t> passing;
  for (int s = 0; s < d::kWeightSetCount; ++s) {
    upper = std::max(upper, d::FitnessTable[n][s][0]);
    sum += d::FitnessTable[n][s][0];
  }
  for (int s = 0; s < d::kWeightSetCount; ++s)
    if (d::FitnessTable[n][s][0] <= upper && game::ai::WeightSetPassesFilter(n, s, war))
      passing.push_back(d::FitnessTable[n][s][0]);
  const int32_t average = static_cast<int32_t>(static_cast<double>(sum) / 100.0);
  const int64_t most = int64_t{average} - 10LL * game::ai::kBandSearchTries;
  if (passing.size() < static_cast<size_t>(game::ai::kBandWantedSets)) return {static_cast<int32_t>(most), upper};
  std::nth_element(passing.begin(), passing.begin() + 32, passing.end(), std::greater<>());
  const int64_t f33 = passing[32];
  if (f33 >= average) return {average, upper};
  const int64_t steps = (average - f33 + 9) / 10;
  return {static_cast<int32_t>(std::max(most, average - 10 * steps)), upper};
}

void BM_FitnessBandClosedForm(benchmark::State& state) {
  Prepare();
  WorstCaseSets();
  for (int n = 0; n < d::kMajorCount; ++n) {
    const auto a = game::ai::ComputeFitnessBand(n, 1), b = ClosedFormBand(n, 1);
    if (a.lower != b.lower || a.upper != b.upper) state.SkipWithError("closed form differs from the search");
  }
  for (auto _ : state)
    for (int n = 0; n < d::kMajorCount; ++n) benchmark::DoNotOptimize(ClosedFormBand(n, 1));
  state.SetItemsProcessed(state.iterations() * d::kMajorCount);
}
BENCHMARK(BM_FitnessBandClosedForm);

int64_t LearningBytes() {
  int64_t total = 0;
  const std::string base = std::string(std::getenv("XDG_DATA_HOME")) + "/valtoria/bench/ai";
  if (!std::filesystem::exists(base)) return 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(base))
    if (e.is_regular_file()) total += static_cast<int64_t>(e.file_size());
  return total;
}

// A first start: no learning files, ten computer nations, every set made and
// written (the fitness file with each set, as the making does).
void BM_FirstStartMakesEverySet(benchmark::State& state) {
  Prepare();
  std::strcpy(d::DataFolder, "bench\\");
  int64_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    platform::fs::DeleteDirectoryTree("bench\\ai");
    for (auto& n : d::NationAdminTable) n.weightSet = -1;
    for (auto& n : d::AIProvinceWeightTable)
      for (auto& p : n) p[0] = p[1] = -1;
    SeedRandom(1);
    state.ResumeTiming();
    game::ai::SelectWeightSetFiles(0);
    state.PauseTiming();
    written = LearningBytes();
    state.ResumeTiming();
  }
  // Bytes on disk at the end; the fitness file was written once per set.
  state.counters["final_bytes"] = static_cast<double>(written);
  const double fitnessFile = 12 + 100 * (10 + 13) * 4;
  state.counters["fitness_bytes_written"] = fitnessFile * 1000;
  state.counters["fitness_bytes_if_once_per_nation"] = fitnessFile * 10;
}
BENCHMARK(BM_FirstStartMakesEverySet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
