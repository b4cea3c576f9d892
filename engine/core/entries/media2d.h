#pragma once
#include "engine/core/entries/module.h"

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
};

struct SpriteEntries : ModuleEntries {
  void (*SaveBackdrop)() = nullptr;
  void (*DrawAllSprites)() = nullptr;
  void (*RestoreBackdrop)() = nullptr;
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
