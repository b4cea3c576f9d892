// A hot-seat game played to its end in the real program, on a frame script
// (VALTORIA_FRAME_SCRIPT) from the main menu: two human nations, Republic of
// Westria and Borovian Union, share the machine. The scenario's end is moved
// to a month after its start in the player's own copy of the data, so the
// game ends after two months: each month both nations give their orders in
// turn, the month is carried out, and the month's end finds the scenario
// over; the end-of-game screen's O.K. leads back to the main menu, whose
// QUIT ends the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "platform/fs.h"
#include "tests/app/program_runner.h"
#include "tests/game/flow/scenario_end.h"
#include "tests/support/test_helpers.h"

namespace {

namespace gd = game::data;

constexpr int32_t kWidth = 800, kHeight = 600;

using apptest::FrameClick;

using apptest::Shot;

using apptest::AnswerEveryBox;

TEST(ProgramHotSeat, TwoNationsPlayTheGameToTheEndScreen) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  const std::string folder = testsupport::TempFolder() + "/hotseat-user";
  std::filesystem::remove_all(folder);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  apptest::WriteSettings(kWidth, kHeight);
  std::vector<uint8_t> shipped;
  ASSERT_TRUE(headless::MoveScenarioEnd(1, shipped));
  const std::string shots = testsupport::TempFolder() + "/hotseat-shots";
  std::filesystem::remove_all(shots);
  std::filesystem::create_directories(shots);

  // SINGLE PLAYER, Westria, Borovian Union (a click at least 600 ms after
  // the last), START.
  std::string script = FrameClick(60, 400, 120) + FrameClick(80, 200, 198) + FrameClick(105, 320, 184) +
                       FrameClick(130, 200, 394);
  const char* lastText = std::getenv("VALTORIA_HOTSEAT_LAST_ANSWER");
  const int lastAnswer = lastText ? std::atoi(lastText) : 15000, endShot = lastAnswer + 200;
  AnswerEveryBox(script, 410, lastAnswer);
  script += apptest::EndScreenToQuit(endShot, "end_draw", "end_main_menu", "hotseat_after_quit");
  // VALTORIA_KEEP_SHOTS: a picture every 500 frames besides, to look at
  // (VALTORIA_HOTSEAT_KEEP_STEP, _FROM and _TO choose others).
  script += apptest::KeptShots("VALTORIA_HOTSEAT", "hotseat_f", 500, endShot);
  const apptest::ProgramResult run =
      apptest::RunFrames(apptest::SortedScript(script), shots, 900, {"VALTORIA_DRAW_EVERY=25"});
  apptest::KeepAllShots(shots);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(shots + "/hotseat_after_quit.png")) << "QUIT did not end the program";
  // The end screen and the main menu as a single player's game ends in them.
  apptest::ComparePictures(shots, {"end_draw", "end_main_menu"}, kWidth, kHeight);

  // The hand-overs wrote the order files of every offered nation for
  // September and October 1939 and of no later month: no month skipped, none
  // played beyond the end. The last temporary savegame is October's, with
  // Westria (nation 3) and Borovia (5) in human hands and the other nations
  // in the computer's.
  std::set<std::string> files;
  for (const platform::fs::DirEntry& e : platform::fs::ListDirectory("saves\\orders")) files.insert(e.name);
  const std::set<std::string> months = {"w039090.ord", "w039100.ord", "w139090.ord", "w139100.ord",
                                        "w339090.ord", "w339100.ord", "w539090.ord", "w539100.ord"};
  EXPECT_EQ(files, months);
  ASSERT_TRUE(gd::ReadSaveGame(0, 1));
  EXPECT_EQ(gd::TurnMonth, 10);
  EXPECT_EQ(gd::TurnYear, 1939);
  for (int32_t n : {0, 1, 3, 5}) EXPECT_EQ(gd::NationTable[n].playerControl > 0, n == 3 || n == 5) << "nation " << n;
}

}  // namespace
