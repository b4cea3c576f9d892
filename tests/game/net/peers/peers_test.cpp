// Two processes on 127.0.0.1: keep-alives flow both ways with a small
// latency, a killed client is dropped and the computer plays its nation, a
// killed host makes the client leave, and a client held in a box keeps its
// connection. The test is one machine (real clock), net_game_peer the other.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/net.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/link_keeper.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/net/transport.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/engine/net/start_net_modules.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;
namespace en = engine::net;

class NetGamePeers : public ::testing::Test {
 protected:
  void SetUp() override {
    auto probe = platform::net::MakeEnetTransport();
    ASSERT_TRUE(probe->Open({platform::net::LoopbackHost(), 0}, {}));
    const std::string port = std::to_string(probe->LocalPort());
    probe->Close();
    setenv("VALTORIA_NET_PORT", port.c_str(), 1);
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_TIMEOUT_MS", "2000", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "300", 1);
    nettest::StartNetModules(links_);
    result_ = testing::TempDir() + "net_game_peer_" + port + ".txt";
    std::remove(result_.c_str());
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    gd::NetSyncState = {};
    gd::NetworkGame = 1;
    gd::PhaseCode = 50;
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gn::TickHooksRecord().showBox = [this](const std::vector<gn::NetBoxLine>& lines) { boxes_.push_back(lines[0].text); };
    gn::TickHooksRecord().leaveGameToMenu = [this] {
      ++left_;
      gd::NetworkGame = 0;
    };
    gn::Hooks().wait = [](int32_t) {};
  }
  void TearDown() override {
    for (int pid : peers_) {
      if (platform::spawn::Running(pid)) platform::spawn::Stop(pid);
    }
    gn::ClearNetBuffers();
    gn::RefreshNetSenders();
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    gd::PhaseCode = 0;
    en::Destructor();
    engine::memblock::Destructor();
  }
  int Spawn(const std::vector<std::string>& arguments) {
    const int pid = platform::spawn::Start(NET_GAME_PEER_PROGRAM, arguments, "");
    EXPECT_GT(pid, 0);
    peers_.push_back(pid);
    return pid;
  }
  static void Slot(int row, int32_t number, int32_t id) {
    gd::PlayerSlotTable[row] = {};
    gd::PlayerSlotTable[row].playerNumber = number;
    gd::PlayerSlotTable[row].platformId = id;
    gd::NationTable[row].playerControl = 1;
  }
  // Runs the tick on the real clock until `done` or `ms` pass.
  // A host with something to say queues a record every 200 ms, so its
  // keep-alives go with each send.
  bool Tick(int32_t ms, const std::function<bool()>& done, bool talk = false) {
    const int32_t start = TimerMilliseconds();
    int32_t queued = start;
    while (!done()) {
      if (TimerMilliseconds() - start > ms) return false;
      if (talk && TimerMilliseconds() - queued >= 200) {
        gn::SendNetRecord(0, 26, 0, 0, 0, 0, 7, 0.0f, "");
        queued = TimerMilliseconds();
      }
      gn::RunNetTick();
      platform::SleepMilliseconds(5);
    }
    return true;
  }
  void Host() {
    HostNetSession("Game", "Host", 4, 2);
    ASSERT_EQ(NetSessionActive(), 1);
    gd::NetworkHost = 1;
    gd::TurnNation = 0;
    gd::NetSyncState.hostPlayer = 1;
    Slot(0, 1, 1);
    gn::ResetPeerTimeStamps();
    gn::ResetNetTick();
  }
  // Waits for the client to join and gives it row 3.
  bool ClientJoins() {
    int32_t number = 0;
    const int32_t start = TimerMilliseconds();
    while (number == 0 && TimerMilliseconds() - start < 8000) {
      number = NetPlayerJoined();
      platform::SleepMilliseconds(5);
    }
    if (number == 0) return false;
    Slot(3, number, 2);
    gd::PlayerSlotTable[3].lastHeard = TimerMilliseconds();
    gn::RefreshNetSenders();
    return true;
  }
  std::string Result(int pid) {
    const int32_t start = TimerMilliseconds();
    while (platform::spawn::Running(pid) && TimerMilliseconds() - start < 20000) platform::SleepMilliseconds(20);
    std::ifstream in(result_);
    std::string line;
    std::getline(in, line);
    return line;
  }

  engine::core::ModuleLinkTable links_;
  std::vector<int> peers_;
  std::string result_;
  std::vector<std::string> boxes_;
  int left_ = 0;
};

TEST_F(NetGamePeers, KeepAlivesFlowBothWaysAndTheLatencyStaysSmall) {
  Host();
  const int pid = Spawn({"join", "6", result_});
  ASSERT_TRUE(ClientJoins());
  // The host hears the client's keep-alives...
  EXPECT_TRUE(Tick(5000, [] { return gd::PlayerSlotTable[3].peerClock > 0; }, true));
  Tick(7000, [pid] { return !platform::spawn::Running(pid); }, true);
  // ...and the client the host's, with a small measured latency.
  std::istringstream words(Result(pid));
  std::string heard, latency;
  int64_t peerClock = 0, measured = -1;
  words >> heard >> peerClock >> latency >> measured;
  EXPECT_EQ(heard, "heard");
  EXPECT_GT(peerClock, 0);
  EXPECT_GE(measured, 0);
  EXPECT_LT(measured, 1000);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(NetGamePeers, AKilledClientIsDroppedAndTheComputerPlaysItsNation) {
  Host();
  const int pid = Spawn({"join", "20", result_});
  ASSERT_TRUE(ClientJoins());
  ASSERT_TRUE(Tick(5000, [] { return gd::PlayerSlotTable[3].peerClock > 0; }));
  ASSERT_TRUE(platform::spawn::Stop(pid));
  // The transport's time-out (2 s) plus one peer check (5 s).
  EXPECT_TRUE(Tick(9000, [] { return gd::PlayerSlotTable[3].platformId == 0; }));
  EXPECT_EQ(gd::NationTable[3].playerControl, 0);
  EXPECT_EQ(boxes_, std::vector<std::string>{"LOST PLAYER !!!"});
}

TEST_F(NetGamePeers, AKilledHostMakesTheClientLeaveWithTheLostGameBox) {
  const int pid = Spawn({"host", "20", result_});
  // Join once the host listens.
  const std::string address = std::string("127.0.0.1:") + std::getenv("VALTORIA_NET_PORT");
  ChooseNetConnection(1, address.c_str());
  const int32_t start = TimerMilliseconds();
  while (NetSessionActive() == 0 && TimerMilliseconds() - start < 8000) {
    JoinNetSession(1, "Client");
    if (NetSessionActive() == 0) platform::SleepMilliseconds(100);
  }
  ASSERT_EQ(NetSessionActive(), 1);
  gd::NetworkHost = 0;
  gd::TurnNation = 3;
  gd::NetSyncState.hostPlayer = en::NetPlayerIndex(1);
  Slot(0, 1, 1);
  Slot(3, 2, 2);
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  Tick(1000, [] { return false; });
  ASSERT_TRUE(platform::spawn::Stop(pid));
  EXPECT_TRUE(Tick(9000, [this] { return left_ > 0; }));
  EXPECT_EQ(boxes_, std::vector<std::string>{"NETWORK GAME LOST !!!"});
}

TEST_F(NetGamePeers, AClientHeldInABoxKeepsItsConnection) {
  Host();
  const int pid = Spawn({"join", "9", result_, "box"});
  ASSERT_TRUE(ClientJoins());
  // The client's box holds it for 5 s, beyond the transport's 2-s time-out.
  Tick(8000, [] { return false; });
  EXPECT_EQ(gd::PlayerSlotTable[3].platformId, 2) << "still in the game";
  EXPECT_GT(gd::PlayerSlotTable[3].peerClock, 0) << "it went on sending after the box";
  EXPECT_TRUE(boxes_.empty());
  Result(pid);
}

// A host busy for longer than the transport's time-out without a network
// call (a scenario's load) keeps its client while it holds the link, and
// loses it when it does not.
class NetGamePeersLoading : public NetGamePeers, public ::testing::WithParamInterface<bool> {};

TEST_P(NetGamePeersLoading, AHostThatHoldsTheLinkThroughALongLoadKeepsItsClient) {
  const bool hold = GetParam();
  Host();
  Spawn({"join", "12", result_});
  ASSERT_TRUE(ClientJoins());
  ASSERT_TRUE(Tick(5000, [] { return gd::PlayerSlotTable[3].peerClock > 0; }, true));
  gn::HoldNetLink(hold);
  EXPECT_EQ(gn::NetLinkHeld(), hold);
  platform::SleepMilliseconds(3500);
  gn::HoldNetLink(false);
  EXPECT_FALSE(gn::NetLinkHeld());
  gn::ResetPeerTimeStamps();
  // The transport's time-out (2 s) plus one peer check (5 s) and a margin.
  Tick(hold ? 4000 : 9000, [] { return gd::PlayerSlotTable[3].platformId == 0; }, true);
  if (hold) {
    EXPECT_EQ(gd::PlayerSlotTable[3].platformId, 2) << "still in the game";
    EXPECT_TRUE(boxes_.empty());
  } else {
    EXPECT_EQ(gd::PlayerSlotTable[3].platformId, 0) << "taken for lost";
    EXPECT_EQ(boxes_, std::vector<std::string>{"LOST PLAYER !!!"});
  }
}

INSTANTIATE_TEST_SUITE_P(HeldOrNot, NetGamePeersLoading, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Held" : "NotHeld"; });

}  // namespace
