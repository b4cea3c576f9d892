/*
 * Exposes the engine::input functions as global commands for keyboard, mouse, controllers, force
 * feedback, clipboard and registry. Most calls forward directly and leave checks to the library.
 * Commands that return const text differ: the library hands over a string that has to be released,
 * so Keep copies it into a static std::string owned by the command and releases the original.
 * Callers therefore never free that text, but must copy it if they need it beyond the next call of
 * the same command.
 */
#include "engine/commands/input.h"

#include <string>

#include "engine/input/input.h"

namespace {

// Moves a library result into the command's holder and releases it.
const char* Keep(std::string& holder, char* result) {
  // A null result passes through as null and leaves the holder alone, so text from an earlier
  // successful call stays intact.
  if (!result) return nullptr;
  // Copies up to the terminating zero. This has to come before the release, because result must
  // not be read afterwards.
  holder = result;
  engine::input::ReleaseString(result);
  // Points into the holder, not into the released string, and stays valid until the holder is next
  // assigned.
  return holder.c_str();
}

}  // namespace

int32_t UpKey() { return engine::input::UpKey(); }
int32_t DownKey() { return engine::input::DownKey(); }
int32_t LeftKey() { return engine::input::LeftKey(); }
int32_t RightKey() { return engine::input::RightKey(); }
int32_t ControlKey() { return engine::input::ControlKey(); }
int32_t ShiftKey() { return engine::input::ShiftKey(); }
int32_t SpaceKey() { return engine::input::SpaceKey(); }
int32_t EscapeKey() { return engine::input::EscapeKey(); }
int32_t ReturnKey() { return engine::input::ReturnKey(); }
// Scan codes and virtual keys are different numberings: Escape is scan code 1 here, but virtual
// key 27 for KeyToggleState.
int32_t KeyState(int32_t scanCode) { return engine::input::KeyState(scanCode); }
int32_t ScanCode() { return engine::input::ScanCode(); }
int32_t KeyToggleState(int32_t virtualKey) { return engine::input::KeyToggleState(virtualKey); }
// The state comes first and the key second; both are int32_t, so a swap compiles.
int32_t SetKeyToggle(int32_t state, int32_t virtualKey) { return engine::input::SetKeyToggle(state, virtualKey); }
int32_t MouseX() { return engine::input::MouseX(); }
int32_t MouseY() { return engine::input::MouseY(); }
int32_t MouseZ() { return engine::input::MouseZ(); }
int32_t MouseMoveX() { return engine::input::MouseMoveX(); }
int32_t MouseMoveY() { return engine::input::MouseMoveY(); }
int32_t MouseMoveZ() { return engine::input::MouseMoveZ(); }
int32_t MouseClick() { return engine::input::MouseClick(); }
int32_t MouseClicked() { return engine::input::MouseClicked(); }
void HideMouse() { engine::input::HideMouse(); }
void ShowMouse() { engine::input::ShowMouse(); }
void PositionMouse(int32_t x, int32_t y) { engine::input::PositionMouse(x, y); }
// Returns the library's own pointer without Keep, so nothing is copied or released here, and the
// caller must not free it.
char* ClearEntryBuffer() { return engine::input::ClearEntryBuffer(); }
const char* EntryBufferText() {
  // One holder per command lets results of different commands be used together, for instance this
  // text and ReadClipboard's. A holder shared by all of them would let one command overwrite
  // another's text.
  static std::string holder;
  // Null is passed because there is no earlier library string to hand back: Keep has already
  // released the last one.
  return Keep(holder, engine::input::EntryBufferText(nullptr));
}
const char* EntryBufferTextEdited(int32_t mode) {
  // Both modes share this holder, so a result for mode 1 replaces one fetched for mode 0.
  static std::string holder;
  return Keep(holder, engine::input::EntryBufferTextEdited(nullptr, mode));
}
void SetControlDevice(const char* name, int32_t index) { engine::input::SetControlDevice(name, index); }
void SetControlDeviceIndex(int32_t slot) { engine::input::SetControlDeviceIndex(slot); }
const char* ControlDeviceName() {
  static std::string holder;
  return Keep(holder, engine::input::ControlDeviceName(nullptr));
}
int32_t ControlDeviceInfo(int32_t kind) { return engine::input::ControlDeviceInfo(kind); }
void ListControlDevices() { engine::input::ListControlDevices(); }
void SetJoystickDeadZone(int32_t percent) { engine::input::SetJoystickDeadZone(percent); }
int32_t JoystickUp() { return engine::input::JoystickUp(); }
int32_t JoystickDown() { return engine::input::JoystickDown(); }
int32_t JoystickLeft() { return engine::input::JoystickLeft(); }
int32_t JoystickRight() { return engine::input::JoystickRight(); }
int32_t JoystickX() { return engine::input::JoystickX(); }
int32_t JoystickY() { return engine::input::JoystickY(); }
int32_t JoystickZ() { return engine::input::JoystickZ(); }
int32_t JoystickTwistX() { return engine::input::JoystickTwistX(); }
int32_t JoystickTwistY() { return engine::input::JoystickTwistY(); }
int32_t JoystickTwistZ() { return engine::input::JoystickTwistZ(); }
int32_t JoystickSliderA() { return engine::input::JoystickSliderA(); }
int32_t JoystickSliderB() { return engine::input::JoystickSliderB(); }
int32_t JoystickFireA() { return engine::input::JoystickFireA(); }
int32_t JoystickFireB() { return engine::input::JoystickFireB(); }
int32_t JoystickFireC() { return engine::input::JoystickFireC(); }
int32_t JoystickFireD() { return engine::input::JoystickFireD(); }
int32_t JoystickFireX(int32_t button) { return engine::input::JoystickFireX(button); }
int32_t JoystickHatAngle(int32_t hat) { return engine::input::JoystickHatAngle(hat); }
int32_t ControlDeviceX() { return engine::input::ControlDeviceX(); }
int32_t ControlDeviceY() { return engine::input::ControlDeviceY(); }
int32_t ControlDeviceZ() { return engine::input::ControlDeviceZ(); }
void ForceUp(int32_t magnitude) { engine::input::ForceUp(magnitude); }
void ForceDown(int32_t magnitude) { engine::input::ForceDown(magnitude); }
void ForceLeft(int32_t magnitude) { engine::input::ForceLeft(magnitude); }
void ForceRight(int32_t magnitude) { engine::input::ForceRight(magnitude); }
// Magnitude comes first, then angle, then delay. ForceImpulse and ForceDamper have no angle, so
// their second argument is the delay.
void ForceAngle(int32_t magnitude, int32_t angle, int32_t delay) { engine::input::ForceAngle(magnitude, angle, delay); }
void ForceImpulse(int32_t magnitude, int32_t delay) { engine::input::ForceImpulse(magnitude, delay); }
void ForceDamper(int32_t magnitude, int32_t delay) { engine::input::ForceDamper(magnitude, delay); }
void ForceAutoCenterOn() { engine::input::ForceAutoCenterOn(); }
void ForceAutoCenterOff() { engine::input::ForceAutoCenterOff(); }
void ForceNoEffect() { engine::input::ForceNoEffect(); }
void WriteClipboard(const char* text) { engine::input::WriteClipboard(text); }
const char* ReadClipboard() {
  static std::string holder;
  return Keep(holder, engine::input::ReadClipboard(nullptr));
}
// The two writers take name before key, while the two readers take key before name. All are const
// char*, so the compiler does not catch a swap; check the order when pairing a write with a read.
void WriteRegistryValue(const char* name, const char* key, int32_t value) { engine::input::WriteRegistryValue(name, key, value); }
void WriteRegistryString(const char* name, const char* key, const char* text) { engine::input::WriteRegistryString(name, key, text); }
int32_t ReadRegistryValue(const char* key, const char* name) { return engine::input::ReadRegistryValue(key, name); }
const char* ReadRegistryString(const char* key, const char* name) {
  // Shared by all keys and names: reading a second value replaces the first one's text. Copy the
  // first before comparing two values.
  static std::string holder;
  return Keep(holder, engine::input::ReadRegistryString(nullptr, key, name));
}
