/*
 * Reads the attributes of a scenario-state document one at a time and stores each value in the
 * game's shared tables. The reader is a small state machine: selection attributes (nation, row,
 * link, table, sub-table) only change the shared state, and each later attribute is stored where
 * those selections point. ReadStateAttribute turns the name into a number, handles the selections
 * itself and passes the rest to the reader of the selected table. The order of attributes
 * therefore matters: selections come before the values they apply to, and some keys open or close
 * a record. Values outside their range are reported, and the load goes on. Since the state is one
 * object for the whole file, only one document can be read at a time.
 */
#include "game/data/state_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/commands/text.h"
#include "game/data/field_rule.h"
#include "game/data/loaded_units.h"
#include "game/data/tables.h"
#include "game/data/xml_attribute.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {
namespace {

// A longer table name is cut to this many bytes. The cut name still matches no table, because the
// longest known names have 9 characters.
constexpr size_t kTableNameLimit = 107;
constexpr int kUnitTextSize = 16;  // category and loadedIn: 15 characters

// The values of the unit being read; a key that a unit element leaves out
// keeps the previous unit's value.
struct CollectedUnit {
  // These values are not cleared after a unit is placed. If one unit gives experience 40 and the
  // next omits the key, the second is placed with 40 as well.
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

// Matches the whole name, case included. The length is compared first, so "city2" is not taken for
// "city", memcmp stays inside both texts, and name needs no terminating zero. Unknown names give
// kOther, whose keys are ignored.
StateTable StateTableNamed(const char* name, size_t length) {
  static constexpr struct {
    const char* name;
    StateTable table;
  } kTables[] = {{"paths", StateTable::kPaths},         {"city", StateTable::kCity},
                 {"provinces", StateTable::kProvinces}, {"prodUnits", StateTable::kProdUnits},
                 {"stocks", StateTable::kStocks},       {"research", StateTable::kResearch},
                 {"relation", StateTable::kRelation},   {"status", StateTable::kStatus},
                 {"units", StateTable::kUnits}};
  for (const auto& t : kTables) {
    if (std::char_traits<char>::length(t.name) == length && std::memcmp(name, t.name, length) == 0) return t.table;
  }
  return StateTable::kOther;
}

// Every key the state file's tables know, numbered once per attribute so
// that the tables' readers switch on the number.
enum StateKey : int32_t {
  // The result for a name that is not in the index. The readers treat it like a key of another
  // table and store nothing.
  kUnknownKey,
  // Selection keys: ReadStateAttribute uses these up itself, so they do not reach the table
  // readers.
  kPl, kNo, kProv, kSubNo, kDatas, kSubdatas,
  // The groups show where a key first appears, not where it is valid. "name" also serves cities,
  // "province" also serves cities and production, and "numbers" also serves units; the selected
  // table decides the meaning.
  kName, kNameEngl, kControl, kNationality, kTerrain, kWeather,                 // provinces
  kType, kDistance, kObstacle, kProvince, kControlProv, kWay,                   // paths
  kTyp, kVp, kABuilding, kASize,                                                // cities
  kNumbers, kUnitType, kWeeks,                                                  // production
  kPp, kOil,                                                                    // stocks
  kClass, kClassDe, kLevel, kProgress, kCostsFactor, kModification,             // research
  kStatus, kMember, kTendency,                                                  // relation
  // Each of the three blocks reserves four numbers, one per entry of kMajorKeys. Adding a major
  // means widening the steps here, the loop that fills stateKeys and the range tests in
  // ReadRelation and ReadStatus together, or the blocks overlap.
  kMajor, kMajorWar = kMajor + 4, kMajorAlliance = kMajorWar + 4,               // relation and status, per major key
  kAvailableWeeks = kMajorAlliance + 4, kDamage, kEntranchement, kExperience,   // units
  // kUnittype ("unittype", closes a unit) and kUnitType ("unitType", a production field) differ
  // only in one capital letter and must not be swapped.
  kMoral, kOrder, kSupply, kCategory, kLoadedIn, kTargetProv, kUnittype,
};

// The majors that the relation and status keys name, with their numbers.
struct MajorKey {
  const char* name;
  const char* war;
  const char* alliance;
  int32_t major;
};
// The position in this array gives the key number, while the last member gives the column in the
// tables. "USA" is at position 2 but uses column 3, so the two must not be mixed up.
constexpr MajorKey kMajorKeys[] = {{"Germany", "Germany_War", "Germany_Alliance", 0},
                                   {"Axis-Minor", "Axis-Minor_War", "Axis-Minor_Alliance", 1},
                                   {"USA", "USA_War", "USA_Alliance", 3},
                                   {"SovjetUnion", "SovjetUnion_War", "SovjetUnion_Alliance", 5}};

// Built when the library loads: asked once for every attribute of the file.
const FieldIndex stateKeys = [] {
  // A key needs both a number in StateKey and an entry here; without the entry its name is looked
  // up as kUnknownKey and its value is dropped.
  std::vector<FieldRule> rules = {
      VALTORIA_OWN("pl", kPl), VALTORIA_OWN("no", kNo), VALTORIA_OWN("prov", kProv),
      VALTORIA_OWN("subNo", kSubNo), VALTORIA_OWN("datas", kDatas), VALTORIA_OWN("subdatas", kSubdatas),
      VALTORIA_OWN("name", kName), VALTORIA_OWN("nameEngl", kNameEngl), VALTORIA_OWN("control", kControl),
      VALTORIA_OWN("nationality", kNationality), VALTORIA_OWN("terrain", kTerrain),
      VALTORIA_OWN("weather", kWeather), VALTORIA_OWN("type", kType), VALTORIA_OWN("distance", kDistance),
      VALTORIA_OWN("obstacle", kObstacle), VALTORIA_OWN("province", kProvince),
      VALTORIA_OWN("controlProv", kControlProv), VALTORIA_OWN("way", kWay), VALTORIA_OWN("typ", kTyp),
      VALTORIA_OWN("vp", kVp), VALTORIA_OWN("A-Building", kABuilding), VALTORIA_OWN("A-Size", kASize),
      VALTORIA_OWN("numbers", kNumbers), VALTORIA_OWN("unitType", kUnitType), VALTORIA_OWN("weeks", kWeeks),
      VALTORIA_OWN("pp", kPp), VALTORIA_OWN("oil", kOil), VALTORIA_OWN("Class", kClass),
      VALTORIA_OWN("ClassDe", kClassDe), VALTORIA_OWN("level", kLevel), VALTORIA_OWN("progress", kProgress),
      VALTORIA_OWN("costsFactor", kCostsFactor), VALTORIA_OWN("modification", kModification),
      VALTORIA_OWN("status", kStatus), VALTORIA_OWN("member", kMember), VALTORIA_OWN("tendency", kTendency),
      VALTORIA_OWN("availableWeeks", kAvailableWeeks), VALTORIA_OWN("damage", kDamage),
      VALTORIA_OWN("entranchement", kEntranchement), VALTORIA_OWN("experience", kExperience),
      VALTORIA_OWN("moral", kMoral), VALTORIA_OWN("order", kOrder), VALTORIA_OWN("supply", kSupply),
      VALTORIA_OWN("category", kCategory), VALTORIA_OWN("loadedIn", kLoadedIn),
      VALTORIA_OWN("targetProv", kTargetProv), VALTORIA_OWN("unittype", kUnittype)};
  // Adds three names per major at the same offset in each block: for i = 2, "USA" becomes kMajor +
  // 2, "USA_War" kMajorWar + 2 and "USA_Alliance" kMajorAlliance + 2. kMajorKeys is constexpr, so
  // it is ready while this initializer runs.
  for (int32_t i = 0; i < 4; ++i) {
    rules.push_back(VALTORIA_OWN(kMajorKeys[i].name, kMajor + i));
    rules.push_back(VALTORIA_OWN(kMajorKeys[i].war, kMajorWar + i));
    rules.push_back(VALTORIA_OWN(kMajorKeys[i].alliance, kMajorAlliance + i));
  }
  return FieldIndex(std::move(rules));
}();

// The selections in force between two attributes. Each attribute arrives in a call of its own, so
// everything one has to know about earlier ones is kept here.
struct StateReaderState {
  uint8_t noUnits = 0;
  // The selected nation; -1 means none. Some readers accept -1 as "no holder", others need a real
  // nation.
  int32_t pl = -1;
  // The number from "no" or "prov". Its meaning depends on the table: a province, a city or a
  // research class.
  int32_t row = -1;
  // The current link of a province's paths. A negative value counts as link 0, and kLinkCount or
  // more makes ReadPath ignore the keys.
  int32_t subRow = -1;
  std::string datas;
  StateTable table = StateTable::kOther;       // what datas names
  StateTable subTable = StateTable::kOther;    // what subdatas names
  // The production entry being filled. It moves on only when "weeks" closes an entry, and no
  // selection key resets it, so the entries of all nations share one running count.
  int32_t prodIndex = 0;
  bool selectionReported = false;  // one report per bad selection
  bool queueReported = false;      // one report per load
  CollectedUnit unit;
};
StateReaderState state;

// row is whatever number helps to find the place: the selected row, the rejected selection itself
// or the production entry.
void Report(int32_t row, const char* key, const std::string& text) {
  platform::ReportDataError(CurrentXmlFile(), row, key, text);
}

// Runs whenever the nation, the row or the table changes. It also ends the sub-table, so
// "subdatas" has to come after "no", "prov" or "pl" in the document; given before them, it is
// forgotten and the keys go to the table from "datas".
void ResetSubSelection() {
  state.subRow = -1;
  state.subTable = StateTable::kOther;
  state.selectionReported = false;
}

// A selection (row or nation) outside [low, high], reported once until the
// selection changes.
void ReportSelection(int32_t value, int32_t low, int32_t high, const char* what, const char* key) {
  // An element with a bad row has many attributes, and each of them would fail the same test. Only
  // the first is reported; ResetSubSelection clears the flag at the next selection.
  if (!state.selectionReported) {
    state.selectionReported = true;
    Report(value, key,
           std::string(what) + " " + std::to_string(value) + " outside " + std::to_string(low) + " to " +
               std::to_string(high) + " in table \"" + state.datas + "\"; keys ignored");
  }
}

// A selection (row or nation) inside [low, high], else false and reported.
inline bool Selected(int32_t value, int32_t low, int32_t high, const char* what, const char* key) {
  // Readers call this before they index a table, since the selections are stored unchecked as they
  // come from the file.
  if (value >= low && value <= high) [[likely]] return true;
  ReportSelection(value, low, high, what, key);
  return false;
}

void ReportIndexOutside(const char* key, int32_t value, int32_t low, int32_t high) {
  Report(state.row, key,
         "value " + std::to_string(value) + " outside " + std::to_string(low) + " to " + std::to_string(high) +
             ", not stored");
}

// An index read from the file: stored only when inside [low, high].
[[gnu::always_inline]] inline bool ReadIndex(const char* key, const char* value, uint32_t valueLength, int32_t low, int32_t high, int32_t& field) {
  // A rejected value leaves the field as it was, so the table keeps its earlier content rather
  // than an index that other code would use out of range. The limits are inclusive; callers here
  // pass -1 as the lowest value, for "none".
  int32_t v = IntegerValue(value, valueLength);
  if (v < low || v > high) [[unlikely]] {
    ReportIndexOutside(key, v, low, high);
    return false;
  }
  field = v;
  return true;
}

// The "pl" nation as a holder (-1 none, 0-39), else reported and false.
bool CurrentHolder(const char* key, int32_t& holder) {
  // Checks the selection at the moment of storing, because "pl" accepts any number. With "pl" at
  // -1 the holder becomes -1 and nothing is reported.
  if (state.pl < -1 || state.pl >= kNationCount) {
    Report(state.row, key, "nation " + std::to_string(state.pl) + " outside -1 to 39, not stored");
    return false;
  }
  holder = state.pl;
  return true;
}

// ---- Tables -------------------------------------------------------------------

// A text of length bytes into a fixed field, cut to the field's width minus one.
template <size_t N>
void CopyText(char (&field)[N], const char* text, uint32_t length) {
  // The text need not end in a zero byte. With N = 16, a text of 15 bytes is copied whole and one
  // of 20 is cut to 15, which leaves room for the terminator.
  const size_t n = length < N ? length : N - 1;
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// Each table's reader takes the key's number (StateKey), its name for
// reports, and the value of valueLength bytes.

void ReadProvince(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  // Unknown keys pass this test too, so a bad row is reported at its first attribute, whichever
  // that is.
  if (!Selected(state.row, 0, kProvinceCount - 1, "province", name)) return;
  ProvinceRecord& p = ProvinceTable[state.row];
  switch (key) {
    case kName:
      CopyText(p.name, value, valueLength);
      break;
    case kNameEngl:
      CopyText(p.nameEngl, value, valueLength);
      break;
    case kControl:
      // The key's own value plays no part: the holder is the last "pl".
      CurrentHolder(name, p.control);
      break;
    case kNationality:
      ReadIndex(name, value, valueLength, -1, kNationCount - 1, p.nationality);
      break;
    case kTerrain:
      ReadIndex(name, value, valueLength, -1, kTerrainTypeCount - 1, p.terrain);
      break;
    case kWeather:
      ReadIndex(name, value, valueLength, -1, kWeatherCount - 1, p.weather);
      break;
    default:
      break;
  }
}

int32_t PathType(const char* value, uint32_t valueLength) {
  // Compares length and bytes, so "sea" does not match "sea-land". An unknown text, and the "-1"
  // that replaces an empty value, give -1.
  const auto is = [&](const char* text, uint32_t length) {
    return valueLength == length && std::memcmp(value, text, length) == 0;
  };
  return is("sea", 3) ? kPathSea : is("land", 4) ? kPathLand : is("air", 3) ? kPathAir : is("sea-land", 8) ? kPathSeaLand : -1;
}

// Fills the links of the selected province. "distance" has to come first in a path, since it picks
// the link that "type", "obstacle", "province" and "controlProv" then write to; "way" has to come
// last, since it copies what has been gathered.
void ReadPath(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  if (!Selected(state.row, 0, kProvinceCount - 1, "province", name)) return;
  const int32_t province = state.row;
  // No link has been chosen yet right after "subdatas" or a new row, so the search starts at the
  // first.
  int32_t link = state.subRow < 0 ? 0 : state.subRow;
  if (link >= kLinkCount) return;  // a link past the twelfth: its element is ignored
  PathRecord (&links)[kLinkCount] = PathTable[province];

  switch (key) {
    case kType:
      links[link].type = PathType(value, valueLength);
      break;
    // Links may already be filled by the "way" of provinces read earlier. If links 0 and 1 of this
    // province are such reverse links, the first "distance" skips both and opens link 2. A link
    // counts as in use from a distance of 1 on.
    case kDistance:
      // "distance" opens a link: the first one from the current on that is not in use.
      while (link < kLinkCount && links[link].distance >= 1) ++link;
      if (link >= kLinkCount) {
        Report(province, name, "all 12 links of province " + std::to_string(province) + " in use; path not stored");
        // Parks the selection past the end, so the remaining attributes of this path are ignored
        // instead of overwriting a link in use.
        state.subRow = kLinkCount;
        return;
      }
      state.subRow = link;
      links[link].distance = IntegerValue(value, valueLength);
      break;
    case kObstacle:
      links[link].obstacle = IntegerValue(value, valueLength);
      break;
    case kProvince:
      ReadIndex(name, value, valueLength, -1, kProvinceCount - 1, links[link].province);
      break;
    case kControlProv:
      ReadIndex(name, value, valueLength, -1, kProvinceCount - 1, links[link].controlProv);
      break;
    // The value of "way" is not looked at; its presence closes the path. A neighbour of -1 gets no
    // reverse link.
    case kWay: {
      // The reverse link, in the neighbour's first free link; a connection is given once, from one side.
      const PathRecord& forward = links[link];
      const int32_t neighbour = forward.province;
      if (neighbour >= 0 && neighbour < kProvinceCount) {
        // The reverse link goes wherever the neighbour has room, so the two directions of a
        // connection can have different link numbers. A full neighbour is reported, and the
        // forward link stays stored.
        int32_t free = FirstFreeLink(neighbour);
        if (free < 0) {
          Report(province, name,
                 "all 12 links of province " + std::to_string(neighbour) + " in use; reverse link not stored");
        } else {
          PathRecord& reverse = PathTable[neighbour][free];
          // The reverse link points back to the province being read; the other fields are the same
          // in both directions.
          reverse.province = province;
          reverse.type = forward.type;
          reverse.distance = forward.distance;
          reverse.obstacle = forward.obstacle;
          reverse.controlProv = forward.controlProv;
        }
      }
      // Moves past the closed link even if its distance was 0, so the next path does not reuse it.
      // After the last link this gives kLinkCount, and further keys are ignored.
      state.subRow = link + 1;
      break;
    }
    default:
      break;
  }
}

// Reached only through "subdatas", with the row taken as the city number. Because a new row ends
// the sub-table, each city needs "subdatas" again after its number.
void ReadCity(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  if (!Selected(state.row, 0, kCityCount - 1, "city", name)) return;
  const int32_t city = state.row;
  CityRecord& c = CityTable[city];
  switch (key) {
    case kName:
      CopyText(c.name, value, valueLength);
      break;
    case kNameEngl:
      CopyText(c.nameEngl, value, valueLength);
      break;
    case kTyp:
      CopyText(c.typ, value, valueLength);
      break;
    case kProvince:
      ReadIndex(name, value, valueLength, -1, kProvinceCount - 1, c.province);
      break;
    case kVp:
      c.vp = IntegerValue(value, valueLength);
      break;
    case kControl:
      // A negative value means "held by the selected nation". With "pl" at 3, a value of -1 or an
      // empty one stores 3, while "7" stores 7 whatever "pl" is.
      if (IntegerValue(value, valueLength) < 0)
        CurrentHolder(name, c.control);
      else
        ReadIndex(name, value, valueLength, -1, kNationCount - 1, c.control);
      break;
    case kABuilding:
      // The building is kept in a table of its own under the same city number, not in the city's
      // record.
      ReadIndex(name, value, valueLength, -1, kBuildingTypeCount - 1, CityBuildingTable[city].kind);
      break;
    case kASize:
      CityBuildingTable[city].size = IntegerValue(value, valueLength);
      break;
    default:
      break;
  }
}

// Collects one entry over several attributes at prodIndex. The selected row plays no part; only
// the nation does, and it is read when the entry closes.
void ReadProduction(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  // Tested for every key, because prodIndex stands one past the queue after its last entry has
  // been closed. queueReported, unlike selectionReported, is not cleared by a new selection, so a
  // load gives one report however many entries follow.
  if (state.prodIndex < 0 || state.prodIndex >= kProductionQueueSize) {
    if (!state.queueReported) {
      state.queueReported = true;
      Report(state.prodIndex, name, "more than 1000 production entries; the rest not stored");
    }
    return;
  }
  ProductionEntry& entry = ProductionQueue[state.prodIndex];
  switch (key) {
    case kNumbers:
      entry.numbers = IntegerValue(value, valueLength);
      break;
    case kUnitType:
      ReadIndex(name, value, valueLength, -1, kUnitTypeCount - 1, entry.unitType);
      break;
    case kProvince:
      ReadIndex(name, value, valueLength, -1, kProvinceCount - 1, entry.city);
      break;
    case kWeeks:
      // "weeks" closes an entry.
      entry.weeks = IntegerValue(value, valueLength);
      if (state.pl >= 0 && state.pl < kNationCount) {
        entry.nation = state.pl;
      } else {
        Report(state.prodIndex, name, "production of nation " + std::to_string(state.pl) + " outside 0 to 39; freed");
        // Takes back what the earlier keys of this entry have stored, as without a nation it
        // belongs to nobody.
        entry = {-1, -1, 0, -1, 0};
      }
      // Advances for a freed entry too. If entry 4 is freed, the next one is stored at 5 and 4
      // stays empty between them.
      ++state.prodIndex;
      break;
    default:
      break;
  }
}

// Stocks belong to the nation alone, so a row selected earlier has no effect.
void ReadStock(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  if (!Selected(state.pl, 0, 10, "nation", name)) return;
  if (key == kPp) StockTable[state.pl].pp = IntegerValue(value, valueLength);
  if (key == kOil) StockTable[state.pl].oil = IntegerValue(value, valueLength);
}

// Needs two selections, the nation and the research class. Both share one report flag, and a bad
// nation returns before the class is tested, so at most one of them is reported per selection.
void ReadResearch(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  if (!Selected(state.pl, 0, kMajorCount - 1, "nation", name)) return;
  if (!Selected(state.row, 0, kResearchClassCount - 1, "research class", name)) return;
  ResearchClassRecord& rc = ResearchClassTable[state.pl][state.row];
  switch (key) {
    case kClass:
      CopyText(rc.Class, value, valueLength);
      break;
    case kClassDe:
      CopyText(rc.ClassDe, value, valueLength);
      break;
    case kLevel:
      rc.level = IntegerValue(value, valueLength);
      break;
    case kProgress:
      rc.progress = IntegerValue(value, valueLength);
      break;
    case kCostsFactor:
      rc.costsFactor = IntegerValue(value, valueLength);
      break;
    case kModification:
      rc.modification = IntegerValue(value, valueLength);
      break;
    default:
      break;
  }
}

// Covers two tables: the nation's own values go to SideTable, the war and alliance values towards
// each major to NationTable.
void ReadRelation(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  if (!Selected(state.pl, 0, kNationCount - 1, "nation", name)) return;
  SideRecord& side = SideTable[state.pl];
  if (key == kStatus) {
    // The only value of the state file read as a float.
    side.status = FloatValue(value, valueLength);
  } else if (key == kMember) {
    side.member = IntegerValue(value, valueLength);
  } else if (key == kTendency) {
    side.tendency = IntegerValue(value, valueLength);
  } else if (key >= kMajorWar && key < kMajorWar + 4) {
    // Goes from key number to array position to table column: "USA_War" is kMajorWar + 2, entry 2
    // names major 3, and so warAlliance[3].War is written.
    NationTable[state.pl].warAlliance[kMajorKeys[key - kMajorWar].major].War = IntegerValue(value, valueLength);
  } else if (key >= kMajorAlliance && key < kMajorAlliance + 4) {
    NationTable[state.pl].warAlliance[kMajorKeys[key - kMajorAlliance].major].Alliance =
        IntegerValue(value, valueLength);
  }
}

void ReadStatus(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  // The relation table has rows for the ten majors only.
  if (!Selected(state.pl, 0, kMajorCount - 1, "nation", name)) return;
  // The plain major names are used here, without suffix. With "pl" at 2, "SovjetUnion" is position
  // 3 and writes column 5 of row 2.
  if (key >= kMajor && key < kMajor + 4)
    RelationTable[state.pl][kMajorKeys[key - kMajor].major] = IntegerValue(value, valueLength);
}

// Only gathers values until "unittype" arrives; that key has to be last, because the unit is
// placed with what has been collected by then. Nation and row are tested only at that point.
void ReadUnit(int32_t key, const char* name, const char* value, uint32_t valueLength) {
  CollectedUnit& u = state.unit;
  switch (key) {
    case kAvailableWeeks:
      u.availableWeeks = IntegerValue(value, valueLength);
      break;
    case kDamage:
      u.damage = IntegerValue(value, valueLength);
      break;
    case kEntranchement:
      u.entranchement = IntegerValue(value, valueLength);
      break;
    case kExperience:
      u.experience = IntegerValue(value, valueLength);
      break;
    case kMoral:
      u.moral = IntegerValue(value, valueLength);
      break;
    case kNumbers:
      u.numbers = IntegerValue(value, valueLength);
      break;
    case kOrder:
      u.order = IntegerValue(value, valueLength);
      break;
    case kSupply:
      u.supply = IntegerValue(value, valueLength);
      break;
    case kCategory:
      CopyText(u.category, value, valueLength);
      break;
    case kLoadedIn:
      CopyText(u.loadedIn, value, valueLength);
      break;
    case kTargetProv: {
      int32_t target = IntegerValue(value, valueLength);
      if (target < -1 || target >= kProvinceCount) {
        Report(state.row, name, "target province " + std::to_string(target) + " outside -1 to 159; taken as -1");
        // Stores -1 instead of leaving the field alone as ReadIndex does: the field still holds
        // the previous unit's target, which this unit would otherwise inherit.
        target = -1;
      }
      u.targetProv = target;
      break;
    }
    case kUnittype:
      // "unittype" closes a unit.
      if (state.noUnits) return;
      if (!Selected(state.row, 0, kProvinceCount - 1, "province", name)) return;
      if (!Selected(state.pl, 0, kNationCount - 1, "nation", name)) return;
      AddLoadedUnit(u.category, IntegerValue(value, valueLength), state.pl, u.numbers, u.loadedIn, state.row,
                    u.experience, u.availableWeeks, u.moral, u.supply, u.order, u.entranchement, u.damage,
                    u.targetProv, 0);
      break;
    default:
      break;
  }
}

}  // namespace

// The selected table is not reset, so a document has to give "datas" before its first values;
// otherwise they go to the table the last load ended with. Clearing both report flags lets a new
// load report the same faults again.
void BeginScenarioState(uint8_t noUnits) {
  state.noUnits = noUnits;
  state.pl = -1;
  state.row = -1;
  state.prodIndex = 0;
  state.selectionReported = false;
  state.queueReported = false;
}

int32_t LoadScenarioState(const char* file, uint8_t noUnits) {
  // The state and the mode have to be set before the parse, since the attributes are handled while
  // ParseXmlFile runs.
  BeginScenarioState(noUnits);
  XmlMode = kXmlModeState;
  return ParseXmlFile(file);
}

// The entry for zero-terminated texts: it measures both and passes them on. The value may be
// changed by the call, as an empty one is overwritten.
void DispatchStateAttribute(const char* name, char* value) {
  ReadStateAttribute(name, static_cast<uint32_t>(std::strlen(name)), value, static_cast<uint32_t>(std::strlen(value)));
}

// The order of the steps matters: selections first, then the replacement of empty values, then the
// table names, and last the readers. A sub-table takes precedence over the table from "datas".
void ReadStateAttribute(const char* name, uint32_t nameLength, char* value, uint32_t valueLength) {
  const int32_t key = stateKeys.FindNumber(name, nameLength, kUnknownKey);
  switch (key) {
    case kPl:
      // Resets even if the same nation is given again, so repeating "pl" also ends a sub-table and
      // restarts the links.
      state.pl = IntegerValue(value, valueLength);
      ResetSubSelection();
      return;
    case kNo:
    case kProv:
      state.row = IntegerValue(value, valueLength);
      ResetSubSelection();
      return;
    case kSubNo:
      state.subRow = IntegerValue(value, valueLength);
      return;
    default:
      break;
  }
  // An empty value is read as "-1", which the index fields take as "none". The buffer needs 3
  // bytes for it with the terminator. The selection keys above have already returned, so they see
  // the empty value itself, while a text field such as a name receives the characters "-1".
  if (valueLength == 0) {
    std::strcpy(value, "-1");
    valueLength = 2;
  }
  if (key == kDatas) {
    // The cut copy is kept because the reports name the table; the comparison is made once here
    // and not for each attribute.
    state.datas.assign(value, std::min(static_cast<size_t>(valueLength), kTableNameLimit));
    state.table = StateTableNamed(state.datas.data(), state.datas.size());
    ResetSubSelection();
    return;
  }
  if (key == kSubdatas) {
    const StateTable subTable = StateTableNamed(value, valueLength);
    // Restarts the links at the first one. Has to come before subTable is set, since the reset
    // clears it.
    if (subTable == StateTable::kPaths) ResetSubSelection();
    state.subTable = subTable;
    return;
  }
  if (state.subTable == StateTable::kPaths) {
    ReadPath(key, name, value, valueLength);
    return;
  }
  if (state.subTable == StateTable::kCity) {
    ReadCity(key, name, value, valueLength);
    return;
  }
  // "paths" and "city" are known names but work only as sub-tables. Given in "datas", they end in
  // the default branch and their keys are ignored, like those of an unknown table.
  switch (state.table) {
    case StateTable::kProvinces:
      ReadProvince(key, name, value, valueLength);
      break;
    case StateTable::kProdUnits:
      ReadProduction(key, name, value, valueLength);
      break;
    case StateTable::kStocks:
      ReadStock(key, name, value, valueLength);
      break;
    case StateTable::kResearch:
      ReadResearch(key, name, value, valueLength);
      break;
    case StateTable::kRelation:
      ReadRelation(key, name, value, valueLength);
      break;
    case StateTable::kStatus:
      ReadStatus(key, name, value, valueLength);
      break;
    case StateTable::kUnits:
      ReadUnit(key, name, value, valueLength);
      break;
    default:
      break;
  }
}

}  // namespace game::data
