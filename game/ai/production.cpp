/*
 * Turns each computer major's stock into production orders. RunComputerProduction rebuilds the
 * load of the cities from the production queue and counts the forces, and PlanProduction then
 * places orders pass by pass: sea transport and its escort first, weighted random picks after.
 * FindFactoryCity answers through the shared FoundFactory record, and each placed order is added
 * to CityProductionLoad so that later searches see the room it took. The price factors must be set
 * before any cost is computed, and loads and force counts before any nation plans.
 */
#include "game/ai/production.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "engine/commands/core.h"
#include "game/ai/choices_common.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/flow/production.h"

namespace game::ai {

using namespace game::data;
using namespace rules;

// Price and units by city, from the queue plus the orders placed in this run. FindFactoryCity
// measures it against the limits of the factory.
CityLoad CityProductionLoad[150];
// Refreshed only for cities with a working production building; the others keep their earlier
// value.
float CityProductionFactor[150];
ForceCount ForceCountTable[10];
// Result of the latest FindFactoryCity call, cleared at its start; read it only after a return of
// 1.
FactoryChoice FoundFactory;

namespace {

// The whole price of one unit at a city's factor, not below the minimum.
int32_t RawCost(int32_t type, int32_t city) {
  // The added half rounds to the nearest whole: a price of 25 with a divisor of 2 gives 12.5 + 0.5
  // = 13.
  return SaturateToInt(UnitTypeTable[type].CostsPP / double(game::flow::PriceDivisor(CityProductionFactor[city])) +
                       0.5);
}
int32_t UnitCost(int32_t type, int32_t city) { return std::max(3, RawCost(type, city)); }

// Does not check the city index; the caller must pass a valid one and test for null, which stands
// for a building kind outside the table.
const BuildingTypeRecord* ProductionBuilding(int32_t city) {
  const CityBuildingRecord& b = CityBuildingTable[city];
  if (b.kind < 0 || b.kind >= kBuildingTypeCount) return nullptr;
  return &BuildingTypeTable[b.kind];
}

bool CategoryIs(const UnitTypeRecord& t, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (!std::strncmp(t.category, name, sizeof t.category)) return true;
  return false;
}

// The factory kind fits the unit type.
bool FactoryFits(int32_t prodType, const UnitTypeRecord& t) {
  // Kind 1 builds everything, the others only their own categories. An unknown kind builds
  // nothing.
  switch (prodType) {
    case 1: return true;
    case 2: return CategoryIs(t, {"Infantry"}) || t.factorySmall;
    case 3: return CategoryIs(t, {"Tank", "Truck"});
    case 4: return CategoryIs(t, {"Fighter", "Bomber", "Transportplane", "Rocket", "Heli"});
    case 5: return IsShipCategory(t.categoryCode);
    default: return false;
  }
}

// True as soon as one listed province is held by nation 0, 1 or 2.
bool HeldByLowNation(std::initializer_list<int32_t> provinces) {
  for (int32_t p : provinces) {
    const int32_t h = Holder(p);
    if (h >= 0 && h <= 2) return true;
  }
  return false;
}

// Accepts the nation's own types and those common to all (-1). Requiring a price above 0 also
// protects the division in CutToBudget.
bool Buildable(int32_t n, int32_t t) {
  const UnitTypeRecord& type = UnitTypeTable[t];
  if ((type.nation != n && type.nation != -1) || type.CostsPP <= 0 || !type.researchClass[0]) return false;
  for (const ResearchClassRecord& c : ResearchClassTable[n]) {
    if (std::strncmp(c.Class, type.researchClass, sizeof type.researchClass)) continue;
    // The first class row with the type's class name decides. A type of level 2, month 6 needs its
    // class at level 3 or above, or at level 2 with progress of at least 6.
    return c.level > type.researchLevel || (c.level == type.researchLevel && c.progress >= type.researchMonth);
  }
  return false;
}

// The count cut to the budget: 1 when that leaves none but one unit is below the stock.
int32_t CutToBudget(int32_t count, int32_t type, int32_t budget, int32_t stock) {
  // With a budget of 120, 6 units at 50 are cut to 2. A unit at 150 would be cut to 0, but with a
  // stock of 360 one is still allowed.
  const int32_t cost = UnitTypeTable[type].CostsPP;
  if (static_cast<int64_t>(count) * cost > budget) {
    count = budget / cost;
    if (count == 0 && cost < stock) count = 1;
  }
  return count;
}

}  // namespace

void RunComputerProduction() {
  for (int32_t c = 0; c < kCityCount; ++c) {
    CityProductionLoad[c] = CityLoad{};
    const CityBuildingRecord& b = CityBuildingTable[c];
    const BuildingTypeRecord* type = ProductionBuilding(c);
    // Must precede the queue loop below, because RawCost reads this factor.
    if (b.size > 0 && b.buildingObject > 0 && type && type->prodType > 0)
      CityProductionFactor[c] = type->fProductionPriceFactor;
  }
  for (const ProductionEntry& q : ProductionQueue) {
    // The state file's entries may name a province as their city: only cities 0-149 carry a load.
    if (q.numbers <= 0 || !ValidCity(q.city) || !ValidType(q.unitType)) continue;
    const int32_t c = RawCost(q.unitType, q.city);
    CityLoad& load = CityProductionLoad[q.city];
    // Each queued unit weighs at least 3, the same floor that UnitCost applies.
    load.pp = SaturateToInt(load.pp + double(std::max(c, 3)) * q.numbers);
    load.units = SaturateToInt(double(load.units) + q.numbers);
  }
  CountForces();
  for (int32_t n = 0; n < kMajorCount; ++n)
    if (NationTable[n].playerControl == 0) PlanProduction(n);
  ComputerProductionDone = 1;
}

// Adds up queued and fielded units by nation, split into foot classes 0-9 and everything else.
// PlanProduction hands the two totals to its risk test.
void CountForces() {
  for (ForceCount& f : ForceCountTable) f = ForceCount{};
  auto add = [](int32_t nation, int32_t type, int32_t count) {
    if (!ValidMajor(nation) || !ValidType(type)) return;
    const int32_t cls = UnitTypeTable[type].unitClass;
    int32_t& field = cls >= 0 && cls <= 9 ? ForceCountTable[nation].foot : ForceCountTable[nation].other;
    field = SaturateToInt(double(field) + count);
  };
  for (const ProductionEntry& q : ProductionQueue)
    if (q.numbers > 0) add(q.nation, q.unitType, q.numbers);
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    // The holder of the province decides, not the owner of the stack: units standing where the
    // holder is outside 0-10 are not counted.
    if (!OnMap(p) || Holder(p) < 0 || Holder(p) > 10) continue;
    for (const auto& side : UnitSlotTable[p])
      for (const UnitSlot& u : side)
        if (u.numbers > 0 && u.markerObject > 0) add(u.nation, u.unitType, u.numbers);
  }
}

void PlanProduction(int32_t n) {
  if (!ValidMajor(n)) return;
  bool buildable[kUnitTypeCount];
  int64_t sum = 0, foot = 0;
  int32_t cheapest = -1;
  for (int32_t t = 0; t < kUnitTypeCount; ++t) {
    buildable[t] = Buildable(n, t);
    if (!buildable[t]) continue;
    // Rating 7 is the type's weight in the random pick. Negative ratings count as 0 so that the
    // running sum never falls.
    const int32_t value = std::max(0, UnitTypeRatingTable[n][t][7]);
    sum += value;
    if (UnitTypeTable[t].unitClass >= 0 && UnitTypeTable[t].unitClass <= 9) foot += value;
    // The lowest list price ends the planning loop: once the remaining PP is below it, no further
    // pass is tried.
    if (cheapest < 0 || UnitTypeTable[t].CostsPP < cheapest) cheapest = UnitTypeTable[t].CostsPP;
  }
  if (cheapest < 0) return;  // nothing to build

  const int32_t stock = StockTable[n].pp;
  // Limits each single order to about a third of the stock; the total is limited by pp instead.
  const int32_t budget = SaturateToInt(stock * 0.33);
  int64_t pp = stock;  // the stock itself is paid when the orders are carried out
  int32_t need = 0, count = 0;
  uint8_t choose = 1;
  // Pass 0 orders transports and pass 1 their escort when there is a need; the remaining passes
  // draw freely. The pass limit ends the loop even when no order can be placed.
  for (int32_t pass = 0; pass <= 100 && pp >= cheapest; ++pass) {
    if (pass == 0) {
      need = TransportNeed(n);
      count = 0;
    } else if (pass == 1 && need > 0 && count > 0) {
      // Sizes the escort from the transport count of pass 0: 4 transports give 4 / 2 + 1 = 3
      // destroyers.
      count = count / 2 + 1;
    }
    if (pass >= 2 || need < 1) {
      // An answer of 0 restricts the pick to foot classes. The totals are those counted before
      // planning, so orders placed in earlier passes do not change them.
      choose = svc::AcceptRisk(ForceCountTable[n].foot, ForceCountTable[n].other, RiskValue(n));
      // Clearing the need also switches FindFactoryCity from the fixed transport provinces to its
      // general search.
      need = 0;
    }

    int32_t type = -1;
    if (need > 0) {
      const int32_t wanted = pass == 0 ? 10 : 8;  // transports, then destroyers
      for (int32_t t = 0; t < kUnitTypeCount && type < 0; ++t)
        if (buildable[t] && UnitTypeTable[t].categoryCode == wanted) type = t;
    } else {
      // The bound must cover the same types the loop walks: all buildable ones, or only foot. With
      // weights 10 and 30, a draw of 25 passes the first and takes the second, where the sum
      // reaches 40.
      const int64_t r = choose ? RandomInteger(SaturateToInt(double(sum))) : RandomInteger(SaturateToInt(double(foot)));
      int64_t running = 0;
      for (int32_t t = 0; t < kUnitTypeCount; ++t) {
        if (!buildable[t]) continue;
        const int32_t cls = UnitTypeTable[t].unitClass;
        if (!choose && (cls < 0 || cls > 9)) continue;
        running += std::max(0, UnitTypeRatingTable[n][t][7]);
        if (running >= r) {
          type = t;
          break;
        }
      }
    }
    if (type < 0) continue;

    if (need <= 0) {
      count = RandomInteger(9) + 1;
    } else if (pass == 0) {
      const int32_t capacity = std::max(1, UnitTypeTable[type].tspCapacity);
      // Rounds up to whole transports: a need of 25 at capacity 10 gives 24 / 10 + 1 = 3. The
      // capacity is held at 1 or more to avoid dividing by zero.
      count = std::min(10, (need - 1) / capacity + 1);
    }
    count = CutToBudget(count, type, budget, stock);
    if (count < 1) continue;

    if (!FindFactoryCity(n, type, count, need)) continue;
    const int32_t city = FoundFactory.city;
    // The newest type of the class replaces the choice; the city is not tested again.
    const int32_t cls = UnitTypeTable[type].unitClass;
    // Comparing with the type found so far leaves the highest research level; on equal levels the
    // earlier type stays.
    for (int32_t t = 0; t < kUnitTypeCount; ++t)
      if (buildable[t] && UnitTypeTable[t].unitClass == cls &&
          UnitTypeTable[t].researchLevel > UnitTypeTable[type].researchLevel)
        type = t;
    // The newer type may have another price, so the budget cut is repeated before the city's real
    // unit cost is set against the PP left.
    count = CutToBudget(count, type, budget, stock);
    const int32_t u = UnitCost(type, city);
    // With 100 PP left and a unit cost of 30, an order of 5 shrinks to 3.
    if (pp < static_cast<int64_t>(count) * u) count = static_cast<int32_t>(pp / u);
    if (count < 1) continue;
    ProductionOrder* row = nullptr;
    // A count below 1 marks a free row. When none is left the nation's planning ends, since no
    // later pass could store an order.
    for (ProductionOrder& o : NationOrderTable[n].production)
      if (o.count < 1) {
        row = &o;
        break;
      }
    if (!row) return;
    *row = ProductionOrder{city, FoundFactory.slot, type, count, SaturateToInt(double(u) * count), 1};
    CityLoad& load = CityProductionLoad[city];
    // Keeps the load current, so the next search does not fill the same factory twice.
    load.pp = SaturateToInt(load.pp + double(count) * RawCost(type, city));
    load.units = SaturateToInt(double(load.units) + count);
    pp -= static_cast<int64_t>(u) * count;
  }
}

// Looks for a city that can take t units of the type. Cities of high value come first, and the
// first one with a fitting factory and enough room wins.
uint8_t FindFactoryCity(int32_t n, int32_t type, int32_t t, int32_t need) {
  FoundFactory = FactoryChoice{};
  if (!ValidMajor(n) || !ValidType(type)) return 0;
  const UnitTypeRecord& unit = UnitTypeTable[type];
  bool candidate[kCityCount] = {};
  int32_t top = 0;
  for (int32_t c = 0; c < kCityCount; ++c) {
    const CityRecord& city = CityTable[c];
    if (city.badgeObject <= 0 || city.control != n || !ValidProvince(city.province)) continue;
    // A province held for less than six months gives no factory.
    if (ProvinceTable[city.province].controlMonths < 6) continue;
    const BuildingTypeRecord* b = ProductionBuilding(c);
    if (!b || b->prodType < 1) continue;
    candidate[c] = true;
    top = std::max(top, city.vp);
  }
  top += 1;

  bool opened[kProvinceCount] = {};
  if (need < 1) {
    const int32_t cls = unit.unitClass;
    bool open = false;
    // Nation 3, while it holds province 51, prefers it for classes up to 10 as soon as a nation
    // 0-2 holds one of the listed provinces.
    if (n == 3 && Holder(51) == 3 && cls <= 10 &&
        HeldByLowNation({16, 17, 18, 19, 50, 52, 54, 55, 56, 58, 59, 78, 90, 91}))
      open = true;
    if (n == 1 && Holder(25) == 1 && cls <= 10 && t <= 2) open = true;
    if (open) {
      // The extra round gives opened provinces a head start: two steps above the best vp, another
      // city needs an aiBonus of at least 80 to qualify alongside them.
      top += 1;
      opened[51] = opened[25] = true;
    }
    // The chance grows with strategic attack: a value of 30 needs a draw above 50.
    if (n == 3 && unit.strategicAttack >= 10 && cls >= 40 && cls <= 49 &&
        RandomInteger(100) + unit.strategicAttack > 80)
      opened[43] = opened[44] = true;
  }
  // Orders for a transport need go only to these home provinces; other nations have none, so their
  // search would fail.
  auto needCity = [&](int32_t province) {
    switch (n) {
      case 0: return province == 1;
      case 1: return province == 10;
      case 3: return province == 60 || province == 136 || province == 46;
      default: return false;
    }
  };

  bool tried[kCityCount] = {};
  // Each round lowers the value asked. A city with vp 5 and a bonus of 80 first qualifies at p =
  // 7, since 200 >= 280 - 80, and round 0 admits all that are left.
  for (int32_t p = top; p >= 0; --p) {
    for (int32_t c = 0; c < kCityCount; ++c) {
      if (!candidate[c] || tried[c]) continue;
      const int32_t province = CityTable[c].province;
      bool qualifies = static_cast<int64_t>(CityTable[c].vp) * 40 >=
                           static_cast<int64_t>(p) * 40 - ProvinceTable[province].aiBonus ||
                       p == 0 || opened[province];
      if (need > 0) qualifies = needCity(province);
      if (!qualifies) continue;
      // The tests below do not depend on p, so a city that fails them once is not tried again.
      tried[c] = true;
      if (IsShipCategory(unit.categoryCode)) {
        // A ship also needs a building of kind 4 in the province; it may stand in another city
        // than the factory.
        bool shipyard = false;
        for (int32_t other : ProvinceCityTable[province])
          if (ValidCity(other) && CityBuildingTable[other].kind == 4) shipyard = true;
        if (!shipyard) continue;
      }
      const BuildingTypeRecord* b = ProductionBuilding(c);
      if (!FactoryFits(b->prodType, unit)) continue;
      const int32_t u = UnitCost(type, c);
      // The room is four times the building's limit. With maxPrice 50 it is 200, so 4 units at 30
      // still fit on a load of 80.
      const int64_t priceRoom = static_cast<int64_t>(b->maxPrice) * 28 / 7;
      const int64_t unitRoom = static_cast<int64_t>(b->maxUnits) * 28 / 7;
      if (priceRoom >= static_cast<int64_t>(t) * u + CityProductionLoad[c].pp &&
          unitRoom >= static_cast<int64_t>(t) + CityProductionLoad[c].units) {
        FoundFactory = FactoryChoice{c, 0, u};
        return 1;
      }
    }
  }
  return 0;
}

// Transport weight of the land units, classes 0-29, on side 0 of a land province the nation holds;
// 0 for any other province.
int32_t LandWeightIn(int32_t p, int32_t n) {
  if (!OnMap(p) || !IsLand(p) || Holder(p) != n) return 0;
  int64_t sum = 0;
  for (const UnitSlot& u : UnitSlotTable[p][0])
    if (Counts(u) && ClassOf(u) >= 0 && ClassOf(u) <= 29) sum += static_cast<int64_t>(u.numbers) * TypeOf(u).tspWeight;
  return SaturateToInt(double(sum));
}

// Free capacity of the nation's transports, class 57, on both sides of the province, less what
// they already carry.
int32_t TransportRoomIn(int32_t p, int32_t n) {
  if (!ValidProvince(p)) return 0;
  int64_t room = 0;
  for (const auto& side : UnitSlotTable[p])
    for (const UnitSlot& u : side)
      if (u.nation == n && Counts(u) && ClassOf(u) == 57)
        room += static_cast<int64_t>(TypeOf(u).tspCapacity) * u.numbers - u.loadUsed;
  if (IsLand(p)) {
    for (const ProductionEntry& q : ProductionQueue) {
      if (q.numbers <= 0 || q.nation != n || !ValidCity(q.city) || !ValidType(q.unitType)) continue;
      if (CityTable[q.city].province != p || UnitTypeTable[q.unitType].categoryCode != 10) continue;
      const BuildingTypeRecord* b = ProductionBuilding(q.city);
      if (!b || b->prodType <= 0 || CityBuildingTable[q.city].size <= 0) continue;
      // Transports still in the queue count half: 3 with a capacity of 5 add 15 / 2 = 7.
      room += static_cast<int64_t>(UnitTypeTable[q.unitType].tspCapacity) * q.numbers / 2;
    }
  }
  return SaturateToInt(double(room));
}

// Capacity the nation still lacks, never below 0. A result of 0 makes PlanProduction skip
// transports and escort and draw freely from pass 0.
int32_t TransportNeed(int32_t n) {
  switch (n) {
    case 3: {
      // Nation 3 needs room for the troops standing in three provinces, less the room there and in
      // two more: a weight of 40 against room for 25 leaves 15.
      int64_t need = 0;
      for (int32_t p : {136, 60, 46}) need += LandWeightIn(p, n);
      for (int32_t p : {136, 60, 46, 102, 97}) need -= TransportRoomIn(p, n);
      return SaturateToInt(double(std::max<int64_t>(0, need)));
    }
    case 0: {
      if (!HeldByLowNation({34, 84, 85, 25})) return 0;
      // A fixed target of 12, asked for only while a nation 0-2 holds one of the four provinces
      // above.
      int64_t need = 12;
      for (int32_t p : {111, 112, 113, 144, 34, 33, 1, 0, 25, 64}) need -= TransportRoomIn(p, n);
      return need > 0 ? static_cast<int32_t>(need) : 0;
    }
    case 1: {
      bool allHeldByOthers = true;
      for (int32_t p : {81, 80, 16, 17, 18, 50, 51, 54, 58, 88})
        if (Holder(p) <= 2) allHeldByOthers = false;
      // No need arises when every listed province is held by nation 3 or above.
      if (allHeldByOthers) return 0;
      int64_t need = 16;
      // The transports of nations 0 to 3 all count against the target of 16, not just those of
      // nation 1.
      for (int32_t m = 0; m <= 3; ++m)
        for (int32_t p : {120, 121, 122, 123, 124, 125, 126, 128, 129, 123, 126, 47, 86, 79, 87, 10, 12, 20, 22, 90,
                          58, 51, 16, 80, 82})
          need -= TransportRoomIn(p, m);
      return need > 0 ? static_cast<int32_t>(need) : 0;
    }
    default: return 0;
  }
}

}  // namespace game::ai
