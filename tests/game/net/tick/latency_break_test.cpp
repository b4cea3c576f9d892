// A client that reports a high latency again and again: the host takes the
// report as a request for one short break per report interval, and goes on
// serving the other machines while it waits.
#include "game/net/control_records.h"
#include "game/net/orders.h"
#include "game/net/state_upload.h"
#include "tests/game/net/net_game_fixture.h"

namespace {

using namespace nettest;

constexpr int kOtherNation = 5;

class LatencyBreak : public NetGame {
 protected:
  void SetUp() override {
    NetGame::SetUp();
    StartAsHost();
    other_ = JoinClient("Other");
    Slot(kOtherNation, en::NetPlayerIndex(3), 3);
    gd::NationTable[kOtherNation].playerControl = 1;
    gd::PhaseCode = 50;  // the execution: the host breaks for a high latency
    gn::ResetPeerTimeStamps();
    gn::Hooks().wait = [this](int32_t ms) {
      // The break waits in its short steps; the writer's slow-down after a
      // break waits 200 ms for each record it packs.
      // A busy machine: each wait may take longer than asked.
      const int32_t took = ms * stretch_;
      if (ms <= gn::kBreakServiceStep) {
        waited_ += ms;
        stillFor_ += took;
        ++waits_;
      }
      if (sendDuringBreak_) {
        sendDuringBreak_ = false;
        // The other client speaks to the first one through the host.
        other_->SendMessage(3, 2, en::kKindString, {'h', 'i', 0});
      }
      clock_.Sleep(static_cast<uint32_t>(took));
      if (arrivedAt_ == 0 && FirstClientHeardTheOther()) arrivedAt_ = clock_.now;
    };
  }
  void TearDown() override {
    NetGame::TearDown();
    other_.reset();
  }
  bool FirstClientHeardTheOther() const {
    for (const auto& g : peer_->Messages()) {
      if (g.sender == 3) return true;
    }
    return false;
  }
  // A latency report of the first client, as its reader writes it.
  void Report(float latency) {
    Message m;
    m.Short(99, 0, 0, 1, latency);
    Deliver(m.bytes);
  }
  // Runs the tick every 100 ms for `ms` ms.
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      clock_.now += 100;
      gn::RunNetTick();
    }
  }

  std::unique_ptr<Machine> other_;
  int32_t waited_ = 0;    // asked for in the breaks
  int32_t stillFor_ = 0;  // by the clock, in the breaks
  int32_t stretch_ = 1;
  int waits_ = 0;
  bool sendDuringBreak_ = false;
  uint32_t arrivedAt_ = 0;
};

TEST_F(LatencyBreak, TenReportsInASecondBreakOnceAndTheOthersAreServedMeanwhile) {
  sendDuringBreak_ = true;
  const uint32_t start = clock_.now;
  for (int i = 0; i < 10; ++i) Report(150000.0f);
  Run(100);
  const uint32_t breakEnd = clock_.now;
  ASSERT_EQ(breaks_.size(), 1u);
  EXPECT_EQ(waited_, 10000) << "one break, of the longest a break may be";
  EXPECT_GT(waits_, 1) << "the break waits in steps";
  EXPECT_NE(arrivedAt_, 0u) << "the other client's message was not passed on during the break";
  EXPECT_LT(arrivedAt_, breakEnd);
  EXPECT_LE(arrivedAt_ - start, 100u + 2 * static_cast<uint32_t>(gn::kBreakServiceStep));
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].reportedLatency, 120000) << "the report itself is kept";
  // Ten more in the next second, within the client's report interval: no break.
  for (int i = 0; i < 10; ++i) {
    Report(150000.0f);
    Run(100);
  }
  Run(2000);
  EXPECT_EQ(breaks_.size(), 1u);
  EXPECT_EQ(waited_, 10000);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 2) << "the client stays in the game";
  EXPECT_EQ(gd::PlayerSlotTable[kOtherNation].platformId, 3);
}

// One report counts per client and window of report intervals: the first
// client's next window, or another client meanwhile, may ask for one break each.
TEST_F(LatencyBreak, EachClientMayAskForOneBreakPerWindowOfReportIntervals) {
  Report(100000.0f);
  Run(100);
  ASSERT_EQ(breaks_.size(), 1u);
  const uint32_t firstTaken = clock_.now - 10000;  // the clock when the report was read
  // The other client asks too.
  Message m;
  m.Short(99, 0, 0, 1, 100000.0f);
  other_->SendMessage(3, 1, en::kKindMemblock, m.bytes);
  Run(100);
  EXPECT_EQ(breaks_.size(), 2u);
  // The first client again before its window is over: nothing.
  const auto window = static_cast<uint32_t>(gn::kBreakWindowReports * gn::kLatencyReportInterval);
  while (clock_.now - firstTaken < window - 200) {
    Report(100000.0f);
    Run(100);
  }
  EXPECT_EQ(breaks_.size(), 2u);
  Run(300);
  Report(100000.0f);
  Run(100);
  EXPECT_EQ(breaks_.size(), 3u);
  EXPECT_EQ(waited_, 30000);
}

// The break is measured by the clock: on a machine whose every wait takes
// two and a half times as long as asked, a break still ends after 10 s, and a
// client that reports once a second for a minute keeps the host still for one
// break only, while the other client's message goes through meanwhile.
TEST_F(LatencyBreak, ABreakEndsByTheClockAndOneReportASecondStallsTheHostOnce) {
  stretch_ = 2;  // 20 ms asked, 40 ms taken
  sendDuringBreak_ = true;
  const uint32_t start = clock_.now;
  while (clock_.now - start < 60000) {
    Report(150000.0f);
    Run(1000);
  }
  EXPECT_EQ(breaks_.size(), 1u);
  EXPECT_GE(stillFor_, 10000);
  EXPECT_LE(stillFor_, 10000 + 2 * gn::kBreakServiceStep) << "the break outlasted its 10 s";
  EXPECT_LT(waited_, 10000) << "the steps asked for less than the break, the clock ended it";
  EXPECT_NE(arrivedAt_, 0u) << "the other client's message was not passed on during the break";
  EXPECT_LE(arrivedAt_ - start, 1000u + 2 * gn::kBreakServiceStep * 2);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 2) << "the client stays in the game";
  EXPECT_EQ(gd::PlayerSlotTable[kOtherNation].platformId, 3);
}

// ---- Other requests a client repeats ----------------------------------------

// The records of one type that a machine received as memory blocks: (field, value) of each.
std::vector<std::pair<int32_t, int32_t>> RecordsOf(Machine& m, int32_t type) {
  m.Service();
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const auto& g : m.Messages()) {
    en::NetMessage message;
    if (!en::ParseNetMessage(g.body.data(), g.body.size(), message) || message.kind != en::kKindMemblock) continue;
    size_t at = 0;
    while (at + 3 <= message.data.size()) {
      gn::DecodedRecord d;
      const auto* bytes = message.data.data() + at;
      if (!gn::TakeRecordApart(bytes, static_cast<int32_t>(message.data.size() - at), d).empty() || d.length <= 0)
        break;
      if (d.type == type) out.push_back({d.field, d.integer});
      at += static_cast<size_t>(d.length);
    }
  }
  return out;
}

class RepeatedRequests : public LatencyBreak {
 protected:
  void SetUp() override {
    LatencyBreak::SetUp();
    gn::Hooks().applyStateCategory = gn::ApplyStateCategory;
    gn::Hooks().applyControlRecord = gn::ApplyControlRecord;
    gn::StateHooksRecord() = {};
    gn::StateHooksRecord().applyNationOrderRecord = gn::ApplyNationOrderRecord;
    gn::OrderUploadHooksRecord() = {};
    gn::OrderUploadHooksRecord().showAnnouncement = [this](const std::string&) { ++announcements_; };
    gn::OrderUploadHooksRecord().playAnnouncementSound = [] {};
    gn::ControlHooksRecord() = {};
    gn::ControlHooksRecord().saveGameForPeer = [this](int32_t counter) {
      ++saves_;
      gd::SaveCounter = counter + 1;  // as the save does
      return true;
    };
    gn::ResetControlRecords();
    gd::ResetAllOrders();
    gd::TurnYear = 1941;
    gd::TurnMonth = 3;
  }
  void TearDown() override {
    gn::StateHooksRecord() = {};
    gn::OrderUploadHooksRecord() = {};
    gn::ControlHooksRecord() = {};
    gn::ResetControlRecords();
    gd::ResetAllOrders();
    gd::SaveCounter = 0;
    LatencyBreak::TearDown();
  }
  // Runs the tick until the other client's message has reached the first
  // client through the host, at most `ms` ms; the time it took.
  uint32_t UntilTheOtherIsPassedOn(int ms) {
    const uint32_t start = clock_.now;
    for (int t = 0; t < ms && !FirstClientHeardTheOther(); t += 100) {
      gn::RunNetTick();
      clock_.Sleep(100);  // the clients run meanwhile
    }
    return clock_.now - start;
  }

  int announcements_ = 0;
  int saves_ = 0;
};

// One message that switches the main offensive on and off six times: one
// announcement (4 s) and one relay to the other machines, not six; the host
// keeps passing the other client's messages on meanwhile.
TEST_F(RepeatedRequests, AMainOffensiveSwitchedOnAndOffIsAnnouncedAndRelayedOnce) {
  gd::PhaseCode = 1;
  gd::RelationTable[kClientNation][kHostNation] = gd::RelationTable[kHostNation][kClientNation] = 1;
  Message m;
  for (int i = 0; i < 6; ++i) {
    m.Short(29, kClientNation, 1, 1, 26.0f, 0, 0);
    m.Short(29, kClientNation, 2, 1, 50.0f, 0, 0);
    m.Short(29, kClientNation, 3, 1, 7.0f, 0, 0);
    m.Short(29, kClientNation, 3, 1, 0.0f, 0, 0);
  }
  sendDuringBreak_ = true;
  const uint32_t start = clock_.now;
  Deliver(m.bytes);
  Run(100);
  const uint32_t still = clock_.now - start;
  EXPECT_EQ(announcements_, 1);
  EXPECT_LE(still, 4000u + 200u) << "the host stood still for more than one announcement";
  EXPECT_NE(arrivedAt_, 0u) << "the other client's message was not passed on during the announcement";
  EXPECT_LE(arrivedAt_ - start, 1000u);
  UntilTheOtherIsPassedOn(1000);
  EXPECT_EQ(RecordsOf(*other_, 29), (std::vector<std::pair<int32_t, int32_t>>{{1, 26}, {2, 50}, {3, 7}}))
      << "one relay of the offensive";
  EXPECT_EQ(gd::NationOrderTable[kClientNation].offensives[0].orderNumber, 0) << "the last value stands";
  // The next turn may announce it again.
  ++gd::TurnMonth;
  Deliver(m.bytes);
  Run(100);
  EXPECT_EQ(announcements_, 2);
}

// Ten "game saved" records with counters from the future save nothing and
// leave the counter; the next counter saves once and is relayed once; a
// second save in the same month is refused. The host keeps answering.
TEST_F(RepeatedRequests, SavesFromTheFutureAndRepeatedSavesDoNotSaveTheHost) {
  gd::PhaseCode = 5;
  gd::SaveCounter = 5;
  auto save = [](int32_t counter) {
    Message m;
    m.Short(1007, 0, 1, 1, static_cast<float>(kClientNation));
    m.Short(1007, 0, 2, 1, static_cast<float>(counter));
    return m.bytes;
  };
  std::vector<uint8_t> burst;
  for (int32_t counter : {6, 7, 8, 9, 10, 11, 12, 13, 14, 999999}) {
    const auto one = save(counter);
    burst.insert(burst.end(), one.begin(), one.end());
  }
  const uint32_t start = clock_.now;
  Deliver(burst);
  other_->SendMessage(3, 2, en::kKindString, {'h', 'i', 0});
  Run(100);
  EXPECT_EQ(saves_, 0);
  EXPECT_EQ(gd::SaveCounter, 5);
  UntilTheOtherIsPassedOn(1000);
  EXPECT_TRUE(FirstClientHeardTheOther()) << "the host did not pass the other client's message on";
  EXPECT_LE(clock_.now - start, 1000u);

  // The next save: once, relayed once, even when it comes three times.
  burst = save(5);
  for (int i = 0; i < 2; ++i) {
    const auto one = save(5);
    burst.insert(burst.end(), one.begin(), one.end());
  }
  Deliver(burst);
  Run(200);
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(gd::SaveCounter, 6);
  // Another save in the same month, with the right counter: refused.
  Deliver(save(6));
  Run(200);
  EXPECT_EQ(saves_, 1);
  EXPECT_EQ(gd::SaveCounter, 6);
  UntilTheOtherIsPassedOn(200);
  EXPECT_EQ(RecordsOf(*other_, 1007), (std::vector<std::pair<int32_t, int32_t>>{{1, kClientNation}, {2, 5}}));
  // The next month the client may save again.
  ++gd::TurnMonth;
  Deliver(save(6));
  Run(200);
  EXPECT_EQ(saves_, 2);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].platformId, 2) << "the client stays in the game";
}

}  // namespace
