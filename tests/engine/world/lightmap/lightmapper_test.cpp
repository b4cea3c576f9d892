// The light mapper's pieces: lumel lighting against its formula, block
// sharing, page slots, smoothing, the lights and entries, and the functions
// nothing calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/commands/world.h"
#include "engine/object3d/object3d.h"
#include "engine/world/lightmap/lightmap_entries.h"
#include "tests/engine/world/lightmap/lightmap_fixture.h"

namespace lmtest {
namespace {

// Drives single steps of the mapper on small hand-made triangles and compares the lumels, slots
// and texture coordinates with values worked out by hand. The steps hand their results on through
// the one mapper state behind LM(), so their order matters: lights are added, a build sets the
// lumel size and colour step, then a triangle is prepared and lit. The page tests carry on from
// there, storing a block per triangle and placing the blocks in an atlas of their own. The last
// test runs whole builds and follows them by the codes they report.
class LightMapperPieces : public LightMapTest {
 protected:
  // Lights triangle 0 of the object's mesh with the mapper's lights, none of them
  // held back by portals or occluders; returns the shadow flag.
  bool LightFirstTriangle(int32_t object) {
    w::LightMapper& lm = LM();
    // These three lists run in step, one entry per light at the same index, so they are cleared
    // and filled together. meshLights holds pointers into lm.lights, and the tests empty and
    // refill that list between calls, so the pointers are taken afresh each time.
    lm.meshLights.clear();
    lm.lightPlaneSets.clear();
    lm.lightOccluders.clear();
    for (w::LightMapperLight& l : lm.lights) {
      lm.meshLights.push_back(&l);
      lm.lightPlaneSets.push_back(nullptr);
      lm.lightOccluders.push_back(nullptr);
    }
    o3::MeshRecord* mesh = MeshOf(object);
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros need a function that returns
    // void and this one returns a bool.
    EXPECT_TRUE(w::PrepareMeshForLightmap(mesh));
    // From here the order is fixed: this call picks the triangle, and the three after it take no
    // arguments and work on what the step before left in the mapper.
    w::PrepareLumelTriangle(mesh, 0);
    w::NormalizeTriangleLightmapUV();
    w::ComputeLumelPlaneCorners();
    return w::LightTriangleLumels();
  }
  // Sets the lumel size and colour step as a build does (a build with nothing to light).
  void BuildNothing(int32_t size, int32_t step) {
    // Only the entries go. The lights stay, and the tests rely on that: they add a light first,
    // call this, and then light a triangle with it.
    LM().entries.clear();
    w::BuildLightMaps(size, step, "");
  }
  // Positions are three floats per lumel in rows of kLumelMax lumels, whatever size is being
  // built. The stride therefore differs from that of the colours read by Lumel.
  UVec3 LumelPosition(int32_t i, int32_t m) {
    const float* p = &LM().lumelPositions[(static_cast<size_t>(m) * w::kLumelMax + i) * 3];
    return UVec3{p[0], p[1], p[2]};
  }
  // Colours are packed in rows of the current lumelWidth, so an index is right only for the size
  // set by the last build.
  uint32_t Lumel(int32_t i, int32_t m) { return LM().lumelColours[static_cast<size_t>(m) * LM().lumelWidth + i]; }
};

TEST_F(LightMapperPieces, SizesStepsRangesAndSidesAsOneTable) {
  enum Expect { kLit, kBlack, kMultiplesOf255 };
  struct Case {
    const char* what;
    int32_t size, step;
    UVec3 light;
    float range;
    float colour[3];
    int32_t width;
    Expect expect;
  };
  // In the fourth case the light hangs 5 above the face, within its range of 20 of the points
  // below it, but the nearest corner is sqrt(15² + 5² + 15²) = 21.8 away, and that alone leaves
  // the triangle black. In the third, the step of 300 is held to 255, so a channel can only come
  // out as 0 or 255.
  const Case cases[] = {
      {"a size of 2 builds with 4", 2, 0, {20, 20, 20}, 100, {255, 255, 255}, 4, kLit},
      {"a size of 200 builds with 128", 200, 0, {20, 20, 20}, 100, {255, 255, 255}, 128, kLit},
      {"a step of 300 rounds every contribution to multiples of 255", 8, 300, {15, 5, 15}, 100, {255, 128, 60}, 8,
       kMultiplesOf255},
      {"a range shorter than the distance to every corner leaves it black", 8, 0, {15, 5, 15}, 20, {255, 255, 255}, 8,
       kBlack},
      {"a light on the triangle's plane does not light it", 8, 0, {10, 0, 10}, 100, {255, 255, 255}, 8, kBlack},
      {"a light behind the triangle does not light it", 8, 0, {10, -20, 10}, 100, {255, 255, 255}, 8, kBlack},
  };
  const int32_t object = TriangleObject({Up(0, 0, 0, 50)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One light per case; a light left from the case before could brighten a block that is
    // expected to be black.
    LM().lights.clear();
    ASSERT_EQ(w::AddLightToLightMapper(c.light.x, c.light.y, c.light.z, c.range, c.colour[0], c.colour[1], c.colour[2],
                                       100, false),
              1);
    BuildNothing(c.size, c.step);
    EXPECT_EQ(LM().lumelWidth, c.width);
    EXPECT_EQ(LM().lumelHeight, c.width);
    // No shadow is reported even for the black blocks: being out of range or behind the face does
    // not count as shadow.
    EXPECT_FALSE(LightFirstTriangle(object));
    int lit = 0;
    bool multiples = true, full = false;
    for (uint32_t lumel : LM().lumelColours) {
      // Alpha stays full in unlit lumels too, so black means 0xFF000000 and the colour test below
      // has to mask the top byte off.
      EXPECT_EQ(lumel >> 24, 0xFFu);
      lit += (lumel & 0xFFFFFF) != 0;
      for (int channel : {Red(lumel), Green(lumel), Blue(lumel)}) {
        multiples = multiples && (channel == 0 || channel == 255);
        full = full || channel == 255;
      }
    }
    switch (c.expect) {
      case kLit: EXPECT_GT(lit, 0); break;
      case kBlack: EXPECT_EQ(lit, 0); break;
      case kMultiplesOf255:
        // An entirely black block would pass the multiples check by itself; the check for a full
        // channel shows that some light did arrive.
        EXPECT_TRUE(multiples);
        EXPECT_TRUE(full);
        break;
    }
  }
}

TEST_F(LightMapperPieces, LumelsFollowTheFormula) {
  const int32_t object = TriangleObject({Up(0, 0, 0, 100)});
  ASSERT_EQ(w::AddLightToLightMapper(0, 10, 0, 100, 200, 100, 40, 100, false), 1);
  BuildNothing(8, 0);
  // This first pass is run for the positions it leaves behind. The light is moved relative to one
  // of them afterwards.
  LightFirstTriangle(object);
  // With 8 lumels a side the triangle's rectangle spans 6 steps, and lumel i lies (i - 1) / 6 of
  // the way along. So i = 3 gives x = 33.3, m = 2 gives z = 16.7, and lumel 0 falls at -16.7.
  const UVec3 p = LumelPosition(3, 2);
  // The lumels' lit positions: the outer ring lies one lumel outside the triangle's rectangle.
  EXPECT_NEAR(p.x, 100.0f * 2 / 6, 1e-4f);
  EXPECT_NEAR(p.z, 100.0f * 1 / 6, 1e-4f);
  EXPECT_NEAR(LumelPosition(0, 0).x, -100.0f / 6, 1e-4f);
  struct Case {
    const char* what;
    UVec3 offset;
    double expectedF;
  };
  const double s60 = std::sin(60.0 * M_PI / 180.0), c60 = std::cos(60.0 * M_PI / 180.0);
  // Both lights are 50 away with a range of 100, so a = 0.5. Straight above, N . L / d is 1 and f
  // = 0.5 + 0.5 = 1; at 60 degrees it is 0.5 and f = 0.5 + 0.25 = 0.75, which makes the red
  // channel 150.
  const Case cases[] = {
      {"along the normal at half the range: 0.5 + 0.5", {0, 50, 0}, 1.0},
      {"60 degrees off the normal at the same distance", {static_cast<float>(50 * s60), static_cast<float>(50 * c60), 0},
       0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The offset is taken from the lumel under test, not from a corner, so the distance and angle
    // in the table hold exactly for that lumel.
    LM().lights[0].position = UVec3{p.x + c.offset.x, p.y + c.offset.y, p.z + c.offset.z};
    LightFirstTriangle(object);
    // The formula on the CPU, in double: a = 1 - d / range, f = a + a (N . L / d).
    const double d = std::sqrt(double(c.offset.x) * c.offset.x + double(c.offset.y) * c.offset.y +
                               double(c.offset.z) * c.offset.z);
    const double a = 1.0 - d / 100.0;
    const double f = a + a * (c.offset.y / d);
    EXPECT_NEAR(f, c.expectedF, 1e-5);
    const uint32_t lumel = Lumel(3, 2);
    // A channel holds a whole number, so it may differ from the exact product by up to one.
    EXPECT_NEAR(Red(lumel), 200 * f, 1.0);
    EXPECT_NEAR(Green(lumel), 100 * f, 1.0);
    EXPECT_NEAR(Blue(lumel), 40 * f, 1.0);
  }
  // Exactly along the normal the factor is exactly 1: the colour itself.
  LM().lights[0].position = UVec3{p.x, p.y + 50, p.z};
  // The colour 200, 100, 40 is C8, 64, 28 in hex; with a factor of 1 it has to come through with
  // no rounding loss.
  LightFirstTriangle(object);
  EXPECT_EQ(Lumel(3, 2), 0xFFC86428u);
}

TEST_F(LightMapperPieces, LightsWithoutAUsableRangeOrFiniteColourLightNothing) {
  const int32_t object = TriangleObject({Up(0, 0, 0, 50)});
  const float nan = std::nanf(""), inf = INFINITY;
  // The last number is the brightness, which multiplies the colour. A product that is not finite
  // makes the call return 0 and store no light.
  EXPECT_EQ(w::AddLightToLightMapper(0, 10, 0, 100, 255, 255, 255, nan, false), 0);
  EXPECT_EQ(w::AddLightToLightMapper(0, 10, 0, 100, inf, 255, 255, 100, false), 0);
  EXPECT_EQ(w::AddLightToLightMapper(0, 10, 0, 100, 255, nan, 255, 100, false), 0);
  EXPECT_EQ(w::AddLightToLightMapper(0, 10, 0, 100, 1e38f, 255, 255, 1e38f, false), 0);  // overflows to infinity
  EXPECT_TRUE(LM().lights.empty());
  // Unlike a bad colour, a bad range is accepted when the light is added and has to be dealt with
  // while lighting. The formula alone would not do it: an infinite range gives a = 1, and -5 gives
  // a above 1, yet the block must stay black.
  for (float range : {0.0f, -5.0f, nan, inf}) {
    LM().lights.clear();
    ASSERT_EQ(w::AddLightToLightMapper(20, 10, 20, range, 255, 255, 255, 100, true), 1);
    BuildNothing(8, 0);
    LightFirstTriangle(object);
    for (uint32_t lumel : LM().lumelColours) EXPECT_EQ(lumel, 0xFF000000u) << range;
  }
  // Colour x brightness / 100, and the flag through the entry counts only when it is 1.
  LM().lights.clear();
  w::AddLightToLightMapperEntry(1, 2, 3, 50, 200, 100, 10, 50, 2);
  w::AddLightToLightMapperEntry(1, 2, 3, 50, 200, 100, 10, 50, 1);
  ASSERT_EQ(LM().lights.size(), 2u);
  EXPECT_EQ(LM().lights[0].castsShadows, 0);
  EXPECT_EQ(LM().lights[1].castsShadows, 1);
  // The brightness of 50 is kept as 0.5 and the stored colour is already multiplied by it: 200
  // becomes 100 and 10 becomes 5.
  EXPECT_FLOAT_EQ(LM().lights[0].brightness, 0.5f);
  EXPECT_FLOAT_EQ(LM().lights[0].colour[0], 100.0f);
  EXPECT_FLOAT_EQ(LM().lights[0].colour[2], 5.0f);
}

TEST_F(LightMapperPieces, ADegenerateTriangleGetsAnUnlitBlockAtItsCentre) {
  // The light is close to the triangles and well within range, so a black block can only come from
  // their having no area.
  ASSERT_EQ(w::AddLightToLightMapper(5, 10, 5, 100, 255, 255, 255, 100, false), 1);
  BuildNothing(8, 0);
  const std::vector<Tri> cases = {
      {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}},  // on a line: no normal
      {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}},  // two corners at one point
      {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}},    // one point
  };
  for (const Tri& t : cases) {
    const int32_t object = TriangleObject({t});
    LightFirstTriangle(object);
    for (uint32_t lumel : LM().lumelColours) EXPECT_EQ(lumel, 0xFF000000u);
    for (int c = 0; c < 3; ++c) {
      // Starting from -1 makes the check fail if the coordinates are not written at all.
      float u = -1, v = -1;
      LightmapUV(MeshOf(object), c, &u, &v);
      EXPECT_EQ(u, 0.5f);
      EXPECT_EQ(v, 0.5f);
    }
    EXPECT_TRUE(LM().triangle.degenerate);
  }
}

TEST_F(LightMapperPieces, ProjectionAxisAndPlaneSides) {
  struct Case {
    UVec3 normal;
    int32_t axis;
  };
  // Axes 1, 2 and 3 are x, y and z, chosen by the largest component regardless of sign. X or y has
  // to win outright: a tie goes to z, even for (0.6, 0.6, 0), where z itself is zero.
  const Case cases[] = {{{1, 0, 0}, 1}, {{0, -1, 0}, 2}, {{0, 0, 1}, 3}, {{0.6f, 0.6f, 0}, 3}, {{0.7f, 0.7f, 0.7f}, 3},
                        {{0.5f, 0.8f, 0.8f}, 3}, {{0.8f, 0.5f, 0.3f}, 1}};
  for (const Case& c : cases) EXPECT_EQ(w::ChooseProjectionAxis(c.normal), c.axis);
  const UVec3 n{0, 1, 0}, a{0, 0, 0};
  // 1 is the side the normal points to, 2 the side behind, and 3 on the plane, with a tolerance:
  // 0.005 off still counts as on it.
  EXPECT_EQ(w::ClassifyPointToPlane({0, 1, 0}, a, n), 1);
  EXPECT_EQ(w::ClassifyPointToPlane({0, -1, 0}, a, n), 2);
  EXPECT_EQ(w::ClassifyPointToPlane({5, 0.005f, 5}, a, n), 3);
  // The winding decides the sign. Edges (0, 0, 2) and (2, 0, 0) cross to (0, 4, 0), which is
  // scaled to length 1; swapping two corners would turn the normal down.
  const UVec3 normal = w::ComputeTriangleNormal({0, 0, 0}, {0, 0, 2}, {2, 0, 0});
  EXPECT_FLOAT_EQ(normal.y, 1.0f);
}

class AtlasPieces : public LightMapTest {
 protected:
  void SetUp() override {
    LightMapTest::SetUp();
    atlas_ = std::make_unique<w::LightmapAtlas>();
  }
  // Undoes SetUp in reverse, so the atlas and the pages it holds are gone before the base fixture
  // is taken down.
  void TearDown() override {
    atlas_.reset();
    LightMapTest::TearDown();
  }
  std::unique_ptr<w::LightmapAtlas> atlas_;
  // Number for the next page's file name. CreateLightmapPage gets its address and raises it when a
  // folder is set.
  int32_t counter_ = 0;
};

TEST_F(AtlasPieces, IdenticalUnshadowedBlocksShareASlotAndShadowedOnesNever) {
  const int32_t object = TriangleObject({Up(0, 0, 0, 10), Up(20, 0, 0, 10), Up(40, 0, 0, 10), Up(60, 0, 0, 10)});
  o3::MeshRecord* mesh = MeshOf(object);
  w::SetLightMapperLumelSize(4, 4);
  ASSERT_TRUE(w::PrepareMeshForLightmap(mesh));
  // Every triangle is prepared before blocks are stored, since packing later maps all four onto
  // their slots from their normalised coordinates.
  for (int32_t t = 0; t < 4; ++t) {
    w::PrepareLumelTriangle(mesh, t);
    w::NormalizeTriangleLightmapUV();
  }
  const std::vector<uint32_t> same(16, 0xFF808080u), other(16, 0xFF404080u);
  LM().lumelColours = same;
  // The block is taken from lumelColours as it is at the moment of the call, which is why the
  // colours are swapped before triangle 3 and not passed in.
  w::StoreTriangleBlock(0, false);
  w::StoreTriangleBlock(1, false);
  w::StoreTriangleBlock(2, true);  // one lumel in shadow: its own slot though equal
  LM().lumelColours = other;
  w::StoreTriangleBlock(3, false);
  w::CreateLightmapPage(*atlas_, 4, 4, &counter_);
  ASSERT_TRUE(w::PackMeshLightmaps(*atlas_, mesh));
  // Triangles 0 and 1 share block 0, the shadowed triangle 2 gets block 1 and triangle 3 gets
  // block 2.
  EXPECT_EQ(atlas_->blockCount, 3);
  float u[4], v[4];
  for (int32_t t = 0; t < 4; ++t) LightmapUV(mesh, 3 * t, &u[t], &v[t]);
  EXPECT_EQ(u[0], u[1]);
  EXPECT_EQ(v[0], v[1]);
  EXPECT_NE(v[2], v[0]);
  EXPECT_NE(v[3], v[2]);
  // Block 1 has the same colours as block 0, and the search gives the first. A result of -1 means
  // that no block matches.
  EXPECT_EQ(w::FindIdenticalBlock(*atlas_, same.data()), 0);
  EXPECT_EQ(w::FindIdenticalBlock(*atlas_, other.data()), 2);
  const std::vector<uint32_t> none(16, 0xFF010203u);
  EXPECT_EQ(w::FindIdenticalBlock(*atlas_, none.data()), -1);
}

TEST_F(AtlasPieces, APageOfSizeFourHolds128By128BlocksStackedInColumns) {
  w::CreateLightmapPage(*atlas_, 4, 4, &counter_);
  EXPECT_EQ(atlas_->Capacity(), 128 * 128);
  std::vector<uint32_t> block(16, 0xFFFFFFFFu);
  // Inserting does not look for duplicates: the same white block takes a new slot on each call.
  // Sharing is a separate step, through FindIdenticalBlock.
  for (int32_t i = 0; i < 128 * 128; ++i) ASSERT_TRUE(w::InsertLumelBlock(*atlas_, block.data(), 0)) << i;
  EXPECT_FALSE(w::InsertLumelBlock(*atlas_, block.data(), 0));
  EXPECT_EQ(atlas_->blockCount, 128 * 128);
  struct Slot {
    size_t index;
    int32_t x, y;
  };
  // Slot n lies at x = n / 128 * 4 and y = n % 128 * 4 in whole numbers. Slot 127 ends the first
  // column at y 508, slot 128 starts the next at x 4, and 16383 is the last corner, (508, 508).
  for (const Slot& s : {Slot{0, 0, 0}, Slot{1, 0, 4}, Slot{127, 0, 508}, Slot{128, 4, 0}, Slot{16383, 508, 508}}) {
    EXPECT_EQ(atlas_->slots[s.index].x, s.x) << s.index;
    EXPECT_EQ(atlas_->slots[s.index].y, s.y) << s.index;
    EXPECT_EQ(atlas_->slots[s.index].width, 4);
    EXPECT_EQ(atlas_->slots[s.index].bottom, s.y + 4);
  }
  // Size 128: four columns of four.
  w::CreateLightmapPage(*atlas_, 128, 128, &counter_);
  EXPECT_EQ(atlas_->Capacity(), 16);
  std::vector<uint32_t> big(128 * 128, 0xFFFFFFFFu);
  // The full page was started anew with the larger size, so there is room again. The fifth block
  // is the first that no longer fits in the left column.
  for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(w::InsertLumelBlock(*atlas_, big.data(), 0));
  EXPECT_EQ(atlas_->slots[4].x, 128);
  EXPECT_EQ(atlas_->slots[4].y, 0);
  // No folder: no file name, and the counter stays.
  EXPECT_EQ(atlas_->pageFileName[0], '\0');
  EXPECT_EQ(counter_, 0);
}

TEST_F(AtlasPieces, TrianglesMapOntoTheirBlockOneLumelInsideTheBorder) {
  const int32_t object = TriangleObject({Up(0, 0, 0, 10)});
  o3::MeshRecord* mesh = MeshOf(object);
  w::SetLightMapperLumelSize(4, 4);
  ASSERT_TRUE(w::PrepareMeshForLightmap(mesh));
  w::PrepareLumelTriangle(mesh, 0);
  w::NormalizeTriangleLightmapUV();
  w::CreateLightmapPage(*atlas_, 4, 4, &counter_);
  // SetTriangleLightmapUV is given no mesh, so the atlas must already hold the mesh and a copy of
  // its vertices; this test sets both by hand.
  atlas_->mesh = mesh;
  atlas_->vertexCopy = mesh->vertices;
  w::SetTriangleLightmapUV(*atlas_, 0, 8, 12);
  // Corners (0,0,0) -> (0, 0), (0,0,10) -> (0, 1), (10,0,0) -> (1, 0) in planar coordinates (x, z).
  struct Case {
    int32_t vertex;
    float u, v;
  };
  // A corner lands at slot + 1 + planar x (4 - 2) lumels, divided by the page's 512. With the slot
  // at (8, 12), planar 0 gives 9 and 13 while planar 1 gives 11 and 15.
  for (const Case& c : {Case{0, 9.0f / 512, 13.0f / 512}, Case{1, 9.0f / 512, 15.0f / 512}, Case{2, 11.0f / 512, 13.0f / 512}}) {
    float u = 0, v = 0;
    LightmapUV(mesh, c.vertex, &u, &v);
    EXPECT_FLOAT_EQ(u, c.u) << c.vertex;
    EXPECT_FLOAT_EQ(v, c.v) << c.vertex;
  }
}

TEST_F(AtlasPieces, SmallBlocksAreSmoothedNearDarkLumels) {
  std::vector<uint32_t> block(16, 0xFF909090u);
  block[0] = 0xFF000000u;
  std::vector<uint32_t> smoothed = block;
  // The counts below include the lumel itself and stop at the block's edge. Averages must come
  // from the unsmoothed colours: if lumel 1 read the new 108 of lumel 0, it would become 138
  // instead of 120.
  w::SmoothLumelBlock(smoothed.data(), 4, 4);
  EXPECT_EQ(smoothed[0], 0xFF6C6C6Cu);   // 4 neighbours: 3 x 144 / 4 = 108
  EXPECT_EQ(smoothed[1], 0xFF787878u);   // 6 neighbours: 5 x 144 / 6 = 120
  EXPECT_EQ(smoothed[5], 0xFF808080u);   // 9 neighbours: 8 x 144 / 9 = 128
  EXPECT_EQ(smoothed[10], 0xFF909090u);  // no dark neighbour
  // Inserted blocks are smoothed up to size 32, larger ones stored as they are.
  w::CreateLightmapPage(*atlas_, 4, 4, &counter_);
  ASSERT_TRUE(w::InsertLumelBlock(*atlas_, block.data(), 0));
  EXPECT_EQ(std::vector<uint32_t>(atlas_->blockStore.begin(), atlas_->blockStore.begin() + 16), smoothed);
  std::vector<uint32_t> large(64 * 64, 0xFF909090u);
  large[0] = 0xFF000000u;
  w::CreateLightmapPage(*atlas_, 64, 64, &counter_);
  ASSERT_TRUE(w::InsertLumelBlock(*atlas_, large.data(), 0));
  EXPECT_EQ(std::vector<uint32_t>(atlas_->blockStore.begin(), atlas_->blockStore.begin() + 64 * 64), large);
}

TEST_F(AtlasPieces, PageNamesCarryTheFolderAndCounterAndLongNamesAreDropped) {
  atlas_->folder = "maps\\lm";
  counter_ = 3;
  w::CreateLightmapPage(*atlas_, 8, 8, &counter_);
  EXPECT_STREQ(w::GetLightmapAtlasFileName(*atlas_), "maps\\lm\\3.dds");
  EXPECT_EQ(counter_, 4);
  EXPECT_NE(w::GetLightmapAtlasPage(*atlas_), nullptr);
  // The limit is 255 characters. The separator, one digit and the extension add 6, so a folder of
  // 250 is one too long and 249 just fits. The counter moves on even when the name is dropped.
  const std::string longFolder(250, 'a');
  atlas_->folder = longFolder.c_str();
  w::CreateLightmapPage(*atlas_, 8, 8, &counter_);  // 250 + "\4.dds": 256 characters
  EXPECT_STREQ(w::GetLightmapAtlasFileName(*atlas_), "");
  EXPECT_EQ(counter_, 5);
  const std::string fits(249, 'a');
  atlas_->folder = fits.c_str();
  w::CreateLightmapPage(*atlas_, 8, 8, &counter_);  // 255 characters
  EXPECT_EQ(std::strlen(w::GetLightmapAtlasFileName(*atlas_)), 255u);
  // A folder that climbs out with two dots gives no file name, and it is counted as a failed
  // write.
  atlas_->folder = "..\\outside";
  w::CreateLightmapPage(*atlas_, 8, 8, &counter_);
  EXPECT_STREQ(w::GetLightmapAtlasFileName(*atlas_), "");
  EXPECT_EQ(atlas_->failedWrites, 1);
}

TEST_F(LightMapperPieces, TheLineTestPassesOverItsOwnPlaneOnly) {
  const int32_t object = TriangleObject({Up(0, 0, 0, 100)});
  const o3::MeshRecord* mesh = MeshOf(object);
  // The plane passed in is that of the surface being lit, so a surface does not shadow itself. It
  // is skipped only if both normal and constant match; the triangle's own plane is (0, 1, 0, 0).
  const platform::math::Plane other{1, 0, 0, 0}, own{0, 1, 0, 0}, shifted{0, 1, 0, 0.5f}, facingAway{0, -1, 0, 0};
  struct Case {
    const char* what;
    UVec3 from, to;
    platform::math::Plane plane;
    bool blocked;
  };
  // The crossing point decides: (20, 0, 20) lies inside the triangle, while (80, 0, 80) is past
  // its slanted edge, where x + z = 100. The last line stays 0.001 above the face and so does not
  // cross it.
  const Case cases[] = {
      {"through the triangle", {20, 10, 20}, {20, -10, 20}, other, true},
      {"through its own plane", {20, 10, 20}, {20, -10, 20}, own, false},
      {"a plane constant 0.5 away is another plane", {20, 10, 20}, {20, -10, 20}, shifted, true},
      {"a plane facing the other way", {20, 10, 20}, {20, -10, 20}, facingAway, true},
      {"beside the triangle", {80, 10, 80}, {80, -10, 80}, other, false},
      {"ending short of it", {20, 10, 20}, {20, 5, 20}, other, false},
      {"along its plane", {-10, 0.001f, 20}, {200, 0.001f, 20}, other, false},
  };
  for (const Case& c : cases) EXPECT_EQ(w::IsLineBlockedByMesh(mesh, c.from, c.to, c.plane), c.blocked) << c.what;
}

TEST_F(LightMapperPieces, BoundsOfThreePointsAndTheAccessors) {
  UVec3 mn, mx, centre;
  float radius = 0;
  // The box runs from (0, 0, 0) to (2, 4, 6), so its centre is (1, 2, 3). The radius is half the
  // box's diagonal, sqrt(1 + 4 + 9).
  w::ComputeTriangleBounds({0, 0, 0}, {2, 4, 0}, {1, 0, 6}, &mn, &mx, &centre, &radius);
  EXPECT_EQ(mx.z, 6.0f);
  EXPECT_EQ(mn.y, 0.0f);
  EXPECT_EQ(centre.y, 2.0f);
  EXPECT_NEAR(radius, std::sqrt(14.0f), 1e-6f);
  // Width and height are each held to 4 to 128 on their own, and the colour step below to 0 to
  // 255.
  w::SetLightMapperLumelSize(1, 500);
  EXPECT_EQ(w::GetLightMapperLumelWidth(), 4);
  EXPECT_EQ(w::GetLightMapperLumelHeight(), 128);
  w::SetLightMapperColourStep(300);
  EXPECT_EQ(w::GetLightMapperColourStep(), 255);
  w::SetLightMapperColourStep(-3);
  EXPECT_EQ(w::GetLightMapperColourStep(), 0);
  w::SetLightMapperFolder("lm");
  EXPECT_STREQ(w::GetLightMapperFolder(), "lm");
}

TEST_F(LightMapperPieces, EntriesHoldEachMeshOnceAndTheTwoClearsDiffer) {
  const int32_t a = TriangleObject({Up(0, 0, 0, 10)});
  const int32_t b = next_++;
  o3::MakeObjectBox(b, 1, 1, 1);
  w::AddObjectToLightMapperEntry(a);
  w::AddObjectToLightMapperEntry(a);
  // Limb 0 is the mesh that the object already brought in, so adding it by limb finds it there
  // too.
  w::AddLimbToLightMapperEntry(a, 0);
  EXPECT_EQ(LM().entries.size(), 1u);
  w::AddLimbToLightMapperEntry(b, 1);   // no such limb
  w::AddLimbToLightMapperEntry(b, -1);
  w::AddObjectToLightMapperEntry(999);  // no such object
  EXPECT_EQ(LM().entries.size(), 1u);
  w::AddLimbToLightMapperEntry(b, 0);
  ASSERT_EQ(LM().entries.size(), 2u);
  EXPECT_EQ(LM().entries[1].object, o3::ObjectInSlot(b));
  EXPECT_EQ(LM().entries[1].reserved[0], -1);
  // An instance lights its source's meshes where the instance stands.
  const int32_t instance = next_++;
  o3::InstanceObject(instance, b);
  o3::PositionObject(instance, 40, 5, 6);
  // No entry is added, but the call still has an effect: the source object is moved to where the
  // instance stands, as the position check below shows.
  w::AddObjectToLightMapperEntry(instance);
  EXPECT_EQ(LM().entries.size(), 2u);  // the source's mesh is there already
  EXPECT_EQ(o3::ObjectInSlot(b)->transform.position.x, 40.0f);
  // The command clears the lights only; the entry clears both.
  LightMapperAddLight(0, 0, 0, 10, 1, 1, 1, 100, 0);
  LightMapperClearLights();
  EXPECT_TRUE(LM().lights.empty());
  EXPECT_EQ(LM().entries.size(), 2u);
  LightMapperAddLight(0, 0, 0, 10, 1, 1, 1, 100, 0);
  w::ClearLightMapperEntry();
  EXPECT_TRUE(LM().lights.empty());
  EXPECT_TRUE(LM().entries.empty());
}

std::vector<int32_t> g_codes;
// The observer gets nothing but the code, so the codes are collected in a list at file level,
// which the test clears before each phase.
void Record(int32_t code) { g_codes.push_back(code); }

TEST_F(LightMapperPieces, TheProgressWordPassesThroughItsCodesInOrder) {
  ThreeRooms();
  w::BuildUniverse();
  g_codes.clear();
  w::SetLightMapperProgressObserver(&Record);
  LightMapperAddUniverse();
  ASSERT_GE(g_codes.size(), 4u);
  EXPECT_EQ(std::vector<int32_t>(g_codes.begin(), g_codes.begin() + 3), (std::vector<int32_t>{10001, 10002, 10003}));
  EXPECT_EQ(g_codes.back(), 10009);
  // Each mesh: 10004 to 10006, then 10007 and 10008 when it is appended.
  size_t appended = 0;
  // Starts after the three opening codes and stops before the closing 10009. A mesh takes 3 codes
  // if it is passed over and 5 if it is appended, so i moves by either amount.
  for (size_t i = 3; i + 1 < g_codes.size();) {
    ASSERT_EQ(g_codes[i], 10004) << i;
    ASSERT_EQ(g_codes[i + 1], 10005);
    ASSERT_EQ(g_codes[i + 2], 10006);
    i += 3;
    if (g_codes[i] == 10007) {
      ASSERT_EQ(g_codes[i + 1], 10008);
      ++appended;
      i += 2;
    }
  }
  EXPECT_EQ(appended, LM().entries.size());
  EXPECT_EQ(appended, U()->buildMeshes.size());  // every node mesh once
  EXPECT_EQ(engine::core::GetCoreData()->TraceCode, 10009);

  g_codes.clear();
  LightMapperAddLight(0, 50, 0, 100, 255, 255, 255, 100, 0);
  LightMapperAddLight(200, 50, 0, 100, 255, 255, 255, 100, 0);
  // Counted before the build, so the expected codes do not depend on what the build leaves in the
  // list.
  const size_t entries = LM().entries.size();
  LightMapperBuild(4, 0);
  std::vector<int32_t> expected = {10011, 10021, 10022, 11000};
  // One code per entry in rising order: three entries would give 11001, 11002 and 11003.
  for (size_t e = 0; e < entries; ++e) expected.push_back(11001 + static_cast<int32_t>(e));
  expected.push_back(19001);
  expected.push_back(19002);
  EXPECT_EQ(g_codes, expected);
  EXPECT_EQ(engine::core::GetCoreData()->TraceCode, 19002);
  // The build stores a light's area as the index plus one, so area 0 is kept as 1.
  EXPECT_EQ(LM().lights[0].area, AreaOf({0, 50, 0}) + 1);
  EXPECT_EQ(LM().lights[1].area, AreaOf({200, 50, 0}) + 1);
}

}  // namespace
}  // namespace lmtest
