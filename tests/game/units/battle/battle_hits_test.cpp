// Hit values, rolls, kills and losses of the province battle.
#include <climits>
#include <cmath>

#include "tests/game/units/battle/battle_fixture.h"

namespace unittest {
namespace {

constexpr int32_t P = 10;

// Side 1 is nation 1, the attacker, and side 0 is nation 0, the defender. The tests build their
// own types and stacks on top of this, since the tables start without battle values.
class BattleHits : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Battle(P, kLand, 1, 0);
  }
};

// All ten attack and defence values differ, so a result names the very column that was read. The
// two calls in the loop differ only in their second argument: with 0 the attack value comes back,
// with 1 the defence value. The target's kind picks the column, for example "Sub" gives 14 or 24,
// and a kind that matches none gives 0.
TEST_F(BattleHits, HitValuePerTargetKind) {
  UnitTypeRecord& shooter = Kind(1, 1, "Soft");
  shooter.softAttack = 11, shooter.hardAttack = 12, shooter.navalAttack = 13, shooter.navalSubAttack = 14;
  shooter.airAttack = 15;
  shooter.softDefence = 21, shooter.hardDefence = 22, shooter.navalDefence = 23, shooter.navalSubDefence = 24;
  shooter.airDefence = 25;
  PlacedStack(P, 0, 0, 0, 1, 5);
  PlacedStack(P, 1, 0, 1, 2, 5);
  struct Row {
    const char* kind;
    int32_t attack, defence;
  } rows[] = {{"Soft", 11, 21}, {"Hard", 12, 22}, {"Ship", 13, 23}, {"Sub", 14, 24}, {"Air", 15, 25}, {"Other", 0, 0}};
  for (const Row& r : rows) {
    Kind(2, 1, r.kind);
    OrderExecutionState.firingSide = 0;
    OrderExecutionState.targetSide = 1;
    EXPECT_EQ(GetHitValue(P, 0, 0, 1, 1, 0, 2, 1), r.attack) << r.kind;
    EXPECT_EQ(GetHitValue(P, 1, 0, 1, 1, 0, 2, 1), r.defence) << r.kind;
  }
  // A type of 250 or a province of 200 yields 0 instead of a value read from some other row.
  EXPECT_EQ(GetHitValue(P, 0, 0, 1, 1, 0, 250, 1), 0);
  EXPECT_EQ(GetHitValue(200, 0, 0, 1, 1, 0, 2, 1), 0);
}

TEST_F(BattleHits, WeightHitValuePerRow) {
  // Each key gets its own terrain modifier so that the row shows in the result.
  MoveCombatColumns& c = TerrainTypeTable[kLand].columns;
  int32_t MoveCombatColumns::*keys[] = {
      &MoveCombatColumns::combatAirAttack,       &MoveCombatColumns::combatAirDefence,
      &MoveCombatColumns::combatAirGroundAttack, &MoveCombatColumns::combatAirGroundDefence,
      &MoveCombatColumns::combatArtilleryAttack, &MoveCombatColumns::combatArtilleryDefence,
      &MoveCombatColumns::combatFootAttack,      &MoveCombatColumns::combatFootDefence,
      &MoveCombatColumns::combatHorseAttack,     &MoveCombatColumns::combatHorseDefence,
      &MoveCombatColumns::combatLightFootAttack, &MoveCombatColumns::combatLightFootDefence,
      &MoveCombatColumns::combatMechAttack,      &MoveCombatColumns::combatMechDefence,
      &MoveCombatColumns::combatMotAttack,       &MoveCombatColumns::combatMotDefence,
      &MoveCombatColumns::combatSeaAttack,       &MoveCombatColumns::combatSeaDefence,
      &MoveCombatColumns::combatSubAttack,       &MoveCombatColumns::combatSubDefence};
  // Key i gets (i + 1) * 10 percent on land and sea alike, so the percentage of a row below points
  // back to one key: 70 is the seventh, combatFootAttack.
  for (int i = 0; i < 20; ++i) {
    c.*keys[i] = (i + 1) * 10;
    TerrainTypeTable[kSea].columns.*keys[i] = (i + 1) * 10;
  }
  // The firing side mostly decides between attack and defence, but not for class 1 firing at
  // aircraft or class 7 firing at a ship: both take the defence key (40 and 180) even from side 1.
  // Ships firing at ships choose the sea or submarine keys by the target's class, and in a land
  // province they get no modifier at all. Class 60 has no key and gets none either.
  struct Row {
    int32_t shooterClass, targetClass, firingSide, terrain, percent;
  } rows[] = {
      {30, 31, 1, kLand, 10},  {30, 31, 0, kLand, 20},  {30, 1, 1, kLand, 30},   {1, 30, 1, kLand, 40},
      {10, 1, 1, kLand, 50},   {10, 1, 0, kLand, 60},   {1, 1, 1, kLand, 70},    {6, 1, 0, kLand, 80},
      {3, 1, 1, kLand, 90},    {3, 1, 0, kLand, 100},   {0, 1, 1, kLand, 110},   {5, 1, 0, kLand, 120},
      {20, 1, 1, kLand, 130},  {24, 1, 0, kLand, 140},  {23, 1, 1, kLand, 150},  {25, 1, 0, kLand, 160},
      {51, 1, 1, kLand, 170},  {7, 51, 1, kLand, 180},  {51, 52, 1, kSea, 170},  {51, 57, 0, kSea, 180},
      {51, 55, 1, kSea, 190},  {51, 56, 0, kSea, 200},  {51, 52, 1, kLand, 0},   {60, 1, 1, kLand, 0},
  };
  for (const Row& r : rows) {
    ProvinceTable[P].terrain = r.terrain;
    Kind(1, r.shooterClass, "Soft");
    Kind(2, r.targetClass, "Soft");
    Stack(P, r.firingSide, 0, 0, 1, 5);
    Stack(P, 1 - r.firingSide, 1, 1, 2, 5);
    // The expected value repeats the float arithmetic and the truncation, because a factor such as
    // 1.7 has no exact float form and a plain integer 170 could be off by one.
    const int32_t expected = static_cast<int32_t>(std::trunc(100.0f * ((r.percent + 100.0f) / 100.0f)));
    EXPECT_EQ(WeightHitValue(100, P, r.firingSide, 0, 1 - r.firingSide, 1), expected)
        << r.shooterClass << " at " << r.targetClass;
  }
}

TEST_F(BattleHits, WeatherBonusOfNationFiveAndRounding) {
  // The bonus goes by the nation of the unit type, not of the stack: the stack belongs to nation 1
  // throughout, and changing the type's nation from 5 to 4 takes the 10 % in weather 3 away.
  Kind(1, 1, "Soft").nation = 5;
  Kind(2, 1, "Soft");
  Stack(P, 1, 0, 1, 1, 5);
  Stack(P, 0, 0, 0, 2, 5);
  ProvinceTable[P].weather = 3;
  EXPECT_EQ(WeightHitValue(100, P, 1, 0, 0, 0), 110);
  UnitTypeTable[1].nation = 4;
  EXPECT_EQ(WeightHitValue(100, P, 1, 0, 0, 0), 100);
  // 0 weighted by a positive modifier is 1, by a negative one -1; 3 at -10 % is 2.
  WeatherTable[3].columns.combatFootAttack = 10;
  EXPECT_EQ(WeightHitValue(0, P, 1, 0, 0, 0), 1);
  WeatherTable[3].columns.combatFootAttack = -10;
  EXPECT_EQ(WeightHitValue(0, P, 1, 0, 0, 0), -1);
  EXPECT_EQ(WeightHitValue(3, P, 1, 0, 0, 0), 2);
  // Between battles (sides -1) the value stays as it is.
  EXPECT_EQ(WeightHitValue(7, P, -1, 0, -1, 0), 7);
}

TEST_F(BattleHits, RollsInChunksOfTwenty) {
  // 25 with 10 shooters: 10 rolls at 20 and 10 at 5, on the one generator.
  SeedRandom(99);
  int32_t expected = 0;
  // A draw hits when it is below the chunk. RandomInteger(25) can also return 25, which makes 26
  // outcomes, so a full chunk hits 20 times in 26 and the rest of 5 hits 5 times in 26. The order
  // of the two loops matters, because all shooters roll for one chunk before the next chunk
  // starts.
  for (int i = 0; i < 10; ++i) expected += RandomInteger(25) < 20;
  for (int i = 0; i < 10; ++i) expected += RandomInteger(25) < 5;
  // The draw that follows the expected rolls. If RollHits drew once more or once less than 20
  // times, its own following draw would differ, and everything later that uses the generator would
  // shift with it.
  const int32_t after = RandomInteger(32767);
  SeedRandom(99);
  EXPECT_EQ(RollHits(P, 10, 25, 5), expected);
  EXPECT_EQ(RandomInteger(32767), after);  // exactly 20 draws
  // The dodge marker cancels all hits, however high the hit value. It is reset here by hand so
  // that the next rolls count again.
  DodgeMarker() = kDodged;
  EXPECT_EQ(RollHits(P, 10, 1000, 5), 0);
  DodgeMarker() = 0;
  // A hit value from broken data is cut to 10,000: 500 chunks, at most 500 hits per shooter.
  EXPECT_LE(RollHits(P, 1, INT_MAX, 5), 500);
  EXPECT_EQ(RollHits(P, 10, 0, 5), 0);
  EXPECT_EQ(RollHits(P, 10, -5, 5), 0);
}

// The seeds are fixed, so the mean is the same in each run. The expected 17.3 hits come from 10
// shooters times (20 + 20 + 5) / 26, and the tolerance of 2 % is about 0.35 hits, far wider than
// the spread of a mean over 10,000 seeds.
TEST_F(BattleHits, MeanHitsFollowTheChunkChances) {
  // 10 shooters at 45: chunks 20, 20, 5; mean = 10 x 45 / 26.
  double total = 0;
  const int kSeeds = 10000;
  for (int seed = 0; seed < kSeeds; ++seed) {
    SeedRandom(seed);
    total += RollHits(P, 10, 45, 5);
  }
  const double expected = 10.0 * 45.0 / 26.0;
  EXPECT_NEAR(total / kSeeds, expected, expected * 0.02);
}

TEST_F(BattleHits, KillsAndLeftOver) {
  // Kills are whole multiples of the divisor and the remainder is left over: 31 hits at 10 kill 3
  // and leave 1. When the count caps the kills, as with 100 hits on 3 units, nothing is left over.
  // A divisor of 0 acts as 1, so 5 hits kill 5. A defender bonus of 30 swallows 25 hits
  // completely, and a kill block of -1 drops both the kills and the remainder.
  struct Row {
    int32_t hits, divisor, count, bonus, block, kills, left;
  } rows[] = {
      {25, 10, 5, 0, 0, 2, 5},  {7, 10, 5, 0, 0, 0, 7},  {25, 40, 5, 30, 0, 0, 0}, {100, 10, 3, 0, 0, 3, 0},
      {0, 10, 5, 0, 0, 0, 0},   {30, 10, 5, 0, -1, 0, 0}, {5, 0, 9, 0, 0, 5, 0},  {31, 10, 5, 0, 0, 3, 1},
  };
  for (const Row& r : rows) {
    OrderExecutionState.defenderBonus = r.bonus;
    KillBlock() = r.block;
    // Starts at -1 so that a path which forgets to write the remainder fails the check, even where
    // 0 is expected.
    int32_t left = -1;
    EXPECT_EQ(ComputeKills(r.hits, r.divisor, r.count, &left), r.kills) << r.hits << "/" << r.divisor;
    EXPECT_EQ(left, r.left) << r.hits << "/" << r.divisor;
  }
}

TEST_F(BattleHits, DamageAccumulatesUntilItKills) {
  Kind(1, 1, "Soft");
  Kind(2, 1, "Soft", 10, 10);
  PlacedStack(P, 1, 0, 1, 1, 3);
  UnitSlot& t = PlacedStack(P, 0, 0, 0, 2, 4);
  // The last three arguments are the hits, the units killed outright and the damage left over.
  // Here nothing is killed outright: 7 stays on the stack, and the next 5 make 12, which takes one
  // unit at durability 10 and leaves 2.
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 7, 0, 7);
  EXPECT_EQ(t.numbers, 4);
  EXPECT_EQ(t.damage, 7);
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 5, 0, 5);
  EXPECT_EQ(t.numbers, 3);
  EXPECT_EQ(t.damage, 2);
  EXPECT_EQ(DefenderLosses(), 1);
  EXPECT_EQ(SelectionState.dialogAmount, 1);
  // A type of durability 0 counts it as 1 instead of dividing by 0.
  UnitTypeTable[2].durability = 0;
  // The 2 carried over plus 1 make 3, and with a durability of 1 that takes all three remaining
  // units.
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 1, 0, 1);
  EXPECT_EQ(t.numbers, 0);
}

TEST_F(BattleHits, DamageReachingTheDurabilityOrAMultipleTakesUnits) {
  // Damage carried over plus the left-over damage of this hit, against a
  // durability of 7: one below a multiple keeps every unit, the multiple
  // itself takes that many units and leaves no damage behind.
  struct Row {
    int32_t carried, leftOver, kills;      // before the hit
    int32_t lostUnits, damageAfter;        // after it
  } rows[] = {
      {0, 6, 0, 0, 6},   {0, 7, 0, 1, 0},   {6, 1, 0, 1, 0},   {3, 3, 0, 0, 6},
      {0, 13, 0, 1, 6},  {0, 14, 0, 2, 0},  {6, 8, 0, 2, 0},   {5, 15, 0, 2, 6},
      {6, 15, 0, 3, 0},  {0, 20, 0, 2, 6},  {0, 7, 1, 2, 0},   {6, 0, 2, 2, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.carried << " carried + " << r.leftOver << " left over, " << r.kills
                                    << " killed");
    // Type and stack are built anew for each row, so no loss carries over. Eight units are more
    // than the largest loss of 3, which keeps the emptied-stack path out of this test.
    Kind(1, 1, "Soft");
    Kind(2, 1, "Soft", 10, 7);
    PlacedStack(P, 1, 0, 1, 1, 3);
    UnitSlot& t = PlacedStack(P, 0, 0, 0, 2, 8);
    t.damage = r.carried;
    ApplyBattleLosses(P, 1, 0, 0, 0, 3, r.leftOver, r.kills, r.leftOver);
    EXPECT_EQ(t.numbers, 8 - r.lostUnits);
    EXPECT_EQ(t.damage, r.damageAfter);
  }
}

TEST_F(BattleHits, KillsAboveTheCountTakeTheStack) {
  Kind(1, 1, "Soft");
  Kind(2, 1, "Soft");
  PlacedStack(P, 1, 0, 1, 1, 3);
  UnitSlot& t = PlacedStack(P, 0, 0, 0, 2, 4);
  // The handle is saved first, because the slot's own field is zeroed when the stack goes.
  const int32_t plate = t.markerObject;
  // The current target points at the stack that is about to vanish. It has to be reset to -1, or
  // the next shot would aim at an empty slot.
  OrderExecutionState.targetSide = 0;
  OrderExecutionState.targetSlot = 0;
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 90, 9, 0);
  EXPECT_EQ(t.numbers, 0);
  EXPECT_EQ(t.markerObject, 0);
  EXPECT_FALSE(ObjectExist(plate));
  EXPECT_EQ(OrderExecutionState.targetSlot, -1);
  // The losses count the 4 units that were there, not the 9 kills asked for.
  EXPECT_EQ(DefenderLosses(), 4);
}

TEST_F(BattleHits, SunkCarrierFreesAircraftAndTransportDrownsTroops) {
  Kind(1, 51, "Ship");
  Kind(2, 50, "Ship", 10, 10, "Ship", "CV");
  Kind(3, 30, "Air", 10, 10, "Air", "Fighter").carrier = 1;
  Kind(4, 51, "Ship", 10, 10, "Ship", "Transport");
  Kind(5, 1, "Soft");
  ProvinceTable[P].terrain = kSea;
  PlacedStack(P, 1, 0, 1, 1, 3);
  UnitSlot& cv = PlacedStack(P, 0, 0, 0, 2, 1);
  cv.loadUsed = 2;
  UnitSlot& air = PlacedStack(P, 0, 1, 0, 3, 2);
  // carriedBy holds the slot of the carrying ship on the same side, so slot 0 is a real carrier
  // and -1 means carried by nobody.
  air.carriedBy = 0;
  UnitSlot& tsp = PlacedStack(P, 0, 2, 0, 4, 1);
  tsp.loadUsed = 3;
  UnitSlot& troops = PlacedStack(P, 0, 3, 0, 5, 3);
  troops.carriedBy = 2;
  const int32_t troopModel = troops.unitObject;
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 10, 1, 0);
  // The aircraft outlive their carrier with full numbers and merely lose the link to it, whereas
  // the troops below go down with their transport, plate and model included.
  EXPECT_EQ(air.carriedBy, -1);
  EXPECT_EQ(air.numbers, 2);
  ApplyBattleLosses(P, 1, 0, 0, 2, 3, 10, 1, 0);
  EXPECT_EQ(troops.numbers, 0);
  EXPECT_EQ(troops.markerObject, 0);
  EXPECT_FALSE(ObjectExist(troopModel));
}

// Three ships of capacity 4 carry 12; after one loss there is room for 8, so 4 must go. Cargo is
// cut from the highest slot downwards, which is why slots 4 and 9 have different weights: the
// other order would give other numbers.
TEST_F(BattleHits, TransportLosingUnitsDropsCargoLastSlotsFirst) {
  Kind(1, 51, "Ship");
  Kind(4, 51, "Ship", 10, 10, "Ship", "Transport").tspCapacity = 4;
  Kind(5, 1, "Soft").tspWeight = 2;
  Kind(6, 1, "Soft").tspWeight = 3;
  PlacedStack(P, 1, 0, 1, 1, 3);
  UnitSlot& tsp = PlacedStack(P, 0, 0, 0, 4, 3);
  tsp.loadUsed = 12;
  UnitSlot& a = PlacedStack(P, 0, 4, 0, 5, 3);  // 6 load
  a.carriedBy = 0;
  UnitSlot& b = PlacedStack(P, 0, 9, 0, 6, 2);  // 6 load
  b.carriedBy = 0;
  // One transport lost: overflow 4; slot 9 loses trunc(4/3)=1 (overflow 1), slot 4 loses at least 1.
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 10, 1, 0);
  EXPECT_EQ(tsp.numbers, 2);
  EXPECT_EQ(b.numbers, 1);
  // The remaining overflow of 1 is less than one unit's weight of 2, yet a whole unit goes. The
  // cargo left weighs 1 x 3 + 2 x 2 = 7 and fits into 8.
  EXPECT_EQ(a.numbers, 2);
  EXPECT_EQ(tsp.loadUsed, 12);
}

TEST_F(BattleHits, MinorNationsCountsAndTheHitReport) {
  Kind(1, 1, "Soft");
  Kind(2, 1, "Soft");
  // The fixture puts all nations under player control, and between two such nations no hit is
  // reported, so the attacker is handed to the computer here.
  NationTable[1].playerControl = 0;
  NationAdminTable[1].weightSet = 7;
  OrderExecutionState.defenderNation = 20;
  PlacedStack(P, 1, 0, 1, 1, 3);
  UnitSlot& t = PlacedStack(P, 0, 0, 20, 2, 4);
  UnitTypeTable[2].nationCount[1] = 9;
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 20, 2, 0);
  EXPECT_EQ(t.numbers, 2);
  EXPECT_EQ(UnitTypeTable[2].nationCount[1], 9);  // a minor's loss touches no major's count
  ASSERT_EQ(hitReports.size(), 1u);
  // The 7 is the attacker's weightSet and the 20 the defending nation.
  EXPECT_EQ(hitReports[0], (std::vector<int32_t>{1, 1, 7, 1, 2, 20, -1, 2}));
  // Never on a network client, nor for two human nations.
  NetworkGame = 1;
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 10, 1, 0);
  NetworkGame = 0;
  NationTable[1].playerControl = 1;
  ApplyBattleLosses(P, 1, 0, 0, 0, 3, 10, 1, 0);
  EXPECT_EQ(hitReports.size(), 1u);
}

TEST_F(BattleHits, PeerLossesAreChecked) {
  Kind(1, 1, "Soft");
  Kind(2, 1, "Soft");
  PlacedStack(P, 1, 0, 1, 1, 3);
  UnitSlot& t = PlacedStack(P, 0, 0, 0, 2, 4);
  // Each refused call has one bad value: target slot 16, hits that are not a number, target side
  // 2, and a kill count of a billion. A refusal must come before anything is written, which the
  // unchanged 4 units show; the same call with good values then takes one.
  EXPECT_FALSE(ApplyBattleLossesFromPeer(P, 1, 0, 0, 16, 1, 10, 1, 0));
  EXPECT_FALSE(ApplyBattleLossesFromPeer(P, 1, 0, 0, 0, 1, NAN, 1, 0));
  EXPECT_FALSE(ApplyBattleLossesFromPeer(P, 1, 0, 2, 0, 1, 10, 1, 0));
  EXPECT_FALSE(ApplyBattleLossesFromPeer(P, 1, 0, 0, 0, 1, 10, 1e9f, 0));
  EXPECT_EQ(t.numbers, 4);
  EXPECT_TRUE(ApplyBattleLossesFromPeer(P, 1, 0, 0, 0, 1, 10, 1, 0));
  EXPECT_EQ(t.numbers, 3);
}

TEST_F(BattleHits, CarrierBasedAircraft) {
  Kind(2, 50, "Ship", 10, 10, "Ship", "CV");
  Kind(3, 30, "Air", 10, 10, "Air", "Fighter").carrier = 1;
  Kind(4, 30, "Air", 10, 10, "Air", "Fighter");
  Stack(P, 0, 0, 0, 2, 1);
  Stack(P, 0, 1, 0, 3, 2).carriedBy = 0;
  Stack(P, 0, 2, 0, 4, 2).carriedBy = 0;
  // This aircraft type may use carriers, but the slot it names holds no CV.
  Stack(P, 0, 3, 0, 3, 2).carriedBy = 5;
  EXPECT_TRUE(IsCarrierBased(P, 0, 1));
  EXPECT_FALSE(IsCarrierBased(P, 0, 2));
  EXPECT_FALSE(IsCarrierBased(P, 0, 3));
  // The type and the link still fit, so only the nation can make the answer change.
  UnitSlotTable[P][0][0].nation = 2;  // a CV of another nation of the side
  EXPECT_FALSE(IsCarrierBased(P, 0, 1));
}

TEST_F(BattleHits, FireAndHitSounds) {
  Kind(1, 1, "Soft", 10, 10, "Foot", "Infantry");
  Kind(2, 20, "Hard", 10, 10, "Mech", "Tank");
  PlayFireEffect(77, 1, 2, 1);
  // Ten shooters instead of one raise the volume from 10 to 31. The recorded entries hold object,
  // sound, loop and volume in that order, so index 3 is the volume.
  PlayFireEffect(77, 1, 2, 10);
  ASSERT_EQ(sounds.size(), 2u);
  EXPECT_EQ(sounds[0], (std::vector<int32_t>{77, 29, 0, 10}));
  EXPECT_EQ(sounds[1][3], 31);
  sounds.clear();
  // Infantry keeping units: the hit sound at strength 50, not the kill sound.
  PlayHitEffect(78, 2, 1, 3, 2, 1);
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0], (std::vector<int32_t>{78, 36, 0, 10}));
  EXPECT_EQ(smokes.back(), (std::vector<int32_t>{78, 68, 50}));
  // With the same numbers a tank gives its kill sound 37 instead of its hit sound 39, at twice the
  // volume and twice the smoke strength of the infantry case.
  PlayHitEffect(79, 1, 2, 3, 2, 1);
  EXPECT_EQ(sounds.back(), (std::vector<int32_t>{79, 37, 0, 20}));
  EXPECT_EQ(smokes.back()[2], 100);
  const size_t before = sounds.size();
  // With the last two arguments 0, no sound is played.
  PlayHitEffect(80, 1, 2, 3, 0, 0);
  EXPECT_EQ(sounds.size(), before);
}

// The function takes unit classes, not type rows, so no tables or fixture are needed. Classes 6, 7
// and 8 have sounds of their own, while 0, 9, -1 and 60 fall back to 29. For classes 20, 30 and 40
// the target matters too: 20 gives 31 against class 1 but 35 against class 20.
TEST(BattleSoundTables, Defaults) {
  struct Row {
    int32_t s, t, sound;
  } fire[] = {{6, 1, 31}, {7, 1, 30},  {8, 1, 34},  {0, 1, 29},  {9, 1, 29},  {-1, 1, 29}, {60, 1, 29},
              {10, 1, 34}, {20, 1, 31}, {20, 35, 31}, {20, 20, 35}, {30, 31, 31}, {30, 1, 33}, {40, 30, 31},
              {40, 1, 32}, {55, 1, 34}};
  for (const Row& r : fire) EXPECT_EQ(DefaultFireSound(r.s, r.t), r.sound) << r.s << "," << r.t;
}

TEST_F(BattleHits, DefaultHitAndKillSounds) {
  // Types 10+ get the class of their row number for the table.
  const int32_t classes[] = {1, 10, 20, 30, 40, 55, 60, 35};
  for (int32_t i = 0; i < 8; ++i) Kind(20 + i, classes[i], "Soft");
  // The sound functions take type rows, while the table below is written in classes; this finds
  // the row for a class.
  auto type = [&](int32_t unitClass) {
    for (int32_t i = 0; i < 8; ++i)
      if (classes[i] == unitClass) return 20 + i;
    return -1;
  };
  // Both classes count. A target of class 1 gives kill sound 41, except when shot by class 10 or
  // 40, where it is 37 as for the other targets.
  struct Row {
    int32_t target, shooter, hit, kill;
  } rows[] = {{1, 20, 36, 41}, {1, 1, 36, 41},  {1, 10, 38, 37},  {40, 10, 38, 37}, {30, 40, 39, 37},
              {1, 40, 37, 37}, {55, 55, 38, 37}, {20, 1, 39, 37},  {1, 60, 36, 41},  {1, 35, 36, 41}};
  for (const Row& r : rows) {
    EXPECT_EQ(HitSoundFor(type(r.target), type(r.shooter)), r.hit) << r.target << " by " << r.shooter;
    EXPECT_EQ(KillSoundFor(type(r.target), type(r.shooter)), r.kill) << r.target << " by " << r.shooter;
  }
  // A model's own sounds come first.
  UnitTypeTable[20].model = 3;
  ModelTable[3].soundHit = 90;
  ModelTable[3].soundKilled = 91;
  EXPECT_EQ(HitSoundFor(20, 22), 90);
  EXPECT_EQ(KillSoundFor(20, 22), 91);
}

}  // namespace
}  // namespace unittest
