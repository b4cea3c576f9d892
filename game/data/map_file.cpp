/*
 * Turns the attributes of a map file into provinces, cities and links, and puts their markers,
 * badges and buildings into the map scene. DispatchMapAttribute receives one key at a time;
 * "class" and "prov" set the context, and the other keys go to the reader of the current class.
 * Values are collected in the shared state until a closing key uses them, so the order of keys in
 * the file matters. BeginMapData must set the scales and reset the counters before the first key
 * arrives. New objects take free numbers from the ranges in ObjectNumberRanges, which are moved on
 * as objects are made.
 */
#include "game/data/map_file.h"

#include <cstring>
#include <string>

#include "engine/commands/text.h"
#include "game/data/map_scene.h"
#include "game/data/tables.h"
#include "game/data/xml_reader.h"
#include "platform/data_error.h"

namespace game::data {
namespace {

// Upper bound for the searches below, so that they end even when the ranges hold very large
// numbers.
constexpr int32_t kMaxObjectNumber = 22000000;
constexpr int32_t kCapitalBuilding = 8;
constexpr float kLandMarkerSize = 22.5f;
constexpr float kSeaMarkerSize = 18.0f;
// Badge width at which a city building is placed at scale 1; a badge 60 wide gives its building
// scale 2.
constexpr float kBadgeWidth = 30.0f;

enum class MapClass { None, Province, City, Path };

// What has been read so far, kept between calls because each call brings a single key. The
// position is shared by provinces and cities, so it belongs to whichever was read last.
struct MapReaderState {
  MapClass cls = MapClass::None;
  int32_t row = -1;
  int32_t city = 0;
  int32_t convoy = 0;
  float x = 0.0f, z = 0.0f;  // last position, world coordinates
  float axis = 0.0f, objectX = 0.0f, objectZ = 0.0f;  // bridge or coastal gun
  int32_t supplyCenter = -1, supplyNation = -1;
  int32_t from = -1, to = -1, blocking = -1;
  // 0 stands for no x coordinate; the way point is then skipped when its z arrives.
  float wayX = 0.0f;
  float xScale = 1.0f, zScale = 1.0f, xOffset = 0.0f, zOffset = 0.0f, zBase = 0.0f;
  bool rowReported = false;
  bool cityReported = false;
  int32_t nextCityHolder = kCityHolderFromProvince;  // holder the next "vp" gives its city
};
MapReaderState map;

bool IsMapKey(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
bool IsDash(const char* value) { return IsMapKey(value, "-"); }

void ReportMapRow(int32_t row, const char* key, const std::string& text) {
  platform::ReportDataError(CurrentXmlFile(), row, key, text);
}

// Both limits are allowed values. A refused value is reported and the field keeps what it held, so
// the caller can go on with the next key.
bool ReadMapIndex(const char* key, const char* value, int32_t low, int32_t high, int32_t& field) {
  int32_t v = StringToFloat(value);
  if (v < low || v > high) {
    ReportMapRow(map.row, key,
           "value " + std::to_string(v) + " outside " + std::to_string(low) + " to " + std::to_string(high) +
               ", not stored");
    return false;
  }
  field = v;
  return true;
}

// File coordinates are divided by the scale, multiplied by 15 and shifted. With scale 2 and offset
// 100 the value 20 becomes 20 / 2 * 15 + 100 = 250.
float WorldX(const char* value) { return StringToFloatValue(value) / map.xScale * 15.0f + map.xOffset; }
// z runs against the file's direction: with base 1000, scale 2 and offset 100 the value 20 becomes
// 1000 - 150 - 100 = 750, and larger file values give smaller z.
float WorldZ(const char* value) { return map.zBase - StringToFloatValue(value) / map.zScale * 15.0f - map.zOffset; }

bool IsProvinceIndex(int32_t p) { return p >= 0 && p < kProvinceCount; }

// The first number in [first, end) that has no object; `end` when all have one.
int32_t FirstFreeObject(int32_t first, int32_t end) {
  const MapScene& scene = CurrentMapScene();
  // Number 0 means "no object" in the tables, so it must not be handed out.
  if (first < 1) first = 1;
  for (int32_t n = first; n < end && n <= kMaxObjectNumber; ++n)
    if (!scene.ObjectExists(n)) return n;
  return end;
}

// The first number from `first` on that has no object.
int32_t FirstUnusedFrom(int32_t first) {
  const MapScene& scene = CurrentMapScene();
  int32_t n = first;
  while (n < kMaxObjectNumber && scene.ObjectExists(n)) ++n;
  return n;
}

int32_t FlagOf(int32_t holder) {
  return holder >= 0 && holder < kNationCount ? NationTable[holder].flagImage : kNoFlagImage;
}

// A free scenery number (second range value up to the third), or 0 when the range is full.
int32_t FreeSceneryObject() {
  int32_t end = ObjectNumberRanges[kRangeMarkers];
  int32_t object = FirstFreeObject(ObjectNumberRanges[kRangeScenery], end);
  return object < end ? object : 0;
}

// Only ever moves the counter up, since a reused low number must not pull it back below objects
// already counted.
void RaiseCounter(int32_t to) {
  if (ObjectNumberRanges[kRangeCounter] < to) ObjectNumberRanges[kRangeCounter] = to;
}

// ---- Classes ------------------------------------------------------------------

void ReadProvinceKey(const char* name, const char* value) {
  const int32_t province = map.row;
  ProvinceRecord& p = ProvinceTable[province];
  MapScene& scene = CurrentMapScene();
  if (IsMapKey(name, "nameDE")) {
    CopyField(p.name, value);
  } else if (IsMapKey(name, "nameEN")) {
    CopyField(p.nameEngl, value);
  } else if (IsMapKey(name, "control")) {
    ReadMapIndex(name, value, -1, kNationCount - 1, p.control);
  } else if (IsMapKey(name, "nationality")) {
    ReadMapIndex(name, value, -1, kNationCount - 1, p.nationality);
  } else if (IsMapKey(name, "provUnitSize")) {
    p.provUnitSize = StringToFloat(value);
  } else if (IsMapKey(name, "AIweight")) {
    p.AIweight = StringToFloat(value);
  } else if (IsMapKey(name, "convoyLosses")) {
    p.convoyLosses = StringToFloat(value);
  } else if (IsMapKey(name, "Weather1Spring")) {
    p.Weather1Spring = FindWeatherByName(value);
  } else if (IsMapKey(name, "Weather2Summer")) {
    p.Weather2Summer = FindWeatherByName(value);
  } else if (IsMapKey(name, "Weather3Autumn")) {
    p.Weather3Autumn = FindWeatherByName(value);
  } else if (IsMapKey(name, "Weather4Winter")) {
    p.Weather4Winter = FindWeatherByName(value);
  } else if (IsMapKey(name, "AttackerPosX")) {
    p.AttackerPosX = WorldX(value);
  } else if (IsMapKey(name, "AttackerPosZ")) {
    p.AttackerPosZ = WorldZ(value);
  } else if (IsMapKey(name, "PosX")) {
    map.x = WorldX(value);
  } else if (IsMapKey(name, "PosZ")) {
    map.z = WorldZ(value);
  } else if (IsMapKey(name, "convoyNation")) {
    if (!ReadMapIndex(name, value, -1, kNationCount - 1, p.convoyNation)) return;
    // The losses and the attacker position must have been read before this key, as the convoy is
    // placed from them at once. A minor nation is stored but gets no convoy objects.
    if (p.convoyLosses >= 1 && p.convoyNation >= 0 && p.convoyNation < kMajorCount) {
      scene.PlaceConvoyObjects(province, p.convoyNation, p.convoyLosses, p.AttackerPosX, p.AttackerPosZ,
                               map.convoy);
      ++map.convoy;
      ++ObjectNumberRanges[kRangeFree];
    }
  } else if (IsMapKey(name, "bridgeAxisX") || IsMapKey(name, "gunAxisX")) {
    // A dash leaves the remembered value as it is; the z key decides whether an object is placed.
    if (!IsDash(value)) map.axis = StringToFloatValue(value);
  } else if (IsMapKey(name, "bridgePosX") || IsMapKey(name, "gunPosX")) {
    if (!IsDash(value)) map.objectX = WorldX(value);
  } else if (IsMapKey(name, "bridgePosZ") || IsMapKey(name, "gunPosZ")) {
    if (IsDash(value)) return;
    map.objectZ = WorldZ(value);
    // The z key completes a bridge or gun, so axis and x must come first. Both coordinates must be
    // above 0 for it to be placed.
    if (map.objectX > 0.0f && map.objectZ > 0.0f) {
      scene.PlaceBridgeOrCoastalGun(province, map.objectX, 0.0f, map.objectZ, map.axis,
                                    IsMapKey(name, "bridgePosZ") ? "bridge" : "coastalgun");
      ++ObjectNumberRanges[kRangeFree];
    }
  } else if (IsMapKey(name, "supplyCenter")) {
    if (!IsDash(value)) map.supplyCenter = StringToFloat(value);
  } else if (IsMapKey(name, "supplyNation")) {
    if (!IsDash(value)) map.supplyNation = StringToFloat(value);
  } else if (IsMapKey(name, "supplyWeight")) {
    if (IsDash(value)) return;
    int32_t weight = StringToFloat(value);
    int32_t index = map.supplyCenter, nation = map.supplyNation;
    // The weight completes a supply entry made of centre, nation and weight. A weight below 1 or
    // an index outside its table stores nothing.
    if (index >= 0 && index < kSupplyCenterCount && nation >= 0 && nation < kMajorCount && weight >= 1) {
      NationTable[nation].supplyCenters[index] = {province, -1};
      SupplyWeightTable[nation][index] = weight;
      ObjectiveCounterTable[nation][index] = weight;
    }
  } else if (IsMapKey(name, "terrain")) {
    // "terrain" closes a province: it puts the province on the map.
    p.terrain = ReadMapTerrain(value);
    // ReadMapTerrain has just set markerObject, so this tests the new marker. Terrain 0 has a
    // marker at water level but gets no scenery here.
    if (p.terrain >= 1 && p.markerObject >= 1) scene.PlaceProvinceScenery(province);
  }
}

void ReadCityKey(const char* name, const char* value) {
  const int32_t city = map.city;
  if (city < 0 || city >= kCityCount) {
    // Reported once per map; without the flag each further key of the surplus cities would add a
    // report.
    if (!map.cityReported) {
      map.cityReported = true;
      ReportMapRow(map.row, name, "more than 150 cities; the rest not read");
    }
    return;
  }
  CityRecord& c = CityTable[city];
  if (IsMapKey(name, "PosX")) {
    map.x = WorldX(value);
  } else if (IsMapKey(name, "PosZ")) {
    map.z = WorldZ(value);
  } else if (IsMapKey(name, "nameDE")) {
    CopyField(c.name, value);
  } else if (IsMapKey(name, "nameEN")) {
    CopyField(c.nameEngl, value);
  } else if (IsMapKey(name, "building")) {
    CityBuildingRecord& b = CityBuildingTable[city];
    b.kind = BuildingTypeByName(value);
    b.size = 100;
    // Uses the province's nationality as it stands now, so that key has to come before the city's
    // building.
    c.homeNation = b.kind == kCapitalBuilding ? ProvinceTable[map.row].nationality : -1;
  } else if (IsMapKey(name, "vp")) {
    // "vp" closes a city.
    c.vp = StringToFloat(value);
    c.province = map.row;
    // A holder set through SetNextMapCityHolder goes before the province's control. It is cleared
    // on the next line, so it counts for one city only.
    c.control = map.nextCityHolder != kCityHolderFromProvince ? map.nextCityHolder : ProvinceTable[map.row].control;
    map.nextCityHolder = kCityHolderFromProvince;
    // The order matters: the badge reads the vp, province and control set above, the building
    // needs the badge's number, and both must be done before the city index moves on.
    c.badgeObject = MakeCityBadge(city);
    CityBuildingTable[city].buildingObject = MakeCityBuilding();
    ++map.city;
  }
}

void ReadPathKey(const char* name, const char* value) {
  if (IsMapKey(name, "fromProv")) {
    map.from = StringToFloat(value);
  } else if (IsMapKey(name, "toProv")) {
    map.to = StringToFloat(value);
  } else if (IsMapKey(name, "blockingProv")) {
    map.blocking = IsDash(value) ? -1 : StringToFloat(value);
  } else if (IsMapKey(name, "type")) {
    // "type" closes a link.
    if (!IsProvinceIndex(map.from) || !IsProvinceIndex(map.to)) {
      ReportMapRow(map.row, name,
             "link " + std::to_string(map.from) + " to " + std::to_string(map.to) + " outside 0 to 159, not stored");
      return;
    }
    int32_t blocking = map.blocking;
    if (blocking < -1 || blocking >= kProvinceCount) {
      ReportMapRow(map.row, "blockingProv", "province " + std::to_string(blocking) + " outside -1 to 159; taken as -1");
      blocking = -1;
    }
    // The file gives no distance; the 0 passed here is stored as 1, which marks the link as in
    // use.
    SetMapLink(map.from, map.to, 0, MapLinkType(value), blocking);
  } else if (IsMapKey(name, "way1PosX") || IsMapKey(name, "way2PosX")) {
    map.wayX = IsDash(value) ? 0.0f : WorldX(value);
  } else if (IsMapKey(name, "way1PosZ") || IsMapKey(name, "way2PosZ")) {
    if (IsDash(value)) return;
    float z = WorldZ(value);
    if (map.wayX == 0.0f || z == 0.0f) return;
    if (!IsProvinceIndex(map.from) || !IsProvinceIndex(map.to)) {
      ReportMapRow(map.row, name,
             "way point of link " + std::to_string(map.from) + " to " + std::to_string(map.to) +
                 " outside 0 to 159, not stored");
      return;
    }
    // The fourth character of the key is the digit, so "way1PosZ" sets point 1 and "way2PosZ"
    // point 2.
    SetLinkWayPoint(name[3] == '1' ? 1 : 2, map.from, map.to, map.wayX, z);
  }
}

// The link of `from` to `to` that is in use, else its first free link; -1 when all 12 are in use.
int32_t LinkTo(int32_t from, int32_t to) {
  // Searching for an existing link first lets a second entry for the same pair update it instead
  // of using up another of the 12.
  for (int32_t l = 0; l < kLinkCount; ++l)
    if (PathTable[from][l].distance >= 1 && PathTable[from][l].province == to) return l;
  return FirstFreeLink(from);
}

void SetOneSide(int32_t from, int32_t to, int32_t distance, int32_t type, int32_t blocking) {
  int32_t l = LinkTo(from, to);
  if (l < 0) {
    ReportMapRow(from, "type", "all 12 links of province " + std::to_string(from) + " in use; link to " +
                             std::to_string(to) + " not stored");
    return;
  }
  PathRecord& link = PathTable[from][l];
  // At least 1, because a distance below 1 means the link is free and a later link could overwrite
  // it.
  link.distance = distance > 1 ? distance : 1;
  link.province = to;
  link.controlProv = blocking;
  link.type = type;
}

void SetOneWayPoint(int32_t point, int32_t from, int32_t to, float x, float z) {
  int32_t l = LinkTo(from, to);
  if (l < 0) {
    ReportMapRow(from, "way", "all 12 links of province " + std::to_string(from) + " in use; way point not stored");
    return;
  }
  PathRecord& link = PathTable[from][l];
  // A way point may arrive before its link's type. Claiming the link with distance 1 lets
  // SetOneSide find the same entry later and fill in the rest.
  if (link.distance < 1) {
    link.province = to;
    link.distance = 1;
  }
  link.wayPoints[point] = {x, z};
}

}  // namespace

// Sets only the reader's state and leaves the tables alone. With row -1, keys that come before the
// first "prov" are ignored without a report.
void BeginMapData(float xScale, float zScale, float xOffset, float zOffset, float zBase) {
  map.row = -1;
  map.city = 0;
  map.convoy = 0;
  map.xScale = xScale;
  map.zScale = zScale;
  map.xOffset = xOffset;
  map.zOffset = zOffset;
  map.zBase = zBase;
  map.rowReported = false;
  map.cityReported = false;
  map.nextCityHolder = kCityHolderFromProvince;
}

// The index of the city being read, which is also the number of cities closed since BeginMapData.
int32_t CurrentMapCity() { return map.city; }

// Call this after BeginMapData, which clears the holder, and before the "vp" key of the city it is
// meant for.
void SetNextMapCityHolder(int32_t holder) { map.nextCityHolder = holder; }

int32_t LoadMapXml(const char* file, int32_t /*flag*/, float xScale, float zScale, float xOffset, float zOffset,
                   float zBase) {
  BeginMapData(xScale, zScale, xOffset, zOffset, zBase);
  XmlMode = kXmlModeMap;
  return ParseXmlFile(file);
}

void DispatchMapAttribute(const char* name, char* value) {
  if (IsMapKey(name, "class")) {
    if (IsMapKey(value, "prov")) map.cls = MapClass::Province;
    if (IsMapKey(value, "city")) map.cls = MapClass::City;
    if (IsMapKey(value, "path")) {
      map.cls = MapClass::Path;
      // Forgets the previous link's ends, so a new path that lacks one is reported instead of
      // joining the wrong provinces.
      map.from = map.to = map.blocking = -1;
    }
    return;
  }
  if (IsMapKey(name, "prov")) {
    map.row = StringToFloat(value);
    map.rowReported = false;
    return;
  }
  // Empty values are treated like a dash from here on, names included. The buffer is written to,
  // so it must be writable and have room for two characters.
  if (value[0] == '\0') std::strcpy(value, "-");
  if (!IsProvinceIndex(map.row)) {
    // -1 is the state before any province was read and stays silent; another bad number is
    // reported once until the next "prov" key.
    if (map.row != -1 && !map.rowReported) {
      map.rowReported = true;
      ReportMapRow(map.row, name, "province " + std::to_string(map.row) + " outside 0 to 159; keys ignored");
    }
    return;
  }
  switch (map.cls) {
    case MapClass::Province:
      ReadProvinceKey(name, value);
      break;
    case MapClass::City:
      ReadCityKey(name, value);
      break;
    case MapClass::Path:
      ReadPathKey(name, value);
      break;
    case MapClass::None:
      break;
  }
}

// Places the province's flag marker at the last position read and returns the terrain index.
// Position and control must therefore be read before the terrain.
int32_t ReadMapTerrain(const char* name) {
  if (!IsProvinceIndex(map.row)) return 0;
  ProvinceRecord& p = ProvinceTable[map.row];
  MapScene& scene = CurrentMapScene();
  const int32_t object = FirstFreeObject(ObjectNumberRanges[kRangeMarkers], ObjectNumberRanges[kRangeFree]);
  const int32_t terrain = FindTerrainByName(name);
  const int32_t image = FlagOf(p.control);
  float height = scene.GroundHeight(map.x, map.z);
  // Keeps land markers at least 5 above the water: with water level 10 and ground at 12 the marker
  // stands at 15.
  if (height < WaterLevel + 5.0f) height = WaterLevel + 5.0f;
  float size = kLandMarkerSize;
  if (terrain == 0) {
    height = WaterLevel;
    size = kSeaMarkerSize;
  }
  scene.MakeCubeMarker(object, image, size, map.x, height, map.z);
  p.markerObject = object;
  // Runs after the marker is made, so that the search from its number on can step past it and past
  // objects that follow it.
  RaiseCounter(FirstUnusedFrom(object));
  return terrain;
}

// Returns 0, meaning no badge, for a city index outside the table, a city without a valid holder
// or a full scenery range. The plate goes to the last position read, not to one stored with the
// city, so call it while that city is being read.
int32_t MakeCityBadge(int32_t city) {
  if (city < 0 || city >= kCityCount) return 0;
  const CityRecord& c = CityTable[city];
  if (c.control < 0 || c.control >= kNationCount) return 0;
  MapScene& scene = CurrentMapScene();
  int32_t image = scene.ComposeBadgeImage(NationTable[c.control].flagImage, city, c.vp);
  int32_t object = FreeSceneryObject();
  if (object == 0) return 0;
  // Together with the increment below, the counter ends beyond the new object: counter 500 and
  // object 510 give 511, while a counter of 600 just becomes 601.
  RaiseCounter(object);
  scene.PlaceBadgePlate(object, image, map.x, scene.GroundHeight(map.x, map.z), map.z, "city", c.province,
                        c.control);
  ++ObjectNumberRanges[kRangeCounter];
  return object;
}

// Works on the city being read and needs its badge, whose width sets the building's scale. Without
// a badge, a known building kind or a valid model it returns 0 and places nothing.
int32_t MakeCityBuilding() {
  const int32_t city = map.city;
  if (city < 0 || city >= kCityCount) return 0;
  const int32_t badge = CityTable[city].badgeObject;
  const int32_t kind = CityBuildingTable[city].kind;
  if (badge <= 0 || kind < 0 || kind >= kBuildingTypeCount) return 0;
  const int32_t model = BuildingTypeTable[kind].model;
  if (model < 0 || model >= kModelCount) return 0;
  MapScene& scene = CurrentMapScene();
  scene.CreateUnitModel(model);
  float scale = scene.ObjectSizeX(badge) / kBadgeWidth;
  int32_t object = FreeSceneryObject();
  if (object == 0) return 0;
  RaiseCounter(object);
  scene.PlaceModelObject(object, scale, map.x, scene.GroundHeight(map.x, map.z), map.z, model, "bu", kind,
                         CityTable[city].province);
  // The badge was placed on the ground first; now that the building exists, it is attached to it.
  scene.PlaceMarkerOnObject(badge, object, 1, 1);
  scene.ShowObject(object);
  ++ObjectNumberRanges[kRangeCounter];
  return object;
}

// Stores the link in both provinces. Each side is handled by itself, so when one province has no
// free link the other still gets its entry.
void SetMapLink(int32_t from, int32_t to, int32_t distance, int32_t type, int32_t blocking) {
  if (!IsProvinceIndex(from) || !IsProvinceIndex(to)) return;
  SetOneSide(from, to, distance, type, blocking);
  SetOneSide(to, from, distance, type, blocking);
}

void SetLinkWayPoint(int32_t point, int32_t from, int32_t to, float x, float z) {
  if (!IsProvinceIndex(from) || !IsProvinceIndex(to) || point < 0 || point > 2) return;
  SetOneWayPoint(point, from, to, x, z);
  // The way back runs through the points in reverse: point 0 one way is point 2 the other way, and
  // point 1 is the middle for both.
  SetOneWayPoint(2 - point, to, from, x, z);
}

int32_t MapLinkType(const char* text) {
  if (!text) return 0;
  if (IsMapKey(text, "sea-port")) return kPathSeaPort;
  if (IsMapKey(text, "sea-land")) return kPathSeaLand;
  if (IsMapKey(text, "air")) return kPathAir;
  if (IsMapKey(text, "land")) return kPathLand;
  // Text that matches none of the names, a dash included, counts as a sea link.
  return kPathSea;
}

}  // namespace game::data
