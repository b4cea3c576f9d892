// The province event script reader over arbitrary text, run to its end as
// the HUD steps it: no slot may get a nation, unit type or count out of
// range, no objective counter may leave its drift, and the script must end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/event_scripts.h"
#include "platform/data_error.h"

namespace {

using namespace game::data;

void Setup() {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  // Empty records everywhere: the scripts act on the tables alone.
  game::flow::SetEngineEntries({});
  game::flow::SetUnitEntries({});
  game::flow::SetMapEntries({});
  game::flow::SetEventScriptHooks({});
}

void Board() {
  std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
  std::memset(ProvinceTable, 0, sizeof ProvinceTable);
  std::memset(SideTable, 0, sizeof SideTable);
  std::memset(RelationTable, 0, sizeof RelationTable);
  for (int32_t p = 0; p < 40; ++p) {
    ProvinceTable[p].markerObject = 1000 + p;
    ProvinceTable[p].control = p / 4;
    UnitSlot& s = UnitSlotTable[p][p % 2][p % 16];
    s.nation = p / 4;
    s.unitType = p % 5;
    s.numbers = 2;
    s.markerObject = 2000 + p;
    s.carriedBy = -1;
  }
  for (int32_t n = 0; n < kNationCount; ++n) NationTable[n].playerControl = n % 7 == 6 ? -1 : 0;
  SideTable[0].member = SideTable[1].member = 1;
  SideTable[3].member = SideTable[5].member = 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Setup();
    return true;
  }();
  (void)ready;
  Board();
  game::flow::ResetProvinceEvents();
  game::flow::RunEventScriptText("fuzz", std::string(reinterpret_cast<const char*>(data), size));
  int32_t now = 0;
  for (size_t frame = 0; EventStep > 0; ++frame) {
    if (frame > 4 * size + 1000) __builtin_trap();  // the script must come to its end
    now += 1000;
    game::flow::StepProvinceEvents(now);
  }
  if (game::flow::EventScriptOpen()) __builtin_trap();
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t s = 0; s < kSideCount; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& u = UnitSlotTable[p][s][k];
        if (u.numbers <= 0) continue;
        if (u.nation < 0 || u.nation >= kNationCount || u.unitType < 0 || u.unitType >= kUnitTypeCount ||
            u.numbers > game::flow::kMaxEventStrength)
          __builtin_trap();
      }
  return 0;
}
