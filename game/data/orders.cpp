/*
 * Keeps each major nation's orders for the turn, converts them to and from a fixed-size block, and
 * cancels them by number. CancelOrderByNumber uses PhaseCode to choose which kind of order to
 * search and passes the match to the handlers in undo, which by default refund the cost to
 * StockTable and clear the record. Reading goes through a local row and BlockInRange before
 * NationOrderTable changes. The write and read functions must list the same fields in the same
 * sequence, because the block carries no field names.
 */
#include "game/data/orders.h"

#include "game/data/running_game.h"
#include "game/data/savegame.h"
#include "game/data/selection.h"

namespace game::data {

// Static storage starts as zeros, and 0 is a valid table index; the -1 that means none is first
// written by ResetNationOrders or a block read.
NationOrders NationOrderTable[kMajorCount];
int32_t OrderCounter = 0;
int32_t OffensiveIndex = 0;

// A stock of 333 gives 66.6 and so a budget of 66.
int32_t PoliticsBudget(int32_t stock) { return static_cast<int32_t>(static_cast<float>(stock) * 0.2f); }

namespace {

bool IsMajorNation(int32_t nation) { return nation >= 0 && nation < kMajorCount; }

// An index field holds -1 (none) or a row of its table.
bool IsIndex(int32_t value, int32_t count) { return value >= -1 && value < count; }

// The initialiser is positional: the eight location fields and count become -1, the rest 0. Phase
// 0 matches none of the order phases 1 to 8, so a cleared row cannot be found by a cancel.
void ClearMove(MoveOrder& m) {
  m = MoveOrder{-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0};
}

// The handler takes no arguments, so both globals are checked before they serve as indices.
void DefaultOffensiveUndo() {
  if (!IsMajorNation(PlayerNation) || OffensiveIndex < 0 || OffensiveIndex >= kOffensiveOrderCount) return;
  OffensiveOrder& o = NationOrderTable[PlayerNation].offensives[OffensiveIndex];
  StockTable[PlayerNation].pp += o.costPP;
  o = OffensiveOrder{-1, 0, 0};
}

// Neither index is checked here; CancelOrderByNumber passes only a major nation and a row from its
// own loop.
void DefaultMoveUndo(int32_t nation, int32_t move) {
  MoveOrder& m = NationOrderTable[nation].moves[move];
  // Moves are paid in oil, the other orders in PP. The refund must come before the clear, which
  // sets costOil to 0.
  StockTable[nation].oil += m.costOil;
  ClearMove(m);
}

void DefaultPoliticsUndo(int32_t nation, int32_t order) {
  PoliticsOrder& p = NationOrderTable[nation].politics[order];
  StockTable[nation].pp += p.costPP;
  p = PoliticsOrder{-1, -1, -1, 0, -1, -1, -1, -1, 0, 0, 0, 0};
}

void DefaultResearchUndo(int32_t nation, int32_t order) {
  ResearchOrder& r = NationOrderTable[nation].research[order];
  StockTable[nation].pp += r.costPP;
  r = ResearchOrder{-1, -1, -1, -1, 0, 0};
}

// Unlike ResetNationOrders this also sets costPP to 0, so a second undo of the same row refunds
// nothing.
void DefaultProductionUndo(int32_t nation, int32_t order) {
  ProductionOrder& p = NationOrderTable[nation].production[order];
  StockTable[nation].pp += p.costPP;
  p = ProductionOrder{-1, -1, -1, 0, 0, 0};
}

// The default marker test answers false, so without a map handler the marker branch of
// CancelOrderByNumber is skipped.
OrderUndoHandlers Defaults() {
  return OrderUndoHandlers{DefaultOffensiveUndo,   DefaultMoveUndo,          DefaultPoliticsUndo,
                           DefaultResearchUndo,    DefaultProductionUndo,    [] { return false; },
                           [] {}};
}

OrderUndoHandlers undo = Defaults();

// Checks only the fields that select a table row. Counts, costs, flags, levels and order numbers
// pass as they are.
bool BlockInRange(const NationOrders& row) {
  for (const OffensiveOrder& o : row.offensives)
    if (!IsIndex(o.province, kProvinceCount)) return false;
  for (const MoveOrder& m : row.moves) {
    if (!IsIndex(m.fromProvince, kProvinceCount) || !IsIndex(m.toProvince, kProvinceCount)) return false;
    if (!IsIndex(m.fromSide, kSideCount) || !IsIndex(m.toSide, kSideCount)) return false;
    if (!IsIndex(m.fromSlot, kSlotCount) || !IsIndex(m.toSlot, kSlotCount)) return false;
    if (!IsIndex(m.fromCarrierSlot, kSlotCount)) return false;
    if (!IsIndex(m.toCarrierSlot, kSlotCount) && m.toCarrierSlot != kCarrierNotChosen) return false;
  }
  for (const ResearchOrder& r : row.research) {
    if (!IsIndex(r.city, kCityCount) || !IsIndex(r.researchClass, kResearchClassCount)) return false;
    // The research is done by CityBuildingTable row city + building.
    const int64_t building = int64_t{r.city} + r.building;
    // The sum is formed in 64 bits because both parts come from the file: city 10 with building
    // 2147483647 would overflow an int32_t, but here gives 2147483657 and is refused. With city -1
    // the building is not looked at.
    if (r.city >= 0 && (building < 0 || building >= kCityCount)) return false;
  }
  // A production order's building is carried along and never used as an index.
  for (const ProductionOrder& p : row.production)
    if (!IsIndex(p.city, kCityCount) || !IsIndex(p.unitType, kUnitTypeCount)) return false;
  for (const PoliticsOrder& p : row.politics) {
    if (!IsIndex(p.unitProvince, kProvinceCount) || !IsIndex(p.transferProvince, kProvinceCount)) return false;
    if (!IsIndex(p.unitSide, kSideCount) || !IsIndex(p.unitSlot, kSlotCount) || !IsIndex(p.unitNewSlot, kSlotCount))
      return false;
    if (!IsIndex(p.transferNation, kNationCount) || !IsIndex(p.targetNation, kNationCount)) return false;
  }
  return true;
}

}  // namespace

// Filling the gaps lets CancelOrderByNumber call handlers without testing them; calling an empty
// std::function throws. A missing member goes back to the default, not to the handler set before.
void SetOrderUndoHandlers(OrderUndoHandlers handlers) {
  OrderUndoHandlers d = Defaults();
  if (!handlers.offensive) handlers.offensive = d.offensive;
  if (!handlers.move) handlers.move = d.move;
  if (!handlers.politics) handlers.politics = d.politics;
  if (!handlers.research) handlers.research = d.research;
  if (!handlers.production) handlers.production = d.production;
  if (!handlers.targetMarkerShown) handlers.targetMarkerShown = d.targetMarkerShown;
  if (!handlers.hideTargetMarker) handlers.hideTargetMarker = d.hideTargetMarker;
  undo = std::move(handlers);
}

// Clears without any refund, unlike the undo handlers. Order numbers end at 0 or -1 depending on
// the kind; CancelOrderByNumber refuses numbers below 1, so neither can match.
void ResetNationOrders(int32_t nation) {
  if (!IsMajorNation(nation)) return;
  NationOrders& row = NationOrderTable[nation];
  for (OffensiveOrder& o : row.offensives) o = OffensiveOrder{-1, 0, 0};
  for (MoveOrder& m : row.moves) ClearMove(m);
  for (ResearchOrder& r : row.research) r = ResearchOrder{-1, -1, -1, -1, -1, -1};
  // A reset leaves a production order's costPP as it was.
  for (ProductionOrder& p : row.production) p = ProductionOrder{-1, -1, -1, -1, p.costPP, -1};
  for (PoliticsOrder& p : row.politics) p = PoliticsOrder{-1, -1, -1, 0, -1, -1, -1, -1, 0, 0, 0, 0};
}

UnitSlot* OrderSourceStack(int32_t nation, const MoveOrder& m) {
  if (m.fromProvince < 0 || m.fromProvince >= kProvinceCount || m.fromSide < 0 || m.fromSide >= kSideCount ||
      m.fromSlot < 0 || m.fromSlot >= kSlotCount)
    return nullptr;
  UnitSlot& s = UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot];
  // The pointer leads into the live UnitSlotTable, so changes through it change the stack itself.
  return s.numbers > 0 && s.nation == nation ? &s : nullptr;
}

void ResetAllOrders() {
  for (int32_t nation = 0; nation < kMajorCount; ++nation) ResetNationOrders(nation);
}

// A nation's orders are read and written in one go, as a province block is.
void WriteNationOrders(ByteWriter& bytes, int32_t nation) {
  if (!IsMajorNation(nation)) return;
  // The size is 9 + 3500 + 12 + 600 + 600 = 4721 longs, or 18,884 bytes. A new field needs the
  // constant, this function and ReadNationOrders changed together.
  BlockWriter out(bytes.Append(kNationOrderBlockLongs * 4));
  const NationOrders& row = NationOrderTable[nation];
  for (const OffensiveOrder& o : row.offensives) {
    out.Long(o.province);
    out.Long(o.costPP);
    out.Long(o.orderNumber);
  }
  // The block has its own field order, with count first, which differs from the struct's.
  for (const MoveOrder& m : row.moves) {
    for (int32_t v : {m.count, m.fromProvince, m.fromSide, m.fromSlot, m.fromCarrierSlot, m.toProvince, m.toSide,
                      m.toSlot, m.toCarrierSlot})
      out.Long(v);
    out.Flag(m.moveDone);
    out.Flag(m.keepTarget);
    out.Long(m.costOil);
    out.Long(m.orderNumber);
    out.Long(m.phase);
  }
  for (const ResearchOrder& r : row.research)
    for (int32_t v : {r.building, r.researchClass, r.level, r.city, r.costPP, r.orderNumber}) out.Long(v);
  for (const ProductionOrder& p : row.production)
    for (int32_t v : {p.building, p.city, p.count, p.orderNumber, p.unitType, p.costPP}) out.Long(v);
  for (const PoliticsOrder& p : row.politics)
    for (int32_t v : {p.diplomacyKind, p.costPP, p.targetNation, p.strength, p.transferProvince, p.transferNation,
                      p.unitNewSlot, p.unitSlot, p.unitProvince, p.unitSide, p.unitCount, p.orderNumber})
      out.Long(v);
}

bool ReadNationOrders(ByteReader& bytes, int32_t nation, int32_t /*build*/) {
  if (!IsMajorNation(nation)) return false;
  const uint8_t* block = bytes.Take(kNationOrderBlockLongs * 4);
  if (!block) return false;
  BlockReader in(block);
  // Decoding into a copy keeps the table untouched until BlockInRange has passed the whole row.
  NationOrders row = NationOrderTable[nation];
  for (OffensiveOrder& o : row.offensives) {
    in.Long(o.province);
    in.Long(o.costPP);
    in.Long(o.orderNumber);
  }
  for (MoveOrder& m : row.moves) {
    for (int32_t* v : {&m.count, &m.fromProvince, &m.fromSide, &m.fromSlot, &m.fromCarrierSlot, &m.toProvince,
                       &m.toSide, &m.toSlot, &m.toCarrierSlot})
      in.Long(*v);
    in.Flag(m.moveDone);
    in.Flag(m.keepTarget);
    in.Long(m.costOil);
    in.Long(m.orderNumber);
    in.Long(m.phase);
  }
  for (ResearchOrder& r : row.research)
    for (int32_t* v : {&r.building, &r.researchClass, &r.level, &r.city, &r.costPP, &r.orderNumber}) in.Long(*v);
  for (ProductionOrder& p : row.production)
    for (int32_t* v : {&p.building, &p.city, &p.count, &p.orderNumber, &p.unitType, &p.costPP}) in.Long(*v);
  for (PoliticsOrder& p : row.politics)
    for (int32_t* v : {&p.diplomacyKind, &p.costPP, &p.targetNation, &p.strength, &p.transferProvince,
                       &p.transferNation, &p.unitNewSlot, &p.unitSlot, &p.unitProvince, &p.unitSide, &p.unitCount,
                       &p.orderNumber})
      in.Long(*v);
  if (!BlockInRange(row)) return false;
  NationOrderTable[nation] = row;
  return true;
}

uint8_t CancelOrderByNumber(int32_t nation, int32_t number) {
  // Cleared records carry 0 or -1 as their number, so a lower bound of 1 keeps them from matching.
  if (number < 1 || !IsMajorNation(nation)) return 0;
  NationOrders& row = NationOrderTable[nation];
  if (PhaseCode == 1) {
    for (const OffensiveOrder& o : row.offensives) {
      if (o.orderNumber != number) continue;
      undo.offensive();
      // Steps back to the previous offensive: 2 becomes 1, while 0 would become -1 and is set back
      // to 0.
      if (--OffensiveIndex < 0) OffensiveIndex = 0;
      return 1;
    }
  }
  if (PhaseCode == 7 && SelectionState.selectedProvince >= 0 && SelectionState.selectedProvince < kProvinceCount &&
      undo.targetMarkerShown()) {
    // Any numbered move of the nation into the selected province counts, not just the one being
    // cancelled. If there is none, the call only hides the marker and reports that nothing was
    // cancelled.
    bool leadsThere = false;
    for (const MoveOrder& m : row.moves)
      if (m.orderNumber > 0 && m.toProvince == SelectionState.selectedProvince) leadsThere = true;
    if (!leadsThere) {
      undo.hideTargetMarker();
      return 0;
    }
  }
  if (PhaseCode >= 1 && PhaseCode <= 8) {
    uint8_t cancelled = 0;
    // The loop goes on after a match, so all move rows that share the number are undone together.
    // The phase must match too: a move entered in phase 3 stays when the cancel comes in phase 5.
    for (int32_t i = 0; i < kMoveOrderCount; ++i) {
      const MoveOrder& m = row.moves[i];
      if (m.orderNumber == number && m.phase == PhaseCode) {
        undo.move(nation, i);
        cancelled = 1;
      }
    }
    return cancelled;
  }
  // From here on the first record with the number ends the search, unlike the moves above.
  if (PhaseCode == 10) {
    for (int32_t i = 0; i < kPoliticsOrderCount; ++i)
      if (row.politics[i].orderNumber == number) {
        undo.politics(nation, i);
        return 1;
      }
  }
  if (PhaseCode == 12) {
    for (int32_t i = 0; i < kResearchOrderCount; ++i)
      if (row.research[i].orderNumber == number) {
        undo.research(nation, i);
        return 1;
      }
  }
  if (PhaseCode == 13) {
    for (int32_t i = 0; i < kProductionOrderCount; ++i)
      if (row.production[i].orderNumber == number) {
        undo.production(nation, i);
        return 1;
      }
  }
  return 0;
}

void RevertHumanOrders() {
  for (int32_t nation = 0; nation < kMajorCount; ++nation) {
    if (NationTable[nation].playerControl <= 0) continue;
    OrderCounter = NationAdminTable[nation].lastOrderNumber;
    // Newest first: a lastOrderNumber of 3 cancels 3, 2, 1. Numbers without a matching order in
    // the current phase just return 0.
    for (int32_t number = OrderCounter; number >= 1; --number) CancelOrderByNumber(nation, number);
  }
  // Must stay last, since the loop takes playerControl and lastOrderNumber from the tables as they
  // stand before the read.
  ReadSaveGame(0, 0);
}

}  // namespace game::data
