#pragma once
#include <cstdint>
#include <climits>

// The map data file: places the scenario's provinces, cities and links on the
// world map (names, holders, seasonal weather, terrain and marker, attacker
// positions, convoys, bridges and coastal guns, supply centres, city badges
// and buildings, link types and way points). Engine objects are made through
// the current MapScene while the file is read.
namespace game::data {

// Reads the file (a game path) with XmlMode 4. File coordinates become world
// coordinates as x = file x / xScale x 15 + xOffset and
// z = zBase - file z / zScale x 15 - zOffset. The province row becomes -1,
// the city number and the convoy counter 0. flag is not used. Returns the
// result of ParseXmlFile.
int32_t LoadMapXml(const char* file, int32_t flag, float xScale, float zScale, float xOffset, float zOffset,
                   float zBase);

// The same start as LoadMapXml, for documents parsed from memory with XmlMode 4.
void BeginMapData(float xScale, float zScale, float xOffset, float zOffset, float zBase);

// The number the next city read will get (cities count from 0 in file order).
int32_t CurrentMapCity();
// The holder that the next closing "vp" gives its city instead of its
// province's holder; kCityHolderFromProvince goes back to the province's.
constexpr int32_t kCityHolderFromProvince = INT32_MIN;
void SetNextMapCityHolder(int32_t holder);

// The map reader's router for one attribute (XmlMode 4). value is writable
// and holds at least 3 bytes.
void DispatchMapAttribute(const char* name, char* value);

// The closing key of a province: its terrain row (the lowest TerrainTypeTable
// row of that English name, 0 when none) and its marker cube, made from the
// first free number of the marker range at the kept position (sea: at water
// level, size 18; land: on the ground but at least 5 above the water, size
// 22.5) with the holder's flag. Returns the terrain row.
int32_t ReadMapTerrain(const char* name);

// The badge plate of a city at the kept position, from the first free number
// of the scenery range; 0 (no badge) when the city's holder is not a nation
// 0-39, the city is not 0-149 or the scenery range is full.
int32_t MakeCityBadge(int32_t city);
// The building of the current city seated on its badge; 0 when there is none
// to make (no badge, no building kind, or the scenery range is full).
int32_t MakeCityBuilding();

// Sets the link between two provinces 0-159 on both sides: the link in use to
// the other province, else the first free one (a side with all 12 in use gets
// none, reported). distance becomes at least 1.
void SetMapLink(int32_t from, int32_t to, int32_t distance, int32_t type, int32_t blocking);
// Way point n (0-2) of the link from -> to; the other side's link stores it at
// index 2 - n. A missing link on either side is made with distance 1.
void SetLinkWayPoint(int32_t point, int32_t from, int32_t to, float x, float z);

// "sea-port" 4, "sea-land" 3, "air" 2, "land" 1, any other text 0.
int32_t MapLinkType(const char* text);

}  // namespace game::data
