#pragma once
#include <cstdint>

namespace platform {
class Device;
}

// The display commands: modes, the window's layout, gamma, the back buffer.

// ---- Display modes ----
void SetDisplayMode(int32_t width, int32_t height, int32_t depth);  // with the refresh broadcast
int32_t ScreenWidth();
int32_t ScreenHeight();
int32_t ScreenDepth();                  // the depth of the last mode set
int32_t ScreenFps();                    // 0 until a second has passed
int32_t CheckDisplayMode(int32_t width, int32_t height, int32_t depth);  // 1 when offered (16 or 32 bits)
void ListDisplayModes();                // checklist rows "WxHxD" with values width, height, depth
void ListAdapters();                    // checklist rows with each adapter's name
int32_t DisplayModeCount();
int32_t AdapterCount();
void CheckDevice();                     // recovers a lost device when it can be reset
platform::Device* GetDirect3DDevice();  // null while no display is open
int32_t IsHardwareDevice();

// ---- Window ----
void SetWindowLayout(int32_t style, int32_t border, int32_t icon);  // style 0 pop-up .. 4
void MaximizeWindow();
void RestoreWindow();
void MinimizeWindow();
void HideWindow();
void ShowWindow();
void SetWindowedMode();
void SetFullScreenMode();
void SetWindowPosition(int32_t x, int32_t y);
void SetWindowSize(int32_t width, int32_t height);
void SetWindowTitle(const char* title);
int32_t WindowExists(const char* title);  // only the engine's own window is known
void WindowToFront();
void WindowToFront(const char* title);    // "__topmost__" does nothing here
void WindowToBack();
void WindowToBack(const char* title);
int32_t WindowActivated();                // 1 once after the window was activated

// ---- Gamma ----
void SetGamma(int32_t red, int32_t green, int32_t blue);  // 255 each: no change
void GetGamma(int32_t& red, int32_t& green, int32_t& blue);

// ---- Back buffer ----
void LockBackBuffer();
void UnlockBackBuffer();
std::intptr_t GetBackBufferPtr();  // -1 while not locked, as the others
int32_t GetBackBufferPitch();
int32_t GetBackBufferWidth();
int32_t GetBackBufferHeight();
int32_t GetBackBufferDepth();

// ---- Render-state switches ----
void SetDitherMode(int32_t on);
void SetShadingMode(int32_t mode);   // 1 flat, 2 Gouraud
void SetLightingMode(int32_t on);
void SetCullMode(int32_t mode);      // 1 none, 2 clockwise, 3 counter-clockwise
void SetSpecularMode(int32_t on);
void SetRenderStateValue(int32_t state, int32_t value);

// ---- Kept for old programs ----
int32_t SetDebugMode(int32_t on);  // does nothing; 1
int32_t ScreenType();              // raises 116; 0
int32_t ScreenInvalid();           // raises 116; 0
int32_t EmulationMode();           // raises 116; 0
