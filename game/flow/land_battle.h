#pragma once
#include <cstdint>

#include "game/data/running_game.h"

// Phase 51: the land battles of the month. Armies that stand together first,
// then the ordered offensives one at a time; the ordered stacks move in one
// move per call, allied defenders may join, then the battle is fought at once
// (no human concerned) or the battle box asks the players how.
namespace game::flow {

// Flags of the running battle. Whether a land unit came in from the sea is
// game::data::SeaLandingBattle, which the battle's rules read too.
struct LandBattleFlags {
  uint8_t contact = 0;          // the armies were already in contact
  uint8_t forcesMoved = 0;      // a force moved into the battle province
  int32_t reinforcementPass = 0;  // 0-9, the allied nation examined
  uint8_t reachMarked = 0;      // the reinforcing nation's reach is marked
  uint8_t reinforcementsDone = 0;
  int32_t chosenOffensive = -1;  // index 0-2 of the offensive being fought
  uint8_t boxShown = 0;          // the battle box of this battle was opened
};
extern LandBattleFlags LandBattle;

constexpr int32_t kRemoteForcesMoved = 101;
constexpr int32_t kRemoteBattleBox = 102;
constexpr int32_t kRemoteBattleChoice = 103;
constexpr int32_t kControlStartBattle = 1006;
constexpr int32_t kLandBattleWindowMode = game::data::kLandBattleBoxMode;

void RunLandBattleStep();
// The next battle province or -1; the attacker goes to SharedScratch.words[0].
int32_t ChooseNextLandBattle();
// The next province from ContactScanProvince where enemy armies of majors
// stand on both sides, or -1 (ContactScanProvince then 160); the attacker
// (the side-1 nation) goes to SharedScratch.words[0].
int32_t FindContactProvince();
void CancelOffensive(int32_t nation, int32_t index);
// 1 when a move into the province started.
int32_t ExecuteMovesIntoProvince(int32_t nation, int32_t province);
int32_t MoveAlliedReinforcements(int32_t attacker, int32_t province);
int32_t ReserveLandingShips(int32_t attacker, int32_t province);
void HandleBattleBoxClick(int32_t x, int32_t y, int32_t nation);
void StartPendingBattle(int32_t first);

}  // namespace game::flow
