#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/tables.h"

// The computer player's learning files: per scenario and major nation one
// fitness file with the fitness and weights of its 100 weight sets, and one
// weight file per weight set with that set's learned tables.
namespace game::data {

constexpr int kWeightSetCount = 100;
constexpr int kProvinceWeightValues = 8;
constexpr int kUnitTypeRatingValues = 12;
constexpr int kNationWeightValues = 2;
constexpr int kFitnessValues = 12;
constexpr int kLearningWeightValues = 13;

extern int32_t AIProvinceWeightTable[kMajorCount][kProvinceCount][kProvinceWeightValues];
extern int32_t UnitTypeRatingTable[kMajorCount][kUnitTypeCount][kUnitTypeRatingValues];
extern int32_t AIResearchWeightTable[kMajorCount][kResearchClassCount];
extern int32_t AINationWeightTable[kMajorCount][kNationCount][kNationWeightValues];
extern int32_t AINationLearnedValue[kMajorCount];  // kept between 10 and 1000 by the computer player
extern int32_t FitnessTable[kMajorCount][kWeightSetCount][kFitnessValues];  // values 6 and 7 are not stored
extern int32_t LearningWeightTable[kMajorCount][kWeightSetCount][kLearningWeightValues];

// DataFolder + "ai\neurons\scenario-<ScenarioIndex>\player-<nation>".
std::string LearningFolder(int32_t nation);
// The weight file of weight set K and the fitness file in that folder.
std::string WeightFilePath(int32_t nation, int32_t weightSet);
std::string FitnessFilePath(int32_t nation);

// Writes the weight file of `weightSet` and the fitness file of the nation
// for the current ScenarioIndex (the first argument is not used), making the
// folders when missing. Each old file is replaced only when its new one is
// complete; false (reported) when a write failed or the nation is not a major.
bool WriteLearningFiles(int32_t scenario, int32_t nation, int32_t weightSet);

// Read a learning file into the nation's rows: 1 when read, 0 when the file
// is missing, refused (version before 1.3.3), short or the nation is not a
// major; the rows then stay as they were. A weight file that ends just
// before its learned value is read, with 250 + a random 0..500 in its place.
int32_t ReadFitnessFile(const std::string& path, int32_t nation);
int32_t ReadWeightFile(const std::string& path, int32_t nation);
// The same over a file's bytes; the label names the file in reports.
int32_t ReadFitnessBytes(const std::vector<uint8_t>& bytes, int32_t nation, const std::string& label);
int32_t ReadWeightBytes(const std::vector<uint8_t>& bytes, int32_t nation, const std::string& label);

// The two halves of WriteLearningFiles: the weight file of one set, and the
// fitness file of all the nation's sets (written once after making many sets).
bool WriteWeightFile(int32_t nation, int32_t weightSet);
bool WriteFitnessFile(int32_t nation);

}  // namespace game::data
