// The map definition reader: numbers, line ends, cut values, and the
// definitions that are refused before anything is built.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "definition_text.h"
#include "game/map/scene/map_definition.h"
#include "scene_fixture.h"
#include "tests/support/test_helpers.h"

namespace scenetest {
namespace {

// Checks the map definition reader from the text of a single number up to the refusal of a whole
// scene. The number helpers come first, then definition text is split into lines and decoded in
// memory, then the same kind of text goes through the file reader. The last tests point the
// running scenario at bad definitions and run the scene builder, judging the result by terrain
// object 29041, the map area table, the water level and the captured errors.
TEST(MapDefinitionNumbers, LeadingDecimalNumber) {
  struct Case {
    const char* text;
    float real;
    int32_t integer;
  };
  // The number at the front counts and the rest is ignored, so "12abc" gives 12 and "1e", an
  // exponent without digits, gives 1. Text with no decimal number in front gives 0, as do "nan"
  // and "inf". Integers are cut toward zero: "-2.9" gives -2.
  const Case cases[] = {
      {"2.9", 2.9f, 2},
      {"-2.9", -2.9f, -2},
      {"  1e2x", 100.0f, 100},
      {"abc", 0.0f, 0},
      {"", 0.0f, 0},
      {"+7", 7.0f, 7},
      {".5", 0.5f, 0},
      {"\t-0.25 m", -0.25f, 0},
      {"12abc", 12.0f, 12},
      {"3.", 3.0f, 3},
      {"1e", 1.0f, 1},
      {"nan", 0.0f, 0},
      {"inf", 0.0f, 0},
      {"0x10", 0.0f, 0},
      {"1e-999", 0.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(gm::DefinitionFloat(c.text), c.real) << '"' << c.text << '"';
    EXPECT_EQ(gm::DefinitionInteger(c.text), c.integer) << '"' << c.text << '"';
  }
  EXPECT_TRUE(std::isinf(gm::DefinitionFloat("1e999")));
  // Integers out of range stop at the int32 limits, while the float reader lets the same text
  // become infinity.
  EXPECT_EQ(gm::DefinitionInteger("1e999"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(gm::DefinitionInteger("-5e20"), std::numeric_limits<int32_t>::min());
}

TEST(MapDefinitionLines, LineEndsAndCutValues) {
  const std::string folder = "Valtoria\\maps\\valtoria\\";
  // Both line ends are held to the same values below; a carriage return left on a value would show
  // at the end of the two paths.
  const gm::MapDefinition crlf = gm::DecodeMapDefinition(gm::SplitDefinitionLines(DefinitionText()), folder);
  const gm::MapDefinition lf = gm::DecodeMapDefinition(gm::SplitDefinitionLines(DefinitionText({}, "\n")), folder);
  for (const gm::MapDefinition* d : {&crlf, &lf}) {
    EXPECT_EQ(d->baseTexture, folder + "base-summer.png");
    EXPECT_EQ(d->heightMap, folder + "heightmap.png");
    EXPECT_EQ(d->cellsX, 256);
    EXPECT_EQ(d->patchSize, 16);
    EXPECT_FLOAT_EQ(d->waterFactor, 0.12532552f);
    EXPECT_FLOAT_EQ(d->mapZOffset, 15.0f);
    EXPECT_FLOAT_EQ(d->lightIntensity, 0.9f);
    EXPECT_EQ(d->ambientLight, 60);
  }
  // A 200-character value is cut to 127 and the next pair still reads.
  const std::string longValue(200, 'v');
  const gm::MapDefinition cut =
      gm::DecodeMapDefinition(gm::SplitDefinitionLines(DefinitionText({{0, longValue}})), folder);
  // The value after the cut one must still be its own, which shows that the 73 characters cut off
  // do not spill into the next pair.
  EXPECT_EQ(cut.spareText1, std::string(127, 'v'));
  EXPECT_EQ(cut.spareText2, "1");
  EXPECT_EQ(cut.cellsX, 256);
  // A file name whose full path passes 127 characters is cut with it.
  const gm::MapDefinition longName =
      gm::DecodeMapDefinition(gm::SplitDefinitionLines(DefinitionText({{2, std::string(150, 'n')}})), folder);
  // The limit counts the folder too: its 23 characters leave 104 of the 150 in the name.
  EXPECT_EQ(longName.baseTexture.size(), 127u);
  // A short file: the missing values are empty text.
  const gm::MapDefinition shortFile =
      gm::DecodeMapDefinition(gm::SplitDefinitionLines(DefinitionText({}, "\r\n", 9)), folder);
  // Nine pairs are numbers 0 to 8, so cells x, pair 9, is the first of these values to be missing,
  // and its empty text reads as 0.
  EXPECT_EQ(shortFile.cellsX, 0);
  EXPECT_EQ(shortFile.detailTiling, 0);
  EXPECT_EQ(shortFile.spareFile3, folder + "-");
  // Lines after the 68th are not read.
  EXPECT_EQ(gm::SplitDefinitionLines(DefinitionText() + "extra\r\nlines\r\n").size(), 68u);
}

using MapDefinitionFile = SceneTest;

TEST_F(MapDefinitionFile, ReadThroughTheFileLibrary) {
  const std::string folder = "Valtoria\\maps\\valtoria\\";
  datatest::WriteGameFile(folder + "long.txt", DefinitionText({{0, std::string(200, 'x')}, {9, "2.9"}}));
  gm::MapDefinition d;
  ASSERT_TRUE(gm::ReadMapDefinition(folder + "long.txt", folder, d));
  EXPECT_EQ(d.spareText1.size(), 127u);
  EXPECT_EQ(d.spareText2, "1");
  EXPECT_EQ(d.cellsX, 2);
  EXPECT_EQ(d.detailTexture, folder + "detail.png");
  EXPECT_FALSE(gm::ReadMapDefinition(folder + "missing.txt", folder, d));
}

TEST_F(MapDefinitionFile, RefusedDefinitionsBuildNothing) {
  struct Case {
    std::map<int, std::string> values;
    int pairs;
    const char* label;
    int line;
  };
  // "3e37" fits in a float, but over the sample's 256 cells it makes about 7.7e39, beyond the
  // largest float of about 3.4e38.
  const Case cases[] = {
      {{{9, "0"}}, 34, "cells x", 20},
      {{{9, "16385"}}, 34, "cells x", 20},
      {{{10, "-3"}}, 34, "cells z", 22},
      {{{13, "0"}}, 34, "cell size x", 28},
      {{{13, "nan"}}, 34, "cell size x", 28},
      {{{15, "1e999"}}, 34, "cell size z", 32},
      {{{13, "3e37"}}, 34, "cell size x", 28},  // finite, but not its world size
      {{{14, "-1"}}, 34, "height scale", 30},
      {{{14, "1e999"}}, 34, "height scale", 30},
      {{{17, "0"}}, 34, "patch size", 36},
      {{{18, "-1"}}, 34, "detail tiling", 38},
      {{{22, "0"}}, 34, "map x divisor", 46},
      {{{23, "abc"}}, 34, "map z divisor", 48},
      {{{7, "..\\..\\..\\..\\secret.png"}}, 34, "height map", 16},
      {{}, 9, "cells x", 20},  // a short file
  };
  int calls = 0;
  gm::Hooks().placeMapUnits = [&] { ++calls; };
  for (const Case& c : cases) {
    UseDefinition("refused.txt", DefinitionText(c.values, "\r\n", c.pairs));
    gm::MapAreaRecord before[gm::kMapAreaCount];
    // Non-zero values, with a first field that differs from row to row, so that a cleared or
    // swapped row shows in the comparison.
    for (int i = 0; i < gm::kMapAreaCount; ++i) gm::MapAreaBounds[i] = gm::MapAreaRecord{i + 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Copied as raw bytes because memcmp later compares raw bytes, padding included.
    std::memcpy(before, gm::MapAreaBounds, sizeof before);
    gd::WaterLevel = 123.0f;
    datatest::ErrorCapture capture;
    // The skip flag is 0 here, so it is the refusal and not the flag that must keep the units hook
    // from being called.
    BuildSample(-1, 0);
    EXPECT_FALSE(ObjectExist(29041)) << c.label;
    EXPECT_EQ(std::memcmp(before, gm::MapAreaBounds, sizeof before), 0) << c.label;
    EXPECT_EQ(gd::WaterLevel, 123.0f) << c.label;
    bool reported = false;
    // Several errors may be captured for one definition; one of them has to carry both the label
    // and the line.
    for (const auto& e : capture.errors()) reported = reported || (e.key == c.label && e.row == c.line);
    EXPECT_TRUE(reported) << c.label << " line " << c.line;
  }
  EXPECT_EQ(calls, 0);  // the map XML was never read

  // A refused definition leaves a standing scene as it was.
  UseDefinition("good.txt", DefinitionText());
  // This build skips the XML, so the call count must still be 0 at the end of the test.
  BuildSample();
  ASSERT_TRUE(ObjectExist(29041));
  gm::MapAreaRecord standing = gm::MapAreaBounds[0];
  UseDefinition("refused.txt", DefinitionText({{13, "0"}}));
  {
    datatest::ErrorCapture capture;
    BuildSample(-1, 0);
    EXPECT_TRUE(capture.Mentions("cell size x"));
  }
  EXPECT_TRUE(ObjectExist(29041));
  EXPECT_EQ(std::memcmp(&standing, &gm::MapAreaBounds[0], sizeof standing), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(MapDefinitionFile, MalformedSamplesAreRefused) {
  const std::filesystem::path folder =
      std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/map_definition";
  int samples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // Opened as binary so that the sample's line ends and control bytes reach the reader
    // unchanged.
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    UseDefinition("malformed.txt", bytes);
    datatest::ErrorCapture capture;
    BuildSample(-1, 0);
    EXPECT_FALSE(ObjectExist(29041)) << entry.path();
    EXPECT_FALSE(capture.errors().empty()) << entry.path();
    ++samples;
  }
  // An empty folder would pass the loop without one check, so a minimum number of samples is asked
  // for.
  EXPECT_GE(samples, 4);
}

}  // namespace
}  // namespace scenetest
