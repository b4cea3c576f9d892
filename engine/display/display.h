#pragma once
// The display module: the device, the display modes, the window's layout and
// the refresh broadcast that carries every module over a device change.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "platform/device.h"

namespace engine::display {

// ---- Module entries ----
int32_t Constructor();  // 1 on success
void Destructor();
void SetErrorHandler(core::ErrorHandlerState* state);
void PassCoreData(core::CoreData* core);  // phase 1
void PassCoreDataPhase(core::CoreData* core, int32_t phase);
void RefreshD3D(int32_t mode);            // the display's own part of the broadcast
void FillEntries(core::ModuleLinkTable& links);

// ---- Device and modes ----
platform::Device* GetDirect3DDevice();  // null before the first mode set
void OverrideHWND(platform::Window* window);
// width, height > 0; depth 0 (the desktop's), 16 or 32; windowed 0 or 1;
// vertex processing 0, 1, 2, 32 or 64; lockable 0 or 1. Raises the error
// code and returns false on failure (the old settings stay).
bool SetDisplayModeInternal(int32_t width, int32_t height, int32_t depth, int32_t windowed,
                            int32_t vertexProcessing, int32_t lockable);
int32_t SetDisplayModeEntry(int32_t width, int32_t height, int32_t depth, int32_t windowed);
void ResetDisplay(int32_t width, int32_t height, int32_t depth);
void BeginScene();
void EndScene();
void Present();
void Clear(int32_t r, int32_t g, int32_t b);
void CheckDevice();
void Release();
// Release (0) or re-create (1) in every module, the display first.
void RefreshBroadcast(int32_t mode);
int32_t DisplayWidth();
int32_t DisplayHeight();
int32_t DisplayDepth();
bool SceneOpen();

// One entry of the adapter's mode list.
struct DisplayMode {
  int32_t width = 0, height = 0, refresh = 60;
  platform::Format format = platform::Format::X8R8G8B8;
};
// The adapter's modes in list order; tests may replace them (an adapter
// without 800 x 600, one with several refresh rates).
const std::vector<DisplayMode>& Modes();
void SetModesForTesting(const std::vector<DisplayMode>& modes);
// The size difference of the larger mode chosen in place of the one asked for.
void ChosenModeDifference(int32_t& width, int32_t& height);

// ---- Window layout and display commands ----
void SetWindowLayout(int32_t style, int32_t border, int32_t icon);
void SetShowCommand(int32_t command);  // 0 hide, 1 normal, 3 maximise, 5 show, 6 minimise
void SetWindowedMode();
void SetFullScreenMode();
void SetWindowPosition(int32_t x, int32_t y);
void SetWindowSize(int32_t width, int32_t height);
void SetWindowTitle(const char* title);
int32_t WindowExists(const char* title);
void WindowToFront(const char* title);  // null: the engine's window
void WindowToBack(const char* title);
int32_t WindowStyle();
int32_t ShowCommand();
void SetGamma(int32_t red, int32_t green, int32_t blue);
void GetGamma(int32_t& red, int32_t& green, int32_t& blue);
int32_t ScreenFps();
int32_t CheckDisplayMode(int32_t width, int32_t height, int32_t depth);
void ListDisplayModes();
void ListAdapters();
int32_t DisplayModeCount();
int32_t AdapterCount();
void LockBackBuffer();
void UnlockBackBuffer();
std::intptr_t BackBufferPointer();  // -1 while not locked
int32_t BackBufferPitch();
int32_t BackBufferWidth();
int32_t BackBufferHeight();
int32_t BackBufferDepth();
void SetRenderStateValue(uint32_t state, uint32_t value);
int32_t WindowActivated();
// The external-window settings read at phase 0 of PassCoreData ("" when
// IniFileName is not set or its settings file has no such key), and whether
// another program's child window became the device window (never here).
const char* ExternalMainWindow();
const char* ExternalChildWindow();
int32_t ExternalWindowFlag();
int32_t IsHardwareDevice();

}  // namespace engine::display
