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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/settings.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "tests/app/program_runner.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace {

constexpr int32_t kWidth = 800, kHeight = 600;

using apptest::FrameClick;
using apptest::RunFrames;

using apptest::Shot;

using apptest::NewGame;

// The pictures of a run against their references (halved).
void ComparePictures(const std::string& folder, const std::vector<std::string>& names) {
  apptest::ComparePictures(folder, names, kWidth, kHeight);
}

const auto Sorted = apptest::SortedScript;

TEST(ProgramPlay, OrderPhasesEndedThroughTheHudAndTheMonthCarriedOut) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shots = testsupport::TempFolder();
  // Each order phase: its start box's button (400, 450), then the HUD's
  // finish button (50, 520) and the phase-end box's first button, which
  // lies where the next start box has its button. Borovia, the player's
  // ally, places an offensive: its support box is one phase more.
  std::string script = NewGame();
  for (int f = 410; f < 980; f += 40) script += FrameClick(f, 400, 450) + FrameClick(f + 20, 50, 520);
  script += Shot(50, "play_main_menu") + Shot(100, "play_new_game") + Shot(400, "play_turn_start") +
            Shot(440, "play_offensive_box") + Shot(960, "play_end_phase_box") + Shot(1040, "play_orders_complete");
  // START on the orders-complete box: the turn's temporary savegame is
  // loaded again (its stacks stand on the map as it was saved), the month is
  // carried out (the computer nations' orders, the moves and battles shown
  // on the map, politics, production, research, the month end) and the next
  // month's turn-start box opens. On the way the computer nations'
  // offensives are fought on the map, Borovia's first.
  // At the month's end its last loading screen stands alone, no HUD sprite
  // over it, and the next frame shows the new month's map with its whole HUD
  // (panel, minimap, buttons, no stray digit badges).
  // Ostmark's offensive on Marchal is a battle of the player's: its box
  // waits for the player's CALCULATE, clicked every 500 frames of the
  // month's battles (on the map, where nothing takes a click while the
  // month runs, it orders nothing).
  for (int f = 1600; f <= 5600; f += 500) script += FrameClick(f, 398, 463) + std::to_string(f + 7) + " move 700 100\n";
  script += FrameClick(1050, 400, 450) + Shot(1060, "play_turn_reloaded") + Shot(1500, "play_land_battle") +
            Shot(6915, "play_month_end_loading") + Shot(6916, "play_month_start") + Shot(7049, "play_next_turn");
  script += "7059 quit\n";
  // Frame order: the shots among the clicks. Only every 25th frame and the
  // pictures' frames are drawn: the month plays the same.
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 900, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"play_main_menu", "play_new_game", "play_turn_start", "play_offensive_box",
                          "play_end_phase_box", "play_orders_complete", "play_turn_reloaded", "play_land_battle",
                          "play_month_end_loading", "play_month_start", "play_next_turn"});
}

// A picture of the run, whole.
std::optional<platform::image::Picture> ReadShot(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return platform::image::Decode(bytes.data(), bytes.size());
}

// The pixels of a rectangle of a picture, row after row.
std::vector<uint32_t> Area(const platform::image::Picture& p, uint32_t left, uint32_t top, uint32_t right,
                           uint32_t bottom) {
  std::vector<uint32_t> area;
  for (uint32_t y = top; y < bottom; ++y)
    for (uint32_t x = left; x < right; ++x) area.push_back(p.pixels[static_cast<size_t>(y) * p.width + x]);
  return area;
}

// The month's closing phases of the first month as the player sees them,
// every frame from the end of the moves to the month's last loading screen:
// the research shows each result for a second with the map drawn meanwhile,
// and none of those frames may lose the HUD. The minimap (its frame, the map
// and the camera's marker) and the panel's upper right column stand in each
// frame exactly as in the first one (the camera does not move meanwhile).
TEST(ProgramPlay, TheHudStandsInEveryFrameOfTheMonthsClosingPhases) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shots = testsupport::TempFolder();
  // The orders of OrderPhasesEndedThroughTheHudAndTheMonthCarriedOut.
  std::string script = NewGame();
  for (int f = 410; f < 980; f += 40) script += FrameClick(f, 400, 450) + FrameClick(f + 20, 50, 520);
  script += FrameClick(1050, 400, 450);
  constexpr int kFirst = 6880, kLast = 6964;  // the moves' end .. the frame before the month's loading screen
  for (int f = kFirst; f <= kLast; ++f) script += Shot(f, "closing_" + std::to_string(f));
  script += std::to_string(kLast + 2) + " quit\n";
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 900, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  const std::optional<platform::image::Picture> first = ReadShot(shots + "/closing_" + std::to_string(kFirst) + ".png");
  ASSERT_TRUE(first && first->width == kWidth && first->height == kHeight);
  // The minimap with its frame, and the column beside the map above the unit panel.
  const std::vector<uint32_t> minimap = Area(*first, 0, 0, 150, 150), column = Area(*first, 626, 0, 800, 440);
  std::vector<int> lost;
  for (int f = kFirst + 1; f <= kLast; ++f) {
    const std::optional<platform::image::Picture> shot = ReadShot(shots + "/closing_" + std::to_string(f) + ".png");
    ASSERT_TRUE(shot && shot->width == kWidth && shot->height == kHeight) << "frame " << f;
    if (Area(*shot, 0, 0, 150, 150) != minimap || Area(*shot, 626, 0, 800, 440) != column) lost.push_back(f);
  }
  EXPECT_EQ(lost, std::vector<int>{}) << "frames without the HUD's minimap or panel";
}

// The frames at which the turn's phase code changed, from a phase log
// (VALTORIA_PHASE_LOG): the first frame presented in each phase.
std::vector<std::pair<int, int>> ReadPhaseLog(const std::string& path) {
  std::vector<std::pair<int, int>> phases;
  std::ifstream in(path);
  int frame = 0, phase = 0;
  unsigned ms = 0;
  while (in >> frame >> ms >> phase) phases.emplace_back(frame, phase);
  return phases;
}

// A frame nobody looks at (a scripted run's skipped frames) keeps up only
// what a later frame reads: the first frame drawn after a run of them shows
// the picture that the same frame shows when every frame before it was
// drawn, with the same sprites where they were and the same overlay. Over
// the open phase-end box with the HUD's buttons and needle, and the month's
// first land battle: the attackers moving in with the camera behind them,
// then the battle's rounds.
TEST(ProgramPlay, AFrameDrawnAfterUndrawnOnesShowsWhatEveryFrameDrawnShows) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  apptest::WriteSettings(kWidth, kHeight);
  const std::string drawnFolder = testsupport::TempFolder() + "/every", skippedFolder = testsupport::TempFolder() + "/few";
  std::filesystem::create_directories(drawnFolder);
  std::filesystem::create_directories(skippedFolder);
  // The orders of OrderPhasesEndedThroughTheHudAndTheMonthCarriedOut.
  std::string orders = NewGame();
  for (int f = 410; f < 980; f += 40) orders += FrameClick(f, 400, 450) + FrameClick(f + 20, 50, 520);
  orders += FrameClick(1050, 400, 450);
  // Where the month's land battles begin, from a run that draws nothing.
  const std::string log = drawnFolder + "/phases.txt";
  const apptest::ProgramResult paced = RunFrames(Sorted(orders + "1500 quit\n"), testsupport::TempFolder(), 900,
                                                 {"VALTORIA_DRAW_EVERY=1000000", "VALTORIA_PHASE_LOG=" + log});
  ASSERT_TRUE(paced.finished);
  int battle = 0;
  for (const auto& [frame, phase] : ReadPhaseLog(log))
    if (phase == 51 && battle == 0) battle = frame;
  ASSERT_GT(battle, 1050);
  // The box stands from frame 951 on.
  const std::vector<std::pair<int, std::string>> shots = {
      {960, "end_phase_box"},    {battle + 40, "moving"},   {battle + 41, "moving_on"},
      {battle + 200, "battle"}, {battle + 320, "battle_later"}};
  std::string script = orders;
  for (const auto& [frame, name] : shots) script += Shot(frame, name);
  script += std::to_string(battle + 330) + " quit\n";
  // Every frame drawn, then only the pictures' frames.
  const apptest::ProgramResult every = RunFrames(Sorted(script), drawnFolder, 900);
  const apptest::ProgramResult few = RunFrames(Sorted(script), skippedFolder, 900, {"VALTORIA_DRAW_EVERY=1000000"});
  ASSERT_TRUE(every.finished);
  ASSERT_TRUE(few.finished);
  EXPECT_EQ(every.exitCode, 0);
  EXPECT_EQ(few.exitCode, 0);
  for (const auto& [frame, name] : shots) {
    const std::optional<platform::image::Picture> drawn = ReadShot(drawnFolder + "/" + name + ".png");
    const std::optional<platform::image::Picture> skipped = ReadShot(skippedFolder + "/" + name + ".png");
    ASSERT_TRUE(drawn && skipped) << name;
    ASSERT_EQ(drawn->width, skipped->width) << name;
    ASSERT_EQ(drawn->height, skipped->height) << name;
    size_t differing = 0;
    for (size_t i = 0; i < drawn->pixels.size(); ++i) differing += drawn->pixels[i] != skipped->pixels[i] ? 1 : 0;
    EXPECT_EQ(differing, 0u) << name << " (frame " << frame << ") differs from the run that drew every frame";
  }
  apptest::KeepAllShots(drawnFolder);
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
  // Only every 25th frame and the pictures' frames are drawn: the play is the same.
  const apptest::ProgramResult run = RunFrames(script, shots, 600, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"play_quit_box", "play_menu_after_quit"});
}

// The player's offensive of the first month, entered after the offensive
// box's READY at frame `at`: the minimap's click over the south and the
// mouse at the screen's lower edge for 65 frames bring Savoyne and the
// Ardenzan port of Porto Sale into view; Porto Sale's city right-clicked
// (the offensive's target: 50 PP; the stacks of Savoyne beside it stay lit),
// the mountain division of Savoyne right-clicked (the whole stack) and Porto
// Sale's city right-clicked again: the division marches to the port's attack
// position.
// Its march has ended when the returned frame comes.
int EnterOffensive(std::string& script, int at, const std::string& tag) {
  script += FrameClick(at + 10, 61, 112) + std::to_string(at + 20) + " move 400 598\n" + std::to_string(at + 85) +
            " move 700 100\n";
  script += FrameClick(at + 90, 548, 242, "right") + std::to_string(at + 100) + " move 700 100\n" +
            Shot(at + 110, tag + "_offensive_target");
  script += FrameClick(at + 145, 58, 272, "right") + std::to_string(at + 152) + " move 700 100\n" +
            FrameClick(at + 160, 548, 242, "right") + std::to_string(at + 167) + " move 700 100\n" +
            Shot(at + 280, tag + "_offensive_marched");
  return at + 290;
}

// One month of the player's order entry from the turn-start box's START at
// frame `start`: the order phases before research ended through their boxes
// and the HUD's finish button (with `offensive`, the offensive phase's
// orders entered first and the camera set back over the capital by the
// HUD's camera button, where the capital's infantry division is
// right-clicked: its strike range does not reach the port in the autumn
// rain, the box says so and its OK closes it; with `save`, the game saved first into the save
// screen's first row); in the research phase the research centre of the
// opening view (420, 240) right-clicked, Armour with a great investment and
// O.K. chosen, FINISH; in the production phase the same building
// right-clicked, one Mechanised Infantry and O.K. chosen, CLOSE; then the
// orders-complete box's START. Returns the frame of that START.
int EnterMonth(std::string& script, int start, const std::string& tag, bool order, bool offensive = false,
               bool save = false, int supports = 0) {
  script += FrameClick(start, 400, 450);
  int box = start + 40;
  // With an offensive placed the box of the second offensive follows the
  // first; then come the boxes of the allies' offensives that the player may
  // support (each shows the ally's target: the camera button brings the
  // capital back).
  const int firstSupport = offensive ? 2 : 1;
  for (int j = 0; j < (offensive ? 5 : 4) + supports; ++j) {
    script += FrameClick(box, 400, 450);
    int end = box + 20;
    if (j >= firstSupport && j < firstSupport + supports) {
      script += FrameClick(end, 482, 515) + std::to_string(end + 7) + " move 700 100\n";
      end += 20;
    }
    if (j == 0 && offensive) {
      end = EnterOffensive(script, box, tag);
      script += FrameClick(end, 482, 515) + std::to_string(end + 7) + " move 700 100\n";
      end += 20;
      script += FrameClick(end, 282, 398, "right") + std::to_string(end + 7) + " move 700 100\n" +
                Shot(end + 10, tag + "_out_of_reach") + FrameClick(end + 20, 400, 463) + std::to_string(end + 27) +
                " move 700 100\n";
      end += 40;
    }
    if (j == 0 && save) {
      script += FrameClick(end, 224, 515) + FrameClick(end + 30, 80, 128) + FrameClick(end + 50, 200, 458);
      end += 110;
    }
    script += FrameClick(end, 50, 520) + FrameClick(end + 20, 400, 450);
    box = end + 60;
  }
  const int r = box;  // the research phase's box
  // The camera button looks at the capital from a little further north than
  // the turn's opening view: its buildings stand lower on the screen (from
  // an ally's target, a little further east and higher up).
  int bx = 420, by = 240;
  if (supports > 0) {
    bx = 445;
    by = 262;
  } else if (offensive) {
    bx = 410;
    by = 305;
  }
  script += FrameClick(r, 400, 450) + FrameClick(r + 20, bx, by, "right") + std::to_string(r + 30) + " move 700 300\n";
  if (order)
    script += FrameClick(r + 35, 430, 87) + FrameClick(r + 50, 475, 575) + FrameClick(r + 65, 675, 521) +
              Shot(r + 75, tag + "_research_ordered");
  script += FrameClick(r + 80, 675, 571);
  script += FrameClick(r + 100, 50, 520) + FrameClick(r + 120, 400, 450) + FrameClick(r + 140, 400, 450) +
            FrameClick(r + 160, bx, by, "right") + std::to_string(r + 170) + " move 700 300\n";
  if (order) script += FrameClick(r + 175, 294, 210) + FrameClick(r + 190, 325, 575) + Shot(r + 200, tag + "_production_ordered");
  script += FrameClick(r + 205, 675, 571) + FrameClick(r + 220, 50, 520) + FrameClick(r + 240, 400, 450) +
            FrameClick(r + 310, 400, 450);
  return r + 310;
}

// Two months of a single-player game with the player's orders entered
// through the HUD and its dialogs: the research and production orders reach
// the nation's order file as the dialogs showed them, each month is carried
// out, and the next month's turn-start box names the next month.
TEST(ProgramPlay, TwoMonthsWithThePlayersOrdersEnteredThroughTheHud) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shots = testsupport::TempFolder();
  std::string script = NewGame();
  // Borovia, Westria's ally, places an offensive of its own in both months:
  // its support box follows the player's offensive boxes.
  const int first = EnterMonth(script, 410, "hud_month1", true, true, false, 1);
  // Borovia's offensive is fought between computer nations first; then
  // Ostmark's offensive on Marchal, a battle of the player's: its land battle
  // box (the picture) waits for the player's CALCULATE. The division's attack
  // on Porto Sale's garrison waits for it too. CALCULATE is clicked every 500
  // frames of the battles (on the map, where nothing takes a click while the
  // month runs, it orders nothing).
  script += Shot(first + 1480, "hud_land_battle_box") + FrameClick(first + 1500, 398, 463);
  for (int f = first + 2000; f <= first + 5500; f += 500)
    script += FrameClick(f, 398, 463) + std::to_string(f + 7) + " move 700 100\n";
  // The month is carried out (about 7,400 frames); the next turn-start box waits.
  const int second = EnterMonth(script, first + 7500, "hud_month2", false, false, true, 1);
  // In October a battle of the player's comes too: its box waits for the
  // player's CALCULATE, clicked every 500 frames of the month's first part
  // (on the map, where nothing takes a click while the month runs, it orders
  // nothing; the next turn-start box comes well after the last).
  for (int f = second + 500; f <= second + 4500; f += 500)
    script += FrameClick(f, 398, 463) + std::to_string(f + 7) + " move 700 100\n";
  script += Shot(first + 7490, "hud_october") + Shot(second + 7590, "hud_november");
  script += std::to_string(second + 7600) + " quit\n";
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 1500, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"hud_month1_offensive_target", "hud_month1_offensive_marched", "hud_month1_out_of_reach",
                          "hud_land_battle_box",
                          "hud_month1_research_ordered", "hud_month1_production_ordered", "hud_october",
                          "hud_november"});

  // The order file the hand-over wrote for the player's nation (Westria,
  // nation 3) in September 1939 holds the two orders.
  namespace gd = game::data;
  ASSERT_NO_FATAL_FAILURE(apptest::ReadWestriasFirstOrderFile());
  const gd::NationOrders& orders = gd::NationOrderTable[3];
  int research = 0, production = 0;
  for (const gd::ResearchOrder& o : orders.research)
    if (o.orderNumber > 0 && o.level == 4 && o.costPP > 0 && o.city >= 0) ++research;
  for (const gd::ProductionOrder& o : orders.production)
    if (o.orderNumber > 0 && o.count == 1 && o.costPP > 0) ++production;
  EXPECT_EQ(research, 1) << "the great Armour research";
  EXPECT_EQ(production, 1) << "one Mechanised Infantry";
  // The offensive on Porto Sale (province 23) and the division's march from
  // Savoyne (16) into it, as the map's clicks entered them.
  EXPECT_EQ(orders.offensives[0].province, 23);
  EXPECT_EQ(orders.offensives[0].costPP, 50);
  int marches = 0;
  for (const gd::MoveOrder& m : orders.moves)
    if (m.orderNumber > 0 && m.fromProvince == 16 && m.toProvince == 23 && m.count == 2 && m.phase == 1) ++marches;
  EXPECT_EQ(marches, 1) << "the mountain division's march into Porto Sale";

  // The game the player saved in October's offensive phase holds the month's
  // outcome: Porto Sale's garrison beat the attack back, the division
  // retreated whole to Savoyne, where it came from, and nobody of Westria
  // is left in the port.
  ASSERT_TRUE(gd::ReadSaveGame(1, 0));
  EXPECT_EQ(gd::TurnMonth, 10);
  EXPECT_EQ(gd::ProvinceTable[23].control, 1) << "Porto Sale stays Ardenza's";
  int division = 0, westriansInPort = 0;
  for (int side = 0; side < gd::kSideCount; ++side)
    for (int k = 0; k < gd::kSlotCount; ++k) {
      const gd::UnitSlot& home = gd::UnitSlotTable[16][side][k];
      if (home.nation == 3 && home.unitType == 1 && home.numbers > 0) division += home.numbers;
      const gd::UnitSlot& port = gd::UnitSlotTable[23][side][k];
      if (port.nation == 3 && port.numbers > 0) westriansInPort += port.numbers;
    }
  EXPECT_EQ(division, 2) << "the mountain division back in Savoyne";
  EXPECT_EQ(westriansInPort, 0);
}

using apptest::AnswerEveryBox;

// A whole game from the main menu to its end screen with the settings a
// new player has: the player (Republic of Westria) answers every box as it
// comes, month after month (CALCULATE for the battles), and the computer
// nations play theirs. At the end of January 1941 (about frame 137,300) the
// Axis nations have won: the end screen says so, its O.K. leads back to the
// main menu and the main menu's QUIT ends the program. The nation's order files show that every
// month from the first to the last was handed over and carried out: none
// skipped. (The run is the seeded game's own: any change of what the
// nations do moves its end, which the end screen's picture then shows.)
constexpr const char* kCampaignSeed = "2";
TEST(ProgramPlay, AWholeGameFromTheMainMenuToTheEndScreen) {
  if (apptest::kSanitizedBuild) GTEST_SKIP() << "played through in the optimised build (the sanitized one takes too long)";
  namespace gd = game::data;
  const std::string folder = testsupport::TempFolder() + "/campaign-user";
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  apptest::WriteSettings(kWidth, kHeight);
  const std::string shots = testsupport::TempFolder() + "/campaign-shots";
  std::filesystem::create_directories(shots);

  std::string script = NewGame();
  // The boxes answered until well after the end screen has come (it waits
  // for its O.K.): VALTORIA_PLAY_LAST_ANSWER moves that frame.
  const char* lastText = std::getenv("VALTORIA_PLAY_LAST_ANSWER");
  const int lastAnswer = lastText ? std::atoi(lastText) : 140000, endShot = lastAnswer + 200;
  AnswerEveryBox(script, 410, lastAnswer);
  script += apptest::EndScreenToQuit(endShot, "campaign_end", "campaign_menu", "campaign_after_quit");
  // VALTORIA_KEEP_SHOTS: a picture every 1,000 frames besides, to look at
  // (VALTORIA_PLAY_KEEP_STEP, _FROM and _TO choose others).
  script += apptest::KeptShots("VALTORIA_PLAY", "campaign_f", 1000, endShot);
  // VALTORIA_PLAY_SEED plays another seed's game (VALTORIA_PLAY_LIMIT gives
  // it S seconds).
  const char* seed = std::getenv("VALTORIA_PLAY_SEED");
  const char* limit = std::getenv("VALTORIA_PLAY_LIMIT");
  const apptest::ProgramResult run =
      RunFrames(Sorted(script), shots, limit && std::atoi(limit) > 0 ? std::atoi(limit) : 1800,
                {"VALTORIA_DRAW_EVERY=25", std::string("VALTORIA_SEED=") + (seed ? seed : kCampaignSeed)});
  apptest::KeepAllShots(shots);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"campaign_end", "campaign_menu"});
  EXPECT_FALSE(std::filesystem::exists(shots + "/campaign_after_quit.png")) << "QUIT did not end the program";

  // The hand-over wrote Westria's order file (nation 3) for every month
  // from September 1939 to the last month carried out, whose temporary
  // savegame the month before the end wrote: no month skipped.
  std::set<int32_t> months;
  for (const platform::fs::DirEntry& e : platform::fs::ListDirectory("saves\\orders"))
    if (e.name.size() == 11 && e.name.rfind("w3", 0) == 0) months.insert(std::atoi(e.name.substr(2, 4).c_str()));
  ASSERT_TRUE(gd::ReadSaveGame(0, 1));
  const int32_t last = (gd::TurnYear % 100) * 12 + gd::TurnMonth - 1;
  std::set<int32_t> expected;
  for (int32_t m = 39 * 12 + 8; m <= last; ++m) expected.insert((m / 12) * 100 + m % 12 + 1);
  EXPECT_GE(expected.size(), 12u) << "the game ended within its first year";
  EXPECT_EQ(months, expected);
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
  // and SAVE (the frame in which the screen closes is still its picture,
  // without the HUD's buttons over it); the HUD's end button and OK: the
  // main menu.
  std::string script = NewGame() + FrameClick(410, 400, 450) + FrameClick(430, 400, 450) +
                       FrameClick(450, 224, 515) + Shot(475, "load_save_screen") + FrameClick(480, 80, 128) +
                       FrameClick(500, 200, 458) + Shot(502, "load_save_closing") + FrameClick(560, 138, 522) +
                       "580 move 400 440\n581 down left\n582 up left\n";
  // SINGLE PLAYER, LOAD GAME, row 1, LOAD.
  script += FrameClick(640, 400, 120) + FrameClick(680, 560, 38) + Shot(710, "load_list") +
            FrameClick(720, 80, 128) + FrameClick(740, 200, 458) + Shot(780, "load_map") +
            FrameClick(800, 50, 520) + Shot(840, "load_end_phase_box") + FrameClick(850, 400, 443) +
            Shot(900, "load_next_phase_box") + "910 quit\n";
  // Only every 25th frame and the pictures' frames are drawn: the play is the same.
  const apptest::ProgramResult run = RunFrames(Sorted(script), shots, 600, {"VALTORIA_DRAW_EVERY=25"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
  ComparePictures(shots, {"load_save_screen", "load_save_closing", "load_list", "load_map", "load_end_phase_box",
                          "load_next_phase_box"});
}

// Exploration aid (not a test: tools/explore.sh runs it):
// VALTORIA_PLAY_EXPLORE=N takes a picture every N frames into
// VALTORIA_PLAY_SHOTS (kept), to find where a script's clicks go
// (VALTORIA_PLAY_DRAW_EVERY=N draws only every Nth frame in between;
// VALTORIA_PLAY_LIMIT=S gives a long run S seconds instead of 1,200).
TEST(ProgramPlay, DISABLED_Explore) {
  const char* every = std::getenv("VALTORIA_PLAY_EXPLORE");
  const char* folder = std::getenv("VALTORIA_PLAY_SHOTS");
  const char* extra = std::getenv("VALTORIA_PLAY_SCRIPT");
  if (!every || !folder) GTEST_FAIL() << "an exploration run: start it with tools/explore.sh";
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
  std::vector<std::string> variables;
  if (const char* draw = std::getenv("VALTORIA_PLAY_DRAW_EVERY"))
    variables.push_back(std::string("VALTORIA_DRAW_EVERY=") + draw);
  const char* limit = std::getenv("VALTORIA_PLAY_LIMIT");
  const apptest::ProgramResult run =
      RunFrames(Sorted(script), folder, limit && std::atoi(limit) > 0 ? std::atoi(limit) : 1200, variables);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
