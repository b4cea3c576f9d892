/*
 * Sets the screen mode first, then restyles and maximises the window.
 */
#include "game/flow/display_setup.h"

#include "engine/commands/display.h"

namespace game::flow {

void SetUpGameDisplay() {
  SetDisplayMode(800, 600, 16);
  SetWindowLayout(0, 0, 0);
  MaximizeWindow();
}

}  // namespace game::flow
