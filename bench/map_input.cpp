// A click on the world map of the sample scenario, as the player makes it
// in the movement phase: the pick over every unit, city and province object
// under the mouse, the choice of the stack and the order rule (a unit chosen
// to move), through the started engine on the offscreen driver at 800 x 600
// with the camera near the stack. A click on empty ground (the pick finds
// nothing) is measured beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/modules.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/object_scene.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gm = game::map;

float Flat(int32_t, float, float) { return 0.0f; }

// The engine on the offscreen display and the sample scenario's tables, once.
bool Ready() {
  static const bool ready = [] {
    if (!std::getenv("SDL_VIDEODRIVER")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!std::getenv("VALTORIA_DATA")) setenv("VALTORIA_DATA", VALTORIA_SOURCE_DIR "/data", 1);
    platform::SetBackend(platform::Backend::Real);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    if (!engine::core::StartEngine(links)) return false;
    SyncOn();
    SetSyncRate(0);
    platform::fs::ResetFolders();
    if (!platform::fs::SetWorkingFolder("files")) return false;
    std::strcpy(gd::DataFolder, "Valtoria\\");
    std::strcpy(gd::ScenarioDataFile, "datas\\valtoria.xml");
    gd::XmlMode = gd::kXmlModeData;
    if (gd::LoadUniversalData(1) != gd::kXmlParsed) return false;
    gd::AssignUnitCategories();
    const gd::ScenarioRecord& s = gd::ScenarioTable[0];
    gd::TurnDay = s.turnDay;
    gd::TurnMonth = s.turnMonth;
    gd::TurnYear = s.turnYear;
    if (gd::LoadScenarioState((std::string(gd::DataFolder) + s.datafile).c_str(), 0) != gd::kXmlParsed) return false;
    gd::AssignUnitCategories();
    gd::GameState = 1;
    const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9041, 29041};
    std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
    gm::SceneObjectHooks().terrainGroundHeight = &Flat;
    gd::SetMapScene(&gm::WorldMapObjects());
    return gd::LoadMapXml((std::string(gd::DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f,
                          4000.0f) == gd::kXmlParsed;
  }();
  return ready;
}

// The whole map from high above its middle, every stack's objects made; the
// stack nearest the screen's middle whose plate is in view, or -1.
bool MapInView(int32_t& province, int32_t& slot) {
  if (gd::UnitSlotTable[18][0][0].markerObject <= 0) gm::BuildMapUnitObjects();
  AutoCamOff();
  SetCameraRange(5, 20000);
  PositionCamera(2000, 4200, 500);
  PointCamera(2000, 0, 2300);
  Sync();
  province = slot = -1;
  int32_t best = 1 << 30;
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (int32_t k = 0; k < gd::kSlotCount; ++k) {
      const gd::UnitSlot& s = gd::UnitSlotTable[p][0][k];
      if (s.markerObject <= 0 || s.numbers <= 0 || ObjectInScreen(s.markerObject) != 1) continue;
      const int32_t dx = ObjectScreenX(s.markerObject) - 400, dy = ObjectScreenY(s.markerObject) - 300;
      if (dx * dx + dy * dy < best) {
        best = dx * dx + dy * dy;
        province = p;
        slot = k;
      }
    }
  return province >= 0;
}

void BM_MapClickOnStack(benchmark::State& state) {
  int32_t province = -1, slot = -1;
  if (!Ready() || !MapInView(province, slot)) {
    state.SkipWithError("no display, no sample data or no stack in view");
    return;
  }
  gd::UnitSlot& s = gd::UnitSlotTable[province][0][slot];
  // Near the stack, as the player looks at a stack to move it.
  const float px = ObjectPositionX(s.markerObject), py = ObjectPositionY(s.markerObject),
              pz = ObjectPositionZ(s.markerObject);
  PositionCamera(px, py + 150.0f, pz - 150.0f);
  PointCamera(px, py, pz);
  Sync();
  gd::PlayerNation = s.nation;
  gd::PhaseCode = 8;
  const int32_t x = ObjectScreenX(s.markerObject), y = ObjectScreenY(s.markerObject);
  int64_t chosen = 0, picked = 0;
  for (auto _ : state) {
    gm::LastClickTarget = 0;
    const int32_t object = gm::HandleMapObjectClick(x, y, 1);
    picked += object > 0 ? 1 : 0;
    chosen += gd::PanelProvince == province ? 1 : 0;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["picked"] = static_cast<double>(picked) / n;
  state.counters["chosen"] = static_cast<double>(chosen) / n;
  state.counters["province marker shown"] = ObjectExist(gd::ProvinceTable[province].markerObject) == 1 &&
                                                    ObjectVisible(gd::ProvinceTable[province].markerObject) == 1
                                                ? 1.0
                                                : 0.0;
}
BENCHMARK(BM_MapClickOnStack)->Unit(benchmark::kMillisecond);

void BM_MapClickOnGround(benchmark::State& state) {
  int32_t province = -1, slot = -1;
  if (!Ready() || !MapInView(province, slot)) {
    state.SkipWithError("no display, no sample data or no stack in view");
    return;
  }
  gd::PhaseCode = 8;
  for (auto _ : state) benchmark::DoNotOptimize(gm::HandleMapObjectClick(2, 2, 1));
}
BENCHMARK(BM_MapClickOnGround)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gd::SetMapScene(nullptr);
  if (engine::core::DisplayRunning()) engine::core::ShutdownEngine();
  return 0;
}
