// The month-end upload: packing the host's records, carrying the messages
// over ENet on loopback, and applying them on a cleared client, for the
// sample scenario and for a full table (every stack and production entry in
// use, about 89,000 records). The 200-ms pauses before each full buffer are
// not slept: the counter pause_ms gives what they add to the measured time.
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
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/net/transport.h"
#include "platform/services.h"
#include "sample_scenario.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;
namespace pn = platform::net;

// Brings up just the memblock module, which holds the network buffers, and needs no display. It
// runs once and is never undone, so the link table is static: the core data keeps a pointer to it.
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
  gn::Hooks().applyStateCategory = gn::ApplyStateCategory;
}

// The tables: 0 the sample scenario, 1 every stack and entry in use.
bool Fill(int which) {
  // The last table loaded, or -1 for none. A repeated call for the same one returns at once, and a
  // failed load leaves the old value, so the next call tries again.
  static game::data::RecordingMapScene scene;
  static int filled = -1;
  if (filled == which) return true;
  if (!unittest::LoadSampleScenario(scene)) return false;
  // Data errors reported from here on go to a handler that drops them, since the full table holds
  // made-up values.
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  if (which == 1) {
    const int32_t ranges[gd::kObjectRangeCount] = {100, 1000, 2000, 3000, 2500, 29000};
    std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
    int32_t object = 100;
    for (auto& province : gd::UnitSlotTable)
      for (auto& side : province)
        for (gd::UnitSlot& s : side) {
          // The number is raised in the middle of the slot: unitObject and markerObject use the
          // old value, the fields after them the new one. The first slot gets object 100 and
          // marker 20100, then nation 21 (101 % 40), unit type 101, numbers 3 (1 + 101 % 9) and
          // target 101. Markers repeat after 5000 slots.
          s.unitObject = object;
          s.markerObject = 20000 + (object++ % 5000);
          s.nation = object % 40;
          s.unitType = object % 250;
          s.numbers = 1 + object % 9;
          s.carriedBy = -1;
          s.targetProv = object % 160;
        }
    // The third field runs from 1 to 5 and so is never zero, which keeps the whole queue in use.
    for (int e = 0; e < gd::kProductionQueueSize; ++e) gd::ProductionQueue[e] = {e % 40, e % 250, 1 + e % 5, e % 150, 4};
  }
  filled = which;
  return true;
}

// The messages of one upload, as the host sends them.
std::vector<std::vector<uint8_t>> Upload(int64_t& pauses) {
  std::vector<std::vector<uint8_t>> messages;
  // Copies the used part of the main block as one message, because the block is filled again
  // afterwards. A missing or empty block adds nothing.
  auto take = [&messages] {
    if (!MemblockExists(gn::kMainBlock) || gn::NetOutputBuffer.mainUsed <= 0) return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(GetMemblockPtr(gn::kMainBlock));
    messages.emplace_back(bytes, bytes + gn::NetOutputBuffer.mainUsed);
  };
  // Adds up the pauses instead of sleeping through them.
  gn::Hooks().wait = [&pauses](int32_t ms) { pauses += ms; };
  // The upload calls this hook on its way, which gives take the chance to copy a buffer before it
  // is reused.
  gn::Hooks().showLoadingScreen = take;
  // The upload runs as the host of a network game. Code that plays the client must reset
  // NetworkHost afterwards.
  gd::NetworkGame = 1;
  gd::NetworkHost = 1;
  gd::PhaseCode = 60;
  gn::UploadGameState();
  // What is still in the main block when the upload returns is the last message. It has to be
  // copied before the buffers are cleared.
  take();
  gn::ClearNetBuffers();
  // The hook refers to the local list of messages, so it must not outlive this call.
  gn::Hooks().showLoadingScreen = nullptr;
  return messages;
}

void BM_PackUpload(benchmark::State& state) {
  Start();
  if (!Fill(static_cast<int>(state.range(0)))) return state.SkipWithError("no sample scenario");
  int64_t pauses = 0, records = gn::CountUploadRecords();
  size_t messages = 0;
  for (auto _ : state) {
    // Started again at zero each pass, so the counter gives the pauses of one upload and not their
    // sum.
    pauses = 0;
    messages = Upload(pauses).size();
  }
  state.SetItemsProcessed(state.iterations() * records);
  state.counters["records"] = static_cast<double>(records);
  state.counters["messages"] = static_cast<double>(messages);
  state.counters["pause_ms"] = static_cast<double>(pauses);
}
BENCHMARK(BM_PackUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CarryOnLoopback(benchmark::State& state) {
  Start();
  if (!Fill(static_cast<int>(state.range(0)))) return state.SkipWithError("no sample scenario");
  int64_t pauses = 0;
  // Packed once, outside the loop, so the timing covers the transport alone.
  const auto messages = Upload(pauses);
  auto server = pn::MakeEnetTransport();
  auto client = pn::MakeEnetTransport();
  pn::Options options;
  options.maxIncoming = 1;
  // Port 0 lets the system pick a free port. The client learns the server's choice from LocalPort
  // below.
  if (!server->Open({pn::LoopbackHost(), 0}, options) || !client->Open({pn::LoopbackHost(), 0}, {}))
    return state.SkipWithError("no loopback");
  const uint32_t link = client->Connect({pn::LoopbackHost(), server->LocalPort()});
  uint32_t peer = 0;
  pn::Event event;
  // ENet makes its connection while it is polled, so both ends take turns here. With a sleep of 1
  // ms a try, the wait gives up after 2000 tries, about two seconds or somewhat more. A peer of 0
  // means not connected yet.
  for (int i = 0; i < 2000 && peer == 0; ++i) {
    while (server->Poll(event))
      if (event.kind == pn::EventKind::Connected) peer = event.peer;
    client->Poll(event);
    platform::SleepMilliseconds(1);
  }
  if (peer == 0 || link == 0) return state.SkipWithError("no connection");
  for (auto _ : state) {
    for (const auto& m : messages) server->Send(peer, m.data(), m.size(), true);
    size_t got = 0;
    // The pass ends when as many messages have arrived as were sent. The server is polled too,
    // since its sending goes on inside its polls, and events of other kinds are not counted.
    while (got < messages.size()) {
      server->Poll(event);
      while (client->Poll(event))
        if (event.kind == pn::EventKind::Received) ++got;
    }
  }
  state.counters["messages"] = static_cast<double>(messages.size());
  state.counters["pause_ms"] = static_cast<double>(pauses);
  client->Close();
  server->Close();
}
// Wall-clock time is used because carrying messages includes waiting, which CPU time would leave
// out.
BENCHMARK(BM_CarryOnLoopback)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ApplyOnClient(benchmark::State& state) {
  Start();
  if (!Fill(static_cast<int>(state.range(0)))) return state.SkipWithError("no sample scenario");
  int64_t pauses = 0;
  const auto messages = Upload(pauses);
  // The messages skip the transport here, so their sender is described by hand, in the role of the
  // host.
  gn::NetSender host;
  host.number = 1;
  host.platformId = 1;
  host.row = 0;
  host.role = gn::SenderRole::Host;
  // Must come after Upload, which sets this flag to 1.
  gd::NetworkHost = 0;
  for (auto _ : state) {
    // Clearing first makes each pass apply the upload to empty tables, as on a client that has
    // just joined. Its time is part of the result.
    gn::ClearSyncedState();
    for (const auto& m : messages) {
      // The reader takes its message from this block, so the block is made to the message's exact
      // size, filled, and read from position 0. It is deleted before the next message brings a
      // different size.
      MakeMemblock(gn::kReadBlock, static_cast<int32_t>(m.size()));
      std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), m.data(), m.size());
      gd::NetSyncState.readPosition = 0;
      gn::WalkNetMessage(host, 1000);
      DeleteMemblock(gn::kReadBlock);
    }
    benchmark::DoNotOptimize(gd::NetSyncState.uploadFinished);
  }
  state.SetItemsProcessed(state.iterations() * gn::CountUploadRecords());
}
BENCHMARK(BM_ApplyOnClient)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
