#include "tests/app/program_runner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "game/data/globals.h"
#include "game/data/settings.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

extern char** environ;

namespace apptest {

namespace gd = game::data;

void WriteSettings(int32_t width, int32_t height) {
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  std::strcpy(gd::DataFolder, "Valtoria\\");
  const gd::DisplayModeValue mode{width, height, 32};
  gd::DisplayAccess access;
  access.listModes = [mode] { return std::vector<gd::DisplayModeValue>{mode}; };
  access.hasMode = [mode](const gd::DisplayModeValue& m) { return m == mode; };
  access.currentMode = [mode] { return mode; };
  access.switchMode = [](const gd::DisplayModeValue&) {};
  gd::SetDisplayAccess(access);
  gd::LoadSettings();
  gd::SetDisplayAccess(gd::EngineDisplayAccess());
  ASSERT_EQ(gd::GameSettings.displayWidth, width);
  ASSERT_EQ(gd::GameSettings.displayHeight, height);
}

std::string WriteTempFile(const std::string& name, const std::string& text) {
  const std::string path = testsupport::TempFolder() + "/" + name;
  std::ofstream out(path);
  out << text;
  return path;
}

ProgramResult RunProgramWith(const std::vector<std::string>& variables, int limitSeconds) {
  static const char* const kOwn[] = {"VALTORIA_INPUT_SCRIPT=", "VALTORIA_SCREENSHOT=", "VALTORIA_SEED=",
                                     "VALTORIA_FRAME_SCRIPT=", "VALTORIA_SHOT_FOLDER="};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool own = false;
    for (const char* name : kOwn) own = own || std::strncmp(*e, name, std::strlen(name)) == 0;
    if (!own) env.emplace_back(*e);
  }
  env.push_back("VALTORIA_SEED=1939");
  env.insert(env.end(), variables.begin(), variables.end());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = VALTORIA_PROGRAM;
  char* argv[] = {program.data(), nullptr};

  ProgramResult run;
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return run;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      run.finished = true;
      run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return run;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace apptest
