// The world map's units, cities, scenery and convoys of the sample scenario:
// making every stack's objects (milliseconds, and the mesh bytes each stack
// owns: its models are instances that share their masters' meshes), and a
// frame of the whole map with every object in view through the started
// engine at 800 x 600 and 1024 x 768 on the offscreen driver, beside plain GL
// drawing the same meshes with the same matrices (positions and normals, one
// light, no textures). The HUD is not drawn here (the HUD is another folder's).
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/modules.h"
#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "game/data/globals.h"
#include "game/data/map_file.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/object_scene.h"
#include "platform/device.h"
#include "platform/fs.h"
#include "platform/math/math.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gm = game::map;

// Ready() installs this as the scene's ground height hook, so a height asked through it is 0 at
// every point.
float Flat(int32_t, float, float) { return 0.0f; }

// The engine on the offscreen display and the sample scenario's tables, once.
bool Ready() {
  // The lambda runs on the first call only and its result is kept, a failure included: after one
  // failed start, each later benchmark gets false and skips itself instead of trying again.
  static const bool ready = [] {
    // Both variables are set only if absent, so a caller can choose another driver or data folder.
    // This has to come before StartEngine.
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
    // The height hook and the map scene are put in place before LoadMapXml runs. The scene pointer
    // stays set across the benchmarks until main() clears it.
    gm::SceneObjectHooks().terrainGroundHeight = &Flat;
    gd::SetMapScene(&gm::WorldMapObjects());
    return gd::LoadMapXml((std::string(gd::DataFolder) + s.datafileprov).c_str(), 0, 1.0f, 1.0f, 0.0f, 0.0f,
                          4000.0f) == gd::kXmlParsed;
  }();
  return ready;
}

// Deletes every stack's objects so that the next build makes them again.
void ClearStackObjects() {
  for (auto& province : gd::UnitSlotTable) {
    for (auto& side : province) {
      for (gd::UnitSlot& s : side) {
        // The loop goes over the addresses of the three fields, so the zero below lands in the
        // slot itself. A number is zeroed even when its object no longer exists, which leaves no
        // stale number behind.
        for (int32_t* o : {&s.markerObject, &s.unitObject, &s.secondMarkerObject}) {
          if (*o > 0 && ObjectExist(*o) == 1) DeleteObject(*o);
          *o = 0;
        }
      }
    }
  }
}

// Counts the vertex and index bytes that belong to this object alone; an unused number or a
// missing object counts as 0. Vertices are held as raw bytes and indices as 16-bit values, so a
// mesh of 24 vertices of 32 bytes with 36 indices gives 768 + 72 = 840.
size_t OwnMeshBytes(int32_t object) {
  if (object <= 0 || ObjectExist(object) != 1) return 0;
  const engine::object3d::ObjectRecord* r = engine::object3d::ObjectInSlot(object);
  // An instance draws its source's meshes, so counting them here would charge the same memory to
  // every stack that shares them.
  if (!r || r->instanceSource) return 0;
  size_t bytes = 0;
  for (const engine::object3d::MeshRecord* m : r->meshes) bytes += m->vertices.size() + m->indices.size() * 2;
  return bytes;
}

void BM_BuildMapUnitObjects(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no display or no sample data");
    return;
  }
  for (auto _ : state) {
    // The deletion is kept off the clock, so only the making is timed. It also runs before the
    // first pass, so objects left by another benchmark don't shorten that pass.
    state.PauseTiming();
    ClearStackObjects();
    state.ResumeTiming();
    gm::BuildMapUnitObjects();
  }
  // Counts what the last pass built, as nothing is cleared after the loop. Only side 0 of each
  // province is read, and a slot without a marker is not a stack.
  size_t stacks = 0, bytes = 0;
  for (auto& province : gd::UnitSlotTable) {
    for (gd::UnitSlot& s : province[0]) {
      if (s.markerObject <= 0) continue;
      ++stacks;
      bytes += OwnMeshBytes(s.markerObject) + OwnMeshBytes(s.unitObject) + OwnMeshBytes(s.secondMarkerObject);
    }
  }
  state.counters["stacks"] = static_cast<double>(stacks);
  state.counters["mesh bytes/stack"] = stacks ? static_cast<double>(bytes) / static_cast<double>(stacks) : 0.0;
}
BENCHMARK(BM_BuildMapUnitObjects)->Unit(benchmark::kMillisecond);

// The two arguments are the display's width and height. The first Sync() runs before the timed
// loop, so work done once for a new view stays out of the frame time.
void BM_MapFrame(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no display or no sample data");
    return;
  }
  engine::core::CoreData* core = engine::core::GetCoreData();
  const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  if (core->DisplayWidth != width || core->DisplayHeight != height) SetDisplayMode(width, height, 32);
  // One slot's marker stands for the whole set: if its object is gone, every stack is cleared and
  // built again. The test comes after the display mode is set, so it sees the objects as they are
  // in that mode.
  if (ObjectExist(gd::UnitSlotTable[18][0][0].markerObject) != 1) {
    ClearStackObjects();
    gm::BuildMapUnitObjects();
  }
  AutoCamOff();
  SetCameraRange(5, 20000);
  // The whole map from high above its middle.
  PositionCamera(2000, 4200, 500);
  // The camera looks 4200 down and 1800 forward, about 67 degrees below the horizontal.
  PointCamera(2000, 0, 2300);
  Sync();
  double draws = 0, frames = 0;
  for (auto _ : state) {
    Sync();
    // The engine's count is read after each Sync() and summed, so the counter is a mean over the
    // frames.
    draws += core->FrameDrawCount;
    ++frames;
  }
  state.counters["draws/frame"] = frames > 0 ? draws / frames : 0.0;
}
BENCHMARK(BM_MapFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

// Every shown object's meshes in plain GL fixed function: the limb's model
// matrix times the object's world matrix times the camera's view (Direct3D's
// row-vector matrices are GL's column-vector ones in the same memory).
void BM_PlainGlMapFrame(benchmark::State& state) {
  if (!Ready()) {
    state.SkipWithError("no display or no sample data");
    return;
  }
  engine::core::CoreData* core = engine::core::GetCoreData();
  const int32_t width = static_cast<int32_t>(state.range(0)), height = static_cast<int32_t>(state.range(1));
  if (core->DisplayWidth != width || core->DisplayHeight != height) SetDisplayMode(width, height, 32);
  if (ObjectExist(gd::UnitSlotTable[18][0][0].markerObject) != 1) {
    ClearStackObjects();
    gm::BuildMapUnitObjects();
  }
  AutoCamOff();
  SetCameraRange(5, 20000);
  PositionCamera(2000, 4200, 500);
  PointCamera(2000, 0, 2300);
  Sync();  // world and limb matrices of this view
  platform::math::Mat4 view;
  GetCurrentCameraViewMatrix(&view.m[0][0]);
  struct Draw {
    platform::math::Mat4 modelView;
    const engine::object3d::MeshRecord* mesh;
  };
  // The list is gathered once, before the timed loop, so the loop holds GL calls alone. It keeps
  // bare pointers to the engine's meshes, so no object may be deleted until the loop ends.
  std::vector<Draw> draws;
  for (int32_t n : engine::object3d::UsedObjects()) {
    const engine::object3d::ObjectRecord* r = engine::object3d::ObjectInSlot(n);
    if (!r || !r->visible) continue;
    // An instance takes limbs and meshes from its source but is placed by its own world matrix,
    // which is why the product below uses r and not source.
    const engine::object3d::ObjectRecord* source = r->instanceSource ? r->instanceSource : r;
    for (const engine::object3d::FrameRecord* limb : source->limbs) {
      // A position is three floats, 12 bytes; a smaller vertex cannot hold one, and
      // glVertexPointer would read past it.
      if (!limb->mesh || limb->mesh->vertexCount == 0 || limb->mesh->vertexSize < 12) continue;
      const platform::math::Mat4 world = platform::math::MatrixMultiply(limb->modelMatrix, r->transform.worldMatrix);
      draws.push_back({platform::math::MatrixMultiply(world, view), limb->mesh});
    }
  }
  // Fixed-function drawing needs no program bound. The buffers must be unbound too, because with
  // one bound GL takes the pointers passed below as offsets into it and not as memory addresses.
  glUseProgram(0);
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glViewport(0, 0, width, height);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // 0.577 is about tan 30, half of a 60 degree vertical field. At 800 x 600, top is 2.885 and the
  // right edge 2.885 * 1.333, about 3.85.
  const double aspect = static_cast<double>(width) / height, near = 5.0, top = near * 0.577;
  glFrustum(-top * aspect, top * aspect, -top, top, near, 20000.0);
  glEnableClientState(GL_VERTEX_ARRAY);
  for (auto _ : state) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    for (const Draw& d : draws) {
      glLoadMatrixf(&d.modelView.m[0][0]);
      const uint8_t* v = d.mesh->vertices.data();
      // The normal, when the format has one, is read straight after the 12 bytes of position. The
      // array is switched for each mesh because GL keeps the setting from the draw before.
      const bool normals = (static_cast<uint32_t>(d.mesh->vertexFormat) & platform::fvf::kNormal) != 0;
      glVertexPointer(3, GL_FLOAT, d.mesh->vertexSize, v);
      if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, d.mesh->vertexSize, v + 12);
      } else {
        glDisableClientState(GL_NORMAL_ARRAY);
      }
      if (!d.mesh->indices.empty()) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(d.mesh->indices.size()), GL_UNSIGNED_SHORT,
                       d.mesh->indices.data());
      } else {
        glDrawArrays(GL_TRIANGLES, 0, d.mesh->vertexCount);
      }
    }
    // Waits until GL has finished the frame; without it a pass could end with its drawing still
    // queued.
    glFinish();
  }
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  state.counters["draws/frame"] = static_cast<double>(draws.size());
}
// Last: it leaves the context's state to plain GL.
BENCHMARK(BM_PlainGlMapFrame)->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The scene pointer is cleared before the engine goes down. The engine is started by the first
  // benchmark that needs it, so a filter that matches none leaves nothing to shut down.
  gd::SetMapScene(nullptr);
  if (engine::core::DisplayRunning()) engine::core::ShutdownEngine();
  return 0;
}
