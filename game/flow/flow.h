#pragma once
#include <cstdint>

// The game's main routine: the display set-up, the state loop that drives
// every screen (title, strategic map with its front end, unit gallery,
// first-person battle) and the title state that loads everything that does
// not depend on a scenario.
namespace game::flow {

// GameState values the loop knows.
enum LoopState : int32_t {
  kStateFirstStart = 0,
  kStateMap = 1,
  kStateMapSynced = 2,
  kStateBattle = 3,
  kStateEnd = 4,
  kStateReload = 5,
  kStateGallery = 6,
  kStateBackToMap = 7,
};

// Sets the display and the frame rate, starts the collision library and runs
// the state loop until the game reaches its end state or the engine is asked
// to quit. The result is not used.
int RunGame();
// RunGame's set-up before its loop: the display, the window, the frame rate,
// the collision library.
void PrepareGameLoop();

// One pass of the state loop for `state`: runs its step, presents a frame
// when the loop's rule asks for one and returns the next state. A state
// outside 0-7 (only a damaged savegame brings one) is reported and goes on
// as 1.
int32_t RunLoopPass(int32_t state);

// The title state. reentry 0 is the first start (settings, cover, music and
// the title card); any other value reloads the scenario-independent data
// after a display-mode change and opens the options screen. Sets GameState
// to 1. Its waits pump window messages and end early on a quit.
void RunTitleScreen(int32_t reentry);

// The first start's values: program stage, timers, the working folder
// "files", object number ranges, data folder names, save folders, font.
void InitGameStartup();

// Starts the title music and shows the start cover.
void ShowStartCover();

// Draws the title card on the screen (no present).
void DrawTitleCard();

// The title card's lines in the game's language.
const char* TitleCardLine();
const char* TitleCardSubtitle();

// Waits until more than `ms` have passed since TitleStartTime or the space
// key is down, handling window messages meanwhile (no frame is drawn).
// False when the program was asked to quit during the wait.
bool WaitSinceTitleStart(int32_t ms);

}  // namespace game::flow
