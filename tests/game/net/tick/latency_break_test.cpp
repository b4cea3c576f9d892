// A client that reports a high latency again and again: the host takes the
// report as a request for one short break per report interval, and goes on
// serving the other machines while it waits.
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

}  // namespace
