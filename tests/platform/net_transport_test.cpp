#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/transport.h"
#include "tests/support/handshake_flood.h"

using namespace platform::net;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Polls every endpoint, handing events to `sink`, until `done`; false when it
// has not come within two minutes (only a fault takes that long).
bool PumpUntil(std::vector<Transport*> endpoints, const std::function<void(Transport*, Event&)>& sink,
               const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    for (Transport* endpoint : endpoints) {
      Event event;
      while (endpoint->Poll(event)) sink(endpoint, event);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Pair {
  std::unique_ptr<Transport> host, client;
  uint32_t hostSide = 0, clientSide = 0;
  std::vector<std::vector<uint8_t>> hostGot, clientGot;
  std::vector<uint32_t> hostLost, clientLost;
  size_t hostOversized = 0;

  void Sink(Transport* at, Event& event) {
    const bool onHost = at == host.get();
    switch (event.kind) {
      case EventKind::Connected: (onHost ? hostSide : clientSide) = event.peer; break;
      case EventKind::Disconnected:
        (onHost ? hostLost : clientLost).push_back(event.peer);
        if (onHost) hostOversized = event.oversized;
        break;
      case EventKind::Received: (onHost ? hostGot : clientGot).push_back(std::move(event.data)); break;
    }
  }
  bool Pump(const std::function<bool()>& done) {
    return PumpUntil({host.get(), client.get()}, [this](Transport* t, Event& e) { Sink(t, e); }, done);
  }
};

// A time-out no busy machine reaches between two endpoints on 127.0.0.1 (a
// test that wants a connection to end by its time-out sets its own).
Options HostOptions(size_t limit = 16u << 20) {
  Options options;
  options.maxIncoming = 4;
  options.maxMessage = limit;
  options.timeoutMs = 10000;
  return options;
}

// Opens both endpoints on 127.0.0.1 with free ports and connects them.
void Connect(Pair& pair, size_t limit = 16u << 20) {
  ASSERT_TRUE(pair.host->Open({LoopbackHost(), 0}, HostOptions(limit)));
  Options clientOptions = HostOptions(limit);
  clientOptions.maxIncoming = 0;
  ASSERT_TRUE(pair.client->Open({LoopbackHost(), 0}, clientOptions));
  ASSERT_NE(pair.host->LocalPort(), 0);
  ASSERT_NE(pair.client->Connect({LoopbackHost(), pair.host->LocalPort()}), 0u);
  ASSERT_TRUE(pair.Pump([&] { return pair.hostSide != 0 && pair.clientSide != 0; }));
}

// The same behaviour on both backends.
class TransportTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      pair_.host = MakeEnetTransport();
      pair_.client = MakeEnetTransport();
    } else {
      pair_.host = network_.MakeEndpoint();
      pair_.client = network_.MakeEndpoint();
    }
  }
  NullNetwork network_;
  Pair pair_;
};

TEST_P(TransportTest, GuaranteedMessagesKeepTheirOrderAndATextNeverOvertakesABlock) {
  Connect(pair_);
  std::vector<uint8_t> block(200000);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(pair_.client->Send(pair_.clientSide, Bytes("m" + std::to_string(i)).data(), 2 + (i > 9), true));
  }
  ASSERT_TRUE(pair_.client->Send(pair_.clientSide, block.data(), block.size(), true));
  ASSERT_TRUE(pair_.client->Send(pair_.clientSide, Bytes("text").data(), 4, false));
  ASSERT_TRUE(pair_.Pump([&] { return pair_.hostGot.size() >= 52; }));
  for (int i = 0; i < 50; ++i) EXPECT_EQ(pair_.hostGot[i], Bytes("m" + std::to_string(i))) << i;
  EXPECT_EQ(pair_.hostGot[50], block);
  EXPECT_EQ(pair_.hostGot[51], Bytes("text"));
}

// A side that reads its connection only now and then (a lobby reads it twice
// a second, a busy machine less often) answers the guaranteed messages late.
// The sender must not take that for a full line and throw away the
// unguaranteed messages it was asked to send: on 127.0.0.1 every one of them
// arrives. The guaranteed message sent last comes after all of them, so once
// it is there every other message has come or never will.
TEST_P(TransportTest, UnguaranteedMessagesAreNotDroppedByTheSenderWhenTheOtherSideAnswersLate) {
  ASSERT_TRUE(pair_.host->Open({LoopbackHost(), 0}, HostOptions()));
  Options clientOptions = HostOptions();
  clientOptions.maxIncoming = 0;
  ASSERT_TRUE(pair_.client->Open({LoopbackHost(), 0}, clientOptions));
  ASSERT_NE(pair_.client->Connect({LoopbackHost(), pair_.host->LocalPort()}), 0u);
  // The client reads its connection every 50 ms from the start, then less often.
  for (int round = 0; pair_.hostSide == 0 || pair_.clientSide == 0; ++round) {
    ASSERT_LT(round, 120000) << "no connection";
    Event event;
    while (pair_.host->Poll(event)) pair_.Sink(pair_.host.get(), event);
    if (round % 50 == 0) {
      while (pair_.client->Poll(event)) pair_.Sink(pair_.client.get(), event);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  constexpr int kRounds = 120;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_TRUE(pair_.host->Send(pair_.hostSide, Bytes("g" + std::to_string(i)).data(), 2 + (i > 9) + (i > 99), true));
    ASSERT_TRUE(pair_.host->Send(pair_.hostSide, Bytes("u" + std::to_string(i)).data(), 2 + (i > 9) + (i > 99), false));
    Event event;
    while (pair_.host->Poll(event)) pair_.Sink(pair_.host.get(), event);
    if (i % 20 == 19) {
      while (pair_.client->Poll(event)) pair_.Sink(pair_.client.get(), event);
    }
    // The acknowledgements are late by the time that passes here.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(pair_.host->Send(pair_.hostSide, Bytes("end").data(), 3, true));
  ASSERT_TRUE(pair_.Pump([&] { return !pair_.clientGot.empty() && pair_.clientGot.back() == Bytes("end"); }));
  std::string expected, got;
  for (int i = 0; i < kRounds; ++i) expected += "g" + std::to_string(i) + " u" + std::to_string(i) + " ";
  for (const std::vector<uint8_t>& message : pair_.clientGot) got += std::string(message.begin(), message.end()) + " ";
  EXPECT_EQ(got, expected + "end ");
}

TEST_P(TransportTest, AOneMegabyteBlockArrivesWholeAndOneOverTheLimitIsRefused) {
  constexpr size_t kLimit = 1u << 20;
  Connect(pair_, kLimit);
  std::vector<uint8_t> block(kLimit + 1);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i ^ (i >> 8));
  EXPECT_FALSE(pair_.host->Send(pair_.hostSide, block.data(), block.size(), true));
  block.pop_back();
  ASSERT_TRUE(pair_.host->Send(pair_.hostSide, block.data(), block.size(), true));
  ASSERT_TRUE(pair_.Pump([&] { return !pair_.clientGot.empty(); }));
  EXPECT_EQ(pair_.clientGot[0], block);
}

TEST_P(TransportTest, APeerThatBeginsAMessageOverTheReceiversLimitIsDisconnected) {
  // The client allows itself more than the host takes.
  constexpr size_t kHostLimit = 64u << 10;
  ASSERT_TRUE(pair_.host->Open({LoopbackHost(), 0}, HostOptions(kHostLimit)));
  Options clientOptions = HostOptions(1u << 20);
  clientOptions.maxIncoming = 0;
  ASSERT_TRUE(pair_.client->Open({LoopbackHost(), 0}, clientOptions));
  ASSERT_NE(pair_.client->Connect({LoopbackHost(), pair_.host->LocalPort()}), 0u);
  ASSERT_TRUE(pair_.Pump([&] { return pair_.hostSide != 0 && pair_.clientSide != 0; }));

  std::vector<uint8_t> small(kHostLimit, 5), large(kHostLimit + 1000, 6);
  ASSERT_TRUE(pair_.client->Send(pair_.clientSide, small.data(), small.size(), true));
  ASSERT_TRUE(pair_.Pump([&] { return !pair_.hostGot.empty(); }));
  EXPECT_EQ(pair_.hostGot[0], small);
  ASSERT_TRUE(pair_.client->Send(pair_.clientSide, large.data(), large.size(), true));
  ASSERT_TRUE(pair_.Pump([&] { return !pair_.hostLost.empty() && !pair_.clientLost.empty(); }));
  EXPECT_EQ(pair_.hostLost, std::vector<uint32_t>{pair_.hostSide});
  EXPECT_EQ(pair_.hostOversized, large.size());
  EXPECT_EQ(pair_.hostGot.size(), 1u);
  EXPECT_FALSE(pair_.host->Send(pair_.hostSide, small.data(), 1, true));  // the connection is gone
}

TEST_P(TransportTest, DisconnectIsSeenByTheOtherSideAndSendsToItFail) {
  Connect(pair_);
  pair_.client->Disconnect(pair_.clientSide);
  EXPECT_FALSE(pair_.client->Send(pair_.clientSide, Bytes("x").data(), 1, true));
  ASSERT_TRUE(pair_.Pump([&] { return !pair_.hostLost.empty(); }));
  EXPECT_EQ(pair_.hostLost[0], pair_.hostSide);
  EXPECT_TRUE(pair_.clientLost.empty());
}

TEST_P(TransportTest, RawDatagramsReachTheHandlerOnTheSessionPortAndAnswersReturn) {
  Connect(pair_);
  std::vector<std::vector<uint8_t>> atHost, atClient;
  Address seenFrom;
  // A handler takes only its own datagrams: the transport's traffic passes through it too.
  auto starts = [](const uint8_t* data, size_t size, const std::string& magic) {
    return size >= magic.size() && std::equal(magic.begin(), magic.end(), data);
  };
  pair_.host->SetDatagramHandler([&](const Address& from, const uint8_t* data, size_t size) {
    if (!starts(data, size, "SEARCH")) return false;
    seenFrom = from;
    atHost.emplace_back(data, data + size);
    const uint8_t answer[] = {'A', 'N', 'S'};
    pair_.host->SendDatagram(from, answer, sizeof answer);
    return true;
  });
  pair_.client->SetDatagramHandler([&](const Address&, const uint8_t* data, size_t size) {
    if (!starts(data, size, "ANS")) return false;
    atClient.emplace_back(data, data + size);
    return true;
  });
  const auto search = Bytes("SEARCH-REQUEST");
  ASSERT_TRUE(pair_.client->SendDatagram({LoopbackHost(), pair_.host->LocalPort()}, search.data(), search.size()));
  ASSERT_TRUE(pair_.Pump([&] { return !atClient.empty(); }));
  EXPECT_EQ(atHost[0], search);
  EXPECT_EQ(seenFrom.port, pair_.client->LocalPort());
  EXPECT_EQ(atClient[0], Bytes("ANS"));
  // The connection carries on beside the datagrams.
  ASSERT_TRUE(pair_.client->Send(pair_.clientSide, Bytes("after").data(), 5, true));
  ASSERT_TRUE(pair_.Pump([&] { return !pair_.hostGot.empty(); }));
  EXPECT_EQ(pair_.hostGot[0], Bytes("after"));
}

TEST_P(TransportTest, AConnectionToNobodyEndsAndAnEndpointWithoutIncomingRefuses) {
  Options options = HostOptions();
  options.timeoutMs = 300;
  ASSERT_TRUE(pair_.client->Open({LoopbackHost(), 0}, options));
  options.maxIncoming = 0;
  ASSERT_TRUE(pair_.host->Open({LoopbackHost(), 0}, options));
  const uint32_t toClosed = pair_.client->Connect({LoopbackHost(), pair_.host->LocalPort()});
  ASSERT_NE(toClosed, 0u);
  ASSERT_TRUE(pair_.Pump([&] { return !pair_.clientLost.empty(); }));
  EXPECT_EQ(pair_.clientLost[0], toClosed);
  EXPECT_EQ(pair_.hostSide, 0u);
}

TEST_P(TransportTest, APortInUseCannotBeOpenedTwice) {
  ASSERT_TRUE(pair_.host->Open({LoopbackHost(), 0}, HostOptions()));
  EXPECT_FALSE(pair_.client->Open({LoopbackHost(), pair_.host->LocalPort()}, HostOptions()));
  pair_.host->Close();
  EXPECT_FALSE(pair_.host->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Backends, TransportTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Enet" : "Null"; });

// Datagrams that are not the transport's own, aimed at a real ENet port while a
// connection runs: the handler refuses them, ENet drops them, nothing breaks.
TEST(EnetTransport, ForeignRawDatagramsFailCleanly) {
  Pair pair;
  pair.host = MakeEnetTransport();
  pair.client = MakeEnetTransport();
  Connect(pair);
  int offered = 0;
  pair.host->SetDatagramHandler([&](const Address&, const uint8_t*, size_t) {
    ++offered;
    return false;
  });
  const std::vector<std::vector<uint8_t>> datagrams = {
      {},                                     // nothing at all
      {0x01},                                 // one byte
      std::vector<uint8_t>(4, 0xFF),          // a header of ones
      std::vector<uint8_t>(1400, 0x00),       // zeros the size of a full datagram
      {0x80, 0x00, 0x12, 0x34, 0x02, 0xFF},   // a command byte with a sent-time and no body
  };
  for (const auto& datagram : datagrams) {
    pair.client->SendDatagram({LoopbackHost(), pair.host->LocalPort()}, datagram.data(), datagram.size());
  }
  ASSERT_TRUE(pair.Pump([&] { return offered >= static_cast<int>(datagrams.size()) - 1; }));
  ASSERT_TRUE(pair.client->Send(pair.clientSide, Bytes("still").data(), 5, true));
  ASSERT_TRUE(pair.Pump([&] { return !pair.hostGot.empty(); }));
  EXPECT_EQ(pair.hostGot[0], Bytes("still"));
  EXPECT_TRUE(pair.hostLost.empty());
}

// Connection requests that never finish their handshake, each source port
// asking again and again with new ids, and never answering the host: from 4
// source ports on each of 64 addresses of 127.0.0.0/8, and from one port on
// each of 4,096 addresses (so that no address holds more handshakes than a
// player's), a few or many between two polls of the host. It
// goes on while eight real clients, each from an address of its own,
// connect: every one gets in. (Kept by ENet until they time out, 1,024 such
// requests filled every slot of the host for 30 s; with the addresses'
// counts of late handshakes wiped whenever more than 4,096 addresses had
// begun one, and one service of 256 datagrams a poll, the 4,096 addresses
// let only four to six of the eight clients in.)
TEST(EnetTransport, RealClientsConnectThroughAFloodOfUnfinishedHandshakes) {
  struct Case {
    int addresses, portsPerAddress;
    int perStep;          // requests sent between two polls of the host
    size_t mostRequests;  // the flood's bound
  } cases[] = {{64, 4, 16, 400000}, {4096, 1, 16, 400000}, {4096, 1, 1024, 4000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.addresses << " addresses, " << c.perStep << " a step");
    auto host = MakeEnetTransport();
    Options options = HostOptions();
    options.maxIncoming = 8;
    ASSERT_TRUE(host->Open({LoopbackHost(), 0}, options));
    testsupport::HandshakeFlood flood;
    ASSERT_TRUE(flood.Start(host->LocalPort(), c.addresses, c.portsPerAddress, c.mostRequests));
    size_t hostConnected = 0;
    auto pumpHost = [&] {
      Event event;
      while (host->Poll(event)) hostConnected += event.kind == EventKind::Connected ? 1 : 0;
    };
    // The flood in full swing first: every address has asked, more requests
    // than the host has slots.
    const size_t first = std::max<size_t>(1024, static_cast<size_t>(c.addresses * c.portsPerAddress) * 2);
    while (flood.Sent() < first) {
      flood.Step(c.perStep);
      pumpHost();
    }
    ASSERT_TRUE(PumpUntil({host.get()}, [](Transport*, Event&) {}, [&] {
      flood.Step(c.perStep);
      return flood.Answers() >= 64;
    })) << "the host answered no request of the flood";

    // A client counts as connected when the host has the connection too: a
    // client's side is made when the host answers, the host's only when the
    // client's acknowledgement finds the handshake still kept.
    struct Client {
      std::unique_ptr<Transport> transport;
      int outcome = 0;  // 1 connected, -1 refused, timed out or lost
    };
    std::vector<Client> clients(8);
    Options clientOptions = HostOptions();
    clientOptions.maxIncoming = 0;
    clientOptions.timeoutMs = 5000;
    for (size_t i = 0; i < clients.size(); ++i) {
      clients[i].transport = MakeEnetTransport();
      const uint32_t address = htonl(0x7F010001u + static_cast<uint32_t>(i));  // 127.1.0.(1 + i), no flood's
      ASSERT_TRUE(clients[i].transport->Open({address, 0}, clientOptions));
      ASSERT_NE(clients[i].transport->Connect({LoopbackHost(), host->LocalPort()}), 0u);
    }
    std::vector<Transport*> endpoints;
    for (Client& client : clients) endpoints.push_back(client.transport.get());
    ASSERT_TRUE(PumpUntil(endpoints,
                          [&](Transport* at, Event& event) {
                            for (Client& client : clients) {
                              if (client.transport.get() != at) continue;
                              if (event.kind == EventKind::Connected && client.outcome == 0) client.outcome = 1;
                              if (event.kind == EventKind::Disconnected) client.outcome = -1;
                            }
                          },
                          [&] {
                            flood.Step(c.perStep);
                            pumpHost();
                            const bool settled = std::all_of(clients.begin(), clients.end(),
                                                             [](const Client& client) { return client.outcome != 0; });
                            const bool lost = std::any_of(clients.begin(), clients.end(),
                                                          [](const Client& client) { return client.outcome < 0; });
                            return settled && (hostConnected >= clients.size() || lost);
                          }));
    for (size_t i = 0; i < clients.size(); ++i) EXPECT_EQ(clients[i].outcome, 1) << "client " << i;
    EXPECT_EQ(hostConnected, clients.size());
    EXPECT_FALSE(flood.Spent()) << "the flood ended before the clients got in";
  }
}

// Ten requests from ten ports of one address, all waiting for the host
// before it reads any, then each one the host confirms acknowledged as a
// client would: only the address's share of unfinished handshakes was kept
// (the last four), so only four connections are made.
TEST(EnetTransport, OneAddressKeepsOnlyItsShareOfUnfinishedHandshakes) {
  auto host = MakeEnetTransport();
  Options options = HostOptions();
  options.maxIncoming = 16;
  ASSERT_TRUE(host->Open({LoopbackHost(), 0}, options));
  ASSERT_EQ(options.handshakesPerAddress, 4u);
  const std::vector<uint8_t> mark = Bytes("MARK");
  size_t marks = 0;
  host->SetDatagramHandler([&](const Address&, const uint8_t* data, size_t size) {
    if (std::vector<uint8_t>(data, data + size) != mark) return false;
    ++marks;
    return true;
  });
  testsupport::HandshakeFlood flood;
  ASSERT_TRUE(flood.Start(host->LocalPort(), 1, 10, 10));
  flood.Step(10);
  ASSERT_TRUE(flood.Spent());
  size_t connected = 0, acknowledged = 0;
  auto count = [&](Transport*, Event& event) { connected += event.kind == EventKind::Connected ? 1 : 0; };
  ASSERT_TRUE(PumpUntil({host.get()}, count, [&] {
    acknowledged += flood.CompleteHandshakes();
    return acknowledged >= options.handshakesPerAddress;
  }));
  // Each port's mark comes after its acknowledgement: once all are read, so are they.
  for (size_t port = 0; port < 10; ++port) flood.SendFrom(port, mark);
  ASSERT_TRUE(PumpUntil({host.get()}, count, [&] { return marks == 10; }));
  EXPECT_EQ(connected, options.handshakesPerAddress) << acknowledged << " acknowledged";
}

TEST(NullTransport, EverySendIsSeenAndInjectedEventsArrive) {
  NullNetwork network;
  Pair pair;
  pair.host = network.MakeEndpoint();
  pair.client = network.MakeEndpoint();
  Connect(pair);
  ASSERT_TRUE(pair.client->Send(pair.clientSide, Bytes("hi").data(), 2, false));
  ASSERT_EQ(network.Sends().size(), 1u);
  EXPECT_EQ(network.Sends()[0].fromPort, pair.client->LocalPort());
  EXPECT_EQ(network.Sends()[0].data, Bytes("hi"));
  EXPECT_FALSE(network.Sends()[0].reliable);
  static_cast<NullTransport*>(pair.host.get())->Inject({EventKind::Disconnected, 99, {}});
  ASSERT_TRUE(pair.Pump([&] { return !pair.hostLost.empty() && !pair.hostGot.empty(); }));
  EXPECT_EQ(pair.hostLost[0], 99u);
}

TEST(Address, TextsParse) {
  struct Case {
    const char* text;
    bool ok;
    const char* formatted;
  } cases[] = {
      {"127.0.0.1", true, "127.0.0.1:2300"},
      {"127.0.0.1:47624", true, "127.0.0.1:47624"},
      {"localhost:5", true, "127.0.0.1:5"},
      {"", false, ""},
      {":80", false, ""},
      {"127.0.0.1:", false, ""},
      {"127.0.0.1:0", false, ""},
      {"127.0.0.1:65536", false, ""},
      {"127.0.0.1:8x", false, ""},
      {"no.such.host.invalid", false, ""},
  };
  for (const Case& c : cases) {
    Address address;
    ASSERT_EQ(ParseAddress(c.text, 2300, address), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(FormatAddress(address), c.formatted) << c.text;
    }
  }
}

}  // namespace
