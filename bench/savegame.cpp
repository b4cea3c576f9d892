// Writing and reading a full numbered savegame (about 140,000 values, the
// ten nations' orders included) through the game's writer and reader. The
// encoding and the decoding in memory are timed apart from the durable write
// (a temporary file synced and renamed over the old one), whose time is
// mostly the disk's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/temp_folder.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "platform/fs.h"

namespace {

void Prepare() {
  static bool done = [] {
    std::string base = benchsupport::MakeOwnTempFolder("savegame");
    setenv("XDG_DATA_HOME", base.c_str(), 1);
    platform::fs::ResetFolders();
    platform::fs::MakeDirectory("saves\\games");
    using namespace game::data;
    for (int p = 0; p < kProvinceCount; ++p)
      for (auto& side : UnitSlotTable[p])
        for (int s = 0; s < kSlotCount; ++s) {
          side[s].numbers = s;
          side[s].nation = p % 10;
          side[s].unitType = (p + s) % kUnitTypeCount;
          side[s].carriedBy = -1;
          side[s].experience = 0.5f;
        }
    ResetAllOrders();
    return true;
  }();
  (void)done;
}

void BM_SaveGameRoundTrip(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    if (!game::data::WriteSaveGame(1, 0) || !game::data::ReadSaveGame(1, 0)) state.SkipWithError("round trip failed");
  }
}
BENCHMARK(BM_SaveGameRoundTrip)->Unit(benchmark::kMillisecond);

void BM_SaveGameWrite(benchmark::State& state) {
  Prepare();
  for (auto _ : state) benchmark::DoNotOptimize(game::data::WriteSaveGame(1, 0));
}
BENCHMARK(BM_SaveGameWrite)->Unit(benchmark::kMillisecond);

void BM_SaveGameEncode(benchmark::State& state) {
  Prepare();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> encoded = game::data::EncodeSaveGame(1, 0);
    bytes = encoded.size();
    benchmark::DoNotOptimize(encoded.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveGameEncode)->Unit(benchmark::kMillisecond);

void BM_SaveGameDecode(benchmark::State& state) {
  Prepare();
  const std::vector<uint8_t> encoded = game::data::EncodeSaveGame(1, 0);
  for (auto _ : state) {
    if (!game::data::ReadSaveGameBytes(encoded, true, "bench")) state.SkipWithError("the savegame was refused");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_SaveGameDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
