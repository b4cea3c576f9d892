#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/draw2d/box_colour.h"

// 2D drawing on the current target (the screen or the current bitmap).
// Colours are 32-bit ARGB; coordinates are pixels of the target.

// ---- Colours and ink ----
uint32_t RGB(int32_t r, int32_t g, int32_t b);  // 0xFF000000 + each channel mod 256
int32_t RgbR(uint32_t colour);
int32_t RgbG(uint32_t colour);
int32_t RgbB(uint32_t colour);
void SetInk(uint32_t foreground, uint32_t background);

// ---- Drawing ----
void ClearScreen(uint32_t colour);  // also puts the text cursor at (0, 0)
void DrawDot(int32_t x, int32_t y);  // in the ink
void DrawDotColour(int32_t x, int32_t y, uint32_t colour);
uint32_t Point(int32_t x, int32_t y);  // the pixel's colour; 0 outside
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // first pixel drawn, last not
void DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);   // [x1, x2) x [y1, y2) in the ink
// Many boxes at once, each as DrawBox fills it in its own colour (later boxes over earlier).
using BoxColour = engine::draw2d::BoxColour;
void DrawBoxes(const BoxColour* boxes, size_t count);
void DrawGradientBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour1, uint32_t colour2,
                     uint32_t colour3, uint32_t colour4);  // colours: bottom-left, top-left, bottom-right, top-right
void DrawCircle(int32_t x, int32_t y, int32_t radius);
void DrawEllipse(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY);

// ---- Pixel access ----
void LockPixels();
void UnlockPixels();
std::intptr_t GetPixelsPointer();  // row 0 first; 0 while not locked
int32_t GetPixelsPitch();          // bytes from one row to the next
void CopyArea(int32_t dx, int32_t dy, int32_t width, int32_t height, int32_t sx, int32_t sy);
