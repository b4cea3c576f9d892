// The land battle choice, the moves into a battle and the battle box.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "flow_test_support.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/land_battle.h"

namespace {

using namespace game::data;
using namespace game::flow;

class LandBattleTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);  // the table cleaner keeps the stacks
    ResetAllOrders();
    ResetExecutionState();
    LandBattle = LandBattleFlags{};
    NetworkGame = NetworkHost = 0;
    SinglePlayerGame = 1;
    ComputerOnlyGame = 0;
    PhaseCode = 51;
    for (int32_t n = 0; n < kMajorCount; ++n) {
      NationTable[n].playerControl = 0;
      SideTable[n].member = n < 5 ? 1 : 2;
      for (int32_t m = 0; m < kMajorCount; ++m)
        RelationTable[n][m] = n == m ? 1 : ((n < 5) == (m < 5) ? 1 : 2);
    }
    // Type 1: infantry (land), strike range 2.
    UnitTypeTable[1].unitClass = 1;
    UnitTypeTable[1].strikeRange = 2;
    UnitTypeTable[1].movementPoints = 1;
    for (int32_t p : {10, 11, 20, 21}) {
      ProvinceTable[p].markerObject = 500 + p;
      ProvinceTable[p].terrain = 2;
    }
    ProvinceTable[10].control = 1;
    ProvinceTable[11].control = 6;  // target of nation 1
    ProvinceTable[20].control = 7;
    ProvinceTable[21].control = 2;  // target of nation 7

    UnitEntries u;
    u.moveStackAlongPath = [this](int32_t nation, int32_t from, int32_t, int32_t, int32_t count, int32_t to, auto...) {
      log.push_back("move " + std::to_string(nation) + " " + std::to_string(from) + ">" + std::to_string(to) + " x" +
                    std::to_string(count));
      return movesSucceed ? 1 : 0;
    };
    u.beginProvinceBattle = [this](int32_t p) { log.push_back("battle " + std::to_string(p)); };
    u.focusCameraOnBattle = [this](int32_t p) { log.push_back("camera " + std::to_string(p)); };
    SetUnitEntries(u);
    SetTurnEntries(BoxEntries());
  }
  // The map's battle box stands in: the click's x names the button it is on
  // (kOnCalculate, kOnFirstPerson; kOffButtons none).
  static constexpr int32_t kOffButtons = 0, kOnCalculate = 1, kOnFirstPerson = 2;
  static TurnEntries BoxEntries() {
    TurnEntries t;
    t.battleBoxButtonAt = [](int32_t x, int32_t) { return x; };
    return t;
  }
  static void Stack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t count = 2) {
    UnitSlot& s = UnitSlotTable[p][side][slot];
    s.nation = nation;
    s.unitType = 1;
    s.numbers = count;
    s.freeNumbers = count;
    s.markerObject = 3000 + p * 32 + side * 16 + slot;
    s.carriedBy = -1;
  }
  static void Offensive(int32_t nation, int32_t from, int32_t target, int32_t cost, int32_t moveIndex = 0) {
    NationOrderTable[nation].offensives[0] = {target, cost, 1};
    MoveOrder& m = NationOrderTable[nation].moves[moveIndex];
    m = MoveOrder{};
    m.fromProvince = from;
    m.fromSlot = 0;
    m.fromCarrierSlot = -1;
    m.toProvince = target;
    m.toSide = 1;
    m.toSlot = 0;
    m.toCarrierSlot = -1;
    m.count = 2;
    m.moveDone = 1;
    m.orderNumber = 1;
  }
  void Step(int times) {
    for (int i = 0; i < times; ++i) RunExecutionPhase();
  }
  // Steps as the HUD does: not while the battle box is open.
  void StepUntilBoxOrBattle() {
    for (int i = 0; i < 30 && WindowMode != kLandBattleWindowMode && OrderExecutionState.BattleSubState == 0 &&
                    PhaseCode == 51;
         ++i)
      RunExecutionPhase();
  }
  bool Logged(const std::string& s) const {
    for (const auto& l : log)
      if (l == s) return true;
    return false;
  }
  bool movesSucceed = true;
};

TEST_F(LandBattleTest, AnUnpaidOffensiveDropsWithItsMoves) {
  Stack(10, 0, 0, 1);
  Offensive(1, 10, 11, 200);
  StockTable[1].pp = 150;
  Step(1);
  EXPECT_EQ(PhaseCode, 52);
  EXPECT_EQ(NationOrderTable[1].offensives[0].orderNumber, 0);
  EXPECT_EQ(NationOrderTable[1].moves[0].orderNumber, 0);
  EXPECT_EQ(StockTable[1].pp, 150);
  EXPECT_TRUE(log.empty());
}

TEST_F(LandBattleTest, AnOffensiveWhoseStacksCannotMoveIsRefunded) {
  Stack(10, 0, 0, 1);
  Offensive(1, 10, 11, 200);
  StockTable[1].pp = 300;
  movesSucceed = false;
  Step(1);
  EXPECT_EQ(StockTable[1].pp, 300);
  EXPECT_EQ(OrderExecutionState.battleProvince, -1);
  EXPECT_EQ(NationOrderTable[1].moves[0].orderNumber, 0);
  EXPECT_FALSE(Logged("battle 11"));
  Step(1);
  EXPECT_EQ(PhaseCode, 52);
}

// An offensive is fought by land units: one carried by aircraft alone (or
// ships) is dropped when it comes up, its moves used up and its PP not
// taken (the order entry's payment was only shown), and no battle is
// fought; land units, alone or with aircraft, fight it and pay for it, the
// land units marching in first.
TEST_F(LandBattleTest, OnlyAnOffensiveWithLandUnitsIsFoughtAndPaid) {
  struct Case {
    const char* name;
    std::vector<int32_t> types;  // the stacks sent, one from each of provinces 10, 12, ...
    bool fought;
    const char* firstMove;
  };
  const Case cases[] = {
      {"land stack", {1}, true, "move 1 10>11 x2"},
      {"fighters alone", {2}, false, ""},
      {"a battleship alone", {3}, false, ""},
      {"fighters and a land stack", {2, 1}, true, "move 1 12>11 x2"},
  };
  UnitTypeTable[2].unitClass = 30;  // fighters
  UnitTypeTable[2].strikeRange = 4;
  UnitTypeTable[3].unitClass = 51;  // battleship
  UnitTypeTable[3].strikeRange = 3;
  for (const Case& c : cases) {
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
    ResetAllOrders();
    ResetExecutionState();
    LandBattle = LandBattleFlags{};
    log.clear();
    PhaseCode = 51;
    WindowMode = 0;
    for (size_t i = 0; i < c.types.size(); ++i) {
      const int32_t from = 10 + 2 * static_cast<int32_t>(i);
      ProvinceTable[from].markerObject = 500 + from;
      ProvinceTable[from].terrain = 2;
      ProvinceTable[from].control = 1;
      Stack(from, 0, 0, 1);
      UnitSlotTable[from][0][0].unitType = c.types[i];
      Offensive(1, from, 11, 50, static_cast<int32_t>(i));
    }
    StockTable[1].pp = 60;
    StepUntilBoxOrBattle();
    EXPECT_EQ(Logged("battle 11"), c.fought) << c.name;
    EXPECT_EQ(StockTable[1].pp, c.fought ? 10 : 60) << c.name;
    EXPECT_EQ(NationOrderTable[1].offensives[0].orderNumber, 0) << c.name;
    if (c.fought) {
      ASSERT_FALSE(log.empty()) << c.name;
      EXPECT_EQ(log.front(), c.firstMove) << c.name;
      EXPECT_EQ(log.size(), c.types.size() + 1) << c.name;  // every stack moved in, then the battle
    } else {
      EXPECT_TRUE(log.empty()) << c.name;
      EXPECT_EQ(PhaseCode, 52) << c.name;
      for (const MoveOrder& m : NationOrderTable[1].moves) EXPECT_LE(m.orderNumber, 0) << c.name;
    }
  }
}

TEST_F(LandBattleTest, ComputerNationsFightWithoutABox) {
  Stack(10, 0, 0, 1);
  Offensive(1, 10, 11, 50);
  StockTable[1].pp = 60;
  Step(1);  // the move in
  EXPECT_TRUE(Logged("move 1 10>11 x2"));
  EXPECT_EQ(OrderExecutionState.movesStarted, 1);
  EXPECT_EQ(StockTable[1].pp, 10);
  EXPECT_EQ(OrderExecutionState.attackerNation, 1);
  EXPECT_EQ(OrderExecutionState.defenderNation, 6);
  StepUntilBoxOrBattle();  // reinforcement passes find nobody, then the battle
  EXPECT_TRUE(Logged("battle 11"));
  EXPECT_EQ(OrderExecutionState.BattleSubState, 2);
  EXPECT_EQ(OrderExecutionState.attackerChoice, -1);

  // With computer players only the box opens all the same.
  log.clear();
  ResetAllOrders();
  ResetExecutionState();
  LandBattle = LandBattleFlags{};
  PhaseCode = 51;
  WindowMode = 0;
  ComputerOnlyGame = 1;
  Offensive(1, 10, 11, 50);
  StockTable[1].pp = 60;
  StepUntilBoxOrBattle();
  EXPECT_FALSE(Logged("battle 11"));
  EXPECT_TRUE(Logged("camera 11"));
  EXPECT_EQ(WindowMode, kLandBattleWindowMode);
  EXPECT_EQ(OrderExecutionState.attackerChoice, 0);
  EXPECT_EQ(OrderWindowFlag, 0);
  // A click on the calculate button starts it.
  HandleBattleBoxClick(kOnCalculate, 0, 1);
  EXPECT_TRUE(Logged("battle 11"));
  EXPECT_EQ(OrderExecutionState.BattleSubState, 2);
  ComputerOnlyGame = 0;
}

TEST_F(LandBattleTest, ContactBattlesComeFirstInProvinceOrder) {
  Stack(10, 0, 0, 1);
  Offensive(1, 10, 11, 50);
  StockTable[1].pp = 60;
  Stack(21, 0, 0, 2);
  Stack(21, 1, 0, 7);
  Stack(20, 0, 0, 6);
  Stack(20, 1, 0, 3);
  Step(1);
  EXPECT_EQ(OrderExecutionState.battleProvince, 20);
  EXPECT_EQ(OrderExecutionState.attackerNation, 3);
  EXPECT_EQ(OrderExecutionState.BattleSubState, 2);
  EXPECT_TRUE(Logged("battle 20"));
  EXPECT_FALSE(Logged("move 1 10>11 x2"));
  EXPECT_EQ(StockTable[1].pp, 60);  // the offensive waits
}

TEST_F(LandBattleTest, TheBattleBoxWaitsForAHumanClickOnItsButton) {
  NationTable[6].playerControl = 1;
  Stack(10, 0, 0, 1);
  Offensive(1, 10, 11, 50);
  StockTable[1].pp = 60;
  TurnEntries t = BoxEntries();
  std::vector<int32_t> sounds;
  t.playUiSound = [&](int32_t s) { sounds.push_back(s); };
  SetTurnEntries(t);
  WindowMode = 0;
  StepUntilBoxOrBattle();
  ASSERT_EQ(WindowMode, kLandBattleWindowMode);
  struct Click {
    int32_t button, nation;
    bool starts;
  };
  const Click clicks[] = {
      {kOffButtons, 6, false},   // beside the buttons
      {kOnCalculate, 6, true},
  };
  for (const Click& c : clicks) {
    HandleBattleBoxClick(c.button, 0, c.nation);
    EXPECT_EQ(Logged("battle 11"), c.starts) << c.button << ", nation " << c.nation;
  }
  EXPECT_EQ(OrderExecutionState.defenderChoice, 3);
  EXPECT_EQ(sounds, std::vector<int32_t>{10});
}

// With the options' first-person switch on and a human side, the land box
// has two buttons: CALCULATE raised above its usual row and FIRST PERSON
// below it; the second starts the first-person battle of the province.
TEST_F(LandBattleTest, TheFirstPersonButtonStartsTheFirstPersonBattle) {
  struct Case {
    const char* what;
    int32_t switchOff;  // FirstPersonBattles
    int32_t human;      // the human nation, -1 none
    int32_t button;     // the button the click is on
    int32_t choice;     // the defender's answer, 0 none
  };
  const Case cases[] = {
      {"switch off: calculate", 1, 6, kOnCalculate, 3},
      {"switch off: no first-person battle", 1, 6, kOnFirstPerson, 0},
      {"switch on: calculate", 0, 6, kOnCalculate, 3},
      {"switch on: first person", 0, 6, kOnFirstPerson, 2},
      {"switch on: beside the buttons", 0, 6, kOffButtons, 0},
      {"switch on, no human side: calculate", 0, -1, kOnCalculate, 3},
      {"switch on, no human side: no first-person battle", 0, -1, kOnFirstPerson, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetExecutionState();
    LandBattle = LandBattleFlags{};
    log.clear();
    FirstPersonBattles = c.switchOff;
    for (int32_t n = 0; n < kMajorCount; ++n) NationTable[n].playerControl = n == c.human ? 1 : 0;
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
    ResetAllOrders();
    Stack(10, 0, 0, 1);
    Offensive(1, 10, 11, 50);
    StockTable[1].pp = 60;
    std::vector<std::string> started;
    BattleEntries b;
    b.startBattle = [&](int32_t p, int32_t a, int32_t d, int32_t) {
      started.push_back(std::to_string(p) + " " + std::to_string(a) + " " + std::to_string(d));
    };
    SetBattleEntries(b);
    SetTurnEntries(BoxEntries());
    WindowMode = 0;
    // Without a human side the box opens in a game of computer players only.
    ComputerOnlyGame = c.human < 0 ? 1 : 0;
    StepUntilBoxOrBattle();
    ASSERT_EQ(WindowMode, kLandBattleWindowMode);
    EXPECT_EQ(FirstPersonBattleOffered(), c.switchOff == 0 && c.human >= 0);
    HandleBattleBoxClick(c.button, 0, 6);
    EXPECT_EQ(OrderExecutionState.defenderChoice, c.choice);
    EXPECT_EQ(started, c.choice == 2 ? std::vector<std::string>{"11 1 6"} : std::vector<std::string>{});
    EXPECT_EQ(Logged("battle 11"), c.choice == 3);
  }
  FirstPersonBattles = 1;
  ComputerOnlyGame = 0;
}

// The sea and air boxes never offer the first-person battle.
TEST_F(LandBattleTest, OnlyTheLandBoxOffersTheFirstPersonBattle) {
  FirstPersonBattles = 0;
  OrderExecutionState.attackerNation = 1;
  OrderExecutionState.defenderNation = 6;
  NationTable[6].playerControl = 1;
  for (int32_t mode : {10001, 10002, 10003, 0}) {
    WindowMode = mode;
    EXPECT_EQ(FirstPersonBattleOffered(), mode == 10001) << mode;
  }
  FirstPersonBattles = 1;
}

// The dispatcher may be called again while the box is open (a network host
// waiting for the other side's answer): the box stays as it is, with the
// answers given, and the battle starts once both sides answered.
TEST_F(LandBattleTest, AnOpenBattleBoxIsNotOpenedAgain) {
  NationTable[1].playerControl = 1;
  NationTable[6].playerControl = 1;
  SinglePlayerGame = 0;
  Stack(10, 0, 0, 1);
  Offensive(1, 10, 11, 50);
  StockTable[1].pp = 60;
  WindowMode = 0;
  StepUntilBoxOrBattle();
  ASSERT_EQ(WindowMode, kLandBattleWindowMode);
  HandleBattleBoxClick(kOnCalculate, 0, 1);  // the attacker answers; the defender has not
  ASSERT_EQ(OrderExecutionState.attackerChoice, 3);
  ASSERT_FALSE(Logged("battle 11"));
  log.clear();
  Step(5);
  EXPECT_EQ(WindowMode, kLandBattleWindowMode);
  EXPECT_EQ(OrderExecutionState.battleProvince, 11);
  EXPECT_EQ(OrderExecutionState.attackerChoice, 3);
  EXPECT_EQ(OrderExecutionState.defenderChoice, 0);
  EXPECT_FALSE(Logged("camera 11"));  // not turned to the battle again
  EXPECT_EQ(PhaseCode, 51);
  HandleBattleBoxClick(kOnCalculate, 0, 6);
  EXPECT_TRUE(Logged("battle 11"));
  EXPECT_EQ(OrderExecutionState.BattleSubState, 2);
  // The next battle gets its own box.
  EXPECT_EQ(LandBattle.boxShown, 1);
  OrderExecutionState.BattleSubState = 0;
  OrderExecutionState.battleProvince = -1;
  NationOrderTable[7].offensives[0] = {21, 10, 1};
  Stack(20, 0, 0, 7);
  Offensive(7, 20, 21, 10);
  StockTable[7].pp = 60;
  NationTable[2].playerControl = 1;
  WindowMode = 0;
  log.clear();
  StepUntilBoxOrBattle();
  EXPECT_EQ(OrderExecutionState.battleProvince, 21);
  EXPECT_EQ(WindowMode, kLandBattleWindowMode);
  EXPECT_TRUE(Logged("camera 21"));
}

TEST_F(LandBattleTest, AFirstPersonChoiceStartsTheFirstPersonBattle) {
  OrderExecutionState.battleProvince = 11;
  OrderExecutionState.attackerNation = 1;
  OrderExecutionState.defenderNation = 6;
  std::vector<std::string> started;
  BattleEntries b;
  b.startBattle = [&](int32_t p, int32_t a, int32_t d, int32_t f) {
    started.push_back(std::to_string(p) + " " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(f));
  };
  SetBattleEntries(b);
  OrderExecutionState.attackerChoice = 1;
  OrderExecutionState.defenderChoice = 2;
  StartPendingBattle(1);
  EXPECT_TRUE(started.empty());  // a side waits
  OrderExecutionState.attackerChoice = 3;
  StartPendingBattle(1);
  EXPECT_EQ(started, std::vector<std::string>{"11 1 6 0"});
  EXPECT_FALSE(Logged("battle 11"));
}

TEST_F(LandBattleTest, CancelOffensiveDropsTheMovesIntoItsProvince) {
  Offensive(4, 10, 11, 50);
  MoveOrder& other = NationOrderTable[4].moves[1];
  other = NationOrderTable[4].moves[0];
  other.toProvince = 12;
  CancelOffensive(4, 0);
  EXPECT_EQ(NationOrderTable[4].offensives[0].province, -1);
  EXPECT_EQ(NationOrderTable[4].moves[0].orderNumber, 0);
  EXPECT_EQ(NationOrderTable[4].moves[0].toProvince, -1);
  EXPECT_EQ(other.orderNumber, 1);
  CancelOffensive(10, 0);  // out of range: nothing
  CancelOffensive(4, 3);
}

TEST_F(LandBattleTest, AnOffensiveAgainstAFriendOrWithoutSupportIsCancelled) {
  Stack(10, 0, 0, 1);
  Offensive(1, 10, 21, 50);  // nation 2 is an ally
  Stack(20, 0, 0, 7);
  Offensive(7, 20, 21, 50);
  StockTable[1].pp = StockTable[7].pp = 100;
  TurnEntries t;
  t.hasSupportingNeighbour = [](int32_t, int32_t) { return false; };
  SetTurnEntries(t);
  Step(1);
  EXPECT_EQ(PhaseCode, 52);
  EXPECT_EQ(NationOrderTable[1].offensives[0].orderNumber, 0);
  EXPECT_EQ(NationOrderTable[7].offensives[0].orderNumber, 0);
  EXPECT_EQ(StockTable[7].pp, 100);
}

}  // namespace
