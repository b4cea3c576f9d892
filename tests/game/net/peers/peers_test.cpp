// Two processes on 127.0.0.1: keep-alives flow both ways with a small
// latency, a killed client is dropped and the computer plays its nation, a
// killed host makes the client leave, and a client held in a box keeps its
// connection. The test is one machine (real clock), net_game_peer the other.
// Every wait is for an event of one side or the other (a line of the peer's
// result file, a row of the tables); the limits of those waits are reached
// only when the event never comes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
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
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/support/session_port.h"
#include "tests/engine/net/start_net_modules.h"
#include "net_game_peer_program.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;
namespace en = engine::net;

class NetGamePeers : public ::testing::Test {
 protected:
  // The transport's time-out: a lost connection is noticed after it.
  static constexpr int32_t kTransportTimeout = 2000;
  // What a wait for an event gives it: only a fault takes this long.
  static constexpr int32_t kEventLimit = 120000;
  // The peers' own limit, beyond every wait of the tests.
  static constexpr const char* kPeerSeconds = "300";

  void SetUp() override {
    const std::string port = std::to_string(testsupport::SessionPort());
    ASSERT_NE(port, "0");
    setenv("VALTORIA_NET_PORT", port.c_str(), 1);
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_TIMEOUT_MS", std::to_string(kTransportTimeout).c_str(), 1);
    setenv("VALTORIA_NET_SEARCH_MS", "300", 1);
    nettest::StartNetModules(links_);
    result_ = testing::TempDir() + "net_game_peer_" + port + ".txt";
    std::remove(result_.c_str());
    std::remove((result_ + ".stop").c_str());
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
    gn::HoldNetLink(false);
    gn::ClearNetBuffers();
    gn::RefreshNetSenders();
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    gd::PhaseCode = 0;
    en::Destructor();
    engine::memblock::Destructor();
    std::remove(result_.c_str());
    std::remove((result_ + ".stop").c_str());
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
  // Runs the tick on the real clock until `done`; false when it has not
  // come within the event limit. A host with something to say queues a
  // record every 200 ms, so its keep-alives go with each send.
  bool Tick(const std::function<bool()>& done, bool talk = false) {
    const int32_t start = TimerMilliseconds();
    int32_t queued = start;
    while (!done()) {
      if (TimerMilliseconds() - start > kEventLimit) return false;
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
    while (number == 0 && TimerMilliseconds() - start < kEventLimit) {
      number = NetPlayerJoined();
      platform::SleepMilliseconds(5);
    }
    if (number == 0) return false;
    Slot(3, number, 2);
    gd::PlayerSlotTable[3].lastHeard = TimerMilliseconds();
    gn::RefreshNetSenders();
    return true;
  }
  // The lines the peer has written so far.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(result_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool HasLine(const std::string& line) const {
    for (const std::string& l : Lines())
      if (l == line) return true;
    return false;
  }
  // The first of `lines` the peer writes, waiting on the real clock without
  // a network call of this machine (as a machine busy with a load); "" when
  // none comes within the event limit.
  std::string AwaitLineWithoutTheNetwork(const std::vector<std::string>& lines) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventLimit);
    while (std::chrono::steady_clock::now() < end) {
      for (const std::string& l : Lines())
        for (const std::string& wanted : lines)
          if (l == wanted) return l;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  // Asks the peer to end, waits for it, and returns its last line. The tick
  // does not run meanwhile: the peer's leave is no lost player.
  std::string Result(int pid) {
    std::ofstream(result_ + ".stop") << "stop\n";
    const int32_t start = TimerMilliseconds();
    while (platform::spawn::Running(pid) && TimerMilliseconds() - start < kEventLimit) platform::SleepMilliseconds(20);
    EXPECT_FALSE(platform::spawn::Running(pid)) << "the peer did not end";
    const std::vector<std::string> lines = Lines();
    return lines.empty() ? "" : lines.back();
  }

  engine::core::ModuleLinkTable links_;
  std::vector<int> peers_;
  std::string result_;
  std::vector<std::string> boxes_;
  int left_ = 0;
};

TEST_F(NetGamePeers, KeepAlivesFlowBothWaysAndTheLatencyStaysSmall) {
  Host();
  const int pid = Spawn({"join", kPeerSeconds, result_});
  ASSERT_TRUE(ClientJoins());
  // The host hears the client's keep-alives, and the client three of the host's.
  EXPECT_TRUE(Tick([] { return gd::PlayerSlotTable[3].peerClock > 0; }, true));
  EXPECT_TRUE(Tick([this] { return HasLine("keep-alive 3"); }, true)) << "the client heard no three keep-alives";
  EXPECT_TRUE(boxes_.empty());
  std::istringstream words(Result(pid));
  std::string heard, latency, over;
  int64_t peerClock = 0, measured = -1, span = -1;
  words >> heard >> peerClock >> latency >> measured >> over >> span;
  EXPECT_EQ(heard, "heard");
  EXPECT_GT(peerClock, 0);
  // The latency is what the host's keep-alives came later than they were
  // sent, against the first: never below nothing, never more than the time
  // over which the client heard them.
  EXPECT_GE(measured, 0);
  EXPECT_LE(measured, span);
}

TEST_F(NetGamePeers, AKilledClientIsDroppedAndTheComputerPlaysItsNation) {
  Host();
  const int pid = Spawn({"join", kPeerSeconds, result_});
  ASSERT_TRUE(ClientJoins());
  ASSERT_TRUE(Tick([] { return gd::PlayerSlotTable[3].peerClock > 0; }));
  ASSERT_TRUE(platform::spawn::Stop(pid));
  // After the transport's time-out and the next peer check.
  EXPECT_TRUE(Tick([] { return gd::PlayerSlotTable[3].platformId == 0; })) << "the client was never dropped";
  EXPECT_EQ(gd::NationTable[3].playerControl, 0);
  EXPECT_EQ(boxes_, std::vector<std::string>{"LOST PLAYER !!!"});
}

TEST_F(NetGamePeers, AKilledHostMakesTheClientLeaveWithTheLostGameBox) {
  const int pid = Spawn({"host", kPeerSeconds, result_});
  // Join once the host listens.
  const std::string address = std::string("127.0.0.1:") + std::getenv("VALTORIA_NET_PORT");
  ChooseNetConnection(1, address.c_str());
  const int32_t start = TimerMilliseconds();
  while (NetSessionActive() == 0 && TimerMilliseconds() - start < kEventLimit) {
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
  ASSERT_TRUE(platform::spawn::Stop(pid));
  // After the transport's time-out and the next peer check.
  EXPECT_TRUE(Tick([this] { return left_ > 0; })) << "the client never left";
  EXPECT_EQ(boxes_, std::vector<std::string>{"NETWORK GAME LOST !!!"});
}

TEST_F(NetGamePeers, AClientHeldInABoxKeepsItsConnection) {
  Host();
  const int pid = Spawn({"join", kPeerSeconds, result_, "box"});
  ASSERT_TRUE(ClientJoins());
  // The client's box holds it for 5 s, beyond the transport's 2-s time-out,
  // before it sends anything: a record of it can only come after the box,
  // and only over a connection that lasted through it.
  ASSERT_TRUE(Tick([] { return gd::PlayerSlotTable[3].peerClock > 0; })) << "nothing came after the box";
  EXPECT_EQ(gd::PlayerSlotTable[3].platformId, 2) << "still in the game";
  EXPECT_TRUE(boxes_.empty());
  const std::string last = Result(pid);
  EXPECT_EQ(last.rfind("heard ", 0), 0u) << last;
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(lines.front(), "box LOST PLAYER !!!");
  EXPECT_FALSE(HasLine("link lost"));
}

// A host busy for longer than the transport's time-out without a network
// call (a scenario's load) keeps its client while it holds the link, and
// loses it when it does not. The host stays busy until the client has
// either lost its link or gone three time-outs without a record of the host
// over a link that held; which of the two comes decides the test.
class NetGamePeersLoading : public NetGamePeers, public ::testing::WithParamInterface<bool> {};

TEST_P(NetGamePeersLoading, AHostThatHoldsTheLinkThroughALongLoadKeepsItsClient) {
  const bool hold = GetParam();
  Host();
  Spawn({"join", kPeerSeconds, result_});
  ASSERT_TRUE(ClientJoins());
  ASSERT_TRUE(Tick([] { return gd::PlayerSlotTable[3].peerClock > 0; }, true));
  ASSERT_TRUE(Tick([this] { return HasLine("keep-alive 1"); }, true));
  gn::HoldNetLink(hold);
  EXPECT_EQ(gn::NetLinkHeld(), hold);
  const std::string during = AwaitLineWithoutTheNetwork({"quiet", "link lost"});
  gn::HoldNetLink(false);
  EXPECT_FALSE(gn::NetLinkHeld());
  ASSERT_NE(during, "") << "the client wrote neither";
  EXPECT_EQ(during, hold ? "quiet" : "link lost");
  gn::ResetPeerTimeStamps();
  if (hold) {
    // The host's records reach the client again over the same link.
    EXPECT_TRUE(Tick([this] { return HasLine("back") || HasLine("link lost"); }, true));
    EXPECT_TRUE(HasLine("back")) << "the client never heard the host again";
    EXPECT_EQ(gd::PlayerSlotTable[3].platformId, 2) << "still in the game";
    EXPECT_TRUE(boxes_.empty());
    EXPECT_FALSE(HasLine("link lost"));
  } else {
    EXPECT_TRUE(Tick([] { return gd::PlayerSlotTable[3].platformId == 0; }, true)) << "never taken for lost";
    EXPECT_EQ(boxes_, std::vector<std::string>{"LOST PLAYER !!!"});
  }
}

INSTANTIATE_TEST_SUITE_P(HeldOrNot, NetGamePeersLoading, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Held" : "NotHeld"; });

}  // namespace
