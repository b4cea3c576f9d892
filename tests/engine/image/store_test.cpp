// The packed image store's file: its layout pinned byte by byte, and stores
// whose counts, names, offsets or sizes disagree with the file refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/image/image_store.h"
#include "tests/support/test_helpers.h"

namespace {

using engine::image::ReadImageStore;
using engine::image::StoreEntry;
using engine::image::WriteImageStore;

// Two entries, "a.png" holding 1 2 3 and "b\c.bmp" holding 4 5.
const std::vector<uint8_t> kTwoEntries = {
    2, 0, 0, 0,                           // count
    6, 0, 0, 0,                           // name length with its zero
    'a', '.', 'p', 'n', 'g', 0,           // name
    0, 0, 0, 0,                           // offset
    3, 0, 0, 0,                           // size
    8, 0, 0, 0,                           // name length
    'b', '\\', 'c', '.', 'b', 'm', 'p', 0,  // name
    3, 0, 0, 0,                           // offset
    2, 0, 0, 0,                           // size
    5, 0, 0, 0,                           // total size
    1, 2, 3, 4, 5,                        // the files' bytes
};

// Reads the sample into entries and writes those entries back, which holds reader and writer to
// the same bytes. Offsets count from the first byte after the total: the second entry's offset 3
// means byte 46 + 3 = 49 of the file, where 4 5 stand.
TEST(ImageStoreFile, LayoutReadsAndWritesByteForByte) {
  std::string error;
  auto entries = ReadImageStore(kTwoEntries.data(), kTwoEntries.size(), &error);
  ASSERT_TRUE(entries) << error;
  ASSERT_EQ(entries->size(), 2u);
  EXPECT_EQ((*entries)[0].name, "a.png");
  EXPECT_EQ((*entries)[0].bytes, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ((*entries)[1].name, "b\\c.bmp");
  EXPECT_EQ((*entries)[1].bytes, (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(WriteImageStore(*entries), kTwoEntries);

  // An empty store, and an entry with no bytes.
  const std::vector<uint8_t> empty = {0, 0, 0, 0, 0, 0, 0, 0};
  // A store without entries still has its count and its total, eight bytes in all. The error
  // argument may be left out.
  auto none = ReadImageStore(empty.data(), empty.size());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(WriteImageStore({}), empty);
  std::vector<uint8_t> emptyEntry = kTwoEntries;
  // Byte 38 is the low byte of the second size. The total stays 5, so the last two bytes now
  // belong to no entry, and the reader must still accept the store.
  emptyEntry[38] = 0;  // the second entry holds nothing
  auto withEmpty = ReadImageStore(emptyEntry.data(), emptyEntry.size());
  ASSERT_TRUE(withEmpty);
  EXPECT_TRUE((*withEmpty)[1].bytes.empty());
}

TEST(ImageStoreFile, DisagreementsWithTheFileAreRefused) {
  // Copies the good store and overwrites single bytes, so each case breaks it in one place.
  // Numbers are stored low byte first. The first entry has its name length at 4, name at 8, offset
  // at 14 and size at 18; the second has them at 22, 26, 34 and 38. The total is at 42 and the
  // data at 46. A change to the layout of kTwoEntries moves these indices.
  auto with = [](std::initializer_list<std::pair<size_t, uint8_t>> changes) {
    std::vector<uint8_t> b = kTwoEntries;
    for (auto [at, value] : changes) b[at] = value;
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // Some cases need arithmetic to see. With a count of 1, the total would be read from byte 22 as
  // 8, while 25 bytes follow it. Offset 2 with size 3 ends at 5, inside the total, but the sizes
  // add up to 3 + 3 = 6. Offset 0xFFFFFFFF plus size 2 wraps to 1 in 32 bits, which would pass a
  // plain comparison with the total 5.
  const std::vector<Case> cases = {
      {"count larger than the file can hold", with({{0, 0xFF}, {1, 0xFF}})},
      {"count one above the entries", with({{0, 3}})},
      {"count one below the entries", with({{0, 1}})},
      {"name length zero", with({{4, 0}})},
      {"name length one (no character)", with({{4, 1}})},
      {"name length past the end of the file", with({{4, 0xFF}, {5, 0xFF}})},
      {"name length above the limit", [] {
         // The length is 5 + 1 * 256 = 261, counting the closing zero. The name really is that
         // long and the other numbers agree with the file, so only the limit on names can refuse
         // it.
         std::vector<uint8_t> b = {1, 0, 0, 0, 5, 1, 0, 0};  // one entry, name of 261 bytes
         b.insert(b.end(), 260, 'x');
         b.push_back(0);
         for (int i = 0; i < 12; ++i) b.push_back(0);  // offset, size, total
         return b;
       }()},
      {"name without its terminating zero", with({{13, 'x'}})},
      {"name with a zero inside", with({{9, 0}})},
      {"name leaving the folders", with({{8, '.'}, {9, '.'}, {10, '\\'}})},
      {"absolute name", with({{8, '\\'}})},
      {"name with a drive", with({{8, 'c'}, {9, ':'}})},
      {"device name", with({{26, 'c'}, {27, 'o'}, {28, 'n'}})},
      {"the same name twice without regard to case", [] {
         std::vector<uint8_t> b = {2, 0, 0, 0};  // count
         // Both entries point at the same single byte, so the sizes add up to 2 against a total of
         // 1 as well.
         for (const char* name : {"a.png", "A.PNG"}) {
           b.insert(b.end(), {6, 0, 0, 0});                  // name length
           b.insert(b.end(), name, name + 6);                 // name and its zero
           b.insert(b.end(), {0, 0, 0, 0, 1, 0, 0, 0});       // offset 0, size 1
         }
         b.insert(b.end(), {1, 0, 0, 0, 9});                  // total 1, the byte
         return b;
       }()},
      {"offset past the total", with({{34, 4}})},
      {"sizes adding up to more than the total", with({{34, 2}, {38, 3}})},
      {"size past the total", with({{38, 3}})},
      {"offset and size wrapping round", with({{34, 0xFF}, {35, 0xFF}, {36, 0xFF}, {37, 0xFF}, {38, 2}})},
      {"total above the bytes that follow", with({{42, 6}})},
      {"total below the bytes that follow", with({{42, 4}})},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ReadImageStore(c.bytes.data(), c.bytes.size(), &error)) << c.what;
    // A refusal must also say why, through the error string.
    EXPECT_FALSE(error.empty()) << c.what;
  }
  // Every shorter beginning of the file is refused, from no bytes up to 50 of the 51; the longest
  // ones lack nothing but data bytes, which the total gives away.
  for (size_t cut = 0; cut < kTwoEntries.size(); ++cut)
    EXPECT_FALSE(ReadImageStore(kTwoEntries.data(), cut)) << "cut at " << cut;
  EXPECT_FALSE(ReadImageStore(nullptr, 0));
  // The writer refuses names the reader would refuse.
  EXPECT_TRUE(WriteImageStore({{"..\\outside.png", {1}}}).empty());
  // An empty result means refusal and cannot be mistaken for a store without entries, which is
  // eight bytes long.
  EXPECT_TRUE(WriteImageStore({{"", {1}}}).empty());
}

TEST(ImageStoreFile, MalformedSamplesAreRefused) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/image_store";
  // Stops here if the folder is absent, since the directory iterator would throw.
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::string error;
    EXPECT_FALSE(ReadImageStore(bytes.data(), bytes.size(), &error)) << entry.path();
    EXPECT_FALSE(error.empty()) << entry.path();
    ++checked;
  }
  // Without this an empty folder would pass with nothing checked.
  EXPECT_GT(checked, 0);
}

}  // namespace
