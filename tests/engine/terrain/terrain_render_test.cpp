// Terrains drawn on the real device (SDL offscreen): the sample scenario's
// height map from above against its reference picture, a baked vertex colour
// against the brightness formula, and the ground-height query against the
// height the picture shows (white terrain under black linear fog, so that
// each pixel's grey gives its distance from the camera).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "engine/commands/terrain.h"
#include "engine/object3d/queries.h"
#include "engine/terrain/terrain.h"
#include "platform/events.h"
#include "platform/image/image_file.h"
#include "platform/services.h"
#include "tests/engine/object3d/render_fixture.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace objtest {
namespace {

namespace ter = engine::terrain;

constexpr const char* kHeightMap = "files\\Valtoria\\maps\\valtoria\\heightmap.png";
constexpr int32_t kTerrain = 50;

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFFu); }

class TerrainRender : public RenderTest {
 protected:
  void SetUp() override {
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    ter::ClearTerrains();
    ter::ReceiveCoreDataPtr(core_);
    platform::SetMessageBoxService(&boxes_);
  }
  void TearDown() override {
    ter::ClearTerrains();
    platform::SetMessageBoxService(nullptr);
    platform::ClearPushedEvents();
    RenderTest::TearDown();
  }

  // The world map's terrain: cells of 15 x 15, 1.2 per height step, patches of 16, the map's light.
  void BuildMapTerrain(int32_t base, int32_t detail, float intensity = 0.9f, float dx = -0.5f, float dy = -1.0f,
                       float dz = 0.4f) {
    SetupTerrain(kTerrain);
    SetTerrainHeightMap(kTerrain, kHeightMap);
    SetTerrainScale(kTerrain, 15, 1.2f, 15);
    SetTerrainSplit(kTerrain, 16);
    SetTerrainTiling(kTerrain, 32);
    SetTerrainLight(kTerrain, dx, dy, dz, 1.0f, 0.96f, 0.88f, intensity);
    SetTerrainTexture(kTerrain, base, detail);
    BuildTerrain(kTerrain);
    ASSERT_EQ(boxes_.count, 0) << boxes_.last_text;
  }

  // A flat 32 x 32 height map in 4 x 4 patches, centred 64 below the origin;
  // `lit`: under light (0.6, -0.8, 0) of colour (1, 0.5, 0.25) and ambient 0.1.
  void BuildFlatTerrain(bool lit) {
    platform::image::Picture flat{32, 32, std::vector<uint32_t>(32 * 32, 0xFF404040u)};
    ASSERT_TRUE(platform::fs::ReplaceWriteBytes("terrain\\flat.png",
                                                platform::image::Encode(platform::image::SaveFormat::Png, flat)));
    SetupTerrain(kTerrain);
    SetTerrainHeightMap(kTerrain, "terrain\\flat.png");
    SetTerrainSplit(kTerrain, 4);
    if (lit) SetTerrainLight(kTerrain, 0.6f, -0.8f, 0, 1.0f, 0.5f, 0.25f, 0.1f);
    BuildTerrain(kTerrain);
    ASSERT_EQ(boxes_.count, 0);
    o3::PositionObject(kTerrain, -15.5f, -64, -15.5f);
  }

  // The patches the last frame drew, by number: the first index of each
  // patch's place is what a run of it starts at.
  std::vector<size_t> DrawnPatches(const o3::ObjectRecord* terrain) {
    std::vector<size_t> drawn;
    for (const auto& d : recorder_->draws) {
      // Several patches share the one call; a lone patch is a draw of its own.
      EXPECT_EQ(d.call, recorder_->draws.size() > 1 ? 1u : 0u) << "patch drawn outside the call";
      for (size_t k = 0; k < terrain->meshes.size(); ++k) {
        const o3::BufferPlace* place = terrain->meshes[k]->bufferPlace;
        if (place && static_cast<uint32_t>(place->firstIndex) == d.start) drawn.push_back(k);
      }
    }
    std::sort(drawn.begin(), drawn.end());
    return drawn;
  }

  platform::RecordingMessageBox boxes_;
};

TEST_F(TerrainRender, SampleHeightMapFromAbove) {
  engine::image::LoadImage("files\\Valtoria\\maps\\valtoria\\base-summer.png", 1);
  engine::image::LoadImage("files\\Valtoria\\maps\\valtoria\\detail.png", 12);
  ASSERT_TRUE(engine::image::ImageExists(1));
  BuildMapTerrain(1, 12);
  cam::SetCameraRange(0, 10, 10000);
  cam::PositionCamera(0, 1912, 3600, 700);
  cam::PointCamera(0, 1912, 0, 1800);
  RenderFrame();
  testsupport::CompareWithReference(Pixels(), kWidth, kHeight, "terrain_heightmap_above", 6);
}

TEST_F(TerrainRender, FlatTerrainShowsTheBakedColour) {
  // Every normal is (0, 1, 0): brightness 0.25 x 4 x (0.8) + 0.1 = 0.9 for light (0.6, -0.8, 0).
  ASSERT_NO_FATAL_FAILURE(BuildFlatTerrain(true));
  cam::PositionCamera(0, 0, 10, -0.01f);
  cam::PointCamera(0, 0, 0, 0);
  RenderFrame();
  const float b = 0.25f * (0.8f + 0.8f + 0.8f + 0.8f) + 0.1f;
  const int want[3] = {static_cast<int>(b * 1.0f * 255.0f), static_cast<int>(b * 0.5f * 255.0f),
                       static_cast<int>(b * 0.25f * 255.0f)};
  std::vector<uint32_t> px = Pixels();
  for (auto [x, y] : {std::pair{64u, 48u}, {10u, 10u}, {120u, 90u}}) {
    uint32_t c = px[y * kWidth + x];
    EXPECT_NEAR(Channel(c, 16), want[0], 2) << x << ", " << y;
    EXPECT_NEAR(Channel(c, 8), want[1], 2) << x << ", " << y;
    EXPECT_NEAR(Channel(c, 0), want[2], 2) << x << ", " << y;
  }
}

// A terrain's patches draw alike: the device gets them in one call, one run
// a patch. A patch drawn otherwise (here in wireframe) is a draw of its own
// between two calls of the patches before and after it.
TEST_F(TerrainRender, PatchesThatDrawAlikeGoToTheDeviceInOneCall) {
  ASSERT_NO_FATAL_FAILURE(BuildFlatTerrain(false));
  cam::PositionCamera(0, 0, 200, -0.01f);  // high enough to see every patch
  cam::PointCamera(0, 0, 0, 0);
  const o3::ObjectRecord* terrain = o3::GetObjectRecord(kTerrain);
  ASSERT_NE(terrain, nullptr);
  ASSERT_EQ(terrain->meshes.size(), 16u);

  recorder_->Forget();
  RenderFrame();
  EXPECT_EQ(recorder_->runCalls, 1u);
  ASSERT_EQ(recorder_->draws.size(), 16u);
  for (const auto& d : recorder_->draws) EXPECT_EQ(d.call, 1u);

  terrain->meshes[5]->MutableRender().wireframe = 1;
  recorder_->Forget();
  RenderFrame();
  EXPECT_EQ(recorder_->runCalls, 2u);
  ASSERT_EQ(recorder_->draws.size(), 16u);
  for (size_t i = 0; i < recorder_->draws.size(); ++i)
    EXPECT_EQ(recorder_->draws[i].call, i < 5 ? 1u : i == 5 ? 0u : 2u) << "patch " << i;
}

// The one call of a terrain's patches holds exactly the patches in view: a
// patch that leaves the view drops out of the call, and comes back into it
// when the camera sees it again.
TEST_F(TerrainRender, OneCallHoldsExactlyTheVisiblePatches) {
  BuildFlatTerrain(false);
  const o3::ObjectRecord* terrain = o3::GetObjectRecord(kTerrain);
  ASSERT_NE(terrain, nullptr);
  ASSERT_EQ(terrain->meshes.size(), 16u);
  auto drawnPatches = [&] { return DrawnPatches(terrain); };
  auto visiblePatches = [&] {
    std::vector<size_t> visible;
    for (size_t k = 0; k < terrain->meshes.size(); ++k)
      if (terrain->meshes[k]->visible) visible.push_back(k);
    return visible;
  };
  struct View {
    const char* name;
    float eyeX, eyeY, eyeZ, atX, atZ;
    bool all;  // every patch in view
  };
  const View views[] = {
      {"from high above", 0, 200, -0.01f, 0, 0, true},
      {"low over the corner of four patches", 0, 4, -0.01f, 0, 0, false},
      {"low over one corner patch", -12, 4, -12.01f, -12, -12, false},
      {"from high above again", 0, 200, -0.01f, 0, 0, true},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    cam::PositionCamera(0, v.eyeX, v.eyeY, v.eyeZ);
    cam::PointCamera(0, v.atX, 0, v.atZ);  // the ground (grey 64 over the terrain's -64)
    RenderFrame();  // the device's view and projection for the culling
    UpdateTerrain();
    const std::vector<size_t> visible = visiblePatches();
    if (v.all) {
      EXPECT_EQ(visible.size(), 16u);
    } else {
      EXPECT_GT(visible.size(), 0u);
      EXPECT_LT(visible.size(), 16u);
    }
    recorder_->Forget();
    RenderFrame();
    EXPECT_EQ(recorder_->runCalls, visible.size() > 1 ? 1u : 0u);
    EXPECT_EQ(drawnPatches(), visible);

    // The game does not run the terrains' culling: every patch stays flagged
    // visible and the object drawing leaves out the patches outside the view
    // by their bounding spheres, so the call holds every patch the culling
    // above kept, and none that lies wholly out of sight.
    ter::UpdateTerrain(1);
    ASSERT_EQ(visiblePatches().size(), 16u);
    recorder_->Forget();
    RenderFrame();
    const std::vector<size_t> drawn = drawnPatches();
    EXPECT_TRUE(std::includes(drawn.begin(), drawn.end(), visible.begin(), visible.end()));
    if (v.all) {
      EXPECT_EQ(drawn.size(), 16u);
    } else {
      EXPECT_LT(drawn.size(), 16u);
    }
    EXPECT_EQ(recorder_->runCalls, drawn.size() > 1 ? 1u : 0u);
  }
}

TEST_F(TerrainRender, GroundHeightMatchesTheDrawnSurface) {
  // White everywhere (intensity 1 from above), black linear fog over the camera's distances.
  BuildMapTerrain(0, 0, 1.0f, 0, -1, 0);
  o3::PositionObject(kTerrain, -1000, -40, -1500);
  const float fogStart = 300, fogEnd = 900;
  core_->FogFlag = 1;
  recorder_->SetRenderState(platform::RenderState::FogColor, 0xFF000000u);
  recorder_->SetRenderState(platform::RenderState::FogTableMode, static_cast<uint32_t>(platform::FogMode::None));
  recorder_->SetRenderState(platform::RenderState::FogVertexMode, static_cast<uint32_t>(platform::FogMode::Linear));
  recorder_->SetRenderState(platform::RenderState::FogStart, platform::FloatBits(fogStart));
  recorder_->SetRenderState(platform::RenderState::FogEnd, platform::FloatBits(fogEnd));
  recorder_->SetRenderState(platform::RenderState::FogEnable, 1);
  cam::SetCameraRange(0, 10, 5000);
  cam::PositionCamera(0, 0, 700, -1);
  cam::PointCamera(0, 0, 0, 0);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  const platform::DeviceMatrix view = recorder_->GetTransform(platform::TransformState::View);
  const platform::DeviceMatrix vp =
      platform::Multiply(view, recorder_->GetTransform(platform::TransformState::Projection));
  auto eyeZ = [&](float x, float y, float z) {
    return x * view.m[0][2] + y * view.m[1][2] + z * view.m[2][2] + view.m[3][2];
  };
  int checked = 0;
  for (float x = -150; x <= 150; x += 50) {
    for (float z = -100; z <= 100; z += 50) {
      const float h = GetTerrainGroundHeight(kTerrain, x, z);
      // Where the point lands on the screen.
      const float cx = x * vp.m[0][0] + h * vp.m[1][0] + z * vp.m[2][0] + vp.m[3][0];
      const float cy = x * vp.m[0][1] + h * vp.m[1][1] + z * vp.m[2][1] + vp.m[3][1];
      const float cw = x * vp.m[0][3] + h * vp.m[1][3] + z * vp.m[2][3] + vp.m[3][3];
      const auto sx = static_cast<int>(std::floor((cx / cw + 1) * 0.5f * kWidth));
      const auto sy = static_cast<int>(std::floor((1 - cy / cw) * 0.5f * kHeight));
      if (sx < 1 || sy < 1 || sx >= static_cast<int>(kWidth) - 1 || sy >= static_cast<int>(kHeight) - 1) continue;
      // The distance the fog shows, and the range the query gives over the pixel's footprint (about 3 units).
      // The red channel: the light's red is 1.
      const float grey = static_cast<float>(Channel(px[static_cast<size_t>(sy) * kWidth + static_cast<size_t>(sx)], 16));
      const float drawn = fogEnd - grey / 255.0f * (fogEnd - fogStart);
      float lo = 1e9f, hi = -1e9f;
      for (float dx : {-4.0f, 0.0f, 4.0f}) {
        for (float dz : {-4.0f, 0.0f, 4.0f}) {
          const float e = eyeZ(x + dx, GetTerrainGroundHeight(kTerrain, x + dx, z + dz), z + dz);
          lo = std::min(lo, e);
          hi = std::max(hi, e);
        }
      }
      EXPECT_GE(drawn, lo - 3.0f) << x << ", " << z << " height " << h;
      EXPECT_LE(drawn, hi + 3.0f) << x << ", " << z << " height " << h;
      ++checked;
    }
  }
  EXPECT_GE(checked, 20);
}

// The patches' world matrices and culls are kept from one frame to the next
// while the terrain and the camera stay: after each change the frame draws
// the patches and the picture a frame that works them all out anew draws.
TEST_F(TerrainRender, KeptPatchMatricesFollowEachChange) {
  ASSERT_NO_FATAL_FAILURE(BuildFlatTerrain(true));
  cam::PositionCamera(0, -12, 4, -12.01f);
  cam::PointCamera(0, -12, 0, -12);  // low over one corner: some patches out of view
  struct Change {
    const char* name;
    void (*make)();
  };
  const Change changes[] = {
      {"nothing", [] {}},
      {"camera turned", [] { cam::PointCamera(0, 0, 0, 0); }},
      {"camera moved", [] { cam::PositionCamera(0, 4, 6, -14.0f); }},
      {"terrain moved", [] { o3::PositionObject(kTerrain, -8.0f, -64, -20.0f); }},
      {"terrain turned", [] { o3::YRotateObject(kTerrain, 30.0f); }},
      {"terrain scaled", [] { o3::ScaleObject(kTerrain, 150.0f, 100.0f, 60.0f); }},
      {"terrain re-shaped", [] {
         SetTerrainScale(kTerrain, 0.5f, 1.0f, 0.5f);
         BuildTerrain(kTerrain);
         o3::PositionObject(kTerrain, -15.5f, -64, -15.5f);
       }},
  };
  RenderFrame();
  std::vector<uint32_t> last = Pixels();
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    c.make();
    RenderFrame();
    const o3::ObjectRecord* terrain = o3::GetObjectRecord(kTerrain);
    ASSERT_NE(terrain, nullptr);
    const std::vector<size_t> drawn = DrawnPatches(terrain);
    const std::vector<uint32_t> kept = Pixels();
    EXPECT_GT(drawn.size(), 0u);
    if (&c != &changes[0]) {
      EXPECT_NE(kept, last) << "the change shows";
    }
    last = kept;
    ForgetKeptLimbWork();
    RenderFrame();
    EXPECT_EQ(DrawnPatches(terrain), drawn);
    EXPECT_EQ(Pixels(), kept);
  }
}

}  // namespace
}  // namespace objtest
