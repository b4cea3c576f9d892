#pragma once
// Runs the real program as a separate process for the tests: a settings file
// a player would have, a script handed over through the environment, a time
// limit after which the program is killed.
#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace apptest
