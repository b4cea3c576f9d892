#pragma once
#include <cstdint>

#include "game/units/unit_services.h"

// Starting the move of a stack towards a target province: the farthest
// province of its path that it can reach now, the passage, harbour, carrier,
// unit-limit and oil rules, the moving objects, the end point and the first
// way point, the move sound, the camera and the move row. The stack's record
// does not change here; the move runs frame by frame in move_animation.h and
// puts the units into their new slot on arrival.
namespace game::units {

constexpr int32_t kMovePathLength = 30;
constexpr float AirFlightHeight = kAirFlightHeight;

// The provinces of the running move: index 0 the start, then one a step, -1
// after the end.
extern int32_t MovePath[kMovePathLength];
// Index into MovePath of the province the moving objects head for (1 once a path is found).
extern int32_t MovePathIndex;
// Steps of the path found (1 for a direct link).
extern int32_t MovePathSteps;
// Link (0-11) of the province being left towards the next one; -1 none.
extern int32_t MoveLinkIndex;
// Way point (0-2) of that link the objects head for; 3 when its way points are not used.
extern int32_t MoveWaypointIndex;

// The farthest province of the path from `start` towards `goal` that the stack
// (start, side, slot) of `unitType` can reach now, the goal itself when it is
// reached, or -1; fills the move path globals. A start equal to the goal, or
// either outside 0-159, gives the goal. A goal the search did not reach counts
// only when the link into it from the province before is open to the mover.
// Unit type, side or slot out of range: -1.
int32_t GetNextPathStep(int32_t start, int32_t goal, int32_t unitType, int32_t side, int32_t slot);

// The province n steps back from `province` along MovePath (by the province's
// cost of the last search for the type's movement class), or -1 when that lies
// before the start, beyond the path or off the map.
int32_t GetPathStepBack(int32_t unitType, int32_t province, int32_t n);

// Starts the move of `count` units of the stack (province, side, slot) towards
// `target`; 1 when it started, 0 when refused. carrierSide and carrierSlot name
// a carrier in the target to board (-1 none); record 1 writes a move row of
// `nation` with a new order number; keepTarget 1 lets the units carry their
// stack's attack order. Every place, count, carrier place and (with record)
// the nation is checked first, since peers replay moves with their own values.
uint8_t MoveStackAlongPath(int32_t nation, int32_t province, int32_t side, int32_t slot, int32_t count,
                           int32_t target, int32_t carrierSide, int32_t carrierSlot, uint8_t record,
                           uint8_t keepTarget);

// Shared by the mover and the move animation.
namespace move_detail {
bool OnMap(int32_t province);
bool IsSeaZone(int32_t province);
bool ValidType(int32_t unitType);
bool IsAircraftClass(int32_t unitType);  // UnitClass 30-49
bool IsNavalType(int32_t unitType);      // category code 5-12
// The truncated cost of the last search in the field of a movement class
// (land classes land, ship and submarine sea, air air, others 0).
int32_t ClassCost(int32_t province, int32_t movementCode);
// The first link of `from` in use towards `to`; -1 none.
int32_t FindLink(int32_t from, int32_t to);
// 1 when the holders are at war (the one rule for any two values naming a nation).
bool AtWar(int32_t a, int32_t b);
bool WorldMap();
}  // namespace move_detail

}  // namespace game::units
