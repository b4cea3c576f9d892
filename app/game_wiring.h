#pragma once
// The game's modules reach each other only through their entry and hook
// records (the flow's entries, the savegame loader's services, the world-map
// scene's hooks, the unit rules' services, the front end's hooks). This file
// connects them: every member whose function exists is set to it, with a
// small adapter where the two sides pass values differently. Members of
// parts that are not there yet stay empty and do their neutral thing.
namespace app {

// Fills every record and installs the world-map objects as the game data's
// map scene. Call after the engine started and before the game runs; tests
// of the whole program call it as the program does.
void WireGame();

// Puts every record back to its defaults (tests).
void UnwireGame();

// The order screens' pictures (images 100-149 and 64-66), dropped where
// they exist when the order entry hands over to the execution.
void DropOrderScreenPictures();

}  // namespace app
