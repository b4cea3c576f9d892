#pragma once
#include <cstdint>

// The close of a turn: the next date, the computer players' learning and
// planning, the monthly bookkeeping, the hand-over to the network clients,
// the turn reset and the turn's temporary savegame.
namespace game::flow {

// Phase 60.
void EndMonth();
// The bookkeeping of a new month; noPlanning 1 skips the computer players'
// planning (a loaded game).
void MonthlyUpdate(uint8_t noPlanning);
// The monthly planning of every computer major nation.
void RunComputerPlayers();

}  // namespace game::flow
