// The whole-game benchmark plays the program's game: a computer-only game
// of the real program, started from its main menu on a frame script, and the
// headless game the benchmark plays (the same wiring, the program's settings
// of a first start, its frame limiter's pace) write the same order files
// month after month for one seed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "platform/fs.h"
#include "tests/app/program_runner.h"
#include "tests/game/flow/headless_game.h"
#include "tests/support/test_helpers.h"

namespace {

// VALTORIA_WHOLE_GAME_SEED and VALTORIA_WHOLE_GAME_MONTHS: another seed
// than the runner's, more months (a whole game: the month files of both
// games through the program's end screen).
int32_t FromEnvironment(const char* name, int32_t fallback) {
  const char* text = std::getenv(name);
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// Every order file of the user folder by name (w<nation><yy><mm><scenario>.ord).
std::map<std::string, std::vector<uint8_t>> OrderFiles() {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const platform::fs::DirEntry& e : platform::fs::ListDirectory("saves\\orders")) {
    if (e.name.size() != 11 || e.name[0] != 'w' || e.name.substr(7) != ".ord") continue;
    platform::fs::ReadWholeFile("saves\\orders\\" + e.name, files[e.name]);
  }
  return files;
}

// The month (yymm) of an order file's name.
std::string Month(const std::string& name) { return name.substr(2, 4); }

TEST(ProgramWholeGame, TheBenchmarksGameIsTheProgramsGame) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  const int32_t seed = FromEnvironment("VALTORIA_WHOLE_GAME_SEED", 1939);
  const int kMonths = FromEnvironment("VALTORIA_WHOLE_GAME_MONTHS", 2);
  const std::string root = testsupport::TempFolder();

  // The program: SINGLE PLAYER, START without a human nation and SPACE on the
  // question whether the computer plays every nation; then no input, until
  // well after the months compared here.
  setenv("XDG_DATA_HOME", (root + "/program").c_str(), 1);
  apptest::WriteSettings(800, 600);
  apptest::Script script;
  script.Click(60, 400, 120).Click(100, 200, 394).Key(130, 32, 57).Move(160, 400, 300);
  script.Quit(200 + (kMonths + 1) * 12000);
  const std::string path = apptest::WriteTempFile("whole-game-script.txt", script.Text());
  const apptest::ProgramResult run =
      apptest::RunProgramWith({"VALTORIA_FRAME_SCRIPT=" + path, "VALTORIA_SHOT_FOLDER=" + root,
                               "VALTORIA_DRAW_EVERY=100", "VALTORIA_SEED=" + std::to_string(seed)},
                              3600 * 2);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  const std::map<std::string, std::vector<uint8_t>> program = OrderFiles();

  // The benchmark's game of the same seed, as bench_whole_game plays it.
  setenv("XDG_DATA_HOME", (root + "/bench").c_str(), 1);
  headless::Game game;
  ASSERT_TRUE(game.Start(headless::ProgramGameOptions(seed))) << game.failure();
  for (int m = 0; m < kMonths && !game.ended(); ++m) ASSERT_TRUE(game.PlayMonth() || game.ended()) << game.failure();
  if (game.ended())
    std::printf("the game ended (result %d) in %02d/%d\n", game::data::VictoryResult, game::data::TurnMonth,
                game::data::TurnYear);
  const std::map<std::string, std::vector<uint8_t>> bench = OrderFiles();
  game.Stop();

  std::map<std::string, int> months;
  for (const auto& [name, bytes] : bench) {
    ++months[Month(name)];
    ASSERT_TRUE(program.count(name)) << name << " the benchmark wrote, the program did not";
    EXPECT_TRUE(program.at(name) == bytes) << name << " differs between the program and the benchmark";
  }
  if (!game.ended()) {
    EXPECT_GE(months.size(), static_cast<size_t>(kMonths));
    return;
  }
  // The benchmark's game ended: so did the program's, in the same month.
  for (const auto& [name, bytes] : program)
    EXPECT_TRUE(months.count(Month(name))) << name << ": the program played on after the benchmark's end";
}

}  // namespace
