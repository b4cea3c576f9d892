// The folders made at start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/save_folders.h"
#include "game/data/tables.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

// CreateSaveFolders runs twice. The second call finds the folders already there and must still
// return true, keep the file that was put in saves\games between the calls and report no error.
TEST(SaveFoldersTest, FoldersAreMadeOnceAndAgainWithoutComplaint) {
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  // Valtoria\ai in the list below lies under DataFolder, so the name is set before the first call.
  std::strcpy(DataFolder, "Valtoria\\");
  datatest::ErrorCapture errors;
  const char* folders[] = {"log", "saves\\games", "saves\\orders", "saves\\reports", "saves\\temp", "Valtoria\\ai"};
  ASSERT_TRUE(CreateSaveFolders());
  for (const char* folder : folders) EXPECT_TRUE(platform::fs::IsDirectory(folder)) << folder;
  datatest::WriteGameFile("saves\\games\\keep.sav", "x");
  EXPECT_TRUE(CreateSaveFolders());
  EXPECT_TRUE(platform::fs::IsFile("saves\\games\\keep.sav"));
  EXPECT_TRUE(errors.errors().empty());
}

// Province 2 with holder 2 shows that other numbers stay as they are. The slot tested is the last
// of the sixteen on side 1, which a loop ending early would miss.
TEST(SaveFoldersTest, RenumberNation3MovesEveryThreeToFour) {
  ProvinceTable[1].control = 3;
  ProvinceTable[1].nationality = 3;
  ProvinceTable[2].control = 2;
  UnitTypeTable[5].nation = 3;
  UnitSlotTable[7][1][15].nation = 3;
  CityTable[0].control = 3;  // cities keep their holder
  RenumberNation3();
  EXPECT_EQ(ProvinceTable[1].control, 4);
  EXPECT_EQ(ProvinceTable[1].nationality, 4);
  EXPECT_EQ(ProvinceTable[2].control, 2);
  EXPECT_EQ(UnitTypeTable[5].nation, 4);
  EXPECT_EQ(UnitSlotTable[7][1][15].nation, 4);
  EXPECT_EQ(CityTable[0].control, 3);
}

}  // namespace
