/*
 * Estimates how strong a nation and its friends or enemies are at a province, and holds back
 * garrisons. The estimators walk stacks at the province and stacks the reach search marked, value
 * them through Rated and AdjustCombatValue, and leave scattered totals in PlannerStrengthTable.
 * Several of them write the same fields of that table, so the order of calls decides which
 * estimate a reader finds. The stacks' active flag and freeNumbers link the reach search, the
 * estimates and KeepGarrison. The results contain random draws, so two calls on the same position
 * can differ.
 */
#include "game/ai/strength.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/ai_services.h"
#include "game/ai/planner.h"
#include "game/ai/planner_common.h"
#include "game/data/calendar.h"
#include "game/data/learning.h"
#include "game/data/tables.h"
#include "game/units/units_in_reach.h"

namespace game::ai {

using namespace game::data;
using namespace detail;

// Side results of EstimateAttackStrength, cleared at each call even when it then returns 0 for bad
// arguments, so read them before the next one. The two land counts can only grow when neither the
// naval nor the carrier flag is set, and CarrierAirStrike only when the carrier flag is.
int32_t MobileLandCount = 0;
int32_t FootLandCount = 0;
int32_t CarrierAirStrike = 0;

namespace {

// trunc(sum x (RandomInteger(50) + 75) / 100), held inside int32.
int32_t Scatter(int64_t sum) {
  // The percentage runs from 75 to 125: a sum of 200 with a draw of 10 gives 170.
  const int64_t r = RandomInteger(50) + 75;
  return Saturate64(sum * r / 100);
}

// The weather the province will have next turn (the clima period of the next
// turn's month selects its seasonal weather), or its current one.
int32_t ExpectedWeather(int32_t p, int32_t current) {
  const ProvinceRecord& pr = ProvinceTable[p];
  int32_t w = pr.weather;
  if (current) return w;
  // ComputeNextTurnDate leaves its result in the shared scratch date, so the old contents are
  // saved and put back for whoever else is using them.
  int32_t saved[3];
  std::copy(std::begin(SharedScratch.date), std::end(SharedScratch.date), saved);
  ComputeNextTurnDate(TurnDay, TurnMonth, TurnYear);
  const int32_t month = SharedScratch.date[1];
  std::copy(saved, saved + 3, std::begin(SharedScratch.date));
  // Only a period starting in exactly next turn's month changes the weather. In other months, or
  // for a match beyond the fourth period, the current weather stands.
  for (int32_t i = 0; i < kClimaCount; ++i) {
    if (ClimaTable[i].start != month) continue;
    const int32_t seasonal[4] = {pr.Weather1Spring, pr.Weather2Summer, pr.Weather3Autumn, pr.Weather4Winter};
    if (i < 4) w = seasonal[i];
    break;
  }
  return w;
}

bool HasFortification(int32_t p) {
  for (int32_t c : ProvinceCityTable[p]) {
    if (!InRange(c, kCityCount)) continue;
    const CityBuildingRecord& b = CityBuildingTable[c];
    if (b.size > 0 && b.kind == 6) return true;
  }
  return false;
}

// A stack's rated value at a province through AdjustCombatValue.
int32_t Rated(int32_t nation, const UnitSlot& s, int32_t ratingIndex, int32_t count, int32_t province,
              int32_t attacking, int32_t current) {
  // The rating is multiplied by the count before the adjustment, so one random draw covers the
  // whole stack. Callers pair the even indices 0, 2 and 4 with attacking 1 and the odd ones 1, 3
  // and 5 with attacking 0.
  return AdjustCombatValue(Times(Rating(nation, s.unitType, ratingIndex), count), province, s.unitType, attacking,
                           current);
}

// True when the province has a production building (prodType 1) or oil.
bool IsEconomic(int32_t p) {
  for (int32_t c : ProvinceCityTable[p]) {
    if (!InRange(c, kCityCount)) continue;
    const int32_t k = CityBuildingTable[c].kind;
    if (!InRange(k, kBuildingTypeCount)) continue;
    if (BuildingTypeTable[k].prodType == 1 || BuildingTypeTable[k].proOil > 0) return true;
  }
  return false;
}

int32_t ActiveObjectiveAt(int32_t n, int32_t p, int32_t k) {
  // The same k indexes the supply centre and its counter, and an objective is active from a
  // counter of 10 up.
  return NationTable[n].supplyCenters[k].province == p && ObjectiveCounterTable[n][k] >= 10;
}

}  // namespace

void detail::ActiveStacks(std::vector<StackPlace>& out, bool inTableOrder) {
  out.clear();
  // A search of another kind put in place of the reach search says nothing
  // of what it lit: the table tells.
  const uint16_t* lit = nullptr;
  // A count of -1 means there is no list to use, and the active flags in the slot table are
  // scanned instead.
  const int32_t count = CurrentAiServices().markUnitsInReach ? -1 : game::units::StacksLitByLastSearch(&lit);
  if (count >= 0) {
    out.assign(lit, lit + count);
    if (inTableOrder) std::sort(out.begin(), out.end());
    return;
  }
  // A place packs province, side and slot into one number that grows in table order, so this scan
  // needs no sorting. With 2 sides and 10 slots, province 3, side 1, slot 4 would be 74.
  for (int32_t p = 0; p < kProvinceCount; ++p)
    for (int32_t side = 0; side < kSideCount; ++side)
      for (int32_t k = 0; k < kSlotCount; ++k)
        if (UnitSlotTable[p][side][k].active)
          out.push_back(static_cast<StackPlace>((p * kSideCount + side) * kSlotCount + k));
}

// Scales v by 100 + h + l percent, h from terrain and l from weather, and then by a random 75-125
// %. With v 200, h 10 and l -20 the factor 0.9 gives 180, and a draw of 25 leaves it there. An
// invalid province or type returns v untouched.
int32_t AdjustCombatValue(int32_t v, int32_t p, int32_t t, int32_t attacking, int32_t current) {
  if (!IsProvince(p) || !InRange(t, kUnitTypeCount)) return v;
  const UnitTypeRecord& type = UnitTypeTable[t];
  // Only defenders gain, and fragile types gain most: durability 1 doubles the value, durability 4
  // adds a quarter.
  if (!attacking && HasFortification(p)) {
    const double dur = type.durability > 0 ? type.durability : 1;  // 0 counts as 1
    v = Saturate(static_cast<double>(v) * (dur + 1.0) / dur + 0.5);
  }
  const int32_t w = ExpectedWeather(p, current);
  const int32_t terrain = ProvinceTable[p].terrain;
  // An unknown terrain or weather falls back on empty columns and so changes nothing.
  static const MoveCombatColumns kNone{};
  const MoveCombatColumns& T = InRange(terrain, kTerrainTypeCount) ? TerrainTypeTable[terrain].columns : kNone;
  const MoveCombatColumns& W = InRange(w, kWeatherCount) ? WeatherTable[w].columns : kNone;
  int64_t h = 0, l = 0;
  const int32_t c = type.unitClass;
  const bool land = terrain > 0;
  if (IsAircraftClass(c)) {
    h += (attacking ? T.combatAirAttack : T.combatAirDefence) + T.combatAirGroundAttack;
    l += (attacking ? W.combatAirAttack : W.combatAirDefence) + W.combatAirGroundAttack;
  } else {
    // Everything that does not fly takes a quarter of the air-to-ground defence columns, whether
    // attacking or defending.
    h += T.combatAirGroundDefence / 4;
    l += W.combatAirGroundDefence / 4;
    bool group = true;
    if (c >= 10 && c <= 19) {
      h += attacking ? T.combatArtilleryAttack : T.combatArtilleryDefence;
      l += attacking ? W.combatArtilleryAttack : W.combatArtilleryDefence;
    } else if (c == 1 || c == 6) {
      h += attacking ? T.combatFootAttack : T.combatFootDefence;
      l += attacking ? W.combatFootAttack : W.combatFootDefence;
    } else if (c == 3) {
      h += attacking ? T.combatHorseAttack : T.combatHorseDefence;
      l += attacking ? W.combatHorseAttack : W.combatHorseDefence;
    } else if (c == 0 || c == 2 || c == 4 || c == 5) {
      h += attacking ? T.combatLightFootAttack : T.combatLightFootDefence;
      l += attacking ? W.combatLightFootAttack : W.combatLightFootDefence;
    } else if ((c >= 20 && c <= 22) || c == 24) {
      h += attacking ? T.combatMechAttack : T.combatMechDefence;
      l += attacking ? W.combatMechAttack : W.combatMechDefence;
    } else if (c == 23 || c == 25) {
      h += attacking ? T.combatMotAttack : T.combatMotDefence;
      l += attacking ? W.combatMotAttack : W.combatMotDefence;
    } else {
      group = false;
    }
    // The ten points go only to classes that matched one of the groups above, on attack and
    // defence alike.
    if (group && type.nation == 5 && w == 3) l += 10;
    if (IsShipClass(c) && land) {
      h += T.combatSeaAttack;
      l += W.combatSeaAttack;
    } else if (IsLandClass(c) && land) {
      h += T.combatSeaDefence / 10;
      l += W.combatSeaDefence / 10;
    } else if (!land && ((c >= 50 && c <= 54) || c == 57 || c == 55 || c == 56)) {
      // On sea terrain classes 55 and 56 take three quarters of the terrain's sea column and a
      // quarter of its submarine column, the other ships half of each. Columns of 20 and 40 give
      // 25 for the former and 30 for the latter.
      const bool sub = c == 55 || c == 56;
      const int32_t tSea = attacking ? T.combatSeaAttack : T.combatSeaDefence;
      const int32_t tSub = attacking ? T.combatSubAttack : T.combatSubDefence;
      const int32_t wSea = attacking ? W.combatSeaAttack : W.combatSeaDefence;
      if (sub) {
        h += tSea * 3 / 4 + tSub / 4;
        l += wSea * 3 / 4 + tSub / 4;
      } else {
        h += tSea / 2 + tSub / 2;
        l += wSea / 2 + tSub / 2;
      }
    }
  }
  const int32_t r = RandomInteger(50);
  const float factor = static_cast<float>(100 + h + l) / 100.0f;
  const float scaled = static_cast<float>(v) * factor;
  const int32_t result = Saturate(static_cast<double>(static_cast<float>(r + 75) * scaled / 100.0f));
  // Small values can come out of the rounding unchanged although a modifier applies. They are then
  // moved by one, so v 1 with h 10 becomes 2, and the limit checks keep that step from
  // overflowing.
  if (result == v) {
    if (h > 0 || l > 0) return v == std::numeric_limits<int32_t>::max() ? v : v + 1;
    if (h < 0 || l < 0) return v == std::numeric_limits<int32_t>::min() ? v : v - 1;
  }
  return result;
}

uint8_t AcceptRisk(int32_t cost, int32_t strength, int32_t risk) {
  // With risk 500 and strength 1000 the left side is 500. A cost of 200 is multiplied by 1, 2 or
  // 3, so only the factor 3 returns 1. When cost and strength are both 0 the result is 0, which
  // KeepGarrison meets at its first foot stack.
  const double lhs = static_cast<double>(risk) * static_cast<double>(strength) / 1000.0;
  const double rhs = static_cast<double>(cost) * (RandomInteger(2) + 1);
  return lhs < rhs ? 1 : 0;
}

// Adds up what the nation's alliance can throw at the province, ally by ally, and stores the
// result as the attack values of p. The carrier flag is tested before the naval one, so it wins
// when both are set.
int32_t EstimateAttackStrength(int32_t n, int32_t p, int32_t naval, int32_t carrier) {
  MobileLandCount = 0;
  FootLandCount = 0;
  CarrierAirStrike = 0;
  if (!IsMajor(n) || !IsProvince(p)) return 0;
  game::units::ReachLightingBatch lighting;  // one search per ally, nothing but reading between them
  const int32_t holder = Holder(p);
  int64_t sum = 0, landSum = 0;
  auto add = [&](const UnitSlot& s) {
    const UnitTypeRecord& t = *TypeOf(s);
    const int32_t mv = t.movementCode;
    int32_t value = 0;
    if (carrier) {
      if (mv != 5) return;
      // Counts the strategic attack of the whole stack, without terrain, weather or scatter.
      CarrierAirStrike = Saturate64(CarrierAirStrike + static_cast<int64_t>(t.strategicAttack) * s.numbers);
      value = Rated(n, s, 2, s.numbers, p, 1, 1);
    } else if (naval) {
      if (mv != 2 && mv != 5 && mv != 6) return;
      value = Rated(n, s, 4, s.numbers, p, 1, 1);
    } else {
      if (mv == 2 || mv == 6) return;
      value = Rated(n, s, 0, s.numbers, p, 1, 1);
      if (IsFootClass(t.unitClass)) landSum += value;
    }
    sum += value;
    if (mv == 0 || mv == 1 || mv == 3 || mv == 4) {
      MobileLandCount = Saturate64(static_cast<int64_t>(MobileLandCount) + s.numbers);
      if (IsFootClass(t.unitClass)) FootLandCount = Saturate64(static_cast<int64_t>(FootLandCount) + s.numbers);
    }
  };
  // The attackers at the target count whatever the search finds; elsewhere
  // only a computer ally's ready stacks its search lit (side 0) in a
  // province of a fellow ally at war with the target's holder.
  const bool targetCounts = OnMap(p) && IsMajor(holder);
  auto besideCounts = [&](int32_t j) {
    if (!OnMap(j)) return false;
    const int32_t e = Holder(j);
    return IsMajor(e) && Member(e) == Member(n) && Rel(e, n) == 1 && Rel(e, holder) == 2;
  };
  // Static to reuse its storage between calls, which also means the function cannot be re-entered.
  static std::vector<StackPlace> active;
  for (int32_t i = 0; i < kMajorCount; ++i) {
    if (Member(i) <= 0 || !AlliedBoth(n, i)) continue;
    hook::MarkUnitsInReach(p, i, 0, naval ? 1 : 0, 1, 1);
    ActiveStacks(active);
    // In table order: the lit stacks before the target, its attackers, the lit stacks after it.
    size_t next = 0;
    // next only moves forward, so this relies on the list being in table order and on the call for
    // p coming before the call for kProvinceCount. The order also fixes which random draw each
    // stack's value gets.
    auto litBefore = [&](int32_t end) {
      for (; next < active.size() && ProvinceAt(active[next]) < end; ++next) {
        const StackPlace place = active[next];
        const int32_t j = ProvinceAt(place);
        // The target itself is left out here because its attackers are added separately below,
        // where free numbers do not matter.
        if (j == p || SideAt(place) != 0 || !Computer(i) || !besideCounts(j)) continue;
        const UnitSlot& s = StackAt(place);
        if (s.nation != i || !Present(s) || !TypeOf(s) || s.freeNumbers <= 0) continue;
        add(s);
      }
    };
    litBefore(p);
    if (targetCounts)
      for (const UnitSlot& s : UnitSlotTable[p][1])
        if (s.nation == i && Present(s) && TypeOf(s)) add(s);
    litBefore(kProvinceCount);
  }
  PlannerStrengthEntry& e = PlannerStrengthTable[p];
  // The two totals are scattered by separate draws, so landAttack can come out above attack even
  // though its stacks are part of the same sum.
  e.attack = Scatter(sum);
  e.landAttack = Scatter(landSum);
  return e.attack;
}

// Stacks on side 0 of the province count in full, and help from elsewhere counts half. The naval
// flag is tested before the air flag.
int32_t EstimateDefenceStrength(int32_t n, int32_t p, int32_t naval, int32_t air) {
  if (!IsMajor(n) || !IsProvince(p)) return 0;
  int64_t sum = 0;
  for (const UnitSlot& s : UnitSlotTable[p][0]) {
    if (!Present(s) || !TypeOf(s)) continue;
    const int32_t mv = MoveOf(s), c = ClassOf(s);
    if (naval) {
      if (mv == 2 || mv == 5 || mv == 6) sum += Rated(n, s, 5, s.numbers, p, 0, 1);
    } else if (air) {
      if (c == 12 || c == 15 || (c >= 30 && c <= 35)) sum += Rated(n, s, 3, s.numbers, p, 0, 1);
    } else if (mv != 2 && mv != 6) {
      sum += Rated(n, s, 1, s.numbers, p, 0, 1);
    }
  }
  const int32_t holder = Holder(p);
  hook::MarkUnitsInReach(p, holder, 2, naval ? 1 : 0, 0, 1);
  static std::vector<StackPlace> active;
  ActiveStacks(active);
  for (const StackPlace place : active) {
    const int32_t j = ProvinceAt(place);
    if (j == p || SideAt(place) != 0 || !OnMap(j)) continue;
    const int32_t e = Holder(j);
    // Helpers must stand in a province whose holder is at war with n and has relation 1 to the
    // target's holder. The stack's own nation has to pass the same two relations below.
    if (!IsMajor(e) || Member(e) <= 0 || Rel(e, n) != 2 || Rel(e, holder) != 1) continue;
    const UnitSlot& s = StackAt(place);
    if (!Present(s) || !TypeOf(s) || s.freeNumbers <= 0) continue;
    if (Rel(s.nation, n) != 2 || Rel(s.nation, holder) != 1) continue;
    const int32_t c = ClassOf(s);
    int32_t value = 0;
    if (air) {
      if (c < 30 || c > 39) continue;
      value = Rated(n, s, 3, s.numbers, p, 0, 1);
    } else {
      value = Rated(n, s, naval ? 5 : 1, s.numbers, p, 0, 1);
    }
    sum += value / 2;
  }
  // This is the same field that EstimateStrengthAtProvince fills, so the later of the two calls
  // stands.
  PlannerStrengthTable[p].present = Scatter(sum);
  return PlannerStrengthTable[p].present;
}

// Grades the threat to p as L, from 0 for none to 5 for an active objective. It then adds the
// attack value of hostile stacks in reach to a base reserve R and stores the scattered total as
// the attack value of p. L also decides which unit classes count as a threat.
int32_t EstimateNeededDefence(int32_t n, int32_t p, int32_t objectiveMode, int32_t excluded) {
  if (!IsMajor(n) || !IsProvince(p)) return 0;
  game::units::ReachLightingBatch lighting;  // one search per hostile nation, nothing but reading between them
  int32_t L = 0, m = 0;
  bool sea = false;
  int32_t seaNeighbour = -1, seaWeight = 0;
  if (IsSea(p)) {
    L = 2;
    m = 2;
    sea = true;
  } else {
    ForLinks(p, [&](const PathRecord& link) {
      const int32_t q = link.province;
      if (!OnMap(q) || q == excluded) return;
      if (link.type != 1 && link.type != 3 && link.type != 4 && link.type != 5) return;
      const int32_t h = Holder(q);
      if (IsMajor(h)) {
        // L only rises here: 2 for a neighbouring major of another tendency, 4 for one at war. A
        // minor on land gives 1 only while nothing else has been found.
        if (Tendency(h) != Tendency(n)) L = std::max(L, 2);
        if (AtWarEither(n, h)) L = std::max(L, 4);
      }
      if (IsLand(q) && IsMinor(h) && L == 0) L = 1;
      // A sea link lifts L to 3 but never lowers a 4. Among links of type 3 or 4 the sea with the
      // highest defence weight is kept as the place a landing would come from.
      if (!objectiveMode && IsSea(q)) {
        if (L < 3) L = 3;
        if ((link.type == 3 || link.type == 4) && (seaNeighbour < 0 || DefenceWeight(n, q) > seaWeight)) {
          seaNeighbour = q;
          seaWeight = DefenceWeight(n, q);
        }
      }
    });
  }
  if (objectiveMode)
    for (int32_t k = 0; k < kSupplyCenterCount; ++k)
      if (ActiveObjectiveAt(n, p, k)) L = 5;

  const int32_t dw = DefenceWeight(n, p);
  int64_t R = 0;
  // Outside the coastal case the reserve grows with the square of L: L 4 and weight 50 give 80,
  // and the flat addition makes it 90.
  if (L == 3)
    R = Saturate(static_cast<double>(InvasionThreat) * 3.0 * dw);
  else if (L >= 1)
    R = Saturate(0.1 * L * L * dw);
  if (L == 2 || L == 4 || L == 5) R += 10;
  if (L >= 1) m = 1;

  bool economic = false, general = false;
  // economic and general exclude each other. An economic province with L below 3 is measured
  // against aircraft alone, and any other province against the general mix of classes.
  if (L < 3 && IsEconomic(p)) {
    economic = true;
    m = 3;
  }
  if (L > 2 || !economic) {
    general = true;
    m = 1;
  }

  int64_t N = 0;
  if (m >= 1 && m <= 3 && L > 0) {
    bool hostile[kMajorCount] = {};
    for (int32_t v = 0; v < kMajorCount; ++v)
      hostile[v] = AtWarEither(n, v) || Tendency(v) != Tendency(n);
    static std::vector<StackPlace> active;
    for (int32_t v = 0; v < kMajorCount; ++v) {
      if (!hostile[v]) continue;
      // A nation at war keeps the full factor. One not at war is cut to 0.5 without an alliance
      // and to 0.75 in another alliance, and this replaces the doubling for economic provinces
      // too.
      double f = economic ? 2.0 : 1.0;
      if (!AtWarEither(n, v)) {
        if (Member(v) <= 0)
          f = 0.5;
        else if (Member(v) != Member(n))
          f = 0.75;
      }
      // On a coast the search aims at the chosen sea, not at p, since a landing has to reach that
      // sea first.
      if (L == 3 && seaNeighbour >= 0)
        hook::MarkUnitsInReach(seaNeighbour, v, 6, 0, 0, 1);
      else
        hook::MarkUnitsInReach(p, v, 0, sea ? 1 : 0, 0, 1);
      // The stacks the search lit in the hostile nations' provinces (a
      // sea province's both sides).
      ActiveStacks(active);
      for (const StackPlace place : active) {
        const int32_t j = ProvinceAt(place);
        if (j == excluded || !OnMap(j)) continue;
        const int32_t h = Holder(j);
        if (!IsMajor(h) || !hostile[h] || (SideAt(place) > 0 && !IsSea(j))) continue;
        const auto& slots = UnitSlotTable[j][SideAt(place)];
        const UnitSlot& s = StackAt(place);
        if (s.nation != v || !Present(s) || !TypeOf(s)) continue;
        const int32_t c = ClassOf(s);
        int64_t value = 0;
        if (general) {
          if (L > 3) {
            if (c < 50) value += Rated(n, s, 0, s.numbers, p, 1, 0);
          } else if (L < 3) {
            if (IsLandClass(c)) value += Rated(n, s, 0, s.numbers, p, 1, 0);
            if (IsAircraftClass(c)) value += Rated(n, s, 0, s.numbers, p, 1, 0) / 4;
          } else if (!objectiveMode) {
            // For a coast only landings count: class 57 ships without load, and land stacks
            // carried by a class 57 ship. carriedBy indexes the same province and side, which is
            // why slots is taken from there. A loaded ship adds nothing itself, its cargo does.
            if (c == 57 && s.loadUsed <= 0) value += Rated(n, s, 0, s.numbers, p, 1, 0);
            if (IsLandClass(c) && InRange(s.carriedBy, kSlotCount) && ClassOf(slots[s.carriedBy]) == 57)
              value += Rated(n, s, 0, s.numbers, p, 1, 0);
          }
        }
        if (sea && c >= 30 && c <= 59) value += Rated(n, s, 4, s.numbers, p, 1, 0);
        if (economic && IsAircraftClass(c)) {
          value += Rated(n, s, 2, s.numbers, p, 1, 0);
          // Adds up over hostile nations and over calls, as this function only ever increases it.
          ProvinceTable[p].aiBonus = Saturate64(ProvinceTable[p].aiBonus +
                                                static_cast<int64_t>(s.numbers) * TypeOf(s)->strategicAttack);
        }
        const int32_t add = Saturate(static_cast<double>(value) * f);
        // The threat is also booked on the province it comes from, on top of what is there, while
        // the entry of p is overwritten at the end.
        PlannerStrengthTable[j].attack = Saturate64(static_cast<int64_t>(PlannerStrengthTable[j].attack) + add);
        N += add;
      }
    }
  }
  // A coast that no hostile landing force reaches asks for no garrison at all, so its reserve is
  // dropped.
  if (L == 3 && !objectiveMode && N == 0) R = 0;
  N += R;
  if (objectiveMode) {
    // Several slots may name the same province, and their factors then multiply. Cutting N back to
    // int32 after each slot keeps the next product within 64 bits.
    for (int32_t k = 0; k < kSupplyCenterCount; ++k) {
      if (!ActiveObjectiveAt(n, p, k)) continue;
      m = 1;
      N *= static_cast<int64_t>(0.5 * ObjectiveCounterTable[n][k] / 100);
      if (IsProvince(NationTable[n].supplyCenters[k].target)) N *= 3;
      if (n == 3 && Holder(p) == 5 && Nation5Strained()) N = 0;
      N = Saturate64(N);
    }
  }
  PlannerStrengthEntry& e = PlannerStrengthTable[p];
  e.attack = Scatter(Saturate64(N));
  e.defenceMode = m;
  return e.attack;
}

// Sums what the nation and its friends have at p and, on request, what they could bring. Kind 1
// takes all but ships, kind 2 classes 30-59 and kind 3 the air estimate classes. Any other kind
// adds nothing.
int32_t EstimateStrengthAtProvince(int32_t n, int32_t p, int32_t kind, int32_t reach) {
  if (!IsMajor(n) || !IsProvince(p)) return 0;
  const bool seaTarget = IsSea(p);
  int64_t sum = 0, land = 0;
  // Value of a stack of the kind, or -1 when the kind does not take it.
  auto value = [&](const UnitSlot& s, int32_t count, int32_t province, bool& landPart) -> int64_t {
    const int32_t c = ClassOf(s);
    landPart = false;
    if (kind == 1) {
      if (IsShipClass(c)) return -1;
      landPart = IsFootClass(c);
      return Rated(n, s, 1, count, province, 0, 0);
    }
    if (kind == 2) return c >= 30 && c <= 59 ? Rated(n, s, 5, count, province, 0, 0) : -1;
    if (kind == 3) return IsAirEstimateClass(c) ? Rated(n, s, 3, count, province, 0, 0) : -1;
    return -1;
  };
  auto friendly = [&](int32_t nation) { return nation == n || Rel(nation, n) == 1; };
  for (int32_t side = 0; side < (seaTarget ? 2 : 1); ++side)
    for (const UnitSlot& s : UnitSlotTable[p][side]) {
      if (!Present(s) || !TypeOf(s) || !friendly(s.nation)) continue;
      bool lp = false;
      const int64_t v = value(s, s.numbers, p, lp);
      if (v < 0) continue;
      sum += v;
      if (lp) land += v;
    }
  // With reach set, the search renews the active flags that both branches in the loop below depend
  // on.
  if (reach) hook::MarkUnitsInReach(p, n, 2, kind == 2 ? 1 : 0, 0, 0);
  for (int32_t j = 0; j < kProvinceCount; ++j) {
    if (j == p || !OnMap(j)) continue;
    const int32_t h = Holder(j);
    if (!IsMajor(h) || !(IsSea(j) || friendly(h))) continue;
    for (int32_t side = 0; side < (IsSea(j) ? 2 : 1); ++side)
      for (const UnitSlot& s : UnitSlotTable[j][side]) {
        if (!Present(s) || !TypeOf(s) || !friendly(s.nation)) continue;
        bool lp = false;
        if (reach && s.freeNumbers > 0 && s.active) {
          int64_t v = value(s, s.freeNumbers, p, lp);
          if (v >= 0) {
            // A stack that could come counts half, one already ordered to p counts in full.
            if (s.targetProv != p) v /= 2;
            sum += v;
            if (lp) land += v;
          }
        }
        // Own stacks on their way to p count whole, valued with the terrain and weather of the
        // province they stand in. This branch needs active unset and the one above needs it set,
        // so no stack is counted twice.
        if (s.nation == n && s.targetProv == p && s.targetNumbers >= 1 && !s.active) {
          const int64_t v = value(s, s.numbers, j, lp);
          if (v >= 0) {
            sum += v;
            if (lp) land += v;
          }
        }
      }
  }
  PlannerStrengthEntry& e = PlannerStrengthTable[p];
  e.present = Scatter(Saturate64(sum));
  e.landPresent = Scatter(Saturate64(land));
  return e.present;
}

// When b is below a, stacks worth about b are held back and the rest stays free. Otherwise every
// computer-controlled friendly stack of the kind without a target is held entirely.
void KeepGarrison(int32_t n, int32_t p, int32_t a, int32_t b, int32_t kind) {
  if (!IsMajor(n) || !IsProvince(p)) return;
  const int32_t sides = IsSea(p) ? 2 : 1;
  auto friendly = [&](int32_t nation) { return nation == n || Rel(nation, n) == 1; };
  auto ofKind = [&](const UnitSlot& s) {
    const int32_t c = ClassOf(s);
    if (kind == 1) return !IsShipClass(c);
    if (kind == 2) return IsShipClass(c);
    if (kind == 3) return IsAirEstimateClass(c);
    return false;
  };
  if (b < a) {
    // Frees all friendly stacks first, whatever their kind, so reservations from an earlier call
    // do not carry over.
    for (int32_t side = 0; side < sides; ++side)
      for (UnitSlot& s : UnitSlotTable[p][side]) {
        if (!Present(s) || !friendly(s.nation)) continue;
        s.active = 1;
        s.freeNumbers = s.numbers;
        s.freeForOrders = 1;
      }
    int64_t sum = 0, footSum = 0;
    const int32_t risk = RiskValue(n);
    const bool city = PlannerStrengthTable[p].cityValue > 0;
    // A stack can be passed over by chance, so the table is walked again until b is covered, no
    // stack has any value left to offer, or the pass limit is hit.
    for (int32_t pass = 0; pass < kGarrisonPassLimit && sum < b; ++pass) {
      bool valued = false;
      for (int32_t side = 0; side < sides && sum < b; ++side)
        for (UnitSlot& s : UnitSlotTable[p][side]) {
          if (sum >= b) break;
          if (!Present(s) || !TypeOf(s) || !friendly(s.nation) || !Computer(s.nation)) continue;
          if (!s.active || s.targetNumbers > 0 || s.freeNumbers <= 0 || !ofKind(s)) continue;
          const int32_t c = ClassOf(s);
          const int32_t count = s.freeNumbers;
          int32_t o = 0;
          if (kind == 1) {
            o = Rated(n, s, 1, count, p, 0, 0);
            // Aircraft count a fifth towards the garrison where the province has no city value.
            if (c >= 30 && c <= 39 && !city) o /= 5;
          } else if (kind == 2) {
            o = Rated(n, s, 5, count, p, 0, 0);
          } else {
            o = Rated(n, s, 3, count, p, 0, 0);
          }
          if (o <= 0) continue;
          valued = true;
          int32_t t = o;
          // t is the chance of being kept, in thousandths: 400 holds the stack in about 40 % of
          // tries and anything above 1000 always does. Foot stacks are raised to that certainty
          // while the foot part of the garrison is still small, which includes the very first
          // pick.
          if (IsFootClass(c) && o < 1330 && !AcceptRisk(Saturate64(footSum), Saturate64(sum), risk)) t = 1330;
          if (RandomInteger(1000) >= t) continue;
          int32_t kept = count;
          int64_t gain = o;
          // Only as many units as needed are held. Ten units worth 300 with 100 still missing give
          // 30 each, so 3 + 1 = 4 are kept. With t 300 the gain is 121, which covers the gap.
          if (sum + o > b) {
            const double per = static_cast<double>(o) / count;
            kept = std::clamp(Saturate(static_cast<double>(b - sum) / per) + 1, 1, count);
            gain = Saturate(static_cast<double>(kept) / count * t) + 1;
          }
          s.freeNumbers = std::max(0, s.freeNumbers - kept);
          // Clearing active keeps later passes from picking the stack again, while the units not
          // kept remain in freeNumbers.
          s.active = 0;
          sum += gain;
          if (IsFootClass(c)) footSum += gain;
        }
      if (!valued) break;
    }
    return;
  }
  for (int32_t side = 0; side < sides; ++side)
    for (UnitSlot& s : UnitSlotTable[p][side]) {
      if (!Present(s) || !TypeOf(s) || !friendly(s.nation) || !Computer(s.nation)) continue;
      // Stacks that already have a target are left alone, so orders given earlier stay valid.
      if (s.targetProv >= 0 || !ofKind(s)) continue;
      s.freeNumbers = 0;
      s.freeForOrders = 0;
    }
}

}  // namespace game::ai
