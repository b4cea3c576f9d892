// The multiplayer module against hostile machines on the null network:
// connections left open without a join, names that carry control characters
// or claim to be the host, and a host that announces players without end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/commands/net.h"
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

// 127.0.x.y in network byte order.
uint32_t Loopback(uint8_t x, uint8_t y) { return static_cast<uint32_t>(127 | x << 16 | y << 24); }

// Endpoints that open connections to the host and never ask to join.
struct Flood {
  std::vector<std::unique_ptr<pn::NullTransport>> endpoints;
  std::set<std::pair<size_t, uint32_t>> open;  // (endpoint, connection) the host keeps

  Flood(pn::NullNetwork& network, const std::vector<uint32_t>& hosts) {
    for (uint32_t host : hosts) {
      endpoints.push_back(network.MakeEndpoint());
      EXPECT_TRUE(endpoints.back()->Open({host, 0}, {}));
    }
  }
  void Connect(size_t i) {
    const uint32_t id = endpoints[i % endpoints.size()]->Connect({pn::LoopbackHost(), kPort});
    open.insert({i % endpoints.size(), id});
    Service();
  }
  void Service() {
    for (size_t i = 0; i < endpoints.size(); ++i) {
      pn::Event event;
      while (endpoints[i]->Poll(event)) {
        if (event.kind == pn::EventKind::Disconnected) open.erase({i, event.peer});
      }
    }
  }
};

class NetHostile : public NullNetModule {
 protected:
  // A machine that searches, connects and asks to join at once; the id it
  // was given (0: refused) and the refusal's reason.
  struct Joined {
    std::unique_ptr<Machine> machine;
    uint32_t id = 0;
    uint32_t refusal = 0;
  };
  Joined Join(const std::string& name) {
    Joined j;
    j.machine = std::make_unique<Machine>(network_, false);
    Machine& m = *j.machine;
    if (!m.SearchAndConnect()) return j;
    en::ServiceNetTransport();
    m.Service();
    if (m.lost) return j;
    m.AskToJoin(name);
    en::ServiceNetTransport();
    m.Service();
    for (const auto& g : m.got) {
      if (g.kind == en::Class::JoinAccept) j.id = g.addressee;
      if (g.kind == en::Class::JoinRefuse && g.body.size() == 4) j.refusal = g.body[0];
    }
    return j;
  }
  static std::vector<std::string> PlayerNames() {
    ListNetPlayers();
    std::vector<std::string> names;
    const auto& list = engine::core::GetCoreData()->Checklist;
    for (int i = 0; i < list.count; ++i) names.push_back(list.rows[i].text);
    return names;
  }
};

// 300 connections that never join, from one address or from 300, opened
// while the host runs its frames: a real player who comes after them joins,
// the host keeps few of them, and none outlives the join window.
TEST_F(NetHostile, ConnectionsThatNeverJoinKeepNoPlayerOut) {
  struct Case {
    const char* what;
    size_t addresses;
    size_t mostKept;  // unjoined connections the host holds at once
  } cases[] = {{"one address", 1, 4}, {"300 addresses", 300, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    HostNetSession("Game", "Host", 8, 2);
    ASSERT_EQ(NetSessionActive(), 1);
    std::vector<uint32_t> hosts;
    for (size_t i = 0; i < c.addresses; ++i) hosts.push_back(Loopback(static_cast<uint8_t>(1 + i / 250), static_cast<uint8_t>(1 + i % 250)));
    Flood flood(network_, hosts);
    size_t mostKept = 0;
    // Ten new connections between two frames of the host.
    auto open = [&](size_t count) {
      for (size_t i = 0; i < count; ++i) {
        flood.Connect(i);
        if (i % 10 == 9) {
          clock_.now += 10;
          en::ServiceNetTransport();
          flood.Service();
          mostKept = std::max(mostKept, flood.open.size());
        }
      }
    };
    open(300);
    Joined anna = Join("Anna");
    EXPECT_NE(anna.id, 0u) << "refused with " << anna.refusal;
    open(100);
    EXPECT_LE(mostKept, c.mostKept);
    Joined bert = Join("Bert");
    EXPECT_NE(bert.id, 0u) << "refused with " << bert.refusal;
    while (NetPlayerJoined() != 0) {
    }
    EXPECT_EQ(PlayerNames(), (std::vector<std::string>{"Host", "Anna", "Bert"}));
    // Past the join window the host holds none of them.
    clock_.now += 2001;
    en::ServiceNetTransport();
    flood.Service();
    EXPECT_TRUE(flood.open.empty()) << flood.open.size();
    EXPECT_FALSE(anna.machine->lost);
  }
}

TEST_F(NetHostile, NamesLoseTheirControlCharactersAndNobodyJoinsAsTheHost) {
  HostNetSession("Game", "Host Player", 8, 2);
  struct Case {
    std::string name;
    std::string shown;  // empty: refused
  } cases[] = {
      {"Anna\x1b[31m\r\n\t", "Anna[31m"},
      {"host player", ""},
      {"  HOST PLAYER ", ""},
      {"\x1bHost Pl\rayer\n", ""},  // the host's name once its control characters are gone
      {"\r\n\x1b", ""},             // nothing left
      {"Host  Player", ""},           // two spaces
      {"Host\xA0Player", ""},         // a no-break space (Windows-1252)
      {"Host PIayer", ""},            // a capital I for the l
      {"H0st P1ayer", ""},            // a zero for the o, a one for the l
      // Spaces and punctuation left out, accents folded (Windows-1252 and UTF-8).
      {"HostPlayer", ""},
      {"Host_Player", ""},
      {"HostPlayer.", ""},
      {"-Host.Player-", ""},
      {"H\xF3stPlayer", ""},                 // an o with an accent (Windows-1252)
      {"H\xC3\xB3st Pl\xC3\xA4yer", ""},      // accents in UTF-8
      {"Ho\xCC\x81st Player", ""},            // a combining accent after the o
      {"Host\xE2\x80\x8BPlayer", ""},          // a zero-width space
      {"Host\xE3\x80\x80Player", ""},          // an ideographic space
      {"Host Pl\xD0\xB0yer", ""},              // a Cyrillic a
      {"\xEF\xBC\xA8ost Player", ""},          // a full-width H
      {"Host Players", "Host Players"},
      {"Hast Player", "Hast Player"},
      {"H\xC3st Player", "H\xC3st Player"},     // not UTF-8: a capital A with a tilde
  };
  std::vector<std::string> expected = {"Host Player"};
  std::vector<Joined> machines;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Joined j = Join(c.name);
    if (c.shown.empty()) {
      EXPECT_EQ(j.id, 0u);
      EXPECT_NE(j.refusal, 0u);
      EXPECT_TRUE(j.machine->lost) << "the connection is closed";
    } else {
      EXPECT_NE(j.id, 0u);
      expected.push_back(c.shown);
    }
    machines.push_back(std::move(j));
  }
  while (NetPlayerJoined() != 0) {
  }
  EXPECT_EQ(PlayerNames(), expected);
  // A joined machine cannot add a further player under the host's name either.
  Machine& anna = *machines[0].machine;
  anna.Service();
  const size_t before = anna.got.size();
  for (const char* name : {"HOST PLAYER", "\tHost Player", "Host PIayer", "Carl\x07"}) {
    const std::string text = name;
    anna.Send(en::Class::AddPlayer, machines[0].id, 0, std::vector<uint8_t>(text.begin(), text.end() + 1));
  }
  en::ServiceNetTransport();
  anna.Service();
  ASSERT_EQ(anna.got.size(), before + 1);
  EXPECT_EQ(anna.got.back().kind, en::Class::PlayerAdded);
  while (NetPlayerJoined() != 0) {
  }
  expected.push_back("Carl");
  EXPECT_EQ(PlayerNames(), expected);
}

// A joined machine takes the names of the host's table and announcements
// without their control characters, believes at most 255 players, and says
// so once.
TEST_F(NetHostile, AJoinedMachineBelievesAtMost255Players) {
  Machine host(network_, true);
  clock_.machines.push_back(&host);
  host.players = {{1, 0, "Bo\x1bss\r\n"}};
  JoinNetSession(1, "Me");
  ASSERT_EQ(NetSessionActive(), 1);
  testing::internal::CaptureStderr();
  for (uint32_t id = 10; id < 10 + 1000; ++id) {
    host.Send(en::Class::PlayerAdded, 1, 0, en::WritePlayerAdded({id, 0, "P\t" + std::to_string(id)}));
  }
  int joined = 0;
  while (NetPlayerJoined() != 0) ++joined;
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(joined, 255 - 2);
  const std::vector<std::string> names = PlayerNames();
  ASSERT_EQ(names.size(), 255u);
  EXPECT_EQ(names[0], "Boss");
  EXPECT_EQ(names[2], "P10");
  size_t lines = 0;
  for (size_t at = log.find("more than 255 players"); at != std::string::npos; at = log.find("more than 255 players", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  // Removals still work, and a freed place is taken again.
  host.Send(en::Class::PlayerRemoved, 1, 0, {10, 0, 0, 0});
  host.Send(en::Class::PlayerAdded, 1, 0, en::WritePlayerAdded({5000, 0, "Late"}));
  EXPECT_NE(NetPlayerLeft(), 0);
  EXPECT_EQ(PlayerNames().back(), "Late");
}

}  // namespace
