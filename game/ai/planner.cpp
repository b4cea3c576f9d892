/*
 * Plans a computer nation's month: it ranks the provinces, measures the invasion threat and the
 * nation's aggression, then runs defence, offensives, reinforcement and transport in turn.
 * PlanComputerNation holds that order, and the results pass through the shared tables and globals
 * defined here. Each step draws on units the earlier ones left free, so moving a step changes who
 * gets them. ResetComputerPlayers clears the planner's state as a whole, including what outlasts a
 * single month.
 */
#include "game/ai/planner.h"

#include <algorithm>
#include <cmath>

#include "engine/commands/core.h"
#include "game/ai/ai_services.h"
#include "game/ai/ai_services_b.h"
#include "game/ai/defence.h"
#include "game/ai/moves.h"
#include "game/ai/objectives.h"
#include "game/ai/offensives.h"
#include "game/ai/planner_common.h"
#include "game/ai/politics.h"
#include "game/ai/production.h"
#include "game/ai/strength.h"
#include "game/ai/weight_files.h"
#include "game/data/calendar.h"
#include "game/data/income.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/units/units_in_reach.h"

namespace game::ai {

using namespace game::data;
using namespace detail;

// Indexed in two ways: priority and taken belong to the province with that index, while the three
// rank columns hold the province standing at that rank.
PlannerProvinceEntry PlannerProvinceList[kProvinceCount];
PlannerStrengthEntry PlannerStrengthTable[kProvinceCount];
int32_t PlannerAggression = 0;
uint8_t InvasionUnderway = 0;
float InvasionThreat = 0.0f;
int32_t ScenarioPlanState = 0;
// A working copy of the nation's stock. Planned costs are deducted here and leave the stock table
// alone.
int32_t PlannerStockPP = 0;

namespace {

const ScenarioRecord& Scenario() {
  static const ScenarioRecord kNone{};
  return InRange(ScenarioIndex, kScenarioCount) ? ScenarioTable[ScenarioIndex] : kNone;
}

// Ranks as repeated selection would: rank after rank, the untaken province
// on the map with the highest priority above `floor` (the lowest index of
// equal ones). The priorities stay as they are meanwhile, so the order is
// theirs, highest first, ties by index: one sort of the candidates.
template <typename Column>
void Rank(Column column, int32_t floor) {
  // Ranks beyond the last candidate are not written and keep their -1. With priorities 30, 70 and
  // 30 for provinces 4, 9 and 12, ranks 0 to 2 become 9, 4 and 12.
  int32_t order[kProvinceCount];
  int32_t count = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    if (OnMap(p) && !PlannerProvinceList[p].taken && PlannerProvinceList[p].priority > floor) order[count++] = p;
  std::stable_sort(order, order + count, [](int32_t a, int32_t b) {
    return PlannerProvinceList[a].priority > PlannerProvinceList[b].priority;
  });
  for (int32_t i = 0; i < count; ++i) {
    column(PlannerProvinceList[i]) = order[i];
    PlannerProvinceList[order[i]].taken = 1;
  }
}

// Must run between two rankings, or the provinces placed in the first would be missing from the
// second.
void ClearTaken() {
  for (PlannerProvinceEntry& e : PlannerProvinceList) e.taken = 0;
}

// 1 + 0.25 x the allied majors' provinces beside p (links in use other than air).
float AlliedNeighbourFactor(int32_t n, int32_t p) {
  int32_t a = 0;
  ForLinks(p, [&](const PathRecord& l) {
    if (l.type == kPathAir) return;
    const int32_t h = Holder(l.province);
    if (IsMajor(h) && Rel(n, h) == 1) ++a;
  });
  return 1.0f + 0.25f * static_cast<float>(a);
}

// The map's own weights count only during the scenario's first year; later the computed weights
// stand alone.
int32_t MapWeightBonus(int32_t p) {
  return TurnYear == Scenario().turnYear ? ProvinceTable[p].AIweight : 0;
}

int32_t CityValueOf(int32_t p) {
  int64_t value = 0;
  int64_t vp = 0;
  for (int32_t c : ProvinceCityTable[p]) {
    if (!InRange(c, kCityCount)) continue;
    vp += CityTable[c].vp;
    const CityBuildingRecord& b = CityBuildingTable[c];
    if (b.size <= 0 || !InRange(b.kind, kBuildingTypeCount)) continue;
    const BuildingTypeRecord& bt = BuildingTypeTable[b.kind];
    if (bt.prodType == 1) value += b.size;
    // Oil counts as a fixed amount per building, whatever its size, while type 1 production counts
    // by size.
    if (bt.proOil > 0) value += bt.proOil;
  }
  bool overLand = false;
  for (const PathRecord& l : PathTable[p])
    if (l.distance > 0 && (l.type == 1 || l.type == 5 || l.type == 2)) overLand = true;
  // Victory points matter only for a province without a usable link of type 1, 2 or 5. Such a
  // province with 3 points and a production building of size 20 is worth 20 + 40 = 60.
  if (!overLand) value += 10 * vp + 10;
  return Saturate64(value);
}

// Either direction of the relation is enough, so a war recorded on one side only still counts.
bool AtWarWith(int32_t n, int32_t i) { return Rel(n, i) == 2 || Rel(i, n) == 2; }

}  // namespace

void ResetPlannerTables() {
  // The values are positional and follow the struct's field order. The -1 entries mark ranks
  // without a province, which the readers of the lists skip.
  for (PlannerProvinceEntry& e : PlannerProvinceList) e = {-1, -1, 0, 0, -1};
  for (PlannerStrengthEntry& e : PlannerStrengthTable) e = {};
}

// Clears what monthly planning does not, such as the landing plan and the remembered base, so
// nothing carries over from one game to the next.
void ResetComputerPlayers() {
  ResetPlannerTables();
  PlannerAggression = 0;
  InvasionUnderway = 0;
  InvasionThreat = 0.0f;
  ScenarioPlanState = 0;
  PlannerStockPP = 0;
  FoundTransport = TransportFound{};
  EscortStrength = 0;
  LoadedStrengthNear = 0;
  LandingPlan = LandingPlanRecord{};
  ObjectiveNeeded = 0;
  ObjectiveGathered = 0;
  RememberedBase = -1;
  OffensiveGathered = 0;
  for (int32_t& rank : NationRankList) rank = 0;
  for (CityLoad& load : CityProductionLoad) load = CityLoad{};
  for (float& factor : CityProductionFactor) factor = 0.0f;
  for (ForceCount& count : ForceCountTable) count = ForceCount{};
  FoundFactory = FactoryChoice{};
  MobileLandCount = 0;
  FootLandCount = 0;
  CarrierAirStrike = 0;
  ForgetEstimatorMaxima();
  ResetStandIn();
}

void PlanComputerNation(int32_t n) {
  if (!IsMajor(n) || NationTable[n].playerControl != 0) return;
  // Hundreds of reach searches, each dimming every stack of a nation: the
  // stacks are lit once, as the last searches left them, when planning ends.
  game::units::ReachLightingHold lighting;
  ResetPlannerTables();
  ScenarioPlanState = 0;
  PlannerStockPP = StockTable[n].pp;
  hook::UpdateObjectives(n);
  // Has to come before the offensives and the defence, which walk the lists it fills. It empties
  // the planner tables first, so anything put there earlier is lost.
  ComputeProvincePriorities(n);
  int64_t transport = 0, enemyNaval = 0, ownNaval = 0;
  for (int32_t i = 0; i < kMajorCount; ++i) {
    if (AtWarWith(n, i)) {
      transport += SumTransportCapacity(i);
      enemyNaval += SumNavalStrength(n, i);
    }
    // The nation's own fleet and its allies' are added together, rated by the same nation as the
    // enemy's so that the two sums can be compared.
    if (i == n || Rel(i, n) == 1) ownNaval += SumNavalStrength(n, i);
  }
  InvasionThreat =
      ComputeInvasionThreat(n, Saturate64(transport), Saturate64(enemyNaval), Saturate64(ownNaval));
  PlannerAggression = ComputeAggression(n);
  hook::ContinueStandingTargets(n);
  InvasionUnderway = HasInvasionForce(n);
  // Aggression decides which side of the plan picks units first. At 80 defence leads in about one
  // month of five; from 100 upward offensives do so every time.
  if (RandomInteger(100) > PlannerAggression) {
    PlanDefence(n);
    PlanOffensives(n);
  } else {
    PlanOffensives(n);
    PlanDefence(n);
  }
  hook::FillCarriers(n);
  hook::ReinforceObjectives(n);
  // Follows the attack planning because the guards depend on which attacks were ordered.
  GuardAttackNeighbours(n);
  ReinforceDefenceList(n);
  hook::PlanTransportMoves(n);
  hook::PlanSeaZoneMoves(n);
}

void ComputeProvincePriorities(int32_t n) {
  ResetPlannerTables();
  if (!IsMajor(n)) return;
  // Attack list.
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p) || !IsMajor(Holder(p))) continue;
    const float factor = AlliedNeighbourFactor(n, p);
    const float v = static_cast<float>(AttackWeight(n, p) + MapWeightBonus(p)) * factor;
    const int32_t bound = Saturate(static_cast<double>(v));
    // The weight is only the upper bound of a draw, so a heavy province usually ranks high but not
    // in every month. A negative weight draws from zero.
    PlannerProvinceList[p].priority = RandomInteger(bound < 0 ? 0 : bound);
  }
  // The floor of -1 admits priority 0, so provinces not held by a major are listed too. Readers of
  // this list must test the holder themselves.
  Rank([](PlannerProvinceEntry& e) -> int32_t& { return e.attackRank; }, -1);
  // Defence list.
  ClearTaken();
  // Gives each province a basic draw first; those held by a major then get a new one with map
  // weight and allied neighbours included.
  for (int32_t p = 0; p < kProvinceCount; ++p) PlannerProvinceList[p].priority = RandomInteger(DefenceWeight(n, p));
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p) || !IsMajor(Holder(p))) continue;
    const float factor = AlliedNeighbourFactor(n, p);
    const float v = static_cast<float>(DefenceWeight(n, p) + MapWeightBonus(p)) * factor;
    PlannerProvinceList[p].priority = RandomInteger(Saturate(static_cast<double>(v)));
  }
  Rank([](PlannerProvinceEntry& e) -> int32_t& { return e.defenceRank; }, -1);
  // Value list.
  ClearTaken();
  // Wipes the defence priorities, which would otherwise rank provinces that the loop below passes
  // over.
  for (PlannerProvinceEntry& e : PlannerProvinceList) e.priority = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const int32_t h = Holder(p);
    if (!OnMap(p) || !IsLand(p) || !IsMajor(h)) continue;
    if (h != n && Rel(n, h) != 2) continue;
    const int32_t city = CityValueOf(p);
    PlannerStrengthTable[p].cityValue = city;
    const float x = static_cast<float>(city) * 0.1f;
    const int32_t w = h == n ? DefenceWeight(n, p) : AttackWeight(n, p);
    // The city value scales the weight by a tenth: value 120 and weight 5 give a bound of 60. With
    // floor 0 in the ranking, worthless provinces stay off the list.
    PlannerProvinceList[p].priority = RandomInteger(Saturate(static_cast<double>(static_cast<float>(w) * x)));
  }
  Rank([](PlannerProvinceEntry& e) -> int32_t& { return e.valueRank; }, 0);
}

int32_t SumTransportCapacity(int32_t e) {
  int64_t sum = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (const auto& side : UnitSlotTable[p])
      for (const UnitSlot& s : side)
        if (s.nation == e && Present(s) && ClassOf(s) == 57)
          sum += static_cast<int64_t>(TypeOf(s)->tspCapacity) * s.numbers;
  }
  return Saturate64(sum);
}

int32_t SumNavalStrength(int32_t rater, int32_t e) {
  int64_t sum = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (const auto& side : UnitSlotTable[p])
      for (const UnitSlot& s : side)
        if (s.nation == e && Present(s) && IsShipClass(ClassOf(s)))
          sum += AdjustCombatValue(Times(Rating(rater, s.unitType, 4), s.numbers), p, s.unitType, 1, 0);
  }
  return Saturate64(sum);
}

float ComputeInvasionThreat(int32_t, int32_t transport, int32_t enemyNaval, int32_t ownNaval) {
  // The added 1 keeps the quotient finite without an own fleet. With enemy strength 199, own 99
  // and transport 800, q is 2, the inner value 16 and the threat 4 x 0.25 = 1.0.
  float q = (static_cast<float>(enemyNaval) + 1.0f) / (static_cast<float>(ownNaval) + 1.0f);
  if (q > 4.0f) q = 4.0f;
  if (q < 0.1f) q = 0.1f;
  const float inner = static_cast<float>(transport) / 100.0f * q;
  return inner > 0.0f ? std::sqrt(inner) * 0.25f : 0.0f;
}

int32_t ComputeAggression(int32_t n) {
  if (!IsMajor(n)) return 10;
  const int32_t set = NationAdminTable[n].weightSet;
  int64_t a = InRange(set, kWeightSetCount) ? FitnessTable[n][set][7] : 0;
  int64_t own = 0, enemy = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (const auto& side : UnitSlotTable[p])
      for (const UnitSlot& s : side) {
        if (!Present(s) || !IsMajor(s.nation)) continue;
        if (s.nation == n || Rel(s.nation, n) == 1)
          own += static_cast<int64_t>(Rating(n, s.unitType, 0)) * s.numbers;
        else if (Rel(s.nation, n) == 2)
          enemy += static_cast<int64_t>(Rating(n, s.unitType, 1)) * s.numbers;
      }
  }
  // Strength term; an empty side has no finite quotient: no enemy +200, no own strength -200.
  int64_t s = 0;
  // Superiority weighs twice as much as inferiority: three times the enemy's strength adds 60, a
  // third of it takes off 30.
  if (enemy <= 0)
    s = 200;
  else if (own <= 0)
    s = -200;
  else if (own >= enemy)
    s = Saturate(static_cast<double>(own) * 20.0 / static_cast<double>(enemy));
  else
    s = Saturate(static_cast<double>(enemy) * -10.0 / static_cast<double>(own));
  // Upkeep term; without income: 0 when there is no upkeep either, else +200.
  const int32_t upkeep = ComputeMaintenanceCost(n);
  const int32_t income = ComputeIncomePP(n);
  int64_t c = 0;
  if (income > 0)
    c = Saturate(static_cast<double>(upkeep) / static_cast<double>(income) * 100.0);
  else
    c = upkeep > 0 ? 200 : 0;
  // Higher upkeep pushes toward attack. Base 50, twice the enemy's strength (40) and upkeep at
  // half of income (50) give 50 + 40 + 50 - 20 = 120.
  a = a + s + c - 20;
  const ScenarioRecord& sc = Scenario();
  if (sc.turnYear == 1942 && TurnYear == 1942) {
    if (n == 0 && TurnMonth >= 8 && TurnMonth <= 10 && a < 100) a = 100;
    if (n == 1 && TurnMonth >= 8 && TurnMonth <= 9 && a < 75) a = 75;
    if (n == 5 && TurnMonth < 12 && a > 25) a = 25;
  }
  // Comes after the scenario's cap, so in January 1942 of that scenario nation 5 can reach 25 + 30
  // = 55.
  if (n == 5 && (TurnMonth == 12 || TurnMonth == 1 || TurnMonth == 2)) a += 30;
  if (a < 10) a = 10;
  if (a > 200) a = 200;
  return static_cast<int32_t>(a);
}

// Besides answering, this releases aircraft: when no invasion is found, those with a target code
// of 20000 or more lose it and can be used elsewhere. An early return leaves them bound.
uint8_t HasInvasionForce(int32_t n) {
  if (!IsMajor(n)) return 0;
  int64_t count = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (const auto& side : UnitSlotTable[p])
      for (const UnitSlot& s : side) {
        if (s.nation != n || !Present(s) || s.carriedBy < 0 || !IsLandClass(ClassOf(s)) || s.targetProv < 0)
          continue;
        const int32_t t = s.targetProv;
        // A landing code instead of a province is proof enough, whatever the size of the stack.
        if (t >= 1000 && t <= 9999) return 1;
        if (!OnMap(t) || ProvinceTable[t].terrain == 0) continue;
        const int32_t h = Holder(t);
        if (IsMinor(h) || (IsMajor(h) && Rel(n, h) == 2)) count += s.numbers;
      }
  }
  // Loaded units are summed over all targets, so two stacks of 5 bound for different provinces
  // count as an invasion, while 9 units do not.
  if (count >= 10) return 1;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (auto& side : UnitSlotTable[p])
      for (UnitSlot& s : side)
        if (s.nation == n && IsAircraftClass(ClassOf(s)) && s.targetProv >= 20000) {
          s.targetProv = -1;
          s.targetNumbers = 0;
        }
  }
  return 0;
}

}  // namespace game::ai
