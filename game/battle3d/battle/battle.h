#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// The spine of the first-person battle: the switch from the strategic game
// into game state 3 (StartBattle), one battle frame (RunBattleFrame) and the
// way back with a result (EndBattle), the cancel box, the readiness of the
// network players and the battle state file that carries the battle across
// the reload of the strategic game.
//
// The battle's own frame values (start signal, frame counter, start time,
// cancel box) live in the combatants' BattleView. The engine's objects,
// images, sounds and sprites are made and deleted through the engine's
// commands (the null device runs them headless); the game around the battle
// (savegame, map scene, loading screen, province battle, network) is reached
// through BattleServices, whose empty members do the least.
namespace game::battle3d::battle {

constexpr int32_t kBattleGameState = 3;
constexpr int32_t kMapGameState = 1;
constexpr int32_t kBattleSyncRate = 32;
constexpr int32_t kMapSyncRate = 16;
constexpr int32_t kCaptureStepFrames = 96;
constexpr int32_t kReinforcementFrames = 1920;
constexpr int32_t kLastCombatant = 67;
constexpr int32_t kFirstEmitter = 50;
constexpr int32_t kMuzzleFlashObject = 24;
constexpr int32_t kBattleSkyObject = 12;
constexpr int32_t kMapSkyObject = 11;
constexpr int32_t kBattleLight = 1;
constexpr int32_t kGroundPlaneTerrain = 25;
constexpr int32_t kCellProbeObject = 26;  // the cell grid's collision probe
constexpr int32_t kGunSound = 40, kDeathCrySound = 41;
constexpr int32_t kLoadingMusic = 1000;

// Control records of the battle (the value goes in the record's float).
constexpr int32_t kControlBattleResult = 1005;
constexpr int32_t kControlNoResult = 1006;
constexpr int32_t kControlReady = 1009;
constexpr int32_t kControlBattleStart = 1010;
constexpr int32_t kControlOwnCombatant = 1011;

constexpr const char* kBattleStateFile = "saves\\temp\\battle.sav";

struct BattleServices {
  // ---- The strategic game around the battle -----------------------------------
  // The loading screen (release: its images freed; music: with the loading music).
  std::function<void(int32_t release, int32_t music)> showLoadingScreen;
  // The temporary savegame written before the battle (empty: the savegame writer).
  std::function<bool()> writeTemporarySave;
  // The temporary savegame loaded back after the battle (empty: LoadGame as after a battle).
  std::function<void()> reloadTemporarySave;
  // The world-map scene deleted, buildings and units included.
  std::function<void()> resetMapScene;
  // The battlefield of the province: generation, terrain, world objects,
  // radar sprites, grid, path slots and costs (empty: the battlefield module's steps).
  std::function<void(int32_t province)> buildBattlefield;
  // The unit models a stack of the province needs (the model and the combined model).
  std::function<void(int32_t unitType)> prepareUnitModels;
  // A terrain's heights and buffers released with its object (a terrain
  // number whose record stays cannot be set up again; empty: the object only).
  std::function<void(int32_t terrain)> deleteTerrain;
  // Every model object of the map scene deleted.
  std::function<void()> deleteModelObjects;
  // The province battle's statistics; its end with a beaten side; its automatic run.
  std::function<void(int32_t province)> setUpProvinceBattle;
  std::function<void(int32_t province, int32_t side, int32_t flag)> endProvinceBattle;
  std::function<void(int32_t province)> beginProvinceBattle;
  // The strategic map's state after the battle: no window, map input on, the
  // camera not following, the map's sky.
  std::function<void()> restoreMapState;
  // The snow emitter turned with the camera.
  std::function<void()> turnSnowEmitter;

  // ---- Engine pacing and the network ----------------------------------------------
  std::function<void()> sync;           // one engine sync (empty: none)
  std::function<void()> pumpEvents;     // window events while waiting
  std::function<void()> networkTick;    // empty: the battle's network tick
  // A control record queued (addressee 0: everybody).
  std::function<void(int32_t control, int32_t field, float value, int32_t addressee)> queueControl;
};
BattleServices& Services();
// Installs services; {} restores the defaults.
void SetBattleServices(BattleServices services);

// ---- Battle-wide values (the rest live in the combatants' BattleView) --------------
// 0 from the start until the first frame past the network wait, then 1 until the end.
uint8_t& BattleModeActive();
uint8_t& BattleEndRequested();
uint8_t& BattleStartSignal();
int32_t& BattleFrameCounter();
int32_t& BattleStartTime();
int32_t& CancelBoxState();

// Waits `ms` on the injectable clock, pumping window events and, in a network
// game, the network tick.
void BattleWait(int32_t ms);

// ---- Start, frame, end -------------------------------------------------------------
void StartBattle(int32_t province, int32_t attacker, int32_t defender, int32_t joining);
void LoadBattleMedia(int32_t province, int32_t joining);
// A client's start on the host's start-battle control: the province 0-159 and
// the nations 0-39 are values from a peer, checked (finite, whole, in range)
// before the battle starts as a joining one; false (nothing started) otherwise.
bool StartBattleFromHost(float province, float attacker, float defender);
int32_t RunBattleFrame();
void EndBattle();
// A client's own end when the host has concluded the battle: the battle scene
// cleared and the temporary savegame reloaded as EndBattle does, without a
// result sent, a state file written or a province battle begun or ended.
void LeaveBattleWithoutResult();
void ClearBattleScene();
uint8_t AllPlayersReady();
uint8_t HandleCancelKey();
void DrawCancelBox();
// The cancel box's four lines (0 title, 1-3 the text) in the language.
const char* CancelBoxLine(int32_t line, int32_t language);

// Every particle-emitter number the battle handed out (from 50 up to the
// combatants' emitter counter).
int32_t LastBattleEmitterHandedOut();

// The province the battle is fought in, the beaten side (0 or 1; any other value: none).
int32_t BattleProvince();

// ---- The battle state file ----------------------------------------------------------
struct BattleStatePlayer {
  int32_t control = 0;
  int32_t ready = 0;
  int32_t latency = 0;
  int32_t fourth = 0;
  int32_t platformId = 0;
  int32_t playerNumber = 0;
};

// The file's bytes for the province as they stand now.
std::vector<uint8_t> BattleStateBytes(int32_t province);
// Writes "saves\temp\battle.sav" through replace-write; false (the old file
// kept whole) when the write failed.
bool WriteBattleState(int32_t province);

enum class BattleStateResult {
  kApplied,        // read whole and applied
  kMissing,        // no file: nothing changed
  kVersionIgnored, // an older version: nothing changed
  kRefused,        // short, corrupt or out of range: nothing changed (reported)
};
// Reads the file whole, checks it (version, tags, nations 0-9, player
// controls, the province 0-159 and its block) and applies all of it, or
// nothing.
BattleStateResult ReadBattleState(int32_t province);
BattleStateResult ReadBattleStateBytes(const std::vector<uint8_t>& bytes, int32_t province);
// Whether a version is read: 1.3.3 and later with build 37 or later.
bool BattleStateVersionAccepted(int32_t major, int32_t minor, int32_t revision, int32_t build);

// ---- The cell grid seen by the combatants -----------------------------------------------
// Writes back what the combatants changed on the last grid cell they were
// given (the combatants' cell view is a copy of the battlefield's cell).
void FlushCombatantCell();
// Installs the combatants', shots' and player's hooks onto the battlefield
// and this module (what the program and a headless battle both use).
void ConnectBattleModules();

}  // namespace game::battle3d::battle
