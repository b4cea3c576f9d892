// A client that floods the host with records the host refuses: one message of
// 200,000 order records (2.6 MB) in every way the host refuses them. The
// host's loop reads the other client's message in the same step, the data log
// gets a bounded number of lines, and the flooding client is dropped as a
// broken peer.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "orders_fixture.h"

namespace {

using namespace orderstest;
using gd::NationOrders;
namespace en = engine::net;

constexpr int kOtherNation = 5;
constexpr uint32_t kOtherId = 3;
constexpr int kFlood = 200000;

class RefusedFlood : public OrdersGame {
 protected:
  void SetUp() override {
    OrdersGame::SetUp();
    BeHost();
    StartAsHost();  // the peer machine plays kClientNation, as engine player 2
    other_ = JoinClient("Other");
    Slot(kOtherNation, en::NetPlayerIndex(kOtherId), static_cast<int32_t>(kOtherId));
    gd::NationTable[kOtherNation].playerControl = 1;
    gd::PhaseCode = 13;
    Heard();
  }
  void TearDown() override {
    other_.reset();
    OrdersGame::TearDown();
  }
  // The same order record, many times over.
  static std::vector<uint8_t> Flood(int nation, int part, int field, float value, int count = kFlood) {
    nettest::Message m;
    m.bytes.reserve(static_cast<size_t>(count) * 13);
    for (int i = 0; i < count; ++i) m.Short(29, nation, field, 1, value, part, i % 250);
    return m.bytes;
  }
  // The other client's keep-alive with its clock.
  void OtherKeepAlive(float clock) {
    other_->SendMessage(kOtherId, 1, en::kKindMemblock, nettest::Message().Short(97, 0, 0, 1, clock).bytes);
  }
  int Lines(const std::string& part) const {
    int n = 0;
    for (const auto& r : reports_) n += (r.text + r.key).find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  std::unique_ptr<nettest::Machine> other_;
};

TEST_F(RefusedFlood, TheHostReadsOnTheLogStaysShortAndTheSenderIsDropped) {
  const struct {
    const char* what;
    std::function<void()> arrange;
    int nation, part, field;
    float value;
    int mostLines;     // in the data log for the whole flood
  } cases[] = {
      // Refused by the orders' applier: a line each, until the budget is spent.
      {"a move of a million units", [] {}, kClientNation, 1, 2, 1e6f, gn::kRefusalLinesPerMessage + 2},
      {"moves in the execution phases", [] { gd::PhaseCode = 30; }, kClientNation, 1, 3, 5.0f,
       gn::kRefusalLinesPerMessage + 2},
      {"moves after the done record", [] { gd::PlayerSlotTable[kClientNation].orderFileDue = 1; }, kClientNation, 1,
       3, 5.0f, gn::kRefusalLinesPerMessage + 2},
      // Refused by the reader: the first one ends the message.
      {"moves for the host's nation", [] {}, kHostNation, 1, 3, 5.0f, 1},
      {"moves from past the provinces", [] {}, kClientNation, 1, 3, 160.0f, 1},
  };
  float keepAlive = 100.0f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gd::PhaseCode = 13;
    gd::PlayerSlotTable[kClientNation].orderFileDue = 0;
    c.arrange();
    const std::vector<NationOrders> rows(std::begin(gd::NationOrderTable), std::end(gd::NationOrderTable));
    reports_.clear();
    dropped_.clear();
    Deliver(Flood(c.nation, c.part, c.field, c.value));
    keepAlive += 1.0f;
    OtherKeepAlive(keepAlive);
    // One step of the host's loop reads both messages.
    EXPECT_EQ(gn::ReadNetRecords(Now()), 1);
    EXPECT_EQ(gd::PlayerSlotTable[kOtherNation].peerClock, static_cast<int32_t>(keepAlive));
    EXPECT_LE(static_cast<int>(reports_.size()), c.mostLines);
    EXPECT_GE(reports_.size(), 1u);
    EXPECT_EQ(dropped_, std::vector<int32_t>{kClientNation});
    EXPECT_EQ(std::memcmp(rows.data(), gd::NationOrderTable, sizeof gd::NationOrderTable), 0);
    // Each case starts with fresh counts, as after a drop.
    gn::RefreshNetSenders();
  }
}

// As many refused records as a message of the game can hold is a fault of the
// sender's, not an attack: it stays, and the lines past the message's budget
// are told in one line. One more and it is dropped.
TEST_F(RefusedFlood, AMessageIsBrokenOnlyPastTheRecordsAMessageCanHold) {
  const struct {
    int records;
    bool dropped;
  } cases[] = {{gn::kMostRecordsInAMessage, false}, {gn::kMostRecordsInAMessage + 1, true}};
  gd::PhaseCode = 30;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    reports_.clear();
    dropped_.clear();
    Deliver(Flood(kClientNation, 1, 3, 5.0f, c.records));
    gn::ReadNetRecords(Now());
    EXPECT_EQ(dropped_.size(), c.dropped ? 1u : 0u);
    EXPECT_EQ(Lines("order phases"), gn::kRefusalLinesPerMessage);
    EXPECT_EQ(Lines("broken peer"), c.dropped ? 1 : 0);
    const int held = c.records - gn::kRefusalLinesPerMessage;
    EXPECT_EQ(Lines(std::to_string(held) + " more lines of this message"), 1);
    gn::RefreshNetSenders();
  }
}

// Many small messages with a refused record each: at most the minute's lines;
// the rest are counted and told in one line once the minute is over.
TEST_F(RefusedFlood, ASendersLinesAreLimitedPerMinuteAndTheRestCounted) {
  gd::PhaseCode = 30;
  const int messages = 100;
  for (int i = 0; i < messages; ++i) {
    Deliver(Flood(kClientNation, 1, 3, 5.0f, 1));
    gn::ReadNetRecords(Now());
  }
  EXPECT_EQ(static_cast<int>(reports_.size()), gn::kRefusalLinesPerMinute);
  EXPECT_TRUE(dropped_.empty());
  // A minute on, the next step of the loop tells the rest.
  clock_.now += gn::kRefusalMinute;
  gn::ReadNetRecords(Now());
  ASSERT_EQ(static_cast<int>(reports_.size()), gn::kRefusalLinesPerMinute + 1);
  EXPECT_EQ(reports_.back().text.find(std::to_string(messages - gn::kRefusalLinesPerMinute) + " more refused"), 0u)
      << reports_.back().text;
  // And the new minute has its lines again.
  Deliver(Flood(kClientNation, 1, 3, 5.0f, 1));
  gn::ReadNetRecords(Now());
  EXPECT_EQ(static_cast<int>(reports_.size()), gn::kRefusalLinesPerMinute + 2);
  EXPECT_NE(reports_.back().text.find("order phases"), std::string::npos);
}

// Lines that a message causes in other handlers than the reader's (here a
// state category's applier that reports every record it is given) count against the
// sender's budget too; they are no refusals of the reader's, so the sender
// stays. Lines outside a message are not limited.
TEST_F(RefusedFlood, LinesFromAnyHandlerOfTheMessageCountAgainstItsSender) {
  gn::Hooks().applyStateCategory = [](int32_t category, int32_t index, int32_t, int32_t, int32_t, int32_t, float,
                                      const char*) {
    platform::ReportDataError("elsewhere", index, "category " + std::to_string(category), "not taken");
  };
  nettest::Message m;
  for (int i = 0; i < 100; ++i) m.Short(29, kClientNation, 3, 1, 5.0f, 1, i);
  Deliver(m.bytes);
  OtherKeepAlive(77.0f);
  gn::ReadNetRecords(Now());
  EXPECT_EQ(gd::PlayerSlotTable[kOtherNation].peerClock, 77);
  EXPECT_EQ(Lines("not taken"), gn::kRefusalLinesPerMessage);
  EXPECT_EQ(Lines(std::to_string(100 - gn::kRefusalLinesPerMessage) + " more lines of this message"), 1);
  EXPECT_TRUE(dropped_.empty());
  reports_.clear();
  for (int i = 0; i < 50; ++i) platform::ReportDataError("a.xml", i, "key", "a data file's line");
  EXPECT_EQ(reports_.size(), 50u);
}

}  // namespace
