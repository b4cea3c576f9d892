/*
 * Runs one machine of a network game inside a test, with the machine at the other end played by
 * hand. SetUp starts the engine modules, replaces the transport and the clock, and points the
 * game's hooks at recorders; StartAsHost or StartAsClient then opens the session and fills the
 * player rows. A test builds record bytes with Message, hands them over through Deliver, lets the
 * game read them, and checks what the hooks recorded or what Received returns. The game's tables
 * are globals, so they are reset both before and after a test.
 */
#pragma once
// A network game on the null network: the engine's memory-block and network
// modules run for real, the test plays the other machine by hand (a client of
// this host, or the host of this client), and the clock is fake.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/data_error.h"
#include "platform/net/transport.h"
#include "tests/engine/net/null_machines.h"
#include "tests/engine/net/start_net_modules.h"

namespace nettest {

namespace gd = game::data;
namespace gn = game::net;

// Bytes of one message, record by record, little-endian as on the wire.
struct Message {
  std::vector<uint8_t> bytes;
  // Three bytes open a record: the addressee, then the type with its low byte first. Type 29 for
  // addressee 0 gives 00 1D 00.
  void Head(int type, int addressee = 0) {
    bytes.push_back(static_cast<uint8_t>(addressee));
    bytes.push_back(static_cast<uint8_t>(type & 0xFF));
    bytes.push_back(static_cast<uint8_t>(type >> 8));
  }
  void Float(float f) {
    uint8_t b[4];
    // The bytes are copied as they lie in memory, so the wire's order holds on a little-endian
    // machine.
    std::memcpy(b, &f, 4);
    bytes.insert(bytes.end(), b, b + 4);
  }
  // A record of the short layout; kind 3 takes the text.
  Message& Short(int type, int index, int field, int kind, float value, int sub1 = 0, int sub2 = 0) {
    // The record comes to 13 bytes: 3 of head, 2 of index, one each for sub1, sub2, field and
    // kind, and 4 for the value.
    Head(type);
    bytes.push_back(static_cast<uint8_t>(index & 0xFF));
    bytes.push_back(static_cast<uint8_t>(index >> 8));
    bytes.push_back(static_cast<uint8_t>(sub1));
    bytes.push_back(static_cast<uint8_t>(sub2));
    bytes.push_back(static_cast<uint8_t>(field));
    bytes.push_back(static_cast<uint8_t>(kind));
    Float(value);
    return *this;
  }
  Message& Text(int type, int index, int field, const std::string& text) {
    Head(type);
    bytes.insert(bytes.end(), {static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8), 0, 0,
                               static_cast<uint8_t>(field), 3});
    // Shorter text is filled up with zeros; text of 56 characters or more is cut there and has no
    // closing zero. With the 9 bytes before it the record is 65 bytes long.
    for (size_t i = 0; i < 56; ++i) bytes.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
    return *this;
  }
  // A remote call: ten floats.
  Message& Call(int type, std::vector<float> values = {}) {
    Head(type);
    // Missing values become 0 and values past the tenth are dropped, so the length stays 3 + 40 +
    // 22 = 65 bytes.
    values.resize(10);
    for (float v : values) Float(v);
    bytes.insert(bytes.end(), 22, 0);
    return *this;
  }
  // Type 100 carries an object, a command byte and eight floats; 3 + 2 + 1 + 32 + 27 gives the
  // same 65 bytes as Text and Call.
  Message& Engine(int command, int object, std::vector<float> values = {}) {
    Head(100);
    bytes.push_back(static_cast<uint8_t>(object & 0xFF));
    bytes.push_back(static_cast<uint8_t>(object >> 8));
    bytes.push_back(static_cast<uint8_t>(command));
    values.resize(8);
    for (float v : values) Float(v);
    bytes.insert(bytes.end(), 27, 0);
    return *this;
  }
};

// What the handlers were given.
struct Applied {
  // One shape serves all the hooks: a hook that is not given a value stores 0 for it, and
  // senderRow is -1 unless the hook was told a row.
  int type, index, field, kind, integer;
  float real;
  std::string text;
  int senderRow;
};

// A derived fixture that overrides SetUp or TearDown has to call the ones here too, since the
// hooks, the transport factory and the clock point into this object.
class NetGame : public ::testing::Test {
 protected:
  static constexpr int kHostNation = 0;
  static constexpr int kClientNation = 3;

  void SetUp() override {
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "50", 1);
    engine::core::ErrorState()->code = 0;
    core_ = nettest::StartNetModules(links_);
    // Transports come from network_ from here on, so a session has to be opened after this line to
    // run on the null network.
    en::SetTransportFactory([this] { return std::unique_ptr<pn::Transport>(network_.MakeEndpoint()); });
    platform::SetClock(&clock_);
    platform::SetDataErrorCapture([this](const platform::DataError& e) { reports_.push_back(e); });
    ResetTables();
    gn::Hooks() = {};
    gn::Hooks().applyStateCategory = [this](int32_t category, int32_t index, int32_t, int32_t, int32_t field,
                                            int32_t integer, float real, const char* text) {
      applied_.push_back({category, index, field, 0, integer, real, text, -1});
    };
    gn::Hooks().applyControlRecord = [this](int32_t type, int32_t field, int32_t kind, int32_t integer, float real,
                                            const char* text, int32_t row) {
      applied_.push_back({type, 0, field, kind, integer, real, text, row});
    };
    gn::Hooks().applyBattleRecord = [this](int32_t type, int32_t combatant, int32_t code, int32_t integer, float real,
                                           const char* text) {
      applied_.push_back({type, combatant, code, 0, integer, real, text, -1});
    };
    gn::Hooks().dispatchRemoteCall = [this](int32_t block, int32_t position) {
      // The positions follow the layout of Message::Call: the type is the word after the addressee
      // byte, and the first float starts at byte 3.
      applied_.push_back({MemblockWord(block, position + 1), 0, 0, 0, 0, MemblockFloat(block, position + 3), "", -1});
    };
    gn::Hooks().applyEngineCommand = [this](int32_t block, int32_t position) {
      // Takes Message::Engine apart: the object at byte 3 becomes index, the command at byte 5
      // becomes field, and the first float is at byte 6.
      applied_.push_back({100, MemblockWord(block, position + 3), MemblockByte(block, position + 5), 0, 0,
                          MemblockFloat(block, position + 6), "", -1});
    };
    gn::Hooks().renderFrame = [this] { ++frames_; };
    // Waiting moves the fake clock instead of holding up the test.
    gn::Hooks().wait = [this](int32_t ms) { clock_.Sleep(static_cast<uint32_t>(ms)); };
    gn::ResetNetTick();
    gn::TickHooksRecord() = {};
    gn::TickHooksRecord().showBox = [this](const std::vector<gn::NetBoxLine>& lines) {
      // A box without lines is recorded as an empty text, so the number of boxes stays right.
      boxes_.push_back(lines.empty() ? "" : lines[0].text);
    };
    gn::TickHooksRecord().showLatencyBreak = [this](const std::string& text) { breaks_.push_back(text); };
    gn::TickHooksRecord().leaveGameToMenu = [this] {
      ++leftGame_;
      gd::NetworkGame = 0;
    };
  }
  void TearDown() override {
    // The buffers and block 4 go while the memory-block module still runs; its destructor is the
    // last call of this method.
    gn::ClearNetBuffers();
    if (MemblockExists(4)) DeleteMemblock(4);
    gn::RefreshNetSenders();
    // The hooks are globals that capture this object, so they must be emptied before it is
    // destroyed.
    gn::Hooks() = {};
    gn::TickHooksRecord() = {};
    gn::NoteHostHeard(0);
    ResetTables();
    platform::SetDataErrorCapture(nullptr);
    en::Destructor();
    // The clock's list holds plain pointers, so it is emptied before peer_ is freed.
    clock_.machines.clear();
    peer_.reset();
    reports_.clear();
    applied_.clear();
    frames_ = 0;
    boxes_.clear();
    breaks_.clear();
    leftGame_ = 0;
    en::SetTransportFactory(nullptr);
    platform::SetClock(nullptr);
    engine::memblock::Destructor();
  }
  static void ResetTables() {
    std::memset(gd::PlayerSlotTable, 0, sizeof(gd::PlayerSlotTable));
    gd::NetSyncState = {};
    gd::RemoteStepPauseStart = 0;
    gd::SelectionState = {};
    gd::NetworkGame = 0;
    gd::NetworkHost = 0;
    gd::MaxLatency = 0;
    gd::GameState = 0;
    gd::PhaseCode = 0;
    gd::WindowMode = 0;
    gd::TurnNation = 0;
    gd::SideSwitchPause = 960;
    for (auto& nation : gd::NationTable) nation.playerControl = 0;
  }

  static void Slot(int row, int32_t playerNumber, int32_t platformId) {
    // The whole row is cleared first, so ready, orderFileDue and the times heard are reset too.
    gd::PlayerSlotTable[row] = {};
    gd::PlayerSlotTable[row].playerNumber = playerNumber;
    gd::PlayerSlotTable[row].platformId = platformId;
  }
  // Another machine joins this host's session.
  std::unique_ptr<Machine> JoinClient(const std::string& name) {
    auto m = std::make_unique<Machine>(network_, false);
    clock_.machines.push_back(m.get());
    // A join request has to name the session's instance, which comes with the reply to a search;
    // hence the search first.
    const auto request = en::WriteSearchRequest();
    m->transport->SendDatagram({pn::LoopbackHost(), kPort}, request.data(), request.size());
    EXPECT_EQ(m->replies.size(), 1u);
    // Without a reply there is no instance to join with: the machine is returned unjoined, and the
    // test has already failed.
    if (m->replies.empty()) return m;
    m->transport->Connect({pn::LoopbackHost(), kPort});
    m->Service();
    en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, m->replies[0].instance, name};
    m->Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
    en::ServiceNetTransport();
    m->Service();
    // Uses up the join notices, so that the code under test does not meet them later.
    while (NetPlayerJoined() != 0) {
    }
    return m;
  }
  // This machine hosts; the other machine plays kClientNation.
  void StartAsHost() {
    HostNetSession("Game", "Host", 4, 2);
    // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
    // recorded.
    ASSERT_EQ(NetSessionActive(), 1);
    peer_ = JoinClient("Client");
    peerId_ = 2;
    gd::NetworkGame = 1;
    gd::NetworkHost = 1;
    gd::TurnNation = kHostNation;
    gd::NetSyncState.hostPlayer = 1;
    Slot(kHostNation, 1, 1);
    Slot(kClientNation, en::NetPlayerIndex(2), 2);
    gd::NationTable[kClientNation].playerControl = 1;
    gd::NationTable[kHostNation].playerControl = 1;
    gn::ResetNetTick();
  }
  // This machine is a client playing kClientNation of the other machine's game.
  void StartAsClient() {
    // The hosting machine has to exist before the join, which needs a session to find.
    peer_ = std::make_unique<Machine>(network_, true);
    clock_.machines.push_back(peer_.get());
    JoinNetSession(1, "Me");
    ASSERT_EQ(NetSessionActive(), 1);
    peerId_ = 1;
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    gd::TurnNation = kClientNation;
    gd::NetSyncState.hostPlayer = en::NetPlayerIndex(1);
    // The lobby writes 1 and 2 into the player numbers, its own row included.
    Slot(kHostNation, 1, 1);
    Slot(kClientNation, 2, 2);
    gd::NationTable[kClientNation].playerControl = 1;
    gd::NationTable[kHostNation].playerControl = 1;
    gn::ResetNetTick();
  }
  // The other machine sends a memory-block message (or another kind).
  void Deliver(const std::vector<uint8_t>& bytes, int32_t kind = en::kKindMemblock) {
    // The two ends are players 1 and 2: a peer with id 2 sends to 1, and a peer with id 1 sends to
    // 2.
    peer_->SendMessage(peerId_, peerId_ == 1 ? 2 : 1, kind, bytes);
  }
  // What the other machine received as memory blocks, one vector per message.
  std::vector<std::vector<uint8_t>> Received() {
    peer_->Service();
    std::vector<std::vector<uint8_t>> out;
    for (const auto& g : peer_->Messages()) {
      en::NetMessage m;
      // Messages that do not parse or are of another kind are left out.
      if (en::ParseNetMessage(g.body.data(), g.body.size(), m) && m.kind == en::kKindMemblock) out.push_back(m.data);
    }
    return out;
  }
  int32_t Now() const { return static_cast<int32_t>(clock_.now); }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  // Declared before peer_, so on destruction the machine goes before the network it is attached
  // to.
  pn::NullNetwork network_;
  NetworkClock clock_;
  std::unique_ptr<Machine> peer_;
  // Stays 0 until StartAsHost or StartAsClient sets it, so Deliver needs one of them first.
  uint32_t peerId_ = 0;
  std::vector<platform::DataError> reports_;
  std::vector<Applied> applied_;
  int frames_ = 0;
  std::vector<std::string> boxes_;   // the first line of each box shown
  std::vector<std::string> breaks_;  // latency breaks
  int leftGame_ = 0;
};

}  // namespace nettest
