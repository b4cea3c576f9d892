// The stack mover: units able to move, hostile ends pulled back, harbours,
// badges, carriers, oil, the moving objects and the move row.
#include <cstring>

#include "move_fixture.h"

namespace unittest {
namespace {

using game::units::MovePathSteps;
using game::units::MoveStackAlongPath;

// Checks MoveStackAlongPath by its return value and by what it leaves in shared state. Each test
// places stacks on a small map, calls the function through Move, then reads the started move from
// SelectionState and, where they matter, oil stock, sounds, refits and the order row. A 1 means
// the move has started, not that the units have arrived. As all of this is global, tests that try
// several situations reset SelectionState or run TearDown and SetUp again between them.
constexpr int32_t kInf = 0, kTank = 1, kDD = 2, kBB = 3, kTransport = 4, kCV = 5, kNavalFighter = 6;

class Mover : public MoveTest {
 protected:
  void SetUp() override {
    MoveTest::SetUp();
    Type(kInf, "Foot", 4).tspWeight = 1;
    Type(kTank, "Mech", 4, "Tank").fuelusage = 2;
    Type(kDD, "Ship", 3, "DD");
    Type(kBB, "Ship", 3, "BB");
    Type(kTransport, "Ship", 3, "Transport").tspCapacity = 10;
    Type(kCV, "Ship", 3, "CV").tspCapacity = 10;
    UnitTypeTable[kCV].movementCode = 2;
    UnitTypeTable[kNavalFighter] = {};
    Type(kNavalFighter, "Air", 3, "Fighter").carrier = 1;
    UnitTypeTable[kNavalFighter].tspWeight = 1;
    // Land provinces 0-4 of nation 0 in a row of land links.
    for (int32_t p = 0; p < 5; ++p) LandAt(p, 0, 10.0f + 20.0f * p, 10.0f);
    // Four links join provinces 0 to 4, so a march from end to end takes four steps; the oil test
    // counts on that number.
    for (int32_t p = 0; p < 4; ++p) Link(p, p + 1, kPathLand);
    PhaseCode = 8;
  }

  // Orders a move for nation 0. The -1 defaults stand for no carrier, and record stays 0 unless a
  // test wants a row in the nation's order table.
  static uint8_t Move(int32_t p, int32_t s, int32_t k, int32_t n, int32_t target, int32_t cs = -1, int32_t ck = -1,
                      uint8_t record = 0) {
    return MoveStackAlongPath(0, p, s, k, n, target, cs, ck, record, 0);
  }
};

TEST_F(Mover, OnlyUnitsAbleToMoveMove) {
  // The amount is cut down rather than refused: 8 are asked for, the stack has 6, only 3 are free,
  // so 3 go. With none free the call returns 0.
  UnitSlot& u = PlacedStack(0, 0, 0, 0, kInf, 6);
  u.freeNumbers = 3;
  EXPECT_EQ(Move(0, 0, 0, 8, 1), 1);
  EXPECT_EQ(SelectionState.dialogAmount, 3);
  EXPECT_EQ(SelectionState.animationState, 1);
  EXPECT_EQ(u.numbers, 6);  // the record changes on arrival only

  SelectionState = {};
  u.freeNumbers = 0;
  EXPECT_EQ(Move(0, 0, 0, 8, 1), 0);
}

TEST_F(Mover, ReadinessByPhase) {
  UnitSlot& u = PlacedStack(0, 0, 0, 0, kInf, 2);
  // With nothing free for orders the stack stays put in phases 2 and 52. The battle state then
  // lifts this in phase 52: sub-state 2 needs a pending withdrawal, sub-state 3 does not. An
  // inactive stack is refused even there.
  u.freeForOrders = 0;
  for (int32_t phase : {2, 52}) {
    PhaseCode = phase;
    EXPECT_EQ(Move(0, 0, 0, 2, 1), 0) << phase;
  }
  PhaseCode = 52;
  OrderExecutionState.BattleSubState = 2;
  OrderExecutionState.withdrawalPending = 1;  // a withdrawal from the running battle
  EXPECT_EQ(Move(0, 0, 0, 2, 1), 1);
  SelectionState = {};
  OrderExecutionState.withdrawalPending = 0;
  OrderExecutionState.BattleSubState = 3;
  EXPECT_EQ(Move(0, 0, 0, 2, 1), 1);
  u.active = 0;
  EXPECT_EQ(Move(0, 0, 0, 2, 1), 0);
}

TEST_F(Mover, HostileEndIsPulledBackAlongThePath) {
  // Province 2 can be reached but not entered, so the move still starts and ends one step earlier,
  // in province 1.
  ProvinceTable[2].control = 1;  // a major neither allied nor at war
  PlacedStack(0, 0, 0, 0, kInf, 2);
  EXPECT_EQ(Move(0, 0, 0, 2, 2), 1);
  EXPECT_EQ(SelectionState.dialogProvince, 1);

  // With nothing left on the path the move is refused.
  TearDown();
  SetUp();
  // The new direct link makes province 2 a neighbour of the start, so one step back from it is the
  // start itself.
  Link(0, 2, kPathLand);
  ProvinceTable[2].control = 1;
  PlacedStack(0, 0, 0, 0, kInf, 2);
  // Distance 0 marks a link as absent. Cutting 0 to 1 leaves the direct link as the only way out,
  // otherwise province 1 could still serve as a stop.
  for (int32_t l = 0; l < kLinkCount; ++l)
    if (PathTable[0][l].province == 1) PathTable[0][l].distance = 0;
  EXPECT_EQ(Move(0, 0, 0, 2, 2), 0);
}

TEST_F(Mover, ShipsNeedAHarbourBattleshipsTakeEnemyCoasts) {
  SeaAt(10, -1, -30.0f, 10.0f);
  Link(10, 0, kPathSeaPort);
  PlacedStack(10, 0, 0, 0, kDD, 1, -30.0f, 2.0f, 10.0f);
  EXPECT_EQ(Move(10, 0, 0, 1, 0), 0);
  // The table is indexed by city, not province; the two agree here because LandAt gives province p
  // the city p. Kind 4 is the harbour that lets the destroyer in.
  CityBuildingTable[0] = {1, 3200, 4};
  EXPECT_EQ(Move(10, 0, 0, 1, 0), 1);

  // An offensive phase: a battleship enters an enemy coastal province without a harbour, a destroyer does not.
  TearDown();
  SetUp();
  SeaAt(10, -1, -30.0f, 10.0f);
  LandAt(5, 1, 10.0f, 40.0f);
  War(0, 1);
  SideTable[0].tendency = -100;
  SideTable[1].tendency = 100;
  Link(10, 5, kPathSeaLand);
  PhaseCode = 2;
  PlacedStack(10, 0, 0, 0, kDD, 1, -30.0f, 2.0f, 10.0f);
  // Both ships share the sea zone, the war and the link, so the unit type alone decides the
  // different results.
  PlacedStack(10, 0, 1, 0, kBB, 1, -30.0f, 2.0f, 14.0f);
  EXPECT_EQ(Move(10, 0, 0, 1, 5), 0);
  EXPECT_EQ(Move(10, 0, 1, 1, 5), 1);
  EXPECT_EQ(SelectionState.dialogProvince, 5);
  // dialogCity holds the side the stack will stand on at its destination: side 1 in the enemy's
  // province.
  EXPECT_EQ(SelectionState.dialogCity, 1);
}

TEST_F(Mover, LandProvinceNeedsABadgeCity) {
  CityTable[1].badgeObject = 0;
  PlacedStack(0, 0, 0, 0, kInf, 2);
  EXPECT_EQ(Move(0, 0, 0, 2, 1), 0);
  CityTable[1].badgeObject = 3001;
  EXPECT_EQ(Move(0, 0, 0, 2, 1), 1);
}

TEST_F(Mover, LandStackIntoTheSeaNeedsATransportWithRoom) {
  SeaAt(10, -1, -30.0f, 10.0f);
  Link(0, 10, kPathSeaLand);
  PlacedStack(0, 0, 0, 0, kInf, 4);
  EXPECT_EQ(Move(0, 0, 0, 4, 10), 0);

  UnitSlot& transport = PlacedStack(10, 0, 0, 0, kTransport, 1, -30.0f, 2.0f, 10.0f);
  // Four foot soldiers of weight 1 need 4 of the transport's capacity of 10. At 10 used there is
  // no room; at 6 used exactly 4 remain, which is enough.
  transport.loadUsed = 10;
  EXPECT_EQ(Move(0, 0, 0, 4, 10), 0);
  transport.loadUsed = 6;
  EXPECT_EQ(Move(0, 0, 0, 4, 10), 1);
  // The stack fields name the transport that will take the load: province 10, side 0, slot 0.
  EXPECT_EQ(SelectionState.stackProvince, 10);
  EXPECT_EQ(SelectionState.stackSide, 0);
  EXPECT_EQ(SelectionState.stackSlot, 0);
}

TEST_F(Mover, CarrierAircraftFliesSeveralStepsOntoACarrier) {
  for (int32_t p : {10, 11, 12}) SeaAt(p, -1, -30.0f * (p - 9), 10.0f);
  Link(10, 11, kPathSea);
  Link(11, 12, kPathSea);
  PlacedStack(10, 0, 0, 0, kCV, 1, -30.0f, 2.0f, 10.0f);
  UnitSlot& plane = PlacedStack(10, 0, 1, 0, kNavalFighter, 2, -30.0f, 3.0f, 10.0f);
  // carriedBy holds the carrier's slot in the same province and side. The carrier's loadUsed of 2
  // matches its two aircraft of weight 1, so the records agree before the move.
  plane.carriedBy = 0;
  UnitSlotTable[10][0][0].loadUsed = 2;
  PlacedStack(12, 0, 0, 0, kCV, 1, -90.0f, 2.0f, 10.0f);

  EXPECT_EQ(Move(10, 0, 1, 2, 12, 0, 0), 1);
  EXPECT_EQ(MovePathSteps, 2);
  EXPECT_EQ(SelectionState.stackProvince, 12);
  EXPECT_EQ(SelectionState.stackSlot, 0);

  // Without the carrier flag an aircraft leaves its carrier for one step only.
  SelectionState = {};
  UnitTypeTable[kNavalFighter].carrier = 0;
  EXPECT_EQ(Move(10, 0, 1, 2, 12, 0, 0), 0);
}

TEST_F(Mover, OilPaysTheStepsOfEveryUnit) {
  struct Case {
    int32_t phase, oil;
    uint8_t moved;
    int32_t oilAfter;
    size_t boxes;
  };
  // The price is fuel use times units times steps: 2 x 5 x 4 = 40. With 39 the whole move is
  // refused and no oil is taken; phase 8 then shows a status box, phase 54 does not.
  const Case cases[] = {{8, 40, 1, 0, 0}, {8, 39, 0, 39, 1}, {54, 39, 0, 39, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase * 1000 + c.oil);
    // The framework has already run SetUp once, so each row first tears that down and then starts
    // from fresh tables.
    TearDown();
    SetUp();
    statusBoxes.clear();
    titleLines = 0;
    PhaseCode = c.phase;
    StockTable[0].oil = c.oil;
    PlacedStack(0, 0, 0, 0, kTank, 5);
    EXPECT_EQ(Move(0, 0, 0, 5, 4), c.moved);
    EXPECT_EQ(StockTable[0].oil, c.oilAfter);
    EXPECT_EQ(statusBoxes.size(), c.boxes);
    EXPECT_EQ(titleLines, c.moved ? 1 : 0);
  }
  // A cost beyond 32 bits is refused, not wrapped into a gain.
  TearDown();
  SetUp();
  // 2^30 x 5 units x 4 steps is 21,474,836,480, far above the stock of 1000. Cut to 32 bits it
  // would come to 0 and pass as free, so the product needs a wider type.
  UnitTypeTable[kTank].fuelusage = 1 << 30;
  StockTable[0].oil = 1000;
  PlacedStack(0, 0, 0, 0, kTank, 5);
  EXPECT_EQ(Move(0, 0, 0, 5, 4), 0);
  EXPECT_EQ(StockTable[0].oil, 1000);
}

TEST_F(Mover, WholeStackMovesItsObjectsAPartGetsNewOnes) {
  UnitSlot& whole = PlacedStack(0, 0, 0, 0, kInf, 4);
  ASSERT_EQ(Move(0, 0, 0, 4, 1), 1);
  EXPECT_EQ(SelectionState.moveMarkerObject, whole.markerObject);
  EXPECT_EQ(SelectionState.moveValueA, whole.unitObject);
  EXPECT_EQ(CameraFollowObject, whole.unitObject);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].sound, 13);  // the foot soldiers' march
  EXPECT_EQ(sounds[0].volume, 4);

  SelectionState = {};
  UnitSlot& part = PlacedStack(2, 0, 0, 0, kInf, 6);
  // Forgets earlier refits, so that the search below sees only those made by this move.
  refits.clear();
  ASSERT_EQ(Move(2, 0, 0, 2, 3), 1);
  EXPECT_NE(SelectionState.moveMarkerObject, part.markerObject);
  EXPECT_TRUE(ObjectExist(SelectionState.moveMarkerObject));
  EXPECT_EQ(part.numbers, 6);
  // The staying units are refitted for their reduced count.
  bool stayingRefit = false;
  // Two of six leave, so the old plate must be refitted for 4 although the record still says 6
  // until arrival.
  for (auto [plate, count] : refits) stayingRefit = stayingRefit || (plate == part.markerObject && count == 4);
  EXPECT_TRUE(stayingRefit);
}

TEST_F(Mover, MoveRowFieldByField) {
  PlacedStack(0, 0, 0, 0, kInf, 6);
  // The counter is raised before it is stored: from 4, both the row and the counter end at 5.
  OrderCounter = 4;
  // A nonzero order number marks a row as used, so the new order goes to row 1.
  NationOrderTable[0].moves[0].orderNumber = 3;  // taken
  ASSERT_EQ(Move(0, 0, 0, 4, 1, -1, -1, 1), 1);
  const MoveOrder& r = NationOrderTable[0].moves[1];
  EXPECT_EQ(r.fromProvince, 0);
  EXPECT_EQ(r.fromSide, 0);
  EXPECT_EQ(r.fromSlot, 0);
  EXPECT_EQ(r.fromCarrierSlot, -1);
  EXPECT_EQ(r.toProvince, 1);
  EXPECT_EQ(r.toSide, SelectionState.dialogCity);
  EXPECT_EQ(r.toSlot, SelectionState.dialogBuilding);
  EXPECT_EQ(r.toSlot, 0);
  EXPECT_EQ(r.toCarrierSlot, -1);
  EXPECT_EQ(r.count, 4);
  EXPECT_EQ(r.costOil, 0);
  EXPECT_EQ(r.moveDone, 0);
  EXPECT_EQ(r.keepTarget, 0);
  EXPECT_EQ(r.orderNumber, 5);
  EXPECT_EQ(OrderCounter, 5);
  EXPECT_EQ(r.phase, 8);
  EXPECT_EQ(PanelProvince, -1);
}

TEST_F(Mover, PeerValuesOutOfRangeAreRefused) {
  PlacedStack(0, 0, 0, 0, kInf, 2);
  // Each call has one bad argument: start province, side, slot, target, carrier side, carrier
  // slot, nation, and a negative count. The valid call at the end shows that the rest of the setup
  // permits a move.
  EXPECT_EQ(MoveStackAlongPath(0, 160, 0, 0, 2, 1, -1, -1, 0, 0), 0);
  EXPECT_EQ(MoveStackAlongPath(0, 0, 2, 0, 2, 1, -1, -1, 0, 0), 0);
  EXPECT_EQ(MoveStackAlongPath(0, 0, 0, 16, 2, 1, -1, -1, 0, 0), 0);
  EXPECT_EQ(MoveStackAlongPath(0, 0, 0, 0, 2, -1, -1, -1, 0, 0), 0);
  EXPECT_EQ(MoveStackAlongPath(0, 0, 0, 0, 2, 1, 2, 0, 0, 0), 0);
  EXPECT_EQ(MoveStackAlongPath(0, 0, 0, 0, 2, 1, 0, 16, 0, 0), 0);
  EXPECT_EQ(MoveStackAlongPath(10, 0, 0, 0, 2, 1, -1, -1, 1, 0), 0);
  EXPECT_EQ(MoveStackAlongPath(0, 0, 0, 0, -5, 1, -1, -1, 0, 0), 0);
  EXPECT_EQ(SelectionState.animationState, 0);
  EXPECT_EQ(MoveStackAlongPath(0, 0, 0, 0, 2, 1, -1, -1, 1, 0), 1);
}

}  // namespace
}  // namespace unittest
