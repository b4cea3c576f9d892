#include "game/data/net_tables.h"

namespace game::data {

PlayerSlotRecord PlayerSlotTable[kPlayerSlotCount] = {};
NetSyncStateRecord NetSyncState = {};
int32_t RemoteStepPauseStart = 0;

}  // namespace game::data
