// The main of every test program. CTest runs each test in its own process
// (tests are discovered one by one); a program run whole gives each test
// fresh user folders as well, so nothing a test writes reaches the next one
// or the real home, in whatever order the tests run.
#include <dlfcn.h>
#include <link.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "platform/graphics_library.h"
#include "platform/services.h"
#include "valtoria_test_paths.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <unistd.h>
#define VALTORIA_LEAK_CHECK_IN_MAIN 1
#endif
#endif

namespace {
// SDL loads the GL and EGL drivers at run time and may unload them again.
// Pinned as soon as the platform layer has loaded them, their code stays
// mapped at exit, so the leak checker can name the allocations they never
// free (and tests/lsan.supp can suppress them). Every object loaded by then
// is pinned, whatever the drivers are called on this machine; processes
// that never load the GL library pay nothing.
[[maybe_unused]] void PinGraphicsDrivers() {
  std::vector<std::string> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* names) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(names)->push_back(info->dlpi_name);
        return 0;
      },
      &loaded);
  for (const std::string& name : loaded) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// Fresh user and temporary folders under the process's own, made before each
// test's fixture and removed after it.
class FreshFolders : public ::testing::EmptyTestEventListener {
 public:
  explicit FreshFolders(std::string base) : base_(std::move(base)) {}
  void OnTestStart(const ::testing::TestInfo&) override {
    folder_ = base_ + "/test-" + std::to_string(++count_);
    std::filesystem::create_directories(folder_ + "/data");
    std::filesystem::create_directories(folder_ + "/config");
    setenv("XDG_DATA_HOME", (folder_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    setenv("VALTORIA_TEST_TMP", folder_.c_str(), 1);
    platform::fs::ResetFolders();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

 private:
  std::string base_, folder_;
  int count_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
#ifdef VALTORIA_LEAK_CHECK_IN_MAIN
  platform::SetGraphicsLibraryHook(PinGraphicsDrivers);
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
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFolders(base));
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
