#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/commands/camera.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"
#include "platform/device.h"
#include "platform/skipped_frames.h"

namespace game::map {

using namespace game::data;
using hud::Box;

void ResetTextStyle() {
  SetTextSize(12);
  hud::InkEntries(kColourBlack, kColourSnow);
}

namespace {

// Where the title line starts, and its least distance to the screen's sides.
constexpr int32_t kTitleLineX = 250, kTitleLineMargin = 6;

// A float that must become an int32: false for NaN, infinities and values
// outside the range.
bool ToInt(float value, int32_t& out) {
  if (!std::isfinite(value) || value >= 2147483520.0f || value <= -2147483520.0f) return false;
  out = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool MinimapMarkerPosition(int32_t& x, int32_t& y) {
  const float scaleX = HudPosition[0];
  const float scaleZ = HudPosition[1];
  // Without a scene or minimap the scales are 0: no marker.
  if (scaleX == 0.0f || scaleZ == 0.0f || !std::isfinite(scaleX) || !std::isfinite(scaleZ)) return false;
  const bool worldMap = ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount && ScenarioTable[ScenarioIndex].mapScale == 2;
  const float cameraX = CameraPositionX(MapCameraId);
  const float cameraZ = CameraPositionZ(MapCameraId);
  int32_t mx = 0, z = 0, mz = 0;
  if (!ToInt(cameraX / scaleX, mx) || !ToInt(cameraZ, z)) return false;
  if (!worldMap) mx *= 2;
  const int64_t depthLeft = static_cast<int64_t>(MapDepth) - z;
  if (!ToInt(static_cast<float>(depthLeft) / scaleZ, mz)) return false;
  mz *= 2;
  const ScreenBoxRecord& minimap = Box("Minimap");
  const ScreenBoxRecord& image = Box("Minimap-Image");
  const ScreenBoxRecord& marker = Box("Minimap-PositionsMarker");
  const int64_t px = int64_t{mx} + minimap.pXK1 + image.pXK1 + (worldMap ? 0 : -5) - marker.mapScreen[0] / 2;
  const int64_t py = int64_t{mz} + minimap.pYK1 + image.pYK1 - marker.mapScreen[1] / 2;
  if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) return false;
  x = static_cast<int32_t>(px);
  y = static_cast<int32_t>(py);
  return true;
}

namespace {

// The sprites of the map's 2D layer: the compass needle (22), the HUD's
// buttons (24-46), the panel's flag (47) and the amount digits (52-63).
constexpr int32_t kFirstHudSprite = 22, kLastHudSprite = 63;
std::vector<int32_t> CoveredSprites;

}  // namespace

void CoverHudSprites(int32_t image, int32_t x, int32_t y) {
  if (!ImageExists(image)) return;
  const int32_t right = x + ImageWidth(image), bottom = y + ImageHeight(image);
  for (int32_t sprite = kFirstHudSprite; sprite <= kLastHudSprite; ++sprite) {
    if (!SpriteExists(sprite) || !SpriteVisible(sprite)) continue;
    const int32_t left = SpriteX(sprite) - SpriteOffsetX(sprite), top = SpriteY(sprite) - SpriteOffsetY(sprite);
    if (left >= right || top >= bottom || left + SpriteWidth(sprite) <= x || top + SpriteHeight(sprite) <= y) continue;
    HideSprite(sprite);
    CoveredSprites.push_back(sprite);
  }
}

void UncoverHudSprites() {
  for (const int32_t sprite : CoveredSprites)
    if (SpriteExists(sprite)) ShowSprite(sprite);
  CoveredSprites.clear();
}

namespace {

// The window modes of the order phases' start boxes (1 turn start .. 11
// orders complete).
constexpr int32_t kFirstPhaseBoxMode = 1, kLastPhaseBoxMode = 11;
// The last order phase: the orders-complete box.
constexpr int32_t kLastOrderPhase = 14;

void DrawPhaseBox() {
  switch (PhaseCode) {
    case 0: DrawTurnStartBox(); break;
    case 1: DrawOffensiveBox(); break;
    case 2: case 3: case 4: case 5: case 6: DrawSupportOffensiveBox(); break;
    case 7: DrawAirSeaAttackBox(); break;
    case 8: DrawMovementBox(); break;
    case 9: SkipTransportPhase(); break;
    case 10: DrawPoliticsBox(); break;
    case 11: SkipConstructionPhase(); break;
    case 12: DrawResearchBox(); break;
    case 13: DrawProductionBox(); break;
    case 14: DrawOrdersCompleteBox(); break;
    case 51: if (WindowMode == 10001) DrawLandBattleBox(); break;
    case 52: if (WindowMode == 10002) DrawSeaBattleBox(); break;
    case 53: if (WindowMode == 10003) DrawAirBattleBox(); break;
    case 56: if (WindowMode == 11002) Services().formatPoliticsEventText(); break;
    case 58: if (WindowMode == 11001) Services().formatResearchProgressText(); break;
    default: break;
  }
  // The title line names the phase whose box is open: a box may have moved
  // the phase on (a phase without orders) or chosen the supported ally in
  // this frame, and a loaded game brings the line it was saved with.
  if (PhaseCode >= 0 && PhaseCode <= kLastOrderPhase) hud::NamePhaseInTitle();
}

// Draws the order window of the mode; false when the mode is none.
bool DrawOrderWindow(int32_t mode) {
  switch (mode) {
    case 1001: Services().drawResearchDialog(PlayerNation); return true;
    case 1002: Services().drawProductionDialog(PlayerNation); return true;
    case 1003: Services().drawDiplomacyDialog(PlayerNation); return true;
    default: return false;
  }
}

// The month's closing steps (transports, politics, buildings, research and
// production) each carry out a whole phase in one pass, and some of them wait
// there while the map is drawn automatically (the research shows each result
// for a second). Those frames come after the panel pasted for the pass, and
// the scene drawn after each of them covers it: the screen as the pass drew it
// stands in them as a sprite beneath every other one, and goes with the step.
// The image under the sprite stays from one closing step to the next, through
// all the closing phases of the month, so that each step grabs into the
// texture the last one left instead of making one; it goes when a step leaves
// the closing phases, or when a step of another phase comes.
constexpr int32_t kFirstClosingPhase = 55, kLastClosingPhase = 59;
constexpr int32_t kHeldScreen = 30000;  // image and sprite of the held screen
bool HeldScreenKept = false;            // the image stays for the next closing step

bool ClosingPhase() { return PhaseCode >= kFirstClosingPhase && PhaseCode <= kLastClosingPhase; }

// A headless run (the null device with its drawing off) shows no frame at
// all: there is no screen to hold.
bool NobodyLooks() {
  const platform::Device* device = GetDirect3DDevice();
  return !device || (device->IsNull() && platform::DrawingSkipped(device));
}

// Outside the closing phases no step holds the screen: the kept image goes.
void FreeHeldScreenOutsideClosing() {
  if (!HeldScreenKept || ClosingPhase()) return;
  HeldScreenKept = false;
  if (ImageExists(kHeldScreen)) DeleteImage(kHeldScreen);
}

void HoldScreen() {
  if (NobodyLooks()) return;
  GetImage(kHeldScreen, 0, 0, ScreenWidth(), ScreenHeight(), 1);
  if (!ImageExists(kHeldScreen)) return;
  HeldScreenKept = true;
  PlaceSprite(kHeldScreen, 0.0f, 0.0f, kHeldScreen);
  SetSprite(kHeldScreen, 0, 0);
  SetSpritePriority(kHeldScreen, -1);
}

// The sprite goes with every step (a later "show every sprite" would put a
// stale picture over the map); the image only with the closing phases.
void ReleaseScreen() {
  if (SpriteExists(kHeldScreen)) DeleteSprite(kHeldScreen);
  FreeHeldScreenOutsideClosing();
}

// One step of the turn; true when it was a closing step under the held screen.
bool StepTurn() {
  const HudServices& s = Services();
  if (EventStep == 1) {
    if (s.readProvinceEventBlock() == 0) EventStep = 0;
  } else if (EventStep == 2) {
    if (s.executeProvinceEvent() == 0 &&
        static_cast<int64_t>(s.frameTime()) - BattleStepTime >= 5000)
      EventStep = 1;
  } else if (EventStep <= 0 && PhaseCode >= 50 && (NetworkGame == 0 || NetworkHost == 1)) {
    const bool closing = ClosingPhase();
    FreeHeldScreenOutsideClosing();
    if (closing) HoldScreen();
    s.runExecutionPhase();
    if (closing) ReleaseScreen();
    return closing;
  }
  return false;
}

// The panel, the minimap and its marker, the unit panel and the title line.
// In a frame nobody looks at only what a later frame reads is kept up: the
// sprites the boxes covered come back, the compass needle turns and the unit
// panel keeps its flag sprite; the pastes and the title line are left out.
void DrawHudPanel() {
  UncoverHudSprites();
  const bool unseen = hud::FrameUnseen();
  if (!unseen) hud::Paste(20, 0, 0, true);
  if (SpriteExists(22)) RotateSprite(22, WrapAngle(360.0f - CameraAngleY(MapCameraId)));
  int32_t markerX = 0, markerY = 0;
  if (!unseen && MinimapMarkerPosition(markerX, markerY)) hud::Paste(23, markerX, markerY, true);

  if (PanelItem >= 0 && PanelProvince >= 0) {
    const int32_t picture = DrawUnitInfoPanel();
    if (!unseen && picture >= 320 && ImageExists(picture)) {
      const ScreenBoxRecord& field = Box("UnitsAndInfoFields-UnitImageField");
      PasteImage(picture, field.pXK1, field.pYK1, 0);
    }
  }
  // The title line follows the stock in every phase: an order that spends
  // PP, a refund and the execution's steps change it between phase changes.
  // Its text is part of the game's state (saved with it), so it follows in
  // frames nobody looks at as well.
  hud::FollowStockInTitle();
  if (unseen) return;
  // The title line starts at x 250; on a narrow screen a line too long for
  // the rest of the row moves left so that its end stays on the screen.
  const int32_t titleX =
      std::clamp(ScreenWidth() - kTitleLineMargin - TextWidth(PhaseTitleText), kTitleLineMargin, kTitleLineX);
  hud::Write(titleX, ScreenHeight() - 17, PhaseTitleText);
}

}  // namespace

void DrawMapHud() {
  DrawHudPanel();
  if (SelectionState.animationState > 0) return;
  if (PhaseCode < 50) Services().showHudTips();
  if (GameState == 6) {
    Services().runUnitGallery();
    return;
  }
  // A phase's start box that is open takes every click (the dispatcher sends
  // them to it): it is drawn, whatever opened it (a load reopens the saved
  // phase's box over a map that took input when the game was saved).
  if (OrderWindowFlag == 1 && WindowMode >= kFirstPhaseBoxMode && WindowMode <= kLastPhaseBoxMode && PhaseCode < 50)
    OrderWindowFlag = 0;
  if (OrderWindowFlag == 1) {
    const bool executing = PhaseCode >= 50;
    const bool held = StepTurn();
    // A closing step that drew frames of its own, and a step that ended the
    // month with its loading screens, took the panel drawn above with them:
    // the pass's frame shows the map with its HUD.
    if (held || (executing && PhaseCode < 50)) DrawHudPanel();
    return;
  }
  ShowMouse();
  switch (WindowMode) {
    case 100: DrawEndPhaseBox(); break;
    case 101: case 103:
      DrawOrderWindow(ShownOrderWindow());  // the window a refusal box stands over
      DrawInfoBox();
      break;
    case 102: DrawManualViewer(); break;
    default:
      if (!DrawOrderWindow(WindowMode)) DrawPhaseBox();
      break;
  }
}

}  // namespace game::map
