/*
 * Turns the outcome of a shot into sound, smoke and motion. Sound numbers come from the model of
 * the unit type when it has one, else from fixed rules on class ranges, and reach the engine
 * through optional services that are tested before use. PlayHitEffect chooses between hit and kill
 * once the losses are applied. The attack animation keeps its state in SelectionState: one call
 * moves the objects by one step, and the returned value must be stored as the distance for the
 * next call.
 */
#include <cmath>
#include <cstring>

#include "game/units/battle_internal.h"

namespace game::units {

using namespace battle;

namespace {

// Null for a type or a model index outside its table; callers then fall back on defaults or do
// nothing.
const ModelRecord* ModelOf(int32_t type) {
  if (!ValidType(type)) return nullptr;
  const int32_t m = UnitTypeTable[type].model;
  return m >= 0 && m < kModelCount ? &ModelTable[m] : nullptr;
}

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void Play(int32_t object, int32_t sound, int32_t volumeOffset) {
  if (Svc().playObjectSound && sound > 0) Svc().playObjectSound(object, sound, volumeOffset, 0);
}

void MoveBy(int32_t object, float dy) {
  if (ObjectThere(object))
    PositionObject(object, ObjectPositionX(object), ObjectPositionY(object) + dy, ObjectPositionZ(object));
}

}  // namespace

// The first match wins, so the single classes 6, 7 and 8 come before the ranges. A shooter of
// class 22 gives 31 against class 5 and 35 against class 12; class -1, for an invalid type, falls
// through to 29.
int32_t DefaultFireSound(int32_t s, int32_t t) {
  const bool airTarget = In(t, 30, 49);
  if (s == 6) return 31;
  if (s == 7) return 30;
  if (s == 8) return 34;
  if (In(s, 10, 19) || In(s, 50, 59)) return 34;
  if (In(s, 20, 29)) return In(t, 0, 9) || airTarget ? 31 : 35;
  if (In(s, 30, 39)) return airTarget ? 31 : 33;
  if (In(s, 40, 49)) return airTarget ? 31 : 32;
  return 29;
}

bool PlayFireSound(int32_t object, int32_t shooterType, int32_t targetType, int32_t count) {
  const ModelRecord* m = ModelOf(shooterType);
  int32_t sound = m ? m->soundFire : 0;
  bool second = false;
  if (m && m->soundFireSec >= 1 && ValidType(targetType) && ValidType(shooterType)) {
    const int32_t ms = MovementOf(shooterType), mt = MovementOf(targetType);
    const int32_t s = ClassOf(shooterType);
    const UnitTypeRecord& st = UnitTypeTable[shooterType];
    const UnitTypeRecord& tt = UnitTypeTable[targetType];
    // One of four pairings is enough for the second sound: a Hard land mover on a Soft one,
    // aircraft on anything else, certain classes on aircraft, or a ship on a submarine.
    second = (ms <= kMoveMech && mt <= kMoveMech && ms >= 0 && mt >= 0 && Is(tt.targetTyp, "Soft") &&
              Is(st.targetTyp, "Hard")) ||
             (ms == kMoveAir && mt != kMoveAir) ||
             (mt == kMoveAir && (s == 2 || In(s, 20, 25) || s == 54 || s == 55 || s == 56)) ||
             (ms == kMoveShip && mt == kMoveSub);
    if (second) sound = m->soundFireSec;
  }
  if (sound < 1) sound = DefaultFireSound(ClassOf(shooterType), ClassOf(targetType));
  // The offset grows with the square root of the count: 4 shooters give 20, 10 give 31. A negative
  // count becomes 0, as its root would be NaN.
  Play(object, sound, static_cast<int32_t>(std::trunc(std::sqrt(static_cast<float>(count < 0 ? 0 : count)) * 10.0f)));
  return second;
}

void PlayFireEffect(int32_t object, int32_t shooterType, int32_t targetType, int32_t shooterCount) {
  IsOutsideFireFrames(object, shooterType);
  PlayFireSound(object, shooterType, targetType, shooterCount);
}

int32_t HitSoundFor(int32_t targetType, int32_t shooterType) {
  const ModelRecord* m = ModelOf(targetType);
  if (m && m->soundHit > 0) return m->soundHit;
  const int32_t t = ClassOf(targetType), s = ClassOf(shooterType);
  if (In(t, 0, 9) && In(s, 20, 29)) return 36;
  // The tests below overwrite this first choice: class 12 on class 5 starts at 36 and ends at 38,
  // class 45 on class 22 starts at 39 and ends at 37.
  int32_t sound = In(t, 0, 9) ? 36 : 39;
  if (In(s, 10, 19) || In(s, 50, 59)) sound = 38;
  if (In(s, 40, 49)) sound = In(t, 30, 49) ? 39 : 37;
  return sound;
}

int32_t KillSoundFor(int32_t targetType, int32_t shooterType) {
  const ModelRecord* m = ModelOf(targetType);
  if (m && m->soundKilled > 0) return m->soundKilled;
  const int32_t t = ClassOf(targetType), s = ClassOf(shooterType);
  if (In(t, 0, 9) && (s < 10 || In(s, 20, 39) || s >= 60)) return 41;
  return 37;
}

namespace {
// True when the model has the frame range (start below end) and the object,
// visible, shows a frame outside it.
bool OutsideFrames(int32_t object, int32_t start, int32_t end) {
  if (start >= end || !ObjectThere(object) || !ObjectVisible(object)) return false;
  const int32_t frame = ObjectFrame(object);
  return frame < start || frame > end;
}
}  // namespace

bool IsOutsideFireFrames(int32_t object, int32_t type) {
  const ModelRecord* m = ModelOf(type);
  return m && OutsideFrames(object, m->frameFireStart, m->frameFireEnd);
}
bool IsOutsideHitFrames(int32_t object, int32_t type) {
  const ModelRecord* m = ModelOf(type);
  return m && OutsideFrames(object, m->frameHitStart, m->frameHitEnd);
}
bool IsOutsideKillFrames(int32_t object, int32_t type) {
  const ModelRecord* m = ModelOf(type);
  return m && OutsideFrames(object, m->frameKillStart, m->frameKillEnd);
}
void PlayHitSound(int32_t object, int32_t targetType, int32_t shooterType) {
  Play(object, HitSoundFor(targetType, shooterType), 10);
}
void PlayKillSound(int32_t object, int32_t targetType, int32_t shooterType) {
  Play(object, KillSoundFor(targetType, shooterType), 20);
}
void PlayMissEffect(int32_t, int32_t, int32_t) {}

// The shooter type comes before the target type here, the reverse of the sound functions.
// ApplyBattleLosses passes the count that is left after the losses.
void PlayHitEffect(int32_t object, int32_t shooterType, int32_t targetType, int32_t targetCount, int32_t hits,
                   int32_t kills) {
  // Kills in a category 1 stack that still has units show as hits: 3 hits and 2 kills become 5
  // hits, with the hit sound and strength 50.
  if (CategoryOf(targetType) == 1 && targetCount > 0) {
    hits += kills;
    kills = 0;
  }
  if (kills <= 0 && hits <= 0) {
    PlayMissEffect(object, targetType, shooterType);
    return;
  }
  int32_t strength = 50;
  if (kills <= 0) {
    IsOutsideHitFrames(object, targetType);
    PlayHitSound(object, targetType, shooterType);
  } else {
    IsOutsideKillFrames(object, targetType);
    PlayKillSound(object, targetType, shooterType);
    strength = 100;
  }
  const ModelRecord* m = ModelOf(targetType);
  const int32_t image = m && m->explosionImage > 0 ? m->explosionImage : 68;
  if (Svc().makeObjectSmoke) Svc().makeObjectSmoke(object, image, strength, targetType);
}

void StopObjectEffects(int32_t object) {
  if (object <= 0) return;
  if (Svc().stopObjectSound) Svc().stopObjectSound(object);
  if (ObjectExist(object) && ObjectFrame(object) != 0) SetObjectFrameInteger(object, 0);
}

void StopSlotEffects(int32_t province, int32_t side, int32_t slot) {
  if (!ValidProvince(province) || !ValidSide(side) || !ValidSlot(slot)) return;
  const int32_t model = At(province, side, slot).unitObject;
  if (model > 0) StopObjectEffects(model);
}

// Lowers plate and model until left is used up, then raises them. With left at 15 the steps are
// 6.25, 6.25 and 2.5. A result above 0 is the distance still to go, -1 the end.
float StepAttackAnimation(int32_t plate, int32_t model, int32_t second, float, float, float, float left) {
  SelectionStateRecord& a = SelectionState;
  if (plate < 0 || model < 0 || !ObjectThere(plate) || !ObjectThere(model)) {
    // With an object gone the busy flag must be released here, since the normal end is not
    // reached.
    a.animationState = 0;
    SelectionState.replayBusy = 0;
    return -1.0f;
  }
  SelectionState.replayBusy = 1;
  ShowObject(model);
  if (ObjectThere(second)) HideObject(second);
  const float step = left < 6.25f ? left : 6.25f;
  if (ObjectPositionY(plate) > a.dragY) {
    MoveBy(plate, -step);
    MoveBy(model, -step);
    left -= step;
    if (left > 0.0f) return left;
    // The turning point: with a DodgeDepth above 0 the plate is now below dragY, so the next calls
    // take the rising branch until the same depth has been climbed.
    a.dragY = ObjectPositionY(plate) + DodgeDepth;
    return DodgeDepth;
  }
  MoveBy(plate, step);
  MoveBy(model, step);
  left -= step;
  if (left > 0.0f) return left;
  if (Svc().stopObjectSound) Svc().stopObjectSound(model);
  if (ObjectFrame(model) != 0) SetObjectFrameInteger(model, 0);
  ClearBattleAnimation();
  a.animationValue = -1.0f;
  a.dialogUnitType = 0;
  SelectionState.replayBusy = 0;
  return -1.0f;
}

int32_t StepAttackAnimation() {
  SelectionStateRecord& a = SelectionState;
  if (a.animationState != 2) return 0;
  a.animationValue = StepAttackAnimation(a.moveMarkerObject, a.moveValueA, a.moveValueB, a.dragX, a.dragY, a.dragZ,
                                         a.animationValue);
  // The state is read again because the step can end the animation.
  return a.animationState == 2 ? 1 : 0;
}

}  // namespace game::units
