// The client lobby's session rows: the sessions its search finds on the
// network, renewed while the lobby runs, without a frame ever waiting for
// the answers. The other machines play hosts on the null network; the
// client's searches reach every machine on it, as a broadcast on a local
// network would.
#include <gtest/gtest.h>

#include "tests/game/net/lobby/lobby_fixture.h"
#include "tests/support/reference_picture.h"
#include "tests/engine/net/forwarding_transport.h"

namespace lobbytest {
namespace {

// The engine's transport on the null network with every search sent to
// each machine on it, whatever its port.
class EveryMachine : public nettest::ForwardingTransport {
 public:
  explicit EveryMachine(std::unique_ptr<pn::NullTransport> inner) : ForwardingTransport(std::move(inner)) {}
  bool SendDatagram(const pn::Address& to, const uint8_t* data, size_t size) override {
    pn::Address target = to;
    if (target.host == pn::kBroadcastHost) target.port = 0;
    return Inner().SendDatagram(target, data, size);
  }
};

constexpr const char* kStormState =
    "NEW   Storm 1939 * 3 players * server: Empire 0 * date: 9 / 1939 * ID: 23456 * saves: 0"
    " * 1 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0 * 0";

class ClientSessionList : public LobbyFixture {
 protected:
  void SetUp() override {
    LobbyFixture::SetUp();
    en::SetTransportFactory([this] { return std::unique_ptr<pn::Transport>(new EveryMachine(network_.MakeEndpoint())); });
  }
  // Another host on the network at a port of its own, answering searches
  // with `name` and `players`.
  Machine* OtherHost(const std::string& name, int32_t players, uint8_t id) {
    machines_.push_back(std::make_unique<Machine>(network_, false));
    Machine* m = machines_.back().get();
    net_clock_.machines.push_back(m);
    m->instance = en::Guid{id, id, id};
    answers_[m] = {name, players};
    m->transport->SetDatagramHandler([this, m](const pn::Address& from, const uint8_t* data, size_t size) {
      if (!en::ParseSearchRequest(data, size) || answers_.count(m) == 0) return true;
      const auto& [text, count] = answers_[m];
      const auto bytes = en::WriteSearchReply({m->instance, count, 4, text});
      m->transport->SendDatagram(from, bytes.data(), bytes.size());
      return true;
    });
    return m;
  }
  static std::vector<std::string> Rows() {
    std::vector<std::string> out;
    for (int32_t row = 1; row <= 5; ++row) out.push_back(gn::SessionRowText(row));
    return out;
  }
  // Rows 2 to 5.
  static std::vector<std::string> LowerRows() {
    const std::vector<std::string> rows = Rows();
    return std::vector<std::string>(rows.begin() + 1, rows.end());
  }
  // Frames 100 ms apart until a search has renewed the list (at most 3 s).
  void UntilSearched() {
    const size_t before = searches_;
    for (int i = 0; i < 30 && searches_ == before; ++i) FrameAfterCounting(100);
  }
  void FrameAfterCounting(uint32_t ms) {
    Tick(ms);
    for (Machine* m : net_clock_.machines) m->Service();
    en::ServiceNetTransport();
    const std::vector<gn::ClientLobbyState::Session> old = gn::ClientLobby().sessions;
    const uint32_t clock = net_clock_.now;
    const size_t waits = waits_.size();
    Frame();
    // A frame of the lobby never waits for the search's answers.
    EXPECT_EQ(net_clock_.now, clock);
    EXPECT_EQ(waits_.size(), waits);
    if (gn::ClientLobby().sessions.size() != old.size() ||
        !std::equal(old.begin(), old.end(), gn::ClientLobby().sessions.begin(),
                    [](const auto& a, const auto& b) { return a.text == b.text && a.own == b.own; }))
      ++searches_;
    else
      ++unchanged_;
  }

  std::map<Machine*, std::pair<std::string, int32_t>> answers_;
  size_t searches_ = 0, unchanged_ = 0;
};

TEST_F(ClientSessionList, EverySessionFoundStandsInItsRowAndTheJoinedOneBecomesTheGameName) {
  OtherHost("Coast 1940 (Anna)", 2, 7);
  Machine* host = OpenClient();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"---", "---", "---", "---", "---"}));
  UntilSearched();
  // Before the host's settings the joined session is listed like the others.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Remote (2/4)", "Coast 1940 (Anna) (2/4)", "---", "---", "---"}));
  ASSERT_EQ(gn::ClientLobby().sessions.size(), 2u);
  EXPECT_EQ(gn::ClientLobby().sessions[0].own, 1);
  EXPECT_EQ(gn::ClientLobby().sessions[1].own, 0);
  HostSays(host, kStormState);
  FrameAfterCounting(500);
  ASSERT_FALSE(gn::ClientLobby().gameName.empty());
  EXPECT_EQ(Rows()[0], gn::CutLobbyText(gn::ClientLobby().gameName));
  EXPECT_EQ(LowerRows(),
            (std::vector<std::string>{"Coast 1940 (Anna) (2/4)", "---", "---", "---"}));
}

TEST_F(ClientSessionList, TheListIsRenewedAndKeepsTheRowsOfTheSessionsStillThere) {
  Machine* b = OtherHost("Bay", 1, 2);
  OtherHost("Cape", 1, 3);
  Machine* host = OpenClient();
  HostSays(host, kStormState);
  UntilSearched();
  EXPECT_EQ(Rows()[1], "Bay (1/4)");
  EXPECT_EQ(Rows()[2], "Cape (1/4)");
  EXPECT_EQ(Rows()[3], "---");

  struct Step {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> rows;  // rows 2 to 5
  };
  Machine* dune = nullptr;
  const Step steps[] = {
      {"a player joins a session: its row stays", [&] { answers_[b].second = 3; },
       {"Bay (3/4)", "Cape (1/4)", "---", "---"}},
      {"a new session follows the others", [&] { dune = OtherHost("Dune", 1, 4); },
       {"Bay (3/4)", "Cape (1/4)", "Dune (1/4)", "---"}},
      {"a session that closed leaves, the others move up", [&] { answers_.erase(b); },
       {"Cape (1/4)", "Dune (1/4)", "---", "---"}},
      {"a session that opens again comes last", [&] { answers_[b] = {"Bay", 1}; },
       {"Cape (1/4)", "Dune (1/4)", "Bay (1/4)", "---"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    UntilSearched();
    EXPECT_EQ(LowerRows(), step.rows);
  }
  ASSERT_NE(dune, nullptr);
}

TEST_F(ClientSessionList, MoreSessionsThanRowsShowTheFirstFound) {
  for (uint8_t i = 0; i < 6; ++i) OtherHost("Game " + std::to_string(i), 1, static_cast<uint8_t>(10 + i));
  OpenClient();
  UntilSearched();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Remote (2/4)", "Game 0 (1/4)", "Game 1 (1/4)", "Game 2 (1/4)",
                                              "Game 3 (1/4)"}));
}

TEST_F(ClientSessionList, SessionTextsFromOtherMachinesAreCutAndCleaned) {
  OtherHost(std::string("Bad\x01\x1bname ") + std::string(200, 'x'), 1, 5);
  Machine* host = OpenClient();
  HostSays(host, kStormState);
  UntilSearched();
  const std::string row = Rows()[1];
  EXPECT_EQ(row.rfind("Badname xxx", 0), 0u) << row;
  EXPECT_LE(row.size(), gn::kLobbyTextLimit);
}

// A click on a session row before a session was joined joins the session
// drawn in that row, under the chosen nation's English name.
TEST_F(ClientSessionList, AClickOnARowJoinsTheSessionDrawnThere) {
  Machine* coast = OtherHost("Coast", 1, 7);
  // It takes joins like a host.
  coast->transport->Close();
  pn::Options options;
  options.maxIncoming = 8;
  ASSERT_TRUE(coast->transport->Open({pn::LoopbackHost(), 0}, options));
  coast->hosting = true;
  Machine* host = OpenClient();
  HostSays(host, kStormState);
  UntilSearched();
  ASSERT_EQ(LowerRows()[0], "Coast (1/4)");
  gn::ClientLobbyState& c = gn::ClientLobby();
  ClickClientNation(1);
  ASSERT_EQ(c.chosenNation, 1);
  // As if the first join had failed: the rows can be clicked.
  c.joined = 0;
  coast->got.clear();
  Click(HostColumn(1), ClientRow(2 + 2) + 5);
  EXPECT_EQ(c.joined, 1);
  EXPECT_EQ(c.sessionIndex, 2);
  EXPECT_EQ(c.gameName, "Coast (1/4)");
  EXPECT_EQ(NetSessionActive(), 1);
  coast->Service();
  std::string joinedAs;
  for (const Machine::Got& g : coast->got) {
    en::JoinRequest request;
    if (g.kind == en::Class::JoinRequest && en::ParseJoinRequest(g.body.data(), g.body.size(), request))
      joinedAs = request.name;
  }
  EXPECT_EQ(joinedAs, "Empire 1");
}

// What the player sees: the joined game's name in row 1, the two other
// sessions on the network below it, in both languages (text edges may round
// differently on another rasteriser: a channel may be 8 away, and one pixel
// in 100 may differ more).
class ClientSessionPictures : public ClientSessionList, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ClientSessionPictures, TwoOtherSessionsListed) {
  gd::Language = GetParam();
  OtherHost("Coast 1940 * 2 players (Anna)", 1, 7);
  OtherHost("Bay 1941 * 4 players (Ben)", 3, 8);
  Machine* host = OpenClient();
  HostSays(host, kStormState);
  UntilSearched();
  ASSERT_EQ(LowerRows(), (std::vector<std::string>{"Coast 1940 * 2 players (Anna) (1/4)",
                                                   "Bay 1941 * 4 players (Ben) (3/4)", "---", "---"}));
  MoveMouse(5, 595);
  Frame();
  const std::vector<uint32_t> pixels = Screenshot();
  ASSERT_EQ(pixels.size(), 800u * 600u);
  testsupport::CompareWithReference(pixels, 800, 600,
                                    GetParam() == 0 ? "lobby_client_sessions" : "lobby_client_sessions_german", 8, 100);
  ExpectPanelBorderWhole(pixels);
}
INSTANTIATE_TEST_SUITE_P(EnglishAndGerman, ClientSessionPictures, ::testing::Values(0, 1));

}  // namespace
}  // namespace lobbytest
