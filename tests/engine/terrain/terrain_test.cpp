// The terrain module and its commands on the null device: records, errors
// (box and quit message), the build into a 3D object, the ground height,
// loading a terrain object, culling and the entries nothing calls yet.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "engine/commands/terrain.h"
#include "engine/core/core.h"
#include "engine/object3d/appearance.h"
#include "platform/skipped_frames.h"
#include "tests/engine/terrain/fixture.h"
#include "tests/support/test_helpers.h"

namespace terraintest {
namespace {

using TerrainModule = TerrainModuleTest;

TEST_F(TerrainModule, ExportsAndHookUp) {
  EXPECT_EQ(ter::GetAssociatedDLLs(), 1);
  ter::ReceiveCoreDataPtr(nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"1"});
  EXPECT_TRUE(QuitPosted());
  // No display device: error 6.
  g_device = nullptr;
  EXPECT_FALSE(ter::HookUpTerrainModule());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"6"});
  EXPECT_TRUE(QuitPosted());
  g_device = device_.get();
  ter::ReceiveCoreDataPtr(core_);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(QuitPosted());
  // The range check raises 2 and answers true either way.
  EXPECT_TRUE(ter::CheckTerrainRange(3, 5));
  EXPECT_TRUE(Boxes().empty());
  EXPECT_TRUE(ter::CheckTerrainRange(5, 5));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"2"});
  EXPECT_TRUE(QuitPosted());
  // The frames-per-second entry asks the display.
  EXPECT_EQ(ter::ScreenFpsEntry(), 0);
  links_.display.ScreenFps = [] { return 42; };
  InitTerrain();
  EXPECT_EQ(ter::ScreenFpsEntry(), 42);
}

TEST_F(TerrainModule, SettingsErrorsShowTheBoxAndQuit) {
  SetupTerrain(5);
  SetTerrainScale(5, 2, 3, 4);
  SetTerrainSplit(5, 8);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(QuitPosted());

  struct Case {
    const char* what;
    void (*call)();
    const char* box;
  } cases[] = {
      {"second SetupTerrain", [] { SetupTerrain(5); }, "4"},
      {"SetTerrainHeightMap without record", [] { SetTerrainHeightMap(6, "x.png"); }, "3"},
      {"second height-map entry without record", [] { ter::SetTerrainHeightMapEntry2(6, "x.png"); }, "3"},
      {"SetTerrainScale without record", [] { SetTerrainScale(6, 1, 1, 1); }, "3"},
      {"SetTerrainSplit without record", [] { SetTerrainSplit(6, 4); }, "3"},
      {"SetTerrainTiling without record", [] { SetTerrainTiling(6, 4); }, "3"},
      {"SetTerrainLight without record", [] { SetTerrainLight(6, 0, -1, 0, 1, 1, 1, 0.5f); }, "3"},
      {"SetTerrainTexture without record", [] { SetTerrainTexture(6, 1, 2); }, "3"},
      {"BuildTerrain without record", [] { BuildTerrain(6); }, "3"},
      {"a name longer than its field", [] { SetTerrainHeightMap(5, std::string(268, 'a').c_str()); }, "6"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.what;
    EXPECT_TRUE(QuitPosted()) << c.what;
  }
  EXPECT_EQ(ter::TerrainCount(), 1);  // no setter made a record
  ASSERT_TRUE(ter::FindTerrainRecord(5));
  const ter::TerrainRecord& r = *ter::CurrentTerrainRecord();
  EXPECT_EQ(r.scaleX, 2);  // the first record's settings stay
  EXPECT_EQ(r.scaleZ, 4);
  EXPECT_EQ(r.split, 8);
  EXPECT_EQ(r.tiling, 4);
  EXPECT_EQ(r.light.directionY, -1);
  EXPECT_EQ(r.light.intensity, 0.5f);
  EXPECT_STREQ(r.heightmapFile, "");
  // The longest name that fits is kept whole.
  std::string longest(267, 'b');
  SetTerrainHeightMap(5, longest.c_str());
  EXPECT_STREQ(r.heightmapFile, longest.c_str());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(TerrainModule, AnErrorEndsTheGamesMainLoop) {
  SetupTerrain(1);
  ASSERT_FALSE(engine::core::QuitFlag());
  SetupTerrain(1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"4"});
  // The engine's message pump turns the posted quit message into the quit flag.
  EXPECT_EQ(engine::core::PumpMessages(), 1);
  EXPECT_TRUE(engine::core::QuitFlag());
  EXPECT_FALSE(engine::core::CheckEngineRunning());
  engine::core::ResetEngineForTests();
  core_->Links = &links_;
}

TEST_F(TerrainModule, GroundHeightWithoutTerrainIsZeroWithoutBox) {
  EXPECT_EQ(GetTerrainGroundHeight(1, 10, 10), 0.0f);
  EXPECT_EQ(ter::GetTerrainXSizeEntry(1), 0.0f);
  EXPECT_EQ(ter::GetTerrainZSizeEntry(1), 0.0f);
  SetupTerrain(1);  // a record, no object yet
  EXPECT_EQ(GetTerrainGroundHeight(1, 10, 10), 0.0f);
  EXPECT_EQ(ter::GetTerrainXSizeEntry(1), 0.0f);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_FALSE(QuitPosted());
}

TEST_F(TerrainModule, GroundHeightOfAPlacedTerrain) {
  Build(3, FlatPng(17, 9, 40), 2, 10, 0.5f, 10);
  ASSERT_TRUE(Boxes().empty());
  links_.object3d.PositionObjectEntry(3, 100, 5, 200);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, z, want;
  } cases[] = {
      {150, 250, 25},  // 40 x 0.5 + 5
      {99, 250, 5},    // outside: the object's y
      {100, 200, 25},  // the origin sample
      {269.9f, 289.9f, 25},  // the band of the last column and row
      {270, 250, 5},   // one past the width
      {nan, 250, 5},
      {150, std::numeric_limits<float>::infinity(), 5},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(GetTerrainGroundHeight(3, c.x, c.z), c.want, 1e-5f) << c.x << ", " << c.z;
  }
  // Sizes are samples, not world units.
  EXPECT_EQ(ter::GetTerrainXSizeEntry(3), 17.0f);
  EXPECT_EQ(ter::GetTerrainZSizeEntry(3), 9.0f);
  // Deleting the object leaves the record: the query answers 0, a new set-up is error 4, a build error 6.
  links_.object3d.DeleteObjectEntry(3);
  EXPECT_EQ(GetTerrainGroundHeight(3, 150, 250), 0.0f);
  EXPECT_EQ(ter::GetTerrainXSizeEntry(3), 0.0f);
  EXPECT_TRUE(Boxes().empty());
  SetupTerrain(3);
  BuildTerrain(3);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"4", "6"}));
}

TEST_F(TerrainModule, BuildMakesOneLitLimbPerPatch) {
  Build(1, FlatPng(17, 17, 0), 2);
  ASSERT_TRUE(Boxes().empty());
  o3::ObjectRecord* object = Object(1);
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(object->limbs.size(), 4u);
  EXPECT_STREQ(object->limbs[0]->name, "terrain");
  // Step 7 leaves 2 of the 16 cells: the second patch of a row or column takes them (9 cells).
  for (size_t k = 0; k < 4; ++k) {
    const o3::MeshRecord* mesh = object->limbs[k]->mesh;
    ASSERT_NE(mesh, nullptr);
    const int32_t cellsX = k % 2 ? 9 : 7, cellsZ = k / 2 ? 9 : 7;
    const int32_t vertices = (cellsX + 1) * (cellsZ + 1);
    EXPECT_EQ(mesh->vertexFormat, 0x242);
    EXPECT_EQ(mesh->vertexSize, 32);
    EXPECT_EQ(mesh->vertexCount, vertices);
    EXPECT_EQ(mesh->indexCount, cellsX * cellsZ * 6);
    EXPECT_EQ(mesh->drawVertexCount, vertices);
    EXPECT_EQ(mesh->drawPrimitiveCount, cellsX * cellsZ * 2);
    EXPECT_EQ(mesh->primitiveType, 4);
    EXPECT_EQ(mesh->render->lighting, 0);
    EXPECT_EQ(mesh->render->cullMode, 1);
    // Patch (px, pz) = (k % 2, k / 2) starts at sample 7 x px, 7 x pz.
    ter::TerrainVertex first;
    std::memcpy(&first, mesh->vertices.data(), sizeof first);
    EXPECT_EQ(first.x, 7.0f * static_cast<float>(k % 2));
    EXPECT_EQ(first.z, 7.0f * static_cast<float>(k / 2));
    EXPECT_EQ(first.diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(mesh->bounds->boxMax.x, first.x + static_cast<float>(cellsX));
  }
  // The heights travel as the object's custom data.
  ASSERT_EQ(object->CustomData().size(), 20u + 4 * 17 * 17);
  ter::HeightMap back;
  ASSERT_TRUE(back.ReadCustomData(object->CustomData().data(), object->CustomData().size()));
  EXPECT_EQ(back.width, 17);
  EXPECT_EQ(back.depth, 17);
  // The patches stay, their arrays are gone.
  ASSERT_TRUE(ter::FindTerrainRecord(1));
  const ter::HeightMap& hm = *ter::CurrentTerrainRecord()->heightmap;
  ASSERT_EQ(hm.patches.size(), 4u);
  EXPECT_TRUE(hm.patches[3]->vertices.empty());
  EXPECT_EQ(hm.patches[3]->triangleCount, 162);
  EXPECT_EQ(hm.patches[3]->originCol, 7);
  // A second build is refused.
  BuildTerrain(1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"6"});
  EXPECT_TRUE(QuitPosted());
}

TEST_F(TerrainModule, BuildBakesTheLight) {
  struct Case {
    float dy, r, g, b, intensity;
    uint32_t colour;
  } cases[] = {
      {-1, 1, 1, 1, 0.5f, 0xFFFFFFFFu},
      {1, 1, 1, 1, 0.5f, 0xFF666666u},
      {-1, 1, 0.5f, 0, 0, 0xFFFF7F00u},
  };
  int32_t number = 10;
  for (const Case& c : cases) {
    std::string file = WriteFile("flat.png", FlatPng(9, 9, 20));
    SetupTerrain(number);
    SetTerrainHeightMap(number, file.c_str());
    SetTerrainSplit(number, 4);
    SetTerrainLight(number, 0, c.dy, 0, c.r, c.g, c.b, c.intensity);
    BuildTerrain(number);
    ASSERT_TRUE(Boxes().empty());
    const o3::MeshRecord* mesh = Object(number)->limbs[0]->mesh;
    for (int32_t i = 0; i < mesh->vertexCount; ++i) {
      uint32_t colour = 0;
      std::memcpy(&colour, mesh->vertices.data() + static_cast<size_t>(i) * 32 + 12, 4);
      ASSERT_EQ(colour, c.colour) << number << " vertex " << i;
    }
    ++number;
  }
}

TEST_F(TerrainModule, BuildTexturesWithBaseAndSignedAddDetail) {
  std::vector<uint32_t> pixels(16, 0xFF808080u);
  engine::image::SetImageData(1, 4, 4, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
  engine::image::SetImageData(2, 4, 4, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);

  // Base image 0: no texture, no detail stage.
  std::string file = WriteFile("flat.png", FlatPng(9, 9, 20));
  SetupTerrain(1);
  SetTerrainHeightMap(1, file.c_str());
  SetTerrainSplit(1, 4);
  BuildTerrain(1);
  for (const o3::MeshRecord* mesh : Object(1)->meshes) {
    EXPECT_LE(mesh->stages.size(), 1u);
    if (!mesh->stages.empty()) {
      EXPECT_EQ(mesh->stages[0].texture, nullptr);
    }
  }

  SetupTerrain(2);
  SetTerrainHeightMap(2, file.c_str());
  SetTerrainSplit(2, 4);
  SetTerrainTexture(2, 1, 2);
  BuildTerrain(2);
  ASSERT_TRUE(Boxes().empty());
  ASSERT_EQ(Object(2)->meshes.size(), 64u);  // 8 x 8 patches
  for (const o3::MeshRecord* mesh : Object(2)->meshes) {
    ASSERT_GE(mesh->stages.size(), 2u);
    EXPECT_EQ(mesh->stages[0].imageNumber, 1);
    EXPECT_NE(mesh->stages[0].texture, nullptr);
    const o3::TextureStageRecord& detail = mesh->stages[1];
    EXPECT_EQ(detail.imageNumber, 2);
    EXPECT_EQ(detail.stage, 1);
    EXPECT_EQ(detail.colourOperation, 8);
    EXPECT_EQ(detail.colourArgument1, 2);
    EXPECT_EQ(detail.colourArgument2, 1);
    EXPECT_EQ(detail.texCoordMode, 0);
  }
}

TEST_F(TerrainModule, BuildRefusesBadPicturesAndSplits) {
  struct Case {
    const char* what;
    std::vector<uint8_t> picture;
    int32_t split;
    const char* box;
  } cases[] = {
      {"split 0", FlatPng(17, 17, 1), 0, "6"},
      {"split below 0", FlatPng(17, 17, 1), -2, "6"},
      {"width / split below 2", FlatPng(17, 64, 1), 9, "6"},
      {"depth / split below 2", FlatPng(64, 17, 1), 9, "6"},
      {"more than 65,536 patches", FlatPng(300, 300, 1), 150, "6"},
      {"a patch over 64,001 indices", FlatPng(256, 256, 1), 1, "5"},
      {"not a picture", {'n', 'o', 't'}, 2, "6"},
  };
  int32_t number = 20;
  for (const Case& c : cases) {
    Build(number, c.picture, c.split);
    EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.what;
    EXPECT_TRUE(QuitPosted()) << c.what;
    EXPECT_EQ(Object(number), nullptr) << c.what;
    ++number;
  }
  // A missing file.
  SetupTerrain(number);
  SetTerrainHeightMap(number, "terrain\\missing.png");
  BuildTerrain(number);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"6"});
  // A mesh that cannot be set up: the half-made object goes again.
  links_.object3d.SetupMeshData = [](o3::MeshRecord*, int32_t, int32_t, int32_t) { return 0; };
  InitTerrain();
  Build(++number, FlatPng(17, 17, 1), 2);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"6"});
  EXPECT_EQ(Object(number), nullptr);
  // An object number already in use.
  links_.object3d.MakeObjectBoxEntry(++number, 1, 1, 1);
  Build(number, FlatPng(17, 17, 1), 2);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"6"});
  EXPECT_EQ(Object(number)->limbs.size(), 1u);
}

TEST_F(TerrainModule, ReleaseDeleteAndClear) {
  Build(1, FlatPng(9, 9, 0), 4);
  Build(2, FlatPng(9, 9, 0), 4);
  Build(3, FlatPng(9, 9, 0), 4);
  links_.object3d.MakeObjectBoxEntry(7, 1, 1, 1);
  ASSERT_TRUE(Boxes().empty());
  ASSERT_EQ(ter::TerrainCount(), 3);

  // Nothing for a number without a record; the object of that number is not touched.
  EXPECT_EQ(ter::ReleaseTerrainRecordEntry(7), 3);
  EXPECT_EQ(ter::DeleteTerrainEntry(7), 3);
  EXPECT_NE(Object(7), nullptr);
  // Release keeps the object, delete removes it.
  EXPECT_EQ(ter::ReleaseTerrainRecordEntry(2), 2);
  EXPECT_NE(Object(2), nullptr);
  EXPECT_FALSE(ter::FindTerrainRecord(2));
  EXPECT_EQ(GetTerrainGroundHeight(2, 1, 1), 0.0f);
  EXPECT_EQ(ter::DeleteTerrainEntry(1), 1);
  EXPECT_EQ(Object(1), nullptr);
  // The order of creation stays for the records left.
  Build(4, FlatPng(9, 9, 0), 4);
  Build(5, FlatPng(9, 9, 0), 4);
  ASSERT_EQ(ter::TerrainCount(), 3);
  ter::ClearTerrains();
  EXPECT_EQ(ter::TerrainCount(), 0);
  EXPECT_FALSE(ter::FindTerrainRecord(3));
  EXPECT_NE(Object(3), nullptr);  // clearing leaves the objects
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(TerrainModule, ObjectHookIsCalledOnlyForAnExistingObject) {
  links_.object3d.MakeObjectBoxEntry(4, 1, 1, 1);
  EXPECT_EQ(ter::CallTerrainObjectHookEntry(9, 4), 0);  // the slot is empty
  ter::SetTerrainObjectHook([](std::intptr_t a, int32_t number) { return a * 100 + number; });
  EXPECT_EQ(ter::CallTerrainObjectHookEntry(9, 4), 904);
  EXPECT_EQ(ter::CallTerrainObjectHookEntry(9, 5), 0);
}

std::vector<uint8_t> Block(int32_t w, int32_t d, const std::vector<float>& heights, float sx = 1, float sy = 1,
                           float sz = 1) {
  std::vector<uint8_t> b(20 + heights.size() * 4);
  std::memcpy(b.data(), &w, 4);
  std::memcpy(b.data() + 4, &d, 4);
  const float s[3] = {sx, sy, sz};
  std::memcpy(b.data() + 8, s, 12);
  if (!heights.empty()) std::memcpy(b.data() + 20, heights.data(), heights.size() * 4);
  return b;
}

TEST_F(TerrainModule, LoadedTerrainObjectAnswersFromItsBlock) {
  // The object as the loader leaves it: two stages on every mesh, the terrain block as custom data.
  links_.object3d.MakeObjectBoxEntry(8, 1, 1, 1);
  o3::ObjectRecord* object = Object(8);
  object->EditCustomData() = Block(2, 2, {0, 10, 0, 10}, 2, 1, 2);
  for (o3::MeshRecord* mesh : object->meshes) {
    mesh->stages.resize(2);
    mesh->stages[1].colourOperation = 4;
  }
  LoadTerrain("terrain\\saved.dbo", 8);
  ASSERT_TRUE(Boxes().empty());
  ASSERT_TRUE(ter::FindTerrainRecord(8));
  const ter::TerrainRecord& r = *ter::CurrentTerrainRecord();
  EXPECT_EQ(r.split, 16);  // the other settings are the defaults
  EXPECT_TRUE(r.heightmap->patches.empty());
  EXPECT_NEAR(GetTerrainGroundHeight(8, 1.5f, 0.5f), 7.5f, 1e-6f);
  EXPECT_EQ(ter::GetTerrainXSizeEntry(8), 2.0f);
  for (const o3::MeshRecord* mesh : object->meshes) {
    EXPECT_EQ(mesh->stages[1].colourOperation, 8);
    EXPECT_EQ(mesh->stages[1].colourArgument1, 2);
    EXPECT_EQ(mesh->stages[1].colourArgument2, 1);
  }
  // A second load for the number is error 4; the record keeps its heights.
  object->EditCustomData() = Block(1, 1, {99});
  LoadTerrain("terrain\\saved.dbo", 8);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"4"});
  EXPECT_NEAR(GetTerrainGroundHeight(8, 1.5f, 0.5f), 7.5f, 1e-6f);
  // No object: error 6.
  LoadTerrain("terrain\\saved.dbo", 9);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"6"});
  EXPECT_FALSE(ter::FindTerrainRecord(9));
}

// Every sample in tests/malformed/terrain: custom-data blocks (.bin) must be
// refused by the loader, pictures by the build, each with error 6 and no record or object.
TEST_F(TerrainModule, MalformedSamplesFailCleanly) {
  std::filesystem::path folder = std::filesystem::path(testsupport::SourceFolder()) / "tests/malformed/terrain";
  int32_t number = 100, seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".bin") {
      links_.object3d.MakeObjectBoxEntry(number, 1, 1, 1);
      Object(number)->EditCustomData() = bytes;
      LoadTerrain("terrain\\saved.dbo", number);
      EXPECT_FALSE(ter::FindTerrainRecord(number)) << name;
    } else {
      Build(number, bytes, 2);
      EXPECT_EQ(Object(number), nullptr) << name;
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{"6"}) << name;
    EXPECT_TRUE(QuitPosted()) << name;
    ++number;
    ++seen;
  }
  EXPECT_GT(seen, 0);
}

TEST_F(TerrainModule, UpdateTerrainHidesPatchesOutsideTheView) {
  // Identity view and projection: the volume is -1 <= x, y <= 1, 0 <= z <= 1.
  device_->SetTransform(platform::TransformState::View, platform::DeviceMatrix::Identity());
  device_->SetTransform(platform::TransformState::Projection, platform::DeviceMatrix::Identity());
  Build(1, FlatPng(17, 17, 0), 2, 0.1f, 1, 0.1f);  // patches 0.7 wide
  Build(2, FlatPng(17, 17, 0), 2, 0.2f, 1, 0.2f);  // patches 1.4 wide
  ASSERT_TRUE(Boxes().empty());
  UpdateTerrain();
  auto visible = [&](int32_t n) {
    std::vector<int> flags;
    for (const o3::MeshRecord* mesh : Object(n)->meshes) flags.push_back(mesh->visible);
    return flags;
  };
  EXPECT_EQ(visible(1), (std::vector<int>{1, 1, 1, 1}));
  EXPECT_EQ(visible(2), (std::vector<int>{1, 0, 0, 0}));
  // Moved left by 1.5, the second column of patches comes into view.
  links_.object3d.PositionObjectEntry(2, -1.5f, 0, 0);
  UpdateTerrain();
  EXPECT_EQ(visible(2), (std::vector<int>{1, 1, 0, 0}));
  ter::UpdateTerrain(1);
  EXPECT_EQ(visible(2), (std::vector<int>{1, 1, 1, 1}));
  // Planes point out of the volume: the right plane is x - 1 <= 0 inside.
  const float(*planes)[4] = ter::TerrainViewPlanes();
  EXPECT_NEAR(planes[1][0], 1, 1e-6f);
  EXPECT_NEAR(planes[1][3], -1, 1e-6f);
}

// ---- Distance detail ----

// The positions of the vertices a patch mesh draws now.
std::vector<ter::TerrainVertex> DrawnVertices(const o3::MeshRecord& mesh) {
  std::vector<uint16_t> used(mesh.indices.begin(), mesh.indices.begin() + mesh.drawPrimitiveCount * 3);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  std::vector<ter::TerrainVertex> out(used.size());
  for (size_t i = 0; i < used.size(); ++i)
    std::memcpy(&out[i], mesh.vertices.data() + used[i] * sizeof(ter::TerrainVertex), sizeof(ter::TerrainVertex));
  return out;
}

// A terrain of 9 x 9 patches (7 cells, the last 8) over uneven ground, with a detail distance of 10 cells.
class TerrainDetail : public TerrainModuleTest {
 protected:
  static constexpr int32_t kSide = 9;
  void SetUp() override {
    TerrainModuleTest::SetUp();
    std::vector<uint8_t> reds(65 * 65);
    for (size_t i = 0; i < reds.size(); ++i) reds[i] = static_cast<uint8_t>((i % 65) * (i % 65) * 7 + i / 65 * 31);
    Build(1, PngOf(HeightPicture(65, 65, reds)), 8, 1, 0.5f, 1, 10);
    ASSERT_TRUE(Boxes().empty());
    object_ = Object(1);
    ASSERT_NE(object_, nullptr);
    ASSERT_EQ(object_->meshes.size(), static_cast<size_t>(kSide * kSide));
  }
  const o3::MeshRecord& Mesh(int32_t px, int32_t pz) const { return *object_->limbs[px + pz * kSide]->mesh; }
  int32_t Stride(int32_t px, int32_t pz) const {
    EXPECT_TRUE(ter::FindTerrainRecord(1));
    return ter::CurrentTerrainRecord()->drawnDetail[static_cast<size_t>(px + pz * kSide)].stride;
  }
  int32_t Triangles() const {
    int32_t sum = 0;
    for (const o3::MeshRecord* mesh : object_->meshes) sum += mesh->drawPrimitiveCount;
    return sum;
  }
  o3::ObjectRecord* object_ = nullptr;
};

TEST_F(TerrainDetail, NearPatchesKeepEverySampleAndTrianglesFallWithDistance) {
  const int32_t full = Triangles();
  EXPECT_EQ(full, 64 * 64 * 2);
  // From the corner of patch (0, 0), looking over the terrain.
  ter::UpdateTerrainDetail(1, 3, 1);
  const o3::MeshRecord& near = Mesh(0, 0);
  EXPECT_EQ(near.drawPrimitiveCount, 7 * 7 * 2);
  std::vector<uint16_t> list;
  ter::BuildDetailIndices(7, 7, ter::PatchDetail{}, list);
  EXPECT_TRUE(std::equal(list.begin(), list.end(), near.indices.begin()));
  EXPECT_LT(Mesh(8, 8).drawPrimitiveCount, 8 * 8 * 2 / 4);
  // Farther and farther away: fewer triangles each time, down to each patch's coarsest.
  int32_t before = Triangles();
  EXPECT_LT(before, full);
  for (float away : {4.0f, 12.0f, 40.0f}) {
    ter::UpdateTerrainDetail(-away, 3, -away);
    EXPECT_LT(Triangles(), before) << away;
    before = Triangles();
  }
  // Every patch at its coarsest: nothing falls farther away.
  EXPECT_LT(before, full / 10);
  ter::UpdateTerrainDetail(-5000, 3, -5000);
  EXPECT_EQ(Triangles(), before);
  // Back near, the patches are whole again; a mesh keeps its full index room.
  ter::UpdateTerrainDetail(32, 3, 32);
  ter::UpdateTerrainDetail(1, 3, 1);
  EXPECT_TRUE(std::equal(list.begin(), list.end(), near.indices.begin()));
  EXPECT_EQ(near.indexCount, 7 * 7 * 6);
  EXPECT_EQ(near.verticesChanged, 1);  // sent to the device with the next update pass
  EXPECT_TRUE(near.verticesChanged.IndicesOnly()) << "the patch's vertices stay as they were";
}

// The camera goes back and forth: every patch draws, each time, the list its
// size and detail give, as made afresh (the lists kept between passes are
// never another detail's).
TEST_F(TerrainDetail, EachPatchDrawsTheListOfItsDetailAfterAnyViewBefore) {
  for (float x : {1.0f, 40.0f, -15.0f, 25.0f, 1.0f, -5000.0f, 40.0f, 1.0f}) {
    ter::UpdateTerrainDetail(x, 4, x * 0.5f);
    ASSERT_TRUE(ter::FindTerrainRecord(1));
    const ter::TerrainRecord& r = *ter::CurrentTerrainRecord();
    for (int32_t k = 0; k < kSide * kSide; ++k) {
      const ter::TerrainPatch& patch = *r.heightmap->patches[static_cast<size_t>(k)];
      std::vector<uint16_t> list;
      ter::BuildDetailIndices(patch.cellsX, patch.cellsZ, r.drawnDetail[static_cast<size_t>(k)], list);
      const o3::MeshRecord& mesh = Mesh(k % kSide, k / kSide);
      ASSERT_EQ(mesh.drawPrimitiveCount * 3, static_cast<int32_t>(list.size())) << "patch " << k << ", camera " << x;
      EXPECT_TRUE(std::equal(list.begin(), list.end(), mesh.indices.begin())) << "patch " << k << ", camera " << x;
    }
  }
}

TEST_F(TerrainDetail, BordersBetweenFineAndCoarsePatchesHaveNoGap) {
  int32_t mixed = 0;
  for (float x : {1.0f, 25.0f, 40.0f, -15.0f}) {
    ter::UpdateTerrainDetail(x, 4, x * 0.5f);
    for (int32_t pz = 0; pz < kSide; ++pz) {
      for (int32_t px = 0; px < kSide; ++px) {
        // Each neighbour to +x and to +z: the finer side's border vertices lie on the coarser side's border.
        for (int32_t along : {0, 1}) {
          const int32_t nx = px + (along == 0), nz = pz + (along == 1);
          if (nx >= kSide || nz >= kSide) continue;
          const o3::MeshRecord& a = Mesh(px, pz);
          const o3::MeshRecord& b = Mesh(nx, nz);
          if (a.drawPrimitiveCount == 0 || b.drawPrimitiveCount == 0) continue;
          const int32_t strideA = Stride(px, pz), strideB = Stride(nx, nz);
          const bool aFiner = strideA <= strideB;
          const o3::MeshRecord& fine = aFiner ? a : b;
          const o3::MeshRecord& coarse = aFiner ? b : a;
          const float border = along == 0 ? a.bounds->boxMax.x : a.bounds->boxMax.z;
          auto across = [&](const ter::TerrainVertex& v) { return along == 0 ? v.x : v.z; };
          auto lengthwise = [&](const ter::TerrainVertex& v) { return along == 0 ? v.z : v.x; };
          std::vector<ter::TerrainVertex> line;
          for (const ter::TerrainVertex& v : DrawnVertices(coarse))
            if (across(v) == border) line.push_back(v);
          std::sort(line.begin(), line.end(), [&](auto& l, auto& r) { return lengthwise(l) < lengthwise(r); });
          ASSERT_GE(line.size(), 2u);
          size_t onBorder = 0;
          for (const ter::TerrainVertex& v : DrawnVertices(fine)) {
            if (across(v) != border) continue;
            ++onBorder;
            auto after = std::lower_bound(line.begin(), line.end(), lengthwise(v),
                                          [&](const ter::TerrainVertex& l, float t) { return lengthwise(l) < t; });
            ASSERT_NE(after, line.end());
            float height = after->y;
            if (lengthwise(*after) != lengthwise(v)) {
              ASSERT_NE(after, line.begin());
              const ter::TerrainVertex& low = *(after - 1);
              const float t = (lengthwise(v) - lengthwise(low)) / (lengthwise(*after) - lengthwise(low));
              height = low.y + t * (after->y - low.y);
            }
            EXPECT_NEAR(v.y, height, 1e-4f) << "patch " << px << ", " << pz << (along ? " +z" : " +x") << " at "
                                            << lengthwise(v) << ", camera " << x;
          }
          EXPECT_EQ(onBorder, line.size());
          if (strideA != strideB) ++mixed;
        }
      }
    }
  }
  EXPECT_GT(mixed, 20);  // the views above do put fine patches next to coarse ones
}

TEST_F(TerrainDetail, ThePassFollowsTheCameraBeingDrawn) {
  links_.camera.GetPassCamera = [] { return 2; };
  links_.camera.CameraPositionXEntry = [](int32_t camera) { return camera == 2 ? -200.0f : 0.0f; };
  links_.camera.CameraPositionYEntry = [](int32_t) { return 3.0f; };
  links_.camera.CameraPositionZEntry = [](int32_t camera) { return camera == 2 ? -200.0f : 0.0f; };
  InitTerrain();
  ter::TerrainDetailPass();
  const int32_t seen = Triangles();
  ter::UpdateTerrainDetail(-200, 3, -200);
  EXPECT_EQ(seen, Triangles());
  EXPECT_LT(seen, 64 * 64 * 2 / 10);
  // A terrain built without a detail distance stays whole.
  Build(2, FlatPng(17, 17, 0), 2);
  ter::TerrainDetailPass();
  for (const o3::MeshRecord* mesh : Object(2)->meshes) EXPECT_EQ(mesh->drawPrimitiveCount * 3, mesh->indexCount);
}

// Every patch's drawn index list, to set one moment's detail beside another's.
std::vector<std::vector<uint16_t>> DrawnLists(const o3::ObjectRecord& object) {
  std::vector<std::vector<uint16_t>> lists;
  for (const o3::MeshRecord* mesh : object.meshes)
    lists.emplace_back(mesh->indices.begin(), mesh->indices.begin() + mesh->drawPrimitiveCount * 3);
  return lists;
}

TEST_F(TerrainDetail, AnUnmovedCameraKeepsTheDetailAndAMovedOneOrTerrainChangesIt) {
  ter::UpdateTerrainDetail(20, 3, 20);
  const auto lists = DrawnLists(*object_);
  for (o3::MeshRecord* mesh : object_->meshes) mesh->verticesChanged = 0;
  // Seen again from the same place: no patch is rewritten or sent again.
  ter::UpdateTerrainDetail(20, 3, 20);
  EXPECT_EQ(DrawnLists(*object_), lists);
  for (const o3::MeshRecord* mesh : object_->meshes) EXPECT_EQ(mesh->verticesChanged, 0);

  struct Case {
    const char* what;
    float eye[3];
    float at[3];
    float distance;
  };
  const Case cases[] = {
      {"camera moved", {-30, 3, -30}, {0, 0, 0}, 10},
      {"camera raised", {20, 60, 20}, {0, 0, 0}, 10},
      {"terrain moved", {20, 3, 20}, {-40, 0, -40}, 10},
      {"detail distance changed", {20, 3, 20}, {0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    links_.object3d.PositionObjectEntry(1, 0, 0, 0);
    ter::SetTerrainDetailDistance(1, 10);
    ter::UpdateTerrainDetail(20, 3, 20);
    ASSERT_EQ(DrawnLists(*object_), lists) << c.what;
    links_.object3d.PositionObjectEntry(1, c.at[0], c.at[1], c.at[2]);
    ter::SetTerrainDetailDistance(1, c.distance);
    ter::UpdateTerrainDetail(c.eye[0], c.eye[1], c.eye[2]);
    EXPECT_NE(DrawnLists(*object_), lists) << c.what;
  }
}

TEST_F(TerrainDetail, APassNobodySeesLeavesTheDetailToTheNextDrawnOne) {
  float eye = -200;
  links_.camera.GetPassCamera = [] { return 0; };
  static float* where = nullptr;
  where = &eye;
  links_.camera.CameraPositionXEntry = [](int32_t) { return *where; };
  links_.camera.CameraPositionYEntry = [](int32_t) { return 3.0f; };
  links_.camera.CameraPositionZEntry = [](int32_t) { return *where; };
  InitTerrain();
  const auto whole = DrawnLists(*object_);
  ASSERT_TRUE(platform::SetDrawingSkipped(device_.get(), true));
  ter::TerrainDetailPass();
  EXPECT_EQ(DrawnLists(*object_), whole);
  // Frames drawn again, from a camera that moved meanwhile: the detail is that
  // of a terrain seen from there all along.
  ASSERT_TRUE(platform::SetDrawingSkipped(device_.get(), false));
  eye = 30;
  ter::TerrainDetailPass();
  const auto drawn = DrawnLists(*object_);
  EXPECT_NE(drawn, whole);
  ter::UpdateTerrainDetail(-200, 3, -200);
  ter::UpdateTerrainDetail(30, 3, 30);
  EXPECT_EQ(DrawnLists(*object_), drawn);
}

}  // namespace
}  // namespace terraintest
