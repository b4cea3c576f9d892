/*
 * Prepares the ground of a battle, which is a row of terrain modules side by side along x. A
 * parameter file is read by line number, a module and its orientation are drawn for each slot, and
 * the resulting height map and texture are written as bitmaps. BuildBattleTerrain then turns those
 * files into terrain and records the bounds that the position functions read, so it has to run
 * after generation. A network client only reads the parameters and takes the drawn results from
 * the host through the Apply functions. Engine and network work goes through the hooks of
 * Services(), and a hook that is not set is passed over.
 */
#include "game/battle3d/field/battle_field.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/commands/core.h"
#include "engine/commands/image.h"
#include "engine/commands/memblock.h"
#include "game/battle3d/field/capture_points.h"
#include "game/battle3d/field/cell_grid.h"
#include "game/battle3d/field/field_services.h"
#include "game/battle3d/field/world_objects.h"
#include "game/data/tables.h"
#include "platform/data_error.h"
#include "platform/fs.h"

namespace game::battle3d {

// Filled by BuildBattleTerrain in slot order, from low x to high x. A row whose terrain number is
// not above 0 is skipped by FindBattleModuleAt.
BattleModuleRow BattleModuleTable[kBattleModules];
// The first kBattleModules entries are the object numbers of the module terrains, so they must be
// set before BuildBattleTerrain runs.
int32_t BattleObjectNumbers[kBattleObjectNumberCount];
// Vertical scale by slot, drawn by GenerateRandomBattleMap or, on a client, set from the host's
// control.
float BattleHeightScale[kBattleModules];
ModuleDraw BattleModuleDraws[kBattleModules];
RandomMapParameters BattleMapParameters;

// The static inside the function is constructed on the first call, so the hooks can be set at any
// time, even while other globals are being initialised.
FieldServices& Services() {
  static FieldServices services;
  return services;
}

namespace {

using platform::image::Picture;

// Holds the module textures side by side between the calls of RadarStripStep and is emptied after
// the last slot.
Picture g_radarStrip;
Picture g_radar;

// An unset hook counts as no, here and in IsClient, so a single machine is neither host nor client
// and generates its map without sending anything.
bool IsHost() {
  const FieldServices& s = Services();
  return s.isNetworkHost && s.isNetworkHost();
}
bool IsClient() {
  const FieldServices& s = Services();
  return s.isNetworkClient && s.isNetworkClient();
}
void Wait(int32_t ms) {
  if (Services().wait) Services().wait(ms);
}
void LoadingScreen() {
  if (Services().showLoadingScreen) Services().showLoadingScreen();
}

// Blank lines are kept, because the parameters are addressed by line number. Carriage returns are
// dropped, so "a\r\n\r\nb" gives "a", "" and "b". A newline at the very end adds no extra line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The leading number of a line, 0 when none.
double LeadingNumber(const std::string& line) {
  const char* p = line.c_str();
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  // strtod also accepts "inf" and "nan", which is why the readers below test for a finite value.
  // Text after the number is ignored: "12 cells" gives 12.
  const double value = std::strtod(p, &end);
  if (end == p) return 0.0;
  return value;
}

// Reads values by line number, counted from 1. It holds references only, so the lines and the file
// name must outlive it.
struct ParseContext {
  const std::vector<std::string>& lines;
  const std::string& file;
  // A line past the end is an empty string, which reads as the number 0. A short or missing file
  // therefore ends in the fallbacks of the readers and not in an access outside the vector.
  std::string Line(int number) const {
    return number >= 1 && static_cast<size_t>(number) <= lines.size() ? lines[number - 1] : std::string();
  }
  void Report(int number, const char* key, const std::string& text) const {
    platform::ReportDataError(file, number, key, text);
  }
  // Clamps while the value is still a double, since converting an out-of-range double to an
  // integer is undefined. A count of 1200 becomes 999 and is reported; 2.7 becomes 2 without a
  // report.
  int32_t Int(int number, const char* key, int32_t low, int32_t high) const {
    const double value = LeadingNumber(Line(number));
    double kept = value;
    if (!std::isfinite(value) || value < low) kept = low;
    if (value > high) kept = high;
    const int32_t result = static_cast<int32_t>(kept);
    // Written as a negated range test so that a NaN, which fails both comparisons, is reported
    // too.
    if (!(value >= low && value <= high))
      Report(number, key, "out of range " + std::to_string(low) + "-" + std::to_string(high) + ", taken as " +
                              std::to_string(result));
    return result;
  }
  // The limit of 1e30 stays well inside the range of float, so the conversion cannot overflow to
  // infinity.
  float Float(int number, const char* key) const {
    const double value = LeadingNumber(Line(number));
    if (!std::isfinite(value) || std::fabs(value) > 1e30) {
      Report(number, key, "not a finite number, taken as 0");
      return 0.0f;
    }
    return static_cast<float>(value);
  }
  // A scale: finite and above 0; the smallest step 0.001 otherwise.
  float Scale(int number, const char* key) const {
    const double value = LeadingNumber(Line(number));
    // Checked as the float it becomes: a tiny value would round to 0.
    const float scale = std::isfinite(value) && std::fabs(value) <= 1e30 ? static_cast<float>(value) : 0.0f;
    if (!(scale > 0.0f)) {
      Report(number, key, "must be above 0, taken as 0.001");
      return 0.001f;
    }
    return scale;
  }
};

// The casts to unsigned char are needed because tolower is undefined for negative values, which
// plain char can hold for non-ASCII letters.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) { return a.size() == b.size() && StartsWithNoCase(a, b); }

// The texture endings ApplyModuleControl accepts from the host. An ending added to TextureSuffix
// must be added here as well, or clients refuse that texture. The spelling is part of the file
// names.
constexpr const char* kTextureSuffixes[] = {"-open.bmp",   "-forrest.bmp", "-mountains.bmp", "-desert.bmp", "-jungle.bmp",
                                            "-snow.bmp",   "-urban.bmp",   "-snowing.bmp",   "-mud.bmp"};

// A file that cannot be read and one that cannot be decoded both give nullopt; callers do not tell
// them apart.
std::optional<Picture> ReadPicture(const std::string& file) {
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(file, bytes)) return std::nullopt;
  return platform::image::Decode(bytes.data(), bytes.size());
}

// An encoding without any bytes counts as a failure and is not written over the existing file.
bool WritePicture(const std::string& file, const Picture& picture) {
  const std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Bmp, picture);
  return !bytes.empty() && platform::fs::ReplaceWriteBytes(file, bytes);
}

float GroundAt(float x, float z) {
  const int32_t terrain = FindBattleModuleAt(x);
  const FieldServices& s = Services();
  return s.terrainGroundHeight ? s.terrainGroundHeight(terrain, x, z) : 0.0f;
}

// The engine's angle easing: the shorter difference divided by the speed (below 1 counts as 1).
float Ease(float current, float target, float speed) {
  // The remainder lies between -360 and 360, and the two corrections bring it to the shorter way
  // round. From 350 to 10 with speed 2 the difference is -340, then 20; half of it leads to 360,
  // which wraps to 0.
  float difference = std::fmod(target - current, 360.0f);
  if (difference > 180.0f) difference -= 360.0f;
  if (difference < -180.0f) difference += 360.0f;
  if (speed < 1.0f) speed = 1.0f;
  float result = std::fmod(current + difference / speed, 360.0f);
  if (result < 0.0f) result += 360.0f;
  return result;
}

}  // namespace

// ---- Positions ------------------------------------------------------------------------

int32_t FindBattleModuleAt(float x, int32_t* slot) {
  // Neighbouring modules overlap slightly and both bounds are inclusive, so in a shared strip the
  // lower slot wins. The slot handed back counts from 1.
  for (int32_t k = 0; k < kBattleModules; ++k) {
    const BattleModuleRow& row = BattleModuleTable[k];
    if (row.terrain > 0 && x >= row.xMin && x <= row.xMax) {
      if (slot) *slot = k + 1;
      return row.terrain;
    }
  }
  // Outside the modules the slot is still set to 1, so only the returned 0 tells the caller that
  // no terrain was found.
  if (slot) *slot = 1;
  return 0;
}

namespace {
// Truncates a cell coordinate; positions far outside the field (or not a
// number, from a peer) give a cell far outside the grid instead of overflowing.
int32_t CellOf(float offset) {
  // A cell is two units wide. Truncation goes toward zero, so an offset of 7 gives cell 3 and an
  // offset of -1 still gives cell 0.
  const float cell = offset * 0.5f;
  // The negated comparisons also catch NaN, which would otherwise reach the undefined conversion
  // below.
  if (!(cell > -1e8f)) return -100000000;
  if (!(cell < 1e8f)) return 100000000;
  return static_cast<int32_t>(cell);
}
}  // namespace

CellIndex WorldToBattleCell(float x, float z) { return {CellOf(x - BattleMinX()), CellOf(z - BattleMinZ())}; }

// Keeps a margin of 5 units inside the outer bounds. A NaN coordinate fails the comparisons and
// counts as outside.
bool IsInsideBattleArea(float x, float z) {
  return x >= BattleMinX() + 5.0f && x <= BattleMaxX() - 5.0f && z >= BattleMinZ() + 5.0f && z <= BattleMaxZ() - 5.0f;
}

// The minima come from the first row and the maxima from row 2, so these four functions give the
// real field only once BuildBattleTerrain has filled the table.
float BattleMinX() { return BattleModuleTable[0].xMin; }
float BattleMinZ() { return BattleModuleTable[0].zMin; }
float BattleMaxX() { return BattleModuleTable[2].xMax; }
float BattleMaxZ() { return BattleModuleTable[2].zMax; }

// ---- Parameters ---------------------------------------------------------------------------

RandomMapParameters ParseRandomMapParameters(const std::string& text, const std::string& file) {
  // Each value sits on a fixed line of the file; the lines between are not read, so inserting or
  // removing one shifts every value after it.
  const std::vector<std::string> lines = SplitLines(text);
  const ParseContext in{lines, file};
  RandomMapParameters p;
  p.count = in.Int(4, "count", 1, 999);
  // BuildBattleTerrain appends this name to the maps folder, so a path leading elsewhere is
  // dropped and the terrain goes without a detail texture.
  p.detailTexture = in.Line(6);
  if (!p.detailTexture.empty() && !platform::fs::IsSafeRelativePath(p.detailTexture)) {
    in.Report(6, "detail texture", "a path outside the game's folders, not used");
    p.detailTexture.clear();
  }
  // Samples along one side of a module. At least 2 are needed, because successive modules are
  // placed n - 1 cells apart. ApplyHostHeightMap also accepts only height maps of this size.
  p.size = in.Int(10, "size", 2, 4097);
  p.cellScaleX = in.Scale(18, "x scale");
  p.heightFactor = in.Scale(20, "height factor");
  p.cellScaleZ = in.Scale(22, "z scale");
  p.split = in.Int(24, "split", 1, 4097);
  p.tiling = in.Int(26, "tiling", 1, 1 << 20);
  p.x = in.Float(28, "x");
  p.y = in.Float(30, "y");
  p.z = in.Float(32, "z");
  p.ambient = in.Int(38, "ambient", 0, 100);
  p.lightX = in.Float(40, "light x");
  p.lightY = in.Float(42, "light y");
  p.lightZ = in.Float(44, "light z");
  p.lightRed = in.Float(46, "light red");
  p.lightGreen = in.Float(48, "light green");
  p.lightBlue = in.Float(50, "light blue");
  p.lightIntensity = in.Float(52, "light intensity");
  return p;
}

RandomMapParameters ReadRandomMapParameters() {
  std::vector<uint8_t> bytes;
  // A missing file is parsed as empty text, which gives the fallbacks: count 1, size 2, scales of
  // 0.001.
  if (!platform::fs::ReadWholeFile(kModuleFile, bytes)) {
    platform::ReportDataError(kModuleFile, 0, "", "missing; an empty module set is used");
    bytes.clear();
  }
  return ParseRandomMapParameters(std::string(bytes.begin(), bytes.end()));
}

std::string ModulePath(int32_t module) {
  char number[16];
  // Pads to three digits, so module 7 becomes "modul-007". The count limit of 999 keeps the number
  // at three digits, the length ApplyModuleControl expects.
  std::snprintf(number, sizeof(number), "%03d", module);
  return std::string(kModuleFolder) + "modul-" + number;
}

// Weather 2, 3 and 4 decide the ending alone; with any other weather the terrain decides. A
// terrain outside 1-7 then gives an empty ending.
const char* TextureSuffix(int32_t weather, int32_t terrain) {
  switch (weather) {
    case 2: return "-snowing.bmp";
    case 3: return "-snow.bmp";
    case 4: return "-mud.bmp";
    default: break;
  }
  if (terrain >= 1 && terrain <= 7) {
    static const char* const byTerrain[] = {"-open.bmp",   "-forrest.bmp", "-mountains.bmp", "-desert.bmp",
                                            "-jungle.bmp", "-snow.bmp",    "-urban.bmp"};
    return byTerrain[terrain - 1];
  }
  return "";
}

std::string ComposedFile(int32_t slot, bool heightMap, const char* extension) {
  // Takes the last digit and keeps it from going negative, so the name always gets one character
  // from 0 to 9; slot -1 would give 9.
  const int digit = ((slot % 10) + 10) % 10;
  return std::string(kComposedFolder) + (heightMap ? "Heightmap-" : "TerrainTexture-") + static_cast<char>('0' + digit) +
         extension;
}

// ---- Generation ---------------------------------------------------------------------------

void ComposePicture(Picture& picture, bool heightMap, bool flip, bool mirror) {
  const uint32_t w = picture.width, h = picture.height;
  if (heightMap) {
    // An opaque pixel with green 205, laid over the outer seven samples on every side. The frame
    // is symmetric, so the flip and mirror below leave it unchanged. The tests add 7 to the
    // coordinate instead of subtracting it from the size, which would wrap in unsigned arithmetic
    // for a tiny picture.
    const uint32_t border = 0xFF000000u | (205u << 8);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        if (y < 7 || y + 7 >= h || x < 7 || x + 7 >= w) picture.pixels[static_cast<size_t>(y) * w + x] = border;
  }
  // For one value of flip exactly one of a slot's two pictures is turned upside down here, so both
  // must be composed with the same draw to stay matched. Halving the height leaves the middle row
  // of an odd picture in place.
  if (heightMap == flip) {  // a height map with flip, a texture without
    for (uint32_t y = 0; y < h / 2; ++y)
      for (uint32_t x = 0; x < w; ++x)
        std::swap(picture.pixels[static_cast<size_t>(y) * w + x], picture.pixels[static_cast<size_t>(h - 1 - y) * w + x]);
  }
  if (mirror) {
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w / 2; ++x)
        std::swap(picture.pixels[static_cast<size_t>(y) * w + x], picture.pixels[static_cast<size_t>(y) * w + w - 1 - x]);
  }
}

// Reads a module picture, composes it and writes it to the slot's own file, where
// BuildBattleTerrain looks for it. False means a bad slot, an unreadable picture or a failed
// write.
bool ComposeBattleBitmaps(const std::string& file, int32_t slot, int32_t heightMap, int32_t flip, int32_t mirror,
                          int32_t turn) {
  if (slot < 0 || slot >= kBattleModules) return false;
  std::optional<Picture> picture = ReadPicture(file);
  if (!picture) {
    platform::ReportDataError(file, 0, "", "module picture missing or unreadable");
    return false;
  }
  ComposePicture(*picture, heightMap != 0, flip != 0, mirror != 0);
  if (turn >= 1 && turn <= 3) {
    const FieldServices& s = Services();
    if (s.rotateScratchImage)
      s.rotateScratchImage(static_cast<float>(turn * 90));
    else
      RotateImage(100, static_cast<float>(turn * 90));
  }
  if (!WritePicture(ComposedFile(slot, heightMap != 0), *picture)) return false;
  // Only height maps travel as pixels; for a texture the client gets the file name and composes
  // its own copy. A picture that failed to load or to be written has already returned above and is
  // not sent.
  if (heightMap && IsHost()) {
    Wait(200);
    if (Services().sendHeightMapImage) Services().sendHeightMapImage(*picture);
    LoadingScreen();
    Wait(200);
  }
  return true;
}

void GenerateRandomBattleMap(int32_t province) {
  BattleMapParameters = ReadRandomMapParameters();
  // The client leaves only after the parameters are read: it needs the size to check the host's
  // height maps and the scales to build the terrain.
  if (IsClient()) return;
  const RandomMapParameters& p = BattleMapParameters;
  // An unknown province counts as terrain 0 and weather 0, which leads to the plain height factor
  // and an empty texture ending.
  const bool validProvince = province >= 0 && province < data::kProvinceCount;
  const int32_t terrain = validProvince ? data::ProvinceTable[province].terrain : 0;
  const int32_t weather = validProvince ? data::ProvinceTable[province].weather : 0;
  const FieldServices& s = Services();
  for (int32_t k = 0; k < kBattleModules; ++k) {
    ModuleDraw& draw = BattleModuleDraws[k];
    draw.module = RandomInteger(p.count - 1) + 1;
    // Holds the number inside 1 to count whatever was drawn, since the file names are built from
    // it.
    if (draw.module < 1) draw.module = 1;
    if (draw.module > p.count) draw.module = p.count;
    draw.flip = RandomInteger(1) == 1 ? 1 : 0;
    draw.mirror = RandomInteger(1) == 1 ? 1 : 0;
    draw.turn = RandomInteger(3);
    const std::string path = ModulePath(draw.module);
    ComposeBattleBitmaps(path + "-heightmap.bmp", k, 1, draw.flip, draw.mirror, draw.turn);
    if (IsHost() && s.sendModuleControl) {
      s.sendModuleControl(ModuleControl{path, k, 1, draw.flip, draw.mirror, draw.turn, 0.0f});
      LoadingScreen();
      Wait(200);
    }
    const std::string texture = path + TextureSuffix(weather, terrain);
    ComposeBattleBitmaps(texture, k, 0, draw.flip, draw.mirror, draw.turn);
    int32_t drawn = -1;
    // The drawn number counts tenths of the height factor. Terrain 3 with a draw of 5 gives 15 + 5
    // = 20, twice the factor. Other terrains leave -1 and use the factor itself.
    switch (terrain) {
      case 1: drawn = 3 + RandomInteger(5); break;
      case 2: drawn = 3 + RandomInteger(7); break;
      case 3: drawn = 15 + RandomInteger(20); break;
      case 4: drawn = 5 + RandomInteger(10); break;
      case 5: drawn = 3 + RandomInteger(10); break;
      case 6: drawn = 3 + RandomInteger(10); break;
      case 7: drawn = 2 + RandomInteger(3); break;
      default: break;
    }
    float scale = drawn >= 0 ? static_cast<float>(drawn) * p.heightFactor * 0.1f : p.heightFactor;
    // The last module ignores the terrain's range and is kept low: a draw of 1 gives two tenths of
    // the height factor.
    if (k == 2) scale = static_cast<float>(RandomInteger(2) + 1) * p.heightFactor * 0.1f;
    // Cuts the scale to thousandths, so 1.23456 becomes 1.234.
    BattleHeightScale[k] = static_cast<float>(static_cast<int64_t>(scale * 1000.0f)) / 1000.0f;
    if (IsHost() && s.sendModuleControl) {
      // The scale is sent as a hundredfold value, 1.234 as 123.4, and ApplyModuleControl divides
      // it again. Both ends must keep the same factor.
      s.sendModuleControl(
          ModuleControl{texture, k, 0, draw.flip, draw.mirror, draw.turn, BattleHeightScale[k] * 100.0f});
      LoadingScreen();
      Wait(200);
    }
  }
  // Sent after the loop, when the pictures and controls of every slot have gone out, because the
  // terrain needs them all.
  if (IsHost() && s.sendBuildNow) {
    Wait(200);
    s.sendBuildNow();
    Wait(200);
  }
}

// Must be called for the slots in rising order: slot 0 sizes and clears the strip, and the last
// slot shrinks it to the radar picture. The strip takes its size from the first texture, so a
// larger later one is cut at the edges.
void RadarStripStep(int32_t slot, const Picture& texture) {
  if (slot == 0) {
    g_radarStrip.width = texture.width * 3;
    g_radarStrip.height = texture.height;
    g_radarStrip.pixels.assign(static_cast<size_t>(g_radarStrip.width) * g_radarStrip.height, 0xFF000000u);
  }
  const uint32_t left = static_cast<uint32_t>(slot) * texture.width;
  for (uint32_t y = 0; y < texture.height && y < g_radarStrip.height; ++y)
    for (uint32_t x = 0; x < texture.width && left + x < g_radarStrip.width; ++x)
      g_radarStrip.pixels[static_cast<size_t>(y) * g_radarStrip.width + left + x] = texture.At(x, y);
  if (slot != kBattleModules - 1) return;
  constexpr uint32_t kWidth = 384, kHeight = 128;
  g_radar.width = kWidth;
  g_radar.height = kHeight;
  g_radar.pixels.assign(kWidth * kHeight, 0xFF000000u);
  if (g_radarStrip.width > 0 && g_radarStrip.height > 0) {
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        // Takes the nearest strip pixel at or before the exact position: with a strip 768 wide, x
        // = 100 reads column 200. The product is formed in 64 bits so that a wide strip cannot
        // overflow it.
        const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * g_radarStrip.width / kWidth);
        const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * g_radarStrip.height / kHeight);
        g_radar.pixels[y * kWidth + x] = g_radarStrip.At(sx, sy);
      }
  }
  if (Services().storeRadarImage) Services().storeRadarImage(g_radar);
  g_radarStrip = Picture{};
}

// Empty until the last slot of a build has been added. The reference stays valid, but its content
// is replaced by the next build.
const Picture& RadarPicture() { return g_radar; }

// The battle terrain keeps every sample this many cells around the camera;
// beyond, its patches are drawn from every 2nd sample, then every 4th as the
// distance doubles: the far field costs a fraction of its triangles.
constexpr float kBattleTerrainFullDetailCells = 24.0f;

// Places the modules from low x to high x, records their bounds, and then adds ground plane,
// weather, sky and light. It relies on BattleMapParameters, BattleHeightScale and the composed
// files being ready.
void BuildBattleTerrain(int32_t province) {
  const RandomMapParameters& p = BattleMapParameters;
  const FieldServices& s = Services();
  const float n = static_cast<float>(p.size);
  // The module set's detail texture, which every module's terrain lays over
  // its own texture (without it the terrain repeats its own texture).
  if (!p.detailTexture.empty() && s.loadImageOnce)
    s.loadImageOnce(std::string("maps\\") + p.detailTexture, TerrainModuleRequest{}.detailImage);
  float x = p.x;
  float previousWidth = 0.0f;
  for (int32_t k = 0; k < kBattleModules; ++k) {
    // A module of n samples has n - 1 cells between them, so the next one starts one sample
    // spacing before the end of the previous width. With 128 samples and a width of 256 the step
    // is 254.
    if (k > 0) x += previousWidth * (n - 1.0f) / n;
    TerrainModuleRequest request;
    request.slot = k;
    request.object = BattleObjectNumbers[k];
    request.textureImage = 3 + k;
    request.heightMapFile = ComposedFile(k, true, ".bmp");
    request.textureFile = ComposedFile(k, false, ".bmp");
    request.scaleX = p.cellScaleX / 0.5f;
    request.scaleY = BattleHeightScale[k] / 0.5f;
    request.scaleZ = p.cellScaleZ / 0.5f;
    request.split = p.split;
    request.tiling = p.tiling;
    request.lightX = p.lightX;
    request.lightY = p.lightY;
    request.lightZ = p.lightZ;
    request.lightRed = p.lightRed;
    request.lightGreen = p.lightGreen;
    request.lightBlue = p.lightBlue;
    request.lightIntensity = p.lightIntensity;
    request.x = x;
    // Slot 1 lies 0.1 lower, so its base is not level with its neighbours in the strips where they
    // overlap.
    request.y = k == 1 ? p.y - 0.1f : p.y;
    request.z = p.z;
    // The distance is in world units, so the cell count is multiplied by the larger horizontal
    // scale: 24 cells at a scale of 2 are 48 units.
    request.detailDistance = kBattleTerrainFullDetailCells * std::max(request.scaleX, request.scaleZ);
    float width = n * request.scaleX, depth = n * request.scaleZ;
    if (s.buildModuleTerrain) s.buildModuleTerrain(request, width, depth);
    if (s.drawFirst) s.drawFirst(request.object);
    // From here on FindBattleModuleAt and the bounds functions know this module.
    BattleModuleTable[k] = BattleModuleRow{request.object, x, x + width, p.z, p.z + depth, request.y};
    previousWidth = width;
    std::optional<Picture> texture = ReadPicture(request.textureFile);
    // An unreadable texture is passed on as an empty picture, because the radar is only finished
    // when the call for the last slot arrives.
    RadarStripStep(k, texture ? *texture : Picture{});
  }
  const BattleModuleRow& first = BattleModuleTable[0];
  const float width0 = first.xMax - first.xMin, depth0 = first.zMax - first.zMin;
  // The plane lies 1.25 below the first module and reaches beyond the field on every side, using
  // the image number of the last module's texture. Its size is derived from the first module
  // alone.
  if (s.makeGroundPlane)
    s.makeGroundPlane(25, first.xMin - 125.0f, first.y - 1.25f, first.zMin - 375.0f, 4.0f * width0, 5.0f * depth0,
                      3 + kBattleModules - 1);
  const int32_t weather =
      province >= 0 && province < data::kProvinceCount ? data::ProvinceTable[province].weather : 0;
  auto fog = [&](int32_t r, int32_t g, int32_t b, int32_t value) {
    if (s.setBattleFog) s.setBattleFog(r, g, b, value);
  };
  // Weather without a case here, 0 included, adds neither particles nor fog.
  switch (weather) {
    case 1:
      if (s.makeSnowEmitter) s.makeSnowEmitter(100);
      fog(127, 255, 212, 50);
      break;
    case 2:
      if (s.makeAreaParticles) s.makeAreaParticles(1);
      fog(255, 255, 255, 40);
      break;
    case 3:
      if (s.makeAreaParticles) s.makeAreaParticles(2);
      fog(255, 255, 255, 30);
      break;
    case 4:
      if (s.makeSnowEmitter) s.makeSnowEmitter(50);
      fog(127, 255, 212, 65);
      break;
    default: break;
  }
  if (s.makeSkybox) s.makeSkybox(weather, (BattleMinX() + BattleMaxX()) * 0.5f, depth0 * 0.5f);
  if (s.setAmbientLight) s.setAmbientLight(p.ambient);
  if (s.setCameraRange) s.setCameraRange(0.1f, 1000.0f);
}

// Samples the ground under the four corners of the vehicle and eases its pitch and roll toward the
// slope found. Without the hook, or when the combatant has no such object, nothing changes.
void TiltToGround(int32_t combatant, float speed) {
  const FieldServices& s = Services();
  if (!s.combatantVehicle) return;
  const FieldObject o = s.combatantVehicle(combatant);
  if (!o.exists) return;
  const float w = o.sizeX, d = o.sizeZ;
  // Heading 0 points along +z and 90 along +x, so a distance of 2 at heading 90 adds 2 to x.
  auto along = [](float x, float z, float angle, float distance, float& outX, float& outZ) {
    const float radians = angle * 3.14159265358979f / 180.0f;
    outX = x + std::sin(radians) * distance;
    outZ = z + std::cos(radians) * distance;
  };
  float fx, fz, bx, bz;
  // sizeX is taken as the length along the heading and sizeZ as the width across it. The middles
  // of front and back come first, then the corners to each side of them.
  along(o.x, o.z, o.angleY, w / 2, fx, fz);
  along(o.x, o.z, o.angleY + 180.0f, w / 2, bx, bz);
  float p[4][2];
  along(fx, fz, o.angleY - 90.0f, d / 2, p[0][0], p[0][1]);  // front left
  along(fx, fz, o.angleY + 90.0f, d / 2, p[1][0], p[1][1]);  // front right
  along(bx, bz, o.angleY - 90.0f, d / 2, p[2][0], p[2][1]);  // back left
  along(bx, bz, o.angleY + 90.0f, d / 2, p[3][0], p[3][1]);  // back right
  const float fl = GroundAt(p[0][0], p[0][1]), fr = GroundAt(p[1][0], p[1][1]);
  const float bl = GroundAt(p[2][0], p[2][1]), br = GroundAt(p[3][0], p[3][1]);
  // Back minus front on each side, so a positive pitch means the rear stands higher. The steeper
  // side decides, and on a tie the left one does; roll is found the same way from front and back.
  const float left = bl - fl, right = br - fr;
  const float pitch = std::fabs(right) > std::fabs(left) ? right : left;
  const float front = fr - fl, back = br - bl;
  const float roll = std::fabs(back) > std::fabs(front) ? back : front;
  const float targetX = std::atan2(pitch, w) * 180.0f / 3.14159265358979f;
  const float targetZ = std::atan2(roll, d) * 180.0f / 3.14159265358979f;
  // A larger speed turns more slowly, since Ease divides by it. With speed 20 the pitch covers
  // half the difference, while the roll's divisor of 0.5 counts as 1 and reaches its target at
  // once.
  const float ax = Ease(o.angleX, targetX, speed * 0.1f);
  const float az = Ease(o.angleZ, targetZ, speed * 0.025f);
  if (s.setVehicleAngles) s.setVehicleAngles(combatant, ax, az);
}

// ---- From the host ---------------------------------------------------------------------------

bool ApplyModuleControl(const std::string& file, int32_t slot, int32_t heightMap, int32_t flip, int32_t mirror,
                        int32_t turn, float heightScale100) {
  // The flags, the turn and the file name are checked before the height scale or a file is
  // changed, so a refused control leaves the field as it was.
  if (slot < 0 || slot >= kBattleModules || (heightMap != 0 && heightMap != 1) || (flip != 0 && flip != 1) ||
      (mirror != 0 && mirror != 1) || turn < 0 || turn > 3)
    return false;
  const std::string prefix = std::string(kModuleFolder) + "modul-";
  // The length test guarantees that the three digits exist before the loop and substr reach for
  // them.
  if (!StartsWithNoCase(file, prefix) || file.size() < prefix.size() + 3) return false;
  for (size_t i = prefix.size(); i < prefix.size() + 3; ++i)
    if (!std::isdigit(static_cast<unsigned char>(file[i]))) return false;
  const std::string suffix = file.substr(prefix.size() + 3);
  // A height map control is only checked and changes nothing, because its pixels arrive separately
  // through ApplyHostHeightMap. The empty ending is accepted since the host sends the bare module
  // path here.
  if (heightMap) return suffix.empty() || EqualNoCase(suffix, "-heightmap.bmp");
  bool known = false;
  for (const char* candidate : kTextureSuffixes) known = known || EqualNoCase(suffix, candidate);
  if (!known || !std::isfinite(heightScale100) || heightScale100 < 0.0f || heightScale100 > 1e7f) return false;
  BattleHeightScale[slot] = heightScale100 / 100.0f;
  return ComposeBattleBitmaps(file, slot, 0, flip, mirror, turn);
}

// The host's picture is already framed, flipped and mirrored, so it is written as it is.
// BattleMapParameters must have been read before, as the size is compared with it.
bool ApplyHostHeightMap(int32_t slot, const Picture& picture) {
  if (slot < 0 || slot >= kBattleModules) return false;
  const uint32_t n = static_cast<uint32_t>(BattleMapParameters.size);
  if (picture.width != n || picture.height != n || picture.pixels.size() != static_cast<size_t>(n) * n) return false;
  return WritePicture(ComposedFile(slot, true), picture);
}

bool ApplyHostHeightMapImage(int32_t slot, int32_t image) {
  constexpr int32_t kBlock = 241;  // the memory block the image's pixels pass through
  if (slot < 0 || slot >= kBattleModules || image < 1 || !ImageExists(image)) return false;
  // Anything already in this block is discarded, so other code must not keep data under its
  // number.
  if (MemblockExists(kBlock)) DeleteMemblock(kBlock);
  ImageToMemblock(image, kBlock);
  if (!MemblockExists(kBlock)) return false;
  const int32_t size = MemblockSize(kBlock);
  // The block starts with three 32-bit values, width, height and bits per pixel, and the pixels
  // follow from byte 12. A block too short for them reads as size 0 and is refused.
  const int32_t width = size >= 12 ? MemblockDword(kBlock, 0) : 0, height = size >= 12 ? MemblockDword(kBlock, 4) : 0;
  const int32_t bits = size >= 12 ? MemblockDword(kBlock, 8) : 0;
  const int32_t bytes = bits / 8;
  Picture picture;
  // Refused before any pixel is read: a size other than the module set's, or
  // a block shorter than its pixels.
  const int32_t n = BattleMapParameters.size;
  const bool fits = width == n && height == n && (bits == 32 || bits == 16) &&
                    static_cast<int64_t>(size) >= 12 + static_cast<int64_t>(width) * height * bytes;
  if (fits) {
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    picture.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t k = 0; k < picture.pixels.size(); ++k) {
      // A 32-bit offset is enough: the largest size of 4097 at 4 bytes a pixel ends near 67
      // million.
      const int32_t at = 12 + static_cast<int32_t>(k) * bytes;
      if (bits == 32) {
        picture.pixels[k] = static_cast<uint32_t>(MemblockDword(kBlock, at)) | 0xFF000000u;
      } else {  // 5-6-5
        const uint32_t v = static_cast<uint32_t>(MemblockByte(kBlock, at)) |
                           (static_cast<uint32_t>(MemblockByte(kBlock, at + 1)) << 8);
        // Stretches 5 and 6 bits to 0-255 so that the full value stays full: 31 becomes 255, and a
        // green of 51 becomes 206.
        const uint32_t r = ((v >> 11) & 31) * 255 / 31, g = ((v >> 5) & 63) * 255 / 63, b = (v & 31) * 255 / 31;
        picture.pixels[k] = 0xFF000000u | (r << 16) | (g << 8) | b;
      }
    }
  }
  // Freed for a refused image as well, so the block never outlives the call.
  DeleteMemblock(kBlock);
  return fits && ApplyHostHeightMap(slot, picture);
}

// Clears the module rows, scales, draws, headquarters objects, grid and capture points. The map
// parameters, the object numbers and the radar picture are kept.
void ResetBattleField() {
  for (BattleModuleRow& row : BattleModuleTable) row = BattleModuleRow{};
  for (float& scale : BattleHeightScale) scale = 0.0f;
  for (ModuleDraw& draw : BattleModuleDraws) draw = ModuleDraw{};
  std::memset(HQPartObjects, 0, sizeof(HQPartObjects));
  std::memset(BattleCellGrid, 0, sizeof(BattleCellGrid));
  for (auto& column : BattleCellGrid)
    for (BattleCell& cell : column) {
      // After the memset a slot would read as model 0, so the slots of both layers are set to -1,
      // the mark for no model.
      for (CellSlot& slot : cell.ground) slot.model = -1;
      for (CellSlot& slot : cell.second) slot.model = -1;
    }
  ResetCapturePoints();
}

}  // namespace game::battle3d
