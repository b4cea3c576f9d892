// Order clicks on map objects: what a click on a stack, a city or a province
// means in each order phase, and the move source (the stack whose units are
// about to move, and how many).
#include "engine/commands/sprite.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/map/hud/hud_internal.h"
#include "game/map/hud/map_input.h"
#include "game/map/scene/convoys.h"

namespace game::map {

namespace gd = game::data;

namespace {

const MapInputServices& OrderServices() { return InputServices(); }

bool IsStack(int32_t province, int32_t side, int32_t slot) {
  return province >= 0 && province < gd::kProvinceCount && side >= 0 && side < gd::kSideCount && slot >= 0 &&
         slot < gd::kSlotCount;
}

bool UnitObject(int32_t object) {
  return object >= gd::ObjectNumberRanges[gd::kRangeUnits] && object < gd::ObjectNumberRanges[gd::kRangeScenery];
}
bool CityObject(int32_t object) {
  return object >= gd::ObjectNumberRanges[gd::kRangeScenery] && object < gd::ObjectNumberRanges[gd::kRangeMarkers];
}
bool PlaceObject(int32_t object) {
  return object >= gd::ObjectNumberRanges[gd::kRangeScenery] && object < gd::ObjectNumberRanges[gd::kRangeFree];
}

bool SourceHeld() {
  const gd::SelectionStateRecord& s = gd::SelectionState;
  return IsStack(s.dialogProvince, s.dialogCity, s.dialogBuilding);
}

bool IsSource(int32_t province, int32_t side, int32_t slot) {
  const gd::SelectionStateRecord& s = gd::SelectionState;
  return s.dialogProvince == province && s.dialogCity == side && s.dialogBuilding == slot;
}

constexpr const char* kOutOfReachText = "These units cannot reach the target !";
constexpr const char* kOutOfReachTextDe = "Diese Einheiten k\xF6nnen das Ziel nicht erreichen !";

// An own stack with units able to move, dimmed by the reach marking of the
// target chosen in an attack phase.
bool TargetOutOfReach(const gd::UnitSlot& u) {
  return gd::PhaseCode >= 1 && gd::PhaseCode <= 7 && gd::SelectionState.selectedProvince >= 0 &&
         u.nation == gd::PlayerNation && u.numbers > 0 && u.freeNumbers > 0 && !u.active;
}

void ShowOutOfReachBox() { ShowInfoBox(50, 11, hud::Text(kOutOfReachText, kOutOfReachTextDe), "OK", ""); }

constexpr const char* kNoLandUnitsText =
    "Only land units carry an offensive: without them it is called off and its PP are given back !";
constexpr const char* kNoLandUnitsTextDe =
    "Nur Landeinheiten tragen eine Offensive: ohne sie wird sie abgesagt und ihre PP erstattet !";

bool LandStack(const gd::UnitSlot& u) {
  return u.numbers > 0 && u.unitType >= 0 && u.unitType < gd::kUnitTypeCount &&
         gd::UnitTypeTable[u.unitType].unitClass < 30;
}

// Land units of the nation sent into the province this turn: those on their
// way (their move row's stack still stands where it started) and those that
// have arrived there.
bool LandUnitsSentTo(int32_t nation, int32_t province) {
  for (const gd::UnitSlot* side : gd::UnitSlotTable[province])
    for (int32_t k = 0; k < gd::kSlotCount; ++k)
      if (side[k].nation == nation && LandStack(side[k])) return true;
  if (nation < 0 || nation >= gd::kMajorCount) return false;
  for (const gd::MoveOrder& m : gd::NationOrderTable[nation].moves) {
    if (m.orderNumber <= 0 || m.toProvince != province || m.count <= 0 || !IsStack(m.fromProvince, m.fromSide, m.fromSlot))
      continue;
    const gd::UnitSlot& u = gd::UnitSlotTable[m.fromProvince][m.fromSide][m.fromSlot];
    if (u.nation == nation && LandStack(u)) return true;
  }
  return false;
}

// The month's execution fights an offensive only with land units: one that
// has only aircraft or ships sent to it is dropped unpaid. The player hears
// it when the first such stack is sent, while land units can still follow.
void TellWhenNoLandUnitsCarryTheOffensive(const gd::UnitSlot& sent, int32_t target) {
  if (gd::PhaseCode != 1 || target < 0 || target >= gd::kProvinceCount || LandStack(sent)) return;
  if (LandUnitsSentTo(gd::PlayerNation, target)) return;
  ShowInfoBox(50, 11, hud::Text(kNoLandUnitsText, kNoLandUnitsTextDe), "OK", "");
}

}  // namespace

void SetMoveSource(int32_t province, int32_t side, int32_t slot, int32_t count) {
  gd::SelectionStateRecord& s = gd::SelectionState;
  if (SourceHeld() && !IsSource(province, side, slot)) ClearMoveSource(s.dialogProvince, s.dialogCity, s.dialogBuilding);
  s.dialogProvince = province;
  s.dialogCity = side;
  s.dialogBuilding = slot;
  s.dialogAmount = count;
}

void ClearMoveSource(int32_t province, int32_t side, int32_t slot) {
  gd::SelectionStateRecord& s = gd::SelectionState;
  s.animationState = 0;
  s.dialogProvince = s.dialogCity = s.dialogBuilding = -1;
  s.stackProvince = s.stackSide = s.stackSlot = -1;
  s.dialogAmount = -1;
  s.moveMarkerObject = s.moveValueA = s.moveValueB = 0;
  for (int32_t sprite = 53; sprite <= 63; ++sprite)
    if (SpriteExists(sprite)) HideSprite(sprite);
  if (!IsStack(province, side, slot)) return;
  gd::UnitSlotTable[province][side][slot].marked = 0;
  FaceUnitTowardsEnemy(province, side, slot);
}

uint8_t MoveSelectedUnits(int32_t province, int32_t side, int32_t slot) {
  const gd::SelectionStateRecord& s = gd::SelectionState;
  const int32_t p = s.dialogProvince, k = s.dialogCity, n = s.dialogBuilding;
  uint8_t moved = 0;
  const int32_t windowBefore = gd::WindowMode;
  if (OrderServices().moveStackAlongPath)
    moved = OrderServices().moveStackAlongPath(gd::PlayerNation, p, k, n, s.dialogAmount, province, side, slot, 1, 0);
  if (!moved) ClearMoveSource(p, k, n);
  if (moved && IsStack(p, k, n)) TellWhenNoLandUnitsCarryTheOffensive(gd::UnitSlotTable[p][k][n], province);
  // The unit limit and the oil say themselves why a move is refused; any other
  // refusal of a move toward the target is told here, not swallowed.
  if (!moved && gd::PhaseCode >= 1 && gd::PhaseCode <= 7 && gd::WindowMode == windowBefore)
    ShowOutOfReachBox();
  return moved;
}

int32_t OrderOffensiveAtObject(int32_t object, int32_t province, int32_t buttons) {
  if (gd::PhaseCode < 1 || gd::PhaseCode > 6 || buttons != 2 || !CityObject(object)) return 0;
  return OrderServices().checkOffensiveOrder ? OrderServices().checkOffensiveOrder(province) : 0;
}

uint8_t HandleStackOrderClick(int32_t object, int32_t province, int32_t side, int32_t slot, int32_t buttons) {
  gd::SelectionStateRecord& sel = gd::SelectionState;
  // The picked unit object may belong to no visible stack (a hidden
  // province, a moving object), which leaves the place at -1: such a click
  // does nothing.
  if (UnitObject(object) && !IsStack(province, side, slot)) return 0;
  // 1. Sending the chosen units.
  if (buttons == 2 && gd::GameState == 1 && (UnitObject(object) || PlaceObject(object)) && SourceHeld() &&
      sel.dialogAmount > 0) {
    const int32_t targetSide = UnitObject(object) ? side : -1;
    if (!IsSource(province, targetSide, slot)) {
      uint8_t result = 0;
      if (gd::PhaseCode >= 1 && gd::PhaseCode <= 7) {
        if (province >= 0 && province == sel.selectedProvince) result = MoveSelectedUnits(province, targetSide, slot);
      } else if (gd::PhaseCode == 8) {
        const bool reachable = province >= 0 && province < gd::kProvinceCount &&
                               (gd::ProvinceTable[province].reachMark > 0 || province == sel.dialogProvince);
        if (reachable)
          result = MoveSelectedUnits(province, targetSide, slot);
        else if (province >= 0)
          ShowOutOfReachBox();  // a refused move says why rather than doing nothing
      }
      return result;
    }
  }
  // 2. Choosing units: only stacks go on.
  if (!UnitObject(object)) return 0;
  gd::UnitSlot& u = gd::UnitSlotTable[province][side][slot];
  // 3.
  if (u.nation != gd::PlayerNation || u.freeNumbers <= 0 || !u.active) {
    if (SourceHeld()) ClearMoveSource(sel.dialogProvince, sel.dialogCity, sel.dialogBuilding);
    ClearMoveSource(province, side, slot);
    // A dimmed own stack while a target is marked cannot reach it: say so
    // rather than ignore the click.
    if (TargetOutOfReach(u)) ShowOutOfReachBox();
    return 0;
  }
  const bool source = IsSource(province, side, slot);
  // 4. Left click, or a second click on the same object.
  if (buttons == 1 || buttons == -1) {
    if (!source) {
      SetMoveSource(province, side, slot, 1);
    } else {
      if (sel.dialogAmount < u.freeNumbers) ++sel.dialogAmount;
      if (buttons == -1 && sel.dialogAmount < u.freeNumbers) ++sel.dialogAmount;
    }
    if (sel.dialogAmount >= u.freeNumbers) u.marked = 1;
    return 1;
  }
  // 5. Right click: the whole stack, then one unit less each time.
  if (buttons == 2) {
    if (!source) {
      SetMoveSource(province, side, slot, u.numbers);
      u.marked = 1;
      return 1;
    }
    u.marked = 0;
    if (sel.dialogAmount >= 2) {
      --sel.dialogAmount;
      return 1;
    }
    ClearMoveSource(province, side, slot);
    return 0;
  }
  return 0;
}

uint8_t HandleOrderObjectClick(int32_t object, int32_t province, int32_t side, int32_t slot, int32_t buttons) {
  const int32_t phase = gd::PhaseCode;
  const int32_t nation = gd::PlayerNation;
  switch (phase) {
    case 1: {
      const int32_t k = gd::OffensiveIndex;
      bool hasTarget = false;
      if (hud::IsMajor(nation) && k >= 0 && k < gd::kOffensiveOrderCount) {
        const int32_t target = gd::NationOrderTable[nation].offensives[k].province;
        hasTarget = target >= 0 && target < gd::kProvinceCount;
      }
      if (!hasTarget) return OrderOffensiveAtObject(object, province, buttons) ? 1 : 0;
      return HandleStackOrderClick(object, province, side, slot, buttons);
    }
    case 2: case 3: case 4: case 5: case 6:
      return HandleStackOrderClick(object, province, side, slot, buttons);
    case 7:
      if (buttons == 2 && province != gd::SelectionState.selectedProvince && OrderServices().checkAttackTarget &&
          OrderServices().checkAttackTarget(province))
        return 1;
      return HandleStackOrderClick(object, province, side, slot, buttons);
    case 8: {
      if (buttons != 1 && buttons != 2 && buttons != -1) return 0;
      const uint8_t result = HandleStackOrderClick(object, province, side, slot, buttons);
      if (result && IsStack(province, side, slot) && IsSource(province, side, slot) && OrderServices().selectUnitSlot)
        OrderServices().selectUnitSlot(province, side, slot);
      return result;
    }
    case 10:
      return OrderServices().transferOrderInput && OrderServices().transferOrderInput(buttons, object, province, side, slot) ? 1 : 0;
    case 12:
      if (buttons != 2) return 0;
      if (OrderServices().selectResearchCentre && OrderServices().selectResearchCentre(object, province)) {
        if (OrderServices().openResearchDialog) OrderServices().openResearchDialog(nation);
        return 1;
      }
      ShowInfoBox(50, 11,
                  hud::Text("No own Research Center selected !", "Kein eigenes Forschungs-Zentrum ausgew\xE4hlt !"),
                  "OK", "");
      return 0;
    case 13:
      if (buttons != 2) return 0;
      if (OrderServices().checkFactorySelection && OrderServices().checkFactorySelection(object, province)) {
        if (OrderServices().openProductionDialog) OrderServices().openProductionDialog(nation);
        return 1;
      }
      return 0;
    default: return 0;
  }
}

}  // namespace game::map
