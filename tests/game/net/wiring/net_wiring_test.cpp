// The program wires the upload and the control records: the flow's entries,
// the reader's handlers, the lost-host leave, the save screen's control
// records and the HUD's readiness; the flow's control records go out as runs.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "engine/commands/memblock.h"
#include "engine/commands/core.h"
#include "engine/core/core.h"
#include "engine/core/module_link_table.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/month_end.h"
#include "game/map/frontend/saved_games.h"
#include "game/map/hud/hud.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gn = game::net;

// Fixture that starts the engine, wires the game and poses as a client in a network game, with the
// player slot table zeroed. Each test then calls the wired entries directly and looks at the slot
// table or the output buffer, so no second player is needed. TearDown undoes the wiring before it
// shuts the engine down, the reverse of SetUp.
class NetWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    app::FillModuleLinkTable(links_);
    if (!engine::core::StartEngine(links_)) GTEST_FAIL() << "the engine did not start";
    // A failed start returns from SetUp before this line, yet gtest still runs TearDown; the flag
    // keeps it from unwiring and shutting down what never came up.
    started_ = true;
    app::WireGame();
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    gd::GameState = 1;
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
  }
  void TearDown() override {
    // The run test expects an exact byte count in the output buffer, so records must not carry
    // over from one test to the next.
    gn::ClearNetBuffers();
    gd::NetworkGame = 0;
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    if (started_) {
      app::UnwireGame();
      engine::core::ShutdownEngine();
    }
  }
  // The queued records: type, field, kind, value.
  static std::vector<std::tuple<int, int, int, float>> Queued() {
    std::vector<std::tuple<int, int, int, float>> out;
    if (!MemblockExists(gn::kMainBlock)) return out;
    const auto* b = reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock));
    // A record takes 13 bytes, or 65 when the kind byte at offset 8 is 3. The step reads that byte
    // from the record just decoded, so a wrong length would misalign all that follow.
    for (int32_t at = 0; at + 13 <= gn::NetOutputBuffer.mainUsed; at += b[at + 8] == 3 ? 65 : 13) {
      float v;
      // The value starts at offset 9, which is not aligned for a float, hence the copy. For a long
      // record this yields just its first value.
      std::memcpy(&v, b + at + 9, 4);
      out.push_back({b[at + 1] | (b[at + 2] << 8), b[at + 7], b[at + 8], v});
    }
    return out;
  }
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

TEST_F(NetWiring, TheUploadAndTheControlRecordsAreWired) {
  // These checks only ask that an entry is set; none is called here.
  EXPECT_TRUE(gf::Net().uploadGameState);
  EXPECT_TRUE(gf::Net().clearSyncedState);
  EXPECT_TRUE(gf::Net().waitForNetRecord);
  EXPECT_TRUE(gn::Hooks().applyStateCategory);
  EXPECT_TRUE(gn::Hooks().applyControlRecord);
  EXPECT_TRUE(gn::TickHooksRecord().leaveGameToMenu);
  EXPECT_TRUE(gm::SavedGameServices().sendControlRecord);
  EXPECT_TRUE(gm::SavedGameServices().leaveGameToMenu);
}

TEST_F(NetWiring, TheTicksHooksAndTheMonthEndsStampsOfThePeers) {
  using Entry = void (*)();
  // target returns null unless the entry holds a plain function pointer of this exact type, so
  // wiring a lambda instead would fail the assertion.
  const Entry* endMonth = gn::TickHooksRecord().endMonth.target<Entry>();
  ASSERT_NE(endMonth, nullptr);
  EXPECT_EQ(*endMonth, &gf::EndMonth);
  const Entry* resetTextStyle = gn::TickHooksRecord().resetTextStyle.target<Entry>();
  ASSERT_NE(resetTextStyle, nullptr);
  EXPECT_EQ(*resetTextStyle, &gm::ResetTextStyle) << "the boxes hand the HUD its text style back";
  // The month end's stamps: last heard now, the bases of the latency cleared.
  ASSERT_TRUE(gf::Turn().stampPlayerSlots);
  // Starting from 5 shows that the zeros checked below were written by the stamping.
  for (auto& row : gd::PlayerSlotTable) row.lastHeard = row.firstHeard = row.peerClock = row.peerFirstClock = 5;
  gf::Turn().stampPlayerSlots();
  // Read after the stamping, so a stamp can't be later than now; the 1000 allows for a slow run.
  const int32_t now = TimerMilliseconds();
  for (const auto& row : gd::PlayerSlotTable) {
    EXPECT_GE(row.lastHeard, now - 1000);
    EXPECT_LE(row.lastHeard, now);
    EXPECT_EQ(row.firstHeard, 0);
    EXPECT_EQ(row.peerClock, 0);
    EXPECT_EQ(row.peerFirstClock, 0);
  }
}

TEST_F(NetWiring, TheFlowsAndTheSaveScreensControlRecordsGoOutAsRuns) {
  // The other nine values are zero and produce no records: the next one queued is already the save
  // screen's 1007.
  const float finished[10] = {3.0f};
  gf::Net().packNetRecord(gf::kAllPlayers, gf::kControlPlayerFinished, "", finished);
  gm::SavedGameServices().sendControlRecord(1007, 3, 11);
  const float call[10] = {1.0f, 2.0f};
  gf::Net().packNetRecord(gf::kAllPlayers, 120, "", call);
  const auto q = Queued();
  ASSERT_GE(q.size(), 3u);
  EXPECT_EQ(q[0], std::make_tuple(1016, 1, 1, 3.0f)) << "the finished nation as value 1";
  EXPECT_EQ(q[1], std::make_tuple(1007, 1, 1, 3.0f));
  EXPECT_EQ(q[2], std::make_tuple(1007, 2, 1, 11.0f));
  // Three short records and one long one: 39 + 65 = 104 bytes.
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 13 * 3 + 65) << "the remote call keeps its long layout";
}

TEST_F(NetWiring, TheHudAsksWhetherEveryPlayerHasFinished) {
  gd::TurnNation = 0;
  // With the slot table zeroed there is no player to wait for, so the answer is 1. Slot 4 then
  // holds player 2, who blocks it until finished is set.
  EXPECT_EQ(gm::Services().allClientsReady(), 1);
  gd::PlayerSlotTable[4].playerNumber = 2;
  EXPECT_EQ(gm::Services().allClientsReady(), 0);
  gd::PlayerSlotTable[4].finished = 1;
  EXPECT_EQ(gm::Services().allClientsReady(), 1);
}

}  // namespace
