// The fitness band, the draw of a set, the war advantage, the monthly
// decision and the review of a set.
#include <algorithm>
#include <climits>
#include <set>

#include "engine/commands/core.h"
#include "game/ai/weight_sets.h"
#include "game/data/calendar.h"
#include "game/data/running_game.h"
#include "weights_fixture.h"

namespace weightstest {
namespace {

using namespace game::ai;

class BandTest : public WeightsTest {};

TEST_F(BandTest, FreshNationRemakesAndPicksTheFirstSet) {
  for (int p = 0; p < 4; ++p) Province(p, 1, p % 2 == 0 ? 0 : 5);
  Link(0, 1);
  City(0, 0, 10, 0);
  City(1, 1, 30, 5);
  Type(1, 1);
  UnitTypeTable[1].softAttack = 5;
  Sets(0, 0, 50);
  const WeightSetBand band = ComputeFitnessBand(0, 1);
  EXPECT_EQ(band.upper, 1000);
  EXPECT_EQ(band.lower, 0);
  EXPECT_EQ(SharedScratch.words[0], 0);
  EXPECT_EQ(SharedScratch.words[1], 1000);
  EXPECT_EQ(PickWeightSet(0, band.lower, band.upper, 1), 0);
  EXPECT_EQ(FitnessTable[0][0][0], 500);
  EXPECT_TRUE(WeightSetPassesFilter(0, 0, 1));
  EXPECT_GE(FitnessTable[0][0][7], 50);
  EXPECT_LE(FitnessTable[0][0][7], 80);
  // The set was made: its province weights and ratings are filled.
  int32_t largest = 0, smallest = 1000;
  for (int p = 0; p < kProvinceCount; ++p)
    for (int k : {0, 1}) {
      largest = std::max(largest, AIProvinceWeightTable[0][p][k]);
      smallest = std::min(smallest, AIProvinceWeightTable[0][p][k]);
    }
  EXPECT_EQ(largest, 1000);
  EXPECT_EQ(smallest, 10);
  EXPECT_GT(UnitTypeRatingTable[0][1][0], 0);
  for (int s = 1; s < kWeightSetCount; ++s) EXPECT_EQ(FitnessTable[0][s][0], 0);
}

TEST_F(BandTest, TooFewPassingSetsRunEveryTry) {
  Sets(0, 2000, 20);
  for (int s = 0; s < 32; ++s) FitnessTable[0][s][7] = 50;
  const WeightSetBand band = ComputeFitnessBand(0, 1);
  EXPECT_EQ(band.lower, 2000 - 100000);
  EXPECT_EQ(band.upper, 2000);
  // One more passing set is enough: the band stops at the average.
  FitnessTable[0][99][7] = 60;
  EXPECT_EQ(ComputeFitnessBand(0, 1).lower, 2000);
}

// The band's lower end starts at the average fitness and drops by 10 a try
// until 33 passing sets lie in it; 67 sets never pass (aggressiveness 20 in
// war), 32 pass at 2100 and the last passing one decides.
TEST_F(BandTest, TheLowerEndDropsUntilTheThirtyThirdPassingSet) {
  struct Case {
    const char* what;
    int32_t last;   // fitness of the 33rd passing set
    int32_t lower;  // the band's lower end
  };
  const Case cases[] = {
      // Average 2029 (202,900 / 100): 33 tries of 10 reach 1699.
      {"a few tries", 1700, 1699},
      // Exactly on a try's end: that try stops.
      {"on a try's end", 1739, 1739},
      // Average 2033: every passing set is in the band at once.
      {"in the band at once", 2100, 2033},
      // Average 12: 10,000 tries end 100,000 below it, short of the set.
      {"out of tries", -200000, 12 - 100000},
  };
  for (const Case& c : cases) {
    Sets(0, 2000, 20);
    for (int s = 0; s < 32; ++s) {
      FitnessTable[0][s][0] = 2100;
      FitnessTable[0][s][7] = 60;
    }
    FitnessTable[0][32][0] = c.last;
    FitnessTable[0][32][7] = 60;
    const WeightSetBand band = ComputeFitnessBand(0, 1);
    EXPECT_EQ(band.lower, c.lower) << c.what;
    EXPECT_EQ(band.upper, 2100) << c.what;
  }
  // Near the smallest fitness the lower end stops at the smallest value.
  Sets(0, INT32_MIN + 5, 20);
  EXPECT_EQ(ComputeFitnessBand(0, 1).lower, INT32_MIN);
}

TEST_F(BandTest, FilterByDateAndWarFlag) {
  struct Case {
    bool atStart;
    int32_t nationAggression, setAggression;
    uint8_t war;
    bool passes;
  };
  const Case cases[] = {
      {true, 30, 40, 0, true},  {true, 30, 41, 1, false}, {true, 30, 20, 1, true}, {true, 30, 19, 0, false},
      {true, 60, 60, 0, true},  {false, 30, 46, 1, true}, {false, 30, 45, 1, false}, {false, 30, 54, 0, true},
      {false, 30, 55, 0, false},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.atStart) AtStart();
    NationAdminTable[0].aggressiveness = c.nationAggression;
    FitnessTable[0][3][7] = c.setAggression;
    EXPECT_EQ(WeightSetPassesFilter(0, 3, c.war), c.passes)
        << c.atStart << " " << c.nationAggression << " " << c.setAggression << " " << int(c.war);
  }
}

TEST_F(BandTest, LargeFitnessSumsReachTheLastSets) {
  Sets(0, 5000, 50);
  const WeightSetBand band = ComputeFitnessBand(0, 1);
  EXPECT_EQ(band.lower, 5000);
  std::set<int32_t> picked;
  for (int seed = 1; seed <= 400; ++seed) {
    SeedRandom(seed);
    picked.insert(PickWeightSet(0, band.lower, band.upper, 1));
  }
  // A single 15-bit draw never passes the seventh set (7 x 5000 > 32767).
  EXPECT_GE(*picked.rbegin(), 90);
  EXPECT_GT(picked.size(), 60u);
}

TEST_F(BandTest, PickFollowsTheRunningSum) {
  Sets(0, 0, 50);
  FitnessTable[0][4][0] = 3000;
  FitnessTable[0][9][0] = 1000;
  // e is drawn from 0..4000; sets with fitness 0 before set 4 are taken at e = 0.
  for (int seed = 1; seed <= 50; ++seed) {
    const int32_t e = Draws(seed, {4000})[0];
    SeedRandom(seed);
    const int32_t expected = e == 0 ? 0 : e <= 3000 ? 4 : 9;
    EXPECT_EQ(PickWeightSet(0, 0, 5000, 1), expected) << seed;
  }
  // Nothing qualifies: the weakest set (the first, all being at the top) is
  // given the band's middle and taken.
  Sets(0, 20000, 50);
  EXPECT_EQ(PickWeightSet(0, 0, 5000, 1), 0);
  EXPECT_EQ(FitnessTable[0][0][0], 2500);
}

TEST_F(BandTest, WarAdvantage) {
  AtStart();
  NationAdminTable[0].aggressiveness = 50;
  EXPECT_EQ(HasWarAdvantage(0), 1);
  NationAdminTable[0].aggressiveness = 49;
  EXPECT_EQ(HasWarAdvantage(0), 0);
  TurnYear = 1941;
  NationAdminTable[0].aggressiveness = 90;
  EXPECT_EQ(HasWarAdvantage(0), 0);  // no enemy provinces: both sums 0
  EXPECT_EQ(HasWarAdvantage(12), 0);
}

TEST_F(BandTest, FallingCityValueForcesANewPick) {
  Sets(0, 5000, 40);
  NationAdminTable[0].weightSet = 7;
  NationAdminTable[0].cityValueAtPick = 100;  // the nation now holds nothing
  NationAdminTable[0].scoreSincePick = 12.0f;
  DecideWeightSetChange(0);
  EXPECT_EQ(NationAdminTable[0].cityValueAtPick, 0);
  EXPECT_EQ(NationAdminTable[0].scoreSincePick, 0.0f);
  EXPECT_GE(NationAdminTable[0].weightSet, 0);
  EXPECT_LT(NationAdminTable[0].weightSet, 100);
}

TEST_F(BandTest, AFittingSetIsUsuallyKept) {
  Sets(0, 5000, 40);
  int kept = 0;
  for (int seed = 1; seed <= 100; ++seed) {
    SeedRandom(seed);
    NationAdminTable[0].weightSet = 7;
    NationAdminTable[0].cityValueAtPick = 0;
    DecideWeightSetChange(0);
    kept += NationAdminTable[0].weightSet == 7;
  }
  // Only the 1 in 100 chance changes it.
  EXPECT_GE(kept, 90);
  EXPECT_LT(kept, 100 + 1);
}

// ---- Review ---------------------------------------------------------------

class ReviewTest : public WeightsTest {
 protected:
  void SetUp() override {
    WeightsTest::SetUp();
    Sets(0, 5000, 50);
    NationAdminTable[0].weightSet = 3;
  }
  int32_t* Row() { return FitnessTable[0][3]; }
};

TEST_F(ReviewTest, SuccessBonusByMonthsLeft) {
  struct Case {
    int32_t month, year, b;
  };
  for (const Case& c : {Case{5, 1945, 1}, Case{4, 1945, 2}, Case{9, 1943, 20}, Case{1, 1940, 20}}) {
    SetUp();
    TurnMonth = c.month;
    TurnYear = c.year;
    const int32_t draw = Draws(5, {10})[0];
    SeedRandom(5);
    ReviewWeightSet(0, 1);
    EXPECT_EQ(Row()[0], 5000 + c.b * draw + 10 * c.b) << c.month << "/" << c.year;
    EXPECT_EQ(Row()[4], 1);
    EXPECT_EQ(Row()[1], 1);
  }
  // Failure takes it away; an unknown mode is a plain review.
  SetUp();
  TurnMonth = 5;
  TurnYear = 1945;
  const int32_t draw = Draws(6, {10})[0];
  SeedRandom(6);
  ReviewWeightSet(0, 2);
  EXPECT_EQ(Row()[0], 5000 - draw - 10);
  ReviewWeightSet(0, -1);
  EXPECT_EQ(Row()[0], 5000 - draw - 10);
  EXPECT_EQ(Row()[4], 0);
}

TEST_F(ReviewTest, CityPointsAgainstAverageAndReference) {
  Province(0, 1, 0);
  City(0, 0, 40, 0);
  City(1, 0, 25, 5);  // not held: does not count
  Row()[1] = 4;
  Row()[2] = 4 * 30;  // average 30
  Row()[3] = 50;      // reference above what is held
  Row()[9] = Row()[11] = 10;  // the reference sums of the one province
  ReviewWeightSet(0, 0);
  EXPECT_EQ(Row()[0], 5000 + 1 - 1);
  EXPECT_EQ(Row()[1], 5);
  EXPECT_EQ(Row()[2], 160);
}

TEST_F(ReviewTest, HundredthReviewKeepsTheAverageAsTenSamples) {
  Row()[1] = 99;
  Row()[2] = 99 * 50;
  ReviewWeightSet(0, 0);
  EXPECT_EQ(Row()[1], 10);
  EXPECT_EQ(Row()[2], 4950 * 10 / 100);
}

TEST_F(ReviewTest, FitnessBelowThousandRemakesTheProvinceWeights) {
  Province(0, 1, 0);
  Province(1, 1, 5);
  City(0, 1, 40, 5);
  for (int32_t fitness : {999, 1000}) {
    Row()[0] = fitness;
    Row()[9] = 2000;  // reference sums that the weights keep
    Row()[11] = 2000;
    for (int p : {0, 1}) {
      AIProvinceWeightTable[0][p][0] = 500;
      AIProvinceWeightTable[0][p][1] = 500;
      AIProvinceWeightTable[0][p][2] = 3;
    }
    ReviewWeightSet(0, 0);
    if (fitness == 999) {
      EXPECT_EQ(AIProvinceWeightTable[0][0][2], 0);  // counters cleared
      EXPECT_EQ(AIProvinceWeightTable[0][0][0], 1000);  // renormalised
      EXPECT_EQ(Row()[9], 2 * 1000 + 158 * 10);
    } else {
      EXPECT_EQ(AIProvinceWeightTable[0][0][2], 3);
      EXPECT_EQ(Row()[0], 1000);
    }
  }
}

TEST_F(ReviewTest, DriftingSumsGiveAFreshSet) {
  Province(0, 1, 0);
  Type(1, 1, 0);
  UnitTypeTable[1].softAttack = 4;
  for (int k = 0; k < 8; ++k) UnitTypeRatingTable[0][1][k] = 500;
  LearningWeightTable[0][3][0] = 500;  // the rating sum now
  LearningWeightTable[0][3][1] = 7;
  AIProvinceWeightTable[0][0][0] = AIProvinceWeightTable[0][0][1] = 500;
  struct Case {
    int32_t refAttack, refDefence, ratingRef;
    bool fresh;
  };
  const Case cases[] = {{500, 500, 500, false}, {167, 167, 167, false}, {166, 500, 500, true},
                        {500, 1600, 500, true}, {500, 500, 1600, true}, {500, 500, 166, true}};
  for (const Case& c : cases) {
    Row()[0] = 5000;
    Row()[1] = 4;
    Row()[9] = c.refAttack;
    Row()[11] = c.refDefence;
    LearningWeightTable[0][3][0] = c.ratingRef;
    LearningWeightTable[0][3][1] = 7;
    for (int k = 0; k < 8; ++k) UnitTypeRatingTable[0][1][k] = 500;
    ReviewWeightSet(0, 0);
    if (c.fresh) {
      EXPECT_EQ(Row()[1], 0) << c.refAttack << " " << c.refDefence << " " << c.ratingRef;
      EXPECT_EQ(LearningWeightTable[0][3][1], 0);
      EXPECT_GE(Row()[0], 2250);
      EXPECT_LE(Row()[0], 6750);
    } else {
      EXPECT_EQ(Row()[1], 5) << c.refAttack << " " << c.refDefence << " " << c.ratingRef;
      EXPECT_EQ(Row()[0], 5000);
      EXPECT_EQ(LearningWeightTable[0][3][1], 7);
    }
  }
}

TEST_F(ReviewTest, LimitsAndWhoIsReviewed) {
  Province(0, 1, 0);
  Type(1, 1, 0);
  for (int k = 0; k < 8; ++k) UnitTypeRatingTable[0][1][k] = 125;
  UnitTypeRatingTable[0][1][0] = 5;
  UnitTypeRatingTable[0][1][6] = 2000;
  LearningWeightTable[0][3][0] = 300;
  AINationLearnedValue[0] = 5000;
  ResearchClassTable[0][2] = {};
  ResearchClassTable[0][2].level = 1;
  ResearchClassTable[0][2].progress = 1;
  AIResearchWeightTable[0][2] = 3;
  AIResearchWeightTable[0][4] = 3;  // its class is not researched: kept
  AIProvinceWeightTable[0][0][0] = 5;
  AIProvinceWeightTable[0][0][1] = 4000;
  Row()[9] = 10;
  Row()[11] = 1000;
  Row()[7] = 95;
  ReviewWeightSet(0, 0);
  EXPECT_EQ(UnitTypeRatingTable[0][1][0], 10);
  EXPECT_EQ(UnitTypeRatingTable[0][1][6], 2000);
  EXPECT_EQ(AINationLearnedValue[0], 1000);
  EXPECT_EQ(AIResearchWeightTable[0][2], 10);
  EXPECT_EQ(AIResearchWeightTable[0][4], 3);
  EXPECT_EQ(AIProvinceWeightTable[0][0][0], 10);
  EXPECT_EQ(AIProvinceWeightTable[0][0][1], 1000);
  EXPECT_GE(Row()[7], 30);
  EXPECT_LE(Row()[7], 70);

  // A human nation, a nation without a set and a nation out of range are left alone.
  Row()[1] = 0;
  NationTable[0].playerControl = 1;
  ReviewWeightSet(0, 0);
  NationTable[0].playerControl = 0;
  NationAdminTable[0].weightSet = 100;
  ReviewWeightSet(0, 1);
  ReviewWeightSet(10, 0);
  EXPECT_EQ(Row()[1], 0);
}

TEST_F(ReviewTest, ObjectiveCountersGrowWithATarget) {
  NationTable[0].supplyCenters[0] = {4, 7};
  NationTable[0].supplyCenters[1] = {4, -1};
  NationTable[0].supplyCenters[2] = {-1, 7};
  ObjectiveCounterTable[0][0] = 500;
  ObjectiveCounterTable[0][1] = 5;
  ObjectiveCounterTable[0][2] = 5;
  const int32_t draw = Draws(9, {3})[0];
  SeedRandom(9);
  ReviewWeightSet(0, 0);
  EXPECT_EQ(ObjectiveCounterTable[0][0], 500 + draw);
  EXPECT_EQ(ObjectiveCounterTable[0][1], 10);
  EXPECT_EQ(ObjectiveCounterTable[0][2], 5);
}

}  // namespace
}  // namespace weightstest
