// Order clicks on map objects and the move source.
#include "tests/game/map/input/input_fixture.h"

using namespace game::data;
using namespace game::map;

namespace inputtest {
namespace {

// Each test starts in phase 8 as nation 0, with two own stacks in province 10 and a foreign one in
// province 11. Clicks go straight to the order handlers with province, side and slot already
// resolved, so no object picking takes part. The outcome is read from the global selection, the
// slots' marked flags and the service calls that the base fixture records.
class OrderClickTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    PhaseCode = 8;
    PlayerNation = 0;
    Stack(10, 0, 2, 0, 6, 5, 900);    // own: 6 units, 5 may move
    Stack(10, 0, 3, 0, 2, 2, 910);    // own
    Stack(11, 1, 0, 3, 4, 4, 920);    // another nation's, in province 11
  }
  // The handler takes the object first, while these helpers put the place first. The last argument
  // is the button: 1 for left, 2 for right. A double click is passed as -1 and has no helper.
  uint8_t Left(int32_t p, int32_t s, int32_t k, int32_t object) { return HandleOrderObjectClick(object, p, s, k, 1); }
  uint8_t Right(int32_t p, int32_t s, int32_t k, int32_t object) { return HandleOrderObjectClick(object, p, s, k, 2); }
  // A reference to the live global, so every read after a click sees the new state.
  const SelectionStateRecord& sel = SelectionState;
};

// The count rises by one per click and stops at the 5 units that may move, not at the 6 in the
// stack. The sixth click is still accepted and returns 1.
TEST_F(OrderClickTest, LeftClicksChooseOneUnitMore) {
  std::vector<int32_t> counts;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Left(10, 0, 2, 901), 1);
    counts.push_back(sel.dialogAmount);
    // A left click marks the slot only when every movable unit is chosen, so counts 1 to 4 leave
    // the flag at 0.
    EXPECT_EQ(UnitSlotTable[10][0][2].marked, sel.dialogAmount == 5 ? 1 : 0);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3, 4, 5, 5}));
  EXPECT_EQ(sel.dialogProvince, 10);
  EXPECT_EQ(sel.dialogCity, 0);
  EXPECT_EQ(sel.dialogBuilding, 2);
  // The sixth click, which adds no unit, still reports the stack to the service.
  EXPECT_EQ(Calls("selectUnitSlot").size(), 6u);
  EXPECT_EQ(Calls("selectUnitSlot")[0], (Call{"selectUnitSlot", {10, 0, 2}}));
}

// From the 1 of the plain click the count goes to 3 and then 5. Another two would make 7, so it is
// held at the 5 movable units.
TEST_F(OrderClickTest, DoubleClickAddsTwo) {
  Left(10, 0, 2, 901);
  EXPECT_EQ(HandleOrderObjectClick(901, 10, 0, 2, -1), 1);
  EXPECT_EQ(sel.dialogAmount, 3);
  HandleOrderObjectClick(901, 10, 0, 2, -1);
  EXPECT_EQ(sel.dialogAmount, 5);
  HandleOrderObjectClick(901, 10, 0, 2, -1);
  EXPECT_EQ(sel.dialogAmount, 5);
}

// The first right click takes all 6 units, and each later one on the same stack gives one back.
// Left clicks count up with a cap of 5, so the two buttons have different upper limits.
TEST_F(OrderClickTest, RightClicksTakeTheStackThenOneLess) {
  EXPECT_EQ(Right(10, 0, 2, 900), 1);
  EXPECT_EQ(sel.dialogAmount, 6);  // every unit, also those that may no longer move
  EXPECT_EQ(UnitSlotTable[10][0][2].marked, 1);
  std::vector<int32_t> counts;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Right(10, 0, 2, 900), 1);
    counts.push_back(sel.dialogAmount);
  }
  EXPECT_EQ(counts, (std::vector<int32_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(UnitSlotTable[10][0][2].marked, 0);
  // One less than 1 leaves no units, so the whole choice is dropped: the handler returns 0 and the
  // selection fields go to -1.
  EXPECT_EQ(Right(10, 0, 2, 900), 0);
  EXPECT_EQ(sel.dialogProvince, -1);
  EXPECT_EQ(sel.dialogAmount, -1);
  // A right click on the source stack itself changes the count and must not be taken as a move
  // order.
  EXPECT_TRUE(Calls("moveStackAlongPath").empty());
}

// A left click on a different own stack does not add to the old count of 6 but starts again at 1.
// Only the former source loses its mark, so the reset must not sweep the whole slot table.
TEST_F(OrderClickTest, AnotherStackBecomesTheSourceAndTheOldOneIsCleared) {
  Right(10, 0, 2, 900);
  UnitSlotTable[20][0][0].marked = 1;  // a stack of another choice, left alone
  Left(10, 0, 3, 911);
  EXPECT_EQ(sel.dialogBuilding, 3);
  EXPECT_EQ(sel.dialogAmount, 1);
  EXPECT_EQ(UnitSlotTable[10][0][2].marked, 0);
  EXPECT_EQ(UnitSlotTable[20][0][0].marked, 1);
}

TEST_F(OrderClickTest, ForeignStackClearsTheChoice) {
  Left(10, 0, 2, 901);
  // Set by hand, because one chosen unit out of 5 would not mark the slot and the clearing below
  // would prove nothing.
  UnitSlotTable[10][0][2].marked = 1;
  EXPECT_EQ(Left(11, 1, 0, 921), 0);
  EXPECT_EQ(sel.dialogProvince, -1);
  EXPECT_EQ(sel.dialogAmount, -1);
  EXPECT_EQ(UnitSlotTable[10][0][2].marked, 0);
  // A stack that cannot move, or is not active, does the same.
  Left(10, 0, 2, 901);
  // This is the player's own stack, so the inactive flag alone causes the refusal. The earlier
  // choice of slot 2 is lost as well.
  UnitSlotTable[10][0][3].active = 0;
  EXPECT_EQ(Left(10, 0, 3, 911), 0);
  EXPECT_EQ(sel.dialogProvince, -1);
}

// The box needs four things at once: an attack phase, a chosen target, an own stack and an
// inactive slot. The last four cases each take one of them away and expect silence.
TEST_F(OrderClickTest, DimmedStackOutOfReachOfTheTargetSaysWhy) {
  struct Case {
    const char* name;
    int32_t phase, target, province, slot, object;
    bool active;
    bool box;
  };
  const Case cases[] = {
      {"support offensive, dimmed own stack", 2, 11, 10, 3, 911, false, true},
      {"offensive with its target", 1, 11, 10, 3, 911, false, true},
      {"air and sea attack", 7, 11, 10, 3, 911, false, true},
      {"stack in reach", 2, 11, 10, 3, 911, true, false},
      {"no target chosen", 2, -1, 10, 3, 911, false, false},
      {"another nation's stack", 2, 11, 11, 0, 921, false, false},
      {"movement phase", 8, 11, 10, 3, 911, false, false},
  };
  // The umlaut is written as a single byte, as the game's texts are compared byte by byte. The
  // escape ends at the following n because that is not a hex digit.
  const char* texts[] = {"These units cannot reach the target !",
                         "Diese Einheiten k\xF6nnen das Ziel nicht erreichen !"};
  for (int32_t language : {0, 1}) {
    for (const Case& c : cases) {
      Language = language;
      // Window and text are globals, so a box opened by the previous case would otherwise be taken
      // for this one's.
      WindowMode = 0;
      InfoBoxText = {};
      PhaseCode = c.phase;
      SelectionState.selectedProvince = c.target;
      // The target is put into both the selection and the offensive's own record, since phase 1
      // lets stacks be chosen only after that record has a province. One setup then serves all
      // phases.
      NationOrderTable[0].offensives[0].province = c.target;
      OffensiveIndex = 0;
      UnitSlotTable[10][0][3].active = c.active ? 1 : 0;
      // The foreign stack is dimmed too, so its missing box comes from the owner and not from it
      // being active.
      UnitSlotTable[11][1][0].active = 0;
      // The side follows from the slot in this table: slot 0 stands for the stack on side 1 of
      // province 11, slot 3 for the own one on side 0 of province 10.
      const uint8_t chosen = Left(c.province, c.slot == 0 ? 1 : 0, c.slot, c.object);
      EXPECT_EQ(chosen, c.active ? 1 : 0) << c.name;
      EXPECT_EQ(WindowMode, c.box ? 103 : 0) << c.name << " " << language;
      if (c.box) {
        EXPECT_STREQ(InfoBoxText.lines[0], texts[language]) << c.name;
        EXPECT_STREQ(InfoBoxText.buttonOne, "OK");
        EXPECT_STREQ(InfoBoxText.buttonTwo, "");
      }
      // Refused or not, nothing is chosen but a stack in reach.
      EXPECT_EQ(sel.dialogProvince, c.active ? 10 : -1) << c.name;
      // The case in reach leaves a chosen source, which would make the next case's check for -1
      // fail.
      ClearMoveSource(10, 0, 3);
    }
  }
  // The language is global state, so it is put back to the value that gives the English texts.
  Language = 0;
}

// Here the click reaches the mover and the mover refuses. The handler then explains the refusal in
// an attack phase, unless the mover has already opened a window, and stays silent in the movement
// phase.
TEST_F(OrderClickTest, ARefusedMoveTowardTheTargetSaysWhy) {
  struct Case {
    const char* name;
    int32_t phase;
    int32_t windowAfterMove;  // a box the mover opened itself (unit limit, oil)
    bool box;
  };
  const Case cases[] = {
      {"support offensive", 3, 0, true},
      {"air and sea attack", 7, 0, true},
      {"the mover's own box", 3, 101, false},
      {"movement phase", 8, 0, false},
  };
  moveOk = 0;
  int32_t windowAfterMove = 0;
  MapInputServices services = InputServices();
  // The recording mover is kept and called from a wrapper that first sets the window, as if the
  // mover had opened its own box. The value is captured by reference, so each case can change it
  // without installing the services again.
  auto mover = services.moveStackAlongPath;
  services.moveStackAlongPath = [&windowAfterMove, mover](int32_t n, int32_t p, int32_t sd, int32_t k, int32_t cnt,
                                                          int32_t t, int32_t ts, int32_t tk, uint8_t r,
                                                          uint8_t keep) -> uint8_t {
    WindowMode = windowAfterMove;
    return mover(n, p, sd, k, cnt, t, ts, tk, r, keep);
  };
  SetMapInputServices(services);
  for (const Case& c : cases) {
    calls.clear();
    WindowMode = 0;
    InfoBoxText = {};
    windowAfterMove = c.windowAfterMove;
    PhaseCode = c.phase;
    SelectionState.selectedProvince = 11;
    // Without a mark the movement phase would refuse before calling the mover, and the expected
    // single call would not happen.
    ProvinceTable[11].reachMark = 1;
    SetMoveSource(10, 0, 2, 2);
    EXPECT_EQ(HandleStackOrderClick(921, 11, 1, 0, 2), 0) << c.name;
    EXPECT_EQ(Calls("moveStackAlongPath").size(), 1u) << c.name;
    if (c.box) {
      EXPECT_EQ(WindowMode, 103) << c.name;
      EXPECT_STREQ(InfoBoxText.lines[0], "These units cannot reach the target !") << c.name;
    } else {
      // A window of 101 must survive instead of being replaced by 103, and 0 must stay 0 in the
      // movement phase.
      EXPECT_EQ(WindowMode, c.windowAfterMove) << c.name;
    }
    EXPECT_EQ(sel.dialogProvince, -1) << c.name;
  }
}

// In the movement phase a province the chosen stack cannot reach (no reach
// mark: a light tank's road is longer than a foot soldier's) refuses the move
// and says so; a marked one takes it.
TEST_F(OrderClickTest, AMoveToAnUnmarkedProvinceInTheMovementPhaseSaysWhy) {
  // The mover would accept, so any refusal here comes from the reach mark alone.
  moveOk = 1;
  for (int32_t mark : {0, 1}) {
    calls.clear();
    WindowMode = 0;
    InfoBoxText = {};
    PhaseCode = 8;
    ProvinceTable[11].reachMark = mark;
    SetMoveSource(10, 0, 2, 2);
    // The mark doubles as the expected result: 0 means refused without calling the mover, 1 means
    // moved by exactly one call.
    EXPECT_EQ(HandleStackOrderClick(921, 11, 1, 0, 2), mark) << mark;
    EXPECT_EQ(Calls("moveStackAlongPath").size(), mark ? 1u : 0u) << mark;
    if (mark) {
      EXPECT_EQ(WindowMode, 0);
    } else {
      EXPECT_EQ(WindowMode, 103);
      EXPECT_STREQ(InfoBoxText.lines[0], "These units cannot reach the target !");
    }
    // An unreachable province leaves the source chosen, so it is cleared by hand before the next
    // round.
    ClearMoveSource(10, 0, 2);
  }
}

// The month's execution fights an offensive with land units only: an
// offensive with nothing but aircraft or ships sent to it is dropped unpaid.
// The player is told when such a stack is sent into the own offensive's
// target while no land unit of the nation goes there (on its way, or
// arrived); a land stack, or any stack once land units go, is sent silently.
TEST_F(OrderClickTest, SendingOnlyAircraftOrShipsToAnOffensiveSaysItNeedsLandUnits) {
  enum Land { kNone, kOnItsWay, kArrived };
  struct Case {
    const char* name;
    int32_t phase;
    int32_t sentClass;  // unit class of the stack sent
    Land land;          // land units of the nation already sent to the target
    bool box;
  };
  // The box belongs to phase 1 alone: the same fighters are sent silently in phases 3 and 7. Tanks
  // count as land units just like infantry, whether their order is still pending or they already
  // stand in the target.
  const Case cases[] = {
      {"land stack in reach", 1, 1, kNone, false},
      {"fighters alone", 1, 30, kNone, true},
      {"a battleship alone", 1, 51, kNone, true},
      {"fighters after a land stack on its way", 1, 30, kOnItsWay, false},
      {"fighters after a land stack arrived", 1, 30, kArrived, false},
      {"fighters supporting an ally's offensive", 3, 30, kNone, false},
      {"fighters in the air and sea attacks", 7, 30, kNone, false},
  };
  UnitTypeTable[1].unitClass = 1;   // infantry
  UnitTypeTable[2].unitClass = 30;  // fighters
  UnitTypeTable[3].unitClass = 51;  // battleship
  UnitTypeTable[4].unitClass = 5;   // tanks
  const char* texts[] = {
      "Only land units carry an offensive: without them it is called off and its PP are given back !",
      "Nur Landeinheiten tragen eine Offensive: ohne sie wird sie abgesagt und ihre PP erstattet !"};
  for (int32_t language : {0, 1}) {
    for (const Case& c : cases) {
      Language = language;
      // Removes the pending move written by an earlier case, which would otherwise count as land
      // units on their way.
      ResetAllOrders();
      WindowMode = 0;
      InfoBoxText = {};
      PhaseCode = c.phase;
      SelectionState.selectedProvince = 11;
      // Maps the class to the type rows filled above: 1 gives row 1, 30 gives row 2 and 51 gives
      // row 3.
      UnitSlotTable[10][0][2].unitType = c.sentClass == 1 ? 1 : (c.sentClass == 30 ? 2 : 3);
      UnitSlotTable[10][0][3].unitType = 4;
      // Empties the slot that the arrived case fills, for the same reason as the order reset.
      UnitSlotTable[11][1][1] = {};
      // The order names slot 3, which holds the tanks, so the land class has to be found through
      // the source slot's unit type.
      if (c.land == kOnItsWay) {
        MoveOrder& m = NationOrderTable[0].moves[0];
        m.fromProvince = 10;
        m.fromSide = 0;
        m.fromSlot = 3;
        m.toProvince = 11;
        m.count = 2;
        m.orderNumber = 1;
      } else if (c.land == kArrived) {
        Stack(11, 1, 1, 0, 2, 0, 930).unitType = 4;
      }
      SetMoveSource(10, 0, 2, 3);
      // The result is 1 in every case: the box is a warning and does not hold the move back.
      EXPECT_EQ(HandleStackOrderClick(921, 11, 1, 0, 2), 1) << c.name;
      EXPECT_EQ(WindowMode, c.box ? 103 : 0) << c.name << " " << language;
      if (c.box) {
        // The box wraps the text into its lines.
        std::string said;
        // The lines are joined with nothing between them, so wrapping may not lose the space at a
        // break.
        for (const auto& line : InfoBoxText.lines) said += line;
        EXPECT_EQ(said, texts[language]) << c.name;
        EXPECT_STREQ(InfoBoxText.buttonOne, "OK");
      }
      ClearMoveSource(10, 0, 2);
    }
  }
  UnitSlotTable[11][1][1] = {};
  Language = 0;
}

// A right click on the target sends the whole chosen count. The recorded arguments are nation 0,
// source 10/0/2, 4 units, destination 11/1/0 and the two flags 1 and 0.
TEST_F(OrderClickTest, RightClickSendsToTheTargetInTheAttackPhases) {
  for (int32_t phase : {2, 7}) {
    calls.clear();
    PhaseCode = phase;
    SelectionState.selectedProvince = 11;
    SetMoveSource(10, 0, 2, 4);
    EXPECT_EQ(HandleStackOrderClick(921, 11, 1, 0, 2), 1) << phase;
    EXPECT_EQ(Calls("moveStackAlongPath"),
              (std::vector<Call>{{"moveStackAlongPath", {0, 10, 0, 2, 4, 11, 1, 0, 1, 0}}}))
        << phase;
    // Not the target: nothing moves, the choice stays.
    calls.clear();
    SelectionState.selectedProvince = 30;
    EXPECT_EQ(HandleStackOrderClick(921, 11, 1, 0, 2), 0);
    EXPECT_TRUE(Calls("moveStackAlongPath").empty());
    // The count still reads 4, so neither the accepted move before nor this ignored click has
    // cleared the source.
    EXPECT_EQ(sel.dialogAmount, 4);
  }
}

TEST_F(OrderClickTest, MovementPhaseSendsOnlyIntoReachableProvinces) {
  Left(10, 0, 2, 901);
  Left(10, 0, 2, 901);
  // Unreachable: nothing moves, the choice stays.
  EXPECT_EQ(Right(11, 1, 0, 920), 0);
  EXPECT_TRUE(Calls("moveStackAlongPath").empty());
  EXPECT_EQ(sel.dialogAmount, 2);
  // A province object of a reachable province: side -1.
  ProvinceTable[11].reachMark = 3;
  // A province object has no side or slot, and both -1 values reach the mover unchanged. The mark
  // of 3 shows that values other than 1 also count as reachable.
  EXPECT_EQ(Right(11, -1, -1, 8882), 1);
  EXPECT_EQ(Calls("moveStackAlongPath"),
            (std::vector<Call>{{"moveStackAlongPath", {0, 10, 0, 2, 2, 11, -1, -1, 1, 0}}}));
}

// Unlike a click on an unreachable province, which keeps the choice, a refusal by the mover itself
// drops the source and its mark.
TEST_F(OrderClickTest, RefusedMoveClearsTheSource) {
  moveOk = 0;
  ProvinceTable[11].reachMark = 3;
  Left(10, 0, 2, 901);
  UnitSlotTable[10][0][2].marked = 1;
  EXPECT_EQ(Right(11, 1, 0, 920), 0);
  EXPECT_EQ(sel.dialogProvince, -1);
  EXPECT_EQ(UnitSlotTable[10][0][2].marked, 0);
}

TEST_F(OrderClickTest, UnitObjectOfNoVisibleStackDoesNothing) {
  Left(10, 0, 2, 901);
  // Each place breaks one bound: provinces end at 159, sides at 1 and slots at 15, and -1 means
  // none. The handler must reject them before it indexes the slot table, and the earlier choice
  // stays.
  const struct {
    int32_t p, s, k;
  } places[] = {{-1, -1, -1}, {160, 0, 0}, {10, 2, 0}, {10, 0, 16}, {10, -1, 2}};
  for (const auto& at : places) {
    EXPECT_EQ(HandleOrderObjectClick(901, at.p, at.s, at.k, 1), 0);
    EXPECT_EQ(HandleOrderObjectClick(901, at.p, at.s, at.k, 2), 0);
  }
  EXPECT_EQ(sel.dialogAmount, 1);
  EXPECT_TRUE(Calls("moveStackAlongPath").empty());
}

TEST_F(OrderClickTest, CityAndProvinceObjectsChooseNothing) {
  EXPECT_EQ(Left(10, 0, 2, 8600), 0);
  EXPECT_EQ(Right(10, -1, -1, 8880), 0);
  EXPECT_EQ(sel.dialogProvince, -1);
}

// While the offensive has no target, a right click on a city's badge or building goes to the order
// check, and units cannot be chosen.
TEST_F(OrderClickTest, OffensivePhasePlacesTheOffensiveOnCitiesOnly) {
  PhaseCode = 1;
  OffensiveIndex = 0;
  EXPECT_EQ(Right(12, -1, -1, 8890), 0);  // province object
  EXPECT_EQ(Right(10, 0, 2, 900), 0);     // a unit
  EXPECT_EQ(Left(12, -1, 5, 8600), 0);    // a left click on a city
  EXPECT_TRUE(Calls("checkOffensiveOrder").empty());
  EXPECT_EQ(Right(12, -1, 5, 8600), 1);
  EXPECT_EQ(Right(12, 0, 5, 8601), 1);
  EXPECT_EQ(Calls("checkOffensiveOrder").size(), 2u);
  EXPECT_EQ(sel.dialogProvince, -1);
  // Once the offensive has its target, the stacks are chosen.
  NationOrderTable[0].offensives[0].province = 12;
  EXPECT_EQ(Left(10, 0, 2, 901), 1);
  EXPECT_EQ(sel.dialogAmount, 1);
}

TEST_F(OrderClickTest, AttackPhaseChecksOtherProvincesAsTargets) {
  PhaseCode = 7;
  SelectionState.selectedProvince = 11;
  // A right click on a province other than 11 asks the service whether it can be the target and
  // returns the answer, 0 here and 1 once attackOk is set.
  EXPECT_EQ(Right(30, -1, -1, 8901), 0);
  EXPECT_EQ(Calls("checkAttackTarget"), (std::vector<Call>{{"checkAttackTarget", {30}}}));
  attackOk = 1;
  EXPECT_EQ(Right(31, -1, -1, 8902), 1);
  // The target itself is not checked again.
  calls.clear();
  Right(11, 1, 0, 920);
  EXPECT_TRUE(Calls("checkAttackTarget").empty());
}

TEST_F(OrderClickTest, PoliticsResearchAndProductionPhases) {
  PhaseCode = 10;
  EXPECT_EQ(HandleOrderObjectClick(921, 11, 1, 0, 2), 1);
  // The button comes first in the forwarded arguments, followed by the object and its place.
  EXPECT_EQ(Calls("transferOrderInput"), (std::vector<Call>{{"transferOrderInput", {2, 921, 11, 1, 0}}}));

  PhaseCode = 12;
  EXPECT_EQ(Left(12, 0, 5, 8601), 0);
  // A left click is ignored before the service is asked. The right click below does ask, and its
  // refusal opens the box.
  EXPECT_TRUE(Calls("selectResearchCentre").empty());
  EXPECT_EQ(Right(12, 0, 5, 8601), 0);
  EXPECT_EQ(WindowMode, 103);
  EXPECT_STREQ(InfoBoxText.lines[0], "No own Research Center selected !");
  EXPECT_STREQ(InfoBoxText.buttonOne, "OK");
  EXPECT_STREQ(InfoBoxText.buttonTwo, "");
  WindowMode = 0;
  researchOk = 1;
  EXPECT_EQ(Right(12, 0, 5, 8601), 1);
  EXPECT_EQ(Calls("openResearchDialog"), (std::vector<Call>{{"openResearchDialog", {0}}}));

  PhaseCode = 13;
  EXPECT_EQ(Right(12, 0, 5, 8601), 1);
  EXPECT_EQ(Calls("checkFactorySelection"), (std::vector<Call>{{"checkFactorySelection", {8601, 12}}}));
  EXPECT_EQ(Calls("openProductionDialog").size(), 1u);
  factoryOk = 0;
  EXPECT_EQ(Right(12, 0, 5, 8601), 0);
  // Still the one call from before: a refused factory must not open the dialog.
  EXPECT_EQ(Calls("openProductionDialog").size(), 1u);

  // These phases have no order clicks, so even a movable own stack is ignored.
  for (int32_t phase : {0, 9, 11, 14, 50}) {
    PhaseCode = phase;
    EXPECT_EQ(Left(10, 0, 2, 901), 0) << phase;
  }
}

TEST_F(OrderClickTest, ClearMoveSourceResetsTheMove) {
  SetMoveSource(10, 0, 2, 3);
  SelectionState.animationState = 1;
  SelectionState.moveMarkerObject = 5;
  SelectionState.stackProvince = 4;
  UnitSlotTable[10][0][2].marked = 1;
  UnitSlotTable[10][0][3].marked = 1;
  ClearMoveSource(10, 0, 2);
  EXPECT_EQ(sel.animationState, 0);
  EXPECT_EQ(sel.moveMarkerObject, 0);
  EXPECT_EQ(sel.stackProvince, -1);
  EXPECT_EQ(sel.dialogAmount, -1);
  EXPECT_EQ(UnitSlotTable[10][0][2].marked, 0);
  // Only the slot named in the call loses its mark; its neighbour in the same province keeps it.
  EXPECT_EQ(UnitSlotTable[10][0][3].marked, 1);
  ClearMoveSource(-1, 5, 99);  // no stack: only the selection
}

}  // namespace
}  // namespace inputtest
