// Generating a battlefield: the module set's parameters, module and texture
// names, the draws, the composed pictures, the terrains side by side, the
// overview picture, the weather, and what a client takes from the host.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "platform/fs.h"
#include "platform/image/image_file.h"
#include "tests/game/battle3d/field/field_fixture.h"
#include "tests/support/reference_picture.h"

namespace {

using namespace fieldtest;
using platform::image::Picture;

// The 52 lines of a module set's file; `values` replaces lines by number.
std::string ModuleDat(std::vector<std::pair<int, std::string>> values) {
  std::vector<std::string> lines(52, "label");
  const std::pair<int, std::string> defaults[] = {
      {4, "2"},    {6, "battles\\random\\detail.bmp"}, {10, "16"},   {18, "1.5"},  {20, "1.2345"}, {22, "1.5"},
      {24, "8"},   {26, "4"},                          {28, "10.0"}, {30, "-2.0"}, {32, "20.0"},   {38, "40"},
      {40, "0.5"}, {42, "-1"},                         {44, "0.25"}, {46, "1"},    {48, "0.9"},    {50, "0.8"},
      {52, "0.75"}};
  for (const auto& [line, text] : defaults) lines[line - 1] = text;
  // Replacements go in after the defaults and therefore win over them.
  for (const auto& [line, text] : values) lines[line - 1] = text;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A failed ASSERT leaves only this helper; the calling test runs on and fails later for want of
// the file.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) << path;
}

// A picture whose every pixel differs: red x, green y, blue a seed.
Picture Pattern(uint32_t w, uint32_t h, uint32_t seed) {
  // The seed goes into the lowest byte unmasked, so it must stay below 256 or it would spill into
  // green. Pixel (2, 1) with seed 7 has red 26 and green 17, which makes 0xFF1A1107. Colours
  // repeat beyond 256 columns or rows.
  Picture p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) p.pixels[y * w + x] = 0xFF000000u | (x * 13 % 256) << 16 | (y * 17 % 256) << 8 | seed;
  return p;
}

void WritePicture(const std::string& path, const Picture& picture) {
  const std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Bmp, picture);
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(path, bytes)) << path;
}

// An unreadable file gives nullopt, so callers check the result before they look at pixels.
std::optional<Picture> ReadBack(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!platform::fs::ReadWholeFile(path, bytes)) return std::nullopt;
  return platform::image::Decode(bytes.data(), bytes.size());
}

// The result of the read is dropped here. A test that compares two files has to make sure itself
// that there was something to compare.
std::vector<uint8_t> Bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  platform::fs::ReadWholeFile(path, bytes);
  return bytes;
}

// Gives each test a fresh World and a reset field. The tests write a module set and its pictures
// below the working folder, generate from them, and then check the global tables, the composed
// files or what the service functions recorded. Being a member, the World empties the services
// when the test object goes.
class GenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::fs::ResetFolders();
    // Relative paths in the tests start from this folder, so it is set before anything is written
    // or read.
    ASSERT_TRUE(platform::fs::SetWorkingFolder("files"));
    world.Install();
    ResetBattleField();
    // Terrain 1 with weather 0 selects the "-open.bmp" textures, which the host test relies on.
    game::data::ProvinceTable[kProvince].terrain = 1;
    game::data::ProvinceTable[kProvince].weather = 0;
    for (int k = 0; k < kBattleModules; ++k) BattleObjectNumbers[k] = 61 + k;
  }
  // Modules 1..count of 16 x 16 with a height map and every texture.
  void WriteModules(int count, uint32_t size = 16) {
    for (int m = 1; m <= count; ++m) {
      // The blue channel tells the files apart: module 1 has 10 in its height map and 11 in its
      // textures, module 2 has 20 and 21. As blue is one byte, count may not pass 25.
      WritePicture(ModulePath(m) + "-heightmap.bmp", Pattern(size, size, 10 * m));
      for (const char* suffix : {"-open.bmp", "-forrest.bmp", "-mountains.bmp", "-desert.bmp", "-jungle.bmp",
                                 "-snow.bmp", "-urban.bmp", "-snowing.bmp", "-mud.bmp"})
        WritePicture(ModulePath(m) + suffix, Pattern(size, size, 10 * m + 1));
    }
  }
  static constexpr int kProvince = 5;
  World world;
};

TEST_F(GenerationTest, ParametersAreReadLineByLine) {
  WriteText(kModuleFile, ModuleDat({}));
  const RandomMapParameters p = ReadRandomMapParameters();
  EXPECT_EQ(p.count, 2);
  EXPECT_EQ(p.detailTexture, "battles\\random\\detail.bmp");
  EXPECT_EQ(p.size, 16);
  EXPECT_FLOAT_EQ(p.cellScaleX, 1.5f);
  EXPECT_FLOAT_EQ(p.heightFactor, 1.2345f);
  EXPECT_EQ(p.split, 8);
  EXPECT_EQ(p.tiling, 4);
  EXPECT_FLOAT_EQ(p.y, -2.0f);
  EXPECT_EQ(p.ambient, 40);
  EXPECT_FLOAT_EQ(p.lightY, -1.0f);
  EXPECT_FLOAT_EQ(p.lightIntensity, 0.75f);
  // Values stand on even lines, but some even lines, such as 2, 8 and 12, still read "label". They
  // must not be reported as bad numbers.
  EXPECT_TRUE(world.errors.empty());
}

TEST_F(GenerationTest, ValuesOutOfRangeTakeTheNearestLegalOne) {
  // The pointer to member lets one loop check a different field in each case.
  struct Case {
    const char* what;
    int line;
    const char* text;
    int32_t RandomMapParameters::*field;
    int32_t expected;
  } cases[] = {
      {"count 0", 4, "0", &RandomMapParameters::count, 1},
      {"count 5000", 4, "5000", &RandomMapParameters::count, 999},
      {"size 0", 10, "0", &RandomMapParameters::size, 2},
      {"size without a number", 10, "cells", &RandomMapParameters::size, 2},
      {"size 1e9", 10, "1e9", &RandomMapParameters::size, 4097},
      {"split -3", 24, "-3", &RandomMapParameters::split, 1},
      {"tiling 0", 26, "0", &RandomMapParameters::tiling, 1},
  };
  // Errors are cleared per case because exactly one is expected for the single bad line. The text
  // "1e9" must be read as a number with an exponent: read as 1 it would end at the lower limit 2,
  // not at 4097.
  for (const Case& c : cases) {
    world.errors.clear();
    const RandomMapParameters p = ParseRandomMapParameters(ModuleDat({{c.line, c.text}}));
    EXPECT_EQ(p.*c.field, c.expected) << c.what;
    EXPECT_EQ(world.errors.size(), 1u) << c.what;
  }
  // Infinity goes to the lower limit like a value that is no number, not to some upper one. The
  // last entry shows that a legal scale passes unchanged.
  struct ScaleCase {
    const char* text;
    float expected;
  } scales[] = {{"0", 0.001f}, {"-2", 0.001f}, {"nan", 0.001f}, {"inf", 0.001f}, {"2.5", 2.5f}};
  for (const ScaleCase& c : scales) {
    const RandomMapParameters p = ParseRandomMapParameters(ModuleDat({{18, c.text}, {20, c.text}, {22, c.text}}));
    EXPECT_FLOAT_EQ(p.cellScaleX, c.expected) << c.text;
    EXPECT_FLOAT_EQ(p.heightFactor, c.expected) << c.text;
    EXPECT_FLOAT_EQ(p.cellScaleZ, c.expected) << c.text;
  }
  // A path that climbs out of the folder becomes an empty name, which the terrain build takes as
  // no detail texture.
  const RandomMapParameters unsafe = ParseRandomMapParameters(ModuleDat({{6, "..\\..\\etc\\passwd"}}));
  EXPECT_EQ(unsafe.detailTexture, "");
}

TEST_F(GenerationTest, MissingFileGivesTheLimits) {
  // A working folder without the module set.
  ASSERT_TRUE(platform::fs::SetWorkingFolder("Valtoria"));
  const RandomMapParameters p = ReadRandomMapParameters();
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.size, 2);
  EXPECT_FALSE(world.errors.empty());
  // Building without the file divides by the size: the limit keeps it finite.
  BattleMapParameters = p;
  BuildBattleTerrain(kProvince);
  // The last slot is placed by the step between modules, so a step that is not finite would show
  // in its right edge.
  EXPECT_TRUE(std::isfinite(BattleModuleTable[2].xMax));
}

TEST_F(GenerationTest, ModuleAndTextureNames) {
  for (auto [module, name] : std::vector<std::pair<int, std::string>>{
           {7, "modul-007"}, {42, "modul-042"}, {123, "modul-123"}, {1, "modul-001"}})
    EXPECT_EQ(ModulePath(module), std::string("maps\\battles\\random\\") + name);
  // Weather 2, 3 and 4 decide the texture whatever the terrain: terrain 1 and terrain 7 both give
  // "-snowing.bmp" under weather 2. Under the other weathers listed the terrain decides, and
  // terrains 0 and 8 have no texture, hence the empty suffix.
  struct Case {
    int weather, terrain;
    std::string suffix;
  } cases[] = {{2, 1, "-snowing.bmp"}, {2, 7, "-snowing.bmp"}, {3, 4, "-snow.bmp"}, {4, 3, "-mud.bmp"},
               {1, 1, "-open.bmp"},    {5, 2, "-forrest.bmp"}, {0, 3, "-mountains.bmp"}, {1, 4, "-desert.bmp"},
               {0, 5, "-jungle.bmp"},  {0, 6, "-snow.bmp"},    {0, 7, "-urban.bmp"},     {0, 8, ""},
               {0, 0, ""}};
  for (const Case& c : cases) EXPECT_EQ(TextureSuffix(c.weather, c.terrain), c.suffix) << c.weather << "/" << c.terrain;
  // Slots count from 0, and without a third argument the extension is the upper-case ".BMP". Both
  // spellings are in use, so the letter case is checked too.
  EXPECT_EQ(ComposedFile(2, true), "maps\\battles\\random\\temp\\Heightmap-2.BMP");
  EXPECT_EQ(ComposedFile(0, false, ".bmp"), "maps\\battles\\random\\temp\\TerrainTexture-0.bmp");
}

TEST_F(GenerationTest, DrawsCoverTheModuleSet) {
  // No pictures are written in this test, as only the draws are looked at. With a single module
  // each draw must be 1, which catches a range that starts at 0 or ends one too high.
  WriteText(kModuleFile, ModuleDat({{4, "1"}}));
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    platform::SeedRandom(seed);
    GenerateRandomBattleMap(kProvince);
    for (const ModuleDraw& draw : BattleModuleDraws) ASSERT_EQ(draw.module, 1);
  }
  WriteText(kModuleFile, ModuleDat({{4, "150"}}));
  std::set<int32_t> seen;
  std::set<int32_t> turns;
  // Up to 400 seeds with three draws each give 1200 draws for 150 modules, enough to meet them
  // all. The loop ends once the last one is seen, and both ends of the range, 1 and 150, have to
  // occur.
  for (uint32_t seed = 1; seed <= 400 && seen.size() < 150; ++seed) {
    platform::SeedRandom(seed);
    GenerateRandomBattleMap(kProvince);
    for (const ModuleDraw& draw : BattleModuleDraws) {
      ASSERT_GE(draw.module, 1);
      ASSERT_LE(draw.module, 150);
      seen.insert(draw.module);
      turns.insert(draw.turn);
    }
  }
  EXPECT_EQ(seen.size(), 150u);
  // All four turns must turn up over the same runs, and no value beside them.
  EXPECT_EQ(turns, (std::set<int32_t>{0, 1, 2, 3}));
}

TEST_F(GenerationTest, ComposingBordersFlipsAndMirrors) {
  constexpr uint32_t kSize = 16;
  const Picture source = Pattern(kSize, kSize, 7);
  // The colour expected in the outer 7 pixels of a composed height map. Textures get no border.
  const uint32_t border = 0xFF00CD00u;
  for (bool heightMap : {true, false})
    for (bool flip : {false, true})
      for (bool mirror : {false, true}) {
        Picture picture = source;
        ComposePicture(picture, heightMap, flip, mirror);
        // The two kinds read the flip flag the opposite way: a height map is turned upside down
        // when flip is set, a texture when it is not. Using one rule for both would lay the
        // texture the wrong way round over its heights.
        const bool upsideDown = heightMap ? flip : !flip;
        for (uint32_t y = 0; y < kSize; ++y)
          for (uint32_t x = 0; x < kSize; ++x) {
            // At 16 pixels a side only columns and rows 7 and 8 escape the border, so a height map
            // keeps just its middle 2 x 2. With mirror set, pixel (7, 7) takes its column from 15
            // - 7 = 8.
            const bool edge = x < 7 || y < 7 || x >= kSize - 7 || y >= kSize - 7;
            const uint32_t want = heightMap && edge ? border
                                                    : source.At(mirror ? kSize - 1 - x : x, upsideDown ? kSize - 1 - y : y);
            ASSERT_EQ(picture.At(x, y), want) << heightMap << flip << mirror << " at " << x << "," << y;
          }
      }
}

TEST_F(GenerationTest, TurnsAskForARotationThatChangesNothing) {
  engine::core::ErrorHandlerState state;
  // The handler keeps a pointer to this local state, so it must be taken out again before the test
  // returns.
  engine::core::SetCoreErrorHandler(&state);
  WritePicture("maps\\battles\\random\\modul-001-open.bmp", Pattern(16, 16, 3));
  std::vector<uint8_t> unturned;
  for (int turn = 0; turn <= 3; ++turn) {
    // Cleared for each turn, or the 116 left by one turn would pass for the error of the next.
    state.code = 0;
    ASSERT_TRUE(ComposeBattleBitmaps("maps\\battles\\random\\modul-001-open.bmp", 1, 0, 1, 0, turn));
    const std::vector<uint8_t> bytes = Bytes(ComposedFile(1, false));
    if (turn == 0) unturned = bytes;
    // Turns 1 to 3 raise error 116, yet the call succeeds and writes the same bytes as turn 0. The
    // turn is asked for but leaves no trace in the picture.
    EXPECT_EQ(bytes, unturned) << turn;
    EXPECT_EQ(state.code, turn == 0 ? 0 : 116) << turn;
  }
  engine::core::SetCoreErrorHandler(nullptr);
  // No picture exists for module 404, so composing has to report failure.
  EXPECT_FALSE(ComposeBattleBitmaps("maps\\battles\\random\\modul-404-open.bmp", 0, 0, 0, 0, 0));
}

TEST_F(GenerationTest, HeightScalesByTerrainCutToThousandths) {
  WriteText(kModuleFile, ModuleDat({}));
  WriteModules(2);
  // The lowest and highest whole number that can be drawn for each terrain. The scale is that
  // number times the height factor times 0.1, cut to three decimals: for terrain 1 the number 3
  // gives 0.37035 and so 0.370, and 8 gives 0.9876 and so 0.987.
  struct Case {
    int terrain, low, high;
  } cases[] = {{1, 3, 8}, {2, 3, 10}, {3, 15, 35}, {4, 5, 15}, {5, 3, 13}, {6, 3, 13}, {7, 2, 5}};
  const float factor = 1.2345f;
  for (const Case& c : cases) {
    game::data::ProvinceTable[kProvince].terrain = c.terrain;
    for (uint32_t seed = 1; seed <= 5; ++seed) {
      platform::SeedRandom(seed);
      GenerateRandomBattleMap(kProvince);
      for (int k = 0; k < kBattleModules; ++k) {
        const float scale = BattleHeightScale[k];
        EXPECT_FLOAT_EQ(scale * 1000.0f, std::round(scale * 1000.0f)) << c.terrain;
        // Which drawn value gives this scale, truncated?
        bool matched = false;
        // The last slot ignores the terrain and draws from 1 to 3, so its scale is 0.123, 0.246 or
        // 0.370 with this factor.
        const int low = k == 2 ? 1 : c.low, high = k == 2 ? 3 : c.high;
        // The draw itself is not visible here, so each number in the range is tried. Neighbouring
        // candidates lie about 0.123 apart, far more than the tolerance, so a match cannot be by
        // chance.
        for (int v = low; v <= high; ++v) {
          const float exact = static_cast<float>(v) * factor * 0.1f;
          matched = matched || std::fabs(std::trunc(exact * 1000.0f) / 1000.0f - scale) < 1e-6f;
        }
        EXPECT_TRUE(matched) << "terrain " << c.terrain << " slot " << k << " scale " << scale;
      }
    }
  }
  game::data::ProvinceTable[kProvince].terrain = 9;
  GenerateRandomBattleMap(kProvince);
  // 1.2345 is cut, not rounded: rounding up would give 1.235.
  EXPECT_FLOAT_EQ(BattleHeightScale[0], 1.234f) << "another terrain: the factor itself";
}

TEST_F(GenerationTest, TerrainsStandSideBySide) {
  WriteText(kModuleFile, ModuleDat({}));
  WriteModules(2);
  platform::SeedRandom(3);
  GenerateRandomBattleMap(kProvince);
  // The functions below refer to these local lists, so nothing may call them once the test body
  // has ended. They are set after the generation, which keeps its calls out of the recorded steps.
  std::vector<TerrainModuleRequest> requests;
  std::vector<std::string> steps;
  Services().loadImageOnce = [&](const std::string& file, int32_t image) {
    steps.push_back("load " + file + " as " + std::to_string(image));
  };
  // Width and depth are results: the build places the modules by the size returned here, so the
  // positions checked below follow from 48.
  Services().buildModuleTerrain = [&](const TerrainModuleRequest& r, float& width, float& depth) {
    requests.push_back(r);
    steps.push_back("terrain " + std::to_string(r.slot));
    width = 48.0f;  // 16 cells of 3
    depth = 48.0f;
  };
  Services().drawFirst = [&](int32_t object) { steps.push_back("first " + std::to_string(object)); };
  Services().makeGroundPlane = [&](int32_t matrix, float, float, float, float, float, int32_t) {
    steps.push_back("ground " + std::to_string(matrix));
  };
  Services().makeSkybox = [&](int32_t, float, float) { steps.push_back("sky"); };
  BuildBattleTerrain(kProvince);
  ASSERT_EQ(requests.size(), 3u);
  // The detail texture is there before the first terrain lays it over its own.
  // Each terrain is drawn ahead of the scene, so that the ground plane under
  // it and the sky behind it are drawn only where no terrain hides them.
  EXPECT_EQ(steps, (std::vector<std::string>{"load maps\\battles\\random\\detail.bmp as 11", "terrain 0", "first 61",
                                             "terrain 1", "first 62", "terrain 2", "first 63", "ground 25", "sky"}));
  for (const TerrainModuleRequest& r : requests) EXPECT_EQ(r.detailImage, 11);
  // A module set without a detail texture loads none.
  steps.clear();
  requests.clear();
  // An empty name is also what a rejected path turns into. The build must then skip the load and
  // keep the order of all other steps. The checks below look at the requests of this second build.
  BattleMapParameters.detailTexture.clear();
  BuildBattleTerrain(kProvince);
  EXPECT_EQ(steps, (std::vector<std::string>{"terrain 0", "first 61", "terrain 1", "first 62", "terrain 2", "first 63",
                                             "ground 25", "sky"}));
  ASSERT_EQ(requests.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(requests[k].object, 61 + k);
    EXPECT_EQ(requests[k].textureImage, 3 + k);
    // The name is asked for with the lower-case extension, unlike the default of ComposedFile.
    EXPECT_EQ(requests[k].heightMapFile, ComposedFile(k, true, ".bmp"));
    // The cell scale 1.5 from the module set arrives as 1.5 / 0.5 = 3, and the height scale is
    // divided by the same 0.5.
    EXPECT_FLOAT_EQ(requests[k].scaleX, 3.0f);
    EXPECT_FLOAT_EQ(requests[k].scaleY, BattleHeightScale[k] / 0.5f);
    EXPECT_EQ(requests[k].split, 8);
    // The battle terrain is drawn coarser beyond 24 cells from the camera.
    EXPECT_FLOAT_EQ(requests[k].detailDistance, 24.0f * 3.0f);
    // Modules overlap by one cell: x step 48 x 15 / 16.
    EXPECT_FLOAT_EQ(BattleModuleTable[k].xMin, 10.0f + 45.0f * k);
    EXPECT_FLOAT_EQ(BattleModuleTable[k].xMax, 10.0f + 45.0f * k + 48.0f);
    EXPECT_FLOAT_EQ(BattleModuleTable[k].zMin, 20.0f);
  }
  EXPECT_FLOAT_EQ(BattleModuleTable[0].y, -2.0f);
  EXPECT_FLOAT_EQ(BattleModuleTable[1].y, -2.1f) << "slot 1 lies 0.1 lower";
  EXPECT_FLOAT_EQ(BattleModuleTable[2].y, -2.0f);
  EXPECT_EQ(RadarPicture().width, 384u);
  EXPECT_EQ(RadarPicture().height, 128u);
  // Positions and the battle area.
  int32_t slot = 0;
  // Slot 1 spans 10 to 58 and slot 2 spans 55 to 103, so 56 is in the strip they share. The slot
  // is reported counting from 1, while the table counts from 0.
  EXPECT_EQ(FindBattleModuleAt(56.0f, &slot), 61) << "56 lies in slots 1 and 2: the first wins";
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(FindBattleModuleAt(60.0f, &slot), 62);
  EXPECT_EQ(slot, 2);
  // Left of all modules the object number is 0, but the slot still reads 1. Only the return value
  // tells that nothing was found.
  EXPECT_EQ(FindBattleModuleAt(9.0f, &slot), 0);
  EXPECT_EQ(slot, 1);
  // Measured from the corner (10, 20) in cells of 3, the point lies 1.3 cells along x and 1.67
  // along z. Cells 1 and 2 come from rounding to the nearest; cutting off would give 1 and 1.
  EXPECT_EQ(WorldToBattleCell(13.9f, 25.0f).x, 1);
  EXPECT_EQ(WorldToBattleCell(13.9f, 25.0f).z, 2);
  // The battle area keeps 5 units clear of the edge: x = 10 + 5 = 15 is just inside and 14.9 is
  // out. At the far side z ends at 20 + 48 - 5 = 63, so 63.5 is out as well.
  EXPECT_TRUE(IsInsideBattleArea(15.0f, 25.0f));
  EXPECT_FALSE(IsInsideBattleArea(14.9f, 25.0f));
  EXPECT_FALSE(IsInsideBattleArea(50.0f, 63.5f));
}

TEST_F(GenerationTest, WeatherSetsFogParticlesAndSky) {
  // The expected text also fixes the order of the calls: particles, then fog, then sky. Weathers 0
  // and 5 make a sky and nothing else.
  struct Case {
    int weather;
    std::string expected;
  } cases[] = {
      {1, "snow 100;fog 127,255,212 50;sky 1"}, {2, "area 1;fog 255,255,255 40;sky 2"},
      {3, "area 2;fog 255,255,255 30;sky 3"},   {4, "snow 50;fog 127,255,212 65;sky 4"},
      {5, "sky 5"},                             {0, "sky 0"},
  };
  WriteText(kModuleFile, ModuleDat({}));
  // This test builds without generating first, so the parameters that generation would have read
  // are put in place by hand.
  BattleMapParameters = ReadRandomMapParameters();
  std::string log;
  Services().makeSnowEmitter = [&](int32_t s) { log += "snow " + std::to_string(s) + ";"; };
  Services().makeAreaParticles = [&](int32_t n) { log += "area " + std::to_string(n) + ";"; };
  Services().setBattleFog = [&](int32_t r, int32_t g, int32_t b, int32_t v) {
    log += "fog " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + " " + std::to_string(v) + ";";
  };
  Services().makeSkybox = [&](int32_t w, float, float) { log += "sky " + std::to_string(w); };
  for (const Case& c : cases) {
    log.clear();
    // The build looks up the weather in the province table each time, so changing the row is
    // enough between cases.
    game::data::ProvinceTable[kProvince].weather = c.weather;
    BuildBattleTerrain(kProvince);
    EXPECT_EQ(log, c.expected) << c.weather;
  }
}

TEST_F(GenerationTest, OverviewPictureIsAlways384By128) {
  // Three textures side by side, scaled into 384 x 128.
  RadarStripStep(0, Pattern(32, 32, 40));
  RadarStripStep(1, Pattern(32, 32, 140));
  RadarStripStep(2, Pattern(32, 32, 240));
  const Picture& radar = RadarPicture();
  ASSERT_EQ(radar.width, 384u);
  ASSERT_EQ(radar.height, 128u);
  testsupport::CompareWithReference(radar.pixels, radar.width, radar.height, "battle_radar_overview", 0, 1000000);
  // Blue is constant within each pattern and survives the scaling, so it names the texture a pixel
  // came from. Each texture fills 128 columns: 0 is in the first third, 200 in the second and 383
  // in the last.
  EXPECT_EQ(radar.At(0, 0) & 0xFF, 40u);
  EXPECT_EQ(radar.At(200, 0) & 0xFF, 140u);
  EXPECT_EQ(radar.At(383, 127) & 0xFF, 240u);
  // Wide, tall, single-pixel and empty textures must not change the picture's size; with 0 x 0
  // there is no source pixel to scale from.
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{7, 300}, {1000, 3}, {1, 1}, {0, 0}}) {
    for (int k = 0; k < 3; ++k) RadarStripStep(k, Pattern(w, h, k));
    EXPECT_EQ(RadarPicture().width, 384u) << w << "x" << h;
    EXPECT_EQ(RadarPicture().height, 128u) << w << "x" << h;
  }
}

TEST_F(GenerationTest, OneSeedGivesTheSameFieldTwice) {
  WriteText(kModuleFile, ModuleDat({{4, "2"}}));
  WriteModules(2);
  std::vector<std::vector<uint8_t>> first;
  for (int run = 0; run < 2; ++run) {
    // Seeding again before each run is what makes the draws repeat. The second run writes over the
    // files of the first, so their bytes are kept in memory.
    platform::SeedRandom(99);
    GenerateRandomBattleMap(kProvince);
    std::vector<std::vector<uint8_t>> files;
    for (int k = 0; k < 3; ++k) {
      files.push_back(Bytes(ComposedFile(k, true)));
      files.push_back(Bytes(ComposedFile(k, false)));
      // Two missing files would compare as equal, so an empty one stops the test here.
      ASSERT_FALSE(files.back().empty());
    }
    if (run == 0)
      first = files;
    else
      EXPECT_EQ(files, first);
  }
}

TEST_F(GenerationTest, HostSendsEveryPictureAndClientsCheckWhatComes) {
  WriteText(kModuleFile, ModuleDat({}));
  WriteModules(2);
  std::vector<ModuleControl> controls;
  int images = 0, builds = 0;
  Services().isNetworkHost = [] { return true; };
  Services().sendModuleControl = [&](const ModuleControl& c) { controls.push_back(c); };
  // A picture of the wrong width adds 100, so the single sum of 3 proves both the number of
  // pictures and their width.
  Services().sendHeightMapImage = [&](const Picture& p) { images += p.width == 16 ? 1 : 100; };
  Services().sendBuildNow = [&] { ++builds; };
  platform::SeedRandom(5);
  GenerateRandomBattleMap(kProvince);
  // Two controls go out for each of the three slots, the height map before the texture. Slot 0 has
  // entries 0 and 1, and slot 2 ends at entry 5. Only height maps are also sent as pictures.
  ASSERT_EQ(controls.size(), 6u);
  EXPECT_EQ(images, 3);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(controls[0].heightMap, 1);
  EXPECT_EQ(controls[1].file, ModulePath(BattleModuleDraws[0].module) + "-open.bmp");
  // The height scale travels multiplied by 100 and the receiver divides it again, as the 150 below
  // that becomes 1.5 shows.
  EXPECT_FLOAT_EQ(controls[5].heightScale100, BattleHeightScale[2] * 100.0f);
  // A client: only the parameters.
  Services() = FieldServices{};
  Services().isNetworkClient = [] { return true; };
  // Without this the host's draws would still be in the table, and the check for module 0, meaning
  // none drawn, would say nothing about the client.
  ResetBattleField();
  GenerateRandomBattleMap(kProvince);
  EXPECT_EQ(BattleModuleDraws[0].module, 0);
  // The client reads the size from its own module set. It is needed below, where a height map from
  // the host must measure 16 x 16.
  EXPECT_EQ(BattleMapParameters.size, 16);
  // A control is accepted only if its name has the exact form of a module file, letter case aside,
  // and its numbers are in range: slots 0 to 2, turns 0 to 3 and a scale that is a number. A
  // height map is named by the bare module path, without a suffix.
  struct Case {
    const char* what;
    std::string file;
    int32_t slot, heightMap, turn;
    float scale;
    bool accepted;
  } cases[] = {
      {"a texture", "maps\\battles\\random\\modul-002-snow.bmp", 1, 0, 2, 150.0f, true},
      {"any case", "MAPS\\Battles\\Random\\MODUL-001-OPEN.BMP", 0, 0, 0, 150.0f, true},
      {"a height map by its module path", "maps\\battles\\random\\modul-001", 0, 1, 0, 0.0f, true},
      {"unknown suffix", "maps\\battles\\random\\modul-001-lava.bmp", 0, 0, 0, 1.0f, false},
      {"out of the folder", "maps\\battles\\random\\modul-001\\..\\..\\..\\x-open.bmp", 0, 0, 0, 1.0f, false},
      {"not three digits", "maps\\battles\\random\\modul-01-open.bmp", 0, 0, 0, 1.0f, false},
      {"another folder", "saves\\modul-001-open.bmp", 0, 0, 0, 1.0f, false},
      {"slot 3", "maps\\battles\\random\\modul-001-open.bmp", 3, 0, 0, 1.0f, false},
      {"turn 4", "maps\\battles\\random\\modul-001-open.bmp", 0, 0, 4, 1.0f, false},
      {"scale not a number", "maps\\battles\\random\\modul-001-open.bmp", 0, 0, 0, NAN, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplyModuleControl(c.file, c.slot, c.heightMap, 0, 0, c.turn, c.scale), c.accepted) << c.what;
  // Only the first case names slot 1, so its 150 / 100 must still stand after all the refused
  // controls.
  EXPECT_FLOAT_EQ(BattleHeightScale[1], 1.5f);
  EXPECT_TRUE(ApplyHostHeightMap(2, Pattern(16, 16, 1)));
  EXPECT_FALSE(ApplyHostHeightMap(2, Pattern(17, 16, 1))) << "another size than the module's";
  EXPECT_FALSE(ApplyHostHeightMap(3, Pattern(16, 16, 1)));
}

}  // namespace

namespace {

// Every broken module set on file parses into values the generation can use.
TEST_F(GenerationTest, MalformedModuleSetsGiveLegalValues) {
  const std::string folder = testsupport::SourceFolder() + "/tests/malformed/module_dat/";
  const char* names[] = {"size-zero-divides-the-step",       "size-negative",   "count-zero-draws-nothing",
                         "count-past-the-module-names",      "scales-not-numbers", "split-zero",
                         "detail-texture-leaves-the-folder", "truncated-after-the-size", "no-line-ends",
                         "scale-rounds-to-zero"};
  for (const char* name : names) {
    // Opened as binary so that line ends reach the parser unchanged, which matters for the sample
    // that has none.
    std::ifstream in(folder + name, std::ios::binary);
    ASSERT_TRUE(in.good()) << name;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    world.errors.clear();
    const RandomMapParameters p = ParseRandomMapParameters(text, name);
    EXPECT_GE(p.count, 1) << name;
    EXPECT_LE(p.count, 999) << name;
    EXPECT_GE(p.size, 2) << name;
    EXPECT_LE(p.size, 4097) << name;
    EXPECT_GE(p.split, 1) << name;
    EXPECT_GE(p.tiling, 1) << name;
    // A zero scale would give modules without width, so the scale must stay above zero even for
    // the sample that rounds down to it.
    EXPECT_GT(p.cellScaleX, 0.0f) << name;
    EXPECT_TRUE(std::isfinite(p.heightFactor)) << name;
    EXPECT_EQ(p.detailTexture.find(".."), std::string::npos) << name;
    EXPECT_FALSE(world.errors.empty()) << name << " is reported";
  }
}

}  // namespace

namespace {

// The shipped module set: three modules drawn, composed and built into a
// field whose overview picture the player's radar shows.
TEST_F(GenerationTest, ShippedModuleSetMakesAField) {
  // Other tests write their own small module set and pictures into this folder. It is cleared so
  // that the shipped set is the one read, which the 8 modules of 129 confirm.
  platform::fs::DeleteDirectoryTree("maps\\battles\\random");
  game::data::ProvinceTable[kProvince].terrain = 2;
  game::data::ProvinceTable[kProvince].weather = 0;
  platform::SeedRandom(1234);
  GenerateRandomBattleMap(kProvince);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(world.errors.empty()) << world.errors.front();
  EXPECT_EQ(BattleMapParameters.count, 8);
  EXPECT_EQ(BattleMapParameters.size, 129);
  for (int k = 0; k < kBattleModules; ++k) {
    const std::optional<Picture> heights = ReadBack(ComposedFile(k, true));
    ASSERT_TRUE(heights.has_value()) << k;
    EXPECT_EQ(heights->width, 129u);
    // Column 3 is within the 7-pixel border while row 64 is half way down, so it is the left
    // border that colours this pixel.
    EXPECT_EQ(heights->At(3, 64), 0xFF00CD00u) << "the border";
    ASSERT_TRUE(ReadBack(ComposedFile(k, false)).has_value()) << k;
  }
  BuildBattleTerrain(kProvince);
  // 129 cells of 2: modules 258 wide, each starting 256 after the last.
  EXPECT_FLOAT_EQ(BattleModuleTable[1].xMin, 256.0f);
  // No function reports a terrain size in this test, so the width comes from the cells: 129 x 2 =
  // 258. The step is 258 x 128 / 129 = 256, and the last module ends at 2 x 256 + 258 = 770.
  EXPECT_FLOAT_EQ(BattleMaxX(), 770.0f);
  const Picture& radar = RadarPicture();
  ASSERT_EQ(radar.width, 384u);
  testsupport::CompareWithReference(radar.pixels, radar.width, radar.height, "battle_field_radar", 2, 1000);
}

// Every land terrain of the sample (rows 1-7) under every weather (0-4) gets
// a field from the shipped module set: a texture of its kind in each module,
// composed with the height maps, and no data error on the way.
TEST_F(GenerationTest, EverySampleTerrainAndWeatherMakesAField) {
  for (int32_t terrain = 1; terrain <= 7; ++terrain)
    for (int32_t weather = 0; weather <= 4; ++weather) {
      // Names the pair in any failure message, as the checks inside are the same for all 35
      // fields.
      SCOPED_TRACE(testing::Message() << "terrain " << terrain << ", weather " << weather);
      platform::fs::DeleteDirectoryTree("maps\\battles\\random");  // no composed file of the last one
      game::data::ProvinceTable[kProvince].terrain = terrain;
      game::data::ProvinceTable[kProvince].weather = weather;
      world.errors.clear();
      // Gives each pair its own seed, from 110 for terrain 1 with weather 0 to 174 for terrain 7
      // with weather 4. A failing pair can thus be repeated alone.
      platform::SeedRandom(static_cast<uint32_t>(100 + terrain * 10 + weather));
      GenerateRandomBattleMap(kProvince);
      EXPECT_TRUE(world.errors.empty()) << world.errors.front();
      for (int k = 0; k < kBattleModules; ++k) {
        const std::optional<Picture> texture = ReadBack(ComposedFile(k, false));
        ASSERT_TRUE(texture.has_value()) << k;
        EXPECT_GT(texture->width, 0u);
        const std::optional<Picture> heights = ReadBack(ComposedFile(k, true));
        ASSERT_TRUE(heights.has_value()) << k;
        EXPECT_EQ(heights->width, 129u);
        EXPECT_GT(BattleHeightScale[k], 0.0f) << k;
      }
    }
}

}  // namespace

namespace {

TEST_F(GenerationTest, VehiclesTiltToTheGround) {
  // The vehicle at (100, 100) stands on the first of these modules, well away from its edges.
  SetModules();
  // The angle is that of a 0.1 slope, atan(0.1) = 5.71 degrees, with a raised nose counted
  // downward from 360. Speed sets the share of the way covered in one call: pitch gets there at 10
  // and half way at 20, roll gets there at 40 and half way at 80.
  struct Case {
    const char* what;
    float heading, speed;
    bool slopeAlongX;
    float angleX, angleZ;
  } cases[] = {
      // Facing +x up a slope of 0.1: the back lies 0.4 lower over the 4 length.
      {"nose up, at once", 90.0f, 10.0f, true, 360.0f - 5.7105931f, 0.0f},
      {"nose up, half way", 90.0f, 20.0f, true, 360.0f - 5.7105931f / 2, 0.0f},
      {"facing -x", 270.0f, 10.0f, true, 5.7105931f, 0.0f},
      // Facing +x with the ground rising in z: the left (+z) side is higher by 0.2 over the 2 width.
      {"rolled", 90.0f, 40.0f, false, 0.0f, 360.0f - 5.7105931f},
      {"rolled, slowly", 90.0f, 80.0f, false, 0.0f, 360.0f - 5.7105931f / 2},
  };
  for (const Case& c : cases) {
    world.ground = [&](float x, float z) { return c.slopeAlongX ? x * 0.1f : z * 0.1f; };
    // Starting at -1 makes a case fail if the angles are never set, since none of the expected
    // values is near it.
    float ax = -1.0f, az = -1.0f;
    Services().combatantVehicle = [&](int32_t) {
      // The vehicle starts level, with the case's heading, and is 4 long and 2 wide. Half way is
      // therefore half the slope angle, about 2.86 degrees.
      FieldObject o{true, 100.0f, 0.0f, 100.0f, 0.0f, c.heading, 0.0f, 4.0f, 2.0f, 2.0f};
      return o;
    };
    Services().setVehicleAngles = [&](int32_t, float x, float z) {
      ax = x;
      az = z;
    };
    TiltToGround(3, c.speed);
    // Both sides are reduced by 360 so that a full turn and zero count as the same angle.
    EXPECT_NEAR(std::fmod(ax, 360.0f), std::fmod(c.angleX, 360.0f), 1e-3) << c.what;
    EXPECT_NEAR(std::fmod(az, 360.0f), std::fmod(c.angleZ, 360.0f), 1e-3) << c.what;
  }
  bool called = false;
  // A default object does not exist, so there is nothing to tilt and no angles may be set.
  Services().combatantVehicle = [](int32_t) { return FieldObject{}; };  // a foot soldier
  Services().setVehicleAngles = [&](int32_t, float, float) { called = true; };
  TiltToGround(3, 10.0f);
  EXPECT_FALSE(called);
}

}  // namespace
