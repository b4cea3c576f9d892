// The map's screen-edge layout, mouse and camera keys, and the services record.
#include "game/map/hud/map_input.h"

#include <cstdlib>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/input.h"
#include "engine/commands/object3d.h"
#include "game/data/flow_values.h"
#include "game/data/load_game.h"
#include "game/data/order_files.h"
#include "game/data/settings.h"
#include "game/data/turn_bookkeeping.h"
#include "game/map/camera/map_camera.h"
#include "game/map/hud/hud.h"

namespace game::map {

namespace gd = game::data;

EdgeArea ScreenEdgeAreas[kEdgeAreaCount] = {};
int32_t LastMouseWheel = 0;
int32_t InfoBoxAction = 0;
int32_t HighlightedSprite = 0;

namespace {

MapInputServices services;

// The box-confirmation wait of a computer-only game.
constexpr int32_t kComputerOnlyConfirmMs = 3000;
constexpr int32_t kTypedTextClearMs = 333;
constexpr int32_t kWheelThreshold = 30;
// A made-up click lies on the first button of the open box.
constexpr int32_t kMadeUpClickX = 125;
constexpr int32_t kMadeUpClickYEndPhase = 325;
constexpr int32_t kMadeUpClickY = 345;

int32_t Truncated(float value) { return static_cast<int32_t>(value); }

void Step(CameraStep step) {
  if (services.cameraStep) {
    services.cameraStep(step);
    return;
  }
  const int32_t c = gd::MapCameraId;
  switch (step) {
    case CameraStep::TurnLeft: TurnMapCameraLeft(c); break;
    case CameraStep::TurnRight: TurnMapCameraRight(c); break;
    case CameraStep::Forward: PanMapCameraForward(c); break;
    case CameraStep::Back: PanMapCameraBack(c); break;
    case CameraStep::PanLeft: PanMapCameraLeft(c); break;
    case CameraStep::PanRight: PanMapCameraRight(c); break;
    case CameraStep::ZoomIn: ZoomMapCameraIn(c); break;
    case CameraStep::ZoomOut: ZoomMapCameraOut(c); break;
  }
}

int32_t Value(const std::function<int32_t()>& f, int32_t (*fallback)()) { return f ? f() : fallback(); }

MapKeys ReadKeys() {
  if (services.keys) return services.keys();
  MapKeys k;
  k.up = UpKey() != 0;
  k.down = DownKey() != 0;
  k.left = LeftKey() != 0;
  k.right = RightKey() != 0;
  k.space = SpaceKey() != 0;
  k.ctrl = ControlKey() != 0;
  k.enter = ReturnKey() != 0;
  const char* typed = LastKeyChar();
  k.typed = typed ? typed[0] : 0;
  return k;
}

void EmptyTypedText() {
  if (services.clearEntryBuffer)
    services.clearEntryBuffer();
  else
    ClearEntryBuffer();
}

bool Between(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// Rules 1-8 of the edges; true when one acted.
bool EdgeStep(int32_t x, int32_t y) {
  const EdgeArea* a = ScreenEdgeAreas;
  if (x <= a[9].xMax && (y <= a[9].yMax || Between(y, a[11].yMin, a[11].yMax))) {
    Step(CameraStep::TurnLeft);
  } else if (x >= a[3].xMin && (y <= a[3].yMax || y >= a[5].yMin)) {
    Step(CameraStep::TurnRight);
  } else if (y <= a[0].yMax && (x <= a[0].xMax || x >= a[2].xMin)) {
    Step(CameraStep::Forward);
  } else if (y >= a[6].yMin && (Between(x, a[6].xMin, a[6].xMax) || x >= a[8].xMin)) {
    Step(CameraStep::Back);
  } else if (y <= a[1].yMax && Between(x, a[1].xMin, a[1].xMax)) {
    Step(CameraStep::ZoomIn);
  } else if (y >= a[7].yMin && Between(x, a[7].xMin, a[7].xMax)) {
    Step(CameraStep::ZoomOut);
  } else if (x <= a[10].xMax && Between(y, a[10].yMin, a[10].yMax)) {
    Step(CameraStep::PanLeft);
  } else if (x >= a[4].xMin && Between(y, a[4].yMin, a[4].yMax)) {
    Step(CameraStep::PanRight);
  } else {
    return false;
  }
  return true;
}

void WheelStep(int32_t z) {
  const int32_t d = z - LastMouseWheel;
  if (std::abs(d) < kWheelThreshold) return;  // left to accumulate
  const int32_t n = d / 10 + 1;
  LastMouseWheel = z;
  if (n >= 1) {
    for (int32_t i = 0; i < n + 1; ++i) Step(CameraStep::ZoomIn);
  } else {
    for (int32_t i = 0; i < 1 - n; ++i) Step(CameraStep::ZoomOut);
  }
}

}  // namespace

void SetMapInputServices(MapInputServices s) { services = std::move(s); }
const MapInputServices& InputServices() { return services; }

void ComputeScreenLayoutFor(int32_t w, int32_t h) {
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  // A difference marked as computed in floating point divides in floating
  // point too: 1024 - 1024 / 5.0 = 819.2 gives 819.
  const int32_t fifth = w / 5, rightFifth = Truncated(fw - fw / 5.0f);
  const int32_t band = h / 100, lowBand = Truncated(fh - fh / 100.0f);
  const int32_t edge = w / 150, rightEdge = Truncated(fw - fw / 150.0f);
  const int32_t quarter = h / 4, lowQuarter = Truncated(fh - fh / 4.0f);
  EdgeArea* a = ScreenEdgeAreas;
  a[0] = {0, fifth, 0, band};
  a[1] = {fifth + 1, rightFifth - 1, 0, band};
  a[2] = {rightFifth, w, 0, band};
  a[3] = {rightEdge, w, 0, quarter};
  a[4] = {rightEdge, w, quarter + 1, lowQuarter - 1};
  a[5] = {rightEdge, w, lowQuarter, h};
  a[6] = {80, fifth, lowBand, h};
  a[7] = {fifth + 1, rightFifth - 1, lowBand, h};
  a[8] = {rightFifth, w, lowBand, h};
  a[9] = {0, edge, 0, quarter};
  a[10] = {0, edge, quarter + 1, lowQuarter - 1};
  a[11] = {0, edge, lowQuarter, h - 100};
}

void ComputeScreenLayout() {
  ComputeScreenLayoutFor(Value(services.screenWidth, ScreenWidth), Value(services.screenHeight, ScreenHeight));
}

bool CameraFollowing() { return gd::CameraFollowObject > 0; }

void HandleMapMouse() {
  int32_t x = Value(services.mouseX, MouseX);
  int32_t y = Value(services.mouseY, MouseY);
  const int32_t z = Value(services.mouseZ, MouseZ);
  const int32_t t = Value(services.timer, TimerMilliseconds);

  if (!CameraFollowing() && gd::OrderWindowFlag == 1) {
    // An edge step ends a player's frame there, so that a click made while
    // the map scrolls orders nothing. A computer-only game has no player's
    // click to keep back: it goes on wherever a watcher leaves the pointer.
    if (EdgeStep(x, y)) {
      if (!gd::ComputerOnlyGame) return;
    } else {
      WheelStep(z);
    }
  }

  // One click per press: a button held down is not clicked again.
  int32_t c = Value(services.mouseClick, MouseClicked);
  bool madeUp = false;

  if (gd::GameState == 1) {
    if (gd::WindowMode > 0) {
      const int32_t open = t - gd::MapIdleTime;
      const int64_t v = gd::MapMouseDelay;
      const int64_t wait = v * v * 400 + 250;
      const bool confirm = gd::ComputerOnlyGame ? open > kComputerOnlyConfirmMs
                                                : (open > wait && gd::WindowMode <= 101);
      if (confirm) {
        madeUp = true;
        x = BoxOrigin[0] + kMadeUpClickX;
        y = BoxOrigin[1] + (gd::WindowMode == 100 ? kMadeUpClickYEndPhase : kMadeUpClickY);
        c = 1;
      }
    } else if (gd::ComputerOnlyGame && gd::PhaseCode < 50) {
      gd::WindowMode = 100;
      gd::OrderWindowFlag = 0;
      return;
    }
  }

  if (c == 0) return;

  // A press is one click already, so a player's click is never dropped, however
  // soon it follows the last one (a minimap click right after a city's). Only
  // the made-up confirmations keep their pace, one box at a time.
  int32_t interval = 200;
  if (gd::WindowMode > 0 && gd::GameState == 1) interval = 750;
  if (LastClickTarget > 0) interval = 100;
  if (madeUp && t - gd::MenuClickTime < interval) return;
  if (t - gd::MenuClickTime > 400 || c != 1) LastClickTarget = 0;
  gd::MenuClickTime = t;

  if (gd::GameState == 1) DispatchMapClick(x, y, c);
}

void HandleMapCameraKeys() {
  const MapKeys k = ReadKeys();
  const int32_t t = Value(services.timer, TimerMilliseconds);
  const bool free = !CameraFollowing();
  if (free) {
    if (k.up) Step(CameraStep::Forward);
    if (k.down) Step(CameraStep::Back);
    if (k.left) Step(CameraStep::TurnLeft);
    if (k.right) Step(CameraStep::TurnRight);
    if (k.space) Step(CameraStep::ZoomIn);
    if (k.ctrl) Step(CameraStep::ZoomOut);
  }
  if (k.typed == 0 || k.typed == ' ') {
    EmptyTypedText();
    // Return still ends a computer-only run without a character held.
    if (k.enter) gd::ComputerOnlyGame = 0;
    return;
  }
  if (free) {
    switch (k.typed) {
      case 'W': case 'w': Step(CameraStep::Forward); break;
      case 'S': case 's': Step(CameraStep::Back); break;
      case 'A': case 'a': Step(CameraStep::PanLeft); break;
      case 'D': case 'd': Step(CameraStep::PanRight); break;
      default: break;
    }
  }
  if (k.enter) gd::ComputerOnlyGame = 0;
  if (t - gd::CameraKeyTime >= kTypedTextClearMs) {
    EmptyTypedText();
    gd::CameraKeyTime = t;
  }
}

}  // namespace game::map
