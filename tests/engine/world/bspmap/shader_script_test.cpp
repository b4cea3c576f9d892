// The shader script parser and the shader table.
#include "engine/world/bspmap/shader_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "engine/world/zip/zip_archive.h"
#include "platform/fs.h"
#include "tests/support/test_helpers.h"

namespace {

using namespace engine::world::bspmap;

// These tests run shader script text through the parser and check the records it leaves in the one
// table that Shaders() returns. Parsing adds to that table and the first record under a name
// stays, so the fixture empties it around each test, and tests that try several inputs clear it
// between them. Later tests check line endings, loading from an archive on disk and a folder of
// malformed scripts. The last of these runs without the fixture and does its own clearing.
class ShaderScript : public ::testing::Test {
 protected:
  void SetUp() override { Shaders().Clear(); }
  void TearDown() override { Shaders().Clear(); }
  static void Parse(const std::string& text, const std::string& script = "scripts/test.shader") {
    ParseShaderScript(text.data(), text.size(), "maps.pk3", script);
  }
  // A missing name fails the test but still returns an empty record, so the caller never indexes
  // the table with a negative number. The record is static because the caller gets a reference. A
  // found record belongs to the table, so take the reference again after a Clear or another Parse.
  static const ShaderRecord& Shader(const std::string& name) {
    int index = Shaders().Find(name);
    EXPECT_GE(index, 0) << name;
    static ShaderRecord none;
    return index >= 0 ? Shaders().Records()[index] : none;
  }
};

TEST_F(ShaderScript, FirstDefinitionWins) {
  Parse("textures/base/wall\n{\n  surfaceparm sky\n}\n", "a.shader");
  // The same name in other letter case counts as a duplicate, so its whole block is dropped and
  // not merged: wall keeps sky from a.shader and does not gain nonsolid from b.shader.
  Parse("TEXTURES/Base/Wall\n{\n  surfaceparm nonsolid\n}\ntextures/base/floor\n{\n cull none\n}\n", "b.shader");
  ASSERT_EQ(Shaders().Records().size(), 2u);
  const auto& wall = Shader("Textures/BASE/wall");
  EXPECT_EQ(wall.scriptName, "a.shader");
  EXPECT_EQ(wall.archivePath, "maps.pk3");
  EXPECT_EQ(wall.sky, 1);
  EXPECT_EQ(wall.nonsolid, 0);
  // The skipped block did not eat the shader after it.
  EXPECT_EQ(Shader("textures/base/floor").cullMode, kCullNone);
}

TEST_F(ShaderScript, ShaderKeywords) {
  Parse("a\n{\nsurfaceparm playerclip\nsurfaceparm nonsolid\ncull front\nqer_editorimage x.tga\n}\n"
        "b\n{\ncull back\nsurfaceparm trans\n}\nc\n{\ncull disable\n}\nd\n{\n}\n");
  EXPECT_EQ(Shader("a").playerClip, 1);
  EXPECT_EQ(Shader("a").nonsolid, 1);
  EXPECT_EQ(Shader("a").cullMode, kCullClockwise);
  EXPECT_EQ(Shader("b").cullMode, kCullCounterClockwise);
  // The flags are summed to show that "surfaceparm trans" sets none of the three.
  EXPECT_EQ(Shader("b").sky + Shader("b").nonsolid + Shader("b").playerClip, 0);
  EXPECT_EQ(Shader("c").cullMode, kCullNone);
  EXPECT_EQ(Shader("d").cullMode, kCullCounterClockwise);  // nothing said
  EXPECT_TRUE(Shader("d").stages.empty());
}

TEST_F(ShaderScript, StageKeywords) {
  Parse(
      "s\n{\n"
      "  {\n    map $lightmap\n    rgbGen identity\n  }\n"
      "  {\n    clampmap textures/x.tga\n    blendfunc blend\n    depthfunc equal\n    alphafunc LT128\n  }\n"
      "  {\n    map textures/env.tga\n    tcgen environment\n    blendfunc filter\n    depthwrite\n  }\n"
      "  {\n    map textures/y.tga\n    blendfunc add\n    alphafunc GT0\n    tcmod rotate 30\n"
      "    tcmod scale 2 0.5\n    tcmod turb 0 1 0 1\n  }\n"
      "}\n");
  const auto& s = Shader("s");
  ASSERT_EQ(s.stages.size(), 4u);
  EXPECT_EQ(s.stages[0].mapNames[0], "$lightmap");
  // No tcgen line is needed here: naming $lightmap as the map is enough to select generation 1.
  // "tcgen environment" gives 2 in the third stage.
  EXPECT_EQ(s.stages[0].coordinateGeneration, 1);
  // Parsing records texture names only; -1 marks a slot with no texture yet.
  EXPECT_EQ(s.stages[0].textures[0], -1);
  EXPECT_EQ(s.stages[1].mapNames[0], "textures/x.tga");
  EXPECT_EQ(s.stages[1].clamp, 1);
  EXPECT_EQ(s.stages[1].sourceBlend, kBlendSrcAlpha);
  EXPECT_EQ(s.stages[1].destinationBlend, kBlendInvSrcAlpha);
  // The stage has no depth keyword that turns writing off; the blend does that by itself.
  EXPECT_EQ(s.stages[1].depthWrite, 0);
  EXPECT_EQ(s.stages[1].depthFunction, kCmpEqual);
  EXPECT_EQ(s.stages[1].alphaReference, 128);
  EXPECT_EQ(s.stages[1].alphaFunction, kCmpLess);
  EXPECT_EQ(s.stages[2].coordinateGeneration, 2);
  EXPECT_EQ(s.stages[2].sourceBlend, kBlendDestColor);
  EXPECT_EQ(s.stages[2].depthWrite, 1);  // "depthwrite" after the blend
  EXPECT_EQ(s.stages[3].sourceBlend, kBlendOne);
  EXPECT_EQ(s.stages[3].destinationBlend, kBlendOne);
  EXPECT_EQ(s.stages[3].alphaTest, 1);
  EXPECT_EQ(s.stages[3].alphaFunction, kCmpGreater);
  // Each tcmod line adds its own modifier, in script order, so rotate, scale and turb land at 0, 1
  // and 2. The assert stops the test before the lines below index a shorter list.
  ASSERT_EQ(s.stages[3].modifiers.size(), 3u);
  EXPECT_FLOAT_EQ(s.stages[3].modifiers[0].rotation, 30);
  EXPECT_FLOAT_EQ(s.stages[3].modifiers[1].scale[0], 2);
  EXPECT_FLOAT_EQ(s.stages[3].modifiers[1].scale[1], 0.5f);
  EXPECT_FLOAT_EQ(s.stages[3].modifiers[2].rotation + s.stages[3].modifiers[2].scale[0], 0);  // "turb": all zero
}

TEST_F(ShaderScript, BlendFactorsAndDepthWrite) {
  // The expected depthWrite is 1 only where the factors end as (one, zero), which is plain
  // overwriting. Any other pair turns it off, even (zero, zero) in the last case.
  struct Case {
    const char* line;
    int32_t source, destination, depthWrite;
  } cases[] = {
      {"blendfunc GL_ONE GL_ZERO", kBlendOne, kBlendZero, 1},
      {"blendfunc GL_ONE GL_ONE", kBlendOne, kBlendOne, 0},
      {"blendfunc gl_dst_color gl_zero", kBlendDestColor, kBlendZero, 0},
      {"blendfunc GL_ONE_MINUS_DST_COLOR GL_ONE_MINUS_SRC_COLOR", kBlendInvDestColor, kBlendInvSrcColor, 0},
      {"blendfunc GL_SRC_ALPHA GL_ONE_MINUS_SRC_ALPHA", kBlendSrcAlpha, kBlendInvSrcAlpha, 0},
      // Not a source factor: neither factor changes, and the stage is still (one, zero).
      {"blendfunc GL_SRC_COLOR GL_ONE", kBlendOne, kBlendZero, 1},
      // A source factor with an unknown destination: only the source changes.
      {"blendfunc GL_ZERO GL_DST_COLOR", kBlendZero, kBlendZero, 0},
  };
  for (const auto& c : cases) {
    // Every case defines the same name "s". Without this the first case's record would win and all
    // later cases would be checked against it.
    Shaders().Clear();
    Parse(std::string("s\n{\n{\n") + c.line + "\n}\n}\n");
    ASSERT_EQ(Shader("s").stages.size(), 1u) << c.line;
    const auto& stage = Shader("s").stages[0];
    EXPECT_EQ(stage.sourceBlend, c.source) << c.line;
    EXPECT_EQ(stage.destinationBlend, c.destination) << c.line;
    EXPECT_EQ(stage.depthWrite, c.depthWrite) << c.line;
  }
}

TEST_F(ShaderScript, AlphaFunctions) {
  // The words match in any letter case. An unknown word such as GE64 leaves the stage untested:
  // test 0, reference 0, compare always.
  struct Case {
    const char* word;
    int32_t test, reference, function;
  } cases[] = {
      {"GE128", 1, 128, kCmpGreaterEqual},
      {"ge128", 1, 128, kCmpGreaterEqual},
      {"GT0", 1, 0, kCmpGreater},
      {"LT128", 1, 128, kCmpLess},
      {"GE64", 0, 0, kCmpAlways},
  };
  for (const auto& c : cases) {
    Shaders().Clear();
    Parse(std::string("s\n{\n{\nalphafunc ") + c.word + "\n}\n}\n");
    const auto& stage = Shader("s").stages.at(0);
    EXPECT_EQ(stage.alphaTest, c.test) << c.word;
    EXPECT_EQ(stage.alphaReference, c.reference) << c.word;
    EXPECT_EQ(stage.alphaFunction, c.function) << c.word;
  }
}

TEST_F(ShaderScript, ScrollIsBroughtIntoRange) {
  // Hundreds are taken off towards zero until the value lies within -100 to 100, both ends
  // included. So 250 becomes 150 and then 50, while 200 stops at 100 and does not go on to 0.
  // Infinity and NaN give 0.
  struct Case {
    double in;
    float out;
  } cases[] = {{250, 50}, {200, 100}, {-130, -30}, {-200, -100}, {100.5, 0.5f}, {42, 42},
               {std::numeric_limits<double>::infinity(), 0}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_NEAR(WrapScroll(c.in), c.out, 1e-3) << c.in;
  // Huge values end in range at once (a loop of hundreds would never finish).
  for (double huge : {1e30, -1e30, 1e300}) {
    // Only the bounds are checked, because doubles of this size lie much further apart than 100
    // and the exact remainder says nothing useful.
    EXPECT_LE(WrapScroll(huge), 100.0f) << huge;
    EXPECT_GE(WrapScroll(huge), -100.0f) << huge;
  }

  // A number of 400 digits is read from its first 255 and still ends in range.
  Parse("s\n{\n{\ntcmod scroll 250 -130\ntcmod scroll " + std::string(400, '9') + " 200\n}\n}\n");
  const auto& mods = Shader("s").stages.at(0).modifiers;
  ASSERT_EQ(mods.size(), 2u);
  EXPECT_FLOAT_EQ(mods[0].scroll[0], 50);
  EXPECT_FLOAT_EQ(mods[0].scroll[1], -30);
  // 255 nines make about 1e255, which a double still holds. All 400 would overflow to infinity, as
  // the largest double is about 1.8e308.
  EXPECT_LE(std::fabs(mods[1].scroll[0]), 100.0f);
  // The 200 is still read as the second argument, so the cut-off digits were not taken for a token
  // of their own.
  EXPECT_FLOAT_EQ(mods[1].scroll[1], 100);
}

TEST_F(ShaderScript, LexicalRules) {
  // A brace on the name line is skipped with the line: the next line's first
  // token is read as another shader name.
  Parse("first {\nsecond\n{\n}\n");
  EXPECT_GE(Shaders().Find("first"), 0);
  EXPECT_GE(Shaders().Find("second"), 0);

  // A comment line among the stage lines is skipped; so is one between shaders.
  Shaders().Clear();
  Parse("// heading\ns\n{\n{\nmap a.tga\n// blendfunc add\nblendfunc filter\n}\n}\n");
  // One record means that neither the heading nor its words became a shader name.
  ASSERT_EQ(Shaders().Records().size(), 1u);
  EXPECT_EQ(Shader("s").stages.at(0).sourceBlend, kBlendDestColor);

  // "animmap" with a frequency and three names.
  Shaders().Clear();
  // The tab before c.tga separates names just as a space does.
  Parse("s\n{\n{\nanimmap 5 a.tga b.tga\tc.tga\n}\n}\n");
  const auto& anim = Shader("s").stages.at(0);
  EXPECT_FLOAT_EQ(anim.animationFrequency, 5);
  EXPECT_EQ(anim.mapCount, 3);
  EXPECT_EQ(anim.mapNames[2], "c.tga");

  // Names past 32 are dropped; a token past 255 characters is cut and the line stays in step.
  Shaders().Clear();
  std::string names;
  for (int i = 0; i < 40; ++i) names += " n" + std::to_string(i);
  // Of the names n0 to n39, only n0 to n31 are kept. The "map" line then overwrites slot 0 and
  // sets the count to 1 but leaves the other slots alone, which is why n31 can still be read
  // below.
  Parse("s\n{\n{\nanimmap 1" + names + "\nmap " + std::string(300, 'x') + "\n}\n}\nnext\n{\n}\n");
  const auto& many = Shader("s").stages.at(0);
  EXPECT_EQ(many.mapCount, 1);  // the "map" line came after
  EXPECT_EQ(many.mapNames[0].size(), kMaxToken);
  EXPECT_EQ(many.mapNames[31], "n31");
  EXPECT_GE(Shaders().Find("next"), 0);

  // Closing braces never take the depth below 0; a script ending inside a block just ends.
  Shaders().Clear();
  // The text stops right after "x", with no line end and two blocks open, and that last token must
  // still be stored.
  Parse("}\n}\na\n{\n}\nb\n{\n{\nmap x");
  EXPECT_GE(Shaders().Find("a"), 0);
  EXPECT_EQ(Shader("b").stages.at(0).mapNames[0], "x");
}

// Scripts saved by editors on every system: a carriage return, a line feed
// or both end a line, also where the rest of a line is skipped (after a
// keyword, a comment or a shader name), so no closing brace is lost.
TEST_F(ShaderScript, LinesEndWithACarriageReturnALineFeedOrBoth) {
  const std::vector<std::string> lines = {
      "// lava and portals",
      "textures/liquids/lava",
      "{",
      "  surfaceparm nonsolid // nothing stops at lava",
      "  cull none",
      "  {",
      "    map textures/liquids/lava.tga // the flow",
      "    tcmod scroll 0.1 0.2",
      "  }",
      "  {",
      "    map $lightmap",
      "    blendfunc filter // darkened by the lightmap",
      "  }",
      "}",
      "// between shaders",
      "textures/sfx/portal // the teleporter",
      "{",
      "  {",
      "    animmap 2 a.tga b.tga",
      "  }",
      "}",
      "textures/base/floor",
      "{",
      "{",
      "map f.tga",
      "}",
      "}",
  };
  struct Case {
    const char* what;
    std::vector<const char*> ends;  // taken in turn, line by line
  } cases[] = {
      {"LF", {"\n"}},
      {"CRLF", {"\r\n"}},
      {"CR", {"\r"}},
      {"mixed", {"\r", "\r\n", "\n", "\r"}},
      {"blank lines between", {"\r\r", "\n\r\n"}},
  };
  for (const Case& c : cases) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + c.ends[i % c.ends.size()];
    Shaders().Clear();
    Parse(text);
    // A comment taken for a name would raise this count, and a lost closing brace would swallow
    // the shaders after it.
    ASSERT_EQ(Shaders().Records().size(), 3u) << c.what;
    const ShaderRecord& lava = Shader("textures/liquids/lava");
    EXPECT_EQ(lava.nonsolid, 1) << c.what;
    EXPECT_EQ(lava.cullMode, kCullNone) << c.what;
    ASSERT_EQ(lava.stages.size(), 2u) << c.what;
    EXPECT_EQ(lava.stages[0].mapNames[0], "textures/liquids/lava.tga") << c.what;
    ASSERT_EQ(lava.stages[0].modifiers.size(), 1u) << c.what;
    EXPECT_FLOAT_EQ(lava.stages[0].modifiers[0].scroll[1], 0.2f) << c.what;
    EXPECT_EQ(lava.stages[1].sourceBlend, kBlendDestColor) << c.what;
    EXPECT_EQ(lava.stages[1].coordinateGeneration, 1) << c.what;
    const ShaderRecord& portal = Shader("textures/sfx/portal");
    ASSERT_EQ(portal.stages.size(), 1u) << c.what;
    // The two counted maps are a.tga and b.tga; the 2 after animmap is the frequency and is not a
    // name.
    EXPECT_EQ(portal.stages[0].mapCount, 2) << c.what;
    EXPECT_EQ(portal.stages[0].mapNames[1], "b.tga") << c.what;
    EXPECT_EQ(Shader("textures/base/floor").stages.size(), 1u) << c.what;
  }
}

TEST_F(ShaderScript, ArchivesFeedTheTable) {
  platform::fs::ResetFolders();
  engine::world::zip::Archives().Clear();
  engine::world::zip::KnownArchives().clear();
  std::string target = platform::fs::ResolveForWrite("pk3/lookup.pk3");
  // Without options copy_file throws if the target exists, so no lookup.pk3 may be left in the
  // write folder.
  std::filesystem::copy_file(testsupport::SourceFolder() + "/tests/fixtures/zip/lookup.zip", target);
  ASSERT_TRUE(engine::world::zip::AddKnownArchive("pk3/lookup.pk3"));
  // This record comes from no archive, so its absence after the reload shows that the table was
  // rebuilt and not just added to.
  Parse("stale\n{\n}\n");
  ReloadShaders();
  EXPECT_LT(Shaders().Find("stale"), 0);
  ASSERT_GE(Shaders().Find("textures/base/wall"), 0);
  EXPECT_EQ(Shader("textures/base/wall").scriptName, "base.shader");
  EXPECT_EQ(Shader("textures/sky").scriptName, "sky.shader");
  EXPECT_EQ(Shader("textures/base/wall").archivePath, "pk3/lookup.pk3");

  // The table must be emptied first, or the reload's records would win and keep the script name
  // "base.shader" instead of the full path expected below.
  Shaders().Clear();
  LoadArchiveShaders("pk3/lookup.pk3");
  EXPECT_EQ(Shader("textures/base/wall").scriptName, "scripts/base.shader");
  EXPECT_EQ(Shader("textures/base/wall").stages.at(0).coordinateGeneration, 1);

  // Both fields get values that parsing does not leave, so the checks below can pass only if
  // ResetTextures really writes them.
  Shaders().Records()[0].stages[0].textures[0] = 7;
  Shaders().Records()[0].texturesLoaded = 1;
  Shaders().ResetTextures();
  EXPECT_EQ(Shaders().Records()[0].stages[0].textures[0], -1);
  EXPECT_EQ(Shaders().Records()[0].texturesLoaded, 0);
  // TearDown clears only the shader table, so the archive lists are emptied here to keep them out
  // of later tests.
  engine::world::zip::KnownArchives().clear();
  engine::world::zip::Archives().Clear();
}

}  // namespace

namespace {

// Every malformed script parses to its end (the parser has no error states).
TEST(ShaderScriptMalformed, EveryScriptParsesToItsEnd) {
  std::string folder = testsupport::SourceFolder() + "/tests/malformed/shader";
  int seen = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    // Binary mode hands the parser the file's exact bytes; text mode would change line ends on
    // some systems.
    std::ifstream in(file.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    Shaders().Clear();
    EXPECT_EQ(ParseShaderScript(text.data(), text.size(), "bad.pk3", file.path().filename().string()), 1);
    for (const auto& shader : Shaders().Records()) {
      EXPECT_LE(shader.name.size(), kMaxToken) << file.path();
      for (const auto& stage : shader.stages) {
        EXPECT_LE(stage.mapCount, kMaxStageMaps);
        // A NaN would fail this comparison too, so it also shows that no bad number got through.
        for (const auto& m : stage.modifiers) EXPECT_LE(std::fabs(m.scroll[0]), 100.0f) << file.path();
      }
    }
    ++seen;
  }
  // An empty folder would otherwise pass without parsing anything.
  EXPECT_GT(seen, 0);
  Shaders().Clear();
}

}  // namespace
