// Handing a province to a new holder.
#include "game/units/province_owner.h"
#include "stack_fixture.h"

namespace unittest {
namespace {

using namespace game::units;

// Every test starts from land province 5, held by nation 1 for 30 months, with cities 7 and 8.
// Only city 7 gets a badge object and points. Calls to the city renewal and event services land in
// the inherited lists cityRenewals and events, so an empty list proves that the service was not
// called.
class ProvinceOwner : public StackTest {
 protected:
  void SetUp() override {
    StackTest::SetUp();
    Type(1, "Foot", 1);
    // Each major gets its own flag image, so a marker's image names its holder: 302 is nation 2,
    // 303 is nation 3.
    for (int32_t n = 0; n < kMajorCount; ++n) NationTable[n].flagImage = 300 + n;
    ProvinceAt(5, kLand, 1, 10, 10);
    ProvinceTable[5].controlMonths = 30;
    scene_.objects[1005] = {};
    ProvinceCityTable[5][0] = 7;
    ProvinceCityTable[5][1] = 8;
    CityTable[7] = {};
    CityTable[7].control = 1;
    CityTable[7].badgeObject = 4007;
    CityTable[7].vp = 3;
    CityTable[8].control = 1;
    scene_.objects[4007] = {};
  }
};

// Nation 4 takes the province from nation 1, but the home nation 2 is allied with 4 and receives
// it. The recorded event therefore carries the old holder 1 and the final holder 2, not the taker.
TEST_F(ProvinceOwner, ALiberatedProvinceGoesBackToItsHomeMajor) {
  ProvinceTable[5].nationality = 2;
  Ally(2, 4);
  ChangeProvinceOwner(5, 4, 1);
  EXPECT_EQ(ProvinceTable[5].control, 2);
  EXPECT_EQ(ProvinceTable[5].controlMonths, 0);
  EXPECT_EQ(scene_.objects[1005].image, 302);
  EXPECT_EQ(CityTable[7].control, 2);
  EXPECT_EQ(CityTable[8].control, 2);
  // The fixture composes a badge as 520 plus the slot argument when the count is 1 to 10, so 527
  // means slot 7 with a count in that range.
  EXPECT_EQ(scene_.objects[4007].image, 527);
  EXPECT_EQ(events, (std::vector<std::vector<int32_t>>{{5, 1, 2}}));
  // Not allied, or a minor on either end: the taker keeps it.
  ChangeProvinceOwner(5, 3, 0);
  EXPECT_EQ(ProvinceTable[5].control, 3);
  ProvinceTable[5].nationality = 12;
  // Nations 12 and 4 now share an alliance, so only 12 being a minor keeps the province from going
  // home.
  SideTable[12].member = SideTable[4].member = 1;
  ChangeProvinceOwner(5, 4, 0);
  EXPECT_EQ(ProvinceTable[5].control, 4);
  EXPECT_EQ(events.size(), 1u) << "events only with the flag";
}

// The last argument is 1 here, yet no event runs. In a sea zone the cities, their buildings and
// attack orders aimed at the zone also stay as they were.
TEST_F(ProvinceOwner, ASeaZoneChangesHolderAndFlagOnly) {
  ProvinceTable[5].terrain = kSea;
  Stack(6, 0, 0, 1, 1, 2).targetProv = 5;
  Province(6, kLand, 1);
  ChangeProvinceOwner(5, 3, 1);
  EXPECT_EQ(ProvinceTable[5].control, 3);
  EXPECT_EQ(scene_.objects[1005].image, 303);
  EXPECT_EQ(CityTable[7].control, 1);
  EXPECT_EQ(UnitSlotTable[6][0][0].targetProv, 5);
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(cityRenewals.empty());
}

// Cancelling depends on who owns the stack and where it aims, not on its side or place: nation 1
// and its ally 2 lose orders on province 5, nation 4 keeps them, and an order on province 9
// survives.
TEST_F(ProvinceOwner, TheOldHoldersAttackOrdersOnItAreCancelledWhereverTheyStand) {
  Ally(1, 2);
  Province(6, kLand, 1);
  Province(7, kSea);
  UnitSlot& own = Stack(6, 0, 0, 1, 1, 2);
  own.targetProv = 5;
  own.targetNumbers = 2;
  UnitSlot& ally = Stack(6, 1, 3, 2, 1, 1);
  ally.targetProv = 5;
  UnitSlot& other = Stack(6, 0, 1, 4, 1, 1);
  other.targetProv = 5;
  UnitSlot& elsewhere = Stack(6, 0, 2, 1, 1, 1);
  elsewhere.targetProv = 9;
  // At sea the order stands on both the carrier and its cargo, and both must be cleared.
  UnitSlot& carrier = Stack(7, 0, 0, 1, 1, 1);
  carrier.targetProv = 5;
  carrier.targetNumbers = 1;
  UnitSlot& cargo = Stack(7, 0, 4, 1, 1, 1);
  cargo.targetProv = 5;
  cargo.carriedBy = 0;
  UnitSlot& unrelatedCarrier = Stack(7, 0, 1, 4, 1, 1);
  unrelatedCarrier.targetProv = 5;
  Stack(8, 0, 0, 1, 1, 1).targetProv = 5;  // province 8 is not on the map
  ChangeProvinceOwner(5, 4, 0);
  EXPECT_EQ(own.targetProv, -1);
  EXPECT_EQ(own.targetNumbers, 0);
  EXPECT_EQ(ally.targetProv, -1);
  EXPECT_EQ(other.targetProv, 5);
  EXPECT_EQ(elsewhere.targetProv, 9);
  EXPECT_EQ(cargo.targetProv, -1);
  EXPECT_EQ(carrier.targetProv, -1);
  EXPECT_EQ(carrier.targetNumbers, 0);
  EXPECT_EQ(unrelatedCarrier.targetProv, 5);
  EXPECT_EQ(UnitSlotTable[8][0][0].targetProv, 5);
}

// A type is reached when (progress - researchMonth) + (level - researchLevel) x 12 is at least 0,
// with the modification counting against it. Among reached types the highest researchLevel wins,
// and on a tie the lowest type number.
TEST_F(ProvinceOwner, TheBuildingTypeFollowsTheNewHoldersResearch) {
  // Types 2, 4 and 6 produce (prodType 1) in classes "Industry" and "Naval".
  auto type = [](int32_t t, const char* cls, int32_t level, int32_t month) {
    BuildingTypeTable[t].prodType = 1;
    CopyField(BuildingTypeTable[t].researchClass, cls);
    BuildingTypeTable[t].researchLevel = level;
    BuildingTypeTable[t].researchMonth = month;
  };
  type(2, "Industry", 1, 0);
  type(4, "Industry", 2, 6);
  type(6, "Naval", 2, 0);
  BuildingTypeTable[5].prodType = 2;  // not a production type: never chosen
  BuildingTypeTable[5].researchLevel = 9;
  // Nation 3 takes the province in each row, so its research decides.
  ResearchClassRecord* classes = ResearchClassTable[3];
  CopyField(classes[0].Class, "Industry");
  CopyField(classes[1].Class, "Naval");
  struct Row {
    int32_t industryLevel, industryProgress, navalLevel, modification, chosen;
  };
  const Row rows[] = {
      {0, 0, 0, 0, -1},   // nothing reached
      {1, 0, 0, 0, 2},    // level 1 reached exactly
      {1, 17, 0, 0, 2},   // type 4: (17 - 6) + (1 - 2) x 12 = -1, not yet
      {1, 18, 0, 0, 4},   // type 4: 0, reached; the higher level wins
      {1, 18, 0, 1, 2},   // the modification holds it back
      {2, 0, 2, 0, 6},    // type 4 still 6 months away, type 6 reached
      {2, 6, 2, 0, 4},    // both level 2 reached: the first of equals
  };
  for (const Row& r : rows) {
    classes[0].level = r.industryLevel;
    classes[0].progress = r.industryProgress;
    classes[0].modification = r.modification;
    classes[1].level = r.navalLevel;
    classes[1].modification = r.modification;
    cityRenewals.clear();
    // The last row left nation 3 as holder, so the province goes back to 1 to make each row a real
    // handover.
    ProvinceTable[5].control = 1;
    ChangeProvinceOwner(5, 3, 0);
    EXPECT_EQ(ReachedBuildingType(3), r.chosen);
    if (r.chosen < 0)
      EXPECT_TRUE(cityRenewals.empty());
    else
      EXPECT_EQ(cityRenewals, (std::vector<std::pair<int32_t, int32_t>>{{5, r.chosen}}));
  }
  // A type whose class the nation lacks ends the search.
  type(1, "Rockets", 0, 0);
  // The levels of the last row still stand and gave type 4 before. Type 1 comes first in the
  // search and has no matching class, so the result is -1.
  EXPECT_EQ(ReachedBuildingType(3), -1);
  // A minor holder has no research: its cities keep their buildings.
  cityRenewals.clear();
  ChangeProvinceOwner(5, 14, 1);
  EXPECT_TRUE(cityRenewals.empty());
  EXPECT_EQ(CityTable[7].control, 14);
  EXPECT_EQ(ProvinceTable[5].control, 14);
}

// Provinces run from 0 to 159. A bad province or nation must be refused before anything is
// written, and no event may run even though the flag asks for it.
TEST_F(ProvinceOwner, OutOfRangeChangesNothing) {
  ChangeProvinceOwner(160, 3, 1);
  ChangeProvinceOwner(-1, 3, 1);
  ChangeProvinceOwner(5, 40, 1);
  ChangeProvinceOwner(5, -1, 1);
  EXPECT_EQ(ProvinceTable[5].control, 1);
  EXPECT_EQ(ProvinceTable[5].controlMonths, 30);
  EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace unittest
