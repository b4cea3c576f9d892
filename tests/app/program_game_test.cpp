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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "tests/app/program_runner.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace {

namespace gd = game::data;

constexpr int32_t kWidth = 800, kHeight = 600;
// The sample scenario's major nations.
constexpr size_t kSampleMajors = 4;

using apptest::Script;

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

// Frames drawn: every kDrawEvery-th and the marked ones. The game runs the
// same on the frames left undrawn; only llvmpipe's work is saved.
constexpr int kDrawEvery = 25;

apptest::ProgramResult RunScript(const Script& script, const std::string& shots, int limitSeconds) {
  const std::string path = apptest::WriteTempFile("game-script.txt", script.Text());
  return apptest::RunProgramWith({"VALTORIA_FRAME_SCRIPT=" + path, "VALTORIA_SHOT_FOLDER=" + shots,
                                  "VALTORIA_DRAW_EVERY=" + std::to_string(kDrawEvery)},
                                 limitSeconds);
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

// ---- The title line's words ----
// The bottom line of the screen (rows kTitleTop .. kTitleBottom - 1) holds
// the title: dark letters on the grey line, between the battle pictures
// that may cover its ends (columns kTitleLeft .. kTitleRight - 1). Its words
// are the runs of columns with a dark pixel, cut at gaps of kWordGap columns
// without one.
constexpr uint32_t kTitleTop = 582, kTitleBottom = 598, kTitleLeft = 112, kTitleRight = 616, kWordGap = 3;

bool Ink(uint32_t c) { return ((c >> 16) & 0xFFu) < 64 && ((c >> 8) & 0xFFu) < 64 && (c & 0xFFu) < 64; }

std::optional<platform::image::Picture> ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::image::Decode(bytes.data(), bytes.size());
}

// The title line's words of a picture, each cut out (the line's full height).
std::vector<platform::image::Picture> TitleWords(const platform::image::Picture& shot) {
  std::vector<platform::image::Picture> words;
  if (shot.height < kTitleBottom) return words;
  auto inked = [&](uint32_t x) {
    for (uint32_t y = kTitleTop; y < kTitleBottom; ++y)
      if (Ink(shot.At(x, y))) return true;
    return false;
  };
  const uint32_t right = std::min(shot.width, kTitleRight);
  uint32_t x = kTitleLeft;
  while (x < right) {
    if (!inked(x)) {
      ++x;
      continue;
    }
    const uint32_t first = x;
    uint32_t last = x, gap = 0;
    for (; x < right && gap < kWordGap; ++x) {
      if (inked(x)) {
        last = x;
        gap = 0;
      } else {
        ++gap;
      }
    }
    platform::image::Picture word{last - first + 1, kTitleBottom - kTitleTop, {}};
    for (uint32_t y = kTitleTop; y < kTitleBottom; ++y)
      for (uint32_t c = first; c <= last; ++c) word.pixels.push_back(shot.At(c, y));
    words.push_back(std::move(word));
  }
  return words;
}

// Whether two words have the same letters: the same size and dark pixels
// in the same places (a pixel in 50 may round otherwise).
bool SameWord(const platform::image::Picture& a, const platform::image::Picture& b) {
  if (a.width != b.width || a.height != b.height) return false;
  size_t off = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) off += Ink(a.pixels[i]) != Ink(b.pixels[i]);
  return off <= a.pixels.size() / 50;
}

// The months' names as the title line shows them (tests/reference/
// app_title_<n>.png, n = 1 for January); those the runs reach.
constexpr int32_t kTitleMonths[] = {9, 10, 11, 12, 1, 2, 3, 4, 5};

// The month a picture's title line names; 0 when it names none of them.
int32_t TitleMonth(const platform::image::Picture& shot) {
  static std::map<int32_t, platform::image::Picture> names;
  if (names.empty()) {
    for (int32_t m : kTitleMonths) {
      const std::string path = testsupport::SourceFolder() + "/tests/reference/app_title_" + std::to_string(m) + ".png";
      std::optional<platform::image::Picture> name = ReadPicture(path);
      EXPECT_TRUE(name.has_value()) << path;
      if (name) names[m] = std::move(*name);
    }
  }
  for (const platform::image::Picture& word : TitleWords(shot))
    for (const auto& [month, name] : names)
      if (SameWord(word, name)) return month;
  return 0;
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
// above (a month of the shipped game with the runner's seed takes about
// 4,000).
constexpr int kFramesPerMonth = 5000;

// A game of computer players runs from the main menu without a click more:
// every month each computer nation writes its order file, the battles of
// every kind are fought, and two runs of one seed write the same files. The
// pictures along the way show the month in the title line.
TEST(ProgramGame, AComputerOnlyGamePlaysItsMonths) {
  const int months = Months(apptest::kSanitizedBuild ? 2 : 6);
  const int last = 200 + months * kFramesPerMonth;
  Script script = ComputerOnlyGame();
  // A few pictures a month: one taken while the camera shows a battle at
  // sea has no title line, and the month's next one is read instead.
  constexpr int kTries = 3, kTryFrames = 300;
  for (int m = 0; m <= months; ++m)
    for (int k = 0; k < kTries; ++k)
      script.Shot(200 + m * kFramesPerMonth + k * kTryFrames, "game_" + std::to_string(m) + "_" + std::to_string(k));
  // VALTORIA_GAME_SHOT_EVERY=N adds a picture every N frames (to look at).
  if (const char* every = std::getenv("VALTORIA_GAME_SHOT_EVERY"); every && std::atoi(every) > 0)
    for (int f = 200 + std::atoi(every); f < last; f += std::atoi(every))
      if ((f - 200) % kFramesPerMonth != 0) script.Shot(f, "frame_" + std::to_string(f));
  script.Quit(last + (kTries - 1) * kTryFrames + 1);
  // VALTORIA_GAME_SHOTS keeps the pictures in a folder of one's own.
  const char* kept = std::getenv("VALTORIA_GAME_SHOTS");
  const std::string shots = kept && *kept ? std::string(kept) : testsupport::TempFolder() + "/shots";
  std::filesystem::create_directories(shots + "/again");

  PrepareUserFolder("first");
  const apptest::ProgramResult first = RunScript(script, shots, 3600);
  ASSERT_TRUE(first.finished);
  EXPECT_EQ(first.exitCode, 0);
  const OrderFiles files = ReadOrderFiles();
  ASSERT_GE(files.nations.size(), static_cast<size_t>(months)) << "months with order files";
  for (const auto& [month, nations] : files.nations)
    EXPECT_EQ(nations.size(), kSampleMajors) << "order files of month " << month;
  // Each picture's title line names the month of its time, later ones
  // later months (counted from the scenario's start in September 1939).
  int32_t previous = -1;
  for (int m = 0; m <= months; ++m) {
    SCOPED_TRACE("pictures game_" + std::to_string(m));
    int32_t month = 0;
    for (int k = 0; k < kTries && month == 0; ++k) {
      const std::optional<platform::image::Picture> shot =
          ReadPicture(shots + "/game_" + std::to_string(m) + "_" + std::to_string(k) + ".png");
      ASSERT_TRUE(shot.has_value());
      month = TitleMonth(*shot);
    }
    ASSERT_NE(month, 0) << "no month of September 1939 .. May 1940 in the title line";
    const int32_t since = (month + 12 - 9) % 12;
    EXPECT_GE(since, previous);
    previous = since;
  }
  EXPECT_GE(previous, months - 1) << "months since the start in the last picture's title line";
  const std::vector<int64_t> battles = BattlesCounted();
  if (!apptest::kSanitizedBuild) {
    EXPECT_GT(battles[0], 0) << "land battles";
    EXPECT_GT(battles[1], 0) << "air attacks";
    EXPECT_GT(battles[2], 0) << "sea battles";
  }

  // The same seed once more, for the first month: the same order files (in
  // the optimised build; the sanitized one plays its months once).
  if (apptest::kSanitizedBuild) return;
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

// Exploration aid (not a test: tools/explore.sh runs it):
// VALTORIA_TITLE_WORDS=folder cuts the title line's words out of every picture
// in that folder, as word_<picture>_<n>.png beside them (the month names among
// them are the references above).
TEST(ProgramGame, DISABLED_TitleWords) {
  const char* folder = std::getenv("VALTORIA_TITLE_WORDS");
  if (!folder) GTEST_FAIL() << "an exploration run: start it with tools/explore.sh";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().stem().string();
    if (entry.path().extension() != ".png" || name.rfind("word_", 0) == 0) continue;
    const std::optional<platform::image::Picture> shot = ReadPicture(entry.path().string());
    ASSERT_TRUE(shot.has_value()) << entry.path();
    const std::vector<platform::image::Picture> words = TitleWords(*shot);
    for (size_t i = 0; i < words.size(); ++i) {
      const std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Png, words[i]);
      std::ofstream out(std::string(folder) + "/word_" + name + "_" + std::to_string(i) + ".png", std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }
}

}  // namespace

namespace {

// A frame of the first month's sea battles with the runner's seed: a round
// of fire in the Varan Gulf, at the map's north-east corner, while the
// camera is turned to the battle.
constexpr int kSeaBattleFrame = 2000;

// Whether a pixel is the sea's blue (blue well above red and green).
bool SeaBlue(uint32_t c) {
  const uint32_t r = (c >> 16) & 0xFFu, g = (c >> 8) & 0xFFu, b = c & 0xFFu;
  return b > r + 40 && b > g + 20;
}

// A person watching a game of computer players leaves the pointer anywhere:
// resting at an edge or a corner of the window (where it scrolls the camera)
// as in the middle, the order phases end by themselves and the month's
// execution begins.
TEST(ProgramGame, AComputerOnlyGameGoesOnWhereverThePointerRests) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  const struct {
    const char* where;
    int x, y;
  } rests[] = {{"middle", 400, 300},        {"top", 400, 0},         {"top-left corner", 0, 0},
               {"left", 0, 300},            {"bottom-left", 2, 480}, {"bottom", 400, 599},
               {"bottom-right corner", 799, 599}, {"right", 799, 300}, {"top-right corner", 799, 0}};
  // The order phases of the first month end within about 900 frames.
  constexpr int kRestFrom = 220, kLast = 1100;
  for (const auto& r : rests) {
    SCOPED_TRACE(r.where);
    Script script = ComputerOnlyGame();
    script.Move(kRestFrom, r.x, r.y).Quit(kLast);
    const std::string shots = testsupport::TempFolder() + "/edges";
    std::filesystem::create_directories(shots);
    PrepareUserFolder("edges");
    const std::string log = shots + "/phases.txt";
    std::filesystem::remove(log);
    const std::string path = apptest::WriteTempFile("edges-script.txt", script.Text());
    const apptest::ProgramResult run = apptest::RunProgramWith(
        {"VALTORIA_FRAME_SCRIPT=" + path, "VALTORIA_SHOT_FOLDER=" + shots,
         "VALTORIA_DRAW_EVERY=" + std::to_string(kDrawEvery), "VALTORIA_PHASE_LOG=" + log},
        600);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    uint32_t execution = 0;  // the first frame of the month's execution
    std::ifstream in(log);
    uint32_t at = 0, ms = 0;
    int32_t phase = 0;
    while (in >> at >> ms >> phase)
      if (phase >= 50 && execution == 0) execution = at;
    EXPECT_GT(execution, 0u) << "the game stood still before the month's execution";
  }
}

// A sea battle of the computer-only game as the player watches it: the
// camera turned to the battle shows the sea, both fleets on their plates and
// the line of fire, not the wall of the sky. The map's view (left of the
// panel, above the HUD) is mostly sea; the whole picture against its
// reference.
TEST(ProgramGame, ASeaBattleShowsTheSeaTheFleetsAndTheirFire) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  Script script = ComputerOnlyGame();
  // The month's sea battles, a picture every 50 frames.
  constexpr int kFirst = kSeaBattleFrame - 100, kLast = kSeaBattleFrame + 300, kStep = 50;
  script.Shot(kSeaBattleFrame, "sea_battle");
  for (int f = kFirst; f <= kLast; f += kStep)
    if (f != kSeaBattleFrame) script.Shot(f, "sea_" + std::to_string(f));
  script.Quit(kLast + 1);
  const std::string shots = testsupport::TempFolder() + "/sea";
  std::filesystem::create_directories(shots);
  PrepareUserFolder("sea");
  const apptest::ProgramResult run = RunScript(script, shots, 600);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  apptest::KeepAllShots(shots);
  const std::optional<platform::image::Picture> shot = ReadPicture(shots + "/sea_battle.png");
  ASSERT_TRUE(shot.has_value());
  ASSERT_EQ(shot->width, static_cast<uint32_t>(kWidth));
  // The title line names the first month.
  ASSERT_EQ(TitleMonth(*shot), 9) << "not the first month";
  size_t sea = 0, all = 0;
  for (uint32_t y = 150; y < 490; ++y)
    for (uint32_t x = 0; x < 626; ++x, ++all) sea += SeaBlue(shot->At(x, y));
  EXPECT_GT(sea * 2, all) << "the view below the horizon is not mostly sea";
  const std::optional<platform::image::Picture> half = apptest::ReadHalved(shots + "/sea_battle.png");
  ASSERT_TRUE(half.has_value());
  testsupport::CompareWithReference(half->pixels, half->width, half->height, "app_game_sea_battle", 8, 100);

  // Over the battles the fleets stand in the middle of the view: in every
  // picture whose view is mostly sea, the ships' plates (near-black pixels of
  // the view, the minimap left out) have their middle inside the view's
  // middle half, not at its top edge over empty water.
  int seaViews = 0;
  for (int f = kFirst; f <= kLast; f += kStep) {
    const std::string name = f == kSeaBattleFrame ? "sea_battle" : "sea_" + std::to_string(f);
    const std::optional<platform::image::Picture> p = ReadPicture(shots + "/" + name + ".png");
    ASSERT_TRUE(p.has_value()) << name;
    size_t water = 0, view = 0, plates = 0;
    uint64_t plateY = 0;
    for (uint32_t y = 0; y < 490; ++y)
      for (uint32_t x = 0; x < 626; ++x) {
        if (x < 150 && y < 150) continue;  // the minimap
        const uint32_t c = p->At(x, y);
        ++view;
        water += SeaBlue(c);
        if (((c >> 16) & 0xFFu) < 24 && ((c >> 8) & 0xFFu) < 24 && (c & 0xFFu) < 24) {
          ++plates;
          plateY += y;
        }
      }
    if (water * 2 < view || plates < 200) continue;
    ++seaViews;
    const uint64_t middle = plateY / plates;
    EXPECT_GT(middle, 490u / 4) << name;
    EXPECT_LT(middle, 490u * 3 / 4) << name;
  }
  EXPECT_GE(seaViews, 3) << "the sea battles were not watched";
}

}  // namespace
