#pragma once
// A write killed half-way, as a crash or a power cut leaves it: a child
// process runs `start` (which leaves its file open) and is killed once it
// has returned.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace testsupport {

inline void KilledWriter(const std::function<void()>& start) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    start();
    char go = 1;
    (void)!::write(ready[1], &go, 1);
    ::pause();
    _exit(0);
  }
  char go = 0;
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace testsupport
