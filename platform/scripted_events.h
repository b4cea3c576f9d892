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
// script cannot be read. A frame script (VALTORIA_FRAME_SCRIPT, below) is
// installed here too.
bool InstallScriptedEventsFromEnvironment();

// ---- Frame scripts -------------------------------------------------------------
// A run that does not depend on the machine's speed: each line is
// "<frame> <what> [values]", the frame counted in presented frames, with the
// events above and "shot NAME", which writes the back buffer of that frame to
// NAME.png (NAME: 1-64 letters, digits, '-' or '_') in the folder
// VALTORIA_SHOT_FOLDER names (default: the script's folder). The clock is a
// fake one that moves on by one frame of the frame limiter's rate at every
// presented frame (and by what the program sleeps), so every run of a script
// sees the same times.
struct FrameShot {
  uint32_t frame = 0;
  std::string name;
};
struct FrameScript {
  std::vector<ScriptedEvent> events;  // `at` is the frame
  std::vector<FrameShot> shots;
};
std::optional<FrameScript> ParseFrameScript(const std::string& text, std::string& error);

// Hands out the events the source it wraps has queued, then each scripted
// event once its frame has been presented.
class FrameScriptedEventSource : public EventSource {
 public:
  FrameScriptedEventSource(std::vector<ScriptedEvent> events, EventSource* inner);
  bool Poll(Event& event) override;
  bool Finished() const { return next_ >= events_.size(); }

 private:
  std::vector<ScriptedEvent> events_;
  EventSource* inner_;
  size_t next_ = 0;
};

// Installs a frame script: its events, its shots and the frame clock
// (starting at the clock's present reading). Replaces one installed before.
void InstallFrameScript(FrameScript script, const std::string& shotFolder);
// When VALTORIA_FRAME_SCRIPT names a readable script, InstallFrameScript.
// False when the variable is not set; false with a line on standard error
// when the script cannot be read.
bool InstallFrameScriptFromEnvironment();
bool FrameScriptInstalled();
// Frames presented since the frame script was installed.
uint32_t PresentedFrames();
// Whether the frame script marks frame `frame` for a picture.
bool FrameShotMarked(uint32_t frame);
// Counts one presented frame and moves the frame clock on by `stepMs`. The
// path of the picture to write for this frame, "" when none is marked (or no
// frame script runs).
std::string NoteFramePresented(uint32_t stepMs);

}  // namespace platform
