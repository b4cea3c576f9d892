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
// count, target, city, class or cost the order entry would not have allowed
// is cleared, with one report line. The entries are weighed in the order
// they were made (their order numbers) against the nation's stock, each one
// kept lowering what the next may spend, as the order entry pays each at
// once; the row's production orders share each factory's capacity with the
// units queued there. Returns the number of entries cleared.
int32_t CheckSentOrders(int32_t nation);

}  // namespace game::flow
