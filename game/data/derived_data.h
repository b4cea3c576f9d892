#pragma once
#include <cstdint>

// Values computed, not loaded, when a new game has read its scenario state,
// unit categories and map file.
namespace game::data {

// Copied from the chosen scenario's productionOneTurn when a new game is set up.
extern uint8_t ProductionOneTurn;

// Completes a new game (not called for a loaded game, whose savegame carries
// these values): nations in the game, the cities of each province, province
// values from their cities, the majors' city values, months of control, the
// stacks' start values, the PP stocks (income less upkeep), over-long
// production (when ProductionOneTurn is 1), the computer player's per-game
// learning values and the repair of the link types against the terrain and
// ports.
void DeriveScenarioData();

// Frees every production entry with more than 40 weeks left.
void RemoveLongProduction();

}  // namespace game::data
