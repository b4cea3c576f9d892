// The rules on the shipped sample map: every province a stack may enter is
// one the search reached within its movement points, and the stacks lit for a
// target are those whose own search reaches it.
#include "game/units/path_search.h"
#include "game/units/selection.h"
#include "game/units/units_in_reach.h"
#include "sample_scenario.h"
#include "unit_fixture.h"

namespace unittest {
namespace {

using namespace game::units;

class SampleScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LoadSampleScenario(scene_)) GTEST_SKIP() << "the sample scenario is not there";
  }
  void TearDown() override { UnloadSampleScenario(); }
  RecordingMapScene scene_;
};

TEST_F(SampleScenario, SelectedStacksMarkOnlyWhatTheirSearchReached) {
  PhaseCode = 51;  // any stack may be selected
  int stacks = 0, marks = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (ProvinceTable[p].markerObject <= 0) continue;
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& s = UnitSlotTable[p][0][k];
      if (s.numbers <= 0 || s.carriedBy >= 0 || s.unitType < 0) continue;
      const UnitTypeRecord& type = UnitTypeTable[s.unitType];
      ++stacks;
      SelectUnitSlot(p, 0, k);
      for (int32_t i = 0; i < kProvinceCount; ++i) {
        const ProvinceRecord& t = ProvinceTable[i];
        if (i == p || t.reachMark == 0) continue;
        ++marks;
        ASSERT_GT(t.markerObject, 0);
        if (t.terrain != 0) {
          EXPECT_TRUE(t.control >= 0 && t.control < kMajorCount) << i;
          EXPECT_LE(t.reachMark, std::max(1, type.movementPoints)) << p << " -> " << i;
          EXPECT_GE(t.searchSteps, 1) << i;
        }
      }
    }
  }
  EXPECT_GT(stacks, 10);
  EXPECT_GT(marks, stacks);
}

TEST_F(SampleScenario, LitStacksAreThoseInReachOfTheTarget) {
  int lit = 0;
  for (int32_t target = 0; target < kProvinceCount; target += 7) {
    if (ProvinceTable[target].markerObject <= 0) continue;
    const int32_t nation = ProvinceTable[target].control;
    if (nation < 0 || nation >= kMajorCount) continue;
    MarkUnitsInReach(target, nation, 1, 0, 0, 1);
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& s = UnitSlotTable[p][0][k];
        if (!s.active) continue;
        ++lit;
        EXPECT_EQ(s.nation, nation);
        EXPECT_GT(s.markerObject, 0);
      }
  }
  // The sample's stacks have no plates until the map makes them: none is lit.
  EXPECT_EQ(lit, 0);
  // With plates, a stack standing on the target is always in reach.
  int onTarget = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t k = 0; k < kSlotCount; ++k)
      if (UnitSlotTable[p][0][k].numbers > 0) UnitSlotTable[p][0][k].markerObject = 5000 + p * 16 + k;
  for (int32_t target = 0; target < kProvinceCount; ++target) {
    const int32_t nation = ProvinceTable[target].control;
    if (ProvinceTable[target].markerObject <= 0 || nation < 0 || nation >= kMajorCount) continue;
    MarkUnitsInReach(target, nation, 1, 0, 0, 1);
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& s = UnitSlotTable[target][0][k];
      if (s.numbers <= 0 || s.nation != nation || s.unitType < 0) continue;
      const char* m = UnitTypeTable[s.unitType].movementTyp;
      const bool grouped = !std::strcmp(m, "Air") || !std::strcmp(m, "Ship") || !std::strcmp(m, "Sub") ||
                           !std::strcmp(m, "Foot") || !std::strcmp(m, "Horse") || !std::strcmp(m, "Mech") ||
                           !std::strcmp(m, "Mot");
      if (!grouped || ProvinceTable[target].terrain == 0) continue;
      // The start's own terrain time may push its cost out of a small range.
      if (TruncateCost(-GetTerrainMoveCost(target, m, 1)) > UnitTypeTable[s.unitType].movementPoints) continue;
      EXPECT_EQ(s.active, 1) << target << " slot " << k << " " << m;
      ++onTarget;
    }
  }
  EXPECT_GT(onTarget, 0);
}

}  // namespace
}  // namespace unittest
