/*
 * Builds the computer nations' starting weights for provinces, other nations and unit types from
 * the game tables plus a random spread, and picks, reads or remakes the files that hold them.
 * SelectWeightSetFiles reads a nation's fitness file and then its chosen weight file, and falls
 * back on making sets when one is missing or refused. MakeWeightSet runs the builders in a fixed
 * order around the set's fitness in FitnessTable[nation][set][0]: below 1000 a set is open to be
 * filled, from 1000 it is left alone. The estimators share maxima that are computed once and kept
 * until cleared.
 */
#include "game/ai/weight_files.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/planner_common.h"
#include "game/data/calendar.h"
#include "game/data/learning.h"
#include "game/data/running_game.h"
#include "game/data/turn_bookkeeping.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::ai {

namespace d = game::data;
using namespace detail;

namespace {

// Run-long maxima; below 0 = not computed yet.
int32_t gLargestCityPoints = -1;
// One maximum for each case of RawValue. The mark is -1 because 0 is a valid result, meaning no
// type has such a value.
int32_t gRawMaximum[7] = {-1, -1, -1, -1, -1, -1, -1};
// Not kept per nation: it belongs to the nation rated first since the last clearing, so it must be
// cleared before another nation is rated. ResetLearnedRatings does that on entry.
float gProductionMaximum = -1.0f;

// Takes 64 bits so that a sum beyond the 32-bit range is limited before it is narrowed.
int32_t Clamp(int64_t v, int32_t low, int32_t high) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, low, high));
}

// The scenario index is tested before it is used as a table index, so with no valid scenario
// loaded no nation is offered.
bool Offered(int32_t nation) {
  return IsMajor(nation) && InRange(d::ScenarioIndex, d::kScenarioCount) &&
         d::PlayableNationTable[d::ScenarioIndex][nation] > 0;
}

// Compares month and year only; an index out of range counts as not at the start.
bool AtStartOf(int32_t scenario) {
  if (!InRange(scenario, d::kScenarioCount)) return false;
  return d::TurnMonth == d::ScenarioTable[scenario].turnMonth && d::TurnYear == d::ScenarioTable[scenario].turnYear;
}

// Raw values of the seven rating estimators.
int64_t RawValue(int32_t which, const d::UnitTypeRecord& t) {
  // Shared by the cases below, which add it only when the type has the matching combat value, so
  // durability alone earns no rating. With soft attack 4, hard attack 2, durability 3 and dodge 5,
  // case 0 gives 4 + 2 + 30 + 5 = 41.
  const int64_t base = 10LL * t.durability + t.dodge;
  switch (which) {
    case 0:
      return t.softAttack > 0 || t.hardAttack > 0 ? int64_t{t.softAttack} + t.hardAttack + base : 0;
    case 1:
      return t.softDefence > 0 || t.hardDefence > 0 ? int64_t{t.softDefence} + t.hardDefence + base : 0;
    case 2: {
      if (t.airAttack <= 0) return 0;
      int64_t v = Saturate(1.5 * t.airAttack + 10.0 * t.durability + t.dodge);
      // Aircraft also gain a quarter of each of their ground and naval attacks, but only if their
      // air attack is above 0.
      if (IsAircraftClass(t.unitClass))
        v += Saturate(0.25 * t.softAttack) + Saturate(0.25 * t.hardAttack) + Saturate(0.25 * t.navalAttack);
      return v;
    }
    case 3:
      return t.airDefence > 0 ? 2LL * t.airDefence + base : 0;
    case 4:
      return t.navalAttack > 0 || t.navalSubAttack > 0
                 ? 2LL * t.navalAttack + Saturate(0.5 * t.navalSubAttack) + base
                 : 0;
    case 5:
      return t.navalDefence > 0 || t.navalSubDefence > 0
                 ? 2LL * t.navalDefence + Saturate(0.5 * t.navalSubDefence) + base
                 : 0;
    default:
      // Halved as an integer, so an air attack of 5 adds 2.
      return t.strategicAttack > 0 || t.strategicNightAttack > 0
                 ? int64_t{t.airAttack / 2} + t.strategicAttack + t.strategicNightAttack + base
                 : 0;
  }
}

// Scans the unit types on first use and then answers from the stored value, even if that is 0.
int32_t RawMaximum(int32_t which) {
  if (gRawMaximum[which] < 0) {
    int64_t best = 0;
    // Entries with a negative model do not count towards the maximum, except for case 6, which
    // takes every entry.
    for (const d::UnitTypeRecord& t : d::UnitTypeTable)
      if (which == 6 || t.model >= 0) best = std::max(best, RawValue(which, t));
    gRawMaximum[which] = Saturate64(best);
  }
  return gRawMaximum[which];
}

// Rates a type against the best raw value, times a random draw: with draw 500, raw value 41 and
// maximum 82 the result is 250. The draw is made anew on each call, so two calls for one type can
// differ.
int32_t Estimate(int32_t which, int32_t unitType) {
  if (!InRange(unitType, d::kUnitTypeCount)) return 0;
  const int32_t maximum = RawMaximum(which);
  // Without this a table with no value of the kind would divide by zero.
  if (maximum <= 0) return 0;
  const int64_t draw = RandomInteger(500) + 250;
  return Saturate64(draw * RawValue(which, d::UnitTypeTable[unitType]) / maximum);
}

// The division drops the remainder: a histProduction of 1200 and a histMonthlyProd of 5 give 15.
int32_t ProductionAmount(const d::UnitTypeRecord& t) {
  return Saturate64(int64_t{t.histProduction / 120} + t.histMonthlyProd);
}

// A refused learning file is kept beside as ".bad" (an older one replaced).
void KeepBeside(const std::string& path, const char* what) {
  const std::string bad = path + ".bad";
  if (platform::fs::IsFile(bad)) platform::fs::DeleteFile(bad);
  platform::fs::MoveFile(path, bad);
  platform::ReportDataError(path, 0, "", std::string(what) + " was refused; kept as .bad and made afresh");
}

// A learning file's bytes in one read; a file that is there but cannot be
// read counts as refused, like one whose bytes are refused.
enum class LearningRead { kRead, kMissing, kUnreadable };
// Existence is asked only after the read has failed, to tell a missing file, which is simply made,
// from one that must be kept beside first.
LearningRead ReadLearningBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  if (platform::fs::ReadWholeFile(path, bytes)) return LearningRead::kRead;
  return platform::fs::IsFile(path) ? LearningRead::kUnreadable : LearningRead::kMissing;
}

}  // namespace

// Needed after the city or unit type tables change; otherwise ratings go on being measured against
// the old maxima.
void ForgetEstimatorMaxima() {
  gLargestCityPoints = -1;
  for (int32_t& m : gRawMaximum) m = -1;
  gProductionMaximum = -1.0f;
}

// A draw of 2 gives 0.5. Each call draws again, so attack and defence weights spread
// independently.
float RandomFactor() { return static_cast<float>(RandomInteger(5) + 3) * 0.1f; }

int32_t ScaleByRandomFactor(int32_t x) {
  return Saturate(static_cast<double>(x) * 0.1 * static_cast<double>(RandomInteger(5) + 3));
}

// The lower bound of 1000 matches the limit tested by the builders, so a set given this fitness
// counts as filled.
int32_t RandomFitness() { return std::clamp(RandomInteger(4500) + 2250, 1000, 10000); }

int32_t LargestProvinceCityPoints() {
  if (gLargestCityPoints < 0) {
    int64_t best = 0;
    for (int32_t p = 0; p < d::kProvinceCount; ++p) {
      int64_t sum = 0;
      // City slots outside the table range are skipped, and the sum is 64 bits wide until it is
      // stored.
      for (int32_t c : d::ProvinceCityTable[p])
        if (InRange(c, d::kCityCount)) sum += d::CityTable[c].vp;
      best = std::max(best, sum);
    }
    gLargestCityPoints = Saturate64(best);
  }
  return gLargestCityPoints;
}

int32_t EstimateAttackRating(int32_t t) { return Estimate(0, t); }
int32_t EstimateDefenceRating(int32_t t) { return Estimate(1, t); }
int32_t EstimateAirAttackRating(int32_t t) { return Estimate(2, t); }
int32_t EstimateAirDefenceRating(int32_t t) { return Estimate(3, t); }
int32_t EstimateNavalAttackRating(int32_t t) { return Estimate(4, t); }
int32_t EstimateNavalDefenceRating(int32_t t) { return Estimate(5, t); }
int32_t EstimateStrategicRating(int32_t t) { return Estimate(6, t); }

// Brings amounts of very different classes to one scale: 400 of class 5 give 0.02, of class 11
// give 1, of class 50 give 100. A negative class gives 0.
float ProductionScale(int32_t unitType, int32_t amount) {
  if (!InRange(unitType, d::kUnitTypeCount)) return 0.0f;
  const int32_t c = d::UnitTypeTable[unitType].unitClass;
  const float x = static_cast<float>(amount);
  if (c >= 0 && c <= 9) return x / 20000.0f;
  if (c >= 10 && c <= 12) return x / 400.0f;
  if (c >= 13 && c <= 29) return x / 200.0f;
  if (c >= 30 && c <= 49) return x / 300.0f;
  if (c >= 50) return x / 4.0f;
  return 0.0f;
}

// Returns 10 to 1000, and 10 also for a bad type or when the nation has nothing to measure
// against.
int32_t EstimateProductionRating(int32_t nation, int32_t unitType, int32_t /*weightSet*/) {
  if (!InRange(unitType, d::kUnitTypeCount)) return 10;
  if (gProductionMaximum < 0.0f) {
    float best = 0.0f;
    for (int32_t u = 0; u < d::kUnitTypeCount; ++u) {
      const d::UnitTypeRecord& t = d::UnitTypeTable[u];
      // Only the nation's own types with a cost set the maximum, and it is taken at 0.8. Its top
      // type therefore rates above the draw: a draw of 400 becomes 500.
      if (t.categoryCode >= 0 && t.CostsPP > 0 && t.nation == nation)
        best = std::max(best, 0.8f * ProductionScale(u, ProductionAmount(t)));
    }
    gProductionMaximum = best;
  }
  if (!(gProductionMaximum > 0.0f)) return 10;
  const float draw = static_cast<float>(RandomInteger(500) + 250);
  const float v = draw * ProductionScale(unitType, ProductionAmount(d::UnitTypeTable[unitType])) / gProductionMaximum;
  // A foreign type may exceed the nation's maximum, so the upper limit is needed here.
  return std::clamp(Saturate(v), 10, 1000);
}

// Adds up fixed points for cities, buildings, passages and convoy losses, then multiplies by who
// holds the province. One city with 10 points, a prodType 1 building and a major home nation makes
// 410, or 615 when the nation itself holds it.
int32_t ProvinceLearningValue(int32_t p, int32_t nation) {
  if (!IsProvince(p)) return 0;
  int64_t v = 0;
  for (int32_t c : d::ProvinceCityTable[p]) {
    if (!InRange(c, d::kCityCount)) continue;
    const d::CityRecord& city = d::CityTable[c];
    v += city.vp;
    const d::CityBuildingRecord& b = d::CityBuildingTable[c];
    // The kind is checked before it indexes the building type table.
    if (b.size > 0 && b.buildingObject > 0 && InRange(b.kind, d::kBuildingTypeCount)) {
      const d::BuildingTypeRecord& kind = d::BuildingTypeTable[b.kind];
      if (kind.prodType == 1) v += 100;
      if (kind.proOil > 0) v += 150;
      if (std::strcmp(kind.name, "Fortress") == 0) v += 50;
    }
    if (IsMajor(city.homeNation)) v += 300;
  }
  // Passages this province controls: its own links that name it as the controller.
  ForLinks(p, [&](const d::PathRecord& l) {
    if (l.controlProv == p) v += 50;
  });
  const d::ProvinceRecord& prov = d::ProvinceTable[p];
  if (prov.convoyLosses > 0) {
    double factor = 5.0;
    if (prov.convoyNation == nation) factor = 10.0;
    if (Member(prov.convoyNation) > 0 && Member(prov.convoyNation) == Member(nation)) factor = 7.5;
    v += Saturate(static_cast<double>(prov.convoyLosses) * factor);
  }
  double holder = 1.0;
  if (Member(prov.control) > 0 && Member(prov.control) == Member(nation)) holder = 1.25;
  // Tested last so that the nation's own province gets 1.5 even where the membership test has
  // already set 1.25.
  if (prov.control == nation) holder = 1.5;
  return Saturate(static_cast<double>(v) * holder);
}

// Acts only on a fitness of 0 or less, so a set with fitness 1 to 999 keeps its multipliers.
void ResetFitnessRow(int32_t nation, int32_t weightSet) {
  if (!IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount)) return;
  int32_t* f = d::FitnessTable[nation][weightSet];
  if (f[0] > 0) return;
  f[1] = 0;
  f[4] = 0;
  f[2] = 0;
  // Entries 8 and 10 are the multipliers CreateProvinceWeights applies to the attack and defence
  // weights.
  f[8] = ScaleByRandomFactor(LargestProvinceCityPoints());
  f[10] = ScaleByRandomFactor(LargestProvinceCityPoints());
}

// Sums the nation's province weights by holder and turns each holder's share into a war and an
// influence weight. The province weights must already be scaled, so CreateProvinceWeights calls
// this last.
void CreateNationWeights(int32_t nation) {
  if (!IsMajor(nation)) return;
  int64_t attack[d::kNationCount] = {}, defence[d::kNationCount] = {};
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    const int32_t holder = d::ProvinceTable[p].control;
    if (!OnMap(p) || !InRange(holder, d::kNationCount)) continue;
    attack[holder] += d::AIProvinceWeightTable[nation][p][0];
    defence[holder] += d::AIProvinceWeightTable[nation][p][1];
  }
  int64_t maxA = 0, maxD = 0;
  for (int32_t j = 0; j < d::kNationCount; ++j) {
    if (d::NationTable[j].playerControl < 0) continue;
    maxA = std::max(maxA, attack[j]);
    maxD = std::max(maxD, defence[j]);
  }
  for (int32_t i = 0; i < d::kNationCount; ++i) {
    if (i == nation || d::NationTable[i].playerControl < 0) continue;
    const float fa = RandomFactor();
    const float fd = RandomFactor();
    // A holder with half the largest sum and a factor of 0.5 gets 0.5 x 1000 x 0.5 x 0.5 = 125.
    // With no sums at all the weight is 10.
    int64_t w = maxA > 0 ? Saturate(static_cast<float>(attack[i]) / static_cast<float>(maxA) * 1000.0f * fa * 0.5f) : 10;
    int64_t f =
        maxD > 0 ? Saturate(static_cast<float>(defence[i]) / static_cast<float>(maxD) * 1000.0f * fd * 0.5f) : 10;
    // A differing tendency doubles the war weight and a shared one the influence weight; a
    // tendency of 0 changes neither.
    if (Tendency(i) != 0) {
      if (Tendency(i) != Tendency(nation)) w *= 2;
      if (Tendency(i) == Tendency(nation)) f *= 2;
    }
    const int64_t t = Saturate(d::SideTable[i].status);
    if (Tendency(nation) == -100) {
      w += t;
      f -= t;
    } else if (Tendency(nation) == 100) {
      w -= t;
      f += t;
    }
    if (IsMajor(nation)) {
      const d::WarAlliance& pair = d::NationTable[i].warAlliance[nation];
      // A preset of 0 or more replaces the computed weight: 60 becomes 600, shifted by the
      // difference of two draws. A negative preset leaves the computed weight.
      if (pair.War >= 0) w = int64_t{pair.War} * 1000 / 100 + RandomInteger(30) - RandomInteger(30);
      if (pair.Alliance >= 0) f = int64_t{pair.Alliance} * 1000 / 100 + RandomInteger(30) - RandomInteger(30);
    }
    int32_t war = Clamp(w, 10, 1000);
    int32_t influence = Clamp(f, 10, 1000);
    if (IsMajor(i)) {
      // Done after the limits, since a weight of 0 would otherwise be raised to 10.
      if (d::RelationTable[nation][i] == 1) influence = 0;
      if (d::RelationTable[nation][i] == 2) war = 0;
    }
    d::AINationWeightTable[nation][i][0] = war;
    d::AINationWeightTable[nation][i][1] = influence;
  }
}

// Fills and scales the province weights of an open set, then derives the nation weights from them.
void CreateProvinceWeights(int32_t nation, int32_t weightSet, int32_t scenario) {
  if (!IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount)) return;
  int32_t* f = d::FitnessTable[nation][weightSet];
  // Set before the fitness test, so a filled set also takes the nation's aggressiveness at the
  // scenario start. Later a value from 10 to 90 is kept and anything else is drawn again.
  if (AtStartOf(scenario))
    f[7] = d::NationAdminTable[nation].aggressiveness;
  else if (f[7] < 10 || f[7] > 90)
    f[7] = RandomInteger(60) + 20;
  f[0] = std::min(f[0], 10000);
  if (f[0] >= 1000) return;
  ResetFitnessRow(nation, weightSet);

  auto& weights = d::AIProvinceWeightTable[nation];
  for (int32_t p = 0; p < d::kProvinceCount; ++p) {
    // A province with either weight at 0 or above keeps its values and only takes part in the
    // scaling below.
    if (!OnMap(p) || weights[p][0] >= 0 || weights[p][1] >= 0) continue;
    int64_t v = ProvinceLearningValue(p, nation);
    int32_t last = -1;
    ForLinks(p, [&](const d::PathRecord& l) {
      const int32_t q = l.province;
      // Neighbouring land adds a quarter of its value, or a tenth when p is sea: 400 with a
      // neighbour worth 200 becomes 450 on land and 420 at sea.
      if (IsLand(q)) v += Saturate(ProvinceLearningValue(q, nation) * (IsSea(p) ? 0.1 : 0.25));
      last = q;
    });
    weights[p][0] = Saturate(RandomFactor() * static_cast<float>(f[8]) * static_cast<float>(v));
    weights[p][1] = Saturate(RandomFactor() * static_cast<float>(f[10]) * static_cast<float>(v));
    if (last >= 0 && IsSea(last) && d::ProvinceTable[last].convoyLosses > 0) weights[p][0] /= 4;
  }
  // Starts at 1 so that the division below is defined even if no weight is positive.
  int32_t largest = 1;
  for (const auto& w : weights) largest = std::max({largest, w[0], w[1]});
  // One factor for both columns keeps attack and defence in proportion. With a largest weight of
  // 50000, 20000 becomes 400, while 100 becomes 2 and is raised to 10.
  const float g = 1000.0f / static_cast<float>(largest);
  int64_t attackSum = 0, defenceSum = 0;
  for (auto& w : weights) {
    w[0] = std::clamp(Saturate(static_cast<float>(w[0]) * g), 10, 1000);
    w[1] = std::clamp(Saturate(static_cast<float>(w[1]) * g), 10, 1000);
    for (int k = 2; k < d::kProvinceWeightValues; ++k) w[k] = 0;
    attackSum += w[0];
    defenceSum += w[1];
  }
  f[9] = Saturate64(attackSum);
  f[11] = Saturate64(defenceSum);
  f[3] = d::SumNationCityValue(nation);
  CreateNationWeights(nation);
}

// Rates the unit types of an open set and finally marks the set as filled.
void ResetLearnedRatings(int32_t nation, int32_t weightSet) {
  gProductionMaximum = -1.0f;
  if (!IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount)) return;
  int32_t* f = d::FitnessTable[nation][weightSet];
  f[0] = std::min(f[0], 10000);
  if (f[0] >= 1000) return;
  int32_t* counters = d::LearningWeightTable[nation][weightSet];
  for (int k = 1; k < d::kLearningWeightValues; ++k) counters[k] = 0;
  int64_t reference = 0;
  for (int32_t t = 0; t < d::kUnitTypeCount; ++t) {
    const d::UnitTypeRecord& type = d::UnitTypeTable[t];
    // Types without a model or a cost keep the ratings they had and add nothing to the reference.
    if (type.model < 0 || type.CostsPP <= 0) continue;
    int32_t* r = d::UnitTypeRatingTable[nation][t];
    r[0] = EstimateAttackRating(t);
    r[1] = EstimateDefenceRating(t);
    r[2] = EstimateAirAttackRating(t);
    r[3] = EstimateAirDefenceRating(t);
    r[4] = EstimateNavalAttackRating(t);
    r[5] = EstimateNavalDefenceRating(t);
    r[6] = EstimateStrategicRating(t);
    r[7] = EstimateProductionRating(nation, t, weightSet);
    r[8] = r[9] = r[10] = r[11] = 0;
    int64_t sum = 0;
    for (int k = 0; k < 8; ++k) sum += r[k];
    // Adds the mean of the eight ratings, so ratings that sum to 4000 add 500.
    reference += Saturate(static_cast<double>(sum) / 8.0);
  }
  counters[0] = Saturate64(reference);
  for (int32_t& w : d::AIResearchWeightTable[nation]) w = ScaleByRandomFactor(1000);
  d::AINationLearnedValue[nation] = RandomInteger(250) + 100;
  // Must stay last: from here on the fitness is at least 1000, and both builders return early for
  // this set.
  f[0] = RandomFitness();
}

// Renews only counters above 0; the others stay as they are. A supply weight of 600 with a factor
// of 0.5 gives 300.
void ResetObjectiveCounters(int32_t nation) {
  if (!IsMajor(nation)) return;
  for (int k = 0; k < d::kSupplyCenterCount; ++k) {
    int32_t& counter = d::ObjectiveCounterTable[nation][k];
    if (counter <= 0) continue;
    counter = std::clamp(Saturate(static_cast<float>(d::SupplyWeightTable[nation][k]) * RandomFactor()), 10, 1000);
  }
}

void MakeWeightSet(int32_t nation, int32_t weightSet) {
  if (!IsMajor(nation) || !InRange(weightSet, d::kWeightSetCount)) return;
  // Opens the set, so the calls below refill it. The province weights must come before the
  // ratings, whose last step closes the set again.
  d::FitnessTable[nation][weightSet][0] = 0;
  CreateProvinceWeights(nation, weightSet, d::ScenarioIndex);
  ResetLearnedRatings(nation, weightSet);
  ResetObjectiveCounters(nation);
}

// Covers every offered nation, not just the one whose file the caller found missing, and leaves
// sets that have a file untouched.
void CreateMissingWeightSets() {
  for (int32_t n = 0; n < d::kMajorCount; ++n) {
    if (!Offered(n)) continue;
    // The fitness file holds every set of the nation: written once, after the
    // last new set (as it stood after that set's files), not once per set.
    bool made = false;
    for (int32_t k = 0; k < d::kWeightSetCount; ++k) {
      if (platform::fs::IsFile(d::WeightFilePath(n, k))) continue;
      MakeWeightSet(n, k);
      d::WriteWeightFile(n, k);
      made = true;
    }
    if (made) d::WriteFitnessFile(n);
  }
}

// Remakes a single set; the old file, if still in place, is deleted before the new values are
// written.
void RebuildWeightSet(int32_t nation, int32_t weightSet) {
  if (!Offered(nation) || !InRange(weightSet, d::kWeightSetCount)) return;
  const std::string path = d::WeightFilePath(nation, weightSet);
  if (platform::fs::IsFile(path)) platform::fs::DeleteFile(path);
  MakeWeightSet(nation, weightSet);
  d::WriteLearningFiles(d::ScenarioIndex, nation, weightSet);
}

// Handles the computer-led nations playable in the given scenario. The creating functions test
// d::ScenarioIndex instead, so it must already name the same scenario.
void SelectWeightSetFiles(int32_t scenario) {
  if (!InRange(scenario, d::kScenarioCount)) return;
  for (int32_t n = 0; n < d::kMajorCount; ++n) {
    if (d::PlayableNationTable[scenario][n] <= 0 || !Computer(n)) continue;
    int32_t& current = d::NationAdminTable[n].weightSet;
    if (!InRange(current, d::kWeightSetCount)) current = RandomInteger(99);
    const std::string fitness = d::FitnessFilePath(n);
    std::vector<uint8_t> bytes;
    const LearningRead fitnessRead = ReadLearningBytes(fitness, bytes);
    if (fitnessRead == LearningRead::kMissing) {
      CreateMissingWeightSets();
      continue;
    }
    // An unreadable file is never passed to the parser, because the first test already settles it.
    if (fitnessRead == LearningRead::kUnreadable || d::ReadFitnessBytes(bytes, n, fitness) == 0) {
      KeepBeside(fitness, "fitness file");
      // Removes the file if it is still in place after the attempt to move it.
      if (platform::fs::IsFile(fitness)) platform::fs::DeleteFile(fitness);
      CreateMissingWeightSets();
      continue;
    }
    // current refers to the nation's table entry itself, so it is tested again after the fitness
    // read and before it forms a file name.
    if (!InRange(current, d::kWeightSetCount)) current = RandomInteger(99);
    const std::string weight = d::WeightFilePath(n, current);
    const LearningRead weightRead = ReadLearningBytes(weight, bytes);
    if (weightRead == LearningRead::kMissing) {
      CreateMissingWeightSets();
      continue;
    }
    if (weightRead == LearningRead::kUnreadable || d::ReadWeightBytes(bytes, n, weight) == 0) {
      KeepBeside(weight, "weight file");
      // Only the chosen set is remade here; the nation's other sets keep their files.
      RebuildWeightSet(n, current);
    }
  }
}

}  // namespace game::ai
