// One whole frame of the first-person battle on the real GL device, offscreen
// at 800 x 600 (llvmpipe where there is no graphics card): RunBattleFrame and
// the engine's Sync drawing the sample scenario's battlefield, 8, 32 or 68
// combatants of its foot soldiers and tanks and every tracer row flying, seen
// from above the field's near edge (second argument 0) or through the eyes of
// the player's own soldier among them (1). Bar: 31 ms at 68 (the battle's 32
// frames a second). Run with SDL_VIDEODRIVER=offscreen where there is no display;
// VALTORIA_BENCH_PICTURE=<file.ppm> writes the last frame drawn for a look
// (with VALTORIA_BENCH_PICTURE_FRAME=<n> frame n instead: the same frame of
// two builds shows whether they fight the battle alike),
// VALTORIA_BENCH_START_PICTURE=<file.ppm> the field before the first shots;
// VALTORIA_BENCH_TERRAIN_IN_SCENE=1 measures the terrains drawn among the
// scene's objects, after the ground plane and the sky dome, instead of ahead
// of everything (the picture is the same);
// VALTORIA_BENCH_LEAVE_OUT=<words> measures the frame without some of what it
// draws, for the share each takes: "terrain" (the three modules' terrains),
// "ground" (the ground plane around them), "sky" (the sky dome), any of them
// separated by commas (the battle's rules run as before).
// draws_per_frame, primitives_per_frame, gl_state_calls_per_frame (GL calls
// that change a state) and clears_per_frame are the device's own counts over
// the measured frames (the paused refills and restarts included);
// terrain_patches_visible_per_frame the field's terrain patches flagged visible
// in the frame before each refill: the game does not run the terrains' own
// culling, so this is every patch; the object drawing leaves out the patches
// outside the view, and a terrain's patches in view go to the device in one call.
// terrain_triangles_per_frame the triangles of those patches as the terrains'
// distance detail leaves them (far patches drawn from fewer samples).
// main_thread_cpu_ms and all_threads_cpu_ms are the processor time of a
// measured frame (the paused refills left out) on the frame's own thread and on
// every thread of the process, the rasteriser's among them: their difference
// is the rasteriser threads' work (the pixels), and unlike the frame time they
// hold on a busy machine. battle_step_cpu_ms is the main thread's share spent
// in RunBattleFrame (the rules, the shots' flight, the HUD); the rest of
// main_thread_cpu_ms is the engine's Sync (lists, animation, the draw calls).
// The time column is the wall-clock time of a measured frame (RunBattleFrame
// and Sync, the paused refills left out), the bar's measure on a quiet machine;
// load_1min_start and load_1min_end are the machine's one-minute load
// (/proc/loadavg) as the row began and ended: with a load above the cores the
// frame time includes waiting for a core, and main_thread_cpu_ms and
// all_threads_cpu_ms are the figures to compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "app/game_wiring.h"
#include "bench/frame_picture.h"
#include "app/modules.h"
#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/queries.h"
#include "engine/object3d/records.h"
#include "engine/core/core.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace cb = game::battle3d::combatants;
namespace sh = game::battle3d::shots;

gd::RecordingMapScene g_scene;

struct Sample {
  bool ready = false;
  int32_t province = -1, attacker = -1, defender = -1;
  int32_t foot = -1, tank = -1;
};

bool Fail(const char* what) {
  std::fprintf(stderr, "bench_battle_frame_gl: %s not available\n", what);
  return false;
}

// The engine on the offscreen display with the sample scenario and the
// program's wiring; a province of open terrain for the battle.
bool StartGame(Sample& s) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  engine::core::ResetEngineForTests();
  platform::SetBackend(platform::Backend::Real);
  static engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return Fail("engine");
  SyncOn();
  if (ScreenWidth() != 800 || ScreenHeight() != 600) SetDisplayMode(800, 600, 32);
  AutoCamOff();
  platform::fs::ResetFolders();
  if (!platform::fs::SetWorkingFolder("files")) return Fail("data folder");
  std::strcpy(gd::DataFolder, "Valtoria\\");
  std::strcpy(gd::ScenarioDataFile, "datas\\valtoria.xml");
  for (gd::ModelLimbRecord& row : gd::ModelLimbTable) row.model = -1;
  // The object number ranges as the program's start sets them.
  gd::ObjectNumberRanges[gd::kRangeUnits] = 870;
  gd::ObjectNumberRanges[gd::kRangeScenery] = 870 + 7690;
  gd::ObjectNumberRanges[gd::kRangeMarkers] = 8560 + 311;
  gd::ObjectNumberRanges[gd::kRangeFree] = 8871 + 170;
  gd::ObjectNumberRanges[gd::kRangeTerrain] = 9041 + 20000;
  gd::XmlMode = gd::kXmlModeData;
  if (gd::LoadUniversalData(1) != gd::kXmlParsed) return Fail("data files");
  gd::AssignUnitCategories();
  gd::XmlMode = gd::kXmlModeMenu;
  if (gd::LoadMenuLayout() != gd::kXmlParsed) return Fail("layout");
  gd::ScenarioIndex = 0;
  const gd::ScenarioRecord& scenario = gd::ScenarioTable[0];
  gd::TurnDay = scenario.turnDay;
  gd::TurnMonth = scenario.turnMonth;
  gd::TurnYear = scenario.turnYear;
  if (gd::LoadScenarioState((std::string(gd::DataFolder) + scenario.datafile).c_str(), 0) != gd::kXmlParsed)
    return Fail("scenario");
  gd::AssignUnitCategories();
  gd::SetMapScene(&g_scene);
  gd::LoadMapXml((std::string(gd::DataFolder) + scenario.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f, 4000.0f);
  app::WireGame();
  QC_Start();
  bt::Services().writeTemporarySave = [] { return true; };  // no game to save around these battles
  for (int32_t t = 0; t < gd::kUnitTypeCount; ++t) {
    const gd::UnitTypeRecord& u = gd::UnitTypeTable[t];
    if (u.CostsPP <= 0 || u.model < 0 || u.model >= gd::kModelCount) continue;
    if (s.foot < 0 && u.unitClass < 10 && u.movementCode == 0) s.foot = t;
    if (s.tank < 0 && u.unitClass >= 20 && u.unitClass < 30 && u.movementCode == 4) s.tank = t;
  }
  for (int32_t p = 0; p < gd::kProvinceCount && s.province < 0; ++p)
    if (gd::ProvinceTable[p].control >= 0 && gd::ProvinceTable[p].control < gd::kMajorCount &&
        gd::ProvinceTable[p].terrain == 1)
      s.province = p;
  if (s.foot < 0 || s.province < 0) return Fail("a foot soldier type or an open province");
  if (s.tank < 0) s.tank = s.foot;
  s.defender = gd::ProvinceTable[s.province].control;
  s.attacker = (s.defender + 1) % gd::kMajorCount;
  for (int32_t k = 0; k < gd::kExtraTerrainCount; ++k) gd::ExtraTerrainNumbers[k] = 29042 + k;
  s.ready = true;
  return true;
}

Sample& Game() {
  static Sample s;
  static bool tried = false;
  if (!tried) {
    tried = true;
    StartGame(s);
  }
  return s;
}

// The measurement of another order: the terrains back among the scene's
// objects, sorted by their textures after the sky dome and drawn after the
// ground plane, which then fill the pixels the terrains cover as well.
void DrawTerrainInScene() {
  for (const bf::BattleModuleRow& row : bf::BattleModuleTable)
    if (row.terrain > 0 && ObjectExist(row.terrain)) SetObjectTransparency(row.terrain, 0);
}

// What VALTORIA_BENCH_LEAVE_OUT names is taken out of the picture.
void LeaveOut() {
  const char* words = std::getenv("VALTORIA_BENCH_LEAVE_OUT");
  if (!words) return;
  const std::string list = std::string(",") + words + ",";
  auto named = [&list](const char* word) { return list.find(std::string(",") + word + ",") != std::string::npos; };
  if (named("terrain"))
    for (const bf::BattleModuleRow& row : bf::BattleModuleTable)
      if (row.terrain > 0 && ObjectExist(row.terrain)) HideObject(row.terrain);
  if (named("ground") && MatrixExists(25)) DeleteMatrix(25);  // the ground plane's grid terrain
  if (named("sky") && ObjectExist(bt::kBattleSkyObject)) HideObject(bt::kBattleSkyObject);
}

// A battle in the sample province with `count` combatants of both sides,
// foot soldiers and tanks, spread over the field. Without `player` nobody is
// the player's and the camera looks over the field from above its near edge;
// with it the attacker is the player's nation and combatant 1 his soldier,
// through whose eyes the frame is drawn, as the player sees the battle.
bool StartWith(const Sample& s, int32_t count, bool player) {
  gd::ProvinceTable[s.province].weather = 0;
  for (gd::NationRecord& n : gd::NationTable) n.playerControl = -1;
  for (int32_t side = 0; side < 2; ++side) {
    for (gd::UnitSlot& u : gd::UnitSlotTable[s.province][side]) u = gd::UnitSlot{};
    for (int32_t k = 0; k < 2; ++k) {
      gd::UnitSlot& u = gd::UnitSlotTable[s.province][side][k];
      u.nation = side == 0 ? s.defender : s.attacker;
      u.unitType = k == 0 ? s.foot : s.tank;
      u.numbers = u.startNumbers = u.freeNumbers = 200;
      u.carriedBy = -1;
      u.targetProv = -1;
    }
  }
  gd::OrderExecutionState.battleProvince = s.province;
  gd::OrderExecutionState.attackerNation = s.attacker;
  gd::OrderExecutionState.defenderNation = s.defender;
  gd::OrderExecutionState.battleResult = -1;
  if (player) gd::NationTable[s.attacker].playerControl = 1;
  // A battle still running leaves the field as the game's end of a battle
  // does; otherwise its terrains, houses and combatants would stay in the
  // scene and be drawn with the new battle's.
  if (gd::GameState == bt::kBattleGameState) bt::ClearBattleScene();
  SeedRandom(5);
  bt::StartBattle(s.province, s.attacker, s.defender, 0);
  if (gd::GameState != bt::kBattleGameState) return false;
  SetSyncRate(0);  // the frame as fast as it can be drawn: no wait for the 32 a second
  if (std::getenv("VALTORIA_BENCH_TERRAIN_IN_SCENE")) DrawTerrainInScene();
  LeaveOut();
  for (int32_t i = 0; i <= cb::LastCombatantIndex; ++i) cb::RemoveCombatant(i);
  const float x0 = bf::BattleMinX() + 30.0f, x1 = bf::BattleMaxX() - 30.0f;
  const float z0 = bf::BattleMinZ() + 30.0f, z1 = bf::BattleMaxZ() - 30.0f;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t side = i % 2;
    const float x = x0 + static_cast<float>(RandomInteger(static_cast<int32_t>(x1 - x0)));
    const float z = z0 + static_cast<float>(RandomInteger(static_cast<int32_t>(z1 - z0)));
    const float y = cb::Hooks().groundHeightAt ? cb::Hooks().groundHeightAt(x, z) : 0.0f;
    const uint8_t own = player && i == 1 ? 1 : 0;
    cb::SpawnCombatant(side == 0 ? s.defender : s.attacker, s.province, side, (i / 2) % 2, own, -1, i, 1, x, y, z);
  }
  if (player) {
    bt::RunBattleFrame();
    return cb::OwnCombatantIndex == 1;
  }
  const float midX = 0.5f * (bf::BattleMinX() + bf::BattleMaxX());
  const float midZ = 0.5f * (bf::BattleMinZ() + bf::BattleMaxZ());
  PositionCamera(midX, bf::BattleModuleTable[1].y + 180.0f, bf::BattleMinZ() - 150.0f);
  PointCamera(midX, bf::BattleModuleTable[1].y, midZ);
  bt::RunBattleFrame();
  return true;
}

double CpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Every tracer row fired anew by the combatants in turn. Each shooter goes
// through the computer's own fire step first (the fire animation started, the
// aim taken), so that its muzzle smoke ends with the animation as in the
// game; a combatant flagged as firing without that step would keep its smoke
// going for the rest of the battle.
void FillShots(int32_t count) {
  for (int32_t k = 0; k <= sh::LastTracerIndex; ++k) {
    const int32_t shooter = k % count;
    cb::CombatantRecord& c = cb::CombatantTable[shooter];
    if (c.object <= 0 || shooter == cb::OwnCombatantIndex) continue;  // the player fires with his own button
    c.shotSpeed = 12;
    c.range = 400;
    if (c.aiming == 0 && c.model >= 0 && c.model < gd::kModelCount) {
      const gd::ModelRecord& m = gd::ModelTable[c.model];
      if (m.frameFireStart < m.frameFireEnd) cb::PlayAnimationOnce(shooter, m.frameFireStart, m.frameFireEnd);
    }
    c.aiming = 1;
    c.aimCountdown = 24;  // where the fire step leaves it when the shot goes
    sh::FireShot(shooter, 1, 0);
  }
}

// The patches of the field's terrains that their culling left visible in the
// last frame, and their triangles as the distance detail left them; a terrain
// outside the view draws none of them all the same.
struct TerrainCounts {
  int64_t patches = 0, triangles = 0;
};
TerrainCounts VisibleTerrainPatches() {
  TerrainCounts counts;
  for (const bf::BattleModuleRow& row : bf::BattleModuleTable) {
    const engine::object3d::ObjectRecord* terrain =
        row.terrain > 0 ? engine::object3d::GetObjectRecord(row.terrain) : nullptr;
    if (!terrain || !terrain->visible) continue;
    for (const engine::object3d::MeshRecord* mesh : terrain->meshes) {
      if (!mesh || !mesh->visible) continue;
      ++counts.patches;
      counts.triangles += mesh->drawPrimitiveCount;
    }
  }
  return counts;
}

// The machine's one-minute load, 0 where /proc/loadavg cannot be read.
double LoadAverage() {
  double load = 0.0;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &load) != 1) load = 0.0;
    std::fclose(f);
  }
  return load;
}

void BM_BattleFrameGl(benchmark::State& state) {
  const double loadAtStart = LoadAverage();
  Sample& s = Game();
  if (!s.ready) {
    state.SkipWithError("no offscreen display or sample data");
    return;
  }
  const int32_t count = static_cast<int32_t>(state.range(0));
  const bool player = state.range(1) != 0;
  if (!StartWith(s, count, player)) {
    state.SkipWithError("the battle did not start");
    return;
  }
  if (const char* file = std::getenv("VALTORIA_BENCH_START_PICTURE")) {
    Sync();
    benchpicture::WriteBackBuffer(file);
  }
  int32_t frame = 0;
  const char* pictureAt = std::getenv("VALTORIA_BENCH_PICTURE_FRAME");
  const int32_t pictureFrame = pictureAt ? std::atoi(pictureAt) : 0;
  int64_t flying = 0, refills = 0, patches = 0, terrainTriangles = 0, patchSamples = 0;
  double threadCpu = 0.0, processCpu = 0.0, stepCpu = 0.0;
  platform::Device* device = GetDirect3DDevice();
  const platform::DeviceStats before = device ? device->Stats() : platform::DeviceStats{};
  for (auto _ : state) {
    // A fallen player's soldier starts the battle anew: the frames measured
    // are those the player fights in.
    const bool fallen = player && cb::CombatantTable[1].health < 1;
    if (frame++ % 16 == 0 || gd::GameState != bt::kBattleGameState || fallen) {
      state.PauseTiming();
      if (frame > 1) {
        const TerrainCounts counts = VisibleTerrainPatches();
        patches += counts.patches;
        terrainTriangles += counts.triangles;
        ++patchSamples;
      }
      if (gd::GameState != bt::kBattleGameState || fallen) StartWith(s, count, player);
      FillShots(count);
      for (const sh::ShotRecord& r : sh::ShotTable) flying += r.active && r.life > 0 ? 1 : 0;
      ++refills;
      state.ResumeTiming();
    }
    const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID), process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    bt::RunBattleFrame();
    const double stepped = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    Sync();
    stepCpu += stepped - thread0;
    threadCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
    processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    if (frame == pictureFrame) {
      state.PauseTiming();
      benchpicture::WriteBackBuffer(std::getenv("VALTORIA_BENCH_PICTURE"));
      state.ResumeTiming();
    }
  }
  if (pictureFrame <= 0) benchpicture::WriteBackBuffer(std::getenv("VALTORIA_BENCH_PICTURE"));
  if (device && state.iterations() > 0) {
    const platform::DeviceStats& after = device->Stats();
    const double frames = static_cast<double>(state.iterations());
    state.counters["draws_per_frame"] = benchmark::Counter(static_cast<double>(after.drawCalls - before.drawCalls) / frames);
    state.counters["primitives_per_frame"] =
        benchmark::Counter(static_cast<double>(after.primitives - before.primitives) / frames);
    state.counters["gl_state_calls_per_frame"] =
        benchmark::Counter(static_cast<double>(after.glStateCalls - before.glStateCalls) / frames);
    state.counters["clears_per_frame"] = benchmark::Counter(static_cast<double>(after.clears - before.clears) / frames);
  }
  state.counters["terrain_patches_visible_per_frame"] =
      benchmark::Counter(patchSamples ? static_cast<double>(patches) / static_cast<double>(patchSamples) : 0.0);
  state.counters["terrain_triangles_per_frame"] = benchmark::Counter(
      patchSamples ? static_cast<double>(terrainTriangles) / static_cast<double>(patchSamples) : 0.0);
  if (state.iterations() > 0) {
    const double frames = static_cast<double>(state.iterations());
    state.counters["main_thread_cpu_ms"] = benchmark::Counter(1e3 * threadCpu / frames);
    state.counters["all_threads_cpu_ms"] = benchmark::Counter(1e3 * processCpu / frames);
    state.counters["battle_step_cpu_ms"] = benchmark::Counter(1e3 * stepCpu / frames);
  }
  state.counters["tracers_at_refill"] = benchmark::Counter(refills ? static_cast<double>(flying) / refills : 0.0);
  state.counters["frames_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["load_1min_start"] = benchmark::Counter(loadAtStart);
  state.counters["load_1min_end"] = benchmark::Counter(LoadAverage());
}
// Second argument: 0 the view over the field, 1 the player's own eyes.
BENCHMARK(BM_BattleFrameGl)
    ->ArgsProduct({{8, 32, 68}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

// The engine goes down before the process ends: the GL context must still be
// there when the device lets go of it.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Game().ready) engine::core::ShutdownEngine();
  engine::core::ResetEngineForTests();
  return 0;
}
