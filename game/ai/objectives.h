#pragma once
#include <cstdint>

// The eight objectives of every major nation: a base and a target province
// in its NationTable record (supplyCenters) and a counter in
// ObjectiveCounterTable, active while it is 10 or more. Every month the
// planner keeps them up to date, walks the bases of nations 0, 1 and 3 along
// their campaign chains, gives objectives targets to attack from their bases,
// attacks them and reinforces the bases. The 1942 scenario's landing forces
// carry codes 1000 and 1001 whose destinations are drawn from a table.
namespace game::ai {

// Reserved-stack target codes.
constexpr int32_t kObjectiveReserve = 10000;   // + objective: land units and ships held for it
constexpr int32_t kObjectiveSupport = 20000;   // + objective: aircraft supporting it
constexpr int32_t kObjectiveCounterMin = 10;
constexpr int32_t kObjectiveCounterMax = 1000;

// The scripted landings' plan, kept from month to month (-1 none).
struct LandingPlanRecord {
  int32_t firstLand = -1, firstSea = -1, secondLand = -1, secondSea = -1;
};
extern LandingPlanRecord LandingPlan;

// What the last ObjectiveAttack needed and gathered; the base UpdateObjectives
// remembered before the scripts ran.
extern int32_t ObjectiveNeeded;
extern int32_t ObjectiveGathered;
extern int32_t RememberedBase;

void UpdateObjectives(int32_t nation);
// The campaign chains of nations 0 and 1 (A) and nation 3 (B).
void AdvanceObjectiveScriptA(int32_t nation, int32_t objective);
void AdvanceObjectiveScriptB(int32_t nation, int32_t objective);
// One step of a chain: the province's front status (below) after the base and counter changed.
int32_t StepScriptChain(int32_t nation, int32_t province, int32_t objective, int32_t step);
// 2 enemy or foreign ground, 1 our ground next to an enemy, 0 quiet.
int32_t ProvinceFrontStatus(int32_t nation, int32_t province);

void PlanObjectiveAttacks(int32_t nation);
// 1 when the attack on the province goes ahead (objective 0-7 or -1).
uint8_t ObjectiveAttack(int32_t nation, int32_t province, int32_t objective);
// Takes back the seaborne moves of the nation toward the province.
void ReleaseObjectiveMoves(int32_t nation, int32_t objective, int32_t province);
// 1 when an objective took the province as its target.
uint8_t AssignObjectiveTarget(int32_t nation, int32_t province);
void ReinforceObjectives(int32_t nation);

// A province for a stack carrying a landing code, or the code unchanged.
int32_t ResolveLandingCode(int32_t code, int32_t unitType);
int32_t DrawLandingPlan(int32_t code, int32_t unitType);

}  // namespace game::ai
