#pragma once
#include <cstdint>
#include <string>

// Shared set-up of the scenario-state, map and turn-rule tests.
namespace statetest {

// Zeroes the tables of a running game (provinces, slots, links, cities,
// production, stocks, research, sides, relations, nations, unit types,
// buildings, terrain), the turn values and the map scene.
void ClearGameTables();

// Parses an XML document from memory as the scenario state (noUnits as
// given) or as the map file (factors 15, 15, 0, 0, 1000: world x is the
// file's x, world z is 1000 - the file's z).
int32_t ParseState(const std::string& xml, uint8_t noUnits = 0);
int32_t ParseMap(const std::string& xml);

// Links of a province whose distance is 1 or more.
int LinksInUse(int32_t province);

}  // namespace statetest
