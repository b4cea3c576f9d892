// The front-end screens as a player meets them in the real program, at every
// window size the options screen offers and in both languages: the main
// menu, the options, the quit screen, the single-player set-up, the load
// screen, the save screen of a running game and the language screen of a
// first start. Each run starts from a settings file of that size (the
// language screen: from none) in a fresh user folder and is played on a
// frame script (VALTORIA_FRAME_SCRIPT).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/settings.h"
#include "platform/fs.h"
#include "tests/app/program_runner.h"
#include "tests/support/test_helpers.h"

namespace {

namespace gd = game::data;
using apptest::Script;

struct Size {
  int32_t width, height;
};

// The sizes of the options screen's mode list (the offscreen driver offers
// them all): every mode of 800 x 600 and more.
constexpr Size kOfferedSizes[] = {{800, 600},   {1024, 768}, {1280, 720},  {1280, 1024},
                                  {1366, 768}, {1600, 900}, {1920, 1080}};

std::string SizeTag(const Size& s) { return std::to_string(s.width) + "x" + std::to_string(s.height); }

// A position at fractions of the display, truncated as the screens do.
int32_t At(float f, int32_t extent) { return static_cast<int32_t>(f * static_cast<float>(extent)); }

// The settings file of a player who chose this size and language.
void WriteSettingsOf(const Size& size, int32_t language) {
  apptest::WriteSettings(size.width, size.height);
  gd::Language = language;
  ASSERT_TRUE(gd::SaveSettings());
  gd::Language = 0;
}

// A fresh user folder for one run of the program.
void FreshUserFolder(const std::string& name) {
  const std::string folder = testsupport::TempFolder() + "/" + name;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  platform::fs::ResetFolders();
}

// One run of the program at a size and in a language: a fresh user folder
// with the settings file of that player, a folder for the pictures, and
// the places of the screens at fractions of the display.
struct SizedRun {
  Size size;
  std::string tag;    // size and language, in the pictures' names
  std::string shots;  // the pictures' folder
  int32_t X(float f) const { return At(f, size.width); }
  int32_t Y(float f) const { return At(f, size.height); }
};
SizedRun StartSizedRun(const Size& size, int32_t language, const std::string& name) {
  SizedRun run{size, SizeTag(size) + (language ? "_de" : "_en"), {}};
  FreshUserFolder("user_" + name + run.tag);
  WriteSettingsOf(size, language);
  run.shots = testsupport::TempFolder() + "/shots_" + name + run.tag;
  std::filesystem::create_directories(run.shots);
  return run;
}

// The screens' pictures of one run, against their references.
void ComparePictures(const std::string& folder, const std::vector<std::string>& names, const Size& size) {
  apptest::ComparePictures(folder, names, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height));
}

// Every screen of the front end that a running program reaches from its
// main menu, at each offered size in both languages: OPTIONS and ACCEPT, QUIT
// and CANCEL, SINGLE PLAYER, LOAD GAME and CANCEL. Clicks keep more than the
// screens' wait apart (600 ms, the quit screen 1000 ms; a frame is 16 ms);
// the mouse rests in a corner for each picture. One test a size, so that
// each stays short on a slow machine.
class ProgramFrontEndAtSize : public ::testing::TestWithParam<Size> {};

TEST_P(ProgramFrontEndAtSize, EveryScreenIsWholeInBothLanguages) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  const Size& size = GetParam();
  for (int32_t language : {0, 1}) {
    const SizedRun r = StartSizedRun(size, language, "");
    const std::string& tag = r.tag;
    SCOPED_TRACE(tag);
    const int32_t H = size.height;
    Script script;
    script.Move(30, 5, H - 5).Shot(50, "menu_" + tag);
    script.Click(60, r.X(0.5f), r.Y(0.7f) + 8).Move(70, 5, H - 5).Shot(110, "options_" + tag);
    script.Click(120, r.X(0.5f), r.Y(0.9f) + 8);
    script.Click(170, r.X(0.5f), r.Y(0.8f) + 8).Move(180, 5, H - 5).Shot(210, "quit_" + tag);
    script.Click(250, r.X(0.4f), r.Y(0.9f) + 8);
    script.Click(300, r.X(0.5f), r.Y(0.2f) + 8).Move(310, 5, H - 5).Shot(340, "new_game_" + tag);
    script.Click(350, r.X(0.7f), r.Y(0.05f) + 8).Move(360, 5, H - 5).Shot(390, "load_" + tag);
    script.Click(400, r.X(0.85f), r.Y(0.75f) + 8);
    script.Quit(460);
    const apptest::ProgramResult run = apptest::RunFrames(script.Text(), r.shots, 600);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ComparePictures(r.shots, {"menu_" + tag, "options_" + tag, "quit_" + tag, "new_game_" + tag, "load_" + tag}, size);
  }
}

INSTANTIATE_TEST_SUITE_P(OfferedSizes, ProgramFrontEndAtSize, ::testing::ValuesIn(kOfferedSizes),
                         [](const ::testing::TestParamInfo<Size>& info) { return "s" + SizeTag(info.param); });

// The save screen of a running game, opened from the HUD's save button after
// the turn-start box's START and the offensive box's READY, at the smallest
// and the largest offered size in both languages.
TEST(ProgramFrontEnd, TheSaveScreenIsWholeAtTheSmallestAndLargestSizeInBothLanguages) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  struct Case {
    Size size;
    int32_t readyY;        // the offensive box's READY, in the middle of the width
    int32_t saveX, saveY;  // the HUD's save button
  };
  const Case cases[] = {{kOfferedSizes[0], 463, 224, 515},
                        {kOfferedSizes[std::size(kOfferedSizes) - 1], 703, 224, 993}};
  for (const Case& c : cases) {
    for (int32_t language : {0, 1}) {
      const Size& size = c.size;
      const SizedRun r = StartSizedRun(size, language, "save_");
      const std::string& tag = r.tag;
      SCOPED_TRACE(tag);
      const int32_t W = size.width, H = size.height;
      // SINGLE PLAYER, the first nation (column 0.25 W on the line 0.35 H),
      // START (0.25 W, 0.65 H); the turn-start box's START; READY; the HUD's
      // save button.
      Script script;
      script.Click(60, r.X(0.5f), r.Y(0.2f) + 8).Click(80, r.X(0.25f), r.Y(0.35f) - 10).Click(100, r.X(0.25f), r.Y(0.65f) + 4);
      script.Click(410, W / 2, H / 2 + 150).Click(430, W / 2, c.readyY).Click(450, c.saveX, c.saveY);
      script.Move(460, 5, H - 5).Shot(490, "save_" + tag).Quit(500);
      const apptest::ProgramResult run = apptest::RunFrames(script.Text(), r.shots, 600, {"VALTORIA_DRAW_EVERY=25"});
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(run.exitCode, 0);
      ComparePictures(r.shots, {"save_" + tag}, size);
    }
  }
}

// The first start, without a settings file: the language screen at the size
// the game chooses (the largest it offers here). Each flag answers over its
// whole picture, its lower half too: the German flag chooses German (the
// button says DEUTSCH), the English flag English again, the German flag and
// the button store German and open the main menu in German.
TEST(ProgramFrontEnd, TheLanguageScreensFlagsChooseTheirLanguage) {
  FreshUserFolder("user_language");
  const Size size = kOfferedSizes[std::size(kOfferedSizes) - 1];
  const int32_t W = size.width, H = size.height;
  auto x = [W](float f) { return At(f, W); };
  auto y = [H](float f) { return At(f, H); };
  const std::string shots = testsupport::TempFolder() + "/language_shots";
  std::filesystem::create_directories(shots);
  // The flags' pictures are 48 pixels high from 0.15 H (German) and 0.55 H
  // (English): each is clicked 40 below its top.
  const int32_t germanX = x(0.8f), germanY = y(0.15f) + 40, englishX = x(0.25f), englishY = y(0.55f) + 40;
  Script script;
  script.Move(30, 5, H - 5).Shot(50, "language_english");
  script.Click(60, germanX, germanY).Move(70, 5, H - 5).Shot(100, "language_german");
  script.Click(110, englishX, englishY).Move(120, 5, H - 5).Shot(150, "language_english_again");
  script.Click(160, germanX, germanY).Click(210, x(0.5f), y(0.85f) + 8).Move(220, 5, H - 5);
  script.Shot(260, "language_menu_german").Quit(270);
  const apptest::ProgramResult run = apptest::RunFrames(script.Text(), shots, 300);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"language_english", "language_german", "language_english_again", "language_menu_german"},
                  size);
  apptest::KeepAllShots(shots);
  // The settings file the program wrote holds the choice.
  platform::fs::ResetFolders();
  ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
  std::strcpy(gd::DataFolder, "Valtoria\\");
  gd::Language = 0;
  ASSERT_EQ(gd::LoadSettings(), 1);
  EXPECT_EQ(gd::Language, 1);
}

}  // namespace
