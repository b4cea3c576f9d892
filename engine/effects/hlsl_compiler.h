#pragma once
// HLSL through the compile program: each entry is compiled by a process of
// our own (posix_spawn, limits on CPU time, memory, output and wall time),
// so a crash or a hang of the front end is only a compile error here.
// Results are kept in the user's overlay under a hash of the request and the
// compile program; an entry is checked before use and made again when bad.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/effects/effect.h"

namespace engine::effects {

struct CompileProgramOptions {
  std::string program;                 // empty: DefaultCompileProgram()
  std::vector<std::string> arguments;  // before the limits (test doubles take their mode here)
  int cpuSeconds = 20;
  int memoryMb = 1024;
  int wallMilliseconds = 60000;
  bool useCache = true;
};

// VALTORIA_EFFECT_COMPILER when set, else the program built beside the engine.
std::string DefaultCompileProgram();
HlslCompiler ProcessCompiler(const CompileProgramOptions& options = {});
// How many compile programs this process has started (tests, benchmarks).
uint64_t CompileProgramStarts();
// The cache's game path of a key ("cache/effects/<key>.fxc" in the overlay).
std::string CacheEntryPath(uint64_t key);
// The version text the cache keys use for a compile program (its size and time).
std::string CompileProgramVersion(const std::string& program);

}  // namespace engine::effects
