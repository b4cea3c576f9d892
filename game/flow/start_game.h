#pragma once
#include <cstdint>

#include "game/data/load_game.h"

// The start of a game: the scenario's state file into the tables, the
// world-map scene, the computer players' weight sets, the camera, the first
// turn's bookkeeping and the first temporary savegame.
namespace game::flow {

// Starts the scenario `scenario` with the five names of its ScenarioTable
// row. loaded 1: the tables were just filled from a savegame (no loading
// screen, the savegame's units, weather and weight sets stay; no savegame or
// saved-game list is written). keepTurn 1 skips the monthly update and the
// turn's reset, so a game resumed after a first-person battle goes on where
// it stood.
void StartGame(int32_t scenario, const char* stateFile, const char* provinceDataFile, const char* folder,
               const char* mapFile, const char* secondMapFile, uint8_t loaded, uint8_t keepTurn);

// What the last game of the process left behind, put back as a fresh
// process has it: the loading picture's series, the war orders remembered,
// the land battle's flags and the execution's state here, and through
// Turn().forgetLastGame the other modules' kept values and the random
// generator. A new game calls it as it starts, a loaded one before its load.
void ForgetLastGame();

// Builds the scene of the scenario's one map (the second map file is not
// used); a map file "-" builds none.
void LoadScenarioMap(int32_t scenario, const char* folder, const char* mapFile, const char* secondMapFile,
                     uint8_t loaded, int32_t mapIndex, const char* provinceDataPath);

// The climate period at the start month: the last row 0-4 whose start is not
// above the month (the scan stops at the first that is); 2 when none.
int32_t StartSeasonIndex(int32_t month);

// Per computer major nation that the scenario offers: its fitness file read,
// a weight set picked from its fitness band, the score since the pick 0 and
// the city value at the pick.
void PickComputerWeightSets(int32_t scenario);

// The members of the savegame loader's services that the game flow serves:
// start of the scenario afresh, the loading screen, sync, after-load and the
// time marks. The others stay as they are.
void FillLoadGameServices(game::data::LoadGameServices& services);

}  // namespace game::flow
