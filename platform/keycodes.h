#pragma once
#include <cstdint>

// Key codes of the keyboard as the engine's Windows-shaped input sees them.
// Scan codes come from SDL (SDL_Scancode, the USB usage numbers).
namespace platform {

// The DirectInput scan code (DIK_*) of a key; 0 for keys without one.
int32_t DirectInputScanCode(int32_t sdlScancode);
// The Windows virtual-key code (VK_*) of a key as a key message carries it:
// the modifier keys give the side-less VK_SHIFT, VK_CONTROL and VK_MENU, and
// the keypad's digit keys give VK_NUMPAD0..9 with num lock on, the cursor
// keys' codes with it off. 0 for keys without one.
int32_t VirtualKeyCode(int32_t sdlScancode, bool numLock = true);
// The SDL scan code of a DirectInput scan code (the first key that has it); 0 if none.
int32_t SdlScancodeFromDirectInput(int32_t dik);

}  // namespace platform
