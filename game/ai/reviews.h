#pragma once
#include <cstdint>

// Reviews of a computer nation's loaded set that compare results: the
// production values against the share of land, sea and air battles, and the
// research weights against the opposing side. Nothing runs them yet.
namespace game::ai {

// One learned value stepped toward a target: up by 0-3 when the target is
// more than 10 % above, down by 0-3 when it is more than 10 % below, each
// step followed by a 1 in 1001 chance of a redraw to 250-750; held 10-1000.
void StepTowardTarget(int32_t& value, double target);
// The opposing side of a nation: 1, 2, or 0 for none.
int32_t OpposingSide(int32_t nation);

void ReviewProductionMix(int32_t nation, int32_t weightSet);
void ReviewResearchWeights(int32_t nation, int32_t weightSet);
void ReviewResearchByUnits(int32_t researchClass, int32_t nation, int32_t weightSet, const char* className);
void ReviewResearchByDate(int32_t researchClass, int32_t nation, int32_t weightSet);

}  // namespace game::ai
