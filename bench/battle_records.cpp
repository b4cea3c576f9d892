// The battle's network records on the started engine (null device): one
// machine's send of the sixteen records of each combatant it steers (4 or
// all 68 into a counting sink; 4 and 16 into the game's record buffers of a
// network game), and the apply of the 1,088 records of 68 combatants on
// another machine.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/modules.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/records/battle_records.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace cb = game::battle3d::combatants;
namespace b3 = game::battle3d;

// Measures both ends of the record traffic. Ready starts the engine once and fills the combatant
// table, and Own then decides through ownerPlayerId which rows this machine sends. With UseSink
// installed the records land in g_records; with empty hooks they take the path to the network
// buffers. The apply benchmark captures one full send through the sink and replays that list in
// every iteration.
constexpr int32_t kFirstUnit = 1000;

// The parts of a sent record that the replay needs; the text argument is dropped by the sink and
// replayed as an empty string.
struct Record {
  int32_t index, field, integer;
  float real;
};
std::vector<Record> g_records;

// The static initialiser runs once per process, so whichever benchmark comes first starts the
// engine and the others reuse it. A failed start is remembered too and not tried again.
bool Ready() {
  static bool ready = [] {
    platform::SetBackend(platform::Backend::Null);
    static engine::core::ModuleLinkTable links;
    app::FillModuleLinkTable(links);
    if (!engine::core::StartEngine(links)) return false;
    // Combatant i gets object 1000 + i, so row 67 has 1067, well below 5000 where the scenery
    // numbers begin.
    gd::ObjectNumberRanges[gd::kRangeUnits] = kFirstUnit;
    gd::ObjectNumberRanges[gd::kRangeScenery] = 5000;
    gd::ObjectNumberRanges[gd::kRangeFree] = 8000;
    gd::UnitTypeTable[0].unitClass = 1;
    gd::TurnNation = 0;
    gd::PlayerSlotTable[0].platformId = 1;
    // Player number 1 matches the ownerPlayerId of the rows this machine steers; Own gives the
    // other rows 2.
    gd::PlayerSlotTable[0].playerNumber = 1;
    cb::LastCombatantIndex = 67;
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
      cb::CombatantRecord& c = cb::CombatantTable[i];
      c.object = kFirstUnit + i;
      c.unitType = 0;
      c.nation = 0;
      c.health = 10;
      c.ownerPlayerId = 1;
      MakeObjectBox(c.object, 1.0f, 2.0f, 1.0f);
      PositionObject(c.object, 3.0f * i, 0.0f, 10.0f);
    }
    return true;
  }();
  return ready;
}

// This machine steers the first `owned` combatants.
void Own(int32_t owned) {
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::CombatantTable[i].ownerPlayerId = i < owned ? 1 : 2;
}

void UseSink() {
  b3::BattleRecordHooks h;
  h.sendRecord = [](int32_t, int32_t, int32_t index, int32_t, int32_t, int32_t field, int32_t integer, float real,
                    const char*) { g_records.push_back({index, field, integer, real}); };
  h.groundHeight = [](float, float) { return 0.0f; };
  b3::SetBattleRecordHooks(h);
}

void BM_SendCombatantPositionsToSink(benchmark::State& state) {
  if (!Ready()) state.SkipWithError("engine did not start");
  UseSink();
  Own(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so after the first iterations the sink adds records
    // without allocating.
    g_records.clear();
    b3::SendCombatantPositions();
    benchmark::DoNotOptimize(g_records.data());
  }
  // Sixteen records for each owned combatant: 64 for 4 and 1,088 for 68.
  state.SetItemsProcessed(state.iterations() * state.range(0) * 16);
}
BENCHMARK(BM_SendCombatantPositionsToSink)->Arg(4)->Arg(68);

void BM_SendCombatantPositionsToBuffers(benchmark::State& state) {
  if (!Ready()) state.SkipWithError("engine did not start");
  // Removes the sink that an earlier benchmark may have left installed.
  b3::SetBattleRecordHooks({});
  // A few combatants a machine steers: their records fit the send buffers of one tick.
  Own(static_cast<int32_t>(state.range(0)));
  gd::NetworkGame = 1;
  for (auto _ : state) {
    // Emptied before each send so that records do not pile up across iterations; the clearing is
    // part of the measured time.
    game::net::ClearNetBuffers();
    b3::SendCombatantPositions();
  }
  game::net::ClearNetBuffers();
  gd::NetworkGame = 0;
  state.SetItemsProcessed(state.iterations() * state.range(0) * 16);
}
BENCHMARK(BM_SendCombatantPositionsToBuffers)->Arg(4)->Arg(16);

void BM_ApplyBattleRecords(benchmark::State& state) {
  if (!Ready()) state.SkipWithError("engine did not start");
  UseSink();
  Own(68);
  g_records.clear();
  b3::SendCombatantPositions();
  // A copy, because the sink stays installed and appends to g_records; the loop below must not
  // walk a vector that could grow under it.
  const std::vector<Record> records = g_records;
  for (auto _ : state)
    for (const Record& r : records)
      b3::ApplyBattleRecord(b3::kBattleRecordType, r.index, r.field, r.integer, r.real, "");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records.size()));
}
BENCHMARK(BM_ApplyBattleRecords);

}  // namespace

BENCHMARK_MAIN();
