/*
 * Chooses between SDL windows and null ones, and answers display questions to match. SetBackend
 * fixes the choice; otherwise the first GetBackend reads the environment and keeps the result.
 * Each display function tests for the null backend before calling EnsureSdlVideo, so the null
 * backend needs no SDL video.
 */
#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "platform/window.h"
#include "platform/window_null.h"
#include "platform/window_sdl.h"

namespace platform {
namespace {
bool g_backendSet = false;
Backend g_backend = Backend::Real;
}  // namespace

void SetBackend(Backend backend) {
  g_backend = backend;
  g_backendSet = true;
}

Backend GetBackend() {
  if (!g_backendSet) {
    const char* env = std::getenv("VALTORIA_BACKEND");
    g_backend = env && std::strcmp(env, "null") == 0 ? Backend::Null : Backend::Real;
    g_backendSet = true;
  }
  return g_backend;
}

std::unique_ptr<Window> CreateWindow(const WindowDesc& desc) {
  if (GetBackend() == Backend::Null) return std::make_unique<NullWindow>(desc);
  return SdlWindow::Create(desc);
}

void DesktopSize(int32_t& width, int32_t& height) {
  // These values stand for the null backend, when SDL video fails, or when SDL reports no positive
  // size.
  width = 1920;
  height = 1080;
  if (GetBackend() == Backend::Null || !EnsureSdlVideo()) return;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    width = mode.w;
    height = mode.h;
  }
}

bool OpenDisplay(std::string& why) {
  if (GetBackend() == Backend::Null || EnsureSdlVideo()) return true;
  why = SDL_GetError();
  return false;
}

bool HeadlessVideo() {
  if (GetBackend() == Backend::Null) return true;
  // Video that cannot start counts as headless.
  if (!EnsureSdlVideo()) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

}  // namespace platform
