/*
 * Puts a province battle into its starting state and decides before each round which stacks take
 * part. BeginProvinceBattle resets the shared battle state, tells the peers and calls
 * SetUpProvinceBattle, which readies the stacks and then adds up unit counts, rated strengths and
 * the defender's bonus. PrepareBattleRound sets each stack's active flag, on which those sums
 * depend, and is called again for later rounds and at the battle's end.
 */
#include "game/units/battle_internal.h"

namespace game::units {

using namespace battle;

// Starts at 1. After reaching 7 it is put back to 6, so that each later advance evaluates the
// infantry again.
int32_t LandBattlePhase = 1;
int32_t RoundsInLandPhase = 0;
int32_t LandRoundCount = 0;
// Infantry per side on entering phase 6, from which later losses are counted.
int32_t CloseCombatInfantry[2] = {0, 0};
uint8_t StrategicTargetPresent = 0;
float DodgeDepth = 0;

void ClearBattleAnimation() {
  SelectionStateRecord& a = SelectionState;
  a.animationState = 0;
  a.moveMarkerObject = a.moveValueA = a.moveValueB = 0;
  a.dragX = a.dragY = a.dragZ = 0;
  a.animationValue = 0;
  DodgeDepth = 0;
  a.dialogUnitType = -1;
  a.dialogProvince = a.dialogCity = a.dialogBuilding = -1;
  a.dialogAmount = 0;
}

// A higher battleSpeed means a longer wait: at 50 the three pauses are 1050, 2550 and 5050. The
// added 50 keeps a short pause at speed 0.
int32_t StepPause() { return GameSettings.battleSpeed * 2000 / 100 + 50; }
int32_t ReturnFirePause() { return GameSettings.battleSpeed * 5000 / 100 + 50; }
int32_t RoundEndPause() { return GameSettings.battleSpeed * 10000 / 100 + 50; }

namespace battle {
int32_t AdjustCombatValue(int32_t rating, int32_t province, int32_t type, int32_t side, int32_t flag) {
  if (Svc().adjustCombatValue) return Svc().adjustCombatValue(rating, province, type, side, flag);
  return rating;
}
}  // namespace battle

void BeginProvinceBattle(int32_t province) {
  if (Svc().hideMouse) Svc().hideMouse();
  SelectionState.animationState = 0;
  auto& e = OrderExecutionState;
  e.BattleSubState = 2;
  // Must be 0 before the set-up, because PrepareBattleRound looks for strategic targets only in
  // round 0.
  e.battleRound = 0;
  ActiveSide() = 0;
  e.firingSide = 0;
  e.targetSide = 1;
  e.firingSlot = e.targetSlot = -1;
  ShotStage() = 1;
  DodgeMarker() = 0;
  AttackerUnitCount() = DefenderUnitCount() = AttackerLosses() = DefenderLosses() = 0;
  // The set-up only adds to the bonus, so it has to start from 0.
  e.defenderBonus = 0;
  ShipRetreatProvince() = -1;
  WindowMode = 0;
  MapInputOn = 1;
  BattleStepTime = FrameTime;
  LandBattlePhase = 1;
  RoundsInLandPhase = 0;
  // Before the set-up, so that the clients' stacks are ready before any shot.
  if (HostInExecution())
    Send(kActionBattleBegun, static_cast<float>(PhaseCode), static_cast<float>(e.BattleSubState), 0,
         static_cast<float>(province), static_cast<float>(e.targetSide), static_cast<float>(e.targetSlot), 0, 0);
  SetUpProvinceBattle(province);
}

void SetUpProvinceBattle(int32_t province) {
  WindowMode = 0;
  MapInputOn = 1;
  if (Svc().deleteImageRange) Svc().deleteImageRange(100, 149);
  for (auto& t : UnitTypeTable)
    for (int32_t& v : t.battleStats) v = 0;
  // Cleared before ReadyBattleStacks, whose search can only set it and is skipped while it is set.
  StrategicTargetPresent = 0;
  WithdrawalPending() = 0;
  if (!ValidProvince(province)) return;
  ReadyBattleStacks(province);
  for (int32_t& v : OrderExecutionState.tallies) v = 0;
  // The attacker comes first here although side 0 is the defender. Both nations rate the stacks of
  // both sides, each by its own table: 3 units rated 40 by the attacker, with no adjustment, add
  // 120 to entry 0 of their side.
  const int32_t nations[2] = {OrderExecutionState.attackerNation, OrderExecutionState.defenderNation};
  for (int32_t side = 0; side < 2; ++side) {
    const int32_t index = RatingIndex(side);
    for (int32_t k = 0; k < kSlotCount; ++k) {
      UnitSlot& u = At(province, side, k);
      if (u.markerObject <= 0 || u.numbers <= 0 || u.active != 1) continue;
      (side == 0 ? DefenderUnitCount() : AttackerUnitCount()) += u.numbers;
      for (int32_t r = 0; r < 2; ++r) {
        if (index < 0 || !ComputerMajor(nations[r]) || !ValidType(u.unitType)) continue;
        const int32_t rating = UnitTypeRatingTable[nations[r]][u.unitType][index];
        const int32_t value = AdjustCombatValue(rating, province, u.unitType, side, 1) * u.numbers;
        (side == 0 ? RatedDefenderStrength() : RatedAttackerStrength())[r] += value;
      }
    }
  }
  if (GameState != 3) {
    for (int32_t c = 0; c < kCitiesPerProvince; ++c) {
      const int32_t city = ProvinceCityTable[province][c];
      if (city < 0 || city >= kCityCount) continue;
      const CityBuildingRecord& b = CityBuildingTable[city];
      if (b.size <= 0 || b.kind < 0 || b.kind >= kBuildingTypeCount) continue;
      const BuildingTypeRecord& bt = BuildingTypeTable[b.kind];
      // A bonus above 0 raises the defender's limits in PassesMoraleCheck to 66 and 90.
      if (bt.softDefence > 0) OrderExecutionState.defenderBonus += bt.durability;
    }
    FocusCameraOnBattle(province);
  }
}

void ReadyBattleStacks(int32_t province) {
  if (!ValidProvince(province)) return;
  // Sets the active flags first; stacks left inactive keep their damage.
  PrepareBattleRound(province, 0);
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t k = 0; k < kSlotCount; ++k) {
      UnitSlot& u = At(province, side, k);
      if (u.markerObject > 0 && u.numbers > 0 && u.active == 1) u.damage = 0;
    }
}

// Mode 0 counts the units at the start into the type statistics and -1 the survivors; a round
// number counts nothing. Stacks without units or a marker object are passed over with their active
// flag unchanged.
void PrepareBattleRound(int32_t province, int32_t mode) {
  if (!ValidProvince(province)) return;
  const int32_t round = OrderExecutionState.battleRound;
  for (int32_t side = 0; side < 2; ++side) {
    for (int32_t k = 0; k < kSlotCount; ++k) {
      UnitSlot& u = At(province, side, k);
      if (u.numbers <= 0 || !ObjectThere(u.markerObject)) continue;
      if (ObjectThere(u.unitObject)) {
        ShowObject(u.unitObject);
        if (ObjectThere(u.secondMarkerObject)) HideObject(u.secondMarkerObject);
      } else if (ObjectThere(u.secondMarkerObject)) {
        ShowObject(u.secondMarkerObject);
      }
      const bool sided = ValidNation(u.nation) && (SideTable[u.nation].member == 1 || SideTable[u.nation].member == 2);
      if (!sided) {
        u.active = 0;
        continue;
      }
      if (ValidType(u.unitType)) {
        int32_t* stats = UnitTypeTable[u.unitType].battleStats;
        // Counted before the exclusions below, so ships and carried units that end up inactive are
        // still in the statistics.
        if (mode == 0) stats[side == 1 ? 0 : 1] += u.numbers;
        if (mode == -1) stats[side == 1 ? 2 : 3] += u.numbers;
      }
      const int32_t category = CategoryOf(u.unitType);
      // In a land province, ships take part only in round 0.
      if (ProvinceTable[province].terrain > 0 && In(category, 5, 12) && round > 0) {
        u.active = 0;
        continue;
      }
      if (u.carriedBy >= 0 && !IsCarrierBased(province, side, k)) {
        u.active = 0;
        continue;
      }
      // One attacking stack of classes 30 to 49 with a strategic attack and one fitting building
      // are enough; once the flag is set, later stacks skip the search.
      if (PhaseCode == kAirBattle && side == 1 && round == 0 && ProvinceTable[province].terrain > 0 &&
          In(StackClass(u), 30, 49) && UnitTypeTable[u.unitType].strategicAttack > 0 && !StrategicTargetPresent) {
        for (int32_t c = 0; c < kCitiesPerProvince; ++c) {
          const int32_t city = ProvinceCityTable[province][c];
          if (city < 0 || city >= kCityCount) continue;
          const CityBuildingRecord& b = CityBuildingTable[city];
          if (b.size < 1 || b.kind < 0 || b.kind >= kBuildingTypeCount) continue;
          if (BuildingTypeTable[b.kind].prodType == 1 || BuildingTypeTable[b.kind].proOil > 0) {
            StrategicTargetPresent = 1;
            break;
          }
        }
      }
      u.active = 1;
    }
  }
}

}  // namespace game::units
