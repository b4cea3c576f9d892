#pragma once
// The unit tables of tests/game/units/movement plus the 3D object module
// started without a device, so that stacks have real plates and models
// (boxes), and recording scene members for the unit services.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/object3d/library.h"
#include "engine/object3d/object3d.h"
#include "engine/world/world.h"
#include "game/data/map_scene.h"
#include "tests/game/units/movement/unit_fixture.h"

namespace unittest {

// Ground height of the fixture's map: water (-5) where x is below 0, land (10) elsewhere.
inline float FixtureGround(float x, float) { return x < 0.0f ? -5.0f : 10.0f; }

class StackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    core_ = engine::core::GetCoreData();
    core_->Links = &links_;
    core_->BaseFolder[0] = '\0';
    engine::world::FillEntries(links_);
    engine::object3d::FillEntries(links_);
    engine::world::Constructor();
    engine::world::PassCoreData(core_);
    engine::object3d::Constructor();
    engine::object3d::SetErrorHandler(engine::core::ErrorState());
    engine::object3d::PassCoreData(core_);
    ClearUnitTables();
    SetMapScene(&scene_);
    SeedRandom(7);
    InstallServices();
  }
  void TearDown() override {
    game::units::SetUnitServices({});
    SetMapScene(nullptr);
    engine::object3d::Destructor();
    engine::world::Destructor();
    core_->Links = nullptr;
  }

  // Plates are 2 x 1 x 3 (a "CV" spacing plate 4 x 1 x 5); the base height is
  // the ground; a move aside draws a point within the spreads from the one
  // generator; the object place is never blocked unless `blocked` says so.
  void InstallServices() {
    game::units::UnitServices s;
    s.scaleForKind = [](const char* kind, int32_t, int32_t, uint8_t, uint8_t, int32_t) {
      return std::strcmp(kind, "CV") == 0 ? game::units::KindScale{1.0f, 4.0f, 1.0f, 5.0f}
                                          : game::units::KindScale{1.0f, 2.0f, 1.0f, 3.0f};
    };
    s.getUnitBaseHeight = [](int32_t, float x, float z, const char*, float) { return FixtureGround(x, z); };
    s.groundHeight = FixtureGround;
    s.mapWaterLevel = [] { return 0.0f; };
    s.objectSize = [](int32_t) { return game::units::Point3{2.0f, 1.0f, 3.0f}; };
    s.moveAsideRandomly = [this](float x, float z, float sx, float sz, int32_t) {
      ++movesAside;
      const float nx = x + static_cast<float>(RandomInteger(200) - 100) / 100.0f * sx;
      const float nz = z + static_cast<float>(RandomInteger(200) - 100) / 100.0f * sz;
      return game::units::Point3{nx, FixtureGround(nx, nz), nz};
    };
    s.isObjectPlaceBlocked = [this](int32_t object, int32_t) { return blocked ? blocked(object) : 0; };
    s.fitUnitObjectOnMap = [this](int32_t, int32_t count, int32_t plate, int32_t, int32_t, int32_t, int32_t, int32_t,
                                  int32_t) { refits.push_back({plate, count}); };
    s.placeMarkerOnObject = [](int32_t base, int32_t object, int32_t, int32_t) {
      if (!ObjectExist(base) || !ObjectExist(object)) return 0.0f;
      PositionObject(object, ObjectPositionX(base), ObjectPositionY(base) + 0.5f, ObjectPositionZ(base));
      return 0.5f;
    };
    s.placeUnitObjects = [this](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float x, float y, float z, float,
                                uint8_t, game::units::StackObjects) {
      game::units::StackObjects o{nextObject, nextObject + 1, 0};
      MakeBox(nextObject, x, y, z);
      MakeBox(nextObject + 1, x, y, z);
      nextObject += 2;
      return o;
    };
    s.composeBadgeImage = [](int32_t image, int32_t slot, int32_t count) {
      return count >= 1 && count <= 10 ? 520 + slot : image;
    };
    s.showInfoBox = [this](char kind, int32_t sound, const char* text, const char* b1, const char* b2) {
      boxes.push_back(std::string(1, kind) + "|" + std::to_string(sound) + "|" + text + "|" + b1 + "|" + b2);
    };
    s.updateProvinceCityObjects = [this](int32_t p, int32_t building) { cityRenewals.push_back({p, building}); };
    s.runProvinceEvents = [this](int32_t p, int32_t a, int32_t b) { events.push_back({p, a, b}); };
    game::units::SetUnitServices(s);
  }

  static void MakeBox(int32_t object, float x, float y, float z) {
    MakeObjectBox(object, 2.0f, 1.0f, 3.0f);
    PositionObject(object, x, y, z);
  }

  // A stack with a real plate and model at (x, y, z).
  UnitSlot& PlacedStack(int32_t p, int32_t s, int32_t k, int32_t nation, int32_t type, int32_t count, float x = 5,
                        float y = 12, float z = 5) {
    UnitSlot& u = Stack(p, s, k, nation, type, count);
    u.markerObject = nextObject;
    u.unitObject = nextObject + 1;
    MakeBox(u.markerObject, x, y, z);
    MakeBox(u.unitObject, x, y + 0.5f, z);
    nextObject += 2;
    return u;
  }

  // A province object at (x, 0, z).
  static void ProvinceAt(int32_t p, int32_t terrain, int32_t holder, float x, float z) {
    Province(p, terrain, holder);
    MakeBox(ProvinceTable[p].markerObject, x, 0.0f, z);
  }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  RecordingMapScene scene_;
  int32_t nextObject = 5000;
  int movesAside = 0;
  std::function<int32_t(int32_t)> blocked;
  std::vector<std::pair<int32_t, int32_t>> refits;
  std::vector<std::string> boxes;
  std::vector<std::pair<int32_t, int32_t>> cityRenewals;
  std::vector<std::vector<int32_t>> events;
};

}  // namespace unittest
