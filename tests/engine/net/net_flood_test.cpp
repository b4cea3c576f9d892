// A host over real ENet on 127.0.0.1 flooded with connections that never
// join, from other addresses of the loopback range, while a real player
// (tests/engine/net/net_peer.cpp, started with platform::spawn) joins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/commands/net.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/net.h"
#include "platform/net/transport.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/engine/net/start_net_modules.h"
#include "tests/support/handshake_flood.h"
#include "net_peer_program.h"

namespace {

namespace en = engine::net;
namespace pn = platform::net;

struct FloodCase {
  const char* name;
  int addresses;     // 127.0.0.2 and up
  int perAddress;    // connections each address keeps trying to hold
};

void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

class NetFlood : public ::testing::TestWithParam<FloodCase> {
 protected:
  void SetUp() override {
    auto probe = pn::MakeEnetTransport();
    ASSERT_TRUE(probe->Open({pn::LoopbackHost(), 0}, {}));
    port_ = probe->LocalPort();
    probe->Close();
    setenv("VALTORIA_NET_PORT", std::to_string(port_).c_str(), 1);
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_TIMEOUT_MS", "2000", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "200", 1);
    engine::core::ErrorState()->code = 0;
    nettest::StartNetModules(links_);
  }
  void TearDown() override {
    for (auto& f : flood_) f.transport->Close();
    en::Destructor();
    engine::memblock::Destructor();
    if (peer_ > 0 && platform::spawn::Running(peer_)) platform::spawn::Stop(peer_);
  }

  // One endpoint of the flood: it opens connections to the host and never
  // asks to join; a connection the host closes is opened again at once.
  struct Flooder {
    std::unique_ptr<pn::Transport> transport;
    size_t target = 0;
    std::set<uint32_t> open;
  };
  void StartFlood(const FloodCase& c) {
    pn::Options options;
    options.timeoutMs = 2000;
    for (int a = 0; a < c.addresses; ++a) {
      const uint32_t host = static_cast<uint32_t>(127 | (2 + a) << 24);  // 127.0.0.(2 + a)
      // An endpoint holds 64 connections of its own.
      for (int left = c.perAddress; left > 0; left -= 64) {
        Flooder f;
        f.transport = pn::MakeEnetTransport();
        ASSERT_TRUE(f.transport->Open({host, 0}, options)) << "127.0.0." << 2 + a;
        f.target = static_cast<size_t>(std::min(left, 64));
        flood_.push_back(std::move(f));
      }
    }
  }
  // One step of the flood; false once it has made its share of attempts.
  bool FloodStep() {
    for (Flooder& f : flood_) {
      pn::Event event;
      while (f.transport->Poll(event)) {
        if (event.kind == pn::EventKind::Connected) ++established_;
        if (event.kind == pn::EventKind::Disconnected) f.open.erase(event.peer);
      }
      while (f.open.size() < f.target && attempts_ < kMostAttempts) {
        const uint32_t id = f.transport->Connect({pn::LoopbackHost(), port_});
        if (id == 0) break;
        f.open.insert(id);
        ++attempts_;
      }
    }
    return attempts_ < kMostAttempts;
  }

  static constexpr size_t kMostAttempts = 50000;
  uint16_t port_ = 0;
  engine::core::ModuleLinkTable links_;
  std::vector<Flooder> flood_;
  size_t attempts_ = 0, established_ = 0;
  int peer_ = -1;
};

TEST_P(NetFlood, ARealPlayerJoinsThroughAFloodOfConnectionsThatNeverJoin) {
  const FloodCase c = GetParam();
  HostNetSession("Battle", "Host", 4, 2);
  ASSERT_EQ(NetSessionActive(), 1);
  StartFlood(c);
  // The flood in full swing: more connections made than the host has slots.
  const uint32_t start = platform::Milliseconds();
  while (established_ < 300 && platform::Milliseconds() - start < 10000) {
    FloodStep();
    ReceiveNetMessage();
    platform::SleepMilliseconds(1);
  }
  EXPECT_GE(established_, 300u) << "the flood did not reach the host";
  peer_ = platform::spawn::Start(NET_PEER_PROGRAM, {"join", "Anna"}, "");
  ASSERT_GT(peer_, 0);
  int32_t joined = 0;
  const uint32_t joinStart = platform::Milliseconds();
  while (joined == 0 && platform::Milliseconds() - joinStart < 15000) {
    FloodStep();
    ReceiveNetMessage();
    joined = NetPlayerJoined();
    platform::SleepMilliseconds(1);
  }
  EXPECT_NE(joined, 0) << "the player did not get in; flood attempts " << attempts_ << ", made " << established_;
  ListNetPlayers();
  std::vector<std::string> names;
  const auto& list = engine::core::GetCoreData()->Checklist;
  for (int i = 0; i < list.count; ++i) names.push_back(list.rows[i].text);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "Anna"}));
}

// Requests that never finish ENet's handshake, going on all the while a real
// player joins: from 4 source ports on each of 64 addresses, and from one
// port on each of 4,096 addresses, many requests between two of the host's
// frames.
TEST_F(NetFlood, ARealPlayerJoinsThroughAFloodOfUnansweredHandshakes) {
  struct Case {
    int addresses, portsPerAddress;
    int perStep;          // requests between two frames of the host
    size_t mostRequests;  // the flood's bound
  } cases[] = {{64, 4, 16, 400000}, {4096, 1, 512, 4000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.addresses << " addresses, " << c.perStep << " a frame");
    HostNetSession("Battle", "Host", 4, 2);
    ASSERT_EQ(NetSessionActive(), 1);
    testsupport::HandshakeFlood flood;
    ASSERT_TRUE(flood.Start(port_, c.addresses, c.portsPerAddress, c.mostRequests));
    // More requests than the host has slots, every address's among them, and answered by it.
    const size_t first = std::max<size_t>(1024, static_cast<size_t>(c.addresses * c.portsPerAddress));
    const uint32_t start = platform::Milliseconds();
    while ((flood.Sent() < first || flood.Answers() < 64) && platform::Milliseconds() - start < 10000) {
      flood.Step(c.perStep);
      ReceiveNetMessage();
      platform::SleepMilliseconds(1);
    }
    ASSERT_GE(flood.Answers(), 64u) << "the flood did not reach the host";
    peer_ = platform::spawn::Start(NET_PEER_PROGRAM, {"join", "Anna"}, "");
    ASSERT_GT(peer_, 0);
    int32_t joined = 0;
    const uint32_t joinStart = platform::Milliseconds();
    while (joined == 0 && platform::Milliseconds() - joinStart < 15000) {
      flood.Step(c.perStep);
      ReceiveNetMessage();
      joined = NetPlayerJoined();
      platform::SleepMilliseconds(1);
    }
    EXPECT_NE(joined, 0) << "the player did not get in; requests sent " << flood.Sent();
    EXPECT_FALSE(flood.Spent()) << "the flood ended before the player got in";
    LeaveNetSession();
    if (platform::spawn::Running(peer_)) platform::spawn::Stop(peer_);
    for (int i = 0; i < 500 && platform::spawn::Running(peer_); ++i) platform::SleepMilliseconds(10);
    peer_ = -1;
  }
}

INSTANTIATE_TEST_SUITE_P(Floods, NetFlood,
                         ::testing::Values(FloodCase{"OneAddress", 1, 320}, FloodCase{"EightyAddresses", 80, 4}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

}  // namespace
