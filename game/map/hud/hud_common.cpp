/*
 * Helpers the HUD's boxes share: they look up nation names, flags and layout boxes, paste
 * pictures, play sounds and write text. Write and WriteCentred draw a text and, while a log is
 * set, append it there too, so text drawn past them is missing from the log.
 */
#include <cstring>

#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/sound.h"
#include "engine/commands/text.h"
#include "game/data/menu_layout.h"
#include "game/data/text_fit.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"
#include "platform/skipped_frames.h"

namespace game::map::hud {

using namespace game::data;

const char* NationName(int32_t nation) {
  if (!IsNation(nation)) return "";
  return German() ? NationTable[nation].empireName : NationTable[nation].empireNameEngl;
}

int32_t FlagImage(int32_t nation) { return IsNation(nation) ? NationTable[nation].flagImage : 0; }

ScreenBoxRecord& Box(const char* name) {
  const int32_t row = ScreenBoxRow(name);
  // An unknown name gets one shared blank record, cleared at each miss, so nothing a caller wrote
  // into it reaches the next.
  if (row >= 0 && row < kScreenBoxCount) return ScreenBoxTable[row];
  static ScreenBoxRecord none;
  none = ScreenBoxRecord{};
  return none;
}

std::string DataPath(const std::string& path) { return std::string(DataFolder) + path; }

bool FrameUnseen() { return platform::TargetDrawingSkipped(GetDirect3DDevice()); }

void Paste(int32_t image, int32_t x, int32_t y, bool transparent) {
  if (image > 0 && ImageExists(image)) PasteImage(image, x, y, transparent ? 1 : 0);
}

void LoadBoxPicture(const std::string& file, int32_t image, int32_t textureFlag) {
  // A number already in use keeps its picture, even when another file is asked for.
  if (ImageExists(image)) return;
  LoadImageEx(file.c_str(), image, textureFlag);
}

void PlayOnce(int32_t sound) {
  // Repeated calls do not restart a sound still playing, but one that has ended starts again.
  if (sound >= 1 && SoundExists(sound) && !SoundPlaying(sound)) PlaySound(sound);
}

namespace {
// Not owned: the caller's vector must outlive its use here, or be unset with null.
std::vector<HudText>* g_log = nullptr;
}

void Write(int32_t x, int32_t y, const std::string& text) {
  DrawTextAt(x, y, text.c_str());
  if (g_log) g_log->push_back({x, y, text, false, TextWidth(text.c_str())});
}

void WriteCentred(int32_t x, int32_t y, const std::string& text) {
  DrawCenteredText(x, y, text.c_str());
  if (g_log) g_log->push_back({x, y, text, true, TextWidth(text.c_str())});
}

std::vector<std::string> FitLine(const std::string& text, int32_t width) {
  return FitTextLines(text, width, [](const std::string& t) { return TextWidth(t.c_str()); });
}

void SetLog(std::vector<HudText>* log) { g_log = log; }

// Takes colour table entries, not colour values.
void InkEntries(int32_t foreground, int32_t background) {
  SetInk(Services().colour(foreground), Services().colour(background));
}

}  // namespace game::map::hud

namespace game::map {
void RecordHudTexts(std::vector<HudText>* log) { hud::SetLog(log); }
}  // namespace game::map
