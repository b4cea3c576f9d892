#include "game/flow/loading_screen.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

constexpr int32_t kDescriptionFile = 1;
constexpr int kMaxDescriptionRows = 250;
constexpr int kMaxWrappedCharacters = 511;
// ColourTable rows of the texts: data, their paper, the loading line and its paper.
constexpr int32_t kDataInk = 1, kDataPaper = 0, kLoadingInk = 2, kLoadingPaper = 0;

struct LoadingState {
  bool up = false;  // a series is showing: unit and photographs are kept
  int32_t unitType = -1;
  int32_t photoA = -1, photoB = -1;
  char lines[kDescriptionLines][kDescriptionLineSize] = {};
};
LoadingState g;

uint32_t LoadingColour(int32_t index) { return Map().colour ? Map().colour(index) : RGB(0, 0, 0); }

std::string UnitsLargeFolder() { return std::string(DataFolder) + "images\\units-large\\"; }
std::string PhotoFolder() { return std::string(DataFolder) + "menues\\colorphotos\\"; }

int32_t PickUnitType() {
  bool any = false;
  for (const UnitTypeRecord& t : UnitTypeTable) any = any || t.CostsPP >= 1;
  if (!any) return -1;
  for (;;) {
    const int32_t type = RandomInteger(kUnitTypeCount - 1);
    if (UnitTypeTable[type].CostsPP >= 1) return type;
  }
}

void LoadUnitPicture(int32_t type) {
  if (ImageExists(kLoadingUnitImage)) DeleteImage(kLoadingUnitImage);
  if (type < 0) return;
  const UnitTypeRecord& t = UnitTypeTable[type];
  const int32_t model = t.modelWeapon >= 1 ? t.modelWeapon : t.model;
  if (model < 0) return;  // no model: no picture
  if (model >= kModelCount) {
    platform::ReportDataError("", 0, "model", "unit type " + std::to_string(type) + " names model " +
                                                  std::to_string(model) + " outside 0-199; no picture");
    return;
  }
  char name[sizeof ModelTable[0].imageFileName + 1] = {};
  std::memcpy(name, ModelTable[model].imageFileName, sizeof ModelTable[0].imageFileName);
  LoadImageEx((UnitsLargeFolder() + name + ".JPG").c_str(), kLoadingUnitImage, 1);
}

void ReadDescription(int32_t type) {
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
    description = line;
    if (row == type) break;
  }
  CloseFile(kDescriptionFile);
  WrapDescription(description.c_str(), g.lines);
}

void ShowPhoto(int32_t number, int32_t image, int32_t x, int32_t y, float angle) {
  if (SpriteExists(image)) DeleteSprite(image);
  if (ImageExists(image)) DeleteImage(image);
  char name[16];
  std::snprintf(name, sizeof name, "photo%03d.JPG", static_cast<int>(number));
  LoadImageEx((PhotoFolder() + name).c_str(), image, 1);
  if (!ImageExists(image)) return;
  PlaceSprite(image, static_cast<float>(x), static_cast<float>(y), image);
  SetSprite(image, 0, 0);  // opaque; the screen is redrawn whole on every call
  RotateSprite(image, angle);
}

void PickPhotos(int32_t left, int32_t right, int32_t bottom) {
  const int32_t count = ReadPhotoCount();
  g.photoA = RandomInteger(count - 1);
  ShowPhoto(g.photoA, kPhotoImageA, left - 40, bottom - 130, 350.0f);
  g.photoB = -1;
  if (count < 2) return;
  do {
    g.photoB = RandomInteger(count - 1);
  } while (g.photoB == g.photoA);
  ShowPhoto(g.photoB, kPhotoImageB, right - 260, bottom - 200, 10.0f);
}

struct DataRow {
  const char* english;
  const char* german;
};

class Column {
 public:
  Column(int32_t labelX, int32_t valueX, int32_t y) : labelX_(labelX), valueX_(valueX), y_(y) {}
  void Row(const DataRow& label, const std::string& value, bool gap = false) {
    DrawTextAt(labelX_, y_, Language == 1 ? label.german : label.english);
    DrawTextAt(valueX_, y_, value.c_str());
    Next(gap);
  }
  void Next(bool gap = false) { y_ += gap ? 30 : 15; }
  int32_t y() const { return y_; }

 private:
  int32_t labelX_, valueX_, y_;
};

std::string LoadingText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void DrawDataColumn(int32_t type, int32_t left, int32_t top, int32_t right) {
  const UnitTypeRecord& t = UnitTypeTable[type];
  const bool german = Language == 1;
  Column c(left + 700, right - 100, top + 20);
  SetTextBold();
  SetTextSize(24);
  DrawTextAt(left + 700, c.y(), (german ? LoadingText(t.name, sizeof t.name) : LoadingText(t.nameEngl, sizeof t.nameEngl)).c_str());
  c.Next(true);
  SetTextSize(16);
  DrawTextAt(left + 700, c.y(),
             (german ? LoadingText(t.combatTypeDE, sizeof t.combatTypeDE) : LoadingText(t.combatType, sizeof t.combatType)).c_str());
  c.Next(true);
  SetImageColorKey(0, 0, 0);
  if (t.nation >= 0 && t.nation < kMajorCount && ImageExists(NationTable[t.nation].flagImage))
    PasteImage(NationTable[t.nation].flagImage, right - 100, c.y() - 15, 1);
  c.Next();
  DrawTextAt(left + 700, c.y(), german ? "DATEN:" : "DATAS:");
  c.Next();
  SetTextNormal();
  auto n = [](int32_t v) { return std::to_string(v); };
  c.Row({"Movement range (MP):  ", "Bewegungsreichweite (MP):  "}, n(t.movementPoints));
  c.Row({"Strike range (SR):  ", "Angriffsreichweite (SR):  "}, n(t.strikeRange));
  c.Row({"Zone of Control (ZOC): ", "Reaktionsreichweite (ZOC): "}, n(t.ZOC));
  c.Row({"Fuel consumption (FC): ", "Treibstoffverbrauch (FC): "}, n(t.fuelusage));
  c.Row({"Movement Type (MT): ", "Bewegungsart (MT): "}, LoadingText(t.movementTyp, sizeof t.movementTyp));
  c.Row({"Transport weight (TW):  ", "Transportgewicht (TW):  "}, n(t.tspWeight));
  c.Row({"Transportation capacity (TC):  ", "Transportkapazit\xE4t (TC):  "}, n(t.tspCapacity), true);
  c.Row({"Costs in Production Points (PP):  ", "Produktionskosten (PP):  "}, n(t.CostsPP));
  c.Row({"Build time (BT):  ", "Bauzeit Runden (BT):  "}, n(t.buildTimeWeeks * 7 / 28));
  c.Row({"Maintenance costs (MT):  ", "Instandhaltungskosten (MT):  "}, ShortFloatText(t.maintenancePP));
  c.Row({"Research category (RC):  ", "Forschungskategorie (RC):  "}, LoadingText(t.researchClass, sizeof t.researchClass));
  c.Row({"Research level (RL):  ", "Forschungsstufe (RL):  "}, n(t.researchMonth) + " / " + n(t.researchLevel), true);
  c.Row({"Soft Attack (SA):  ", "Soft-Angriff (SA):  "}, n(t.softAttack));
  c.Row({"Soft Defence (SD):  ", "Soft-Verteidigung (SD):  "}, n(t.softDefence));
  c.Row({"Hard Attack (HA):  ", "Hart-Angriff (HA):  "}, n(t.hardAttack));
  c.Row({"Hard Defence (HD):  ", "Hart-Verteidigung (HD):  "}, n(t.hardDefence));
  c.Row({"Air Attack (AA):  ", "Luft-Angriff (AA):  "}, n(t.airAttack));
  c.Row({"Air Defence (AD):  ", "Luft-Verteidigung (AD):  "}, n(t.airDefence));
  c.Row({"Strategic Attack (SC):  ", "Strategischer Angriff (SC):  "}, n(t.strategicAttack));
  c.Row({"Naval Attack (NA):  ", "Schiffs-Angriff (NA):  "}, n(t.navalAttack));
  c.Row({"Naval Defence (ND):  ", "Schiffs-Verteidigung (ND): "}, n(t.navalDefence));
  c.Row({"Naval Sub Attack (NSA):  ", "U-Boot-Angriff (NSA): "}, n(t.navalSubAttack));
  c.Row({"Naval Sub Defence (NSD):  ", "U-Boot-Verteidigung (NSD): "}, n(t.navalSubDefence));
  c.Row({"Target type (TAR):  ", "Ziel-Typ (TAR): "}, LoadingText(t.targetTyp, sizeof t.targetTyp));
  c.Row({"Durability (DB):  ", "Widerstandsf\xE4higkeit (DB):  "}, n(t.durability));
  c.Row({"Dodge chance (DO):  ", "Ausweichchance (DO): "}, n(t.dodge));
}

}  // namespace

std::string ShortFloatText(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general);
  return std::string(buffer, result.ptr).substr(0, 5);
}

void WrapDescription(const char* text, char lines[kDescriptionLines][kDescriptionLineSize]) {
  std::memset(lines, 0, sizeof(char) * kDescriptionLines * kDescriptionLineSize);
  if (!text) return;
  const size_t length = strnlen(text, kMaxWrappedCharacters);
  int line = 0;
  int column = 1;
  size_t used = 0;
  bool afterDash = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (column > 80 && (column > 99 || c == ' ' || afterDash)) {
      if (++line >= kDescriptionLines) return;
      column = 1;
      used = 0;
      afterDash = false;
    }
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
  const char* line = FileOpen(kDescriptionFile) ? ReadString(kDescriptionFile) : nullptr;
  const std::string text = line ? line : "";
  CloseFile(kDescriptionFile);
  char* end = nullptr;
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

void ShowLoadingScreen(int32_t release, int32_t music) {
  const int32_t width = ScreenWidth();
  const int32_t height = ScreenHeight();
  ClearScreen(RGB(50, 0, 255));
  const int32_t left = (width - 1000) / 2;
  const int32_t top = (height - 760) / 2;
  const int32_t right = width - left;
  const int32_t bottom = height - top;
  SetInk(RGB(200, 255, 255), 0);
  DrawBox(left, top, right, bottom);

  if (!g.up) {
    HideAllSprites();
    if (music == 1 && !MusicExists(kLoadingMusic) && Map().playMusicFile)
      Map().playMusicFile("calvadine.mp3", kLoadingMusic, GameSettings.soundVolume * 5 - 400);
    g.unitType = PickUnitType();
    LoadUnitPicture(g.unitType);
    ReadDescription(g.unitType);
    PickPhotos(left, right, bottom);
    g.up = true;
  }

  SetInk(LoadingColour(kDataInk), LoadingColour(kDataPaper));
  SetTextSize(16);
  if (ImageExists(kLoadingUnitImage)) PasteImage(kLoadingUnitImage, left + 20, top + 20, 0);
  if (g.unitType >= 0) {
    DrawDataColumn(g.unitType, left, top, right);
    for (int i = 0; i < kDescriptionLines; ++i) DrawTextAt(left + 40, top + 520 + 15 * i, g.lines[i]);
  }
  SetTextSize(36);
  SetTextBold();
  SetInk(LoadingColour(kLoadingInk), LoadingColour(kLoadingPaper));
  DrawCenteredText(width / 2, bottom - 130, Language == 1 ? "LADE - BITTE WARTEN" : "LOADING - PLEASE WAIT");
  if (Engine().sync) Engine().sync();

  if (release == 1) EndLoadingScreen();
}

void EndLoadingScreen() {
  if (!g.up) return;
  if (ImageExists(kLoadingUnitImage)) DeleteImage(kLoadingUnitImage);
  if (Map().resetTextStyle) Map().resetTextStyle();
  SetTextTransparent();
  for (int32_t n : {kPhotoImageA, kPhotoImageB}) {
    if (SpriteExists(n)) DeleteSprite(n);
    if (ImageExists(n)) DeleteImage(n);
  }
  g.up = false;
}

bool LoadingScreenUp() { return g.up; }

}  // namespace game::flow
