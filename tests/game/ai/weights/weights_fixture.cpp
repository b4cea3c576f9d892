/*
 * Puts the global game tables that the tests share into a known empty state and offers small
 * builders that fill in single records on top of it. SetUp has to run before the builders, since
 * they find free places by the values it leaves: a negative city number or a link distance of
 * zero. The tables are process-wide, so whatever one test writes stays until the next reset. Draws
 * predicts random numbers by using the same generator as the game code.
 */
#include "weights_fixture.h"

#include <cstdio>
#include <cstring>

#include "engine/commands/core.h"
#include "game/ai/weight_files.h"
#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/running_game.h"

namespace weightstest {

namespace {
// Counts resets over the whole run and is raised before use, so a test that calls SetUp several
// times gets a new folder name each time.
int gFolder = 0;
}

void WeightsTest::SetUp() {
  std::memset(&ProvinceTable, 0, sizeof ProvinceTable);
  std::memset(&PathTable, 0, sizeof PathTable);
  std::memset(&CityTable, 0, sizeof CityTable);
  std::memset(&CityBuildingTable, 0, sizeof CityBuildingTable);
  std::memset(&UnitTypeTable, 0, sizeof UnitTypeTable);
  std::memset(&NationTable, 0, sizeof NationTable);
  std::memset(&SideTable, 0, sizeof SideTable);
  std::memset(&RelationTable, 0, sizeof RelationTable);
  std::memset(&NationAdminTable, 0, sizeof NationAdminTable);
  std::memset(&PlayableNationTable, 0, sizeof PlayableNationTable);
  std::memset(&ScenarioTable, 0, sizeof ScenarioTable);
  std::memset(&BuildingTypeTable, 0, sizeof BuildingTypeTable);
  std::memset(&ResearchClassTable, 0, sizeof ResearchClassTable);
  std::memset(&UnitSlotTable, 0, sizeof UnitSlotTable);
  std::memset(&ProductionQueue, 0, sizeof ProductionQueue);
  std::memset(&SupplyWeightTable, 0, sizeof SupplyWeightTable);
  std::memset(&ObjectiveCounterTable, 0, sizeof ObjectiveCounterTable);
  std::memset(&AIProvinceWeightTable, 0, sizeof AIProvinceWeightTable);
  std::memset(&UnitTypeRatingTable, 0, sizeof UnitTypeRatingTable);
  std::memset(&AIResearchWeightTable, 0, sizeof AIResearchWeightTable);
  std::memset(&AINationWeightTable, 0, sizeof AINationWeightTable);
  std::memset(&AINationLearnedValue, 0, sizeof AINationLearnedValue);
  std::memset(&FitnessTable, 0, sizeof FitnessTable);
  std::memset(&LearningWeightTable, 0, sizeof LearningWeightTable);
  // Zero is a valid city number, so the cleared table would list city 0 in every place. City
  // relies on -1 to find a free one.
  for (auto& cities : ProvinceCityTable)
    for (int32_t& c : cities) c = -1;
  for (auto& t : UnitTypeTable) {
    t.model = -1;
    t.nation = -1;
    t.categoryCode = -1;
    t.unitClass = -1;
  }
  for (auto& p : ProvinceTable) {
    p.control = -1;
    p.convoyNation = -1;
  }
  for (int32_t n = 0; n < kNationCount; ++n) {
    // Major nations start computer-run with 0. Tests set 1 for a human player, and the remaining
    // nations get -1.
    NationTable[n].playerControl = n < kMajorCount ? 0 : -1;
    for (auto& pair : NationTable[n].warAlliance) pair = {-1, -1};
    for (auto& objective : NationTable[n].supplyCenters) objective = {-1, -1};
  }
  for (auto& admin : NationAdminTable) admin.weightSet = -1;
  for (auto& cities : CityTable) cities.homeNation = -1;
  ScenarioIndex = 0;
  ScenarioTable[0].turnMonth = 9;
  ScenarioTable[0].turnYear = 1939;
  ScenarioTable[0].endTurnMonth = 5;
  ScenarioTable[0].endTurnYear = 1945;
  // The turn lies between the scenario's start in 1939 and its end in 1945. AtStart moves it back
  // to the start date.
  TurnMonth = 1;
  TurnYear = 1942;
  std::snprintf(DataFolder, sizeof DataFolder, "weights%d\\", ++gFolder);
  game::ai::ForgetEstimatorMaxima();
  SeedRandom(47);
}

void WeightsTest::Province(int32_t p, int32_t terrain, int32_t holder) {
  ProvinceTable[p].markerObject = 1;
  ProvinceTable[p].terrain = terrain;
  ProvinceTable[p].control = holder;
  AIProvinceWeightTable[0][p][0] = AIProvinceWeightTable[0][p][1] = -1;
}

void WeightsTest::Link(int32_t a, int32_t b) {
  for (auto [from, to] : {std::pair{a, b}, std::pair{b, a}})
    for (PathRecord& l : PathTable[from])
      if (l.distance <= 0) {
        l.province = to;
        l.distance = 1;
        l.controlProv = -1;
        break;
      }
}

void WeightsTest::City(int32_t c, int32_t p, int32_t vp, int32_t holder, int32_t homeNation) {
  std::snprintf(CityTable[c].nameEngl, sizeof CityTable[c].nameEngl, "City %d", c);
  CityTable[c].province = p;
  CityTable[c].vp = vp;
  CityTable[c].control = holder;
  CityTable[c].badgeObject = 1;
  CityTable[c].homeNation = homeNation;
  // If the province has no free place, the city's own row is still filled in but the province does
  // not list it.
  for (int32_t& place : ProvinceCityTable[p])
    if (place < 0) {
      place = c;
      break;
    }
}

void WeightsTest::Sets(int32_t nation, int32_t fitness, int32_t aggressiveness) {
  // Changes values 0 and 7 in each of the nation's sets and leaves the others as they are.
  for (auto& set : FitnessTable[nation]) {
    set[0] = fitness;
    set[7] = aggressiveness;
  }
}

void WeightsTest::AtStart() {
  TurnMonth = ScenarioTable[0].turnMonth;
  TurnYear = ScenarioTable[0].turnYear;
}

void WeightsTest::Type(int32_t t, int32_t unitClass, int32_t nation) {
  UnitTypeTable[t].model = 0;
  UnitTypeTable[t].CostsPP = 10;
  UnitTypeTable[t].unitClass = unitClass;
  UnitTypeTable[t].nation = nation;
  UnitTypeTable[t].categoryCode = 0;
}

std::vector<int32_t> Draws(int32_t seed, const std::vector<int32_t>& bounds) {
  // This reseeds the shared generator and leaves it advanced by one draw per bound. A caller must
  // seed again before running the code it wants to compare, and give the bounds in the order that
  // code draws them.
  SeedRandom(seed);
  std::vector<int32_t> out;
  for (int32_t b : bounds) out.push_back(RandomInteger(b));
  return out;
}

}  // namespace weightstest
