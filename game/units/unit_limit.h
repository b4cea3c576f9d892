#pragma once
#include <cstdint>

// Where units of a stack may stand in a target province before they move:
// the side (0 with the holder, 1 entering against it), the slot (merged into a
// stack of their kind or a free one) and the point on the map.
namespace game::units {

// 1 when `units` units of the source stack can enter the target province
// (boarding the carrier in targetCarrierSlot there, -1 none). SharedScratch
// words 0 and 1 then hold the side and slot and its position the point;
// otherwise -1, -1 and (0, 0, 0). A carrier needs a free slot for each of its
// cargo stacks besides its own. A full side shows the limit message in the
// order phases 1-8. No table changes. A place out of range: 0, no message.
uint8_t CheckUnitLimit(int32_t sourceProvince, int32_t sourceSide, int32_t sourceSlot, int32_t units,
                       int32_t targetProvince, int32_t targetCarrierSlot);

}  // namespace game::units
