// The main of every test program. Each test runs in its own process (tests
// are discovered one by one), so the fresh user folders made here are fresh
// per test: nothing a test writes reaches the next one or the real home.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs.h"
#include "platform/services.h"
#include "valtoria_test_paths.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <unistd.h>
#define VALTORIA_LEAK_CHECK_IN_MAIN 1
#endif
#endif

namespace {
// The GL and EGL drivers are loaded and unloaded by SDL at run time. Pinning
// them keeps their code mapped at exit, so the leak checker can name the
// allocations they never free (and tests/lsan.supp can suppress them). Only
// the leak checker needs it: loading the drivers costs every test process
// a good part of its start.
[[maybe_unused]] void PinGraphicsDrivers() {
  const char* libraries[] = {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libGLX_mesa.so.0",
                             "libGLdispatch.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                             "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"};
  for (const char* library : libraries) dlopen(library, RTLD_LAZY | RTLD_NODELETE);
}
}  // namespace

int main(int argc, char** argv) {
#ifdef VALTORIA_LEAK_CHECK_IN_MAIN
  PinGraphicsDrivers();
#endif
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
#ifdef VALTORIA_LEAK_CHECK_IN_MAIN
  // With a GL context made, the leak checker can crash on the driver's thread
  // state ("Tracer caught signal 11"), depending only on memory layout: such
  // processes end without it. The others keep the exit-time check.
  if (platform::GraphicsContextMade()) {
    std::fflush(nullptr);
    _exit(result);
  }
#endif
  return result;
}
