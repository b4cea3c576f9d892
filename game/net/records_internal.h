#pragma once
// Shared inside the records' writer and reader.
#include <cstdint>

namespace game::net {

// A first-person battle runs (GameState 3 and the battle mode).
bool BattleRunning();
// The length of a record as the writer laid it out; -1 when it runs past `available`.
int32_t WrittenRecordLength(const uint8_t* record, int32_t available);

}  // namespace game::net
