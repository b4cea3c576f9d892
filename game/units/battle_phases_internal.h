#pragma once
// Shared helpers of the battle phase, strike and aftermath files.
#include <cstdint>

#include "game/data/income.h"
#include "game/data/orders.h"
#include "game/units/battle_internal.h"
#include "game/units/battle_phases.h"

namespace game::units::phases {

using namespace game::units::battle;

inline bool IsMajor(int32_t n) { return n >= 0 && n < kMajorCount; }
inline bool IsSea(int32_t p) { return ProvinceTable[p].terrain == 0; }
inline bool OnMap(int32_t p) { return ValidProvince(p) && ProvinceTable[p].markerObject > 0; }
inline int32_t Holder(int32_t p) { return ProvinceTable[p].control; }
// Allied under the one relation rule; a nation is allied with itself.
inline bool Allied(int32_t a, int32_t b) { return (a == b && ValidNation(a)) || NationRelation(a, b) == 1; }
inline bool IsNavalCategory(int32_t category) { return In(category, 5, 12); }
inline bool IsAircraftCategory(int32_t category) {
  return category == 3 || category == 4 || category == 14 || category == 15 || category == 16;
}
inline bool Human(int32_t n) { return ValidNation(n) && NationTable[n].playerControl > 0; }
inline bool Host() { return NetworkGame && NetworkHost; }
// The machine that carries out the turn: alone, or the host of a network game.
inline bool RunsTheTurn() { return SinglePlayerGame == 1 || NetworkHost == 1 || !NetworkGame; }
// Count and plate above 0 and the plate object there.
inline bool OnMapStack(const UnitSlot& u) { return Present(u) && ObjectExist(u.markerObject); }
inline bool FreeSlot(const UnitSlot& u) { return u.markerObject <= 0 && u.numbers <= 0; }
inline int32_t FirstFreeSlot(int32_t p, int32_t side) {
  for (int32_t k = 0; k < kSlotCount; ++k)
    if (FreeSlot(At(p, side, k))) return k;
  return -1;
}
inline void StampStepTime() {
  BattleStepTime = FrameTime;
}
inline const BattlePhaseHooks& Hooks() { return CurrentBattlePhaseHooks(); }

// Hands the sea zone to the nation of the stack (p, side, slot): holder, flag,
// and from side 1 every stack of the zone onto side 0.
void HandOverSeaZone(int32_t p, int32_t side, int32_t slot);

}  // namespace game::units::phases
