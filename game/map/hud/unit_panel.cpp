/*
 * Draws the info panel for the thing named by PanelClass and PanelItem: a city, a unit stack or
 * unit type, or a row of the production queue. DrawUnitInfoPanel picks the drawing method, which
 * writes its text in columns taken from the screen box and returns the number of the picture that
 * belongs to the thing, or 0 for none. The owner's flag is a sprite that persists between frames,
 * while the text is written anew on each call. For a stack on the map, the units it carries and
 * the unit carrying it are added below the combat values.
 */
#include <cstdio>
#include <string>

#include "engine/commands/display.h"
#include "engine/commands/image.h"
#include "engine/commands/sprite.h"
#include "engine/commands/text.h"
#include "game/data/running_game.h"
#include "game/map/hud/hud.h"
#include "game/map/hud/hud_internal.h"

namespace game::map {

using namespace game::data;

namespace {

constexpr int32_t kFlagSprite = 47;

struct Columns {
  int32_t x0, y0, c1, c2, c3, c4;
};

// Splits the field into quarters with whole-number division. For a field 202 wide the columns
// start 0, 50, 101 and 150 pixels from its left edge; c3 is the middle and also centres the
// headings.
Columns PanelColumns() {
  const ScreenBoxRecord& field = hud::Box("UnitsAndInfoFields-UnitDatasField");
  const int32_t w = field.pXK2 - field.pXK1;
  return {field.pXK1, field.pYK1, field.pXK1, field.pXK1 + w / 4, field.pXK1 + w / 2, field.pXK1 + 3 * (w / 4)};
}

void At(int32_t x, int32_t y, const std::string& text) { hud::Write(x, y, text.c_str()); }
void Centred(int32_t x, int32_t y, const std::string& text) { hud::WriteCentred(x, y, text.c_str()); }
std::string Num(int32_t n) { return std::to_string(n); }

// The owner's flag at half size beside the panel's title, made at the first
// frame that shows a thing.
void ShowFlagSprite(int32_t x, int32_t y, int32_t nation) {
  // An existing sprite is left untouched, including its nation. It is deleted when the panel is
  // drawn with a negative PanelItem, and the next thing shown then gets its own flag.
  if (SpriteExists(kFlagSprite)) return;
  const int32_t flag = hud::FlagImage(nation);
  // Nothing is created while the flag image is missing, so a later frame tries again.
  if (flag <= 0 || !ImageExists(flag)) return;
  PlaceSprite(kFlagSprite, static_cast<float>(x), static_cast<float>(y), flag);
  SetSprite(kFlagSprite, 0, 1);
  ScaleSprite(kFlagSprite, 50.0f);
  ShowSprite(kFlagSprite);
}

const char* TypeName(const UnitTypeRecord& t) { return hud::German() ? t.name : t.nameEngl; }

// Guards the three indexes of UnitSlotTable; check it before any access with values that come from
// the panel or a caller.
bool ValidPlace(int32_t province, int32_t side, int32_t slot) {
  return province >= 0 && province < kProvinceCount && side >= 0 && side < kSideCount && slot >= 0 &&
         slot < kSlotCount;
}

int32_t ExtraBoxTop() { return hud::Box("UnitsAndInfoFields-ExtraDataBox").pYK1; }

int32_t DrawCity(const Columns& c) {
  const int32_t city = PanelItem;
  const int32_t province = PanelProvince;
  // The panel's numbers are checked before they index the tables; a bad one draws nothing.
  if (city < 0 || city >= kCityCount || province < 0 || province >= kProvinceCount) return 0;
  const CityRecord& record = CityTable[city];
  const ProvinceRecord& p = ProvinceTable[province];
  Centred(c.c3, c.y0, hud::German() ? record.name : record.nameEngl);
  Centred(c.c3, c.y0 + 12, std::string("( ") + (hud::German() ? p.name : p.nameEngl) + " )");
  At(c.c1, c.y0 + 24, hud::Text("Province:", "Provinz:"));
  At(c.c1, c.y0 + 36, "TER: ");
  if (p.terrain >= 0 && p.terrain < kTerrainTypeCount)
    At(c.c2, c.y0 + 36, hud::German() ? TerrainTypeTable[p.terrain].name : TerrainTypeTable[p.terrain].nameEngl);
  ShowFlagSprite(c.c4, c.y0 + 24, p.control);
  At(c.c1, c.y0 + 48, "WT:  ");
  if (p.weather >= 0 && p.weather < kWeatherCount)
    At(c.c2, c.y0 + 48, hud::German() ? WeatherTable[p.weather].name : WeatherTable[p.weather].nameEngl);
  At(c.c1, c.y0 + 72, hud::Text("City:", "Stadt:"));
  At(c.c1, c.y0 + 84, "VP:  ");
  At(c.c2, c.y0 + 84, Num(record.vp));
  At(c.c1, c.y0 + 108, hud::Text("Buildings:", "Geb\xE4ude:"));
  const int32_t kind = CityBuildingTable[city].kind;
  // The check comes after the city's text, so a city without a valid building still shows its data
  // and only lacks the building name and picture.
  if (kind < 0 || kind >= kBuildingTypeCount) return 0;
  const BuildingTypeRecord& b = BuildingTypeTable[kind];
  At(c.c1, c.y0 + 120, "TYP: ");
  At(c.c2, c.y0 + 120, hud::German() ? b.name : b.nameEngl);
  return b.image;
}

int32_t DrawUnit(const Columns& c) {
  const int32_t window = ShownOrderWindow();
  // In type mode PanelItem is an index into UnitTypeTable; otherwise it is a slot in the panel's
  // province and side. The stack pointer stays null in type mode, and every use of it below has to
  // allow for that.
  const bool typeMode = window == 1001 || window == 1002 || GameState == 6;
  int32_t t = -1;
  const UnitSlot* stack = nullptr;
  if (typeMode) {
    t = PanelItem;
  } else if (ValidPlace(PanelProvince, PanelSide, PanelItem)) {
    stack = &UnitSlotTable[PanelProvince][PanelSide][PanelItem];
    t = stack->unitType;
  }
  // Also catches an invalid place, since t is then still -1.
  if (t < 0 || t >= kUnitTypeCount) return 0;
  const UnitTypeRecord& type = UnitTypeTable[t];
  const int32_t y0 = c.y0;

  Centred(c.c3, y0, TypeName(type));
  Centred(c.c3, y0 + 12, hud::German() ? type.combatTypeDE : type.combatType);
  std::string place = "( ";
  if (stack) place += hud::German() ? ProvinceTable[PanelProvince].name : ProvinceTable[PanelProvince].nameEngl;
  // Slots and types count from 0 but are shown from 1. In type mode there is no province name, so
  // item 4 gives "(  /5 )".
  place += " /" + Num(PanelItem + 1) + " )";
  Centred(c.c3, y0 + 24, place);
  At(c.c1, y0 + 36, hud::Text("Values:", "Daten:"));
  At(c.c1, y0 + 48, "STR: ");
  if (stack) At(c.c2, y0 + 48, Num(stack->numbers));
  // With no stack, the flag is that of the type's nation if it is a major one, else the player's.
  ShowFlagSprite(c.c4, y0 + 36, stack ? stack->nation : (hud::IsMajor(type.nation) ? type.nation : PlayerNation));
  At(c.c1, y0 + 60, "LOD: ");
  At(c.c3, y0 + 60, "ULC: ");
  if (stack) {
    // carriedBy is a slot number and negative when the stack is not carried, so slot 0 is shown as
    // 1 and no carrier as "---".
    At(c.c2, y0 + 60, stack->carriedBy >= 0 ? Num(stack->carriedBy + 1) : std::string("---"));
    At(c.c4, y0 + 60, Num(stack->loadUsed));
  }
  At(c.c1, y0 + 72, hud::Text("Movement:", "Bewegung:"));
  At(c.c3, y0 + 72, "MP:  ");
  At(c.c4, y0 + 72, Num(type.movementPoints));
  At(c.c1, y0 + 84, "SR:  ");
  At(c.c2, y0 + 84, Num(type.strikeRange));
  At(c.c3, y0 + 84, "ZOC: ");
  At(c.c4, y0 + 84, Num(type.ZOC));
  At(c.c1, y0 + 96, "FC: ");
  At(c.c2, y0 + 96, Num(type.fuelusage));
  At(c.c3, y0 + 96, "MT: ");
  At(c.c4, y0 + 96, type.movementTyp);
  At(c.c1, y0 + 108, "TW:  ");
  At(c.c2, y0 + 108, Num(type.tspWeight));
  At(c.c3, y0 + 108, "TC:  ");
  At(c.c4, y0 + 108, Num(type.tspCapacity));
  At(c.c1, y0 + 120, hud::Text("Production:", "Produktion:"));
  At(c.c3, y0 + 120, "PP:  ");
  At(c.c4, y0 + 120, Num(type.CostsPP));
  At(c.c1, y0 + 132, "BT:  ");
  // Turns weeks into months of 28 days, rounded down: 10 weeks give 70 / 28 = 2, and 3 weeks give
  // 0.
  At(c.c2, y0 + 132, Num(type.buildTimeWeeks * 7 / 28));
  At(c.c3, y0 + 132, "MT: ");
  At(c.c4, y0 + 132, FormatMaintenance(type.maintenancePP));
  At(c.c1, y0 + 144, "RC:  ");
  At(c.c2, y0 + 144, type.researchClass);
  At(c.c1, y0 + 156, "RL:  ");
  At(c.c2, y0 + 156, Num(type.researchMonth) + " / " + Num(type.researchLevel));
  // The existing units of the type: of the stack's nation, in type mode of
  // the type's nation, else of the player's.
  const int32_t nation = stack ? stack->nation : (hud::IsMajor(type.nation) ? type.nation : PlayerNation);
  At(c.c3, y0 + 168, "( EU: ");
  // nationCount is indexed by major nation only, so any other nation shows 0.
  At(c.c4, y0 + 168, Num(hud::IsMajor(nation) ? type.nationCount[nation] : 0) + " )");

  const ScreenBoxRecord& extra = hud::Box("UnitsAndInfoFields-ExtraDataBox");
  hud::Paste(48, extra.pXK1, extra.pYK1, false);
  const int32_t e = extra.pYK1;
  struct Pair {
    const char* left;
    int32_t leftValue;
    const char* right;  // null: only the left value
    int32_t rightValue;
  };
  // Six rows of 12 pixels run from e + 24 to e + 84, and the fixed line below starts at e + 96.
  // Another row would need the lines after it moved down.
  const Pair pairs[] = {
      {"SA:  ", type.softAttack, "SD:  ", type.softDefence},
      {"HA:  ", type.hardAttack, "HD:  ", type.hardDefence},
      {"AA:  ", type.airAttack, "AD:  ", type.airDefence},
      {"SC:  ", type.strategicAttack, nullptr, 0},
      {"NA:  ", type.navalAttack, "ND: ", type.navalDefence},
      {"NSA: ", type.navalSubAttack, "NSD: ", type.navalSubDefence},
  };
  At(c.c1, e + 12, hud::Text("Combat values:", "Kampfwerte:"));
  int32_t y = e + 24;
  for (const Pair& p : pairs) {
    At(c.c1, y, p.left);
    At(c.c2, y, Num(p.leftValue));
    if (p.right) {
      At(c.c3, y, p.right);
      At(c.c4, y, Num(p.rightValue));
    }
    y += 12;
  }
  At(c.c1, e + 96, "TAR: ");
  At(c.c2, e + 96, type.targetTyp);
  At(c.c1, e + 108, "DB:  ");
  At(c.c2, e + 108, Num(type.durability));
  At(c.c3, e + 108, "DO: ");
  At(c.c4, e + 108, Num(type.dodge));

  // The load and the carrier are drawn only when no order window is shown.
  if (stack && ShownOrderWindow() == 0) {
    if (stack->loadUsed > 0) DrawLoadedUnitsList(PanelProvince, PanelSide, PanelItem);
    if (stack->carriedBy >= 0 && stack->carriedBy < kSlotCount)
      DrawTransportUnitLine(PanelProvince, PanelSide, PanelItem);
  }
  return type.imageNumber;
}

int32_t DrawProductionRow(const Columns& c) {
  const int32_t r = PanelItem;
  // A row that is out of range or holds no valid unit type draws nothing, which covers the reads
  // of both tables below.
  if (r < 0 || r >= kProductionQueueSize) return 0;
  const ProductionEntry& row = ProductionQueue[r];
  if (row.unitType < 0 || row.unitType >= kUnitTypeCount) return 0;
  const UnitTypeRecord& type = UnitTypeTable[row.unitType];
  Centred(c.c3, c.y0, TypeName(type));
  const char* city = "";
  // An invalid city leaves the name empty, and the rest of the row is still shown.
  if (row.city >= 0 && row.city < kCityCount) city = hud::German() ? CityTable[row.city].name : CityTable[row.city].nameEngl;
  Centred(c.c3, c.y0 + 12, std::string("( ") + city + " /" + Num(r + 1) + " )");
  At(c.c1, c.y0 + 24, hud::Text("Values:", "Werte:"));
  At(c.c1, c.y0 + 36, "STR: ");
  At(c.c2, c.y0 + 36, Num(row.numbers));
  ShowFlagSprite(c.c4, c.y0 + 24, row.nation);
  At(c.c1, c.y0 + 48, "TUR: ");
  At(c.c2, c.y0 + 48, Num(row.weeks * 7 / 28));
  return type.imageNumber;
}

// An unknown unit type gives 0 instead of reading outside the type table.
int32_t StackPicture(const UnitSlot& stack) {
  return stack.unitType >= 0 && stack.unitType < kUnitTypeCount ? UnitTypeTable[stack.unitType].imageNumber : 0;
}

}  // namespace

// Cuts the number to five characters without rounding: 1.5 stays "1.5", while 0.35 held as a float
// prints as 0.34999999404 and becomes "0.349". The static buffer is overwritten by the next call,
// so copy the text if it must last.
const char* FormatMaintenance(float cost) {
  static char text[48];
  std::snprintf(text, sizeof text, "%.12g", static_cast<double>(cost));
  text[5] = '\0';
  return text;
}

int32_t DrawUnitInfoPanel() {
  // A negative item means nothing is shown, and this is where the flag sprite is removed.
  if (PanelItem < 0) {
    if (SpriteExists(kFlagSprite)) DeleteSprite(kFlagSprite);
    return 0;
  }
  const Columns c = PanelColumns();
  if (PanelClass == 4) return DrawCity(c);
  // Classes 0 to 3 share one layout; the class itself makes no difference to DrawUnit.
  if (PanelClass >= 0 && PanelClass <= 3) return DrawUnit(c);
  if (PanelClass == 5) return DrawProductionRow(c);
  return 0;
}

// Lists the stacks carried by the given slot, first as a column under the extra data box and then,
// when the screen's height runs out, as a row running left.
void DrawLoadedUnitsList(int32_t province, int32_t side, int32_t slot) {
  if (!ValidPlace(province, side, slot)) return;
  int32_t x = hud::Box("UnitsAndInfoFields-UnitImageField").pXK1;
  int32_t y = ExtraBoxTop() + 160;
  int32_t n = 0;
  bool overflow = false;
  const int32_t width = ScreenWidth();
  const int32_t height = ScreenHeight();
  for (int32_t i = 0; i < kSlotCount; ++i) {
    if (i == slot) continue;
    const UnitSlot& s = UnitSlotTable[province][side][i];
    // A carried stack stands in the same province and side as its carrier, so scanning this one
    // row of slots finds the whole load.
    if (s.markerObject <= 0 || s.numbers <= 0 || s.carriedBy != slot) continue;
    // The row along the bottom stops at the screen's left edge.
    if (x < 0) break;
    // The caption waits for the first match, so a slot that carries nothing draws nothing.
    if (++n == 1) {
      At(x, y, hud::Text("loaded units:", "geladene Einheiten:"));
      y += 25;
    }
    hud::Paste(StackPicture(s), x, y, false);
    At(x + 5, y + 5, Num(s.numbers));
    if (overflow) {
      // On a screen 1024 wide the row starts at 744 and steps down to 24, which makes seven
      // pictures before x turns negative and the loop ends.
      x -= 120;
    } else {
      y += 80;
      // Once the next picture would pass the bottom, the list turns left
      // along a row 100 pixels above the bottom edge.
      if (y + 80 > height) {
        // The test runs after a picture has been drawn, so it places the next one: with a height
        // of 768, a next y of 700 would reach 780 and the row begins instead.
        overflow = true;
        x = width - 280;
        y = height - 100;
      }
    }
  }
}

// The counterpart of the loaded list: it looks up the one stack that carries this slot and shows
// its picture and numbers.
void DrawTransportUnitLine(int32_t province, int32_t side, int32_t slot) {
  if (!ValidPlace(province, side, slot)) return;
  const int32_t carrier = UnitSlotTable[province][side][slot].carriedBy;
  if (carrier < 0 || carrier >= kSlotCount) return;
  const UnitSlot& c = UnitSlotTable[province][side][carrier];
  // The carrier's slot must still hold a living stack with a marker, else nothing is drawn.
  if (c.markerObject <= 0 || c.numbers <= 0) return;
  const int32_t x = hud::Box("UnitsAndInfoFields-UnitImageField").pXK1;
  const int32_t e = ExtraBoxTop();
  At(x, e + 160, hud::Text("Transport unit:", "Transport-Einheit:"));
  // The picture sits 25 pixels under the caption, the same spacing as in the loaded list.
  hud::Paste(StackPicture(c), x, e + 185, false);
  At(x + 5, e + 190, Num(c.numbers));
}

}  // namespace game::map
