#pragma once
// The end of a game: the monthly victory check and the end-of-game screen
// (FrontEndState 11).
#include <cstdint>

namespace game::map {

enum VictoryKind : int32_t { kGameGoesOn = 0, kAxisVictory = 1, kAlliedVictory = 2, kDraw = 3 };

// Conquered main cities: 3 for the Axis with none Allied, or 4 for the Allies
// with none for the Axis, win; otherwise a draw after the scenario's end
// date. With a result the end screen opens, the computer nations get their
// review and learning files, and a network host tells the clients.
// VictoryResult takes the result.
int32_t CheckVictory();
// The conquered main cities counted for one side (1 Axis, 2 Allies).
int32_t CountConqueredMainCities(int32_t side);
// One frame of the end-of-game screen.
void RunEndOfGameScreen();

constexpr int32_t kEndScreenButtonWaitMs = 1000;
constexpr int32_t kEndScreenLeaveWaitMs = 5000;
constexpr int32_t kEndScreenAfterWaitMs = 500;

}  // namespace game::map
