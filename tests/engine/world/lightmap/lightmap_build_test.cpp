// Whole builds: pages and their files, the retry on a fresh page, lights
// reaching meshes only through portals, and meshes given back as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/commands/world.h"
#include "engine/object3d/object3d.h"
#include "platform/fs.h"
#include "platform/image/dds.h"
#include "tests/engine/world/lightmap/lightmap_fixture.h"

namespace lmtest {
namespace {

class LightMapBuild : public LightMapTest {
 protected:
  // An object of `count` small floor triangles in room A, each at its own place under the light.
  int32_t Strip(int32_t count, float z) {
    std::vector<Tri> tris;
    for (int32_t k = 0; k < count; ++k) tris.push_back(Up(-90.0f + 7.0f * static_cast<float>(k), 1, z, 5));
    return TriangleObject(tris);
  }
  static bool PageFile(int32_t n, platform::image::DdsFile* out = nullptr, const std::string& folder = "lm") {
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(folder + "\\" + std::to_string(n) + ".dds", bytes)) return false;
    std::optional<platform::image::DdsFile> dds = platform::image::ReadDds(bytes.data(), bytes.size());
    if (!dds) return false;
    if (out) *out = *dds;
    return true;
  }
  static bool HasLightmapStage(o3::MeshRecord* mesh) {
    return mesh->stages.size() >= 2 && mesh->stages[0].texCoordMode == 11 &&
           mesh->stages[0].colourOperation == static_cast<int32_t>(platform::TextureOp::Add);
  }
};

TEST_F(LightMapBuild, AMeshThatNoLongerFitsIsPackedAgainOnTheNextPage) {
  ThreeRooms();
  w::BuildUniverse();
  LightMapperAddLight(0, 60, 0, 500, 255, 200, 100, 100, 0);
  // Size 128: a page holds 16 blocks. Every triangle's block differs from the others.
  const int32_t first = Strip(10, -80), second = Strip(10, -60), tooBig = Strip(20, -40), alsoTooBig = Strip(20, -20),
                last = Strip(5, 0);
  for (int32_t object : {first, second, tooBig, alsoTooBig, last}) LightMapperAddObject(object);
  EXPECT_EQ(LightMapperBuildToFolder(128, 0, "lm"), 1);
  // first: page 0. second: 6 fit on page 0, then again from its first triangle on page 1.
  // tooBig: fails on page 1, is retried on page 2 and fails again: page 3 follows without a
  // retry for alsoTooBig, which fails there; last succeeds on page 4.
  EXPECT_STREQ(MeshOf(first)->stages[0].textureFileName, "lm\\0.dds");
  EXPECT_STREQ(MeshOf(second)->stages[0].textureFileName, "lm\\1.dds");
  EXPECT_STREQ(MeshOf(last)->stages[0].textureFileName, "lm\\4.dds");
  EXPECT_TRUE(HasLightmapStage(MeshOf(first)));
  EXPECT_TRUE(HasLightmapStage(MeshOf(second)));
  EXPECT_FALSE(HasLightmapStage(MeshOf(tooBig)));
  EXPECT_FALSE(HasLightmapStage(MeshOf(alsoTooBig)));
  EXPECT_TRUE(HasLightmapStage(MeshOf(last)));
  // The second mesh's first triangle sits in the new page's first slot: one lumel inside (0, 0).
  float u = 0, v = 0;
  LightmapUV(MeshOf(second), 0, &u, &v);
  EXPECT_FLOAT_EQ(u, (128.0f / 512) * (1.0f / 128));
  EXPECT_FLOAT_EQ(v, (128.0f / 512) * (1.0f / 128));
  // The first too-big mesh kept the coordinates of its partly packed triangles on page 2:
  // its 16th triangle lies in that page's last slot.
  LightmapUV(MeshOf(tooBig), 3 * 15, &u, &v);
  EXPECT_GT(u, 384.0f / 512);
  EXPECT_GT(v, 384.0f / 512);
  for (int32_t n = 0; n <= 4; ++n) EXPECT_TRUE(PageFile(n)) << n;
  EXPECT_FALSE(PageFile(5));
  EXPECT_EQ(w::GetLightMapperPageCounter(), 5);
  EXPECT_TRUE(LM().entries.empty());
  EXPECT_EQ(LM().lights.size(), 1u);  // the lights stay
}

TEST_F(LightMapBuild, PagesAreWrittenAsDxt1OnlyWhenAFolderIsGiven) {
  ThreeRooms();
  w::BuildUniverse();
  LightMapperAddLight(0, 60, 0, 300, 255, 255, 255, 100, 0);
  const int32_t object = Strip(3, -50);
  LightMapperAddObject(object);
  EXPECT_EQ(LightMapperBuild(8, 0), 1);
  o3::MeshRecord* mesh = MeshOf(object);
  ASSERT_TRUE(HasLightmapStage(mesh));
  EXPECT_NE(mesh->stages[0].texture, nullptr);
  EXPECT_STREQ(mesh->stages[0].textureFileName, "");
  EXPECT_FALSE(platform::fs::Exists("pages"));
  EXPECT_EQ(mesh->stages[0].imageNumber, 0);
  EXPECT_EQ(mesh->stages[0].addressU, static_cast<int32_t>(platform::TextureAddress::Clamp));
  EXPECT_EQ(mesh->stages[0].mipFilter, 0);
  EXPECT_EQ(mesh->stages[1].stage, 1);
  EXPECT_EQ(mesh->stages[1].colourOperation, static_cast<int32_t>(platform::TextureOp::Modulate));
  EXPECT_EQ(mesh->stages[1].colourArgument2, static_cast<int32_t>(platform::ta::kCurrent));
  EXPECT_EQ(mesh->stages[1].texCoordMode, 10);
  EXPECT_EQ(mesh->vertexFormat, 0x212);
  EXPECT_EQ(mesh->vertexSize, 40);
  // The page the mesh draws with holds its lit texels.
  EXPECT_GT(Red(TexelAtTriangle(mesh, 1)), 40);

  LightMapperAddObject(object);
  EXPECT_EQ(LightMapperBuildToFolder(8, 0, "pages"), 1);
  // Lit again: the lightmap stage is replaced, the mesh's own stage stays in stage 1.
  EXPECT_STREQ(mesh->stages[0].textureFileName, "pages\\0.dds");
  EXPECT_EQ(mesh->stages[1].texture, nullptr);
  EXPECT_EQ(mesh->stages[1].texCoordMode, 10);
  platform::image::DdsFile dds;
  ASSERT_TRUE(PageFile(0, &dds, "pages"));
  EXPECT_EQ(dds.format, platform::Format::DXT1);
  EXPECT_EQ(dds.width, 512u);
  EXPECT_EQ(dds.height, 512u);
  EXPECT_EQ(dds.levels, 1u);
  // The file holds what the page texture holds.
  std::vector<uint32_t> fromFile;
  ASSERT_TRUE(platform::image::ToArgb(platform::Format::DXT1, 512, 512, dds.surfaces[0].data(), dds.surfaces[0].size(),
                                      512 / 4 * 8, fromFile));
  EXPECT_EQ(fromFile, PageTexels(MeshOf(object)->stages[0].texture));
  EXPECT_FALSE(PageFile(1, nullptr, "pages"));
}

TEST_F(LightMapBuild, AFailedOrRefusedPageWriteIsReportedAndLosesNothing) {
  ThreeRooms();
  w::BuildUniverse();
  LightMapperAddLight(0, 60, 0, 300, 255, 255, 255, 100, 0);
  const int32_t object = Strip(2, -50);
  LightMapperAddObject(object);
  ASSERT_EQ(LightMapperBuildToFolder(8, 0, "lm"), 1);
  std::vector<uint8_t> before;
  ASSERT_TRUE(platform::fs::ReadWholeFile("lm\\0.dds", before));
  // A second build that lights differently, whose write fails: the old page stays whole.
  LightMapperClearLights();
  LightMapperAddLight(0, 60, 0, 300, 20, 255, 20, 100, 0);
  LightMapperAddObject(object);
  platform::fs::InjectReplaceWriteFailure(1);
  EXPECT_EQ(LightMapperBuildToFolder(8, 0, "lm"), 0);
  platform::fs::InjectReplaceWriteFailure(0);
  std::vector<uint8_t> after;
  ASSERT_TRUE(platform::fs::ReadWholeFile("lm\\0.dds", after));
  EXPECT_EQ(before, after);
  EXPECT_TRUE(HasLightmapStage(MeshOf(object)));
  // A folder outside the game's folders is refused; the lightmaps are still made and applied.
  for (const char* folder : {"..\\lm", "/tmp/lm"}) {
    LightMapperAddObject(object);
    EXPECT_EQ(LightMapperBuildToFolder(8, 0, folder), 0) << folder;
    EXPECT_STREQ(MeshOf(object)->stages[0].textureFileName, "");
    EXPECT_NE(MeshOf(object)->stages[0].texture, nullptr);
  }
}

TEST_F(LightMapBuild, LightReachesAnotherRoomOnlyThroughThePortal) {
  ThreeRooms();
  w::BuildUniverse();
  // On room B's floor: one strip near z 44 (seen from the light through the door, which lies
  // at z 0..100 of x 100) and one near z -91 (outside the door's view).
  auto floorStrip = [&](float z) { return TriangleObject({Up(145, 1, z, 8), Up(155, 1, z, 8)}); };
  const int32_t seen = floorStrip(40), hidden = floorStrip(-95);
  const uint32_t black = 0xFF000000u;
  struct Case {
    const char* what;
    UVec3 light;
    int32_t shadows;
    bool seenLit, hiddenLit;
  };
  const Case cases[] = {
      {"a light in room A, no shadows", {0, 90, 50}, 0, true, false},
      {"a light in room A, casting shadows", {0, 90, 50}, 1, true, false},
      {"a light in room C behind the closed wall", {400, 50, 0}, 1, false, false},
      {"a light in room B itself", {200, 50, 0}, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LightMapperClearLights();
    LightMapperAddLight(c.light.x, c.light.y, c.light.z, 1000, 255, 255, 255, 100, c.shadows);
    LightMapperAddObject(seen);
    LightMapperAddObject(hidden);
    LightMapperBuild(8, 0);
    for (int32_t t = 0; t < 2; ++t) {
      EXPECT_EQ(TexelAtTriangle(MeshOf(seen), t) != black, c.seenLit) << t;
      EXPECT_EQ(TexelAtTriangle(MeshOf(hidden), t) != black, c.hiddenLit) << t;
    }
  }
  // Without a universe no light reaches anything.
  o3::ClearUniverse();
  ASSERT_EQ(w::CurrentUniverse(), nullptr);
  LightMapperAddLight(200, 50, 0, 1000, 255, 255, 255, 100, 0);
  LightMapperAddObject(seen);
  LightMapperAddObject(hidden);
  LightMapperBuild(8, 0);
  for (int32_t t = 0; t < 2; ++t) {
    EXPECT_EQ(TexelAtTriangle(MeshOf(seen), t), black);
    EXPECT_EQ(TexelAtTriangle(MeshOf(hidden), t), black);
  }
}

TEST_F(LightMapBuild, LightsAreChosenByWhereAnObjectStandsNotByItsOwnCoordinates) {
  ThreeRooms();
  w::BuildUniverse();
  // Made around the origin (room A), placed in room B beside a light of range 150 there.
  const int32_t object = TriangleObject({Up(-4, 0, -4, 8), Up(-4, 0, 5, 8)});
  o3::PositionObject(object, 200, 1, 40);
  LightMapperAddLight(200, 50, 0, 150, 255, 255, 255, 100, 1);
  LightMapperAddObject(object);
  LightMapperBuild(8, 0);
  for (int32_t t = 0; t < 2; ++t) EXPECT_GT(Red(TexelAtTriangle(MeshOf(object), t)), 100) << t;
}

TEST_F(LightMapBuild, ObjectMeshesKeepTheirPositionsExactly) {
  ThreeRooms();
  w::BuildUniverse();
  LightMapperAddLight(0, 60, 0, 300, 255, 255, 255, 100, 0);
  struct Case {
    const char* what;
    UVec3 scale;
  };
  for (const Case& c : {Case{"placed, turned and scaled", {1.3f, 0.7f, 2.1f}}, Case{"scaled to nothing", {0, 0, 0}}}) {
    SCOPED_TRACE(c.what);
    const int32_t object = TriangleObject({Up(0.1f, 0.3f, 0.7f, 3.3f), Up(-7.9f, 0.3f, 1.7f, 2.9f)});
    o3::PositionObject(object, 13.7f, 2.1f, -40.3f);
    o3::RotateObject(object, 11, 33, 7);
    o3::ScaleObject(object, c.scale.x * 100, c.scale.y * 100, c.scale.z * 100);
    o3::MeshRecord* mesh = MeshOf(object);
    ASSERT_TRUE(w::PrepareMeshForLightmap(mesh));  // the lighting layout, so that positions compare byte for byte
    std::vector<float> before;
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
      const float* f = reinterpret_cast<const float*>(mesh->vertices.data() + static_cast<size_t>(i) * 40);
      before.insert(before.end(), f, f + 3);
    }
    for (int round = 0; round < 3; ++round) {
      LightMapperAddObject(object);
      LightMapperBuild(8, 0);
    }
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
      const float* f = reinterpret_cast<const float*>(mesh->vertices.data() + static_cast<size_t>(i) * 40);
      EXPECT_EQ(std::memcmp(f, &before[static_cast<size_t>(i) * 3], 12), 0) << i;
    }
  }
}

TEST_F(LightMapBuild, DamagedAndOversizedMeshesAreSkipped) {
  ThreeRooms();
  w::BuildUniverse();
  LightMapperAddLight(0, 60, 0, 300, 255, 255, 255, 100, 0);
  // An index beyond the vertices: refused before anything is converted.
  const int32_t damaged = next_++;
  o3::MakeObjectBox(damaged, 10, 10, 10);
  o3::MeshRecord* mesh = MeshOf(damaged);
  ASSERT_GT(mesh->indexCount, 0);
  mesh->indices[4] = static_cast<uint16_t>(mesh->vertexCount + 3);
  const std::vector<uint8_t> vertices = mesh->vertices;
  const int32_t format = mesh->vertexFormat;
  LightMapperAddObject(damaged);
  LightMapperBuild(8, 0);
  EXPECT_EQ(mesh->vertices, vertices);
  EXPECT_EQ(mesh->vertexFormat, format);
  EXPECT_FALSE(HasLightmapStage(mesh));
  // Triangle blocks above 256 MB count as a failed allocation: 4,096 triangles of 128 x 128
  // lumels (256 MB) are taken, 4,097 are not.
  w::SetLightMapperLumelSize(128, 128);
  std::vector<Tri> tris(4097, Up(0, 1, 0, 2));
  const int32_t big = TriangleObject(tris);
  EXPECT_FALSE(w::PrepareMeshForLightmap(MeshOf(big)));
  tris.pop_back();
  const int32_t fits = TriangleObject(tris);
  EXPECT_TRUE(w::PrepareMeshForLightmap(MeshOf(fits)));
  EXPECT_EQ(LM().triangleBlockCount, 4096);
}

TEST_F(LightMapBuild, NoNaNReachesAVertexOrALumel) {
  ThreeRooms();
  w::BuildUniverse();
  LightMapperAddLight(0, 60, 0, 300, 255, 255, 255, 100, 1);
  LightMapperAddLight(10, 60, 0, std::nanf(""), 255, 255, 255, 100, 1);
  const int32_t object = TriangleObject({Tri{{0, 1, 0}, {10, 1, 0}, {20, 1, 0}}, Up(5, 1, 5, 10), Tri{{3, 1, 3}, {3, 1, 3}, {3, 1, 3}}});
  LightMapperAddObject(object);
  LightMapperBuild(8, 0);
  o3::MeshRecord* mesh = MeshOf(object);
  ASSERT_TRUE(HasLightmapStage(mesh));
  const auto* f = reinterpret_cast<const float*>(mesh->vertices.data());
  for (int32_t i = 0; i < mesh->vertexCount * 10; ++i) EXPECT_TRUE(std::isfinite(f[i])) << i;
  EXPECT_EQ(TexelAtTriangle(mesh, 0), 0xFF000000u);
  EXPECT_NE(TexelAtTriangle(mesh, 1), 0xFF000000u);
}

}  // namespace
}  // namespace lmtest
