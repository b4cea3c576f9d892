// A peer's battle records and single-field records as a machine applies them,
// from arbitrary bytes: chunks of 17 bytes (what: 0 battle record, 1 single
// field, 2 animation test; then combatant, code, integer and real as
// little-endian 32-bit values) on the started engine with four combatants.
// Whatever arrives, the table keeps its states, target indices, target
// objects and damage in range, and no object leaves the finite world.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "app/modules.h"
#include "engine/commands/object3d.h"
#include "engine/core/core.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/records/battle_records.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/window.h"

namespace {

namespace gd = game::data;
namespace cb = game::battle3d::combatants;
namespace b3 = game::battle3d;

// Replays a sequence of records against one small battle and checks the whole combatant table
// after each. The engine and the type tables are set up once per process, while the combatants are
// placed afresh for each input. Within an input the effects add up, so a later chunk acts on the
// state that earlier ones left. Row i owns object 1000 + i, which ties the table checks to the
// object positions.
constexpr int32_t kFirstUnit = 1000;

// Runs once, through the static in the entry point. If the engine fails to start, the result stays
// false and every input returns untested.
bool Start() {
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  platform::SetBackend(platform::Backend::Null);
  engine::core::ModuleLinkTable links;
  app::FillModuleLinkTable(links);
  if (!engine::core::StartEngine(links)) return false;
  gd::ObjectNumberRanges[gd::kRangeUnits] = kFirstUnit;
  gd::ObjectNumberRanges[gd::kRangeScenery] = 5000;
  gd::ObjectNumberRanges[gd::kRangeFree] = 8000;
  for (int32_t t = 0; t < 3; ++t) {
    // Gives classes 1, 21 and 30 with movement codes 0, 4 and 5, so the three types differ in
    // both.
    gd::UnitTypeTable[t].unitClass = t == 2 ? 30 : t * 20 + 1;
    gd::UnitTypeTable[t].movementCode = t == 2 ? 5 : t * 4;
    gd::UnitTypeTable[t].model = t;
  }
  // Only the combatant in row 22 uses model 1, so it is the one these fire and kill frames apply
  // to.
  gd::ModelTable[1].frameFireStart = 2;
  gd::ModelTable[1].frameFireEnd = 9;
  gd::ModelTable[1].frameKillStart = 10;
  gd::ModelTable[1].frameKillEnd = 14;
  gd::PlayerSlotTable[0].playerNumber = 2;
  b3::BattleRecordHooks h;
  // Records the engine would send are dropped, and the ground is flat at height 1.
  h.sendRecord = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, float, const char*) {};
  h.groundHeight = [](float, float) { return 1.0f; };
  b3::SetBattleRecordHooks(h);
  return true;
}

void PlaceCombatants() {
  // Removal comes before the wipe, because clearing a row also loses its object number.
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::RemoveCombatant(i);
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) cb::CombatantTable[i] = cb::CombatantRecord{};
  cb::LastCombatantIndex = 67;
  for (int32_t k = 0; k < 4; ++k) {
    // Fills rows 0, 22, 44 and 66 with types 0, 1, 2, 0 and nations 0, 1, 0, 1; the rows between
    // stay empty.
    const int32_t i = k * 22;
    if (i > 67) break;
    cb::CombatantRecord& c = cb::CombatantTable[i];
    c.object = kFirstUnit + i;
    c.unitType = k % 3;
    c.model = k % 3;
    c.nation = k % 2;
    c.health = 10;
    c.active = 1;
    MakeObjectBox(c.object, 1.0f, 2.0f, 1.0f);
    PositionObject(c.object, 10.0f * k, 0.0f, 5.0f);
  }
}

struct Reader {
  const uint8_t* data;
  size_t size;
  int32_t Int() {
    int32_t v = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
  float Float() {
    const int32_t bits = Int();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  if (!started) return 0;
  PlaceCombatants();
  Reader in{data, size};
  // A tail shorter than 17 bytes is ignored, so the reader never has to pad here.
  while (in.size >= 17) {
    const uint8_t what = in.data[0] % 3;
    // The kind takes a single byte, stepped over by hand because the reader moves four at a time.
    ++in.data;
    --in.size;
    const int32_t combatant = in.Int(), code = in.Int(), integer = in.Int();
    // Read for every kind, even where unused, to keep chunks 17 bytes apart.
    const float real = in.Float();
    if (what == 0)
      b3::ApplyBattleRecord(b3::kBattleRecordType, combatant, code, integer, real, "");
    else if (what == 1)
      b3::ApplyCombatantField(combatant, code, integer);
    else if (b3::AnimationNearlyDone(combatant) > 1)
      __builtin_trap();
    // Every row is checked after every chunk, so a trap points at the chunk that caused it.
    for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
      const cb::CombatantRecord& c = cb::CombatantTable[i];
      if (c.state < 0 || c.state > 5) __builtin_trap();
      if (c.targetIndex < -1 || c.targetIndex > 67) __builtin_trap();
      if (c.pendingDamage < 0) __builtin_trap();
      if (!b3::IsBattleTargetObject(c.targetObject)) __builtin_trap();
      // Rows without a positive object number have no position to ask for.
      if (c.object > 0 && (!std::isfinite(ObjectPositionX(c.object)) || !std::isfinite(ObjectPositionY(c.object)) ||
                           !std::isfinite(ObjectPositionZ(c.object))))
        __builtin_trap();
    }
  }
  return 0;
}
