// The network records: records per second through the reader (a full
// 5,850-byte message of short and text records from the host) beside a plain
// copy of the same bytes, and records per second packed by the writer. A
// host's read of one client message of 200,000 order records that it
// refuses, with the data log written for real (its folder a fresh one under
// the temporary folder; standard error goes where the run sends it): in one
// message, and in messages of the size the game sends.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/orders.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/fs.h"
#include "engine/commands/net.h"
#include "engine/net/net.h"
#include "platform/net/transport.h"
#include "platform/services.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

int64_t gSink = 0;

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  static engine::core::ModuleLinkTable links;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::memblock::FillEntries(links);
  engine::memblock::SetErrorHandler(engine::core::ErrorState());
  engine::memblock::PassCoreData(core);
  engine::memblock::Constructor();
  gn::Hooks().applyStateCategory = [](int32_t category, int32_t index, int32_t, int32_t, int32_t field,
                                      int32_t integer, float, const char* text) {
    gSink += category + index + field + integer + text[0];
  };
  gn::Hooks().applyControlRecord = [](int32_t type, int32_t field, int32_t, int32_t integer, float, const char* text,
                                      int32_t) { gSink += type + field + integer + text[0]; };
}

// 225 records of 13 bytes and 45 of 65: 5,850 bytes, 270 records.
std::vector<uint8_t> Message() {
  std::vector<uint8_t> bytes;
  auto head = [&](int type, int index, int field, int kind) {
    bytes.insert(bytes.end(), {0, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8),
                               static_cast<uint8_t>(index), 0, 0, 0, static_cast<uint8_t>(field),
                               static_cast<uint8_t>(kind)});
  };
  for (int i = 0; i < 45; ++i) {
    for (int k = 0; k < 5; ++k) {
      head(5, i, k, 1);
      const float v = static_cast<float>(i * 5 + k);
      uint8_t b[4];
      std::memcpy(b, &v, 4);
      bytes.insert(bytes.end(), b, b + 4);
    }
    head(1001, 0, 1, 3);
    for (int c = 0; c < 56; ++c) bytes.push_back(c < 20 ? static_cast<uint8_t>('a' + c) : 0);
  }
  return bytes;
}

void BM_ReadRecords(benchmark::State& state) {
  Start();
  const auto bytes = Message();
  gd::NetworkHost = 0;
  gn::NetSender host;
  host.number = 1;
  host.platformId = 1;
  host.row = 0;
  host.role = gn::SenderRole::Host;
  for (auto _ : state) {
    MakeMemblock(gn::kReadBlock, static_cast<int32_t>(bytes.size()));
    std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), bytes.data(), bytes.size());
    gd::NetSyncState.readPosition = 0;
    gn::WalkNetMessage(host, 1000);
    DeleteMemblock(gn::kReadBlock);
  }
  state.SetItemsProcessed(state.iterations() * 270);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadRecords);

void BM_CopyMessage(benchmark::State& state) {
  Start();
  const auto bytes = Message();
  for (auto _ : state) {
    MakeMemblock(gn::kReadBlock, static_cast<int32_t>(bytes.size()));
    std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), bytes.data(), bytes.size());
    std::vector<uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), reinterpret_cast<const void*>(GetMemblockPtr(gn::kReadBlock)), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    DeleteMemblock(gn::kReadBlock);
  }
  state.SetItemsProcessed(state.iterations() * 270);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_CopyMessage);

void BM_PackRecords(benchmark::State& state) {
  Start();
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gd::GameState = 0;
  gd::NetSyncState.sendingRun = 0;
  for (auto _ : state) {
    // 90 records fill the main buffer; then it is dropped as a send would.
    for (int i = 0; i < 90; ++i) gn::SendNetRecord(0, 5, i, 0, 0, 1, i, 0.0f, "");
    gn::ClearNetBuffers();
  }
  state.SetItemsProcessed(state.iterations() * 90);
}
BENCHMARK(BM_PackRecords);

// One tick on a host whose nine clients are idle: the reader finds nothing,
// nothing is queued, no keep-alive is due. The session runs on the null
// network; the clock stands still, so no peer check runs.
void BM_HostTickNineIdleClients(benchmark::State& state) {
  Start();
  static platform::FakeClock clock(100000);
  static platform::net::NullNetwork network;
  static bool session = false;
  platform::SetClock(&clock);
  if (!session) {
    session = true;
    static engine::core::ModuleLinkTable* links = engine::core::GetCoreData()->Links;
    engine::net::FillEntries(*links);
    engine::net::SetErrorHandler(engine::core::ErrorState());
    engine::net::PassCoreData(engine::core::GetCoreData());
    engine::net::Constructor();
    engine::net::SetTransportFactory([] { return std::unique_ptr<platform::net::Transport>(network.MakeEndpoint()); });
    HostNetSession("Game", "Host", 10, 2);
  }
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  gd::TurnNation = 0;
  gd::PhaseCode = 0;
  gd::MaxLatency = 0;
  for (int row = 0; row < gd::kPlayerSlotCount; ++row) {
    gd::PlayerSlotTable[row] = {};
    gd::PlayerSlotTable[row].playerNumber = row + 1;
    gd::PlayerSlotTable[row].platformId = row + 1;
  }
  gn::ResetPeerTimeStamps();
  gn::ResetNetTick();
  clock.Advance(100);
  for (auto _ : state) gn::RunNetTick();
  state.SetItemsProcessed(state.iterations());
  state.counters["slot_bytes_per_client"] = sizeof(gd::PlayerSlotRecord);
  platform::SetClock(nullptr);
}
BENCHMARK(BM_HostTickNineIdleClients);

// A client's 200,000 move records in the execution phase, every one refused
// by the orders' applier: in one 2.6 MB message (argument 200,000), or in
// messages of as many records as the game's writer puts in one (450).
void BM_HostReadsARefusedFlood(benchmark::State& state) {
  Start();
  char folder[] = "/tmp/valtoria-flood-XXXXXX";
  if (::mkdtemp(folder) == nullptr) return state.SkipWithError("no temporary folder");
  setenv("XDG_DATA_HOME", folder, 1);
  platform::fs::ResetFolders();
  platform::SetDataErrorCapture(nullptr);
  constexpr int kRecords = 200000;
  const int perMessage = static_cast<int>(state.range(0));
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(perMessage) * 13);
  for (int i = 0; i < perMessage; ++i) {
    const float province = 5.0f;
    uint8_t v[4];
    std::memcpy(v, &province, 4);
    bytes.insert(bytes.end(), {0, 29, 0, 3, 0, 1, static_cast<uint8_t>(i % 250), 3, 1, v[0], v[1], v[2], v[3]});
  }
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  gd::TurnNation = 0;
  gd::PhaseCode = 30;
  gd::PlayerSlotTable[3] = {};
  gd::PlayerSlotTable[3].playerNumber = 2;
  gd::PlayerSlotTable[3].platformId = 2;
  gn::NetSender client;
  client.number = 2;
  client.platformId = 2;
  client.row = 3;
  client.role = gn::SenderRole::Client;
  const auto sink = gn::Hooks().applyStateCategory;
  gn::Hooks().applyStateCategory = gn::ApplyStateCategory;
  gn::StateHooksRecord().applyNationOrderRecord = gn::ApplyNationOrderRecord;
  int64_t dropped = 0;
  gn::Hooks().dropPeer = [&dropped](int32_t, const std::string&) { ++dropped; };
  for (auto _ : state) {
    for (int sent = 0; sent < kRecords; sent += perMessage) {
      MakeMemblock(gn::kReadBlock, static_cast<int32_t>(bytes.size()));
      std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), bytes.data(), bytes.size());
      gd::NetSyncState.readPosition = 0;
      gn::WalkNetMessage(client, 1000);
      if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
    }
    gn::RefreshNetSenders();
  }
  gn::Hooks().applyStateCategory = sink;
  gn::Hooks().dropPeer = nullptr;
  gn::StateHooksRecord() = {};
  std::vector<uint8_t> log;
  platform::fs::ReadWholeFile("log\\data.log", log);
  state.counters["log_bytes"] = static_cast<double>(log.size());
  state.counters["dropped"] = static_cast<double>(dropped);
  state.SetItemsProcessed(state.iterations() * kRecords);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HostReadsARefusedFlood)->Arg(200000)->Arg(450)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
