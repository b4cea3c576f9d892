/*
 * Checks the orders in one nation's row as if they were being entered again, one after the other.
 * CheckSentOrders gathers the entries in use, sorts them by order number and weighs each against a
 * running copy of the nation's stock. Helper functions return the reason for a refusal as text, an
 * empty text meaning accepted, and hand back the cost. An accepted entry gets that cost written in
 * and lowers the running stock; a refused one is reported, reset and counted. StockTable itself is
 * only read here.
 */
#include "game/flow/order_checks.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/data/orders.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/offensive_orders.h"
#include "game/flow/production.h"
#include "game/flow/research.h"
#include "platform/data_error.h"

namespace game::flow {
namespace d = game::data;

namespace {

constexpr int32_t kInfluence = 1;
constexpr int32_t kDeclarationOfWar = 2;
constexpr int32_t kStrongestInfluence = 3;

// The result is true every time, so that the call can stand in an else-if whose branch then clears
// the entry.
bool Refused(int32_t nation, const char* kind, int32_t entry, const std::string& why) {
  platform::ReportDataError("network orders", nation, std::string(kind) + " entry " + std::to_string(entry),
                            why + ": the order is refused");
  return true;
}

// Makes the same province tests as CheckOffensiveOrder; the cost is left to the main loop, which
// knows the running stock.
std::string OffensiveRefusal(int32_t n, const d::OffensiveOrder& o) {
  const int32_t p = o.province;
  if (p < 0 || p >= d::kProvinceCount || d::ProvinceTable[p].markerObject <= 0)
    return "target province " + std::to_string(p) + " is not on the map";
  if (!IsEnemyProvince(n, p)) return "target province " + std::to_string(p) + " is no enemy province";
  if (!HasSupportingNeighbour(p, n)) return "no own neighbouring province supports target " + std::to_string(p);
  return {};
}

// The cost is written only on acceptance. The stock is passed in because the price test is made
// here, and the main loop makes none for research.
std::string ResearchRefusal(int32_t n, const d::NationOrders& row, int32_t i, int32_t stock, int32_t& cost) {
  const d::ResearchOrder& o = row.research[i];
  if (o.researchClass < 0 || o.researchClass >= d::kResearchClassCount)
    return "research class " + std::to_string(o.researchClass) + " out of range";
  if (o.level < 1 || o.level > 4) return "level " + std::to_string(o.level) + " outside 1-4";
  // Only lower indexes are compared, so of two entries for one class the higher index is refused,
  // whichever was made first. A lower entry that has already been cleared no longer counts.
  for (int32_t k = 0; k < i; ++k)
    if (row.research[k].orderNumber > 0 && row.research[k].researchClass == o.researchClass)
      return "research class " + std::to_string(o.researchClass) + " ordered twice";
  if (o.building != 0 || !ResearchCentreSelectable(n, o.city))
    return "city " + std::to_string(o.city) + " holds no research centre of the nation";
  // The window shows no picture to click for a class without a next item
  // (nor for unit type 0, whose number marks a class ordered this turn).
  int32_t months = 0;
  if (NextResearchItem(n, o.researchClass, months) <= 0)
    return "research class " + std::to_string(o.researchClass) + " has nothing left to reach";
  int32_t levels[4] = {};
  ResearchLevelCosts(ComputeResearchCost(n, o.researchClass), levels);
  // Levels run from 1 to 4 and the array from 0, so level 3 reads levels[2].
  if (!ResearchLevelOffered(levels[o.level - 1], stock))
    return "level " + std::to_string(o.level) + " costs " + std::to_string(levels[o.level - 1]) +
           " PP, not below half of the " + std::to_string(stock) + " PP at hand";
  cost = levels[o.level - 1];
  return {};
}

std::string PoliticsRefusal(int32_t n, const d::PoliticsOrder& o, int32_t& cost) {
  cost = 0;
  // Other kinds of politics record are accepted at cost 0, so they touch neither the stock nor the
  // politics budget.
  if (o.diplomacyKind != kInfluence && o.diplomacyKind != kDeclarationOfWar) return {};
  const int32_t t = o.targetNation;
  if (t < 0 || t >= d::kNationCount || t == n) return "target nation " + std::to_string(t) + " out of range";
  if (o.diplomacyKind == kInfluence) {
    if (o.strength < 1 || o.strength > kStrongestInfluence)
      return "influence strength " + std::to_string(o.strength) + " outside 1-3";
    if (!InfluenceOffered(n, t) || !InfluenceAllowed(n, t))
      return "influence on nation " + std::to_string(t) + ", which the diplomacy window does not offer";
    // Multiplied in 64 bits and capped, so a large price cannot wrap to a negative cost: a base of
    // 40 at strength 3 gives 120. A declaration of war below ignores the strength.
    cost = static_cast<int32_t>(std::min<int64_t>(int64_t{ComputeDiplomacyCost(n, t, 0)} * o.strength, INT32_MAX));
    return {};
  }
  // All three tests must agree before war is accepted.
  if (!WarOffered(n, t) || !WarClickTaken(n, t) || !WarDeclarationAllowed(n, t))
    return "war on nation " + std::to_string(t) + ", which the diplomacy window does not offer";
  cost = ComputeDiplomacyCost(n, t, 1);
  return {};
}

}  // namespace

int32_t CheckSentOrders(int32_t n) {
  if (n < 0 || n >= d::kMajorCount) return 0;
  d::NationOrders& row = d::NationOrderTable[n];
  // Every entry that costs PP, in the order the entries were made: the order
  // entry pays each at once, so each one accepted lowers what the next may spend.
  enum Kind { kOffensive, kResearch, kProduction, kPolitics };
  struct Entry {
    int32_t number;
    Kind kind;
    int32_t index;
  };
  std::vector<Entry> entries;
  for (int32_t k = 0; k < d::kOffensiveOrderCount; ++k)
    if (row.offensives[k].orderNumber > 0) entries.push_back({row.offensives[k].orderNumber, kOffensive, k});
  for (int32_t i = 0; i < d::kResearchOrderCount; ++i)
    if (row.research[i].orderNumber > 0) entries.push_back({row.research[i].orderNumber, kResearch, i});
  for (int32_t i = 0; i < d::kProductionOrderCount; ++i)
    if (row.production[i].orderNumber > 0) entries.push_back({row.production[i].orderNumber, kProduction, i});
  for (int32_t i = 0; i < d::kPoliticsOrderCount; ++i)
    if (row.politics[i].orderNumber > 0) entries.push_back({row.politics[i].orderNumber, kPolitics, i});
  // The sort is stable, so entries with equal numbers keep the order they were gathered in:
  // offensives, research, production, politics, each by index.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.number < b.number; });

  int64_t stock = d::StockTable[n].pp;
  // Reads the running stock at the time of the call, so each use sees what the entries accepted so
  // far have left.
  const auto atHand = [&stock] { return static_cast<int32_t>(std::clamp<int64_t>(stock, INT32_MIN, INT32_MAX)); };
  const auto notCovered = [&](int32_t cost) {
    return "costs " + std::to_string(cost) + " PP, more than the " + std::to_string(atHand()) + " PP at hand";
  };
  // The factories of this row's orders: what is queued there and what the accepted orders add.
  std::map<int32_t, FactoryLoad> factories;
  // Influence spends from the politics budget as well, set anew from the
  // stock whenever the phase is opened: the most an order may have met.
  int64_t influenceBudget = 0;
  std::set<int32_t> politicsTargets;
  int32_t cleared = 0;
  for (const Entry& e : entries) {
    int32_t cost = 0;
    std::string why;
    switch (e.kind) {
      case kOffensive: {
        d::OffensiveOrder& o = row.offensives[e.index];
        why = OffensiveRefusal(n, o);
        // The price follows from the entry's place in the row, 50, 200 or 400, and overwrites
        // whatever cost was sent.
        cost = kOffensiveCosts[e.index];
        if (why.empty() && stock < cost) why = notCovered(cost);
        if (why.empty()) {
          o.costPP = cost;
        } else if (Refused(n, "offensive", e.index, why)) {
          o = d::OffensiveOrder{-1, 0, 0};
          ++cleared;
        }
        break;
      }
      case kResearch: {
        d::ResearchOrder& o = row.research[e.index];
        why = ResearchRefusal(n, row, e.index, atHand(), cost);
        if (why.empty()) {
          o.costPP = cost;
        } else if (Refused(n, "research", e.index, why)) {
          o = d::ResearchOrder{-1, -1, -1, -1, 0, 0};
          ++cleared;
        }
        break;
      }
      case kProduction: {
        d::ProductionOrder& o = row.production[e.index];
        why = CheckProductionOrder(n, o.city, o.building, o.unitType, o.count, cost);
        if (why.empty()) {
          auto found = factories.find(o.city);
          // A factory's load is fetched once, at the first order for its city. Later orders for
          // that city find it with the accepted units already added; fetching it again would
          // forget them.
          if (found == factories.end()) found = factories.emplace(o.city, FactoryLoadOf(o.city)).first;
          const UnitRefusal refusal = RefuseUnits(found->second, o.unitType, o.count, atHand());
          // Only accepted units are added, so a refused order takes no capacity from the next one.
          if (refusal == UnitRefusal::kNone)
            AddOrderToFactory(found->second, o.unitType, o.count);
          else
            why = std::string(UnitRefusalText(refusal, false)) + " (" + std::to_string(o.count) + " units)";
        }
        if (why.empty()) {
          o.costPP = cost;
        } else if (Refused(n, "production", e.index, why)) {
          o = d::ProductionOrder{-1, -1, -1, 0, 0, 0};
          ++cleared;
        }
        break;
      }
      case kPolitics: {
        d::PoliticsOrder& o = row.politics[e.index];
        why = PoliticsRefusal(n, o, cost);
        // The window takes one influence or war record per nation.
        if (why.empty() && cost > 0 && politicsTargets.count(o.targetNation) > 0)
          why = "a second politics order on nation " + std::to_string(o.targetNation);
        // Records without a cost pass even when the stock is empty or below zero.
        if (why.empty() && cost > 0 && stock < cost) why = notCovered(cost);
        if (why.empty() && o.diplomacyKind == kInfluence) {
          // Takes the larger of what is left of the budget and what the present stock would give.
          // With 30 left and 80 from the stock, an influence of 50 is accepted and leaves 30
          // again; one of 90 is refused.
          influenceBudget = std::max<int64_t>(influenceBudget, d::PoliticsBudget(atHand()));
          if (influenceBudget < cost)
            why = "influence costs " + std::to_string(cost) + " PP, more than the politics budget of " +
                  std::to_string(influenceBudget) + " PP";
          else
            influenceBudget -= cost;
        }
        // Entered only after every test, so a refused order does not block a later one on the same
        // nation.
        if (why.empty() && cost > 0) politicsTargets.insert(o.targetNation);
        if (why.empty()) {
          o.costPP = cost;
        } else if (Refused(n, "politics", e.index, why)) {
          o = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0};
          ++cleared;
        }
        break;
      }
    }
    // A refused entry costs nothing even though its cost may be set: from 300 PP, offensive 1
    // leaves 100, offensive 2 at 400 is refused and leaves 100, and offensive 0 then leaves 50.
    if (why.empty()) stock -= cost;
  }
  return cleared;
}

}  // namespace game::flow
