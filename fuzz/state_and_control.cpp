// State and control records from arbitrary bytes, through the reader into
// their real handlers. The first byte chooses who sent the message (0 a
// client of this host, 1 the host of this client), the second the client's
// nation; the rest is the message. Whatever arrives, the tables keep values
// the savegame reader would accept, a control run never holds more than 20
// values, and no handler of the other parts sees an index out of its range.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/commands/memblock.h"
#include "engine/core/core.h"
#include "engine/core/core_data.h"
#include "engine/core/error.h"
#include "engine/core/module_link_table.h"
#include "engine/memblock/memblock.h"
#include "game/data/globals.h"
#include "game/data/loaded_units.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/net/control_records.h"
#include "game/net/net_records.h"
#include "game/net/state_upload.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace {

namespace gd = game::data;
namespace gn = game::net;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}
bool Combatant(int32_t c) { return c >= 0 && c <= gn::kLastCombatantIndex; }

bool Start() {
  // Static because the core data keeps a pointer to it after Start returns.
  static engine::core::ModuleLinkTable links;
  engine::core::SetCoreErrorHandler(engine::core::ErrorState());
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->Links = &links;
  engine::memblock::FillEntries(links);
  engine::memblock::SetErrorHandler(engine::core::ErrorState());
  engine::memblock::PassCoreData(core);
  engine::memblock::Constructor();
  platform::SetDataErrorCapture([](const platform::DataError&) {});
  const int32_t ranges[gd::kObjectRangeCount] = {870, 8560, 8871, 9041, 9100, 29041};
  std::memcpy(gd::ObjectNumberRanges, ranges, sizeof ranges);
  gn::RecordHooks& h = gn::Hooks();
  h.applyStateCategory = gn::ApplyStateCategory;
  h.applyControlRecord = gn::ApplyControlRecord;
  // Combatant 6 belongs to 2 and combatant 7 to 5, so a client whose nation is 2 or 5 owns some
  // combatants but not others.
  h.combatantOwner = [](int32_t combatant) { return combatant % 3 == 0 ? 2 : 5; };
  h.dropPeer = [](int32_t, const std::string&) {};
  h.leaveHost = [](const std::string&) {};
  h.wait = [](int32_t) {};
  h.renderFrame = [] {};
  gn::ControlHooks& c = gn::ControlHooksRecord();
  c.showStatusBox = [](int32_t) {};
  c.hideMouse = [] {};
  c.renderFrame = [] {};
  c.showLostPlayerBox = [](int32_t nation) { Check(nation >= 0 && nation < gd::kMajorCount); };
  c.setBattleHeightScale = [](int32_t slot, float) { Check(slot >= 0 && slot < gn::kBattleModuleSlots); };
  c.composeBattleBitmaps = [](const char* picture, int32_t slot, int32_t, int32_t, int32_t, int32_t turn) {
    // The handler has to have checked the picture path before calling; a name that fails the
    // relative path test must not get this far.
    Check(platform::fs::IsSafeRelativePath(picture) && slot >= 0 && slot < gn::kBattleModuleSlots && turn >= 0 &&
          turn <= 3);
  };
  // Even numbers exist and odd ones do not, so a message can drive the handlers down both
  // branches.
  c.objectExists = [](int32_t object) { return object % 2 == 0; };
  c.findFreeBattleObjectNumber = [](const char*) { return 30000; };
  c.nextFreeUnitObjectNumber = [] { return 900; };
  c.loadModel = [](int32_t row) { Check(row >= 0 && row < gd::kModelCount); };
  c.createSceneObject = [](int32_t model, int32_t object, int32_t, const float*, const float*, const float*,
                           const char*) { Check(model >= 0 && model < gd::kModelCount && object > 0); };
  c.spawnCombatant = [](int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t, int32_t aimAt,
                        int32_t index, int32_t, float, float, float) {
    // Only aimAt may be -1; the other indexes checked here must name a real row.
    Check(nation >= 0 && nation < gd::kNationCount && province >= 0 && province < gd::kProvinceCount && side >= 0 &&
          side < gd::kSideCount && slot >= 0 && slot < gd::kSlotCount && Combatant(index) &&
          (aimAt == -1 || Combatant(aimAt)));
  };
  c.setRemoteUpdate = [](int32_t index) { Check(Combatant(index)); };
  c.deleteImage = [](int32_t) {};
  c.deleteSprite = [](int32_t) {};
  c.setCombatantOwner = [](int32_t index, int32_t) { Check(Combatant(index)); };
  c.combatantHealth = [](int32_t index) {
    Check(Combatant(index));
    // Odd combatants report zero health, so handlers can meet both cases.
    return index % 2 == 0 ? 10.0f : 0.0f;
  };
  c.combatantNation = [](int32_t index) { return index % 40; };
  c.removeCombatant = [](int32_t index) { Check(Combatant(index)); };
  c.spawnRandomCombatant = [](int32_t, int32_t nation, int32_t) { Check(nation >= 0 && nation < gd::kNationCount); };
  c.hitCombatant = [](int32_t index, float, int32_t target, int32_t) {
    Check(Combatant(index) && (target == -1 || Combatant(target)));
  };
  c.setCapturePointOwner = [](int32_t point, int32_t nation) {
    Check(point >= 0 && point < gn::kBattleCapturePoints && nation >= 0 && nation < gd::kNationCount);
  };
  return true;
}

// Accepts -1 besides 0 to count - 1: with a count of 3, -1 and 2 pass and 3 fails.
bool Index(int32_t v, int32_t count) { return v >= -1 && v < count; }

// The tables hold what the savegame reader would accept.
void CheckTables() {
  for (const auto& province : gd::UnitSlotTable)
    for (const auto& side : province)
      for (const gd::UnitSlot& s : side) {
        Check(Index(s.nation, gd::kNationCount) && Index(s.unitType, gd::kUnitTypeCount) && s.numbers >= 0);
        Check(Index(s.carriedBy, gd::kSlotCount) || s.carriedBy == gd::kWaitingForTransport ||
              s.carriedBy == gd::kWaitingForCarrier);
        Check(gn::IsPeerObjectNumber(s.markerObject) && gn::IsPeerObjectNumber(s.unitObject));
      }
  for (const auto& row : gd::RelationTable)
    for (int32_t v : row) Check(v >= 0 && v <= 2);
  for (const gd::ProvinceRecord& p : gd::ProvinceTable) Check(Index(p.control, gd::kNationCount));
  for (const gd::ProductionEntry& e : gd::ProductionQueue)
    Check(Index(e.nation, gd::kNationCount) && Index(e.unitType, gd::kUnitTypeCount) && e.numbers >= 0);
  for (const gd::CityBuildingRecord& b : gd::CityBuildingTable) Check(Index(b.kind, gd::kBuildingTypeCount));
  Check(gn::CollectedControlValues() <= gn::kControlValueLimit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = Start();
  (void)started;
  if (size < 2 || size > (1u << 16)) return 0;
  std::memset(gd::PlayerSlotTable, 0, sizeof(gd::PlayerSlotTable));
  // These tables start from zero for each input. The province and city building tables are not
  // cleared here, so what one input writes there is checked again after the next.
  std::memset(gd::UnitSlotTable, 0, sizeof(gd::UnitSlotTable));
  std::memset(gd::ProductionQueue, 0, sizeof(gd::ProductionQueue));
  std::memset(gd::RelationTable, 0, sizeof(gd::RelationTable));
  gd::NetSyncState = {};
  gd::SelectionState = {};
  gd::NetworkGame = 1;
  // Control values left from an earlier input would otherwise count towards the limit that
  // CheckTables tests.
  gn::ResetControlRecords();
  const bool fromHost = data[0] % 2 == 1;
  // Gives 1 to 9, as row 0 is the host's: 27 becomes 7, and 20, with remainder 0, becomes 1.
  const int32_t nation = data[1] % 10 == 0 ? 1 : data[1] % 10;
  gd::PlayerSlotTable[0].platformId = 1;
  gn::NetSender sender;
  sender.number = 2;
  if (fromHost) {
    gd::NetworkHost = 0;
    gd::TurnNation = nation;
    sender.platformId = 1;
    sender.row = 0;
    sender.role = gn::SenderRole::Host;
  } else {
    gd::NetworkHost = 1;
    gd::TurnNation = 0;
    // Only a sending client gets a platform id in its row; when the host sends, row 0 is the one
    // row filled.
    gd::PlayerSlotTable[nation].platformId = 2;
    sender.platformId = 2;
    sender.row = nation;
    sender.role = gn::SenderRole::Client;
  }
  const int32_t length = static_cast<int32_t>(size - 2);
  if (MemblockExists(gn::kReadBlock)) DeleteMemblock(gn::kReadBlock);
  // At least one byte is asked for, so an empty message still has a block to read from.
  MakeMemblock(gn::kReadBlock, length > 0 ? length : 1);
  if (length > 0) std::memcpy(reinterpret_cast<void*>(GetMemblockPtr(gn::kReadBlock)), data + 2, size - 2);
  int32_t passes = 0;
  while (gn::WalkNetMessage(sender, 1000) == 1) {
    // A walk that asks for another pass should have used up at least one record, so more passes
    // than the length can hold mean the reader is stuck.
    if (++passes > length / gn::kShortRecord + 1) __builtin_trap();
    // Left set, this flag could keep the next pass from reading the remaining records.
    gd::NetSyncState.stopReading = 0;
  }
  gd::NetSyncState.readPosition = 0;
  // Runs after the whole message, so it judges the tables as the handlers left them and not their
  // state between records.
  CheckTables();
  gn::ClearNetBuffers();
  gd::NetworkGame = 0;
  return 0;
}
