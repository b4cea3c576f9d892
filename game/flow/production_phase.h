#pragma once
#include <cstdint>

// Phase 59: the production orders of every nation become entries of
// ProductionQueue, and the queue advances by one month. Finished units join a
// stack of their type in the factory's province or form a new stack there;
// with no room they wait in the queue for the next month.
namespace game::flow {

// Remote calls of the host: the production phase, one purchase.
constexpr int32_t kRemoteProductionPhase = 121;
constexpr int32_t kRemoteBuyUnits = 122;
// Units a stack holds at most.
constexpr int32_t kMaxStackUnits = 10;

// The phase in one call: the orders, the queue's month, PhaseCode + 1.
void RunProductionPhase();
// Every nation's production orders, in nation and record order. Records whose
// city, building or unit type are out of range are skipped.
void ExecuteProductionOrders();
// One purchase: a free queue entry for count units of the type at the city,
// paid with cost. Nothing happens for a type that cannot be bought, a cost
// above the nation's PP stock, or a full queue. Also the handler of the
// host's purchase record.
void BuyUnits(int32_t nation, int32_t count, int32_t building, int32_t city, int32_t unitType, int32_t cost,
              int32_t orderedCount);
// One month of the queue.
void AdvanceProductionQueue();
// Each major's PP grows by the value of every province it holds on the map.
void AddProvinceValueIncome();
// The city's building is a factory: an object, a size and a type of
// production kind 1 to 5.
bool IsFactoryCity(int32_t city);

}  // namespace game::flow
