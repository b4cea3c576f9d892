#include "game/flow/display_setup.h"

#if __has_include("engine/commands/display.h")
#include "engine/commands/display.h"
#define VALTORIA_HAVE_DISPLAY_COMMANDS 1
#endif

namespace game::flow {

void SetUpGameDisplay() {
#ifdef VALTORIA_HAVE_DISPLAY_COMMANDS
  SetDisplayMode(800, 600, 16);
  SetWindowLayout(0, 0, 0);
  MaximizeWindow();
#endif
}

}  // namespace game::flow
