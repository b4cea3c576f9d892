#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Over the first-person view: the clock that enforces the time limit, the
// radar strip with its blips and capture points, countdowns, key help and
// the own combatant's panel.
namespace game::battle3d {

constexpr int32_t kBattleSeconds = 1200;
constexpr int32_t kRadarImage = 80;
constexpr int32_t kRadarWidth = 384, kRadarHeight = 128;
constexpr int32_t kArrowSprite = 22;
constexpr int32_t kClockTextLimit = 15;  // characters of the clock text
constexpr int32_t kPanelLineLimit = 31;  // characters of a panel line

void DrawBattleHud();
int32_t BattleClock();  // remaining seconds; rewrites the clock text
// Places the capture points' flags on the radar, hidden with the arrow
// until ShowBattleRadar (the loading screen shows no sprite).
void ResetBattleRadar();
void ShowBattleRadar();

// The sprites the battle draws with that the map may own too: the map's
// compass needle is the radar arrow, and the capture points, hull and turret
// take numbers of their own. LendMapSprites keeps each one the map has, as
// it stands (place, size, picture, visibility...), before the battle moves
// it; ReturnMapSprites puts it back so and deletes those the map never had.
void LendMapSprites();
void ReturnMapSprites();
// The map's own sprites that were hidden when LendMapSprites ran hidden
// again, after the return to the map showed every sprite: the HUD stands
// after the battle as it stood before.
void HideMapSpritesHiddenBefore();
void DrawBattleDebugInfo();

// The clock in whole seconds, as the battle's start time is taken.
int32_t BattleClockSeconds();
// The clock text as BattleClock last wrote it ("Time = 5 : 7").
const char* BattleClockText();
// The HUD's frame counter (0 to 31) and clock text back to the start.
void ResetBattleHud();
int32_t BattleHudFrameCounter();

// A world point on the radar of a screen `screenWidth` wide; false (no
// point) while the battlefield has no width or depth.
bool RadarPoint(float x, float z, int32_t screenWidth, int32_t& radarX, int32_t& radarY);

struct RadarBlip {
  int32_t combatant = 0;
  int32_t x = 0, y = 0;
  bool ownSide = false;  // drawn yellow, else white
};
// The blips the radar shows now.
std::vector<RadarBlip> BattleRadarBlips(int32_t screenWidth);

// The key help lines in the game's language (the pause key only outside a network game).
std::vector<std::string> BattleKeyHelp(int32_t language, bool networkGame);
// The own combatant's panel lines (name, health, ammunition, reload); empty without an own combatant.
std::vector<std::string> OwnPanelLines(int32_t language);
// The lines of the debug read-out, top to bottom (empty lines keep their place).
std::vector<std::string> BattleDebugLines();

// Every text DrawBattleHud writes, for tools and tests that check what the
// player reads: while a log is set, each text is appended as it is drawn.
struct BattleHudText {
  int32_t x, y;
  std::string text;
  int32_t width;  // in pixels, in the font it was drawn in
};
void RecordBattleHudTexts(std::vector<BattleHudText>* log);

}  // namespace game::battle3d
