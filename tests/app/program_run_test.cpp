// The real program as the player meets it, run headless: the window's input
// comes from a script (VALTORIA_INPUT_SCRIPT) and the last frame it showed is
// written out (VALTORIA_SCREENSHOT); the random numbers are drawn from a
// fixed seed (VALTORIA_SEED). Each run starts from a settings file of
// 800 x 600 in a fresh user folder, so the title leads to the main menu.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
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

// The sanitizer tree's program runs several times slower: its screens come
// up after the script's clicks, so its runs check the exit only.
constexpr bool kSlowProgram = apptest::kSanitizedBuild;

// Runs the program with the input script (and the picture of its last frame
// into `screenshot` when given); kills it when it has not ended after
// `limitSeconds`.
apptest::ProgramResult RunProgram(const std::string& script, const std::string& screenshot, int limitSeconds) {
  std::vector<std::string> variables{"VALTORIA_INPUT_SCRIPT=" + apptest::WriteTempFile("input-script.txt", script)};
  if (!screenshot.empty()) variables.push_back("VALTORIA_SCREENSHOT=" + screenshot);
  return apptest::RunProgramWith(variables, limitSeconds);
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

// The picture written by a run, halved in each direction (boxes of four
// pixels averaged), so that a pixel or two of rounding along an edge weighs
// little.
std::optional<platform::image::Picture> ReadHalved(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::optional<platform::image::Picture> full = platform::image::Decode(bytes.data(), bytes.size());
  if (!full) return std::nullopt;
  platform::image::Picture half{full->width / 2, full->height / 2, {}};
  half.pixels.resize(static_cast<size_t>(half.width) * half.height);
  for (uint32_t y = 0; y < half.height; ++y)
    for (uint32_t x = 0; x < half.width; ++x) {
      uint32_t sum[3] = {0, 0, 0};
      for (uint32_t dy = 0; dy < 2; ++dy)
        for (uint32_t dx = 0; dx < 2; ++dx) {
          const uint32_t c = full->At(2 * x + dx, 2 * y + dy);
          for (int k = 0; k < 3; ++k) sum[k] += (c >> (16 - 8 * k)) & 0xFFu;
        }
      half.pixels[static_cast<size_t>(y) * half.width + x] =
          0xFF000000u | ((sum[0] / 4) << 16) | ((sum[1] / 4) << 8) | (sum[2] / 4);
    }
  return half;
}

TEST(ProgramRun, MainMenuQuitEndsTheProgram) {
  apptest::WriteSettings(kWidth, kHeight);
  // QUIT on the main menu, then QUIT VALTORIA on the quit screen (its
  // buttons answer a second after it opened); each click misses the other
  // screen's buttons, so they alternate until the program ends.
  std::string script = SkipTitle();
  for (int t = 5000; t < 60000; t += 1400) script += Click(t, 400, 480) + Click(t + 700, 480, 540);
  const apptest::ProgramResult run = RunProgram(script, "", 90);
  ASSERT_TRUE(run.finished) << "the program did not end by its QUIT";
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ProgramRun, NewGameStartsOnTheWorldMap) {
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shot = testsupport::TempFolder() + "/world-map.png";
  // SINGLE PLAYER, a nation (Republic of Westria), START; the loading screen
  // and the world map follow, then the window is closed.
  // The clicks leave the title's loading and each screen time to come up on
  // a busy machine.
  const std::string script = SkipTitle() + Click(16000, 400, 120) + Click(20000, 200, 198) +
                             Click(23000, 200, 394) + "50000 quit\n";
  const apptest::ProgramResult run = RunProgram(script, shot, 180);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  if (kSlowProgram) GTEST_SKIP() << "the picture is compared in the optimised build";
  const std::optional<platform::image::Picture> picture = ReadHalved(shot);
  ASSERT_TRUE(picture.has_value()) << shot;
  ASSERT_EQ(picture->width, static_cast<uint32_t>(kWidth / 2));
  ASSERT_EQ(picture->height, static_cast<uint32_t>(kHeight / 2));
  // llvmpipe draws the same frame run after run; the halving and one pixel in
  // 100 allow for another rasteriser's rounding along edges.
  testsupport::CompareWithReference(picture->pixels, picture->width, picture->height, "app_world_map_start", 8, 100);
}

}  // namespace
