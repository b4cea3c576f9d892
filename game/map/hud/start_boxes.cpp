// The start boxes of the order phases: their button starts the phase.
#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sound.h"
#include "engine/commands/sprite.h"
#include "game/data/orders.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/camera/map_camera.h"
#include "game/map/hud/hud_internal.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/brightness.h"
#include "game/map/scene/scene.h"
#include "game/map/scene/scenery.h"

namespace game::map {

namespace gd = game::data;

namespace {

// Turns a click on a start box's button into a running order phase. Most handlers take the same
// path: test the button, play the click, prepare markers or stacks, then call StartPhase, which
// writes the shared phase and window state, rebuilds the title and removes the box pictures. The
// turn box writes that state itself because the offensive box follows it, and a network host then
// announces the computer nations' offensives. The goods and construction boxes only move
// WindowMode on. The title is built from the shared state, so that state has to be written first.
constexpr int32_t kStartTargetMarker = 23;
constexpr int32_t kAnnouncePauseMs = 200;

// A hook may be unset, so each is tested before its call. Without allClientsReady the host does
// not wait, and without renderFrame the announcement falls back to Sync.
const MapInputServices& StartServices() { return InputServices(); }

bool OnButton(int32_t x, int32_t y) {
  // The button is looked up in box coordinates, so the box origin is taken off the screen position
  // first.
  return CentreBoxButtonAt(CentreBoxSingleButton(), x - BoxOrigin[0], y - BoxOrigin[1]) == 1;
}

void StartClick() {
  if (SoundExists(10)) PlaySound(10);
}

// Frees the whole number range 100 to 149, so a picture that must outlive the box needs a number
// outside it.
void DeleteStartBoxPictures() {
  for (int32_t n = 100; n <= 149; ++n) {
    if (ImageExists(n)) DeleteImage(n);
    if (SpriteExists(n)) DeleteSprite(n);
  }
}

// The common steps after the click sound: the phase starts with the map's input.
void StartPhase(int32_t phase, bool setTarget) {
  gd::WindowMode = 0;
  gd::OrderWindowFlag = 1;
  // A negative phase keeps the current PhaseCode. The support box relies on this, as its title
  // depends on the code already set.
  if (phase >= 0) gd::PhaseCode = phase;
  // Must precede the title, which names the selected nation in phases 2 to 6.
  if (setTarget) gd::SelectionState.selectedNation = gd::PlayerNation;
  BuildPhaseTitleText();
  DeleteStartBoxPictures();
}

void RemakeTargetMarker(int32_t nation) { MakeHiddenMarkerSphere(kStartTargetMarker, hud::FlagImage(nation), 0); }

// Visits the stacks of the current PlayerNation that have units left and a marker on the map. The
// callback gets the slot by reference and may change it.
template <typename F>
void ForOwnStacks(F f) {
  for (int32_t p = 0; p < gd::kProvinceCount; ++p)
    for (int32_t s = 0; s < gd::kSideCount; ++s)
      for (int32_t k = 0; k < gd::kSlotCount; ++k) {
        gd::UnitSlot& u = gd::UnitSlotTable[p][s][k];
        if (u.nation == gd::PlayerNation && u.numbers > 0 && u.markerObject > 0) f(p, s, k, u);
      }
}

// Announces the first offensive of every computer nation to the clients.
void AnnounceComputerOffensives() {
  if (StartServices().markSendingRun) StartServices().markSendingRun(true);
  for (int32_t n = 0; n < gd::kMajorCount; ++n) {
    if (gd::NationTable[n].playerControl != 0 || gd::PlayableNationTable[gd::ScenarioIndex][n] <= 0) continue;
    if (gd::NationOrderTable[n].offensives[0].orderNumber <= 0) continue;
    // The nation is switched before sending, and the caller has to restore PlayerNation after the
    // loop.
    gd::PlayerNation = n;
    // Each order goes out three times with a frame, a pause and a network tick between, so one
    // nation holds the game for at least 600 ms.
    for (int i = 0; i < 3; ++i) {
      if (StartServices().sendOffensiveOrder) StartServices().sendOffensiveOrder(0, 0);
      if (StartServices().renderFrame)
        StartServices().renderFrame();
      else
        Sync();
      WaitMilliseconds(kAnnouncePauseMs);
      if (StartServices().runNetTick) StartServices().runNetTick();
    }
  }
  if (StartServices().markSendingRun) StartServices().markSendingRun(false);
}

bool AirSeaCategory(int32_t unitType) {
  if (unitType < 0 || unitType >= gd::kUnitTypeCount) return false;
  const int32_t c = gd::UnitTypeTable[unitType].categoryCode;
  // Categories 13 and 14 fall between the accepted ranges and are refused, as is a type outside
  // the table.
  return (c >= 3 && c <= 12) || c == 15 || c == 16;
}

}  // namespace

void HandleTurnStartBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  // A host whose clients are not all ready ignores the click without a sound, and the box stays
  // open.
  if (gd::NetworkGame && gd::NetworkHost && StartServices().allClientsReady && !StartServices().allClientsReady()) return;
  StartClick();
  gd::WindowMode = 0;
  gd::OrderWindowFlag = 0;  // the offensive box follows
  gd::PhaseCode = 1;
  BuildPhaseTitleText();
  DeleteStartBoxPictures();
  // The announcement speaks for each computer nation in turn; the machine's
  // own nation takes the orders again afterwards.
  if (gd::NetworkGame && gd::NetworkHost) {
    AnnounceComputerOffensives();
    gd::PlayerNation = gd::TurnNation;
  }
}

void HandleOffensiveBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  StartClick();
  RemakeTargetMarker(gd::PlayerNation);
  StartPhase(1, true);
}

void HandleSupportBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  StartClick();
  gd::SelectionStateRecord& sel = gd::SelectionState;
  // Here selectedNation is the ally being supported, not the player, which is why StartPhase is
  // told below to leave it alone.
  const int32_t supported = sel.selectedNation;
  RemakeTargetMarker(supported);
  gd::OffensiveIndex = 0;
  if (hud::IsMajor(supported)) {
    const gd::OffensiveOrder& o = gd::NationOrderTable[supported].offensives[0];
    // An order number of 0 or less means there is no first offensive to show. The phase still
    // starts, but with no target marked.
    if (o.orderNumber > 0 && o.province >= 0 && o.province < gd::kProvinceCount) {
      const int32_t p = o.province;
      sel.selectedProvince = p;
      const int32_t marker = gd::ProvinceTable[p].markerObject;
      if (marker > 0 && ObjectExist(marker) && ObjectExist(kStartTargetMarker)) {
        const float px = ObjectPositionX(marker), pz = ObjectPositionZ(marker);
        // The marker floats 100 units above the ground at the target province's own marker.
        PositionObject(kStartTargetMarker, px, gd::CurrentMapScene().GroundHeight(px, pz) + 100.0f, pz);
        ShowObject(kStartTargetMarker);
      }
      if (StartServices().markUnitsInReach) StartServices().markUnitsInReach(p, gd::PlayerNation, 0, 0, 1, 1);
      if (marker > 0) ViewObjectFromAbove(gd::MapCameraId, marker);
    }
  }
  StartPhase(-1, false);
}

void HandleAirSeaBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  StartClick();
  ForOwnStacks([](int32_t p, int32_t s, int32_t k, gd::UnitSlot& u) {
    // Stacks that are free and of an air or sea category stay as they are. The rest are dimmed and
    // also barred from orders, unlike in the movement box, which only dims.
    if (u.freeNumbers > 0 && u.freeForOrders && AirSeaCategory(u.unitType)) return;
    DimUnitSlotObjects(p, s, k, 1);
    u.freeForOrders = 0;
  });
  RemakeTargetMarker(gd::PlayerNation);
  StartPhase(7, true);
}

void HandleMovementBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  StartClick();
  ForOwnStacks([](int32_t p, int32_t s, int32_t k, gd::UnitSlot& u) {
    if (u.freeNumbers <= 0) DimUnitSlotObjects(p, s, k, 1);
  });
  StartPhase(8, true);
}

// Any click moves on, wherever it lands, and the phase is not started here.
void HandleGoodsBoxClick(int32_t, int32_t) { ++gd::WindowMode; }
void HandleConstructionBoxClick(int32_t, int32_t) { ++gd::WindowMode; }

void HandlePoliticsPhaseBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  StartClick();
  // Runs before the rest because it sets selectedNation, which the budget below is computed from.
  StartPhase(10, true);
  hud::LoadBoxPicture(hud::DataPath("menues\\screens\\PoliticsBox.bmp"), 66, 1);
  gd::SelectionStateRecord& sel = gd::SelectionState;
  sel.selectedProvince = -1;
  sel.dialogBuilding = -1;
  sel.dialogAmount = 0;
  const int32_t n = sel.selectedNation;
  sel.reportValueC = hud::IsNation(n) ? gd::PoliticsBudget(gd::StockTable[n].pp) : 0;
}

void HandleResearchPhaseBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  StartClick();
  StartPhase(12, true);
  // Picture 64 lies outside the range StartPhase has just cleared.
  hud::LoadBoxPicture(hud::DataPath("menues\\screens\\ResearchBox.BMP"), 64, 1);
  gd::SelectionState.selectedProvince = -1;
  gd::SelectionState.dialogAmount = 0;
}

void HandleProductionPhaseBoxClick(int32_t x, int32_t y) {
  if (!OnButton(x, y)) return;
  StartClick();
  StartPhase(13, true);
  hud::LoadBoxPicture(hud::DataPath("menues\\screens\\ProductionBox.BMP"), 65, 1);
}

}  // namespace game::map
