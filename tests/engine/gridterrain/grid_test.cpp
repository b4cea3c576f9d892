// Grid terrain records, points, tiles, shifts and the transform, on the null device.
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/commands/gridterrain.h"
#include "platform/random.h"
#include "platform/services.h"
#include "tests/engine/gridterrain/fixture.h"

namespace gridtest {
namespace {

class Grid : public GridTest {
 protected:
  // Hides the choice of device from the tests below; each begins with no grid made.
  void SetUp() override { StartNull(); }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// ---- Making ----

TEST_F(Grid, MakeMatrixChecksAndFailures) {
  // One call of MakeMatrix and the code it must leave, with 0 for success. The text in `what`
  // names the row when a check fails.
  struct Case {
    const char* what;
    int32_t number;
    float width, depth;
    int32_t tilesX, tilesZ;
    int32_t error;
  };
  // The failing rows in range all use number 2, so a row that wrongly made a grid would be caught
  // by its existence check. 50000 x 50000 tiles of four 36-byte vertices need 360,000,000,000
  // bytes, beyond 32 bits; 2000 x 1000 need 288,000,000, which fit but are refused all the same.
  const Case cases[] = {
      {"a plain grid", 1, 10, 20, 4, 4, 0},
      {"number 0", 0, 10, 10, 4, 4, 7010},
      {"number above the range", 22000001, 10, 10, 4, 4, 7010},
      {"width 0", 2, 0, 10, 4, 4, 7011},
      {"negative depth", 2, 10, -1, 4, 4, 7011},
      {"NaN width", 2, kNaN, 10, 4, 4, 7011},
      {"infinite depth", 2, 10, kInf, 4, 4, 7011},
      {"width beyond an int32", 2, 3e9f, 10, 4, 4, 7011},
      {"no tiles across", 2, 10, 10, 0, 4, 7012},
      {"negative tiles in depth", 2, 10, 10, 4, -3, 7012},
      {"width 0.5 is cut to 0", 2, 0.5f, 10, 4, 4, 7015},
      {"byte counts beyond 32 bits", 2, 10, 10, 50000, 50000, 7015},
      {"tile counts at the int32 limit", 2, 10, 10, 2147483647, 2147483647, 7015},
      {"more than the device holds", 2, 10, 10, 2000, 1000, 7015},
  };
  for (const Case& c : cases) {
    ClearError();
    gt::MakeMatrix(c.number, c.width, c.depth, c.tilesX, c.tilesZ);
    EXPECT_EQ(Error(), c.error) << c.what;
    // Existence is asked only for numbers from 1 to 22000000; the others are judged by their error
    // code.
    if (c.number >= 1 && c.number <= 22000000) {
      EXPECT_EQ(gt::MatrixExists(c.number), c.error == 0 ? 1 : 0) << c.what;
    }
  }
  gt::MatrixRecord* r = Record(1);
  ASSERT_NE(r, nullptr);
  // Four tiles in a direction have five points, since both edges count, which makes 5 x 5 = 25 for
  // the grid.
  EXPECT_EQ(r->pointsX, 5);
  EXPECT_EQ(r->pointsZ, 5);
  EXPECT_EQ(r->points.size(), 25u);
}

TEST_F(Grid, RefusedVertexBufferAddsNothing) {
  device_->refuseVertexBuffers = true;
  gt::MakeMatrix(3, 10, 10, 2, 2);
  EXPECT_EQ(Error(), 7015);
  // The failed attempt must leave no record behind. Otherwise the second call with the same number
  // would end in 7009, the code for a number in use, and not succeed.
  EXPECT_EQ(gt::MatrixExists(3), 0);
  device_->refuseVertexBuffers = false;
  ClearError();
  gt::MakeMatrix(3, 10, 10, 2, 2);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(gt::MatrixExists(3), 1);
}

TEST_F(Grid, MadeGridHasItsDefaultsAndFirstVertices) {
  // The fractions show the cut to whole units: 10.7 becomes 10 and 6.2 becomes 6, so a tile is 10
  // / 2 = 5 wide and 6 / 3 = 2 deep.
  gt::MakeMatrix(1, 10.7f, 6.2f, 2, 3);
  ASSERT_EQ(Error(), 0);
  gt::MatrixRecord* r = Record(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 10);
  EXPECT_EQ(r->depth, 6);
  EXPECT_EQ(r->filter, 2);
  EXPECT_EQ(r->addressMode, 1);
  EXPECT_EQ(r->mipFilter, 2);
  EXPECT_EQ(r->lighting, 1);
  EXPECT_EQ(r->cull, 1);
  EXPECT_EQ(r->fog, 1);
  EXPECT_EQ(r->ambient, 1);
  EXPECT_EQ(r->blend, 0);
  EXPECT_EQ(r->latePass, 0);
  EXPECT_EQ(r->textureAcross * r->textureDown, 1);
  // Tiles share no vertices: 2 x 3 tiles with 4 vertices of 36 bytes each take 864 bytes.
  EXPECT_EQ(r->vertexBuffer->Length(), 2u * 3u * 4u * 36u);
  EXPECT_EQ(r->vertexBuffer->Fvf(), 0x152u);
  // Tile (1, 2): lower corner (5, 4) with dx 5 and dz 2.
  std::vector<gt::MatrixVertex> v = Vertices(1);
  // Tiles lie row by row, two to a row here, so tile (1, 2) is number 2 * 2 + 1 = 5 and its
  // vertices start at 20.
  const gt::MatrixVertex* q = &v[(2 * 2 + 1) * 4];
  // The corners run from low x and low z to high z, then high x, then back to low z. v falls as z
  // grows, so the top of the image lies at the far edge of the tile.
  const float corners[4][4] = {{5, 4, 0, 1}, {5, 6, 0, 0}, {10, 6, 1, 0}, {10, 4, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q[i].x, corners[i][0]) << i;
    EXPECT_FLOAT_EQ(q[i].y, corners[i][1]) << i;
    EXPECT_FLOAT_EQ(q[i].z, 0.0f);
    EXPECT_FLOAT_EQ(q[i].nz, -1.0f);
    EXPECT_EQ(q[i].diffuse, 0x80FFFFFFu);
    EXPECT_FLOAT_EQ(q[i].u, corners[i][2]) << i;
    EXPECT_FLOAT_EQ(q[i].v, corners[i][3]) << i;
  }
  // The x rotation of 90 degrees stands the mesh up: (x, y, -h) goes to (x, h, y).
  platform::math::Vec3 p = platform::math::Vec3TransformCoord({3, 5, -2}, r->world);
  EXPECT_NEAR(p.x, 3, 1e-5);
  EXPECT_NEAR(p.y, 2, 1e-5);
  EXPECT_NEAR(p.z, 5, 1e-5);
  EXPECT_FLOAT_EQ(gt::MatrixAngleX(1), 90.0f);
}

// A grid takes one index buffer while its index count fits, and several chunks beyond that. A full
// chunk has 21844 triangles, which is 10922 tiles or 65532 indices; one more tile would make
// 65538, past the 16-bit range.
TEST_F(Grid, IndicesFitOneBufferOrSplitIntoRebasedChunks) {
  struct Case {
    int32_t tilesX, tilesZ;
    std::vector<uint32_t> chunkTriangles;  // empty: one index buffer
  };
  // The chunks add up to two triangles per tile: 110 x 100 tiles give 22000 = 21844 + 156, and 200
  // x 300 give 120000 = 5 * 21844 + 10780.
  const Case cases[] = {
      {100, 100, {}},
      {110, 100, {21844, 156}},
      {200, 300, {21844, 21844, 21844, 21844, 21844, 10780}},
  };
  int32_t number = 1;
  for (const Case& c : cases) {
    gt::MakeMatrix(number, 100, 100, c.tilesX, c.tilesZ);
    ASSERT_EQ(Error(), 0);
    gt::MatrixRecord* r = Record(number);
    if (c.chunkTriangles.empty()) {
      ASSERT_NE(r->indexBuffer, nullptr);
      EXPECT_EQ(r->indexChunkCount, 0);
      std::vector<uint16_t> i = Indices(r->indexBuffer.get());
      ASSERT_EQ(i.size(), static_cast<size_t>(c.tilesX) * c.tilesZ * 6);
      const size_t last = i.size() - 6;
      // First vertex of the last tile: (10000 - 1) * 4 = 39996 for 100 x 100 tiles. Its two
      // triangles share the diagonal from b to b + 2.
      const auto b = static_cast<uint16_t>((c.tilesX * c.tilesZ - 1) * 4);
      EXPECT_EQ(std::vector<uint16_t>(i.begin() + last, i.end()),
                (std::vector<uint16_t>{b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)}));
    } else {
      EXPECT_EQ(r->indexBuffer, nullptr);
      ASSERT_EQ(r->indexChunks.size(), c.chunkTriangles.size());
      // The stored count is one less than the number of chunks, so two chunks give 1. The
      // single-buffer case above stores 0.
      EXPECT_EQ(r->indexChunkCount, static_cast<int32_t>(c.chunkTriangles.size()) - 1);
      for (size_t k = 0; k < c.chunkTriangles.size(); ++k) {
        std::vector<uint16_t> i = Indices(r->indexChunks[k].get());
        ASSERT_EQ(i.size(), c.chunkTriangles[k] * 3) << k;
        // Every chunk addresses its own vertices from 0.
        EXPECT_EQ(std::vector<uint16_t>(i.begin(), i.begin() + 6), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3})) << k;
        // Two triangles use four vertices, so a chunk of 156 triangles has 312 vertices and ends
        // on index 311.
        EXPECT_EQ(i.back(), c.chunkTriangles[k] * 2 - 1) << k;
      }
    }
    ++number;
  }
}

TEST_F(Grid, ExistingNumberLeavesTheGridAsItWas) {
  gt::MakeMatrix(5, 10, 10, 2, 2);
  gt::SetMatrixHeight(5, 1, 1, 7.0f);
  // Comparing the address of the buffer shows that the refused call did not replace it with a new
  // one.
  platform::VertexBuffer* before = Record(5)->vertexBuffer.get();
  gt::MakeMatrix(5, 40, 40, 8, 8);
  EXPECT_EQ(Error(), 7009);
  EXPECT_EQ(Record(5)->tilesX, 2);
  EXPECT_EQ(Record(5)->width, 10);
  EXPECT_EQ(Record(5)->vertexBuffer.get(), before);
  EXPECT_FLOAT_EQ(gt::GetMatrixHeight(5, 1, 1), 7.0f);
}

TEST_F(Grid, MissingAndOutOfRangeNumbers) {
  // Number -4 lies outside the range and gives 7010; number 9 is allowed but has no grid and gives
  // 7013. The two getters also check that they return 0 in both situations.
  struct Case {
    const char* what;
    std::function<void(int32_t)> call;
  };
  const Case cases[] = {
      {"DeleteMatrix", [](int32_t n) { gt::DeleteMatrix(n); }},
      {"PositionMatrix", [](int32_t n) { gt::PositionMatrix(n, 1, 2, 3); }},
      {"UpdateMatrix", [](int32_t n) { gt::UpdateMatrix(n); }},
      {"SetMatrixHeight", [](int32_t n) { gt::SetMatrixHeight(n, 0, 0, 1); }},
      {"SetMatrixTexture", [](int32_t n) { gt::SetMatrixTexture(n, 1, 1, 1); }},
      {"SetMatrixBlendMode", [](int32_t n) { gt::SetMatrixBlendMode(n, 1); }},
      {"ShiftMatrixRowsUp", [](int32_t n) { gt::ShiftMatrixRowsUp(n); }},
      {"GetMatrixHeight", [](int32_t n) { EXPECT_EQ(gt::GetMatrixHeight(n, 0, 0), 0.0f); }},
      {"MatrixWireframe", [](int32_t n) { EXPECT_EQ(gt::MatrixWireframe(n), 0); }},
  };
  for (const Case& c : cases) {
    ClearError();
    c.call(-4);
    EXPECT_EQ(Error(), 7010) << c.what;
    ClearError();
    c.call(9);
    EXPECT_EQ(Error(), 7013) << c.what;
  }
  // The transform operations have their own codes.
  ClearError();
  gt::MoveMatrix(0, 1);
  EXPECT_EQ(Error(), 7006);
  // The code is not cleared before this call, so it also shows that a later error replaces an
  // earlier one.
  gt::TurnMatrix(9, 1);
  EXPECT_EQ(Error(), 7008);
  ClearError();
  // Asking whether a grid exists is a plain question: a missing number gives 0 and raises nothing.
  EXPECT_EQ(gt::MatrixExists(9), 0);
  EXPECT_EQ(Error(), 0);
}

TEST_F(Grid, DeleteForgetsTheRecordFoundLast) {
  gt::MakeMatrix(1, 10, 10, 1, 1);
  gt::MakeMatrix(2, 10, 10, 1, 1);
  // Makes grid 1 the number used last. Were its record still remembered after the delete, the next
  // height call would write through it and raise no error.
  gt::SetMatrixHeight(1, 0, 0, 3.0f);
  gt::DeleteMatrix(1);
  ClearError();
  gt::SetMatrixHeight(1, 0, 0, 4.0f);
  EXPECT_EQ(Error(), 7013);
  gt::MakeMatrix(1, 20, 20, 2, 2);
  // The new grid starts from its own points, without the 3.0 given to the deleted one.
  EXPECT_EQ(gt::GetMatrixHeight(1, 0, 0), 0.0f);
  EXPECT_EQ(Record(1)->tilesX, 2);
}

TEST_F(Grid, MakingCallsTheAutomaticCameraHook) {
  // Static, so that the hook below can use it without a capture. It outlives the test, hence the
  // clear before use.
  static std::vector<float> seen;
  seen.clear();
  links_.camera.AutoCameraFocusEntry = [](float x, float y, float z, float size) { seen = {x, y, z, size}; };
  gt::MakeMatrix(1, 40, 60, 4, 4);
  // The hook gets the middle of the grid, 40 / 2 and 60 / 2 at height 0. The size of 10 equals the
  // width of one tile, 40 / 4.
  EXPECT_EQ(seen, (std::vector<float>{20, 0, 30, 10}));
  seen.clear();
  gt::MakeMatrix(1, 40, 60, 4, 4);  // exists: no hook
  EXPECT_TRUE(seen.empty());
}

// ---- Settings ----

TEST_F(Grid, SettingsStoreWhatTheyShould) {
  gt::MakeMatrix(1, 10, 10, 2, 2);
  // The pointer stays valid through the table, because no row makes or deletes a grid.
  gt::MatrixRecord* r = Record(1);
  struct Case {
    const char* what;
    std::function<void()> call;
    std::function<bool()> check;
  };
  // The rows run in order on one grid, and each starts from what the row before left. The two
  // refused texture modes are checked against the values stored by mode 2, so moving them would
  // change what they prove. An accepted mode is stored plus one: 2 becomes address mode 3 and 1
  // becomes 2.
  const Case cases[] = {
      {"texture mode 2 clamps", [] { gt::SetMatrixTextureMode(1, 2, 0); },
       [r] { return r->addressMode == 3 && r->mipFilter == 0; }},
      {"texture mode 3 changes nothing", [] { gt::SetMatrixTextureMode(1, 3, 1); },
       [r] { return r->addressMode == 3 && r->mipFilter == 0; }},
      {"texture mode -1 changes nothing", [] { gt::SetMatrixTextureMode(1, -1, 1); },
       [r] { return r->addressMode == 3 && r->mipFilter == 0; }},
      {"texture mode 1 mirrors", [] { gt::SetMatrixTextureMode(1, 1, 1); },
       [r] { return r->addressMode == 2 && r->mipFilter == 1; }},
      {"render states: 1 is on, 2 and 0 off, the filter as given",
       [] { gt::SetMatrixRenderStates(1, 2, 1, 0, 7, 2, 1, 0); },
       [r] {
         // The arguments after the number go to wireframe, transparency, cull, filter, lighting,
         // fog and ambient in that order. Only the exact value 1 switches a flag on, so the 2
         // given for wireframe and lighting is stored as 0, while the filter keeps its 7.
         return r->wireframe == 0 && r->transparency == 1 && r->cull == 0 && r->filter == 7 && r->lighting == 0 &&
                r->fog == 1 && r->ambient == 0;
       }},
      {"blend mode: blended in the late pass", [] { gt::SetMatrixBlendMode(1, 3); },
       [r] { return r->blend == 1 && r->blendMode == 3 && r->latePass == 1; }},
      {"priority 0: back in the first pass, still blended", [] { gt::SetMatrixPriority(1, 0); },
       [r] { return r->blend == 1 && r->latePass == 0; }},
      {"priority 2 is not late", [] { gt::SetMatrixPriority(1, 2); }, [r] { return r->latePass == 0; }},
      {"priority 1 is late", [] { gt::SetMatrixPriority(1, 1); }, [r] { return r->latePass == 1; }},
      {"blending off: first pass", [] { gt::SetMatrixBlendOff(1); }, [r] { return r->blend == 0 && r->latePass == 0; }},
      {"blending on: mode 0, late", [] { gt::SetMatrixBlendOn(1); },
       [r] { return r->blend == 1 && r->blendMode == 0 && r->latePass == 1; }},
      {"wireframe on", [] { gt::SetMatrixWireframeOn(1); }, [] { return gt::MatrixWireframe(1) == 1; }},
      {"wireframe off", [] { gt::SetMatrixWireframeOff(1); }, [] { return gt::MatrixWireframe(1) == 0; }},
      {"tile inset", [] { gt::SetMatrixTileInset(1, 0.01f, 0.02f); },
       [r] { return r->tileInset[0] == 0.01f && r->tileInset[1] == 0.02f; }},
      {"position", [] { gt::PositionMatrix(1, 1, -2, 3); },
       [] { return gt::MatrixPositionX(1) == 1 && gt::MatrixPositionY(1) == -2 && gt::MatrixPositionZ(1) == 3; }},
  };
  for (const Case& c : cases) {
    ClearError();
    c.call();
    EXPECT_EQ(Error(), 0) << c.what;
    EXPECT_TRUE(c.check()) << c.what;
  }
}

// ---- Points and tiles ----

TEST_F(Grid, PointAndTileRanges) {
  // Four tiles each way give points 0 to 4 but tiles 0 to 3, so (4, 4) is a valid point while (4,
  // 0) is no valid tile.
  gt::MakeMatrix(1, 10, 10, 4, 4);
  gt::SetMatrixTexture(1, 0, 1, 1);  // 501 is raised; the grid keeps one tile texture
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t error;
  };
  // Each axis is tested by itself. With 5 points to a row, (5, 0) would otherwise fall on the
  // storage of point (0, 1) and pass unnoticed.
  const Case cases[] = {
      {"height at the far corner (4, 4)", [] { gt::SetMatrixHeight(1, 4, 4, 2); }, 0},
      {"height at (5, 0)", [] { gt::SetMatrixHeight(1, 5, 0, 2); }, 7017},
      {"height at (0, -1)", [] { gt::SetMatrixHeight(1, 0, -1, 2); }, 7017},
      {"normal at (0, 5)", [] { gt::SetMatrixNormal(1, 0, 5, 0, 1, 0); }, 7017},
      {"tile at (3, 3)", [] { gt::SetMatrixTile(1, 3, 3, 1); }, 0},
      {"tile at (4, 0)", [] { gt::SetMatrixTile(1, 4, 0, 1); }, 7017},
      {"tile texture 0", [] { gt::SetMatrixTile(1, 0, 0, 0); }, 7016},
      {"tile texture 2 of 1", [] { gt::SetMatrixTile(1, 0, 0, 2); }, 7016},
      {"fill with tile texture 2 of 1", [] { gt::FillMatrix(1, 9, 2); }, 7016},
  };
  for (const Case& c : cases) {
    ClearError();
    c.call();
    EXPECT_EQ(Error(), c.error) << c.what;
  }
  EXPECT_FLOAT_EQ(gt::GetMatrixHeight(1, 4, 4), 2.0f);
  EXPECT_FLOAT_EQ(gt::GetMatrixHeight(1, 0, 0), 0.0f);  // the refused fill changed nothing
  ClearError();
  // A read outside the grid returns 0 and also raises the error, so the value alone does not tell
  // it from a flat point.
  EXPECT_EQ(gt::GetMatrixHeight(1, 5, 0), 0.0f);
  EXPECT_EQ(Error(), 7017);
}

TEST_F(Grid, NormalsAreStoredInTheMeshAxes) {
  gt::MakeMatrix(1, 10, 10, 2, 2);
  struct Case {
    float nx, ny, nz;
    float stored[3];
  };
  // A normal (nx, ny, nz) is stored as (nx, nz, -ny), because the mesh lies in its own x-y plane
  // until the 90 degree x turn stands it up. Stored (1, 3, -2) turns back into (1, 2, 3) in the
  // world.
  const Case cases[] = {{0, 1, 0, {0, 0, -1}}, {1, 2, 3, {1, 3, -2}}, {0, -1, 0, {0, 0, 1}}};
  for (const Case& c : cases) {
    gt::SetMatrixNormal(1, 1, 1, c.nx, c.ny, c.nz);
    const gt::MatrixPoint& p = Record(1)->Point(1, 1);
    EXPECT_EQ(p.normal[0], c.stored[0]);
    EXPECT_EQ(p.normal[1], c.stored[1]);
    EXPECT_EQ(p.normal[2], c.stored[2]);
  }
}

TEST_F(Grid, HeightReachesTheVerticesOnlyThroughUpdate) {
  gt::MakeMatrix(1, 10, 10, 2, 2);
  gt::SetMatrixHeight(1, 1, 1, 4.0f);
  // The getter reads the points, which change at once; the vertices stay flat until the update
  // copies the heights over.
  EXPECT_FLOAT_EQ(gt::GetMatrixHeight(1, 1, 1), 4.0f);
  for (const gt::MatrixVertex& v : Vertices(1)) EXPECT_EQ(v.z, 0.0f);
  gt::UpdateMatrix(1);
  int32_t lifted = 0;
  for (const gt::MatrixVertex& v : Vertices(1)) {
    // Two tiles across 10 units are 5 apart, so the middle point lies at (5, 5). A height is
    // written as negative z, 4 becoming -4, since the mesh's -z points up in the world.
    if (v.x == 5.0f && v.y == 5.0f) {
      EXPECT_EQ(v.z, -4.0f);
      ++lifted;
    } else {
      EXPECT_EQ(v.z, 0.0f);
    }
  }
  EXPECT_EQ(lifted, 4);  // the centre point is a corner of all four tiles
}

// The whole vertex buffer of a 2 x 2 grid after an update, field by field.
TEST_F(Grid, UpdateWritesHeightsNormalsAndInsetCells) {
  // The image has four cells, so each of the four tiles can show a different one.
  MakeCellImage(1, 2, 2, 4, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
  gt::MakeMatrix(1, 4, 4, 2, 2);
  gt::SetMatrixTexture(1, 1, 2, 2);
  ASSERT_EQ(Error(), 0);
  gt::SetMatrixTileInset(1, 0.01f, 0.01f);
  // Heights: point (x, z) gets 10 z + x; normal (x, 1, z) given, stored (x, z, -1).
  for (int32_t z = 0; z <= 2; ++z) {
    // Every point gets its own height and normal, so a corner that read the wrong point would show
    // up in the comparison.
    for (int32_t x = 0; x <= 2; ++x) {
      gt::SetMatrixHeight(1, x, z, static_cast<float>(10 * z + x));
      gt::SetMatrixNormal(1, x, z, static_cast<float>(x), 1, static_cast<float>(z));
    }
  }
  // The cells are given out in reverse, so a tile that used its own position in place of its tile
  // number would fail.
  const int32_t tiles[2][2] = {{4, 3}, {2, 1}};  // [z][x]
  for (int32_t z = 0; z < 2; ++z)
    for (int32_t x = 0; x < 2; ++x) gt::SetMatrixTile(1, x, z, tiles[z][x]);
  gt::UpdateMatrix(1);
  std::vector<gt::MatrixVertex> v = Vertices(1);
  ASSERT_EQ(v.size(), 16u);
  const int32_t cornerOffset[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};  // point of each corner from the tile's
  for (int32_t tz = 0; tz < 2; ++tz) {
    for (int32_t tx = 0; tx < 2; ++tx) {
      const int32_t t = tiles[tz][tx];
      // Tile numbers count from 1, row by row through the image. For t = 3, (3 - 1) % 2 = 0 gives
      // u from 0 and (3 - 1) / 2 = 1 gives v from 0.5; the division is done on integers before the
      // cast.
      const float uLow = static_cast<float>((t - 1) % 2) / 2, vLow = static_cast<float>((t - 1) / 2) / 2;
      // The inset pulls each edge inwards. Cell 4 covers 0.5 to 1 both ways and is drawn from 0.51
      // to 0.99.
      const float uv[4][2] = {{uLow + 0.01f, vLow + 0.5f - 0.01f},
                              {uLow + 0.01f, vLow + 0.01f},
                              {uLow + 0.5f - 0.01f, vLow + 0.01f},
                              {uLow + 0.5f - 0.01f, vLow + 0.5f - 0.01f}};
      for (int32_t c = 0; c < 4; ++c) {
        const gt::MatrixVertex& q = v[(tz * 2 + tx) * 4 + c];
        // Neighbouring tiles reach the same point from different corners, so its height and normal
        // must appear in each of them.
        const int32_t px = tx + cornerOffset[c][0], pz = tz + cornerOffset[c][1];
        SCOPED_TRACE("tile " + std::to_string(tx) + "," + std::to_string(tz) + " corner " + std::to_string(c));
        EXPECT_EQ(q.x, static_cast<float>(2 * px));
        EXPECT_EQ(q.y, static_cast<float>(2 * pz));
        EXPECT_EQ(q.z, -static_cast<float>(10 * pz + px));
        EXPECT_EQ(q.nx, static_cast<float>(px));
        EXPECT_EQ(q.ny, static_cast<float>(pz));
        EXPECT_EQ(q.nz, -1.0f);
        EXPECT_EQ(q.diffuse, 0x80FFFFFFu);
        EXPECT_NEAR(q.u, uv[c][0], 1e-6);
        EXPECT_NEAR(q.v, uv[c][1], 1e-6);
      }
    }
  }
}

TEST_F(Grid, TileTextureSixOfFourByTwo) {
  MakeCellImage(1, 4, 2, 4, std::vector<uint32_t>(8, 0xFF808080u));
  gt::MakeMatrix(1, 10, 10, 1, 1);
  gt::SetMatrixTexture(1, 1, 4, 2);
  EXPECT_EQ(gt::MatrixTileCount(1), 8);
  gt::SetMatrixTile(1, 0, 0, 6);
  gt::UpdateMatrix(1);
  std::vector<gt::MatrixVertex> v = Vertices(1);
  // Tile 6 has offset 5: column 5 % 4 = 1 gives u from 0.25 to 0.5, and row 5 / 4 = 1 gives v from
  // 0.5 to 1. No inset is set here, so the cell's edges are met exactly.
  const float expected[4][2] = {{0.25f, 1.0f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.5f, 1.0f}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_FLOAT_EQ(v[c].u, expected[c][0]) << c;
    EXPECT_FLOAT_EQ(v[c].v, expected[c][1]) << c;
  }
}

TEST_F(Grid, SetMatrixTextureCases) {
  gt::MakeMatrix(1, 10, 10, 2, 2);
  // Switched on first, so that the check after the loop can show that the accepted texture turned
  // it off.
  gt::SetMatrixWireframeOn(1);
  MakeCellImage(2, 1, 1, 4, {0xFF00FF00u});
  struct Case {
    const char* what;
    int32_t image, across, down;
    int32_t error;
    int32_t tileCount;  // afterwards
    int32_t hasTexture;
  };
  // The accepted row comes last, because the others expect a grid that still has one tile texture
  // and no image. Two negatives need their own row, as -2 * -2 = 4 looks like a good count, and
  // 65536 * 65536 would wrap to 0 in 32 bits.
  const Case cases[] = {
      {"image 0", 0, 2, 2, 501, 1, 0},
      {"image above the range", 22000001, 2, 2, 501, 1, 0},
      {"missing image", 7, 2, 2, 502, 1, 0},
      {"across 0: nothing", 2, 0, 2, 0, 1, 0},
      {"down -3: nothing", 2, 2, -3, 0, 1, 0},
      {"across and down negative: nothing", 2, -2, -2, 0, 1, 0},
      {"a product beyond an int32: nothing", 2, 65536, 65536, 0, 1, 0},
      {"3 x 2", 2, 3, 2, 0, 6, 1},
  };
  for (const Case& c : cases) {
    ClearError();
    gt::SetMatrixTexture(1, c.image, c.across, c.down);
    EXPECT_EQ(Error(), c.error) << c.what;
    EXPECT_EQ(gt::MatrixTileCount(1), c.tileCount) << c.what;
    EXPECT_EQ(gt::MatrixHasTexture(1), c.hasTexture) << c.what;
  }
  EXPECT_EQ(gt::MatrixWireframe(1), 0);  // a texture switches wireframe off
  // A new texture leaves the tile numbers at 1, which is valid for any division of the image.
  for (int32_t z = 0; z < 2; ++z)
    for (int32_t x = 0; x < 2; ++x) EXPECT_EQ(Record(1)->Point(x, z).tile, 1);
}

TEST_F(Grid, TextureIsRaisedToPowersOfTwo) {
  struct Case {
    int32_t width, height;
    uint32_t textureWidth, textureHeight;
  };
  // Each side is raised by itself to the next power of two: 300 becomes 512 and 200 becomes 256.
  // Sides that already are one, such as 64, 32 and 1, keep their size.
  const Case cases[] = {{300, 200, 512, 256}, {64, 32, 64, 32}, {5, 1, 8, 1}};
  gt::MakeMatrix(1, 10, 10, 1, 1);
  int32_t image = 1;
  for (const Case& c : cases) {
    std::vector<uint32_t> pixels(static_cast<size_t>(c.width) * c.height, 0xFF336699u);
    engine::image::SetImageData(image, c.width, c.height, 32, reinterpret_cast<const uint8_t*>(pixels.data()),
                                pixels.size() * 4);
    // The texture is looked up only after the grid has taken the image, and each case uses a new
    // image number so that no earlier texture is found.
    gt::SetMatrixTexture(1, image, 1, 1);
    platform::Texture* texture = engine::image::GetImageTexture(image);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->LevelDesc(0).width, c.textureWidth) << c.width;
    EXPECT_EQ(texture->LevelDesc(0).height, c.textureHeight) << c.height;
    ++image;
  }
}

TEST_F(Grid, FillAndGroundHeight) {
  gt::MakeMatrix(1, 20, 10, 2, 1);  // cells of 10 x 10
  // Fills every point, the edges included; the four heights set below then replace those of the
  // first cell.
  gt::FillMatrix(1, 2.0f, 1);
  EXPECT_EQ(Error(), 0);
  EXPECT_FLOAT_EQ(gt::GetMatrixHeight(1, 2, 1), 2.0f);
  // Points (0,0) 0, (1,0) 10, (0,1) 20, (1,1) 30; the rest 2.
  gt::SetMatrixHeight(1, 0, 0, 0);
  gt::SetMatrixHeight(1, 1, 0, 10);
  gt::SetMatrixHeight(1, 0, 1, 20);
  gt::SetMatrixHeight(1, 1, 1, 30);
  struct Case {
    float x, z, height;
  };
  // A cell is split along the diagonal from (x0, z0) to (x0 + dx, z0 + dz), and the height comes
  // from the plane of the triangle hit. Places outside the grid still get an answer, while a
  // coordinate that is not finite gives 0.
  const Case cases[] = {
      {0, 0, 0},        {5, 0, 5},       // along the edge with (10, 0)
      {8, 2, 12},       // the triangle with the corner (x0 + dx, z0): 0 + 10 * 0.8 + 20 * 0.2
      {2, 8, 18},       // the one with (x0, z0 + dz): 0 + 20 * 0.8 + 10 * 0.2
      {5, 5, 15},       // on the diagonal
      {-5, -5, -15},    // the first cell, its plane extended
      {1e30f, 0, 2},    // far away: the last point
      {kNaN, 1, 0},     {1, kInf, 0},  {-kInf, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(gt::GetGroundHeight(1, c.x, c.z), c.height, 1e-4) << c.x << ", " << c.z;
  }
}

TEST_F(Grid, RandomHeightsFollowTheClockSeed) {
  // The heights are seeded from the clock, so a fixed clock makes them repeatable.
  platform::FakeClock clock(4242);
  platform::SetClock(&clock);
  gt::MakeMatrix(1, 10, 10, 3, 3);
  gt::MakeMatrix(2, 10, 10, 3, 3);
  gt::RandomizeMatrix(1, 50);
  // Sets the same time again, so that both grids start from the same seed.
  clock.Set(4242);
  gt::RandomizeMatrix(2, 50);
  // Replays the sequence with the same seed. It matches only if the module draws one value per
  // point, along x first and then z, so an extra draw or another order would break the comparison.
  platform::SeedRandom(4242);
  bool varied = false;
  for (int32_t z = 0; z <= 3; ++z) {
    for (int32_t x = 0; x <= 3; ++x) {
      const float expected = static_cast<float>(platform::RandomValue() % 50);
      EXPECT_EQ(gt::GetMatrixHeight(1, x, z), expected);
      EXPECT_EQ(gt::GetMatrixHeight(2, x, z), expected);
      // Guards against a sequence of equal values, which would satisfy the comparisons above
      // without proving anything.
      varied = varied || expected != gt::GetMatrixHeight(1, 0, 0);
    }
  }
  EXPECT_TRUE(varied);
  // A range of 0 has to be handled apart from the rest, since a remainder by 0 is undefined; all
  // heights become 0.
  gt::RandomizeMatrix(1, 0);
  for (const gt::MatrixPoint& p : Record(1)->points) EXPECT_EQ(p.height, 0.0f);
  // The fake clock is a local variable, so it must be detached before the test ends and it is
  // destroyed.
  platform::SetClock(nullptr);
}

// ---- Shifts ----

// A 3 x 2 grid: point (x, z) has height 10 z + x, normal x-value 100 + 10 z + x
// and (where a tile is) tile 1 + 3 z + x of a 3 x 2 texture.
class Shifts : public Grid {
 protected:
  void SetUp() override {
    Grid::SetUp();
    MakeCellImage(1, 3, 2, 2, std::vector<uint32_t>(6, 0xFFFFFFFFu));
    Build();
  }
  static void Build() {
    // Making a number that exists is refused and would leave the shifted grid in place, so the old
    // one goes first.
    if (gt::MatrixExists(1)) gt::DeleteMatrix(1);
    gt::MakeMatrix(1, 6, 4, 3, 2);
    // The texture must come before the tiles: until it gives the grid 3 x 2 = 6 cells, any tile
    // number above 1 is refused.
    gt::SetMatrixTexture(1, 1, 3, 2);
    for (int32_t z = 0; z <= 2; ++z) {
      for (int32_t x = 0; x <= 3; ++x) {
        gt::SetMatrixHeight(1, x, z, static_cast<float>(10 * z + x));
        gt::SetMatrixNormal(1, x, z, static_cast<float>(100 + 10 * z + x), 0, 0);
        // The last column and the last row hold points but begin no tile, so setting one there
        // would raise 7017.
        if (x < 3 && z < 2) gt::SetMatrixTile(1, x, z, 1 + 3 * z + x);
      }
    }
  }
  // Heights row by row (z = 0 first), then the tiles row by row.
  static std::vector<int32_t> Heights() {
    std::vector<int32_t> h;
    for (const gt::MatrixPoint& p : Record(1)->points) {
      h.push_back(static_cast<int32_t>(p.height));
      // Build gives each point a normal of 100 plus its height, so a shift that moved one without
      // the other fails here.
      EXPECT_EQ(p.normal[0], 100 + p.height);  // normals travel with the heights
    }
    return h;
  }
  static std::vector<int32_t> Tiles() {
    std::vector<int32_t> t;
    // Reads 3 x 2 tiles out of 4 x 3 points, leaving out the edge points that begin no tile.
    for (int32_t z = 0; z < 2; ++z)
      for (int32_t x = 0; x < 3; ++x) t.push_back(Record(1)->Point(x, z).tile);
    return t;
  }
};

TEST_F(Shifts, EachDirectionWrapsWithTheTilePeriod) {
  struct Case {
    const char* what;
    void (*shift)(int32_t);
    std::vector<int32_t> heights;
    std::vector<int32_t> tiles;
  };
  // The wrap uses the number of tiles, not of points. Rows up moves row 0 to 1 and row 1 to 2, and
  // refills row 0 from the old row 1; the old row 2 with 20 to 23 is lost. Columns right refills
  // column 0 from column 2, so its first height is 2 and not 3.
  const Case cases[] = {
      {"rows up", &ShiftMatrixRowsUp, {10, 11, 12, 13, 0, 1, 2, 3, 10, 11, 12, 13}, {4, 5, 6, 1, 2, 3}},
      {"rows down", &ShiftMatrixRowsDown, {10, 11, 12, 13, 20, 21, 22, 23, 10, 11, 12, 13}, {4, 5, 6, 1, 2, 3}},
      {"columns right", &ShiftMatrixColumnsRight, {2, 0, 1, 2, 12, 10, 11, 12, 22, 20, 21, 22}, {3, 1, 2, 6, 4, 5}},
      {"columns left", &ShiftMatrixColumnsLeft, {1, 2, 3, 1, 11, 12, 13, 11, 21, 22, 23, 21}, {2, 3, 1, 5, 6, 4}},
  };
  for (const Case& c : cases) {
    Build();  // the same starting grid for each direction
    c.shift(1);
    EXPECT_EQ(Error(), 0) << c.what;
    EXPECT_EQ(Heights(), c.heights) << c.what;
    EXPECT_EQ(Tiles(), c.tiles) << c.what;
  }
}

TEST_F(Shifts, ShiftsChangeOnlyThePointsUntilUpdate) {
  std::vector<gt::MatrixVertex> before = Vertices(1);
  // Brings the buffer level with the points first, so that any later difference can come only from
  // the shift.
  gt::UpdateMatrix(1);
  before = Vertices(1);
  gt::ShiftMatrixColumnsLeft(1);
  std::vector<gt::MatrixVertex> after = Vertices(1);
  ASSERT_EQ(before.size(), after.size());
  // The whole buffer is compared byte by byte, so a write to positions, normals or texture
  // coordinates would be seen as well.
  EXPECT_EQ(std::memcmp(before.data(), after.data(), before.size() * sizeof(gt::MatrixVertex)), 0);
  gt::UpdateMatrix(1);
  EXPECT_EQ(Vertices(1)[0].z, -1.0f);  // point (0, 0) now holds column 1's height
}

TEST_F(Shifts, PeriodicGridStaysPeriodic) {
  // Last row equal to the first, last column equal to the first.
  for (int32_t x = 0; x <= 3; ++x) gt::SetMatrixHeight(1, x, 2, gt::GetMatrixHeight(1, x, 0));
  // Together with the loop above this joins the edges: row 2 becomes 0, 1, 2, 0, and the far
  // corner (3, 2) holds the height of (0, 0).
  for (int32_t z = 0; z <= 2; ++z) gt::SetMatrixHeight(1, 3, z, gt::GetMatrixHeight(1, 0, z));
  // The shifts follow one another without a rebuild, so each must hand the next a grid whose edges
  // still match.
  for (void (*shift)(int32_t) : {&ShiftMatrixRowsUp, &ShiftMatrixRowsDown, &ShiftMatrixColumnsLeft,
                                 &ShiftMatrixColumnsRight, &ShiftMatrixRowsUp}) {
    shift(1);
    for (int32_t x = 0; x <= 3; ++x) EXPECT_EQ(gt::GetMatrixHeight(1, x, 2), gt::GetMatrixHeight(1, x, 0));
    for (int32_t z = 0; z <= 2; ++z) EXPECT_EQ(gt::GetMatrixHeight(1, 3, z), gt::GetMatrixHeight(1, 0, z));
  }
}

// ---- Transform and vectors ----

TEST_F(Grid, TransformOperations) {
  namespace pm = platform::math;
  gt::MakeMatrix(1, 10, 10, 1, 1);
  // The expected state after a call: the stored position and angles, and one mesh point sent
  // through the world matrix, which shows that the matrix was rebuilt from them.
  struct Case {
    const char* what;
    std::function<void()> call;
    pm::Vec3 position, angles;
    pm::Vec3 localPoint, worldPoint;  // a point of the mesh and where it lands
  };
  // The rows build on each other. The x angle alone keeps the y turn of 90 from the row before,
  // and moving right by 2 and up by 3 starts at (5, 0, 0); facing along +x, right is -z, which
  // gives (5, 3, -2). In the last row scale acts before the pivot: (1, 1, 1) becomes (2, 1, 0.5),
  // and the pivot's x turn makes it (2, -0.5, 1).
  const Case cases[] = {
      {"as made", [] {}, {0, 0, 0}, {90, 0, 0}, {1, 2, -3}, {1, 3, 2}},
      {"flat, turned 90 about y", [] { gt::RotateMatrix(1, 0, 90, 0); }, {0, 0, 0}, {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
      {"x angle alone", [] { gt::XRotateMatrix(1, 90); }, {0, 0, 0}, {90, 90, 0}, {0, 0, 0}, {0, 0, 0}},
      {"point at a place ahead and below", [] { gt::RotateMatrix(1, 0, 0, 0); gt::PointMatrix(1, 10, -10, 0); },
       {0, 0, 0}, {45, 90, 0}, {0, 0, 1}, {0.7071068f, -0.7071068f, 0}},
      {"move forward", [] { gt::RotateMatrix(1, 0, 90, 0); gt::MoveMatrix(1, 5); }, {5, 0, 0}, {0, 90, 0},
       {0, 0, 0}, {5, 0, 0}},
      {"move right and up", [] { gt::MoveMatrixRight(1, 2); gt::MoveMatrixUp(1, 3); }, {5, 3, -2}, {0, 90, 0},
       {0, 0, 0}, {5, 3, -2}},
      {"turn in free flight", [] { gt::PositionMatrix(1, 0, 0, 0); gt::RotateMatrix(1, 0, 0, 0); gt::TurnMatrix(1, 90); },
       {0, 0, 0}, {0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
      {"pitch after the turn", [] { gt::PitchMatrix(1, 90); }, {0, 0, 0}, {90, 90, 0}, {0, 0, 1}, {0, -1, 0}},
      {"roll alone", [] { gt::RotateMatrix(1, 0, 0, 0); gt::RollMatrix(1, 90); }, {0, 0, 0}, {0, 0, 90},
       {1, 0, 0}, {0, 1, 0}},
      {"a fixed pivot comes before the angles",
       [] { gt::RotateMatrix(1, 90, 0, 0); gt::FixMatrixPivot(1); gt::YRotateMatrix(1, 90); }, {0, 0, 0},
       {0, 90, 0}, {0, 0, -1}, {0, 1, 0}},
      {"scale in percent", [] { gt::RotateMatrix(1, 0, 0, 0); gt::FixMatrixPivot(1); gt::ScaleMatrix(1, 200, 100, 50); },
       {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {2, -0.5f, 1}},  // the pivot kept its x turn
  };
  for (const Case& c : cases) {
    ClearError();
    c.call();
    EXPECT_EQ(Error(), 0) << c.what;
    gt::MatrixRecord* r = Record(1);
    EXPECT_NEAR(r->position.x, c.position.x, 1e-4) << c.what;
    EXPECT_NEAR(r->position.y, c.position.y, 1e-4) << c.what;
    EXPECT_NEAR(r->position.z, c.position.z, 1e-4) << c.what;
    // Angles are in degrees and some are worked back from a direction or a rotation, so they get a
    // wider tolerance than the positions.
    EXPECT_NEAR(gt::MatrixAngleX(1), c.angles.x, 1e-3) << c.what;
    EXPECT_NEAR(gt::MatrixAngleY(1), c.angles.y, 1e-3) << c.what;
    EXPECT_NEAR(gt::MatrixAngleZ(1), c.angles.z, 1e-3) << c.what;
    pm::Vec3 p = pm::Vec3TransformCoord(c.localPoint, r->world);
    EXPECT_NEAR(p.x, c.worldPoint.x, 1e-4) << c.what;
    EXPECT_NEAR(p.y, c.worldPoint.y, 1e-4) << c.what;
    EXPECT_NEAR(p.z, c.worldPoint.z, 1e-4) << c.what;
  }
}

TEST_F(Grid, PositionThroughVectors) {
  gt::MakeMatrix(1, 10, 10, 1, 1);
  engine::vectors::MakeVector3(5);
  engine::vectors::SetVector3(5, 1, 2, 3);
  gt::PositionMatrixToVector3(1, 5);
  EXPECT_EQ(Error(), 0);
  EXPECT_EQ(gt::MatrixPositionY(1), 2.0f);
  gt::PositionMatrix(1, 7, 8, 9);
  // The vector comes first here and the grid second, the reverse of PositionMatrixToVector3.
  gt::SetVector3ToMatrixPosition(5, 1);
  float v[3] = {};
  engine::vectors::GetVector3(v, 5);
  EXPECT_EQ(v[0], 7.0f);
  EXPECT_EQ(v[2], 9.0f);
  // Vector 6 was never made. The call raises the vector module's code and must leave the grid at x
  // = 7.
  gt::PositionMatrixToVector3(1, 6);
  EXPECT_EQ(Error(), 7801);
  EXPECT_EQ(gt::MatrixPositionX(1), 7.0f);
  ClearError();
  gt::SetVector3ToMatrixPosition(6, 1);
  EXPECT_EQ(Error(), 7801);
}

// ---- Module set-up and refresh ----

TEST_F(Grid, DeviceSetUpAndRefresh) {
  // Fog on and the light off are the opposite of what the refresh sets, so the checks below cannot
  // pass on leftover state.
  device_->SetRenderState(platform::RenderState::FogEnable, 1u);
  device_->LightEnable(0, false);
  gt::MakeMatrix(1, 10, 10, 2, 2);
  gt::MakeMatrix(2, 10, 10, 2, 2);
  // With 0 the module drops its grids. The call with 1 further down sets up the device again but
  // does not bring them back.
  links_.gridterrain.RefreshD3D(0);
  EXPECT_EQ(gt::MatrixExists(1), 0);
  EXPECT_EQ(gt::MatrixExists(2), 0);
  links_.gridterrain.RefreshD3D(1);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::FogEnable), 0u);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::FogColor), 0u);
  EXPECT_EQ(device_->GetRenderState(platform::RenderState::FogVertexMode), 3u);
  // The render state holds the bits of a float in an unsigned integer, so they are turned back
  // before the comparison.
  EXPECT_EQ(platform::BitsFloat(device_->GetRenderState(platform::RenderState::FogEnd)), 50000.0f);
  EXPECT_TRUE(device_->LightEnabled(0));
  platform::Light light;
  ASSERT_EQ(device_->GetLight(0, light), platform::Result::Ok);
  EXPECT_EQ(light.type, platform::LightType::Directional);
  EXPECT_EQ(light.direction, (platform::Vector3{0.1f, -0.7f, 0.2f}));
  EXPECT_EQ(light.diffuse, (platform::ColorValue{1, 1, 1, 0}));
  EXPECT_EQ(light.range, 5000.0f);
  // The grid can be made again after the refresh.
  gt::MakeMatrix(1, 10, 10, 2, 2);
  EXPECT_EQ(gt::MatrixExists(1), 1);
}

}  // namespace
}  // namespace gridtest
