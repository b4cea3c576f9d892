#include "game/flow/strategic_frame.h"

#include "engine/commands/core.h"
#include "engine/commands/sprite.h"
#include "game/data/flow_values.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/loading_screen.h"

namespace game::flow {
namespace {

using namespace game::data;

constexpr int32_t kDetailIntervalMs = 1000;
constexpr float kMaxSpeedFactor = 1.5f;
// ColourTable rows the overlay inks with.
constexpr int32_t kReachInk = 3, kReachPaper = 0;
constexpr int32_t kLineInkSide0 = 4, kLineInkSide1 = 5, kLinePaper = 0;

uint32_t FrameColour(int32_t index) { return Map().colour ? Map().colour(index) : 0u; }

void FrameCall(const std::function<void()>& f) {
  if (f) f();
}

bool FrameObjectExists(int32_t object) {
  return object > 0 && Engine().objectExists && Engine().objectExists(object);
}

bool ScreenPosition(int32_t object, int32_t& x, int32_t& y) {
  if (!FrameObjectExists(object) || !Engine().objectScreenPosition) return false;
  return Engine().objectScreenPosition(object, x, y);
}

// The digit and question-mark sprites placed in this frame (bit n: sprite
// kFirstDigitSprite + n).
uint32_t PlacedDigits = 0;

void FramePlaceSprite(int32_t sprite, int32_t x, int32_t y) {
  if (Engine().positionSprite) Engine().positionSprite(sprite, x, y);
  if (sprite >= kFirstDigitSprite && sprite <= kQuestionSprite) PlacedDigits |= 1u << (sprite - kFirstDigitSprite);
}

// Only the digits of an amount in work stand on the map: the others would
// float where they were last placed whenever every sprite is shown again
// (after the loading screen, the save screen or a battle). The sprites' own
// flags are what is compared, not what this frame asked for last time: the
// loading and save screens, a battle and the HUD's boxes show and hide
// sprites wholesale in between, and a digit they changed is set right here.
void ShowPlacedDigits() {
  if (Engine().showSprites) Engine().showSprites(kFirstDigitSprite, kQuestionSprite, PlacedDigits);
}

// Places the sprite of a number 0-10; any other number moves none.
void PlaceNumber(int32_t number, int32_t x, int32_t y) {
  if (number < 0 || number > 10) return;
  FramePlaceSprite(kFirstDigitSprite + number, x, y);
}

void FrameResetTextStyle() { FrameCall(Map().resetTextStyle); }

void RunMoveAnimation(SelectionStateRecord& s) {
  if (s.moveMarkerObject > 0 && s.animationValue > 0.0f) {
    s.animationValue = Units().dragSelectedUnit
                           ? Units().dragSelectedUnit(s.moveMarkerObject, s.moveValueA, s.moveValueB, s.dragX,
                                                      s.dragY, s.dragZ, UnitMoveSpeed, s.animationValue,
                                                      s.dialogUnitType)
                           : 0.0f;
  } else {
    s.animationState = 0;
  }
}

void RunAttackAnimation(SelectionStateRecord& s) {
  if (s.moveMarkerObject > 0 && Units().stepAttackAnimation) {
    s.animationValue = Units().stepAttackAnimation(s.moveMarkerObject, s.moveValueA, s.moveValueB, s.dragX, s.dragY,
                                                   s.dragZ, s.animationValue);
  } else {
    // Without an object (or without the units' animation) the attack ends here.
    s.animationState = 0;
    s.replayBusy = 0;
  }
}

void TurnRings() {
  const EngineEntries& e = Engine();
  if (!e.turnObjectRight) return;
  if (MapClickState[0] > 0) {
    e.turnObjectRight(MapClickState[0], 2.0f);
    if (MapClickState[1] > 0) e.turnObjectRight(MapClickState[1], 2.0f);
  }
  if (FrameObjectExists(kTurningMarkerObject)) {
    const bool visible = !e.objectVisible || e.objectVisible(kTurningMarkerObject);
    if (visible) e.turnObjectRight(kTurningMarkerObject, 4.0f);
  }
}

void PlaceAmountDigits(const SelectionStateRecord& s) {
  if (s.dialogAmount <= 0 || s.dialogProvince < 0 || s.dialogCity < 0 || s.dialogBuilding < 0) return;
  if (PhaseCode == 12 || PhaseCode == 13 || MapCameraValue != 0) return;
  if (s.dialogProvince >= kProvinceCount) return;
  int32_t x = 0, y = 0;
  if (s.dialogCity >= kSideCount) {
    if (s.dialogBuilding >= kCityCount) return;
    if (!ScreenPosition(CityTable[s.dialogBuilding].badgeObject, x, y)) return;
    y += 10;
    int32_t divisor = 10000;
    for (int32_t column = -2; column <= 2; ++column, divisor /= 10)
      PlaceNumber(s.dialogAmount / divisor % 10, x + column * 20, y);
    return;
  }
  if (s.dialogBuilding >= kSlotCount) return;
  const UnitSlot& slot = UnitSlotTable[s.dialogProvince][s.dialogCity][s.dialogBuilding];
  const int32_t object = slot.markerObject >= 1 ? slot.markerObject : slot.unitObject;
  if (!ScreenPosition(object, x, y)) return;
  int32_t right = slot.freeNumbers;
  if (PhaseCode >= 51 && PhaseCode <= 53)
    right = slot.numbers + s.dialogAmount;
  else if (PhaseCode == 10)
    right = slot.numbers;
  PlaceNumber(s.dialogAmount, x - 20, y + 10);
  FramePlaceSprite(kQuestionSprite, x, y + 10);
  PlaceNumber(right, x + 20, y + 10);
}

void ShowReach(const SelectionStateRecord& s) {
  if (PhaseCode != 8 || s.dialogProvince < 0 || s.dialogProvince >= kProvinceCount || MapCameraValue != 0) return;
  if (WindowMode > 0 || s.dialogBuilding < 0 || s.dialogBuilding >= kSlotCount) return;
  if (s.dialogUnitType < 0 || s.dialogUnitType >= kUnitTypeCount) return;
  float pos[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
  if (Engine().cameraPlacement) Engine().cameraPlacement(MapCameraId, pos, angles);
  if (pos[1] < 240.0f) return;
  if (Engine().setInk) Engine().setInk(FrameColour(kReachInk), FrameColour(kReachPaper));
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (ProvinceTable[p].reachMark <= 0 && p != s.dialogProvince) continue;
    for (PathRecord& link : PathTable[p]) link.reachMark = link.distance;
  }
  if (Units().markReachableProvinces)
    Units().markReachableProvinces(s.dialogProvince, UnitTypeTable[s.dialogUnitType].movementCode);
  FrameResetTextStyle();
}

void DrawAttackLine() {
  const OrderExecutionRecord& b = OrderExecutionState;
  if (PhaseCode < 51 || PhaseCode > 53 || MapCameraValue > 0) return;
  if (b.battleProvince < 0 || b.battleProvince >= kProvinceCount) return;
  if (b.firingSide < 0 || b.firingSide >= kSideCount || b.targetSide < 0 || b.targetSide >= kSideCount) return;
  if (b.firingSide == b.targetSide) return;
  if (b.firingSlot < 0 || b.firingSlot >= kSlotCount || b.targetSlot < 0) return;
  const int32_t shooter = UnitSlotTable[b.battleProvince][b.firingSide][b.firingSlot].unitObject;
  // A target slot of 16 or more carries a city building's object number + 16.
  const int32_t target = b.targetSlot < kSlotCount ? UnitSlotTable[b.battleProvince][b.targetSide][b.targetSlot].unitObject
                                                   : b.targetSlot - kSlotCount;
  int32_t sx = 0, sy = 0, tx = 0, ty = 0;
  if (!ScreenPosition(shooter, sx, sy) || !ScreenPosition(target, tx, ty)) return;
  if (Engine().setInk)
    Engine().setInk(FrameColour(b.firingSide == 0 ? kLineInkSide0 : kLineInkSide1), FrameColour(kLinePaper));
  // A frame nobody looks at keeps the ink and text style as a drawn one leaves them.
  const bool unseen = Engine().frameUnseen && Engine().frameUnseen();
  if (!unseen && Engine().drawLine) Engine().drawLine(sx, sy, tx, ty);
  FrameResetTextStyle();
  if (!unseen && Engine().pasteImage) Engine().pasteImage(kCrosshairImage, tx - 16, ty - 20, 1);
}

void FollowCamera() {
  if (MapCameraValue <= 0 || GameState != 1 || !FrameObjectExists(MapCameraValue)) return;
  if (!Map().updateMapCamera || !Engine().objectPosition) return;
  float x = 0, y = 0, z = 0;
  Engine().objectPosition(MapCameraValue, x, y, z);
  if (PhaseCode == 54)
    Map().updateMapCamera(MapCameraId, x, y, z, MapCameraHeight, 200.0f, 150.0f, 20.0f);
  else
    Map().updateMapCamera(MapCameraId, x, y, z, MapCameraHeight, 150.0f, 75.0f, 10.0f);
}

void MoveListener() {
  if (!Engine().cameraPlacement || !Engine().placeListener) return;
  float pos[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
  Engine().cameraPlacement(MapCameraId, pos, angles);
  Engine().placeListener(pos, angles);
}

}  // namespace

void StepMapAnimation() {
  SelectionStateRecord& s = SelectionState;
  if (s.animationState == 1) RunMoveAnimation(s);
  if (s.animationState == 2) RunAttackAnimation(s);
}

void UpdateMapOverlay() {
  SelectionStateRecord& s = SelectionState;
  StepMapAnimation();
  TurnRings();
  PlacedDigits = 0;
  PlaceAmountDigits(s);
  ShowPlacedDigits();
  ShowReach(s);
  DrawAttackLine();
}

float SpeedFactor() {
  const float factor = kGameFrameRate / AverageFps;
  return factor > kMaxSpeedFactor ? kMaxSpeedFactor : factor;
}

void UpdateSpeedFactor(int32_t fps) {
  ++FpsFrameCount;
  FpsSum += fps;
  if (FpsFrameCount < kFpsPasses) return;
  AverageFps = static_cast<float>(FpsSum) / static_cast<float>(FpsFrameCount) + 1.0f;
  UnitMoveSpeed = GameSettings.unitMoveSpeed * 25.0f / 100.0f * SpeedFactor() + 1.0f;
  FpsFrameCount = 0;
  FpsSum = 0;
}

namespace {
bool mapSpritesWithTheMap = false;
}  // namespace

void ShowMapSpritesWithTheMap() { mapSpritesWithTheMap = true; }

int32_t RunStrategicFrame() {
  const MapEntries& m = Map();
  // A loading screen left up by a load outside this frame (the return from a
  // first-person battle) or inside it (a load, the turn's hand-over) ends
  // here, before the map or a menu is shown again.
  EndLoadingScreen();
  if (FrontEndState >= 1) {
    FrameCall(m.runFrontEnd);
    EndLoadingScreen();
    return GameState;
  }
  if (mapSpritesWithTheMap) {
    mapSpritesWithTheMap = false;
    ShowMapSprites();
  }
  FrameTime = TimerMilliseconds();
  if (WindowMode == 0) MapIdleTime = FrameTime;
  if (GameState == 1 && FrameTime - DetailUpdateTime > kDetailIntervalMs) {
    FrameCall(m.updateProvinceObjectDetail);
    DetailUpdateTime = FrameTime;
    if (m.highlightedSprite && m.highlightedSprite() > 0 && m.highlightSprite) m.highlightSprite(0);
  }
  if (GameState != 6 && GameState != 7) {
    UpdateMapOverlay();
    FollowCamera();
    MoveListener();
  }
  if (NetworkGame) FrameCall(Net().runNetTick);
  FrameCall(m.drawMapHud);
  if (GameState == 6) {
    FrameCall(m.runUnitGallery);
  } else {
    FrameCall(m.handleMapMouse);
    FrameCall(m.handleMapCameraKeys);
  }
  UpdateSpeedFactor(Engine().screenFps ? Engine().screenFps() : 0);
  EndLoadingScreen();
  return GameState;
}

void ShowMapSprites() {
  ShowAllSprites();
  for (int32_t sprite = kFirstDigitSprite; sprite <= kQuestionSprite; ++sprite) HideSprite(sprite);
}

}  // namespace game::flow
