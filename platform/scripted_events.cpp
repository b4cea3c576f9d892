/*
 * Turns script text into events and picture marks and feeds the events to the program through the
 * installed event source. ParseScript reads both kinds of script, and the install functions put a
 * source holding the result in front of the one already there. Timed events come due by
 * Milliseconds(), frame events by the count kept in Run(). NoteFramePresented must be called once
 * for every presented frame: it raises that count, moves the fake clock on and names the picture
 * to write. Without it, frame events marked later than 0 would not come due.
 */
#include "platform/scripted_events.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "platform/services.h"

namespace platform {

namespace {

// Takes a whole word and then converts it, so "12x" fails because the conversion stops before the
// word's end. A number too large for 64 bits fails through the error code. After a false return
// `value` may still hold a number outside the range, so callers must not use it.
bool ReadInt(std::istringstream& in, int64_t low, int64_t high, int64_t& value) {
  std::string word;
  if (!(in >> word)) return false;
  const char* first = word.data();
  const char* last = first + word.size();
  auto [end, fault] = std::from_chars(first, last, value);
  return fault == std::errc() && end == last && value >= low && value <= high;
}

// Leaves `button` as it was when the word is missing or unknown.
bool ReadButton(std::istringstream& in, int32_t& button) {
  std::string word;
  if (!(in >> word)) return false;
  if (word == "left") button = 0;
  else if (word == "right") button = 1;
  else if (word == "middle") button = 2;
  else return false;
  return true;
}

}  // namespace

namespace {

// The name becomes part of a file path in NoteFramePresented, so '/' and '.' are refused and a
// shot stays inside its folder.
bool ValidShotName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  // isalnum is undefined for negative values, which a plain char may hold for bytes above 127,
  // hence the cast.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

// Both kinds of script: times in milliseconds, or frames with shots.
bool ParseScript(const std::string& text, bool frames, std::vector<ScriptedEvent>& events,
                 std::vector<FrameShot>& shots, std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  uint32_t last = 0;
  while (std::getline(lines, line)) {
    ++number;
    // getline splits at '\n' only, so a script with Windows line ends leaves a '\r' that would
    // otherwise stick to the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream in(line);
    int64_t at = 0;
    std::string what;
    // Returns false so that the caller can return its result directly. `number` counts blank and
    // comment lines too, so the message matches the line in the file.
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (!ReadInt(in, 0, UINT32_MAX, at))
      return fail(frames ? "a frame number comes first" : "a time in milliseconds comes first");
    // Equal positions pass and keep their order: after 100, another 100 is accepted and 99 is
    // refused. The sources look only at their next event, so one out of order would be held up
    // behind a later one.
    if (static_cast<uint32_t>(at) < last) return fail(frames ? "the frame goes back" : "the time goes back");
    last = static_cast<uint32_t>(at);
    if (!(in >> what)) return fail("nothing to do");
    ScriptedEvent e;
    e.at = static_cast<uint32_t>(at);
    int64_t a = 0, b = 0;
    if (what == "move") {
      if (!ReadInt(in, -100000, 100000, a) || !ReadInt(in, -100000, 100000, b)) return fail("move needs X Y");
      e.event.type = EventType::MouseMove;
      e.event.x = static_cast<int32_t>(a);
      e.event.y = static_cast<int32_t>(b);
    } else if (what == "down" || what == "up") {
      if (!ReadButton(in, e.event.button)) return fail(what + " needs left, right or middle");
      e.event.type = what == "down" ? EventType::ButtonDown : EventType::ButtonUp;
    } else if (what == "key" || what == "keyup") {
      if (!ReadInt(in, 0, 255, a) || !ReadInt(in, 0, 255, b)) return fail(what + " needs a key code and a scan code");
      e.event.type = what == "key" ? EventType::KeyDown : EventType::KeyUp;
      e.event.key = static_cast<int32_t>(a);
      e.event.scancode = static_cast<int32_t>(b);
    } else if (what == "char") {
      if (!ReadInt(in, 1, 255, a)) return fail("char needs a character code 1-255");
      e.event.type = EventType::Char;
      e.event.ch = static_cast<uint8_t>(a);
    } else if (what == "quit") {
      e.event.type = EventType::Quit;
    } else if (frames && what == "shot") {
      FrameShot shot;
      shot.frame = e.at;
      if (!(in >> shot.name) || !ValidShotName(shot.name))
        return fail("shot needs a name of 1-64 letters, digits, '-' or '_'");
      std::string rest;
      // The `continue` below bypasses the check at the end of the loop, so a shot looks for
      // surplus words itself.
      if (in >> rest) return fail("more than shot takes");
      shots.push_back(shot);
      continue;
    } else {
      return fail("unknown \"" + what + "\"");
    }
    std::string rest;
    if (in >> rest) return fail("more than " + what + " takes");
    events.push_back(e);
  }
  return true;
}

// The running frame script: its shots, the frames presented and its clock.
struct FrameRun {
  bool installed = false;
  uint32_t frames = 0;
  std::vector<FrameShot> shots;
  // Index of the first shot not yet passed. This relies on the shots being in frame order, which
  // ParseScript enforces.
  size_t nextShot = 0;
  std::string folder;
  // The installed clock and event source are plain pointers to this object and the next, so both
  // must stay alive while installed.
  std::unique_ptr<FakeClock> clock;
  std::unique_ptr<FrameScriptedEventSource> source;
};
FrameRun& Run() {
  static FrameRun run;
  return run;
}

}  // namespace

std::optional<std::vector<ScriptedEvent>> ParseEventScript(const std::string& text, std::string& error) {
  std::vector<ScriptedEvent> events;
  std::vector<FrameShot> shots;
  // With `frames` false a "shot" line is refused as unknown, so `shots` stays empty. Events read
  // before a bad line are dropped with the local list.
  if (!ParseScript(text, false, events, shots, error)) return std::nullopt;
  return events;
}

std::optional<FrameScript> ParseFrameScript(const std::string& text, std::string& error) {
  FrameScript script;
  if (!ParseScript(text, true, script.events, script.shots, error)) return std::nullopt;
  return script;
}

FrameScriptedEventSource::FrameScriptedEventSource(std::vector<ScriptedEvent> events, EventSource* inner)
    : events_(std::move(events)), inner_(inner) {}

bool FrameScriptedEventSource::Poll(Event& event) {
  // What the window has queued happened before this frame's scripted input:
  // the move a pointer warp reports, say, comes before a move of the mouse
  // made after the warp, as it does in a real window.
  if (inner_ && inner_->Poll(event)) return true;
  // An event at 0 is due before anything is presented, and one at 3 once three frames have been.
  // The picture of shot 3 is named by the very call that raises the count to 3, so it comes before
  // the input at 3.
  if (next_ < events_.size() && PresentedFrames() >= events_[next_].at) {
    event = events_[next_++].event;
    return true;
  }
  return false;
}

void InstallFrameScript(FrameScript script, const std::string& shotFolder) {
  FrameRun& run = Run();
  EventSource* inner = GetEventSource();
  // The assignment to run.source below destroys the former script's source, so the new one must
  // not wrap it.
  if (run.source && inner == run.source.get()) inner = nullptr;
  // The script's clock starts on the next whole second (never before the
  // clock was), so that the game's whole-second counts turn at the same
  // frames in every run.
  auto clock = std::make_unique<FakeClock>((Milliseconds() + 999u) / 1000u * 1000u);
  // A reading of 1234 starts the new clock at 2000, while 2000 stays 2000. The new clock is
  // installed before the move below frees a former one, so the installed pointer does not outlive
  // its clock.
  SetClock(clock.get());
  run.clock = std::move(clock);
  run.source = std::make_unique<FrameScriptedEventSource>(std::move(script.events), inner);
  SetEventSource(run.source.get());
  run.shots = std::move(script.shots);
  run.nextShot = 0;
  run.frames = 0;
  run.folder = shotFolder.empty() ? "." : shotFolder;
  run.installed = true;
}

bool InstallFrameScriptFromEnvironment() {
  const char* path = std::getenv("VALTORIA_FRAME_SCRIPT");
  if (!path || !*path) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "frame script %s: cannot be read\n", path);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  std::optional<FrameScript> script = ParseFrameScript(text, error);
  if (!script) {
    std::fprintf(stderr, "frame script %s: %s\n", path, error.c_str());
    return false;
  }
  std::string folder;
  // A variable that is set but empty counts as not set.
  if (const char* shots = std::getenv("VALTORIA_SHOT_FOLDER"); shots && *shots) {
    folder = shots;
  } else {
    const std::string p = path;
    // "scripts/a.txt" gives "scripts", and a bare "a.txt" gives the current folder.
    const size_t slash = p.find_last_of('/');
    folder = slash == std::string::npos ? "." : p.substr(0, slash);
  }
  InstallFrameScript(std::move(*script), folder);
  return true;
}

bool FrameScriptInstalled() { return Run().installed; }

uint32_t PresentedFrames() { return Run().frames; }

// Changes nothing, but shots already passed no longer count, so ask about a frame before
// NoteFramePresented has counted it.
bool FrameShotMarked(uint32_t frame) {
  const FrameRun& run = Run();
  for (size_t i = run.nextShot; i < run.shots.size(); ++i)
    if (run.shots[i].frame == frame) return true;
  return false;
}

std::string NoteFramePresented(uint32_t stepMs) {
  FrameRun& run = Run();
  if (!run.installed) return "";
  ++run.frames;
  if (run.clock) run.clock->Advance(stepMs);
  // The frame just drawn is the one whose number the script counts from 1.
  std::string path;
  // With shots at 2 and 5, the first call returns "", the second returns the path for 2 and steps
  // to the next shot, and the third and fourth return "" again. Comparing with <= keeps a shot
  // whose frame is already behind from blocking those after it.
  while (run.nextShot < run.shots.size() && run.shots[run.nextShot].frame <= run.frames) {
    if (run.shots[run.nextShot].frame == run.frames) path = run.folder + "/" + run.shots[run.nextShot].name + ".png";
    ++run.nextShot;
  }
  return path;
}

ScriptedEventSource::ScriptedEventSource(std::vector<ScriptedEvent> events, EventSource* inner)
    : events_(std::move(events)), inner_(inner) {}

bool ScriptedEventSource::Poll(Event& event) {
  const uint32_t now = Milliseconds();
  // Time runs from the first poll rather than from construction, so loading time does not use up
  // the script's first events.
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  // The unsigned difference stays right when the clock wraps: from 4294967290 to 10 is 16 ms. Due
  // scripted events go before the wrapped source's, the reverse of FrameScriptedEventSource.
  if (next_ < events_.size() && now - start_ >= events_[next_].at) {
    event = events_[next_++].event;
    return true;
  }
  return inner_ && inner_->Poll(event);
}

bool InstallScriptedEventsFromEnvironment() {
  // The frame script goes first so that, with both variables set, the timed source wraps the frame
  // source and measures its times on the frame clock.
  const bool frames = InstallFrameScriptFromEnvironment();
  const char* path = std::getenv("VALTORIA_INPUT_SCRIPT");
  if (frames && (!path || !*path)) return true;
  if (!path || !*path) return false;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "input script %s: cannot be read\n", path);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::string error;
  std::optional<std::vector<ScriptedEvent>> events = ParseEventScript(text, error);
  if (!events) {
    std::fprintf(stderr, "input script %s: %s\n", path, error.c_str());
    return false;
  }
  // SetEventSource gets a plain pointer, so the owner is static and outlives this call.
  static std::unique_ptr<ScriptedEventSource> source;
  source = std::make_unique<ScriptedEventSource>(std::move(*events), GetEventSource());
  SetEventSource(source.get());
  return true;
}

}  // namespace platform
