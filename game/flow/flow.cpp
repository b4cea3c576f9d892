#include "game/flow/flow.h"

#include "engine/commands/core.h"
#include "engine/commands/system.h"
#include "game/flow/display_setup.h"

namespace game::flow {

int RunGame() {
  SetUpGameDisplay();
  DisableEscapeKey();
  SetSyncRate(32);
  SyncOn();
  while (CheckEngineRunning()) {
    Sync();
  }
  return 0;
}

}  // namespace game::flow
