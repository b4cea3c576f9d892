/*
 * Runs the window in which a nation picks a target, buys influence on it or declares war on it,
 * and takes single politics orders back. Opening preselects the holder of a city and works out the
 * costs; drawing lists the nations and sets the two button flags; a click is then judged against
 * those flags, the selected nation and the phase. The selection, the scroll position and the kind
 * of the last order live in SelectionState, which these steps share. BuyInfluence and DeclareWar
 * do the paying and recording, and UndoPoliticsOrder reverses one such record from what it stored.
 */
#include "game/flow/diplomacy_dialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"

namespace game::flow {
namespace d = game::data;

// Both costs belong to the selected nation and are worked out again on opening and on each new
// selection, not while drawing, so code that changes the selection has to call ComputeCosts too.
int32_t InfluenceCost = 0;
int32_t WarCost = 0;
// The drawing sets both flags and the click handler reads them, so a button takes a click only if
// the last drawing that had a valid target offered it.
uint8_t InfluenceButtonsShown = 0;
uint8_t WarButtonShown = 0;

namespace {

constexpr int32_t kListColumns = 3;
// Nine rows of three. The ninth row starts at y 35 + 50 * 8 = 435 and its clickable part ends at
// 478, just inside the list box limit of 479 in HandleDiplomacyClick.
constexpr int32_t kListCells = 27;
// A nation number, not a row: the highest number the list may start from.
constexpr int32_t kLastListStart = 13;
// The list's cells: the first one's x, the distance between columns, where
// the text beside the flag starts and the gap kept before the next cell.
constexpr int32_t kListX = 50, kCellPitch = 170, kCellTextOffset = 60, kCellGap = 6;
// The middle of the first column of oval buttons (pasted at x 200, 100 wide);
// the second column stands 180 to its right.
constexpr int32_t kOvalCentre = 250;

// Majors take the lowest nation numbers. RelationTable and the politics records are indexed by
// major, so this test has to come before any access to them.
bool DialogIsMajor(int32_t n) { return n >= 0 && n < d::kMajorCount; }
bool DialogIsNation(int32_t n) { return n >= 0 && n < d::kNationCount; }

const OrderHooks& H() { return OrderHooksInUse(); }
// With no imageExists hook installed no flag counts as loaded, and a list built with flagTest
// stays empty.
bool FlagLoaded(int32_t nation) {
  return H().imageExists && H().imageExists(d::NationTable[nation].flagImage);
}

// The nations of the list from dialogFlagA, as the drawing shows them
// (flagTest) or as the clicks count them.
int32_t ListedNations(int32_t a, bool flagTest, int32_t out[kListCells]) {
  int32_t count = 0;
  // The start is a nation number and skipped nations take no cell, so 27 cells can reach further
  // than 27 numbers ahead.
  for (int32_t n = std::max(0, d::SelectionState.dialogFlagA); n < d::kNationCount && count < kListCells; ++n) {
    if (n == a || d::NationTable[n].playerControl < 0) continue;
    if (flagTest && !FlagLoaded(n)) continue;
    out[count++] = n;
  }
  return count;
}

// Tells whether a already has a paid order on the nation. A record without an order number or with
// a cost of 0 does not count, and a minor nation holds none.
bool HoldsRecordOn(int32_t a, int32_t nation) {
  if (!DialogIsMajor(a)) return false;
  for (const d::PoliticsOrder& o : d::NationOrderTable[a].politics)
    if (o.orderNumber > 0 && o.targetNation == nation && o.costPP > 0) return true;
  return false;
}

void ComputeCosts(int32_t a) {
  const int32_t e = d::SelectionState.selectedNation;
  if (DialogIsNation(e)) {
    InfluenceCost = ComputeDiplomacyCost(a, e, 0);
    WarCost = ComputeDiplomacyCost(a, e, 1);
  } else {
    InfluenceCost = WarCost = 0;
  }
}


std::string Leaning(float status) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(status));
  return std::string(buffer).substr(0, 6);
}

}  // namespace

bool InfluenceOffered(int32_t a, int32_t e) {
  if (!DialogIsNation(a) || !DialogIsNation(e)) return false;
  // War counts only when both directions of the relation say 2. The two major tests come first
  // because a minor has no row in RelationTable.
  const bool bothWar = DialogIsMajor(e) && DialogIsMajor(a) && d::RelationTable[a][e] == 2 && d::RelationTable[e][a] == 2;
  return d::SideTable[e].member != d::SideTable[a].member && !bothWar;
}

// Compares tendency, while WarClickTaken compares member, so the button can be drawn for a target
// whose click is then refused.
bool WarOffered(int32_t a, int32_t e) {
  if (!DialogIsNation(a) || !DialogIsNation(e)) return false;
  return d::SideTable[e].tendency != d::SideTable[a].tendency || !DialogIsMajor(e);
}

// An a outside the nation range passes here; the answer of DeclareWar then decides.
bool WarClickTaken(int32_t a, int32_t e) {
  return DialogIsNation(e) && !(DialogIsNation(a) && d::SideTable[e].member == d::SideTable[a].member);
}

void OpenDiplomacyDialog(int32_t a, int32_t, int32_t, int32_t city) {
  d::WindowMode = kDiplomacyWindowMode;
  if (H().setMapInput) H().setMapInput(false);
  d::SelectionState.dialogFlagA = 0;
  d::SelectionState.selectedNation = -1;
  d::SelectionState.reportKind = -1;
  if (H().setColourKey) H().setColourKey(0, 0, 0);
  if (!(H().imageExists && H().imageExists(kImageOvalButton)) && H().loadImage)
    H().loadImage("media\\images\\oval-grey-button.BMP", kImageOvalButton);
  // A city out of range falls back to city 0, so the window still opens with the holder of that
  // city as the target, if it has one.
  if (city < 0 || city >= d::kCityCount) city = 0;
  const int32_t holder = d::CityTable[city].control;
  d::SelectionState.selectedNation = DialogIsNation(holder) ? holder : -1;
  ComputeCosts(a);
}

// Gives back the map input that OpenDiplomacyDialog switched off; leaving the window any other way
// has to do the same. The selection stays as it is.
void CloseDiplomacyDialog() {
  d::WindowMode = 0;
  if (H().setMapInput) H().setMapInput(true);
}

void DrawDiplomacyDialog(int32_t a) {
  const bool german = d::Language == 1;
  PasteOrderWindow(kImagePoliticsWindow);
  int32_t listed[kListCells];
  const int32_t count = ListedNations(a, true, listed);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = listed[i];
    // Cells fill row by row: cell 7 is column 1 of row 2, at x 50 + 170 = 220 and y 35 + 100 =
    // 135.
    const int32_t x = kListX + kCellPitch * (i % kListColumns), y = 35 + 50 * (i / kListColumns);
    PasteInOrderWindow(d::NationTable[n].flagImage, x, y);
    // Beside the flag, up to the next cell (or the window's inner edge): the
    // name, the relation, then the side and, at the right, the leaning.
    const int32_t textX = x + kCellTextOffset;
    // For the first column the text runs from 110 to at most 220 - 6 = 214, which leaves 104 for
    // the name.
    const int32_t textRight = std::min(x + kCellPitch, kOrderWindowTextRight) - kCellGap;
    OrderWindowText(textX, y + 5,
         FitOrderText(german ? d::NationTable[n].empireName : d::NationTable[n].empireNameEngl, textRight - textX));
    int32_t relation = 0;
    // A pair with a minor nation has no entry in the table and keeps relation 0, shown as peace.
    if (DialogIsMajor(n) && DialogIsMajor(a)) relation = d::RelationTable[a][n];
    const char* relationText = relation == 1 ? (german ? "B\xDCNDNIS" : "ALLIANCE")
                               : relation == 2 ? (german ? "KRIEG" : "WAR")
                                               : (german ? "Frieden" : "peace");
    OrderWindowText(textX, y + 20, relationText);
    const int32_t member = d::SideTable[n].member;
    const char* sideText = member == 1   ? (german ? "(ACHSE)" : "(AXIS)")
                           : member == 2 ? (german ? "(ALLIIERTE)" : "(ALLIES)")
                                         : (german ? "(Neutral)" : "(neutral)");
    const std::string leaning = Leaning(d::SideTable[n].status);
    // The leaning is measured first and set against the right edge; the side text then gets the
    // width that remains and is shortened to it.
    const int32_t leaningX = textRight - OrderTextWidth(leaning);
    OrderWindowText(textX, y + 35, FitOrderText(sideText, leaningX - kCellGap - textX));
    OrderWindowText(leaningX, y + 35, leaning);
  }
  const int32_t e = d::SelectionState.selectedNation;
  if (d::PhaseCode == 10 && DialogIsNation(e) && DialogIsNation(a)) {
    // Cleared before each test so that a button offered for the previous target does not stay
    // clickable. Without a valid target the flags keep their old values, which is why the click
    // handler tests phase and target again.
    InfluenceButtonsShown = 0;
    WarButtonShown = 0;
    if (InfluenceOffered(a, e)) {
      InfluenceButtonsShown = 1;
      PasteInOrderWindow(d::NationTable[e].flagImage, 120, 505);
      const std::string pp = " PP)";
      PasteInOrderWindow(kImageOvalButton, 200, 505);
      // The label shows strength times InfluenceCost: a cost of 12 gives 12, 24 and 36 PP on the
      // three buttons.
      OrderWindowCentredText(kOvalCentre, 509, std::string(german ? "SCHWACH (" : "WEAK (") + std::to_string(InfluenceCost) + pp);
      PasteInOrderWindow(kImageOvalButton, 380, 505);
      OrderWindowCentredText(180 + kOvalCentre, 509,
                  std::string(german ? "MITTEL (" : "MEDIUM (") + std::to_string(2 * InfluenceCost) + pp);
      PasteInOrderWindow(kImageOvalButton, 200, 530);
      OrderWindowCentredText(kOvalCentre, 534, std::string(german ? "STARK (" : "STRONG (") + std::to_string(3 * InfluenceCost) + pp);
      // The PP at hand, in two lines between the two columns of buttons.
      OrderWindowCentredText(340, 513, std::to_string(d::SelectionState.reportValueC) + " PP");
      OrderWindowCentredText(340, 527, german ? "verfuegbar" : "available");
    }
    if (WarOffered(a, e)) {
      WarButtonShown = 1;
      PasteInOrderWindow(kImageOvalButton, 380, 530);
      OrderWindowCentredText(180 + kOvalCentre, 534, std::string(german ? "KRIEG (" : "WAR (") + std::to_string(WarCost) + " PP)");
    }
  }
  if (d::PhaseCode == 10) {
    PasteInOrderWindow(kImageCancelButton, 120, 555);
    OrderWindowCentredText(195, 560, german ? "ZURUECK" : "CANCEL");
  }
  PasteInOrderWindow(kImageFinishButton, 335, 555);
  OrderWindowCentredText(410, 560, german ? "FERTIG" : "FINISH");
}

void HandleDiplomacyClick(int32_t a, int32_t x, int32_t y) {
  d::SelectionStateRecord& sel = d::SelectionState;
  // From here on the coordinates are relative to the window, as in the drawing.
  x -= kDialogOriginX;
  y -= kDialogOriginY;
  if (InsideOrderBox(x, y, 31, 569, 36, 479)) {
    // Counted as the drawing shows the list, so that a click picks the nation drawn there.
    int32_t listed[kListCells];
    const int32_t count = ListedNations(a, true, listed);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t cx = 50 + 170 * (i % kListColumns), cy = 35 + 50 * (i / kListColumns);
      // Only the flag takes the click, not the text beside it: cell 7 answers for x 220 to 270 and
      // y 142 to 178.
      if (!InsideOrderBox(x, y, cx, cx + 50, cy + 7, cy + 43)) continue;
      // A nation with a paid order cannot be picked again until that order is undone; the earlier
      // selection stays.
      if (HoldsRecordOn(a, listed[i])) {
        PlayOrderSound(kSoundRefused);
        return;
      }
      sel.selectedNation = listed[i];
      ComputeCosts(a);
      PlayOrderSound(kSoundAccepted);
      return;
    }
    return;
  }
  // Two narrow strips, left and right of the buttons, scroll the list: the upper half goes back,
  // the lower half forward.
  if (InsideOrderBox(x, y, 50, 75, 510, 549) || InsideOrderBox(x, y, 525, 550, 510, 549)) {
    if (y <= 529) {
      sel.dialogFlagA -= 3;
      if (sel.dialogFlagA < 0) {
        sel.dialogFlagA = 0;
        PlayOrderSound(kSoundRefused);
      } else {
        PlayOrderSound(kSoundAccepted);
      }
    } else {
      sel.dialogFlagA += 3;
      // Steps of 3 from 0 reach 12; the next gives 15 and is held at 13. Going back from 13 passes
      // 10, 7, 4 and 1 and is then held at 0.
      if (sel.dialogFlagA >= kLastListStart) {
        sel.dialogFlagA = kLastListStart;
        PlayOrderSound(kSoundRefused);
      } else {
        PlayOrderSound(kSoundAccepted);
      }
    }
    return;
  }
  const int32_t e = sel.selectedNation;
  if (d::PhaseCode == 10 && InfluenceButtonsShown && DialogIsNation(e)) {
    int32_t strength = 0;
    if (InsideOrderBox(x, y, 200, 300, 505, 524)) strength = 1;
    else if (InsideOrderBox(x, y, 380, 480, 505, 524)) strength = 2;
    else if (InsideOrderBox(x, y, 200, 300, 530, 549)) strength = 3;
    if (strength > 0) {
      // BuyInfluence has to stay last, since it pays and records at once and the tests before it
      // must be able to stop it. Its results 1 and 2 both count as bought. Only a target with
      // member 0 is accepted, which is stricter than InfluenceOffered.
      if (HoldsRecordOn(a, e) || d::SideTable[e].member != 0 || BuyInfluence(a, e, 1, strength) < 1) {
        PlayOrderSound(kSoundRefused);
        return;
      }
      sel.reportKind = 1;
      // Without a selected nation the buttons take no further click, so the next order needs a new
      // pick from the list.
      sel.selectedNation = -1;
      PlayOrderSound(kSoundAccepted);
      return;
    }
  }
  if (d::PhaseCode == 10 && WarButtonShown && DialogIsNation(e) && InsideOrderBox(x, y, 380, 480, 530, 549)) {
    // DeclareWar comes last for the same reason as BuyInfluence above: mode 1 pays, applies the
    // war and records it.
    if (HoldsRecordOn(a, e) || !WarClickTaken(a, e) || DeclareWar(a, e, 1) != 1) {
      PlayOrderSound(kSoundRefused);
      return;
    }
    sel.reportKind = 2;
    sel.selectedNation = -1;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (d::PhaseCode == 10 && InsideOrderBox(x, y, 120, 270, 555, 584)) {
    if (sel.selectedNation != -1 && sel.reportKind != -1 && DialogIsMajor(a)) {
      for (int32_t i = 0; i < d::kPoliticsOrderCount; ++i)
        if (d::NationOrderTable[a].politics[i].orderNumber == d::OrderCounter) UndoPoliticsOrder(a, i);
    }
    sel.selectedNation = -1;
    sel.reportKind = -1;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  if (InsideOrderBox(x, y, 335, 485, 555, 584)) {
    CloseDiplomacyDialog();
    PlayOrderSound(kSoundAccepted);
  }
}

// Works through the unit, the province and the diplomacy part in turn. Each part runs only if its
// own fields are in range, so one record may carry any of them, and the record is reset at the end
// because all parts read it.
void UndoPoliticsOrder(int32_t a, int32_t i) {
  if (!DialogIsMajor(a) || i < 0 || i >= d::kPoliticsOrderCount) return;
  d::PoliticsOrder& o = d::NationOrderTable[a].politics[i];
  d::MapScene& scene = d::CurrentMapScene();
  if (o.unitCount >= 1 && o.unitProvince >= 0 && o.unitProvince < d::kProvinceCount && o.unitSide >= 0 &&
      o.unitSide < d::kSideCount && o.unitSlot >= 0 && o.unitSlot < d::kSlotCount && o.unitNewSlot >= 0 &&
      o.unitNewSlot < d::kSlotCount) {
    auto& sideSlots = d::UnitSlotTable[o.unitProvince][o.unitSide];
    // Call this after the numbers or the nation of a slot have changed, as it passes the slot's
    // current values on to the map object.
    const auto refit = [&](int32_t k) {
      const d::UnitSlot& u = sideSlots[k];
      if (Map().fitUnitObjectOnMap)
        Map().fitUnitObjectOnMap(u.nation, u.numbers, u.markerObject, u.unitType, u.unitObject, u.secondMarkerObject,
                                 o.unitProvince, o.unitSide, u.carriedBy);
    };
    // Puts the unit object and the second marker back on the slot's marker; a slot whose marker is
    // gone from the scene is left alone.
    const auto seat = [&](int32_t k) {
      const d::UnitSlot& u = sideSlots[k];
      if (u.markerObject <= 0 || !scene.ObjectExists(u.markerObject)) return;
      if (u.unitObject > 0) scene.PlaceMarkerOnObject(u.markerObject, u.unitObject, k, 1);
      if (u.secondMarkerObject > 0) scene.PlaceMarkerOnObject(u.markerObject, u.secondMarkerObject, k, 1);
    };
    if (o.unitNewSlot != o.unitSlot) {
      d::UnitSlot& moved = sideSlots[o.unitNewSlot];
      // The units go back out of the slot they were moved to. If it holds 8 and the order moved 5,
      // 3 stay and the old slot gains 5; if it holds no more than the order moved, its objects are
      // deleted and the slot is emptied.
      if (o.unitCount >= moved.numbers) {
        for (int32_t object : {moved.markerObject, moved.unitObject, moved.secondMarkerObject})
          if (object > 0 && scene.ObjectExists(object)) scene.DeleteObject(object);
        moved.numbers = 0;
        moved.unitType = 0;
        // The object numbers are cleared along with the objects, so that nothing later reaches for
        // a deleted one.
        moved.markerObject = moved.unitObject = moved.secondMarkerObject = 0;
      } else {
        moved.numbers -= o.unitCount;
        refit(o.unitNewSlot);
      }
      sideSlots[o.unitSlot].numbers += o.unitCount;
      refit(o.unitSlot);
      seat(o.unitSlot);
    } else {
      // The stack never left its slot, so only its nation has to change back.
      sideSlots[o.unitSlot].nation = a;
      refit(o.unitSlot);
    }
  }
  if (o.transferProvince >= 0 && o.transferProvince < d::kProvinceCount) {
    d::ProvinceTable[o.transferProvince].control = a;
    for (int c = 0; c < d::kCitiesPerProvince; ++c) {
      // Entries outside the city range are skipped; the others follow the province to a, and their
      // badge on the map gets a's flag.
      const int32_t city = d::ProvinceCityTable[o.transferProvince][c];
      if (city < 0 || city >= d::kCityCount) continue;
      d::CityTable[city].control = a;
      const int32_t badge = d::CityTable[city].badgeObject;
      if (badge > 0 && scene.ObjectExists(badge)) scene.TextureObject(badge, d::NationTable[a].flagImage);
    }
  }
  if ((o.diplomacyKind == 1 || o.diplomacyKind == 2) && DialogIsNation(o.targetNation)) {
    d::StockTable[a].pp += o.costPP;
    if (o.diplomacyKind == 1) {
      // Influence bought in order entry changes no leaning: the refund is all there is to undo.
      d::SelectionState.reportValueC += o.costPP;
    } else {
      // The memory is kept per nation and record index. It is cleared after RevertWarJoin has read
      // it, so that a later order in the same record does not inherit this join.
      const WarOrderMemory& memory = WarOrderMemoryOf(a, i);
      if (memory.joined) RevertWarJoin(o.targetNation, memory);
      WarOrderMemoryOf(a, i) = WarOrderMemory{};
    }
    RebuildTitleLine();
    if (DialogIsMajor(o.targetNation)) d::RelationTable[a][o.targetNation] = d::RelationTable[o.targetNation][a] = 0;
  }
  // The strength is the one value that survives the reset; it is copied first because o refers to
  // the record being overwritten.
  const int32_t strength = o.strength;
  o = d::PoliticsOrder{-1, -1, -1, -1, -1, -1, -1, -1, -1, 0, strength, 0};
}

}  // namespace game::flow
