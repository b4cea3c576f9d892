// The screens a player opens in the real program, played headless on a frame
// script (VALTORIA_FRAME_SCRIPT) from the main menu as in program_play_test:
// the order dialogs over the HUD in both languages, a hot-seat hand-over
// between two human nations and the unit gallery. Each run starts from a
// settings file of 800 x 600 in a fresh user folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "platform/fs.h"
#include "tests/app/program_runner.h"
#include "tests/support/test_helpers.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

using apptest::FrameClick;
using apptest::NewGame;
using apptest::RunFrames;

using apptest::Shot;

void ComparePictures(const std::string& folder, const std::vector<std::string>& names) {
  apptest::ComparePictures(folder, names, kWidth, kHeight);
}
const auto Sorted = apptest::SortedScript;

// The settings file of an 800 x 600 player who chose the language (0
// English, 1 German).
void WriteSettingsIn(int32_t language) {
  apptest::WriteSettings(kWidth, kHeight);
  game::data::Language = language;
  ASSERT_TRUE(game::data::SaveSettings());
  game::data::Language = 0;
}

// The order phases before politics ended through their boxes: each box's
// READY (400, 450), the HUD's finish button (50, 520) and the phase-end
// box's YES. Borovia, the player's ally, places an offensive: the box of its
// support is the second phase and shows the ally's target, and the HUD's
// camera button (482, 515) brings the capital back. From the turn-start
// box's START at `start`; returns the frame of the politics box.
int EndPhasesBeforePolitics(std::string& script, int start) {
  script += FrameClick(start, 400, 450);
  int box = start + 40;
  for (int j = 0; j < 4; ++j) {
    script += FrameClick(box, 400, 450);
    int end = box + 20;
    if (j == 1) {
      script += FrameClick(end, 482, 515) + std::to_string(end + 7) + " move 700 100\n";
      end += 20;
    }
    script += FrameClick(end, 50, 520) + FrameClick(end + 20, 400, 450);
    box = end + 60;
  }
  return box;
}

// The capital's research centre on the first month's map, as the camera button shows it.
constexpr int kCentreX = 445, kCentreY = 262;

// The politics, research and production windows as the player opens them in
// the first month: the politics window from the HUD's politics button, the
// research and production windows by a right click on the research centre
// of the capital, as the camera button shows it. Each stands whole over the HUD (no button, compass or
// panel sprite on top of it), and the HUD comes back whole when it closes.
// The research phase's box, opened by YES on the politics phase's end box,
// has the title line name the research phase.
// The production phase ended, the box of the month's execution shows its
// lines below its picture, inside its frame.
TEST(ProgramScreens, OrderWindowsStandWholeOverTheHudInBothLanguages) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  for (int32_t language : {0, 1}) {
    const std::string tag = language ? "de" : "en";
    SCOPED_TRACE(tag);
    WriteSettingsIn(language);
    const std::string shots = testsupport::TempFolder();
    std::string script = NewGame();
    const int politics = EndPhasesBeforePolitics(script, 410);
    // READY, the HUD's politics button, FINISH; the HUD's finish and YES.
    script += FrameClick(politics, 400, 450) + FrameClick(politics + 10, 394, 556)
              +
              std::to_string(politics + 15) + " move 700 300\n" + Shot(politics + 40, "screens_politics_" + tag) +
              FrameClick(politics + 50, 610, 580) + FrameClick(politics + 70, 50, 520) +
              FrameClick(politics + 90, 400, 450);
    const int r = politics + 160;  // the research box
    script += Shot(r - 10, "screens_research_box_" + tag) + FrameClick(r, 400, 450) +
              FrameClick(r + 20, kCentreX, kCentreY, "right") + std::to_string(r + 30) +
              " move 700 300\n" + Shot(r + 60, "screens_research_" + tag) + FrameClick(r + 80, 675, 571) +
              FrameClick(r + 100, 50, 520) + FrameClick(r + 120, 400, 450) + FrameClick(r + 140, 400, 450) +
              FrameClick(r + 160, kCentreX, kCentreY, "right") + std::to_string(r + 170) + " move 700 300\n" +
              Shot(r + 200, "screens_production_" + tag) + FrameClick(r + 205, 675, 571) +
              Shot(r + 230, "screens_after_windows_" + tag);
    // The HUD's finish button and YES end the production phase: the box of
    // the month's execution, its dates below its picture.
    script += FrameClick(r + 240, 50, 520) + FrameClick(r + 260, 400, 450) + Shot(r + 300, "screens_execution_" + tag) +
              std::to_string(r + 310) + " quit\n";
    // Only every 25th frame and the pictures' frames are drawn: the play is the same.
    const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ComparePictures(shots, {"screens_politics_" + tag, "screens_research_box_" + tag, "screens_research_" + tag,
                            "screens_production_" + tag,
                            "screens_after_windows_" + tag, "screens_execution_" + tag});
  }
}

// The production window of the first month, opened as above: three Medium
// Tanks (180 PP each) added leave 63 PP of the 603, and the fourth is
// refused with the refusal box over the window, saying why in the player's
// language. The box's OK gives the window back with the three tanks still
// pending, O.K. orders them and CLOSE and the HUD's finish end the phase:
// the order file written at the hand-over holds the three tanks for 540 PP.
TEST(ProgramScreens, ARefusedProductionOrderSaysWhyOverTheWindowInBothLanguages) {
  constexpr int kTankX = 294, kTankY = 110;       // the Medium Tank's picture, the list's top row
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  for (int32_t language : {0, 1}) {
    const std::string tag = language ? "de" : "en";
    SCOPED_TRACE(tag);
    WriteSettingsIn(language);
    const std::string shots = testsupport::TempFolder();
    std::string script = NewGame();
    const int politics = EndPhasesBeforePolitics(script, 410);
    // Politics and research ended through their boxes and the HUD.
    script += FrameClick(politics, 400, 450) + FrameClick(politics + 20, 50, 520) + FrameClick(politics + 40, 400, 450);
    const int r = politics + 110;  // the research box
    script += FrameClick(r, 400, 450) + FrameClick(r + 20, 50, 520) + FrameClick(r + 40, 400, 450) +
              FrameClick(r + 80, 400, 450) + FrameClick(r + 100, kCentreX, kCentreY, "right") +
              std::to_string(r + 110) + " move 700 300\n";
    const int p = r + 140;  // the production window is open
    for (int i = 0; i < 4; ++i) script += FrameClick(p + 20 * i, kTankX, kTankY);
    script += std::to_string(p + 70) + " move 700 300\n" + Shot(p + 100, "production_refused_" + tag) +
              FrameClick(p + 110, 400, 463) + std::to_string(p + 117) + " move 700 300\n" +
              Shot(p + 150, "production_after_refusal_" + tag);
    // O.K., CLOSE, the HUD's finish button and YES: the hand-over.
    script += FrameClick(p + 160, 325, 575) + FrameClick(p + 180, 675, 571) + FrameClick(p + 200, 50, 520) +
              FrameClick(p + 220, 400, 450) + std::to_string(p + 260) + " quit\n";
    // Only every 25th frame and the pictures' frames are drawn: the play is the same.
    const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0);
    ComparePictures(shots, {"production_refused_" + tag, "production_after_refusal_" + tag});

    // Westria's (nation 3) order file of September 1939.
    namespace gd = game::data;
    ASSERT_NO_FATAL_FAILURE(apptest::ReadWestriasFirstOrderFile());
    int tanks = 0, orders = 0;
    for (const gd::ProductionOrder& o : gd::NationOrderTable[3].production) {
      if (o.orderNumber <= 0 || o.count <= 0) continue;
      ++orders;
      if (o.count == 3 && o.costPP == 540) ++tanks;
    }
    EXPECT_EQ(orders, 1);
    EXPECT_EQ(tanks, 1) << "three Medium Tanks";
  }
}

// A hot-seat game of two human nations (Republic of Westria and Borovian
// Union chosen on the set-up screen): Westria ends its order phases through
// the boxes and the HUD, and the turn goes over to Borovia: its turn-start
// box names it, the title line shows its own PP and oil and the camera
// stands over its capital. Its offensive box is drawn over its HUD; READY,
// then the HUD's unit viewer: the gallery shows the unit list and its lines
// above the HUD's buttons; Q leaves it, back to the map over the capital,
// whole (no stale half of the screen, no gallery picture left).
TEST(ProgramScreens, HotSeatHandOverAndTheUnitGallery) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  WriteSettingsIn(0);
  const std::string shots = testsupport::TempFolder();
  // SINGLE PLAYER, Westria, Borovian Union (a click at least 600 ms after
  // the last), START.
  std::string script = FrameClick(60, 400, 120) + FrameClick(80, 200, 198) + FrameClick(105, 320, 184) +
                       Shot(125, "hotseat_nations") + FrameClick(130, 200, 394);
  // Each order phase of Westria: the box's button, then the HUD's finish
  // button; the phase-end box's YES lies where the next box has its button.
  for (int f = 410; f < 900; f += 40) script += FrameClick(f, 400, 450) + FrameClick(f + 20, 50, 520);
  script += Shot(875, "hotseat_first_last_phase") + Shot(915, "hotseat_second_turn") + FrameClick(930, 400, 450) +
            Shot(960, "hotseat_second_offensive_box") + FrameClick(970, 400, 450) + FrameClick(1000, 138, 557) +
            Shot(1060, "hotseat_gallery") + "1080 char 113\n" + Shot(1110, "hotseat_after_gallery") + "1120 quit\n";
  // Only every 25th frame and the pictures' frames are drawn: the play is the same.
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"hotseat_nations", "hotseat_first_last_phase", "hotseat_second_turn",
                          "hotseat_second_offensive_box", "hotseat_gallery", "hotseat_after_gallery"});
}

// The research window with a class chosen and the unit gallery, in both
// languages at every window size the options offer (800 x 600 and up),
// played from the main menu: the front end's places follow the screen's
// size, the boxes stand in its middle, the HUD's buttons at its bottom. In
// the first month's offensive phase the HUD's research button opens the
// window and a click on its armour class shows the investment buttons, each
// label whole inside its button; FINISH, then the HUD's unit viewer with the
// mouse left on it: the gallery's name, combat type and description stand
// left of the HUD's right-hand column, its help and size lines above the
// viewer's tip, which has a row of its own above the buttons.
TEST(ProgramScreens, ResearchLabelsAndGalleryTextsAtEveryWindowSize) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{800, 600},  {1024, 768}, {1280, 720},  {1280, 1024},
                        {1366, 768}, {1600, 900}, {1920, 1080}};
  constexpr int kResearchButtonX = 310, kViewerButtonX = 138, kButtonRowFromBottom = 43;
  constexpr int kArmourClassX = 390, kArmourClassY = 60, kFinishX = 675, kFinishY = 571;
  for (const Size& size : sizes) {
    for (int32_t language : {0, 1}) {
      const std::string tag =
          std::to_string(size.w) + "x" + std::to_string(size.h) + (language ? "_de" : "_en");
      SCOPED_TRACE(tag);
      apptest::WriteSettings(size.w, size.h);
      game::data::Language = language;
      ASSERT_TRUE(game::data::SaveSettings());
      game::data::Language = 0;
      const std::string shots = testsupport::TempFolder();
      const auto x = [&](int at800) { return at800 * size.w / kWidth; };
      const auto y = [&](int at600) { return at600 * size.h / kHeight; };
      const int buttons = size.h - kButtonRowFromBottom;
      // SINGLE PLAYER, Westria, START; the turn-start box's START and the
      // offensive box's READY.
      std::string script = FrameClick(60, x(400), y(120)) + FrameClick(80, x(200), y(198)) +
                           FrameClick(100, x(200), y(394)) + FrameClick(410, size.w / 2, size.h / 2 + 150) +
                           FrameClick(440, size.w / 2, size.h / 2 + 155);
      script += FrameClick(470, kResearchButtonX, buttons) + FrameClick(490, kArmourClassX, kArmourClassY) +
                "497 move 600 300\n" + Shot(520, "sizes_research_" + tag) + FrameClick(530, kFinishX, kFinishY) +
                FrameClick(550, kViewerButtonX, buttons) + Shot(600, "sizes_gallery_" + tag) + "610 char 113\n" +
                "640 quit\n";
      const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
      ASSERT_TRUE(run.finished);
      EXPECT_EQ(run.exitCode, 0);
      const uint32_t w = static_cast<uint32_t>(size.w), h = static_cast<uint32_t>(size.h);
      // The research window's investment, O.K. and FINISH buttons.
      apptest::ComparePicturePart(shots, "sizes_research_" + tag, "sizes_research_" + tag, w, h, 200, 490, 600, 110);
      // The gallery's top rows and its rows above the HUD's buttons, across the screen.
      apptest::ComparePicturePart(shots, "sizes_gallery_" + tag, "sizes_gallery_top_" + tag, w, h, 0, 0, w, 130);
      apptest::ComparePicturePart(shots, "sizes_gallery_" + tag, "sizes_gallery_bottom_" + tag, w, h, 0, h - 230, w,
                                  120);
    }
  }
}

// Pixels that differ by more than 24 in a channel between two pictures of a
// run (halved); -1 when one cannot be read or their sizes differ.
int ChangedPixels(const std::string& folder, const std::string& a, const std::string& b) {
  const auto first = apptest::ReadHalved(folder + "/" + a + ".png");
  const auto second = apptest::ReadHalved(folder + "/" + b + ".png");
  if (!first || !second || first->width != second->width || first->height != second->height) return -1;
  int changed = 0;
  for (size_t i = 0; i < first->pixels.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int d = static_cast<int>((first->pixels[i] >> shift) & 0xFF) - static_cast<int>((second->pixels[i] >> shift) & 0xFF);
      if (d > 24 || d < -24) {
        ++changed;
        break;
      }
    }
  return changed;
}

// The HUD's unit viewer of a new game: the first own aircraft type (the
// sample's types belong to every nation) stands on the floor. Each key of
// the gallery is pressed and released within one frame, as a quick tap
// reaches a slow frame, and acts: the picture after it differs from the one
// before, where a frame without a key leaves it as it was.
TEST(ProgramScreens, TheUnitGalleryShowsAModelAndEachKeyActs) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  WriteSettingsIn(0);
  const std::string shots = testsupport::TempFolder();
  struct Key {
    const char* name;
    int vk, scan;
    char typed;  // the character the key types, 0 none
  };
  // In the order they are pressed: M starts the model driving and M stops it.
  const Key keys[] = {{"left", 37, 203, 0},  {"right", 39, 205, 0}, {"up", 38, 200, 0},   {"down", 40, 208, 0},
                      {"z", 90, 44, 'z'},    {"x", 88, 45, 'x'},    {"space", 32, 57, ' '}, {"ctrl", 17, 29, 0},
                      {"m", 77, 50, 'm'},    {"m_again", 77, 50, 'm'}, {"v", 86, 47, 'v'}, {"return", 13, 28, 13},
                      {"b", 66, 48, 'b'},    {"q", 81, 16, 'q'}};
  // START, the offensive box's READY, the HUD's unit viewer.
  constexpr int kFirstKey = 540, kStep = 30;
  std::string script = NewGame() + FrameClick(410, 400, 450) + FrameClick(440, 400, 463) +
                       FrameClick(470, 138, 557) + Shot(kFirstKey - 30, "gallery_still") +
                       Shot(kFirstKey - 10, "gallery_model");
  int frame = kFirstKey;
  for (const Key& k : keys) {
    const std::string down = std::to_string(k.vk) + " " + std::to_string(k.scan);
    script += Shot(frame - 2, std::string("before_") + k.name) + std::to_string(frame) + " key " + down + "\n";
    if (k.typed) script += std::to_string(frame) + " char " + std::to_string(int{k.typed}) + "\n";
    script += std::to_string(frame) + " keyup " + down + "\n" + Shot(frame + 6, std::string("after_") + k.name);
    frame += kStep;
  }
  // The second M stopped the model: it stands still after it.
  const int stopped = kFirstKey + 9 * kStep + 20;
  script += Shot(stopped, "gallery_stopped") + std::to_string(frame + 10) + " quit\n";
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  apptest::KeepAllShots(shots);
  ComparePictures(shots, {"gallery_model"});
  EXPECT_EQ(ChangedPixels(shots, "gallery_still", "gallery_model"), 0) << "the gallery moves by itself";
  for (const Key& k : keys)
    if (std::string(k.name) != "m_again")
      EXPECT_GT(ChangedPixels(shots, std::string("before_") + k.name, std::string("after_") + k.name), 50) << k.name;
  EXPECT_EQ(ChangedPixels(shots, "after_m_again", "gallery_stopped"), 0) << "the second M stops the model";
}

// The gallery's list as a player steps through it: each short press of V
// (held a quarter of a second, as a key is tapped) moves the cursor one row
// down the list, B one row up, and a V held for a second and a half steps
// once at its press and then at the keyboard's repeat pace. Every row shows
// its own type's picture beside its name, the cursor's brighter than the
// others, whatever scrolled out of the list.
TEST(ProgramScreens, TheGalleryListStepsARowAPressWithEachTypesOwnPicture) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  WriteSettingsIn(0);
  const std::string shots = testsupport::TempFolder();
  // START, the offensive box's READY, the HUD's unit viewer.
  std::string script = NewGame() + FrameClick(410, 400, 450) + FrameClick(440, 400, 463) + FrameClick(470, 138, 557);
  const struct {
    char key;
    int vk, scan, frames;  // the key held for `frames` (62.5 ms each)
  } presses[] = {{'v', 86, 47, 4}, {'v', 86, 47, 4}, {'v', 86, 47, 4}, {'b', 66, 48, 4}, {'v', 86, 47, 24}};
  constexpr int kFirst = 540, kStep = 40;
  int frame = kFirst;
  script += Shot(frame - 10, "gallery_list_0");
  int n = 0;
  for (const auto& p : presses) {
    const std::string key = std::to_string(p.vk) + " " + std::to_string(p.scan);
    script += std::to_string(frame) + " key " + key + "\n" + std::to_string(frame) + " char " +
              std::to_string(int{p.key}) + "\n" + std::to_string(frame + p.frames) + " keyup " + key + "\n";
    frame += std::max(kStep, p.frames + 10);
    script += Shot(frame - 5, "gallery_list_" + std::to_string(++n));
  }
  script += std::to_string(frame + 10) + " quit\n";
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  apptest::KeepAllShots(shots);
  // The list's part of the screen: its pictures and names.
  for (int k = 0; k <= n; ++k) {
    const std::string name = "gallery_list_" + std::to_string(k);
    apptest::ComparePicturePart(shots, name, name, 800, 600, 0, 240, 320, 180);
  }
}

// Clicks in quick succession on the map of a new game: the capital's
// research centre (a city's object), and a frame later the minimap's far
// corner, each pressed and released within one frame. The minimap click
// acts: the view moves.
TEST(ProgramScreens, AMinimapClickRightAfterACityClickMovesTheView) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  WriteSettingsIn(0);
  const std::string shots = testsupport::TempFolder();
  // START, the offensive box's READY, the HUD's camera button (the capital).
  std::string script = NewGame() + FrameClick(410, 400, 450) + FrameClick(440, 400, 463) + FrameClick(470, 482, 515) +
                       Shot(518, "city_chosen") +
                       // Each click pressed and released within one frame, the second a frame after the first.
                       "520 move " + std::to_string(kCentreX) + " " + std::to_string(kCentreY) +
                       "\n520 down left\n520 up left\n521 move 30 120\n521 down left\n521 up left\n" +
                       Shot(560, "after_minimap") + "580 quit\n";
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  apptest::KeepAllShots(shots);
  // The map's view (left of the panel, above the HUD) shows another place.
  EXPECT_GT(ChangedPixels(shots, "city_chosen", "after_minimap"), 400 * 300 / 4) << "the minimap click was lost";
}

}  // namespace
