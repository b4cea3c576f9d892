// The end of the program when the X server goes away. Xlib's own answer is a
// line and exit(): the exit handlers of the GL driver and of SDL then talk to
// the lost server again, and the process spins or fails an assertion. Ours
// says what happened and ends at once, with a failure status, before any
// further drawing or writing.
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "platform/window_sdl.h"

namespace platform {
namespace {

using IoErrorHandler = int (*)(void* display);
using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler handler);

void Say(const char* text) {
  // write(2): nothing here may allocate or take a lock another thread holds.
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

[[noreturn]] int DisplayLost(void*) {
  Say(program_invocation_short_name);
  Say(": the connection to the display was lost (the X server ended); the program ends without saving.\n");
  ::_exit(kDisplayLostExitCode);
}

}  // namespace

bool WatchX11Connection() {
  // SDL loads Xlib itself; the handler is Xlib's process-wide setting.
  void* xlib = ::dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) xlib = ::dlopen("libX11.so.6", RTLD_LAZY);
  if (!xlib) return false;
  auto set = reinterpret_cast<SetIoErrorHandler>(::dlsym(xlib, "XSetIOErrorHandler"));
  if (!set) return false;
  set(&DisplayLost);
  // A write to a server that has just gone raises SIGPIPE, whose default
  // ends the process silently before Xlib sees the broken connection: the
  // write is left to fail, and the handler above speaks. A disposition the
  // embedding program chose is kept.
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
  }
  return true;
}

}  // namespace platform
