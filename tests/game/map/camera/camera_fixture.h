#pragma once
// The map camera's tests run on the started engine (null backend) with the
// camera's hooks recording the sky moves and answering the ground, the view
// test and the object queries from the tables below.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/map/camera/camera_hooks.h"
#include "platform/services.h"

namespace cameratest {

struct SkyMove {
  float x, z;
  uint8_t force;
};

class CameraFixture : public ::testing::Test {
 protected:
  void SetUp() override { Start(false); }
  void TearDown() override;
  void Start(bool real);

  // A map with limits 0..1000 x 0..800, water level w, ground from `ground`.
  void UseMap(bool world, float water = 0.0f);
  void InstallHooks();

  float camX() const;
  float camY() const;
  float camZ() const;
  float pitch() const;
  float yaw() const;

  platform::FakeClock clock;
  bool started = false;
  game::map::CameraLimits limits{0.0f, 1000.0f, 0.0f, 800.0f, 0};
  float water = 0.0f;
  std::function<float(float x, float z)> ground = [](float, float) { return 0.0f; };
  std::vector<SkyMove> sky;
  int listenerMoves = 0;
  // Objects the view test says are on screen; every other is off it.
  std::map<int32_t, bool> inView;
};

}  // namespace cameratest
