#pragma once
#include <cstdint>

// The monthly income of production points (PP) and oil, and the upkeep of
// the units.
namespace game::data {

// Set in a game of computer players only: computer nations then earn PP
// without the strength factor.
extern uint8_t ComputerOnlyGame;

// The month's PP income of a nation (0 or more): the values of the land
// provinces on the map that it holds, less the convoy losses of its routes
// cut by enemy majors' warships, times 0 for a neutral nation and, for a
// computer nation outside a ComputerOnlyGame, (ComputerStrength + 50) / 100.
// 0 for a nation outside 0-39.
int32_t ComputeIncomePP(int32_t nation);
// The month's oil income: 50 plus the oil of the buildings of its placed
// cities, times (ComputerStrength + 50) / 100 for a computer nation. 0 for a
// nation outside 0-39.
int32_t ComputeOilIncome(int32_t nation);
// The month's upkeep of the nation's stacks on the map, rounded up to whole
// PP. 0 for a nation outside 0-39.
int32_t ComputeMaintenanceCost(int32_t nation);
// Every major 0-9 in order pays its upkeep from its PP, down to 0 at most.
void PayMaintenance();

}  // namespace game::data
