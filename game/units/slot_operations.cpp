/*
 * Moves, merges and tidies unit stacks in the slot table while keeping their map objects, loads
 * and orders in step. Slot copying is the basic step: cargo transfers use it to hand a stack to a
 * carrier, and the occupation pass uses it to close gaps and shift sides. A carried stack names
 * its carrier by slot number within its own side, so whatever moves a carrier must also renumber
 * its cargo and account for its weight. Transferring a carrier's whole cargo repeats the single
 * stack transfer for as long as room remains.
 */
#include "game/units/slot_operations.h"

#include <algorithm>

#include "engine/commands/object3d.h"
#include "game/data/calendar.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/units/selection.h"
#include "game/units/unit_placement.h"
#include "game/units/unit_services.h"

namespace game::units {

using namespace game::data;

namespace {

bool ValidPlace(int32_t p, int32_t s, int32_t k) {
  return p >= 0 && p < kProvinceCount && s >= 0 && s < kSideCount && k >= 0 && k < kSlotCount;
}
bool ValidType(int32_t t) { return t >= 0 && t < kUnitTypeCount; }
// An invalid type weighs 0, and in the same way has capacity 0 and an empty category, so callers
// need not test it first.
int32_t Weight(const UnitSlot& s) { return ValidType(s.unitType) ? UnitTypeTable[s.unitType].tspWeight : 0; }
int32_t Capacity(const UnitSlot& s) { return ValidType(s.unitType) ? UnitTypeTable[s.unitType].tspCapacity : 0; }
const char* Category(const UnitSlot& s) { return ValidType(s.unitType) ? UnitTypeTable[s.unitType].category : ""; }
bool Holds(const UnitSlot& s) { return s.markerObject > 0 && s.numbers > 0; }

// The caller's stored handle is left as it is, so it must be zeroed afterwards or the slot would
// still refer to a deleted object.
void DeleteIfThere(int32_t object) {
  if (object > 0 && ObjectExist(object)) DeleteObject(object);
}

void SeatModels(const UnitSlot& s) {
  if (s.unitObject > 0) svc::PlaceMarkerOnObject(s.markerObject, s.unitObject, 1, 1);
  if (s.secondMarkerObject > 0) svc::PlaceMarkerOnObject(s.markerObject, s.secondMarkerObject, 1, 1);
}

// Refits a stack's three objects for its count and seats the models on the plate.
void Refit(int32_t p, int32_t side, const UnitSlot& s) {
  svc::FitUnitObjectOnMap(s.nation, s.numbers, s.markerObject, s.unitType, s.unitObject, s.secondMarkerObject, p,
                          side, s.carriedBy);
  SeatModels(s);
}

}  // namespace

// With full 0 only the stack's attributes are copied, and the destination keeps its own objects,
// counts and target. With clear 1 the source is emptied afterwards, so source and destination must
// then be different slots, or the stack would wipe itself.
void CopyUnitSlot(int32_t sp, int32_t ss, int32_t sk, int32_t dp, int32_t ds, int32_t dk, uint8_t clear,
                  uint8_t full) {
  if (!ValidPlace(sp, ss, sk) || !ValidPlace(dp, ds, dk)) return;
  UnitSlot& src = UnitSlotTable[sp][ss][sk];
  UnitSlot& dst = UnitSlotTable[dp][ds][dk];
  if (full == 1) {
    dst.markerObject = src.markerObject;
    dst.unitObject = src.unitObject;
    dst.secondMarkerObject = src.secondMarkerObject;
    dst.numbers = src.numbers;
    dst.startNumbers = src.startNumbers;
    dst.freeNumbers = src.freeNumbers;
    dst.targetNumbers = src.targetNumbers;
    dst.targetProv = src.targetProv;
  }
  dst.freeForOrders = src.freeForOrders;
  dst.marked = src.marked;
  dst.active = src.active;
  dst.freshFlag = src.freshFlag;
  dst.carriedBy = src.carriedBy;
  dst.nation = src.nation;
  // The load is recounted from the cargo and not copied. Only within one province and side can
  // cargo be renumbered, since carriedBy has no meaning elsewhere. Moving a carrier from slot 5 to
  // slot 1 with 3 units of weight 2 aboard changes their carriedBy from 5 to 1 and gives a load of
  // 6.
  dst.loadUsed = 0;
  if (src.loadUsed > 0 && sp == dp && ss == ds) {
    for (UnitSlot& cargo : UnitSlotTable[sp][ss]) {
      if (!Holds(cargo) || cargo.carriedBy != sk) continue;
      cargo.carriedBy = dk;
      dst.loadUsed += Weight(cargo) * cargo.numbers;
    }
  }
  dst.unitType = src.unitType;
  dst.experience = src.experience;
  if (clear == 1) {
    dst.damage = src.damage;
    // The handles are dropped without deleting the objects, because after a full copy the
    // destination owns them. Clearing without a full copy would leave those objects with no slot
    // referring to them.
    src.markerObject = src.unitObject = src.secondMarkerObject = 0;
    src.nation = src.unitType = src.numbers = src.startNumbers = src.freeNumbers = 0;
    src.loadUsed = src.targetNumbers = 0;
    src.freeForOrders = src.marked = src.active = src.freshFlag = 0;
    // Zero is also a real slot number, so a search for cargo has to check that a slot holds a
    // stack before trusting its carriedBy.
    src.carriedBy = 0;
    src.slotState = -1;
    src.targetProv = -1;
    src.experience = 0.0f;
    src.damage = 0;
  }
}

// Moves n units of the stack at pc, sc, c onto the carrier at pa, sa, a. b is the slot of the
// carrier they leave, on the cargo's own side, and a b out of range means there is none. A
// matching stack already aboard is preferred; otherwise the units take an empty slot.
void TransferCargoStack(int32_t pa, int32_t sa, int32_t a, int32_t pc, int32_t sc, int32_t c, int32_t n, int32_t b) {
  if (n < 1 || !ValidPlace(pa, sa, a) || !ValidPlace(pc, sc, c)) return;
  UnitSlot& carrier = UnitSlotTable[pa][sa][a];
  UnitSlot& cargo = UnitSlotTable[pc][sc][c];
  if (!ValidType(cargo.unitType)) return;
  const int32_t w = Weight(cargo);
  UnitSlot* oldCarrier = b >= 0 && b < kSlotCount ? &UnitSlotTable[pc][sc][b] : nullptr;
  // Called once on each successful path, so the old carrier loses exactly the weight that the new
  // one gains.
  auto unloadOld = [&] {
    if (oldCarrier && oldCarrier->numbers > 0 && oldCarrier->markerObject > 0) oldCarrier->loadUsed -= n * w;
  };

  // Into a cargo stack of the same kind on the carrier.
  for (int32_t j = 0; j < kSlotCount; ++j) {
    UnitSlot& m = UnitSlotTable[pa][sa][j];
    // A stack holds at most 10 units and n is not split here: 7 + 3 merges, while 7 + 4 moves on
    // to the next candidate. Differing targets also prevent a merge, since a stack has room for
    // only one.
    if (&m == &cargo || !Holds(m) || m.carriedBy != a || m.nation != cargo.nation || m.unitType != cargo.unitType ||
        m.targetProv != cargo.targetProv || m.numbers + n > 10 || !ObjectExist(m.markerObject))
      continue;
    m.numbers += n;
    m.startNumbers += n;
    carrier.loadUsed += n * w;
    m.targetNumbers += std::max(0, std::min(n, cargo.targetNumbers));
    Refit(pa, sa, m);
    unloadOld();
    if (cargo.numbers <= n) {
      DeleteIfThere(cargo.markerObject);
      DeleteIfThere(cargo.unitObject);
      DeleteIfThere(cargo.secondMarkerObject);
      cargo.markerObject = cargo.unitObject = cargo.secondMarkerObject = 0;
      cargo.numbers = cargo.freeNumbers = cargo.startNumbers = cargo.targetNumbers = 0;
      cargo.targetProv = -1;
    } else {
      cargo.numbers -= n;
      cargo.freeNumbers = std::max(0, cargo.freeNumbers - n);
      // The order shrinks with the stack. With 8 units, 4 of them ordered, and n = 5, the
      // receiving stack gains min(5, 4) = 4 ordered units and the 3 left behind have no target any
      // more.
      if (cargo.targetNumbers > 0 && cargo.targetProv >= 0) {
        cargo.targetNumbers -= n;
        if (cargo.targetNumbers < 1) {
          cargo.targetNumbers = 0;
          cargo.targetProv = -1;
        }
      }
      Refit(pc, sc, cargo);
    }
    return;
  }

  int32_t k = -1;
  for (int32_t j = 0; j < kSlotCount; ++j) {
    const UnitSlot& s = UnitSlotTable[pa][sa][j];
    if (s.markerObject <= 0 && s.numbers <= 0) {
      k = j;
      break;
    }
  }
  // No load or count has been changed yet, so a side without an empty slot leaves both stacks as
  // they were.
  if (k < 0) return;
  UnitSlot& dest = UnitSlotTable[pa][sa][k];
  // Taken now because a whole move clears the cargo slot, and its type would then read as 0.
  const char* category = Category(cargo);
  PlaceUnitModel(pa, sa, k, category, n, a);
  // Kept in locals so that the later steps do not depend on the shared scratch staying unchanged.
  const float x = SharedScratch.position[0], y = SharedScratch.position[1], z = SharedScratch.position[2];
  unloadOld();
  carrier.loadUsed += n * w;

  // A whole stack with a living plate keeps its objects and is simply moved. Otherwise new objects
  // are built for the units that go.
  const bool whole = n >= cargo.numbers && cargo.markerObject > 0 && ObjectExist(cargo.markerObject);
  if (whole) {
    PositionObject(cargo.markerObject, x, y, z);
    PlaceUnitObject(cargo.markerObject, x, y, z, pa, cargo.unitType, n, cargo.nation);
    SeatModels(cargo);
    CopyUnitSlot(pc, sc, c, pa, sa, k, 1, 1);
  } else {
    // Attributes only: the remaining units keep the old objects and counts, and the new slot gets
    // its own just below.
    CopyUnitSlot(pc, sc, c, pa, sa, k, 0, 0);
    const StackObjects objects =
        svc::PlaceUnitObjects(pa, sa, k, cargo.nation, n, cargo.unitType, x, y, z, 1.0f, 1, StackObjects{});
    dest.markerObject = objects.plate;
    dest.unitObject = objects.model;
    dest.secondMarkerObject = objects.second;
    dest.numbers = n;
  }

  if (ProvinceTable[pa].terrain == 0) {
    dest.carriedBy = a;
  } else {
    // On land the units leave the carrier and stand as a stack of their own, with nothing free to
    // move or order. They are therefore placed a second time below, with -1 for the carrier.
    dest.carriedBy = -1;
    dest.freeNumbers = 0;
    dest.active = 0;
    dest.freeForOrders = 0;
    Refit(pa, sa, dest);
    PlaceUnitModel(pa, sa, k, category, dest.numbers, -1);
    if (dest.markerObject > 0 && ObjectExist(dest.markerObject)) {
      PositionObject(dest.markerObject, SharedScratch.position[0], SharedScratch.position[1],
                     SharedScratch.position[2]);
      PlaceUnitObject(dest.markerObject, SharedScratch.position[0], SharedScratch.position[1],
                      SharedScratch.position[2], pa, dest.unitType, dest.numbers, dest.nation);
      SeatModels(dest);
    }
    if (PlayerNation >= 0 && PlayerNation < kMajorCount) {
      for (MoveOrder& row : NationOrderTable[PlayerNation].moves) {
        // The first row with no positive order number is used. If every row is taken, the move
        // still happens but is not recorded.
        if (row.orderNumber > 0) continue;
        row = MoveOrder{pc, sc, c, b, pa, sa, k, kCarrierNotChosen, n, 0, 0, 0, OrderCounter, PhaseCode};
        break;
      }
    }
  }

  // A whole move has already emptied the cargo slot, and subtracting again would drive its counts
  // below zero.
  if (!whole) {
    cargo.numbers -= n;
    cargo.freeNumbers -= n;
    if (cargo.markerObject > 0 && ObjectExist(cargo.markerObject)) Refit(pc, sc, cargo);
    if (cargo.targetNumbers > 0 && cargo.targetProv >= 0) {
      // Ordered units leave first. With 6 units, 4 ordered and n = 3, the new stack takes 3
      // ordered units and 1 stays ordered in the old one.
      const int32_t moved = std::min(n, cargo.targetNumbers);
      cargo.targetNumbers -= moved;
      dest.targetNumbers = moved;
      dest.targetProv = cargo.targetProv;
      if (cargo.targetNumbers < 1) {
        cargo.targetNumbers = 0;
        cargo.targetProv = -1;
      }
    }
  }
  dest.freeForOrders = 0;
  dest.marked = 0;
}

void TransferCarrierCargo(int32_t pa, int32_t sa, int32_t a, int32_t pb, int32_t sb, int32_t b) {
  if (!ValidPlace(pa, sa, a) || !ValidPlace(pb, sb, b)) return;
  UnitSlot& carrierA = UnitSlotTable[pa][sa][a];
  UnitSlot& carrierB = UnitSlotTable[pb][sb][b];
  int64_t room = static_cast<int64_t>(carrierA.numbers) * Capacity(carrierA) - carrierA.loadUsed;
  // Compares free room with carrier B's recorded load, so loadUsed must match the cargo aboard for
  // the right branch to be taken.
  if (room < carrierB.loadUsed) {
    for (int32_t j = kSlotCount - 1; j >= 0; --j) {
      UnitSlot& cargo = UnitSlotTable[pb][sb][j];
      if (!Holds(cargo) || cargo.carriedBy != b) continue;
      const int64_t w = Weight(cargo);
      const int64_t need = static_cast<int64_t>(cargo.numbers) * w;
      // Weightless cargo goes even when no room is left, and this test also keeps a zero weight
      // out of the division below.
      if (w == 0 || need <= room) {
        TransferCargoStack(pa, sa, a, pb, sb, j, cargo.numbers, b);
        room -= need;
      } else if (room > 0 && w > 0) {
        // Takes as many units as fit: room 10 and weight 4 give 2 units, leaving room 2 for
        // lighter cargo in lower slots.
        const int32_t units = static_cast<int32_t>(static_cast<double>(room) / static_cast<double>(w));
        if (units > 0) {
          TransferCargoStack(pa, sa, a, pb, sb, j, units, b);
          room -= units * w;
        }
      }
    }
  } else {
    for (int32_t j = 0; j < kSlotCount; ++j) {
      UnitSlot& cargo = UnitSlotTable[pb][sb][j];
      if (Holds(cargo) && cargo.carriedBy == b) TransferCargoStack(pa, sa, a, pb, sb, j, cargo.numbers, b);
    }
    if (Holds(carrierB)) carrierB.loadUsed = 0;
  }
}

void LowerStartNumbers(UnitSlot& stack, int32_t units) {
  stack.startNumbers = std::max(0, stack.startNumbers - units);
}

// Walks side 0 before side 1, closing gaps, finding carriers for loose units at sea and merging
// stacks of the same kind. Scene objects are refitted or deleted only when refresh is 1; the slot
// records change either way.
void UpdateProvinceOccupation(int32_t p, int32_t refresh) {
  if (p < 0 || p >= kProvinceCount) return;
  ProvinceRecord& province = ProvinceTable[p];
  const bool sea = province.terrain == 0;
  bool sideZeroHeld = false;
  for (int32_t side = 0; side < kSideCount; ++side) {
    // Relies on the pass over side 0 being finished, since only that shows whether anyone holds
    // the zone. If nobody does, the stacks of side 1 take it over.
    if (side == 1 && !sideZeroHeld && sea) {
      bool first = true;
      for (int32_t j = 0; j < kSlotCount; ++j) {
        if (UnitSlotTable[p][1][j].numbers <= 0) continue;
        // The slot number stays the same, so carriedBy values still point at the right carrier
        // after the change of side.
        CopyUnitSlot(p, 1, j, p, 0, j, 1, 1);
        if (!first) continue;
        // Control goes to the nation of the stack in the lowest occupied slot; the others only
        // change sides.
        first = false;
        const int32_t nation = UnitSlotTable[p][0][j].nation;
        province.control = nation;
        if (refresh == 1 && province.markerObject > 0) {
          MapScene& scene = CurrentMapScene();
          const bool flag = nation >= 0 && nation < kMajorCount && NationTable[nation].flagImage > 0 &&
                            scene.ImageExists(NationTable[nation].flagImage);
          scene.TextureObject(province.markerObject, flag ? NationTable[nation].flagImage : kNoFlagImage);
        }
      }
    }
    auto& slots = UnitSlotTable[p][side];
    // kSlotCount stands for no gap found yet, so no slot can lie above it and nothing is moved.
    int32_t lowest = kSlotCount;
    for (int32_t c = 0; c < kSlotCount; ++c) {
      if (slots[c].numbers <= 0) {
        lowest = std::min(lowest, c);
        continue;
      }
      if (side == 0) sideZeroHeld = true;
      if (c > lowest) {
        CopyUnitSlot(p, side, c, p, side, lowest, 1, 1);
        // Continues from the filled gap so that later gaps are found again. With slots 1 and 2
        // empty and a stack in 3, the stack goes to 1, and the walk then meets slot 2 as the new
        // gap.
        c = lowest;
        lowest = kSlotCount;
      }
      UnitSlot& s = slots[c];
      if (sea && ValidType(s.unitType) && s.carriedBy < 0) {
        const int32_t cls = UnitTypeTable[s.unitType].movementCode;
        if (cls != kMoveShip && cls != kMoveSub) {
          // A loose unit that is neither ship nor sub cannot keep its order at sea; it first needs
          // a carrier in this same zone.
          s.targetProv = -1;
          s.targetNumbers = 0;
          // A carrier on the other side is of no use, because carriedBy can only name a slot on
          // the unit's own side.
          if (FindCarrierForStack(p, side, c, s.numbers, p, -1, -1) && SharedScratch.words[1] == side) {
            const int32_t carrier = SharedScratch.words[2];
            s.carriedBy = carrier;
            slots[carrier].loadUsed += s.numbers * Weight(s);
          }
        }
      }
      if (c == 0 || s.numbers >= 10 || s.carriedBy >= 0) continue;
      for (int32_t j = 0; j < c; ++j) {
        UnitSlot& t = slots[j];
        if (t.numbers < 1 || t.numbers > 9 || t.unitType != s.unitType || t.nation != s.nation || t.carriedBy >= 0)
          continue;
        // Two stacks with live orders to different provinces stay apart, since the merged stack
        // could keep only one target.
        if (t.targetProv >= 0 && t.targetNumbers > 0 && s.targetProv >= 0 && s.targetNumbers > 0 &&
            t.targetProv != s.targetProv)
          continue;
        if (t.numbers + s.numbers <= 10) {
          t.numbers += s.numbers;
          t.startNumbers += s.startNumbers;
          t.freeNumbers += s.freeNumbers;
          if (s.targetNumbers > 0) {
            t.targetNumbers += s.targetNumbers;
            t.targetProv = s.targetProv;
          }
          if (refresh == 1) {
            Refit(p, side, t);
            DeleteIfThere(s.markerObject);
            DeleteIfThere(s.unitObject);
            DeleteIfThere(s.secondMarkerObject);
          }
          s.markerObject = s.unitObject = s.secondMarkerObject = 0;
          s.numbers = s.startNumbers = s.freeNumbers = 0;
          lowest = std::min(lowest, c);
          // Whatever the merged stack carried now belongs to slot j, and its load follows, so the
          // cargo still names an occupied carrier slot.
          for (UnitSlot& cargo : slots)
            if (Holds(cargo) && cargo.carriedBy == c) cargo.carriedBy = j;
          t.loadUsed += s.loadUsed;
          s.loadUsed = 0;
        } else if (s.loadUsed <= 0 && s.targetNumbers <= 0) {
          const int32_t moved = 10 - t.numbers;
          s.numbers -= moved;
          LowerStartNumbers(s, moved);
          s.freeNumbers = std::max(0, s.freeNumbers - moved);
          t.numbers += moved;
          t.startNumbers += moved;
          t.freeNumbers += moved;
          if (refresh == 1) Refit(p, side, s);
        } else {
          continue;
        }
        if (refresh == 1) Refit(p, side, t);
        // Looking again from here lets a remainder join another stack. The walk still ends,
        // because each merge either empties a slot or fills a stack to 10, and full stacks are
        // passed over.
        c = j;  // the walk goes on after slot j
        break;
      }
    }
  }
}

}  // namespace game::units
