#pragma once
// Other machines on the null network, speaking the session protocol by hand,
// a clock whose sleeps let them answer while the module waits, and the
// module's fixture over them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "platform/net/transport.h"
#include "platform/services.h"
#include "tests/engine/net/start_net_modules.h"

namespace nettest {

namespace pn = platform::net;
namespace en = engine::net;
constexpr uint16_t kPort = 24750;

// Another machine on the null network, speaking the protocol by hand.
struct Machine {
  struct Got {
    en::Class kind;
    uint32_t sender, addressee;
    std::vector<uint8_t> body;
  };
  std::unique_ptr<pn::NullTransport> transport;
  uint32_t connection = 0;
  bool connected = false, lost = false;
  std::vector<Got> got;
  std::vector<en::SearchReply> replies;
  // Playing a host: answers searches and joins.
  bool hosting = false;
  en::Guid instance{9, 9, 9};
  std::vector<en::PlayerEntry> players = {{1, 0, "Boss"}};
  uint32_t nextId = 2;
  bool answersAdds = true;  // playing a host: grants a joined machine's further players

  Machine(pn::NullNetwork& network, bool host) : transport(network.MakeEndpoint()), hosting(host) {
    pn::Options options;
    options.maxIncoming = host ? 8 : 0;
    EXPECT_TRUE(transport->Open({pn::LoopbackHost(), static_cast<uint16_t>(host ? kPort : 0)}, options));
    transport->SetDatagramHandler([this](const pn::Address& from, const uint8_t* data, size_t size) {
      en::SearchReply reply;
      if (en::ParseSearchReply(data, size, reply)) replies.push_back(reply);
      if (hosting && en::ParseSearchRequest(data, size)) {
        const auto bytes = en::WriteSearchReply({instance, static_cast<int32_t>(players.size()), 4, "Remote"});
        transport->SendDatagram(from, bytes.data(), bytes.size());
      }
      return true;
    });
  }
  void Service() {
    pn::Event event;
    while (transport->Poll(event)) {
      if (event.kind == pn::EventKind::Connected) {
        connected = true;
        connection = event.peer;
      } else if (event.kind == pn::EventKind::Disconnected) {
        lost = true;
      } else {
        en::Envelope e;
        if (!en::ParseEnvelope(event.data.data(), event.data.size(), e)) continue;
        got.push_back({e.kind, e.sender, e.addressee, std::vector<uint8_t>(e.body, e.body + e.bodySize)});
        if (hosting && e.kind == en::Class::JoinRequest) {
          const uint32_t id = nextId++;
          auto table = players;
          table.push_back({id, 1, "Joiner"});
          players.push_back({id, 0, "Joiner"});
          Send(en::Class::JoinAccept, 1, id, en::WritePlayers(id, table));
        }
        if (hosting && answersAdds && e.kind == en::Class::AddPlayer && e.bodySize > 1) {
          const std::string name(reinterpret_cast<const char*>(e.body), e.bodySize - 1);
          const uint32_t id = nextId++;
          players.push_back({id, 0, name});
          Send(en::Class::PlayerAdded, 1, 0, en::WritePlayerAdded({id, 1, name}));
        }
      }
    }
  }
  // Searches the session on kPort and connects to it; false when no session answered.
  bool SearchAndConnect() {
    const auto request = en::WriteSearchRequest();
    transport->SendDatagram({pn::LoopbackHost(), kPort}, request.data(), request.size());
    if (replies.empty()) return false;
    transport->Connect({pn::LoopbackHost(), kPort});
    Service();
    return true;
  }
  // Asks the session found last to let a player of this name in.
  void AskToJoin(const std::string& name) {
    en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, replies.back().instance, name};
    Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
  }
  void Send(en::Class kind, uint32_t sender, uint32_t addressee, const std::vector<uint8_t>& body) {
    const auto bytes = en::WriteEnvelope(kind, sender, addressee, body.data(), body.size());
    ASSERT_TRUE(transport->Send(connection, bytes.data(), bytes.size(), true));
  }
  void SendMessage(uint32_t sender, uint32_t addressee, int32_t kind, const std::vector<uint8_t>& data) {
    Send(en::Class::Data, sender, addressee, en::WriteNetMessage(kind, data.data(), data.size()));
  }
  std::vector<Got> Messages() const {
    std::vector<Got> out;
    for (const Got& g : got) {
      if (g.kind == en::Class::Data) out.push_back(g);
    }
    return out;
  }
};

// Sleeping lets the other machines run.
class NetworkClock : public platform::Clock {
 public:
  std::vector<Machine*> machines;
  uint32_t now = 1000;
  uint32_t Milliseconds() override { return now; }
  void Sleep(uint32_t ms) override {
    now += ms;
    for (Machine* m : machines) m->Service();
  }
};

// The multiplayer module started over the null network, listening on
// 127.0.0.1; the test plays the other machines.
class NullNetModule : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "50", 1);
    unsetenv("VALTORIA_NET_QUEUE_LIMIT");
    unsetenv("VALTORIA_NET_MESSAGE_LIMIT");
    engine::core::ErrorState()->code = 0;
    core_ = StartNetModules(links_);
    en::SetTransportFactory([this] { return std::unique_ptr<pn::Transport>(network_.MakeEndpoint()); });
    platform::SetClock(&clock_);
  }
  void TearDown() override {
    en::Destructor();
    en::SetTransportFactory(nullptr);
    platform::SetClock(nullptr);
    engine::memblock::Destructor();
  }
  static int32_t Code() { return engine::core::ErrorState()->code; }

  engine::core::CoreData* core_ = nullptr;
  engine::core::ModuleLinkTable links_;
  pn::NullNetwork network_;
  NetworkClock clock_;
};

}  // namespace nettest
