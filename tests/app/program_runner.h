#pragma once
// Runs the real program as a separate process for the tests: a settings file
// a player would have, a script handed over through the environment, a time
// limit after which the program is killed.
#include <cstdint>
#include <optional>
#include <string>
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
// script, picture and seed variables, plus VALTORIA_SEED=1939 and `variables`
// ("NAME=value"); kills it when it has not ended after `limitSeconds`.
ProgramResult RunProgramWith(const std::vector<std::string>& variables, int limitSeconds);

// Runs the program on a frame script (VALTORIA_FRAME_SCRIPT), its marked
// frames' pictures into `shots`, plus `variables`; kills it when it has not
// ended after `limitSeconds`.
ProgramResult RunFrames(const std::string& script, const std::string& shots, int limitSeconds,
                        const std::vector<std::string>& variables = {});

// A line pair of a frame script: a left or right click at a frame (the mouse
// moves there, the button goes down one frame and up two frames later).
std::string FrameClick(int frame, int x, int y, const char* button = "left");

// SINGLE PLAYER, the first nation of the list (Republic of Westria), START,
// as frame-script lines: the world map opens with the turn-start box at
// frame 400.
std::string NewGame();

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
// is halved.
void ComparePictures(const std::string& folder, const std::vector<std::string>& names, uint32_t width,
                     uint32_t height);

}  // namespace apptest
