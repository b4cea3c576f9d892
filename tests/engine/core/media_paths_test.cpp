#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/core/core.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace {
using namespace engine::core;

TEST(MediaPaths, GamePathsFindFilesWhateverTheirCase) {
  std::string data = testsupport::TempFolder() + "/gamedata";
  std::filesystem::create_directories(data + "/menues");
  std::ofstream(data + "/menues/main.png") << "x";
  setenv("VALTORIA_DATA", data.c_str(), 1);
  platform::fs::ResetFolders();
  EXPECT_TRUE(FileReadable("Menues\\Main.png"));
  EXPECT_TRUE(FileReadable("MENUES\\\\main.PNG"));
  EXPECT_FALSE(FileReadable("Menues\\Other.png"));
  EXPECT_FALSE(FileReadable("Menues"));  // a folder is not a readable file
}

TEST(MediaPaths, EmptyBaseFolderLeavesTheNameUnchanged) {
  ResetEngineForTests();
  char path[kMaxPath] = "sky.bmp";
  ResolveMediaPath(path);
  EXPECT_STREQ(path, "sky.bmp");
  ResolveMediaPath(nullptr);
}

TEST(MediaPaths, BaseFolderRedirectsIntoItsMediaFolderWhenTheFileIsThere) {
  ResetEngineForTests();
  std::string data = testsupport::TempFolder() + "/gamedata";
  std::filesystem::create_directories(data + "/base/media");
  std::ofstream(data + "/base/media/sky.bmp") << "x";
  setenv("VALTORIA_DATA", data.c_str(), 1);
  platform::fs::ResetFolders();
  std::snprintf(GetCoreData()->BaseFolder, kMaxPath, "base");
  char found[kMaxPath] = "sky.bmp";
  ResolveMediaPath(found);
  EXPECT_STREQ(found, "base\\media\\sky.bmp");
  char missing[kMaxPath] = "ground.bmp";
  ResolveMediaPath(missing);
  EXPECT_STREQ(missing, "ground.bmp");
  ResetEngineForTests();
}

TEST(MediaPaths, ScramblerIsInertWithKeyZeroAndReversible) {
  std::vector<uint8_t> bytes(300);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> original = bytes;
  ScrambleBytes(bytes.data(), bytes.size(), 0, 1);
  EXPECT_EQ(bytes, original);
  ScrambleBytes(bytes.data(), bytes.size(), 5, 1);
  EXPECT_NE(bytes, original);
  ScrambleBytes(bytes.data(), bytes.size(), 5, 0);
  EXPECT_EQ(bytes, original);
}

}  // namespace
