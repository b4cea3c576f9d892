/*
 * Turns the text of a map definition into a MapDefinition and decides whether a scene may be built
 * from it. The text is a fixed run of label and value lines, and a value is found by its pair
 * number alone; the labels are not looked at. ReadMapDefinition takes the lines from engine file
 * 1, SplitDefinitionLines cuts them from bytes in memory, and DecodeMapDefinition converts either
 * result. Decoding does not fail: missing or unreadable numbers become 0. CheckMapDefinition must
 * therefore run before the values are used as sizes, divisors or paths.
 */
#include "game/map/scene/map_definition.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/commands/file.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::map {
namespace {

std::string Cut(std::string text) {
  if (text.size() > static_cast<size_t>(kDefinitionTextLimit)) text.resize(kDefinitionTextLimit);
  return text;
}

// The value of pair `pair` (0-33): line 2 x pair + 2 (1-based), index 2 x pair + 1.
const std::string& Value(const std::vector<std::string>& lines, int pair) {
  // Static because a reference to it is returned; a local string would be gone by the time the
  // caller reads it.
  static const std::string empty;
  // Pair 0 is index 1 and pair 33 is index 67. An index past the end reads as empty text, which
  // the number readers turn into 0.
  const size_t index = static_cast<size_t>(pair) * 2 + 1;
  return index < lines.size() ? lines[index] : empty;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Reads the longest number at the start and ignores what follows: "12abc" gives 12, " -.5" gives
// -0.5, and text without a number gives 0. The sign is taken off by hand because from_chars does
// not accept a plus.
float DefinitionFloat(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Only a decimal number: digits or a point followed by a digit (no "nan", "inf" or hex).
  if (i >= text.size()) return 0.0f;
  if (!IsDigit(text[i]) && !(text[i] == '.' && i + 1 < text.size() && IsDigit(text[i + 1]))) return 0.0f;
  double value = 0.0;
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinite, or zero when the exponent is negative.
    bool tiny = false;
    // from_chars leaves value unchanged when out of range, so the text itself must tell the two
    // cases apart: "1e400" becomes infinity and "1e-400" becomes 0.
    for (const char* p = first; p < end; ++p)
      if ((*p == 'e' || *p == 'E') && p + 1 < end && p[1] == '-') tiny = true;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc()) {
    return 0.0f;
  }
  const auto single = static_cast<float>(value);
  return negative ? -single : single;
}

// Goes through the decimal reader and cuts towards zero, so "2.9" gives 2 and "-2.9" gives -2. As
// a float carries 24 bits, "16777217" comes out as 16777216.
int32_t DefinitionInteger(std::string_view text) {
  const float value = DefinitionFloat(text);
  if (std::isnan(value)) return 0;
  // The float constant rounds up to 2147483648, so this catches each value too large to convert,
  // infinity included.
  if (value >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Any control byte except tab ends a line. Empty lines are kept, since dropping one would shift
// all later pairs, but a line end at the very end adds no extra line: "a\n" gives one line.
std::vector<std::string> SplitDefinitionLines(std::string_view bytes, int limit) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size() && static_cast<int>(lines.size()) < limit) {
    std::string line;
    while (i < bytes.size()) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      ++i;
      if (c >= 32 || c == 9) {
        // Bytes over the limit are dropped but still consumed, so the rest of a long line does not
        // become a line of its own.
        if (line.size() < static_cast<size_t>(kDefinitionTextLimit)) line += static_cast<char>(c);
        continue;
      }
      if (c == 13 && i < bytes.size()) ++i;  // the byte after a CR belongs to the line end
      break;
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// The pair numbers are the file's layout, and CheckMapDefinition repeats them for its messages;
// change both together.
MapDefinition DecodeMapDefinition(const std::vector<std::string>& lines, const std::string& mapFolder) {
  MapDefinition d;
  auto text = [&](int pair) { return Cut(Value(lines, pair)); };
  // Folder and name are joined without a separator, so the folder must end with its own. The limit
  // applies to the joined path.
  auto file = [&](int pair) { return Cut(mapFolder + Value(lines, pair)); };
  auto real = [&](int pair) { return DefinitionFloat(Value(lines, pair)); };
  auto integer = [&](int pair) { return DefinitionInteger(Value(lines, pair)); };
  d.spareText1 = text(0);
  d.spareText2 = text(1);
  d.baseTexture = file(2);
  d.detailTexture = file(3);
  d.spareFile1 = file(4);
  d.waterTexture = file(5);
  d.spareFile2 = file(6);
  d.heightMap = file(7);
  d.spareFile3 = file(8);
  d.cellsX = integer(9);
  d.cellsZ = integer(10);
  d.waterFactor = real(11);
  d.secondFactor = real(12);
  d.cellSizeX = real(13);
  d.heightScale = real(14);
  d.cellSizeZ = real(15);
  d.spareValue = real(16);
  d.patchSize = integer(17);
  d.detailTiling = integer(18);
  d.originX = real(19);
  d.baseHeight = real(20);
  d.originZ = real(21);
  d.mapXDivisor = real(22);
  d.mapZDivisor = real(23);
  d.mapXOffset = real(24);
  d.mapZOffset = real(25);
  d.ambientLight = integer(26);
  d.lightX = real(27);
  d.lightY = real(28);
  d.lightZ = real(29);
  d.lightRed = real(30);
  d.lightGreen = real(31);
  d.lightBlue = real(32);
  d.lightIntensity = real(33);
  return d;
}

// Does not stop at the first bad value: each one is reported, and a single refusal makes the
// result false.
bool CheckMapDefinition(const MapDefinition& d, const std::string& file) {
  bool ok = true;
  // Pair p's value stands on line 2 x p + 2.
  auto refuse = [&](int pair, const char* label, const std::string& text) {
    platform::ReportDataError(file, pair * 2 + 2, label, text + "; no map scene built");
    ok = false;
  };
  auto cells = [&](int pair, const char* label, int32_t value) {
    if (value < 1 || value > 16384) refuse(pair, label, "cells " + std::to_string(value) + " outside 1 to 16384");
  };
  // The world size (cells x 15 x cell size) must be finite as well.
  auto size = [&](int pair, const char* label, float value, int32_t cells) {
    // A cell count below 1 is taken as 1 here, so that a bad count does not also get the size
    // refused. A size of 1e38 is finite itself but overflows once multiplied by 15.
    const float world = value * 15.0f * static_cast<float>(cells < 1 ? 1 : cells);
    // Written as a negated test so that NaN is refused along with 0 and negative sizes.
    if (!std::isfinite(world) || !(value > 0.0f)) refuse(pair, label, "cell size must be a finite number above 0");
  };
  auto divisor = [&](int pair, const char* label, float value) {
    if (!std::isfinite(value) || value == 0.0f) refuse(pair, label, "divisor must be a finite number other than 0");
  };
  auto atLeastOne = [&](int pair, const char* label, int32_t value) {
    if (value < 1) refuse(pair, label, std::to_string(value) + " below 1");
  };
  auto path = [&](int pair, const char* label, const std::string& value) {
    if (!platform::fs::IsSafeRelativePath(value)) refuse(pair, label, "\"" + value + "\" leaves the game's folders");
  };
  // Only the four files the scene build loads are checked; the spare ones are not.
  path(2, "base texture", d.baseTexture);
  path(3, "detail texture", d.detailTexture);
  path(5, "water texture", d.waterTexture);
  path(7, "height map", d.heightMap);
  cells(9, "cells x", d.cellsX);
  cells(10, "cells z", d.cellsZ);
  size(13, "cell size x", d.cellSizeX, d.cellsX);
  // Unlike the cell sizes, 0 is allowed here and gives flat ground.
  if (!std::isfinite(d.heightScale) || d.heightScale < 0.0f)
    refuse(14, "height scale", "height scale must be a finite number of 0 or more");
  size(15, "cell size z", d.cellSizeZ, d.cellsZ);
  atLeastOne(17, "patch size", d.patchSize);
  atLeastOne(18, "detail tiling", d.detailTiling);
  divisor(22, "map x divisor", d.mapXDivisor);
  divisor(23, "map z divisor", d.mapZDivisor);
  return ok;
}

// False means that the file is missing or did not open, and definition is then untouched. A file
// that is too short still returns true; its missing values become 0 and CheckMapDefinition refuses
// the cell counts.
bool ReadMapDefinition(const std::string& file, const std::string& mapFolder, MapDefinition& definition) {
  if (!FileExists(file.c_str())) return false;
  // File number 1 is shared, so whatever is still open under it is closed first.
  if (FileOpen(1)) CloseFile(1);
  OpenToRead(1, file.c_str());
  if (!FileOpen(1)) return false;
  std::vector<std::string> lines;
  lines.reserve(kDefinitionLines);
  for (int i = 0; i < kDefinitionLines; ++i) {
    // After the end of the file empty lines fill up the count, so the decoder gets
    // kDefinitionLines lines in each case.
    const char* line = FileEnd(1) ? "" : ReadString(1);
    lines.push_back(Cut(line ? line : ""));
  }
  CloseFile(1);
  definition = DecodeMapDefinition(lines, mapFolder);
  return true;
}

}  // namespace game::map
