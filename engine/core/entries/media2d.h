#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/entries/module.h"

namespace platform {
class Texture;
}

namespace engine::core {

struct Draw2dEntries : ModuleEntries {
  // Clears [x1, x2) x [y1, y2) of the current target to the colour (ARGB).
  void (*DrawBox)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) = nullptr;
  // Copies the rectangle (sx1, sy1)-(sx2, sy2) of the current target to (dx, dy); overlap is allowed.
  void (*CopyArea)(int32_t dx, int32_t dy, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2) = nullptr;
};

struct TextEntries : ModuleEntries {
  void (*SetTextFont)(const char* name, int32_t charset) = nullptr;
  int32_t (*TextWidth)(const char* text) = nullptr;
  int32_t (*TextHeight)(const char* text) = nullptr;
  void (*PrintTextAt)(int32_t x, int32_t y, const char* text) = nullptr;
  void (*SetTextColour)(int32_t a, int32_t r, int32_t g, int32_t b) = nullptr;  // the ink
};

struct ImageEntries : ModuleEntries {
  // Takes the sprite module's functions that the image module calls.
  void (*LinkSprites)() = nullptr;
  void (*SetImageColorKey)(int32_t r, int32_t g, int32_t b) = nullptr;
  // The texture of an image (negative numbers: textures loaded by file name); null when missing.
  platform::Texture* (*GetImageTexture)(int32_t image) = nullptr;
  int32_t (*GetImageWidth)(int32_t image) = nullptr;   // -1 when missing
  int32_t (*GetImageHeight)(int32_t image) = nullptr;  // -1 when missing
  float (*GetImageUScale)(int32_t image) = nullptr;    // 1.0 when missing
  float (*GetImageVScale)(int32_t image) = nullptr;
  bool (*ImageLoaded)(int32_t image) = nullptr;
  // Loads a file as image `image` with texture mode 0-3; false (506 not raised) on failure.
  bool (*LoadImageEntry)(const char* file, int32_t image, int32_t mode, int32_t divisor) = nullptr;
  void (*DeleteImage)(int32_t image) = nullptr;  // nothing for a missing image
  // The number of the image loaded from that file name, else the file loaded under the next
  // free negative number; 0 on failure.
  int32_t (*LoadOrFindImage)(const char* file) = nullptr;
  int32_t (*LoadOrFindImageEx)(const char* file, int32_t divisor) = nullptr;
  // The same for a picture file's bytes given in memory under that name.
  int32_t (*LoadOrFindImageFromBytes)(const char* file, const uint8_t* data, size_t size, int32_t divisor) = nullptr;
  // New empty images (one level, the default format); the texture or null.
  platform::Texture* (*MakeImage)(int32_t image, int32_t width, int32_t height) = nullptr;
  platform::Texture* (*MakeImageUsage)(int32_t image, int32_t width, int32_t height, uint32_t usage) = nullptr;
  platform::Texture* (*MakeRenderTargetImage)(int32_t image, int32_t width, int32_t height, uint32_t format) = nullptr;
  // Mode 1: a new copy of the pixels (rows packed) in *data, its bytes in *size; mode 0 frees *data.
  void (*GetImageData)(int32_t image, int32_t* width, int32_t* height, int32_t* bitsPerPixel, uint8_t** data,
                       int32_t* size, int32_t mode) = nullptr;
  // Makes or refills the image from packed rows; `size` bytes are readable at data.
  void (*SetImageData)(int32_t image, int32_t width, int32_t height, int32_t bitsPerPixel, const uint8_t* data,
                       size_t size) = nullptr;
  // A 48 x 48 icon from a ".ico" file; its handle, 0 on failure.
  std::intptr_t (*LoadIconImage)(const char* file) = nullptr;
  // The packed image store: open (mode 0 collects what loads read, 1 reads it
  // in place of single files; 1 on success) and close (written when collecting).
  int32_t (*OpenImageStore)(const char* file, int32_t mode) = nullptr;
  int32_t (*CloseImageStore)() = nullptr;
  // Remakes the image's texture at that size with the picture stretched over it (nothing for a missing image).
  void (*ResizeImageTextureEntry)(int32_t image, int32_t width, int32_t height) = nullptr;
  // The file name an image was loaded from; null when the image does not exist.
  const char* (*GetImageFileName)(int32_t image) = nullptr;
  // The two words other modules keep in an image record (nothing for a missing
  // image; a null out argument is skipped).
  void (*SetImageUserData)(int32_t image, std::intptr_t pointer, int32_t value) = nullptr;
  void (*GetImageUserData)(int32_t image, std::intptr_t* pointer, int32_t* value) = nullptr;
};

struct SpriteEntries : ModuleEntries {
  void (*SaveBackdrop)() = nullptr;
  void (*DrawAllSprites)() = nullptr;
  void (*RestoreBackdrop)() = nullptr;
  // Hooks of the image module: draw an image at once; images were loaded or changed.
  void (*PasteImage)(int32_t image, int32_t x, int32_t y, float uScale, float vScale, int32_t transparent) = nullptr;
  void (*ImagesChanged)() = nullptr;
  // The video module's hook: part (u, v scales; negative v: flipped) of a texture into a screen rectangle.
  void (*DrawTextureRect)(platform::Texture* texture, float uScale, float vScale, int32_t left, int32_t top,
                          int32_t right, int32_t bottom) = nullptr;
};

struct InputEntries : ModuleEntries {
  void (*Update)() = nullptr;  // per-frame input step
};

struct SoundEntries : ModuleEntries {
  void (*Update)(int32_t mode) = nullptr;
  int32_t (*SoundExists)(int32_t sound) = nullptr;  // 1 or 0
  // Mode 1: hands out a new copy of the sound's samples in *data (its byte
  // count in *size), the first 20 bytes of its PCM wave format in format,
  // average bytes per second x 8, average bytes per second / (bits / 8), and
  // whole seconds; *data stays null for a missing sound. Any other mode frees
  // the copy handed in through *data and nulls it.
  void (*GetSoundData)(int32_t sound, int32_t* bitRate, int32_t* sampleRate, int32_t* seconds, uint8_t** data,
                       int32_t* size, int32_t mode, uint8_t* format) = nullptr;
  // Replaces sound `sound` with a plain sound made from PCM samples; the four
  // words are the 16 bytes of a PCM format chunk (tag | channels << 16, rate,
  // average bytes per second, block align | bits << 16). 3002 when they do not
  // describe PCM the library plays.
  void (*MakeSoundFromData)(int32_t sound, const uint8_t* data, int32_t size, uint32_t tagChannels,
                            uint32_t sampleRate, uint32_t bytesPerSecond, uint32_t alignBits) = nullptr;
};

struct MusicEntries : ModuleEntries {
  void (*Update)() = nullptr;
};

struct VideoEntries : ModuleEntries {
  void (*Update)() = nullptr;
  void (*Freeze)() = nullptr;  // stops the per-frame frame copies
};

}  // namespace engine::core
