#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Game controllers and their force feedback, through SDL's joystick and
// haptic subsystems (started on first use).
namespace platform::joystick {

struct ControllerInfo {
  std::string name;
  bool forceFeedback = false;
};

// The attached controllers in enumeration order.
std::vector<ControllerInfo> ListControllers();

// One reading in the controller's own units: axes -32768..32767, hats as SDL
// hat bits, buttons 0/1.
struct Reading {
  int32_t axes[8] = {};
  uint8_t hats[4] = {};
  uint8_t buttons[128] = {};
};

enum class Effect { Constant, Damper };

class Controller {
 public:
  virtual ~Controller() = default;
  virtual std::string Name() const = 0;
  virtual int32_t AxisCount() const = 0;
  virtual int32_t ButtonCount() const = 0;
  virtual int32_t HatCount() const = 0;
  virtual bool HasForceFeedback() const = 0;
  // False when the controller is gone.
  virtual bool Read(Reading& out) = 0;
  // Starts an effect: magnitude 0..10000, direction in hundredths of degrees,
  // start delay and length in milliseconds. False when the device refused it.
  virtual bool PlayEffect(Effect kind, int32_t magnitude, int32_t direction, int32_t delayMs,
                          int32_t lengthMs) = 0;
  virtual void StopEffects() = 0;
  virtual void SetAutoCentre(bool on) = 0;
};

// Opens the controller at an index of ListControllers(); null when it cannot.
std::unique_ptr<Controller> OpenController(int32_t index);

}  // namespace platform::joystick
