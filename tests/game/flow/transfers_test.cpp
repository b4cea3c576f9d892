/*
 * Checks how units and provinces pass from one nation to another. The last argument of
 * TransferUnits and TransferProvince picks the way: 1 records a politics order in the giver's row
 * that UndoPoliticsOrder can take back, 0 acts at once and fills SelectionState for the report.
 * The tests call these directly or through the map click handler, then read the global tables
 * back. Those tables are shared state, so SetUp lays out the same provinces, stack and cities
 * before each test.
 */
#include "game/flow/transfers.h"

#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "orders_test_support.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// Axis majors 0 (the player) and 1; province 40 held by 1 where 0 has a
// stack of 3 infantry; province 50 of nationality 6, conquered by 0.
class TransferTest : public orderstest::OrdersFixture {
 protected:
  void SetUp() override {
    OrdersFixture::SetUp();
    // Nations 0 and 1 share member 1, which lets transfers between them through; nation 2 is on
    // the other side.
    d::SideTable[0].member = d::SideTable[1].member = 1;
    d::SideTable[2].member = 2;
    MakeType(0, 1);  // infantry
    MakeType(1, 0);  // tank
    MakeType(2, 8);  // destroyer
    MakeType(3, 3);  // fighter
    MakeProvince(40, 1);
    PutStack(40, 1, 2, 0, 0, 3);
    MakeProvince(50, 0);
    // Nationality 6 differs from holder 0, so the province counts as conquered and may be given
    // away.
    d::ProvinceTable[50].nationality = 6;
    MakeCity(20, 50, 0);
    MakeCity(21, 50, 0);
    d::PhaseCode = 10;
    f::MapEntries map = f::Map();
    map.placeUnitObjects = [](int32_t p, int32_t side, int32_t slot, int32_t, int32_t, int32_t, float, float, float,
                              float, int32_t) {
      // Leaves three object numbers in scratch words 3 to 5, computed from province, side and
      // slot, so a test can work out which marker a newly placed stack must carry.
      for (int i = 0; i < 3; ++i) d::SharedScratch.words[3 + i] = 7000 + p * 100 + side * 50 + slot * 3 + i;
    };
    // Records just the count, which shows how many units the map was asked to display.
    map.fitUnitObjectOnMap = [this](int32_t, int32_t count, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                    int32_t) { fits.push_back(count); };
    f::SetMapEntries(map);
  }
  std::vector<int32_t> fits;
};

// Asking for 5 of 3 units is cut to 3. As nothing stays behind, the stack keeps slot 2 and only
// its nation changes, so unitSlot and unitNewSlot are equal.
TEST_F(TransferTest, MoreUnitsThanTheStackHandsTheWholeStackInItsSlot) {
  f::TransferUnits(40, 1, 2, 0, 5, 1);
  // A reference into the live table, so the checks after the undo see the restored values.
  const d::UnitSlot& s = d::UnitSlotTable[40][1][2];
  EXPECT_EQ(s.nation, 1);
  EXPECT_EQ(s.numbers, 3);
  const d::PoliticsOrder& o = d::NationOrderTable[0].politics[0];
  EXPECT_EQ(o.unitProvince, 40);
  EXPECT_EQ(o.unitSide, 1);
  EXPECT_EQ(o.unitNewSlot, 2);
  EXPECT_EQ(o.unitSlot, 2);
  EXPECT_EQ(o.unitCount, 3);
  EXPECT_EQ(o.orderNumber, 1);
  EXPECT_EQ(fits, std::vector<int32_t>{3});
  // The undo gives the stack back.
  f::UndoPoliticsOrder(0, 0);
  EXPECT_EQ(s.nation, 0);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
}

// Giving 2 of 3 units splits the stack: one stays with nation 0 in slot 2 and two go to a new
// slot.
TEST_F(TransferTest, APartialTransferNeedsAnEmptySlotWithoutMarker) {
  // Slot 0 has no units but still a marker object; slot 1 holds units: slot 3 is the first free.
  PutStack(40, 1, 0, 1, 0, 0);
  PutStack(40, 1, 1, 1, 0, 2);
  f::TransferUnits(40, 1, 2, 0, 2, 1);
  EXPECT_EQ(d::UnitSlotTable[40][1][2].numbers, 1);
  EXPECT_EQ(d::UnitSlotTable[40][1][2].nation, 0);
  const d::UnitSlot& moved = d::UnitSlotTable[40][1][3];
  EXPECT_EQ(moved.numbers, 2);
  EXPECT_EQ(moved.nation, 1);
  // The first number from the placing callback: 7000 + 40 * 100 + 1 * 50 + 3 * 3 + 0 = 11059.
  EXPECT_EQ(moved.markerObject, 7000 + 4000 + 50 + 9);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].unitNewSlot, 3);
  // Undo: the moved units come back into the source stack and the new slot is cleared.
  f::UndoPoliticsOrder(0, 0);
  EXPECT_EQ(d::UnitSlotTable[40][1][2].numbers, 3);
  EXPECT_EQ(moved.numbers, 0);
  EXPECT_EQ(moved.markerObject, 0);

  // Every slot in use: nothing happens.
  for (int k = 0; k < d::kSlotCount; ++k)
    if (k != 2) PutStack(40, 1, k, 1, 0, 1);
  // The undo above emptied the order row, so orderNumber 0 below shows that this call recorded
  // nothing.
  f::TransferUnits(40, 1, 2, 0, 1, 1);
  EXPECT_EQ(d::UnitSlotTable[40][1][2].numbers, 3);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
}

// Each refusal must leave both the order row and the stack in slot 2 untouched, whichever stack
// the case addresses.
TEST_F(TransferTest, UnitTransferRefusals) {
  struct Case {
    const char* what;
    int32_t p, s, k, giver, count;
  };
  d::SideTable[1].member = 2;  // across the sides
  const Case cases[] = {{"other side", 40, 1, 2, 0, 1},  {"no count", 40, 1, 2, 0, 0}, {"not the giver's", 40, 1, 2, 3, 1},
                        {"empty slot", 40, 1, 5, 0, 1},  {"bad slot", 40, 1, 16, 0, 1}, {"bad side", 40, 2, 2, 0, 1},
                        {"bad province", 160, 1, 2, 0, 1}};
  for (const Case& c : cases) {
    f::TransferUnits(c.p, c.s, c.k, c.giver, c.count, 1);
    EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0) << c.what;
    EXPECT_EQ(d::UnitSlotTable[40][1][2].nation, 0) << c.what;
  }
  // A sea zone without a holder: nobody receives the units.
  d::SideTable[1].member = 1;
  // Holder -1 means there is no nation to receive the units, so the stack must keep its 2.
  MakeProvince(41, -1, 0);
  PutStack(41, 0, 0, 0, 2, 2);
  f::TransferUnits(41, 0, 0, 0, 1, 1);
  EXPECT_EQ(d::UnitSlotTable[41][0][0].numbers, 2);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
}

// The report reuses the dialog fields: dialogCity holds the side and dialogBuilding the slot. No
// order is recorded, so there is nothing to undo.
TEST_F(TransferTest, AtOnceWritesTheReport) {
  f::TransferUnits(40, 1, 2, 0, 3, 0);
  EXPECT_EQ(d::UnitSlotTable[40][1][2].nation, 1);
  EXPECT_EQ(d::SelectionState.dialogProvince, 40);
  EXPECT_EQ(d::SelectionState.dialogCity, 1);
  EXPECT_EQ(d::SelectionState.dialogBuilding, 2);
  EXPECT_EQ(d::SelectionState.dialogAmount, 3);
  EXPECT_EQ(d::SelectionState.selectedNation, 0);
  EXPECT_EQ(d::SelectionState.reportNation, 1);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
}

// The receiver is not passed in but found from the stacks: exactly one foreign major must have
// land units in the province. Types 0 and 1 count as land units, types 2 and 3 do not.
TEST_F(TransferTest, AProvinceGoesToTheOneForeignMajorWithLandUnitsThere) {
  struct Stack {
    int32_t nation, type;
  };
  struct Case {
    const char* what;
    std::vector<Stack> stacks;
    int32_t result;
    int32_t holder;
  };
  const Case cases[] = {
      {"one major's tanks", {{1, 1}}, 1, 1},
      {"two foreign nations", {{1, 1}, {3, 0}}, 0, 0},
      {"ships and aircraft do not count", {{1, 0}, {3, 2}, {3, 3}}, 1, 1},
      {"no foreign land units", {{3, 2}}, 0, 0},
      {"the holder's own units do not count", {{0, 0}, {1, 0}}, 1, 1},
      {"a minor's units", {{12, 0}}, 0, 0},
  };
  for (const Case& c : cases) {
    // Run again for each case, so that stacks and holders left by the previous one cannot decide
    // the result.
    SetUp();
    for (size_t i = 0; i < c.stacks.size(); ++i) PutStack(50, 0, static_cast<int32_t>(i), c.stacks[i].nation, c.stacks[i].type, 2);
    sounds.clear();
    EXPECT_EQ(f::TransferProvince(20, 1), c.result) << c.what;
    EXPECT_EQ(d::ProvinceTable[50].control, c.holder) << c.what;
    // City 20 was named in the call, but city 21 of the same province must change hands too.
    EXPECT_EQ(d::CityTable[21].control, c.holder) << c.what;
    if (c.result == 1) {
      EXPECT_EQ(d::NationOrderTable[0].politics[0].transferProvince, 50);
      EXPECT_EQ(d::NationOrderTable[0].politics[0].transferNation, 1);
      f::UndoPoliticsOrder(0, 0);
      EXPECT_EQ(d::ProvinceTable[50].control, 0) << c.what;
      EXPECT_EQ(d::CityTable[20].control, 0) << c.what;
    } else if (c.stacks.size() == 1) {
      // Checked only for refusals with a single stack; the case with two foreign nations is left
      // out.
      EXPECT_EQ(sounds, std::vector<int32_t>{11}) << c.what;
    }
  }
}

TEST_F(TransferTest, HomeProvincesCitylessProvincesAndMinorGiversAreRefused) {
  PutStack(50, 0, 0, 1, 1, 2);
  d::ProvinceTable[50].nationality = 0;
  EXPECT_EQ(f::TransferProvince(20, 1), 0);
  EXPECT_EQ(f::TransferProvince(20, 0), 0);
  // Back to a conquered province, so the next two refusals come from the city numbers alone.
  d::ProvinceTable[50].nationality = 6;
  EXPECT_EQ(f::TransferProvince(-1, 0), 0);
  EXPECT_EQ(f::TransferProvince(150, 0), 0);
  // A minor has no order row.
  d::CityTable[20].control = 12;
  // City and province both go to nation 12, which makes the minor the giver.
  d::ProvinceTable[50].control = 12;
  EXPECT_EQ(f::TransferProvince(20, 1), 0);
  EXPECT_EQ(d::ProvinceTable[50].control, 12);
  // At once it goes through and writes the report.
  EXPECT_EQ(f::TransferProvince(20, 0), 1);
  EXPECT_EQ(d::ProvinceTable[50].control, 1);
  EXPECT_EQ(d::SelectionState.selectedProvince, 50);
  EXPECT_EQ(d::SelectionState.selectedNation, 12);
  EXPECT_EQ(d::SelectionState.reportNation, 1);
}

// Object numbers decide what was clicked: with these ranges 1000 is a unit and 9100 lies in the
// scenery range.
TEST_F(TransferTest, MapClicksSelectCountAndOrder) {
  d::ObjectNumberRanges[d::kRangeUnits] = 900;
  d::ObjectNumberRanges[d::kRangeScenery] = 9000;
  d::ObjectNumberRanges[d::kRangeMarkers] = 9300;
  // With nothing selected, the first click starts a new selection at 1 instead of raising an old
  // count.
  d::SelectionState.dialogProvince = d::SelectionState.dialogCity = d::SelectionState.dialogBuilding = -1;
  EXPECT_EQ(f::HandleTransferOrderInput(1, 880, 40, 1, 2), 0);  // below the unit range here
  std::vector<int32_t> counts;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f::HandleTransferOrderInput(1, 1000, 40, 1, 2), 1);
    counts.push_back(d::SelectionState.dialogAmount);
  }
  // Every repeated click adds one unit until the stack's size of 3 is reached.
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3, 3}));
  // A right click hands the chosen count over and clears the selection.
  EXPECT_EQ(f::HandleTransferOrderInput(2, 1000, 40, 1, 2), 1);
  EXPECT_EQ(d::UnitSlotTable[40][1][2].nation, 1);
  EXPECT_EQ(d::SelectionState.dialogAmount, 0);
  EXPECT_EQ(d::SelectionState.dialogProvince, -1);
  // A right click on an own unselected stack selects all of it.
  PutStack(40, 1, 6, 0, 0, 4);
  EXPECT_EQ(f::HandleTransferOrderInput(2, 1000, 40, 1, 6), 1);
  EXPECT_EQ(d::SelectionState.dialogAmount, 4);
  EXPECT_EQ(d::SelectionState.dialogBuilding, 6);
  // A foreign city opens the diplomacy window.
  MakeCity(30, 40, 1);
  d::MapSelection[2] = 30;
  // Opening the window returns 0, unlike a transfer, which returns 1.
  EXPECT_EQ(f::HandleTransferOrderInput(2, 9100, 40, 0, 30), 0);
  EXPECT_EQ(d::WindowMode, f::kDiplomacyWindowMode);
  EXPECT_EQ(d::SelectionState.selectedNation, 1);
  // An own city hands its province over.
  PutStack(50, 0, 0, 1, 1, 2);
  d::WindowMode = 0;
  d::MapSelection[2] = 20;
  // Nation 1's tanks in province 50 make it the receiver, and the used city selection is reset to
  // -1.
  EXPECT_EQ(f::HandleTransferOrderInput(2, 9100, 50, 0, 20), 1);
  EXPECT_EQ(d::ProvinceTable[50].control, 1);
  EXPECT_EQ(d::MapSelection[2], -1);
}

}  // namespace
