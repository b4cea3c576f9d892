/*
 * Checks the registry store through its public calls: what is written under a key and name must
 * read back, even when several processes write at once, and the host file behind it must stay
 * private to the user. The fixture gives each test an empty configuration folder by pointing
 * XDG_CONFIG_HOME at it and then calling ResetFolders, in that order. StorePath and ConfigFolder
 * then lead the tests to the files on the host.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/fs.h"
#include "platform/registry.h"
#include "tests/support/test_helpers.h"

namespace {

namespace reg = platform::registry;

class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = testsupport::TempFolder() + "/registry-config";
    std::filesystem::remove_all(config_);
    setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
    platform::fs::ResetFolders();
  }
  void TearDown() override {
    std::filesystem::remove_all(config_);
    // The variable moves on to a sibling folder, so that later tests in this process do not look
    // into the one just removed.
    setenv("XDG_CONFIG_HOME", (testsupport::TempFolder() + "/config").c_str(), 1);
    platform::fs::ResetFolders();
  }
  std::string config_;
};

// A file that cannot be opened gives an empty string, which fails a comparison with the expected
// text.
std::string HostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RegistryStore, AwkwardNamesAndTextsReadBackAsWritten) {
  struct Case { const char* name; std::string text; };
  const Case cases[] = {
      {";Comment", "kept"},         // a leading ';' once made the line a comment
      {"semi;colon", ";text"},
      {"[Section]", "x]"},
      {"a=b", "=c="},
      {"%41", "%41"},
      {"line\nbreak", std::string("nul\0byte", 8)},
      {" spaced ", " both ends "},
  };
  // All cases are written before the first is read, so two names folded into one entry would show
  // up as a wrong text.
  for (const Case& c : cases) {
    ASSERT_TRUE(reg::WriteString("Software\\Test", c.name, c.text)) << c.name;
    ASSERT_TRUE(reg::WriteValue("Software\\Numbers", c.name, 4242)) << c.name;
  }
  for (const Case& c : cases) {
    // Written under Software\Test and read under software\test: key paths must match in any letter
    // case.
    EXPECT_EQ(reg::ReadString("software\\test", c.name), c.text) << c.name;
    EXPECT_EQ(reg::ReadValue("SOFTWARE\\NUMBERS", c.name), 4242u) << c.name;
  }
}

TEST_F(RegistryStore, ProcessesWritingAtOnceKeepEveryValue) {
  constexpr int kWriters = 4, kValues = 60;
  ASSERT_TRUE(reg::WriteValue("Start", "x", 1));  // the folder exists before the race
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      // The write stands before "&& ok", so one failure is remembered but does not stop the
      // remaining writes.
      for (int v = 0; v < kValues; ++v)
        ok = reg::WriteValue("Race", "w" + std::to_string(w) + "v" + std::to_string(v), static_cast<uint32_t>(w * 1000 + v)) && ok;
      // _exit leaves without running the test framework's exit handlers or flushing stdio buffers
      // inherited from the parent.
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Each value is unique because v stays below 1000: writer 3's last one is 3059. A lost or
  // mixed-up write is therefore counted.
  int lost = 0;
  for (int w = 0; w < kWriters; ++w)
    for (int v = 0; v < kValues; ++v)
      if (reg::ReadValue("Race", "w" + std::to_string(w) + "v" + std::to_string(v)) != static_cast<uint32_t>(w * 1000 + v)) ++lost;
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(reg::ReadValue("Start", "x"), 1u);
}

TEST_F(RegistryStore, TheStoreIsPrivateWhateverTheUmaskAndNeverWritesThroughALink) {
  struct Case { mode_t umask; mode_t file, folder; };
  const Case cases[] = {{022, 0600, 0700}, {000, 0600, 0700}, {077, 0600, 0700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.umask));
    std::filesystem::remove_all(config_);
    // The mask belongs to the whole process, so it is put back before an assertion can leave the
    // test.
    mode_t old = ::umask(c.umask);
    bool ok = reg::WriteValue("Key", "v", 1);
    ::umask(old);
    ASSERT_TRUE(ok);
    struct stat st;
    ASSERT_EQ(::stat(reg::StorePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file);
    ASSERT_EQ(::stat(platform::fs::ConfigFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.folder);
  }
  // A link planted where the store lives is replaced, not written through.
  std::string victim = config_ + "/victim.txt";
  { std::ofstream(victim) << "precious"; }
  // create_symlink fails on an existing path, so the store has to go first.
  std::filesystem::remove(reg::StorePath());
  std::filesystem::create_symlink(victim, reg::StorePath());
  ASSERT_TRUE(reg::WriteValue("Key", "v", 2));
  EXPECT_EQ(HostText(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(reg::StorePath()));
  EXPECT_EQ(reg::ReadValue("Key", "v"), 2u);
  // Nothing but the store and its lock stays in its folder.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(platform::fs::ConfigFolder()))
    names.push_back(e.path().filename().string());
  // Directory iteration has no fixed order.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.ini", "registry.lock"}));
}

}  // namespace
