#pragma once
#include <cstdint>

// What a computer nation's loaded weight set learns from battles, conquests
// and purchases. Human nations are never touched.
namespace game::ai {

// Battle kinds: 0 purchase, 1 land, 2 sea, 3 air.
constexpr int32_t kPurchase = 0;
constexpr int32_t kLandKind = 1;
constexpr int32_t kSeaKind = 2;
constexpr int32_t kAirKind = 3;

// The end of a battle: strengths and losses of both sides, each valued with
// the attacker's and the defender's ratings. beatenSide 0 the defenders, 1
// the attackers. The per-type counts of the battle are read from
// UnitTypeTable battleStats (0 attacking, 1 defending).
void UpdateFitnessAfterBattle(int32_t kind, int32_t province, int32_t attacker, int32_t defender,
                              int32_t attackersByAttacker, int32_t attackersByDefender, int32_t defendersByAttacker,
                              int32_t defendersByDefender, int32_t attackerLossesByAttacker,
                              int32_t attackerLossesByDefender, int32_t defenderLossesByAttacker,
                              int32_t defenderLossesByDefender, int32_t beatenSide);
// Moves one rating of a unit type by its record: side 0 defending, 1
// attacking; a purchase (kind 0, bought above 0) is turned into a battle kind.
void UpdateUnitTypeRatings(int32_t kind, int32_t nation, int32_t weightSet, int32_t side, int32_t unitType,
                           int32_t count, int32_t winPoints, int32_t lossPoints, int32_t bought);
// A province event (battle, conquest, loss) for one computer nation.
void UpdateFitnessForEvent(int32_t nation, int32_t weightSet, int32_t province, uint8_t success, uint8_t attacking,
                           int32_t ownStrength, int32_t ownLosses, int32_t enemyStrength, int32_t enemyLosses);
// One hit of a battle: the kills go to the win points of the shooter's type
// (for a computer shooter) and the loss points of the target's type (for a
// computer target). No rating changes.
void ReportBattleHit(int32_t kind, int32_t shooterNation, int32_t shooterSet, int32_t shooterType, int32_t kills,
                     int32_t targetNation, int32_t targetSet, int32_t targetType);

}  // namespace game::ai
