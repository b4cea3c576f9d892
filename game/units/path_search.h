#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The province path search: a breadth-first flood over the province links,
// wave by wave, for one nation and movement type. Every search rewrites the
// scratch fields of all 160 provinces (state, the air, land and sea costs and
// the step number); callers read them right after the call. Costs are those of
// the breadth-first tree (fewest steps, then the lowest-numbered predecessor),
// not minimal ones. A cost below -10 counts as unreached.
namespace game::units {

// Scratch states of ProvinceRecord::searchState.
enum PathState : int32_t {
  kPathUntouched = 0,
  kPathExpanded = 1,
  kPathFrontier = 2,
  kPathReachedNow = 3,
  kPathGoal = 100,
  kPathBlocked = -1,
};
constexpr float kPathUnreached = -30000.0f;

// The goal's step number after a search that stopped at its goal, else the
// result of the last search.
extern int32_t LastPathSteps;

// Floods from `start` through waves 0..range (at most range + 1 steps) for
// `nation` moving as `movementType` ("Foot", "Horse", "Mech", "Mot"; "Ship",
// "Sub", "Sea"; "Air"; fewer than two characters searches as "Air"; any other
// text reaches nothing). withWeather 1 adds the weather times. With stopAtGoal
// 1 and a goal 0-159: the goal's cost in the mover's field, truncated, or -1
// when not reached. Otherwise range + 1. A start outside 0-159 resets the
// scratch fields and reaches nothing. The flood ends early once no frontier
// is left, so any range costs at most as many waves as the map needs.
int32_t FindProvincePath(int32_t start, int32_t goal, int32_t range, int32_t nation, const char* movementType,
                         uint8_t withWeather, uint8_t stopAtGoal);

// One province of a wave (step = wave index + 1): 1 when the goal was reached
// from it (its later links are then not visited).
uint8_t ExpandPathFrontier(int32_t province, int32_t step, int32_t nation, const char* movementType,
                           uint8_t stopAtGoal, uint8_t withWeather, int32_t start, int32_t goal);

// 1 when the controlling province of link `link` of `province` bars the mover
// (then the neighbour is marked blocked and, when its air cost is 0 or less,
// that cost takes the step number). "Air" and "Sub" are never barred.
uint8_t IsLinkBlockedByControl(int32_t province, int32_t link, int32_t neighbour, int32_t nation, uint8_t stopAtGoal,
                               const char* movementType, int32_t step);

// Terrain time of the province for the movement type, plus its weather time
// with withWeather 1. "Ship" and "Sea" read the ship column. 0 for another
// text, a province outside 0-159 or off the map, or a terrain or weather row
// outside its table.
float GetTerrainMoveCost(int32_t province, const char* movementType, uint8_t withWeather);

// The default movement sound of a unit type (13-27, 0 none).
int32_t GetMovementSoundNumber(int32_t unitType);

// What a search left on one province's scratch fields.
struct FloodScratch {
  int32_t province;
  int32_t state;
  float costAir, costLand, costSea;
  int32_t steps;
};

// Appends to `out` the provinces the last FindProvincePath may have written
// (every other one is as a reset leaves it), in ascending order.
void KeepFloodScratch(std::vector<FloodScratch>& out);

// Lays a kept search down again: the scratch fields reset, then the kept
// provinces as the search left them.
void LayFloodScratch(const FloodScratch* kept, size_t count);

// A float truncated toward zero, held inside the int32 range.
int32_t TruncateCost(float value);

}  // namespace game::units
