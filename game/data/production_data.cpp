/*
 * Prices a scenario's unit counts into production values, spreads those over the map, scales
 * research costs to them, and separately estimates unit prices and the worth of held provinces.
 * ReadProductionData drives the first chain: it parses the whole file, prices the counts through
 * AverageTypeCost, then for each nation passes the total of SpreadProduction to
 * ResearchCostFromProduction. The two price estimates share one weighted mean over terrain and
 * weather rows. EstimateHoldingValue adds into HoldingValueTable, which SumHoldingValues later
 * divides by the months of the run, so the adding has to come first.
 */
#include "game/data/production_data.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::data {

float ProductionValues[kMajorCount];
// These routines add to the table and do not clear it, so estimating the same province twice
// counts it twice.
int64_t HoldingValueTable[kMajorCount][kHoldingYears];

namespace {

// The floor of the walk in AverageTypeCost: a type with a lower research level is not priced.
constexpr int32_t kEarliestResearchYear = 1936;
// Taken from the category list, so the expected length of the file follows when a category is
// added.
constexpr int kCategoryCount = static_cast<int>(std::size(kProductionDataCategories));

// The lines of a text file, without their CR LF or LF.
std::vector<std::string> SplitLines(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t c : bytes) {
    if (c == '\n') {
      // A CR is dropped only directly before the LF; one elsewhere stays part of the line.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      // A moved-from string has no guaranteed content, so it is emptied before the next line is
      // collected.
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // A last line without LF still counts, while a file ending in LF gains no empty line.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// For category 2 a cost of 400 gives 20 x 2.5 = 50; in the other categories the cost passes
// through unchanged, a negative one included.
float TypeCost(const UnitTypeRecord& type, int32_t category) {
  if (category != 2) return static_cast<float>(type.CostsPP);
  // A negative cost has no root: it counts as 0.
  return type.CostsPP > 0 ? std::sqrt(static_cast<float>(type.CostsPP)) * 2.5f : 0.0f;
}

bool SpansAllYears(int32_t category) { return category == 1 || category == 2 || category == 13; }

// Whether a province counts as the nation's for the production spread.
bool ProvinceOfNation(const ProvinceRecord& p, int32_t nation) {
  // Without a marker object the province is not on the map and takes no share.
  if (p.markerObject < 1) return false;
  return p.nationality >= 0 ? p.nationality == nation : p.control == nation;
}

// Summed in 64 bits and then clamped, so that many large values cannot wrap round.
int32_t CityVpOfProvince(int32_t province) {
  int64_t sum = 0;
  for (const CityRecord& c : CityTable)
    if (c.province == province) sum += c.vp;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(sum);
}

// Converting NaN or a float outside the int32 range is undefined in C++, so those cases are
// settled first. The upper bound is 2^31, which a float holds exactly, unlike INT32_MAX; -2^31
// itself still fits, hence the strict comparison. The rest truncates towards zero: 2.9 gives 2.
int32_t SaturatedInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value < -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Spreads a nation's production over its provinces on the map; returns the sum of their values.
int64_t SpreadProduction(int32_t nation, float value) {
  // A value of 2400 gives a share of 100. If the nation has two provinces with 3 and 1 victory
  // points, they receive 75 and 25.
  const float share = value / 24.0f;
  // The nation's whole sum is needed as the divisor before the first province can be given its
  // part.
  float vpSum = 0.0f;
  for (int32_t p = 0; p < kProvinceCount; ++p)
    if (ProvinceOfNation(ProvinceTable[p], nation))
      for (const CityRecord& c : CityTable)
        if (c.province == p) vpSum += static_cast<float>(c.vp);
  int64_t total = 0;
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    ProvinceRecord& province = ProvinceTable[p];
    if (!ProvinceOfNation(province, nation)) continue;
    float sum = 0.0f;
    // A nation without victory points spreads nothing (no division by 0).
    if (vpSum != 0.0f)
      for (const CityRecord& c : CityTable)
        if (c.province == p) sum += static_cast<float>(c.vp) * share / vpSum;
    // Overwrites the old value even when nothing is spread, so a nation without victory points
    // ends with zeros.
    province.value = SaturatedInt(std::round(sum));
    // Adds the rounded figures, so the total matches what the provinces really hold and may differ
    // slightly from the share.
    total += province.value;
  }
  return total;
}

// A pair of combat columns.
struct ColumnPair {
  // Pointers to members: the columns are chosen once per unit class and then applied to each
  // terrain and weather row.
  int32_t MoveCombatColumns::*attack;
  int32_t MoveCombatColumns::*defence;
};

// The class ranges do not overlap, so the order of the tests is free. On false the pair is left
// unset and must not be used; classes 7 to 9 and 26 to 29 end there, for example.
bool PairForClass(int32_t c, ColumnPair& pair) {
  using M = MoveCombatColumns;
  if (c >= 30 && c <= 49) pair = {&M::combatAirAttack, &M::combatAirDefence};
  else if (c >= 10 && c <= 19) pair = {&M::combatArtilleryAttack, &M::combatArtilleryDefence};
  else if (c == 1 || c == 6) pair = {&M::combatFootAttack, &M::combatFootDefence};
  else if (c == 3) pair = {&M::combatHorseAttack, &M::combatHorseDefence};
  else if (c == 0 || c == 2 || c == 4 || c == 5) pair = {&M::combatLightFootAttack, &M::combatLightFootDefence};
  else if ((c >= 20 && c <= 22) || c == 24) pair = {&M::combatMechAttack, &M::combatMechDefence};
  else if (c == 23 || c == 25) pair = {&M::combatMotAttack, &M::combatMotDefence};
  else if ((c >= 50 && c <= 54) || c == 57) pair = {&M::combatSeaAttack, &M::combatSeaDefence};
  else if (c == 55 || c == 56) pair = {&M::combatSubAttack, &M::combatSubDefence};
  else return false;
  return true;
}

// The weighted mean of one figure over terrain rows 1-9 and the weather rows.
template <typename Figure>
float WeightedOverRows(Figure figure) {
  // Weights 3 and 1 with figures 2 and 6 give 12 / 4 = 3.
  float weights = 0.0f, sum = 0.0f;
  // Row 0 is left out of the mean.
  for (int32_t t = 1; t < kTerrainTypeCount; ++t) {
    const MoveCombatColumns& row = TerrainTypeTable[t].columns;
    weights += row.unitPriceCalcWeight;
    sum += row.unitPriceCalcWeight * figure(row);
  }
  for (const WeatherRecord& w : WeatherTable) {
    weights += w.columns.unitPriceCalcWeight;
    sum += w.columns.unitPriceCalcWeight * figure(w.columns);
  }
  return weights != 0.0f ? sum / weights : 0.0f;
}

struct Run {
  int32_t startYear, startMonth, endYear, endMonth;
};

Run ScenarioRun() {
  // An unknown scenario gives an end before its start, so no month can fall inside it.
  if (ScenarioIndex < 0 || ScenarioIndex >= kScenarioCount) return {0, 0, -1, 0};
  const ScenarioRecord& s = ScenarioTable[ScenarioIndex];
  return {s.turnYear, s.turnMonth, s.endTurnYear, s.endTurnMonth};
}

}  // namespace

// With year 1940, count 4 and the newest matching types at 1939 costing 10 and 20, the walk starts
// at 1939, sums 30 over 2 types and returns 4 x 15 = 60.
float AverageTypeCost(int32_t year, int32_t nation, int32_t category, int32_t count) {
  // Years above every type's level add nothing: start at the highest level
  // there is, so that a wild year cannot make the walk long.
  int32_t highest = kEarliestResearchYear - 1;
  for (const UnitTypeRecord& t : UnitTypeTable)
    if ((t.nation == nation || t.nation == -1) && t.categoryCode == category && t.researchLevel > highest)
      highest = t.researchLevel;
  float sum = 0.0f;
  int32_t types = 0;
  // When no type matches, or none reaches the floor year, the loop does not run and the result is
  // 0.
  for (int32_t y = year < highest ? year : highest; y >= kEarliestResearchYear; --y) {
    for (const UnitTypeRecord& t : UnitTypeTable) {
      if ((t.nation != nation && t.nation != -1) || t.categoryCode != category || t.researchLevel != y) continue;
      sum += TypeCost(t, category);
      ++types;
    }
    // The test needs a year below the one asked for. If that year has types itself, the year
    // before it is still added before the walk stops.
    if (!SpansAllYears(category) && y < year && sum > 0.0f) break;
  }
  if (types == 0) return 0.0f;
  return static_cast<float>(count) * (sum / static_cast<float>(types));
}

// costsFactor serves as scratch space: the first loop stores each class's raw sum, the second
// takes the mean of these, and the third overwrites them with the scaled factor. The loops cannot
// be merged, since the mean needs all the raw sums.
void ResearchCostFromProduction(float production, int32_t nation) {
  if (nation < 0 || nation >= kMajorCount) return;
  ResearchClassRecord* classes = ResearchClassTable[nation];
  for (int32_t c = 0; c < kResearchClassCount; ++c) {
    const ResearchClassRecord& rc = classes[c];
    int64_t sum = 0;
    for (int32_t t = 0; t < kUnitTypeCount; ++t) {
      const UnitTypeRecord& type = UnitTypeTable[t];
      // Types of no nation (-1) are not counted here, unlike in AverageTypeCost.
      if (type.nation != nation || std::strcmp(type.researchClass, rc.Class) != 0) continue;
      // Months still to go. Level 1942 month 6 against a class at 1940 with modification 0 and
      // progress 3 gives 24 + 6 - 3 = 27, so the type counts.
      const int64_t months = (static_cast<int64_t>(type.researchLevel) - rc.level) * 12 + type.researchMonth +
                             rc.modification - rc.progress;
      if (months > 0) sum += type.CostsPP;
    }
    // Building types are not filtered by nation, so they weigh on each nation that has not reached
    // them.
    for (const BuildingTypeRecord& b : BuildingTypeTable) {
      if (std::strcmp(b.researchClass, rc.Class) != 0) continue;
      const int64_t months =
          (static_cast<int64_t>(b.researchLevel) - rc.level) * 12 + b.researchMonth + rc.modification - rc.progress;
      if (months > 0) sum += b.costsPP;
    }
    classes[c].costsFactor = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
  }
  float nonZeroSum = 0.0f;
  int32_t nonZero = 0;
  for (int32_t c = 0; c < kResearchClassCount; ++c) {
    // Finished classes are left out, otherwise their zeros would pull the mean down.
    if (classes[c].costsFactor == 0) continue;
    nonZeroSum += static_cast<float>(classes[c].costsFactor);
    ++nonZero;
  }
  const float mean = nonZero > 0 ? nonZeroSum / static_cast<float>(nonZero) : 0.0f;
  for (int32_t c = 0; c < kResearchClassCount; ++c) {
    // With no class to cost there is nothing to scale by: every factor is 1.
    const float scaled = mean != 0.0f ? static_cast<float>(classes[c].costsFactor) * 0.1f * production / mean : 0.0f;
    // Sums of 100, 300 and 0 have the mean 200; with production 50 they become 3.5, 8.5 and 1,
    // stored as 3, 8 and 1.
    classes[c].costsFactor = SaturatedInt(scaled + 1.0f);
  }
}

int32_t ReadProductionData() {
  const bool knownScenario = ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount;
  // The parts are joined without separators, so any that are needed must stand in the folder
  // texts.
  const std::string path =
      std::string(DataFolder) + (knownScenario ? ScenarioTable[ScenarioIndex].folder : "") + "ProductionDatas.dat";
  std::vector<uint8_t> bytes;
  if (!platform::fs::IsSafeRelativePath(path) || !platform::fs::ReadWholeFile(path, bytes)) {
    platform::ReportDataError(path, 0, "", "missing or unreadable production-data file");
    return kProductionDataMissing;
  }
  const std::vector<std::string> lines = SplitLines(bytes);
  // Everything is read and checked before anything changes.
  const size_t needed = 2 + static_cast<size_t>(kMajorCount) * (1 + 2 * kCategoryCount);
  // Ten nations need 2 + 10 x (1 + 28) = 292 lines; further lines are ignored.
  if (lines.size() < needed) {
    platform::ReportDataError(path, static_cast<int>(lines.size()), "",
                              "file ends after line " + std::to_string(lines.size()) + " of " +
                                  std::to_string(needed) + "; nothing changed");
    return kProductionDataMalformed;
  }
  const int32_t year = StringToFloat(lines[1].c_str());
  // Held locally until the last count has passed its check, which is what lets a bad line leave
  // the tables alone.
  int32_t counts[kMajorCount][kCategoryCount];
  size_t line = 2;
  for (int32_t n = 0; n < kMajorCount; ++n) {
    // Labels are skipped by position and their text is not compared.
    ++line;  // the nation's label
    for (int k = 0; k < kCategoryCount; ++k) {
      line += 1;  // the category's label
      const int32_t count = StringToFloat(lines[line].c_str());
      if (count < 0 || count > kProductionDataMaxCount) {
        // The index starts at 0, the reported line number at 1.
        platform::ReportDataError(path, static_cast<int>(line + 1), "",
                                  "count " + lines[line] + " outside 0 to " + std::to_string(kProductionDataMaxCount) +
                                      "; nothing changed");
        return kProductionDataMalformed;
      }
      counts[n][k] = count;
      ++line;
    }
  }
  for (int32_t n = 0; n < kMajorCount; ++n) {
    float value = 0.0f;
    for (int k = 0; k < kCategoryCount; ++k) value += AverageTypeCost(year, n, kProductionDataCategories[k], counts[n][k]);
    value = value * 1.25f;
    if (SideTable[n].member == 1) {
      // The later year is tested first, so the factors do not add up. In 1944 a priced sum of 1000
      // becomes 1250, then 1675, and 1676 with the final 1.
      if (year > 1943) value = value * 1.34f;
      else if (year > 1942) value = value * 1.17f;
    }
    value = value + 1.0f;
    ProductionValues[n] = value;
  }
  for (int32_t n = 0; n < kMajorCount; ++n) {
    const int64_t total = SpreadProduction(n, ProductionValues[n]);
    // Research is scaled by what the provinces received, about a twenty-fourth of the production
    // value.
    ResearchCostFromProduction(static_cast<float>(total), n);
  }
  return kProductionDataRead;
}

float EstimateUnitPrice(int32_t unitType) {
  if (unitType < 0 || unitType >= kUnitTypeCount) return 0.0f;
  ColumnPair pair;
  if (!PairForClass(UnitTypeTable[unitType].unitClass, pair)) return 0.0f;
  return WeightedOverRows([&](const MoveCombatColumns& row) {
    // Dividing by a float keeps the half: 3 and 4 give 3.5.
    return static_cast<float>(row.*pair.attack + row.*pair.defence) / 2.0f;
  });
}

float EstimateUnitPriceMoving(int32_t unitType) {
  if (unitType < 0 || unitType >= kUnitTypeCount) return 0.0f;
  using M = MoveCombatColumns;
  // The position in this list is the movement code, so the order must not change.
  static constexpr float M::*kTimes[] = {&M::timeFoot, &M::timeHorse, &M::timeShip, &M::timeMot,
                                          &M::timeMech, &M::timeAir,   &M::timeSub};
  const int32_t code = UnitTypeTable[unitType].movementCode;
  if (code < 0 || code >= static_cast<int32_t>(std::size(kTimes))) return 0.0f;
  float M::*time = kTimes[code];
  return WeightedOverRows([&](const MoveCombatColumns& row) { return row.*time; });
}

// A run from September 1939 to May 1945 gives 4 months for 1939, 12 for each year between and 5
// for 1945; both end months count.
int32_t MonthsOfRunInYear(int32_t year) {
  const Run run = ScenarioRun();
  int32_t months = 0;
  for (int32_t m = 1; m <= 12; ++m) {
    // Year x 12 + month makes months comparable across years, in 64 bits so that a wild year
    // cannot overflow.
    const int64_t at = static_cast<int64_t>(year) * 12 + m;
    if (at >= static_cast<int64_t>(run.startYear) * 12 + run.startMonth &&
        at <= static_cast<int64_t>(run.endYear) * 12 + run.endMonth)
      ++months;
  }
  return months;
}

void EstimateHoldingValue(int32_t province) {
  if (province < 0 || province >= kProvinceCount) return;
  // The holder counts here, whatever the nationality says.
  const int32_t holder = ProvinceTable[province].control;
  if (holder < 0 || holder >= kMajorCount) return;
  const int64_t vp = CityVpOfProvince(province);
  for (int32_t y = 0; y < kHoldingYears; ++y) HoldingValueTable[holder][y] += MonthsOfRunInYear(kHoldingFirstYear + y) * vp;
}

HoldingRatios SumHoldingValues() {
  HoldingRatios ratios{};
  for (int32_t y = 0; y < kHoldingYears; ++y) {
    const int32_t months = MonthsOfRunInYear(kHoldingFirstYear + y);
    // Avoids dividing by 0; the ratios start zeroed, so a skipped year reads 0.
    if (months == 0) continue;
    for (int32_t n = 0; n < kMajorCount; ++n)
      ratios.perMonth[n][y] = static_cast<float>(HoldingValueTable[n][y]) / static_cast<float>(months);
  }
  return ratios;
}

}  // namespace game::data
