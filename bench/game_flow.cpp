// The start of the sample scenario (with and without the computer players'
// learning files) and one strategic pass on full tables, reach display
// included, without the HUD. The engine runs on the null backend.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench/temp_folder.h"
#include "app/modules.h"
#include "engine/commands/camera.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/save_folders.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/flow/entries.h"
#include "game/flow/start_game.h"
#include "game/flow/strategic_frame.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

using namespace game::data;

// Times two parts of the game flow on an engine that is started once per process with the null
// backend. The first benchmark deletes the saved files, reloads the sample scenario with the timer
// stopped, and then times StartGame alone. The second loads no scenario: it fills the province,
// path and unit tables by hand and times repeated strategic passes over them. Everything is saved
// below the temporary folder in g_base, so files can be deleted and counted there without touching
// the user's own.
std::string g_base;

void StartEngineOnce() {
  static bool done = [] {
    g_base = benchsupport::MakeOwnTempFolder("flow");
    setenv("XDG_DATA_HOME", g_base.c_str(), 1);
#ifdef VALTORIA_SOURCE_DIR
    // The final 0 keeps a VALTORIA_DATA that the caller has already set, whereas XDG_DATA_HOME
    // above is always replaced.
    setenv("VALTORIA_DATA", VALTORIA_SOURCE_DIR "/data", 0);
#endif
    platform::fs::ResetFolders();
    platform::SetBackend(platform::Backend::Null);
    engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    return engine::core::StartEngine(links);
  }();
  (void)done;
}

bool LoadSample() {
  platform::fs::ResetFolders();
  if (!platform::fs::SetWorkingFolder("files")) return false;
  std::strcpy(DataFolder, "Valtoria\\");
  std::strcpy(ScenarioDataFile, "datas\\valtoria.xml");
  // The benchmark removes the save folders before each load, so they have to be made again here.
  CreateSaveFolders();
  XmlMode = kXmlModeData;
  if (LoadUniversalData(1) != kXmlParsed) return false;
  AssignUnitCategories();
  ScenarioIndex = 0;
  // The date is copied from the scenario's record, so this must follow the load that fills
  // ScenarioTable.
  TurnDay = ScenarioTable[0].turnDay;
  TurnMonth = ScenarioTable[0].turnMonth;
  TurnYear = ScenarioTable[0].turnYear;
  PlayerNation = 0;
  // Nation 0 is the human player and the others are left to the computer.
  for (int32_t n = 0; n < kMajorCount; ++n) NationTable[n].playerControl = n == 0 ? 1 : 0;
  return true;
}

size_t FilesBelow(const std::string& folder) {
  size_t n = 0;
  std::error_code ec;
  // A folder that is missing or can't be opened sets ec instead of throwing, and the count is then
  // 0.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    n += it->is_regular_file() ? 1 : 0;
  return n;
}

// range(0): 1 when every computer nation's learning files exist beforehand.
void BM_StartGameSample(benchmark::State& state) {
  StartEngineOnce();
  size_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(g_base + "/valtoria");
    if (!LoadSample()) {
      state.SkipWithError("no sample data");
      return;
    }
    // Nation 0 is skipped because the player controls it.
    if (state.range(0) == 1)
      for (int32_t n = 1; n < kMajorCount; ++n)
        if (PlayableNationTable[0][n] >= 1)
          for (int32_t set = 0; set < kWeightSetCount; ++set) WriteLearningFiles(0, n, set);
    // Counted after the learning files are written, so files_written holds just what StartGame
    // adds, as seen in the last iteration.
    const size_t before = FilesBelow(g_base);
    state.ResumeTiming();
    const ScenarioRecord& s = ScenarioTable[0];
    game::flow::StartGame(0, s.datafile, s.datafileprov, s.folder, s.map1file, s.map2file, 0, 0);
    state.PauseTiming();
    written = FilesBelow(g_base) - before;
    state.ResumeTiming();
  }
  state.counters["files_written"] = static_cast<double>(written);
}
BENCHMARK(BM_StartGameSample)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StrategicPassFullTables(benchmark::State& state) {
  StartEngineOnce();
  game::flow::ResetEntries();
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    ProvinceTable[p].reachMark = 1;
    // Links lead to the provinces that follow in number, wrapping at the end: link 0 of province 0
    // leads to 1, and link 0 of the last province leads to 0.
    for (int32_t link = 0; link < kLinkCount; ++link) PathTable[p][link] = {(p + link + 1) % kProvinceCount, 1, 3, 0, -1, 0, {}};
    for (auto& side : UnitSlotTable[p])
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        side[slot].numbers = 5;
        side[slot].freeNumbers = 5;
        side[slot].unitObject = 870 + slot;
      }
  }
  FrontEndState = 0;
  GameState = 1;
  PhaseCode = 8;
  WindowMode = 0;
  MapCameraValue = 0;
  SelectionState.dialogProvince = 10;
  SelectionState.dialogCity = 0;
  SelectionState.dialogBuilding = 3;
  SelectionState.dialogAmount = 4;
  SelectionState.dialogUnitType = 0;
  PositionCamera(0, 0.0f, 300.0f, 0.0f);
  // The tables are filled once, so each pass works on what the one before it left.
  for (auto _ : state) benchmark::DoNotOptimize(game::flow::RunStrategicFrame());
}
BENCHMARK(BM_StrategicPassFullTables)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
