/*
 * Draws the waiting picture in series: the first ShowLoadingScreen call picks a unit type and
 * photographs at random into g, later calls redraw the same picks, and release 1 hands over to
 * EndLoadingScreen. LayOutLoadingScreen does the placing from the loaded images and the measured
 * texts, and the drawing code follows its boxes. So pictures must be loaded or dropped before the
 * layout, and texts must be drawn in the style they were measured in. The description and the
 * photograph count are read one after the other through one file number.
 */
#include "game/flow/loading_screen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/display.h"
#include "engine/commands/draw2d.h"
#include "engine/commands/file.h"
#include "engine/commands/image.h"
#include "engine/commands/music.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/globals.h"
#include "game/data/settings.h"
#include "game/data/tables.h"
#include "game/flow/entries.h"
#include "platform/data_error.h"

namespace game::flow {
namespace {

using namespace game::data;

// Shared by ReadDescription and ReadPhotoCount. Both close the number if it is still open and
// close it again when done, so neither may be called while the other is reading.
constexpr int32_t kDescriptionFile = 1;
constexpr int kMaxDescriptionRows = 250;
// Bounds the scan of the text only: four lines of at most 99 characters end the wrapping after
// 396.
constexpr int kMaxWrappedCharacters = 511;
// ColourTable rows of the texts' paper (the text is drawn transparent).
constexpr int32_t kDataPaper = 0, kLoadingPaper = 0;

// Kept between calls. Ending a series clears only the two flags, so the accessors still give the
// last unit, photographs and description afterwards.
struct LoadingState {
  bool up = false;  // a series is showing: unit and photographs are kept
  // The unit's picture and the photographs serve only the picture: a series
  // begun in a frame nobody looks at loads them with its first drawn screen
  // (its picks are made at once all the same).
  bool picturesLoaded = false;
  int32_t unitType = -1;
  std::string unitPicture;  // "": none
  // photoB stays -1 when there is just one photograph to choose from; the loading and dropping
  // code skips the second image then.
  int32_t photoA = -1, photoB = -1;
  char lines[kDescriptionLines][kDescriptionLineSize] = {};
};
LoadingState g;

// Black stands in when no colour hook is installed.
uint32_t LoadingColour(int32_t index) { return Map().colour ? Map().colour(index) : RGB(0, 0, 0); }

std::string UnitsLargeFolder() { return std::string(DataFolder) + "images\\units-large\\"; }
std::string PhotoFolder() { return std::string(DataFolder) + "menues\\colorphotos\\"; }

// Draws type numbers until one costs at least 1 PP, so the types that qualify share the chance
// equally. The table is scanned first because the drawing loop would not end if no type qualified;
// -1 reports that case.
int32_t PickUnitType() {
  bool any = false;
  for (const UnitTypeRecord& t : UnitTypeTable) any = any || t.CostsPP >= 1;
  if (!any) return -1;
  for (;;) {
    const int32_t type = RandomInteger(kUnitTypeCount - 1);
    if (UnitTypeTable[type].CostsPP >= 1) return type;
  }
}

// The unit's picture file; "" when it has none.
std::string UnitPictureFile(int32_t type) {
  if (type < 0) return "";
  const UnitTypeRecord& t = UnitTypeTable[type];
  // A weapon model of 1 or more takes precedence; 0 or less falls back to the plain model, where 0
  // is a valid index.
  const int32_t model = t.modelWeapon >= 1 ? t.modelWeapon : t.model;
  if (model < 0) return "";  // no model: no picture
  if (model >= kModelCount) {
    platform::ReportDataError("", 0, "model", "unit type " + std::to_string(type) + " names model " +
                                                  std::to_string(model) + " outside 0-199; no picture");
    return "";
  }
  // One byte longer than the table's field and zeroed, so a name that fills the field without a
  // terminator still ends here.
  char name[sizeof ModelTable[0].imageFileName + 1] = {};
  std::memcpy(name, ModelTable[model].imageFileName, sizeof ModelTable[0].imageFileName);
  return UnitsLargeFolder() + name + ".JPG";
}

// The old image goes even when the new unit has no picture: the layout decides by ImageExists and
// would otherwise show the previous unit's picture.
void LoadUnitPicture() {
  if (ImageExists(kLoadingUnitImage)) DeleteImage(kLoadingUnitImage);
  if (!g.unitPicture.empty()) LoadImageEx(g.unitPicture.c_str(), kLoadingUnitImage, 1);
}

void ReadDescription(int32_t type) {
  // Cleared before the early returns, so a missing file or type -1 leaves blank lines and not the
  // last unit's text.
  std::memset(g.lines, 0, sizeof g.lines);
  if (type < 0) return;
  if (FileOpen(kDescriptionFile)) CloseFile(kDescriptionFile);
  const std::string file = UnitsLargeFolder() + (Language == 1 ? "units-ger.txt" : "units-eng.txt");
  if (!FileExists(file.c_str())) return;
  OpenToRead(kDescriptionFile, file.c_str());
  std::string description;
  for (int row = 0; row < kMaxDescriptionRows && FileOpen(kDescriptionFile) && !FileEnd(kDescriptionFile); ++row) {
    const char* line = ReadString(kDescriptionFile);
    if (!line || (line[0] == '\0' && FileEnd(kDescriptionFile))) break;  // past the last line
    // Copied into the string, so the wrapping after CloseFile does not depend on the reader's
    // buffer.
    description = line;
    if (row == type) break;
  }
  CloseFile(kDescriptionFile);
  WrapDescription(description.c_str(), g.lines);
}

// The sprite shows the image of the same number, so it is removed before the image it draws from.
void DropLoadingPhoto(int32_t image) {
  if (SpriteExists(image)) DeleteSprite(image);
  if (ImageExists(image)) DeleteImage(image);
}

// Numbers are padded to three digits: 7 gives photo007.JPG. The count is capped at 1000, so the
// highest number is 999 and the name takes 13 bytes of the 16 with its end.
void LoadLoadingPhoto(int32_t number, int32_t image) {
  DropLoadingPhoto(image);
  char name[16];
  std::snprintf(name, sizeof name, "photo%03d.JPG", static_cast<int>(number));
  LoadImageEx((PhotoFolder() + name).c_str(), image, 1);
}

// Relies on ReadPhotoCount returning at least 1. The second pick is repeated until it differs from
// the first, which can only end with two or more photographs, hence the return before the loop.
void PickPhotos() {
  const int32_t count = ReadPhotoCount();
  g.photoA = RandomInteger(count - 1);
  g.photoB = -1;
  if (count < 2) return;
  do {
    g.photoB = RandomInteger(count - 1);
  } while (g.photoB == g.photoA);
}

// The series' pictures in place of what the last one left.
void LoadPictures() {
  LoadUnitPicture();
  LoadLoadingPhoto(g.photoA, kPhotoImageA);
  if (g.photoB >= 0) LoadLoadingPhoto(g.photoB, kPhotoImageB);
  g.picturesLoaded = true;
}

// What the last series left, gone as the loads above would take it.
void DropPictures() {
  // Used when a series begins in an unseen frame: without it the layout would find the earlier
  // series' images and reserve room for them.
  if (ImageExists(kLoadingUnitImage)) DeleteImage(kLoadingUnitImage);
  DropLoadingPhoto(kPhotoImageA);
  if (g.photoB >= 0) DropLoadingPhoto(kPhotoImageB);
}

// Without the hook a frame counts as seen, so the pictures load on the first call.
bool FrameUnseen() { return Engine().frameUnseen && Engine().frameUnseen(); }

void ShowPhoto(int32_t image, const LoadingPhotoPlace& place) {
  // An empty box is the layout's sign that the photograph found no room; a missing image is one
  // not loaded yet.
  if (!ImageExists(image) || place.box.Empty()) return;
  // Sprite and image share one number, which DropLoadingPhoto and EndLoadingScreen rely on to find
  // both.
  PlaceSprite(image, static_cast<float>(place.x), static_cast<float>(place.y), image);
  SetSprite(image, 0, 0);  // opaque; the screen is redrawn whole on every call
  SizeSprite(image, place.width, place.height);
  RotateSprite(image, place.angle);
}

// Table texts are fixed-size fields that may be full to the last byte; strnlen stops at the
// field's size where a plain string copy would read on.
std::string LoadingText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// One line of the data column below "DATAS:"; gap: an empty row follows.
struct LoadingDataLine {
  std::string label, value;
  bool gap = false;
};

// The layout measures these rows and DrawDataColumn draws them, so a row added here is picked up
// by both. There are 26 rows, two of them followed by a gap.
std::vector<LoadingDataLine> LoadingDataLines(const UnitTypeRecord& t) {
  const bool german = Language == 1;
  std::vector<LoadingDataLine> lines;
  // Both wordings are passed and the language picks one. The value is moved into the list; gap
  // doubles the step to the next row.
  auto add = [&](const char* english, const char* deutsch, std::string value, bool gap = false) {
    lines.push_back({german ? deutsch : english, std::move(value), gap});
  };
  auto n = [](int32_t v) { return std::to_string(v); };
  add("Movement range (MP):  ", "Bewegungsreichweite (MP):  ", n(t.movementPoints));
  add("Strike range (SR):  ", "Angriffsreichweite (SR):  ", n(t.strikeRange));
  add("Zone of Control (ZOC): ", "Reaktionsreichweite (ZOC): ", n(t.ZOC));
  add("Fuel consumption (FC): ", "Treibstoffverbrauch (FC): ", n(t.fuelusage));
  add("Movement Type (MT): ", "Bewegungsart (MT): ", LoadingText(t.movementTyp, sizeof t.movementTyp));
  add("Transport weight (TW):  ", "Transportgewicht (TW):  ", n(t.tspWeight));
  // The escape is the single Windows-1252 byte of the umlaut. It ends by itself because the t
  // after it is no hexadecimal digit; a following letter from a to f would be swallowed.
  add("Transportation capacity (TC):  ", "Transportkapazit\xE4t (TC):  ", n(t.tspCapacity), true);
  add("Costs in Production Points (PP):  ", "Produktionskosten (PP):  ", n(t.CostsPP));
  // Weeks become days and then units of 28 days, rounded down: 10 weeks give 70 / 28 = 2, and 3
  // weeks give 0. Multiplying first matters, since 7 / 28 alone is 0 in whole numbers.
  add("Build time (BT):  ", "Bauzeit Runden (BT):  ", n(t.buildTimeWeeks * 7 / 28));
  add("Maintenance costs (MT):  ", "Instandhaltungskosten (MT):  ", ShortFloatText(t.maintenancePP));
  add("Research category (RC):  ", "Forschungskategorie (RC):  ", LoadingText(t.researchClass, sizeof t.researchClass));
  add("Research level (RL):  ", "Forschungsstufe (RL):  ", n(t.researchMonth) + " / " + n(t.researchLevel), true);
  add("Soft Attack (SA):  ", "Soft-Angriff (SA):  ", n(t.softAttack));
  add("Soft Defence (SD):  ", "Soft-Verteidigung (SD):  ", n(t.softDefence));
  add("Hard Attack (HA):  ", "Hart-Angriff (HA):  ", n(t.hardAttack));
  add("Hard Defence (HD):  ", "Hart-Verteidigung (HD):  ", n(t.hardDefence));
  add("Air Attack (AA):  ", "Luft-Angriff (AA):  ", n(t.airAttack));
  add("Air Defence (AD):  ", "Luft-Verteidigung (AD):  ", n(t.airDefence));
  add("Strategic Attack (SC):  ", "Strategischer Angriff (SC):  ", n(t.strategicAttack));
  add("Naval Attack (NA):  ", "Schiffs-Angriff (NA):  ", n(t.navalAttack));
  add("Naval Defence (ND):  ", "Schiffs-Verteidigung (ND): ", n(t.navalDefence));
  add("Naval Sub Attack (NSA):  ", "U-Boot-Angriff (NSA): ", n(t.navalSubAttack));
  add("Naval Sub Defence (NSD):  ", "U-Boot-Verteidigung (NSD): ", n(t.navalSubDefence));
  add("Target type (TAR):  ", "Ziel-Typ (TAR): ", LoadingText(t.targetTyp, sizeof t.targetTyp));
  add("Durability (DB):  ", "Widerstandsf\xE4higkeit (DB):  ", n(t.durability));
  add("Dodge chance (DO):  ", "Ausweichchance (DO): ", n(t.dodge));
  return lines;
}

std::string LoadingTypeName(const UnitTypeRecord& t) {
  return Language == 1 ? LoadingText(t.name, sizeof t.name) : LoadingText(t.nameEngl, sizeof t.nameEngl);
}
std::string LoadingCombatTypeName(const UnitTypeRecord& t) {
  return Language == 1 ? LoadingText(t.combatTypeDE, sizeof t.combatTypeDE) : LoadingText(t.combatType, sizeof t.combatType);
}
const char* LoadingDatasWord() { return Language == 1 ? "DATEN:" : "DATAS:"; }
const char* LoadingWords() { return Language == 1 ? "LADE - BITTE WARTEN" : "LOADING - PLEASE WAIT"; }

// Returns 0 for no flag: a nation outside the major ones, or one whose image is not loaded. The
// layout takes 0 as nothing to place.
int32_t LoadingFlagImage(const UnitTypeRecord& t) {
  if (t.nation < 0 || t.nation >= kMajorCount) return 0;
  const int32_t image = NationTable[t.nation].flagImage;
  return ImageExists(image) ? image : 0;
}

// The width of a text as it shows: the blanks that end a label take no room.
int32_t LoadingInkWidth(const std::string& text) {
  const size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? 0 : TextWidth(text.substr(0, end + 1).c_str());
}

// Right and bottom are excluded, so a box ending at 100 and one starting at 100 do not meet. An
// empty box meets nothing, which lets the layout test absent elements without special cases.
bool LoadingBoxesMeet(const LoadingBox& a, const LoadingBox& b) {
  return !a.Empty() && !b.Empty() && a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// An empty box must not take part in the minimum: its default zeros would stretch the result to
// the window's top left corner.
LoadingBox JoinedLoadingBoxes(const LoadingBox& a, const LoadingBox& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// The box of a photograph of that size turned by angle about its corner (the
// sprite's place), relative to that corner.
LoadingBox TurnedPhotoBox(int32_t width, int32_t height, float angle) {
  const double a = angle * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // The extremes start at 0 because the fourth corner is the turning point itself, at the origin;
  // the loop adds the other three. For 100 x 50 turned by 10 degrees these are about (98.5, 17.4),
  // (-8.7, 49.2) and (89.8, 66.6).
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const auto& [dx, dy] : {std::pair<double, double>{width, 0}, {0, height}, {width, height}}) {
    const double x = dx * c - dy * s, y = dx * s + dy * c;
    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  }
  // Rounded outwards so the box covers the whole picture: the example gives left -9, top 0, right
  // 99, bottom 67.
  return {static_cast<int32_t>(std::floor(minX)), static_cast<int32_t>(std::floor(minY)),
          static_cast<int32_t>(std::ceil(maxX)), static_cast<int32_t>(std::ceil(maxY))};
}

// x and y are the turning corner, not the top left of the covered area; the box is the turned
// outline moved to that corner.
LoadingPhotoPlace LoadingPhotoAt(int32_t width, int32_t height, float angle, int32_t x, int32_t y) {
  const LoadingBox b = TurnedPhotoBox(width, height, angle);
  return {x, y, width, height, angle, {x + b.left, y + b.top, x + b.right, y + b.bottom}};
}

constexpr int32_t kLoadingPanelWidth = 1000, kLoadingPanelHeight = 760;
constexpr int32_t kLoadingMargin = 10;  // around a panel scaled into a small window
// The description shrinks no further than this, even if a line is still too wide.
constexpr int32_t kLoadingSmallestText = 9;

// Needs a type of 0 or more. Name, combat type and heading word are bold and the rows normal, as
// LayOutLoadingScreen measured them; another style here would make the texts outgrow their boxes.
void DrawDataColumn(int32_t type, const LoadingLayout& l) {
  const UnitTypeRecord& t = UnitTypeTable[type];
  SetTextBold();
  SetTextSize(l.nameSize);
  DrawTextAt(l.labelX, l.columnTop, LoadingTypeName(t).c_str());
  int32_t y = l.columnTop + 2 * l.rowStep;
  SetTextSize(l.textSize);
  DrawTextAt(l.labelX, y, LoadingCombatTypeName(t).c_str());
  SetImageColorKey(0, 0, 0);
  if (!l.flag.Empty()) PasteImage(LoadingFlagImage(t), l.flag.left, l.flag.top, 1);
  DrawTextAt(l.labelX, l.labels.top, LoadingDatasWord());
  SetTextNormal();
  y = l.values.top;
  for (const LoadingDataLine& line : LoadingDataLines(t)) {
    DrawTextAt(l.labelX, y, line.label.c_str());
    DrawTextAt(l.valueX, y, line.value.c_str());
    // Must stay the same step as in the layout's row loop, or the rows leave the labels and values
    // boxes.
    y += line.gap ? 2 * l.rowStep : l.rowStep;
  }
}

}  // namespace

// The digits are cut, not rounded: 1.23456 becomes 1.234. to_chars ignores the locale, so the
// decimal sign is a point in both languages, and it writes no terminator, hence the length from
// result.ptr.
std::string ShortFloatText(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
  return std::string(buffer, result.ptr).substr(0, 5);
}

void WrapDescription(const char* text, char lines[kDescriptionLines][kDescriptionLineSize]) {
  // The size is spelled out because an array parameter is a pointer, whose sizeof would cover only
  // a few bytes. The zeros also terminate the lines written below.
  std::memset(lines, 0, sizeof(char) * kDescriptionLines * kDescriptionLineSize);
  if (!text) return;
  const size_t length = strnlen(text, kMaxWrappedCharacters);
  int line = 0;
  // The position, counted from 1, that the current character would take.
  int column = 1;
  size_t used = 0;
  bool afterDash = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    // Tested before the character is stored, so the breaking one opens the next line. A blank at
    // column 81 breaks there; a text without blanks or dashes breaks at column 100, leaving 99
    // characters, which fit the 127 available.
    if (column > 80 && (column > 99 || c == ' ' || afterDash)) {
      if (++line >= kDescriptionLines) return;
      column = 1;
      used = 0;
      afterDash = false;
    }
    // Only noted here, so that the dash stays at the end of its line and the character after it
    // breaks. Dashes up to column 80 do not count.
    if (c == '-' && column > 80) afterDash = true;
    if (used < kDescriptionLineSize - 1) lines[line][used++] = c;
    ++column;
  }
}

int32_t ReadPhotoCount() {
  const std::string file = PhotoFolder() + "noPhotos.txt";
  if (!FileExists(file.c_str())) return kDefaultPhotoCount;
  if (FileOpen(kDescriptionFile)) CloseFile(kDescriptionFile);
  OpenToRead(kDescriptionFile, file.c_str());
  // A file that does not open gives an empty text, which fails the number test below and is
  // reported like a bad count.
  const char* line = FileOpen(kDescriptionFile) ? ReadString(kDescriptionFile) : nullptr;
  const std::string text = line ? line : "";
  CloseFile(kDescriptionFile);
  char* end = nullptr;
  // Text after the digits is ignored, so "12 photos" counts as 12. A number too large for long
  // comes back as the type's limit and fails the range test.
  const long count = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || count < 1 || count > kMaxPhotoCount) {
    platform::ReportDataError(file, 1, "count",
                              "photograph count \"" + text + "\" is outside 1-1000; 2 photographs are shown");
    return kDefaultPhotoCount;
  }
  return static_cast<int32_t>(count);
}

int32_t LoadingUnitType() { return g.unitType; }
int32_t LoadingPhotoA() { return g.photoA; }
int32_t LoadingPhotoB() { return g.photoB; }
const char* LoadingDescriptionLine(int line) {
  return line >= 0 && line < kDescriptionLines ? g.lines[line] : "";
}

LoadingLayout LayOutLoadingScreen(int32_t width, int32_t height) {
  LoadingLayout l;
  const bool fits = width >= kLoadingPanelWidth && height >= kLoadingPanelHeight;
  // The tighter direction sets the scale: 800 x 600 gives min(780 / 1000, 580 / 760) = 0.763, so
  // the panel becomes 763 x 580 and the 16 point text 12.
  const float s = fits ? 1.0f
                       : std::min(static_cast<float>(width - 2 * kLoadingMargin) / kLoadingPanelWidth,
                                  static_cast<float>(height - 2 * kLoadingMargin) / kLoadingPanelHeight);
  // Converts a distance of the full-size panel into the scaled one, rounded to the nearest pixel.
  const auto at = [s](int32_t v) { return static_cast<int32_t>(std::lround(v * s)); };
  l.scale = s;
  const int32_t panelWidth = fits ? kLoadingPanelWidth : at(kLoadingPanelWidth);
  const int32_t panelHeight = fits ? kLoadingPanelHeight : at(kLoadingPanelHeight);
  const int32_t left = (width - panelWidth) / 2, top = (height - panelHeight) / 2;
  l.panel = {left, top, width - left, height - top};
  const int32_t right = l.panel.right, bottom = l.panel.bottom;
  const int32_t gap = at(kLoadingMargin);
  l.nameSize = at(24), l.textSize = at(16), l.loadingSize = at(36);
  l.rowStep = at(15);

  // Only the place is scaled; the picture keeps its own size and may reach further down a small
  // panel, which the joined text box below takes into account.
  if (ImageExists(kLoadingUnitImage))
    l.picture = {left + at(20), top + at(20), left + at(20) + ImageWidth(kLoadingUnitImage),
                 top + at(20) + ImageHeight(kLoadingUnitImage)};
  LoadingBox text = l.picture;  // everything drawn above the photographs' band

  if (g.unitType >= 0) {
    const UnitTypeRecord& t = UnitTypeTable[g.unitType];
    SetTextBold();
    SetTextSize(l.nameSize);
    const int32_t nameWidth = LoadingInkWidth(LoadingTypeName(t)), nameHeight = TextHeight("A");
    SetTextSize(l.textSize);
    const int32_t combatWidth = LoadingInkWidth(LoadingCombatTypeName(t));
    const int32_t rowHeight = TextHeight("A");
    int32_t labelsWidth = LoadingInkWidth(LoadingDatasWord());
    SetTextNormal();
    int32_t valuesWidth = 0, lastStep = 0, rowsHeight = 0;
    // A row's step is added only when another row follows, so rowsHeight is the distance from the
    // first row's top to the last row's top: at full size 25 steps and 2 gaps, 27 * 15 = 405.
    for (const LoadingDataLine& line : LoadingDataLines(t)) {
      labelsWidth = std::max(labelsWidth, LoadingInkWidth(line.label));
      valuesWidth = std::max(valuesWidth, LoadingInkWidth(line.value));
      rowsHeight += lastStep;
      lastStep = line.gap ? 2 * l.rowStep : l.rowStep;
    }
    const int32_t flag = LoadingFlagImage(t);
    // Values stand 100 before the panel's right, or past the widest label.
    const int32_t valueOffset = std::max(right - at(100) - (left + at(700)), labelsWidth + at(8));
    const int32_t columnWidth = std::max({valueOffset + valuesWidth, valueOffset + (flag ? ImageWidth(flag) : 0),
                                          nameWidth, combatWidth});
    // The column starts 700 into the panel unless its width needs more: at full size a column of
    // 330 starts at 1000 - 10 - 330 = 660.
    l.labelX = std::min(left + at(700), right - gap - columnWidth);
    l.valueX = l.labelX + valueOffset;
    l.columnTop = top + at(20);
    const int32_t combatY = l.columnTop + 2 * l.rowStep;
    l.heading = {l.labelX, l.columnTop, l.labelX + std::max(nameWidth, combatWidth),
                 std::max(l.columnTop + nameHeight, combatY + rowHeight)};
    // At full size the name stands 20 below the panel's top, the combat type at 50, this row at
    // 80, the heading word at 95 and the first data row at 110.
    const int32_t flagRow = combatY + 2 * l.rowStep;
    const int32_t datasY = flagRow + l.rowStep;
    const int32_t firstRow = datasY + l.rowStep;
    l.labels = {l.labelX, datasY, l.labelX + labelsWidth, firstRow + rowsHeight + rowHeight};
    l.values = {l.valueX, firstRow, l.valueX + valuesWidth, firstRow + rowsHeight + rowHeight};
    if (flag) {
      // Above the values a row before "DATAS:"; a flag too tall for that
      // goes up to the values, beside the name, or beside the unit's picture.
      const int32_t fw = ImageWidth(flag), fh = ImageHeight(flag);
      const int32_t places[][2] = {{l.valueX, flagRow - l.rowStep},
                                   {l.valueX, l.values.top - fh},
                                   {std::max(l.valueX, l.heading.right + gap), l.columnTop},
                                   {(l.picture.Empty() ? left : l.picture.right) + gap, l.columnTop}};
      // The first place that clears the margins and the other boxes wins. If none does, l.flag
      // stays empty and DrawDataColumn leaves the flag out.
      for (const auto& [x, y] : places) {
        const LoadingBox box{x, y, x + fw, y + fh};
        const bool inPanel = box.left >= left + gap && box.top >= top + gap && box.right <= right - gap;
        if (inPanel && !LoadingBoxesMeet(box, l.heading) && !LoadingBoxesMeet(box, l.labels) && !LoadingBoxesMeet(box, l.values) &&
            !LoadingBoxesMeet(box, l.picture)) {
          l.flag = box;
          break;
        }
      }
    }
    text = JoinedLoadingBoxes(JoinedLoadingBoxes(JoinedLoadingBoxes(JoinedLoadingBoxes(text, l.heading), l.flag), l.labels), l.values);

    l.descriptionX = left + at(40), l.descriptionY = top + at(520);
    // Measures in whatever text size is set at the moment, so SetTextSize has to come before a
    // call.
    const auto widestLine = [] {
      int32_t widest = 0;
      for (int i = 0; i < kDescriptionLines; ++i) widest = std::max(widest, LoadingInkWidth(g.lines[i]));
      return widest;
    };
    int32_t descriptionWidth = widestLine();
    // Lines wider than the panel are written smaller.
    l.descriptionSize = l.textSize;
    // Goes down one size at a time and measures anew, because text widths do not shrink evenly
    // with the size.
    while (l.descriptionSize > kLoadingSmallestText && l.descriptionX + descriptionWidth > right - gap) {
      SetTextSize(--l.descriptionSize);
      descriptionWidth = widestLine();
    }
    SetTextSize(l.textSize);
    const auto descriptionBox = [&] {
      return LoadingBox{l.descriptionX, l.descriptionY, l.descriptionX + descriptionWidth,
                        l.descriptionY + (kDescriptionLines - 1) * l.rowStep + rowHeight};
    };
    l.description = descriptionBox();
    // At full size the last data row starts at 515 and the description at 520, so the two overlap
    // in height; they collide only if a line is long enough to reach the column.
    if (LoadingBoxesMeet(l.description, l.labels) || LoadingBoxesMeet(l.description, l.values)) {
      l.descriptionY = std::max(l.labels.bottom, l.values.bottom) + gap / 2;  // a long line: below the column
      l.description = descriptionBox();
    }
    text = JoinedLoadingBoxes(text, l.description);
  }

  SetTextBold();
  SetTextSize(l.loadingSize);
  const int32_t loadingWidth = TextWidth(LoadingWords());
  l.loadingX = width / 2;
  // Normally 130 above the panel's bottom at full size, but pushed down when the elements above
  // reach further.
  l.loadingY = std::max(bottom - at(130), text.Empty() ? top : text.bottom + gap);
  l.loading = {l.loadingX - loadingWidth / 2, l.loadingY, l.loadingX - loadingWidth / 2 + loadingWidth,
               l.loadingY + TextHeight(LoadingWords())};

  // The photographs keep their tilted places over the panel's edge where
  // those lie in the window clear of the text; otherwise they go, smaller,
  // into the bottom corners beside the "LOADING" line and below the rest.
  const int32_t bandTop = (text.Empty() ? top : text.bottom) + gap;
  const int32_t bandBottom = bottom - gap;
  const int32_t images[2] = {kPhotoImageA, kPhotoImageB};
  const float angles[2] = {350.0f, 10.0f};
  for (int i = 0; i < 2; ++i) {
    // An image that is not loaded keeps its default place with an empty box and reserves no room.
    if (!ImageExists(images[i])) continue;
    const int32_t w = ImageWidth(images[i]), h = ImageHeight(images[i]);
    LoadingPhotoPlace& p = l.photos[i];
    // These offsets are not scaled; the place is accepted only when the full-size panel fits.
    p = i == 0 ? LoadingPhotoAt(w, h, angles[i], left - 40, bottom - 130) : LoadingPhotoAt(w, h, angles[i], right - 260, bottom - 200);
    const bool inWindow = p.box.left >= 0 && p.box.top >= 0 && p.box.right <= width && p.box.bottom <= height;
    // The second photograph is tested against the final place of the first, so the order of the
    // loop matters.
    bool clear = i == 0 || !LoadingBoxesMeet(p.box, l.photos[0].box);
    for (const LoadingBox& b : {l.picture, l.heading, l.flag, l.labels, l.values, l.description, l.loading})
      clear = clear && !LoadingBoxesMeet(p.box, b);
    if (fits && inWindow && clear) continue;
    const int32_t roomWidth = i == 0 ? l.loading.left - gap - (left + gap) : right - gap - (l.loading.right + gap);
    const LoadingBox whole = TurnedPhotoBox(w, h, angles[i]);
    // Takes the smallest of the panel scale and the two room ratios, so a photograph is not
    // enlarged. A 300 x 200 picture covers about 331 x 250 when turned; with 100 of height free
    // and width enough, the factor is 0.4 and it is drawn 120 x 80.
    const float k = std::min({s, static_cast<float>(bandBottom - bandTop) / (whole.bottom - whole.top),
                              static_cast<float>(roomWidth) / (whole.right - whole.left)});
    const int32_t sw = static_cast<int32_t>(w * k), sh = static_cast<int32_t>(h * k);
    // A band or side without room makes the factor zero or negative, and this test catches those
    // sizes too.
    if (sw < 8 || sh < 8) {  // no room at all: not shown
      p = {};
      continue;
    }
    const LoadingBox turned = TurnedPhotoBox(sw, sh, angles[i]);
    // The turned outline, not the corner, is to touch the margin, so its offset from the corner is
    // subtracted. The height below works the same way.
    const int32_t x = i == 0 ? left + gap - turned.left : right - gap - turned.right;
    p = LoadingPhotoAt(sw, sh, angles[i], x, bandBottom - turned.bottom);
  }
  return l;
}

void ShowLoadingScreen(int32_t release, int32_t music) {
  const int32_t width = ScreenWidth();
  const int32_t height = ScreenHeight();
  const bool first = !g.up;
  if (first) {
    HideAllSprites();
    // Music is looked at only when a series begins; asking for it in a later call of the same
    // series has no effect.
    if (music == 1 && !MusicExists(kLoadingMusic) && Map().playMusicFile)
      Map().playMusicFile("calvadine.mp3", kLoadingMusic, GameSettings.soundVolume * 5 - 400);
    // The picture file and the description depend on the type, so it is picked first. All picks
    // are made even in an unseen frame, and the later loading uses them unchanged.
    g.unitType = PickUnitType();
    g.unitPicture = UnitPictureFile(g.unitType);
    ReadDescription(g.unitType);
    PickPhotos();
    g.up = true;
    g.picturesLoaded = false;
  }
  // True once per series, in its first seen frame; calls before it draw without pictures.
  const bool loadNow = !g.picturesLoaded && !FrameUnseen();
  if (loadNow)
    LoadPictures();
  else if (first)
    DropPictures();
  const LoadingLayout l = LayOutLoadingScreen(width, height);
  // The photographs are sprites and stay in place until released, so one placement serves the
  // series. The unit's picture is pasted and has to be drawn again after each clearing.
  if (loadNow) {
    ShowPhoto(kPhotoImageA, l.photos[0]);
    ShowPhoto(kPhotoImageB, l.photos[1]);
  }

  ClearScreen(RGB(50, 0, 255));
  SetInk(kLoadingPanelColour, 0);
  DrawBox(l.panel.left, l.panel.top, l.panel.right, l.panel.bottom);
  SetInk(LoadingColour(kLoadingDataInk), LoadingColour(kDataPaper));
  SetTextSize(l.textSize);
  if (!l.picture.Empty()) PasteImage(kLoadingUnitImage, l.picture.left, l.picture.top, 0);
  if (g.unitType >= 0) {
    DrawDataColumn(g.unitType, l);
    SetTextNormal();
    SetTextSize(l.descriptionSize);
    for (int i = 0; i < kDescriptionLines; ++i)
      DrawTextAt(l.descriptionX, l.descriptionY + l.rowStep * i, g.lines[i]);
  }
  SetTextSize(l.loadingSize);
  SetTextBold();
  SetInk(LoadingColour(kLoadingLineInk), LoadingColour(kLoadingPaper));
  DrawCenteredText(l.loadingX, l.loadingY, LoadingWords());
  if (Engine().sync) Engine().sync();

  // Only after presenting, since the frame still uses the images and sprites.
  if (release == 1) EndLoadingScreen();
}

void EndLoadingScreen() {
  // Lets callers end a series without knowing whether one is up.
  if (!g.up) return;
  if (ImageExists(kLoadingUnitImage)) DeleteImage(kLoadingUnitImage);
  // Measuring and drawing leave bold type and changed sizes behind, which the next text on the map
  // would inherit.
  if (Map().resetTextStyle) Map().resetTextStyle();
  SetTextTransparent();
  for (int32_t n : {kPhotoImageA, kPhotoImageB}) {
    if (SpriteExists(n)) DeleteSprite(n);
    if (ImageExists(n)) DeleteImage(n);
  }
  g.up = false;
  g.picturesLoaded = false;
}

bool LoadingScreenUp() { return g.up; }

}  // namespace game::flow
