/*
 * Checks the random, angle and easing commands against values recomputed in place or written out
 * as constants. The random tests draw from one shared generator, so each seeds it first; seeding
 * also restarts the draw count that some of them compare. Tests that recompute a sequence step a
 * local copy of the recurrence, which leaves that count alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/commands/core.h"
#include "platform/random.h"

namespace {

TEST(CoreCommands, RandomSequenceIsTheSharedGenerator) {
  SeedRandom(12345);
  uint32_t x = 12345;
  for (int i = 0; i < 20; ++i) {
    // The state steps before it is read and wraps modulo 2^32. Bits 16 to 30 form the draw, and
    // the modulus is 101 because the upper bound 100 is itself a possible result.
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
  // Separate statements fix which draw gets which factor; within one expression the order of the
  // calls would be unspecified.
  int64_t sum = 1000 * draw();
  sum += 100 * draw();
  sum += 10 * draw();
  sum += draw();
  EXPECT_EQ(RandomLarge(5000), static_cast<int32_t>(sum % 5001));
  EXPECT_EQ(platform::RandomDrawCount(), 4u);
}

// Values worked out from the generator's formula outside the program; a
// change to the generator or to how a range is cut shows here.
TEST(CoreCommands, RandomIntegerSequencesAfterASeed) {
  struct Case {
    uint32_t seed;
    int32_t n;
    std::vector<int32_t> want;
    uint64_t draws_per_value;
  };
  const Case cases[] = {
      // One draw up to 32767: the sequences every saved game relies on.
      {2024, 10, {4, 10, 7, 4, 6, 8, 10, 1, 4, 0}, 1},
      {2024, 32767, {6648, 4542, 2449, 13336, 12337, 29642}, 1},
      // Two draws above: (first x 32768 + second) mod (n + 1).
      {5, 32768, {28639, 12194, 3770}, 2},
      {31337, 1000000, {308349, 661610, 968390, 302695, 866}, 2},
      {31337, 2147483647, {133308482, 729662339, 429968819, 841303536}, 2},
  };
  for (const Case& c : cases) {
    SeedRandom(static_cast<int32_t>(c.seed));
    for (size_t i = 0; i < c.want.size(); ++i)
      EXPECT_EQ(RandomInteger(c.n), c.want[i]) << "n " << c.n << " draw " << i;
    // The count runs from the seeding above: five values at two draws each make 10.
    EXPECT_EQ(platform::RandomDrawCount(), c.want.size() * c.draws_per_value) << "n " << c.n;
  }
}

TEST(CoreCommands, RandomIntegerReachesTheTopOfALargeRange) {
  struct Case {
    int32_t n;
    int32_t reach;  // some draw must be above this
  };
  // Each reach lies above 32767, the most a single draw can give. Two draws give at most 32767 x
  // 32768 + 32767 = 1073741823, so the last row asks for about three quarters of that and not for
  // a value near n.
  const Case cases[] = {{1000000, 900000}, {40000, 36000}, {2147483647, 0x30000000}};
  for (const Case& c : cases) {
    SeedRandom(77);
    int32_t top = -1;
    for (int i = 0; i < 3000; ++i) {
      const int32_t v = RandomInteger(c.n);
      ASSERT_GE(v, 0) << "n " << c.n;
      ASSERT_LE(v, c.n) << "n " << c.n;
      top = std::max(top, v);
    }
    EXPECT_GT(top, c.reach) << "n " << c.n;
  }
}

// Each factor joins above its threshold, drawn from the largest factor down.
TEST(CoreCommands, RandomLargeOnBothSidesOfEachFactor) {
  // Seed 424242 draws 9178, 3798, 6188, 29759 first.
  struct Case {
    int32_t n;
    int32_t want;
    uint64_t draws;
  };
  const Case cases[] = {
      {10, 4, 1},      // 9178 mod 11
      {11, 10, 2},     // (10 x 9178 + 3798) mod 12
      {100, 32, 2},    // (10 x 9178 + 3798) mod 101
      {101, 6, 3},     // (100 x 9178 + 10 x 3798 + 6188) mod 102
      {1000, 7, 3},    // (100 x 9178 + 10 x 3798 + 6188) mod 1001
      {1001, 179, 4},  // (1000 x 9178 + 100 x 3798 + 10 x 6188 + 29759) mod 1002
  };
  for (const Case& c : cases) {
    SeedRandom(424242);
    EXPECT_EQ(RandomLarge(c.n), c.want) << "n " << c.n;
    EXPECT_EQ(platform::RandomDrawCount(), c.draws) << "n " << c.n;
  }
  SeedRandom(1);
  for (int i = 0; i < 200; ++i) {
    // Here n + 1 no longer fits in int32_t, so a modulus formed in 32 bits would overflow.
    const int32_t v = RandomLarge(2147483647);
    ASSERT_GE(v, 0);
  }
}

TEST(CoreCommands, AnglesAndEasing) {
  struct Case {
    float got, want;
  };
  // Easing from 350 to 10 takes the short way across zero: half of 20 degrees lands on 360, which
  // wraps to 0. A divisor of 0.5 must stop at the target, where plain division would overshoot 90
  // to 180.
  const Case cases[] = {
      {WrapAngle(-10.0f), 350.0f},  {WrapAngle(725.0f), 5.0f},       {WrapAngle(360.0f), 0.0f},
      {WrapAngle(-30.0f), 330.0f},  {EaseAngle(10, 350, 2), 0.0f},   {EaseAngle(90, 0, 0.5f), 90.0f},
      {StepYByAngle(0, 90, 5), -5.0f}, {StepXByAngle(1, 90, 2), 3.0f}, {StepZByAngle(0, 0, 4), 4.0f},
      {CurveValue(10, 0, 0.5f), 10.0f}, {CurveValue(10, 0, 4), 2.5f},  {Atan2Degrees(1, 0), 90.0f},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
    EXPECT_NEAR(cases[i].got, cases[i].want, 1e-4f) << "case " << i;
  // Rounding goes toward zero; a floor would give -3.
  EXPECT_EQ(Truncate(-2.9f), -2);
  // At this size subtracting 360 leaves a float unchanged, so wrapping by repeated subtraction
  // would never finish.
  EXPECT_TRUE(std::isfinite(WrapAngle(1e30f)));
}

}  // namespace
