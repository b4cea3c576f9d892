/*
 * Declares the bitmap commands at global scope with only integers and C strings in their
 * signatures, so callers need no other engine header.
 */
#pragma once
#include <cstdint>

// The bitmap library's commands (bitmaps 1 to 22,000,000, 0 the screen; see engine/bitmap/bitmap.h).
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
void CopyBitmap(int32_t from, int32_t to);
// The source number and its rectangle come first, then the target number and its rectangle. With
// ten integers in a row, a swapped pair still compiles.
void CopyBitmapArea(int32_t from, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t to, int32_t toLeft, int32_t toTop, int32_t toRight, int32_t toBottom);
void MirrorBitmap(int32_t bitmap);
void FlipBitmap(int32_t bitmap);
void FadeBitmap(int32_t bitmap, int32_t percent);
void BlurBitmap(int32_t bitmap, int32_t level);
void RotateBitmap(int32_t bitmap, int32_t angle);  // 116: not supported

// Memory-block conversions: a block of the 12-byte image header and the pixels.
void BitmapToMemblock(int32_t bitmap, int32_t block);
// The source comes first here too, so the block precedes the bitmap, the reverse of
// BitmapToMemblock.
void MemblockToBitmap(int32_t block, int32_t bitmap);
