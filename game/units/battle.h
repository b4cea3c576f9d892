#pragma once
#include <cstdint>

#include "game/data/running_game.h"

// The province battle fought on the world map: set-up, the step engine that
// plays it shot by shot, hits and losses, rounds, morale and the battle end,
// the choice of shooters and targets, and the effects the player sees.
//
// The battle's names for fields of OrderExecutionState (the savegame keeps
// the record's own names):
//   AttackerUnitCount = movesStarted, AttackerLosses = battleCounterA,
//   DefenderUnitCount = battleCounterB, DefenderLosses = battleCounterC,
//   ActiveSide = attackingSide, ShotStage = shotState, ShotCounter =
//   shotValue, KillBlock = hitsValue, DodgeMarker = hitValue, LosingSide =
//   battleResult, ShipRetreatProvince = resultMarker, WithdrawalPending =
//   withdrawalPending; tallies 0-7 = RatedDefenderStrength[2],
//   RatedDefenderLosses[2], RatedAttackerStrength[2], RatedAttackerLosses[2].
// UnitTypeRecord::battleStats 0-3 = battleInAttacker, battleInDefender,
// battleOutAttacker, battleOutDefender.
namespace game::units {

// Battle phases (PhaseCode).
constexpr int32_t kLandBattle = 51;
constexpr int32_t kSeaBattle = 52;
constexpr int32_t kAirBattle = 53;

constexpr int32_t kDodged = -30000;
// A hit value above this is a data error; it is cut down so that the rolls stay bounded.
constexpr int32_t kMaxHitValue = 10000;

// Globals of the battle code.
extern int32_t LandBattlePhase;       // 1-6, 7 or more while judged
extern int32_t RoundsInLandPhase;
extern int32_t LandRoundCount;
extern int32_t CloseCombatInfantry[2];
extern uint8_t StrategicTargetPresent;
// SeaLandingBattle is game::data's: the moves into the battle set it.

// The dodge animation and the last loss live in SelectionState, where the
// map overlay animates and shows them: the battle's moveAnimation is
// animationState (2 while a dodge runs), movingObjects the plate and models
// moveMarkerObject, moveValueA, moveValueB, moveWaypoint dragX, dragY, dragZ,
// moveDistance animationValue, movingUnitType dialogUnitType; the last loss
// (orderCount on selectedPlace) is dialogAmount on dialogProvince, dialogCity
// (the side, 2 for a city) and dialogBuilding (the slot or city).
// How deep the dodging stack ducks (the battle's own scratch).
extern float DodgeDepth;
// The dodge animation and the last loss back to none.
void ClearBattleAnimation();

// Named views of the battle fields.
inline int32_t& AttackerUnitCount() { return data::OrderExecutionState.movesStarted; }
inline int32_t& AttackerLosses() { return data::OrderExecutionState.battleCounterA; }
inline int32_t& DefenderUnitCount() { return data::OrderExecutionState.battleCounterB; }
inline int32_t& DefenderLosses() { return data::OrderExecutionState.battleCounterC; }
inline int32_t& ActiveSide() { return data::OrderExecutionState.attackingSide; }
inline int32_t& ShotStage() { return data::OrderExecutionState.shotState; }
inline int32_t& ShotCounter() { return data::OrderExecutionState.shotValue; }
inline int32_t& KillBlock() { return data::OrderExecutionState.hitsValue; }
inline int32_t& DodgeMarker() { return data::OrderExecutionState.hitValue; }
inline int32_t& LosingSide() { return data::OrderExecutionState.battleResult; }
inline int32_t& ShipRetreatProvince() { return data::OrderExecutionState.resultMarker; }
inline uint8_t& WithdrawalPending() { return data::OrderExecutionState.withdrawalPending; }
inline int32_t* RatedDefenderStrength() { return &data::OrderExecutionState.tallies[0]; }
inline int32_t* RatedDefenderLosses() { return &data::OrderExecutionState.tallies[2]; }
inline int32_t* RatedAttackerStrength() { return &data::OrderExecutionState.tallies[4]; }
inline int32_t* RatedAttackerLosses() { return &data::OrderExecutionState.tallies[6]; }

// Pauses (ms) at the battle speed of the settings.
int32_t StepPause();
int32_t ReturnFirePause();
int32_t RoundEndPause();
// The side switch pause: game::data::SideSwitchPause.

// ---- Set-up ---------------------------------------------------------------------
// On the host of a network game in the execution, the begin also tells the
// clients (remote call 106 with the phase, battle sub-state 2, the province
// and the first target side and slot), which set the stacks up with
// ReadyBattleStacks as the host's set-up does.
void BeginProvinceBattle(int32_t province);
void SetUpProvinceBattle(int32_t province);
void PrepareBattleRound(int32_t province, int32_t mode);
// The set-up's share of the province's stacks: which of them fight (the
// round 0 preparation) and, for each that does, its hits below a whole unit
// left from an earlier battle dropped. The set-up runs it, and a network
// client when the host has begun a battle.
void ReadyBattleStacks(int32_t province);
constexpr int32_t kActionBattleBegun = 106;

// ---- Steps ----------------------------------------------------------------------
void RunBattleStep(int32_t province);
void FireStep(int32_t province, int32_t firingSide, int32_t firingSlot, int32_t targetSide, int32_t targetSlot);
void SetBattleTurn(float firingSide, float firingSlot, float targetSide, float targetSlot);

// ---- Hits and losses ------------------------------------------------------------
void ResolveHit(int32_t province, int32_t firingSide, int32_t firingSlot, int32_t shooterType, int32_t shooterCount,
                int32_t targetSide, int32_t targetSlot, int32_t targetType, int32_t targetCount);
int32_t GetHitValue(int32_t province, int32_t side, int32_t slot, int32_t shooterType, int32_t targetSide,
                    int32_t targetSlot, int32_t targetType, int32_t unitFlag);
int32_t WeightHitValue(int32_t value, int32_t province, int32_t firingSide, int32_t shooterSlot, int32_t targetSide,
                       int32_t targetSlot);
int32_t RollHits(int32_t province, int32_t shooterCount, int32_t hitValue, int32_t targetCount);
// Units destroyed; `leftOver` gets the damage left over.
int32_t ComputeKills(int32_t hits, int32_t divisor, int32_t targetCount, int32_t* leftOver = nullptr);
void ApplyBattleLosses(int32_t province, int32_t firingSide, int32_t firingSlot, int32_t targetSide,
                       int32_t targetSlot, int32_t shooterCount, int32_t hits, int32_t kills, int32_t leftOver);
// The same from a peer's action 112 (floats checked); false when refused.
bool ApplyBattleLossesFromPeer(int32_t province, float firingSide, float firingSlot, float targetSide,
                               float targetSlot, float shooterCount, float hits, float kills, float leftOver);
bool IsCarrierBased(int32_t province, int32_t side, int32_t slot);

// ---- Rounds, morale and the end -------------------------------------------------
void EndBattleRound(int32_t province);
int32_t AdvanceLandRound(int32_t province, int32_t side);
int32_t AdvanceLandBattlePhase(int32_t province);
int32_t CountBattleUnits(int32_t province, int32_t side, int32_t infantryOnly);
// 1 when the side gives up.
int32_t PassesMoraleCheck(int32_t province, int32_t side, int32_t strength, int32_t losses);
void EndProvinceBattle(int32_t province, int32_t losingSide, int32_t flag);
void CleanUpBattleProvince(int32_t province);
void FocusCameraOnBattle(int32_t province);

// ---- Shooters and targets -------------------------------------------------------
int32_t ChooseLandShooter(int32_t province, int32_t side);
int32_t ChooseLandTarget(int32_t province, int32_t side);
int32_t PickShooterByClass(int32_t province, int32_t side, int32_t lowest, int32_t highest);
int32_t PickTargetByClass(int32_t province, int32_t side, int32_t lowest, int32_t highest);
int32_t ChooseSeaAirShooter(int32_t province, int32_t side);
int32_t ChooseSeaAirTarget(int32_t province, int32_t side, int32_t shooterType, int32_t shooterCount);
float TargetPreference(int32_t targetClass, int32_t shooterClass);

// ---- Effects --------------------------------------------------------------------
void PlayFireEffect(int32_t object, int32_t shooterType, int32_t targetType, int32_t shooterCount);
void PlayHitEffect(int32_t object, int32_t shooterType, int32_t targetType, int32_t targetCount, int32_t hits,
                   int32_t kills);
void StopSlotEffects(int32_t province, int32_t side, int32_t slot);
// Stops the object's sound and sets its animation frame back to 0.
void StopObjectEffects(int32_t object);
bool IsOutsideFireFrames(int32_t object, int32_t unitType);
bool IsOutsideHitFrames(int32_t object, int32_t unitType);
bool IsOutsideKillFrames(int32_t object, int32_t unitType);
void PlayHitSound(int32_t object, int32_t targetType, int32_t shooterType);
void PlayKillSound(int32_t object, int32_t targetType, int32_t shooterType);
void PlayMissEffect(int32_t object, int32_t targetType, int32_t shooterType);
// One frame of the dodge animation: the distance left, or -1 at its end.
float StepAttackAnimation(int32_t plate, int32_t model, int32_t second, float x, float y, float z, float left);
// The same on the running record (moveDistance gets the result); 0 once none runs.
int32_t StepAttackAnimation();
bool PlayFireSound(int32_t object, int32_t shooterType, int32_t targetType, int32_t count);
int32_t DefaultFireSound(int32_t shooterClass, int32_t targetClass);
int32_t HitSoundFor(int32_t targetType, int32_t shooterType);
int32_t KillSoundFor(int32_t targetType, int32_t shooterType);

}  // namespace game::units
