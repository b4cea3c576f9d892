#pragma once
#include <cstdint>

// Handing units to an ally and a conquered province to the ally whose troops
// hold it (order phase 10), as an order or at once.
namespace game::flow {

// Hands count units (at most the stack's) of the giver's stack (province,
// side, slot) to the province's holder, who must be on the giver's side.
void TransferUnits(int32_t province, int32_t side, int32_t slot, int32_t giver, int32_t count, int32_t asOrder);
// Hands the city's province to the one foreign major whose land units stand
// in it; 1 when done or recorded.
int32_t TransferProvince(int32_t city, int32_t asOrder);
// A phase-10 map click: unit selection, transfer orders, or the diplomacy
// window for a foreign city. 1 when used for a selection or an order.
int32_t HandleTransferOrderInput(int32_t clickKind, int32_t object, int32_t province, int32_t side,
                                 int32_t slotOrCity);

}  // namespace game::flow
