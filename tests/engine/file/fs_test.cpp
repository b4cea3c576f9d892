#include "platform/fs.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "tests/engine/file/file_fixture.h"

namespace {

namespace fs = platform::fs;

using GamePaths = FileLibraryTest;

// The tests below set the search clock ahead, as if time had passed since
// the folders' last change; a change they make must then get later times, as
// it would have: wait for the file system's clock to tick once first (on
// systems that stamp a change right after a look finer, at once).
void AfterAFileClockTick() {
  timespec start, now;
  ::clock_gettime(CLOCK_REALTIME_COARSE, &start);
  do ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  while (now.tv_sec == start.tv_sec && now.tv_nsec == start.tv_nsec);
}

TEST_F(GamePaths, WindowsPathsResolveWithoutRegardToCase) {
  WriteHost(data_ + "/menues/main.png", "png");
  struct Case { const char* path; bool found; };
  const Case cases[] = {
      {"Menues\\Main.png", true}, {"MENUES/MAIN.PNG", true}, {"menues\\\\main.png", true},
      {".\\menues\\.\\main.png", true}, {"menues\\main.png\\", true}, {"menues\\other.png", false},
      // Written on Windows, where spaces and dots ending a component are dropped.
      {"Menues\\Main.png ", true}, {"Menues \\Main.png", true}, {"menues\\main.png.", true},
      {"./Menues/main.PNG", true}, {"menues/./main.png  ", true}, {"menues\\main", false},
  };
  for (const Case& c : cases) {
    auto host = fs::ResolveForRead(c.path);
    EXPECT_EQ(host.has_value(), c.found) << c.path;
    if (host) {
      EXPECT_EQ(*host, data_ + "/menues/main.png") << c.path;
    }
  }
}

// Files of the data tree are read as found, whether their path is there as
// spelled or in another case; what is no regular file is not read; a file
// and a folder are told apart as the reads tell them.
TEST_F(GamePaths, DataTreeReadsTakeThePathAsSpelledOrInAnotherCase) {
  WriteHost(data_ + "/Menues/Box/Orders.JPG", "shipped");
  struct Case { const char* path; bool file; bool folder; };
  const Case cases[] = {
      {"Menues\\Box\\Orders.JPG", true, false}, {"menues\\box\\orders.jpg", true, false},
      {"MENUES\\Box\\orders.JPG", true, false}, {"Menues\\Box", false, true},
      {"menues\\box", false, true}, {"Menues\\Box\\Orders.JPG\\inside", false, false},
      {"Menues\\Box\\Missing.JPG", false, false}, {"Menues\\Gone\\Orders.JPG", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fs::ReadWholeFile(c.path, bytes), c.file);
    EXPECT_EQ(bytes.size(), c.file ? 7u : 0u);
    fs::ReadOnlyFile file;
    EXPECT_EQ(file.Open(c.path), c.file);
    EXPECT_EQ(file.Size(), c.file ? 7u : 0u);
    EXPECT_EQ(fs::IsFile(c.path), c.file);
    EXPECT_EQ(fs::IsDirectory(c.path), c.folder);
    EXPECT_EQ(fs::Exists(c.path), c.file || c.folder);
  }
}

TEST_F(GamePaths, OverlayComesFirstAndListingsShowBothTrees) {
  WriteHost(data_ + "/cfg/a.ini", "data");
  WriteHost(data_ + "/cfg/Only.ini", "data");
  WriteHost(overlay_ + "/CFG/A.INI", "overlay");
  WriteHost(overlay_ + "/cfg2/x", "");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(fs::ReadWholeFile("cfg\\a.ini", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "overlay");
  std::vector<std::string> names;
  for (const fs::DirEntry& e : fs::ListDirectory("cfg")) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.INI", "Only.ini"}));
  EXPECT_TRUE(fs::ExistsInOverlay("cfg\\a.ini"));
  EXPECT_FALSE(fs::ExistsInOverlay("cfg\\only.ini"));
}

// The listing of names only gives the entries, names and kinds of the full
// listing: links in the data tree followed (one that leads nowhere listed as
// a file), the overlay's links and leftover temporary files passed over.
TEST_F(GamePaths, NameListingsGiveTheFullListingsEntries) {
  WriteHost(data_ + "/models/skin.tga", "data");
  WriteHost(data_ + "/models/Sub/x", "");
  WriteHost(data_ + "/elsewhere/far.tga", "far");
  std::filesystem::create_symlink(data_ + "/elsewhere/far.tga", data_ + "/models/linked.tga");
  std::filesystem::create_symlink(data_ + "/elsewhere", data_ + "/models/linkedFolder");
  std::filesystem::create_symlink(data_ + "/nowhere", data_ + "/models/dangling");
  WriteHost(overlay_ + "/models/lower.md3", "overlay");
  WriteHost(overlay_ + "/models/sub/y", "");
  WriteHost(overlay_ + "/models/.valtoria-tmp-1-abcdefghijkl", "");
  std::filesystem::create_symlink(data_ + "/elsewhere/far.tga", overlay_ + "/models/planted.tga");
  const std::vector<fs::DirEntry> full = fs::ListDirectory("models"), names = fs::ListDirectoryNames("models");
  std::vector<std::pair<std::string, bool>> listed, named;
  for (const fs::DirEntry& e : full) listed.emplace_back(e.name, e.directory);
  for (const fs::DirEntry& e : names) {
    named.emplace_back(e.name, e.directory);
    EXPECT_EQ(e.size, 0u) << e.name;
  }
  const std::vector<std::pair<std::string, bool>> expected = {
      {"dangling", false}, {"linked.tga", false}, {"linkedFolder", true},
      {"lower.md3", false}, {"skin.tga", false},  {"sub", true}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(named, expected);
}

TEST_F(GamePaths, WritesAndDeletesTouchTheOverlayOnly) {
  WriteHost(data_ + "/saves/slot.sav", "shipped");
  ASSERT_TRUE(fs::ReplaceWriteBytes("Saves\\Slot.sav", {'n', 'e', 'w'}));
  EXPECT_EQ(ReadHostText(data_ + "/saves/slot.sav"), "shipped");
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/slot.sav"), "new");
  EXPECT_TRUE(fs::DeleteFile("saves\\slot.sav"));
  EXPECT_FALSE(fs::DeleteFile("saves\\slot.sav"));
  EXPECT_EQ(ReadHostText(data_ + "/saves/slot.sav"), "shipped");
  EXPECT_TRUE(fs::DeleteDirectoryTree("saves"));
  EXPECT_FALSE(HostExists(overlay_ + "/saves"));
  EXPECT_TRUE(fs::IsFile("saves\\slot.sav"));
  EXPECT_FALSE(fs::DeleteDirectoryTree("saves"));
}

TEST_F(GamePaths, AFailedReplaceWriteKeepsTheOldFile) {
  WriteHost(overlay_ + "/settings.ini", "old settings");
  fs::InjectReplaceWriteFailure(2);
  bool ok = fs::ReplaceWrite("settings.ini", [](const fs::ChunkWriter& write) {
    return write("new ", 4) && write("settings", 8);
  });
  fs::InjectReplaceWriteFailure(0);
  EXPECT_FALSE(ok);
  EXPECT_EQ(ReadHostText(overlay_ + "/settings.ini"), "old settings");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(overlay_), {}), 1);
}

// Flushed or not, a replace-write of bytes renames a whole new file over the
// old one, or leaves the old one when the write fails; no temporary stays.
TEST_F(GamePaths, ReplaceWritesOfBytesAreWholeWithOrWithoutTheFlush) {
  for (const fs::WriteSafety safety : {fs::WriteSafety::kFlushed, fs::WriteSafety::kUnflushed}) {
    SCOPED_TRACE(safety == fs::WriteSafety::kFlushed ? "flushed" : "unflushed");
    std::filesystem::remove_all(overlay_ + "/ai");
    WriteHost(overlay_ + "/ai/weight1.dat", "old weights");
    ASSERT_TRUE(fs::ReplaceWriteBytes("AI\\weight1.dat", {'n', 'e', 'w'}, safety));
    EXPECT_EQ(ReadHostText(overlay_ + "/ai/weight1.dat"), "new");
    ASSERT_TRUE(fs::ReplaceWriteBytes("ai\\Player-2\\fitness.dat", {}, safety));  // the folder is made
    EXPECT_EQ(ReadHostText(overlay_ + "/ai/Player-2/fitness.dat"), "");
    fs::InjectReplaceWriteFailure(1);
    EXPECT_FALSE(fs::ReplaceWriteBytes("ai\\weight1.dat", {'l', 'o', 's', 't'}, safety));
    fs::InjectReplaceWriteFailure(0);
    EXPECT_EQ(ReadHostText(overlay_ + "/ai/weight1.dat"), "new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(overlay_ + "/ai"), {}), 2);
  }
}

// A replace-write of the bytes the file already holds leaves that file as it
// is (the same file on the disk); any other file at that name is replaced by
// a new one, the user's own and private, as every replace-write leaves it.
TEST_F(GamePaths, ReplaceWritesOfTheBytesAFileHoldsLeaveItInPlace) {
  const std::vector<uint8_t> held = {'w', 'e', 'i', 'g', 'h', 't', 's'};
  const std::string host = overlay_ + "/ai/weight1.dat";
  struct Case {
    const char* what;
    std::function<void()> before;  // after the file was written with `held`
    std::vector<uint8_t> written;
    bool replaced;
  };
  const Case cases[] = {
      {"the same bytes", [] {}, held, false},
      {"other bytes of the same size", [] {}, {'W', 'e', 'i', 'g', 'h', 't', 's'}, true},
      {"a longer file", [] {}, {'w', 'e', 'i', 'g', 'h', 't', 's', '2'}, true},
      {"a shorter file", [] {}, {'w', 'e', 'i'}, true},
      {"the file made readable by others", [&host] { ::chmod(host.c_str(), 0644); }, held, true},
      {"a second name of the file", [&host] { std::filesystem::create_hard_link(host, host + ".bak"); }, held, true},
      {"a link to a file of the same bytes",
       [&] {
         WriteHost(overlay_ + "/elsewhere.dat", held);
         std::filesystem::remove(host);
         std::filesystem::create_symlink(overlay_ + "/elsewhere.dat", host);
       },
       held, true},
  };
  for (const fs::WriteSafety safety : {fs::WriteSafety::kFlushed, fs::WriteSafety::kUnflushed}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (safety == fs::WriteSafety::kFlushed ? ", flushed" : ", unflushed"));
      std::filesystem::remove_all(overlay_ + "/ai");
      std::filesystem::remove(overlay_ + "/elsewhere.dat");
      ASSERT_TRUE(fs::ReplaceWriteBytes("ai\\weight1.dat", held, safety));
      c.before();
      struct stat before{};
      ASSERT_EQ(::lstat(host.c_str(), &before), 0);
      ASSERT_TRUE(fs::ReplaceWriteBytes("AI\\WEIGHT1.DAT", c.written, safety));
      struct stat after{};
      ASSERT_EQ(::lstat(host.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino != before.st_ino, c.replaced);
      EXPECT_TRUE(S_ISREG(after.st_mode));
      EXPECT_EQ(after.st_mode & 07777, 0600u);
      EXPECT_EQ(ReadHost(host), c.written);
    }
  }
  EXPECT_EQ(ReadHost(overlay_ + "/elsewhere.dat"), held) << "what the link named stays";
}

// Temporary files that killed writers left (nobody holds them) go when the
// run first writes into their folder; the user's own files stay.
TEST_F(GamePaths, AWriteClearsWhatKilledWritersLeftInItsFolder) {
  WriteHost(overlay_ + "/saves/.valtoria-tmp-77-abcdefghijkl", "half");
  WriteHost(overlay_ + "/saves/.valtoria-tmp-77-abc", "user's");
  WriteHost(overlay_ + "/other/.valtoria-tmp-78-abcdefghijkl", "half");
  ASSERT_TRUE(fs::ReplaceWriteBytes("saves\\slot.sav", {'s'}));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(overlay_ + "/saves"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".valtoria-tmp-77-abc", "slot.sav"}));
  EXPECT_TRUE(HostExists(overlay_ + "/other/.valtoria-tmp-78-abcdefghijkl")) << "another folder: not looked at";
}

// A temporary file is made new in the overlay and never replaces one: an
// existing file is left whole, and a folder the trees do not hold is refused.
TEST_F(GamePaths, NewTemporaryFilesNeverReplaceOne) {
  WriteHost(data_ + "/temp/keep.bmp", "shipped");
  ASSERT_TRUE(fs::WriteNewFile("Temp\\new.bmp", "picture", 7));
  EXPECT_EQ(ReadHostText(overlay_ + "/temp/new.bmp"), "picture");
  EXPECT_FALSE(fs::WriteNewFile("temp\\new.bmp", "other", 5));
  EXPECT_EQ(ReadHostText(overlay_ + "/temp/new.bmp"), "picture");
  EXPECT_TRUE(fs::WriteNewFile("temp\\keep.bmp", "mine", 4));  // the overlay's own file beside the shipped one
  EXPECT_EQ(ReadHostText(data_ + "/temp/keep.bmp"), "shipped");
  EXPECT_FALSE(fs::WriteNewFile("nowhere\\x.bmp", "x", 1));
  EXPECT_TRUE(fs::WriteNewFile("temp\\empty.bmp", "", 0));
  EXPECT_EQ(ReadHostText(overlay_ + "/temp/empty.bmp"), "");
}

TEST(GamePathRules, PathsFromOutsideMustStayInside) {
  struct Case { const char* path; bool safe; };
  const Case cases[] = {
      {"maps\\a.map", true}, {"a/b/c", true}, {"", true},
      {"..\\a", false}, {"a\\..\\..\\b", false}, {"\\abs", false}, {"/abs", false},
      {"C:\\x", false}, {"c:x", false}, {"nul", false}, {"sub\\COM1.txt", false}, {"lpt9", false},
      {"console.txt", true},
      // What Windows would read as "..", and host paths of other systems.
      {".. \\a", false}, {"a\\.. \\..\\b", false}, {"..\\..\\etc\\passwd", false},
      {"/etc/passwd", false}, {"C:\\Windows\\win.ini", false}, {"nul.txt ", false}, {"a\\. \\b", true},
  };
  for (const Case& c : cases) EXPECT_EQ(fs::IsSafeRelativePath(c.path), c.safe) << c.path;
}

TEST_F(GamePaths, FileNamesAreUtf8OnDisk) {
  // The game's text is Windows-1252: 0xE9 is e-acute.
  ASSERT_TRUE(fs::ReplaceWriteBytes("caf\xE9.txt", {'x'}));
  EXPECT_TRUE(HostExists(overlay_ + "/caf\xC3\xA9.txt"));
  auto entries = fs::ListDirectory("");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "caf\xE9.txt");
  EXPECT_TRUE(fs::Exists("CAF\xE9.TXT"));
}

// A name new to the overlay takes the spelling the data tree gives it, from
// the first name the overlay lacks on; names the overlay has keep theirs.
TEST_F(GamePaths, NewOverlayNamesTakeTheDataTreesSpelling) {
  WriteHost(data_ + "/Maps/Europe/Start.SAV", "shipped");
  struct Case {
    const char* overlayHas;  // a folder made in the overlay first, or ""
    const char* path;
    const char* written;     // below the overlay
  };
  const Case cases[] = {
      {"", "MAPS\\EUROPE\\START.sav", "/Maps/Europe/Start.SAV"},
      {"", "maps\\europe\\new.sav", "/Maps/Europe/new.sav"},
      {"/maps", "MAPS\\EUROPE\\start.sav", "/maps/Europe/Start.SAV"},
      {"/maps/EUROPE", "Maps\\Europe\\Start.sav", "/maps/EUROPE/Start.SAV"},
      {"", "other\\Europe\\x.sav", "/other/Europe/x.sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::filesystem::remove_all(overlay_);
    std::filesystem::create_directories(overlay_ + c.overlayHas);
    std::filesystem::permissions(overlay_, std::filesystem::perms::owner_all);
    ASSERT_TRUE(fs::ReplaceWriteBytes(c.path, {'n'}));
    EXPECT_EQ(ReadHostText(overlay_ + c.written), "n");
  }
}

TEST_F(GamePaths, TheWorkingFolderNeverProbesHostPaths) {
  // "/tmp" exists on the host but is no game folder.
  EXPECT_FALSE(fs::SetWorkingFolder("tmp"));
  std::filesystem::create_directories(data_ + "/Campaign");
  EXPECT_TRUE(fs::SetWorkingFolder("campaign"));
  EXPECT_EQ(fs::Normalise("maps\\a.map"), "campaign/maps/a.map");
  EXPECT_EQ(fs::Normalise("\\maps"), "maps");
  EXPECT_EQ(fs::Normalise("..\\..\\x"), "x");
}

TEST_F(GamePaths, WholeFileReadsFollowAFileThatGrowsOrShrinksBetweenItsSizeAndItsRead) {
  struct Case { const char* what; bool inOverlay; size_t before, after; };
  const Case cases[] = {
      {"shrinks", false, 5000, 12},        {"shrinks to nothing", true, 300, 0},
      {"grows a little", true, 10, 11},    {"grows past a chunk", false, 10, 200000},
      {"empty, then written", true, 0, 70000}, {"the same size, other bytes", false, 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string host = (c.inOverlay ? overlay_ : data_) + "/grows.bin";
    WriteHost(host, std::vector<uint8_t>(c.before, 'a'));
    std::vector<uint8_t> written(c.after);
    for (size_t i = 0; i < written.size(); ++i) written[i] = static_cast<uint8_t>(i * 7 + 1);
    // Rewritten in place: the open descriptor sees the new length.
    fs::InjectBetweenSizeAndRead([&] {
      std::ofstream out(host, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
    });
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(fs::ReadWholeFile("Grows.bin", bytes));
    fs::InjectBetweenSizeAndRead(nullptr);
    EXPECT_EQ(bytes, written);
    std::filesystem::remove(host);
  }
}

TEST_F(GamePaths, WholeFileReadsOfSystemFilesWhoseSizeSaysNothing) {
  for (const char* path : {"/proc/self/cmdline", "/proc/self/environ", "/proc/self/auxv"}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(std::filesystem::file_size(path), 0u);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(fs::ReadWholeFile(path, bytes));
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, ReadHost(path));
  }
}

TEST_F(GamePaths, ListingsTellFoldersFromFilesWhereTheFileSystemGivesNoKinds) {
  WriteHost(data_ + "/maps/Desert.map", "12345");
  std::filesystem::create_directories(data_ + "/maps/Skins");
  std::filesystem::create_directory_symlink(data_ + "/maps/Skins", data_ + "/maps/linked");
  std::filesystem::create_symlink(data_ + "/maps/Desert.map", data_ + "/maps/linked.map");
  WriteHost(overlay_ + "/Maps/own.map", "123");
  std::filesystem::create_directories(overlay_ + "/Maps/saved");
  // A link in the overlay is passed over, whatever it names.
  std::filesystem::create_symlink(data_ + "/maps/Desert.map", overlay_ + "/Maps/planted.map");
  struct Expected { const char* name; bool directory; uint64_t size; };
  const Expected expected[] = {{"Desert.map", false, 5}, {"linked", true, 0}, {"linked.map", false, 5},
                               {"own.map", false, 3},    {"saved", true, 0},  {"Skins", true, 0}};
  for (bool unknown : {false, true}) {
    for (bool full : {true, false}) {
      SCOPED_TRACE(testing::Message() << "kinds unknown " << unknown << ", full " << full);
      fs::InjectUnknownEntryKinds(unknown);
      const std::vector<fs::DirEntry> entries = full ? fs::ListDirectory("MAPS") : fs::ListDirectoryNames("MAPS");
      fs::InjectUnknownEntryKinds(false);
      ASSERT_EQ(entries.size(), std::size(expected));
      for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].name);
        EXPECT_EQ(entries[i].directory, expected[i].directory) << expected[i].name;
        if (full && !expected[i].directory) {
          EXPECT_EQ(entries[i].size, expected[i].size) << expected[i].name;
          EXPECT_GT(entries[i].modified, 0) << expected[i].name;
        }
      }
    }
  }
}

TEST_F(GamePaths, NamesOfOtherCaseInTheDataTreeFollowTheFolderAsItChanges) {
  // The folders' last change taken as long past: their searches are kept.
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  WriteHost(data_ + "/Maps/Desert.map", "d");
  struct Step { const char* change; const char* path; std::optional<std::string> found; };
  const Step steps[] = {
      {"", "maps\\desert.map", data_ + "/Maps/Desert.map"},
      {"", "MAPS\\DESERT.MAP", data_ + "/Maps/Desert.map"},
      {"", "maps\\forest.map", std::nullopt},
      {"rename the file", "maps\\desert.map", data_ + "/Maps/DESERT.map"},
      {"add a file", "maps\\forest.map", data_ + "/Maps/Forest.map"},
      {"rename the folder", "maps\\desert.map", data_ + "/mAPS/DESERT.map"},
      {"remove the folder", "maps\\desert.map", std::nullopt},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.change) + " " + s.path);
    const std::string change = s.change;
    if (!change.empty()) AfterAFileClockTick();
    if (change == "rename the file") std::filesystem::rename(data_ + "/Maps/Desert.map", data_ + "/Maps/DESERT.map");
    if (change == "add a file") WriteHost(data_ + "/Maps/Forest.map", "f");
    if (change == "rename the folder") std::filesystem::rename(data_ + "/Maps", data_ + "/mAPS");
    if (change == "remove the folder") std::filesystem::remove_all(data_ + "/mAPS");
    EXPECT_EQ(fs::ResolveForRead(s.path), s.found);
    std::vector<std::string> names;
    for (const fs::DirEntry& e : fs::ListDirectoryNames("maps")) names.push_back(e.name);
    EXPECT_EQ(names.size(), change.empty() ? 1u : change == "add a file" || change == "rename the folder" ? 2u
                                                : change == "remove the folder" ? 0u : 1u);
  }
  fs::SetDataSearchClock(nullptr);
}

// A name the overlay lacks is read from the data tree until the overlay gets
// it (written by the game, or by hand in another case), and again once the
// overlay loses it, while the overlay's searches are kept.
TEST_F(GamePaths, NamesTheOverlayLacksFollowTheOverlayAsItChanges) {
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  WriteHost(data_ + "/Menues/Box/Orders.JPG", "shipped");
  WriteHost(overlay_ + "/menues/readme.txt", "");
  struct Step { const char* change; const char* path; std::string found; };
  const Step steps[] = {
      {"", "menues\\box\\orders.jpg", data_ + "/Menues/Box/Orders.JPG"},
      {"", "MENUES\\BOX\\ORDERS.JPG", data_ + "/Menues/Box/Orders.JPG"},
      {"the game writes it", "menues\\box\\orders.jpg", overlay_ + "/menues/Box/Orders.JPG"},
      {"the overlay's folder goes", "menues\\box\\orders.jpg", data_ + "/Menues/Box/Orders.JPG"},
      {"made by hand in another case", "Menues\\Box\\Orders.jpg", overlay_ + "/menues/BOX/orders.jpg"},
      {"renamed by hand", "menues\\box\\orders.jpg", overlay_ + "/menues/BOX/ORDERS.jpg"},
      {"the overlay's file goes", "menues\\box\\orders.jpg", data_ + "/Menues/Box/Orders.JPG"},
      // The overlay's folder that lacked the name is now another one at the same place.
      {"a folder above replaced by hand", "menues\\box\\orders.jpg", overlay_ + "/menues/BOX/ORDERS.jpg"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.change) + " " + s.path);
    const std::string change = s.change;
    if (change == "the game writes it") {
      ASSERT_TRUE(fs::ReplaceWriteBytes("MENUES\\BOX\\ORDERS.JPG", {'o'}));
    }
    if (change == "the overlay's folder goes") std::filesystem::remove_all(overlay_ + "/menues/Box");
    if (change == "made by hand in another case") WriteHost(overlay_ + "/menues/BOX/orders.jpg", "o");
    if (change == "renamed by hand")
      std::filesystem::rename(overlay_ + "/menues/BOX/orders.jpg", overlay_ + "/menues/BOX/ORDERS.jpg");
    if (change == "the overlay's file goes") std::filesystem::remove(overlay_ + "/menues/BOX/ORDERS.jpg");
    if (change == "a folder above replaced by hand") {
      std::filesystem::rename(overlay_ + "/menues", overlay_ + "/old");
      WriteHost(overlay_ + "/menues/BOX/ORDERS.jpg", "o");
    }
    EXPECT_EQ(fs::ResolveForRead(s.path), s.found);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(fs::ReadWholeFile(s.path, bytes));
    EXPECT_EQ(bytes.size(), s.found.rfind(data_, 0) == 0 ? 7u : 1u);
  }
  fs::SetDataSearchClock(nullptr);
}

}  // namespace

namespace {

// A folder or file the data tree lacks is found there again as soon as the
// data tree gets it (as spelled, in another case, below a folder of another
// case, or through a link), while the data tree's searches are kept.
TEST_F(GamePaths, PathsTheDataTreeLacksFollowTheDataTreeAsItChanges) {
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  WriteHost(overlay_ + "/models/bench/lower.md3", "o");
  WriteHost(data_ + "/menues/readme.txt", "r");
  struct Step { const char* change; const char* folder; const char* file; size_t listed; bool read; };
  const Step steps[] = {
      {"", "Models\\Bench", "Models\\Bench\\upper.md3", 1, false},
      {"", "models\\bench", "models\\bench\\upper.md3", 1, false},
      {"the data tree gets the folder", "models\\bench", "models\\bench\\upper.md3", 2, true},
      {"the data tree's folder goes", "models\\bench", "models\\bench\\upper.md3", 1, false},
      {"made again in another case", "models\\bench", "models\\bench\\upper.md3", 2, true},
      {"the data tree's top folder goes", "models\\bench", "models\\bench\\upper.md3", 1, false},
      // Found below the data tree's "menues" while "Menues" is missing.
      {"", "Menues\\Box", "Menues\\Box\\upper.md3", 0, false},
      {"a folder of the spelled case above", "Menues\\Box", "Menues\\Box\\upper.md3", 1, true},
      {"a link to a folder that has it", "models\\bench", "models\\bench\\upper.md3", 2, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.change) + " " + s.folder);
    const std::string change = s.change;
    if (change == "the data tree gets the folder") WriteHost(data_ + "/models/bench/upper.md3", "d");
    if (change == "the data tree's folder goes") std::filesystem::remove_all(data_ + "/models/bench");
    if (change == "made again in another case") WriteHost(data_ + "/models/BENCH/UPPER.md3", "d");
    if (change == "the data tree's top folder goes") std::filesystem::remove_all(data_ + "/models");
    if (change == "a folder of the spelled case above") WriteHost(data_ + "/Menues/Box/upper.md3", "d");
    if (change == "a link to a folder that has it") {
      WriteHost(data_ + "/elsewhere/bench/upper.md3", "d");
      std::filesystem::create_directory_symlink(data_ + "/elsewhere", data_ + "/models");
    }
    EXPECT_EQ(fs::ListDirectoryNames(s.folder).size(), s.listed);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fs::ReadWholeFile(s.file, bytes), s.read);
    EXPECT_EQ(fs::IsFile(s.file), s.read);
  }
  fs::SetDataSearchClock(nullptr);
}

// What the overlay holds as spelled in a folder of its own is read only
// when it is the user's own regular file; a link, a FIFO or a folder that
// others may write is passed over for the data tree's file, and a folder
// of the user's own is no file (the data tree's is not read either).
TEST_F(GamePaths, OverlayEntriesAsSpelledAreReadOnlyWhenTheUsersOwnFiles) {
  WriteHost(data_ + "/models/bench/part.md3", "data");
  WriteHost(overlay_ + "/models/bench/keep.txt", "");
  WriteHost(overlay_ + "/elsewhere.md3", "link");
  struct Case { const char* kind; size_t read; };  // bytes read, 0: none
  const Case cases[] = {{"file", 1}, {"link", 4}, {"fifo", 4}, {"open folder", 4}, {"own folder", 0}};
  const std::string at = overlay_ + "/models/bench/part.md3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove_all(at);
    const std::string kind = c.kind;
    if (kind == "file") WriteHost(at, "o");
    if (kind == "link") std::filesystem::create_symlink(overlay_ + "/elsewhere.md3", at);
    if (kind == "fifo") {
      ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0);
    }
    if (kind == "open folder" || kind == "own folder") {
      std::filesystem::create_directory(at);
      ASSERT_EQ(::chmod(at.c_str(), kind == "open folder" ? 0777 : 0700), 0);
    }
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fs::ReadWholeFile("models\\bench\\part.md3", bytes), c.read > 0);
    EXPECT_EQ(bytes.size(), c.read);
    fs::ReadOnlyFile file;
    EXPECT_EQ(file.Open("MODELS\\BENCH\\PART.MD3"), c.read > 0);
    EXPECT_EQ(file.Size(), c.read);
  }
}

}  // namespace

namespace {

// Paths below a name a tree lacks (the first time each is asked for, while
// another below it was found missing) follow the tree as it changes: the
// overlay's folder made by hand in any case or written by the game, one of
// the spelled case made by hand beside one of another case, the data tree's
// folder made, and the game's writes that take the data tree's spelling.
TEST_F(GamePaths, PathsBelowANameATreeLacksFollowTheTreeAsItChanges) {
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  for (const char* name : {"Orders.JPG", "Offensive.JPG", "Movement.JPG", "Production.JPG", "Next.BMP"})
    WriteHost(data_ + "/Menues/Box/" + name, "shipped");
  WriteHost(overlay_ + "/menues/readme.txt", "");
  WriteHost(overlay_ + "/SAVES/readme.txt", "");
  struct Step { const char* change; const char* path; std::string found; };
  const std::string box = data_ + "/Menues/Box/";
  const Step steps[] = {
      {"", "menues\\box\\orders.jpg", box + "Orders.JPG"},
      {"", "menues\\box\\offensive.jpg", box + "Offensive.JPG"},
      {"made by hand in another case", "menues\\box\\offensive.jpg", overlay_ + "/menues/BOX/offensive.jpg"},
      {"the overlay's folder goes", "menues\\box\\movement.jpg", box + "Movement.JPG"},
      {"the game writes one", "menues\\box\\production.jpg", overlay_ + "/menues/Box/Production.JPG"},
      // "saves" is found as "SAVES": its lack of "games" is not kept, for
      // a folder of the spelled case may come beside it.
      {"", "saves\\games\\a.sav", ""},
      {"a folder of the spelled case made by hand", "saves\\games\\a.sav", overlay_ + "/saves/games/a.sav"},
      // The data tree lacks "models": paths below it, then its folder made.
      {"", "models\\tank\\lower.md3", ""},
      {"", "models\\ship\\lower.md3", ""},
      {"the data tree gets the folder", "models\\ship\\lower.md3", data_ + "/models/ship/lower.md3"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.change) + " " + s.path);
    const std::string change = s.change;
    if (!change.empty()) AfterAFileClockTick();
    if (change == "made by hand in another case") WriteHost(overlay_ + "/menues/BOX/offensive.jpg", "o");
    if (change == "the overlay's folder goes") std::filesystem::remove_all(overlay_ + "/menues/BOX");
    if (change == "the game writes one") {
      ASSERT_TRUE(fs::ReplaceWriteBytes("menues\\box\\production.jpg", {'o'}));
    }
    if (change == "a folder of the spelled case made by hand") WriteHost(overlay_ + "/saves/games/a.sav", "o");
    if (change == "the data tree gets the folder") WriteHost(data_ + "/models/ship/lower.md3", "shipped");
    const auto found = fs::ResolveForRead(s.path);
    EXPECT_EQ(found.value_or(""), s.found);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fs::ReadWholeFile(s.path, bytes), !s.found.empty());
    EXPECT_EQ(bytes.size(), s.found.empty() ? 0u : s.found.rfind(data_, 0) == 0 ? 7u : 1u);
  }
  fs::SetDataSearchClock(nullptr);
}

}  // namespace

namespace {

// Folders changed a moment before they are searched (the game makes its
// folders and files as it goes): what is found in them, or found missing,
// follows them as they change right after.
TEST_F(GamePaths, SearchesOfFoldersChangedAMomentBeforeFollowThemAsTheyChange) {
  WriteHost(data_ + "/Menues/Orders.JPG", "shipped");
  WriteHost(overlay_ + "/menues/readme.txt", "");
  struct stat st;
  ASSERT_EQ(::stat((data_ + "/Menues").c_str(), &st), 0);
  const int64_t second = std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec) + 1;
  fs::SetDataSearchClock([second] { return second; });
  struct Step { const char* change; const char* path; std::string found; };
  const Step steps[] = {
      {"", "menues\\orders.jpg", data_ + "/Menues/Orders.JPG"},
      {"", "menues\\offensive.jpg", ""},
      {"", "menues\\box\\next.bmp", ""},
      {"the data tree's file made", "menues\\offensive.jpg", data_ + "/Menues/OFFENSIVE.jpg"},
      {"the data tree's file renamed", "MENUES\\ORDERS.JPG", data_ + "/Menues/orders.jpg"},
      {"the game writes one", "menues\\box\\next.bmp", overlay_ + "/menues/box/next.bmp"},
      {"the overlay's file goes", "menues\\box\\next.bmp", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.change) + " " + s.path);
    const std::string change = s.change;
    if (!change.empty()) AfterAFileClockTick();
    if (change == "the data tree's file made") WriteHost(data_ + "/Menues/OFFENSIVE.jpg", "shipped");
    if (change == "the data tree's file renamed")
      std::filesystem::rename(data_ + "/Menues/Orders.JPG", data_ + "/Menues/orders.jpg");
    if (change == "the game writes one") {
      ASSERT_TRUE(fs::ReplaceWriteBytes("menues\\box\\next.bmp", {'o'}));
    }
    if (change == "the overlay's file goes") std::filesystem::remove(overlay_ + "/menues/box/next.bmp");
    EXPECT_EQ(fs::ResolveForRead(s.path).value_or(""), s.found);
    std::vector<uint8_t> bytes;
    EXPECT_EQ(fs::ReadWholeFile(s.path, bytes), !s.found.empty());
  }
  fs::SetDataSearchClock(nullptr);
}

}  // namespace

namespace {

// A model loaded by its absolute path finds its textures below its own
// folder as game paths are found: the name as spelled, or in another case;
// what was found, or found missing, follows the folders as they change
// while their searches are kept.
TEST_F(GamePaths, FilesBelowAHostFolderFollowTheFolderAsItChanges) {
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  const std::string models = testsupport::TempFolder() + "/elsewhere/Models";
  WriteHost(models + "/Maps/Crate.BMP", "c");
  struct Step { const char* change; const char* name; std::string found; };
  const Step steps[] = {
      {"", "maps\\crate.bmp", models + "/Maps/Crate.BMP"},
      {"", "MAPS/CRATE.BMP", models + "/Maps/Crate.BMP"},
      {"", ".\\Maps\\\\Crate.BMP", models + "/Maps/Crate.BMP"},
      {"", "maps\\wall.bmp", ""},
      {"", "textures\\wall.bmp", ""},
      {"", "maps", ""},  // a folder is no file
      {"", "..\\Models\\Maps\\Crate.BMP", ""},
      {"the file renamed", "maps\\crate.bmp", models + "/Maps/crate.bmp"},
      {"a file added", "maps\\wall.bmp", models + "/Maps/WALL.bmp"},
      {"a folder added", "textures\\wall.bmp", models + "/Textures/wall.bmp"},
      {"the folder renamed", "maps\\crate.bmp", models + "/MAPS/crate.bmp"},
      {"the file removed", "maps\\crate.bmp", ""},
      {"the folder removed", "maps\\wall.bmp", ""},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.change) + " " + s.name);
    const std::string change = s.change;
    if (!change.empty()) AfterAFileClockTick();
    if (change == "the file renamed") std::filesystem::rename(models + "/Maps/Crate.BMP", models + "/Maps/crate.bmp");
    if (change == "a file added") WriteHost(models + "/Maps/WALL.bmp", "w");
    if (change == "a folder added") WriteHost(models + "/Textures/wall.bmp", "w");
    if (change == "the folder renamed") std::filesystem::rename(models + "/Maps", models + "/MAPS");
    if (change == "the file removed") std::filesystem::remove(models + "/MAPS/crate.bmp");
    if (change == "the folder removed") std::filesystem::remove_all(models + "/MAPS");
    // The folder given with and without its closing slash alike.
    EXPECT_EQ(fs::FindFileBelowHostFolder(models + "/", s.name).value_or(""), s.found);
    EXPECT_EQ(fs::FindFileBelowHostFolder(models, s.name).value_or(""), s.found);
  }
  EXPECT_FALSE(fs::FindFileBelowHostFolder("models", "maps\\crate.bmp"));  // no host folder
  fs::SetDataSearchClock(nullptr);
}

// A host folder's files as its listing names them, links to files among
// them; the listing kept follows the folder as it changes.
TEST_F(GamePaths, HostFolderFileNamesFollowTheFolderAsItChanges) {
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  const std::string folder = testsupport::TempFolder() + "/player";
  WriteHost(folder + "/lower.md3", "l");
  WriteHost(folder + "/skins/default.skin", "s");
  auto names = [&] {
    std::vector<std::string> found = fs::HostFolderFileNames(folder + "/");
    std::sort(found.begin(), found.end());
    return found;
  };
  struct Step { const char* change; std::vector<std::string> names; };
  const Step steps[] = {
      {"", {"lower.md3"}},
      {"", {"lower.md3"}},
      {"a file added", {"Upper.MD3", "lower.md3"}},
      {"a link to a file added", {"Upper.MD3", "head.md3", "lower.md3"}},
      {"a link to a folder added", {"Upper.MD3", "head.md3", "lower.md3"}},
      {"a file removed", {"head.md3", "lower.md3"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.change);
    const std::string change = s.change;
    if (!change.empty()) AfterAFileClockTick();
    if (change == "a file added") WriteHost(folder + "/Upper.MD3", "u");
    if (change == "a link to a file added") std::filesystem::create_symlink(folder + "/lower.md3", folder + "/head.md3");
    if (change == "a link to a folder added") std::filesystem::create_symlink(folder + "/skins", folder + "/more");
    if (change == "a file removed") std::filesystem::remove(folder + "/Upper.MD3");
    EXPECT_EQ(names(), s.names);
  }
  EXPECT_TRUE(fs::HostFolderFileNames(folder + "/missing").empty());
  EXPECT_TRUE(fs::HostFolderFileNames(folder + "/Upper.MD3").empty());
  fs::SetDataSearchClock(nullptr);
}

// A folder's listing of names, kept while each tree holds the same folder
// unchanged, follows either tree as it changes: a file added or removed, the
// overlay getting the folder or losing it, the data tree's folder of
// another case taking its place.
TEST_F(GamePaths, ListingsOfNamesFollowBothTreesAsTheyChange) {
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  WriteHost(data_ + "/Models/Player/lower.md3", "l");
  auto names = [] {
    std::vector<std::string> found;
    for (const fs::DirEntry& e : fs::ListDirectoryNames("models\\player")) found.push_back(e.name);
    return found;
  };
  struct Step { const char* change; std::vector<std::string> names; };
  const Step steps[] = {
      {"", {"lower.md3"}},
      {"", {"lower.md3"}},
      {"the data tree's folder gets a file", {"lower.md3", "upper.md3"}},
      {"the overlay gets the folder", {"head.md3", "lower.md3", "upper.md3"}},
      {"the overlay's folder gets a file", {"head.md3", "lower.md3", "skin.tga", "upper.md3"}},
      {"the overlay's folder goes", {"lower.md3", "upper.md3"}},
      {"the data tree's folder in another case", {"Lower.md3"}},
      {"the data tree's folder goes", {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.change);
    const std::string change = s.change;
    if (!change.empty()) AfterAFileClockTick();
    if (change == "the data tree's folder gets a file") WriteHost(data_ + "/Models/Player/upper.md3", "u");
    if (change == "the overlay gets the folder") {
      ASSERT_TRUE(fs::ReplaceWriteBytes("models\\player\\head.md3", {'h'}));
    }
    // The overlay's new folders took the data tree's spelling.
    if (change == "the overlay's folder gets a file") WriteHost(overlay_ + "/Models/Player/skin.tga", "t");
    if (change == "the overlay's folder goes") std::filesystem::remove_all(overlay_ + "/Models/Player");
    if (change == "the data tree's folder in another case") {
      std::filesystem::remove_all(data_ + "/Models/Player");
      WriteHost(data_ + "/Models/PLAYER/Lower.md3", "l");
    }
    if (change == "the data tree's folder goes") std::filesystem::remove_all(data_ + "/Models/PLAYER");
    EXPECT_EQ(names(), s.names);
  }
  fs::SetDataSearchClock(nullptr);
}

// Within a batch of looks what the game writes itself is seen at once;
// what someone else changes is seen once the batch is over.
TEST_F(GamePaths, ABatchOfLooksSeesTheGamesOwnWritesAndTheOthersAfterIt) {
  fs::SetDataSearchClock([] { return int64_t{4} << 40; });
  WriteHost(data_ + "/models/tank.x", "x");
  {
    fs::LookBatch looks;
    EXPECT_FALSE(fs::IsFile("models\\tank.bmp"));
    ASSERT_TRUE(fs::ReplaceWriteBytes("models\\tank.bmp", {'b'}));
    EXPECT_EQ(fs::ResolveForRead("models\\TANK.bmp").value_or(""), overlay_ + "/models/tank.bmp");
    ASSERT_TRUE(fs::MakeDirectory("models\\skins"));
    EXPECT_TRUE(fs::IsDirectory("models\\skins"));
    ASSERT_TRUE(fs::DeleteFile("models\\tank.bmp"));
    EXPECT_FALSE(fs::IsFile("models\\tank.bmp"));
    EXPECT_TRUE(fs::IsFile("models\\tank.x"));
    {
      fs::LookBatch inner;  // batches nest: the outer one's looks go on
      EXPECT_TRUE(fs::IsFile("models\\tank.x"));
    }
    std::filesystem::remove(data_ + "/models/tank.x");
    WriteHost(data_ + "/models/ship.x", "s");
  }
  EXPECT_FALSE(fs::IsFile("models\\tank.x"));
  EXPECT_EQ(fs::ResolveForRead("MODELS\\SHIP.X").value_or(""), data_ + "/models/ship.x");
  fs::SetDataSearchClock(nullptr);
}

}  // namespace
