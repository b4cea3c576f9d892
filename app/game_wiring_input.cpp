/*
 * Connects the strategic map's input in both directions: the flow gets the map functions it calls,
 * and the map's input gets the flow, unit and HUD functions that clicks lead to. Three records
 * carry this, and each is built locally, then handed over whole by its setter. The flow's and the
 * HUD's records start as copies of the current ones, while the input services start from a fresh
 * record. Small adapters stand in where a function cannot be entered directly.
 */
#include "app/game_wiring_input.h"
#include "app/wiring_adapters.h"

#include "app/frame_shots.h"

#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "game/flow/land_battle.h"
#include "game/flow/offensive_orders.h"
#include "game/flow/politics_phase.h"
#include "game/flow/production.h"
#include "game/flow/research.h"
#include "game/flow/research_phase.h"
#include "game/flow/transfers.h"
#include "game/map/camera/map_camera.h"
#include "game/map/camera/object_detail.h"
#include "game/map/camera/unit_gallery.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/map_input.h"
#include "game/units/selection.h"
#include "game/units/stack_movement.h"
#include "game/units/units_in_reach.h"

namespace app {

namespace gf = game::flow;
namespace gm = game::map;
namespace gu = game::units;

namespace adapters {

void MapComputeScreenLayout() { gm::ComputeScreenLayout(); }

// The entry needs a function but the map keeps a variable, so the adapter reads it at each call
// and returns the current value, not the one at wiring time.
int32_t MapHighlightedSprite() { return gm::HighlightedSprite; }

// Looks up the HUD's check at call time, so a check installed after the wiring still counts. With
// no check set the answer is 1 and no box appears; a check that returns 0 brings up status box 3,
// and the 0 goes back to the caller.
int32_t InputAllClientsReady() {
  const int32_t ready = gm::Services().allClientsReady ? gm::Services().allClientsReady() : 1;
  if (!ready) gm::ShowStatusBox(3);
  return ready;
}

}  // namespace adapters

void WireMapInput() {
  // Working on a copy keeps the entries not named below. The assignments without a test replace
  // whatever was there; those behind a test only fill empty members, so running this too early
  // would take the defaults first.
  gf::MapEntries m = gf::Map();
  m.handleMapMouse = gm::HandleMapMouse;
  m.handleMapCameraKeys = gm::HandleMapCameraKeys;
  m.computeScreenLayout = adapters::MapComputeScreenLayout;
  m.dispatchMapClick = gm::DispatchMapClick;
  m.highlightSprite = gm::HighlightSprite;
  m.highlightedSprite = adapters::MapHighlightedSprite;
  m.highlightUnitClassButton = gm::ResetUnitClassButton;
  m.handleInfoBoxClick = gm::HandleInfoBoxClick;
  // What the map's input needs on the screen: the HUD with its boxes, the
  // minimap and the camera. Kept when the rest of the wiring set them.
  if (!m.drawMapHud) m.drawMapHud = gm::DrawMapHud;
  if (!m.buildMinimap) m.buildMinimap = gm::BuildMinimap;
  if (!m.initMapCamera) m.initMapCamera = gm::InitMapCamera;
  if (!m.updateProvinceObjectDetail) m.updateProvinceObjectDetail = gm::UpdateProvinceObjectDetail;
  if (!m.runUnitGallery) m.runUnitGallery = gm::RunUnitGallery;
  if (!m.viewObjectFromAbove) m.viewObjectFromAbove = gm::ViewObjectFromAbove;
  if (!m.viewObjectForPhase) m.viewObjectForPhase = gm::ViewObjectForPhase;
  if (!m.buildPhaseTitleText) m.buildPhaseTitleText = adapters::MapBuildPhaseTitleText;
  if (!m.resetTextStyle) m.resetTextStyle = gm::ResetTextStyle;
  if (!m.showInfoBox) m.showInfoBox = adapters::ShowInfoBoxOfKind;
  gf::SetMapEntries(std::move(m));

  // Copied first so that changing the tips hook leaves the other HUD services, such as the client
  // check used by the adapter above, as they were.
  gm::HudServices hud = gm::Services();
  hud.showHudTips = gm::ShowHudTips;
  gm::SetHudServices(std::move(hud));

  // Unlike the two records above, this one does not begin with the current services: a member left
  // out here is handed over at its default.
  gm::MapInputServices s;
  s.researchClick = gf::HandleResearchClick;
  s.productionClick = gf::HandleProductionClick;
  s.diplomacyClick = gf::HandleDiplomacyClick;
  s.battleBoxClick = gf::HandleBattleBoxClick;
  s.checkFactorySelection = gf::CheckFactorySelection;
  s.openProductionDialog = gf::OpenProductionDialog;
  s.openResearchDialog = gf::OpenResearchDialog;
  s.openDiplomacyDialog = gf::OpenDiplomacyDialog;
  s.checkOffensiveOrder = gf::CheckOffensiveOrder;
  s.checkAttackTarget = gf::CheckAttackTarget;
  s.transferOrderInput = gf::HandleTransferOrderInput;
  s.selectResearchCentre = gf::SelectResearchCentre;
  s.moveStackAlongPath = gu::MoveStackAlongPath;
  s.selectUnitSlot = gu::SelectUnitSlot;
  s.markUnitsInReach = adapters::UnitMarkUnitsInReach;
  s.clearProvinceOrderMarks = gu::ClearProvinceOrderMarks;
  // The turn's report boxes of the research and politics phases.
  s.forwardInfoBoxClick = gf::ForwardInfoBoxClick;
  s.politicsBoxClick = gf::HandlePoliticsBoxClick;
  // The HUD's readiness check of the network clients, with the not-ready box.
  s.allClientsReady = adapters::InputAllClientsReady;
  gm::SetMapInputServices(std::move(s));

  // A headless run on a frame script writes the pictures of its marked frames.
  InstallFrameShots();
}

}  // namespace app
