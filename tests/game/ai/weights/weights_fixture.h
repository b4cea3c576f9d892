#pragma once
// Cleared tables for the weight-set tests, helpers to lay out provinces,
// cities and unit types, and a data folder of the test's own for the files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/data/learning.h"
#include "game/data/tables.h"

namespace weightstest {

using namespace game::data;

class WeightsTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Province p on the map; terrain 0 sea, 1 land.
  void Province(int32_t p, int32_t terrain, int32_t holder);
  void Link(int32_t a, int32_t b);
  // City c of province p (in its first free city place).
  void City(int32_t c, int32_t p, int32_t vp, int32_t holder, int32_t homeNation = -1);
  // Every fitness row of the nation: fitness and aggressiveness.
  void Sets(int32_t nation, int32_t fitness, int32_t aggressiveness);
  // The turn at the scenario's start date.
  void AtStart();
  // A unit type that can be bought.
  void Type(int32_t t, int32_t unitClass, int32_t nation = -1);
};

// The values RandomInteger gives for the bounds after SeedRandom(seed).
std::vector<int32_t> Draws(int32_t seed, const std::vector<int32_t>& bounds);

}  // namespace weightstest
