#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/fs.h"
#include "platform/services.h"
#include "platform/window_sdl.h"

namespace platform {

// Defined with the services: the backend's dialog, null for standard error.
extern MessageBoxService* g_backendMessageBox;

namespace {

// A dialog where a window system shows one; a line on standard error under
// the offscreen and dummy drivers (tests and headless runs).
class SdlMessageBox : public MessageBoxService {
 public:
  void Show(const std::string& text, const std::string& caption) override {
    const char* driver = SDL_GetCurrentVideoDriver();
    bool headless = !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
    if (!headless && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, fs::Cp1252ToUtf8(caption).c_str(),
                                              fs::Cp1252ToUtf8(text).c_str(), nullptr) == 0)
      return;
    std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  }
};

SdlMessageBox g_sdlBox;

}  // namespace

void InstallSdlMessageBox() { g_backendMessageBox = &g_sdlBox; }

}  // namespace platform
