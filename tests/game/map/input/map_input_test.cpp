// The screen-edge layout, the map mouse (edges, wheel, automatic
// confirmation, debounce) and the camera keys.
#include "tests/game/map/input/input_fixture.h"

using namespace game::data;
using namespace game::map;
using Step = game::map::CameraStep;

namespace inputtest {
namespace {

TEST_F(InputTest, LayoutOf800x600AndOf1024x768) {
  struct Case {
    int32_t w, h;
    EdgeArea areas[kEdgeAreaCount];
  };
  const Case cases[] = {
      {800, 600,
       {{0, 160, 0, 6}, {161, 639, 0, 6}, {640, 800, 0, 6}, {794, 800, 0, 150}, {794, 800, 151, 449},
        {794, 800, 450, 600}, {80, 160, 594, 600}, {161, 639, 594, 600}, {640, 800, 594, 600}, {0, 5, 0, 150},
        {0, 5, 151, 449}, {0, 5, 450, 500}}},
      // 1024 - 204.8 = 819.2, 1024 - 6.83 = 1017.17 and 768 - 7.68 = 760.32 truncate.
      {1024, 768,
       {{0, 204, 0, 7}, {205, 818, 0, 7}, {819, 1024, 0, 7}, {1017, 1024, 0, 192}, {1017, 1024, 193, 575},
        {1017, 1024, 576, 768}, {80, 204, 760, 768}, {205, 818, 760, 768}, {819, 1024, 760, 768}, {0, 6, 0, 192},
        {0, 6, 193, 575}, {0, 6, 576, 668}}},
  };
  for (const Case& c : cases) {
    ComputeScreenLayoutFor(c.w, c.h);
    for (int i = 0; i < kEdgeAreaCount; ++i) {
      const EdgeArea& a = ScreenEdgeAreas[i];
      const EdgeArea& e = c.areas[i];
      EXPECT_EQ(a.xMin, e.xMin) << c.w << " area " << i;
      EXPECT_EQ(a.xMax, e.xMax) << c.w << " area " << i;
      EXPECT_EQ(a.yMin, e.yMin) << c.w << " area " << i;
      EXPECT_EQ(a.yMax, e.yMax) << c.w << " area " << i;
    }
  }
}

TEST_F(InputTest, ComputeScreenLayoutReadsTheDisplaySize) {
  MapInputServices s = InputServices();
  s.screenWidth = [] { return 1024; };
  s.screenHeight = [] { return 768; };
  SetMapInputServices(s);
  ComputeScreenLayout();
  EXPECT_EQ(ScreenEdgeAreas[2].xMin, 819);
  EXPECT_EQ(ScreenEdgeAreas[11].yMax, 668);
}

TEST_F(InputTest, EdgesMoveTheCameraAndSwallowTheClick) {
  struct Case {
    int32_t x, y;
    std::vector<Step> expected;
  };
  const Case cases[] = {
      {2, 480, {Step::TurnLeft}},  {2, 100, {Step::TurnLeft}},   {2, 300, {Step::PanLeft}},
      {2, 550, {}},                {40, 598, {}},                {797, 100, {Step::TurnRight}},
      {797, 500, {Step::TurnRight}}, {797, 300, {Step::PanRight}}, {100, 3, {Step::Forward}},
      {700, 3, {Step::Forward}},   {400, 3, {Step::ZoomIn}},     {100, 597, {Step::Back}},
      {700, 597, {Step::Back}},    {400, 597, {Step::ZoomOut}},  {400, 300, {}},
  };
  // A button held in the map's middle: the map click would be dispatched.
  int32_t picks = 0;
  MapInputServices s = InputServices();
  s.pickObject = [&](int32_t, int32_t, int32_t, int32_t) {
    ++picks;
    return 0;
  };
  SetMapInputServices(s);
  for (const Case& c : cases) {
    steps.clear();
    picks = 0;
    mouseX = c.x;
    mouseY = c.y;
    buttons = 2;
    now += 1000;
    HandleMapMouse();
    EXPECT_EQ(steps, c.expected) << c.x << ", " << c.y;
    // A click in an edge frame is not passed on; elsewhere it reaches the map.
    EXPECT_EQ(picks, c.expected.empty() ? 1 : 0) << c.x << ", " << c.y;
  }
}

TEST_F(InputTest, EdgesAndWheelRestWhileTheCameraFollowsOrABoxIsOpen) {
  mouseX = 2;
  mouseY = 480;
  mouseZ = 120;
  CameraFollowObject = 900;
  HandleMapMouse();
  EXPECT_TRUE(steps.empty());
  CameraFollowObject = 0;
  OrderWindowFlag = 0;
  HandleMapMouse();
  EXPECT_TRUE(steps.empty());
  OrderWindowFlag = 1;
  HandleMapMouse();
  EXPECT_EQ(steps, std::vector<Step>{Step::TurnLeft});
}

TEST_F(InputTest, WheelAccumulatesUntilThirty) {
  mouseZ = 20;
  HandleMapMouse();
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(LastMouseWheel, 0);
  mouseZ = 30;
  HandleMapMouse();
  EXPECT_EQ(steps, std::vector<Step>(5, Step::ZoomIn));  // 30 / 10 + 1 = 4, done 4 + 1 times
  EXPECT_EQ(LastMouseWheel, 30);

  struct Case {
    int32_t d;
    size_t count;
    Step step;
  };
  for (const Case& c : {Case{120, 14, Step::ZoomIn}, Case{-120, 12, Step::ZoomOut}, Case{-30, 3, Step::ZoomOut}}) {
    steps.clear();
    mouseZ = LastMouseWheel + c.d;
    HandleMapMouse();
    EXPECT_EQ(steps, std::vector<Step>(c.count, c.step)) << c.d;
  }
}

// A player's click is one press: it passes however soon it follows the last
// (a minimap click right after a city's). Only the made-up confirmation of a
// box keeps the interval of its window and target.
TEST_F(InputTest, PlayersClicksAlwaysPassMadeUpOnesKeepTheirInterval) {
  struct Case {
    int32_t window;
    int32_t target;
    int32_t gap;
    bool madeUpPassed;
  };
  // A click is recognised by MenuClickTime moving to the click's time.
  const Case cases[] = {
      {0, 0, 1, true},       {5, 0, 749, false},  {5, 0, 750, true},
      {5, 900, 99, false},   {5, 900, 100, true}, {0, 900, 20, true},
  };
  for (const Case& c : cases) {
    for (bool madeUp : {false, true}) {
      WindowMode = c.window;
      LastClickTarget = c.target;
      MenuClickTime = 50000;
      now = 50000 + c.gap;
      ComputerOnlyGame = madeUp ? 1 : 0;
      MapIdleTime = madeUp ? now - 4000 : now;  // the box has stood long enough to confirm itself
      buttons = madeUp ? 0 : 1;
      HandleMapMouse();
      const bool expected = madeUp ? c.madeUpPassed : true;
      if (!madeUp || c.window > 0) {
        EXPECT_EQ(MenuClickTime == now, expected) << c.window << " " << c.target << " " << c.gap << " " << madeUp;
      }
    }
  }
  ComputerOnlyGame = 0;
  ManualPage = 0;
}

TEST_F(InputTest, ClickTargetForgottenAfter400MsOrAnotherButton) {
  LastClickTarget = 900;
  MenuClickTime = 0;
  now = 300;
  buttons = 1;
  OrderWindowFlag = 0;  // the map takes no click: only the bookkeeping runs
  HandleMapMouse();
  EXPECT_EQ(LastClickTarget, 900);
  now += 401;
  HandleMapMouse();
  EXPECT_EQ(LastClickTarget, 0);
  LastClickTarget = 900;
  now += 150;
  buttons = 2;
  HandleMapMouse();
  EXPECT_EQ(LastClickTarget, 0);
}

TEST_F(InputTest, AutomaticConfirmationWithVisibilityZero) {
  MapMouseDelay = 0;
  struct Case {
    int32_t mode;
    bool confirms;
  };
  std::vector<Case> cases;
  for (int32_t m = 1; m <= 11; ++m) cases.push_back({m, true});
  for (int32_t m : {100, 101}) cases.push_back({m, true});
  for (int32_t m : {102, 103, 1001, 1002, 1003, 10001, 10002, 10003, 11001, 11002}) cases.push_back({m, false});
  for (const Case& c : cases) {
    calls.clear();
    WindowMode = c.mode;
    MapIdleTime = 100000;
    MenuClickTime = 0;
    buttons = 0;
    OrderWindowFlag = 0;
    now = 100250;  // not yet: 250 ms must be exceeded
    HandleMapMouse();
    EXPECT_EQ(MenuClickTime, 0) << c.mode;
    now = 100251;
    HandleMapMouse();
    EXPECT_EQ(MenuClickTime == now, c.confirms) << c.mode;
  }
}

TEST_F(InputTest, MadeUpClickLiesOnTheBoxsFirstButton) {
  MapMouseDelay = 0;
  MapIdleTime = 0;
  now = 5000;
  for (int32_t mode : {11, 100}) {
    calls.clear();
    WindowMode = mode;
    MenuClickTime = 0;
    HandleMapMouse();
    ASSERT_EQ(Calls("endOrderEntry").size(), mode == 11 ? 1u : 0u);
    if (mode == 11) {
      EXPECT_EQ(Calls("endOrderEntry")[0].args, (std::vector<int32_t>{BoxOrigin[0] + 125, BoxOrigin[1] + 345}));
    } else {
      // The phase-end box's first button ends the phase.
      EXPECT_EQ(WindowMode, 0);
    }
  }
}

TEST_F(InputTest, VisibilityWaitGrowsWithTheSquare) {
  MapMouseDelay = 10;  // 40,250 ms
  WindowMode = 11;
  MapIdleTime = 0;
  now = 40250;
  HandleMapMouse();
  EXPECT_TRUE(Calls("endOrderEntry").empty());
  now = 40251;
  HandleMapMouse();
  EXPECT_EQ(Calls("endOrderEntry").size(), 1u);
}

TEST_F(InputTest, ComputerOnlyGameRunsByItself) {
  ComputerOnlyGame = 1;
  PhaseCode = 3;
  WindowMode = 0;
  HandleMapMouse();
  EXPECT_EQ(WindowMode, 100);
  EXPECT_EQ(OrderWindowFlag, 0);

  // Every box, the battle boxes and the manual viewer too, after 3 seconds.
  OrderWindowFlag = 0;
  for (int32_t mode : {10001, 102, 11}) {
    WindowMode = mode;
    MapIdleTime = now;
    MenuClickTime = 0;
    now += 3000;
    HandleMapMouse();
    EXPECT_NE(MenuClickTime, now) << mode;
    now += 1;
    HandleMapMouse();
    EXPECT_EQ(MenuClickTime, now) << mode;
  }
  EXPECT_EQ(Calls("battleBoxClick").size(), 1u);
  EXPECT_EQ(Calls("endOrderEntry").size(), 1u);

  // Return ends the run: no box opens by itself any more.
  keys.enter = true;
  keys.typed = '\r';
  HandleMapCameraKeys();
  EXPECT_EQ(ComputerOnlyGame, 0);
  WindowMode = 0;
  OrderWindowFlag = 1;
  HandleMapMouse();
  EXPECT_EQ(WindowMode, 0);
}

// A watcher of a computer-only game leaves the pointer anywhere: at every
// edge and corner the camera may step, and the phase still ends by itself
// and its box is still confirmed.
TEST_F(InputTest, ComputerOnlyGameGoesOnWithThePointerAtAnyEdge) {
  const int32_t points[][2] = {{400, 0},   {0, 0},     {799, 0}, {0, 300}, {799, 300},
                               {0, 480},   {400, 599}, {120, 599}, {799, 599}, {400, 300}};
  ComputerOnlyGame = 1;
  for (const auto& [x, y] : points) {
    PhaseCode = 3;
    mouseX = x;
    mouseY = y;
    WindowMode = 0;
    OrderWindowFlag = 1;
    now += 1000;
    HandleMapMouse();
    EXPECT_EQ(WindowMode, 100) << x << ", " << y << ": the order phase was not ended";
    EXPECT_EQ(OrderWindowFlag, 0) << x << ", " << y;
    // The phase-end box confirms itself after 3 seconds.
    MapIdleTime = now;
    MenuClickTime = 0;
    now += 3001;
    HandleMapMouse();
    EXPECT_EQ(MenuClickTime, now) << x << ", " << y << ": the box was not confirmed";
  }
  ComputerOnlyGame = 0;
}

TEST_F(InputTest, ComputerOnlyGameLeavesTheExecutionAlone) {
  ComputerOnlyGame = 1;
  PhaseCode = 52;
  HandleMapMouse();
  EXPECT_EQ(WindowMode, 0);
}

TEST_F(InputTest, KeyTable) {
  struct Case {
    MapKeys keys;
    std::vector<Step> expected;
  };
  auto k = [](auto f) {
    MapKeys m;
    f(m);
    return m;
  };
  const Case cases[] = {
      {k([](MapKeys& m) { m.up = true; }), {Step::Forward}},
      {k([](MapKeys& m) { m.down = true; }), {Step::Back}},
      {k([](MapKeys& m) { m.left = true; }), {Step::TurnLeft}},
      {k([](MapKeys& m) { m.right = true; }), {Step::TurnRight}},
      {k([](MapKeys& m) { m.space = true; }), {Step::ZoomIn}},
      {k([](MapKeys& m) { m.ctrl = true; }), {Step::ZoomOut}},
      {k([](MapKeys& m) { m.typed = 'W'; }), {Step::Forward}},
      {k([](MapKeys& m) { m.typed = 'w'; }), {Step::Forward}},
      {k([](MapKeys& m) { m.typed = 'S'; }), {Step::Back}},
      {k([](MapKeys& m) { m.typed = 's'; }), {Step::Back}},
      {k([](MapKeys& m) { m.typed = 'A'; }), {Step::PanLeft}},
      {k([](MapKeys& m) { m.typed = 'a'; }), {Step::PanLeft}},
      {k([](MapKeys& m) { m.typed = 'D'; }), {Step::PanRight}},
      {k([](MapKeys& m) { m.typed = 'd'; }), {Step::PanRight}},
      {k([](MapKeys& m) { m.typed = 'x'; }), {}},
      // Several keys act in the same frame, the held keys first.
      {k([](MapKeys& m) {
         m.up = true;
         m.ctrl = true;
         m.typed = 'd';
       }),
       {Step::Forward, Step::ZoomOut, Step::PanRight}},
  };
  for (const Case& c : cases) {
    steps.clear();
    keys = c.keys;
    HandleMapCameraKeys();
    EXPECT_EQ(steps, c.expected) << c.keys.typed;
  }
}

TEST_F(InputTest, KeysRestWhileTheCameraFollowsButReturnActs) {
  MapCameraValue = 880;
  ComputerOnlyGame = 1;
  keys.up = keys.space = true;
  keys.typed = 'w';
  keys.enter = true;
  HandleMapCameraKeys();
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(ComputerOnlyGame, 0);
}

TEST_F(InputTest, TypedTextEmptiedAtMostThreeTimesASecond) {
  // No character or a blank: emptied every frame.
  keys.typed = 0;
  HandleMapCameraKeys();
  keys.typed = ' ';
  HandleMapCameraKeys();
  EXPECT_EQ(entryClears, 2);
  // A held letter: once per 333 ms.
  entryClears = 0;
  keys.typed = 'w';
  CameraKeyTime = 0;
  now = 1000;
  for (int frame = 0; frame < 30; ++frame, now += 33) HandleMapCameraKeys();
  // Frames every 33 ms from 1000 to 1957: cleared at 1000, 1363 and 1726.
  EXPECT_EQ(entryClears, 3);
  EXPECT_GE(CameraKeyTime, 1000);
}

}  // namespace
}  // namespace inputtest
