// Moving stacks between slots, carriers' cargo, and settling a province.
#include <numeric>

#include "game/units/slot_operations.h"
#include "stack_fixture.h"

namespace unittest {
namespace {

using namespace game::units;

constexpr int32_t kInf = 1, kTank = 2, kTransport = 3, kCV = 4, kPlane = 5, kDD = 6, kLight = 7, kBig = 8;

// The room of a carrier stack is numbers x tspCapacity - loadUsed, and cargo needs numbers x
// tspWeight. The types below are chosen for that sum: two kInf weigh 6 and fit in one kBig of
// capacity 7, while a third does not.
class SlotOperations : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    Type(kInf, "Foot", 1).tspWeight = 3;
    Type(kTank, "Mech", 1, "Tank").tspWeight = 2;
    Type(kTransport, "Ship", 3, "Transport").tspCapacity = 2;
    Type(kCV, "Ship", 3, "CV").tspCapacity = 3;
    UnitTypeRecord& plane = Type(kPlane, "Air", 3, "Fighter");
    plane.tspWeight = 1;
    plane.carrier = 1;
    Type(kDD, "Ship", 3, "DD");
    // Weight 0 makes a cargo that needs no room at all, which the transfer must handle apart from
    // dividing room by weight.
    Type(kLight, "Foot", 1).tspWeight = 0;
    Type(kBig, "Ship", 3, "Transport").tspCapacity = 7;
  }
  static UnitSlot& At(int32_t p, int32_t s, int32_t k) { return UnitSlotTable[p][s][k]; }
};

// The first three arguments of CopyUnitSlot name the source province, side and slot, the next
// three the destination. Cargo points to its carrier by slot number, so moving the carrier from
// slot 2 to 9 must also rewrite carriedBy in slots 4 and 5, or the cargo would point at an empty
// slot.
TEST_F(SlotOperations, CopyingACarrierWithinItsSideTakesItsCargoAlong) {
  Province(0, kSea);
  Province(1, kSea);
  UnitSlot& carrier = PlacedStack(0, 0, 2, 0, kTransport, 3);
  carrier.loadUsed = 9;
  carrier.damage = 4;
  carrier.slotState = 7;
  PlacedStack(0, 0, 4, 0, kInf, 1).carriedBy = 2;
  PlacedStack(0, 0, 5, 0, kInf, 2).carriedBy = 2;
  At(0, 0, 9).slotState = 3;
  CopyUnitSlot(0, 0, 2, 0, 0, 9, 1, 1);
  EXPECT_EQ(At(0, 0, 4).carriedBy, 9);
  EXPECT_EQ(At(0, 0, 5).carriedBy, 9);
  EXPECT_EQ(At(0, 0, 9).loadUsed, 9);
  EXPECT_EQ(At(0, 0, 9).numbers, 3);
  EXPECT_EQ(At(0, 0, 9).damage, 4);
  EXPECT_EQ(At(0, 0, 9).slotState, 3) << "the origin is never copied";
  // A cleared slot is not all zeros: slotState and targetProv become -1, while carriedBy becomes
  // 0, which is also a valid carrier slot. A free slot is therefore told by its numbers, not by
  // carriedBy.
  const UnitSlot& cleared = At(0, 0, 2);
  EXPECT_EQ(cleared.numbers, 0);
  EXPECT_EQ(cleared.markerObject, 0);
  EXPECT_EQ(cleared.carriedBy, 0);
  EXPECT_EQ(cleared.slotState, -1);
  EXPECT_EQ(cleared.targetProv, -1);
  EXPECT_EQ(cleared.damage, 0);
  EXPECT_EQ(cleared.loadUsed, 0);

  // To another province the cargo stays with the source and the load is 0.
  CopyUnitSlot(0, 0, 9, 1, 0, 0, 0, 1);
  // Cargo can only point to a carrier in its own province, so the copy starts with load 0 and the
  // source keeps both cargo and load.
  EXPECT_EQ(At(1, 0, 0).loadUsed, 0);
  EXPECT_EQ(At(0, 0, 4).carriedBy, 9);
  EXPECT_EQ(At(0, 0, 9).loadUsed, 9);
  EXPECT_EQ(At(1, 0, 0).damage, 0) << "damage moves only when clearing";
  EXPECT_EQ(At(0, 0, 9).damage, 4);
}

TEST_F(SlotOperations, TheSeventhArgumentClearsTheEighthCopiesEverything) {
  Province(0, kLand, 0);
  struct Row {
    uint8_t clear, full;
    int32_t destNumbers, sourceNumbers;
  };
  // With full 0 the destination keeps its own 8 units and takes only the identity; with full 1 it
  // gets the source's 4. Clearing empties the source in either case.
  const Row rows[] = {{0, 0, 8, 4}, {1, 0, 8, 0}, {0, 1, 4, 4}, {1, 1, 4, 0}};
  for (const Row& r : rows) {
    ClearUnitTables();
    Province(0, kLand, 0);
    UnitSlot& src = Stack(0, 0, 0, 3, kTank, 4);
    src.targetProv = 9;
    src.experience = 2.5f;
    UnitSlot& dst = Stack(0, 1, 1, 5, kInf, 8);
    dst.active = 0;
    CopyUnitSlot(0, 0, 0, 0, 1, 1, r.clear, r.full);
    SCOPED_TRACE(std::to_string(r.clear) + std::to_string(r.full));
    EXPECT_EQ(dst.numbers, r.destNumbers);
    EXPECT_EQ(src.numbers, r.sourceNumbers);
    // The identity always moves.
    EXPECT_EQ(dst.nation, 3);
    EXPECT_EQ(dst.unitType, kTank);
    EXPECT_EQ(dst.active, 1);
    EXPECT_FLOAT_EQ(dst.experience, 2.5f);
    EXPECT_EQ(dst.targetProv, r.full ? 9 : -1);
  }
  // Out of range: nothing.
  Stack(0, 0, 3, 3, kTank, 4);
  // In turn: source province -1, destination province 160, source side 2 and destination slot 16.
  // Clearing is asked for each time, so a missed check would show as a lost source stack.
  for (const auto& bad : std::vector<std::vector<int32_t>>{{-1, 0, 3, 0, 0, 4}, {0, 0, 3, 160, 0, 4},
                                                          {0, 2, 3, 0, 0, 4}, {0, 0, 3, 0, 0, 16}}) {
    CopyUnitSlot(bad[0], bad[1], bad[2], bad[3], bad[4], bad[5], 1, 1);
    EXPECT_EQ(At(0, 0, 3).numbers, 4);
    EXPECT_EQ(At(0, 0, 4).numbers, 0);
  }
}

// Carrier A, named first, loads from carrier B. The cargo needs 18 against a room of 7, so the
// walk runs from the last slot down: slot 3 gives 7 / 3 = 2 units, weight 6, and the remaining
// room of 1 is too little for slot 1. The loads end at 6 and 18 - 6 = 12.
TEST_F(SlotOperations, ACarrierWithRoomSevenTakesTwoOfFourUnitsOfWeightThreeLastSlotFirst) {
  Province(0, kSea);
  Province(1, kSea);
  UnitSlot& a = PlacedStack(1, 0, 0, 0, kBig, 1);  // room 7
  UnitSlot& b = PlacedStack(0, 0, 0, 0, kBig, 3);
  b.loadUsed = 18;
  PlacedStack(0, 0, 1, 0, kInf, 2).carriedBy = 0;  // needs 6: would fit first if walked upward
  PlacedStack(0, 0, 3, 0, kInf, 4).carriedBy = 0;  // needs 12
  TransferCarrierCargo(1, 0, 0, 0, 0, 0);
  EXPECT_EQ(At(0, 0, 3).numbers, 2);
  EXPECT_EQ(At(0, 0, 1).numbers, 2);
  EXPECT_EQ(At(1, 0, 1).numbers, 2);
  EXPECT_EQ(At(1, 0, 1).carriedBy, 0);
  EXPECT_EQ(At(1, 0, 1).unitType, kInf);
  EXPECT_GT(At(1, 0, 1).markerObject, 0);
  EXPECT_EQ(a.loadUsed, 6);
  EXPECT_EQ(b.loadUsed, 12);
}

// Room is 1 x 2 - 5 = -3. The weightless stack still moves whole and leaves the load at 5, while
// the infantry stays behind.
TEST_F(SlotOperations, WeightlessCargoMovesWholeAndOtherCargoWaitsWhileTheRoomIsNegative) {
  Province(0, kSea);
  Province(1, kSea);
  UnitSlot& a = PlacedStack(1, 0, 0, 0, kTransport, 1);
  a.loadUsed = 5;  // room -3: the carrier lost units
  UnitSlot& b = PlacedStack(0, 0, 0, 0, kTransport, 2);
  b.loadUsed = 3;
  PlacedStack(0, 0, 2, 0, kLight, 4).carriedBy = 0;
  PlacedStack(0, 0, 5, 0, kInf, 1).carriedBy = 0;
  TransferCarrierCargo(1, 0, 0, 0, 0, 0);
  EXPECT_EQ(At(0, 0, 5).numbers, 1);
  EXPECT_EQ(At(0, 0, 2).numbers, 0);
  EXPECT_EQ(At(1, 0, 1).numbers, 4);
  EXPECT_EQ(At(1, 0, 1).unitType, kLight);
  EXPECT_EQ(a.loadUsed, 5);

  // All fits: every cargo stack moves, upward, and B is empty.
  a.loadUsed = 0;
  // Five transports carry 10, so the remaining infantry of weight 3 fits.
  a.numbers = 5;
  TransferCarrierCargo(1, 0, 0, 0, 0, 0);
  EXPECT_EQ(At(0, 0, 5).numbers, 0);
  EXPECT_EQ(b.loadUsed, 0);
  EXPECT_EQ(a.loadUsed, 3);
}

// The destination carrier comes first, then the cargo's slot, the count and the slot of its old
// carrier. The load rises from 9 to 15 although five transports carry only 10: this call does not
// check room, so a caller must do so beforehand.
TEST_F(SlotOperations, CargoMergesIntoItsKindOnTheCarrier) {
  Province(0, kSea);
  PlacedStack(0, 0, 0, 0, kTransport, 5).loadUsed = 9;
  PlacedStack(0, 0, 1, 0, kInf, 3).carriedBy = 0;
  PlacedStack(0, 0, 2, 0, kTransport, 2).loadUsed = 6;
  UnitSlot& cargo = PlacedStack(0, 0, 3, 0, kInf, 2);
  cargo.carriedBy = 2;
  // The merge sets markerObject to 0, so the number is kept here to prove that the object itself
  // was deleted.
  const int32_t plate = cargo.markerObject;
  TransferCargoStack(0, 0, 0, 0, 0, 3, 2, 2);
  EXPECT_EQ(At(0, 0, 1).numbers, 5);
  EXPECT_EQ(At(0, 0, 1).startNumbers, 5);
  EXPECT_EQ(At(0, 0, 0).loadUsed, 15);
  EXPECT_EQ(At(0, 0, 2).loadUsed, 0);
  EXPECT_EQ(cargo.numbers, 0);
  EXPECT_EQ(cargo.markerObject, 0);
  EXPECT_FALSE(ObjectExist(plate));
  EXPECT_EQ(refits.back().first, At(0, 0, 1).markerObject);
}

// One of two units goes ashore. The source's two bound units are split as 1 and 1, and the weight
// of 3 moves from one carrier's load to the other's even though the landed stack is uncarried. It
// lands in slot 1, as the transport fills slot 0, and cannot take orders again.
TEST_F(SlotOperations, UnloadingInALandProvinceWritesTheMoveRow) {
  Province(0, kSea);
  ProvinceAt(2, kLand, 0, 30, 30);
  PlacedStack(2, 0, 0, 0, kTransport, 2).loadUsed = 6;
  PlacedStack(0, 0, 0, 0, kTransport, 2).loadUsed = 6;
  UnitSlot& cargo = PlacedStack(0, 0, 1, 0, kInf, 2);
  cargo.carriedBy = 0;
  cargo.targetProv = 40;
  cargo.targetNumbers = 2;
  OrderCounter = 17;
  PhaseCode = 8;
  // A nonzero orderNumber marks a row as used, so the new order goes to moves[1].
  NationOrderTable[0].moves[0].orderNumber = 3;  // in use
  TransferCargoStack(2, 0, 0, 0, 0, 1, 1, 0);
  const UnitSlot& landed = At(2, 0, 1);
  EXPECT_EQ(landed.numbers, 1);
  EXPECT_EQ(landed.carriedBy, -1);
  EXPECT_EQ(landed.freeNumbers, 0);
  EXPECT_EQ(landed.active, 0);
  EXPECT_EQ(landed.freeForOrders, 0);
  EXPECT_EQ(landed.targetProv, 40);
  EXPECT_EQ(landed.targetNumbers, 1);
  EXPECT_EQ(cargo.numbers, 1);
  EXPECT_EQ(cargo.targetNumbers, 1);
  EXPECT_EQ(At(0, 0, 0).loadUsed, 3);
  EXPECT_EQ(At(2, 0, 0).loadUsed, 9);
  const MoveOrder& row = NationOrderTable[0].moves[1];
  EXPECT_EQ(row.fromProvince, 0);
  EXPECT_EQ(row.fromSlot, 1);
  EXPECT_EQ(row.fromCarrierSlot, 0);
  EXPECT_EQ(row.toProvince, 2);
  EXPECT_EQ(row.toSlot, 1);
  EXPECT_EQ(row.toCarrierSlot, kCarrierNotChosen);
  EXPECT_EQ(row.count, 1);
  EXPECT_EQ(row.orderNumber, 17);
  EXPECT_EQ(row.phase, 8);

  // No unload row for a player nation outside the majors; nothing for less than a unit.
  PlayerNation = 12;
  // The second unit still lands; only the order row is left out.
  TransferCargoStack(2, 0, 0, 0, 0, 1, 1, 0);
  EXPECT_EQ(NationOrderTable[0].moves[2].orderNumber, 0);
  EXPECT_EQ(cargo.numbers, 0);
  PlacedStack(0, 0, 4, 0, kInf, 2).carriedBy = 0;
  // A count of 0, a negative count and destination slot 16 must each leave the stack of 2 whole.
  TransferCargoStack(2, 0, 0, 0, 0, 4, 0, 0);
  TransferCargoStack(2, 0, 0, 0, 0, 4, -3, 0);
  TransferCargoStack(2, 0, 16, 0, 0, 4, 1, 0);
  EXPECT_EQ(At(0, 0, 4).numbers, 2);
}

// With no stack on side 0, the side-1 stacks cross over and keep their slot numbers 0, 2 and 5.
// The zone then takes its holder from them.
TEST_F(SlotOperations, EnteringStacksOfAnEmptySeaZoneBecomeItsHolders) {
  ProvinceAt(0, kSea, -1, -20, -20);
  scene_.objects[1000] = {};
  NationTable[3].flagImage = 77;
  PlacedStack(0, 1, 0, 3, kDD, 2);
  PlacedStack(0, 1, 2, 4, kDD, 1);
  PlacedStack(0, 1, 5, 3, kDD, 4);
  UpdateProvinceOccupation(0, 1);
  EXPECT_EQ(At(0, 0, 0).numbers, 2);
  EXPECT_EQ(At(0, 0, 2).numbers, 1);
  EXPECT_EQ(At(0, 0, 5).numbers, 4);
  for (int32_t k : {0, 2, 5}) EXPECT_EQ(At(0, 1, k).numbers, 0);
  EXPECT_EQ(ProvinceTable[0].control, 3);
  EXPECT_EQ(scene_.objects[1000].image, 77);

  // A holder without a loaded flag: image 49; refresh 0 leaves the marker alone.
  struct NoImages : RecordingMapScene {
    bool ImageExists(int32_t) const override { return false; }
  } noImages;
  noImages.objects[1000] = {};
  // This scene is a local object, so the fixture's scene has to be set again before the test
  // returns, or the map would keep a pointer to a destroyed object.
  SetMapScene(&noImages);
  ClearUnitTables();
  Province(0, kSea, -1);
  Stack(0, 1, 1, 14, kDD, 1);
  UpdateProvinceOccupation(0, 1);
  EXPECT_EQ(ProvinceTable[0].control, 14);
  EXPECT_EQ(noImages.objects[1000].image, kNoFlagImage);
  // Zeroed so that any write to the marker would show.
  noImages.objects[1000].image = 0;
  Stack(0, 1, 1, 3, kDD, 1);
  // Nation 14's stack crossed to side 0 in the last call. Side 0 must be empty again for nation 3
  // to take the zone.
  UnitSlotTable[0][0][0].numbers = 0;
  UnitSlotTable[0][0][1].numbers = 0;
  UpdateProvinceOccupation(0, 0);
  EXPECT_EQ(ProvinceTable[0].control, 3);
  EXPECT_EQ(noImages.objects[1000].image, 0);
  SetMapScene(&scene_);
}

// 6 + 7 = 13 tanks become a full stack of 10 and a rest of 3. The rest then moves down from slot 2
// to slot 1 and keeps its own plate.
TEST_F(SlotOperations, StacksOfOneKindMergeUpToTenAndPackDown) {
  ProvinceAt(0, kLand, 0, 10, 10);
  PlacedStack(0, 0, 0, 0, kTank, 6);
  const int32_t merged = PlacedStack(0, 0, 2, 0, kTank, 7).markerObject;
  UpdateProvinceOccupation(0, 1);
  EXPECT_EQ(At(0, 0, 0).numbers, 10);
  EXPECT_EQ(At(0, 0, 1).numbers, 3);
  EXPECT_EQ(At(0, 0, 1).markerObject, merged);
  EXPECT_EQ(At(0, 0, 2).numbers, 0);
  EXPECT_EQ(At(0, 0, 0).startNumbers + At(0, 0, 1).startNumbers, 13);

  // A merge that fits deletes the later stack's objects (refresh 1) and keeps them with refresh 0.
  ClearUnitTables();
  Province(0, kLand, 0);
  PlacedStack(0, 0, 0, 0, kTank, 3);
  UnitSlot& later = PlacedStack(0, 0, 1, 0, kTank, 4);
  const int32_t plate = later.markerObject;
  // With refresh 0 only the tables change: the merged stack's slot is emptied but its plate stays
  // in the scene.
  UpdateProvinceOccupation(0, 0);
  EXPECT_EQ(At(0, 0, 0).numbers, 7);
  EXPECT_EQ(later.numbers, 0);
  EXPECT_TRUE(ObjectExist(plate));
  PlacedStack(0, 0, 1, 0, kTank, 2);
  const int32_t plate2 = At(0, 0, 1).markerObject;
  UpdateProvinceOccupation(0, 1);
  EXPECT_EQ(At(0, 0, 0).numbers, 9);
  EXPECT_FALSE(ObjectExist(plate2));

  // Different targets with units bound to them do not merge; a loaded one does not split.
  ClearUnitTables();
  Province(0, kLand, 0);
  UnitSlot& x = PlacedStack(0, 0, 0, 0, kTank, 3);
  x.targetProv = 5;
  x.targetNumbers = 3;
  UnitSlot& y = PlacedStack(0, 0, 1, 0, kTank, 3);
  y.targetProv = 6;
  y.targetNumbers = 1;
  // Joining these 9 to a stack of 3 would pass ten and need a split, which the load of 2 forbids.
  PlacedStack(0, 0, 2, 0, kTank, 9).loadUsed = 2;
  UpdateProvinceOccupation(0, 0);
  EXPECT_EQ(At(0, 0, 0).numbers, 3);
  EXPECT_EQ(At(0, 0, 1).numbers, 3);
  EXPECT_EQ(At(0, 0, 2).numbers, 9);
}

// Two infantry need 6 of the room of 7, so they board and lose their order on province 9. That
// leaves room 1, too little for the next infantry of weight 3.
TEST_F(SlotOperations, AStrayLandStackAtSeaBoardsACarrierWithRoom) {
  Province(0, kSea, 0);
  PlacedStack(0, 0, 0, 0, kBig, 1);  // room 7
  UnitSlot& stray = PlacedStack(0, 0, 1, 0, kInf, 2);
  stray.targetProv = 9;
  stray.targetNumbers = 1;
  UpdateProvinceOccupation(0, 0);
  EXPECT_EQ(stray.carriedBy, 0);
  EXPECT_EQ(stray.targetProv, -1);
  EXPECT_EQ(stray.targetNumbers, 0);
  EXPECT_EQ(At(0, 0, 0).loadUsed, 6);
  // No room: it stays uncarried.
  UnitSlot& second = PlacedStack(0, 0, 2, 0, kInf, 1);
  UpdateProvinceOccupation(0, 0);
  EXPECT_EQ(second.carriedBy, -1);
}

// No slot is free to serve as a spare while merging and packing, so this shows that settling still
// ends. It runs on land and at sea, where these foot and tank stacks find no carrier to board.
TEST_F(SlotOperations, AllThirtyTwoSlotsInUseSettleAndEnd) {
  for (int32_t terrain : {kLand, kSea}) {
    ClearUnitTables();
    Province(0, terrain, 0);
    int32_t total = 0;
    for (int32_t s = 0; s < 2; ++s)
      for (int32_t k = 0; k < 16; ++k) {
        // Gives counts from 1 to 9, such as 1 + 7 % 9 = 8 for side 0, slot 1, so that some pairs
        // fit into one stack and others overflow ten.
        const int32_t count = 1 + (k * 7 + s * 3) % 9;
        Stack(0, s, k, 0, k % 3 == 0 ? kInf : kTank, count);
        total += count;
      }
    UpdateProvinceOccupation(0, 0);
    int32_t after = 0;
    for (int32_t s = 0; s < 2; ++s) {
      bool freeSeen = false;
      for (int32_t k = 0; k < 16; ++k) {
        const UnitSlot& u = At(0, s, k);
        EXPECT_LE(u.numbers, 10);
        if (u.numbers <= 0) freeSeen = true;
        else EXPECT_FALSE(freeSeen) << "packed: no stack above a free slot";
        after += std::max(0, u.numbers);
      }
    }
    // Merging may only shift units between slots, so the sum over both sides must not change.
    EXPECT_EQ(after, total);
  }
  // Provinces outside 0 to 159 must simply return, without touching the tables.
  UpdateProvinceOccupation(-1, 1);
  UpdateProvinceOccupation(160, 1);
}

}  // namespace
}  // namespace unittest
