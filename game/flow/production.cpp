#include "game/flow/production.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"

namespace game::flow {
namespace d = game::data;

int32_t UnitListRows[4] = {-1, -1, -1, -1};
uint8_t Buildable[250] = {};
uint8_t ShownInList[250] = {};
int32_t BuildableCount = 0;
int32_t BuildableListCounts[3] = {};

namespace {

constexpr int32_t kFirstCategorySprite = 41;
constexpr int32_t kShipyardKind = 4;

bool IsType(int32_t t) { return t >= 0 && t < d::kUnitTypeCount; }
bool ProductionIsMajor(int32_t n) { return n >= 0 && n < d::kMajorCount; }
const OrderHooks& ProductionHooks() { return OrderHooksInUse(); }

int32_t FactoryKind() {
  const int32_t city = d::SelectionState.dialogCity;
  if (city < 0 || city >= d::kCityCount) return -1;
  const int32_t kind = d::CityBuildingTable[city].kind;
  return kind >= 0 && kind < d::kBuildingTypeCount ? kind : -1;
}

int32_t ProdType() {
  const int32_t kind = FactoryKind();
  return kind < 0 ? 0 : d::BuildingTypeTable[kind].prodType;
}
// A week's capacity times the four weeks of a turn, saturated.
int32_t TurnCapacity(int32_t perWeek) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{perWeek} * 4, INT32_MIN, INT32_MAX));
}

// The open factory as the window weighs an order there.
FactoryLoad WindowFactory() {
  const d::SelectionStateRecord& sel = d::SelectionState;
  FactoryLoad f;
  const int32_t kind = FactoryKind();
  if (kind >= 0) {
    f.capacityUnits = TurnCapacity(d::BuildingTypeTable[kind].maxUnits);
    f.capacityPrice = TurnCapacity(d::BuildingTypeTable[kind].maxPrice);
  }
  f.priceFactor = sel.animationValue;
  f.units = sel.dialogUnits;
  f.value = sel.dialogLoad;
  return f;
}

// Value of count units of the type at the open factory.
int32_t LoadOf(int32_t count, int32_t type) { return ProductionValue(count, type, d::SelectionState.animationValue); }

bool FactoryBuilding(int32_t city) {
  const d::CityBuildingRecord& b = d::CityBuildingTable[city];
  return b.kind >= 0 && b.kind < d::kBuildingTypeCount && d::BuildingTypeTable[b.kind].prodType > 0 && b.size > 0;
}

bool ProdTypeAdmits(int32_t prodType, int32_t type) {
  const int32_t code = d::UnitTypeTable[type].categoryCode;
  switch (prodType) {
    case 1: return true;
    case 2: return code == 1 || code == 2 || d::UnitTypeTable[type].factorySmall;
    case 3: return code == 0 || code == 13;
    case 4: return code == 3 || code == 4 || code == 14 || code == 15 || code == 16;
    case 5: return code >= 5 && code <= 12;
    default: return true;
  }
}

bool ReachedResearchDate(int32_t nation, int32_t type) {
  const d::UnitTypeRecord& t = d::UnitTypeTable[type];
  for (const d::ResearchClassRecord& c : d::ResearchClassTable[nation]) {
    if (c.Class[0] == '\0' || std::strcmp(c.Class, t.researchClass) != 0) continue;
    return c.level > t.researchLevel || (c.level == t.researchLevel && c.progress >= t.researchMonth);
  }
  return false;
}

bool ProvinceHasShipyard(int32_t province) {
  if (province < 0 || province >= d::kProvinceCount) return false;
  for (int i = 0; i < d::kCitiesPerProvince; ++i) {
    const int32_t c = d::ProvinceCityTable[province][i];
    if (c < 0 || c >= d::kCityCount) continue;
    const d::CityBuildingRecord& b = d::CityBuildingTable[c];
    if (b.kind == kShipyardKind && b.size > 0 && b.buildingObject > 0) return true;
  }
  return false;
}

// May the nation's factory of that prodType (with a shipyard in its province or not) build the type?
bool TypeBuildableAt(int32_t n, int32_t t, int32_t prodType, bool shipyard) {
  const d::UnitTypeRecord& type = d::UnitTypeTable[t];
  if ((type.nation != n && type.nation != -1) || type.CostsPP <= 0) return false;
  if (!ReachedResearchDate(n, t) || !ProdTypeAdmits(prodType, t)) return false;
  return !(type.categoryCode >= 5 && type.categoryCode <= 12 && !shipyard);
}

int32_t ListOfClass(int32_t unitClass) {
  if (unitClass <= 29) return 0;
  if (unitClass <= 49) return 1;
  if (unitClass <= 59) return 2;
  return -1;
}

int32_t ListCount(int32_t list) {
  if (list <= 0 || list > 3) return BuildableCount;
  return BuildableListCounts[list - 1];
}

// Pending units back to the nation: PP and productionCounter.
void GiveBackPending(int32_t n) {
  d::SelectionStateRecord& sel = d::SelectionState;
  const int32_t type = sel.dialogUnitType;
  if (IsType(type) && sel.dialogAmount > 0) {
    d::UnitTypeTable[type].productionCounter -= sel.dialogAmount;
    if (n >= 0 && n < d::kNationCount)
      d::StockTable[n].pp += sel.dialogAmount * UnitPriceAt(type, sel.animationValue);
  }
  sel.dialogAmount = 0;
  sel.dialogUnitType = -1;
}

void Refill() { FillProductionList(d::SelectionState.dialogListStart, 0, 0, d::SelectionState.dialogFlagA); }

void ShowRowRefusal(UnitRefusal why) {
  if (why != UnitRefusal::kNone) ShowOrderRefusal(UnitRefusalText(why, false), UnitRefusalText(why, true));
}

// The window's columns: the unit list (text under the pictures), the city's
// own production and the nation's other cities (two columns of 120).
constexpr int32_t kProductionListX = 45, kQueueX = 190, kOthersX = 330, kOthersColumn = 120;
// The gap kept between a column's text and the next column.
constexpr int32_t kColumnGap = 6;
// A line of a column that ends at `right` (the next column): shortened with
// "..." where it would reach it or the window's inner edge.
void ColumnText(int32_t x, int32_t y, const std::string& text, int32_t right) {
  OrderWindowText(x, y, FitOrderText(text, std::min(right, kOrderWindowTextRight) - kColumnGap - x));
}

// Key walk shared by both orderings.
struct SortKeys {
  int32_t maxWeeks = 0;
  std::vector<int32_t> cities;
};
SortKeys CollectSortKeys() {
  SortKeys keys;
  for (const d::UnitTypeRecord& t : d::UnitTypeTable)
    if (t.CostsPP > 0) keys.maxWeeks = std::max(keys.maxWeeks, t.buildTimeWeeks);
  for (int32_t c = 0; c < d::kCityCount; ++c) {
    if (d::CityTable[c].badgeObject <= 0) continue;
    const int32_t kind = d::CityBuildingTable[c].kind;
    if (kind >= 0 && kind < d::kBuildingTypeCount && d::BuildingTypeTable[kind].maxUnits >= 1) keys.cities.push_back(c);
  }
  return keys;
}

int32_t RowCategory(const d::ProductionEntry& row) {
  return IsType(row.unitType) ? d::UnitTypeTable[row.unitType].categoryCode : -1;
}

}  // namespace

float PriceDivisor(float factor) { return factor > 0.0f ? factor : 1.0f; }

const char* UnitRefusalText(UnitRefusal why, bool german) {
  switch (why) {
    case UnitRefusal::kNone: return "";
    case UnitRefusal::kNothingToTakeBack:
      return german ? "Keine Einheit dieses Typs zum Zuruecknehmen !" : "No unit of this type to take back !";
    case UnitRefusal::kOrderFull:
      return german ? "Nicht mehr als 10 Einheiten in einem Baubefehl !" : "No more than 10 units in one production order !";
    case UnitRefusal::kNotEnoughPP:
      return german ? "Nicht genuegend PP fuer diese Einheit !" : "Not enough PP for this unit !";
    case UnitRefusal::kNoUnitCapacity:
      return german ? "Die Fabrik hat keine freie Kapazitaet fuer weitere Einheiten !"
                    : "The factory has no free capacity for more units !";
    case UnitRefusal::kNoPriceCapacity:
      return german ? "Die Baukosten uebersteigen die freie Kapazitaet der Fabrik !"
                    : "The build costs exceed the free capacity of the factory !";
  }
  return "";
}

FactoryLoad FactoryLoadOf(int32_t city) {
  FactoryLoad f;
  if (city < 0 || city >= d::kCityCount) return f;
  const int32_t kind = d::CityBuildingTable[city].kind;
  if (kind < 0 || kind >= d::kBuildingTypeCount) return f;
  const d::BuildingTypeRecord& type = d::BuildingTypeTable[kind];
  f.capacityUnits = TurnCapacity(type.maxUnits);
  f.capacityPrice = TurnCapacity(type.maxPrice);
  f.priceFactor = type.fProductionPriceFactor;
  for (const d::ProductionEntry& row : d::ProductionQueue)
    if (row.city == city && row.numbers > 0 && IsType(row.unitType)) AddOrderToFactory(f, row.unitType, row.numbers);
  return f;
}

int32_t ProductionValue(int32_t count, int32_t type, float factor) {
  if (!IsType(type)) return 0;
  return RoundHalfUp(static_cast<double>(count) * d::UnitTypeTable[type].CostsPP / PriceDivisor(factor));
}

UnitRefusal RefuseOneMoreUnit(const FactoryLoad& f, int32_t type, int32_t pending, int32_t stock) {
  if (pending >= kMaxPendingUnits) return UnitRefusal::kOrderFull;
  if (stock < UnitPriceAt(type, f.priceFactor)) return UnitRefusal::kNotEnoughPP;
  if (int64_t{pending} + f.units >= f.capacityUnits) return UnitRefusal::kNoUnitCapacity;
  if (int64_t{f.capacityPrice} - f.value - ProductionValue(pending + 1, type, f.priceFactor) < 0)
    return UnitRefusal::kNoPriceCapacity;
  return UnitRefusal::kNone;
}

UnitRefusal RefuseUnits(const FactoryLoad& f, int32_t type, int32_t count, int32_t stock) {
  const int32_t price = UnitPriceAt(type, f.priceFactor);
  int64_t left = stock;
  for (int32_t pending = 0; pending < count; ++pending) {
    const int32_t atHand = static_cast<int32_t>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
    const UnitRefusal why = RefuseOneMoreUnit(f, type, pending, atHand);
    if (why != UnitRefusal::kNone) return why;
    left -= price;
  }
  return UnitRefusal::kNone;
}

void AddOrderToFactory(FactoryLoad& f, int32_t type, int32_t count) {
  f.units = static_cast<int32_t>(std::min<int64_t>(int64_t{f.units} + count, INT32_MAX));
  f.value = static_cast<int32_t>(std::min<int64_t>(int64_t{f.value} + ProductionValue(count, type, f.priceFactor), INT32_MAX));
}

int32_t UnitPriceAt(int32_t unitType, float factor) {
  if (!IsType(unitType)) return kMinimumUnitPrice;
  return std::max(kMinimumUnitPrice,
                  RoundHalfUp(static_cast<double>(d::UnitTypeTable[unitType].CostsPP) / PriceDivisor(factor)));
}

std::string CheckProductionOrder(int32_t n, int32_t city, int32_t building, int32_t unitType, int32_t count,
                                 int32_t& cost) {
  cost = 0;
  if (!ProductionIsMajor(n)) return "no major nation";
  if (count < 1 || count > kMaxPendingUnits) return "count " + std::to_string(count) + " outside 1-10";
  if (city < 0 || city >= d::kCityCount) return "city " + std::to_string(city) + " out of range";
  const d::CityRecord& c = d::CityTable[city];
  if (c.control != n || c.badgeObject <= 0) return "city " + std::to_string(city) + " is not the nation's";
  if (c.province < 0 || c.province >= d::kProvinceCount || d::ProvinceTable[c.province].controlMonths < 6)
    return "city " + std::to_string(city) + " held for less than 6 months";
  const d::CityBuildingRecord& b = d::CityBuildingTable[city];
  if (building != 0 || b.kind < 0 || b.kind >= d::kBuildingTypeCount || b.size <= 0 || b.buildingObject <= 0 ||
      d::BuildingTypeTable[b.kind].prodType <= 0)
    return "building " + std::to_string(building) + " of city " + std::to_string(city) + " is no factory";
  // The map's click on the building reaches the city only when every city
  // before it in the province is the nation's too.
  if (WalkProvinceCities(n, c.province, b.buildingObject, FactoryBuilding).city != city)
    return "the factory of city " + std::to_string(city) + " cannot be selected";
  const d::BuildingTypeRecord& kind = d::BuildingTypeTable[b.kind];
  if (!IsType(unitType) || !TypeBuildableAt(n, unitType, kind.prodType, ProvinceHasShipyard(c.province)))
    return "unit type " + std::to_string(unitType) + " cannot be built there";
  const int32_t year = d::UnitTypeTable[unitType].researchLevel;
  if (year < kFirstListedYear || year > kLastListedYear)
    return "unit type " + std::to_string(unitType) + " is not on the factory's list";
  cost = static_cast<int32_t>(std::min<int64_t>(int64_t{count} * UnitPriceAt(unitType, kind.fProductionPriceFactor), INT32_MAX));
  return {};
}

int32_t CheckFactorySelection(int32_t object, int32_t p) {
  if (p < 0 || p >= d::kProvinceCount) return 0;
  const ProvinceCityWalk walk = WalkProvinceCities(d::PlayerNation, p, object, FactoryBuilding);
  // The months are asked at the first own city, before a later city may end the walk.
  if (walk.stopped && walk.ownCitiesReached == 0) {
    ShowOrderRefusal("No own factory selected !", "Keine eigene Fabrik ausgewaehlt !");
    return 0;
  }
  if (walk.ownCitiesReached > 0 && d::ProvinceTable[p].controlMonths < 6) {
    ShowOrderRefusal("Province is less than 6 month under control !", "Provinz nicht 6 zumindest Monate kontrolliert !");
    return 0;
  }
  if (walk.stopped) {
    ShowOrderRefusal("No own factory selected !", "Keine eigene Fabrik ausgewaehlt !");
    return 0;
  }
  const int32_t c = walk.city;
  if (c < 0) return 0;
  const FactoryLoad factory = FactoryLoadOf(c);
  d::SelectionStateRecord& sel = d::SelectionState;
  sel.animationValue = factory.priceFactor;
  sel.dialogUnits = factory.units;
  sel.dialogLoad = factory.value;
  sel.dialogProvince = p;
  sel.dialogCity = c;
  sel.dialogBuilding = 0;
  sel.dialogAmount = 0;
  sel.dialogUnitType = -1;
  sel.dialogListStart = 0;
  sel.dialogFlagA = sel.dialogFlagB = sel.dialogFlagC = 1;
  return 1;
}

void OpenProductionDialog(int32_t n) {
  d::WindowMode = kProductionWindowMode;
  if (ProductionHooks().setMapInput) ProductionHooks().setMapInput(false);
  BuildableCount = 0;
  BuildableListCounts[0] = BuildableListCounts[1] = BuildableListCounts[2] = 0;
  if (ProductionHooks().tintSprite) ProductionHooks().tintSprite(kFirstCategorySprite, 125, 255, 125);
  const int32_t prodType = ProdType();
  const bool shipyard = ProvinceHasShipyard(d::SelectionState.dialogProvince);
  for (int32_t t = d::kUnitTypeCount - 1; t >= 0; --t) {
    Buildable[t] = 0;
    if (!ProductionIsMajor(n)) continue;
    const d::UnitTypeRecord& type = d::UnitTypeTable[t];
    if (!TypeBuildableAt(n, t, prodType, shipyard)) continue;
    Buildable[t] = 1;
    ++BuildableCount;
    const int32_t list = ListOfClass(type.unitClass);
    if (list >= 0) ++BuildableListCounts[list];
    int32_t queued = 0;
    for (const d::ProductionEntry& row : d::ProductionQueue)
      if (row.nation == n && row.unitType == t && row.numbers > 0) queued += row.numbers;
    d::UnitTypeTable[t].productionCounter = queued;
  }
  d::SelectionState.dialogFlagA = BuildableCount - 3;
  FillProductionList(d::SelectionState.dialogListStart, 0, 0, d::SelectionState.dialogFlagA);
}

int32_t IsUnitInProductionCategory(int32_t type) {
  if (!IsType(type)) return 0;
  const int32_t code = d::UnitTypeTable[type].categoryCode;
  switch (d::SelectionState.dialogListStart) {
    case 1: return code <= 2 || code == 13;
    case 2: return code == 3 || code == 4 || code >= 14;
    case 3: return code >= 5 && code <= 12;
    default: return 1;
  }
}

void FillProductionList(int32_t, int32_t, int32_t, int32_t start) {
  UnitListRows[0] = UnitListRows[1] = UnitListRows[2] = UnitListRows[3] = -1;
  std::memset(ShownInList, 0, sizeof ShownInList);
  int32_t i = 1;
  int32_t row = 3;
  for (int32_t year = kFirstListedYear; year <= kLastListedYear; ++year) {
    for (int32_t cls = d::kResearchClassCount - 1; cls >= 0; --cls) {
      const int32_t nation = d::PlayerNation;
      if (!ProductionIsMajor(nation)) return;
      const char* className = d::ResearchClassTable[nation][cls].Class;
      for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
        const d::UnitTypeRecord& type = d::UnitTypeTable[t];
        if ((type.nation != nation && type.nation != -1) || type.CostsPP <= 0 || type.researchLevel != year) continue;
        if (!IsUnitInProductionCategory(t) || !Buildable[t] || std::strcmp(type.researchClass, className) != 0)
          continue;
        if (i >= start) {
          UnitListRows[row] = t;
          if (ProductionHooks().imageExists && ProductionHooks().imageExists(type.imageNumber)) ShownInList[t] = 1;
          if (row == 0) return;
          --row;
        }
        ++i;
      }
    }
  }
}

void DrawProductionDialog(int32_t n) {
  const bool german = d::Language == 1;
  const d::SelectionStateRecord& sel = d::SelectionState;
  PasteOrderWindow(kImageProductionWindow);
  for (int32_t s = 0; s < 4; ++s) PasteInOrderWindow(kFirstCategorySprite + s, 180 + 80 * s, 10);
  int32_t shown = 0;
  for (int32_t row = 0; row < 4; ++row) {
    const int32_t t = UnitListRows[row];
    if (!IsType(t) || !ShownInList[t]) continue;
    const d::UnitTypeRecord& type = d::UnitTypeTable[t];
    PasteInOrderWindow(type.imageNumber, 45, 60 + 100 * shown);
    if (t == sel.dialogUnitType && sel.dialogAmount >= 1 && sel.dialogAmount <= 10)
      PasteInOrderWindow(52 + sel.dialogAmount, 45, 60 + 100 * shown);
    ColumnText(kProductionListX, 135 + 100 * shown, german ? type.name : type.nameEngl, kQueueX);
    const int32_t nationCount = ProductionIsMajor(d::TurnNation) ? type.nationCount[d::TurnNation] : 0;
    ColumnText(kProductionListX, 145 + 100 * shown,
               std::to_string(UnitPriceAt(t, sel.animationValue)) + " PP/ " +
                   std::to_string(type.buildTimeWeeks * 7 / 28) + (german ? " Mon/ " : " mon/ ") +
                   std::to_string(type.productionCounter) + "x(" + std::to_string(nationCount) + ")",
               kQueueX);
    ++shown;
  }
  const int32_t city = sel.dialogCity;
  if (city >= 0 && city < d::kCityCount && d::CityTable[city].control == d::PlayerNation) {
    int32_t listed = 0, position = 0;
    for (const d::ProductionEntry& row : d::ProductionQueue) {
      if (row.city != city || row.numbers <= 0 || !IsUnitInProductionCategory(row.unitType)) continue;
      if (++position < sel.dialogFlagB || listed >= 4) continue;
      const d::UnitTypeRecord& type = d::UnitTypeTable[row.unitType];
      const int32_t y = 60 + 100 * listed;
      PasteInOrderWindow(type.imageNumber, kQueueX, y);
      ColumnText(kQueueX, y + 75, german ? type.name : type.nameEngl, kOthersX);
      ColumnText(kQueueX, y + 85,
                 std::to_string(row.numbers) + " x ( " + std::to_string(row.weeks * 7 / 28) +
                     (german ? " Monate)" : " months)"),
                 kOthersX);
      ++listed;
    }
    int32_t x = kOthersX, y = 60;
    listed = 0;
    position = 0;
    for (const d::ProductionEntry& row : d::ProductionQueue) {
      if (row.nation != n || row.city == city || row.numbers <= 0 || !IsType(row.unitType)) continue;
      if (++position < sel.dialogFlagC || listed >= 8) continue;
      const d::UnitTypeRecord& type = d::UnitTypeTable[row.unitType];
      PasteInOrderWindow(type.imageNumber, x, y);
      ColumnText(x, y + 75, german ? type.name : type.nameEngl, x + kOthersColumn);
      ColumnText(x, y + 85,
                 std::to_string(row.numbers) + " x ( " + std::to_string(row.weeks * 7 / 28) +
                     (german ? " Monate)" : " months)"),
                 x + kOthersColumn);
      ++listed;
      x += kOthersColumn;
      if (x >= 461) {
        x = kOthersX;
        y += 100;
      }
    }
  }
  if (city >= 0 && city < d::kCityCount) {
    const int32_t pending = LoadOf(sel.dialogAmount, sel.dialogUnitType);
    const FactoryLoad factory = WindowFactory();
    OrderWindowText(60, 500, d::CityTable[city].name);
    OrderWindowText(60, 510, std::string(german ? "Einheiten - im Bau : " : "Units - under construction : ") +
                      std::to_string(sel.dialogUnits + sel.dialogAmount) +
                      (german ? " - Baukosten : " : " - build costs : ") + std::to_string(sel.dialogLoad + pending) +
                      " PP");
    OrderWindowText(60, 520, std::string(german ? "Einheiten - freie Kapazitaet : " : "Units - free capacity : ") +
                      std::to_string(factory.capacityUnits - sel.dialogUnits - sel.dialogAmount) +
                      (german ? " - Baukosten : " : " - build costs : ") +
                      std::to_string(factory.capacityPrice - sel.dialogLoad - pending) + " PP");
    const int32_t pp = n >= 0 && n < d::kNationCount ? d::StockTable[n].pp : 0;
    OrderWindowText(60, 530, std::string(german ? "verfuegbar : " : "available : ") + std::to_string(pp) + " PP");
  }
  if (d::PhaseCode == 13) {
    PasteInOrderWindow(kImageFinishButton, 50, 550);
    OrderWindowCentredText(125, 555, "O.K.");
  }
  PasteInOrderWindow(kImageCancelButton, 400, 550);
  OrderWindowCentredText(475, 555, german ? "SCHLIESSEN" : "CLOSE");
}

void HandleProductionClick(int32_t x, int32_t y, int32_t n, int32_t kind) {
  if (kind != 1 && kind != 2) return;
  d::SelectionStateRecord& sel = d::SelectionState;
  x -= kDialogOriginX;
  y -= kDialogOriginY;
  const bool nationOk = n >= 0 && n < d::kNationCount;
  // Unit rows, in the order they are drawn.
  int32_t shown = 0;
  for (int32_t row = 0; row < 4; ++row) {
    const int32_t t = UnitListRows[row];
    if (!IsType(t) || !ShownInList[t]) continue;
    if (!InsideOrderBox(x, y, 45, 145, 60 + 100 * shown, 135 + 100 * shown)) {
      ++shown;
      continue;
    }
    if (sel.dialogUnitType != t) GiveBackPending(n);
    sel.dialogUnitType = t;
    const int32_t price = UnitPriceAt(t, sel.animationValue);
    if (kind == 2) {
      if (sel.dialogAmount <= 0) {
        sel.dialogUnitType = -1;
        ShowRowRefusal(UnitRefusal::kNothingToTakeBack);
        return;
      }
      --sel.dialogAmount;
      --d::UnitTypeTable[t].productionCounter;
      if (nationOk) d::StockTable[n].pp += price;
      if (sel.dialogAmount == 0) sel.dialogUnitType = -1;
      PlayOrderSound(kSoundAccepted);
      return;
    }
    const UnitRefusal why =
        nationOk ? RefuseOneMoreUnit(WindowFactory(), t, sel.dialogAmount, d::StockTable[n].pp) : UnitRefusal::kNone;
    const bool refused = !nationOk || why != UnitRefusal::kNone;
    if (!refused) {
      ++sel.dialogAmount;
      ++d::UnitTypeTable[t].productionCounter;
      d::StockTable[n].pp -= price;
    } else if (sel.dialogAmount == 0) {
      sel.dialogUnitType = -1;
    }
    d::MapSelection[kSelectionSlotOrCity] = t;
    d::MapSelection[kSelectionProvince] = 0;
    d::MapSelection[kSelectionClassButton] = 0;
    // The refusal box plays the refusal sound itself.
    if (why != UnitRefusal::kNone)
      ShowRowRefusal(why);
    else
      PlayOrderSound(refused ? kSoundRefused : kSoundAccepted);
    return;
  }
  for (int32_t s = 0; s < 4; ++s) {
    const int32_t sprite = kFirstCategorySprite + s;
    int32_t w = 0, h = 0;
    if (ProductionHooks().spriteSize) ProductionHooks().spriteSize(sprite, w, h);
    const int32_t sx = 180 + 80 * s;
    if (w > 0 && h > 0 && InsideOrderBox(x, y, sx, sx + w - 1, 10, 10 + h - 1)) {
      for (int32_t other = 0; other < 4; ++other)
        if (ProductionHooks().tintSprite)
          ProductionHooks().tintSprite(kFirstCategorySprite + other, other == s ? 125 : 255, 255, other == s ? 125 : 255);
      sel.dialogFlagA = sel.dialogFlagB = sel.dialogFlagC = 1;
      sel.dialogListStart = s;
      sel.dialogFlagA = ListCount(s) - 3;
      Refill();
      PlayOrderSound(kSoundAccepted);
      return;
    }
  }
  const int32_t count = ListCount(sel.dialogListStart);
  if (InsideOrderBox(x, y, 42, 144, 35, 52)) {
    if (sel.dialogFlagA < count - 3) ++sel.dialogFlagA;
    Refill();
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (InsideOrderBox(x, y, 44, 144, 462, 480)) {
    if (sel.dialogFlagA > 1) --sel.dialogFlagA;
    Refill();
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (InsideOrderBox(x, y, 188, 288, 35, 52)) {
    if (sel.dialogFlagB > 1) --sel.dialogFlagB;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (InsideOrderBox(x, y, 194, 294, 461, 480)) {
    if (sel.dialogFlagB < 1000) ++sel.dialogFlagB;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (InsideOrderBox(x, y, 394, 494, 36, 52)) {
    if (sel.dialogFlagC > 2) sel.dialogFlagC -= 2;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (InsideOrderBox(x, y, 393, 493, 461, 480)) {
    if (sel.dialogFlagC < 999) sel.dialogFlagC += 2;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (InsideOrderBox(x, y, 400, 550, 550, 580)) {
    GiveBackPending(n);
    sel.dialogProvince = sel.dialogCity = sel.dialogBuilding = -1;
    sel.dialogListStart = 0;
    sel.dialogFlagA = sel.dialogFlagB = sel.dialogFlagC = 1;
    sel.dialogLoad = sel.dialogUnits = 0;
    if (ProductionHooks().setMapInput) ProductionHooks().setMapInput(true);
    d::WindowMode = 0;
    d::MapSelection[kSelectionClassButton] = 1;
    if (Map().highlightUnitClassButton) Map().highlightUnitClassButton(1);
    d::MapSelection[kSelectionProvince] = -1;
    d::MapSelection[kSelectionSlotOrCity] = -1;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (d::PhaseCode == 13 && InsideOrderBox(x, y, 50, 200, 550, 580) && sel.dialogAmount >= 1 && IsType(sel.dialogUnitType) &&
      ProductionIsMajor(n)) {
    int32_t queueRow = -1;
    for (int32_t r = 0; r < d::kProductionQueueSize && queueRow < 0; ++r)
      if (d::ProductionQueue[r].numbers <= 0) queueRow = r;
    int32_t record = -1;
    for (int32_t r = 0; r < d::kProductionOrderCount && record < 0; ++r)
      if (d::NationOrderTable[n].production[r].count < 1) record = r;
    if (queueRow < 0 || record < 0) {
      ShowOrderRefusal("All production orders are used !", "Kein Baubefehl mehr frei !");
      return;
    }
    const int32_t t = sel.dialogUnitType;
    d::ProductionOrder& o = d::NationOrderTable[n].production[record];
    o.city = sel.dialogCity;
    o.building = sel.dialogBuilding;
    o.unitType = t;
    o.count = sel.dialogAmount;
    o.costPP = o.count * UnitPriceAt(t, sel.animationValue);
    o.orderNumber = ++d::OrderCounter;
    d::ProductionQueue[queueRow] = d::ProductionEntry{n, t, o.count, sel.dialogCity,
                                                      d::UnitTypeTable[t].buildTimeWeeks + 3};
    FactoryLoad factory = WindowFactory();
    AddOrderToFactory(factory, t, o.count);
    sel.dialogLoad = factory.value;
    sel.dialogUnits = factory.units;
    sel.dialogAmount = 0;
    sel.dialogUnitType = -1;
    PlayOrderSound(kSoundAccepted);
  }
}

void UndoProductionOrder(int32_t n, int32_t i) {
  if (!ProductionIsMajor(n) || i < 0 || i >= d::kProductionOrderCount) return;
  d::ProductionOrder& o = d::NationOrderTable[n].production[i];
  if (IsType(o.unitType)) {
    const int32_t weeks = d::UnitTypeTable[o.unitType].buildTimeWeeks + 3;
    for (d::ProductionEntry& row : d::ProductionQueue) {
      if (row.city == o.city && row.nation == n && row.numbers == o.count && row.unitType == o.unitType &&
          row.weeks == weeks) {
        row = d::ProductionEntry{-1, -1, 0, -1, -1};
        break;
      }
    }
    if (o.count > 0) {
      d::UnitTypeTable[o.unitType].productionCounter -= o.count;
      d::StockTable[n].pp += o.costPP;
      RebuildTitleLine();
    }
  }
  o = d::ProductionOrder{-1, -1, -1, 0, 0, 0};
}

void SortProductionQueueByFullWalk() {
  const SortKeys keys = CollectSortKeys();
  int32_t front = 0;
  for (int32_t weeks = 0; weeks <= keys.maxWeeks; ++weeks)
    for (int32_t category = 0; category <= 11; ++category)
      for (int32_t count = 10; count >= 1; --count)
        for (int32_t city : keys.cities)
          for (int32_t r = front; r < d::kProductionQueueSize; ++r) {
            const d::ProductionEntry& row = d::ProductionQueue[r];
            if (row.weeks == weeks && RowCategory(row) == category && row.numbers == count && row.city == city)
              std::swap(d::ProductionQueue[front++], d::ProductionQueue[r]);
          }
}

void SortProductionQueue() {
  // The same swaps as the walk over every key combination, visiting only the
  // keys that occur in the queue (at most one per row). Each key's scan starts
  // at the front position and swaps its rows there in row order, exactly as
  // the walk would.
  const SortKeys keys = CollectSortKeys();
  std::array<int32_t, d::kCityCount> cityRank;
  cityRank.fill(-1);
  for (size_t i = 0; i < keys.cities.size(); ++i) cityRank[keys.cities[i]] = static_cast<int32_t>(i);
  struct Key {
    int32_t weeks, category, countRank, cityRank;
    auto operator<=>(const Key&) const = default;
  };
  std::vector<Key> present;
  for (const d::ProductionEntry& row : d::ProductionQueue) {
    const int32_t category = RowCategory(row);
    if (row.weeks < 0 || row.weeks > keys.maxWeeks || category < 0 || category > 11 || row.numbers < 1 ||
        row.numbers > 10 || row.city < 0 || row.city >= d::kCityCount || cityRank[row.city] < 0)
      continue;
    present.push_back(Key{row.weeks, category, 10 - row.numbers, cityRank[row.city]});
  }
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  int32_t front = 0;
  for (const Key& key : present) {
    const int32_t count = 10 - key.countRank;
    const int32_t city = keys.cities[key.cityRank];
    for (int32_t r = front; r < d::kProductionQueueSize; ++r) {
      const d::ProductionEntry& row = d::ProductionQueue[r];
      if (row.weeks == key.weeks && RowCategory(row) == key.category && row.numbers == count && row.city == city)
        std::swap(d::ProductionQueue[front++], d::ProductionQueue[r]);
    }
  }
}

}  // namespace game::flow
