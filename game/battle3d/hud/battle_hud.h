#pragma once
#include <cstdint>

// Over the first-person view: the clock that enforces the time limit, the
// radar strip with its blips and capture points, countdowns, key help and
// the own combatant's panel.
namespace game::battle3d {

void DrawBattleHud();
int32_t BattleClock();  // remaining seconds; rewrites the clock text
void ResetBattleRadar();
void DrawBattleDebugInfo();

}  // namespace game::battle3d
