#include "game/battle3d/records/battle_records.h"

namespace game::battle3d {

void BattleNetTick() {}
void SendCombatantPositions() {}
void ApplyBattleRecord(int32_t, int32_t, int32_t, int32_t, float, const char*) {}
void ApplyCombatantField(int32_t, int32_t, int32_t) {}
int32_t AnimationNearlyDone(int32_t) { return 1; }
void AssignCombatantOwners() {}

}  // namespace game::battle3d
