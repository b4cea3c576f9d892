#pragma once
// The devices the render fixtures start on: the null device, or the real GL
// device on an offscreen window.
#include <cstdint>
#include <memory>

#include "platform/device.h"
#include "platform/window.h"

namespace testsupport {

inline platform::PresentParams BackBuffer(uint32_t width, uint32_t height) {
  platform::PresentParams params;
  params.backBufferWidth = width;
  params.backBufferHeight = height;
  return params;
}

// A null device with a width x height back buffer.
inline std::unique_ptr<platform::Device> NullDevice(uint32_t width, uint32_t height) {
  return platform::CreateNullDevice(BackBuffer(width, height));
}

// The real GL device on a new width x height window kept in `window`; null
// when this machine cannot open the window or the device.
inline std::unique_ptr<platform::Device> RealDevice(uint32_t width, uint32_t height,
                                                    std::unique_ptr<platform::Window>& window) {
  platform::SetBackend(platform::Backend::Real);
  platform::WindowDesc desc;
  desc.width = static_cast<int32_t>(width);
  desc.height = static_cast<int32_t>(height);
  window = platform::CreateWindow(desc);
  if (!window) return nullptr;
  std::unique_ptr<platform::Device> device = platform::CreateDevice(window.get(), BackBuffer(width, height));
  if (!device || device->IsNull()) return nullptr;
  return device;
}

}  // namespace testsupport
