#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The program's one window. The real backend is an SDL window (offscreen
// under SDL_VIDEODRIVER=offscreen); the null backend keeps the window's state
// without any window system, for logic tests.
namespace platform {

class Cursor;

struct WindowDesc {
  std::string title;
  int32_t x = 0, y = 0;
  int32_t width = 640, height = 480;
  bool shown = true;
  bool popup = false;     // no caption and border
  bool resizable = true;
  bool centred = false;
};

enum class WindowState : int32_t { Normal = 0, Minimized = 1, Maximized = 2, Hidden = 3 };

class Window {
 public:
  virtual ~Window() = default;
  virtual void SetTitle(const std::string& title) = 0;
  virtual std::string Title() const = 0;
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual void ClientSize(int32_t& width, int32_t& height) const = 0;
  virtual void Position(int32_t& x, int32_t& y) const = 0;
  // The window's outer size (client plus border and caption).
  virtual void OuterSize(int32_t& width, int32_t& height) const = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void Restore() = 0;
  virtual WindowState State() const = 0;
  virtual void SetBordered(bool caption, bool border) = 0;
  virtual void SetFullscreen(bool fullscreen) = 0;
  virtual bool Fullscreen() const = 0;
  virtual void RaiseToFront() = 0;
  virtual void LowerToBack() = 0;
  virtual bool HasFocus() const = 0;
  virtual void Focus() = 0;
  virtual void SetCursor(Cursor* cursor) = 0;  // null: the system arrow
  virtual void ShowCursor(bool shown) = 0;
  virtual void SetMousePosition(int32_t x, int32_t y) = 0;
  // The backend's native handle (SDL_Window*), null for the null backend.
  virtual void* NativeHandle() const = 0;
};

// A cursor loaded from a Windows ".cur" file (our own decoder).
class Cursor {
 public:
  virtual ~Cursor() = default;
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;
};

enum class Backend { Real, Null };

// The backend every later window and device comes from. Real by default;
// VALTORIA_BACKEND=null picks the null one.
void SetBackend(Backend backend);
Backend GetBackend();

// The real backend's window is an SDL window (null when SDL cannot make one).
std::unique_ptr<Window> CreateWindow(const WindowDesc& desc);
// Loads a ".cur" file at the given size; null when missing or malformed.
std::unique_ptr<Cursor> LoadCursorFile(const std::string& path, int32_t width, int32_t height);
// The size of the desktop (the whole screen) in pixels.
void DesktopSize(int32_t& width, int32_t& height);
// True when no one can see a window: the null backend, or SDL's offscreen or
// dummy video driver.
bool HeadlessVideo();
// Connects to the window system of the backend (the null one needs none).
// False, with the window system's reason in `why`, when no display can be
// opened.
bool OpenDisplay(std::string& why);

}  // namespace platform
