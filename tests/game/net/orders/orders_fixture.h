#pragma once
// A nation's orders between the host (nation 0) and a client (nation 3) on
// the null network with the sample scenario's tables: the real applier
// behind the reader, messages taken from the writer's buffer or from what the
// other machine received, and the announcement's text, sound and waits
// recorded.
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/memblock.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/net/orders.h"
#include "upload_fixture.h"

namespace orderstest {

namespace gd = game::data;
namespace gn = game::net;

class OrdersGame : public nettest::UploadGame {
 protected:
  void SetUp() override {
    UploadGame::SetUp();
    gn::StateHooksRecord().applyNationOrderRecord = gn::ApplyNationOrderRecord;
    gn::OrderUploadHooksRecord() = {};
    gn::OrderUploadHooksRecord().showAnnouncement = [this](const std::string& text) { shown_.push_back(text); };
    gn::OrderUploadHooksRecord().playAnnouncementSound = [this] { ++sounds_; };
    gn::Hooks().wait = [this](int32_t ms) {
      waited_ += ms;
      clock_.Sleep(static_cast<uint32_t>(ms));
    };
    gn::Hooks().dropPeer = [this](int32_t row, const std::string&) { dropped_.push_back(row); };
    gn::Hooks().leaveHost = [this](const std::string&) { ++leftHost_; };
    gd::ResetAllOrders();
    gd::Language = 0;
    host_.number = 1;
    host_.platformId = 1;
    host_.row = kHostNation;
    host_.role = gn::SenderRole::Host;
    client_.number = 2;
    client_.platformId = 2;
    client_.row = kClientNation;
    client_.role = gn::SenderRole::Client;
  }
  void TearDown() override {
    gn::OrderUploadHooksRecord() = {};
    gd::SetTurnHandOverServices({});
    gd::ResetAllOrders();
    gd::Language = 0;
    UploadGame::TearDown();
  }

  // The records queued on this machine so far, as one message; the buffer is emptied.
  std::vector<uint8_t> TakeQueued() {
    std::vector<uint8_t> bytes;
    if (MemblockExists(gn::kMainBlock) && gn::NetOutputBuffer.mainUsed > 0) {
      const auto* p = reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock));
      bytes.assign(p, p + gn::NetOutputBuffer.mainUsed);
    }
    gn::ClearNetBuffers();
    return bytes;
  }
  // A message read as sent by that machine, through the reader and its handlers.
  void Walk(const std::vector<uint8_t>& bytes, const gn::NetSender& sender) {
    if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
    MakeMemblock(gn::kReadBlock, bytes.empty() ? 1 : static_cast<int32_t>(bytes.size()));
    if (!bytes.empty())
      std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), bytes.data(), bytes.size());
    gd::NetSyncState.readPosition = 0;
    while (gn::WalkNetMessage(sender, Now()) == 1) gd::NetSyncState.stopReading = 0;
    gd::NetSyncState.readPosition = 0;
    if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
  }
  // The records of a message taken apart.
  static std::vector<gn::DecodedRecord> Records(const std::vector<uint8_t>& bytes) {
    std::vector<gn::DecodedRecord> out;
    size_t at = 0;
    while (at + 3 <= bytes.size()) {
      gn::DecodedRecord d;
      const std::string error = gn::TakeRecordApart(bytes.data() + at, static_cast<int32_t>(bytes.size() - at), d);
      if (!error.empty() || d.length <= 0) break;
      out.push_back(d);
      at += static_cast<size_t>(d.length);
    }
    return out;
  }
  // Every machine was heard just now.
  void Heard() {
    for (auto& slot : gd::PlayerSlotTable) slot.lastHeard = Now();
    gn::NoteHostHeard(Now());
    gn::ResetNetTick();
  }
  // This machine plays the host of nation 0 with the client of nation 3.
  void BeHost() {
    gd::NetworkGame = 1;
    gd::NetworkHost = 1;
    gd::TurnNation = gd::PlayerNation = kHostNation;
    gd::NetSyncState.hostPlayer = 1;
    Slot(kHostNation, 1, 1);
    Slot(kClientNation, 2, 2);
    gd::NationTable[kHostNation].playerControl = 1;
    gd::NationTable[kClientNation].playerControl = 1;
    Heard();
  }
  // This machine plays the client of nation 3.
  void BeClient() {
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    gd::TurnNation = gd::PlayerNation = kClientNation;
    gd::NetSyncState.hostPlayer = 1;
    Slot(kHostNation, 1, 1);
    Slot(kClientNation, 2, 2);
    gd::NationTable[kHostNation].playerControl = 1;
    gd::NationTable[kClientNation].playerControl = 1;
    Heard();
  }
  // The reader's current sender becomes this one (a record of a part nobody reads).
  void SetSender(const gn::NetSender& sender) {
    const int32_t nation = sender.role == gn::SenderRole::Host ? kHostNation : sender.row;
    Walk(nettest::Message().Short(29, nation, 1, 1, 0.0f, 7, 0).bytes, sender);
  }
  // A client's row with one order of each kind and a move not yet given.
  static void FillClientRow() {
    gd::NationOrders& row = gd::NationOrderTable[kClientNation];
    row.offensives[0] = {26, 50, 1};
    row.moves[0] = {12, 0, 4, -1, 13, 1, 2, -1, 3, 9, 0, 0, 0, 4};  // state 0: not given
    row.moves[1] = {12, 0, 5, 2, 27, 1, 6, gd::kCarrierNotChosen, 4, 11, 1, 1, 2, 5};
    row.research[0] = {7, 0, 3, 2, 120, 3};
    row.production[0] = {8, 0, 41, 2, 90, 4};
    row.politics[0] = {14, 1, 3, 2, 5, 30, 6, 7, 2, 75, 3, 5};
  }

  gn::NetSender host_, client_;
  std::vector<std::string> shown_;
  int sounds_ = 0;
  int32_t waited_ = 0;
  std::vector<int32_t> dropped_;
  int leftHost_ = 0;
};

}  // namespace orderstest
