// The victory check and the end-of-game screen.
#include "game/map/frontend/victory.h"

#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/input.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/saved_games.h"
#include "game/map/frontend/screen_kit.h"

namespace game::map {

namespace gd = game::data;

namespace {

constexpr int32_t kGameOverControlRecord = 1017;

bool IsMajor(int32_t nation) { return nation >= 0 && nation < gd::kMajorCount; }

// There is no range check here: callers pass only majors, tested by IsMajor or bounded by their
// loop.
int32_t SideOf(int32_t nation) { return gd::SideTable[nation].member; }

// Sends both records three times each and blocks for at least 6 x 200 ms = 1.2 seconds. The tick
// after each record keeps the network running during the wait. A missing hook skips its step, but
// the pauses remain.
void Tell(int32_t result) {
  const SavedGameHooks& hooks = SavedGameServices();
  if (hooks.markSendingRun) hooks.markSendingRun(true);
  auto step = [&] {
    if (hooks.netTick) hooks.netTick();
    if (hooks.renderFrame) hooks.renderFrame();
    else Sync();
    WaitMilliseconds(200);
  };
  for (int i = 0; i < 3; ++i) {
    if (hooks.sendUploadFinished) hooks.sendUploadFinished();
    step();
  }
  for (int i = 0; i < 3; ++i) {
    if (hooks.sendControlRecord) hooks.sendControlRecord(kGameOverControlRecord, result, 0);
    step();
  }
  if (hooks.markSendingRun) hooks.markSendingRun(false);
}

}  // namespace

// A city counts when it has a badge object and a major other than its home nation holds it. Only
// the holder's side decides which count it enters.
int32_t CountConqueredMainCities(int32_t side) {
  int32_t count = 0;
  for (const gd::CityRecord& city : gd::CityTable) {
    if (city.badgeObject <= 0) continue;
    if (!IsMajor(city.control) || !IsMajor(city.homeNation) || city.control == city.homeNation) continue;
    if (SideOf(city.control) == side) ++count;
  }
  return count;
}

// Works out the result first and acts on it only if the game is over. Side numbers 1 and 2 equal
// kAxisVictory and kAlliedVictory, which the review below relies on. VictoryResult stays
// kGameGoesOn until the last step.
int32_t CheckVictory() {
  gd::VictoryResult = kGameGoesOn;
  const int32_t axis = CountConqueredMainCities(1);
  const int32_t allies = CountConqueredMainCities(2);
  int32_t result = kGameGoesOn;
  // One conquered city on the other side blocks a victory: 3 Axis against 1 Allied falls through
  // to the date test.
  if (axis >= 3 && allies == 0) {
    result = kAxisVictory;
  } else if (allies >= 4 && axis == 0) {
    result = kAlliedVictory;
  } else if (gd::ScenarioIndex >= 0 && gd::ScenarioIndex < gd::kScenarioCount) {
    const gd::ScenarioRecord& scenario = gd::ScenarioTable[gd::ScenarioIndex];
    // The end month itself is still played. With an end in month 5 of 1945, month 5 goes on, while
    // month 6 of 1945 or month 1 of 1946 is a draw.
    if (gd::TurnYear > scenario.endTurnYear ||
        (gd::TurnYear == scenario.endTurnYear && gd::TurnMonth > scenario.endTurnMonth))
      result = kDraw;
  }
  if (result == kGameGoesOn) return result;

  const SavedGameHooks& hooks = SavedGameServices();
  gd::FrontEndState = kFrontEndEndOfGame;
  if (hooks.stopMapInput) hooks.stopMapInput();
  // Tested again because a victory by cities does not depend on the scenario index. With an index
  // outside the table the loop does not run, so PlayableNationTable is not read out of range.
  const bool scenarioKnown = gd::ScenarioIndex >= 0 && gd::ScenarioIndex < gd::kScenarioCount;
  for (int32_t n = 0; n < gd::kMajorCount && scenarioKnown; ++n) {
    // Passes over majors with a non-zero player control and those the scenario does not offer.
    if (gd::NationTable[n].playerControl != 0 || gd::PlayableNationTable[gd::ScenarioIndex][n] <= 0) continue;
    const int32_t side = SideOf(n);
    // Mode 1 goes to nations of the winning side. A draw is 3 and matches neither side, so both
    // get mode 0. The review comes before the files are written, so that they can take up what it
    // changes.
    if (side > 0 && hooks.reviewWeightSet) hooks.reviewWeightSet(n, side == result ? 1 : 0);
    const int32_t set = gd::NationAdminTable[n].weightSet;
    if (hooks.writeLearningFiles) hooks.writeLearningFiles(gd::ScenarioIndex, n, set);
    else gd::WriteLearningFiles(gd::ScenarioIndex, n, set);
  }
  if (gd::NetworkGame == 1 && gd::NetworkHost == 1) Tell(result);
  gd::VictoryResult = result;
  return result;
}

// Called once a frame. Until O.K. is clicked, it draws the screen and returns.
void RunEndOfGameScreen() {
  using namespace screen;
  HideAllSprites();
  // Loading happens only while no background exists; the later frames reuse it.
  if (FirstFrame()) {
    const char* picture = gd::VictoryResult == kAxisVictory    ? "menues\\VictoryScreen-Axis.png"
                          : gd::VictoryResult == kAlliedVictory ? "menues\\VictoryScreen-Allies.png"
                                                                : "menues\\StartCover.JPG";
    OpenScreen(picture, kColourYellow);
  }
  // The screen stays up for as long as the player looks at the result: one
  // textured quad a frame instead of the bitmap's copy.
  DrawBackgroundPicture();
  const char* line = "";
  switch (gd::VictoryResult) {
    case kAxisVictory:
      line = Say(" THE PLAYERS OF THE AXIS NATIONS ARE VICTORIOUS ! ",
                 " DIE SPIELER DER ACHSEN-NATIONEN HABEN GESIEGT ! ");
      break;
    case kAlliedVictory:
      line = Say(" THE PLAYERS OF THE ALLIED NATIONS ARE VICTORIOUS ! ",
                 " DIE SPIELER DER ALLIERTEN NATIONEN HABEN GESIEGT ! ");
      break;
    case kDraw: line = Say(" THE GAME ENDS WITH A DRAW ! ", " UNENTSCHIEDENES SPIELENDE ! "); break;
    default: break;
  }
  // The yellow paper shows only behind opaque text. Transparent mode is restored before the button
  // label is drawn.
  SetInk(ColourTable[kColourBlack], ColourTable[kColourYellow]);
  SetTextOpaque();
  DrawCenteredText(AtX(0.5f), AtY(0.1f), line);
  SetTextTransparent();
  const int32_t bx = AtX(0.5f), by = AtY(0.9f);
  DrawButton(bx, by, Say("O.K.", "OK"));
  if (!ClickReady(kEndScreenButtonWaitMs) || !InButton(MouseX(), MouseY(), bx, by)) return;
  PlayClick();
  // The whole program waits here for five seconds with the screen still up.
  WaitMilliseconds(kEndScreenLeaveWaitMs);
  // The game is left before the state is set, so the main menu is what remains whatever the hook
  // does to FrontEndState.
  if (SavedGameServices().leaveGameToMenu) SavedGameServices().leaveGameToMenu();
  gd::FrontEndState = kFrontEndMainMenu;
  // Restarts the click wait, so this same click cannot press a menu button at once. LeaveScreen
  // then removes the background, and the next screen loads its own.
  gd::MenuClickTime = Now();
  LeaveScreen();
  WaitMilliseconds(kEndScreenAfterWaitMs);
}

}  // namespace game::map
