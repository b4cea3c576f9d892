#pragma once
// Helpers shared by the HUD's files.
#include <cstdint>
#include <string>
#include <vector>

#include "game/data/globals.h"
#include "game/data/tables.h"
#include "game/map/hud/hud.h"

namespace game::map::hud {

inline bool IsMajor(int32_t nation) { return nation >= 0 && nation < game::data::kMajorCount; }
inline bool IsNation(int32_t nation) { return nation >= 0 && nation < game::data::kNationCount; }
inline bool German() { return game::data::Language == 1; }
inline const char* Text(const char* english, const char* german) { return German() ? german : english; }

// The nation's name in the game language; "" outside 0-39.
const char* NationName(int32_t nation);
// The nation's flag image; 0 (none) outside 0-39.
int32_t FlagImage(int32_t nation);
// The layout row of a box name (a zero row stand-in for an unknown name).
game::data::ScreenBoxRecord& Box(const char* name);
// DataFolder + the path.
std::string DataPath(const std::string& path);
// True while nobody looks at the frame being made (a skipped frame of a
// headless or scripted run): its drawing would be left out anyway.
bool FrameUnseen();
// Pastes an image that exists (black transparent when asked).
void Paste(int32_t image, int32_t x, int32_t y, bool transparent);
// Loads a picture into an image unless that image exists.
void LoadBoxPicture(const std::string& file, int32_t image, int32_t textureFlag);
// Plays a loaded sound unless it is already playing.
void PlayOnce(int32_t sound);
// DrawTextAt / DrawCenteredText, noted in the text log when one is set.
void SetLog(std::vector<HudText>* log);
void Write(int32_t x, int32_t y, const std::string& text);
void WriteCentred(int32_t x, int32_t y, const std::string& text);
// The text cut into lines no wider than `width` pixels in the current font:
// at spaces where it can, inside a word only where a word alone is wider.
// An empty text gives no line.
std::vector<std::string> FitLine(const std::string& text, int32_t width);
// Rebuilds the title line when it names another phase, offensive, supported
// nation or nation than the current ones (a phase moved on, a loaded line).
void NamePhaseInTitle();
// The title line built again when the local nation's PP or oil differ from
// what it shows.
void FollowStockInTitle();
// Ink from two colour-table entries.
void InkEntries(int32_t foreground, int32_t background);

}  // namespace game::map::hud
