/*
 * Checks the rules of influence and war between nations: what they cost, when they are refused,
 * how a minor joins a side and how an order is taken back. The fixture builds a small world in the
 * global tables, and the tests call the rules directly and read the tables afterwards. The last
 * argument of BuyInfluence before the strength, and of DeclareWar, picks the mode: 1 gives a paid
 * order, 0 carries the act out, and 2 records a war without paying. Undo tests depend on the order
 * made just before them, which sits in politics slot 0.
 */
#include "game/flow/diplomacy.h"

#include <cmath>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/order_files.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "game/flow/order_undo.h"
#include "orders_test_support.h"

namespace {
namespace d = game::data;
namespace f = game::flow;

// Axis majors 0 and 1 (tendency -100), Allied majors 2 and 3 (tendency 100),
// neutral major 4 (tendency 100), neutral minor 15 with two home provinces.
class DiplomacyTest : public orderstest::OrdersFixture {
 protected:
  void SetUp() override {
    OrdersFixture::SetUp();
    for (int n : {0, 1}) d::SideTable[n] = {-100.0f, 1, -100};
    for (int n : {2, 3}) d::SideTable[n] = {100.0f, 2, 100};
    d::SideTable[4] = {0.0f, 0, 100};
    d::SideTable[15] = {0.0f, 0, 100};
    for (int n = 5; n < d::kMajorCount; ++n) d::NationTable[n].playerControl = -1;
    MakeType(0, 1, 10, "Infantry");
    // The majors' own infantry, into which a minor's stacks convert.
    for (int t : {1, 2}) {
      MakeType(t, 1, 10, "Infantry");
      d::UnitTypeTable[t].nation = t + 1;
      d::UnitTypeTable[t].buildTimeWeeks = 4;
      d::UnitTypeTable[t].researchLevel = 1930;
      d::UnitTypeTable[t].researchMonth = 1;
    }
    d::TurnYear = 1940;
    d::TurnMonth = 1;
    f::MapEntries map = f::Map();
    // Stands in for the map's placement of a stack. It hands back three object numbers in scratch
    // words 3 to 5 and really creates the objects, so that ObjectExists can answer for them. Side
    // 0, slot 0 of province 30 gets 10000 to 10002; the factors 50 and 3 keep the numbers of
    // neighbouring slots apart.
    map.placeUnitObjects = [](int32_t p, int32_t side, int32_t slot, int32_t, int32_t, int32_t, float, float, float,
                              float, int32_t) {
      for (int i = 0; i < 3; ++i) {
        d::SharedScratch.words[3 + i] = 7000 + p * 100 + side * 50 + slot * 3 + i;
        d::CurrentMapScene().MakeCubeMarker(d::SharedScratch.words[3 + i], 1, 1.0f, 0, 0, 0);
      }
    };
    f::SetMapEntries(map);
    MakeProvince(10, 0);
    d::ProvinceTable[10].value = 20;
    MakeProvince(20, 2);
    d::ProvinceTable[20].value = 30;
    MakeProvince(30, 15);
    d::ProvinceTable[30].value = 5;
    MakeProvince(31, 15);
    d::ProvinceTable[31].value = 5;
    // The last argument is the city's victory points: city 8 with 9 outranks city 7 with 4, which
    // decides what JoinSide returns.
    MakeCity(7, 30, 15, 4);
    MakeCity(8, 31, 15, 9);
    d::NationTable[15].playerAllies = 3;
    d::NationTable[15].playerAxis = 1;
    PutStack(30, 0, 0, 15, 0, 2, false);  // a minor's stack not yet on the map
    PutStack(30, 0, 1, 15, 0, 12, false);  // too big to convert: cleared
    d::StockTable[0].pp = 100000;
    d::SelectionState.reportValueC = 100000;
  }
};

TEST_F(DiplomacyTest, StrengthAndCostsFollowTheProvincesAndTheTendency) {
  PutStack(10, 0, 0, 0, 0, 3);
  // Units count numbers times the type's strength of 10, provinces 300 times their value: 30 +
  // 6000 = 6030. Nation 15 below comes to 20 + 120 + 300 * 14 = 4340, where 14 is province 30's
  // value 5 plus the 9 points of city 8.
  EXPECT_EQ(f::ComputeNationStrength(0), 3 * 10 + 300 * 20);
  EXPECT_EQ(f::ComputeNationStrength(7), 10);  // nothing at all: at least 10
  d::ProvinceTable[31].value = 0;               // a province without value counts its cities
  EXPECT_EQ(f::ComputeNationStrength(15), 2 * 10 + 12 * 10 + 300 * (5 + 9));
  // Influence of 0 on 15: world value (20 + 30) / 5 majors in the game.
  const float ratio = 4340.0f / 6030.0f;
  const float m = std::sqrt(50.0f / 5.0f);
  // The fraction is cut off before the fixed part is added: 0.7197 * 3.162 * 1.25 = 2.84 gives 2 +
  // 10 = 12. The war below gives 2.73, so 2 + 100 = 102.
  EXPECT_EQ(f::ComputeDiplomacyCost(0, 15, 0), static_cast<int32_t>(ratio * m * 1.25f) + 10);
  // War of an Axis major on a neutral minor.
  EXPECT_EQ(f::ComputeDiplomacyCost(0, 15, 1), static_cast<int32_t>(ratio * 1.5f * m * 1.0f / 1.25f) + 100);
  // A target past the last nation, or a minor as the buyer, has no price: the cost is 0.
  EXPECT_EQ(f::ComputeDiplomacyCost(0, 40, 0), 0);
  EXPECT_EQ(f::ComputeDiplomacyCost(10, 15, 0), 0);
}

TEST_F(DiplomacyTest, InfluenceCostsItsStrengthAndIsBoundByStockAndBudget) {
  const int32_t one = f::ComputeDiplomacyCost(0, 15, 0);
  d::StockTable[0].pp = 3 * one;
  // The budget is one point short while the stock suffices, then the other way round, so both
  // limits are shown to refuse by themselves. With both at exactly the price the purchase goes
  // through and leaves zero in each.
  d::SelectionState.reportValueC = 3 * one - 1;
  EXPECT_EQ(f::BuyInfluence(0, 15, 1, 3), 0);
  d::SelectionState.reportValueC = 3 * one;
  d::StockTable[0].pp = 3 * one - 1;
  EXPECT_EQ(f::BuyInfluence(0, 15, 1, 3), 0);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
  d::StockTable[0].pp = 3 * one;
  EXPECT_EQ(f::BuyInfluence(0, 15, 1, 3), 1);
  EXPECT_EQ(d::StockTable[0].pp, 0);
  EXPECT_EQ(d::SelectionState.reportValueC, 0);
  const d::PoliticsOrder& o = d::NationOrderTable[0].politics[0];
  EXPECT_EQ(o.targetNation, 15);
  EXPECT_EQ(o.diplomacyKind, 1);
  EXPECT_EQ(o.costPP, 3 * one);
  EXPECT_EQ(o.strength, 3);
  EXPECT_EQ(o.orderNumber, 1);
  EXPECT_FLOAT_EQ(d::SideTable[15].status, 0.0f);  // an order changes no leaning
  // Not neutral or out of the game: refused.
  EXPECT_EQ(f::BuyInfluence(0, 2, 1, 1), 0);
  d::NationTable[15].playerControl = -1;
  EXPECT_EQ(f::BuyInfluence(0, 15, 1, 1), 0);
}

TEST_F(DiplomacyTest, AnAlliedNeutralMajorNeverFallsBelowMinusNinety) {
  d::SideTable[4].status = -80.0f;
  for (int i = 0; i < 200; ++i) {
    // Mode 0 applies the influence, and an Axis buyer pushes towards -100. The check sits inside
    // the loop because a later round could hide a value that had gone too low. However often it is
    // pushed, the major stays in no side.
    f::BuyInfluence(0, 4, 0, 3);
    ASSERT_GE(d::SideTable[4].status, -99.0f);  // set back to -90 whenever it passes -99
  }
  EXPECT_EQ(d::SideTable[4].member, 0);
  d::StockTable[2].pp = 100000;
  // A war still forces it into a side.
  EXPECT_EQ(f::DeclareWar(2, 4, 0), 1);
  EXPECT_EQ(d::SideTable[4].member, 1);
  EXPECT_EQ(d::RelationTable[2][4], 2);
}

TEST_F(DiplomacyTest, InfluenceThatTipsAMinorOverMakesItJoin) {
  d::SideTable[15].status = -99.9f;
  int32_t result = 1;
  // The result is 1 while the influence merely moves the leaning and 2 once the minor joins, so
  // the loop ends at the first join. The limit of 50 stops a test that never tips over.
  for (int i = 0; i < 50 && result == 1; ++i) result = f::BuyInfluence(0, 15, 0, 3);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(d::SideTable[15].member, 1);
  EXPECT_FLOAT_EQ(d::SideTable[15].status, -100.0f);
  // dialogCity carries the side that was joined, not a city: 1 here, 2 when a minor joins the
  // Allies.
  EXPECT_EQ(d::SelectionState.dialogCity, 1);
  EXPECT_EQ(d::ProvinceTable[30].control, 1);  // its playerAxis major
  EXPECT_EQ(d::NationTable[15].playerControl, -1);
}

TEST_F(DiplomacyTest, AxisWarOnANeutralMinorHandsItToAnAlliedMajor) {
  struct Case {
    const char* what;
    int32_t playerAllies;
    int32_t outOfGame;  // a major out of the game, -1 none
    int32_t atWarWithInstigator;
    int32_t expected;
  };
  // The cases follow the order of choice. An Allied major already at war with the instigator goes
  // before playerAllies; if playerAllies is out of the game, major 3 follows, then the side's
  // first major. In the last case playerAllies is 5, which the fixture has already taken out, and
  // 3 is out too, so 2 remains.
  const Case cases[] = {
      {"its playerAllies major", 2, -1, -1, 2},
      {"an Allied major at war with the instigator", 3, -1, 2, 2},
      {"major 3 when playerAllies is out", 2, 2, -1, 3},
      {"the side's first major when 3 is out too", 5, 3, -1, 2},
  };
  for (const Case& c : cases) {
    // The previous case has handed the provinces over and taken nation 15 out of the game, so the
    // world is built anew before the case's own changes.
    SetUp();
    d::NationTable[15].playerAllies = c.playerAllies;
    if (c.outOfGame >= 0) d::NationTable[c.outOfGame].playerControl = -1;
    if (c.atWarWithInstigator >= 0) SetWar(c.atWarWithInstigator, 0);
    EXPECT_EQ(f::DeclareWar(0, 15, 0), 1) << c.what;
    EXPECT_EQ(d::SideTable[15].member, 2) << c.what;
    EXPECT_FLOAT_EQ(d::SideTable[15].status, 100.0f);
    EXPECT_EQ(d::ProvinceTable[30].control, c.expected) << c.what;
    EXPECT_EQ(d::ProvinceTable[31].control, c.expected) << c.what;
    EXPECT_EQ(d::CityTable[8].control, c.expected) << c.what;
    EXPECT_EQ(d::SharedScratch.words[0], c.expected);
    EXPECT_EQ(d::NationTable[15].playerControl, -1);
    EXPECT_EQ(d::SelectionState.dialogCity, 2);
    // The small stack became the absorber's; the oversized one was cleared.
    EXPECT_EQ(d::UnitSlotTable[30][0][0].nation, c.expected);
    EXPECT_EQ(d::UnitSlotTable[30][0][1].numbers, 0);
  }
}

TEST_F(DiplomacyTest, JoinSideReturnsTheCityOfMostVictoryPoints) {
  EXPECT_EQ(f::JoinSide(15, 2, -1), 8);
  EXPECT_EQ(f::JoinSide(4, 1, -1), -1);  // a major keeps its control
  EXPECT_EQ(d::NationTable[4].playerControl, 0);
  EXPECT_EQ(d::SideTable[4].member, 1);
}

TEST_F(DiplomacyTest, WarRefusals) {
  EXPECT_EQ(f::DeclareWar(0, 0, 1), 0);  // oneself
  d::RelationTable[0][1] = 1;
  EXPECT_EQ(f::DeclareWar(0, 1, 1), 0);  // allied
  SetWar(0, 2);
  EXPECT_EQ(f::DeclareWar(0, 2, 1), 0);  // already at war
  d::NationTable[15].playerControl = -1;
  EXPECT_EQ(f::DeclareWar(0, 15, 1), 0);
  d::NationTable[15].playerControl = 0;
  // One point below the price is refused; adding the point back leaves exactly the price.
  d::StockTable[0].pp = f::ComputeDiplomacyCost(0, 15, 1) - 1;
  EXPECT_EQ(f::DeclareWar(0, 15, 1), 0);
  d::StockTable[0].pp += 1;
  // Mode 2 records without paying or applying, and only once.
  EXPECT_EQ(f::DeclareWar(0, 15, 2), 1);
  EXPECT_EQ(d::SideTable[15].member, 0);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].diplomacyKind, 2);
  EXPECT_EQ(f::DeclareWar(0, 15, 2), 0);
}

TEST_F(DiplomacyTest, AHostedExecutionSendsTheWarToThePeers) {
  std::vector<std::vector<float>> sent;
  d::TurnHandOverServices services;
  // Keeps the message type and four of the ten values: instigator, target, value 3 and, in value
  // 4, the phase. Value 2 is not compared.
  services.sendGameAction = [&](int32_t, int32_t type, const float (&v)[10]) {
    sent.push_back({static_cast<float>(type), v[0], v[1], v[3], v[4]});
  };
  d::SetTurnHandOverServices(services);
  d::NetworkGame = 1;
  d::NetworkHost = 1;
  d::PhaseCode = 56;
  ASSERT_EQ(f::DeclareWar(0, 15, 0), 1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (std::vector<float>{119.0f, 0.0f, 15.0f, 2.0f, 56.0f}));
  d::PhaseCode = 10;
  // An order given in the politics phase sends nothing, so the count stays at one.
  f::DeclareWar(0, 4, 1);
  EXPECT_EQ(sent.size(), 1u);
  // The handler holds a reference to the local list, so it must be gone before the test returns.
  d::SetTurnHandOverServices({});
}

TEST_F(DiplomacyTest, RelationsOfTheMonth) {
  // Two Axis majors of the same tendency: allied while at war with the same Allied majors.
  SetWar(0, 2);
  SetWar(1, 2);
  EXPECT_EQ(f::ComputeRelation(0, 1), 1);
  // With nation 1 at peace with major 2 the two no longer share their enemies, and the alliance
  // lapses.
  d::RelationTable[1][2] = d::RelationTable[2][1] = 0;
  EXPECT_EQ(f::ComputeRelation(0, 1), 0);
  EXPECT_EQ(f::ComputeRelation(3, 3), 1);
  // A war between equal tendencies ends; otherwise it becomes mutual.
  d::RelationTable[0][1] = 2;
  EXPECT_EQ(f::ComputeRelation(0, 1), 0);
  // The war is entered in one direction only; computing the relation from 3 to 0 must also write
  // the missing entry from 0 to 3.
  d::RelationTable[3][0] = 2;
  d::RelationTable[0][3] = 0;
  EXPECT_EQ(f::ComputeRelation(3, 0), 2);
  EXPECT_EQ(d::RelationTable[0][3], 2);
  EXPECT_EQ(f::ComputeRelation(0, 4), 0);  // different sides
}

TEST_F(DiplomacyTest, UndoingInfluenceRefundsOnlyAndAWarUndoRevertsItsJoin) {
  const int32_t pp = d::StockTable[0].pp;
  ASSERT_EQ(f::BuyInfluence(0, 15, 1, 2), 1);
  const int32_t cost = d::NationOrderTable[0].politics[0].costPP;
  f::UndoPoliticsOrder(0, 0);
  EXPECT_EQ(d::StockTable[0].pp, pp);
  EXPECT_EQ(d::SelectionState.reportValueC, 100000);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].targetNation, -1);
  // The undo clears the order number and the target but leaves the strength, so a free slot is
  // known by its number 0 and not by empty fields.
  EXPECT_EQ(d::NationOrderTable[0].politics[0].strength, 2);
  (void)cost;

  // A home province of 15 held by major 2 with 2's stack on the map: influence
  // undo must not touch it.
  MakeProvince(32, 2);
  d::ProvinceTable[32].nationality = 15;
  PutStack(32, 0, 3, 2, 0, 4);
  ASSERT_EQ(f::BuyInfluence(0, 15, 1, 1), 1);
  f::UndoPoliticsOrder(0, 0);
  EXPECT_EQ(d::ProvinceTable[32].control, 2);
  EXPECT_EQ(d::UnitSlotTable[32][0][3].nation, 2);
  EXPECT_GT(d::UnitSlotTable[32][0][3].markerObject, 0);

  // War: the minor joined the Allies; the undo gives it back its provinces, its side and its control.
  ASSERT_EQ(f::DeclareWar(0, 15, 1), 1);
  EXPECT_EQ(d::ProvinceTable[30].control, 3);
  // Read before the undo, because nation 15's stack got its objects only when major 3 took it
  // over. The check that the number is above 0 keeps the comparison from passing as 0 equal to 0.
  const int32_t marker = d::UnitSlotTable[30][0][0].markerObject;
  f::UndoPoliticsOrder(0, 0);
  EXPECT_EQ(d::StockTable[0].pp, pp);
  EXPECT_EQ(d::SelectionState.reportValueC, 100000);  // a war refunds the stock only
  EXPECT_EQ(d::SideTable[15].member, 0);
  EXPECT_EQ(d::NationTable[15].playerControl, 0);
  EXPECT_EQ(d::ProvinceTable[30].control, 15);
  // Province 32 was major 2's before the war, yet it goes to 15: the revert follows the
  // nationality and not a remembered holder. That is why undoing influence must not run it.
  EXPECT_EQ(d::ProvinceTable[32].control, 15);
  EXPECT_EQ(d::CityTable[8].control, 15);
  EXPECT_EQ(d::UnitSlotTable[30][0][0].nation, 15);
  EXPECT_EQ(d::UnitSlotTable[30][0][0].markerObject, marker);  // kept its objects
  EXPECT_GT(marker, 0);
}

TEST_F(DiplomacyTest, RevertSideJoinStripsTheStacksOfTheirObjects) {
  MakeProvince(32, 2);
  d::ProvinceTable[32].nationality = 15;
  PutStack(32, 1, 0, 2, 0, 4);
  d::SideTable[15].member = 2;
  // Called alone, without an order to undo. The stack on side 1, slot 0 has marker 2000 + 32 * 40
  // + 16 = 3296, which must be gone from the scene as well as from the slot.
  f::RevertSideJoin(15);
  EXPECT_EQ(d::ProvinceTable[32].control, 15);
  EXPECT_EQ(d::UnitSlotTable[32][1][0].nation, 15);
  EXPECT_EQ(d::UnitSlotTable[32][1][0].markerObject, 0);
  EXPECT_FALSE(d::CurrentMapScene().ObjectExists(2000 + 32 * 40 + 16));
  EXPECT_EQ(d::SideTable[15].member, 0);
}

TEST_F(DiplomacyTest, CancelOrderByNumberUndoesEachKindInItsPhase) {
  // CancelOrderByNumber reaches the rules through these handlers, so they are set before the first
  // cancel.
  d::SetOrderUndoHandlers(f::OrderRuleUndoHandlers());
  const int32_t pp = d::StockTable[0].pp;
  d::PhaseCode = 10;
  ASSERT_EQ(f::BuyInfluence(0, 15, 1, 1), 1);
  // A budget of 50 shows that the refund is added to what is there and does not restore an earlier
  // value. Cancelling number 1 again finds no order and returns 0.
  d::SelectionState.reportValueC = 50;
  const int32_t cost = d::NationOrderTable[0].politics[0].costPP;
  EXPECT_EQ(d::CancelOrderByNumber(0, 1), 1);
  EXPECT_EQ(d::StockTable[0].pp, pp);
  EXPECT_EQ(d::SelectionState.reportValueC, 50 + cost);
  EXPECT_EQ(d::NationOrderTable[0].politics[0].orderNumber, 0);
  EXPECT_EQ(d::CancelOrderByNumber(0, 1), 0);
}

}  // namespace
