#pragma once
#include <cstdint>

// The scenario-state file: provinces with holders, terrain and weather, the
// paths between provinces, cities and their first building, production in
// progress, stocks, research, leanings, relations and the units on the map.
namespace game::data {

// Reads the file (a game path) with XmlMode 3. The nation selection "pl" and
// the row become -1 and the production entry 0; the other selections and the
// collected unit values stay from the last load. With noUnits 1 the units
// are read but none is placed (the production entries of "prodUnits" are
// still read). Returns the result of ParseXmlFile.
int32_t LoadScenarioState(const char* file, uint8_t noUnits);

// The same selections as LoadScenarioState sets, for documents parsed from
// memory with XmlMode 3.
void BeginScenarioState(uint8_t noUnits);

// The state reader's router for one attribute (XmlMode 3). value is writable
// and holds at least 3 bytes.
void DispatchStateAttribute(const char* name, char* value);

}  // namespace game::data
