/*
 * Takes a running battle from one round to the next and decides when it ends. EndBattleRound
 * cleans the province up, lets stacks withdraw, swaps the firing side and tests whether either
 * side must give up before PrepareBattleRound readies the next round. Land battles also move
 * through phases, with the infantry evaluated from phase 7 on. Both paths finish in
 * EndProvinceBattle, which sets BattleSubState to 3 for the aftermath. Side 0 is the defender and
 * side 1 the attacker throughout.
 */
#include <cmath>

#include "game/units/battle_internal.h"
#include "game/units/battle_phases.h"

namespace game::units {

using namespace battle;

namespace {

bool HasPresent(int32_t province, int32_t side, int32_t lo, int32_t hi) {
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const UnitSlot& u = At(province, side, k);
    if (Present(u) && In(StackClass(u), lo, hi)) return true;
  }
  return false;
}

bool HasPresentNaval(int32_t province, int32_t side) {
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const UnitSlot& u = At(province, side, k);
    if (Present(u) && In(CategoryOf(u.unitType), 5, 12)) return true;
  }
  return false;
}

// A present stack of the side that fights in this battle kind against the other side's nation.
bool HasFightingStack(int32_t province, int32_t side) {
  // A present stack whose nation is not at war with the other side's nation does not keep the
  // battle going.
  const int32_t enemy = side == 0 ? OrderExecutionState.attackerNation : OrderExecutionState.defenderNation;
  const int32_t round = OrderExecutionState.battleRound;
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const UnitSlot& u = At(province, side, k);
    if (!Present(u) || !AtWar(u.nation, enemy)) continue;
    const int32_t c = StackClass(u);
    bool fights = false;
    // Classes 40 to 49 count at sea only up to round 3. In an air battle the defender may hold
    // with a stack of whatever class, the attacker only with classes 30 to 49.
    if (PhaseCode == kLandBattle) fights = In(c, 0, 29);
    else if (PhaseCode == kSeaBattle) fights = In(c, 50, 59) || (In(c, 40, 49) && round <= 3);
    else if (PhaseCode == kAirBattle) fights = side == 0 || In(c, 30, 49);
    if (fights) return true;
  }
  return false;
}

// On land a side needs a present stack that moves by foot, horse, mot or mech; other stacks alone
// cannot hold. At sea the lack of classes 50 to 59 matters only after round 3, and an air battle
// is not ended by this test.
bool CanFight(int32_t province, int32_t side) {
  if (PhaseCode == kLandBattle) {
    for (int32_t k = 0; k < kSlotCount; ++k) {
      const UnitSlot& u = At(province, side, k);
      const int32_t m = MovementOf(u.unitType);
      if (Present(u) && (m == kMoveFoot || m == kMoveHorse || m == kMoveMot || m == kMoveMech)) return true;
    }
    return false;
  }
  if (PhaseCode == kSeaBattle) return HasPresent(province, side, 50, 59) || OrderExecutionState.battleRound <= 3;
  return true;
}

}  // namespace

// Meant to be called again and again: a call that returns during the pause or a withdrawal leaves
// the round number unchanged, and the next call takes up the same round end.
void EndBattleRound(int32_t province) {
  if (!ValidProvince(province)) return;
  auto& e = OrderExecutionState;
  // A battle already ended (by its land phase evaluation, in the same battle
  // step) is not ended again: a second end would count its survivors in the
  // unit types' statistics and feed the computer player's learning twice, and
  // at its round of 100 the long-battle rule below would make side 1 the loser.
  if (e.BattleSubState == 3) return;
  // The pause was waited out before the first withdrawal, so the calls that send further stacks
  // skip it.
  if (FrameTime - BattleStepTime < RoundEndPause() && WithdrawalPending() == 0) return;
  CleanUpBattleProvince(province);
  if (HostInExecution()) Send(125, static_cast<float>(province), 0, 0, 0, 0, 0, 0, 0);
  if (e.battleRound >= 2) {
    const bool withdraw = PhaseCode == kLandBattle ||
                          (PhaseCode == kSeaBattle && HasPresent(province, 0, 50, 59) && HasPresent(province, 1, 50, 59));
    if (withdraw) {
      const int32_t sent = Svc().withdrawFromBattle ? Svc().withdrawFromBattle(province) : WithdrawFromBattle(province);
      // One stack leaves per call; the round advances only once the answer is 0.
      WithdrawalPending() = sent ? 1 : 0;
      if (WithdrawalPending()) return;
      FocusCameraOnBattle(province);
    }
  }
  // Raised before the tests below, which therefore judge the coming round: at the end of round 3
  // they see 4.
  e.battleRound += 1;
  e.firingSlot = e.targetSlot = -1;
  ActiveSide() = 1 - ActiveSide();
  e.firingSide = ActiveSide();
  e.targetSide = 1 - ActiveSide();
  // The defender is tested first, so it loses when neither side has a fighting stack.
  for (int32_t side = 0; side < 2; ++side) {
    if (HasFightingStack(province, side)) continue;
    // With a strategic target the air battle goes on through round 4 even without fighters on one
    // side; from round 5 it ends here.
    if (PhaseCode == kAirBattle && e.battleRound <= 4) {
      if (StrategicTargetPresent == 1) {
        PrepareBattleRound(province, e.battleRound);
        return;
      }
      e.battleRound = 4;
    }
    EndProvinceBattle(province, side, 0);
    return;
  }
  const int32_t strength[2] = {DefenderUnitCount(), AttackerUnitCount()};
  const int32_t losses[2] = {DefenderLosses(), AttackerLosses()};
  // Here the attacker is tested first, so it loses when both sides would give up.
  for (int32_t side = 1; side >= 0; --side) {
    bool givesUp = !CanFight(province, side);
    // From round 9 the attacker may tire: at round 12 a draw below 4 ends the battle (3 + 8 < 12).
    if (side == 1 && e.battleRound >= 9 && RandomInteger(10) + 8 < e.battleRound) givesUp = true;
    if (!givesUp) givesUp = PassesMoraleCheck(province, side, strength[side], losses[side]) != 0;
    if (!givesUp) continue;
    // A defender does not give up an air battle. When the attacker does, the round is raised to at
    // least 4, as at each end of an air battle in this method.
    if (PhaseCode == kAirBattle) {
      if (side == 0) continue;
      if (e.battleRound < 4) e.battleRound = 4;
    }
    EndProvinceBattle(province, side, 0);
    return;
  }
  if (PhaseCode == kAirBattle) {
    const bool sea = ProvinceTable[province].terrain == 0;
    // Reaching the limit counts as a loss for the attacker, except over sea while both sides still
    // have naval stacks.
    const int32_t limit = sea ? 3 : StrategicTargetPresent == 1 ? 5 : 4;
    if (e.battleRound >= limit && !(sea && HasPresentNaval(province, 0) && HasPresentNaval(province, 1))) {
      if (e.battleRound < 4) e.battleRound = 4;
      EndProvinceBattle(province, 1, 0);
      return;
    }
  }
  PrepareBattleRound(province, e.battleRound);
}

// Keeps its own round count and copies it into battleRound. A result of 0 means the phase
// evaluation ended the battle, so no further round is prepared.
int32_t AdvanceLandRound(int32_t province, int32_t) {
  LandRoundCount += 1;
  OrderExecutionState.battleRound = LandRoundCount;
  RoundsInLandPhase += 1;
  int32_t result = 1;
  // Drawn anew each round: a draw of 1 makes the bound 2, so the third round moves the phase on.
  if (RoundsInLandPhase > RandomInteger(2) + 1) {
    result = AdvanceLandBattlePhase(province);
    RoundsInLandPhase = 0;
  }
  if (result == 1) PrepareBattleRound(province, LandRoundCount);
  return result;
}

int32_t AdvanceLandBattlePhase(int32_t province) {
  if (!ValidProvince(province)) return 0;
  LandBattlePhase += 1;
  CleanUpBattleProvince(province);
  // The base for counting later infantry losses. It is taken once, since the phase is held at 6
  // below and the next call raises it straight to 7.
  if (LandBattlePhase == 6) {
    CloseCombatInfantry[0] = CountBattleUnits(province, 0, 1);
    CloseCombatInfantry[1] = CountBattleUnits(province, 1, 1);
  }
  if (LandBattlePhase >= 7) {
    for (int32_t side = 1; side >= 0; --side) {
      const int32_t own = CountBattleUnits(province, side, 1);
      const int32_t other = CountBattleUnits(province, 1 - side, 1);
      const int32_t allOwn = CountBattleUnits(province, side, 0);
      const int32_t allOther = CountBattleUnits(province, 1 - side, 0);
      const int32_t lost = CloseCombatInfantry[side] - own;
      bool givesUp = false;
      // A side with nothing left, or with no infantry left, loses to a side that still has units.
      // If both are empty, only the attacker's round limit below can end the battle.
      if (allOwn <= 0 && allOther > 0) {
        givesUp = true;
      } else if (allOther > 0) {
        if (own <= 0) givesUp = true;
        else if (other > 0 && PassesMoraleCheck(province, side, own, lost)) givesUp = true;
      }
      if (side == 1 && OrderExecutionState.battleRound >= 12 &&
          RandomInteger(10) + 12 < OrderExecutionState.battleRound)
        givesUp = true;
      if (givesUp) {
        // Set before EndProvinceBattle, which sends the round to the peers.
        OrderExecutionState.battleRound = 100;
        LosingSide() = side;
        LandBattlePhase = 1;
        RoundsInLandPhase = 0;
        LandRoundCount = 0;
        EndProvinceBattle(province, side, 0);
        return 0;
      }
      RoundsInLandPhase = 0;
    }
    LandBattlePhase = 6;
  }
  return 1;
}

// Sums units, not stacks: present stacks of 3 and 5 give 8. A nonzero infantryOnly keeps classes 0
// to 9.
int32_t CountBattleUnits(int32_t province, int32_t side, int32_t infantryOnly) {
  if (!ValidProvince(province) || !ValidSide(side)) return 0;
  int32_t sum = 0;
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const UnitSlot& u = At(province, side, k);
    if (Present(u) && (!infantryOnly || In(StackClass(u), 0, 9))) sum += u.numbers;
  }
  return sum;
}

// Despite the name, 1 means that the side gives up. Losses become a percentage of strength: below
// low the side stays, from high it gives up for certain, and between them a draw decides. An
// attacker with strength 20 and 10 lost stands at 50 and gives up on a draw up to 15 (15 + 35 <=
// 50); a defender with a bonus stays, as 50 is below 66.
int32_t PassesMoraleCheck(int32_t, int32_t side, int32_t strength, int32_t losses) {
  if (strength <= 0) return 1;
  const int32_t p = static_cast<int32_t>(static_cast<int64_t>(losses) * 100 / strength);
  int32_t low = 35, high = 75;
  if (side == 0) {
    low = 40;
    high = 80;
    if (OrderExecutionState.defenderBonus > 0) {
      low = 66;
      high = 90;
    }
  }
  if (p < low) return 0;
  const int32_t r = RandomInteger(100);
  return (r + low <= p || p >= high) ? 1 : 0;
}

void EndProvinceBattle(int32_t province, int32_t losingSide, int32_t) {
  auto& e = OrderExecutionState;
  // Mode -1 counts the survivors into the unit types' statistics.
  PrepareBattleRound(province, -1);
  const int32_t kind = PhaseCode - 50;
  if (Svc().updateFitnessAfterBattle) {
    const int32_t rated[8] = {RatedAttackerStrength()[0], RatedAttackerStrength()[1], RatedDefenderStrength()[0],
                              RatedDefenderStrength()[1], RatedAttackerLosses()[0],   RatedAttackerLosses()[1],
                              RatedDefenderLosses()[0],   RatedDefenderLosses()[1]};
    Svc().updateFitnessAfterBattle(kind, province, e.attackerNation, e.defenderNation, rated, losingSide);
  }
  LosingSide() = losingSide;
  e.BattleSubState = 3;
  // Each computer nation is given the strengths as measured by its own ratings: index 1 is the
  // defender nation's view, index 0 the attacker's.
  if (PhaseCode != kAirBattle && Svc().updateFitnessForEvent) {
    const int32_t d = e.defenderNation, a = e.attackerNation;
    const int32_t defenderWins = losingSide == 1 ? 1 : 0;
    if (ComputerMajor(d))
      Svc().updateFitnessForEvent(d, NationAdminTable[d].weightSet, province, defenderWins, 0,
                                  RatedDefenderStrength()[1], RatedDefenderLosses()[1], RatedAttackerStrength()[1],
                                  RatedAttackerLosses()[1]);
    if (ComputerMajor(a))
      Svc().updateFitnessForEvent(a, NationAdminTable[a].weightSet, province, 1 - defenderWins, 1,
                                  RatedAttackerStrength()[0], RatedAttackerLosses()[0], RatedDefenderStrength()[0],
                                  RatedDefenderLosses()[0]);
  }
  if (HostInExecution())
    Send(127, static_cast<float>(e.BattleSubState), static_cast<float>(LosingSide()),
         static_cast<float>(e.battleRound), 0, 0, 0, 0, 0);
}

// Also runs between rounds, so living stacks lose only their effects and smoke. A slot without
// marker or units has its objects deleted and its counts zeroed, which makes it free for another
// stack.
void CleanUpBattleProvince(int32_t province) {
  if (!ValidProvince(province)) return;
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t k = 0; k < kSlotCount; ++k) {
      UnitSlot& u = At(province, side, k);
      if (u.unitObject <= 0) continue;
      StopSlotEffects(province, side, k);
      // Must precede the deletion below, which also zeroes the object number that the smoke is
      // looked up by.
      DeleteSmokeEmitter(u.unitObject);
      if (u.markerObject < 1 || u.numbers < 1) {
        DeleteIfThere(u.markerObject);
        DeleteIfThere(u.unitObject);
        DeleteIfThere(u.secondMarkerObject);
        u.markerObject = u.unitObject = u.secondMarkerObject = u.numbers = u.freeNumbers = u.startNumbers = 0;
      }
    }
  }
  for (int32_t c = 0; c < kCitiesPerProvince; ++c) {
    const int32_t city = ProvinceCityTable[province][c];
    if (city < 0 || city >= kCityCount) continue;
    if (CityTable[city].badgeObject > 0) StopObjectEffects(CityTable[city].badgeObject);
    const CityBuildingRecord& b = CityBuildingTable[city];
    if (b.size > 0 && b.buildingObject > 0) {
      StopObjectEffects(b.buildingObject);
      DeleteSmokeEmitter(b.buildingObject);
    }
  }
}

void FocusCameraOnBattle(int32_t province) {
  if (!ValidProvince(province)) return;
  const ProvinceRecord& pr = ProvinceTable[province];
  const int32_t object = pr.markerObject;
  const float x = ObjectThere(object) ? ObjectPositionX(object) : 0.0f;
  const float y = ObjectThere(object) ? ObjectPositionY(object) : 0.0f;
  const float z = ObjectThere(object) ? ObjectPositionZ(object) : 0.0f;
  float cx = x, cz = z, spread = 50.0f;
  // Without an attacker position the camera stays centred on the marker with a spread of 50.
  if (pr.AttackerPosX > 0.0f || pr.AttackerPosZ > 0.0f) {
    cx = (x + pr.AttackerPosX) / 2.0f;
    cz = (z + pr.AttackerPosZ) / 2.0f;
    // Half the distance from marker to attacker, being measured from the midpoint.
    spread = std::sqrt((pr.AttackerPosX - cx) * (pr.AttackerPosX - cx) + (pr.AttackerPosZ - cz) * (pr.AttackerPosZ - cz));
  }
  // The reference spread of province 6; 50 when it has none.
  float reference = 0.0f;
  const ProvinceRecord& six = ProvinceTable[6];
  if (ObjectThere(six.markerObject)) {
    const float dx = ObjectPositionX(six.markerObject) - six.AttackerPosX;
    const float dz = ObjectPositionZ(six.markerObject) - six.AttackerPosZ;
    reference = std::sqrt(dx * dx + dz * dz);
  }
  if (!(reference > 0.0f)) reference = 50.0f;
  // Spread 25 with reference 50 gives a distance of 25 * 200 / 50 + 50 = 150 and a height of 75 +
  // 37.5 = 112.5 above the ground at the marker.
  const float distance = spread * 200.0f / reference + 50.0f;
  const float height = svc::GroundHeight(x, z) + 75.0f + spread * 75.0f / reference;
  if (Svc().viewPositionFromAbove) Svc().viewPositionFromAbove(MapCameraId, cx, y, cz, distance, height);
}

}  // namespace game::units
