/*
 * Passes the display commands on to engine::display, which keeps the mode, window and back-buffer
 * state; nothing is stored here. What this layer adds is translation: named window commands become
 * show codes, named switches become render-state numbers with unsigned values, and some commands
 * that remain only for old programs answer without reaching the display at all.
 */
#include "engine/commands/display.h"

#include "engine/core/error.h"
#include "engine/display/display.h"
#include "platform/device.h"

namespace d = engine::display;

void SetDisplayMode(int32_t width, int32_t height, int32_t depth) { d::ResetDisplay(width, height, depth); }
int32_t ScreenWidth() { return d::DisplayWidth(); }
int32_t ScreenHeight() { return d::DisplayHeight(); }
int32_t ScreenDepth() { return d::DisplayDepth(); }
int32_t ScreenFps() { return d::ScreenFps(); }
int32_t CheckDisplayMode(int32_t width, int32_t height, int32_t depth) { return d::CheckDisplayMode(width, height, depth); }
void ListDisplayModes() { d::ListDisplayModes(); }
void ListAdapters() { d::ListAdapters(); }
int32_t DisplayModeCount() { return d::DisplayModeCount(); }
int32_t AdapterCount() { return d::AdapterCount(); }
void CheckDevice() { d::CheckDevice(); }
platform::Device* GetDirect3DDevice() { return d::GetDirect3DDevice(); }
int32_t IsHardwareDevice() { return d::IsHardwareDevice(); }

void SetWindowLayout(int32_t style, int32_t border, int32_t icon) { d::SetWindowLayout(style, border, icon); }
// The codes in these five commands follow the Win32 ShowWindow numbering: 3 maximise, 1 normal, 6
// minimise, 0 hide, 5 show.
void MaximizeWindow() { d::SetShowCommand(3); }
void RestoreWindow() { d::SetShowCommand(1); }
void MinimizeWindow() { d::SetShowCommand(6); }
void HideWindow() { d::SetShowCommand(0); }
void ShowWindow() { d::SetShowCommand(5); }
void SetWindowedMode() { d::SetWindowedMode(); }
void SetFullScreenMode() { d::SetFullScreenMode(); }
void SetWindowPosition(int32_t x, int32_t y) { d::SetWindowPosition(x, y); }
void SetWindowSize(int32_t width, int32_t height) { d::SetWindowSize(width, height); }
void SetWindowTitle(const char* title) { d::SetWindowTitle(title); }
int32_t WindowExists(const char* title) { return d::WindowExists(title); }
// Null is how this layer asks for the form without a title.
void WindowToFront() { d::WindowToFront(nullptr); }
// A null title becomes an empty one, so it is not taken for the form without a title above.
void WindowToFront(const char* title) { d::WindowToFront(title ? title : ""); }
void WindowToBack() { d::WindowToBack(nullptr); }
void WindowToBack(const char* title) { d::WindowToBack(title ? title : ""); }
int32_t WindowActivated() { return d::WindowActivated(); }

void SetGamma(int32_t red, int32_t green, int32_t blue) { d::SetGamma(red, green, blue); }
void GetGamma(int32_t& red, int32_t& green, int32_t& blue) { d::GetGamma(red, green, blue); }

// Lock first, then read the pointer and pitch, and unlock when done; while not locked, the getters
// below answer -1.
void LockBackBuffer() { d::LockBackBuffer(); }
void UnlockBackBuffer() { d::UnlockBackBuffer(); }
std::intptr_t GetBackBufferPtr() { return d::BackBufferPointer(); }
int32_t GetBackBufferPitch() { return d::BackBufferPitch(); }
int32_t GetBackBufferWidth() { return d::BackBufferWidth(); }
int32_t GetBackBufferHeight() { return d::BackBufferHeight(); }
int32_t GetBackBufferDepth() { return d::BackBufferDepth(); }

// Any non-zero argument is stored as 1, so -1 also switches dithering on. The lighting and
// specular switches do the same.
void SetDitherMode(int32_t on) { d::SetRenderStateValue(static_cast<uint32_t>(platform::RenderState::DitherEnable), on ? 1 : 0); }
// The mode goes through as given, with no range check here; the same holds for SetCullMode.
void SetShadingMode(int32_t mode) { d::SetRenderStateValue(static_cast<uint32_t>(platform::RenderState::ShadeMode), static_cast<uint32_t>(mode)); }
void SetLightingMode(int32_t on) { d::SetRenderStateValue(static_cast<uint32_t>(platform::RenderState::Lighting), on ? 1 : 0); }
void SetCullMode(int32_t mode) { d::SetRenderStateValue(static_cast<uint32_t>(platform::RenderState::CullMode), static_cast<uint32_t>(mode)); }
void SetSpecularMode(int32_t on) { d::SetRenderStateValue(static_cast<uint32_t>(platform::RenderState::SpecularEnable), on ? 1 : 0); }
// Both numbers are only reinterpreted as unsigned: a value of -1 arrives as 4294967295.
void SetRenderStateValue(int32_t state, int32_t value) {
  d::SetRenderStateValue(static_cast<uint32_t>(state), static_cast<uint32_t>(value));
}

// The argument is ignored and the answer is fixed.
int32_t SetDebugMode(int32_t) { return 1; }
// The return supplies a value for the case that raising the error comes back to the caller.
int32_t ScreenType() { engine::core::RaiseRunTimeError(116); return 0; }
int32_t ScreenInvalid() { engine::core::RaiseRunTimeError(116); return 0; }
int32_t EmulationMode() { engine::core::RaiseRunTimeError(116); return 0; }
