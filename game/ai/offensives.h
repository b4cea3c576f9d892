#pragma once
#include <cstdint>

// The offensives of a computer nation: up to three land offensives a month
// with the units that carry them, then the objective attacks and the naval
// and air strikes; the unit assignment also shows a human nation's order
// screens which units are still free.
namespace game::ai {

// PP of offensives 0, 1 and 2.
constexpr int32_t kOffensiveSizes[3] = {50, 200, 400};

// The strength gathered by the last AssignOffensiveUnits.
extern int32_t OffensiveGathered;

// 1 when the nation is at war with a major still in the game (control word 0 or above).
uint8_t PlanOffensives(int32_t nation);
// 1 when offensive OffensiveIndex was placed. The PP it costs are charged to
// PlannerStockPP only.
uint8_t PlanOffensiveSlot(int32_t nation, float acceptance, int32_t cost);
// A target of the nation's loaded land stacks at sea (kind 1-3: the first,
// second, third distinct target), or -1.
int32_t FindSeaborneTarget(int32_t nation, int32_t kind);
// The same for land stacks ashore with a scenario target (cleared after the
// scenario's start month).
int32_t FindLandingTarget(int32_t nation, int32_t kind);
// Writes attack moves toward the target; 1 when a land unit was sent (or for
// naval and carrier calls). The gathered strength goes to OffensiveGathered.
uint8_t AssignOffensiveUnits(int32_t nation, int32_t target, int32_t needed, int32_t defence, int32_t naval,
                             int32_t carrierAir, int32_t seaborne, int32_t targetedOnly);
// 1 when the attack on the target may go ahead (a minor's province: war is
// declared first and the attack waits).
uint8_t WarBeforeAttack(int32_t target, int32_t neighbour, int32_t nation);
uint8_t ScriptedWarOnMinor(int32_t target, int32_t neighbour, int32_t nation);
// Units for the offensives of the nation's human allies.
void SupportHumanAllies(int32_t nation);
void PlanNavalStrikes(int32_t nation);
void PlanAirStrikes(int32_t nation);
// The order screens' free units of a nation (its stacks free, then those with
// attack moves taken), then the support of its human allies.
void MarkFreeUnitsForOrders(int32_t nation);
// Clears the nation's last used move row and gives its units back to the
// stack; the row's index, or -1 when no row is used.
int32_t UndoLastPlannedMove(int32_t nation);

}  // namespace game::ai
