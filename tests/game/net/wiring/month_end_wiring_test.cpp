// The program wires the month end's player-slot entries to the slot table:
// the ready and finished bytes, the players counted for the savegame list,
// and the nations a network player holds, which the computer leaves alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/game_wiring.h"
#include "app/modules.h"
#include "engine/core/core.h"
#include "engine/core/module_link_table.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/month_end.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gf = game::flow;

class MonthEndWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetBackend(platform::Backend::Null);
    app::FillModuleLinkTable(links_);
    if (!engine::core::StartEngine(links_)) GTEST_FAIL() << "the engine did not start";
    started_ = true;
    app::WireGame();
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
  }
  void TearDown() override {
    gd::NetworkGame = gd::NetworkHost = 0;
    gd::ComputerOnlyGame = 0;
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    if (started_) {
      app::UnwireGame();
      engine::core::ShutdownEngine();
    }
  }
  engine::core::ModuleLinkTable links_;
  bool started_ = false;
};

TEST_F(MonthEndWiring, TheSlotEntriesAreTheSlotTablesOwn) {
  using SetByte = void (*)(int32_t, int32_t, uint8_t);
  using Count = int32_t (*)();
  using Holds = bool (*)(int32_t);
  const SetByte* setByte = gf::Turn().setPlayerSlotByte.target<SetByte>();
  const Count* count = gf::Turn().countNetworkPlayers.target<Count>();
  const Holds* holds = gf::Turn().networkPlayerHolds.target<Holds>();
  ASSERT_NE(setByte, nullptr);
  ASSERT_NE(count, nullptr);
  ASSERT_NE(holds, nullptr);
  EXPECT_EQ(*setByte, &gd::SetPlayerSlotByte);
  EXPECT_EQ(*count, &gd::CountNetworkPlayers);
  EXPECT_EQ(*holds, &gd::NetworkPlayerHolds);

  // Through the entries as the month end calls them.
  gd::PlayerSlotTable[0].playerNumber = 1;
  gd::PlayerSlotTable[6].playerNumber = 2;
  for (auto& row : gd::PlayerSlotTable) row.ready = row.finished = 1;
  gf::Turn().setPlayerSlotByte(1, -1, 0);  // nobody has finished
  gf::Turn().setPlayerSlotByte(0, 6, 0);   // nation 6 is not ready
  for (int32_t n = 0; n < gd::kPlayerSlotCount; ++n) {
    EXPECT_EQ(gd::PlayerSlotTable[n].finished, 0) << n;
    EXPECT_EQ(gd::PlayerSlotTable[n].ready, n == 6 ? 0 : 1) << n;
  }
  EXPECT_EQ(gf::Turn().countNetworkPlayers(), 2);
  EXPECT_TRUE(gf::Turn().networkPlayerHolds(6));
  EXPECT_FALSE(gf::Turn().networkPlayerHolds(5));
}

// The host plans the computer nations, not those its clients play, unless
// the game is one of computer players only.
TEST_F(MonthEndWiring, TheHostsComputerPlayersLeaveTheNetworkPlayersNations) {
  std::vector<int32_t> planned;
  gf::AiEntries ai = gf::Ai();
  ai.planComputerNation = [&](int32_t n) { planned.push_back(n); };
  ai.decideWeightSetChange = [](int32_t) {};
  ai.reviewWeightSet = [](int32_t, int32_t) {};
  ai.selectWeightSetFiles = [](int32_t) {};
  gf::SetAiEntries(ai);
  gd::ScenarioIndex = 0;
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    gd::PlayableNationTable[0][n] = n < 4 ? 1 : 0;
    gd::NationTable[n].playerControl = 0;  // the computer's, or a client's on the host
    gd::NationAdminTable[n].weightSet = 5;
  }
  gd::PlayerSlotTable[0].playerNumber = 1;  // the host's own nation
  gd::PlayerSlotTable[2].playerNumber = 2;  // a client's
  gd::PlayerSlotTable[3].playerNumber = -1; // a player who left: the computer's again
  gd::NetworkGame = gd::NetworkHost = 1;
  gd::SinglePlayerGame = 0;
  struct Case {
    const char* what;
    uint8_t computerOnly;
    std::vector<int32_t> planned;
  } cases[] = {{"players' nations skipped", 0, {1, 3}}, {"computer players only", 1, {0, 1, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    planned.clear();
    gd::ComputerOnlyGame = c.computerOnly;
    gf::RunComputerPlayers();
    EXPECT_EQ(planned, c.planned);
  }
}

}  // namespace
