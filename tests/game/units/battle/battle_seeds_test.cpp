// Small land, sea and air battles on fixed seeds. A model written here from
// the rules (weighted choices, dodge rolls, hit values weighted by terrain and
// weather, rolls in chunks, kills with left-over damage) replays the first
// exchange of each battle on the same generator; the battle engine must come
// to the same stacks, losses and number of draws. Each whole battle then
// ends the same way on every run, and a shot's mean hits follow the chunk
// chances over 10,000 seeds.
#include <algorithm>
#include <cmath>

#include "tests/game/units/battle/battle_fixture.h"

namespace unittest {
namespace battle_seeds_test {

// Checks the battle engine against a separate replay of its rules. For each table row and seed,
// Lay fills the global tables, SeedRandom sets the generator, and ExchangeModel copies the stacks
// and plays one exchange. Lay and SeedRandom then run again with the same values before Begin and
// Shoot drive the engine. Model and engine draw from one global generator, so the order and number
// of the model's draws are part of what is tested. Other tests repeat whole battles from the same
// rows or call the roll and target functions directly.
constexpr int32_t P = 16;

using Key = int32_t MoveCombatColumns::*;

// ---- The model ------------------------------------------------------------------

struct ModelStack {
  // damage holds hits that did not yet add up to a kill; they carry over to the next shot at the
  // same stack.
  int32_t type = -1, count = 0, damage = 0;
  // 1 while the stack can still shoot. Shot clears it, and target choice takes stacks at 1 before
  // stacks at 0.
  uint8_t active = 0;
};

class ExchangeModel {
 public:
  // Copies the stacks, so playing the exchange leaves the engine's tables alone. Unit types,
  // terrain and weather are still read live from the global tables, so build the model after Lay
  // and use it before the next Lay changes them.
  ExchangeModel(int32_t phase, int32_t landPhase, int32_t province) : phase_(phase), landPhase_(landPhase), p_(province) {
    for (int32_t s = 0; s < 2; ++s)
      for (int32_t k = 0; k < kSlotCount; ++k) {
        const UnitSlot& u = UnitSlotTable[p_][s][k];
        // A slot needs both units and a marker object to take part. A skipped slot keeps count 0,
        // which gives it weight 0 in both choices.
        if (u.numbers > 0 && u.markerObject > 0) stacks_[s][k] = {u.unitType, u.numbers, 0, 1};
      }
    bonus_ = 0;
    for (int32_t c = 0; c < kCitiesPerProvince; ++c) {
      const int32_t city = ProvinceCityTable[p_][c];
      if (city < 0) continue;
      const CityBuildingRecord& b = CityBuildingTable[city];
      // Only standing buildings whose type has soft defence count. In the defended city row this
      // sum is 2, and Shot uses it to make units of side 0 harder to kill.
      if (b.size > 0 && BuildingTypeTable[b.kind].softDefence > 0) bonus_ += BuildingTypeTable[b.kind].durability;
    }
  }

  // Side 0 shoots first; the target fires back when it keeps units.
  void Exchange() {
    // The shooter must be drawn before the target: the target weights depend on it, and the engine
    // uses its random numbers in the same order.
    const int32_t shooter = Draw([&](int32_t k) { return ShooterWeight(0, k); });
    ASSERT_GE(shooter, 0);
    int32_t target = -1;
    // First pass: stacks that can still shoot. Second pass: stacks that already did. The second
    // runs only when the first finds no eligible stack, so an empty first pass uses no random
    // number.
    for (uint8_t pass : {uint8_t{1}, uint8_t{0}}) {
      bool any = false;
      target = Draw([&](int32_t k) { return TargetWeight(1, k, 0, shooter, pass, any); });
      if (any) break;
    }
    ASSERT_GE(target, 0);
    Shot(0, shooter, 1, target);
    firstShot = {shooter, target};
    // Only a surviving target that has not shot yet answers. No class test applies here, so
    // infantry hit by a tank in land phase 5 fires back although it could not be chosen as a
    // shooter in that phase.
    if (stacks_[1][target].count > 0 && stacks_[1][target].active == 1) Shot(1, target, 0, shooter);
  }

  const ModelStack& At(int32_t side, int32_t slot) const { return stacks_[side][slot]; }
  // Indexed by the side that lost the units: 0 is compared with DefenderLosses and 1 with
  // AttackerLosses.
  int32_t losses[2] = {0, 0};
  std::pair<int32_t, int32_t> firstShot{-1, -1};

 private:
  static bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }
  static const UnitTypeRecord& T(int32_t type) { return UnitTypeTable[type]; }

  template <typename Weight>
  static int32_t Draw(Weight weight) {
    int64_t sum = 0;
    for (int32_t k = 0; k < kSlotCount; ++k) sum += weight(k);
    // Nothing eligible means no draw at all, which keeps the generator in step with the engine.
    if (sum <= 0) return -1;
    // The upper bound of RandomInteger is inclusive, so r runs from 1 to sum. With weights 18 and
    // 8, r from 1 to 18 takes the first slot and 19 to 26 the second.
    const int64_t r = RandomInteger(static_cast<int32_t>(sum - 1)) + 1;
    int64_t running = 0;
    for (int32_t k = 0; k < kSlotCount; ++k) {
      running += weight(k);
      if (running >= r) return k;
    }
    return -1;
  }

  int64_t ShooterWeight(int32_t side, int32_t k) const {
    const ModelStack& u = stacks_[side][k];
    if (u.count <= 0 || u.active != 1) return 0;
    const int32_t c = T(u.type).unitClass;
    if (phase_ == kLandBattle) {
      // Land phase 5: classes 13-29 shoot; phase 6: the foot units 0-9.
      const bool fits = landPhase_ == 5 ? In(c, 13, 29) : In(c, 0, 9);
      // In the foot row side 0 has 6 units of speed 3 and 4 of speed 2, which gives weights 18 and
      // 8.
      return fits ? static_cast<int64_t>(u.count) * T(u.type).speed : 0;
    }
    // In an air battle only aircraft and classes 12 and 15 shoot from among the classes below 50;
    // other ground units weigh 0.
    if (phase_ == kAirBattle && c != 12 && c != 15 && c < 30) return 0;
    int64_t factor = In(c, 30, 49) ? 2 : 1;
    if (side == 0 && c == 12) factor = 2;
    // The added 1 keeps a stack without movement points in the draw. In the air row, 5 fighters
    // with 8 movement points weigh 8 x 5 x 2 + 1 = 81, and the 3 AA guns weigh 1 x 3 x 2 + 1 = 7.
    return static_cast<int64_t>(T(u.type).movementPoints) * u.count * factor + 1;
  }

  int64_t TargetWeight(int32_t side, int32_t k, int32_t shooterSide, int32_t shooterSlot, uint8_t pass,
                       bool& any) const {
    const ModelStack& u = stacks_[side][k];
    if (u.count <= 0 || u.active != pass) return 0;
    const int32_t t = T(u.type).unitClass;
    if (phase_ == kLandBattle) {
      const bool fits = landPhase_ == 5 ? In(t, 0, 29) : In(t, 0, 9);
      // Leaves before any is set, so a stack of an unsuitable class cannot stop the search from
      // going on to the second pass.
      if (!fits) return 0;
      any = true;
      // Slow units are hit more often. The division drops the fraction: 5 units of speed 3 weigh
      // 1666, 7 units of speed 2 weigh 3500.
      return static_cast<int64_t>(u.count) * 1000 / T(u.type).speed;
    }
    any = true;
    const ModelStack& shooter = stacks_[shooterSide][shooterSlot];
    const int32_t s = T(shooter.type).unitClass;
    // Fighters and AA guns strongly favour aircraft, 10 to 1. Other shooters on the ground or at
    // sea favour targets that do not fly, 2 to 1.
    int64_t m = 2;
    if (s == 30 || s == 12) m = In(t, 30, 49) ? 10 : 1;
    else if (In(t, 30, 49) && !In(s, 30, 49)) m = 1;
    // Preferences of the classes used here: fighters after fighters x 4, bombers after fighters x 5,
    // aircraft after AA guns x 4.
    float preference = 1.0f;
    if (t == 30 && In(s, 30, 39)) preference = 4.0f;
    if (t == 30 && In(s, 40, 49)) preference = 5.0f;
    if (t == 12 && In(s, 30, 49)) preference = 4.0f;
    const float lo = static_cast<float>(std::min(shooter.count, u.count));
    const float hi = static_cast<float>(std::max(shooter.count, u.count));
    // Stacks of similar size attract each other. For 5 fighters against 4 fighters this is 4 x
    // sqrt(4/5) x 100, cut to 357. The cut comes before the multiplication by m and the hit value,
    // and moving it would change the weights.
    const auto weighted = static_cast<int64_t>(std::trunc(preference * std::sqrt(lo / hi) * 100.0f));
    return m * weighted * HitValue(shooterSide, shooterSlot, side, k) + 1;
  }

  // The target's kind selects which attack value of the shooter counts. An unknown kind gives 0,
  // and so no hit rolls.
  static int32_t AttackFor(const UnitTypeRecord& s, const char* kind) {
    const std::string k = kind;
    if (k == "Soft") return s.softAttack;
    if (k == "Hard") return s.hardAttack;
    if (k == "Ship") return s.navalAttack;
    if (k == "Air") return s.airAttack;
    return 0;
  }

  // The terrain and weather key of a shooter class at a target class (the rows these battles use).
  Key KeyFor(int32_t s, int32_t g, int32_t firingSide) const {
    // Side 1 is the attacker, so its shots use the attack columns and those of side 0 the defence
    // columns. The two columns between air and ground depend on who flies, not on the side.
    const bool a = firingSide == 1;
    using M = MoveCombatColumns;
    // Must come before the next two tests, each of which would also match a shot between two
    // aircraft.
    if (In(s, 30, 49) && In(g, 30, 49)) return a ? &M::combatAirAttack : &M::combatAirDefence;
    if (In(s, 30, 49)) return &M::combatAirGroundAttack;
    if (In(g, 30, 49)) return &M::combatAirGroundDefence;
    if (s == 1 || s == 6) return a ? &M::combatFootAttack : &M::combatFootDefence;
    if (s == 20) return a ? &M::combatMechAttack : &M::combatMechDefence;
    if (In(s, 50, 59) && ProvinceTable[p_].terrain == 0 && In(g, 50, 54)) return a ? &M::combatSeaAttack : &M::combatSeaDefence;
    return nullptr;
  }

  int32_t HitValue(int32_t fs, int32_t fk, int32_t ts, int32_t tk) const {
    const UnitTypeRecord& shooter = T(stacks_[fs][fk].type);
    const UnitTypeRecord& target = T(stacks_[ts][tk].type);
    const int32_t value = AttackFor(shooter, target.targetTyp);
    const Key key = KeyFor(shooter.unitClass, target.unitClass, fs);
    const int32_t t = key ? TerrainTypeTable[ProvinceTable[p_].terrain].columns.*key : 0;
    const int32_t w = key ? WeatherTable[ProvinceTable[p_].weather].columns.*key : 0;
    const float factor = static_cast<float>(t + 100 + w) / 100.0f;
    // Terrain and weather are percentages added together, not multiplied: 20 and 5 turn a value of
    // 12 into 15.
    int32_t result = static_cast<int32_t>(std::trunc(static_cast<float>(value) * factor));
    // A modifier must not vanish in the rounding: 5 with +10 % is 5.5, cut to 5, and so becomes 6.
    // When a plus and a minus cancel out, the later test wins and the value rises by 1.
    if (result == value) {
      if (t < 0 || w < 0) result = value - 1;
      if (t > 0 || w > 0) result = value + 1;
    }
    return result;
  }

  void Shot(int32_t fs, int32_t fk, int32_t ts, int32_t tk) {
    ModelStack& shooter = stacks_[fs][fk];
    ModelStack& target = stacks_[ts][tk];
    // Movement code 6 gets a second chance to dodge a shooter of code 5. The loop stops at the
    // first success, so the second number is drawn only after a failed first roll.
    const int32_t rolls = T(target.type).movementCode == 6 && T(shooter.type).movementCode == 5 ? 2 : 1;
    bool dodged = false;
    for (int32_t i = 0; i < rolls && !dodged; ++i) dodged = RandomInteger(100) < T(target.type).dodge;
    // The shot is spent even when it is dodged, so this stands before the early return.
    shooter.active = 0;
    if (dodged) return;
    int32_t hits = 0;
    // Every shooter rolls once for each chunk of up to 20, with chance chunk / 26. A hit value of
    // 45 gives chunks of 20, 20 and 5, so 6 shooters make 18 rolls.
    for (int32_t remaining = HitValue(fs, fk, ts, tk); remaining > 0; remaining -= std::min(remaining, 20))
      for (int32_t i = 0; i < shooter.count; ++i) hits += RandomInteger(25) < std::min(remaining, 20);
    const int32_t durability = T(target.type).durability;
    // The building bonus protects side 0 only, because it is added just when side 1 fires.
    const int32_t divisor = durability + (fs == 1 ? bonus_ : 0);
    int32_t kills = 0, left = 0;
    if (hits > 0) {
      kills = static_cast<int32_t>(std::trunc(static_cast<float>(hits) / static_cast<float>(divisor)));
      // The bonus is taken off once more before damage is left over. With 12 hits, durability 5
      // and bonus 2 the divisor is 7: 1 kill, and 12 - 2 - 7 = 3 damage.
      left = std::max(hits - bonus_ - kills * divisor, 0);
      if (left < 1) left = 0;
      if (kills > target.count) kills = target.count, left = 0;
    }
    target.damage += left;
    // Old and new damage together can kill again, now without the bonus: 4 old and 3 new points at
    // durability 5 make 1 more kill and leave 2.
    if (target.damage >= durability) {
      kills += target.damage / durability;
      target.damage -= target.damage / durability * durability;
    }
    // The extra kills can exceed what is left of the stack, so the cap keeps both the count and
    // the losses right.
    kills = std::min(kills, target.count);
    target.count -= kills;
    losses[ts] += kills;
  }

  int32_t phase_, landPhase_, p_;
  int32_t bonus_ = 0;
  ModelStack stacks_[2][kSlotCount];
};

// ---- The battles ------------------------------------------------------------------

struct Placed {
  int32_t side, slot, type, count;
};

struct BattleRow {
  const char* name;
  // landPhase matters only in land battles: 5 lets classes 13-29 shoot, 6 the foot units. The sea
  // and air rows leave it at 0.
  int32_t phase, terrain, landPhase;
  std::vector<Placed> stacks;
  uint8_t defendedCity;
};

// Lay calls SetUp again for each battle, so the unit values set there are restored every time.
// Land types need speed and the others movementPoints, since the shooter weights read one or the
// other.
class SeedBattles : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    // Land: infantry (1), mountain infantry (6), a tank (20); sea: a battleship (51) and a
    // destroyer (52); air: a fighter (30), a bomber (40) and an AA gun (12).
    Kind(11, 1, "Soft", 12, 3).dodge = 10;
    UnitTypeTable[11].speed = 3;
    Kind(12, 6, "Soft", 9, 4).dodge = 20;
    UnitTypeTable[12].speed = 2;
    Kind(13, 20, "Hard", 15, 5, "Mech", "Tank").speed = 6;
    Kind(14, 51, "Ship", 30, 6, "Ship", "BB").dodge = 5;
    UnitTypeTable[14].movementPoints = 3;
    Kind(15, 52, "Ship", 18, 3, "Ship", "DD").dodge = 25;
    UnitTypeTable[15].movementPoints = 6;
    Kind(16, 30, "Air", 14, 2, "Air", "Fighter").dodge = 15;
    UnitTypeTable[16].movementPoints = 8;
    Kind(17, 40, "Air", 10, 4, "Air", "Bomber").dodge = 5;
    UnitTypeTable[17].movementPoints = 5;
    Kind(18, 12, "Soft", 12, 3).movementPoints = 1;
  }

  void Lay(const BattleRow& row) {
    ClearUnitTables();
    SetUp();
    PhaseCode = row.phase;
    Battle(P, row.terrain, 1, 0);
    ProvinceTable[P].weather = 2;
    MoveCombatColumns& t = TerrainTypeTable[row.terrain].columns;
    MoveCombatColumns& w = WeatherTable[2].columns;
    // Attack and defence columns get different values, mostly of different sign, so that a mix-up
    // of the sides shows in the hit values.
    t.combatFootAttack = 20, t.combatFootDefence = -10, w.combatFootAttack = 5;
    t.combatMechAttack = 10;
    t.combatSeaAttack = 15, t.combatSeaDefence = -5;
    t.combatAirAttack = 10, t.combatAirDefence = 5, t.combatAirGroundAttack = -20, t.combatAirGroundDefence = 30;
    if (row.defendedCity) {
      BuildingTypeTable[2].softDefence = 1;
      BuildingTypeTable[2].durability = 2;
      CityBuildingTable[7] = {1, 0, 2};
      ProvinceCityTable[P][0] = 7;
    }
    for (const Placed& s : row.stacks) PlacedStack(P, s.side, s.slot, s.side == 0 ? 0 : 1, s.type, s.count);
  }

  void Begin(const BattleRow& row) {
    BeginProvinceBattle(P);
    // Set after the battle's start, so that the row's phase holds whatever phase the start chose.
    if (row.phase == kLandBattle) LandBattlePhase = row.landPhase;
  }

  // One shot of the step engine: its first step, then steps until it is over.
  void Shoot() {
    FrameTime += 10000;
    RunBattleStep(P);
    // Stages above 3 mean the shot is over. The first step runs without this test because the
    // stage may still be that of the previous shot. The limit keeps a stuck shot from hanging the
    // test.
    for (int i = 0; i < 4 && ShotStage() <= 3; ++i) {
      FrameTime += 10000;
      RunBattleStep(P);
    }
  }

  // The slots have gaps so that empty ones are passed over in the draws. In the tank row only slot
  // 0 of side 0 can shoot, and its targets weigh 4 x 1000 / 6 = 666 and 6 x 1000 / 3 = 2000.
  static std::vector<BattleRow> Rows() {
    return {
        {"land, foot units", kLandBattle, kLand, 6, {{0, 0, 11, 6}, {0, 2, 12, 4}, {1, 1, 11, 5}, {1, 3, 12, 7}}, 0},
        {"land, tanks at a defended city",
         kLandBattle,
         kLand,
         5,
         {{0, 0, 13, 3}, {0, 1, 11, 8}, {1, 0, 13, 4}, {1, 5, 11, 6}},
         1},
        {"sea", kSeaBattle, kSea, 0, {{0, 0, 14, 2}, {0, 1, 15, 4}, {1, 0, 14, 3}, {1, 4, 15, 8}}, 0},
        {"air", kAirBattle, kLand, 0, {{0, 0, 16, 5}, {0, 3, 18, 3}, {1, 0, 16, 4}, {1, 2, 17, 6}}, 0},
    };
  }
};

TEST_F(SeedBattles, FirstExchangeFollowsTheRules) {
  for (const BattleRow& row : Rows()) {
    for (int32_t seed = 11; seed <= 26; ++seed) {
      Lay(row);
      SeedRandom(seed);
      ExchangeModel model(row.phase, row.landPhase, P);
      model.Exchange();
      // The next number after the model's last draw marks where the generator stands. The engine
      // must produce the same one at the end.
      const int32_t nextDraw = RandomInteger(32767);

      Lay(row);
      SeedRandom(seed);
      Begin(row);
      Shoot();
      EXPECT_EQ(OrderExecutionState.firingSide, 0) << row.name << " seed " << seed;
      EXPECT_EQ(OrderExecutionState.firingSlot, model.firstShot.first) << row.name << " seed " << seed;
      // A destroyed target leaves no target slot. Another call would then start a new shot, with
      // draws the model did not make.
      if (OrderExecutionState.targetSlot >= 0) Shoot();  // the target fires back
      for (const Placed& s : row.stacks) {
        const UnitSlot& u = UnitSlotTable[P][s.side][s.slot];
        EXPECT_EQ(u.numbers, model.At(s.side, s.slot).count)
            << row.name << " seed " << seed << " side " << s.side << " slot " << s.slot;
        EXPECT_EQ(u.damage, model.At(s.side, s.slot).damage)
            << row.name << " seed " << seed << " side " << s.side << " slot " << s.slot;
      }
      EXPECT_EQ(DefenderLosses(), model.losses[0]) << row.name << " seed " << seed;
      EXPECT_EQ(AttackerLosses(), model.losses[1]) << row.name << " seed " << seed;
      EXPECT_EQ(RandomInteger(32767), nextDraw) << row.name << " seed " << seed << ": another number of draws";
    }
  }
}

TEST_F(SeedBattles, TheModelSeesHitsKillsAndDodges) {
  // The table's random starts must cover every outcome of a shot: some kill,
  // some leave damage, some are dodged.
  int kills = 0, damaged = 0, untouched = 0;
  for (const BattleRow& row : Rows()) {
    for (int32_t seed = 11; seed <= 26; ++seed) {
      Lay(row);
      SeedRandom(seed);
      ExchangeModel model(row.phase, row.landPhase, P);
      model.Exchange();
      // Counts battles, not shots or units: each of the 64 adds at most 1 here, and the same
      // battle can also count as damaged.
      kills += model.losses[0] + model.losses[1] > 0;
      bool anyDamage = false;
      for (const Placed& s : row.stacks) anyDamage = anyDamage || model.At(s.side, s.slot).damage > 0;
      damaged += anyDamage;
      untouched += model.losses[0] + model.losses[1] == 0 && !anyDamage;
    }
  }
  EXPECT_GT(kills, 10);
  EXPECT_GT(damaged, 10);
  EXPECT_GT(untouched, 0);
}

// Comparison covers every field, so two runs must agree on the units left in each placed stack as
// well as on the totals.
struct Ending {
  int32_t loser, attackerLosses, defenderLosses, round;
  std::vector<int32_t> counts;
  bool operator==(const Ending&) const = default;
};

TEST_F(SeedBattles, WholeBattlesEndTheSameOnEveryRun) {
  for (const BattleRow& row : Rows()) {
    for (int32_t seed : {3, 5, 8, 13}) {
      Ending first{};
      for (int run = 0; run < 2; ++run) {
        Lay(row);
        SeedRandom(seed);
        Begin(row);
        const int steps = RunToEnd(P);
        // Running into the step limit counts as a battle that never ends. ASSERT stops here, as
        // the state below would mean nothing.
        ASSERT_LT(steps, 20000) << row.name << " seed " << seed << " never ended";
        ASSERT_EQ(OrderExecutionState.BattleSubState, 3);
        Ending e{LosingSide(), AttackerLosses(), DefenderLosses(), OrderExecutionState.battleRound, {}};
        for (const Placed& s : row.stacks) e.counts.push_back(UnitSlotTable[P][s.side][s.slot].numbers);
        EXPECT_TRUE(e.loser == 0 || e.loser == 1) << row.name;
        if (run == 0) first = e;
        else EXPECT_EQ(e, first) << row.name << " seed " << seed;
      }
    }
  }
}

TEST(BattleRolls, MeanHitsFollowTheChunkChances) {
  // Over 10,000 seeds a shot's mean hits come within 2 % of shooters x the sum of chunk / 26.
  struct Row {
    int32_t shooters, hitValue;
  } rows[] = {{1, 20}, {5, 10}, {10, 25}, {10, 45}, {3, 61}, {7, 100}, {2, 400}};
  for (const Row& r : rows) {
    int64_t chunkSum = 0;
    for (int32_t remaining = r.hitValue; remaining > 0; remaining -= std::min(remaining, 20))
      chunkSum += std::min(remaining, 20);
    // For 10 shooters at 45 this is 10 x 45 / 26, about 17.3 hits.
    const double expected = r.shooters * static_cast<double>(chunkSum) / 26.0;
    int64_t total = 0;
    constexpr int kSeeds = 10000;
    for (int seed = 0; seed < kSeeds; ++seed) {
      // The factor spreads the seeds; the largest, 79,182,082, still fits in 32 bits.
      SeedRandom(seed * 7919 + 1);
      total += RollHits(0, r.shooters, r.hitValue, 5);
    }
    // The 2 % is tightest for the rows with few rolls, about 3.5 standard errors, and fixed seeds
    // give the same mean on every run.
    EXPECT_NEAR(static_cast<double>(total) / kSeeds, expected, expected * 0.02)
        << r.shooters << " shooters at " << r.hitValue;
  }
}

TEST_F(SeedBattles, SmallCountsWeighByTheRootOfTheRatio) {
  // A fighter of 1 against targets of 1 and 10: ratio 1 and 0.1, so weights
  // 10 x trunc(4 x 1 x 100) x v + 1 and 10 x trunc(4 x 0.316 x 100) x v + 1.
  ClearUnitTables();
  SetUp();
  PhaseCode = kAirBattle;
  Battle(P, kLand, 1, 0);
  PlacedStack(P, 0, 0, 0, 16, 1);
  PlacedStack(P, 1, 2, 1, 16, 1);
  PlacedStack(P, 1, 6, 1, 16, 10);
  // No step has chosen a shooter here, so the test names the firing stack itself before it calls
  // the target choice.
  OrderExecutionState.firingSide = 0;
  OrderExecutionState.firingSlot = 0;
  OrderExecutionState.targetSide = 1;
  const int32_t v = UnitTypeTable[16].airAttack;  // no modifiers on this terrain
  const int64_t near = 10LL * 400 * v + 1;
  const int64_t far = 10LL * static_cast<int64_t>(std::trunc(4.0f * std::sqrt(0.1f) * 100.0f)) * v + 1;
  EXPECT_EQ(static_cast<int64_t>(std::trunc(4.0f * std::sqrt(0.1f) * 100.0f)), 126);
  for (int32_t seed = 0; seed < 300; ++seed) {
    SeedRandom(seed);
    const int64_t r = RandomInteger(static_cast<int32_t>(near + far - 1)) + 1;
    SeedRandom(seed);
    // The same seed gives the engine the same number r. Slots are walked in order, so r up to near
    // falls on slot 2 and the rest on slot 6; slot 2 gets about 76 % of the range.
    EXPECT_EQ(ChooseSeaAirTarget(P, 1, 16, 1), r <= near ? 2 : 6) << seed;
  }
}

}  // namespace battle_seeds_test
}  // namespace unittest
