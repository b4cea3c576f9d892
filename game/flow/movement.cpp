/*
 * Carries out the open move orders in three passes, one step per call of RunMovementPhase. A step
 * asks PickNextMove for an order, which leaves its details in SharedScratch.words and
 * PickedMoveNation/PickedMoveIndex; MoveStackByOrder then tests the path and moves the stack, and
 * the order is closed or set aside. When no order is found the pass number goes up, and after pass
 * 2 the phase code becomes 55. MovePass, MoveScanIndex and LastMoveTarget carry the progress from
 * one call to the next.
 */
#include "game/flow/movement.h"

#include <algorithm>
#include <vector>

#include "engine/commands/core.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"

namespace game::flow {

using namespace game::data;

namespace {

bool MoveInRange(int32_t v, int32_t n) { return v >= 0 && v < n; }

// The stack a record moves, or null when its indices are out of range (the
// computer player writes records without the order-file reader's checks).
UnitSlot* FromStack(const MoveOrder& m) {
  if (!MoveInRange(m.fromProvince, kProvinceCount) || !MoveInRange(m.fromSide, kSideCount) ||
      !MoveInRange(m.fromSlot, kSlotCount))
    return nullptr;
  return &UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot];
}

bool TypeOk(const UnitSlot& s) { return MoveInRange(s.unitType, kUnitTypeCount); }

bool IsCarrierMove(const MoveOrder& m) { return m.fromCarrierSlot >= 0 || m.toCarrierSlot >= 0; }
bool IsOpen(const MoveOrder& m) { return m.orderNumber >= 1; }
// Order number 0 closes the order, since IsOpen wants at least 1. The count is lost here, so
// whoever still needs it must copy it first.
void UseUp(MoveOrder& m) {
  m.orderNumber = 0;
  m.count = 0;
}

struct Candidate {
  int32_t nation;
  int32_t index;
  int32_t weight;
};

// Pass 1 after a move: the first plain move into the last target.
bool TakeFollowUpMove(int32_t& nationOut, int32_t& indexOut) {
  // Nations and order indexes are walked upwards without a draw, and every index counts here, not
  // just MoveScanIndex.
  for (int32_t n = 0; n < kMajorCount; ++n) {
    for (int32_t i = 0; i < kMoveOrderCount; ++i) {
      MoveOrder& m = NationOrderTable[n].moves[i];
      if (!IsOpen(m) || m.moveDone || IsCarrierMove(m) || m.toProvince != LastMoveTarget) continue;
      UnitSlot* s = OrderSourceStack(n, m);
      if (!s || !TypeOk(*s) || s->freeNumbers <= 0 || s->markerObject <= 0) continue;
      // A loaded category 10 stack follows only when the order takes all its free units: with 5
      // free, a count of 3 is passed over and left to the draw.
      if (s->loadUsed > 0 && UnitTypeTable[s->unitType].categoryCode == 10 && m.count < s->freeNumbers) continue;
      s->active = 1;
      nationOut = n;
      indexOut = i;
      return true;
    }
  }
  return false;
}

void FillScratch(const MoveOrder& m, const UnitSlot& s) {
  int32_t* w = SharedScratch.words;
  w[0] = m.fromProvince;
  w[1] = m.fromSide;
  w[2] = m.fromSlot;
  w[3] = m.count;
  w[4] = m.toSide;
  w[5] = (MovePass == 1 || m.toCarrierSlot < 0) ? m.toSlot : m.toCarrierSlot;
  w[6] = m.keepTarget;
  // 0 only for a stack that is not carried now and does not board a carrier; MoveStackByOrder
  // passes the opposite value to the path search.
  w[7] = (m.toCarrierSlot < 0 && s.carriedBy < 0) ? 0 : 1;
}

}  // namespace

int32_t PickNextMove() {
  PickedMoveNation = -1;
  PickedMoveIndex = -1;
  if (MovePass >= 3) return -1;
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& s : side) s.active = 0;

  // After a call that found nothing LastMoveTarget is -1, so no follow-up is looked for.
  if (MovePass == 1 && MoveInRange(LastMoveTarget, kProvinceCount)) {
    int32_t n = -1, i = -1;
    if (TakeFollowUpMove(n, i)) {
      MoveOrder& m = NationOrderTable[n].moves[i];
      // The words must be filled before UseUp sets the order's count to 0.
      FillScratch(m, *FromStack(m));
      const int32_t target = m.toProvince;
      UseUp(m);
      PickedMoveNation = n;
      PickedMoveIndex = i;
      return target;
    }
  }

  std::vector<Candidate> candidates;
  for (;;) {
    candidates.clear();
    int64_t sum = 0;
    for (int32_t n = 0; n < kMajorCount; ++n) {
      // Pass 1 draws among the nations' orders of one index at a time, so apart from follow-up
      // moves order 0 of every nation comes before any order 1. The other passes put all indexes
      // into one draw.
      const int32_t first = MovePass == 1 ? MoveScanIndex : 0;
      const int32_t last = MovePass == 1 ? MoveScanIndex + 1 : kMoveOrderCount;
      for (int32_t i = first; i < last && i < kMoveOrderCount; ++i) {
        MoveOrder& m = NationOrderTable[n].moves[i];
        if (!IsOpen(m) || m.moveDone) continue;
        if (MovePass != 1 && m.toCarrierSlot == kCarrierNotChosen) {
          UseUp(m);
          continue;
        }
        // Drops carrier moves in pass 1 and plain moves in passes 0 and 2; they stay open for
        // their own pass.
        if ((MovePass == 1) == IsCarrierMove(m)) continue;
        // An order whose stack left its slot (or lost its units) has nothing
        // to move: another nation's stack in that slot does not follow it.
        UnitSlot* s = OrderSourceStack(n, m);
        if (!MoveInRange(m.toProvince, kProvinceCount) || !s) {
          UseUp(m);
          continue;
        }
        // Such an order is left open rather than used up, so a later call can still take it.
        if (!s || !TypeOk(*s) || s->markerObject <= 0 || s->freeNumbers < 1) continue;
        s->active = 1;
        const int32_t weight = UnitTypeTable[s->unitType].movementPoints;
        candidates.push_back({n, i, weight});
        sum += weight;
      }
    }
    if (!candidates.empty() && sum > 0) {
      // Weighted draw: with weights 3 and 5 the sum is 8, an r of 0 to 2 picks the first candidate
      // and 3 to 7 the second, because the walk stops once the running sum reaches r + 1.
      const int64_t r = RandomInteger(static_cast<int32_t>(std::min<int64_t>(sum - 1, INT32_MAX)));
      int64_t walked = 0;
      for (const Candidate& c : candidates) {
        MoveOrder& m = NationOrderTable[c.nation].moves[c.index];
        const UnitSlot* s = FromStack(m);
        if (!s->active || s->freeNumbers <= 0 || s->markerObject <= 0) continue;
        walked += c.weight;
        if (walked < r + 1) continue;
        FillScratch(m, *s);
        PickedMoveNation = c.nation;
        PickedMoveIndex = c.index;
        return m.toProvince;
      }
      return -1;
    }
    // The scan index moves on only when this index gave no draw, so the next call starts at the
    // index that last gave a move.
    if (MovePass == 1 && ++MoveScanIndex < kMoveOrderCount) continue;
    return -1;
  }
}

int32_t MoveStackByOrder(int32_t nation, int32_t target, int32_t toSide, int32_t toSlot, int32_t fromProvince,
                         int32_t fromSide, int32_t fromSlot, int32_t count, int32_t keepTarget, int32_t carried) {
  if (!MoveInRange(fromProvince, kProvinceCount) || !MoveInRange(fromSide, kSideCount) || !MoveInRange(fromSlot, kSlotCount) ||
      !MoveInRange(target, kProvinceCount) || !MoveInRange(toSide, kSideCount))
    return 0;
  UnitSlot& s = UnitSlotTable[fromProvince][fromSide][fromSlot];
  if (!TypeOk(s)) return 0;
  const UnitTypeRecord& type = UnitTypeTable[s.unitType];
  // Twelve per movement point, capped at 30: 2 points give 24, 3 points give 30 instead of 36.
  const int32_t range = std::min(type.movementPoints * 12, 30);
  if (target != fromProvince) {
    if (!Units().findProvincePath) return 0;
    if (Units().findProvincePath(fromProvince, target, range, nation, type.movementTyp, carried ? 0 : 1, 1) < 0)
      return 0;
  }
  // The stack may have shrunk since the order was written, so no more units go than it still has.
  count = std::min(count, s.numbers);
  if (count <= 0) return 0;
  s.active = 1;
  int32_t moved = 0;
  if (Units().moveStackAlongPath)
    moved = Units().moveStackAlongPath(nation, fromProvince, fromSide, fromSlot, count, target, toSide, toSlot, 0,
                                       keepTarget);
  if (moved && NetworkGame && NetworkHost && PhaseCode > 49 && Net().packNetRecord) {
    // The clients get the count after it was cut to the stack's size, and only for a move that
    // took place.
    const float values[10] = {float(nation), float(target), float(toSide),   float(toSlot),   float(fromProvince),
                              float(fromSide), float(fromSlot), float(count), float(PhaseCode), float(keepTarget)};
    Net().packNetRecord(kAllPlayers, kRemoteMove, "", values);
  }
  return moved ? 1 : 0;
}

void RunMovementPhase() {
  if (OrderExecutionState.battleProvince >= 0) return;
  const int32_t target = PickNextMove();
  LastMoveTarget = target;
  const int32_t* w = SharedScratch.words;
  if (target < 0 || w[0] < 0 || PickedMoveNation < 0) {
    ++MovePass;
    if (MovePass == 2) {
      // Carrier moves that failed in pass 0 were kept with moveDone set; clearing it gives them
      // their second try in pass 2.
      for (auto& orders : NationOrderTable)
        for (MoveOrder& m : orders.moves)
          if (IsOpen(m) && IsCarrierMove(m)) m.moveDone = 0;
    } else if (MovePass > 2) {
      PhaseCode = 55;
      if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
    }
    return;
  }
  const int32_t nation = PickedMoveNation;
  const int32_t index = PickedMoveIndex;
  const UnitSlot& s = UnitSlotTable[w[0]][w[1]][w[2]];
  PlayerNation = s.nation;
  const int32_t moved = MoveStackByOrder(s.nation, target, w[4], w[5], w[0], w[1], w[2], w[3], w[6], w[7]);
  MoveOrder& m = NationOrderTable[nation].moves[index];
  // Only a failure in pass 0 keeps the order. In the later passes a failed order is closed too,
  // otherwise the same one could be picked again without end.
  if (moved || MovePass > 0)
    UseUp(m);
  else
    m.moveDone = 1;
}

}  // namespace game::flow
