// Every sample in tests/malformed/{savegame,order_file,learning} is refused
// whole by its reader and leaves the tables as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "game/data/learning.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "tests/support/test_helpers.h"

using namespace game::data;

namespace {

struct Sample {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Reads the sample files of one folder into memory. The directory gives them in no fixed order, so
// the tests set their marker values again for each sample.
std::vector<Sample> Samples(const std::string& format) {
  std::vector<Sample> out;
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed" / format;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Binary mode keeps the bytes as they are. Text mode would change line ends on Windows.
    std::ifstream in(entry.path(), std::ios::binary);
    out.push_back({entry.path().filename().string(),
                   std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  // Without this an empty folder would let the tests pass with nothing checked.
  EXPECT_FALSE(out.empty()) << folder;
  return out;
}

}  // namespace

TEST(MalformedFiles, SavegamesAreRefused) {
  for (const Sample& s : Samples("savegame"))
    for (bool withOrders : {false, true}) {
      // 31 and 1 are markers: a reader that stores a value before it has checked the whole file
      // would overwrite them.
      OrderCounter = 31;
      ScenarioIndex = 1;
      // Created anew for each run, so an error from an earlier sample cannot stand in for a
      // missing one.
      datatest::ErrorCapture errors;
      EXPECT_FALSE(ReadSaveGameBytes(s.bytes, withOrders, s.name)) << s.name;
      EXPECT_EQ(OrderCounter, 31) << s.name;
      EXPECT_EQ(ScenarioIndex, 1) << s.name;
      EXPECT_FALSE(errors.errors().empty()) << s.name;
    }
}

TEST(MalformedFiles, OrderFilesAreRefused) {
  for (const Sample& s : Samples("order_file")) {
    ResetNationOrders(0);
    // Set after the reset, which would otherwise wipe the marker.
    NationOrderTable[0].offensives[2].province = 44;
    datatest::ErrorCapture errors;
    EXPECT_FALSE(ReadOrderBytes(s.bytes, 0, s.name)) << s.name;
    EXPECT_EQ(NationOrderTable[0].offensives[2].province, 44) << s.name;
    EXPECT_FALSE(errors.errors().empty()) << s.name;
  }
}

TEST(MalformedFiles, LearningFilesAreRefused) {
  for (const Sample& s : Samples("learning")) {
    // The weight reader fills the first table and the fitness reader the second, so a marker in
    // both covers whichever reader is chosen.
    AIResearchWeightTable[0][0] = 9;
    LearningWeightTable[0][0][0] = 9;
    datatest::ErrorCapture errors;
    // True when the file name begins with "weight". The name picks the reader, so a new weight
    // sample must be named that way, and other names go to the fitness reader.
    bool weight = s.name.rfind("weight", 0) == 0;
    EXPECT_EQ(weight ? ReadWeightBytes(s.bytes, 0, s.name) : ReadFitnessBytes(s.bytes, 0, s.name), 0) << s.name;
    EXPECT_EQ(AIResearchWeightTable[0][0], 9) << s.name;
    EXPECT_EQ(LearningWeightTable[0][0][0], 9) << s.name;
    EXPECT_FALSE(errors.errors().empty()) << s.name;
  }
}
