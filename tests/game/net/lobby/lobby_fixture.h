#pragma once
// The lobbies on the whole engine (offscreen display, null network): the test
// plays the other machines by hand through the session protocol, the clock
// moves only when told or when the lobby waits (which lets the other
// machines answer), and clicks are injected at the screens' positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/net.h"
#include "engine/core/core.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/saved_games.h"
#include "game/net/lobby.h"
#include "game/net/net_records.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "tests/engine/net/null_machines.h"
#include "tests/game/map/frontend/frontend_fixture.h"

namespace lobbytest {

namespace gd = game::data;
namespace gn = game::net;
namespace gm = game::map;
namespace en = engine::net;
namespace pn = platform::net;
using nettest::Machine;

// The display's size: columns and rows of the two lobbies.
inline int32_t X(float f) { return static_cast<int32_t>(f * 800.0f); }
inline int32_t Y(float f) { return static_cast<int32_t>(f * 600.0f); }

// A text message as one machine received it.
struct Text {
  uint32_t sender, addressee;
  std::string text;
};

class LobbyFixture : public frontendtest::FrontEndFixture {
 protected:
  void SetUp() override {
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "50", 1);
    en::SetTransportFactory([this] { return std::unique_ptr<pn::Transport>(network_.MakeEndpoint()); });
    // Each test starts from the game's folders as the test main set them.
    platform::fs::ResetFolders();
    FrontEndFixture::SetUp();
    gm::FrontEndHooks hooks;
    hooks.runHostLobby = gn::RunHostLobby;
    hooks.runClientLobby = gn::RunClientLobby;
    gm::SetFrontEndHooks(std::move(hooks));
    net_clock_.now = clock_.Now();
    platform::SetClock(&net_clock_);
    FillSetupTables();
    ResetTables();
    gn::Hooks() = {};
    gn::Hooks().renderFrame = [this] { ++frames_; };
    gn::Hooks().wait = [this](int32_t ms) {
      waits_.push_back(ms);
      net_clock_.Sleep(static_cast<uint32_t>(ms));
      en::ServiceNetTransport();
    };
    gn::LobbyHooksRecord() = {};
    gn::LobbyHooksRecord().startGame = [this](int32_t scenario) { started_.push_back(scenario); };
    gn::LobbyHooksRecord().loadGame = [this](int32_t slot) {
      loaded_.push_back(slot);
      gd::PhaseCode = loaded_phase_;
      return true;
    };
    gn::LobbyHooksRecord().showLostBox = [this](const std::string& title, const std::string&, const std::string&) {
      boxes_.push_back(title);
    };
    gn::ResetHostLobby();
    gn::ForgetClientLobby();
    gd::MenuClickTime = Now();
  }
  void TearDown() override {
    gn::Hooks() = {};
    gn::LobbyHooksRecord() = {};
    gm::SetFrontEndHooks({});
    gn::ResetHostLobby();
    gn::ForgetClientLobby();
    ResetTables();
    FrontEndFixture::TearDown();
    net_clock_.machines.clear();
    machines_.clear();
    en::SetTransportFactory(nullptr);
  }
  static void ResetTables() {
    std::memset(gd::PlayerSlotTable, 0, sizeof(gd::PlayerSlotTable));
    gd::NetSyncState = {};
    gd::NetworkGame = gd::NetworkHost = 0;
    gd::LobbyFlag = 0;
    gd::LobbyValue = 0;
    gd::ComputerOnlyGame = 0;
    gd::ChosenSaveSlot = -1;
    gd::PlayerNation = -1;
    gd::PhaseCode = 0;
    gd::GameId = 0;
    for (auto& nation : gd::NationTable) nation.playerControl = 0;
    for (auto& row : gm::SavedGamesIndex) row = gm::SavedGameSlot{-1, 0, 0, 0, 0, 0, 0, 0, 0};
  }

  int32_t Now() const { return static_cast<int32_t>(net_clock_.now); }
  void Tick(uint32_t ms) { net_clock_.now += ms; }
  // One lobby frame after `ms` of the clock, the other machines serviced.
  void FrameAfter(uint32_t ms) {
    Tick(ms);
    for (Machine* m : net_clock_.machines) m->Service();
    // What the window's message pump does between two frames.
    en::ServiceNetTransport();
    Frame();
  }
  // A left click on (x, y), far enough from the last one.
  void Click(int32_t x, int32_t y) {
    Tick(kClickGap);
    ClickFrame(x, y);
    MoveMouse(2, 2);
  }
  static constexpr uint32_t kClickGap = 700;

  // ---- Host lobby: clients of this machine's session ----
  Machine* JoinClient(const std::string& name) {
    auto m = std::make_unique<Machine>(network_, false);
    net_clock_.machines.push_back(m.get());
    const auto request = en::WriteSearchRequest();
    m->transport->SendDatagram({pn::LoopbackHost(), nettest::kPort}, request.data(), request.size());
    EXPECT_EQ(m->replies.size(), 1u);
    m->transport->Connect({pn::LoopbackHost(), nettest::kPort});
    en::ServiceNetTransport();
    m->Service();
    en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, m->replies.empty() ? en::Guid{} : m->replies[0].instance,
                         name};
    m->Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
    en::ServiceNetTransport();
    m->Service();
    while (NetPlayerJoined() != 0) {
    }
    for (const Machine::Got& g : m->got) {
      if (g.kind == en::Class::JoinAccept) ids_[m.get()] = g.addressee;
    }
    machines_.push_back(std::move(m));
    return machines_.back().get();
  }
  // The platform id the host gave a joined client.
  uint32_t IdOf(const Machine* m) const {
    const auto it = ids_.find(m);
    return it == ids_.end() ? 0 : it->second;
  }
  // A client sends a text to the host (or `to`).
  void Say(Machine* m, const std::string& text, uint32_t to = 1) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    m->SendMessage(IdOf(m) ? IdOf(m) : 1, to, en::kKindString, bytes);
  }
  // The texts a machine received since the last call.
  static std::vector<Text> Texts(Machine* m) {
    m->Service();
    std::vector<Text> out;
    for (const Machine::Got& g : m->Messages()) {
      en::NetMessage message;
      if (!en::ParseNetMessage(g.body.data(), g.body.size(), message) || message.kind != en::kKindString) continue;
      std::string text(message.data.begin(), message.data.end());
      while (!text.empty() && text.back() == 0) text.pop_back();
      out.push_back({g.sender, g.addressee, text});
    }
    m->got.clear();
    return out;
  }
  static int Count(const std::vector<Text>& texts, const std::string& text) {
    int n = 0;
    for (const Text& t : texts) n += t.text == text ? 1 : 0;
    return n;
  }

  // The host lobby's positions (800 x 600).
  static int32_t HostColumn(int c) {
    static const float k[7] = {0.5f, 0.1f, 0.25f, 0.4f, 0.55f, 0.7f, 0.85f};
    return X(k[c]);
  }
  static int32_t HostRow(int r) { return Y(0.05f + 0.1f * static_cast<float>(r - 1)); }
  // Offered nation i (0-based in the scenario's order) of the host lobby.
  static void HostNationAt(int i, int32_t& x, int32_t& y) {
    x = HostColumn(2 + i % 5);
    y = HostRow(7 + i / 5);
  }
  void ClickHostNation(int i) {
    int32_t x, y;
    HostNationAt(i, x, y);
    Click(x, y + 5);
  }
  // Nothing the open lobby draws crosses the border of its background's
  // panel (x 10-789, y 80-469 at 800 x 600, two pixels wide): there the
  // screen `frame` shows the background picture alone.
  void ExpectPanelBorderWhole(const std::vector<uint32_t>& frame) {
    ASSERT_EQ(frame.size(), 800u * 600u);
    gm::DrawBackgroundPicture();
    const std::vector<uint32_t> background = Screenshot();
    ASSERT_EQ(background.size(), frame.size());
    int32_t crossed = 0;
    auto check = [&](int32_t x, int32_t y) {
      const size_t i = static_cast<size_t>(y) * 800 + x;
      crossed += (frame[i] & 0xFFFFFFu) != (background[i] & 0xFFFFFFu);
    };
    for (int32_t x = 10; x <= 789; ++x)
      for (int32_t y : {80, 81, 468, 469}) check(x, y);
    for (int32_t y = 80; y <= 469; ++y)
      for (int32_t x : {10, 11, 788, 789}) check(x, y);
    EXPECT_EQ(crossed, 0);
  }
  void ClickCreateOrStart() { Click(HostColumn(2), HostRow(10) + 5); }
  void ClickHostCancel() { Click(HostColumn(5), HostRow(10) + 5); }

  // The host lobby opened for four players with nation `hostNationIndex`
  // (offered index) taken and the session open.
  void OpenHost(int hostNationIndex = 0) {
    gd::FrontEndState = gm::kFrontEndHostLobby;
    Frame();
    Click(HostColumn(4), HostRow(3) + 5);
    ClickHostNation(hostNationIndex);
    ClickCreateOrStart();
    ASSERT_EQ(gn::HostLobby().sessionOpen, 1);
    ASSERT_EQ(NetSessionActive(), 1);
  }
  // One host lobby pass (the next frame 500 ms on).
  void HostPass() { FrameAfter(kLobbyPass); }
  static constexpr uint32_t kLobbyPass = 500;

  // ---- Client lobby: a host machine on the network ----
  Machine* StartHostMachine() {
    auto m = std::make_unique<Machine>(network_, true);
    net_clock_.machines.push_back(m.get());
    machines_.push_back(std::move(m));
    return machines_.back().get();
  }
  // This machine's platform id at the host machine.
  uint32_t OwnId() const { return en::OwnPlayerId(); }
  // The host machine sends a text to this machine (as `sender`).
  void HostSays(Machine* host, const std::string& text, uint32_t sender = 1) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    host->SendMessage(sender, OwnId(), en::kKindString, bytes);
  }
  // The client lobby's positions (800 x 600).
  static int32_t ClientRow(int r) { return Y(0.05f * static_cast<float>(r)); }
  static void ClientNationAt(int i, int32_t& x, int32_t& y) {
    x = HostColumn(2 + i % 5);
    y = ClientRow(11 + 3 * (i / 5));
  }
  void ClickClientNation(int i) {
    int32_t x, y;
    ClientNationAt(i, x, y);
    Click(x, y + 5);
  }
  // First frame, the join (second frame).
  Machine* OpenClient() {
    Machine* host = StartHostMachine();
    gd::FrontEndState = gm::kFrontEndClientLobby;
    Frame();
    Frame();
    EXPECT_EQ(gn::ClientLobby().joined, 1);
    EXPECT_EQ(NetSessionActive(), 1);
    return host;
  }

  pn::NullNetwork network_;
  nettest::NetworkClock net_clock_;
  std::vector<std::unique_ptr<Machine>> machines_;
  std::map<const Machine*, uint32_t> ids_;
  int frames_ = 0;
  std::vector<int32_t> waits_;
  std::vector<int32_t> started_;
  std::vector<int32_t> loaded_;
  std::vector<std::string> boxes_;
  int32_t loaded_phase_ = 0;
};

}  // namespace lobbytest
