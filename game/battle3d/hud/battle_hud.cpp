/*
 * Draws the battle's first-person HUD from the combatant, capture point and unit type tables.
 * DrawBattleHud runs once per frame: it counts its calls, rewrites the clock and requests the end
 * of the battle when time is up, then draws the radar strip, blips, arrow, countdowns, key help
 * and panel. RadarPoint is the one mapping from world to radar that blips, flags and arrow share,
 * and the text builders return plain strings that the drawing functions place. The sprite
 * functions form a sequence around a battle: LendMapSprites before ResetBattleRadar,
 * ShowBattleRadar once sprites may be seen, then ReturnMapSprites and HideMapSpritesHiddenBefore.
 */
#include "game/battle3d/hud/battle_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/image.h"
#include "engine/commands/object3d.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/battle3d/combatants/combatants.h"
#include "game/battle3d/field/battle_field.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/shots/player.h"
#include "game/data/globals.h"
#include "game/data/map_scene.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"

namespace game::battle3d {

namespace cb = combatants;
namespace d = game::data;

namespace {

// A zero first character means that no clock text has been written since the last reset;
// DrawBattleHud tests for that.
char g_clockText[kClockTextLimit + 1] = "";
int32_t g_hudFrames = 0;
// Not owned: the caller's vector must outlive the recording, and null turns it off.
std::vector<BattleHudText>* g_textLog = nullptr;
std::vector<BoxColour> g_blipBoxes;  // the radar blips of a frame, kept for the next

// The key help's column starts this far left of the screen's right edge, its
// first row at kKeyHelpTop, one row every kKeyHelpRow pixels; no line comes
// closer than kKeyHelpMargin to the screen's edges.
constexpr int32_t kKeyHelpColumn = 125, kKeyHelpTop = 168, kKeyHelpRow = 15, kKeyHelpMargin = 4;

// The width is measured right after drawing, so the log holds it for the font that was in use.
void WriteHudText(int32_t x, int32_t y, const std::string& text) {
  DrawTextAt(x, y, text.c_str());
  if (g_textLog) g_textLog->push_back({x, y, text, TextWidth(text.c_str())});
}

// LastCombatantIndex is inclusive, so -1 means an empty table; the second bound keeps a larger
// value from reading past the rows.
bool ValidRow(int32_t i) { return i >= 0 && i <= cb::LastCombatantIndex && i < cb::kCombatantRows; }
bool ObjectThere(int32_t object) { return object > 0 && ObjectExist(object); }

// Null for a unit type outside the table; callers then go without name, class or picture.
const d::UnitTypeRecord* TypeOf(const cb::CombatantRecord& c) {
  return c.unitType >= 0 && c.unitType < d::kUnitTypeCount ? &d::UnitTypeTable[c.unitType] : nullptr;
}

// A name field of a table, read only up to its size (a full field has no end byte).
template <size_t N>
std::string Field(const char (&text)[N]) {
  return std::string(text, strnlen(text, N));
}

std::string UnitName(const cb::CombatantRecord& c, bool german) {
  const d::UnitTypeRecord* t = TypeOf(c);
  if (!t) return {};
  return german ? Field(t->name) : Field(t->nameEngl);
}

// snprintf into a buffer of `size` characters: what does not fit is cut.
template <typename... Args>
std::string Bounded(size_t size, const char* format, Args... args) {
  char buffer[64];
  // The size counts the end byte, so 32 leaves 31 characters; anything above 64 is held to the
  // buffer.
  if (size > sizeof buffer) size = sizeof buffer;
  std::snprintf(buffer, size, format, args...);
  return buffer;
}

// Cuts like Bounded: the size includes an end byte that std::string does not need, so 32 keeps 31
// characters.
std::string BoundedText(size_t size, const std::string& text) { return text.substr(0, size > 0 ? size - 1 : 0); }

void WriteClockText(int32_t remaining) {
  const char* label = d::Language == 1 ? "Zeit = " : "Time = ";
  char text[64];
  // Seconds are not padded: 307 gives "5 : 7". The full 1200 seconds give "Time = 20 : 0", 13
  // characters, so times within the limit fit into 15.
  std::snprintf(text, sizeof text, "%s%d : %d", label, remaining / 60, remaining % 60);
  // The clock text keeps to its 15 characters.
  std::strncpy(g_clockText, text, kClockTextLimit);
  // strncpy writes no end byte when the text fills the limit, so it is set here.
  g_clockText[kClockTextLimit] = 0;
}

// Converting a float outside the int32_t range is undefined behaviour, so non-finite and huge
// values become INT32_MIN, which RadarPoint takes as "no point".
int32_t ToPixel(float v) {
  if (!std::isfinite(v) || v > 1.0e6f || v < -1.0e6f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Sets up one flag and leaves it hidden until ShowBattleRadar. Without a radar position nothing is
// placed, and the later SpriteExists checks pass over a sprite that is missing.
void PlaceCapturePointSprite(int32_t point, int32_t screenWidth) {
  const CapturePoint& p = CapturePointTable[point];
  int32_t x = 0, y = 0;
  if (!RadarPoint(p.x, p.z, screenWidth, x, y)) return;
  const int32_t sprite = kFirstPointSprite + point;
  const int32_t owner = p.owner;
  // An owner outside the nation table, such as a negative number, gets the neutral picture instead
  // of indexing the table.
  const int32_t image = owner >= 0 && owner < d::kNationCount ? d::NationTable[owner].flagImage : d::kNoFlagImage;
  PlaceSprite(sprite, static_cast<float>(x), static_cast<float>(y), image);
  SetSprite(sprite, 0, 1);
  SizeSprite(sprite, 15, 12);
  HideSprite(sprite);
}

// Where a lent sprite is kept while the battle has it: far above any number
// the game hands out.
constexpr int32_t kLentSpriteBase = 21000000;
// The lent sprites' visibility: their keepers stay hidden.
std::vector<std::pair<int32_t, bool>> g_lentVisible;
// The map's own sprites (its HUD buttons, compass, panel flag, badges and
// box pictures lie below this number) that were hidden when the battle
// began: the map shows them again only when it wants them.
constexpr int32_t kMapSpriteNumbers = 1000;
// Filled by LendMapSprites, and emptied by HideMapSpritesHiddenBefore once it is used.
std::vector<int32_t> g_hiddenMapSprites;

// LendMapSprites and ReturnMapSprites both walk this list. A map sprite number that the battle
// starts to use must be added here, or the map loses its own sprite.
std::vector<int32_t> BorrowedSprites() {
  std::vector<int32_t> numbers{kArrowSprite, shots::kHullSprite, shots::kTurretSprite};
  for (int32_t p = 0; p < kCapturePoints; ++p) numbers.push_back(kFirstPointSprite + p);
  return numbers;
}

}  // namespace

int32_t BattleClockSeconds() { return TimerMilliseconds() / 1000; }

const char* BattleClockText() { return g_clockText; }

int32_t BattleHudFrameCounter() { return g_hudFrames; }

// Emptying the text makes the next DrawBattleHud write the clock at once rather than on its 32nd
// call.
void ResetBattleHud() {
  g_hudFrames = 0;
  g_clockText[0] = 0;
}

namespace {
int32_t RemainingSeconds() {
  // The subtraction is done in 64 bits so that no start time can overflow it. Start 100 and now
  // 400 give 300 passed and 900 left; past the limit the result goes negative.
  const int64_t passed = int64_t{BattleClockSeconds()} - cb::BattleView.startTime;
  int64_t remaining = kBattleSeconds - passed;
  if (remaining > INT32_MAX) remaining = INT32_MAX;
  if (remaining < INT32_MIN + 1) remaining = INT32_MIN + 1;
  return static_cast<int32_t>(remaining);
}
}  // namespace

// Returns the unclipped remainder, so callers test for less than 1 rather than for exactly 0.
int32_t BattleClock() {
  const int32_t remaining = RemainingSeconds();
  WriteClockText(remaining);
  return remaining;
}

// Maps the battlefield's width onto the 384 pixels at the screen's right edge and its depth onto
// 128 rows, with y turned over. On a screen 1024 wide the strip starts at 640, so a point halfway
// across lands at 832; z = 0 gives row 128 and z = depth gives row 0. Points beyond the field are
// not clamped and fall outside the strip. The outputs stay untouched when the result is false.
bool RadarPoint(float x, float z, int32_t screenWidth, int32_t& radarX, int32_t& radarY) {
  const float width = BattleMaxX() - BattleMinX();
  const float depth = BattleModuleTable[0].zMax - BattleModuleTable[0].zMin;
  // A battlefield without modules has no extent: nothing maps onto the radar.
  if (!(width > 0.0f) || !(depth > 0.0f)) return false;
  const float left = static_cast<float>(screenWidth - kRadarWidth);
  const int32_t px = ToPixel((x - BattleMinX()) * 128.0f * 3.0f / width + left);
  const int32_t py = ToPixel(128.0f - z * 128.0f / depth);
  if (px == INT32_MIN || py == INT32_MIN) return false;
  radarX = px;
  radarY = py;
  return true;
}

std::vector<RadarBlip> BattleRadarBlips(int32_t screenWidth) {
  std::vector<RadarBlip> blips;
  const int32_t own = cb::OwnCombatantIndex;
  const int32_t ownSide = ValidRow(own) ? cb::CombatantTable[own].side : -2;
  for (int32_t i = 0; i < cb::LastCombatantIndex && i < cb::kCombatantRows; ++i) {
    const cb::CombatantRecord& c = cb::CombatantTable[i];
    // Dead combatants and rows without a live object get no blip; the position calls below need an
    // existing object.
    if (!ObjectThere(c.object) || c.health < 1) continue;
    const float x = ObjectPositionX(c.object), z = ObjectPositionZ(c.object);
    const d::UnitTypeRecord* t = TypeOf(c);
    // Unit classes from 30 up vanish from the radar while they are outside the battle area. A
    // combatant without a valid type is not filtered here.
    if (t && t->unitClass > 29 && !IsInsideBattleArea(x, z)) continue;
    RadarBlip blip;
    blip.combatant = i;
    if (!RadarPoint(x, z, screenWidth, blip.x, blip.y)) continue;
    blip.ownSide = c.side == ownSide;
    blips.push_back(blip);
  }
  return blips;
}

// Both tables must keep the same 13 lines in the same order, because the pause line is left out by
// its index.
std::vector<std::string> BattleKeyHelp(int32_t language, bool networkGame) {
  static const char* kEnglish[] = {"[W] = move ahead",   "+[Shift] = sprint",     "[A] = move left",
                                   "[D] = move right",   "[S] = move back",       "[SPACE] = jump",
                                   "[ARROW UP] = up",    "[ARROW DOWN] = down",   "[ARROW LEFT] = left",
                                   "[ARROW RIGHT] = right", "[RETURN]  = fire",   "[P]  = pause",
                                   "[ESC] = quit"};
  // The umlaut is a single Latin-1 byte, not UTF-8.
  static const char* kGerman[] = {"[W] = Vorw\xE4rts",        "+[Shift] = Rennen",     "[A] = Links",
                                  "[D] = Rechts",             "[S] = Zurueck",         "[LEERTASTE] = Springen",
                                  "[PFEIL OBEN] = oben",      "[PFEIL UNTEN] = unten", "[PFEIL LINKS] = links",
                                  "[PFEIL RECHTS] = rechts",  "[RETURN]  = Schiessen", "[P]  = Pause",
                                  "[ESC] = Abbrechen"};
  const char** lines = language == 1 ? kGerman : kEnglish;
  std::vector<std::string> out;
  for (int32_t k = 0; k < 13; ++k) {
    if (k == 11 && networkGame) continue;  // no pause in a network game
    out.push_back(lines[k]);
  }
  return out;
}

std::vector<std::string> OwnPanelLines(int32_t language) {
  const int32_t own = cb::OwnCombatantIndex;
  if (!ValidRow(own)) return {};
  const cb::CombatantRecord& c = cb::CombatantTable[own];
  if (!ObjectThere(c.object)) return {};
  const bool german = language == 1;
  // 32 counts make one second, rounded down: 95 shows 2 s, 31 shows 0 s, and a negative countdown
  // also shows 0.
  const int32_t reload = c.reloadCountdown / 32 > 0 ? c.reloadCountdown / 32 : 0;
  const size_t size = kPanelLineLimit + 1;
  return {BoundedText(size, UnitName(c, german)),
          Bounded(size, german ? "St\xE4rke: %d" : "Health: %d", c.health),
          Bounded(size, german ? "Muni: %d" : "Ammunition: %d", c.ammunition),
          Bounded(size, german ? "Schussbereit: %d s" : "Weapon ready: %d s", reload)};
}

// Pass null to stop the recording before the vector goes away.
void RecordBattleHudTexts(std::vector<BattleHudText>* log) { g_textLog = log; }

namespace {
// The key help on a screen `w` wide: the column moves left as far as its
// widest line needs (German lines run longer) to end inside the screen.
void DrawKeyHelp(int32_t w) {
  const std::vector<std::string> lines = BattleKeyHelp(d::Language, d::NetworkGame != 0);
  int32_t widest = 0;
  for (const std::string& line : lines) widest = std::max(widest, TextWidth(line.c_str()));
  // On a screen 1024 wide the column normally starts at 899. A widest line of 150 pixels moves it
  // to 870, so that it ends 4 pixels before the edge. On a very narrow screen the left margin wins
  // and lines may run out on the right.
  const int32_t x = std::max(kKeyHelpMargin, std::min(w - kKeyHelpColumn, w - kKeyHelpMargin - widest));
  int32_t y = kKeyHelpTop;
  for (const std::string& line : lines) {
    WriteHudText(x, y, line);
    y += kKeyHelpRow;
  }
}
}  // namespace

// Later parts cover earlier ones, so the radar picture must come before its blips. The time limit
// is enforced from here, which ties it to this function being called every frame.
void DrawBattleHud() {
  // 1. The clock: every 32nd call, and the end of the battle when the time is up.
  if (++g_hudFrames > 31) {
    // The counter runs from 0 to 31, so the time is checked on every 32nd call and the end can be
    // noticed up to 31 frames late.
    g_hudFrames = 0;
    if (BattleClock() < 1) {
      // Only requests the end; the request is repeated at each later check while the time stays
      // used up.
      cb::BattleView.battleEndRequested = 1;
      d::OrderExecutionState.battleResult = 1;  // time out: the attacker loses
    }
  } else if (g_clockText[0] == 0) {
    // Writes the text without going through BattleClock, so the battle cannot end from this
    // branch.
    WriteClockText(RemainingSeconds());  // the first frames show the clock too
  }
  const int32_t w = ScreenWidth(), h = ScreenHeight();
  const uint32_t white = RGB(255, 255, 255);
  SetInk(white, 0);
  WriteHudText(10, 10, g_clockText);

  // 3. The radar strip and its blips.
  if (ImageExists(kRadarImage)) PasteImage(kRadarImage, w - kRadarWidth, 0, 0);
  // One batch for all blips: a box each would cost a draw call per combatant.
  const std::vector<RadarBlip> blips = BattleRadarBlips(w);
  std::vector<BoxColour>& boxes = g_blipBoxes;
  // clear() keeps the vector's capacity, so later frames normally need no new allocation.
  boxes.clear();
  for (const RadarBlip& b : blips)
    boxes.push_back({b.x - 2, b.y - 2, b.x + 2, b.y + 2, b.ownSide ? RGB(255, 255, 0) : white});
  DrawBoxes(boxes.data(), boxes.size());

  // 5. The own combatant's arrow.
  const int32_t own = cb::OwnCombatantIndex;
  if (ValidRow(own) && ObjectThere(cb::CombatantTable[own].object) && SpriteExists(kArrowSprite)) {
    const int32_t o = cb::CombatantTable[own].object;
    int32_t x = 0, y = 0;
    // Without a radar position the arrow stays where it was. Its visibility is not touched here;
    // that belongs to ResetBattleRadar and ShowBattleRadar.
    if (RadarPoint(ObjectPositionX(o), ObjectPositionZ(o), w, x, y)) {
      RotateSprite(kArrowSprite, ObjectAngleY(o));
      PositionSprite(kArrowSprite, x, y);
    }
  }

  // 6. Countdowns of contested capture points.
  for (int32_t p = 0; p < kCapturePoints; ++p)
    if (CapturePointTable[p].countdown < 30)
      WriteHudText(p * 128 + w - kRadarWidth + 64, 130, IntToString(CapturePointTable[p].countdown));

  // 7. Key help.
  DrawKeyHelp(w);

  // 8. The own combatant's panel.
  const std::vector<std::string> panel = OwnPanelLines(d::Language);
  // A panel with lines also proves that the own row is valid and has an object, so the table can
  // be indexed without another check.
  if (!panel.empty()) {
    const cb::CombatantRecord& c = cb::CombatantTable[own];
    const d::UnitTypeRecord* t = TypeOf(c);
    const int32_t image = t ? t->imageNumber : 0;
    int32_t pw = 0, ph = 0;
    if (image > 0 && ImageExists(image)) {
      pw = ImageWidth(image);
      ph = ImageHeight(image);
      PasteImage(image, 1, h - ph - 1, 0);
    }
    // The text starts 5 pixels below the picture's top edge. On a screen 600 high with a picture
    // 80 high, the picture goes to 519 and the lines to 524, 539, 554 and 569.
    int32_t ly = h - ph - 1 + 5;
    for (const std::string& line : panel) {
      WriteHudText(1 + pw + 5, ly, line);
      ly += 15;
    }
  }
}

// Creates the flags under numbers the map may own, so LendMapSprites has to run first.
void ResetBattleRadar() {
  const int32_t w = ScreenWidth();
  for (int32_t p = 0; p < kCapturePoints; ++p) PlaceCapturePointSprite(p, w);
  if (SpriteExists(kArrowSprite)) HideSprite(kArrowSprite);
}

void ShowBattleRadar() {
  for (int32_t p = 0; p < kCapturePoints; ++p)
    if (SpriteExists(kFirstPointSprite + p)) ShowSprite(kFirstPointSprite + p);
  if (SpriteExists(kArrowSprite)) ShowSprite(kArrowSprite);
}

void LendMapSprites() {
  // The hidden sprites are recorded before any keeper is made or the battle changes a sprite's
  // visibility.
  g_hiddenMapSprites.clear();
  for (int32_t n = 1; n < kMapSpriteNumbers; ++n)
    if (SpriteExists(n) && !SpriteVisible(n)) g_hiddenMapSprites.push_back(n);
  g_lentVisible.clear();
  for (int32_t n : BorrowedSprites()) {
    const int32_t kept = kLentSpriteBase + n;
    // Deleted even when the map has no sprite n now, so that a stale copy does not linger. The
    // keeper of sprite 22, for example, is 21000022.
    if (SpriteExists(kept)) DeleteSprite(kept);  // a battle that never handed back
    if (!SpriteExists(n)) continue;
    // The visibility must be read apart from the copy, because the keeper is hidden two lines
    // further down.
    g_lentVisible.emplace_back(n, SpriteVisible(n) != 0);
    CloneSprite(n, kept);
    HideSprite(kept);
  }
}

// Works once per LendMapSprites: the list is cleared, so a second call hides nothing.
void HideMapSpritesHiddenBefore() {
  for (int32_t n : g_hiddenMapSprites)
    if (SpriteExists(n)) HideSprite(n);
  g_hiddenMapSprites.clear();
}

void ReturnMapSprites() {
  // The battle's versions go first. This frees the numbers for the copies and removes those the
  // map never had.
  for (int32_t n : BorrowedSprites())
    if (SpriteExists(n)) DeleteSprite(n);
  for (const auto& [n, visible] : g_lentVisible) {
    const int32_t kept = kLentSpriteBase + n;
    if (!SpriteExists(kept)) continue;
    CloneSprite(kept, n);
    DeleteSprite(kept);
    // The clone comes from a hidden keeper, so the remembered visibility has to be set explicitly.
    if (visible)
      ShowSprite(n);
    else
      HideSprite(n);
  }
  g_lentVisible.clear();
}

std::vector<std::string> BattleDebugLines() {
  std::vector<std::string> lines;
  const bool german = d::Language == 1;
  // Aircraft.
  for (int32_t i = 0; ValidRow(i); ++i) {
    const cb::CombatantRecord& c = cb::CombatantTable[i];
    const d::UnitTypeRecord* t = TypeOf(c);
    // Classes 30 to 49 are listed here; a combatant without a valid type is left out.
    if (!ObjectThere(c.object) || !t || t->unitClass < 30 || t->unitClass > 49) continue;
    const int32_t o = c.object;
    std::string line = BoundedText(32, UnitName(c, german) + ": ");
    line += Bounded(32, "%d XK / ", ToPixel(ObjectPositionX(o)));
    line += Bounded(32, "%d YK / ", ToPixel(ObjectPositionZ(o)));
    line += Bounded(32, "%d h /", ToPixel(ObjectPositionY(o)));
    line += Bounded(32, "%d \xB0X / ", ToPixel(ObjectAngleX(o)));
    line += Bounded(32, "%d \xB0Y / ", ToPixel(ObjectAngleY(o)));
    line += Bounded(32, "%d \xB0Z", ToPixel(ObjectAngleZ(o)));
    lines.push_back(line);
  }
  // The own combatant's cell.
  const int32_t own = cb::OwnCombatantIndex;
  if (ValidRow(own) && ObjectThere(cb::CombatantTable[own].object)) {
    const int32_t o = cb::CombatantTable[own].object;
    const float x = ObjectPositionX(o), z = ObjectPositionZ(o);
    int32_t cx = 0, cz = 0;
    // A set hook takes the place of the battlefield's own conversion, so the cell shown is the one
    // the combatants work with.
    if (cb::Hooks().worldToCell) {
      cb::Hooks().worldToCell(x, z, cx, cz);
    } else {
      const CellIndex cell = WorldToBattleCell(x, z);
      cx = cell.x;
      cz = cell.z;
    }
    const cb::GridCell* cell = cb::Hooks().gridCell ? cb::Hooks().gridCell(cx, cz) : nullptr;
    const cb::GridCell empty{};
    // Without a grid hook or a cell at this place, the read-out shows the values of a default cell
    // instead of skipping the line.
    const cb::GridCell& g = cell ? *cell : empty;
    std::string line = Bounded(32, "%d tX / ", cx) + Bounded(32, "%d tY =", cz);
    const char* slotNames[3] = {"%d Col1, ", "%d Col2, ", "%d Col3, "};
    for (int32_t k = 0; k < 3; ++k) {
      line += Bounded(32, slotNames[k], g.ground[k].model);
      line += Bounded(32, "%d Boden, ", static_cast<int32_t>(g.ground[k].flag));
    }
    line += Bounded(32, "%d Path", g.cost);
    lines.push_back("");
    lines.push_back(line);
    lines.push_back("");
    lines.push_back(Bounded(32, "%d inHouse / ", cb::NearBuildingModel) + Bounded(32, "%d colMod", cb::HitObjectModel));
  }
  // Every other active combatant.
  for (int32_t i = 0; ValidRow(i); ++i) {
    const cb::CombatantRecord& c = cb::CombatantTable[i];
    // The own combatant is skipped because its cell was described above.
    if (i == own || c.active != 1 || !ObjectThere(c.object)) continue;
    const int32_t o = c.object;
    std::string line = Bounded(16, "%d= ", i);
    line += BoundedText(16, UnitName(c, false));
    line += Bounded(16, ", %d Mode, ", c.state);
    // Each piece is cut at 15 characters. The fixed part here takes 9, so a number of seven digits
    // loses the trailing space.
    line += Bounded(16, "%d Target, ", c.targetObject);
    line += Bounded(16, "X %d/", ToPixel(ObjectPositionX(o)));
    line += Bounded(16, "H %d/", ToPixel(ObjectPositionY(o)));
    line += Bounded(16, "Z %d, ", ToPixel(ObjectPositionZ(o)));
    line += Bounded(16, "%d LP", c.health);
    lines.push_back(line);
  }
  return lines;
}

void DrawBattleDebugInfo() {
  int32_t y = 50;
  for (const std::string& line : BattleDebugLines()) {
    // An empty line draws nothing but still moves y by 15, which keeps the gap around the cell
    // block.
    if (!line.empty()) DrawCenteredText(400, y, line.c_str());
    y += 15;
  }
}

}  // namespace game::battle3d
