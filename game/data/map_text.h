#pragma once
#include <cstddef>
#include <cstdint>

// The map data in the text form of a scene export: the same provinces,
// cities, links, way points, bridges and coastal guns as the XML map file,
// given as objects with a position and a list of key and value texts. It
// fills the same tables through the XML map reader's own checks.
//
// The file, in the engine file library's values (long and float 4 bytes
// little-endian, a text its bytes and CR LF):
//   long   count of leading texts, then those texts (dropped)
//   long   object count
//   per object:
//     long   object id (dropped)
//     long   name length n, then n bytes: the object's name (dropped)
//     long   object kind (dropped)
//     float  x, y, z          position in file coordinates
//     float  a, b, c, d       orientation; a is a bridge's or gun's axis
//     long   pair count, 0 to 101, then that many key and value texts
//
// The "class" key gives an object's kind:
//   "prov"  a province: "no" its number; "name", "nameEngl", "nationality",
//           "terrain" (its closing key), "provUnitSize", "weatherSpring",
//           "weatherSumer", "weatherAutumn", "weatherWinter"; per scenario
//           "control-<s>", "weight-<s>", "convoy-nation-<s>" (else
//           "convoy-nation"), "convoy-losses-<start year>" (else
//           "convoy-losses"), "supplyCenter-<s>", "supplyNation-<s>",
//           "supplyAIWeightSetup-<s>" (a supply centre only on land);
//   "provAttacker"            "prov": where attackers of that province stand;
//   "bridge", "coast-artillery"  "prov": placed with that province;
//   "city"  "prov" its province; "name", "nameEngl", "vp" (closing key),
//           "capital" (1 or "yes": its home nation is its province's
//           nationality), "control-<s>" (its holder; outside 0-39 it is 3);
//   "bu"    "no" the city (numbered from 0 in file order), "buildingtype",
//           "size";
//   "path"  "from_province", "to_province", "type", "blocking_province",
//           "distance" (the forward side's; the reverse side gets 1);
//   "WayPointMarker"  "path_from_province", "path_to_province", "no" 1-3
//           (way point 0-2) at the object's position.
// <s> is ScenarioIndex. Other keys ("category", "clima", "eff...", ...) have
// no field and are passed over. Pieces that belong to a province or city
// are placed with it, so objects are made in the order the XML map makes
// them.
namespace game::data {

constexpr int32_t kMapTextRead = 0;
constexpr int32_t kMapTextMissing = 1;
constexpr int32_t kMapTextMalformed = 2;  // nothing stored
constexpr int32_t kMapTextMaxPairs = 101;

// Reads the text map (a game path). The factors are those of LoadMapXml;
// mapPart and flag are not used (heights come from map part 0). A file whose
// structure is broken (a count out of range, a text past the end) is refused
// whole with one report and changes nothing; a bad value is reported and not
// stored, as in the XML map.
int32_t ReadMapText(const char* file, int32_t mapPart, float xScale, float zScale, float xOffset, float zOffset,
                    float zBase, int32_t flag);
// The same over bytes in memory; label names the file in reports.
int32_t ReadMapTextBuffer(const char* label, const uint8_t* data, size_t size, float xScale, float zScale,
                          float xOffset, float zOffset, float zBase);

}  // namespace game::data
