/*
 * Chooses which learned weight set a computer nation plays with and moves that set's fitness as
 * results come in. DecideWeightSetChange gets a war flag from HasWarAdvantage, turns it into a
 * fitness band through ComputeFitnessBand and, when the current set no longer fits, lets
 * PickWeightSet draw another and loads it. ReviewWeightSet works on the other end: it shifts
 * element 0 of the set's fitness row, which later bands and draws read. The functions share
 * FitnessTable and the nation's admin row, so changing what a row element holds affects the whole
 * path.
 */
#include "game/ai/weight_sets.h"

#include <algorithm>
#include <functional>
#include <cstdlib>

#include "engine/commands/core.h"
#include "game/ai/planner_common.h"
#include "game/ai/strength.h"
#include "game/ai/weight_files.h"
#include "game/data/calendar.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/turn_bookkeeping.h"
#include "game/units/units_in_reach.h"

namespace game::ai {

namespace d = game::data;
using namespace detail;

namespace {

// ReviewWeightSet indexes the fitness row with the set number right after this check, so both the
// nation and the number must be in range.
bool HasSet(int32_t nation) {
  return IsMajor(nation) && InRange(d::NationAdminTable[nation].weightSet, d::kWeightSetCount);
}

bool InBand(int32_t fitness, int32_t lower, int32_t upper) { return fitness >= lower && fitness <= upper; }

// The city points of the cities the nation holds in its land provinces.
int32_t HeldCityPoints(int32_t nation) {
  int64_t sum = 0;
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    // The province holder and the city's controller are tested separately: a city controlled by
    // another nation inside a held province adds nothing.
    if (!OnMap(p) || !IsLand(p) || Holder(p) != nation) continue;
    for (int32_t c : d::ProvinceCityTable[p]) {
      if (!InRange(c, d::kCityCount)) continue;
      const d::CityRecord& city = d::CityTable[c];
      if (city.badgeObject > 0 && city.vp > 0 && city.control == nation) sum += city.vp;
    }
  }
  return Saturate64(sum);
}

void Limit(int32_t& v, int32_t low, int32_t high) { v = std::clamp(v, low, high); }

}  // namespace

bool AtScenarioStartDate() {
  if (!InRange(d::ScenarioIndex, d::kScenarioCount)) return false;
  const d::ScenarioRecord& s = d::ScenarioTable[d::ScenarioIndex];
  return d::TurnMonth == s.turnMonth && d::TurnYear == s.turnYear;
}

bool WeightSetPassesFilter(int32_t nation, int32_t weightSet, uint8_t war) {
  if (!IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount)) return false;
  const int32_t aggressiveness = d::FitnessTable[nation][weightSet][7];
  if (AtScenarioStartDate())
    return std::abs(static_cast<int64_t>(d::NationAdminTable[nation].aggressiveness) - aggressiveness) <= 10;
  // The two tests overlap on purpose of range: 46-54 passes with and without the war flag, 60 only
  // with it, 40 only without.
  return war ? aggressiveness > 45 : aggressiveness < 55;
}

WeightSetBand ComputeFitnessBand(int32_t nation, uint8_t war) {
  WeightSetBand band;
  if (IsMajor(nation)) {
    int32_t upper = 1000;
    int64_t sum = 0;
    for (const auto& set : d::FitnessTable[nation]) {
      upper = std::max(upper, set[0]);
      sum += set[0];
    }
    const int32_t start = Saturate(static_cast<double>(sum) / 100.0);
    // Each try lowers the band by 10 until it holds enough passing sets (every
    // set lies under the upper end): the try that first does is found at once
    // from the passing set that makes it enough.
    int32_t passing[d::kWeightSetCount];
    int32_t passingCount = 0;
    for (int32_t s = 0; s < d::kWeightSetCount; ++s)
      if (d::FitnessTable[nation][s][0] <= upper && WeightSetPassesFilter(nation, s, war))
        passing[passingCount++] = d::FitnessTable[nation][s][0];
    int64_t tries = kBandSearchTries;  // never enough: every try lowers it
    if (passingCount >= kBandWantedSets) {
      // In descending order this element is the 33rd best passing fitness, so a lower end at or
      // under it takes in 33 sets. Only the local copy is reordered.
      std::nth_element(passing, passing + (kBandWantedSets - 1), passing + passingCount, std::greater<int32_t>());
      const int64_t enough = passing[kBandWantedSets - 1];  // the lowest end taking in enough sets
      // Rounded up to whole steps of 10: a start of 500 and an enough of 467 give (33 + 9) / 10 =
      // 4 tries, hence a lower end of 460.
      const int64_t needed = start <= enough ? 0 : (int64_t{start} - enough + 9) / 10;
      tries = std::min<int64_t>(needed, kBandSearchTries);
    }
    band = {Saturate64(int64_t{start} - 10 * tries), upper};
  }
  d::SharedScratch.words[0] = band.lower;
  d::SharedScratch.words[1] = band.upper;
  return band;
}

int32_t PickWeightSet(int32_t nation, int32_t lower, int32_t upper, uint8_t war) {
  if (!IsMajor(nation)) return 0;
  auto& sets = d::FitnessTable[nation];
  auto qualifies = [&](int32_t s) { return InBand(sets[s][0], lower, upper) && WeightSetPassesFilter(nation, s, war); };
  int64_t total = 0;
  for (int32_t s = 0; s < d::kWeightSetCount; ++s)
    if (qualifies(s)) total += sets[s][0];
  if (total < 1) {
    // With nothing to draw from, the set of lowest fitness under 10000 is made anew; index 0 is
    // taken when all have reached 10000.
    int32_t weakest = 0;
    for (int32_t s = 0; s < d::kWeightSetCount; ++s)
      if (sets[s][0] < 10000 && (sets[weakest][0] >= 10000 || sets[s][0] < sets[weakest][0])) weakest = s;
    CreateProvinceWeights(nation, weakest, d::ScenarioIndex);
    ResetLearnedRatings(nation, weakest);
    ResetObjectiveCounters(nation);
    // The middle of the band, together with an aggressiveness of 50-80 with the war flag or 20-50
    // without, makes the new set qualify in the loop below.
    sets[weakest][0] = Saturate64((int64_t{lower} + upper) / 2);
    if (AtScenarioStartDate())
      sets[weakest][7] = d::NationAdminTable[nation].aggressiveness;
    else
      sets[weakest][7] = war ? RandomInteger(30) + 50 : RandomInteger(30) + 20;
    total = 0;
  }
  // The draw walks a running sum. With qualifying fitness values 300, 100 and 600 the total is
  // 1000, and a draw of 350 passes the first sum, 300, and stops at the second, 400.
  const int64_t e = RandomInteger(Saturate64(total));
  int64_t running = 0;
  for (int32_t s = 0; s < d::kWeightSetCount; ++s) {
    if (!qualifies(s)) continue;
    running += sets[s][0];
    if (running >= e) return s;
  }
  return 0;
}

uint8_t HasWarAdvantage(int32_t nation) {
  if (!IsMajor(nation)) return 0;
  if (AtScenarioStartDate()) return d::NationAdminTable[nation].aggressiveness >= 50 ? 1 : 0;
  int64_t a = 0, def = 0;
  game::units::ReachLightingBatch lighting;  // estimates alone: the stacks show the last searches
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    const int32_t holder = Holder(p);
    if (!OnMap(p) || !IsLand(p) || !IsMajor(holder) || d::RelationTable[nation][holder] != 2) continue;
    a += EstimateAttackStrength(nation, p, 0, 0);
    def += EstimateDefenceStrength(nation, p, 0, 0);
  }
  // The defence is raised by a random 0-50 percent and the attack must exceed it, so a nation
  // without a matching enemy province compares 0 with 0 and gets 0.
  def = Saturate64(Saturate(static_cast<double>(def) * (RandomInteger(50) + 100) / 100.0));
  return a > def ? 1 : 0;
}

void DecideWeightSetChange(int32_t nation) {
  if (!IsMajor(nation)) return;
  d::NationAdminRecord& admin = d::NationAdminTable[nation];
  const uint8_t war = HasWarAdvantage(nation);
  const WeightSetBand band = ComputeFitnessBand(nation, war);
  bool change = false;
  const int32_t c = d::SumNationCityValue(nation);
  const int32_t v = admin.cityValueAtPick;
  if (c < v && v > 0) {
    // The chance of a change is twice the percentage of city value lost since the pick: a fall
    // from 200 to 150 gives 50.
    const int32_t r = Saturate((static_cast<double>(v) - c) * 200.0 / v);
    change = RandomInteger(100) < r;
  }
  const int32_t s = admin.weightSet;
  if (InRange(s, d::kWeightSetCount) && InBand(d::FitnessTable[nation][s][0], band.lower, band.upper) && !change &&
      RandomInteger(1000) >= 10) {
    // A set inside the band must still suit the war flag after a random shift of -10 to 10. With
    // the flag set, an aggressiveness of 50 is dropped only when the shift takes it below 45.
    const int64_t a = int64_t{RandomInteger(20)} - 10 + d::FitnessTable[nation][s][7];
    if (!((a < 45 && war) || (a > 55 && !war))) return;
  }
  // The number must stand in the admin row before SelectWeightSetFiles, which loads each nation's
  // current set. Score and city value restart here, so the next loss is measured from this pick.
  admin.weightSet = PickWeightSet(nation, band.lower, band.upper, war);
  SelectWeightSetFiles(d::ScenarioIndex);
  admin.scoreSincePick = 0;
  admin.cityValueAtPick = c;
}

void ReviewWeightSet(int32_t nation, int32_t mode) {
  if (!IsMajor(nation) || !Computer(nation) || !HasSet(nation)) return;
  const int32_t s = d::NationAdminTable[nation].weightSet;
  if (mode != 1 && mode != 2) mode = 0;
  int32_t* f = d::FitnessTable[nation][s];

  int64_t b = 1;
  if (mode != 0 && InRange(d::ScenarioIndex, d::kScenarioCount)) {
    const d::ScenarioRecord& sc = d::ScenarioTable[d::ScenarioIndex];
    // Months left including the current one, held to 1-20, so early results weigh more than late
    // ones. Six months before the end b is 7: a success adds 70-140 and a failure takes the same
    // range away.
    b = std::clamp<int64_t>((int64_t{sc.endTurnMonth} - d::TurnMonth) + (int64_t{sc.endTurnYear} - d::TurnYear) * 12 + 1,
                            1, 20);
  }
  if (mode == 1) {
    f[0] = Saturate64(f[0] + b * RandomInteger(10) + 10 * b);
    f[4] += 1;
  } else if (mode == 2) {
    f[0] = Saturate64(f[0] - (b * RandomInteger(10) + 10 * b));
  }

  const int32_t c = HeldCityPoints(nation);
  if (f[1] > 0) {
    // The mean covers earlier reviews only, because the present points are added after the
    // comparison. With f[3] as the second yardstick, this block moves fitness by at most 2.
    const int32_t m = Saturate(static_cast<double>(f[2]) / f[1]);
    if (c > m) f[0] += 1;
    if (c < m) f[0] -= 1;
    if (c > f[3]) f[0] += 1;
    if (c < f[3]) f[0] -= 1;
  }
  f[1] += 1;
  f[2] = Saturate64(int64_t{f[2]} + c);
  if (f[1] > 99) {
    // Folding 100 reviews into 10 keeps the mean while newer ones count for more: 5000 over 100
    // becomes 500 over 10, still 50.
    f[2] = Saturate(static_cast<double>(f[2]) * 10.0 / f[1]);
    f[1] = 10;
  }

  auto& weights = d::AIProvinceWeightTable[nation];
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    Limit(weights[p][0], 10, 1000);
    Limit(weights[p][1], 10, 1000);
  }
  // PickWeightSet passes over sets at this cap when it looks for one to make anew, unless all have
  // reached it.
  f[0] = std::min(f[0], 10000);

  if (f[0] < 1000) {
    CreateProvinceWeights(nation, s, d::ScenarioIndex);
  } else {
    if (f[7] < 10 || f[7] > 90) f[7] = RandomInteger(40) + 30;
    for (int32_t k = 0; k < d::kSupplyCenterCount; ++k) {
      const d::SupplyCenter& objective = d::NationTable[nation].supplyCenters[k];
      if (!IsProvince(objective.province)) continue;
      int32_t& counter = d::ObjectiveCounterTable[nation][k];
      if (IsProvince(objective.target)) counter = Saturate64(int64_t{counter} + RandomInteger(3));
      Limit(counter, 10, 1000);
    }
    int64_t attackSum = 0, defenceSum = 0;
    for (int32_t p = 0; p < d::kProvinceCount; ++p) {
      if (!OnMap(p)) continue;
      attackSum += weights[p][0];
      defenceSum += weights[p][1];
    }
    // The sums may drift between about a third and three times their references before the set
    // starts over: a reference of 9000 allows roughly 2970 to 27000.
    const int64_t refAttack = f[9], refDefence = f[11];
    if (defenceSum < Saturate(refDefence * 0.33) || attackSum < Saturate(refAttack * 0.33) ||
        defenceSum > 3 * refDefence || attackSum > 3 * refAttack) {
      f[0] = 0;
      ResetFitnessRow(nation, s);
      ResetLearnedRatings(nation, s);
    }
  }

  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    if (d::UnitTypeTable[t].CostsPP <= 0) continue;
    int32_t* r = d::UnitTypeRatingTable[nation][t];
    // Element 6 is left out of the limits, yet it counts in the sum of eight below.
    for (int k : {0, 1, 2, 3, 4, 5, 7}) Limit(r[k], 10, 1000);
  }
  Limit(d::AINationLearnedValue[nation], 10, 1000);
  for (int32_t k = 0; k < d::kResearchClassCount; ++k) {
    const d::ResearchClassRecord& rc = d::ResearchClassTable[nation][k];
    if (rc.level > 0 && rc.progress > 0) Limit(d::AIResearchWeightTable[nation][k], 10, 1000);
  }

  int64_t total = 0;
  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    const d::UnitTypeRecord& type = d::UnitTypeTable[t];
    if (type.CostsPP <= 0 || (type.nation != nation && type.nation != -1)) continue;
    int64_t sum = 0;
    for (int k = 0; k < 8; ++k) sum += d::UnitTypeRatingTable[nation][t][k];
    total += Saturate(static_cast<double>(sum) / 8.0);
  }
  const int64_t reference = d::LearningWeightTable[nation][s][0];
  if (total < Saturate(reference * 0.33) || total > 3 * reference) {
    f[0] = 0;
    ResetFitnessRow(nation, s);
    ResetLearnedRatings(nation, s);
  }
}

}  // namespace game::ai
