// Learning files: sizes, value order, the version rule and short files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/fs.h"
#include "platform/random.h"

using namespace game::data;

namespace {

// A failed read is reported but does not stop the test, and the caller then gets whatever is in
// the vector.
std::vector<uint8_t> LearningFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(platform::fs::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// The index counts 4-byte values, not bytes. There is no range check, so callers must first make
// sure that the file is long enough.
int32_t LongAt(const std::vector<uint8_t>& bytes, size_t index) {
  int32_t v;
  std::memcpy(&v, &bytes[index * 4], 4);
  return v;
}

// Gives the nation values built from base and their position, so that a value read into the wrong
// place or left over from another fill shows up. The learned value is 600 whatever the base.
void FillNation(int32_t nation, int32_t base) {
  for (int p = 0; p < kProvinceCount; ++p)
    for (int i = 0; i < kProvinceWeightValues; ++i) AIProvinceWeightTable[nation][p][i] = base + p * 8 + i;
  // The hundreds tell the rating's number counted from 1: with base 1000, rating 3 of unit type 0
  // is 1300. The file order check relies on this.
  for (int t = 0; t < kUnitTypeCount; ++t)
    for (int i = 0; i < kUnitTypeRatingValues; ++i) UnitTypeRatingTable[nation][t][i] = base + 100 * (i + 1) + t;
  for (int i = 0; i < kResearchClassCount; ++i) AIResearchWeightTable[nation][i] = base + i;
  for (int n = 0; n < kNationCount; ++n) {
    AINationWeightTable[nation][n][0] = base + n;
    // The second weight falls while the first rises, so a swapped pair can be seen for every
    // nation but 0, where both equal base.
    AINationWeightTable[nation][n][1] = base - n;
  }
  for (int i = 0; i < kSupplyCenterCount; ++i) ObjectiveCounterTable[nation][i] = base * 2 + i;
  AINationLearnedValue[nation] = 600;
  for (int s = 0; s < kWeightSetCount; ++s) {
    for (int i = 0; i < kFitnessValues; ++i) FitnessTable[nation][s][i] = base + s * 12 + i;
    for (int i = 0; i < kLearningWeightValues; ++i) LearningWeightTable[nation][s][i] = base - s * 13 - i;
  }
}

}  // namespace

TEST(LearningFiles, WritesBothFilesInTheNationsFolder) {
  ScenarioIndex = 0;
  CopyField(DataFolder, "Valtoria\\");
  FillNation(2, 1000);
  // The last argument numbers the weight file, while the fitness file's path depends on the nation
  // alone.
  ASSERT_TRUE(WriteLearningFiles(0, 2, 7));
  EXPECT_EQ(WeightFilePath(2, 7), "Valtoria\\ai\\neurons\\scenario-0\\player-2\\weight7.dat");
  EXPECT_TRUE(platform::fs::IsDirectory("Valtoria\\ai\\neurons\\scenario-0\\player-2"));
  std::vector<uint8_t> weight = LearningFileBytes(WeightFilePath(2, 7));
  std::vector<uint8_t> fitness = LearningFileBytes(FitnessFilePath(2));
  // 17520 bytes are 4380 values, so index 4379 below is the last one and holds the learned value.
  ASSERT_EQ(weight.size(), 17520u);
  // 9212 bytes are 2303 values: 3 for the version, then 100 sets of 10 fitness values and 13
  // weights.
  ASSERT_EQ(fitness.size(), 9212u);
  // The first three values are the version, here 1.4.0.
  EXPECT_EQ(LongAt(weight, 0), 1);
  EXPECT_EQ(LongAt(weight, 1), 4);
  EXPECT_EQ(LongAt(weight, 2), 0);
  // Unit type 0's ratings come in the order 3, 4, 1, 2, 8, 5, 6, 7, 9..12.
  const int order[12] = {3, 4, 1, 2, 8, 5, 6, 7, 9, 10, 11, 12};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(LongAt(weight, 3 + 1280 + i), 1000 + 100 * order[i]) << i;
  // A nation's two weights: value 2 first.
  EXPECT_EQ(LongAt(weight, 3 + 1280 + 3000 + 8 + 2), 1000 - 1);
  // Nation 1's pair is checked, since nation 0's two weights are both 1000 and would hide a swap.
  EXPECT_EQ(LongAt(weight, 3 + 1280 + 3000 + 8 + 3), 1000 + 1);
  EXPECT_EQ(LongAt(weight, 4379), 600);
  // Set 0's fitness: values 9-12, 1-5, then 8.
  const int fitnessOrder[10] = {9, 10, 11, 12, 1, 2, 3, 4, 5, 8};
  // Values 6 and 7 are missing from the order because the file does not hold them.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(LongAt(fitness, 3 + i), 1000 + fitnessOrder[i] - 1) << i;

  // Refilling with base 0 makes sure that the values found afterwards come from the files.
  FillNation(2, 0);
  // Index 5 is value 6, one of the two that the file leaves out, so reading must not touch it.
  FitnessTable[2][5][5] = 55;  // not in the file: kept
  ASSERT_EQ(ReadWeightFile(WeightFilePath(2, 7), 2), 1);
  ASSERT_EQ(ReadFitnessFile(FitnessFilePath(2), 2), 1);
  // Index 7 is rating 8, hence the 800. It stands fifth in the file, so this also proves that
  // reading undoes the file order.
  EXPECT_EQ(UnitTypeRatingTable[2][3][7], 1000 + 800 + 3);
  EXPECT_EQ(AINationWeightTable[2][9][1], 1000 - 9);
  EXPECT_EQ(ObjectiveCounterTable[2][7], 2007);
  EXPECT_EQ(LearningWeightTable[2][99][12], 1000 - 99 * 13 - 12);
  EXPECT_EQ(FitnessTable[2][5][7], 1000 + 5 * 12 + 7);
  EXPECT_EQ(FitnessTable[2][5][5], 55);
}

// Versions from 1.3.3 on are read. The numbers are compared from major to patch: 1.2.9 is refused
// despite its higher patch, and 2.0.0 is read although its minor is 0.
TEST(LearningFiles, VersionRule) {
  ScenarioIndex = 1;
  FillNation(4, 10);
  ASSERT_TRUE(WriteLearningFiles(1, 4, 0));
  std::vector<uint8_t> weight = LearningFileBytes(WeightFilePath(4, 0));
  std::vector<uint8_t> fitness = LearningFileBytes(FitnessFilePath(4));
  const struct {
    int32_t major, minor, patch;
    int32_t read;
  } cases[] = {{1, 3, 2, 0}, {1, 2, 9, 0}, {0, 9, 9, 0}, {1, 3, 3, 1}, {1, 4, 0, 1}, {2, 0, 0, 1}};
  for (const auto& c : cases) {
    const int32_t v[3] = {c.major, c.minor, c.patch};
    std::vector<uint8_t> w = weight, f = fitness;
    // Only the 12 version bytes change. The rest stays the content written with base 10.
    std::memcpy(w.data(), v, 12);
    std::memcpy(f.data(), v, 12);
    // The tables now hold base 20, so the first value tells what happened: 10 means the file was
    // read, 20 that it was refused.
    FillNation(4, 20);
    EXPECT_EQ(ReadWeightBytes(w, 4, "weight"), c.read);
    EXPECT_EQ(ReadFitnessBytes(f, 4, "fitness"), c.read);
    EXPECT_EQ(AIResearchWeightTable[4][0], c.read ? 10 : 20);
    EXPECT_EQ(LearningWeightTable[4][0][0], c.read ? 10 : 20);
  }
}

TEST(LearningFiles, WeightFileWithoutItsLearnedValueGetsARandomOne) {
  ScenarioIndex = 0;
  FillNation(1, 5);
  ASSERT_TRUE(WriteLearningFiles(0, 1, 3));
  std::vector<uint8_t> weight = LearningFileBytes(WeightFilePath(1, 3));
  // The learned value is the last one in the file, so cutting 4 bytes removes exactly that.
  weight.resize(weight.size() - 4);
  platform::SeedRandom(1234);
  // The remainder runs from 0 to 500, so the result lies between 250 and 750. Seeding again with
  // the same number makes the reader draw this same value.
  int32_t expected = 250 + platform::RandomValue() % 501;
  platform::SeedRandom(1234);
  AINationLearnedValue[1] = 0;
  ASSERT_EQ(ReadWeightBytes(weight, 1, "weight"), 1);
  EXPECT_EQ(AINationLearnedValue[1], expected);
  EXPECT_GE(expected, 250);
  EXPECT_LE(expected, 750);
  // The second SeedRandom starts the count again, so 1 means the reader drew once. An extra draw
  // would shift the random numbers that follow.
  EXPECT_EQ(platform::RandomDrawCount(), 1u);
}

TEST(LearningFiles, OtherShortFilesAreRefusedWhole) {
  ScenarioIndex = 0;
  FillNation(3, 40);
  ASSERT_TRUE(WriteLearningFiles(0, 3, 1));
  std::vector<uint8_t> weight = LearningFileBytes(WeightFilePath(3, 1));
  std::vector<uint8_t> fitness = LearningFileBytes(FitnessFilePath(3));
  // The cuts fall inside the version, early in the weights, and 6 and 9 bytes before the end. The
  // last two lose more than the learned value, so the exception for a file 4 bytes short does not
  // apply.
  for (size_t cut : {size_t{8}, size_t{100}, weight.size() - 6, weight.size() - 9}) {
    FillNation(3, 70);
    datatest::ErrorCapture errors;
    EXPECT_EQ(ReadWeightBytes({weight.begin(), weight.begin() + cut}, 3, "weight"), 0) << cut;
    // The file's first weight is 40 and is there in the cut at 100 bytes, so 70 shows that nothing
    // is copied before the whole length is checked.
    EXPECT_EQ(AIProvinceWeightTable[3][0][0], 70) << cut;
    EXPECT_EQ(AINationLearnedValue[3], 600) << cut;
    EXPECT_FALSE(errors.errors().empty()) << cut;
  }
  // The fitness file has no such exception: 4 missing bytes are enough to refuse it.
  FillNation(3, 70);
  EXPECT_EQ(ReadFitnessBytes({fitness.begin(), fitness.end() - 4}, 3, "fitness"), 0);
  EXPECT_EQ(LearningWeightTable[3][0][0], 70);
  EXPECT_EQ(ReadWeightFile(WeightFilePath(3, 99), 3), 0) << "missing file";
  // The bytes are complete here, so the refusal comes from the nation number alone.
  EXPECT_EQ(ReadWeightBytes(weight, 10, "weight"), 0) << "not a major";
}
