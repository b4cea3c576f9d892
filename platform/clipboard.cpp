/*
 * Passes plain text to and from the system clipboard through SDL, starting the video subsystem on
 * demand and changing the encoding each way.
 */
#include "platform/clipboard.h"

#include <SDL.h>

#include "platform/fs.h"

namespace platform::clipboard {
namespace {

// The clipboard belongs to SDL's video subsystem.
bool StartVideo() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0 || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool WriteText(const std::string& cp1252Text) {
  if (!StartVideo()) return false;
  return SDL_SetClipboardText(platform::fs::Cp1252ToUtf8(cp1252Text).c_str()) == 0;
}

std::optional<std::string> ReadText() {
  if (!StartVideo() || !SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string result = platform::fs::Utf8ToCp1252(text);
  // SDL allocated this buffer, so SDL_free releases it once the conversion is done.
  SDL_free(text);
  return result;
}

}  // namespace platform::clipboard
