// The calendar and the turn cycle's rules over the tables.
#include <gtest/gtest.h>

#include <cstring>

#include "game/data/calendar.h"
#include "game/data/globals.h"
#include "game/data/income.h"
#include "game/data/orders.h"
#include "game/data/running_game.h"
#include "game/data/selection.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/data/turn_bookkeeping.h"
#include "state_test_support.h"

using namespace game::data;

namespace {

// The returned day and SharedScratch.date carry one result, so the scratch date is read right
// after each call, before the next case runs. The table brackets the places where the rule
// changes: 21 June keeps its day and gives 21 July, while 22 June gives 30 July, and 30 November
// and 30 December both lead to 2 January 1941.
TEST(CalendarTest, NextTurnDate) {
  struct Case {
    int day, month, year;
    int nextDay, nextMonth, nextYear;
  };
  const Case cases[] = {
      {15, 3, 1940, 15, 4, 1940}, {25, 3, 1940, 30, 4, 1940}, {30, 4, 1940, 2, 6, 1940},
      {30, 11, 1940, 2, 1, 1941}, {30, 12, 1940, 2, 1, 1941}, {1, 12, 1940, 1, 1, 1941},
      {21, 6, 1941, 21, 7, 1941}, {22, 6, 1941, 30, 7, 1941}, {29, 1, 1942, 1, 3, 1942},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeNextTurnDate(c.day, c.month, c.year), c.nextDay) << c.day << "." << c.month;
    EXPECT_EQ(SharedScratch.date[0], c.nextDay) << c.day << "." << c.month;
    EXPECT_EQ(SharedScratch.date[1], c.nextMonth) << c.day << "." << c.month;
    EXPECT_EQ(SharedScratch.date[2], c.nextYear) << c.day << "." << c.month;
  }
}

// The order of the calls is part of the test, because an unknown month returns the name found by
// an earlier call. Month 13 follows month 3 and still gives MARCH; month 0 follows month 12 and
// gives DEZEMBER.
TEST(CalendarTest, MonthNamesInBothLanguagesAndAnUnknownMonthKeepsTheLast) {
  Language = 0;
  EXPECT_STREQ(GetMonthName(3), "MARCH");
  EXPECT_STREQ(GetMonthName(13), "MARCH");
  Language = 1;
  EXPECT_STREQ(GetMonthName(3), "MAERZ");
  EXPECT_STREQ(GetMonthName(12), "DEZEMBER");
  EXPECT_STREQ(GetMonthName(0), "DEZEMBER");
  // Language is a global, so it is set back to 0 here; the lookup after it also shows that a valid
  // month replaces the kept name.
  Language = 0;
  EXPECT_STREQ(GetMonthName(5), "MAY");
}

TEST(CalendarTest, SeasonWeatherOnlyForProvincesOnTheMap) {
  statetest::ClearGameTables();
  ProvinceTable[1] = {};
  ProvinceTable[1].markerObject = 4;
  ProvinceTable[1].Weather1Spring = 1;
  ProvinceTable[1].Weather4Winter = 3;
  ProvinceTable[2] = ProvinceTable[1];
  // Province 2 is a copy of province 1 in all but this number, so only the missing marker can
  // explain why its weather stays 0.
  ProvinceTable[2].markerObject = 0;
  // Seasons count from 0: season 3 picks Weather4Winter, here 3, and season 0 picks
  // Weather1Spring, here 1. Season 4 lies past the last one and leaves the weather at 1.
  ApplySeasonWeather(3);
  EXPECT_EQ(ProvinceTable[1].weather, 3);
  EXPECT_EQ(ProvinceTable[2].weather, 0);
  ApplySeasonWeather(0);
  EXPECT_EQ(ProvinceTable[1].weather, 1);
  ApplySeasonWeather(4);
  EXPECT_EQ(ProvinceTable[1].weather, 1);
}

// Each test runs on a fixture object of its own and so on its own scene, while the game tables are
// globals and have to be cleared. The rules reach the scene through the pointer given to
// SetMapScene, so it must be set before a rule runs and taken back before scene_ is destroyed.
class TurnRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    statetest::ClearGameTables();
    SetMapScene(&scene_);
  }
  void TearDown() override { SetMapScene(nullptr); }

  // The marker number 100 + p is nonzero, which puts the province on the map for the rules, but no
  // object is made in scene_. A test that looks at the marker's image adds objects[100 + p]
  // itself. Terrain 0 is sea.
  static void Province(int32_t p, int32_t terrain, int32_t control) {
    ProvinceTable[p].markerObject = 100 + p;
    ProvinceTable[p].terrain = terrain;
    ProvinceTable[p].control = control;
  }
  // A stack with its three objects in the scene.
  UnitSlot& Stack(int32_t p, int32_t side, int32_t slot, int32_t nation, int32_t type, int32_t numbers) {
    UnitSlot& s = UnitSlotTable[p][side][slot];
    // Three numbers per slot and a hundred per side keep the objects of different stacks apart:
    // province 7, side 0, slot 2 gets 10000 + 1400 + 6 = 11406 to 11408. This holds for slots 0 to
    // 32; slot 33 would run into the next side's hundred.
    const int32_t base = 10000 + (p * 2 + side) * 100 + slot * 3;
    s.nation = nation;
    s.unitType = type;
    s.numbers = numbers;
    s.markerObject = base;
    s.unitObject = base + 1;
    s.secondMarkerObject = base + 2;
    // A carrier is named by its slot number and 0 is a valid slot, so a stack that is not aboard
    // needs -1.
    s.carriedBy = -1;
    for (int32_t o = base; o < base + 3; ++o) scene_.objects[o] = {};
    return s;
  }

  RecordingMapScene scene_;
};

// Stacks are taken in slot order and only ships count: nation 2's infantry in slot 0 is passed
// over, nation 4's destroyer in slot 1 decides, and nation 5 in slot 2 comes too late. The new
// holder's flagImage, 44, goes onto the province's marker.
TEST_F(TurnRulesTest, SeaProvincesTakeTheNationOfTheirFirstShip) {
  UnitTypeTable[1].categoryCode = 1;  // infantry
  UnitTypeTable[2].categoryCode = 8;  // destroyer
  NationTable[4].flagImage = 44;
  Province(3, 0, -1);
  scene_.objects[103] = {};
  Stack(3, 0, 0, 2, 1, 5);
  Stack(3, 0, 1, 4, 2, 1);
  Stack(3, 0, 2, 5, 2, 1);
  Province(5, 0, 4);  // no ships left: no holder
  scene_.objects[105] = {};
  // The marker starts with nation 4's flag, so finding kNoFlagImage later proves that the update
  // took it down.
  scene_.objects[105].image = 44;
  UpdateSeaProvinceHolders();
  EXPECT_EQ(ProvinceTable[3].control, 4);
  EXPECT_EQ(scene_.objects[103].image, 44);
  EXPECT_EQ(ProvinceTable[5].control, -1);
  EXPECT_EQ(scene_.objects[105].image, kNoFlagImage);
}

// Room is numbers times tspCapacity, weight is numbers times tspWeight. Slot 0 offers 2 x 3 = 6;
// slot 1 weighs 2 x 2 = 4 and stays aboard, which leaves 2, too little for the 4 of slot 2. On
// side 1 a room of 1 x 3 = 3 takes the 1 x 2 = 2 of a stack that was not aboard before.
TEST_F(TurnRulesTest, CarrierLoadsAreRebuiltAndStrandedStacksAreLost) {
  UnitTypeTable[1].tspWeight = 2;  // infantry, class 1
  UnitTypeTable[1].unitClass = 1;
  UnitTypeTable[2].tspCapacity = 3;  // transport, class 57
  UnitTypeTable[2].unitClass = 57;
  RelationTable[0][0] = 1;
  RelationTable[3][0] = 1;
  Province(7, 0, -1);
  Stack(7, 0, 0, 0, 2, 2);             // room 6
  Stack(7, 0, 1, 0, 1, 2).carriedBy = 0;  // weight 4
  Stack(7, 0, 2, 0, 1, 2).carriedBy = 0;  // weight 4: no room left, dropped
  Stack(7, 1, 0, 3, 2, 1);             // the enemy side's transport, room 3
  Stack(7, 1, 1, 0, 1, 1);             // weight 2: boards the allied transport of its side
  RebuildCarrierLoads();
  const auto& side0 = UnitSlotTable[7][0];
  EXPECT_EQ(side0[1].carriedBy, 0);
  EXPECT_EQ(side0[0].loadUsed, 4);
  // Slot 2 lost its place and finds no other carrier with room: lost with its objects.
  EXPECT_EQ(side0[2].numbers, 0);
  EXPECT_EQ(side0[2].markerObject, 0);
  // This is 11406, the first of slot 2's objects by the numbering in Stack. It is worked out by
  // hand because the row's own markerObject is already 0.
  EXPECT_FALSE(scene_.ObjectExists(10000 + 14 * 100 + 6));
  EXPECT_EQ(UnitSlotTable[7][1][1].carriedBy, 0);
  EXPECT_EQ(UnitSlotTable[7][1][0].loadUsed, 2);
}

TEST_F(TurnRulesTest, StackStatesStaleStacksAndUnitCounts) {
  Province(20, 1, 2);
  UnitSlot& own = Stack(20, 0, 0, 2, 4, 6);
  own.freeNumbers = 1;
  own.damage = 7;
  own.marked = 1;
  UnitSlot& other = Stack(20, 1, 0, 3, 4, 2);
  other.damage = 5;
  UnitSlot& stale = Stack(20, 0, 1, 2, 4, 0);  // a badge without units
  Stack(20, 0, 2, 12, 4, 9);                   // a minor's stack is not counted
  // Only nation 2's stacks are reset: freeNumbers goes from 1 back up to numbers, 6, while nation
  // 3's stack in the same province keeps its damage of 5.
  ResetStackTurnState(2);
  EXPECT_EQ(own.freeNumbers, 6);
  EXPECT_EQ(own.damage, 0);
  EXPECT_EQ(own.marked, 0);
  EXPECT_EQ(own.slotState, -1);
  EXPECT_EQ(own.freeForOrders, 1);
  EXPECT_EQ(other.damage, 5);

  // Read before the removal, which zeroes markerObject; afterwards the row could not say which
  // object to look for.
  const int32_t staleMarker = stale.markerObject;
  RemoveStaleStacks();
  EXPECT_EQ(stale.markerObject, 0);
  EXPECT_FALSE(scene_.ObjectExists(staleMarker));
  EXPECT_EQ(own.numbers, 6);

  // A leftover count shows that counting starts afresh: the result is 6, not 105.
  UnitTypeTable[4].nationCount[2] = 99;
  CountUnitsPerType();
  EXPECT_EQ(UnitTypeTable[4].nationCount[2], 6);
  EXPECT_EQ(UnitTypeTable[4].nationCount[3], 2);
}

// Nation 2 holds land and keeps its 5. Nation 3, a computer nation with only a sea province, drops
// from 0 to -1. Nation 6 holds nothing but is human, so its 1 stays.
TEST_F(TurnRulesTest, NationPresenceKeepsHumansAndCityValuesCountPlacedCities) {
  Province(30, 1, 2);
  Province(31, 0, 3);  // sea does not keep a nation in the game
  ProvinceTable[30].nationality = -1;
  NationTable[2].playerControl = 5;
  NationTable[3].playerControl = 0;
  NationTable[6].playerControl = 1;  // human without a province
  CityTable[0].province = 30;
  // This differs from the province's holder, 2, on purpose: the update must bring the city into
  // line with the province, just as it fills the nationality of -1 from the holder.
  CityTable[0].control = 9;
  CityTable[0].vp = 4;
  CityTable[0].badgeObject = 1;
  CityTable[1] = CityTable[0];
  CityTable[1].vp = 3;
  CityTable[1].badgeObject = 0;  // not placed
  ProvinceCityTable[30][0] = 0;
  ProvinceCityTable[30][1] = 1;
  // City 0 is a valid entry, so an unused place in the list has to be -1.
  ProvinceCityTable[30][2] = -1;
  UpdateNationPresence();
  EXPECT_EQ(NationTable[2].playerControl, 5);
  EXPECT_EQ(NationTable[3].playerControl, -1);
  EXPECT_EQ(NationTable[6].playerControl, 1);
  EXPECT_EQ(ProvinceTable[30].nationality, 2);
  EXPECT_EQ(CityTable[0].control, 2);
  // The sum is 4 and not 7, because city 1 has no badge object and its 3 points are left out.
  EXPECT_EQ(SumProvinceCityValue(30), 4);
  EXPECT_EQ(SumNationCityValue(2), 4);
  EXPECT_EQ(SumNationCityValue(3), 0);
}

// A model row stays loaded while something on the map leads to it: the stack of unit type 5 leads
// to row 1, and city 2 of province 9, with building type 7, leads to row 3. Unit type 6 names row
// 2 but has no stack, and nothing names row 4, so those two are unloaded.
TEST_F(TurnRulesTest, ModelsThatNothingUsesAreUnloaded) {
  auto model = [this](int32_t row, const char* kind) {
    ModelTable[row].object = 600 + row;
    ModelTable[row].objectLow = 700 + row;
    ModelTable[row].loaded = 1;
    ModelTable[row].loadedSecond = 1;
    CopyField(ModelTable[row].typ, kind);
    scene_.objects[600 + row] = {};
    scene_.objects[700 + row] = {};
  };
  model(1, "unit");
  model(2, "unit");
  model(3, "building");
  model(4, "building");
  UnitTypeTable[5].model = 1;
  UnitTypeTable[6].model = 2;
  // This object belongs to the unit type, not to the model row. It is deleted along with row 2 and
  // its number is zeroed, whereas the row keeps its own numbers.
  UnitTypeTable[6].modelObjects[3] = 800;
  scene_.objects[800] = {};
  BuildingTypeTable[7].model = 3;
  Province(9, 1, 0);
  Stack(9, 0, 0, 0, 5, 1);
  ProvinceCityTable[9][0] = 2;
  CityBuildingTable[2] = {100, 0, 7};
  UnloadUnusedModels();
  EXPECT_EQ(ModelTable[1].loaded, 1);
  EXPECT_EQ(ModelTable[2].loaded, 0);
  EXPECT_EQ(ModelTable[2].loadedSecond, 0);
  EXPECT_FALSE(scene_.ObjectExists(602));
  EXPECT_FALSE(scene_.ObjectExists(800));
  EXPECT_EQ(UnitTypeTable[6].modelObjects[3], 0);
  EXPECT_EQ(ModelTable[3].loaded, 1);
  EXPECT_EQ(ModelTable[4].loaded, 0);
  EXPECT_FALSE(scene_.ObjectExists(704));
  // An unloaded row keeps its master numbers: the next stack or building of
  // that model loads its masters into them again. A row left without them
  // would have no model for the rest of the game.
  for (int32_t row : {2, 4}) {
    EXPECT_EQ(ModelTable[row].object, 600 + row) << row;
    EXPECT_EQ(ModelTable[row].objectLow, 700 + row) << row;
  }
}

TEST_F(TurnRulesTest, ATurnStartsWithClearedSelectionsAndReadiedStacks) {
  ScenarioIndex = 0;
  PlayableNationTable[0][3] = 1;
  NationTable[3].playerControl = 1;
  Province(20, 1, 3);
  UnitSlot& own = Stack(20, 0, 0, 3, 4, 6);
  own.freeNumbers = 2;
  own.active = 0;
  UnitSlot& stale = Stack(20, 0, 1, 3, 4, 0);
  struct Case {
    int32_t player;
    uint8_t computerOnly;
    int32_t expected;
  };
  // The player's nation is kept only if the scenario marks it playable and the computer does not
  // play alone; otherwise it becomes 0. Nation 3 passes, then fails through computerOnly, and
  // nations 4 and 12 fail because they are not playable.
  const Case cases[] = {{3, 0, 3}, {3, 1, 0}, {4, 0, 0}, {12, 0, 0}};
  for (const Case& c : cases) {
    PlayerNation = c.player;
    ComputerOnlyGame = c.computerOnly;
    // These are dirtied again on every pass, since the reset of the pass before has already
    // cleared them.
    PhaseCode = 59;
    OrderCounter = 7;
    OffensiveIndex = 2;
    SelectionState.selectedProvince = 5;
    SelectionState.dialogAmount = 9;
    MapSelection[3] = 0;
    ResetTurnState(0);
    EXPECT_EQ(PlayerNation, c.expected) << c.player;
    EXPECT_EQ(PhaseCode, 0);
    EXPECT_EQ(OrderCounter, 0);
    EXPECT_EQ(OffensiveIndex, 0);
    EXPECT_EQ(SelectionState.selectedProvince, -1);
    EXPECT_EQ(SelectionState.dialogAmount, -1);
    EXPECT_EQ(MapSelection[0], -1);
    EXPECT_EQ(MapSelection[3], 1);
    EXPECT_EQ(MapSelection[4], 0);
  }
  ComputerOnlyGame = 0;
  PlayerNation = 3;
  ResetTurnState(0);
  EXPECT_EQ(own.freeNumbers, 6);
  EXPECT_EQ(own.active, 1);
  EXPECT_EQ(stale.markerObject, 0);
  EXPECT_EQ(UnitTypeTable[4].nationCount[3], 6);
  // Four cases and the reset after them make five turn starts; in the last one the player is
  // nation 3, whose playerControl is 1.
  EXPECT_EQ(scene_.turnStarts, 5);
  EXPECT_TRUE(scene_.lastTurnStartHuman);
}

}  // namespace
