#include "game/flow/order_checks.h"

#include <string>

#include "game/data/orders.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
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

bool Refused(int32_t nation, const char* kind, int32_t entry, const std::string& why) {
  platform::ReportDataError("network orders", nation, std::string(kind) + " entry " + std::to_string(entry),
                            why + ": the order is refused");
  return true;
}

std::string OffensiveRefusal(int32_t n, const d::OffensiveOrder& o) {
  const int32_t p = o.province;
  if (p < 0 || p >= d::kProvinceCount || d::ProvinceTable[p].markerObject <= 0)
    return "target province " + std::to_string(p) + " is not on the map";
  if (!IsEnemyProvince(n, p)) return "target province " + std::to_string(p) + " is no enemy province";
  if (!HasSupportingNeighbour(p, n)) return "no own neighbouring province supports target " + std::to_string(p);
  return {};
}

std::string ResearchRefusal(int32_t n, const d::NationOrders& row, int32_t i, int32_t& cost) {
  const d::ResearchOrder& o = row.research[i];
  if (o.researchClass < 0 || o.researchClass >= d::kResearchClassCount)
    return "research class " + std::to_string(o.researchClass) + " out of range";
  if (o.level < 1 || o.level > 4) return "level " + std::to_string(o.level) + " outside 1-4";
  for (int32_t k = 0; k < i; ++k)
    if (row.research[k].orderNumber > 0 && row.research[k].researchClass == o.researchClass)
      return "research class " + std::to_string(o.researchClass) + " ordered twice";
  const int64_t centre = int64_t{o.city} + o.building;
  if (o.city < 0 || o.city >= d::kCityCount || o.building != 0 || d::CityTable[o.city].control != n ||
      !IsResearchCentre(static_cast<int32_t>(centre)))
    return "city " + std::to_string(o.city) + " holds no research centre of the nation";
  int32_t levels[4] = {};
  ResearchLevelCosts(ComputeResearchCost(n, o.researchClass), levels);
  cost = levels[o.level - 1];
  return {};
}

std::string PoliticsRefusal(int32_t n, const d::PoliticsOrder& o, int32_t& cost) {
  cost = 0;
  if (o.diplomacyKind != kInfluence && o.diplomacyKind != kDeclarationOfWar) return {};
  const int32_t t = o.targetNation;
  if (t < 0 || t >= d::kNationCount || t == n) return "target nation " + std::to_string(t) + " out of range";
  if (o.diplomacyKind == kInfluence) {
    if (o.strength < 1 || o.strength > kStrongestInfluence)
      return "influence strength " + std::to_string(o.strength) + " outside 1-3";
    if (d::SideTable[t].member != 0) return "influence on nation " + std::to_string(t) + ", which is on a side";
    cost = ComputeDiplomacyCost(n, t, 0) * o.strength;
    return {};
  }
  cost = ComputeDiplomacyCost(n, t, 1);
  return {};
}

}  // namespace

int32_t CheckSentOrders(int32_t n) {
  if (n < 0 || n >= d::kMajorCount) return 0;
  d::NationOrders& row = d::NationOrderTable[n];
  int32_t cleared = 0;
  for (int32_t k = 0; k < d::kOffensiveOrderCount; ++k) {
    d::OffensiveOrder& o = row.offensives[k];
    if (o.orderNumber <= 0) continue;
    const std::string why = OffensiveRefusal(n, o);
    if (why.empty()) {
      o.costPP = kOffensiveCosts[k];
    } else if (Refused(n, "offensive", k, why)) {
      o = d::OffensiveOrder{-1, 0, 0};
      ++cleared;
    }
  }
  for (int32_t i = 0; i < d::kResearchOrderCount; ++i) {
    d::ResearchOrder& o = row.research[i];
    if (o.orderNumber <= 0) continue;
    int32_t cost = 0;
    const std::string why = ResearchRefusal(n, row, i, cost);
    if (why.empty()) {
      o.costPP = cost;
    } else if (Refused(n, "research", i, why)) {
      o = d::ResearchOrder{-1, -1, -1, -1, 0, 0};
      ++cleared;
    }
  }
  for (int32_t i = 0; i < d::kProductionOrderCount; ++i) {
    d::ProductionOrder& o = row.production[i];
    if (o.orderNumber <= 0) continue;
    int32_t cost = 0;
    const std::string why = CheckProductionOrder(n, o.city, o.building, o.unitType, o.count, cost);
    if (why.empty()) {
      o.costPP = cost;
    } else if (Refused(n, "production", i, why)) {
      o = d::ProductionOrder{-1, -1, -1, 0, 0, 0};
      ++cleared;
    }
  }
  for (int32_t i = 0; i < d::kPoliticsOrderCount; ++i) {
    d::PoliticsOrder& o = row.politics[i];
    if (o.orderNumber <= 0) continue;
    int32_t cost = 0;
    const std::string why = PoliticsRefusal(n, o, cost);
    if (why.empty()) {
      o.costPP = cost;
    } else if (Refused(n, "politics", i, why)) {
      o = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0};
      ++cleared;
    }
  }
  return cleared;
}

}  // namespace game::flow
