/*
 * Chooses who fires and who is fired at by weighted random draws over a side's slots. Each chooser
 * supplies a weight per slot, with 0 for a stack that may not take part, and Draw turns the
 * weights into one slot or -1. Land battles take class ranges from LandBattlePhase, while sea and
 * air battles weigh the whole side by their own rules. Target draws try stacks that are still
 * active first, then those that are not. The sea and air target draw reads the shooter from
 * OrderExecutionState, which must be set beforehand.
 */
#include <cmath>

#include "game/units/battle_internal.h"

namespace game::units {

using namespace battle;

namespace {

// Present here also asks that the plate object exists.
bool Standing(const UnitSlot& u) { return Present(u) && ObjectExist(u.markerObject); }

// Draws a slot by the weights; -1 when their sum is 0 or less.
template <typename Weight>
int32_t Draw(Weight weight) {
  int64_t sum = 0;
  for (int32_t k = 0; k < kSlotCount; ++k) sum += weight(k);
  if (sum <= 0) return -1;
  // With r at least 1, a slot of weight 0 is passed over. Weights 0, 5 and 3 sum to 8: an r of 5
  // picks slot 1, an r of 6 picks slot 2. The loop below computes the weights again, so they must
  // come out the same as in the first one.
  const int64_t r = static_cast<int64_t>(RandomInteger(static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : sum) - 1)) + 1;
  int64_t running = 0;
  for (int32_t k = 0; k < kSlotCount; ++k) {
    running += weight(k);
    if (running >= r) return k;
  }
  return -1;
}

struct ClassRange {
  int32_t lo, hi;
};
bool LandRanges(ClassRange& shooters, ClassRange& targets) {
  switch (LandBattlePhase) {
    case 1: shooters = {30, 35}, targets = {30, 49}; return true;
    case 2: shooters = {30, 60}, targets = {0, 29}; return true;
    case 3: shooters = {51, 52}, targets = {0, 29}; return true;
    case 4: shooters = {13, 29}, targets = {10, 29}; return true;
    case 5: shooters = {13, 29}, targets = {0, 29}; return true;
    case 6: shooters = {0, 9}, targets = {0, 9}; return true;
    default: return false;
  }
}

}  // namespace

// Weight is count times speed: 4 units of speed 30 are as likely as 2 of speed 60, and a stack of
// speed 0 is not drawn.
int32_t PickShooterByClass(int32_t province, int32_t side, int32_t lowest, int32_t highest) {
  if (!ValidProvince(province) || !ValidSide(side)) return -1;
  return Draw([&](int32_t k) -> int64_t {
    const UnitSlot& u = At(province, side, k);
    if (!Standing(u) || u.active != 1 || !In(StackClass(u), lowest, highest)) return 0;
    return static_cast<int64_t>(u.numbers) * UnitTypeTable[u.unitType].speed;
  });
}

// Slow stacks are the likelier targets: 3 units of speed 40 weigh 75, of speed 10 they weigh 300.
// The factor 1000 keeps precision in the integer division, and the floor of 1 on speed prevents
// division by zero.
int32_t PickTargetByClass(int32_t province, int32_t side, int32_t lowest, int32_t highest) {
  if (!ValidProvince(province) || !ValidSide(side)) return -1;
  for (uint8_t pass : {uint8_t{1}, uint8_t{0}}) {
    bool any = false;
    auto weight = [&](int32_t k) -> int64_t {
      const UnitSlot& u = At(province, side, k);
      if (!Standing(u) || u.active != pass || !In(StackClass(u), lowest, highest)) return 0;
      any = true;
      const int32_t speed = UnitTypeTable[u.unitType].speed > 0 ? UnitTypeTable[u.unitType].speed : 1;
      return static_cast<int64_t>(u.numbers) * 1000 / speed;
    };
    const int32_t slot = Draw(weight);
    if (any) return slot;
  }
  return -1;
}

int32_t ChooseLandShooter(int32_t province, int32_t side) {
  ClassRange s{}, t{};
  if (!LandRanges(s, t)) return -1;
  return PickShooterByClass(province, side, s.lo, s.hi);
}

// Not a mere query: when no target fits, it also calls AdvanceLandRound, so call it only when a
// shot is due.
int32_t ChooseLandTarget(int32_t province, int32_t side) {
  ClassRange s{}, t{};
  const int32_t slot = LandRanges(s, t) ? PickTargetByClass(province, side, t.lo, t.hi) : -1;
  if (slot < 0) AdvanceLandRound(province, side);
  return slot;
}

int32_t ChooseSeaAirShooter(int32_t province, int32_t side) {
  if (!ValidProvince(province) || !ValidSide(side)) return -1;
  const int32_t round = OrderExecutionState.battleRound;
  return Draw([&](int32_t k) -> int64_t {
    const UnitSlot& u = At(province, side, k);
    if (!Standing(u) || u.active != 1) return 0;
    const int32_t c = StackClass(u);
    if (PhaseCode == kAirBattle) {
      // In an air battle classes 12, 15 and 30 upwards take part, but 50 upwards only where the
      // terrain value is not above 0.
      if (c != 12 && c != 15 && c < 30) return 0;
      if (c >= 50 && ProvinceTable[province].terrain > 0) return 0;
    }
    if (SeaLandingBattle == 1 && side == 1 && round <= 1 && c < 30) return 0;
    if (StrategicTargetPresent == 1 && side == 1 && round >= 3 && In(c, 30, 49) &&
        UnitTypeTable[u.unitType].strategicAttack > 0)
      return 0;
    int64_t factor = In(c, 30, 49) ? 2 : 1;
    if (c == 10) factor = 3;
    else if (c == 13 || c == 15) factor = 2;
    else if (side == 0 && (c == 11 || c == 12 || c == 14 || c == 16)) factor = 2;
    // Class 10 with 6 movement points and 3 units weighs 6 * 3 * 3 + 1 = 55; the added 1 keeps a
    // stack without movement points in the draw.
    return static_cast<int64_t>(UnitTypeTable[u.unitType].movementPoints) * u.numbers * factor + 1;
  });
}

int32_t ChooseSeaAirTarget(int32_t province, int32_t side, int32_t shooterType, int32_t shooterCount) {
  if (!ValidProvince(province) || !ValidSide(side) || !ValidType(shooterType)) return -1;
  const auto& e = OrderExecutionState;
  const int32_t shooterNation =
      ValidSide(e.firingSide) && ValidSlot(e.firingSlot) ? At(province, e.firingSide, e.firingSlot).nation : -1;
  const int32_t s = ClassOf(shooterType);
  const bool strike = StrategicTargetPresent == 1 && side == 0 && UnitTypeTable[shooterType].strategicAttack > 0;
  for (uint8_t pass : {uint8_t{1}, uint8_t{0}}) {
    bool any = false;
    auto weight = [&](int32_t k) -> int64_t {
      const UnitSlot& u = At(province, side, k);
      if (!Standing(u) || u.active != pass || !AtWar(shooterNation, u.nation)) return 0;
      if (u.carriedBy >= 0 && !IsCarrierBased(province, side, k)) return 0;
      const int32_t t = StackClass(u);
      const int32_t cat = CategoryOf(u.unitType);
      if (strike && t != 12 && t != 15 && cat != 3 && cat != 4 && cat != 14) return 0;
      any = true;
      int64_t m;
      if (s == 30 || s == 32 || s == 33 || s == 34 || s == 35 || s == 12 || s == 15) {
        m = In(t, 30, 49) ? 10 : 1;
      } else {
        m = 2;
        if (In(t, 30, 49) && !In(s, 30, 49) && s != 12 && s != 15) m = 1;
      }
      if (In(s, 20, 23) && (t == 11 || t == 14 || t == 16)) m = 6;
      // Stacks of like size attract each other: 2 against 8 gives a ratio of 0.25, a root of 0.5
      // and, at preference 1, a pref of 50.
      const float lo = static_cast<float>(std::min(shooterCount, u.numbers));
      const float hi = static_cast<float>(std::max(shooterCount, u.numbers));
      const float ratio = hi > 0.0f ? lo / hi : 1.0f;
      const int64_t pref = static_cast<int64_t>(std::trunc(TargetPreference(t, s) * std::sqrt(ratio) * 100.0f));
      const int64_t value = GetHitValue(province, e.firingSide, e.firingSlot, shooterType, side, k, u.unitType, 1);
      return m * pref * value + 1;
    };
    const int32_t slot = Draw(weight);
    if (any) return slot;
  }
  return -1;
}

// The target class comes first, the shooter's second. Factors multiply: shooter 5 on target 5
// gives 2 * 1.5 = 3, shooter 45 on target 30 gives 5.
float TargetPreference(int32_t t, int32_t s) {
  float f = In(s, 0, 9) ? 2.0f : 1.0f;
  const bool lightShooter = s <= 11 || s == 25;
  if ((t == 8 || t == 11 || t == 14 || t == 16 || t == 31) && (s == 14 || In(s, 16, 22))) f *= 4.0f;
  if ((t == 12 || t == 15) && In(s, 30, 49)) f *= 4.0f;
  const bool fighterTarget = t == 30 || t == 32 || t == 33 || t == 34 || t == 35;
  if (fighterTarget && In(s, 40, 49)) f *= 5.0f;
  if (fighterTarget && In(s, 30, 39)) f *= 4.0f;
  if (In(t, 0, 13) && t != 8 && t != 11 && t != 12 && lightShooter) f *= 1.5f;
  if (In(t, 40, 49) && lightShooter) f *= 1.5f;
  return f;
}

}  // namespace game::units
