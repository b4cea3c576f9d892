// A whole computer-only month (the execution's phases 50-60 and the month's
// end) on the sample scenario and on a synthetic full map, the engine on the
// null backend, every wait on the fake clock and no frame drawn (nobody looks
// at them: VALTORIA_BENCH_DRAW_EVERY=1 draws every one). To set the month
// beside an older commit, build this benchmark in a worktree of that commit
// and run both binaries one after the other in the same session; compare CPU
// time, which a busy machine disturbs less than wall time. The computer players'
// learning-file writes are timed apart. Growth with the provinces in play
// (40, 80, 160) and the stacks per province (2, 8, 16).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "bench/bench_folders.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/ai/weight_files.h"
#include "game/flow/execution.h"
#include "platform/data_error.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "tests/game/flow/headless_game.h"

namespace {

namespace gd = game::data;

// Data errors met while a month runs: each benchmark shows how many as a
// counter (a month of the sample or of the synthetic map should meet none),
// and each distinct one is printed once.
int64_t& DataErrors() {
  static int64_t count = 0;
  return count;
}

void CountDataErrors() {
  platform::SetDataErrorCapture([](const platform::DataError& e) {
    static std::set<std::string> shown;
    ++DataErrors();
    std::string line = e.file + " row " + std::to_string(e.row) + " " + e.key + ": " + e.text;
    if (shown.insert(line).second) std::fprintf(stderr, "data error: %s\n", line.c_str());
  });
}

void UseBenchFolders() {
  static bool done = [] {
    CountDataErrors();
    benchsupport::UseFreshGameFolders(benchsupport::MakeOwnTempFolder("turn"));
    return true;
  }();
  (void)done;
}

// Every offered major beyond the first `nations` leaves the game.
void KeepNations(int32_t nations) {
  for (int32_t n = 0; n < gd::kMajorCount; ++n)
    if (n >= nations) gd::PlayableNationTable[0][n] = 0;
}

void WriteFingerprint(const std::string& name);

// Nobody looks at a benchmark's frames: none is drawn, as in every headless
// run. VALTORIA_BENCH_DRAW_EVERY=1 draws them all (with the fingerprint, the
// month must leave the same file either way); `drawEvery` other than 0 asks
// for every Nth frame drawn whatever the environment says.
headless::Options MonthOptions(int64_t drawEvery = 0) {
  headless::Options options;
  if (const char* every = std::getenv("VALTORIA_BENCH_DRAW_EVERY")) options.drawEvery = std::atoi(every);
  if (drawEvery > 0) options.drawEvery = static_cast<int32_t>(drawEvery);
  return options;
}

// range(0): nations in play. The sample has four major nations, so a row for
// more than four would play the same month as /4 and is not offered.
// range(1): 1 draws every frame, as a player's program does (the figure
// earlier rounds measured as "the month"); 0 draws none, as headless runs.
void BM_MonthSample(benchmark::State& state) {
  UseBenchFolders();
  const int64_t errorsBefore = DataErrors();
  headless::Game game;
  headless::Options options = MonthOptions(state.range(1));
  if (!game.Start(options)) {
    state.SkipWithError(game.failure().c_str());
    return;
  }
  KeepNations(static_cast<int32_t>(state.range(0)));
  for (int32_t n = 0; n < gd::kMajorCount; ++n) gd::NationAdminTable[n].weightSet = -1;  // learning apart
  int64_t steps = 0;
  // What the device was asked per step in the last month: frames shown,
  // draws and clears (a month drawn in every step should show one frame a
  // step, and little more than the scene's draws).
  platform::DeviceStats deviceBefore, deviceAfter;
  bool first = true;
  for (auto _ : state) {
    const int64_t before = game.steps();
    if (platform::Device* device = GetDirect3DDevice()) deviceBefore = device->Stats();
    const bool played = game.PlayMonth();
    if (played && first && std::getenv("VALTORIA_BENCH_FINGERPRINT")) {
      state.PauseTiming();
      WriteFingerprint("BM_MonthSample/" + std::to_string(state.range(0)));
      state.ResumeTiming();
    }
    first = false;
    if (!played) {
      state.PauseTiming();
      if (!game.ended()) {
        state.SkipWithError(game.failure().c_str());
        break;
      }
      game.Stop();
      if (!game.Start(options)) {
        state.SkipWithError(game.failure().c_str());
        break;
      }
      KeepNations(static_cast<int32_t>(state.range(0)));
      for (int32_t n = 0; n < gd::kMajorCount; ++n) gd::NationAdminTable[n].weightSet = -1;
      state.ResumeTiming();
    }
    steps = game.steps() - before;
    if (platform::Device* device = GetDirect3DDevice()) deviceAfter = device->Stats();
  }
  state.counters["dispatcher_steps"] = static_cast<double>(steps);
  if (steps > 0 && deviceAfter.presents >= deviceBefore.presents) {
    const double perStep = 1.0 / static_cast<double>(steps);
    state.counters["frames_per_step"] = static_cast<double>(deviceAfter.presents - deviceBefore.presents) * perStep;
    state.counters["draws_per_step"] = static_cast<double>(deviceAfter.drawCalls - deviceBefore.drawCalls) * perStep;
    state.counters["clears_per_step"] = static_cast<double>(deviceAfter.clears - deviceBefore.clears) * perStep;
  }
  state.counters["data_errors"] = static_cast<double>(DataErrors() - errorsBefore);
  game.Stop();
}
BENCHMARK(BM_MonthSample)->Args({2, 0})->Args({4, 0})->Args({4, 1})->Unit(benchmark::kMillisecond);

// The synthetic map: `provinces` land provinces in a ring, `stacks` stacks
// of the holder on each, one move order per province to the next one and,
// with `contact`, an enemy stack standing in every fourth province (a battle
// of armies in contact).
void FillSyntheticMap(int32_t provinces, int32_t stacks, int32_t nations, bool contact) {
  std::memset(gd::UnitSlotTable, 0, sizeof gd::UnitSlotTable);
  std::memset(gd::PathTable, 0, sizeof gd::PathTable);
  gd::ResetAllOrders();
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    gd::PlayableNationTable[0][n] = n < nations ? 1 : 0;
    gd::NationTable[n].playerControl = n < nations ? 0 : -1;
    gd::SideTable[n].member = n % 2 == 0 ? 1 : 2;
    gd::NationAdminTable[n].weightSet = -1;
    gd::StockTable[n].pp = 100000;
    gd::StockTable[n].oil = 100000;
    for (int32_t m = 0; m < gd::kMajorCount; ++m) gd::RelationTable[n][m] = (n % 2) == (m % 2) ? 1 : 2;
  }
  int32_t types = 0;
  while (types < gd::kUnitTypeCount && gd::UnitTypeTable[types].name[0]) ++types;
  if (types == 0) types = 1;
  int32_t moveIndex[gd::kMajorCount] = {};
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    gd::ProvinceRecord& prov = gd::ProvinceTable[p];
    const bool used = p < provinces;
    prov.markerObject = used ? 40000 + p : 0;
    prov.terrain = 1;
    prov.control = prov.nationality = used ? p % nations : -1;
    prov.eventLock = 1;  // no scripts: the sample's lists name other provinces
    if (!used) continue;
    gd::PathTable[p][0] = {(p + 1) % provinces, gd::kPathLand, 1, 0, -1, 0, {}};
    gd::PathTable[p][1] = {(p + provinces - 1) % provinces, gd::kPathLand, 1, 0, -1, 0, {}};
    for (int32_t k = 0; k < stacks; ++k) {
      gd::UnitSlot& s = gd::UnitSlotTable[p][0][k];
      s.nation = prov.control;
      s.unitType = (p + k) % std::min(types, 9);  // the land types
      s.numbers = s.startNumbers = s.freeNumbers = 3;
      s.markerObject = 50000 + (p * 2) * 16 + k;
      s.unitObject = s.markerObject + 100000;
      s.carriedBy = -1;
    }
    if (contact && p % 4 == 0) {
      gd::UnitSlot& e = gd::UnitSlotTable[p][1][0];
      e.nation = (prov.control + 1) % nations;
      e.unitType = 0;
      e.numbers = e.startNumbers = e.freeNumbers = 2;
      e.markerObject = 50000 + (p * 2 + 1) * 16;
      e.unitObject = e.markerObject + 100000;
      e.carriedBy = -1;
    }
    int32_t& i = moveIndex[prov.control];
    if (i < gd::kMoveOrderCount) {
      gd::MoveOrder& m = gd::NationOrderTable[prov.control].moves[i++];
      m = {p, 0, 0, -1, (p + 1) % provinces, 0, -1, -1, 1, 0, 0, 0, 1, 1};
    }
  }
}

// The stacks' plates and models as engine objects (a battle's shots need them).
void MakeStackObjects() {
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (auto& side : gd::UnitSlotTable[p])
      for (gd::UnitSlot& s : side) {
        if (s.numbers <= 0) continue;
        for (int32_t object : {s.markerObject, s.unitObject})
          if (object > 0 && !ObjectExist(object)) MakeObjectCube(object, 1.0f);
      }
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    const int32_t marker = gd::ProvinceTable[p].markerObject;
    if (marker > 0 && !ObjectExist(marker)) MakeObjectCube(marker, 1.0f);
  }
}

uint64_t Fnv(const void* data, size_t size) {
  uint64_t h = 1469598103934665603ull;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

// With VALTORIA_BENCH_FINGERPRINT set to a host path, the first timed month
// of a benchmark leaves there what it changed (the tables, the turn's
// savegame and the learning files, each as a hash): a change meant to make
// the month cheaper must leave this file as it was.
void WriteFingerprint(const std::string& name) {
  const char* path = std::getenv("VALTORIA_BENCH_FINGERPRINT");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::app);
  out << name << '\n';
  auto line = [&](const char* what, const void* data, size_t size) {
    out << "  " << what << ' ' << size << ' ' << std::hex << Fnv(data, size) << std::dec << '\n';
  };
  line("UnitSlotTable", gd::UnitSlotTable, sizeof gd::UnitSlotTable);
  line("ProvinceTable", gd::ProvinceTable, sizeof gd::ProvinceTable);
  line("StockTable", gd::StockTable, sizeof gd::StockTable);
  line("NationTable", gd::NationTable, sizeof gd::NationTable);
  line("NationAdminTable", gd::NationAdminTable, sizeof gd::NationAdminTable);
  line("RelationTable", gd::RelationTable, sizeof gd::RelationTable);
  line("ProductionQueue", gd::ProductionQueue, sizeof gd::ProductionQueue);
  // How the stacks' objects look: their meshes' vertices and materials.
  std::vector<uint8_t> looks;
  auto add = [&](const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    looks.insert(looks.end(), p, p + size);
  };
  for (const auto& province : gd::UnitSlotTable)
    for (const auto& side : province)
      for (const gd::UnitSlot& s : side)
        for (int32_t object : {s.markerObject, s.unitObject, s.secondMarkerObject}) {
          const engine::object3d::ObjectRecord* record = object > 0 ? engine::object3d::ObjectInSlot(object) : nullptr;
          if (!record) continue;
          add(&object, sizeof object);
          for (const engine::object3d::MeshRecord* mesh : record->meshes) {
            if (!mesh) continue;
            add(mesh->vertices.data(), mesh->vertices.size());
            add(&mesh->render->material, sizeof mesh->render->material);
            add(&mesh->render->materialOn, sizeof mesh->render->materialOn);
          }
        }
  line("StackObjects", looks.data(), looks.size());
  auto file = [&](const std::string& gamePath) {
    std::vector<uint8_t> bytes;
    if (platform::fs::ReadWholeFile(gamePath, bytes)) line(gamePath.c_str(), bytes.data(), bytes.size());
  };
  file("saves\\temp\\tmp.sav");
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    file(gd::FitnessFilePath(n));
    for (int32_t set = 0; set < 100; ++set) file(gd::WeightFilePath(n, set));
  }
}

// range(0) nations, range(1) provinces, range(2) stacks per province,
// range(3) 1 with armies in contact.
void BM_MonthSynthetic(benchmark::State& state) {
  UseBenchFolders();
  const int64_t errorsBefore = DataErrors();
  headless::Game game;
  headless::Options options = MonthOptions();
  options.frameMs = 10000;  // every pause of a battle step has passed at the next frame
  options.checkPhases = false;  // the month only, not the harness's checks
  if (!game.Start(options)) {
    state.SkipWithError(game.failure().c_str());
    return;
  }
  // The synthetic holders own no main cities: no victory check.
  game::flow::MapEntries m = game::flow::Map();
  m.checkVictory = [] { return 0; };
  game::flow::SetMapEntries(std::move(m));
  const auto nations = static_cast<int32_t>(state.range(0));
  const auto provinces = static_cast<int32_t>(state.range(1));
  const auto stacks = static_cast<int32_t>(state.range(2));
  int64_t steps = 0;
  bool first = true;
  // The computer players' learning files exist, as after a first game on this
  // map: making the missing ones (a hundred sets per nation, once) is not
  // part of a month (the writes are timed apart).
  FillSyntheticMap(provinces, stacks, nations, state.range(3) == 1);
  game::ai::CreateMissingWeightSets();
  for (auto _ : state) {
    state.PauseTiming();
    FillSyntheticMap(provinces, stacks, nations, state.range(3) == 1);
    MakeStackObjects();
    // The map as it showed before the month: the new stacks' meshes go to
    // the render queue here, not at the month end's first frame.
    Sync();
    game::flow::ResetExecutionState();
    gd::PhaseCode = 50;
    gd::EventStep = 0;
    state.ResumeTiming();
    const int64_t before = game.steps();
    if (!game.RunExecution()) {
      state.SkipWithError(game.ended() ? "the game ended" : game.failure().c_str());
      break;
    }
    steps = game.steps() - before;
    if (first && std::getenv("VALTORIA_BENCH_FINGERPRINT")) {
      state.PauseTiming();
      WriteFingerprint("BM_MonthSynthetic/" + std::to_string(nations) + "/" + std::to_string(provinces) + "/" +
                       std::to_string(stacks) + "/" + std::to_string(state.range(3)));
      state.ResumeTiming();
    }
    first = false;
  }
  state.counters["dispatcher_steps"] = static_cast<double>(steps);
  state.counters["data_errors"] = static_cast<double>(DataErrors() - errorsBefore);
  game.Stop();
}
BENCHMARK(BM_MonthSynthetic)
    ->Args({2, 160, 16, 0})
    ->Args({4, 160, 16, 0})
    ->Args({10, 160, 16, 0})
    ->Args({10, 40, 16, 0})
    ->Args({10, 80, 16, 0})
    ->Args({10, 160, 2, 0})
    ->Args({10, 160, 8, 0})
    ->Args({10, 160, 16, 1})
    ->Unit(benchmark::kMillisecond);

// The month end's learning-file writes of one computer nation.
void BM_LearningFileWrites(benchmark::State& state) {
  UseBenchFolders();
  headless::Game game;
  if (!game.Start(headless::Options{})) {
    state.SkipWithError(game.failure().c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(gd::WriteLearningFiles(0, 1, 3));
  game.Stop();
}
BENCHMARK(BM_LearningFileWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
