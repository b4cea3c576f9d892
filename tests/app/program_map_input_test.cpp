// The player's mouse on the world map of the real program, run headless on a
// frame script: a click shorter than a frame and a button held for a second
// are one click each, and the manual button on a machine without a program
// for PDF documents opens a box that says so.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/image/image_file.h"
#include "tests/app/program_process.h"
#include "tests/app/program_runner.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"
#include "valtoria_program.h"

namespace {

std::optional<platform::image::Picture> ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::image::Decode(bytes.data(), bytes.size());
}

// How much redder than green the camera-mode button is: its sprite is tinted
// red when the camera is locked to the north and green when it is freed.
double RedOverGreen(const platform::image::Picture& picture) {
  // The "ButtonField-LockCamera" box of the 800 x 600 layout.
  constexpr uint32_t kLeft = 358, kTop = 498, kRight = 434, kBottom = 532;
  double sum = 0;
  for (uint32_t y = kTop; y < kBottom; ++y)
    for (uint32_t x = kLeft; x < kRight; ++x) {
      const uint32_t c = picture.At(x, y);
      sum += static_cast<double>((c >> 16) & 0xFFu) - static_cast<double>((c >> 8) & 0xFFu);
    }
  return sum / ((kRight - kLeft) * (kBottom - kTop));
}

TEST(ProgramMapInput, OneClickPerPressAndTheManualBoxWithoutAViewer) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played in the optimised build (the sanitized one takes too long)";
  apptest::WriteSettings(800, 600);
  const std::string shots = testsupport::TempFolder();
  // SINGLE PLAYER, the first nation, START (frame 400), the turn-start box's
  // START and the offensive box's READY: the map takes clicks.
  std::string script;
  const int clicks[][3] = {{60, 400, 120}, {80, 200, 198}, {100, 200, 394}, {410, 400, 450}, {430, 400, 450}};
  for (const auto& [frame, x, y] : clicks)
    script += std::to_string(frame) + " move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
              std::to_string(frame + 1) + " down left\n" + std::to_string(frame + 3) + " up left\n";
  // The camera-mode button, locked to the north when the game starts: a click
  // pressed and let go between two frames (frees), a press held for 10 frames,
  // a third of a second (locks: once, where a press counted again after a
  // fifth of a second would free it again), and a short click (frees). The
  // mouse leaves the button before each picture, so that no tip covers it.
  script +=
      "450 move 396 515\n451 down left\n451 up left\n455 move 300 300\n460 shot lock_short\n"
      "465 move 396 515\n470 down left\n480 up left\n485 move 300 300\n490 shot lock_held\n"
      "495 move 396 515\n500 down left\n500 up left\n505 move 300 300\n510 shot lock_again\n";
  // The manual button, with no opener for documents on PATH.
  script += "540 move 482 557\n541 down left\n542 up left\n545 move 300 300\n555 shot manual_no_viewer\n"
            "560 quit\n";
  apptest::ChildProcess program;
  ASSERT_TRUE(program.Start(VALTORIA_PROGRAM, {},
                            apptest::ProgramEnvironment(
                                {"VALTORIA_FRAME_SCRIPT=" + apptest::WriteTempFile("map-input.txt", script),
                                 "VALTORIA_SHOT_FOLDER=" + shots, "PATH=" + shots + "/no-programs"}),
                            shots));
  ASSERT_TRUE(program.WaitForExit(900));
  EXPECT_TRUE(program.Exited()) << program.Errors();
  EXPECT_EQ(program.ExitCode(), 0);

  std::vector<double> tint;
  for (const char* name : {"lock_short", "lock_held", "lock_again"}) {
    const std::optional<platform::image::Picture> picture = ReadPicture(shots + "/" + name + ".png");
    ASSERT_TRUE(picture.has_value()) << name;
    tint.push_back(RedOverGreen(*picture));
  }
  // Freed (green), locked by the held press (red), freed again (green).
  EXPECT_LT(tint[0], -20) << "the short click was lost";
  EXPECT_GT(tint[1], 20) << "the held press was not one click";
  EXPECT_LT(tint[2], -20) << "the click after the held press was lost";

  const std::optional<platform::image::Picture> box = ReadPicture(shots + "/manual_no_viewer.png");
  ASSERT_TRUE(box.has_value());
  testsupport::CompareWithReference(box->pixels, box->width, box->height, "app_manual_no_viewer", 8, 100);
}

}  // namespace
