/*
 * Reads game controllers and plays force effects through eight slots, one of them current.
 * Selecting a device fills the current slot's record with an open controller and its capabilities;
 * each state query then reads that controller afresh, scales the values into the module's shared
 * state and picks out one of them. Force commands first pass a common check that raises an error
 * when an argument or the controller does not allow the effect. The name and index filters are
 * shared by all slots, while the dead zone belongs to its slot.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/input/input.h"
#include "engine/input/input_module.h"
#include "platform/joystick.h"

namespace engine::input {
namespace {

namespace pj = platform::joystick;

// Impulse length in milliseconds; the other effects run until cancelled.
constexpr int32_t kImpulseMs = 150;

// The index needs no check here because SetControlDeviceIndex ignores values outside 0 to 7.
JoystickRecord& Current() { return Module().joysticks[Module().current]; }

// The two halves divide differently because the range is uneven: 32767 gives 1000 and -32768 gives
// -1000. Division drops the fraction, so readings from -32 to 32 give 0.
int32_t ScaleAxis(int32_t v) { return v >= 0 ? v * 1000 / 32767 : v * 1000 / 32768; }
// Shifts the signed range to 0..65535: -32768 becomes 0 and a centred axis 32768.
int32_t ScaleUnsigned(int32_t v) { return v + 32768; }

// Diagonals are the sum of two direction bits, such as up 1 and right 2 making 3. Combinations not
// listed, such as up with down, count as centred.
int32_t HatAngle(uint8_t bits) {
  switch (bits) {
    case 0x01: return 0;       // up
    case 0x03: return 4500;    // right up
    case 0x02: return 9000;    // right
    case 0x06: return 13500;   // right down
    case 0x04: return 18000;   // down
    case 0x0C: return 22500;   // left down
    case 0x08: return 27000;   // left
    case 0x09: return 31500;   // left up
    default: return -1;        // centred
  }
}

// Reads the current controller; all zeros without one or when it is gone.
const JoystickState& Poll() {
  InputModule& m = Module();
  m.joystick = JoystickState{};
  JoystickRecord& r = Current();
  pj::Reading reading;
  if (!r.device || !r.device->Read(reading)) return m.joystick;
  JoystickState& s = m.joystick;
  s.x = ScaleAxis(reading.axes[0]);
  s.y = ScaleAxis(reading.axes[1]);
  s.z = ScaleAxis(reading.axes[2]);
  // An absent rotation axis is given as 0 explicitly, since scaling a zero reading would report
  // 32768.
  s.rx = r.axes[3] ? ScaleUnsigned(reading.axes[3]) : 0;
  s.ry = r.axes[4] ? ScaleUnsigned(reading.axes[4]) : 0;
  s.rz = r.axes[5] ? ScaleUnsigned(reading.axes[5]) : 0;
  // Take limits the slider count to two, which keeps this loop inside the state's array.
  for (int i = 0; i < r.sliders; ++i) s.sliders[i] = ScaleUnsigned(reading.axes[6 + i]);
  // Absent hats need -1, because 0 would mean up.
  for (int i = 0; i < 4; ++i) s.hats[i] = i < r.hats ? HatAngle(reading.hats[i]) : -1;
  for (int i = 0; i < 128; ++i) s.buttons[i] = reading.buttons[i] ? 0x80 : 0;
  return s;
}

// Leaves the record untouched when the controller cannot be opened, so the search can go on with
// the next one.
bool Take(JoystickRecord& r, int32_t index, bool forceFeedback) {
  std::unique_ptr<pj::Controller> device = pj::OpenController(index);
  if (!device) return false;
  int32_t axes = device->AxisCount();
  for (int i = 0; i < 6; ++i) r.axes[i] = axes > i;
  // Axes after the first six are sliders: seven axes give one slider, and five give none because
  // the negative difference is clamped.
  r.sliders = std::clamp(axes - 6, 0, 2);
  r.buttons = device->ButtonCount();
  r.hats = std::min(device->HatCount(), 4);
  r.name = device->Name().substr(0, 255);
  // The flag tells which pass took the controller; ForceReady later relies on it.
  r.forceFeedback = forceFeedback;
  device->SetAutoCentre(false);
  r.device = std::move(device);
  return true;
}

// Assigning a fresh record destroys the old controller object. The dead zone is carried over
// because it is the player's setting for the slot, not a property of the device.
void ResetRecord(JoystickRecord& r) {
  int32_t deadZone = r.deadZone;
  r = JoystickRecord{};
  r.deadZone = deadZone;
}

// Argument checks first, then the controller; false (with the error raised) when the effect must not play.
bool ForceReady(int32_t magnitude, int32_t delay = 0, int32_t angle = 0) {
  // The first failing check decides the error: a magnitude of 101 raises 4102 even without a
  // controller. The comma expressions raise the error and then yield false. Negative magnitudes
  // pass and are raised to 0 in PushForce.
  if (magnitude > 100) return engine::core::RaiseRunTimeError(4102), false;
  if (delay < 0) return engine::core::RaiseRunTimeError(4103), false;
  if (angle > 360) return engine::core::RaiseRunTimeError(4104), false;
  JoystickRecord& r = Current();
  if (!r.device || !r.forceFeedback) return engine::core::RaiseRunTimeError(4101), false;
  return true;
}

// Uses the device without a check, so ForceReady must have succeeded first. Magnitude goes from
// percent to hundredths, 100 becoming 10000; direction is in hundredths of degrees.
void PushForce(int32_t magnitude, int32_t direction, int32_t delay, pj::Effect kind, int32_t lengthMs) {
  Current().device->PlayEffect(kind, std::max(magnitude, 0) * 100, direction, delay, lengthMs);
}

void Directional(int32_t magnitude, int32_t direction) {
  if (ForceReady(magnitude)) PushForce(magnitude, direction, 0, pj::Effect::Constant, -1);
}

}  // namespace

void ReleaseControllers() {
  for (JoystickRecord& r : Module().joysticks) ResetRecord(r);
}

// The slot is emptied before the search, so a failed selection leaves it without a controller.
bool SelectControlDevice() {
  InputModule& m = Module();
  JoystickRecord& r = Current();
  ResetRecord(r);
  std::vector<pj::ControllerInfo> list = pj::ListControllers();
  // Controllers with force feedback are offered first, then all of them.
  for (int pass = 0; pass < 2; ++pass) {
    bool forcePass = pass == 0;
    int32_t count = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (forcePass && !list[i].forceFeedback) continue;
      // Counted before the name test, so the index filter is a position among the controllers of
      // this pass, not among name matches. Index 1 means the first force feedback controller in
      // the first pass and the first of all in the second.
      ++count;
      if (!m.nameFilter.empty() && list[i].name != m.nameFilter) continue;
      if (m.indexFilter != 0 && count != m.indexFilter) continue;
      // Opening takes the position in the full list, not the pass's count.
      if (Take(r, static_cast<int32_t>(i), forcePass)) return true;
    }
  }
  return false;
}

// The filters stay set after the call and apply to later selections too. A null or empty name
// matches any controller, as does index 0.
void SetControlDevice(const char* name, int32_t index) {
  InputModule& m = Module();
  m.nameFilter = name ? std::string(name).substr(0, 255) : std::string();
  m.indexFilter = index;
  if (!SelectControlDevice()) engine::core::RaiseRunTimeError(4001);
}

// Only switches slots; no controller is opened or released.
void SetControlDeviceIndex(int32_t slot) {
  if (slot >= 0 && slot < 8) Module().current = slot;
}

// The previous string is released by NewString, so the caller must go on with the returned
// pointer.
char* ControlDeviceName(char* previous) {
  const std::string& name = Current().name;
  return NewString(previous, name.data(), name.size());
}

int32_t ControlDeviceInfo(int32_t kind) {
  const JoystickRecord& r = Current();
  switch (kind) {
    case 0: return r.buttons;
    case 1: return r.sliders;
    case 2: return r.hats;
    case 3: return r.forceFeedback ? 1 : 0;
    case 4: return r.axes[0] ? 1 : 0;
    case 5: return r.axes[1] ? 1 : 0;
    case 6: return r.axes[2] ? 1 : 0;
    // One bit per rotation axis: x and z without y give 5.
    case 7: return (r.axes[3] ? 1 : 0) | (r.axes[4] ? 2 : 0) | (r.axes[5] ? 4 : 0);
    case 8: return r.deadZone / 10;
    default: return 0;
  }
}

void SetJoystickDeadZone(int32_t percent) {
  // Stored in the axis units: 25 percent becomes 250 of 1000. The cap of 990 lets full deflection
  // still register.
  Current().deadZone = std::clamp(percent, 0, 99) * 10;
}

// The comparisons are strict, so a reading exactly on the dead zone does not count. Only these
// four direction queries apply it; the axis queries return the scaled value unchanged.
int32_t JoystickUp() { return Poll().y < -Current().deadZone ? 1 : 0; }
int32_t JoystickDown() { return Poll().y > Current().deadZone ? 1 : 0; }
int32_t JoystickLeft() { return Poll().x < -Current().deadZone ? 1 : 0; }
int32_t JoystickRight() { return Poll().x > Current().deadZone ? 1 : 0; }
int32_t JoystickX() { return Poll().x; }
int32_t JoystickY() { return Poll().y; }
int32_t JoystickZ() { return Poll().z; }
int32_t JoystickTwistX() { return Poll().rx; }
int32_t JoystickTwistY() { return Poll().ry; }
int32_t JoystickTwistZ() { return Poll().rz; }
int32_t JoystickSliderA() { return Poll().sliders[0]; }
int32_t JoystickSliderB() { return Poll().sliders[1]; }
int32_t JoystickFireA() { return JoystickFireX(0); }
int32_t JoystickFireB() { return JoystickFireX(1); }
int32_t JoystickFireC() { return JoystickFireX(2); }
int32_t JoystickFireD() { return JoystickFireX(3); }

int32_t JoystickFireX(int32_t button) {
  const JoystickState& s = Poll();
  // The range test comes first and guards the array access. Only the first 32 buttons can be asked
  // for, though 128 are read.
  return button >= 0 && button <= 31 && (s.buttons[button] & 0x80) ? 1 : 0;
}

int32_t JoystickHatAngle(int32_t hat) {
  const JoystickState& s = Poll();
  return hat >= 0 && hat <= 3 ? s.hats[hat] : -1;
}

int32_t ControlDeviceX() { return Poll().x; }
int32_t ControlDeviceY() { return Poll().y; }
int32_t ControlDeviceZ() { return Poll().z; }

void ForceUp(int32_t magnitude) { Directional(magnitude, 0); }
void ForceRight(int32_t magnitude) { Directional(magnitude, 9000); }
void ForceDown(int32_t magnitude) { Directional(magnitude, 18000); }
void ForceLeft(int32_t magnitude) { Directional(magnitude, 27000); }

void ForceAngle(int32_t magnitude, int32_t angle, int32_t delay) {
  // Whole degrees become hundredths here, so 90 plays in the same direction as ForceRight.
  if (ForceReady(magnitude, delay, angle)) PushForce(magnitude, angle * 100, delay, pj::Effect::Constant, -1);
}

void ForceImpulse(int32_t magnitude, int32_t delay) {
  if (ForceReady(magnitude, delay)) PushForce(magnitude, 0, delay, pj::Effect::Constant, kImpulseMs);
}

void ForceDamper(int32_t magnitude, int32_t delay) {
  if (ForceReady(magnitude, delay)) PushForce(magnitude, 0, delay, pj::Effect::Damper, -1);
}

void ForceAutoCenterOn() {
  // Zero passes every argument check, leaving a missing controller or missing force feedback as
  // the only reason to fail.
  if (ForceReady(0)) Current().device->SetAutoCentre(true);
}

void ForceAutoCenterOff() {
  if (ForceReady(0)) Current().device->SetAutoCentre(false);
}

void ForceNoEffect() {
  if (ForceReady(0)) Current().device->StopEffects();
}

}  // namespace engine::input
