#pragma once
// The scenario's end moved close to its start, so that a test plays a game
// to its end in a few months. The scenario file is written in the user's
// overlay of the data (the working folder must be set): each process with
// a user folder of its own changes only its own copy.
#include <cstdint>
#include <vector>

namespace headless {

// The scenario file, as the game's data names it.
extern const char* const kScenarioFile;

// Moves the end (endTurnMonth/Year) of the scenario file to `months` after
// its start; `before` keeps the file as it was. False when the file cannot
// be read or written or lacks the dates.
bool MoveScenarioEnd(int32_t months, std::vector<uint8_t>& before);

}  // namespace headless
