/*
 * Defines the HUD's shared variables and keeps the one record of callbacks through which the HUD
 * reaches other parts of the game. WithDefaults fills the empty members it knows before a record
 * is stored, so callers can use those through Services() without testing them. SetHudServices
 * replaces the whole record: a member left empty goes back to its default, not to the callback set
 * before.
 */
#include "engine/commands/core.h"
#include "engine/commands/draw2d.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/hud/hud.h"
#include "game/map/scene/scene.h"

namespace game::map {

int32_t BoxOrigin[2] = {};
int32_t TurnStartBoxTime = 0;
InfoBoxRecord InfoBoxText = {};
int32_t ManualPage = 0;
ManualEntry ManualContents[kManualContentsSize] = {};
int32_t ManualContentsLast = 0;
uint8_t FreeUnitsMarked = 0;

namespace {

// The front end's colour table; its named entries while it is not filled.
uint32_t DefaultColour(int32_t entry) {
  // A stored 0 counts as not filled and falls through to the switch, so entry 27 holding 0 still
  // gives white.
  if (entry >= 0 && entry < kColourCount && ColourTable[entry] != 0) return ColourTable[entry];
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
  if (!s.frameTime) s.frameTime = [] { return game::data::FrameTime; };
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
    s.grabImageCell = [](const char* file, int32_t bitmap, int32_t image, int32_t column, int32_t row,
                         int32_t columns, int32_t rows, int32_t flag, int32_t& w, int32_t& h) {
      // Zeroed first, so a failed grab reports a size of 0 by 0 instead of the caller's old
      // values.
      w = h = 0;
      if (GrabImageCell(file, bitmap, image, column, row, columns, rows, flag) > 0) {
        // The size comes back in the first two shared scratch words, so it is copied out at once,
        // before other code can reuse them.
        w = game::data::SharedScratch.words[0];
        h = game::data::SharedScratch.words[1];
      }
    };
  if (!s.colour) s.colour = &DefaultColour;
  return s;
}

// The record is built on the first call, so the defaults are there even for a caller running
// during static initialisation.
HudServices& Current() {
  static HudServices services = WithDefaults({});
  return services;
}

}  // namespace

void SetHudServices(HudServices services) { Current() = WithDefaults(std::move(services)); }
const HudServices& Services() { return Current(); }

}  // namespace game::map
