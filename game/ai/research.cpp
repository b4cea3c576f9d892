/*
 * Places up to two research orders for each major whose playerControl is 0. PlanResearchEntry
 * draws a class by shares built from learned weight, computed cost and cost factor, lets a
 * scenario rule replace the draw, and then picks an investment level from the PP stock.
 * HasResearchGoal keeps classes with nothing left to reach out of the draw. Entry 0 must be
 * planned before entry 1, because the second order compares its class with the first.
 */
#include "game/ai/research.h"

#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/choices_common.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/research.h"

namespace game::ai {

using namespace game::data;
using namespace rules;

namespace {

// An item the class has still to reach: its research date plus the class's
// modification lies after the class's date, the same date at which the
// research phase reports the item reached.
bool StillAhead(int32_t level, int32_t month, const ResearchClassRecord& c) {
  return MonthsUntilAvailable(c, level, month) > 0;
}

// An empty name matches nothing, so a record without a research class never counts as a goal.
bool SameName(const char* a, const char* b, size_t size) { return a[0] && !std::strncmp(a, b, size); }

// The nation's research city: the highest vp of its production cities; -1 none.
int32_t ResearchCity(int32_t n) {
  int32_t best = -1;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p) || !IsLand(p) || Holder(p) != n) continue;
    for (int32_t c : ProvinceCityTable[p]) {
      if (!ValidCity(c) || CityTable[c].badgeObject <= 0 || CityTable[c].control != n) continue;
      const CityBuildingRecord& b = CityBuildingTable[c];
      if (b.size <= 0 || b.buildingObject <= 0 || b.kind < 0 || b.kind >= kBuildingTypeCount) continue;
      if (BuildingTypeTable[b.kind].prodType != 1) continue;
      // On equal vp the city met first stays, in province order and then in the order of the
      // province's city list.
      if (best < 0 || CityTable[c].vp > CityTable[best].vp) best = c;
    }
  }
  return best;
}

// The 1942 rule of nation 5: the building class until "Ruestungsindustrie II" is reached; -1 otherwise.
int32_t ScriptedResearchClass(int32_t n, int32_t entry) {
  if (Scenario().turnYear != 1942 || entry != 0 || n != 5) return -1;
  int32_t building = -1;
  for (int32_t b = 0; b < kBuildingTypeCount; ++b)
    if (!std::strncmp(BuildingTypeTable[b].name, "Ruestungsindustrie II", sizeof BuildingTypeTable[b].name)) {
      building = b;
      break;
    }
  if (building < 0) return -1;
  for (int32_t r = 0; r < kResearchClassCount; ++r) {
    const ResearchClassRecord& c = ResearchClassTable[n][r];
    if (std::strncmp(c.Class, "Buildings", sizeof c.Class)) continue;
    int32_t level = BuildingTypeTable[building].researchLevel;
    // The class's modification shifts the building's date, and the loops bring the month back to
    // 1-12. Month 11 with modification 4 gives 15, which becomes month 3 of the next level.
    int32_t month = BuildingTypeTable[building].researchMonth + c.modification;
    while (month > 12) month -= 12, ++level;
    while (month < 1) month += 12, --level;
    if (c.level < level || (c.level == level && c.progress < month)) return r;
    return -1;
  }
  return -1;
}

}  // namespace

void RunComputerResearch() {
  for (int32_t n = 0; n < kMajorCount; ++n) {
    if (NationTable[n].playerControl != 0) continue;
    PlanResearchEntry(n, 0);
    PlanResearchEntry(n, 1);
  }
  ComputerResearchDone = 1;
}

uint8_t HasResearchGoal(int32_t n, int32_t r) {
  if (!ValidMajor(n) || r < 0 || r >= kResearchClassCount) return 0;
  const ResearchClassRecord& c = ResearchClassTable[n][r];
  if (!c.Class[0]) return 0;
  for (const UnitTypeRecord& t : UnitTypeTable)
    if (t.CostsPP > 0 && SameName(t.researchClass, c.Class, sizeof t.researchClass) &&
        StillAhead(t.researchLevel, t.researchMonth, c))
      return 1;
  for (const BuildingTypeRecord& b : BuildingTypeTable)
    if (SameName(b.researchClass, c.Class, sizeof b.researchClass) && StillAhead(b.researchLevel, b.researchMonth, c))
      return 1;
  return 0;
}

void PlanResearchEntry(int32_t n, int32_t e) {
  if (!ValidMajor(n) || (e != 0 && e != 1)) return;
  const int32_t city = ResearchCity(n);

  int64_t shares[kResearchClassCount] = {};
  bool qualifies[kResearchClassCount] = {};
  int64_t sum = 0;
  for (int32_t r = 0; r < kResearchClassCount; ++r) {
    const ResearchClassRecord& c = ResearchClassTable[n][r];
    if (c.level <= 0 || c.progress <= 0 || !HasResearchGoal(n, r)) continue;
    // A class without a cost factor gets no share.
    if (c.costsFactor == 0) continue;
    const int32_t cost = game::flow::ComputeResearchCost(n, r);
    int32_t& w = AIResearchWeightTable[n][r];
    // w refers to the table entry, so the floor of 10 is written back to the learned weights and
    // lasts beyond this draw.
    if (w < 10) w = 10;
    // Weight 50, cost 200 and factor 100 give a share of 100.
    shares[r] = static_cast<int64_t>(w) * cost / c.costsFactor;
    if (shares[r] < 0) shares[r] = 0;
    qualifies[r] = true;
    sum += shares[r];
  }
  int32_t chosen = -1;
  bool any = false;
  for (bool q : qualifies) any = any || q;
  if (any) {
    // RandomInteger includes its upper bound. With shares of 100 and 300, a draw of 0-100 picks
    // the first class and 101-400 the second.
    const int64_t x = RandomInteger(SaturateToInt(double(sum)));
    int64_t running = 0;
    for (int32_t r = 0; r < kResearchClassCount; ++r) {
      if (!qualifies[r]) continue;
      running += shares[r];
      if (running >= x) {
        chosen = r;
        break;
      }
    }
  }
  // The scripted class replaces the draw and also stands when no class qualified.
  const int32_t scripted = ScriptedResearchClass(n, e);
  if (scripted >= 0) chosen = scripted;
  if (chosen < 0) return;

  NationOrders& orders = NationOrderTable[n];
  // A second order for the same class is dropped, not drawn again.
  if (e == 1 && orders.research[0].orderNumber > 0 && orders.research[0].researchClass == chosen) return;
  // This has to run before c.costs is read, as the four cost levels decide the investment below.
  game::flow::SetResearchCostLevels(n, chosen, game::flow::ComputeResearchCost(n, chosen));
  const ResearchClassRecord& c = ResearchClassTable[n][chosen];
  const int32_t stock = StockTable[n].pp;
  // The budget is 10-20 % of the stock: 1000 PP and a draw of 5 give 150.
  const int64_t b = static_cast<int64_t>(stock) * (RandomInteger(10) + 10) / 100;
  int32_t level = 0;
  // The highest level whose cost fits the budget wins. If none fits, a draw over the whole stock
  // that exceeds costs[0] still gives level 1: with stock 300 and cost 100, a draw of 180 passes.
  if (b >= c.costs[3])
    level = 4;
  else if (b >= c.costs[2])
    level = 3;
  else if (b >= c.costs[1])
    level = 2;
  else if (b >= c.costs[0])
    level = 1;
  else if (RandomInteger(stock) > c.costs[0])
    level = 1;
  if (level == 0) return;
  orders.research[e] = ResearchOrder{city, 0, chosen, level, c.costs[level - 1], 1};
}

}  // namespace game::ai
