#pragma once
// The image module: pictures kept as device textures under numbers 1 to
// 22,000,000 (negative numbers for textures loaded by file name). Loading,
// grabbing from the drawing surface, saving by extension, pixel access and
// the entries the sprite, video, memory-block and 3D modules use.
//
// Errors (stored, not shown): 500 grab or save failed; 501 number outside
// 1 to 22,000,000; 502 no such image; 504 grab rectangle empty or outside
// the surface; 506 load failed; 116 not supported.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "platform/cursor.h"
#include "platform/device.h"

namespace engine::image {

// ---- Module entries ----
int32_t Constructor();
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);
void RefreshD3D(int32_t mode);  // 0 frees every image; 1 starts over
void LinkSprites();
void FillEntries(core::ModuleLinkTable& links);

// ---- Commands ----
void LoadImage(const char* file, int32_t image);
void LoadImageEx(const char* file, int32_t image, int32_t mode);
void DeleteImage(int32_t image);
int32_t ImageExists(int32_t image);
void GetImage(int32_t image, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t mode);
void PasteImage(int32_t image, int32_t x, int32_t y, int32_t transparent);
void SetImageColorKey(int32_t red, int32_t green, int32_t blue);
void SaveImage(const char* file, int32_t image);
// `compression` 1 to 5 writes a DDS as DXT1 to DXT5.
void SaveImageCompressed(const char* file, int32_t image, int32_t compression);
int32_t ImageWidth(int32_t image);
int32_t ImageHeight(int32_t image);
void RotateImage(int32_t image, float angle);

// ---- Entries for other modules ----
platform::Texture* GetImageTexture(int32_t image);
int32_t GetImageWidth(int32_t image);
int32_t GetImageHeight(int32_t image);
float GetImageUScale(int32_t image);
float GetImageVScale(int32_t image);
bool ImageLoaded(int32_t image);
const char* GetImageFileName(int32_t image);
// Loads a file (modes 0 mip-mapped, 1 single level, 2 cube, 3 volume; size
// divisor d > 0 divides the size, 16384 gives a 1 x 1 texture). False on failure.
bool LoadImageEntry(const char* file, int32_t image, int32_t mode, int32_t divisor);
platform::Texture* MakeImageEntry(int32_t image, int32_t width, int32_t height);
platform::Texture* MakeImageUsageEntry(int32_t image, int32_t width, int32_t height, uint32_t usage);
platform::Texture* MakeRenderTargetImageEntry(int32_t image, int32_t width, int32_t height, uint32_t format);
void LockImage(int32_t image);
void UnlockImage(int32_t image);
// Pixels outside level 0 of the texture, or of a format other than 32 bits, are left alone.
void SetImagePixel(int32_t image, int32_t row, int32_t column, int32_t alpha, int32_t red, int32_t green, int32_t blue);
void GetImagePixel(int32_t image, int32_t row, int32_t column, int32_t* red, int32_t* green, int32_t* blue);
void SetImageTranslucency(int32_t image, int32_t alpha);
void GetImageData(int32_t image, int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t** data,
                  int32_t* size, int32_t mode);
// `size`: the bytes readable at `data`; rows short of width x bits / 8 each leave the image untouched.
void SetImageData(int32_t image, int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* data,
                  size_t size);
void SetImageUserData(int32_t image, std::intptr_t pointer, int32_t value);
void GetImageUserData(int32_t image, std::intptr_t* pointer, int32_t* value);
void SetTextureFiltering(int32_t on);
void SetMipmapMode(int32_t mode);
void SetMipmapLodBias(float bias);
void SetImageLibraryFlag(int32_t value);
void SetImageLibraryMode(int32_t value);
void SetImageMemoryMode(int32_t value);
int32_t LoadOrFindImage(const char* file);
int32_t LoadOrFindImageEx(const char* file, int32_t divisor);
// The same for a picture file given in memory under that name (a converter's
// texture); the name finds it again. 0 when the bytes are no picture.
int32_t LoadOrFindImageFromBytes(const char* file, const uint8_t* data, size_t size, int32_t divisor);
// Replaces the texture by one of width x height holding the picture stretched to fill it.
void ResizeImageTextureEntry(int32_t image, int32_t width, int32_t height);
void ResizeImageTexture(int32_t image, int32_t width, int32_t height);
// Loads a 48 x 48 icon from a ".ico" (or ".cur") file; the handle, 0 on failure.
std::intptr_t LoadIconImage(const char* file);
// Called with an image's texture before DeleteImage and the resize free it
// (objects that show the texture drop it); null: no hook.
void SetTextureReferenceHook(void (*hook)(platform::Texture*));

// ---- The packed image store (see image_store.h) ----
// Mode 0 collects every file the library reads and writes them all to `file`
// on close; mode 1 reads `file`, whose entries are then read in place of the
// single files of the same names (names it lacks still come from single
// files). An open store is closed first. 1 on success; 0 for a bad mode or a
// missing or malformed store, which is reported and leaves the store closed.
int32_t OpenImageStore(const char* file, int32_t mode);
// Closes the store, writing it when it was collecting: 1 on success, 0 when
// none was open or the write failed. The destructor closes it too.
int32_t CloseImageStore();
// -1 closed (the state at start), 0 collecting, 1 reading.
int32_t ImageStoreState();

// ---- Queries for tests and tools ----
platform::Format DefaultFormat();
uint32_t ColorKey();
int32_t ImageLibraryFlag();
int32_t ImageLibraryMode();
int32_t ImageMemoryMode();
int32_t ImageBitsPerPixel(int32_t image);
// Faces kept for an image loaded as a cube (mode 2): 6, else 1; 0 when missing.
int32_t ImageFaceCount(int32_t image);
// The next power of two used by the resize (values above 4096 unchanged).
int32_t NextPowerOfTwo(int32_t value);
// The pixels of an icon handle of LoadIconImage; null for an unknown handle.
const platform::CursorImage* IconImage(std::intptr_t handle);

}  // namespace engine::image
