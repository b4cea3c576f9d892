// The module's stopwatch (no command reaches it).
#include "engine/particles/particles.h"
#include "platform/services.h"

namespace engine::particles {

namespace {
struct Stopwatch {
  double base = 0;      // seconds at the reset, moved on by stops and advances
  double stoppedAt = 0;
  double previous = 0;  // the clock at the last time-since-previous call
  bool stopped = false;
};
Stopwatch g_watch;

double Now() { return static_cast<double>(platform::Milliseconds()) / 1000.0; }
}  // namespace

float ParticleTimer(int32_t command) {
  Stopwatch& w = g_watch;
  double now = Now();
  double running = w.stopped ? w.stoppedAt : now;
  switch (command) {
    case 0:
      w = Stopwatch{now, now, now, false};
      return 0.0f;
    case 1:
      if (w.stopped) {
        w.base += now - w.stoppedAt;
        w.stopped = false;
      }
      return static_cast<float>(now - w.base);
    case 2:
      if (!w.stopped) {
        w.stopped = true;
        w.stoppedAt = now;
      }
      return static_cast<float>(w.stoppedAt - w.base);
    case 3:
      w.base -= 0.1;
      return static_cast<float>(running - w.base);
    case 4:
      return static_cast<float>(now);
    case 5:
      return static_cast<float>(running - w.base);
    case 6: {
      double since = now - w.previous;
      w.previous = now;
      return static_cast<float>(since);
    }
    default:
      return -1.0f;
  }
}

}  // namespace engine::particles
