#pragma once
// Other machines on the null network, speaking the session protocol by hand,
// and a clock whose sleeps let them answer while the module waits.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/net/envelope.h"
#include "platform/net/transport.h"
#include "platform/services.h"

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


}  // namespace nettest
