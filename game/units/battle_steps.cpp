/*
 * Advances a battle in one province by small timed steps. RunBattleStep keeps the current pair of
 * shooter and target in the shared OrderExecutionState, draws a new stack where a slot is -1, and
 * hands the pair to FireStep. FireStep carries a shot through stages 1 to 3 over several calls and
 * leaves ShotStage at 4, or at 5 after a dodge. A stage above 3 makes RunBattleStep either give
 * the target its return shot or pass ActiveSide to the other side. SetBattleTurn writes the same
 * pair directly from four floats.
 */
#include <cmath>

#include "game/units/battle_internal.h"

namespace game::units {

using namespace battle;

namespace {

bool HasUnits(int32_t province, int32_t side, int32_t slot) {
  return ValidSide(side) && ValidSlot(slot) && At(province, side, slot).numbers > 0;
}

void ResetShot() {
  ShotStage() = 1;
  KillBlock() = 0;
  DodgeMarker() = 0;
}

void StopBoth(int32_t province) {
  const auto& e = OrderExecutionState;
  StopSlotEffects(province, e.firingSide, e.firingSlot);
  StopSlotEffects(province, e.targetSide, e.targetSlot);
}

int32_t ChooseShooter(int32_t province, int32_t side) {
  return PhaseCode == kLandBattle ? ChooseLandShooter(province, side) : ChooseSeaAirShooter(province, side);
}

// Turns one model to face another at its own height; ships lie broadside.
void Face(int32_t object, int32_t towards, bool ship) {
  PointObject(object, ObjectPositionX(towards), ObjectPositionY(object), ObjectPositionZ(towards));
  // Snaps to one of two angles: a heading of 200 becomes 270, one of 45 becomes 90.
  if (ship) YRotateObject(object, ObjectAngleY(object) >= 180.0f ? 270.0f : 90.0f);
}

void Aim(int32_t province) {
  const auto& e = OrderExecutionState;
  if (!ValidSide(e.firingSide) || !ValidSide(e.targetSide) || !ValidSlot(e.firingSlot) || !ValidSlot(e.targetSlot))
    return;
  const UnitSlot& shooter = At(province, e.firingSide, e.firingSlot);
  const UnitSlot& target = At(province, e.targetSide, e.targetSlot);
  if (!ObjectThere(shooter.unitObject) || !ObjectThere(target.unitObject)) return;
  Face(shooter.unitObject, target.unitObject, In(StackClass(shooter), 50, 59));
  Face(target.unitObject, shooter.unitObject, false);
}

// Ignores the active flag and the class ranges, so stacks that have already fired still count; it
// tells whether a fight is possible at all, not whether one is possible in this phase.
bool AnyWarPair(int32_t province) {
  for (int32_t a = 0; a < kSlotCount; ++a) {
    const UnitSlot& u = At(province, 0, a);
    if (u.numbers <= 0 || u.markerObject <= 0) continue;
    for (int32_t b = 0; b < kSlotCount; ++b) {
      const UnitSlot& v = At(province, 1, b);
      if (v.numbers <= 0 || v.markerObject <= 0) continue;
      if (AtWar(u.nation, v.nation) || AtWar(v.nation, u.nation)) return true;
    }
  }
  return false;
}

}  // namespace

// With side 0 active, side 0 fires, side 1 answers if it can, and then side 1 opens the next
// exchange. A pause that has not run out returns without moving BattleStepTime, so later calls
// measure from the same moment.
void RunBattleStep(int32_t province) {
  if (!ValidProvince(province)) return;
  auto& e = OrderExecutionState;
  if (FrameTime - BattleStepTime < StepPause()) return;
  if (PhaseCode == kAirBattle && StrategicTargetPresent == 1 && e.battleRound >= 4) {
    // Without a strike handler the step counts as done, so the round ends instead of waiting here.
    const int32_t done = Svc().runStrategicStrikeStep ? Svc().runStrategicStrikeStep(province, 1) : 1;
    if (done == 1) EndBattleRound(province);
    return;
  }
  if ((PhaseCode == kSeaBattle && WithdrawalPending() == 1) ||
      (PhaseCode == kLandBattle && SeaLandingBattle == 1 && WithdrawalPending() == 1)) {
    EndBattleRound(province);
    if (WithdrawalPending() == 1) return;
  }
  bool returnFire = false;
  if (ShotStage() > 3) {
    // Return fire is due when the side that just fired is the active one and both stacks survive.
    // After the swap below the firing side is the passive one, so an answer is not answered again.
    if (e.firingSide == ActiveSide() && ValidSlot(e.firingSlot) && HasUnits(province, e.firingSide, e.firingSlot) &&
        HasUnits(province, e.targetSide, e.targetSlot)) {
      returnFire = true;
    } else {
      if (FrameTime - BattleStepTime < SideSwitchPause) return;
      // Effects are stopped while the slots are still known; the next line sets them to -1.
      StopBoth(province);
      e.firingSlot = e.targetSlot = -1;
      ResetShot();
      ActiveSide() = 1 - ActiveSide();
      e.firingSide = ActiveSide();
      e.targetSide = 1 - ActiveSide();
    }
  }
  if (returnFire || ShotStage() > 3 || DodgeMarker() <= kDodged) {
    if (FrameTime - BattleStepTime < ReturnFirePause()) return;
    StopBoth(province);
    std::swap(e.firingSlot, e.targetSlot);
    std::swap(e.firingSide, e.targetSide);
    ResetShot();
    // In rounds 0 and 1 of a sea landing, side 1 stacks of a class below 30 may not answer; the
    // cleared slot makes the next block draw another shooter.
    if (SeaLandingBattle == 1 && e.battleRound <= 1 && e.firingSide == 1 && ValidSlot(e.firingSlot) &&
        StackClass(At(province, 1, e.firingSlot)) < 30)
      e.firingSlot = -1;
  }
  if (e.firingSlot < 0) {
    const int32_t slot = ValidSide(e.firingSide) ? ChooseShooter(province, e.firingSide) : -1;
    if (slot >= 0) {
      e.firingSlot = slot;
      ShotStage() = 1;
    } else {
      // Stage 4 with the passive side as firing side sends the next call into the side-switch
      // branch above. The draw below merely tests whether that side can fire; its slot is thrown
      // away.
      ShotStage() = 4;
      e.firingSide = 1 - ActiveSide();
      if (ChooseShooter(province, e.firingSide) >= 0) return;
      if (PhaseCode == kLandBattle && AdvanceLandRound(province, e.firingSide) == 1) return;
      EndBattleRound(province);
      return;
    }
  }
  if (e.targetSlot < 0) {
    const UnitSlot& shooter = At(province, e.firingSide, e.firingSlot);
    e.targetSlot = ValidSide(e.targetSide)
                       ? (PhaseCode == kLandBattle
                              ? ChooseLandTarget(province, e.targetSide)
                              : ChooseSeaAirTarget(province, e.targetSide, shooter.unitType, shooter.numbers))
                       : -1;
    if (PhaseCode == kSeaBattle && e.battleRound == 0 && e.targetSide != ActiveSide() && ValidSlot(e.firingSlot) &&
        ValidSlot(e.targetSlot)) {
      const int32_t cat = CategoryOf(At(province, e.targetSide, e.targetSlot).unitType);
      const int32_t s = StackClass(At(province, e.firingSide, e.firingSlot));
      // Such a target shoots first in round 0. ActiveSide flips with the pair, so the former
      // shooter can still answer: class 52 on side 0 against category 9 on side 1 becomes side 1
      // firing at side 0.
      if ((cat == 9 || cat == 12) && (In(s, 50, 54) || s == 57)) {
        ActiveSide() = 1 - ActiveSide();
        std::swap(e.firingSlot, e.targetSlot);
        std::swap(e.firingSide, e.targetSide);
        ResetShot();
      }
    }
    Aim(province);
  }
  if (ValidSlot(e.targetSlot) && ValidSide(e.targetSide) && ValidSide(e.firingSide) && ValidSlot(e.firingSlot)) {
    UnitSlot& shooter = At(province, e.firingSide, e.firingSlot);
    const UnitSlot& target = At(province, e.targetSide, e.targetSlot);
    if (shooter.active == 1 && shooter.numbers > 0 && AtWar(shooter.nation, target.nation)) {
      FireStep(province, e.firingSide, e.firingSlot, e.targetSide, e.targetSlot);
      if (!ValidSlot(e.targetSlot) || !ValidSide(e.targetSide) || At(province, e.targetSide, e.targetSlot).numbers <= 0)
        ShotStage() = 4;
    } else {
      // A stack that may not fire at this target (its nation is not at war
      // with the target's) has had its turn all the same: left active, it
      // would be chosen again and again and the round would never end.
      shooter.active = 0;
      ShotStage() = 4;
    }
    BattleStepTime = FrameTime;
    return;
  }
  // Without a target the round ends if no two stacks here are at war. Otherwise the shooter loses
  // its turn and its slot is cleared, or the next call would retry the same stack.
  if (!AnyWarPair(province)) {
    EndBattleRound(province);
    return;
  }
  if (ValidSide(e.firingSide) && ValidSlot(e.firingSlot)) At(province, e.firingSide, e.firingSlot).active = 0;
  e.firingSlot = -1;
  BattleStepTime = FrameTime;
}

// Each call runs one stage: 1 rolls for a dodge, 2 plays the fire effect, 3 resolves the hit. A
// dodge spends the shooter's turn just as a resolved shot does.
void FireStep(int32_t province, int32_t firingSide, int32_t firingSlot, int32_t targetSide, int32_t targetSlot) {
  if (!ValidProvince(province) || !ValidSide(firingSide) || !ValidSide(targetSide) || !ValidSlot(firingSlot) ||
      !ValidSlot(targetSlot))
    return;
  DodgeMarker() = KillBlock() = 0;
  UnitSlot& shooter = At(province, firingSide, firingSlot);
  UnitSlot& target = At(province, targetSide, targetSlot);
  if (ShotStage() < 1 || ShotStage() > 3) {
    ShotStage() = 1;
    SelectionState.animationValue = 0;
    ShotCounter() += 1;
    if (ShotCounter() > shooter.numbers) return;
  }
  switch (ShotStage()) {
    case 1: {
      SelectionState.dialogAmount = 0;
      SelectionState.dialogProvince = SelectionState.dialogCity = SelectionState.dialogBuilding = -1;
      bool dodged = false;
      if (ObjectThere(target.markerObject) && ValidType(target.unitType)) {
        const int32_t rolls =
            MovementOf(target.unitType) == kMoveSub && MovementOf(shooter.unitType) == kMoveAir ? 2 : 1;
        // Two tries help a kMoveSub target against aircraft: if one roll succeeded 20 times in
        // 100, two would succeed 36 times.
        for (int32_t i = 0; i < rolls && !dodged; ++i) dodged = RandomInteger(100) < UnitTypeTable[target.unitType].dodge;
      }
      if (!dodged) {
        ShotStage() = 2;
        return;
      }
      SelectionState.animationState = 2;
      SelectionState.moveMarkerObject = target.markerObject;
      SelectionState.moveValueA = target.unitObject;
      SelectionState.moveValueB = target.secondMarkerObject;
      const float height = svc::ObjectHeight(target.markerObject);
      // A plate 8 high gives 12 for an aircraft and 4 for others; the goal lies that far below the
      // plate.
      const float depth = height * (MovementOf(target.unitType) == kMoveAir ? 1.5f : 0.5f);
      SelectionState.animationValue = depth;
      DodgeDepth = depth;
      SelectionState.dragX = ObjectPositionX(target.markerObject);
      SelectionState.dragY = ObjectPositionY(target.markerObject) - depth;
      SelectionState.dragZ = ObjectPositionZ(target.markerObject);
      SelectionState.dialogUnitType = target.unitType;
      DodgeMarker() = kDodged;
      shooter.active = 0;
      const int32_t model = UnitTypeTable[target.unitType].model;
      int32_t sound = model >= 0 && model < kModelCount ? ModelTable[model].soundMove : 0;
      if (sound < 1 && Svc().movementSoundNumber) sound = Svc().movementSoundNumber(target.unitType);
      if (Svc().playObjectSound) Svc().playObjectSound(target.unitObject, sound, target.numbers, 1);
      if (HostInExecution()) {
        Send(129, static_cast<float>(firingSide), static_cast<float>(firingSlot), static_cast<float>(targetSide),
             static_cast<float>(targetSlot), 0, 0, 0, 0);
        const auto& a = SelectionState;
        Send(105, static_cast<float>(a.animationState), static_cast<float>(a.moveMarkerObject),
             static_cast<float>(a.moveValueA), static_cast<float>(a.moveValueB), a.dragX, a.dragY, a.dragZ,
             a.animationValue);
      }
      // Above 3, so RunBattleStep takes the shot as finished; the dodging stack may now fire back.
      ShotStage() = 5;
      return;
    }
    case 2:
      PlayFireEffect(shooter.unitObject, shooter.unitType, target.unitType, shooter.numbers);
      if (HostInExecution())
        Send(110, static_cast<float>(shooter.unitObject), static_cast<float>(shooter.unitType),
             static_cast<float>(target.unitType), 1, static_cast<float>(firingSide), static_cast<float>(firingSlot),
             static_cast<float>(targetSide), static_cast<float>(targetSlot));
      ShotStage() = 3;
      return;
    case 3:
      ResolveHit(province, firingSide, firingSlot, shooter.unitType, shooter.numbers, targetSide, targetSlot,
                 target.unitType, target.numbers);
      ShotStage() = 4;
      shooter.active = 0;
      return;
    default: return;
  }
}

// Writes the four values together or not at all. Slots may be -1, meaning not yet chosen, but
// sides may not.
void SetBattleTurn(float firingSide, float firingSlot, float targetSide, float targetSlot) {
  const float values[4] = {firingSide, firingSlot, targetSide, targetSlot};
  // Tested before the casts, since converting NaN or a float beyond the integer range is
  // undefined.
  for (float v : values)
    if (!std::isfinite(v) || v < -1.0f || v >= 16.0f) return;
  const int32_t fs = static_cast<int32_t>(firingSide), fk = static_cast<int32_t>(firingSlot);
  const int32_t ts = static_cast<int32_t>(targetSide), tk = static_cast<int32_t>(targetSlot);
  if (!ValidSide(fs) || !ValidSide(ts) || !(fk == -1 || ValidSlot(fk)) || !(tk == -1 || ValidSlot(tk))) return;
  auto& e = OrderExecutionState;
  e.firingSide = fs;
  e.firingSlot = fk;
  e.targetSide = ts;
  e.targetSlot = tk;
}

}  // namespace game::units
