#pragma once
#include "engine/core/entries/module.h"

namespace engine::core {

struct Draw2dEntries : ModuleEntries {
  void (*DrawBox)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) = nullptr;
  void (*CopyArea)(int32_t dx, int32_t dy, int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2) = nullptr;
};

struct TextEntries : ModuleEntries {
  void (*SetTextFont)(const char* name, int32_t charset) = nullptr;
  int32_t (*TextWidth)(const char* text) = nullptr;
  int32_t (*TextHeight)(const char* text) = nullptr;
  void (*PrintTextAt)(int32_t x, int32_t y, const char* text) = nullptr;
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
};

struct MusicEntries : ModuleEntries {
  void (*Update)() = nullptr;
};

struct VideoEntries : ModuleEntries {
  void (*Update)() = nullptr;
};

}  // namespace engine::core
