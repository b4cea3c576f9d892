#pragma once
#include <cstdint>
#include <functional>

// What the computer player asks of the rest of the game: the unit rules'
// reach marks and path searches, the order rules' diplomacy and support test,
// and the routines of the planner's other half (move orders, transports,
// escorts and objectives). app/ fills the record when the program starts;
// tests install their own members. A missing member of the unit and order
// rules calls the game's own rule; a missing member of the planner's other
// half does nothing and gives the neutral answer its comment names.
namespace game::ai {

struct AiServices {
  // ---- Unit rules ------------------------------------------------------------
  // Marks (UnitSlot active) the nation's stacks that reach the target.
  std::function<void(int32_t target, int32_t nation, int32_t rangeKind, uint8_t airAndSeaOnly, uint8_t readyOnly,
                     uint8_t withWeather)>
      markUnitsInReach;
  // Path length from start to goal, -1 when not reached (with stopAtGoal 1).
  std::function<int32_t(int32_t start, int32_t goal, int32_t range, int32_t nation, const char* movementType,
                        uint8_t withWeather, uint8_t stopAtGoal)>
      findProvincePath;

  // ---- Order rules -----------------------------------------------------------
  // 1 when a neighbour of the province supports the nation's offensive.
  std::function<int32_t(int32_t province, int32_t nation)> hasSupportingNeighbour;
  // 1 done, 0 refused (mode 2 records an order only).
  std::function<int32_t(int32_t a, int32_t b, int32_t mode)> declareWar;
  std::function<int32_t(int32_t a, int32_t b, int32_t war)> computeDiplomacyCost;

  // ---- The planner's other half (moves, transports, escorts, objectives) ------
  // Writes a move row into the first free row of the nation; true when written
  // (a full list drops the move). Missing: false.
  std::function<bool(int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                     int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne)>
      addPlannedMove;
  std::function<void(int32_t nation)> updateObjectives;
  std::function<void(int32_t nation)> continueStandingTargets;
  std::function<void(int32_t nation)> planObjectiveAttacks;
  std::function<void(int32_t nation)> fillCarriers;
  std::function<void(int32_t nation)> reinforceObjectives;
  std::function<void(int32_t nation)> planTransportMoves;
  std::function<void(int32_t nation)> planSeaZoneMoves;
  // Land units by sea toward a target; the strength present afterwards.
  // Missing: the present strength unchanged.
  std::function<int32_t(int32_t nation, int32_t target, int32_t staging, int32_t present, int32_t needed,
                        int32_t landing, int32_t objective)>
      moveUnitsToTarget;
  // Escorts of a battleship or cruiser move; their strength. Missing: 0.
  std::function<int32_t(int32_t nation, int32_t from, int32_t to, int32_t count, int32_t unitClass, int32_t attack)>
      sendEscorts;
};

// Replace the record (missing members do the default thing).
void SetAiServices(AiServices services);
const AiServices& CurrentAiServices();

// ---- Calls through the record with their defaults ------------------------------
namespace hook {
void MarkUnitsInReach(int32_t target, int32_t nation, int32_t rangeKind, uint8_t airAndSeaOnly, uint8_t readyOnly,
                      uint8_t withWeather);
int32_t FindProvincePath(int32_t start, int32_t goal, int32_t range, int32_t nation, const char* movementType,
                         uint8_t withWeather, uint8_t stopAtGoal);
int32_t HasSupportingNeighbour(int32_t province, int32_t nation);
int32_t DeclareWar(int32_t a, int32_t b, int32_t mode);
int32_t ComputeDiplomacyCost(int32_t a, int32_t b, int32_t war);
bool AddPlannedMove(int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                    int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne);
void UpdateObjectives(int32_t nation);
void ContinueStandingTargets(int32_t nation);
void PlanObjectiveAttacks(int32_t nation);
void FillCarriers(int32_t nation);
void ReinforceObjectives(int32_t nation);
void PlanTransportMoves(int32_t nation);
void PlanSeaZoneMoves(int32_t nation);
int32_t MoveUnitsToTarget(int32_t nation, int32_t target, int32_t staging, int32_t present, int32_t needed,
                          int32_t landing, int32_t objective);
int32_t SendEscorts(int32_t nation, int32_t from, int32_t to, int32_t count, int32_t unitClass, int32_t attack);
}  // namespace hook

}  // namespace game::ai
