// The program wires a nation's orders: the reader's applier of category 29,
// the order screens' upload and offensive senders, and the host's hand-over
// with its start message.
#include <gtest/gtest.h>

#include <cstring>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "engine/commands/memblock.h"
#include "engine/core/core.h"
#include "engine/core/module_link_table.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/map/hud/map_input.h"
#include "game/net/net_records.h"
#include "game/net/orders.h"
#include "game/net/state_upload.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gm = game::map;
namespace gn = game::net;

// Runs each test against the real game wiring on a started engine, with nation 3 set up as a
// client in a network game. The game state is global and outlives the fixture, so TearDown puts
// back what the tests change.
class OrdersWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Real);
    app::FillModuleLinkTable(links_);
    if (!engine::core::StartEngine(links_)) GTEST_FAIL() << "the engine did not start";
    started_ = true;
    app::WireGame();
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    gd::TurnNation = gd::PlayerNation = 3;
    gd::NetSyncState.hostPlayer = 1;
    gd::ResetAllOrders();
  }
  void TearDown() override {
    gn::ClearNetBuffers();
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    gd::ResetAllOrders();
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the flag keeps a failed
    // start from being unwired and shut down. The order reverses SetUp: wiring first, then engine.
    if (started_) {
      app::UnwireGame();
      engine::core::ShutdownEngine();
    }
  }
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

TEST_F(OrdersWiring, TheOrderScreensSendersAndTheApplierAreTheNetworkOnes) {
  ASSERT_TRUE(gn::StateHooksRecord().applyNationOrderRecord);
  ASSERT_TRUE(gm::InputServices().uploadNationData);
  ASSERT_TRUE(gm::InputServices().sendOffensiveOrder);
  // Province 26, cost 50, order number 1; after the reset in SetUp this is the nation's one entry
  // in use, so the record counts below come from it alone.
  gd::NationOrderTable[3].offensives[0] = {26, 50, 1};
  gm::InputServices().sendOffensiveOrder(0, 0);
  ASSERT_EQ(MemblockExists(gn::kMainBlock), 1);
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 3 * gn::kShortRecord);
  EXPECT_EQ(MemblockWord(gn::kMainBlock, 1), gn::kTypeNationOrders);
  // Without this the upload would append to the three records already there and the count would be
  // seven, not four.
  gn::ClearNetBuffers();
  gm::InputServices().uploadNationData();
  // The offensive's three fields and the done record.
  EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 4 * gn::kShortRecord);
  // Skips the three field records, then reads byte 5 of the fourth, where the order part stands.
  EXPECT_EQ(MemblockByte(gn::kMainBlock, 3 * gn::kShortRecord + 5), gn::kOrderPartDone);
}

TEST_F(OrdersWiring, TheHostsHandOverStartsTheExecutionOnceEveryPlayerIsReady) {
  gd::NetworkHost = 1;
  gd::TurnNation = gd::PlayerNation = 0;
  gd::PhaseCode = 14;
  // Player 2 differs from hostPlayer, which SetUp made 1, so slot 3 stands for a remote client.
  gd::PlayerSlotTable[3].playerNumber = 2;
  gd::PlayerSlotTable[3].platformId = 2;
  gd::PlayerSlotTable[3].ready = 0;
  gd::EndOrderEntry(0, 0);
  EXPECT_NE(gd::PhaseCode, 50) << "the client has not finished";
  gd::PlayerSlotTable[3].ready = 1;
  // The same call is repeated with just the ready flag changed, so the move to phase 50 depends on
  // that flag.
  gd::EndOrderEntry(0, 0);
  EXPECT_EQ(gd::PhaseCode, 50);
  EXPECT_EQ(gd::PlayerSlotTable[3].orderFileDue, 0);
}

}  // namespace
