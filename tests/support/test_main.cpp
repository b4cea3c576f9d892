// The main of every test program. Each test runs in its own process (tests
// are discovered one by one), so the fresh user folders made here are fresh
// per test: nothing a test writes reaches the next one or the real home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  char pattern[] = "/tmp/valtoria-test-XXXXXX";
  const char* root = mkdtemp(pattern);
  std::string base = root ? root : "/tmp";
  std::filesystem::create_directories(base + "/data");
  std::filesystem::create_directories(base + "/config");
  setenv("XDG_DATA_HOME", (base + "/data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
  setenv("VALTORIA_TEST_TMP", base.c_str(), 1);
  // Headless: an offscreen GL context on Mesa, a silent sound device.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("ALSOFT_DRIVERS", "null", 1);
  setenv("LP_NUM_THREADS", "2", 1);
  setenv("VALTORIA_SOURCE_DIR", VALTORIA_SOURCE_DIR, 1);
  setenv("VALTORIA_DATA", VALTORIA_SOURCE_DIR "/data", 1);
  platform::fs::ResetFolders();
  int result = RUN_ALL_TESTS();
  if (root) {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  return result;
}
