/*
 * Runs the strategic bombing of city buildings, from picking a bomber to taking the loss from the
 * holder's stock. RunStrategicStrikeStep uses up one ready bomber per call, draws a target
 * building, lets StrikeCityBuilding work out the damage and, on the host, sends the result. A
 * peer's message enters through StrikeCityBuildingFromPeer, which checks it and calls the same
 * StrikeCityBuilding, so the effect and the dialog state are set in one place. The result left in
 * SelectionState also decides how long the next step waits.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/commands/camera.h"
#include "game/units/battle_phases_internal.h"

namespace game::units {

using namespace phases;

namespace {

bool ValidCity(int32_t city) { return city >= 0 && city < kCityCount; }
bool ValidKind(int32_t kind) { return kind >= 0 && kind < kBuildingTypeCount; }

bool CityOfProvince(int32_t province, int32_t city) {
  for (int32_t c : ProvinceCityTable[province])
    if (c == city) return true;
  return false;
}

// Saturates at the 32-bit limits, so an oversized 64-bit sum cannot wrap round to the other sign.
int32_t Clamp(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A term units x 100 / divisor of the production formula; a divisor of 0 counts 0.
float Share(int64_t amount, int32_t limit) {
  // The divisor comes to four times the limit: an amount of 10 against a limit of 10 gives 1000 /
  // 40 = 25.
  const int64_t divisor = static_cast<int64_t>(limit) * 28 / 7;
  if (divisor == 0) return 0.0f;
  return static_cast<float>(amount * 100) / static_cast<float>(divisor);
}

// The strike's damage before the building's rules.
int64_t RawDamage(int32_t type, int32_t province, int32_t side, int32_t slot) {
  const int32_t sa = UnitTypeTable[type].strategicAttack;
  const int32_t weather = ProvinceTable[province].weather;
  const int64_t w = weather >= 0 && weather < kWeatherCount ? WeatherTable[weather].combatStrategicAttack : 0;
  // Integer scaling by weather: an attack of 4 with a weather value of 25 gives 4 x 75 / 50 = 6.
  int64_t v = static_cast<int64_t>(sa) * (w + 50) / 50;
  // The division can swallow a small bonus: 1 with weather 10 gives 60 / 50 = 1, which is raised
  // to 2 here.
  if (v == sa && w > 0) v = static_cast<int64_t>(sa) + 1;
  const int64_t count = At(province, side, slot).numbers;
  return static_cast<int64_t>(RandomInteger(6)) * v * count;
}

}  // namespace

int32_t RunStrategicStrikeStep(int32_t province, int32_t side) {
  const bool damaging = SelectionState.dialogCity == 2 && SelectionState.dialogAmount > 0;
  // 0 means the wait is still running, three times as long after a strike that did damage. The
  // later exits all return 1, whether a bomber struck or not.
  if (FrameTime - BattleStepTime < (damaging ? 12000 : 4000)) return 0;
  if (!ValidProvince(province) || !ValidSide(side)) return 1;
  int32_t slot = -1;
  for (int32_t k = 0; k < kSlotCount && slot < 0; ++k) {
    const UnitSlot& u = At(province, side, k);
    if (Present(u) && u.active == 1 && ValidType(u.unitType) && UnitTypeTable[u.unitType].strategicAttack > 0)
      slot = k;
  }
  if (slot < 0) return 1;
  UnitSlot& bomber = At(province, side, slot);
  StampStepTime();
  // Cleared before a target is sought, so the slot is spent even when the province has no fitting
  // building.
  bomber.active = 0;
  int32_t candidates[kCitiesPerProvince];
  int32_t n = 0;
  for (int32_t city : ProvinceCityTable[province]) {
    if (!ValidCity(city)) continue;
    const CityBuildingRecord& b = CityBuildingTable[city];
    if (b.buildingObject <= 0 || !ValidKind(b.kind) || b.size <= 1) continue;
    const BuildingTypeRecord& t = BuildingTypeTable[b.kind];
    // For either property StrikeCityBuilding ends with at least 1, so the damage sent to peers is
    // above 0.
    if (t.prodType == 1 || t.proOil > 0) candidates[n++] = city;
  }
  if (n == 0) return 1;
  // With three candidates the bound passed is 2, the last filled index.
  const int32_t city = candidates[RandomInteger(n - 1)];
  const int32_t kind = CityBuildingTable[city].kind;
  const int32_t damage = StrikeCityBuilding(bomber.unitType, province, side, slot, city, 0, kind, 0);
  if (Host())
    Send(kActionCityStrike, static_cast<float>(bomber.unitType), static_cast<float>(province),
         static_cast<float>(side), static_cast<float>(slot), static_cast<float>(city), 0.0f, static_cast<float>(kind),
         static_cast<float>(damage));
  return 1;
}

int32_t StrikeCityBuilding(int32_t type, int32_t province, int32_t side, int32_t slot, int32_t city, int32_t building,
                           int32_t kind, int32_t damage) {
  if (!ValidType(type) || !ValidProvince(province) || !ValidSide(side) || !ValidSlot(slot) || !ValidCity(city) ||
      !ValidKind(kind))
    return 0;
  int32_t result = 0;
  // A client takes over the host's figure and leaves the stock alone here; otherwise the random
  // roll would differ between machines.
  if (NetworkClient() && damage > 0) {
    result = damage;
  } else {
    int64_t d = RawDamage(type, province, side, slot);
    const BuildingTypeRecord& bt = BuildingTypeTable[kind];
    const int32_t holder = Holder(province);
    // A province without holder loses nothing; the strike still shows.
    StockRecord* stock = ValidNation(holder) ? &StockTable[holder] : nullptr;
    if (bt.prodType == 1) {
      int64_t units = 0, value = 0;
      for (const ProductionEntry& e : ProductionQueue) {
        if (e.city != city || e.numbers < 1 || !ValidType(e.unitType)) continue;
        units += e.numbers;
        // Adding 0.5 before truncating rounds to the nearest point: 3 units at 10 with factor 1.25
        // cost 37.5, counted as 38.
        const float price = static_cast<float>(static_cast<int64_t>(e.numbers) * UnitTypeTable[e.unitType].CostsPP) *
                            bt.fProductionPriceFactor;
        value += static_cast<int64_t>(std::trunc(price + 0.5f));
      }
      // Units and value both at their limits give 25 + 25 = 50, so a raw damage of 30 becomes 15.
      const float share = Share(units, bt.maxUnits) + Share(value, bt.maxPrice);
      d = static_cast<int64_t>(std::trunc(static_cast<double>(share / 100.0f * static_cast<float>(d))));
      if (stock) d = std::min<int64_t>(d, stock->pp);
      if (d <= 0) d = 1;
      // The one point of a strike on an empty stock is shown, not owed.
      if (stock) stock->pp = Clamp(std::max<int64_t>(0, static_cast<int64_t>(stock->pp) - d));
    }
    if (bt.proOil > 0) {
      // Where a building has production too, d is already the loss worked out above. A d of 30
      // becomes 6, and a proOil of 4 cuts it to 4.
      d /= 5;
      d = std::min<int64_t>(d, bt.proOil);
      if (d < 1) d = 1;
      if (stock) stock->oil = Clamp(static_cast<int64_t>(stock->oil) - d);
    }
    result = Clamp(d);
  }
  // RunStrategicStrikeStep reads this amount, and the 2 in dialogCity, to choose its next wait.
  SelectionState.dialogAmount = result;
  SelectionState.dialogProvince = province;
  SelectionState.dialogCity = 2;
  SelectionState.dialogBuilding = city;
  PlayCityStrikeEffect(province, city, building, result, type);
  auto& e = OrderExecutionState;
  e.firingSide = side;
  e.targetSide = 0;
  e.firingSlot = slot;
  e.targetSlot = 16 + CityBuildingTable[city].buildingObject;
  return result;
}

bool StrikeCityBuildingFromPeer(const float values[8]) {
  int32_t v[8];
  for (int i = 0; i < 8; ++i) {
    // The range test must come before the cast, because converting a float outside the int32_t
    // range is undefined. The upper bound is exclusive since 2147483647 has no exact float.
    if (!std::isfinite(values[i]) || values[i] != std::trunc(values[i]) || values[i] < -2147483648.0f ||
        values[i] >= 2147483648.0f)
      return false;
    v[i] = static_cast<int32_t>(values[i]);
  }
  const int32_t type = v[0], province = v[1], side = v[2], slot = v[3], city = v[4], kind = v[6], damage = v[7];
  // Membership of the city in the province is tested only on this path. v[5] needs no check, as it
  // is merely handed on to an effect parameter that goes unused.
  if (!ValidType(type) || !ValidProvince(province) || !ValidSide(side) || !ValidSlot(slot) || !ValidCity(city) ||
      !CityOfProvince(province, city) || !ValidKind(kind) || damage < 0)
    return false;
  StrikeCityBuilding(type, province, side, slot, city, v[5], kind, damage);
  return true;
}

void PlayCityStrikeEffect(int32_t province, int32_t city, int32_t, int32_t, int32_t type) {
  if (!ValidProvince(province) || !ValidCity(city)) return;
  const int32_t object = CityBuildingTable[city].buildingObject;
  if (ObjectThere(object)) {
    const float x = ObjectPositionX(object), y = ObjectPositionY(object), z = ObjectPositionZ(object);
    if (Hooks().setCameraToFollow)
      Hooks().setCameraToFollow(MapCameraId, x, y, z, 0.0f, 250.0f, 200.0f, 80.0f, 0);
    else
      SetCameraToFollow(MapCameraId, x, y, z, 0.0f, 250.0f, 200.0f, 80.0f, 0);
  }
  if (ObjectThere(CityTable[city].badgeObject)) ShowObject(CityTable[city].badgeObject);
  if (ObjectThere(object)) ShowObject(object);
  // A building has no unit type: the hit takes the bomber's default sound and the plain explosion.
  PlayHitEffect(object, type, -1, 0, 1, 0);
}

}  // namespace game::units
