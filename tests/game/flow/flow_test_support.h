#pragma once
// The game flow's tests run on the started engine (null backend for the
// logic, the offscreen GL device for pictures) with a fake clock and a
// recording engine record whose frame calls are scripted.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/flow/entries.h"
#include "platform/services.h"

namespace flowtest {

class FlowFixture : public ::testing::Test {
 protected:
  // real: the offscreen GL device (for reference pictures).
  void StartEngine(bool real = false);
  void SetUp() override { StartEngine(false); }
  void TearDown() override;

  // Sets the game paths the title sets: working folder "files", data folder names.
  static void UseGameFolders();
  // Loads the universal and scenario data of data/files.
  static void LoadSampleData();

  // The engine record with the recording frame: sync counts, the set-up
  // calls go into the log, running() decides CheckEngineRunning.
  void InstallRecordingEngine();

  platform::FakeClock clock;
  std::vector<std::string> log;
  int syncs = 0;
  std::function<bool()> running = [] { return true; };
  std::function<bool()> space = [] { return false; };
  int32_t fps = 16;
  bool started = false;
};

}  // namespace flowtest
