// The network hand-over from order entry to execution: the host waits for
// every player, writes the remote nations' order files and sends its start
// message three times; the client starts once; on both machines the nations
// without a network player become computer nations.
#include "engine/commands/net.h"
#include "game/net/control_records.h"
#include "orders_fixture.h"
#include "platform/fs.h"

namespace {

using namespace orderstest;
using gd::NationOrders;

// Runs the real hand-over with its services watched: leaving order entry, drawing frames and
// holding the link are recorded, while the wait, the network tick and the reset of the time stamps
// are the game's own functions.
class HandOver : public OrdersGame {
 protected:
  void SetUp() override {
    OrdersGame::SetUp();
    gd::TurnHandOverServices s;
    s.leaveOrderEntry = [this] { ++starts_; };
    s.sendStartExecution = [] { gn::SendNetRecord(0, gn::kControlStartExecution, 0, 0, 0, 1, 0, 0.0f, ""); };
    s.renderFrame = [this] { ++handOverFrames_; };
    s.wait = gn::NetWait;
    s.netTick = gn::RunNetTick;
    s.resetPeerTimeStamps = gn::ResetPeerTimeStamps;
    s.holdNetLink = [this](bool on) { holds_.push_back(on); };
    gd::SetTurnHandOverServices(s);
    // Messages and starts are counted apart, because a client hears the start three times and must
    // act on it once.
    gn::ControlHooksRecord().startTurnExecution = [this] {
      ++startMessages_;
      gd::StartTurnExecution();
    };
    // Order files stay on disk between tests, so old ones are deleted; a file found later was
    // written by the test itself.
    for (int32_t nation = 0; nation < gd::kMajorCount; ++nation) {
      const std::string path = gd::OrderFilePath(nation);
      if (platform::fs::IsFile(path)) platform::fs::DeleteFile(path);
    }
    // Nation 5 was human but has no network player; nation 6 gives no orders.
    gd::NationTable[5].playerControl = 1;
    gd::NationTable[6].playerControl = -1;
  }
  void TearDown() override {
    gn::ControlHooksRecord() = {};
    OrdersGame::TearDown();
  }
  // The client's upload as the host receives it.
  std::vector<uint8_t> ClientUpload() {
    // Client and host share one set of globals here, so this machine turns client for the upload
    // and then gets its host flag and nation back. The client's row stays filled, which the caller
    // has to undo before the records arrive.
    const uint8_t host = gd::NetworkHost;
    const int32_t turn = gd::TurnNation;
    gd::NetworkHost = 0;
    gd::TurnNation = kClientNation;
    FillClientRow();
    gn::UploadNationData();
    gd::NetworkHost = host;
    gd::TurnNation = turn;
    return TakeQueued();
  }
  // Counts records rather than messages, since several start records may travel in one message.
  static int CountStartMessages(const std::vector<std::vector<uint8_t>>& messages) {
    int count = 0;
    for (const auto& m : messages)
      for (const auto& r : Records(m))
        if (r.type == gn::kControlStartExecution && r.field == 1 && r.integer == 0) ++count;
    return count;
  }
  void ExpectComputerNations() {
    // SetUp gave nation 5 a 1, so a 0 shows that the hand-over changed it.
    EXPECT_EQ(gd::NationTable[5].playerControl, 0) << "no network player: the computer plays it";
    EXPECT_EQ(gd::NationTable[6].playerControl, -1);
    EXPECT_EQ(gd::NationTable[kHostNation].playerControl, 1);
    EXPECT_EQ(gd::NationTable[kClientNation].playerControl, 1);
  }

  int starts_ = 0;
  int startMessages_ = 0;
  int handOverFrames_ = 0;
  // The calls in their order: {true, false} is one hold followed by one release.
  std::vector<bool> holds_;
};

TEST_F(HandOver, TheHostWaitsForEveryPlayerThenWritesTheirOrderFilesAndStartsTheClients) {
  StartAsHost();
  gd::PhaseCode = 14;
  const auto upload = ClientUpload();
  // Copied before the row is reset, so that what the host later finds in the row must have come
  // through the records.
  const NationOrders sent = gd::NationOrderTable[kClientNation];
  gd::ResetNationOrders(kClientNation);

  // The client has not finished: nothing happens.
  gd::EndOrderEntry(0, 0);
  EXPECT_FALSE(platform::fs::IsFile(gd::OrderFilePath(kClientNation)));
  EXPECT_EQ(starts_, 0);
  EXPECT_EQ(gd::PhaseCode, 14);
  EXPECT_EQ(CountStartMessages(Received()), 0);

  // Its orders and its done record arrive.
  gn::NetSender client;
  // Read from the row, because StartAsHost took the number from the engine's index for that
  // player.
  client.number = gd::PlayerSlotTable[kClientNation].playerNumber;
  client.platformId = 2;
  client.row = kClientNation;
  client.role = gn::SenderRole::Client;
  Walk(upload, client);
  ASSERT_EQ(gd::PlayerSlotTable[kClientNation].ready, 1);
  // The orders are in and their file is still to be written; the hand-over writes it and clears
  // this mark.
  ASSERT_EQ(gd::PlayerSlotTable[kClientNation].orderFileDue, 1);
  // The fake clock moves with each wait, so three waits of 200 ms must add up to at least 600.
  const int32_t before = Now();
  gd::EndOrderEntry(0, 0);
  EXPECT_EQ(starts_, 1);
  EXPECT_EQ(gd::PhaseCode, 50);
  EXPECT_EQ(gd::PlayerSlotTable[kClientNation].orderFileDue, 0);
  EXPECT_EQ(handOverFrames_, 3);
  EXPECT_GE(Now() - before, 600) << "200 ms after each start message";
  EXPECT_EQ(gd::NetSyncState.sendingRun, 0);
  EXPECT_EQ(gd::NetSyncState.guaranteedSend, 1);
  EXPECT_EQ(CountStartMessages(Received()), 3);
  EXPECT_EQ(holds_, (std::vector<bool>{true, false})) << "the link is held through the turn's load";
  ExpectComputerNations();
  for (const auto& slot : gd::PlayerSlotTable) {
    EXPECT_EQ(slot.lastHeard, Now());
    EXPECT_EQ(slot.firstHeard, 0);
  }

  // The order file holds the row's travelling fields; the execution read it.
  const NationOrders executed = gd::NationOrderTable[kClientNation];
  // The row is emptied and filled again from the file; if it equals the copy, the execution had
  // worked on the file's contents.
  gd::ResetNationOrders(kClientNation);
  ASSERT_TRUE(gd::ReadOrderFile(kClientNation));
  const NationOrders& file = gd::NationOrderTable[kClientNation];
  EXPECT_EQ(std::memcmp(&executed, &file, sizeof file), 0);
  EXPECT_EQ(file.offensives[0].province, sent.offensives[0].province);
  EXPECT_EQ(file.offensives[0].orderNumber, sent.offensives[0].orderNumber);
  const gd::MoveOrder& m = file.moves[1];
  const gd::MoveOrder& s = sent.moves[1];
  // Moves are compared by the fields that travel, since costOil and phase are not sent and may
  // differ from the client's row.
  EXPECT_EQ(std::vector<int32_t>({m.count, m.fromProvince, m.fromSide, m.fromSlot, m.fromCarrierSlot, m.toProvince,
                                  m.toSide, m.toSlot, m.toCarrierSlot, m.moveDone, m.keepTarget, m.orderNumber}),
            std::vector<int32_t>({s.count, s.fromProvince, s.fromSide, s.fromSlot, s.fromCarrierSlot, s.toProvince,
                                  s.toSide, s.toSlot, s.toCarrierSlot, s.moveDone, s.keepTarget, s.orderNumber}));
  EXPECT_EQ(file.moves[0].fromProvince, -1) << "the move not given did not travel";
  // Entries of these three parts travel in full, so they can be compared whole.
  EXPECT_EQ(std::memcmp(&file.research[0], &sent.research[0], sizeof(gd::ResearchOrder)), 0);
  EXPECT_EQ(std::memcmp(&file.production[0], &sent.production[0], sizeof(gd::ProductionOrder)), 0);
  EXPECT_EQ(std::memcmp(&file.politics[0], &sent.politics[0], sizeof(gd::PoliticsOrder)), 0);
  EXPECT_TRUE(dropped_.empty());
}

TEST_F(HandOver, TheClientStartsOnceOnTheHostsThreeStartMessagesAndReadsNoOrderFiles) {
  StartAsClient();
  gd::PhaseCode = 14;
  // An order file of the host's nation is on this machine too: the client does not read it.
  gd::NationOrderTable[kHostNation].research[0] = {3, 0, 2, 4, 100, 9};
  ASSERT_TRUE(gd::WriteOrderFile(kHostNation));

  // Finishing starts nothing on a client, whether the host's row is ready or not.
  for (uint8_t ready : {0, 1}) {
    gd::PlayerSlotTable[kHostNation].ready = ready;
    gd::EndOrderEntry(0, 0);
    EXPECT_EQ(starts_, 0);
    EXPECT_EQ(gd::PhaseCode, 14);
    // Nothing is queued either: a client that finishes here does not send a start of its own.
    EXPECT_EQ(gn::NetOutputBuffer.mainUsed, 0);
  }
  // Back to 0, so the 1 expected below has to come from the start messages.
  gd::PlayerSlotTable[kHostNation].ready = 0;

  // All three start records go in one message, through the transport and the reader.
  nettest::Message m;
  for (int i = 0; i < 3; ++i) m.Short(gn::kControlStartExecution, 0, 1, 1, 0.0f);
  Deliver(m.bytes);
  gn::ReadNetRecords(Now());
  EXPECT_EQ(startMessages_, 3);
  EXPECT_EQ(starts_, 1) << "the client starts the execution once";
  EXPECT_EQ(gd::PhaseCode, 50);
  EXPECT_EQ(gd::PlayerSlotTable[kHostNation].ready, 1);
  // The file holds level 4, and the row held it too; -1 is the level of an emptied row, so the row
  // was reset and the file left unread.
  EXPECT_EQ(gd::NationOrderTable[kHostNation].research[0].level, -1);
  ExpectComputerNations();
  EXPECT_EQ(leftGame_, 0);
}

TEST_F(HandOver, OutsideANetworkGameTheExecutionReadsEveryOrderFileAndKeepsTheHumanNations) {
  gd::NetworkGame = 0;
  gd::PhaseCode = 14;
  gd::NationOrderTable[5].research[0] = {3, 0, 2, 4, 100, 9};
  ASSERT_TRUE(gd::WriteOrderFile(5));
  // With the row emptied, the level 4 expected below has to come from the file.
  gd::ResetNationOrders(5);
  gd::StartTurnExecution();
  EXPECT_EQ(gd::PhaseCode, 50);
  EXPECT_EQ(gd::NationOrderTable[5].research[0].level, 4);
  // In a network game nation 5 would become a computer nation, as it has no player row; here it
  // stays human.
  EXPECT_EQ(gd::NationTable[5].playerControl, 1);
}

}  // namespace
