// The folders made at start-up.
#include <gtest/gtest.h>

#include <cstring>

#include "data_test_support.h"
#include "game/data/globals.h"
#include "game/data/save_folders.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

TEST(SaveFoldersTest, FoldersAreMadeOnceAndAgainWithoutComplaint) {
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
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

}  // namespace
