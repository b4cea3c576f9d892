/*
 * Adjusts the learned values of a computer major in small random steps. ReviewProductionMix weighs
 * each group's share of battles against its share of units and steps column 7 of the nation's unit
 * ratings. ReviewResearchWeights sends each research class to a comparison by dates or by unit
 * results, which steps the class's research weight. The weight set number is only range-checked:
 * the tables are indexed by nation, so they must already hold the set under review.
 */
#include "game/ai/reviews.h"

#include <algorithm>
#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/planner_common.h"
#include "game/data/calendar.h"
#include "game/data/learning.h"

namespace game::ai {

namespace d = game::data;
using namespace detail;

namespace {

// The values index the three-element arrays of ReviewProductionMix, so kNoGroup has to be filtered
// out before any use as an index.
enum Group { kNoGroup = -1, kLand = 0, kSea = 1, kAir = 2 };

Group GroupOf(int32_t categoryCode) {
  switch (categoryCode) {
    case 0: case 1: case 2: case 13: case 17: case 18: case 19:
      return kLand;
    case 3: case 4: case 14: case 15: case 16: case 20:
      return kAir;
    default:
      // Codes 5-12 are sea. Together with the cases above this covers 0-20, and any other code has
      // no group.
      return categoryCode >= 5 && categoryCode <= 12 ? kSea : kNoGroup;
  }
}

Group GroupOfType(int32_t unitType) {
  return InRange(unitType, d::kUnitTypeCount) ? GroupOf(d::UnitTypeTable[unitType].categoryCode) : kNoGroup;
}

bool Reviewable(int32_t nation, int32_t weightSet) {
  return IsMajor(nation) && InRange(weightSet, d::kWeightSetCount) && d::NationTable[nation].playerControl == 0;
}

// Called only after a step, so a value inside the 10 % band never jumps. A step that drew 0 can
// still be followed by a redraw.
void Redraw(int32_t& v) {
  if (RandomInteger(1000) == 1) v = RandomInteger(500) + 250;
}

// The research weight follows the comparison of the opposing side with the nation.
void StepByComparison(int32_t& v, double opposing, double own) {
  // The two sides must differ by more than 10 % before the weight moves: 48 against 40 raises it,
  // as 48 is above 44, while 43 against 40 leaves it alone.
  if (opposing > own * 1.1) {
    v = Saturate64(int64_t{v} + RandomInteger(3));
    Redraw(v);
  } else if (own > opposing * 1.1) {
    v = Saturate64(int64_t{v} - RandomInteger(3));
    Redraw(v);
  }
  v = std::clamp(v, 10, 1000);
}

int64_t ClassDate(int32_t nation, int32_t k) {
  const d::ResearchClassRecord& rc = d::ResearchClassTable[nation][k];
  // Months counted from the start of 1939: level 1941 with progress 6 gives 30.
  return (int64_t{rc.level} - 1939) * 12 + rc.progress;
}

}  // namespace

void StepTowardTarget(int32_t& v, double x) {
  if (x > v * 1.1) {
    v = Saturate64(int64_t{v} + RandomInteger(3));
    Redraw(v);
  }
  // Tested on the value as the first step left it. With target 100, a value of 80 steps up, and if
  // it is then redrawn to 600 it takes a downward step in the same call.
  if (v > x * 1.1) {
    v = Saturate64(int64_t{v} - RandomInteger(3));
    Redraw(v);
  }
  v = std::clamp(v, 10, 1000);
}

int32_t OpposingSide(int32_t nation) {
  // Membership decides first. A nation in neither side counts by tendency, where only the exact
  // ends 100 and -100 name an opponent.
  const int32_t member = Member(nation);
  if (member == 2) return 1;
  if (member == 1) return 2;
  if (Tendency(nation) == 100) return 1;
  if (Tendency(nation) == -100) return 2;
  return 0;
}

void ReviewProductionMix(int32_t nation, int32_t weightSet) {
  if (!Reviewable(nation, weightSet)) return;
  // Battle shares.
  int64_t battles[3] = {};
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    // Each group adds two neighbouring columns: 2-3 land, 4-5 sea, 6-7 air.
    const int32_t* w = d::AIProvinceWeightTable[nation][p];
    battles[kLand] += int64_t{w[2]} + w[3];
    battles[kSea] += int64_t{w[4]} + w[5];
    battles[kAir] += int64_t{w[6]} + w[7];
  }
  const int64_t allBattles = battles[0] + battles[1] + battles[2];
  if (allBattles <= 0) return;  // no battles: nothing to compare

  // Units on the map and in production.
  int64_t units[3] = {};
  for (const auto& province : d::UnitSlotTable)
    for (const auto& side : province)
      for (const d::UnitSlot& u : side) {
        if (u.nation != nation || !Present(u)) continue;
        const Group g = GroupOfType(u.unitType);
        if (g != kNoGroup) units[g] += u.numbers;
      }
  for (const d::ProductionEntry& e : d::ProductionQueue) {
    if (e.nation != nation || e.numbers <= 0 || !InRange(e.unitType, d::kUnitTypeCount)) continue;
    const Group g = GroupOfType(e.unitType);
    if (g != kNoGroup) units[g] += e.numbers;
  }
  const double all = static_cast<double>(units[0] + units[1] + units[2]);
  // A group without units has no factor and its types take no step.
  double factor[3] = {};
  bool known[3] = {};
  // The factor is the share of battles divided by the share of units. A group with half the
  // battles but 200 of 800 units gets 800 x 0.5 / 200 = 2, and a value above 1 means it is short
  // of units.
  for (int g = 0; g < 3; ++g) {
    known[g] = units[g] > 0;
    if (known[g])
      factor[g] = static_cast<float>(all * (static_cast<double>(battles[g]) / allBattles) / units[g]);
  }

  auto eligible = [&](int32_t t) {
    const d::UnitTypeRecord& type = d::UnitTypeTable[t];
    return type.CostsPP > 0 && (type.nation == nation || type.nation == -1);
  };
  // Rated worth per PP, in whole numbers. It divides by CostsPP, so eligible must have accepted
  // the type first.
  auto value = [&](int32_t t) {
    const int32_t* r = d::UnitTypeRatingTable[nation][t];
    // Rating columns 0-1 go with land, 2-3 with air and 4-5 with sea. A group without units has
    // factor 0 and adds nothing here.
    const double rated = factor[kAir] * (int64_t{r[2]} + r[3]) + factor[kLand] * (int64_t{r[0]} + r[1]) +
                         factor[kSea] * (int64_t{r[4]} + r[5]);
    return static_cast<int64_t>(Saturate(rated)) / d::UnitTypeTable[t].CostsPP;
  };
  int64_t valueSum[3] = {}, typeCount[3] = {};
  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    if (!eligible(t)) continue;
    const Group g = GroupOfType(t);
    if (g == kNoGroup) continue;
    valueSum[g] += value(t);
    typeCount[g] += 1;
  }
  double target = 0.0;
  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    if (!eligible(t)) continue;
    const Group g = GroupOfType(t);
    if (g != kNoGroup) {
      // A zero value sum would make the average zero and the division below meaningless.
      if (!known[g] || typeCount[g] == 0 || valueSum[g] == 0) continue;
      const double average = static_cast<double>(valueSum[g]) / static_cast<double>(typeCount[g]);
      // A type of average value gets ten times its group's factor. Factor 2, value 30 and average
      // 20 give a target of 30.
      target = factor[g] * static_cast<double>(value(t)) / average * 10.0;
    }
    // Column 7 is the only one written. Columns 0-5, which feed the targets, stay as they are
    // during the review.
    StepTowardTarget(d::UnitTypeRatingTable[nation][t][7], target);
  }
}

void ReviewResearchWeights(int32_t nation, int32_t weightSet) {
  if (!Reviewable(nation, weightSet)) return;
  // Classes named neither here nor "Buildings" keep their weight.
  static const char* const kUnitClasses[] = {"Weapons", "Vehicles", "Fighters", "Bombers",
                                             "Big Ships", "Small Ships", "Subs"};
  for (int32_t k = 0; k < d::kResearchClassCount; ++k) {
    const d::ResearchClassRecord& rc = d::ResearchClassTable[nation][k];
    if (rc.level <= 0 || rc.progress <= 0) continue;
    if (std::strcmp(rc.Class, "Buildings") == 0) {
      ReviewResearchByDate(k, nation, weightSet);
      continue;
    }
    for (const char* name : kUnitClasses)
      if (std::strcmp(rc.Class, name) == 0) ReviewResearchByUnits(k, nation, weightSet, rc.Class);
  }
}

void ReviewResearchByUnits(int32_t researchClass, int32_t nation, int32_t weightSet, const char* className) {
  if (!InRange(researchClass, d::kResearchClassCount) || !IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount) ||
      className == nullptr)
    return;
  const int32_t opposing = OpposingSide(nation);
  int64_t ownWin = 0, ownLoss = 0, oppWin = 0, oppLoss = 0;
  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    const d::UnitTypeRecord& type = d::UnitTypeTable[t];
    if (type.CostsPP <= 0 || std::strncmp(type.researchClass, className, sizeof type.researchClass) != 0) continue;
    const bool current =
        type.researchLevel > d::TurnYear || (type.researchLevel == d::TurnYear && type.researchMonth >= d::TurnMonth);
    if (!current) continue;
    // Both sides' points come from this nation's own rating table. The type's nation only decides
    // which sum they join.
    const int32_t* r = d::UnitTypeRatingTable[nation][t];
    if (type.nation == nation) {
      ownWin += r[8];
      ownLoss += r[10];
    } else if (opposing > 0 && InRange(type.nation, d::kNationCount) && Member(type.nation) == opposing) {
      oppWin += r[8];
      oppLoss += r[10];
    }
  }
  if (ownLoss == 0 || oppLoss == 0) return;  // no loss points: nothing to compare
  const float own = static_cast<float>(ownWin) / static_cast<float>(ownLoss);
  const float opp = static_cast<float>(oppWin) / static_cast<float>(oppLoss);
  // Own 30/20 = 1.5 against opposing 40/20 = 2.0 raises the weight, as 2.0 is above 1.65.
  StepByComparison(d::AIResearchWeightTable[nation][researchClass], opp, own);
}

void ReviewResearchByDate(int32_t researchClass, int32_t nation, int32_t weightSet) {
  if (!InRange(researchClass, d::kResearchClassCount) || !IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount))
    return;
  const int32_t opposing = OpposingSide(nation);
  // Without this return the loop would average the majors whose membership is 0.
  if (opposing == 0) return;
  int64_t sum = 0, count = 0;
  for (int32_t m = 0; m < d::kMajorCount; ++m) {
    if (Member(m) != opposing) continue;
    sum += ClassDate(m, researchClass);
    ++count;
  }
  if (count == 0) return;  // nobody on the opposing side
  // Opposing dates of 30 and 36 average 33. Against an own date of 28 that is above 30.8, so the
  // weight rises.
  const double opp = static_cast<double>(sum) / static_cast<double>(count);
  StepByComparison(d::AIResearchWeightTable[nation][researchClass], opp, static_cast<double>(ClassDate(nation, researchClass)));
}

}  // namespace game::ai
