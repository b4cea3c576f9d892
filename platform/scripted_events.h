#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"

// Window input from a script, for running the program headless: each line
// is "<ms> <what> [values]", the time counted from the first poll:
//   move X Y | down left|right|middle | up left|right|middle |
//   key VK SCAN | keyup VK SCAN | char CODE | quit
// Blank lines and lines starting with '#' are skipped; times never go back.
namespace platform {

struct ScriptedEvent {
  uint32_t at = 0;
  Event event;
};

// The events of a script; nothing (and the line's fault in `error`) when a
// line cannot be read.
std::optional<std::vector<ScriptedEvent>> ParseEventScript(const std::string& text, std::string& error);

// Hands out each scripted event once its time has come, then the events of
// the source it wraps.
class ScriptedEventSource : public EventSource {
 public:
  ScriptedEventSource(std::vector<ScriptedEvent> events, EventSource* inner);
  bool Poll(Event& event) override;
  bool Finished() const { return next_ >= events_.size(); }

 private:
  std::vector<ScriptedEvent> events_;
  EventSource* inner_;
  size_t next_ = 0;
  bool started_ = false;
  uint32_t start_ = 0;
};

// When VALTORIA_INPUT_SCRIPT names a readable script, puts a scripted source
// in front of the installed one (kept for the life of the process). False
// when the variable is not set; false with a line on standard error when the
// script cannot be read.
bool InstallScriptedEventsFromEnvironment();

}  // namespace platform
