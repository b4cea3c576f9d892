// PlanComputerNation per nation, with the count of reach floods
// (MarkUnitsInReach) it makes. On the sample scenario, and on a synthetic
// map whose province count and stacks per province side grow. Bar: under
// 10 ms per nation on the full synthetic map.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "engine/commands/core.h"
#include "game/ai/ai_services.h"
#include "game/ai/planner.h"
#include "game/data/learning.h"
#include "game/data/orders.h"
#include "game/data/tables.h"
#include "game/units/units_in_reach.h"
#include "sample_scenario.h"
#include "unit_fixture.h"

namespace {

using namespace game::data;

// Raised by the service installed below and set to zero by RunPlanner, so each benchmark counts
// its own floods.
int64_t g_floods = 0;

// Rows written the way the order rules read them; reach floods counted.
void InstallServices() {
  game::ai::AiServices s;
  s.markUnitsInReach = [](int32_t target, int32_t nation, int32_t kind, uint8_t airSea, uint8_t ready,
                          uint8_t weather) {
    ++g_floods;
    game::units::MarkUnitsInReach(target, nation, kind, airSea, ready, weather);
  };
  s.addPlannedMove = [](int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                        int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne) {
    // NationOrderTable is indexed by nation, so one outside the majors is refused before the table
    // is touched.
    if (nation < 0 || nation >= kMajorCount) return false;
    for (MoveOrder& m : NationOrderTable[nation].moves) {
      // An order number above zero marks a row in use. The first other row is overwritten, and
      // when none is left the caller gets false.
      if (m.orderNumber > 0) continue;
      // `attack` is stored twice: once as 1 or 0 for "exactly 1", once as its own byte. An attack
      // of 2 therefore gives 0 in the first place and 2 in the second.
      m = MoveOrder{from, side, slot, carrierSlot, target, attack == 1 ? 1 : 0, -1, boardSlot, count, 0,
                    static_cast<uint8_t>(attack), static_cast<uint8_t>(march), seaborne ? 2 : 1, 0};
      return true;
    }
    return false;
  };
  game::ai::SetAiServices(s);
}

// Learned values every nation plays with.
void Learned() {
  // Call this after the map is set up: SyntheticMap clears the province weights that are written
  // here, and the sample scenario is loaded before its call too.
  for (int32_t n = 0; n < kMajorCount; ++n) {
    NationTable[n].playerControl = 0;
    NationAdminTable[n].weightSet = 0;
    FitnessTable[n][0][7] = 50;
    AINationLearnedValue[n] = 250;
    StockTable[n].pp = 1300;
    for (int32_t t = 0; t < kUnitTypeCount; ++t)
      for (int32_t i = 0; i < 6; ++i) UnitTypeRatingTable[n][t][i] = 20 + (t * 7 + i * 3 + n) % 40;
    for (int32_t p = 0; p < kProvinceCount; ++p) {
      AIProvinceWeightTable[n][p][0] = (p * 13 + n) % 50;
      AIProvinceWeightTable[n][p][1] = (p * 7 + n * 3) % 50;
    }
  }
}

// `provinces` land provinces on a ring of 12 links each, held by the ten
// majors in blocks (0-4 Axis, 5-9 Allies, at war), `stacks` stacks of the
// holder on each side... side 0 only, side 1 for its enemies in contact.
void SyntheticMap(int32_t provinces, int32_t stacks) {
  unittest::ClearUnitTables();
  std::memset(&AIProvinceWeightTable, 0, sizeof AIProvinceWeightTable);
  unittest::Type(1, "Foot", 2).unitClass = 1;
  unittest::Type(2, "Mech", 3, "Tank").unitClass = 20;
  UnitTypeTable[1].strikeRange = UnitTypeTable[2].strikeRange = 2;
  TerrainTypeTable[1].columns.timeFoot = TerrainTypeTable[1].columns.timeMech = 1.0f;
  // Rounds up, so that ten blocks cover every province: 40 provinces give blocks of 4, and 45 give
  // blocks of 5, which leaves the last major without land.
  const int32_t block = (provinces + kMajorCount - 1) / kMajorCount;
  for (int32_t p = 0; p < provinces; ++p) {
    unittest::Province(p, unittest::kLand, std::min(p / block, kMajorCount - 1));
    ProvinceTable[p].controlMonths = 12;
  }
  // Linking each province to the next six, in both directions, gives it twelve neighbours on a
  // ring of more than 12. With 40 provinces, province 0 reaches 1 to 6 and 34 to 39.
  for (int32_t p = 0; p < provinces; ++p)
    for (int32_t d = 1; d <= 6; ++d) {
      const int32_t q = (p + d) % provinces;
      if (q == p) continue;
      const int32_t a = FirstFreeLink(p), b = FirstFreeLink(q);
      // Both ends need a free link before either is written, so a link never runs one way only.
      if (a < 0 || b < 0) continue;
      PathTable[p][a] = PathRecord{q, kPathLand, 1, 0, -1, 0, {}};
      PathTable[q][b] = PathRecord{p, kPathLand, 1, 0, -1, 0, {}};
    }
  for (int32_t n = 0; n < kMajorCount; ++n) {
    SideTable[n].member = n < 5 ? 1 : 2;
    SideTable[n].tendency = n < 5 ? -100 : 100;
  }
  // Reads the members set just above: 1 within a side, 2 across.
  for (int32_t a = 0; a < kMajorCount; ++a)
    for (int32_t b = 0; b < kMajorCount; ++b) RelationTable[a][b] = SideTable[a].member == SideTable[b].member ? 1 : 2;
  for (int32_t p = 0; p < provinces; ++p)
    for (int32_t side = 0; side < kSideCount; ++side)
      for (int32_t k = 0; k < stacks; ++k) {
        const int32_t holder = ProvinceTable[p].control;
        // Side 1 holds an ally of the holder, so that no province is in contact.
        const int32_t nation = side == 0 ? holder : (holder < 5 ? (holder + 1) % 5 : 5 + (holder + 1) % 5);
        // Nations wrap within their five: holder 4 has nation 0 beside it, holder 9 has nation 5.
        // The stacks alternate between types 1 and 2, with 3 to 7 units each.
        unittest::Stack(p, side, k, nation, 1 + (k % 2), 3 + k % 5);
      }
  Learned();
}

// Take has to come before Restore, since the new array holds no copied slots until then. Only the
// unit slots are saved; the orders are cleared instead.
struct Snapshot {
  std::unique_ptr<UnitSlot[]> slots{new UnitSlot[sizeof UnitSlotTable / sizeof(UnitSlot)]};
  void Take() { std::memcpy(slots.get(), UnitSlotTable, sizeof UnitSlotTable); }
  void Restore() const {
    std::memcpy(UnitSlotTable, slots.get(), sizeof UnitSlotTable);
    // Orders left from the last iteration would keep their rows in use, and addPlannedMove would
    // run out of free ones.
    std::memset(&NationOrderTable, 0, sizeof NationOrderTable);
  }
};

// The map must be complete before this runs, because the snapshot taken here is what each
// iteration starts from.
void RunPlanner(benchmark::State& state) {
  InstallServices();
  Snapshot snap;
  snap.Take();
  g_floods = 0;
  int64_t nations = 0;
  SeedRandom(1);
  for (auto _ : state) {
    state.PauseTiming();
    snap.Restore();
    state.ResumeTiming();
    // The majors plan one after another without a restore between them, so what one writes to the
    // tables is there for the next.
    for (int32_t n = 0; n < kMajorCount; ++n) game::ai::PlanComputerNation(n);
    nations += kMajorCount;
  }
  // kIsRate divides by the elapsed time and kInvert turns the quotient over: 1000 nations in 2
  // seconds give 0.002 seconds per nation.
  state.counters["per_nation_us"] =
      benchmark::Counter(static_cast<double>(nations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["floods_per_nation"] = static_cast<double>(g_floods) / static_cast<double>(nations ? nations : 1);
  // Puts back an empty set of services, so the counting functions do not stay installed after the
  // run.
  game::ai::SetAiServices({});
}

void BM_PlanSynthetic(benchmark::State& state) {
  SyntheticMap(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  RunPlanner(state);
}
// The first argument is the number of provinces, the second the stacks on each of their sides.
// {160, 16} places 5120 stacks.
BENCHMARK(BM_PlanSynthetic)
    ->Args({40, 4})
    ->Args({80, 4})
    ->Args({160, 4})
    ->Args({160, 8})
    ->Args({160, 16})
    ->Unit(benchmark::kMillisecond);

RecordingMapScene g_scene;

void BM_PlanSample(benchmark::State& state) {
  if (!unittest::LoadSampleScenario(g_scene)) {
    state.SkipWithError("no sample scenario");
    return;
  }
  Learned();
  for (int32_t a = 0; a < kMajorCount; ++a)
    for (int32_t b = 0; b < kMajorCount; ++b) {
      const int32_t ma = SideTable[a].member, mb = SideTable[b].member;
      // A nation with itself, or two with the same member above zero, gets 1; two different
      // members above zero get 2. If either member is zero, the result for two nations is 0, even
      // when both are zero.
      RelationTable[a][b] = a == b || (ma > 0 && ma == mb) ? 1 : (ma > 0 && mb > 0 ? 2 : 0);
    }
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    ProvinceTable[p].controlMonths = 12;
    for (int32_t side = 0; side < kSideCount; ++side)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        UnitSlot& s = UnitSlotTable[p][side][k];
        // Gives each occupied slot a nonzero object number of its own: province 3, side 1, slot 2
        // gets 5114. This is done before RunPlanner, so its snapshot includes these values.
        if (s.numbers > 0) s.markerObject = s.unitObject = 5000 + p * 32 + side * 16 + k;
        s.freeNumbers = s.numbers;
        s.freeForOrders = 1;
      }
  }
  RunPlanner(state);
  unittest::UnloadSampleScenario();
}
BENCHMARK(BM_PlanSample)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
