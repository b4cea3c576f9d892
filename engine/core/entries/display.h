#pragma once
#include "engine/core/entries/module.h"

namespace platform {
class Device;
class Window;
}

namespace engine::core {
// Display module entries the core and the other modules call.
struct DisplayEntries : ModuleEntries {
  // PassCoreData with the phase: 0 after the window exists, 1 at the start of the module start-up.
  void (*PassCoreDataPhase)(CoreData* core, int32_t phase) = nullptr;
  void (*OverrideHWND)(platform::Window* window) = nullptr;
  void (*BeginScene)() = nullptr;
  void (*EndScene)() = nullptr;
  void (*Present)() = nullptr;
  void (*Clear)(int32_t r, int32_t g, int32_t b) = nullptr;
  // Sets a mode (hardware vertex processing, lockable back buffer); 1 on success.
  int32_t (*SetDisplayMode)(int32_t width, int32_t height, int32_t depth, int32_t windowed) = nullptr;
  // The mode change with the refresh broadcast around it (the game's SetDisplayMode).
  void (*ResetDisplay)(int32_t width, int32_t height, int32_t depth) = nullptr;
  void (*CheckDevice)() = nullptr;
  int32_t (*DisplayWidth)() = nullptr;
  int32_t (*DisplayHeight)() = nullptr;
  int32_t (*DisplayDepth)() = nullptr;
  void (*Release)() = nullptr;
  platform::Device* (*GetDirect3DDevice)() = nullptr;  // null while no display is open
  // The refresh broadcast to every module (0 release, then 1 re-create); the
  // display's own part is its RefreshD3D entry.
  void (*RefreshBroadcast)(int32_t mode) = nullptr;
  int32_t (*ScreenFps)() = nullptr;  // frames of the last second
};
}  // namespace engine::core
