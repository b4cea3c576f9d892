#include "game/flow/start_game.h"

#include <cstring>
#include <string>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/music.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/calendar.h"
#include "game/data/derived_data.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/learning.h"
#include "game/data/load_game.h"
#include "game/data/loaded_units.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/state_file.h"
#include "game/data/tables.h"
#include "game/data/turn_bookkeeping.h"
#include "game/data/unit_categories.h"
#include "game/data/xml_reader.h"
#include "game/flow/diplomacy.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/land_battle.h"
#include "game/flow/loading_screen.h"
#include "game/flow/offensive_orders.h"
#include "game/flow/strategic_frame.h"
#include "platform/random.h"

namespace game::flow {
namespace {

using namespace game::data;

constexpr int32_t kStartCoverBitmap = 1;
constexpr int32_t kGameSyncRate = 16;

void StartCall(const std::function<void()>& f) {
  if (f) f();
}

bool ObjectExists(int32_t object) {
  return object > 0 && Engine().objectExists && Engine().objectExists(object);
}

void FaceStacksTowardsEnemy() {
  if (!Map().faceUnitTowardsEnemy) return;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t side = 0; side < kSideCount; ++side)
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        const UnitSlot& s = UnitSlotTable[p][side][slot];
        if (s.numbers > 0 && ObjectExists(s.unitObject)) Map().faceUnitTowardsEnemy(p, side, slot);
      }
}

// The minimap's scale for the HUD; a missing minimap keeps the old values.
void SetHudPosition() {
  int32_t width = 0, height = 0;
  if (Map().minimapSize) Map().minimapSize(width, height);
  if (width <= 0 || height <= 0) return;
  HudPosition[0] = static_cast<float>(MapWidth) / static_cast<float>(width) * 2.0f;
  HudPosition[1] = static_cast<float>(MapDepth) / static_cast<float>(height) * 2.0f;
}

void ShowProvinceObjects() {
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!ObjectExists(ProvinceTable[p].markerObject)) continue;
    if (Engine().showObject) Engine().showObject(ProvinceTable[p].markerObject);
    ProvinceTable[p].cameraDistance = 2000.0f;
    if (Map().showProvinceScenery) Map().showProvinceScenery(p);
  }
}

// ---- The map of a loaded game ------------------------------------------------
// The load deleted every stack's and city building's objects and read the
// tables; these make them again where the loaded tables put them.

constexpr int32_t kAirMovementCode = 5;
constexpr float kRaisedAirPlate = 50.0f;
constexpr int32_t kCityBadgeImageBase = 520;
constexpr float kStartBadgeWidth = 30.0f;
constexpr int32_t kLoadingImage = 100;
constexpr int32_t kLoadingBarImage = 89;

bool Major(int32_t nation) { return nation >= 0 && nation < kMajorCount; }

void ShowIfExists(int32_t object) {
  if (ObjectExists(object) && Engine().showObject) Engine().showObject(object);
}

// The stack's objects at the place its province gives it; false when the
// placement made no plate (the stack keeps its units, only the objects are missing).
bool PlaceStackObjects(int32_t p, int32_t side, int32_t slot, bool aboard) {
  UnitSlot& s = UnitSlotTable[p][side][slot];
  const UnitTypeRecord& type = UnitTypeTable[s.unitType];
  if (Units().placeUnitModel) Units().placeUnitModel(p, side, slot, type.category, s.numbers, s.carriedBy);
  float y = SharedScratch.position[1];
  const int32_t holder = ProvinceTable[p].control;
  // An enemy air stack over the province flies above it, as the play's
  // placement puts it: at war with the holder, a major nation by the
  // relations, a minor one by the sides it stands on.
  const bool raised = !aboard && side == 1 && type.movementCode == kAirMovementCode && Major(s.nation) &&
                      NationsAtWar(s.nation, holder);
  if (raised) y += kRaisedAirPlate;
  if (!Map().placeUnitObjects) return false;
  Map().placeUnitObjects(p, side, slot, s.nation, s.numbers, s.unitType, SharedScratch.position[0], y,
                         SharedScratch.position[2], 1.0f, aboard ? 1 : 0);
  s.markerObject = SharedScratch.words[3];
  s.unitObject = SharedScratch.words[4];
  s.secondMarkerObject = SharedScratch.words[5];
  if (raised && Map().fitUnitObjectOnMap)
    Map().fitUnitObjectOnMap(s.nation, s.numbers, s.markerObject, s.unitType, s.unitObject, s.secondMarkerObject, p,
                             side, s.carriedBy);
  return ObjectExists(s.markerObject);
}

void RebuildStackObjects(const LoadGameFlags& flags) {
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t side = 0; side < kSideCount; ++side) {
      auto stack = [&](int32_t slot) -> UnitSlot* {
        UnitSlot& s = UnitSlotTable[p][side][slot];
        if (s.numbers <= 0 || !Major(s.nation)) return nullptr;
        if (s.unitType < 0 || s.unitType >= kUnitTypeCount) return nullptr;
        return &s;
      };
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        UnitSlot& s = UnitSlotTable[p][side][slot];
        if (flags.newObjectNumbers == 1 && s.markerObject > 0 && s.unitObject > 0)
          s.markerObject = s.unitObject = s.secondMarkerObject = 0;
        UnitSlot* u = stack(slot);
        if (!u || u->carriedBy >= 0) continue;
        if (!PlaceStackObjects(p, side, slot, false)) continue;
        ShowIfExists(u->markerObject);
        ShowIfExists(u->secondMarkerObject > 0 ? u->secondMarkerObject : u->unitObject);
        if (Map().faceUnitTowardsEnemy) Map().faceUnitTowardsEnemy(p, side, slot);
      }
      // Carried stacks ride on their carriers, which stand by now; they stay
      // hidden (the plate placement shows what it makes).
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        UnitSlot* u = stack(slot);
        if (!u || u->carriedBy < 0) continue;
        PlaceStackObjects(p, side, slot, true);
        for (int32_t object : {u->markerObject, u->unitObject, u->secondMarkerObject})
          if (ObjectExists(object)) HideObject(object);
      }
    }
}

void RebuildCities(const LoadGameFlags& flags) {
  MapScene& scene = CurrentMapScene();
  for (int32_t c = 0; c < kCityCount; ++c) {
    const CityRecord& city = CityTable[c];
    const int32_t badge = city.badgeObject;
    if (badge <= 0 || !scene.ObjectExists(badge) || city.control < 0 || city.control >= kNationCount) continue;
    const int32_t flag = NationTable[city.control].flagImage;
    if (flag <= 0 || !scene.ImageExists(flag)) continue;
    const int32_t image = kCityBadgeImageBase + c;
    if (scene.ImageExists(image) && flags.restartScenario == 0) {
      scene.TextureObject(badge, image);
    } else {
      if (flags.restartScenario == 1 && scene.ImageExists(image) && ImageExists(image)) DeleteImage(image);
      scene.TextureObject(badge, scene.ComposeBadgeImage(flag, c, city.vp));
    }

    CityBuildingRecord& b = CityBuildingTable[c];
    if (b.kind < 0 || b.kind >= kBuildingTypeCount || b.size <= 0) continue;
    if (flags.newObjectNumbers == 1 || b.buildingObject <= 0)
      b.buildingObject = Map().findFreeSceneryObjectNumber ? Map().findFreeSceneryObjectNumber() : 0;
    if (b.buildingObject <= 0) continue;
    const int32_t model = BuildingTypeTable[b.kind].model;
    if (model < 0 || model >= kModelCount) continue;
    scene.CreateUnitModel(model);
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (Engine().objectPosition) Engine().objectPosition(badge, x, y, z);
    const int32_t area = Map().findMapArea ? Map().findMapArea(x, z) : 0;
    const float ground = Map().getGroundHeight ? Map().getGroundHeight(area, x, z) : scene.GroundHeight(x, z);
    scene.PlaceModelObject(b.buildingObject, scene.ObjectSizeX(badge) / kStartBadgeWidth, x, ground, z, model, "city",
                           b.kind, city.province);
    if (!scene.ObjectExists(b.buildingObject)) continue;
    scene.PlaceMarkerOnObject(badge, b.buildingObject, 1, 1);
    scene.ShowObject(badge);
    scene.ShowObject(b.buildingObject);
  }
}

void RebuildProvinceFlags() {
  MapScene& scene = CurrentMapScene();
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const ProvinceRecord& province = ProvinceTable[p];
    if (province.markerObject <= 0 || !scene.ObjectExists(province.markerObject)) continue;
    int32_t image = kNoFlagImage;
    if (province.control >= 0 && province.control < kNationCount && scene.ImageExists(NationTable[province.control].flagImage))
      image = NationTable[province.control].flagImage;
    scene.TextureObject(province.markerObject, image);
  }
}

// A restarted scenario put its own convoys up: they go where the loaded game has them.
void RebuildConvoys() {
  MapScene& scene = CurrentMapScene();
  int32_t convoy = 1;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const ProvinceRecord& province = ProvinceTable[p];
    if (province.terrain != 0 || province.markerObject <= 0 || province.convoyLosses <= 0) continue;
    if (province.convoyNation < 0 || province.convoyNation >= kMajorCount) continue;
    ProvinceObjectRecord& slots = ProvinceObjectTable[p];
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (ObjectExists(slots.object[0])) {
      if (Engine().objectPosition) Engine().objectPosition(slots.object[0], x, y, z);
      scene.DeleteObject(slots.object[0]);
    } else if (ObjectExists(province.markerObject) && Engine().objectPosition) {
      Engine().objectPosition(province.markerObject, x, y, z);
    }
    if (scene.ObjectExists(slots.object[1])) scene.DeleteObject(slots.object[1]);
    slots.object[0] = slots.object[1] = 0;
    scene.PlaceConvoyObjects(p, province.convoyNation, province.convoyLosses, x, z, convoy);
    ++convoy;
  }
}

void ReleaseLoadingScreen() {
  if (MusicExists(kLoadingMusic)) {
    StopMusic(kLoadingMusic);
    DeleteMusic(kLoadingMusic);
  }
  for (int32_t image : {kLoadingImage, kLoadingBarImage})
    if (ImageExists(image)) DeleteImage(image);
  if (SpriteExists(kLoadingBarImage)) DeleteSprite(kLoadingBarImage);
  if (Map().resetTextStyle) Map().resetTextStyle();
}

void RebuildLoadedMap(const LoadGameFlags& flags) {
  for (int32_t p = 0; p < kProvinceCount; ++p)
    if (ProvinceTable[p].markerObject > 0 && Units().updateProvinceOccupation) Units().updateProvinceOccupation(p, 0);
  // The finished first-person battle changes the stacks before they are placed.
  if (flags.afterBattle == 1 && Battle().readBattleState) Battle().readBattleState(OrderExecutionState.battleProvince);
  // The plates' spreading is only for the eye: it must not move the rules'
  // random sequence, or a machine that loads (a network client at the month
  // end) would play on with other draws than one that does not.
  const uint32_t rules = platform::RandomState();
  RebuildStackObjects(flags);
  RebuildCities(flags);
  RebuildProvinceFlags();
  if (flags.restartScenario == 1) RebuildConvoys();
  platform::SetRandomState(rules);
  ShowProvinceObjects();
  // The strategic frame's detail pass runs again at once over the new objects.
  DetailUpdateTime = 0;
  if (flags.showLoading == 1) ReleaseLoadingScreen();
}


void ResetFrameValues() {
  SetTextTransparent();
  StartCall(Map().prepareHudForGame);
  SelectionState.replayBusy = 0;
  SideSwitchPause = GameSettings.battleSpeed * 8000 / 100;
  DetailUpdateTime = 0;
  UnitMoveSpeed = GameSettings.unitMoveSpeed * 25.0f / 100.0f + 1.0f;
  FpsFrameCount = 0;
  FpsSum = 0;
  AverageFps = kGameFrameRate;
}

void WriteFirstTurn() {
  EventStep = 0;
  for (NationAdminRecord& admin : NationAdminTable) admin.scoreSincePick = 0.0f;
  StartCall(Map().readSavedGamesIndex);
  if (Map().fillSavedGameSlot) Map().fillSavedGameSlot(0, 0);
  StartCall(Map().writeSavedGamesIndex);
  WriteSaveGame(0, 1);
  if (MusicExists(kLoadingMusic)) {
    StopMusic(kLoadingMusic);
    DeleteMusic(kLoadingMusic);
  }
  StartCall(Engine().sync);
  if (BitmapExists(kStartCoverBitmap)) DeleteBitmap(kStartCoverBitmap);
  const int32_t now = TimerMilliseconds();
  TurnStartTime = now;
  if (Net().setTickTime) Net().setTickTime(now);
}

}  // namespace

int32_t StartSeasonIndex(int32_t month) {
  int32_t season = 2;
  for (int32_t row = 0; row < kClimaCount; ++row) {
    if (ClimaTable[row].start > month) break;
    season = row;
  }
  return season;
}

void PickComputerWeightSets(int32_t scenario) {
  if (scenario < 0 || scenario >= kScenarioCount) return;
  for (int32_t nation = 0; nation < kMajorCount; ++nation) {
    if (NationTable[nation].playerControl != 0 || PlayableNationTable[scenario][nation] < 1) continue;
    const std::string path = std::string(DataFolder) + "ai\\neurons\\scenario-" + std::to_string(scenario) +
                             "\\player-" + std::to_string(nation) + "\\fitness.dat";
    ReadFitnessFile(path, nation);
    NationAdminRecord& admin = NationAdminTable[nation];
    const int32_t aggressive = admin.aggressiveness >= 50 ? 1 : 0;
    const FitnessBand band = Ai().computeFitnessBand ? Ai().computeFitnessBand(nation, aggressive) : FitnessBand{};
    admin.weightSet = Ai().pickWeightSet ? Ai().pickWeightSet(nation, band.low, band.high, aggressive)
                                         : band.low + RandomInteger(band.high - band.low);
    admin.scoreSincePick = 0.0f;
    admin.cityValueAtPick = SumNationCityValue(nation);
  }
}

void LoadScenarioMap(int32_t scenario, const char* folder, const char* mapFile, const char* /*secondMapFile*/,
                     uint8_t loaded, int32_t /*mapIndex*/, const char* provinceDataPath) {
  MapPartValue = 0;
  if (!mapFile || std::string(mapFile) == "-" || !Map().buildMapScene) return;
  // The map wears the textures of the month's climate period from the start,
  // as a loaded game of the same month and the month end choose them; a
  // month of no period keeps the map's own texture.
  Map().buildMapScene(scenario, folder, mapFile, 0, ObjectNumberRanges[kRangeTerrain], 1, 1, 12, 13, 14, 15, loaded, 9,
                      17, ObjectNumberRanges[kRangeFree], 0, ClimaPeriodOfMonth(TurnMonth), provinceDataPath);
}

void StartGame(int32_t scenario, const char* stateFile, const char* provinceDataFile, const char* folder,
               const char* mapFile, const char* secondMapFile, uint8_t loaded, uint8_t keepTurn) {
  const EngineEntries& e = Engine();
  const MapEntries& m = Map();
  // The other machines must not take this one's load for a lost connection.
  struct LinkHold {
    LinkHold() {
      if (NetworkGame && Net().holdNetLink) Net().holdNetLink(true);
    }
    ~LinkHold() {
      if (Net().holdNetLink) Net().holdNetLink(false);
    }
  } hold;
  // A new game in a process that played another starts as the first one
  // does (a loaded one forgot the last game before its load began).
  if (!loaded) ForgetLastGame();
  if (!loaded) ShowLoadingScreen(1, 1);
  StartCall(e.syncOn);
  if (e.setSyncRate) e.setSyncRate(kGameSyncRate);
  if (e.backdropOff) e.backdropOff(MapCameraId);
  if (e.objectCollision) e.objectCollision(false);
  if (e.autoNormalisation) e.autoNormalisation(true);

  XmlMode = kXmlModeState;
  LoadScenarioState((std::string(DataFolder) + (stateFile ? stateFile : "")).c_str(), loaded);
  AssignUnitCategories();
  LoadScenarioMap(scenario, folder, mapFile, secondMapFile, loaded, 0,
                  (std::string(DataFolder) + (provinceDataFile ? provinceDataFile : "")).c_str());

  if (!loaded) {
    DeriveScenarioData();
    ApplySeasonWeather(StartSeasonIndex(TurnMonth));
    PickComputerWeightSets(scenario);
  }
  if (Ai().selectWeightSetFiles) Ai().selectWeightSetFiles(scenario);
  FaceStacksTowardsEnemy();

  const int32_t mainCity = m.findOwnMainCityObject ? m.findOwnMainCityObject() : -1;
  if (m.initMapCamera) m.initMapCamera(MapCameraId, mainCity);
  StartCall(m.buildMinimap);
  StartCall(m.computeScreenLayout);
  if (!keepTurn) {
    if (Turn().monthlyUpdate) Turn().monthlyUpdate(loaded);
    ResetTurnState(mainCity);
  }
  if (m.deleteImageRange) m.deleteImageRange(100, 149);
  SetHudPosition();

  SetCurrentBitmap(0);
  ShowMapSprites();
  ShowProvinceObjects();
  ResetFrameValues();
  if (e.objectCollision) e.objectCollision(false);
  if (e.soundRange) e.soundRange(1.5f, 4500.0f);
  if (NetworkGame) StartCall(Net().clearPlayerTimeStamps);
  if (!loaded) WriteFirstTurn();
  ClearEntryBuffer();
}

void ForgetLastGame() {
  // A loading picture left up by the last game's month end would be shown
  // again without its draws.
  EndLoadingScreen();
  ClearWarOrderMemory();
  LandBattle = LandBattleFlags{};
  ResetExecutionState();
  OrderExecutionState = OrderExecutionRecord{};
  // An emptied production order keeps its price: a fresh process's are 0.
  for (NationOrders& row : NationOrderTable) row = NationOrders{};
  OrderCounter = 0;
  OffensiveIndex = 0;
  StartCall(Turn().forgetLastGame);
}

void FillLoadGameServices(LoadGameServices& services) {
  services.forgetLastGame = ForgetLastGame;
  services.autoSyncOn = [] { SyncOff(); };
  services.sync = [] { StartCall(Engine().sync); };
  services.drawLoadingScreen = [](int32_t second) { ShowLoadingScreen(0, second); };
  services.startGame = [](int32_t scenario, int32_t afterBattle) {
    if (scenario < 0 || scenario >= kScenarioCount) return;
    const ScenarioRecord& s = ScenarioTable[scenario];
    const std::string names[5] = {
        std::string(s.datafile, strnlen(s.datafile, sizeof s.datafile)),
        std::string(s.datafileprov, strnlen(s.datafileprov, sizeof s.datafileprov)),
        std::string(s.folder, strnlen(s.folder, sizeof s.folder)),
        std::string(s.map1file, strnlen(s.map1file, sizeof s.map1file)),
        std::string(s.map2file, strnlen(s.map2file, sizeof s.map2file)),
    };
    StartGame(scenario, names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str(), names[4].c_str(), 1,
              afterBattle == 1 ? 1 : 0);
  };
  services.rebuildMap = RebuildLoadedMap;
  // The order window of the saved phase opens again through a click on its
  // start box's button, and phase 1 shows its offensive again.
  services.reopenOrderWindow = [] {
    int32_t x = 0, y = 0;
    if (Turn().battleBoxOrigin) Turn().battleBoxOrigin(x, y);
    if (Map().dispatchMapClick) Map().dispatchMapClick(x + 200, y + 350, 1);
    RestoreOffensiveMarker();
  };
  services.afterLoad = [] {
    SyncOff();
    if (Engine().setSyncRate) Engine().setSyncRate(kGameSyncRate);
  };
  services.setTimeMarks = [] {
    const int32_t now = TimerMilliseconds();
    TurnStartTime = now;
    if (Net().setTickTime) Net().setTickTime(now);
  };
}

}  // namespace game::flow
