#include "game/data/load_game.h"

#include <vector>

#include "game/data/binary_io.h"
#include "game/data/map_scene.h"
#include "game/data/order_files.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::data {

namespace {

LoadGameServices services;

template <typename F, typename... A>
void Call(const F& f, A... args) {
  if (f) f(args...);
}

// Puts the backup of numbered savegame n in place of the temporary savegame.
void RestoreTemporaryFromBackup(int32_t number) {
  std::string backup = SaveBackupPath(number);
  if (!platform::fs::IsFile(backup)) return;
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(backup, bytes) || !platform::fs::ReplaceWriteBytes(kTemporarySaveGame, bytes))
    platform::ReportDataError(kTemporarySaveGame, 0, "", "cannot restore the temporary savegame from its backup");
}

}  // namespace

void SetLoadGameServices(LoadGameServices s) { services = std::move(s); }
const LoadGameServices& CurrentLoadGameServices() { return services; }

int32_t OrderWindowModeForPhase(int32_t phase, int32_t current) {
  switch (phase) {
    case 1: return 2;
    case 2: case 3: case 4: case 5: case 6: return 3;
    case 7: return 4;
    case 8: return 5;
    case 10: return 7;
    case 12: return 9;
    case 13: return 10;
    default: return current;
  }
}

void DeleteMapUnitObjects() {
  MapScene& scene = CurrentMapScene();
  // Most slots name no object (0): the scene is not asked about those.
  auto remove = [&scene](int32_t object) {
    if (object > 0 && scene.ObjectExists(object)) scene.DeleteObject(object);
  };
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side)
        for (int32_t object : {s.unitObject, s.markerObject, s.secondMarkerObject}) remove(object);
  for (const CityBuildingRecord& b : CityBuildingTable) remove(b.buildingObject);
  for (int32_t object = ObjectNumberRanges[kRangeUnits]; object < ObjectNumberRanges[kRangeScenery]; ++object)
    remove(object);
}

bool LoadGame(int32_t number, int32_t temporary, int32_t showLoading, int32_t restartScenario,
              int32_t skipHeaderCheck, int32_t afterBattle, int32_t newObjectNumbers) {
  const LoadGameFlags flags{temporary, showLoading, restartScenario, skipHeaderCheck, afterBattle, newObjectNumbers};
  Call(services.autoSyncOn);
  // Checked whole before anything changes, the temporary savegame included.
  // The bytes checked are the bytes read: nothing up to the read replaces
  // the file but a restarted scenario's start (the restore from a backup
  // replaces the temporary savegame, never the numbered one loaded).
  const std::string path = SaveGamePath(number, temporary);
  const bool withOrders = SaveGameCarriesOrders(number, temporary);
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(path, bytes) || !CheckSaveGameBytes(bytes, withOrders, path)) return false;
  if (temporary != 1) RestoreTemporaryFromBackup(number);
  if (restartScenario == 1 && afterBattle != 1) Call(services.forgetLastGame);
  Call(services.sync);
  if (showLoading == 1) Call(services.drawLoadingScreen, (restartScenario == 0 || afterBattle == 1) ? 0 : 1);
  if (skipHeaderCheck != 1) {
    ByteReader in(bytes);
    if (!ReadSaveHeader(in)) return false;
  }
  if (restartScenario == 1) {
    Call(services.startGame, ScenarioIndex, afterBattle);
    if (!platform::fs::ReadWholeFile(path, bytes)) return false;
  }
  DeleteMapUnitObjects();
  if (!ReadSaveGameBytes(bytes, withOrders, path)) return false;
  // Every object of the map's stacks was deleted above: with new numbers a
  // stack keeps none of its old ones, also a plate without a model (whose
  // number a new stack could take while this one still named it).
  if (newObjectNumbers == 1)
    for (auto& province : UnitSlotTable)
      for (auto& side : province)
        for (UnitSlot& s : side) s.unitObject = s.markerObject = s.secondMarkerObject = 0;
  Call(services.rebuildMap, flags);
  if (PhaseCode >= 1 && PhaseCode <= 49 && skipHeaderCheck == 0) {
    WindowMode = OrderWindowModeForPhase(PhaseCode, WindowMode);
    Call(services.reopenOrderWindow);
  }
  if (temporary == 1 && skipHeaderCheck == 0)
    for (int32_t nation = 0; nation < kMajorCount; ++nation)
      if (NationTable[nation].playerControl >= 0) ReadOrderFile(nation);
  Call(services.afterLoad);
  if (skipHeaderCheck == 0 || restartScenario == 1) Call(services.selectClimatePeriod, TurnMonth);
  if (skipHeaderCheck == 0) Call(services.setTimeMarks);
  return true;
}

}  // namespace game::data
