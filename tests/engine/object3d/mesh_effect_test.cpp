// Effects on meshes: finding and loading effect files, the effect table and
// its holders, the effect and shader commands, and what the built-in
// effects draw on the real device.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/commands/object3d.h"
#include "engine/core/core_data.h"
#include "engine/effects/mesh/effect_commands.h"
#include "engine/effects/mesh/special_effect.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/device_services.h"
#include "engine/object3d/mesh_draw.h"
#include "engine/object3d/mesh_file.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/vertex_format.h"
#include "platform/fs.h"
#include "platform/image/dds.h"
#include "platform/image/image_file.h"
#include "platform/image/pixels.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"

namespace objtest {
namespace {

namespace fx = engine::effects;

// Effects are written to disk as text, loaded into the numbered table or straight into a
// cExternalEffect, attached to the meshes of numbered objects and, on the real device, drawn and
// read back as pixels. EffectCommands tests need no picture and run on the null device;
// MeshEffects starts the real one. An effect counts its holders, the table being one of them, and
// that count decides when it may be freed. Errors stay in the module's error state, so looped rows
// set the code to 0 before running a command. RenderFrame has to come before Pixels for a picture
// to show the latest change.
uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// A simple effect: the position through WorldViewProjection, the pixel from one texture.
const char* kShiny = R"(float4x4 Wvp : WorldViewProjection;
texture Skin < string file = "shiny.png"; >;
sampler2D SkinSampler = sampler_state { Texture = <Skin>; };
struct VsOut { float4 position : POSITION; float2 uv : TEXCOORD0; };
VsOut Vs(float4 p : POSITION, float2 uv : TEXCOORD0) { VsOut o; o.position = mul(p, Wvp); o.uv = uv; return o; }
float4 Ps(float2 uv : TEXCOORD0) : COLOR { return tex2D(SkinSampler, uv); }
technique T { pass P { VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }
)";

// Makes the folder part of the path first, if there is one, and replaces a file of the same name.
// An ASSERT in a void helper returns from the helper only, so after a failed write the calling
// test still goes on.
void WriteText(const std::string& gamePath, const std::string& text) {
  const size_t cut = gamePath.find_last_of('/');
  if (cut != std::string::npos) platform::fs::MakeDirectory(gamePath.substr(0, cut));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(gamePath, std::vector<uint8_t>(text.begin(), text.end()))) << gamePath;
}

void WritePicture(const std::string& gamePath, uint32_t colour) {
  platform::image::Picture picture{4, 4, std::vector<uint32_t>(16, colour)};
  const std::vector<uint8_t> bytes = platform::image::Encode(platform::image::SaveFormat::Png, picture);
  const size_t cut = gamePath.find_last_of('/');
  if (cut != std::string::npos) platform::fs::MakeDirectory(gamePath.substr(0, cut));
  ASSERT_TRUE(platform::fs::ReplaceWriteBytes(gamePath, bytes)) << gamePath;
}

// ---- Commands and tables on the null device ----

class EffectCommands : public RenderTest {
 protected:
  void SetUp() override { StartNull(); }
  int32_t Trace() const { return core_->TraceCode; }
};

TEST_F(EffectCommands, ObjectEffectTraceCodesAndNumberChecks) {
  MakeCube(1, 0);
  struct Row {
    int32_t effect;
    int32_t error;
    int32_t trace;
  };
  // The trace code tells how far the command got: a refused number stops at 10001, while 0 is no
  // error and runs through to 13002.
  const Row rows[] = {
      {0, 0, 13002},         // no effect: every mesh loses its effect
      {5, 7722, 10001},      // an empty slot stops at the first step
      {70000, 7721, 10001},  // outside 1 to 65,535
      {-1, 7721, 10001},
  };
  for (const Row& r : rows) {
    engine::core::ErrorState()->code = 0;
    o3::SetObjectEffect(1, r.effect);
    EXPECT_EQ(Error(), r.error) << r.effect;
    EXPECT_EQ(Trace(), r.trace) << r.effect;
  }
  engine::core::ErrorState()->code = 0;
  // 0 is outside the range and raises 7721; 65535 is inside it, so an empty slot there simply
  // answers 0 with no error.
  EXPECT_EQ(o3::EffectExist(0), 0);
  EXPECT_EQ(Error(), 7721);
  engine::core::ErrorState()->code = 0;
  EXPECT_EQ(o3::EffectExist(65535), 0);
  EXPECT_EQ(Error(), 0);
  o3::LoadEffect("none.fx", 3, 0, 0);
  EXPECT_EQ(Error(), 105);
  EXPECT_EQ(o3::EffectExist(3), 0);
}

TEST_F(EffectCommands, ShaderSlotChecksAndDeclarationOffsets) {
  MakeCube(1, 0);
  struct Row {
    const char* what;
    void (*run)();
    int32_t error;
  };
  // 0 and 65 elements are refused and 64 is taken, so 64 is the upper limit. The lambdas capture
  // nothing, which lets them convert to the plain function pointer in Row.
  const Row rows[] = {
      {"vertex shader on slot 31", [] { o3::SetVertexShaderOn(1, 31); }, 7701},
      {"negative slot", [] { o3::CreateVertexShaderDeclaration(-1, 3); }, 7701},
      {"empty slot", [] { o3::SetVertexShaderOn(1, 4); }, 7708},
      {"no elements", [] { o3::CreateVertexShaderDeclaration(2, 0); }, 7702},
      {"65 elements", [] { o3::CreateVertexShaderDeclaration(2, 65); }, 7702},
      {"64 elements", [] { o3::CreateVertexShaderDeclaration(2, 64); }, 0},
      {"pixel slot 31", [] { o3::DeletePixelShader(31); }, 7701},
  };
  for (const Row& r : rows) {
    engine::core::ErrorState()->code = 0;
    r.run();
    EXPECT_EQ(Error(), r.error) << r.what;
  }

  // Three elements: FLOAT3 position, FLOAT3 normal, FLOAT2 texture.
  engine::core::ErrorState()->code = 0;
  o3::CreateVertexShaderDeclaration(1, 3);
  // The arguments after the slot are element, usage and type. Elements count from 1 here but from
  // 0 in the declaration read below, so element 2 is d[1]. Offsets add up the sizes before them: a
  // FLOAT3 is 12 bytes, giving 0, 12 and 24.
  o3::SetVertexShaderStreamElement(1, 1, 0, 2);
  o3::SetVertexShaderStreamElement(1, 2, 3, 2);
  o3::SetVertexShaderStreamElement(1, 3, 5, 1);
  ASSERT_EQ(Error(), 0);
  int32_t count = 0;
  const o3::VertexElement* d = o3::VertexShaderDeclaration(1, &count);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(d[0].offset, 0);
  EXPECT_EQ(d[1].offset, 12);
  EXPECT_EQ(d[2].offset, 24);
  EXPECT_EQ(d[2].usage, 5);
  EXPECT_EQ(d[3].stream, 0xFF);  // the end marker
  EXPECT_EQ(d[3].type, 17);

  // Refused elements leave the element as it was.
  struct Bad {
    int32_t element, usage, type, error;
  };
  const Bad bad[] = {{0, 0, 2, 7704}, {4, 0, 2, 7704}, {2, 14, 2, 7705}, {2, -1, 2, 7705},
                     {2, 3, 17, 7705}, {2, 3, -1, 7705}, {2, 3, 200, 7705}};
  // The declaration has elements 1 to 3, hence 0 and 4 fail with 7704. Type 17 is the one the end
  // marker carries, so it is refused for an element. d was fetched before these calls and must
  // still show the slot's elements unchanged.
  for (const Bad& b : bad) {
    engine::core::ErrorState()->code = 0;
    o3::SetVertexShaderStreamElement(1, b.element, b.usage, b.type);
    EXPECT_EQ(Error(), b.error) << b.element << " " << b.usage << " " << b.type;
    EXPECT_EQ(d[1].usage, 3);
    EXPECT_EQ(d[1].type, 2);
  }
  // A constant register outside the device's file writes nothing.
  const uint32_t registers = recorder_->GetCaps().maxVertexShaderConst;
  engine::core::ErrorState()->code = 0;
  o3::SetVertexShaderMatrix(1, static_cast<int32_t>(registers) - 3, 1);
  EXPECT_EQ(Error(), o3::kErrorShaderRegister);
  engine::core::ErrorState()->code = 0;
  o3::SetVertexShaderVector(1, static_cast<int32_t>(registers), 1);
  EXPECT_EQ(Error(), o3::kErrorShaderRegister);
  engine::core::ErrorState()->code = 0;
  o3::SetVertexShaderVector(1, -1, 1);
  EXPECT_EQ(Error(), o3::kErrorShaderRegister);
}

TEST_F(EffectCommands, ErrorChecklistKeepsTheMessageOfEachLine) {
  struct Row {
    const char* what;
    const char* text;
    std::vector<std::string> rows;
  };
  // Lines are split at LF, so the CR of a CR LF pair stays in the text. The message starts two
  // characters after the second ':', or after the first if there is only one, and a line with no
  // ':' is kept whole. 'a.fx(1): error X1: first' thus gives 'first', and 'last: one' gives 'one'.
  const Row rows[] = {
      {"CR LF", "fx\\a.fx(12): error X3000: syntax error\r\nfx\\a.fx(14): error X3004: undeclared\r\n",
       {"syntax error\r", "undeclared\r"}},
      {"LF alone", "a.fx(1): error X1: first\nsecond line\nlast: one", {"first", "second line", "one"}},
      // Two characters after the second ':' lie beyond the line: an empty row.
      {"colon at the end", "a.fx(3): error:\nx:\n", {"", ""}},
      {"one colon", "warning: careful", {"careful"}},
  };
  for (const Row& r : rows) {
    o3::SetLastEffectError(r.text);
    o3::PerformChecklistForEffectErrors();
    const engine::core::Checklist& list = core_->Checklist;
    ASSERT_EQ(list.count, static_cast<int32_t>(r.rows.size())) << r.what;
    EXPECT_EQ(list.hasValues, 0) << r.what;
    for (size_t i = 0; i < r.rows.size(); ++i) EXPECT_EQ(std::string(list.rows[i].text), r.rows[i]) << r.what << " " << i;
  }
}

// ---- Holders and table effects without drawing ----

TEST_F(EffectCommands, EffectLivesUntilItsLastHolderLetsGo) {
  auto* effect = new o3::cExternalEffect;
  std::snprintf(effect->fileName, sizeof effect->fileName, "%s", "table.fx");
  ASSERT_TRUE(o3::StoreTableEffect(7, effect));
  // Number 7 is taken now. The second store is refused and adds no use, as the count of 3 below
  // shows: the table, a and b.
  EXPECT_FALSE(o3::StoreTableEffect(7, effect));
  o3::MeshRecord a, b;
  o3::ShareMeshEffect(&a, effect);
  o3::ShareMeshEffect(&b, effect);
  EXPECT_EQ(effect->useCount, 3);
  // A copy made from a mesh holds its own use: freeing the source leaves it alive.
  auto clone = std::make_unique<o3::MeshRecord>();
  {
    auto source = std::make_unique<o3::MeshRecord>();
    o3::ShareMeshEffect(source.get(), effect);
    o3::CopyMeshEffect(clone.get(), source.get());
    // The source adds the fourth use and the copy the fifth; when the source goes at the end of
    // the block, the count falls back to 4.
    EXPECT_EQ(effect->useCount, 5);
  }
  EXPECT_EQ(effect->useCount, 4);
  EXPECT_EQ(clone->effect, effect);
  // Removing a shared effect from one mesh leaves it for the others.
  o3::RemoveMeshEffect(&a);
  EXPECT_EQ(a.effect, nullptr);
  EXPECT_EQ(b.effect, effect);
  // Deleting the table's effect detaches every holder, wherever it lives.
  o3::DeleteTableEffect(7);
  // From here the test reads the holders and not the effect itself, which may be freed by now. It
  // touches neither b nor the clone, so the deletion has to find them and clear their pointers.
  EXPECT_EQ(o3::FindTableEffect(7), nullptr);
  EXPECT_EQ(b.effect, nullptr);
  EXPECT_EQ(clone->effect, nullptr);
  EXPECT_EQ(b.effectShared, 0);
}

TEST_F(EffectCommands, SharedMeshEffectHasAnOwnerAndFindsTheLowestNumber) {
  // An effect only meshes hold is freed with the last of them (no leak, no double free).
  auto* effect = new o3::cExternalEffect;
  {
    auto a = std::make_unique<o3::MeshRecord>();
    auto b = std::make_unique<o3::MeshRecord>();
    // GiveMeshEffect hands the new effect to a; sharing from a then marks both meshes as sharers
    // and brings the count to 2. No table holds this effect, so the end of the block, which
    // destroys b and then a, is what frees it.
    o3::GiveMeshEffect(a.get(), effect);
    o3::ShareMeshEffect(b.get(), a.get());
    EXPECT_EQ(a->effectShared, 1);
    EXPECT_EQ(b->effectShared, 1);
    EXPECT_EQ(effect->useCount, 2);
  }
  // The lowest number whose file name matches, case ignored.
  for (int32_t n : {40, 12, 30}) {
    auto* e = new o3::cExternalEffect;
    // 40 and 12 carry the same name in different case, and 40 is stored first. The answer 12
    // therefore comes from the order of the numbers, not of storing.
    std::snprintf(e->fileName, sizeof e->fileName, "%s", n == 40 ? "FX\\Water.fx" : n == 12 ? "fx\\water.FX" : "x.fx");
    ASSERT_TRUE(o3::StoreTableEffect(n, e));
  }
  EXPECT_EQ(o3::FindTableEffectByName("fx\\WATER.fx"), 12);
  EXPECT_EQ(o3::FindTableEffectByName("none.fx"), 0);
  o3::ClearEffectTable();
}

// ---- On the real device ----

class MeshEffects : public RenderTest {
 protected:
  // A fatal failure in SetUp keeps googletest from running the test body, so no test here goes on
  // without a device; it counts as failed, not skipped.
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
  }
  // Pixels are stored row by row, kWidth to a row; x and y are not checked against the picture.
  uint32_t At(const std::vector<uint32_t>& px, uint32_t x, uint32_t y) { return px[y * kWidth + x]; }
  // A quad of side 2 x half at z = 0 facing the camera, u to the right and v down.
  void MakeQuad(int32_t object, int32_t image, float half) {
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
    CubeGeometry(half, &v, &i);
    // The first four vertices and six indices of the cube serve as one face; the rest is cut off
    // and the face is moved to z = 0. Normals and texture coordinates stay as the cube had them.
    v.resize(4);
    i.resize(6);
    for (Vertex& x : v) x.z = 0;
    MakeMeshObject(object, v, i, image);
  }
};

TEST_F(MeshEffects, FileIsFoundWhereTheSearchLooks) {
  struct Row {
    const char* what;
    const char* file;   // where the file lies (game path)
    const char* asked;  // the name Load is given
    int32_t attempt;
  };
  const std::string work = o3::TempFolder();
  std::string workPath = work;
  std::replace(workPath.begin(), workPath.end(), '\\', '/');
  const std::string media = workPath + "media/fx/shiny.fx";
  const Row rows[] = {
      {"the working folder", "shiny.fx", "shiny.fx", 1},
      {"the work folder's media folder", media.c_str(), "fx\\shiny.fx", 3},
  };
  for (const Row& r : rows) {
    // Keeps the part up to and including the last '/'. For a plain file name find_last_of gives
    // npos, and npos + 1 wraps to 0, so the folder is empty and the picture goes beside the effect
    // in the working folder.
    const std::string folder = std::string(r.file).substr(0, std::string(r.file).find_last_of('/') + 1);
    WriteText(r.file, kShiny);
    WritePicture(folder + "shiny.png", 0xFF20C040u);
    o3::cExternalEffect effect;
    ASSERT_TRUE(effect.Load(r.asked, false, true)) << r.what << ": " << o3::LastEffectError();
    // The attempt number records which try of the search found the file: 1 in the working folder,
    // 3 in the media folder under the work folder.
    EXPECT_EQ(effect.loadAttempt, r.attempt) << r.what;
    EXPECT_STREQ(effect.fileName, r.asked);
    // The texture came from the folder the effect was found in.
    EXPECT_EQ(effect.textureFailures, 0u) << r.what;
    EXPECT_NE(effect.effect->GetTexture(effect.effect->GetParameterByName("Skin")), nullptr) << r.what;
    EXPECT_NE(effect.slots[fx::Semantic::WorldViewProjection], 0u);
    // A picture left in the working folder could serve the next row's effect and hide a texture
    // search that looks in the wrong place.
    platform::fs::DeleteFile(r.file);
    platform::fs::DeleteFile(folder + "shiny.png");
  }
  // A name longer than the field is refused, not cut.
  o3::cExternalEffect effect;
  EXPECT_FALSE(effect.Load(std::string(300, 'a').c_str(), false, false));
  EXPECT_EQ(effect.fileName[0], 0);
}

// A model whose mesh names an effect gets that effect when it is loaded; a
// name without a file stays a name.
TEST_F(MeshEffects, ALoadedObjectGetsTheEffectItsMeshNames) {
  WriteText("shiny.fx", kShiny);
  WritePicture("shiny.png", 0xFF20C040u);
  struct Row {
    const char* what;
    const char* effect;
    bool attached;
  };
  const Row rows[] = {{"the file exists", "shiny.fx", true}, {"no such file", "none.fx", false}};
  int32_t object = 10;
  for (const Row& r : rows) {
    MakeCube(object, 0, 1.0f);
    // The name is set on the mesh without loading anything, so an effect present after LoadObject
    // must come from that load.
    Mesh(object)->effectFileName = r.effect;
    const std::string file = "named-effect-" + std::to_string(object) + ".zdo";
    o3::SaveObject(file.c_str(), object);
    o3::DeleteObject(object);
    // The saved object goes back in under the next number: 10 is loaded as 11 and 12 as 13.
    // Deleting the first and stepping by 2 keep the rows' slots apart.
    o3::LoadObject(file.c_str(), object + 1);
    ASSERT_TRUE(o3::ObjectSlotUsed(object + 1)) << r.what;
    EXPECT_STREQ(Mesh(object + 1)->effectFileName, r.effect) << r.what;
    EXPECT_EQ(Mesh(object + 1)->effect != nullptr, r.attached) << r.what;
    object += 2;
  }
  RenderFrame();
}

// The model an effect names in its "XFile" string: read beside the effect or
// as named, never from outside the game's folders, and only when asked for.
TEST_F(MeshEffects, XFileModelIsLoadedAndGivesTheMeshesItsGeometry) {
  // Four corners of a square of side 2 and two triangles, 0 2 1 and 0 3 2: this is where the
  // counts 4, 6 and 2 below come from.
  const char* kQuadModel =
      "xof 0303txt 0032\nFrame F { Mesh m { 4; 0;0;0;, 2;0;0;, 2;2;0;, 0;2;0;; 2; 3;0,2,1;, 3;0,3,2;; } }\n";
  auto effectNaming = [](const std::string& model) {
    return "float4x4 Wvp : WorldViewProjection;\nstring XFile = \"" + model +
           "\";\n"
           "float4 Vs(float4 p : POSITION) : POSITION { return mul(p, Wvp); }\n"
           "float4 Ps() : COLOR { return float4(1, 0, 0, 1); }\n"
           "technique T { pass P { VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }\n";
  };
  // The same model lies in three places. From media/xm the name ../../quad.x leads to the quad.x
  // in the working folder, so that row is refused for its path and not because the file is absent.
  WriteText("media/xm/quad.x", kQuadModel);
  WriteText("models/quad.x", kQuadModel);
  WriteText("quad.x", kQuadModel);
  struct Row {
    const char* what;
    const char* effectFile;
    const char* model;  // the XFile text
    bool loadXFile;
    const char* keptName;
    bool loaded;
  };
  // A name that is refused is emptied, while one that is not asked for or not found is kept as it
  // stands.
  const Row rows[] = {
      {"beside the effect", "media/xm/x.fx", "quad.x", true, "quad.x", true},
      {"as named", "x.fx", "models/quad.x", true, "models/quad.x", true},
      {"not asked for", "x.fx", "quad.x", false, "quad.x", false},
      {"no such file", "x.fx", "none.x", true, "none.x", false},
      {"outside the game's folders", "media/xm/x.fx", "../../quad.x", true, "", false},
      {"an absolute name", "x.fx", "/tmp/quad.x", true, "", false},
  };
  for (const Row& r : rows) {
    WriteText(r.effectFile, effectNaming(r.model));
    o3::cExternalEffect effect;
    ASSERT_TRUE(effect.Load(r.effectFile, r.loadXFile, false)) << r.what << ": " << o3::LastEffectError();
    EXPECT_EQ(effect.xFileName, r.keptName) << r.what;
    ASSERT_EQ(effect.xFileMesh != nullptr, r.loaded) << r.what;
    if (!r.loaded) continue;
    EXPECT_EQ(effect.xFileMesh->vertexCount, 4) << r.what;
    EXPECT_EQ(effect.xFileMesh->indexCount, 6) << r.what;
    EXPECT_EQ(effect.xFileMesh->drawPrimitiveCount, 2) << r.what;
    // A mesh checked against the effect takes the model's geometry.
    MakeCube(2, 0, 1.0f);
    ASSERT_TRUE(effect.CheckMesh(Mesh(2)));
    EXPECT_EQ(Mesh(2)->vertexCount, 4) << r.what;
    EXPECT_EQ(Mesh(2)->indexCount, 6) << r.what;
    EXPECT_FLOAT_EQ(o3::GetMeshVertexPositionX(Mesh(2), 2), 2.0f) << r.what;
    EXPECT_FLOAT_EQ(o3::GetMeshVertexPositionY(Mesh(2), 2), 2.0f) << r.what;
    o3::DeleteObject(2);
  }
  // An effect file given to an empty object number: the stand-in pyramid
  // becomes the model.
  WriteText("x.fx", effectNaming("quad.x"));
  o3::SetObjectEffectFile(3, "x.fx", 0);
  ASSERT_EQ(Error(), 0) << o3::LastEffectError();
  ASSERT_TRUE(o3::ObjectSlotUsed(3));
  EXPECT_EQ(Mesh(3)->vertexCount, 4);
  EXPECT_EQ(Mesh(3)->indexCount, 6);
  RenderFrame();
}

// Cube and volume textures named by texture annotations are made from their
// files: strips and DDS files give their own faces and slices.
TEST_F(MeshEffects, CubeAndVolumeTexturesFromAnnotationsHoldTheirPictures) {
  namespace pimg = platform::image;
  const uint32_t kColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  // Six 4 x 4 squares, across or down, each of its own colour.
  auto strip = [&](bool across, int squares) {
    // Squares are 4 pixels wide, so six across make 24 x 4 and six down 4 x 24. Dividing the
    // coordinate along the strip by 4 gives the square, and with it the colour: x = 9 is square 2.
    pimg::Picture p{across ? 4u * squares : 4u, across ? 4u : 4u * squares, {}};
    p.pixels.resize(static_cast<size_t>(p.width) * p.height);
    for (uint32_t y = 0; y < p.height; ++y)
      for (uint32_t x = 0; x < p.width; ++x) p.pixels[y * p.width + x] = kColours[(across ? x : y) / 4];
    return pimg::Encode(pimg::SaveFormat::Png, p);
  };
  auto write = [](const std::string& path, const std::vector<uint8_t>& bytes) {
    const size_t cut = path.find_last_of('/');
    if (cut != std::string::npos) platform::fs::MakeDirectory(path.substr(0, cut));
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes(path, bytes)) << path;
  };
  write("fxtex/across.png", strip(true, 6));
  write("fxtex/down.png", strip(false, 6));
  write("fxtex/two.png", strip(false, 2));
  WritePicture("fxtex/plain.png", 0xFF336699u);
  {
    pimg::DdsFile cube;
    cube.format = platform::Format::A8R8G8B8;
    cube.width = cube.height = 4;
    cube.cube = true;
    for (uint32_t colour : kColours) {
      const std::vector<uint32_t> face(16, colour);
      cube.surfaces.push_back(pimg::FromArgb(cube.format, 4, 4, face.data()));
    }
    write("fxtex/cube.dds", pimg::WriteDds(cube));
    pimg::DdsFile volume;
    volume.format = platform::Format::A8R8G8B8;
    volume.width = volume.height = 4;
    volume.depth = 3;
    // The volume keeps its slices one after another in a single surface. Colours 3 to 5 are used
    // so that the result cannot be mistaken for two.png, which has colours 0 and 1.
    volume.surfaces.emplace_back();
    for (int s = 0; s < 3; ++s) {
      const std::vector<uint32_t> slice(16, kColours[s + 3]);
      const std::vector<uint8_t> bytes = pimg::FromArgb(volume.format, 4, 4, slice.data());
      volume.surfaces[0].insert(volume.surfaces[0].end(), bytes.begin(), bytes.end());
    }
    write("fxtex/volume.dds", pimg::WriteDds(volume));
  }
  struct Row {
    const char* what;
    const char* annotations;
    platform::TextureKind kind;    // Flat: no texture, the failure bit set
    uint32_t size, depth, levels;  // edge or width (= height here), slices
    std::vector<uint32_t> colours;  // each face or slice at its centre
  };
  const std::vector<uint32_t> six(kColours, kColours + 6), plain(6, 0xFF336699u);
  // The cubes have full chains: edge 4 gives levels 4, 2 and 1, three in all, and edge 8 gives
  // four. The volumes have one level. In the row with a file that is no picture, the named file is
  // the effect itself, which exists but cannot be decoded.
  const Row rows[] = {
      {"a strip across", R"(string type = "cube"; string file = "across.png";)", platform::TextureKind::Cube, 4, 1, 3, six},
      {"a strip down", R"(string type = "cube"; string file = "down.png";)", platform::TextureKind::Cube, 4, 1, 3, six},
      {"a cube DDS", R"(string type = "CUBE"; string file = "cube.dds";)", platform::TextureKind::Cube, 4, 1, 3, six},
      {"one picture on every face, at the annotated edge", R"(string type = "cube"; string file = "plain.png"; int width = 8;)",
       platform::TextureKind::Cube, 8, 1, 4, plain},
      {"slices stacked down", R"(string type = "volume"; string file = "two.png"; int depth = 2;)",
       platform::TextureKind::Volume, 4, 2, 1, {kColours[0], kColours[1]}},
      {"a volume DDS", R"(string type = "volume"; string file = "volume.dds";)", platform::TextureKind::Volume, 4, 3, 1,
       {kColours[3], kColours[4], kColours[5]}},
      {"one picture, one slice", R"(string type = "volume"; string file = "plain.png";)", platform::TextureKind::Volume, 4,
       1, 1, {0xFF336699u}},
      {"a file that is no picture", R"(string type = "cube"; string file = "x.fx";)", platform::TextureKind::Flat, 0, 0, 0, {}},
      {"a missing file", R"(string type = "volume"; string file = "none.png";)", platform::TextureKind::Flat, 0, 0, 0, {}},
      {"outside the game's folders", R"(string type = "cube"; string file = "../fxtex/across.png";)",
       platform::TextureKind::Flat, 0, 0, 0, {}},
      {"a size of 0", R"(string type = "volume"; string file = "plain.png"; int width = 0;)", platform::TextureKind::Flat,
       0, 0, 0, {}},
      {"an unknown type", R"(string type = "sphere"; string file = "plain.png";)", platform::TextureKind::Flat, 0, 0, 0, {}},
  };
  for (const Row& r : rows) {
    const std::string text = std::string("float4x4 Wvp : WorldViewProjection;\ntexture Env < ") + r.annotations +
                             " >;\n"
                             "float4 Vs(float4 p : POSITION) : POSITION { return mul(p, Wvp); }\n"
                             "technique T { pass P { VertexShader = compile vs_2_0 Vs(); } }\n";
    // The effect lies in fxtex, so plain file names are found beside it, and ../fxtex/across.png
    // names an existing file: that row too is refused for its path.
    WriteText("fxtex/x.fx", text);
    o3::cExternalEffect effect;
    ASSERT_TRUE(effect.Load("fxtex/x.fx", false, true)) << r.what << ": " << o3::LastEffectError();
    EXPECT_EQ(effect.textureCount, 0) << r.what;  // not one of the mesh's stages
    platform::Texture* texture = effect.effect->GetTexture(effect.effect->GetParameterByName("Env"));
    if (r.kind == platform::TextureKind::Flat) {
      EXPECT_EQ(texture, nullptr) << r.what;
      EXPECT_EQ(effect.textureFailures, 2u) << r.what;  // the bit of parameter 1
      continue;
    }
    ASSERT_NE(texture, nullptr) << r.what;
    EXPECT_EQ(effect.textureFailures, 0u) << r.what;
    // The same bit numbering as in textureFailures: Env is parameter 1 after Wvp, so 1 << 1 = 2.
    EXPECT_EQ(effect.ownTextures, 2u) << r.what;
    ASSERT_EQ(texture->Kind(), r.kind) << r.what;
    EXPECT_EQ(texture->LevelDesc(0).width, r.size) << r.what;
    EXPECT_EQ(texture->LevelDesc(0).height, r.size) << r.what;
    EXPECT_EQ(texture->LevelCount(), r.levels) << r.what;
    const uint32_t centre = r.size / 2;
    if (r.kind == platform::TextureKind::Cube) {
      for (uint32_t f = 0; f < 6; ++f) {
        // The smallest level too: a face of one colour stays that colour down the chain.
        for (uint32_t level : {0u, r.levels - 1}) {
          platform::LockedRect locked;
          const auto face = static_cast<platform::CubeFace>(f);
          ASSERT_EQ(texture->LockFace(face, level, locked, nullptr, platform::lock::kReadOnly), platform::Result::Ok);
          // The smallest level is 1 x 1, so its one texel is at 0; the centre of level 0 would lie
          // outside it. Pitch counts bytes, hence the step on a byte pointer before the cast to
          // texels.
          const uint32_t at = level == 0 ? centre : 0;
          const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.bits) + at * locked.pitch);
          EXPECT_EQ(row[at], r.colours[f]) << r.what << " face " << f << " level " << level;
          texture->UnlockFace(face, level);
        }
      }
    } else {
      EXPECT_EQ(texture->LevelDepth(0), r.depth) << r.what;
      platform::LockedBox box;
      ASSERT_EQ(texture->LockBox(0, box, nullptr, platform::lock::kReadOnly), platform::Result::Ok);
      for (uint32_t s = 0; s < r.depth; ++s) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(box.bits) + s * box.slicePitch +
                                                           centre * box.rowPitch);
        EXPECT_EQ(row[centre], r.colours[s]) << r.what << " slice " << s;
      }
      texture->UnlockBox(0);
    }
  }
}

TEST_F(MeshEffects, PatchedEffectCompilesFromMemoryAndLeavesNoFile) {
  // An old assembly effect whose "target[" state only the patch removes.
  const char* old = R"(float4x4 Wvp : WorldViewProjection;
technique T { pass P {
  target[0] = 1;
  VertexShaderConstant[0] = <Wvp>;
  VertexShader = asm { vs.1.1
    m4x4 oPos, v0, c0
    mov oD0, v6 };
} }
)";
  WriteText("old.fx", old);
  const std::string leftover = o3::TempFolder() + "_modified_fx.fx";
  o3::cExternalEffect effect;
  ASSERT_TRUE(effect.Load("old.fx", false, false)) << o3::LastEffectError();
  // shiny.fx, also in the working folder, loads at attempt 1. This text does not compile as it
  // stands, so the load gets as far as attempt 4, which uses the patched text.
  EXPECT_EQ(effect.loadAttempt, 4);
  EXPECT_FALSE(platform::fs::Exists(leftover));
  // A leftover target file no longer blocks the load.
  WriteText("_modified_fx.fx", "leftover");
  o3::cExternalEffect again;
  EXPECT_TRUE(again.Load("old.fx", false, false));
}

TEST_F(MeshEffects, AttachRefusesNineTexturesAndSharesTableEffects) {
  // Load accepts nine textures and counts them; the limit is applied when the effect is attached
  // to a mesh.
  std::string text = "float4x4 Wvp : WorldViewProjection;\n";
  for (int t = 0; t < 9; ++t) text += "texture T" + std::to_string(t) + " < string file = \"t.png\"; >;\n";
  text += "float4 Vs(float4 p : POSITION) : POSITION { return mul(p, Wvp); }\n"
          "float4 Ps() : COLOR { return float4(1, 0, 0, 1); }\n"
          "technique T { pass P { VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }\n";
  WriteText("nine.fx", text);
  WriteText("shiny.fx", kShiny);
  MakeQuad(1, 0, 1.0f);
  MakeQuad(2, 0, 1.0f);
  auto* nine = new o3::cExternalEffect;
  ASSERT_TRUE(nine->Load("nine.fx", false, false));
  EXPECT_EQ(nine->textureCount, 9);
  EXPECT_FALSE(o3::AttachMeshEffect(Mesh(1), nine, false));
  EXPECT_EQ(Mesh(1)->effect, nine);  // the mesh keeps it
  // The refused effect is still held by mesh 1, so it is let go through the mesh; deleting it
  // directly would leave the mesh with a dead pointer.
  o3::RemoveMeshEffect(Mesh(1));

  // A name the table does not hold loads a new effect that the mesh owns.
  Mesh(2)->effectFileName = "shiny.fx";
  ASSERT_TRUE(o3::LoadMeshEffect(Mesh(2), false));
  ASSERT_NE(Mesh(2)->effect, nullptr);
  EXPECT_EQ(Mesh(2)->effectShared, 0);
  EXPECT_EQ(Mesh(2)->effect->useCount, 1);

  // Two meshes naming the same file that sits in the table share the table's effect.
  o3::LoadEffect("shiny.fx", 4, 0, 0);
  ASSERT_EQ(o3::EffectExist(4), 1);
  o3::cExternalEffect* table = o3::FindTableEffect(4);
  // Mesh 2 still holds the effect it owns from above, so loading has to let that go and take the
  // table's. The name in capitals shows that case is ignored in the lookup.
  for (int32_t n : {1, 2}) {
    Mesh(n)->effectFileName = "SHINY.fx";
    ASSERT_TRUE(o3::LoadMeshEffect(Mesh(n), false));
    EXPECT_EQ(Mesh(n)->effect, table);
    EXPECT_EQ(Mesh(n)->effectShared, 1);
  }
  o3::RemoveMeshEffect(Mesh(1));
  EXPECT_EQ(Mesh(2)->effect, table);
  EXPECT_EQ(o3::EffectExist(4), 1);
}

TEST_F(MeshEffects, DeletingAnEffectDetachesCloneAndQuadBeforeDrawing) {
  WriteText("shiny.fx", kShiny);
  MakeImage(1, 0xFFFF0000u);
  MakeQuad(1, 1, 1.0f);
  // Drawn once without the effect, then through it: the mesh goes back into the buffers.
  MakeImage(5, 0xFF00FF00u);
  // The first frame is drawn green and the image is then put back to red, so stale data in the
  // later frames would show as green.
  o3::TextureObject(1, 5);
  RenderFrame();
  o3::TextureObject(1, 1);
  o3::LoadEffect("shiny.fx", 2, 0, 0);
  o3::SetObjectEffect(1, 2);
  ASSERT_EQ(Error(), 0);
  RenderFrame();
  EXPECT_EQ(At(Pixels(), kWidth / 2, kHeight / 2) & 0xFFFFFFu, 0xFF0000u);
  o3::CloneObject(3, 1);
  // A mesh elsewhere (as the camera quad holds one) shares it too.
  auto quad = std::make_unique<o3::MeshRecord>();
  // This mesh belongs to no object, so a deletion that walked only the objects would miss it and
  // leave a dead pointer.
  o3::ShareMeshEffect(quad.get(), Mesh(1)->effect);
  RenderFrame();
  o3::DeleteEffect(2);
  EXPECT_EQ(Mesh(1)->effect, nullptr);
  EXPECT_EQ(Mesh(3)->effect, nullptr);
  EXPECT_EQ(quad->effect, nullptr);
  // Left without the effect, the mesh draws through its texture stage again.
  EXPECT_EQ(Mesh(1)->pixelShaderOn, 0);
  RenderFrame();
  EXPECT_EQ(At(Pixels(), kWidth / 2, kHeight / 2) & 0xFFFFFFu, 0xFF0000u);
  o3::DeleteObject(1);
  RenderFrame();
}

// A clone reads its source's vertex declaration until one of them is given a
// new one: a write on the source, a clone or a clone of a clone leaves every
// other holder's elements as they were, and a clone left alone when its
// source is deleted draws as the source did.
TEST_F(MeshEffects, ClonesKeepTheirDeclarationsApart) {
  struct Row {
    const char* what;
    // The object whose declaration the row changes. It is 2, 4 or 1 and not 3, which the picture
    // at the end relies on.
    int32_t written;
    std::function<void(int32_t)> write;
  };
  const Row rows[] = {
      {"bump mapping adds tangents to a clone", 2, [](int32_t n) { o3::SetBumpMappingOn(n, 2); }},
      {"a clone of a clone prepared with a colour", 4,
       [](int32_t n) { ASSERT_TRUE(o3::PrepareEffectMesh(Mesh(n), false, false, false, true, false, 0)); }},
      {"the source prepared with a colour", 1,
       [](int32_t n) { ASSERT_TRUE(o3::PrepareEffectMesh(Mesh(n), false, false, false, true, false, 0)); }},
  };
  // The quad's own layout, written as a declaration.
  o3::VertexElement layout[o3::kDeclarationElements];
  std::fill(std::begin(layout), std::end(layout), o3::kDeclarationEnd);
  layout[0] = {0, 0, 2, 0, 0, 0};
  layout[1] = {0, 12, 2, 0, 3, 0};
  layout[2] = {0, 24, 1, 0, 5, 0};
  MakeImage(1, 0xFFC08040u);
  MakeImage(2, 0xFF8080FFu);
  // Returns a copy of the bytes, so a result taken earlier can be compared after the declaration
  // was changed or its object deleted.
  auto elements = [](int32_t n) {
    const o3::MeshDeclaration& d = Mesh(n)->declaration;
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(d.begin()), reinterpret_cast<const uint8_t*>(d.end()));
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<Vertex> v;
    std::vector<uint16_t> i;
    CubeGeometry(1.0f, &v, &i);
    v.resize(4);
    i.resize(6);
    for (Vertex& x : v) x.z = 0;
    ASSERT_TRUE(o3::CreateObjectWithLimbs(1, "object", 1));
    o3::MeshRecord* mesh = Object(1)->rootFrame->mesh;
    FillMesh(mesh, v, i, 1);
    // Laying the mesh out by a declaration sets its vertexFormat to 0, as asserted below; without
    // that the clones would have no declaration to share.
    o3::PlatformMeshPtr relaid = o3::CreateD3DXMeshFromMesh(mesh, layout, 0);
    ASSERT_TRUE(relaid);
    o3::CopyD3DXMeshToMesh(mesh, relaid.get());
    ASSERT_TRUE(o3::SetupNewObject(1, -1.0f));
    ASSERT_EQ(Mesh(1)->vertexFormat, 0);
    RenderFrame();
    const uint32_t drawn = At(Pixels(), kWidth / 2, kHeight / 2);
    ASSERT_NE(drawn & 0xFFFFFFu, 0u);

    // 2 and 3 are clones of 1, and 4 is a clone of the clone 2, so four meshes read one
    // declaration.
    o3::CloneObject(2, 1);
    o3::CloneObject(3, 1);
    o3::CloneObject(4, 2);
    ASSERT_EQ(Error(), 0);
    const std::vector<uint8_t> before = elements(1);
    for (int32_t n : {2, 3, 4}) EXPECT_TRUE(Mesh(n)->declaration.SharesWith(Mesh(1)->declaration)) << n;

    r.write(r.written);
    ASSERT_EQ(Error(), 0);
    // If the write changed nothing, the comparisons for the other objects would prove nothing.
    EXPECT_NE(elements(r.written), before);
    for (int32_t n : {1, 2, 3, 4}) {
      if (n != r.written) {
        EXPECT_EQ(elements(n), before) << n;
      }
    }

    // Deleting the source must not take the shared elements with it, since the clones still read
    // them.
    o3::DeleteObject(1);
    for (int32_t n : {2, 3, 4}) {
      if (n != r.written) {
        EXPECT_EQ(elements(n), before) << n;
      }
    }
    // Just object 3 stays visible. No row writes to it, so it must give the same pixel as the
    // source did.
    for (int32_t n : {2, 4}) o3::HideObject(n);
    RenderFrame();
    EXPECT_EQ(At(Pixels(), kWidth / 2, kHeight / 2), drawn);
    for (int32_t n : {2, 3, 4}) o3::DeleteObject(n);
  }
}

// Bump mapping lights each pixel as base x (ambient + saturate(N . L)), N from
// the normal map in the vertex's tangent frame.
TEST_F(MeshEffects, BumpMappedQuadMatchesTheFormula) {
  struct Row {
    const char* what;
    float n[3];  // the normal map's normal in tangent space
  };
  const float s30 = 0.5f, c30 = 0.8660254f;
  const Row rows[] = {{"flat", {0, 0, 1}}, {"tilted 30 degrees", {s30, 0, c30}}};
  const float light[3] = {0.3f, -0.2f, 0.9327379f};
  SetLight(light[0], light[1], light[2]);
  const uint32_t base = 0xFFC08040u;
  MakeImage(1, base);
  for (const Row& r : rows) {
    // Maps -1 to 1 onto 0 to 255: 0 becomes 127.5, rounded to 128, and 0.5 becomes 191.
    auto encode = [](float v) { return static_cast<uint32_t>(std::lround((v * 0.5f + 0.5f) * 255.0f)); };
    const uint32_t normal = 0xFF000000u | encode(r.n[0]) << 16 | encode(r.n[1]) << 8 | encode(r.n[2]);
    MakeImage(2, normal);
    MakeQuad(1, 1, 3.0f);
    o3::SetBumpMappingOn(1, 2);
    ASSERT_EQ(Error(), 0);
    o3::MeshRecord* mesh = Mesh(1);
    o3::cSpecialEffect* effect = o3::MeshSpecialEffect(mesh);
    ASSERT_NE(effect, nullptr);
    ASSERT_NE(effect->effect, nullptr) << o3::LastEffectError();
    ASSERT_EQ(mesh->vertexFormat, 0);  // tangents were added: a declaration
    // The tangent frame the generator gave the first vertex.
    int32_t tan = -1, bin = -1, nrm = -1;
    // The walk ends at the marker with stream 0xFF. Usages 6, 7 and 3 give the tangent, binormal
    // and normal; an offset left at -1 is caught by the asserts before it is used to address the
    // vertex.
    for (int32_t e = 0; e < o3::kDeclarationElements && mesh->declaration[e].stream != 0xFF; ++e) {
      if (mesh->declaration[e].usage == 6) tan = mesh->declaration[e].offset;
      if (mesh->declaration[e].usage == 7) bin = mesh->declaration[e].offset;
      if (mesh->declaration[e].usage == 3) nrm = mesh->declaration[e].offset;
    }
    ASSERT_GE(tan, 0);
    ASSERT_GE(bin, 0);
    ASSERT_GE(nrm, 0);
    const auto* vertex = mesh->vertices.data();
    float T[3], B[3], N[3];
    std::memcpy(T, vertex + tan, 12);
    std::memcpy(B, vertex + bin, 12);
    std::memcpy(N, vertex + nrm, 12);
    // L towards the light in tangent space (the world matrix is the identity).
    const float l[3] = {-light[0], -light[1], -light[2]};
    // Each component is the light vector's dot product with one axis of the frame. The frame is
    // the first vertex's, which serves for the centre pixel because the quad is flat.
    float lt[3] = {l[0] * T[0] + l[1] * T[1] + l[2] * T[2], l[0] * B[0] + l[1] * B[1] + l[2] * B[2],
                   l[0] * N[0] + l[1] * N[1] + l[2] * N[2]};
    const float len = std::sqrt(lt[0] * lt[0] + lt[1] * lt[1] + lt[2] * lt[2]);
    float n[3];
    // The normal is read back from the stored bytes, so the rounding is part of the expected
    // value: 128 gives 128 / 255 x 2 - 1 = 0.004, not 0.
    for (int k = 0; k < 3; ++k) n[k] = static_cast<float>((normal >> (16 - 8 * k)) & 0xFF) / 255.0f * 2.0f - 1.0f;
    const float ndotl = std::clamp((n[0] * lt[0] + n[1] * lt[1] + n[2] * lt[2]) / len, 0.0f, 1.0f);
    RenderFrame();
    const uint32_t got = At(Pixels(), kWidth / 2, kHeight / 2);
    for (int shift : {16, 8, 0}) {
      // 0.2 is the ambient part. With N . L at 0.9, the red byte 0xC0 = 192 becomes 192 x 1.1 =
      // 211; a product above 1 would be cut to 255. The tolerance of 2 is in these byte units.
      const float want = std::min(1.0f, static_cast<float>(Channel(base, shift)) / 255.0f * (0.2f + ndotl)) * 255.0f;
      EXPECT_LE(std::abs(static_cast<float>(Channel(got, shift)) - want), 2.0f)
          << r.what << ": got " << std::hex << got << " channel " << std::dec << shift << " want " << want;
    }
    o3::DeleteObject(1);
  }
}

TEST_F(MeshEffects, CartoonAndRainbowPictures) {
  struct Row {
    const char* name;
    void (*attach)();
  };
  // Each attach works on object 1, which the loop makes anew as a sphere, so no effect carries
  // over. The image numbers are those filled below: 1 ramp, 2 edge, 3 strip, 4 bumps.
  const Row rows[] = {
      {"effect_cartoon", [] { o3::SetCartoonShadingOn(1, 1, 2); }},
      {"effect_rainbow", [] { o3::SetRainbowShadingOn(1, 3); }},
      {"effect_bump", [] {
         o3::TextureObject(1, 3);
         o3::SetBumpMappingOn(1, 4);
       }},
  };
  // A ramp from dark to light, an edge picture dark at the rim, a colour strip.
  std::vector<uint32_t> ramp(16 * 16), edge(16 * 16), strip(16 * 16), bumps(16 * 16);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      // Three flat bands, at x 0 to 4, 5 to 10 and 11 to 15, give the cartoon shading visible
      // steps.
      const uint32_t step = x < 5 ? 0x40 : x < 11 ? 0xA0 : 0xF0;
      ramp[y * 16 + x] = 0xFF000000u | step << 16 | (step / 2) << 8 | 0x30;
      edge[y * 16 + x] = x < 4 ? 0xFF000000u : 0xFFFFFFFFu;
      const uint32_t hue = x * 16;
      strip[y * 16 + x] = 0xFF000000u | hue << 16 | (255 - hue) << 8 | ((hue * 3) & 0xFF);
      // Ridges along v: the normal leans left and right in turn.
      bumps[y * 16 + x] = (x / 2) % 2 == 0 ? 0xFF40806Eu : 0xFFC0806Eu;
    }
  }
  // The size is given in bytes: 16 x 16 texels of 4 bytes are 1,024. In the bump picture the red
  // byte changes between 0x40 and 0xC0 after two texels, which decodes to about -0.5 and 0.5.
  engine::image::SetImageData(4, 16, 16, 32, reinterpret_cast<const uint8_t*>(bumps.data()), bumps.size() * 4);
  engine::image::SetImageData(1, 16, 16, 32, reinterpret_cast<const uint8_t*>(ramp.data()), ramp.size() * 4);
  engine::image::SetImageData(2, 16, 16, 32, reinterpret_cast<const uint8_t*>(edge.data()), edge.size() * 4);
  engine::image::SetImageData(3, 16, 16, 32, reinterpret_cast<const uint8_t*>(strip.data()), strip.size() * 4);
  SetLight(-0.5f, -0.5f, 0.7071f);
  for (const Row& r : rows) {
    MakeSphere(1, 0, 3.0f);
    r.attach();
    ASSERT_EQ(Error(), 0) << r.name;
    ASSERT_TRUE(o3::MeshEffectRunnable(Mesh(1))) << r.name << ": " << o3::LastEffectError();
    RenderFrame();
    const std::vector<uint32_t> px = Pixels();
    // The sphere is drawn (not the backdrop) at the centre.
    EXPECT_NE(At(px, kWidth / 2, kHeight / 2), At(px, 2, 2)) << r.name;
    testsupport::CompareWithReference(px, kWidth, kHeight, r.name, 3);
    o3::DeleteObject(1);
  }
}

TEST_F(MeshEffects, RenderColorTargetPassFillsItsTexture) {
  const char* text = R"(float4x4 Wvp : WorldViewProjection;
texture Target : RENDERCOLORTARGET < string file = "target"; int width = 16; int height = 16; >;
float4 Vs(float4 p : POSITION) : POSITION { return mul(p, Wvp); }
float4 Ps() : COLOR { return float4(0, 1, 0, 1); }
technique T { pass P < string RenderColorTarget = "Target"; > { VertexShader = compile vs_2_0 Vs(); PixelShader = compile ps_2_0 Ps(); } }
)";
  WriteText("target.fx", text);
  const char* bad = R"(texture Target : RENDERCOLORTARGET < string file = "t"; int width = 0; >;
float4 Vs(float4 p : POSITION) : POSITION { return p; }
technique T { pass P { VertexShader = compile vs_2_0 Vs(); } }
)";
  WriteText("badtarget.fx", bad);
  // A half side of 20 covers the screen's centre, so if the pass drew to the back buffer too, its
  // green would show there.
  MakeQuad(1, 0, 20.0f);
  o3::LoadEffect("target.fx", 1, 1, 0);
  o3::SetObjectEffect(1, 1);
  o3::cExternalEffect* effect = o3::FindTableEffect(1);
  ASSERT_NE(effect, nullptr);
  ASSERT_NE(effect->effect, nullptr) << o3::LastEffectError();
  EXPECT_EQ(effect->renderTarget, 1);
  EXPECT_EQ(effect->textureCount, 1);
  RenderFrame();
  platform::Texture* target = effect->effect->GetTexture(effect->effect->GetParameterByName("Target"));
  ASSERT_NE(target, nullptr);
  // The texture is filled by the frame, so it is read after RenderFrame. Texel 8 x 16 + 8 = 136 is
  // the middle of the 16 x 16 surface.
  const std::vector<uint32_t> texels = recorder_->ReadPixels(target->SurfaceLevel(0));
  ASSERT_EQ(texels.size(), 256u);
  EXPECT_EQ(texels[8 * 16 + 8] & 0xFFFFFFu, 0x00FF00u);
  // The back buffer kept its backdrop: the pass drew into the texture only.
  EXPECT_NE(At(Pixels(), kWidth / 2, kHeight / 2) & 0xFFFFFFu, 0x00FF00u);
  // A size outside 1 to the device's largest sets the failure bit.
  o3::cExternalEffect badEffect;
  ASSERT_TRUE(badEffect.Load("badtarget.fx", false, false)) << o3::LastEffectError();
  // Target is the first parameter, so its failure bit is 1 << 0 = 1. The load itself still
  // succeeds; a width of 0 costs just the texture.
  EXPECT_EQ(badEffect.textureFailures, 1u);
  EXPECT_EQ(badEffect.renderTarget, 0);
}

TEST_F(MeshEffects, CubeMappingFacesHoldTheSixImages) {
  const uint32_t colours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
  for (int32_t i = 0; i < 6; ++i) MakeImage(10 + i, colours[i]);
  MakeCube(1, 0);
  o3::SetCubeMappingOn(1, 10, 11, 12, 13, 14, 15);
  ASSERT_EQ(Error(), 0);
  o3::MeshRecord* mesh = Mesh(1);
  ASSERT_GE(mesh->stages.size(), 2u);
  platform::Texture* cube = mesh->stages[1].extraTexture;
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(cube->Kind(), platform::TextureKind::Cube);
  for (int32_t face = 0; face < 6; ++face) {
    platform::Surface* surface = cube->CubeMapSurface(static_cast<platform::CubeFace>(face), 0);
    ASSERT_NE(surface, nullptr);
    const std::vector<uint32_t> texels = recorder_->ReadPixels(surface);
    ASSERT_FALSE(texels.empty());
    EXPECT_EQ(texels[texels.size() / 2] & 0xFFFFFFu, colours[face] & 0xFFFFFFu) << face;
    // The image records the cube it went into and which face it is.
    std::intptr_t pointer = 0;
    // -1 is no face number, so a lookup that wrote nothing could not pass for face 0.
    int32_t value = -1;
    engine::image::GetImageUserData(10 + face, &pointer, &value);
    EXPECT_EQ(pointer, reinterpret_cast<std::intptr_t>(cube)) << face;
    EXPECT_EQ(value, face);
  }
  // A mesh with an effect notes the cube map; its preparation mode stays.
  MakeCube(2, 0);
  // Bump mapping must come first: it gives the mesh the effect on which the cube map is then
  // noted.
  o3::SetBumpMappingOn(2, 10);
  o3::SetCubeMappingOn(2, 10, 11, 12, 13, 14, 15);
  o3::cSpecialEffect* effect = o3::MeshSpecialEffect(Mesh(2));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->cubeMapBits, 2);
  EXPECT_EQ(effect->mode, 0);
}

TEST_F(MeshEffects, PreparedMeshGetsTangentsAlongUAndV) {
  // The unit quad: tangent (1, 0, 0) and binormal (0, 1, 0) at every vertex.
  o3::MeshRecord mesh;
  struct V {
    float x, y, z, u, v;
  };
  const V quad[4] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
  // The format and size must describe V before the arrays are allocated: five floats, 20 bytes a
  // vertex, or the memcpy below would not fit.
  mesh.vertexFormat = 0x102;
  mesh.vertexSize = sizeof(V);
  ASSERT_TRUE(o3::AllocateMeshArrays(&mesh, 4, 6));
  std::memcpy(mesh.vertices.data(), quad, sizeof quad);
  const uint16_t indices[6] = {0, 2, 1, 0, 3, 2};
  std::memcpy(mesh.indices.data(), indices, sizeof indices);
  // The mesh is filled by hand, so the drawing counts have to be set here too: 6 indices are 2
  // triangles.
  mesh.drawVertexCount = 4;
  mesh.drawPrimitiveCount = 2;
  // From vertex 0 to 1 both x and u grow by 1, from 0 to 3 both y and v, so u runs along (1, 0, 0)
  // and v along (0, 1, 0).
  ASSERT_TRUE(o3::PrepareEffectMesh(&mesh, true, true, true, false, false, 0));
  ASSERT_EQ(mesh.vertexFormat, 0);
  // The two triangles agree on the frame at their shared corners, so no vertex is split and the
  // count stays 4.
  ASSERT_EQ(mesh.vertexCount, 4);
  int32_t tan = -1, bin = -1;
  for (int32_t e = 0; e < o3::kDeclarationElements && mesh.declaration[e].stream != 0xFF; ++e) {
    if (mesh.declaration[e].usage == 6) tan = mesh.declaration[e].offset;
    if (mesh.declaration[e].usage == 7) bin = mesh.declaration[e].offset;
  }
  ASSERT_GE(tan, 0);
  ASSERT_GE(bin, 0);
  for (int32_t v = 0; v < 4; ++v) {
    float t[3], b[3];
    std::memcpy(t, mesh.vertices.data() + v * mesh.vertexSize + tan, 12);
    std::memcpy(b, mesh.vertices.data() + v * mesh.vertexSize + bin, 12);
    EXPECT_NEAR(t[0], 1, 1e-5f);
    EXPECT_NEAR(t[1], 0, 1e-5f);
    EXPECT_NEAR(b[1], 1, 1e-5f);
    EXPECT_NEAR(b[0], 0, 1e-5f);
  }
}

TEST_F(MeshEffects, BlendDataPicksTheFourLargestWeights) {
  o3::MeshRecord mesh;
  mesh.boneCount = 6;
  mesh.EditBones().resize(6);
  // Bones 1 and 3 tie at 0.3 and come out in bone order, then 4 with 0.2 and 0 with 0.1; bone 2
  // with 0.05 finds no place. The sum of 0.9 is not scaled up to 1.
  const float weights[6] = {0.1f, 0.3f, 0.05f, 0.3f, 0.2f, 0.05f};
  for (int32_t b = 0; b < 6; ++b) {
    mesh.EditBones()[b].influenceCount = 1;
    mesh.EditBones()[b].vertexIndices = {0};
    mesh.EditBones()[b].weights = {weights[b]};
  }
  // A bone naming a vertex the mesh does not have is skipped.
  mesh.EditBones()[5].vertexIndices = {7};
  o3::PlatformMesh pm;
  pm.vertexCount = 1;
  pm.vertexSize = 32;
  // Bytes of 0xFF read as a float are NaN, which equals nothing, so a value left unwritten fails
  // the comparison.
  pm.vertices.assign(32, 0xFF);
  o3::WriteBlendIndicesAndWeights(&mesh, &pm, 0, 16, 32);
  float out[8];
  std::memcpy(out, pm.vertices.data(), 32);
  const float wantWeights[4] = {0.3f, 0.3f, 0.2f, 0.1f}, wantBones[4] = {1, 3, 4, 0};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(out[k], wantWeights[k]);
    EXPECT_FLOAT_EQ(out[4 + k], wantBones[k]);
  }
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// Answers a vector lookup with green whatever number is asked for. The caller's buffer is filled
// and returned, so it must hold 4 floats.
float* GreenVector(float* out, int32_t) {
  const float v[4] = {0, 1, 0, 1};
  std::memcpy(out, v, sizeof v);
  return out;
}
float* IdentityMatrix(float* out, int32_t) {
  // In a 4 x 4 matrix of 16 floats in a row the diagonal lies at 0, 5, 10 and 15, the multiples of
  // 5.
  for (int i = 0; i < 16; ++i) out[i] = i % 5 == 0 ? 1.0f : 0.0f;
  return out;
}

TEST_F(MeshEffects, ShaderSlotsDrawThroughTheirLinkedProgram) {
  // The vertex shader passes positions through c0..c3 and takes its colour from c4.
  WriteText("pass.vsh", "vs.1.1\ndcl_position v0\nm4x4 oPos, v0, c0\nmov oD0, c4\n");
  WriteText("pass.psh", "ps.1.1\nmov r0, v0\n");
  WriteText("broken.vsh", "vs.1.1\nnonsense r0\n");
  links_.vectors.GetVector4 = &GreenVector;
  links_.vectors.GetMatrix = &IdentityMatrix;
  MakeQuad(1, 0, 0.5f);
  // The declaration describes the quad's vertices, position, normal and texture coordinates, and
  // is filled in before the shader is made in the same slot.
  o3::CreateVertexShaderDeclaration(3, 3);
  o3::SetVertexShaderStreamElement(3, 1, 0, 2);
  o3::SetVertexShaderStreamElement(3, 2, 3, 2);
  o3::SetVertexShaderStreamElement(3, 3, 5, 1);
  o3::CreateVertexShaderFromFile(3, "pass.vsh");
  ASSERT_EQ(Error(), 0) << o3::LastEffectError();
  EXPECT_EQ(o3::VertexShaderExist(3), 1);
  o3::CreatePixelShaderFromFile(4, "pass.psh");
  ASSERT_EQ(Error(), 0) << o3::LastEffectError();
  EXPECT_EQ(o3::PixelShaderExist(4), 1);
  // The matrix fills the four registers c0 to c3, so c4 is the first free one for the colour the
  // shader reads there.
  o3::SetVertexShaderMatrix(3, 0, 1);
  o3::SetVertexShaderVector(3, 4, 1);
  o3::SetVertexShaderOn(1, 3);
  o3::SetPixelShaderOn(1, 4);
  ASSERT_EQ(Error(), 0);
  RenderFrame();
  // Clip space straight through: the quad covers the middle quarter, green.
  std::vector<uint32_t> px = Pixels();
  EXPECT_EQ(At(px, kWidth / 2, kHeight / 2) & 0xFFFFFFu, 0x00FF00u);
  // With the identity matrix the quad's corners at 0.5 lie halfway to the edges of clip space, so
  // pixel (4, 4) stays outside it.
  EXPECT_NE(At(px, 4, 4) & 0xFFFFFFu, 0x00FF00u);
  // Deleting the slots lets the meshes go before the shaders are freed.
  o3::DeleteVertexShader(3);
  o3::DeletePixelShader(4);
  // Mesh 1 still had both shaders on; a pointer left here would be used by the next frame.
  EXPECT_EQ(Mesh(1)->vertexShader, nullptr);
  EXPECT_EQ(Mesh(1)->pixelShader, nullptr);
  RenderFrame();
  // A file that does not assemble gives 7707 and leaves the slot empty.
  engine::core::ErrorState()->code = 0;
  o3::CreateVertexShaderFromFile(5, "broken.vsh");
  EXPECT_EQ(Error(), 7707);
  EXPECT_EQ(o3::VertexShaderExist(5), 0);
  engine::core::ErrorState()->code = 0;
  o3::CreatePixelShaderFromFile(5, "none.psh");
  EXPECT_EQ(Error(), 7707);
}

TEST_F(MeshEffects, ValuesChecklistRows) {
  const char* text = R"(float4x4 Wvp : WorldViewProjection;
float4 Tint = {1, 1, 1, 1};
float Scale = 2;
int Count = 3;
bool Flag = true;
float4 Sun : Sun < string UIObject = "directionalight"; >;
float4 Dir < string UIDirectional = "x"; >;
string XFile = "model.x";
texture Skin < string file = "s.png"; >;
float4 Vs(float4 p : POSITION) : POSITION { return mul(p, Wvp) * Scale * Tint + Sun + Dir; }
technique T { pass P { VertexShader = compile vs_2_0 Vs(); } }
)";
  WriteText("values.fx", text);
  o3::LoadEffect("values.fx", 9, 0, 0);
  ASSERT_EQ(o3::EffectExist(9), 1);
  ASSERT_NE(o3::FindTableEffect(9)->effect, nullptr) << o3::LastEffectError();
  o3::PerformChecklistForEffectValues(9);
  struct Row {
    const char* name;
    int32_t kind, engineSet, klass, type;
  };
  // The rows follow the order of declaration in the text. Tint, Scale, Count and Flag carry no
  // semantic or annotation and read 0 for engineSet; the others read 1. Scalars have klass 0,
  // vectors 1, the matrix 3, and the string and texture 4.
  const Row rows[] = {
      {"Wvp", 5, 1, 3, 3},  {"Tint", 4, 0, 1, 3},  {"Scale", 3, 0, 0, 3}, {"Count", 2, 0, 0, 2},
      {"Flag", 1, 0, 0, 1}, {"Sun", 4, 1, 1, 3},   {"Dir", 4, 1, 1, 3},   {"XFile", 0, 1, 4, 4},
      {"Skin", 0, 1, 4, 5},
  };
  const engine::core::Checklist& list = core_->Checklist;
  ASSERT_EQ(list.count, 9);
  EXPECT_EQ(list.valid, 1);
  EXPECT_EQ(list.hasValues, 1);
  for (int32_t i = 0; i < 9; ++i) {
    const Row& r = rows[i];
    const engine::core::ChecklistItem& item = list.rows[i];
    EXPECT_STREQ(item.text, r.name);
    EXPECT_EQ(item.a, r.kind) << r.name;
    EXPECT_EQ(item.b, r.engineSet) << r.name;
    EXPECT_EQ(item.c, r.klass) << r.name;
    EXPECT_EQ(item.d, r.type) << r.name;
  }
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

// Results that 16-bit indices cannot name give the input back unchanged.
TEST(MeshTangents, ResultAboveTheIndexRangeLeavesTheInput) {
  auto mesh = std::make_unique<o3::PlatformMesh>();
  // Position at byte 0, texture coordinates at 12 and tangent at 20 fill the 32 bytes of a vertex.
  const o3::VertexElement declaration[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0, 20, 2, 0, 6, 0},
                                           o3::kDeclarationEnd};
  std::copy(std::begin(declaration), std::end(declaration), mesh->declaration);
  mesh->vertexSize = 32;
  // 21,845 triangles would give 65,535 corners, which 16-bit numbers can still count; one more
  // triangle goes past them.
  const int32_t triangles = 21846;  // 65,538 corners, each its own vertex
  mesh->vertexCount = triangles * 3;
  mesh->faceCount = triangles;
  mesh->indices32 = true;
  mesh->vertices.assign(static_cast<size_t>(mesh->vertexCount) * 32, 0);
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    float* p = reinterpret_cast<float*>(mesh->vertices.data() + static_cast<size_t>(v) * 32);
    const int32_t corner = v % 3;
    // Each triangle has its own place along x with a right angle at corner 0. u grows with x and v
    // with y, which makes the tangent (1, 0, 0); p[3] is the texture coordinate at byte 12.
    p[0] = static_cast<float>(v / 3) + (corner == 1 ? 1.0f : 0.0f);
    p[1] = corner == 2 ? 1.0f : 0.0f;
    p[3] = corner == 1 ? 1.0f : 0.0f;
    p[4] = corner == 2 ? 1.0f : 0.0f;
    mesh->indices.push_back(static_cast<uint32_t>(v));
  }
  const std::vector<uint8_t> before = mesh->vertices;
  // The mesh is moved away in the call below, so its address is kept to show that the very same
  // object comes back.
  const o3::PlatformMesh* input = mesh.get();
  o3::PlatformMeshPtr out = o3::GenerateMeshTangents(std::move(mesh), 0, 0, 1);
  ASSERT_EQ(out.get(), input);
  EXPECT_EQ(out->vertices, before);

  // A small mesh gets its tangents written.
  auto small = std::make_unique<o3::PlatformMesh>(*out);
  small->vertexCount = 3;
  small->faceCount = 1;
  small->vertices.resize(96);
  small->indices = {0, 1, 2};
  o3::PlatformMeshPtr done = o3::GenerateMeshTangents(std::move(small), 0, 0, 1);
  float t[3];
  std::memcpy(t, done->vertices.data() + 20, 12);
  EXPECT_NEAR(t[0], 1.0f, 1e-5f);
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

TEST_F(MeshEffects, ObjectFileLimbAndParameterCommands) {
  WriteText("shiny.fx", kShiny);
  // An object that does not exist becomes a pyramid carrying the effect.
  o3::SetObjectEffectFile(1, "shiny.fx", 0);
  ASSERT_EQ(Error(), 0) << o3::LastEffectError();
  ASSERT_TRUE(o3::ObjectSlotUsed(1));
  o3::cSpecialEffect* own = o3::MeshSpecialEffect(Mesh(1));
  ASSERT_NE(own, nullptr);
  EXPECT_STREQ(Mesh(1)->effectFileName, "shiny.fx");
  EXPECT_EQ(own->useCount, 1);
  RenderFrame();

  // A limb takes a table effect and shares it; 0 takes it off again.
  MakeCube(2, 0, 1.0f, 2);
  o3::LoadEffect("shiny.fx", 6, 0, 0);
  o3::cExternalEffect* table = o3::FindTableEffect(6);
  o3::SetLimbEffect(2, 1, 6);
  EXPECT_EQ(Mesh(2, 1)->effect, table);
  EXPECT_EQ(Mesh(2, 1)->effectShared, 1);
  EXPECT_EQ(Mesh(2, 0)->effect, nullptr);
  o3::SetLimbEffect(2, 1, 0);
  EXPECT_EQ(Mesh(2, 1)->effect, nullptr);
  engine::core::ErrorState()->code = 0;
  // 8 is a valid number with nothing in it, so the error is 7722, the one an object gets for an
  // empty slot.
  o3::SetLimbEffect(2, 1, 8);
  EXPECT_EQ(Error(), 7722);

  // A value set by name leaves the engine's automatic upload.
  const fx::Handle wvp = table->effect->GetParameterByName("Wvp");
  EXPECT_EQ(table->slots[fx::Semantic::WorldViewProjection], wvp);
  // If the slot stayed filled, the engine's own matrix would be uploaded at a later draw and
  // replace the value set here.
  o3::SetEffectConstantFloat(6, "Wvp", 1.0f);
  EXPECT_EQ(table->slots[fx::Semantic::WorldViewProjection], 0u);
  o3::SetEffectTranspose(6, 1);
  EXPECT_TRUE(table->slots.transpose);
  o3::SetEffectTechnique(6, "none");
  // A technique name the effect does not have must leave it with a current technique.
  EXPECT_NE(table->effect->GetCurrentTechnique(), 0u);

  // Every mesh of an object converted to another vertex format.
  o3::ConvertObjectFVF(2, 0x012);
  EXPECT_EQ(Mesh(2, 0)->vertexFormat, 0x012);
  EXPECT_EQ(Mesh(2, 1)->vertexFormat, 0x012);
  RenderFrame();
}

}  // namespace
}  // namespace objtest

namespace objtest {
namespace {

TEST_F(MeshEffects, BuiltinEffectIsCompiledOnceForEveryMesh) {
  MakeImage(1, 0xFFC08040u);
  MakeImage(2, 0xFF8080FFu);
  MakeQuad(1, 1, 1.0f);
  MakeQuad(2, 1, 1.0f);
  o3::SetBumpMappingOn(1, 2);
  o3::SetBumpMappingOn(2, 2);
  // Each mesh has an effect object of its own, while the compiled effect inside is one and the
  // same for both.
  o3::cSpecialEffect* a = o3::MeshSpecialEffect(Mesh(1));
  o3::cSpecialEffect* b = o3::MeshSpecialEffect(Mesh(2));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->effect, b->effect);
  EXPECT_STREQ(a->TypeName(), "cBumpMapping");
  // The other mesh keeps drawing through it when the first goes.
  o3::DeleteObject(1);
  // Deleting object 1 drops one user of the compiled effect; freeing it then would break the draw
  // of object 2.
  RenderFrame();
  EXPECT_NE(At(Pixels(), kWidth / 2, kHeight / 2) & 0xFFFFFFu, 0x000080u);
}

}  // namespace
}  // namespace objtest
