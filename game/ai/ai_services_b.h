#pragma once
#include <cstdint>
#include <functional>

// What the computer player's moves, objectives and phase choices ask of the
// planner beside them: its strength estimates, its defence moves, its war
// rule before an attack and its scratch tables (the ranked province lists,
// the strength figures, the invasion values and the landing-plan state).
// Every member is optional: an empty one reads and writes the stand-in
// planner below (the lists and figures) or does the neutral thing its comment
// gives, so the choices run on their own in tests and before the planner is
// wired. app/ fills the record from the planner when the program starts.
namespace game::ai {

struct ChoiceServices {
  // ---- Strength estimates ----
  // A stack's value at a province (attacking 1, else defending; current 1:
  // the province's weather now, 0: next turn's). Empty: the value unchanged.
  std::function<int32_t(int32_t value, int32_t province, int32_t unitType, int32_t attacking, int32_t current)>
      adjustCombatValue;
  // The nation's own strength at a province (kind 1 land, 2 air and naval, 3 air). Empty: 0.
  std::function<int32_t(int32_t nation, int32_t province, int32_t kind, int32_t countReachable)>
      estimateStrengthAtProvince;
  // The threat against one of the nation's provinces. Empty: 0.
  std::function<int32_t(int32_t nation, int32_t province, int32_t objectiveMode, int32_t excluded)>
      estimateNeededDefence;
  // The holder's strength at a province as the nation rates it. Empty: 0.
  std::function<int32_t(int32_t nation, int32_t province, int32_t naval, int32_t air)> estimateDefenceStrength;
  // 1 when the risk is taken. Empty: 1 (no draw).
  std::function<uint8_t(int32_t cost, int32_t strength, int32_t risk)> acceptRisk;

  // ---- Defence and offensive rules ----
  // Moves strength toward a province; the strength present after the moves. Empty: present unchanged.
  std::function<int32_t(int32_t nation, int32_t target, int32_t present, int32_t needed, int32_t kind,
                        int32_t offensive)>
      moveToProvince;
  // 1 when an attack on the target may go ahead (a war declared first when needed). Empty: 1.
  std::function<uint8_t(int32_t target, int32_t neighbour, int32_t nation)> warBeforeAttack;

  // ---- The planner's scratch (empty: the stand-in planner) ----
  std::function<int32_t(int32_t rank)> attackRank;   // -1 none
  std::function<int32_t(int32_t rank)> defenceRank;  // -1 none
  std::function<int32_t(int32_t province)> presentStrength;
  std::function<int32_t(int32_t province)> attackStrength;
  std::function<int32_t(int32_t province)> landPresentStrength;  // land part of the present strength
  std::function<float()> invasionThreat;
  std::function<uint8_t()> invasionUnderway;
  std::function<void(uint8_t value)> setInvasionUnderway;
  std::function<int32_t()> scenarioPlanState;  // 0 undecided, 1 waiting, 2 plan in force
  std::function<void(int32_t value)> setScenarioPlanState;

  // ---- The politics event box ----
  // Builds the text of the politics event that SelectionState describes and opens its box. Empty: nothing.
  std::function<void()> formatPoliticsEventText;
  // Loads the event picture into the image number. Empty: the engine's image
  // commands (the image deleted when it exists, then loaded).
  std::function<void(const char* file, int32_t image)> loadPoliticsPicture;
};

// Replace the record (missing members fall back as described); the getter
// gives the record as installed.
void SetChoiceServices(ChoiceServices services);
const ChoiceServices& ChoiceHooks();

// The planner's scratch as the empty members keep it: tests fill it, and a
// run without the planner reads it (ranks -1 and strengths 0 after a reset).
struct StandInPlanner {
  int32_t attackRank[160];
  int32_t defenceRank[160];
  int32_t presentStrength[160];
  int32_t attackStrength[160];
  int32_t landPresentStrength[160];
  float invasionThreat;
  uint8_t invasionUnderway;
  int32_t scenarioPlanState;
};
StandInPlanner& StandIn();
void ResetStandIn();

}  // namespace game::ai
