/*
 * Fills the hook tables through which the battle, battlefield, combatant, shot, player and network
 * modules reach the engine and each other, and clears them again. WireBattle is the way in: it
 * adds the battle's entries to the flow, then runs the other Wire functions, which store pointers
 * to the small adapter functions defined here. An adapter typically checks an object number, table
 * index or value and passes the call on to an engine command or a game module. Traffic runs both
 * ways: the Send functions turn battlefield data into network records, while the Control and State
 * functions apply received records to the battle's tables. The adapters share the delivery flags
 * in NetSyncState and a few fixed image, memory block and object numbers, so a call may replace
 * what an earlier one left there.
 */
#include "app/battle_wiring.h"
#include "app/wiring_adapters.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <strings.h>

#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/gridterrain.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/light.h"
#include "engine/commands/memblock.h"
#include "engine/commands/net.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/commands/terrain.h"
#include "engine/terrain/terrain.h"
#include "game/battle3d/battle/battle.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/world_objects.h"
#include "game/battle3d/hud/battle_hud.h"
#include "game/battle3d/records/battle_records.h"
#include "game/battle3d/shots/player.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/weapon_profile.h"
#include "game/flow/entries.h"
#include "game/flow/loading_screen.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scenery.h"
#include "game/map/scene/unit_objects.h"
#include "game/net/control_records.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"
#include "game/net/remote_calls.h"
#include "game/net/state_upload.h"
#include "game/units/battle.h"
#include "platform/data_error.h"
#include "platform/image/image_file.h"

namespace app {
namespace {

using namespace adapters;

namespace bt = game::battle3d::battle;
namespace bf = game::battle3d;
namespace cb = game::battle3d::combatants;
namespace sh = game::battle3d::shots;
namespace gd = game::data;
namespace gf = game::flow;
namespace gm = game::map;
namespace gn = game::net;
namespace gu = game::units;

constexpr int32_t kFootMovement = 0;
constexpr int32_t kCapturePointCategory = 33;

}  // namespace

namespace adapters {

// Zero and negative numbers mean no object and are answered without asking the engine. Most
// adapters below use this as their gate before they read or change an object.
bool There(int32_t object) { return object > 0 && ObjectExist(object) != 0; }

// The value travels in the integer field only, so a fraction is lost: 2.75 goes out as 2, and the
// real field stays 0. SendControlField is the variant that keeps fractions. The delivery flags are
// left as the caller set them.
void QueueControl(int32_t control, int32_t field, float value, int32_t addressee) {
  gn::SendNetRecord(addressee, control, 0, 0, 0, field, static_cast<int32_t>(value), 0.0f, "");
}

void BattlePrepareUnitModels(int32_t unitType) {
  if (unitType < 0 || unitType >= gd::kUnitTypeCount) return;
  gd::UnitTypeRecord& type = gd::UnitTypeTable[unitType];
  if (type.model >= 0 && type.model < gd::kModelCount) gm::CreateUnitModel(type.model);
  // The combined model's object number is kept in modelObjects[2], and a positive number there
  // means it is already built, so repeated calls for one unit type do not build it again. Model 0
  // passes the test above and gets its plain model, but never a combined one, because this test
  // asks for more than 0.
  if (type.model > 0 && type.modelWeapon > 0 && type.modelObjects[2] <= 0)
    type.modelObjects[2] = gm::BuildCombiUnitModel(type.model, type.modelWeapon, 0, 1);
}

void BattleDeleteModelObjects() { gm::DeleteModelObjects(0); }

void BattleDeleteTerrain(int32_t terrain) { engine::terrain::DeleteTerrainEntry(terrain); }

void BattleRestoreMapState() {
  gd::WindowMode = 0;
  gd::MapInputOn = 1;
  gd::CameraFollowObject = 0;
  if (There(bt::kMapSkyObject)) ShowObject(bt::kMapSkyObject);
  // The map's own click state starts afresh: no second click on a thing of
  // the battle's, no wheel turned in the battle taken for a zoom.
  gm::LastClickTarget = 0;
  // Taking the present reading as the last one makes later differences count from here: with the
  // wheel at 360 on return, 360 is stored, and a next reading of 480 is a turn of 120.
  gm::LastMouseWheel = MouseZ();
}

void BattleSync() { Sync(); }

void BattlePumpEvents() { WaitMilliseconds(0); }

}  // namespace adapters

namespace {

// Starts from a new BattleServices instead of the current one, unlike WireCombatantNetwork, so
// members not named here go into SetBattleServices with their defaults.
void WireBattleServices() {
  bt::BattleServices s;
  s.showLoadingScreen = gf::ShowLoadingScreen;
  s.resetMapScene = adapters::ResetMapSceneUnderNewNumbers;
  s.prepareUnitModels = adapters::BattlePrepareUnitModels;
  s.deleteModelObjects = adapters::BattleDeleteModelObjects;
  s.deleteTerrain = adapters::BattleDeleteTerrain;
  s.setUpProvinceBattle = gu::SetUpProvinceBattle;
  s.endProvinceBattle = gu::EndProvinceBattle;
  s.beginProvinceBattle = gu::BeginProvinceBattle;
  s.restoreMapState = adapters::BattleRestoreMapState;
  s.turnSnowEmitter = gm::StepSnowEmitter;
  s.sync = adapters::BattleSync;
  s.pumpEvents = adapters::BattlePumpEvents;
  s.queueControl = QueueControl;
  bt::SetBattleServices(std::move(s));
}

// Scratch numbers of the battlefield's pictures and probe.
constexpr int32_t kScratchImage = 100;                  // the picture a turn asks for; the height map sent
constexpr int32_t kRadarImage = 80;                     // the 384 x 128 overview
constexpr int32_t kPictureBlock = 240;                  // memory block a picture passes through
constexpr int32_t kProbeObject = bt::kCellProbeObject;  // the cell probe
constexpr float kProbeSize = 1.6f;
constexpr float kProbeParking = -30000.0f;

// An engine image of a picture (32-bit ARGB); false when the engine refused it.
bool PictureToImage(const platform::image::Picture& picture, int32_t image) {
  // The header announces width times height pixels while the loop writes one dword per element, so
  // the two must agree exactly. A 384 x 128 picture has to bring 49152 pixels.
  if (picture.width == 0 || picture.height == 0 ||
      picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height)
    return false;
  // Twelve header bytes and four bytes for each pixel: 384 x 128 gives 12 + 49152 * 4 = 196620.
  // The sum is made in 64 bits so that the limit test sees the true size before it is narrowed for
  // MakeMemblock.
  const int64_t bytes = 12 + static_cast<int64_t>(picture.pixels.size()) * 4;
  if (bytes > INT32_MAX) return false;
  // A block left under this number goes first, so that the existence test after MakeMemblock
  // speaks of the new block and not of the old one.
  if (MemblockExists(kPictureBlock)) DeleteMemblock(kPictureBlock);
  MakeMemblock(kPictureBlock, static_cast<int32_t>(bytes));
  if (!MemblockExists(kPictureBlock)) return false;
  // The layout is width at byte 0, height at 4, bits per pixel at 8 and the pixels from 12 on, in
  // the order the picture holds them.
  WriteMemblockDword(kPictureBlock, 0, static_cast<int32_t>(picture.width));
  WriteMemblockDword(kPictureBlock, 4, static_cast<int32_t>(picture.height));
  WriteMemblockDword(kPictureBlock, 8, 32);
  // Ends equal to the block's size after the last pixel, which the INT32_MAX test above keeps
  // within range.
  int32_t at = 12;
  for (uint32_t pixel : picture.pixels) {
    WriteMemblockDword(kPictureBlock, at, static_cast<int32_t>(pixel));
    at += 4;
  }
  // The old image is dropped only now, when the block is complete: a picture refused further up
  // leaves the earlier image usable. Dropping it before the conversion also makes the final
  // ImageExists speak for the new image.
  if (ImageExists(image)) DeleteImage(image);
  MemblockToImage(kPictureBlock, image);
  DeleteMemblock(kPictureBlock);
  return ImageExists(image) != 0;
}

// The host's control runs of the battlefield go out with guaranteed delivery
// inside a sending run.
template <typename Send>
void InSendingRun(Send&& send) {
  // Both flags are put back to what they were, not simply cleared, so a call made inside a longer
  // sending run leaves that run's marking intact. The records must be sent before the callable
  // returns, since the flags hold only until then.
  gd::NetSyncStateRecord& s = gd::NetSyncState;
  const uint8_t guaranteed = s.guaranteedSend, run = s.sendingRun;
  s.guaranteedSend = 1;
  s.sendingRun = 1;
  send();
  s.guaranteedSend = guaranteed;
  s.sendingRun = run;
}

// One control value record: whole values as integers, others as reals.
void SendControlField(int32_t control, int32_t field, float value) {
  // The limit of 2.0e9 stays below the int32_t maximum of 2147483647, so the cast cannot overflow.
  // 3.0 goes out as integer 3 with real 0, and 2.5 as integer 0 with real 2.5. Infinities and NaN
  // fail the first test and travel in the real field.
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 2.0e9f)
    gn::SendNetRecord(0, control, 0, 0, 0, field, static_cast<int32_t>(value), 0.0f, "");
  else
    gn::SendNetRecord(0, control, 0, 0, 0, field, 0, value, "");
}

}  // namespace

namespace adapters {

// Sends seven records: the file name as field 1, then the array as fields 2 to 7, so the slot is
// field 2 and heightScale100 is field 7. The array's order is the wire order; moving an element
// changes the meaning of a field number on the receiving side.
void SendModuleControl(const bf::ModuleControl& m) {
  InSendingRun([&] {
    gn::SendNetRecord(0, gn::kControlBattleModule, 0, 0, 0, 1, 0, 0.0f, m.file.c_str());
    const float values[6] = {static_cast<float>(m.slot),   static_cast<float>(m.heightMap), static_cast<float>(m.flip),
                             static_cast<float>(m.mirror), static_cast<float>(m.turn),      m.heightScale100};
    for (int32_t i = 0; i < 6; ++i) SendControlField(gn::kControlBattleModule, i + 2, values[i]);
  });
}

// Sends the twelve numbers as fields 1 to 12 and the text last, as field 13. An empty text goes
// out as "item", the same word ControlCreateSceneObject puts in for a missing kind.
void SendObjectControl(const bf::ObjectControl& o) {
  InSendingRun([&] {
    const float values[12] = {static_cast<float>(o.model),
                              static_cast<float>(o.object),
                              static_cast<float>(o.moduleSlot),
                              o.x,
                              o.y,
                              o.z,
                              o.angleX,
                              o.angleY,
                              o.angleZ,
                              o.scaleX,
                              o.scaleY,
                              o.scaleZ};
    for (int32_t i = 0; i < 12; ++i) SendControlField(gn::kControlBattleItem, i + 1, values[i]);
    gn::SendNetRecord(0, gn::kControlBattleItem, 0, 0, 0, 13, 0, 0.0f, o.text.empty() ? "item" : o.text.c_str());
  });
}

// A category-33 record of capture point `point`.
void SendCapturePointField(int32_t point, int32_t code, int32_t value, float real) {
  InSendingRun([&] {
    // Only one of the two values travels. A finite real other than zero wins and the integer goes
    // out as 0; otherwise the integer is sent. With value 5 and real 0.0 the record carries 5,
    // with value 5 and real 2.5 it carries 2.5.
    if (real != 0.0f && std::isfinite(real))
      gn::SendNetRecord(0, kCapturePointCategory, point, 0, 0, code, 0, real, "");
    else
      gn::SendNetRecord(0, kCapturePointCategory, point, 0, 0, code, value, 0.0f, "");
  });
}

// The host's composed height map to every player as an image message.
void SendHeightMapImage(const platform::image::Picture& picture) {
  // The network test comes first, so a game on one machine never pays for the conversion. The
  // picture takes over the scratch number, replacing whatever image was there.
  if (!gd::NetworkGame || !PictureToImage(picture, kScratchImage)) return;
  SendNetImage(0, kScratchImage, 1);
}

// A ground combatant's object for the tilt: none for a foot soldier.
bf::FieldObject CombatantVehicle(int32_t index) {
  // A row outside the table, a unit type outside its table and a foot unit all give the default
  // FieldObject. ObjectView gives the same for an object that does not exist, so the caller sees
  // one answer for all four.
  if (index < 0 || index >= cb::kCombatantRows) return {};
  const cb::CombatantRecord& c = cb::CombatantTable[index];
  if (c.unitType < 0 || c.unitType >= gd::kUnitTypeCount) return {};
  if (gd::UnitTypeTable[c.unitType].movementCode == kFootMovement) return {};
  return ObjectView(c.object);
}

void SetVehicleAngles(int32_t index, float angleX, float angleZ) {
  if (index < 0 || index >= cb::kCombatantRows || !std::isfinite(angleX) || !std::isfinite(angleZ)) return;
  const int32_t object = cb::CombatantTable[index].object;
  // RotateObject sets all three angles at once, so the present heading is read back and passed on;
  // the tilt must not turn the vehicle.
  if (There(object)) RotateObject(object, angleX, ObjectAngleY(object), angleZ);
}

// The world position of the object's limb of that name (names compared
// without case); false when it has none.
bool LimbPosition(int32_t object, const char* limb, float& x, float& z) {
  if (!There(object) || !limb || !limb[0]) return false;
  const int32_t count = ObjectLimbCount(object);
  for (int32_t n = 0; n < count; ++n) {
    // Numbers below the count are tested one by one, so a limb number that is not in use is
    // skipped and does not end the search.
    if (!LimbExist(object, n)) continue;
    const char* name = LimbName(object, n);
    if (!name || strcasecmp(name, limb) != 0) continue;
    x = LimbPositionX(object, n);
    z = LimbPositionZ(object, n);
    // The first limb with the name decides, even if its place is not finite. In that case x and z
    // have already been written, so a caller may use them only when the result is true.
    return std::isfinite(x) && std::isfinite(z);
  }
  return false;
}

// Probe object 26, a 1.6 box in the collision library, put at the point,
// tested against the object and parked again.
bool ProbeCollides(float x, float y, float z, int32_t object) {
  if (!There(object) || !QC_ObjectEnabled(object)) return false;
  // The probe is made at the first test and kept for later ones, or made again if it has been
  // deleted since. It stays hidden, because only the collision library needs it.
  if (!There(kProbeObject)) {
    MakeObjectCube(kProbeObject, kProbeSize);
    if (!There(kProbeObject)) return false;
    HideObject(kProbeObject);
    QC_SetupObject(kProbeObject, 0, 2);
  }
  // The order matters: the box is moved, enabled and then updated, so that the collision library
  // knows its new place before the test is made.
  PositionObject(kProbeObject, x, y, z);
  QC_EnableObject(kProbeObject);
  QC_UpdateObject(kProbeObject);
  const bool hit = QC_ObjectCollision(kProbeObject, object) != 0;
  // Parking and disabling keep the probe out of other collision tests between calls. The update
  // comes before the disabling so that the library also learns the parked place.
  PositionObject(kProbeObject, kProbeParking, kProbeParking, kProbeParking);
  QC_UpdateObject(kProbeObject);
  QC_DisableObject(kProbeObject);
  return hit;
}

// Gives a snapshot: the values are read once, and a caller that moves the object has to ask again.
// A missing object returns the record with its defaults.
bf::FieldObject ObjectView(int32_t object) {
  bf::FieldObject o;
  if (!There(object)) return o;
  o.exists = true;
  o.x = ObjectPositionX(object);
  o.y = ObjectPositionY(object);
  o.z = ObjectPositionZ(object);
  o.angleX = ObjectAngleX(object);
  o.angleY = ObjectAngleY(object);
  o.angleZ = ObjectAngleZ(object);
  o.sizeX = ObjectSizeXEx(object, 1);
  o.sizeY = ObjectSizeYEx(object, 1);
  o.sizeZ = ObjectSizeZEx(object, 1);
  return o;
}

// Outside a network game both this and FieldIsNetworkClient are false, so "not the host" must not
// be read as "a client".
bool FieldIsNetworkHost() { return gd::NetworkGame && gd::NetworkHost; }

bool FieldIsNetworkClient() { return gd::NetworkGame && !gd::NetworkHost; }

void FieldSendBuildNow() { QueueControl(1012, 0, 0.0f, 0); }

void FieldSendObjectsDone() { QueueControl(1000, 0, 0.0f, 0); }

void FieldSendCapturePointOwner(int32_t point, int32_t owner) {
  gn::SendNetRecord(0, 1015, point, 0, 0, 0, owner, 0.0f, "");
}

void FieldShowLoadingScreen() { gf::ShowLoadingScreen(0, 1); }

void FieldSetRadarSprite(int32_t sprite, int32_t image) {
  // With no such image the sprite keeps the picture it had.
  if (ImageExists(image)) SetSpriteImage(sprite, image);
}

void FieldLoadImageOnce(const std::string& file, int32_t image) {
  // Only the number decides: while an image holds it, another file asked for under the same number
  // is not loaded. The image has to be deleted first to change it.
  if (!ImageExists(image)) LoadImageEx(file.c_str(), image, 0);
}

// Width and depth are in-out values: they are overwritten only when the terrain was built and its
// measured size is above zero, so the caller should fill them with usable sizes beforehand. A
// measured width of 0 leaves the caller's width standing.
void FieldBuildModuleTerrain(const bf::TerrainModuleRequest& r, float& width, float& depth) {
  if (r.object <= 0) return;
  // The flag belongs to the map module, so a terrain system already marked ready there is not
  // initialised again here.
  if (!gm::TerrainModuleReady) {
    InitTerrain();
    gm::TerrainModuleReady = 1;
  }
  // A terrain left under this number would refuse the new one.
  engine::terrain::DeleteTerrainEntry(r.object);
  if (There(r.object)) DeleteObject(r.object);
  LoadImageEx(r.textureFile.c_str(), r.textureImage, 0);
  SetupTerrain(r.object);
  SetTerrainHeightMap(r.object, r.heightMapFile.c_str());
  SetTerrainScale(r.object, r.scaleX, r.scaleY, r.scaleZ);
  SetTerrainSplit(r.object, r.split);
  SetTerrainTiling(r.object, r.tiling);
  SetTerrainLight(r.object, r.lightX, r.lightY, r.lightZ, r.lightRed, r.lightGreen, r.lightBlue, r.lightIntensity);
  // Without a detail image the ground texture serves for both layers, so a valid image number is
  // passed on even when the module has no detail picture.
  SetTerrainTexture(r.object, r.textureImage, ImageExists(r.detailImage) ? r.detailImage : r.textureImage);
  engine::terrain::SetTerrainDetailDistance(r.object, r.detailDistance);
  // Building comes after the height map, scale, split, tiling, light and textures have been set.
  // Place and size follow it, because they need the finished object.
  BuildTerrain(r.object);
  if (!There(r.object)) return;
  PositionObject(r.object, r.x, r.y, r.z);
  const float w = ObjectSizeXEx(r.object, 1), d = ObjectSizeZEx(r.object, 1);
  if (w > 0.0f) width = w;
  if (d > 0.0f) depth = d;
}

void FieldDrawFirst(int32_t object) {
  if (There(object)) SetObjectTransparency(object, 7);
}

float FieldTerrainGroundHeight(int32_t terrain, float x, float z) {
  // A missing terrain answers 0, which a caller cannot tell from ground that lies at height 0.
  return There(terrain) ? GetTerrainGroundHeight(terrain, x, z) : 0.0f;
}

void FieldMakeGroundPlane(int32_t matrix, float x, float y, float z, float width, float depth, int32_t image) {
  gm::MakeTerrainMatrix(matrix, image, 1, 1, x, y, z, width, depth);
}

void FieldMakeSnowEmitter(int32_t strength) { gm::MakeSnowEmitter(static_cast<float>(strength)); }

void FieldSetBattleFog(int32_t r, int32_t g, int32_t b, int32_t value) {
  gm::SetBattleFog(r, g, b, static_cast<float>(value));
}

void FieldMakeSkybox(int32_t weather, float x, float z) { gm::MakeSkybox(weather, x, z); }

void FieldSetAmbientLight(int32_t percent) { SetAmbientLight(percent); }

void FieldSetCameraRange(float nearRange, float farRange) { SetCameraRange(nearRange, farRange); }

void FieldDeleteObject(int32_t object) {
  if (!There(object)) return;
  // The collision entry goes first, while the number still names an existing object.
  if (QC_ObjectEnabled(object)) QC_RemoveObject(object);
  DeleteObject(object);
}

void FieldCreateUnitModel(int32_t model) {
  if (model >= 0 && model < gd::kModelCount) gm::CreateUnitModel(model);
}

void FieldCreateSceneObject(int32_t object, int32_t model, int32_t slot, float x, float y, float z, float ax, float ay,
                            float az, float scale, const char* name) {
  if (model < 0 || model >= gd::kModelCount) return;
  // A scale above 0 and up to 10 is taken as a factor and turned into percent, a larger one as
  // percent already: 1.5 becomes 150 and 10 becomes 1000, but 80 stays 80. Zero and negative
  // values pass unchanged.
  const float percent = scale > 0.0f && scale <= 10.0f ? scale * 100.0f : scale;
  gm::CreateSceneObject(model, object, gd::ModelTable[model].object, slot, x, y, z, 0.0f, 0.0f, 0.0f, ax, ay, 0, 0, 0,
                        0, 0, percent, percent, percent, name);
  // CreateSceneObject is given only the X and Y angles, so a Z angle is added afterwards. The
  // other two are read back from the object to keep them as they were set.
  if (There(object) && az != 0.0f) RotateObject(object, ObjectAngleX(object), ObjectAngleY(object), az);
}

void FieldPositionObject(int32_t object, float x, float y, float z) {
  if (There(object)) PositionObject(object, x, y, z);
}

void FieldUpdateCollision(int32_t object) {
  if (There(object) && QC_ObjectEnabled(object)) QC_UpdateObject(object);
}

void FieldRemoveCollision(int32_t object) {
  if (There(object) && QC_ObjectEnabled(object)) QC_RemoveObject(object);
}

// Turns whatever image holds the scratch number at that moment. SendHeightMapImage uses the same
// number, so the picture to be turned has to be loaded after any such call.
void FieldRotateScratchImage(float angle) { RotateImage(kScratchImage, angle); }

// The result is dropped: a picture refused for its size or pixel count leaves the earlier radar
// image in place.
void FieldStoreRadarImage(const platform::image::Picture& picture) { PictureToImage(picture, kRadarImage); }

}  // namespace adapters

namespace {

// Writes through a reference into the record in use, so each assignment counts at once and members
// not named here keep what they had.
void WireFieldServices() {
  bf::FieldServices& f = bf::Services();
  f.isNetworkHost = adapters::FieldIsNetworkHost;
  f.isNetworkClient = adapters::FieldIsNetworkClient;
  f.sendBuildNow = adapters::FieldSendBuildNow;
  f.sendObjectsDone = adapters::FieldSendObjectsDone;
  f.sendCapturePointOwner = adapters::FieldSendCapturePointOwner;
  f.showLoadingScreen = adapters::FieldShowLoadingScreen;
  f.wait = bt::BattleWait;
  f.setRadarSprite = adapters::FieldSetRadarSprite;
  f.loadImageOnce = adapters::FieldLoadImageOnce;
  f.buildModuleTerrain = adapters::FieldBuildModuleTerrain;
  f.drawFirst = adapters::FieldDrawFirst;
  f.terrainGroundHeight = adapters::FieldTerrainGroundHeight;
  f.makeGroundPlane = adapters::FieldMakeGroundPlane;
  f.makeSnowEmitter = adapters::FieldMakeSnowEmitter;
  f.makeAreaParticles = gm::MakeBattleAreaEmitter;
  f.setBattleFog = adapters::FieldSetBattleFog;
  f.makeSkybox = adapters::FieldMakeSkybox;
  f.setAmbientLight = adapters::FieldSetAmbientLight;
  f.setCameraRange = adapters::FieldSetCameraRange;
  f.object = ObjectView;
  f.objectExists = There;
  f.deleteObject = adapters::FieldDeleteObject;
  f.createUnitModel = adapters::FieldCreateUnitModel;
  f.createSceneObject = adapters::FieldCreateSceneObject;
  f.positionObject = adapters::FieldPositionObject;
  f.updateCollision = adapters::FieldUpdateCollision;
  f.removeCollision = adapters::FieldRemoveCollision;
  f.combatantVehicle = CombatantVehicle;
  f.setVehicleAngles = SetVehicleAngles;
  f.limbPosition = LimbPosition;
  f.probeCollides = ProbeCollides;
  f.rotateScratchImage = adapters::FieldRotateScratchImage;
  f.storeRadarImage = adapters::FieldStoreRadarImage;
  f.sendModuleControl = SendModuleControl;
  f.sendHeightMapImage = SendHeightMapImage;
  f.sendObjectControl = SendObjectControl;
  f.sendCapturePointField = SendCapturePointField;
}

}  // namespace

namespace adapters {

int32_t CombatantPlayerPlatformId(int32_t nation) {
  // A nation number below zero or past the slot table gives 0.
  return nation >= 0 && nation < gd::kPlayerSlotCount ? gd::PlayerSlotTable[nation].platformId : 0;
}

void CombatantQueueControl(int32_t control, int32_t field, float value) { QueueControl(control, field, value, 0); }

// Sets the flag and nothing else. Unlike InSendingRun, neither this nor CombatantSetSending
// remembers the earlier value, so the caller has to switch both off again itself.
void CombatantSetGuaranteedDelivery(uint8_t on) { gd::NetSyncState.guaranteedSend = on; }

void CombatantSetSending(uint8_t on) { gd::NetSyncState.sendingRun = on; }

void CombatantSpawnNetworkPause() { bt::BattleWait(200); }

void PlayerSendControl(int32_t control, int32_t value) { QueueControl(control, 0, static_cast<float>(value), 0); }

void PlayerPlaceSpriteAround(int32_t sprite, int32_t x, int32_t y, int32_t dx, int32_t dy, float angle) {
  gm::PlaceSpriteAround(sprite, x, y, dx, dy, angle);
}

}  // namespace adapters

namespace {

// Each of the three hook sets is copied, changed and handed back, so hooks that were filled before
// this call survive. Starting from empty records would lose them.
void WireCombatantNetwork() {
  cb::CombatantHooks h = cb::Hooks();
  h.playerPlatformId = adapters::CombatantPlayerPlatformId;
  h.queueControl = adapters::CombatantQueueControl;
  h.setGuaranteedDelivery = adapters::CombatantSetGuaranteedDelivery;
  h.setSending = adapters::CombatantSetSending;
  h.spawnNetworkPause = adapters::CombatantSpawnNetworkPause;
  cb::SetCombatantHooks(std::move(h));

  sh::ShotHooks s = sh::Hooks();
  s.turnObjectGetSwing = gm::TurnObjectGetSwing;
  s.makeObjectSmoke = adapters::UnitsMakeObjectSmoke;
  sh::SetShotHooks(std::move(s));

  sh::PlayerHooks p = sh::PlayerHooksRecord();
  p.sendControl = adapters::PlayerSendControl;
  p.placeSpriteAround = adapters::PlayerPlaceSpriteAround;
  sh::SetPlayerHooks(std::move(p));

  // The battle records' apply, the combatants' owners, whether a battle runs,
  // and the tick's position send.
  game::battle3d::WireBattleRecords();
}

}  // namespace

namespace adapters {

void ControlSetBattleHeightScale(int32_t slot, float scale) {
  // Accepts factors from 0 to 100000; for anything else the slot keeps its earlier scale, which
  // ControlComposeBattleBitmaps then uses.
  if (slot >= 0 && slot < bf::kBattleModules && std::isfinite(scale) && scale >= 0.0f && scale <= 1.0e5f)
    bf::BattleHeightScale[slot] = scale;
}

void ControlComposeBattleBitmaps(const char* picture, int32_t slot, int32_t bitmap, int32_t flip, int32_t mirror,
                                 int32_t turn) {
  if (slot < 0 || slot >= bf::kBattleModules) return;
  // The stored scale is a factor, while the module rule takes it times a hundred: 0.8 is passed as
  // 80. A null picture name becomes an empty string.
  bf::ApplyModuleControl(picture ? picture : "", slot, bitmap, flip, mirror, turn,
                         bf::BattleHeightScale[slot] * 100.0f);
}

int32_t ControlFindFreeBattleObjectNumber(const char* kind) {
  return bf::FindFreeBattleObjectNumber(kind ? kind : "item");
}

// Rebuilds the same ObjectControl that SendObjectControl takes apart. Model comes before object
// here, the reverse of FieldCreateSceneObject, and each of the three arrays must hold three
// elements.
void ControlCreateSceneObject(int32_t model, int32_t object, int32_t slot, const float position[3],
                              const float angles[3], const float scale[3], const char* kind) {
  bf::ObjectControl o;
  o.model = model;
  o.object = object;
  o.moduleSlot = slot;
  o.x = position[0];
  o.y = position[1];
  o.z = position[2];
  o.angleX = angles[0];
  o.angleY = angles[1];
  o.angleZ = angles[2];
  o.scaleX = scale[0];
  o.scaleY = scale[1];
  o.scaleZ = scale[2];
  o.text = kind ? kind : "item";
  // A refusal is only reported as a data error; the caller gets no result and goes on with the
  // next record.
  if (!bf::ApplyObjectControl(o))
    platform::ReportDataError("network control", -1, "type 1002", "battle object refused");
}

void ControlSpawnCombatant(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t own, int32_t aimAt,
                           int32_t index, int32_t spawnPoint, float x, float y, float z) {
  cb::SpawnCombatant(nation, province, side, slot, static_cast<uint8_t>(own != 0), aimAt, index, spawnPoint, x, y, z);
}

// Only raises a flag. The battle does not end inside this call, so the caller may still use its
// tables afterwards.
void ControlRequestBattleEnd() { cb::BattleView.battleEndRequested = 1; }

void ControlSetBattleStartSignal(int32_t value) { cb::BattleView.battleStartSignal = static_cast<uint8_t>(value != 0); }

// The fourth number is there to fit the hook's signature and is ignored.
void ControlStartBattle(int32_t province, int32_t attacker, int32_t defender, int32_t) {
  bt::StartBattleFromHost(static_cast<float>(province), static_cast<float>(attacker), static_cast<float>(defender));
}

void ControlBuildBattlefield(int32_t province) {
  bf::GenerateRandomBattleMap(province);
  bf::BuildBattleTerrain(province);
}

void ControlSpawnRandomCombatant(int32_t province, int32_t nation, int32_t flag) {
  cb::SpawnRandomCombatant(province, nation, static_cast<uint8_t>(flag != 0));
}

// Only the row, the field and the integer count for a combatant; the real and the text are
// ignored. The capture point's version below also passes the real, since SendCapturePointField may
// put its value there.
void StateApplyCombatantField(int32_t index, int32_t, int32_t, int32_t field, int32_t integer, float, const char*) {
  game::battle3d::ApplyCombatantField(index, field, integer);
}

void StateApplyCapturePointField(int32_t index, int32_t, int32_t, int32_t field, int32_t integer, float real,
                                 const char*) {
  bf::ApplyCapturePointField(index, field, integer, real);
}

// A combatant's row; none outside the table.
cb::CombatantRecord* CombatantRow(int32_t combatant) {
  // The pointer leads into the table itself, so a write through it changes the running battle.
  // Callers have to test it for null.
  return combatant >= 0 && combatant < cb::kCombatantRows ? &cb::CombatantTable[combatant] : nullptr;
}
void ControlSetRemoteUpdate(int32_t combatant) {
  if (cb::CombatantRecord* r = CombatantRow(combatant)) r->remoteUpdate = 1;
}
void ControlSetCombatantOwner(int32_t combatant, int32_t platformId) {
  if (cb::CombatantRecord* r = CombatantRow(combatant)) r->ownerPlayerId = platformId;
}
float ControlCombatantHealth(int32_t combatant) {
  const cb::CombatantRecord* r = CombatantRow(combatant);
  // A row outside the table answers 0, the same as a combatant with no health left.
  return r ? static_cast<float>(r->health) : 0.0f;
}
int32_t ControlCombatantNation(int32_t combatant) {
  const cb::CombatantRecord* r = CombatantRow(combatant);
  // No row is answered with -1 because 0 is a usable nation number: CombatantPlayerPlatformId
  // accepts it as an index.
  return r ? r->nation : -1;
}
void ControlHitCombatant(int32_t combatant, float damage, int32_t targetIndex, int32_t targetObject) {
  cb::CombatantRecord* r = CombatantRow(combatant);
  if (!r || !std::isfinite(damage)) return;
  // Damage adds up until it is worked off elsewhere, and each hit loses its fraction first: 12.9
  // and then 5.5 add 12 + 5 = 17. Health is not touched here, and the two target fields keep only
  // the latest hit.
  r->pendingDamage += static_cast<int32_t>(damage);
  r->hitFlag = 1;
  r->targetIndex = targetIndex;
  r->targetObject = targetObject;
}

}  // namespace adapters

// The battle's control records and single-field records as the network
// receives them: each member reaches the battle's own rule.
void WireBattleControls() {
  // The record is filled in place because WireNetStateAndControl has already put other handlers
  // into it. Assigning a new record here would drop them.
  gn::ControlHooks& c = gn::ControlHooksRecord();
  c.setBattleHeightScale = adapters::ControlSetBattleHeightScale;
  // The module picture's name is a peer's: only a module of the battle folder
  // with a known suffix is composed (the height scale came just before).
  c.composeBattleBitmaps = adapters::ControlComposeBattleBitmaps;
  c.objectExists = There;
  c.findFreeBattleObjectNumber = adapters::ControlFindFreeBattleObjectNumber;
  c.nextFreeUnitObjectNumber = gm::FindFreeUnitObjectNumber;
  c.loadModel = adapters::FieldCreateUnitModel;
  // The object's number, row, slot and values are a peer's: the battlefield
  // takes only numbers of its own span, rows 0-199, slots 1-3 and finite values.
  c.createSceneObject = adapters::ControlCreateSceneObject;
  c.spawnCombatant = adapters::ControlSpawnCombatant;
  c.setRemoteUpdate = adapters::ControlSetRemoteUpdate;
  c.requestBattleEnd = adapters::ControlRequestBattleEnd;
  c.setBattleStartSignal = adapters::ControlSetBattleStartSignal;
  c.startBattle = adapters::ControlStartBattle;
  c.resetBattleRadar = game::battle3d::ResetBattleRadar;
  c.setCombatantOwner = adapters::ControlSetCombatantOwner;
  c.buildBattlefield = adapters::ControlBuildBattlefield;
  c.combatantHealth = adapters::ControlCombatantHealth;
  c.combatantNation = adapters::ControlCombatantNation;
  c.removeCombatant = cb::RemoveCombatant;
  c.spawnRandomCombatant = adapters::ControlSpawnRandomCombatant;
  c.hitCombatant = adapters::ControlHitCombatant;
  c.setCapturePointOwner = bf::SetCapturePointOwner;
  gn::StateHooks& st = gn::StateHooksRecord();
  st.applyCombatantField = adapters::StateApplyCombatantField;
  st.applyCapturePointField = adapters::StateApplyCapturePointField;
}

namespace adapters {

void BattleEntryReadBattleState(int32_t province) { bt::ReadBattleState(province); }

void RemoteLeaveFirstPersonBattle() {
  // Both values are saved before the battle is left and written back after it. Saving them later
  // would keep what the leaving wrote, not what the host decided.
  const int32_t province = gd::OrderExecutionState.battleProvince;
  const int32_t result = gd::OrderExecutionState.battleResult;
  bt::LeaveBattleWithoutResult();
  gd::OrderExecutionState.battleProvince = province;
  gd::OrderExecutionState.battleResult = result;
}

}  // namespace adapters

void WireBattle() {
  // The present entries are copied first so that those not set here stay as the flow has them.
  gf::BattleEntries e = gf::Battle();
  e.runBattleFrame = bt::RunBattleFrame;
  e.startBattle = bt::StartBattle;
  e.readBattleState = adapters::BattleEntryReadBattleState;
  gf::SetBattleEntries(std::move(e));
  WireBattleServices();
  WireFieldServices();
  // Runs before WireCombatantNetwork, which copies the combatant, shot and player hooks as they
  // stand and adds to them; anything connected here is therefore kept.
  bt::ConnectBattleModules();
  WireCombatantNetwork();
  WireBattleControls();
  // The host concluded the battle (remote call 126) while this client still
  // fights it: the client's own way back to the map, keeping the host's
  // province and result, which the reload would otherwise overwrite.
  gn::RemoteHooks().leaveFirstPersonBattle = adapters::RemoteLeaveFirstPersonBattle;
}

// Takes single members out of the network records that other modules share, and replaces whole the
// hook sets that belong to the battle. The control and state hooks from WireBattleControls are not
// cleared here: UnwireGame empties those records right after this call.
void UnwireBattle() {
  gn::RecordHooks& r = gn::Hooks();
  r.applyBattleRecord = nullptr;
  r.combatantOwner = nullptr;
  r.battleModeActive = nullptr;
  r.storeHeightMap = nullptr;
  gn::RemoteHooks().leaveFirstPersonBattle = nullptr;
  gn::TickHooksRecord().sendCombatantPositions = nullptr;
  sh::SetPlayerHooks({});
  sh::SetShotHooks({});
  cb::SetCombatantHooks({});
  bf::Services() = bf::FieldServices{};
  bt::SetBattleServices({});
}

}  // namespace app
