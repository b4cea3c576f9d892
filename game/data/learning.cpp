#include "game/data/learning.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "game/data/binary_io.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/random.h"

namespace game::data {

int32_t AIProvinceWeightTable[kMajorCount][kProvinceCount][kProvinceWeightValues];
int32_t UnitTypeRatingTable[kMajorCount][kUnitTypeCount][kUnitTypeRatingValues];
int32_t AIResearchWeightTable[kMajorCount][kResearchClassCount];
int32_t AINationWeightTable[kMajorCount][kNationCount][kNationWeightValues];
int32_t AINationLearnedValue[kMajorCount];
int32_t FitnessTable[kMajorCount][kWeightSetCount][kFitnessValues];
int32_t LearningWeightTable[kMajorCount][kWeightSetCount][kLearningWeightValues];

namespace {

// File order of a unit type's ratings (record positions, from 0).
constexpr int kRatingOrder[kUnitTypeRatingValues] = {2, 3, 0, 1, 7, 4, 5, 6, 8, 9, 10, 11};
// File order of a weight set's fitness values (record positions, from 0).
constexpr int kFitnessOrder[10] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 7};

bool IsMajorIndex(int32_t nation) { return nation >= 0 && nation < kMajorCount; }

// The values after the version, read and written in one go (as a savegame's
// blocks are): a weight file's without its learned value (files of older
// builds end before it), and a fitness file's.
constexpr size_t kWeightBodyLongs = kProvinceCount * kProvinceWeightValues + kUnitTypeCount * kUnitTypeRatingValues +
                                    kResearchClassCount + kNationCount * 2 + kSupplyCenterCount;
constexpr size_t kFitnessBodyLongs = kWeightSetCount * std::size(kFitnessOrder) + kWeightSetCount * kLearningWeightValues;

// One nation's rows of the weight file, read into a copy first.
struct WeightRows {
  int32_t province[kProvinceCount][kProvinceWeightValues];
  int32_t rating[kUnitTypeCount][kUnitTypeRatingValues];
  int32_t research[kResearchClassCount];
  int32_t nations[kNationCount][kNationWeightValues];
  int32_t objectives[kSupplyCenterCount];
  int32_t learned;
};

struct FitnessRows {
  int32_t fitness[kWeightSetCount][kFitnessValues];
  int32_t weights[kWeightSetCount][kLearningWeightValues];
};

void WriteVersion(ByteWriter& out) {
  for (int32_t v : {kVersionMajor, kVersionMinor, kVersionPatch}) out.Long(v);
}

// Reads the version: false when the bytes end before it or it is refused.
bool ReadLearningVersion(ByteReader& in, const std::string& label) {
  int32_t major = 0, minor = 0, patch = 0;
  in.Long(major);
  in.Long(minor);
  in.Long(patch);
  if (!in.ok()) {
    platform::ReportDataError(label, 0, "", "learning file ends early; it was not read");
    return false;
  }
  return VersionAccepted(major, minor, patch);
}

bool ReadWholeLearningFile(const std::string& path, std::vector<uint8_t>& bytes) {
  return platform::fs::ReadWholeFile(path, bytes);  // a regular file only
}

// The learning files are the computer players' own: written at every month's
// end, rebuilt when lost, and a short one is refused when read. No flush to
// the disk is waited for.
bool WriteFile(const std::string& path, const ByteWriter& out) {
  if (platform::fs::ReplaceWriteBytes(path, out.bytes(), platform::fs::WriteSafety::kUnflushed)) return true;
  platform::ReportDataError(path, 0, "", "cannot write the learning file; the previous one is kept");
  return false;
}

}  // namespace

std::string LearningFolder(int32_t nation) {
  return std::string(DataFolder) + "ai\\neurons\\scenario-" + std::to_string(ScenarioIndex) + "\\player-" +
         std::to_string(nation);
}

std::string WeightFilePath(int32_t nation, int32_t weightSet) {
  return LearningFolder(nation) + "\\weight" + std::to_string(weightSet) + ".dat";
}

std::string FitnessFilePath(int32_t nation) { return LearningFolder(nation) + "\\fitness.dat"; }

bool WriteLearningFiles(int32_t /*scenario*/, int32_t nation, int32_t weightSet) {
  if (!IsMajorIndex(nation)) return false;
  bool ok = WriteWeightFile(nation, weightSet);
  return WriteFitnessFile(nation) && ok;
}

bool WriteWeightFile(int32_t nation, int32_t weightSet) {
  if (!IsMajorIndex(nation)) return false;
  ByteWriter file;
  WriteVersion(file);
  BlockWriter weight(file.Append((kWeightBodyLongs + 1) * 4));
  for (const auto& province : AIProvinceWeightTable[nation])
    for (int32_t v : province) weight.Long(v);
  for (const auto& type : UnitTypeRatingTable[nation])
    for (int position : kRatingOrder) weight.Long(type[position]);
  for (int32_t v : AIResearchWeightTable[nation]) weight.Long(v);
  for (const auto& other : AINationWeightTable[nation]) {
    weight.Long(other[1]);
    weight.Long(other[0]);
  }
  for (int32_t v : ObjectiveCounterTable[nation]) weight.Long(v);
  weight.Long(AINationLearnedValue[nation]);
  return WriteFile(WeightFilePath(nation, weightSet), file);
}

bool WriteFitnessFile(int32_t nation) {
  if (!IsMajorIndex(nation)) return false;
  ByteWriter file;
  WriteVersion(file);
  BlockWriter fitness(file.Append(kFitnessBodyLongs * 4));
  for (const auto& set : FitnessTable[nation])
    for (int position : kFitnessOrder) fitness.Long(set[position]);
  for (const auto& set : LearningWeightTable[nation])
    for (int32_t v : set) fitness.Long(v);
  return WriteFile(FitnessFilePath(nation), file);
}

int32_t ReadWeightFile(const std::string& path, int32_t nation) {
  std::vector<uint8_t> bytes;
  if (!IsMajorIndex(nation) || !ReadWholeLearningFile(path, bytes)) return 0;
  return ReadWeightBytes(bytes, nation, path);
}

int32_t ReadWeightBytes(const std::vector<uint8_t>& bytes, int32_t nation, const std::string& path) {
  if (!IsMajorIndex(nation)) return 0;
  ByteReader reader(bytes);
  if (!ReadLearningVersion(reader, path)) return 0;
  const uint8_t* body = reader.Take(kWeightBodyLongs * 4);
  if (!body) {
    platform::ReportDataError(path, 0, "", "weight file ends early; it was not read");
    return 0;
  }
  BlockReader in(body);
  // Every value of the copy is read below: it is not cleared first.
  std::unique_ptr<WeightRows> rows(new WeightRows);
  for (auto& province : rows->province)
    for (int32_t& v : province) in.Long(v);
  for (auto& type : rows->rating)
    for (int position : kRatingOrder) in.Long(type[position]);
  for (int32_t& v : rows->research) in.Long(v);
  for (auto& other : rows->nations) {
    in.Long(other[1]);
    in.Long(other[0]);
  }
  for (int32_t& v : rows->objectives) in.Long(v);
  // Files of older builds end just before the learned value.
  if (reader.AtEnd()) {
    rows->learned = 250 + platform::RandomValue() % 501;
  } else if (!reader.Long(rows->learned)) {
    platform::ReportDataError(path, 0, "", "weight file ends inside its learned value; it was not read");
    return 0;
  }
  std::memcpy(AIProvinceWeightTable[nation], rows->province, sizeof rows->province);
  std::memcpy(UnitTypeRatingTable[nation], rows->rating, sizeof rows->rating);
  std::memcpy(AIResearchWeightTable[nation], rows->research, sizeof rows->research);
  std::memcpy(AINationWeightTable[nation], rows->nations, sizeof rows->nations);
  std::memcpy(ObjectiveCounterTable[nation], rows->objectives, sizeof rows->objectives);
  AINationLearnedValue[nation] = rows->learned;
  return 1;
}

int32_t ReadFitnessFile(const std::string& path, int32_t nation) {
  std::vector<uint8_t> bytes;
  if (!IsMajorIndex(nation) || !ReadWholeLearningFile(path, bytes)) return 0;
  return ReadFitnessBytes(bytes, nation, path);
}

int32_t ReadFitnessBytes(const std::vector<uint8_t>& bytes, int32_t nation, const std::string& path) {
  if (!IsMajorIndex(nation)) return 0;
  ByteReader reader(bytes);
  if (!ReadLearningVersion(reader, path)) return 0;
  const uint8_t* body = reader.Take(kFitnessBodyLongs * 4);
  if (!body) {
    platform::ReportDataError(path, 0, "", "fitness file ends early; it was not read");
    return 0;
  }
  BlockReader in(body);
  std::unique_ptr<FitnessRows> rows(new FitnessRows);  // every value filled below
  std::memcpy(rows->fitness, FitnessTable[nation], sizeof rows->fitness);  // values 6 and 7 stay
  for (auto& set : rows->fitness)
    for (int position : kFitnessOrder) in.Long(set[position]);
  for (auto& set : rows->weights)
    for (int32_t& v : set) in.Long(v);
  std::memcpy(FitnessTable[nation], rows->fitness, sizeof rows->fitness);
  std::memcpy(LearningWeightTable[nation], rows->weights, sizeof rows->weights);
  return 1;
}

}  // namespace game::data
