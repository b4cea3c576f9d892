// The game's own data files, as shipped in data/files, through the real readers.
#include <gtest/gtest.h>

#include <string>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/menu_layout.h"
#include "game/data/tables.h"
#include "game/data/unit_categories.h"
#include "game/data/universal_data.h"
#include "game/data/xml_reader.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

// Both loads run under one capture, so this test fails on a single report anywhere in the data.
TEST(ShippedData, LoadWithoutReports) {
  // GTEST_FAIL returns from the test, so nothing is parsed when the folder or one of its files is
  // absent.
  if (!platform::fs::SetWorkingFolder("files")) GTEST_FAIL() << "no data/files folder";
  std::string scenario = std::string(DataFolder) + ScenarioDataFile;
  if (!platform::fs::Exists(kUniversalDataFile) || !platform::fs::Exists(scenario) ||
      !platform::fs::Exists(kMenuLayoutFile))
    GTEST_FAIL() << "the sample data files are not there yet";
  datatest::ClearTables();
  // A limb row that the files leave unfilled then holds -1 instead of 0, which would read as the
  // first model.
  for (ModelLimbRecord& row : ModelLimbTable) row.model = -1;
  datatest::ErrorCapture capture;

  XmlMode = kXmlModeData;
  EXPECT_EQ(LoadUniversalData(1), kXmlParsed);
  AssignUnitCategories();
  // XmlMode is a global that has to change before the second load.
  XmlMode = kXmlModeMenu;
  EXPECT_EQ(LoadMenuLayout(), kXmlParsed);

  for (const auto& e : capture.errors()) ADD_FAILURE() << e.file << " row " << e.row << " " << e.key << ": " << e.text;
  // A load that parses but stores nothing would still pass the checks above, so the first row of
  // three tables must hold text.
  EXPECT_STRNE(TerrainTypeTable[0].nameEngl, "");
  EXPECT_STRNE(ScenarioTable[0].name, "");
  EXPECT_STRNE(ScreenBoxTable[0].imageFilePath, "");
}

}  // namespace
