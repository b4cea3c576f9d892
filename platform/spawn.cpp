#include "platform/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>

extern char** environ;

namespace platform::spawn {
namespace {

// Children started here that have not been seen to end: the only processes Stop
// will signal. A child's id cannot be reused before we reap it, so an id in
// this set always names our own child.
std::set<int>& Started() {
  static std::set<int> pids;
  return pids;
}

// Children that nobody waits for (desktop openers); reaped on every start.
std::set<int>& Detached() {
  static std::set<int> pids;
  return pids;
}

// The last desktop opener: its id while it runs, and what became of it.
struct LastOpener {
  int pid = 0;
  OpenerOutcome outcome = OpenerOutcome::None;
};
LastOpener& Last() {
  static LastOpener last;
  return last;
}

void NoteEnded(int pid, pid_t done, int status) {
  LastOpener& last = Last();
  if (pid != last.pid) return;
  // Only a failure the opener reports counts: one stopped by a signal was
  // closed, and one someone else reaped may have done well.
  const bool failed = done == pid && WIFEXITED(status) && WEXITSTATUS(status) != 0;
  last.outcome = failed ? OpenerOutcome::NotShown : OpenerOutcome::Shown;
  last.pid = 0;
}

void ReapDetached() {
  for (auto it = Detached().begin(); it != Detached().end();) {
    int status = 0;
    pid_t done = ::waitpid(*it, &status, WNOHANG);
    if (done == *it || (done < 0 && errno == ECHILD)) {
      NoteEnded(*it, done, status);
      Started().erase(*it);
      it = Detached().erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  bool inArgument = false, quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      current += '"';
      inArgument = true;
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
      inArgument = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inArgument) out.push_back(current);
      current.clear();
      inArgument = false;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (inArgument) out.push_back(current);
  return out;
}

int Start(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder) {
  ReapDetached();
  if (program.empty()) return -1;
  std::vector<std::string> texts;
  texts.push_back(program);
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (!folder.empty() && posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t pid = -1;
  bool bare = program.find('/') == std::string::npos;
  int result = bare ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return -1;
  Started().insert(static_cast<int>(pid));
  return static_cast<int>(pid);
}

int OpenWithDesktop(const std::string& target) {
  int pid = Start("xdg-open", {target}, "");
  if (pid > 0) Detached().insert(pid);
  Last().pid = pid > 0 ? pid : 0;
  Last().outcome = pid > 0 ? OpenerOutcome::Running : OpenerOutcome::NotShown;
  return pid;
}

OpenerOutcome LastOpenerOutcome() {
  ReapDetached();
  return Last().outcome;
}

bool Running(int pid) {
  if (pid <= 0) return false;
  int status = 0;
  pid_t done = ::waitpid(pid, &status, WNOHANG);
  if (done == pid || (done < 0 && errno == ECHILD)) {
    NoteEnded(pid, done, status);
    Detached().erase(pid);
    Started().erase(pid);
    if (done == pid) return false;
  }
  if (done == 0) return true;
  // Not a child of ours: ask whether the id is alive.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool Stop(int pid) {
  if (pid <= 0 || Started().count(pid) == 0) return false;
  int status = 0;
  pid_t done = ::waitpid(pid, &status, WNOHANG);
  if (done != 0) {
    // Ended (and now reaped), or no longer ours: nothing to stop.
    NoteEnded(pid, done, status);
    Started().erase(pid);
    Detached().erase(pid);
    return false;
  }
  return ::kill(pid, SIGTERM) == 0;
}

}  // namespace platform::spawn
