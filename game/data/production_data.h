#pragma once
#include <cstdint>

#include "game/data/tables.h"

// Balancing routines over the production of a year: the production-data
// file, the research costs it gives, unit-price estimates and the value of
// holding provinces. Nothing in the game calls them; they are kept so that
// the data model stays whole.
namespace game::data {

// The category codes of the production-data file's fourteen counts per nation, in file order.
constexpr int32_t kProductionDataCategories[14] = {1, 2, 0, 13, 3, 4, 14, 15, 5, 6, 7, 8, 9, 10};
// Counts above this are refused as impossible.
constexpr int32_t kProductionDataMaxCount = 1000000;

constexpr int32_t kProductionDataRead = 0;
constexpr int32_t kProductionDataMissing = 1;
constexpr int32_t kProductionDataMalformed = 2;  // nothing changed

// Each major nation's production value from the last ReadProductionData.
extern float ProductionValues[kMajorCount];

// Reads the text file DataFolder + the scenario's folder + "ProductionDatas.dat"
// (ScenarioIndex's row), one value a line: a label, the year; then per major
// nation 0-9 a label and fourteen pairs of a label and a count, for the
// categories of kProductionDataCategories. Each count adds
// AverageTypeCost(year, nation, category, count) to the nation's production
// value; the value is multiplied by 1.25 (an Axis nation's, SideTable member
// 1, after 1942 by 1.17 and after 1943 by 1.34 as well), plus 1. A
// twenty-fourth of it is spread over the nation's provinces on the map (its
// nationality, or its holder when the nationality is below 0) by the victory
// points of their cities: each one's value = the rounded sum over its cities
// of vp x share / the nation's summed vp (0 when that sum is 0). Then
// ResearchCostFromProduction(the summed province values, nation). A short
// file, or a count below 0 or above kProductionDataMaxCount, is reported and
// changes nothing.
int32_t ReadProductionData();

// Each research class's costsFactor = the summed CostsPP of the nation's unit
// types and of the building types of that class that the class has not yet
// reached, then costsFactor x 0.1 x production / the mean of the classes'
// non-zero sums, plus 1, truncated (1 when every sum is 0). A nation outside
// 0-9 changes nothing.
void ResearchCostFromProduction(float production, int32_t nation);

// count x the mean CostsPP (for category 2 its square root x 2.5; a cost
// below 0 counts as 0) of the unit types of the nation or of no nation (-1)
// in the category whose researchLevel is the year, then each earlier year:
// categories 1, 2 and 13 down to 1936, the others until the first earlier
// year at which the running sum is above 0. 0 when no type is found.
float AverageTypeCost(int32_t year, int32_t nation, int32_t category, int32_t count);

// The mean, over terrain rows 1-9 and the five weather rows weighted by their
// unitPriceCalcWeight, of the attack and defence modifiers (their average)
// that the unit type's unitClass uses: 30-49 air, 10-19 artillery, 1 and 6
// foot, 3 horse, 0, 2, 4 and 5 light foot, 20-22 and 24 mech, 23 and 25 mot,
// 50-54 and 57 sea, 55 and 56 sub. 0 for another class, a type outside
// 0-249 or a weight sum of 0.
float EstimateUnitPrice(int32_t unitType);
// The same mean of the movement time of the type's movement code (0 foot,
// 1 horse, 2 ship, 3 mot, 4 mech, 5 air, 6 sub).
float EstimateUnitPriceMoving(int32_t unitType);

// Months held times victory points, per major nation and year 1939-1945.
constexpr int32_t kHoldingFirstYear = 1939;
constexpr int32_t kHoldingYears = 7;
extern int64_t HoldingValueTable[kMajorCount][kHoldingYears];

// Adds, for the province's holder (a major nation) and each year 1939-1945,
// the months of that year inside the running scenario's run (start month to
// end month) times the summed vp of the province's cities.
void EstimateHoldingValue(int32_t province);

// The per-month value of each nation and year: HoldingValueTable / the months
// of that year in the run (0 for a year outside it). The game keeps none.
struct HoldingRatios {
  float perMonth[kMajorCount][kHoldingYears];
};
HoldingRatios SumHoldingValues();

// Months of the year inside the running scenario's run.
int32_t MonthsOfRunInYear(int32_t year);

}  // namespace game::data
