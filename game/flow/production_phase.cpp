/*
 * Turns the majors' production orders into rows of ProductionQueue and, month by month, those rows
 * into unit stacks on the map. RunProductionPhase drives it: purchases take PP from StockTable and
 * fill free rows, then every occupied row is aged by four weeks and delivered once its time is up.
 * Delivery joins a matching stack in the city's province or opens a new one in a free slot, and
 * the row is released afterwards. A row counts as free when its numbers are below 1, and both
 * halves rely on that.
 */
#include "game/flow/production_phase.h"

#include <cstdint>
#include <initializer_list>

#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"

namespace game::flow {

using namespace game::data;

namespace {

bool ProductionInRange(int32_t v, int32_t n) { return v >= 0 && v < n; }


// PhaseCode is read here, so messages must go out before the phase moves the code on.
bool HostOfExecution() { return NetworkGame && NetworkHost && PhaseCode >= 50; }

// Leaves numbers below 1, which is what BuyUnits looks for in a free row. No PP are paid back for
// a cleared row.
void ClearEntry(ProductionEntry& e) { e = ProductionEntry{-1, -1, 0, -1, 0}; }

// The entry can never be delivered: bad indices, a city off the map, a nation
// out of the game, a type that is not built, or no factory.
bool Undeliverable(const ProductionEntry& e) {
  // These ranges must be checked first, since the values index the tables below.
  // AdvanceProductionQueue also relies on them, and on the province check, when it uses the row
  // unchecked.
  if (!ProductionInRange(e.city, kCityCount) || !ProductionInRange(e.unitType, kUnitTypeCount) || !ProductionInRange(e.nation, kMajorCount))
    return true;
  const CityRecord& city = CityTable[e.city];
  if (!ProductionInRange(city.province, kProvinceCount) || city.badgeObject < 1) return true;
  if (NationTable[e.nation].playerControl == -1) return true;
  const UnitTypeRecord& type = UnitTypeTable[e.unitType];
  return type.CostsPP < 1 || !ProductionInRange(type.model, kModelCount) || !IsFactoryCity(e.city);
}

void AddToNationCount(int32_t type, int32_t nation, int32_t n) {
  // Only the majors are counted; a minor that took over a factory is not.
  if (ProductionInRange(nation, kMajorCount)) UnitTypeTable[type].nationCount[nation] += n;
}

// Needs the slot's object numbers already stored, so both JoinStack and NewStack call it after
// filling the slot.
void SeatMarkers(int32_t p, int32_t k) {
  const UnitSlot& s = UnitSlotTable[p][0][k];
  MapScene& scene = CurrentMapScene();
  if (s.markerObject <= 0 || !scene.ObjectExists(s.markerObject)) return;
  if (s.unitObject > 0) scene.PlaceMarkerOnObject(s.markerObject, s.unitObject, k, 1);
  if (s.secondMarkerObject > 0) scene.PlaceMarkerOnObject(s.markerObject, s.secondMarkerObject, k, 1);
}

// The first stack of the province the units may join; -1 none.
int32_t JoinableSlot(int32_t p, int32_t nation, int32_t type, int32_t n) {
  MapScene& scene = CurrentMapScene();
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const UnitSlot& s = UnitSlotTable[p][0][k];
    if (s.markerObject <= 0 || s.numbers <= 0) continue;
    // The sum is taken in 64 bits so that a huge count cannot wrap around and pass the limit. The
    // whole delivery must fit, as it is not split over stacks.
    if (int64_t{s.numbers} + n > kMaxStackUnits) continue;
    if (s.unitType != type || s.carriedBy >= 0 || s.nation != nation) continue;
    if (!scene.ObjectExists(s.markerObject)) continue;
    return k;
  }
  return -1;
}

int32_t FreeSlot(int32_t p) {
  for (int32_t k = 0; k < kSlotCount; ++k) {
    const UnitSlot& s = UnitSlotTable[p][0][k];
    // Both tests are needed: a slot that still has a marker but no units is neither joinable nor
    // free.
    if (s.markerObject < 1 && s.numbers < 1) return k;
  }
  return -1;
}

void JoinStack(int32_t p, int32_t k, int32_t nation, int32_t type, int32_t n) {
  UnitSlot& s = UnitSlotTable[p][0][k];
  const float start = static_cast<float>(UnitTypeTable[type].startExperience);
  // Average weighted by unit counts, so it must be computed before numbers grows. Six units at 2.0
  // joined by two at 0 give (6 x 2.0 + 2 x 0) / 8 = 1.5.
  s.experience = (static_cast<float>(s.numbers) * s.experience + static_cast<float>(n) * start) /
                 static_cast<float>(s.numbers + n);
  s.numbers += n;
  AddToNationCount(type, nation, n);
  if (Map().fitUnitObjectOnMap)
    Map().fitUnitObjectOnMap(s.nation, s.numbers, s.markerObject, s.unitType, s.unitObject, s.secondMarkerObject, p,
                             0, s.carriedBy);
  SeatMarkers(p, k);
}

void NewStack(int32_t p, int32_t k, int32_t nation, int32_t type, int32_t n) {
  const UnitTypeRecord& t = UnitTypeTable[type];
  if (Units().placeUnitModel) Units().placeUnitModel(p, 0, k, t.category, n, -1);
  // Copied out at once because the scratch area is shared and later calls may overwrite it.
  const float x = SharedScratch.position[0], y = SharedScratch.position[1], z = SharedScratch.position[2];
  // Zeroed so that a leftover object number from earlier use is not taken for a new marker; if
  // nothing is placed, the marker stays 0 and the slot is left untouched.
  SharedScratch.words[3] = SharedScratch.words[4] = SharedScratch.words[5] = 0;
  if (Map().placeUnitObjects) Map().placeUnitObjects(p, 0, k, nation, n, type, x, y, z, 1.0f, 0);
  const int32_t marker = SharedScratch.words[3];
  MapScene& scene = CurrentMapScene();
  if (marker <= 0 || !scene.ObjectExists(marker)) return;  // the units are lost with their objects
  UnitSlot& s = UnitSlotTable[p][0][k];
  s.markerObject = marker;
  s.unitObject = SharedScratch.words[4];
  s.secondMarkerObject = SharedScratch.words[5];
  s.nation = nation;
  s.unitType = type;
  s.numbers = n;
  s.carriedBy = -1;
  s.loadUsed = 0;
  s.experience = static_cast<float>(t.startExperience);
  AddToNationCount(type, nation, n);
  if (Units().placeUnitObject) Units().placeUnitObject(marker, x, y, z, p, type, n, nation);
  SeatMarkers(p, k);
  for (int32_t object : {s.markerObject, s.unitObject, s.secondMarkerObject})
    if (object > 0 && scene.ObjectExists(object)) scene.ShowObject(object);
}

}  // namespace

bool IsFactoryCity(int32_t city) {
  if (!ProductionInRange(city, kCityCount)) return false;
  const CityBuildingRecord& b = CityBuildingTable[city];
  if (b.buildingObject <= 0 || b.size <= 0 || !ProductionInRange(b.kind, kBuildingTypeCount)) return false;
  const int32_t prod = BuildingTypeTable[b.kind].prodType;
  return prod >= 1 && prod <= 5;
}

void RunProductionPhase() {
  if (HostOfExecution()) SendToAll(kRemoteProductionPhase, {});
  // Orders run before the queue advances, so a fresh purchase loses its first four weeks in this
  // same phase. A type with a build time of 4 weeks or less can arrive at once.
  ExecuteProductionOrders();
  AdvanceProductionQueue();
  ++PhaseCode;
  if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
}

void ExecuteProductionOrders() {
  for (int32_t n = 0; n < kMajorCount; ++n) {
    for (const ProductionOrder& o : NationOrderTable[n].production) {
      if (o.count <= 0 || o.orderNumber <= 0) continue;
      // The computer player writes its orders here without the order-file reader's checks.
      if (!ProductionInRange(o.city, kCityCount) || !ProductionInRange(o.unitType, kUnitTypeCount) ||
          !ProductionInRange(int64_t{o.city} + o.building, kCityCount))
        continue;
      // Orders are paid in row order and a refused one does not stop the rest. With 10 PP and
      // costs of 8, 5 and 2, the first and third are bought.
      BuyUnits(n, o.count, o.building, o.city, o.unitType, o.costPP, o.count);
      if (HostOfExecution())
        SendToAll(kRemoteBuyUnits, {float(n), float(o.count), float(o.building), float(o.city), float(o.unitType),
                                    float(o.costPP), float(o.count), 0.0f});
    }
  }
}

// The cost is the price of the whole order, not of one unit. The city is stored unchecked;
// ExecuteProductionOrders tests it beforehand.
void BuyUnits(int32_t nation, int32_t count, int32_t, int32_t city, int32_t unitType, int32_t cost, int32_t) {
  if (!ProductionInRange(unitType, kUnitTypeCount) || UnitTypeTable[unitType].CostsPP < 1) return;
  // A purchase is one stack at most, and costs something: no order gives PP.
  if (!ProductionInRange(nation, kNationCount) || count <= 0 || count > kMaxStackUnits || cost < 0) return;
  // A cost above the stock buys nothing: no part of an order is bought.
  if (cost > StockTable[nation].pp) return;
  int32_t entry = -1;
  for (int32_t i = 0; i < kProductionQueueSize && entry < 0; ++i)
    if (ProductionQueue[i].numbers <= 0) entry = i;
  // With the queue full the order lapses before any PP are taken.
  if (entry < 0) return;
  ProductionEntry& e = ProductionQueue[entry];
  e.city = city;
  e.nation = nation;
  e.numbers = count;
  e.unitType = unitType;
  e.weeks = UnitTypeTable[unitType].buildTimeWeeks;
  StockTable[nation].pp -= cost;
  if (ProductionInRange(nation, kMajorCount) && NationTable[nation].playerControl == 0) {
    const int32_t set = NationAdminTable[nation].weightSet;
    if (set >= 0 && set <= 99 && Ai().updateUnitTypeRatings)
      Ai().updateUnitTypeRatings(0, nation, set, 0, unitType, 1, 0, 0, count);
  }
}

void AdvanceProductionQueue() {
  for (ProductionEntry& e : ProductionQueue) {
    if (e.numbers < 1) continue;
    // Tested again in each run, because a city may lose its factory or a nation leave the game
    // while units are being built.
    if (Undeliverable(e)) {
      ClearEntry(e);
      continue;
    }
    const int32_t p = CityTable[e.city].province;
    const int32_t holder = CityTable[e.city].control;
    if (holder != e.nation) {
      // An ally takes the production over; anyone else ends it.
      if (!ProductionInRange(holder, kNationCount) || SideTable[holder].member != SideTable[e.nation].member) {
        ClearEntry(e);
        continue;
      }
      // From here on the row is the holder's, so the stack search, the new stack and the nation
      // count use the holder, not the buyer.
      e.nation = holder;
    }
    // The clamp prevents overflow, since a row waiting for room keeps counting down below zero.
    // Ten weeks go 10, 6, 2, -2, so delivery is tried in the third run.
    e.weeks = e.weeks < INT32_MIN + 4 ? INT32_MIN : e.weeks - 4;
    if (e.weeks > 0) continue;
    const int32_t joinable = JoinableSlot(p, e.nation, e.unitType, e.numbers);
    if (joinable >= 0) {
      JoinStack(p, joinable, e.nation, e.unitType, e.numbers);
      ClearEntry(e);
      continue;
    }
    const int32_t free = FreeSlot(p);
    if (free < 0) continue;  // no room: the units wait for the next month
    NewStack(p, free, e.nation, e.unitType, e.numbers);
    ClearEntry(e);
  }
}

void AddProvinceValueIncome() {
  // Provinces without a marker object or held by a nation outside the majors yield nothing.
  for (const ProvinceRecord& p : ProvinceTable)
    if (p.markerObject > 0 && ProductionInRange(p.control, kMajorCount)) StockTable[p.control].pp += p.value;
}

}  // namespace game::flow
