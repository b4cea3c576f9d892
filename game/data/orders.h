#pragma once
#include <cstdint>
#include <functional>

#include "game/data/binary_io.h"
#include "game/data/tables.h"

// The orders that each major nation gives for the current turn, the turn's
// order numbering and the cancelling of one order by its number.
namespace game::data {

constexpr int kOffensiveOrderCount = 3;
constexpr int kMoveOrderCount = 250;
constexpr int kResearchOrderCount = 2;
constexpr int kProductionOrderCount = 100;
constexpr int kPoliticsOrderCount = 50;
// The nation order block of order files and numbered savegames: 4,721 longs.
constexpr int kNationOrderBlockLongs = kOffensiveOrderCount * 3 + kMoveOrderCount * 14 + kResearchOrderCount * 6 +
                                       kProductionOrderCount * 6 + kPoliticsOrderCount * 12;
// The undo marker object of the offensive and move target on the map.
constexpr int32_t kTargetMarkerObject = 23;
// toCarrierSlot of a move whose carrier is not chosen yet (a player's order, an automatic unload).
constexpr int32_t kCarrierNotChosen = -10000;

// Used when orderNumber > 0.
struct OffensiveOrder {
  int32_t province;
  int32_t costPP;  // 50, 200 or 400 for offensives 0, 1, 2; refunded on cancel
  int32_t orderNumber;
};

// Used when count > 0.
struct MoveOrder {
  int32_t fromProvince;
  int32_t fromSide;
  int32_t fromSlot;
  int32_t fromCarrierSlot;  // -1 none
  int32_t toProvince;
  int32_t toSide;
  int32_t toSlot;
  int32_t toCarrierSlot;  // -10000 not yet chosen, -1 none
  int32_t count;
  int32_t costOil;
  uint8_t moveDone;    // set by the movement phase when carried out
  uint8_t keepTarget;  // the mover keeps the source stack's standing target
  int32_t orderNumber;  // the computer player writes 1 or 2
  int32_t phase;        // order phase 1-8 of entry
};

// Pending while level, costPP and orderNumber are all above 0.
struct ResearchOrder {
  int32_t city;
  int32_t building;  // CityBuildingTable row city + building does the research
  int32_t researchClass;
  int32_t level;  // 1-4
  int32_t costPP;
  int32_t orderNumber;
};

// Pending while count and orderNumber are above 0.
struct ProductionOrder {
  int32_t city;
  int32_t building;
  int32_t unitType;
  int32_t count;
  int32_t costPP;
  int32_t orderNumber;
};

// One order of three kinds: unit transfer, province transfer or diplomacy.
struct PoliticsOrder {
  int32_t unitProvince;
  int32_t unitSide;
  int32_t unitNewSlot;
  int32_t unitCount;
  int32_t unitSlot;
  int32_t transferProvince;
  int32_t transferNation;
  int32_t targetNation;
  int32_t diplomacyKind;  // 1 influence, 2 declaration of war, 0 none
  int32_t costPP;
  int32_t strength;  // 1-3
  int32_t orderNumber;
};

struct NationOrders {
  OffensiveOrder offensives[kOffensiveOrderCount];
  MoveOrder moves[kMoveOrderCount];
  ResearchOrder research[kResearchOrderCount];
  ProductionOrder production[kProductionOrderCount];
  PoliticsOrder politics[kPoliticsOrderCount];
};

extern NationOrders NationOrderTable[kMajorCount];

// The PP that influence may take in a turn's politics phase, set when the
// phase opens: a fifth of the stock at hand then (float, truncated).
int32_t PoliticsBudget(int32_t stock);
// Number of the newest order of the turn; 0 marks an empty record.
extern int32_t OrderCounter;
// The offensive 0-2 that the order phases 1 to 6 work on.
extern int32_t OffensiveIndex;

// ---- Rows ---------------------------------------------------------------------

// Clears one row to the empty values; a nation outside 0-9 changes nothing.
void ResetNationOrders(int32_t nation);
void ResetAllOrders();

// The stack a move row of the nation moves: its source slot while that holds
// a stack of the nation. Null when the indices lie outside the tables or the
// slot holds no stack of the nation any more: during the execution stacks
// leave their slots (moves, retreats, fleets handed over) and another
// nation's stack may take one, which must not follow this nation's orders.
UnitSlot* OrderSourceStack(int32_t nation, const MoveOrder& row);

// Appends the nation's row as the nation order block (nothing for a nation outside 0-9).
void WriteNationOrders(ByteWriter& out, int32_t nation);
// Reads one nation order block into the nation's row. The row changes only
// when the whole block is there and every province, side, slot, city, class,
// unit type and nation in it is -1 (none) or in range (a move's toCarrierSlot
// may also be kCarrierNotChosen); false otherwise (row unchanged).
// The build is not used: every accepted build has the same block.
bool ReadNationOrders(ByteReader& in, int32_t nation, int32_t build);

// ---- Undo -----------------------------------------------------------------------

// The undos that CancelOrderByNumber hands a found order to. The defaults do
// the table part alone (refund to the nation's stock, record cleared); the
// strategic map and the order rules replace them with their full undos.
struct OrderUndoHandlers {
  std::function<void()> offensive;  // the offensive at OffensiveIndex of PlayerNation
  std::function<void(int32_t nation, int32_t move)> move;
  std::function<void(int32_t nation, int32_t order)> politics;
  std::function<void(int32_t nation, int32_t order)> research;
  std::function<void(int32_t nation, int32_t order)> production;
  std::function<bool()> targetMarkerShown;  // object 23 exists and is visible
  std::function<void()> hideTargetMarker;
};
// Missing members fall back to the defaults.
void SetOrderUndoHandlers(OrderUndoHandlers handlers);

// Cancels the nation's order with that number as the current PhaseCode
// allows; 1 when an order was cancelled, else 0. The caller lowers OrderCounter.
uint8_t CancelOrderByNumber(int32_t nation, int32_t number);

// For each human major nation, cancels its orders from its lastOrderNumber
// down to 1, then reads numbered savegame 0.
void RevertHumanOrders();

}  // namespace game::data
