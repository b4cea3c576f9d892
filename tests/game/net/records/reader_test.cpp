// The reader: the walk over a message, pauses, the stop-reading byte, steps
// that must run after it, image messages and the keep-alive and latency rows.
#include <cmath>

#include "tests/game/net/net_game_fixture.h"

namespace {

using namespace nettest;

std::vector<int> Types(const std::vector<Applied>& applied) {
  std::vector<int> types;
  for (const Applied& a : applied) types.push_back(a.type);
  return types;
}

TEST_F(NetGame, TheWalkAppliesEveryRecordInOrderAndStopsAtTypeZero) {
  StartAsClient();
  Message m;
  m.Short(5, 12, 2, 1, 40.0f)
      .Text(1001, 0, 1, "path")
      .Call(112, {3.0f})
      .Engine(203, 7, {1.0f})
      .Short(2005, 3, 4, 2, 1500.0f)
      .Short(98, 0, 0, 0, 0.0f);
  m.bytes.resize(m.bytes.size() - 13);
  m.bytes.insert(m.bytes.end(), 65, 0);  // a reserved record is 65 bytes, all skipped
  m.bytes[m.bytes.size() - 64] = 98;
  m.bytes.insert(m.bytes.end(), 13, 0);  // type 0: the end
  m.Short(5, 1, 1, 1, 1.0f);             // behind the end: never applied
  Deliver(m.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(Types(applied_), (std::vector<int>{5, 1001, 112, 100, 2005}));
  EXPECT_EQ(applied_[0].index, 12);
  EXPECT_EQ(applied_[0].integer, 40);
  EXPECT_EQ(applied_[1].text, "path");
  EXPECT_EQ(applied_[1].senderRow, kHostNation);
  EXPECT_EQ(applied_[2].real, 3.0f);
  EXPECT_EQ(applied_[3].index, 7);
  EXPECT_NEAR(applied_[4].real, 1.5f, 1e-6);
  EXPECT_EQ(MemblockExists(4), 0);
  EXPECT_EQ(gd::NetSyncState.readPosition, 0);
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(gn::ReadNetRecords(Now()), 0) << "nothing waits";
}

TEST_F(NetGame, APausingRemoteCallStopsTheReaderUntilThePauseIsOver) {
  StartAsClient();
  gd::SideSwitchPause = 500;
  gn::Hooks().dispatchRemoteCall = [this](int32_t block, int32_t position) {
    applied_.push_back({MemblockWord(block, position + 1), 0, 0, 0, 0, 0.0f, "", -1});
    gd::SelectionState.replayBusy = 1;
    gd::RemoteStepPauseStart = Now();
  };
  Message m;
  m.Call(110).Short(5, 1, 1, 1, 1.0f).Short(5, 2, 1, 1, 2.0f);
  Deliver(m.bytes);
  Message later;
  later.Short(6, 1, 1, 1, 1.0f);
  Deliver(later.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(Types(applied_), (std::vector<int>{110}));
  EXPECT_EQ(gd::NetSyncState.readPosition, 65);
  EXPECT_EQ(MemblockExists(4), 1);
  clock_.now += 499;
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1) << "still paused";
  EXPECT_EQ(applied_.size(), 1u);
  clock_.now += 1;
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(Types(applied_), (std::vector<int>{110, 5, 5, 6})) << "the rest, then the next message";
  EXPECT_EQ(gd::SelectionState.replayBusy, 0);
  EXPECT_EQ(gd::NetSyncState.readPosition, 0);
}

TEST_F(NetGame, APauseUntilClearedThatIsNeverClearedEndsAfterThirtySeconds) {
  StartAsClient();
  gn::Hooks().dispatchRemoteCall = [this](int32_t block, int32_t position) {
    applied_.push_back({MemblockWord(block, position + 1), 0, 0, 0, 0, 0.0f, "", -1});
    gd::SelectionState.replayBusy = 1;
    gd::RemoteStepPauseStart = -1;
  };
  Message m;
  m.Call(101).Short(5, 1, 1, 1, 1.0f);
  Deliver(m.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  clock_.now += 29999;
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(applied_.size(), 1u);
  EXPECT_TRUE(reports_.empty());
  clock_.now += 1;
  gn::ReadNetRecords(Now());
  EXPECT_EQ(Types(applied_), (std::vector<int>{101, 5}));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_NE(reports_[0].text.find("never cleared"), std::string::npos);
}

// A replayed move's units may be on their way longer than the ceiling (a
// long path, a slow machine): the pause holds until they arrive, and the
// ceiling counts from the move's last frame. Read on earlier, the next
// record started the next move and left this one's units where they stood.
TEST_F(NetGame, AReplayedMoveHoldsTheReaderUntilItsUnitsArrive) {
  for (const bool arrives : {true, false}) {
    SCOPED_TRACE(arrives ? "the move's end clears the pause" : "the pause outlives the move");
    TearDown();
    SetUp();
    StartAsClient();
    gd::SelectionStateRecord& sel = gd::SelectionState;
    gn::Hooks().dispatchRemoteCall = [&](int32_t block, int32_t position) {
      applied_.push_back({MemblockWord(block, position + 1), 0, 0, 0, 0, 0.0f, "", -1});
      sel.replayBusy = 1;
      gd::RemoteStepPauseStart = -1;
      sel.animationState = 1;  // the move runs
      sel.moveMarkerObject = 500;
      sel.animationValue = 2000.0f;
    };
    Message m;
    m.Call(101).Short(5, 1, 1, 1, 1.0f);
    Deliver(m.bytes);
    EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
    for (int i = 0; i < 6; ++i) {
      clock_.now += 10000;
      EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
    }
    EXPECT_EQ(applied_.size(), 1u) << "read on while the units were on their way";
    EXPECT_TRUE(reports_.empty());
    // The units arrive.
    sel.animationState = 0;
    sel.moveMarkerObject = 0;
    sel.animationValue = 0.0f;
    if (arrives) {
      sel.replayBusy = 0;
      gn::ReadNetRecords(Now());
      EXPECT_EQ(Types(applied_), (std::vector<int>{101, 5}));
      EXPECT_TRUE(reports_.empty());
      continue;
    }
    clock_.now += 29999;
    EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
    EXPECT_EQ(applied_.size(), 1u);
    clock_.now += 1;
    gn::ReadNetRecords(Now());
    EXPECT_EQ(Types(applied_), (std::vector<int>{101, 5}));
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_NE(reports_[0].text.find("never cleared"), std::string::npos);
  }
}

TEST_F(NetGame, TheInformationBoxAndTheShotAnimationHoldAClientsReader) {
  StartAsClient();
  Message m;
  m.Short(5, 1, 1, 1, 1.0f);
  Deliver(m.bytes);
  gd::WindowMode = 101;
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_TRUE(applied_.empty());
  gd::WindowMode = 0;
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(applied_.size(), 1u);
  // The host's reader never pauses.
  TearDown();
  SetUp();
  StartAsHost();
  gd::WindowMode = 101;
  Message k;
  k.Short(97, 0, 0, 1, 5000.0f);
  Deliver(k.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].peerClock, 5000);
}

TEST_F(NetGame, AfterTheStopReadingByteOnlyTheMonthEndsWaitReadsOn) {
  StartAsClient();
  gn::Hooks().dispatchRemoteCall = [this](int32_t block, int32_t position) {
    applied_.push_back({MemblockWord(block, position + 1), 0, 0, 0, 0, 0.0f, "", -1});
    gd::NetSyncState.stopReading = 1;
  };
  Message m;
  m.Call(123).Short(4, 1, 1, 1, 7.0f).Short(1, 0, 0, 1, 1.0f, 100);
  Deliver(m.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(Types(applied_), (std::vector<int>{123}));
  EXPECT_EQ(gn::ReadNetRecords(Now()), 0) << "the tick's reader waits for the month end";
  EXPECT_EQ(applied_.size(), 1u);
  // The month end cleared what the upload fills; its wait now reads the upload.
  EXPECT_EQ(gn::ReadNetRecords(Now(), true), 1);
  EXPECT_EQ(Types(applied_), (std::vector<int>{123, 4, 1}));
}

TEST_F(NetGame, AStepThatRunsTheTickWaitsUntilTheReaderHasReturned) {
  StartAsClient();
  std::vector<std::string> order;
  gn::Hooks().applyControlRecord = [&](int32_t type, int32_t, int32_t, int32_t, float, const char*, int32_t) {
    order.push_back("control " + std::to_string(type));
    if (type == 1012) {
      gn::RunAfterReading([&] {
        order.push_back("battlefield");
        EXPECT_EQ(gn::ReadNetRecords(Now()), 1) << "the step's own tick reads on";
      });
      EXPECT_EQ(gn::ReadNetRecords(Now()), 0) << "never entered twice";
    }
  };
  Message m;
  m.Short(1012, 0, 1, 1, 0.0f).Short(1010, 0, 1, 1, 0.0f);
  Deliver(m.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(order, (std::vector<std::string>{"control 1012", "battlefield", "control 1010"}));
}

TEST_F(NetGame, AnImageOutsideABattleIsConsumedAndIgnored) {
  StartAsClient();
  Deliver({1, 2, 3, 4}, en::kKindImage);
  Message m;
  m.Short(5, 1, 1, 1, 1.0f);
  Deliver(m.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_TRUE(applied_.empty()) << "the image ends the pass";
  EXPECT_EQ(gn::HeightMapCounter(), 0);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(applied_.size(), 1u);
}

// In a battle the host's image messages are its height maps, module slot by
// slot: each goes to the battlefield's check, which alone stores it; a refused
// one is reported and still counts, so the next keeps its slot. Without the
// check nothing is stored.
TEST_F(NetGame, TheHostsHeightMapsGoToTheBattlefieldsCheckSlotBySlot) {
  StartAsClient();
  gd::GameState = 3;
  struct Call {
    int32_t slot, image;
  };
  std::vector<Call> calls;
  gn::Hooks().storeHeightMap = [&](int32_t slot, int32_t image) {
    calls.push_back({slot, image});
    return slot != 1;  // the battlefield refuses the second
  };
  gn::ResetHeightMapCounter();
  for (int k = 0; k < 3; ++k) Deliver({1, 2, 3, 4}, en::kKindImage);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  ASSERT_EQ(calls.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(calls[k].slot, k);
    EXPECT_EQ(calls[k].image, 100);
  }
  EXPECT_EQ(gn::HeightMapCounter(), 3);
  ASSERT_EQ(reports_.size(), 1u) << "the refused one is reported";
  // Without the battlefield's check nothing is stored: refused and reported.
  gn::Hooks().storeHeightMap = nullptr;
  reports_.clear();
  Deliver({1, 2, 3, 4}, en::kKindImage);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(gn::HeightMapCounter(), 4);
  EXPECT_EQ(reports_.size(), 1u);
  gd::GameState = 0;
}

// The host takes no height maps: an image from a client is ignored.
TEST_F(NetGame, TheHostIgnoresAClientsImage) {
  StartAsHost();
  gd::GameState = 3;
  int called = 0;
  gn::Hooks().storeHeightMap = [&](int32_t, int32_t) { return ++called > 0; };
  gn::ResetHeightMapCounter();
  Deliver({1, 2, 3, 4}, en::kKindImage);
  gn::ReadNetRecords(Now());
  EXPECT_EQ(called, 0);
  EXPECT_EQ(gn::HeightMapCounter(), 0);
  gd::GameState = 0;
}

TEST_F(NetGame, TheSenderRowIsFoundByPlatformIdAndOnlyItIsWritten) {
  // The client's lobby wrote 1 and 2: the host (platform id 1) is row 0, not
  // the row whose player number equals the host's engine number.
  StartAsClient();
  gd::NetSyncState.hostPlayer = 2;
  gd::PlayerSlotTable[kHostNation].playerNumber = 2;
  gd::PlayerSlotTable[kClientNation].playerNumber = 1;
  clock_.now = 50000;
  Message k;
  k.Short(97, 0, 0, 1, 7000.0f);
  Deliver(k.bytes);
  gn::ReadNetRecords(Now());
  EXPECT_EQ(gd::PlayerSlotTable[kHostNation].lastHeard, 50000);
  EXPECT_EQ(gd::PlayerSlotTable[kHostNation].firstHeard, 50000);
  EXPECT_EQ(gd::PlayerSlotTable[kHostNation].peerClock, 7000);
  EXPECT_EQ(gd::PlayerSlotTable[kHostNation].peerFirstClock, 7000);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].lastHeard, 0) << "the own row is never the sender's";
  // A keep-alive from a machine with no row writes nothing.
  gd::PlayerSlotTable[kHostNation].platformId = 0;
  const auto before = gd::PlayerSlotTable[kHostNation];
  clock_.now += 1000;
  Deliver(k.bytes);
  EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
  EXPECT_EQ(std::memcmp(&before, &gd::PlayerSlotTable[kHostNation], sizeof before), 0);
  EXPECT_TRUE(reports_.empty()) << "keep-alives are taken from anyone";
}

TEST_F(NetGame, LatencyReportsAreHeldToTheirRangeOnTheHost) {
  StartAsHost();
  struct Case {
    float report;
    int32_t stored;      // the row's reported latency
    int32_t hostLatency; // after the report
    bool refused;
  } cases[] = {
      {1500.0f, 1500, 1500, false},
      {900.0f, 900, 1500, false},  // the host keeps the largest since its last break
      {1e9f, 120000, 100000, false},  // the host's latency rises to one break's worth at most
      {-50.0f, 0, 100000, false},
  };
  for (const Case& c : cases) {
    // One report of a client counts per window of report intervals.
    clock_.now += gn::kBreakWindowReports * gn::kLatencyReportInterval;
    Message m;
    m.Short(99, 0, 0, 1, c.report);
    Deliver(m.bytes);
    gn::ReadNetRecords(Now());
    EXPECT_EQ(gd::PlayerSlotTable[kClientNation].reportedLatency, c.stored) << c.report;
    EXPECT_EQ(gd::MaxLatency, c.hostLatency) << c.report;
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(NetGame, ANotANumberLatencyReportIsRefusedAndChangesNothing) {
  StartAsHost();
  Message ok;
  ok.Short(99, 0, 0, 1, 1500.0f);
  Deliver(ok.bytes);
  gn::ReadNetRecords(Now());
  ASSERT_EQ(gd::MaxLatency, 1500);
  Message m;
  m.Short(99, 0, 0, 1, std::nanf(""));
  Deliver(m.bytes);
  gn::ReadNetRecords(Now());
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].reportedLatency, 1500);
  EXPECT_EQ(gd::MaxLatency, 1500);
  EXPECT_FALSE(reports_.empty()) << "the refusal is reported";
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 0) << "a client that sends one is dropped";
  EXPECT_EQ(gd::NationTable[kClientNation].playerControl, 0);
}

}  // namespace
