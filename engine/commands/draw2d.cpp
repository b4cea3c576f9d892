/*
 * Forwards the 2D drawing commands to engine::draw2d, which holds the ink, the target and the
 * pixel lock. Because the ink is shared state, SetInk affects later dots and boxes that take no
 * colour of their own.
 */
#include "engine/commands/draw2d.h"

#include "engine/draw2d/draw2d.h"

namespace d2 = engine::draw2d;

uint32_t RGB(int32_t r, int32_t g, int32_t b) { return d2::Rgb(r, g, b); }
int32_t RgbR(uint32_t colour) { return d2::RgbR(colour); }
int32_t RgbG(uint32_t colour) { return d2::RgbG(colour); }
int32_t RgbB(uint32_t colour) { return d2::RgbB(colour); }
void SetInk(uint32_t foreground, uint32_t background) { d2::SetInk(foreground, background); }
void ClearScreen(uint32_t colour) { d2::ClearScreen(colour); }
void DrawDot(int32_t x, int32_t y) { d2::DrawDot(x, y); }
void DrawDotColour(int32_t x, int32_t y, uint32_t colour) { d2::DrawDotColour(x, y, colour); }
uint32_t Point(int32_t x, int32_t y) { return d2::Point(x, y); }
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { d2::DrawLine(x1, y1, x2, y2); }
void DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2) { d2::DrawBox(x1, y1, x2, y2); }
// The count is in boxes, not bytes, and the array must hold at least that many.
void DrawBoxes(const BoxColour* boxes, size_t count) { d2::DrawBoxesColour(boxes, count); }
void DrawGradientBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour1, uint32_t colour2,
                     uint32_t colour3, uint32_t colour4) {
  d2::DrawGradientBox(x1, y1, x2, y2, colour1, colour2, colour3, colour4);
}
void DrawCircle(int32_t x, int32_t y, int32_t radius) { d2::DrawCircle(x, y, radius); }
void DrawEllipse(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY) { d2::DrawEllipse(x, y, radiusX, radiusY); }
// The pointer and pitch below are meant to be read between this call and UnlockPixels.
void LockPixels() { d2::LockPixels(); }
void UnlockPixels() { d2::UnlockPixels(); }
std::intptr_t GetPixelsPointer() { return d2::GetPixelsPointer(); }
int32_t GetPixelsPitch() { return d2::GetPixelsPitch(); }
// The destination comes first, then the size, and the source last; all six are int32_t, so a wrong
// order still compiles.
void CopyArea(int32_t dx, int32_t dy, int32_t width, int32_t height, int32_t sx, int32_t sy) {
  d2::CopyArea(dx, dy, width, height, sx, sy);
}
