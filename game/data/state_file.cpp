#include "game/data/state_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/commands/text.h"
#include "game/data/field_rule.h"
#include "game/data/loaded_units.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {
namespace {

constexpr size_t kTableNameLimit = 107;
constexpr int kUnitTextSize = 16;  // category and loadedIn: 15 characters

// The values of the unit being read; a key that a unit element leaves out
// keeps the previous unit's value.
struct CollectedUnit {
  int32_t availableWeeks = 0;
  int32_t damage = 0;
  int32_t entranchement = 0;
  int32_t experience = 0;
  int32_t moral = 0;
  int32_t numbers = 0;
  int32_t order = 0;
  int32_t supply = 0;
  int32_t targetProv = 0;
  char category[kUnitTextSize] = "";
  char loadedIn[kUnitTextSize] = "";
};

// The tables "datas" and "subdatas" can select, so that each attribute after
// them does not compare the names again.
enum class StateTable : uint8_t { kOther, kPaths, kCity, kProvinces, kProdUnits, kStocks, kResearch, kRelation,
                                  kStatus, kUnits };

StateTable StateTableNamed(const std::string& name) {
  static const struct {
    const char* name;
    StateTable table;
  } kTables[] = {{"paths", StateTable::kPaths},         {"city", StateTable::kCity},
                 {"provinces", StateTable::kProvinces}, {"prodUnits", StateTable::kProdUnits},
                 {"stocks", StateTable::kStocks},       {"research", StateTable::kResearch},
                 {"relation", StateTable::kRelation},   {"status", StateTable::kStatus},
                 {"units", StateTable::kUnits}};
  for (const auto& t : kTables) {
    if (name == t.name) return t.table;
  }
  return StateTable::kOther;
}

struct StateReaderState {
  uint8_t noUnits = 0;
  int32_t pl = -1;
  int32_t row = -1;
  int32_t subRow = -1;
  std::string datas;
  StateTable table = StateTable::kOther;       // what datas names
  StateTable subTable = StateTable::kOther;    // what subdatas names
  int32_t prodIndex = 0;
  bool selectionReported = false;  // one report per bad selection
  bool queueReported = false;      // one report per load
  CollectedUnit unit;
};
StateReaderState state;

void Report(int32_t row, const char* key, const std::string& text) {
  platform::ReportDataError(CurrentXmlFile(), row, key, text);
}

void ResetSubSelection() {
  state.subRow = -1;
  state.subTable = StateTable::kOther;
  state.selectionReported = false;
}

// A selection (row or nation) inside [low, high], else false; reported once
// until the selection changes.
bool Selected(int32_t value, int32_t low, int32_t high, const char* what, const char* key) {
  if (value >= low && value <= high) return true;
  if (!state.selectionReported) {
    state.selectionReported = true;
    Report(value, key,
           std::string(what) + " " + std::to_string(value) + " outside " + std::to_string(low) + " to " +
               std::to_string(high) + " in table \"" + state.datas + "\"; keys ignored");
  }
  return false;
}

// An index read from the file: stored only when inside [low, high].
bool ReadIndex(const char* key, const char* value, int32_t low, int32_t high, int32_t& field) {
  int32_t v = StringToFloat(value);
  if (v < low || v > high) {
    Report(state.row, key,
           "value " + std::to_string(v) + " outside " + std::to_string(low) + " to " + std::to_string(high) +
               ", not stored");
    return false;
  }
  field = v;
  return true;
}

// The "pl" nation as a holder (-1 none, 0-39), else reported and false.
bool CurrentHolder(const char* key, int32_t& holder) {
  if (state.pl < -1 || state.pl >= kNationCount) {
    Report(state.row, key, "nation " + std::to_string(state.pl) + " outside -1 to 39, not stored");
    return false;
  }
  holder = state.pl;
  return true;
}

// ---- Tables -------------------------------------------------------------------

void ReadProvince(const char* name, const char* value) {
  if (!Selected(state.row, 0, kProvinceCount - 1, "province", name)) return;
  ProvinceRecord& p = ProvinceTable[state.row];
  if (IsKey(name, "name")) {
    CopyField(p.name, value);
  } else if (IsKey(name, "nameEngl")) {
    CopyField(p.nameEngl, value);
  } else if (IsKey(name, "control")) {
    // The key's own value plays no part: the holder is the last "pl".
    CurrentHolder(name, p.control);
  } else if (IsKey(name, "nationality")) {
    ReadIndex(name, value, -1, kNationCount - 1, p.nationality);
  } else if (IsKey(name, "terrain")) {
    ReadIndex(name, value, -1, kTerrainTypeCount - 1, p.terrain);
  } else if (IsKey(name, "weather")) {
    ReadIndex(name, value, -1, kWeatherCount - 1, p.weather);
  }
}

void ReadPath(const char* name, const char* value) {
  if (!Selected(state.row, 0, kProvinceCount - 1, "province", name)) return;
  const int32_t province = state.row;
  int32_t link = state.subRow < 0 ? 0 : state.subRow;
  if (link >= kLinkCount) return;  // a link past the twelfth: its element is ignored
  PathRecord (&links)[kLinkCount] = PathTable[province];

  if (IsKey(name, "type")) {
    links[link].type = IsKey(value, "sea") ? kPathSea
                       : IsKey(value, "land") ? kPathLand
                       : IsKey(value, "air") ? kPathAir
                       : IsKey(value, "sea-land") ? kPathSeaLand
                                               : -1;
  } else if (IsKey(name, "distance")) {
    // "distance" opens a link: the first one from the current on that is not in use.
    while (link < kLinkCount && links[link].distance >= 1) ++link;
    if (link >= kLinkCount) {
      Report(province, name, "all 12 links of province " + std::to_string(province) + " in use; path not stored");
      state.subRow = kLinkCount;
      return;
    }
    state.subRow = link;
    links[link].distance = StringToFloat(value);
  } else if (IsKey(name, "obstacle")) {
    links[link].obstacle = StringToFloat(value);
  } else if (IsKey(name, "province")) {
    ReadIndex(name, value, -1, kProvinceCount - 1, links[link].province);
  } else if (IsKey(name, "controlProv")) {
    ReadIndex(name, value, -1, kProvinceCount - 1, links[link].controlProv);
  } else if (IsKey(name, "way")) {
    // The reverse link, in the neighbour's first free link; a connection is given once, from one side.
    const PathRecord& forward = links[link];
    const int32_t neighbour = forward.province;
    if (neighbour >= 0 && neighbour < kProvinceCount) {
      int32_t free = FirstFreeLink(neighbour);
      if (free < 0) {
        Report(province, name,
               "all 12 links of province " + std::to_string(neighbour) + " in use; reverse link not stored");
      } else {
        PathRecord& reverse = PathTable[neighbour][free];
        reverse.province = province;
        reverse.type = forward.type;
        reverse.distance = forward.distance;
        reverse.obstacle = forward.obstacle;
        reverse.controlProv = forward.controlProv;
      }
    }
    state.subRow = link + 1;
  }
}

void ReadCity(const char* name, const char* value) {
  if (!Selected(state.row, 0, kCityCount - 1, "city", name)) return;
  const int32_t city = state.row;
  CityRecord& c = CityTable[city];
  if (IsKey(name, "name")) {
    CopyField(c.name, value);
  } else if (IsKey(name, "nameEngl")) {
    CopyField(c.nameEngl, value);
  } else if (IsKey(name, "typ")) {
    CopyField(c.typ, value);
  } else if (IsKey(name, "province")) {
    ReadIndex(name, value, -1, kProvinceCount - 1, c.province);
  } else if (IsKey(name, "vp")) {
    c.vp = StringToFloat(value);
  } else if (IsKey(name, "control")) {
    if (StringToFloat(value) < 0)
      CurrentHolder(name, c.control);
    else
      ReadIndex(name, value, -1, kNationCount - 1, c.control);
  } else if (IsKey(name, "A-Building")) {
    ReadIndex(name, value, -1, kBuildingTypeCount - 1, CityBuildingTable[city].kind);
  } else if (IsKey(name, "A-Size")) {
    CityBuildingTable[city].size = StringToFloat(value);
  }
}

void ReadProduction(const char* name, const char* value) {
  if (state.prodIndex < 0 || state.prodIndex >= kProductionQueueSize) {
    if (!state.queueReported) {
      state.queueReported = true;
      Report(state.prodIndex, name, "more than 1000 production entries; the rest not stored");
    }
    return;
  }
  ProductionEntry& entry = ProductionQueue[state.prodIndex];
  if (IsKey(name, "numbers")) {
    entry.numbers = StringToFloat(value);
  } else if (IsKey(name, "unitType")) {
    ReadIndex(name, value, -1, kUnitTypeCount - 1, entry.unitType);
  } else if (IsKey(name, "province")) {
    ReadIndex(name, value, -1, kProvinceCount - 1, entry.city);
  } else if (IsKey(name, "weeks")) {
    // "weeks" closes an entry.
    entry.weeks = StringToFloat(value);
    if (state.pl >= 0 && state.pl < kNationCount) {
      entry.nation = state.pl;
    } else {
      Report(state.prodIndex, name, "production of nation " + std::to_string(state.pl) + " outside 0 to 39; freed");
      entry = {-1, -1, 0, -1, 0};
    }
    ++state.prodIndex;
  }
}

void ReadStock(const char* name, const char* value) {
  if (!Selected(state.pl, 0, 10, "nation", name)) return;
  if (IsKey(name, "pp")) StockTable[state.pl].pp = StringToFloat(value);
  if (IsKey(name, "oil")) StockTable[state.pl].oil = StringToFloat(value);
}

void ReadResearch(const char* name, const char* value) {
  if (!Selected(state.pl, 0, kMajorCount - 1, "nation", name)) return;
  if (!Selected(state.row, 0, kResearchClassCount - 1, "research class", name)) return;
  ResearchClassRecord& rc = ResearchClassTable[state.pl][state.row];
  if (IsKey(name, "Class")) {
    CopyField(rc.Class, value);
  } else if (IsKey(name, "ClassDe")) {
    CopyField(rc.ClassDe, value);
  } else if (IsKey(name, "level")) {
    rc.level = StringToFloat(value);
  } else if (IsKey(name, "progress")) {
    rc.progress = StringToFloat(value);
  } else if (IsKey(name, "costsFactor")) {
    rc.costsFactor = StringToFloat(value);
  } else if (IsKey(name, "modification")) {
    rc.modification = StringToFloat(value);
  }
}

// The majors that the relation and status keys name, with their numbers.
struct MajorKey {
  const char* name;
  int32_t major;
};
constexpr MajorKey kMajorKeys[] = {{"Germany", 0}, {"Axis-Minor", 1}, {"USA", 3}, {"SovjetUnion", 5}};

void ReadRelation(const char* name, const char* value) {
  if (!Selected(state.pl, 0, kNationCount - 1, "nation", name)) return;
  SideRecord& side = SideTable[state.pl];
  if (IsKey(name, "status")) {
    side.status = StringToFloatValue(value);
  } else if (IsKey(name, "member")) {
    side.member = StringToFloat(value);
  } else if (IsKey(name, "tendency")) {
    side.tendency = StringToFloat(value);
  } else {
    for (const MajorKey& key : kMajorKeys) {
      size_t n = std::strlen(key.name);
      if (std::strncmp(name, key.name, n) != 0) continue;
      WarAlliance& pair = NationTable[state.pl].warAlliance[key.major];
      if (IsKey(name + n, "_War")) pair.War = StringToFloat(value);
      if (IsKey(name + n, "_Alliance")) pair.Alliance = StringToFloat(value);
    }
  }
}

void ReadStatus(const char* name, const char* value) {
  // The relation table has rows for the ten majors only.
  if (!Selected(state.pl, 0, kMajorCount - 1, "nation", name)) return;
  for (const MajorKey& key : kMajorKeys)
    if (IsKey(name, key.name)) RelationTable[state.pl][key.major] = StringToFloat(value);
}

void ReadUnit(const char* name, const char* value) {
  CollectedUnit& u = state.unit;
  if (IsKey(name, "availableWeeks")) {
    u.availableWeeks = StringToFloat(value);
  } else if (IsKey(name, "damage")) {
    u.damage = StringToFloat(value);
  } else if (IsKey(name, "entranchement")) {
    u.entranchement = StringToFloat(value);
  } else if (IsKey(name, "experience")) {
    u.experience = StringToFloat(value);
  } else if (IsKey(name, "moral")) {
    u.moral = StringToFloat(value);
  } else if (IsKey(name, "numbers")) {
    u.numbers = StringToFloat(value);
  } else if (IsKey(name, "order")) {
    u.order = StringToFloat(value);
  } else if (IsKey(name, "supply")) {
    u.supply = StringToFloat(value);
  } else if (IsKey(name, "category")) {
    CopyField(u.category, value);
  } else if (IsKey(name, "loadedIn")) {
    CopyField(u.loadedIn, value);
  } else if (IsKey(name, "targetProv")) {
    int32_t target = StringToFloat(value);
    if (target < -1 || target >= kProvinceCount) {
      Report(state.row, name, "target province " + std::to_string(target) + " outside -1 to 159; taken as -1");
      target = -1;
    }
    u.targetProv = target;
  } else if (IsKey(name, "unittype")) {
    // "unittype" closes a unit.
    if (state.noUnits) return;
    if (!Selected(state.row, 0, kProvinceCount - 1, "province", name)) return;
    if (!Selected(state.pl, 0, kNationCount - 1, "nation", name)) return;
    AddLoadedUnit(u.category, StringToFloat(value), state.pl, u.numbers, u.loadedIn, state.row, u.experience,
                  u.availableWeeks, u.moral, u.supply, u.order, u.entranchement, u.damage, u.targetProv, 0);
  }
}

}  // namespace

void BeginScenarioState(uint8_t noUnits) {
  state.noUnits = noUnits;
  state.pl = -1;
  state.row = -1;
  state.prodIndex = 0;
  state.selectionReported = false;
  state.queueReported = false;
}

int32_t LoadScenarioState(const char* file, uint8_t noUnits) {
  BeginScenarioState(noUnits);
  XmlMode = kXmlModeState;
  return ParseXmlFile(file);
}

void DispatchStateAttribute(const char* name, char* value) {
  if (IsKey(name, "pl")) {
    state.pl = StringToFloat(value);
    ResetSubSelection();
    return;
  }
  if (IsKey(name, "no") || IsKey(name, "prov")) {
    state.row = StringToFloat(value);
    ResetSubSelection();
    return;
  }
  if (IsKey(name, "subNo")) {
    state.subRow = StringToFloat(value);
    return;
  }
  if (value[0] == '\0') std::strcpy(value, "-1");
  if (IsKey(name, "datas")) {
    state.datas.assign(value, std::min(std::strlen(value), kTableNameLimit));
    state.table = StateTableNamed(state.datas);
    ResetSubSelection();
    return;
  }
  if (IsKey(name, "subdatas")) {
    if (IsKey(value, "paths")) ResetSubSelection();
    state.subTable = StateTableNamed(value);
    return;
  }
  if (state.subTable == StateTable::kPaths) {
    ReadPath(name, value);
    return;
  }
  if (state.subTable == StateTable::kCity) {
    ReadCity(name, value);
    return;
  }
  switch (state.table) {
    case StateTable::kProvinces:
      ReadProvince(name, value);
      break;
    case StateTable::kProdUnits:
      ReadProduction(name, value);
      break;
    case StateTable::kStocks:
      ReadStock(name, value);
      break;
    case StateTable::kResearch:
      ReadResearch(name, value);
      break;
    case StateTable::kRelation:
      ReadRelation(name, value);
      break;
    case StateTable::kStatus:
      ReadStatus(name, value);
      break;
    case StateTable::kUnits:
      ReadUnit(name, value);
      break;
    default:
      break;
  }
}

}  // namespace game::data
