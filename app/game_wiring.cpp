#include "app/game_wiring.h"
#include "app/game_wiring_input.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/start_game.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/sounds.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "game/map/scene/unit_objects.h"
#include "game/units/path_search.h"
#include "game/units/province_owner.h"
#include "game/units/selection.h"
#include "game/units/slot_operations.h"
#include "game/units/unit_limit.h"
#include "game/units/unit_placement.h"
#include "game/units/unit_services.h"
#include "game/units/units_in_reach.h"

namespace app {
namespace {

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gu = game::units;

bool Exists(int32_t object) { return object > 0 && ObjectExist(object) != 0; }

// A fixed-size name field of a table row as a string.
template <size_t N>
std::string Field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

// A new game of ScenarioTable row `scenario` from its state file and map.
void StartNewScenario(int32_t scenario) {
  if (scenario < 0 || scenario >= gd::kScenarioCount) return;
  const gd::ScenarioRecord& row = gd::ScenarioTable[scenario];
  gf::StartGame(scenario, Field(row.datafile).c_str(), Field(row.datafileprov).c_str(), Field(row.folder).c_str(),
                Field(row.map1file).c_str(), Field(row.map2file).c_str(), 0, 0);
}

// The province's ten object slots: shown, or deleted and emptied.
void ShowProvinceScenery(int32_t province) {
  if (province < 0 || province >= gd::kProvinceCount) return;
  const gd::ProvinceObjectRecord& r = gd::ProvinceObjectTable[province];
  for (int i = 0; i < gd::kProvinceObjectSlots; ++i) {
    if (Exists(r.object[i])) ShowObject(r.object[i]);
    if (Exists(r.second[i])) ShowObject(r.second[i]);
  }
}

void ClearProvinceObjects() {
  for (gd::ProvinceObjectRecord& r : gd::ProvinceObjectTable) {
    for (int i = 0; i < gd::kProvinceObjectSlots; ++i) {
      if (Exists(r.object[i])) DeleteObject(r.object[i]);
      if (Exists(r.second[i])) DeleteObject(r.second[i]);
      r.object[i] = 0;
      r.second[i] = 0;
      r.kind[i] = 0;
    }
  }
}

gu::KindScale ToKindScale(const gm::PlateSize& p) { return gu::KindScale{p.lift, p.x, p.y, p.z}; }

gu::Point3 ScratchPosition() {
  return gu::Point3{gd::SharedScratch.position[0], gd::SharedScratch.position[1], gd::SharedScratch.position[2]};
}

// The screen position of an object as the map camera sees it; false when it
// cannot be told (missing object, behind the camera).
bool ScreenPosition(int32_t object, int32_t& x, int32_t& y) {
  x = y = 0;
  const gf::EngineEntries& e = gf::Engine();
  if (!Exists(object) || !e.objectScreenPosition) return false;
  return e.objectScreenPosition(object, x, y);
}

void WireMapEntries() {
  gf::MapEntries m;
  m.runFrontEnd = gm::RunFrontEnd;
  m.findOwnMainCityObject = gm::FindOwnMainCityObject;
  m.buildMapScene = [](int32_t scenario, const char* folder, const char* mapFile, int32_t mapIndex,
                       int32_t terrainNumber, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                       int32_t loaded, int32_t g, int32_t h, int32_t firstFreeObject, int32_t i, int32_t j,
                       const char* provinceDataPath) {
    gm::BuildMapScene(scenario, folder, mapFile, mapIndex, terrainNumber, a, b, c, d, e, f,
                      static_cast<uint8_t>(loaded), g, h, firstFreeObject, static_cast<uint8_t>(i), j,
                      provinceDataPath);
  };
  m.resetMapScene = [](int32_t flag) { gm::ResetMapScene(static_cast<uint8_t>(flag)); };
  m.loadUiSounds = gm::LoadUiSounds;
  m.setUiSoundVolume = gm::SetUiSoundVolume;
  m.initColourTable = gm::InitColourTable;
  m.colour = [](int32_t index) -> uint32_t {
    return index >= 0 && index < gm::kColourCount ? gm::ColourTable[index] : 0xFF000000u;
  };
  m.loadSharedImages = gm::LoadSharedImages;
  m.loadMenuGraphics = gm::LoadMenuGraphics;
  m.loadScreenBackground = [](const char* file, int32_t bitmap, int32_t stretched, int32_t flag) {
    gm::LoadScreenBackground(file, bitmap, stretched, flag);
  };
  m.playMusicFile = gm::PlayMusicFile;
  m.deleteImageRange = gm::DeleteImageRange;
  m.faceUnitTowardsEnemy = gm::FaceUnitTowardsEnemy;
  m.showProvinceScenery = ShowProvinceScenery;
  m.selectClimaPeriod = [](int32_t month, int32_t forced) {
    gm::SelectClimaPeriod(month, static_cast<uint8_t>(forced));
  };
  m.loadUnitPictures = [] { gm::LoadUnitImages(); };
  m.fitUnitObjectOnMap = gm::FitUnitObjectOnMap;
  // New objects; their numbers stay in SharedScratch words 3-5.
  m.placeUnitObjects = [](int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count,
                          int32_t unitType, float x, float y, float z, float scale, int32_t aboard) {
    gm::PlaceUnitObjects(province, side, slot, 0.0f, 0.0f, 0.0f, nation, count, unitType, x, y, z, scale,
                         static_cast<uint8_t>(aboard), 0, 0, 0);
  };
  m.undimAllUnitObjects = gm::UndimAllUnitObjects;
  m.findFreeSceneryObjectNumber = gm::FindFreeSceneryObjectNumber;
  m.findMapArea = gm::FindMapArea;
  m.getGroundHeight = gm::GetGroundHeight;
  m.getMapTerrainNumber = gm::GetMapTerrainNumber;
  gf::SetMapEntries(std::move(m));
}

void WireUnitEntries() {
  gf::UnitEntries u;
  u.markReachableProvinces = gu::MarkReachableProvinces;
  u.findProvincePath = [](int32_t from, int32_t to, int32_t range, int32_t nation, const char* movementType,
                          int32_t flag, int32_t mode) {
    return gu::FindProvincePath(from, to, range, nation, movementType, static_cast<uint8_t>(flag),
                                static_cast<uint8_t>(mode));
  };
  u.markUnitsInReach = [](int32_t target, int32_t nation, int32_t rangeKind, int32_t attackMode, int32_t flag,
                          int32_t pathFlag) {
    gu::MarkUnitsInReach(target, nation, rangeKind, static_cast<uint8_t>(attackMode), static_cast<uint8_t>(flag),
                         static_cast<uint8_t>(pathFlag));
  };
  u.checkUnitLimit = [](int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target) -> int32_t {
    return gu::CheckUnitLimit(province, side, slot, count, target, -1);
  };
  u.placeUnitModel = gu::PlaceUnitModel;
  u.placeUnitObject = gu::PlaceUnitObject;
  u.updateProvinceOccupation = gu::UpdateProvinceOccupation;
  u.changeProvinceOwner = [](int32_t province, int32_t holder, int32_t mode) {
    gu::ChangeProvinceOwner(province, holder, static_cast<uint8_t>(mode));
  };
  u.copyUnitSlot = [](int32_t sp, int32_t ss, int32_t sl, int32_t tp, int32_t ts, int32_t tl, int32_t a, int32_t b) {
    gu::CopyUnitSlot(sp, ss, sl, tp, ts, tl, static_cast<uint8_t>(a), static_cast<uint8_t>(b));
  };
  gf::SetUnitEntries(std::move(u));
}

void WireEngineEntries() {
  gf::EngineEntries e = gf::EngineCommandEntries();
  e.objectVisible = [](int32_t object) { return gm::SceneObjectHooks().objectVisible(object); };
  gf::SetEngineEntries(std::move(e));
}

void WireLoadGameServices() {
  gd::LoadGameServices s;
  gf::FillLoadGameServices(s);
  s.selectClimatePeriod = [](int32_t month) { gm::SelectClimaPeriod(month, 1); };
  gd::SetLoadGameServices(std::move(s));
}

void WireSceneHooks() {
  gm::SceneHooks& h = gm::Hooks();
  h.placeMapUnits = gm::BuildMapUnitObjects;
  h.setListenerToCamera = gm::SetListenerToCamera;
  h.resetOtherGameValues = [] {
    gd::LocalNation = -1;
    gd::SelectionState.replayBusy = 0;
    gm::ResetNewGameSetupMode();
  };
  h.clearProvinceObjects = ClearProvinceObjects;

  gm::ObjectSceneHooks& o = gm::SceneObjectHooks();
  o.mapArea = [] {
    const gm::MapAreaRecord& a = gm::MapAreaBounds[0];
    return gm::MapArea{a.areaXMin, a.areaXMax, a.areaZMin, a.areaZMax};
  };
  o.findMapArea = gm::FindMapArea;
  o.groundHeight = gm::GetGroundHeight;
  o.placeUnitModel = gu::PlaceUnitModel;
}

void WireUnitServices() {
  gu::UnitServices s;
  s.highlightUnitSlotObjects = gm::HighlightUnitSlotObjects;
  s.dimUnitSlotObjects = gm::DimUnitSlotObjects;
  s.fitUnitObjectOnMap = gm::FitUnitObjectOnMap;
  s.placeMarkerOnObject = gm::PlaceMarkerOnObject;
  s.placeUnitObjects = [](int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count,
                          int32_t unitType, float x, float y, float z, float scale, uint8_t cargo,
                          gu::StackObjects reuse) {
    gm::PlaceUnitObjects(province, side, slot, 0.0f, 0.0f, 0.0f, nation, count, unitType, x, y, z, scale, cargo,
                         reuse.plate, reuse.model, reuse.second);
    const int32_t* w = gd::SharedScratch.words;
    return gu::StackObjects{w[gm::kScratchPlate], w[gm::kScratchModel], w[gm::kScratchSecondModel]};
  };
  s.scaleForKind = [](const char* kind, int32_t size, int32_t province, uint8_t cargo, uint8_t carrier,
                      int32_t nation) {
    return ToKindScale(gm::ScaleForKind(kind, size, province, cargo, carrier, nation));
  };
  s.scaleUnitForKind = [](const char* kind, int32_t size, int32_t province, int32_t carriedBy, int32_t unitType,
                          int32_t nation) {
    return ToKindScale(gm::ScaleUnitForKind(kind, size, province, carriedBy, unitType, nation));
  };
  s.getUnitBaseHeight = gm::GetUnitBaseHeight;
  s.moveAsideRandomly = [](float x, float z, float spreadX, float spreadZ, int32_t terrain) {
    gm::MoveAsideRandomly(x, z, spreadX, spreadZ, terrain);
    return ScratchPosition();
  };
  s.isObjectPlaceBlocked = gm::IsObjectPlaceBlocked;
  s.composeBadgeImage = gm::ComposeBadgeImage;
  s.groundHeight = [](float x, float z) { return gm::GetGroundHeight(0, x, z); };
  s.mapWaterLevel = [] { return gd::WaterLevel; };
  s.mapTerrainWidth = [] { return gm::SceneObjectHooks().objectSize(gm::GetMapTerrainNumber(), 0, true); };
  s.objectSize = [](int32_t object) {
    const auto size = gm::SceneObjectHooks().objectSize;
    return gu::Point3{size(object, 0, true), size(object, 1, true), size(object, 2, true)};
  };
  s.objectInScreen = [](int32_t object) -> int32_t {
    int32_t x = 0, y = 0;
    return ScreenPosition(object, x, y) ? 1 : 0;
  };
  s.objectScreenX = [](int32_t object) {
    int32_t x = 0, y = 0;
    ScreenPosition(object, x, y);
    return x;
  };
  s.objectScreenY = [](int32_t object) {
    int32_t x = 0, y = 0;
    ScreenPosition(object, x, y);
    return y;
  };
  gu::SetUnitServices(std::move(s));
}

void WireFrontEnd() {
  gm::FrontEndHooks h;
  h.startGame = StartNewScenario;
  gm::SetFrontEndHooks(std::move(h));
}

}  // namespace

void WireGame() {
  WireEngineEntries();
  WireMapEntries();
  WireUnitEntries();
  WireLoadGameServices();
  WireSceneHooks();
  WireUnitServices();
  WireFrontEnd();
  gd::SetMapScene(&gm::WorldMapObjects());
  WireMapInput();
}

void UnwireGame() {
  gd::SetMapScene(nullptr);
  gm::SetFrontEndHooks({});
  gm::SetSoundHooks({});
  gu::SetUnitServices({});
  gm::ResetSceneObjectHooks();
  gm::ResetSceneHooks();
  gd::SetLoadGameServices({});
  gf::ResetEntries();
}

}  // namespace app
