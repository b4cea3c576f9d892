// The overlay under hostile conditions: links planted in the user's folders,
// names with NUL bytes, writers killed half-way, unusual umasks.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "engine/commands/file.h"
#include "platform/data_error.h"
#include "tests/engine/file/file_fixture.h"
#include "tests/support/killed_writer.h"

namespace {

namespace fs = platform::fs;

std::string HostText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every entry below a host folder (links listed as links, never entered), with
// the content of each file, so that any change behind a link shows.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec); it != decltype(it)(); it.increment(ec)) {
    std::string rel = std::filesystem::relative(it->path(), root).string();
    if (it->is_symlink()) out[rel] = "link:" + std::filesystem::read_symlink(it->path()).string();
    else if (it->is_directory()) out[rel] = "folder";
    else out[rel] = HostText(it->path().string());
  }
  return out;
}

class HostileOverlay : public FileLibraryTest {
 protected:
  void SetUp() override {
    FileLibraryTest::SetUp();
    std::filesystem::remove_all(overlay_);
    std::filesystem::create_directories(overlay_);
    outside_ = testsupport::TempFolder() + "/outside";
    std::filesystem::remove_all(outside_);
    WriteHost(outside_ + "/victim.txt", "precious");
    WriteHost(outside_ + "/inner/deep.txt", "deep");
    WriteHost(overlay_ + "/keep.txt", "mine");
    std::filesystem::create_symlink(outside_, overlay_ + "/link");
    std::filesystem::create_symlink(outside_ + "/victim.txt", overlay_ + "/filelink");
    std::filesystem::create_directories(overlay_ + "/tree/sub");
    WriteHost(overlay_ + "/tree/sub/own.txt", "own");
    std::filesystem::create_symlink(outside_, overlay_ + "/tree/sub/escape");
  }
  void TearDown() override {
    std::filesystem::remove_all(outside_);
    FileLibraryTest::TearDown();
  }
  std::string outside_;
};

TEST_F(HostileOverlay, ALinkBelowTheOverlayIsNeverEntered) {
  struct Case { const char* what; std::function<void()> run; };
  const Case cases[] = {
      {"open to write", [] { OpenToWrite(1, "link\\new.txt"); WriteLong(1, 1); CloseFile(1); }},
      {"open to replace", [] { OpenToReplace(1, "link\\victim.txt"); WriteLong(1, 1); CloseFile(1); }},
      {"make file", [] { MakeFile("link\\made.txt"); }},
      {"replace-write", [] { fs::ReplaceWriteBytes("link\\victim.txt", {'x'}); }},
      {"write a byte", [] { WriteByteToFile("link\\victim.txt", 0, 'X'); }},
      {"make folder", [] { MakeDirectory("link\\sub"); }},
      {"make nested folders", [] { fs::MakeDirectory("link\\a\\b"); }},
      // Links further down a path of several folders.
      {"replace-write two folders below a link", [] { fs::ReplaceWriteBytes("link\\inner\\deep.txt", {'x'}); }},
      {"replace-write below a link in a folder", [] { fs::ReplaceWriteBytes("tree\\sub\\escape\\victim.txt", {'x'}); }},
      {"make a file below a link in a folder", [] { MakeFile("tree\\sub\\escape\\inner\\made.txt"); }},
      {"delete below a link in a folder", [] { fs::DeleteFile("tree\\sub\\escape\\inner\\deep.txt"); }},
      {"delete a file", [] { DeleteFile("link\\victim.txt"); }},
      {"delete a folder", [] { DeleteDirectory("link\\inner"); }},
      {"rename out of it", [] { RenameFile("link\\victim.txt", "moved.txt"); }},
      {"rename into it", [] { RenameFile("keep.txt", "link\\keep.txt"); }},
      {"copy into it", [] { CopyFile("keep.txt", "link\\copy.txt"); }},
      {"unpack a file block into it", [] {
         OpenToWrite(2, "block.dat"); WriteFileBlock(2, "keep.txt"); CloseFile(2);
         OpenToRead(2, "block.dat"); ReadFileBlock(2, "link\\victim.txt"); CloseFile(2);
       }},
      {"delete a tree holding a link", [] { DeleteDirectory("tree"); }},
      {"delete the link to a folder", [] { DeleteDirectory("link"); }},
      {"delete the link to a file", [] { DeleteFile("filelink"); }},
      {"replace the link to a file", [] { fs::ReplaceWriteBytes("filelink", {'n', 'e', 'w'}); }},
  };
  const auto before = Snapshot(outside_);
  for (const Case& c : cases) {
    c.run();
    EXPECT_EQ(Snapshot(outside_), before) << c.what;
  }
  // What the links named is untouched; the links themselves went as entries,
  // but for the link to a folder: the game passes links over, so to the
  // file library it is no folder to delete (fs::DeleteDirectoryTree removes
  // it as an entry, below).
  EXPECT_TRUE(std::filesystem::is_symlink(overlay_ + "/link"));
  EXPECT_FALSE(std::filesystem::exists(overlay_ + "/tree"));
  EXPECT_FALSE(std::filesystem::is_symlink(overlay_ + "/filelink"));
  EXPECT_EQ(ReadHostText(overlay_ + "/filelink"), "new");
  EXPECT_EQ(ReadHostText(overlay_ + "/keep.txt"), "mine");
}

TEST_F(HostileOverlay, LinksMoveAndGoAsEntriesOfTheirOwn) {
  struct Case { const char* what; std::function<bool()> run; const char* gone; const char* link; };
  const Case cases[] = {
      {"delete", [] { return fs::DeleteFile("filelink"); }, "filelink", nullptr},
      {"delete folder link", [] { return fs::DeleteDirectoryTree("LINK"); }, "link", nullptr},
      {"rename", [] { return fs::MoveFile("filelink", "renamed"); }, "filelink", "renamed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    EXPECT_TRUE(c.run());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(overlay_ + "/" + c.gone)));
    if (c.link) { EXPECT_TRUE(std::filesystem::is_symlink(overlay_ + "/" + c.link)); }
    EXPECT_EQ(ReadHostText(outside_ + "/victim.txt"), "precious");
    EXPECT_EQ(ReadHostText(outside_ + "/inner/deep.txt"), "deep");
  }
}

TEST_F(HostileOverlay, TheDataLogIsNeverWrittenThroughALink) {
  platform::SetDataErrorCapture(nullptr);
  const auto before = Snapshot(outside_);
  // The log's folder a link, then the log itself a link.
  std::filesystem::create_symlink(outside_, overlay_ + "/log");
  platform::ReportDataError("a.xml", 1, "key", "through the folder link");
  EXPECT_EQ(Snapshot(outside_), before);
  std::filesystem::remove(overlay_ + "/log");
  std::filesystem::create_directories(overlay_ + "/log");
  std::filesystem::create_symlink(outside_ + "/victim.txt", overlay_ + "/log/data.log");
  platform::ReportDataError("a.xml", 2, "key", "through the file link");
  EXPECT_EQ(Snapshot(outside_), before);
  // A log of its own is appended to.
  std::filesystem::remove(overlay_ + "/log/data.log");
  platform::ReportDataError("a.xml", 3, "key", "first");
  platform::ReportDataError("a.xml", 4, "key", "second");
  EXPECT_EQ(ReadHostText(overlay_ + "/log/data.log"),
            "a.xml: row 3, \"key\": first\na.xml: row 4, \"key\": second\n");
}

TEST_F(FileLibraryTest, NamesWithANulByteAreRefused) {
  WriteHost(overlay_ + "/saves/slot.sav", "save");
  WriteHost(data_ + "/shipped.txt", "data");
  const std::string nul("..\0x", 4);
  const std::string inside = std::string("saves\0", 6) + "slot.sav";
  for (const std::string& name : {nul, inside, std::string("\0", 1), std::string("saves\\..\0", 9)}) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_FALSE(fs::DeleteDirectoryTree(name));
    EXPECT_FALSE(fs::DeleteFile(name));
    EXPECT_FALSE(fs::MakeDirectory(name));
    EXPECT_FALSE(fs::ReplaceWriteBytes(name, {'x'}));
    EXPECT_EQ(fs::ResolveForWrite(name), "");
    EXPECT_FALSE(fs::ResolveForCreate(name));
    EXPECT_FALSE(fs::ResolveForRead(name));
    EXPECT_FALSE(fs::ResolveInOverlay(name));
    EXPECT_FALSE(fs::MoveFile(name, "moved"));
    EXPECT_FALSE(fs::MoveFile("saves\\slot.sav", name));
    EXPECT_FALSE(fs::CopyFile("saves\\slot.sav", name));
    EXPECT_FALSE(fs::SetWorkingFolder(name));
    EXPECT_EQ(fs::CreateNewFile(name), -1);
    EXPECT_TRUE(fs::ListDirectory(name).empty());
  }
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/slot.sav"), "save");
  EXPECT_EQ(ReadHostText(data_ + "/shipped.txt"), "data");
  EXPECT_EQ(Snapshot(overlay_), (std::map<std::string, std::string>{{"saves", "folder"}, {"saves/slot.sav", "save"}}));
}

// A replace-write killed half-way, as a crash or a power cut leaves it.
void KilledWriter(const std::string& gamePath) {
  testsupport::KilledWriter([&gamePath] {
    auto* file = new fs::ReplaceFile;  // open until the kill
    if (file->Open(gamePath)) file->Write("half", 4);
  });
}

std::vector<std::string> HostNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(FileLibraryTest, TemporaryFilesOfKilledWritesAreHiddenAndCleared) {
  WriteHost(overlay_ + "/saves/game.sav", "whole");
  // A writer of this process that is still at work when the others are killed.
  fs::ReplaceFile live;
  ASSERT_TRUE(live.Open("saves\\other.sav"));
  ASSERT_TRUE(live.Write("live", 4));
  KilledWriter("saves\\game.sav");
  // Files of the user's that only look like temporary files (of other
  // programs, or of earlier builds of this one) beside their "targets" stay.
  WriteHost(overlay_ + "/saves/game.sav.tmp-Ab12Cd", "user's");
  WriteHost(overlay_ + "/saves/notes", "user's");
  WriteHost(overlay_ + "/saves/notes.tmp-backup", "user's");
  WriteHost(overlay_ + "/saves/.notes.vtmp-backup", "user's");
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/game.sav"), "whole");
  ASSERT_EQ(HostNames(overlay_ + "/saves").size(), 7u) << "the killed writer left no temporary file";
  // Listings and searches never show them.
  const std::vector<std::string> users = {".notes.vtmp-backup", "game.sav", "game.sav.tmp-Ab12Cd", "notes",
                                          "notes.tmp-backup"};
  std::vector<std::string> listed;
  for (const fs::DirEntry& e : fs::ListDirectory("saves")) listed.push_back(e.name);
  EXPECT_EQ(listed, users);
  SetCurrentFolder("saves");
  FindFirst();
  std::vector<std::string> found;
  for (int i = 0; i < 10 && FindFileType() != -1; ++i, FindNext()) found.push_back(FindFileName());
  SetCurrentFolder("\\");
  for (const std::string& name : found)
    EXPECT_TRUE(std::count(users.begin(), users.end(), name) == 1 || name == "." || name == "..") << name;
  // The next write to the folder clears what the killed writer left, not the
  // live file and none of the user's.
  ASSERT_TRUE(fs::ReplaceWriteBytes("saves\\game.sav", {'n', 'e', 'w'}));
  EXPECT_EQ(HostNames(overlay_ + "/saves").size(), 6u);
  ASSERT_TRUE(live.Commit());
  std::vector<std::string> all = users;
  all.push_back("other.sav");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(HostNames(overlay_ + "/saves"), all);
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/other.sav"), "live");
  EXPECT_EQ(ReadHostText(overlay_ + "/saves/game.sav"), "new");
  for (const char* name : {"game.sav.tmp-Ab12Cd", "notes.tmp-backup", ".notes.vtmp-backup"})
    EXPECT_EQ(ReadHostText(overlay_ + "/saves/" + name), "user's") << name;
  // Making a new file clears them as well.
  KilledWriter("saves\\other.sav");
  ASSERT_EQ(HostNames(overlay_ + "/saves").size(), 7u);
  OpenToWrite(1, "saves\\fresh.dat");
  CloseFile(1);
  all.push_back("fresh.dat");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(HostNames(overlay_ + "/saves"), all);
}

mode_t HostMode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Another user of the machine can read none of the game's files, whatever
// the umask the game was started with.
TEST_F(FileLibraryTest, NewFilesAndFoldersArePrivateWhateverTheUmask) {
  struct Case { mode_t umask; mode_t file, folder; };
  const Case cases[] = {{022, 0600, 0700}, {000, 0600, 0700}, {077, 0600, 0700}, {027, 0600, 0700}, {0777, 0600, 0700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.umask));
    std::filesystem::remove_all(overlay_);
    std::filesystem::create_directories(overlay_);
    mode_t old = ::umask(c.umask);
    ASSERT_TRUE(fs::ReplaceWriteBytes("saves\\replaced.sav", {'x'}));
    OpenToWrite(1, "saves\\written.dat");
    CloseFile(1);
    MakeFile("saves\\made.dat");
    CopyFile("saves\\made.dat", "saves\\copied.dat");
    MakeDirectory("folder");
    ::umask(old);
    for (const char* file : {"saves/replaced.sav", "saves/written.dat", "saves/made.dat", "saves/copied.dat"})
      EXPECT_EQ(HostMode(overlay_ + "/" + file), c.file) << file;
    for (const char* folder : {"saves", "folder"}) EXPECT_EQ(HostMode(overlay_ + "/" + folder), c.folder) << folder;
  }
}

}  // namespace
