// The network tick over time and per client.
//
// BM_LoopbackLatency/<scale>: the latency a client measures from its host's
// keep-alives over ten minutes of game time, two processes over ENet on
// 127.0.0.1 (this program is the client; it starts itself again as the host).
// Both run the game's clock `scale` times faster than the real one once the
// session stands (scale 60: ten game minutes in ten real seconds, scale 1:
// ten real minutes), and their clocks start ten minutes apart, as two
// machines' do. The host queues a record every 200 ms of game time, so a
// keep-alive goes with each of its sends. After every keep-alive the client
// takes the latency the game computes from it:
//   (here between the first and the latest message) - (host's clock between them)
// Counters: max_ms, mean_ms in game time (what the game compares with its
// limits), max_real_ms = max_ms / scale (the transport's share), samples,
// reports (latency reports the client queued; 0 while the latency stays low).
//
// BM_HostMemoryPerClient/<clients>: the heap that the host's network layer
// (the game's records and tick with the engine's session under them) holds
// for each joined client after a minute of game time with a keep-alive from
// every client every 100 ms; clients on the null network, fake clock. Only
// blocks allocated by the host's own calls and still held at the end count.
// Counters: bytes_per_client, table_bytes_per_client (the client's row in the
// fixed player table). NET_TICK_DEBUG=1 lists the held blocks by size.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/net.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "engine/net/envelope.h"
#include "engine/net/net.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "platform/net/transport.h"
#include "platform/services.h"
#include "platform/spawn.h"
#include "tests/engine/net/start_net_modules.h"

// ---- Heap held by the host's calls -------------------------------------------
namespace {

struct HeapCount {
  bool counting = false;  // the host's code runs
  bool inside = false;    // the counter's own map allocates
  std::unordered_map<void*, size_t>* held = nullptr;
};
HeapCount& Heap() {
  static HeapCount heap;
  return heap;
}

void NoteAllocation(void* p) {
  HeapCount& h = Heap();
  if (!h.counting || h.inside || p == nullptr || h.held == nullptr) return;
  h.inside = true;
  (*h.held)[p] = malloc_usable_size(p);
  h.inside = false;
}
void NoteRelease(void* p) {
  HeapCount& h = Heap();
  if (h.inside || p == nullptr || h.held == nullptr) return;
  h.inside = true;
  h.held->erase(p);
  h.inside = false;
}

}  // namespace

// The replacements stay real calls: inlined into the containers' code, the
// compiler would see free called on blocks that came from operator new and
// take the pair for mismatched, though both ends use malloc and free.
[[gnu::noinline]] void* operator new(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  NoteAllocation(p);
  return p;
}
void* operator new[](size_t size) { return operator new(size); }
[[gnu::noinline]] void operator delete(void* p) noexcept {
  NoteRelease(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {

namespace gd = game::data;
namespace gn = game::net;
namespace en = engine::net;
namespace pn = platform::net;

constexpr int32_t kTenMinutes = 600000;

engine::core::ModuleLinkTable& Links() {
  static engine::core::ModuleLinkTable links;
  return links;
}

void StartModules() {
  nettest::StartNetModules(Links());
}

void StopModules() {
  en::Destructor();
  engine::memblock::Destructor();
}

void Slot(int row, int32_t number, int32_t id) {
  gd::PlayerSlotTable[row] = {};
  gd::PlayerSlotTable[row].playerNumber = number;
  gd::PlayerSlotTable[row].platformId = id;
  gd::NationTable[row].playerControl = 1;
}

void ClearGame() {
  std::memset(gd::PlayerSlotTable, 0, sizeof gd::PlayerSlotTable);
  gd::NetSyncState = {};
  gd::MaxLatency = 0;
  gn::Hooks() = {};
  gn::TickHooksRecord() = {};
  gn::TickHooksRecord().showBox = [](const std::vector<gn::NetBoxLine>&) {};
  gn::Hooks().wait = [](int32_t) {};
}

// The game's clock `scale` times faster than the real one, from `base` on.
class ScaledClock : public platform::Clock {
 public:
  ScaledClock(uint32_t base, int scale) : base_(base), scale_(scale), start_(std::chrono::steady_clock::now()) {}
  uint32_t Milliseconds() override {
    const auto real = std::chrono::steady_clock::now() - start_;
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(real).count();
    return base_ + static_cast<uint32_t>(us * scale_ / 1000);
  }
  void Sleep(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(ms) * 1000 / scale_));
  }

 private:
  uint32_t base_;
  int scale_;
  std::chrono::steady_clock::time_point start_;
};

// ---- The host process of the loopback bench ----------------------------------
// net_tick host <scale>: hosts on VALTORIA_NET_PORT, waits (real clock) for
// the client, then plays ten game minutes and a margin on the scaled clock,
// queuing a record every 200 ms; ends when the client leaves, or at the latest
// 30 s of real time after the ten minutes.
int RunHost(int scale) {
  StartModules();
  ClearGame();
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  gd::PhaseCode = 50;
  gd::TurnNation = 0;
  gd::NetSyncState.hostPlayer = 1;
  HostNetSession("Game", "Host", 4, 2);
  Slot(0, 1, 1);
  const int32_t joinStart = TimerMilliseconds();
  while (NetPlayerJoined() == 0) {
    if (TimerMilliseconds() - joinStart > 20000) return 2;
    platform::SleepMilliseconds(2);
  }
  Slot(3, en::NetPlayerIndex(2), 2);
  gn::RefreshNetSenders();
  ScaledClock clock(1000, scale);
  platform::SetClock(&clock);
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  const int32_t start = TimerMilliseconds();
  const int64_t limit = kTenMinutes + 30000LL * scale;
  int32_t queued = start;
  while (TimerMilliseconds() - start < limit) {
    if (TimerMilliseconds() - queued >= 200) {
      gn::SendNetRecord(0, 26, 0, 0, 0, 0, 7, 0.0f, "");
      queued = TimerMilliseconds();
    }
    gn::RunNetTick();
    if (NetPlayerLeft() != 0 || NetSessionLost() != 0) break;
    platform::SleepMilliseconds(5);
  }
  platform::SetClock(nullptr);
  LeaveNetSession();
  StopModules();
  return 0;
}

void BM_LoopbackLatency(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto probe = pn::MakeEnetTransport();
    if (!probe->Open({pn::LoopbackHost(), 0}, {})) {
      state.SkipWithError("no loopback port");
      return;
    }
    const std::string port = std::to_string(probe->LocalPort());
    probe->Close();
    setenv("VALTORIA_NET_PORT", port.c_str(), 1);
    setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
    setenv("VALTORIA_NET_SEARCH_MS", "300", 1);
    const int host = platform::spawn::Start("/proc/self/exe", {"host", std::to_string(scale)}, "");
    if (host <= 0) {
      state.SkipWithError("the host process did not start");
      return;
    }
    StartModules();
    ClearGame();
    gd::NetworkGame = 1;
    gd::NetworkHost = 0;
    gd::PhaseCode = 50;
    gd::TurnNation = 3;
    const std::string address = "127.0.0.1:" + port;
    ChooseNetConnection(1, address.c_str());
    const int32_t joinStart = TimerMilliseconds();
    while (NetSessionActive() == 0 && TimerMilliseconds() - joinStart < 10000) JoinNetSession(1, "Client");
    if (NetSessionActive() == 0) {
      platform::spawn::Stop(host);
      StopModules();
      state.SkipWithError("could not join the host");
      return;
    }
    gd::NetSyncState.hostPlayer = en::NetPlayerIndex(1);
    Slot(0, 1, 1);
    Slot(3, 2, 2);
    // This machine's program started ten minutes after the host's.
    ScaledClock clock(1000 + kTenMinutes, scale);
    platform::SetClock(&clock);
    gn::ResetPeerTimeStamps();
    gn::ResetNetTick();
    const gd::PlayerSlotRecord& hostRow = gd::PlayerSlotTable[0];
    int64_t samples = 0, reports = 0;
    double sum = 0;
    int64_t worst = 0;
    int32_t lastPeerClock = 0, lastReport = gd::NetSyncState.lastLatencyReport;
    const int32_t start = TimerMilliseconds();
    while (TimerMilliseconds() - start < kTenMinutes && gd::NetworkGame) {
      gn::RunNetTick();
      if (hostRow.peerFirstClock > 0 && hostRow.peerClock != lastPeerClock) {
        lastPeerClock = hostRow.peerClock;
        const int64_t latency = (static_cast<int64_t>(hostRow.lastHeard) - hostRow.firstHeard) -
                                (static_cast<int64_t>(hostRow.peerClock) - hostRow.peerFirstClock);
        worst = std::max(worst, latency);
        sum += static_cast<double>(latency);
        ++samples;
      }
      if (gd::NetSyncState.lastLatencyReport != lastReport) {
        lastReport = gd::NetSyncState.lastLatencyReport;
        ++reports;
      }
      platform::SleepMilliseconds(5);
    }
    platform::SetClock(nullptr);
    LeaveNetSession();
    StopModules();
    for (int i = 0; i < 200 && platform::spawn::Running(host); ++i) platform::SleepMilliseconds(50);
    if (platform::spawn::Running(host)) platform::spawn::Stop(host);
    state.counters["max_ms"] = static_cast<double>(worst);
    state.counters["mean_ms"] = samples > 0 ? sum / static_cast<double>(samples) : 0.0;
    state.counters["max_real_ms"] = static_cast<double>(worst) / scale;
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["reports"] = static_cast<double>(reports);
    state.counters["left_game"] = gd::NetworkGame ? 0 : 1;
  }
}
BENCHMARK(BM_LoopbackLatency)->Arg(60)->Arg(10)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// ---- Host memory per client on the null network ------------------------------

// A client machine on the null network that speaks the session protocol by hand.
struct NullClient {
  std::unique_ptr<pn::NullTransport> transport;
  uint32_t connection = 0;
  uint32_t id = 0;
  std::vector<en::SearchReply> replies;
  explicit NullClient(pn::NullNetwork& network) : transport(network.MakeEndpoint()) {
    transport->Open({pn::LoopbackHost(), 0}, pn::Options{});
    transport->SetDatagramHandler([this](const pn::Address&, const uint8_t* data, size_t size) {
      en::SearchReply reply;
      if (en::ParseSearchReply(data, size, reply)) replies.push_back(reply);
      return true;
    });
  }
  // Drops whatever the host sent.
  void Service() {
    pn::Event event;
    while (transport->Poll(event)) {
      if (event.kind == pn::EventKind::Connected) connection = event.peer;
    }
  }
  void Send(en::Class kind, uint32_t sender, uint32_t addressee, const std::vector<uint8_t>& body) {
    const auto bytes = en::WriteEnvelope(kind, sender, addressee, body.data(), body.size());
    transport->Send(connection, bytes.data(), bytes.size(), true);
  }
  bool Join(uint16_t hostPort, const std::string& name) {
    const auto request = en::WriteSearchRequest();
    transport->SendDatagram({pn::LoopbackHost(), hostPort}, request.data(), request.size());
    if (replies.empty()) return false;
    transport->Connect({pn::LoopbackHost(), hostPort});
    Service();
    en::JoinRequest join{en::kApplicationId, en::kProtocolVersion, replies[0].instance, name};
    Send(en::Class::JoinRequest, 0, 0, en::WriteJoinRequest(join));
    return true;
  }
  void KeepAlive(int32_t clock) {
    // Nine bytes of record head, then the clock as a float.
    std::vector<uint8_t> record = {0, 97, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    const float value = static_cast<float>(clock);
    std::memcpy(record.data() + 9, &value, 4);
    Send(en::Class::Data, id, 1, en::WriteNetMessage(en::kKindMemblock, record.data(), record.size()));
  }
};

void BM_HostMemoryPerClient(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  unsetenv("VALTORIA_NET_PORT");  // the session's own port, 24750
  setenv("VALTORIA_NET_LISTEN", "127.0.0.1", 1);
  setenv("VALTORIA_NET_SEARCH_MS", "50", 1);
  for (auto _ : state) {
    pn::NullNetwork network;
    platform::FakeClock clock(100000);
    platform::SetClock(&clock);
    StartModules();
    en::SetTransportFactory([&network] { return std::unique_ptr<pn::Transport>(network.MakeEndpoint()); });
    ClearGame();
    gd::NetworkGame = 1;
    gd::NetworkHost = 1;
    gd::PhaseCode = 50;
    gd::TurnNation = 0;
    gd::NetSyncState.hostPlayer = 1;
    std::unordered_map<void*, size_t> held;
    held.reserve(1 << 16);
    Heap().held = &held;
    auto host = [&](auto&& call) {
      Heap().counting = true;
      call();
      Heap().counting = false;
    };
    // The session and a first tick before anyone joins: the host's own part.
    host([&] {
      HostNetSession("Game", "Host", 10, 2);
      Slot(0, 1, 1);
      gn::ResetPeerTimeStamps();
      gn::ResetNetTick();
      clock.Advance(100);
      gn::RunNetTick();
    });
    size_t before = 0;
    for (const auto& block : held) before += block.second;
    const uint16_t hostPort = 24750;
    std::vector<std::unique_ptr<NullClient>> machines;
    for (int i = 0; i < clients; ++i) {
      auto m = std::make_unique<NullClient>(network);
      if (!m->Join(hostPort, "Client " + std::to_string(i + 1))) {
        state.SkipWithError("a client could not find the host");
        break;
      }
      host([&] {
        en::ServiceNetTransport();
        while (NetPlayerJoined() != 0) {
        }
      });
      m->Service();
      m->id = static_cast<uint32_t>(i + 2);
      const int row = 1 + i;
      host([&] {
        Slot(row, en::NetPlayerIndex(m->id), static_cast<int32_t>(m->id));
        gd::PlayerSlotTable[row].lastHeard = TimerMilliseconds();
        gn::RefreshNetSenders();
      });
      machines.push_back(std::move(m));
    }
    // A minute of game time: each client's keep-alive every 100 ms, the
    // host's tick every 20 ms and a record queued every 200 ms.
    for (int step = 0; step < 3000; ++step) {
      clock.Advance(20);
      if (step % 5 == 0) {
        for (auto& m : machines) m->KeepAlive(static_cast<int32_t>(clock.Now()));
      }
      host([&] {
        if (step % 10 == 0) gn::SendNetRecord(0, 26, 0, 0, 0, 0, 7, 0.0f, "");
        gn::RunNetTick();
      });
      for (auto& m : machines) m->Service();
      network.ClearSends();  // the null network's own log of what went over it
    }
    size_t after = 0;
    for (const auto& block : held) after += block.second;
    if (std::getenv("NET_TICK_DEBUG")) {
      std::map<size_t, int> sizes;
      for (const auto& block : held) ++sizes[block.second];
      for (const auto& [size, count] : sizes) std::fprintf(stderr, "%zu x %d\n", size, count);
    }
    int32_t kept = 0;
    for (int row = 1; row <= clients; ++row) kept += gd::PlayerSlotTable[row].platformId > 0 ? 1 : 0;
    Heap().held = nullptr;
    machines.clear();
    LeaveNetSession();
    StopModules();
    en::SetTransportFactory(nullptr);
    platform::SetClock(nullptr);
    state.counters["bytes_per_client"] =
        static_cast<double>(after > before ? after - before : 0) / static_cast<double>(clients);
    state.counters["host_bytes_without_clients"] = static_cast<double>(before);
    state.counters["table_bytes_per_client"] = static_cast<double>(sizeof(gd::PlayerSlotRecord));
    state.counters["clients_kept"] = kept;
  }
}
BENCHMARK(BM_HostMemoryPerClient)->Arg(1)->Arg(3)->Arg(9)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "host") return RunHost(std::atoi(argv[2]));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
