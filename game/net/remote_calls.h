#pragma once
// Remote calls and replayed engine commands. Only the host carries out a
// turn; the steps the players are to see (moves, a battle's shots, hits and
// losses, transfers, politics, research, production, the month's start and
// end) reach the other machines as remote calls (record types 101 to 129 with
// ten float values) and are replayed here by calling the same rule with the
// same values. Engine commands (record type 100) replay single commands on
// 3D objects, particle emitters and sounds.
//
// Every value comes from a peer: floats must be finite and within 32 bits,
// and every index is checked before a table is touched or a rule is called.
// The host takes from a client only the battle-box answer (103) for the
// client's own nation; everything else comes from the host alone.
#include <cstdint>
#include <functional>
#include <string>

#include "game/net/net_records.h"

namespace game::net {

constexpr int32_t kFirstRemoteCall = 101;
constexpr int32_t kLastRemoteCall = 129;
constexpr int32_t kRemoteValueCount = 10;
constexpr int32_t kEngineArgumentCount = 8;

// The sound steps of the sound routines (copy of a template, volume,
// position, play, loop, stop, delete) as the routines number them, and as
// they travel: one numbering on the wire, 200-206 in the receiver's layout
// (the template in `object`, the new number in argument 1).
constexpr int32_t kSoundStepFirst = 25, kSoundStepLast = 31;
constexpr int32_t kSoundCommandFirst = 200, kSoundCommandLast = 206;

// The window modes a peer may set: none, the battle boxes, the research report.
constexpr int32_t kBattleBoxFirstMode = 10001, kBattleBoxLastMode = 10003;
constexpr int32_t kResearchReportMode = 11001;
constexpr int32_t kPoliticsReportMode = 11002;
constexpr int32_t kReportPicture = 100;   // image and picture number of the report box
constexpr int32_t kWarSpeechSound = 28;

// The rules the handlers replay, in the modules that own them. An empty
// member does nothing (and answers 0 or -1 where it answers).
struct RemoteCallHooks {
  // 101, 114: the stack mover; 0 when the move cannot be made.
  std::function<int32_t(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count, int32_t target,
                        int32_t carrierSide, int32_t carrierSlot, int32_t record, int32_t keepTarget)>
      moveStackAlongPath;
  std::function<void()> buildPhaseTitleText;
  // 102, 112: the map camera turned to an object.
  std::function<void(int32_t camera, int32_t object)> viewObjectForPhase;
  // 105: the shot animation of the strategic map (state, three objects, way point, progress).
  std::function<void(int32_t state, int32_t object, int32_t second, int32_t third, float x, float y, float z,
                     float progress)>
      setShotAnimation;
  // 128: the shot animation's object and its flag byte.
  std::function<void(int32_t object, int32_t flag)> setShotAnimationObject;
  // 108: a marker seated on an object.
  std::function<void(int32_t object, int32_t marker, int32_t slot, int32_t mode)> placeMarkerOnObject;
  // 109
  std::function<void(int32_t province, int32_t holder, int32_t events)> changeProvinceOwner;
  // 110, 111
  std::function<void(int32_t object, int32_t shooterType, int32_t targetType, int32_t shooterCount)> playFireEffect;
  std::function<void(int32_t object, int32_t shooterType, int32_t targetType, int32_t targetCount, int32_t hits,
                     int32_t kills)>
      playHitEffect;
  // 112
  std::function<void(int32_t province, int32_t firingSide, int32_t firingSlot, int32_t targetSide, int32_t targetSlot,
                     int32_t shooterCount, int32_t hits, int32_t kills, int32_t leftOver)>
      applyBattleLosses;
  // 113
  std::function<void(int32_t bomberType, int32_t province, int32_t side, int32_t slot, int32_t city, int32_t building,
                     int32_t buildingKind, int32_t damage)>
      strikeCityBuilding;
  // 115, 118, 119: the nation joins a side; the city whose badge the camera shows, or -1.
  std::function<int32_t(int32_t nation, int32_t side, int32_t instigator)> joinSide;
  std::function<void()> formatPoliticsEventText;
  // 116, 117
  std::function<void(int32_t province, int32_t side, int32_t slot, int32_t nation, int32_t count, int32_t asOrder)>
      transferUnits;
  std::function<int32_t(int32_t city, int32_t asOrder)> transferProvince;
  // 118, 119: the map camera above a position.
  std::function<void(int32_t camera, float x, float y, float z, float distance, float height)> viewPositionFromAbove;
  // 103
  std::function<void(int32_t first)> startPendingBattle;
  // 121, 122
  std::function<void()> advanceProductionQueue;
  std::function<void(int32_t nation, int32_t count, int32_t building, int32_t city, int32_t unitType, int32_t cost,
                     int32_t orderedCount)>
      buyUnits;
  // 123 (empty: the income module's PayMaintenance)
  std::function<void()> payMaintenance;
  // 124
  std::function<void()> beginOrderExecution;
  // 106 with battle sub-state 2: the host has begun a battle in the
  // province; the stacks are set up for it as the host's set-up sets them up
  // (which fight, and their hits left from an earlier battle dropped).
  std::function<void(int32_t province)> readyBattleStacks;
  // 125, 126, 129
  std::function<void(int32_t province)> cleanUpBattleProvince;
  // 126: the battle concluded at once, without the pause the host waited
  // before it sent the call (a client has no later step that would conclude
  // it); false when the values name no battle's end.
  std::function<bool(float province, float losingSide)> concludeBattle;
  std::function<void(float firingSide, float firingSlot, float targetSide, float targetSlot)> setBattleTurn;
  // 128
  std::function<void(int32_t nation, int32_t count, int32_t plate, int32_t unitType, int32_t model,
                     int32_t secondModel, int32_t province, int32_t side, int32_t carriedBy)>
      fitUnitObjectOnMap;
  // 126 on a client inside a first-person battle: the battle's own end before
  // the strategic map takes over (GameState 1).
  std::function<void()> leaveFirstPersonBattle;
  // The data folder's report picture loaded into image 100 (empty: LoadImage).
  std::function<void(const std::string& path)> loadReportPicture;
};
RemoteCallHooks& RemoteHooks();

// The reader's handler of types 101-999: reads the record's type and its ten
// values at the position of the block and replays the call as sent by the
// reader's current sender. Types outside 101-129 do nothing.
void DispatchRemoteCall(int32_t block, int32_t position);
// The same on values already read, as sent by `sender`. True when the call
// was taken (or is one that does nothing); false when it was refused
// (reported, nothing changed, the sender dropped).
bool DispatchRemoteValues(int32_t type, const float values[kRemoteValueCount], const NetSender& sender);
// The reason a call from this sender is refused, empty when it is taken
// (checked before anything changes).
std::string CheckRemoteCall(int32_t type, const float values[kRemoteValueCount], const NetSender& sender);

// The reader's handler of type 100.
void ApplyEngineCommand(int32_t block, int32_t position);
// The same on values already read. True when the command was carried out.
bool ApplyEngineCommandValues(int32_t object, int32_t command, const float arguments[kEngineArgumentCount]);
// An object number a peer may name: from the first unit object up to the last
// number handed out, below the world-map terrain.
bool RemoteObjectInRange(int32_t object);

// The remote calls of a stack's move: 101 (a battle's) and 114 (the
// movement phase's).
constexpr int32_t kRemoteBattleMove = 101, kRemotePhaseMove = 114;
// On the host, before a move's remote call is queued: the attack orders the
// client's replay of the move reads to choose its slot (SendMoveTargets, of
// the moving stack the call's values name and of the province where the
// running move places the units, else of the call's target). Other calls
// send nothing.
void SendTargetsBeforeMove(int32_t type, const float* values);

// The network side of SendGameAction and SendGameActionEx: one remote-call
// record queued for the addressee (0 every machine).
void QueueGameAction(int32_t addressee, int32_t type, const float (&values)[kRemoteValueCount]);
// One step of the sound routines for the peers (command 25-31 with the
// routines' layout; SendNetEngineCommand turns it into 200-206).
void SendSoundStep(int32_t step, int32_t sound, int32_t value, float x, float y, float z);
// The wire form of a sound routine's command: 25-31 become 200-206 with the
// template moved into `object` and the new number into argument 1. Other
// commands stay as they are.
void MapSoundCommand(int32_t& command, int32_t& object, float arguments[kEngineArgumentCount]);

}  // namespace game::net
