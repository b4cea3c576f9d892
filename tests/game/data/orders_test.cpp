// The nation order table: the reset block, flags, range checks and undo by number.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data_test_support.h"
#include "game/data/binary_io.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"

using namespace game::data;

namespace {

// Checks the nation order table in three ways: as a block of 32-bit values written and read back,
// as rows that must survive a refused call, and as orders taken back by number. The block tests
// reset a row, serialise it through Block and patch single values at the position MoveValue gives.
// The cancel tests fill nation 3, set PhaseCode, which decides what kind of order is searched, and
// compare the row and the stock. Undo handlers are global, so tests that install their own clear
// them at the end.
std::vector<int32_t> Longs(const std::vector<uint8_t>& bytes) {
  std::vector<int32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

std::vector<uint8_t> Block(int32_t nation) {
  ByteWriter out;
  WriteNationOrders(out, nation);
  return out.bytes();
}

// Position of move m's value v (0-13 in file order) inside the block.
size_t MoveValue(int m, int v) { return 9 + m * 14 + v; }

}  // namespace

TEST(NationOrders, ResetRowWritesTheEmptyBlock) {
  ResetNationOrders(4);
  std::vector<uint8_t> bytes = Block(4);
  ASSERT_EQ(bytes.size(), 18884u);
  std::vector<int32_t> v = Longs(bytes);
  ASSERT_EQ(v.size(), 4721u);
  for (int o = 0; o < 3; ++o) {
    EXPECT_EQ(v[o * 3], -1);
    EXPECT_EQ(v[o * 3 + 1], 0);
    EXPECT_EQ(v[o * 3 + 2], 0);
  }
  // count, then the eight province, side and slot fields: -1; flags, oil, number, phase: 0.
  for (int m = 0; m < 250; ++m)
    for (int i = 0; i < 14; ++i) ASSERT_EQ(v[MoveValue(m, i)], i < 9 ? -1 : 0) << "move " << m << " value " << i;
  // Three offensives of 3 values take 0 to 8 and 250 moves of 14 take 9 to 3508, so research
  // starts at 3509.
  size_t research = 9 + 250 * 14;
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[research + i], -1);
  // Another 612 values lie between the start of research and the first politics order, which puts
  // it at 4121.
  size_t politics = research + 12 + 600;
  // diplomacyKind 0, costPP 0, targetNation -1, strength 0, then provinces, nations, slots -1, count 0, number 0.
  const int32_t emptyPolitics[12] = {0, 0, -1, 0, -1, -1, -1, -1, -1, -1, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(v[politics + i], emptyPolitics[i]) << i;
}

TEST(NationOrders, ResetOutsideTheMajorsChangesNothing) {
  std::vector<uint8_t> before(sizeof NationOrderTable);
  // Rows 0 and 9 are the neighbours of nations -1 and 10; values that differ from an empty row
  // would reveal a reset that strayed into them.
  NationOrderTable[0].moves[3].count = 5;
  NationOrderTable[9].production[0].count = 7;
  std::memcpy(before.data(), NationOrderTable, before.size());
  for (int32_t nation : {-1, 10, 40}) ResetNationOrders(nation);
  EXPECT_EQ(std::memcmp(before.data(), NationOrderTable, before.size()), 0);
}

TEST(NationOrders, FlagsReadBackOnlyFromOne) {
  ResetNationOrders(1);
  NationOrderTable[1].moves[0].moveDone = 1;
  NationOrderTable[1].moves[0].keepTarget = 1;
  std::vector<uint8_t> bytes = Block(1);
  // A flag takes a whole 32-bit value in the block, and only exactly 1 reads as set; 2 and -1 give
  // 0.
  const struct {
    int32_t stored;
    uint8_t read;
  } cases[] = {{1, 1}, {2, 0}, {-1, 0}, {0, 0}};
  for (const auto& c : cases) {
    std::vector<uint8_t> patched = bytes;
    // Value 9 of move 0 is moveDone: index 9 + 9 = 18, so byte 72.
    std::memcpy(&patched[MoveValue(0, 9) * 4], &c.stored, 4);
    // The reset clears both flags, so a 1 found afterwards was read from the block.
    ResetNationOrders(1);
    ByteReader in(patched);
    ASSERT_TRUE(ReadNationOrders(in, 1, 38));
    EXPECT_EQ(NationOrderTable[1].moves[0].moveDone, c.read) << c.stored;
    EXPECT_EQ(NationOrderTable[1].moves[0].keepTarget, 1);
  }
}

TEST(NationOrders, ShortOrOutOfRangeBlockLeavesTheRow) {
  ResetNationOrders(2);
  NationOrderTable[2].moves[0].count = 3;
  NationOrderTable[2].moves[0].toProvince = 12;
  std::vector<uint8_t> good = Block(2);
  // The good block keeps 12 while the row now holds 99, so a refused read that stored anything of
  // the move would change the row.
  NationOrderTable[2].moves[0].toProvince = 99;
  std::vector<uint8_t> before(sizeof(NationOrders));
  std::memcpy(before.data(), &NationOrderTable[2], before.size());

  // Only the final value is missing, so the read must see the whole block before it touches the
  // row.
  std::vector<uint8_t> shortBlock(good.begin(), good.end() - 4);
  std::vector<uint8_t> badProvince = good;
  int32_t province = 160;
  // Value 5 of move 0 is toProvince, at byte 56; a province of 160 must be refused.
  std::memcpy(&badProvince[MoveValue(0, 5) * 4], &province, 4);
  std::vector<uint8_t> badSlot = good;
  int32_t slot = 16;
  // Value 3 is a slot field, at byte 48, and 16 is already too high for it.
  std::memcpy(&badSlot[MoveValue(0, 3) * 4], &slot, 4);
  for (const auto* bytes : {&shortBlock, &badProvince, &badSlot}) {
    ByteReader in(*bytes);
    EXPECT_FALSE(ReadNationOrders(in, 2, 38));
    EXPECT_EQ(std::memcmp(before.data(), &NationOrderTable[2], before.size()), 0);
  }
  ByteReader in(good);
  // The unpatched block is accepted, so the refusals above come from the edits alone.
  ASSERT_TRUE(ReadNationOrders(in, 2, 38));
  EXPECT_EQ(NationOrderTable[2].moves[0].toProvince, 12);
}

namespace {

struct CancelCase {
  const char* name;
  int32_t phase;
  int32_t number;
  uint8_t result;
};

// Nation 3 holds: offensive 1 with number 4 (200 PP); moves 0 and 1 with
// number 5 entered in phase 3, move 2 with number 5 in phase 2; politics
// order 0 with number 6; research order 1 with number 7; production orders 0
// and 1 both with number 8.
void FillNation3() {
  ResetNationOrders(3);
  NationOrders& row = NationOrderTable[3];
  row.offensives[1] = {20, 200, 4};
  for (int m : {0, 1, 2}) {
    row.moves[m].count = 2;
    row.moves[m].toProvince = 30 + m;
    row.moves[m].costOil = 10;
    row.moves[m].orderNumber = 5;
    // Move 2 shares number 5 but not the phase, which shows that a cancel matches on both.
    row.moves[m].phase = m == 2 ? 2 : 3;
  }
  row.politics[0] = {-1, -1, -1, 0, -1, -1, -1, 12, 1, 30, 2, 6};
  row.research[1] = {4, 1, 2, 3, 80, 7};
  row.production[0] = {5, 0, 17, 2, 60, 8};
  row.production[1] = {5, 0, 18, 1, 40, 8};
  // The stock is pp, then oil; refunds are checked against these 1000 and 500.
  StockTable[3] = {1000, 500};
  PlayerNation = 3;
  OffensiveIndex = 1;
  SelectionState.selectedProvince = -1;
}

}  // namespace

TEST(CancelOrderByNumber, PhasesAndNumbers) {
  SetOrderUndoHandlers({});
  // Phase 1 searches offensives, 3 moves, 10 politics, 12 research and 13 production. Number 0
  // must find nothing, although empty orders carry 0 as their number.
  const CancelCase cases[] = {
      {"number 0 in phase 1", 1, 0, 0},   {"number 0 in phase 3", 3, 0, 0},
      {"number 0 in phase 10", 10, 0, 0}, {"number 0 in phase 12", 12, 0, 0},
      {"number 0 in phase 13", 13, 0, 0}, {"offensive", 1, 4, 1},
      {"moves of the phase", 3, 5, 1},    {"moves of another phase", 4, 5, 0},
      {"politics", 10, 6, 1},             {"research", 12, 7, 1},
      {"first production", 13, 8, 1},     {"production number unknown", 13, 9, 0},
      {"phase 9", 9, 8, 0},               {"phase 11", 11, 6, 0},
      {"research number in production", 13, 7, 0},
  };
  for (const CancelCase& c : cases) {
    // A successful cancel empties the order, so the row is filled again for each case.
    FillNation3();
    PhaseCode = c.phase;
    EXPECT_EQ(CancelOrderByNumber(3, c.number), c.result) << c.name;
  }
  FillNation3();
  EXPECT_EQ(CancelOrderByNumber(10, 4), 0);
  EXPECT_EQ(CancelOrderByNumber(-1, 4), 0);
}

TEST(CancelOrderByNumber, WhatEachCancelLeaves) {
  SetOrderUndoHandlers({});
  FillNation3();
  PhaseCode = 1;
  ASSERT_EQ(CancelOrderByNumber(3, 4), 1);
  EXPECT_EQ(OffensiveIndex, 0);
  // The offensive's 200 PP come back: 1000 + 200.
  EXPECT_EQ(StockTable[3].pp, 1200);
  EXPECT_EQ(NationOrderTable[3].offensives[1].orderNumber, 0);
  ASSERT_EQ(CancelOrderByNumber(3, 4), 0);  // nothing left with that number
  OffensiveIndex = 0;
  NationOrderTable[3].offensives[0] = {7, 50, 9};
  ASSERT_EQ(CancelOrderByNumber(3, 9), 1);
  EXPECT_EQ(OffensiveIndex, 0) << "not below 0";

  // Every move with the number and the current phase goes; the phase-2 move stays.
  FillNation3();
  PhaseCode = 3;
  ASSERT_EQ(CancelOrderByNumber(3, 5), 1);
  EXPECT_EQ(NationOrderTable[3].moves[0].count, -1);
  EXPECT_EQ(NationOrderTable[3].moves[1].count, -1);
  EXPECT_EQ(NationOrderTable[3].moves[2].count, 2);
  // Moves 0 and 1 each return 10 oil, giving 520; move 2 stays and returns none.
  EXPECT_EQ(StockTable[3].oil, 520);

  // Two production orders with one number: only the first.
  FillNation3();
  PhaseCode = 13;
  ASSERT_EQ(CancelOrderByNumber(3, 8), 1);
  // A cancelled production order has count 0, whereas a cancelled move has -1.
  EXPECT_EQ(NationOrderTable[3].production[0].count, 0);
  EXPECT_EQ(NationOrderTable[3].production[0].unitType, -1);
  EXPECT_EQ(NationOrderTable[3].production[1].count, 1);
  // Only the first order's 60 PP return; the 40 of the second stay spent.
  EXPECT_EQ(StockTable[3].pp, 1060);

  FillNation3();
  PhaseCode = 12;
  ASSERT_EQ(CancelOrderByNumber(3, 7), 1);
  const ResearchOrder& r = NationOrderTable[3].research[1];
  EXPECT_EQ(r.city, -1);
  EXPECT_EQ(r.level, -1);
  EXPECT_EQ(r.costPP, 0);
  EXPECT_EQ(r.orderNumber, 0);
}

TEST(CancelOrderByNumber, MovementPhaseTargetMarker) {
  int hidden = 0;
  std::vector<int> moved;
  OrderUndoHandlers handlers;
  handlers.targetMarkerShown = [] { return true; };
  handlers.hideTargetMarker = [&] { ++hidden; };
  // This handler stands in for the built-in undo and only records the move, so the rows keep their
  // numbers from one call to the next.
  handlers.move = [&](int32_t, int32_t move) { moved.push_back(move); };
  SetOrderUndoHandlers(handlers);

  FillNation3();
  // All three moves must carry the current phase, or the search by number would pass them over.
  for (int m : {0, 1, 2}) NationOrderTable[3].moves[m].phase = 7;
  PhaseCode = 7;
  // No move leads to the selected province: the marker goes, nothing is cancelled.
  SelectionState.selectedProvince = 50;
  // The moves lead to provinces 30, 31 and 32, so 50 matches none, and the call ends once the
  // marker is hidden.
  EXPECT_EQ(CancelOrderByNumber(3, 5), 0);
  EXPECT_EQ(hidden, 1);
  EXPECT_TRUE(moved.empty());
  // A move leads there: the search goes on and cancels by number.
  SelectionState.selectedProvince = 31;
  // Province 31 is the target of move 1 alone, yet moves 0 and 2 go as well: the province decides
  // only whether the search runs, the number decides what is cancelled.
  EXPECT_EQ(CancelOrderByNumber(3, 5), 1);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(moved, (std::vector<int>{0, 1, 2}));
  SetOrderUndoHandlers({});
}

TEST(RevertHumanOrders, CancelsEachHumanNationsOrdersNewestFirst) {
  std::vector<int32_t> numbers;
  OrderUndoHandlers handlers;
  handlers.production = [&](int32_t nation, int32_t order) {
    // The number is noted before it is cleared, since clearing it is what marks the order as gone.
    numbers.push_back(NationOrderTable[nation].production[order].orderNumber);
    NationOrderTable[nation].production[order].orderNumber = 0;
  };
  SetOrderUndoHandlers(handlers);
  for (auto& n : NationTable) n.playerControl = 0;
  NationTable[6].playerControl = 1;
  // The revert counts down from this number, so it has to cover the highest order number given
  // below.
  NationAdminTable[6].lastOrderNumber = 3;
  ResetNationOrders(6);
  for (int i = 0; i < 3; ++i) NationOrderTable[6].production[i] = {1, 0, 2, 1, 10, i + 1};
  ResetNationOrders(7);
  NationOrderTable[7].production[0] = {1, 0, 2, 1, 10, 1};  // a computer nation: kept
  PhaseCode = 13;
  RevertHumanOrders();
  // The orders lie in slots 0 to 2 with numbers 1 to 3, so 3, 2, 1 shows that they are undone by
  // falling number and not in slot order.
  EXPECT_EQ(numbers, (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(OrderCounter, 3);
  EXPECT_EQ(NationOrderTable[7].production[0].orderNumber, 1);
  SetOrderUndoHandlers({});
  // NationTable is shared by the whole program, so nation 6 is handed back to the computer.
  NationTable[6].playerControl = 0;
}
