#pragma once
// The input library's own state (not part of its public surface).
#include <array>
#include <cstddef>
#include <deque>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/core_data.h"
#include "engine/core/first_use.h"
#include "platform/joystick.h"

namespace engine::input {

// A controller reading in the library's units.
struct JoystickState {
  int32_t x = 0, y = 0, z = 0;     // -1000..1000
  int32_t rx = 0, ry = 0, rz = 0;  // 0..65535
  int32_t sliders[2] = {};
  int32_t hats[4] = {};            // hundredths of degrees, -1 centred
  uint8_t buttons[128] = {};       // bit 7: pressed
};

struct JoystickRecord {
  bool axes[6] = {};  // x, y, z, rotation x, y, z
  int32_t sliders = 0, buttons = 0, hats = 0;
  std::unique_ptr<platform::joystick::Controller> device;
  bool forceFeedback = false;
  std::string name;
  int32_t deadZone = 0;  // percent x 10, 0..990
};

struct InputModule {
  engine::core::CoreData* core = nullptr;
  engine::core::ErrorHandlerState* errors = nullptr;
  void (*allocString)(char** str, int32_t size) = nullptr;
  int observer = 0;  // event observer handle, 0: not watching

  std::array<uint8_t, 256> keyboard{};  // by scan code, bit 7 down
  // A key's release waits, like a button's, until a query has read its press
  // or the press has stood through two frame steps: a tap shorter than a
  // frame is still seen once.
  std::array<uint8_t, 256> keySeen{};         // by scan code: the shown press was read
  std::array<uint8_t, 256> keyAge{};          // frame steps since the press was shown
  std::array<uint8_t, 256> keyReleaseWaiting{};
  std::array<uint8_t, 256> keyDown{};   // by virtual key
  std::array<uint8_t, 256> keyToggle{}; // by virtual key, bit 0
  std::array<uint8_t, 256> keyFlip{};   // by virtual key
  uint8_t buttons[4] = {};  // the state the queries show, bit 7 pressed
  // Every press is shown to the game: a change that comes while a press has
  // not been read yet (nor stood through two frame steps) waits here for a
  // later frame step.
  std::deque<uint8_t> waitingButtons[4];
  bool buttonSeen[4] = {true, true, true, true};  // the shown state was read
  int32_t buttonAge[4] = {};                      // frame steps since it was shown
  uint32_t frameSteps = 0;
  uint32_t presses[4] = {};        // presses shown so far
  uint32_t pressStep[4] = {};      // the frame step of the last press shown
  uint32_t pressesTaken[4] = {};   // presses MouseClicked has handed out
  bool havePointer = false;
  int32_t pointerX = 0, pointerY = 0;
  int32_t pendingX = 0, pendingY = 0, pendingWheel = 0;  // since the last mouse poll
  int32_t moveX = 0, moveY = 0, moveZ = 0;
  int32_t wheel = 0;

  JoystickRecord joysticks[8];
  int32_t current = 0;
  std::string nameFilter;
  int32_t indexFilter = 0;
  JoystickState joystick;
};

// Read by every command the game asks at each frame (the mouse, the keys).
inline InputModule& Module() { return engine::core::FirstUse<InputModule>::Get(); }
// A new string from the core's service (a private allocator before
// PassCoreData); error 101 and null when no storage is given.
char* NewString(char* previous, const char* text, size_t length);
// Releases every controller of the eight slots.
void ReleaseControllers();
// Picks a controller for the current slot by the filters; false when none matched.
bool SelectControlDevice();

}  // namespace engine::input
