// Remote calls and engine commands per record: DispatchRemoteCall for the
// cheap types (106, 127, 129), ApplyEngineCommand (a position and a missing
// sound), beside the reader's own cost per record (a keep-alive, which no
// handler behind it costs). The whole engine runs on the null device.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/modules.h"
#include "engine/commands/memblock.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/remote_calls.h"
#include "platform/data_error.h"
#include "platform/device.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

platform::FakeClock gClock{1000};
gn::NetSender gHost;
// Sum fed by the setBattleTurn hook; ReadMessage passes it to DoNotOptimize after its loop, so the
// hook's work has a result that is used.
int64_t gSink = 0;

// Brings the engine up on the first call and returns at once on later ones, so every row can call
// it and all rows share one engine, one clock and the same tables.
void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  platform::SetBackend(platform::Backend::Null);
  gClock.SetStepPerRead(1);  // the engine's start waits on the clock
  platform::SetClock(&gClock);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  engine::core::StartEngine(links);
  // From here the clock no longer advances when read, so the measured loops run at a fixed time.
  gClock.SetStepPerRead(0);
  // Must be filled before the rows run: object 900 falls between the first two bounds, and 8999
  // between 8871 and 9041.
  const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9100, 29041};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  // The target of both position rows, which name object 900.
  MakeObjectCube(900, 10);
  // Set before any message is walked, so that records read from a message reach the real handlers.
  gn::Hooks().dispatchRemoteCall = gn::DispatchRemoteCall;
  gn::Hooks().applyEngineCommand = gn::ApplyEngineCommand;
  gn::RemoteHooks().setBattleTurn = [](float a, float b, float c, float d) {
    gSink += static_cast<int64_t>(a + b + c + d);
  };
  gd::NetworkGame = 1;
  gd::NetworkHost = 0;
  gHost.number = 1;
  gHost.platformId = 1;
  gHost.row = 0;
  gHost.role = gn::SenderRole::Host;
}

void Put(std::vector<uint8_t>& bytes, float f) {
  uint8_t b[4];
  std::memcpy(b, &f, 4);
  bytes.insert(bytes.end(), b, b + 4);
}

// 90 records of one kind: a full message.
std::vector<uint8_t> Message(int type, std::initializer_list<float> values, int command = 0, int object = 0) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 90; ++i) {
    const size_t start = bytes.size();
    // A zero byte, then the type with its low byte first: 129 gives 0, 129, 0.
    bytes.insert(bytes.end(), {0, static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8)});
    // Type 100 alone carries an object number, low byte first, and a command byte before its
    // values: object 900 gives 132, 3.
    if (type == 100) bytes.insert(bytes.end(), {static_cast<uint8_t>(object), static_cast<uint8_t>(object >> 8),
                                                static_cast<uint8_t>(command)});
    for (float f : values) Put(bytes, f);
    // Pads the record with zeros to 65 bytes, 5,850 for the message. More than 15 values (14 for
    // type 100) would be cut off here.
    bytes.resize(start + 65, 0);
  }
  return bytes;
}

// 450 records of 13 bytes, again 5,850 bytes, so the block copied per pass is as large as the one
// Message fills.
std::vector<uint8_t> KeepAlives() {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 450; ++i) {
    bytes.insert(bytes.end(), {0, 97, 0, 0, 0, 0, 0, 0, 1});
    Put(bytes, 1000.0f + static_cast<float>(i));
  }
  return bytes;
}

// Reads the message again and again; the rate is records per second.
void ReadMessage(benchmark::State& state, const std::vector<uint8_t>& bytes, int64_t records) {
  Start();
  for (auto _ : state) {
    // A block left by an earlier pass or row is removed first, since each pass makes it anew at
    // this message's size. The remaking and the copy are timed too, spread over the records.
    if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
    MakeMemblock(gn::kReadBlock, static_cast<int32_t>(bytes.size()));
    std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), bytes.data(), bytes.size());
    // Back to the start of the message; otherwise the walk would go on from where the last one
    // stopped.
    gd::NetSyncState.readPosition = 0;
    gd::SelectionState.replayBusy = 0;
    benchmark::DoNotOptimize(gn::WalkNetMessage(gHost, 1000));
  }
  // `records` must equal the number of records packed into `bytes`, or the rate is wrong.
  state.SetItemsProcessed(state.iterations() * records);
  benchmark::DoNotOptimize(gSink);
}

void BM_ReaderKeepAlive(benchmark::State& state) { ReadMessage(state, KeepAlives(), 450); }
void BM_Dispatch106(benchmark::State& state) { ReadMessage(state, Message(106, {52, 2, 0, 11, 1, 4}), 90); }
void BM_Dispatch127(benchmark::State& state) { ReadMessage(state, Message(127, {3, 0, 4}), 90); }
void BM_Dispatch129(benchmark::State& state) { ReadMessage(state, Message(129, {0, 1, 1, 2}), 90); }
void BM_EnginePosition(benchmark::State& state) { ReadMessage(state, Message(100, {1, 2, 3}, 5, 900), 90); }
void BM_EngineMissingSound(benchmark::State& state) { ReadMessage(state, Message(100, {50}, 201, 8999), 90); }

// The handlers alone, without the reader.
void BM_DispatchValues129(benchmark::State& state) {
  Start();
  // The same four values as BM_Dispatch129, the rest zero, so the two rows differ by the reader's
  // share.
  const float values[10] = {0, 1, 1, 2};
  for (auto _ : state) benchmark::DoNotOptimize(gn::DispatchRemoteValues(129, values, gHost));
  state.SetItemsProcessed(state.iterations());
}
void BM_ApplyEngineCommandValues(benchmark::State& state) {
  // Needed for object 900, which the command below moves.
  Start();
  const float arguments[8] = {1, 2, 3};
  for (auto _ : state) benchmark::DoNotOptimize(gn::ApplyEngineCommandValues(900, 5, arguments));
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ReaderKeepAlive);
BENCHMARK(BM_Dispatch106);
BENCHMARK(BM_Dispatch127);
BENCHMARK(BM_Dispatch129);
BENCHMARK(BM_EnginePosition);
BENCHMARK(BM_EngineMissingSound);
BENCHMARK(BM_DispatchValues129);
BENCHMARK(BM_ApplyEngineCommandValues);

}  // namespace

BENCHMARK_MAIN();
