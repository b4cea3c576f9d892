// Where units may enter a province: side, merge slot or free slot, and the
// refusal of a full side.
#include "game/units/unit_limit.h"
#include "stack_fixture.h"

namespace unittest {
namespace unit_limit_test {

using namespace game::units;

// Checks where CheckUnitLimit lets a stack enter a province and when it refuses. The tests arrange
// stacks in global tables, call the function and read the chosen side, slot and position from
// SharedScratch, where a refusal leaves -1 as side and slot. Tables and scratch are shared, so a
// test making several calls must undo one case before the next.
constexpr int32_t kTank = 1, kTransport = 2, kInf = 3, kPlane = 4;
const char kEnglish[] = "2|11|The limit of units in the province is reached !|OK|";
const char kGerman[] = "2|11|Einheiten-Grenze in der Provinz erreicht !|OK|";

class UnitLimit : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    Type(kTank, "Mech", 1, "Tank");
    Type(kTransport, "Ship", 3, "Transport").tspCapacity = 4;
    Type(kInf, "Foot", 1, "Infantry").tspWeight = 1;
    Type(kPlane, "Air", 3, "Fighter");
    // Sides 0 and 2 lean the same way and side 3 the opposite way, so a mover of side 0 meets a
    // friend in 2 and an opponent in 3.
    SideTable[0].tendency = SideTable[2].tendency = -100;
    SideTable[3].tendency = 100;
    ProvinceAt(0, kLand, 0, 10, 10);
    ProvinceAt(1, kLand, 3, 40, 40);
    PlacedStack(0, 0, 0, 0, kTank, 4);
  }
  int32_t Side() const { return SharedScratch.words[0]; }
  int32_t Slot() const { return SharedScratch.words[1]; }
};

TEST_F(UnitLimit, TheSideByHolderPhaseAndDefenders) {
  struct Row {
    int32_t holder, phase;
    bool defended;
    int32_t side;
  };
  // Holder 3 opposes the mover: undefended, its province is entered on side 0 in phases 8 and 54
  // but on side 1 in the others listed; a defender forces side 1 in 8 and 54 too. Holder 2 leans
  // like the mover, so even a defended province gives side 0.
  const Row rows[] = {
      {3, 8, false, 0},  {3, 54, false, 0}, {3, 1, false, 1}, {3, 7, false, 1},  {3, 51, false, 1},
      {3, 53, false, 1}, {3, 8, true, 1},   {3, 54, true, 1}, {2, 1, true, 0},   {0, 51, true, 0},
      {-1, 1, false, 0}, {40, 1, false, 0}, {14, 8, false, 0}, {14, 7, false, 1},
  };
  for (const Row& r : rows) {
    ProvinceTable[1].control = r.holder;
    PhaseCode = r.phase;
    // Removes the defender of the row before, which would otherwise still stand in an undefended
    // row.
    UnitSlotTable[1][0][5] = {};
    if (r.defended) PlacedStack(1, 0, 5, r.holder < 0 ? 3 : r.holder, kInf, 1);
    SideTable[14].tendency = 0;
    ASSERT_EQ(CheckUnitLimit(0, 0, 0, 4, 1, -1), 1) << r.holder << " " << r.phase;
    EXPECT_EQ(Side(), r.side) << r.holder << " " << r.phase << " " << r.defended;
    EXPECT_EQ(Slot(), 0);
  }
}

TEST_F(UnitLimit, MergeOrAFreeSlot) {
  ProvinceTable[1].control = 0;
  PlacedStack(1, 0, 0, 0, kTank, 7, 44, 12, 48);
  EXPECT_EQ(CheckUnitLimit(0, 0, 0, 4, 1, -1), 1);
  EXPECT_EQ(Slot(), 1) << "4 onto 7 would make 11";
  EXPECT_FLOAT_EQ(SharedScratch.position[1], 12.0f);
  // 3 onto 7 makes exactly 10, which still fits, so the stack merges and takes the position of the
  // one it joins.
  EXPECT_EQ(CheckUnitLimit(0, 0, 0, 3, 1, -1), 1);
  EXPECT_EQ(Slot(), 0);
  EXPECT_FLOAT_EQ(SharedScratch.position[0], 44.0f);
  EXPECT_FLOAT_EQ(SharedScratch.position[2], 48.0f);
  // Stacks bound to different targets do not merge.
  UnitSlotTable[1][0][0].targetProv = 8;
  UnitSlotTable[1][0][0].targetNumbers = 2;
  UnitSlotTable[0][0][0].targetProv = 9;
  UnitSlotTable[0][0][0].targetNumbers = 1;
  EXPECT_EQ(CheckUnitLimit(0, 0, 0, 3, 1, -1), 1);
  EXPECT_EQ(Slot(), 1);
  // The target provinces still differ, 9 against 8, but a count of zero leaves the mover unbound,
  // so it merges again.
  UnitSlotTable[0][0][0].targetNumbers = 0;
  EXPECT_EQ(CheckUnitLimit(0, 0, 0, 3, 1, -1), 1);
  EXPECT_EQ(Slot(), 0);
  // noMerge always takes a free slot.
  SelectionState.unitLimitFlag = 1;
  EXPECT_EQ(CheckUnitLimit(0, 0, 0, 3, 1, -1), 1);
  EXPECT_EQ(Slot(), 1);
  // With the flag still set, slot 1 would come out below without proving that a stack is kept from
  // merging with itself.
  SelectionState.unitLimitFlag = 0;
  // Not onto itself.
  EXPECT_EQ(CheckUnitLimit(0, 0, 0, 3, 0, -1), 1);
  EXPECT_EQ(Slot(), 1);
}

TEST_F(UnitLimit, ACarrierNeedsAFreeSlotForEachCargoStack) {
  ProvinceTable[1].control = 0;
  ProvinceAt(2, kSea, -1, -40, -40);
  UnitSlot& carrier = PlacedStack(2, 0, 0, 0, kTransport, 1);
  carrier.loadUsed = 3;
  for (int32_t k = 1; k <= 3; ++k) PlacedStack(2, 0, k, 0, kInf, 1).carriedBy = 0;
  // Slots 13 to 15 stay free, but the carrier and its three cargo stacks need four, so the move is
  // refused.
  for (int32_t k = 0; k < 13; ++k) PlacedStack(1, 0, k, 0, kTank, 10);
  for (const auto& [phase, language, box] :
       std::vector<std::tuple<int32_t, int32_t, std::string>>{{8, 0, kEnglish}, {1, 1, kGerman}, {54, 0, ""}}) {
    boxes.clear();
    PhaseCode = phase;
    Language = language;
    EXPECT_EQ(CheckUnitLimit(2, 0, 0, 1, 1, -1), 0);
    EXPECT_EQ(Side(), -1);
    EXPECT_EQ(Slot(), -1);
    EXPECT_FLOAT_EQ(SharedScratch.position[0], 0.0f);
    if (box.empty())
      EXPECT_TRUE(boxes.empty());
    else
      EXPECT_EQ(boxes, std::vector<std::string>{box});
  }
  UnitSlotTable[1][0][12] = {};  // four free: the carrier takes the last, its cargo the first three
  EXPECT_EQ(CheckUnitLimit(2, 0, 0, 1, 1, -1), 1);
  EXPECT_EQ(Slot(), 15);
}

TEST_F(UnitLimit, LoadedAndEmptyTransportsStayApart) {
  ProvinceAt(2, kSea, -1, -40, -40);
  ProvinceAt(3, kSea, -1, -60, -60);
  Link(2, 3, kPathSea);
  PlacedStack(3, 0, 0, 0, kTransport, 1);  // empty
  UnitSlot& loaded = PlacedStack(2, 0, 0, 0, kTransport, 1);
  loaded.loadUsed = 1;
  PlacedStack(2, 0, 1, 0, kInf, 1).carriedBy = 0;
  EXPECT_EQ(CheckUnitLimit(2, 0, 0, 1, 3, -1), 1);
  EXPECT_EQ(Slot(), 2) << "a free slot for the cargo, then one for the carrier";
  loaded.loadUsed = 0;
  UnitSlotTable[2][0][1] = {};
  EXPECT_EQ(CheckUnitLimit(2, 0, 0, 1, 3, -1), 1);
  EXPECT_EQ(Slot(), 0) << "two empty transports merge";
}

TEST_F(UnitLimit, CarriedAircraftMergeOnlyInTheMovementPhases) {
  ProvinceAt(2, kSea, -1, -40, -40);
  UnitTypeTable[kPlane].unitClass = 30;
  PlacedStack(2, 0, 0, 0, kTransport, 1);
  PlacedStack(2, 0, 1, 0, kPlane, 2).carriedBy = 0;
  PlacedStack(2, 0, 2, 0, kPlane, 2).carriedBy = 0;
  PhaseCode = 53;
  // Slots 0 to 2 are taken, so without merging the first free slot is 3; in phase 54 the 2 planes
  // join the other 2 in slot 1.
  EXPECT_EQ(CheckUnitLimit(2, 0, 2, 2, 2, 0), 1);
  EXPECT_EQ(Slot(), 3);
  PhaseCode = 54;
  EXPECT_EQ(CheckUnitLimit(2, 0, 2, 2, 2, 0), 1);
  EXPECT_EQ(Slot(), 1);
}

TEST_F(UnitLimit, PlacesOutOfRangeChangeNothing) {
  // A full province does raise a box in phase 1, so the empty list at the end shows that bad
  // places are refused silently.
  PhaseCode = 1;
  for (const auto& a : std::vector<std::vector<int32_t>>{
           {-1, 0, 0, 1}, {0, 2, 0, 1}, {0, 0, 16, 1}, {0, 0, 0, 160}, {0, 0, 0, -1}}) {
    EXPECT_EQ(CheckUnitLimit(a[0], a[1], a[2], 1, a[3], -1), 0);
    EXPECT_EQ(Side(), -1);
  }
  EXPECT_TRUE(boxes.empty());
}

}  // namespace unit_limit_test
}  // namespace unittest
