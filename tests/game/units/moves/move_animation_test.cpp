// A move played frame by frame: the world map's seam, diving submarines,
// landing aircraft, arrival in the target slot, conquest, and the undo of
// move rows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "move_fixture.h"

namespace unittest {
namespace move_animation_test {

using game::units::FinishUnitMove;
using game::units::MoveStackAlongPath;
using game::units::UndoMoveOrder;

// These numbers index the unit type table that SetUp fills, and a slot's unitType holds one of
// them.
constexpr int32_t kInf = 0, kTank = 1, kDD = 2, kSub = 3, kFighter = 4, kTransport = 5;

// Fixture for moves that run over many frames. Move starts one, RunMove plays it and calls onFrame
// as it goes, and the tests then read the tables and SelectionState. Tests with several cases call
// TearDown and SetUp themselves between cases, so both must bear being run repeatedly within one
// test.
class MoveFrames : public MoveTest {
 protected:
  void SetUp() override {
    MoveTest::SetUp();
    // A weight of 1 per soldier lets the cargo test read load as a head count: stacks of 3 and 2
    // use 5 of the transport's 10.
    Type(kInf, "Foot", 4).tspWeight = 1;
    // Each tank burns 2 oil per step, which is where the amounts in the undo test come from.
    Type(kTank, "Mech", 4, "Tank").fuelusage = 2;
    Type(kDD, "Ship", 3, "DD");
    Type(kSub, "Sub", 3, "Sub");
    // The range must cover the longest flight in these tests, the three links from province 0 to
    // 3.
    Type(kFighter, "Air", 3, "Fighter").strikeRange = 3;
    Type(kTransport, "Ship", 3, "Transport").tspCapacity = 10;
    PhaseCode = 8;
    game::data::OrderUndoHandlers undo;
    // CancelOrderByNumber reaches the move rows through this handler. Without it the tests that
    // cancel an order would bring no units back.
    undo.move = [](int32_t nation, int32_t row) { UndoMoveOrder(nation, 0, row); };
    game::data::SetOrderUndoHandlers(undo);
  }
  void TearDown() override {
    // The empty set replaces the handler from SetUp, so that it does not stay registered for tests
    // that run later in the same process.
    game::data::SetOrderUndoHandlers({});
    MoveTest::TearDown();
  }

  // Starts moving n units of slot (p, s, k) of nation 0 towards province target; 1 means the move
  // began. The units arrive only once RunMove has played the frames. With record 1 the move also
  // gets an order row, which a test needs if it wants to cancel the move afterwards.
  static uint8_t Move(int32_t p, int32_t s, int32_t k, int32_t n, int32_t target, uint8_t record = 0) {
    return MoveStackAlongPath(0, p, s, k, n, target, -1, -1, record, 0);
  }

  // Land provinces 0-4 of nation 0, 200 apart, in a row of land links.
  static void LandRow() {
    // Province p stands at x = 100 + 200p, so 0 is at 100 and 4 at 900. Tests place their stacks
    // by the same formula.
    for (int32_t p = 0; p < 5; ++p) LandAt(p, 0, 100.0f + 200.0f * p, 500.0f);
    for (int32_t p = 0; p < 4; ++p) Link(p, p + 1, kPathLand);
  }

  // The whole game state that a move changes.
  static std::vector<unsigned char> Snapshot() {
    // The tables are copied as raw bytes in a fixed order, so comparing two snapshots compares
    // every field, including the object numbers kept in the slots. SelectionState is not part of
    // it.
    std::vector<unsigned char> out;
    auto add = [&out](const void* p, size_t n) {
      out.insert(out.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
    };
    add(&UnitSlotTable, sizeof UnitSlotTable);
    add(&ProvinceTable, sizeof ProvinceTable);
    add(&NationOrderTable, sizeof NationOrderTable);
    add(&StockTable, sizeof StockTable);
    return out;
  }
};

// From x 975 to x 30 on a map 1000 wide, the way over the seam is 55 units and the way back across
// the map 945. The plate has to take the first and still end at a coordinate inside the map.
TEST_F(MoveFrames, EastEdgeWrapsToTheWestTheShortWay) {
  ScenarioTable[0].mapScale = 2;
  // Only the two map size services are replaced; the copy keeps the others as the fixture set
  // them. Both must give the same width of 1000.
  game::units::UnitServices s = game::units::CurrentUnitServices();
  s.mapTerrainWidth = [] { return 1000.0f; };
  s.mapTerrainBounds = [](float& x, float& z, float& w, float& d) {
    x = z = 0.0f;
    w = d = 1000.0f;
  };
  game::units::SetUnitServices(s);
  LandAt(0, 0, 980.0f, 500.0f);
  LandAt(1, 0, 30.0f, 500.0f);
  Link(0, 1, kPathLand);
  UnitSlot& u = PlacedStack(0, 0, 0, 0, kInf, 2, 975.0f, 12.0f, 500.0f);
  // The number is kept apart because the slot loses its plate when the whole stack leaves it,
  // while the frame callback still has to follow that object.
  const int32_t plate = u.markerObject;
  ASSERT_EQ(Move(0, 0, 0, 2, 1), 1);
  EXPECT_GT(SelectionState.dragX, 1000.0f);  // the way point lies past the seam
  // Both start outside the possible range, so the first frame sets them.
  float lowest = 1e9f, highest = -1e9f;
  onFrame = [&] {
    lowest = std::min(lowest, ObjectPositionX(plate));
    highest = std::max(highest, ObjectPositionX(plate));
  };
  const int frames = RunMove();
  EXPECT_EQ(SelectionState.animationState, 0);
  EXPECT_LT(frames, 100);  // the long way round is 900 units
  // An assertion, because the next line reads the first element. Crossing the seam moves the
  // camera back by one map width, exactly once.
  ASSERT_EQ(cameraShifts.size(), 1u);
  EXPECT_FLOAT_EQ(cameraShifts[0], -1000.0f);
  EXPECT_EQ(skyMoves, 1);
  EXPECT_GE(lowest, 0.0f);
  // The plate may run up to 10 units past the edge before it is put back on the west side.
  EXPECT_LE(highest, 1010.0f);
  EXPECT_EQ(UnitSlotTable[1][0][0].numbers, 2);
  // The plate rests near x 30 and not at 1030, the same place counted past the seam.
  EXPECT_LT(ObjectPositionX(UnitSlotTable[1][0][0].markerObject), 100.0f);
}

TEST_F(MoveFrames, SubmarineDivesAndSurfacesInTurn) {
  game::units::UnitServices s = game::units::CurrentUnitServices();
  // Negative x is deep water and the rest is land, so the whole trip from -100 to -400 has room to
  // dive.
  s.groundHeight = [](float x, float) { return x < 0.0f ? -100.0f : 10.0f; };
  s.getUnitBaseHeight = [](int32_t, float x, float, const char*, float) { return x < 0.0f ? 0.0f : 10.0f; };
  game::units::SetUnitServices(s);
  SeaAt(10, -1, -100.0f, 500.0f);
  SeaAt(11, -1, -400.0f, 500.0f);
  Link(10, 11, kPathSea);
  UnitSlot& u = PlacedStack(10, 0, 0, 0, kSub, 1, -100.0f, 2.0f, 500.0f);
  const int32_t plate = u.markerObject;
  ASSERT_EQ(Move(10, 0, 0, 1, 11), 1);
  std::vector<float> heights;
  onFrame = [&] {
    // Only frames of the running move count. Heights from other states would add turns that are no
    // part of the dive.
    if (SelectionState.animationState == 1) heights.push_back(ObjectPositionY(plate));
  };
  RunMove();
  // This also keeps min_element from being dereferenced on an empty list.
  ASSERT_GT(heights.size(), 100u);
  EXPECT_NEAR(*std::min_element(heights.begin(), heights.end()), -25.0f, 1e-4);
  int turns = 0;
  float direction = 0.0f;
  for (size_t i = 1; i < heights.size(); ++i) {
    const float step = heights[i] - heights[i - 1];
    // Level stretches are skipped and direction keeps the last real change, so down, level, up
    // counts as one turn. As direction starts at 0, the first step is never a turn: steps of -1,
    // 0, +1, -1, +1 give three.
    if (step == 0.0f) continue;
    if (step * direction < 0.0f) ++turns;
    direction = step;
  }
  EXPECT_GE(turns, 3);  // down, up, down again
  EXPECT_EQ(UnitSlotTable[11][0][0].numbers, 1);
}

TEST_F(MoveFrames, AircraftLandsInAFriendlyProvinceOnly) {
  struct Case {
    int32_t phase, holder;
    bool lands;
  };
  // Nation 0 flies into its own province in the first case and into that of its enemy, nation 1,
  // in the second. Only the first may show a drop.
  for (const Case& c : {Case{8, 0, true}, Case{2, 1, false}}) {
    SCOPED_TRACE(c.phase);
    // The framework has already run SetUp once, so each case closes that state before opening its
    // own; the framework's final TearDown closes the last one.
    TearDown();
    SetUp();
    LandAt(0, 0, 100.0f, 500.0f);
    LandAt(1, c.holder, 400.0f, 500.0f);
    War(0, 1);
    SideTable[0].tendency = -100;
    SideTable[1].tendency = 100;
    Link(0, 1, kPathLand);
    PhaseCode = c.phase;
    PlacedStack(0, 0, 0, 0, kFighter, 1, 100.0f, 60.0f, 500.0f);
    ASSERT_EQ(Move(0, 0, 0, 1, 1), 1);
    // Read after Move, which sets the first way point, so that setting it is not taken for a drop.
    float lastY = SelectionState.dragY, lastDistance = SelectionState.animationValue;
    int drops = 0;
    onFrame = [&] {
      if (SelectionState.animationState != 1) return;
      // A landing shows as a single fall of 50 in the way point's height. It may come only in the
      // second half of the leg, so the distance left in the frame before must be under half the
      // leg's length.
      if (SelectionState.dragY != lastY) {
        EXPECT_FLOAT_EQ(SelectionState.dragY, lastY - 50.0f);
        EXPECT_LT(lastDistance, SelectionState.moveLegLength / 2.0f);
        ++drops;
      }
      lastY = SelectionState.dragY;
      lastDistance = SelectionState.animationValue;
    };
    RunMove();
    EXPECT_EQ(drops, c.lands ? 1 : 0);
    EXPECT_EQ(SelectionState.animationState, 0);
  }
}

// Covers land, air and sea moves of one to four steps. Whatever the route, the whole stack must
// change slots and the move must close by itself.
TEST_F(MoveFrames, EveryMoveArrivesWithinABound) {
  struct Case {
    const char* name;
    int32_t type, from, to;
  };
  const Case cases[] = {{"one step", kInf, 0, 1},
                        {"four steps", kInf, 0, 4},
                        {"tanks two steps", kTank, 1, 3},
                        {"aircraft three steps", kFighter, 0, 3},
                        {"ship two steps", kDD, 10, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LandRow();
    // The sea zones lie at x -100, -300 and -500, clear of the land row.
    for (int32_t p : {10, 11, 12}) SeaAt(p, -1, -100.0f - 200.0f * (p - 10), 500.0f);
    Link(10, 11, kPathSea);
    Link(11, 12, kPathSea);
    // Enough for the tanks, which need 2 x 2 steps x 3 units = 12.
    StockTable[0].oil = 1000;
    // A sea zone's x is read from its map object, numbered 1000 plus the province; for land the
    // LandRow formula gives it.
    const float x = c.from >= 10 ? ObjectPositionX(1000 + c.from) : 100.0f + 200.0f * c.from;
    PlacedStack(c.from, 0, 0, 0, c.type, 3, x, c.type == kDD ? 2.0f : 12.0f, 500.0f);
    ASSERT_EQ(Move(c.from, 0, 0, 3, c.to), 1);
    const int frames = RunMove(3000);
    // RunMove gives up after 3000 frames, so a lower count means that the move ended on its own.
    EXPECT_LT(frames, 3000);
    EXPECT_EQ(SelectionState.animationState, 0);
    EXPECT_EQ(UnitSlotTable[c.to][0][0].numbers, 3);
    EXPECT_EQ(UnitSlotTable[c.from][0][0].numbers, 0);
    // The last sound stopped must belong to the unit object that now stands in the target slot.
    EXPECT_EQ(stoppedSounds.back(), UnitSlotTable[c.to][0][0].unitObject);
    EXPECT_EQ(cameraRestores, 1);
    EXPECT_EQ(clock, 1500);
  }
}

// A running move set up by hand: the stack (0, 0, 0) heads for (1, 0, 0).
void HandMadeMove(const UnitSlot& u) {
  // MoveStackAlongPath does not run for these moves, so the state it would leave is written here.
  // The caller still has to set the path, its index and the end point.
  SelectionStateRecord& s = SelectionState;
  // The target slot is held in dialogProvince, dialogCity and dialogBuilding, and the source slot
  // in dialogLoad, dialogExtra and dialogUnits, in the order province, side, slot.
  s.dialogProvince = 1, s.dialogCity = 0, s.dialogBuilding = 0;
  s.dialogLoad = 0, s.dialogExtra = 0, s.dialogUnits = 0;
  // The whole stack moves, so the source slot is empty after arrival.
  s.dialogAmount = u.numbers;
  s.stackProvince = s.stackSide = s.stackSlot = -1;
  s.moveMarkerObject = u.markerObject;
  s.moveValueA = u.unitObject;
  s.dialogUnitType = u.unitType;
  s.animationState = 1;
  game::units::MoveWaypointIndex = 3;
  game::units::MoveLinkIndex = -1;
}

// An aircraft that reaches its end point lands there: no leg of length 0
// towards the point it stands on (whose climb would divide by that length).
TEST_F(MoveFrames, AircraftOnItsEndPointLandsThere) {
  LandRow();
  UnitSlot& u = PlacedStack(0, 0, 0, 0, kFighter, 1, 100.0f, 60.0f, 500.0f);
  HandMadeMove(u);
  SelectionState.dialogLoad = 1;  // no climb: the move stays in the target province
  SelectionState.airLanding = 1;
  // Entries past the two set below must read as no province, or the path would seem to go on.
  for (int32_t& p : game::units::MovePath) p = -1;
  game::units::MovePath[0] = 0;
  game::units::MovePath[1] = 1;
  game::units::MovePathIndex = 0;
  // The plate moves 1 along z onto its end point.
  SelectionState.moveEnd[0] = 100.0f, SelectionState.moveEnd[1] = 60.0f, SelectionState.moveEnd[2] = 501.0f;
  const float d = game::units::AnimateUnitMove(u.markerObject, u.unitObject, 0, 100.0f, 60.0f, 501.0f, 1.0f, 1.0f,
                                               kFighter);
  // Dividing by a leg of length 0 would give infinity or NaN, and this check catches both.
  EXPECT_TRUE(std::isfinite(d));
  EXPECT_EQ(d, 0.0f);
  EXPECT_EQ(SelectionState.animationState, 0);  // the move ended
}

TEST_F(MoveFrames, PathIndexBeyondTheLastEntryEndsAtTheEndPoint) {
  LandRow();
  UnitSlot& u = PlacedStack(0, 0, 0, 0, kInf, 2, 100.0f, 12.0f, 500.0f);
  HandMadeMove(u);
  // With the target in every entry, whichever one is read names province 1, and only the index is
  // out of the ordinary.
  for (int32_t& p : game::units::MovePath) p = 1;
  game::units::MovePathIndex = 29;
  SelectionState.moveEnd[0] = 300.0f, SelectionState.moveEnd[1] = 12.0f, SelectionState.moveEnd[2] = 500.0f;
  // The way point is half a unit from the plate along z, and animationValue holds that same 0.5.
  // It is reached almost at once, and the move must then go on to the end point at x 300.
  SelectionState.dragX = 100.0f, SelectionState.dragY = 12.0f, SelectionState.dragZ = 500.5f;
  SelectionState.animationValue = 0.5f;
  const int frames = RunMove(1000);
  EXPECT_LT(frames, 1000);
  EXPECT_EQ(SelectionState.animationState, 0);
  EXPECT_EQ(UnitSlotTable[1][0][0].numbers, 2);
}

// The units stop at their end point, whatever provinces the path names past
// it: a path the hostile end of a movement phase pulled back (the enemy's
// province is still its last), one that goes on past the target, or one with
// a gap and left-over provinces after it. Before, the units went on into those
// provinces and back (a replayed move ending long after the host's) or, past
// a gap, read a province -1.
TEST_F(MoveFrames, UnitsStopAtTheirEndPointWhateverPathIsLeft) {
  struct Case {
    const char* name;
    std::vector<int32_t> path;  // written over the path once the move to province 2 runs
  };
  const Case cases[] = {{"pulled back from the enemy's province, still the path's last", {0, 1, 2, 3}},
                        {"the path goes on past the target", {0, 1, 2, 3, 4}},
                        {"a gap, then left-over provinces", {0, 1, -1, 4, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LandRow();
    ProvinceTable[3].control = 1;  // the enemy's
    War(0, 1);
    // The way point lies halfway between provinces 2 and 3, so units that wrongly went on would
    // have a road to follow and would show up in farthest.
    for (PathRecord& link : PathTable[2])
      if (link.province == 3) link.wayPoints[0] = {600.0f, 500.0f};  // a road into province 3
    PhaseCode = 54;
    UnitSlot& u = PlacedStack(0, 0, 0, 0, kInf, 2, 100.0f, 12.0f, 500.0f);
    const int32_t plate = u.markerObject;
    ASSERT_EQ(Move(0, 0, 0, 2, 2), 1);
    ASSERT_EQ(SelectionState.dialogProvince, 2);
    // Taken before the path is overwritten, as the end point set at the start is what the units
    // must keep to.
    const float endX = SelectionState.moveEnd[0];
    // The whole path is cleared first, so that nothing of the real route remains behind the
    // shorter lists.
    for (int32_t& p : game::units::MovePath) p = -1;
    std::copy(c.path.begin(), c.path.end(), game::units::MovePath);
    float farthest = 0.0f;
    onFrame = [&] { farthest = std::max(farthest, ObjectPositionX(plate)); };
    const int frames = RunMove(3000);
    EXPECT_EQ(SelectionState.animationState, 0);
    EXPECT_LT(frames, 450);  // 400 to the end point, not on to province 4 and back
    // One unit of slack allows for the last frame's step.
    EXPECT_LT(farthest, endX + 1.0f) << "the units went past their end point in province 2";
    EXPECT_EQ(UnitSlotTable[2][0][0].numbers, 2);
    EXPECT_EQ(UnitSlotTable[0][0][0].numbers, 0);
  }
}

// Three units at 2 and two at 4 give (3 x 2 + 2 x 4) / 5 = 2.8. A plain mean of the stacks would
// give 3.
TEST_F(MoveFrames, MergedExperienceIsTheCountWeightedMean) {
  LandRow();
  UnitSlot& there = PlacedStack(1, 0, 0, 0, kInf, 3, 300.0f, 12.0f, 500.0f);
  there.experience = 2.0f;
  UnitSlot& coming = PlacedStack(0, 0, 0, 0, kInf, 2, 100.0f, 12.0f, 500.0f);
  coming.experience = 4.0f;
  const int32_t movingPlate = coming.markerObject;
  ASSERT_EQ(Move(0, 0, 0, 2, 1), 1);
  RunMove();
  EXPECT_EQ(there.numbers, 5);
  // The start count takes in the arrivals too, so it equals the merged stack.
  EXPECT_EQ(there.startNumbers, 5);
  EXPECT_NEAR(there.experience, 2.8f, 1e-6);
  EXPECT_EQ(there.slotState, 0);
  EXPECT_EQ(coming.numbers, 0);
  EXPECT_EQ(coming.markerObject, 0);
  // The moving stack's plate is destroyed, since the merged stack keeps its own.
  EXPECT_FALSE(ObjectExist(movingPlate));
}

// Units that leave a stack lower its count at the turn's start, never below
// 0: a stack that took units in during the turn may send away more than it
// started with (the peers' copies of the stack hold no negative count).
TEST_F(MoveFrames, UnitsThatLeaveLowerTheStartCountNotBelowZero) {
  struct Case {
    int32_t startNumbers, moved, leftStart;
  };
  // Each stack holds 5 units, whatever its start count. 5 - 4 leaves 1, while 2 - 4 and 0 - 3
  // would go negative and stop at 0.
  const Case cases[] = {{5, 4, 1}, {2, 4, 0}, {0, 3, 0}};
  // Each case in a pair of provinces of its own: 0 to 1, 2 to 3, 4 to 5.
  for (int32_t p = 0; p < 6; ++p) LandAt(p, 0, 100.0f + 200.0f * p, 500.0f);
  for (int32_t i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.startNumbers);
    const int32_t from = 2 * i, to = 2 * i + 1;
    Link(from, to, kPathLand);
    // Province 2i stands at 100 + 400i, so the stack is placed on its own province.
    UnitSlot& u = PlacedStack(from, 0, 0, 0, kInf, 5, 100.0f + 400.0f * i, 12.0f, 500.0f);
    u.startNumbers = c.startNumbers;
    ASSERT_EQ(Move(from, 0, 0, c.moved, to), 1);
    RunMove();
    EXPECT_EQ(u.numbers, 5 - c.moved);
    EXPECT_EQ(u.startNumbers, c.leftStart);
    EXPECT_EQ(UnitSlotTable[to][0][0].numbers, c.moved);
    // In the new slot the units count as having started there, even where the old slot's count was
    // cut off at 0.
    EXPECT_EQ(UnitSlotTable[to][0][0].startNumbers, c.moved);
  }
}

// The target is slot 5 of the stack's own province. Moving all four units there would only
// renumber the stack, so it keeps its slot and the move is closed. FinishUnitMove is called
// directly, without any frames.
TEST_F(MoveFrames, WholeStackIntoAnEmptySlotOfItsProvinceStays) {
  LandRow();
  UnitSlot& u = PlacedStack(0, 0, 0, 0, kInf, 4, 100.0f, 12.0f, 500.0f);
  SelectionStateRecord& s = SelectionState;
  s.dialogProvince = 0, s.dialogCity = 0, s.dialogBuilding = 5;
  s.dialogLoad = 0, s.dialogExtra = 0, s.dialogUnits = 0;
  s.dialogAmount = 4;
  s.stackProvince = s.stackSide = s.stackSlot = -1;
  FinishUnitMove(u.markerObject, u.unitObject, 0, 100.0f, 12.0f, 500.0f);
  EXPECT_EQ(u.numbers, 4);
  EXPECT_EQ(UnitSlotTable[0][0][5].numbers, 0);
  // The target and source provinces go back to -1, which marks that no move is pending.
  EXPECT_EQ(s.dialogProvince, -1);
  EXPECT_EQ(s.dialogLoad, -1);
}

TEST_F(MoveFrames, LandStackTakesAnUndefendedEnemyProvince) {
  struct Case {
    int32_t moverControl;
    size_t learners;
  };
  // A nation with playerControl 0 gets a fitness record and one with 1 does not. The holder always
  // has 0, so there is one record when the mover has 1 and two when it has 0.
  for (const Case& c : {Case{1, 1}, Case{0, 2}}) {
    TearDown();
    SetUp();
    LandRow();
    ProvinceTable[1].control = 1;
    War(0, 1);
    NationTable[0].playerControl = c.moverControl;
    NationTable[1].playerControl = 0;
    UnitSlot& u = PlacedStack(0, 0, 0, 0, kInf, 2, 100.0f, 12.0f, 500.0f);
    SelectionStateRecord& s = SelectionState;
    s.dialogProvince = 1, s.dialogCity = 0, s.dialogBuilding = 0;
    s.dialogLoad = 0, s.dialogExtra = 0, s.dialogUnits = 0;
    s.dialogAmount = 2;
    s.stackProvince = s.stackSide = s.stackSlot = -1;
    FinishUnitMove(u.markerObject, u.unitObject, 0, 300.0f, 12.0f, 500.0f);
    EXPECT_EQ(ProvinceTable[1].control, 0);
    EXPECT_EQ(UnitSlotTable[1][0][0].numbers, 2);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (std::vector<int32_t>{1, 1, 0}));
    ASSERT_EQ(fitness.size(), c.learners);
    // The mover's record, if there is one, comes first, so the last is the holder's in both cases.
    const Fitness& holder = fitness.back();
    EXPECT_EQ(holder.nation, 1);
    EXPECT_EQ(holder.success, 0);
    EXPECT_EQ(holder.attack, 0);
    if (c.learners == 2) {
      EXPECT_EQ(fitness[0].nation, 0);
      EXPECT_EQ(fitness[0].success, 1);
      EXPECT_EQ(fitness[0].attack, 1);
    }
  }
}

TEST_F(MoveFrames, FleetTakesAnUnheldSeaZoneAndGivesUpTheOneItLeaves) {
  NationTable[0].flagImage = 77;
  SeaAt(10, 0, -100.0f, 500.0f);
  SeaAt(11, -1, -300.0f, 500.0f);
  Link(10, 11, kPathSea);
  PlacedStack(10, 0, 0, 0, kDD, 2, -100.0f, 2.0f, 500.0f);
  ASSERT_EQ(Move(10, 0, 0, 2, 11), 1);
  // Both ships leave, so the zone is given up when the move starts, before a frame has been
  // played.
  EXPECT_EQ(ProvinceTable[10].control, -1);
  RunMove();
  EXPECT_EQ(ProvinceTable[11].control, 0);
  // Zone objects are numbered 1000 plus the province. The zone left behind changes its image
  // first, then the one taken gets the flag image of nation 0.
  const std::vector<std::pair<int32_t, int32_t>> expected = {{1010, 49}, {1011, 77}};
  EXPECT_EQ(textures, expected);
}

TEST_F(MoveFrames, UndoBringsUnitsAndOilBack) {
  LandRow();
  StockTable[0].oil = 100;
  UnitSlot& u = PlacedStack(0, 0, 0, 0, kTank, 6, 100.0f, 12.0f, 500.0f);
  ASSERT_EQ(Move(0, 0, 0, 4, 2, 1), 1);
  EXPECT_EQ(StockTable[0].oil, 84);  // 2 x 2 steps x 4 units
  RunMove();
  EXPECT_EQ(u.numbers, 2);
  EXPECT_EQ(UnitSlotTable[2][0][0].numbers, 4);
  // Read before the undo, which empties the slot that holds it.
  const int32_t movedPlate = UnitSlotTable[2][0][0].markerObject;

  // An unload of the same order: two foot soldiers put ashore from (3, 0, 1) into (4, 0, 1).
  UnitSlot& ashore = PlacedStack(4, 0, 1, 0, kInf, 2, 900.0f, 12.0f, 500.0f);
  // The row carries the same order number as the tank move in row 0, so a single cancel has to
  // undo both.
  NationOrderTable[0].moves[1] = {3, 0, 1, -1, 4, 0, 1, kCarrierNotChosen, 2, 0, 0, 0, OrderCounter, 8};

  EXPECT_EQ(CancelOrderByNumber(0, OrderCounter), 1);
  // The 4 tanks rejoin the 2 that stayed, and the 16 oil they burnt brings the stock from 84 back
  // to 100.
  EXPECT_EQ(u.numbers, 6);
  EXPECT_EQ(u.freeNumbers, 6);
  EXPECT_EQ(u.active, 1);
  EXPECT_EQ(StockTable[0].oil, 100);
  EXPECT_EQ(UnitSlotTable[2][0][0].numbers, 0);
  EXPECT_FALSE(ObjectExist(movedPlate));
  EXPECT_EQ(UnitSlotTable[3][0][1].numbers, 2);
  // Slot (3, 0, 1) never held a stack in this test, so the undo has to create the plate and not
  // just raise a count.
  EXPECT_TRUE(ObjectExist(UnitSlotTable[3][0][1].markerObject));
  EXPECT_EQ(ashore.numbers, 0);
  for (int32_t r : {0, 1}) {
    // Order number 0 and count -1 mark a free row.
    EXPECT_EQ(NationOrderTable[0].moves[r].orderNumber, 0);
    EXPECT_EQ(NationOrderTable[0].moves[r].count, -1);
  }
}

TEST_F(MoveFrames, RowWithBadPlacesIsOnlyCleared) {
  LandRow();
  PlacedStack(0, 0, 0, 0, kInf, 2, 100.0f, 12.0f, 500.0f);
  StockTable[0].oil = 10;
  const std::vector<unsigned char> before = Snapshot();
  // The rows have, in turn, a count of 11 with only 2 units there, a target province of 300 and a
  // source side of 3. Each also names 5 oil.
  const MoveOrder bad[] = {{0, 0, 0, -1, 1, 0, 0, -1, 11, 5, 0, 0, 1, 8},
                           {0, 0, 0, -1, 300, 0, 0, -1, 2, 5, 0, 0, 1, 8},
                           {0, 3, 0, -1, 1, 0, 0, -1, 2, 5, 0, 0, 1, 8}};
  for (const MoveOrder& row : bad) {
    NationOrderTable[0].moves[7] = row;
    UndoMoveOrder(0, 1, 7);
    EXPECT_EQ(NationOrderTable[0].moves[7].orderNumber, 0);
    EXPECT_EQ(NationOrderTable[0].moves[7].toProvince, -1);
  }
  // The oil is refunded even though no units move: 10 + 3 x 5 = 25.
  EXPECT_EQ(StockTable[0].oil, 25);
  // The two expected changes, the stock and the cleared row, are taken back by hand. Any other
  // difference from the first snapshot is then a side effect.
  StockTable[0].oil = 10;
  NationOrderTable[0].moves[7] = {};
  EXPECT_EQ(Snapshot(), before);
  // A nation or row out of range changes nothing.
  NationOrderTable[0].moves[7] = bad[0];
  // Taken with the bad row in place, so it also shows that calls with a wrong nation or row number
  // leave that row uncleared.
  const std::vector<unsigned char> kept = Snapshot();
  UndoMoveOrder(10, 1, 7);
  UndoMoveOrder(0, 1, 250);
  UndoMoveOrder(-1, 1, 7);
  EXPECT_EQ(Snapshot(), kept);
}

TEST_F(MoveFrames, CarrierLoadEqualsItsCargoAfterMoveAndUndo) {
  SeaAt(10, -1, -100.0f, 500.0f);
  LandAt(5, 1, 100.0f, 500.0f);
  War(0, 1);
  SideTable[0].tendency = -100;
  SideTable[1].tendency = 100;
  Link(10, 5, kPathSeaLand);
  PhaseCode = 2;
  UnitSlot& transport = PlacedStack(10, 0, 0, 0, kTransport, 1, -100.0f, 2.0f, 500.0f);
  UnitSlot& a = PlacedStack(10, 0, 1, 0, kInf, 3, -100.0f, 3.0f, 500.0f);
  UnitSlot& b = PlacedStack(10, 0, 2, 0, kInf, 2, -100.0f, 3.0f, 500.0f);
  // The value is the slot number of the transport, which stands in slot 0 of the same province and
  // side.
  a.carriedBy = b.carriedBy = 0;
  // Set by hand to match the cargo: 3 x 1 + 2 x 1 = 5.
  transport.loadUsed = 5;
  // Counts the load afresh from the slots that name slot 0 as their carrier. Empty slots are
  // passed over, since their carrier field says nothing about cargo.
  auto cargo = [] {
    int32_t sum = 0;
    for (const UnitSlot& s : UnitSlotTable[10][0])
      if (s.numbers > 0 && s.carriedBy == 0) sum += s.numbers * UnitTypeTable[s.unitType].tspWeight;
    return sum;
  };
  ASSERT_EQ(Move(10, 0, 1, 3, 5, 1), 1);
  RunMove();
  EXPECT_EQ(UnitSlotTable[5][1][0].numbers, 3);
  EXPECT_EQ(transport.loadUsed, cargo());
  // The fixed number is checked as well as the sum, because the two could agree and still both be
  // wrong: 5 - 3 = 2.
  EXPECT_EQ(transport.loadUsed, 2);

  ASSERT_EQ(CancelOrderByNumber(0, OrderCounter), 1);
  EXPECT_EQ(a.numbers, 3);
  // The soldiers must be tied to the transport again; with the count alone restored, the load
  // would not match the cargo.
  EXPECT_EQ(a.carriedBy, 0);
  EXPECT_EQ(transport.loadUsed, cargo());
  EXPECT_EQ(transport.loadUsed, 5);
}

TEST_F(MoveFrames, OneSeedOneOrderEqualTables) {
  std::vector<unsigned char> runs[2];
  // Both runs start from a fresh fixture and give the same orders, the second move starting only
  // after the first has ended.
  for (auto& run : runs) {
    TearDown();
    SetUp();
    LandRow();
    StockTable[0].oil = 100;
    PlacedStack(0, 0, 0, 0, kTank, 6, 100.0f, 12.0f, 500.0f);
    PlacedStack(1, 0, 0, 0, kInf, 5, 300.0f, 12.0f, 500.0f);
    ASSERT_EQ(Move(0, 0, 0, 4, 2, 1), 1);
    RunMove();
    ASSERT_EQ(Move(1, 0, 0, 2, 3, 1), 1);
    RunMove();
    run = Snapshot();
  }
  // The comparison is byte for byte, so even a different object number in a slot or another order
  // of rows would fail it.
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace move_animation_test
}  // namespace unittest
