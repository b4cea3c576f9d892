// One pass of the host's lobby with nine clients, on the null network with
// the memory-block and network modules running for real: the players
// listed, the nine clients' requests read (each for the nation it holds, so
// none is answered), the state message built and sent to all.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/net.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "game/data/net_tables.h"
#include "game/data/tables.h"
#include "game/net/lobby.h"
#include "game/net/net_records.h"
#include "platform/services.h"
#include "tests/engine/net/null_machines.h"
#include "tests/engine/net/start_net_modules.h"

namespace {

namespace en = engine::net;
namespace pn = platform::net;
namespace gd = game::data;
namespace gn = game::net;
using nettest::Machine;

// The host and its nine clients in one process, joined by one in-memory network and one clock. The
// hooks and the transport factory capture this, and the clock holds plain pointers to machines
// owned by clients, so a Lobby must stay in place while the modules use it.
struct Lobby {
  engine::core::ModuleLinkTable links;
  pn::NullNetwork network;
  nettest::NetworkClock clock;
  std::vector<std::unique_ptr<Machine>> clients;
  std::vector<uint32_t> ids;

  Lobby() {
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "10", 1);
    nettest::StartNetModules(links);
    // Every transport the engine asks for becomes an endpoint on this network, where the clients
    // are too.
    en::SetTransportFactory([this] { return std::unique_ptr<pn::Transport>(network.MakeEndpoint()); });
    platform::SetClock(&clock);
    gn::Hooks().renderFrame = [] {};
    gn::Hooks().wait = [this](int32_t ms) { clock.Sleep(static_cast<uint32_t>(ms)); };
    // Scenario 0 offers all ten majors; no flags are drawn.
    std::strcpy(gd::ScenarioTable[0].nameEngl, "Storm 1939");
    for (int n = 0; n < gd::kNationCount; ++n) {
      std::snprintf(gd::NationTable[n].empireNameEngl, sizeof gd::NationTable[n].empireNameEngl, "Empire %d", n);
      gd::NationTable[n].flagImage = 0;
      gd::NationTable[n].playerControl = 0;
    }
    for (int n = 0; n < gd::kMajorCount; ++n) gd::PlayableNationTable[0][n] = 1;
    std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
    // Room for ten players: the host and the nine that join next.
    HostNetSession("Game", "Host", 10, 2);
    for (int i = 0; i < 9; ++i) Join();
    gn::HostLobbyState& h = gn::HostLobby();
    h.settings.scenario = 0;
    h.settings.maxPlayers = 10;
    h.settings.hostNation = 0;
    h.settings.gameId = 12345;
    h.sessionOpen = 1;
    // Each client asks for nation 1 + its index once: the first pass gives them out.
    Requests();
    // With the nations given out and the replies cleared here, the timed passes find only requests
    // for nations already held.
    gn::RunHostLobbyPass(static_cast<int32_t>(clock.now));
    Drain();
  }
  // Takes one client through search, connection and join. The host and the client are serviced by
  // hand after each send, since the next step needs the answer: the join request carries the
  // instance from the search reply, or an empty one if none came.
  void Join() {
    auto m = std::make_unique<Machine>(network, false);
    clock.machines.push_back(m.get());
    const auto request = en::WriteSearchRequest();
    m->transport->SendDatagram({pn::LoopbackHost(), nettest::kPort}, request.data(), request.size());
    m->transport->Connect({pn::LoopbackHost(), nettest::kPort});
    en::ServiceNetTransport();
    m->Service();
    en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, m->replies.empty() ? en::Guid{} : m->replies[0].instance,
                         "Client"};
    m->Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
    en::ServiceNetTransport();
    m->Service();
    // Reads off the host's join notices until none is left.
    while (NetPlayerJoined() != 0) {
    }
    // The client's player id is the addressee of its JoinAccept, and stays 0 without one. It is
    // stored at the client's own index, as Requests expects.
    uint32_t id = 0;
    for (const Machine::Got& g : m->got) {
      if (g.kind == en::Class::JoinAccept) id = g.addressee;
    }
    ids.push_back(id);
    clients.push_back(std::move(m));
  }
  void Requests() {
    for (size_t i = 0; i < clients.size(); ++i) {
      // Nation 0 is the host's, so client 0 sends "1*" and client 8 sends "9*", each with a
      // closing zero byte.
      const std::string text = std::to_string(1 + i) + "*";
      std::vector<uint8_t> bytes(text.begin(), text.end());
      bytes.push_back(0);
      clients[i]->SendMessage(ids[i], 1, en::kKindString, bytes);
    }
    en::ServiceNetTransport();
  }
  void Drain() {
    for (auto& m : clients) {
      m->Service();
      m->got.clear();
    }
  }
};

void HostLobbyPassNineClients(benchmark::State& state) {
  // Static, so the nine joins happen once even when the library calls this function again.
  static Lobby lobby;
  for (auto _ : state) {
    // Sending the requests and emptying the clients' inboxes stay outside the timing; only the
    // host's pass is measured.
    state.PauseTiming();
    lobby.clock.now += 500;
    lobby.Requests();
    state.ResumeTiming();
    gn::RunHostLobbyPass(static_cast<int32_t>(lobby.clock.now));
    state.PauseTiming();
    lobby.Drain();
    state.ResumeTiming();
  }
  // A check on the setup: nations 1 to 9 are counted, without the host's, so 9 means every client
  // holds one.
  int held = 0;
  for (int n = 1; n < gd::kMajorCount; ++n) held += gd::PlayerSlotTable[n].platformId > 0 ? 1 : 0;
  state.counters["nations_held"] = held;
}
BENCHMARK(HostLobbyPassNineClients)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
