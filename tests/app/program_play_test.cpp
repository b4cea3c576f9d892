// The real program played through headless on a frame script
// (VALTORIA_FRAME_SCRIPT): the events come at fixed frames, the clock moves
// one frame of the limiter's rate at every presented frame, and the marked
// frames are written as pictures, so a run does not depend on the machine's
// speed. Each run starts from a settings file of 800 x 600 in a fresh user
// folder, so the title leads to the main menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/settings.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "tests/app/program_runner.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

using apptest::FrameClick;
using apptest::ReadHalved;
using apptest::RunFrames;

std::string Shot(int frame, const std::string& name) { return std::to_string(frame) + " shot " + name + "\n"; }

using apptest::NewGame;

// The pictures of a run against their references (halved; llvmpipe draws
// the same frame run after run, one pixel in 100 may differ by more than 8
// for another rasteriser's rounding along edges).
void ComparePictures(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::optional<platform::image::Picture> picture = ReadHalved(folder + "/" + name + ".png");
    ASSERT_TRUE(picture.has_value()) << name;
    ASSERT_EQ(picture->width, static_cast<uint32_t>(kWidth / 2));
    ASSERT_EQ(picture->height, static_cast<uint32_t>(kHeight / 2));
    testsupport::CompareWithReference(picture->pixels, picture->width, picture->height, ("app_" + name).c_str(), 8,
                                      100);
  }
}

TEST(ProgramPlay, OrderPhasesEndedThroughTheHudAndTheMonthCarriedOut) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shots = testsupport::TempFolder();
  // Each order phase: its start box's button (400, 450), then the HUD's
  // finish button (50, 520) and the phase-end box's first button, which
  // lies where the next start box has its button.
  std::string script = NewGame();
  for (int f = 410; f < 900; f += 40) script += FrameClick(f, 400, 450) + FrameClick(f + 20, 50, 520);
  script += Shot(50, "play_main_menu") + Shot(100, "play_new_game") + Shot(400, "play_turn_start") +
            Shot(440, "play_offensive_box") + Shot(880, "play_end_phase_box") + Shot(960, "play_orders_complete");
  // START on the orders-complete box: the turn's temporary savegame is
  // loaded again (its stacks stand on the map as it was saved), the month is
  // carried out (the computer nations' orders, the moves and battles shown
  // on the map, politics, production, research, the month end) and the next
  // month's turn-start box opens.
  script += FrameClick(970, 400, 450) + Shot(980, "play_turn_reloaded") + Shot(7200, "play_next_turn");
  script += "7210 quit\n";
  // Frame order: the shots among the clicks.
  std::vector<std::pair<long, std::string>> lines;
  for (size_t at = 0; at < script.size();) {
    const size_t nl = script.find('\n', at);
    lines.emplace_back(std::atol(script.c_str() + at), script.substr(at, nl - at));
    at = nl + 1;
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string sorted;
  for (const auto& l : lines) sorted += l.second + "\n";
  const apptest::ProgramResult run = RunFrames(sorted, shots, 900);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"play_main_menu", "play_new_game", "play_turn_start", "play_offensive_box",
                          "play_end_phase_box", "play_orders_complete", "play_turn_reloaded", "play_next_turn"});
}

TEST(ProgramPlay, QuitBoxLeavesForTheMainMenu) {
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shots = testsupport::TempFolder();
  // START the turn, READY the offensive box, the HUD's end button, OK (the
  // button released at once, so that the main menu does not take it too).
  const std::string script = NewGame() + FrameClick(410, 400, 450) + FrameClick(430, 400, 450) +
                             FrameClick(450, 138, 522) + Shot(465, "play_quit_box") +
                             "470 move 400 440\n471 down left\n472 up left\n" + Shot(500, "play_menu_after_quit") +
                             "510 quit\n";
  const apptest::ProgramResult run = RunFrames(script, shots, 600);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"play_quit_box", "play_menu_after_quit"});
}

// The options screen as a player opens it from the main menu, in English
// and, after DEUTSCH, in German; its first-person switch turned on and
// ACCEPT: the settings file the program wrote holds both choices and the
// main menu speaks German.
TEST(ProgramPlay, OptionsScreenInBothLanguagesAndTheFirstPersonSwitch) {
  apptest::WriteSettings(kWidth, kHeight);
  ASSERT_EQ(game::data::FirstPersonBattles, 1);
  const std::string shots = testsupport::TempFolder();
  const std::string script = FrameClick(60, 400, 420) + Shot(130, "options_english") + FrameClick(140, 560, 420) +
                             FrameClick(170, 320, 450) + Shot(200, "options_german") + FrameClick(210, 400, 540) +
                             Shot(260, "menu_german") + "270 quit\n";
  const apptest::ProgramResult run = RunFrames(script, shots, 300);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"options_english", "options_german", "menu_german"});
  game::data::Language = 0;
  game::data::FirstPersonBattles = 1;
  game::data::LoadSettings();
  EXPECT_EQ(game::data::Language, 1);
  EXPECT_EQ(game::data::FirstPersonBattles, 0);
}

// A game saved in its offensive phase, left for the main menu and loaded
// again from the set-up's LOAD GAME: the map comes back with no box over
// it, and the HUD takes the next click: its finish button opens the
// phase-end box, whose YES opens the next phase's start box.
TEST(ProgramPlay, ALoadedGameTakesTheHudsClicks) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  const std::string folder = testsupport::TempFolder() + "/load-user";
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shots = testsupport::TempFolder();
  // START the turn, READY the offensive box, the HUD's save button, row 1
  // and SAVE; the HUD's end button and OK: the main menu.
  std::string script = NewGame() + FrameClick(410, 400, 450) + FrameClick(430, 400, 450) +
                       FrameClick(450, 224, 515) + Shot(475, "load_save_screen") + FrameClick(480, 80, 128) +
                       FrameClick(500, 200, 458) + FrameClick(560, 138, 522) +
                       "580 move 400 440\n581 down left\n582 up left\n";
  // SINGLE PLAYER, LOAD GAME, row 1, LOAD.
  script += FrameClick(640, 400, 120) + FrameClick(680, 560, 38) + Shot(710, "load_list") +
            FrameClick(720, 80, 128) + FrameClick(740, 200, 458) + Shot(780, "load_map") +
            FrameClick(800, 50, 520) + Shot(840, "load_end_phase_box") + FrameClick(850, 400, 443) +
            Shot(900, "load_next_phase_box") + "910 quit\n";
  const apptest::ProgramResult run = RunFrames(script, shots, 600);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"load_save_screen", "load_list", "load_map", "load_end_phase_box", "load_next_phase_box"});
}

// Exploration aid: VALTORIA_PLAY_EXPLORE=N takes a picture every N frames
// into VALTORIA_PLAY_SHOTS (kept), to find where a script's clicks go.
TEST(ProgramPlay, Explore) {
  const char* every = std::getenv("VALTORIA_PLAY_EXPLORE");
  const char* folder = std::getenv("VALTORIA_PLAY_SHOTS");
  const char* extra = std::getenv("VALTORIA_PLAY_SCRIPT");
  if (!every || !folder) GTEST_SKIP() << "only on request";
  apptest::WriteSettings(kWidth, kHeight);
  const int step = std::atoi(every);
  const int last = std::getenv("VALTORIA_PLAY_LAST") ? std::atoi(std::getenv("VALTORIA_PLAY_LAST")) : 600;
  std::string script;
  if (extra) {
    std::ifstream in(extra);
    script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (int f = step; f <= last; f += step) script += Shot(f, "f" + std::to_string(10000 + f));
  script += std::to_string(last + 1) + " quit\n";
  // Keep the events in frame order.
  std::vector<std::pair<long, std::string>> lines;
  size_t at = 0;
  while (at < script.size()) {
    const size_t nl = script.find('\n', at);
    const std::string line = script.substr(at, nl - at);
    at = nl == std::string::npos ? script.size() : nl + 1;
    if (line.empty() || line[0] == '#') continue;
    lines.emplace_back(std::atol(line.c_str()), line);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string sorted;
  for (const auto& l : lines) sorted += l.second + "\n";
  const apptest::ProgramResult run = RunFrames(sorted, folder, 1200);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
