// Weight-set files, the making of sets and the estimators of fresh values.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/weight_files.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "weights_fixture.h"

namespace weightstest {
namespace {

using namespace game::ai;

// Runs the weight-set code against real files and seeded random draws. The file tests let
// SelectWeightSetFiles write a nation's fitness file and weight files, then change, delete or
// damage them, call it again and check what is loaded, made anew or kept beside. The other tests
// call the makers and estimators directly and compare the results with ranges, or with the same
// draws replayed from a seed. They share the small map that SetUp builds in global tables, so
// several loops over cases call SetUp again to start from a known state.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  platform::fs::ReadWholeFile(path, bytes);
  return bytes;
}

class FilesTest : public WeightsTest {
 protected:
  // The base SetUp has to come first, because the map is laid on top of the state it leaves.
  // Nation 2 holds provinces 0-2 and nation 4 holds 3-5.
  void SetUp() override {
    WeightsTest::SetUp();
    // Province 5 is the only sea province; its one link, to province 3, lets a test tell the sea
    // share of a neighbour's value from the land share.
    for (int p = 0; p < 6; ++p) Province(p, p == 5 ? 0 : 1, p < 3 ? 2 : 4);
    // -1 lies outside the 10 to 1000 that finished weights are held to, so an entry that was never
    // written shows up in the range checks.
    for (int p = 0; p < 6; ++p) AIProvinceWeightTable[2][p][0] = AIProvinceWeightTable[2][p][1] = -1;
    Link(0, 1);
    Link(1, 2);
    Link(3, 5);
    City(0, 0, 20, 2);
    City(1, 3, 50, 4, 4);
    Type(1, 1);
    UnitTypeTable[1].softAttack = 4;
    Type(2, 30);
    UnitTypeTable[2].airAttack = 6;
    // Only nations 2 and 4 are marked as offered; the tests use nation 3 as the one that must get
    // no files.
    PlayableNationTable[0][2] = 1;
    PlayableNationTable[0][4] = 1;
    NationTable[4].playerControl = 1;  // human: its sets are made, never loaded
    // The current set decides which weight file is loaded: the province and rating tables have
    // room for one set per nation, while the fitness table has a row for each set.
    NationAdminTable[2].weightSet = 17;
  }
};

// Starts with no files and expects the fitness file and every weight file for both offered
// nations, the human one included. It then removes one weight file to show that the others are not
// rewritten.
TEST_F(FilesTest, NationWithoutFilesGetsEverySetWritten) {
  SelectWeightSetFiles(0);
  for (int32_t n : {2, 4}) {
    EXPECT_TRUE(platform::fs::IsFile(FitnessFilePath(n)));
    for (int k = 0; k < kWeightSetCount; ++k) ASSERT_TRUE(platform::fs::IsFile(WeightFilePath(n, k))) << n << " " << k;
  }
  EXPECT_FALSE(platform::fs::IsFile(FitnessFilePath(3)));
  for (int k = 0; k < kWeightSetCount; ++k) {
    EXPECT_GE(FitnessTable[2][k][0], 2250);
    EXPECT_LE(FitnessTable[2][k][0], 6750);
  }
  // The fitness file holds every set as it stands after the last one was made.
  for (int32_t n : {2, 4}) {
    const std::vector<uint8_t> written = Bytes(FitnessFilePath(n));
    ASSERT_TRUE(WriteFitnessFile(n));
    EXPECT_EQ(Bytes(FitnessFilePath(n)), written) << n;
  }
  // Only a missing set is made again.
  const std::vector<uint8_t> set5 = Bytes(WeightFilePath(2, 5));
  const std::vector<uint8_t> set17 = Bytes(WeightFilePath(2, 17));
  ASSERT_TRUE(platform::fs::DeleteFile(WeightFilePath(2, 17)));
  // 7777 is above 6750, the highest fitness a fresh set can get, so it cannot be mistaken for the
  // value stored in the file.
  FitnessTable[2][5][0] = 7777;
  SelectWeightSetFiles(0);  // reads the fitness file, finds set 17 missing
  EXPECT_TRUE(platform::fs::IsFile(WeightFilePath(2, 17)));
  EXPECT_EQ(Bytes(WeightFilePath(2, 5)), set5);
  // The remade set takes new random draws, so its bytes differ from those of the deleted file.
  EXPECT_NE(Bytes(WeightFilePath(2, 17)), set17);
  EXPECT_NE(FitnessTable[2][5][0], 7777);  // back from the file
}

// A round trip: change values in memory, write them, clear the main tables, load again and compare
// with copies taken before the clearing.
TEST_F(FilesTest, MonthEndFilesGiveBackTheSameRowsAtTheNextStart) {
  SelectWeightSetFiles(0);
  // The month end writes the loaded set 17 as the game changed it.
  FitnessTable[2][5][0] = 4321;
  LearningWeightTable[2][17][6] = 12;
  AIProvinceWeightTable[2][1][0] = 777;
  UnitTypeRatingTable[2][1][8] = 9;
  AINationWeightTable[2][6][1] = 55;
  AINationLearnedValue[2] = 321;
  ObjectiveCounterTable[2][3] = 44;
  ASSERT_TRUE(WriteLearningFiles(0, 2, 17));
  // The copies are flat, so value k of set s is found at s * kFitnessValues + k. They must be
  // taken before the tables are cleared below.
  const auto fitness = std::vector<int32_t>(&FitnessTable[2][0][0], &FitnessTable[2][0][0] + 100 * kFitnessValues);
  const auto counters =
      std::vector<int32_t>(&LearningWeightTable[2][0][0], &LearningWeightTable[2][0][0] + 100 * kLearningWeightValues);
  const auto provinces = std::vector<int32_t>(&AIProvinceWeightTable[2][0][0],
                                              &AIProvinceWeightTable[2][0][0] + kProvinceCount * kProvinceWeightValues);
  const auto ratings = std::vector<int32_t>(&UnitTypeRatingTable[2][0][0],
                                            &UnitTypeRatingTable[2][0][0] + kUnitTypeCount * kUnitTypeRatingValues);
  // The next game starts with empty tables and loads the same set.
  std::memset(&FitnessTable, 0, sizeof FitnessTable);
  std::memset(&LearningWeightTable, 0, sizeof LearningWeightTable);
  std::memset(&AIProvinceWeightTable, 0, sizeof AIProvinceWeightTable);
  std::memset(&UnitTypeRatingTable, 0, sizeof UnitTypeRatingTable);
  std::memset(&AINationWeightTable, 0, sizeof AINationWeightTable);
  // NationAdminTable is not cleared, so set 17 is still current and its weight file is the one
  // read back into the province and rating tables.
  SelectWeightSetFiles(0);
  // Values 5 and 6 of a fitness row are not kept in the file.
  for (int s = 0; s < 100; ++s)
    for (int k = 0; k < kFitnessValues; ++k)
      if (k != 5 && k != 6) { EXPECT_EQ(FitnessTable[2][s][k], fitness[s * kFitnessValues + k]) << s << " " << k; }
  // The counters of every set must return, not just those of the loaded set 17.
  EXPECT_EQ(std::vector<int32_t>(&LearningWeightTable[2][0][0], &LearningWeightTable[2][0][0] + counters.size()),
            counters);
  EXPECT_EQ(std::vector<int32_t>(&AIProvinceWeightTable[2][0][0], &AIProvinceWeightTable[2][0][0] + provinces.size()),
            provinces);
  EXPECT_EQ(std::vector<int32_t>(&UnitTypeRatingTable[2][0][0], &UnitTypeRatingTable[2][0][0] + ratings.size()),
            ratings);
  EXPECT_EQ(AINationWeightTable[2][6][1], 55);
  EXPECT_EQ(AINationLearnedValue[2], 321);
  EXPECT_EQ(ObjectiveCounterTable[2][3], 44);
  EXPECT_EQ(NationAdminTable[2].weightSet, 17);
}

// Three bytes are too short for either kind of file. Each time the refused bytes must survive
// under .bad, a readable file must stand in their place and an error must be reported.
TEST_F(FilesTest, RefusedFilesAreKeptBeside) {
  SelectWeightSetFiles(0);
  const std::string fitness = FitnessFilePath(2);
  const std::vector<uint8_t> garbage = {1, 2, 3};
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(fitness, garbage));
  // With the weight files gone as well, every set has to be made again, which also gives the new
  // fitness file its rows.
  for (int k = 0; k < kWeightSetCount; ++k) platform::fs::DeleteFile(WeightFilePath(2, k));
  std::vector<platform::DataError> errors;
  platform::SetDataErrorCapture([&](const platform::DataError& e) { errors.push_back(e); });
  SelectWeightSetFiles(0);
  EXPECT_EQ(Bytes(fitness + ".bad"), garbage);
  EXPECT_TRUE(platform::fs::IsFile(fitness));
  EXPECT_EQ(ReadFitnessFile(fitness, 2), 1);
  EXPECT_FALSE(errors.empty());

  // A refused weight file is kept beside and its set made again.
  const std::string weight = WeightFilePath(2, 17);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(weight, garbage));
  errors.clear();
  SelectWeightSetFiles(0);
  // The capture refers to the local vector, so it is released before that vector goes out of
  // scope.
  platform::SetDataErrorCapture(nullptr);
  EXPECT_EQ(Bytes(weight + ".bad"), garbage);
  EXPECT_EQ(ReadWeightFile(weight, 2), 1);
  EXPECT_FALSE(errors.empty());
}

// A missing file is taken as missing: no report and nothing kept beside (a
// missing weight file is made again); a file that is there but empty is
// refused like any short one.
TEST_F(FilesTest, AMissingFileIsMadeAgainAndAnEmptyOneRefused) {
  struct Case {
    const char* name;
    bool weight;  // the weight file of the current set, else the fitness file
    bool empty;   // left empty, else deleted
  };
  const Case cases[] = {
      {"fitness file missing", false, false},
      {"weight file missing", true, false},
      {"fitness file empty", false, true},
      {"weight file empty", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the nation's files made afresh.
    platform::fs::DeleteFile(FitnessFilePath(2));
    for (int k = 0; k < kWeightSetCount; ++k) platform::fs::DeleteFile(WeightFilePath(2, k));
    SelectWeightSetFiles(0);
    const std::string path = c.weight ? WeightFilePath(2, NationAdminTable[2].weightSet) : FitnessFilePath(2);
    // A .bad file left from earlier would look like a refusal in this case, so it is removed
    // before the file is emptied or deleted.
    platform::fs::DeleteFile(path + ".bad");
    if (c.empty)
      ASSERT_TRUE(platform::fs::ReplaceWriteBytes(path, {}));
    else
      ASSERT_TRUE(platform::fs::DeleteFile(path));
    std::vector<platform::DataError> errors;
    platform::SetDataErrorCapture([&](const platform::DataError& e) { errors.push_back(e); });
    SelectWeightSetFiles(0);
    platform::SetDataErrorCapture(nullptr);
    // Refusal has two signs that must agree: an empty file leaves a .bad copy and at least one
    // error, a missing file leaves neither.
    EXPECT_EQ(platform::fs::IsFile(path + ".bad"), c.empty);
    EXPECT_EQ(errors.empty(), !c.empty);
    if (c.weight) EXPECT_EQ(ReadWeightFile(path, 2), 1);
  }
}

TEST_F(FilesTest, RebuildOnlyForOfferedNations) {
  RebuildWeightSet(2, 40);
  EXPECT_TRUE(platform::fs::IsFile(WeightFilePath(2, 40)));
  RebuildWeightSet(3, 40);
  // Sets run from 0 to 99, so 100 is the first number out of range and must not create a file even
  // for an offered nation.
  RebuildWeightSet(2, 100);
  EXPECT_FALSE(platform::fs::IsFile(WeightFilePath(3, 40)));
  EXPECT_FALSE(platform::fs::IsFile(WeightFilePath(2, 100)));
}

TEST_F(FilesTest, FreshSetRanges) {
  MakeWeightSet(2, 3);
  const int32_t* f = FitnessTable[2][3];
  EXPECT_GE(f[0], 2250);
  EXPECT_LE(f[0], 6750);
  EXPECT_GE(AINationLearnedValue[2], 100);
  EXPECT_LE(AINationLearnedValue[2], 350);
  // Each weight is 1000 times a factor of 0.3 to 0.8 in steps of a tenth, which leaves only the
  // six values 300, 400 and so on up to 800.
  for (int32_t w : AIResearchWeightTable[2]) {
    EXPECT_GE(w, 300);
    EXPECT_LE(w, 800);
    EXPECT_EQ(w % 100, 0);
  }
  int32_t largest = 0;
  for (int p = 0; p < kProvinceCount; ++p)
    for (int k : {0, 1}) {
      largest = std::max(largest, AIProvinceWeightTable[2][p][k]);
      EXPECT_GE(AIProvinceWeightTable[2][p][k], 10);
      EXPECT_LE(AIProvinceWeightTable[2][p][k], 1000);
    }
  // The weights are scaled so that the largest becomes exactly 1000; provinces worth nothing are
  // lifted to 10 and not left at 0.
  EXPECT_EQ(largest, 1000);
  int64_t attack = 0, defence = 0;
  for (const auto& w : AIProvinceWeightTable[2]) {
    attack += w[0];
    defence += w[1];
  }
  // Values 9 and 11 of the row are the reference sums that a later review compares with the
  // current sums. A sum of 500 against a reference of 167 keeps the set, against 166 it is more
  // than three times as large and the set is made afresh. The references must therefore match the
  // weights just made.
  EXPECT_EQ(f[9], attack);
  EXPECT_EQ(f[11], defence);
  EXPECT_EQ(f[3], 20);  // the city value it holds
  // Factors scale the largest city points of a province (50) by 0.3-0.8.
  EXPECT_GE(f[8], 15);
  // 0.3 x 50 = 15 and 0.8 x 50 = 40. The 50 points belong to a city of nation 4, so the largest
  // value is taken over all holders and not just the nation's own provinces.
  EXPECT_LE(f[8], 40);
}

TEST_F(FilesTest, NeighboursAddATenthAtSeaAndAQuarterOnLand) {
  // Weights drawn as trunc(factor x 1 x v) with the set's factors at 1.
  FitnessTable[2][0][0] = 500;  // not re-rowed: the factors stay
  FitnessTable[2][0][7] = 50;
  FitnessTable[2][0][8] = 1;
  FitnessTable[2][0][10] = 1;
  const int32_t v0 = ProvinceLearningValue(0, 2), v1 = ProvinceLearningValue(1, 2), v2 = ProvinceLearningValue(2, 2);
  const int32_t v3 = ProvinceLearningValue(3, 2), v5 = ProvinceLearningValue(5, 2);
  EXPECT_EQ(v0, 30);  // 20 x 1.5 for its holder
  // The city in province 3 gives its 50 points and 300 more for the last argument of its City
  // call. Nation 4 holds it, so nation 2 gets no holder's factor.
  EXPECT_EQ(v3, 350);
  EXPECT_EQ(v5, 0);
  // The shares use whole-number division. Province 1 has no value of its own and gets 30 / 4 = 7
  // from province 0; the sea province 5 gets 350 / 10 = 35 from province 3.
  const int32_t raw[6] = {v0 + v1 / 4, v1 + v0 / 4 + v2 / 4, v2 + v1 / 4, v3, 0, v5 + v3 / 10};
  std::vector<int32_t> bounds;
  // Two draws of 0 to 5 for each province, attack before defence. Province 4 is worth nothing but
  // still uses up its two, otherwise the draws of province 5 would be out of step.
  for (int p = 0; p < 6; ++p) bounds.insert(bounds.end(), {5, 5});
  const std::vector<int32_t> draws = Draws(3, bounds);
  int32_t attack[6], largest = 1;
  for (int p = 0; p < 6; ++p) {
    // A draw of 0 to 5 becomes a factor of 0.3 to 0.8. The product is cut to a whole number before
    // scaling, and the float steps keep this order because another order could round differently.
    attack[p] = static_cast<int32_t>(static_cast<float>(draws[2 * p] + 3) * 0.1f * 1.0f * static_cast<float>(raw[p]));
    const int32_t defence =
        static_cast<int32_t>(static_cast<float>(draws[2 * p + 1] + 3) * 0.1f * 1.0f * static_cast<float>(raw[p]));
    // Attack and defence share one maximum, so a large defence weight also lowers the scaled
    // attack weights. Starting at 1 keeps the division below from meeting a zero.
    largest = std::max({largest, attack[p], defence});
  }
  // The same seed as for Draws above, set right before the call so that nothing else uses up a
  // draw.
  SeedRandom(3);
  CreateProvinceWeights(2, 0, 0);
  // If the largest weight were 280, the scale would be about 3.57 and a weight of 9 would end as
  // 32.
  const float g = 1000.0f / static_cast<float>(largest);
  for (int p : {0, 1, 2, 3, 5})
    EXPECT_EQ(AIProvinceWeightTable[2][p][0], std::clamp(static_cast<int32_t>(static_cast<float>(attack[p]) * g), 10, 1000))
        << p;
}

TEST_F(FilesTest, ProvinceValueParts) {
  BuildingTypeTable[1].prodType = 1;
  BuildingTypeTable[2].proOil = 3;
  // Type 3 is given a name and no production values, so what it adds further down depends on the
  // name.
  std::strcpy(BuildingTypeTable[3].name, "Fortress");
  Province(10, 1, -1);
  City(10, 10, 7, -1);
  City(11, 10, 0, -1, 3);
  City(12, 10, 0, -1);
  CityBuildingTable[10] = {1, 1, 1};
  CityBuildingTable[11] = {1, 1, 2};
  CityBuildingTable[12] = {1, 0, 3};  // no building object: nothing
  // The 7 is the points of city 10; the rest comes from the two buildings that have an object and
  // from the last argument given to city 11. Nobody holds the province, so no factor applies yet.
  EXPECT_EQ(ProvinceLearningValue(10, 2), 7 + 100 + 150 + 300);
  CityBuildingTable[12] = {1, 1, 3};
  Province(11, 1, -1);
  Link(10, 11);
  PathTable[10][0].controlProv = 10;  // a passage this province controls
  PathTable[11][0].controlProv = 10;  // the neighbour's own link does not count
  // The fortress now has its object and adds 50, the controlled passage another 50, for 657 in
  // all.
  EXPECT_EQ(ProvinceLearningValue(10, 2), 7 + 100 + 150 + 300 + 50 + 50);
  // Holder factors.
  ProvinceTable[10].control = 2;
  // The holder's own view counts one and a half times: 657 x 3 / 2 = 985, cut from 985.5.
  EXPECT_EQ(ProvinceLearningValue(10, 2), (657 * 3) / 2);
  ProvinceTable[10].control = 6;
  SideTable[6].member = 1;
  SideTable[2].member = 1;
  // A province held by a nation of the same side counts one and a quarter times: 821.25 is cut to
  // 821.
  EXPECT_EQ(ProvinceLearningValue(10, 2), static_cast<int32_t>(657 * 1.25));
}

TEST_F(FilesTest, ConvoyFactor) {
  struct Case {
    int32_t convoyNation, nationMember, convoyMember;
    int32_t value;
  };
  // Losses of 100 are worth 500 to an unrelated nation. A shared side makes that 750, and this
  // comes before the doubling for the nation's own convoys, as the first two rows show. Two
  // nations that both have member 0 do not share a side.
  const Case cases[] = {{2, 1, 1, 750}, {2, 0, 0, 1000}, {7, 0, 0, 500}, {7, 2, 2, 750}, {7, 2, 1, 500}};
  for (const Case& c : cases) {
    SetUp();
    Province(20, 0, -1);
    ProvinceTable[20].convoyLosses = 100;
    ProvinceTable[20].convoyNation = c.convoyNation;
    SideTable[2].member = c.nationMember;
    SideTable[c.convoyNation].member = c.convoyMember;
    EXPECT_EQ(ProvinceLearningValue(20, 2), c.value) << c.convoyNation << " " << c.nationMember;
  }
}

// Type 10 is the best of its kind, type 11 has the same strength but a worse dodge, and type 12
// has durability without any combat value. Each estimator must rank them in that way by its own
// stat.
TEST_F(FilesTest, EstimatorsRateTheBestTypeFrom250To750) {
  struct Case {
    int32_t (*estimate)(int32_t);
    void (*best)(UnitTypeRecord&);
  };
  const Case cases[] = {
      {EstimateAttackRating, [](UnitTypeRecord& t) { t.softAttack = 40; }},
      {EstimateDefenceRating, [](UnitTypeRecord& t) { t.hardDefence = 40; }},
      {EstimateAirAttackRating, [](UnitTypeRecord& t) { t.airAttack = 40; }},
      {EstimateAirDefenceRating, [](UnitTypeRecord& t) { t.airDefence = 40; }},
      {EstimateNavalAttackRating, [](UnitTypeRecord& t) { t.navalSubAttack = 40; }},
      {EstimateNavalDefenceRating, [](UnitTypeRecord& t) { t.navalDefence = 40; }},
      {EstimateStrategicRating, [](UnitTypeRecord& t) { t.strategicNightAttack = 40; }},
  };
  for (const Case& c : cases) {
    SetUp();
    Type(10, 30);
    Type(11, 30);
    Type(12, 30);
    c.best(UnitTypeTable[10]);
    UnitTypeTable[10].durability = 2;
    UnitTypeTable[12].durability = 2;  // no combat value: raw 0
    c.best(UnitTypeTable[11]);
    UnitTypeTable[11].dodge = -20;  // a little worse
    for (int seed = 1; seed <= 20; ++seed) {
      SeedRandom(seed);
      const int32_t best = c.estimate(10);
      EXPECT_GE(best, 250);
      EXPECT_LE(best, 750);
      EXPECT_LT(c.estimate(11), 750);
      EXPECT_EQ(c.estimate(12), 0);
    }
  }
  // An estimator whose maximum is 0 yields 0.
  SetUp();
  // This was the only type with a ground attack value, so the largest raw rating is now 0 and the
  // estimator must answer 0 instead of dividing by it.
  UnitTypeTable[1].softAttack = 0;
  EXPECT_EQ(EstimateAttackRating(1), 0);
  EXPECT_EQ(EstimateStrategicRating(2), 0);
}

TEST_F(FilesTest, ProductionEstimate) {
  struct Case {
    int32_t unitClass;
    float scale;
  };
  // The divisor depends on the unit class: 1200 gives 4 for class 40 but 300 for class 52. Class
  // -2 belongs to no group and gives 0.
  for (const Case& c : {Case{5, 1.0f / 20000}, Case{11, 1.0f / 400}, Case{20, 1.0f / 200}, Case{40, 1.0f / 300},
                        Case{52, 1.0f / 4}, Case{-2, 0.0f}}) {
    UnitTypeTable[30].unitClass = c.unitClass;
    EXPECT_FLOAT_EQ(ProductionScale(30, 1200), 1200.0f * c.scale) << c.unitClass;
  }
  Type(30, 40, 2);
  UnitTypeTable[30].histProduction = 1200;
  UnitTypeTable[30].histMonthlyProd = 20;  // 10 + 20 = 30 / 300 = 0.1, max 0.08
  for (int seed = 1; seed <= 10; ++seed) {
    SeedRandom(seed);
    ForgetEstimatorMaxima();
    const int32_t r = EstimateProductionRating(2, 30, 0);
    // 0.1 / 0.08 = 1.25, and 1.25 times the usual 250 to 750 is 312.5 to 937.5. A production
    // rating can therefore go above 750.
    EXPECT_GE(r, 312);
    EXPECT_LE(r, 938);
  }
  // No type of the nation to compare with: 10.
  ForgetEstimatorMaxima();
  EXPECT_EQ(EstimateProductionRating(3, 30, 0), 10);
}

TEST_F(FilesTest, NationWeights) {
  for (int p = 0; p < 6; ++p) AIProvinceWeightTable[2][p][0] = AIProvinceWeightTable[2][p][1] = 100;
  RelationTable[2][4] = 2;
  RelationTable[2][5] = 1;
  // Values that are given are used ten times over with a spread of up to 30: 50 leads to 470-530
  // and 20 to 170-230. The pairs of -1 below stand for no given value, so nation 7 is weighed by
  // its provinces instead.
  NationTable[6].warAlliance[2] = {50, 20};
  NationTable[7].warAlliance[2] = {-1, -1};
  NationTable[4].warAlliance[2] = {-1, -1};
  NationTable[5].warAlliance[2] = {-1, -1};
  // Nation 7 now holds one province of weight 100 against 300 for nation 2 and 200 for nation 4.
  ProvinceTable[3].control = 7;
  for (int n = 6; n < 8; ++n) NationTable[n].playerControl = 0;
  CreateNationWeights(2);
  EXPECT_EQ(AINationWeightTable[2][4][0], 0);  // at war
  EXPECT_EQ(AINationWeightTable[2][5][1], 0);  // allied
  EXPECT_GE(AINationWeightTable[2][6][0], 470);
  EXPECT_LE(AINationWeightTable[2][6][0], 530);
  EXPECT_GE(AINationWeightTable[2][6][1], 170);
  EXPECT_LE(AINationWeightTable[2][6][1], 230);
  // Nation 7 holds a third of the weights that nation 2 holds (the largest).
  EXPECT_GE(AINationWeightTable[2][7][0], 49);
  EXPECT_LE(AINationWeightTable[2][7][0], 134);
  EXPECT_EQ(AINationWeightTable[2][2][0], 0);  // itself: not written
}

TEST_F(FilesTest, ObjectiveCounters) {
  SupplyWeightTable[2][0] = 1000;
  SupplyWeightTable[2][1] = 10;
  ObjectiveCounterTable[2][0] = 5;
  ObjectiveCounterTable[2][1] = 5;
  ObjectiveCounterTable[2][2] = 0;
  ResetObjectiveCounters(2);
  EXPECT_GE(ObjectiveCounterTable[2][0], 300);
  EXPECT_LE(ObjectiveCounterTable[2][0], 800);
  // 10 times 0.3 to 0.8 would be 3 to 8, so the lower limit of 10 applies.
  EXPECT_EQ(ObjectiveCounterTable[2][1], 10);
  // A counter at 0 stays at 0 and is not lifted to that limit.
  EXPECT_EQ(ObjectiveCounterTable[2][2], 0);
}

TEST_F(FilesTest, RandomDraws) {
  for (int seed = 1; seed <= 30; ++seed) {
    SeedRandom(seed);
    const float f = RandomFactor();
    // The factor runs from 0.3 to 0.8; the bounds are a little wider to allow for float rounding.
    EXPECT_GE(f, 0.29f);
    EXPECT_LE(f, 0.81f);
    const int32_t s = ScaleByRandomFactor(1000);
    EXPECT_TRUE(s >= 300 && s <= 800 && s % 100 == 0) << s;
    const int32_t fit = RandomFitness();
    EXPECT_GE(fit, 2250);
    EXPECT_LE(fit, 6750);
  }
}

}  // namespace
}  // namespace weightstest
