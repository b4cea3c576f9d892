#pragma once
#include <cstdint>

// Strength estimates of the computer player: sums of the planning nation's
// learned unit-type ratings times unit counts, adjusted for terrain, weather
// and fortifications, scaled by a random 75-125 %. The estimators write
// their results into PlannerStrengthTable (planner.h) and return them.
namespace game::ai {

// Counters of the last attacking-strength estimate, read by the offensives.
extern int32_t MobileLandCount;   // units moving on foot, horse, mot or mech
extern int32_t FootLandCount;     // of them class 0-9
extern int32_t CarrierAirStrike;  // strategicAttack x count of the air units counted

// A rated value adjusted for the province's city fortification (defending),
// terrain and weather (the current one, or the next turn's), with a random
// 75-125 %. A value that a modifier applies to moves by at least 1 in the
// modifier's direction. Province or type out of range: the value unchanged.
int32_t AdjustCombatValue(int32_t value, int32_t province, int32_t unitType, int32_t attacking,
                          int32_t currentWeatherOnly);
// What the nation and its allies can bring against the province (naval:
// ships and aircraft; carrier: carrier-borne air); also the land share.
int32_t EstimateAttackStrength(int32_t nation, int32_t province, int32_t naval, int32_t carrierAir);
// The holder's side at the province as the nation rates it.
int32_t EstimateDefenceStrength(int32_t nation, int32_t province, int32_t naval, int32_t air);
// The threat against one of the nation's provinces (its needed strength);
// writes the attack field and the defence mode of the province.
int32_t EstimateNeededDefence(int32_t nation, int32_t province, int32_t objectiveMode, int32_t excluded);
// The nation's own strength at the province; kind 1 land, 2 air and naval, 3 air.
int32_t EstimateStrengthAtProvince(int32_t nation, int32_t province, int32_t kind, int32_t countReachable);
// Frees the stacks of the province beyond a random selection worth the
// needed strength, or holds them all when the present strength is not above it.
void KeepGarrison(int32_t nation, int32_t province, int32_t present, int32_t needed, int32_t kind);
// 1 when risk x strength / 1000 is below cost x (RandomInteger(2) + 1).
uint8_t AcceptRisk(int32_t cost, int32_t strength, int32_t risk);

// Passes of KeepGarrison at most (a stack of value 1 stays with a chance of
// 1 in 1,000 per pass).
constexpr int32_t kGarrisonPassLimit = 1000;

}  // namespace game::ai
