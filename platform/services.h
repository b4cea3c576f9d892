#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Injectable services: the clock, sleeping, message boxes and the clock seed.
// Nothing outside this file reads the real clock; tests install fakes.
namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint32_t Milliseconds() = 0;  // a monotonic millisecond clock
  virtual void Sleep(uint32_t ms) = 0;
  // A polling wait in which nothing else happens: read the clock; while fewer
  // than `step` milliseconds have passed since `since`, rest `restMs` and read
  // again. A clock that moves only when told to plays the whole wait at once
  // (the same readings, the clock where the polling leaves it) and gives its
  // last reading; a clock that runs by itself cannot (false: the caller polls).
  virtual bool PassPollingWait(uint32_t since, int32_t step, uint32_t restMs, uint32_t& lastReading) {
    (void)since, (void)step, (void)restMs, (void)lastReading;
    return false;
  }
};

class MessageBoxService {
 public:
  virtual ~MessageBoxService() = default;
  virtual void Show(const std::string& text, const std::string& caption) = 0;
};

uint32_t Milliseconds();
void SleepMilliseconds(uint32_t ms);
// The installed clock's Clock::PassPollingWait.
bool PassPollingWait(uint32_t since, int32_t step, uint32_t restMs, uint32_t& lastReading);
// A real dialog when a window system is there, a line on standard error when headless.
void ShowMessageBox(const std::string& text, const std::string& caption);
// A seed taken from the clock (what "seeded from the clock" means everywhere).
// Headless runs that must draw the same numbers every time (scripted runs of
// the whole program) fix it with VALTORIA_SEED, a decimal number.
uint32_t ClockSeed();
// A setting from the environment: the variable's decimal number, else the fallback.
size_t EnvironmentNumber(const char* name, size_t fallback);

// Set once an OpenGL context was made in this process (the sanitizer build's
// tests end such processes without the exit-time leak check, which the GL
// driver's thread state at exit makes the checker crash on).
void NoteGraphicsContext();
bool GraphicsContextMade();

// Replace a service; null puts the real one back. The caller keeps ownership.
void SetClock(Clock* clock);
void SetMessageBoxService(MessageBoxService* service);

// A clock that only moves when told to (Sleep advances it).
class FakeClock : public Clock {
 public:
  explicit FakeClock(uint32_t start = 1000) : now_(start) {}
  uint32_t Milliseconds() override { ++reads_; now_ += step_per_read_; return now_; }
  void Sleep(uint32_t ms) override { now_ += ms; }
  bool PassPollingWait(uint32_t since, int32_t step, uint32_t restMs, uint32_t& lastReading) override;
  void Advance(uint32_t ms) { now_ += ms; }
  void Set(uint32_t now) { now_ = now; }
  // Every read advances the clock by this much (so a polling wait ends).
  void SetStepPerRead(uint32_t step) { step_per_read_ = step; }
  uint32_t Now() const { return now_; }
  uint64_t Reads() const { return reads_; }

 private:
  uint32_t now_;
  uint32_t step_per_read_ = 0;
  uint64_t reads_ = 0;
};

// Records boxes instead of showing them.
class RecordingMessageBox : public MessageBoxService {
 public:
  void Show(const std::string& text, const std::string& caption) override {
    last_text = text;
    last_caption = caption;
    ++count;
  }
  std::string last_text, last_caption;
  int count = 0;
};

}  // namespace platform
