/*
 * Works out what a nation can research next and at what price, runs the window where a player
 * orders it, and stores the order in the nation's research records. ComputeResearchCostFactors
 * leaves a base factor for each class; OpenResearchDialog turns it into level costs, next items
 * and picture positions, which DrawResearchDialog and HandleResearchClick then read. It therefore
 * has to run before either of them for the same nation. While the window is open, SelectionState
 * carries the choice: selectedProvince holds the class (-1 for none) and dialogAmount the level (0
 * for none).
 */
#include "game/flow/research.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/diplomacy_dialog.h"
#include "game/flow/entries.h"
#include "game/flow/order_hooks.h"

namespace game::flow {
namespace d = game::data;

int32_t ClassPictures[8] = {};
// Screen coordinates with the dialog origin already added, unlike kLevelButtons, which is relative
// to the window.
int32_t ClassPicturePos[8][2] = {};
// Runs from 0 to 16 while a class is selected. The selected picture is left out at 0 to 8 and
// drawn at 9 to 16.
int32_t BlinkCounter = 0;

namespace {

bool ResearchIsMajor(int32_t n) { return n >= 0 && n < d::kMajorCount; }
bool IsClass(int32_t c) { return c >= 0 && c < d::kResearchClassCount; }
const OrderHooks& ResearchHooks() { return OrderHooksInUse(); }

// An unnamed class matches nothing; otherwise every type with an empty class name would belong to
// it.
bool SameClass(const char* typeClass, const d::ResearchClassRecord& c) {
  return c.Class[0] != '\0' && std::strcmp(typeClass, c.Class) == 0;
}
// Strictly later: for a class at level 1940, progress 3, an item of 1940/3 counts as reached and
// one of 1940/4 does not. The class's modification plays no part here.
bool After(int32_t level, int32_t month, const d::ResearchClassRecord& c) {
  return level > c.level || (level == c.level && month > c.progress);
}

// The first free record (walking from the first); -1 none. Sets whether an
// earlier one names the class.
int32_t FreeResearchRecord(int32_t a, int32_t cls, bool& classOrdered) {
  classOrdered = false;
  for (int32_t i = 0; i < d::kResearchOrderCount; ++i) {
    const d::ResearchOrder& o = d::NationOrderTable[a].research[i];
    // A record is free only when both values are below 1, as UndoResearchOrder leaves them. The
    // search stops here, so classOrdered covers just the records before this one.
    if (o.orderNumber < 1 && o.costPP < 1) return i;
    if (o.researchClass == cls) classOrdered = true;
  }
  return -1;
}

// Levels count from 1 and the array from 0; the caller must have checked nation, class and level.
int32_t LevelCost(int32_t a, int32_t cls, int32_t level) {
  return d::ResearchClassTable[a][cls].costs[level - 1];
}
// Drawing and clicking both ask this, so a level that is not shown cannot be picked.
bool LevelOffered(int32_t a, int32_t cls, int32_t level) {
  return ResearchLevelOffered(LevelCost(a, cls, level), d::StockTable[a].pp);
}

// x, y inside the window, indexed by level - 1 and shared by drawing and hit test.
constexpr int32_t kLevelButtons[4][2] = {{30, 500}, {200, 500}, {30, 550}, {200, 550}};
// The level button's picture (a menu button, 146 x 28) and the room its
// label may take inside it.
constexpr int32_t kLevelButtonWidth = 146, kLevelLabelMargin = 5;
constexpr int32_t kLevelLabelWidth = kLevelButtonWidth - 2 * kLevelLabelMargin;

// A level's label centred on its button: on one line where it fits, else
// the cost on the first line and the PP at hand on the second; a line still
// too wide is shortened. Nothing runs past the button's edges.
void DrawLevelLabel(int32_t bx, int32_t by, const std::string& cost, const std::string& stock) {
  const int32_t centre = bx + kLevelButtonWidth / 2;
  const std::string whole = cost + " " + stock;
  if (OrderTextWidth(whole) <= kLevelLabelWidth) {
    OrderWindowCentredText(centre, by + 5, whole);
    return;
  }
  OrderWindowCentredText(centre, by + 1, FitOrderText(cost, kLevelLabelWidth));
  OrderWindowCentredText(centre, by + 14, FitOrderText(stock, kLevelLabelWidth));
}

}  // namespace

bool IsResearchCentre(int32_t row) {
  if (row < 0 || row >= d::kCityCount) return false;
  const d::CityBuildingRecord& b = d::CityBuildingTable[row];
  // The kind is checked against the type table before it is used as an index, since a row may hold
  // a kind outside it.
  return b.size > 0 && b.kind >= 0 && b.kind < d::kBuildingTypeCount && d::BuildingTypeTable[b.kind].prodType == 1;
}

// Returns 1 with the selection written, or 0 with it untouched. The city and building stored here
// are what HandleResearchClick later copies into the order.
int32_t SelectResearchCentre(int32_t object, int32_t p) {
  const int32_t c = WalkProvinceCities(d::TurnNation, p, object, IsResearchCentre).city;
  if (c < 0) return 0;
  d::SelectionState.dialogProvince = p;
  d::SelectionState.dialogCity = c;
  d::SelectionState.dialogBuilding = 0;
  return 1;
}

bool ResearchCentreSelectable(int32_t nation, int32_t city) {
  if (city < 0 || city >= d::kCityCount) return false;
  const int32_t object = d::CityBuildingTable[city].buildingObject;
  // Repeats the walk a click would make with the city's own object; the city is selectable only if
  // the walk ends at this very city.
  return object > 0 && WalkProvinceCities(nation, d::CityTable[city].province, object, IsResearchCentre).city == city;
}

// The half is an integer division and the comparison strict: with 101 PP the limit is 50, so a
// cost of 49 is offered and 50 is not.
bool ResearchLevelOffered(int32_t cost, int32_t stock) { return cost < stock / 2; }

int32_t NextResearchItem(int32_t a, int32_t i, int32_t& months) {
  months = 0;
  if (!ResearchIsMajor(a) || !IsClass(i)) return -1;
  const d::ResearchClassRecord& c = d::ResearchClassTable[a][i];
  // Also an upper limit: an item 30000 or more months away is never chosen.
  int32_t bestG = 30000;
  int32_t best = -1;
  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    const d::UnitTypeRecord& type = d::UnitTypeTable[t];
    // Nation -1 marks a type open to every nation; a type without a positive cost is no research
    // goal.
    if ((type.nation != a && type.nation != -1) || type.CostsPP <= 0 || !SameClass(type.researchClass, c)) continue;
    if (!After(type.researchLevel, type.researchMonth, c)) continue;
    // Months still to go, shifted by the class's modification. Class at 1940/3 with modification
    // 2, item of 1941/1: 1 + 12 + 2 - 3 = 12.
    const int32_t g = type.researchMonth + (type.researchLevel - c.level) * 12 + c.modification - c.progress;
    // A negative modification can bring the distance to 0 or below even for a later item, hence
    // the test above 0. On a tie the earlier item stays, so a unit type wins over a building type.
    if (g > 0 && g < bestG) {
      bestG = g;
      best = t;
    }
  }
  for (int32_t b = 0; b < d::kBuildingTypeCount; ++b) {
    const d::BuildingTypeRecord& type = d::BuildingTypeTable[b];
    if (!SameClass(type.researchClass, c) || !After(type.researchLevel, type.researchMonth, c)) continue;
    const int32_t g = type.researchMonth + (type.researchLevel - c.level) * 12 + c.modification - c.progress;
    if (g > 0 && g < bestG) {
      bestG = g;
      // Building types follow the unit types in one numbering; readers subtract kUnitTypeCount to
      // get the building type back.
      best = d::kUnitTypeCount + b;
    }
  }
  if (best >= 0) months = bestG;
  return best;
}

int32_t ComputeResearchCost(int32_t a, int32_t i) {
  if (!ResearchIsMajor(a) || !IsClass(i)) return 0;
  const d::ResearchClassRecord& c = d::ResearchClassTable[a][i];
  // Months the class is ahead of the calendar, negative when behind: class at 1941/3 in month 6 of
  // 1940 gives 12 + 3 - 6 = 9.
  const int32_t ahead = (c.level - d::TurnYear) * 12 + c.progress - d::TurnMonth;
  const float factor = static_cast<float>(c.costsFactor);
  if (ahead > 2) {
    const float over = static_cast<float>(ahead - 2);
    // The surcharge grows with the square of the months beyond two: 9 ahead gives 0.2 * 49 + 1 =
    // 10.8 times the factor.
    return TruncSaturated(factor * (0.2f * over * over + 1.0f));
  }
  if (ahead < -2) {
    const float behind = static_cast<float>(-ahead - 2);
    // The discount grows the same way: 5 months behind divides by 0.3 * 9 + 1 = 3.7, so a factor
    // of 100 costs 27. The result stays at 1 or more.
    return std::max(1, TruncSaturated(factor / std::max(0.3f * behind * behind + 1.0f, 0.33f)));
  }
  return c.costsFactor;
}

// Base 100 gives 40, 100, 175, 250. For tiny bases truncation would make levels equal, so each is
// pushed one above the last: base 1 gives 1, 2, 3, 4.
void ResearchLevelCosts(int32_t base, int32_t costs[4]) {
  costs[0] = std::max(1, TruncSaturated(0.4 * base));
  costs[1] = costs[0] < base ? base : costs[0] + 1;
  const int32_t good = TruncSaturated(1.75 * base);
  costs[2] = costs[1] < good ? good : costs[1] + 1;
  const int32_t great = TruncSaturated(2.5 * base);
  costs[3] = costs[2] < great ? great : costs[2] + 1;
}

void SetResearchCostLevels(int32_t a, int32_t i, int32_t base) {
  if (!ResearchIsMajor(a) || !IsClass(i)) return;
  ResearchLevelCosts(base, d::ResearchClassTable[a][i].costs);
}

void OpenResearchDialog(int32_t a) {
  d::WindowMode = kResearchWindowMode;
  if (ResearchHooks().setMapInput) ResearchHooks().setMapInput(false);
  if (!ResearchIsMajor(a)) return;
  for (int32_t i = 0; i < d::kResearchClassCount; ++i) {
    d::ResearchClassRecord& c = d::ResearchClassTable[a][i];
    std::fill(std::begin(c.costs), std::end(c.costs), 0);
    c.nextUnitType = -1;
    int32_t bestG = 0;
    int32_t best = NextResearchItem(a, i, bestG);
    bool ordered = false;
    FreeResearchRecord(a, i, ordered);
    // A class already ordered this turn gets no next item, which keeps it from being drawn or
    // clicked.
    if (ordered) best = -1;
    c.nextUnitType = best;
    ClassPictures[i] = 0;
    if (best < 0) continue;
    c.monthsToNext = bestG;
    SetResearchCostLevels(a, i, ComputeResearchCost(a, i));
    ClassPictures[i] = best < d::kUnitTypeCount ? d::UnitTypeTable[best].imageNumber
                                                 : d::BuildingTypeTable[best - d::kUnitTypeCount].image;
    // Four pictures to a row: class 5 lands in column 1, row 1, at 180, 160 from the dialog
    // origin.
    ClassPicturePos[i][0] = kDialogOriginX + 55 + (i % 4) * 125;
    ClassPicturePos[i][1] = kDialogOriginY + 40 + (i / 4) * 120;
  }
  d::SelectionState.selectedProvince = -1;
  d::SelectionState.dialogAmount = 0;
}

void DrawResearchDialog(int32_t a) {
  if (!ResearchIsMajor(a)) return;
  const bool german = d::Language == 1;
  d::SelectionStateRecord& sel = d::SelectionState;
  PasteOrderWindow(kImageResearchWindow);
  const bool selected = IsClass(sel.selectedProvince);
  if (selected && ++BlinkCounter >= 17) BlinkCounter = 0;
  for (int32_t i = 0; i < d::kResearchClassCount; ++i) {
    const d::ResearchClassRecord& c = d::ResearchClassTable[a][i];
    if (c.nextUnitType <= 0) continue;  // none, or ordered this turn
    if (!selected || i == sel.selectedProvince || BlinkCounter > 8)
      if (ResearchHooks().pasteImage) ResearchHooks().pasteImage(ClassPictures[i], ClassPicturePos[i][0], ClassPicturePos[i][1]);
    const int32_t tx = 30 + 125 * (i % 4) + 75, ty = 120 + 125 * (i / 4);
    OrderWindowCentredText(tx, ty, german ? c.ClassDe : c.Class);
    const int32_t next = c.nextUnitType;
    const char* name = next < d::kUnitTypeCount
                           ? (german ? d::UnitTypeTable[next].name : d::UnitTypeTable[next].nameEngl)
                           : (german ? d::BuildingTypeTable[next - d::kUnitTypeCount].name
                                     : d::BuildingTypeTable[next - d::kUnitTypeCount].nameEngl);
    OrderWindowCentredText(tx, ty + 10, name);
    OrderWindowCentredText(tx, ty + 20, std::to_string(c.monthsToNext) + (german ? " Monate" : " months"));
  }
  bool ordered = false;
  // Only the free record matters here; -2 is no class, so the flag stays unused.
  const bool freeRecord = FreeResearchRecord(a, -2, ordered) >= 0;
  // The level buttons disappear once a level is chosen and return when a class picture is clicked
  // again.
  if (selected && freeRecord && sel.dialogAmount == 0) {
    static const char* const kEnglish[4] = {"small: ", "medium: ", "good: ", "great: "};
    static const char* const kGerman[4] = {"klein: ", "normal: ", "gut: ", "sehr gut: "};
    for (int32_t level = 1; level <= 4; ++level) {
      if (!LevelOffered(a, sel.selectedProvince, level)) continue;
      const int32_t bx = kLevelButtons[level - 1][0], by = kLevelButtons[level - 1][1];
      PasteInOrderWindow(kImageLevelButton, bx, by);
      DrawLevelLabel(bx, by,
                     std::string(german ? kGerman[level - 1] : kEnglish[level - 1]) +
                         std::to_string(LevelCost(a, sel.selectedProvince, level)) + " PP",
                     std::string(german ? "(von " : "(from ") + std::to_string(d::StockTable[a].pp) + " )");
    }
  }
  PasteInOrderWindow(kImageCancelButton, 400, 550);
  OrderWindowCentredText(475, 555, german ? "FERTIG" : "FINISH");
  if (d::PhaseCode == 12 && freeRecord) {
    PasteInOrderWindow(kImageFinishButton, 400, 500);
    OrderWindowCentredText(475, 505, "O.K.");
  }
  const int32_t cls = sel.selectedProvince;
  if (cls >= 0 && cls <= 6) {
    d::MapSelection[kSelectionSlotOrCity] = d::ResearchClassTable[a][cls].nextUnitType;
    d::MapSelection[kSelectionProvince] = 0;
    d::MapSelection[kSelectionClassButton] = 0;
  } else {
    d::MapSelection[kSelectionSlotOrCity] = -1;
  }
}

void HandleResearchClick(int32_t x, int32_t y, int32_t c) {
  if (!ResearchIsMajor(c)) return;
  d::SelectionStateRecord& sel = d::SelectionState;
  for (int32_t i = 0; i < d::kResearchClassCount; ++i) {
    if (d::ResearchClassTable[c][i].nextUnitType <= 0) continue;
    const int32_t px = ClassPicturePos[i][0], py = ClassPicturePos[i][1];
    // Compared with the raw click, because the picture positions are screen coordinates; this loop
    // must stay ahead of the subtraction of the dialog origin.
    if (InsideOrderBox(x, y, px, px + 100, py, py + 75)) {
      sel.selectedProvince = i;
      sel.dialogAmount = 0;
      PlayOrderSound(kSoundAccepted);
      return;
    }
  }
  x -= kDialogOriginX;
  y -= kDialogOriginY;
  if (InsideOrderBox(x, y, 400, 550, 550, 580)) {
    sel.dialogAmount = 0;
    sel.selectedProvince = -1;
    // Gives back the map input that OpenResearchDialog switched off.
    if (ResearchHooks().setMapInput) ResearchHooks().setMapInput(true);
    d::WindowMode = 0;
    d::MapSelection[kSelectionProvince] = -1;
    d::MapSelection[kSelectionSlotOrCity] = -1;
    PlayOrderSound(kSoundAccepted);
    return;
  }
  const int32_t cls = sel.selectedProvince;
  if (d::PhaseCode == 12 && IsClass(cls) && sel.dialogAmount == 0) {
    for (int32_t level = 1; level <= 4; ++level) {
      const int32_t bx = kLevelButtons[level - 1][0], by = kLevelButtons[level - 1][1];
      if (InsideOrderBox(x, y, bx, bx + 150, by, by + 30) && LevelOffered(c, cls, level)) {
        sel.dialogAmount = level;
        PlayOrderSound(kSoundAccepted);
        return;
      }
    }
  }
  if (d::PhaseCode == 12 && IsClass(cls) && sel.dialogAmount >= 1 && sel.dialogAmount <= 4 &&
      InsideOrderBox(x, y, 400, 550, 500, 530)) {
    bool ordered = false;
    // Looked up again at confirmation, as the record index is needed and the class may already
    // stand in an earlier record.
    const int32_t record = FreeResearchRecord(c, cls, ordered);
    if (ordered) {
      sel.dialogAmount = 0;
      d::MapSelection[kSelectionSlotOrCity] = -1;
      return;
    }
    if (record < 0) return;
    d::ResearchOrder& o = d::NationOrderTable[c].research[record];
    o.city = sel.dialogCity;
    o.building = sel.dialogBuilding;
    o.researchClass = cls;
    o.level = sel.dialogAmount;
    o.costPP = LevelCost(c, cls, sel.dialogAmount);
    // The new number marks the record as taken for FreeResearchRecord.
    o.orderNumber = ++d::OrderCounter;
    d::StockTable[c].pp -= o.costPP;
    RebuildTitleLine();
    // Takes the class out of drawing and clicking until OpenResearchDialog works out its next item
    // again.
    d::ResearchClassTable[c][cls].nextUnitType = 0;
    BlinkCounter = 0;
    sel.selectedProvince = -1;
    sel.dialogAmount = 0;
    PlayOrderSound(kSoundAccepted);
  }
}

void UndoResearchOrder(int32_t a, int32_t i) {
  if (!ResearchIsMajor(a) || i < 0 || i >= d::kResearchOrderCount) return;
  d::ResearchOrder& o = d::NationOrderTable[a].research[i];
  // The refund has to come before the reset below, which wipes the cost.
  d::StockTable[a].pp += o.costPP;
  RebuildTitleLine();
  // Every value is below 1, so the record counts as free again.
  o = d::ResearchOrder{-1, -1, -1, -1, 0, 0};
}

// Splits a share of each major's income over its classes, weighted by the cost of what each still
// has to research.
void ComputeResearchCostFactors() {
  for (int32_t n = 0; n < d::kMajorCount; ++n) {
    const int32_t income = d::ComputeIncomePP(n);
    double open[d::kResearchClassCount] = {};
    double total = 0.0;
    int32_t k = 0;
    for (int32_t i = 0; i < d::kResearchClassCount; ++i) {
      const d::ResearchClassRecord& c = d::ResearchClassTable[n][i];
      int64_t sum = 0;
      for (const d::UnitTypeRecord& t : d::UnitTypeTable)
        if ((t.nation == n || t.nation == -1) && SameClass(t.researchClass, c) &&
            After(t.researchLevel, t.researchMonth, c))
          sum += t.CostsPP;
      for (const d::BuildingTypeRecord& b : d::BuildingTypeTable)
        if (SameClass(b.researchClass, c) && After(b.researchLevel, b.researchMonth, c)) sum += b.costsPP;
      open[i] = static_cast<double>(sum);
      // An interim value; the clamped share or the 1 below replaces it.
      d::ResearchClassTable[n][i].costsFactor = TruncSaturated(open[i]);
      total += open[i];
      if (sum > 0) ++k;
    }
    // Nothing left to research in any class: every step costs the least.
    if (k == 0) {
      for (d::ResearchClassRecord& c : d::ResearchClassTable[n]) c.costsFactor = 1;
      continue;
    }
    // Bounds of half and twice the average per open class: a total of 800 over 4 classes gives 100
    // and 400.
    const double lo = std::trunc(total * (50.0 / k) / 100.0);
    const double hi = std::trunc(200.0 / k * total / 100.0);
    double clamped[d::kResearchClassCount];
    double sum = 0.0;
    for (int32_t i = 0; i < d::kResearchClassCount; ++i) {
      // A class with nothing left is raised to the lower bound too, so it still takes part in the
      // sum.
      clamped[i] = std::min(std::max(open[i], lo), hi);
      sum += clamped[i];
    }
    for (int32_t i = 0; i < d::kResearchClassCount; ++i) {
      const double share = sum > 0.0 ? k * clamped[i] / sum / 2.0 : 0.0;
      // With income 500, 4 open classes and 200 of a sum of 800, the share is 0.5 and the factor
      // 50. The minimum of 1 also keeps the class counted in ResearchRatio, which skips factors of
      // 0 or less.
      d::ResearchClassTable[n][i].costsFactor = std::max(1, TruncSaturated(income * share * 0.1 * 2.0));
    }
  }
}

}  // namespace game::flow
