// The network module on loopback: round trips of a small guaranteed message
// through the module beside a bare ENet ping-pong, block throughput to nine
// joined machines, and the host's memory per idle peer and under a flood;
// clients joining a host under a flood of unfinished handshakes.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "platform/net/transport.h"
#include "tests/engine/net/start_net_modules.h"
#include "tests/support/handshake_flood.h"

namespace {

namespace pn = platform::net;
namespace en = engine::net;
using Clock = std::chrono::steady_clock;

// At namespace scope, so the table lives as long as the modules that were started with it.
engine::core::ModuleLinkTable links;

void StartModules() {
  static bool started = false;
  if (started) return;
  started = true;
  nettest::StartNetModules(links);
}

// Bytes handed out by malloc's arenas. glibc counts directly mapped blocks in another field, so
// they are not in this figure.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Sorts the samples in place and picks by position: of 2,000, the median is at index 1,000 and the
// 99th percentile at index 1,980. Without samples no counters are set.
void Report(benchmark::State& state, std::vector<double>& micros) {
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// A bare transport connected to `port` on 127.0.0.1; its connection id.
uint32_t ConnectBare(pn::Transport& t, uint16_t port, const std::function<void()>& pumpOther) {
  pn::Options options;
  t.Open({pn::LoopbackHost(), 0}, options);
  const uint32_t id = t.Connect({pn::LoopbackHost(), port});
  // The other end runs in the same thread, so pumpOther has to service it on each turn or the
  // handshake would never be answered. The loop has no time limit.
  for (bool up = false; !up;) {
    pumpOther();
    pn::Event e;
    while (t.Poll(e)) up = up || e.kind == pn::EventKind::Connected;
  }
  return id;
}

void BareEnetPingPong(benchmark::State& state) {
  auto a = pn::MakeEnetTransport();
  auto b = pn::MakeEnetTransport();
  pn::Options options;
  options.maxIncoming = 1;
  a->Open({pn::LoopbackHost(), 0}, options);
  uint32_t aSide = 0;
  const uint32_t bSide = ConnectBare(*b, a->LocalPort(), [&] {
    pn::Event e;
    while (a->Poll(e)) aSide = e.kind == pn::EventKind::Connected ? e.peer : aSide;
  });
  // The connecting side can report the connection before the accepting side does, so a is polled
  // until it knows its own id for the peer.
  while (aSide == 0) {
    pn::Event e;
    while (a->Poll(e)) aSide = e.kind == pn::EventKind::Connected ? e.peer : aSide;
  }
  // The same 13 bytes as the memblock in ModuleRoundTrip, so the difference between the two
  // results shows what the module adds.
  const uint8_t message[13] = {};
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    b->Send(bSide, message, sizeof message, true);
    for (bool back = false; !back;) {
      pn::Event e;
      // a returns whatever it receives and b waits for it, so one sample covers both directions
      // and the polling of both ends.
      while (a->Poll(e)) {
        if (e.kind == pn::EventKind::Received) a->Send(aSide, e.data.data(), e.data.size(), true);
      }
      while (b->Poll(e)) back = back || e.kind == pn::EventKind::Received;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Report(state, micros);
}
BENCHMARK(BareEnetPingPong)->Iterations(2000)->UseRealTime();

// The module hosts; a bare machine joins by the protocol and echoes.
struct Joined {
  std::unique_ptr<pn::Transport> t = pn::MakeEnetTransport();
  // The connection's id at this machine's end, needed for sending to the host.
  uint32_t side = 0;
  // Handles all waiting events. With echo on, the body of a data message goes back in a new
  // envelope that carries the original sender's number; other messages are not answered.
  void Pump(bool echo) {
    pn::Event e;
    while (t->Poll(e)) {
      en::Envelope env;
      if (echo && e.kind == pn::EventKind::Received && en::ParseEnvelope(e.data.data(), e.data.size(), env) &&
          env.kind == en::Class::Data) {
        const auto bytes = en::WriteEnvelope(en::Class::Data, 0, env.sender, env.body, env.bodySize);
        t->Send(side, bytes.data(), bytes.size(), true);
      }
      // Counts events of every kind, not just data, so a caller that waits for a message must set
      // the counter to zero first.
      ++received;
    }
  }
  int received = 0;
};

// Starts a session and brings the machines in one after another: connect, search for the session,
// then ask to join. The next machine starts when the module has reported the last one as joined.
std::vector<std::unique_ptr<Joined>> HostWith(int machines, uint16_t port) {
  StartModules();
  // Port and address are set in the environment before the session is hosted. Each benchmark uses
  // a port of its own, from 24801 to 24804.
  setenv("VALTORIA_NET_PORT", std::to_string(port).c_str(), 1);
  setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
  // Ends any session left from an earlier run before a new one is hosted.
  LeaveNetSession();
  HostNetSession("Bench", "Host", 255, 2);
  std::vector<std::unique_ptr<Joined>> out;
  for (int i = 0; i < machines; ++i) {
    auto j = std::make_unique<Joined>();
    j->side = ConnectBare(*j->t, port, [] { en::ServiceNetTransport(); });
    en::SearchReply reply;
    bool found = false;
    // Only search datagrams: the rest is ENet's own traffic.
    j->t->SetDatagramHandler([&](const pn::Address&, const uint8_t* d, size_t n) {
      // Returning false leaves the datagram to ENet, whose traffic shares the socket.
      if (!en::LooksLikeSearchDatagram(d, n)) return false;
      // Once a reply has been parsed, found stays true, whatever arrives later.
      found = found || en::ParseSearchReply(d, n, reply);
      return true;
    });
    const auto body = en::WriteSearchRequest();
    j->t->SendDatagram({pn::LoopbackHost(), port}, body.data(), body.size());
    // The host answers only while it is serviced, and the reply reaches the handler while the
    // machine is polled, so both are done on each turn. Events that come up meanwhile are dropped.
    while (!found) {
      en::ServiceNetTransport();
      pn::Event e;
      while (j->t->Poll(e)) {
      }
    }
    // The handler holds references to reply and found, which end with this pass of the loop, while
    // the transport lives on in the result.
    j->t->SetDatagramHandler(nullptr);
    // The instance comes from the search reply, so the search has to succeed before the join
    // request can be written.
    en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, reply.instance, "J" + std::to_string(i)};
    const auto jb = en::WriteJoinRequest(join);
    const auto bytes = en::WriteEnvelope(en::Class::JoinRequest, 0, 0, jb.data(), jb.size());
    j->t->Send(j->side, bytes.data(), bytes.size(), true);
    while (NetPlayerJoined() == 0) j->Pump(false);
    out.push_back(std::move(j));
  }
  ListNetPlayers();
  return out;
}

void ModuleRoundTrip(benchmark::State& state) {
  auto joined = HostWith(1, 24801);
  MakeMemblock(1, 13);
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    SendNetMemblock(en::NetPlayerIndex(2), 1, 1);
    for (;;) {
      // The machine's echo and the module's receiving run in turn on this thread, so the sample
      // includes both ends' work.
      joined[0]->Pump(true);
      ReceiveNetMessage();
      if (NetMessageWaiting() != 0) break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Report(state, micros);
  LeaveNetSession();
}
BENCHMARK(ModuleRoundTrip)->Iterations(2000)->UseRealTime();

void BlocksToNineMachines(benchmark::State& state) {
  auto joined = HostWith(9, 24802);
  MakeMemblock(1, 5850);
  int64_t blocks = 0;
  for (auto _ : state) {
    // Cleared before the send, so that events from joining or from the previous block do not count
    // as this one's arrival.
    for (auto& j : joined) j->received = 0;
    SendNetMemblock(0, 1, 1);
    // Ends when every machine has seen at least one event, so the slowest of the nine sets the
    // time.
    for (bool all = false; !all;) {
      en::ServiceNetTransport();
      all = true;
      for (auto& j : joined) {
        j->Pump(false);
        all = all && j->received > 0;
      }
    }
    blocks += 9;
  }
  // Counts each block once per receiver: 500 iterations give 4,500 blocks, or 26,325,000 bytes.
  state.SetBytesProcessed(blocks * 5850);
  LeaveNetSession();
}
BENCHMARK(BlocksToNineMachines)->Iterations(500)->UseRealTime();

void HostMemoryPerIdlePeer(benchmark::State& state) {
  for (auto _ : state) {
    // If the modules are not yet running, HostWith starts them after this reading, and their own
    // memory is then shared out among the 32 peers too.
    const size_t before = HeapInUse();
    auto joined = HostWith(32, 24803);
    const size_t after = HeapInUse();
    // Both sides live in this process: an upper bound of the host's share.
    state.counters["bytes_per_peer"] = static_cast<double>(after - before) / 32;
    LeaveNetSession();
  }
}
BENCHMARK(HostMemoryPerIdlePeer)->Iterations(1)->UseRealTime();

void HostMemoryUnderAFlood(benchmark::State& state) {
  // The limit of 1,048,576 bytes is set before the session is hosted and removed at the end, so it
  // does not carry over to other benchmarks.
  setenv("VALTORIA_NET_QUEUE_LIMIT", "1048576", 1);
  for (auto _ : state) {
    auto joined = HostWith(1, 24804);
    const size_t before = HeapInUse();
    size_t peak = 0;
    const std::vector<uint8_t> block(5850, 7);
    const auto body = en::WriteNetMessage(4, block.data(), block.size());
    const auto bytes = en::WriteEnvelope(en::Class::Data, 0, 1, body.data(), body.size());
    int32_t left = 0;
    // Stops as soon as the module reports that a player left. The 2,000 blocks hold 11,700,000
    // bytes, about eleven times the limit, which some 180 blocks already pass.
    for (int i = 0; i < 2000 && left == 0; ++i) {
      joined[0]->t->Send(joined[0]->side, bytes.data(), bytes.size(), true);
      joined[0]->Pump(false);
      en::ServiceNetTransport();  // what the game's waits do; nothing reads the messages
      // Sampled after each service call. The flooding machine shares the heap, so its own send
      // buffers are included.
      peak = std::max(peak, HeapInUse() - before);
      left = NetPlayerLeft();
    }
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["flooder_dropped"] = left != 0 ? 1 : 0;
    LeaveNetSession();
  }
  unsetenv("VALTORIA_NET_QUEUE_LIMIT");
}
BENCHMARK(HostMemoryUnderAFlood)->Iterations(1)->UseRealTime();

// The datagrams the system dropped at the UDP socket of 127.0.0.1:`port`
// (its receive buffer full), from /proc/net/udp; -1 when not found.
long long SocketDrops(uint16_t port) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  while (std::getline(in, line)) {
    if (line.find(local) == std::string::npos) continue;
    std::istringstream fields(line);
    std::string field, last;
    while (fields >> field) last = field;
    // The drop count is the last column, so the loop above keeps just the final field.
    return std::atoll(last.c_str());
  }
  return -1;
}

// A host (up to 8 connections) under a flood of unfinished handshakes from
// 4,096 addresses of 127.0.0.0/8, one port each, sending the argument's
// number of requests a frame of 16 ms (512: about 30,000 a second; 2,048:
// about 120,000), while eight clients connect after a second of the flood:
// the clients the host lets in within 5 s, the datagrams the system dropped
// at the host's socket, and the host's time per frame. Real time paces the
// frames, as the game's frames are paced.
void HostUnderAHandshakeFlood(benchmark::State& state) {
  const int perFrame = static_cast<int>(state.range(0));
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    auto host = pn::MakeEnetTransport();
    pn::Options options;
    options.maxIncoming = 8;
    options.timeoutMs = 5000;
    host->Open({pn::LoopbackHost(), 0}, options);
    const uint16_t port = host->LocalPort();
    testsupport::HandshakeFlood flood;
    flood.Start(port, 4096, 1, static_cast<size_t>(-1));
    std::vector<std::unique_ptr<pn::Transport>> clients;
    size_t joined = 0, frames = 0;
    double hostSeconds = 0;
    const auto start = Clock::now();
    // frame is the planned time, not the current one: after a slow frame the next ones follow
    // without sleeping until the plan is met again. Six seconds make at most 375 frames, one
    // second of flood alone and five for the clients.
    for (auto frame = start; frame - start < std::chrono::seconds(6); frame += std::chrono::milliseconds(16)) {
      // The empty list makes this happen once, at the first frame planned at or after one second,
      // which is frame 63 at 1,008 ms.
      if (clients.empty() && frame - start >= std::chrono::seconds(1)) {
        pn::Options clientOptions;
        clientOptions.timeoutMs = 5000;
        for (uint32_t i = 0; i < 8; ++i) {
          clients.push_back(pn::MakeEnetTransport());
          // Each client gets a loopback address of its own, so the host sees eight different
          // machines. htonl puts the address in network byte order.
          clients.back()->Open({htonl(0x7F010001u + i), 0}, clientOptions);  // 127.1.0.(1 + i)
          clients.back()->Connect({pn::LoopbackHost(), port});
        }
      }
      flood.Step(perFrame);
      // The clock covers the host's polling alone; sending the flood and polling the clients stay
      // outside it.
      const auto before = Clock::now();
      pn::Event event;
      while (host->Poll(event)) joined += event.kind == pn::EventKind::Connected ? 1 : 0;
      hostSeconds += std::chrono::duration<double>(Clock::now() - before).count();
      ++frames;
      for (auto& client : clients)
        while (client->Poll(event)) {
        }
      // Once all eight are in, the run ends early, so the number of requests sent depends on how
      // quickly they joined.
      if (joined == 8) break;
      std::this_thread::sleep_until(frame + std::chrono::milliseconds(16));
    }
    state.counters["joined_of_8"] = static_cast<double>(joined);
    // Read while the host is still open, because its line leaves the system's table when the
    // socket closes.
    state.counters["socket_drops"] = static_cast<double>(SocketDrops(port));
    state.counters["host_ms_per_frame"] = frames ? hostSeconds * 1000 / static_cast<double>(frames) : 0;
    state.counters["requests_sent"] = static_cast<double>(flood.Sent());
  }
}
BENCHMARK(HostUnderAHandshakeFlood)->Arg(512)->Arg(2048)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
