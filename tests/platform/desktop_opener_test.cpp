// Documents handed to the desktop's opener: whether a program showed them.
// Each case puts an opener of its own (a shell script standing for xdg-open)
// first on PATH, or none at all.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/spawn.h"
#include "tests/support/test_helpers.h"

namespace {

using platform::spawn::OpenerOutcome;

class DesktopOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
  }
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

  // PATH holds only a folder with the given opener script ("" for none).
  void UseOpener(const std::string& body) {
    const std::string folder = testsupport::TempFolder() + "/opener-" + std::to_string(++count_);
    std::filesystem::create_directories(folder);
    if (!body.empty()) {
      const std::string script = folder + "/xdg-open";
      std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
      ::chmod(script.c_str(), 0755);
    }
    // The shell the script names is found by its absolute path.
    ::setenv("PATH", folder.c_str(), 1);
  }

  // The absolute path of a program on the PATH the test started with.
  std::string ProgramOnSavedPath(const std::string& name) const {
    std::string rest = savedPath_;
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string folder = rest.substr(0, colon);
      rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
      const std::string candidate = folder + "/" + name;
      if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    ADD_FAILURE() << name << " is not on PATH";
    return name;
  }

  // Waits until the opener has ended (generous: a shell starting on a busy machine).
  static OpenerOutcome Settled() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    OpenerOutcome outcome = platform::spawn::LastOpenerOutcome();
    while (outcome == OpenerOutcome::Running && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      outcome = platform::spawn::LastOpenerOutcome();
    }
    return outcome;
  }

  std::string savedPath_;
  int count_ = 0;
};

TEST_F(DesktopOpenerTest, OutcomeOfTheLastDocument) {
  struct Case {
    const char* name;
    const char* opener;  // the script's body, "" for no opener at all
    OpenerOutcome expected;
  };
  const Case cases[] = {
      {"no opener installed", "", OpenerOutcome::NotShown},
      {"opener finds a viewer", "exit 0", OpenerOutcome::Shown},
      // xdg-open's answers when no program takes the document.
      {"no program for the document", "exit 3", OpenerOutcome::NotShown},
      {"the program failed", "exit 4", OpenerOutcome::NotShown},
      // Stopped from outside: closed, not failed.
      {"opener killed", "kill -9 $$", OpenerOutcome::Shown},
  };
  for (const Case& c : cases) {
    UseOpener(c.opener);
    const int pid = platform::spawn::OpenWithDesktop("/tmp/manual.pdf");
    EXPECT_EQ(pid > 0, *c.opener != '\0') << c.name;
    EXPECT_EQ(Settled(), c.expected) << c.name;
  }
}

TEST_F(DesktopOpenerTest, ViewerStillOpenIsNoFailureAndOnlyTheLastCounts) {
  UseOpener("exit 3");
  platform::spawn::OpenWithDesktop("/tmp/first.pdf");
  EXPECT_EQ(Settled(), OpenerOutcome::NotShown);
  // The opener waits for the viewer, which the player still reads.
  // PATH holds only the opener's folder then: the viewer is named by its path.
  UseOpener("exec " + ProgramOnSavedPath("sleep") + " 600");
  const int pid = platform::spawn::OpenWithDesktop("/tmp/second.pdf");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(platform::spawn::LastOpenerOutcome(), OpenerOutcome::Running);
  // The viewer closed by the player (or the program) is no failure of opening.
  ASSERT_TRUE(platform::spawn::Stop(pid));
  EXPECT_EQ(Settled(), OpenerOutcome::Shown);
}

}  // namespace
