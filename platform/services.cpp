/*
 * Holds the process-wide services behind plain functions: calls go through replaceable pointers to
 * a clock and a message box, with real ones as defaults. The setters store the pointers without
 * taking ownership, so an installed object must outlive its use. Nothing here locks, so replacing
 * a service while another thread uses it needs care from the caller.
 */
#include "platform/services.h"

#include "platform/graphics_library.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <thread>

namespace platform {
namespace {

class RealClock : public Clock {
 public:
  uint32_t Milliseconds() override {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the reading wraps after about 49.7 days; compare readings
    // by their unsigned difference.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

class StderrMessageBox : public MessageBoxService {
 public:
  void Show(const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  }
};

RealClock g_realClock;
StderrMessageBox g_stderrBox;
Clock* g_clock = &g_realClock;
MessageBoxService* g_box = nullptr;  // null: the backend's dialog or standard error

}  // namespace

// Set by the window backend when it can show a real dialog.
MessageBoxService* g_backendMessageBox = nullptr;

uint32_t Milliseconds() { return g_clock->Milliseconds(); }
void SleepMilliseconds(uint32_t ms) { g_clock->Sleep(ms); }
bool PassPollingWait(uint32_t since, int32_t step, uint32_t restMs, uint32_t& lastReading) {
  return g_clock->PassPollingWait(since, step, restMs, lastReading);
}

// Works out the number of rests instead of looping. With the clock and `since` at 1000, no step
// per read, `step` 10 and `restMs` 4, it needs (10 + 3) / 4 = 3 rests: four reads, ending at 1012.
bool FakeClock::PassPollingWait(uint32_t since, int32_t step, uint32_t restMs, uint32_t& lastReading) {
  // Reading k (from 1) is now + step_per_read + (k - 1) * stride. A stride of
  // nothing would poll for ever, and one near the clock's half range would
  // wrap the difference the poll compares: both left to the caller's loop.
  const int64_t stride = static_cast<int64_t>(step_per_read_) + restMs;
  if (stride <= 0 || stride >= (int64_t{1} << 30)) return false;
  const uint32_t first = now_ + step_per_read_;
  // The signed difference survives a wrap of the clock and is negative when `since` lies ahead,
  // which adds rests.
  const int64_t passed = static_cast<int32_t>(first - since);
  const int64_t rests = passed >= step ? 0 : (step - passed + stride - 1) / stride;
  reads_ += static_cast<uint64_t>(rests) + 1;
  now_ = first + static_cast<uint32_t>(rests * stride);
  lastReading = now_;
  return true;
}

void ShowMessageBox(const std::string& text, const std::string& caption) {
  // An installed box wins over the backend's dialog, so a test's recording box also works where a
  // window exists.
  if (g_box) return g_box->Show(text, caption);
  if (g_backendMessageBox) return g_backendMessageBox->Show(text, caption);
  g_stderrBox.Show(text, caption);
}

size_t EnvironmentNumber(const char* name, size_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == 0) return fallback;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // The number must reach the end of the text: "12x" and "abc" both give the fallback.
  return end != nullptr && *end == 0 ? static_cast<size_t>(value) : fallback;
}

uint32_t ClockSeed() {
  if (const char* fixed = std::getenv("VALTORIA_SEED")) {
    uint32_t seed = 0;
    const char* end = fixed + std::strlen(fixed);
    const auto [at, error] = std::from_chars(fixed, end, seed);
    // Text that is empty, has other characters or exceeds 32 bits is ignored and the clock is
    // used. That is the system clock, not the installed one, so a FakeClock does not fix the seed.
    if (error == std::errc() && at == end && at != fixed) return seed;
  }
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

namespace {
bool g_graphicsContext = false;
void (*g_graphicsLibraryHook)() = nullptr;
}  // namespace
void NoteGraphicsContext() { g_graphicsContext = true; }
bool GraphicsContextMade() { return g_graphicsContext; }
void SetGraphicsLibraryHook(void (*hook)()) { g_graphicsLibraryHook = hook; }
void NoteGraphicsLibraryLoaded() {
  if (g_graphicsLibraryHook) g_graphicsLibraryHook();
}

// Null selects the real clock, so g_clock can be used without a check.
void SetClock(Clock* clock) { g_clock = clock ? clock : &g_realClock; }
void SetMessageBoxService(MessageBoxService* service) { g_box = service; }

}  // namespace platform
