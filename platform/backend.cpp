#include <cstdlib>
#include <cstring>

#include "platform/window.h"
#include "platform/window_null.h"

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
  return std::make_unique<NullWindow>(desc);
}

std::unique_ptr<Cursor> LoadCursorFile(const std::string&, int32_t, int32_t) { return nullptr; }

void DesktopSize(int32_t& width, int32_t& height) {
  width = 1920;
  height = 1080;
}

}  // namespace platform
