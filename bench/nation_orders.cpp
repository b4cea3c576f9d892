// A nation's full row of orders (3 offensives, 250 moves, 2 research, 100
// production and 50 politics entries, 4,222 records): packing the client's
// upload, carrying its messages over ENet on loopback, and applying them on
// the host. The 200-ms pauses before each full buffer are not slept: the
// counter pause_ms gives what they add to the measured time.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/commands/memblock.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "game/data/globals.h"
#include "game/data/net_tables.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/net/net_records.h"
#include "game/net/orders.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/net/transport.h"
#include "platform/services.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;
namespace pn = platform::net;

// The client's row in the order and slot tables. It is a different number from its player number,
// which Start sets to 2.
constexpr int32_t kClient = 3;

// Sets up the core and memblock modules and fills the client's row, once per process. Every
// benchmark here calls it first, so any of them can be run alone.
void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  // Static because the core data keeps a pointer to the table after this function returns.
  static engine::core::ModuleLinkTable links;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::memblock::FillEntries(links);
  engine::memblock::SetErrorHandler(engine::core::ErrorState());
  engine::memblock::PassCoreData(core);
  engine::memblock::Constructor();
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  // These hooks lead the message walker to the functions that write received orders into the
  // tables, which BM_ApplyOnHost measures.
  gn::Hooks().applyStateCategory = gn::ApplyStateCategory;
  gn::StateHooksRecord().applyNationOrderRecord = gn::ApplyNationOrderRecord;
  // Entries vary with their index, so records differ from one another. Move 200, for example,
  // begins 40, 0, 8, -1, 41, 1, 11.
  gd::NationOrders& row = gd::NationOrderTable[kClient];
  for (int k = 0; k < gd::kOffensiveOrderCount; ++k) row.offensives[k] = {10 + k, 50, 1 + k};
  for (int k = 0; k < gd::kMoveOrderCount; ++k)
    row.moves[k] = {k % 160, k % 2, k % 16, -1, (k + 1) % 160, 1, (k + 3) % 16, gd::kCarrierNotChosen, 1 + k % 9, 0,
                    static_cast<uint8_t>(k % 2), 0, 10 + k, 7};
  for (int k = 0; k < gd::kResearchOrderCount; ++k) row.research[k] = {20 + k, 0, k, 2, 100, 300 + k};
  for (int k = 0; k < gd::kProductionOrderCount; ++k) row.production[k] = {k, 0, k % 250, 1, 30, 400 + k};
  for (int k = 0; k < gd::kPoliticsOrderCount; ++k) row.politics[k] = {k, 0, 1, 2, 3, k, 5, 6, 1, 40, 2, 500 + k};
  // The host gets number 1 in row 0 and the client number 2 in its own row. Upload's hostPlayer
  // and the sender in BM_ApplyOnHost must agree with these.
  gd::PlayerSlotTable[0].platformId = gd::PlayerSlotTable[0].playerNumber = 1;
  gd::PlayerSlotTable[kClient].platformId = gd::PlayerSlotTable[kClient].playerNumber = 2;
}

// The messages of one upload, as the client sends them.
std::vector<std::vector<uint8_t>> Upload(int64_t& pauses) {
  std::vector<std::vector<uint8_t>> messages;
  // Copies the used part of the main block, since the block is filled again for the next message.
  // With no block or nothing in it, no message is added.
  auto take = [&messages] {
    if (!MemblockExists(gn::kMainBlock) || gn::NetOutputBuffer.mainUsed <= 0) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock));
    messages.emplace_back(bytes, bytes + gn::NetOutputBuffer.mainUsed);
  };
  // Stands in for the real wait: the milliseconds are added up and the call returns at once.
  gn::Hooks().wait = [&pauses](int32_t ms) { pauses += ms; };
  gn::Hooks().renderFrame = take;  // the full buffer is taken just before it goes out
  // The globals put this process in the client's place for the upload. BM_ApplyOnHost has to set
  // them back to the host's afterwards.
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gd::TurnNation = gd::PlayerNation = kClient;
  gd::NetSyncState.hostPlayer = 1;
  gn::UploadNationData();
  // Picks up the last, partly filled buffer, for which the hook did not run.
  take();
  // Empties the buffers so that the next upload starts from nothing.
  gn::ClearNetBuffers();
  // The hook refers to the local message list, so it must not outlive this call.
  gn::Hooks().renderFrame = nullptr;
  return messages;
}

void BM_PackFullRow(benchmark::State& state) {
  Start();
  int64_t pauses = 0;
  size_t messages = 0;
  for (auto _ : state) {
    // Reset for each upload, so the counter shows the pauses of one upload and not their sum.
    pauses = 0;
    messages = Upload(pauses).size();
  }
  state.SetItemsProcessed(state.iterations() * 4222);
  state.counters["messages"] = static_cast<double>(messages);
  state.counters["pause_ms"] = static_cast<double>(pauses);
}
BENCHMARK(BM_PackFullRow)->Unit(benchmark::kMicrosecond);

void BM_CarryOnLoopback(benchmark::State& state) {
  Start();
  int64_t pauses = 0;
  const auto messages = Upload(pauses);
  auto server = pn::MakeEnetTransport();
  auto client = pn::MakeEnetTransport();
  pn::Options options;
  options.maxIncoming = 1;
  // Port 0 lets the system choose a free port, which the client then learns from LocalPort.
  if (!server->Open({pn::LoopbackHost(), 0}, options) || !client->Open({pn::LoopbackHost(), 0}, {}))
    return state.SkipWithError("no loopback");
  const uint32_t link = client->Connect({pn::LoopbackHost(), server->LocalPort()});
  uint32_t peer = 0;
  pn::Event event;
  // Both ends are polled in turn because they share this thread and the handshake needs answers
  // from both. With a pause of 1 ms a try, it gives up after at least two seconds.
  for (int i = 0; i < 2000 && peer == 0; ++i) {
    while (server->Poll(event))
      if (event.kind == pn::EventKind::Connected) peer = event.peer;
    client->Poll(event);
    platform::SleepMilliseconds(1);
  }
  if (peer == 0 || link == 0) return state.SkipWithError("no connection");
  for (auto _ : state) {
    for (const auto& m : messages) client->Send(link, m.data(), m.size(), true);
    size_t got = 0;
    while (got < messages.size()) {
      // The client must be polled as well: ENet sends queued packets and handles acknowledgements
      // while it is serviced.
      client->Poll(event);
      while (server->Poll(event))
        if (event.kind == pn::EventKind::Received) ++got;
    }
  }
  state.counters["messages"] = static_cast<double>(messages.size());
  state.counters["pause_ms"] = static_cast<double>(pauses);
  client->Close();
  server->Close();
}
BENCHMARK(BM_CarryOnLoopback)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyOnHost(benchmark::State& state) {
  Start();
  int64_t pauses = 0;
  // Packs the row as it stands. Start fills it only once, so a later run uploads what the previous
  // run's last pass applied.
  const auto messages = Upload(pauses);
  gn::NetSender client;
  client.number = 2;
  client.platformId = 2;
  client.row = kClient;
  client.role = gn::SenderRole::Client;
  // Must come after Upload, which left these globals set for the client.
  gd::NetworkHost = 1;
  gd::TurnNation = gd::PlayerNation = 0;
  gd::PhaseCode = 13;
  for (auto _ : state) {
    // Clears the row so that each pass fills an empty one. The clearing is part of the measured
    // time.
    gd::ResetNationOrders(kClient);
    for (const auto& m : messages) {
      MakeMemblock(gn::kReadBlock, static_cast<int32_t>(m.size()));
      std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), m.data(), m.size());
      // Reading starts at the front of each message, not where the previous one ended.
      gd::NetSyncState.readPosition = 0;
      gn::WalkNetMessage(client, 1000);
      // Frees the block number for the next message, which makes it again at its own size.
      DeleteMemblock(gn::kReadBlock);
    }
    benchmark::DoNotOptimize(gd::PlayerSlotTable[kClient].ready);
  }
  state.SetItemsProcessed(state.iterations() * 4222);
}
BENCHMARK(BM_ApplyOnHost)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
