/*
 * Checks how media names resolve against the data and base folders, and the reversible byte
 * scrambler. The tests that look up files in a data folder first create it, then point
 * VALTORIA_DATA at it, and reset the platform folders last. The scrambler is tried first on plain
 * buffers, then on a whole file, with the key held in the shared CoreData. Tests that change
 * CoreData reset the engine before and after, so no base folder or key reaches the next test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/core.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace {
using namespace engine::core;

TEST(MediaPaths, GamePathsFindFilesWhateverTheirCase) {
  std::string data = testsupport::TempFolder() + "/gamedata";
  std::filesystem::create_directories(data + "/menues");
  // The temporary stream closes at the end of this statement, so the byte is on disk before any
  // lookup.
  std::ofstream(data + "/menues/main.png") << "x";
  setenv("VALTORIA_DATA", data.c_str(), 1);
  platform::fs::ResetFolders();
  EXPECT_TRUE(FileReadable("Menues\\Main.png"));
  // At run time this name holds two backslashes in a row; they have to count as one separator.
  EXPECT_TRUE(FileReadable("MENUES\\\\main.PNG"));
  EXPECT_FALSE(FileReadable("Menues\\Other.png"));
  EXPECT_FALSE(FileReadable("Menues"));  // a folder is not a readable file
}

TEST(MediaPaths, EmptyBaseFolderLeavesTheNameUnchanged) {
  ResetEngineForTests();
  // The resolver rewrites the name in place, so the array has the full kMaxPath size rather than
  // just room for the name.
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
  // No ground.bmp was created under base/media, so the name must come back without the folder
  // prefix.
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

// The scrambler steps every (length / 64)-th byte, at least every byte, by
// the key's low three bits, wrapping at the ends of the byte range.
TEST(MediaPaths, ScramblerStepsEveryStrideByteByTheKeysLowBits) {
  struct Case {
    const char* what;
    size_t length;
    uint8_t fill;
    int32_t key, direction;
    size_t stride;    // the visited bytes: 0, stride, 2 x stride, ...
    uint8_t visited;  // what a visited byte becomes; the others keep the fill
  };
  // The stride is length / 64 in whole numbers: 300 gives 4, and 20 gives 0, which is raised to 1.
  // Wrapping is modulo 256: 254 + 7 = 261 becomes 5, and 2 - 7 = -5 becomes 251.
  const Case cases[] = {
      {"300 bytes", 300, 10, 5, 1, 4, 15},
      {"high key bits ignored", 300, 10, 13, 1, 4, 15},  // 13 = 8 + 5
      {"640 bytes", 640, 10, 2, 1, 10, 12},
      {"shorter than the divisor", 20, 10, 3, 1, 1, 13},
      {"wraps up", 128, 254, 7, 1, 2, 5},
      {"wraps down", 128, 2, 7, 0, 2, 251},
      {"restores", 300, 15, 5, 0, 4, 10},
      {"low bits 0", 300, 10, 8, 1, 4, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes(c.length, c.fill);
    EXPECT_TRUE(ScrambleBytes(bytes.data(), bytes.size(), c.key, c.direction));
    for (size_t i = 0; i < bytes.size(); ++i) {
      ASSERT_EQ(bytes[i], i % c.stride == 0 ? c.visited : c.fill) << "byte " << i;
    }
  }
}

// A file scrambled with the key set is changed on disk and restored whole.
TEST(MediaPaths, MediaFilesAreScrambledAndRestoredOnDisk) {
  ResetEngineForTests();
  std::vector<uint8_t> original(256);
  // Each byte holds its own index, so a changed value shows both where the scrambler stepped and
  // by how much.
  for (size_t i = 0; i < original.size(); ++i) original[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("sky.bmp", original));
  GetCoreData()->ScrambleKey = 3;
  ScrambleMediaFile("sky.bmp");
  std::vector<uint8_t> scrambled;
  ASSERT_TRUE(platform::fs::ReadWholeFile("sky.bmp", scrambled));
  ASSERT_EQ(scrambled.size(), 256u);
  // Stride 4: bytes 0, 4, ..., 252 three up.
  EXPECT_EQ(scrambled[0], 3);
  EXPECT_EQ(scrambled[1], 1);
  EXPECT_EQ(scrambled[4], 7);
  EXPECT_EQ(scrambled[252], 255);
  EXPECT_EQ(scrambled[253], 253);
  UnscrambleMediaFile("sky.bmp");
  std::vector<uint8_t> restored;
  ASSERT_TRUE(platform::fs::ReadWholeFile("sky.bmp", restored));
  EXPECT_EQ(restored, original);
  ResetEngineForTests();
}

}  // namespace
