// The game flow's record of the matched network save.
#include <gtest/gtest.h>

#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/map/frontend/saved_games.h"
#include "tests/game/map/saves/saves_fixture.h"

namespace {

using namespace game::map;
namespace gd = game::data;

using MatchedSave = savestest::SavesFixture;

// Both searches run after the row is stored; only the second one's counter differs, 7 against the
// row's 6.
TEST_F(MatchedSave, FlowKeepsTheMatchedRowAndItsEnd) {
  SavedGamesIndex[6] = Row(1, 2, 2, 9, 1942, 3, 300, 6, 1);
  ASSERT_TRUE(WriteSavedGamesIndex());
  EXPECT_EQ(FindMatchingSavedGame(1, 2, 0, 9, 1942, 300, 6), 6);
  EXPECT_EQ(gd::MatchedSaveSlot, 6);
  // A failed search must also clear the earlier match, so both slots read -1 here instead of
  // keeping 6.
  EXPECT_EQ(FindMatchingSavedGame(1, 2, 0, 9, 1942, 300, 7), -1);
  EXPECT_EQ(gd::MatchedSaveSlot, -1);
  EXPECT_EQ(gd::ChosenSaveSlot, -1);
}

}  // namespace
