// DrawMapHud as the turn's stepper: what it steps and draws by map input,
// window, phase, province event step and network role.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/display.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "engine/image/image.h"
#include "game/data/menu_layout.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/map/hud/hud.h"
#include "platform/device.h"
#include "platform/skipped_frames.h"
#include "tests/game/map/map_fixture.h"

using namespace game::data;
using namespace game::map;

namespace {

class HudFrameTest : public maptest::MapFixture {
 protected:
  void SetUp() override {
    StartEngine(false);
    if (IsSkipped()) return;
    LoadScenario();
    LoadInterfaceImages();
    HudServices s;
    s.frameTime = [this] { return now_; };
    s.readProvinceEventBlock = [this] {
      ++reads_;
      return moreBlocks_;
    };
    s.executeProvinceEvent = [this] {
      ++executes_;
      return moreWork_;
    };
    s.runExecutionPhase = [this] { ++executions_; };
    s.showHudTips = [this] { ++tips_; };
    s.runUnitGallery = [this] { ++gallery_; };
    s.drawResearchDialog = [this](int32_t n) { dialogs_.push_back(1001 * 100 + n); };
    s.drawProductionDialog = [this](int32_t n) { dialogs_.push_back(1002 * 100 + n); };
    s.drawDiplomacyDialog = [this](int32_t n) { dialogs_.push_back(1003 * 100 + n); };
    SetHudServices(s);
    PlayerNation = 0;
    TurnNation = 0;
    GameState = 1;
    PhaseCode = 50;
    WindowMode = 0;
    OrderWindowFlag = 1;
    EventStep = 0;
    NetworkGame = 0;
    NetworkHost = 0;
    SelectionState.animationState = 0;
    PanelItem = -1;
    RecordHudTexts(&texts_);
  }
  void TearDown() override {
    RecordHudTexts(nullptr);
    SetHudServices({});
    MapFixture::TearDown();
  }
  bool DrewText(const std::string& text) const {
    for (const HudText& t : texts_)
      if (t.text == text) return true;
    return false;
  }

  int32_t now_ = 100000;
  int32_t moreBlocks_ = 1, moreWork_ = 0;
  int reads_ = 0, executes_ = 0, executions_ = 0, tips_ = 0, gallery_ = 0;
  std::vector<int32_t> dialogs_;
  std::vector<HudText> texts_;
};

TEST_F(HudFrameTest, ExecutionStepsOnASingleMachineAndOnTheHostOnly) {
  struct Case {
    uint8_t network, host;
    int32_t phase;
    int executions;
  };
  const Case cases[] = {{0, 0, 50, 1}, {1, 1, 51, 1}, {1, 0, 50, 0}, {0, 0, 49, 0}};
  for (const Case& c : cases) {
    executions_ = 0;
    NetworkGame = c.network;
    NetworkHost = c.host;
    PhaseCode = c.phase;
    DrawMapHud();
    EXPECT_EQ(executions_, c.executions) << int(c.network) << int(c.host) << " phase " << c.phase;
  }
}

TEST_F(HudFrameTest, ProvinceEventHoldsTheExecution) {
  // Step 1 reads blocks while the file has them; an exhausted file ends the event.
  EventStep = 1;
  DrawMapHud();
  EXPECT_EQ(reads_, 1);
  EXPECT_EQ(EventStep, 1);
  EXPECT_EQ(executions_, 0);
  moreBlocks_ = 0;
  DrawMapHud();
  EXPECT_EQ(EventStep, 0);
  EXPECT_EQ(executions_, 0);
  DrawMapHud();  // the execution resumes in the next frame
  EXPECT_EQ(executions_, 1);

  // Step 2 returns to 1 only 5000 ms after the last battle step.
  EventStep = 2;
  BattleStepTime = now_ - 4999;
  DrawMapHud();
  EXPECT_EQ(EventStep, 2);
  BattleStepTime = now_ - 5000;
  moreWork_ = 1;
  DrawMapHud();
  EXPECT_EQ(EventStep, 2);  // work left in this frame
  moreWork_ = 0;
  DrawMapHud();
  EXPECT_EQ(EventStep, 1);
  EXPECT_EQ(executes_, 3);
  EXPECT_EQ(executions_, 1);

  // A network client still steps events.
  NetworkGame = 1;
  NetworkHost = 0;
  EventStep = 1;
  moreBlocks_ = 1;
  DrawMapHud();
  EXPECT_EQ(reads_, 3);
  // Other values above 0 wait.
  EventStep = 5;
  DrawMapHud();
  EXPECT_EQ(reads_, 3);
  EXPECT_EQ(executions_, 1);
}

TEST_F(HudFrameTest, MovingStackStopsTheFrameAfterTheTitleLine) {
  CopyField(PhaseTitleText, ">>> title <<<");
  SelectionState.animationState = 1;
  EventStep = 1;
  DrawMapHud();
  OrderWindowFlag = 0;
  PhaseCode = 8;
  DrawMapHud();
  EXPECT_EQ(reads_, 0);
  EXPECT_EQ(executions_, 0);
  EXPECT_EQ(tips_, 0);
  EXPECT_NE(WindowMode, 5);  // no movement box
  EXPECT_TRUE(DrewText(">>> title <<<"));
  SelectionState.animationState = 2;
  DrawMapHud();
  EXPECT_NE(WindowMode, 5);
  SelectionState.animationState = 0;
  DrawMapHud();
  EXPECT_EQ(WindowMode, 5);
  EXPECT_EQ(tips_, 1);
}

// A step of the execution that ends the month presents the loading screens,
// which take what the frame drew before the step: the panel and its title
// line, now the new month's, are drawn again, so that the map does not come
// back bare. A step that stays in the execution draws nothing more.
TEST_F(HudFrameTest, AStepThatEndsTheMonthDrawsThePanelAgain) {
  struct Case {
    const char* what;
    int32_t phaseAfter;
    bool redrawn;
  };
  const Case cases[] = {{"the month ended", 0, true}, {"the execution goes on", 55, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudServices s = Services();
    s.runExecutionPhase = [&] {
      texts_.clear();  // the loading screens cleared the frame
      PhaseCode = c.phaseAfter;
      CopyField(PhaseTitleText, ">>> next month <<<");
    };
    SetHudServices(s);
    CopyField(PhaseTitleText, ">>> this month <<<");
    PhaseCode = 60;
    OrderWindowFlag = 1;
    texts_.clear();
    DrawMapHud();
    EXPECT_EQ(DrewText(">>> next month <<<"), c.redrawn);
  }
}

// The sprites that exist (numbers up to 32767).
std::vector<int32_t> ExistingSprites() {
  std::vector<int32_t> sprites;
  for (int32_t n = 1; n <= 32767; ++n)
    if (SpriteExists(n)) sprites.push_back(n);
  return sprites;
}

// The month's closing steps (55-59) may draw frames of their own while they
// wait: the screen of the pass stands in them as one sprite more, which goes
// with the step (left behind, any later "show every sprite" would put a stale
// picture over the map), and the panel is drawn again for the pass's frame.
// The battles and moves before (54), the month's end (60, with its own
// loading screens) and a network client, which runs no step while the host
// does, hold nothing.
TEST_F(HudFrameTest, TheMonthsClosingStepsHoldTheScreenForTheirOwnFramesOnly) {
  struct Case {
    int32_t phase;
    uint8_t client;
    bool held;
  };
  const Case cases[] = {{54, 0, false}, {55, 0, true}, {56, 0, true}, {58, 0, true},
                        {59, 0, true},  {60, 0, false}, {58, 1, false}};
  const std::vector<int32_t> before = ExistingSprites();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.phase) + (c.client ? " on a client" : ""));
    std::vector<int32_t> during = before;
    HudServices s = Services();
    s.runExecutionPhase = [&] { during = ExistingSprites(); };
    SetHudServices(s);
    NetworkGame = c.client;
    NetworkHost = 0;
    PhaseCode = c.phase;
    OrderWindowFlag = 1;
    CopyField(PhaseTitleText, ">>> closing <<<");
    texts_.clear();
    DrawMapHud();
    EXPECT_EQ(during.size(), before.size() + (c.held ? 1 : 0));
    EXPECT_EQ(ExistingSprites(), before) << "a sprite stayed after the step";
    // The title line once before the step, and again after a held one.
    EXPECT_EQ(std::count_if(texts_.begin(), texts_.end(), [](const HudText& t) { return t.text == ">>> closing <<<"; }),
              c.held ? 2 : 1);
  }
}

// The closing steps come one after another at every frame: the image under
// the held screen stays between them, also from one closing phase to the next
// (each step grabs into the texture the last one left, with the screen as it
// stands before that step), and goes when a step leaves the closing phases,
// or when a step of another phase comes.
TEST_F(HudFrameTest, ClosingStepsGrabIntoOneTextureThatGoesWithTheClosingPhases) {
  constexpr int32_t kHeld = 30000;
  platform::Device* device = GetDirect3DDevice();
  ASSERT_NE(device, nullptr);
  struct Step {
    int32_t phase, phaseAfter;
    uint32_t screen;  // the colour the screen stands in before the step
    bool keptAfter;   // the image is there after the step
  };
  const Step steps[] = {{58, 58, 0xFF204060u, true},
                        {58, 58, 0xFF604020u, true},
                        {58, 59, 0xFF10A030u, true},
                        {59, 59, 0xFF3050C0u, true},
                        {59, 60, 0xFF802010u, false},
                        {55, 55, 0xFF4080C0u, true},
                        {60, 60, 0xFF000000u, false}};
  std::vector<int32_t> sprites;
  platform::Texture* texture = nullptr;
  uint32_t grabbed = 0;
  int32_t phaseAfter = 0;
  HudServices s = Services();
  s.runExecutionPhase = [&] {
    texture = engine::image::GetImageTexture(kHeld);
    grabbed = 0;
    if (texture) {
      const std::vector<uint32_t> corner = device->ReadPixels(texture->SurfaceLevel(0), platform::Rect{0, 0, 1, 1});
      if (corner.size() == 1) grabbed = corner[0];
    }
    sprites = ExistingSprites();
    PhaseCode = phaseAfter;
  };
  SetHudServices(s);
  const std::vector<int32_t> before = ExistingSprites();
  platform::Texture* first = nullptr;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i) + " in phase " + std::to_string(step.phase));
    ASSERT_EQ(device->Clear(0, nullptr, platform::clear::kTarget, step.screen, 1.0f, 0), platform::Result::Ok);
    PhaseCode = step.phase;
    phaseAfter = step.phaseAfter;
    OrderWindowFlag = 1;
    DrawMapHud();
    const bool closing = step.phase <= 59;
    EXPECT_EQ(sprites.size(), before.size() + (closing ? 1 : 0));
    EXPECT_EQ(ExistingSprites(), before) << "a sprite stayed after the step";
    EXPECT_EQ(texture != nullptr, closing);
    if (closing) {
      EXPECT_EQ(grabbed, step.screen) << "the held screen is not the one before the step";
    }
    // From phase 58 into 59 every step draws into the first step's texture.
    if (i == 0) first = texture;
    if (i >= 1 && i <= 4) {
      EXPECT_EQ(texture, first);
    }
    EXPECT_EQ(ImageExists(kHeld), step.keptAfter ? 1 : 0);
  }
}

// The title line starts at x 250 where it fits the rest of the row; a longer
// one moves left until its end is on the screen (as on an 800 px wide
// window); one wider than the screen starts at the left margin.
TEST_F(HudFrameTest, TitleLineEndsOnTheScreen) {
  SelectionState.animationState = 1;  // the frame ends after the title line
  const int32_t width = ScreenWidth();
  ASSERT_GT(width, 300);
  std::string longer = ">>>", widest = ">>>";
  while (TextWidth(longer.c_str()) < width - 200) longer += " * 643 PP";
  while (TextWidth(widest.c_str()) < width + 50) widest += " * 643 PP";
  struct Case {
    const char* what;
    std::string text;
  };
  for (const Case& c : {Case{"short", ">>> title <<<"}, Case{"longer", longer}, Case{"widest", widest}}) {
    SCOPED_TRACE(c.what);
    CopyField(PhaseTitleText, c.text.c_str());
    texts_.clear();
    DrawMapHud();
    ASSERT_EQ(std::string(PhaseTitleText), c.text);
    ASSERT_TRUE(DrewText(c.text));
    const HudText& title =
        *std::find_if(texts_.begin(), texts_.end(), [&](const HudText& t) { return t.text == c.text; });
    const int32_t textWidth = TextWidth(PhaseTitleText);
    if (textWidth <= width - 250 - 6) {
      EXPECT_EQ(title.x, 250);
    } else if (textWidth <= width - 12) {
      EXPECT_LT(title.x, 250);
      EXPECT_LE(title.x + textWidth, width - 6);
      EXPECT_GE(title.x, 6);
    } else {
      EXPECT_EQ(title.x, 6);
    }
  }
}

TEST_F(HudFrameTest, NoPanelWithoutAnItem) {
  PanelItem = -1;
  PanelProvince = 3;
  PanelClass = 4;
  DrawMapHud();
  for (const HudText& t : texts_) EXPECT_NE(t.text, "Province:");
  PanelItem = 0;
  PanelProvince = ProvinceTable[0].control >= 0 ? 0 : 0;
  CityTable[0].province = 0;
  texts_.clear();
  DrawMapHud();
  EXPECT_TRUE(DrewText("Province:"));
}

TEST_F(HudFrameTest, WindowsAndPhaseBoxes) {
  OrderWindowFlag = 0;
  struct Case {
    int32_t window, phase, windowAfter, phaseAfter;
  };
  const Case cases[] = {
      {10001, 52, 10001, 52},  // a land battle window in the sea battle phase: nothing
      {10002, 52, 10002, 52},  // the sea battle box
      {0, 9, 0, 10},           // transport skipped
      {0, 11, 0, 12},          // construction skipped
      {0, 10, 7, 10},          // politics box
      {0, 12, 9, 12},
      {0, 13, 10, 13},
      {0, 14, 11, 14},
      {100, 8, 100, 8},  // end-of-phase box
  };
  for (const Case& c : cases) {
    WindowMode = c.window;
    PhaseCode = c.phase;
    texts_.clear();
    DrawMapHud();
    EXPECT_EQ(WindowMode, c.windowAfter) << c.window << " " << c.phase;
    EXPECT_EQ(PhaseCode, c.phaseAfter) << c.window << " " << c.phase;
  }
  WindowMode = 10001;
  PhaseCode = 52;
  texts_.clear();
  DrawMapHud();
  EXPECT_FALSE(DrewText("OFFENSIVE BATTLE"));
  WindowMode = 10002;
  DrawMapHud();
  EXPECT_TRUE(DrewText("SEA BATTLE"));

  for (int32_t w : {1001, 1002, 1003}) {
    WindowMode = w;
    DrawMapHud();
  }
  EXPECT_EQ(dialogs_, (std::vector<int32_t>{100100, 100200, 100300}));
  EXPECT_EQ(executions_, 0);
}

// A frame nobody looks at: the end-of-phase box records its window and the
// corner its clicks measure from, and the compass needle follows the camera,
// but neither the panel nor the box writes or pastes anything; the next
// drawn frame draws both whole.
TEST_F(HudFrameTest, AnUnseenFrameKeepsTheBoxCornerAndNeedleButDrawsNothing) {
  platform::Device* device = GetDirect3DDevice();
  ASSERT_NE(device, nullptr);
  if (!SpriteExists(22)) PlaceSprite(22, 700.0f, 550.0f, 21);  // any picture stands for the needle
  ASSERT_EQ(SpriteExists(22), 1);
  OrderWindowFlag = 0;
  WindowMode = 100;
  PhaseCode = 8;
  BoxOrigin[0] = BoxOrigin[1] = -1;
  RotateCamera(MapCameraId, 0.0f, 30.0f, 0.0f);
  ASSERT_TRUE(platform::SetDrawingSkipped(device, true));
  texts_.clear();
  const uint64_t draws = device->Stats().drawCalls;
  DrawMapHud();
  EXPECT_EQ(device->Stats().drawCalls, draws);
  EXPECT_TRUE(texts_.empty());
  EXPECT_EQ(WindowMode, 100);
  EXPECT_EQ(BoxOrigin[0], ScreenWidth() / 2 - 200);
  EXPECT_EQ(BoxOrigin[1], ScreenHeight() / 2 - 200);
  EXPECT_FLOAT_EQ(SpriteAngle(22), 330.0f);
  ASSERT_TRUE(platform::SetDrawingSkipped(device, false));
  DrawMapHud();
  EXPECT_GT(device->Stats().drawCalls, draws);
  EXPECT_TRUE(DrewText("END PHASE"));
  EXPECT_TRUE(DrewText(PhaseTitleText));
}

// A refusal box over an order window: the window is drawn under the box
// every frame; a box over the map draws no window.
TEST_F(HudFrameTest, ABoxOverAnOrderWindowIsDrawnOverIt) {
  PhaseCode = 13;
  bool boxFirst = false;
  HudServices s = Services();
  s.drawProductionDialog = [&](int32_t n) {
    dialogs_.push_back(1002 * 100 + n);
    boxFirst = DrewText("Not enough PP for this unit !");
  };
  SetHudServices(s);
  WindowMode = 1002;
  ShowInfoBox(50, 11, "Not enough PP for this unit !", "OK", "");
  texts_.clear();
  DrawMapHud();
  EXPECT_EQ(dialogs_, (std::vector<int32_t>{100200}));
  EXPECT_FALSE(boxFirst);
  EXPECT_TRUE(DrewText("Not enough PP for this unit !"));
  EXPECT_EQ(WindowMode, 103);

  dialogs_.clear();
  WindowMode = 0;
  ShowInfoBox(50, 11, "No own factory selected !", "OK", "");
  DrawMapHud();
  EXPECT_TRUE(dialogs_.empty());
}

TEST_F(HudFrameTest, GalleryReplacesTheBoxes) {
  GameState = 6;
  OrderWindowFlag = 0;
  PhaseCode = 10;
  WindowMode = 0;
  DrawMapHud();
  EXPECT_EQ(gallery_, 1);
  EXPECT_EQ(WindowMode, 0);
}

TEST_F(HudFrameTest, MarkerFollowsTheCameraAndNeedsScales) {
  // A Europe map (scale 1) as the sample scenario.
  int32_t x = 0, y = 0;
  HudPosition[0] = 0.0f;
  HudPosition[1] = 10.0f;
  EXPECT_FALSE(MinimapMarkerPosition(x, y));
  HudPosition[0] = 10.0f;
  HudPosition[1] = 0.0f;
  EXPECT_FALSE(MinimapMarkerPosition(x, y));
  DrawMapHud();  // no marker, no fault

  ScreenBoxRecord& marker = ScreenBoxTable[ScreenBoxRow("Minimap-PositionsMarker")];
  marker.mapScreen[0] = 16;
  marker.mapScreen[1] = 12;
  HudPosition[0] = 10.0f;
  HudPosition[1] = 20.0f;
  MapDepth = 2000;
  MapCameraId = 0;
  // The minimap stays where the layout file puts it.
  const ScreenBoxRecord& minimap = ScreenBoxTable[ScreenBoxRow("Minimap")];
  const int32_t mx = minimap.pXK1, my = minimap.pYK1;
  // The camera at its default place; the marker's place follows the formula.
  ASSERT_TRUE(MinimapMarkerPosition(x, y));
  const int32_t cx = static_cast<int32_t>(CameraPositionX(0) / 10.0f) * 2;
  const int32_t cz = static_cast<int32_t>((2000 - static_cast<int32_t>(CameraPositionZ(0))) / 20.0f) * 2;
  EXPECT_EQ(x, cx + mx + 10 - 5 - 8);
  EXPECT_EQ(y, cz + my + 10 - 6);
  PositionCamera(0, 100.0f, 50.0f, 1000.0f);
  ASSERT_TRUE(MinimapMarkerPosition(x, y));
  EXPECT_EQ(x, 20 + mx + 10 - 5 - 8);
  EXPECT_EQ(y, 100 + my + 10 - 6);
  PositionCamera(0, 100.0f, 50.0f, 1400.0f);  // further north: higher up
  int32_t y2 = 0;
  ASSERT_TRUE(MinimapMarkerPosition(x, y2));
  EXPECT_LT(y2, y);
}

}  // namespace
