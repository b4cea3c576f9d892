// Bombers striking the production and oil buildings of a province: the
// damage, the stocks it takes, the pauses, the effect and the peers' replay.
#include <cmath>

#include "phase_fixture.h"

namespace unittest {
namespace strikes_test {

// Checks strikes on a city building with a bomber stack of three against a factory or refinery in
// province 3. Most tests call StrikeCityBuilding through Strike, which fixes the die so the damage
// can be worked out by hand, and then compare the defender's stocks. The step tests go through
// RunStrategicStrikeStep, which uses up one bomber stack per step and waits between steps for a
// time that depends on the last recorded damage. The network tests check the message the host
// sends and the values a client accepts or refuses.
constexpr int32_t kBomber = 1, kTank = 2;
constexpr int32_t kAttacker = 0, kDefender = 1;
constexpr int32_t kFactory = 0, kRefinery = 1, kBarracks = 2;
constexpr int32_t kCity = 7;

class Strikes : public PhaseTest {
 protected:
  void SetUp() override {
    PhaseTest::SetUp();
    Type(kBomber, "Air", 6, "Bomber").strategicAttack = 5;
    UnitTypeTable[kBomber].unitClass = 40;
    Type(kTank, "Mech", 4, "Tank").CostsPP = 10;
    War(kAttacker, kDefender);
    PhaseCode = kAirBattle;
    LandAt(3, kDefender, 40.0f, 10.0f);
    CityIn(3, kCity);
    BuildingTypeTable[kFactory].prodType = 1;
    BuildingTypeTable[kFactory].maxUnits = 5;
    BuildingTypeTable[kFactory].maxPrice = 100;
    BuildingTypeTable[kFactory].fProductionPriceFactor = 1.0f;
    BuildingTypeTable[kRefinery].proOil = 40;
    // Size 2, because a building of size 1 is passed over by the strike step.
    Building(kFactory, 2);
    StockTable[kDefender] = {1000, 500};
    bomber = &PlacedStack(3, 1, 2, kAttacker, kBomber, 3, 40, 62, 10);
  }

  static void Building(int32_t kind, int32_t size) {
    CityBuildingTable[kCity] = {size, 3400, kind};
    MakeBox(3400, 42.0f, 10.0f, 12.0f);
  }

  // A seed whose first die of 0-6 shows `die`.
  static int32_t SeedForDie(int32_t die) {
    // Ends only for a die from 0 to 6; any other value would loop forever. The match has already
    // used up the seed's first draw, so callers must seed again with the result.
    for (int32_t seed = 1;; ++seed) {
      SeedRandom(seed);
      if (RandomInteger(6) == die) return seed;
    }
  }

  // The kind is passed on its own, so a test can strike as if at a refinery while the city's
  // record still holds the factory from SetUp.
  int32_t Strike(int32_t die, int32_t kind = kFactory) {
    SeedRandom(SeedForDie(die));
    return StrikeCityBuilding(kBomber, 3, 1, 2, kCity, 0, kind, 0);
  }

  UnitSlot* bomber = nullptr;
};

TEST_F(Strikes, TheWeatherModifierCountsAtLeastOnePoint) {
  struct Case {
    int32_t modifier, strategicAttack, value;
  };
  // All five cases fit attack + modifier / 10: 1 + 1 = 2, 5 - 5 = 0, 5 + 10 = 15. The strike then
  // multiplies die, value and bombers, so the third case gives 4 x 6 x 3 = 72.
  const Case cases[] = {{0, 5, 5}, {10, 1, 2}, {10, 5, 6}, {-50, 5, 0}, {100, 5, 15}};
  BuildingTypeTable[kBarracks] = {};  // neither production nor oil: the raw damage
  for (const Case& c : cases) {
    ProvinceTable[3].weather = 2;
    WeatherTable[2].combatStrategicAttack = c.modifier;
    UnitTypeTable[kBomber].strategicAttack = c.strategicAttack;
    EXPECT_EQ(Strike(4, kBarracks), 4 * c.value * 3) << c.modifier << " " << c.strategicAttack;
  }
}

TEST_F(Strikes, ADieOfZeroStillCostsOnePoint) {
  // The raw damage is 0 x 5 x 3 = 0, yet one point is both returned and taken from the stock.
  EXPECT_EQ(Strike(0, kFactory), 1);
  EXPECT_EQ(StockTable[kDefender].pp, 999);
  EXPECT_EQ(Strike(0, kRefinery), 1);
  EXPECT_EQ(StockTable[kDefender].oil, 499);
}

TEST_F(Strikes, AFactoryWithoutUnitsUnderConstructionLosesOnePoint) {
  // The raw damage of 90 is scaled by what the city has in production; with an empty queue only
  // the minimum of one point is left.
  EXPECT_EQ(Strike(6), 1);
  EXPECT_EQ(StockTable[kDefender].pp, 999);
}

TEST_F(Strikes, TheProductionFormula) {
  // 2 + 3 tanks under construction here (value 20 + 30), one elsewhere.
  ProductionQueue[0] = {kDefender, kTank, 2, kCity, 3};
  ProductionQueue[1] = {kDefender, kTank, 3, kCity, 1};
  // Nine tanks in another city must not raise either share.
  ProductionQueue[2] = {kDefender, kTank, 9, kCity + 1, 1};
  // damage 6 x 5 x 3 = 90; shares 5 x 100 / 20 = 25 and 50 x 100 / 400 = 12.5.
  const int32_t expected = static_cast<int32_t>(std::trunc((25.0f + 12.5f) / 100.0f * 90.0f));
  // 37.5 per cent of 90 is 33.75, cut to 33, so the stock goes from 1000 to 967.
  EXPECT_EQ(Strike(6), expected);
  EXPECT_EQ(StockTable[kDefender].pp, 1000 - expected);
  StockTable[kDefender].pp = 10;
  EXPECT_EQ(Strike(6), 10);  // capped at the stock
  EXPECT_EQ(StockTable[kDefender].pp, 0);
  // An empty stock still shows a strike of one point but stays empty.
  EXPECT_EQ(Strike(6), 1);
  EXPECT_EQ(StockTable[kDefender].pp, 0);
}

TEST_F(Strikes, ABuildingTypeWithoutLimitsCountsNothing) {
  // With both limits at 0 neither share adds anything, although two tanks are in the queue, and
  // the strike falls back to the minimum of one point.
  BuildingTypeTable[kFactory].maxUnits = 0;
  BuildingTypeTable[kFactory].maxPrice = 0;
  ProductionQueue[0] = {kDefender, kTank, 2, kCity, 3};
  EXPECT_EQ(Strike(6), 1);
}

TEST_F(Strikes, OilIsTakenAFifthCappedAtTheOutput) {
  BuildingTypeTable[kRefinery].proOil = 10;
  EXPECT_EQ(Strike(6, kRefinery), 10);  // 90 / 5 = 18, capped at 10
  EXPECT_EQ(StockTable[kDefender].oil, 490);
  // The cap is the building's output and not the stock, so 3 - 10 gives -7, whereas production
  // points stop at 0.
  StockTable[kDefender].oil = 3;
  Strike(6, kRefinery);
  EXPECT_EQ(StockTable[kDefender].oil, -7);  // the oil stock may fall below 0
}

TEST_F(Strikes, AProvinceWithoutHolderLosesNothingButShowsTheStrike) {
  // Stocks are indexed by the holding nation, so -1 must not reach the table.
  ProvinceTable[3].control = -1;
  const StockRecord before = StockTable[kDefender];
  EXPECT_EQ(Strike(6), 1);
  EXPECT_EQ(StockTable[kDefender].pp, before.pp);
  EXPECT_EQ(smokes.size(), 1u);
}

TEST_F(Strikes, TheStrikeIsRecordedAndShown) {
  MapCameraId = 4;
  CityTable[kCity].badgeObject = 3500;
  MakeBox(3500, 40.0f, 10.0f, 10.0f);
  // Badge and building are hidden first, so that finding them visible later proves the strike
  // showed them.
  HideObject(3500);
  HideObject(3400);
  const int32_t damage = Strike(6);
  EXPECT_EQ(SelectionState.dialogAmount, damage);
  EXPECT_EQ(SelectionState.dialogProvince, 3);
  // Holds 2 here and not the city's number 7, which is in dialogBuilding.
  EXPECT_EQ(SelectionState.dialogCity, 2);
  EXPECT_EQ(SelectionState.dialogBuilding, kCity);
  EXPECT_EQ(OrderExecutionState.firingSide, 1);
  EXPECT_EQ(OrderExecutionState.firingSlot, 2);
  EXPECT_EQ(OrderExecutionState.targetSide, 0);
  // Stack slots end at 15, so 16 plus the object number marks a building as the target: 16 + 3400
  // = 3416.
  EXPECT_EQ(OrderExecutionState.targetSlot, 16 + 3400);
  ASSERT_EQ(follows.size(), 1u);
  // The camera follows the building's own x and z, 42 and 12, not the province's centre.
  EXPECT_EQ(follows[0], (std::vector<float>{4, 42, 12, 0, 250, 200, 80, 0}));
  EXPECT_TRUE(ObjectVisible(3500));
  EXPECT_TRUE(ObjectVisible(3400));
  // No unit type for a building: the plain explosion and the bomber's default hit sound.
  ASSERT_EQ(smokes.size(), 1u);
  EXPECT_EQ(smokes[0], (std::vector<int32_t>{3400, 68, 50}));
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.back().object, 3400);
  EXPECT_EQ(sounds.back().sound, 37);
}

TEST_F(Strikes, StepsWaitAfterADamagingStrike) {
  UnitSlot& second = PlacedStack(3, 1, 5, kAttacker, kBomber, 1, 40, 62, 10);
  // No damage is recorded yet, so the short pause of 4000 applies and is just over.
  BattleStepTime = FrameTime - 4000;
  EXPECT_EQ(RunStrategicStrikeStep(3, 1), 1);
  // One step uses up one stack; the second keeps its turn until the pause has passed.
  EXPECT_EQ(bomber->active, 0);
  EXPECT_EQ(second.active, 1);
  EXPECT_EQ(BattleStepTime, FrameTime);
  ASSERT_GT(SelectionState.dialogAmount, 0);
  const int32_t struck = FrameTime;
  FrameTime = struck + 11999;
  EXPECT_EQ(RunStrategicStrikeStep(3, 1), 0);
  EXPECT_EQ(second.active, 1);
  FrameTime = struck + 12000;
  EXPECT_EQ(RunStrategicStrikeStep(3, 1), 1);
  EXPECT_EQ(second.active, 0);
  FrameTime += 12000;
  // A result of 1 means the step did not have to wait, not that a bomber struck.
  EXPECT_EQ(RunStrategicStrikeStep(3, 1), 1);  // no bomber left
}

TEST_F(Strikes, AHarmlessStrikeWaitsFourSeconds) {
  SelectionState.dialogCity = 2;
  SelectionState.dialogAmount = 0;
  BattleStepTime = FrameTime - 3999;
  EXPECT_EQ(RunStrategicStrikeStep(3, 1), 0);
  BattleStepTime = FrameTime - 4000;
  EXPECT_EQ(RunStrategicStrikeStep(3, 1), 1);
}

TEST_F(Strikes, ASizeOneBuildingIsNeverStruck) {
  Building(kFactory, 1);
  BattleStepTime = 0;
  EXPECT_EQ(RunStrategicStrikeStep(3, 1), 1);
  // The bomber is used up even though it finds nothing to strike; otherwise the steps would meet
  // it again.
  EXPECT_EQ(bomber->active, 0);
  EXPECT_EQ(StockTable[kDefender].pp, 1000);
  EXPECT_TRUE(smokes.empty());
}

TEST_F(Strikes, TheHostSendsTheStrike) {
  NetworkGame = 1;
  NetworkHost = 1;
  BattleStepTime = 0;
  SeedRandom(3);
  ASSERT_EQ(RunStrategicStrikeStep(3, 1), 1);
  const auto sent = Sent(kActionCityStrike);
  ASSERT_EQ(sent.size(), 1u);
  // After the action number come type, province, side, slot, city, building index, kind and
  // damage, the same order in which StrikeCityBuildingFromPeer reads its eight values.
  EXPECT_EQ(sent[0], (std::vector<float>{113, kBomber, 3, 1, 2, kCity, 0, kFactory,
                                         static_cast<float>(SelectionState.dialogAmount)}));
}

TEST_F(Strikes, AClientAppliesTheHostsDamageUnchanged) {
  NetworkGame = 1;
  NetworkHost = 0;
  // The local formula would give 1 with this empty queue, so 77 can only come from the message.
  const float values[8] = {kBomber, 3, 1, 2, kCity, 0, kFactory, 77};
  EXPECT_TRUE(StrikeCityBuildingFromPeer(values));
  EXPECT_EQ(SelectionState.dialogAmount, 77);
  EXPECT_EQ(StockTable[kDefender].pp, 1000);  // the host's stock record comes separately
}

TEST_F(Strikes, APeersStrikeIsChecked) {
  NetworkGame = 1;
  NetworkHost = 0;
  const float good[8] = {kBomber, 3, 1, 2, kCity, 0, kFactory, 5};
  const struct {
    int index;
    float value;
  } bad[] = {{0, 250}, {0, -1}, {1, 160}, {2, 2}, {3, 16}, {4, 150}, {4, kCity + 1},
             {6, 10}, {7, -1}, {7, NAN}, {7, INFINITY}, {1, 3.5f}, {0, 3e9f}};
  for (const auto& b : bad) {
    float values[8];
    std::copy(good, good + 8, values);
    values[b.index] = b.value;
    ClearBattleAnimation();
    EXPECT_FALSE(StrikeCityBuildingFromPeer(values)) << b.index << " " << b.value;
    // A refused message must not leave its damage behind, as the pause between steps depends on
    // this amount.
    EXPECT_EQ(SelectionState.dialogAmount, 0);
  }
  // The unchanged message passes, so each refusal above came from the one altered value.
  EXPECT_TRUE(StrikeCityBuildingFromPeer(good));
}

}  // namespace strikes_test
}  // namespace unittest
