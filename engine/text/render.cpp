#include "engine/text/text.h"
#include "engine/text/text_module.h"

namespace engine::text {
namespace {

void RenderText(int32_t x, int32_t y, const char* text) { (void)LayoutText(x, y, text); }

}  // namespace

void ReleaseDeviceObjects(bool) {}

void DrawTextAt(int32_t x, int32_t y, const char* text) {
  SyncColours();
  if (text) RenderText(x, y, text);
}

void DrawCenteredText(int32_t x, int32_t y, const char* text) {
  SyncColours();
  if (!text || !*text) return;
  RenderText(x - TextWidth(text) / 2, y, text);
}

}  // namespace engine::text
