#pragma once
#include <cstdint>
#include <functional>

#include "game/data/weapon_profile.h"

// The combatants of the first-person battle: every soldier, gun, vehicle and
// aircraft on the field is one row of CombatantTable, tied to one 3D object
// (the first unit object number plus the row) and to one unit stack of the
// battle province. This module keeps the table, brings combatants in and takes
// them out, and drives the computer's soldiers, guns and vehicles each frame.
//
// The battlefield (terrain, modules, capture points, cell grid, paths), the
// shots and aircraft, and the network records are other parts of the battle;
// they are reached through CombatantHooks, whose empty members do the least:
// a flat field at height 0 over the default battle area, no capture points,
// no paths, no shots, a single machine.
namespace game::battle3d::combatants {

constexpr int32_t kCombatantRows = 68;
constexpr float kParked = -50000.0f;
constexpr int32_t kPathSlots = 30;
constexpr int32_t kFirstCloneSound = 100;
constexpr int32_t kNoFreeSound = 1000;
constexpr int32_t kFirstBattleEmitter = 50;
constexpr int32_t kViewWeaponObject = 13;
constexpr int32_t kStaminaFull = 960;

enum CombatantState : int32_t {
  kStand = 0,
  kSearch = 1,
  kMove = 2,
  kFire = 3,
  kHit = 4,
  kDead = 5,
};

struct ImpactEffect {
  int32_t emitter = 0;
  int32_t countdown = 0;  // frames
  int32_t strength = 0;
};

struct CombatantRecord {
  int32_t nation = -1;      // the nation it was spawned for (a respawn is for this nation)
  int32_t unitNation = 0;   // the stack's nation; its tendency decides capture and goal rules
  int32_t slot = -1;
  int32_t side = -1;
  int32_t unitType = -1;
  int32_t model = 0;
  uint8_t active = 0;
  int32_t flightFrames = 0;
  int32_t ownerPlayerId = 0;  // platform id of the machine that steers it, 0 none
  uint8_t remoteUpdate = 0;   // a peer moved it: the computer step skips one frame
  int32_t damageToReport = 0;
  int32_t weaponIndex = 0;
  int32_t reloadFrames = 0;
  int32_t reloadCountdown = 1;
  int32_t shotSpeed = 0;
  int32_t range = 0;
  float spread = 0.0f;
  int32_t ammunition = 0;
  int32_t magazines = 0;
  int32_t lookUpLimit = 0;
  int32_t lookDownLimit = 0;
  int32_t health = 0;
  float speed = 0.0f;  // distance per frame
  int32_t deathFrames = 0;
  int32_t object = 0;  // 0 (or less): the row is free
  int32_t movementSound = 0, fireSound = 0, hitSound = 0, spareSound = 0, deathSound = 0;
  int32_t targetIndex = -1;  // -1 also for a target that is no combatant
  int32_t targetObject = 0;
  int32_t state = kStand;
  int32_t pendingDamage = 0;
  int32_t missCount = 0;
  float approachDistance = 0.0f;
  int32_t goalKind = 0;  // 4 crosses to the enemy edge; aircraft 1-3
  uint8_t hitFlag = 0, stateInitialised = 0, walking = 0, running = 0, aiming = 0, firing = 0, hitReaction = 0,
          dying = 0;
  int32_t runCountdown = 0;
  int32_t stamina = 0;
  int32_t aimCountdown = 0;
  int32_t hitCountdown = 0;
  int32_t climbCountdown = 0;
  int32_t evadeCountdown = 0;
  float evadeDirection = 0.0f;  // -1 left, +1 right
  int32_t pathSlot = -1;
  int32_t pathStep = -1;
  int32_t smokeEmitter = 0;
  int32_t bloodEmitter = 0;
  float goalX = kParked, goalY = kParked, goalZ = kParked;  // goal x below the area's x minimum: no goal
  ImpactEffect impacts[3];
  int32_t animFirst = 0, animLast = 0, animFrame = 0;
  int32_t animSpeed = 0;        // hundredths of a frame per battle frame
  int32_t animAccumulator = 0;  // hundredths
  uint8_t animLooping = 0, animOnce = 0;
};

extern CombatantRecord CombatantTable[kCombatantRows];
extern int32_t LastCombatantIndex;  // the battle start sets 67
extern int32_t OwnCombatantIndex;   // the local player's combatant, -1 none
extern int32_t BattleEmitterCounter;  // the battle start sets 50
extern int32_t NearBuildingModel;     // set by CheckCombatantCollision, -1 none
extern int32_t HitObjectModel;        // set by CheckCombatantCollision, -1 none

// Values of the battle's start, frame and player view that the combatants
// read and write.
struct BattleViewState {
  uint8_t battleModeActive = 0;   // 1 from the first frame past the network wait until the end
  uint8_t battleEndRequested = 0;
  uint8_t battleStartSignal = 0;  // network game: the host announced the start
  int32_t frameCounter = 0;       // battle frames; back to 1 at 1920; kept across battles
  int32_t startTime = 0;          // clock seconds of the first battle frame
  int32_t cancelBoxState = 0;     // 1 while the cancel box shows
  int32_t cancelBoxOpened = 0;    // clock milliseconds when it opened
  float eyeHeight = 0.0f;
  float viewYaw = 0.0f, viewPitch = 0.0f;
  float headBob[2] = {0.0f, 0.0f};
};
extern BattleViewState BattleView;

// ---- The battlefield and the other parts of the battle ----------------------

struct AreaBounds {
  float xMin = 0.0f, xMax = 0.0f, zMin = 0.0f, zMax = 0.0f;
};

struct CapturePointInfo {
  int32_t ownerNation = -1;  // -1 none
  int32_t counter = 0;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// One cell of the battle cell grid (384 x 128 cells): four ground slots with
// their models and flag bytes, and the cell's path cost.
constexpr int32_t kGridCellsX = 384;
constexpr int32_t kGridCellsZ = 128;
struct GridSlot {
  int32_t object = 0;
  int32_t model = -1;
  uint8_t flag = 0;
};
struct GridCell {
  GridSlot ground[4];
  int32_t cost = 0;
};

struct CombatantHooks {
  // The battle area's bounds; empty: 0..768 x 0..256.
  std::function<AreaBounds()> battleArea;
  // The bounds of the battle module on terrain slot `slot` (1-3); empty: the battle area.
  std::function<AreaBounds(int32_t slot)> moduleBounds;
  // Ground height of terrain slot `slot` at (x, z); empty: 0.
  std::function<float(int32_t slot, float x, float z)> terrainHeight;
  // Ground height of the battle module under (x, z); empty: 0.
  std::function<float(float x, float z)> groundHeightAt;
  // The terrains' ground base height; empty: 0.
  std::function<float()> groundBaseHeight;
  // Capture point 0-2; empty: no point (owner -1).
  std::function<CapturePointInfo(int32_t point)> capturePoint;
  // A grid path from the combatant to (x, z) into its path slot; 1 on success; empty: 0.
  std::function<uint8_t(int32_t index, float x, float z)> planPathTo;
  // Steps of a path slot: the count and the point of a step; empty: none.
  std::function<int32_t(int32_t pathSlot)> pathStepCount;
  std::function<void(int32_t pathSlot, int32_t step, float& x, float& z)> pathStep;
  // -1 none, 0-2 a capture point it now has a path to, 4 or more an object to attack; empty: -1.
  std::function<int32_t(int32_t index)> chooseTargetCapturePoint;
  // Tilts a vehicle to the ground slope; empty: nothing.
  std::function<void(int32_t index, float step)> tiltToGround;
  // The grid cell (cx, cz), null when there is no grid; empty: no grid.
  std::function<GridCell*(int32_t cx, int32_t cz)> gridCell;
  // As gridCell, but null for a cell without objects (nothing there to test
  // or change); the contact walk uses it when set.
  std::function<GridCell*(int32_t cx, int32_t cz)> occupiedGridCell;
  // False when no cell of the 3 x 3 block around (cx, cz) holds an object:
  // the contact walk has nothing to test or change there and is passed over
  // as a whole (one question for the block instead of one for each cell).
  std::function<bool(int32_t cx, int32_t cz)> blockOccupied;
  // The cell of a world position; empty: 2 units a cell from the area's corner.
  std::function<void(float x, float z, int32_t& cx, int32_t& cz)> worldToCell;
  // A computer combatant's firing step and an aircraft's step; empty: nothing.
  std::function<void(int32_t index)> computerFireStep;
  std::function<void(int32_t index)> stepAircraft;
  // Makes combatant object `object` from master `master` on terrain slot `slot`
  // at (x, y, z) turned to `heading`, scaled by `scale` (uniform, percent);
  // empty: a copy of the master placed so.
  std::function<void(int32_t object, int32_t master, int32_t model, int32_t slot, float x, float y, float z,
                     float heading, float scale)>
      createUnitObject;
  // Network: the platform id of a nation's player (empty: 0); a control record
  // queued for sending; the guaranteed-delivery and sending switches; the
  // pause after a queued spawn (network tick, loading screen or sync).
  std::function<int32_t(int32_t nation)> playerPlatformId;
  std::function<void(int32_t control, int32_t field, float value)> queueControl;
  std::function<void(uint8_t on)> setGuaranteedDelivery;
  std::function<void(uint8_t on)> setSending;
  std::function<void()> spawnNetworkPause;
};

CombatantHooks& Hooks();
// Installs hooks; {} restores the defaults.
void SetCombatantHooks(CombatantHooks hooks);

// ---- The table ----------------------------------------------------------------

void ResetCombatant(int32_t index);
// The first free row the nation may take (in a network game, reserved for its player); -1 none.
int32_t FindFreeCombatantIndex(int32_t nation);

struct SpawnPointChoice {
  uint8_t found = 0;
  int32_t point = -1;
  float x = kParked, y = kParked, z = kParked;
};
// Where a unit of the stack enters; without a point and any live combatant of
// `side` that side loses the battle.
SpawnPointChoice ChooseSpawnPoint(int32_t nation, int32_t province, int32_t side, int32_t slot);

void InitCombatantRecord(int32_t province, int32_t side, int32_t slot, int32_t index, int32_t nation,
                         int32_t unitType, int32_t object, int32_t model, int32_t weaponIndex, int32_t aimAt);
// The weapon factor of a profile against the averages; 0 when a divisor is 0.
float WeaponFactor(const data::WeaponProfile& profile, const data::AverageWeaponValuesRecord& means);
// Source sound numbers of the five clones (movement 0 when none).
struct CombatantSoundSources {
  int32_t movement = 0, fire = 0, hit = 0, spare = 0, death = 0;
};
CombatantSoundSources CombatantSoundSourcesFor(int32_t unitType);
void MakeCombatantSounds(int32_t index, int32_t unitType);
// The first sound number 100-999 not in use; 1000 when all are.
int32_t FindFreeSoundNumber();
int32_t NextBattleEmitterNumber();
void MakeMuzzleSmokeEmitter(int32_t index);
void MakeBloodEmitter(int32_t index);
void MakeImpactEmitters(int32_t index);

// The row, or -1 when none was made. x = y = z = 0 lets the spawn choose the place.
int32_t SpawnCombatant(int32_t nation, int32_t province, int32_t side, int32_t slot, uint8_t own, int32_t aimAt,
                       int32_t index, int32_t spawnPoint, float x, float y, float z);
// The same from a peer's control record: refused (-1) unless every value is in range.
int32_t SpawnCombatantFromPeer(const float values[10]);
uint8_t SpawnRandomCombatant(int32_t province, int32_t nation, uint8_t own);
void BringAirReinforcements(int32_t province);
void RemoveCombatant(int32_t index);

// ---- Computer behaviour -----------------------------------------------------------

void StepComputerCombatants();
void StepComputerCombatant(int32_t index);
void CombatantStand(int32_t index);
void CombatantSearch(int32_t index);
void CombatantMove(int32_t index);
void CombatantFire(int32_t index);
void CombatantHit(int32_t index);
void CombatantDead(int32_t index);

void PlayLoopAnimation(int32_t index, int32_t first, int32_t last);
void PlayAnimationOnce(int32_t index, int32_t first, int32_t last);
void StepAnimation(int32_t index);
void StopCombatantAnimation(int32_t index);

// -1, 0 or +1: the way to turn (2 degrees a frame) toward (x, y, z) plus the offset.
int32_t TurnTowards(int32_t object, float x, float y, float z, float headingOffset);
void AdvanceToEnemyEdge(int32_t index);

// The object that `object` touches (combatants, then world objects of the
// grid around it), or 0. With a unit type the cells of touched objects get
// path costs for it.
int32_t CheckCombatantCollision(int32_t object, uint8_t nearTest, int32_t unitType);
int32_t FindCollidingCombatant(int32_t object, uint8_t nearTest);
// The contact walk over the combatants passes over those whose bounding
// sphere (kept between calls while no combatant's collision record changes)
// the object's cannot reach. Off: every combatant is tested as before.
void SetCombatantBroadPhase(bool on);
// While held, the contact walk takes the rows' objects as the ones it last
// checked (their collision records are still watched): a caller that gives
// no row another object meanwhile (the shots' step) spares every probe that
// check. Holding checks them once.
void HoldCombatantRows(bool hold);
// Slides the mover past a building; the slide's value (0 or more) or -1.
// The resulting position goes to SlideResult.
int32_t SlideCombatant(int32_t hit, int32_t mover, float x0, float y0, float z0, float step, int32_t climb);
struct Position3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};
extern Position3 SlideResult;
// Height of whatever lies below (or just above) the object; base height - 1000 when nothing.
float GetGroundHeightBelowObject(int32_t object, int32_t other);

// Raw 15-bit value of the rules' generator.
int32_t RawRandom();
// Whether the combatant's class is 30-49.
bool IsAircraftClass(int32_t unitClass);
int32_t CombatantClass(int32_t index);
bool IsInsideBattleArea(float x, float z, float margin);

}  // namespace game::battle3d::combatants
