#pragma once
// The whole engine started headless (null device) once per test program;
// every test starts from empty game tables, no objects, the game's object
// number ranges, a flat world map at height 0 and a fixed random seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/modules.h"
#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/scene/object_hooks.h"
#include "platform/data_error.h"
#include "platform/services.h"
#include "platform/window.h"

namespace maptest {

namespace gd = game::data;

// Ground of the world map in the tests (flat at 0 unless a test sets it).
inline std::function<float(float, float)>& Ground() {
  static std::function<float(float, float)> ground;
  return ground;
}
inline float GroundHook(int32_t, float x, float z) { return Ground() ? Ground()(x, z) : 0.0f; }

inline game::map::MapArea& Area() {
  static game::map::MapArea area{0.0f, 2000.0f, 0.0f, 2000.0f};
  return area;
}
inline game::map::MapArea AreaHook() { return Area(); }

class EngineObjects : public ::testing::Test {
 protected:
  // The engine starts once per program (it does not start again after a
  // shutdown); the program's end shuts it down (see EngineShutdown).
  static void SetUpTestSuite() {
    if (Started()) return;
    platform::SetBackend(platform::Backend::Null);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    ASSERT_TRUE(engine::core::StartEngine(links));
    Started() = true;
  }

 public:
  static bool& Started() {
    static bool started = false;
    return started;
  }

 protected:

  void SetUp() override {
    DeleteObjects(1, 40000);
    std::memset(&gd::ProvinceTable, 0, sizeof gd::ProvinceTable);
    std::memset(&gd::UnitSlotTable, 0, sizeof gd::UnitSlotTable);
    std::memset(&gd::PathTable, 0, sizeof gd::PathTable);
    std::memset(&gd::CityTable, 0, sizeof gd::CityTable);
    std::memset(&gd::CityBuildingTable, 0, sizeof gd::CityBuildingTable);
    std::memset(&gd::ProvinceCityTable, 0xFF, sizeof gd::ProvinceCityTable);
    std::memset(&gd::UnitTypeTable, 0, sizeof gd::UnitTypeTable);
    std::memset(&gd::NationTable, 0, sizeof gd::NationTable);
    std::memset(&gd::RelationTable, 0, sizeof gd::RelationTable);
    std::memset(&gd::SideTable, 0, sizeof gd::SideTable);
    std::memset(&gd::ProductionQueue, 0, sizeof gd::ProductionQueue);
    std::memset(&gd::ScenarioTable, 0, sizeof gd::ScenarioTable);
    std::memset(&gd::BuildingTypeTable, 0, sizeof gd::BuildingTypeTable);
    std::memset(&gd::ModelTable, 0, sizeof gd::ModelTable);
    std::memset(&gd::ProvinceObjectTable, 0, sizeof gd::ProvinceObjectTable);
    std::memset(&gd::SharedScratch, 0, sizeof gd::SharedScratch);
    std::memset(&gd::OrderExecutionState, 0, sizeof gd::OrderExecutionState);
    gd::OrderExecutionState.battleProvince = -1;
    gd::ScenarioIndex = 0;
    gd::ScenarioTable[0].mapScale = 2;
    gd::PhaseCode = 0;
    gd::GameState = 1;
    gd::WaterLevel = 0.0f;
    const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9041, 29041};
    std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
    game::map::ResetSceneObjectHooks();
    game::map::SceneObjectHooks().terrainGroundHeight = &GroundHook;
    game::map::SceneObjectHooks().mapArea = &AreaHook;
    Ground() = nullptr;
    Area() = {0.0f, 2000.0f, 0.0f, 2000.0f};
    SeedRandom(1234);
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    game::map::ResetSceneObjectHooks();
    gd::GameState = 0;
  }

  static engine::object3d::ObjectRecord* Record(int32_t object) {
    return ObjectExist(object) == 1 ? engine::object3d::ObjectInSlot(object) : nullptr;
  }
  static bool Exists(int32_t object) { return ObjectExist(object) == 1; }
  static bool IsInstance(int32_t object) { return Record(object) && Record(object)->instanceSource != nullptr; }
  static platform::math::Vec3 Scale(int32_t object) { return Record(object)->transform.scale; }
  // The y turn fixed into the object's pivot, from its matrix (0 when none).
  static bool PivotTurned(int32_t object) {
    const auto& t = Record(object)->transform;
    return t.pivotFixed && std::fabs(t.PivotMatrix().m[0][0] - 1.0f) > 1e-4f;
  }
  // The brightness level (percent) of an object's first mesh.
  static int32_t Level(int32_t object) {
    const engine::object3d::MeshRecord* m = Record(object)->meshes.at(0);
    return static_cast<int32_t>(std::lround(m->render->material.diffuse.r * 100.0f));
  }

  // A master box at a model row's object number, loaded, of the given kind.
  static void BoxModel(int32_t row, int32_t object, const char* typ, float scale = 100.0f, float w = 2.0f,
                       float h = 2.0f, float d = 2.0f) {
    gd::ModelRecord& m = gd::ModelTable[row];
    m.object = object;
    m.scale = scale;
    m.loaded = 1;
    m.diffuse1 = m.diffuse2 = m.diffuse3 = -1;
    std::strcpy(m.fileName, "box.x");
    gd::CopyField(m.typ, typ);
    MakeObjectBox(object, w, h, d);
    HideObject(object);
  }
  // A unit type of a category on a model row.
  static void UnitType(int32_t type, const char* category, int32_t modelRow, int32_t nation = 0) {
    gd::UnitTypeRecord& t = gd::UnitTypeTable[type];
    gd::CopyField(t.category, category);
    gd::CopyField(t.combatType, category);
    t.model = modelRow;
    t.modelWeapon = -1;
    t.nation = nation;
    t.CostsPP = 10;
    if (std::strcmp(category, "Fighter") == 0 || std::strcmp(category, "Bomber") == 0) t.unitClass = 30;
    if (std::strcmp(category, "BB") == 0 || std::strcmp(category, "Transport") == 0) t.movementCode = 2;
  }
  // A province on the map: its map object at x, z, its holder and terrain.
  static void Province(int32_t p, int32_t holder, int32_t terrain, float x, float z) {
    gd::ProvinceRecord& r = gd::ProvinceTable[p];
    r.control = holder;
    r.terrain = terrain;
    r.markerObject = 9000 + p;
    MakeObjectCube(r.markerObject, 1.0f);
    PositionObject(r.markerObject, x, 0.0f, z);
  }
  static void Link(int32_t from, int32_t to) {
    for (gd::PathRecord& l : gd::PathTable[from]) {
      if (l.distance <= 0) {
        l.province = to;
        l.distance = 1;
        return;
      }
    }
  }
  static gd::UnitSlot& Stack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t count) {
    gd::UnitSlot& s = gd::UnitSlotTable[p][side][slot];
    s.nation = nation;
    s.unitType = type;
    s.numbers = count;
    s.carriedBy = -1;
    return s;
  }
  bool Reported(const std::string& key) const {
    for (const auto& e : errors_)
      if (e.key == key) return true;
    return false;
  }

  std::vector<platform::DataError> errors_;
};

// Shuts the engine down after the last test.
class EngineShutdown : public ::testing::Environment {
 public:
  void TearDown() override {
    if (EngineObjects::Started()) engine::core::ShutdownEngine();
    EngineObjects::Started() = false;
  }
};

}  // namespace maptest
