/*
 * Shifts a computer nation's fitness, battle counters, province weights and unit type ratings by
 * small random steps after battles, province events and purchases. UpdateFitnessAfterBattle looks
 * at a battle once from each side and hands the types that fought to UpdateUnitTypeRatings through
 * RateTypes, so UnitTypeTable battleStats must still hold that battle's counts.
 * UpdateFitnessForEvent handles one nation and one province without touching type ratings, and
 * ReportBattleHit only collects points.
 */
#include "game/ai/learning.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/commands/core.h"
#include "game/ai/planner_common.h"
#include "game/ai/weight_files.h"
#include "game/data/learning.h"

namespace game::ai {

namespace d = game::data;
using namespace detail;

namespace {

// A ratio in single precision whose divisor is tested first: x / 0 is
// unbounded in the sign of x, 0 / 0 is no value (it fails every comparison).
float Ratio(int32_t dividend, int32_t divisor) {
  if (divisor == 0) {
    if (dividend > 0) return std::numeric_limits<float>::infinity();
    if (dividend < 0) return -std::numeric_limits<float>::infinity();
    return std::numeric_limits<float>::quiet_NaN();
  }
  return static_cast<float>(dividend) / static_cast<float>(divisor);
}

// The nation's current set when it is a computer nation with one; -1 otherwise.
int32_t LearningSet(int32_t nation) {
  if (!IsMajor(nation) || !Computer(nation)) return -1;
  const int32_t s = d::NationAdminTable[nation].weightSet;
  return InRange(s, d::kWeightSetCount) ? s : -1;
}

// First counter of a kind's group in LearningWeightTable, and the province's
// won counter of the kind in AIProvinceWeightTable.
int32_t CounterGroup(int32_t kind) { return kind == kLandKind ? 1 : kind == kAirKind ? 5 : 9; }
int32_t ProvinceCounter(int32_t kind) { return kind == kLandKind ? 2 : kind == kSeaKind ? 4 : 6; }

// Every type that fought on the side (0 defending, 1 attacking) told to the ratings.
void RateTypes(int32_t kind, int32_t nation, int32_t set, int32_t side, bool raise, bool halfCount) {
  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    // battleStats numbers the sides the other way round: side 1 (attacking) reads entry 0, side 0
    // reads entry 1.
    int32_t count = d::UnitTypeTable[t].battleStats[side == 1 ? 0 : 1];
    if (count <= 0) continue;
    // A count of 1 gives 1.0 and a count of 3 gives 2.0, so halving does not lose a lone unit.
    if (halfCount) count = Saturate(count * 0.5 + 0.5);
    // Both directions weigh the same because the callee doubles loss points: for 4 units raising
    // gives 2 * 4 * 3 = 24, lowering -2 * 1 * 4 * 3 = -24.
    UpdateUnitTypeRatings(kind, nation, set, side, t, count, raise ? 2 : 0, raise ? 0 : 1, 0);
  }
}

// A changed province weight has a 1 in 1001 chance of a fresh draw.
void MaybeRedraw(int32_t& w) {
  if (RandomInteger(1000) == 1) w = RandomInteger(500) + 250;
}

}  // namespace

void UpdateFitnessAfterBattle(int32_t kind, int32_t province, int32_t attacker, int32_t defender,
                              int32_t attackersByAttacker, int32_t attackersByDefender, int32_t defendersByAttacker,
                              int32_t defendersByDefender, int32_t attackerLossesByAttacker,
                              int32_t attackerLossesByDefender, int32_t defenderLossesByAttacker,
                              int32_t defenderLossesByDefender, int32_t beatenSide) {
  if (kind < 1 || kind > 3 || !IsProvince(province) || !IsMajor(attacker) || !IsMajor(defender)) return;
  if (beatenSide != 0 && beatenSide != 1) return;
  for (int32_t side : {0, 1}) {
    const int32_t n = side == 1 ? attacker : defender;
    const int32_t s = LearningSet(n);
    if (s < 0) continue;
    const bool byAttacker = side == 1;
    // Each side judges by its own valuation, so the two may disagree on who was the stronger.
    const int32_t A = byAttacker ? attackersByAttacker : attackersByDefender;
    const int32_t D = byAttacker ? defendersByAttacker : defendersByDefender;
    const int32_t LA = byAttacker ? attackerLossesByAttacker : attackerLossesByDefender;
    const int32_t LD = byAttacker ? defenderLossesByAttacker : defenderLossesByDefender;
    const float R = Ratio(A, D) * 100.0f;
    const float Q = Ratio(LA, LD) * 100.0f;
    const bool won = beatenSide != side;
    const bool attackersStronger = A > D;
    // Equal strengths make the defender the stronger side, since the attackers need A > D.
    const bool stronger = byAttacker ? attackersStronger : !attackersStronger;

    int32_t* counters = d::LearningWeightTable[n][s];
    const int32_t group = CounterGroup(kind);
    // A group holds won, stronger, lost and weaker, in that order. A battle adds one to either won
    // or lost, so for land c[1] + c[3] is the number of battles, which the purchase draw in
    // UpdateUnitTypeRatings relies on.
    counters[group + (won ? 0 : 2)] += 1;
    counters[group + (stronger ? 1 : 3)] += 1;
    d::AIProvinceWeightTable[n][province][ProvinceCounter(kind) + (won ? 0 : 1)] += 1;

    int32_t* f = d::FitnessTable[n][s];
    if (byAttacker) f[7] += won ? 1 : -1;

    // Strengths within five percent teach nothing: 104 against 100 is skipped, 120 against 100 is
    // not. An unbounded ratio passes the test; 0 against 0 fails both comparisons and is skipped.
    if (R < 95.0f || R > 105.0f) {
      if (won) {
        f[0] += RandomInteger(10);
        d::AINationLearnedValue[n] -= RandomInteger(10);
      } else {
        f[0] -= RandomInteger(10);
        d::AINationLearnedValue[n] += RandomInteger(10);
      }
      // The weaker side's win raises a defender's types and lowers an
      // attacker's; the stronger side's win the other way round.
      const int32_t winner = beatenSide == 0 ? 1 : 0;
      const int32_t strongerSide = attackersStronger ? 1 : 0;
      const bool weakerWon = winner != strongerSide;
      const bool raise = weakerWon ? !byAttacker : byAttacker;
      RateTypes(kind, n, s, side, raise, false);
    }
    // Losses are judged apart from the result, so a beaten side can still gain here. Attacker
    // losses of 50 against 100 give Q = 50, better for the attacker; steps and type counts are
    // halved.
    if (Q < 90.0f || Q > 110.0f) {
      const bool attackersBetter = Q < 100.0f;
      const bool better = byAttacker ? attackersBetter : !attackersBetter;
      if (better)
        f[0] += Saturate(RandomInteger(10) * 0.5);
      else
        f[0] -= Saturate(RandomInteger(10) * 0.5);
      RateTypes(kind, n, s, side, better, true);
    }
  }
}

void UpdateUnitTypeRatings(int32_t kind, int32_t nation, int32_t weightSet, int32_t side, int32_t unitType,
                           int32_t count, int32_t winPoints, int32_t lossPoints, int32_t bought) {
  if (!IsMajor(nation) || !Computer(nation) || !InRange(weightSet, d::kWeightSetCount) ||
      !InRange(unitType, d::kUnitTypeCount))
    return;
  int32_t* r = d::UnitTypeRatingTable[nation][unitType];
  r[8] = Saturate64(int64_t{r[8]} + winPoints);
  r[10] = Saturate64(int64_t{r[10]} + lossPoints);
  r[11] = Saturate64(int64_t{r[11]} + bought);

  // A purchase has no battle kind, so one is drawn in proportion to the battles this set has
  // fought. With 6 land, 3 sea and 1 air, draws 0 to 6 mean land, 7 to 9 sea and 10 air.
  if (kind == kPurchase && bought > 0) {
    const int32_t* c = d::LearningWeightTable[nation][weightSet];
    const int64_t land = int64_t{c[1]} + c[3], air = int64_t{c[5]} + c[7], sea = int64_t{c[9]} + c[11];
    const int64_t r0 = RandomInteger(Saturate64(land + sea + air));
    side = RandomInteger(1);
    kind = r0 <= land ? kLandKind : r0 <= land + sea ? kSeaKind : kAirKind;
  }

  // The record fixes the sign and the largest step, the draw fixes the size: 4 units with 2 win
  // points may rise by 0 to 24.
  const int64_t v = (int64_t{winPoints} - 2LL * lossPoints + bought) * count * 3;
  int32_t delta = RandomInteger(Saturate64(std::llabs(v)));
  if (v < 0) delta = -delta;

  // Rarely the type starts afresh: each rating returns to its estimate or, on a coin toss, to a
  // draw from 250 to 750. The points are cleared because they belong to the old ratings.
  if (RandomInteger(1000) == 1) {
    int32_t (*const estimators[7])(int32_t) = {EstimateAttackRating,      EstimateDefenceRating,
                                               EstimateAirAttackRating,   EstimateAirDefenceRating,
                                               EstimateNavalAttackRating, EstimateNavalDefenceRating,
                                               EstimateStrategicRating};
    for (int k = 0; k < 8; ++k) {
      r[k] = k < 7 ? estimators[k](unitType) : EstimateProductionRating(nation, unitType, weightSet);
      if (RandomInteger(1) == 1) r[k] = RandomInteger(500) + 250;
    }
    r[8] = r[10] = r[11] = 0;
  }

  int32_t rating = -1;
  // Ratings come in pairs, attack even and defence odd, in the order of the estimators above. A
  // kind that is still 0 has no pair and leaves after the points are booked.
  if (kind == kLandKind) rating = side == 0 ? 1 : 0;
  if (kind == kSeaKind) rating = side == 0 ? 5 : 4;
  if (kind == kAirKind) rating = side == 0 ? 3 : 2;
  if (rating < 0) return;
  r[rating] = static_cast<int32_t>(std::clamp<int64_t>(int64_t{r[rating]} + delta, 10, 1000));
}

void UpdateFitnessForEvent(int32_t nation, int32_t weightSet, int32_t province, uint8_t success, uint8_t attacking,
                           int32_t ownStrength, int32_t ownLosses, int32_t enemyStrength, int32_t enemyLosses) {
  if (!IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount) || !IsProvince(province) || !Computer(nation))
    return;
  int32_t* f = d::FitnessTable[nation][weightSet];
  int32_t* weights = d::AIProvinceWeightTable[nation][province];
  // A reference into the table, so the clamps at the end also cover w.
  int32_t& w = weights[attacking == 1 ? 0 : 1];
  if (success == 1) {
    f[0] += RandomInteger(10);
    w += RandomInteger(3);
    MaybeRedraw(w);
  } else if (success == 0) {
    f[0] -= RandomInteger(10);
    w -= RandomInteger(3);
    MaybeRedraw(w);
  }
  const float x = Ratio(ownLosses, enemyStrength);
  const float y = Ratio(enemyLosses, ownStrength);
  // Own losses are set against enemy strength and the reverse. With 100 on both sides, losses of
  // 10 and 30 give x = 0.1 and y = 0.3, and 0.3 > 0.13 raises the weight.
  if (y > 1.3f * x) {
    w += RandomInteger(3);
    MaybeRedraw(w);
  }
  if (x > 1.3f * y) {
    w -= RandomInteger(3);
    MaybeRedraw(w);
  }
  // Clamping comes last, after all steps and redraws, and keeps the weights positive.
  weights[0] = std::clamp(weights[0], 10, 1000);
  weights[1] = std::clamp(weights[1], 10, 1000);
  f[0] = std::clamp(f[0], 1000, 10000);
}

void ReportBattleHit(int32_t /*kind*/, int32_t shooterNation, int32_t shooterSet, int32_t shooterType, int32_t kills,
                     int32_t targetNation, int32_t targetSet, int32_t targetType) {
  if (kills <= 0) return;
  auto counts = [](int32_t nation, int32_t set, int32_t type) {
    return IsMajor(nation) && Computer(nation) && InRange(set, d::kWeightSetCount) &&
           InRange(type, d::kUnitTypeCount);
  };
  if (counts(shooterNation, shooterSet, shooterType)) {
    int32_t& points = d::UnitTypeRatingTable[shooterNation][shooterType][8];
    points = Saturate64(int64_t{points} + kills);
  }
  if (counts(targetNation, targetSet, targetType)) {
    int32_t& points = d::UnitTypeRatingTable[targetNation][targetType][10];
    points = Saturate64(int64_t{points} + kills);
  }
}

}  // namespace game::ai
