#pragma once
#include <cstdint>
#include <functional>

// Window events in the shape the engine's window procedure handles them.
// The real backend translates SDL events; tests push events of their own.
namespace platform {

enum class EventType : int32_t {
  None = 0,
  Quit,          // the platform's quit message
  Close,         // the window's close box
  Destroy,
  KeyDown,       // key: Windows virtual-key code, scancode: DirectInput scan code
  KeyUp,
  SysKeyDown,    // Alt combinations
  SysKeyUp,
  Char,          // ch: a typed character, Windows-1252
  MouseMove,     // x, y: client position in pixels
  ButtonDown,    // button: 0 left, 1 right, 2 middle, 3.. extra
  ButtonUp,
  Wheel,         // wheel: notches, positive away from the user
  Activate,      // active: 1 activated, 0 deactivated
  Resize,        // x, y: new client size
  Paint,
  Move,
  SetText,       // text: a window-text message
  ShowCursor,    // active: 1 show, 0 hide (the user message 1025)
};

struct Event {
  EventType type = EventType::None;
  int32_t key = 0;
  int32_t scancode = 0;
  uint8_t ch = 0;
  int32_t x = 0, y = 0;
  int32_t button = 0;
  int32_t wheel = 0;
  int32_t active = 0;
  const char* text = nullptr;
};

class EventSource {
 public:
  virtual ~EventSource() = default;
  virtual bool Poll(Event& event) = 0;
};

// Takes the next event: pushed events first, then the installed source.
bool PollEvent(Event& event);
// Queues an event as if the window system had sent it.
void PushEvent(const Event& event);
void ClearPushedEvents();
// Nothing queued and no source installed: PollEvent has nothing to hand out
// until someone pushes an event or installs a source.
bool NothingToPoll();
// The source behind the queue (the SDL backend installs its own); null: none.
void SetEventSource(EventSource* source);
EventSource* GetEventSource();

// Observers see every event that PollEvent hands out (the input module keeps
// its key and mouse state this way).
using EventObserver = std::function<void(const Event&)>;
int AddEventObserver(EventObserver observer);  // returns a handle
void RemoveEventObserver(int handle);

}  // namespace platform
