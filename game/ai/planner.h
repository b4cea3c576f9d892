#pragma once
#include <cstdint>

#include "game/data/tables.h"

// The monthly planner of a computer major nation: it ranks the provinces
// three ways from the nation's weight set, measures the sea-borne invasion
// threat and the nation's aggression, then plans marches, offensives,
// defence, carriers, objective bases, guards, reinforcements, transports and
// sea zones in a fixed order. Its results are move and offensive rows of the
// nation's NationOrderTable row and marks on its stacks; its working values
// live in the scratch tables below, reset at the start of every call.
//
// Names of the stack and move fields as the planner uses them:
//   UnitSlot: reach mark = active; free mark = freeForOrders; free count =
//     freeNumbers; second free byte = marked; move order index = slotState;
//     target and target count = targetProv, targetNumbers.
//   MoveOrder: attack flag = toSide; the -1 word = toSlot; carrier slot to
//     board = toCarrierSlot; attack byte = moveDone; march byte = keepTarget;
//     state = orderNumber (2 for seaborne attacks and landing moves).
namespace game::ai {

// One rank of the three province lists, and the ranking's scratch by province.
struct PlannerProvinceEntry {
  int32_t attackRank;   // province at this rank of the attack list, -1 none
  int32_t defenceRank;  // province at this rank of the defence list, -1 none
  int32_t taken;        // by province: already placed by the ranking
  int32_t priority;     // by province: the ranking's drawn priority
  int32_t valueRank;    // province at this rank of the value list, -1 none
};

// Strength figures by province (all filled by the estimators).
struct PlannerStrengthEntry {
  int32_t present;      // enemy province: its defenders; own province: own strength there
  int32_t attack;       // enemy province: what can attack it; own province: the strength needed
  int32_t cityValue;    // production and oil of its cities (+ victory points when reached only by sea)
  int32_t defenceMode;  // 1 land, 2 naval and air, 3 air
  int32_t landPresent;  // land part of present
  int32_t landAttack;   // land share of attack
};

extern PlannerProvinceEntry PlannerProvinceList[game::data::kProvinceCount];
extern PlannerStrengthEntry PlannerStrengthTable[game::data::kProvinceCount];
extern int32_t PlannerAggression;   // 10-200
extern uint8_t InvasionUnderway;    // a landing force is at sea
extern float InvasionThreat;        // sea-borne threat against the nation planned
extern int32_t ScenarioPlanState;   // scripted landings: 0 undecided, 1 waiting, 2 decided
// The planner's own figure of the nation's PP while it places offensives: the
// offensives it places are charged here only. The execution charges them when
// it fights them (charging the stock here as well made a computer nation pay
// every offensive twice).
extern int32_t PlannerStockPP;

// The whole monthly decision of one computer major nation. Returns at once
// (nothing touched) when the nation is not 0-9 or its player-control word is not 0.
void PlanComputerNation(int32_t nation);
// Scratch tables back to their empty values (ranks -1, everything else 0).
void ResetPlannerTables();
// Every value the computer players keep from one plan to the next (the
// planner's tables and figures, the landing plan, the production factors,
// the estimators' maxima, the stand-in planner) back to what a fresh
// process holds, so that what one game left does not steer the next.
void ResetComputerPlayers();
// The attack, defence and value lists and the city values.
void ComputeProvincePriorities(int32_t nation);
// tspCapacity x count over the nation's troop transports (class 57) on the map.
int32_t SumTransportCapacity(int32_t enemy);
// The adjusted naval attack of the nation's ships as the rater values them.
int32_t SumNavalStrength(int32_t rater, int32_t nation);
// sqrt(transport / 100 x q) x 0.25, q = (enemyNaval + 1) / (ownNaval + 1) held in 0.1-4.
float ComputeInvasionThreat(int32_t nation, int32_t transport, int32_t enemyNaval, int32_t ownNaval);
// The aggression percentage, 10-200. Without enemy strength the strength term
// is +200, without own strength -200; without income the upkeep term is 0
// when there is no upkeep either, else +200.
int32_t ComputeAggression(int32_t nation);
// 1 when a landing force is at sea; otherwise the nation's objective-support
// aircraft lose their targets.
uint8_t HasInvasionForce(int32_t nation);

}  // namespace game::ai
