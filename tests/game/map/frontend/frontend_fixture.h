#pragma once
// The whole engine started headless (offscreen display, loopback sound, a
// clock that moves only when told) with the sample data as the game's
// folder, the colour table, the menu graphics and the sounds loaded as the
// title routine loads them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace frontendtest {

class FrontEndFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the engine at width x height (SetUp does 800 x 600).
  bool Start(int32_t width, int32_t height);

  // Window input as the window system would send it, then pumped.
  void MoveMouse(int32_t x, int32_t y);
  void PressLeft();
  void PressRight();
  void ReleaseButtons();
  void PressKey(int32_t virtualKey, int32_t scanCode);
  void ReleaseKey(int32_t virtualKey, int32_t scanCode);
  // A left click at (x, y) held down for one RunFrontEnd frame, then released.
  void ClickFrame(int32_t x, int32_t y);
  void Frame();               // RunFrontEnd once
  void Advance(uint32_t ms);  // the clock

  // The screen after an engine sync.
  std::vector<uint32_t> Screenshot();

  // Three scenarios and five offered nations of scenario 0 (nations 0-4),
  // nation 5 offered only by scenario 1.
  void FillSetupTables();

  platform::FakeClock clock_{100000};
  bool started_ = false;
};

}  // namespace frontendtest
