// Bezier patch tessellation: levels, grid sizes, the curve points it reaches, refusals.
#include "engine/world/bspmap/patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace engine::world::bspmap;

MapVertex Point(float x, float y, float z) {
  MapVertex v{};
  v.position[0] = x, v.position[1] = y, v.position[2] = z;
  v.normal[2] = 1;
  v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
  return v;
}

// A width x height grid on the map's x/y plane, 64 units apart, with heights from `z`.
std::vector<MapVertex> Grid(int width, int height, float (*z)(int i, int j)) {
  std::vector<MapVertex> grid;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) grid.push_back(Point(64.0f * i, 64.0f * j, z(i, j)));
  return grid;
}

TEST(PatchLevel, HalvesUntilTheMiddleIsNearItsControlPoint) {
  struct Case {
    const char* what;
    float p0[3], p1[3], p2[3];
    int level;
  } cases[] = {
      {"straight", {0, 0, 0}, {100, 0, 0}, {200, 0, 0}, 0},
      // The middle (256, 0, 256) is 256 from P1: one halving, then (64, 0, 64) from P0.
      {"bent", {0, 0, 0}, {256, 0, 512}, {512, 0, 0}, 1},
      // 199 squared is below 40,000, 200 squared is not.
      {"just inside", {0, 0, 0}, {0, 0, 398}, {0, 0, 0}, 0},
      {"just outside", {0, 0, 0}, {0, 0, 400}, {0, 0, 0}, 1},
      // Each halving brings the middle four times closer: 3e37 takes 58.
      {"very bent", {0, 0, 0}, {0, 0, 3e37f}, {0, 0, 0}, 58},
      // Only a point that is not finite never comes close: the level stops at 199.
      {"not finite", {0, 0, 0}, {0, 0, std::numeric_limits<float>::infinity()}, {0, 0, 0}, kMaxPatchLevel},
  };
  for (const auto& c : cases) EXPECT_EQ(PatchLevel(c.p0, c.p1, c.p2), c.level) << c.what;
}

TEST(BuildPatchMesh, GridSizesAndTriangles) {
  std::vector<PatchMesh> table;
  // Flat 3 x 3: level 0 both ways, 3 x 3 points, 8 triangles.
  auto flat = Grid(3, 3, [](int, int) { return 0.0f; });
  ASSERT_EQ(BuildPatchMesh(flat, 0, 3, 3, table), 0);
  EXPECT_EQ(table[0].vertices.size(), 9u);
  EXPECT_EQ(table[0].indices.size(), 24u);
  // The first cell's two triangles: (0, 3, 1) and (1, 3, 4).
  EXPECT_EQ(std::vector<uint16_t>(table[0].indices.begin(), table[0].indices.begin() + 6),
            (std::vector<uint16_t>{0, 3, 1, 1, 3, 4}));

  // 5 x 3 whose first row curve bends by 512 (level 1 across), flat down:
  // U = 2^2 x 2 + 1 = 9, W = 3, 6 x 8 x 2 = 96 indices.
  auto bent = Grid(5, 3, [](int i, int) { return i == 1 ? 512.0f : 0.0f; });
  ASSERT_EQ(BuildPatchMesh(bent, 0, 5, 3, table), 1);
  EXPECT_EQ(table[1].vertices.size(), 27u);
  EXPECT_EQ(table[1].indices.size(), 96u);
  for (uint16_t i : table[1].indices) EXPECT_LT(i, 27u);

  // The first row's first curve starts and ends at one point: the level comes
  // from the next curve (columns 2 to 4), which bends as above.
  auto loop = Grid(5, 3, [](int i, int) { return i == 3 ? 512.0f : 0.0f; });
  for (int j = 0; j < 3; ++j) loop[j * 5 + 2].position[0] = loop[j * 5].position[0];
  ASSERT_EQ(BuildPatchMesh(loop, 0, 5, 3, table), 2);
  EXPECT_EQ(table[2].vertices.size(), 27u);
}

TEST(BuildPatchMesh, MiddlePointLiesOnTheSurface) {
  // Heights z(i, j); the surface point (1/2, 1/2) weighs the control points by
  // (1/4, 1/2, 1/4) in each direction.
  static const float z[3][3] = {{0, 40, 10}, {20, 150, 30}, {5, 60, 0}};
  auto grid = Grid(3, 3, [](int i, int j) { return z[j][i]; });
  grid[4].colour[0] = 0;  // the middle control point's red
  std::vector<PatchMesh> table;
  ASSERT_EQ(BuildPatchMesh(grid, 0, 3, 3, table), 0);
  const float w[3] = {0.25f, 0.5f, 0.25f};
  float expected = 0;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) expected += w[i] * w[j] * z[j][i];
  const WorldVertex& middle = table[0].vertices[4];
  // Engine axes: map z becomes the second axis, scaled by 0.029.
  EXPECT_NEAR(middle.position[1], expected * kMapToEngine, 1e-5);
  EXPECT_NEAR(middle.position[0], 64.0f * kMapToEngine, 1e-5);
  EXPECT_NEAR(middle.position[2], 64.0f * kMapToEngine, 1e-5);
  // Corners stay where their control points are.
  EXPECT_FLOAT_EQ(table[0].vertices[8].position[2], 128.0f * kMapToEngine);
}

TEST(BuildPatchMesh, RefusesGridsItCannotTessellate) {
  auto flat = Grid(3, 3, [](int, int) { return 0.0f; });
  auto nan = flat;
  nan[4].position[2] = std::numeric_limits<float>::quiet_NaN();
  auto point = Grid(3, 3, [](int, int) { return 0.0f; });
  for (auto& v : point) v.position[0] = v.position[1] = 0;  // every curve starts and ends at one point
  // A bend that needs more than 65,536 grid points.
  auto steep = Grid(3, 3, [](int i, int j) { return (i == 1 || j == 1) ? 1e30f : 0.0f; });
  auto wide = Grid(4, 3, [](int, int) { return 0.0f; });
  struct Case {
    const char* what;
    const std::vector<MapVertex>* grid;
    int64_t first;
    int width, height;
  } cases[] = {
      {"width below 3", &flat, 0, 1, 9},
      {"even width", &wide, 0, 4, 3},
      {"grid past the vertices", &flat, 1, 3, 3},
      {"negative first vertex", &flat, -1, 3, 3},
      {"not finite", &nan, 0, 3, 3},
      {"no curve with distinct ends", &point, 0, 3, 3},
      {"too many points", &steep, 0, 3, 3},
  };
  std::vector<PatchMesh> table;
  for (const auto& c : cases) EXPECT_EQ(BuildPatchMesh(*c.grid, c.first, c.width, c.height, table), -1) << c.what;
  EXPECT_TRUE(table.empty());
}

TEST(SubdivideGridLine, HalvesEachCurveAtDyadicParameters) {
  // One curve of 5 points, control points at 0, 2 and 4 (step 2): x = 0, 4, 8
  // with heights 0, 8, 0. Its points at 1/4, 1/2, 3/4 have heights 3, 4, 3.
  std::vector<WorldVertex> line(5, WorldVertex{});
  const float heights[3] = {0, 8, 0};
  const uint32_t colours[3] = {0x10204080u, 0xFFFFFFFFu, 0x30406000u};
  for (int c = 0; c < 3; ++c) {
    line[c * 2].position[0] = 4.0f * c;
    line[c * 2].position[1] = heights[c];
    line[c * 2].colour = colours[c];
  }
  SubdivideGridLine(2, 5, 1, line.data());
  const float expected[5] = {0, 3, 4, 3, 0};
  for (int p = 0; p < 5; ++p) {
    EXPECT_FLOAT_EQ(line[p].position[1], expected[p]) << p;
    EXPECT_FLOAT_EQ(line[p].position[0], 2.0f * p) << p;
  }
  // The middle control point takes the average colour of the ends, byte by byte.
  EXPECT_EQ(line[2].colour, 0x20305040u);
}

}  // namespace
