// The network tick: sends at most every 100 ms, keep-alives, the host's
// slow-down for latency, the client's measured latency, and lost peers.
#include <cmath>

#include "game/net/state_upload.h"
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

TEST_F(NetTick, TheClientReportsAHighLatencyToTheHostWhenItIsDue) {
  struct Case {
    const char* what;
    bool battle;
    int32_t measured, since;  // the measured latency; ms since the last report
    bool reported;
  } cases[] = {
      {"battle, 2 s, 3 s after the last", true, 2000, 3000, true},
      {"battle, just under 2 s", true, 1999, 60000, false},
      {"battle, too soon", true, 5000, 2999, false},
      {"battle, far above", true, 100000, 3000, true},
      {"outside, 100 s, 15 s after the last", false, 100000, 15000, true},
      {"outside, just under 100 s", false, 99999, 60000, false},
      {"outside, too soon", false, 150000, 14999, false},
      {"outside, a battle's level is no reason", false, 5000, 60000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    StartAsClient();
    gn::ResetPeerTimeStamps();
    if (c.battle) {
      gd::GameState = 3;
      gn::Hooks().battleModeActive = [] { return true; };
    }
    clock_.now = 200000;
    gd::NetSyncState.measuredLatency = c.measured;
    gd::NetSyncState.lastLatencyReport = Now() - c.since;
    gn::ReadNetRecords(Now());
    if (c.reported) {
      // One report to the host with the measured value; the measure starts again.
      ASSERT_EQ(MemblockExists(1), 1);
      EXPECT_EQ(MemblockWord(1, 1), 99);
      EXPECT_EQ(MemblockByte(1, 8), 1) << "an integer";
      EXPECT_EQ(MemblockFloat(1, 9), static_cast<float>(c.measured));
      EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 13);
      EXPECT_EQ(gd::NetSyncState.measuredLatency, 0);
      EXPECT_EQ(gd::NetSyncState.lastLatencyReport, Now());
    } else {
      EXPECT_EQ(MemblockExists(1), 0);
      EXPECT_EQ(gd::NetSyncState.measuredLatency, c.measured);
    }
  }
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
  for (const auto& [control, want] : {std::pair{1, 0}, {0, 0}, {-1, -1}}) {
    Slot(5, 7, 7);
    gd::NationTable[5].playerControl = control;
    gn::DropLostPlayer(5, "test");
    EXPECT_EQ(gd::PlayerSlotTable[5].platformId, 0) << control;
    EXPECT_EQ(gd::NationTable[5].playerControl, want) << control;
  }
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 2) << "the others stay";
}

// While the lost-player box stands (5 s), the host keeps serving the
// transport in short steps, so the players still in the game keep their
// connections: a silent wait of 5 s let the others time out as well.
TEST_F(NetTick, TheLostPlayerBoxKeepsTheOthersConnections) {
  StartAsHost();
  std::vector<int32_t> waits;
  gn::Hooks().wait = [this, &waits](int32_t ms) {
    waits.push_back(ms);
    clock_.Sleep(static_cast<uint32_t>(ms));
  };
  Slot(5, 7, 7);
  gn::DropLostPlayer(5, "test");
  int64_t total = 0;
  for (int32_t ms : waits) {
    EXPECT_LE(ms, gn::kBreakServiceStep);
    total += ms;
  }
  EXPECT_GE(total, 5000);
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

// A long replayed move holds the client's reader (the host's messages wait
// unread); the host's silence counts from the move's last frame.
TEST_F(NetTick, AClientReplayingALongMoveDoesNotTakeItsHostForSilent) {
  StartAsClient();
  gd::PlayerSlotTable[kClientNation].playerNumber = gd::NetSyncState.hostPlayer;
  gn::ResetPeerTimeStamps();
  gd::SelectionStateRecord& sel = gd::SelectionState;
  sel.animationState = 1;
  sel.moveMarkerObject = 500;
  sel.animationValue = 3000.0f;
  Run(300000, 1000);
  EXPECT_EQ(leftGame_, 0);
  sel.animationState = 0;
  sel.moveMarkerObject = 0;
  sel.animationValue = 0.0f;
  Run(119000, 1000);
  EXPECT_EQ(leftGame_, 0) << "the move refreshed the stamps";
  Run(15000, 1000);
  EXPECT_EQ(leftGame_, 1);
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

// Once the game is over (its result on the screen), a client that leaves
// has seen the result: the host lets it go without the lost-player box, and
// its nation stays as it was.
TEST_F(NetTick, APlayerWhoLeavesAnEndedGameIsNoLostPlayer) {
  StartAsHost();
  gd::NationTable[kClientNation].playerControl = 1;
  gn::ResetPeerTimeStamps();
  gd::FrontEndState = 11;
  peer_->transport->Close();
  Run(5100);
  gd::FrontEndState = 0;
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 0);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].playerNumber, 0);
  EXPECT_EQ(gd::NationTable[kClientNation].playerControl, 1);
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

// The client's month end on the host's end-of-month call: the call stops the
// reader; the next tick runs the month end, whose wait for the host's upload
// ticks on without starting the month end again.
class MonthEnd : public NetTick {
 protected:
  void SetUp() override {
    NetTick::SetUp();
    StartAsClient();
    gn::ResetPeerTimeStamps();
    // The host's end-of-month call stops the reader, as the remote call does.
    gn::Hooks().dispatchRemoteCall = [this](int32_t block, int32_t position) {
      const int type = MemblockWord(block, position + 1);
      applied_.push_back({type, 0, 0, 0, 0, 0.0f, "", -1});
      if (type == 123) gd::NetSyncState.stopReading = 1;
    };
    gn::Hooks().applyStateCategory = [this](int32_t category, int32_t index, int32_t sub1, int32_t sub2,
                                            int32_t field, int32_t integer, float real, const char* text) {
      applied_.push_back({category, index, field, 0, integer, real, text, -1});
      gn::ApplyStateCategory(category, index, sub1, sub2, field, integer, real, text);
    };
  }
  void TearDown() override {
    gn::StateHooksRecord() = {};
    NetTick::TearDown();
  }
  std::vector<int> AppliedTypes() const {
    std::vector<int> out;
    for (const auto& a : applied_) out.push_back(a.type);
    return out;
  }
  // The end-of-month call followed by a record of the new month.
  void DeliverEndOfMonth() {
    Message m;
    m.Call(123).Short(5, 1, 1, 1, 7.0f);
    Deliver(m.bytes);
  }
  void DeliverUploadFinished() {
    Message m;
    m.Short(gn::kStateUploadFinished, kClientNation, 0, 1, 0.0f, gn::kUploadFinishedSub1);
    Deliver(m.bytes);
  }
};

TEST_F(MonthEnd, TheStopReadingByteEndsTheMonthOnceAndIsCleared) {
  struct Case {
    const char* what;
    bool clearsByte;  // the month end clears the byte itself
  } cases[] = {{"the month end clears the byte", true}, {"the month end leaves the byte set", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gd::NetSyncState.stopReading = 0;
    int monthEnds = 0;
    gn::TickHooksRecord().endMonth = [&] {
      ++monthEnds;
      if (c.clearsByte) gd::NetSyncState.stopReading = 0;
    };
    applied_.clear();
    DeliverEndOfMonth();
    Run(100);
    EXPECT_EQ(AppliedTypes(), std::vector<int>{123}) << "the reader stops after the call";
    EXPECT_EQ(monthEnds, 0) << "the month end starts with the next tick";
    Run(100);
    EXPECT_EQ(monthEnds, 1);
    EXPECT_EQ(gd::NetSyncState.stopReading, 0);
    EXPECT_EQ(AppliedTypes(), (std::vector<int>{123, 5})) << "the reader reads on where it stopped";
    Run(1000);
    EXPECT_EQ(monthEnds, 1) << "one end-of-month call, one month end";
  }
}

TEST_F(MonthEnd, AHostIsNeverMovedToTheClientsMonthEnd) {
  TearDown();
  SetUp();
  int monthEnds = 0;
  gn::TickHooksRecord().endMonth = [&] { ++monthEnds; };
  gd::NetworkHost = 1;
  gd::NetSyncState.stopReading = 1;
  Run(300);
  EXPECT_EQ(monthEnds, 0);
  gd::NetworkHost = 0;
  gd::NetworkGame = 0;
  Run(300);
  EXPECT_EQ(monthEnds, 0) << "no network game, no tick";
}

TEST_F(MonthEnd, TicksInsideTheMonthEndsWaitDoNotStartItAgain) {
  // The month end waits for the host's upload; its wait pumps the window,
  // which runs the tick, as every waiting loop of a network game does.
  int monthEnds = 0, depth = 0, deepest = 0, ticksInside = 0;
  gn::StateHooksRecord().pumpWindow = [&] {
    ++ticksInside;
    gn::RunNetTick();
  };
  gn::TickHooksRecord().endMonth = [&] {
    ++monthEnds;
    deepest = std::max(deepest, ++depth);
    EXPECT_EQ(gn::WaitForNetRecord(), 1);
    --depth;
  };
  DeliverEndOfMonth();
  Run(100);
  ASSERT_EQ(AppliedTypes(), std::vector<int>{123});
  // The host's upload comes 16 s later, after a keep-alive is due.
  const int32_t waitStart = Now();
  bool delivered = false;
  gn::Hooks().wait = [&](int32_t ms) {
    clock_.Sleep(static_cast<uint32_t>(ms));
    if (!delivered && Now() - waitStart >= 16000) {
      DeliverUploadFinished();
      delivered = true;
    }
  };
  Run(100);
  EXPECT_EQ(monthEnds, 1);
  EXPECT_EQ(deepest, 1) << "the month end was entered again from its own wait";
  EXPECT_GE(ticksInside, 20);
  EXPECT_EQ(AppliedTypes(), (std::vector<int>{123, 5, gn::kStateUploadFinished}));
  EXPECT_EQ(gd::NetSyncState.stopReading, 0);
  EXPECT_EQ(leftGame_, 0);
  // The ticks inside the wait kept the client's keep-alives going to the host.
  bool keepAlive = false;
  for (const auto& message : Received())
    for (const auto& record : Records(message)) keepAlive = keepAlive || record.first == 97;
  EXPECT_TRUE(keepAlive);
  Run(1000);
  EXPECT_EQ(monthEnds, 1);
}

}  // namespace
