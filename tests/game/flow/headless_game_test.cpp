// A whole game played headless on the sample scenario, every nation a
// computer nation: months without a stall or a broken invariant, the same
// savegame and learning files from two runs of one seed in fresh processes
// (another seed differs), and the scenario's end moved close so that the
// game ends at the first month end past it.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/core/core.h"
#include "game/ai/research.h"
#include "game/data/calendar.h"
#include "game/data/flow_values.h"
#include "game/data/orders.h"
#include "game/units/battle.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/device.h"
#include "game/map/frontend/frontend.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/skipped_frames.h"
#include "tests/support/game_engine.h"
#include "game/units/province_owner.h"
#include "game/flow/entries.h"
#include "tests/game/flow/headless_game.h"

extern char** environ;

namespace {

namespace gd = game::data;

// The sanitizer tree runs the game several times slower: fewer months there.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kMonths = 4;
constexpr int kChildMonths = 2;
#else
constexpr int kMonths = 24;
constexpr int kChildMonths = 3;
#endif
#else
constexpr int kMonths = 24;
constexpr int kChildMonths = 3;
#endif

// VALTORIA_HEADLESS_MONTHS overrides the number of months (a longer soak).
int Months() {
  const char* text = std::getenv("VALTORIA_HEADLESS_MONTHS");
  const int months = text ? std::atoi(text) : 0;
  return months > 0 ? months : kMonths;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What a run writes that two runs from one starting number must share: the
// turn's temporary savegame and every computer nation's learning files.
std::string RunFingerprint() {
  std::string out;
  auto add = [&](const std::string& gamePath) {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(gamePath, bytes)) return;
    out += gamePath + " " + std::to_string(bytes.size()) + "\n";
    out.append(bytes.begin(), bytes.end());
  };
  add("saves\\temp\\tmp.sav");
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    add(gd::FitnessFilePath(n));
    for (int32_t set = 0; set < 100; ++set) add(gd::WeightFilePath(n, set));
  }
  return out;
}

class HeadlessGame : public ::testing::Test {
 protected:
  void TearDown() override { game.Stop(); }
  // A game of seed 99 whose scenario ends `months` after its start.
  void StartEndingAfter(int32_t months) {
    headless::Options options;
    options.seed = 99;
    options.endAfterMonths = months;
    ASSERT_TRUE(game.Start(options)) << game.failure();
  }
  headless::Game game;
};

// VALTORIA_HEADLESS_SOAK_SEED plays another seed (a soak over seeds).
int32_t SoakSeed() {
  const char* text = std::getenv("VALTORIA_HEADLESS_SOAK_SEED");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 12345;
}

TEST_F(HeadlessGame, MonthsPassWithoutStallOrBrokenInvariant) {
  headless::Options options;
  options.seed = SoakSeed();
  // Nobody looks at the frames: one in eight is drawn, the game runs the
  // same (VALTORIA_HEADLESS_DRAW_EVERY=1 draws them all).
  options.drawEvery = 8;
  if (const char* every = std::getenv("VALTORIA_HEADLESS_DRAW_EVERY")) options.drawEvery = std::atoi(every);
  // VALTORIA_HEADLESS_BATTLE_SPEED: the settings' battle speed of the soak.
  if (const char* speed = std::getenv("VALTORIA_HEADLESS_BATTLE_SPEED")) options.battleSpeed = std::atoi(speed);
  ASSERT_TRUE(game.Start(options)) << game.failure();
  int phases = 0;
  game.afterPhase = [&](int32_t) { ++phases; };
  const int32_t startYear = gd::TurnYear, startMonth = gd::TurnMonth;
  const int months = Months();
  for (int m = 0; m < months; ++m) {
    const bool played = game.PlayMonth();
    if (game.ended()) break;  // a side won before the end of the run
    ASSERT_TRUE(played) << "month " << m << ": " << game.failure();
  }
  EXPECT_EQ(game.failure(), "");
  const int played = (gd::TurnYear - startYear) * 12 + gd::TurnMonth - startMonth;
  if (!game.ended()) {
    EXPECT_EQ(played, months);
  }
  // Phases 50-60 each month; the month whose end ended the game stops at 60.
  EXPECT_GE(phases, game.ended() ? (played - 1) * 10 : months * 10);
  const headless::Tally& t = game.tally();
  if (game.ended()) {
    std::printf("the game ended (result %d) in %d/%d; main cities held by another major:\n", gd::VictoryResult,
                gd::TurnMonth, gd::TurnYear);
    for (const gd::CityRecord& c : gd::CityTable)
      if (c.badgeObject > 0 && c.homeNation >= 0 && c.homeNation < gd::kMajorCount && c.control >= 0 &&
          c.control < gd::kMajorCount && c.control != c.homeNation)
        std::printf("  %s of %d held by %d (side %d)\n", c.nameEngl, c.homeNation, c.control,
                    gd::SideTable[c.control].member);
  }
  std::printf("%d months in %lld frames: battles land %lld sea %lld air %lld, %lld conquests, %lld research reports\n",
              played, static_cast<long long>(game.steps()), static_cast<long long>(t.battles[0]),
              static_cast<long long>(t.battles[1]), static_cast<long long>(t.battles[2]),
              static_cast<long long>(t.conquests), static_cast<long long>(t.researchReports));
  for (const auto& [mode, count] : t.boxes) std::printf("  box %d opened %lld times\n", mode, static_cast<long long>(count));
}

// A frame nobody looks at (the harness's and the scripted program's skipped
// frames): the scene runs as in a drawn frame, but neither its objects nor
// its particles reach the device; the next drawn frame draws them again.
TEST(SkippedFrames, NothingOfTheSceneReachesTheDeviceUntilAFrameIsDrawnAgain) {
  platform::FakeClock clock;
  ASSERT_TRUE(testsupport::StartGameEngine(clock, false));
  SyncOn();
  MakeObjectCube(1, 10.0f);
  PositionObject(1, 0.0f, 0.0f, 40.0f);
  MakeParticles(1, 0, 10, 5.0f);
  PositionCamera(0.0f, 0.0f, 0.0f);
  PointCamera(0.0f, 0.0f, 40.0f);
  platform::Device* device = GetDirect3DDevice();
  ASSERT_NE(device, nullptr);
  Sync();
  auto drawsOfAFrame = [&](bool skipped) {
    EXPECT_TRUE(platform::SetDrawingSkipped(device, skipped));
    const uint64_t before = device->Stats().drawCalls;
    Sync();
    return device->Stats().drawCalls - before;
  };
  const uint64_t drawn = drawsOfAFrame(false);
  EXPECT_GE(drawn, 2u);  // the cube and the particles at least
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(drawsOfAFrame(true), 0u) << frame;
  EXPECT_GE(drawsOfAFrame(false), drawn);  // the particles only grow in number
  // An object made and one deleted while nobody looks are placed, listed and
  // drawn (or gone) in the next frame that is drawn.
  MakeObjectCube(2, 10.0f);
  PositionObject(2, 5.0f, 0.0f, 40.0f);
  EXPECT_EQ(drawsOfAFrame(true), 0u);
  const uint64_t withTheNewCube = drawsOfAFrame(false);
  EXPECT_GE(withTheNewCube, drawn + 1);
  DeleteObject(2);
  EXPECT_EQ(drawsOfAFrame(true), 0u);
  EXPECT_LT(drawsOfAFrame(false), withTheNewCube);
  engine::core::ShutdownEngine();
  engine::core::ResetEngineForTests();
  platform::SetClock(nullptr);
}

// A single game in this process, started by the repeat test: its starting
// number and the file for its fingerprint come from the environment.
TEST_F(HeadlessGame, ChildRun) {
  const char* seed = std::getenv("VALTORIA_HEADLESS_SEED");
  const char* out = std::getenv("VALTORIA_HEADLESS_OUT");
  if (!seed || !out) GTEST_SKIP() << "run by RunsOfOneSeedRepeat";
  headless::Options options;
  options.seed = std::atoi(seed);
  if (const char* every = std::getenv("VALTORIA_HEADLESS_DRAW_EVERY")) options.drawEvery = std::atoi(every);
  ASSERT_TRUE(game.Start(options)) << game.failure();
  for (int m = 0; m < kChildMonths && !game.ended(); ++m) ASSERT_TRUE(game.PlayMonth() || game.ended()) << game.failure();
  std::ofstream(out, std::ios::binary) << RunFingerprint();
}

std::string RunChild(int32_t seed, const std::string& folder, const std::string& name, int32_t drawEvery = 0) {
  const std::string out = folder + "/" + name;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "VALTORIA_HEADLESS_DRAW_EVERY=", 29) != 0) env.emplace_back(*e);
  env.push_back("VALTORIA_HEADLESS_SEED=" + std::to_string(seed));
  env.push_back("VALTORIA_HEADLESS_OUT=" + out);
  env.push_back("VALTORIA_HEADLESS_DRAW_EVERY=" + std::to_string(drawEvery));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=HeadlessGame.ChildRun";
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return "";
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return ReadHostFile(out);
}

TEST(HeadlessGameRuns, RunsOfOneSeedRepeat) {
  char pattern[] = "/tmp/valtoria-headless-XXXXXX";
  const char* folder = mkdtemp(pattern);
  ASSERT_NE(folder, nullptr);
  const std::string first = RunChild(7, folder, "a"), second = RunChild(7, folder, "b");
  const std::string other = RunChild(8, folder, "c");
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.find("tmp.sav"), std::string::npos);
  EXPECT_TRUE(first == second) << "two runs of seed 7 wrote different files";
  EXPECT_FALSE(first == other) << "seeds 7 and 8 wrote the same files";
}

// A run nobody looks at draws no frame and holds no screen, and plays the
// game as a run that draws every frame does: the same files.
TEST(HeadlessGameRuns, ARunThatDrawsNothingPlaysAsOneThatDrawsEveryFrame) {
  char pattern[] = "/tmp/valtoria-headless-XXXXXX";
  const char* folder = mkdtemp(pattern);
  ASSERT_NE(folder, nullptr);
  const std::string none = RunChild(7, folder, "none", 0), all = RunChild(7, folder, "all", 1);
  const std::string some = RunChild(7, folder, "some", 5);
  std::filesystem::remove_all(folder);
  ASSERT_FALSE(none.empty());
  ASSERT_FALSE(all.empty());
  EXPECT_TRUE(none == all) << "drawing every frame changed what the run wrote";
  EXPECT_TRUE(none == some) << "drawing every fifth frame changed what the run wrote";
}

TEST_F(HeadlessGame, TheMovedScenarioEndEndsTheGame) {
  ASSERT_NO_FATAL_FAILURE(StartEndingAfter(3));
  const int32_t startYear = gd::TurnYear, startMonth = gd::TurnMonth;
  std::string savedBefore;
  int months = 0;
  for (; months < 8 && !game.ended(); ++months) {
    std::vector<uint8_t> bytes;
    platform::fs::ReadWholeFile("saves\\temp\\tmp.sav", bytes);
    savedBefore.assign(bytes.begin(), bytes.end());
    const int32_t phaseBefore = gd::PhaseCode;
    (void)phaseBefore;
    if (!game.PlayMonth() && !game.ended()) FAIL() << game.failure();
  }
  ASSERT_TRUE(game.ended());
  const int32_t passed = (gd::TurnYear - startYear) * 12 + gd::TurnMonth - startMonth;
  EXPECT_GE(passed, 3);
  EXPECT_LE(passed, 4);
  if (gd::VictoryResult == 3) { EXPECT_EQ(passed, 4); }  // a draw at the first month end past the end
  EXPECT_GE(gd::VictoryResult, 1);
  EXPECT_LE(gd::VictoryResult, 3);
  // No turn reset and no save after the check: the month end stopped there.
  std::vector<uint8_t> bytes;
  platform::fs::ReadWholeFile("saves\\temp\\tmp.sav", bytes);
  EXPECT_TRUE(savedBefore == std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(gd::PhaseCode, 60);
}

// The end-of-game screen's O.K. clicked: the main menu.
void LeaveForTheMainMenu(headless::Game& game) {
  auto push = [](platform::EventType type, int32_t x, int32_t y) {
    platform::Event e;
    e.type = type;
    e.x = x;
    e.y = y;
    platform::PushEvent(e);
  };
  const int32_t x = ScreenWidth() / 2, y = ScreenHeight() * 9 / 10;
  push(platform::EventType::MouseMove, x, y);
  push(platform::EventType::ButtonDown, x, y);
  ASSERT_TRUE(game.PlayAfterTheEnd([] { return gd::FrontEndState == game::map::kFrontEndMainMenu; }, 300));
  push(platform::EventType::ButtonUp, x, y);
  push(platform::EventType::MouseMove, 400, 300);
  ASSERT_TRUE(game.PlayAfterTheEnd([] { return true; }, 10));
}

// The end of a game as the program goes on after it: the end-of-game screen
// stays until its button is clicked, the click leads to the main menu, and a
// new game started from there plays its first month as any first month.
TEST_F(HeadlessGame, AnEndedGameLeavesThroughItsEndScreenAndANewGamePlays) {
  ASSERT_NO_FATAL_FAILURE(StartEndingAfter(1));
  const int32_t startYear = gd::TurnYear, startMonth = gd::TurnMonth;
  for (int months = 0; months < 3 && !game.ended(); ++months) {
    if (!game.PlayMonth() && !game.ended()) FAIL() << game.failure();
  }
  ASSERT_TRUE(game.ended());
  ASSERT_EQ(gd::FrontEndState, game::map::kFrontEndEndOfGame);
  EXPECT_GE(gd::VictoryResult, 1);
  EXPECT_LE(gd::VictoryResult, 3);

  // Nobody clicks: the screen stays.
  const auto left = [] { return gd::FrontEndState != game::map::kFrontEndEndOfGame; };
  EXPECT_FALSE(game.PlayAfterTheEnd(left, 300));
  // Its button (the middle of the screen, nine tenths down) pressed.
  ASSERT_NO_FATAL_FAILURE(LeaveForTheMainMenu(game));
  EXPECT_EQ(gd::FrontEndState, game::map::kFrontEndMainMenu);
  EXPECT_EQ(gd::NetworkGame, 0);

  ASSERT_TRUE(game.StartAnotherGame()) << game.failure();
  EXPECT_EQ(gd::TurnYear * 12 + gd::TurnMonth, startYear * 12 + startMonth);
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  EXPECT_FALSE(game.ended());
  EXPECT_EQ(gd::TurnYear * 12 + gd::TurnMonth, startYear * 12 + startMonth + 1);
}

// What a game writes that shows how it went: the order files of every
// nation and month, and the turn's temporary savegame at each month's start
// (by the month's place in the game).
using GameFiles = std::map<std::string, std::vector<uint8_t>>;

void KeepGameFile(GameFiles& files, const std::string& key, const std::string& path) {
  std::vector<uint8_t> bytes;
  if (platform::fs::ReadWholeFile(path, bytes)) files[key] = std::move(bytes);
}

// Every order file the game wrote so far.
void KeepOrderFiles(GameFiles& files) {
  for (const platform::fs::DirEntry& e : platform::fs::ListDirectory("saves\\orders"))
    if (e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".ord")
      KeepGameFile(files, e.name, "saves\\orders\\" + e.name);
}

// Plays the running game to its end (a scenario whose end was moved close).
GameFiles PlayToTheEnd(headless::Game& game) {
  GameFiles files;
  for (int month = 0; !game.ended(); ++month) {
    KeepGameFile(files, "month " + std::to_string(month) + " tmp.sav", "saves\\temp\\tmp.sav");
    if (month > 12) {
      ADD_FAILURE() << "the game did not end";
      break;
    }
    if (!game.PlayMonth() && !game.ended()) {
      ADD_FAILURE() << game.failure();
      break;
    }
  }
  KeepOrderFiles(files);
  return files;
}

// The files of the last game that a fresh user folder would not hold: its
// order files and the computer players' learning files (what they learned
// is meant to steer the next game; here the next game must start as the
// first did).
void RemoveTheLastGamesFiles() {
  for (const platform::fs::DirEntry& e : platform::fs::ListDirectory("saves\\orders"))
    if (e.name.size() > 4 && e.name.substr(e.name.size() - 4) == ".ord")
      platform::fs::DeleteFile("saves\\orders\\" + e.name);
  platform::fs::DeleteDirectoryTree("Valtoria\\ai\\neurons");
}

// The names of the files that differ (or that only one game wrote).
std::string DifferingFiles(const GameFiles& a, const GameFiles& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto other = b.find(name);
    if (other == b.end()) out += " " + name + " (only the first)";
    else if (other->second != bytes) out += " " + name;
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += " " + name + " (only the second)";
  return out;
}

// Whatever games ran before it in the process, a game of one seed is the
// same game: seed 9 played first, then (from the main menu, as a player
// goes on after the end screen) a game of seed 5 and seed 9 once more; then,
// as the benchmark plays one seed after another, the engine started afresh
// for seed 5 and seed 9 again. Both later games of seed 9 write what the
// first wrote, month by month.
TEST_F(HeadlessGame, AGameOfOneSeedIsTheSameWhateverRanBeforeIt) {
  headless::Options options;
  options.seed = 9;
  options.endAfterMonths = 1;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  const GameFiles first = PlayToTheEnd(game);
  ASSERT_FALSE(first.empty());

  ASSERT_NO_FATAL_FAILURE(LeaveForTheMainMenu(game));
  RemoveTheLastGamesFiles();
  ASSERT_TRUE(game.StartAnotherGame(5)) << game.failure();
  const GameFiles other = PlayToTheEnd(game);
  EXPECT_FALSE(DifferingFiles(first, other).empty()) << "seeds 9 and 5 played the same game";

  ASSERT_NO_FATAL_FAILURE(LeaveForTheMainMenu(game));
  RemoveTheLastGamesFiles();
  ASSERT_TRUE(game.StartAnotherGame(9)) << game.failure();
  const GameFiles fromTheMenu = PlayToTheEnd(game);
  EXPECT_EQ(DifferingFiles(first, fromTheMenu), "") << "a new game from the main menu";

  for (int32_t seed : {5, 9}) {
    RemoveTheLastGamesFiles();
    game.Stop();
    options.seed = seed;
    ASSERT_TRUE(game.Start(options)) << game.failure();
    const GameFiles files = PlayToTheEnd(game);
    if (seed == 9) {
      EXPECT_EQ(DifferingFiles(first, files), "") << "a game of the engine started again";
    }
  }
}

// A land battle that ended before a side gave up leaves its round count and
// its phase of the fight to the next battle. A game started after it (the
// engine started afresh, as the benchmark plays one seed after another)
// plays the game of a fresh process: its first month writes the same
// savegame and order files as the same seed's first month with nothing left.
TEST_F(HeadlessGame, WhatTheLastGamesLandBattleLeftCountsNothingInTheNext) {
  ASSERT_TRUE(game.Start(headless::ProgramGameOptions(9))) << game.failure();
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  GameFiles fresh;
  KeepGameFile(fresh, "tmp.sav", "saves\\temp\\tmp.sav");
  KeepOrderFiles(fresh);
  ASSERT_EQ(fresh.size(), 5u);  // the savegame and the four majors' orders
  game.Stop();
  RemoveTheLastGamesFiles();

  game::units::LandBattlePhase = 5;
  game::units::RoundsInLandPhase = 2;
  game::units::LandRoundCount = 11;
  game::units::CloseCombatInfantry[0] = game::units::CloseCombatInfantry[1] = 40;
  ASSERT_TRUE(game.Start(headless::ProgramGameOptions(9))) << game.failure();
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  GameFiles after;
  KeepGameFile(after, "tmp.sav", "saves\\temp\\tmp.sav");
  KeepOrderFiles(after);
  EXPECT_EQ(DifferingFiles(fresh, after), "");
}

// A nation's research city as the computer player looks for it: a city it
// holds on the map whose building is a production building of type 1.
bool HasResearchCity(int32_t nation) {
  for (int32_t c = 0; c < gd::kCityCount; ++c) {
    const gd::CityRecord& city = gd::CityTable[c];
    const gd::CityBuildingRecord& b = gd::CityBuildingTable[c];
    if (city.badgeObject <= 0 || city.control != nation || b.size <= 0 || b.buildingObject <= 0) continue;
    if (b.kind >= 0 && b.kind < gd::kBuildingTypeCount && gd::BuildingTypeTable[b.kind].prodType == 1) return true;
  }
  return false;
}

// The sum of a nation's research dates (in months) over its classes.
int64_t ResearchMonths(int32_t nation) {
  int64_t sum = 0;
  for (const gd::ResearchClassRecord& c : gd::ResearchClassTable[nation]) sum += int64_t{c.level} * 12 + c.progress;
  return sum;
}

// Research over a whole game of the program's months (48 of them, or fewer
// when a side wins before): every nation still in the game has a city to
// research in at the end and moved its research date in the game, and every
// nation with something left to research goes on paying for research to the
// game's last months (its last research carried out at most half a year
// before the end), well past the spring of 1940. What goes on is the research
// paid for, not the date: the computer's choice leans to the class furthest
// ahead of the calendar (its share grows with its cost), of which a nation
// may afford only the small step for months, and a small step may bring no
// month at all.
TEST_F(HeadlessGame, ResearchGoesOnInEveryNationToTheLastMonth) {
  if (kMonths < 24) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  ASSERT_TRUE(game.Start(headless::ProgramGameOptions(3))) << game.failure();
  std::vector<int32_t> majors;
  for (int32_t n = 0; n < gd::kMajorCount; ++n)
    if (gd::PlayableNationTable[0][n] > 0) majors.push_back(n);
  ASSERT_GE(majors.size(), 2u);
  std::map<int32_t, int64_t> dates;
  std::map<int32_t, int32_t> lastMove;  // month of the game in which the date last moved
  std::map<int32_t, int32_t> lastPaid;  // month of the game in which research was last paid for
  for (int32_t n : majors) dates[n] = ResearchMonths(n);
  int32_t month = 0;
  for (; month < 48; ++month) {
    // The research phase (58) from its start to the production (59): the PP
    // it took from a stock paid the nation's research orders carried out.
    const bool atResearch = game.PlayUntil([] { return gd::PhaseCode == 58; });
    if (game.ended()) break;
    ASSERT_TRUE(atResearch) << "month " << month << ": " << game.failure();
    std::map<int32_t, int32_t> stock;
    for (int32_t n : majors) stock[n] = gd::StockTable[n].pp;
    const bool researched = game.PlayUntil([] { return gd::PhaseCode >= 59; });
    if (game.ended()) break;
    ASSERT_TRUE(researched) << "month " << month << ": " << game.failure();
    for (int32_t n : majors)
      if (gd::StockTable[n].pp < stock[n]) lastPaid[n] = month;
    const bool played = game.PlayMonth();
    if (game.ended()) break;
    ASSERT_TRUE(played) << "month " << month << ": " << game.failure();
    for (int32_t n : majors) {
      const int64_t now = ResearchMonths(n);
      if (now != dates[n]) lastMove[n] = month;
      dates[n] = now;
    }
  }
  ASSERT_GE(month, 12) << "the game ended within its first year: too short to tell";
  for (int32_t n : majors) {
    bool holdsLand = false;
    for (const gd::ProvinceRecord& p : gd::ProvinceTable)
      holdsLand = holdsLand || (p.control == n && p.markerObject > 0 && p.terrain > 0);
    if (!holdsLand) continue;  // conquered: out of the game
    EXPECT_TRUE(HasResearchCity(n)) << "nation " << n << " has no research city at the end";
    ASSERT_TRUE(lastMove.count(n)) << "nation " << n << " never researched";
    bool goal = false;
    for (int32_t r = 0; r < gd::kResearchClassCount; ++r) goal = goal || game::ai::HasResearchGoal(n, r) == 1;
    if (!goal) continue;  // everything of the scenario reached: nothing left to research
    ASSERT_TRUE(lastPaid.count(n)) << "nation " << n << " never paid for research";
    EXPECT_GE(lastPaid[n], month - 6) << "nation " << n << " last paid for research in month " << lastPaid[n] << " of "
                                      << month;
  }
}

}  // namespace

namespace {

// A conquest inside the whole game starts the shipped script through the
// program's own wiring: the province blocks are stepped as the HUD steps
// them, the provinces change hands and the units are placed. Conquests
// happen in the month's execution (moves and battles), so the conquest is
// made there, after the program's own hand-over.
TEST_F(HeadlessGame, AConquestRunsTheShippedScript) {
  headless::Options options;
  options.seed = 5;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  ASSERT_EQ(gd::ProvinceTable[18].control, 0);
  ASSERT_EQ(gd::ProvinceTable[20].control, 0);
  int32_t borovian = 0;
  for (const auto& s : gd::UnitSlotTable[20][0]) borovian += s.numbers > 0 && s.nation == 5;
  ASSERT_EQ(borovian, 0);
  ASSERT_TRUE(game.PlayUntil([] { return gd::PhaseCode >= 50; })) << game.failure();
  ASSERT_EQ(gd::ProvinceTable[18].control, 0);
  game::units::ChangeProvinceOwner(18, 3, 1);  // Westria takes Kaltstadt from the Ostmark
  EXPECT_GT(gd::EventStep, 0);
  // The pending event holds the execution until its file is done.
  const int32_t phase = gd::PhaseCode;
  ASSERT_TRUE(game.PlayUntil([] { return gd::EventStep == 0; })) << game.failure();
  EXPECT_EQ(gd::PhaseCode, phase);
  EXPECT_EQ(gd::ProvinceTable[20].control, 5);
  EXPECT_EQ(gd::ProvinceTable[21].control, 5);
  int32_t partisans = 0;
  for (const auto& s : gd::UnitSlotTable[20][0])
    if (s.numbers > 0 && s.nation == 5 && s.unitType == 0) partisans += s.numbers;
  EXPECT_EQ(partisans, 2);
  EXPECT_EQ(gd::ProvinceTable[21].eventLock, 1);
  EXPECT_EQ(headless::Game::CheckInvariants(), "");
  EXPECT_TRUE(game.PlayMonth()) << game.failure();
}

}  // namespace

namespace {

// A land battle in the sample scenario of a province full of defenders, one
// of them a friend of the holder at peace with the attacker, against one
// small attacker, stepped as the execution steps it: it ends.
TEST_F(HeadlessGame, ManyDefendersAgainstOneSmallAttackerEnd) {
  headless::Options options;
  options.seed = 3;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  // A land province with a land stack on it, and a nation at war with its holder.
  int32_t province = -1;
  for (int32_t p = 0; p < gd::kProvinceCount && province < 0; ++p) {
    if (gd::ProvinceTable[p].terrain <= 0 || gd::ProvinceTable[p].markerObject <= 0) continue;
    const gd::UnitSlot& u = gd::UnitSlotTable[p][0][0];
    if (u.numbers > 0 && u.markerObject > 0 && gd::UnitTypeTable[u.unitType].unitClass < 10 &&
        u.nation == gd::ProvinceTable[p].control && u.nation < gd::kMajorCount) {
      province = p;
    }
  }
  ASSERT_GE(province, 0);
  const int32_t defender = gd::ProvinceTable[province].control;
  int32_t attacker = -1;
  for (int32_t n = 0; n < gd::kMajorCount && attacker < 0; ++n)
    if (gd::SideTable[n].member > 0 && gd::SideTable[n].member != gd::SideTable[defender].member) attacker = n;
  ASSERT_GE(attacker, 0);
  gd::RelationTable[attacker][defender] = gd::RelationTable[defender][attacker] = 2;
  const gd::UnitSlot model = gd::UnitSlotTable[province][0][0];
  int32_t object = 70000;
  auto place = [&](int32_t side, int32_t slot, int32_t nation, int32_t count) {
    gd::UnitSlot& u = gd::UnitSlotTable[province][side][slot];
    u = model;
    u.nation = nation;
    u.numbers = u.freeNumbers = u.startNumbers = count;
    u.carriedBy = -1;
    u.markerObject = object;
    MakeObjectCube(object++, 2.0f);
    u.unitObject = object;
    MakeObjectCube(object++, 2.0f);
    u.secondMarkerObject = 0;
  };
  int32_t friendly = -1;
  for (int32_t n = 0; n < gd::kMajorCount && friendly < 0; ++n)
    if (n != defender && gd::SideTable[n].member == gd::SideTable[defender].member) friendly = n;
  ASSERT_GE(friendly, 0);
  gd::RelationTable[attacker][friendly] = gd::RelationTable[friendly][attacker] = 0;
  for (int32_t k = 0; k < gd::kSlotCount; ++k) place(0, k, k == 5 ? friendly : defender, 2);
  place(1, 0, attacker, 2);
  gd::PhaseCode = 51;
  gd::OrderExecutionRecord& e = gd::OrderExecutionState;
  e.attackerNation = attacker;
  e.defenderNation = defender;
  e.battleProvince = province;
  game::units::BeginProvinceBattle(province);
  ASSERT_EQ(e.BattleSubState, 2);
  int64_t steps = 0;
  while (e.BattleSubState == 2 && steps < 400000) {
    gd::FrameTime += 100;
    game::units::RunBattleStep(province);
    ++steps;
  }
  EXPECT_NE(e.BattleSubState, 2) << "round " << e.battleRound << " firing " << e.firingSide << "/" << e.firingSlot
                                 << " target " << e.targetSide << "/" << e.targetSlot;
}

}  // namespace

namespace {

// The province markers show their holders' flags, cut out of the flag sheet
// as the program's start cuts them, and keep them when the map changes its
// season at a month's end.
TEST_F(HeadlessGame, ProvinceMarkersKeepTheirFlagsThroughTheSeasons) {
  headless::Options options;
  options.seed = 11;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  auto checkMarkers = [](const char* when) {
    int32_t checked = 0;
    for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
      const gd::ProvinceRecord& prov = gd::ProvinceTable[p];
      if (prov.markerObject <= 0 || ObjectExist(prov.markerObject) != 1) continue;
      if (prov.control < 0 || prov.control >= gd::kMajorCount) continue;
      const int32_t flag = gd::NationTable[prov.control].flagImage;
      EXPECT_GE(flag, 150) << when << ": nation " << prov.control;
      EXPECT_EQ(LimbTexture(prov.markerObject, 0), flag) << when << ": province " << p;
      ++checked;
    }
    EXPECT_GT(checked, 0) << when;
  };
  checkMarkers("at the start");
  // A month, then the season's map built afresh as a month's end builds it.
  ASSERT_TRUE(game.PlayMonth()) << game.failure();
  ASSERT_TRUE(game::flow::Map().selectClimaPeriod);
  game::flow::Map().selectClimaPeriod(gd::TurnMonth, 1);
  checkMarkers("after a change of season");
}

}  // namespace

namespace {

// A move order of the month carries its stack into the target province: the
// turn waits for the move's animation, which brings the stack there (without
// it the stack stayed where it was, and a beaten stack's retreat started
// again at every step).
TEST_F(HeadlessGame, AMoveOrderCarriesItsStackToTheTarget) {
  headless::Options options;
  options.seed = 3;
  ASSERT_TRUE(game.Start(options)) << game.failure();
  int32_t from = -1, to = -1, slot = -1;
  for (int32_t p = 0; p < gd::kProvinceCount && from < 0; ++p) {
    const int32_t holder = gd::ProvinceTable[p].control;
    if (gd::ProvinceTable[p].terrain <= 0 || holder < 0 || holder >= gd::kMajorCount) continue;
    for (int32_t k = 0; k < gd::kSlotCount && from < 0; ++k) {
      const gd::UnitSlot& u = gd::UnitSlotTable[p][0][k];
      if (u.numbers <= 0 || u.nation != holder || u.carriedBy >= 0 ||
          gd::UnitTypeTable[u.unitType].unitClass >= 10)
        continue;
      for (const gd::PathRecord& link : gd::PathTable[p]) {
        const int32_t q = link.province;
        if (link.type != gd::kPathLand || q < 0 || q >= gd::kProvinceCount || q == p) continue;
        if (gd::ProvinceTable[q].control != holder || gd::ProvinceTable[q].markerObject <= 0) continue;
        from = p, to = q, slot = k;
        break;
      }
    }
  }
  ASSERT_GE(from, 0);
  const gd::UnitSlot mover = gd::UnitSlotTable[from][0][slot];
  auto plateIn = [&](int32_t p) {
    for (const auto& side : gd::UnitSlotTable[p])
      for (const gd::UnitSlot& u : side)
        if (u.numbers > 0 && u.markerObject == mover.markerObject) return true;
    return false;
  };
  ASSERT_TRUE(plateIn(from));
  gd::ResetAllOrders();
  gd::NationOrderTable[mover.nation].moves[0] = {from, 0, slot, -1, to, 0, -1, -1, mover.numbers, 0, 0, 0, 1, 8};
  gd::PhaseCode = 50;
  ASSERT_TRUE(game.RunExecution()) << game.failure();
  // The plate arrives, or the stack joins one of its type there (its plate goes).
  int32_t arrived = 0;
  for (const auto& side : gd::UnitSlotTable[to])
    for (const gd::UnitSlot& u : side)
      if (u.numbers > 0 && u.nation == mover.nation && u.unitType == mover.unitType) arrived += u.numbers;
  EXPECT_GE(arrived, mover.numbers);
  EXPECT_FALSE(plateIn(from));
}

}  // namespace
