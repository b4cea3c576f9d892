/*
 * Spawns a child process with its output sent to numbered files, then learns of its end by polling
 * waitpid without blocking. Start comes first, as it sets the pid_ that the other calls test.
 * WaitForExit records how the process ended, so the exit code and the signal number stay at their
 * defaults until it has returned true. WaitForFile runs on the same polling loop and watches the
 * file and the process together.
 */
#include "tests/app/program_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace apptest {

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls the condition every 20 ms until it holds or `limitSeconds` passed.
template <typename Condition>
bool PollUntil(int limitSeconds, Condition condition) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  for (;;) {
    // The condition is tested before the clock, so a limit of 0 still gives one look, and a
    // condition that came true during the last sleep still counts.
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

ChildProcess::~ChildProcess() {
  // Once the child is reaped the system may give its pid to another process, so a kill is sent
  // only while ended_ is false.
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment, const std::string& folder, int handOver) {
  static int count = 0;
  // The counter is shared by all objects, so two children in one folder write to different files:
  // child-1.out, then child-2.out.
  const std::string stem = folder + "/child-" + std::to_string(++count);
  outPath_ = stem + ".out";
  errPath_ = stem + ".err";
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `texts`, which must not grow or change from here until
  // the spawn.
  for (std::string& t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The copy made by dup2 does not carry the close-on-exec flag, so descriptor 3 stays open in the
  // new program.
  if (handOver >= 0) posix_spawn_file_actions_adddup2(&actions, handOver, 3);
  const int result = posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // A failed spawn leaves the pid unspecified; -1 makes the later calls and the destructor do
  // nothing.
  if (result != 0) pid_ = -1;
  return pid_ > 0;
}

bool ChildProcess::WaitForExit(int limitSeconds) {
  if (pid_ <= 0) return false;
  // A reaped child cannot be waited for again, so a known end is answered from ended_.
  return ended_ || PollUntil(limitSeconds, [this] {
           int status = 0;
           if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
           ended_ = true;
           exited_ = WIFEXITED(status);
           // An exit with 3 gives exit code 3 and signal 0; a death by SIGKILL gives -1 and 9.
           exitCode_ = exited_ ? WEXITSTATUS(status) : -1;
           termSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
           return true;
         });
}

void ChildProcess::Signal(int signal) {
  if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

std::string ChildProcess::Output() const { return ReadAll(outPath_); }
std::string ChildProcess::Errors() const { return ReadAll(errPath_); }

std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& extra) {
  static const char* const kOwn[] = {"VALTORIA_INPUT_SCRIPT=", "VALTORIA_SCREENSHOT=", "VALTORIA_SEED=",
                                     "VALTORIA_FRAME_SCRIPT=", "VALTORIA_SHOT_FOLDER="};
  // Every variable named in `extra` replaces (or removes) the inherited one.
  std::vector<std::string> removed;
  // "NAME=value" and a bare "NAME" both become "NAME="; the '=' keeps NAME from also matching
  // NAME2.
  for (const std::string& e : extra) removed.push_back(e.substr(0, e.find('=')) + "=");
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool drop = false;
    for (const char* name : kOwn) drop = drop || std::strncmp(*e, name, std::strlen(name)) == 0;
    for (const std::string& name : removed) drop = drop || std::strncmp(*e, name.c_str(), name.size()) == 0;
    if (!drop) env.emplace_back(*e);
  }
  env.push_back("VALTORIA_SEED=1939");
  for (const std::string& e : extra)
    if (e.find('=') != std::string::npos) env.push_back(e);
  return env;
}

bool WaitForFile(const std::string& path, int limitSeconds, ChildProcess* process) {
  bool ended = false;
  const bool found = PollUntil(limitSeconds, [&] {
    struct stat st;
    // The file is looked at before the process, so a child that wrote it and then ended still
    // counts as a success.
    if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
    ended = process && process->WaitForExit(0);
    return ended;
  });
  return found && !ended;
}

}  // namespace apptest
