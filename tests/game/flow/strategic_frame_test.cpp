// One strategic pass: what runs in which state, the detail timer, the speed
// factor, and the overlay's animations, digits, reach display and attack line.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "flow_test_support.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/flow/strategic_frame.h"

using namespace game::data;
using namespace game::flow;

namespace {

// Runs the strategic pass against recording functions. Steps go into `calls` in the order they
// happen, while sprites, turns, lines and pasted images go into containers of their own, so a test
// sets the globals, runs a frame or the overlay alone, and compares what was recorded.
class StrategicFrameTest : public flowtest::FlowFixture {
 protected:
  void SetUp() override {
    FlowFixture::SetUp();
    // The tables are global and outlive a test, so they are cleared here; with zeros in them a
    // test has to fill in just the slots, cities and paths it needs.
    std::memset(&SelectionState, 0, sizeof SelectionState);
    std::memset(&OrderExecutionState, 0, sizeof OrderExecutionState);
    std::memset(UnitSlotTable, 0, sizeof UnitSlotTable);
    std::memset(CityTable, 0, sizeof CityTable);
    std::memset(PathTable, 0, sizeof PathTable);
    std::memset(ProvinceTable, 0, sizeof ProvinceTable);
    // Front end state 0 with game state 1 is the plain map pass; tests for the front end or the
    // gallery change one of the two.
    FrontEndState = 0;
    GameState = 1;
    WindowMode = 0;
    PhaseCode = 1;
    NetworkGame = 0;
    MapCameraValue = 0;
    MapClickState[0] = MapClickState[1] = 0;
    FpsFrameCount = FpsSum = 0;
    // An average of 16 corresponds to a speed factor of 1, since the factor is 16 divided by the
    // average.
    AverageFps = 16.0f;
    DetailUpdateTime = 0;
    GameSettings.unitMoveSpeed = 100.0f;

    MapEntries m;
    m.runFrontEnd = [this] { calls.push_back("front end"); };
    m.drawMapHud = [this] { calls.push_back("hud"); };
    m.handleMapMouse = [this] { calls.push_back("mouse"); };
    m.handleMapCameraKeys = [this] { calls.push_back("keys"); };
    m.runUnitGallery = [this] { calls.push_back("gallery"); };
    m.updateProvinceObjectDetail = [this] { calls.push_back("detail"); };
    // Reads the same member that highlightSprite writes below, so the code under test sees its own
    // change on the next query.
    m.highlightedSprite = [this] { return highlighted; };
    m.highlightSprite = [this](int32_t s) { highlighted = s; calls.push_back("highlight " + std::to_string(s)); };
    // Records the three follow values cut to whole numbers, which gives texts such as "follow 150
    // 75 10" that can be compared exactly.
    m.updateMapCamera = [this](int32_t, float, float, float, int32_t, float d, float h, float s) {
      calls.push_back("follow " + std::to_string(int(d)) + " " + std::to_string(int(h)) + " " + std::to_string(int(s)));
    };
    m.resetTextStyle = [] {};
    SetMapEntries(m);
    NetEntries n;
    n.runNetTick = [this] { calls.push_back("net"); };
    SetNetEntries(n);
    UnitEntries u;
    // Takes 1 off the progress at each call, so an animation started at 2.0 runs out after a known
    // number of overlay updates. The speed is kept to show that UnitMoveSpeed is what gets passed
    // in.
    u.dragSelectedUnit = [this](int32_t, int32_t, int32_t, float, float, float, float speed, float progress, int32_t) {
      calls.push_back("drag");
      lastSpeed = speed;
      return progress - 1.0f;
    };
    u.markReachableProvinces = [this](int32_t p, int32_t code) {
      calls.push_back("reach " + std::to_string(p) + " " + std::to_string(code));
    };
    SetUnitEntries(u);

    // Begins with the entries already installed and replaces some of them, so the others, such as
    // the clock and the frame sync, go on working as the base fixture set them.
    EngineEntries e = Engine();
    // The map `objects` decides both whether an object exists and where it stands on the screen.
    // The position function uses at(), which throws for an unknown number, so a query without an
    // existence check before it fails the test.
    e.objectExists = [this](int32_t o) { return objects.count(o) > 0; };
    e.objectVisible = [](int32_t) { return true; };
    e.objectScreenPosition = [this](int32_t o, int32_t& x, int32_t& y) {
      x = objects.at(o).first;
      y = objects.at(o).second;
      return true;
    };
    e.objectPosition = [](int32_t, float& x, float& y, float& z) { x = y = z = 0; };
    e.turnObjectRight = [this](int32_t o, float d) { turns[o] += d; };
    // Keeps the last position of each sprite: a digit placed twice in one frame leaves a single
    // entry.
    e.positionSprite = [this](int32_t s, int32_t x, int32_t y) { sprites[s] = {x, y}; };
    e.cameraPlacement = [this](int32_t, float pos[3], float angles[3]) {
      // The height comes from a member because the reach display depends on it; the default of 300
      // is high enough for it to appear.
      pos[0] = 1; pos[1] = cameraY; pos[2] = 3;
      angles[0] = angles[1] = angles[2] = 0;
    };
    e.placeListener = [this](float*, float*) { calls.push_back("listener"); };
    e.drawLine = [this](int32_t x1, int32_t y1, int32_t x2, int32_t y2) { lines.push_back({x1, y1, x2, y2}); };
    e.pasteImage = [this](int32_t image, int32_t x, int32_t y, int32_t) { pastes.push_back({image, x, y}); };
    SetEngineEntries(e);
  }

  // A land battle in province 12: slot 3 of side 0 (object 600) fires at
  // slot 5 of side 1 (object 601).
  OrderExecutionRecord& FireInProvince12() {
    PhaseCode = 51;
    // The result refers to the global record itself, so a test can change the target afterwards
    // and the next overlay update sees it.
    OrderExecutionRecord& b = OrderExecutionState;
    b.battleProvince = 12;
    b.firingSide = 0;
    b.firingSlot = 3;
    b.targetSide = 1;
    b.targetSlot = 5;
    UnitSlotTable[12][0][3].unitObject = 600;
    UnitSlotTable[12][1][5].unitObject = 601;
    return b;
  }

  bool Called(const std::string& what) const {
    for (const auto& c : calls)
      if (c == what) return true;
    return false;
  }

  std::vector<std::string> calls;
  std::map<int32_t, std::pair<int32_t, int32_t>> objects;
  std::map<int32_t, float> turns;
  std::map<int32_t, std::pair<int32_t, int32_t>> sprites;
  std::vector<std::vector<int32_t>> lines, pastes;
  int32_t highlighted = 0;
  float cameraY = 300.0f;
  float lastSpeed = 0.0f;
};

// A network game is switched on to show that even the net tick is left out while a front end
// screen is open. The frame counter staying at 0 shows that the speed average is not fed either.
TEST_F(StrategicFrameTest, AFrontEndScreenRunsNothingElse) {
  FrontEndState = 3;
  NetworkGame = 1;
  GameState = 1;
  EXPECT_EQ(RunStrategicFrame(), 1);
  EXPECT_EQ(calls, std::vector<std::string>{"front end"});
  EXPECT_EQ(FpsFrameCount, 0);
}

TEST_F(StrategicFrameTest, TheMapPassRunsEachStepInOrder) {
  NetworkGame = 1;
  MapCameraValue = 5;
  objects[5] = {0, 0};
  // The last detail update is set to time 0, so after five seconds the step is due and appears
  // first in the list.
  clock.Advance(5000);
  RunStrategicFrame();
  const std::vector<std::string> want = {"detail", "follow 150 75 10", "listener", "net", "hud", "mouse", "keys"};
  EXPECT_EQ(calls, want);
  // With no box open the idle time moves along with the frame time; the test with an open box
  // shows the opposite.
  EXPECT_EQ(FrameTime, MapIdleTime);
}

// The conditions for detail, follow and ring turning are all met here, so their absence is due to
// the gallery state alone. The mouse and key steps give way to the gallery's own step.
TEST_F(StrategicFrameTest, TheGallerySkipsOverlayFollowAndListener) {
  GameState = 6;
  NetworkGame = 1;
  MapCameraValue = 5;
  objects[5] = {0, 0};
  // A ring object that the overlay would turn; the empty `turns` at the end proves that the
  // overlay did not run.
  MapClickState[0] = 7;
  clock.Advance(5000);
  EXPECT_EQ(RunStrategicFrame(), 6);
  const std::vector<std::string> want = {"net", "hud", "gallery"};
  EXPECT_EQ(calls, want);
  EXPECT_TRUE(turns.empty());
}

TEST_F(StrategicFrameTest, TheMovementPhaseFollowsFartherAndAMissingObjectIsNotFollowed) {
  PhaseCode = 54;
  MapCameraValue = 5;
  objects[5] = {0, 0};
  RunStrategicFrame();
  EXPECT_TRUE(Called("follow 200 150 20"));
  calls.clear();
  MapCameraValue = 6;  // no such object
  RunStrategicFrame();
  // rfind with position 0 matches only at the beginning of the text, so this rejects a follow call
  // with any values.
  for (const auto& c : calls) EXPECT_NE(c.rfind("follow", 0), 0u) << c;
}

TEST_F(StrategicFrameTest, DetailIsUpdatedAtMostOnceASecond) {
  // A sprite is highlighted beforehand because the detail update also has to clear the highlight,
  // recorded as "highlight 0".
  highlighted = 12;
  clock.Advance(2000);
  RunStrategicFrame();
  EXPECT_TRUE(Called("detail"));
  EXPECT_TRUE(Called("highlight 0"));
  int details = 0;
  for (int i = 0; i < 30; ++i) {
    calls.clear();
    clock.Advance(100);
    RunStrategicFrame();
    details += Called("detail") ? 1 : 0;
  }
  // The interval must be exceeded, not just reached: at exactly 1000 ms nothing happens yet, so
  // the updates fall on 1100 and 2200, and the next would come at 3300, after the loop.
  EXPECT_EQ(details, 2);  // 3000 ms in steps of 100: after 1100 and 2200 ms
  // Not in the unit gallery.
  GameState = 6;
  calls.clear();
  clock.Advance(5000);
  RunStrategicFrame();
  EXPECT_FALSE(Called("detail"));
}

TEST_F(StrategicFrameTest, AnOpenBoxKeepsTheIdleTime) {
  RunStrategicFrame();
  // The first frame runs without a box and sets the idle time; the second, 700 ms later with a box
  // open, must leave it there while the frame time goes on.
  const int32_t idle = MapIdleTime;
  WindowMode = 1001;
  clock.Advance(700);
  RunStrategicFrame();
  EXPECT_EQ(MapIdleTime, idle);
  EXPECT_EQ(FrameTime - idle, 700);
}

// The average comes out one above the rate fed in, so a rate of 0 gives 1 and no division by zero.
// The factor is 16 divided by that average, with 1.5 as its upper limit: a rate of 8 gives 16 / 9
// = 1.78, cut to 1.5.
TEST_F(StrategicFrameTest, TheSpeedFactorAveragesFortyEightPasses) {
  struct Case {
    int32_t fps;
    float average;
    float factor;
  };
  const Case cases[] = {{16, 17.0f, 16.0f / 17.0f}, {8, 9.0f, 1.5f}, {32, 33.0f, 16.0f / 33.0f}, {0, 1.0f, 1.5f}};
  for (const Case& c : cases) {
    AverageFps = 16.0f;
    UnitMoveSpeed = 0.0f;
    // Stops one pass short of the full 48, to show that the unit speed is not touched before the
    // average is complete.
    for (int i = 0; i < 47; ++i) UpdateSpeedFactor(c.fps);
    EXPECT_EQ(UnitMoveSpeed, 0.0f);  // nothing before the 48th pass
    UpdateSpeedFactor(c.fps);
    EXPECT_FLOAT_EQ(AverageFps, c.average) << c.fps;
    EXPECT_FLOAT_EQ(SpeedFactor(), c.factor) << c.fps;
    // The setting of 100 gives 25, scaled by the factor, plus 1: at a factor of 1.5 the unit speed
    // is 38.5.
    EXPECT_FLOAT_EQ(UnitMoveSpeed, 100.0f * 25.0f / 100.0f * c.factor + 1.0f) << c.fps;
    EXPECT_EQ(FpsFrameCount, 0);
    EXPECT_EQ(FpsSum, 0);
  }
}

// Shows that a whole map pass hands over the engine's rate once: after 48 passes at 16 the average
// is 17, as in the direct calls above.
TEST_F(StrategicFrameTest, TheFrameFeedsTheEnginesRate) {
  fps = 16;
  for (int i = 0; i < 48; ++i) RunStrategicFrame();
  EXPECT_FLOAT_EQ(AverageFps, 17.0f);
}

TEST_F(StrategicFrameTest, MoveAnimationStepsUntilDoneAndAttackWithoutObjectEnds) {
  SelectionState.animationState = 1;
  SelectionState.moveMarkerObject = 40;
  SelectionState.animationValue = 2.0f;
  UnitMoveSpeed = 3.5f;
  UpdateMapOverlay();
  EXPECT_FLOAT_EQ(SelectionState.animationValue, 1.0f);
  EXPECT_FLOAT_EQ(lastSpeed, 3.5f);
  // The first update took the progress from 2 to 1; these two bring it to 0 and the state back to
  // 0.
  UpdateMapOverlay();
  UpdateMapOverlay();  // progress 0: the animation ends
  EXPECT_EQ(SelectionState.animationState, 0);

  // An attack animation whose marker object is 0 has nothing to move. It has to end at once and
  // also release replayBusy, which would otherwise stay set.
  SelectionState.animationState = 2;
  SelectionState.moveMarkerObject = 0;
  SelectionState.replayBusy = 1;
  UpdateMapOverlay();
  EXPECT_EQ(SelectionState.animationState, 0);
  EXPECT_EQ(SelectionState.replayBusy, 0);
}

// The rings take their object numbers from MapClickState and turn by 2 degrees per update,
// although they are not entered in `objects`. Object 23, the target marker, is entered there and
// turns by 4.
TEST_F(StrategicFrameTest, RingsAndTheTargetMarkerTurn) {
  MapClickState[0] = 30;
  MapClickState[1] = 31;
  objects[23] = {0, 0};
  UpdateMapOverlay();
  EXPECT_FLOAT_EQ(turns[30], 2.0f);
  EXPECT_FLOAT_EQ(turns[31], 2.0f);
  EXPECT_FLOAT_EQ(turns[23], 4.0f);
}

// The value 2 in dialogCity makes dialogBuilding an index into the city table; with 0 or 1 it is a
// side, and the index is a unit slot.
TEST_F(StrategicFrameTest, ACityAmountShowsFiveDigits) {
  SelectionState.dialogAmount = 305;
  SelectionState.dialogProvince = 3;
  SelectionState.dialogCity = 2;
  SelectionState.dialogBuilding = 7;
  CityTable[7].badgeObject = 900;
  objects[900] = {400, 300};
  UpdateMapOverlay();
  // Digits 0 0 3 0 5: sprite 52 was last placed at x + 20.
  EXPECT_EQ(sprites[52], std::make_pair(420, 310));
  // The digits stand 20 apart around the badge, at 360, 380, 400, 420 and 440, so the middle digit
  // 3 is at the badge's own x. All are 10 below it.
  EXPECT_EQ(sprites[55], std::make_pair(400, 310));
  EXPECT_EQ(sprites[57], std::make_pair(440, 310));
  // Five places but three sprites, since the three zeros share the one for digit 0.
  EXPECT_EQ(sprites.size(), 3u);
}

// The chosen amount stands on the left, the question mark in the middle and a number chosen by
// phase on the right. Phase 51 adds the amount to the stack, phase 10 shows the stack of 7, and
// phase 4 shows the 3 free units.
TEST_F(StrategicFrameTest, AStackShowsItsAmountAndTheRightNumberOfThePhase) {
  struct Case {
    int32_t phase;
    int32_t right;  // -1: no right digit
  };
  const Case cases[] = {{51, -1} /* 7 + 5 = 12: no sprite */, {10, 7}, {4, 3}};
  for (const Case& c : cases) {
    sprites.clear();
    PhaseCode = c.phase;
    SelectionState.dialogAmount = 5;
    SelectionState.dialogProvince = 20;
    SelectionState.dialogCity = 1;
    SelectionState.dialogBuilding = 4;
    UnitSlot& s = UnitSlotTable[20][1][4];
    s.numbers = 7;
    s.freeNumbers = 3;
    s.unitObject = 700;
    // Without a marker object the digits take their place from the unit's object, here 700.
    s.markerObject = 0;
    objects[700] = {100, 50};
    UpdateMapOverlay();
    EXPECT_EQ(sprites[57], std::make_pair(80, 60)) << c.phase;
    EXPECT_EQ(sprites[63], std::make_pair(100, 60)) << c.phase;
    // A right number of two digits, such as 12, has no sprite of its own, so the amount and the
    // question mark stand alone.
    if (c.right >= 0) {
      EXPECT_EQ(sprites[52 + c.right], std::make_pair(120, 60)) << c.phase;
      EXPECT_EQ(sprites.size(), 3u) << c.phase;
    } else {
      EXPECT_EQ(sprites.size(), 2u) << c.phase;
    }
  }
}

// The loading and save screens, a battle and the HUD's boxes show and hide
// sprites wholesale between two frames; whatever they left, the next frame
// shows the digits it placed and no other.
TEST_F(StrategicFrameTest, TheDigitsStandAsPlacedWhateverChangedTheSpritesBetweenFrames) {
  GetImage(1, 0, 0, 8, 8, 1);
  ASSERT_EQ(ImageExists(1), 1);
  // Creates the real digit sprites and hides them, because this test asks the engine what is
  // visible and not the recorded positions.
  for (int32_t sprite = kFirstDigitSprite; sprite <= kQuestionSprite; ++sprite) {
    PlaceSprite(sprite, 0.0f, 0.0f, 1);
    HideSprite(sprite);
  }
  auto shownDigits = [] {
    std::set<int32_t> shown;
    for (int32_t sprite = kFirstDigitSprite; sprite <= kQuestionSprite; ++sprite)
      if (SpriteVisible(sprite) == 1) shown.insert(sprite);
    return shown;
  };
  // 5 units of slot 4 on side 1 of province 20, 3 left: "5 ? 3".
  PhaseCode = 4;
  UnitSlot& slot = UnitSlotTable[20][1][4];
  slot.numbers = 7;
  slot.freeNumbers = 3;
  slot.unitObject = 700;
  objects[700] = {100, 50};
  auto placeAmount = [](int32_t amount) {
    SelectionState.dialogAmount = amount;
    SelectionState.dialogProvince = 20;
    SelectionState.dialogCity = 1;
    SelectionState.dialogBuilding = 4;
  };
  // The amount 5, the question mark and the 3 free units of phase 4.
  const std::set<int32_t> amountDigits = {kFirstDigitSprite + 5, kQuestionSprite, kFirstDigitSprite + 3};
  struct Case {
    const char* between;
    // A plain function pointer is enough because none of the changes below captures anything.
    void (*change)();
  };
  const Case cases[] = {
      {"nothing", [] {}},
      {"every sprite shown", [] { ShowAllSprites(); }},
      {"every sprite hidden", [] { HideAllSprites(); }},
      {"the question mark covered by a box", [] { HideSprite(kQuestionSprite); }},
      {"an unplaced digit shown", [] { ShowSprite(kFirstDigitSprite + 9); }},
  };
  // Each disturbance is tried in two situations: between two frames with an amount, where the same
  // three digits must come back, and before a frame without an amount, where nothing may stay
  // visible. The first check shows that the case before has left no trace.
  for (const Case& c : cases) {
    placeAmount(5);
    UpdateMapOverlay();
    EXPECT_EQ(shownDigits(), amountDigits) << "first frame, before: " << c.between;
    c.change();
    UpdateMapOverlay();
    EXPECT_EQ(shownDigits(), amountDigits) << "amount in work, between: " << c.between;
    placeAmount(0);
    c.change();
    UpdateMapOverlay();
    EXPECT_EQ(shownDigits(), std::set<int32_t>{}) << "no amount, between: " << c.between;
  }
  // A digit sprite that is gone stays gone.
  DeleteSprite(kFirstDigitSprite + 5);
  placeAmount(5);
  UpdateMapOverlay();
  EXPECT_EQ(SpriteExists(kFirstDigitSprite + 5), 0);
  EXPECT_EQ(shownDigits(), (std::set<int32_t>{kQuestionSprite, kFirstDigitSprite + 3}));
}

TEST_F(StrategicFrameTest, DigitsNeedValuesInTheirTables) {
  struct Case {
    int32_t province, side, slot;
  };
  // The values lie just outside the tables: province 160, unit slot 16, city 150, and -1 for a
  // slot and for a province. None of them may lead to a table access that places a digit.
  const Case cases[] = {{160, 0, 0}, {5, 0, 16}, {5, 2, 150}, {5, 0, -1}, {-1, 0, 0}};
  // The last city gets a badge that exists on the screen, so city 149 is a valid choice for the
  // phase check at the end.
  CityTable[149].badgeObject = 900;
  objects[900] = {1, 1};
  for (const Case& c : cases) {
    sprites.clear();
    SelectionState.dialogAmount = 5;
    SelectionState.dialogProvince = c.province;
    SelectionState.dialogCity = c.side;
    SelectionState.dialogBuilding = c.slot;
    UpdateMapOverlay();
    EXPECT_TRUE(sprites.empty()) << c.province << " " << c.side << " " << c.slot;
  }
  // In the research and production phases and while the camera follows: none.
  for (int32_t phase : {12, 13}) {
    PhaseCode = phase;
    SelectionState.dialogProvince = 5;
    SelectionState.dialogCity = 2;
    // The selection now names the valid city 149, so the phase is what keeps the digits away. The
    // sprites are still empty from the last case above.
    SelectionState.dialogBuilding = 149;
    UpdateMapOverlay();
    EXPECT_TRUE(sprites.empty());
  }
}

// Before reachable provinces are marked again, the links of the selected province and of marked
// provinces get their mark back from the third value of the record: 99 becomes 6 for province 10
// and 77 becomes 4 for province 20.
TEST_F(StrategicFrameTest, TheReachDisplayResetsLinksAndMarksFromTheSelection) {
  PhaseCode = 8;
  SelectionState.dialogProvince = 10;
  SelectionState.dialogBuilding = 2;
  SelectionState.dialogUnitType = 4;
  // The movement code is looked up through the selected unit type, which is why the expected call
  // reads "reach 10 3".
  UnitTypeTable[4].movementCode = 3;
  PathTable[10][0] = {11, 1, 6, 0, -1, 99, {}};
  ProvinceTable[20].reachMark = 2;
  PathTable[20][1] = {21, 1, 4, 0, -1, 77, {}};
  PathTable[30][0] = {31, 1, 5, 0, -1, 55, {}};  // not marked: untouched
  UpdateMapOverlay();
  EXPECT_TRUE(Called("reach 10 3"));
  EXPECT_EQ(PathTable[10][0].reachMark, 6);
  EXPECT_EQ(PathTable[20][1].reachMark, 4);
  EXPECT_EQ(PathTable[30][0].reachMark, 55);

  // A low camera, an open window, a bad unit type or slot: no display.
  struct Case {
    float cameraY;
    int32_t window, unitType, slot;
  };
  // Each row breaks one condition and keeps the others valid: camera height 239, an open window,
  // unit type 250 or -1, and slot 16.
  const Case off[] = {{239.0f, 0, 4, 2}, {300.0f, 5, 4, 2}, {300.0f, 0, 250, 2}, {300.0f, 0, -1, 2}, {300.0f, 0, 4, 16}};
  for (const Case& c : off) {
    calls.clear();
    cameraY = c.cameraY;
    WindowMode = c.window;
    SelectionState.dialogUnitType = c.unitType;
    SelectionState.dialogBuilding = c.slot;
    UpdateMapOverlay();
    EXPECT_FALSE(Called("reach 10 3")) << c.cameraY << " " << c.window << " " << c.unitType << " " << c.slot;
  }
}

TEST_F(StrategicFrameTest, TheAttackLineRunsFromShooterToTarget) {
  OrderExecutionRecord& b = FireInProvince12();
  objects[600] = {10, 20};
  objects[601] = {200, 120};
  UpdateMapOverlay();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (std::vector<int32_t>{10, 20, 200, 120}));
  ASSERT_EQ(pastes.size(), 1u);
  // Image 69 is pasted 16 to the left of the target and 20 above it: 200 - 16 = 184 and 120 - 20 =
  // 100.
  EXPECT_EQ(pastes[0], (std::vector<int32_t>{69, 184, 100}));

  // A city building as target: slot 16 + its object number.
  lines.clear();
  pastes.clear();
  // Slots 0 to 15 are units, so a larger target number carries an object: 666 - 16 = 650.
  b.targetSlot = 16 + 650;
  objects[650] = {300, 300};
  UpdateMapOverlay();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (std::vector<int32_t>{10, 20, 300, 300}));
}

// In a frame nobody looks at the line and crosshair are left out, but the
// ink and text style end as a drawn frame leaves them; the rest of the
// overlay (the digits' sprites) is kept up all the same.
TEST_F(StrategicFrameTest, AnUnseenFrameDrawsNoAttackLineButKeepsTheStyleAndDigits) {
  OrderExecutionRecord& b = FireInProvince12();
  // Gives the firing stack a size, so that the digits have a right number to show: 4 plus the
  // amount of 2 makes 6.
  UnitSlotTable[12][0][3].numbers = 4;
  objects[600] = {10, 20};
  objects[601] = {200, 120};
  SelectionState.dialogAmount = 2;
  SelectionState.dialogProvince = 12;
  SelectionState.dialogCity = 0;
  SelectionState.dialogBuilding = 3;
  int32_t resets = 0, inks = 0;
  // Starts from the fixture's entries and replaces a single function, so the steps not counted
  // here still record as before.
  MapEntries m = Map();
  m.resetTextStyle = [&resets] { ++resets; };
  SetMapEntries(m);
  EngineEntries e = Engine();
  e.setInk = [&inks](uint32_t, uint32_t) { ++inks; };
  e.frameUnseen = [] { return true; };
  SetEngineEntries(e);
  UpdateMapOverlay();
  EXPECT_TRUE(lines.empty());
  EXPECT_TRUE(pastes.empty());
  // One ink call and one style reset are expected although nothing is drawn, because later text
  // output takes over whatever style is set at that point.
  EXPECT_EQ(inks, 1);
  EXPECT_EQ(resets, 1);
  // The amount's digits stand by the stack: 2, the question mark and 4 + 2.
  EXPECT_EQ(sprites[kFirstDigitSprite + 2], (std::pair<int32_t, int32_t>{-10, 30}));
  EXPECT_EQ(sprites[kQuestionSprite], (std::pair<int32_t, int32_t>{10, 30}));
  EXPECT_EQ(sprites[kFirstDigitSprite + 6], (std::pair<int32_t, int32_t>{30, 30}));
}

// Both objects are on the screen and the slots 3 and 5 are filled, so a line would appear if a bad
// index were let through. The rows try a province, a side and a slot outside their ranges, a
// target on the shooter's own side, and a building object that does not exist.
TEST_F(StrategicFrameTest, TheAttackLineNeedsSidesSlotsAndObjectsThatExist) {
  PhaseCode = 52;
  UnitSlotTable[12][0][3].unitObject = 600;
  UnitSlotTable[12][1][5].unitObject = 601;
  objects[600] = {10, 20};
  objects[601] = {200, 120};
  struct Case {
    int32_t province, firingSide, firingSlot, targetSide, targetSlot;
  };
  const Case cases[] = {
      {160, 0, 3, 1, 5}, {12, 2, 3, 1, 5}, {12, 0, 3, 2, 5}, {12, 0, 3, 0, 5},
      {12, 0, 16, 1, 5}, {12, 0, 3, 1, 16 + 999} /* no such object */, {12, 0, -1, 1, 5},
  };
  for (const Case& c : cases) {
    OrderExecutionState.battleProvince = c.province;
    OrderExecutionState.firingSide = c.firingSide;
    OrderExecutionState.firingSlot = c.firingSlot;
    OrderExecutionState.targetSide = c.targetSide;
    OrderExecutionState.targetSlot = c.targetSlot;
    UpdateMapOverlay();
    EXPECT_TRUE(lines.empty()) << c.province << " " << c.firingSide << " " << c.firingSlot << " " << c.targetSide
                               << " " << c.targetSlot;
  }
}

}  // namespace

namespace {

// Works with the engine's own camera commands and needs none of the recording functions above.
class ProjectionTest : public flowtest::FlowFixture {};

TEST_F(ProjectionTest, APointAheadOfTheCameraLandsOnTheScreen) {
  const int32_t w = ScreenWidth(), h = ScreenHeight();
  // At the origin without rotation the camera looks along positive z, so a point at (0, 0, 100)
  // falls on the middle of the screen.
  PositionCamera(0, 0.0f, 0.0f, 0.0f);
  RotateCamera(0, 0.0f, 0.0f, 0.0f);
  int32_t x = -1, y = -1;
  ASSERT_TRUE(ProjectToScreen(0, 0.0f, 0.0f, 100.0f, x, y));
  // One pixel of tolerance leaves room for rounding and for odd screen sizes.
  EXPECT_NEAR(x, w / 2, 1);
  EXPECT_NEAR(y, h / 2, 1);
  ASSERT_TRUE(ProjectToScreen(0, 10.0f, 10.0f, 100.0f, x, y));
  EXPECT_GT(x, w / 2);  // right and up
  // World y grows upwards while screen y grows downwards, so a higher point has the smaller value.
  EXPECT_LT(y, h / 2);
  EXPECT_FALSE(ProjectToScreen(0, 0.0f, 0.0f, -100.0f, x, y));  // behind
}

}  // namespace
