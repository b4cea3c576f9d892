/*
 * Carries a decided battle to its end. RunBattleAftermath goes through the slots of both sides and
 * deals with at most one departing stack per call: it picks a destination, hands it to
 * RetreatUnit, or destroys the stack where no way out exists. It therefore has to be called again
 * until no stack is left to move; then ConcludeBattle waits its pause and the province changes
 * hands if side 0 lost. The retreat choices share reachMark of the province table as scratch, and
 * a small memory keeps their random answers steady while a destruction waits. WithdrawFromBattle
 * works the same way, one stack per call, during the battle.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/units/battle_phases_internal.h"
#include "game/units/selection.h"
#include "game/units/slot_operations.h"
#include "game/units/stack_movement.h"
#include "game/units/unit_limit.h"
#include "game/units/unit_placement.h"

namespace game::units {

using namespace phases;

namespace {

// The single-precision constants of the retreat weights.
constexpr double kHundredth = static_cast<double>(0.01f);
// Both constants are floats widened to double, and the float's rounding matters: 100 times
// kHundredth is slightly below 1 and truncates to 0, whereas a plain double 0.01 would give 1.
constexpr double kMarkUp = static_cast<double>(1.1f);

// The comparisons are negated so that NaN fails the first one and becomes the maximum; casting a
// value outside the int range would be undefined.
int32_t ClampToInt(double v) {
  if (!(v < 2147483647.0)) return std::numeric_limits<int32_t>::max();
  if (!(v > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Called last in each re-seating, once the plate has its final position. Without a plate nothing
// is done.
void SeatModels(const UnitSlot& u) {
  if (!ObjectThere(u.markerObject)) return;
  if (ObjectThere(u.unitObject)) svc::PlaceMarkerOnObject(u.markerObject, u.unitObject, 1, 1);
  if (ObjectThere(u.secondMarkerObject)) svc::PlaceMarkerOnObject(u.markerObject, u.secondMarkerObject, 1, 1);
}

// Re-seating after a conquest: the plate first goes to the computed place.
void ReseatAfterConquest(int32_t p, int32_t side, int32_t slot) {
  const UnitSlot& u = At(p, side, slot);
  if (!ValidType(u.unitType)) return;
  PlaceUnitModel(p, side, slot, UnitTypeTable[u.unitType].category, u.numbers, u.carriedBy);
  // The position is copied out of the shared scratch before the next calls. The second positioning
  // below reads the scratch again, so whatever PlaceUnitObject leaves there decides the final
  // place.
  const float x = SharedScratch.position[0], y = SharedScratch.position[1], z = SharedScratch.position[2];
  if (ObjectThere(u.markerObject)) PositionObject(u.markerObject, x, y, z);
  PlaceUnitObject(u.markerObject, x, y, z, p, u.unitType, u.numbers, u.nation);
  if (ObjectThere(u.markerObject))
    PositionObject(u.markerObject, SharedScratch.position[0], SharedScratch.position[1], SharedScratch.position[2]);
  SeatModels(u);
}

// An aircraft of the holder's side that hovers above the ground is set down.
void SetAircraftDown(int32_t B, int32_t slot) {
  const UnitSlot& u = At(B, 0, slot);
  if (!ObjectThere(u.markerObject) || !ValidType(u.unitType)) return;
  const float px = ObjectPositionX(u.markerObject), pz = ObjectPositionZ(u.markerObject);
  // A plate at or below ground height is left alone, so an aircraft already set down is not placed
  // again on every pass.
  if (!(svc::GroundHeight(px, pz) < ObjectPositionY(u.markerObject))) return;
  PlaceUnitModel(B, 0, slot, UnitTypeTable[u.unitType].category, u.numbers, u.carriedBy);
  PositionObject(u.markerObject, SharedScratch.position[0], SharedScratch.position[1], SharedScratch.position[2]);
  svc::FitUnitObjectOnMap(u.nation, u.numbers, u.markerObject, u.unitType, u.unitObject, u.secondMarkerObject, B, 0,
                          u.carriedBy);
  // The position is read back from the plate, so that it is the one in force after the fit and not
  // the scratch value from before it.
  PlaceUnitObject(u.markerObject, ObjectPositionX(u.markerObject), ObjectPositionY(u.markerObject),
                  ObjectPositionZ(u.markerObject), B, u.unitType, u.numbers, u.nation);
  SeatModels(u);
}

// Looks at both sides of the province, because ships may stand on either. Relation 2 is the
// hostile one; p must be a valid index, as it is not checked here.
bool HasEnemyShips(int32_t p, int32_t nation) {
  for (const auto& side : UnitSlotTable[p])
    for (const UnitSlot& s : side)
      if (Present(s) && In(StackClass(s), 50, 59) && NationRelation(s.nation, nation) == 2) return true;
  return false;
}

// Kind 0 takes sea and sea-port links, kind 1 land links only, and any other kind takes every
// link.
bool LinkTaken(int32_t type, int32_t kind) {
  if (kind == 0) return type == kPathSea || type == kPathSeaPort;
  if (kind == 1) return type == kPathLand;
  return true;
}

// Whether province p is the origin of a stack that entered B on side 1.
bool AttackersCameFrom(int32_t B, int32_t p) {
  for (const UnitSlot& s : UnitSlotTable[B][1])
    if (Present(s) && s.slotState == p) return true;
  return false;
}

// The battle's conclusion, without the pause.
void ConcludeNow() {
  auto& e = OrderExecutionState;
  const int32_t B = e.battleProvince;
  // Sent before the clean-up and the resets below, while the province and the losing side still
  // hold the result the clients need.
  if (Host()) Send(kActionBattleConcluded, static_cast<float>(B), static_cast<float>(LosingSide()), 0, 0, 0, 0, 0, 0);
  CleanUpBattleProvince(B);
  e.BattleSubState = 0;
  const int32_t attacker = e.attackerNation;
  if (LosingSide() == 0 && ValidProvince(B) && ValidNation(attacker)) {
    bool taken = false;
    for (int32_t i = 0; i < kSlotCount; ++i) {
      const UnitSlot& u = At(B, 1, i);
      if (u.numbers <= 0 || !ObjectThere(u.markerObject) || !ValidNation(u.nation)) continue;
      // Only stacks whose nation shares the attacker's tendency move over to the holder's side;
      // others stay on side 1.
      if (SideTable[u.nation].tendency != SideTable[attacker].tendency) continue;
      // Aircraft alone do not take a province. The flag is set before the search for a free slot,
      // so a ground stack counts for the conquest even when side 0 is full and it has to stay on
      // side 1.
      if (MovementOf(u.unitType) != kMoveAir) taken = true;
      const int32_t j = FirstFreeSlot(B, 0);
      if (j < 0) continue;
      CopyUnitSlot(B, 1, i, B, 0, j, 1, 1);
      ReseatAfterConquest(B, 0, j);
    }
    // Both fitness updates come before the change of owner, because Holder(B) must still name the
    // old holder.
    if (taken) {
      if (ComputerMajor(attacker))
        svc::UpdateFitnessForEvent(attacker, NationAdminTable[attacker].weightSet, B, 1, 1, 0, 0, 0, 0);
      const int32_t holder = Holder(B);
      if (ComputerMajor(holder))
        svc::UpdateFitnessForEvent(holder, NationAdminTable[holder].weightSet, B, 0, 0, 0, 0, 0, 0);
      svc::ChangeProvinceOwner(B, attacker, 1);
    }
  }
  // The battle record goes back to none only now, since everything above reads from it. The value
  // -1 marks an unset side, slot, province or nation.
  e.firingSide = e.firingSlot = e.targetSide = e.targetSlot = -1;
  AttackerUnitCount() = DefenderUnitCount() = AttackerLosses() = DefenderLosses() = 0;
  e.battleProvince = -1;
  e.battleRound = 0;
  LosingSide() = -1;
  e.attackerNation = e.defenderNation = -1;
}

// A stack whose destruction waits for the pacing delay is met again in every
// frame of the wait (its caller looks at it again each frame): the retreats
// chosen for it in the first of them stand, so that the game draws once for
// it however many frames the wait takes.
struct PacedRetreatStack {
  int32_t province = -1, side = -1, slot = -1;
  int32_t phase = -1, nation = -1, unitType = -1, numbers = 0;
  int32_t stepTime = 0;  // the last step's time, which the wait counts from
  // Every field takes part: a stack that lost units, or a new step time, counts as a different
  // stack and gets fresh draws.
  bool operator==(const PacedRetreatStack& o) const {
    return province == o.province && side == o.side && slot == o.slot && phase == o.phase && nation == o.nation &&
           unitType == o.unitType && numbers == o.numbers && stepTime == o.stepTime;
  }
};
// One choice made for the stack: the chooser (0 a reachable province, 1 a
// neighbour), what it was asked besides the stack, and its answer.
struct PacedRetreatChoice {
  int32_t chooser = 0, from = 0, kind = 0, answer = -1;
};
// The aftermath asks at most two different questions for one stack, for example a neighbour of the
// battle province and then a neighbour of that one. Answers beyond the fourth would be drawn but
// not kept.
constexpr int kPacedRetreatChoices = 4;
struct PacedRetreatMemory {
  PacedRetreatStack chosenFor;  // the stack of the choices below
  PacedRetreatChoice choices[kPacedRetreatChoices];
  int32_t count = 0;
  PacedRetreatStack waiting;  // the stack whose destruction waits
  bool paced = false;         // waiting holds a stack
};
// One memory serves the whole game, so only one stack can be waiting at a time; ForgetPacedRetreat
// empties it.
PacedRetreatMemory& PacedRetreats() {
  static PacedRetreatMemory memory;
  return memory;
}

// Built from the live slot and the current step time, so it has to be taken before the slot is
// changed. The indices must be valid already.
PacedRetreatStack PacedRetreatKey(int32_t P, int32_t s, int32_t k) {
  const UnitSlot& u = UnitSlotTable[P][s][k];
  PacedRetreatStack key;
  key.province = P;
  key.side = s;
  key.slot = k;
  key.phase = PhaseCode;
  key.nation = u.nation;
  key.unitType = u.unitType;
  key.numbers = u.numbers;
  key.stepTime = BattleStepTime;
  return key;
}

// A choice for the stack at (P, s, k): while its destruction waits, the
// answer its first frame got; else a new one from `draw`, kept.
template <typename Draw>
int32_t PacedRetreatChoiceFor(int32_t P, int32_t s, int32_t k, PacedRetreatChoice asked, Draw draw) {
  PacedRetreatMemory& memory = PacedRetreats();
  const PacedRetreatStack key = PacedRetreatKey(P, s, k);
  // An answer is reused only if this very stack is the one waiting and the choices belong to it.
  // Reuse skips the draw, so reachMark is not written again either. An answer of -1 is kept like
  // any other.
  if (memory.paced && memory.waiting == key && memory.chosenFor == key)
    for (int32_t i = 0; i < memory.count; ++i) {
      const PacedRetreatChoice& c = memory.choices[i];
      if (c.chooser == asked.chooser && c.from == asked.from && c.kind == asked.kind) return c.answer;
    }
  // The first question for another stack drops the old answers, so that they cannot be mistaken
  // for its own.
  if (!(memory.chosenFor == key)) {
    memory.chosenFor = key;
    memory.count = 0;
  }
  asked.answer = draw();
  if (memory.count < kPacedRetreatChoices) memory.choices[memory.count++] = asked;
  return asked.answer;
}

int32_t DrawRetreatProvince(int32_t P, int32_t s, int32_t k);
int32_t DrawRetreatNeighbour(int32_t O, int32_t s, int32_t k, int32_t K, int32_t B);

}  // namespace

// PlaceUnitModel leaves the computed place in the shared scratch; the plate is put there and the
// models follow it. The slot's contents must be in place before the call, since type and numbers
// are read from it.
void ReseatStack(int32_t p, int32_t side, int32_t slot) {
  if (!ValidProvince(p) || !ValidSide(side) || !ValidSlot(slot)) return;
  const UnitSlot& u = At(p, side, slot);
  if (!ValidType(u.unitType)) return;
  PlaceUnitModel(p, side, slot, UnitTypeTable[u.unitType].category, u.numbers, u.carriedBy);
  PlaceUnitObject(u.markerObject, SharedScratch.position[0], SharedScratch.position[1], SharedScratch.position[2], p,
                  u.unitType, u.numbers, u.nation);
  if (ObjectThere(u.markerObject))
    PositionObject(u.markerObject, SharedScratch.position[0], SharedScratch.position[1], SharedScratch.position[2]);
  SeatModels(u);
}

void PlaceStackAgain(int32_t p, int32_t side, int32_t slot) {
  if (!ValidProvince(p) || !ValidSide(side) || !ValidSlot(slot)) return;
  ReseatStack(p, side, slot);
  const UnitSlot& u = At(p, side, slot);
  if (!ObjectThere(u.markerObject)) return;
  svc::FitUnitObjectOnMap(u.nation, u.numbers, u.markerObject, u.unitType, u.unitObject, u.secondMarkerObject, p, 0,
                          u.carriedBy);
  ShowObject(u.markerObject);
  // Only one of the two models is shown: the second marker where there is one, otherwise the unit
  // object.
  if (ObjectThere(u.secondMarkerObject))
    ShowObject(u.secondMarkerObject);
  else if (ObjectThere(u.unitObject))
    ShowObject(u.unitObject);
  if (!HostInExecution()) return;
  Send(128, static_cast<float>(p), static_cast<float>(side), static_cast<float>(slot),
       static_cast<float>(SelectionState.moveMarkerObject), static_cast<float>(SelectionState.replayBusy), 0, 0, 0);
  Send(108, static_cast<float>(u.markerObject), static_cast<float>(u.unitObject),
       static_cast<float>(u.secondMarkerObject), ObjectPositionX(u.markerObject), ObjectPositionY(u.markerObject),
       ObjectPositionZ(u.markerObject), 0, 0);
}

// Does one visible step per call and returns after it, so the slots are scanned afresh next time.
// T holds the decision for a stack: -2 stays, -1 must leave but has found nowhere to go, 0 or more
// is the destination.
void RunBattleAftermath() {
  const int32_t B = OrderExecutionState.battleProvince;
  if (!ValidProvince(B)) return;
  const bool seaZone = IsSea(B);
  const int32_t phase = PhaseCode;
  const int32_t losing = LosingSide();
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      UnitSlot& u = At(B, side, slot);
      if (!OnMapStack(u) || u.carriedBy >= 0) continue;
      const int32_t origin = u.slotState;
      const bool originValid = ValidProvince(origin);
      const int32_t category = CategoryOf(u.unitType);

      // Stacks at peace with the attacker in a lost sea zone stand aside on the entering side.
      if (seaZone && phase == kSeaBattle && side == losing && !originValid &&
          NationRelation(OrderExecutionState.attackerNation, u.nation) != 2) {
        // Stacks on side 1 already stand where they should. One from side 0 is copied over; if
        // side 1 is full it falls through and retreats like the other losers.
        if (side == 1) continue;
        const int32_t k = FirstFreeSlot(B, 1);
        if (k >= 0) {
          CopyUnitSlot(B, 0, slot, B, 1, k, 1, 1);
          ReseatStack(B, 1, k);
          continue;
        }
      }
      // An air battle moves aircraft only; the other stacks in the province stay.
      if (phase == kAirBattle && MovementOf(u.unitType) != kMoveAir) continue;

      int32_t T = -2;
      // Beaten attackers return to where they came from. The exception is a class below 30 that
      // came from the sea in a land battle: T stays -2 and the losing-side part below looks for a
      // neighbour by land.
      if (side == 1 && losing == 1) {
        if (originValid && (phase != kLandBattle || StackClass(u) >= 30 || !IsSea(origin))) T = origin;
      } else if (IsAircraftCategory(category)) {
        if (originValid)
          T = origin;
        else if (side == 0)
          SetAircraftDown(B, slot);
      }
      // Defenders with a ZOC value that came in from another province go back there when side 0
      // did not lose.
      if (side == 0 && losing != 0 && originValid && ValidType(u.unitType) && UnitTypeTable[u.unitType].ZOC > 0)
        T = origin;

      if (side == losing) {
        const bool ship = IsNavalCategory(category);
        // A reference into the battle record: the first destination found is written through it,
        // and the ships met in later calls take the same one, which keeps a beaten fleet together.
        int32_t& shipRetreat = ShipRetreatProvince();
        if (ship && shipRetreat >= 0) T = shipRetreat;
        if (!seaZone && ship) {
          if (ValidProvince(shipRetreat)) {
            T = shipRetreat;
          } else {
            T = ChooseRetreatProvince(B, side, slot);
            shipRetreat = T;
          }
        }
        const bool seaPhaseZone = seaZone && phase == kSeaBattle;
        if (!(seaPhaseZone && shipRetreat >= 0)) {
          if (!ValidProvince(T) || !OnMap(T)) {
            const int32_t K = ship ? 0 : 1;
            const int32_t R = ChooseRetreatNeighbour(B, side, slot, K, B);
            // In a sea battle the first pick R may be a land province. Then a second search starts
            // from R for a way further on; if that finds nothing, T falls back to R itself.
            if (seaPhaseZone) {
              if (ValidProvince(R) && !IsSea(R) && OnMap(R)) T = ChooseRetreatNeighbour(R, side, slot, K, B);
            } else {
              T = R;
            }
            if (!ValidProvince(T)) T = R;
          }
          if (seaPhaseZone) shipRetreat = T;
        }
      }

      if (T == -1) {
        // Aircraft get a last try over their whole reach, not just the direct neighbours.
        if (IsAircraftCategory(category)) T = ChooseRetreatProvince(B, side, slot);
        if (!ValidProvince(T)) {
          // While the pacing delay runs this destroys nothing, and the next call comes back to the
          // same stack. The return value is not needed, as the call ends here either way.
          DestroyUnitsInSlot(B, side, slot);
          return;
        }
      }
      if (T != -2) {
        // With the origin cleared, a winner's stack that is still in its slot on the next pass
        // keeps T at -2 and is not sent off a second time.
        u.slotState = -1;
        RetreatUnit(B, side, slot, T);
        return;
      }
    }
  }
  // Before battleRound reaches 4 an air battle is not concluded here, even when no stack has to
  // move.
  if (phase == kAirBattle && OrderExecutionState.battleRound < 4) return;
  ConcludeBattle();
}

void ConcludeBattle() {
  // battleSpeed is a percentage of 10000: a setting of 50 gives 5000. Until then the call does
  // nothing and must be repeated.
  if (FrameTime - BattleStepTime < GameSettings.battleSpeed * 10000 / 100) return;
  ConcludeNow();
}

// Floats from a peer are tested for being finite, whole and in range before the cast, because
// casting NaN or a huge value to int is undefined. Nothing is written until all tests pass, so a
// refused message leaves the battle as it was.
bool ConcludeBattleFromPeer(float province, float losingSide) {
  if (!std::isfinite(province) || !std::isfinite(losingSide)) return false;
  if (province != std::trunc(province) || losingSide != std::trunc(losingSide)) return false;
  if (province < 0.0f || province >= static_cast<float>(kProvinceCount)) return false;
  if (losingSide != 0.0f && losingSide != 1.0f) return false;
  OrderExecutionState.battleProvince = static_cast<int32_t>(province);
  LosingSide() = static_cast<int32_t>(losingSide);
  // The host has waited its pause already: the client concludes at once.
  ConcludeNow();
  return true;
}

void RetreatUnit(int32_t P, int32_t s, int32_t k, int32_t T) {
  if (!ValidProvince(P) || !ValidProvince(T) || !ValidSide(s) || !ValidSlot(k)) return;
  UnitSlot& u = At(P, s, k);
  if (!OnMapStack(u)) return;
  u.active = 1;
  u.freeNumbers = u.numbers;
  // Without the turn in hand only the two fields above are set; the move itself is left alone.
  if (!RunsTheTurn()) return;
  if (CheckUnitLimit(P, s, k, u.numbers, T, u.carriedBy)) {
    // CheckUnitLimit leaves the side and slot it found in the shared scratch, so they are read at
    // once, before another call can overwrite them.
    int32_t destSide = SharedScratch.words[0], destSlot = SharedScratch.words[1];
    const int32_t movement = MovementOf(u.unitType);
    if (IsSea(T) && movement != kMoveShip && movement != kMoveSub) destSide = destSlot = -1;
    // Taken before the move, because u refers to the table slot and the message must carry the
    // values from before it.
    const int32_t nation = u.nation, count = u.numbers;
    if (MoveStackAlongPath(nation, P, s, k, count, T, destSide, destSlot, 0, 0)) {
      if (Host())
        Send(kActionStackMoved, static_cast<float>(nation), static_cast<float>(P), static_cast<float>(s),
             static_cast<float>(k), static_cast<float>(count), static_cast<float>(T), static_cast<float>(destSide),
             static_cast<float>(destSlot));
      return;
    }
  }
  // Reached when the destination has no room or the move failed. The destruction may still be
  // waiting for its delay, in which case the stack is there for the next call.
  DestroyUnitsInSlot(P, s, k);
}

// Returns 1 as soon as one stack has been sent off, so the caller must call again, and 0 when no
// stack is left to withdraw. The active mark set on the way keeps each stack from being tried
// twice.
int32_t WithdrawFromBattle(int32_t P) {
  if (!ValidProvince(P)) return 0;
  const int32_t attacker = OrderExecutionState.attackerNation;
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      UnitSlot& u = At(P, side, slot);
      if (!Present(u) || u.active != 0) continue;
      const int32_t category = CategoryOf(u.unitType);
      // Two cases: categories 9 and 12 leave a sea battle, and the attackers' ships (classes 50 to
      // 59) leave the land battle that follows a landing.
      const bool qualifies =
          (PhaseCode == kSeaBattle && (category == 9 || category == 12)) ||
          (PhaseCode == kLandBattle && SeaLandingBattle == 1 && side == 1 && In(StackClass(u), 50, 59));
      if (!qualifies) continue;
      // Stacks of nations with no relation to the attacker stay out of it (its own do not).
      if (u.nation != attacker && NationRelation(attacker, u.nation) == 0) continue;

      DeleteSmokeEmitter(u.markerObject);
      u.active = 1;  // the following calls pass it over
      int32_t T = -1;
      const int32_t origin = u.slotState;
      if (MovementOf(u.unitType) == kMoveShip && ValidProvince(origin)) {
        const int32_t h = Holder(origin);
        // The origin will do if no major nation holds it, or if the holder is the stack's own
        // nation or an ally.
        if (!IsMajor(h) || h == u.nation || Allied(h, u.nation)) T = origin;
      }
      if (!ValidProvince(T)) T = ChooseRetreatProvince(P, side, slot);
      // Having nowhere to go is not fatal here, unlike in the aftermath: the stack keeps its slot
      // and is passed over from now on.
      if (!ValidProvince(T) || T == P) continue;  // it stays, marked

      // Stays set across the calls while stacks are leaving, and is cleared by the pass that finds
      // none.
      WithdrawalPending() = 1;
      const int32_t nation = u.nation, count = u.numbers;
      u.freeNumbers = count;
      // A withdrawal is no loss for the morale test.
      (side == 0 ? DefenderUnitCount() : AttackerUnitCount()) -= count;
      if (Host())
        Send(kActionStackMoved, static_cast<float>(nation), static_cast<float>(P), static_cast<float>(side),
             static_cast<float>(slot), static_cast<float>(count), static_cast<float>(T), 0.0f, 0.0f);
      if (!RunsTheTurn()) return 1;
      if (CheckUnitLimit(P, side, slot, count, T, u.carriedBy) &&
          MoveStackAlongPath(nation, P, side, slot, count, T, SharedScratch.words[0], SharedScratch.words[1], 0, 0))
        return 1;
      // Refused or not moved: it stays, marked.
    }
  WithdrawalPending() = 0;
  return 0;
}

// Returns 0 while the pause since the last step still runs, with the slot untouched, and 1 once
// the slot is empty. A caller that needs the slot cleared has to repeat the call until it gets 1.
uint8_t DestroyUnitsInSlot(int32_t P, int32_t s, int32_t k) {
  // Nothing to destroy: the step counts as done, so no caller waits for it.
  if (!ValidProvince(P) || !ValidSide(s) || !ValidSlot(k)) return 1;
  const int32_t delay = (EventStep == 1 || EventStep == 2) ? 4000 : 2000;
  PacedRetreatMemory& retreats = PacedRetreats();
  if (FrameTime - BattleStepTime < delay) {
    const PacedRetreatStack key = PacedRetreatKey(P, s, k);
    // Only the first frame of the wait registers the stack. Choices already made for it in this
    // frame are kept, and later frames get them back.
    if (!(retreats.paced && retreats.waiting == key)) {
      retreats.waiting = key;
      retreats.paced = true;
      // Choices made for another stack are not this one's.
      if (!(retreats.chosenFor == key)) retreats.count = 0;
      retreats.chosenFor = key;
    }
    return 0;
  }
  retreats.paced = false;
  const int32_t other = 1 - s;
  int32_t credited = 0;
  // The loss is credited to the first occupied slot of the other side, or to slot 0 when that side
  // is empty.
  for (int32_t i = 0; i < kSlotCount; ++i)
    if (Present(At(P, other, i))) {
      credited = i;
      break;
    }
  UnitSlot& u = At(P, s, k);
  if (u.numbers > 0 && ObjectThere(u.markerObject)) {
    const int32_t count = u.numbers;
    // The handles are copied because they are used again after the losses have been applied to the
    // slot.
    const int32_t plate = u.markerObject, model = u.unitObject, second = u.secondMarkerObject;
    if (Host() && PhaseCode >= 50) {
      const float n = static_cast<float>(count);
      SendLosses(P, static_cast<float>(other), static_cast<float>(credited), static_cast<float>(s),
           static_cast<float>(k), n, n, n, -1.0f);
    }
    svc::ViewObjectForPhase(MapCameraId, plate);
    ShowObject(plate);
    if (ObjectThere(model)) ShowObject(model);
    if (ObjectThere(second)) HideObject(second);
    ApplyBattleLosses(P, other, credited, s, k, count, count, count, 0);
    // The phases after the three battle phases have their objects deleted right here.
    if (PhaseCode >= 54) {
      DeleteIfThere(plate);
      DeleteIfThere(model);
      DeleteIfThere(second);
    }
  }
  u.numbers = 0;
  u.markerObject = 0;
  // Restarts the delay, so several stacks are destroyed one after another and not in a single
  // frame. The new time also makes the remembered choices stale.
  StampStepTime();
  return 1;
}

// Picks among all provinces the stack can reach, or returns -1 if none is fit.
int32_t ChooseRetreatProvince(int32_t P, int32_t s, int32_t k) {
  if (!ValidProvince(P) || !ValidSide(s) || !ValidSlot(k)) return -1;
  const UnitSlot& u = At(P, s, k);
  if (!ValidType(u.unitType)) return -1;
  return PacedRetreatChoiceFor(P, s, k, PacedRetreatChoice{0, P, 0, -1}, [&] { return DrawRetreatProvince(P, s, k); });
}

void ForgetPacedRetreat() { PacedRetreats() = PacedRetreatMemory{}; }

namespace {

int32_t DrawRetreatProvince(int32_t P, int32_t s, int32_t k) {
  const UnitSlot& u = At(P, s, k);
  // Fills reachMark for this stack; the passes below only take marks away, and what remains is the
  // list of candidates. Any earlier use of the marks is lost.
  MarkStackReach(P, s, k);
  ProvinceTable[P].reachMark = 0;
  const int32_t nation = u.nation;
  const int32_t movement = MovementOf(u.unitType);
  const bool ship = IsNavalCategory(CategoryOf(u.unitType));
  auto marked = [](int32_t i) { return OnMap(i) && ProvinceTable[i].reachMark > 0; };
  for (int32_t i = 0; i < kProvinceCount; ++i) {
    if (!marked(i)) continue;
    ProvinceRecord& p = ProvinceTable[i];
    const int32_t h = p.control;
    // Land needs an allied major as holder, and sea must be free of enemy ships. Aircraft may not
    // end at sea at all, and ships only go where the sea search cost is at most 1.
    const bool friendlyLand = IsMajor(h) && Allied(h, nation);
    if (!IsSea(i) && !friendlyLand) p.reachMark = 0;
    if (IsSea(i) && HasEnemyShips(i, nation)) p.reachMark = 0;
    if (movement == kMoveAir && (IsSea(i) || !friendlyLand)) p.reachMark = 0;
    if (ship && p.searchCostSea > 1.0f) p.reachMark = 0;
  }
  // Defenders do not escape into a province the attackers came from.
  if (PhaseCode >= kLandBattle && PhaseCode <= kAirBattle && s == 0)
    for (const UnitSlot& a : UnitSlotTable[P][1])
      if (Present(a) && ValidProvince(a.slotState)) ProvinceTable[a.slotState].reachMark = 0;
  int32_t n = 0;
  for (int32_t i = 0; i < kProvinceCount; ++i)
    if (marked(i)) ++n;
  // Must come before the draw, which would otherwise be asked for a number up to -1.
  if (n == 0) return -1;
  // Each candidate has the same weight. If RandomInteger returns 1, p is 2 and the countdown ends
  // at the second marked province in index order.
  int32_t p = RandomInteger(n - 1) + 1;
  for (int32_t i = 0; i < kProvinceCount; ++i)
    if (marked(i) && --p == 0) return i;
  return -1;
}

}  // namespace

// O is where the search starts and B is where the stack stands, so slot (s, k) is read at B even
// for the second hop. Bad indices clear the marks and give -1.
int32_t ChooseRetreatNeighbour(int32_t O, int32_t s, int32_t k, int32_t K, int32_t B) {
  if (!ValidProvince(O) || !ValidProvince(B) || !ValidSide(s) || !ValidSlot(k)) {
    for (ProvinceRecord& p : ProvinceTable) p.reachMark = 0;
    return -1;
  }
  return PacedRetreatChoiceFor(B, s, k, PacedRetreatChoice{1, O, K, -1},
                               [&] { return DrawRetreatNeighbour(O, s, k, K, B); });
}

namespace {

// A weighted draw among the direct neighbours of O: each candidate first gets a value e from its
// strength and weight, then a share that is larger the smaller e is.
int32_t DrawRetreatNeighbour(int32_t O, int32_t s, int32_t k, int32_t K, int32_t B) {
  for (ProvinceRecord& p : ProvinceTable) p.reachMark = 0;
  const UnitSlot& u = At(B, s, k);
  const int32_t nation = u.nation;
  const int32_t L = PhaseCode == kSeaBattle ? 2 : PhaseCode == kAirBattle ? 3 : 1;
  // The floor of 10 guarantees even the highest value a share: 10 gives a mark-up of 11 and a
  // share of 1, whereas 9 would truncate back to 9 and leave 0.
  int32_t H = 10;
  for (const PathRecord& link : PathTable[O]) {
    const int32_t N = link.province;
    if (!ValidProvince(N) || !LinkTaken(link.type, K) || link.distance <= 0) continue;
    if (s == 0 && AttackersCameFrom(B, N)) continue;
    if (N == B) continue;
    // A link whose controlling province is held by a hostile major is closed, whatever lies at its
    // other end.
    const int32_t cp = link.controlProv;
    if (ValidProvince(cp) && IsMajor(Holder(cp)) && NationRelation(Holder(cp), nation) == 2) continue;
    // On the second hop of a ship, neighbours with a link back to the battle province are left
    // out, so that it does not end up next to the battle.
    if (K == 0 && O != B) {
      bool leadsBack = false;
      for (const PathRecord& l : PathTable[N]) leadsBack |= l.distance > 0 && l.province == B;
      if (leadsBack) continue;
    }
    const bool enemyShips = (!IsSea(O) || PhaseCode == kSeaBattle) && IsSea(N) && HasEnemyShips(N, nation);
    const int32_t h = Holder(N);
    const bool held = IsMajor(h);
    const bool seaOpen = IsSea(N) && PhaseCode == kSeaBattle && !enemyShips;
    // Allied land is open in every phase, a sea zone only in a sea battle and without enemy ships.
    // Land that no major holds is not considered.
    const bool weighed = (held && ((!IsSea(N) && Allied(h, nation)) || seaOpen)) || (!held && seaOpen);
    if (!weighed || !CheckUnitLimit(B, s, k, u.numbers, N, u.carriedBy)) continue;
    // A sea zone without holder has no strength and no weight: E = 1, the largest share.
    int64_t strength = 0, weight = 0;
    if (held) {
      strength = Hooks().estimateStrengthAtProvince ? Hooks().estimateStrengthAtProvince(h, N, L, 1) : 0;
      weight = AIProvinceWeightTable[h][N][1];
    }
    // Strength 50 and weight 30 give 1500, times kHundredth just under 15, truncated to 14, so E
    // is 15; in a sea battle a held province then counts 75.
    int64_t E = ClampToInt(std::trunc(static_cast<double>(strength * weight) * kHundredth)) + int64_t{1};
    if (held && PhaseCode == kSeaBattle) E *= 5;
    // Capped at half the int range, so that the mark-up on H below still fits an int.
    const int32_t e = static_cast<int32_t>(std::clamp<int64_t>(E, 1, std::numeric_limits<int32_t>::max() / 2));
    H = std::max(H, e);
    ProvinceTable[N].reachMark = e;
  }
  const int64_t M = ClampToInt(std::trunc(static_cast<double>(H) * kMarkUp));
  int64_t sum = 0;
  for (ProvinceRecord& p : ProvinceTable)
    if (p.reachMark > 0) {
      // Turns values into shares. With values 15 and 1, H is 15 and M is 16, so the shares are 1
      // and 15 out of 16.
      p.reachMark = static_cast<int32_t>(std::max<int64_t>(M - p.reachMark, 1));
      sum += p.reachMark;
    }
  if (sum < 1) return -1;
  int64_t r = RandomInteger(static_cast<int32_t>(std::min<int64_t>(sum - 1, std::numeric_limits<int32_t>::max()))) + 1;
  int64_t running = 0;
  for (int32_t i = 0; i < kProvinceCount; ++i) {
    if (ProvinceTable[i].reachMark <= 0) continue;
    running += ProvinceTable[i].reachMark;
    // With shares 1 and 15 in index order, r = 1 takes the first province and 2 to 16 the second.
    if (running >= r) return i;
  }
  return -1;
}

}  // namespace

}  // namespace game::units
