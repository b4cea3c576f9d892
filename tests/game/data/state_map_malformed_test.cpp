// Every sample in tests/malformed/{state_xml,map_xml} is read to its end,
// reported, and stores nothing outside the tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data_test_support.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "state_test_support.h"
#include "tests/support/test_helpers.h"

using namespace game::data;

namespace {

// Binary mode keeps the bytes of a sample as they are, since translated line ends could change
// what it tests.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void CheckFolder(const char* format, int32_t (*parse)(const std::string&)) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed" / format;
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Clearing inside the loop keeps one sample's rows out of the next, whatever order the folder
    // is listed in.
    statetest::ClearGameTables();
    // These rows must be set after the clear, which would zero them.
    CopyField(TerrainTypeTable[1].nameEngl, "Plains");
    CopyField(BuildingTypeTable[4].nameEngl, "Harbour");
    NationTable[3].flagImage = 13;
    datatest::ErrorCapture errors;
    // A broken sample still has to return kXmlParsed; the fault shows in the captured reports.
    EXPECT_EQ(parse(ReadFile(entry.path())), kXmlParsed) << entry.path().filename();
    EXPECT_FALSE(errors.errors().empty()) << entry.path().filename() << " was not reported";
    // Stored link targets serve as province numbers, so -1 is the lowest value allowed and
    // kProvinceCount is already too high.
    for (const auto& province : PathTable)
      for (const PathRecord& link : province) {
        EXPECT_GE(link.province, -1) << entry.path().filename();
        EXPECT_LT(link.province, kProvinceCount) << entry.path().filename();
      }
    ++samples;
  }
  // An empty folder would otherwise pass without a single check.
  EXPECT_GT(samples, 0) << format;
}

TEST(StateMapMalformedTest, StateSamplesAreReported) {
  // ParseState has a second, defaulted parameter, which a function pointer cannot carry, so a
  // lambda supplies it.
  CheckFolder("state_xml", [](const std::string& xml) { return statetest::ParseState(xml); });
}

TEST(StateMapMalformedTest, MapSamplesAreReported) {
  CheckFolder("map_xml", [](const std::string& xml) { return statetest::ParseMap(xml); });
}

}  // namespace
