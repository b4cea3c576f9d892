#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "game/map/hud/hud.h"

namespace game::map {

uint8_t HudImagesBuilt = 0;
int32_t PanelClass = 0;
int32_t PanelProvince = -1;
int32_t PanelSide = 0;
int32_t PanelItem = -1;
int32_t BoxOrigin[2] = {};
int32_t TurnStartBoxTime = 0;
InfoBoxRecord InfoBoxText = {};
int32_t ManualPage = 0;
ManualEntry ManualContents[kManualContentsSize] = {};
int32_t ManualContentsLast = 0;
uint8_t FreeUnitsMarked = 0;

namespace {

// The named entries of the front end's colour table, for a game without it.
uint32_t DefaultColour(int32_t entry) {
  switch (entry) {
    case kColourSnow: return RGB(255, 250, 250);
    case 27: return RGB(255, 255, 255);
    case kColourBrickRed: return RGB(212, 61, 26);
    case 57: return RGB(255, 0, 0);
    case kColourYellow: return RGB(255, 255, 0);
    default: return RGB(0, 0, 0);
  }
}

HudServices WithDefaults(HudServices s) {
  if (!s.frameTime) s.frameTime = [] { return TimerMilliseconds(); };
  if (!s.showHudTips) s.showHudTips = [] {};
  if (!s.runUnitGallery) s.runUnitGallery = [] {};
  if (!s.readProvinceEventBlock) s.readProvinceEventBlock = [] { return int32_t{0}; };
  if (!s.executeProvinceEvent) s.executeProvinceEvent = [] { return int32_t{0}; };
  if (!s.runExecutionPhase) s.runExecutionPhase = [] {};
  if (!s.drawResearchDialog) s.drawResearchDialog = [](int32_t) {};
  if (!s.drawProductionDialog) s.drawProductionDialog = [](int32_t) {};
  if (!s.drawDiplomacyDialog) s.drawDiplomacyDialog = [](int32_t) {};
  if (!s.formatPoliticsEventText) s.formatPoliticsEventText = [] {};
  if (!s.formatResearchProgressText) s.formatResearchProgressText = [] {};
  if (!s.markFreeUnitsForOrders) s.markFreeUnitsForOrders = [](int32_t) {};
  if (!s.undimAllUnitObjects) s.undimAllUnitObjects = [] {};
  if (!s.allClientsReady) s.allClientsReady = [] { return int32_t{0}; };
  if (!s.clearPeerTimeoutPause) s.clearPeerTimeoutPause = [] {};
  if (!s.otherSlotsReady) s.otherSlotsReady = [] { return int32_t{1}; };
  if (!s.chosenSaveSlot) s.chosenSaveSlot = [] { return int32_t{-1}; };
  if (!s.grabImageCell)
    s.grabImageCell = [](const char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t& w,
                         int32_t& h) { w = h = 0; };
  if (!s.colour) s.colour = &DefaultColour;
  return s;
}

HudServices& Current() {
  static HudServices services = WithDefaults({});
  return services;
}

}  // namespace

void SetHudServices(HudServices services) { Current() = WithDefaults(std::move(services)); }
const HudServices& Services() { return Current(); }

}  // namespace game::map
