// The end of a game in the real program, played on frame scripts
// (VALTORIA_FRAME_SCRIPT) from the main menu: a game saved in the scenario's
// last month is loaded, its last month is played by the player's nation
// through the HUD, the month's end finds the scenario over, the end-of-game
// screen shows the result and its button leads back to the main menu, from
// which a new game starts and QUIT ends the program.
//
// The late save is made by the program itself from the shipped data: a new
// game saved in its first month, whose date this test then moves to the
// scenario's last month with the game's own savegame reader and writer (the
// savegame, the turn's temporary savegame kept beside it, the saved-game
// list's row). Whatever the data's armies do, the save is a month before
// the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/settings.h"
#include "platform/fs.h"
#include "tests/app/program_runner.h"
#include "tests/support/test_helpers.h"

namespace {

namespace gd = game::data;

constexpr int32_t kWidth = 800, kHeight = 600;

using apptest::FrameClick;
using apptest::RunFrames;

using apptest::Shot;

// The scenario's last month (end month, end year) as the shipped data
// gives it.
struct Date {
  int32_t month = 0, year = 0;
};
Date ScenarioEnd() {
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile("Valtoria\\datas\\valtoria.xml", bytes)) return {};
  const std::string text(bytes.begin(), bytes.end());
  auto value = [&](const char* key) {
    const size_t at = text.find(std::string(" ") + key + "=\"");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + std::strlen(key) + 3);
  };
  return {value("endTurnMonth"), value("endTurnYear")};
}

// Savegame 1 and the temporary savegame it keeps moved to `date`, and so
// is its row in the saved-game list (what the load screen shows).
void MoveSaveTo(Date date) {
  // The turn's temporary savegame as it was when savegame 1 was written:
  // the execution and the hand-over start again from it.
  std::vector<uint8_t> backup;
  ASSERT_TRUE(platform::fs::ReadWholeFile(gd::SaveBackupPath(1), backup));
  ASSERT_TRUE(gd::ReadSaveGameBytes(backup, false, "backup of savegame 1"));
  gd::TurnMonth = date.month;
  gd::TurnYear = date.year;
  const std::vector<uint8_t> moved = gd::EncodeSaveGame(0, 1);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(gd::SaveBackupPath(1), moved));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(gd::kTemporarySaveGame, moved));
  // The savegame itself (written again, it keeps the moved temporary one).
  ASSERT_TRUE(gd::ReadSaveGame(1, 0));
  gd::TurnMonth = date.month;
  gd::TurnYear = date.year;
  ASSERT_TRUE(gd::WriteSaveGame(1, 0));
  // Row 1 of the list: nine int32 a row, the month and year its 4th and 5th.
  std::vector<uint8_t> list;
  ASSERT_TRUE(platform::fs::ReadWholeFile("saves\\games\\SavedGames.info", list));
  ASSERT_GE(list.size(), 2u * 9 * 4);
  auto put = [&](size_t field, int32_t v) {
    for (int b = 0; b < 4; ++b) list[(9 + field) * 4 + b] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b));
  };
  put(3, date.month);
  put(4, date.year);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes("saves\\games\\SavedGames.info", list));
}

// A new game saved in its offensive phase into savegame 1 (START the turn,
// READY the offensive box, the HUD's save button, row 1 and SAVE), then the
// program ended from the frame script.
void SaveFirstMonth(const std::string& shots) {
  const std::string script = apptest::NewGame() + FrameClick(410, 400, 450) + FrameClick(430, 400, 450) +
                             FrameClick(450, 224, 515) + FrameClick(480, 80, 128) + FrameClick(500, 200, 458) +
                             "560 quit\n";
  const apptest::ProgramResult run = RunFrames(script, shots, 600);
  ASSERT_TRUE(run.finished);
  ASSERT_EQ(run.exitCode, 0);
}

// The settings file of an 800 x 600 player who chose the language (0
// English, 1 German).
void WriteSettingsIn(int32_t language) {
  apptest::WriteSettings(kWidth, kHeight);
  gd::Language = language;
  ASSERT_TRUE(gd::SaveSettings());
  gd::Language = 0;
}

// A fresh user folder holding savegame 1 in the scenario's last month.
void PrepareLateSave(const std::string& name, int32_t language) {
  const std::string user = testsupport::TempFolder() + "/" + name;
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  WriteSettingsIn(language);
  SaveFirstMonth(testsupport::TempFolder() + "/" + name + "-save");
  const Date end = ScenarioEnd();
  ASSERT_GT(end.year, 0);
  MoveSaveTo(end);
}

// The frames of the run that plays the late save to the end.
// The month ends at about frame 6,880 with the shipped data; the end screen
// waits for its O.K., so the shot is taken with room to spare.
constexpr int kEndScreenShot = 7490, kEndScreenOk = 7500, kMenuShot = 7650, kMenuQuit = 7700;

// From the main menu: SINGLE PLAYER, LOAD GAME, row 1, LOAD; the loaded game
// stands in its offensive phase: the HUD's finish button and YES, then the
// other order phases through their boxes (READY, the HUD's finish button, YES;
// the ally's offensive brings its support box among them) and the orders-
// complete box's START. While the month is carried out the enemy's aircraft
// may attack the player's: the air battle box's CALCULATE is clicked every 100
// frames (on the map, where nothing takes a click while the month runs). The
// month's end finds the scenario over; the end-of-game screen's O.K. leads
// back to the main menu, whose QUIT and the quit screen's QUIT VALTORIA end
// the program. The pictures' names end in `tag`.
std::string PlayTheLastMonth(const std::string& tag) {
  apptest::Script s;
  s.Click(60, 400, 120).Click(100, 560, 38).Click(140, 80, 128).Click(160, 200, 458);
  s.Click(220, 50, 520).Click(250, 400, 443);
  int f = 300;
  for (int phase = 0; phase < 6; ++phase, f += 60) s.Click(f, 400, 450).Click(f + 20, 50, 520).Click(f + 40, 400, 450);
  s.Click(f, 400, 450).Move(f + 10, 700, 100);
  for (int c = 750; c < kEndScreenShot - 100; c += 100) s.Click(c, 398, 463).Move(c + 5, 700, 100);
  s.Shot(kEndScreenShot, "end_draw" + tag).Click(kEndScreenOk, 400, 548).Shot(kMenuShot, "end_main_menu" + tag);
  s.Click(kMenuQuit, 400, 480).Click(kMenuQuit + 50, 480, 540);
  return s.Text();
}

// A game saved in the scenario's last month (June 1945 in the shipped
// data) is loaded and its month played by the player's nation (Republic of
// Westria) through the HUD: at the month's end neither side holds enough of
// the other's main cities and the scenario is over, so the game ends in a
// draw. The end-of-game screen says so over the start cover (in English and
// in German), its button leads back to the main menu, and the main menu's
// QUIT ends the program with status 0: nothing but the player's clicks ends
// the run.
TEST(ProgramEnd, ALateSaveIsPlayedToTheEndScreenAndBackToTheMainMenu) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  struct Case {
    int32_t language;
    const char* tag;
  };
  for (const Case c : {Case{0, ""}, Case{1, "_german"}}) {
    SCOPED_TRACE(c.language == 0 ? "English" : "German");
    PrepareLateSave(std::string("end-user") + c.tag, c.language);
    const std::string shots = testsupport::TempFolder() + "/end-shots" + c.tag;
    std::filesystem::create_directories(shots);
    const apptest::ProgramResult run = RunFrames(PlayTheLastMonth(c.tag), shots, 1200, {"VALTORIA_DRAW_EVERY=25"});
    ASSERT_TRUE(run.finished) << "the program did not end by its QUIT";
    EXPECT_EQ(run.exitCode, 0);
    apptest::ComparePictures(shots, {std::string("end_draw") + c.tag, std::string("end_main_menu") + c.tag}, kWidth,
                             kHeight);
  }
}

// Exploration aid (not a test: tools/explore.sh runs it):
// VALTORIA_END_EXPLORE=N takes a picture every N frames of the run that loads
// the late save (VALTORIA_END_SCRIPT adds lines, up to VALTORIA_END_LAST
// frames) into VALTORIA_END_SHOTS.
TEST(ProgramEnd, DISABLED_Explore) {
  const char* every = std::getenv("VALTORIA_END_EXPLORE");
  const char* folder = std::getenv("VALTORIA_END_SHOTS");
  if (!every || !folder) GTEST_FAIL() << "an exploration run: start it with tools/explore.sh";
  const std::string user = testsupport::TempFolder() + "/end-user";
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  apptest::WriteSettings(kWidth, kHeight);
  SaveFirstMonth(testsupport::TempFolder());
  const Date end = ScenarioEnd();
  ASSERT_GT(end.year, 0);
  Date date = end;
  // VALTORIA_END_EARLIER=N moves the save N months before the last month.
  if (const char* earlier = std::getenv("VALTORIA_END_EARLIER")) {
    const int32_t months = end.year * 12 + end.month - 1 - std::atoi(earlier);
    date = {months % 12 + 1, months / 12};
  }
  MoveSaveTo(date);
  std::string script;
  if (const char* extra = std::getenv("VALTORIA_END_SCRIPT")) {
    std::ifstream in(extra);
    script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const int step = std::atoi(every);
  const int last = std::getenv("VALTORIA_END_LAST") ? std::atoi(std::getenv("VALTORIA_END_LAST")) : 600;
  for (int f = step; f <= last; f += step) script += Shot(f, "f" + std::to_string(100000 + f));
  script += std::to_string(last + 1) + " quit\n";
  std::vector<std::string> variables;
  if (const char* draw = std::getenv("VALTORIA_END_DRAW_EVERY"))
    variables.push_back(std::string("VALTORIA_DRAW_EVERY=") + draw);
  const apptest::ProgramResult run = RunFrames(apptest::SortedScript(script), folder, 3000, variables);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
