#include "game/data/menu_layout.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "game/data/field_rule.h"
#include "engine/commands/text.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"

namespace game::data {
namespace {

constexpr int kBoxNameLimit = 107;

struct MenuReaderState {
  int32_t pl = -1;
  int32_t no = -1;
  int32_t subNo = -1;
  char boxName[kBoxNameLimit + 1] = {};
  int32_t boxRow = -1;  // ScreenBoxTable row of boxName
};
MenuReaderState menu;

const FieldIndex& BoxFields() {
  using R = ScreenBoxRecord;
  using K = FieldKind;
  static const FieldIndex index({
      VALTORIA_FIELD(R, K::Text, imageFilePath),
      VALTORIA_FIELD(R, K::Int, pXK1),
      VALTORIA_FIELD(R, K::Int, pYK1),
      VALTORIA_FIELD(R, K::Int, pXK2),
      VALTORIA_FIELD(R, K::Int, pYK2),
      // The map screen divides the picture by its tile counts.
      VALTORIA_FIELD(R, K::Divisor, noTileImagesXK),
      VALTORIA_FIELD(R, K::Divisor, noTileImagesYK),
      VALTORIA_FIELD(R, K::Int, posTileImagesXK),
      VALTORIA_FIELD(R, K::Int, posTileImagesYK),
      VALTORIA_FIELD(R, K::Int, tilePartXK1),
      VALTORIA_FIELD(R, K::Int, tilePartXK2),
      VALTORIA_FIELD(R, K::Int, tilePartYK1),
      VALTORIA_FIELD(R, K::Int, tilePartYK2),
  });
  return index;
}

}  // namespace

int32_t ScreenBoxRow(const char* name) {
  if (!name) return -1;
  // The HUD asks for its boxes by name many times a frame.
  static const std::unordered_map<std::string_view, int32_t> rows = [] {
    std::unordered_map<std::string_view, int32_t> map;
    for (int32_t row = 0; row < kScreenBoxCount; ++row) map.emplace(kScreenBoxNames[row], row);  // the first keeps it
    return map;
  }();
  const auto found = rows.find(name);
  return found == rows.end() ? -1 : found->second;
}

void DispatchMenuAttribute(const char* name, char* value) {
  if (std::strcmp(name, "pl") == 0) {
    menu.pl = StringToFloat(value);
    menu.subNo = -1;
    return;
  }
  if (std::strcmp(name, "no") == 0) {
    menu.no = StringToFloat(value);
    menu.subNo = -1;
    return;
  }
  if (std::strcmp(name, "subNo") == 0) {
    menu.subNo = StringToFloat(value);
    return;
  }
  if (value[0] == '\0') std::strcpy(value, "-1");
  if (std::strcmp(name, "name") == 0) {
    CopyField(menu.boxName, value);
    menu.boxRow = ScreenBoxRow(menu.boxName);
    menu.subNo = -1;
    return;
  }
  // Keys of a box that is none of the named boxes, or before the first name, are ignored.
  if (menu.boxRow < 0) return;
  if (const FieldRule* rule = BoxFields().Find(name))
    ApplyField(*rule, &ScreenBoxTable[menu.boxRow], value, menu.boxRow);
}

int32_t LoadMenuLayout() {
  menu.pl = -1;
  menu.no = -1;
  return ParseXmlFile(kMenuLayoutFile);
}

}  // namespace game::data
