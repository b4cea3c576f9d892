/*
 * Brings up the engine and a known camera state for the map camera tests, and takes both down
 * again. Start resets the shared game globals, chooses the small map and installs hooks that
 * answer from the fixture's own members. The accessors read the resulting camera back from the
 * engine.
 */
#include "camera_fixture.h"

#include "app/modules.h"
#include "engine/commands/camera.h"
#include "engine/core/core.h"
#include "engine/object3d/library.h"
#include "engine/object3d/records.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"
#include "platform/fs.h"
#include "platform/window.h"
#include "tests/game/data/data_test_support.h"
#include "tests/support/game_engine.h"

namespace cameratest {

// The assertion ends only this function, so a derived SetUp has to check started itself before
// going on.
void CameraFixture::Start(bool real) {
  started = testsupport::StartGameEngine(clock, real);
  ASSERT_TRUE(started);
  AutoCamOff();  // as the game runs: new objects never move the camera
  datatest::ClearTables();
  game::data::SelectionState = {};
  game::data::MapCameraId = 0;
  game::data::MapCameraValue = 0;
  game::data::PhaseCode = 0;
  game::data::FrameTime = 0;
  game::data::DetailUpdateTime = 0;
  game::data::AverageFps = 16.0f;
  game::data::GameSettings.cameraSpeed = 50.0f;
  game::map::CameraNorthLock = 0;
  game::map::DetailInitialised = 0;
  UseMap(false);
  InstallHooks();
}

void CameraFixture::TearDown() {
  // The hooks capture this fixture, so they are replaced with empty ones before it goes away.
  game::map::SetCameraHooks({});
  if (started) engine::core::ShutdownEngine();
  engine::core::ResetEngineForTests();
  // The engine was given the fixture's own clock, which must not stay registered after the fixture
  // is destroyed.
  platform::SetClock(nullptr);
}

void CameraFixture::UseMap(bool world, float w) {
  game::data::ScenarioIndex = 0;
  game::data::ScenarioTable[0].mapScale = world ? 2 : 1;
  game::map::CameraHeightLimit = world ? 1700 : 1000;
  water = w;
}

// The lambdas read the members when called, so a test can change limits, water or ground after
// Start without installing again.
void CameraFixture::InstallHooks() {
  game::map::CameraHooks h;
  h.cameraLimits = [this] { return limits; };
  h.waterLevel = [this] { return water; };
  h.groundHeight = [this](int32_t, float x, float z) { return ground(x, z); };
  h.moveSkyWithCamera = [this](float x, float z, uint8_t force) { sky.push_back({x, z, force}); };
  h.setListenerToCamera = [this] { ++listenerMoves; };
  h.objectInScreen = [this](int32_t object) {
    // Uses find so that asking about an unknown object does not add it to the map.
    auto it = inView.find(object);
    return it != inView.end() && it->second ? 1 : 0;
  };
  h.objectVisible = [](int32_t object) {
    const engine::object3d::ObjectRecord* r = engine::object3d::ObjectInSlot(object);
    return r && r->visible ? 1 : 0;
  };
  game::map::SetCameraHooks(h);
}

float CameraFixture::camX() const { return CameraPositionX(0); }
float CameraFixture::camY() const { return CameraPositionY(0); }
float CameraFixture::camZ() const { return CameraPositionZ(0); }
float CameraFixture::pitch() const { return CameraAngleX(0); }
float CameraFixture::yaw() const { return CameraAngleY(0); }

}  // namespace cameratest
