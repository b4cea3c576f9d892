#pragma once
#include <cstdint>

// The computer nations' research in the research phase: two research orders
// per computer major, each a class drawn by the learned research weights
// against the cost of its next step, the nation's best research city and an
// investment level chosen from a share of the PP stock.
namespace game::ai {

// Both orders of every computer major, then ComputerResearchDone = 1.
void RunComputerResearch();
// Fills research order `entry` (0 or 1) of the nation; nothing when no class qualifies.
void PlanResearchEntry(int32_t nation, int32_t entry);
// 1 when a unit type with a price or a building type of the class lies
// beyond the class's level and progress.
uint8_t HasResearchGoal(int32_t nation, int32_t researchClass);

}  // namespace game::ai
