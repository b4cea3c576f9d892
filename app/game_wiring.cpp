#include "app/game_wiring.h"
#include "app/wiring_adapters.h"
#include "app/game_wiring_input.h"
#include "app/battle_wiring.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <string>

#include "engine/commands/camera.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_services_b.h"
#include "game/ai/defence.h"
#include "game/ai/moves.h"
#include "game/ai/objectives.h"
#include "game/ai/offensives.h"
#include "game/ai/planner.h"
#include "game/ai/politics.h"
#include "game/ai/production.h"
#include "game/ai/research.h"
#include "game/ai/strength.h"
#include "game/ai/learning.h"
#include "game/ai/weight_files.h"
#include "game/ai/weight_sets.h"
#include "game/data/learning.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/map_scene.h"
#include "game/data/menu_layout.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "game/flow/event_scripts.h"
#include "game/flow/execution.h"
#include "game/flow/land_battle.h"
#include "game/flow/month_end.h"
#include "game/flow/offensive_orders.h"
#include "game/flow/order_checks.h"
#include "game/flow/order_hooks.h"
#include "game/flow/order_undo.h"
#include "game/flow/politics_phase.h"
#include "game/flow/production.h"
#include "game/flow/research.h"
#include "game/flow/research_phase.h"
#include "game/flow/start_game.h"
#include "game/flow/strategic_frame.h"
#include "game/map/camera/camera_hooks.h"
#include "game/net/lobby.h"
#include "game/net/net_records.h"
#include "game/net/link_keeper.h"
#include "game/net/net_tick.h"
#include "game/data/net_tables.h"
#include "game/net/control_records.h"
#include "game/net/orders.h"
#include "game/map/hud/map_input.h"
#include "game/net/state_upload.h"
#include "game/flow/loading_screen.h"
#include "game/net/remote_calls.h"
#include "game/flow/politics_phase.h"
#include "game/flow/production_phase.h"
#include "game/flow/transfers.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"
#include "game/map/camera/unit_gallery.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/saved_games.h"
#include "game/map/frontend/sounds.h"
#include "game/map/frontend/victory.h"
#include "game/map/hud/hud.h"
#include "game/map/scene/badges.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/convoys.h"
#include "game/map/scene/object_hooks.h"
#include "game/map/scene/object_scene.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scene_hooks.h"
#include "game/map/scene/unit_objects.h"
#include "game/units/battle.h"
#include "game/units/battle_phases.h"
#include "game/units/move_animation.h"
#include "game/units/path_search.h"
#include "game/units/province_owner.h"
#include "game/units/selection.h"
#include "game/units/slot_operations.h"
#include "game/units/stack_movement.h"
#include "game/units/unit_limit.h"
#include "game/units/unit_placement.h"
#include "platform/random.h"
#include "platform/services.h"
#include "game/units/unit_services.h"
#include "game/units/units_in_reach.h"
#include "platform/spawn.h"

namespace app {
namespace {

using namespace adapters;

namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gu = game::units;
namespace gn = game::net;
namespace ga = game::ai;

bool Exists(int32_t object) { return object > 0 && ObjectExist(object) != 0; }

// A fixed-size name field of a table row as a string.
template <size_t N>
std::string Field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

}  // namespace

namespace adapters {

// A new game of ScenarioTable row `scenario` from its state file and map.
// The front end names the human nation at this machine (LocalNation); the
// HUD, the turn's end and the savegame know it as the nation entering its
// orders (TurnNation, kMajorCount when no nation is human).
void StartNewScenario(int32_t scenario) {
  gd::TurnNation = gd::LocalNation >= 0 && gd::LocalNation < gd::kMajorCount ? gd::LocalNation : gd::kMajorCount;
  // A script left pending by the game before does not run into this one.
  gf::ResetProvinceEvents();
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

}  // namespace adapters

namespace {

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

// The information box's picture for a caller's box kind: kind '2' (a
// refusal) shows the refusal picture, any other kind none.
int32_t InfoBoxImage(char kind) { return kind == '2' ? 50 : 0; }

}  // namespace

namespace adapters {

void ShowInfoBoxOfKind(char kind, int32_t sound, const char* text, const char* first, const char* second) {
  gm::ShowInfoBox(InfoBoxImage(kind), sound, text, first, second);
}

// The minimap picture's size in pixels (0 before the HUD was built).
void MinimapSize(int32_t& width, int32_t& height) {
  width = height = 0;
  const int32_t row = gd::ScreenBoxRow("Minimap-Image");
  if (row < 0 || gd::HudImagesBuilt != 1) return;
  width = gd::ScreenBoxTable[row].mapScreen[0];
  height = gd::ScreenBoxTable[row].mapScreen[1];
}

// A new game's HUD: the camera-mode button shows the north lock on, the
// manual is closed, the unit panel shows nothing until the player chooses a
// stack or city, and the province detail is set afresh.
void PrepareHudForGame() {
  gd::PanelProvince = -1;
  gd::PanelSide = -1;
  gd::PanelItem = -1;
  constexpr int32_t kLockCameraButton = 32;
  if (SpriteExists(kLockCameraButton)) SetSpriteDiffuse(kLockCameraButton, 255, 125, 125);
  gm::ManualPage = 0;
  gm::DetailInitialised = 0;
  // The title line of the turn being entered (a loaded game's own line is
  // rebuilt from the same values).
  gm::BuildPhaseTitleText();
}

// The map camera's place and angles.
void MapCameraView(float position[3], float angles[3]) {
  const int32_t c = gd::MapCameraId;
  position[0] = CameraPositionX(c);
  position[1] = CameraPositionY(c);
  position[2] = CameraPositionZ(c);
  angles[0] = CameraAngleX(c);
  angles[1] = CameraAngleY(c);
  angles[2] = CameraAngleZ(c);
}

void SetMapCameraView(const float position[3], const float angles[3]) {
  const int32_t c = gd::MapCameraId;
  PositionCamera(c, position[0], position[1], position[2]);
  RotateCamera(c, angles[0], angles[1], angles[2]);
}

}  // namespace adapters

namespace {

void MoveSkyOverMapCamera(uint8_t force) {
  const int32_t c = gd::MapCameraId;
  gm::MoveSkyWithCamera(gm::CurrentSkyKind, CameraPositionX(c), CameraPositionZ(c), force);
}

}  // namespace

namespace adapters {

void MapBuildMapScene(int32_t scenario, const char* folder, const char* mapFile, int32_t mapIndex,
                      int32_t terrainNumber, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                      int32_t loaded, int32_t g, int32_t h, int32_t firstFreeObject, int32_t i, int32_t j,
                      const char* provinceDataPath) {
  gm::BuildMapScene(scenario, folder, mapFile, mapIndex, terrainNumber, a, b, c, d, e, f, static_cast<uint8_t>(loaded),
                    g, h, firstFreeObject, static_cast<uint8_t>(i), j, provinceDataPath);
}

void MapResetMapScene(int32_t flag) { gm::ResetMapScene(static_cast<uint8_t>(flag)); }

uint32_t MapColour(int32_t index) {
  return index >= 0 && index < gm::kColourCount ? gm::ColourTable[index] : 0xFF000000u;
}

void MapLoadScreenBackground(const char* file, int32_t bitmap, int32_t stretched, int32_t flag) {
  gm::LoadScreenBackground(file, bitmap, stretched, flag);
}

void MapSelectClimaPeriod(int32_t month, int32_t forced) { gm::SelectClimaPeriod(month, static_cast<uint8_t>(forced)); }

void MapLoadUnitPictures() { gm::LoadUnitImages(); }

void MapPlaceUnitObjects(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count, int32_t unitType,
                         float x, float y, float z, float scale, int32_t aboard) {
  gm::PlaceUnitObjects(province, side, slot, 0.0f, 0.0f, 0.0f, nation, count, unitType, x, y, z, scale,
                       static_cast<uint8_t>(aboard), 0, 0, 0);
}

void MapBuildPhaseTitleText() { gm::BuildPhaseTitleText(); }

void MapUpdateMapCamera(int32_t camera, float x, float y, float z, int32_t /*ignored*/, float distance, float height,
                        float smoothing) {
  gm::UpdateMapCamera(camera, x, y, z, distance, height, smoothing);
}

void MapWriteSavedGamesIndex() { gm::WriteSavedGamesIndex(); }

}  // namespace adapters

namespace {

void WireMapEntries() {
  gf::MapEntries m;
  m.runFrontEnd = gm::RunFrontEnd;
  m.findOwnMainCityObject = gm::FindOwnMainCityObject;
  m.buildMapScene = adapters::MapBuildMapScene;
  m.resetMapScene = adapters::MapResetMapScene;
  m.loadUiSounds = gm::LoadUiSounds;
  m.setUiSoundVolume = gm::SetUiSoundVolume;
  m.initColourTable = gm::InitColourTable;
  m.colour = adapters::MapColour;
  m.loadSharedImages = gm::LoadSharedImages;
  m.loadMenuGraphics = gm::LoadMenuGraphics;
  m.loadScreenBackground = adapters::MapLoadScreenBackground;
  m.playMusicFile = gm::PlayMusicFile;
  m.deleteImageRange = gm::DeleteImageRange;
  m.faceUnitTowardsEnemy = gm::FaceUnitTowardsEnemy;
  m.showProvinceScenery = ShowProvinceScenery;
  m.selectClimaPeriod = adapters::MapSelectClimaPeriod;
  m.loadUnitPictures = adapters::MapLoadUnitPictures;
  m.fitUnitObjectOnMap = gm::FitUnitObjectOnMap;
  // New objects; their numbers stay in SharedScratch words 3-5.
  m.placeUnitObjects = adapters::MapPlaceUnitObjects;
  m.undimAllUnitObjects = gm::UndimAllUnitObjects;
  m.findFreeSceneryObjectNumber = gm::FindFreeSceneryObjectNumber;
  m.findMapArea = gm::FindMapArea;
  m.getGroundHeight = gm::GetGroundHeight;
  m.getMapTerrainNumber = gm::GetMapTerrainNumber;

  // The HUD.
  m.drawMapHud = gm::DrawMapHud;
  m.buildMinimap = gm::BuildMinimap;
  m.minimapSize = MinimapSize;
  m.resetTextStyle = gm::ResetTextStyle;
  m.buildPhaseTitleText = adapters::MapBuildPhaseTitleText;
  m.showInfoBox = ShowInfoBoxOfKind;
  m.showPictureInfoBox = gm::ShowInfoBox;
  m.prepareHudForGame = PrepareHudForGame;

  // The map camera, the province detail and the unit gallery.
  m.initMapCamera = gm::InitMapCamera;
  m.updateMapCamera = adapters::MapUpdateMapCamera;
  m.viewObjectFromAbove = gm::ViewObjectFromAbove;
  m.viewObjectForPhase = gm::ViewObjectForPhase;
  m.viewPositionFromAbove = gm::ViewPositionFromAbove;
  m.updateProvinceObjectDetail = gm::UpdateProvinceObjectDetail;
  m.runUnitGallery = gm::RunUnitGallery;

  // The saved-game list and the end of a game.
  m.readSavedGamesIndex = gm::ReadSavedGamesIndex;
  m.fillSavedGameSlot = gm::FillSavedGameSlot;
  m.writeSavedGamesIndex = adapters::MapWriteSavedGamesIndex;
  m.checkVictory = gm::CheckVictory;
  gf::SetMapEntries(std::move(m));
}

}  // namespace

namespace adapters {

int32_t UnitFindProvincePath(int32_t from, int32_t to, int32_t range, int32_t nation, const char* movementType,
                             int32_t flag, int32_t mode) {
  return gu::FindProvincePath(from, to, range, nation, movementType, static_cast<uint8_t>(flag),
                              static_cast<uint8_t>(mode));
}

void UnitMarkUnitsInReach(int32_t target, int32_t nation, int32_t rangeKind, int32_t attackMode, int32_t flag,
                          int32_t pathFlag) {
  gu::MarkUnitsInReach(target, nation, rangeKind, static_cast<uint8_t>(attackMode), static_cast<uint8_t>(flag),
                       static_cast<uint8_t>(pathFlag));
}

int32_t UnitCheckUnitLimit(int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target) {
  return gu::CheckUnitLimit(province, side, slot, count, target, -1);
}

void UnitChangeProvinceOwner(int32_t province, int32_t holder, int32_t mode) {
  gu::ChangeProvinceOwner(province, holder, static_cast<uint8_t>(mode));
}

void UnitCopyUnitSlot(int32_t sp, int32_t ss, int32_t sl, int32_t tp, int32_t ts, int32_t tl, int32_t a, int32_t b) {
  gu::CopyUnitSlot(sp, ss, sl, tp, ts, tl, static_cast<uint8_t>(a), static_cast<uint8_t>(b));
}

int32_t UnitMoveStackAlongPath(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count,
                               int32_t target, int32_t targetSide, int32_t targetSlot, int32_t record,
                               int32_t keepTarget) {
  return gu::MoveStackAlongPath(nation, province, side, slot, count, target, targetSide, targetSlot,
                                static_cast<uint8_t>(record), static_cast<uint8_t>(keepTarget));
}

int32_t UnitIsCarrierBased(int32_t province, int32_t side, int32_t slot) {
  return gu::IsCarrierBased(province, side, slot) ? 1 : 0;
}

float UnitStepAttackAnimation(int32_t plate, int32_t model, int32_t second, float x, float y, float z, float left) {
  return gu::StepAttackAnimation(plate, model, second, x, y, z, left);
}

int32_t UnitDestroyUnitsInSlot(int32_t province, int32_t side, int32_t slot) {
  return gu::DestroyUnitsInSlot(province, side, slot);
}

int32_t& PhaseSeaEncounterCursor() { return gf::SeaBattleScanProvince; }

void PhaseResetAllyMoves() {
  gf::LandBattle.forcesMoved = 0;
  gf::LandBattle.reinforcementPass = 0;
  gf::LandBattle.reachMarked = 0;
  gf::LandBattle.reinforcementsDone = 0;
}

}  // namespace adapters

namespace {

void WireUnitEntries() {
  gf::UnitEntries u;
  u.markReachableProvinces = gu::MarkReachableProvinces;
  u.findProvincePath = adapters::UnitFindProvincePath;
  u.markUnitsInReach = adapters::UnitMarkUnitsInReach;
  u.checkUnitLimit = adapters::UnitCheckUnitLimit;
  u.placeUnitModel = gu::PlaceUnitModel;
  u.placeUnitObject = gu::PlaceUnitObject;
  u.updateProvinceOccupation = gu::UpdateProvinceOccupation;
  u.changeProvinceOwner = adapters::UnitChangeProvinceOwner;
  u.copyUnitSlot = adapters::UnitCopyUnitSlot;

  // Moving stacks: the mover, one frame of the move, the undo of a move row.
  u.moveStackAlongPath = adapters::UnitMoveStackAlongPath;
  u.dragSelectedUnit = gu::AnimateUnitMove;
  u.undoMoveOrder = gu::UndoMoveOrder;

  // The province battles on the map.
  u.beginProvinceBattle = gu::BeginProvinceBattle;
  u.runBattleStep = gu::RunBattleStep;
  u.focusCameraOnBattle = gu::FocusCameraOnBattle;
  u.cleanUpBattleProvince = gu::CleanUpBattleProvince;
  u.isCarrierBased = adapters::UnitIsCarrierBased;
  u.stepAttackAnimation = adapters::UnitStepAttackAnimation;

  // The sea and air phases and every battle's aftermath.
  u.runSeaBattlePhase = gu::RunSeaBattlePhase;
  u.runAirBattlePhase = gu::RunAirBattlePhase;
  u.runBattleAftermath = gu::RunBattleAftermath;
  u.chooseRetreatProvince = gu::ChooseRetreatProvince;
  u.retreatUnit = gu::RetreatUnit;
  u.destroyUnitsInSlot = adapters::UnitDestroyUnitsInSlot;
  gf::SetUnitEntries(std::move(u));

  gu::BattlePhaseHooks b;
  b.executeMovesIntoProvince = gf::ExecuteMovesIntoProvince;
  // The land phase's scan of fleets that meet is the one phase 52 reads.
  b.seaEncounterCursor = adapters::PhaseSeaEncounterCursor;
  // A picked sea or air battle starts the mover's allied passes afresh (the
  // land phase does the same when it picks its battle).
  b.resetAllyMoves = adapters::PhaseResetAllyMoves;
  b.estimateStrengthAtProvince = game::ai::EstimateStrengthAtProvince;
  b.undimAllUnitObjects = gm::UndimAllUnitObjects;
  gu::SetBattlePhaseHooks(std::move(b));
}

}  // namespace

namespace adapters {

bool EngineObjectVisible(int32_t object) { return gm::SceneObjectHooks().objectVisible(object); }

}  // namespace adapters

namespace {

void WireEngineEntries() {
  gf::EngineEntries e = gf::EngineCommandEntries();
  e.objectVisible = adapters::EngineObjectVisible;
  gf::SetEngineEntries(std::move(e));
}

// The flow's own rebuild of a loaded game's map.
std::function<void(const gd::LoadGameFlags&)>& FlowRebuildMap() {
  static std::function<void(const gd::LoadGameFlags&)> rebuild;
  return rebuild;
}

}  // namespace

namespace adapters {

void LoadSelectClimatePeriod(int32_t month) { gm::SelectClimaPeriod(month, 1); }

void LoadRebuildMap(const gd::LoadGameFlags& flags) {
  gf::ResetProvinceEvents();
  if (FlowRebuildMap()) FlowRebuildMap()(flags);
}

}  // namespace adapters

namespace {

void WireLoadGameServices() {
  gd::LoadGameServices s;
  gf::FillLoadGameServices(s);
  s.selectClimatePeriod = adapters::LoadSelectClimatePeriod;
  // A loaded game starts without the script the game before left pending;
  // the map rebuild applies the first-person battle's result before it
  // places the stacks.
  FlowRebuildMap() = s.rebuildMap;
  s.rebuildMap = adapters::LoadRebuildMap;
  gd::SetLoadGameServices(std::move(s));
}

}  // namespace

namespace adapters {

void SceneResetOtherGameValues() {
  gd::LocalNation = -1;
  gd::SelectionState.replayBusy = 0;
  gm::ResetNewGameSetupMode();
}

gm::MapArea SceneObjectMapArea() {
  const gm::MapAreaRecord& a = gm::MapAreaBounds[0];
  return gm::MapArea{a.areaXMin, a.areaXMax, a.areaZMin, a.areaZMax};
}

}  // namespace adapters

namespace {

void WireSceneHooks() {
  gm::SceneHooks& h = gm::Hooks();
  h.placeMapUnits = gm::BuildMapUnitObjects;
  h.setListenerToCamera = gm::SetListenerToCamera;
  h.resetOtherGameValues = adapters::SceneResetOtherGameValues;
  h.clearProvinceObjects = ClearProvinceObjects;

  gm::ObjectSceneHooks& o = gm::SceneObjectHooks();
  o.mapArea = adapters::SceneObjectMapArea;
  o.findMapArea = gm::FindMapArea;
  o.groundHeight = gm::GetGroundHeight;
  o.placeUnitModel = gu::PlaceUnitModel;
}

}  // namespace

namespace adapters {

gu::StackObjects UnitsPlaceUnitObjects(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count,
                                       int32_t unitType, float x, float y, float z, float scale, uint8_t cargo,
                                       gu::StackObjects reuse) {
  gm::PlaceUnitObjects(province, side, slot, 0.0f, 0.0f, 0.0f, nation, count, unitType, x, y, z, scale, cargo,
                       reuse.plate, reuse.model, reuse.second);
  const int32_t* w = gd::SharedScratch.words;
  return gu::StackObjects{w[gm::kScratchPlate], w[gm::kScratchModel], w[gm::kScratchSecondModel]};
}

gu::KindScale UnitsScaleForKind(const char* kind, int32_t size, int32_t province, uint8_t cargo, uint8_t carrier,
                                int32_t nation) {
  return ToKindScale(gm::ScaleForKind(kind, size, province, cargo, carrier, nation));
}

gu::KindScale UnitsScaleUnitForKind(const char* kind, int32_t size, int32_t province, int32_t carriedBy,
                                    int32_t unitType, int32_t nation) {
  return ToKindScale(gm::ScaleUnitForKind(kind, size, province, carriedBy, unitType, nation));
}

gu::Point3 UnitsMoveAsideRandomly(float x, float z, float spreadX, float spreadZ, int32_t terrain) {
  gm::MoveAsideRandomly(x, z, spreadX, spreadZ, terrain);
  return ScratchPosition();
}

float UnitsGroundHeight(float x, float z) { return gm::GetGroundHeight(0, x, z); }

float UnitsMapWaterLevel() { return gd::WaterLevel; }

float UnitsMapTerrainWidth() { return gm::SceneObjectHooks().objectSize(gm::GetMapTerrainNumber(), 0, true); }

gu::Point3 UnitsObjectSize(int32_t object) {
  const auto size = gm::SceneObjectHooks().objectSize;
  return gu::Point3{size(object, 0, true), size(object, 1, true), size(object, 2, true)};
}

float UnitsObjectHeight(int32_t object) { return gm::SceneObjectHooks().objectSize(object, 1, true); }

int32_t UnitsObjectInScreen(int32_t object) {
  int32_t x = 0, y = 0;
  return ScreenPosition(object, x, y) ? 1 : 0;
}

int32_t UnitsObjectScreenX(int32_t object) {
  int32_t x = 0, y = 0;
  ScreenPosition(object, x, y);
  return x;
}

int32_t UnitsObjectScreenY(int32_t object) {
  int32_t x = 0, y = 0;
  ScreenPosition(object, x, y);
  return y;
}

void UnitsPlayObjectSound(int32_t object, int32_t sound, int32_t volumeOffset, uint8_t loop) {
  gm::PlayObjectSound(object, sound, volumeOffset, loop);
}

void UnitsStopObjectSound(int32_t sound) { gm::StopAndDeleteSound(sound, 0); }

int32_t UnitsSoundLoaded(int32_t sound) { return SoundExists(sound); }

int32_t UnitsImageLoaded(int32_t image) { return ImageExists(image); }

void UnitsTextureObject(int32_t object, int32_t image) {
  if (Exists(object) && ImageExists(image)) TextureObject(object, image);
}

void UnitsMapTerrainBounds(float& x, float& z, float& width, float& depth) {
  const int32_t terrain = gm::GetMapTerrainNumber();
  x = z = width = depth = 0.0f;
  if (!Exists(terrain)) return;
  x = ObjectPositionX(terrain);
  z = ObjectPositionZ(terrain);
  width = gm::SceneObjectHooks().objectSize(terrain, 0, true);
  depth = gm::SceneObjectHooks().objectSize(terrain, 2, true);
}

void UnitsShiftMapCamera(float dx) {
  const int32_t c = gd::MapCameraId;
  PositionCamera(c, CameraPositionX(c) + dx, CameraPositionY(c), CameraPositionZ(c));
}

void UnitsMoveSkyWithCamera() { MoveSkyOverMapCamera(1); }

void UnitsMakeObjectSmoke(int32_t object, int32_t image, int32_t strength, int32_t unitType) {
  gm::MakeObjectSmoke(object, image, strength, 0.0f, 0.0f, 0.0f, unitType);
}

void UnitsHideMouse() { HideMouse(); }

}  // namespace adapters

namespace {

void WireUnitServices() {
  gu::UnitServices s;
  s.highlightUnitSlotObjects = gm::HighlightUnitSlotObjects;
  s.dimUnitSlotObjects = gm::DimUnitSlotObjects;
  s.fitUnitObjectOnMap = gm::FitUnitObjectOnMap;
  s.placeMarkerOnObject = gm::PlaceMarkerOnObject;
  s.placeUnitObjects = adapters::UnitsPlaceUnitObjects;
  s.scaleForKind = adapters::UnitsScaleForKind;
  s.scaleUnitForKind = adapters::UnitsScaleUnitForKind;
  s.getUnitBaseHeight = gm::GetUnitBaseHeight;
  s.moveAsideRandomly = adapters::UnitsMoveAsideRandomly;
  s.isObjectPlaceBlocked = gm::IsObjectPlaceBlocked;
  s.composeBadgeImage = gm::ComposeBadgeImage;
  // A conquered province's factories take the new holder's building level.
  s.updateProvinceCityObjects = gf::UpdateProvinceCityObjects;
  s.groundHeight = adapters::UnitsGroundHeight;
  s.mapWaterLevel = adapters::UnitsMapWaterLevel;
  s.mapTerrainWidth = adapters::UnitsMapTerrainWidth;
  s.objectSize = adapters::UnitsObjectSize;
  s.objectHeight = adapters::UnitsObjectHeight;
  s.objectInScreen = adapters::UnitsObjectInScreen;
  s.objectScreenX = adapters::UnitsObjectScreenX;
  s.objectScreenY = adapters::UnitsObjectScreenY;

  // The HUD.
  s.showInfoBox = ShowInfoBoxOfKind;
  s.showStatusBox = gm::ShowStatusBox;
  s.buildPhaseTitleText = adapters::MapBuildPhaseTitleText;

  // Stack moves: sounds, pictures, the camera and the sky.
  s.playObjectSound = adapters::UnitsPlayObjectSound;
  s.setSoundPositionReplicated = gm::SetSoundPositionReplicated;
  s.stopObjectSound = adapters::UnitsStopObjectSound;
  s.soundLoaded = adapters::UnitsSoundLoaded;
  s.imageLoaded = adapters::UnitsImageLoaded;
  s.textureObject = adapters::UnitsTextureObject;
  s.mapTerrainBounds = adapters::UnitsMapTerrainBounds;
  s.mapCameraView = MapCameraView;
  s.setMapCameraView = SetMapCameraView;
  s.shiftMapCamera = adapters::UnitsShiftMapCamera;
  s.viewObjectForPhase = gm::ViewObjectForPhase;
  s.viewPositionFromAbove = gm::ViewPositionFromAbove;
  s.moveSkyWithCamera = adapters::UnitsMoveSkyWithCamera;
  s.faceUnitTowardsEnemy = gm::FaceUnitTowardsEnemy;
  s.brightenUnitSlotObjects = gm::BrightenUnitSlotObjects;

  // Province battles: sounds, smoke and pictures.
  s.movementSoundNumber = gu::GetMovementSoundNumber;
  s.makeObjectSmoke = adapters::UnitsMakeObjectSmoke;
  s.deleteImageRange = gm::DeleteImageRange;
  s.hideMouse = adapters::UnitsHideMouse;
  s.runStrategicStrikeStep = gu::RunStrategicStrikeStep;
  s.adjustCombatValue = game::ai::AdjustCombatValue;

  // A conquest starts the province's event script.
  s.runProvinceEvents = gf::RunProvinceEvents;
  gu::SetUnitServices(std::move(s));
}

}  // namespace

namespace adapters {

void FrontEndClearHighlightedSprite() { gm::HighlightedSprite = 0; }

}  // namespace adapters

namespace {

void WireFrontEnd() {
  gm::FrontEndHooks h;
  h.startGame = StartNewScenario;
  // The main menu's multiplayer entries open the lobbies; their games start
  // as a new game of the front end does.
  h.runClientLobby = gn::RunClientLobby;
  h.runHostLobby = gn::RunHostLobby;
  // The main menu's first frame: no sprite of the map stays highlighted.
  h.clearHighlightedSprite = adapters::FrontEndClearHighlightedSprite;
  gm::SetFrontEndHooks(std::move(h));
  gn::LobbyHooksRecord() = {};
  gn::LobbyHooksRecord().startGame = StartNewScenario;
}

}  // namespace

namespace adapters {

int32_t HudChosenSaveSlot() { return gd::MatchedSaveSlot; }

int32_t HudAllClientsReady() { return static_cast<int32_t>(gn::AreAllClientsReady(0)); }

uint32_t HudColour(int32_t entry) {
  return entry >= 0 && entry < gm::kColourCount ? gm::ColourTable[entry] : 0xFF000000u;
}

}  // namespace adapters

namespace {

void WireHudServices() {
  gm::HudServices h;
  h.runUnitGallery = gm::DrawUnitGallery;
  h.runExecutionPhase = gf::RunExecutionPhase;
  h.drawResearchDialog = gf::DrawResearchDialog;
  h.drawProductionDialog = gf::DrawProductionDialog;
  h.drawDiplomacyDialog = gf::DrawDiplomacyDialog;
  h.undimAllUnitObjects = gm::UndimAllUnitObjects;
  h.markFreeUnitsForOrders = game::ai::MarkFreeUnitsForOrders;
  h.readProvinceEventBlock = gf::ReadProvinceEventBlock;
  h.executeProvinceEvent = gf::ExecuteProvinceEvent;
  h.formatPoliticsEventText = gf::FormatPoliticsEventText;
  h.formatResearchProgressText = gf::FormatResearchProgressText;
  h.chosenSaveSlot = adapters::HudChosenSaveSlot;
  // Every network player has finished his orders (the box is the caller's).
  h.allClientsReady = adapters::HudAllClientsReady;
  h.colour = adapters::HudColour;
  gm::SetHudServices(std::move(h));
}

}  // namespace

namespace adapters {

gm::CameraLimits CameraCameraLimits() {
  const gm::MapAreaRecord& a = gm::MapAreaBounds[0];
  gm::CameraLimits l;
  // Before a map is built the limits are empty: the camera is not held then.
  if (a.cameraXMax > a.cameraXMin && a.cameraZMax > a.cameraZMin) {
    l.xMin = a.cameraXMin;
    l.xMax = a.cameraXMax;
    l.zMin = a.cameraZMin;
    l.zMax = a.cameraZMax;
  }
  l.terrain = a.areaTerrain;
  return l;
}

void CameraMoveSkyWithCamera(float x, float z, uint8_t force) {
  gm::MoveSkyWithCamera(gm::CurrentSkyKind, x, z, force);
}

int32_t CameraObjectVisible(int32_t object) { return gm::SceneObjectHooks().objectVisible(object) ? 1 : 0; }

void CameraObjectSize(int32_t object, float& width, float& height, float& depth) {
  const auto size = gm::SceneObjectHooks().objectSize;
  width = size(object, 0, true);
  height = size(object, 1, true);
  depth = size(object, 2, true);
}

int32_t CameraSceneryObject(int32_t province, int32_t slot) {
  if (province < 0 || province >= gd::kProvinceCount || slot < 0 || slot >= gd::kProvinceObjectSlots) return 0;
  return gd::ProvinceObjectTable[province].object[slot];
}

void CameraSetListenerToCamera() { gm::SetListenerToCamera(gd::MapCameraId); }

int32_t CameraBuildCombiUnitModel(int32_t unitType) {
  if (unitType < 0 || unitType >= gd::kUnitTypeCount) return 0;
  const gd::UnitTypeRecord& type = gd::UnitTypeTable[unitType];
  return gm::BuildCombiUnitModel(type.model, type.modelWeapon, 0, 0);
}

int32_t CameraMapAmbientLight() { return gm::MapAmbientLight; }

bool CameraDocumentNotShown() {
  return platform::spawn::LastOpenerOutcome() == platform::spawn::OpenerOutcome::NotShown;
}

}  // namespace adapters

namespace {

void WireCameraHooks() {
  gm::CameraHooks c;
  c.cameraLimits = adapters::CameraCameraLimits;
  c.moveSkyWithCamera = adapters::CameraMoveSkyWithCamera;
  c.objectVisible = adapters::CameraObjectVisible;
  c.objectSize = adapters::CameraObjectSize;
  c.sceneryObject = adapters::CameraSceneryObject;
  c.setListenerToCamera = adapters::CameraSetListenerToCamera;
  c.createUnitModel = gm::CreateUnitModel;
  c.buildCombiUnitModel = adapters::CameraBuildCombiUnitModel;
  c.resetTextStyle = gm::ResetTextStyle;
  c.mapAmbientLight = adapters::CameraMapAmbientLight;
  c.documentNotShown = adapters::CameraDocumentNotShown;
  gm::SetCameraHooks(std::move(c));
}

}  // namespace

namespace adapters {

void SavesStopMapInput() { gd::OrderWindowFlag = 0; }

void ResetMapSceneUnderNewNumbers() { gm::ResetMapScene(1); }

void SavesRenderFrame() {
  if (gf::Engine().sync) gf::Engine().sync();
}

}  // namespace adapters

namespace {

void WireSavedGames() {
  gm::SavedGameHooks h;
  h.resetTextStyle = gm::ResetTextStyle;
  // The save screen closes in a pass whose picture is still the screen's:
  // the HUD comes back with the map, in the next pass.
  h.showMapSprites = gf::ShowMapSpritesWithTheMap;
  h.stopMapInput = adapters::SavesStopMapInput;
  h.renderFrame = adapters::SavesRenderFrame;
  // The end of a game reviews each computer nation's weight set.
  h.reviewWeightSet = game::ai::ReviewWeightSet;
  gm::SetSavedGameHooks(std::move(h));
}

}  // namespace

namespace adapters {

int32_t OrderMapAreaTerrain(int32_t part) {
  return part >= 0 && part < gm::kMapAreaCount ? gm::MapAreaBounds[part].areaTerrain : 0;
}

void OrderSetMapInput(bool on) { gd::OrderWindowFlag = on ? 1 : 0; }

void HandOverInfoBoxOrigin(int32_t& x, int32_t& y) {
  x = gm::BoxOrigin[0];
  y = gm::BoxOrigin[1];
}

void HandOverLeaveOrderEntry() {
  HideMouse();
  gf::PlayOrderSound(gm::kSoundClick);
  DropOrderScreenPictures();
  gf::ShowLoadingScreen(0, 0);
}

void HandOverSendGameAction(int32_t addressee, int32_t type, const float (&values)[10]) {
  gn::QueueGameAction(addressee, type, values);
}

void HandOverSendStartExecution() { gn::SendNetRecord(0, gn::kControlStartExecution, 0, 0, 0, 1, 0, 0.0f, ""); }

}  // namespace adapters

namespace {

void WireOrders() {
  gf::OrderHooks h = gf::OrderCommandHooks();
  h.mapAreaTerrain = adapters::OrderMapAreaTerrain;
  h.setMapInput = adapters::OrderSetMapInput;
  h.coverScreen = gm::CoverHudSprites;
  gf::SetOrderHooks(std::move(h));
  gd::SetOrderUndoHandlers(gf::OrderRuleUndoHandlers());

  gd::TurnHandOverServices t;
  t.infoBoxOrigin = adapters::HandOverInfoBoxOrigin;
  // Leaving the order entry for the execution: the pointer hidden, the
  // click, the order screens' pictures (100-149 and 64-66) gone and the
  // loading screen shown while the turn's savegame and order files load.
  t.leaveOrderEntry = adapters::HandOverLeaveOrderEntry;
  t.buildPhaseTitleText = adapters::MapBuildPhaseTitleText;
  t.sendGameAction = adapters::HandOverSendGameAction;
  // The network hand-over: the host's start message and its pauses.
  t.sendStartExecution = adapters::HandOverSendStartExecution;
  t.renderFrame = adapters::SavesRenderFrame;
  t.wait = gn::NetWait;
  t.netTick = gn::RunNetTick;
  t.resetPeerTimeStamps = gn::ResetPeerTimeStamps;
  t.holdNetLink = gn::HoldNetLink;
  gd::SetTurnHandOverServices(std::move(t));
}

}  // namespace

namespace adapters {

void TurnMonthlyUpdate(int32_t loaded) { gf::MonthlyUpdate(static_cast<uint8_t>(loaded)); }

bool TurnHasSupportingNeighbour(int32_t nation, int32_t province) {
  return gf::HasSupportingNeighbour(province, nation) != 0;
}

}  // namespace adapters

namespace {

// The game tables as the first game of the wiring found them at its start:
// the data the title read, with nothing of a game in them yet. Every later
// game starts from them again, as a game of a fresh process does.
struct TablesAtTheFirstStart {
  gd::ProvinceRecord provinces[gd::kProvinceCount];
  gd::UnitSlot slots[gd::kProvinceCount][gd::kSideCount][gd::kSlotCount];
  gd::PathRecord paths[gd::kProvinceCount][gd::kLinkCount];
  gd::CityRecord cities[gd::kCityCount];
  gd::CityBuildingRecord buildings[gd::kCityCount];
  int32_t provinceCities[gd::kProvinceCount][gd::kCitiesPerProvince];
  gd::UnitTypeRecord unitTypes[gd::kUnitTypeCount];
  gd::NationRecord nations[gd::kNationCount];
  int32_t relations[gd::kMajorCount][gd::kMajorCount];
  gd::SideRecord sides[gd::kNationCount];
  gd::NationAdminRecord admin[gd::kMajorCount];
  int16_t playable[gd::kScenarioCount][gd::kMajorCount];
  gd::StockRecord stocks[gd::kNationCount];
  gd::ResearchClassRecord research[gd::kMajorCount][gd::kResearchClassCount];
  gd::ProductionEntry queue[gd::kProductionQueueSize];
  gd::ScenarioRecord scenarios[gd::kScenarioCount];
  gd::BuildingTypeRecord buildingTypes[gd::kBuildingTypeCount];
  gd::TerrainTypeRecord terrainTypes[gd::kTerrainTypeCount];
  gd::WeatherRecord weather[gd::kWeatherCount];
  gd::ClimaRecord clima[gd::kClimaCount];
  int32_t supplyWeights[gd::kMajorCount][gd::kSupplyCenterCount];
  int32_t objectiveCounters[gd::kMajorCount][gd::kSupplyCenterCount];
  // The object numbers below the terrain's: the map's reset deleted every
  // object numbered up to the counter, so the new map takes the first
  // game's numbers again (the terrain keeps the fresh number the reset gave it).
  int32_t objectRanges[gd::kRangeTerrain];
  gd::SelectionStateRecord selection;
};
std::unique_ptr<TablesAtTheFirstStart>& FirstStartTables() {
  static std::unique_ptr<TablesAtTheFirstStart> tables;
  return tables;
}

// One table copied whole (`keep`: into the copy, else back from it).
template <typename T, size_t N>
void CopyTable(T (&table)[N], T (&copy)[N], bool keep) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (keep)
    std::memcpy(copy, table, sizeof table);
  else
    std::memcpy(table, copy, sizeof table);
}

void KeepOrPutBackFirstStartTables(TablesAtTheFirstStart& t, bool keep) {
  CopyTable(gd::ProvinceTable, t.provinces, keep);
  CopyTable(gd::UnitSlotTable, t.slots, keep);
  CopyTable(gd::PathTable, t.paths, keep);
  CopyTable(gd::CityTable, t.cities, keep);
  CopyTable(gd::CityBuildingTable, t.buildings, keep);
  CopyTable(gd::ProvinceCityTable, t.provinceCities, keep);
  CopyTable(gd::UnitTypeTable, t.unitTypes, keep);
  // Who plays which nation is the new game's choice, and the flags are the
  // language's the player chose since, not the first game's.
  struct Chosen {
    int32_t playerControl, flagImage, insigniaImage;
  } chosen[gd::kNationCount];
  for (int32_t n = 0; n < gd::kNationCount; ++n) {
    const gd::NationRecord& r = gd::NationTable[n];
    chosen[n] = {r.playerControl, r.flagImage, r.nationInsigniaImage};
  }
  CopyTable(gd::NationTable, t.nations, keep);
  for (int32_t n = 0; n < gd::kNationCount; ++n) {
    gd::NationRecord& r = gd::NationTable[n];
    r.playerControl = chosen[n].playerControl;
    r.flagImage = chosen[n].flagImage;
    r.nationInsigniaImage = chosen[n].insigniaImage;
  }
  CopyTable(gd::RelationTable, t.relations, keep);
  CopyTable(gd::SideTable, t.sides, keep);
  CopyTable(gd::NationAdminTable, t.admin, keep);
  CopyTable(gd::PlayableNationTable, t.playable, keep);
  CopyTable(gd::StockTable, t.stocks, keep);
  CopyTable(gd::ResearchClassTable, t.research, keep);
  CopyTable(gd::ProductionQueue, t.queue, keep);
  CopyTable(gd::ScenarioTable, t.scenarios, keep);
  CopyTable(gd::BuildingTypeTable, t.buildingTypes, keep);
  CopyTable(gd::TerrainTypeTable, t.terrainTypes, keep);
  CopyTable(gd::WeatherTable, t.weather, keep);
  CopyTable(gd::ClimaTable, t.clima, keep);
  CopyTable(gd::SupplyWeightTable, t.supplyWeights, keep);
  CopyTable(gd::ObjectiveCounterTable, t.objectiveCounters, keep);
  for (int32_t r = 0; r < gd::kRangeTerrain; ++r) {
    if (keep)
      t.objectRanges[r] = gd::ObjectNumberRanges[r];
    else
      gd::ObjectNumberRanges[r] = t.objectRanges[r];
  }
  static_assert(std::is_trivially_copyable_v<gd::SelectionStateRecord>);
  if (keep)
    t.selection = gd::SelectionState;
  else
    gd::SelectionState = t.selection;
}

// What a game leaves in the modules that the flow does not own, put back
// as a fresh process has it when the next game starts:
// - the random generator seeded as the title seeds it (VALTORIA_SEED, or the
//   clock), so that a seed plays one game whatever was drawn before;
// - the computer players' values kept from plan to plan and their
//   estimators' maxima;
// - the reach searches' kept floods (a new game's first map is the last
//   game's first map);
// - the land battle's counters: a battle that ends before a side gives up
//   leaves its round count (and its phase of the fight) to the next battle,
//   so the next game's first battle would count on from the last game's,
//   and the unit types' battle counters;
// - the learning tables: what the computer players learned lives in their
//   files, which the new game reads again; what only the memory held (the
//   fitness values no file keeps, the rows of a nation whose files are
//   missing) would make a game depend on the games before it;
// - the game tables, the selection's record and the object numbers below
//   the terrain's: the scenario's state file fills only what it names, and
//   the last game's month end and the map's reset leave the rest (the minor
//   nations' stocks, the research costs, the weight sets, the aggressiveness
//   the title read, the free range the map's convoys and bridges moved on);
//   the first game's start is kept and every later start goes back to it.
void ForgetWhatTheLastGameLeft() {
  platform::SeedRandom(platform::ClockSeed());
  game::ai::ResetComputerPlayers();
  gu::ForgetKeptFloods();
  gu::ForgetPacedRetreat();
  gu::LandBattlePhase = 1;
  gu::RoundsInLandPhase = 0;
  gu::LandRoundCount = 0;
  gu::CloseCombatInfantry[0] = gu::CloseCombatInfantry[1] = 0;
  gu::StrategicTargetPresent = 0;
  std::memset(gd::FitnessTable, 0, sizeof gd::FitnessTable);
  std::memset(gd::LearningWeightTable, 0, sizeof gd::LearningWeightTable);
  std::memset(gd::AIProvinceWeightTable, 0, sizeof gd::AIProvinceWeightTable);
  std::memset(gd::UnitTypeRatingTable, 0, sizeof gd::UnitTypeRatingTable);
  std::memset(gd::AIResearchWeightTable, 0, sizeof gd::AIResearchWeightTable);
  std::memset(gd::AINationWeightTable, 0, sizeof gd::AINationWeightTable);
  std::memset(gd::AINationLearnedValue, 0, sizeof gd::AINationLearnedValue);
  // The unit types' battle counters (which the computer players' learning
  // reads) stay until the next battle fills them: a new game starts them
  // as a fresh process has them.
  for (gd::UnitTypeRecord& type : gd::UnitTypeTable)
    for (int32_t& count : type.battleStats) count = 0;
  std::unique_ptr<TablesAtTheFirstStart>& first = FirstStartTables();
  const bool keep = first == nullptr;
  if (keep) first = std::make_unique<TablesAtTheFirstStart>();
  KeepOrPutBackFirstStartTables(*first, keep);
}

void WireTurnEntries() {
  gf::TurnEntries t = gf::FlowTurnEntries();
  t.monthlyUpdate = adapters::TurnMonthlyUpdate;
  t.forgetLastGame = ForgetWhatTheLastGameLeft;
  t.runLandBattleChoice = gf::RunLandBattleStep;
  t.sortProductionQueue = gf::SortProductionQueue;
  t.computeResearchCostFactors = gf::ComputeResearchCostFactors;
  t.computeRelation = gf::ComputeRelation;
  t.hasSupportingNeighbour = adapters::TurnHasSupportingNeighbour;
  t.battleBoxOrigin = adapters::HandOverInfoBoxOrigin;
  t.battleBoxButtonAt = gm::BattleBoxButtonAt;
  t.playUiSound = gf::PlayOrderSound;
  t.reseatStack = gu::PlaceStackAgain;
  // The month end starts the peers' time stamps afresh, as the turn start does.
  t.stampPlayerSlots = gn::ResetPeerTimeStamps;
  // The player slots: the ready and finished bytes, the players for the
  // savegame list, the nations the computer leaves to their network players.
  t.setPlayerSlotByte = gd::SetPlayerSlotByte;
  t.countNetworkPlayers = gd::CountNetworkPlayers;
  t.networkPlayerHolds = gd::NetworkPlayerHolds;
  gf::SetTurnEntries(std::move(t));
}

}  // namespace

namespace adapters {

// Guaranteed delivery on and the sending run marked, or the mark cleared.
void MarkSendingRun(bool on) {
  if (on) gd::NetSyncState.guaranteedSend = 1;
  gd::NetSyncState.sendingRun = on ? 1 : 0;
}

void NetWaitForNetRecord() { gn::WaitForNetRecord(); }

void RecordShowLoadingScreen() { gf::ShowLoadingScreen(0, 0); }

void ControlFocusCameraOnBattle() { gu::FocusCameraOnBattle(gd::OrderExecutionState.battleProvince); }

void ControlShowLoadingScreen(int32_t release) { gf::ShowLoadingScreen(release, 0); }

void SavesSendUploadFinished() {
  gn::SendNetRecord(0, gn::kStateUploadFinished, 0, gn::kUploadFinishedSub1, 0, 1, 0, 0.0f, "");
}

// The flow's control records go out as runs (field 1, 2, ...), its other
// records packed as they are.
void NetPackControlOrRecord(int32_t addressee, int32_t type, const char* text, const float values[10]) {
  if (type >= gn::kControlObjectsPlaced && type < gn::kTypeFirstBattle) {
    gn::SendControlValues(addressee, type, values, gn::ControlRunLength(type), text);
  } else {
    NetPackNetRecord(addressee, type, text, values);
  }
}

}  // namespace adapters

namespace {

// The month-end state upload, the control records, readiness and leaving a
// network game: the entries of the flow, the reader's handlers and the
// services of the other parts that the control records call.
void WireNetStateAndControl(gf::NetEntries& n) {
  n.uploadGameState = gn::UploadGameState;
  n.clearSyncedState = gn::ClearSyncedState;
  n.waitForNetRecord = adapters::NetWaitForNetRecord;
  n.packNetRecord = adapters::NetPackControlOrRecord;
  gn::Hooks().applyStateCategory = gn::ApplyStateCategory;
  gn::Hooks().applyControlRecord = gn::ApplyControlRecord;
  // The host's month-end flushes draw the loading screen again.
  gn::Hooks().showLoadingScreen = adapters::RecordShowLoadingScreen;
  gn::TickHooksRecord().leaveGameToMenu = gn::LeaveGameToMenu;
  // A client's month end on the host's end-of-month call; the tick keeps the
  // month end's own waits from starting it again.
  gn::TickHooksRecord().endMonth = gf::EndMonth;
  // The boxes of a lost player or game leave the HUD's text style behind them.
  gn::TickHooksRecord().resetTextStyle = gm::ResetTextStyle;
  gn::ControlHooks& c = gn::ControlHooksRecord();
  c.startTurnExecution = gd::StartTurnExecution;
  c.saveGameForPeer = gm::SaveGameForPeer;
  c.showStatusBox = gm::ShowStatusBox;
  c.focusCameraOnBattle = adapters::ControlFocusCameraOnBattle;
  c.showLoadingScreen = adapters::ControlShowLoadingScreen;
  c.resetMapScene = adapters::MapResetMapScene;
  gm::SavedGameHooks& saves = gm::SavedGameServices();
  saves.markSendingRun = MarkSendingRun;
  saves.netTick = gn::RunNetTick;
  saves.sendControlRecord = gn::SendControlRecord;
  saves.sendUploadFinished = adapters::SavesSendUploadFinished;
  saves.leaveGameToMenu = gn::LeaveGameToMenu;
}

}  // namespace

namespace adapters {

int32_t RemoteMoveStackAlongPath(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count,
                                 int32_t target, int32_t carrierSide, int32_t carrierSlot, int32_t record,
                                 int32_t keepTarget) {
  return gu::MoveStackAlongPath(nation, province, side, slot, count, target, carrierSide, carrierSlot,
                                static_cast<uint8_t>(record), static_cast<uint8_t>(keepTarget));
}

void RemoteSetShotAnimation(int32_t state, int32_t object, int32_t second, int32_t third, float x, float y, float z,
                            float progress) {
  gd::SelectionStateRecord& a = gd::SelectionState;
  a.animationState = state;
  a.moveMarkerObject = object;
  a.moveValueA = second;
  a.moveValueB = third;
  a.dragX = x;
  a.dragY = y;
  a.dragZ = z;
  a.animationValue = progress;
}

void RemoteSetShotAnimationObject(int32_t object, int32_t) { gd::SelectionState.moveMarkerObject = object; }

void RemotePlaceMarkerOnObject(int32_t object, int32_t marker, int32_t slot, int32_t mode) {
  gm::PlaceMarkerOnObject(object, marker, slot, mode);
}

void RemoteChangeProvinceOwner(int32_t province, int32_t holder, int32_t events) {
  gu::ChangeProvinceOwner(province, holder, static_cast<uint8_t>(events));
}

void SoundReplicate(const gm::SoundReplication& step) {
  gn::SendSoundStep(static_cast<int32_t>(step.step), step.sound, step.value, step.x, step.y, step.z);
}

void RemoteStrikeCityBuilding(int32_t bomber, int32_t province, int32_t side, int32_t slot, int32_t city,
                              int32_t building, int32_t kind, int32_t damage) {
  gu::StrikeCityBuilding(bomber, province, side, slot, city, building, kind, damage);
}

}  // namespace adapters

namespace {

// Remote calls and replayed engine commands: the reader's handlers of types
// 100 and 101-999, the rules they replay, and the sound routines' steps that
// a host sends to its peers.
void WireRemoteCalls() {
  gn::Hooks().dispatchRemoteCall = gn::DispatchRemoteCall;
  gn::Hooks().applyEngineCommand = gn::ApplyEngineCommand;
  gn::RemoteCallHooks r;
  r.moveStackAlongPath = adapters::RemoteMoveStackAlongPath;
  r.buildPhaseTitleText = adapters::MapBuildPhaseTitleText;
  r.viewObjectForPhase = gm::ViewObjectForPhase;
  r.setShotAnimation = adapters::RemoteSetShotAnimation;
  r.setShotAnimationObject = adapters::RemoteSetShotAnimationObject;
  r.placeMarkerOnObject = adapters::RemotePlaceMarkerOnObject;
  r.changeProvinceOwner = adapters::RemoteChangeProvinceOwner;
  r.playFireEffect = gu::PlayFireEffect;
  r.playHitEffect = gu::PlayHitEffect;
  r.applyBattleLosses = gu::ApplyBattleLosses;
  r.strikeCityBuilding = adapters::RemoteStrikeCityBuilding;
  r.joinSide = gf::JoinSide;
  r.formatPoliticsEventText = gf::FormatPoliticsEventText;
  r.transferUnits = gf::TransferUnits;
  r.transferProvince = gf::TransferProvince;
  r.viewPositionFromAbove = gm::ViewPositionFromAbove;
  r.startPendingBattle = gf::StartPendingBattle;
  r.advanceProductionQueue = gf::AdvanceProductionQueue;
  r.buyUnits = gf::BuyUnits;
  r.beginOrderExecution = gf::BeginOrderExecution;
  r.readyBattleStacks = gu::ReadyBattleStacks;
  r.cleanUpBattleProvince = gu::CleanUpBattleProvince;
  r.concludeBattle = gu::ConcludeBattleFromPeer;
  r.setBattleTurn = gu::SetBattleTurn;
  r.fitUnitObjectOnMap = gm::FitUnitObjectOnMap;
  // leaveFirstPersonBattle: the first-person battle's own end on a client
  // comes with the battle's wiring.
  gn::RemoteHooks() = std::move(r);
  gm::SetSoundHooks(gm::SoundHooks{adapters::SoundReplicate});
}

}  // namespace

namespace adapters {

void NetSetTickTime(int32_t) { gn::ResetNetTick(); }

void NetSendNetRecord(int32_t addressee, int32_t type, int32_t index, const uint8_t bytes[3], int32_t value,
                      float number, const char* text) {
  gn::SendNetRecord(addressee, type, index, bytes[0], bytes[1], bytes[2], value, number, text);
}

void NetPackNetRecord(int32_t addressee, int32_t type, const char* text, const float values[10]) {
  gn::PackNetRecord(addressee, type, 0, 0, 0, 0, 0, 0.0f, text, 0, 0, values);
}

}  // namespace adapters

namespace {

// The network game's records and tick. The month-end upload, the control
// records and the remote calls' handlers come with their own modules.
void WireNetEntries() {
  gf::NetEntries n;
  n.runNetTick = gn::RunNetTick;
  n.clearPlayerTimeStamps = gn::ResetPeerTimeStamps;
  n.setTickTime = adapters::NetSetTickTime;
  n.sendNetRecord = adapters::NetSendNetRecord;
  n.packNetRecord = adapters::NetPackNetRecord;
  n.holdNetLink = gn::HoldNetLink;
  WireNetStateAndControl(n);
  gf::SetNetEntries(std::move(n));
  WireRemoteCalls();
}

}  // namespace

namespace adapters {

gf::FitnessBand AiComputeFitnessBand(int32_t nation, int32_t aggressive) {
  const ga::WeightSetBand b = ga::ComputeFitnessBand(nation, static_cast<uint8_t>(aggressive));
  return gf::FitnessBand{b.lower, b.upper};
}

int32_t AiPickWeightSet(int32_t nation, int32_t low, int32_t high, int32_t aggressive) {
  return ga::PickWeightSet(nation, low, high, static_cast<uint8_t>(aggressive));
}

void UnitsUpdateFitnessForEvent(int32_t nation, int32_t weightSet, int32_t province, int32_t success, int32_t attack,
                                int32_t own, int32_t ownLosses, int32_t enemy, int32_t enemyLosses) {
  ga::UpdateFitnessForEvent(nation, weightSet, province, static_cast<uint8_t>(success), static_cast<uint8_t>(attack),
                            own, ownLosses, enemy, enemyLosses);
}

void UnitsUpdateFitnessAfterBattle(int32_t kind, int32_t province, int32_t attacker, int32_t defender,
                                   const int32_t rated[8], int32_t losingSide) {
  ga::UpdateFitnessAfterBattle(kind, province, attacker, defender, rated[0], rated[1], rated[2], rated[3], rated[4],
                               rated[5], rated[6], rated[7], losingSide);
}

int32_t AiServiceMoveUnitsToTarget(int32_t nation, int32_t target, int32_t staging, int32_t present, int32_t needed,
                                   int32_t landing, int32_t objective) {
  return ga::MoveUnitsToTarget(nation, target, staging, present, static_cast<float>(needed), landing, objective);
}

float ChoiceInvasionThreat() { return ga::InvasionThreat; }

uint8_t ChoiceInvasionUnderway() { return ga::InvasionUnderway; }

void ChoiceSetInvasionUnderway(uint8_t value) { ga::InvasionUnderway = value; }

int32_t ChoiceScenarioPlanState() { return ga::ScenarioPlanState; }

void ChoiceSetScenarioPlanState(int32_t value) { ga::ScenarioPlanState = value; }

// The planner's province list and strength table, by rank or province.
bool InProvinceTable(int32_t i) { return i >= 0 && i < gd::kProvinceCount; }
int32_t ChoiceAttackRank(int32_t rank) { return InProvinceTable(rank) ? ga::PlannerProvinceList[rank].attackRank : -1; }
int32_t ChoiceDefenceRank(int32_t rank) {
  return InProvinceTable(rank) ? ga::PlannerProvinceList[rank].defenceRank : -1;
}
int32_t ChoicePresentStrength(int32_t p) { return InProvinceTable(p) ? ga::PlannerStrengthTable[p].present : 0; }
int32_t ChoiceAttackStrength(int32_t p) { return InProvinceTable(p) ? ga::PlannerStrengthTable[p].attack : 0; }
int32_t ChoiceLandPresentStrength(int32_t p) {
  return InProvinceTable(p) ? ga::PlannerStrengthTable[p].landPresent : 0;
}

}  // namespace adapters

namespace {

// The computer player: its monthly decisions, the planner's two halves and
// the scratch the choices read.
void WireComputerPlayer() {
  gf::AiEntries a = gf::Ai();
  a.planComputerNation = ga::PlanComputerNation;
  a.runComputerPolitics = ga::RunComputerPolitics;
  a.runComputerResearch = ga::RunComputerResearch;
  a.runComputerProduction = ga::RunComputerProduction;
  // Weight sets and what the computer player learns.
  a.computeFitnessBand = adapters::AiComputeFitnessBand;
  a.pickWeightSet = adapters::AiPickWeightSet;
  a.selectWeightSetFiles = ga::SelectWeightSetFiles;
  a.decideWeightSetChange = ga::DecideWeightSetChange;
  a.reviewWeightSet = ga::ReviewWeightSet;
  a.updateUnitTypeRatings = ga::UpdateUnitTypeRatings;
  gf::SetAiEntries(std::move(a));

  gu::UnitServices u = gu::CurrentUnitServices();
  u.updateFitnessForEvent = adapters::UnitsUpdateFitnessForEvent;
  u.reportBattleHit = ga::ReportBattleHit;
  u.updateFitnessAfterBattle = adapters::UnitsUpdateFitnessAfterBattle;
  gu::SetUnitServices(std::move(u));

  ga::AiServices s;
  s.addPlannedMove = ga::AddPlannedMove;
  s.updateObjectives = ga::UpdateObjectives;
  s.continueStandingTargets = ga::ContinueStandingTargets;
  s.planObjectiveAttacks = ga::PlanObjectiveAttacks;
  s.fillCarriers = ga::FillCarriers;
  s.reinforceObjectives = ga::ReinforceObjectives;
  s.planTransportMoves = ga::PlanTransportMoves;
  s.planSeaZoneMoves = ga::PlanSeaZoneMoves;
  s.moveUnitsToTarget = adapters::AiServiceMoveUnitsToTarget;
  s.sendEscorts = ga::SendEscorts;
  ga::SetAiServices(std::move(s));

  ga::ChoiceServices c;
  c.adjustCombatValue = ga::AdjustCombatValue;
  c.estimateStrengthAtProvince = ga::EstimateStrengthAtProvince;
  c.estimateNeededDefence = ga::EstimateNeededDefence;
  c.estimateDefenceStrength = ga::EstimateDefenceStrength;
  c.acceptRisk = ga::AcceptRisk;
  c.moveToProvince = ga::MoveToProvince;
  c.warBeforeAttack = ga::WarBeforeAttack;
  c.attackRank = adapters::ChoiceAttackRank;
  c.defenceRank = adapters::ChoiceDefenceRank;
  c.presentStrength = adapters::ChoicePresentStrength;
  c.attackStrength = adapters::ChoiceAttackStrength;
  c.landPresentStrength = adapters::ChoiceLandPresentStrength;
  c.invasionThreat = adapters::ChoiceInvasionThreat;
  c.invasionUnderway = adapters::ChoiceInvasionUnderway;
  c.setInvasionUnderway = adapters::ChoiceSetInvasionUnderway;
  c.scenarioPlanState = adapters::ChoiceScenarioPlanState;
  c.setScenarioPlanState = adapters::ChoiceSetScenarioPlanState;
  // A nation joining a side: the event's box.
  c.formatPoliticsEventText = gf::FormatPoliticsEventText;
  ga::SetChoiceServices(std::move(c));
}

}  // namespace

namespace adapters {

void StateApplyNationOrderRecord(int32_t nation, int32_t part, int32_t entry, int32_t field, int32_t integer,
                                 float real, const char* text) {
  gn::ApplyNationOrderRecord(nation, part, entry, field, integer, real, text);
}

void OrderUploadCheckSentOrders(int32_t nation) { gf::CheckSentOrders(nation); }

}  // namespace adapters

namespace {

// A nation's orders over the network: the applier of category 29 and the
// order screens' senders.
void WireNationOrders() {
  gn::StateHooksRecord().applyNationOrderRecord = adapters::StateApplyNationOrderRecord;
  // The host works a client's costs out itself and keeps only the orders its order entry allows.
  gn::OrderUploadHooksRecord().checkSentOrders = adapters::OrderUploadCheckSentOrders;
  gm::MapInputServices s = gm::InputServices();
  s.uploadNationData = gn::UploadNationData;
  s.sendOffensiveOrder = gn::SendOffensiveOrder;
  // The announcement of the computer nations' offensives goes out as a
  // sending run, a tick at each repeat.
  s.markSendingRun = MarkSendingRun;
  s.runNetTick = gn::RunNetTick;
  // The hot-seat hand-over gives the next nation the map's sprites by the map's rule.
  s.showMapSprites = gf::ShowMapSprites;
  gm::SetMapInputServices(std::move(s));
}

void WireEventScripts() { gf::SetEventScriptHooks(gf::EventScriptCommandHooks()); }

}  // namespace

void DropOrderScreenPictures() {
  gm::DeleteImageRange(100, 149);
  gm::DeleteImageRange(64, 66);
}

void WireGame() {
  // The first game of this wiring keeps the tables it starts from.
  FirstStartTables().reset();
  WireEngineEntries();
  WireMapEntries();
  WireUnitEntries();
  WireLoadGameServices();
  WireSceneHooks();
  WireUnitServices();
  WireFrontEnd();
  WireHudServices();
  WireCameraHooks();
  WireSavedGames();
  WireOrders();
  WireTurnEntries();
  WireNetEntries();
  WireComputerPlayer();
  WireEventScripts();
  gd::SetMapScene(&gm::WorldMapObjects());
  WireMapInput();
  WireNationOrders();
  WireBattle();
}

void UnwireGame() {
  UnwireBattle();
  gn::ControlHooksRecord() = {};
  gn::StateHooksRecord() = {};
  gn::OrderUploadHooksRecord() = {};
  gn::Hooks().applyStateCategory = nullptr;
  gn::Hooks().applyControlRecord = nullptr;
  gn::Hooks().showLoadingScreen = nullptr;
  gn::TickHooksRecord().leaveGameToMenu = nullptr;
  gn::TickHooksRecord().endMonth = nullptr;
  gn::TickHooksRecord().resetTextStyle = nullptr;
  gd::SetMapScene(nullptr);
  gn::RemoteHooks() = {};
  gf::SetEventScriptHooks({});
  game::ai::SetChoiceServices({});
  game::ai::SetAiServices({});
  gu::SetBattlePhaseHooks({});
  gd::SetOrderUndoHandlers({});
  gd::SetTurnHandOverServices({});
  gf::SetOrderHooks({});
  gm::SetSavedGameHooks({});
  gm::SetCameraHooks({});
  gm::SetHudServices({});
  gm::SetFrontEndHooks({});
  gn::LobbyHooksRecord() = {};
  gm::SetSoundHooks({});
  gu::SetUnitServices({});
  gm::ResetSceneObjectHooks();
  gm::ResetSceneHooks();
  gd::SetLoadGameServices({});
  gf::ResetEntries();
}

}  // namespace app
