#pragma once
// What every front-end screen does alike: positions as truncated fractions
// of the display, the first frame, buttons and their hit boxes, the click
// rules and leaving. Private to the front end.
#include <cstdint>

#include "game/data/globals.h"
#include "game/map/frontend/frontend.h"

namespace game::map::screen {

int32_t Width();
int32_t Height();
// f x the display width (height), truncated.
int32_t AtX(float f);
int32_t AtY(float f);

// The English or the German text by Language.
inline const char* Say(const char* english, const char* german) { return data::Language == 1 ? german : english; }

// A screen's first frame: no background bitmap yet.
bool FirstFrame();
// Loads the screen's picture (DataFolder + `picture`) as the background and
// sets ink black on `paper`, text size 16, bold, transparent.
void OpenScreen(const char* picture, int32_t paperColour);
// The background onto the screen: DrawBackgroundPicture (menu_graphics.h).

// DrawMenuButton (menu_graphics.h): the button picture with its top left at
// (x - 75, y - top) and the label centred on (x, y), fitted to the picture.
void DrawButton(int32_t x, int32_t y, const char* label, int32_t top = 6);
// x - 75 <= mx <= x + 75 and y - top <= my <= y + 22.
bool InButton(int32_t mx, int32_t my, int32_t x, int32_t y, int32_t top = 6);
// The hit band of a line alone.
bool InBand(int32_t my, int32_t y, int32_t top = 6);

// The left button alone and more than `wait` ms since MenuClickTime.
bool ClickReady(int32_t wait);
int32_t Now();
void PlayClick();
// Deletes the background (bitmap and picture): the screen shown next opens afresh.
void DeleteBackground();
// DeleteBackground, and empties the typed-character buffer.
void LeaveScreen();

FrontEndHooks& Hooks();

}  // namespace game::map::screen
