// Drawing the map world on the null device: the states every pass leaves,
// which faces the eye sees (counted from the triangles drawn), shader stages
// and the texture-coordinate effects.
#include "engine/world/bspworld/draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
    if (f.count > 0) { EXPECT_LT(frame, f.count); }
    if (std::isfinite(f.seconds * f.frequency) && f.frequency < 1e30f) { EXPECT_EQ(frame, f.frame) << f.seconds; }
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

// A recording device that also notes every triangle drawn from memory, with
// its three vertices as drawn and the lightmap bound at the time, and the
// size of each draw.
class TriangleRecorder : public testsupport::RecordingDevice {
 public:
  struct Triangle {
    bm::WorldVertex corners[3];
    platform::Texture* lightmap;
    // The same triangle: the same lightmap and the same corners in the same
    // turn, whichever corner comes first.
    bool operator==(const Triangle& o) const {
      if (lightmap != o.lightmap) return false;
      for (int r = 0; r < 3; ++r) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
          same = same && std::memcmp(&corners[k], &o.corners[(k + r) % 3], sizeof(bm::WorldVertex)) == 0;
        if (same) return true;
      }
      return false;
    }
  };
  struct Call {
    bool indexed;
    uint32_t vertices;  // the vertices the draw may read
    uint32_t triangles;
    uint32_t colourOp;  // stage 0's colour operation at the draw
    platform::Texture* texture0;  // stage 0's texture at the draw
    bool fromBuffers = false;     // drawn from the map's device buffers
  };
  using RecordingDevice::RecordingDevice;
  std::vector<Triangle> triangles;
  std::vector<Call> calls;

  platform::Result DrawPrimitiveUP(platform::PrimitiveType type, uint32_t count, const void* vertices,
                                   uint32_t stride) override {
    const uint32_t n = platform::VerticesFor(type, count);
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i) order[i] = i;
    Note(type, count, order, vertices, stride, false, n);
    return RecordingDevice::DrawPrimitiveUP(type, count, vertices, stride);
  }
  platform::Result DrawIndexedPrimitiveUP(platform::PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                          uint32_t count, const void* indices, platform::Format indexFormat,
                                          const void* vertices, uint32_t stride) override {
    const uint32_t n = platform::VerticesFor(type, count);
    std::vector<uint32_t> order(n);
    for (uint32_t i = 0; i < n; ++i)
      order[i] = indexFormat == platform::Format::Index32 ? static_cast<const uint32_t*>(indices)[i]
                                                          : static_cast<const uint16_t*>(indices)[i];
    Note(type, count, order, vertices, stride, true, minIndex + numVertices);
    return RecordingDevice::DrawIndexedPrimitiveUP(type, minIndex, numVertices, count, indices, indexFormat,
                                                   vertices, stride);
  }
  // Draws from the bound buffers: one call, each run's triangles in turn.
  platform::Result SetStreamSource(uint32_t index, platform::VertexBuffer* buffer, uint32_t offset,
                                   uint32_t stride) override {
    boundVertices_ = buffer, boundStride_ = stride;
    return RecordingDevice::SetStreamSource(index, buffer, offset, stride);
  }
  platform::Result SetIndices(platform::IndexBuffer* buffer) override {
    boundIndices_ = buffer;
    return RecordingDevice::SetIndices(buffer);
  }
  platform::Result DrawIndexedRuns(platform::PrimitiveType type, const platform::IndexedRun* runs,
                                   uint32_t runCount) override {
    void* vertices = nullptr;
    void* indices = nullptr;
    if (boundVertices_ && boundIndices_ && boundVertices_->Lock(0, 0, &vertices, platform::lock::kReadOnly) == platform::Result::Ok &&
        boundIndices_->Lock(0, 0, &indices, platform::lock::kReadOnly) == platform::Result::Ok) {
      const bool wide = boundIndices_->IndexFormat() == platform::Format::Index32;
      uint32_t count = 0;
      std::vector<uint32_t> order;
      for (uint32_t r = 0; r < runCount; ++r) {
        count += runs[r].count;
        for (uint32_t i = 0; i < runs[r].count * 3; ++i) {
          const uint32_t at = runs[r].startIndex + i;
          const uint32_t index = wide ? static_cast<const uint32_t*>(indices)[at] : static_cast<const uint16_t*>(indices)[at];
          order.push_back(static_cast<uint32_t>(static_cast<int64_t>(index) + runs[r].baseVertex));
        }
      }
      Note(type, count, order, vertices, boundStride_, true, runCount ? runs[0].minIndex + runs[0].numVertices : 0);
      calls.back().fromBuffers = true;
      boundIndices_->Unlock();
      boundVertices_->Unlock();
    }
    return RecordingDevice::DrawIndexedRuns(type, runs, runCount);
  }

 private:
  platform::VertexBuffer* boundVertices_ = nullptr;
  platform::IndexBuffer* boundIndices_ = nullptr;
  uint32_t boundStride_ = 0;
  void Note(platform::PrimitiveType type, uint32_t count, const std::vector<uint32_t>& order, const void* vertices,
            uint32_t stride, bool indexed, uint32_t readable) {
    calls.push_back(
        {indexed, readable, count, GetTextureStageState(0, platform::TextureStageState::ColorOp), GetTexture(0)});
    auto vertex = [&](uint32_t i) {
      bm::WorldVertex v;
      std::memcpy(&v, static_cast<const uint8_t*>(vertices) + size_t{order[i]} * stride, sizeof v);
      return v;
    };
    for (uint32_t t = 0; t < count; ++t) {
      Triangle tri{};
      tri.lightmap = GetTexture(1);
      uint32_t a = 3 * t, b = 3 * t + 1, c = 3 * t + 2;
      if (type == platform::PrimitiveType::TriangleFan) a = 0, b = t + 1, c = t + 2;
      if (type == platform::PrimitiveType::TriangleStrip) a = t, b = t % 2 ? t + 2 : t + 1, c = t % 2 ? t + 1 : t + 2;
      tri.corners[0] = vertex(a), tri.corners[1] = vertex(b), tri.corners[2] = vertex(c);
      triangles.push_back(tri);
    }
  }
};

// The triangles of one face as it stands in the vertex table: a polygon without
// an index list as the fan of its vertices, a polygon or a mesh with one, and a
// patch, as its list.
void AddFaceTriangles(const bm::BSPFaceRecord& f, platform::Texture* lightmap,
                      std::vector<TriangleRecorder::Triangle>& out) {
  const bm::BSPWorld& w = bm::World();
  if (f.type == bm::kPolygon && f.indexCount == 0) {
    for (int32_t i = 1; i + 1 < f.vertexCount; ++i)
      out.push_back(
          {{w.vertices[f.firstVertex], w.vertices[f.firstVertex + i], w.vertices[f.firstVertex + i + 1]}, lightmap});
  } else if (f.type == bm::kPolygon || f.type == bm::kMesh) {
    auto corner = [&](int32_t k) { return w.vertices[f.firstVertex + w.indices[f.firstIndex + k]]; };
    for (int32_t k = 0; k + 2 < f.indexCount; k += 3) out.push_back({{corner(k), corner(k + 1), corner(k + 2)}, lightmap});
  } else if (f.type == bm::kPatch) {
    const bm::PatchMesh& mesh = w.patches[f.patch];
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
      out.push_back(
          {{mesh.vertices[mesh.indices[i]], mesh.vertices[mesh.indices[i + 1]], mesh.vertices[mesh.indices[i + 2]]},
           lightmap});
  }
}

// What drawing the faces of the map's textured groups one by one gives: each
// group from the last to the first, its faces lightmap by lightmap in the
// group's order.
std::vector<TriangleRecorder::Triangle> FacesOneByOne() {
  const bm::BSPWorld& w = bm::World();
  std::vector<TriangleRecorder::Triangle> out;
  for (size_t g = w.groups.size(); g-- > 0;) {
    std::vector<int32_t> faces = w.groups[g].faces;
    std::stable_sort(faces.begin(), faces.end(),
                     [&](int32_t a, int32_t b) { return w.faces[a].lightmap < w.faces[b].lightmap; });
    for (int32_t face : faces) {
      const bm::BSPFaceRecord& f = w.faces[face];
      AddFaceTriangles(f, bm::Store().lightmaps[f.lightmap].texture.get(), out);
    }
  }
  return out;
}

// The world on a triangle recorder over the null device, with one texture in the store.
class MergedDraws : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = std::make_unique<TriangleRecorder>(platform::CreateNullDevice(platform::PresentParams{}));
    recorder_->recordMemoryDraws = true;
    bw::SetWorldDevice(recorder_.get());
    bm::ReleaseBSPWorld();
    bm::ReleaseTextureStore();
    bm::StoredTexture floor;
    floor.name = "textures/floor";
    floor.texture = recorder_->CreateTexture(2, 2, 1, 0, platform::Format::A8R8G8B8, platform::Pool::Managed);
    bm::Store().textures.push_back(std::move(floor));
    core_ = engine::core::GetCoreData();
    // The reflected pass: its eye is the mirror position, above the node's plane
    // in a leaf of cluster -1, which sees every face.
    core_->StencilMode = 2, core_->PassIndex = 1;
    core_->QueueValues[0] = 50 * bm::kMapToEngine, core_->QueueValues[1] = 10 * bm::kMapToEngine;
    core_->QueueValues[2] = 10 * bm::kMapToEngine;
  }
  void TearDown() override {
    core_->StencilMode = 0, core_->PassIndex = 0;
    for (float& v : core_->QueueValues) v = 0;
    bm::ReleaseBSPWorld();
    bm::ReleaseTextureStore();
    bw::SetWorldDevice(nullptr);
  }
  // Quads on the plane x = 0 facing +x, one above the other, each with the lightmap
  // `lightmapOf(face)`; a leaf of cluster -1 holds them all.
  template <typename LightmapOf>
  static Map Quads(int32_t count, int32_t lightmaps, LightmapOf lightmapOf) {
    Map m;
    m.Plane(0, 0, 1, 0);
    const int32_t t = m.Texture("textures/floor");
    for (int32_t f = 0; f < count; ++f) {
      const float y = static_cast<float>(f) * 100.0f;
      m.Quad(t, {{{0, y, -20}, {0, y, 20}, {0, y + 64, 20}, {0, y + 64, -20}}}, {1, 0, 0});
      const int32_t lightmap = lightmapOf(f);
      std::memcpy(&m.lumps[bm::kFaces][static_cast<size_t>(f) * 104 + 7 * 4], &lightmap, 4);
    }
    m.lumps[bm::kLightmaps].assign(static_cast<size_t>(lightmaps) * 128 * 128 * 3, 90);
    return m;
  }
  static void Close(Map& m, const std::vector<int32_t>& faces) {
    const std::array<int32_t, 3> lo{-4096, -4096, -4096}, hi{4096, 4096, 4096};
    m.Node(0, -1, -2, lo, hi);
    m.Leaf(-1, lo, hi, faces);
    m.Leaf(-1, lo, hi, {});
  }
  int32_t Draw() {
    recorder_->Forget();
    recorder_->triangles.clear();
    recorder_->calls.clear();
    const int32_t before = core_->FramePolygonCount;
    bw::DrawWorld();
    return core_->FramePolygonCount - before;
  }
  std::unique_ptr<TriangleRecorder> recorder_;
  engine::core::CoreData* core_ = nullptr;
};

// A textured group whose faces take turns between two lightmaps binds each
// lightmap once and draws each lightmap's polygons and patches in one draw:
// the same triangles, in the same order, as the faces drawn one by one.
TEST_F(MergedDraws, ATexturedGroupDrawsEachLightmapOnceWithTheFacesTriangles) {
  constexpr int kQuads = 6;
  Map m = Quads(kQuads, 2, [](int32_t f) { return f % 2; });  // lightmaps 0, 1, 0, 1, ...
  // A curved patch between the quads, lit by lightmap 1.
  const int32_t patch = m.Patch(0, {{{0, 700, -20}, {20, 732, -20}, {0, 764, -20},
                                     {0, 700, 0}, {20, 732, 0}, {0, 764, 0},
                                     {0, 700, 20}, {20, 732, 20}, {0, 764, 20}}});
  const int32_t one = 1;
  std::memcpy(&m.lumps[bm::kFaces][static_cast<size_t>(patch) * 104 + 7 * 4], &one, 4);
  Close(m, {0, 1, 2, 3, 4, 5, patch});
  const auto bytes = m.Build();
  ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  bm::World().loaded = true;
  ASSERT_EQ(bm::Store().lightmaps.size(), 2u);
  ASSERT_EQ(bm::World().groups.size(), 1u);
  ASSERT_EQ(bm::World().faces[patch].type, bm::kPatch);
  const size_t patchTriangles = bm::World().patches[bm::World().faces[patch].patch].indices.size() / 3;
  ASSERT_GT(patchTriangles, 0u);

  EXPECT_EQ(Draw(), static_cast<int32_t>(2 * kQuads + patchTriangles));
  int binds[2] = {0, 0};
  for (platform::Texture* texture : recorder_->textureBinds) {
    for (int l = 0; l < 2; ++l) binds[l] += texture == bm::Store().lightmaps[l].texture.get();
  }
  EXPECT_EQ(binds[0], 1);
  EXPECT_EQ(binds[1], 1);
  // One indexed draw per lightmap from the map's buffers: three quads; three quads and the patch.
  ASSERT_EQ(recorder_->calls.size(), 2u);
  EXPECT_TRUE(recorder_->calls[0].indexed);
  EXPECT_TRUE(recorder_->calls[0].fromBuffers && recorder_->calls[1].fromBuffers);
  EXPECT_EQ(recorder_->calls[0].triangles, 6u);
  EXPECT_EQ(recorder_->calls[1].triangles, 6u + patchTriangles);
  const auto expected = FacesOneByOne();
  ASSERT_EQ(expected.size(), 2 * kQuads + patchTriangles);
  ASSERT_EQ(recorder_->triangles.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(recorder_->triangles[i] == expected[i]) << "triangle " << i;
  EXPECT_EQ(recorder_->triangles.front().lightmap, bm::Store().lightmaps[0].texture.get());
  EXPECT_EQ(recorder_->triangles.back().lightmap, bm::Store().lightmaps[1].texture.get());
}

// A mesh, drawn with its vertex colours, ends the batch before it: the polygons
// before it, the mesh and the polygons after it are three draws in the faces' order.
TEST_F(MergedDraws, AMeshAmongTheFacesIsDrawnInItsPlaceWithVertexColours) {
  Map m = Quads(2, 1, [](int32_t) { return 0; });
  const int32_t texture = 0;
  // A square mesh of two triangles at y = 300..364.
  const int32_t first = m.Vertex(0, 300, -20, 1, 0, 0);
  m.Vertex(0, 300, 20, 1, 0, 0), m.Vertex(0, 364, 20, 1, 0, 0), m.Vertex(0, 364, -20, 1, 0, 0);
  const int32_t firstIndex = static_cast<int32_t>(m.lumps[bm::kMeshVertices].size() / 4);
  for (int32_t index : {0, 1, 2, 0, 2, 3}) bspworld_test::Put32(m.lumps[bm::kMeshVertices], index);
  int32_t raw[26] = {};
  raw[0] = texture, raw[1] = -1, raw[2] = bm::kMesh, raw[3] = first, raw[4] = 4, raw[5] = firstIndex, raw[6] = 6;
  raw[7] = 0, raw[21] = 0x3f800000;  // lightmap 0, normal (1, 0, 0)
  bspworld_test::Put(m.lumps[bm::kFaces], raw, sizeof raw);
  const int32_t mesh = m.faceCount++;
  const int32_t after = m.Quad(texture, {{{0, 400, -20}, {0, 400, 20}, {0, 464, 20}, {0, 464, -20}}}, {1, 0, 0});
  std::memcpy(&m.lumps[bm::kFaces][static_cast<size_t>(after) * 104 + 7 * 4], &raw[7], 4);
  Close(m, {0, 1, mesh, after});
  const auto bytes = m.Build();
  ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  bm::World().loaded = true;
  ASSERT_EQ(bm::World().groups.size(), 1u);
  ASSERT_EQ(bm::World().faces[mesh].type, bm::kMesh);

  EXPECT_EQ(Draw(), 8);
  ASSERT_EQ(recorder_->calls.size(), 3u);
  const uint32_t select = static_cast<uint32_t>(platform::TextureOp::SelectArg1);
  const uint32_t modulate = static_cast<uint32_t>(platform::TextureOp::Modulate);
  EXPECT_EQ(recorder_->calls[0].triangles, 4u);
  EXPECT_EQ(recorder_->calls[0].colourOp, select);
  EXPECT_EQ(recorder_->calls[1].triangles, 2u);
  EXPECT_EQ(recorder_->calls[1].colourOp, modulate);
  EXPECT_EQ(recorder_->calls[2].triangles, 2u);
  EXPECT_EQ(recorder_->calls[2].colourOp, select);
  const auto expected = FacesOneByOne();
  ASSERT_EQ(recorder_->triangles.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(recorder_->triangles[i] == expected[i]) << "triangle " << i;
}

// A lightmap's faces go to one draw from the map's buffers, whose indices are
// 32 bits. A device whose indices stop at 16 bits draws them from memory:
// 16-bit indices reach 65,535 vertices, so the faces beyond that go to further
// draws, each face whole in one of them. Nothing is lost or repeated.
TEST_F(MergedDraws, FacesPastTheSixteenBitLimitSplitIntoFullDrawsOnlyFromMemory) {
  constexpr int32_t kQuads = 16400;  // 65,600 vertices
  Map m = Quads(kQuads, 1, [](int32_t) { return 0; });
  std::vector<int32_t> all(kQuads);
  for (int32_t f = 0; f < kQuads; ++f) all[static_cast<size_t>(f)] = f;
  Close(m, all);
  const auto bytes = m.Build();
  ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  bm::World().loaded = true;
  const auto expected = FacesOneByOne();
  auto same = [&] {
    if (recorder_->triangles.size() != expected.size()) return false;
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); ++i) differing += !(recorder_->triangles[i] == expected[i]);
    return differing == 0;
  };

  EXPECT_EQ(Draw(), 2 * kQuads);
  ASSERT_EQ(recorder_->calls.size(), 1u);
  EXPECT_TRUE(recorder_->calls[0].fromBuffers);
  EXPECT_EQ(recorder_->calls[0].triangles, 2u * kQuads);
  EXPECT_TRUE(same());

  platform::Caps caps = recorder_->GetCaps();
  caps.maxVertexIndex = 0xFFFF;
  recorder_->SetCaps(caps);
  bw::SetWorldDevice(recorder_.get());  // as a new device
  EXPECT_EQ(Draw(), 2 * kQuads);
  // 16,383 quads fill 65,532 vertices; the 17 left take a second draw.
  ASSERT_EQ(recorder_->calls.size(), 2u);
  EXPECT_FALSE(recorder_->calls[0].fromBuffers);
  EXPECT_EQ(recorder_->calls[0].vertices, 65532u);
  EXPECT_EQ(recorder_->calls[0].triangles, 2u * 16383u);
  EXPECT_EQ(recorder_->calls[1].vertices, 68u);
  EXPECT_EQ(recorder_->calls[1].triangles, 34u);
  EXPECT_TRUE(same());
}

// A polygon as the compilers write it: its vertices in strip order, (y, z) =
// (-1024, 128), (-1024, 0), (-928, 128), (-928, 0) on the plane x = 0, and its
// surface as the index triangles (0, 1, 2), (2, 1, 3). Its face index.
int32_t StripPolygon(Map& m, int32_t texture, int32_t lightmap) {
  const int32_t first = m.Vertex(0, -1024, 128, 1, 0, 0);
  m.Vertex(0, -1024, 0, 1, 0, 0), m.Vertex(0, -928, 128, 1, 0, 0), m.Vertex(0, -928, 0, 1, 0, 0);
  const int32_t firstIndex = static_cast<int32_t>(m.lumps[bm::kMeshVertices].size() / 4);
  for (int32_t index : {0, 1, 2, 2, 1, 3}) bspworld_test::Put32(m.lumps[bm::kMeshVertices], index);
  int32_t raw[26] = {};
  raw[0] = texture, raw[1] = -1, raw[2] = bm::kPolygon, raw[3] = first, raw[4] = 4, raw[5] = firstIndex, raw[6] = 6;
  raw[7] = lightmap, raw[21] = 0x3f800000;  // normal (1, 0, 0)
  bspworld_test::Put(m.lumps[bm::kFaces], raw, sizeof raw);
  return m.faceCount++;
}

// The polygon's triangles are its index triangles, in a textured group and in a
// shader group: together they cover its rectangle once (a fan over the strip
// order would leave a quarter open and cover another twice).
TEST_F(MergedDraws, APolygonIsDrawnAsItsOwnIndexTriangles) {
  for (bool shader : {false, true}) {
    bm::ReleaseBSPWorld();
    bm::Shaders().Clear();
    if (shader) {
      const std::string script = "textures/floor\n{\n{\nmap $lightmap\n}\n}\n";
      bm::ParseShaderScript(script.data(), script.size(), "", "floor.shader");
    }
    Map m = Quads(1, 1, [](int32_t) { return 0; });  // face 0: a quad written in fan order, without a list
    const int32_t strip = StripPolygon(m, 0, 0);
    Close(m, {0, strip});
    const auto bytes = m.Build();
    ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
    bm::World().loaded = true;
    ASSERT_EQ(bm::World().faces[strip].indexCount, 6);

    EXPECT_EQ(Draw(), 4) << shader;
    ASSERT_EQ(recorder_->triangles.size(), 4u);
    // Engine corners: (x, z, y) of the map x 0.029.
    auto at = [](float y, float z) { return Vec3{0, z * bm::kMapToEngine, y * bm::kMapToEngine}; };
    const Vec3 expected[2][3] = {{at(-1024, 128), at(-1024, 0), at(-928, 128)},
                                 {at(-928, 128), at(-1024, 0), at(-928, 0)}};
    float area = 0;
    for (int t = 0; t < 2; ++t) {
      const auto& tri = recorder_->triangles[2 + t].corners;
      for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(tri[k].position[0], expected[t][k].x) << shader << " triangle " << t << " corner " << k;
        EXPECT_FLOAT_EQ(tri[k].position[1], expected[t][k].y) << shader << " triangle " << t << " corner " << k;
        EXPECT_FLOAT_EQ(tri[k].position[2], expected[t][k].z) << shader << " triangle " << t << " corner " << k;
      }
      const float u[2] = {tri[1].position[1] - tri[0].position[1], tri[1].position[2] - tri[0].position[2]};
      const float v[2] = {tri[2].position[1] - tri[0].position[1], tri[2].position[2] - tri[0].position[2]};
      area += std::fabs(u[0] * v[1] - u[1] * v[0]) / 2;
    }
    EXPECT_NEAR(area, 96 * 128 * bm::kMapToEngine * bm::kMapToEngine, 1e-3f) << shader;
    const auto oneByOne = FacesOneByOne();
    ASSERT_EQ(oneByOne.size(), 4u);
    if (!shader) {
      for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(recorder_->triangles[i] == oneByOne[i]) << "triangle " << i;
    }
  }
  bm::Shaders().Clear();
}

// A shader group's stages each draw their faces in merged draws: a stage
// without a lightmap in one from memory (its texture-coordinate effects in the
// drawn vertices, the vertex table as it was afterwards); the others from the
// map's buffers: a "$lightmap" stage whose
// blend does not depend on the order in one draw per lightmap; an alpha-blended
// "$lightmap" stage in the group's order, one draw per run of faces that share
// a lightmap. The triangles are those of the faces drawn one by one.
TEST_F(MergedDraws, AShadersStagesDrawTheirFacesInMergedDraws) {
  platform::FakeClock clock(1500);
  platform::SetClock(&clock);
  bm::Shaders().Clear();
  const std::string script =
      "textures/floor\n{\n"
      "{\nmap textures/floor\ntcmod scroll 0.5 0.25\n}\n"
      "{\nmap $lightmap\nblendfunc filter\n}\n"
      "{\nmap $lightmap\nblendfunc blend\n}\n}\n";
  bm::ParseShaderScript(script.data(), script.size(), "", "floor.shader");
  constexpr int kQuads = 6;
  Map m = Quads(kQuads, 2, [](int32_t f) { return f % 2; });  // lightmaps 0, 1, 0, 1, ...
  const int32_t strip = StripPolygon(m, 0, 1);              // lightmap 1, after face 5's
  Close(m, {0, 1, 2, 3, 4, 5, strip});
  const auto bytes = m.Build();
  ASSERT_EQ(bm::ParseBSPWorld(bytes), 1);
  bm::World().loaded = true;
  ASSERT_EQ(bm::World().groups.size(), 1u);
  ASSERT_LE(bm::World().groups[0].key, -2);
  const int32_t shader = bm::Shaders().Find("textures/floor");
  const std::vector<bm::WorldVertex> before = bm::World().vertices;

  // The faces one by one, stage by stage.
  std::vector<TriangleRecorder::Triangle> expected;
  const std::vector<int32_t> groupOrder = {0, 1, 2, 3, 4, 5, strip};
  for (int32_t face : groupOrder) {
    bw::ApplyTexCoordEffects(face, shader, 0);
    AddFaceTriangles(bm::World().faces[face], nullptr, expected);
    bw::RestoreTexCoords(face);
  }
  const std::vector<int32_t> byLightmap = {0, 2, 4, 1, 3, 5, strip};
  for (int32_t face : byLightmap) AddFaceTriangles(bm::World().faces[face], nullptr, expected);
  for (int32_t face : groupOrder) AddFaceTriangles(bm::World().faces[face], nullptr, expected);
  ASSERT_EQ(expected.size(), 3u * 2 * (kQuads + 1));
  EXPECT_NE(expected[0].corners[0].texture[0], before[0].texture[0]) << "the scroll moves the first stage";

  EXPECT_EQ(Draw(), 3 * 2 * (kQuads + 1));
  ASSERT_EQ(recorder_->triangles.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(recorder_->triangles[i] == expected[i]) << "triangle " << i;
  // Draws: one for the first stage; one per lightmap; one per run: 0 | 1 | 0 | 1 | 0 | 1 and the strip polygon.
  platform::Texture* lightmap[2] = {bm::Store().lightmaps[0].texture.get(), bm::Store().lightmaps[1].texture.get()};
  ASSERT_EQ(recorder_->calls.size(), 1u + 2u + 6u);
  EXPECT_EQ(recorder_->calls[0].triangles, 2u * (kQuads + 1));
  // The scrolled stage from memory, the others from the map's buffers.
  EXPECT_FALSE(recorder_->calls[0].fromBuffers);
  for (size_t c = 1; c < recorder_->calls.size(); ++c) EXPECT_TRUE(recorder_->calls[c].fromBuffers) << c;
  EXPECT_EQ(recorder_->calls[1].texture0, lightmap[0]);
  EXPECT_EQ(recorder_->calls[1].triangles, 6u);
  EXPECT_EQ(recorder_->calls[2].texture0, lightmap[1]);
  EXPECT_EQ(recorder_->calls[2].triangles, 8u);
  for (int run = 0; run < 6; ++run) {
    EXPECT_EQ(recorder_->calls[3 + run].texture0, lightmap[run % 2]) << run;
    EXPECT_EQ(recorder_->calls[3 + run].triangles, run == 5 ? 4u : 2u) << run;
  }
  // The vertex table holds the map's coordinates again.
  ASSERT_EQ(bm::World().vertices.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(std::memcmp(&bm::World().vertices[i], &before[i], sizeof before[i]), 0) << "vertex " << i;
  bm::Shaders().Clear();
  platform::SetClock(nullptr);
}

}  // namespace
