#pragma once
#include <cstdint>

// Where a stack's objects stand in its province: in a harbour, on its carrier,
// or on a cell of a 9 x 9 grid around the province's centre (or the attackers'
// point), the cells taken in a spiral from the centre outward; and settling a
// plate on suitable ground, free of other objects.
namespace game::units {

// The order number (1-81) of each grid cell, rows top to bottom, columns left
// to right. Cell (r, c) lies at centre x + (r - 4) x spacing x, centre z +
// (c - 4) x spacing z. Only the numbers 1-49 are used.
extern const int32_t kPlacementGrid[9][9];

bool IsNavalCategory(const char* category);
bool IsAircraftCategory(const char* category);

// The point of the stack in slot (province, side, slot) for a category and
// count, carried by the carrier slot (-1 none), in SharedScratch.position. An
// order number below 1 takes the centre cell. A place out of range gives (0, 0, 0).
void PlaceUnitModel(int32_t province, int32_t side, int32_t slot, const char* category, int32_t count,
                    int32_t carrierSlot);

// 1 when a stack of the category may stand at (x, z): ships on water, others
// on dry ground (a carried stack anywhere).
uint8_t IsPlacementCellSuitable(float x, float z, int32_t province, const char* category, int32_t carrierSlot);

// Settles a plate where it stands: a flying aircraft hovers AirFlightHeight
// above the ground; a ship must float and a land unit stand dry, else the
// plate is moved aside up to 48 times and goes back when no place is good.
// Returns the plate's lift; the final point is in SharedScratch.position.
float SettleUnitObjectOnGround(int32_t province, int32_t unitType, int32_t object, int32_t nation, int32_t count);

// Settles the plate and then moves it aside while it stands too near the map
// edge or another object, at most 48 times (then it stays where settling put
// it). The final point is in SharedScratch.position. Nothing for a missing object.
void PlaceUnitObject(int32_t object, float x, float y, float z, int32_t province, int32_t unitType, int32_t count,
                     int32_t nation);

}  // namespace game::units
