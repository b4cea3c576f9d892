// The real program as the player meets it, run headless: the window's input
// comes from a timed script (VALTORIA_INPUT_SCRIPT) or a frame script
// (VALTORIA_FRAME_SCRIPT), and the last frame it showed is written out
// (VALTORIA_SCREENSHOT); the random numbers are drawn from a fixed seed
// (VALTORIA_SEED). Each run starts from a settings file of 800 x 600 in a
// fresh user folder, so the title leads to the main menu. What a run checks
// never depends on how fast the machine runs it: the timed script's clicks
// repeat until they have done their work, and a picture is taken by frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "tests/app/program_runner.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

// Runs the program with the input script; kills it when it has not ended
// after `limitSeconds`.
apptest::ProgramResult RunProgram(const std::string& script, int limitSeconds) {
  return apptest::RunProgramWith({"VALTORIA_INPUT_SCRIPT=" + apptest::WriteTempFile("input-script.txt", script)},
                                 limitSeconds);
}

// Space skips the start cover's and the title card's waits.
std::string SkipTitle() {
  std::string s;
  for (int t = 100; t <= 4000; t += 300)
    s += std::to_string(t) + " key 32 57\n" + std::to_string(t + 100) + " keyup 32 57\n";
  return s;
}

std::string Click(int at, int x, int y) {
  return std::to_string(at) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" + std::to_string(at + 50) +
         " down left\n" + std::to_string(at + 100) + " up left\n";
}

TEST(ProgramRun, MainMenuQuitEndsTheProgram) {
  apptest::WriteSettings(kWidth, kHeight);
  // QUIT on the main menu, then QUIT VALTORIA on the quit screen (its
  // buttons answer a second after it opened); each click misses the other
  // screen's buttons, so they alternate until the program ends, however
  // late its screens come up on a busy machine.
  std::string script = SkipTitle();
  for (int t = 5000; t < 240000; t += 1400) script += Click(t, 400, 480) + Click(t + 700, 480, 540);
  const apptest::ProgramResult run = RunProgram(script, 300);
  ASSERT_TRUE(run.finished) << "the program did not end by its QUIT";
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ProgramRun, NewGameStartsOnTheWorldMap) {
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shot = testsupport::TempFolder() + "/world-map.png";
  // SINGLE PLAYER, a nation (Republic of Westria), START; the loading screen
  // and the world map follow, then the window is closed. The picture is the
  // last frame shown before the close, the same in every run.
  const std::string script = apptest::NewGame() + "430 quit\n";
  const apptest::ProgramResult run =
      apptest::RunFrames(script, testsupport::TempFolder(), 600, {"VALTORIA_SCREENSHOT=" + shot});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  const std::optional<platform::image::Picture> picture = apptest::ReadHalved(shot);
  ASSERT_TRUE(picture.has_value()) << shot;
  ASSERT_EQ(picture->width, static_cast<uint32_t>(kWidth / 2));
  ASSERT_EQ(picture->height, static_cast<uint32_t>(kHeight / 2));
  // llvmpipe draws the same frame run after run; the halving and one pixel in
  // 100 allow for another rasteriser's rounding along edges.
  testsupport::CompareWithReference(picture->pixels, picture->width, picture->height, "app_world_map_start", 8, 100);
}

// The phase log of a frame-script run: the first frame with phase 0, then
// each change on the frame it shows, with the frame clock at the limiter's
// 16 frames a second. START of the turn-start box begins the first order
// phase; READY of its box leaves the phase code as it is.
TEST(ProgramRun, ThePhaseLogNamesEachChangeOfPhaseOnItsFrame) {
  apptest::WriteSettings(kWidth, kHeight);
  const std::string log = testsupport::TempFolder() + "/phases.txt";
  const std::string script = apptest::NewGame() + apptest::FrameClick(410, 400, 450) + "480 quit\n";
  const apptest::ProgramResult run =
      apptest::RunFrames(script, testsupport::TempFolder(), 600, {"VALTORIA_PHASE_LOG=" + log});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  struct Line {
    uint32_t frame, ms;
    int32_t phase;
  };
  std::vector<Line> lines;
  std::ifstream in(log);
  for (Line l; in >> l.frame >> l.ms >> l.phase;) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u) << "the first frame and the start of the first order phase";
  EXPECT_EQ(lines[0].frame, 1u);
  EXPECT_EQ(lines[0].phase, 0);
  EXPECT_EQ(lines[1].phase, 1);
  EXPECT_GE(lines[1].frame, 410u);
  EXPECT_LE(lines[1].frame, 420u);
  // A game frame is 62 or 63 ms of the frame clock; the program's sleeps add to it.
  EXPECT_GE(lines[1].ms - lines[0].ms, (lines[1].frame - lines[0].frame) * 31u);
}

}  // namespace
