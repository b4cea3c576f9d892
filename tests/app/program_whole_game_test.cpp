// The whole-game benchmark plays the program's game: a computer-only game
// of the real program, started from its main menu on a frame script, and the
// headless game the benchmark plays (the same wiring, the program's settings
// of a first start, its frame limiter's pace) write the same order files
// month after month for one random start, and for the starts whose games
// once diverged. A second game in one run of the program is the game of a fresh run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "platform/fs.h"
#include "tests/app/program_runner.h"
#include "tests/game/flow/headless_game.h"
#include "tests/game/flow/scenario_end.h"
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

// The program's game of a seed and the benchmark's, `months` months of
// them, in folders below `root`: the same order files month by month, and
// the same month of the end when the game ends.
void ExpectTheProgramsGame(int32_t seed, int kMonths, const std::string& root) {
  SCOPED_TRACE("seed " + std::to_string(seed));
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

TEST(ProgramWholeGame, TheBenchmarksGameIsTheProgramsGame) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  const int32_t seed = FromEnvironment("VALTORIA_WHOLE_GAME_SEED", 1939);
  const int kMonths = FromEnvironment("VALTORIA_WHOLE_GAME_MONTHS", 2);
  ExpectTheProgramsGame(seed, kMonths, testsupport::TempFolder());
}

// Seeds whose games the program and the benchmark once played differently, as far
// as the month after the first that differed: seed 9 in May 1940, where an
// aircraft with nowhere to land drew its retreat in every frame of its
// destruction's pause (the program's frames and the benchmark's are not as
// many in a pause).
TEST(ProgramWholeGame, TheBenchmarksGamesOfSeedsThatOnceDiverged) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  struct Case {
    int32_t seed;
    int months;
  };
  for (const Case c : {Case{9, 10}}) {
    const std::string root = testsupport::TempFolder() + "/seed-" + std::to_string(c.seed);
    ExpectTheProgramsGame(c.seed, c.months, root);
  }
}

// A game of the program after another in the same run is the game a fresh
// run of the program plays. The scenario's end is moved a month after its
// start; every run plays computer-only games of one seed from the main menu,
// each to its end screen, whose O.K. leads back to the main menu. Run "two"
// plays two games one after the other. Run "one" plays a single game in a
// fresh user folder, and run "again" a single game in the folder run "one"
// left: the learning files the first game wrote are there for it as they
// are for the second game of run "two". Runs "two" and "again" write the
// same files: the order files of every nation and month, the last temporary
// savegame and the computer players' learning files.
// The frames from a game's start to its end screen's O.K.: its two months
// end near frame 15,000 with the shipped data; the end screen waits.
constexpr int kGameFrames = 24000;

// SINGLE PLAYER, START with no human nation and SPACE on the question
// whether the computer plays every nation, from the main menu at `from`;
// the end screen's O.K. at `from` + kGameFrames.
void ComputerOnlyGameToItsEnd(apptest::Script& script, int from) {
  script.Click(from, 400, 120).Click(from + 40, 200, 394).Key(from + 70, 32, 57).Move(from + 100, 400, 300);
  script.Click(from + kGameFrames, 400, 548).Move(from + kGameFrames + 10, 400, 300);
}

// Every file of the user folder's order files, temporary savegame and
// learning files, by name.
std::map<std::string, std::vector<uint8_t>> PlayedFiles(const std::string& user) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(user)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string(), name = path.substr(user.size());
    const bool kept = name.find(".ord") != std::string::npos || name.find("tmp.sav") != std::string::npos ||
                      name.find("neurons") != std::string::npos;
    if (!kept) continue;
    std::ifstream in(path, std::ios::binary);
    files[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// Runs the program in the user folder on `games` games one after the other,
// then QUIT from the main menu.
void PlayGames(const std::string& user, const std::string& shots, int games) {
  apptest::Script script;
  for (int g = 0; g < games; ++g) ComputerOnlyGameToItsEnd(script, 60 + g * (kGameFrames + 300));
  const int quit = 60 + games * (kGameFrames + 300);
  script.Click(quit, 400, 480).Click(quit + 50, 480, 540).Quit(quit + 1000);
  std::filesystem::create_directories(shots);
  const apptest::ProgramResult run =
      apptest::RunFrames(script.Text(), shots, 900, {"VALTORIA_DRAW_EVERY=100", "VALTORIA_SEED=9"});
  ASSERT_TRUE(run.finished) << user;
  EXPECT_EQ(run.exitCode, 0) << user;
}

// A fresh user folder whose scenario ends a month after its start.
std::string FreshUserFolder(const std::string& name) {
  const std::string user = testsupport::TempFolder() + "/" + name;
  setenv("XDG_DATA_HOME", user.c_str(), 1);
  apptest::WriteSettings(800, 600);
  std::vector<uint8_t> shipped;
  EXPECT_TRUE(headless::MoveScenarioEnd(1, shipped));
  return user;
}

TEST(ProgramWholeGame, ASecondGameInOneRunIsTheGameOfAFreshRun) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  const std::string root = testsupport::TempFolder();
  const std::string two = FreshUserFolder("two");
  ASSERT_NO_FATAL_FAILURE(PlayGames(two, root + "/two-shots", 2));
  const std::string one = FreshUserFolder("one");
  ASSERT_NO_FATAL_FAILURE(PlayGames(one, root + "/one-shots", 1));
  setenv("XDG_DATA_HOME", one.c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(PlayGames(one, root + "/again-shots", 1));

  const std::map<std::string, std::vector<uint8_t>> second = PlayedFiles(two), fresh = PlayedFiles(one);
  ASSERT_FALSE(fresh.empty());
  for (const auto& [name, bytes] : fresh) {
    ASSERT_TRUE(second.count(name)) << name << ": the fresh run wrote it, the second game did not";
    EXPECT_TRUE(second.at(name) == bytes) << name << " differs between the second game and a fresh run";
  }
  for (const auto& [name, bytes] : second)
    EXPECT_TRUE(fresh.count(name)) << name << ": the second game wrote it, the fresh run did not";
}

}  // namespace
