/*
 * Checks that the fake clock can pass a whole polling wait in one call and end as if the wait had
 * been played read by read. Poll plays the loop on one clock while PassPollingWait runs on a twin
 * with the same start and stride; the final reading, the time and the read count must then agree.
 * Waits that cannot be passed this way must be refused, leaving the clock and the output as they
 * were.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/services.h"

namespace {

// The polling the fake clock plays at once, read by read.
uint32_t Poll(platform::FakeClock& clock, uint32_t since, int32_t step, uint32_t restMs) {
  for (;;) {
    const uint32_t reading = clock.Milliseconds();
    // The unsigned difference stays right across the wrap, and the signed cast makes a `since`
    // ahead of the clock negative: from 1000 with since 1010, step 16 and rest 2, it starts at -10
    // and the loop returns 1026.
    if (static_cast<int32_t>(reading - since) >= step) return reading;
    clock.Sleep(restMs);
  }
}

TEST(FakeClock, PassesAPollingWaitAsThePollingLeavesIt) {
  struct Case {
    const char* what;
    uint32_t start;
    uint32_t stepPerRead;
    uint32_t since;
    int32_t step;
    uint32_t restMs;
  };
  const Case cases[] = {
      {"a frame's whole step", 1000, 0, 1000, 33, 1},
      {"resting twice a poll", 1000, 0, 1000, 33, 2},
      {"a step the rests overshoot", 1000, 0, 1000, 33, 4},
      {"part of the step already gone", 1020, 0, 1000, 33, 2},
      {"the step already over", 1040, 0, 1000, 33, 1},
      {"exactly at the step", 1033, 0, 1000, 33, 1},
      {"every read moves the clock", 1000, 1, 1000, 33, 1},
      {"reads that move more than the rests", 1000, 5, 1000, 17, 2},
      {"across the clock's wrap", 0xFFFFFFF0u, 0, 0xFFFFFFF0u, 40, 2},
      {"a frame time far ahead of the clock", 1000, 0, 101000, 16, 1},
      {"a frame time a little ahead of the clock", 1000, 0, 1010, 16, 2},
  };
  for (const Case& c : cases) {
    platform::FakeClock polled(c.start), passed(c.start);
    polled.SetStepPerRead(c.stepPerRead);
    passed.SetStepPerRead(c.stepPerRead);
    const uint32_t expected = Poll(polled, c.since, c.step, c.restMs);
    uint32_t reading = 0;
    ASSERT_TRUE(passed.PassPollingWait(c.since, c.step, c.restMs, reading)) << c.what;
    EXPECT_EQ(reading, expected) << c.what;
    EXPECT_EQ(passed.Now(), polled.Now()) << c.what;
    EXPECT_EQ(passed.Reads(), polled.Reads()) << c.what;
  }
}

TEST(FakeClock, LeavesAWaitThatNeverEndsOrWrapsToThePolling) {
  platform::FakeClock clock(1000);
  // A marker value: both refusals below must leave it unwritten.
  uint32_t reading = 7;
  // Nothing moves the clock: the polling would never end.
  EXPECT_FALSE(clock.PassPollingWait(1000, 10, 0, reading));
  // A stride near half the clock's range wraps the difference the poll compares.
  clock.SetStepPerRead(0x7FFFFFFFu);
  EXPECT_FALSE(clock.PassPollingWait(1000, 10, 1, reading));
  EXPECT_EQ(clock.Now(), 1000u);
  EXPECT_EQ(clock.Reads(), 0u);
  EXPECT_EQ(reading, 7u);
}

TEST(Clock, TheRealClockLeavesThePollingToTheCaller) {
  platform::SetClock(nullptr);
  uint32_t reading = 0;
  EXPECT_FALSE(platform::PassPollingWait(platform::Milliseconds(), 1000, 1, reading));
}

}  // namespace
