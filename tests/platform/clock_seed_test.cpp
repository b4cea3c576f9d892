// The clock seed, and the fixed seed that headless runs set through VALTORIA_SEED.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/services.h"

namespace {

TEST(ClockSeed, FixedByTheEnvironmentWhenItIsANumber) {
  struct Case {
    const char* value;
    bool fixed;
    uint32_t seed;
  };
  const Case cases[] = {
      {"12345", true, 12345u}, {"0", true, 0u}, {"4294967295", true, 4294967295u},
      {"4294967296", false, 0u}, {"12x", false, 0u}, {"", false, 0u}, {"-1", false, 0u}, {" 7", false, 0u},
  };
  for (const Case& c : cases) {
    setenv("VALTORIA_SEED", c.value, 1);
    if (c.fixed) {
      EXPECT_EQ(platform::ClockSeed(), c.seed) << c.value;
      EXPECT_EQ(platform::ClockSeed(), c.seed) << c.value;
    } else {
      // Not a number: the clock's seed, which moves with the clock.
      const uint32_t first = platform::ClockSeed();
      uint32_t later = first;
      for (int i = 0; i < 200 && later == first; ++i) {
        platform::SleepMilliseconds(1);
        later = platform::ClockSeed();
      }
      EXPECT_NE(later, first) << c.value;
    }
  }
  unsetenv("VALTORIA_SEED");
}

}  // namespace
