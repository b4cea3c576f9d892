// Two processes on 127.0.0.1: the host (net_game_peer upload) plays a month
// of the sample scenario and uploads its state at the month end; this
// process is the client, clears its tables, waits for the upload and then
// holds the host's tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/commands/core.h"
#include "engine/commands/net.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/support/session_port.h"
#include "sample_scenario.h"
#include "synced_tables.h"
#include "tests/engine/net/start_net_modules.h"
#include "net_game_peer_program.h"

namespace {

namespace gn = game::net;
namespace en = engine::net;
using namespace nettest;

class UploadPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = std::to_string(testsupport::SessionPort());
    ASSERT_NE(port_, "0");
    setenv("VALTORIA_NET_PORT", port_.c_str(), 1);
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    // Nobody is lost here: a time-out that the month's upload on a busy
    // machine never reaches.
    setenv("VALTORIA_NET_TIMEOUT_MS", "30000", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "300", 1);
    nettest::StartNetModules(links_);
    result_ = testing::TempDir() + "net_game_upload_" + port_ + ".txt";
    std::remove(result_.c_str());
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gn::StateHooksRecord() = {};
    gn::Hooks().applyStateCategory = gn::ApplyStateCategory;
    gn::Hooks().wait = [](int32_t ms) { platform::SleepMilliseconds(static_cast<uint32_t>(ms)); };
    gn::TickHooksRecord().showBox = [this](const std::vector<gn::NetBoxLine>& lines) { boxes_.push_back(lines[0].text); };
    gn::TickHooksRecord().leaveGameToMenu = [] { gd::NetworkGame = 0; };
  }
  void TearDown() override {
    if (pid_ > 0 && platform::spawn::Running(pid_)) platform::spawn::Stop(pid_);
    if (NetSessionActive()) LeaveNetSession();
    gn::ClearNetBuffers();
    gn::RefreshNetSenders();
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    unittest::UnloadSampleScenario();
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    gd::NetSyncState = {};
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    en::Destructor();
    engine::memblock::Destructor();
  }

  engine::core::ModuleLinkTable links_;
  std::string port_, result_;
  int pid_ = 0;
  std::vector<std::string> boxes_;
};

TEST_F(UploadPeers, AfterTheHostsMonthEndUploadTheClientsTablesEqualTheHosts) {
  game::data::RecordingMapScene scene;
  ASSERT_TRUE(unittest::LoadSampleScenario(scene));
  std::vector<platform::DataError> reports;
  platform::SetDataErrorCapture([&reports](const platform::DataError& e) { reports.push_back(e); });
  PlayAMonthOnTheHost();
  // The host process's players: itself on nation 0, this machine on nation 3.
  gd::NationTable[0].playerControl = gd::NationTable[3].playerControl = 1;
  const auto host = SyncedTables::Take();
  ScrambleSynchronisedFields();
  gn::ClearSyncedState();

  // The host process runs until it is stopped (300 s at most, a limit only a fault reaches).
  pid_ = platform::spawn::Start(NET_GAME_PEER_PROGRAM, {"upload", "300", result_}, "");
  ASSERT_GT(pid_, 0);
  const std::string address = "127.0.0.1:" + port_;
  ChooseNetConnection(1, address.c_str());
  const int32_t start = TimerMilliseconds();
  // It loads the sample scenario before it opens its session.
  while (NetSessionActive() == 0 && TimerMilliseconds() - start < 120000) {
    JoinNetSession(1, "Client");
    if (NetSessionActive() == 0) platform::SleepMilliseconds(100);
  }
  ASSERT_EQ(NetSessionActive(), 1);
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gd::PhaseCode = 60;
  gd::TurnNation = 3;
  gd::NetSyncState.hostPlayer = en::NetPlayerIndex(1);
  for (int row : {0, 3}) {
    gd::PlayerSlotTable[row] = {};
    gd::PlayerSlotTable[row].playerNumber = row == 0 ? 1 : 2;
    gd::PlayerSlotTable[row].platformId = row == 0 ? 1 : 2;
  }
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();

  EXPECT_EQ(gn::WaitForNetRecord(), 1);
  ExpectSynchronised(*host);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(reports.empty()) << reports.front().text;
}

}  // namespace
