#pragma once
#include <cstdint>
#include <functional>

// The battle's own network records: each machine replicates the combatants
// it steers (battle record 2000, codes 1-16), single fields of a combatant
// (category 32), and the network tick inside the battle.
//
// Every value a peer sends is checked before it touches the combatant table:
// a record for a row outside the table, a state outside 0-5, a target index
// outside -1..67, a target object that is no battle object, a negative damage
// or a position that is not a number is dropped whole.
namespace game::battle3d {

constexpr int32_t kBattleRecordType = 2000;
constexpr int32_t kCombatantFieldCategory = 32;
constexpr int32_t kBattleRecordCodes = 16;

// Field codes of the battle record.
enum BattleRecordCode : int32_t {
  kCodeState = 1,
  kCodePositionX = 2,
  kCodePositionY = 3,
  kCodePositionZ = 4,
  kCodeAngleX = 5,
  kCodeAngleY = 6,
  kCodeAngleZ = 7,
  kCodeTargetIndex = 8,
  kCodeGoalX = 9,
  kCodeGoalY = 10,
  kCodeGoalZ = 11,
  kCodeAmmunition = 12,
  kCodeReloadCountdown = 13,
  kCodeDamageToReport = 14,
  kCodeDeathFrames = 15,
  kCodeHealth = 16,
};

// Field codes of category 32.
enum CombatantFieldCode : int32_t {
  kFieldOwner = 6,
  kFieldTargetIndex = 18,
  kFieldTargetObject = 19,
  kFieldPendingDamage = 21,
  kFieldHitFlag = 22,
};

// Control records the battle sends.
enum BattleControl : int32_t {
  kControlObjectsPlaced = 1000,
  kControlModulePicture = 1001,
  kControlWorldObject = 1002,
  kControlBeatenSide = 1005,
  kControlBattleOver = 1006,
  kControlNationReady = 1009,
  kControlBattleStart = 1010,
  kControlCombatantOwner = 1011,
  kControlBuildBattlefield = 1012,
  kControlCapturePointOwner = 1015,
};

// What a peer last sent of a combatant's position and angles: the object is
// placed when the z value arrives and turned when the z angle does.
struct ReceivedCombatantPose {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float angleX = 0.0f, angleY = 0.0f, angleZ = 0.0f;
  uint8_t soundLooping = 0;  // the movement sound was set looping by a peer's state
};
const ReceivedCombatantPose& ReceivedPose(int32_t combatant);
// Forgets every received pose (the battle's start).
void ResetReceivedPoses();

// The network and the waits as the records use them; empty members go to the
// game's network module (SendNetRecord, RunNetTick, NetWait) and the engine's Sync.
struct BattleRecordHooks {
  std::function<void(int32_t addressee, int32_t type, int32_t index, int32_t sub1, int32_t sub2, int32_t field,
                     int32_t integer, float real, const char* text)>
      sendRecord;
  std::function<void()> runNetTick;
  std::function<void(int32_t ms)> wait;
  std::function<void()> sync;
  // The ground height of the module under (x, z); empty: the shots' ground height.
  std::function<float(float x, float z)> groundHeight;
};
BattleRecordHooks& RecordHooks();
// Installs hooks; {} restores the defaults.
void SetBattleRecordHooks(BattleRecordHooks hooks);

void BattleNetTick();
void SendCombatantPositions();
void ApplyBattleRecord(int32_t type, int32_t combatant, int32_t code, int32_t integer, float real, const char* text);
void ApplyCombatantField(int32_t combatant, int32_t code, int32_t integer);
int32_t AnimationNearlyDone(int32_t combatant);
void AssignCombatantOwners();

// Hands the game's network reader and tick the battle's parts: the apply of
// battle records, the owner of a combatant (whose machine may send its
// records), whether a battle runs, and the send of the own combatants'
// positions. Category 32 arrives with the state categories: their handler
// passes it to ApplyCombatantField.
void WireBattleRecords();

// The platform id of this machine's player (its nation's PlayerSlotTable row); 0 none.
int32_t OwnPlatformId();
// An object number a peer may name as a target: 0, a combatant's object or a
// battle world object.
bool IsBattleTargetObject(int32_t object);

// ---- Control records the battle sends ------------------------------------------
void SendObjectsPlaced();                                   // 1000
void SendBeatenSide(int32_t side);                          // 1005
void SendBattleOverWithoutResult();                         // 1006, field 1, three times
void SendNationReady(int32_t nation);                       // 1009, three times
void SendBattleStart();                                     // 1010, three times 1 s apart
void SendCombatantOwner(int32_t addressee, int32_t nation, int32_t combatant);  // 1011
void SendBuildBattlefield();                                // 1012
void SendCapturePointOwner(int32_t point, int32_t owner);   // 1015, two records

}  // namespace game::battle3d
