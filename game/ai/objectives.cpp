/*
 * Runs the computer player's objectives, each a numbered slot with a base province, an optional
 * target and a counter. UpdateObjectives drops targets that are no longer enemy land and walks
 * fixed province chains to choose the bases; PlanObjectiveAttacks then tries to gather seaborne
 * forces against the targets, and ReinforceObjectives brings up defenders where a base is short of
 * them. Stacks are tied to objective k through the mark kObjectiveReserve + k in targetProv, so
 * dropping a target also means clearing marks. ObjectiveAttack leaves its figures in globals that
 * its caller reads afterwards. The last two functions turn landing codes into provinces from one
 * shared plan.
 */
#include "game/ai/objectives.h"

#include <algorithm>

#include "engine/commands/core.h"
#include "game/ai/choices_common.h"
#include "game/ai/moves.h"
#include "game/data/calendar.h"
#include "game/data/orders.h"
#include "game/units/path_search.h"

namespace game::ai {

using namespace game::data;
using namespace rules;

LandingPlanRecord LandingPlan;
// ObjectiveAttack sets this and ObjectiveGathered on each call, and they keep their values when it
// returns 0, so PlanObjectiveAttacks can still judge how near the attempt came.
int32_t ObjectiveNeeded = 0;
int32_t ObjectiveGathered = 0;
// The base of the objective in hand as it was before its chain was walked. UpdateObjectives must
// set it first, because StepScriptChain compares against it before changing the counter.
int32_t RememberedBase = -1;

namespace {

bool ValidObjective(int32_t k) { return k >= 0 && k < kSupplyCenterCount; }

template <size_t N>
void WalkChain(int32_t n, int32_t k, const int32_t (&chain)[N]) {
  // The chain lists its provinces from the highest step down to step 1.
  for (size_t i = 0; i < N; ++i) {
    // Position gives the step number: in {59, 58} province 59 is step 2 and 58 is step 1. The walk
    // stops at the first province with status 0, so a later entry is a fallback for the ones
    // before it.
    const int32_t step = static_cast<int32_t>(N - i);
    if (StepScriptChain(n, chain[i], k, step) == 0) return;
  }
}

}  // namespace

// Checks each active objective's target first, then lets the chain pick the base, for nations 0, 1
// and 3. The order matters: the air path and the marks belong to the base and target as they stood
// before the chain moved anything.
void UpdateObjectives(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t k = 0; k < kSupplyCenterCount; ++k) {
    if (!ObjectiveActive(n, k)) continue;
    RememberedBase = ObjectiveBase(n, k);
    const int32_t base = ObjectiveBase(n, k);
    const int32_t target = ObjectiveTarget(n, k);
    if (ValidProvince(base) && ValidProvince(target)) {
      const int32_t holder = Holder(target);
      if (IsLand(target) && ValidMajor(holder) && WarMajor(holder, n)) {
        // The air path of the objective, once: from its base to its target.
        int32_t airPath = -2;
        for (int32_t s = 0; s < kSideCount; ++s)
          for (int32_t j = 0; j < kSlotCount; ++j) {
            UnitSlot& u = UnitSlotTable[target][s][j];
            if (u.nation != n || !Counts(u) || u.targetProv != -1) continue;
            if (!IsAircraftClass(ClassOf(u))) {
              u.targetProv = kObjectiveReserve + k;
              continue;
            }
            if (airPath == -2) airPath = game::units::FindProvincePath(base, target, 6, n, "Air", 0, 1);
            // The path must be strictly shorter than the strike range: a path of 4 needs a range
            // of at least 5. A result below 1 leaves the aircraft unmarked.
            if (airPath >= 1 && airPath < TypeOf(u).strikeRange) u.targetProv = kObjectiveReserve + k;
          }
      } else {
        for (int32_t s = 0; s < kSideCount; ++s)
          for (UnitSlot& u : UnitSlotTable[target][s]) {
            if (u.nation != n) continue;
            // Both kinds of mark are cleared before the target is forgotten, since afterwards
            // nothing would link them to this province.
            if (u.targetProv == kObjectiveReserve + k || u.targetProv == kObjectiveSupport + k) {
              u.targetProv = -1;
              u.targetNumbers = 0;
            }
          }
        ObjectiveTarget(n, k) = -1;
      }
    }
    if (n == 0 || n == 1) AdvanceObjectiveScriptA(n, k);
    if (n == 3) AdvanceObjectiveScriptB(n, k);
    // A target was chosen by its distance from the old base, so it lapses as soon as the base
    // changes, including a change to -1.
    if (ObjectiveBase(n, k) != RememberedBase) ObjectiveTarget(n, k) = -1;
  }
}

// Grades a province for n: 2 when another nation holds it that is either no major or has relation
// 2 to n, 1 when it has a land link (type 1 or 5) to land of a major with relation 2, else 0. An
// invalid province also gives 0, which ends a chain walk.
int32_t ProvinceFrontStatus(int32_t n, int32_t p) {
  if (!ValidProvince(p)) return 0;
  const int32_t holder = Holder(p);
  if (holder != n && (!ValidMajor(holder) || Relation(holder, n) == 2)) return 2;
  for (const PathRecord& l : PathTable[p]) {
    if (l.distance <= 0 || (l.type != 1 && l.type != 5) || !OnMap(l.province) || !IsLand(l.province)) continue;
    const int32_t h = Holder(l.province);
    if (ValidMajor(h) && Relation(h, n) == 2) return 1;
  }
  return 0;
}

int32_t StepScriptChain(int32_t n, int32_t p, int32_t k, int32_t step) {
  if (!ValidMajor(n) || !ValidObjective(k)) return 0;
  const int32_t s = ProvinceFrontStatus(n, p);
  int32_t& counter = ObjectiveCounterTable[n][k];
  const bool unchanged = ObjectiveBase(n, k) == RememberedBase;
  // Step 1 is the last resort, so a mere enemy border does not rule it out: status 1 there still
  // makes it the base. Higher steps need status 0. If step 1 has status 2 as well, the walk ends
  // with base -1.
  if (s == 2 || (s == 1 && step > 1)) {
    // With a valid old base the counter moves at the first step alone, because that step
    // overwrites the base. If the old base was -1 it still matches after each failed step, so the
    // counter can rise several times in one walk, by the larger factor 30 at a lost step 1.
    if (unchanged) {
      const int32_t f = step == 1 && s == 2 ? 30 : 10;
      counter = std::min(kObjectiveCounterMax, counter + f * RandomInteger(3));
    }
    ObjectiveBase(n, k) = -1;
  } else {
    if (unchanged) counter = std::max(kObjectiveCounterMin, counter - 2 * RandomInteger(3));
    ObjectiveBase(n, k) = p;
  }
  return s;
}

void AdvanceObjectiveScriptA(int32_t n, int32_t k) {
  static constexpr int32_t kChain0[] = {12, 10, 22, 79, 86, 20};
  static constexpr int32_t kChain1[] = {58, 51, 17, 16, 80};
  static constexpr int32_t kChain2[] = {64, 25, 84, 34};
  switch (k) {
    case 0: WalkChain(n, k, kChain0); break;
    case 1: WalkChain(n, k, kChain1); break;
    case 2: WalkChain(n, k, kChain2); break;
    default: break;
  }
}

void AdvanceObjectiveScriptB(int32_t n, int32_t k) {
  static constexpr int32_t kChain0Before1943[] = {1, 33, 28, 31, 32, 87, 92, 44};
  static constexpr int32_t kChain0From1943[] = {1, 33, 28, 31, 32, 87, 92, 43};
  static constexpr int32_t kChain1[] = {10, 79, 86, 12, 22, 23, 80, 82, 16, 51, 19, 47};
  static constexpr int32_t kChain2[] = {59, 58};
  static constexpr int32_t kChain3[] = {73, 78};
  static constexpr int32_t kChain4[] = {35, 63, 65};
  switch (k) {
    case 0:
      if (TurnYear < 1943)
        WalkChain(n, k, kChain0Before1943);
      else
        WalkChain(n, k, kChain0From1943);
      break;
    case 1: WalkChain(n, k, kChain1); break;
    case 2: WalkChain(n, k, kChain2); break;
    case 3: WalkChain(n, k, kChain3); break;
    case 4: WalkChain(n, k, kChain4); break;
    default: break;
  }
}

void PlanObjectiveAttacks(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t k = 0; k < kSupplyCenterCount; ++k) {
    const int32_t target = ObjectiveTarget(n, k);
    // An objective below its threshold is left as it is.
    if (!ObjectiveActive(n, k) || !ValidProvince(target)) continue;
    if (OnMap(target) && IsLand(target) && WarMajor(Holder(target), n)) {
      ObjectiveAttack(n, target, k);
    } else {
      // The target is cleared before the release so that ReleaseObjectiveMoves sees no valid
      // target and frees the stacks instead of reserving them again.
      ObjectiveTarget(n, k) = -1;
      ReleaseObjectiveMoves(n, k, target);
    }
  }
  const int32_t c = TurnMonth >= 3 && TurnMonth <= 7 ? 50 : 25;
  // A higher threat lowers the chance of a landing outside the objectives. With threat 0.5, months
  // 3 to 7 give 50 * 0.1 / 0.5 = 10 and d = 11; other months give 5 and d = 6.
  const float threat = svc::InvasionThreat();
  // Without enemy transports there is no threat to weigh: the landing chance is certain.
  const int32_t d = threat > 0.0f ? SaturateToInt(double(c * 0.1f / threat)) + 1 : 101;
  if (RandomInteger(100) >= d) return;
  if (svc::InvasionUnderway() == 1 && RandomInteger(100) < 65) return;
  for (int32_t r = 0; r < kProvinceCount; ++r) {
    const int32_t p = svc::AttackRank(r);
    if (!OnMap(p) || !IsLand(p) || !WarMajor(Holder(p), n)) continue;
    bool coastal = false, friendLand = false;
    for (const PathRecord& l : PathTable[p]) {
      if (l.distance <= 0 || !ValidProvince(l.province)) continue;
      if (l.type == 3 || l.type == 4) coastal = true;
      if ((l.type == 1 || l.type == 5) && AlliedMajor(Holder(l.province), n)) friendLand = true;
    }
    // Landings are for coasts that cannot be reached overland: a province linked by land to an
    // allied major's ground is passed over.
    if (!coastal || friendLand) continue;
    if (ObjectiveAttack(n, p, -1) == 1) return;
    // A failed attempt that gathered more than a third of the need becomes the target of an
    // objective: for a need of 300, 101 is enough (300 < 303) and 100 is not. The product is taken
    // in 64 bits so that a large strength cannot overflow.
    if (ObjectiveGathered > 0 && static_cast<int64_t>(ObjectiveNeeded) < 3LL * ObjectiveGathered &&
        AssignObjectiveTarget(n, p) == 1)
      return;
  }
}

// Orders are written first and judged afterwards: MoveUnitsToTarget fills the order table, and
// each failure path must take those rows back. Nothing gathered, or the random abort, also drops
// the objective's target; a plain shortfall keeps it for another try. A defence estimate of 100
// asks for 125, so 124 gathered fails. Passing k = -1 attacks without an objective.
uint8_t ObjectiveAttack(int32_t n, int32_t p, int32_t k) {
  ObjectiveNeeded = SaturateToInt(std::max(0, svc::EstimateDefenceStrength(n, p, 0, 0)) * 1.25);
  ObjectiveGathered = std::max(0, MoveUnitsToTarget(n, p, -1, 0, static_cast<float>(ObjectiveNeeded), 1, k));
  if (ObjectiveGathered == 0 || RandomInteger(8) == 1) {
    if (ValidObjective(k) && ValidMajor(n)) ObjectiveTarget(n, k) = -1;
    ReleaseObjectiveMoves(n, k, p);
    return 0;
  }
  if (ObjectiveGathered < ObjectiveNeeded) {
    ReleaseObjectiveMoves(n, k, p);
    return 0;
  }
  if (ValidObjective(k) && ValidMajor(n)) {
    const int32_t base = ObjectiveBase(n, k);
    if (ValidProvince(base))
      for (UnitSlot& u : UnitSlotTable[base][0]) {
        if (!Counts(u) || u.targetProv != kObjectiveReserve + k) continue;
        // Once the attack is on, the reserve at the base is dissolved: aircraft join with their
        // full numbers against the target, and other stacks become free of the objective.
        if (IsAircraftClass(ClassOf(u))) {
          u.targetProv = ObjectiveTarget(n, k);
          u.targetNumbers = u.numbers;
        } else {
          u.targetProv = -1;
          u.targetNumbers = 0;
        }
      }
  }
  svc::SetInvasionUnderway(1);
  return 1;
}

void ReleaseObjectiveMoves(int32_t n, int32_t k, int32_t p) {
  if (!ValidMajor(n)) return;
  // While the objective still has a target, its stacks return to the reserve mark; otherwise they
  // lose their target altogether. Callers choose between the two by clearing the target beforehand
  // or not.
  const bool keep = ValidObjective(k) && ValidProvince(ObjectiveTarget(n, k));
  for (MoveOrder& m : NationOrderTable[n].moves) {
    if (m.orderNumber != 2) continue;
    if (!ValidProvince(m.fromProvince) || m.fromSide < 0 || m.fromSide >= kSideCount || m.fromSlot < 0 ||
        m.fromSlot >= kSlotCount)
      continue;
    UnitSlot& u = UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot];
    if (u.targetProv != p) continue;
    u.targetNumbers = 0;
    u.targetProv = keep ? kObjectiveReserve + k : -1;
    // The ordered units go back to the free count before the row's count is zeroed. Order number 0
    // makes the row available to AddPlannedMove again.
    u.freeNumbers += m.count;
    m.orderNumber = 0;
    m.count = 0;
  }
}

// Gives p to the active objective without a target whose own-held base lies nearest by a "Sub"
// path of at most 6, then reserves n's stacks at that base and across its links of type 3 and 4.
// Earlier targets of those stacks are overwritten. Returns 0 and changes nothing when no base is
// in reach.
uint8_t AssignObjectiveTarget(int32_t n, int32_t p) {
  if (!ValidMajor(n) || !ValidProvince(p)) return 0;
  int32_t limit = 6, best = -1;
  for (int32_t k = 0; k < kSupplyCenterCount; ++k) {
    const int32_t base = ObjectiveBase(n, k);
    if (!ObjectiveActive(n, k) || !ValidProvince(base) || Holder(base) != n || ObjectiveTarget(n, k) != -1)
      continue;
    const int32_t length = game::units::FindProvincePath(base, p, limit, n, "Sub", 0, 1);
    // The limit shrinks to the best length so far, and an equal length still passes, so of two
    // objectives at distance 4 the later one wins.
    if (length >= 1 && length <= limit) {
      best = k;
      limit = length;
    }
  }
  if (best < 0) return 0;
  ObjectiveTarget(n, best) = p;
  const int32_t base = ObjectiveBase(n, best);
  auto reserve = [&](int32_t q) {
    for (UnitSlot& u : UnitSlotTable[q][0]) {
      if (u.nation != n || !Counts(u)) continue;
      u.targetProv = kObjectiveReserve + best;
      u.targetNumbers = u.numbers;
    }
  };
  reserve(base);
  for (const PathRecord& l : PathTable[base])
    if (l.distance > 0 && (l.type == 3 || l.type == 4) && ValidProvince(l.province)) reserve(l.province);
  return 1;
}

void ReinforceObjectives(int32_t n) {
  if (!ValidMajor(n)) return;
  for (int32_t k = 0; k < kSupplyCenterCount; ++k) {
    if (!ObjectiveActive(n, k)) continue;
    const int32_t base = ObjectiveBase(n, k);
    if (!OnMap(base) || !IsLand(base)) continue;
    const int32_t holder = Holder(base);
    if (holder != n && !(ValidMajor(holder) && Relation(holder, n) == 1)) continue;
    int32_t c = svc::EstimateNeededDefence(n, base, 1, -1);
    // A base with a target is held at double strength: a need of 40 becomes 80, so 50 present
    // still calls for more units.
    if (c > 0 && ValidProvince(ObjectiveTarget(n, k))) c = SaturateToInt(2.0 * c);
    const int32_t d = svc::EstimateStrengthAtProvince(n, base, 1, 0);
    if (d < c) MoveUnitsToTarget(n, base, -1, d, static_cast<float>(c), 0, -1);
  }
}

// While the plan state is not 2, codes pass through unchanged during the first six months unless a
// roll comes up 0. After that the state stays at 2 here, and the plan is emptied once at the
// change so that the next draw starts fresh.
int32_t ResolveLandingCode(int32_t code, int32_t unitType) {
  if (svc::ScenarioPlanState() != 2) {
    const int32_t m = MonthsSinceStart();
    if (RandomInteger(4) != 0 && m < 6) {
      svc::SetScenarioPlanState(1);
      return code;
    }
    svc::SetScenarioPlanState(2);
    LandingPlan = LandingPlanRecord{};
  }
  if (Scenario().turnYear != 1942 || (code != 1000 && code != 1001)) return code;
  return DrawLandingPlan(code, unitType);
}

int32_t DrawLandingPlan(int32_t code, int32_t unitType) {
  LandingPlanRecord& plan = LandingPlan;
  // A plan with both land provinces valid is kept, so later calls for ships and land units resolve
  // to the same landing.
  if (!ValidProvince(plan.firstLand) || !ValidProvince(plan.secondLand)) {
    const int32_t e = RandomInteger(99) + 1;
    struct Row {
      int32_t upTo;
      LandingPlanRecord plan;
    };
    static constexpr Row kPlans[] = {
        {35, {82, 119, 81, 120}}, {40, {81, 120, 80, 122}}, {50, {13, 122, 14, 121}},
        {55, {12, 122, 12, 122}}, {60, {92, 141, 93, 114}}, {65, {87, 115, 87, 115}},
        {70, {-1, -1, -1, -1}},   {80, {22, 126, 23, 126}}, {90, {35, 143, 35, 143}},
        {95, {23, 128, 16, 125}}, {100, {51, 129, 49, 125}},
    };
    for (const Row& row : kPlans)
      if (e <= row.upTo) {
        // The plan stays invalid here, so this call returns the code itself and the next call
        // draws again.
        if (row.upTo == 70) break;  // no plan this time
        plan = row.plan;
        if (row.upTo == 90 && TurnMonth >= 9) plan = LandingPlanRecord{63, 101, 63, 101};
        break;
      }
  }
  // An invalid unit type counts as no ship and therefore gets the land province.
  const bool ship = ValidType(unitType) && IsShipClass(UnitTypeTable[unitType].unitClass);
  int32_t province = -1;
  if (code == 1000) province = ship ? plan.firstSea : plan.firstLand;
  if (code == 1001) province = ship ? plan.secondSea : plan.secondLand;
  return ValidProvince(province) ? province : code;
}

}  // namespace game::ai
