// Drawing the map world on the null device: the states every pass leaves,
// which faces the eye sees (counted from the triangles drawn), shader stages
// and the texture-coordinate effects.
#include "engine/world/bspworld/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/core_data.h"
#include "engine/core/module_link_table.h"
#include "engine/world/bspmap/bsp_world.h"
#include "engine/world/bspmap/shader_script.h"
#include "engine/world/bspmap/texture_store.h"
#include "engine/world/bspworld/module.h"
#include "platform/device.h"
#include "platform/services.h"
#include "tests/engine/world/bspworld/map_support.h"
#include "tests/support/recording_device.h"

namespace {

namespace bw = engine::world::bspworld;
namespace bm = engine::world::bspmap;
using bspworld_test::Map;
using platform::RenderState;
using platform::math::Vec3;

const char* kShaders = R"(
textures/sky
{
  surfaceparm sky
  {
    map $lightmap
  }
}
textures/solid
{
  {
    map $lightmap
  }
}
textures/twosided
{
  cull none
  {
    map $lightmap
  }
}
textures/hidden
{
  {
    map $lightmap
    blendfunc add
  }
  {
    map $lightmap
    blendfunc filter
  }
}
textures/anim
{
  cull none
  {
    animmap 2 textures/a0 textures/a1 textures/a2 textures/a3
  }
}
textures/env
{
  cull none
  {
    map $lightmap
    tcgen environment
  }
}
textures/spin
{
  cull none
  {
    map $lightmap
    tcmod rotate 90
  }
}
textures/moving
{
  cull none
  {
    map $lightmap
    tcmod scale 2 3
    tcmod scroll 0.5 0.25
  }
}
)";

enum Faces { kSky, kSolid, kTwoSided, kMissing, kHidden, kFloor, kAnim, kMoving, kEnv, kSpin, kFaceCount };

// Faces on the plane x = 0 (map units) facing +x; a node at height 0 puts an
// eye above it in leaf 0 (cluster 0) and below it in leaf 1 (cluster -1).
// Leaf 2 (cluster 1) holds the hidden face, which cluster 0 does not see.
std::vector<uint8_t> Room() {
  Map m;
  const char* names[kFaceCount] = {"textures/sky",    "textures/solid", "textures/twosided", "textures/missing",
                                   "textures/hidden", "textures/floor", "textures/anim",     "textures/moving",
                                   "textures/env",    "textures/spin"};
  m.Plane(0, 0, 1, 0);
  for (int f = 0; f < kFaceCount; ++f) {
    int32_t t = m.Texture(names[f]);
    const float y = f * 100.0f;
    m.Quad(t, {{{0, y, -20}, {0, y, 20}, {0, y + 64, 20}, {0, y + 64, -20}}}, {1, 0, 0});
  }
  const std::array<int32_t, 3> lo{-4096, -4096, -4096}, hi{4096, 4096, 4096};
  m.Node(0, -1, -2, lo, hi);
  m.Leaf(0, lo, hi, {kSky, kSolid, kTwoSided, kMissing, kFloor, kAnim, kMoving, kEnv, kSpin});
  m.Leaf(-1, lo, hi, {});
  m.Leaf(1, lo, hi, {kHidden});
  m.Visibility({0x01, 0x03});
  return m.Build();
}

class WorldDrawing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { device_ = platform::CreateNullDevice(platform::PresentParams{}).release(); }
  static void TearDownTestSuite() {
    delete device_;
    device_ = nullptr;
  }
  void SetUp() override {
    platform::SetClock(&clock_);
    bw::SetWorldDevice(device_);
    bm::ReleaseBSPWorld();
    bm::ReleaseTextureStore();
    bm::Shaders().Clear();
    core_ = engine::core::GetCoreData();
    // The reflected pass, whose eye is the mirror position in the core record.
    core_->StencilMode = 2, core_->PassIndex = 1;
  }
  void TearDown() override {
    core_->StencilMode = 0, core_->PassIndex = 0;
    for (float& v : core_->QueueValues) v = 0;
    bm::ReleaseBSPWorld();
    bm::ReleaseTextureStore();
    bm::Shaders().Clear();
    bw::SetWorldDevice(nullptr);
    platform::SetClock(nullptr);
  }
  // Textures the map's names find in the store, then the map with its shaders.
  void LoadRoom() {
    for (const char* name : {"textures/floor", "textures/a0", "textures/a1", "textures/a2", "textures/a3"}) {
      bm::StoredTexture t;
      t.name = name;
      t.texture = device_->CreateTexture(2, 2, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
      ASSERT_TRUE(t.texture);
      bm::Store().textures.push_back(std::move(t));
    }
    bm::ParseShaderScript(kShaders, std::strlen(kShaders), "", "room.shader");
    auto bytes = Room();
    ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
    bm::World().loaded = true;  // as a load from an archive marks it
  }
  // A place in map units, in engine units.
  static Vec3 Engine(float x, float y, float z) {
    return Vec3{x * bm::kMapToEngine, z * bm::kMapToEngine, y * bm::kMapToEngine};
  }
  // The eye of the reflected pass, where the 3D object module leaves the mirror's position.
  void EyeAt(float x, float y, float z) {
    eye_ = Engine(x, y, z);
    core_->QueueValues[0] = eye_.x, core_->QueueValues[1] = eye_.y, core_->QueueValues[2] = eye_.z;
  }
  int32_t DrawnTriangles() {
    const int32_t before = core_->FramePolygonCount;
    bw::DrawWorld();
    return core_->FramePolygonCount - before;
  }
  int32_t GroupOf(const char* shader) {
    const int32_t key = -(bm::Shaders().Find(shader) + 2);
    for (size_t g = 0; g < bm::World().groups.size(); ++g)
      if (bm::World().groups[g].key == key) return static_cast<int32_t>(g);
    return -1;
  }
  static platform::Device* device_;
  platform::FakeClock clock_{0};
  engine::core::CoreData* core_ = nullptr;
  Vec3 eye_{0, 0, 0};
};
platform::Device* WorldDrawing::device_ = nullptr;

TEST_F(WorldDrawing, EveryPassEndsWithTheSameStatesWithOrWithoutAMap) {
  for (bool withMap : {false, true}) {
    if (withMap) LoadRoom(), EyeAt(50, 10, 10);
    device_->SetRenderState(RenderState::FogEnable, 1u);
    device_->SetRenderState(RenderState::SpecularEnable, 0u);
    device_->SetRenderState(RenderState::CullMode, platform::Cull::None);
    platform::DeviceMatrix moved;
    moved.m[3][0] = 5;
    device_->SetTransform(platform::TransformState::World, moved);
    bw::DrawWorld();
    EXPECT_EQ(device_->GetRenderState(RenderState::FogEnable), 0u) << withMap;
    EXPECT_EQ(device_->GetRenderState(RenderState::SpecularEnable), 1u) << withMap;
    EXPECT_EQ(device_->GetRenderState(RenderState::CullMode), static_cast<uint32_t>(platform::Cull::CCW)) << withMap;
    EXPECT_EQ(device_->GetTransform(platform::TransformState::World), platform::DeviceMatrix::Identity()) << withMap;
    EXPECT_EQ(device_->GetRenderState(RenderState::AlphaBlendEnable), 0u) << withMap;
  }
}

TEST_F(WorldDrawing, TheEyesClusterAndTheFacingDecideWhatIsDrawn) {
  LoadRoom();
  // Triangles: two a face and stage; the hidden shader has two stages.
  struct Case {
    const char* where;
    Vec3 eye;
    std::vector<int> visible;
    int32_t triangles;
  } cases[] = {
      // In front, cluster 0: no sky, no hidden cluster; the missing texture is flagged but never drawn.
      {"front, cluster 0", {50, 10, 10}, {kSolid, kTwoSided, kMissing, kFloor, kAnim, kMoving, kEnv, kSpin}, 2 * 7},
      // Behind the faces: only the "cull none" ones.
      {"behind, cluster 0", {-50, 10, 10}, {kTwoSided, kAnim, kMoving, kEnv, kSpin}, 2 * 5},
      // On the plane counts as in front.
      {"on the plane", {0, 10, 10}, {kSolid, kTwoSided, kMissing, kFloor, kAnim, kMoving, kEnv, kSpin}, 2 * 7},
      // Cluster -1: everything, the sky and the hidden face included.
      {"cluster -1", {-50, 10, -10}, {kSky, kSolid, kTwoSided, kMissing, kHidden, kFloor, kAnim, kMoving, kEnv, kSpin}, 2 * 10},
  };
  for (const Case& c : cases) {
    EyeAt(c.eye.x, c.eye.y, c.eye.z);
    EXPECT_EQ(DrawnTriangles(), c.triangles) << c.where;
    const auto& flags = bw::VisibleFaceFlags();
    for (int f = 0; f < kFaceCount; ++f) {
      const bool expected = std::find(c.visible.begin(), c.visible.end(), f) != c.visible.end();
      EXPECT_EQ(flags[f] != 0, expected) << c.where << ": face " << f;
    }
  }
}

// Where the world camera stands (camera 4 in this test).
Vec3 g_cameraAt{0, 0, 0};

TEST_F(WorldDrawing, TheReflectedPassSeesFromTheMirrorAndEveryOtherPassFromTheWorldCamera) {
  LoadRoom();
  engine::core::ModuleLinkTable links;
  links.camera.CameraPositionXEntry = [](int32_t c) { return c == 4 ? g_cameraAt.x : 0.0f; };
  links.camera.CameraPositionYEntry = [](int32_t c) { return c == 4 ? g_cameraAt.y : 0.0f; };
  links.camera.CameraPositionZEntry = [](int32_t c) { return c == 4 ? g_cameraAt.z : 0.0f; };
  engine::core::ModuleLinkTable* kept = core_->Links;
  core_->Links = &links;
  const int32_t keptCamera = bw::WorldCamera();
  bw::SetWorldCameraNumber(4);
  // The camera stands in cluster -1 (every face), the mirror in front in cluster 0 (seven faces).
  g_cameraAt = Engine(-50, 10, -10);
  EyeAt(50, 10, 10);
  struct Case {
    const char* pass;
    int32_t stencilMode, passIndex, triangles;
  } cases[] = {
      {"the reflected pass", 2, 1, 2 * 7},
      {"the mirror's first pass", 2, 0, 2 * 10},
      {"a shadow pass", 1, 1, 2 * 10},
      {"an ordinary pass", 0, 0, 2 * 10},
  };
  for (const Case& c : cases) {
    core_->StencilMode = c.stencilMode, core_->PassIndex = c.passIndex;
    EXPECT_EQ(DrawnTriangles(), c.triangles) << c.pass;
  }
  // The mirror moves behind the faces: the reflected pass follows it.
  core_->StencilMode = 2, core_->PassIndex = 1;
  EyeAt(-50, 10, 10);
  EXPECT_EQ(DrawnTriangles(), 2 * 5);
  bw::SetWorldCameraNumber(keptCamera);
  core_->Links = kept;
}

TEST_F(WorldDrawing, ABoxBehindTheViewerIsNotDrawn) {
  LoadRoom();
  EyeAt(50, 10, 10);
  platform::DeviceMatrix view;  // looking down -z: depth + 1 is -z + 1, negative for the whole room
  view.m[2][2] = -1;
  view.m[3][2] = -1000;
  device_->SetTransform(platform::TransformState::View, view);
  EXPECT_EQ(DrawnTriangles(), 0);
  device_->SetTransform(platform::TransformState::View, platform::DeviceMatrix::Identity());
  EXPECT_EQ(DrawnTriangles(), 14);
}

TEST_F(WorldDrawing, AGroupWithNothingVisibleStopsAfterItsFirstStage) {
  LoadRoom();
  struct Case {
    Vec3 eye;
    uint32_t destinationBlend;
  } cases[] = {{{50, 10, 10}, static_cast<uint32_t>(platform::Blend::One)},       // hidden: the first stage only
               {{-50, 10, -10}, static_cast<uint32_t>(platform::Blend::Zero)}};  // visible: both stages
  for (const Case& c : cases) {
    EyeAt(c.eye.x, c.eye.y, c.eye.z);
    bw::DrawWorld();
    bw::DrawFaceGroup(GroupOf("textures/hidden"));
    EXPECT_EQ(device_->GetRenderState(RenderState::DestBlend), c.destinationBlend) << c.eye.z;
  }
}

TEST_F(WorldDrawing, AnAnimatedStageShowsTheFrameOfTheClock) {
  LoadRoom();
  EyeAt(50, 10, 10);
  clock_.Set(1500);  // 1.5 s x 2 x 4 / 10 = 1.2: frame 1
  bw::DrawWorld();
  bw::DrawFaceGroup(GroupOf("textures/anim"));
  EXPECT_EQ(device_->GetTexture(0), bm::Store().textures[bm::LoadMapTexture("textures/a1")].texture.get());

  struct Frame {
    double seconds;
    float frequency;
    int32_t count, frame;
  } frames[] = {{1.5, 2, 4, 1},      {0, 2, 4, 0},   {4.9, 2, 4, 3},  {5.0, 2, 4, 0}, {1.5, 0, 4, 0},
                {1.5, -2, 4, 0},     {1.5, 2, 0, 0}, {1e9, 3e37f, 4, 0}, {1.5, std::numeric_limits<float>::infinity(), 4, 0},
                {1.5, std::numeric_limits<float>::quiet_NaN(), 4, 0}};
  for (const Frame& f : frames) {
    const int32_t frame = bw::AnimationFrame(f.seconds, f.frequency, f.count);
    EXPECT_GE(frame, 0);
    if (f.count > 0) EXPECT_LT(frame, f.count);
    if (std::isfinite(f.seconds * f.frequency) && f.frequency < 1e30f) EXPECT_EQ(frame, f.frame) << f.seconds;
  }
}

TEST_F(WorldDrawing, ScrollStepsKeepTheLoopsResultForAnySize) {
  struct Case {
    double value, reduced;
  } cases[] = {{0.5, 0.5}, {1.0, 1.0}, {2.0, 1.0}, {2.25, 0.25}, {-3.5, -3.5}, {1e30, 1.0},
               {std::numeric_limits<double>::infinity(), 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
  for (const Case& c : cases) {
    const double r = bw::ReduceScroll(c.value);
    EXPECT_NEAR(r, c.reduced, 1e-12) << c.value;
  }
}

TEST_F(WorldDrawing, ModifiersMoveTheCoordinatesAndTheFaceGetsThemBack) {
  LoadRoom();
  clock_.Set(1500);  // T2 = 1.5: scroll (0.75, 0.375)
  const int32_t shader = bm::Shaders().Find("textures/moving");
  const bm::BSPFaceRecord& f = bm::World().faces[kMoving];
  std::vector<std::array<float, 2>> before;
  for (int32_t i = 0; i < f.vertexCount; ++i)
    before.push_back({bm::World().vertices[f.firstVertex + i].texture[0], bm::World().vertices[f.firstVertex + i].texture[1]});
  bw::ApplyTexCoordEffects(kMoving, shader, 0);
  for (int32_t i = 0; i < f.vertexCount; ++i) {
    const auto& v = bm::World().vertices[f.firstVertex + i];
    EXPECT_FLOAT_EQ(v.texture[0], before[i][0] * 2 + 0.75f) << i;
    EXPECT_FLOAT_EQ(v.texture[1], before[i][1] * 3 + 0.375f) << i;
  }
  bw::RestoreTexCoords(kMoving);
  for (int32_t i = 0; i < f.vertexCount; ++i) {
    EXPECT_EQ(bm::World().vertices[f.firstVertex + i].texture[0], before[i][0]) << i;
    EXPECT_EQ(bm::World().vertices[f.firstVertex + i].texture[1], before[i][1]) << i;
  }
  // The whole draw leaves them as they were too.
  EyeAt(50, 10, 10);
  bw::DrawWorld();
  for (int32_t i = 0; i < f.vertexCount; ++i) EXPECT_EQ(bm::World().vertices[f.firstVertex + i].texture[1], before[i][1]);
}

TEST_F(WorldDrawing, EnvironmentAndRotationChangeTheCoordinates) {
  LoadRoom();
  EyeAt(50, 10, 10);
  bw::DrawWorld();  // the pass's eye: there is no camera 1 here
  const Vec3 eye = eye_;
  const auto& w = bm::World();
  const bm::BSPFaceRecord& env = w.faces[kEnv];
  bw::ApplyTexCoordEffects(kEnv, bm::Shaders().Find("textures/env"), 0);
  for (int32_t i = 0; i < env.vertexCount; ++i) {
    const bm::WorldVertex& v = w.vertices[env.firstVertex + i];
    Vec3 e{eye.x - v.position[0], eye.y - v.position[1], eye.z - v.position[2]};
    const float len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    EXPECT_NEAR(v.texture[0], v.normal[0] + e.x / len, 1e-5f) << i;
    EXPECT_NEAR(v.texture[1], v.normal[1] + e.y / len, 1e-5f) << i;
  }
  bw::RestoreTexCoords(kEnv);

  clock_.Set(1000);  // 1 s x 90 degrees: a quarter turn about (0.5, 0.5)
  const bm::BSPFaceRecord& spin = w.faces[kSpin];
  std::vector<std::array<float, 2>> before;
  for (int32_t i = 0; i < spin.vertexCount; ++i)
    before.push_back({w.vertices[spin.firstVertex + i].texture[0], w.vertices[spin.firstVertex + i].texture[1]});
  bw::ApplyTexCoordEffects(kSpin, bm::Shaders().Find("textures/spin"), 0);
  for (int32_t i = 0; i < spin.vertexCount; ++i) {
    EXPECT_NEAR(w.vertices[spin.firstVertex + i].texture[0], 1.0f - before[i][1], 1e-4f) << i;
    EXPECT_NEAR(w.vertices[spin.firstVertex + i].texture[1], before[i][0], 1e-4f) << i;
  }
  bw::RestoreTexCoords(kSpin);
  EXPECT_EQ(w.vertices[spin.firstVertex].texture[0], before[0][0]);
}

TEST_F(WorldDrawing, PatchCoordinatesAreSavedWholeAndPutBack) {
  Map m;
  m.Plane(0, 0, 1, 0);
  const int32_t t = m.Texture("textures/moving");
  // Nine control rows bending strongly: a patch tessellated into many vertices.
  std::array<std::array<float, 3>, 9> grid{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) grid[j * 3 + i] = {i * 4000.0f, j * 4000.0f, (i == 1 || j == 1) ? 6000.0f : 0.0f};
  const int32_t patch = m.Patch(t, grid);
  const std::array<int32_t, 3> lo{-9000, -9000, -9000}, hi{9000, 9000, 9000};
  m.Node(0, -1, -2, lo, hi);
  m.Leaf(-1, lo, hi, {patch});
  m.Leaf(-1, lo, hi, {});
  bm::ParseShaderScript(kShaders, std::strlen(kShaders), "", "room.shader");
  auto bytes = m.Build();
  ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  const bm::BSPFaceRecord& f = bm::World().faces[patch];
  ASSERT_GE(f.patch, 0);
  auto& vertices = bm::World().patches[f.patch].vertices;
  ASSERT_GT(vertices.size(), 9u);
  std::vector<bm::WorldVertex> before = vertices;
  clock_.Set(1500);
  bw::ApplyTexCoordEffects(patch, bm::Shaders().Find("textures/moving"), 0);
  // Patches scroll by the unreduced step: 1.5 x 0.5 and 1.5 x 0.25.
  for (size_t i = 0; i < vertices.size(); ++i) {
    EXPECT_FLOAT_EQ(vertices[i].texture[0], before[i].texture[0] * 2 + 0.75f) << i;
    EXPECT_FLOAT_EQ(vertices[i].texture[1], before[i].texture[1] * 3 + 0.375f) << i;
  }
  bw::RestoreTexCoords(patch);
  for (size_t i = 0; i < vertices.size(); ++i) {
    EXPECT_EQ(vertices[i].texture[0], before[i].texture[0]) << i;
    EXPECT_EQ(vertices[i].texture[1], before[i].texture[1]) << i;
  }
}

}  // namespace

namespace {

// A textured group whose faces take turns between two lightmaps binds each
// lightmap once and still draws every face, one draw each.
TEST(WorldDrawingOrder, ATexturedGroupBindsEachLightmapOnce) {
  auto recorder = std::make_unique<testsupport::RecordingDevice>(platform::CreateNullDevice(platform::PresentParams{}));
  recorder->recordMemoryDraws = true;
  bw::SetWorldDevice(recorder.get());
  bm::ReleaseBSPWorld();
  bm::ReleaseTextureStore();
  bm::StoredTexture floor;
  floor.name = "textures/floor";
  floor.texture = recorder->CreateTexture(2, 2, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
  bm::Store().textures.push_back(std::move(floor));
  Map m;
  m.Plane(0, 0, 1, 0);
  const int32_t t = m.Texture("textures/floor");
  constexpr int kFaces = 6;
  for (int f = 0; f < kFaces; ++f) {
    const float y = f * 100.0f;
    m.Quad(t, {{{0, y, -20}, {0, y, 20}, {0, y + 64, 20}, {0, y + 64, -20}}}, {1, 0, 0});
    // Lightmaps 0, 1, 0, 1, ...: the face's lightmap field.
    const int32_t lightmap = f % 2;
    std::memcpy(&m.lumps[bm::kFaces][static_cast<size_t>(f) * 104 + 7 * 4], &lightmap, 4);
  }
  m.lumps[bm::kLightmaps].assign(2 * 128 * 128 * 3, 90);
  const std::array<int32_t, 3> lo{-4096, -4096, -4096}, hi{4096, 4096, 4096};
  m.Node(0, -1, -2, lo, hi);
  m.Leaf(-1, lo, hi, {0, 1, 2, 3, 4, 5});
  m.Leaf(-1, lo, hi, {});
  const auto bytes = m.Build();
  ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  bm::World().loaded = true;
  ASSERT_EQ(bm::Store().lightmaps.size(), 2u);
  engine::core::CoreData* core = engine::core::GetCoreData();
  core->StencilMode = 2, core->PassIndex = 1;  // the reflected pass: its eye is the mirror position
  core->QueueValues[0] = 50 * bm::kMapToEngine, core->QueueValues[1] = 10 * bm::kMapToEngine;
  core->QueueValues[2] = 10 * bm::kMapToEngine;
  recorder->Forget();
  const int32_t before = core->FramePolygonCount;
  bw::DrawWorld();
  EXPECT_EQ(core->FramePolygonCount - before, 2 * kFaces);
  int binds[2] = {0, 0};
  for (platform::Texture* texture : recorder->textureBinds) {
    for (int l = 0; l < 2; ++l) binds[l] += texture == bm::Store().lightmaps[l].texture.get();
  }
  EXPECT_EQ(binds[0], 1);
  EXPECT_EQ(binds[1], 1);
  EXPECT_EQ(recorder->draws.size(), static_cast<size_t>(kFaces));
  core->StencilMode = 0, core->PassIndex = 0;
  for (float& v : core->QueueValues) v = 0;
  bm::ReleaseBSPWorld();
  bm::ReleaseTextureStore();
  bw::SetWorldDevice(nullptr);
}

}  // namespace
