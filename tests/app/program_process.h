#pragma once
// The real program, or a helper program such as a virtual X server, as a
// child process of a test: its arguments and environment, standard output
// and error kept in files, and waits that end on an event (the process
// ended, a file appeared) or after a generous limit that only a fault reaches.
#include <sys/types.h>

#include <string>
#include <vector>

namespace apptest {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();  // a process still running is killed and reaped
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts `program` with `arguments` and the environment `environment`
  // ("NAME=value" each); standard output and error go to files in `folder`.
  // A `handOver` descriptor of ours becomes the child's descriptor 3.
  bool Start(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environment, const std::string& folder, int handOver = -1);
  // Waits until the process has ended; false when it still runs after `limitSeconds`.
  bool WaitForExit(int limitSeconds);
  // Sends a signal to the process while it runs.
  void Signal(int signal);
  pid_t Pid() const { return pid_; }

  bool Exited() const { return ended_ && exited_; }  // ended by exit, not by a signal
  int ExitCode() const { return exitCode_; }
  int TermSignal() const { return termSignal_; }
  std::string Output() const;  // what it wrote to standard output
  std::string Errors() const;  // what it wrote to standard error

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  bool exited_ = false;
  int exitCode_ = -1;
  int termSignal_ = 0;
  std::string outPath_, errPath_;
};

// The test's environment less the variables the program reads for its
// scripts, pictures and seed, with VALTORIA_SEED=1939 and `extra` added
// ("NAME=value" replaces the inherited NAME; a NAME without '=' removes it).
std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& extra);

// Waits until the file exists and is not empty; false after `limitSeconds`
// or as soon as `process` (when given) has ended.
bool WaitForFile(const std::string& path, int limitSeconds, ChildProcess* process);

}  // namespace apptest
