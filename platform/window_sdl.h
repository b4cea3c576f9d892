#pragma once
#include <string>

#include "platform/window.h"

struct SDL_Window;
struct SDL_Cursor;

namespace platform {

// Starts SDL's video subsystem once (and installs the SDL event source and
// message box). False when no video driver works; SDL_GetError says why.
bool EnsureSdlVideo();

// The real window: an SDL window made for OpenGL. The title is kept in
// Windows-1252 and handed to SDL as UTF-8.
class SdlWindow : public Window {
 public:
  explicit SdlWindow(SDL_Window* window, const WindowDesc& desc);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Null when SDL cannot make the window.
  static std::unique_ptr<SdlWindow> Create(const WindowDesc& desc);

  void SetTitle(const std::string& title) override;
  std::string Title() const override { return title_; }
  void SetPosition(int32_t x, int32_t y) override;
  void SetClientSize(int32_t width, int32_t height) override;
  void ClientSize(int32_t& width, int32_t& height) const override;
  void Position(int32_t& x, int32_t& y) const override;
  void OuterSize(int32_t& width, int32_t& height) const override;
  void Show() override;
  void Hide() override;
  void Maximize() override;
  void Minimize() override;
  void Restore() override;
  WindowState State() const override { return state_; }
  void SetBordered(bool caption, bool border) override;
  void SetFullscreen(bool fullscreen) override;
  bool Fullscreen() const override { return fullscreen_; }
  void RaiseToFront() override;
  void LowerToBack() override {}  // SDL cannot lower a window
  bool HasFocus() const override;
  void Focus() override;
  void SetCursor(Cursor* cursor) override;
  void ShowCursor(bool shown) override;
  void SetMousePosition(int32_t x, int32_t y) override;
  void* NativeHandle() const override { return window_; }

  // The event source reports what the window system did to the window.
  void NoteState(WindowState state) { state_ = state; }
  uint32_t Id() const;

 private:
  // Where no window manager maximises the window, it stands in the middle of
  // the screen it is on instead (not cut off at the right and bottom).
  void CentreUnlessMaximised();

  SDL_Window* window_;
  std::string title_;
  WindowState state_;
  bool fullscreen_ = false;
};

// A cursor made from a decoded ".cur" file. The SDL cursor is null where the
// video driver has no cursors (offscreen); the image is kept either way.
class SdlCursor : public Cursor {
 public:
  SdlCursor(SDL_Cursor* cursor, int32_t width, int32_t height) : cursor_(cursor), w_(width), h_(height) {}
  ~SdlCursor() override;
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  SDL_Cursor* Handle() const { return cursor_; }

 private:
  SDL_Cursor* cursor_;
  int32_t w_, h_;
};

// Installs the SDL message box as the backend's dialog.
void InstallSdlMessageBox();

// The exit status of a program whose display went away.
constexpr int kDisplayLostExitCode = 1;
// On the X11 driver: a lost connection to the X server ends the process at
// once with a line on standard error and kDisplayLostExitCode. False when
// Xlib cannot be reached.
bool WatchX11Connection();

}  // namespace platform
