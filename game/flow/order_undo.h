#pragma once
#include "game/data/orders.h"

// The undos that cancelling an order by its number hands each kind of order
// to: offensive, politics, research and production from the order rules, the
// move undo of the units, and the target marker (object 23).
namespace game::flow {

data::OrderUndoHandlers OrderRuleUndoHandlers();

}  // namespace game::flow
