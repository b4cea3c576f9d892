/*
 * Loads a text map by parsing it completely into a list of objects, then replaying those objects
 * as the attribute calls that the XML map reader understands. ReadMapText fetches the bytes,
 * ReadMapTextBuffer parses them and starts the reader, and MapTextLoader sends the keys. The
 * loader goes through the objects twice: first to collect the pieces that belong to a province or
 * city, then to send provinces, cities, links and way points in file order. That order matters,
 * because cities get their numbers from it and closing keys use what was sent before them. Some
 * values are written straight into the tables, after the reader has handled the object concerned
 * or within its keys.
 */
#include "game/data/map_text.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/commands/text.h"
#include "game/data/binary_io.h"
#include "game/data/map_file.h"
#include "game/data/running_game.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::data {
namespace {

// The fixed part of an object: id, name length, kind, seven floats, pair count.
constexpr size_t kObjectHeaderBytes = 4 + 4 + 4 + 7 * 4 + 4;

// One parsed object, with its position still in file coordinates. The height and the other three
// orientation values are not kept. Pairs stay in file order, duplicates included.
struct TextObject {
  float x = 0.0f, z = 0.0f;
  float axis = 0.0f;
  std::vector<std::pair<std::string, std::string>> pairs;

  // The last value of a key; null when the object has none.
  const std::string* Find(const std::string& key) const {
    // Searched from the back so that a repeated key yields its last value. The returned pointer is
    // into pairs and lasts only while that list is unchanged.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
      if (it->first == key) return &it->second;
    return nullptr;
  }
  bool IsClass(const char* kind) const {
    const std::string* cls = Find("class");
    return cls && *cls == kind;
  }
};

// Where and why parsing stopped. object counts from 0 and is also 0 for a fault met before the
// first object.
struct Fault {
  int object = 0;
  std::string text;
};

bool ReadText(ByteReader& in, std::string& text) {
  char field[kXmlTextLimit + 1];
  if (!in.Text(field)) return false;
  text = field;
  return true;
}

// Reads the whole structure before anything is stored: every count is
// checked against what the file can still hold.
bool ParseObjects(ByteReader& in, std::vector<TextObject>& objects, Fault& fault) {
  int32_t leading = 0;
  // A text takes at least one byte, so a count above the bytes left cannot be true and is refused
  // before the loop starts.
  if (!in.Long(leading) || leading < 0 || static_cast<size_t>(leading) > in.Remaining()) {
    fault = {0, "count of leading texts " + std::to_string(leading) + " does not fit the file"};
    return false;
  }
  std::string text;
  for (int32_t i = 0; i < leading; ++i) {
    if (!ReadText(in, text)) {
      fault = {0, "leading text " + std::to_string(i) + " past the end of the file"};
      return false;
    }
  }
  int32_t count = 0;
  // An object needs at least its 44 header bytes, so with 440 bytes left a count of 11 is refused.
  // Dividing the remaining size avoids a product that could overflow, and the test has to precede
  // resize, or a damaged count would ask for a huge allocation.
  if (!in.Long(count) || count < 0 || static_cast<size_t>(count) > in.Remaining() / kObjectHeaderBytes) {
    fault = {0, "object count " + std::to_string(count) + " does not fit the file"};
    return false;
  }
  objects.resize(static_cast<size_t>(count));
  for (int32_t n = 0; n < count; ++n) {
    TextObject& object = objects[static_cast<size_t>(n)];
    int32_t id = 0, nameLength = 0, kind = 0, pairs = 0;
    float y = 0.0f, unused = 0.0f;
    in.Long(id);
    in.Long(nameLength);
    // ok() is asked once for both reads above; the length must also be checked before Skip moves
    // over the name.
    if (!in.ok() || nameLength < 0 || static_cast<size_t>(nameLength) > in.Remaining()) {
      fault = {n, "object name of " + std::to_string(nameLength) + " bytes does not fit the file"};
      return false;
    }
    in.Skip(static_cast<size_t>(nameLength));
    in.Long(kind);
    in.Float(object.x);
    in.Float(y);
    in.Float(object.z);
    in.Float(object.axis);
    for (int i = 0; i < 3; ++i) in.Float(unused);
    in.Long(pairs);
    if (!in.ok()) {
      fault = {n, "object " + std::to_string(n) + " ends past the end of the file"};
      return false;
    }
    // Checked before the resize below, so the list is at most kMapTextMaxPairs long.
    if (pairs < 0 || pairs > kMapTextMaxPairs) {
      fault = {n, "object " + std::to_string(n) + " has " + std::to_string(pairs) + " key and value pairs (0 to " +
                      std::to_string(kMapTextMaxPairs) + ")"};
      return false;
    }
    object.pairs.resize(static_cast<size_t>(pairs));
    for (auto& [key, value] : object.pairs) {
      if (!ReadText(in, key) || !ReadText(in, value)) {
        fault = {n, "key and value texts of object " + std::to_string(n) + " past the end of the file"};
        return false;
      }
    }
  }
  return true;
}

// Positions were read as floats but the map reader takes text. Nine significant digits are enough
// to bring a float back unchanged: 0.1f is written as 0.100000001.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Guards the indexing of the province tables and of the loader's own arrays, since province
// numbers come straight from the file.
bool IsMapProvince(int32_t p) { return p >= 0 && p < kProvinceCount; }

// Hands the objects' keys to the XML map reader, in the order its elements give them.
class MapTextLoader {
 public:
  // Keeps the label pointer and a reference to the objects, so both must outlive the loader.
  // Scenario 2 makes keys such as "control-2". A ScenarioIndex outside the table gives start year
  // 0, so the lookup is for "convoy-losses-0" and then for the plain key.
  MapTextLoader(const char* label, const std::vector<TextObject>& objects, float xScale, float zScale,
                float xOffset, float zOffset, float zBase)
      : label_(label),
        objects_(objects),
        xScale_(xScale),
        zScale_(zScale),
        xOffset_(xOffset),
        zOffset_(zOffset),
        zBase_(zBase) {
    const std::string scenario = std::to_string(ScenarioIndex);
    const bool knownScenario = ScenarioIndex >= 0 && ScenarioIndex < kScenarioCount;
    startYear_ = std::to_string(knownScenario ? ScenarioTable[ScenarioIndex].turnYear : 0);
    scenario_ = scenario;
  }

  void Run() {
    // Has to come first: a bridge or building may stand after its province or city in the file,
    // yet must be at hand when that one is sent.
    GatherPieces();
    for (size_t i = 0; i < objects_.size(); ++i) {
      const TextObject& o = objects_[i];
      // Reports name the object by this index, so it is set before any handler runs.
      row_ = static_cast<int>(i);
      if (o.IsClass("prov")) {
        Province(o);
      } else if (o.IsClass("city")) {
        City(o);
      } else if (o.IsClass("path")) {
        Path(o);
      } else if (o.IsClass("WayPointMarker")) {
        WayPointMarker(o);
      }
    }
  }

 private:
  void Report(const char* key, const std::string& text) {
    platform::ReportDataError(label_, row_, key, text);
  }

  // An index key of a piece; -1 (reported) when it is missing or outside [0, limit).
  int32_t PieceIndex(const TextObject& o, const char* key, int32_t limit) {
    // A missing key counts as -1 and so takes the same reported way out as a number outside the
    // range.
    const std::string* value = o.Find(key);
    int32_t index = value ? StringToFloat(value->c_str()) : -1;
    if (index < 0 || index >= limit) {
      Report(key, "index " + (value ? *value : std::string("(none)")) + " outside 0 to " +
                      std::to_string(limit - 1) + "; object passed over");
      return -1;
    }
    return index;
  }

  // Attacker positions, bridges, guns and city buildings go with their province or city.
  void GatherPieces() {
    for (size_t i = 0; i < objects_.size(); ++i) {
      const TextObject& o = objects_[i];
      row_ = static_cast<int>(i);
      if (o.IsClass("provAttacker")) {
        int32_t p = PieceIndex(o, "prov", kProvinceCount);
        // One attacker position per province and one building per city: a later object replaces an
        // earlier one. Bridges and guns are collected instead, in file order.
        if (p >= 0) attacker_[p] = &o;
      } else if (o.IsClass("bridge") || o.IsClass("coast-artillery")) {
        int32_t p = PieceIndex(o, "prov", kProvinceCount);
        if (p >= 0) (o.IsClass("bridge") ? bridges_ : guns_)[p].push_back(&o);
      } else if (o.IsClass("bu")) {
        int32_t c = PieceIndex(o, "no", kCityCount);
        if (c >= 0) building_[c] = &o;
      }
    }
  }

  // DispatchMapAttribute needs writable text, so it gets a copy and the parsed objects stay
  // intact. A text longer than kXmlTextLimit is cut to that length.
  void Send(const char* name, const std::string& value) {
    char buffer[kXmlTextLimit + 1];
    size_t n = value.size() < static_cast<size_t>(kXmlTextLimit) ? value.size() : kXmlTextLimit;
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    DispatchMapAttribute(name, buffer);
  }
  void SendKey(const TextObject& o, const std::string& key, const char* name) {
    if (const std::string* value = o.Find(key)) Send(name, *value);
  }
  // The scenario's own key, else the plain one.
  void SendEither(const TextObject& o, const std::string& own, const std::string& plain, const char* name) {
    // The scenario's key wins whenever it is present, even with an empty text; when both are
    // absent nothing is sent.
    const std::string* value = o.Find(own);
    if (!value) value = o.Find(plain);
    if (value) Send(name, *value);
  }

  // Sends a province's keys with "terrain" last, because that key closes the province and makes
  // its marker from the position and holder known by then. Pieces gathered for the province go in
  // between. A province without a terrain text gets neither supply keys nor the closing key.
  void Province(const TextObject& o) {
    const std::string* number = o.Find("no");
    if (!number) {
      Report("no", "province without a number; passed over");
      return;
    }
    Send("class", "prov");
    Send("prov", *number);
    Send("PosX", Number(o.x));
    Send("PosZ", Number(o.z));
    SendKey(o, "name", "nameDE");
    SendKey(o, "nameEngl", "nameEN");
    SendKey(o, "control-" + scenario_, "control");
    SendKey(o, "nationality", "nationality");
    SendKey(o, "provUnitSize", "provUnitSize");
    SendKey(o, "weight-" + scenario_, "AIweight");
    SendKey(o, "weatherSpring", "Weather1Spring");
    SendKey(o, "weatherSumer", "Weather2Summer");
    SendKey(o, "weatherAutumn", "Weather3Autumn");
    SendKey(o, "weatherWinter", "Weather4Winter");
    const int32_t p = StringToFloat(number->c_str());
    // A number outside the table has no gathered pieces to look up. Its other keys are still sent,
    // leaving the judgement to the map reader.
    if (IsMapProvince(p) && attacker_[p]) {
      Send("AttackerPosX", Number(attacker_[p]->x));
      Send("AttackerPosZ", Number(attacker_[p]->z));
    }
    SendEither(o, "convoy-losses-" + startYear_, "convoy-losses", "convoyLosses");
    SendEither(o, "convoy-nation-" + scenario_, "convoy-nation", "convoyNation");
    if (IsMapProvince(p)) {
      for (const TextObject* b : bridges_[p]) {
        Send("bridgeAxisX", Number(b->axis));
        Send("bridgePosX", Number(b->x));
        Send("bridgePosZ", Number(b->z));
      }
      for (const TextObject* g : guns_[p]) {
        Send("gunAxisX", Number(g->axis));
        Send("gunPosX", Number(g->x));
        Send("gunPosZ", Number(g->z));
      }
    }
    const std::string* terrain = o.Find("terrain");
    // A supply centre only for a land province.
    if (terrain && FindTerrainByName(terrain->c_str()) >= 1) {
      SendKey(o, "supplyCenter-" + scenario_, "supplyCenter");
      SendKey(o, "supplyNation-" + scenario_, "supplyNation");
      SendKey(o, "supplyAIWeightSetup-" + scenario_, "supplyWeight");
    }
    if (terrain) Send("terrain", *terrain);
  }

  // Sends a city's keys with "vp" last, which closes it and moves the reader on to the next
  // number. Values for which no attribute is sent, the home nation and building size, are written
  // directly to the tables.
  void City(const TextObject& o) {
    const std::string* province = o.Find("prov");
    if (!province) {
      Report("prov", "city without a province; passed over");
      return;
    }
    const int32_t p = StringToFloat(province->c_str());
    // Taken before the closing key, while it is still this city's number. Building objects refer
    // to the same number, so the fourth city read uses the building whose "no" is 3.
    const int32_t city = CurrentMapCity();
    // True when both the province and the city number fit their tables; the direct table writes
    // below depend on it.
    const bool stored = IsMapProvince(p) && city >= 0 && city < kCityCount;
    Send("class", "city");
    Send("prov", *province);
    Send("PosX", Number(o.x));
    Send("PosZ", Number(o.z));
    SendKey(o, "name", "nameDE");
    SendKey(o, "nameEngl", "nameEN");
    const TextObject* building = stored ? building_[city] : nullptr;
    if (building) SendKey(*building, "buildingtype", "building");
    // Without a "capital" key homeNation is left alone; with one that is neither "yes" nor 1 it
    // becomes -1. The nationality is the one the province row holds at this moment, so the
    // province has to be read before its city.
    if (const std::string* capital = o.Find("capital"); capital && stored) {
      const bool yes = *capital == "yes" || StringToFloat(capital->c_str()) == 1;
      CityTable[city].homeNation = yes ? ProvinceTable[p].nationality : -1;
    }
    if (const std::string* holder = o.Find("control-" + scenario_)) {
      int32_t h = StringToFloat(holder->c_str());
      // Must be set before "vp" is sent, since that key uses it up. A holder of 12 is kept, while
      // 55 or -1 becomes 3.
      SetNextMapCityHolder(h >= 0 && h < kNationCount ? h : 3);
    }
    SendKey(o, "vp", "vp");
    SetNextMapCityHolder(kCityHolderFromProvince);  // a city left open keeps no holder of its own
    // The number has moved on by one only if the closing key completed this city. Otherwise the
    // size is not stored, since the row does not belong to a finished city.
    if (building && stored && CurrentMapCity() == city + 1) {
      if (const std::string* size = building->Find("size")) CityBuildingTable[city].size = StringToFloat(size->c_str());
    }
  }

  // Sends a link with "type" last, even when the object has none, and afterwards corrects the
  // distance on the forward side. Both province texts are required; the numbers are checked here
  // only for the direct table write.
  void Path(const TextObject& o) {
    const std::string* from = o.Find("from_province");
    const std::string* to = o.Find("to_province");
    if (!from || !to) {
      Report("from_province", "link without both provinces; passed over");
      return;
    }
    const std::string* type = o.Find("type");
    Send("class", "path");
    Send("prov", *from);
    Send("fromProv", *from);
    Send("toProv", *to);
    SendKey(o, "blocking_province", "blockingProv");
    Send("type", type ? *type : std::string());
    // The forward side keeps the file's distance; the reverse side has 1.
    const int32_t f = StringToFloat(from->c_str()), t = StringToFloat(to->c_str());
    const std::string* distance = o.Find("distance");
    if (!distance || !IsMapProvince(f) || !IsMapProvince(t)) return;
    const int32_t d = StringToFloat(distance->c_str());
    // A distance of 1 or less needs no write, as a link in use already has at least 1.
    if (d <= 1) return;
    // Only a link in use, with distance 1 or more, can match; a free entry may hold any province
    // number. For a link from 4 to 9 with distance 6, the entry for 9 in row 4 becomes 6 and the
    // entry for 4 in row 9 is untouched.
    for (PathRecord& link : PathTable[f])
      if (link.distance >= 1 && link.province == t) {
        link.distance = d;
        break;
      }
  }

  // Stores one way point directly through SetLinkWayPoint. The file counts from 1 and the table
  // from 0, so "no" 1 becomes point 0 on this side and index 2 on the other. A missing "no" counts
  // as 0 and is reported.
  void WayPointMarker(const TextObject& o) {
    const int32_t from = PieceIndex(o, "path_from_province", kProvinceCount);
    const int32_t to = PieceIndex(o, "path_to_province", kProvinceCount);
    if (from < 0 || to < 0) return;
    const std::string* number = o.Find("no");
    const int32_t n = number ? StringToFloat(number->c_str()) : 0;
    if (n < 1 || n > 3) {
      Report("no", "way point " + std::to_string(n) + " outside 1 to 3; passed over");
      return;
    }
    // The same conversion as LoadMapXml, done here because this position does not pass through the
    // attribute router. File x 20 with scale 10 and offset 5 gives 20 / 10 x 15 + 5 = 35; file z
    // 20 with the same scale and offset and base 100 gives 100 - 30 - 5 = 65.
    const float x = o.x / xScale_ * 15.0f + xOffset_;
    const float z = zBase_ - o.z / zScale_ * 15.0f - zOffset_;
    // A world coordinate of exactly 0 on either axis stores nothing and is not reported.
    if (x == 0.0f || z == 0.0f) return;
    SetLinkWayPoint(n - 1, from, to, x, z);
  }

  const char* label_;
  const std::vector<TextObject>& objects_;
  // Used only for way points; other positions are sent in file coordinates.
  float xScale_, zScale_, xOffset_, zOffset_, zBase_;
  std::string scenario_, startYear_;
  int row_ = 0;
  // These pointers, and those in the lists below, lead into objects_, so that vector must not grow
  // or shrink while the loader exists. Null or an empty list means the province or city has no
  // such piece.
  const TextObject* attacker_[kProvinceCount] = {};
  std::vector<const TextObject*> bridges_[kProvinceCount];
  std::vector<const TextObject*> guns_[kProvinceCount];
  const TextObject* building_[kCityCount] = {};
};

}  // namespace

// The order protects the tables: nothing is reset or stored until the whole structure has parsed.
// A null label is treated as an empty name.
int32_t ReadMapTextBuffer(const char* label, const uint8_t* data, size_t size, float xScale, float zScale,
                          float xOffset, float zOffset, float zBase) {
  const char* name = label ? label : "";
  std::vector<TextObject> objects;
  Fault fault;
  ByteReader in(data, size);
  if (!ParseObjects(in, objects, fault)) {
    platform::ReportDataError(name, fault.object, "", fault.text + "; file not read");
    return kMapTextMalformed;
  }
  // Resets the reader's counters and gives it the conversion factors, so it must precede the first
  // attribute.
  BeginMapData(xScale, zScale, xOffset, zOffset, zBase);
  // Names this file to the XML reader for the length of the run. It is cleared afterwards because
  // the name belongs to the caller and may not live longer than this call.
  SetCurrentXmlFile(name);
  MapTextLoader(name, objects, xScale, zScale, xOffset, zOffset, zBase).Run();
  SetCurrentXmlFile(nullptr);
  return kMapTextRead;
}

// A refused path and an unreadable file both give kMapTextMissing, each with its own report, and
// both return before any table is touched. A null file is handled as an empty path.
int32_t ReadMapText(const char* file, int32_t /*mapPart*/, float xScale, float zScale, float xOffset, float zOffset,
                    float zBase, int32_t /*flag*/) {
  const char* path = file ? file : "";
  if (!platform::fs::IsSafeRelativePath(path)) {
    platform::ReportDataError(path, 0, "", "path leaves the game's folders; not read");
    return kMapTextMissing;
  }
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(path, bytes)) {
    platform::ReportDataError(path, 0, "", "missing or unreadable map file");
    return kMapTextMissing;
  }
  return ReadMapTextBuffer(path, bytes.data(), bytes.size(), xScale, zScale, xOffset, zOffset, zBase);
}

}  // namespace game::data
