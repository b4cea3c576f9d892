// The grid terrain's draw passes: the device states each grid sets (null
// device, recorded), and what they draw (real device, pixels read back).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "platform/image/image_file.h"
#include "platform/skipped_frames.h"
#include "tests/engine/gridterrain/fixture.h"
#include "tests/support/reference_picture.h"
#include "tests/support/test_helpers.h"

namespace gridtest {
namespace {

using platform::RenderState;

// Indices into GridDevice::kWatched.
enum Watched { kFill, kCull, kZ, kFogOn, kFogColour, kAmbient, kBlendOn, kSrc, kDest, kAlphaTest, kAlphaFunc, kZWrite, kLight };

// Both colours differ from anything a grid is expected to write: the passes replace fog with 0 and
// ambient with 0xFFFFFFFF, so a recorded state tells at once whether the scene's value or a grid's
// own was in force.
constexpr uint32_t kSceneFog = 0xFF112233u, kSceneAmbient = 0xFF445566u;
constexpr uint32_t kUntouched = 7;  // a value no grid writes, to see what a grid leaves alone

class Passes : public GridTest {
 protected:
  // The null device draws nothing, so these tests judge the draws recorded in device_->indexed,
  // each with the states that held at that moment.
  void SetUp() override { StartNull(); }

  // Call this just before RenderFrame. Zero for both blend factors is a marker: no blend mode in
  // the table below selects it, so reading Zero at a draw means that the grid left the factors
  // alone.
  void SceneStates() {
    device_->SetRenderState(RenderState::FogColor, kSceneFog);
    device_->SetRenderState(RenderState::Ambient, kSceneAmbient);
    device_->SetRenderState(RenderState::FogEnable, kUntouched);
    device_->SetRenderState(RenderState::SrcBlend, platform::Blend::Zero);
    device_->SetRenderState(RenderState::DestBlend, platform::Blend::Zero);
  }

  // The grids drawn, by number, in the order of the draws.
  std::vector<int32_t> DrawnGrids() {
    std::vector<int32_t> out;
    // A draw is matched to its grid by the vertex buffer it streams from. A grid drawn in two
    // passes therefore appears twice, a chunked grid would appear once per chunk, and a draw whose
    // grid no longer exists is left out.
    for (const GridDevice::Indexed& d : device_->indexed) {
      // Grid numbers 1 to 9 are searched, so a test that uses this helper must stay within them.
      for (int32_t n = 1; n < 10; ++n) {
        if (Record(n) && Record(n)->vertexBuffer.get() == d.stream) out.push_back(n);
      }
    }
    return out;
  }
};

// Each row changes one fresh grid, draws one frame and compares the whole list of recorded states,
// so a state that changes by accident fails too.
TEST_F(Passes, EachGridSetsTheStatesOfItsFlags) {
  struct Case {
    const char* what;
    int32_t engineFog;
    std::function<void()> settings;
    std::vector<uint32_t> states;  // in the order of Watched
  };
  // The recorder keeps raw device values, so these are the Direct3D 9 numbers for fill mode, cull
  // mode, compare function and, on the next line, blend factor.
  const uint32_t kSolid = 3, kWire = 2, kNone = 1, kCcw = 3, kAlways = 8, kGreater = 5;
  const uint32_t kZero = 1, kOne = 2, kSrcColour = 3, kInvSrcColour = 4, kSrcAlpha = 5, kInvSrcAlpha = 6,
                 kDestColour = 9;
  // Read a row against "as made". With engine fog off, FogEnable stays at kUntouched; with it on,
  // the grid's fog flag is written as 1 or 0. Black fog needs three things together: engine fog
  // on, the grid's fog on and blending on. Without any one of them the scene's fog colour stays.
  const Case cases[] = {
      {"as made", 0, [] {},
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 0, kZero, kZero, 0, kAlways, 1, 1}},
      {"wireframe, transparent, no cull, unlit, no ambient", 0, [] { gt::SetMatrixRenderStates(1, 1, 1, 0, 1, 0, 1, 0); },
       {kWire, kNone, 1, kUntouched, kSceneFog, 0xFFFFFFFFu, 1, kSrcAlpha, kInvSrcAlpha, 1, kGreater, 1, 0}},
      {"blend mode 0", 0, [] { gt::SetMatrixBlendMode(1, 0); },
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 1, kOne, kInvSrcColour, 0, kAlways, 1, 1}},
      {"blend mode 1", 0, [] { gt::SetMatrixBlendMode(1, 1); },
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 1, kDestColour, kSrcColour, 0, kAlways, 1, 1}},
      {"blend mode 2", 0, [] { gt::SetMatrixBlendMode(1, 2); },
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 1, kSrcColour, kOne, 0, kAlways, 1, 1}},
      {"blend mode 3", 0, [] { gt::SetMatrixBlendMode(1, 3); },
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 1, kSrcAlpha, kSrcAlpha, 0, kAlways, 1, 1}},
      {"blend mode 4", 0, [] { gt::SetMatrixBlendMode(1, 4); },
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 1, kSrcColour, kDestColour, 0, kAlways, 1, 1}},
      {"blend mode 7 keeps the factors it finds", 0, [] { gt::SetMatrixBlendMode(1, 7); },
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 1, kZero, kZero, 0, kAlways, 1, 1}},
      {"blend mode 7 keeps the alpha row's factors", 0,
       [] { gt::SetMatrixRenderStates(1, 0, 1, 1, 2, 1, 1, 1); gt::SetMatrixBlendMode(1, 7); },
       {kSolid, kCcw, 1, kUntouched, kSceneFog, kSceneAmbient, 1, kSrcAlpha, kInvSrcAlpha, 1, kGreater, 1, 1}},
      {"engine fog on, grid fog on", 1, [] {},
       {kSolid, kCcw, 1, 1, kSceneFog, kSceneAmbient, 0, kZero, kZero, 0, kAlways, 1, 1}},
      {"engine fog on, grid fog off", 1, [] { gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 1, 0, 1); },
       {kSolid, kCcw, 1, 0, kSceneFog, kSceneAmbient, 0, kZero, kZero, 0, kAlways, 1, 1}},
      {"engine fog on, blended with fog: black fog", 1, [] { gt::SetMatrixBlendMode(1, 2); },
       {kSolid, kCcw, 1, 1, 0, kSceneAmbient, 1, kSrcColour, kOne, 0, kAlways, 1, 1}},
      {"engine fog on, blended without fog", 1,
       [] { gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 1, 0, 1); gt::SetMatrixBlendMode(1, 2); },
       {kSolid, kCcw, 1, 0, kSceneFog, kSceneAmbient, 1, kSrcColour, kOne, 0, kAlways, 1, 1}},
  };
  for (const Case& c : cases) {
    // Making the grid anew puts its flags back to their defaults, so no row inherits the settings
    // of the row before it.
    if (gt::MatrixExists(1)) gt::DeleteMatrix(1);
    gt::MakeMatrix(1, 10, 10, 2, 2);
    c.settings();
    core_->FogFlag = c.engineFog;
    // The scene states are set again for each row because the draw of an earlier row may have
    // changed the fog switch and the blend factors.
    SceneStates();
    RenderFrame();
    // This must be an ASSERT: the next line reads element 0, which does not exist if nothing was
    // drawn.
    ASSERT_EQ(device_->indexed.size(), 1u) << c.what;
    EXPECT_EQ(device_->indexed[0].states, c.states) << c.what;
  }
}

TEST_F(Passes, SamplerTextureAndWorldOfTheGrid) {
  MakeCellImage(4, 1, 1, 4, {0xFFFF0000u});
  gt::MakeMatrix(1, 10, 10, 2, 2);
  gt::SetMatrixTexture(1, 4, 1, 1);
  gt::SetMatrixTextureMode(1, 2, 0);
  // The fifth argument is the filter: 1 here is expected to reach the device as point filtering.
  // The other arguments keep the grid solid, culled, lit, fogged and with the scene's ambient.
  gt::SetMatrixRenderStates(1, 0, 0, 1, 1, 1, 1, 1);
  gt::PositionMatrix(1, 3, 4, 5);
  RenderFrame();
  ASSERT_EQ(device_->indexed.size(), 1u);
  const GridDevice::Indexed& d = device_->indexed[0];
  EXPECT_EQ(d.address, 3u);    // clamp
  EXPECT_EQ(d.magFilter, 1u);  // point
  EXPECT_EQ(d.mipFilter, 0u);
  EXPECT_EQ(d.texture, engine::image::GetImageTexture(4));
  // The comparison is bitwise, so the draw has to hand over the grid's stored matrix unchanged;
  // one computed again with slightly different rounding would fail.
  EXPECT_EQ(std::memcmp(d.world.m, Record(1)->world.m, sizeof d.world.m), 0);
  // The translation sits in the fourth row of the matrix, so the x of 3 given to PositionMatrix is
  // found at m[3][0].
  EXPECT_EQ(d.world.m[3][0], 3.0f);
  // Wireframe draws without the texture; a deleted image draws untextured.
  gt::SetMatrixWireframeOn(1);
  RenderFrame();
  EXPECT_EQ(device_->indexed.at(0).texture, nullptr);
  gt::SetMatrixWireframeOff(1);
  // The grid still names image 4 after this. It must go on being drawn, only with no texture
  // bound; at(0) throws if the draw itself has gone.
  engine::image::DeleteImage(4);
  RenderFrame();
  EXPECT_EQ(device_->indexed.at(0).texture, nullptr);
}

TEST_F(Passes, GridsGoToTheirPassInAscendingNumbers) {
  // The grids are made in the order 3, 1, 2, so a result in ascending order cannot come from the
  // order of creation. Their different sizes give each a triangle count of its own.
  gt::MakeMatrix(3, 10, 10, 1, 1);
  gt::MakeMatrix(1, 10, 10, 2, 2);
  gt::MakeMatrix(2, 10, 10, 3, 3);
  struct Case {
    const char* what;
    std::function<void()> settings;
    std::vector<int32_t> order;
  };
  // The settings pile up, since the grids are not made again between rows. In the last row grid 3
  // is still late from the row before: grid 2 is alone in the first pass, then the late pass draws
  // 1 and 3, which gives 2, 1, 3.
  const Case cases[] = {
      {"all in the first pass", [] {}, {1, 2, 3}},
      {"a blended grid goes last", [] { gt::SetMatrixBlendMode(1, 2); }, {2, 3, 1}},
      {"priority moves it back", [] { gt::SetMatrixPriority(1, 0); }, {1, 2, 3}},
      {"two late grids by number", [] { gt::SetMatrixPriority(3, 1); gt::SetMatrixPriority(2, 1); }, {1, 2, 3}},
      {"first and late swapped", [] { gt::SetMatrixPriority(2, 0); gt::SetMatrixPriority(1, 1); }, {2, 1, 3}},
  };
  for (const Case& c : cases) {
    c.settings();
    RenderFrame();
    EXPECT_EQ(DrawnGrids(), c.order) << c.what;
    // Triangles of all three: 2 + 8 + 18.
    EXPECT_EQ(core_->FramePolygonCount, 28) << c.what;
  }
}

// The two ordinary passes draw grid 1 and then the blended grid 2. The mirrored pass adds grid 1
// once more, with the cull mode turned round because a mirror reverses the winding of triangles.
// Three draws of two triangles each give the count of 6.
TEST_F(Passes, MirroredPassCullsClockwiseAndSkipsTheLatePass) {
  gt::MakeMatrix(1, 10, 10, 1, 1);
  gt::MakeMatrix(2, 10, 10, 1, 1);
  gt::SetMatrixBlendMode(2, 0);
  core_->StencilMode = 2;
  core_->PassCount = 2;
  RenderFrame();
  EXPECT_EQ(DrawnGrids(), (std::vector<int32_t>{1, 2, 1}));
  std::vector<uint32_t> culls;
  for (const GridDevice::Indexed& d : device_->indexed) culls.push_back(d.states[kCull]);
  EXPECT_EQ(culls, (std::vector<uint32_t>{3, 3, 2}));
  EXPECT_EQ(core_->FramePolygonCount, 6);
}

TEST_F(Passes, ChunkedGridDrawsEachChunkWithItsBaseVertex) {
  // 110 x 100 tiles make 11000 tiles, 22000 triangles and, at four vertices a tile, 44000
  // vertices. The first chunk takes 10922 tiles (43688 vertices, 21844 triangles) and the second
  // the other 78 (312 vertices, 156 triangles).
  gt::MakeMatrix(1, 110, 100, 110, 100);
  RenderFrame();
  ASSERT_EQ(device_->indexed.size(), 2u);
  const GridDevice::Indexed& a = device_->indexed[0];
  const GridDevice::Indexed& b = device_->indexed[1];
  EXPECT_EQ(a.indices, Record(1)->indexChunks[0].get());
  EXPECT_EQ(b.indices, Record(1)->indexChunks[1].get());
  EXPECT_EQ(a.baseVertex, 0);
  // The second chunk starts where the vertices of the first end, 10922 x 4 = 43688. Its indices
  // are applied on top of this base, so base and chunk size must change together.
  EXPECT_EQ(b.baseVertex, 43688);
  EXPECT_EQ(a.count, 21844u);
  EXPECT_EQ(b.count, 156u);
  EXPECT_EQ(a.numVertices, 43688u);
  EXPECT_EQ(b.numVertices, 312u);
  EXPECT_EQ(core_->FramePolygonCount, 22000);
}

// Two kinds of clean-up are told apart here. Fog colour and ambient return to what the scene had
// set, while filters, blending and depth states end at fixed values whatever they were before.
TEST_F(Passes, SharedStatesAreBackAfterThePasses) {
  gt::MakeMatrix(1, 10, 10, 1, 1);
  gt::MakeMatrix(2, 10, 10, 1, 1);
  gt::MakeMatrix(3, 10, 10, 1, 1);
  gt::SetMatrixRenderStates(1, 1, 1, 0, 1, 0, 1, 0);
  gt::SetMatrixBlendMode(2, 1);
  gt::SetMatrixBlendMode(3, 2);
  gt::SetMatrixRenderStates(3, 0, 0, 1, 1, 1, 0, 0);  // blended without fog
  core_->FogFlag = 1;
  SceneStates();
  // The mip filter and the three states that follow start out different from the values expected
  // at the end, so the checks pass only if the passes really write them.
  device_->SetSamplerState(0, platform::SamplerState::MipFilter, platform::TextureFilter::Point);
  device_->SetRenderState(RenderState::AlphaBlendEnable, 1u);
  device_->SetRenderState(RenderState::ZWriteEnable, 0u);
  device_->SetRenderState(RenderState::ZEnable, 0u);
  RenderFrame();
  // The black fog lasts while grids with fog and blending are drawn.
  ASSERT_EQ(DrawnGrids(), (std::vector<int32_t>{1, 2, 3}));
  // Grid 2 blends with fog and gets black; grid 3 blends without fog and must already see the
  // scene's colour again. The colour is thus put back between draws and not just at the end of the
  // pass.
  EXPECT_EQ(device_->indexed[1].states[kFogColour], 0u);
  EXPECT_EQ(device_->indexed[2].states[kFogColour], kSceneFog);
  EXPECT_EQ(device_->GetRenderState(RenderState::FogColor), kSceneFog);
  EXPECT_EQ(device_->GetRenderState(RenderState::Ambient), kSceneAmbient);
  for (auto state : {platform::SamplerState::MagFilter, platform::SamplerState::MinFilter,
                     platform::SamplerState::MipFilter}) {
    EXPECT_EQ(device_->GetSamplerState(0, state), 2u);
  }
  EXPECT_EQ(device_->GetRenderState(RenderState::AlphaBlendEnable), 0u);
  EXPECT_EQ(device_->GetRenderState(RenderState::ZWriteEnable), 1u);
  EXPECT_EQ(device_->GetRenderState(RenderState::ZEnable), 1u);
}

// A frame nobody looks at: the grids' triangles count as drawn, but no state
// and no draw reaches the device; the next frame drawn draws as before.
TEST_F(Passes, AFrameNobodyLooksAtCountsTheGridsAndSendsNothing) {
  gt::MakeMatrix(1, 10, 10, 4, 4);
  gt::MakeMatrix(2, 10, 10, 2, 2);
  gt::SetMatrixBlendMode(2, 1);  // the late pass
  // Straight on the null device, which can skip frames.
  platform::Device& inner = device_->Inner();
  // The lambda below captures nothing, so it can reach the device only through a variable with
  // static storage.
  static platform::Device* plain = nullptr;
  plain = &inner;
  // From here on the grids draw past the recorder, and device_->indexed says nothing about these
  // frames. The device's own counters and states are read instead.
  links_.display.GetDirect3DDevice = [] { return plain; };
  RenderFrame();
  const int32_t polygons = core_->FramePolygonCount;
  EXPECT_EQ(polygons, 2 * (16 + 4));
  // This is a copy of the counters after exactly one drawn frame. They keep adding up, so the
  // later checks compare against this snapshot.
  const platform::DeviceStats drawn = inner.Stats();
  // The cull mode left by a drawn frame is kept for the last check. The two states set next are
  // marks: they survive the skipped frames only if the passes write nothing.
  const uint32_t cull = inner.GetRenderState(RenderState::CullMode);
  inner.SetRenderState(RenderState::CullMode, platform::Cull::CW);
  inner.SetRenderState(RenderState::Lighting, 1u);

  ASSERT_TRUE(platform::SetDrawingSkipped(&inner, true));
  RenderFrame();
  EXPECT_EQ(core_->FramePolygonCount, polygons);
  EXPECT_EQ(inner.Stats().drawCalls, drawn.drawCalls);
  EXPECT_EQ(inner.GetRenderState(RenderState::CullMode), static_cast<uint32_t>(platform::Cull::CW));
  EXPECT_EQ(inner.GetRenderState(RenderState::Lighting), 1u);
  // Grids made and deleted between such frames count from the next one on.
  gt::MakeMatrix(3, 10, 10, 3, 1);
  RenderFrame();
  EXPECT_EQ(core_->FramePolygonCount, polygons + 2 * 3);
  gt::DeleteMatrix(3);
  RenderFrame();
  EXPECT_EQ(core_->FramePolygonCount, polygons);

  platform::SetDrawingSkipped(&inner, false);
  RenderFrame();
  EXPECT_EQ(core_->FramePolygonCount, polygons);
  // Twice the snapshot means that the two drawn frames sent the same draws and that the skipped
  // frames between them added none.
  EXPECT_EQ(inner.Stats().drawCalls, 2 * drawn.drawCalls);
  EXPECT_EQ(inner.Stats().primitives, 2 * drawn.primitives);
  EXPECT_EQ(inner.GetRenderState(RenderState::CullMode), cull);
}

TEST_F(Passes, NothingIsDrawnAfterARefresh) {
  gt::MakeMatrix(1, 10, 10, 4, 4);
  RenderFrame();
  EXPECT_EQ(core_->FramePolygonCount, 32);
  // After the two calls, 0 and then 1, the grid itself is gone and not merely its buffers, as the
  // MatrixExists check below shows. Whoever wants it back has to make it again.
  gt::MatrixRefreshD3D(0);
  gt::MatrixRefreshD3D(1);
  RenderFrame();
  EXPECT_TRUE(device_->indexed.empty());
  EXPECT_EQ(core_->FramePolygonCount, 0);
  EXPECT_EQ(gt::MatrixExists(1), 0);
}

// ---------------------------------------------------------------------------
// Pictures

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

::testing::AssertionResult Near(uint32_t got, uint32_t want, int tolerance) {
  // Only red, green and blue are compared; the alpha byte may differ freely.
  for (int shift : {16, 8, 0}) {
    // The channels are made signed before the subtraction, because an unsigned difference would
    // wrap round when the pixel is darker than expected.
    if (std::abs(static_cast<int>(Channel(got, shift)) - static_cast<int>(Channel(want, shift))) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "got %08X, want %08X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

class Pictures : public GridTest {
 protected:
  void SetUp() override {
    // GTEST_FAIL is fatal, so without a device the test body is not run and its pixels are never
    // asked for.
    if (!StartReal()) GTEST_FAIL() << "no GL device";
    // Black ambient leaves the light as the sole source of brightness, unless a test sets another
    // ambient.
    device_->SetRenderState(RenderState::Ambient, 0xFF000000u);
  }
};

// Lighting of an upward normal by the module's light 0: N . -L of (0.1, -0.7, 0.2).
TEST_F(Pictures, UntexturedGridIsSolidAndLit) {
  // The normal (0, 1, 0) against the normalised light gives 0.7 / sqrt(0.54) = 0.953, which is
  // grey 243 of 255.
  const float lit = 0.7f / std::sqrt(0.01f + 0.49f + 0.04f);
  const auto litGrey = static_cast<uint32_t>(lit * 255.0f + 0.5f);
  struct Case {
    const char* what;
    std::function<void()> settings;
    uint32_t ambient;
    uint32_t grey;
  };
  // Rows build on each other: the fourth keeps the normals of the third. A normal of (1, 0, 0)
  // gives -0.1 against the light, which counts as no light, so only ambient is left: 0x20 from the
  // scene, or full white when the grid ignores the scene's ambient.
  const Case cases[] = {
      {"lit from above", [] {}, 0xFF000000u, litGrey},
      {"unlit: the vertex colour", [] { gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 0, 1, 1); }, 0xFF000000u, 255},
      {"turned from the light: the scene's ambient",
       [] {
         gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 1, 1, 1);
         // Two tiles a side have three corners a side, so the loops run to 2 inclusive.
         for (int32_t z = 0; z <= 2; ++z)
           for (int32_t x = 0; x <= 2; ++x) gt::SetMatrixNormal(1, x, z, 1, 0, 0);
         gt::UpdateMatrix(1);
       },
       0xFF202020u, 0x20},
      {"turned from the light without the scene's ambient",
       [] { gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 1, 1, 0); }, 0xFF202020u, 255},
  };
  gt::MakeMatrix(1, 10, 10, 2, 2);
  LookDown(0, 0, 10, 10);
  for (const Case& c : cases) {
    c.settings();
    device_->SetRenderState(RenderState::Ambient, c.ambient);
    RenderFrame();
    std::vector<uint32_t> px = Pixels();
    const uint32_t want = 0xFF000000u | c.grey << 16 | c.grey << 8 | c.grey;
    for (auto [x, y] : {std::pair{10u, 10u}, std::pair{64u, 48u}, std::pair{120u, 90u}}) {
      EXPECT_TRUE(Near(At(px, x, y), want, 3)) << c.what << " at " << x << "," << y;
    }
  }
}

TEST_F(Pictures, WireframeDrawsLinesWithoutTheTexture) {
  MakeCellImage(1, 1, 1, 4, {0xFFFF0000u});
  gt::MakeMatrix(1, 10, 10, 4, 4);
  gt::SetMatrixTexture(1, 1, 1, 1);
  gt::SetMatrixRenderStates(1, 1, 0, 0, 2, 0, 1, 1);
  // The view reaches one unit beyond the grid on each side, so the outer lines lie inside the
  // picture.
  LookDown(-1, -1, 11, 11);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  bool line = false, gap = false;
  for (uint32_t c : px) {
    // White lines have a high green channel and the black background a low red one, so only the
    // red of the texture meets both conditions.
    EXPECT_FALSE(Channel(c, 16) > 128 && Channel(c, 8) < 64) << "a red pixel";
    line = line || Near(c, 0xFFFFFFFFu, 2);
    gap = gap || Near(c, 0xFF000000u, 2);
  }
  EXPECT_TRUE(line);
  EXPECT_TRUE(gap);
  // Inside a tile, away from its edges, the background shows.
  EXPECT_TRUE(Near(At(px, 26, 70), 0xFF000000u, 2));
  // Solid again: the texture is back.
  gt::SetMatrixWireframeOff(1);
  RenderFrame();
  EXPECT_TRUE(Near(At(Pixels(), 26, 70), 0xFFFF0000u, 2));
}

// An opaque blue square below the grid (y = -1), drawn at 8000 like the 3D objects.
GridDevice* g_objectDevice = nullptr;
// The update registry is given a plain function, so the device comes from the global above, which
// must be set before the first frame. The function sets every state it depends on, because it runs
// between the grid passes.
void DrawObject() {
  struct V {
    float x, y, z;
    uint32_t colour;
  };
  const V quad[4] = {{0, -1, 0, 0xFF0000FFu}, {0, -1, 10, 0xFF0000FFu}, {10, -1, 0, 0xFF0000FFu}, {10, -1, 10, 0xFF0000FFu}};
  platform::Device& d = *g_objectDevice;
  d.SetTransform(platform::TransformState::World, platform::DeviceMatrix::Identity());
  d.SetRenderState(RenderState::Lighting, 0u);
  d.SetRenderState(RenderState::CullMode, platform::Cull::None);
  d.SetRenderState(RenderState::AlphaBlendEnable, 0u);
  d.SetRenderState(RenderState::FogEnable, 0u);
  d.SetTexture(0, nullptr);
  d.SetFVF(platform::fvf::kXyz | platform::fvf::kDiffuse);
  // Four vertices in a strip make the two triangles of the square.
  d.DrawPrimitiveUP(platform::PrimitiveType::TriangleStrip, 2, quad, sizeof(V));
}

TEST_F(Pictures, BlendedGridsAreDrawnLateOverTheObjects) {
  g_objectDevice = device_.get();
  engine::core::GetUpdateRegistry().Register(&DrawObject, 8000);
  MakeCellImage(1, 1, 1, 4, {0xFF800000u});
  MakeCellImage(2, 1, 1, 4, {0x80FF0000u});
  gt::MakeMatrix(1, 10, 10, 2, 2);
  LookDown(0, 0, 10, 10);
  struct Case {
    const char* what;
    std::function<void()> settings;
    uint32_t colour;
  };
  // The rows build on each other. In the priority row the grid is drawn first and still writes
  // depth, so the blue square below it is hidden and the blend happens over black. In the next row
  // blue shows through again, so the later calls have moved the grid back to the late pass despite
  // that priority.
  const Case cases[] = {
      {"opaque in the first pass hides the object", [] { gt::SetMatrixTexture(1, 1, 1, 1); gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 0, 1, 1); },
       0xFF800000u},
      // Source colour x source colour + destination: 128 x 128 / 255 over blue.
      {"blend mode 2: late, added over the object", [] { gt::SetMatrixBlendMode(1, 2); }, 0xFF4000FFu},
      {"priority 0: first again, still blended over black", [] { gt::SetMatrixPriority(1, 0); }, 0xFF400000u},
      // Half-transparent red over blue with the alpha row's factors.
      {"blend mode 7 with transparency keeps the alpha factors",
       [] {
         gt::SetMatrixTexture(1, 2, 1, 1);
         gt::SetMatrixRenderStates(1, 0, 1, 1, 2, 0, 1, 1);
         gt::SetMatrixBlendMode(1, 7);
       },
       0xFF800080u},
      {"blend mode 2 with transparency: its own factors", [] { gt::SetMatrixBlendMode(1, 2); }, 0xFFFF00FFu},
  };
  for (const Case& c : cases) {
    c.settings();
    RenderFrame();
    std::vector<uint32_t> px = Pixels();
    EXPECT_TRUE(Near(At(px, 64, 48), c.colour, 3)) << c.what;
    // The second point lies near the corner of the picture and so in another tile than the first.
    EXPECT_TRUE(Near(At(px, 5, 90), c.colour, 3)) << c.what;
  }
}

TEST_F(Pictures, GridFogFollowsTheEngineFogSwitch) {
  gt::MakeMatrix(1, 10, 10, 2, 2);
  LookDown(0, 0, 10, 10);
  struct Case {
    int32_t engineFog, gridFog;
    uint32_t colour;
  };
  // The device's fog is on (red, complete from depth 1 on) before the passes.
  const Case cases[] = {
      {0, 1, 0xFFFF0000u}, {0, 0, 0xFFFF0000u},  // engine fog off: the flag changes nothing
      {1, 1, 0xFFFF0000u}, {1, 0, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 0, c.gridFog, 1);
    core_->FogFlag = c.engineFog;
    // This is set in every round, because a grid drawn with engine fog on writes the switch
    // itself.
    device_->SetRenderState(RenderState::FogEnable, 1u);
    device_->SetRenderState(RenderState::FogColor, 0xFFFF0000u);
    // Render states are 32-bit integers, so the fog distances are passed as the bit pattern of the
    // float.
    device_->SetRenderState(RenderState::FogStart, platform::FloatBits(0.0f));
    device_->SetRenderState(RenderState::FogEnd, platform::FloatBits(1.0f));
    RenderFrame();
    EXPECT_TRUE(Near(At(Pixels(), 64, 48), c.colour, 3)) << "engine fog " << c.engineFog << ", grid fog " << c.gridFog;
  }
}

TEST_F(Pictures, ChunkedGridHasNoSeam) {
  gt::MakeMatrix(1, 110, 100, 110, 100);
  // Lighting is off, so every pixel of the grid is plain white and anything else counts as a hole.
  gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 0, 1, 1);
  // The last rows, where the second chunk starts (row 99, tile 32).
  LookDown(0, 95, 110, 100);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  size_t holes = 0;
  for (uint32_t c : px) holes += Near(c, 0xFFFFFFFFu, 2) ? 0 : 1;
  EXPECT_EQ(holes, 0u);
  EXPECT_EQ(core_->FramePolygonCount, 22000);
}

// Eight colours in 4 x 2 cells, each with a white mark in its top-left corner.
const std::vector<uint32_t> kCellColours = {0xFFC03030u, 0xFF30C030u, 0xFF3030C0u, 0xFFC0C030u,
                                            0xFFC030C0u, 0xFF30C0C0u, 0xFF806040u, 0xFF404040u};

void MakeMarkedCells(int32_t image) {
  const int32_t cell = 16, w = 64, h = 32;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const bool mark = x % cell < 4 && y % cell < 4;
      // Cells are numbered row by row from the top left. Pixel (37, 20) is in column 2 of row 1,
      // so it takes colour 1 x 4 + 2 = 6; at 5 pixels from the cell's left edge it is outside the
      // mark.
      pixels[static_cast<size_t>(y) * w + x] = mark ? 0xFFFFFFFFu : kCellColours[(y / cell) * 4 + x / cell];
    }
  }
  engine::image::SetImageData(image, w, h, 32, reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size() * 4);
}

TEST_F(Pictures, TiledTextureOfFourByTwoCells) {
  MakeMarkedCells(1);
  gt::MakeMatrix(1, 8, 4, 4, 2);
  gt::SetMatrixTexture(1, 1, 4, 2);
  gt::SetMatrixTileInset(1, 0.01f, 0.01f);
  gt::SetMatrixRenderStates(1, 0, 0, 1, 1, 0, 1, 1);  // point filter, unlit
  // Tile (x, z) shows tile texture 1 + (x + 4 z + 3) mod 8.
  auto tileOf = [](int32_t x, int32_t z) { return 1 + (x + 4 * z + 3) % 8; };
  for (int32_t z = 0; z < 2; ++z)
    for (int32_t x = 0; x < 4; ++x) gt::SetMatrixTile(1, x, z, tileOf(x, z));
  gt::UpdateMatrix(1);
  LookDown(0, 0, 8, 4);
  RenderFrame();
  std::vector<uint32_t> px = Pixels();
  // Each tile is 32 x 48 pixels; z = 0 is the bottom row of tiles.
  for (int32_t z = 0; z < 2; ++z) {
    for (int32_t x = 0; x < 4; ++x) {
      const auto left = static_cast<uint32_t>(x * 32), top = static_cast<uint32_t>((1 - z) * 48);
      // A cell of 16 texels is stretched over 32 x 48 pixels, so its mark covers 8 x 12. The point
      // (20, 30) falls on texel (10, 10), clear of the mark.
      EXPECT_TRUE(Near(At(px, left + 20, top + 30), kCellColours[tileOf(x, z) - 1], 2)) << x << "," << z;
      // The mark shows in the tile's top-left: the image is upright.
      EXPECT_TRUE(Near(At(px, left + 2, top + 2), 0xFFFFFFFFu, 2)) << x << "," << z;
      // The opposite corner must not be white, which it would be if the image were turned by half
      // a circle.
      EXPECT_FALSE(Near(At(px, left + 29, top + 45), 0xFFFFFFFFu, 2)) << x << "," << z;
    }
  }
  testsupport::CompareWithReference(px, kWidth, kHeight, "gridterrain_tiles", 4);
}

TEST_F(Pictures, DeletedTileImageDrawsUntextured) {
  MakeCellImage(1, 1, 1, 4, {0xFFFF0000u});
  gt::MakeMatrix(1, 10, 10, 2, 2);
  gt::SetMatrixTexture(1, 1, 1, 1);
  gt::SetMatrixRenderStates(1, 0, 0, 1, 2, 0, 1, 1);
  LookDown(0, 0, 10, 10);
  RenderFrame();
  EXPECT_TRUE(Near(At(Pixels(), 64, 48), 0xFFFF0000u, 2));
  engine::image::DeleteImage(1);
  RenderFrame();
  EXPECT_TRUE(Near(At(Pixels(), 64, 48), 0xFFFFFFFFu, 2));
  // A new image under the same number is drawn again.
  MakeCellImage(1, 1, 1, 4, {0xFF00FF00u});
  RenderFrame();
  EXPECT_TRUE(Near(At(Pixels(), 64, 48), 0xFF00FF00u, 2));
}

}  // namespace
}  // namespace gridtest
