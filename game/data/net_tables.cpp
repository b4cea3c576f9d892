/*
 * Defines the shared network state and the small helpers that set or query player slots by nation
 * row. Static storage starts as zeros, so no row counts as held until a playerNumber above 0 is
 * stored.
 */
#include "game/data/net_tables.h"

namespace game::data {

PlayerSlotRecord PlayerSlotTable[kPlayerSlotCount] = {};
NetSyncStateRecord NetSyncState = {};
int32_t RemoteStepPauseStart = 0;

namespace {

// SetPlayerSlotByte refuses every selector but 0 and 1 first, so it never dereferences the null.
uint8_t* SlotByte(PlayerSlotRecord& row, int32_t which) {
  switch (which) {
    case 0: return &row.ready;
    case 1: return &row.finished;
    default: return nullptr;
  }
}

}  // namespace

void SetPlayerSlotByte(int32_t which, int32_t nation, uint8_t value) {
  if (which != 0 && which != 1) return;
  if (nation == -1) {
    for (PlayerSlotRecord& row : PlayerSlotTable) *SlotByte(row, which) = value;
  } else if (nation >= 0 && nation < kPlayerSlotCount) {
    *SlotByte(PlayerSlotTable[nation], which) = value;
  }
}

int32_t CountNetworkPlayers() {
  int32_t players = 0;
  for (const PlayerSlotRecord& row : PlayerSlotTable)
    if (row.playerNumber > 0) ++players;
  return players;
}

bool NetworkPlayerHolds(int32_t nation) {
  return nation >= 0 && nation < kPlayerSlotCount && PlayerSlotTable[nation].playerNumber > 0;
}

}  // namespace game::data
