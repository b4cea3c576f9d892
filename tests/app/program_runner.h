#pragma once
// Runs the real program as a separate process for the tests: a settings file
// a player would have, a script handed over through the environment, a time
// limit after which the program is killed.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image_file.h"

namespace apptest {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// The settings file a player who chose width x height (32 bits) and English has.
void WriteSettings(int32_t width, int32_t height);

// Writes the text into the test's temporary folder; the file's path.
std::string WriteTempFile(const std::string& name, const std::string& text);

struct ProgramResult {
  bool finished = false;  // ended by itself within the time limit
  int exitCode = -1;
};

// Runs the program with the environment of the test, less the program's own
// script, picture and seed variables, plus VALTORIA_SEED=1939 (unless
// `variables` give another) and `variables` ("NAME=value"); kills it when it
// has not ended after `limitSeconds`.
ProgramResult RunProgramWith(const std::vector<std::string>& variables, int limitSeconds);

// Runs the program on a frame script (VALTORIA_FRAME_SCRIPT), its marked
// frames' pictures into `shots`, plus `variables`; kills it when it has not
// ended after `limitSeconds`.
ProgramResult RunFrames(const std::string& script, const std::string& shots, int limitSeconds,
                        const std::vector<std::string>& variables = {});

// A line pair of a frame script: a left or right click at a frame (the mouse
// moves there, the button goes down one frame and up two frames later).
std::string FrameClick(int frame, int x, int y, const char* button = "left");

// A frame script line: the picture of `frame` written as `name`.png.
std::string Shot(int frame, const std::string& name);

// Every box a player answers, every 80 frames from `from` until `to`: a box's
// button (READY, START, the turn-start box of the nation whose turn comes),
// the HUD's finish button, the phase-end box's YES and a battle box's
// CALCULATE. A click that meets no box falls on the map, where it orders
// nothing; the order phases, the month's execution and its battles follow
// one another at their own pace, whatever frame each begins at. No click
// from frame `to` on.
void AnswerEveryBox(std::string& script, int from, int to);

// The end of a played game as frame-script lines: the end screen's picture
// at `endShot` (`endName`), its O.K., the main menu's picture (`menuName`),
// the main menu's QUIT and the quit screen's QUIT; a picture `afterName`
// 1,000 frames on, which a program that ended never writes, and a quit
// further on that ends a run gone astray.
std::string EndScreenToQuit(int endShot, const std::string& endName, const std::string& menuName,
                            const std::string& afterName);

// With VALTORIA_KEEP_SHOTS set: a picture line every `step` frames (or
// <variables>_KEEP_STEP) from the first step (or <variables>_KEEP_FROM) until
// `to` (or <variables>_KEEP_TO), named <prefix><1000000 + frame>, for a
// person to look at; nothing without it.
std::string KeptShots(const std::string& variables, const std::string& prefix, int step, int to);

// With VALTORIA_KEEP_SHOTS set: every picture of `folder` copied there.
void KeepAllShots(const std::string& folder);

// SINGLE PLAYER, the first nation of the list (Republic of Westria), START,
// as frame-script lines: the world map opens with the turn-start box at
// frame 400.
std::string NewGame();

// A frame script of events at frames, written in frame order whatever order
// they were added in.
class Script {
 public:
  // The mouse moves there, the button goes down one frame later and up two
  // frames after that.
  Script& Click(int frame, int x, int y, const char* button = "left") {
    Add(frame, "move " + std::to_string(x) + " " + std::to_string(y));
    Add(frame + 1, std::string("down ") + button);
    Add(frame + 3, std::string("up ") + button);
    return *this;
  }
  // A key (its virtual key and scan code) pressed and held for `frames`.
  Script& Key(int frame, int vk, int scan, int frames = 4) {
    Add(frame, "key " + std::to_string(vk) + " " + std::to_string(scan));
    Add(frame + frames, "keyup " + std::to_string(vk) + " " + std::to_string(scan));
    return *this;
  }
  Script& Move(int frame, int x, int y) {
    Add(frame, "move " + std::to_string(x) + " " + std::to_string(y));
    return *this;
  }
  Script& Button(int frame, const char* button, bool down) {
    Add(frame, std::string(down ? "down " : "up ") + button);
    return *this;
  }
  Script& Shot(int frame, const std::string& name) {
    Add(frame, "shot " + name);
    return *this;
  }
  Script& Quit(int frame) {
    Add(frame, "quit");
    return *this;
  }
  std::string Text() const {
    std::vector<std::pair<int, std::string>> sorted = lines_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [frame, what] : sorted) text += std::to_string(frame) + " " + what + "\n";
    return text;
  }

 private:
  void Add(int frame, std::string what) { lines_.emplace_back(frame, std::move(what)); }
  std::vector<std::pair<int, std::string>> lines_;
};

// Reads the order file the program's hand-over wrote for Westria (nation 3)
// in September 1939 into the order tables (fails the test when there is none).
void ReadWestriasFirstOrderFile();

// A picture the program wrote, halved in each direction (boxes of four
// pixels averaged), so that a pixel or two of rounding along an edge weighs
// little; nothing when it cannot be read.
std::optional<platform::image::Picture> ReadHalved(const std::string& path);

// Frame-script lines in frame order (empty lines and "#" comments left out),
// so that a script may be written by what happens rather than by frame.
std::string SortedScript(const std::string& script);

// The pictures of a run in `folder` (halved) against their references
// "app_<name>" (tolerance 8 per channel, one pixel in 100 may differ: another
// rasteriser's rounding along edges); each must be width x height before it
// is halved. VALTORIA_KEEP_SHOTS=folder copies the full-size pictures there.
void ComparePictures(const std::string& folder, const std::vector<std::string>& names, uint32_t width,
                     uint32_t height);

// A part of a picture of the run in `folder` (x, y, w, h in the full-size
// picture of width x height), halved, against its reference "app_<name>" as
// ComparePictures does: the part of a large screen that a change touches.
void ComparePicturePart(const std::string& folder, const std::string& shot, const std::string& name, uint32_t width,
                        uint32_t height, uint32_t x, uint32_t y, uint32_t w, uint32_t h);

}  // namespace apptest
