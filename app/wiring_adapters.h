/*
 * Declares plain functions through which one module reaches another without knowing its
 * signatures. Arguments go in as plain numbers, text and small records; answers come back as
 * return values, through references, or in arrays the caller owns. The strategic game's adapters
 * stand first, then the map input's, then those of the first-person battle. Many share a parameter
 * list and differ only in what the numbers mean, so a mix-up often compiles. A changed signature
 * must still fit the record member that holds the function.
 */
#pragma once
// The wiring's own adapters: each fits one module's entry, or a value of the
// game's tables, to a member of another module's record (argument types,
// the arguments the caller leaves out, a row read from a table). Every
// member the program fills with one holds it by name, so the wiring test can
// tell for each member which entry it reaches; the body of each shows that
// entry. An adapter is named after the record and member it was written for
// (Map..., Unit..., Field...), and serves every member that needs the same.
#include <cstdint>
#include <string>

#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/field_services.h"
#include "game/data/load_game.h"
#include "game/flow/entries.h"
#include "game/map/camera/camera_hooks.h"
#include "game/map/frontend/sounds.h"
#include "game/map/scene/object_hooks.h"
#include "game/units/unit_services.h"
#include "platform/image/image_file.h"

namespace app::adapters {

// The strategic game: the flow's entries, the map, units, computer player and network records.
void StartNewScenario(int32_t scenario);
void ShowProvinceScenery(int32_t province);
void ClearProvinceObjects();
void ShowInfoBoxOfKind(char kind, int32_t sound, const char* text, const char* first, const char* second);
// Hands the size back through the two references, width first. Both variables must exist, since a
// reference leaves no way to say that one of them is not wanted.
void MinimapSize(int32_t& width, int32_t& height);
void PrepareHudForGame();
// The arrays decay to pointers, so the caller must own room for three floats in each, and the
// compiler does not check it. SetMapCameraView takes the same layout, so a view read here can be
// handed back to it unchanged.
void MapCameraView(float position[3], float angles[3]);
void SetMapCameraView(const float position[3], const float angles[3]);
// Fourteen int32_t parameters follow each other from mapIndex to j, with `loaded` the ninth of
// them. The compiler cannot notice two that are swapped, so count the positions when a call
// changes.
void MapBuildMapScene(int32_t scenario, const char* folder, const char* mapFile, int32_t mapIndex,
                      int32_t terrainNumber, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                      int32_t loaded, int32_t g, int32_t h, int32_t firstFreeObject, int32_t i, int32_t j,
                      const char* provinceDataPath);
void MapResetMapScene(int32_t flag);
uint32_t MapColour(int32_t index);
void MapLoadScreenBackground(const char* file, int32_t bitmap, int32_t stretched, int32_t flag);
void MapSelectClimaPeriod(int32_t month, int32_t forced);
void MapLoadUnitPictures();
void MapPlaceUnitObjects(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count, int32_t unitType,
                         float x, float y, float z, float scale, int32_t aboard);
void MapBuildPhaseTitleText();
// The fifth parameter has no name, but it is part of the function's type: a caller still passes a
// value there, and dropping it would shift distance, height and smoothing.
void MapUpdateMapCamera(int32_t camera, float x, float y, float z, int32_t, float distance, float height,
                        float smoothing);
void MapWriteSavedGamesIndex();
int32_t UnitFindProvincePath(int32_t from, int32_t to, int32_t range, int32_t nation, const char* movementType,
                             int32_t flag, int32_t mode);
void UnitMarkUnitsInReach(int32_t target, int32_t nation, int32_t rangeKind, int32_t attackMode, int32_t flag,
                          int32_t pathFlag);
int32_t UnitCheckUnitLimit(int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target);
void UnitChangeProvinceOwner(int32_t province, int32_t holder, int32_t mode);
// The first six indexes form two triples, (sp, ss, sl) and (tp, ts, tl), of one type. Exchanging
// the triples compiles and turns the copy round.
void UnitCopyUnitSlot(int32_t sp, int32_t ss, int32_t sl, int32_t tp, int32_t ts, int32_t tl, int32_t a, int32_t b);
// RemoteMoveStackAlongPath has the same ten parameter types and the same result, so either fits a
// member of this type. Only the name at the assignment tells which one is reached.
int32_t UnitMoveStackAlongPath(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count,
                               int32_t target, int32_t targetSide, int32_t targetSlot, int32_t record,
                               int32_t keepTarget);
int32_t UnitIsCarrierBased(int32_t province, int32_t side, int32_t slot);
float UnitStepAttackAnimation(int32_t plate, int32_t model, int32_t second, float x, float y, float z, float left);
int32_t UnitDestroyUnitsInSlot(int32_t province, int32_t side, int32_t slot);
// Returns a reference, so `PhaseSeaEncounterCursor() = 0` writes the stored cursor itself. Keeping
// the result in a plain int32_t makes a copy, and later changes to that copy do not reach the
// cursor.
int32_t& PhaseSeaEncounterCursor();
void PhaseResetAllyMoves();
bool EngineObjectVisible(int32_t object);
// Takes the month alone, where MapSelectClimaPeriod also takes `forced`; the caller of this one
// has no say in that second value.
void LoadSelectClimatePeriod(int32_t month);
void LoadRebuildMap(const game::data::LoadGameFlags& flags);
void SceneResetOtherGameValues();
game::map::MapArea SceneObjectMapArea();
// Unlike MapPlaceUnitObjects, this takes the stack's objects in `reuse` and returns a set. `reuse`
// is passed by value, so the caller's own record does not change: the returned set has to be
// stored.
game::units::StackObjects UnitsPlaceUnitObjects(int32_t province, int32_t side, int32_t slot, int32_t nation,
                                                int32_t count, int32_t unitType, float x, float y, float z, float scale,
                                                uint8_t cargo, game::units::StackObjects reuse);
game::units::KindScale UnitsScaleForKind(const char* kind, int32_t size, int32_t province, uint8_t cargo,
                                         uint8_t carrier, int32_t nation);
// Close to UnitsScaleForKind, but the fourth and fifth arguments are full integers here and bytes
// there. Calling the wrong one compiles, and a unit type of 300 passed as a byte would arrive as
// 44.
game::units::KindScale UnitsScaleUnitForKind(const char* kind, int32_t size, int32_t province, int32_t carriedBy,
                                             int32_t unitType, int32_t nation);
game::units::Point3 UnitsMoveAsideRandomly(float x, float z, float spreadX, float spreadZ, int32_t terrain);
float UnitsGroundHeight(float x, float z);
float UnitsMapWaterLevel();
float UnitsMapTerrainWidth();
game::units::Point3 UnitsObjectSize(int32_t object);
int32_t UnitsObjectInScreen(int32_t object);
int32_t UnitsObjectScreenX(int32_t object);
int32_t UnitsObjectScreenY(int32_t object);
void UnitsPlayObjectSound(int32_t object, int32_t sound, int32_t volumeOffset, uint8_t loop);
void UnitsStopObjectSound(int32_t sound);
int32_t UnitsSoundLoaded(int32_t sound);
int32_t UnitsImageLoaded(int32_t image);
void UnitsTextureObject(int32_t object, int32_t image);
// The four results are floats taken by reference, in the order x, z, width, depth. The two extents
// follow the position, and a swapped pair compiles.
void UnitsMapTerrainBounds(float& x, float& z, float& width, float& depth);
void UnitsShiftMapCamera(float dx);
void UnitsMoveSkyWithCamera();
void UnitsMakeObjectSmoke(int32_t object, int32_t image, int32_t strength, int32_t unitType);
void UnitsHideMouse();
void FrontEndClearHighlightedSprite();
int32_t HudChosenSaveSlot();
int32_t HudAllClientsReady();
uint32_t HudColour(int32_t entry);
game::map::CameraLimits CameraCameraLimits();
void CameraMoveSkyWithCamera(float x, float z, uint8_t force);
int32_t CameraObjectVisible(int32_t object);
// Gives its three sizes through references, where UnitsObjectSize returns a Point3. The two
// members ask for a size in different forms, so neither adapter can stand in for the other.
void CameraObjectSize(int32_t object, float& width, float& height, float& depth);
int32_t CameraSceneryObject(int32_t province, int32_t slot);
void CameraSetListenerToCamera();
int32_t CameraBuildCombiUnitModel(int32_t unitType);
int32_t CameraMapAmbientLight();
bool CameraDocumentNotShown();
void SavesStopMapInput();
void ResetMapSceneUnderNewNumbers();
void SavesRenderFrame();
int32_t OrderMapAreaTerrain(int32_t part);
void OrderSetMapInput(bool on);
void HandOverInfoBoxOrigin(int32_t& x, int32_t& y);
void HandOverLeaveOrderEntry();
// The reference to an array fixes the length: passing nine floats, or a bare pointer, does not
// compile. NetPackControlOrRecord and NetPackNetRecord lack this check.
void HandOverSendGameAction(int32_t addressee, int32_t type, const float (&values)[10]);
void HandOverSendStartExecution();
void TurnMonthlyUpdate(int32_t loaded);
bool TurnHasSupportingNeighbour(int32_t nation, int32_t province);
void MarkSendingRun(bool on);
void NetWaitForNetRecord();
void RecordShowLoadingScreen();
void ControlFocusCameraOnBattle();
void ControlShowLoadingScreen(int32_t release);
void SavesSendUploadFinished();
// Here `values[10]` is only a pointer, and the 10 is a note to the reader. The caller must see to
// it that ten floats are there, since a shorter array compiles as well.
void NetPackControlOrRecord(int32_t addressee, int32_t type, const char* text, const float values[10]);
int32_t RemoteMoveStackAlongPath(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count,
                                 int32_t target, int32_t carrierSide, int32_t carrierSlot, int32_t record,
                                 int32_t keepTarget);
void RemoteSetShotAnimation(int32_t state, int32_t object, int32_t second, int32_t third, float x, float y, float z,
                            float progress);
void RemoteSetShotAnimationObject(int32_t object, int32_t);
void RemotePlaceMarkerOnObject(int32_t object, int32_t marker, int32_t slot, int32_t mode);
// Has the same types as UnitChangeProvinceOwner, but the third argument is `events` here and
// `mode` there, so a value meant for one should not be passed on to the other.
void RemoteChangeProvinceOwner(int32_t province, int32_t holder, int32_t events);
void SoundReplicate(const game::map::SoundReplication& step);
void RemoteStrikeCityBuilding(int32_t bomber, int32_t province, int32_t side, int32_t slot, int32_t city,
                              int32_t building, int32_t kind, int32_t damage);
void NetSetTickTime(int32_t);
// `bytes` is a pointer to three bytes the caller owns. Unlike the pack functions, this one carries
// a single integer and a single float instead of a float array.
void NetSendNetRecord(int32_t addressee, int32_t type, int32_t index, const uint8_t bytes[3], int32_t value,
                      float number, const char* text);
void NetPackNetRecord(int32_t addressee, int32_t type, const char* text, const float values[10]);
game::flow::FitnessBand AiComputeFitnessBand(int32_t nation, int32_t aggressive);
int32_t AiPickWeightSet(int32_t nation, int32_t low, int32_t high, int32_t aggressive);
void UnitsUpdateFitnessForEvent(int32_t nation, int32_t weightSet, int32_t province, int32_t success, int32_t attack,
                                int32_t own, int32_t ownLosses, int32_t enemy, int32_t enemyLosses);
// `rated` is passed as a pointer, so the caller must supply eight entries; the compiler does not
// check the count.
void UnitsUpdateFitnessAfterBattle(int32_t kind, int32_t province, int32_t attacker, int32_t defender,
                                   const int32_t rated[8], int32_t losingSide);
int32_t AiServiceMoveUnitsToTarget(int32_t nation, int32_t target, int32_t staging, int32_t present, int32_t needed,
                                   int32_t landing, int32_t objective);
float ChoiceInvasionThreat();
uint8_t ChoiceInvasionUnderway();
// The value is one byte: an int of 256 would be cut to 0 at the call and read back as not
// underway. ChoiceSetScenarioPlanState takes a full int32_t.
void ChoiceSetInvasionUnderway(uint8_t value);
int32_t ChoiceScenarioPlanState();
void ChoiceSetScenarioPlanState(int32_t value);
int32_t ChoiceAttackRank(int32_t rank);
int32_t ChoiceDefenceRank(int32_t rank);
int32_t ChoicePresentStrength(int32_t p);
int32_t ChoiceAttackStrength(int32_t p);
int32_t ChoiceLandPresentStrength(int32_t p);
void StateApplyNationOrderRecord(int32_t nation, int32_t part, int32_t entry, int32_t field, int32_t integer,
                                 float real, const char* text);
void OrderUploadCheckSentOrders(int32_t nation);

// The map's input.
void MapComputeScreenLayout();
int32_t MapHighlightedSprite();
int32_t InputAllClientsReady();

// The first-person battle.
bool There(int32_t object);
// `value` is a float, so a whole number passes exactly only up to 16777216; 16777217 would be
// rounded to that. CombatantQueueControl has no addressee, and PlayerSendControl has neither
// addressee nor field and takes an integer.
void QueueControl(int32_t control, int32_t field, float value, int32_t addressee);
void BattlePrepareUnitModels(int32_t unitType);
void BattleDeleteModelObjects();
void BattleDeleteTerrain(int32_t terrain);
void BattleRestoreMapState();
void BattleSync();
void BattlePumpEvents();
void SendModuleControl(const game::battle3d::ModuleControl& m);
void SendObjectControl(const game::battle3d::ObjectControl& o);
void SendCapturePointField(int32_t point, int32_t code, int32_t value, float real);
void SendHeightMapImage(const platform::image::Picture& picture);
game::battle3d::FieldObject CombatantVehicle(int32_t index);
void SetVehicleAngles(int32_t index, float angleX, float angleZ);
// Test the result before using x and z: the signature does not promise that they are set when it
// returns false. There is no y among the results.
bool LimbPosition(int32_t object, const char* limb, float& x, float& z);
bool ProbeCollides(float x, float y, float z, int32_t object);
// Takes an object number, while CombatantVehicle takes a combatant's index. Both are int32_t and
// both return a FieldObject, so the wrong kind of number compiles.
game::battle3d::FieldObject ObjectView(int32_t object);
bool FieldIsNetworkHost();
bool FieldIsNetworkClient();
void FieldSendBuildNow();
void FieldSendObjectsDone();
void FieldSendCapturePointOwner(int32_t point, int32_t owner);
void FieldShowLoadingScreen();
void FieldSetRadarSprite(int32_t sprite, int32_t image);
void FieldLoadImageOnce(const std::string& file, int32_t image);
// The request goes in by const reference, and the terrain's width and depth come back through the
// last two parameters, so the caller needs a variable for each.
void FieldBuildModuleTerrain(const game::battle3d::TerrainModuleRequest& r, float& width, float& depth);
void FieldDrawFirst(int32_t object);
// Names the terrain to measure, unlike UnitsGroundHeight, which takes just the position.
float FieldTerrainGroundHeight(int32_t terrain, float x, float z);
void FieldMakeGroundPlane(int32_t matrix, float x, float y, float z, float width, float depth, int32_t image);
void FieldMakeSnowEmitter(int32_t strength);
void FieldSetBattleFog(int32_t r, int32_t g, int32_t b, int32_t value);
void FieldMakeSkybox(int32_t weather, float x, float z);
void FieldSetAmbientLight(int32_t percent);
void FieldSetCameraRange(float nearRange, float farRange);
void FieldDeleteObject(int32_t object);
void FieldCreateUnitModel(int32_t model);
// The object number comes before the model number here; ControlCreateSceneObject has the model
// first. One scale serves the whole object, where the other takes three.
void FieldCreateSceneObject(int32_t object, int32_t model, int32_t slot, float x, float y, float z, float ax, float ay,
                            float az, float scale, const char* name);
void FieldPositionObject(int32_t object, float x, float y, float z);
void FieldUpdateCollision(int32_t object);
void FieldRemoveCollision(int32_t object);
void FieldRotateScratchImage(float angle);
void FieldStoreRadarImage(const platform::image::Picture& picture);
int32_t CombatantPlayerPlatformId(int32_t nation);
void CombatantQueueControl(int32_t control, int32_t field, float value);
void CombatantSetGuaranteedDelivery(uint8_t on);
void CombatantSetSending(uint8_t on);
void CombatantSpawnNetworkPause();
void PlayerSendControl(int32_t control, int32_t value);
void PlayerPlaceSpriteAround(int32_t sprite, int32_t x, int32_t y, int32_t dx, int32_t dy, float angle);
void ControlSetBattleHeightScale(int32_t slot, float scale);
void ControlComposeBattleBitmaps(const char* picture, int32_t slot, int32_t bitmap, int32_t flip, int32_t mirror,
                                 int32_t turn);
int32_t ControlFindFreeBattleObjectNumber(const char* kind);
// The three arrays are pointers to three floats each. Model and object stand in the opposite order
// to FieldCreateSceneObject, so arguments cannot be copied from one call to the other.
void ControlCreateSceneObject(int32_t model, int32_t object, int32_t slot, const float position[3],
                              const float angles[3], const float scale[3], const char* kind);
// Eight int32_t arguments come before the position. `index` and `spawnPoint` are the last two,
// next to each other and easily swapped.
void ControlSpawnCombatant(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t own, int32_t aimAt,
                           int32_t index, int32_t spawnPoint, float x, float y, float z);
void ControlRequestBattleEnd();
void ControlSetBattleStartSignal(int32_t value);
void ControlStartBattle(int32_t province, int32_t attacker, int32_t defender, int32_t);
void ControlBuildBattlefield(int32_t province);
void ControlSpawnRandomCombatant(int32_t province, int32_t nation, int32_t flag);
// Shares its parameter types with StateApplyCapturePointField and StateApplyNationOrderRecord, so
// one kind of member can hold any of the three. Unnamed parameters only keep the shape: a
// combatant's field names no float, a capture point's also names `real`, and a nation's order
// names all seven.
void StateApplyCombatantField(int32_t index, int32_t, int32_t, int32_t field, int32_t integer, float, const char*);
void StateApplyCapturePointField(int32_t index, int32_t, int32_t, int32_t field, int32_t integer, float real,
                                 const char*);
void ControlSetRemoteUpdate(int32_t combatant);
void ControlSetCombatantOwner(int32_t combatant, int32_t platformId);
float ControlCombatantHealth(int32_t combatant);
int32_t ControlCombatantNation(int32_t combatant);
void ControlHitCombatant(int32_t combatant, float damage, int32_t targetIndex, int32_t targetObject);
void BattleEntryReadBattleState(int32_t province);
void RemoteLeaveFirstPersonBattle();

}  // namespace app::adapters
