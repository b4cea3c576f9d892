// The click dispatcher, the HUD buttons, the phase-end box with the hand-over
// between nations, the information box's buttons and the quit box.
#include <cmath>

#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "game/data/calendar.h"
#include "game/data/order_files.h"
#include "game/map/camera/map_camera.h"
#include "tests/game/map/input/input_fixture.h"

using namespace game::data;
using namespace game::map;

namespace inputtest {
namespace {

// Sends clicks through the map's dispatcher and checks where they end up. WindowMode decides
// first: an open window or box gets the click, otherwise it goes to the HUD buttons or the map
// objects. Work outside the dispatcher runs through service hooks, which the base fixture records
// in calls; the rest shows in globals such as WindowMode, OrderWindowFlag and PhaseCode. The
// phase-end fixtures further down build on this one in layers, each SetUp running its parent's
// first.
class DispatchTest : public InputTest {
 protected:
  // Clicks the middle of a layout row. Button bit 1 is the left button and bit 2 the right.
  void ClickBox(const char* box, int32_t buttons = 1) {
    int32_t x = 0, y = 0;
    Centre(box, x, y);
    DispatchMapClick(x, y, buttons);
  }
  // The first and second buttons of the phase-end box and the information box.
  void EndPhaseFirst() { DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 340, 1); }
  // With two buttons the first covers y + 325 to 355 and the second + 360 to 390, so + 340 and +
  // 375 each fall well inside one.
  void EndPhaseSecond() { DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 375, 1); }
};

TEST_F(DispatchTest, WindowClicksGoToTheirHandlers) {
  PlayerNation = 3;
  // Player and turn nation differ on purpose: the battle windows must receive 4 and the other
  // windows that take a nation 3.
  TurnNation = 4;
  struct Case {
    int32_t mode;
    Call left;
  };
  // The order of the arguments is part of the check: diplomacy takes the nation before the point,
  // and production alone also takes the button bits.
  const Case cases[] = {
      {11, {"endOrderEntry", {10, 20}}},
      {1001, {"researchClick", {10, 20, 3}}},
      {1002, {"productionClick", {10, 20, 3, 1}}},
      {1003, {"diplomacyClick", {3, 10, 20}}},
      {10001, {"battleBoxClick", {10, 20, 4}}},
      {10002, {"battleBoxClick", {10, 20, 4}}},
      {10003, {"battleBoxClick", {10, 20, 4}}},
      {11001, {"forwardInfoBoxClick", {10, 20, 3}}},
      {11002, {"politicsBoxClick", {10, 20, 3}}},
  };
  for (const Case& c : cases) {
    calls.clear();
    WindowMode = c.mode;
    // A value other than 0, so that the reset by a window click can be seen.
    LastClickTarget = 5;
    DispatchMapClick(10, 20, 1);
    ASSERT_EQ(calls.size(), 1u) << c.mode;
    EXPECT_EQ(calls[0], c.left);
    EXPECT_EQ(LastClickTarget, 0);
    // Right clicks reach only the production window, with their button bits.
    calls.clear();
    // Set again, so the right click starts from the same window whatever the left click did.
    WindowMode = c.mode;
    DispatchMapClick(10, 20, 2);
    if (c.mode == 1002) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0], (Call{"productionClick", {10, 20, 3, 2}}));
    } else {
      EXPECT_TRUE(calls.empty()) << c.mode;
    }
  }
}

TEST_F(DispatchTest, PoliticsEventOfANewMajorMemberGoesToThePoliticsBox) {
  // Mode 101 is normally an information box; the report of nation 2 in phase 56 sends the same
  // mode to the politics box.
  WindowMode = 101;
  PhaseCode = 56;
  SelectionState.reportKind = 1;
  SelectionState.reportNation = 2;
  DispatchMapClick(10, 20, 1);
  EXPECT_EQ(Calls("politicsBoxClick").size(), 1u);
  // A minor nation's joining is an ordinary information box.
  calls.clear();
  SelectionState.reportNation = 12;
  // The point (10, 20) hits no button of the box, and a miss clears the pending action. That shows
  // the click was handled as an ordinary box click.
  InfoBoxAction = 1;
  DispatchMapClick(10, 20, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(InfoBoxAction, 0);
}

TEST_F(DispatchTest, TurnMarkerValueClearedByEveryClick) {
  TurnMarkerValue = 7;
  DispatchMapClick(400, 300, 1);
  EXPECT_EQ(TurnMarkerValue, -1);
}

TEST_F(DispatchTest, RightClickWithoutWindowGoesToTheUnits) {
  int32_t picks = 0;
  // Copies the fixture's services and replaces the object pick, so the recorded hooks keep
  // working. The pick reports 0, no object, and counts how often it is asked.
  MapInputServices s = InputServices();
  s.pickObject = [&](int32_t, int32_t, int32_t, int32_t) {
    ++picks;
    return 0;
  };
  SetMapInputServices(s);
  for (const char* box : {"Minimap", "ButtonField-Finish", "UnitsAndInfoFields-LandunitsSelectionButton"}) {
    picks = 0;
    const int32_t classBefore = PanelClass;
    ClickBox(box, 2);
    // The pick is asked although the point lies on a HUD box: a right click with no window open
    // passes the buttons by.
    EXPECT_EQ(picks, 1) << box;
    EXPECT_EQ(WindowMode, 0) << box;
    EXPECT_EQ(PanelClass, classBefore) << box;
  }
  // A left click on the HUD never reaches the map objects.
  picks = 0;
  ClickBox("ButtonField-Finish", 1);
  EXPECT_EQ(picks, 0);
  EXPECT_EQ(WindowMode, 100);
}

TEST_F(DispatchTest, NoMapClickDuringExecutionMovesOrWithoutInput) {
  int32_t picks = 0;
  MapInputServices s = InputServices();
  s.pickObject = [&](int32_t, int32_t, int32_t, int32_t) {
    ++picks;
    return 0;
  };
  SetMapInputServices(s);
  // Three reasons to ignore the click, one after the other: no map input, an execution phase, and
  // a unit on the move. Each earlier one is lifted before the next is set.
  OrderWindowFlag = 0;
  DispatchMapClick(400, 300, 1);
  OrderWindowFlag = 1;
  PhaseCode = 50;
  DispatchMapClick(400, 300, 1);
  PhaseCode = 8;
  SelectionState.animationState = 1;
  SelectionState.moveMarkerObject = 900;
  DispatchMapClick(400, 300, 1);
  EXPECT_EQ(picks, 0);
  // animationState is still 1 here, so it is the marker object that holds the click back.
  SelectionState.moveMarkerObject = 0;
  DispatchMapClick(400, 300, 1);
  EXPECT_EQ(picks, 1);
}

TEST_F(DispatchTest, TwoClicksOnTheUnitImageCentreTheCamera) {
  MakeObjectCube(900, 10.0f);
  PositionObject(900, 1500.0f, 0.0f, 1200.0f);
  // The camera is centred on the highlighted object, here the cube at x 1500.
  HighlightedObject = 900;
  int32_t x = 0, y = 0;
  Centre("UnitsAndInfoFields-UnitImageField", x, y);
  mouseX = x;
  mouseY = y;
  buttons = 1;
  const float before = CameraPositionX(MapCameraId);
  // Clicks 450 ms apart: each is a first click.
  HandleMapMouse();
  EXPECT_EQ(LastClickTarget, 1);
  // 450 ms is too long for a double click, so the second click counts as a first one again and the
  // target stays 1.
  now += 450;
  HandleMapMouse();
  EXPECT_EQ(LastClickTarget, 1);
  EXPECT_FLOAT_EQ(CameraPositionX(MapCameraId), before);
  // A second click 90 ms later is not dropped, however soon it comes: it
  // centres the camera.
  now += 90;
  HandleMapMouse();
  EXPECT_EQ(LastClickTarget, 0);
  // The tolerance of 40 allows the camera to stand a little off the object's own x.
  EXPECT_NEAR(CameraPositionX(MapCameraId), 1500.0f, 40.0f);
}

TEST_F(DispatchTest, QuitBoxLeavesForTheMenuOrCancels) {
  ClickBox("ButtonField-End");
  EXPECT_EQ(WindowMode, 101);
  EXPECT_EQ(OrderWindowFlag, 0);
  // Action 1 makes the first button leave the game. The box carries it until a click uses or
  // clears it.
  EXPECT_EQ(InfoBoxAction, 1);
  EXPECT_STREQ(InfoBoxText.buttonOne, "OK");
  EXPECT_STREQ(InfoBoxText.buttonTwo, "Cancel");
  EXPECT_EQ(HighlightedSprite, 26);
  // Two buttons: the first at + 325..355, the second at + 360..390.
  DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 375, 1);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
  EXPECT_TRUE(Calls("leaveGameToMenu").empty());

  OpenQuitBox();
  // y + 330 lies in the first button's range of 325 to 355.
  DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 330, 1);
  EXPECT_EQ(Calls("leaveGameToMenu").size(), 1u);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(InfoBoxAction, 0);

  // A miss clears the action: the first button then only closes the box.
  calls.clear();
  OpenQuitBox();
  // Hits the box outside both buttons. The box stays open, but the action is gone.
  DispatchMapClick(BoxOrigin[0] + 10, BoxOrigin[1] + 10, 1);
  EXPECT_EQ(InfoBoxAction, 0);
  EXPECT_EQ(WindowMode, 101);
  DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 330, 1);
  EXPECT_TRUE(Calls("leaveGameToMenu").empty());
  EXPECT_EQ(WindowMode, 0);
}

TEST_F(DispatchTest, QuitBoxWithoutLeaveHookGoesToTheMainMenu) {
  // Takes away all hooks. Without one for leaving, the box must set FrontEndState itself.
  SetMapInputServices({});
  OpenQuitBox();
  HandleInfoBoxClick(BoxOrigin[0] + 200, BoxOrigin[1] + 330);
  EXPECT_EQ(FrontEndState, 1);
}

TEST_F(DispatchTest, QuitBoxOnAHostWaitsForTheClients) {
  NetworkGame = NetworkHost = 1;
  // The clients are not ready, so the box doesn't open at all and no action is left pending.
  clientsReady = 0;
  OpenQuitBox();
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(InfoBoxAction, 0);
  EXPECT_EQ(Calls("allClientsReady").size(), 1u);
}

TEST_F(DispatchTest, OneButtonInfoBoxGivesTheMapBack) {
  // An empty second caption makes this a box with one button, which sits lower than the first of
  // two.
  ShowInfoBox(0, 12, "A report", "OK", "");
  OrderWindowFlag = 0;
  PhaseCode = 52;
  // One button: + 345..375.
  HandleInfoBoxClick(BoxOrigin[0] + 200, BoxOrigin[1] + 343);
  EXPECT_NE(WindowMode, 0);
  HandleInfoBoxClick(BoxOrigin[0] + 200, BoxOrigin[1] + 346);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
}

// A refusal of an order window opens its box over the window; the box's OK
// gives the window back (still without map input), not the map, and the
// click goes to the box alone. A later box from the map gives the map back.
TEST_F(DispatchTest, ABoxOverAnOrderWindowGivesTheWindowBack) {
  PhaseCode = 13;
  for (const int32_t window : {1001, 1002, 1003}) {
    SCOPED_TRACE(window);
    WindowMode = window;
    OrderWindowFlag = 0;
    ShowInfoBox(50, 11, "Not enough PP for this unit !", "OK", "");
    EXPECT_EQ(WindowMode, 103);
    // ShownOrderWindow names the window under the box while WindowMode itself holds the box's 103.
    EXPECT_EQ(ShownOrderWindow(), window);
    calls.clear();
    DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 343, 1);  // above OK
    EXPECT_EQ(WindowMode, 103);
    DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 350, 1);
    EXPECT_EQ(WindowMode, window);
    EXPECT_EQ(OrderWindowFlag, 0);
    EXPECT_EQ(ShownOrderWindow(), window);
    // Neither click may reach the handler of the window underneath.
    EXPECT_TRUE(calls.empty());
  }
  // Now no window lies below. The 1003 remembered from the last round must be forgotten, or OK
  // would open it again.
  WindowMode = 0;
  ShowInfoBox(50, 11, "No own factory selected !", "OK", "");
  EXPECT_EQ(ShownOrderWindow(), 0);
  DispatchMapClick(BoxOrigin[0] + 200, BoxOrigin[1] + 350, 1);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
}

TEST_F(DispatchTest, HudButtonsAndTheirTips) {
  struct Case {
    const char* box;
    int32_t sprite;
    int32_t windowMode;
  };
  const Case cases[] = {
      {"ButtonField-Finish", 24, 100},
      {"ButtonField-ResearchMenu", 34, 1001},
      {"ButtonField-PoliticsMenu", 35, 1003},
      {"ButtonField-ProductionUnits", 33, 1002},
  };
  for (const Case& c : cases) {
    // Each click opens a window, which would catch the next one, so both globals are put back
    // first.
    WindowMode = 0;
    OrderWindowFlag = 1;
    ClickBox(c.box);
    EXPECT_EQ(HighlightedSprite, c.sprite) << c.box;
    EXPECT_EQ(WindowMode, c.windowMode) << c.box;
  }
  EXPECT_EQ(Calls("openResearchDialog"), (std::vector<Call>{{"openResearchDialog", {0}}}));
  // The first argument is the player nation 0, and the second, -1, names no partner.
  EXPECT_EQ(Calls("openDiplomacyDialog"), (std::vector<Call>{{"openDiplomacyDialog", {0, -1, 0, -1}}}));

  std::vector<HudText> texts;
  RecordHudTexts(&texts);
  int32_t x = 0, y = 0;
  Centre("ButtonField-Undo", x, y);
  // Buttons 0 means the mouse merely rests there: a tip is drawn and nothing is pressed.
  HandleHudClick(x, y, 0);
  Centre("ButtonField-Finish", x, y);
  Language = 1;
  HandleHudClick(x, y, 0);
  Language = 0;
  // The unit gallery: only its own buttons, not even their tips otherwise.
  GameState = 6;
  HandleHudClick(x, y, 0);
  HandleHudClick(x, y, 1);
  EXPECT_EQ(WindowMode, 1002);
  Centre("ButtonField-UnitTypes", x, y);
  HandleHudClick(x, y, 0);
  // The vector is local to this test, so the recorder is taken away before it goes.
  RecordHudTexts(nullptr);
  // Three texts, not four: the finish button gave no tip in the gallery.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, " Undo ");
  EXPECT_EQ(texts[0].x, ScreenBoxTable[ScreenBoxRow("ButtonField-Undo")].pXK1 + 10);
  // Above the button field, where no button sprite covers it.
  const ScreenBoxRecord& field = ScreenBoxTable[ScreenBoxRow("ButtonField")];
  EXPECT_LT(texts[0].y, field.pYK1);
  EXPECT_GE(texts[0].y, field.pYK1 - 30);
  EXPECT_EQ(texts[1].text, " beende Befehlsphase ");
  EXPECT_EQ(texts[2].text, " Unit viewer ");
}

TEST_F(DispatchTest, ProductionButtonOpensTheWindowForTheChosenCity) {
  // The number the factory check must receive; it shows that item 7 was taken as a city.
  CityTable[7].badgeObject = 8600;
  PanelProvince = 12;
  PanelItem = 7;
  ClickBox("ButtonField-ProductionUnits");
  EXPECT_EQ(SelectionState.dialogProvince, 12);
  EXPECT_EQ(SelectionState.dialogCity, 7);
  EXPECT_EQ(SelectionState.dialogBuilding, 0);
  EXPECT_EQ(SelectionState.dialogAmount, 0);
  EXPECT_EQ(SelectionState.dialogUnitType, -1);
  EXPECT_EQ(SelectionState.dialogFlagA + SelectionState.dialogFlagB + SelectionState.dialogFlagC, 3);
  EXPECT_FLOAT_EQ(SelectionState.animationValue, 1.0f);
  EXPECT_EQ(Calls("checkFactorySelection"), (std::vector<Call>{{"checkFactorySelection", {8600, 12}}}));
  EXPECT_EQ(Calls("openProductionDialog").size(), 1u);

  calls.clear();
  WindowMode = 0;
  // Item 150 is not taken as a city. The window still opens, but with no province or city chosen
  // and without the factory check.
  PanelItem = 150;
  ClickBox("ButtonField-ProductionUnits");
  EXPECT_EQ(SelectionState.dialogProvince, -1);
  EXPECT_EQ(SelectionState.dialogCity, -1);
  EXPECT_TRUE(Calls("checkFactorySelection").empty());
  EXPECT_EQ(Calls("openProductionDialog").size(), 1u);
}

TEST_F(DispatchTest, UndoCancelsTheLastOrder) {
  MoveOrder& m = NationOrderTable[0].moves[4];
  m.orderNumber = 3;
  m.phase = 8;
  m.count = 2;
  // Undo looks for the order whose number equals the counter, cancels it and counts down, here
  // from 3 to 2.
  OrderCounter = 3;
  ClickBox("ButtonField-Undo");
  EXPECT_EQ(OrderCounter, 2);
  EXPECT_EQ(HighlightedSprite, 27);
  // Nothing with number 2: the counter stays.
  ClickBox("ButtonField-Undo");
  EXPECT_EQ(OrderCounter, 2);
}

TEST_F(DispatchTest, LockSaveGalleryAndResetButtons) {
  CameraNorthLock = 0;
  ClickBox("ButtonField-LockCamera");
  EXPECT_EQ(CameraNorthLock, 1);
  ClickBox("ButtonField-LockCamera");
  EXPECT_EQ(CameraNorthLock, 0);

  NetworkGame = NetworkHost = 1;
  // A host may not save while clients are still busy; the same click works once they are ready.
  clientsReady = 0;
  ClickBox("ButtonField-Save");
  EXPECT_EQ(FrontEndState, 0);
  clientsReady = 1;
  ClickBox("ButtonField-Save");
  EXPECT_EQ(FrontEndState, 12);
  EXPECT_EQ(HighlightedSprite, 25);

  FrontEndState = 0;
  ClickBox("ButtonField-UnitTypes");
  EXPECT_EQ(GameState, 6);
  EXPECT_EQ(OrderWindowFlag, 0);
}

TEST_F(DispatchTest, RulesManualOpensOnlyAFileOfTheGame) {
  // A data folder without the manual: nothing is opened, nothing waits.
  std::strcpy(DataFolder, "Nowhere\\");
  ClickBox("ButtonField-ManualHelp");
  EXPECT_TRUE(documents.empty());
  EXPECT_TRUE(waits.empty());
  EXPECT_EQ(HighlightedSprite, 36);

  std::strcpy(DataFolder, "Valtoria\\");
  ClickBox("ButtonField-ManualHelp");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0], "Valtoria\\manuals\\Rules_Valtoria.pdf");
  // Opening the document is followed by one wait of 4000 ms, and no wait happens when no file is
  // opened.
  EXPECT_EQ(waits, std::vector<int32_t>{4000});
  Language = 1;
  EXPECT_TRUE(OpenRulesManual());
  EXPECT_EQ(documents.back(), "Valtoria\\manuals\\Regeln_Valtoria.pdf");
  Language = 0;

  // A data folder that leads outside the game's folders is never opened,
  // even where it names the same file.
  documents.clear();
  std::strcpy(DataFolder, "..\\files\\Valtoria\\");
  EXPECT_FALSE(OpenRulesManual());
  std::strcpy(DataFolder, "Valtoria\\");
  EXPECT_TRUE(documents.empty());

  // Not while the manual viewer shows a page.
  ManualPage = 3;
  ClickBox("ButtonField-ManualHelp");
  EXPECT_TRUE(documents.empty());
}

// ---- The phase-end box ----------------------------------------------------------

class EndPhaseTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    // Mode 100 is the phase-end box, which each of these tests finds already open.
    WindowMode = 100;
    OrderWindowFlag = 0;
    PhaseCode = 1;
    StockTable[0].pp = 1000;
  }
  void Offensive(int32_t k, int32_t province, bool withAttack) {
    // The order holds the target province, its cost and an order number that tells the three
    // offensives apart: 10, 11 and 12.
    NationOrderTable[0].offensives[k] = {province, OffensiveCostOf(k), 10 + k};
    if (!withAttack) return;
    // This is what counts as an attack: a finished move with units into the offensive's province.
    // Without it the offensive is taken back at the end of the phase.
    MoveOrder& m = NationOrderTable[0].moves[k];
    m.orderNumber = 20 + k;
    m.toProvince = province;
    m.toSide = 1;
    m.moveDone = 1;
    m.count = 2;
  }
};

TEST_F(EndPhaseTest, OffensivesWithAttacksKeepPhaseOneTwice) {
  Offensive(0, 5, true);
  Offensive(1, 6, true);
  Offensive(2, 7, true);
  EndPhaseFirst();
  EXPECT_EQ(PhaseCode, 1);
  EXPECT_EQ(OffensiveIndex, 1);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 0);
  // Ending an offensive closes the box, so it is opened again by hand for the next one.
  WindowMode = 100;
  EndPhaseFirst();
  EXPECT_EQ(PhaseCode, 1);
  EXPECT_EQ(OffensiveIndex, 2);
  // After the third the phase moves on without a unit check.
  WindowMode = 100;
  EndPhaseFirst();
  EXPECT_EQ(PhaseCode, 2);
  // Each offensive has its attack, so no cost is given back.
  EXPECT_EQ(StockTable[0].pp, 1000);
  EXPECT_EQ(NationOrderTable[0].offensives[2].orderNumber, 12);
}

TEST_F(EndPhaseTest, NetworkGameSendsTheFirstOffensive) {
  NetworkGame = 1;
  Offensive(0, 5, true);
  EndPhaseFirst();
  // The arguments are nation 0 and offensive 0.
  EXPECT_EQ(Calls("sendOffensiveOrder"), (std::vector<Call>{{"sendOffensiveOrder", {0, 0}}}));
}

TEST_F(EndPhaseTest, OffensiveWithoutAttackIsRefundedWhileItsCostIsHeld) {
  struct Case {
    int32_t pp;
    bool refunded;
  };
  // The first offensive costs 50. With 50 PP held the cost comes back and makes 100; with 49
  // neither the stock nor the order changes.
  for (const Case& c : {Case{50, true}, Case{49, false}}) {
    PhaseCode = 1;
    WindowMode = 100;
    OffensiveIndex = 0;
    StockTable[0].pp = c.pp;
    // Removes the offensive and the move of the round before, which would change the result of
    // this one.
    ResetNationOrders(0);
    Offensive(0, 5, false);
    // A move into another province or without units is no attack on the target.
    MoveOrder& m = NationOrderTable[0].moves[9];
    m = {1, 0, 0, -1, 6, 1, 0, -1, 3, 0, 1, 0, 30, 1};
    EndPhaseFirst();
    EXPECT_EQ(PhaseCode, 2) << c.pp;
    EXPECT_EQ(StockTable[0].pp, c.refunded ? c.pp + 50 : c.pp) << c.pp;
    EXPECT_EQ(NationOrderTable[0].offensives[0].orderNumber, c.refunded ? 0 : 10) << c.pp;
    EXPECT_EQ(NationOrderTable[0].offensives[0].province, c.refunded ? -1 : 5) << c.pp;
  }
}

TEST_F(EndPhaseTest, TheEndClearsThePhasesSelectionAndMarks) {
  PhaseCode = 7;
  // Province 3 has a marker and province 4 has none, so the marks are cleared for 3 alone.
  ProvinceTable[3].markerObject = 8900;
  ProvinceTable[4].markerObject = 0;
  SelectionState.selectedProvince = 9;
  SelectionState.dialogProvince = 3;
  SelectionState.dialogAmount = 4;
  // Made here so that their removal at the end of the phase can be seen.
  MakeObjectSphere(23, 10.0f);
  LoadImage("media\\images\\NotAllowed.BMP", 120);
  EndPhaseFirst();
  EXPECT_EQ(PhaseCode, 8);
  EXPECT_EQ(SelectionState.selectedProvince, -1);
  EXPECT_EQ(SelectionState.dialogProvince, -1);
  EXPECT_EQ(SelectionState.dialogAmount, 0);
  EXPECT_EQ(Calls("clearProvinceOrderMarks"), (std::vector<Call>{{"clearProvinceOrderMarks", {3}}}));
  EXPECT_FALSE(ObjectExist(23));
  EXPECT_FALSE(ImageExists(120));
}

TEST_F(EndPhaseTest, SecondButtonGoesBackToTheMap) {
  EndPhaseSecond();
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
  EXPECT_EQ(PhaseCode, 1);
}

class HandOverTest : public EndPhaseTest {
 protected:
  void SetUp() override {
    EndPhaseTest::SetUp();
    PhaseCode = 13;
    OrderCounter = 17;
    // Nations 0 to 4 play in scenario 0, with nation 0 the one human. 0 to 2 share one tendency
    // and the others have the opposite one, so a test picks the kind of hand-over by the nation it
    // makes human.
    for (int32_t n = 0; n < kMajorCount; ++n) {
      NationTable[n].playerControl = 0;
      PlayableNationTable[0][n] = n < 5 ? 1 : 0;
      SideTable[n].tendency = n < 3 ? -100 : 100;
    }
    NationTable[0].playerControl = 1;
  }
};

TEST_F(HandOverTest, SameTendencyChangesWithoutAReload) {
  NationTable[2].playerControl = 1;
  // Two stocks that can't be confused in the title line.
  StockTable[0].pp = 111;
  StockTable[2].pp = 4321;
  EndPhaseFirst();
  // The title line is the new nation's from its first frame.
  EXPECT_NE(std::string(PhaseTitleText).find("4321"), std::string::npos) << PhaseTitleText;
  EXPECT_EQ(std::string(PhaseTitleText).find("111 PP"), std::string::npos) << PhaseTitleText;
  EXPECT_EQ(Calls("writeOrderFile"), (std::vector<Call>{{"writeOrderFile", {0}}}));
  // The order counter of the nation that finished is kept in its own entry.
  EXPECT_EQ(NationAdminTable[0].lastOrderNumber, 17);
  EXPECT_TRUE(Calls("reloadTurn").empty());
  EXPECT_EQ(PlayerNation, 2);
  EXPECT_EQ(TurnNation, 2);
  EXPECT_EQ(Calls("resetTurnState").size(), 1u);
  // The next nation begins its orders at phase 0.
  EXPECT_EQ(PhaseCode, 0);
}

TEST_F(HandOverTest, OtherTendencyReloadsTheTurnFirst) {
  NationTable[4].playerControl = 1;
  EndPhaseFirst();
  ASSERT_EQ(calls.size() >= 2, true);
  EXPECT_EQ(Calls("reloadTurn").size(), 1u);
  EXPECT_EQ(PlayerNation, 4);
  EXPECT_EQ(TurnNation, 4);
  EXPECT_EQ(PhaseCode, 0);
  // The reload comes before the turn state of the next nation.
  size_t reload = 0, reset = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].what == "reloadTurn") reload = i;
    if (calls[i].what == "resetTurnState") reset = i;
  }
  EXPECT_LT(reload, reset);
}

TEST_F(HandOverTest, ARefusedReloadKeepsTheTurn) {
  NationTable[4].playerControl = 1;
  // Nation 4 is on the other side and needs a reload; when that is refused, the player, the turn
  // nation and the phase must all stay as they were.
  reloadOk = false;
  EndPhaseFirst();
  EXPECT_EQ(PlayerNation, 0);
  EXPECT_EQ(TurnNation, 0);
  EXPECT_TRUE(Calls("resetTurnState").empty());
  EXPECT_EQ(WindowMode, 103);
  EXPECT_EQ(PhaseCode, 13);
  // Confirmed, the nation is back on its map in the production phase.
  HandleInfoBoxClick(BoxOrigin[0] + 200, BoxOrigin[1] + 350);
  EXPECT_EQ(WindowMode, 0);
  EXPECT_EQ(OrderWindowFlag, 1);
}

TEST_F(HandOverTest, LastHumanWritesTheComputerNationsFiles) {
  NationTable[5].playerControl = 0;  // not playing in the scenario
  NationTable[3].playerControl = -1; // no order file
  EndPhaseFirst();
  // Nation 0 writes its own file, then the computer nations follow in order. 3 is left out for its
  // -1 and 5 because it doesn't play.
  EXPECT_EQ(Calls("writeOrderFile"), (std::vector<Call>{{"writeOrderFile", {0}},
                                                        {"writeOrderFile", {1}},
                                                        {"writeOrderFile", {2}},
                                                        {"writeOrderFile", {4}}}));
  EXPECT_EQ(PhaseCode, 14);
  EXPECT_EQ(PlayerNation, 0);
}

// A computer-only game ends the orders of its player nation, itself a
// computer nation: its file is written once, again only when the first
// write failed.
TEST_F(HandOverTest, ComputerOnlyGameWritesThePlayerNationsFileOnce) {
  const std::vector<Call> once = {{"writeOrderFile", {0}}, {"writeOrderFile", {1}}, {"writeOrderFile", {2}},
                                  {"writeOrderFile", {3}}, {"writeOrderFile", {4}}};
  std::vector<Call> retried = once;
  // After a failed first write nation 0 is tried again with the other computer nations, so the
  // calls run 0, 0, 1, 2, 3, 4.
  retried.insert(retried.begin(), Call{"writeOrderFile", {0}});
  for (const bool ok : {true, false}) {
    SCOPED_TRACE(ok ? "written" : "refused");
    calls.clear();
    // The round before closed the box and moved the phase on, so both are set back.
    WindowMode = 100;
    OrderWindowFlag = 0;
    PhaseCode = 13;
    ComputerOnlyGame = 1;
    NationTable[0].playerControl = 0;
    orderFileOk = ok;
    EndPhaseFirst();
    EXPECT_EQ(Calls("writeOrderFile"), ok ? once : retried);
    EXPECT_EQ(PhaseCode, 14);
  }
}

TEST_F(HandOverTest, NetworkClientAndMailGameWriteOnlyTheirOwn) {
  NetworkGame = 1;
  // A second human would normally take over here. In a network or mail game each player gives
  // orders on their own, so the player nation stays 0.
  NationTable[2].playerControl = 1;
  EndPhaseFirst();
  EXPECT_EQ(Calls("writeOrderFile").size(), 1u);
  EXPECT_EQ(Calls("uploadNationData").size(), 1u);
  EXPECT_EQ(PlayerNation, 0);
  calls.clear();
  NetworkGame = 0;
  MailGame = 1;
  // The network round has ended the phase, so the mail round starts again from the production
  // phase with its box open.
  PhaseCode = 13;
  WindowMode = 100;
  EndPhaseFirst();
  EXPECT_EQ(Calls("writeOrderFile").size(), 1u);
  EXPECT_EQ(PlayerNation, 0);
}

TEST_F(HandOverTest, OrderFileNamedByNationDateAndScenario) {
  MapInputServices s = InputServices();
  // Without the hook the real order file is written, which lets the test look for it on disk.
  s.writeOrderFile = nullptr;
  SetMapInputServices(s);
  TurnYear = 1941;
  TurnMonth = 6;
  ScenarioIndex = 0;
  EndPhaseFirst();
  // After the w come the nation 0, the year 41, the month 06 and the scenario 0; the file of
  // nation 1 differs in the first digit alone.
  EXPECT_EQ(OrderFilePath(0), "saves\\orders\\w041060.ord");
  EXPECT_TRUE(platform::fs::IsFile("saves\\orders\\w041060.ord"));
  EXPECT_TRUE(platform::fs::IsFile("saves\\orders\\w141060.ord"));
  // Nation 5 doesn't play in this scenario and gets no file.
  EXPECT_FALSE(platform::fs::IsFile("saves\\orders\\w541060.ord"));
}

}  // namespace
}  // namespace inputtest
