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

// A production order as the dialog could have made it for the nation: 1 to 10
// units of a type that the factory (building 0) of a city the nation has held
// for 6 months may build for it. Empty when it could, with its cost (count x
// the unit price there); else why not, and cost 0.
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
