/*
 * Passes the computer player's requests to callables installed at run time, or to a default where
 * none is installed. All wrappers read one process-wide record, and they read it again on each
 * call, so a replaced record takes effect from the next call. Empty reach, path, support and
 * diplomacy members fall through to the unit and order rules, while empty planner members give a
 * neutral result. DeclareWar also settles the reach lighting, before either route is chosen.
 */
#include "game/ai/ai_services.h"

#include <utility>

#include "game/flow/diplomacy.h"
#include "game/flow/offensive_orders.h"
#include "game/units/path_search.h"
#include "game/units/units_in_reach.h"

namespace game::ai {

namespace {
// Built on the first call, so code that runs during static initialisation can already use it.
// Neither reading nor replacing takes a lock.
AiServices& Record() {
  static AiServices record;
  return record;
}
}  // namespace

// Replaces the whole record and merges nothing: members left empty in the argument lose their
// earlier callable. To change one member, copy CurrentAiServices, edit the copy and install that.
void SetAiServices(AiServices services) { Record() = std::move(services); }
const AiServices& CurrentAiServices() { return Record(); }

namespace hook {

void MarkUnitsInReach(int32_t target, int32_t nation, int32_t rangeKind, uint8_t airAndSeaOnly, uint8_t readyOnly,
                      uint8_t withWeather) {
  if (Record().markUnitsInReach)
    Record().markUnitsInReach(target, nation, rangeKind, airAndSeaOnly, readyOnly, withWeather);
  else
    game::units::MarkUnitsInReach(target, nation, rangeKind, airAndSeaOnly, readyOnly, withWeather);
}

int32_t FindProvincePath(int32_t start, int32_t goal, int32_t range, int32_t nation, const char* movementType,
                         uint8_t withWeather, uint8_t stopAtGoal) {
  if (Record().findProvincePath)
    return Record().findProvincePath(start, goal, range, nation, movementType, withWeather, stopAtGoal);
  return game::units::FindProvincePath(start, goal, range, nation, movementType, withWeather, stopAtGoal);
}

int32_t HasSupportingNeighbour(int32_t province, int32_t nation) {
  if (Record().hasSupportingNeighbour) return Record().hasSupportingNeighbour(province, nation);
  return game::flow::HasSupportingNeighbour(province, nation);
}

int32_t DeclareWar(int32_t a, int32_t b, int32_t mode) {
  // A nation joining a side may lose or change stacks: owed lighting first.
  game::units::SettleReachLighting();
  if (Record().declareWar) return Record().declareWar(a, b, mode);
  return game::flow::DeclareWar(a, b, mode);
}

int32_t ComputeDiplomacyCost(int32_t a, int32_t b, int32_t war) {
  if (Record().computeDiplomacyCost) return Record().computeDiplomacyCost(a, b, war);
  return game::flow::ComputeDiplomacyCost(a, b, war);
}

bool AddPlannedMove(int32_t nation, int32_t from, int32_t side, int32_t slot, int32_t count, int32_t target,
                    int32_t attack, int32_t march, int32_t carrierSlot, int32_t boardSlot, int32_t seaborne) {
  // False means that no row was written, so MoveToProvince then leaves the stack's free count as
  // it was.
  if (!Record().addPlannedMove) return false;
  return Record().addPlannedMove(nation, from, side, slot, count, target, attack, march, carrierSlot, boardSlot,
                                 seaborne);
}

// Each use defines one wrapper that does nothing while its member is empty.
#define VALTORIA_AI_NATION_HOOK(Name, member) \
  void Name(int32_t nation) {                 \
    if (Record().member) Record().member(nation); \
  }
VALTORIA_AI_NATION_HOOK(UpdateObjectives, updateObjectives)
VALTORIA_AI_NATION_HOOK(ContinueStandingTargets, continueStandingTargets)
VALTORIA_AI_NATION_HOOK(PlanObjectiveAttacks, planObjectiveAttacks)
VALTORIA_AI_NATION_HOOK(FillCarriers, fillCarriers)
VALTORIA_AI_NATION_HOOK(ReinforceObjectives, reinforceObjectives)
VALTORIA_AI_NATION_HOOK(PlanTransportMoves, planTransportMoves)
VALTORIA_AI_NATION_HOOK(PlanSeaZoneMoves, planSeaZoneMoves)
#undef VALTORIA_AI_NATION_HOOK

int32_t MoveUnitsToTarget(int32_t nation, int32_t target, int32_t staging, int32_t present, int32_t needed,
                          int32_t landing, int32_t objective) {
  // Handing back the strength passed in means that nothing was gained.
  if (!Record().moveUnitsToTarget) return present;
  return Record().moveUnitsToTarget(nation, target, staging, present, needed, landing, objective);
}

int32_t SendEscorts(int32_t nation, int32_t from, int32_t to, int32_t count, int32_t unitClass, int32_t attack) {
  // Zero adds nothing to the strength that MoveToProvince sums up.
  if (!Record().sendEscorts) return 0;
  return Record().sendEscorts(nation, from, to, count, unitClass, attack);
}

}  // namespace hook

}  // namespace game::ai
