// Whole months of the real program, played from its main menu on frame
// scripts (VALTORIA_FRAME_SCRIPT): the events come at fixed frames and the
// clock moves one frame of the limiter's rate at every presented frame, so a
// run does not depend on the machine's speed. Each run has a user folder of
// its own with the settings file of a player who chose battles without
// pauses and the fastest moves on the map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "platform/fs.h"
#include "tests/app/program_runner.h"
#include "tests/support/test_helpers.h"

namespace {

namespace gd = game::data;

constexpr int32_t kWidth = 800, kHeight = 600;
// The sample scenario's major nations.
constexpr size_t kSampleMajors = 4;

// A script of events at frames, in frame order.
class Script {
 public:
  Script& Click(int frame, int x, int y, const char* button = "left") {
    Add(frame, "move " + std::to_string(x) + " " + std::to_string(y));
    Add(frame + 1, std::string("down ") + button);
    Add(frame + 3, std::string("up ") + button);
    return *this;
  }
  // A key pressed and released (its virtual key and scan code).
  Script& Key(int frame, int vk, int scan) {
    Add(frame, "key " + std::to_string(vk) + " " + std::to_string(scan));
    Add(frame + 4, "keyup " + std::to_string(vk) + " " + std::to_string(scan));
    return *this;
  }
  Script& Move(int frame, int x, int y) {
    Add(frame, "move " + std::to_string(x) + " " + std::to_string(y));
    return *this;
  }
  Script& Shot(int frame, const std::string& name) {
    Add(frame, "shot " + name);
    return *this;
  }
  Script& Quit(int frame) {
    Add(frame, "quit");
    return *this;
  }
  std::string Text() const {
    std::vector<std::pair<int, std::string>> sorted = lines_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [frame, what] : sorted) text += std::to_string(frame) + " " + what + "\n";
    return text;
  }

 private:
  void Add(int frame, std::string what) { lines_.emplace_back(frame, std::move(what)); }
  std::vector<std::pair<int, std::string>> lines_;
};

// A user folder of its own for one run (the program and this process both
// take it from XDG_DATA_HOME), with the settings of a player who wants the
// game to run quickly.
std::string PrepareUserFolder(const std::string& name) {
  const std::string folder = testsupport::TempFolder() + "/" + name;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  apptest::WriteSettings(kWidth, kHeight);
  gd::GameSettings.battleSpeed = 0;
  gd::GameSettings.unitMoveSpeed = 100.0f;
  EXPECT_TRUE(gd::SaveSettings());
  return folder;
}

apptest::ProgramResult RunScript(const Script& script, const std::string& shots, int limitSeconds) {
  const std::string path = apptest::WriteTempFile("game-script.txt", script.Text());
  return apptest::RunProgramWith({"VALTORIA_FRAME_SCRIPT=" + path, "VALTORIA_SHOT_FOLDER=" + shots}, limitSeconds);
}

// The order files of the run's user folder: per month (yy * 100 + mm) the
// nations that wrote one, and every file's bytes by name.
struct OrderFiles {
  std::map<int32_t, std::set<int32_t>> nations;
  std::map<std::string, std::vector<uint8_t>> bytes;
};
OrderFiles ReadOrderFiles() {
  OrderFiles files;
  for (const platform::fs::DirEntry& e : platform::fs::ListDirectory("saves\\orders")) {
    // w<nation><yy><mm><scenario>.ord
    const std::string& n = e.name;
    if (n.size() != 11 || n[0] != 'w' || n.substr(7) != ".ord") continue;
    const int32_t nation = n[1] - '0';
    const int32_t month = std::atoi(n.substr(2, 4).c_str());
    files.nations[month].insert(nation);
    platform::fs::ReadWholeFile("saves\\orders\\" + n, files.bytes[n]);
  }
  return files;
}

// The battles the computer nations fought, by kind (land, air, sea), as
// their learning files count them at every month's end.
std::vector<int64_t> BattlesCounted() {
  std::vector<int64_t> kinds(3, 0);
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    if (!platform::fs::IsFile(gd::FitnessFilePath(n))) continue;
    if (gd::ReadFitnessFile(gd::FitnessFilePath(n), n) != 1) continue;
    for (const auto& set : gd::LearningWeightTable[n])
      for (int32_t kind = 0; kind < 3; ++kind) kinds[kind] += set[1 + kind * 4] + set[3 + kind * 4];
  }
  return kinds;
}

}  // namespace

namespace {

// VALTORIA_GAME_MONTHS overrides the months the computer-only game plays.
int Months(int fallback) {
  const char* text = std::getenv("VALTORIA_GAME_MONTHS");
  return text && std::atoi(text) > 0 ? std::atoi(text) : fallback;
}

// The main menu's SINGLE PLAYER, the set-up's START without a human nation,
// and SPACE on the question whether the computer should play every nation:
// the game of computer players begins (its first turn box at frame 200).
// The pointer then rests on the middle of the map.
Script ComputerOnlyGame() {
  Script s;
  s.Click(60, 400, 120).Click(100, 200, 394).Key(130, 32, 57).Move(160, 400, 300);
  return s;
}

}  // namespace

namespace {

// Frames a month of the computer-only game takes at most with the settings
// above (measured: about kFramesPerMonth / 2 on the sample seeds).
constexpr int kFramesPerMonth = 6000;

// A game of computer players runs from the main menu without a click more:
// every month each computer nation writes its order file, the battles of
// every kind are fought, and two runs of one seed write the same files. The
// pictures along the way show the month in the title line.
TEST(ProgramGame, AComputerOnlyGamePlaysItsMonths) {
  const int months = Months(apptest::kSanitizedBuild ? 1 : 6);
  const int last = 200 + months * kFramesPerMonth;
  Script script = ComputerOnlyGame();
  for (int m = 0; m <= months; ++m) script.Shot(200 + m * kFramesPerMonth, "game_" + std::to_string(m));
  script.Quit(last + 1);
  const std::string shots = testsupport::TempFolder() + "/shots";
  platform::fs::MakeDirectory(shots);

  PrepareUserFolder("first");
  const apptest::ProgramResult first = RunScript(script, shots, 3600);
  ASSERT_TRUE(first.finished);
  EXPECT_EQ(first.exitCode, 0);
  const OrderFiles files = ReadOrderFiles();
  ASSERT_GE(files.nations.size(), static_cast<size_t>(months)) << "months with order files";
  for (const auto& [month, nations] : files.nations)
    EXPECT_EQ(nations.size(), kSampleMajors) << "order files of month " << month;
  const std::vector<int64_t> battles = BattlesCounted();
  if (!apptest::kSanitizedBuild) {
    EXPECT_GT(battles[0], 0) << "land battles";
    EXPECT_GT(battles[1], 0) << "air attacks";
    EXPECT_GT(battles[2], 0) << "sea battles";
  }

  // The same seed once more, for the first month: the same order files.
  Script again = ComputerOnlyGame();
  again.Quit(200 + kFramesPerMonth);
  PrepareUserFolder("second");
  const apptest::ProgramResult second = RunScript(again, shots + "/again", 3600);
  ASSERT_TRUE(second.finished);
  const OrderFiles repeated = ReadOrderFiles();
  ASSERT_FALSE(repeated.bytes.empty());
  for (const auto& [name, bytes] : repeated.bytes) {
    ASSERT_TRUE(files.bytes.count(name)) << name;
    EXPECT_TRUE(files.bytes.at(name) == bytes) << name << " differs between two runs of one seed";
  }
}

}  // namespace
