/*
 * Keeps one global 32-bit state that wraps on overflow: seed 1 gives 41 first. Restoring a state
 * leaves the draw count alone.
 */
#include "platform/random.h"

namespace platform {
namespace {
uint32_t g_state = 1;
uint64_t g_draws = 0;
}  // namespace

void SeedRandom(uint32_t seed) {
  g_state = seed;
  g_draws = 0;
}

int32_t RandomValue() {
  g_state = g_state * 214013u + 2531011u;
  ++g_draws;
  return static_cast<int32_t>((g_state >> 16) & 0x7FFF);
}

uint32_t RandomState() { return g_state; }
void SetRandomState(uint32_t state) { g_state = state; }
uint64_t RandomDrawCount() { return g_draws; }

}  // namespace platform
