// The battle state file's reader over arbitrary bytes: a file it does not
// apply must leave every value it would set as it was, and one it applies
// must leave them in range.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/battle3d/battle/battle.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/data_error.h"

namespace bt = game::battle3d::battle;
namespace gd = game::data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    platform::SetDataErrorCapture([](const platform::DataError&) {});
    return true;
  }();
  (void)quiet;
  constexpr int32_t kProvince = 5;
  gd::PlayerNation = 3;
  gd::TurnNation = 3;
  gd::OrderExecutionState.battleResult = -77;
  gd::PlayerSlotTable[4].platformId = 4242;
  gd::ProvinceTable[kProvince].value = 9191;
  const std::vector<uint8_t> bytes(data, data + size);
  const bt::BattleStateResult r = bt::ReadBattleStateBytes(bytes, kProvince);
  if (r != bt::BattleStateResult::kApplied) {
    if (gd::PlayerNation != 3 || gd::TurnNation != 3 || gd::OrderExecutionState.battleResult != -77 ||
        gd::PlayerSlotTable[4].platformId != 4242 || gd::ProvinceTable[kProvince].value != 9191)
      __builtin_trap();
    return 0;
  }
  if (gd::PlayerNation < 0 || gd::PlayerNation >= gd::kMajorCount || gd::TurnNation < 0 ||
      gd::TurnNation >= gd::kMajorCount)
    __builtin_trap();
  for (const gd::PlayerSlotRecord& slot : gd::PlayerSlotTable)
    if (slot.ready > 1) __builtin_trap();
  return 0;
}
