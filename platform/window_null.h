/*
 * Holds a window's state in plain fields, so that logic can run with no window system. Setters
 * overwrite a field and getters read it back, with no event sent in between. Hide, Minimize,
 * Maximize and Restore each write the same state_, so the last call decides what State reports.
 */
#pragma once
#include "platform/window.h"

namespace platform {

// The window's state without a window system.
class NullWindow : public Window {
 public:
  explicit NullWindow(const WindowDesc& desc);
  void SetTitle(const std::string& title) override { title_ = title; }
  std::string Title() const override { return title_; }
  void SetPosition(int32_t x, int32_t y) override { x_ = x; y_ = y; }
  void SetClientSize(int32_t w, int32_t h) override { w_ = w; h_ = h; }
  void ClientSize(int32_t& w, int32_t& h) const override { w = w_; h = h_; }
  void Position(int32_t& x, int32_t& y) const override { x = x_; y = y_; }
  void OuterSize(int32_t& w, int32_t& h) const override;
  // Only a hidden window changes here. Hide overwrites the state before it, so Maximize, Hide,
  // Show ends as Normal.
  void Show() override { if (state_ == WindowState::Hidden) state_ = WindowState::Normal; }
  void Hide() override { state_ = WindowState::Hidden; }
  void Maximize() override;
  void Minimize() override { state_ = WindowState::Minimized; }
  void Restore() override { state_ = WindowState::Normal; }
  WindowState State() const override { return state_; }
  void SetBordered(bool caption, bool border) override { caption_ = caption; border_ = border; }
  void SetFullscreen(bool on) override { fullscreen_ = on; }
  bool Fullscreen() const override { return fullscreen_; }
  void RaiseToFront() override { z_order_ = 1; }
  void LowerToBack() override { z_order_ = -1; }
  bool HasFocus() const override { return focus_; }
  void Focus() override { focus_ = true; }
  void SetCursor(Cursor* cursor) override { cursor_ = cursor; }
  void ShowCursor(bool shown) override { cursor_shown_ = shown; }
  void SetMousePosition(int32_t x, int32_t y) override { mouse_x_ = x; mouse_y_ = y; }
  void* NativeHandle() const override { return nullptr; }

  // Inspection for tests.
  bool HasCaption() const { return caption_; }
  bool HasBorder() const { return border_; }
  int ZOrder() const { return z_order_; }
  Cursor* CurrentCursor() const { return cursor_; }
  bool CursorShown() const { return cursor_shown_; }

 private:
  std::string title_;
  int32_t x_, y_, w_, h_;
  WindowState state_;
  bool caption_, border_;
  bool fullscreen_ = false;
  bool focus_ = false;
  // 1 after RaiseToFront, -1 after LowerToBack, 0 until either is called.
  int z_order_ = 0;
  // Borrowed, not owned: nothing here deletes it, so the caller keeps the cursor alive while it is
  // set.
  Cursor* cursor_ = nullptr;
  bool cursor_shown_ = true;
  int32_t mouse_x_ = 0, mouse_y_ = 0;
};

}  // namespace platform
