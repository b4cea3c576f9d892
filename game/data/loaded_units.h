#pragma once
#include <cstdint>

// The units that a scenario starts with, put into the tables: stacks into
// their province's slots, units still being built into the production queue,
// stacks onto their carriers.
namespace game::data {

// carriedBy values of a stack waiting for a carrier of that category.
constexpr int32_t kWaitingForTransport = -30000;
constexpr int32_t kWaitingForCarrier = -30001;

// Whether a stack of nation `column` may ride on or be protected by one of
// nation `row`. Between two majors the relation table decides (value 1);
// the table has no rows for minor nations, so a pair with a minor is allied
// when it is one nation or when both belong to the same side (SideTable
// member 1 or 2). False for a nation outside 0-39.
bool NationsAllied(int32_t row, int32_t column);
// Whether nation `row` is at war with nation `column`. Between two majors the
// relation table decides (value 2); a pair with a minor is at war when both
// belong to a side and the sides differ. False for a nation outside 0-39 (no
// holder is neither allied nor at war).
bool NationsAtWar(int32_t row, int32_t column);

// One unit row of the scenario state. A unit type below 0 is chosen from the
// category for the nation (a minor takes its supplying major's types); a
// type that cannot be found, or one outside 0-249, becomes 0. With weeks 1 or
// more the unit goes into the first free production entry (city = the
// province) and 15 is returned; otherwise it becomes a stack in the first
// free side-0 slot of the province, boards an allied carrier of category
// loadedIn in an earlier slot (or waits for a "Transport"/"CV"), and, being a
// carrier itself, picks up the earlier stacks that wait for its category.
// Returns the slot. A province outside 0-159, a nation outside 0-39, a full
// slot row or a full production queue is reported and nothing is stored;
// the result is then -1. experience, moral, supply, order, entranchement,
// damage and the last argument are not stored.
int32_t AddLoadedUnit(const char* category, int32_t unitType, int32_t nation, int32_t numbers,
                      const char* loadedIn, int32_t province, int32_t experience, int32_t weeks, int32_t moral,
                      int32_t supply, int32_t order, int32_t entranchement, int32_t damage, int32_t targetProv,
                      int32_t unused);

// The unit type of combatType `kind` that major nation 0-9 has at the current
// turn date, a unit with `weeks` of production left counting as ready that
// much earlier: the newest (newest = 1) or the earliest, the first in the
// table on equal dates. Ship kinds take the types of every nation. -1 when
// none fits or the nation is not a major.
int32_t FindUnitTypeForNation(int32_t nation, const char* kind, int32_t weeks, uint8_t newest);

}  // namespace game::data
