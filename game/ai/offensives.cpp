/*
 * Turns a nation's wars into attack moves for the month. Target candidates come from loaded
 * stacks, scenario landings and the planner's ranked provinces; those that pass the strength and
 * risk tests get units gathered for them. PlanOffensives sets the sequence, while
 * AssignOffensiveUnits does the gathering for land, naval and air calls alike. The planner's rank
 * and strength tables must be filled beforehand. OffensiveIndex names the order slot being
 * planned, OffensiveGathered carries the last gathering's strength back to the caller, and the
 * stacks' free numbers keep units from being promised twice.
 */
#include "game/ai/offensives.h"

#include <algorithm>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/ai_services.h"
#include "game/ai/defence.h"
#include "game/ai/planner.h"
#include "game/ai/planner_common.h"
#include "game/ai/strength.h"
#include "game/data/calendar.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"

namespace game::ai {

using namespace game::data;
using namespace detail;

int32_t OffensiveGathered = 0;

namespace {

const ScenarioRecord& Scenario() {
  // A scenario index outside the table yields this default record, so callers can read its fields
  // without a test of their own.
  static const ScenarioRecord kNone{};
  return InRange(ScenarioIndex, kScenarioCount) ? ScenarioTable[ScenarioIndex] : kNone;
}
bool AtScenarioStart() { return TurnMonth == Scenario().turnMonth && TurnYear == Scenario().turnYear; }

// Searches the orders of all nations, not just the planning one, so a province that an ally
// already attacks is passed over too.
bool TargetedByOffensive(int32_t p) {
  for (const NationOrders& o : NationOrderTable)
    for (const OffensiveOrder& off : o.offensives)
      if (off.orderNumber > 0 && off.province == p) return true;
  return false;
}

// A province an offensive or strike may aim at: on the map, land, held by a
// major at war with the nation.
bool EnemyLand(int32_t n, int32_t p) {
  if (!OnMap(p) || !IsLand(p)) return false;
  const int32_t h = Holder(p);
  return IsMajor(h) && Rel(n, h) == 2;
}

// A target of a landing: land on the map held by a minor or a major at war.
bool LandingTarget(int32_t n, int32_t t) {
  if (!OnMap(t) || !IsLand(t)) return false;
  const int32_t h = Holder(t);
  return IsMinor(h) || (IsMajor(h) && Rel(n, h) == 2);
}

// Null when the row's origin lies outside the slot table. Callers then skip the stack's share of
// the work and still handle the row.
UnitSlot* StackOf(const MoveOrder& m) {
  if (!IsProvince(m.fromProvince) || !InRange(m.fromSide, kSideCount) || !InRange(m.fromSlot, kSlotCount))
    return nullptr;
  return &UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot];
}

// Takes back every attack move toward b of the majors on n's side.
void TakeBackAttackMoves(int32_t n, int32_t b) {
  for (int32_t m = 0; m < kMajorCount; ++m) {
    // A membership of 0 or less means no alliance, so such a nation takes back its own rows alone.
    // Otherwise majors of the same membership are included, because AssignOffensiveUnits may have
    // sent allied units to the same target.
    if (m != n && (Member(n) <= 0 || Member(m) != Member(n))) continue;
    for (MoveOrder& row : NationOrderTable[m].moves) {
      if (row.orderNumber <= 0 || row.moveDone != 1 || row.toProvince != b || row.count <= 0) continue;
      if (UnitSlot* s = StackOf(row)) {
        s->freeNumbers = Saturate64(static_cast<int64_t>(s->freeNumbers) + row.count);
        s->freeForOrders = 1;
      }
      // The units go back to the stack before this point because the count is lost here.
      row.orderNumber = 0;
      row.count = 0;
      row.moveDone = 0;
      row.toProvince = -1;
    }
  }
}

// The kind-th distinct target (kind 1-3) among the stacks the filter accepts,
// in scan order; the stack and later ones with that target get their free
// mark. `from` receives the province the first such stack stands in.
template <typename Accept>
int32_t PickTarget(int32_t n, int32_t kind, Accept accept, int32_t& from) {
  std::vector<int32_t> seen;
  int32_t chosen = -1;
  from = -1;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p) || Holder(p) != n) continue;
    for (UnitSlot& s : UnitSlotTable[p][0]) {
      int32_t t = -1;
      if (!accept(p, s, t)) continue;
      if (chosen < 0) {
        // Each target enters the list once, so its length tells which distinct target this is.
        // With stacks aimed at 40, 40 and 52 and kind 2, the list is {40} after two stacks and
        // {40, 52} at the third, which makes 52 the choice.
        if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(t);
        if (static_cast<int32_t>(seen.size()) == kind && seen.back() == t) {
          chosen = t;
          from = p;
          const int32_t h = Holder(t);
          // The search has a side effect: choosing a minor's province declares war on it.
          // PlanOffensiveSlot then rejects the target through EnemyLand for as long as the minor
          // holds it, so the landing waits.
          if (IsMinor(h) || (IsMajor(h) && Rel(n, h) != 2)) WarBeforeAttack(t, p, n);
          s.freeForOrders = 1;
        }
      } else if (t == chosen) {
        s.freeForOrders = 1;
      }
    }
  }
  return chosen;
}

}  // namespace

uint8_t PlanOffensives(int32_t n) {
  if (!IsMajor(n)) return 0;
  bool atWar = false;
  for (int32_t i = 0; i < kMajorCount; ++i)
    if (NationTable[i].playerControl >= 0 && Rel(n, i) == 2) atWar = true;
  if (atWar) {
    const int32_t pp = StockTable[n].pp;
    PlannerStockPP = pp;
    // At most half the stock goes into offensives. With 600 PP the budget is 300: sizes 50 and 200
    // fit, but 400 more would make 650 and ends the loop. A size that fits also implies a stock
    // above zero, which keeps the division below valid.
    const int32_t budget = Saturate(pp * 0.5);
    int32_t spent = 0;
    for (int32_t k = 0; k < kOffensiveOrderCount; ++k) {
      const int32_t size = kOffensiveSizes[k];
      if (spent + size > budget) break;
      OffensiveIndex = k;
      // The share of the remaining stock lowers the acceptance factor, so costly offensives count
      // for less. With 600 PP the first gets 1.01 - 50/600, about 0.93; the second, with 550 left,
      // gets 1.01 - 200/550, about 0.65.
      const float x = 1.01f - static_cast<float>(size) / static_cast<float>(PlannerStockPP);
      const uint8_t ok = PlanOffensiveSlot(n, x, size);
      const OffensiveOrder& o = NationOrderTable[n].offensives[k];
      if (!ok || o.province < 0 || o.orderNumber < 1) break;
      spent += size;
    }
  }
  OffensiveIndex = 0;
  if (atWar) hook::PlanObjectiveAttacks(n);
  // Drawn in peace as well as in war. The order of the two strikes matters because units sent by
  // the first are no longer free for the second.
  const int32_t r = RandomInteger(9);
  if (atWar) {
    if (r < 7) {
      PlanNavalStrikes(n);
      PlanAirStrikes(n);
    } else {
      PlanAirStrikes(n);
      PlanNavalStrikes(n);
    }
  }
  return atWar ? 1 : 0;
}

uint8_t PlanOffensiveSlot(int32_t n, float x, int32_t cost) {
  if (!IsMajor(n) || !InRange(OffensiveIndex, kOffensiveOrderCount)) return 0;
  const int32_t risk = RiskValue(n);
  // Candidates -3 to -1 stand for kinds 1 to 3 of the targets that stacks already carry, with a
  // seaborne target preferred to a landing of the same kind. They come before the ranked
  // provinces, so forces already under way get the order slot first.
  for (int32_t candidate = -3; candidate < kProvinceCount; ++candidate) {
    int32_t b = -1;
    bool seaborne = false, landing = false;
    if (candidate < 0) {
      const int32_t kind = candidate + 4;
      b = FindSeaborneTarget(n, kind);
      if (b >= 0) {
        seaborne = true;
      } else {
        b = FindLandingTarget(n, kind);
        landing = b >= 0;
      }
    } else {
      b = PlannerProvinceList[candidate].attackRank;
    }
    if (!IsProvince(b) || TargetedByOffensive(b) || !EnemyLand(n, b)) continue;
    bool supported = false;
    ForLinks(b, [&](const PathRecord& l) {
      if (supported) return;
      const bool fits = IsLandLinkType(l.type) || (seaborne && (l.type == 3 || l.type == 4));
      if (!fits || !IsMajor(Holder(l.province))) return;
      // WarBeforeAttack can declare war and change the stock, so it is asked last, after the
      // cheaper tests, and a first success stops the remaining links from asking again.
      if (hook::HasSupportingNeighbour(b, n) == 1 && WarBeforeAttack(b, l.province, n) == 1) supported = true;
    });
    if (!supported) continue;
    const int32_t attack = EstimateAttackStrength(n, b, 0, 0);
    const double e = static_cast<double>(x) * PlannerStrengthTable[b].landAttack;
    // The nation's attack estimate is raised by a quarter and then scaled by the acceptance
    // factor: an estimate of 1000 at factor 0.76 gives about 950. The same factor scales the land
    // attack value it is weighed against in AcceptRisk.
    const int32_t f = Saturate(static_cast<double>(x) * Saturate(attack * 1.25)) + 1;
    if (MobileLandCount < 1 || FootLandCount < 1 || f < 1 || e >= 2147483647.0) continue;
    if (!AcceptRisk(Saturate(e) + 1, f, risk)) continue;
    const int32_t d = EstimateDefenceStrength(n, b, 0, 0);
    // Ranked provinces need more strength than the defence before units are gathered; forces
    // already committed to a target skip this test.
    if (candidate >= 0 && d >= f) continue;
    const uint8_t m = AssignOffensiveUnits(n, b, f, d, 0, 0, seaborne ? 1 : 0, landing ? 1 : 0);
    // Aggression 50 takes the gathered strength at face value, 100 doubles it and 25 halves it. A
    // gathering of 600 against a defence of 1000 therefore passes at aggression 100, where it
    // counts as 1200, but not at 50.
    const int64_t strength = static_cast<int64_t>(OffensiveGathered) * PlannerAggression / 50;
    if (candidate < 0 || (strength >= d && m == 1)) {
      OffensiveOrder& o = NationOrderTable[n].offensives[OffensiveIndex];
      o.province = b;
      o.costPP = cost;
      o.orderNumber = 1;
      PlannerStockPP -= cost;
      return 1;
    }
    // Moves were already written during the gathering, so they must be undone before the next
    // candidate is tried or their units would stay tied to a dropped attack.
    TakeBackAttackMoves(n, b);
  }
  return 0;
}

int32_t FindSeaborneTarget(int32_t n, int32_t kind) {
  if (!IsMajor(n)) return -1;
  int32_t from = -1;
  return PickTarget(
      n, kind,
      [n](int32_t p, const UnitSlot& s, int32_t& t) {
        // Accepts land units aboard a carrier in a sea province whose target can be reached by one
        // link of type 3 or 4; a stack further away has to sail on first.
        if (!IsSea(p) || !Present(s) || !IsLandClass(ClassOf(s)) || s.carriedBy < 0 || s.targetNumbers <= 0)
          return false;
        t = s.targetProv;
        if (!LandingTarget(n, t)) return false;
        bool linked = false;
        ForLinks(p, [&](const PathRecord& l) { linked |= l.province == t && (l.type == 3 || l.type == 4); });
        return linked;
      },
      from);
}

int32_t FindLandingTarget(int32_t n, int32_t kind) {
  if (!IsMajor(n)) return -1;
  const bool start = AtScenarioStart();
  int32_t from = -1;
  return PickTarget(
      n, kind,
      [n, start](int32_t p, UnitSlot& s, int32_t& t) {
        if (!IsLand(p) || !Present(s) || !IsLandClass(ClassOf(s)) || s.carriedBy >= 0 || s.targetNumbers <= 0)
          return false;
        t = s.targetProv;
        if (!LandingTarget(n, t)) return false;
        // The filter also cleans up: outside the scenario's start month it wipes the landing
        // target it has just read and rejects the stack. As nothing is chosen then, the scan runs
        // over all the nation's provinces, and a later call finds none of these targets left.
        if (!start) {
          s.targetNumbers = 0;
          s.targetProv = -1;
          return false;
        }
        bool linked = false;
        ForLinks(p, [&](const PathRecord& l) { linked |= l.province == t && IsLandLinkType(l.type); });
        return linked;
      },
      from);
}

// Gathers in passes: each pass offers the active stacks a random chance to join, so the mix of
// units varies from month to month. Only a plain land attack stops at its goal; naval, carrier and
// seaborne calls go through all 30 passes for each nation taking part.
uint8_t AssignOffensiveUnits(int32_t n, int32_t target, int32_t needed, int32_t, int32_t naval, int32_t carrier,
                             int32_t seaborne, int32_t targetedOnly) {
  OffensiveGathered = 0;
  if (!IsMajor(n) || !IsProvince(target)) return 0;
  const bool plain = !naval && !carrier && !seaborne;
  const int32_t enemy = Holder(target);
  // The goal is a random multiple of the needed strength, so the same target can draw a small or a
  // large force. A negative need counts as zero.
  const int64_t goal = static_cast<int64_t>(RandomInteger(6) + 1) * std::max(needed, 0);
  const int32_t risk = RiskValue(n);
  int64_t sum = 0, footSum = 0;
  bool landSent = false;
  std::vector<int32_t> nations{n};
  // The nation's own units come first in the list. Allies join only if they are computer-run and
  // themselves at war with the holder of the target.
  for (int32_t m = 0; m < kMajorCount; ++m)
    if (m != n && AlliedBoth(n, m) && Computer(m) && Rel(m, enemy) == 2) nations.push_back(m);

  for (int32_t m : nations) {
    if (m == n && plain) {
      ForLinks(target, [&](const PathRecord& l) {
        if (!IsLandLinkType(l.type)) return;
        const int32_t q = l.province;
        const int32_t h = Holder(q);
        if (h != m && Rel(h, m) != 1) return;
        for (UnitSlot& s : UnitSlotTable[q][0]) {
          if (s.nation != m || !Present(s)) continue;
          s.active = 1;
          s.freeForOrders = 1;
          if (s.targetProv == target) s.freeNumbers = std::max(s.freeNumbers, s.targetNumbers);
        }
        if (h == m && !targetedOnly) {
          // The more aggressive the nation, the smaller the garrison it holds back: aggression 30
          // keeps 70 percent of the needed defence, and from 90 upward the floor of 10 percent
          // applies.
          const float keep = std::max(0.1f, static_cast<float>(100 - PlannerAggression) / 100.0f);
          const int32_t need = Saturate(static_cast<double>(EstimateNeededDefence(m, q, 0, target)) * keep);
          int32_t present = PlannerStrengthTable[q].present;
          if (present < 1) present = EstimateStrengthAtProvince(m, q, 1, 0);
          KeepGarrison(m, q, present, need, 1);
        }
      });
    }
    hook::MarkUnitsInReach(target, m, 0, naval ? 1 : 0, 1, 1);
    // Stacks already aimed at the target, directly or with 20000 added, take part wherever they
    // stand. This follows the reach search so that their active marks are in place when the masks
    // are loaded.
    for (int32_t p = 0; p < kProvinceCount; ++p)
      for (auto& side : UnitSlotTable[p])
        for (UnitSlot& s : side)
          if (s.nation == m && Present(s) && (s.targetProv == target || s.targetProv == target + 20000)) {
            s.targetProv = target;
            s.freeNumbers = std::max(s.freeNumbers, s.targetNumbers);
            s.freeForOrders = 1;
            s.active = 1;
          }
    // The passes look at the nation's active stacks alone; the escorts'
    // searches change which those are.
    static ActiveMasks masks;
    masks.LoadNation(m);
    for (int32_t pass = 0; pass < 30; ++pass) {
      // Runs from the lowest defence rank to the highest, so provinces that matter least for
      // defence give up units first. Unfilled ranks hold -1 and drop out at the map test.
      for (int32_t rank = kProvinceCount - 1; rank >= 0; --rank) {
        const int32_t p = PlannerProvinceList[rank].defenceRank;
        if (!OnMap(p) || !(masks.of[p] & kSideZeroMask)) continue;
        const int32_t h = Holder(p);
        if (!IsMajor(h) || Rel(h, enemy) != 2) continue;
        bool gathered = false;
        ForActiveStacks(masks, p, kSideZeroMask, [&](int32_t, int32_t slot) {
          if (gathered) return false;
          UnitSlot& s = UnitSlotTable[p][0][slot];
          if (s.nation != m || !Present(s) || !TypeOf(s) || s.freeNumbers <= 0 || !s.freeForOrders) return false;
          // A stack promised to another target is left alone.
          if (s.targetNumbers >= 1 && s.targetProv != target) return false;
          if (Rel(s.nation, enemy) != 2 || CategoryOf(s) == 10) return false;
          if (targetedOnly && s.targetProv != target) return false;
          const UnitTypeRecord& t = *TypeOf(s);
          const int32_t mv = t.movementCode, c = t.unitClass;
          // Naval calls take what does not move as a land unit and rate it with rating 4. Carrier
          // calls take movement code 5 with rating 2, and the others take all codes but 2 and 6
          // with rating 0.
          const bool landMover = mv == 0 || mv == 1 || mv == 3 || mv == 4;
          int32_t rating = -1;
          if (naval) {
            if (!landMover) rating = 4;
          } else if (carrier) {
            if (mv == 5) rating = 2;
          } else if (mv != 2 && mv != 6) {
            rating = 0;
          }
          if (rating < 0) return false;
          const int32_t free = s.freeNumbers;
          const int32_t o = Times(Rating(m, s.unitType, rating), free);
          if (o <= 0 && !targetedOnly) return false;  // a stack of no value is never taken
          int32_t chance = o;
          // A stack's value is its chance in a thousand, so one worth 400 joins in about four
          // passes of ten. Foot units whose share fails the risk test are raised to 1330, above
          // the highest draw, and join at once.
          if (IsFootClass(c) && o >= 1 && !AcceptRisk(Saturate64(footSum), Saturate64(sum), risk))
            chance = std::max(o, 1330);
          bool take = RandomInteger(1000) < chance || (seaborne && s.carriedBy >= 0);
          // The attack needs a land unit to count as sent. The nation's own land stacks therefore
          // join without a draw once the goal is met by other units, and in the last pass in every
          // case.
          if (plain && m == n && IsLandClass(c) && landMover && (pass == 29 || sum >= goal)) take = true;
          if (targetedOnly) take = true;
          if (!take) return false;
          int32_t units = free;
          int64_t value = o;
          // Once a land unit is on its way, the last stack is split to avoid overshooting. With
          // goal 1000, sum 700 and 10 units worth 600, each is worth 60, so 5 units go and add
          // 300.
          if (plain && landSent && sum + o > goal && o > 0) {
            const double per = static_cast<double>(o) / free;
            units = std::clamp(Saturate(static_cast<double>(goal - sum) / per), 1, free);
            value = static_cast<int64_t>(per * units);
          }
          // A refused move leaves the free numbers and sums untouched, so the stack can be tried
          // again in a later pass.
          if (!hook::AddPlannedMove(m, p, 0, slot, units, target, 1, 0, s.carriedBy, -1, seaborne ? 1 : 0))
            return false;
          s.freeNumbers -= units;
          sum += value;
          if (IsFootClass(c)) footSum += value;
          if (IsLandClass(c)) landSent = true;
          bool searched = false;
          if (c == 50 || c == 51) {
            // Escorts add their strength to the sum. True tells the walk that the masks were
            // loaded again.
            sum += hook::SendEscorts(m, p, target, units, c, 1);
            masks.LoadNation(m);
            searched = true;
          }
          gathered = plain && landSent && sum >= goal;
          return searched;
        });
        if (gathered) {
          OffensiveGathered = Saturate64(sum);
          return 1;
        }
      }
    }
  }
  OffensiveGathered = Saturate64(sum);
  return landSent || naval || carrier ? 1 : 0;
}

uint8_t WarBeforeAttack(int32_t b, int32_t neighbour, int32_t n) {
  uint8_t r = 1;
  if (Scenario().turnYear == 1939 && TurnYear <= 1940 && b == 10 && neighbour == 1 && n == 0)
    r = ScriptedWarOnMinor(b, neighbour, n);
  const int32_t h = Holder(b);
  if (IsMinor(h) && IsMajor(n)) {
    // Half the diplomacy cost is credited to the stock before the declaration. The result 0 holds
    // the attack back even though war has been declared.
    StockTable[n].pp = Saturate64(StockTable[n].pp + static_cast<int64_t>(hook::ComputeDiplomacyCost(n, h, 1) * 0.5));
    hook::DeclareWar(n, h, 2);
    return 0;
  }
  return r;
}

uint8_t ScriptedWarOnMinor(int32_t b, int32_t neighbour, int32_t n) {
  if (!IsMajor(n) || !Computer(n) || b != 10 || NationTable[14].playerControl != 0 || n != 0 || neighbour != 1)
    return 1;
  // In roughly one case of ten no war is declared and the attack is left to go ahead. Otherwise
  // the result follows DeclareWar: 0 when it succeeds, 1 when it does not.
  if (RandomInteger(100) < 10) return 1;
  StockTable[n].pp = Saturate64(StockTable[n].pp + static_cast<int64_t>(0.5 * hook::ComputeDiplomacyCost(n, 14, 1)));
  return hook::DeclareWar(n, 14, 2) ? 0 : 1;
}

void SupportHumanAllies(int32_t n) {
  if (!IsMajor(n)) return;
  for (int32_t i = 0; i < kMajorCount; ++i) {
    // Both a shared membership and a mutual alliance are required, so a friendly human outside the
    // group gets no units.
    if (i == n || Member(i) <= 0 || Member(i) != Member(n) || !AlliedBoth(n, i) || !Human(i)) continue;
    for (const OffensiveOrder& o : NationOrderTable[i].offensives) {
      if (o.orderNumber <= 0 || !IsProvince(o.province)) continue;
      const int32_t b = o.province;
      const int32_t attack = EstimateAttackStrength(n, b, 0, 0);
      const int32_t defence = EstimateDefenceStrength(n, b, 0, 0);
      AssignOffensiveUnits(n, b, attack, defence, 0, 0, 0, 0);
    }
  }
}

void PlanNavalStrikes(int32_t n) {
  if (!IsMajor(n)) return;
  for (int32_t rank = 0; rank < kProvinceCount; ++rank) {
    const int32_t b = PlannerProvinceList[rank].attackRank;
    if (!OnMap(b) || !IsSea(b)) continue;
    const int32_t h = Holder(b);
    if (!IsMajor(h) || Rel(n, h) != 2) continue;
    const int32_t c = EstimateAttackStrength(n, b, 1, 0);
    const int32_t d = EstimateDefenceStrength(n, b, 1, 0);
    // Ships alone suffice when their attack exceeds the defence, and the carrier strike and
    // reinforcement below are then skipped.
    if (d < c) {
      AssignOffensiveUnits(n, b, d, d, 1, 0, 0, 0);
      continue;
    }
    int32_t e = EstimateAttackStrength(n, b, 0, 1);
    const int32_t air = EstimateDefenceStrength(n, b, 0, 1);
    if (d < e) AssignOffensiveUnits(n, b, air, air, 0, 1, 0, 0);
    ForLinks(b, [&](const PathRecord& l) {
      // The running strength decides: as soon as it passes the defence, the remaining links are
      // skipped. Neighbouring sea provinces held by a major of another alliance are left out.
      if (e > d || l.type != kPathSea) return;
      const int32_t p = l.province;
      if (!OnMap(p) || !IsSea(p)) return;
      const int32_t ph = Holder(p);
      if (IsMajor(ph) && Member(ph) > 0 && Member(ph) != Member(n)) return;
      e = Saturate64(static_cast<int64_t>(e) + MoveToProvince(n, p, e, d, 2, 1));
    });
  }
}

void PlanAirStrikes(int32_t n) {
  if (!IsMajor(n)) return;
  for (int32_t rank = 0; rank < kProvinceCount; ++rank) {
    const int32_t b = PlannerProvinceList[rank].valueRank;
    // Only enemy land with a city value of at least 75, held for more than 6 months, is worth a
    // strike.
    if (!EnemyLand(n, b) || PlannerStrengthTable[b].cityValue < 75 || ProvinceTable[b].controlMonths <= 6) continue;
    const int32_t c = EstimateAttackStrength(n, b, 0, 1);
    const int32_t d = EstimateDefenceStrength(n, b, 0, 1);
    // The random factor lets a strike go in against a stronger defence at times. CarrierAirStrike
    // then acts as a percentage, so 0 means no strikes at all.
    if (d < static_cast<int64_t>(c) * (RandomInteger(2) + 1) && RandomInteger(100) < CarrierAirStrike)
      AssignOffensiveUnits(n, b, d, d, 0, 1, 0, 0);
  }
}

void MarkFreeUnitsForOrders(int32_t n) {
  if (!IsMajor(n)) return;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (UnitSlot& s : UnitSlotTable[p][0])
      if (s.nation == n && Present(s)) {
        s.freeNumbers = s.numbers;
        s.freeForOrders = 1;
      }
  // An attack move takes its whole stack off the free list, even if only part of it marches. This
  // must precede the support of allies, which draws on the free numbers.
  for (const MoveOrder& row : NationOrderTable[n].moves) {
    if (row.orderNumber <= 0 || row.moveDone != 1 || row.count <= 0) continue;
    if (UnitSlot* s = StackOf(row)) {
      s->freeNumbers = 0;
      s->freeForOrders = 0;
    }
  }
  SupportHumanAllies(n);
}

int32_t UndoLastPlannedMove(int32_t n) {
  if (!IsMajor(n)) return -1;
  MoveOrder* rows = NationOrderTable[n].moves;
  int32_t first = 0;
  while (first < kMoveOrderCount && rows[first].orderNumber != 0) ++first;
  // Rows are counted up to the first with order number 0. With rows 0 to 4 in use, row 4 is
  // cleared and 4 returned; a full table gives up its last row.
  if (first == 0) return -1;
  MoveOrder& row = rows[first - 1];
  row.orderNumber = 0;
  if (UnitSlot* s = StackOf(row)) s->freeNumbers = Saturate64(static_cast<int64_t>(s->freeNumbers) + row.count);
  return first - 1;
}

}  // namespace game::ai
