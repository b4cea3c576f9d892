#pragma once
#include <cstdint>

// The host's check of the orders a client sent for its nation: what the
// order entry on the client's machine would have allowed, judged from the
// host's own tables. The costs are worked out here, never taken as sent.
namespace game::flow {

// Checks every entry in use of the nation's NationOrderTable row: the costs
// of offensives (by their number), research (the level's cost of the class)
// and production (count x the unit price at the factory) and of influence and
// declarations of war are set from this machine's tables; an entry whose
// count, target, city or class the order entry would not have allowed is
// cleared, with one report line. Returns the number of entries cleared.
int32_t CheckSentOrders(int32_t nation);

}  // namespace game::flow
