/*
 * Runs the program's window on SDL and turns SDL's events into the engine's. EnsureSdlVideo has to
 * succeed before a window is made, and it also registers the event source. Each SdlWindow enters
 * g_windows when constructed and leaves it when destroyed; the event source finds it there by SDL
 * id and reports minimising, maximising, restoring and hiding through NoteState. A window's state_
 * is therefore written twice over: at once by the methods here, and later by events as Poll drains
 * SDL's queue.
 */
#include "platform/window_sdl.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/events.h"
#include "platform/fs.h"
#include "platform/graphics_library.h"
#include "platform/keycodes.h"

namespace platform {
namespace {

std::vector<SdlWindow*> g_windows;

// Null when no live window has the id, as for an event still queued after its window was
// destroyed.
SdlWindow* WindowById(uint32_t id) {
  for (auto* w : g_windows)
    if (w->Id() == id) return w;
  return nullptr;
}

// Decodes one UTF-8 sequence; advances `i`. Malformed bytes give U+FFFD.
uint32_t NextCodePoint(const char* s, size_t n, size_t& i) {
  auto b = static_cast<uint8_t>(s[i++]);
  if (b < 0x80) return b;
  // The lead byte's high bits tell how many bytes follow: 0xC3 gives 1, 0xE2 gives 2. A stray
  // continuation byte such as 0x80 matches none and gives -1.
  int extra = (b & 0xe0) == 0xc0 ? 1 : (b & 0xf0) == 0xe0 ? 2 : (b & 0xf8) == 0xf0 ? 3 : -1;
  if (extra < 0) return 0xfffd;
  // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for 1, 2 or 3 further bytes. For C3
  // A9 that leaves 3, and 3 << 6 | 0x29 is 0xE9.
  uint32_t cp = b & (0x3f >> extra);
  for (int k = 0; k < extra; ++k) {
    // The offending byte is not consumed, so decoding resumes with it. The lead byte has been
    // passed already, so a caller's loop still moves forward.
    if (i >= n || (static_cast<uint8_t>(s[i]) & 0xc0) != 0x80) return 0xfffd;
    cp = cp << 6 | (static_cast<uint8_t>(s[i++]) & 0x3f);
  }
  return cp;
}

// SDL's events in the shape of the window messages the engine handles.
class SdlEventSource : public EventSource {
 public:
  bool Poll(Event& event) override {
    // One SDL event can yield no engine event, one or several, so SDL is asked again until
    // something is queued. False means that both queues are empty.
    while (pending_.empty()) {
      SDL_Event e;
      if (!SDL_PollEvent(&e)) return false;
      Translate(e);
    }
    event = pending_.front();
    pending_.pop_front();
    return true;
  }

 private:
  void Push(const Event& e) { pending_.push_back(e); }

  void Translate(const SDL_Event& e) {
    Event ev;
    switch (e.type) {
      case SDL_QUIT:
        ev.type = EventType::Quit;
        Push(ev);
        break;
      case SDL_WINDOWEVENT: {
        SdlWindow* w = WindowById(e.window.windowID);
        switch (e.window.event) {
          case SDL_WINDOWEVENT_CLOSE: ev.type = EventType::Close; Push(ev); break;
          case SDL_WINDOWEVENT_FOCUS_GAINED: ev.type = EventType::Activate; ev.active = 1; Push(ev); break;
          case SDL_WINDOWEVENT_FOCUS_LOST: ev.type = EventType::Activate; ev.active = 0; Push(ev); break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            ev.type = EventType::Resize;
            ev.x = e.window.data1;
            ev.y = e.window.data2;
            Push(ev);
            break;
          case SDL_WINDOWEVENT_MOVED:
            ev.type = EventType::Move;
            ev.x = e.window.data1;
            ev.y = e.window.data2;
            Push(ev);
            break;
          case SDL_WINDOWEVENT_EXPOSED: ev.type = EventType::Paint; Push(ev); break;
          // State changes are only noted on the window; the engine gets no event for them.
          case SDL_WINDOWEVENT_MINIMIZED: if (w) w->NoteState(WindowState::Minimized); break;
          case SDL_WINDOWEVENT_MAXIMIZED: if (w) w->NoteState(WindowState::Maximized); break;
          case SDL_WINDOWEVENT_RESTORED: if (w) w->NoteState(WindowState::Normal); break;
          case SDL_WINDOWEVENT_HIDDEN: if (w) w->NoteState(WindowState::Hidden); break;
          default: break;
        }
        break;
      }
      case SDL_KEYDOWN: case SDL_KEYUP: {
        bool down = e.type == SDL_KEYDOWN;
        int32_t sc = e.key.keysym.scancode;
        bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        // Windows sends the system-key messages for Alt, Alt combinations and F10.
        bool sys = alt || sc == SDL_SCANCODE_F10;
        ev.type = down ? (sys ? EventType::SysKeyDown : EventType::KeyDown) : (sys ? EventType::SysKeyUp : EventType::KeyUp);
        ev.key = VirtualKeyCode(sc, (e.key.keysym.mod & KMOD_NUM) != 0);
        ev.scancode = DirectInputScanCode(sc);
        Push(ev);
        // SDL's text input does not carry these characters, so they are made from the key press
        // and queued right behind it. A held key repeats its SDL_KEYDOWN and so its character too;
        // with Alt down there is none.
        if (down && !alt) {
          // The control characters that Windows delivers as typed characters.
          uint8_t ch = 0;
          if (sc == SDL_SCANCODE_BACKSPACE) ch = 8;
          else if (sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) ch = 13;
          else if (sc == SDL_SCANCODE_ESCAPE) ch = 27;
          if (ch) {
            Event c;
            c.type = EventType::Char;
            c.ch = ch;
            Push(c);
          }
        }
        break;
      }
      case SDL_TEXTINPUT: {
        size_t n = std::strlen(e.text.text), i = 0;
        // One text event may hold several characters; each code point becomes a Char event of its
        // own.
        while (i < n) {
          uint32_t cp = NextCodePoint(e.text.text, n, i);
          Event c;
          c.type = EventType::Char;
          c.ch = fs::CodePointToCp1252(cp);
          Push(c);
        }
        break;
      }
      case SDL_MOUSEMOTION:
        ev.type = EventType::MouseMove;
        ev.x = e.motion.x;
        ev.y = e.motion.y;
        Push(ev);
        break;
      case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: {
        ev.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::ButtonDown : EventType::ButtonUp;
        // SDL counts left 1, middle 2, right 3, while the engine has right before middle, so these
        // are mapped by name. The rest shift down by one: X1 is 4 in SDL and becomes 3.
        switch (e.button.button) {
          case SDL_BUTTON_LEFT: ev.button = 0; break;
          case SDL_BUTTON_RIGHT: ev.button = 1; break;
          case SDL_BUTTON_MIDDLE: ev.button = 2; break;
          default: ev.button = e.button.button - 1; break;  // X1 3, X2 4
        }
        ev.x = e.button.x;
        ev.y = e.button.y;
        Push(ev);
        break;
      }
      case SDL_MOUSEWHEEL: {
        int32_t y = e.wheel.y;
        // A flipped wheel reports the opposite sign; negating it gives the engine one direction
        // for both settings.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        // A purely sideways scroll has no vertical part and is dropped.
        if (y == 0) break;
        ev.type = EventType::Wheel;
        ev.wheel = y;
        Push(ev);
        break;
      }
      default: break;
    }
  }

  std::deque<Event> pending_;
};

SdlEventSource g_sdlEventSource;
// Set only once the driver has been accepted, so after a failure the next call tries again.
bool g_videoUp = false;

}  // namespace

bool EnsureSdlVideo() {
  if (g_videoUp) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // With no window system to talk to, SDL falls back to a driver that shows
  // nothing; the program would then run unseen. Those drivers serve only
  // when SDL_VIDEODRIVER asks for them.
  if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // The variable may hold a list, so the driver's name is searched for in it: "x11,offscreen"
    // does ask for "offscreen".
    if (!asked || !std::strstr(asked, driver)) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      // Set after the shutdown, so that this is the reason SDL_GetError hands to the caller.
      SDL_SetError("no window system answered%s", std::getenv("DISPLAY") ? "" : "; DISPLAY is not set");
      return false;
    }
  }
  g_videoUp = true;
  if (driver && std::strcmp(driver, "x11") == 0) WatchX11Connection();
  // The GL library stays loaded for the program's life: SDL would unload it
  // with the last GL window, and a device made later would load it again.
  SDL_GL_LoadLibrary(nullptr);
  NoteGraphicsLibraryLoaded();
  // SDL sends SDL_TEXTINPUT, the source of typed characters in Translate, only while text input is
  // on.
  SDL_StartTextInput();
  InstallSdlMessageBox();
  SetEventSource(&g_sdlEventSource);
  return true;
}

SdlWindow::SdlWindow(SDL_Window* window, const WindowDesc& desc)
    : window_(window), title_(desc.title), state_(desc.shown ? WindowState::Normal : WindowState::Hidden) {
  g_windows.push_back(this);
}

SdlWindow::~SdlWindow() {
  // Leaves the list before the SDL window goes, so that no later event is routed to a dead object.
  std::erase(g_windows, this);
  SDL_DestroyWindow(window_);
}

std::unique_ptr<SdlWindow> SdlWindow::Create(const WindowDesc& desc) {
  if (!EnsureSdlVideo()) return nullptr;
  // The device makes an OpenGL 4.5 compatibility context on this window; it
  // draws into a framebuffer object, so the window needs no depth buffer.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  // SDL chooses the window's pixel format from these attributes, so they must be set before
  // SDL_CreateWindow.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
  uint32_t flags = SDL_WINDOW_OPENGL;
  flags |= desc.shown ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (desc.popup) flags |= SDL_WINDOW_BORDERLESS;
  if (desc.resizable) flags |= SDL_WINDOW_RESIZABLE;
  int x = desc.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.x;
  int y = desc.centred ? static_cast<int>(SDL_WINDOWPOS_CENTERED) : desc.y;
  SDL_Window* w = SDL_CreateWindow(fs::Cp1252ToUtf8(desc.title).c_str(), x, y, desc.width > 0 ? desc.width : 1,
                                   desc.height > 0 ? desc.height : 1, flags);
  if (!w) return nullptr;
  // From here the SdlWindow owns the SDL window and destroys it in its destructor.
  return std::make_unique<SdlWindow>(w, desc);
}

uint32_t SdlWindow::Id() const { return SDL_GetWindowID(window_); }

void SdlWindow::SetTitle(const std::string& title) {
  title_ = title;
  SDL_SetWindowTitle(window_, fs::Cp1252ToUtf8(title).c_str());
}

void SdlWindow::SetPosition(int32_t x, int32_t y) { SDL_SetWindowPosition(window_, x, y); }
void SdlWindow::SetClientSize(int32_t width, int32_t height) {
  // SDL refuses a size of zero or less, so such a side becomes 1.
  SDL_SetWindowSize(window_, width > 0 ? width : 1, height > 0 ? height : 1);
  // A window that counts as maximised but was only centred has to be centred again for its new
  // size.
  if (state_ == WindowState::Maximized) CentreUnlessMaximised();
}

void SdlWindow::CentreUnlessMaximised() {
  // Asks SDL rather than state_, because Maximize sets state_ before the window system has agreed
  // to anything.
  if (fullscreen_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0) return;
  const int display = SDL_GetWindowDisplayIndex(window_);
  SDL_Rect screen;
  if (display < 0 || SDL_GetDisplayBounds(display, &screen) != 0) return;
  int32_t width = 0, height = 0;
  OuterSize(width, height);
  int top = 0, left = 0, bottom = 0, right = 0;
  // The outer size is centred, but SDL is given the client area's position, so the left and top
  // borders are added. On a 1920x1080 screen at 0,0, a 1000x700 client with borders of 4 and a top
  // of 28 is 1008x732 outside: x is 456 + 4 = 460, y is 174 + 28 = 202.
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = 0;
  // A window larger than the screen keeps its top-left corner on it.
  const int x = screen.x + std::max(0, (screen.w - width) / 2) + left;
  const int y = screen.y + std::max(0, (screen.h - height) / 2) + top;
  SDL_SetWindowPosition(window_, x, y);
}
void SdlWindow::ClientSize(int32_t& width, int32_t& height) const { SDL_GetWindowSize(window_, &width, &height); }
void SdlWindow::Position(int32_t& x, int32_t& y) const { SDL_GetWindowPosition(window_, &x, &y); }

void SdlWindow::OuterSize(int32_t& width, int32_t& height) const {
  int top = 0, left = 0, bottom = 0, right = 0;
  // Without known borders the outer size equals the client size.
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
  ClientSize(width, height);
  width += left + right;
  height += top + bottom;
}

void SdlWindow::Show() {
  SDL_ShowWindow(window_);
  if (state_ == WindowState::Hidden) state_ = WindowState::Normal;
}
void SdlWindow::Hide() {
  SDL_HideWindow(window_);
  state_ = WindowState::Hidden;
}
void SdlWindow::Maximize() {
  state_ = WindowState::Maximized;
  // Centred before the request: a window manager that maximises then overrides the position, and
  // without one the window stays in the middle.
  CentreUnlessMaximised();
  SDL_MaximizeWindow(window_);
}
void SdlWindow::Minimize() {
  SDL_MinimizeWindow(window_);
  state_ = WindowState::Minimized;
}
void SdlWindow::Restore() {
  SDL_RestoreWindow(window_);
  state_ = WindowState::Normal;
}

void SdlWindow::SetBordered(bool caption, bool border) {
  // SDL has one switch for the whole frame, so asking for either caption or border brings both.
  SDL_SetWindowBordered(window_, caption || border ? SDL_TRUE : SDL_FALSE);
}

// Full screen uses the desktop's mode; the device scales its back buffer to
// the window at each present, so no display mode of the screen changes.
void SdlWindow::SetFullscreen(bool fullscreen) {
  // The flag follows only a successful switch, so after a failure Fullscreen still reports the
  // mode the window is in.
  if (SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = fullscreen;
}

void SdlWindow::RaiseToFront() { SDL_RaiseWindow(window_); }
bool SdlWindow::HasFocus() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }
void SdlWindow::Focus() {
  SDL_RaiseWindow(window_);
  SDL_SetWindowInputFocus(window_);
}

void SdlWindow::SetCursor(Cursor* cursor) {
  // A null cursor, one from another backend and one without an SDL handle all end up as the
  // default arrow.
  auto* c = dynamic_cast<SdlCursor*>(cursor);
  SDL_SetCursor(c && c->Handle() ? c->Handle() : SDL_GetDefaultCursor());
}

// SDL keeps cursor visibility for the whole program, not for each window.
void SdlWindow::ShowCursor(bool shown) { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
// Coordinates are relative to the window. SDL normally answers a warp with a motion event, which
// then reaches the engine as MouseMove.
void SdlWindow::SetMousePosition(int32_t x, int32_t y) { SDL_WarpMouseInWindow(window_, x, y); }

SdlCursor::~SdlCursor() {
  if (cursor_) SDL_FreeCursor(cursor_);
}

}  // namespace platform
