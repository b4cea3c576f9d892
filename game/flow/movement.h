#pragma once
#include <cstdint>

// Phase 54: the move orders that the battles did not use, one move per call,
// drawn at random among the nations weighted by the movement points of the
// moving type. Pass 0 takes the moves that board or leave a carrier, pass 1
// the plain moves, pass 2 the carrier moves once more.
namespace game::flow {

// One move, the change of pass, or the end of the phase.
void RunMovementPhase();
// The next move's target (-1 none); its from-province, side, slot, count,
// to-side, to-slot, keep-target byte and carried flag go to
// SharedScratch.words 0-7; the record goes to PickedMoveNation/Index.
int32_t PickNextMove();
// 1 when the stack moved.
int32_t MoveStackByOrder(int32_t nation, int32_t target, int32_t toSide, int32_t toSlot, int32_t fromProvince,
                         int32_t fromSide, int32_t fromSlot, int32_t count, int32_t keepTarget, int32_t carried);

}  // namespace game::flow
