/*
 * Carries one province battle from the world map into the 3D scene and back. StartBattle saves the
 * map, switches GameState, builds the field and loads the media; RunBattleFrame then advances the
 * fight one frame at a time; EndBattle clears the scene, reloads the map and passes on either the
 * winning side or the undecided battle. In a network game the host steps shots, capture points and
 * reinforcements and ends the battle, while a client takes its start from the host. BattleServices
 * hooks replace or add single steps. Clean-up finds objects by numbers computed from
 * LastCombatantIndex, so that value must stay the same from start to end.
 */
#include "game/battle3d/battle/battle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <strings.h>

#include "engine/commands/camera.h"
#include "engine/commands/collision.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/light.h"
#include "engine/commands/music.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "engine/commands/bitmap.h"
#include "engine/commands/gridterrain.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/world_objects.h"
#include "game/battle3d/hud/battle_hud.h"
#include "game/battle3d/records/battle_records.h"
#include "game/battle3d/shots/player.h"
#include "game/net/net_records.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/globals.h"
#include "game/data/load_game.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/units/battle.h"
#include "platform/services.h"

namespace game::battle3d::battle {

namespace d = game::data;
namespace cb = game::battle3d::combatants;
namespace sh = game::battle3d::shots;

namespace {

// A function-local static is built at its first use, so the hooks can be set from other static
// initialisers without depending on their order.
BattleServices& Store() {
  static BattleServices services;
  return services;
}

// An unset hook is skipped silently. Steps that need a fallback therefore test the hook themselves
// instead of going through here.
template <typename F, typename... A>
void Call(const F& f, A... a) {
  if (f) f(a...);
}

// Both tests are false on a single machine, which is why the code asks for !IsClient() where the
// host and a lone player do the same work.
bool IsClient() { return d::NetworkGame && !d::NetworkHost; }
bool IsHost() { return d::NetworkGame && d::NetworkHost; }

int32_t OwnNation() { return d::TurnNation; }
bool ValidMajor(int32_t n) { return n >= 0 && n < d::kMajorCount; }

// The first object after the combatants: the tracer and bomb objects follow.
int32_t FirstShotObject() { return d::ObjectNumberRanges[d::kRangeUnits] + cb::LastCombatantIndex + 1; }

void QueueControl(int32_t control, int32_t field, float value, int32_t addressee = 0) {
  Call(Store().queueControl, control, field, value, addressee);
}

void NetworkTick() {
  if (Store().networkTick)
    Store().networkTick();
  else
    BattleNetTick();
}

// Callers bracket their messages with 1 and 0; an early return between the two would leave both
// flags set for later traffic.
void SendingRun(uint8_t on) {
  d::NetSyncState.guaranteedSend = on;
  d::NetSyncState.sendingRun = on;
}

void DeleteObjectIfThere(int32_t object) {
  if (object > 0 && ObjectExist(object)) DeleteObject(object);
}

// The collision entry goes before the object, because afterwards the number would refer to an
// object that no longer exists.
void DeleteWithCollision(int32_t object) {
  if (object <= 0 || !ObjectExist(object)) return;
  if (QC_ObjectEnabled(object)) QC_RemoveObject(object);
  DeleteObject(object);
}

void DeleteImageIfThere(int32_t image) {
  if (ImageExists(image)) DeleteImage(image);
}

void DeleteSpriteIfThere(int32_t sprite) {
  if (SpriteExists(sprite)) DeleteSprite(sprite);
}

void DeleteSoundIfThere(int32_t sound) {
  if (sound > 0 && SoundExists(sound)) DeleteSound(sound);
}

void DeleteEmitterIfThere(int32_t emitter) {
  if (emitter > 0 && ParticlesExist(emitter)) DeleteParticles(emitter);
}

void LoadImageIfMissing(const char* file, int32_t image) {
  if (!ImageExists(image)) LoadImage(file, image);
}

// The length limit keeps the comparison inside the name field even if it is full and lacks a
// terminator. The terminator of "Bomb" is compared too, so "Bomber" does not match, while "BOMB"
// does.
int32_t FindBombModel() {
  for (int32_t row = 0; row < d::kModelCount; ++row)
    if (strncasecmp(d::ModelTable[row].typ, "Bomb", sizeof d::ModelTable[row].typ) == 0) return row;
  return -1;
}

// The province's two sides and 16 slots: starting counts and the models the
// combatants need.
void PrepareProvinceStacks(int32_t province) {
  if (province < 0 || province >= d::kProvinceCount) return;
  for (auto& side : d::UnitSlotTable[province])
    for (d::UnitSlot& slot : side) {
      if (slot.numbers <= 0 || slot.unitType < 0 || slot.unitType >= d::kUnitTypeCount) continue;
      slot.freeNumbers = slot.numbers;
      Call(Store().prepareUnitModels, slot.unitType);
    }
}

void MakeMuzzleFlash() {
  DeleteObjectIfThere(kMuzzleFlashObject);
  MakeObjectBox(kMuzzleFlashObject, 1.0f, 1.0f, 1.0f);
  TextureObject(kMuzzleFlashObject, 70);
  SetObjectLight(kMuzzleFlashObject, 0);
  SetObjectEmissive(kMuzzleFlashObject, RGB(100, 100, 100));
  SetObjectAmbience(kMuzzleFlashObject, RGB(255, 255, 255));
  SetObjectDiffuseLevel(kMuzzleFlashObject, 8000);
  SetObjectTransparency(kMuzzleFlashObject, 1);
  HideObject(kMuzzleFlashObject);
  SetObjectCollisionOff(kMuzzleFlashObject);
}

// What a tracer looks like: the tracer objects and the mesh that draws them.
void GiveTracerLook(int32_t o) {
  TextureObject(o, 73);
  SetObjectCollisionOff(o);
  SetObjectDiffuseLevel(o, 800);
  SetObjectTransparency(o, 1);
  SetObjectLight(o, 0);
}

// Tracer planes for rows 0-1199 and bomb clones for rows 1200-1279 (when a
// "Bomb" model exists); the shot table takes their numbers. The tracers are
// drawn through one mesh of their quads.
void MakeShotObjects() {
  static int32_t objects[sh::kShotRows];
  const int32_t first = FirstShotObject();
  for (int32_t k = 0; k <= sh::LastTracerIndex; ++k) {
    // Object number and shot row run in parallel (first + k belongs to row k). ClearBattleScene
    // deletes by the same sum, so both places must change together.
    const int32_t o = first + k;
    DeleteObjectIfThere(o);
    MakeObjectPlane(o, 1.0f, 1.0f);
    GiveTracerLook(o);
    PositionObject(o, cb::kParked, cb::kParked, cb::kParked);
    HideObject(o);
    QC_SetupObject(o, 0, 1);
    QC_DisableObject(o);
    objects[k] = o;
  }
  const int32_t bomb = FindBombModel();
  // Without a bomb model master stays 0 and the bomb rows get object 0, while the tracers work as
  // usual.
  const int32_t master = bomb >= 0 ? d::ModelTable[bomb].object : 0;
  for (int32_t k = sh::LastTracerIndex + 1; k <= sh::LastShotIndex; ++k) {
    objects[k] = 0;
    if (master <= 0 || !ObjectExist(master)) continue;
    const int32_t o = first + k;
    DeleteObjectIfThere(o);
    CloneObject(o, master);
    SetObjectSpecular(o, 0);
    const d::ModelRecord& m = d::ModelTable[bomb];
    if (m.diffuse1 || m.diffuse2 || m.diffuse3) ColorObject(o, RGB(m.diffuse1, m.diffuse2, m.diffuse3));
    SetObjectCollisionOff(o);
    PositionObject(o, cb::kParked, cb::kParked, cb::kParked);
    HideObject(o);
    QC_SetupObject(o, 0, 2);
    QC_DisableObject(o);
    objects[k] = o;
  }
  sh::ResetShotTable(objects);
  sh::MakeTracerMesh(1.0f, 1.0f, GiveTracerLook);
}

std::string DataPath(const char* relative) { return std::string(d::DataFolder) + relative; }

// The three spawns of every nation in play; `own` goes to one spawn at most.
void SpawnStartingCombatants(int32_t province) {
  if (IsHost()) {
    bool ownGiven = false;
    const int32_t ownPlatform = ValidMajor(OwnNation()) ? d::PlayerSlotTable[OwnNation()].platformId : 0;
    for (int32_t n = 0; n < d::kMajorCount; ++n) {
      if (d::NationTable[n].playerControl < 0) continue;
      for (int32_t k = 0; k < 3; ++k) {
        // The row's owner must already be this host's platform id, so ReserveNetworkCombatants has
        // to run before the spawns. ownGiven then stops the second and third spawn of the nation
        // from claiming the player again.
        const uint8_t own =
            !ownGiven && n == OwnNation() && k < cb::kCombatantRows && cb::CombatantTable[n].ownerPlayerId == ownPlatform;
        if (own) ownGiven = true;
        cb::SpawnRandomCombatant(province, n, own);
      }
    }
    return;
  }
  // On a single machine the player's combatant enters first: every nation
  // takes its combatants from the stacks of the side it stands with, and a
  // nation before the player's could otherwise use up the player's stacks and
  // leave the player without a combatant to steer.
  int32_t human = -1;
  for (int32_t n = 0; n < d::kMajorCount && human < 0; ++n)
    if (d::NationTable[n].playerControl > 0) human = n;
  if (human >= 0) cb::SpawnRandomCombatant(province, human, 1);
  for (int32_t n = 0; n < d::kMajorCount; ++n) {
    if (d::NationTable[n].playerControl < 0) continue;
    for (int32_t k = n == human ? 1 : 0; k < 3; ++k) cb::SpawnRandomCombatant(province, n, 0);
  }
}

// The host's owners: its own nation's combatant, then one for each other
// human nation with a player.
void ReserveNetworkCombatants() {
  const int32_t own = OwnNation();
  if (!ValidMajor(own)) return;
  cb::CombatantTable[own].ownerPlayerId = d::PlayerSlotTable[own].platformId;
  for (int32_t n = 0; n < d::kMajorCount; ++n) {
    if (n == own || d::NationTable[n].playerControl <= 0 || d::PlayerSlotTable[n].playerNumber <= 0) continue;
    int32_t taken = -1;
    // The search starts at the nation's own row and goes upward: nation 2 gets row 2 if it is
    // free, otherwise perhaps row 3. The row number is then sent to that player, who has no other
    // way here to learn which combatant is his.
    for (int32_t i = n; i <= cb::LastCombatantIndex; ++i)
      if (cb::CombatantTable[i].ownerPlayerId <= 0) {
        taken = i;
        break;
      }
    if (taken < 0) continue;  // no free row: nobody is given one that is taken
    cb::CombatantTable[taken].ownerPlayerId = d::PlayerSlotTable[n].platformId;
    SendingRun(1);
    QueueControl(kControlOwnCombatant, n, static_cast<float>(taken), d::PlayerSlotTable[n].platformId);
    BattleWait(200);
    Call(Store().sync);
    SendingRun(0);
  }
}

}  // namespace

BattleServices& Services() { return Store(); }
void SetBattleServices(BattleServices services) { Store() = std::move(services); }

// These accessors return references into the shared BattleView, so an assignment such as
// BattleModeActive() = 0 changes the state that the combatant code sees.
uint8_t& BattleModeActive() { return cb::BattleView.battleModeActive; }
uint8_t& BattleEndRequested() { return cb::BattleView.battleEndRequested; }
uint8_t& BattleStartSignal() { return cb::BattleView.battleStartSignal; }
int32_t& BattleFrameCounter() { return cb::BattleView.frameCounter; }
int32_t& BattleStartTime() { return cb::BattleView.startTime; }
int32_t& CancelBoxState() { return cb::BattleView.cancelBoxState; }

int32_t BattleProvince() { return d::OrderExecutionState.battleProvince; }

void BattleWait(int32_t ms) {
  if (ms <= 0) return;
  const uint32_t start = platform::Milliseconds();
  for (;;) {
    Call(Store().pumpEvents);
    if (d::NetworkGame) NetworkTick();
    const uint32_t passed = platform::Milliseconds() - start;
    // The unsigned difference stays right when the millisecond counter wraps. The sleep is cut to
    // the time left: of a 200 ms wait with 195 passed, 5 ms are slept, not 10. Between sleeps
    // events and network keep running, so state can change during a wait.
    if (passed >= static_cast<uint32_t>(ms)) return;
    platform::SleepMilliseconds(std::min<uint32_t>(10u, static_cast<uint32_t>(ms) - passed));
  }
}

// The counter holds the next number to give out, so the last one given is one less; before the
// first emitter this lies below kFirstEmitter.
int32_t LastBattleEmitterHandedOut() { return cb::BattleEmitterCounter - 1; }

namespace {
// The pointer's place on the map when the battle began: a first-person
// battle holds it in the screen's middle.
int32_t g_pointerBefore[2] = {-1, -1};

// What the battle leaves in the input is not the map's: the pointer goes
// back where the player left it, the movement the player's view took is
// dropped, and a press made in the battle (a shot) is not a click on the
// map. A button held across the return stays held, without counting as a
// press.
void GiveInputBack() {
  if (g_pointerBefore[0] >= 0 && g_pointerBefore[1] >= 0) PositionMouse(g_pointerBefore[0], g_pointerBefore[1]);
  // The -1 pair means that no position is noted, so a further return without a new battle leaves
  // the pointer alone.
  g_pointerBefore[0] = g_pointerBefore[1] = -1;
  MouseMoveX();
  MouseMoveY();
  MouseMoveZ();
  MouseClicked();
  ClearEntryBuffer();
}

void NotePointerBeforeBattle() {
  g_pointerBefore[0] = MouseX();
  g_pointerBefore[1] = MouseY();
}
}  // namespace


// ---- Start ------------------------------------------------------------------------

void StartBattle(int32_t province, int32_t /*attacker*/, int32_t /*defender*/, int32_t joining) {
  BattleServices& s = Store();
  // Stays 1 through loading and the wait for other players; the first active frame in
  // RunBattleFrame clears it.
  d::NetSyncState.battlePreparing = 1;
  BattleModeActive() = 0;
  game::net::ResetHeightMapCounter();
  d::NetSyncState.control1000Count = 0;
  ResetBattleHud();
  ResetReceivedPoses();
  LendMapSprites();

  Call(s.showLoadingScreen, 0, 1);
  d::GameState = kMapGameState;
  if (s.writeTemporarySave)
    s.writeTemporarySave();
  else
    d::WriteSaveGame(0, 1);
  // The battle state is written before the map scene is reset and read back once GameState is the
  // battle's. EndBattle likewise writes it before the map is reloaded.
  WriteBattleState(province);
  Call(s.resetMapScene);

  d::GameState = kBattleGameState;
  // Set before any object is made, since the shot objects are numbered from the combatant after
  // the last and LoadBattleMedia loops up to this index.
  cb::LastCombatantIndex = kLastCombatant;
  cb::BattleEmitterCounter = kFirstEmitter;
  sh::NextHitMark = 0;
  sh::NextTracerIndex = 0;
  // Tracers and bombs share one table with separate cursors: tracers start at row 0, bombs at the
  // row after the last tracer.
  sh::NextBombIndex = sh::LastTracerIndex + 1;
  sh::BattlePaused = 0;

  ReadBattleState(province);

  if (!joining) {
    // A joining client builds no field here. A buildBattlefield hook replaces the entire sequence
    // in the else branch, including the resets and the path grid.
    if (s.buildBattlefield) {
      s.buildBattlefield(province);
    } else {
      ResetBattleField();
      ResetCapturePoints();
      // The terrain numbers must be in place before the field is built. ClearBattleScene later
      // writes fresh ones back to ExtraTerrainNumbers, from which the next battle copies them
      // here.
      for (int32_t k = 0; k < kBattleObjectNumberCount && k < d::kExtraTerrainCount; ++k)
        BattleObjectNumbers[k] = d::ExtraTerrainNumbers[k];
      GenerateRandomBattleMap(province);
      BuildBattleTerrain(province);
      PlaceBattleWorldObjects(province);
      ResetBattleRadar();
      SetUpBattleGrid();
      ClearPathStore();
      BuildBattleCellCosts();
    }
  }

  LoadBattleMedia(province, joining);

  Call(s.setUpProvinceBattle, province);
  NotePointerBeforeBattle();
  HideMouse();
  if (!LightExist(kBattleLight)) MakeLight(kBattleLight);
  SetGlobalCollisionOff();
  SetSyncRate(kBattleSyncRate);
  sh::AimErrorDegrees = sh::ComputeAimErrorDegrees(d::GameSettings.computerStrength);
  BattleEndRequested() = 0;
  sh::BattlePaused = 0;
  if (BitmapExists(1)) DeleteBitmap(1);

  if (d::NetworkGame) {
    // Rows without a player count as ready from the start; rows with one begin at 0 and must
    // report in before RunBattleFrame lets the battle begin.
    for (d::PlayerSlotRecord& row : d::PlayerSlotTable) row.ready = row.playerNumber < 1 ? 1 : 0;
    if (d::NetworkHost) {
      SendingRun(1);
      // The start message goes out three times, a second apart, and the host raises its own start
      // signal only after the last, so it spends about three seconds here.
      for (int32_t k = 0; k < 3; ++k) {
        QueueControl(kControlBattleStart, 0, 0.0f);
        NetworkTick();
        Call(s.showLoadingScreen, 0, 1);
        BattleWait(1000);
      }
      SendingRun(0);
      BattleStartSignal() = 1;
    }
  }

  Call(s.showLoadingScreen, 1, 1);
  ShowBattleRadar();
  if (MusicExists(kLoadingMusic)) {
    StopMusic(kLoadingMusic);
    DeleteMusic(kLoadingMusic);
    BattleWait(500);
  }
  SetInk(RGB(255, 255, 255), RGB(40, 40, 40));
  SetTextOpaque();
}

bool StartBattleFromHost(float province, float attacker, float defender) {
  // The numbers arrive as floats and become table indices. Each must be finite, whole and in range
  // before the cast: 12.0 passes, while 12.5, -1 and NaN make the call return false with nothing
  // changed.
  auto whole = [](float v, int32_t count) {
    return std::isfinite(v) && v >= 0.0f && v < static_cast<float>(count) && v == std::floor(v);
  };
  if (!IsClient() || !whole(province, d::kProvinceCount) || !whole(attacker, d::kNationCount) ||
      !whole(defender, d::kNationCount))
    return false;
  // Cleared before StartBattle because waits inside it run the network; clearing it afterwards
  // could wipe out a start signal that came in meanwhile.
  BattleStartSignal() = 0;
  StartBattle(static_cast<int32_t>(province), static_cast<int32_t>(attacker), static_cast<int32_t>(defender), 1);
  return true;
}

void LoadBattleMedia(int32_t province, int32_t joining) {
  // Comes first because the unit models and the free counts of the stacks should be ready before
  // combatants are spawned at the end.
  PrepareProvinceStacks(province);

  LoadImageIfMissing("media\\images\\crosshair.png", 69);
  LoadImageIfMissing("media\\images\\blood.png", 71);
  LoadImageIfMissing("media\\images\\blood.png", 74);
  LoadImageIfMissing("media\\images\\hit.png", 72);
  DeleteImageIfThere(78);
  LoadImage("Valtoria\\images\\TankHullTop.BMP", 78);
  DeleteImageIfThere(79);
  LoadImage("Valtoria\\images\\TankTurretTop.BMP", 79);
  // Placed far off the screen, so the sprites exist without showing. An image that failed to load
  // gets no sprite.
  for (int32_t sprite : {78, 79})
    if (ImageExists(sprite)) PlaceSprite(sprite, 5000.0f, 5000.0f, sprite);
  LoadImageIfMissing("media\\images\\gunfire1.png", 70);
  LoadImageIfMissing("media\\images\\laser.png", 73);

  MakeMuzzleFlash();
  MakeShotObjects();
  sh::MakeHitMarks();

  if (!SoundExists(kDeathCrySound)) {
    Load3DSound(DataPath("sounds\\battle\\voice\\Die.wav").c_str(), kDeathCrySound);
    if (SoundExists(kDeathCrySound)) SetSoundVolume(kDeathCrySound, d::GameSettings.soundVolume);
  }
  if (!SoundExists(kGunSound)) {
    Load3DSound(DataPath("sounds\\battle\\fire\\gun1.wav").c_str(), kGunSound);
    // The gun plays at four times the set volume but no more than 100: a setting of 20 gives 80,
    // and 30 gives 100. The death cry uses the plain setting.
    if (SoundExists(kGunSound)) SetSoundVolume(kGunSound, std::min(100, 4 * d::GameSettings.soundVolume));
  }

  // The rows are reset before owners are reserved and combatants spawned; run later, this loop
  // would wipe both. A joining client stops after the reset and spawns nothing itself.
  for (int32_t i = 0; i <= cb::LastCombatantIndex && i < cb::kCombatantRows; ++i) {
    cb::ResetCombatant(i);
    if (i >= 1) cb::CombatantTable[i].ownerPlayerId = 0;
  }
  if (joining) return;
  if (IsHost()) ReserveNetworkCombatants();
  SpawnStartingCombatants(province);
}

// ---- Frame --------------------------------------------------------------------------

int32_t RunBattleFrame() {
  BattleServices& s = Store();
  if (d::NetworkGame) NetworkTick();
  if (!BattleModeActive()) {
    // The start signal is tested first, so AllPlayersReady, which sends messages and blocks, is
    // not called before the host has given the signal. Until both hold, each frame returns here
    // with nothing drawn or stepped.
    if (d::NetworkGame && !(BattleStartSignal() == 1 && AllPlayersReady() == 1)) return d::GameState;
    BattleModeActive() = 1;
    BattleStartTime() = BattleClockSeconds();  // the HUD's clock
    d::NetSyncState.battlePreparing = 0;
  }

  const int32_t own = cb::OwnCombatantIndex;
  const bool ownValid = own >= 0 && own < cb::kCombatantRows;
  if (ownValid && cb::CombatantTable[own].health < 1)
    sh::DeathScreen(own);
  else
    sh::PlayerControl();

  cb::StepComputerCombatants();
  FlushCombatantCell();
  // Shots are stepped on the host or a single machine alone, so that hits are decided in one
  // place.
  if (!IsClient()) sh::StepShots();
  if (ownValid && cb::CombatantTable[own].hitFlag == 1) sh::PlayerHitFlash();

  if (!IsClient()) {
    if (BattleFrameCounter() % kCaptureStepFrames == 0) StepCapturePoints();
    // The capture check above uses the counter before it is set back. It restarts at 1 and is
    // raised again at the end of this frame, so the next frame sees 2.
    if (BattleFrameCounter() >= kReinforcementFrames) {
      cb::BringAirReinforcements(BattleProvince());
      BattleFrameCounter() = 1;
    }
  }

  sh::UpdateTracerMesh();
  Call(s.turnSnowEmitter);
  DrawBattleHud();
  if (CancelBoxState() > 0) DrawCancelBox();

  if (BattleEndRequested() == 1) {
    // A client may not end the battle: its request is dropped, and the battle goes on until the
    // host settles it.
    if (IsClient())
      BattleEndRequested() = 0;
    else
      EndBattle();
  }
  ++BattleFrameCounter();
  return d::GameState;
}

uint8_t AllPlayersReady() {
  const int32_t own = OwnNation();
  // The first call finds the own row not ready, announces it three times (about 1.2 seconds in
  // all), marks the row and returns 0 even if everyone else is ready. Later calls only check the
  // rows that have a player.
  if (ValidMajor(own) && d::PlayerSlotTable[own].ready) {
    for (const d::PlayerSlotRecord& row : d::PlayerSlotTable)
      if (row.playerNumber > 0 && !row.ready) return 0;
    return 1;
  }
  SendingRun(1);
  for (int32_t k = 0; k < 3; ++k) {
    BattleWait(200);
    QueueControl(kControlReady, 2, static_cast<float>(own));
    NetworkTick();
    Call(Store().sync);
    BattleWait(200);
  }
  SendingRun(0);
  if (ValidMajor(own)) d::PlayerSlotTable[own].ready = 1;
  return 0;
}

// ---- End ------------------------------------------------------------------------------

namespace {
// The battle scene cleared, the map's engine settings back and the temporary
// savegame reloaded.
// Every combatant took one unit from its stack when it entered; those still
// standing when the battle ends give it back, so that only the fallen are the
// battle's losses (and a cancelled battle is fought out automatically with
// the units that were there).
void ReturnLivingCombatants(int32_t province) {
  if (province < 0 || province >= d::kProvinceCount) return;
  for (int32_t i = 0; i <= cb::LastCombatantIndex && i < cb::kCombatantRows; ++i) {
    const cb::CombatantRecord& c = cb::CombatantTable[i];
    if (c.object <= 0 || c.health <= 0 || c.side < 0 || c.side > 1 || c.slot < 0 || c.slot >= d::kSlotCount) continue;
    // A stack of 10 that sent 3 combatants stands at 7; if 2 of them live it goes back to 9, a
    // loss of one. Running this twice for one battle would credit them twice.
    d::UnitSlotTable[province][c.side][c.slot].numbers += 1;
  }
}

void BackToTheMap() {
  BattleServices& s = Store();
  // The scene is cleared first, while the tables still hold the battle's object numbers; the
  // reload afterwards brings back the map's data.
  ClearBattleScene();
  GiveInputBack();

  SetSyncRate(kMapSyncRate);
  SetCameraRange(1.0f, 2000.0f);
  d::GameState = kMapGameState;
  SetTextNormal();
  SetTextOpaque();
  ShowMouse();
  ShowAllSprites();
  FogOff();
  SetSoundRange(1.5f);

  if (s.reloadTemporarySave)
    s.reloadTemporarySave();
  else
    d::LoadGame(0, 1, 1, 1, 0, 1, 1);
  Call(s.restoreMapState);
  ReturnMapSprites();
  // The reload shows the map's sprites too: what was hidden before the
  // battle (the HUD's buttons during the execution) is hidden again.
  HideMapSpritesHiddenBefore();
}
}  // namespace

void LeaveBattleWithoutResult() {
  // Unlike EndBattle this credits no survivors, writes no battle state and settles nothing, so the
  // province is not fought out from here.
  BattleModeActive() = 0;
  BackToTheMap();
}

void EndBattle() {
  BattleServices& s = Store();
  const int32_t province = BattleProvince();
  BattleModeActive() = 0;
  d::NetSyncState.battlePreparing = 1;
  if (IsHost()) {
    SendingRun(1);
    BattleWait(200);
    QueueControl(kControlBattleResult, 1, static_cast<float>(d::OrderExecutionState.battleResult));
    NetworkTick();
    Call(s.sync);
    BattleWait(200);
    SendingRun(0);
  }
  // Survivors are counted while the rows still hold their objects, which ClearBattleScene sets to
  // 0, and the corrected stacks must be in place before the battle state is written.
  ReturnLivingCombatants(province);
  WriteBattleState(province);
  BackToTheMap();

  const int32_t side = d::OrderExecutionState.battleResult;
  if (side == 0 || side == 1) {
    // Cleared before the province battle is settled, so that the result is used once and not taken
    // for the outcome of a later battle.
    d::OrderExecutionState.battleResult = -1;
    if (s.endProvinceBattle)
      s.endProvinceBattle(province, side, 1);
    else
      game::units::EndProvinceBattle(province, side, 1);
    return;
  }
  if (IsHost()) {
    SendingRun(1);
    // Any result other than side 0 or 1 means nobody won. The host repeats this message three
    // times and then has the battle fought by the province rules.
    for (int32_t k = 0; k < 3; ++k) {
      QueueControl(kControlNoResult, 1, 0.0f);
      NetworkTick();
      Call(s.sync);
      BattleWait(200);
    }
    SendingRun(0);
  }
  if (s.beginProvinceBattle)
    s.beginProvinceBattle(province);
  else
    game::units::BeginProvinceBattle(province);
}

void ClearBattleScene() {
  for (auto& column : BattleCellGrid)
    for (BattleCell& cell : column) cell = BattleCell{};
  for (sh::ShotRecord& row : sh::ShotTable) row.active = 0;

  for (int32_t o = 13; o <= 18; ++o) DeleteObjectIfThere(o);
  DeleteObjectIfThere(21);
  DeleteWithCollision(kCellProbeObject);  // the grid's probe
  for (int32_t o = 40; o <= 49; ++o) DeleteObjectIfThere(o);  // the hit marks and the tracers' mesh
  sh::ForgetTracerMesh();
  // Must give the same number as in MakeShotObjects. Bomb rows that never got an object are
  // harmless to visit, since the deletion checks for existence.
  const int32_t first = FirstShotObject();
  for (int32_t k = 0; k <= sh::LastShotIndex; ++k) {
    DeleteWithCollision(first + k);
    sh::ShotTable[k] = sh::ShotRecord{};
  }
  DeleteObjectIfThere(kMuzzleFlashObject);
  if (d::ModelTable[195].object > 0) DeleteObjectIfThere(d::ModelTable[195].object);
  for (CapturePoint& point : CapturePointTable) {
    DeleteWithCollision(point.object);
    point.object = 0;
  }
  for (int32_t o = d::ObjectNumberRanges[d::kRangeFree]; o <= d::ObjectNumberRanges[d::kRangeCounter]; ++o)
    DeleteWithCollision(o);
  // Houses stand in the building numbers, below the free range.
  for (int32_t o : BattleBuildingObjects()) DeleteWithCollision(o);
  ForgetBattleBuildingObjects();
  for (int32_t i = 0; i <= cb::LastCombatantIndex && i < cb::kCombatantRows; ++i) {
    // Both the recorded object and the number belonging to the row are deleted; where they are the
    // same, the second call finds nothing and returns.
    DeleteWithCollision(cb::CombatantTable[i].object);
    DeleteWithCollision(d::ObjectNumberRanges[d::kRangeUnits] + i);
  }
  Call(Store().deleteModelObjects);

  // Every emitter number the battle handed out, not only five per combatant.
  DeleteEmitterIfThere(26);
  DeleteEmitterIfThere(25);
  // The larger of the two ends is used: the highest number given out, or five per combatant when
  // fewer were. It has to be computed before the counter is set back below.
  const int32_t lastEmitter = std::max(LastBattleEmitterHandedOut(), kFirstEmitter + 5 * cb::LastCombatantIndex);
  for (int32_t e = kFirstEmitter; e <= lastEmitter; ++e) DeleteEmitterIfThere(e);
  cb::BattleEmitterCounter = kFirstEmitter;

  if (LightExist(kBattleLight)) DeleteLight(kBattleLight);
  DeleteObjectIfThere(kBattleSkyObject);
  int32_t lastTerrain = 0;
  for (int32_t& terrain : BattleObjectNumbers) {
    if (terrain > 0) Call(Store().deleteTerrain, terrain);
    DeleteObjectIfThere(terrain);
    lastTerrain = std::max(lastTerrain, terrain);
  }
  for (int32_t image = 3; image <= 11; ++image) DeleteImageIfThere(image);

  // New terrain numbers for the next battle and the world map.
  if (lastTerrain > 0) {
    // Numbers of this battle are not used again. If the highest terrain was 5003, the range moves
    // to 5004 and the next battle's terrains are numbered from 5005 on.
    d::ObjectNumberRanges[d::kRangeTerrain] = lastTerrain + 1;
    for (int32_t k = 0; k < kBattleObjectNumberCount; ++k) {
      BattleObjectNumbers[k] = lastTerrain + 2 + k;
      if (k < d::kExtraTerrainCount) d::ExtraTerrainNumbers[k] = BattleObjectNumbers[k];
    }
  }
  for (BattleModuleRow& row : BattleModuleTable) row.terrain = 0;
  if (MatrixExists(kGroundPlaneTerrain)) DeleteMatrix(kGroundPlaneTerrain);
  for (int32_t image : {70, 71, 72, 74, 80, 75, 76, 78, 79}) DeleteImageIfThere(image);
  for (int32_t sprite = 81; sprite <= 88; ++sprite) DeleteSpriteIfThere(sprite);
  DeleteSpriteIfThere(78);
  DeleteSpriteIfThere(79);
  DeleteSoundIfThere(kDeathCrySound);
  DeleteSoundIfThere(kGunSound);
  for (int32_t i = 0; i < cb::kCombatantRows; ++i) {
    cb::CombatantRecord& c = cb::CombatantTable[i];
    for (int32_t* sound : {&c.movementSound, &c.fireSound, &c.hitSound, &c.spareSound, &c.deathSound}) {
      // Only numbers from kFirstCloneSound upward are deleted with the row; a lower number is
      // merely forgotten, and its sound stays loaded. The object field can be zeroed here because
      // the objects were deleted above.
      if (*sound >= cb::kFirstCloneSound) DeleteSoundIfThere(*sound);
      *sound = 0;
    }
    c.object = 0;
  }
}

// ---- Cancel box --------------------------------------------------------------------------

// The box's opening time is kept in milliseconds: counted in whole seconds, an
// Escape held across a second's turn would open the box and end the battle at
// once, without the player ever choosing to.
uint8_t HandleCancelKey() {
  if (IsClient()) return 0;
  const uint32_t now = platform::Milliseconds();
  int32_t& opened = cb::BattleView.cancelBoxOpened;
  // With the box opened at 5000 ms, a key seen at 5400 is ignored and one at 6000 closes the box
  // and returns 1, the caller's sign to end the battle. The unsigned difference also holds when
  // the clock passes the signed range of the stored value.
  if (CancelBoxState() == 1 && now - static_cast<uint32_t>(opened) < 1000u) return 0;
  if (CancelBoxState() == 1) {
    CancelBoxState() = 0;
    opened = 0;
    return 1;
  }
  CancelBoxState() = 1;
  opened = static_cast<int32_t>(now);
  return 0;
}

const char* CancelBoxLine(int32_t line, int32_t language) {
  // The lines stay within the box's 300 pixels.
  static const char* const kEnglish[4] = {
      "Cancel FPS-Battle ?",
      "ESC again: the battle is fought",
      "automatically on the world map.",
      "Wait 5 seconds to fight on.",
  };
  // The umlauts are single Latin-1 bytes. A hex escape swallows every hex digit after it, so a
  // letter from a to f directly behind one would need the string to be split.
  static const char* const kGerman[4] = {
      "Ego-Shooter-Schlacht abbrechen ?",
      "ESC erneut: die Schlacht wird auf",
      "der Weltkarte automatisch gef\xfchrt.",
      "5 Sekunden warten: weiterk\xe4mpfen.",
  };
  if (line < 0 || line > 3) return "";
  return language == 1 ? kGerman[line] : kEnglish[line];
}

void DrawCancelBox() {
  if (CancelBoxState() != 1) return;
  const uint32_t now = platform::Milliseconds() / 1000u;
  int32_t& opened = cb::BattleView.cancelBoxOpened;
  // Whole seconds are compared, so the box closes between just over 4 and 5 seconds after opening:
  // opened at 10900 ms, it goes at 15000. Closing it this way leaves the battle running.
  if (now - static_cast<uint32_t>(opened) / 1000u > 4u) {
    CancelBoxState() = 0;
    opened = 0;
    return;
  }
  // The centre lies at a quarter of the screen: at 1600 by 900 that is (400, 225), and the box
  // spans 250-550 by 125-325.
  const int32_t cx = ScreenWidth() / 4, cy = ScreenHeight() / 4;
  SetInk(RGB(40, 40, 40), RGB(40, 40, 40));
  DrawBox(cx - 150, cy - 100, cx + 150, cy + 100);
  SetInk(RGB(255, 255, 255), RGB(40, 40, 40));
  DrawCenteredText(cx, cy - 50, CancelBoxLine(0, d::Language));
  DrawCenteredText(cx, cy, CancelBoxLine(1, d::Language));
  DrawCenteredText(cx, cy + 25, CancelBoxLine(2, d::Language));
  DrawCenteredText(cx, cy + 50, CancelBoxLine(3, d::Language));
}

}  // namespace game::battle3d::battle
