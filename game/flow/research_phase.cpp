#include "game/flow/research_phase.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/commands/core.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "game/flow/execution.h"
#include "game/flow/research.h"

namespace game::flow {

using namespace game::data;

namespace {

constexpr float kBadgeWidth = 30.0f;
constexpr int32_t kResearchWaitMs = 1000;

bool ResearchInRange(int64_t v, int64_t n) { return v >= 0 && v < n; }

template <size_t N>
std::string_view Field(const char (&text)[N]) {
  return std::string_view(text, strnlen(text, N));
}

int64_t DateOf(const ResearchClassRecord& c) { return int64_t{c.level} * 12 + c.progress; }

// The first pending order, as nation * 2 + record; -1 none.
int32_t NextOrder() {
  for (int32_t n = 0; n < kMajorCount; ++n)
    for (int32_t i = 0; i < kResearchOrderCount; ++i) {
      const ResearchOrder& o = NationOrderTable[n].research[i];
      if (o.level > 0 && o.orderNumber > 0 && o.costPP > 0) return n * kResearchOrderCount + i;
    }
  return -1;
}

// The order's class, city and research building may be used: the computer
// player writes its orders without the order-file reader's checks.
bool OrderInRange(const ResearchOrder& o) {
  return ResearchInRange(o.researchClass, kResearchClassCount) && ResearchInRange(o.city, kCityCount) &&
         ResearchInRange(int64_t{o.city} + o.building, kCityCount);
}


// The newest item of the class that the step from oldDate to newDate reached:
// building types first (each new best upgrades the nation's buildings), then
// unit types of the nation or of every nation.
void ReportReachedItems(int32_t nation, const ResearchClassRecord& cls, int64_t oldDate, int64_t newDate) {
  const std::string_view name = Field(cls.Class);
  int64_t best = INT64_MIN;
  const auto reached = [&](int64_t available) { return oldDate < available && available <= newDate && available > best; };
  for (int32_t b = 0; b < kBuildingTypeCount; ++b) {
    const BuildingTypeRecord& type = BuildingTypeTable[b];
    if (type.costsPP <= 0 || Field(type.researchClass) != name) continue;
    const int64_t available = int64_t{type.researchLevel} * 12 + type.researchMonth + cls.modification;
    if (!reached(available)) continue;
    ReportIndex = type.image;
    SelectionState.dialogUnitType = b;
    UpgradeNationBuildings(nation, b);
    best = available;
  }
  for (int32_t u = 0; u < kUnitTypeCount; ++u) {
    const UnitTypeRecord& type = UnitTypeTable[u];
    if (type.CostsPP <= 0 || Field(type.researchClass) != name) continue;
    if (type.nation != nation && type.nation != -1) continue;
    const int64_t available = int64_t{type.researchLevel} * 12 + type.researchMonth + cls.modification;
    if (!reached(available)) continue;
    ReportIndex = type.imageNumber;
    SelectionState.dialogUnitType = u;
    best = available;
  }
}

int32_t ResearchMonthsMaximum(int32_t level) {
  switch (level) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 5;
    case 4: return 6;
    default: return 0;
  }
}

}  // namespace

int32_t ResearchMonthsMinimum(int32_t level) {
  switch (level) {
    case 1: return 0;
    case 2: return 1;
    case 3: return 1;
    case 4: return 2;
    default: return 0;
  }
}

float ResearchRatio(int32_t nation) {
  if (!ResearchInRange(nation, kMajorCount)) return 1.0f;
  float h = 1.0f;
  float n = 0.0f;
  for (const ResearchClassRecord& c : ResearchClassTable[nation]) {
    if (c.costsFactor <= 0) continue;
    h += static_cast<float>(DateOf(c) - kResearchBaseDate);
    n += 1.0f;
  }
  // No class in use, or classes before 1939 on average: the ratio has no
  // meaning and counts as level with the calendar.
  if (n == 0.0f || !(h / n > 0.0f)) return 1.0f;
  const float t = static_cast<float>(TurnYear * 12 + TurnMonth - kResearchBaseDate) / (h / n);
  return t < 0.0f ? 0.0f : t;
}

int32_t ResearchMonthsBound(int32_t level, float t) {
  const int32_t lo = ResearchMonthsMinimum(level), hi = ResearchMonthsMaximum(level);
  int32_t u = hi;
  if (t < 1.0f) {
    u = std::max(lo, hi - static_cast<int32_t>(t * static_cast<float>(hi)));
  } else if (t > 1.0f) {
    // Far behind the calendar: at most a year, whatever the ratio.
    const double gain = std::min(12.0, static_cast<double>(t) * u);
    u = std::min(12, u + static_cast<int32_t>(gain));
  }
  return u;
}

int32_t DrawResearchMonths(int32_t level, float ratio) {
  const int32_t lo = ResearchMonthsMinimum(level);
  const int32_t u = ResearchMonthsBound(level, ratio);
  int32_t v = 0;
  if (u >= 1) {
    v = RandomInteger(u - lo) + lo;
    if (v > lo && RandomInteger(9) == 1) --v;
  }
  return v;
}

void RunResearchPhase() {
  const int32_t next = NextOrder();
  if (next < 0) {
    ++PhaseCode;
    if (Map().buildPhaseTitleText) Map().buildPhaseTitleText();
    return;
  }
  const int32_t nation = next / kResearchOrderCount;
  ResearchOrder& o = NationOrderTable[nation].research[next % kResearchOrderCount];
  const ResearchOrder order = o;
  o.level = o.orderNumber = o.costPP = 0;

  if (!OrderInRange(order)) return;
  if (CityTable[order.city].control != nation) return;  // a lost city costs nothing
  // Only a research centre researches: the building the order entry and the
  // computer choose (its kind's prodType 1, a capital as well as a research
  // centre of the sample data).
  if (!IsResearchCentre(order.city + order.building)) return;

  WaitMilliseconds(kResearchWaitMs);

  const int32_t v = DrawResearchMonths(order.level, ResearchRatio(nation));
  ResearchClassRecord& cls = ResearchClassTable[nation][order.researchClass];
  const int64_t oldDate = DateOf(cls);
  cls.progress += v;
  while (cls.progress > 12) {
    ++cls.level;
    cls.progress -= 12;
  }
  // Paid whatever the stock: an order given when the stock allowed it stays
  // due when the stock was spent since, and the stock may go below zero.
  StockTable[nation].pp -= order.costPP;

  ReportIndex = 0;
  SelectionState.dialogUnitType = -1;
  if (v > 0) {
    ReportReachedItems(nation, cls, oldDate, DateOf(cls));
    // The report box is for the player who researched: a computer nation's
    // progress is not shown (no one would be there to close its box, and the
    // month would wait for good), except in a computer-only game, where every
    // box closes itself.
    const bool shown = NationTable[nation].playerControl > 0 || ComputerOnlyGame;
    if (ReportIndex > 0 && shown) {
      WindowMode = kResearchReportWindowMode;
      OrderWindowFlag = 0;
      PlayerNation = nation;
      SelectionState.reportValueA = v;
      SelectionState.reportValueB = order.costPP;
      SelectionState.reportValueD = order.researchClass;
    }
  }
  if (NetworkGame && NetworkHost && PhaseCode >= 50)
    SendToAll(kRemoteResearch, {float(nation), float(order.researchClass), float(v), float(order.costPP),
                                float(ReportIndex), float(SelectionState.dialogUnitType), float(WindowMode),
                                float(PhaseCode)});
}

void FormatResearchProgressText() {
  const SelectionStateRecord& sel = SelectionState;
  const int32_t c = sel.reportValueD;
  int32_t progress = 0, level = 0;
  std::string english, german;
  if (ResearchInRange(c, kResearchClassCount)) {
    if (ResearchInRange(PlayerNation, kMajorCount)) {
      progress = ResearchClassTable[PlayerNation][c].progress;
      level = ResearchClassTable[PlayerNation][c].level;
    }
    english = std::string(Field(ResearchClassTable[0][c].Class));
    german = std::string(Field(ResearchClassTable[0][c].ClassDe));
  }
  const std::string date = std::to_string(progress) + "/" + std::to_string(level);
  const std::string text =
      Language == 1 ? "Forschungs-Fortschritt: " + std::to_string(sel.reportValueA) + " Monate auf " + date +
                          " fuer " + std::to_string(sel.reportValueB) + " PP in " + german
                    : "Research progress: " + std::to_string(sel.reportValueA) + " months to " + date + " for " +
                          std::to_string(sel.reportValueB) + " PP in " + english;
  const int32_t picture = ReportIndex > 0 ? ReportIndex : kInfoBoxPicture;
  if (Map().showPictureInfoBox) Map().showPictureInfoBox(picture, kReportSound, text.c_str(), "OK", "");
}

void ForwardInfoBoxClick(int32_t x, int32_t y, int32_t) {
  if (Map().handleInfoBoxClick) Map().handleInfoBoxClick(x, y);
}

void UpgradeNationBuildings(int32_t nation, int32_t buildingType) {
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    const ProvinceRecord& prov = ProvinceTable[p];
    if (prov.control == nation && prov.markerObject > 0 && prov.terrain > 0)
      UpdateProvinceCityObjects(p, buildingType);
  }
}

void UpdateProvinceCityObjects(int32_t province, int32_t buildingType) {
  if (!ResearchInRange(province, kProvinceCount)) return;
  for (int32_t city : ProvinceCityTable[province])
    if (ResearchInRange(city, kCityCount)) ReplaceCityBuilding(city, buildingType);
}

void ReplaceCityBuilding(int32_t city, int32_t buildingType) {
  if (!ResearchInRange(city, kCityCount) || !ResearchInRange(buildingType, kBuildingTypeCount)) return;
  CityBuildingRecord& b = CityBuildingTable[city];
  if (b.size <= 0 || !ResearchInRange(b.kind, kBuildingTypeCount) || BuildingTypeTable[b.kind].prodType != 1) return;
  b.kind = buildingType;
  const int32_t object = b.buildingObject;
  MapScene& scene = CurrentMapScene();
  if (object > 0 && scene.ObjectExists(object)) scene.DeleteObject(object);
  const int32_t model = BuildingTypeTable[buildingType].model;
  if (object <= 0 || !ResearchInRange(model, kModelCount)) return;
  const int32_t badge = CityTable[city].badgeObject;
  float x = 0.0f, y = 0.0f, z = 0.0f, scale = 1.0f;
  if (badge > 0 && scene.ObjectExists(badge)) {
    if (Engine().objectPosition) Engine().objectPosition(badge, x, y, z);
    scale = scene.ObjectSizeX(badge) / kBadgeWidth;
  }
  scene.CreateUnitModel(model);
  scene.PlaceModelObject(object, scale, x, y, z, model, "bu", buildingType, CityTable[city].province);
  if (badge > 0 && scene.ObjectExists(badge)) scene.PlaceMarkerOnObject(badge, object, 1, 1);
  scene.ShowObject(object);
}

}  // namespace game::flow
