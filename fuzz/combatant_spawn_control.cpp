// A peer's spawn of a combatant (ten little-endian floats: nation, province,
// side, slot, aim-at, row, spawn point, x, y, z) on the started engine with
// stacks in one province. A spawn is made only from values in range; it never
// writes outside the tables, and a stack's count never goes below 0.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/modules.h"
#include "engine/commands/collision.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/services.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace cb = game::battle3d::combatants;

bool Start() {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  platform::SetBackend(platform::Backend::Null);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return false;
  QC_Start();
  gd::ObjectNumberRanges[gd::kRangeUnits] = 1000;
  gd::ObjectNumberRanges[gd::kRangeScenery] = 5000;
  gd::ObjectNumberRanges[gd::kRangeFree] = 8000;
  for (int32_t t = 0; t < 4; ++t) {
    gd::UnitTypeTable[t].unitClass = t == 3 ? 30 : t * 10 + 1;
    gd::UnitTypeTable[t].durability = 5;
    std::strcpy(gd::UnitTypeTable[t].targetTyp, t == 3 ? "Air" : "Soft");
  }
  cb::CombatantHooks h;
  h.createUnitObject = [](int32_t object, int32_t, int32_t, int32_t, float x, float y, float z, float heading, float) {
    MakeObjectBox(object, 1.0f, 2.0f, 1.0f);
    PositionObject(object, x, y, z);
    RotateObject(object, 0.0f, heading, 0.0f);
    QC_SetupObject(object, 0, 2);
    QC_EnableObject(object);
  };
  cb::SetCombatantHooks(h);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started || size < 40) return 0;
  float v[10];
  std::memcpy(v, data, sizeof v);
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t k = 0; k < 16; ++k) {
      gd::UnitSlot& u = gd::UnitSlotTable[3][s][k];
      u.nation = s == 0 ? 0 : 1;
      u.unitType = k % 5 == 4 ? 300 : k % 4;  // some stacks of a type outside the table
      u.numbers = k % 3;
    }
  cb::LastCombatantIndex = 67;
  const int32_t row = cb::SpawnCombatantFromPeer(v);
  if (row < -1 || row > 67) __builtin_trap();
  if (row >= 0 && cb::CombatantTable[row].object != 1000 + row) __builtin_trap();
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t k = 0; k < 16; ++k)
      if (gd::UnitSlotTable[3][s][k].numbers < 0) __builtin_trap();
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
  return 0;
}
