#include <gtest/gtest.h>

#include <cmath>

#include "engine/commands/core.h"
#include "platform/random.h"

namespace {

TEST(CoreCommands, RandomSequenceIsTheSharedGenerator) {
  SeedRandom(12345);
  uint32_t x = 12345;
  for (int i = 0; i < 20; ++i) {
    x = x * 214013u + 2531011u;
    int32_t expected = static_cast<int32_t>((x >> 16) & 0x7FFF) % 101;
    EXPECT_EQ(RandomInteger(100), expected) << i;
  }
  SeedRandom(7);
  int32_t first = RandomInteger(1000);
  SeedRandom(7);
  EXPECT_EQ(RandomInteger(1000), first);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(RandomInteger(0), 0);
    EXPECT_EQ(RandomInteger(-5), 0);
    int32_t bit = RandomInteger(1);
    EXPECT_TRUE(bit == 0 || bit == 1);
  }
  EXPECT_EQ(RandomLarge(0), 0);
  EXPECT_EQ(RandomLarge(-3), 0);
}

TEST(CoreCommands, RandomLargeDrawsFromTheLargestFactorDown) {
  SeedRandom(99);
  uint32_t x = 99;
  auto draw = [&] {
    x = x * 214013u + 2531011u;
    return static_cast<int64_t>((x >> 16) & 0x7FFF);
  };
  int64_t sum = 1000 * draw();
  sum += 100 * draw();
  sum += 10 * draw();
  sum += draw();
  EXPECT_EQ(RandomLarge(5000), static_cast<int32_t>(sum % 5001));
  EXPECT_EQ(platform::RandomDrawCount(), 4u);
}

TEST(CoreCommands, AnglesAndEasing) {
  struct Case {
    float got, want;
  };
  const Case cases[] = {
      {WrapAngle(-10.0f), 350.0f},  {WrapAngle(725.0f), 5.0f},       {WrapAngle(360.0f), 0.0f},
      {WrapAngle(-30.0f), 330.0f},  {EaseAngle(10, 350, 2), 0.0f},   {EaseAngle(90, 0, 0.5f), 90.0f},
      {StepYByAngle(0, 90, 5), -5.0f}, {StepXByAngle(1, 90, 2), 3.0f}, {StepZByAngle(0, 0, 4), 4.0f},
      {CurveValue(10, 0, 0.5f), 10.0f}, {CurveValue(10, 0, 4), 2.5f},  {Atan2Degrees(1, 0), 90.0f},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_NEAR(cases[i].got, cases[i].want, 1e-4f) << "case " << i;
  EXPECT_EQ(Truncate(-2.9f), -2);
  EXPECT_TRUE(std::isfinite(WrapAngle(1e30f)));
}

}  // namespace
