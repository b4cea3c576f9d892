#pragma once
#include <cstdint>

// Which of its 100 learned weight sets a computer nation plays with: the
// fitness band, the fitness-proportional draw, the monthly keep-or-change
// decision and the review that moves a set's fitness by results.
namespace game::ai {

struct WeightSetBand {
  int32_t lower = 0;
  int32_t upper = 0;
};

// Tries of the band search and the number of sets it wants in the band.
constexpr int32_t kBandSearchTries = 10000;
constexpr int32_t kBandWantedSets = 33;

// True when the turn date is the start date of the running scenario.
bool AtScenarioStartDate();
// The aggressiveness filter of set s for the nation with the war flag.
bool WeightSetPassesFilter(int32_t nation, int32_t weightSet, uint8_t war);

// The band (lower, upper) of fitness values to draw from; also written into
// SharedScratch.words 0 and 1. A nation outside 0-9 gives (0, 0).
WeightSetBand ComputeFitnessBand(int32_t nation, uint8_t war);
// A set drawn in proportion to its fitness among the band's qualifying sets;
// re-makes the weakest set when they sum to nothing. 0 when none qualifies.
int32_t PickWeightSet(int32_t nation, int32_t lower, int32_t upper, uint8_t war);
// 1 when the nation has the upper hand in its wars.
uint8_t HasWarAdvantage(int32_t nation);
// Keeps the current set or picks and loads another one.
void DecideWeightSetChange(int32_t nation);
// Mode 0 monthly review, 1 success, 2 failure; other modes count as 0.
void ReviewWeightSet(int32_t nation, int32_t mode);

}  // namespace game::ai
