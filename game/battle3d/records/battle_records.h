#pragma once
#include <cstdint>

// The battle's own network records: each machine replicates the combatants
// it steers (battle record 2000, codes 1-16), single fields of a combatant
// (category 32), and the network tick inside the battle.
namespace game::battle3d {

constexpr int32_t kBattleRecordType = 2000;

void BattleNetTick();
void SendCombatantPositions();
void ApplyBattleRecord(int32_t type, int32_t combatant, int32_t code, int32_t integer, float real, const char* text);
void ApplyCombatantField(int32_t combatant, int32_t code, int32_t integer);
int32_t AnimationNearlyDone(int32_t combatant);
void AssignCombatantOwners();

}  // namespace game::battle3d
