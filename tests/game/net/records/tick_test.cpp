// The network tick: sends at most every 100 ms, keep-alives, the host's
// slow-down for latency, the client's measured latency, and lost peers.
#include <cmath>

#include "tests/game/net/net_game_fixture.h"

namespace {

using namespace nettest;

// The records of a received message as (type, value) pairs (short records only).
std::vector<std::pair<int, float>> Records(const std::vector<uint8_t>& b) {
  std::vector<std::pair<int, float>> out;
  size_t at = 0;
  while (at + 13 <= b.size()) {
    const int type = b[at + 1] | (b[at + 2] << 8);
    if (type == 0) break;
    float v;
    std::memcpy(&v, b.data() + at + 9, 4);
    out.push_back({type, v});
    const bool longRecord = type == 100 || (type >= 101 && type <= 999) || b[at + 8] == 3;
    at += longRecord ? 65 : 13;
  }
  return out;
}

class NetTick : public NetGame {
 protected:
  // Runs the tick every `step` ms for `ms` ms.
  void Run(int ms, int step = 100) {
    for (int t = 0; t < ms; t += step) {
      clock_.now += static_cast<uint32_t>(step);
      gn::RunNetTick();
    }
  }
  void HostKeepAlive(float hostClock) {
    Message m;
    m.Short(97, 0, 0, 1, hostClock);
    Deliver(m.bytes);
  }
};

TEST_F(NetTick, ASecondCallWithin100MsReadsButSendsNothing) {
  StartAsClient();
  gn::ResetPeerTimeStamps();
  gn::SendNetRecord(1, 1016, 0, 0, 0, 1, kClientNation, 0.0f, "");
  clock_.now += 100;
  gn::RunNetTick();
  ASSERT_EQ(Received().size(), 1u);
  gn::SendNetRecord(1, 1016, 0, 0, 0, 1, kClientNation, 0.0f, "");
  Message m;
  m.Short(5, 1, 1, 1, 1.0f);
  Deliver(m.bytes);
  clock_.now += 50;
  gn::RunNetTick();
  EXPECT_EQ(applied_.size(), 1u) << "read";
  EXPECT_EQ(Received().size(), 1u) << "not sent";
  clock_.now += 50;
  gn::RunNetTick();
  const auto sent = Received();
  ASSERT_EQ(sent.size(), 2u);
  const auto records = Records(sent[1]);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].first, 1016);
  EXPECT_EQ(records[1].first, 97) << "a keep-alive goes with every send";
  EXPECT_EQ(records[1].second, static_cast<float>(Now()));
}

TEST_F(NetTick, AClientThatQueuesNothingSendsAKeepAliveAfter15Seconds) {
  StartAsClient();
  gn::ResetPeerTimeStamps();
  Run(14900);
  EXPECT_TRUE(Received().empty());
  Run(300);
  const auto sent = Received();
  ASSERT_EQ(sent.size(), 1u);
  for (const auto& record : Records(sent[0])) EXPECT_EQ(record.first, 97);
}

TEST_F(NetTick, TheHostInABattleAtLatency1500HoldsFivePasses) {
  StartAsHost();
  gn::ResetPeerTimeStamps();
  gd::GameState = 3;
  gn::Hooks().battleModeActive = [] { return true; };
  int positions = 0;
  gn::TickHooksRecord().sendCombatantPositions = [&](int32_t own) {
    EXPECT_EQ(own, 1);
    ++positions;
    gn::SendNetRecord(0, 2001, 1, 0, 0, 1, 5, 0.0f, "");
  };
  gd::MaxLatency = 1500;
  for (int pass = 1; pass <= 5; ++pass) {
    Run(100);
    EXPECT_EQ(gd::MaxLatency, 1500 - 100 * pass);
    EXPECT_TRUE(Received().empty()) << pass;
  }
  Run(100);
  EXPECT_EQ(positions, 1);
  ASSERT_EQ(Received().size(), 1u);
  // A latency far above is first held to 2000.
  gd::MaxLatency = 50000;
  Run(100);
  EXPECT_EQ(gd::MaxLatency, 1900);
}

TEST_F(NetTick, AboveNinetySecondsTheHostBreaksAndLowersTheLatency) {
  struct Case {
    int32_t latency, phase;
    bool breaks;
    int32_t after;
  } cases[] = {
      {95000, 50, true, 84900},
      {120000, 55, true, 109900},
      {90000, 50, false, 90000},
      {95000, 0, false, 0},  // no break outside the phases that need sends guaranteed: the latency is dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.latency);
    TearDown();
    SetUp();
    StartAsHost();
    gn::ResetPeerTimeStamps();
    gd::PhaseCode = c.phase;
    gd::MaxLatency = c.latency;
    const uint32_t before = clock_.now;
    Run(100);
    EXPECT_EQ(gd::MaxLatency, c.after);
    EXPECT_EQ(breaks_.size(), c.breaks ? 1u : 0u);
    if (c.breaks) {
      EXPECT_EQ(breaks_[0], "NETWORK LATENCY CRITICAL OR A CLIENT TO SLOW - SHORT BREAK !");
      EXPECT_EQ(clock_.now - before, 100u + 10000u);
    }
  }
  gd::Language = 1;
  EXPECT_EQ(gn::LatencyBreakText(), "NETZWERK \xDC" "BERLASTET ODER EIN CLIENT ZU LANGSAM - KURZE PAUSE !");
  gd::Language = 0;
}

TEST_F(NetTick, TheClientsMeasuredLatencyFollowsAHostClockThatRunsBehind) {
  StartAsClient();
  gd::PhaseCode = 50;
  clock_.now = 200000;
  gn::ResetPeerTimeStamps();
  // The host's clock runs 3 s behind over a minute: 950 ms of its time per 1000 here.
  const float hostStart = 70000.0f;
  for (int second = 0; second <= 60; ++second) {
    HostKeepAlive(hostStart + 950.0f * second);
    gn::ReadNetRecords(Now());
    const int32_t expected = 50 * second;
    EXPECT_EQ(gd::NetSyncState.measuredLatency, expected) << second;
    clock_.now += 1000;
  }
}

TEST_F(NetTick, AfterAResetTwoClocksTenMinutesApartGiveASmallLatency) {
  StartAsClient();
  gd::PhaseCode = 50;
  clock_.now = 1000000;
  // What the turn start used to leave: every stamp this machine's clock.
  for (auto& row : gd::PlayerSlotTable) row.lastHeard = row.firstHeard = row.peerClock = row.peerFirstClock = Now();
  gn::ResetPeerTimeStamps();
  for (int second = 0; second < 10; ++second) {
    clock_.now += 20;  // on the way
    HostKeepAlive(400000.0f + 1000.0f * second);
    gn::ReadNetRecords(Now());
    clock_.now += 980;
  }
  EXPECT_LT(gd::NetSyncState.measuredLatency, 1000);
  EXPECT_GE(gd::NetSyncState.measuredLatency, 0);
}

TEST_F(NetTick, ASilentClientIsDroppedAfter120SecondsAndTheComputerPlaysIt) {
  StartAsHost();
  gn::ResetPeerTimeStamps();
  Run(120000, 1000);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 2);
  clock_.now += 1000;
  EXPECT_EQ(gn::CheckNetPeers(Now()), 1);
  EXPECT_EQ(boxes_, std::vector<std::string>{"LOST PLAYER !!!"});
  // The notice to the others is queued: 1018, the nation.
  ASSERT_EQ(MemblockExists(1), 1);
  EXPECT_EQ(MemblockWord(1, 1), 1018);
  EXPECT_EQ(MemblockFloat(1, 9), static_cast<float>(kClientNation));
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].playerNumber, 0);
  EXPECT_EQ(gd::NationTable[kClientNation].playerControl, 0);
  EXPECT_EQ(gd::NetSyncState.guaranteedSend, 1);
  ListNetPlayers();
  EXPECT_EQ(engine::core::GetCoreData()->Checklist.count, 1) << "removed from the session";
}

// A player on a nation the scenario leaves out (-1) is dropped like any
// other, but the nation stays out of the game: the computer does not take it
// up, and every machine keeps it as the scenario has it.
TEST_F(NetTick, ADroppedPlayersNationGoesToTheComputerOnlyWhenItIsInTheGame) {
  StartAsHost();
  for (const auto [control, want] : {std::pair{1, 0}, {0, 0}, {-1, -1}}) {
    Slot(5, 7, 7);
    gd::NationTable[5].playerControl = control;
    gn::DropLostPlayer(5, "test");
    EXPECT_EQ(gd::PlayerSlotTable[5].platformId, 0) << control;
    EXPECT_EQ(gd::NationTable[5].playerControl, want) << control;
  }
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 2) << "the others stay";
}

TEST_F(NetTick, WhileABattleIsPreparedNobodyIsDroppedForSilence) {
  StartAsHost();
  gn::ResetPeerTimeStamps();
  gd::NetSyncState.battlePreparing = 1;
  Run(300000, 1000);
  EXPECT_TRUE(boxes_.empty());
  gd::NetSyncState.battlePreparing = 0;
  Run(120000, 1000);
  EXPECT_TRUE(boxes_.empty()) << "the preparation refreshed the stamps";
  Run(10000, 1000);
  EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(NetTick, AtMostOnePlayerIsDroppedPerCheck) {
  StartAsHost();
  gn::ResetPeerTimeStamps();
  // Two rows whose machines are no longer in the session.
  Slot(5, 7, 7);
  Slot(6, 8, 8);
  gd::PlayerSlotTable[5].lastHeard = gd::PlayerSlotTable[6].lastHeard = Now();
  Run(5100);
  EXPECT_EQ(gd::PlayerSlotTable[5].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[6].platformId, 8);
  Run(5000);
  EXPECT_EQ(gd::PlayerSlotTable[6].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 2) << "the one still here stays";
  EXPECT_EQ(boxes_.size(), 2u);
}

TEST_F(NetTick, TwoPlayersThatLeftBetweenTwoChecksAreBothDroppedOnePerCheck) {
  StartAsHost();
  auto second = JoinClient("Second");
  Slot(5, en::NetPlayerIndex(3), 3);
  gd::NationTable[5].playerControl = 1;
  gn::ResetPeerTimeStamps();
  Run(5100);
  EXPECT_TRUE(boxes_.empty());
  peer_->transport->Close();
  second->transport->Close();
  Run(5100);
  EXPECT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[5].platformId, 3);
  Run(5100);
  EXPECT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(gd::PlayerSlotTable[5].platformId, 0);
  EXPECT_EQ(gd::NationTable[kClientNation].playerControl, 0);
  EXPECT_EQ(gd::NationTable[5].playerControl, 0);
  clock_.machines.pop_back();
}

TEST_F(NetTick, AClientWhoseHostIsSilentLeavesTheGame) {
  struct Case {
    const char* what;
    bool hostRow;   // the client's lobby gave the host a row
    bool paused;    // the client's reader is held by the information box
  } cases[] = {{"host row", true, false}, {"no host row", false, false}, {"reader paused", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    StartAsClient();
    // The lobby's numbers: the client's own row holds the host's engine number.
    gd::PlayerSlotTable[kClientNation].playerNumber = gd::NetSyncState.hostPlayer;
    if (!c.hostRow) gd::PlayerSlotTable[kHostNation] = {};
    gd::WindowMode = c.paused ? 101 : 0;
    gn::ResetPeerTimeStamps();
    if (c.paused) {
      // Nothing is read while the box is open, but the host is still watched.
      Run(119000, 1000);
      EXPECT_EQ(leftGame_, 0);
    } else {
      Run(100000, 1000);
      HostKeepAlive(5000.0f);
      Run(110000, 1000);
      EXPECT_EQ(leftGame_, 0) << "the host was heard 110 s ago";
    }
    Run(15000, 1000);
    EXPECT_EQ(leftGame_, 1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"NETWORK GAME LOST !!!"});
  }
}

}  // namespace
