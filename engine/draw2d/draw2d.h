#pragma once
// 2D drawing on the current render target (the screen's back buffer or the
// current bitmap): colours, dots, lines, boxes, gradient boxes, circles,
// ellipses, pixel locks and area copies.
#include <cstddef>
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/draw2d/box_colour.h"

namespace engine::draw2d {

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void RefreshD3D(int32_t mode);  // 0 releases the line buffer, 1 makes it again
void FillEntries(core::ModuleLinkTable& links);

// ---- Commands ----
uint32_t Rgb(int32_t r, int32_t g, int32_t b);  // 0xFF000000 + each channel mod 256
int32_t RgbR(uint32_t colour);
int32_t RgbG(uint32_t colour);
int32_t RgbB(uint32_t colour);
void SetInk(uint32_t foreground, uint32_t background);
void ClearScreen(uint32_t colour);
void DrawDot(int32_t x, int32_t y);
void DrawDotColour(int32_t x, int32_t y, uint32_t colour);
uint32_t Point(int32_t x, int32_t y);  // 0 outside the target
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void DrawBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void DrawBoxColour(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// The boxes as DrawBoxColour fills them one by one, in one draw.
void DrawBoxesColour(const BoxColour* boxes, size_t count);
void DrawGradientBox(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour1, uint32_t colour2,
                     uint32_t colour3, uint32_t colour4);
void DrawCircle(int32_t x, int32_t y, int32_t radius);
void DrawEllipse(int32_t x, int32_t y, int32_t radiusX, int32_t radiusY);
void LockPixels();
void UnlockPixels();
std::intptr_t GetPixelsPointer();  // 0 while not locked
int32_t GetPixelsPitch();
void CopyArea(int32_t dx, int32_t dy, int32_t width, int32_t height, int32_t sx, int32_t sy);

}  // namespace engine::draw2d
