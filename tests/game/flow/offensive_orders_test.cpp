/*
 * Exercises accepting, paying for, undoing and redisplaying an offensive, and marking an attack
 * target, with two nations at war and a few hand-made provinces. Each test fills the global game
 * tables, calls the order function, then reads back both the tables and what the fixture's
 * recorders caught: message boxes, object positions, reach calls and marker visibility. An
 * accepted target returns 1 and leaves the province selected; a refusal returns 0, with or without
 * a box. Steps inside a test build on each other, because stock, order counter and selection carry
 * over from one call to the next.
 */
#include "game/flow/offensive_orders.h"

#include "game/data/calendar.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"
#include "game/flow/start_game.h"
#include "game/data/load_game.h"
#include "orders_test_support.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// Nation 0 (Axis) at war with nation 2 (Allies); province 5 held by 2, province 4
// held by 0 for a year with a tank stack, linked over land.
class OffensiveTest : public orderstest::OrdersFixture {
 protected:
  // The base fixture has to run first, since everything here is laid over the tables it prepares.
  // Unit types are named by table index (0, 1, 2), which differs from the class given as the
  // second argument: type 1 is class 8, type 2 is class 3.
  void SetUp() override {
    OrdersFixture::SetUp();
    d::SideTable[0].member = 1;
    d::SideTable[2].member = 2;
    SetWar(0, 2);
    MakeType(0, 0);  // tank
    MakeType(1, 8);  // destroyer
    MakeType(2, 3);  // fighter
    MakeProvince(5, 2);
    MakeProvince(4, 0);
    // The link is entered from the target's side, so it sits in row 5 of the path table; the link
    // test below edits it there as PathTable[5][0].
    Link(5, 4, d::kPathLand);
    PutStack(4, 0, 0, 0, 0, 3);
  }
};

TEST_F(OffensiveTest, StockIsCheckedBeforeTheProvinceAndTheLastPointPays) {
  // The index picks both the order record and the price. The tests here show 50 PP for index 0,
  // 200 for index 1 and 400 for index 2, so 399 PP falls one short.
  d::OffensiveIndex = 2;
  d::StockTable[0].pp = 399;
  MakeProvince(6, 5);  // neutral: would be refused as no enemy
  EXPECT_EQ(f::CheckOffensiveOrder(6), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Not enough PP for offensive !");
  EXPECT_EQ(boxes[0].kind, '2');
  EXPECT_EQ(boxes[0].sound, 11);
  EXPECT_EQ(boxes[0].button, "OK");

  // Exactly the price is enough: 400 - 400 leaves 0. The accepted order then takes the raised
  // order counter, 0 + 1, as its number.
  d::StockTable[0].pp = 400;
  EXPECT_EQ(f::CheckOffensiveOrder(5), 1);
  EXPECT_EQ(d::StockTable[0].pp, 0);
  const d::OffensiveOrder& o = d::NationOrderTable[0].offensives[2];
  EXPECT_EQ(o.province, 5);
  EXPECT_EQ(o.costPP, 400);
  EXPECT_EQ(o.orderNumber, 1);
  EXPECT_EQ(d::OrderCounter, 1);
  EXPECT_EQ(d::SelectionState.selectedProvince, 5);
  // The marker stands 120 above the ground at the province marker's x and z.
  ASSERT_TRUE(positions.count(d::kTargetMarkerObject));
  EXPECT_FLOAT_EQ(positions[d::kTargetMarkerObject][0], 1005.0f);
  EXPECT_FLOAT_EQ(positions[d::kTargetMarkerObject][1], 120.0f);
  EXPECT_FLOAT_EQ(positions[d::kTargetMarkerObject][2], 2010.0f);
  EXPECT_TRUE(markerVisible);
  ASSERT_EQ(reachCalls.size(), 1u);
  EXPECT_EQ(reachCalls[0], (std::vector<int32_t>{5, 0, 0, 0, 1, 1}));
  EXPECT_EQ(titleRebuilds, 1);
}

TEST_F(OffensiveTest, NeighbourTakenThisMonthSupportsOnlyWhenASeaZone) {
  d::StockTable[0].pp = 1000;
  // One month of control is too short for a land neighbour. The refusal must leave stock and order
  // record as they were.
  d::ProvinceTable[4].controlMonths = 1;
  EXPECT_EQ(f::CheckOffensiveOrder(5), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "There is no own neighbouring territory wich you control since more than one month !");
  EXPECT_EQ(d::StockTable[0].pp, 1000);
  EXPECT_EQ(d::NationOrderTable[0].offensives[0].orderNumber, 0);

  // Terrain 0 turns the same neighbour into a sea zone. Months, link and stack are unchanged, so
  // the waived month rule alone explains the acceptance.
  d::ProvinceTable[4].terrain = 0;
  EXPECT_EQ(f::CheckOffensiveOrder(5), 1);
  EXPECT_EQ(d::StockTable[0].pp, 950);
}

TEST_F(OffensiveTest, OnlyLandSeaLandAndSeaPortLinksSupport) {
  const struct {
    int32_t type;
    int32_t expected;
  } cases[] = {{d::kPathSea, 0}, {d::kPathLand, 1}, {d::kPathAir, 0}, {d::kPathSeaLand, 1}, {d::kPathSeaPort, 1}};
  for (const auto& c : cases) {
    d::PathTable[5][0].type = c.type;
    EXPECT_EQ(f::HasSupportingNeighbour(5, 0), c.expected) << "link type " << c.type;
  }
  // Only tanks, infantry and artillery of the nation count.
  d::PathTable[5][0].type = d::kPathLand;
  // Type 2 is the fighter, put into the stack that made the land link count a moment ago.
  d::UnitSlotTable[4][0][0].unitType = 2;
  EXPECT_EQ(f::HasSupportingNeighbour(5, 0), 0);
}

TEST_F(OffensiveTest, HoldersOutsideTheMajorsAreNoEnemy) {
  d::StockTable[0].pp = 1000;
  const int32_t holders[] = {-1, 12, 45};
  for (int32_t holder : holders) {
    boxes.clear();
    d::ProvinceTable[5].control = holder;
    // Holder 12 joins the hostile side, so the refusal can't come from a missing side. The bounds
    // test keeps -1 and any number past the nation table from being used as an index.
    if (holder >= 0 && holder < d::kNationCount) d::SideTable[holder].member = 2;
    EXPECT_EQ(f::CheckOffensiveOrder(5), 0) << holder;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "This is not an enemy province !");
  }
  EXPECT_EQ(d::StockTable[0].pp, 1000);
  // A province without a marker object is refused silently.
  boxes.clear();
  EXPECT_EQ(f::CheckOffensiveOrder(7), 0);
  EXPECT_EQ(f::CheckOffensiveOrder(160), 0);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OffensiveTest, NeutralSeaZoneWithAnEnemyDestroyerIsAnAttackTarget) {
  d::PhaseCode = 7;
  d::WaterLevel = 30.0f;
  MakeProvince(8, 3, 0);  // a sea zone of neutral major 3
  MakeProvince(9, 3, 1);  // its land
  // The same enemy destroyer stands in both provinces, so terrain is what separates the accepted
  // zone 8 from the refused land 9.
  PutStack(8, 1, 4, 2, 1, 1);
  PutStack(9, 1, 4, 2, 1, 1);
  EXPECT_EQ(f::CheckAttackTarget(9), 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(f::CheckAttackTarget(8), 1);
  EXPECT_EQ(d::SelectionState.selectedProvince, 8);
  // 30 for the water level plus the marker's height of 120.
  EXPECT_FLOAT_EQ(positions[d::kTargetMarkerObject][1], 150.0f);  // above the water
  EXPECT_EQ(reachCalls.back(), (std::vector<int32_t>{8, 0, 0, 1, 1, 1}));
  // Marking an attack target writes no offensive order, unlike CheckOffensiveOrder.
  EXPECT_EQ(d::NationOrderTable[0].offensives[0].orderNumber, 0);
  // While a target is marked, a click beside it says nothing.
  EXPECT_EQ(f::CheckAttackTarget(9), 0);
  EXPECT_EQ(boxes.size(), 1u);
  // A fighter is no ship: the sea zone is no target then.
  d::UnitSlotTable[8][1][4].unitType = 2;
  // The marker must go first: while a target is marked a refusal stays silent, and the second box
  // expected below would not appear.
  f::HideTargetMarker();
  EXPECT_EQ(f::CheckAttackTarget(8), 0);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(OffensiveTest, UndoRefundsInPhaseOneOnlyAndAlwaysClearsTheMarker) {
  d::StockTable[0].pp = 500;
  d::OffensiveIndex = 1;
  ASSERT_EQ(f::CheckOffensiveOrder(5), 1);
  EXPECT_EQ(d::StockTable[0].pp, 300);
  f::UndoOffensiveOrder();
  EXPECT_EQ(d::StockTable[0].pp, 500);
  EXPECT_EQ(d::NationOrderTable[0].offensives[1].province, -1);
  EXPECT_EQ(d::NationOrderTable[0].offensives[1].orderNumber, 0);
  // Undo frees the record but does not turn the counter back, which is why the next order gets
  // number 2.
  EXPECT_EQ(d::OrderCounter, 1);
  EXPECT_FALSE(markerVisible);
  EXPECT_EQ(undims, 1);

  // Phases 2-6: marker and dimming only.
  ASSERT_EQ(f::CheckOffensiveOrder(5), 1);
  d::PhaseCode = 3;
  f::UndoOffensiveOrder();
  // 500 - 200 with no refund: outside phase 1 the order stays entered and paid.
  EXPECT_EQ(d::StockTable[0].pp, 300);
  EXPECT_EQ(d::NationOrderTable[0].offensives[1].orderNumber, 2);
  EXPECT_EQ(d::SelectionState.selectedProvince, -1);
  EXPECT_FALSE(markerVisible);
  EXPECT_EQ(undims, 2);
  // Other phases: nothing.
  d::PhaseCode = 7;
  // The previous undo left -1 here, so a province is selected again to show that phase 7 leaves it
  // alone.
  d::SelectionState.selectedProvince = 5;
  f::UndoOffensiveOrder();
  EXPECT_EQ(d::SelectionState.selectedProvince, 5);
}

TEST_F(OffensiveTest, GroundPositionUsesTheMapPartsTerrain) {
  // Copies the hooks in use and replaces one, so the others keep working.
  f::OrderHooks hooks = f::OrderHooksInUse();
  hooks.mapAreaTerrain = [](int32_t part) { return part == 2 ? 7 : 0; };
  f::SetOrderHooks(hooks);
  f::MapEntries map = f::Map();
  map.getGroundHeight = [](int32_t slot, float x, float z) { return static_cast<float>(slot) * 100.0f + x + z; };
  f::SetMapEntries(map);
  f::ComputeGroundPosition(3.0f, 4.0f, 99, 2);
  EXPECT_FLOAT_EQ(d::SharedScratch.position[0], 3.0f);
  // Part 2 maps to terrain slot 7, giving 7 * 100 + 3 + 4 = 707. The 99 has no part in the result.
  EXPECT_FLOAT_EQ(d::SharedScratch.position[1], 707.0f);
  EXPECT_FLOAT_EQ(d::SharedScratch.position[2], 4.0f);
}

// A game loaded in an order phase reopens the phase's window with a click on
// its start box's button; in phase 1 the offensive entered before the save
// shows again: the marker 100 above the ground at its province, the player's
// stacks in reach marked and the camera over the province.
TEST_F(OffensiveTest, ALoadedGameReopensItsOrderWindowAndShowsTheOffensive) {
  std::vector<std::vector<int32_t>> clicks, views;
  f::MapEntries map = f::Map();
  map.dispatchMapClick = [&](int32_t x, int32_t y, int32_t button) { clicks.push_back({x, y, button}); };
  map.viewObjectFromAbove = [&](int32_t camera, int32_t object) { views.push_back({camera, object}); };
  f::SetMapEntries(map);
  f::TurnEntries turn;
  turn.battleBoxOrigin = [](int32_t& x, int32_t& y) { x = 200, y = 10; };
  f::SetTurnEntries(turn);
  d::LoadGameServices services;
  f::FillLoadGameServices(services);
  // Stops here if the filler left the service unset, because each case below calls it.
  ASSERT_TRUE(services.reopenOrderWindow);
  d::MapCameraId = 3;
  struct Case {
    const char* what;
    int32_t phase, index, province, orderNumber;
    bool shown;
  };
  const Case cases[] = {
      {"phase 1 with an offensive", 1, 1, 5, 4, true},
      {"phase 1 without an offensive", 1, 1, 5, 0, false},
      {"phase 1, its target off the map", 1, 1, 170, 4, false},
      {"another phase", 8, 1, 5, 4, false},
  };
  for (const Case& c : cases) {
    // The recorders outlive a case; without clearing, the marker position from the first case
    // would count as shown in the later ones.
    clicks.clear();
    views.clear();
    reachCalls.clear();
    positions.clear();
    d::PhaseCode = c.phase;
    d::OffensiveIndex = c.index;
    d::NationOrderTable[0].offensives[c.index] = d::OffensiveOrder{c.province, 200, c.orderNumber};
    services.reopenOrderWindow();
    // The click lands 200 right of and 350 below the box origin (200, 10), and is expected in all
    // four cases, whether or not an offensive is shown.
    EXPECT_EQ(clicks, (std::vector<std::vector<int32_t>>{{400, 360, 1}})) << c.what;
    EXPECT_EQ(positions.count(d::kTargetMarkerObject), c.shown ? 1u : 0u) << c.what;
    EXPECT_EQ(reachCalls.size(), c.shown ? 1u : 0u) << c.what;
    EXPECT_EQ(views.size(), c.shown ? 1u : 0u) << c.what;
    // Cases that show nothing leave reachCalls and views empty, so reading their first element
    // would be out of range.
    if (!c.shown) continue;
    EXPECT_FLOAT_EQ(positions[d::kTargetMarkerObject][1], 100.0f) << c.what;
    EXPECT_EQ(reachCalls[0], (std::vector<int32_t>{5, 0, 0, 0, 1, 1})) << c.what;
    EXPECT_EQ(views[0], (std::vector<int32_t>{3, 1005})) << c.what;
  }
}

}  // namespace
