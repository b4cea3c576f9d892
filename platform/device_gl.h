#pragma once
#include <memory>

#include "platform/device.h"

struct SDL_Window;

namespace platform {

// The OpenGL device on an SDL window that was made with SDL_WINDOW_OPENGL.
// Makes the window's GL context; null (with the reason in `result`) when no
// OpenGL 4.5 compatibility context can be had.
std::unique_ptr<Device> CreateGlDevice(SDL_Window* window, const PresentParams& params, Result* result);

}  // namespace platform
