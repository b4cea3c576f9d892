// The front-end dispatcher, the main menu and what every screen shares.
#include <string>
#include <utility>

#include "engine/commands/bitmap.h"
#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/input.h"
#include "engine/commands/sound.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/map/frontend/colour_table.h"
#include "game/map/frontend/frontend.h"
#include "game/map/frontend/load_save_screen.h"
#include "game/map/frontend/menu_graphics.h"
#include "game/map/frontend/screen_kit.h"
#include "game/map/frontend/sounds.h"
#include "game/map/frontend/victory.h"

namespace game::map {

namespace screen {

// The static is built on the first call, so hooks can be set or read at any point of start-up;
// until SetFrontEndHooks runs, each member is empty.
FrontEndHooks& Hooks() {
  static FrontEndHooks hooks;
  return hooks;
}

int32_t Width() { return ScreenWidth(); }
int32_t Height() { return ScreenHeight(); }
int32_t AtX(float f) { return static_cast<int32_t>(f * static_cast<float>(Width())); }
int32_t AtY(float f) { return static_cast<int32_t>(f * static_cast<float>(Height())); }

// The background bitmap doubles as the "screen is open" mark. A screen that leaves without
// deleting it would make the next one skip its own opening steps.
bool FirstFrame() { return BitmapExists(kMenuBackgroundBitmap) != 1; }

void OpenScreen(const char* picture, int32_t paperColour) {
  const std::string file = std::string(data::DataFolder) + picture;
  LoadScreenBackground(file.c_str(), kLoadingBitmap, kMenuBackgroundBitmap);
  // Reads ColourTable, so InitColourTable must have run before a screen opens.
  SetInk(ColourTable[kColourBlack], ColourTable[paperColour]);
  SetTextSize(16);
  SetTextBold();
  SetTextTransparent();
}


void DrawButton(int32_t x, int32_t y, const char* label, int32_t top) { DrawMenuButton(x, y, label, top); }

// The area reaches 75 pixels to each side of x, edges included. `top` has to be the value the
// button was drawn with, or picture and click area drift apart.
bool InButton(int32_t mx, int32_t my, int32_t x, int32_t y, int32_t top) {
  return mx >= x - 75 && mx <= x + 75 && InBand(my, y, top);
}

bool InBand(int32_t my, int32_t y, int32_t top) { return my >= y - top && my <= y + 22; }

int32_t Now() { return TimerMilliseconds(); }

// Only tests the wait; the caller stores MenuClickTime itself when it takes the click. Without
// that, a button still held down would count again on the next frame.
bool ClickReady(int32_t wait) { return MouseClick() == 1 && Now() - data::MenuClickTime > wait; }

void PlayClick() { PlaySound(kSoundClick); }

void DeleteBackground() { DeleteScreenBackground(); }

void LeaveScreen() {
  DeleteBackground();
  ClearEntryBuffer();
}

}  // namespace screen

// Replaces the whole set: a member left empty in the argument also clears the hook set before.
void SetFrontEndHooks(FrontEndHooks hooks) { screen::Hooks() = std::move(hooks); }

namespace {

void RunHook(const std::function<void()>& hook) {
  // Calling an empty std::function throws, hence the test; a lobby without a hook simply does
  // nothing in that frame.
  if (hook) hook();
}

// The front end's own screens: a hook replaces them, else they run here.
void RunHookOr(const std::function<void()>& hook, void (*screen)()) {
  if (hook) hook();
  else screen();
}

}  // namespace

void RunFrontEnd() {
  FrontEndHooks& hooks = screen::Hooks();
  // The state is read once per call, so a screen that writes another state hands over on the next
  // call, not within this one.
  switch (data::FrontEndState) {
    case kFrontEndMainMenu: RunMainMenuScreen(); break;
    case kFrontEndNewGame: RunNewGameScreen(); break;
    case kFrontEndClientLobby: RunHook(hooks.runClientLobby); break;
    case kFrontEndHostLobby: RunHook(hooks.runHostLobby); break;
    case kFrontEndOptions: RunOptionsScreen(); break;
    case kFrontEndLoad: RunHookOr(hooks.runLoadScreen, RunLoadScreen); break;
    case kFrontEndQuit: RunQuitScreen(); break;
    case kFrontEndEndOfGame: RunHookOr(hooks.runEndOfGameScreen, RunEndOfGameScreen); break;
    case kFrontEndSave: RunHookOr(hooks.runSaveScreen, RunSaveScreen); break;
    case kFrontEndLanguage: RunLanguageScreen(); break;
    default: break;
  }
}

void RunMainMenuScreen() {
  const int32_t item = DrawMainMenu();
  if (item <= 0) return;
  // Must happen on the way out: the next screen finds no background bitmap and so loads its own
  // picture.
  screen::DeleteBackground();
  switch (item) {
    case kMenuSinglePlayer: data::FrontEndState = kFrontEndNewGame; break;
    case kMenuMultiplayer: data::FrontEndState = kFrontEndClientLobby; break;
    case kMenuHostMultiplayer: data::FrontEndState = kFrontEndHostLobby; break;
    case kMenuOptions: data::FrontEndState = kFrontEndOptions; break;
    case kMenuQuit: data::FrontEndState = kFrontEndQuit; break;
    default: break;
  }
}

int32_t DrawMainMenu() {
  using namespace screen;
  SetTextSize(16);
  if (FirstFrame()) {
    OpenScreen("Menues\\Main.png", kColourYellow);
    if (Hooks().clearHighlightedSprite) Hooks().clearHighlightedSprite();
    // Drops the wait left from an earlier screen, so ClickReady here depends only on the timer
    // having passed 600 ms.
    data::MenuClickTime = 0;
  }
  DrawBackgroundPicture();
  struct Item {
    int32_t item;
    float y;
    const char* english;
    const char* german;
  };
  // One table serves both drawing and hit test, so moving an item here moves its click area too.
  static constexpr Item kItems[] = {
      {kMenuSinglePlayer, 0.2f, "SINGLE PLAYER", "EINZELSPIEL"},
      {kMenuMultiplayer, 0.3f, "MULTIPLAYER", "MEHRSPIELER"},
      {kMenuHostMultiplayer, 0.4f, "HOST MULTIPLAYER", "LEITE MEHRSPIELER"},
      {kMenuOptions, 0.7f, "OPTIONS", "OPTIONEN"},
      {kMenuQuit, 0.8f, "QUIT", "ENDE"},
  };
  // The version and build that the game's files carry.
  const std::string version = std::string("Version ") + std::to_string(1) + "." + std::to_string(4) + "." +
                              std::to_string(0) + "  (Build #" + std::to_string(38) + " )";
  DrawTextAt(50, 10, version.c_str());
  const int32_t x = AtX(0.5f);
  for (const Item& item : kItems) DrawButton(x, AtY(item.y), Say(item.english, item.german), 5);

  int32_t chosen = kMenuNothing;
  if (ClickReady(600)) {
    const int32_t mx = MouseX(), my = MouseY();
    if (mx >= x - 75 && mx <= x + 75) {
      for (const Item& item : kItems) {
        // With a height of 600, the item at 0.2 stands at y 120 and takes clicks from 115 to 142;
        // the next starts at 175, so at most one matches.
        if (InBand(my, AtY(item.y), 5)) chosen = item.item;
      }
    }
    // A click beside the items leaves MenuClickTime alone and so starts no new wait.
    if (chosen != kMenuNothing) {
      PlayClick();
      data::MenuClickTime = Now();
      ClearEntryBuffer();
    }
  }
  return chosen;
}

}  // namespace game::map
