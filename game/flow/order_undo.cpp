#include "game/flow/order_undo.h"

#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "game/flow/offensive_orders.h"
#include "game/flow/production.h"
#include "game/flow/research.h"

namespace game::flow {

data::OrderUndoHandlers OrderRuleUndoHandlers() {
  data::OrderUndoHandlers h;
  h.offensive = [] { UndoOffensiveOrder(); };
  h.politics = [](int32_t nation, int32_t order) { UndoPoliticsOrder(nation, order); };
  h.research = [](int32_t nation, int32_t order) { UndoResearchOrder(nation, order); };
  h.production = [](int32_t nation, int32_t order) { UndoProductionOrder(nation, order); };
  if (Units().undoMoveOrder) {
    h.move = [](int32_t nation, int32_t move) {
      if (!Units().undoMoveOrder || nation < 0 || nation >= data::kMajorCount || move < 0 ||
          move >= data::kMoveOrderCount)
        return;
      Units().undoMoveOrder(nation, data::NationOrderTable[nation].moves[move].orderNumber, move);
    };
  }
  h.targetMarkerShown = [] { return TargetMarkerShown(); };
  h.hideTargetMarker = [] { HideTargetMarker(); };
  return h;
}

}  // namespace game::flow
