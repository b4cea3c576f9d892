// The sample's world-map scene on llvmpipe: the whole build (bar 1 s), a
// climate rebuild (bar 300 ms), the resident memory after the build and its
// growth over 24 climate rebuilds and 5 cycles of reset and new game (bar: no
// growth), reported as counters, and a frame of the map at the game's
// 800 x 600 x 16 (and at 1024 x 768 x 32, the second argument 1) with the
// sample's units on it, through the engine's sync (bar: 31 ms, the pacing of
// 32 frames a second; on the map the game paces itself at 16), through the
// map camera zoomed out as far as it goes (view 0) and as a turn opens (1),
// with the draws and triangles of a frame beside it. VALTORIA_BENCH_PICTURE=<file.ppm> (and
// VALTORIA_BENCH_PICTURE_1 for the second view) writes the last frame drawn;
// VALTORIA_BENCH_FULL_TERRAIN=1 builds the map's terrain with every patch in
// full, for a picture to hold beside the map's own detail.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/temp_folder.h"
#include "app/game_wiring.h"
#include "app/modules.h"
#include "bench/frame_picture.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/terrain/terrain.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/state_file.h"
#include "game/data/unit_categories.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/camera/map_camera.h"
#include "game/map/scene/scene_hooks.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scene.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gm = game::map;

bool g_started = false;

bool Start() {
  static bool started = [] {
    const std::string base = benchsupport::MakeOwnTempFolder("map-scene");
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    platform::fs::ResetFolders();
    platform::SetBackend(platform::Backend::Real);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    if (!engine::core::StartEngine(links)) return false;
    g_started = true;
    if (!platform::fs::SetWorkingFolder("files")) return false;
    gd::XmlMode = gd::kXmlModeData;
    if (gd::LoadUniversalData(1) != gd::kXmlParsed) return false;
    const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9041, 29041};
    std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
    return true;
  }();
  return started;
}

// A new game's scene: the definition, the map XML and the sky.
void BuildSample() {
  gd::ScenarioIndex = 0;
  const gd::ScenarioRecord& s = gd::ScenarioTable[0];
  const std::string xml = std::string(gd::DataFolder) + s.datafileprov;
  gm::BuildMapScene(s.folder, s.map1file, 0, gm::GetMapTerrainNumber(), 1, 1, 12, 14, 9, 0, -1, xml.c_str());
}

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_BuildMapScene(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the sample did not start");
  for (auto _ : state) {
    state.PauseTiming();
    gm::ResetMapScene(1);
    state.ResumeTiming();
    BuildSample();
  }
}
BENCHMARK(BM_BuildMapScene)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ClimateRebuild(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the sample did not start");
  gm::ResetMapScene(1);
  BuildSample();
  int i = 0;
  for (auto _ : state) gm::SelectClimaPeriod(gd::ClimaTable[++i % 4].start, 1);
}
BENCHMARK(BM_ClimateRebuild)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ResidentMemory(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the sample did not start");
  for (auto _ : state) {
    gm::ResetMapScene(1);
    BuildSample();
    const long afterBuild = ResidentKilobytes();
    for (int i = 0; i < 24; ++i) gm::SelectClimaPeriod(gd::ClimaTable[i % 4].start, 1);
    const long afterRebuilds = ResidentKilobytes();
    for (int i = 0; i < 5; ++i) {
      gm::ResetMapScene(1);
      BuildSample();
    }
    const long afterCycles = ResidentKilobytes();
    state.counters["rss_after_build_kb"] = static_cast<double>(afterBuild);
    state.counters["growth_24_rebuilds_kb"] = static_cast<double>(afterRebuilds - afterBuild);
    state.counters["growth_5_cycles_kb"] = static_cast<double>(afterCycles - afterRebuilds);
  }
}
BENCHMARK(BM_ResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

// The display the game sets, the sample's new game (scene, map objects and
// the scenario's units) with the program's wiring, frames through the
// engine's sync with no frame limit, seen through the map camera over the
// map's middle: at the highest view it allows, as the player sees the map
// zoomed out (argument 0), and as it looks at a point when a turn opens (1).
void BM_MapFrame(benchmark::State& state) {
  if (!Start()) return state.SkipWithError("the engine or the sample did not start");
  engine::core::CoreData* core = engine::core::GetCoreData();
  const bool large = state.range(1) == 1;
  const int32_t width = large ? 1024 : 800, height = large ? 768 : 600;
  if (core->DisplayWidth != width || core->DisplayHeight != height) SetDisplayMode(width, height, large ? 32 : 16);
  gm::ResetMapScene(1);
  const gd::ScenarioRecord& s = gd::ScenarioTable[0];
  gd::TurnDay = s.turnDay;
  gd::TurnMonth = s.turnMonth;
  gd::TurnYear = s.turnYear;
  gd::AssignUnitCategories();
  if (gd::LoadScenarioState((std::string(gd::DataFolder) + s.datafile).c_str(), 0) != gd::kXmlParsed)
    return state.SkipWithError("the sample's scenario state did not load");
  gd::AssignUnitCategories();
  gd::GameState = 1;
  gd::SetMapScene(&gm::WorldMapObjects());
  app::WireGame();
  if (const char* full = std::getenv("VALTORIA_BENCH_FULL_TERRAIN"); full && std::strcmp(full, "1") == 0) {
    gm::Hooks().terrainDetailDistance = [](int32_t number, float) {
      engine::terrain::SetTerrainDetailDistance(number, 0);
    };
  }
  BuildSample();
  gm::BuildMapUnitObjects();
  SyncOn();
  SetSyncRate(0);
  AutoCamOff();
  const float x = 2000.0f, z = 2300.0f;  // the sample map's middle
  gm::InitMapCamera(0, 0);
  if (state.range(0) == 0)
    gm::ClampMapCamera(0, x, 1.0e6f, z);
  else
    gm::AimMapCameraAtPoint(0, x, gm::GetGroundHeight(0, x, z), z);
  Sync();
  double draws = 0, triangles = 0, frames = 0;
  for (auto _ : state) {
    Sync();
    draws += core->FrameDrawCount;
    triangles += core->FramePolygonCount;
    ++frames;
  }
  state.counters["draws/frame"] = frames > 0 ? draws / frames : 0.0;
  state.counters["triangles/frame"] = frames > 0 ? triangles / frames : 0.0;
  benchpicture::WriteBackBuffer(std::getenv(state.range(0) == 0 ? "VALTORIA_BENCH_PICTURE" : "VALTORIA_BENCH_PICTURE_1"));
  gd::SetMapScene(nullptr);
}
BENCHMARK(BM_MapFrame)
    ->ArgNames({"view", "1024x768"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The engine is shut down before the program ends, while its GL context is current.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_started) engine::core::ShutdownEngine();
  benchmark::Shutdown();
  return 0;
}
