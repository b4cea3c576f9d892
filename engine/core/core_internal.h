#pragma once
// State shared between the core's own files.
#include <memory>
#include <string>

#include "platform/window.h"

namespace engine::core {

struct StartupState {
  std::string commandLine;
  std::unique_ptr<platform::Window> window;
  int32_t quit = 0;
  bool displayRunning = false;
  bool syncActive = false;
};
StartupState& Startup();

void ResetWindowState();
// PumpMessages and IdleSleep for the core's own files: called straight, not
// through the library's exported entries (the frame's wait calls them at
// every millisecond).
[[gnu::visibility("hidden")]] int32_t PumpOnce();
// No pump step registered, no quit seen and no event to poll: PumpOnce would
// only rest (when idle sleep is on) and answer 0, and stays so until someone
// adds a step or an event.
[[gnu::visibility("hidden")]] bool PumpIdle();
[[gnu::visibility("hidden")]] bool IdleSleepOn();
void ResetFrameState();
// The text output's two forms: before the display runs, and through the text and 2D modules after.
void PrepareTextOutput(int32_t windowType);
void PostStartTextOutput();
void ClearTextOutput();

}  // namespace engine::core
