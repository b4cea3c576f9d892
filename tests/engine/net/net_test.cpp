// The multiplayer module over the null network. The module is one machine;
// the test plays the others with null endpoints that speak the protocol, and
// a clock whose sleeps let them answer while the module waits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "platform/net/transport.h"
#include "platform/services.h"
#include "tests/engine/net/null_machines.h"
#include "tests/engine/net/start_net_modules.h"

namespace {

using namespace nettest;
namespace pn = platform::net;
namespace en = engine::net;

// The module under test runs here and the tests play the other machines, all over network_ with
// clock_ as the time. A search request to the module is answered inside SendDatagram, but
// connections and messages move when a side is serviced: Machine::Service for a test machine, and
// ServiceNetTransport or a command such as ReceiveNetMessage or NetPlayerLeft for the module. Time
// passes when a test adds to clock_.now or the module sleeps.
class NetModule : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "50", 1);
    // One test sets the queue limit and leaves it set, and the environment lasts as long as the
    // process, so each test starts with both limits cleared.
    unsetenv("VALTORIA_NET_QUEUE_LIMIT");
    unsetenv("VALTORIA_NET_MESSAGE_LIMIT");
    engine::core::ErrorState()->code = 0;
    core_ = nettest::StartNetModules(links_);
    en::SetTransportFactory([this] { return std::unique_ptr<pn::Transport>(network_.MakeEndpoint()); });
    platform::SetClock(&clock_);
  }
  void TearDown() override {
    en::Destructor();
    en::SetTransportFactory(nullptr);
    platform::SetClock(nullptr);
    engine::memblock::Destructor();
  }
  int32_t Code() { return engine::core::ErrorState()->code; }
  // The receive loop stops at each player event: a game reads them before the messages behind them.
  static void ReadJoins() {
    while (NetPlayerJoined() != 0) {
    }
  }

  // A machine joining the module's session: search, connect, ask.
  std::unique_ptr<Machine> Join(const std::string& name) {
    auto m = std::make_unique<Machine>(network_, false);
    clock_.machines.push_back(m.get());
    // The reply to the search is needed first, because the join request must carry the session's
    // instance id. Without a reply the machine is returned unconnected and AcceptedId gives 0 for
    // it.
    const auto request = en::WriteSearchRequest();
    m->transport->SendDatagram({pn::LoopbackHost(), kPort}, request.data(), request.size());
    EXPECT_EQ(m->replies.size(), 1u);
    if (m->replies.empty()) return m;
    m->transport->Connect({pn::LoopbackHost(), kPort});
    m->Service();
    en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, m->replies[0].instance, name};
    // Sender and addressee are 0, since the machine has no id yet. The module is then serviced to
    // take the request, and after it the machine, to take the answer; the other way round the
    // answer would still be on its way when Join returns.
    m->Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
    en::ServiceNetTransport();
    m->Service();
    return m;
  }
  // An accepted machine learns its id from the addressee of the JoinAccept envelope. 0 means it
  // was not accepted; the ids seen here start at 1 with the host.
  static uint32_t AcceptedId(const Machine& m) {
    for (const auto& g : m.got) {
      if (g.kind == en::Class::JoinAccept) return g.addressee;
    }
    return 0;
  }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  pn::NullNetwork network_;
  NetworkClock clock_;
};

// A copy of one checklist row. What the numbers tell depends on the listing: for the session
// "Remote (1/4)" a is 1 and b is 4, with c set on this machine's own session; for a player a is
// the number, b the session's id, c marks a player of this machine and d the host.
struct Row {
  std::string text;
  int32_t a, b, c, d;
};
std::vector<Row> Checklist() {
  std::vector<Row> rows;
  const auto& list = engine::core::GetCoreData()->Checklist;
  for (int i = 0; i < list.count; ++i) {
    rows.push_back({list.rows[i].text, list.rows[i].a, list.rows[i].b, list.rows[i].c, list.rows[i].d});
  }
  return rows;
}

// The search in steps never sleeps: it sends its request, takes the answers
// as they come, and after the search time fills the session list, which
// the checklist shows without searching again; the session this machine is
// in is marked. A blocking search meanwhile ends the stepped one.
TEST_F(NetModule, ASearchInStepsNeverWaitsAndListsWhatCame) {
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  const uint32_t start = clock_.now;
  EXPECT_EQ(SearchNetSessions(), 0);  // sent
  EXPECT_EQ(SearchNetSessions(), 0);  // answers taken, the time not over
  EXPECT_EQ(clock_.now, start) << "a step never sleeps";
  ListFoundNetSessions();
  EXPECT_TRUE(Checklist().empty()) << "nothing is listed before the first search ends";
  // SetUp makes the search time 50 ms. At 49 the step still gives 0, and at 50, counted from the
  // first call, it gives 1 and the list is filled.
  clock_.now += 49;
  EXPECT_EQ(SearchNetSessions(), 0);
  clock_.now += 1;
  EXPECT_EQ(SearchNetSessions(), 1);
  EXPECT_EQ(clock_.now, start + 50);
  ListFoundNetSessions();
  std::vector<Row> rows = Checklist();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "Remote (1/4)");
  EXPECT_EQ(rows[0].a, 1);
  EXPECT_EQ(rows[0].b, 4);
  EXPECT_EQ(rows[0].c, 0);  // not this machine's session
  EXPECT_EQ(Code(), 0);

  // The next call starts the next search; the list stays until it ends.
  host.players.push_back({5, 0, "Other"});
  EXPECT_EQ(SearchNetSessions(), 0);
  ListFoundNetSessions();
  ASSERT_EQ(Checklist().size(), 1u);
  EXPECT_EQ(Checklist()[0].text, "Remote (1/4)");
  clock_.now += 50;
  EXPECT_EQ(SearchNetSessions(), 1);
  ListFoundNetSessions();
  ASSERT_EQ(Checklist().size(), 1u);
  EXPECT_EQ(Checklist()[0].text, "Remote (2/4)");

  // Joined: the session is marked as this machine's, in both listings.
  JoinNetSession(1, "Me");
  ASSERT_EQ(NetSessionActive(), 1);
  ListNetSessions();
  ASSERT_EQ(Checklist().size(), 1u);
  EXPECT_EQ(Checklist()[0].c, 1);
  EXPECT_EQ(SearchNetSessions(), 0);
  clock_.now += 50;
  EXPECT_EQ(SearchNetSessions(), 1);
  ListFoundNetSessions();
  ASSERT_EQ(Checklist().size(), 1u);
  EXPECT_EQ(Checklist()[0].c, 1);

  // A blocking search while a stepped one runs ends it: the next step starts anew.
  EXPECT_EQ(SearchNetSessions(), 0);
  // 60 ms is past the search time, so the stepped search would end with 1 at its next step. The 0
  // after ListNetSessions shows that a new one was started.
  clock_.now += 60;
  ListNetSessions();
  EXPECT_EQ(SearchNetSessions(), 0);
  EXPECT_EQ(Code(), 0);
}

// Once every host has gone, a finished search lists nothing.
TEST_F(NetModule, ASearchInStepsForgetsSessionsThatWent) {
  auto host = std::make_unique<Machine>(network_, true);
  clock_.machines.push_back(host.get());
  EXPECT_EQ(SearchNetSessions(), 0);
  clock_.now += 50;
  ASSERT_EQ(SearchNetSessions(), 1);
  ListFoundNetSessions();
  ASSERT_EQ(Checklist().size(), 1u);
  // clock_ holds plain pointers to the machines and lets them answer while the module sleeps, so
  // the list is cleared before the host is destroyed.
  clock_.machines.clear();
  host.reset();
  EXPECT_EQ(SearchNetSessions(), 0);
  clock_.now += 50;
  ASSERT_EQ(SearchNetSessions(), 1);
  ListFoundNetSessions();
  EXPECT_TRUE(Checklist().empty());

  // A search left unstepped for long (its screen was left) starts afresh
  // when stepped again, instead of ending with what came back then.
  host = std::make_unique<Machine>(network_, true);
  EXPECT_EQ(SearchNetSessions(), 0);
  host.reset();
  clock_.now += 60000;
  EXPECT_EQ(SearchNetSessions(), 0);
  clock_.now += 50;
  ASSERT_EQ(SearchNetSessions(), 1);
  ListFoundNetSessions();
  EXPECT_TRUE(Checklist().empty());
}

TEST_F(NetModule, TheOnlyConnectionIsTcpIp) {
  EXPECT_NE(ListNetConnections(), 0);
  const auto rows = Checklist();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_NE(rows[0].text.find("TCP"), std::string::npos);
}

TEST_F(NetModule, AHostSeesJoinersOnePerCallAndListsThem) {
  HostNetSession("Battle", "Hostname", 4, 2);
  ASSERT_EQ(NetSessionActive(), 1);
  auto anna = Join("Anna");
  auto ben = Join("Ben");
  EXPECT_EQ(AcceptedId(*anna), 2u);
  EXPECT_EQ(AcceptedId(*ben), 3u);
  // Each count is from before the asker joined: Anna found just the host, Ben found the host and
  // Anna.
  EXPECT_EQ(anna->replies[0].players, 1);
  EXPECT_EQ(ben->replies[0].players, 2);
  // Numbers are given out at first use and differ from ids. Reading the joins first gives Anna 1
  // and Ben 2, though their ids are 2 and 3; had ListNetPlayers run first, the host would be 1, as
  // in the next test.
  EXPECT_EQ(NetPlayerJoined(), 1);
  EXPECT_EQ(NetPlayerJoined(), 2);
  EXPECT_EQ(NetPlayerJoined(), 0);
  ListNetPlayers();
  const auto rows = Checklist();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].text, "Hostname");
  EXPECT_EQ(rows[0].b, 1);
  EXPECT_EQ(rows[0].c, 1);
  EXPECT_EQ(rows[0].d, 1);
  EXPECT_EQ(rows[1].text, "Anna");
  EXPECT_EQ(rows[1].b, 2);
  EXPECT_EQ(rows[1].c, 0);
  EXPECT_EQ(rows[1].d, 0);
  EXPECT_EQ(rows[2].a, 2);
  // Anna was told of Ben.
  anna->Service();
  bool toldOfBen = false;
  for (const auto& g : anna->got) toldOfBen = toldOfBen || g.kind == en::Class::PlayerAdded;
  EXPECT_TRUE(toldOfBen);
}

TEST_F(NetModule, SendsReachEveryoneOrTheOneAndNeverANumberWithoutAPlayer) {
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = Join("Anna");
  auto ben = Join("Ben");
  ListNetPlayers();  // numbers: host 1, Anna 2, Ben 3
  SendNetString("all", 0);
  SendNetInteger(42, 3);
  network_.ClearSends();
  SendNetInteger(7, 9);
  EXPECT_TRUE(network_.Sends().empty());
  anna->Service();
  ben->Service();
  // Anna has the text to everyone; Ben has that and the integer. The command took Ben's number,
  // and the envelope carries his id; both are 3 here because the listing numbered the players in
  // id order.
  ASSERT_EQ(anna->Messages().size(), 1u);
  ASSERT_EQ(ben->Messages().size(), 2u);
  EXPECT_EQ(ben->Messages()[1].addressee, 3u);
  en::NetMessage m;
  ASSERT_TRUE(en::ParseNetMessage(ben->Messages()[1].body.data(), ben->Messages()[1].body.size(), m));
  EXPECT_EQ(m.kind, 1);
}

TEST_F(NetModule, TheHostFillsInTheTrueSenderAndRelays) {
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = Join("Anna");
  auto ben = Join("Ben");
  // Anna claims to be the host, to Ben and to everyone.
  ReadJoins();
  // The first argument is the sender Anna claims, 1 instead of her own 2. The integer 5 is for Ben
  // alone, so the module passes it on without queuing it for itself; 6 is for everyone, so the
  // module both queues and relays it.
  anna->SendMessage(1, 3, en::kKindInteger, {5, 0, 0, 0});
  anna->SendMessage(1, 0, en::kKindInteger, {6, 0, 0, 0});
  ReceiveNetMessage();
  ASSERT_EQ(NetMessageWaiting(), 1);
  EXPECT_EQ(CurrentNetInteger(), 6);
  EXPECT_EQ(NetMessageSender(), en::NetPlayerIndex(2));
  ReceiveNetMessage();
  EXPECT_EQ(NetMessageWaiting(), 0);
  ben->Service();
  const auto got = ben->Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].sender, 2u);
  EXPECT_EQ(got[0].addressee, 3u);
  EXPECT_EQ(got[1].sender, 2u);
  anna->Service();
  EXPECT_TRUE(anna->Messages().empty()) << "a message to everyone does not come back to its sender";
}

TEST_F(NetModule, KindsOneToFourArriveAndReleasedDataReadsEmpty) {
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = Join("Anna");
  ReadJoins();
  float f = 2.5f;
  std::vector<uint8_t> fb(4);
  std::memcpy(fb.data(), &f, 4);
  // The lowest byte comes first, so FE FF FF FF is -2.
  anna->SendMessage(2, 1, en::kKindInteger, {0xFE, 0xFF, 0xFF, 0xFF});
  anna->SendMessage(2, 1, en::kKindFloat, fb);
  anna->SendMessage(2, 1, en::kKindString, {'h', 'i', 0});
  anna->SendMessage(2, 1, en::kKindMemblock, {1, 2, 3, 4, 5});
  ReceiveNetMessage();
  EXPECT_EQ(NetMessageKind(), 1);
  EXPECT_EQ(CurrentNetInteger(), -2);
  // Reading a message as the wrong kind gives zero, not its bytes in another form.
  EXPECT_EQ(CurrentNetFloat(), 0.0f);
  EXPECT_EQ(NetMessageReceiver(), en::NetPlayerIndex(1));
  ReceiveNetMessage();
  EXPECT_EQ(CurrentNetFloat(), 2.5f);
  EXPECT_EQ(CurrentNetInteger(), 0);
  ReceiveNetMessage();
  EXPECT_STREQ(CurrentNetString(), "hi");
  EXPECT_STREQ(CurrentNetString(), "");
  ReceiveNetMessage();
  ASSERT_EQ(NetMessageKind(), 4);
  // Making the memory block takes the data out of the message. Block 7 is deleted to show that a
  // second call has nothing left to make it from.
  NetMessageToMemblock(7);
  ASSERT_EQ(MemblockExists(7), 1);
  EXPECT_EQ(MemblockSize(7), 5);
  EXPECT_EQ(MemblockByte(7, 4), 5);
  DeleteMemblock(7);
  NetMessageToMemblock(7);
  EXPECT_EQ(MemblockExists(7), 0) << "the data was released";
}

TEST_F(NetModule, MalformedMessagesFromAPeerAreNotQueued) {
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = Join("Anna");
  ReadJoins();
  // A body is four bytes of kind, four of length, lowest byte first, then the data. The third
  // message promises 9 bytes and has 1. A well-formed integer follows the bad ones, so receiving
  // it first shows that they were dropped, not queued.
  anna->Send(en::Class::Data, 2, 1, {9, 0, 0, 0, 0, 0, 0, 0});           // kind 9
  anna->Send(en::Class::Data, 2, 1, {3, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'});  // text without zero
  anna->Send(en::Class::Data, 2, 1, {4, 0, 0, 0, 9, 0, 0, 0, 1});         // length past the packet
  anna->SendMessage(2, 1, en::kKindInteger, {1, 0, 0, 0});
  ReceiveNetMessage();
  EXPECT_EQ(NetMessageKind(), 1);
  ReceiveNetMessage();
  EXPECT_EQ(NetMessageWaiting(), 0);
  EXPECT_EQ(NetSessionActive(), 1);
}

TEST_F(NetModule, TwoPlayersLeavingAreReportedOnePerCall) {
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = Join("Anna");
  auto ben = Join("Ben");
  ReadJoins();
  anna->transport->Close();
  ben->transport->Close();
  const int32_t first = NetPlayerLeft();
  const int32_t second = NetPlayerLeft();
  EXPECT_EQ(first, en::NetPlayerIndex(2));
  EXPECT_EQ(second, en::NetPlayerIndex(3));
  EXPECT_EQ(NetPlayerLeft(), 0);
}

TEST_F(NetModule, FullWrongAndUnfinishedJoinsAreRefused) {
  HostNetSession("Battle", "Host", 2, 2);
  auto anna = Join("Anna");
  EXPECT_EQ(AcceptedId(*anna), 2u);
  // The limit of 2 counts the host, so Anna takes the last place. A refused machine gets no
  // JoinAccept and its connection is closed, which sets lost.
  auto ben = Join("Ben");
  EXPECT_EQ(AcceptedId(*ben), 0u) << "the session is full";
  EXPECT_TRUE(ben->lost);
  // A wrong instance id.
  auto carl = std::make_unique<Machine>(network_, false);
  carl->transport->Connect({pn::LoopbackHost(), kPort});
  carl->Service();
  en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, {1, 2, 3}, "Carl"};
  carl->Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
  en::ServiceNetTransport();
  carl->Service();
  EXPECT_EQ(AcceptedId(*carl), 0u);
  EXPECT_TRUE(carl->lost);
  // Connected but silent: closed after two seconds.
  auto dora = std::make_unique<Machine>(network_, false);
  dora->transport->Connect({pn::LoopbackHost(), kPort});
  // The module must see the connection now, since its two seconds run from here. After 1900 ms it
  // is still open; 200 more make 2100 and it is closed.
  en::ServiceNetTransport();
  clock_.now += 1900;
  en::ServiceNetTransport();
  dora->Service();
  EXPECT_FALSE(dora->lost);
  clock_.now += 200;
  en::ServiceNetTransport();
  dora->Service();
  EXPECT_TRUE(dora->lost);
}

TEST_F(NetModule, APeerOverTheQueueLimitIsDisconnectedAndSeenToLeave) {
  setenv("VALTORIA_NET_QUEUE_LIMIT", "4096", 1);
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = Join("Anna");
  EXPECT_EQ(NetPlayerJoined(), 1);
  // Nothing receives these, so they pile up in the queue: four blocks hold 4000 bytes of data and
  // the fifth goes past 4096. The join was read before, as the receive loop stops at player
  // events.
  for (int i = 0; i < 10; ++i) anna->SendMessage(2, 1, en::kKindMemblock, std::vector<uint8_t>(1000, 1));
  EXPECT_EQ(NetPlayerLeft(), 1);
  anna->Service();
  EXPECT_TRUE(anna->lost);
}

TEST_F(NetModule, APeerThatBeginsAMessageOverTheLimitIsDisconnectedWithALogLine) {
  // The limit has to be set before HostNetSession. It can be cleared directly after, as the
  // session goes on with the value it took.
  setenv("VALTORIA_NET_MESSAGE_LIMIT", "2048", 1);
  HostNetSession("Battle", "Host", 4, 2);
  unsetenv("VALTORIA_NET_MESSAGE_LIMIT");
  auto anna = Join("Anna");
  EXPECT_EQ(NetPlayerJoined(), 1);
  anna->SendMessage(2, 1, en::kKindMemblock, std::vector<uint8_t>(1000, 1));  // within the limit
  testing::internal::CaptureStderr();
  anna->SendMessage(2, 1, en::kKindMemblock, std::vector<uint8_t>(5000, 1));
  EXPECT_EQ(NetPlayerLeft(), 1);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("over the limit"), std::string::npos) << log;
  EXPECT_NE(log.find("disconnected"), std::string::npos) << log;
  ReceiveNetMessage();
  EXPECT_EQ(NetMessageKind(), en::kKindMemblock);  // what came before stays
  anna->Service();
  EXPECT_TRUE(anna->lost);
}

TEST_F(NetModule, SearchRepliesAreRateLimited) {
  HostNetSession("Battle", "Host", 4, 2);
  Machine asker(network_, false);
  const auto request = en::WriteSearchRequest();
  // The clock stands still through the loop, so all 80 requests fall in the same second and 30 get
  // no answer. The replies are there without a Service call.
  for (int i = 0; i < 80; ++i) {
    asker.transport->SendDatagram({pn::LoopbackHost(), kPort}, request.data(), request.size());
  }
  EXPECT_EQ(asker.replies.size(), 50u) << "fifty answers a second at most";
  clock_.now += 1000;
  asker.transport->SendDatagram({pn::LoopbackHost(), kPort}, request.data(), request.size());
  EXPECT_EQ(asker.replies.size(), 51u) << "the next second answers again";
}

TEST_F(NetModule, AJoinedMachineAsksTheHostForAFurtherPlayer) {
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  JoinNetSession(1, "Me");
  ASSERT_EQ(NetSessionActive(), 1);
  // The module asks the host and sleeps until the answer comes; host is in clock_.machines, so
  // those sleeps let it answer. The host has id 1 and Me id 2, which leaves 3.
  const int32_t added = AddNetPlayer("Second");
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(added, en::NetPlayerIndex(3));
  ListNetPlayers();
  auto rows = Checklist();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].text, "Second");
  EXPECT_EQ(rows[2].c, 1) << "a player of this machine";
  // A host that does not grant it: nothing is added once the time-out has passed.
  host.answersAdds = false;
  EXPECT_EQ(AddNetPlayer("Third"), 0);
  ListNetPlayers();
  EXPECT_EQ(Checklist().size(), 3u);
  EXPECT_EQ(NetSessionActive(), 1);
}

TEST_F(NetModule, TheCorePumpServicesTheTransport) {
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = std::make_unique<Machine>(network_, false);
  anna->transport->Connect({pn::LoopbackHost(), kPort});
  anna->Service();
  const auto request = en::WriteSearchRequest();
  anna->transport->SendDatagram({pn::LoopbackHost(), kPort}, request.data(), request.size());
  en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, anna->replies.at(0).instance, "Anna"};
  anna->Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
  engine::core::PumpMessages();
  anna->Service();
  EXPECT_EQ(AcceptedId(*anna), 2u);
  LeaveNetSession();
  engine::core::PumpMessages();  // the step is gone with the session
}

TEST_F(NetModule, AJoinedMachineTakesOnlyTheHostsWordAndLosesTheSessionOnce) {
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  // Before any listing: the first session of the default connection.
  JoinNetSession(1, "Me");
  ASSERT_EQ(NetSessionActive(), 1);
  EXPECT_EQ(en::OwnPlayerId(), 2u);
  ListNetSessions();
  auto rows = Checklist();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].text, "Remote (2/4)");
  EXPECT_EQ(rows[0].a, 2);
  EXPECT_EQ(rows[0].b, 4);
  ListNetPlayers();
  rows = Checklist();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].d, 1);
  EXPECT_EQ(rows[1].c, 1);
  SendNetString("up", 1);
  host.Service();
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].addressee, 1u);
  host.SendMessage(1, 0, en::kKindInteger, {3, 0, 0, 0});
  ReceiveNetMessage();
  EXPECT_EQ(CurrentNetInteger(), 3);
  EXPECT_EQ(NetMessageSender(), en::NetPlayerIndex(1));
  // A machine that is not the host cannot get in.
  Machine stranger(network_, false);
  stranger.transport->Connect({pn::LoopbackHost(), static_cast<uint16_t>(network_.Sends().empty() ? 0 : network_.Sends()[0].fromPort)});
  stranger.Service();
  en::ServiceNetTransport();
  stranger.Service();
  EXPECT_TRUE(stranger.lost) << "a joined machine keeps no connection but the host's";
  RemoveNetPlayer(1);
  EXPECT_EQ(NetSessionActive(), 1) << "a client removes nobody";
  host.transport->Close();
  // The loss is reported once and then cleared. This test had the host send no Peers message,
  // unlike the next one, where the session goes on.
  EXPECT_EQ(NetSessionLost(), 1);
  EXPECT_EQ(NetSessionLost(), 0);
  EXPECT_EQ(NetSessionActive(), 0);
}

TEST_F(NetModule, WhenTheHostOfAKindOneSessionIsLostTheLowestIdTakesOverAndOthersRejoin) {
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  JoinNetSession(1, "Me");
  ASSERT_EQ(en::OwnPlayerId(), 2u);
  Machine other(network_, false);
  // The host tells of a third player and shares where everyone listens.
  pn::Address mine;
  // mine is the module's address as the host sees it. It goes into the Peers list for id 2, and
  // the other machine connects to it later.
  ASSERT_TRUE(host.transport->PeerAddress(host.connection, mine));
  host.Send(en::Class::PlayerAdded, 1, 0, en::WritePlayerAdded({3, 0, "Other"}));
  host.Send(en::Class::Peers, 1, 0,
            en::WritePeers({{2, mine.host, mine.port}, {3, pn::LoopbackHost(), other.transport->LocalPort()}}));
  EXPECT_EQ(NetPlayerJoined(), 1);
  // With id 1 gone, 2 and 3 remain. This machine has the lower one and takes over; the old host's
  // player leaving and the take-over are reported as separate events.
  host.transport->Close();
  EXPECT_EQ(NetPlayerLeft(), en::NetPlayerIndex(1)) << "the old host's player has gone";
  EXPECT_EQ(NetHostMigrated(), 1);
  EXPECT_EQ(NetHostMigrated(), 0);
  EXPECT_EQ(NetSessionLost(), 0);
  EXPECT_EQ(NetSessionActive(), 1);
  // The other machine comes back under its id and number.
  other.transport->Connect(mine);
  other.Service();
  // A rejoin names the session's instance and the old id, so the module can put the machine back
  // in its place instead of giving it a new id. Number and id then work as before: 77 reaches it
  // from id 2, the new host.
  other.Send(en::Class::Rejoin, 3, 0, en::WriteRejoin(host.instance, 3));
  en::ServiceNetTransport();
  SendNetInteger(77, en::NetPlayerIndex(3));
  other.Service();
  ASSERT_EQ(other.Messages().size(), 1u);
  EXPECT_EQ(other.Messages()[0].sender, 2u);
  other.SendMessage(3, 2, en::kKindInteger, {8, 0, 0, 0});
  ReceiveNetMessage();
  EXPECT_EQ(CurrentNetInteger(), 8);
  EXPECT_EQ(NetMessageSender(), en::NetPlayerIndex(3));
}

TEST_F(NetModule, AMigratedSessionIsFoundOnTheSessionPortOfItsNewHost) {
  // The old host listens on another machine's session port; this machine's own is free.
  setenv("VALTORIA_NET_PORT", std::to_string(kPort + 1).c_str(), 1);
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  // The host listens on kPort while the module's own port is set to kPort + 1, so the address must
  // name the port to search.
  ChooseNetConnection(1, ("127.0.0.1:" + std::to_string(kPort)).c_str());
  JoinNetSession(1, "Me");
  unsetenv("VALTORIA_NET_PORT");
  ASSERT_EQ(NetSessionActive(), 1);
  pn::Address mine;
  ASSERT_TRUE(host.transport->PeerAddress(host.connection, mine));
  EXPECT_EQ(mine.port, kPort + 1) << "a joined machine listens on its session port when it is free";
  host.Send(en::Class::Peers, 1, 0, en::WritePeers({{2, mine.host, mine.port}}));
  en::ServiceNetTransport();
  host.transport->Close();
  EXPECT_EQ(NetPlayerLeft(), en::NetPlayerIndex(1));
  EXPECT_EQ(NetHostMigrated(), 1);
  Machine asker(network_, false);
  const auto request = en::WriteSearchRequest();
  // The request goes to kPort + 1, where the module has listened since it joined; after the
  // take-over it answers searches there itself.
  asker.transport->SendDatagram({pn::LoopbackHost(), static_cast<uint16_t>(kPort + 1)}, request.data(), request.size());
  ASSERT_EQ(asker.replies.size(), 1u);
  EXPECT_EQ(asker.replies[0].instance, host.instance) << "the same session, now hosted here";
}

TEST_F(NetModule, AMachineThatDoesNotComeBackToANewHostHasLeft) {
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  JoinNetSession(1, "Me");
  pn::Address mine;
  ASSERT_TRUE(host.transport->PeerAddress(host.connection, mine));
  host.Send(en::Class::PlayerAdded, 1, 0, en::WritePlayerAdded({3, 0, "Other"}));
  // Id 3 is given port 1, where no machine of this test listens, and nothing rejoins under that
  // id.
  host.Send(en::Class::Peers, 1, 0, en::WritePeers({{2, mine.host, mine.port}, {3, pn::LoopbackHost(), 1}}));
  EXPECT_EQ(NetPlayerJoined(), 1);
  host.transport->Close();
  EXPECT_EQ(NetPlayerLeft(), en::NetPlayerIndex(1));
  EXPECT_EQ(NetHostMigrated(), 1);
  // 5100 ms is past the time a player has to come back. The player then counts as gone, and this
  // machine's own is the one that stays in the list.
  clock_.now += 5100;
  EXPECT_EQ(NetPlayerLeft(), en::NetPlayerIndex(3));
  ListNetPlayers();
  EXPECT_EQ(engine::core::GetCoreData()->Checklist.count, 1);
}

TEST_F(NetModule, JoinOrHostHostsWhenNoSessionAnswers) {
  EXPECT_EQ(JoinOrHostNetSession("Battle", "Solo", 4, 2), 1);
  EXPECT_EQ(NetSessionActive(), 1);
  ListNetPlayers();
  EXPECT_EQ(Checklist().at(0).d, 1);
}

TEST_F(NetModule, JoinOrHostJoinsAnAnsweringSession) {
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  host.players.push_back({2, 0, "Other"});
  // The host has ids 1 and 2 taken and gives out 3 next. The numbers follow its list: host 1,
  // Other 2, and this machine's player 3.
  host.nextId = 3;
  const int32_t own = JoinOrHostNetSession("Battle", "Me", 4, 2);
  EXPECT_EQ(en::OwnPlayerId(), 3u);
  EXPECT_EQ(own, 3) << "numbers go to the others first, in the host's order";
  EXPECT_EQ(en::NetPlayerIndex(1), 1);
}

TEST_F(NetModule, APortInUseFailsHosting) {
  Machine squatter(network_, true);
  HostNetSession("Battle", "Host", 4, 2);
  EXPECT_EQ(NetSessionActive(), 0);
}

TEST_F(NetModule, AddAndRemovePlayersOnTheHost) {
  HostNetSession("Battle", "Host", 4, 2);
  auto anna = Join("Anna");
  // The listing numbers the host 1 and Anna 2, which the removals below rely on; the new player
  // then gets 3. Removing Anna closes her connection too.
  ListNetPlayers();
  const int32_t extra = AddNetPlayer("Second");
  EXPECT_EQ(extra, 3);
  RemoveNetPlayer(1);  // the host player stays
  RemoveNetPlayer(2);  // Anna goes
  ListNetPlayers();
  const auto rows = Checklist();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "Host");
  EXPECT_EQ(rows[1].text, "Second");
  EXPECT_EQ(rows[1].c, 1);
  anna->Service();
  EXPECT_TRUE(anna->lost);
}

TEST_F(NetModule, PlayerNumbersRunOutAtTheTwoHundredFiftySixthId) {
  // Ids 101 to 355 use up the numbers 1 to 255 in the order they are first asked for. A known id
  // keeps its number, so 101 still gives 1, while a new id gets -1 once none is left.
  for (uint32_t id = 1; id <= 255; ++id) EXPECT_EQ(en::NetPlayerIndex(id + 100), static_cast<int32_t>(id));
  EXPECT_EQ(en::NetPlayerIndex(101), 1);
  EXPECT_EQ(en::NetPlayerIndex(9999), -1);
  EXPECT_EQ(NetQueueLength(), 0);
}

TEST_F(NetModule, ArgumentErrorsRaiseTheirCodes) {
  // Each call breaks one rule on its arguments, and no session is active, so the codes show that
  // the arguments are checked without one. Block 5 is a valid number with no block behind it,
  // hence 5103 and not 5101. The lambdas capture nothing, so they fit a plain function pointer.
  struct Case {
    const char* what;
    void (*call)();
    int32_t code;
  } cases[] = {
      {"connection 0", [] { ChooseNetConnection(0, ""); }, 8510},
      {"connection 65", [] { ChooseNetConnection(65, ""); }, 8510},
      {"empty game name", [] { HostNetSession("", "P", 4, 2); }, 8509},
      {"empty player name", [] { HostNetSession("G", "", 4, 2); }, 8508},
      {"one player", [] { HostNetSession("G", "P", 1, 2); }, 8507},
      {"256 players", [] { HostNetSession("G", "P", 256, 2); }, 8507},
      {"session 257", [] { JoinNetSession(257, "P"); }, 8511},
      {"joining without a name", [] { JoinNetSession(1, ""); }, 8508},
      {"player 0 removed", [] { RemoveNetPlayer(0); }, 8512},
      {"player 257 removed", [] { RemoveNetPlayer(257); }, 8512},
      {"block 0 sent", [] { SendNetMemblock(0, 0, 1); }, 5101},
      {"block 256 sent", [] { SendNetMemblock(0, 256, 1); }, 5101},
      {"missing block sent", [] { SendNetMemblock(0, 5, 1); }, 5103},
      {"image 0 sent", [] { SendNetImage(0, 0, 1); }, 501},
      {"bitmap -1 sent", [] { SendNetBitmap(0, -1, 1); }, 1001},
  };
  for (const Case& c : cases) {
    // The code stays until it is cleared, so without this a case that raised nothing could pass on
    // the code of the case before it.
    engine::core::ErrorState()->code = 0;
    c.call();
    EXPECT_EQ(Code(), c.code) << c.what;
  }
  // Failures of the network are silent.
  engine::core::ErrorState()->code = 0;
  SendNetInteger(1, 0);
  ReceiveNetMessage();
  LeaveNetSession();
  JoinNetSession(1, "Nobody");  // no session answers
  EXPECT_EQ(Code(), 0);
  EXPECT_EQ(NetSessionActive(), 0);
}

}  // namespace
