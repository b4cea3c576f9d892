// Takes the running game's world down: every object, image and sound of the
// map scene, and the game tables that a new game fills again.
#include <cstring>

#include "engine/commands/gridterrain.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/scene_hooks.h"
#include "game/map/scene/unit_objects.h"

namespace game::map {

namespace gd = game::data;

namespace {

// The sweep in ResetMapScene starts at this number, so objects with lower numbers need a delete of
// their own.
constexpr int32_t kFirstModelMaster = 260;
constexpr int32_t kSpeechSound = 28;
constexpr int32_t kFreeRangeStart = 9041;

void DeleteIfThere(int32_t object) {
  if (object > 0 && ObjectExist(object)) DeleteObject(object);
}

bool BuildingKind(const char* typ) {
  // The comparison is exact and case-sensitive: "HQ" matches, "hq" does not.
  return std::strcmp(typ, "house") == 0 || std::strcmp(typ, "HQ") == 0 || std::strcmp(typ, "building") == 0 ||
         std::strcmp(typ, "unit") == 0;
}

}  // namespace

void ResetSceneModuleState() {
  // Only variables are cleared here; no engine object, image or matrix is deleted.
  std::memset(MapAreaBounds, 0, sizeof MapAreaBounds);
  MapAmbientLight = 0;
  TerrainModuleReady = 0;
  BattleModeActive = 0;
  std::memset(SkyTable, 0, sizeof SkyTable);
  CurrentSkyKind = 0;
  SkyMoveCounter = 0;
  MatrixScrollX = 0;
  MatrixScrollZ = 0;
  SnowTurn = 0.0f;
  ResetModelReports();
  ResetSceneHooks();
  ResetSceneObjectHooks();
}

void DeleteModelObjects(uint8_t buildingsOnly) {
  for (gd::ModelRecord& model : gd::ModelTable) {
    if (buildingsOnly == 1 && !BuildingKind(model.typ)) continue;
    DeleteIfThere(model.object);
    DeleteIfThere(model.objectLow);
    DeleteIfThere(model.subObject);  // the battle master
  }
  for (gd::UnitTypeRecord& type : gd::UnitTypeTable) {
    // Taken by reference so that the 0 below reaches the table. Otherwise a later reader would
    // find the number of a deleted object.
    for (int32_t& combined : type.modelObjects) {
      if (combined <= 0) continue;
      if (ObjectExist(combined)) DeleteObject(combined);
      combined = 0;
    }
  }
  for (gd::ModelRecord& model : gd::ModelTable) {
    if (model.cTextureFile[0] == '\0') continue;
    // The field is a float that holds the number of the model's texture image; 0 means there is
    // none to delete.
    const auto image = static_cast<int32_t>(model.textureState);
    if (image > 0 && ImageExists(image)) {
      DeleteImage(image);
      model.textureState = 0.0f;
    }
  }
  for (gd::ModelRecord& model : gd::ModelTable) {
    // Runs after the deletes and asks the engine which masters are gone. With buildingsOnly set, a
    // model whose master was spared keeps its loaded marks. The object number itself stays in the
    // table.
    if (model.object > 0 && !ObjectExist(model.object)) {
      model.loaded = 0;
      model.loadedSecond = 0;
    }
  }
}

void ResetMapScene(uint8_t flag) {
  // 1-4: the objects of units, cities, badges and province objects.
  for (auto& province : gd::UnitSlotTable)
    for (auto& side : province)
      for (gd::UnitSlot& slot : side) {
        // The objects go first, while the tables still hold their numbers. The loops further down
        // set those numbers to 0, after which these objects could no longer be found through the
        // tables.
        DeleteIfThere(slot.markerObject);
        DeleteIfThere(slot.unitObject);
        DeleteIfThere(slot.secondMarkerObject);
      }
  for (int32_t c = 0; c < gd::kCityCount; ++c) {
    DeleteIfThere(gd::CityTable[c].badgeObject);
    DeleteIfThere(gd::CityBuildingTable[c].buildingObject);
  }
  DeleteImageRange(520, 669);
  Hooks().clearProvinceObjects();
  // 5-7: model masters, everything from the masters up to the running counter, the speech.
  DeleteModelObjects(0);
  // The end is included, and the counter must still hold the running game's value, so it is set
  // back only after this loop. With a counter of 9100, numbers 260 to 9100 are tried. The 64-bit
  // index cannot overflow even if the counter is the largest int32.
  for (int64_t n = kFirstModelMaster; n <= gd::ObjectNumberRanges[gd::kRangeCounter]; ++n)
    DeleteIfThere(static_cast<int32_t>(n));
  if (SoundExists(kSpeechSound)) {
    if (SoundPlaying(kSpeechSound)) StopSound(kSpeechSound);
    DeleteSound(kSpeechSound);
  }
  // 8-13: the tables a new game fills again.
  for (auto& province : gd::PathTable)
    for (gd::PathRecord& link : province) {
      // Province 0 is a valid row, so an empty link is marked with -1 and not with 0.
      link.province = -1;
      link.type = -1;
      link.distance = 0;
    }
  for (int32_t c = 0; c < gd::kCityCount; ++c) {
    gd::CityTable[c].badgeObject = 0;
    gd::CityBuildingTable[c].size = 0;
    gd::CityBuildingTable[c].buildingObject = 0;
  }
  for (int32_t p = 0; p < gd::kProvinceCount; ++p) {
    gd::ProvinceRecord& province = gd::ProvinceTable[p];
    province.markerObject = 0;
    province.AIweight = 0;
    province.eventLock = 0;
    province.aiBonus = 0;
    for (auto& side : gd::UnitSlotTable[p])
      for (gd::UnitSlot& slot : side) {
        slot.numbers = 0;
        slot.freeNumbers = 0;
        slot.startNumbers = 0;
        slot.markerObject = 0;
        slot.unitObject = 0;
        slot.secondMarkerObject = 0;
        // Both province fields take -1 for the same reason: 0 would name a real province.
        slot.slotState = -1;  // the origin province
        slot.targetProv = -1;
        slot.targetNumbers = 0;
        slot.experience = 0.0f;
      }
  }
  for (gd::ProductionEntry& entry : gd::ProductionQueue) entry.numbers = 0;
  for (gd::UnitTypeRecord& type : gd::UnitTypeTable) {
    type.histPrice = 0;
    type.histProduction = 0;
  }
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    // Must come before ScenarioIndex is set to 0 below, or the first scenario's nations would be
    // taken for the ones just played. The range test precedes the table access, so a bad index
    // simply makes no nation playable.
    const bool playable = gd::ScenarioIndex >= 0 && gd::ScenarioIndex < gd::kScenarioCount &&
                          gd::PlayableNationTable[gd::ScenarioIndex][n] > 0;
    if (playable) gd::NationTable[n].playerControl = 0;
    // Every centre is emptied, whether or not the nation was playable.
    for (gd::SupplyCenter& centre : gd::NationTable[n].supplyCenters) centre = gd::SupplyCenter{-1, -1};
    gd::NationAdminTable[n].aggressiveness = 0;
    gd::NationAdminTable[n].weightSet = -1;
  }
  gd::PlayerNation = -1;
  gd::ScenarioIndex = 0;
  gd::GameId = 0;
  gd::SaveCounter = 0;
  gd::PhaseCode = 0;
  gd::ComputerOnlyGame = 0;
  gd::SelectionState.selectedProvince = -1;
  // 14-18.
  DeleteIfThere(kOrderMarkerObject);
  // New objects are numbered from here again, which is possible only because the sweep has already
  // used the old counter. The order marker above is deleted by name since its number, 23, lies
  // below the sweep.
  gd::ObjectNumberRanges[gd::kRangeCounter] = kFreeRangeStart;
  BattleModeActive = 0;
  for (auto& nation : gd::FitnessTable)
    for (auto& set : nation) {
      set[0] = 0;  // fitness
      set[7] = 0;  // aggressiveness
    }
  Hooks().resetOtherGameValues();
  // 19: the terrain, sea and sky under fresh numbers, or the models' limb data.
  if (flag == 1) {
    // The number is copied first because the hook and the check after it both need it. A replaced
    // hook may leave the object standing, so its existence is asked again before the delete.
    const int32_t terrain = gd::ObjectNumberRanges[gd::kRangeTerrain];
    if (terrain > 0 && ObjectExist(terrain)) {
      Hooks().deleteTerrain(terrain);
      DeleteIfThere(terrain);
    }
    if (ImageExists(kBaseImage)) DeleteImage(kBaseImage);
    if (ImageExists(kDetailImage)) DeleteImage(kDetailImage);
    if (MatrixExists(kWaterMatrix)) DeleteMatrix(kWaterMatrix);
    if (ImageExists(kWaterImage)) DeleteImage(kWaterImage);
    DeleteIfThere(kMapSkyObject);
    // Raised even when no terrain stood, so each reset with flag 1 moves the number on by one: 500
    // becomes 501, then 502. The battlefield's numbers move by the same step.
    gd::ObjectNumberRanges[gd::kRangeTerrain] += 1;
    for (int32_t& number : gd::ExtraTerrainNumbers) number += 1;
  } else {
    // The terrain stays in this branch, so the next BuildMapScene reads only the map XML.
    for (gd::ModelLimbRecord& row : gd::ModelLimbTable) {
      // The row's model number is needed to find the model that points back at it, so this comes
      // before the number is overwritten. The range test skips rows that are already empty.
      if (row.model >= 0 && row.model < gd::kModelCount) gd::ModelTable[row.model].limbRow = -1;
      row.model = -1;
      for (gd::LimbPair& limb : row.limbs) {
        limb.polHit = -1;
        limb.limbDes[0] = '\0';
      }
    }
    // Covers every model, including those that no limb row named.
    for (gd::ModelRecord& model : gd::ModelTable) {
      model.destroyable = 0;
      model.mainObj = -1;
      model.subObj = -1;
      model.posX = model.posY = model.posZ = 0.0f;
    }
  }
  // The sprites are hidden but not deleted, so ShowTurnStartHud can show them again for a human
  // player.
  HideAllSprites();
}

}  // namespace game::map
