/*
 * Opens the engine's window, turns platform events into input state and prints scrolling text.
 * OpenEngineWindow brings up the window, the display and the modules in a fixed order, then runs
 * frames for a short while. PumpOnce runs the registered pump steps, drains the event queue and
 * hands events to EngineWindowProc, which updates CoreData and the private WindowState. The entry
 * buffer is split between the two: the pointer is in CoreData, its length and capacity are in
 * WindowState, so they must change together.
 */
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/core.h"
#include "engine/core/core_internal.h"
#include "engine/core/first_use.h"
#include "platform/events.h"
#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window.h"

namespace engine::core {
namespace {

constexpr int32_t kCursorCount = 33;  // 0 arrow, 1 wait, 2..31 numbered, 32 none

struct WindowState {
  int32_t screenWidth = 0, screenHeight = 0;
  // One slot fewer than there are cursor numbers: 32 means no pointer and has no image, so it must
  // not be used as an index here. A slot stays null when its file could not be loaded.
  std::unique_ptr<platform::Cursor> cursors[kCursorCount - 1];
  int32_t currentCursor = 0;
  int32_t previousCursor = 0;
  // Latched when a Quit event is polled; it stays set until ResetWindowState.
  int32_t quitSeen = 0;
  int32_t lastKey = 0;
  uint8_t lastChar = 0;
  // The typed character stays until a key is released; a release that comes
  // before anyone read the character waits for that read (or for two frames),
  // so a tap shorter than a frame still types once.
  bool lastCharRead = true;
  bool lastCharReleaseWaiting = false;
  int32_t lastCharAge = 0;
  int32_t entryCapacity = 0;
  int32_t entryLength = 0;
  bool classRegistered = false;
  int32_t windowType = 0;
  bool textSurface = false;  // the text output's early (pre-display) form is prepared
};

// The pump reads this state at every millisecond a frame waits.
inline WindowState& W() { return FirstUse<WindowState>::Get(); }

void ApplyCursor(int32_t index) {
  platform::Window* window = GetCoreData()->WindowHandle;
  if (!window) return;
  // Handled before the array lookup, because index 32 lies one past the last slot.
  if (index == 32) {
    window->ShowCursor(false);
    return;
  }
  window->ShowCursor(true);
  window->SetCursor(W().cursors[index].get());
}

void AppendEntry(uint8_t c) {
  CoreData* core = GetCoreData();
  WindowState& w = W();
  // Whoever consumes the text may empty the buffer by writing a terminator at its start. The
  // length kept here is brought back in step, so the next character lands at the front.
  if (core->EntryBuffer && core->EntryBuffer[0] == '\0') w.entryLength = 0;
  w.lastChar = c;
  w.lastCharRead = false;
  w.lastCharReleaseWaiting = false;
  w.lastCharAge = 0;
  if (!core->EntryBuffer) {
    w.entryCapacity = 32;
    core->EntryBuffer = new char[static_cast<size_t>(w.entryCapacity)]();
    w.entryLength = 0;
  }
  // Grows before space runs out for the character and its terminator. With a capacity of 32, the
  // character arriving at length 29 triggers growth to 64; at length 28 it still fits.
  if (w.entryLength > w.entryCapacity - 4) {
    int32_t capacity = w.entryCapacity * 2;
    char* grown = new char[static_cast<size_t>(capacity)]();
    // The terminator is not copied; the new array is zero-filled and the append below writes one
    // anyway.
    std::memcpy(grown, core->EntryBuffer, static_cast<size_t>(w.entryLength));
    delete[] core->EntryBuffer;
    core->EntryBuffer = grown;
    w.entryCapacity = capacity;
  }
  core->EntryBuffer[w.entryLength++] = static_cast<char>(c);
  core->EntryBuffer[w.entryLength] = '\0';
}

void PostQuit() {
  platform::Event quit;
  quit.type = platform::EventType::Quit;
  platform::PushEvent(quit);
}

// Shows the current picture again when the window is moved, resized or uncovered. The open scene
// is ended for Present and a new one begun, so that drawing can go on afterwards; with one of the
// three entries missing nothing is called, which keeps the scene calls paired.
void PresentForPaint() {
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (W().windowType == 1 && links.display.EndScene && links.display.Present && links.display.BeginScene) {
    links.display.EndScene();
    links.display.Present();
    links.display.BeginScene();
  }
}

}  // namespace

// Frees the buffer and resets its capacity and length together, so the next typed character
// allocates afresh. CoreData must still hold the buffer's pointer when this runs.
void ResetWindowState() {
  CoreData* core = GetCoreData();
  delete[] core->EntryBuffer;
  core->EntryBuffer = nullptr;
  W() = WindowState{};
}

int32_t LastKeyCode() { return W().lastKey; }
// Reading has a side effect: if the key was already released, this call returns the character and
// the next one returns 0. While the key is held, repeated calls return the same character.
uint8_t LastTypedChar() {
  WindowState& w = W();
  const uint8_t c = w.lastChar;
  w.lastCharRead = true;
  if (w.lastCharReleaseWaiting) {
    w.lastChar = 0;
    w.lastCharReleaseWaiting = false;
  }
  return c;
}

void AgeTypedChar() {
  WindowState& w = W();
  // The age counts only while a release is waiting, thanks to the short-circuit. The first such
  // call makes it 1 and returns, the second makes it 2 and drops the character.
  if (!w.lastCharReleaseWaiting || ++w.lastCharAge < 2) return;
  w.lastChar = 0;
  w.lastCharReleaseWaiting = false;
}
int32_t EntryBufferCapacity() { return W().entryCapacity; }
int32_t CurrentCursorIndex() { return W().currentCursor; }

// Empties the text but keeps the allocation and its capacity for further typing.
void ClearEntryBufferStorage() {
  CoreData* core = GetCoreData();
  if (core->EntryBuffer) core->EntryBuffer[0] = '\0';
  W().entryLength = 0;
}

void EngineWindowProc(const platform::Event& e) {
  CoreData* core = GetCoreData();
  using T = platform::EventType;
  switch (e.type) {
    case T::Close:
    case T::Destroy:
      SetQuitFlag();
      PostQuit();
      break;
    case T::Move:
    case T::Resize:
    case T::Paint:
      PresentForPaint();
      break;
    case T::SetText:
      // Accepts the parent window's number as text, in any letter case: "parent|1234" stores 1234.
      // At least one character must follow the bar, and once a nonzero number is stored later
      // messages are ignored.
      if (core->ParentWindow == 0 && e.text && std::strlen(e.text) > 7 && strncasecmp(e.text, "PARENT|", 7) == 0) {
        core->ParentWindow = std::atoi(e.text + 7);
      }
      break;
    case T::Activate:
      if (e.active) core->WindowActivated = 1;
      break;
    case T::KeyDown:
      W().lastKey = e.key & 0xFFFF;
      if (e.key == 27 && core->EscapeQuits) {
        SetQuitFlag();
        PostQuit();
      }
      break;
    case T::KeyUp:
      W().lastKey = 0;
      // A character already read, or none at all, is cleared at once. Otherwise the release is
      // only noted, and LastTypedChar or AgeTypedChar finishes it.
      if (W().lastCharRead || !W().lastChar)
        W().lastChar = 0;
      else
        W().lastCharReleaseWaiting = true;
      break;
    case T::SysKeyDown:
      // System keys are recorded like ordinary ones but do not take the Escape path, and their
      // release leaves the typed character alone.
      W().lastKey = e.key & 0xFFFF;
      break;
    case T::SysKeyUp:
      W().lastKey = 0;
      break;
    case T::Char:
      AppendEntry(e.ch);
      break;
    case T::MouseMove: {
      int32_t cw = 0, ch = 0;
      if (core->WindowHandle) core->WindowHandle->ClientSize(cw, ch);
      // Converts client pixels to the engine's logical size. With a logical width of 640 in a
      // client area 1280 wide the factor is 0.5, so x = 300 becomes 150. A client size of zero, as
      // when there is no window, gives a factor of 1 and avoids dividing by zero.
      float fx = cw > 0 ? static_cast<float>(core->WindowWidth) / static_cast<float>(cw) : 1.0f;
      float fy = ch > 0 ? static_cast<float>(core->WindowHeight) / static_cast<float>(ch) : 1.0f;
      core->MouseX = static_cast<int32_t>(static_cast<float>(e.x) * fx);
      core->MouseY = static_cast<int32_t>(static_cast<float>(e.y) * fy);
      ApplyCursor(W().currentCursor);
      break;
    }
    case T::ButtonDown:
      // Button 0 is bit 1 and button 1 is bit 2, so both held together read as 3.
      if (e.button == 0) core->MouseButtons |= 1;
      if (e.button == 1) core->MouseButtons |= 2;
      if (core->WindowHandle && !core->WindowHandle->HasFocus()) core->WindowHandle->Focus();
      break;
    case T::ButtonUp:
      // A release clears the button's bit (a toggle would leave a missed release stuck down).
      if (e.button == 0) core->MouseButtons &= ~1;
      if (e.button == 1) core->MouseButtons &= ~2;
      break;
    case T::ShowCursor:
      if (core->WindowHandle) core->WindowHandle->ShowCursor(e.active != 0);
      break;
    default:
      break;
  }
}

namespace {
struct PumpStepList {
  std::vector<void (*)()> steps;
};

inline std::vector<void (*)()>& PumpSteps() { return FirstUse<PumpStepList>::Get().steps; }
}  // namespace

// Steps run in the order they were added; null and repeated functions are ignored.
void AddPumpStep(void (*step)()) {
  auto& steps = PumpSteps();
  if (step != nullptr && std::find(steps.begin(), steps.end(), step) == steps.end()) steps.push_back(step);
}
void RemovePumpStep(void (*step)()) {
  auto& steps = PumpSteps();
  steps.erase(std::remove(steps.begin(), steps.end(), step), steps.end());
}

int32_t PumpMessages() { return PumpOnce(); }

// True when a call to PumpOnce would find no step to run, no latched quit to report and no event
// to handle.
bool PumpIdle() { return PumpSteps().empty() && !W().quitSeen && platform::NothingToPoll(); }

// Returns 1 once a quit has been seen, else 0. The steps run first on every call, even after the
// quit, and changes they make to the list take effect at the next call.
int32_t PumpOnce() {
  WindowState& w = W();
  // Run from a copy: a step may remove itself. The few steps there are are
  // copied on the stack (the pump runs at every millisecond a frame waits).
  const std::vector<void (*)()>& registered = PumpSteps();
  if (!registered.empty()) {
    constexpr size_t kFew = 8;
    if (registered.size() <= kFew) {
      void (*few[kFew])();
      const size_t count = registered.size();
      std::copy(registered.begin(), registered.end(), few);
      for (size_t i = 0; i < count; ++i) few[i]();
    } else {
      const std::vector<void (*)()> steps = registered;
      for (void (*step)() : steps) step();
    }
  }
  // After a quit the event queue is no longer polled.
  if (w.quitSeen) return 1;
  platform::Event event;
  bool any = false;
  while (platform::PollEvent(event)) {
    any = true;
    if (event.type == platform::EventType::Quit) {
      // The platform's quit message (also a termination signal) ends the game's loop too.
      w.quitSeen = 1;
      SetQuitFlag();
      // Leaves at once; events queued behind the quit are not handled.
      return 1;
    }
    EngineWindowProc(event);
  }
  // Gives up the processor only when the queue was empty, so a burst of input is not slowed by the
  // sleep.
  if (!any && IdleSleepOn()) platform::SleepMilliseconds(1);
  return 0;
}

// Numbers outside 0 to 32 are ignored. Number 32 is only recorded here; the pointer is hidden when
// the next mouse move applies the current cursor.
void SetMouseCursor(int32_t index) {
  if (index < 0 || index >= kCursorCount) return;
  W().previousCursor = W().currentCursor;
  W().currentCursor = index;
  if (index <= 31) ApplyCursor(index);
}

// Returns 0 when the engine is up, and 1 when the window cannot be created, the display's
// Constructor is missing or does not return 1, or an error code is set after the display mode was
// chosen. BuildCoreData must have filled the link table before.
int32_t OpenEngineWindow(int32_t type, int32_t width, int32_t height, int32_t depth, void* instance,
                         const char* title, int32_t style) {
  (void)style;
  CoreData* core = GetCoreData();
  WindowState& w = W();
  StartupState& s = Startup();
  platform::DesktopSize(w.screenWidth, w.screenHeight);

  // 1. Sizes.
  core->WindowX = 0;
  core->WindowY = 0;
  // A size of 1 by 2 is a request for a hidden window: it becomes 640 by 480, is placed at 5000,
  // 5000 and is not shown below.
  bool hidden = width == 1 && height == 2;
  if (hidden) {
    width = 640;
    height = 480;
  }
  core->WindowWidth = core->DisplayWidth = width;
  core->WindowHeight = core->DisplayHeight = height;
  core->DisplayDepth = depth;
  int32_t outerW = width, outerH = height;
  // These types cover the desktop, while WindowWidth and WindowHeight keep the requested size; the
  // mouse scaling in EngineWindowProc bridges the difference.
  if (type == 2 || type == 3 || type == 4) {
    outerW = w.screenWidth;
    outerH = w.screenHeight;
  }

  // 2. Cursors from the start folder.
  auto load = [](const std::string& name) -> std::unique_ptr<platform::Cursor> {
    auto host = platform::fs::ResolveForRead(name);
    return host ? platform::LoadCursorFile(*host, 32, 32) : nullptr;
  };
  w.cursors[0] = load("arrow.cur");
  w.cursors[1] = load("hourglass.cur");
  for (int i = 2; i <= 31; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "pointer%d.cur", i);
    w.cursors[i] = load(name);
  }

  // 3.-6. The window itself.
  std::string windowTitle = title && *title ? title : "Corvane Application";
  w.windowType = type;
  // A window that already exists is reused as it stands; the size and position worked out here
  // apply only to a new one.
  if (!s.window) {
    platform::WindowDesc desc;
    desc.title = windowTitle;
    desc.width = outerW;
    desc.height = outerH;
    desc.popup = type == 0 || type == 2 || type == 3 || type == 4;
    desc.shown = false;
    desc.centred = type == 1 && !hidden;
    if (hidden) {
      desc.x = 5000;
      desc.y = 5000;
    } else if (type == 1) {
      // On a 1920 by 1080 desktop a 640 by 480 window lands at 640, 300.
      desc.x = (w.screenWidth - outerW) / 2;
      desc.y = (w.screenHeight - outerH) / 2;
    }
    s.window = platform::CreateWindow(desc);
    if (!s.window) return 1;  // no window system to open it on
    core->WindowX = desc.x;
    core->WindowY = desc.y;
  }
  core->WindowHandle = s.window.get();
  core->Instance = instance;
  w.currentCursor = 0;
  ApplyCursor(0);

  // Start the modules.
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (links.display.Constructor && links.display.Constructor() != 1) return 1;
  if (!links.display.Constructor) return 1;
  if (links.display.PassCoreDataPhase) links.display.PassCoreDataPhase(core, 0);
  if (links.display.SetErrorHandler) links.display.SetErrorHandler(ErrorState());
  // Set before PrepareTextOutput, which asks DisplayRunning whether it may set the display mode.
  s.displayRunning = true;
  if (links.display.OverrideHWND) links.display.OverrideHWND(core->WindowHandle);
  core->WindowMode = type;
  PrepareTextOutput(type);
  if (ErrorState()->code != 0) return 1;

  // These callbacks are filled in before the modules start, so a module can use them as soon as it
  // receives CoreData.
  core->AllocString = &AllocString;
  core->PumpMessages = &PumpMessages;
  core->PrintText = &PrintText;
  core->ResolveMediaPath = &ResolveMediaPath;
  core->UnscrambleMediaFile = &UnscrambleMediaFile;
  core->ScrambleMediaFile = &ScrambleMediaFile;
  core->SetMouseCursor = &SetMouseCursor;

  StartDisplayModules();
  StartOtherModules(instance);

  // Show the window and run frames for 100 ms.
  if (type != 0 && type != 6 && !hidden) {
    if (core->ParentWindow) {
      if (links.display.Clear) links.display.Clear(255, 255, 255);
      s.window->SetPosition(0, 0);
      s.window->SetClientSize(640, 480);
    } else {
      ClearTextOutput();
    }
    s.window->Show();
  }
  s.syncActive = true;
  PostStartTextOutput();
  uint32_t start = platform::Milliseconds();
  // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFF0 to 0x10
  // it gives 32. A nonzero pump result ends the loop early, yet the function still returns 0.
  while (platform::Milliseconds() - start < 100) {
    if (s.displayRunning) RenderFrame(0);
    if (PumpAndAutoRender()) break;
  }
  return 0;
}

// ---- Text output ----

void PrepareTextOutput(int32_t windowType) {
  CoreData* core = GetCoreData();
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (DisplayRunning()) {
    if (links.display.SetDisplayMode) {
      bool fullscreen = windowType == 3;
      // Type 3 passes the requested colour depth and a final 0; the other types pass depth 0 and a
      // final 1.
      links.display.SetDisplayMode(core->WindowWidth, core->WindowHeight, fullscreen ? core->DisplayDepth : 0,
                                   fullscreen ? 0 : 1);
    }
  } else {
    W().textSurface = true;
  }
}

void PostStartTextOutput() {
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (DisplayRunning() && links.text.SetTextFont) links.text.SetTextFont("Fixedsys", 0);
}

void ClearTextOutput() {
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (DisplayRunning() && links.display.Clear) links.display.Clear(0, 0, 0);
}

void SetTextCursor(int32_t x, int32_t y) {
  GetCoreData()->TextCursorX = x;
  GetCoreData()->TextCursorY = y;
}

// Prints at the text cursor and moves it: to the right by the text's width without a new line,
// otherwise to the start of the next line, scrolling when that line would not fit. Null prints as
// empty text.
void PrintText(const char* text, int32_t newLine) {
  CoreData* core = GetCoreData();
  ModuleLinkTable& links = *GetModuleLinkTable();
  if (!text) text = "";
  int32_t width = 0, height = 16;
  if (DisplayRunning() && links.text.PrintTextAt) {
    links.text.PrintTextAt(core->TextCursorX, core->TextCursorY, text);
    if (links.text.TextWidth) width = links.text.TextWidth(text);
    if (links.text.TextHeight) {
      height = links.text.TextHeight(text);
      // Empty text may measure zero high; a space gives the font's height, so a blank line still
      // moves down.
      if (height == 0) height = links.text.TextHeight(" ");
    }
  } else {
    // Without a display the text goes to standard output.
    std::fputs(text, stdout);
    if (newLine) std::fputc('\n', stdout);
    // Assumes 8 pixels per byte, so "abc" moves the cursor by 24.
    width = static_cast<int32_t>(std::strlen(text)) * 8;
  }
  if (!newLine) {
    core->TextCursorX += width;
    return;
  }
  core->TextCursorY += height;
  core->TextCursorX = 0;
  int32_t clientW = 0, clientH = core->WindowHeight;
  if (core->WindowHandle) core->WindowHandle->ClientSize(clientW, clientH);
  // The lowest position where a whole line fits. With a client height of 480 and lines of 16 the
  // limit is 464: after a line printed at 464 the cursor is at 480, the excess is 16, the copy is
  // offset by 16, the strip from 464 down is filled with the background ink and the cursor returns
  // to 464.
  int32_t limit = clientH - height;
  if (core->TextCursorY > limit) {
    int32_t excess = core->TextCursorY - limit;
    if (DisplayRunning() && links.draw2d.CopyArea) links.draw2d.CopyArea(0, 0, 0, excess, clientW, clientH);
    if (DisplayRunning() && links.draw2d.DrawBox)
      links.draw2d.DrawBox(0, limit, clientW, clientH, core->InkBackground);
    core->TextCursorY = limit;
  }
}

}  // namespace engine::core
