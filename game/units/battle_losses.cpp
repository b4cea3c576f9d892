/*
 * Decides what one shot does to the stack it hits and applies the result. ResolveHit runs the
 * chain: a hit value from the type table, weighted by terrain and weather, dice for the hits,
 * kills and a remainder from durability, then the losses. ApplyBattleLosses is also reached
 * through ApplyBattleLossesFromPeer, so host and peer change their slots by the same rules. The
 * weighting reads the sides from OrderExecutionState, which must be set before a shot is resolved
 * and loses its target when the stack dies.
 */
#include <cmath>
#include <cstring>

#include "game/units/battle_internal.h"

namespace game::units {

using namespace battle;

namespace {

// The terrain and weather modifiers (percent) under one pair of keys.
using Column = int32_t MoveCombatColumns::*;

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

const MoveCombatColumns* TerrainColumns(int32_t province) {
  const int32_t t = ProvinceTable[province].terrain;
  return t >= 0 && t < kTerrainTypeCount ? &TerrainTypeTable[t].columns : nullptr;
}
const MoveCombatColumns* WeatherColumns(int32_t province) {
  const int32_t w = ProvinceTable[province].weather;
  return w >= 0 && w < kWeatherCount ? &WeatherTable[w].columns : nullptr;
}

// Divisors that the data may leave at 0 count as 1.
int32_t Durability(int32_t type) {
  const int32_t d = ValidType(type) ? UnitTypeTable[type].durability : 1;
  return d > 0 ? d : 1;
}

void Lower(int32_t& v, int32_t by) { v = v - by < 0 ? 0 : v - by; }

// Only the objects go: the slot keeps their numbers, so the caller must zero markerObject
// afterwards.
void ClearStackObjects(UnitSlot& u) {
  DeleteIfThere(u.markerObject);
  DeleteIfThere(u.unitObject);
  DeleteIfThere(u.secondMarkerObject);
}

void Refit(UnitSlot& u, int32_t province, int32_t side) {
  svc::FitUnitObjectOnMap(u.nation, u.numbers, u.markerObject, u.unitType, u.unitObject, u.secondMarkerObject,
                          province, side, u.carriedBy);
  // The objects are looked up after the fit, so that the plate is placed on what the fit leaves.
  if (ObjectThere(u.unitObject)) svc::PlaceMarkerOnObject(u.markerObject, u.unitObject, 1, 1);
  if (ObjectThere(u.secondMarkerObject)) svc::PlaceMarkerOnObject(u.markerObject, u.secondMarkerObject, 1, 1);
}

void ReportHit(int32_t shooterNation, int32_t shooterType, int32_t kills, int32_t targetNation, int32_t targetType) {
  if (!Svc().reportBattleHit || NetworkClient()) return;
  if (!ComputerMajor(shooterNation) && !ComputerMajor(targetNation)) return;
  auto set = [](int32_t n) { return n >= 0 && n < kMajorCount ? NationAdminTable[n].weightSet : -1; };
  Svc().reportBattleHit(PhaseCode - 50, shooterNation, set(shooterNation), shooterType, kills, targetNation,
                        set(targetNation), targetType);
}

}  // namespace

int32_t GetHitValue(int32_t province, int32_t side, int32_t slot, int32_t shooterType, int32_t targetSide,
                    int32_t targetSlot, int32_t targetType, int32_t) {
  if (!ValidProvince(province) || !ValidSide(side) || !ValidSlot(slot) || !ValidType(shooterType) ||
      !ValidType(targetType))
    return 0;
  (void)targetSide;
  const UnitTypeRecord& s = UnitTypeTable[shooterType];
  const char* kind = UnitTypeTable[targetType].targetTyp;
  // The firing side uses its attack values, the other side its defence values; a kind outside the
  // five names leaves 0 before the weighting.
  const bool attack = side == OrderExecutionState.firingSide;
  int32_t value = 0;
  if (Is(kind, "Soft")) value = attack ? s.softAttack : s.softDefence;
  else if (Is(kind, "Hard")) value = attack ? s.hardAttack : s.hardDefence;
  else if (Is(kind, "Ship")) value = attack ? s.navalAttack : s.navalDefence;
  else if (Is(kind, "Sub")) value = attack ? s.navalSubAttack : s.navalSubDefence;
  else if (Is(kind, "Air")) value = attack ? s.airAttack : s.airDefence;
  // The sides are those of OrderExecutionState; while one of them is -1 the value comes back
  // unweighted.
  return WeightHitValue(value, province, OrderExecutionState.firingSide, slot, OrderExecutionState.targetSide,
                        targetSlot);
}

int32_t WeightHitValue(int32_t value, int32_t province, int32_t firingSide, int32_t shooterSlot, int32_t targetSide,
                       int32_t targetSlot) {
  // Between battles (sides -1) there is no stack pair to weigh.
  if (!ValidProvince(province) || !ValidSide(firingSide) || !ValidSide(targetSide) || !ValidSlot(shooterSlot) ||
      !ValidSlot(targetSlot))
    return value;
  const UnitSlot& shooter = At(province, firingSide, shooterSlot);
  const int32_t s = StackClass(shooter);
  const int32_t g = StackClass(At(province, targetSide, targetSlot));
  const bool a = firingSide == 1;
  const bool sea = ProvinceTable[province].terrain == 0;
  Column key = nullptr;
  bool landRow = false;
  using M = MoveCombatColumns;
  // The order of the tests matters: pairs with an air class are settled first, so class 12 against
  // class 35 takes the air-ground defence column, not the artillery one. A pair that matches
  // nothing leaves key null and the value as it is.
  if (In(s, 30, 49) && In(g, 30, 49)) key = a ? &M::combatAirAttack : &M::combatAirDefence;
  else if (In(s, 30, 49)) key = &M::combatAirGroundAttack;
  else if (In(g, 30, 49)) key = &M::combatAirGroundDefence;
  else if (In(s, 10, 19)) key = a ? &M::combatArtilleryAttack : &M::combatArtilleryDefence;
  else if (s == 1 || s == 6) key = a ? &M::combatFootAttack : &M::combatFootDefence, landRow = true;
  else if (s == 3) key = a ? &M::combatHorseAttack : &M::combatHorseDefence, landRow = true;
  else if (s == 0 || s == 2 || s == 4 || s == 5)
    key = a ? &M::combatLightFootAttack : &M::combatLightFootDefence, landRow = true;
  else if (s == 20 || s == 21 || s == 22 || s == 24) key = a ? &M::combatMechAttack : &M::combatMechDefence, landRow = true;
  else if (s == 23 || s == 25) key = a ? &M::combatMotAttack : &M::combatMotDefence, landRow = true;
  else if (In(s, 50, 59) && !In(g, 50, 59)) key = &M::combatSeaAttack;
  else if (In(s, 0, 29) && In(g, 50, 59)) key = &M::combatSeaDefence;
  else if (In(s, 50, 59) && sea && (In(g, 50, 54) || g == 57)) key = a ? &M::combatSeaAttack : &M::combatSeaDefence;
  else if (In(s, 50, 59) && sea) key = a ? &M::combatSubAttack : &M::combatSubDefence;
  int32_t t = 0, w = 0;
  if (key) {
    const MoveCombatColumns* tc = TerrainColumns(province);
    const MoveCombatColumns* wc = WeatherColumns(province);
    t = tc ? tc->*key : 0;
    w = wc ? wc->*key : 0;
    if (landRow && ValidType(shooter.unitType) && UnitTypeTable[shooter.unitType].nation == 5 &&
        ProvinceTable[province].weather == 3)
      w += 10;
  }
  // The two percentages are added, not multiplied: t = 20 and w = -10 give a factor of 1.1. The
  // 64-bit sum cannot overflow.
  const float factor = static_cast<float>(static_cast<int64_t>(t) + 100 + w) / 100.0f;
  const double weighted = std::trunc(static_cast<double>(static_cast<float>(value) * factor));
  // Clamped before the cast, because converting a double outside the int32_t range is undefined.
  int32_t result = weighted > 2147483647.0 ? INT32_MAX : weighted < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(weighted);
  // A modifier lost in the truncation still counts for one point: 3 at +10 percent is 3.3, cut to
  // 3, then raised to 4. With mixed signs the second test wins, so the value goes up.
  if (result == value) {
    if (t < 0 || w < 0) result = value - 1;
    if (t > 0 || w > 0) result = value + 1;
  }
  return result;
}

int32_t RollHits(int32_t, int32_t shooterCount, int32_t hitValue, int32_t) {
  if (DodgeMarker() < 0) return 0;
  int32_t hits = 0;
  int32_t remaining = hitValue > kMaxHitValue ? kMaxHitValue : hitValue;
  // Each shooter rolls once per chunk of up to 20 points. A value of 45 with 3 shooters makes
  // chunks of 20, 20 and 5, so 9 rolls and at most 9 hits; a value of 0 or less makes no roll.
  while (remaining > 0) {
    const int32_t chunk = remaining < 20 ? remaining : 20;
    for (int32_t i = 0; i < shooterCount; ++i)
      if (RandomInteger(25) < chunk) ++hits;
    remaining -= chunk;
  }
  return hits;
}

int32_t ComputeKills(int32_t hits, int32_t divisor, int32_t targetCount, int32_t* leftOver) {
  int32_t left = 0;
  int32_t kills = 0;
  if (KillBlock() >= 0 && hits > 0) {
    if (divisor <= 0) divisor = 1;
    kills = static_cast<int32_t>(std::trunc(static_cast<float>(hits) / static_cast<float>(divisor)));
    // The remainder also loses the defender bonus: 11 hits, divisor 4 and bonus 1 give 2 kills and
    // 11 - 1 - 8 = 2 left over. It is floored at 0.
    const int64_t rest = static_cast<int64_t>(hits) - OrderExecutionState.defenderBonus -
                         static_cast<int64_t>(kills) * divisor;
    left = rest < 1 ? 0 : static_cast<int32_t>(rest);
    // With more kills than targets the surplus is dropped, so no damage is left over for a stack
    // that is gone.
    if (kills > targetCount) {
      kills = targetCount;
      left = 0;
    }
  }
  if (leftOver) *leftOver = left;
  return kills;
}

void ApplyBattleLosses(int32_t province, int32_t firingSide, int32_t firingSlot, int32_t targetSide,
                       int32_t targetSlot, int32_t, int32_t hits, int32_t kills, int32_t leftOver) {
  if (!ValidProvince(province) || !ValidSide(firingSide) || !ValidSide(targetSide) || !ValidSlot(firingSlot) ||
      !ValidSlot(targetSlot))
    return;
  UnitSlot& target = At(province, targetSide, targetSlot);
  const UnitSlot& shooter = At(province, firingSide, firingSlot);
  const int32_t targetType = target.unitType;
  const int32_t durability = Durability(targetType);
  target.damage += leftOver;
  // Remainders add up across shots. With durability 4, stored damage 3 and a remainder of 2 make
  // 5: one more kill, and 1 stays stored.
  if (target.damage >= durability) {
    const int32_t extra = target.damage / durability;
    kills += extra;
    target.damage -= extra * durability;
  }
  // Caps the kills again, since the stored damage may have added some and a peer's number is not
  // yet limited to the stack.
  if (kills > target.numbers) kills = target.numbers;
  if (kills > 0) {
    target.numbers -= kills;
    Lower(target.freeNumbers, kills);
    Lower(target.startNumbers, kills);
    if (ValidType(targetType) && target.nation >= 0 && target.nation < kMajorCount)
      Lower(UnitTypeTable[targetType].nationCount[target.nation], kills);
    SelectionState.dialogAmount = kills;
    SelectionState.dialogProvince = province;
    SelectionState.dialogCity = targetSide;
    SelectionState.dialogBuilding = targetSlot;
    // The tallies, the ratings and the report are skipped in event steps 1 and 2; the losses
    // themselves still apply.
    if (EventStep != 1 && EventStep != 2) {
      (targetSide == 0 ? DefenderLosses() : AttackerLosses()) += kills;
      const int32_t nations[2] = {OrderExecutionState.attackerNation, OrderExecutionState.defenderNation};
      const int32_t index = RatingIndex(targetSide);
      for (int32_t r = 0; r < 2; ++r) {
        if (index < 0 || !ComputerMajor(nations[r]) || !ValidType(targetType)) continue;
        const int32_t rating = UnitTypeRatingTable[nations[r]][targetType][index];
        (targetSide == 0 ? RatedDefenderLosses() : RatedAttackerLosses())[r] +=
            AdjustCombatValue(rating, province, targetType, targetSide, 1) * kills;
      }
      ReportHit(shooter.nation, shooter.unitType, kills, target.nation, targetType);
    }
  }
  // A stack without a plate is treated as destroyed even with units left. The unit object is not
  // deleted here, and its number still goes to the hit effect at the end.
  if (target.numbers <= 0 || !ObjectThere(target.markerObject)) {
    DeleteIfThere(target.markerObject);
    target.markerObject = target.numbers = target.freeNumbers = target.startNumbers = 0;
    // Forgets the target, so a weighting done before the next target is set returns its value
    // unchanged.
    OrderExecutionState.targetSide = OrderExecutionState.targetSlot = -1;
    if (target.loadUsed > 0) {
      // Carrier types on a category 5 transport survive it unattached, so
      // ReturnAircraftAfterAirPhase no longer skips them as carried; other cargo goes down with
      // it.
      const bool cv = CategoryOf(targetType) == 5;
      for (int32_t k = 0; k < kSlotCount; ++k) {
        UnitSlot& c = At(province, targetSide, k);
        if (c.carriedBy != targetSlot || !Present(c)) continue;
        if (cv && ValidType(c.unitType) && UnitTypeTable[c.unitType].carrier) {
          c.carriedBy = -1;
        } else {
          ClearStackObjects(c);
          c.markerObject = c.numbers = c.freeNumbers = c.startNumbers = 0;
        }
      }
    }
  } else {
    // StepAttackAnimation moves this object as its plate.
    if (In(StackClass(target), 30, 49)) SelectionState.moveMarkerObject = target.markerObject;
    Refit(target, province, targetSide);
    const int32_t capacity = ValidType(targetType) ? UnitTypeTable[targetType].tspCapacity : 0;
    const int64_t room = static_cast<int64_t>(target.numbers) * capacity;
    // The transports left may be too few for their load: 3 of them at capacity 2 have room for 6,
    // so a load of 9 overflows by 3.
    if (target.loadUsed > room) {
      int64_t overflow = target.loadUsed - room;
      const bool cv = CategoryOf(targetType) == 5;
      // From the last slot down, stacks lose units until the overflow is covered. An overflow of 5
      // at weight 2 takes 2 units and leaves 1, which still costs the next such stack one unit.
      for (int32_t k = kSlotCount - 1; k >= 0 && overflow >= 1; --k) {
        UnitSlot& c = At(province, targetSide, k);
        if (c.carriedBy != targetSlot || !Present(c)) continue;
        if (cv && ValidType(c.unitType) && UnitTypeTable[c.unitType].carrier) continue;
        const int32_t weight = ValidType(c.unitType) && UnitTypeTable[c.unitType].tspWeight > 0
                                   ? UnitTypeTable[c.unitType].tspWeight
                                   : 1;
        int64_t lost = overflow / weight;
        if (lost < 1) lost = 1;
        if (lost > c.numbers) lost = c.numbers;
        Lower(c.numbers, static_cast<int32_t>(lost));
        Lower(c.freeNumbers, static_cast<int32_t>(lost));
        Lower(c.startNumbers, static_cast<int32_t>(lost));
        overflow -= lost * weight;
        if (c.numbers > 0) {
          if (ObjectThere(c.markerObject)) Refit(c, province, targetSide);
        } else {
          ClearStackObjects(c);
          c.markerObject = 0;
          c.carriedBy = -1;
        }
      }
    }
  }
  PlayHitEffect(target.unitObject, shooter.unitType, targetType, target.numbers, hits, kills);
}

bool ApplyBattleLossesFromPeer(int32_t province, float firingSide, float firingSlot, float targetSide,
                               float targetSlot, float shooterCount, float hits, float kills, float leftOver) {
  const float values[8] = {firingSide, firingSlot, targetSide, targetSlot, shooterCount, hits, kills, leftOver};
  // Checked as floats, because casting NaN or a number out of range to an integer is undefined;
  // nothing has been changed when false is returned.
  for (float v : values)
    if (!std::isfinite(v) || v < 0.0f || v > static_cast<float>(kMaxHitValue)) return false;
  const int32_t fs = static_cast<int32_t>(firingSide), fk = static_cast<int32_t>(firingSlot);
  const int32_t ts = static_cast<int32_t>(targetSide), tk = static_cast<int32_t>(targetSlot);
  if (!ValidProvince(province) || !ValidSide(fs) || !ValidSide(ts) || !ValidSlot(fk) || !ValidSlot(tk)) return false;
  ApplyBattleLosses(province, fs, fk, ts, tk, static_cast<int32_t>(shooterCount), static_cast<int32_t>(hits),
                    static_cast<int32_t>(kills), static_cast<int32_t>(leftOver));
  return true;
}

void ResolveHit(int32_t province, int32_t firingSide, int32_t firingSlot, int32_t shooterType, int32_t shooterCount,
                int32_t targetSide, int32_t targetSlot, int32_t targetType, int32_t targetCount) {
  if (!ValidProvince(province) || !ValidSide(firingSide) || !ValidSide(targetSide) || !ValidSlot(firingSlot) ||
      !ValidSlot(targetSlot) || !ValidType(shooterType) || !ValidType(targetType) || !In(shooterCount, 1, 10) ||
      !In(targetCount, 1, 10))
    return;
  const int32_t value =
      GetHitValue(province, firingSide, firingSlot, shooterType, targetSide, targetSlot, targetType, 1);
  const int32_t hits = RollHits(province, shooterCount, value, targetCount);
  int32_t divisor = UnitTypeTable[targetType].durability;
  // The bonus protects the target only when side 1 fires: durability 4 and bonus 1 need 5 hits for
  // a kill.
  if (firingSide == 1) divisor += OrderExecutionState.defenderBonus;
  int32_t kills = 0, left = 0;
  // A shot without hits still goes on to ApplyBattleLosses with zeros, which refits a surviving
  // stack and leads to the miss effect.
  if (hits > 0) kills = ComputeKills(hits, divisor, targetCount, &left);
  ApplyBattleLosses(province, firingSide, firingSlot, targetSide, targetSlot, shooterCount, hits, kills, left);
  // The peer gets kills and remainder as computed here, before stored damage is added;
  // ApplyBattleLosses adds the peer's own stored damage in the same way.
  if (HostInExecution())
    SendLosses(province, static_cast<float>(firingSide), static_cast<float>(firingSlot), static_cast<float>(targetSide),
         static_cast<float>(targetSlot), 1.0f, static_cast<float>(hits), static_cast<float>(kills),
         static_cast<float>(left));
}

bool IsCarrierBased(int32_t province, int32_t side, int32_t slot) {
  if (!ValidProvince(province) || !ValidSide(side) || !ValidSlot(slot)) return false;
  const UnitSlot& u = At(province, side, slot);
  if (!ValidType(u.unitType) || !UnitTypeTable[u.unitType].carrier || !ValidSlot(u.carriedBy)) return false;
  // A slotState that is a valid province number names where the carrier is looked up; otherwise it
  // is the given province.
  const int32_t where = ValidProvince(u.slotState) ? u.slotState : province;
  const UnitSlot& own = At(where, side, u.carriedBy);
  // The same slot number is tried on the own side, where the nation must match, then on the other
  // side, where class 50 alone decides.
  if (own.markerObject >= 0 && own.numbers >= 0 && own.nation == u.nation && StackClass(own) == 50) return true;
  return StackClass(At(where, 1 - side, u.carriedBy)) == 50;
}

}  // namespace game::units
