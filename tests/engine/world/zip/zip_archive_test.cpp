// The archive cache, member lookup and extraction, the lists and the folder-tree searches.
#include "engine/world/zip/zip_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/data_error.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace zip_archive_test {

using namespace engine::world::zip;

// Reads a host file directly, outside the game's folders. A file that cannot be opened gives an
// empty vector and no error, so the tests that compare with sample.bin check its size first.
std::vector<uint8_t> ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator takes the raw bytes; a formatted istream_iterator would skip whitespace
  // and change binary data.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string Fixture(const std::string& name) { return testsupport::SourceFolder() + "/tests/fixtures/zip/" + name; }

// Copies a host file into the overlay at the game path.
void Install(const std::string& host, const std::string& gamePath) {
  std::string target = platform::fs::ResolveForWrite(gamePath);
  // The assertion returns from this helper only, not from the calling test, which runs on without
  // the file.
  ASSERT_FALSE(target.empty()) << gamePath;
  // Several tests install the same fixture at the same game path; without overwrite_existing,
  // copy_file would throw if an earlier copy were still there.
  std::filesystem::copy_file(host, target, std::filesystem::copy_options::overwrite_existing);
}

// Creates a file holding the single byte "x". That is no zip archive, so it serves only tests that
// look at names and folders.
void Touch(const std::string& gamePath) {
  std::string target = platform::fs::ResolveForWrite(gamePath);
  ASSERT_FALSE(target.empty()) << gamePath;
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before the next call looks for it.
  std::ofstream(target) << "x";
}

// Counts the process's descriptors through Linux's /proc. The directory iterator holds a
// descriptor of its own that is counted each time, so only the difference between two calls means
// anything.
int OpenFiles() {
  int n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The archive cache and the known and used lists outlive a test, so the fixture empties them
// before each one. Otherwise a test could meet entries of another test's files under the same game
// path.
class ZipArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fs::ResetFolders();
    Archives().Clear();
    KnownArchives().clear();
    KnownFiles().clear();
    ReleaseUsedArchives();
    // The capture holds this fixture's address, so TearDown has to remove it before the fixture is
    // destroyed.
    platform::SetDataErrorCapture([this](const platform::DataError& e) { errors_.push_back(e); });
  }
  void TearDown() override {
    platform::SetDataErrorCapture(nullptr);
    Archives().Clear();
  }
  // Reports in the order they arrived. A test that judges a single step clears the list before
  // that step.
  std::vector<platform::DataError> errors_;
};

TEST_F(ZipArchive, MembersAreFoundByTheEndOfTheirNameWithoutRegardToCase) {
  Install(Fixture("lookup.zip"), "pk3/lookup.pk3");
  struct Case {
    const char* asked;
    const char* bytes;
  } cases[] = {
      {"maps/x.bsp", "the map x\n"},   // stored as maps/X.BSP
      {"MAPS/X.bsp", "the map x\n"},
      {"x.bsp", "the map xx\n"},       // maps/xx.bsp comes first in the directory and ends with x.bsp too
      {"", "the map xx\n"},            // an empty name takes the first entry
      {"sky.shader", "textures/sky\n{\n}\n"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(ExtractArchiveMember("pk3/lookup.pk3", c.asked, data)) << c.asked;
    EXPECT_EQ(Text(data), c.bytes) << c.asked;
  }
  // Starts with one byte in it, so the check below shows that a failed extraction empties the
  // caller's buffer and does not merely leave it alone.
  std::vector<uint8_t> data = {1};
  EXPECT_FALSE(ExtractArchiveMember("pk3/lookup.pk3", "maps/y.bsp", data));
  EXPECT_TRUE(data.empty());
  EXPECT_FALSE(ExtractArchiveMember("pk3/missing.pk3", "x.bsp", data));
  EXPECT_FALSE(errors_.empty());
}

TEST_F(ZipArchive, EveryMethodGivesTheSameBytes) {
  Install(Fixture("methods.zip"), "methods.pk3");
  const auto expected = ReadHost(Fixture("sample.bin"));
  ASSERT_FALSE(expected.empty());
  // In the order of the archive's directory: the loop compares names index by index, so a new
  // member has to be added at the same position here.
  const char* members[] = {"stored.bin",    "deflated1.bin", "deflated9.bin",  "shrunk.bin",
                           "reduced1.bin",  "reduced2.bin",  "reduced3.bin",   "reduced4.bin",
                           "imploded4k.bin", "imploded8k.bin", "imploded4k_literals.bin", "imploded8k_literals.bin"};
  // The loop goes on reading through this reference between extractions, so the cached entry has
  // to stay in place while its own members are extracted.
  const auto& archive = Archives().Get("methods.pk3");
  ASSERT_TRUE(archive.readable);
  // Stops here on a different count, as the loop indexes the directory by the length of the member
  // list.
  ASSERT_EQ(archive.directory.size(), std::size(members));
  for (size_t i = 0; i < std::size(members); ++i) {
    EXPECT_EQ(archive.directory[i].name, members[i]);
    std::vector<uint8_t> data;
    ASSERT_TRUE(ExtractArchiveMember("methods.pk3", members[i], data)) << members[i];
    // Compared as a bool, so that a failure names the member and does not print both byte vectors.
    EXPECT_TRUE(data == expected) << members[i];
  }
  EXPECT_TRUE(errors_.empty());
}

// Streaming writers (a zip written to a pipe, the jar and Java writers, the
// desktop's compress command) leave a member's local sizes and CRC-32 at 0 and
// put them after the data, with or without the descriptor's signature: the
// directory's sizes read it, and the member after it is found where it is.
TEST_F(ZipArchive, MembersWithTheirSizesAfterTheDataAreRead) {
  Install(Fixture("streamed.zip"), "streamed.pk3");
  const auto sample = ReadHost(Fixture("sample.bin"));
  // signed.bin is expected to be the first 3000 bytes of the sample; with a shorter sample the
  // iterator below would run past its end.
  ASSERT_GE(sample.size(), 3000u);
  std::string shader;
  // Eight copies of a 43-byte block, 344 bytes in all.
  for (int i = 0; i < 8; ++i) shader += "textures/base/wall\n{\n  { map $lightmap }\n}\n";
  struct Case {
    const char* member;
    std::string bytes;
  } cases[] = {
      {"signed.bin", std::string(sample.begin(), sample.begin() + 3000)},
      {"unsigned.shader", shader},
      {"whole.txt", "written whole\n"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(ExtractArchiveMember("streamed.pk3", c.member, data)) << c.member;
    EXPECT_EQ(Text(data), c.bytes) << c.member;
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ZipArchive, MalformedArchivesFailCleanly) {
  std::string folder = testsupport::SourceFolder() + "/tests/malformed/zip";
  int seen = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::string name = file.path().filename().string();
    std::string game = "bad/" + name;
    Install(file.path().string(), game);
    errors_.clear();
    // The empty name takes the first entry whatever it is called, and "m.bin" goes through the
    // lookup by name. Both have to fail, while one report from either is enough for the check
    // after the loop.
    for (const char* member : {"", "m.bin"}) {
      std::vector<uint8_t> data;
      EXPECT_FALSE(ExtractArchiveMember(game, member, data)) << name << " " << member;
      EXPECT_TRUE(data.empty()) << name;
    }
    EXPECT_FALSE(errors_.empty()) << name << " fails without a report";
    ++seen;
  }
  // An empty folder would skip the loop and pass without testing anything.
  EXPECT_GT(seen, 0);
}

TEST_F(ZipArchive, RefusalsNameTheirReason) {
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"comment_after_end_record.zip", "archive comment"},
      {"deflate_crc_mismatch.zip", "CRC-32"},
      {"local_size_larger_than_directory.zip", "does not match the central directory"},
      {"declares_one_gigabyte.zip", "256 MB"},  // refused from the directory, before anything is allocated
      {"encrypted_member.zip", "encrypted"},
      {"data_descriptor_crc_mismatch.zip", "CRC-32"},
      {"data_descriptor_local_size_differs.zip", "does not match the central directory"},
      {"name_with_parent_folder.zip", "\"..\""},
      {"name_over_255_characters.zip", "255"},
      {"entry_count_past_directory.zip", "entry count"},
      {"local_offset_past_end.zip", "local header"},
  };
  for (const auto& c : cases) {
    Install(testsupport::SourceFolder() + "/tests/malformed/zip/" + c.file, std::string("bad/") + c.file);
    // Cleared for each file, so that the last report read below belongs to this archive and not to
    // the one before.
    errors_.clear();
    std::vector<uint8_t> data;
    EXPECT_FALSE(ExtractArchiveMember(std::string("bad/") + c.file, "", data));
    ASSERT_FALSE(errors_.empty()) << c.file;
    // Only a part of the message is compared: its wording may change as long as the reason's key
    // words stay. The report names the game path that was asked for, not the host path.
    EXPECT_NE(errors_.back().text.find(c.reason), std::string::npos) << c.file << ": " << errors_.back().text;
    EXPECT_EQ(errors_.back().file, std::string("bad/") + c.file);
  }
}

TEST_F(ZipArchive, AFullCacheReusesItsLastPlaceAndKeepsNoFileOpen) {
  const int before = OpenFiles();
  // One archive more than the cache has places, so exactly one has to give way. With N places,
  // archive N - 1 takes the last place, N - 1, and archive N then replaces it there, while archive
  // 0 keeps place 0.
  const int archives = kArchiveCacheSize + 1;
  auto path = [](int i) { return "many/a" + std::to_string(i) + ".pk3"; };
  for (int i = 0; i < archives; ++i) Install(Fixture("tiny.zip"), path(i));
  for (int i = 0; i < archives; ++i) {
    std::vector<uint8_t> data;
    ASSERT_TRUE(ExtractArchiveMember(path(i), "a.txt", data)) << i;
    EXPECT_EQ(Text(data), "tiny\n");
  }
  EXPECT_EQ(Archives().Size(), static_cast<size_t>(kArchiveCacheSize));
  EXPECT_EQ(Archives().PlaceOf(path(0)), 0);
  EXPECT_EQ(Archives().PlaceOf(path(archives - 2)), -1);  // emptied for the last one
  EXPECT_EQ(Archives().PlaceOf(path(archives - 1)), kArchiveCacheSize - 1);
  EXPECT_EQ(OpenFiles(), before);
  // Every archive still extracts, the evicted one by reading its directory again.
  for (int i : {0, archives - 2, archives - 1, 500}) {
    // Asking for archives - 2 pushes archives - 1 out of the last place, and the next turn does
    // the reverse, so both are read again. The fixed index 500 needs a cache of at least 500
    // places, or that file would not exist.
    std::vector<uint8_t> data;
    EXPECT_TRUE(ExtractArchiveMember(path(i), "a.txt", data)) << i;
  }
  EXPECT_EQ(OpenFiles(), before);
}

TEST_F(ZipArchive, FindsArchivesDepthFirstWithoutFollowingLinks) {
  for (const char* file : {"tree/a.pk3", "tree/b.txt", "tree/sub1/c.PK3", "tree/sub1/deeper/d.pk3", "tree/sub2/e.pk3"})
    Touch(file);
  ASSERT_TRUE(platform::fs::MakeDirectory("tree/f.pk3"));  // a folder is never listed
  std::string sub2 = *platform::fs::ResolveForRead("tree/sub2");
  // A search that followed this link would come back to tree from inside it and list the same
  // archives again.
  ASSERT_EQ(::symlink("..", (sub2 + "/loop").c_str()), 0);  // tree/sub2/loop -> tree
  // Lies beside the start folder and matches the pattern, so it would show up in the list if the
  // search left tree.
  Touch("outside.pk3");
  // The working directory belongs to the whole process; it is compared before and after to show
  // that the search leaves it as it was.
  char before[4096];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);

  ArchiveList found;
  ASSERT_TRUE(FindArchivesInTree("*.pk3", "tree", found));
  std::vector<std::string> paths;
  for (const auto& e : found) paths.push_back(e.path);
  // The order counts: sub1 is finished, deeper folder included, before sub2 begins. c.PK3 shows
  // that the pattern ignores letter case and that the path keeps the spelling on disk.
  EXPECT_EQ(paths, (std::vector<std::string>{"tree/a.pk3", "tree/sub1/c.PK3", "tree/sub1/deeper/d.pk3",
                                             "tree/sub2/e.pk3"}));
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[2].name, "d.pk3");
  EXPECT_EQ(found[2].folder, "tree/sub1/deeper");
  char after[4096];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);

  ArchiveList none;
  // All four give false and leave the list empty: a start folder that is a link, a pattern without
  // a match, a path leading out through "..", and an absolute path.
  EXPECT_FALSE(FindArchivesInTree("*.pk3", "tree/sub2/loop", none));
  EXPECT_FALSE(FindArchivesInTree("*.zip", "tree", none));
  EXPECT_FALSE(FindArchivesInTree("*.pk3", "../tree", none));
  EXPECT_FALSE(FindArchivesInTree("*.pk3", "/tmp", none));
  EXPECT_TRUE(none.empty());

  std::string path;
  ASSERT_TRUE(FindFileInTree("D.PK3", "tree", path));
  EXPECT_EQ(path, "tree/sub1/deeper/d.pk3");
  EXPECT_FALSE(FindFileInTree("missing.pk3", "tree", path));
}

TEST_F(ZipArchive, TreeSearchesStopAtTheirDepth) {
  // One archive per level, 250 levels; the start folder is level 1.
  std::string folder = "deep";
  // Level 1 puts x.pk3 in deep, level 2 in deep/d, and so on. The chain has to be deeper than
  // kArchiveTreeDepth for the limit to show.
  for (int level = 1; level <= 250; ++level) {
    Touch(folder + "/x.pk3");
    folder += "/d";
  }
  ArchiveList found;
  ASSERT_TRUE(FindArchivesInTree("*.pk3", "deep", found));
  // Reaching the limit is no failure: the search still returns true, with one archive for each
  // level it visited.
  EXPECT_EQ(found.size(), static_cast<size_t>(kArchiveTreeDepth));
  // The file search goes 100 levels down: a name only at level 101 is not found.
  std::string level101 = "deep";
  // Runs 100 times, and deep itself is level 1, so the path ends at level 101. Starting from
  // deep/d makes the same folder level 100, which is just within reach.
  for (int level = 1; level < 101; ++level) level101 += "/d";
  Touch(level101 + "/only.txt");
  std::string path;
  EXPECT_FALSE(FindFileInTree("only.txt", "deep", path));
  EXPECT_TRUE(FindFileInTree("only.txt", "deep/d", path));
}

TEST_F(ZipArchive, ListsMembersByPartOfTheirName) {
  Install(Fixture("lookup.zip"), "pk3/lookup.pk3");
  ArchiveList scripts;
  // The text is matched without regard to case, and each entry gives the member's folder and name
  // inside the archive.
  ASSERT_TRUE(ListArchiveMembers("pk3/lookup.pk3", ".SHADER", scripts));
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].name, "base.shader");
  EXPECT_EQ(scripts[0].folder, "scripts");
  EXPECT_EQ(scripts[0].path, "scripts/base.shader");
  EXPECT_EQ(scripts[1].path, "scripts/sky.shader");

  uint32_t size = 0;
  ASSERT_TRUE(FindArchiveMemberSize("pk3/lookup.pk3", "wall.tga", size));
  EXPECT_EQ(size, 360u);
  EXPECT_FALSE(FindArchiveMemberSize("pk3/lookup.pk3", "nothing", size));

  ArchiveList none;
  EXPECT_FALSE(ListArchiveMembers("pk3/missing.pk3", ".shader", none));
}

TEST_F(ZipArchive, KnownAndUsedListsHoldEachEntryOnce) {
  Install(Fixture("tiny.zip"), "pk3/Tiny.pk3");
  EXPECT_TRUE(AddKnownArchive("pk3/Tiny.pk3"));
  // True means that the archive is in the list, not that it was added now; the size check below
  // shows that no second entry was made.
  EXPECT_TRUE(AddKnownArchive("PK3/tiny.PK3"));  // the same path in other case: already listed
  EXPECT_FALSE(AddKnownArchive("pk3/missing.pk3"));
  ASSERT_EQ(KnownArchives().size(), 1u);
  EXPECT_EQ(KnownArchives()[0].name, "Tiny.pk3");
  EXPECT_EQ(KnownArchives()[0].folder, "pk3");
  EXPECT_EQ(KnownArchives()[0].path, "pk3/Tiny.pk3");

  EXPECT_TRUE(AddKnownFile("pk3/Tiny.pk3"));
  EXPECT_TRUE(AddKnownFile("pk3/tiny.pk3"));
  EXPECT_FALSE(AddKnownFile("pk3/missing.pk3"));
  EXPECT_EQ(KnownFiles().size(), 1u);

  EXPECT_TRUE(AddUsedArchive("maps/x.bsp", "pk3/Tiny.pk3"));
  // The used list is keyed by the file, not by the archive. A second archive for the same file is
  // refused with false, unlike a repeat in the known lists, and the first one stays. The entry's
  // folder field holds the archive's path.
  EXPECT_FALSE(AddUsedArchive("MAPS/X.BSP", "pk3/other.pk3"));
  ASSERT_EQ(UsedArchives().size(), 1u);
  EXPECT_EQ(UsedArchives()[0].folder, "pk3/Tiny.pk3");
  EXPECT_EQ(UsedArchives()[0].path, "maps/x.bsp");
  ReleaseUsedArchives();
  EXPECT_TRUE(UsedArchives().empty());
}

// Names are searched in the archives' name order, the last first, so that a
// later archive (a patch archive) overrides an earlier one, whatever the order
// in which they became known; letter case does not count.
TEST_F(ZipArchive, KnownArchivesAreSearchedLastInNameOrderFirst) {
  // The whole path is compared, not the file name alone: "sub/aa.pk3" comes between "PAK2.pk3" and
  // "Z_patch.pk3" because s lies between p and z. By name alone aa.pk3 would be searched last.
  const char* known[] = {"order/pak1.pk3", "order/Z_patch.pk3", "order/pak0.pk3", "order/sub/aa.pk3",
                         "order/PAK2.pk3"};
  for (const char* path : known) {
    Touch(path);
    // The touched files are not zip archives, so being listed as known depends on the file's
    // existence and not on its contents.
    ASSERT_TRUE(AddKnownArchive(path)) << path;
  }
  std::vector<std::string> order;
  for (const auto& e : KnownArchivesLastFirst()) order.push_back(e.path);
  EXPECT_EQ(order, (std::vector<std::string>{"order/Z_patch.pk3", "order/sub/aa.pk3", "order/PAK2.pk3",
                                             "order/pak1.pk3", "order/pak0.pk3"}));
  EXPECT_EQ(KnownArchives()[0].path, "order/pak1.pk3");  // the known list keeps its own order
}

// The split is at the last slash, backslash or drive colon. A slash or backslash there belongs to
// neither part, but the colon stays with the folder, as in "c:". A path ending in a separator has
// an empty name.
TEST(ZipPaths, SplitArchivePath) {
  struct Case {
    const char *path, *name, *folder;
  } cases[] = {
      {"c:\\games\\base\\pak0.pk3", "pak0.pk3", "c:\\games\\base"},
      {"base/maps/x.bsp", "x.bsp", "base/maps"},
      {"pak0.pk3", "pak0.pk3", ""},
      {"c:pak0.pk3", "pak0.pk3", "c:"},
      {"base/", "", "base"},
  };
  for (const auto& c : cases) {
    std::string name, folder;
    SplitArchivePath(c.path, name, folder);
    EXPECT_EQ(name, c.name) << c.path;
    EXPECT_EQ(folder, c.folder) << c.path;
  }
}

// Slash and backslash count as equal, letter case does not matter and a separator at the end of
// the base is ignored.
TEST(ZipPaths, RelativePath) {
  struct Case {
    const char *path, *base;
    bool ok;
    const char* result;
  } cases[] = {
      {"base/maps/x.bsp", "base", true, "maps/x.bsp"},
      {"base/maps/x.bsp", "BASE\\", true, "maps/x.bsp"},
      {"base\\maps", "base/maps", true, ""},  // equal paths
      {"base/maps/x.bsp", "other", false, ""},
      {"basement/x.bsp", "base", false, ""},  // a prefix of the text, not of the folders
      {"base", "base/maps", false, ""},
  };
  for (const auto& c : cases) {
    std::string result = "unchanged";
    EXPECT_EQ(RelativePath(c.path, c.base, result), c.ok) << c.path << " " << c.base;
    // The result is compared only on success, so the empty strings in the failing rows say nothing
    // about what a failure leaves in it. For equal paths the empty result is the real answer.
    if (c.ok) { EXPECT_EQ(result, c.result) << c.path; }
  }
}

TEST_F(ZipArchive, WholeFilesAndSizes) {
  Install(Fixture("tiny.zip"), "pk3/tiny.pk3");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile("pk3/tiny.pk3", bytes));
  EXPECT_EQ(bytes, ReadHost(Fixture("tiny.zip")));
  EXPECT_EQ(FileSize("pk3/tiny.pk3"), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(FileSize("pk3/missing.pk3"), -1);
  // Opens the fixture on the host and not the installed copy; the sizes agree because Install
  // copies it byte for byte.
  std::FILE* file = std::fopen(Fixture("tiny.zip").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(FileSize(file), static_cast<int64_t>(bytes.size()));
  std::fclose(file);
  EXPECT_FALSE(ReadWholeFile("pk3/missing.pk3", bytes));
}

}  // namespace zip_archive_test
