#pragma once

// The first-person battle in the program: the flow's battle entries, the
// battle's services and the battlefield's, combatants', shots' and player's
// hooks filled with the engine's commands and the game's modules.
namespace app {

void WireBattle();
void UnwireBattle();

}  // namespace app
