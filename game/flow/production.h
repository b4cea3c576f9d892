#pragma once
#include <cstdint>
#include <string>

// The production window of order phase 13 (WindowMode 1002): the unit types
// a factory can build, the pending units of an order with their price and the
// factory's capacity, the order and its ProductionQueue row; the undo of one
// production order and the monthly ordering of ProductionQueue.
namespace game::flow {

constexpr int32_t kProductionWindowMode = 1002;
constexpr int32_t kMaxPendingUnits = 10;
constexpr int32_t kMinimumUnitPrice = 3;

// The four unit types shown (-1 empty), per type whether the open factory may
// build it and whether it is on screen, and the counts of buildable types
// overall and per list (land, air, ships).
extern int32_t UnitListRows[4];
extern uint8_t Buildable[250];
extern uint8_t ShownInList[250];
extern int32_t BuildableCount;
extern int32_t BuildableListCounts[3];

// A factory's price factor as a divisor: 0 or below (bad data) counts as 1.
float PriceDivisor(float factor);
// Price of one unit of the type at a factory of that price factor: nearest whole PP, at least 3.
int32_t UnitPriceAt(int32_t unitType, float factor);

// The research years whose unit types the window's list walks: a type of
// another year is never shown and so never ordered.
constexpr int32_t kFirstListedYear = 1936;
constexpr int32_t kLastListedYear = 1950;

// Why the window refuses a click on a unit row, in the order the rules of
// one more unit are checked.
enum class UnitRefusal { kNone, kNothingToTakeBack, kOrderFull, kNotEnoughPP, kNoUnitCapacity, kNoPriceCapacity };
// The refusal box's text ("" for kNone), English or German.
const char* UnitRefusalText(UnitRefusal why, bool german);

// A factory as the window weighs an order there: its capacity per turn
// (4 x maxUnits units and 4 x maxPrice PP), its price factor, and the units
// and their value at that factor already in ProductionQueue at the city.
struct FactoryLoad {
  int32_t capacityUnits = 0;
  int32_t capacityPrice = 0;
  float priceFactor = 1.0f;
  int32_t units = 0;
  int32_t value = 0;
};
// The factory (building 0) of the city as the window opens it: every
// ProductionQueue row of the city, of any nation, counts.
FactoryLoad FactoryLoadOf(int32_t city);
// Value of count units of the type at a factory of that price factor:
// nearest(count x CostsPP / factor), without the minimum price of one unit.
int32_t ProductionValue(int32_t count, int32_t unitType, float factor);
// Whether one more unit of the type may join a pending order of `pending`
// units at the factory, with `stock` PP at hand.
UnitRefusal RefuseOneMoreUnit(const FactoryLoad& factory, int32_t unitType, int32_t pending, int32_t stock);
// The first refusal met when count units are added one by one, each paid at
// once from the stock, as the window takes them.
UnitRefusal RefuseUnits(const FactoryLoad& factory, int32_t unitType, int32_t count, int32_t stock);
// An order of count units taken: the factory's queued units and value grow.
void AddOrderToFactory(FactoryLoad& factory, int32_t unitType, int32_t count);

// A production order as the dialog could have made it for the nation: 1 to 10
// units of a type that the factory (building 0) of a city the nation has held
// for 6 months may build for it and that its list shows, the city reached by
// the factory selection's walk over its province. Empty when it could, with
// its cost (count x the unit price there); else why not, and cost 0. The
// stock and the factory's capacity are weighed by RefuseUnits.
std::string CheckProductionOrder(int32_t nation, int32_t city, int32_t building, int32_t unitType, int32_t count,
                                 int32_t& cost);
int32_t CheckFactorySelection(int32_t object, int32_t province);
void OpenProductionDialog(int32_t nation);
void DrawProductionDialog(int32_t nation);
void HandleProductionClick(int32_t x, int32_t y, int32_t nation, int32_t clickKind);
void FillProductionList(int32_t category, int32_t x, int32_t y, int32_t start);
// 1 when the type passes the list filter of dialogListStart.
int32_t IsUnitInProductionCategory(int32_t unitType);
void UndoProductionOrder(int32_t nation, int32_t order);
void SortProductionQueue();
// The ordering as a walk over every key combination and every row, for comparison.
void SortProductionQueueByFullWalk();

}  // namespace game::flow
