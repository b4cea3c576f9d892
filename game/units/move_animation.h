#pragma once
#include <cstdint>

// A started stack move carried out: the moving objects glide along the path
// frame by frame (ships sideways, submarines diving and surfacing, aircraft
// climbing and landing, the world map wrapping east-west), the units enter
// their new slot on arrival (merged or in a free slot, off and onto carriers,
// with their attack order and cargo, taking an undefended enemy province or an
// unheld sea zone), and a move row of the orders is undone.
namespace game::units {

// One frame of the running move: the objects, the way point, the speed, the
// distance left and the unit type; returns the new distance left (0 once the
// units arrived and FinishUnitMove ran). The way point and the end point
// follow the world map's seam in SelectionState. A plate that does not exist: 0.
float AnimateUnitMove(int32_t plate, int32_t model, int32_t second, float waypointX, float waypointY,
                      float waypointZ, float speed, float distance, int32_t unitType);

// Puts the moving units into their target slot (back into their own one when
// the target is no valid place), the objects standing at (x, y, z), and clears
// the move fields. No unit limit is tested here.
void FinishUnitMove(int32_t plate, int32_t model, int32_t second, float x, float y, float z);

// Cancels move row `row` of `nation`: the oil goes back, the row is cleared
// and the units return to their source slot. The order number is not used.
// A nation outside 0-9 or a row outside 0-249 changes nothing; a row whose
// count is outside 1-10 or whose places are not valid is only cleared.
void UndoMoveOrder(int32_t nation, int32_t orderNumber, int32_t row);

}  // namespace game::units
