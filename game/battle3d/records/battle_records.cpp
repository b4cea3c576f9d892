/*
 * Keeps combatants in step between the machines of a network battle. SendCombatantPositions writes
 * a run of records for each combatant this machine owns; on the other side ApplyBattleRecord
 * stores them in CombatantTable and g_poses, and ApplyState turns a received state into animation,
 * sound and smoke. Positions and angles arrive one axis per record and reach the object only with
 * the z axis, so the order of sending matters. WireBattleRecords must have installed the callbacks
 * before the network layer can reach this code. AssignCombatantOwners shares out the rows, and the
 * small Send functions carry the control messages around a battle.
 */
#include "game/battle3d/records/battle_records.h"

#include <cmath>
#include <utility>

#include "engine/commands/core.h"
#include "engine/commands/object3d.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/world_objects.h"
#include "game/battle3d/shots/shots.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/net_tables.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/net/net_records.h"
#include "game/net/net_tick.h"

namespace game::battle3d {

namespace cb = combatants;
namespace d = game::data;

namespace {

// A local static is built on first use, so the hooks are ready even if another file's static
// initialisation asks for them.
BattleRecordHooks& HookStore() {
  static BattleRecordHooks hooks;
  return hooks;
}

// One pose per CombatantTable row, under the same index; it gathers the axes until the z record
// arrives.
ReceivedCombatantPose g_poses[cb::kCombatantRows];

constexpr int32_t kSmokeImage = 68;
constexpr int32_t kWreckImage = 74;

// LastCombatantIndex is inclusive. The table size is checked as well, since row numbers also come
// from other machines.
bool ValidCombatantRow(int32_t i) { return i >= 0 && i <= cb::LastCombatantIndex && i < cb::kCombatantRows; }
bool RecordObjectThere(int32_t object) { return object > 0 && ObjectExist(object); }

const d::ModelRecord* ModelOf(const cb::CombatantRecord& c) {
  return c.model >= 0 && c.model < d::kModelCount ? &d::ModelTable[c.model] : nullptr;
}
const d::UnitTypeRecord* UnitTypeOfCombatant(const cb::CombatantRecord& c) {
  return c.unitType >= 0 && c.unitType < d::kUnitTypeCount ? &d::UnitTypeTable[c.unitType] : nullptr;
}

// Both ends belong to the range; with last below first no frame matches.
bool Within(int32_t f, int32_t first, int32_t last) { return f >= first && f <= last; }

// The single way out for records here: a set sendRecord hook replaces the network call entirely.
// The text field is always empty.
void Send(int32_t addressee, int32_t type, int32_t index, int32_t sub1, int32_t sub2, int32_t field, int32_t integer,
          float real) {
  BattleRecordHooks& h = RecordHooks();
  if (h.sendRecord)
    h.sendRecord(addressee, type, index, sub1, sub2, field, integer, real, "");
  else
    net::SendNetRecord(addressee, type, index, sub1, sub2, field, integer, real, "");
}

void WaitForRecords(int32_t ms) {
  if (RecordHooks().wait)
    RecordHooks().wait(ms);
  else
    net::NetWait(ms);
}

void SyncFrame() {
  if (RecordHooks().sync)
    RecordHooks().sync();
  else
    Sync();
}

float RecordGroundAt(float x, float z) {
  if (RecordHooks().groundHeight) return RecordHooks().groundHeight(x, z);
  return shots::GroundHeightAt(x, z);
}

// The nation has a network player when its PlayerSlotTable row has a player number.
bool NationHasPlayer(int32_t nation) {
  return nation >= 0 && nation < d::kPlayerSlotCount && d::PlayerSlotTable[nation].playerNumber != 0;
}

void PlayEffectAt(int32_t sound, int32_t object) {
  // Sound numbers of 0 or below mean no sound. The caller must have checked the object, because
  // its position is read without a test.
  if (sound <= 0 || !SoundExists(sound)) return;
  PositionSound(sound, ObjectPositionX(object), ObjectPositionY(object), ObjectPositionZ(object));
  PlaySoundFrom(sound, 0);
}

void StopEffect(int32_t sound) {
  if (sound > 0 && SoundExists(sound)) StopSound(sound);
}

// A sound that plays only once is left to finish; only a loop would go on for ever.
void StopEffectWhenLooping(int32_t sound) {
  if (sound > 0 && SoundExists(sound) && SoundLooping(sound)) StopSound(sound);
}

// Stops the animation player of the combatant and leaves its step flags alone.
void StopRecordAnimation(cb::CombatantRecord& c) {
  c.animLooping = c.animOnce = 0;
  c.animAccumulator = 0;
  if (RecordObjectThere(c.object)) StopObject(c.object);
}

// Without the shots hook no smoke is made, and nothing else changes.
void MakeObjectSmoke(const cb::CombatantRecord& c, int32_t strength) {
  if (shots::Hooks().makeObjectSmoke) shots::Hooks().makeObjectSmoke(c.object, kSmokeImage, strength, c.unitType);
}

void MuzzleSmoke(const cb::CombatantRecord& c) {
  if (c.smokeEmitter <= 0 || !ParticlesExist(c.smokeEmitter)) return;
  const d::UnitTypeRecord* type = UnitTypeOfCombatant(c);
  // The particle count comes from the unit type; without a positive value there, the object's size
  // decides.
  int32_t count = type ? type->firstPersonData.softHit : 0;
  if (count < 1) count = static_cast<int32_t>(ObjectSize(c.object));
  // The smoke starts half the object's x size ahead along its heading, at three quarters of its
  // height. Heading 90 with an x size of 40 and a height of 20 puts it 20 further along x and 15
  // up.
  const float heading = ObjectAngleY(c.object), half = 0.5f * ObjectSizeX(c.object);
  PositionParticles(c.smokeEmitter, ObjectPositionX(c.object) + SinDegrees(heading) * half,
                    ObjectPositionY(c.object) + 0.75f * ObjectSizeY(c.object),
                    ObjectPositionZ(c.object) + CosDegrees(heading) * half);
  SetParticleEmissions(c.smokeEmitter, count);
  ShowParticles(c.smokeEmitter);
}

// The state's animation started on a combatant whose animation player is idle.
void StartStateAnimation(int32_t index, int32_t state, const d::ModelRecord& m) {
  // Standing, searching and moving repeat their frames; firing, being hit and dying run through
  // once. Other states start nothing.
  switch (state) {
    case cb::kStand:
    case cb::kSearch: cb::PlayLoopAnimation(index, m.frameIdleStart, m.frameIdleEnd); break;
    case cb::kMove: cb::PlayLoopAnimation(index, m.framesMoveStart, m.framesMoveEnd); break;
    case cb::kFire: cb::PlayAnimationOnce(index, m.frameFireStart, m.frameFireEnd); break;
    case cb::kHit: cb::PlayAnimationOnce(index, m.frameHitStart, m.frameHitEnd); break;
    case cb::kDead: cb::PlayAnimationOnce(index, m.frameKillStart, m.frameKillEnd); break;
    default: break;
  }
}

// Takes over a received state and shows it. The state itself is stored even when the combatant has
// no object. The caller must have checked the row and the state.
void ApplyState(int32_t index, int32_t state) {
  cb::CombatantRecord& c = cb::CombatantTable[index];
  ReceivedCombatantPose& pose = g_poses[index];
  c.state = state;
  c.remoteUpdate = 1;
  if (!RecordObjectThere(c.object)) return;
  // Combatants of a nation without a network player, and states of 0 or below, get no animation
  // from records; one that is running is stopped.
  if (!NationHasPlayer(c.nation) || state <= 0) {
    if (c.animLooping || c.animOnce) StopRecordAnimation(c);
    return;
  }
  const d::ModelRecord* m = ModelOf(c);
  const int32_t frames = TotalObjectFrames(c.object);
  // With an idle animation player the record only starts the animation and returns. Sounds and
  // smoke belong to the switch below, which a later record of the same state can reach.
  if (frames >= 1 && !c.animLooping && !c.animOnce && c.health > 0 && m) {
    c.walking = 0;
    pose.soundLooping = 0;
    c.dying = 0;
    StartStateAnimation(index, state, *m);
    return;
  }
  const int32_t f = ObjectFrame(c.object);
  switch (state) {
    case cb::kSearch:
      c.walking = 0;
      pose.soundLooping = 0;
      c.dying = 0;
      // Search and move wait for a fire, hit or kill animation to reach its last frames; otherwise
      // the next state record would cut it short.
      if (m && !Within(f, m->frameIdleStart, m->frameIdleEnd) && AnimationNearlyDone(index))
        cb::PlayLoopAnimation(index, m->frameIdleStart, m->frameIdleEnd);
      StopEffectWhenLooping(c.movementSound);
      break;
    case cb::kMove:
      c.walking = 0;
      c.dying = 0;
      if (m && !Within(f, m->framesMoveStart, m->framesMoveEnd) && AnimationNearlyDone(index))
        cb::PlayLoopAnimation(index, m->framesMoveStart, m->framesMoveEnd);
      if (c.movementSound > 0 && SoundExists(c.movementSound)) {
        if (!SoundLooping(c.movementSound)) LoopSound(c.movementSound);
        // Repeated with each record that gets here, so the running loop follows the combatant.
        PositionSound(c.movementSound, ObjectPositionX(c.object), ObjectPositionY(c.object),
                      ObjectPositionZ(c.object));
        pose.soundLooping = 1;
      }
      break;
    case cb::kFire:
      c.walking = 0;
      pose.soundLooping = 0;
      c.dying = 0;
      // Firing does not wait for another animation, and frames already in the fire range are not
      // restarted. The sound and the smoke below still come with every fire record that gets this
      // far.
      if (m && !Within(f, m->frameFireStart, m->frameFireEnd))
        cb::PlayAnimationOnce(index, m->frameFireStart, m->frameFireEnd);
      StopEffect(c.movementSound);
      PlayEffectAt(c.fireSound, c.object);
      MuzzleSmoke(c);
      break;
    case cb::kHit:
      pose.soundLooping = 0;
      c.dying = 0;
      if (c.hitReaction) break;  // already marked hit: the state alone changes
      if (f > 0 && m && !Within(f, m->frameHitStart, m->frameHitEnd)) {
        cb::PlayAnimationOnce(index, m->frameHitStart, m->frameHitEnd);
      } else if (f == 0) {
        // An object at frame 0 shows the hit as smoke, scaled by the pending damage, and starts a
        // countdown of 32 in place of an animation.
        MakeObjectSmoke(c, c.pendingDamage * 10);
        c.hitCountdown = 32;
      }
      StopEffect(c.movementSound);
      PlayEffectAt(c.hitSound, c.object);
      // The state is sent again and again, so this mark keeps one hit from repeating its sound and
      // smoke.
      c.hitReaction = 1;
      break;
    case cb::kDead:
      c.walking = 0;
      pose.soundLooping = 0;
      // Only the first death record that gets here plays the effects; dying is set below and shuts
      // out the repeats.
      if (!c.dying) {
        if (m && m->frameKillStart < m->frameKillEnd) {
          // Frames already in the kill range are left to run on.
          if (!Within(f, m->frameKillStart, m->frameKillEnd))
            cb::PlayAnimationOnce(index, m->frameKillStart, m->frameKillEnd);
        } else {
          // A model without kill frames burns instead: its old particles go first, then come smoke
          // at ten times its size and the wreck texture.
          if (ParticlesExist(c.object)) DeleteParticles(c.object);
          MakeObjectSmoke(c, static_cast<int32_t>(ObjectSize(c.object) * 10.0f));
          TextureObject(c.object, kWreckImage);
        }
        StopEffect(c.movementSound);
        PlayEffectAt(c.deathSound, c.object);
      }
      c.dying = 1;
      break;
    default: break;
  }
}

// The codes whose value travels in the float field. The two ranges rely on the position, angle and
// goal codes being numbered in sequence.
bool RealCode(int32_t code) {
  return (code >= kCodePositionX && code <= kCodeAngleZ) || (code >= kCodeGoalX && code <= kCodeGoalZ);
}

// Movement types whose height follows the ground: Foot, Horse, Ship, Mot and Mech.
bool FollowsGround(const cb::CombatantRecord& c) {
  const d::UnitTypeRecord* type = UnitTypeOfCombatant(c);
  return type && type->movementCode >= 0 && type->movementCode <= 4;
}

}  // namespace

BattleRecordHooks& RecordHooks() { return HookStore(); }
// Replaces the whole set at once; a hook left empty falls back to the real network, wait or ground
// function.
void SetBattleRecordHooks(BattleRecordHooks hooks) { HookStore() = std::move(hooks); }

// A row out of range gets a shared default pose, so the returned reference is valid for any
// number.
const ReceivedCombatantPose& ReceivedPose(int32_t combatant) {
  static const ReceivedCombatantPose kNone{};
  return combatant >= 0 && combatant < cb::kCombatantRows ? g_poses[combatant] : kNone;
}

void ResetReceivedPoses() {
  for (ReceivedCombatantPose& p : g_poses) p = ReceivedCombatantPose{};
}

// 0 stands for no nation in the slot table, and SendCombatantPositions then sends nothing.
int32_t OwnPlatformId() {
  const int32_t nation = d::TurnNation;  // the machine's own nation in a network game
  if (nation < 0 || nation >= d::kPlayerSlotCount) return 0;
  return d::PlayerSlotTable[nation].platformId;
}

// Checks an object number received from another machine. 0 is allowed as "no target"; otherwise it
// must be a combatant's number or one the battle hands out.
bool IsBattleTargetObject(int32_t object) {
  if (object == 0) return true;
  const int32_t first = d::ObjectNumberRanges[d::kRangeUnits];
  // The sum is made in 64 bits so that it cannot overflow. If the units start at 1000 and the last
  // row is 39, the numbers 1000 to 1039 pass.
  if (object >= first && static_cast<int64_t>(object) <= static_cast<int64_t>(first) + cb::LastCombatantIndex)
    return true;
  return IsBattleObjectNumber(object);
}

// Connects the network layer to the battle. Each callback reads the global state when it is
// called, so it follows later changes to the tables.
void WireBattleRecords() {
  net::RecordHooks& r = net::Hooks();
  r.applyBattleRecord = [](int32_t type, int32_t combatant, int32_t code, int32_t integer, float real,
                           const char* text) { ApplyBattleRecord(type, combatant, code, integer, real, text); };
  r.combatantOwner = [](int32_t combatant) {
    // -1 for a row that does not exist, which keeps it apart from 0, the mark of an unowned row.
    return ValidCombatantRow(combatant) ? cb::CombatantTable[combatant].ownerPlayerId : -1;
  };
  // Both conditions are needed: the game must be in state 3 and the battle view must be active.
  r.battleModeActive = [] { return d::GameState == 3 && cb::BattleView.battleModeActive == 1; };
  // The host's height maps go through the battlefield's own check before anything is stored.
  r.storeHeightMap = ApplyHostHeightMapImage;
  net::TickHooksRecord().sendCombatantPositions = [](int32_t) { SendCombatantPositions(); };
}

void BattleNetTick() {
  if (!d::NetworkGame) return;
  if (RecordHooks().runNetTick)
    RecordHooks().runNetTick();
  else
    net::RunNetTick();
}

void SendCombatantPositions() {
  // Without a platform id nothing is sent; 0 would otherwise match the unowned rows.
  const int32_t own = OwnPlatformId();
  if (own == 0) return;
  for (int32_t i = 0; ValidCombatantRow(i); ++i) {
    const cb::CombatantRecord& c = cb::CombatantTable[i];
    // Only the owner reports a combatant, so two machines do not send competing positions for the
    // same row.
    if (c.object <= 0 || c.ownerPlayerId != own || !ObjectExist(c.object)) continue;
    const float position[3] = {ObjectPositionX(c.object), ObjectPositionY(c.object), ObjectPositionZ(c.object)};
    // The own combatant's object keeps its pitch in the camera: its x angle goes as 0.
    const float angles[3] = {i == cb::OwnCombatantIndex ? 0.0f : ObjectAngleX(c.object), ObjectAngleY(c.object),
                             ObjectAngleZ(c.object)};
    // The row travels as the record's index and the code says which value it is. Whole numbers and
    // floats use separate fields, with the other one set to 0.
    auto integer = [i](int32_t code, int32_t v) { Send(0, kBattleRecordType, i, 0, 0, code, v, 0.0f); };
    auto real = [i](int32_t code, float v) { Send(0, kBattleRecordType, i, 0, 0, code, 0, v); };
    // The state goes first, because the receiver moves the object only if the state it holds by
    // then is stand or move.
    integer(kCodeState, c.state);
    // The codes of x, y and z must follow each other. The z record has to be the last of the
    // three, since it makes the receiver apply them together.
    for (int32_t k = 0; k < 3; ++k) real(kCodePositionX + k, position[k]);
    for (int32_t k = 0; k < 3; ++k) real(kCodeAngleX + k, angles[k]);
    integer(kCodeTargetIndex, c.targetIndex);
    real(kCodeGoalX, c.goalX);
    real(kCodeGoalY, c.goalY);
    real(kCodeGoalZ, c.goalZ);
    integer(kCodeAmmunition, c.ammunition);
    integer(kCodeReloadCountdown, c.reloadCountdown);
    integer(kCodeDamageToReport, c.damageToReport);
    integer(kCodeDeathFrames, c.deathFrames);
    integer(kCodeHealth, c.health);
  }
}

// Handles one record from another machine. A wrong type, an unknown row or a value out of range is
// dropped without changing anything; unknown codes are ignored too.
void ApplyBattleRecord(int32_t type, int32_t combatant, int32_t code, int32_t integer, float real, const char*) {
  if (type != kBattleRecordType || !ValidCombatantRow(combatant)) return;
  // A NaN or infinity would otherwise reach the object's position, angles or goal.
  if (RealCode(code) && !std::isfinite(real)) return;
  cb::CombatantRecord& c = cb::CombatantTable[combatant];
  ReceivedCombatantPose& pose = g_poses[combatant];
  switch (code) {
    case kCodeState:
      // The state later selects animations and effects, so it must lie between kStand and kDead.
      if (integer < cb::kStand || integer > cb::kDead) return;
      ApplyState(combatant, integer);
      break;
    case kCodePositionX: pose.x = real; break;
    case kCodePositionY: pose.y = real; break;
    case kCodePositionZ:
      pose.z = real;
      // In the other states the pose is stored but the object is not moved.
      if ((c.state == cb::kStand || c.state == cb::kMove) && RecordObjectThere(c.object)) {
        // Ground units stand on this machine's own ground height, so small terrain differences do
        // not leave them floating or sunk. The rest use the height that was sent.
        const float y = FollowsGround(c) ? RecordGroundAt(pose.x, pose.z) : pose.y;
        PositionObject(c.object, pose.x, y, pose.z);
        c.remoteUpdate = 1;
      }
      break;
    case kCodeAngleX: pose.angleX = real; break;
    case kCodeAngleY: pose.angleY = real; break;
    case kCodeAngleZ:
      pose.angleZ = real;
      // Unlike the position, the angles are applied in every state.
      if (RecordObjectThere(c.object)) RotateObject(c.object, pose.angleX, pose.angleY, pose.angleZ);
      break;
    case kCodeTargetIndex:
      // -1 means no target; a higher index must name an existing row, because the table is read
      // with it below.
      if (integer < -1 || integer > cb::LastCombatantIndex || integer >= cb::kCombatantRows) return;
      c.targetIndex = integer;
      // The object number is taken from this machine's table rather than from the sender.
      c.targetObject = integer >= 0 ? cb::CombatantTable[integer].object : 0;
      break;
    case kCodeGoalX: c.goalX = real; break;
    case kCodeGoalY: c.goalY = real; break;
    case kCodeGoalZ: c.goalZ = real; break;
    case kCodeAmmunition: c.ammunition = integer; break;
    case kCodeReloadCountdown: c.reloadCountdown = integer; break;
    case kCodeDamageToReport: c.damageToReport = integer; break;
    case kCodeDeathFrames: c.deathFrames = integer; break;
    case kCodeHealth: c.health = integer; break;
    default: break;
  }
}

// Sets single fields outside the position run. Refused values leave the old one in place.
void ApplyCombatantField(int32_t combatant, int32_t code, int32_t integer) {
  if (!ValidCombatantRow(combatant)) return;
  cb::CombatantRecord& c = cb::CombatantTable[combatant];
  switch (code) {
    case kFieldOwner: c.ownerPlayerId = integer; break;
    case kFieldTargetIndex:
      if (integer < -1 || integer > cb::LastCombatantIndex || integer >= cb::kCombatantRows) return;
      // Only the index changes here; the target's object comes in a record of its own,
      // kFieldTargetObject.
      c.targetIndex = integer;
      break;
    case kFieldTargetObject:
      if (!IsBattleTargetObject(integer)) return;
      c.targetObject = integer;
      break;
    case kFieldPendingDamage:
      // Negative damage is refused; 0 is accepted.
      if (integer < 0) return;
      c.pendingDamage = integer;
      break;
    // Reduced to 0 or 1: any value other than 1 clears the flag.
    case kFieldHitFlag: c.hitFlag = integer == 1 ? 1 : 0; break;
    default: break;
  }
}

// Returns 1 when another animation may take over: for an unknown row, a missing model or object,
// or a frame outside the fire, hit and kill ranges. Within one of them it returns 0 until the last
// five frames. It also has a side effect, deleting the object's particles once the end is near.
int32_t AnimationNearlyDone(int32_t combatant) {
  if (!ValidCombatantRow(combatant)) return 1;
  const cb::CombatantRecord& c = cb::CombatantTable[combatant];
  const d::ModelRecord* m = ModelOf(c);
  if (!m || !RecordObjectThere(c.object)) return 1;
  const int32_t f = ObjectFrame(c.object);
  int32_t e;
  if (Within(f, m->frameFireStart, m->frameFireEnd))
    e = m->frameFireEnd;
  else if (Within(f, m->frameHitStart, m->frameHitEnd))
    e = m->frameHitEnd;
  else if (Within(f, m->frameKillStart, m->frameKillEnd))
    e = m->frameKillEnd;
  else
    return 1;
  // With fire frames 40 to 60, frame 54 still gives 0 and frame 55 gives 1.
  if (f < e - 5) return 0;
  if (ParticlesExist(c.object)) DeleteParticles(c.object);
  return 1;
}

// Shares the combatant rows among the network players and then sends the result. The last eight
// rows are dealt out separately from those before them. Rows that already have an owner keep it,
// since the search takes only rows with owner 0.
void AssignCombatantOwners() {
  const int32_t last = cb::LastCombatantIndex < cb::kCombatantRows ? cb::LastCombatantIndex : cb::kCombatantRows - 1;
  int32_t players = 0;
  for (int32_t row = 0; row < d::kPlayerSlotCount; ++row)
    if (d::PlayerSlotTable[row].playerNumber > 0) ++players;
  // Rows left to share; together with the players left, it is reduced as the loop goes on, so each
  // share is worked out from the remainder.
  int32_t free = last + 1;
  int32_t vehicles = 8;
  auto firstUnowned = [](int32_t from, int32_t to) {
    // The start is raised to 0 because a table of fewer than eight rows makes it negative; an
    // empty range gives -1.
    for (int32_t i = from < 0 ? 0 : from; i <= to; ++i)
      if (cb::CombatantTable[i].ownerPlayerId == 0) return i;
    return -1;
  };
  for (int32_t row = 0; row < d::kPlayerSlotCount && players > 0; ++row) {
    const d::PlayerSlotRecord& slot = d::PlayerSlotTable[row];
    if (slot.playerNumber <= 0) continue;
    // Adding 0.99 before the cut rounds fractions up. With 8 vehicles, 40 free rows and 3 players,
    // 4 / 3 gives a share of 2, and 20 / 3 gives 7, so the count is 14.
    int32_t share = static_cast<int32_t>(static_cast<float>(vehicles / 2) / static_cast<float>(players) + 0.99f);
    const int32_t count =
        2 * static_cast<int32_t>(static_cast<float>(free / 2) / static_cast<float>(players) + 0.99f);
    for (int32_t k = count; k >= 1; --k) {
      int32_t taken;
      // A player's first picks come from the last eight rows until the share is used up. The last
      // two picks always come from the rows before them.
      if (k >= 3 && share > 0) {
        taken = firstUnowned(last - 7, last);
        if (taken >= 0) {
          --share;
          --vehicles;
        }
      } else {
        taken = firstUnowned(0, last - 8);
      }
      // A search that finds no free row takes none.
      if (taken < 0) continue;
      // The owner is the platform id, the value the reader and the position sender compare.
      cb::CombatantTable[taken].ownerPlayerId = slot.platformId;
      --free;
    }
    --players;
  }

  // Both flags must be set before the first record and stay set through the waits and the net tick
  // below, so that the whole run is sent under them.
  d::NetSyncState.guaranteedSend = 1;
  d::NetSyncState.sendingRun = 1;
  // Rows without an owner are sent as well, with 0, so the receivers get the complete table.
  for (int32_t i = 0; i <= last; ++i)
    Send(0, kCombatantFieldCategory, i, 255, 255, kFieldOwner, cb::CombatantTable[i].ownerPlayerId, 0.0f);
  SendObjectsPlaced();
  WaitForRecords(200);
  BattleNetTick();
  // One frame and a second wait of 200 ms pass before the flags are cleared, so this function
  // blocks for at least 400 ms with the real wait.
  SyncFrame();
  WaitForRecords(200);
  d::NetSyncState.sendingRun = 0;
  d::NetSyncState.guaranteedSend = 0;
}

// ---- Control records ----------------------------------------------------------

void SendObjectsPlaced() { Send(0, kControlObjectsPlaced, 0, 0, 0, 1, 0, 0.0f); }

// The side travels in the integer field.
void SendBeatenSide(int32_t side) { Send(0, kControlBeatenSide, 0, 0, 0, 1, side, 0.0f); }

void SendBattleOverWithoutResult() {
  // Sent three times, so the receiver must cope with the same message arriving more than once.
  for (int32_t k = 0; k < 3; ++k) Send(0, kControlBattleOver, 0, 0, 0, 1, 1, 0.0f);
}

void SendNationReady(int32_t nation) {
  for (int32_t k = 0; k < 3; ++k) Send(0, kControlNationReady, 0, 0, 0, 1, nation, 0.0f);
}

void SendBattleStart() {
  for (int32_t k = 0; k < 3; ++k) {
    // The pauses lie only between the copies, so with the real wait the caller is held for about
    // two seconds.
    if (k > 0) WaitForRecords(1000);
    Send(0, kControlBattleStart, 0, 0, 0, 1, 0, 0.0f);
  }
}

void SendCombatantOwner(int32_t addressee, int32_t nation, int32_t combatant) {
  // Here the field number carries the nation and the integer the combatant. It goes to the given
  // addressee, while the other senders here use 0.
  Send(addressee, kControlCombatantOwner, 0, 0, 0, nation, combatant, 0.0f);
}

// Carries no value: the record type alone is the message.
void SendBuildBattlefield() { Send(0, kControlBuildBattlefield, 0, 0, 0, 1, 0, 0.0f); }

void SendCapturePointOwner(int32_t point, int32_t owner) {
  // Two records make one message: field 1 names the point and field 2 its owner. The second does
  // not repeat the point, so this order must be kept.
  Send(0, kControlCapturePointOwner, 0, 0, 0, 1, point, 0.0f);
  Send(0, kControlCapturePointOwner, 0, 0, 0, 2, owner, 0.0f);
}

}  // namespace game::battle3d
