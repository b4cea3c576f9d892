#pragma once
#include <cstdint>

// The defence of a computer nation: enough strength kept in its provinces,
// more moved in where the estimate says it is short, guards beside the attack
// targets and the reinforcement of the defence list. Every move goes through
// MoveToProvince, which picks stacks from the defence list.
namespace game::ai {

void PlanDefence(int32_t nation);
void DefendProvinces(int32_t nation);
// Moves stacks toward the target until the present strength reaches the
// needed one; the strength present afterwards. Kind 1 land, 2 naval, 3 air.
int32_t MoveToProvince(int32_t nation, int32_t target, int32_t present, int32_t needed, int32_t kind,
                       int32_t offensive);
// The province from which land units go by sea toward the province, or -1.
int32_t FindStagingProvince(int32_t nation, int32_t province);
uint8_t HasSeaPort(int32_t province);
uint8_t BordersEnemy(int32_t province, int32_t nation);
void GuardAttackNeighbours(int32_t nation);
void ReinforceDefenceList(int32_t nation);

}  // namespace game::ai
