#pragma once
#include <cstdint>

#include "game/data/learning.h"
#include "game/data/tables.h"

// Module-local helpers of the computer player's moves, objectives and phase
// choices: the services of ai_services_b.h with their fallbacks applied, and
// the checked reads of the shared tables that every rule makes.
namespace game::ai {

namespace svc {
int32_t AdjustCombatValue(int32_t value, int32_t province, int32_t unitType, int32_t attacking, int32_t current);
int32_t EstimateStrengthAtProvince(int32_t nation, int32_t province, int32_t kind, int32_t countReachable);
int32_t EstimateNeededDefence(int32_t nation, int32_t province, int32_t objectiveMode, int32_t excluded);
int32_t EstimateDefenceStrength(int32_t nation, int32_t province, int32_t naval, int32_t air);
uint8_t AcceptRisk(int32_t cost, int32_t strength, int32_t risk);
int32_t MoveToProvince(int32_t nation, int32_t target, int32_t present, int32_t needed, int32_t kind,
                       int32_t offensive);
uint8_t WarBeforeAttack(int32_t target, int32_t neighbour, int32_t nation);
int32_t AttackRank(int32_t rank);
int32_t DefenceRank(int32_t rank);
int32_t PresentStrength(int32_t province);
int32_t AttackStrength(int32_t province);
int32_t LandPresentStrength(int32_t province);
float InvasionThreat();
uint8_t InvasionUnderway();
void SetInvasionUnderway(uint8_t value);
int32_t ScenarioPlanState();
void SetScenarioPlanState(int32_t value);
void FormatPoliticsEventText();
void LoadPoliticsPicture(const char* file, int32_t image);
}  // namespace svc

namespace rules {

using namespace game::data;

inline bool ValidProvince(int32_t p) { return p >= 0 && p < kProvinceCount; }
inline bool ValidMajor(int32_t n) { return n >= 0 && n < kMajorCount; }
inline bool ValidNation(int32_t n) { return n >= 0 && n < kNationCount; }
inline bool ValidCity(int32_t c) { return c >= 0 && c < kCityCount; }
inline bool ValidType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
inline bool OnMap(int32_t p) { return ValidProvince(p) && ProvinceTable[p].markerObject > 0; }
inline bool IsSea(int32_t p) { return ValidProvince(p) && ProvinceTable[p].terrain == 0; }
inline bool IsLand(int32_t p) { return ValidProvince(p) && ProvinceTable[p].terrain > 0; }
inline int32_t Holder(int32_t p) { return ValidProvince(p) ? ProvinceTable[p].control : -1; }

// RelationTable of two majors; 0 when either is no major.
inline int32_t Relation(int32_t a, int32_t b) { return ValidMajor(a) && ValidMajor(b) ? RelationTable[a][b] : 0; }
// Major a is allied with n (a nation counts as allied with itself).
inline bool AlliedMajor(int32_t a, int32_t n) { return ValidMajor(a) && (a == n || Relation(a, n) == 1); }
// Major a is at war with n (RelationTable[a][n] = 2).
inline bool WarMajor(int32_t a, int32_t n) { return ValidMajor(a) && a != n && Relation(a, n) == 2; }
// At war either way.
inline bool AtWarEither(int32_t a, int32_t n) { return WarMajor(a, n) || WarMajor(n, a); }
inline bool IsComputer(int32_t n) { return ValidNation(n) && NationTable[n].playerControl == 0; }

// A stack that counts: map object and units above 0, a valid type.
inline bool Counts(const UnitSlot& u) { return u.markerObject > 0 && u.numbers > 0 && ValidType(u.unitType); }
inline const UnitTypeRecord& TypeOf(const UnitSlot& u) { return UnitTypeTable[u.unitType]; }
inline int32_t ClassOf(const UnitSlot& u) { return TypeOf(u).unitClass; }
inline int32_t CategoryOf(const UnitSlot& u) { return TypeOf(u).categoryCode; }
inline bool IsAircraftClass(int32_t c) { return c >= 30 && c <= 49; }
inline bool IsShipClass(int32_t c) { return c >= 50 && c <= 59; }
inline bool IsShipCategory(int32_t c) { return c >= 5 && c <= 12; }

// The nation's learned rating r of a unit type; 0 out of range.
inline int32_t Rating(int32_t nation, int32_t type, int32_t r) {
  return ValidMajor(nation) && ValidType(type) && r >= 0 && r < kUnitTypeRatingValues
             ? UnitTypeRatingTable[nation][type][r]
             : 0;
}
inline int32_t RiskValue(int32_t nation) { return ValidMajor(nation) ? AINationLearnedValue[nation] : 0; }

// Objective k of a major: base and target (-1 none), active while its counter is 10 or more.
inline int32_t& ObjectiveBase(int32_t n, int32_t k) { return NationTable[n].supplyCenters[k].province; }
inline int32_t& ObjectiveTarget(int32_t n, int32_t k) { return NationTable[n].supplyCenters[k].target; }
inline bool ObjectiveActive(int32_t n, int32_t k) { return ObjectiveCounterTable[n][k] >= 10; }

// The running scenario's row.
const ScenarioRecord& Scenario();
// Months since the scenario's start date.
int32_t MonthsSinceStart();
bool AtScenarioStartDate();
// Whole products held inside the int32 range.
int32_t SaturateToInt(double value);

}  // namespace rules

}  // namespace game::ai
