// Whole computer-only games of the sample scenario, one per starting number,
// played to their end through the program's own frame and wiring (the
// headless harness: null device, fake clock) at the program's pace: the
// outcomes are those of the program from its main menu with the same seed
// (VALTORIA_SEED). Each run starts with a fresh
// user folder, so no run learns from another. Besides the time a game takes,
// every run reports what decides whether the sample scenario is a game worth
// playing: months played, battles by kind (land, sea, air), land provinces
// that changed hands (taken by the Axis, by the Allies), the research date
// each major reached (the mean over its classes), the units on the map at
// the end, and the outcome with its date.
//
//   bench_whole_game                          10 starting numbers, 1-10
//   VALTORIA_WHOLE_GAME_SEEDS=20 bench_whole_game
//   VALTORIA_WHOLE_GAME_SEEDS=12,7,3 bench_whole_game   those, in that order
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "bench/temp_folder.h"
#include "bench/bench_folders.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "tests/game/flow/headless_game.h"

namespace {

namespace gd = game::data;

const std::string& BenchBase() {
  static const std::string base = benchsupport::MakeOwnTempFolder("whole-game");
  return base;
}

// A fresh user folder for every game: the computer players' learning files
// of one run must not steer the next.
void FreshFolders() { benchsupport::UseFreshGameFolders(BenchBase()); }

bool IsLandOnMap(int32_t p) { return gd::ProvinceTable[p].markerObject > 0 && gd::ProvinceTable[p].terrain > 0; }

int32_t Side(int32_t nation) {
  return nation >= 0 && nation < gd::kNationCount ? gd::SideTable[nation].member : 0;
}

// Main cities (those with a home nation) of the other side held by a side,
// as the victory check counts them.
int32_t ConqueredMainCities(int32_t side) {
  int32_t count = 0;
  for (const gd::CityRecord& city : gd::CityTable) {
    if (city.badgeObject <= 0 || city.control < 0 || city.control >= gd::kMajorCount) continue;
    if (city.homeNation < 0 || city.homeNation >= gd::kMajorCount || city.homeNation == city.control) continue;
    count += Side(city.control) == side ? 1 : 0;
  }
  return count;
}

int64_t UnitsOnMap() {
  int64_t units = 0;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (const auto& side : gd::UnitSlotTable[p])
      for (const gd::UnitSlot& s : side)
        if (s.numbers > 0 && s.markerObject > 0) units += s.numbers;
  return units;
}

// The mean research date (in months) of a nation's classes in use.
int32_t ResearchMonths(int32_t nation) {
  int64_t sum = 0;
  int32_t classes = 0;
  for (const gd::ResearchClassRecord& c : gd::ResearchClassTable[nation]) {
    if (c.costsFactor <= 0) continue;
    sum += int64_t{c.level} * 12 + c.progress - 1;
    ++classes;
  }
  return classes > 0 ? static_cast<int32_t>(sum / classes) : 0;
}

std::string Date(int32_t months) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%d", months % 12 + 1, months / 12);
  return text;
}

const char* Outcome(int32_t result) {
  switch (result) {
    case 1: return "Axis victory";
    case 2: return "Allied victory";
    case 3: return "draw";
    default: return "unfinished";
  }
}

void BM_WholeGame(benchmark::State& state) {
  const int32_t seed = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    FreshFolders();
    headless::Game game;
    // The program's pace: the frames come at its frame limiter's rate, as in
    // a scripted run of the program. A battle's steps draw their chances
    // frame by frame while its pauses run, so a faster clock (every pause
    // over in a frame or two) would play another game than the program's.
    const headless::Options options = headless::ProgramGameOptions(seed);
    if (!game.Start(options)) {
      state.SkipWithError(game.failure().c_str());
      return;
    }
    int32_t holders[gd::kProvinceCount];
    for (int32_t p = 0; p < gd::kProvinceCount; ++p) holders[p] = gd::ProvinceTable[p].control;
    int64_t takenAxis = 0, takenAllies = 0, takenOther = 0;
    // Units lost in the battle phases 51-53: the units on the map when the
    // phase begins less those at its end.
    int64_t lost[3] = {0, 0, 0};
    int64_t unitsBefore = UnitsOnMap();
    int32_t mostMainCities[3] = {0, 0, 0};
    game.afterPhase = [&](int32_t left) {
      const int64_t units = UnitsOnMap();
      if (left >= 51 && left <= 53) lost[left - 51] += unitsBefore - units;
      unitsBefore = units;
      for (int32_t side = 1; side <= 2; ++side)
        mostMainCities[side] = std::max(mostMainCities[side], ConqueredMainCities(side));
      for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
        const int32_t holder = gd::ProvinceTable[p].control;
        if (holder == holders[p]) continue;
        if (IsLandOnMap(p)) {
          const int32_t side = Side(holder);
          (side == 1 ? takenAxis : side == 2 ? takenAllies : takenOther) += 1;
        }
        holders[p] = holder;
      }
    };
    const int32_t startMonths = gd::TurnYear * 12 + gd::TurnMonth - 1;
    const int64_t unitsAtStart = UnitsOnMap();
    int32_t research[gd::kMajorCount];
    for (int32_t n = 0; n < gd::kMajorCount; ++n) research[n] = ResearchMonths(n);
    state.ResumeTiming();

    while (game.PlayMonth()) {
    }

    state.PauseTiming();
    const int32_t endMonths = gd::TurnYear * 12 + gd::TurnMonth - 1;
    const headless::Tally& t = game.tally();
    state.counters["months"] = endMonths - startMonths;
    state.counters["land"] = static_cast<double>(t.battles[0]);
    state.counters["sea"] = static_cast<double>(t.battles[1]);
    state.counters["air"] = static_cast<double>(t.battles[2]);
    state.counters["takenAxis"] = static_cast<double>(takenAxis);
    state.counters["takenAllies"] = static_cast<double>(takenAllies);
    state.counters["takenOther"] = static_cast<double>(takenOther);
    state.counters["lostLand"] = static_cast<double>(lost[0]);
    state.counters["lostSea"] = static_cast<double>(lost[1]);
    state.counters["lostAir"] = static_cast<double>(lost[2]);
    state.counters["mainAxis"] = mostMainCities[1];
    state.counters["mainAllies"] = mostMainCities[2];
    state.counters["units0"] = static_cast<double>(unitsAtStart);
    state.counters["units"] = static_cast<double>(UnitsOnMap());
    std::string label = game.ended() ? std::string(Outcome(gd::VictoryResult)) + " " + Date(endMonths)
                                     : "stopped: " + game.failure();
    label += "; research";
    for (int32_t n = 0; n < gd::kMajorCount; ++n) {
      if (gd::PlayableNationTable[0][n] < 1) continue;
      label += " " + std::to_string(n) + ":" + Date(research[n]) + ">" + Date(ResearchMonths(n));
    }
    state.SetLabel(label);
    game.Stop();
    std::filesystem::remove_all(BenchBase());
    state.ResumeTiming();
  }
}

// VALTORIA_WHOLE_GAME_SEEDS: a count N plays seeds 1 to N; a list of
// seeds ("12,7,3") plays those, in its order, one after another in this
// process.
void Seeds(benchmark::internal::Benchmark* b) {
  const char* text = std::getenv("VALTORIA_WHOLE_GAME_SEEDS");
  const std::string seeds = text ? text : "";
  if (seeds.find(',') == std::string::npos) {
    const int count = std::atoi(seeds.c_str()) > 0 ? std::atoi(seeds.c_str()) : 10;
    for (int seed = 1; seed <= count; ++seed) b->Arg(seed);
    return;
  }
  for (size_t at = 0; at < seeds.size();) {
    const size_t comma = std::min(seeds.find(',', at), seeds.size());
    const int seed = std::atoi(seeds.substr(at, comma - at).c_str());
    if (seed > 0) b->Arg(seed);
    at = comma + 1;
  }
}
BENCHMARK(BM_WholeGame)->Apply(Seeds)->ArgName("seed")->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
