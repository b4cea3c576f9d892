// The flow's own turn record: the phases that live in this folder.
#include "game/flow/entries.h"
#include "game/flow/politics_phase.h"
#include "game/flow/production_phase.h"
#include "game/flow/research_phase.h"

namespace game::flow {

TurnEntries FlowTurnEntries() {
  TurnEntries t;
  t.runPoliticsStep = [] { RunPoliticsPhase(); };
  t.runResearchStep = [] { RunResearchPhase(); };
  t.runProductionPhase = [] { RunProductionPhase(); };
  return t;
}

}  // namespace game::flow
