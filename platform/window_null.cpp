#include "platform/window_null.h"

namespace platform {

NullWindow::NullWindow(const WindowDesc& desc)
    : title_(desc.title), x_(desc.x), y_(desc.y), w_(desc.width), h_(desc.height),
      state_(desc.shown ? WindowState::Normal : WindowState::Hidden), caption_(!desc.popup),
      border_(!desc.popup) {}

void NullWindow::OuterSize(int32_t& w, int32_t& h) const {
  // A caption of 24 pixels and a 4-pixel border when the window has them.
  w = w_ + (border_ ? 8 : 0);
  h = h_ + (border_ ? 8 : 0) + (caption_ ? 24 : 0);
}

void NullWindow::Maximize() {
  int32_t dw, dh;
  DesktopSize(dw, dh);
  state_ = WindowState::Maximized;
  x_ = 0;
  y_ = 0;
  w_ = dw;
  h_ = dh;
}

}  // namespace platform
