#pragma once
#include <cstdint>

#include "game/data/tables.h"

// Moving stack records between unit slots, the cargo of carriers following
// them, and settling a province's slots: packed into the lowest slots, stacks
// of one kind merged up to 10 units, entering stacks of an empty sea zone made
// its holder's, and stray land units at sea put on a carrier.
namespace game::units {

// Copies the stack of one slot to another. full 1 copies the objects, counts
// and the order; the flags, carrier slot and nation always. Within one
// province side a carrier's cargo follows it (the load is rebuilt); elsewhere
// the destination's load is 0. clear 1 empties the source (carried-by 0,
// origin and target -1) and hands its damage over. Any index out of range:
// nothing.
void CopyUnitSlot(int32_t sourceProvince, int32_t sourceSide, int32_t sourceSlot, int32_t destProvince,
                  int32_t destSide, int32_t destSlot, uint8_t clear, uint8_t full);

// Moves the cargo of carrier B onto carrier A as far as A's room allows (the
// highest slots first when not all fits). Cargo of weight 0 needs no room;
// other cargo moves nothing while the room is below 0.
void TransferCarrierCargo(int32_t provinceA, int32_t sideA, int32_t slotA, int32_t provinceB, int32_t sideB,
                          int32_t slotB);

// Moves `units` units of a cargo stack onto carrier A: merged into a cargo
// stack of its kind there or into A's first free slot; in a land province the
// units are unloaded (and a move row with the current order number and carrier
// slot -10000 is added to PlayerNation's orders). oldCarrierSlot is the slot
// (of the cargo's province and side) that carried it. Fewer than 1 unit, or an
// index out of range: nothing.
void TransferCargoStack(int32_t carrierProvince, int32_t carrierSide, int32_t carrierSlot, int32_t cargoProvince,
                        int32_t cargoSide, int32_t cargoSlot, int32_t units, int32_t oldCarrierSlot);

// A stack's count at the turn's start lowered by `units` that left it, never
// below 0 (a stack that took units in during the turn may give away more
// than it started with). The one rule for every move, split and merge that
// takes units from a stack, on every machine of a game.
void LowerStartNumbers(game::data::UnitSlot& stack, int32_t units);

// Settles a province's two sides. refresh 1 also refits, deletes and
// retextures the engine objects; refresh 0 changes the tables only.
void UpdateProvinceOccupation(int32_t province, int32_t refresh);

}  // namespace game::units
