#pragma once
// The game's main routine and its states.

namespace game::flow {

// Sets the display, the frame rate and runs the game's state loop until the
// engine is asked to quit or the game reaches its end state.
int RunGame();

}  // namespace game::flow
