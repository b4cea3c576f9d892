// The game's own folders as another local user would see them: where they
// are without HOME, what rights the game gives what it makes, folders that
// someone else made or may write to, and the temporary files of writes that
// were killed half-way.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_error.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "tests/support/killed_writer.h"
#include "tests/support/test_helpers.h"

namespace {

namespace fs = platform::fs;
namespace reg = platform::registry;

mode_t Mode(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void WriteHost(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadHost(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> HostNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Whether this user's group bears the user's name and lists no one else (a
// group of the user's own, as systems that give each user a group make it).
bool OwnGroupAlone() {
  const passwd* user = ::getpwuid(::geteuid());
  const std::string name = user ? user->pw_name : "";
  const group* own = ::getgrgid(::getegid());
  if (!own || name != own->gr_name) return false;
  for (char** member = own->gr_mem; *member; ++member)
    if (name != *member) return false;
  return true;
}

class PrivateFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    static int run = 0;
    base_ = testsupport::TempFolder() + "/private" + std::to_string(++run);
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "VALTORIA_DATA"}) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "VALTORIA_DATA"};
    for (size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) setenv(names[i], saved_[i]->c_str(), 1);
      else unsetenv(names[i]);
    }
    fs::SetHomeLookup(nullptr);
    fs::ResetFolders();
  }
  // nullptr: the variable is not set.
  static void Use(const char* home, const char* data, const char* config) {
    const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
    const char* values[] = {home, data, config};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) setenv(names[i], values[i], 1);
      else unsetenv(names[i]);
    }
    fs::ResetFolders();
  }
  std::string At(const std::string& relative) const { return base_ + "/" + relative; }

  std::string base_;
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(PrivateFolders, TheHomeFolderIsHomeElseThePasswordDatabasesAndWithoutOneNothingStarts) {
  struct Case {
    const char* what;
    std::optional<std::string> home, data, config;
    std::string database;  // the password database's home for this user
    std::string overlay, configFolder;  // "" none
  } cases[] = {
      {"HOME", At("h"), {}, {}, At("p"), At("h/.local/share/valtoria"), At("h/.config/valtoria")},
      {"no HOME", {}, {}, {}, At("p"), At("p/.local/share/valtoria"), At("p/.config/valtoria")},
      {"an empty HOME", "", {}, {}, At("p"), At("p/.local/share/valtoria"), At("p/.config/valtoria")},
      {"a relative HOME", "home", {}, {}, At("p"), At("p/.local/share/valtoria"), At("p/.config/valtoria")},
      {"the base folders alone", {}, At("d"), At("c"), "", At("d/valtoria"), At("c/valtoria")},
      {"relative base folders do not count", {}, "d", "c", At("p"), At("p/.local/share/valtoria"),
       At("p/.config/valtoria")},
      {"no home at all", {}, {}, {}, "", "", ""},
      {"no home and relative base folders", {}, "d", "c", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::SetHomeLookup([&c] { return c.database; });
    Use(c.home ? c.home->c_str() : nullptr, c.data ? c.data->c_str() : nullptr,
        c.config ? c.config->c_str() : nullptr);
    EXPECT_EQ(fs::OverlayFolder(), c.overlay);
    EXPECT_EQ(fs::ConfigFolder(), c.configFolder);
    const fs::FolderReport report = fs::PrepareFolders();
    EXPECT_EQ(report.fatal, c.overlay.empty());
    if (c.overlay.empty()) {
      EXPECT_NE(report.message.find("HOME"), std::string::npos) << report.message;
      // Nothing lands anywhere (no shared temporary folder stands in).
      EXPECT_EQ(fs::ResolveForWrite("saves\\x.sav"), "");
      EXPECT_FALSE(fs::ReplaceWriteBytes("saves\\x.sav", {'x'}));
      EXPECT_FALSE(fs::MakeDirectory("saves"));
      EXPECT_FALSE(reg::WriteValue("Key", "v", 1));
      EXPECT_FALSE(fs::PrivateConfigFolder(true).has_value());
    } else {
      EXPECT_TRUE(report.message.empty()) << report.message;
      EXPECT_TRUE(fs::ReplaceWriteBytes("saves\\x.sav", {'x'}));
      EXPECT_EQ(ReadHost(c.overlay + "/saves/x.sav"), "x");
    }
  }
  // Without the lookup: the password database's entry for this user.
  fs::SetHomeLookup(nullptr);
  Use(nullptr, nullptr, nullptr);
  const passwd* entry = ::getpwuid(::geteuid());
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(fs::OverlayFolder(), std::string(entry->pw_dir) + "/.local/share/valtoria");
}

TEST_F(PrivateFolders, WhatTheGameMakesOnlyItsUserMayReadWhateverTheUmask) {
  int run = 0;
  for (mode_t mask : {mode_t{000}, mode_t{022}, mode_t{002}, mode_t{0777}}) {
    SCOPED_TRACE(testing::PrintToString(mask));
    const std::string root = At("u" + std::to_string(++run));
    // The base folders themselves are missing: they are made too.
    Use(nullptr, (root + "/share").c_str(), (root + "/config").c_str());
    const mode_t old = ::umask(mask);
    ASSERT_TRUE(fs::ReplaceWriteBytes("saves\\games\\gameVLT1.sav", {'s'}));
    const int file = fs::CreateNewFile("saves\\games\\made.dat");
    ASSERT_TRUE(fs::MakeDirectory("ai\\neurons\\scenario-1\\player-2"));
    ASSERT_TRUE(fs::ReplaceWriteBytes("ai\\neurons\\scenario-1\\player-2\\weight1.dat", {'w'}));
    ASSERT_TRUE(reg::WriteValue("Software\\Valtoria", "v", 7));
    platform::ReportDataError("test", 1, "key", "a line for the log");
    ::umask(old);
    ASSERT_GE(file, 0);
    ::close(file);
    const std::string overlay = root + "/share/valtoria";
    for (const std::string& folder : {root + "/share", overlay, overlay + "/saves", overlay + "/saves/games",
                                      overlay + "/ai/neurons/scenario-1/player-2", overlay + "/log", root + "/config",
                                      root + "/config/valtoria"})
      EXPECT_EQ(Mode(folder), 0700u) << folder;
    for (const std::string& f : {overlay + "/saves/games/gameVLT1.sav", overlay + "/saves/games/made.dat",
                                 overlay + "/ai/neurons/scenario-1/player-2/weight1.dat", overlay + "/log/data.log",
                                 root + "/config/valtoria/registry.ini", root + "/config/valtoria/registry.lock"})
      EXPECT_EQ(Mode(f), 0600u) << f;
    EXPECT_EQ(reg::ReadValue("Software\\Valtoria", "v"), 7u);
  }
}

TEST_F(PrivateFolders, AFolderOfAnotherUserOrThatOthersMayWriteIsNotUsed) {
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;  // 0: this user
    std::string why;
  } cases[] = {
      {"others may write", 0777, 0, "may be written by other users"},
      {"the group may write", 0770, 0, "may be written by other users"},
      {"another user's", 0700, 65534, "belongs to another user"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = At("f" + std::to_string(++run));
    const std::string overlay = root + "/share/valtoria", config = root + "/config/valtoria";
    // What someone else put there first.
    WriteHost(overlay + "/saves/games/planted.sav", "planted");
    WriteHost(config + "/registry.ini", "[Software\\Valtoria]\nv=dword:666\n");
    bool owned = true;
    for (const std::string& folder : {overlay, config}) {
      ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
      if (c.owner != 0 && ::chown(folder.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) owned = false;
    }
    if (!owned) {
      // Only the superuser can give a folder away; the rights cases still run.
      std::cout << "[  NOTE    ] " << c.what << ": cannot give a folder to another user here\n";
      continue;
    }
    Use(nullptr, (root + "/share").c_str(), (root + "/config").c_str());
    const fs::FolderReport report = fs::PrepareFolders();
    EXPECT_FALSE(report.fatal);
    for (const std::string& folder : {overlay, config})
      EXPECT_NE(report.message.find("The game's folder " + folder + " " + c.why), std::string::npos) << report.message;
    // Neither read nor written.
    EXPECT_FALSE(fs::Exists("saves\\games\\planted.sav"));
    EXPECT_TRUE(fs::ListDirectory("saves\\games").empty());
    EXPECT_FALSE(fs::ReplaceWriteBytes("saves\\games\\new.sav", {'n'}));
    EXPECT_EQ(fs::CreateNewFile("saves\\games\\new.dat"), -1);
    EXPECT_FALSE(fs::MakeDirectory("saves\\more"));
    EXPECT_FALSE(reg::ReadValue("Software\\Valtoria", "v").has_value());
    EXPECT_FALSE(reg::WriteValue("Software\\Valtoria", "v", 1));
    EXPECT_EQ(HostNames(overlay + "/saves/games"), std::vector<std::string>{"planted.sav"});
    EXPECT_EQ(HostNames(config), std::vector<std::string>{"registry.ini"});
    EXPECT_EQ(Mode(overlay), c.mode) << "left as it was";
    for (const std::string& folder : {overlay, config}) {
      (void)!::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1));
      ::chmod(folder.c_str(), 0700);
    }
  }
  // Made by someone else after the start: neither read nor written.
  const std::string root = At("late");
  Use(nullptr, (root + "/share").c_str(), (root + "/config").c_str());
  EXPECT_TRUE(fs::PrepareFolders().message.empty());
  EXPECT_FALSE(fs::Exists("saves\\games\\planted.sav"));
  WriteHost(root + "/share/valtoria/saves/games/planted.sav", "planted");
  ::chmod((root + "/share/valtoria").c_str(), 0777);
  EXPECT_FALSE(fs::Exists("saves\\games\\planted.sav"));
  EXPECT_FALSE(fs::ReplaceWriteBytes("saves\\games\\new.sav", {'n'}));
  EXPECT_EQ(HostNames(root + "/share/valtoria/saves/games"), std::vector<std::string>{"planted.sav"});
  // The game's own folder, made and used by it, then opened to the writes of
  // others (all, or the group): not written any more.
  for (mode_t late : {mode_t{0777}, mode_t{0770}}) {
    SCOPED_TRACE(testing::Message() << "opened later to " << std::oct << late);
    const std::string used = At("used" + std::to_string(late));
    const std::string overlay = used + "/share/valtoria";
    Use(nullptr, (used + "/share").c_str(), (used + "/config").c_str());
    EXPECT_TRUE(fs::PrepareFolders().message.empty());
    ASSERT_TRUE(fs::ReplaceWriteBytes("saves\\games\\mine.sav", {'m'}));
    ASSERT_EQ(Mode(overlay), 0700u);
    ASSERT_EQ(::chmod(overlay.c_str(), late), 0);
    EXPECT_FALSE(fs::ReplaceWriteBytes("saves\\games\\new.sav", {'n'}));
    EXPECT_FALSE(fs::ReplaceWriteBytes("saves\\games\\mine.sav", {'n'}));
    EXPECT_EQ(HostNames(overlay + "/saves/games"), std::vector<std::string>{"mine.sav"});
    std::ifstream in(overlay + "/saves/games/mine.sav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "m");
  }
}

// The root and a folder below it at each of the rights an older install or
// a umask may have left: only folders that no one else may write are used
// (the root, and since start-up every folder of the tree, is made private
// when others may only read it). A sub-folder is checked on every use, not
// only at start-up.
TEST_F(PrivateFolders, OnlyFoldersNoOneElseMayWriteAreUsed) {
  struct Case {
    mode_t mode;
    bool othersMayWrite;
  } cases[] = {{0777, true}, {0770, true}, {0702, true}, {0755, false}, {0750, false}, {0700, false}};
  int run = 0;
  for (const Case& c : cases) {
    // The overlay's root, a folder on the way, or the folder of the files.
    for (const std::string where : {"root", "middle", "sub-folder"}) {
      SCOPED_TRACE(testing::Message() << where << " " << std::oct << c.mode);
      const bool root = where == "root";
      const std::string base = At("m" + std::to_string(++run));
      const std::string overlay = base + "/share/valtoria", folder = overlay + "/saves/games";
      WriteHost(folder + "/mine.sav", "mine");
      ASSERT_EQ(::chmod(folder.c_str(), where == "sub-folder" ? c.mode : 0700), 0);
      ASSERT_EQ(::chmod((overlay + "/saves").c_str(), where == "middle" ? c.mode : 0700), 0);
      ASSERT_EQ(::chmod(overlay.c_str(), root ? c.mode : 0700), 0);
      Use(nullptr, (base + "/share").c_str(), (base + "/config").c_str());
      const bool usedBefore = !c.othersMayWrite;
      // In use as it is, before the start-up.
      EXPECT_EQ(fs::Exists("saves\\games\\mine.sav"), usedBefore);
      EXPECT_EQ(fs::ListDirectory("saves\\games").size(), usedBefore ? 1u : 0u);
      EXPECT_EQ(fs::ReplaceWriteBytes("saves\\games\\new.sav", {'n'}), usedBefore);
      const fs::FolderReport report = fs::PrepareFolders();
      const bool used = !(root && c.othersMayWrite);
      EXPECT_EQ(report.message.empty(), used) << report.message;
      if (!used) {
        EXPECT_NE(report.message.find("The game's folder " + overlay + " may be written by other users"),
                  std::string::npos)
            << report.message;
        EXPECT_EQ(Mode(overlay), c.mode) << "left as it was";
      } else {
        EXPECT_EQ(Mode(overlay), 0700u);
        EXPECT_EQ(Mode(overlay + "/saves"), 0700u);
        EXPECT_EQ(Mode(folder), 0700u);
      }
      EXPECT_EQ(fs::Exists("saves\\games\\mine.sav"), used);
      std::vector<uint8_t> bytes;
      EXPECT_EQ(fs::ReadWholeFile("saves\\games\\mine.sav", bytes), used);
      EXPECT_EQ(fs::ReplaceWriteBytes("saves\\games\\later.sav", {'l'}), used);
    }
  }
}

// A root that another user replaced with a link to one of the player's own
// folders, or that lies in a folder another user may change (who could do
// so any time): not used, and the folder a link names is left as it was.
TEST_F(PrivateFolders, ALinkInTheRootsPlaceOrARootInAFolderOthersMayChangeIsNotUsed) {
  // The player's own folder that a link names.
  const std::string victim = At("victim");
  WriteHost(victim + "/notes.txt", "mine");
  ASSERT_EQ(::chmod(victim.c_str(), 0755), 0);
  struct Case {
    const char* what;
    mode_t parentMode;
    uid_t parentOwner;  // 0: this user
    gid_t parentGroup;  // 0: this user's
    bool link;
    std::string why;  // "" when the root is used
  } cases[] = {
      {"a link in the root's place", 0755, 0, 0, true, "is a symbolic link"},
      {"a parent that all may write", 0777, 0, 0, false, "which other users may change"},
      {"a parent that all may write, sticky", 01777, 0, 0, false, ""},
      {"a parent that all may write, sticky, and a link", 01777, 0, 0, true, "is a symbolic link"},
      {"a parent of another user", 0755, 54321, 0, false, "which other users may change"},
      {"a parent that another group may write", 0775, 0, 54321, false, "which other users may change"},
      {"a parent of this user's alone", 0700, 0, 0, false, ""},
      {"a parent that only the user's own group may write", 0775, 0, 0, false, ""},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string parent = At("p" + std::to_string(++run)) + "/share", root = parent + "/valtoria";
    std::filesystem::create_directories(parent);
    if (c.link) std::filesystem::create_directory_symlink(victim, root);
    ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);
    const uid_t owner = c.parentOwner != 0 ? c.parentOwner : static_cast<uid_t>(-1);
    const gid_t group = c.parentGroup != 0 ? c.parentGroup : static_cast<gid_t>(-1);
    if ((c.parentOwner != 0 || c.parentGroup != 0) && ::chown(parent.c_str(), owner, group) != 0) {
      std::cout << "[  NOTE    ] " << c.what << ": cannot give a folder to another user here\n";
      continue;
    }
    if ((c.parentMode & 020) && c.parentGroup == 0 && !OwnGroupAlone()) {
      std::cout << "[  NOTE    ] " << c.what << ": this user's group is not a group of its own here\n";
      continue;
    }
    Use(nullptr, parent.c_str(), At("config").c_str());
    const fs::FolderReport report = fs::PrepareFolders();
    EXPECT_FALSE(report.fatal);
    if (c.why.empty()) {
      EXPECT_TRUE(report.message.empty()) << report.message;
      EXPECT_TRUE(fs::ReplaceWriteBytes("saves\\x.sav", {'x'}));
      EXPECT_EQ(ReadHost(root + "/saves/x.sav"), "x");
    } else {
      EXPECT_NE(report.message.find("The game's folder " + root + " "), std::string::npos) << report.message;
      EXPECT_NE(report.message.find(c.why), std::string::npos) << report.message;
      EXPECT_FALSE(fs::ReplaceWriteBytes("saves\\x.sav", {'x'}));
      EXPECT_FALSE(fs::MakeDirectory("saves"));
      EXPECT_FALSE(fs::Exists("notes.txt"));
      EXPECT_FALSE(std::filesystem::exists(parent + "/valtoria/saves"));
    }
    (void)!::chown(parent.c_str(), ::geteuid(), ::getegid());
    ::chmod(parent.c_str(), 0700);
  }
  EXPECT_EQ(Mode(victim), 0755u) << "the folder a link names keeps its rights";
  EXPECT_EQ(HostNames(victim), std::vector<std::string>{"notes.txt"});
}

// What another user put in a folder an older install left open to all: a
// save of theirs, a link to the player's private file, a FIFO (which would
// hold a reader for ever) and a folder of theirs. At start-up the folder is
// made private; what was planted is neither listed nor read, each with a
// line, and a write of the same name replaces the link, not what it names.
TEST_F(PrivateFolders, FilesThatAnotherUserPlantedAreNeitherListedNorRead) {
  constexpr uid_t kOther = 54321;
  const std::string overlay = At("share/valtoria"), games = overlay + "/saves/games";
  const std::string secret = At("secret.txt");
  WriteHost(secret, "private");
  ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
  WriteHost(games + "/mine.sav", "mine");
  WriteHost(games + "/planted.sav", "planted");
  WriteHost(games + "/theirs/inside.sav", "inside");
  std::filesystem::create_symlink(secret, games + "/link.sav");
  ASSERT_EQ(::mkfifo((games + "/fifo.sav").c_str(), 0666), 0);
  if (::chown((games + "/planted.sav").c_str(), kOther, kOther) != 0 ||
      ::chown((games + "/theirs").c_str(), kOther, kOther) != 0) {
    GTEST_SKIP() << "only the superuser can give a file to another user";
  }
  ASSERT_EQ(::lchown((games + "/link.sav").c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chown((games + "/fifo.sav").c_str(), kOther, kOther), 0);
  ASSERT_EQ(::chmod(games.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((overlay + "/saves").c_str(), 0755), 0);
  ::chmod(overlay.c_str(), 0700);
  // A FIFO in the data tree too: a reader never waits on it.
  const std::string data = At("data");
  std::filesystem::create_directories(data + "/saves/games");
  ASSERT_EQ(::mkfifo((data + "/saves/games/pipe.sav").c_str(), 0666), 0);
  setenv("VALTORIA_DATA", data.c_str(), 1);
  Use(nullptr, At("share").c_str(), At("config").c_str());

  testing::internal::CaptureStderr();
  const fs::FolderReport report = fs::PrepareFolders();
  EXPECT_TRUE(report.message.empty()) << report.message;
  EXPECT_EQ(Mode(games), 0700u);
  EXPECT_EQ(Mode(overlay + "/saves"), 0700u);
  EXPECT_EQ(Mode(games + "/theirs"), 0755u) << "another user's folder is not touched";
  std::vector<std::string> listed;
  for (const fs::DirEntry& e : fs::ListDirectory("saves\\games")) listed.push_back(e.name);
  EXPECT_EQ(listed, (std::vector<std::string>{"mine.sav", "pipe.sav"}));
  std::vector<uint8_t> bytes;
  for (const char* name : {"saves\\games\\planted.sav", "saves\\games\\link.sav", "saves\\games\\fifo.sav",
                           "saves\\games\\theirs\\inside.sav"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(fs::Exists(name));
    EXPECT_FALSE(fs::ReadWholeFile(name, bytes));
    EXPECT_TRUE(bytes.empty());
    fs::ReadOnlyFile file;
    EXPECT_FALSE(file.Open(name));
  }
  EXPECT_FALSE(fs::ReadWholeFile("saves\\games\\pipe.sav", bytes)) << "not a file";
  fs::ReadOnlyFile pipe, mine;
  EXPECT_FALSE(pipe.Open("saves\\games\\pipe.sav")) << "not a file";
  // Opened as a whole read opens it, the file reads at any offset inside it and none past its end.
  ASSERT_TRUE(mine.Open("saves\\games\\MINE.sav"));
  EXPECT_EQ(mine.Size(), 4u);
  char two[2] = {};
  EXPECT_TRUE(mine.ReadAt(1, two, 2));
  EXPECT_EQ(std::string(two, 2), "in");
  EXPECT_FALSE(mine.ReadAt(3, two, 2));
  EXPECT_FALSE(mine.ReadAt(9, two, 1));
  EXPECT_FALSE(fs::CopyFile("saves\\games\\pipe.sav", "saves\\games\\copy.sav"));
  EXPECT_FALSE(fs::ReplaceWriteBytes("saves\\games\\theirs\\new.sav", {'n'}));
  ASSERT_TRUE(fs::ReadWholeFile("saves\\games\\mine.sav", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "mine");
  const std::string log = testing::internal::GetCapturedStderr();
  for (const char* line : {"/planted.sav is another user's file", "/link.sav is a symbolic link",
                           "/fifo.sav is neither a file nor a folder", "/theirs is another user's folder",
                           "/games was open to other users: made private"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // Writing that name replaces the link itself; the private file stays.
  EXPECT_TRUE(fs::ReplaceWriteBytes("saves\\games\\link.sav", {'w'}));
  EXPECT_EQ(ReadHost(secret), "private");
  EXPECT_EQ(ReadHost(games + "/link.sav"), "w");
}

TEST_F(PrivateFolders, TheUsersOwnFolderThatOthersMayReadIsMadePrivateAtStartUp) {
  const std::string overlay = At("share/valtoria");
  WriteHost(overlay + "/saves/games/gameVLT1.sav", "mine");
  ::chmod(overlay.c_str(), 0755);
  Use(nullptr, At("share").c_str(), At("config").c_str());
  EXPECT_TRUE(fs::Exists("saves\\games\\gameVLT1.sav")) << "used as it is";
  const fs::FolderReport report = fs::PrepareFolders();
  EXPECT_FALSE(report.fatal);
  EXPECT_TRUE(report.message.empty()) << report.message;
  EXPECT_EQ(Mode(overlay), 0700u);
  EXPECT_EQ(ReadHost(overlay + "/saves/games/gameVLT1.sav"), "mine");
}

TEST_F(PrivateFolders, StartUpClearsWhatKilledWritersLeftAndNothingElse) {
  Use(nullptr, At("share").c_str(), At("config").c_str());
  const std::string overlay = fs::OverlayFolder(), config = fs::ConfigFolder();
  ASSERT_TRUE(fs::ReplaceWriteBytes("saves\\games\\gameVLT1.sav", {'o', 'l', 'd'}));
  ASSERT_TRUE(fs::ReplaceWriteBytes("ai\\neurons\\scenario-1\\player-2\\weight1.dat", {'w'}));
  ASSERT_TRUE(reg::WriteValue("Software\\Valtoria", "v", 1));
  // The user's own files that look like temporary files of some writer.
  const std::vector<std::string> users = {"notes", "notes.tmp-backup", ".notes.vtmp-backup", "gameVLT1.sav.tmp-Ab12Cd",
                                          ".valtoria-tmp-12-abc", ".valtoria-tmp-x-abcdefghijkl"};
  for (const std::string& name : users) WriteHost(overlay + "/saves/games/" + name, "user's");
  // Writers killed half-way (the child's file stays open until the kill):
  // in the overlay, in the config folder, and in a folder outside that a
  // link in the overlay names, which is never entered.
  auto halfWritten = [](const std::function<bool(fs::ReplaceFile&)>& open) {
    testsupport::KilledWriter([&open] {
      auto* file = new fs::ReplaceFile;
      if (open(*file)) file->Write("half", 4);
    });
  };
  halfWritten([](fs::ReplaceFile& f) { return f.Open("saves\\games\\gameVLT1.sav"); });
  halfWritten([](fs::ReplaceFile& f) { return f.Open("ai\\neurons\\scenario-1\\player-2\\weight1.dat"); });
  halfWritten([&config](fs::ReplaceFile& f) { return f.OpenHost(config + "/registry.ini"); });
  WriteHost(At("elsewhere/keep"), "x");
  halfWritten([this](fs::ReplaceFile& f) { return f.OpenHost(At("elsewhere/keep")); });
  std::filesystem::create_symlink(At("elsewhere"), overlay + "/saves/linked");
  ASSERT_EQ(HostNames(At("elsewhere")).size(), 2u);
  // And one of this process that is still at work.
  fs::ReplaceFile live;
  ASSERT_TRUE(live.Open("saves\\games\\gameVLT2.sav"));
  const auto games = HostNames(overlay + "/saves/games");
  const auto weights = HostNames(overlay + "/ai/neurons/scenario-1/player-2");
  const auto settings = HostNames(config);
  ASSERT_EQ(weights.size(), 2u) << "the killed writer left its temporary file";
  ASSERT_EQ(settings.size(), 3u);

  EXPECT_TRUE(fs::PrepareFolders().message.empty());
  std::vector<std::string> expected = users;
  expected.push_back("gameVLT1.sav");
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> left = HostNames(overlay + "/saves/games");
  EXPECT_EQ(left.size(), expected.size() + 1) << "the live writer's file stays";
  for (const std::string& name : expected) EXPECT_EQ(std::count(left.begin(), left.end(), name), 1) << name;
  EXPECT_EQ(HostNames(overlay + "/ai/neurons/scenario-1/player-2"), std::vector<std::string>{"weight1.dat"});
  EXPECT_EQ(HostNames(config), (std::vector<std::string>{"registry.ini", "registry.lock"}));
  EXPECT_EQ(HostNames(At("elsewhere")).size(), 2u) << "behind a link: not entered";
  EXPECT_EQ(ReadHost(overlay + "/saves/games/gameVLT1.sav"), "old");
  EXPECT_EQ(reg::ReadValue("Software\\Valtoria", "v"), 1u);
  ASSERT_TRUE(live.Write("new", 3));
  ASSERT_TRUE(live.Commit());
  EXPECT_EQ(ReadHost(overlay + "/saves/games/gameVLT2.sav"), "new");
  // The game cannot write a name of that form, nor take one for its own.
  for (const char* name : {"saves\\games\\.valtoria-tmp-12-abcdefghijkl", "saves\\.valtoria-tmp-1-ABCDEFGHIJKL"}) {
    EXPECT_FALSE(fs::ReplaceWriteBytes(name, {'x'})) << name;
    EXPECT_EQ(fs::CreateNewFile(name), -1) << name;
  }
}

}  // namespace
