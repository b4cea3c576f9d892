#pragma once
// The bitmap module: off-screen drawing surfaces numbered 1 to 22,000,000
// (0 is the screen's back buffer), loaded from picture files, copied,
// stretched, mirrored, flipped, faded and blurred, and chosen as the target
// of the 2D drawing commands.
//
// Errors (stored, not shown): 1001 number out of range; 1002 no such
// bitmap; 1003 the file did not load; 116 not supported.
#include <cstddef>
#include <cstdint>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"

namespace engine::bitmap {

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void RefreshD3D(int32_t mode);  // 0: every bitmap is lost; 1: bitmap 0 again
void FillEntries(core::ModuleLinkTable& links);

// ---- Commands ----
void CreateBitmap(int32_t bitmap, int32_t width, int32_t height);
void LoadBitmap(const char* file, int32_t bitmap);
void DeleteBitmap(int32_t bitmap);
void SetCurrentBitmap(int32_t bitmap);
int32_t GetCurrentBitmap();
int32_t BitmapExists(int32_t bitmap);
int32_t BitmapWidth(int32_t bitmap);
int32_t BitmapHeight(int32_t bitmap);
int32_t BitmapDepth(int32_t bitmap);
int32_t BitmapMirrored(int32_t bitmap);
int32_t BitmapFlipped(int32_t bitmap);
int32_t CurrentBitmapExists();
int32_t CurrentBitmapWidth();
int32_t CurrentBitmapHeight();
int32_t CurrentBitmapDepth();
int32_t CurrentBitmapMirrored();
int32_t CurrentBitmapFlipped();
// Copies the overlap of the two sizes from (0, 0), pixel for pixel.
void CopyBitmap(int32_t from, int32_t to);
// Rectangles (right and bottom exclusive) are cut to their bitmaps. The same
// width copies the source's rows; other widths sample the nearest pixels.
void CopyBitmapArea(int32_t from, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t to,
                    int32_t toLeft, int32_t toTop, int32_t toRight, int32_t toBottom);
void MirrorBitmap(int32_t bitmap);
void FlipBitmap(int32_t bitmap);
void FadeBitmap(int32_t bitmap, int32_t percent);  // above 100: nothing
void BlurBitmap(int32_t bitmap, int32_t level);    // above 9: nothing
void RotateBitmap(int32_t bitmap, int32_t angle);  // 116

// ---- Memory-block partner ----
void GetBitmapData(int32_t bitmap, int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t** data,
                   int32_t* size, int32_t mode);
void SetBitmapData(int32_t bitmap, int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* data,
                   size_t size);

}  // namespace engine::bitmap
