// The province object detail over a full map: 160 provinces on a 16 x 10
// grid, 200 apart, each with its map object and 32 stacks of plate, model and
// second model. BM_ProvinceObjectDetail runs the update on the null backend
// while the camera moves (so that provinces change band and state); the bar
// is 1 ms a call. BM_MapFrame draws one frame on the offscreen device at
// 800 x 600 (llvmpipe), zoomed in over the map, with the detail rule and with
// every object shown, to show what the rule saves.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/temp_folder.h"
#include "app/modules.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/data/flow_values.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"
#include "platform/fs.h"
#include "platform/window.h"

namespace {

using namespace game::data;

constexpr int kColumns = 16;
constexpr float kSpacing = 200.0f;

bool StartEngine(bool real) {
  static bool started = false;
  if (started) {
    engine::core::ShutdownEngine();
    engine::core::ResetEngineForTests();
  }
  static const std::string base = benchsupport::MakeOwnTempFolder("camera");
  setenv("XDG_DATA_HOME", base.c_str(), 1);
  if (real) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  platform::fs::ResetFolders();
  platform::SetBackend(real ? platform::Backend::Real : platform::Backend::Null);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  started = engine::core::StartEngine(links);
  return started;
}

void BuildMap() {
  AutoCamOff();
  int32_t object = 10000;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const float x = static_cast<float>(p % kColumns) * kSpacing;
    const float z = static_cast<float>(p / kColumns) * kSpacing;
    ProvinceTable[p].markerObject = object;
    MakeObjectCube(object, 10.0f);
    PositionObject(object++, x, 0.0f, z);
    for (int side = 0; side < kSideCount; ++side) {
      for (int slot = 0; slot < kSlotCount; ++slot) {
        UnitSlot& u = UnitSlotTable[p][side][slot];
        u.numbers = 1;
        const float ox = x + static_cast<float>(slot % 4) * 12.0f - 20.0f;
        const float oz = z + static_cast<float>(slot / 4 + side * 4) * 12.0f - 40.0f;
        u.markerObject = object;
        MakeObjectBox(object, 6.0f, 1.0f, 6.0f);
        PositionObject(object++, ox, 0.5f, oz);
        u.unitObject = object;
        MakeObjectBox(object, 4.0f, 3.0f, 5.0f);
        PositionObject(object++, ox, 2.5f, oz);
        u.secondMarkerObject = object;
        MakeObjectCube(object, 3.0f);
        PositionObject(object++, ox, 2.0f, oz);
      }
    }
  }
  ScenarioIndex = 0;
  ScenarioTable[0].mapScale = 1;
  MapCameraId = 0;
  AverageFps = 16.0f;
  SetCameraRange(0, 1.0f, 5000.0f);
}

void BM_ProvinceObjectDetail(benchmark::State& state) {
  if (!StartEngine(false)) {
    state.SkipWithError("engine did not start");
    return;
  }
  BuildMap();
  game::map::SetCameraHooks({});
  float t = 0.0f;
  for (auto _ : state) {
    t += 1.0f;
    PositionCamera(0, 1500.0f + 800.0f * SinDegrees(t), 300.0f, 900.0f + 600.0f * CosDegrees(t));
    RotateCamera(0, 40.0f, t * 3.0f, 0.0f);
    game::map::UpdateProvinceObjectDetail();
  }
}
BENCHMARK(BM_ProvinceObjectDetail)->Unit(benchmark::kMicrosecond);

void BM_MapFrame(benchmark::State& state) {
  if (!StartEngine(true)) {
    state.SkipWithError("engine did not start");
    return;
  }
  SetDisplayMode(800, 600, 32);
  BuildMap();
  game::map::SetCameraHooks({});
  // Zoomed in over the south-west corner, looking north-east across the map.
  PositionCamera(0, 100.0f, 120.0f, 100.0f);
  RotateCamera(0, 25.0f, 45.0f, 0.0f);
  game::map::DetailInitialised = 0;
  if (state.range(0) == 1) {
    game::map::UpdateProvinceObjectDetail();
  } else {
    for (int32_t p = 0; p < kProvinceCount; ++p) {
      ShowObject(ProvinceTable[p].markerObject);
      for (int side = 0; side < kSideCount; ++side)
        for (int slot = 0; slot < kSlotCount; ++slot) {
          ShowObject(UnitSlotTable[p][side][slot].markerObject);
          ShowObject(UnitSlotTable[p][side][slot].unitObject);
          ShowObject(UnitSlotTable[p][side][slot].secondMarkerObject);
        }
    }
  }
  for (int i = 0; i < 3; ++i) Sync();  // buffers and shaders made before the timing
  for (auto _ : state) Sync();
  state.SetLabel(state.range(0) == 1 ? "detail rule" : "all objects shown");
}
BENCHMARK(BM_MapFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
