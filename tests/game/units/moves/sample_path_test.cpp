// The path step on the shipped sample map: for every stack and every goal the
// result is -1 or a province of the rebuilt path, the path up to it is a chain
// of links, and the result lies within the stack's range.
#include "game/units/path_search.h"
#include "game/units/stack_movement.h"
#include "sample_scenario.h"
#include "unit_fixture.h"

namespace unittest {
namespace {

using namespace game::units;

class SamplePathStep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LoadSampleScenario(scene_)) GTEST_FAIL() << "the sample scenario is not there";
  }
  void TearDown() override { UnloadSampleScenario(); }
  RecordingMapScene scene_;
};

bool Linked(int32_t a, int32_t b) {
  for (const PathRecord& l : PathTable[a])
    if (l.distance > 0 && l.province == b) return true;
  return false;
}

TEST_F(SamplePathStep, ResultsLieOnAChainOfLinksWithinRange) {
  PhaseCode = 8;
  int stacks = 0, reached = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (ProvinceTable[p].markerObject <= 0) continue;
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& s = UnitSlotTable[p][0][k];
      if (s.numbers <= 0 || s.carriedBy >= 0 || s.unitType < 0 || s.unitType >= kUnitTypeCount) continue;
      ++stacks;
      const UnitTypeRecord& type = UnitTypeTable[s.unitType];
      for (int32_t goal = 0; goal < kProvinceCount; ++goal) {
        if (goal == p || ProvinceTable[goal].markerObject <= 0) continue;
        const int32_t r = GetNextPathStep(p, goal, s.unitType, 0, k);
        if (r < 0) continue;
        ++reached;
        ASSERT_EQ(MovePath[0], p);
        int32_t i = 1;
        while (i < kMovePathLength && MovePath[i] >= 0 && MovePath[i - 1] != r) {
          ASSERT_TRUE(Linked(MovePath[i - 1], MovePath[i])) << p << " -> " << goal << " at " << i;
          ++i;
        }
        ASSERT_EQ(MovePath[i - 1], r) << p << " -> " << goal;
        const int32_t cost = move_detail::ClassCost(r, type.movementCode);
        if (cost > -10) { EXPECT_LE(cost, type.movementPoints) << p << " -> " << goal; }
      }
    }
  }
  EXPECT_GT(stacks, 0);
  EXPECT_GT(reached, 0);
}

}  // namespace
}  // namespace unittest
