#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/error.h"
#include "engine/input/input.h"
#include "engine/input/input_module.h"
#include "platform/events.h"
#include "platform/window.h"

namespace engine::input {
namespace {

constexpr int32_t kWheelNotch = 120;
// A shown button or key press that nobody reads gives way after this many
// frame steps, so that presses made while the game does not ask are not
// replayed later.
constexpr int32_t kUnreadButtonSteps = 2;
// Changes beyond this many waiting per button are dropped (a stuck source).
constexpr size_t kWaitingButtonLimit = 64;

void FallbackAllocString(char** str, int32_t size) {
  if (!str) return;
  if (size > 0) {
    *str = static_cast<char*>(std::calloc(static_cast<size_t>(size), 1));
  } else {
    std::free(*str);
    *str = nullptr;
  }
}

void Alloc(char** str, int32_t size) {
  auto fn = Module().allocString;
  (fn ? fn : &FallbackAllocString)(str, size);
}

void ClearDevices() {
  InputModule& m = Module();
  m.keyboard.fill(0);
  m.keySeen.fill(0);
  m.keyAge.fill(0);
  m.keyReleaseWaiting.fill(0);
  m.keyDown.fill(0);
  std::memset(m.buttons, 0, sizeof m.buttons);
  for (int b = 0; b < 4; ++b) {
    m.waitingButtons[b].clear();
    m.buttonSeen[b] = true;
    m.buttonAge[b] = 0;
    m.pressesTaken[b] = m.presses[b];
  }
  m.havePointer = false;
  m.pendingX = m.pendingY = m.pendingWheel = 0;
}

void ReleaseKey(int32_t scanCode) {
  InputModule& m = Module();
  m.keyboard[scanCode] = 0;
  m.keyReleaseWaiting[scanCode] = 0;
}

void SetKey(const platform::Event& e, bool down) {
  InputModule& m = Module();
  if (e.scancode >= 0 && e.scancode < 256) {
    const int32_t sc = e.scancode;
    if (down) {
      if (!m.keyboard[sc]) {  // a held key's repeats keep its first press
        m.keySeen[sc] = 0;
        m.keyAge[sc] = 0;
      }
      m.keyboard[sc] = 0x80;
      m.keyReleaseWaiting[sc] = 0;
    } else if (m.keyboard[sc] && !m.keySeen[sc] && m.keyAge[sc] < kUnreadButtonSteps) {
      m.keyReleaseWaiting[sc] = 1;
    } else {
      ReleaseKey(sc);
    }
  }
  if (e.key > 0 && e.key < 256) {
    // A held key repeats its key-down: only the first one flips the toggle.
    if (down && !m.keyDown[e.key]) m.keyToggle[e.key] ^= 1;
    m.keyDown[e.key] = down ? 1 : 0;
  }
}

void ShowButton(int b, uint8_t state) {
  InputModule& m = Module();
  m.buttons[b] = state;
  m.buttonSeen[b] = false;
  m.buttonAge[b] = 0;
  if (state) {
    ++m.presses[b];
    m.pressStep[b] = m.frameSteps;
  }
}

// A press stays until a query has read it (or it has stood unread long
// enough); a release may give way to the next press at once, since the
// press is what makes a click.
bool ButtonMayChange(int b) {
  const InputModule& m = Module();
  return m.buttons[b] == 0 || m.buttonSeen[b] || m.buttonAge[b] >= kUnreadButtonSteps;
}

// A press and its release in the same frame would cancel out before any
// query saw them: each change is shown at once only when the state before it
// may change (above); otherwise it waits for a frame step.
void ChangeButton(int b, uint8_t state) {
  InputModule& m = Module();
  std::deque<uint8_t>& waiting = m.waitingButtons[b];
  const uint8_t last = waiting.empty() ? m.buttons[b] : waiting.back();
  if (last == state) return;  // a repeated press, or a release of a button not down
  if (waiting.empty() && ButtonMayChange(b)) {
    ShowButton(b, state);
  } else if (waiting.size() < kWaitingButtonLimit) {
    waiting.push_back(state);
  }
}

// What the keyboard and mouse devices report, kept from the window events.
void Observe(const platform::Event& e) {
  InputModule& m = Module();
  using T = platform::EventType;
  switch (e.type) {
    case T::KeyDown:
    case T::SysKeyDown:
      SetKey(e, true);
      break;
    case T::KeyUp:
    case T::SysKeyUp:
      SetKey(e, false);
      break;
    case T::MouseMove:
      if (m.havePointer) {
        m.pendingX += e.x - m.pointerX;
        m.pendingY += e.y - m.pointerY;
      }
      m.havePointer = true;
      m.pointerX = e.x;
      m.pointerY = e.y;
      break;
    case T::ButtonDown:
    case T::ButtonUp:
      if (e.button >= 0 && e.button < 4) ChangeButton(e.button, e.type == T::ButtonDown ? 0x80 : 0);
      break;
    case T::Wheel:
      m.pendingWheel += e.wheel * kWheelNotch;
      break;
    case T::Activate:
      // Devices read nothing while the window is in the background.
      if (!e.active) ClearDevices();
      break;
    default:
      break;
  }
}

void PollMouse() {
  InputModule& m = Module();
  m.moveX += m.pendingX;
  m.moveY += m.pendingY;
  m.moveZ += m.pendingWheel;
  m.wheel += m.pendingWheel;
  m.pendingX = m.pendingY = m.pendingWheel = 0;
}

int32_t Down(int32_t scanCode) {
  InputModule& m = Module();
  if (!(m.keyboard[scanCode] & 0x80)) return 0;
  m.keySeen[scanCode] = 1;
  return 1;
}

int32_t TakeMove(int32_t& accumulator) {
  PollMouse();
  int32_t value = accumulator;
  accumulator = 0;
  return value;
}

char* CopyEntry(char* previous, bool applyBackspaces) {
  InputModule& m = Module();
  if (!m.core || !m.core->EntryBuffer) {
    ReleaseString(previous);
    return nullptr;
  }
  std::string text = m.core->EntryBuffer;
  if (applyBackspaces) {
    std::string kept;
    for (char c : text) {
      if (c == 8) {
        if (!kept.empty()) kept.pop_back();
      } else {
        kept += c;
      }
    }
    text = kept;
  }
  return NewString(previous, text.data(), text.size());
}

}  // namespace

char* NewString(char* previous, const char* text, size_t length) {
  ReleaseString(previous);
  char* result = nullptr;
  if (length < static_cast<size_t>(INT32_MAX)) Alloc(&result, static_cast<int32_t>(length + 1));
  if (!result) {
    engine::core::RaiseRunTimeError(101);
    return nullptr;
  }
  if (length) std::memcpy(result, text, length);
  result[length] = '\0';
  return result;
}

void ReleaseString(char* text) {
  if (text) Alloc(&text, 0);
}

int32_t Constructor() {
  InputModule& m = Module();
  ClearDevices();
  m.current = 0;
  m.nameFilter.clear();
  m.indexFilter = 0;
  return 1;
}

void Destructor() {
  InputModule& m = Module();
  ReleaseControllers();
  if (m.observer) platform::RemoveEventObserver(m.observer);
  m.observer = 0;
  ClearDevices();
}

void SetErrorHandler(engine::core::ErrorHandlerState* state) { Module().errors = state; }

void PassCoreData(engine::core::CoreData* core) {
  InputModule& m = Module();
  m.core = core;
  m.allocString = core ? core->AllocString : nullptr;
  m.wheel = 0;
  if (m.observer) platform::RemoveEventObserver(m.observer);
  ClearDevices();
  m.observer = platform::AddEventObserver(&Observe);
  SelectControlDevice();
}

void Update() {
  InputModule& m = Module();
  ++m.frameSteps;
  // Mostly no key is down: one look over the whole keyboard, then eight
  // scan codes at a time.
  uint64_t anyDown = 0;
  for (int32_t group = 0; group < 256; group += 8) {
    uint64_t down;
    std::memcpy(&down, &m.keyboard[static_cast<size_t>(group)], sizeof down);
    anyDown |= down;
  }
  for (int32_t group = 0; anyDown && group < 256; group += 8) {
    uint64_t down;
    std::memcpy(&down, &m.keyboard[static_cast<size_t>(group)], sizeof down);
    if (!down) continue;
    for (int32_t sc = group; sc < group + 8; ++sc) {
      if (!m.keyboard[sc]) continue;
      if (m.keyAge[sc] < 255) ++m.keyAge[sc];
      if (m.keyReleaseWaiting[sc] && (m.keySeen[sc] || m.keyAge[sc] >= kUnreadButtonSteps)) ReleaseKey(sc);
    }
  }
  for (int b = 0; b < 4; ++b) {
    ++m.buttonAge[b];
    std::deque<uint8_t>& waiting = m.waitingButtons[b];
    if (!waiting.empty() && ButtonMayChange(b)) {
      ShowButton(b, waiting.front());
      waiting.pop_front();
    }
  }
}

void FillEntries(engine::core::ModuleLinkTable& links) {
  engine::core::InputEntries& e = links.input;
  e.Update = &Update;
  e.Constructor = &Constructor;
  e.Destructor = &Destructor;
  e.SetErrorHandler = &SetErrorHandler;
  e.PassCoreData = &PassCoreData;
}

int32_t UpKey() { return Down(200); }
int32_t DownKey() { return Down(208); }
int32_t LeftKey() { return Down(203); }
int32_t RightKey() { return Down(205); }
int32_t ControlKey() { return Down(29) | Down(157); }
int32_t ShiftKey() { return Down(42) | Down(54); }
int32_t SpaceKey() { return Down(57); }
int32_t EscapeKey() { return Down(1); }
int32_t ReturnKey() { return Down(28); }

int32_t KeyState(int32_t scanCode) { return scanCode >= 0 && scanCode < 256 ? Down(scanCode) : 0; }

int32_t ScanCode() {
  const auto& keys = Module().keyboard;
  for (int32_t code = 0; code < 256; ++code)
    if (keys[code]) return Down(code) ? code : 0;
  return 0;
}

int32_t KeyToggleState(int32_t virtualKey) {
  if (virtualKey < 1 || virtualKey > 255) return 0;
  InputModule& m = Module();
  int32_t state = m.keyDown[virtualKey] ? -128 : 0;
  state |= (m.keyToggle[virtualKey] ^ m.keyFlip[virtualKey]) & 1;
  return state;
}

int32_t SetKeyToggle(int32_t state, int32_t virtualKey) {
  if (virtualKey < 1 || virtualKey > 255) return 0;
  int32_t now = KeyToggleState(virtualKey);
  if ((now & 1) == state) return now;
  uint8_t& flip = Module().keyFlip[virtualKey];
  flip ^= 1;
  return flip;
}

int32_t MouseX() {
  PollMouse();
  return Module().core ? Module().core->MouseX : 0;
}

int32_t MouseY() {
  PollMouse();
  return Module().core ? Module().core->MouseY : 0;
}

int32_t MouseZ() {
  PollMouse();
  return Module().wheel;
}

int32_t MouseMoveX() { return TakeMove(Module().moveX); }
int32_t MouseMoveY() { return TakeMove(Module().moveY); }
int32_t MouseMoveZ() { return TakeMove(Module().moveZ); }

int32_t MouseClick() {
  PollMouse();
  InputModule& m = Module();
  for (bool& seen : m.buttonSeen) seen = true;
  const uint8_t* b = m.buttons;
  return ((b[0] >> 7) & 1) | (((b[1] >> 7) & 1) << 1) | (((b[2] >> 7) & 1) << 2) | (((b[3] >> 7) & 1) << 3);
}

int32_t MouseClicked() {
  InputModule& m = Module();
  int32_t pressed = 0;
  for (int b = 0; b < 4; ++b) {
    if (m.pressesTaken[b] == m.presses[b]) continue;
    m.pressesTaken[b] = m.presses[b];
    // Shown in this frame step or the one before: a press of an earlier
    // frame happened while nobody asked and is not a click any more.
    if (m.frameSteps - m.pressStep[b] <= 1) pressed |= 1 << b;
  }
  const int32_t held = MouseClick();
  // A button already let go again still counts with its press.
  return pressed ? (held | pressed) : 0;
}

void HideMouse() {
  engine::core::CoreData* core = Module().core;
  if (!core || core->MouseState != 1) return;
  core->MouseState = 0;
  if (core->WindowHandle) core->WindowHandle->ShowCursor(false);
}

void ShowMouse() {
  engine::core::CoreData* core = Module().core;
  if (!core || core->MouseState != 0) return;
  core->MouseState = 1;
  if (core->WindowHandle) core->WindowHandle->ShowCursor(true);
}

void PositionMouse(int32_t x, int32_t y) {
  engine::core::CoreData* core = Module().core;
  if (!core || !core->WindowHandle) return;
  int32_t clientWidth = 0, clientHeight = 0;
  core->WindowHandle->ClientSize(clientWidth, clientHeight);
  // Window coordinates to client pixels; a missing size counts as 1:1.
  float fx = core->WindowWidth > 0 && clientWidth > 0
                 ? static_cast<float>(core->WindowWidth) / static_cast<float>(clientWidth) : 1.0f;
  float fy = core->WindowHeight > 0 && clientHeight > 0
                 ? static_cast<float>(core->WindowHeight) / static_cast<float>(clientHeight) : 1.0f;
  int32_t cx = static_cast<int32_t>(static_cast<float>(x) / fx);
  int32_t cy = static_cast<int32_t>(static_cast<float>(y) / fy);
  // The window procedure keeps MouseX/MouseY in window coordinates.
  core->MouseX = x;
  core->MouseY = y;
  // The move the warp reports is not the user's: it must not count as movement.
  InputModule& m = Module();
  m.havePointer = true;
  m.pointerX = cx;
  m.pointerY = cy;
  core->WindowHandle->SetMousePosition(cx, cy);
}

char* ClearEntryBuffer() {
  engine::core::CoreData* core = Module().core;
  if (!core || !core->EntryBuffer) return nullptr;
  core->EntryBuffer[0] = '\0';
  return core->EntryBuffer;
}

char* EntryBufferText(char* previous) { return CopyEntry(previous, false); }
char* EntryBufferTextEdited(char* previous, int32_t mode) { return CopyEntry(previous, mode == 1); }

}  // namespace engine::input
