// A land battle of the real program fought in first person: a single-player
// game played from the main menu on a frame script (VALTORIA_FRAME_SCRIPT),
// with the settings file of a player who switched the first-person battles
// on. The events come at fixed frames and the clock moves one frame of the
// limiter's rate at every presented frame, so a run does not depend on the
// machine's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "platform/image/image_file.h"
#include "tests/app/program_runner.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace {

namespace gd = game::data;

constexpr int32_t kWidth = 800, kHeight = 600;

// The sample scenario's nations and provinces the game below meets.
constexpr int32_t kArdenza = 1, kWestria = 3;
constexpr int32_t kSavoyne = 16, kPortoSale = 23;
constexpr int32_t kInfantryDivision = 0, kMountainDivision = 1, kMotorisedInfantry = 2;

// A user folder of its own (the program and this process both take it from
// XDG_DATA_HOME) with the settings of a player who switched the
// first-person battles on and wants the map's moves and battles quick.
void PrepareUserFolder(const std::string& name) {
  const std::string folder = testsupport::TempFolder() + "/" + name;
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  apptest::WriteSettings(kWidth, kHeight);
  gd::GameSettings.battleSpeed = 0;
  gd::GameSettings.unitMoveSpeed = 100.0f;
  gd::FirstPersonBattles = 0;  // the options screen's "FPS battles" on
  ASSERT_TRUE(gd::SaveSettings());
}

// Frames drawn: every kDrawEvery-th and the marked ones.
constexpr int kDrawEvery = 25;

apptest::ProgramResult RunScript(const apptest::Script& script, const std::string& shots, int limitSeconds) {
  return apptest::RunFrames(script.Text(), shots, limitSeconds, {"VALTORIA_DRAW_EVERY=" + std::to_string(kDrawEvery)});
}

std::optional<platform::image::Picture> ReadPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::image::Decode(bytes.data(), bytes.size());
}

// The mean difference of the colour channels of two pictures of one size
// over the rows top .. bottom - 1 (0-255).
double MeanDifference(const platform::image::Picture& a, const platform::image::Picture& b, uint32_t top,
                      uint32_t bottom) {
  double sum = 0;
  size_t count = 0;
  for (uint32_t y = top; y < bottom && y < a.height && y < b.height; ++y)
    for (uint32_t x = 0; x < a.width && x < b.width; ++x, count += 3)
      for (int k = 0; k < 3; ++k) sum += std::abs(int((a.At(x, y) >> (8 * k)) & 0xFFu) - int((b.At(x, y) >> (8 * k)) & 0xFFu));
  return count ? sum / double(count) : 0.0;
}

// Pixels of the crosshair's red in the 40 x 40 square at the screen's middle.
int CrosshairPixels(const platform::image::Picture& p) {
  int red = 0;
  for (uint32_t y = p.height / 2 - 20; y < p.height / 2 + 20; ++y)
    for (uint32_t x = p.width / 2 - 20; x < p.width / 2 + 20; ++x) {
      const uint32_t c = p.At(x, y);
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      red += r > 150 && g < 80 && b < 80;
    }
  return red;
}

}  // namespace

namespace {

// Scan codes of the keys the battle reads.
constexpr int kKeyW = 17, kKeyEscape = 1;

// The frame at which the game below clicks FIRST PERSON in the land battle
// box, and the frame from which the next month's turn box stands after a
// first-person battle left with Escape.
constexpr int kFirstPerson = 2710, kNextTurn = 4100;

// A single-player game of the Kingdom of Ardenza (SINGLE PLAYER, its flag,
// START). In the first offensive phase the player clicks the minimap over
// Westria's Savoyne, right-clicks its city as the offensive's target, moves
// the pointer to the screen's right edge, which turns the view east over
// Ardenza's Porto Sale, right-clicks the infantry stack beside its city,
// clicks the minimap over Savoyne again and right-clicks the target's city:
// the infantry marches. The other order phases, production the last of them,
// are ended through their boxes and the HUD's finish button, and the
// orders-complete box's START hands the month over. Its land battles come
// after the other nations' ones: the land battle box of the offensive on
// Savoyne waits from about frame 2670 for the player's choice.
apptest::Script OffensiveOnSavoyne() {
  apptest::Script s;
  s.Click(60, 400, 120).Click(80, 320, 138).Click(100, 200, 394);
  s.Click(410, 400, 450).Click(430, 400, 463);
  s.Click(480, 48, 121).Click(500, 320, 180, "right").Move(510, 500, 300).Move(530, 799, 300);
  s.Click(580, 157, 303, "right").Click(590, 48, 121).Click(610, 320, 180, "right").Move(620, 500, 300);
  s.Click(760, 50, 520);
  for (int f = 800; f < 1360; f += 40) s.Click(f, 400, 450).Click(f + 20, 50, 520);
  s.Click(1390, 400, 450).Click(1480, 400, 463);
  return s;
}

// The land battle box of the player's offensive offers FIRST PERSON below a
// raised CALCULATE; the player chooses it and the battlefield comes up with
// the player's infantryman behind his rifle and crosshair. W walks him
// forward, the mouse turns his view, the left button fires (the HUD counts
// one round less), Escape opens the cancel box and a second Escape a second
// later ends the battle: the program is back on the world map, where the
// battle is fought out automatically, and the month runs on by itself to the
// next turn's box (from about frame 4090). The temporary savegame written at
// the month's end holds the battle's result.
TEST(ProgramBattle, ALandBattleChosenInFirstPersonIsFoughtAndEndedBackOnTheMap) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  apptest::Script script = OffensiveOnSavoyne();
  const int b = kFirstPerson;
  script.Shot(b - 10, "fps_battle_box").Click(b, 400, 475);
  script.Shot(b + 140, "fps_field").Key(b + 150, 'W', kKeyW, 100).Shot(b + 260, "fps_walked");
  script.Move(b + 270, 600, 300).Shot(b + 290, "fps_turned");
  script.Button(b + 300, "left", true).Shot(b + 302, "fps_fire").Button(b + 303, "left", false);
  script.Shot(b + 350, "fps_fired");
  script.Key(b + 400, 27, kKeyEscape).Shot(b + 410, "fps_cancel_box").Key(b + 450, 27, kKeyEscape);
  script.Shot(b + 480, "fps_back_on_map");
  script.Shot(kNextTurn + 320, "fps_next_turn").Quit(kNextTurn + 330);

  PrepareUserFolder("fps");
  const std::string shots = testsupport::TempFolder() + "/fps-shots";
  std::filesystem::create_directories(shots);
  const apptest::ProgramResult run = RunScript(script, shots, 900);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);

  std::vector<platform::image::Picture> pictures;
  for (const char* name : {"fps_field", "fps_walked", "fps_turned", "fps_fire", "fps_fired"}) {
    std::optional<platform::image::Picture> p = ReadPicture(shots + "/" + name + ".png");
    ASSERT_TRUE(p.has_value()) << name;
    ASSERT_EQ(p->width, static_cast<uint32_t>(kWidth));
    // The player steers a combatant: its crosshair is drawn.
    EXPECT_GT(CrosshairPixels(*p), 20) << name << ": no crosshair";
    pictures.push_back(std::move(*p));
  }
  // Walking and turning change the view below the radar.
  EXPECT_GT(MeanDifference(pictures[0], pictures[1], 130, 480), 2.0) << "W did not move the player";
  EXPECT_GT(MeanDifference(pictures[1], pictures[2], 130, 480), 2.0) << "the mouse did not turn the view";

  for (const char* name : {"fps_battle_box", "fps_field", "fps_walked", "fps_turned", "fps_fire", "fps_fired",
                           "fps_cancel_box", "fps_back_on_map", "fps_next_turn"}) {
    SCOPED_TRACE(name);
    const std::optional<platform::image::Picture> half = apptest::ReadHalved(shots + "/" + name + ".png");
    ASSERT_TRUE(half.has_value());
    testsupport::CompareWithReference(half->pixels, half->width, half->height, (std::string("app_") + name).c_str(),
                                      8, 100);
  }

  // The month's end wrote the next month's temporary savegame: the
  // offensive, fought out automatically after the cancel, was beaten off.
  // Savoyne is still Westria's with every defender that stood on the
  // battlefield (the two infantry divisions that came up during the month
  // among them), and Ardenza's infantry is back in Porto Sale, both its
  // divisions beaten back by the threefold defence.
  ASSERT_TRUE(gd::ReadSaveGame(0, 1));
  EXPECT_EQ(gd::TurnMonth, 10);
  EXPECT_EQ(gd::ProvinceTable[kSavoyne].control, kWestria);
  auto units = [](int32_t province, int32_t nation, int32_t type) {
    int32_t n = 0;
    for (const auto& side : gd::UnitSlotTable[province])
      for (const gd::UnitSlot& u : side)
        if (u.nation == nation && u.numbers > 0 && (type < 0 || u.unitType == type)) n += u.numbers;
    return n;
  };
  EXPECT_EQ(units(kSavoyne, kArdenza, -1), 0);
  EXPECT_EQ(units(kSavoyne, kWestria, kMountainDivision), 2);
  EXPECT_EQ(units(kSavoyne, kWestria, kMotorisedInfantry), 2);
  EXPECT_EQ(units(kSavoyne, kWestria, kInfantryDivision), 2);
  EXPECT_EQ(units(kPortoSale, kArdenza, kInfantryDivision), 2);
}

// A click as a player makes it: the pointer moves onto the button, rests
// `pause` frames, and the button is held `press` frames (0: let go in the
// frame it went down). The map runs 16 frames a second: a pause of 2 frames
// is 125 ms, a press of 2 frames 125 ms, of 6 frames 375 ms.
void PlayersClick(apptest::Script& s, int frame, int x, int y, int pause, int press) {
  s.Move(frame, x, y).Button(frame + pause, "left", true).Button(frame + pause + press, "left", false);
}

// The phases of a run's phase log ("<frame> <ms> <phase>" a line): the
// first frame at which each phase code was reached from `from` on.
std::vector<std::pair<uint32_t, int32_t>> PhaseChanges(const std::string& log, uint32_t from) {
  std::vector<std::pair<uint32_t, int32_t>> changes;
  std::ifstream in(log);
  uint32_t frame = 0, ms = 0;
  int32_t phase = 0;
  while (in >> frame >> ms >> phase)
    if (frame >= from) changes.emplace_back(frame, phase);
  return changes;
}

// After a first-person battle left with Escape, the next month's boxes and
// the HUD's finish button take every click a player makes, whatever its
// length and however long the pointer rested before it: the turn box's
// START, the offensive box's READY, "End order phase", the phase-end box's
// NO, "End order phase" again and YES, then the support phase (Ostmark, the
// player's ally, has an offensive to support this month) and the air and
// sea attacks phase the same way, each with its box's READY, "End order
// phase" and YES.
// Each click is needed for the next phase to come, so each phase must begin
// right after the click that ends the last one. The HUD's bottom bar stands
// empty during the month's execution after the battle, as before it.
TEST(ProgramBattle, EveryClickActsInTheMonthAfterAFirstPersonBattle) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  apptest::Script script = OffensiveOnSavoyne();
  const int b = kFirstPerson;
  script.Shot(b - 60, "before_battle").Click(b, 400, 475);  // FIRST PERSON
  script.Key(b + 150, 'W', kKeyW, 100).Move(b + 270, 600, 300);
  script.Button(b + 300, "left", true).Button(b + 303, "left", false);
  script.Key(b + 400, 27, kKeyEscape).Key(b + 450, 27, kKeyEscape);
  script.Shot(b + 800, "execution_after_battle");
  // The next month's turn box stands from about frame kNextTurn.
  struct Answer {
    int x, y, pause, press;
  };
  const Answer answers[] = {
      {400, 450, 2, 2},  // turn box: START
      {400, 463, 3, 2},  // offensive box: READY
      {50, 520, 2, 1},   // End order phase
      {400, 470, 2, 2},  // phase-end box: NO
      {50, 520, 0, 0},   // End order phase
      {400, 440, 2, 6},  // phase-end box: YES (offensive phase over)
      {400, 463, 2, 3},  // support offensive box: READY
      {50, 520, 1, 2},   // End order phase
      {400, 440, 3, 1},  // YES (support over)
      {400, 463, 1, 2},  // air and sea attacks box: READY
      {50, 520, 3, 3},   // End order phase
      {400, 440, 2, 2},  // YES (air and sea attacks over)
  };
  constexpr int kFirstAnswer = kNextTurn + 120, kAnswerGap = 40;
  int frame = kFirstAnswer;
  for (const Answer& a : answers) {
    PlayersClick(script, frame, a.x, a.y, a.pause, a.press);
    script.Shot(frame + a.pause + a.press + 10, "answer" + std::to_string(frame));
    frame += kAnswerGap;
  }
  script.Quit(frame + 20);

  PrepareUserFolder("clicks-after-fps");
  const std::string shots = testsupport::TempFolder() + "/clicks-shots";
  std::filesystem::create_directories(shots);
  const std::string log = shots + "/phases.txt";
  const apptest::ProgramResult run =
      apptest::RunFrames(script.Text(), shots, 900,
                         {"VALTORIA_DRAW_EVERY=" + std::to_string(kDrawEvery), "VALTORIA_PHASE_LOG=" + log});
  apptest::KeepAllShots(shots);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);

  // START (the first answer) begins the offensive phase, the YES of the
  // sixth the support phase, the YES of the ninth the air and sea attacks,
  // and the YES of the twelfth the movement phase.
  const std::vector<std::pair<uint32_t, int32_t>> changes = PhaseChanges(log, 2000);
  const struct {
    int answer;
    int32_t phase;
  } expected[] = {{0, 1}, {5, 2}, {8, 7}, {11, 8}};
  int32_t standing = -1;  // the phase when the first answer comes
  for (const auto& [at, phase] : changes)
    if (at < static_cast<uint32_t>(kFirstAnswer)) standing = phase;
  ASSERT_EQ(standing, 0) << "the next month's turn box did not stand before the first answer";
  for (const auto& e : expected) {
    const Answer& a = answers[e.answer];
    const uint32_t clicked = static_cast<uint32_t>(kFirstAnswer + e.answer * kAnswerGap + a.pause);
    bool found = false;
    for (const auto& [at, phase] : changes)
      if (phase == e.phase) {
        found = true;
        EXPECT_GE(at, clicked) << "phase " << e.phase;
        EXPECT_LE(at, clicked + static_cast<uint32_t>(a.press) + 4u)
            << "phase " << e.phase << " came late: a click before it was lost";
      }
    EXPECT_TRUE(found) << "phase " << e.phase << " never came: a click was lost";
  }

  // The bottom bar during the execution after the battle stands as it stood
  // before the battle (no HUD button shown there).
  const std::optional<platform::image::Picture> before = ReadPicture(shots + "/before_battle.png");
  const std::optional<platform::image::Picture> after = ReadPicture(shots + "/execution_after_battle.png");
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(MeanDifference(*before, *after, kHeight - 110, kHeight - 30), 4.0)
      << "the HUD's buttons show after the battle";
}

// Exploration aid (not a test: tools/explore.sh runs it):
// VALTORIA_BATTLE_EXPLORE=N takes a picture every N frames (up to
// VALTORIA_BATTLE_LAST) of the game above, with the frame-script lines of the
// file VALTORIA_BATTLE_SCRIPT added, into VALTORIA_BATTLE_SHOTS.
TEST(ProgramBattle, DISABLED_Explore) {
  const char* every = std::getenv("VALTORIA_BATTLE_EXPLORE");
  const char* folder = std::getenv("VALTORIA_BATTLE_SHOTS");
  if (!every || !folder || std::atoi(every) <= 0) GTEST_FAIL() << "an exploration run: start it with tools/explore.sh";
  PrepareUserFolder("explore");
  const char* lastText = std::getenv("VALTORIA_BATTLE_LAST");
  const int last = lastText ? std::atoi(lastText) : 2800;
  std::string text = OffensiveOnSavoyne().Text();
  if (const char* extra = std::getenv("VALTORIA_BATTLE_SCRIPT")) {
    std::ifstream in(extra);
    text.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Frame order: the added lines and the pictures among the game's.
  for (int f = std::atoi(every); f <= last; f += std::atoi(every))
    text += std::to_string(f) + " shot f" + std::to_string(100000 + f) + "\n";
  text += std::to_string(last + 1) + " quit\n";
  const std::string sorted = apptest::SortedScript(text);
  const apptest::ProgramResult run =
      apptest::RunFrames(sorted, folder, 1200, {"VALTORIA_DRAW_EVERY=" + std::to_string(kDrawEvery)});
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
