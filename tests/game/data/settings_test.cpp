// The settings file: defaults, reading, old files, the display-mode choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_test_support.h"
#include "engine/commands/file.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/file/file.h"
#include "game/data/globals.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "platform/fs.h"

using namespace game::data;

namespace {

// An adapter with a list of modes that records the switches it is asked for.
struct FakeDisplay {
  // The functions set up by Install read these members at call time, so a test may still change
  // modes or current after the fixture has installed the display.
  std::vector<DisplayModeValue> modes;
  DisplayModeValue current{1024, 768, 32};
  std::vector<DisplayModeValue> switches;

  // The functions hold a pointer to this object, so it must outlive them; SettingsTest::TearDown
  // takes them out again.
  void Install() {
    DisplayAccess access;
    access.listModes = [this] { return modes; };
    access.hasMode = [this](const DisplayModeValue& m) {
      for (const auto& mode : modes)
        if (mode == m) return true;
      return false;
    };
    access.currentMode = [this] { return current; };
    access.switchMode = [this](const DisplayModeValue& m) {
      switches.push_back(m);
      current = m;
    };
    SetDisplayAccess(access);
  }
};

// The bytes of a settings file, field by field.
struct FileBuilder {
  std::vector<uint8_t> bytes;
  FileBuilder& Long(int32_t v) {
    // Low byte first: 1024 becomes 0, 4, 0, 0. Shifting the unsigned value keeps the sign of a
    // negative number out of it.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    return *this;
  }
  FileBuilder& Float(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    return Long(v);
  }
  FileBuilder& Text(const char* t) {
    bytes.insert(bytes.end(), t, t + std::strlen(t));
    bytes.push_back(13);
    bytes.push_back(10);
    return *this;
  }
  // Every field up to playerName.
  FileBuilder& Head(int32_t battleSpeed) {
    // 1024 x 768 x 32 is among the fixture's modes, so a file that starts with this head needs no
    // other mode.
    return Long(1024).Long(768).Long(32).Long(70).Long(battleSpeed).Float(30.0f).Float(20.0f).Long(60).Long(1)
        .Text("me@example.org").Text("Hans");
  }
  void Write() { ASSERT_TRUE(platform::fs::ReplaceWriteBytes(SettingsFilePath(), bytes)); }
};

std::vector<uint8_t> ReadSettingsFile() {
  std::vector<uint8_t> bytes;
  platform::fs::ReadWholeFile(SettingsFilePath(), bytes);
  return bytes;
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    datatest::ClearTables();
    GameSettings = {};
    display.modes = {{640, 480, 16}, {800, 600, 32}, {1024, 768, 32}, {1920, 1200, 32}};
    display.Install();
  }
  // The installed functions point into display, which dies with the fixture.
  void TearDown() override { SetDisplayAccess({}); }
  FakeDisplay display;
};

// LoadSettings returns 0 when there was no file and 1 when there was one, even one cut short.
// Without a file it fills in the defaults and writes them at once, in the field order that the
// expected bytes spell out.
TEST_F(SettingsTest, MissingFileGivesDefaultsAndWritesThem) {
  EXPECT_EQ(LoadSettings(), 0);
  EXPECT_EQ(GameSettings.displayWidth, 1024);
  EXPECT_EQ(GameSettings.displayHeight, 768);
  EXPECT_EQ(GameSettings.displayDepth, 32);
  EXPECT_EQ(GameSettings.soundVolume, 90);
  EXPECT_EQ(GameSettings.battleSpeed, 12);
  // Battle speed times 80: 12 gives 960 here, and 7 gives 560 in the next test.
  EXPECT_EQ(SideSwitchPause, 960);
  EXPECT_FLOAT_EQ(GameSettings.cameraSpeed, 50.0f);
  EXPECT_FLOAT_EQ(GameSettings.unitMoveSpeed, 40.0f);
  EXPECT_EQ(GameSettings.computerStrength, 50);
  EXPECT_STREQ(GameSettings.playerName, "PLAYER");
  EXPECT_STREQ(GameSettings.playerEmail, kDefaultPlayerEmail);
  EXPECT_EQ(Language, 0);
  EXPECT_EQ(MapMouseDelay, 100);
  EXPECT_EQ(FirstPersonBattles, 1);

  FileBuilder expected;
  expected.Long(1024).Long(768).Long(32).Long(90).Long(12).Float(50.0f).Float(40.0f).Long(50).Long(0)
      .Text(kDefaultPlayerEmail).Text("PLAYER").Long(100).Long(1);
  EXPECT_EQ(ReadSettingsFile(), expected.bytes);
  // The display already had that mode.
  EXPECT_TRUE(display.switches.empty());
  EXPECT_EQ(GameState, 0);
}

// Apart from the display mode, each value differs from its default, so a field left at its default
// would show.
TEST_F(SettingsTest, FileValuesAreRead) {
  FileBuilder file;
  file.Head(7).Long(40).Long(0).Write();
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(GameSettings.soundVolume, 70);
  EXPECT_EQ(SideSwitchPause, 560);
  EXPECT_FLOAT_EQ(GameSettings.cameraSpeed, 30.0f);
  EXPECT_FLOAT_EQ(GameSettings.unitMoveSpeed, 20.0f);
  EXPECT_EQ(GameSettings.computerStrength, 60);
  EXPECT_EQ(Language, 1);
  EXPECT_STREQ(GameSettings.playerEmail, "me@example.org");
  EXPECT_STREQ(GameSettings.playerName, "Hans");
  EXPECT_EQ(MapMouseDelay, 40);
  EXPECT_EQ(FirstPersonBattles, 0);
  // Nothing had to be chosen, so the file stays as it was.
  EXPECT_EQ(ReadSettingsFile(), file.bytes);
}

// The two values behind playerName may be missing, and each then gets its own default: 100 for the
// delay, 1 for first person. A delay of 250 comes out as 100 while 0 is kept, and a first-person
// value of 2 counts as 0.
TEST_F(SettingsTest, TailValuesAreCheckedOrDefaulted) {
  struct Case {
    const char* what;
    std::vector<int32_t> tail;  // longs after playerName
    int32_t mapMouseDelay;
    int32_t firstPersonBattles;
  };
  const Case cases[] = {
      {"ends after playerName", {}, 100, 1},
      {"delay above 100", {250, 1}, 100, 1},
      {"first person 2", {50, 2}, 50, 0},
      {"first person 1", {0, 1}, 0, 1},
      {"no first-person value", {30}, 30, 1},
  };
  for (const Case& c : cases) {
    FileBuilder file;
    file.Head(12);
    for (int32_t v : c.tail) file.Long(v);
    file.Write();
    LoadSettings();
    EXPECT_EQ(MapMouseDelay, c.mapMouseDelay) << c.what;
    EXPECT_EQ(FirstPersonBattles, c.firstPersonBattles) << c.what;
  }
}

// The file ends after battleSpeed, 20 bytes in. The fields read by then stay in force, the rest
// keep their defaults, and the short file is reported once.
TEST_F(SettingsTest, FileCutBeforePlayerNameKeepsDefaultsAndIsReported) {
  datatest::ErrorCapture capture;
  FileBuilder file;
  file.Long(1024).Long(768).Long(32).Long(55).Long(3).Write();
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(GameSettings.soundVolume, 55);
  EXPECT_EQ(GameSettings.battleSpeed, 3);
  EXPECT_FLOAT_EQ(GameSettings.cameraSpeed, 50.0f);
  EXPECT_STREQ(GameSettings.playerName, "PLAYER");
  EXPECT_EQ(capture.errors().size(), 1u);
}

// The texts keep 63 and 95 characters, and what does not fit must still be consumed up to its CR
// LF. Otherwise the values behind them would be read from the middle of a text; the delay of 10
// shows that they are not.
TEST_F(SettingsTest, LongTextsAreCutToTheirFields) {
  std::string name(200, 'n');
  std::string email(100, 'e');
  FileBuilder file;
  file.Long(1024).Long(768).Long(32).Long(70).Long(12).Float(1).Float(1).Long(50).Long(0)
      .Text(email.c_str()).Text(name.c_str()).Long(10).Long(1).Write();
  LoadSettings();
  EXPECT_EQ(std::string(GameSettings.playerEmail), email.substr(0, 63));
  EXPECT_EQ(std::string(GameSettings.playerName), name.substr(0, 95));
  EXPECT_EQ(MapMouseDelay, 10);
}

// The cases describe two walks over the list, both wanting at least 800 x 600 x 16. The first
// stays within 1080 lines and prefers more lines, whatever the width: 1280 x 720 does not displace
// 1024 x 768. When it finds nothing, the second drops the upper limit and takes the first mode
// that fits, so 2560 x 1440 wins over the 1920 x 1200 behind it.
TEST(DisplayModeChoice, ListCases) {
  struct Case {
    const char* what;
    std::vector<DisplayModeValue> modes;
    bool found;
    DisplayModeValue chosen;
  };
  const Case cases[] = {
      {"largest up to 1080 lines",
       {{640, 480, 16}, {800, 600, 32}, {1024, 768, 32}, {1920, 1200, 32}}, true, {1024, 768, 32}},
      {"only a mode above 1080 lines", {{1920, 1200, 32}}, true, {1920, 1200, 32}},
      {"fewer lines do not replace", {{1024, 768, 32}, {1280, 720, 32}}, true, {1024, 768, 32}},
      {"second walk takes the first fitting", {{640, 480, 32}, {2560, 1440, 32}, {1920, 1200, 16}}, true,
       {2560, 1440, 32}},
      {"nothing of 800 x 600 x 16", {{640, 480, 32}, {1024, 768, 8}}, false, {}},
      {"empty list", {}, false, {}},
  };
  for (const Case& c : cases) {
    DisplayModeValue chosen{1, 2, 3};
    EXPECT_EQ(ChooseFromModes(c.modes, chosen), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(chosen, c.chosen) << c.what;
    }
  }
}

// 1600 x 900 is not in the list, so 1024 x 768 x 32 is chosen, the tallest within 1080 lines, and
// saved over the stored mode.
TEST_F(SettingsTest, StoredModeNotOfferedIsReplacedAndWritten) {
  FileBuilder file;
  file.Long(1600).Long(900).Long(32).Long(70).Long(12).Float(1).Float(1).Long(50).Long(0).Text("a").Text("b")
      .Long(100).Long(1).Write();
  // Differs from the mode that will be chosen; otherwise no switch would be needed and the last
  // checks would fail.
  display.current = {800, 600, 32};
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(GameSettings.displayWidth, 1024);
  EXPECT_EQ(GameSettings.displayHeight, 768);
  std::vector<uint8_t> written = ReadSettingsFile();
  ASSERT_GE(written.size(), 4u);
  EXPECT_EQ(written[0] | written[1] << 8, 1024);
  // Applied: the display switched once and the title runs again.
  ASSERT_EQ(display.switches.size(), 1u);
  EXPECT_EQ(display.switches[0], (DisplayModeValue{1024, 768, 32}));
  EXPECT_EQ(GameState, kGameStateTitle);
}

TEST_F(SettingsTest, NoUsableModeEndsTheProgram) {
  display.modes = {{640, 480, 16}};
  LoadSettings();
  EXPECT_EQ(GameState, kGameStateQuit);
  EXPECT_TRUE(display.switches.empty());
}

TEST_F(SettingsTest, SaveAndLoadRoundTrip) {
  LoadSettings();
  GameSettings.soundVolume = 33;
  GameSettings.cameraSpeed = 12.5f;
  // The hex escape ends at the l; a letter from a to f in that place would be taken as part of it.
  CopyField(GameSettings.playerName, "Erika M\xFCller");
  Language = 1;
  MapMouseDelay = 7;
  FirstPersonBattles = 0;
  ASSERT_TRUE(SaveSettings());
  GameSettings = {};
  EXPECT_EQ(LoadSettings(), 1);
  EXPECT_EQ(GameSettings.soundVolume, 33);
  EXPECT_FLOAT_EQ(GameSettings.cameraSpeed, 12.5f);
  EXPECT_STREQ(GameSettings.playerName, "Erika M\xFCller");
  EXPECT_EQ(Language, 1);
  EXPECT_EQ(MapMouseDelay, 7);
  EXPECT_EQ(FirstPersonBattles, 0);
}

TEST_F(SettingsTest, FailedWriteKeepsTheOldFile) {
  LoadSettings();
  std::vector<uint8_t> before = ReadSettingsFile();
  datatest::ErrorCapture capture;
  platform::fs::InjectReplaceWriteFailure(1);
  GameSettings.soundVolume = 1;
  EXPECT_FALSE(SaveSettings());
  // Clears the injected failure, which could otherwise reach the writes of later tests.
  platform::fs::InjectReplaceWriteFailure(0);
  EXPECT_EQ(ReadSettingsFile(), before);
  EXPECT_EQ(capture.errors().size(), 1u);
}

}  // namespace

namespace {

// CloseAllFiles over the engine's file library, running on the test's folders.
class CloseAllFilesTest : public ::testing::Test {
 protected:
  // Links must be set before FillEntries uses it, and the library gets its error handler and the
  // core data before its constructor runs. The error code is cleared last, so the test sees only
  // errors raised after the setup.
  void SetUp() override {
    platform::fs::ResetFolders();
    engine::core::SetCoreErrorHandler(engine::core::ErrorState());
    engine::core::CoreData* core = engine::core::GetCoreData();
    core->Links = engine::core::GetModuleLinkTable();
    engine::file::FillEntries(*core->Links);
    engine::file::SetErrorHandler(engine::core::ErrorState());
    engine::file::PassCoreData(core);
    engine::file::Constructor();
    engine::core::ErrorState()->code = 0;
  }
  void TearDown() override { engine::file::Destructor(); }
};

// The numbers sit around the limit: 32 has to close, while 33 and 64 must stay open.
TEST_F(CloseAllFilesTest, ClosesNumbersOneTo32AndCompletesTheirWrites) {
  // Each number gets its own file; the write into 32 must reach the disk.
  const int32_t numbers[] = {1, 2, 17, 31, 32, 33, 64};
  for (int32_t n : numbers) OpenToWrite(n, ("f" + std::to_string(n) + ".bin").c_str());
  WriteLong(32, 0x01020304);
  OpenToReplace(5, "replaced.bin");
  WriteString(5, "new");
  CloseAllFiles();
  for (int32_t n : numbers) EXPECT_EQ(FileOpen(n), n > 32 ? 1 : 0) << n;
  EXPECT_EQ(FileOpen(5), 0);
  EXPECT_EQ(FileSize("f32.bin"), 4);
  EXPECT_EQ(FileSize("replaced.bin"), 5);  // "new" and CR LF: the replace was completed
  OpenToRead(3, "f32.bin");
  EXPECT_EQ(ReadLong(3), 0x01020304);
  // With nothing open it does nothing and raises nothing.
  CloseAllFiles();
  // The call before closed number 3; this one finds 1 to 32 already closed.
  CloseAllFiles();
  EXPECT_EQ(FileOpen(3), 0);
  EXPECT_EQ(FileOpen(33), 1);
  EXPECT_EQ(engine::core::ErrorState()->code, 0);
  // CloseAllFiles does not reach these two, so they are closed by hand before the library is taken
  // down.
  CloseFile(33);
  CloseFile(64);
}

}  // namespace
