// The map's sprites when the wired program comes back to the map from a
// screen in between: the amount badges (52-63) stand only where the map's
// overlay places them in that frame. A badge the map placed in an earlier
// frame and hid since would otherwise stand over the map at its old place,
// a stray number the player cannot explain.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/sprite.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/entries.h"
#include "game/flow/flow.h"
#include "game/flow/strategic_frame.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/map_input.h"
#include "game/data/tables.h"
#include "game/data/savegame.h"
#include "platform/events.h"
#include "tests/game/flow/headless_game.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;

// A badge the map placed over the map in an earlier frame, hidden since.
constexpr int32_t kOldBadge = gf::kFirstDigitSprite + 3;
// HUD buttons that come back with the map.
constexpr int32_t kHudButtons[] = {24, 25, 41};

class MapSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Options options;
    options.seed = 3;
    if (!game.Start(options)) GTEST_FAIL() << game.failure();
    ASSERT_EQ(SpriteExists(kOldBadge), 1);
    PositionSprite(kOldBadge, 300, 260);
    HideSprite(kOldBadge);
    gd::SelectionState.dialogAmount = -1;  // no amount in work: the map places no badge
    // Every present records the badges standing on the screen.
    gf::EngineEntries e = gf::Engine();
    const std::function<void()> sync = e.sync;
    e.sync = [this, sync] {
      std::vector<int32_t> shown;
      for (int32_t s = gf::kFirstDigitSprite; s <= gf::kQuestionSprite; ++s)
        if (SpriteExists(s) && SpriteVisible(s)) shown.push_back(s);
      badgesAtPresents.push_back(shown);
      if (sync) sync();
    };
    gf::SetEngineEntries(e);
  }

  // One pass of the program's state loop on the map, with its present.
  void Pass() { gf::RunLoopPass(gf::kStateMap); }

  static void Click(int32_t x, int32_t y) {
    platform::Event move;
    move.type = platform::EventType::MouseMove;
    move.x = x;
    move.y = y;
    platform::PushEvent(move);
    platform::Event down;
    down.type = platform::EventType::ButtonDown;
    platform::PushEvent(down);
  }
  static void Release() {
    platform::Event up;
    up.type = platform::EventType::ButtonUp;
    platform::PushEvent(up);
  }

  headless::Game game;
  std::vector<std::vector<int32_t>> badgesAtPresents;
};

// The HUD's save button hides every sprite and opens the save screen; a row
// chosen and SAVE (or CANCEL) gives the map back. The frame presented as the
// screen closes is still the screen's picture, without the HUD; the next one
// shows the map with the HUD's buttons but no badge.
TEST_F(MapSprites, SavingGivesTheMapBackWithoutStrayBadges) {
  struct Case {
    const char* name;
    bool save;
  };
  for (const Case& c : {Case{"save", true}, Case{"cancel", false}}) {
    SCOPED_TRACE(c.name);
    HideAllSprites();
    gd::FrontEndState = gm::kFrontEndSave;
    for (int i = 0; i < 40; ++i) Pass();  // the screen open, past its first clicks' pause
    ASSERT_EQ(gd::FrontEndState, gm::kFrontEndSave);
    if (c.save) {
      Click(gm::SavedGameColumnX(0), gm::SavedGameLineY(3));  // row 1
      Pass();
      Pass();
      Release();
      for (int i = 0; i < 40; ++i) Pass();
    }
    Click(gm::SavedGameColumnX(c.save ? 1 : 5), gm::SavedGameLineY(13));
    Pass();  // the press reaches the program with this pass's present
    badgesAtPresents.clear();
    Pass();
    Release();
    ASSERT_EQ(gd::FrontEndState, 0) << "the save screen stayed";
    // This pass's picture is still the save screen's: no HUD over it.
    for (int32_t button : kHudButtons) EXPECT_EQ(SpriteVisible(button), 0) << "HUD button " << button;
    Pass();
    ASSERT_FALSE(badgesAtPresents.empty());
    for (const std::vector<int32_t>& shown : badgesAtPresents)
      EXPECT_EQ(shown, std::vector<int32_t>{}) << "badges over the map as it comes back";
    for (int32_t button : kHudButtons) EXPECT_EQ(SpriteVisible(button), 1) << "HUD button " << button;
    Pass();
  }
}

// The hot-seat hand-over: the first human nation's orders complete (the
// end-phase box of its production answered), the next human nation's turn
// starts with its HUD, on the same side or, after the turn's savegame is
// loaded again, on the other side. The frame presented after the click shows
// the HUD's buttons but no badge.
TEST_F(MapSprites, AHotSeatHandOverStartsTheNextNationWithoutStrayBadges) {
  struct Case {
    const char* name;
    bool sameSide;
  };
  for (const Case& c : {Case{"same side", true}, Case{"other side", false}}) {
    SCOPED_TRACE(c.name);
    int32_t first = -1, next = -1;
    for (int32_t a = 0; a < gd::kMajorCount && next < 0; ++a)
      for (int32_t b = a + 1; b < gd::kMajorCount && next < 0; ++b) {
        if (gd::PlayableNationTable[gd::ScenarioIndex][a] < 1 || gd::PlayableNationTable[gd::ScenarioIndex][b] < 1)
          continue;
        const bool same = (gd::SideTable[a].tendency < 0) == (gd::SideTable[b].tendency < 0);
        if (same == c.sameSide) first = a, next = b;
      }
    if (next < 0) GTEST_SKIP() << "no two playable nations for " << c.name;
    for (int32_t n = 0; n < gd::kMajorCount; ++n) gd::NationTable[n].playerControl = n == first || n == next ? 1 : 0;
    gd::ComputerOnlyGame = 0;
    gd::PlayerNation = gd::TurnNation = first;
    gd::PhaseCode = 13;
    gd::WindowMode = 100;
    gd::OrderWindowFlag = 0;
    // The turn's savegame, which the other side's turn loads again, with the two players.
    ASSERT_TRUE(gd::WriteSaveGame(0, 1));
    PositionSprite(kOldBadge, 300, 260);
    HideSprite(kOldBadge);
    const gm::CentreBoxButtons box = gm::EndPhaseBoxButtons();
    gm::HandleEndPhaseBoxClick(gm::BoxOrigin[0] + box.firstX + 10, gm::BoxOrigin[1] + box.rowY + 5);
    ASSERT_EQ(gd::PlayerNation, next);
    ASSERT_EQ(gd::PhaseCode, 0);
    std::vector<int32_t> badges;
    for (int32_t s = gf::kFirstDigitSprite; s <= gf::kQuestionSprite; ++s)
      if (SpriteExists(s) && SpriteVisible(s)) badges.push_back(s);
    EXPECT_EQ(badges, std::vector<int32_t>{}) << "badges over the map at the next nation's start";
    for (int32_t button : kHudButtons) EXPECT_EQ(SpriteVisible(button), 1) << "HUD button " << button;
    Pass();
  }
}

}  // namespace
