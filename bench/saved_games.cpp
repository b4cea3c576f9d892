// The save screen's frame over a full saved-game list, and the list's file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/temp_folder.h"
#include "app/modules.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/saved_games.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

// Set only at the end of Start, so a start that failed part way is tried again by the next
// benchmark, while one that worked is shared by the whole run.
bool started = false;

// Brings the engine up once per process and returns false when the engine or its files folder
// can't be had. The environment comes first, because SDL and OpenAL Soft choose their drivers when
// they initialise. Values already set are kept, so a run can be pointed at a real display, another
// data folder or a sound device.
bool Start() {
  if (started) return true;
  if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 1);
  if (!std::getenv("VALTORIA_DATA")) setenv("VALTORIA_DATA", VALTORIA_SOURCE_DIR "/data", 1);
  if (!std::getenv("XDG_DATA_HOME")) {
    static const std::string folder = benchsupport::MakeOwnTempFolder("saved-games");
    if (!folder.empty()) setenv("XDG_DATA_HOME", folder.c_str(), 1);
  }
  platform::fs::ResetFolders();
  platform::SetBackend(platform::Backend::Real);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return false;
  if (!platform::fs::SetWorkingFolder("files")) return false;
  std::strcpy(game::data::DataFolder, "Valtoria\\");
  platform::fs::MakeDirectory("saves");
  platform::fs::MakeDirectory("saves\\games");
  started = true;
  return true;
}

// Derives the fields from the row number, so the list comes out the same on every run. Row 13
// becomes {1, 2, 2, 2, 1940, 3, 13, 13, 13}: 13 % 3 is 1, 1 + 13 % 4 is 2, 1 + 13 % 12 is 2, 1939
// + 13 % 6 is 1940 and 13 % 10 is 3.
void FillList() {
  for (int r = 0; r < game::map::kSavedGameRows; ++r)
    game::map::SavedGamesIndex[r] = {r % 3, 1 + r % 4, 1 + r % 4, 1 + r % 12, 1939 + r % 6, r % 10, r, r, r};
}

void BM_SaveScreenFrame(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no display");
    return;
  }
  SetDisplayMode(1024, 768, 32);
  game::map::InitColourTable();
  game::map::LoadMenuGraphics();
  FillList();
  // The file gets the same rows as the table, so the screen finds a full list whether it uses
  // memory or the file.
  game::map::WriteSavedGamesIndex();
  game::data::FrontEndState = game::map::kFrontEndSave;
  // One frame runs untimed, which keeps work done only on entering the screen out of the result.
  game::map::RunFrontEnd();
  for (auto _ : state) {
    game::map::RunFrontEnd();
    FastSync();
  }
}
BENCHMARK(BM_SaveScreenFrame)->Unit(benchmark::kMillisecond);

void BM_ReadSavedGamesIndex(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no display");
    return;
  }
  FillList();
  // The file must exist and be full before the loop, which only reads.
  game::map::WriteSavedGamesIndex();
  for (auto _ : state) game::map::ReadSavedGamesIndex();
}
BENCHMARK(BM_ReadSavedGamesIndex)->Unit(benchmark::kMicrosecond);

void BM_WriteSavedGamesIndex(benchmark::State& state) {
  if (!Start()) {
    state.SkipWithError("no display");
    return;
  }
  FillList();
  for (auto _ : state) benchmark::DoNotOptimize(game::map::WriteSavedGamesIndex());
}
BENCHMARK(BM_WriteSavedGamesIndex)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
