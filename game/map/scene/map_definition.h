#pragma once
// The scenario's map definition: 68 lines of label and value pairs that name
// the terrain's pictures and give its size, scale, levels, light and the
// factors of the map XML positions. Lines after the 68th are not read; a short
// file reads its missing values as empty text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game::map {

constexpr int kDefinitionLines = 68;
constexpr int kDefinitionTextLimit = 127;  // characters of a value or a full path

struct MapDefinition {
  std::string spareText1, spareText2;
  // Full game paths: the map folder + the file's name, at most 127 characters.
  std::string baseTexture, detailTexture, spareFile1, waterTexture, spareFile2, heightMap, spareFile3;
  int32_t cellsX = 0, cellsZ = 0;
  float waterFactor = 0, secondFactor = 0;
  float cellSizeX = 0, heightScale = 0, cellSizeZ = 0, spareValue = 0;
  int32_t patchSize = 0, detailTiling = 0;
  float originX = 0, baseHeight = 0, originZ = 0;
  float mapXDivisor = 0, mapZDivisor = 0, mapXOffset = 0, mapZOffset = 0;
  int32_t ambientLight = 0;
  float lightX = 0, lightY = 0, lightZ = 0;
  float lightRed = 0, lightGreen = 0, lightBlue = 0, lightIntensity = 0;
};

// The longest leading decimal number of the text (leading blanks, sign,
// digits, point, exponent) in single precision; 0 when there is none.
float DefinitionFloat(std::string_view text);
// The same number truncated toward zero; saturated at the int32 limits.
int32_t DefinitionInteger(std::string_view text);

// Splits bytes into lines as the file library reads them: a line ends at the
// first control character other than tab; the byte after a CR belongs to the
// line end. At most `limit` lines.
std::vector<std::string> SplitDefinitionLines(std::string_view bytes, int limit = kDefinitionLines);

// Decodes the value lines (label lines are skipped) with file names joined to
// the map folder. Missing lines read as empty text.
MapDefinition DecodeMapDefinition(const std::vector<std::string>& lines, const std::string& mapFolder);

// Checks what would divide by zero or leave the game's folders; each fault is
// reported through ReportDataError (file, line of the value, label). True
// when the definition can be built.
bool CheckMapDefinition(const MapDefinition& definition, const std::string& file);

// Reads the definition file (a game path) through the file library as file 1
// (closing a file 1 that is open). False when the file does not exist.
bool ReadMapDefinition(const std::string& file, const std::string& mapFolder, MapDefinition& definition);

}  // namespace game::map
