#include "game/battle3d/hud/battle_hud.h"

namespace game::battle3d {

void DrawBattleHud() {}
int32_t BattleClock() { return 1200; }
void ResetBattleRadar() {}
void DrawBattleDebugInfo() {}

}  // namespace game::battle3d
