#pragma once
#include <cstdint>
#include <functional>

// The sea and air battle phases of the turn's execution (the choice of the
// next battle from the players' attack orders and from fleets that meet, the
// moves into the battle province, the battle box or the automatic battle),
// the strikes of bombers on city buildings in an air attack, and the
// aftermath of every province battle: the losers retreat or are destroyed one
// stack at a time, the winners of an attack take the province.
//
// The attack orders are the move orders with the attack byte (MoveOrder::
// moveDone) set; an order is in use while its orderNumber is 1 or more.
// Everything here runs on the machine that carries out the turn; peers are
// told through remote actions 101 (a stack moved), 102 (battle box), 112 (a
// stack destroyed), 113 (a strike) and 126 (battle concluded).
namespace game::units {

// What the battle phases ask of the turn engine, the computer player and the
// map. Missing members do the neutral thing named at each.
struct BattlePhaseHooks {
  // Starts the next ordered move of the nation into the province; 1 when one
  // started. Missing: 0 (nothing moves in).
  std::function<int32_t(int32_t nation, int32_t province)> executeMovesIntoProvince;
  // Puts the allied-move state of that mover (the allied nation examined and
  // whether the allies are done, the land battle's reinforcement pass) back
  // to its start when a battle is picked. Missing: nothing.
  std::function<void()> resetAllyMoves;
  // The place of the scan for fleets that meet; the land-battle phase sets it
  // to 0 on every frame. Missing: SeaEncounterCursor of this module.
  std::function<int32_t&()> seaEncounterCursor;
  // The computer player's rated strength of a nation at a province (kind 1
  // land, 2 sea and air, 3 air; reach 1 counts stacks able to reach it).
  // Missing: 0.
  std::function<int32_t(int32_t nation, int32_t province, int32_t kind, int32_t reach)> estimateStrengthAtProvince;
  // Every unit object back to full brightness. Missing: nothing.
  std::function<void()> undimAllUnitObjects;
  // The map camera follows a point. Missing: the engine's camera command.
  std::function<void(int32_t camera, float x, float y, float z, float angle, float distance, float height,
                     float smoothing, int32_t collision)>
      setCameraToFollow;
};

void SetBattlePhaseHooks(BattlePhaseHooks hooks);
const BattlePhaseHooks& CurrentBattlePhaseHooks();

// The index of the drawn air-attack order (of the attacker's row) and the
// index and nation of the drawn sea-attack order; -1 when none.
extern int32_t AirAttackOrder;
extern int32_t SeaAttackOrder[2];
// Where the next scan for fleets that meet begins (160: none left).
extern int32_t SeaEncounterCursor;

// Remote actions of these rules.
constexpr int32_t kActionStackMoved = 101;
constexpr int32_t kActionBattleBox = 102;
constexpr int32_t kActionStackDestroyed = 112;
constexpr int32_t kActionCityStrike = 113;
constexpr int32_t kActionBattleConcluded = 126;

// ---- Battle phases ------------------------------------------------------------
// One call per frame while BattleSubState is 0 in phase 53 / 52: picks a
// battle, moves the ordered stacks in one at a time, then opens the battle
// box or begins the battle; with no battle left the phase ends (the air phase
// after bringing the aircraft home).
void RunAirBattlePhase();
void RunSeaBattlePhase();
// The next battle province or -1; the attacking nation in SharedScratch word 0.
int32_t PickAirAttackProvince();
int32_t PickSeaBattleProvince();
// Aircraft that may not stay where they are land on a carrier there, retreat
// or are destroyed. One retreat or destruction a call, so that each move runs
// before the next starts: 1 while one was started (or waits for its pause),
// 0 when every aircraft may stay.
int32_t ReturnAircraftAfterAirPhase();

// ---- Strategic strikes --------------------------------------------------------
// One bomber stack of the side strikes a building of the province; 1 when the
// strikes of this step are done, 0 while it waits.
int32_t RunStrategicStrikeStep(int32_t province, int32_t side);
// The damage of a strike, taken off the holder's PP or oil; `damage` above 0
// on a network client is the host's damage, used unchanged.
int32_t StrikeCityBuilding(int32_t bomberType, int32_t province, int32_t side, int32_t slot, int32_t city,
                           int32_t building, int32_t buildingKind, int32_t damage);
// Action 113 from the host: every value checked; false (nothing happens) when refused.
bool StrikeCityBuildingFromPeer(const float values[8]);
void PlayCityStrikeEffect(int32_t province, int32_t city, int32_t building, int32_t damage, int32_t bomberType);

// ---- Aftermath ----------------------------------------------------------------
// One step of BattleSubState 3: one retreat or destruction, or the conclusion.
void RunBattleAftermath();
// Cleans the province up; the winners of an attack take it. Waits for the
// round-end pause first.
void ConcludeBattle();
// Action 126: the province and the losing side set, then the battle concluded
// at once (the host has waited the round-end pause already); false (nothing
// happens) when a value is out of range.
bool ConcludeBattleFromPeer(float province, float losingSide);
// Moves the whole stack toward the target or, failing that, destroys it.
void RetreatUnit(int32_t province, int32_t side, int32_t slot, int32_t target);
// 0 while the pacing delay runs (nothing changed), 1 when the stack was destroyed.
uint8_t DestroyUnitsInSlot(int32_t province, int32_t side, int32_t slot);
// A random reachable province the stack may enter, or -1. A stack met again
// while its destruction waits for the pacing delay keeps the province chosen
// in the wait's first frame (no new draw).
int32_t ChooseRetreatProvince(int32_t province, int32_t side, int32_t slot);
// The retreats kept for a waiting stack forgotten (a new game).
void ForgetPacedRetreat();
// Sends one stack out of a running battle: a submarine of a sea battle, or a
// ship of the entering side of a battle that began with a landing from the
// sea. 1 when a stack was sent (a network client: marked), 0 when none is left.
int32_t WithdrawFromBattle(int32_t province);
// A neighbour of `origin` weighted towards weak holders for the stack
// (battleProvince, side, slot); link kind 0 sea and sea-port links, 1 land
// links, others all. -1 when none. As for ChooseRetreatProvince, a stack
// whose destruction waits keeps the neighbour chosen in the wait's first frame.
int32_t ChooseRetreatNeighbour(int32_t origin, int32_t side, int32_t slot, int32_t linkKind, int32_t battleProvince);
// Puts a stack's plate and models at their place in a new slot of the same province.
void ReseatStack(int32_t province, int32_t side, int32_t slot);
// A stack of a battle province placed again once the reinforcements are in
// (an air stack, or units set down from their carrier): its place, its
// objects fitted on the map and shown (set down from a carrier they were
// hidden aboard), told to the peers as remote actions 128 and 108 on the host.
void PlaceStackAgain(int32_t province, int32_t side, int32_t slot);

}  // namespace game::units
