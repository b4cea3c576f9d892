#pragma once
#include <cstdint>

// The program's one random generator: a 15-bit linear congruential generator
// (x = x * 214013 + 2531011; value = (x >> 16) & 0x7FFF). Every chance rule
// draws from it, so peers that seed alike draw the same sequence.
namespace platform {

void SeedRandom(uint32_t seed);
int32_t RandomValue();        // 0 .. 32767
uint32_t RandomState();       // for tests and savegames
void SetRandomState(uint32_t state);
uint64_t RandomDrawCount();   // draws since the last seed

constexpr int32_t kRandomMax = 0x7FFF;

}  // namespace platform
