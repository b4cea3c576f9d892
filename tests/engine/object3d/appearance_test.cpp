// Mesh render settings, materials, texture stages and the texture-file
// search, and the object appearance commands built on them.
#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "engine/object3d/appearance.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/object3d.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/fixture.h"

namespace objtest {
namespace {

using o3::MeshRecord;

// A stand-in image library: images 3 and -1 have textures; every probe is recorded.
int textureTokens[2];
// Names in the order the fake loader was asked for them. Tests compare the whole vector, so they
// pin both the order of a search and where it stops; it must be cleared before each new search or
// the earlier names stay in front.
std::vector<std::string> probes;
std::string foundFile;
// The textures are addresses of plain ints cast to the texture type. They serve as identities to
// compare and must not be dereferenced.
platform::Texture* FakeTexture(int32_t image) {
  if (image == 3) return reinterpret_cast<platform::Texture*>(&textureTokens[0]);
  if (image == -1) return reinterpret_cast<platform::Texture*>(&textureTokens[1]);
  return nullptr;
}
// Returns -1 on a match because that is an image number FakeTexture has a texture for; 0 stands
// for no image. The comparison is exact, so letter case and the kind of slash count.
int32_t FakeLoadOrFind(const char* file, int32_t) {
  probes.emplace_back(file);
  return probes.back() == foundFile ? -1 : 0;
}

// The base set-up runs first and the two fakes are written into the image links after it, so they
// are the ones in place when a test starts. The probe list and the name to find are file-wide, so
// they are emptied here for each test.
class Appearance : public ObjectModule {
 protected:
  void SetUp() override {
    ObjectModule::SetUp();
    probes.clear();
    foundFile.clear();
    links_.image.GetImageTexture = FakeTexture;
    links_.image.LoadOrFindImageEx = FakeLoadOrFind;
  }
  // Follows the object's root frame to its mesh without any null check, so the object must exist
  // and have a root frame.
  static MeshRecord* RootMesh(int32_t object) { return o3::ObjectInSlot(object)->rootFrame->mesh; }
};

// DescribeMeshStates takes the mesh's settings and returns the device states as plain numbers, so
// the mapping can be tested on a bare MeshRecord with no object.
TEST_F(Appearance, NewMeshDefaultsAndCulling) {
  MeshRecord m;
  const o3::MeshDeviceStates s = o3::DescribeMeshStates(m, 3);
  EXPECT_EQ(s.fillMode, 3u);
  EXPECT_EQ(s.lighting, 1u);
  EXPECT_EQ(s.cullMode, 3u);
  EXPECT_EQ(s.alphaBlendEnable, 0u);
  EXPECT_EQ(s.alphaFunc, 8u);
  EXPECT_EQ(s.zEnable, 1u);
  EXPECT_EQ(s.zWriteEnable, 1u);
  EXPECT_EQ(m.render->fog, 1);
  EXPECT_EQ(m.render->ambient, 1);

  // The setting and the device state are numbered differently: setting 2 gives state 3, setting 3
  // gives state 2, and 0 gives state 1.
  o3::SetMeshCull(&m, 2);
  EXPECT_EQ(o3::DescribeMeshStates(m, 3).cullMode, 3u);  // counter-clockwise
  o3::SetMeshCull(&m, 3);
  EXPECT_EQ(o3::DescribeMeshStates(m, 3).cullMode, 2u);
  o3::SetMeshCull(&m, 0);
  EXPECT_EQ(o3::DescribeMeshStates(m, 3).cullMode, 1u);
  // Turning culling off clears only the on/off flag; the direction chosen last, 3, is kept.
  EXPECT_EQ(m.render->cullMode, 3);

  o3::MakeObjectBox(1, 1, 1, 1);
  // The object command takes a negative value as off.
  o3::SetObjectCull(1, -4);
  EXPECT_EQ(RootMesh(1)->render->culling, 0);
  o3::SetObjectCull(1, 2);
  EXPECT_EQ(RootMesh(1)->render->culling, 1);
  EXPECT_EQ(RootMesh(1)->render->cullMode, 2);
}

TEST_F(Appearance, TransparencyModes) {
  struct Case {
    int32_t mode;
    uint8_t blending;
    int32_t reference;
    uint8_t transparent, water, first;
  };
  // Columns follow the struct: mode, blending, alpha test reference, then the transparent, water
  // and first-list flags. Only modes 4 and 6 use the reference 207, and of the two only 6 also
  // marks the object transparent.
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0}, {2, 1, 0, 1, 0, 0},   {3, 1, 0, 1, 0, 0},
      {4, 1, 207, 0, 0, 0}, {5, 1, 0, 1, 1, 0}, {6, 1, 207, 1, 0, 0}, {7, 0, 0, 0, 0, 1},
  };
  o3::MakeObjectBox(1, 1, 1, 1);
  o3::InstanceObject(2, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The modes run one after another on the same object with no reset, so each must also undo
    // what the last one set. Mode 7 after mode 6, for instance, has to take blending from 1 to 0,
    // the reference from 207 to 0 and the transparent flag from 1 to 0.
    o3::SetObjectTransparency(1, c.mode);
    const MeshRecord* m = RootMesh(1);
    const o3::ObjectRecord* r = o3::ObjectInSlot(1);
    EXPECT_EQ(m->render->transparency, c.blending);
    EXPECT_EQ(m->render->alphaTestReference, c.reference);
    EXPECT_EQ(r->transparent, c.transparent);
    EXPECT_EQ(r->water, c.water);
    EXPECT_EQ(r->firstList, c.first);
    EXPECT_EQ(r->specialList, c.transparent);
    EXPECT_EQ(o3::DescribeMeshStates(*m, 3).alphaBlendEnable, c.blending);
    // An instance takes only the object flags.
    o3::SetObjectTransparency(2, c.mode);
    EXPECT_EQ(o3::ObjectInSlot(2)->transparent, c.transparent);
  }
  EXPECT_EQ(Error(), 0);

  // The render-flag forms: transparency 7 blends in the plain form, not in the ambient form.
  o3::SetObjectRenderFlags(1, 1, 7, 1);
  // The loop ended with mode 7, which left blending at 0, so the 1 here comes from the plain form
  // itself.
  EXPECT_EQ(RootMesh(1)->render->transparency, 1);
  EXPECT_EQ(o3::ObjectInSlot(1)->firstList, 1);
  o3::SetObjectRenderFlagsAmbient(1, 0, 7, 0, 1, 0, 0, 0);
  EXPECT_EQ(RootMesh(1)->render->transparency, 0);
  EXPECT_EQ(RootMesh(1)->render->wireframe, 1);
  EXPECT_EQ(RootMesh(1)->render->culling, 0);
  EXPECT_EQ(RootMesh(1)->render->lighting, 0);
  EXPECT_EQ(RootMesh(1)->stages[0].magFilter, 2);
}

TEST_F(Appearance, AlphaFactorAndAlphaTestReference) {
  MeshRecord m;
  // The factor is a percentage kept in the top byte and truncated: 0.999 * 255 = 254.7 becomes
  // 254. At exactly 100 the factor is switched off instead.
  o3::SetMeshAlphaFactor(&m, 99.9f);
  EXPECT_EQ(m.render->alphaFactorOn, 1);
  EXPECT_EQ(m.render->alphaFactor >> 24, 254u);
  o3::SetMeshAlphaFactor(&m, 100.0f);
  EXPECT_EQ(m.render->alphaFactorOn, 0);

  m.MutableRender().transparency = 1;
  m.MutableRender().alphaTestReference = 207;
  // The reference in use is the smaller of the stored one and the factor. 50 percent gives 127,
  // below 207, so 127 is used; 90 percent gives 229, so 207 stands. Otherwise a faded mesh would
  // fail its own alpha test and vanish.
  o3::SetMeshAlphaFactor(&m, 50);
  o3::MeshDeviceStates s = o3::DescribeMeshStates(m, 3);
  EXPECT_EQ(s.alphaFunc, 7u);
  EXPECT_EQ(s.alphaRef, 127u);
  o3::SetMeshAlphaFactor(&m, 90);
  EXPECT_EQ(o3::DescribeMeshStates(m, 3).alphaRef, 207u);
  // With no stored reference the compare function changes from 7 to 5 and the reference stays 0,
  // although the 90 percent factor is still on.
  m.MutableRender().alphaTestReference = 0;
  s = o3::DescribeMeshStates(m, 3);
  EXPECT_EQ(s.alphaFunc, 5u);
  EXPECT_EQ(s.alphaRef, 0u);

  o3::MakeObjectBox(1, 1, 1, 1);
  // Full alpha leaves the factor off but still turns blending on.
  o3::SetObjectAlpha(1, 100);
  EXPECT_EQ(RootMesh(1)->render->alphaFactorOn, 0);
  EXPECT_EQ(RootMesh(1)->render->transparency, 1);
  o3::InstanceObject(2, 1);
  // An instance draws with its source's mesh, so its alpha goes into its own record: 50 percent is
  // 127 in the top byte of the instance colour, the lower bytes being 0.
  o3::SetObjectAlpha(2, 50);
  EXPECT_EQ(o3::ObjectInSlot(2)->instanceColour, 127u << 24);
  EXPECT_EQ(o3::ObjectInSlot(2)->transparent, 1);
}

TEST_F(Appearance, GhostPairsAndDepth) {
  MeshRecord m;
  // Source and destination blend factors, indexed by ghost mode.
  const uint32_t pairs[6][2] = {{2, 4}, {1, 3}, {3, 2}, {5, 5}, {3, 9}, {9, 3}};
  for (int32_t mode = 0; mode < 6; ++mode) {
    o3::SetMeshGhost(&m, true, mode);
    o3::MeshDeviceStates s = o3::DescribeMeshStates(m, 3);
    EXPECT_EQ(s.alphaBlendEnable, 1u);
    EXPECT_EQ(s.srcBlend, pairs[mode][0]) << mode;
    EXPECT_EQ(s.destBlend, pairs[mode][1]) << mode;
  }
  // A negative mode is stored as 5, the last row of the table.
  o3::SetMeshGhost(&m, true, -1);
  EXPECT_EQ(m.render->ghostMode, 5);
  // A mode beyond the table still ghosts the mesh but yields no blend pair. The same mesh had
  // valid modes before, so the flag must be worked out anew at each call.
  o3::SetMeshGhost(&m, true, 9);
  EXPECT_FALSE(o3::DescribeMeshStates(m, 3).blendPairSet);

  o3::MakeObjectBox(1, 1, 1, 1);
  o3::GhostObjectOnMode(1, 3);
  EXPECT_EQ(RootMesh(1)->render->ghostMode, 3);
  EXPECT_EQ(o3::ObjectInSlot(1)->specialList, 1);
  o3::GhostObjectOff(1);
  EXPECT_EQ(RootMesh(1)->render->ghost, 0);
  EXPECT_EQ(o3::ObjectInSlot(1)->specialList, 0);
  o3::DisableObjectZWrite(1);
  o3::DisableObjectZRead(1);
  EXPECT_EQ(o3::DescribeMeshStates(*RootMesh(1), 3).zWriteEnable, 0u);
  EXPECT_EQ(o3::DescribeMeshStates(*RootMesh(1), 3).zEnable, 0u);
  o3::EnableObjectZBias(1, 1.5f, 2.0f);
  EXPECT_EQ(RootMesh(1)->render->depthBiasOn, 1);
  // Switching the bias off also resets its value to 0, so the 1.5 or 2.0 given before does not
  // linger.
  o3::DisableObjectZBias(1);
  EXPECT_EQ(RootMesh(1)->render->depthBias, 0.0f);
  o3::DisableObjectZDepth(1);
  EXPECT_EQ(o3::ObjectInSlot(1)->specialList, 1);
}

TEST_F(Appearance, ColoursAndMaterials) {
  MeshRecord coloured;
  // 0x152 is 0x112 plus the bit 0x040, the diffuse vertex colour. With it a colour is written to
  // the vertices, without it to the material.
  ASSERT_TRUE(o3::SetupMeshData(&coloured, 0x152, 3, 0));
  o3::SetMeshDiffuseLevel(&coloured, 0.5f);
  // 0.5 * 255 = 127.5 is truncated to 127, or 0x7F, in all four bytes, alpha included.
  for (int v = 0; v < 3; ++v) EXPECT_EQ(o3::GetMeshVertexDiffuse(&coloured, v), 0x7F7F7F7Fu);
  EXPECT_EQ(coloured.verticesChanged, 1);

  MeshRecord plain;
  ASSERT_TRUE(o3::SetupMeshData(&plain, 0x112, 3, 0));
  o3::SetMeshSpecular(&plain, 0xFFFFFFFFu);
  // The level call comes after the white specular on purpose: it sets specular back to 0 while the
  // ambient alpha stays 1.
  o3::SetMeshDiffuseLevel(&plain, 0.25f);
  EXPECT_EQ(plain.render->materialOn, 1);
  EXPECT_FLOAT_EQ(plain.render->material.diffuse.r, 0.25f);
  EXPECT_FLOAT_EQ(plain.render->material.ambient.a, 1.0f);
  EXPECT_FLOAT_EQ(plain.render->material.specular.r, 0.0f);

  // The colour is packed alpha, red, green, blue from the top byte down, so 0x80 is the alpha: 128
  // / 255.
  o3::SetMeshColour(&plain, 0x80FF0000u);
  EXPECT_FLOAT_EQ(plain.render->material.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(plain.render->material.diffuse.g, 0.0f);
  EXPECT_NEAR(plain.render->material.diffuse.a, 128.0f / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(plain.render->material.power, 10.0f);
  EXPECT_EQ(plain.stages[0].colourOperation, 2);

  // With multi-materials the colour goes to each of them, the mesh's own stays.
  plain.multiMaterialCount = 2;
  // The count and the vector are separate fields and must be kept in step by hand.
  plain.multiMaterials.resize(2);
  o3::SetMeshEmissive(&plain, 0xFF00FF00u);
  EXPECT_FLOAT_EQ(plain.multiMaterials[1].material.emissive.g, 1.0f);
  EXPECT_FLOAT_EQ(plain.render->material.emissive.g, 0.0f);

  o3::MakeObjectBox(1, 1, 1, 1);
  o3::InstanceObject(2, 1);
  // Colouring an instance fills its own four custom values; the source's material stays off, so
  // other users of the mesh keep their look.
  o3::ColorObject(2, 0xFF123456u);
  EXPECT_EQ(RootMesh(1)->render->materialOn, 0);
  ASSERT_EQ(o3::ObjectInSlot(2)->CustomData().size(), 4u);
  o3::ColorObject(1, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(RootMesh(1)->render->material.diffuse.b, 1.0f);
  // The level replaces the colour rather than scaling it: red was 0 after the blue above and
  // becomes 0.5.
  o3::SetObjectDiffuseLevel(1, 50);
  EXPECT_FLOAT_EQ(RootMesh(1)->render->material.diffuse.r, 0.5f);
}

// The dimming entry of the map's stack objects does what SetObjectDiffuseLevel
// does, to the material or to diffuse vertex colours, and passes over
// numbers without an object (0, negative, empty) without an error.
TEST_F(Appearance, DiffuseLevelIfExistsMatchesSetObjectDiffuseLevel) {
  // Format 0 keeps the box as it was made, which takes the material path; 0x152 converts it and
  // takes the vertex colour path.
  for (const int32_t format : {0, 0x152}) {
    SCOPED_TRACE(format);
    for (const int32_t o : {1, 2}) {
      o3::MakeObjectBox(o, 1, 1, 1);
      if (format) o3::ConvertMeshFVF(RootMesh(o), format);
    }
    ASSERT_EQ(o3::MeshHasDiffuse(RootMesh(1)), format != 0);
    // Both objects go through the same levels in turn, so they must also agree on the state left
    // by the level before, and on 140, which is above full.
    for (const int32_t level : {40, 100, 140}) {
      o3::SetObjectDiffuseLevel(1, level);
      o3::SetObjectDiffuseLevelIfExists(2, level);
      const MeshRecord* a = RootMesh(1);
      const MeshRecord* b = RootMesh(2);
      EXPECT_EQ(a->vertices, b->vertices) << level;
      EXPECT_EQ(a->render->materialOn, b->render->materialOn);
      EXPECT_EQ(std::memcmp(&a->render->material, &b->render->material, sizeof a->render->material), 0) << level;
    }
    o3::DeleteObject(1);
    o3::DeleteObject(2);
  }
  for (const int32_t missing : {0, -4, 77}) o3::SetObjectDiffuseLevelIfExists(missing, 40);
  EXPECT_EQ(Error(), 0);
  // A number beyond the object numbers is the error ObjectExist gives.
  o3::ObjectExist(o3::kMaxNumber + 1);
  // The expected code is read from ObjectExist rather than written out, then cleared, so that the
  // second command has to raise it by itself.
  const int32_t outOfRange = Error();
  EXPECT_NE(outOfRange, 0);
  ClearError();
  o3::SetObjectDiffuseLevelIfExists(o3::kMaxNumber + 1, 40);
  EXPECT_EQ(Error(), outOfRange);
  ClearError();
}

TEST_F(Appearance, TexturesAndStages) {
  o3::MakeObjectBox(1, 1, 1, 1);
  // The mesh pointer is kept for the whole test, but stages are reached through it each time, as
  // adding a stage may move the vector's contents.
  MeshRecord* m = RootMesh(1);
  o3::TextureObject(1, 3);
  EXPECT_EQ(core_->TraceCode, 12002);
  ASSERT_EQ(m->stages.size(), 1u);
  EXPECT_EQ(m->stages[0].imageNumber, 3);
  EXPECT_EQ(m->stages[0].texture, FakeTexture(3));
  EXPECT_EQ(m->stages[0].colourOperation, 4);
  EXPECT_EQ(m->stages[0].colourArgument1, 2);
  EXPECT_EQ(m->render->materialOn, 0);
  o3::TextureObject(1, 7);  // no texture: select the diffuse colour
  EXPECT_EQ(m->stages[0].texture, nullptr);
  EXPECT_EQ(m->stages[0].colourOperation, 2);

  // A missing object stops the command at trace code 12001; a completed call leaves 12002.
  o3::TextureObject(99, 3);
  EXPECT_EQ(Error(), 7008);
  EXPECT_EQ(core_->TraceCode, 12001);
  ClearError();

  // Stage 1 is used only once the mesh has it.
  o3::SetLightMappingOn(1, 3);
  EXPECT_EQ(m->stages.size(), 1u);
  // The argument is the highest stage index wanted, not a count: 1 gives stages 0 and 1.
  ASSERT_TRUE(o3::EnsureMeshTextureStages(m, 1));
  o3::SetLightMappingOn(1, 3);
  EXPECT_EQ(m->stages[1].colourOperation, 4);
  EXPECT_EQ(m->stages[1].texCoordMode, 3);
  EXPECT_EQ(m->stages[1].colourArgument2, 1);
  // An argument of -1 leaves the stage's value alone, so colourArgument2 is still the 1 that light
  // mapping set.
  o3::SetBlendMappingOnEx(1, 1, 3, 0, 7, 5, -1, 6, -1);
  EXPECT_EQ(m->stages[1].colourOperation, 7);
  EXPECT_EQ(m->stages[1].colourArgument1, 5);
  EXPECT_EQ(m->stages[1].colourArgument2, 1);
  EXPECT_EQ(m->stages[1].colourArgument0, 6);
  o3::SetObjectFilterStage(1, 1, 0);
  EXPECT_EQ(m->stages[1].magFilter, 1);
  o3::SetObjectTextureModeStage(1, 1, 3, 0);
  EXPECT_EQ(m->stages[1].addressV, 3);

  MeshRecord copy;
  o3::EnsureMeshTextureStages(&copy, 0);
  // The copy starts with one stage and grows to the source's two.
  o3::CopyMeshTextureStages(&copy, m);
  ASSERT_EQ(copy.stages.size(), 2u);
  EXPECT_EQ(copy.stages[1].colourOperation, 7);
  o3::ClearMeshTextureReference(&copy, FakeTexture(3));
  EXPECT_EQ(copy.stages[0].texture, nullptr);
  EXPECT_EQ(copy.stages[1].texture, nullptr);
}

TEST_F(Appearance, TextureSearchKeepsInsideTheGameFolders) {
  EXPECT_EQ(o3::TextureSearchCandidates("c:\\textures\\wall.bmp", "media\\"),
            (std::vector<std::string>{"media\\wall.bmp", "media\\wall.dds", "c:\\textures\\wall.bmp", "wall.bmp",
                                      "media\\c:\\textures\\wall.bmp", "media\\c:\\textures\\wall.dds"}));
  // So short a name gets a single candidate, with no .dds form and no bare name.
  EXPECT_EQ(o3::TextureSearchCandidates("a.x", "media\\"), (std::vector<std::string>{"media\\a.x"}));

  // Nothing found: only the relative names were handed to the image library.
  EXPECT_EQ(o3::LoadMeshTextureFile("c:\\textures\\wall.bmp", "media\\", 0), 0);
  // Of the six candidates above, the three holding the drive letter are dropped before the library
  // sees them.
  EXPECT_EQ(probes, (std::vector<std::string>{"media\\wall.bmp", "media\\wall.dds", "wall.bmp"}));
  probes.clear();
  foundFile = "media\\wall.dds";
  EXPECT_EQ(o3::LoadMeshTextureFile("..\\..\\wall.bmp", "media\\", 0), -1);
  // The search ends at the first hit, so the bare name that would come next is not asked for.
  EXPECT_EQ(probes, (std::vector<std::string>{"media\\wall.bmp", "media\\wall.dds"}));

  MeshRecord m;
  o3::EnsureMeshTextureStages(&m, 1);
  m.stages[0].textureFileName = "wall.bmp";
  m.stages[1].textureFileName = "missing.bmp";
  m.stages[1].imageNumber = 9;
  m.MutableRender().material.diffuse = o3::Colour4{0.5f, 0.5f, 0.5f, 1};
  // The fake still finds media\wall.dds from above, so stage 0 loads through its second candidate.
  // Stage 1 finds nothing and its old image number 9 is overwritten with 0.
  o3::LoadMeshTextures(&m, "media\\", 0, 0, nullptr);
  EXPECT_EQ(m.stages[0].imageNumber, -1);
  EXPECT_EQ(m.stages[0].texture, FakeTexture(-1));
  EXPECT_EQ(m.stages[0].colourOperation, 4);
  EXPECT_EQ(m.stages[1].imageNumber, 0);
  // Loading replaces the model's 0.5 diffuse with full strength, and ambient with it.
  EXPECT_FLOAT_EQ(m.render->material.diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(m.render->material.ambient.r, 1.0f);
}

// The folder is the loader's (the model's own, an absolute one too); only
// the parts a model file named must stay inside the game's folders.
TEST_F(Appearance, TextureSearchTrustsTheModelsFolder) {
  EXPECT_EQ(o3::LoadMeshTextureFile("..\\wall.bmp", "/home/player/models/", 0), 0);
  // The climbing part is gone from every probe, while the absolute folder passed by the caller is
  // kept as given.
  EXPECT_EQ(probes, (std::vector<std::string>{"/home/player/models/wall.bmp", "/home/player/models/wall.dds",
                                              "wall.bmp"}));
  probes.clear();
  // A name with the game's folders below a host folder: tried whole first,
  // then beside the model with the host's slashes.
  EXPECT_EQ(o3::LoadMeshTextureFile("textures\\wall.bmp", "/home/player/models/", 0), 0);
  EXPECT_EQ(probes, (std::vector<std::string>{"textures\\wall.bmp", "/home/player/models/wall.bmp",
                                              "/home/player/models/wall.dds", "wall.bmp",
                                              "/home/player/models/textures/wall.bmp",
                                              "/home/player/models/textures/wall.dds"}));
  probes.clear();
  EXPECT_EQ(o3::LoadMeshTextureFile("", "media\\", 0), 0);
  EXPECT_TRUE(probes.empty());  // no name, no file asked for
}

// Texture names as other tools write them: inside the game's folders they
// stay; with folders outside it only the file name is kept; what stays no
// name of the game's folders becomes none.
TEST(ModelTextureNames, KeepOnlyWhatStaysInside) {
  struct NameCase {
    const char* written;
    const char* kept;
  };
  // Folder steps are followed, not just searched for: textures/../../wood.bmp enters one folder
  // and leaves two, so it ends outside and only wood.bmp is kept. A path ending in a slash or in
  // .. has no file name left, and con is a reserved device name on Windows even with an extension.
  const NameCase cases[] = {
      {"wood.bmp", "wood.bmp"},
      {"textures\\wood.bmp", "textures\\wood.bmp"},
      {"textures/wood.bmp", "textures/wood.bmp"},
      {"C:\\models\\wood.bmp", "wood.bmp"},
      {"/home/x/wood.png", "wood.png"},
      {"..\\..\\wood.bmp", "wood.bmp"},
      {"textures/../../wood.bmp", "wood.bmp"},
      {"C:wood.bmp", "wood.bmp"},
      {"\\\\server\\share\\wood.tga", "wood.tga"},
      {"C:\\maps\\", ""},
      {"/home/x/..", ""},
      {"C:\\maps\\con.bmp", ""},
      {"", ""},
  };
  for (const NameCase& c : cases) EXPECT_EQ(o3::ModelTextureName(c.written), c.kept) << c.written;
}

TEST_F(Appearance, UVScrollOnlyOnSetsTheFormatHas) {
  MeshRecord m;
  ASSERT_TRUE(o3::SetupMeshData(&m, 0x112, 2, 0));
  o3::SetMeshVertexUV(&m, 1, 0.5f, 0.25f);
  // Format 0x112 has one texture set, so scrolling set 1 must not touch set 0 or write past the
  // vertex.
  o3::ScrollMeshUV(&m, 1, 1, 1);
  EXPECT_EQ(o3::GetMeshVertexU(&m, 1), 0.5f);
  o3::ScrollMeshUV(&m, 0, 1, 2);
  EXPECT_EQ(o3::GetMeshVertexU(&m, 1), 1.5f);
  EXPECT_EQ(o3::GetMeshVertexV(&m, 1), 2.25f);
  // Scaling multiplies what scrolling left: 0.25 + 2 = 2.25, times 4 is 9.
  o3::ScaleMeshUV(&m, 0, 2, 4);
  EXPECT_EQ(o3::GetMeshVertexV(&m, 1), 9.0f);
  // Reading a set the format lacks, or a vertex beyond the two there are, gives 0.
  EXPECT_EQ(o3::GetMeshVertexSetU(&m, 1, 1), 0.0f);
  EXPECT_EQ(o3::GetMeshVertexU(&m, 5), 0.0f);
}

TEST_F(Appearance, InstanceFlagsStayWithTheInstance) {
  o3::MakeObjectBox(1, 1, 1, 1);
  o3::InstanceObject(2, 1);
  o3::HideObject(2);
  EXPECT_EQ(o3::ObjectInSlot(2)->visible, 0);
  EXPECT_EQ(o3::ObjectInSlot(1)->visible, 1);
  // Unlike hiding and the camera mask, excluding an instance reaches its source: object 1 gets the
  // flag.
  o3::ExcludeObjectOn(2);
  EXPECT_EQ(o3::ObjectInSlot(1)->excluded, 1);
  o3::ExcludeObjectOn(12345);
  EXPECT_EQ(Error(), 0);
  o3::SetObjectMask(2, 4);
  EXPECT_EQ(o3::ObjectInSlot(2)->cameraMask, 4);
  EXPECT_EQ(o3::ObjectInSlot(1)->cameraMask, -1);
}

TEST_F(Appearance, BoundsDisplay) {
  o3::MakeObjectBox(1, 2, 2, 2);
  o3::ShowObjectBounds(1);
  o3::FrameRecord* root = o3::ObjectInSlot(1)->rootFrame;
  ASSERT_NE(root->BoundBoxMesh(), nullptr);
  ASSERT_NE(root->BoundSphereMesh(), nullptr);
  EXPECT_EQ(root->BoundBoxMesh()->render->wireframe, 1);
  EXPECT_EQ(root->BoundBoxMesh()->render->lighting, 0);
  // A box of size 2 reaches to 1; the display box is drawn slightly larger so that it lies outside
  // the faces.
  EXPECT_NEAR(o3::GetMeshVertexPositionX(root->BoundBoxMesh(), 1), 1.01f, 1e-6);
  EXPECT_EQ(root->BoundSphereMesh()->vertexCount, 6 * 9);
  // The limb form replaces the whole-object display: the sphere goes, the mark moves to the limb's
  // mesh and the object's own flag is cleared.
  o3::ShowLimbBounds(1, 0);
  EXPECT_EQ(root->BoundSphereMesh(), nullptr);
  EXPECT_EQ(root->mesh->showBounds, 1);
  EXPECT_EQ(o3::ObjectInSlot(1)->showBounds, 0);
  // The object's flag is already 0 here, so hiding has to clear the limb's mark as well.
  o3::HideObjectBounds(1);
  EXPECT_EQ(root->mesh->showBounds, 0);
}

TEST_F(Appearance, SmoothingPercentIsClamped) {
  // Two corners at the origin with normals +x and +y (mean difference 2/3):
  // only a tolerance of at least 2/3 averages them.
  struct Case {
    int32_t percent;
    float x;
  };
  // 150 acts as 100 and -5 as 0, while 50 is a tolerance of 0.5, below 2/3. An averaged x is (1 +
  // 0) / 2 = 0.5, without being scaled back to unit length.
  for (const Case& c : {Case{150, 0.5f}, Case{100, 0.5f}, Case{50, 1.0f}, Case{-5, 1.0f}}) {
    SCOPED_TRACE(c.percent);
    // Smoothing rewrites the normals, so each case needs a new triangle.
    o3::DeleteObject(1);
    o3::MakeObjectTriangle(1, 0, 0, 0, 0, 0, 0, 1, 1, 0);
    MeshRecord* m = RootMesh(1);
    // Two corners coincide, so the triangle has no area and no face direction of its own; the
    // normals are set by hand.
    o3::SetMeshVertexNormal(m, 0, 1, 0, 0);
    o3::SetMeshVertexNormal(m, 1, 0, 1, 0);
    o3::SetObjectSmoothing(1, c.percent);
    EXPECT_FLOAT_EQ(o3::GetMeshVertexNormalX(m, 0), c.x);
  }
}

}  // namespace
}  // namespace objtest
