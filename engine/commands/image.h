#pragma once
#include <cstdint>

// The image library's commands (images 1 to 22,000,000; see engine/image/image.h).
void LoadImage(const char* file, int32_t image);  // texture mode 0
void LoadImageEx(const char* file, int32_t image, int32_t mode);
void DeleteImage(int32_t image);
int32_t ImageExists(int32_t image);
void GetImage(int32_t image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mode);
void GetImageNoFlag(int32_t image, int32_t x1, int32_t y1, int32_t x2, int32_t y2);  // grab mode 0
void PasteImage(int32_t image, int32_t x, int32_t y, int32_t transparent);
void PasteImageAt(int32_t image, int32_t x, int32_t y);
void SetImageColorKey(int32_t red, int32_t green, int32_t blue);
void SaveImage(const char* file, int32_t image);  // format by the name's extension
int32_t ImageWidth(int32_t image);                 // -1 when missing
int32_t ImageHeight(int32_t image);
void RotateImage(int32_t image, float angle);  // 116: not supported
void ResizeImageTexture(int32_t image, int32_t width, int32_t height);

// Memory-block conversions: a block of the 12-byte image header and the pixels.
void ImageToMemblock(int32_t image, int32_t block);
void MemblockToImage(int32_t block, int32_t image);
