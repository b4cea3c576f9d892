// The production-mix and research-weight reviews.
#include <cstring>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/reviews.h"
#include "game/data/calendar.h"
#include "weights_fixture.h"

namespace weightstest {
namespace {

using namespace game::ai;

class ReviewsTest : public WeightsTest {
 protected:
  void ClassRow(int32_t nation, int32_t k, const char* name, int32_t level, int32_t progress) {
    std::snprintf(ResearchClassTable[nation][k].Class, sizeof ResearchClassTable[nation][k].Class, "%s", name);
    ResearchClassTable[nation][k].level = level;
    ResearchClassTable[nation][k].progress = progress;
  }
};

TEST_F(ReviewsTest, StepRule) {
  struct Case {
    int32_t value;
    double target;
    int direction;  // +1 up, -1 down, 0 no step
  };
  const Case cases[] = {{100, 110, 0}, {100, 91, 0}, {100, 111, +1}, {100, 90, -1}, {10, 1, -1}, {1000, 5000, +1},
                        {5, 5, 0}};
  for (const Case& c : cases) {
    const std::vector<int32_t> draws = Draws(21, {3, 1000, 32767});
    SeedRandom(21);
    int32_t v = c.value;
    StepTowardTarget(v, c.target);
    int32_t expected = c.value + c.direction * draws[0];
    if (c.direction != 0 && draws[1] == 1) expected = v;  // redrawn
    EXPECT_EQ(v, std::clamp(expected, 10, 1000)) << c.value << " -> " << c.target;
    // A step draws twice, no step not at all.
    const int32_t next = RandomInteger(32767);
    EXPECT_EQ(next, c.direction != 0 ? draws[2] : Draws(21, {32767})[0]);
  }
}

TEST_F(ReviewsTest, OpposingSide) {
  struct Case {
    int32_t member, tendency, side;
  };
  for (const Case& c : {Case{2, 0, 1}, Case{1, 0, 2}, Case{0, 100, 1}, Case{0, -100, 2}, Case{0, 50, 0}}) {
    SideTable[3].member = c.member;
    SideTable[3].tendency = c.tendency;
    EXPECT_EQ(OpposingSide(3), c.side);
  }
}

TEST_F(ReviewsTest, ResearchClassesByNameAndDate) {
  SideTable[0].member = 1;
  SideTable[1].member = 2;
  SideTable[2].member = 2;
  ClassRow(0, 0, "Buildings", 1940, 2);   // date 14
  ClassRow(1, 0, "Buildings", 1941, 6);   // date 30
  ClassRow(2, 0, "Buildings", 1940, 10);  // date 22: opposing average 26
  ClassRow(0, 1, "Rockets", 1940, 2);     // not a class that is reviewed
  ClassRow(0, 2, "Weapons", 0, 2);        // not researched
  for (int k = 0; k < 8; ++k) AIResearchWeightTable[0][k] = 500;
  const std::vector<int32_t> draws = Draws(5, {3, 1000});
  SeedRandom(5);
  ReviewResearchWeights(0, 1);
  if (draws[1] != 1) { EXPECT_EQ(AIResearchWeightTable[0][0], 500 + draws[0]); }
  EXPECT_EQ(AIResearchWeightTable[0][1], 500);
  EXPECT_EQ(AIResearchWeightTable[0][2], 500);

  // Within 10 %: no step; a human nation is not reviewed at all.
  ClassRow(0, 0, "Buildings", 1941, 3);  // date 27
  AIResearchWeightTable[0][0] = 500;
  ReviewResearchWeights(0, 1);
  EXPECT_EQ(AIResearchWeightTable[0][0], 500);
  ClassRow(0, 0, "Buildings", 1939, 1);
  NationTable[0].playerControl = 1;
  ReviewResearchWeights(0, 1);
  ReviewProductionMix(0, 1);
  EXPECT_EQ(AIResearchWeightTable[0][0], 500);
  // No nation on the opposing side: no step.
  NationTable[0].playerControl = 0;
  SideTable[1].member = SideTable[2].member = 0;
  ReviewResearchWeights(0, 1);
  EXPECT_EQ(AIResearchWeightTable[0][0], 500);
}

TEST_F(ReviewsTest, ResearchByUnitsComparesWinsPerLoss) {
  SideTable[0].member = 1;
  SideTable[1].member = 2;
  TurnYear = 1942;
  TurnMonth = 6;
  auto unit = [](int32_t t, int32_t nation, int32_t year, int32_t month, int32_t win, int32_t loss) {
    UnitTypeTable[t].CostsPP = 10;
    UnitTypeTable[t].nation = nation;
    UnitTypeTable[t].researchLevel = year;
    UnitTypeTable[t].researchMonth = month;
    std::strcpy(UnitTypeTable[t].researchClass, "Fighters");
    UnitTypeRatingTable[0][t][8] = win;
    UnitTypeRatingTable[0][t][10] = loss;
  };
  unit(1, 0, 1942, 6, 10, 10);    // own: 1.0
  unit(2, 1, 1943, 1, 30, 10);    // opposing: 3.0
  unit(3, 1, 1942, 5, 0, 100);    // before the date: not counted
  unit(4, -1, 1944, 1, 0, 100);   // no nation: neither
  ClassRow(0, 4, "Fighters", 1, 1);
  AIResearchWeightTable[0][4] = 1000;
  ReviewResearchWeights(0, 0);
  EXPECT_EQ(AIResearchWeightTable[0][4], 1000);  // stepped up, held at 1000
  AIResearchWeightTable[0][4] = 8;
  UnitTypeRatingTable[0][2][8] = 1;  // opposing 0.1: down, held at 10
  ReviewResearchByUnits(4, 0, 0, "Fighters");
  EXPECT_EQ(AIResearchWeightTable[0][4], 10);
  // No own loss points: nothing to compare.
  UnitTypeRatingTable[0][1][10] = 0;
  AIResearchWeightTable[0][4] = 8;
  ReviewResearchByUnits(4, 0, 0, "Fighters");
  EXPECT_EQ(AIResearchWeightTable[0][4], 8);
}

TEST_F(ReviewsTest, ProductionMixFollowsTheBattleShares) {
  // Land battles only, land units only: each land type's target is ten times
  // its value over the average value of the land types.
  Province(0, 1, 0);
  AIProvinceWeightTable[0][0][2] = 3;
  AIProvinceWeightTable[0][0][3] = 1;
  UnitSlotTable[0][0][0] = UnitSlot{};
  UnitSlotTable[0][0][0].nation = 0;
  UnitSlotTable[0][0][0].unitType = 1;
  UnitSlotTable[0][0][0].numbers = 4;
  UnitSlotTable[0][0][0].markerObject = 1;
  Type(1, 1, 0);
  Type(2, 1, -1);
  Type(3, 1, 7);  // another nation's type: not reviewed
  UnitTypeTable[3].categoryCode = 0;
  for (int t : {1, 2, 3}) {
    for (int k = 0; k < 6; ++k) UnitTypeRatingTable[0][t][k] = 0;
    UnitTypeRatingTable[0][t][7] = 500;
  }
  UnitTypeRatingTable[0][1][0] = 300;  // value 30
  UnitTypeRatingTable[0][2][0] = 100;  // value 10: average 20
  // Targets 15 and 5: both far below 500, both step down.
  const std::vector<int32_t> draws = Draws(8, {3, 1000, 3, 1000});
  SeedRandom(8);
  ReviewProductionMix(0, 1);
  if (draws[1] != 1) { EXPECT_EQ(UnitTypeRatingTable[0][1][7], 500 - draws[0]); }
  if (draws[3] != 1) { EXPECT_EQ(UnitTypeRatingTable[0][2][7], 500 - draws[2]); }
  EXPECT_EQ(UnitTypeRatingTable[0][3][7], 500);
  // Target 15 against 14 and 5 against 5: no step.
  UnitTypeRatingTable[0][1][7] = 14;
  UnitTypeRatingTable[0][2][7] = 5;  // but held at 10 by the limits
  ReviewProductionMix(0, 1);
  EXPECT_EQ(UnitTypeRatingTable[0][1][7], 14);
  EXPECT_EQ(UnitTypeRatingTable[0][2][7], 10);
  // No battles in the counters: no review.
  AIProvinceWeightTable[0][0][2] = AIProvinceWeightTable[0][0][3] = 0;
  UnitTypeRatingTable[0][2][7] = 5;
  ReviewProductionMix(0, 1);
  EXPECT_EQ(UnitTypeRatingTable[0][2][7], 5);
}

}  // namespace
}  // namespace weightstest
