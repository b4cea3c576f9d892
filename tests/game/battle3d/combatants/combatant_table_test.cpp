// The combatant record: reset, the values a new combatant gets, rows, sounds
// and the removal with its morale test.
#include <limits>

#include "combatant_fixture.h"
#include "engine/commands/memblock.h"
#include "engine/commands/particles.h"
#include "engine/commands/sound.h"

namespace combtest {
namespace {

using Table = CombatantTest;

// Fills record 5 with values that differ from the reset values, calls ResetCombatant once, then
// checks two groups: fields that must take their reset value, and fields that must come through
// untouched. A field moved from one group to the other changes what a reused row carries over into
// its next combatant, so both halves matter.
TEST_F(Table, ResetWritesTheResetValuesAndKeepsTheKeptFields) {
  cb::CombatantRecord& c = cb::CombatantTable[5];
  c.unitNation = 9;
  c.damageToReport = 7;
  c.lookUpLimit = 270;
  c.speed = 1.5f;
  c.running = 1;
  c.stamina = 12;
  c.climbCountdown = 3;
  c.evadeDirection = -1.0f;
  c.object = 1005;
  c.state = cb::kDead;
  c.impacts[2] = {60, 4, 9};
  c.goalX = 10.0f;
  // Zero here because the reset value is 1; the 1 expected below can then come from nothing but
  // the reset.
  c.reloadCountdown = 0;
  cb::ResetCombatant(5);
  EXPECT_EQ(c.object, 0);
  EXPECT_EQ(c.state, cb::kStand);
  EXPECT_EQ(c.nation, -1);
  EXPECT_EQ(c.targetIndex, -1);
  EXPECT_EQ(c.pathSlot, -1);
  // The path slot and step, like the nation and target, use -1 for none, since 0 is a valid index.
  // The object uses 0 for none.
  EXPECT_EQ(c.pathStep, -1);
  EXPECT_EQ(c.reloadCountdown, 1);
  EXPECT_EQ(c.goalX, cb::kParked);
  EXPECT_EQ(c.impacts[2].emitter, 0);
  EXPECT_EQ(c.impacts[2].countdown, 0);
  // Kept.
  EXPECT_EQ(c.unitNation, 9);
  EXPECT_EQ(c.damageToReport, 7);
  EXPECT_EQ(c.lookUpLimit, 270);
  EXPECT_EQ(c.speed, 1.5f);
  EXPECT_EQ(c.running, 1);
  EXPECT_EQ(c.stamina, 12);
  EXPECT_EQ(c.climbCountdown, 3);
  EXPECT_EQ(c.evadeDirection, -1.0f);
}

// Each case rewrites unit type 3, builds record 0 from it through InitCombatantRecord, and works
// the same values out again here from the type, the terrain and the weapon profile. The hit values
// are written back to the unit type, not to the record, which is why the reference t is kept for
// the checks at the end.
TEST_F(Table, ANewCombatantsSpeedHealthAmmunitionAndHitValues) {
  struct Case {
    const char* what;
    int32_t unitClass, movement, kmh, terrain;
    float cost;  // the province's terrain time for the movement kind
    int32_t durability;
  };
  const Case cases[] = {
      {"infantry on open ground", 1, 0, 36, 1, 0.0f, 10},
      {"infantry in the hills", 1, 0, 36, 1, 2.0f, 10},
      {"motorised off the roads", 20, 3, 72, 1, 0.0f, 12},
      {"motorised on terrain 7", 20, 3, 72, 7, 0.0f, 12},
      {"mechanised with a cost", 21, 4, 40, 2, 1.0f, 30},
      {"a class without a weapon", 24, 4, 40, 2, 0.0f, 5},
  };
  // Types 40 and 41 are the soft and the hard target. They stand on side 0 in slots 2 and 5, the
  // same slots and types handed to GetHitValue further down, so the expected values are taken
  // against the stacks that the record's setup finds.
  Type(40, 1, 0, "Soft");
  Type(41, 21, 4, "Hard");
  Stack(0, 2, kDefender, 40, 3);
  Stack(0, 5, kDefender, 41, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gd::UnitTypeRecord& t = Type(3, c.unitClass, c.movement);
    t.speed = c.kmh;
    t.durability = c.durability;
    gd::ProvinceTable[kProvince].terrain = c.terrain;
    // All three movement columns get the same cost, so a case needs one number whichever column
    // its movement kind reads.
    gd::TerrainTypeTable[c.terrain].columns.timeFoot = c.cost;
    gd::TerrainTypeTable[c.terrain].columns.timeMot = c.cost;
    gd::TerrainTypeTable[c.terrain].columns.timeMech = c.cost;
    Stack(1, 4, kAttacker, 3, 5);
    // The object number is the same in each case, so the previous box has to go before a new one
    // is made under it.
    DeleteObjects(kFirstUnit, kFirstUnit);
    MakeObjectBox(kFirstUnit, 1.0f, 2.0f, 1.0f);
    cb::InitCombatantRecord(kProvince, 1, 4, 0, kAttacker, 3, kFirstUnit, 0, 0, -1);
    const cb::CombatantRecord& r = cb::CombatantTable[0];

    // Kilometres an hour become a distance per frame: 36 gives 36 x 1000 / 32 / 3600 x 0.5 =
    // 0.15625. A terrain cost of 2 then multiplies by (25 x 2 + 100) / 100 = 1.5, which makes
    // 0.234375, so a higher cost raises this speed.
    float speed = static_cast<float>(c.kmh) * 1000.0f / 32.0f / 3600.0f * 0.5f;
    // Movement kind 3 runs at half speed except on terrain 7: 72 km/h gives 0.3125 there and
    // 0.15625 on terrain 1.
    if (c.movement == 3 && c.terrain != 7) speed *= 0.5f;
    speed = speed * (25.0f * c.cost + 100.0f) / 100.0f;
    EXPECT_NEAR(r.speed, speed, 1e-6f);
    // The product is cut to a whole number before 1 is added, so health starts at 1 or more even
    // when the product is below one.
    EXPECT_EQ(r.health, static_cast<int32_t>(10.0f * c.durability * ObjectSizeEx(kFirstUnit, 1)) + 1);
    const gd::WeaponProfile p = gd::LoadWeaponProfile(c.unitClass);
    // Ammunition counts single rounds over all magazines: infantry has 6 x 5 = 30. Class 24 has an
    // empty profile and so gets 0 rounds, 0 reload frames and 0 range.
    EXPECT_EQ(r.ammunition, p.roundsPerMagazine * p.magazines);
    EXPECT_EQ(r.reloadFrames, p.reloadFrames);
    EXPECT_EQ(r.range, p.range);
    EXPECT_EQ(r.stamina, 960);
    EXPECT_EQ(r.active, 1);
    EXPECT_EQ(r.unitNation, kAttacker);
    EXPECT_EQ(t.firstPersonData.explosive, p.explosive);

    // F from the profile against the fixture's means (100 frames, root 8, spread 0.5).
    const float rootRounds = std::sqrt(static_cast<float>(p.roundsPerMagazine * p.magazines));
    // Infantry gives 5 x (160 / 100) x (8 / sqrt(30)) x (0.2 / 0.5), about 4.67. Class 24 has no
    // rounds, so its root is 0 and the factor is set to 0 without dividing by it.
    const float f = rootRounds == 0.0f ? 0.0f
                                       : 5.0f * (static_cast<float>(p.reloadFrames) / 100.0f) * (8.0f / rootRounds) *
                                             (p.spread / 0.5f);
    // Set after the record is made and read again after both GetHitValue calls, which must leave
    // the firing side and slot as they found them.
    gd::OrderExecutionState.firingSide = 0;
    gd::OrderExecutionState.firingSlot = 1;
    const int32_t soft = game::units::GetHitValue(kProvince, 1, 4, 3, 0, 2, 40, 1);
    const int32_t hard = game::units::GetHitValue(kProvince, 1, 4, 3, 0, 5, 41, 1);
    // The 1 is added before the cut, so a weapon factor of 0 still leaves a soft and a hard hit
    // value of 1. The air value differs: with no air stack opposite it stays 0.
    EXPECT_EQ(t.firstPersonData.softHit, static_cast<int32_t>(std::trunc(soft * f + 1.0f)));
    EXPECT_EQ(t.firstPersonData.hardHit, static_cast<int32_t>(std::trunc(hard * f + 1.0f)));
    EXPECT_EQ(t.firstPersonData.airHit, 0) << "no air stack on the other side";
    EXPECT_EQ(gd::OrderExecutionState.firingSide, 0);
    EXPECT_EQ(gd::OrderExecutionState.firingSlot, 1);
  }
}

// WeaponFactor divides by the root of the profile's own rounds and by the means for reload and
// spread, and each of these can be 0. Comparing with 0.0f also rules out a NaN, because a NaN
// equals nothing.
TEST_F(Table, TheWeaponFactorIsZeroForAZeroDivisorNeverANaN) {
  const gd::WeaponProfile none{};
  const gd::WeaponProfile rifle = gd::LoadWeaponProfile(1);
  EXPECT_EQ(cb::WeaponFactor(none, {100.0f, 8.0f, 0.5f}), 0.0f);
  EXPECT_EQ(cb::WeaponFactor(rifle, {0.0f, 0.0f, 0.0f}), 0.0f);
  EXPECT_EQ(cb::WeaponFactor(rifle, {100.0f, 8.0f, 0.0f}), 0.0f);
  // With the rifle's own values as the means (160 frames, the root of 6 x 5, spread 0.2) each
  // ratio is 1, so the plain factor of 5 is left.
  EXPECT_NEAR(cb::WeaponFactor(rifle, {160.0f, std::sqrt(30.0f), 0.2f}), 5.0f, 1e-5f);
}

// The five numbers of a case are the movement, fire, hit, spare and death sources, in the order
// checked below. Classes 30 and 41 share a movement kind and a target kind yet differ in movement
// 19 with fire 33 and 32, so the fire sound follows the class. A soft target changes the hit and
// death sounds to 36 and 41.
TEST_F(Table, SoundSourcesByMovementClassAndTargetKind) {
  struct Case {
    int32_t unitClass, movement;
    const char* target;
    cb::CombatantSoundSources s;
  };
  const Case cases[] = {
      {1, 0, "Soft", {13, 40, 36, 37, 41}},  {10, 3, "Hard", {16, 34, 39, 37, 37}},
      {21, 4, "Hard", {17, 35, 39, 37, 37}}, {30, 5, "Air", {19, 33, 39, 37, 37}},
      {41, 5, "Air", {19, 32, 39, 37, 37}},  {3, 1, "Soft", {0, 40, 36, 37, 41}},  // "Horse": no movement sound
      {55, 6, "Sub", {27, 0, 0, 37, 37}},    {52, 2, "Ship", {26, 0, 0, 37, 37}},  // other kinds keep the fire sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitClass);
    Type(3, c.unitClass, c.movement, c.target);
    const cb::CombatantSoundSources s = cb::CombatantSoundSourcesFor(3);
    EXPECT_EQ(s.movement, c.s.movement);
    EXPECT_EQ(s.fire, c.s.fire);
    EXPECT_EQ(s.hit, c.s.hit);
    EXPECT_EQ(s.spare, c.s.spare);
    EXPECT_EQ(s.death, c.s.death);
  }
  // Looking up sources makes no clones, so the first clone number is still free after all the
  // cases.
  EXPECT_EQ(cb::FindFreeSoundNumber(), 100);
}

// A short silent sound as a block: format 1, one channel, 22,050 Hz, 16 bits.
void MakeSound(int32_t sound) {
  // 28 bytes hold the seven header values of four bytes each; the other 200 are the samples, 100
  // of them at 16 bits.
  MakeMemblock(1, 28 + 200);
  // The fourth and fifth values follow from the others: 2 bytes a sample for one channel, and
  // 22,050 x 2 = 44,100 bytes a second.
  const int32_t header[7] = {1, 1, 22050, 44100, 2, 16, 0};
  for (int32_t i = 0; i < 7; ++i) WriteMemblockDword(1, 4 * i, header[i]);
  MemblockToSound(1, sound);
  // Freed at once so that the next call can use memblock 1 again.
  DeleteMemblock(1);
}

// Just two of the five source sounds of class 1 exist here. A missing source leaves its field at 0
// and uses up no number, which is why fire and spare get the neighbouring numbers 100 and 101.
TEST_F(Table, SoundClonesTakeNumbersFromOneHundredAndNoneWhenAllAreTaken) {
  MakeSound(40);  // a rifle's shot
  MakeSound(37);  // the spare sound
  ASSERT_TRUE(SoundExists(40));
  gd::GameSettings.soundVolume = 60;
  Type(3, 1);
  Stack(0, 3, kDefender, 3, 5);
  const int32_t a = cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, -1, 0, 10, 0, 10);
  ASSERT_GE(a, 0);
  const cb::CombatantRecord& r = cb::CombatantTable[a];
  EXPECT_EQ(r.fireSound, 100);
  EXPECT_EQ(r.spareSound, 101);
  EXPECT_EQ(r.movementSound, 0) << "no source sound 13";
  EXPECT_EQ(r.deathSound, 0);
  // Every number up to 999 taken: the clones are not made rather than shared.
  for (int32_t n = 102; n <= 999; ++n) CloneSound(n, 40);
  EXPECT_EQ(cb::FindFreeSoundNumber(), cb::kNoFreeSound);
  const int32_t b = cb::SpawnCombatant(kDefender, kProvince, 0, 3, 0, -1, -1, 0, 20, 0, 10);
  ASSERT_GE(b, 0);
  // The spawn itself still succeeds when the numbers run out; the combatant is merely silent.
  EXPECT_EQ(cb::CombatantTable[b].fireSound, 0);
  EXPECT_EQ(cb::CombatantTable[b].spareSound, 0);
  // Removing the first frees its numbers.
  cb::RemoveCombatant(a);
  EXPECT_FALSE(SoundExists(100));
  EXPECT_EQ(cb::FindFreeSoundNumber(), 100);
  for (int32_t n = 40; n <= 999; ++n)
    if (SoundExists(n)) DeleteSound(n);
}

// Outside a network game the first row without an object is taken. In a network game a row also
// has to carry the platform id of the nation's player, and id 0 stands for rows reserved for
// nobody.
TEST_F(Table, FreeRowsAndTheRowsReservedForANetworkPlayer) {
  cb::CombatantTable[0].object = 1000;
  EXPECT_EQ(cb::FindFreeCombatantIndex(kAttacker), 1);
  gd::NetworkGame = 1;
  cb::CombatantTable[1].ownerPlayerId = 55;
  cb::CombatantTable[2].ownerPlayerId = 77;
  // The installed hooks are copied, one is replaced and the set is put back, so the fixture's
  // other hooks stay in force.
  cb::CombatantHooks h = cb::Hooks();
  h.playerPlatformId = [](int32_t nation) { return nation == 3 ? 77 : 0; };
  cb::SetCombatantHooks(h);
  // Nation 3 maps to id 77, so row 1, empty but held for 55, is passed over and row 2 fits.
  EXPECT_EQ(cb::FindFreeCombatantIndex(3), 2);
  EXPECT_EQ(cb::FindFreeCombatantIndex(2), 3) << "a nation without a player takes the unreserved rows";
  // A minor nation has no player row: it counts as platform id 0.
  EXPECT_EQ(cb::FindFreeCombatantIndex(13), 3);
  cb::LastCombatantIndex = 2;
  // With the last index at 2, row 3 is out of reach, and the rows up to it are occupied or held
  // for other players. The answer is -1, which a caller must check before using it as an index.
  EXPECT_EQ(cb::FindFreeCombatantIndex(2), -1);
}

// RemoveCombatant clears the row, deletes what belongs to it, and during a running battle counts
// the loss and tests whether the side breaks. The two removals of attackers show that the count
// stops once the battle is decided.
TEST_F(Table, RemovingDeletesTheObjectEmittersAndCountsOneMoraleBreakOnly) {
  Type(3, 1);
  Stack(1, 0, kAttacker, 3, 10);
  Point(2, kAttacker);
  const int32_t a = cb::SpawnCombatant(kAttacker, kProvince, 1, 0, 0, -1, -1, 0, 0, 0, 0);
  const int32_t b = cb::SpawnCombatant(kAttacker, kProvince, 1, 0, 0, -1, -1, 0, 0, 0, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Saved now because the removal clears the record, and the number is needed afterwards to ask
  // for the emitter.
  const int32_t smoke = cb::CombatantTable[a].smokeEmitter;
  ASSERT_TRUE(ParticlesExist(smoke));
  cb::BattleView.battleModeActive = 1;
  // No starting strength: the first loss breaks the attacker.
  game::units::AttackerUnitCount() = 0;
  cb::RemoveCombatant(a);
  EXPECT_FALSE(ObjectExist(kFirstUnit + a));
  EXPECT_FALSE(ParticlesExist(smoke));
  EXPECT_EQ(cb::CombatantTable[a].object, 0);
  EXPECT_EQ(cb::CombatantTable[a].health, 0);
  EXPECT_EQ(cb::BattleView.battleEndRequested, 1);
  EXPECT_EQ(gd::OrderExecutionState.battleResult, 1);
  EXPECT_EQ(game::units::AttackerLosses(), 1);
  cb::RemoveCombatant(b);
  EXPECT_EQ(game::units::AttackerLosses(), 1) << "the decided battle tests no more";

  // A strong side does not break at one loss, and outside the battle nothing is counted.
  cb::BattleView.battleEndRequested = 0;
  // Both the end request and the result are put back to undecided, or the next removal would not
  // be counted, as the one before it was not.
  gd::OrderExecutionState.battleResult = -1;
  game::units::DefenderUnitCount() = 100;
  // Row 9 has no object; its side alone decides that the loss goes to the defender. One loss out
  // of 100 is too few to break him.
  cb::CombatantTable[9].side = 0;
  cb::RemoveCombatant(9);
  EXPECT_EQ(game::units::DefenderLosses(), 1);
  EXPECT_EQ(cb::BattleView.battleEndRequested, 0);
  cb::BattleView.battleModeActive = 0;
  cb::RemoveCombatant(9);
  EXPECT_EQ(game::units::DefenderLosses(), 1);
}

// Every combatant takes a smoke and a blood number, then one number for each impact effect. The
// five spawns therefore use 2, 4, 5, 3 and 3 numbers from 50 on.
TEST_F(Table, EmittersCountFromFiftyAndShellsGetImpactEffects) {
  struct Case {
    int32_t unitClass;
    int32_t impacts;  // 96 / reload + 1, within 1..3
  };
  // Class 12 reloads in 64 frames: 96 / 64 + 1 = 2. Class 15 with 20 frames gives 5, held to 3,
  // and class 22 with 384 gives 0 + 1 = 1. Class 1 fires no explosive shells and gets none.
  const Case cases[] = {{1, 0}, {12, 2}, {15, 3}, {22, 1}, {10, 1}};
  Point(0, kAttacker);
  Point(2, kAttacker);
  int32_t before = 50;  // the battle's first emitter number
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unitClass);
    Type(3, c.unitClass, c.unitClass < 10 ? 0 : 4);
    Stack(1, 0, kAttacker, 3, 1);
    ASSERT_EQ(cb::BattleEmitterCounter, before);
    const int32_t i = cb::SpawnCombatant(kAttacker, kProvince, 1, 0, 0, -1, -1, 0, 0, 0, 0);
    ASSERT_GE(i, 0);
    const cb::CombatantRecord& r = cb::CombatantTable[i];
    EXPECT_EQ(r.smokeEmitter, before);
    EXPECT_EQ(r.bloodEmitter, before + 1);
    EXPECT_EQ(cb::BattleEmitterCounter, before + 2 + c.impacts);
    for (int32_t k = 0; k < 3; ++k) {
      // The effects fill the array from the front without gaps, and the unused places hold 0.
      EXPECT_EQ(r.impacts[k].emitter > 0, k < c.impacts) << k;
      if (k < c.impacts) {
        EXPECT_TRUE(ParticlesExist(r.impacts[k].emitter));
      }
    }
    cb::RemoveCombatant(i);
    before = cb::BattleEmitterCounter;
  }
  // The call hands out the current number first and then moves the counter on.
  const int32_t next = cb::NextBattleEmitterNumber();
  EXPECT_EQ(next, before);
  EXPECT_EQ(cb::BattleEmitterCounter, next + 1);
}

}  // namespace
}  // namespace combtest
