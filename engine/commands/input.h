#pragma once
#include <cstdint>

// The input library's commands. Scan codes are DirectInput scan codes,
// virtual keys Windows virtual-key codes. A command that returns text returns
// its own result holder, valid until the same command runs again.

// ---- Keyboard ----
int32_t UpKey();
int32_t DownKey();
int32_t LeftKey();
int32_t RightKey();
int32_t ControlKey();   // either Ctrl
int32_t ShiftKey();     // either Shift
int32_t SpaceKey();
int32_t EscapeKey();
int32_t ReturnKey();
int32_t KeyState(int32_t scanCode);  // 1 while down; 0 outside 0..255
int32_t ScanCode();                  // lowest scan code held, 0 when none
// The key's state as the Windows key-state query gives it: bit 0 the toggle,
// negative while held; bit 0 inverted while the key's flip flag is set.
int32_t KeyToggleState(int32_t virtualKey);
int32_t SetKeyToggle(int32_t state, int32_t virtualKey);

// ---- Mouse ----
int32_t MouseX();      // window coordinates, kept by the core's window procedure
int32_t MouseY();
int32_t MouseZ();      // wheel position: 120 per notch, never reset by reading
int32_t MouseMoveX();  // movement since the last call of the same command
int32_t MouseMoveY();
int32_t MouseMoveZ();
int32_t MouseClick();  // bits 1 left, 2 right, 4 middle, 8 fourth button
// MouseClick's bits once per press (in the frame the button went down), 0
// while it is held or up: a long press is one click.
int32_t MouseClicked();
void HideMouse();
void ShowMouse();
// x, y in window coordinates (WindowWidth x WindowHeight over the client area).
void PositionMouse(int32_t x, int32_t y);

// ---- Entry buffer (typed characters, appended by the core's window procedure) ----
char* ClearEntryBuffer();  // empties it in place; null when there is none
const char* EntryBufferText();  // every byte as typed; null when there is none
// Mode 1: each backspace (8) removes the last kept character and is dropped.
const char* EntryBufferTextEdited(int32_t mode);

// ---- Game controllers ----
// Filters: a product name ("" any) and a 1-based enumeration count (0 any).
// Error 4001 when nothing matches.
void SetControlDevice(const char* name, int32_t index = 0);
void SetControlDeviceIndex(int32_t slot);  // 0..7, others ignored
const char* ControlDeviceName();
// Kinds: 0 buttons, 1 sliders, 2 hats, 3 force feedback, 4 x axis, 5 y axis,
// 6 z axis, 7 rotation axes (bits 1 x, 2 y, 4 z), 8 dead zone in percent.
int32_t ControlDeviceInfo(int32_t kind);
void ListControlDevices();  // into CoreData's Checklist
void SetJoystickDeadZone(int32_t percent);
int32_t JoystickUp();
int32_t JoystickDown();
int32_t JoystickLeft();
int32_t JoystickRight();
int32_t JoystickX();  // -1000..1000
int32_t JoystickY();
int32_t JoystickZ();
int32_t JoystickTwistX();  // 0..65535
int32_t JoystickTwistY();
int32_t JoystickTwistZ();
int32_t JoystickSliderA();
int32_t JoystickSliderB();
int32_t JoystickFireA();
int32_t JoystickFireB();
int32_t JoystickFireC();
int32_t JoystickFireD();
int32_t JoystickFireX(int32_t button);  // 0..31
int32_t JoystickHatAngle(int32_t hat);  // hundredths of degrees, -1 centred; -1 for hats above 3
int32_t ControlDeviceX();
int32_t ControlDeviceY();
int32_t ControlDeviceZ();

// ---- Force feedback (current controller) ----
// Errors: 4102 magnitude above 100, 4103 negative delay, 4104 angle above
// 360 (arguments are checked first), then 4101 without a force-feedback
// controller. A failed command plays nothing.
void ForceUp(int32_t magnitude);
void ForceDown(int32_t magnitude);
void ForceLeft(int32_t magnitude);
void ForceRight(int32_t magnitude);
void ForceAngle(int32_t magnitude, int32_t angle, int32_t delay);
void ForceImpulse(int32_t magnitude, int32_t delay);  // a short push
void ForceDamper(int32_t magnitude, int32_t delay);   // resistance to movement
void ForceAutoCenterOn();
void ForceAutoCenterOff();
void ForceNoEffect();  // stops every running effect

// ---- Clipboard ----
void WriteClipboard(const char* text);
const char* ReadClipboard();  // null when the clipboard holds no text

// ---- Registry store ----
// Key paths and value names over 254 characters make these do nothing.
void WriteRegistryValue(const char* name, const char* key, int32_t value);
void WriteRegistryString(const char* name, const char* key, const char* text);
int32_t ReadRegistryValue(const char* key, const char* name);  // 0 when missing
// "" when missing or when the stored text is 255 bytes or longer.
const char* ReadRegistryString(const char* key, const char* name);
