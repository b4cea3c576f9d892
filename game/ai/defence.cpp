/*
 * Plans the moves that strengthen provinces, for defence and beside intended attacks. The entry
 * points walk the ranked province lists, compare the strength present with the strength wanted,
 * and hand a shortfall to MoveToProvince. That function tries short moves in up to five passes,
 * then long ones, then for some kinds a move from a staging province. Stacks are picked by random
 * rolls weighted by their value. The functions share the planner's strength table and the stack
 * table, whose active marks, free counts and targets must be current when stacks are chosen.
 */
#include "game/ai/defence.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/commands/core.h"
#include "game/ai/ai_services.h"
#include "game/ai/planner.h"
#include "game/ai/planner_common.h"
#include "game/ai/strength.h"
#include "game/data/orders.h"
#include "game/data/tables.h"
#include "game/units/units_in_reach.h"

namespace game::ai {

using namespace game::data;
using namespace detail;

namespace {

// The candidate tests shared by the short and the long moves.
bool Candidate(int32_t n, const UnitSlot& s) {
  // The active flag is the mark left by the latest MarkUnitsInReach call, so this test means
  // something only after that search has run for the same target.
  if (!Present(s) || !TypeOf(s) || !s.active || s.freeNumbers <= 0) return false;
  // Long moves set both fields when they send part of a stack, which keeps the rest of it from
  // being picked again.
  if (s.targetNumbers > 0 || s.targetProv >= 0) return false;
  // Allied stacks may be used as well, but those of another nation only when the computer plays
  // it.
  if (!AlliedBoth(s.nation, n) || (s.nation != n && !Computer(s.nation))) return false;
  if (CategoryOf(s) == 10) return false;
  if (TypeOf(s)->carrier && s.carriedBy >= 0) return false;
  return true;
}

// The scenario rules of nation 3: its strategic bombers in a few provinces
// and its aircraft against nation 5 go only now and then. False: skip the stack.
bool ScenarioAllows(int32_t n, int32_t t, int32_t p, const UnitSlot& s, bool longMove) {
  // These tests look at the stack's own nation, while the next ones look at the planning nation n.
  // The random draw comes last in each, so it is made only for stacks the rule covers.
  if (s.nation == 3) {
    const bool inArea = longMove ? (p >= 43 && p <= 44) : (p >= 43 && p <= 45);
    const int32_t limit = longMove ? 14 : 9;
    if (inArea && TypeOf(s)->strategicAttack > limit && RandomInteger(19) != 1) return false;
  }
  if (n == 3 && Holder(t) == 5 && IsAircraftClass(ClassOf(s))) {
    if (Nation5Strained() ? RandomInteger(10) != 1 : RandomInteger(3) != 1) return false;
  }
  return true;
}

// The rating selects which learned rating values the stack. The bound is the range of the roll
// that the value must beat, so a larger bound makes the stack less likely to go.
struct Choice {
  int32_t rating = -1;  // -1: the stack does not fit the kind
  int32_t bound = 1000;
};

Choice ChooseShort(int32_t kind, int32_t offensive, int32_t pass, bool sourceEmpty, const UnitSlot& s) {
  Choice ch;
  const int32_t c = ClassOf(s);
  const bool sub = MoveOf(s) == 6;
  if (kind == 2) {
    if (!IsShipClass(c)) return ch;
    if (offensive) {
      ch.rating = 4;
      ch.bound = sub ? 2000 : 500;
    } else {
      ch.rating = 5;
      ch.bound = sub ? 500 : 2000;
    }
    // Overrides the bound chosen above for ships that are neither class 53 nor of movement kind 6,
    // whether the move is offensive or not.
    if (c != 53 && !sub) ch.bound = 166;
    return ch;
  }
  if (kind == 3) {
    const bool fits = offensive ? IsAircraftClass(c) : ((c >= 30 && c <= 39) || c == 12 || c == 15);
    if (!fits) return ch;
    ch.rating = offensive ? 4 : 5;
    ch.bound = 1000;
    return ch;
  }
  if (IsShipClass(c)) return ch;
  // Aircraft wait for the fifth pass and classes 20 to 29 for the fourth, so other land stacks get
  // the first rolls.
  if (IsAircraftClass(c) && pass < 5) return ch;
  if (c >= 20 && c <= 29 && pass < 4) return ch;
  ch.rating = offensive ? 0 : 1;
  ch.bound = 1000;
  if (c >= 30 && c <= 39 && sourceEmpty) ch.bound = 8000;
  if (c >= 40 && c <= 49) ch.bound = 8000;
  return ch;
}

Choice ChooseLong(int32_t kind, int32_t offensive, const UnitSlot& s) {
  Choice ch;
  const int32_t c = ClassOf(s);
  if (kind == 3) {
    const bool fits = offensive ? IsAircraftClass(c) : ((c >= 30 && c <= 39) || c == 12 || c == 15);
    if (!fits) return ch;
    ch.rating = offensive ? 2 : 3;
    ch.bound = 1000;
    return ch;
  }
  // Ships follow the short-move choice. The pass and the empty-source flag passed here have no
  // effect, because the branch for kind 2 returns before they are read.
  if (kind == 2) return ChooseShort(kind, offensive, 5, false, s);
  if (IsShipClass(c)) return ch;
  ch.rating = offensive ? 0 : 1;
  ch.bound = 1000;
  if (c >= 40 && c <= 49) ch.bound = 8000;
  return ch;
}

}  // namespace

void PlanDefence(int32_t n) { DefendProvinces(n); }

void DefendProvinces(int32_t n) {
  if (!IsMajor(n)) return;
  auto own = [n](int32_t p) { return OnMap(p) && Holder(p) == n && IsLand(p); };
  // All own land provinces are estimated and garrisoned in this first walk, before the second walk
  // plans any move between them.
  for (int32_t rank = 0; rank < kProvinceCount; ++rank) {
    const int32_t p = PlannerProvinceList[rank].defenceRank;
    if (!own(p)) continue;
    int32_t needed = 0, mode = 0, present = 0;
    {
      game::units::ReachLightingBatch searches;  // two estimates, nothing but reading between their searches
      needed = EstimateNeededDefence(n, p, 0, -1);
      // Read after the needed defence has been estimated; ReinforceDefenceList keeps the same
      // order.
      mode = PlannerStrengthTable[p].defenceMode;
      present = EstimateStrengthAtProvince(n, p, mode, 1);
    }
    KeepGarrison(n, p, present, needed, mode);
  }
  // The moves share one sweep of the stack table: they change only planned
  // moves, free counts and targets between their searches.
  game::units::ReachLightingBatch searches;
  for (int32_t rank = 0; rank < kProvinceCount; ++rank) {
    const int32_t p = PlannerProvinceList[rank].defenceRank;
    if (!own(p)) continue;
    const PlannerStrengthEntry& e = PlannerStrengthTable[p];
    if (e.present < e.attack) MoveToProvince(n, p, e.present, e.attack, e.defenceMode, 0);
  }
}

// Here b is the strength already present and c the strength wanted. The result is b plus the
// strength of the planned moves and escorts, and it may still be below c. An invalid nation or
// province returns b unchanged.
int32_t MoveToProvince(int32_t n, int32_t t, int32_t b, int32_t c, int32_t kind, int32_t offensive) {
  if (!IsMajor(n) || !IsProvince(t)) return b;
  int64_t land = PlannerStrengthTable[t].landPresent;
  // Sums are kept in 64 bits and saturated only when handed on, so many large stacks cannot
  // overflow them.
  int64_t have = b;
  const uint8_t navalOffensive = kind == 2 && offensive ? 1 : 0;
  const int32_t risk = RiskValue(n);

  // Takes u units of a stack toward t; false when the move list is full.
  auto send = [&](int32_t p, int32_t side, int32_t slot, int32_t units, int32_t march) {
    UnitSlot& s = UnitSlotTable[p][side][slot];
    // The row is entered for the nation that owns the stack, which may be an ally of n.
    return hook::AddPlannedMove(s.nation, p, side, slot, units, t, 0, march, s.carriedBy, -1, 0);
  };

  // Between its searches (and the escorts' ones) nothing but planned moves
  // and free counts change: the stack table is swept once for them all.
  std::optional<game::units::ReachLightingBatch> searches(std::in_place);
  static ActiveMasks masks;  // the escorts' searches load it again
  // A sea province is searched on all its sides, a land province on side zero alone.
  auto sidesOf = [](int32_t p) { return IsSea(p) ? ~uint32_t{0} : kSideZeroMask; };
  hook::MarkUnitsInReach(t, n, 1, navalOffensive, offensive ? 1 : 0, 1);
  masks.Load();
  // Stacks that fitted but failed their roll get a new one in the next pass. A pass in which no
  // stack fitted ends the short moves.
  for (int32_t pass = 1; pass <= 5; ++pass) {
    bool any = false, done = false;
    // Walking the list backwards makes the provinces at its front the last to give up stacks.
    for (int32_t rank = kProvinceCount - 1; rank >= 0 && !done; --rank) {
      const int32_t p = PlannerProvinceList[rank].defenceRank;
      if (!OnMap(p) || !masks.of[p]) continue;
      const int32_t h = Holder(p);
      if (!IsMajor(h) || Rel(h, n) != 1) continue;
      const bool sourceEmpty = PlannerStrengthTable[p].present < 1;
      ForActiveStacks(masks, p, sidesOf(p), [&](int32_t side, int32_t slot) {
        if (done) return false;
        UnitSlot& s = UnitSlotTable[p][side][slot];
        if (!Candidate(n, s)) return false;
        if (!ScenarioAllows(n, t, p, s, false)) return false;
        const Choice ch = ChooseShort(kind, offensive, pass, sourceEmpty, s);
        if (ch.rating < 0) return false;
        any = true;
        const int32_t free = s.freeNumbers;
        const int32_t o = AdjustCombatValue(Times(Rating(n, s.unitType, ch.rating), free), p, s.unitType, 0, 0);
        int32_t bound = ch.bound;
        // When the risk is refused, the bound drops to 1.33 times the value, which makes the stack
        // more likely to go. With a value of 300, a bound of 1000 becomes about 399.
        if (IsFootClass(ClassOf(s)) && bound > 1.33 * o && !AcceptRisk(Saturate64(land), Saturate64(have), risk))
          bound = Saturate(1.33 * o);
        // Rejecting values of zero or less also keeps the division by per below valid.
        if (o <= 0 || RandomInteger(bound) >= o) return false;
        const double per = static_cast<double>(o) / free;
        // With 10 free units worth 200, each is worth 20; a shortfall of 60 gives 60 / 20 + 1 = 4
        // units and a gain of 80. The clamp sends at least one unit even without a shortfall, so
        // the callers here compare the strengths first.
        const int32_t units = std::clamp(Saturate(static_cast<double>(c - have) / per) + 1, 1, free);
        if (!send(p, side, slot, units, 0)) return false;
        const int32_t gain = Saturate(per * units);
        have += gain;
        if (IsFootClass(ClassOf(s))) land += gain;
        // Later passes may offer the units that remain, so the count has to drop as soon as the
        // row is written.
        s.freeNumbers -= units;
        const int32_t cls = ClassOf(s);
        bool searched = false;
        if (cls == 50 || cls == 51) {
          // Escort strength counts toward the need. The masks are loaded again because the escort
          // search can change the active marks.
          have += hook::SendEscorts(s.nation, p, t, units, cls, 0);
          masks.Load();
          searched = true;
        }
        done = have >= c;
        return searched;
      });
    }
    if (done) return Saturate64(have);
    if (!any) break;
  }

  // Reached only when the short moves fell short. The wider search replaces the earlier marks, so
  // the masks must be loaded anew.
  hook::MarkUnitsInReach(t, n, 12, navalOffensive, offensive ? 1 : 0, 1);
  masks.Load();
  for (int32_t rank = kProvinceCount - 1; rank >= 0; --rank) {
    const int32_t p = PlannerProvinceList[rank].defenceRank;
    if (!OnMap(p) || !masks.of[p]) continue;
    // The value -2 means not searched yet, which keeps it apart from the -1 of a failed search.
    int32_t airPath = -2;  // searched once per province
    bool done = false;
    ForActiveStacks(masks, p, sidesOf(p), [&](int32_t side, int32_t slot) {
      if (done) return false;
      UnitSlot& s = UnitSlotTable[p][side][slot];
      if (!Candidate(n, s)) return false;
      if (!ScenarioAllows(n, t, p, s, true)) return false;
      const Choice ch = ChooseLong(kind, offensive, s);
      if (ch.rating < 0) return false;
      const UnitTypeRecord& type = *TypeOf(s);
      if (IsAircraftClass(type.unitClass)) {
        if (airPath == -2) airPath = hook::FindProvincePath(p, t, 12, n, "Air", 1, 1);
        if (airPath < 0 || type.movementPoints < airPath) return false;
      }
      const int32_t free = s.freeNumbers;
      const int32_t o = AdjustCombatValue(Times(Rating(n, s.unitType, ch.rating), free), p, s.unitType, 0, 0);
      // Movement weighs the roll only: a value of 300 counts as 300 with 4 movement points but as
      // 150 with 1. The strength gained is still worked out from the unweighted value.
      const int32_t v = Saturate(std::sqrt(static_cast<double>(std::max(type.movementPoints, 0))) * o * 0.5);
      int32_t bound = ch.bound;
      if (IsFootClass(type.unitClass) && bound > 1.33 * v && !AcceptRisk(Saturate64(land), Saturate64(have), risk))
        bound = Saturate(1.33 * v);
      if (o <= 0 || v <= 0 || RandomInteger(bound) >= v) return false;
      const double per = static_cast<double>(o) / free;
      const int32_t units = std::clamp(Saturate(static_cast<double>(c - have) / per) + 1, 1, free);
      if (!send(p, side, slot, units, 1)) return false;
      const int32_t gain = Saturate(per * units);
      have += gain;
      if (IsFootClass(type.unitClass)) land += gain;
      s.freeNumbers -= units;
      s.targetProv = t;
      s.targetNumbers = units;
      bool searched = false;
      if (type.unitClass == 50 || type.unitClass == 51) {
        have += hook::SendEscorts(s.nation, p, t, units, type.unitClass, 0);
        masks.Load();
        searched = true;
      }
      done = have >= c;
      return searched;
    });
    if (done) return Saturate64(have);
  }

  // Ends this function's own batch before the staging search and the sea moves; a caller may still
  // hold one.
  searches.reset();
  if (have < c && !navalOffensive && (kind == 0 || kind == 1)) {
    // A target that serves as its own base is passed as -1, the same as no staging province. The
    // strength brought by this call is not added to the result.
    const int32_t f = FindStagingProvince(n, t);
    hook::MoveUnitsToTarget(n, t, f == t ? -1 : f, Saturate64(have), c, offensive, -1);
  }
  return Saturate64(have);
}

// Prefers p itself when it is one of the nation's bases, then the nearest base within 4 steps on
// foot. Bases at equal distance go to the later slot, because the comparison accepts equality.
int32_t FindStagingProvince(int32_t n, int32_t p) {
  if (!IsMajor(n) || !IsProvince(p)) return -1;
  int32_t best = -1, bestLength = 5;
  for (int32_t k = 0; k < kSupplyCenterCount; ++k) {
    const int32_t base = NationTable[n].supplyCenters[k].province;
    if (!IsProvince(base)) continue;
    if (base == p) return p;
  }
  for (int32_t k = 0; k < kSupplyCenterCount; ++k) {
    const int32_t base = NationTable[n].supplyCenters[k].province;
    if (!IsProvince(base)) continue;
    const int32_t length = hook::FindProvincePath(p, base, 4, n, "Foot", 1, 1);
    if (length >= 1 && length <= 4 && length <= bestLength) {
      best = base;
      bestLength = length;
    }
  }
  if (best >= 0) return best;
  const bool port = HasSeaPort(p);
  // Only a port that borders an enemy goes on to the search below, which takes the first linked
  // friendly land province without an enemy neighbour.
  if (!BordersEnemy(p, n) && port) return -1;
  if (!port) return -1;
  int32_t found = -1;
  ForLinks(p, [&](const PathRecord& l) {
    if (found >= 0 || !IsLandLinkType(l.type)) return;
    const int32_t q = l.province;
    const int32_t h = Holder(q);
    if (!IsLand(q) || !IsMajor(h) || Rel(h, n) != 1 || BordersEnemy(q, n)) return;
    found = q;
  });
  return found;
}

uint8_t HasSeaPort(int32_t p) {
  uint8_t port = 0;
  ForLinks(p, [&](const PathRecord& l) { port |= l.type == kPathSeaPort ? 1 : 0; });
  return port;
}

uint8_t BordersEnemy(int32_t p, int32_t n) {
  uint8_t enemy = 0;
  ForLinks(p, [&](const PathRecord& l) {
    const int32_t q = l.province;
    // Sea links are passed over, so an enemy across the water does not count.
    if (!IsLandLinkType(l.type) || !IsLand(q)) return;
    const int32_t h = Holder(q);
    if (IsMajor(h) && Rel(h, n) == 2) enemy = 1;
  });
  return enemy;
}

void GuardAttackNeighbours(int32_t n) {
  if (!IsMajor(n)) return;
  // The estimates and the moves toward the neighbours share one sweep of the
  // stack table: the moves change only planned moves, free counts and
  // targets between their searches.
  game::units::ReachLightingBatch searches;
  auto guard = [n](int32_t c) {
    const int32_t h = Holder(c);
    if (!IsMajor(h) || Rel(n, h) != 2) return;
    bool estimated = false;
    int32_t d = 0, e = 0;
    ForLinks(c, [&](const PathRecord& l) {
      if (!IsLandLinkType(l.type)) return;
      const int32_t b = l.province;
      const int32_t bh = Holder(b);
      if (!IsLand(b) || !(bh == n || (IsMajor(bh) && Rel(bh, n) == 1))) return;
      if (n == 3 && bh == 5 && Nation5Strained()) return;
      // Estimated once per target and only when a usable neighbour turns up, so all its neighbours
      // work toward the same random multiple. A strength of 200 and a draw of 2 give 600.
      if (!estimated) {
        estimated = true;
        d = Saturate(static_cast<double>(EstimateDefenceStrength(n, c, 0, 0)) * (RandomInteger(3) + 1));
        e = EstimateAttackStrength(n, c, 0, 0);
      }
      // The result carries over: if the first neighbour raises 200 to 450 of 600, the next is
      // asked only for the remaining 150.
      if (e < d) e = MoveToProvince(n, b, e, d, 1, 1);
    });
  };
  // Ordered targets come before ranked ones. A province in both lists is guarded twice, with new
  // estimates each time.
  for (const OffensiveOrder& o : NationOrderTable[n].offensives)
    if (o.orderNumber > 0 && IsProvince(o.province)) guard(o.province);
  for (int32_t rank = 0; rank < kProvinceCount; ++rank) {
    const int32_t c = PlannerProvinceList[rank].attackRank;
    if (OnMap(c) && IsLand(c)) guard(c);
  }
}

void ReinforceDefenceList(int32_t n) {
  if (!IsMajor(n)) return;
  // The estimates and the moves share one sweep of the stack table: the
  // moves change only planned moves, free counts and targets between their
  // searches.
  game::units::ReachLightingBatch searches;
  for (int32_t rank = 0; rank < kProvinceCount; ++rank) {
    const int32_t b = PlannerProvinceList[rank].defenceRank;
    if (!OnMap(b) || !IsLand(b)) continue;
    int32_t objectiveMode = 0;
    if (Holder(b) != n) {
      // Nation 5's two provinces are helped only while its maintenance is below two thirds of its
      // income: 60 against 100 passes (180 < 200), 70 does not (210). The 64-bit factors prevent
      // overflow.
      const bool scripted = n == 3 && Holder(b) == 5 &&
                            NationAdminTable[5].maintenance * 3LL < NationAdminTable[5].income * 2LL &&
                            (b == 78 || b == 73);
      if (!scripted) continue;
      objectiveMode = 1;
    }
    const int32_t d = EstimateNeededDefence(n, b, objectiveMode, -1);
    const int32_t m = PlannerStrengthTable[b].defenceMode;
    const int32_t f = EstimateStrengthAtProvince(n, b, m, 1);
    // Aims at double the estimated need: a need of 300 with 500 present still asks for 600. A
    // province with a city value asks for kind 3 instead of its defence mode.
    const int64_t twice = 2LL * d;
    if (f < twice) MoveToProvince(n, b, f, Saturate64(twice), PlannerStrengthTable[b].cityValue > 0 ? 3 : m, 0);
  }
}

}  // namespace game::ai
