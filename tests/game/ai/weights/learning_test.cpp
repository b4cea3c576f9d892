// What a computer nation's set learns from battles, events, purchases and hits.
#include <algorithm>
#include <array>
#include <vector>

#include "engine/commands/core.h"
#include "game/ai/learning.h"
#include "weights_fixture.h"

namespace weightstest {
namespace {

using namespace game::ai;

constexpr int32_t kAttacker = 1;
constexpr int32_t kDefender = 2;
constexpr int32_t kProv = 5;
constexpr int32_t kTankType = 3;  // fought on the attacking side
constexpr int32_t kGunType = 4;   // fought on the defending side

// Both nations are computer-run, as the base reset leaves them, and share set number 8, so their
// learning lands in row 8 of their own tables. Tests that loop over cases call SetUp again,
// because the counters add up from one battle to the next.
class BattleLearningTest : public WeightsTest {
 protected:
  void SetUp() override {
    WeightsTest::SetUp();
    for (int32_t n : {kAttacker, kDefender}) {
      NationAdminTable[n].weightSet = 8;
      FitnessTable[n][8][0] = 5000;
      FitnessTable[n][8][7] = 50;
      AINationLearnedValue[n] = 500;
      // Only ratings 0 to 7 start at 500. Slots 8 to 11 stay at zero from the base reset, so a
      // nonzero value there shows that points were added.
      for (int t : {kTankType, kGunType})
        for (int k = 0; k < 8; ++k) UnitTypeRatingTable[n][t][k] = 500;
    }
    UnitTypeTable[kTankType].battleStats[0] = 6;
    UnitTypeTable[kGunType].battleStats[1] = 3;
  }
  // A battle in which each nation values both sides alike.
  void Battle(int32_t kind, int32_t a, int32_t dd, int32_t la, int32_t ld, int32_t beaten) {
    // Each strength and loss figure is passed twice, once for each nation's own estimate. With
    // beaten at 0 the attacker wins the province, and with 1 the defender holds it.
    UpdateFitnessAfterBattle(kind, kProv, kAttacker, kDefender, a, a, dd, dd, la, la, ld, ld, beaten);
  }
  int32_t Points(int32_t n, int32_t t, int32_t k) const { return UnitTypeRatingTable[n][t][k]; }
  // Win or loss points of the nation's fighting type moved: its ratings were told.
  bool Rated(int32_t n) const {
    // Each nation is judged by the type it fought with. Slot 8 holds win points and slot 10 loss
    // points, so either one being nonzero is enough.
    const int32_t t = n == kAttacker ? kTankType : kGunType;
    return Points(n, t, 8) != 0 || Points(n, t, 10) != 0;
  }
};

TEST_F(BattleLearningTest, OutcomeLearningOnlyOutsideFivePercent) {
  struct Case {
    int32_t attack, defence;
    bool learns;
  };
  // The limits themselves do not learn: 95/100 and 105/100 are exactly five percent off, while
  // 949/1000 and 1051/1000 lie just beyond. Two zero strengths count as equal, but a single zero
  // is a clear difference.
  const Case cases[] = {{100, 100, false}, {95, 100, false},  {105, 100, false}, {949, 1000, true},
                        {1051, 1000, true}, {0, 0, false},    {10, 0, true},     {0, 10, true}};
  for (const Case& c : cases) {
    SetUp();
    // Equal losses of 50 keep the loss rule quiet, so a change in the ratings can only come from
    // the strengths.
    Battle(1, c.attack, c.defence, 50, 50, 0);
    EXPECT_EQ(Rated(kAttacker), c.learns) << c.attack << "/" << c.defence;
    EXPECT_EQ(Rated(kDefender), c.learns) << c.attack << "/" << c.defence;
    // Counters and the attacker's aggressiveness move in every case.
    EXPECT_EQ(LearningWeightTable[kAttacker][8][1], 1);
    // Within a group of four counters the order is won, stronger, lost, weaker. For land that is 1
    // to 4, so the beaten defender counts in 3.
    EXPECT_EQ(LearningWeightTable[kDefender][8][3], 1);
    EXPECT_EQ(AIProvinceWeightTable[kAttacker][kProv][2], 1);
    EXPECT_EQ(AIProvinceWeightTable[kDefender][kProv][3], 1);
    // Winning an attack adds one to aggressiveness even when the strengths are too close to learn
    // from. The defender's value stays at 50.
    EXPECT_EQ(FitnessTable[kAttacker][8][7], 51);
    EXPECT_EQ(FitnessTable[kDefender][8][7], 50);
    if (!c.learns) {
      EXPECT_EQ(FitnessTable[kAttacker][8][0], 5000);
      EXPECT_EQ(AINationLearnedValue[kAttacker], 500);
    }
  }
}

TEST_F(BattleLearningTest, OutcomeDirectionAndFitness) {
  // The stronger attacker wins: its types are raised (win 2), the defender's lowered (loss 1).
  Battle(1, 200, 100, 50, 50, 0);
  EXPECT_EQ(Points(kAttacker, kTankType, 8), 2);
  EXPECT_EQ(Points(kDefender, kGunType, 10), 1);
  // The steps are random and may be zero, so the checks fix only direction and range. The learned
  // value moves against fitness: the winner's may fall and the loser's may rise.
  EXPECT_GE(FitnessTable[kAttacker][8][0], 5000);
  EXPECT_LE(FitnessTable[kAttacker][8][0], 5010);
  EXPECT_LE(AINationLearnedValue[kAttacker], 500);
  EXPECT_LE(FitnessTable[kDefender][8][0], 5000);
  EXPECT_GE(AINationLearnedValue[kDefender], 500);
  // The weaker defender holds: its types raised, the attacker's lowered.
  SetUp();
  Battle(1, 200, 100, 50, 50, 1);
  EXPECT_EQ(Points(kAttacker, kTankType, 10), 1);
  EXPECT_EQ(Points(kDefender, kGunType, 8), 2);
  // A failed attack takes one from aggressiveness, 50 to 49, even though the attacker was the
  // stronger side.
  EXPECT_EQ(FitnessTable[kAttacker][8][7], 49);
  EXPECT_EQ(LearningWeightTable[kAttacker][8][3], 1);  // land lost
  EXPECT_EQ(LearningWeightTable[kAttacker][8][2], 1);  // stronger
  EXPECT_EQ(LearningWeightTable[kDefender][8][1], 1);  // won
  EXPECT_EQ(LearningWeightTable[kDefender][8][4], 1);  // weaker
}

TEST_F(BattleLearningTest, CountersByKind) {
  struct Case {
    int32_t kind, group, provinceCounter;
  };
  // The counter groups do not follow the order of the kinds: land starts at 1, sea at 9 and air at
  // 5. The province counters do, in pairs of winner and loser: 2 and 3, 4 and 5, 6 and 7.
  for (const Case& c : {Case{1, 1, 2}, Case{2, 9, 4}, Case{3, 5, 6}}) {
    SetUp();
    // Equal strengths with the defender holding make the defender both winner and stronger side,
    // since a tie counts in its favour.
    Battle(c.kind, 100, 100, 50, 50, 1);
    EXPECT_EQ(LearningWeightTable[kDefender][8][c.group], 1) << c.kind;
    EXPECT_EQ(LearningWeightTable[kDefender][8][c.group + 1], 1) << c.kind;  // D >= A: stronger
    EXPECT_EQ(LearningWeightTable[kAttacker][8][c.group + 2], 1) << c.kind;
    EXPECT_EQ(LearningWeightTable[kAttacker][8][c.group + 3], 1) << c.kind;
    EXPECT_EQ(AIProvinceWeightTable[kDefender][kProv][c.provinceCounter], 1);
    EXPECT_EQ(AIProvinceWeightTable[kAttacker][kProv][c.provinceCounter + 1], 1);
  }
  // Out-of-range calls change nothing.
  SetUp();
  // Each row spoils one argument and keeps the others valid: kind 0, kind 4, province 160, nation
  // 10 and outcome 2. The defender is valid throughout, so a call that was not refused would show
  // in its counters.
  for (auto call : {std::array<int32_t, 4>{0, kProv, kAttacker, 0}, {4, kProv, kAttacker, 0}, {1, 160, kAttacker, 0},
                    {1, kProv, 10, 0}, {1, kProv, kAttacker, 2}}) {
    UpdateFitnessAfterBattle(call[0], call[1], call[2], kDefender, 1, 1, 1, 1, 1, 1, 1, 1, call[3]);
  }
  for (int k = 1; k < kLearningWeightValues; ++k) EXPECT_EQ(LearningWeightTable[kDefender][8][k], 0);
}

TEST_F(BattleLearningTest, LossLearningOnlyOutsideTenPercent) {
  struct Case {
    int32_t attackerLosses, defenderLosses;
    bool learns;
    bool attackerBetter;
  };
  // Losses of 90 or 110 against 100 are exactly ten percent off and teach nothing, while 89 and
  // 111 do. The side with fewer losses is the better one, so 5 against 0 favours the defender.
  const Case cases[] = {{90, 100, false, false}, {110, 100, false, false}, {89, 100, true, true},
                        {111, 100, true, false}, {0, 0, false, false},     {5, 0, true, false}};
  for (const Case& c : cases) {
    SetUp();
    // Equal strengths keep the outcome rule quiet, the reverse of the outcome test, so only the
    // losses can move ratings.
    Battle(1, 100, 100, c.attackerLosses, c.defenderLosses, 0);
    EXPECT_EQ(Rated(kAttacker), c.learns) << c.attackerLosses << "/" << c.defenderLosses;
    if (!c.learns) continue;
    // Half the count (rounded): 6 tanks count 3, 3 guns count 2.
    if (c.attackerBetter) {
      // The better side's type gets 2 win points and the other's 1 loss point, whichever type it
      // is. The differing unit counts do not scale these points.
      EXPECT_EQ(Points(kAttacker, kTankType, 8), 2);
      EXPECT_EQ(Points(kDefender, kGunType, 10), 1);
    } else {
      EXPECT_EQ(Points(kAttacker, kTankType, 10), 1);
      EXPECT_EQ(Points(kDefender, kGunType, 8), 2);
    }
  }
}

TEST_F(BattleLearningTest, HumanSideIsNeverTouched) {
  NationTable[kAttacker].playerControl = 1;
  // Strengths of 300 to 100 and losses of 10 to 80 would trigger both learning rules, so an
  // untouched attacker is due to its human control alone. The computer defender still learns from
  // the same call.
  Battle(1, 300, 100, 10, 80, 0);
  EXPECT_EQ(FitnessTable[kAttacker][8][0], 5000);
  EXPECT_EQ(FitnessTable[kAttacker][8][7], 50);
  EXPECT_EQ(LearningWeightTable[kAttacker][8][1], 0);
  EXPECT_FALSE(Rated(kAttacker));
  EXPECT_EQ(LearningWeightTable[kDefender][8][3], 1);
  EXPECT_TRUE(Rated(kDefender));
  // A computer nation without a set learns nothing either.
  SetUp();
  // The reset just before also made the attacker computer-run again, which is why its counter is
  // expected to move while the defender's is not.
  NationAdminTable[kDefender].weightSet = -1;
  Battle(1, 300, 100, 10, 80, 0);
  EXPECT_EQ(LearningWeightTable[kDefender][8][3], 0);
  EXPECT_EQ(LearningWeightTable[kAttacker][8][1], 1);
}

TEST_F(BattleLearningTest, PurchaseMovesOneRatingByUpToFifteen) {
  int changed = 0;
  for (int seed = 1; seed <= 60; ++seed) {
    SetUp();
    LearningWeightTable[kAttacker][8][1] = 3;  // land battles only: land ratings
    SeedRandom(seed);
    // The leading 0 selects the purchase path, and the last argument, 5, is the number of purchase
    // points that must arrive in slot 11.
    UpdateUnitTypeRatings(0, kAttacker, 8, 0, kTankType, 1, 0, 0, 5);
    const int32_t* r = UnitTypeRatingTable[kAttacker][kTankType];
    // A fresh estimate leaves slot 11 at zero, which is how such a seed is recognised. The limits
    // below do not apply to it.
    if (r[11] == 0) continue;  // the rare fresh estimate
    EXPECT_EQ(r[11], 5);
    int moved = 0;
    for (int k = 0; k < 8; ++k) {
      if (r[k] == 500) continue;
      ++moved;
      EXPECT_TRUE(k == 0 || k == 1) << k;
      EXPECT_GT(r[k], 500);
      EXPECT_LE(r[k], 515);
    }
    EXPECT_LE(moved, 1);
    changed += moved;
  }
  // A step of zero is allowed, so single seeds may change nothing. This total keeps the test from
  // passing when hardly a rating ever moves.
  EXPECT_GT(changed, 40);
}

TEST_F(BattleLearningTest, PurchaseKindFollowsTheBattleMix) {
  // r = RandomInteger(L + S + A): land when r <= L, sea when r <= L + S, else air.
  struct Case {
    int32_t land, sea, air;
  };
  for (const Case& c : {Case{2, 0, 0}, Case{0, 4, 0}, Case{0, 0, 4}, Case{1, 1, 2}}) {
    for (int seed = 1; seed <= 20; ++seed) {
      SetUp();
      LearningWeightTable[kAttacker][8][1] = c.land;
      LearningWeightTable[kAttacker][8][9] = c.sea;
      LearningWeightTable[kAttacker][8][5] = c.air;
      const std::vector<int32_t> draws = Draws(seed, {c.land + c.sea + c.air, 1});
      // With counts 1, 1 and 2 the draw runs from 0 to 4: 0 and 1 give land, 2 gives sea, 3 and 4
      // give air. A draw of 0 gives land even when there were no land battles, so the sea-only and
      // air-only cases can still pick a land rating.
      const int32_t kind = draws[0] <= c.land ? 1 : draws[0] <= c.land + c.sea ? 2 : 3;
      const int32_t side = draws[1];
      // Ratings lie in attack and defence pairs: land 0 and 1, air 2 and 3, sea 4 and 5. Side 0
      // takes the defence one.
      const int32_t rating = kind == 1 ? (side == 0 ? 1 : 0) : kind == 2 ? (side == 0 ? 5 : 4) : (side == 0 ? 3 : 2);
      // Draws has used up numbers from the shared generator, so it is seeded again to make the
      // call see the predicted ones.
      SeedRandom(seed);
      UpdateUnitTypeRatings(0, kAttacker, 8, 0, kTankType, 1, 0, 0, 5);
      const int32_t* r = UnitTypeRatingTable[kAttacker][kTankType];
      if (r[11] == 0) continue;  // the rare fresh estimate
      // Only the ratings that were not chosen are checked, because the chosen one may get a step
      // of zero.
      for (int k = 0; k < 8; ++k)
        if (k != rating) { EXPECT_EQ(r[k], 500) << c.land << c.sea << c.air << " seed " << seed << " rating " << k; }
    }
  }
}

TEST_F(BattleLearningTest, WinPointsRaiseCappedAtThousand) {
  for (int32_t start : {500, 990}) {
    for (int seed = 1; seed <= 30; ++seed) {
      SetUp();
      UnitTypeRatingTable[kAttacker][kTankType][0] = start;
      SeedRandom(seed);
      // The leading 1 selects the battle path and the 1 after the set the attack rating. Ten units
      // with 2 win points may raise it by up to 60: 500 reaches at most 560, while 990 stops at
      // 1000.
      UpdateUnitTypeRatings(1, kAttacker, 8, 1, kTankType, 10, 2, 0, 0);
      const int32_t* r = UnitTypeRatingTable[kAttacker][kTankType];
      if (r[8] == 0) continue;  // the rare fresh estimate
      EXPECT_GE(r[0], start);
      EXPECT_LE(r[0], std::min(start + 60, 1000));
      EXPECT_EQ(r[8], 2);
    }
  }
  // Loss points lower the defence rating; a human nation is left alone.
  UpdateUnitTypeRatings(1, kAttacker, 8, 0, kTankType, 400, 0, 1, 0);
  // The loop's last pass was aimed at rating 0, so rating 1 is still expected to start from 500
  // here without another reset.
  EXPECT_LE(UnitTypeRatingTable[kAttacker][kTankType][1], 500);
  NationTable[kDefender].playerControl = 1;
  UpdateUnitTypeRatings(1, kDefender, 8, 0, kGunType, 10, 2, 0, 0);
  EXPECT_EQ(UnitTypeRatingTable[kDefender][kGunType][8], 0);
}

TEST_F(BattleLearningTest, HitReportAddsPointsOnly) {
  ReportBattleHit(1, kAttacker, 8, kTankType, 3, kDefender, 8, kGunType);
  ReportBattleHit(1, kAttacker, 8, kTankType, 2, kDefender, 8, kGunType);
  // Kills add up over the two reports, 3 + 2 = 5, as win points for the shooter's type and as loss
  // points for the target's.
  EXPECT_EQ(Points(kAttacker, kTankType, 8), 5);
  EXPECT_EQ(Points(kDefender, kGunType, 10), 5);
  EXPECT_EQ(Points(kAttacker, kTankType, 10), 0);
  for (int32_t n : {kAttacker, kDefender})
    for (int t : {kTankType, kGunType})
      for (int k = 0; k < 8; ++k) EXPECT_EQ(UnitTypeRatingTable[n][t][k], 500);
  // A human shooter's type, a target without a set and no kills are not counted.
  NationTable[kAttacker].playerControl = 1;
  // The first call has a human shooter and a target with set -1, so neither side counts its 4
  // kills. The second has a valid shooter but no kills, so the gun type's win points stay at zero.
  ReportBattleHit(1, kAttacker, 8, kTankType, 4, kDefender, -1, kGunType);
  ReportBattleHit(1, kDefender, 8, kGunType, 0, kAttacker, 8, kTankType);
  EXPECT_EQ(Points(kAttacker, kTankType, 8), 5);
  EXPECT_EQ(Points(kDefender, kGunType, 10), 5);
  EXPECT_EQ(Points(kDefender, kGunType, 8), 0);
}

// ---- Events -----------------------------------------------------------------

class EventTest : public WeightsTest {
 protected:
  void SetUp() override {
    WeightsTest::SetUp();
    // Events are told the set directly, here set 4 of nation 0. The attack weight 500 and defence
    // weight 600 differ, so a step applied to the wrong one would show.
    FitnessTable[0][4][0] = 5000;
    AIProvinceWeightTable[0][kProv][0] = 500;
    AIProvinceWeightTable[0][kProv][1] = 600;
  }
};

TEST_F(EventTest, ConquestKeepsFitnessInRange) {
  // Two of the starting values lie outside the range of 1000 to 10000, so the result must be
  // pulled back in. From 400 the step is too small to pass the lower limit, which makes 1000
  // exact.
  for (int32_t fitness : {400, 5000, 20000}) {
    for (uint8_t success : {0, 1}) {
      SetUp();
      FitnessTable[0][4][0] = fitness;
      UpdateFitnessForEvent(0, 4, kProv, success, success, 0, 0, 0, 0);
      EXPECT_GE(FitnessTable[0][4][0], 1000);
      EXPECT_LE(FitnessTable[0][4][0], 10000);
      if (fitness == 400) { EXPECT_EQ(FitnessTable[0][4][0], 1000); }
    }
  }
}

TEST_F(EventTest, WeightFollowsSuccessAndLosses) {
  struct Case {
    uint8_t success, attacking;
    int32_t own, ownLosses, enemy, enemyLosses;
    int32_t index;             // the weight that moves: 0 attack, 1 defence
    std::vector<int> steps;    // one draw of 0-3 each, up (+1) or down (-1)
  };
  // A side's loss rate is its losses over its strength, and the two rates must differ by more than
  // a factor of 1.3. Rates of 0.10 and 0.12 give no step because 0.12 is below 0.13.
  const Case cases[] = {
      {2, 1, 0, 0, 0, 0, 0, {}},              // neither success nor failure; 0/0 takes no part
      {2, 1, 100, 10, 100, 50, 0, {+1}},      // y = 0.5 above 1.3 x 0.1
      {2, 0, 100, 50, 100, 10, 1, {-1}},      // x above 1.3 y
      {2, 1, 0, 0, 100, 20, 0, {+1}},         // y = 20 / 0 is unbounded
      {2, 1, 100, 10, 100, 12, 0, {}},        // within 30 %
      {1, 1, 0, 0, 0, 0, 0, {+1}},            // success
      {0, 0, 0, 0, 0, 0, 1, {-1}},            // failure
      {1, 1, 100, 10, 100, 50, 0, {+1, +1}},  // success and better losses
  };
  for (const Case& c : cases) {
    SetUp();
    int32_t expected = AIProvinceWeightTable[0][kProv][c.index];
    std::vector<int32_t> bounds;
    // The expected draws are listed in the order the event makes them. Success or failure first
    // draws the fitness step, which a value of 2 skips. Each weight step then draws its size and a
    // number up to 1000, where 1 means the weight is drawn afresh.
    if (c.success <= 1) bounds.push_back(10);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      bounds.push_back(3);
      bounds.push_back(1000);
    }
    const std::vector<int32_t> draws = Draws(11, bounds);
    bool redrawn = false;
    // Index 0 holds the fitness draw when there is one, so the weight steps start behind it. For
    // two upward steps, draws 1 and 3 are added to the weight, and draws 2 and 4 are the checks
    // for a fresh value.
    size_t at = c.success <= 1 ? 1 : 0;
    for (int step : c.steps) {
      expected += step * draws[at];
      redrawn |= draws[at + 1] == 1;
      at += 2;
    }
    SeedRandom(11);
    UpdateFitnessForEvent(0, 4, kProv, c.success, c.attacking, c.own, c.ownLosses, c.enemy, c.enemyLosses);
    if (!redrawn) {
      EXPECT_EQ(AIProvinceWeightTable[0][kProv][c.index], expected) << int(c.success) << " " << c.enemyLosses;
    }
    // Nothing else was drawn.
    const int32_t next = RandomInteger(32767);
    bounds.push_back(32767);
    EXPECT_EQ(next, Draws(11, bounds).back());
  }
  // A human nation or a province out of range: nothing.
  SetUp();
  NationTable[0].playerControl = 1;
  UpdateFitnessForEvent(0, 4, kProv, 1, 1, 0, 0, 0, 0);
  // Computer control is restored so that province 160 is the only reason for the second call to be
  // refused. The one fitness check below covers both calls.
  NationTable[0].playerControl = 0;
  UpdateFitnessForEvent(0, 4, 160, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(FitnessTable[0][4][0], 5000);
}

}  // namespace
}  // namespace weightstest
