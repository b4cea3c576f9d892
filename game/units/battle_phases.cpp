/*
 * Drives the sea and air battle phases in small steps, with at most one move into the province per
 * call. While battleProvince is -1 a call picks the next battle, by a scan for hostile fleets in
 * one sea zone or by a draw weighted by stack size. The attackers then move in, and the battle
 * window opens or the battle starts directly. The pick functions hand over the attacking nation in
 * SharedScratch.words[0], which must be read before anything else writes there. When nothing is
 * left to pick, the state is reset and the phase code moves on.
 */
#include "game/units/battle_phases.h"

#include <algorithm>
#include <cstdint>

#include "engine/commands/camera.h"
#include "game/units/battle_phases_internal.h"
#include "game/units/selection.h"
#include "game/units/slot_operations.h"
#include "game/units/unit_limit.h"

namespace game::units {

using namespace phases;

int32_t AirAttackOrder = -1;
// Index of the drawn order first, then the nation whose row holds it; both stay -1 when the scan
// finds a zone.
int32_t SeaAttackOrder[2] = {-1, -1};
int32_t SeaEncounterCursor = 0;

namespace {

BattlePhaseHooks& HookRecord() {
  static BattlePhaseHooks hooks;
  return hooks;
}

// The nation whose row holds the drawn air-attack order.
int32_t airOrderNation = -1;

int32_t& Cursor() { return Hooks().seaEncounterCursor ? Hooks().seaEncounterCursor() : SeaEncounterCursor; }

int32_t ExecuteMoves(int32_t nation, int32_t province) {
  return Hooks().executeMovesIntoProvince ? Hooks().executeMovesIntoProvince(nation, province) : 0;
}

// Both fields must be set, so zeroing them in UseUpOrder keeps the order out of later draws.
bool AttackOrderInUse(const MoveOrder& m) { return m.orderNumber > 0 && m.moveDone; }

// A cancelled attack order: no longer in use, no attack, no units bound to it.
void UseUpOrder(MoveOrder& m) {
  m.orderNumber = 0;
  m.moveDone = 0;
  m.count = 0;
}

void ClearActiveFlags() {
  for (auto& province : UnitSlotTable)
    for (auto& side : province)
      for (UnitSlot& u : side) u.active = 0;
}

bool NavalPresent(const UnitSlot& u) { return Present(u) && IsNavalCategory(CategoryOf(u.unitType)); }

// The first present naval stack of the zone (side 0 first) at war with the nation hands the zone over.
bool HandOverToEnemyFleet(int32_t b, int32_t nation) {
  for (int32_t side = 0; side < 2; ++side)
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
      const UnitSlot& u = At(b, side, slot);
      if (NavalPresent(u) && NationRelation(u.nation, nation) == 2) {
        HandOverSeaZone(b, side, slot);
        return true;
      }
    }
  return false;
}

// The weighted draw over the orders' weights, walked as they were weighed.
// Sets `index` and `rowNation` to each visited order; the drawn order's target, or -1.
int32_t DrawOrder(const int32_t (&weights)[kMajorCount][kMoveOrderCount], int64_t sum, int32_t& index,
                  int32_t& rowNation) {
  if (sum <= 0) return -1;
  // r is compared with the running sum: with weights 3 and 5, an r up to 3 takes the first order
  // and 4 to 8 the second. The + 1 keeps r above 0.
  const int64_t r = RandomInteger(static_cast<int32_t>(std::min<int64_t>(sum - 1, INT32_MAX))) + 1;
  int64_t running = 0;
  for (int32_t n = 0; n < kMajorCount; ++n)
    for (int32_t i = 0; i < kMoveOrderCount; ++i) {
      const MoveOrder& m = NationOrderTable[n].moves[i];
      if (!AttackOrderInUse(m)) continue;
      // Set on each visit, so after a draw they name the drawn order for CancelDrawnOrder.
      index = i;
      rowNation = n;
      running += weights[n][i];
      if (weights[n][i] > 0 && running >= r) {
        SharedScratch.words[0] = n;  // the order's own stack (its weight needs one)
        return m.toProvince;
      }
    }
  return -1;
}

void EndPhase(bool air) {
  if (air) {
    ++PhaseCode;
    svc::BuildPhaseTitleText();
    if (Hooks().undimAllUnitObjects) Hooks().undimAllUnitObjects();
  } else {
    PhaseCode = kAirBattle;
    svc::BuildPhaseTitleText();
  }
  auto& e = OrderExecutionState;
  e.BattleSubState = 0;
  // -1 makes the first call of the next phase pick a battle.
  e.battleProvince = -1;
  e.attackerNation = e.defenderNation = -1;
  AttackerUnitCount() = DefenderUnitCount() = AttackerLosses() = DefenderLosses() = 0;
}

void CancelDrawnOrder(bool air) {
  const int32_t nation = air ? airOrderNation : SeaAttackOrder[1];
  const int32_t index = air ? AirAttackOrder : SeaAttackOrder[0];
  // A battle found by the sea scan has no order behind it, so nothing is cancelled.
  if (!IsMajor(nation) || index < 0 || index >= kMoveOrderCount) return;
  MoveOrder& m = NationOrderTable[nation].moves[index];
  m.toProvince = -1;
  m.fromProvince = -1;
  // Nothing of it moves any more: no units stay bound to it.
  UseUpOrder(m);
}

void RunBattlePhase(bool air) {
  auto& e = OrderExecutionState;
  if (e.battleProvince < 0) {
    const int32_t p = air ? PickAirAttackProvince() : PickSeaBattleProvince();
    const int32_t n = SharedScratch.words[0];
    if (!ValidProvince(p) || !ValidNation(n)) {
      // With aircraft still to bring home the phase goes on next frame.
      if (air && ReturnAircraftAfterAirPhase()) return;
      EndPhase(air);
      return;
    }
    PlayerNation = n;
    e.attackerNation = n;
    // The pick may have changed who controls the zone, so the holder is asked only now.
    e.defenderNation = Holder(p);
    e.battleProvince = p;
    e.BattleSubState = 0;
    ShipRetreatProvince() = -1;
    SeaLandingBattle = 0;
    if (Hooks().resetAllyMoves) Hooks().resetAllyMoves();
    e.battleRound = 0;
  }
  const int32_t a = e.attackerNation, p = e.battleProvince;
  // Brings in one move per call and counts it; the next call goes on with the same province.
  if (ExecuteMoves(a, p)) {
    ++AttackerUnitCount();
    return;
  }
  // Once the attacker has no more moves, the other majors of the same side follow.
  for (int32_t i = 0; i < kMajorCount; ++i) {
    if (i == a || !ValidNation(a) || SideTable[i].member != SideTable[a].member) continue;
    if (ExecuteMoves(i, p)) {
      ++AttackerUnitCount();
      return;
    }
  }
  // Nobody came in, so the order is cancelled; otherwise it could be drawn again without end.
  if (AttackerUnitCount() == 0) {
    e.battleProvince = -1;
    CancelDrawnOrder(air);
    return;
  }
  AttackerUnitCount() = 0;
  // Without a human on either side the battle starts at once, unless ComputerOnlyGame is set.
  if (Human(a) || Human(e.defenderNation) || ComputerOnlyGame) {
    e.attackerChoice = e.defenderChoice = 0;
    WindowMode = air ? 10003 : 10002;
    OrderWindowFlag = 0;
    FocusCameraOnBattle(p);
    if (Host())
      Send(kActionBattleBox, static_cast<float>(WindowMode), static_cast<float>(MapCameraId),
           static_cast<float>(ProvinceTable[p].markerObject), static_cast<float>(a),
           static_cast<float>(e.defenderNation), static_cast<float>(p), static_cast<float>(PhaseCode), 0);
  } else {
    BeginProvinceBattle(p);
  }
  if (air) BattleStepTime = FrameTime;
}

}  // namespace

void SetBattlePhaseHooks(BattlePhaseHooks hooks) { HookRecord() = std::move(hooks); }
const BattlePhaseHooks& CurrentBattlePhaseHooks() { return HookRecord(); }

namespace phases {
void HandOverSeaZone(int32_t p, int32_t side, int32_t slot) {
  const int32_t nation = At(p, side, slot).nation;
  ProvinceTable[p].control = nation;
  const int32_t flag = ValidNation(nation) ? NationTable[nation].flagImage : 0;
  svc::TextureObject(ProvinceTable[p].markerObject, flag > 0 && svc::ImageLoaded(flag) ? flag : 49);
  if (side != 1) return;
  // Side 0 goes to free slots of side 1, then side 1 to free slots of side 0, in slot order; a
  // stack that finds no free slot is not copied.
  for (int32_t k = 0; k < kSlotCount; ++k) {
    if (FreeSlot(At(p, 0, k))) continue;
    const int32_t j = FirstFreeSlot(p, 1);
    if (j >= 0) CopyUnitSlot(p, 0, k, p, 1, j, 1, 1);
  }
  for (int32_t k = 0; k < kSlotCount; ++k) {
    if (FreeSlot(At(p, 1, k))) continue;
    const int32_t j = FirstFreeSlot(p, 0);
    if (j >= 0) CopyUnitSlot(p, 1, k, p, 0, j, 1, 1);
  }
}
}  // namespace phases

void RunAirBattlePhase() { RunBattlePhase(true); }
void RunSeaBattlePhase() { RunBattlePhase(false); }

int32_t PickAirAttackProvince() {
  SharedScratch.words[0] = -1;
  AirAttackOrder = -1;
  airOrderNation = -1;
  ClearActiveFlags();
  static int32_t weights[kMajorCount][kMoveOrderCount];
  int64_t sum = 0;
  for (int32_t n = 0; n < kMajorCount; ++n)
    for (int32_t i = 0; i < kMoveOrderCount; ++i) {
      MoveOrder& m = NationOrderTable[n].moves[i];
      // Zeroed before any skip, because the static array still holds the weights of the last call.
      weights[n][i] = 0;
      if (!AttackOrderInUse(m)) continue;
      UnitSlot* stack = OrderSourceStack(n, m);
      if (!stack) {
        UseUpOrder(m);
        continue;
      }
      const int32_t N = stack->nation;
      const int32_t b = m.toProvince;
      bool found = false;
      if (ValidProvince(b) && IsMajor(Holder(b))) {
        // A sea zone whose holder is not at war with the stack's nation can still be a target if
        // an enemy fleet is there: the fleet takes control, and the holder is asked again below.
        if (IsSea(b) && NationRelation(N, Holder(b)) != 2) found = HandOverToEnemyFleet(b, N);
        if (NationRelation(N, Holder(b)) == 2) {
          if (!found) {
            // On land, a city with a badge and a building of prodType 1 makes a target; on land
            // and at sea, so does an enemy stack on side 0.
            if (!IsSea(b))
              for (int32_t city : ProvinceCityTable[b]) {
                if (city < 0 || city >= kCityCount || CityTable[city].badgeObject <= 0) continue;
                const CityBuildingRecord& bd = CityBuildingTable[city];
                if (bd.buildingObject > 0 && bd.size > 0 && In(bd.kind, 0, kBuildingTypeCount - 1) &&
                    BuildingTypeTable[bd.kind].prodType == 1)
                  found = true;
              }
            for (const UnitSlot& d : UnitSlotTable[b][0])
              if (Present(d) && NationRelation(d.nation, N) == 2) found = true;
          }
          // Stacks other than aircraft keep weight 0, but their order stays in use.
          if (found && stack && Present(*stack) && IsAircraftCategory(CategoryOf(stack->unitType))) {
            stack->active = 1;
            weights[n][i] = stack->numbers;
            sum += stack->numbers;
          }
        }
      }
      if (!found) UseUpOrder(m);
    }
  return DrawOrder(weights, sum, AirAttackOrder, airOrderNation);
}

int32_t PickSeaBattleProvince() {
  SharedScratch.words[0] = -1;
  SeaAttackOrder[0] = SeaAttackOrder[1] = -1;
  int32_t& cursor = Cursor();
  // Fleets already facing each other come before the orders. Once the scan is through, the cursor
  // stays at kProvinceCount and calls go straight to the draw.
  if (cursor < kProvinceCount) {
    for (int32_t p = cursor < 0 ? 0 : cursor; p < kProvinceCount; ++p) {
      if (!IsSea(p) || !OnMap(p) || !IsMajor(Holder(p))) continue;
      for (const UnitSlot& d : UnitSlotTable[p][0]) {
        if (!NavalPresent(d)) continue;
        for (const UnitSlot& a : UnitSlotTable[p][1]) {
          if (!NavalPresent(a) || NationRelation(d.nation, a.nation) != 2) continue;
          SharedScratch.words[0] = a.nation;
          // Gives control to side 0's nation before RunBattlePhase asks for the holder as
          // defender.
          ProvinceTable[p].control = d.nation;
          // The attackers are in the zone already; with 0 here and no moves coming in,
          // RunBattlePhase would give the battle up.
          AttackerUnitCount() = 1;
          // The next scan goes on behind this zone, so that a battle that
          // leaves both fleets in place is not fought again and again.
          cursor = p + 1;
          return p;
        }
      }
    }
    cursor = kProvinceCount;
  }
  ClearActiveFlags();
  static int32_t weights[kMajorCount][kMoveOrderCount];
  int64_t sum = 0;
  for (int32_t n = 0; n < kMajorCount; ++n)
    for (int32_t i = 0; i < kMoveOrderCount; ++i) {
      MoveOrder& m = NationOrderTable[n].moves[i];
      weights[n][i] = 0;
      if (!AttackOrderInUse(m)) continue;
      UnitSlot* stack = OrderSourceStack(n, m);
      if (!stack) {
        UseUpOrder(m);
        continue;
      }
      const int32_t N = stack->nation;
      const int32_t b = m.toProvince;
      if (!ValidProvince(b) || !IsSea(b) || !IsMajor(Holder(b)) || NationRelation(N, Holder(b)) == 1) continue;
      // The result is not needed, since the holder is read again on the next line. Unlike in the
      // air draw, an order without an enemy here stays in use.
      HandOverToEnemyFleet(b, N);
      if (IsMajor(Holder(b)) && NationRelation(N, Holder(b)) == 2 && stack && NavalPresent(*stack)) {
        stack->active = 1;
        weights[n][i] = stack->numbers;
        sum += stack->numbers;
      }
    }
  return DrawOrder(weights, sum, SeaAttackOrder[0], SeaAttackOrder[1]);
}

// Handles at most one stack that must leave and then returns 1; a result of 0 lets the phase end.
int32_t ReturnAircraftAfterAirPhase() {
  for (int32_t p = 0; p < kProvinceCount; ++p) {
    if (!OnMap(p)) continue;
    for (int32_t side = 0; side < 2; ++side)
      for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        UnitSlot& u = At(p, side, slot);
        if (!OnMapStack(u) || MovementOf(u.unitType) != kMoveAir) continue;
        if (IsSea(p) && u.carriedBy >= 0) continue;
        if (!IsSea(p) && ValidNation(Holder(p)) && Allied(Holder(p), u.nation)) continue;
        // The carrier's side and slot are read from words[1] and words[2]; one on the other side,
        // or the stack itself, is refused.
        if (IsSea(p) && FindCarrierForStack(p, side, slot, u.numbers, p, -1, -1) &&
            SharedScratch.words[1] == side && ValidSlot(SharedScratch.words[2]) && SharedScratch.words[2] != slot) {
          UnitSlot& carrier = At(p, side, SharedScratch.words[2]);
          u.carriedBy = SharedScratch.words[2];
          const int64_t load =
              static_cast<int64_t>(carrier.loadUsed) + static_cast<int64_t>(u.numbers) * UnitTypeTable[u.unitType].tspWeight;
          carrier.loadUsed = static_cast<int32_t>(std::min<int64_t>(load, INT32_MAX));
          continue;
        }
        const int32_t t = ChooseRetreatProvince(p, side, slot);
        // The stack is destroyed if there is no province to go to or the unit limit check refuses
        // the move.
        if (ValidProvince(t) && CheckUnitLimit(p, side, slot, u.numbers, t, u.carriedBy))
          RetreatUnit(p, side, slot, t);
        else
          DestroyUnitsInSlot(p, side, slot);
        // One stack a frame: its move (or the pause of its destruction) runs first.
        return 1;
      }
  }
  return 0;
}

}  // namespace game::units
