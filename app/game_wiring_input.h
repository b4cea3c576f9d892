#pragma once
// The strategic map's input (mouse, keys, click dispatcher, selection, start
// boxes and order clicks) connected to the flow's entries, the HUD and the
// order rules and unit moves it calls.
namespace app {

// Call at the end of WireGame: it keeps what the other wiring set.
void WireMapInput();

}  // namespace app
