// The tangent-space generator: the unit quad's frame, creases, texture
// wraps, generated coordinates and normals, and the failures.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/effects/tangent_space.h"

namespace engine::effects {
namespace {

// The corners run counter-clockwise in the plane z = 0, so both triangles face +z and share the
// diagonal 0-2. Texture values go in as given, three per vertex, so four vertices need twelve
// floats.
MeshChannelSet Quad(const std::vector<float>& tex) {
  return {{"position", {}, {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}},
          {"indices", {0, 1, 2, 0, 2, 3}, {}},
          {"tex0", {}, tex}};
}
// The channels listed here are the request: each starts empty and the generator fills it. A
// channel left out is not made, which the normals-only check further down relies on.
MeshChannelSet Outputs() {
  return {{"position", {}, {}}, {"indices", {}, {}}, {"tex0", {}, {}}, {"normal", {}, {}},
          {"tangent", {}, {}},  {"binormal", {}, {}}};
}
// The size check comes first because a fatal assertion leaves this helper before the reads below
// can run past the end. Vertex 3, for example, needs 3 * 3 + 3 = 12 floats.
void ExpectVector(const std::vector<float>& f, size_t vertex, float x, float y, float z, const std::string& what) {
  ASSERT_GE(f.size(), vertex * 3 + 3) << what;
  EXPECT_NEAR(f[vertex * 3], x, 1e-6f) << what << " vertex " << vertex;
  EXPECT_NEAR(f[vertex * 3 + 1], y, 1e-6f) << what << " vertex " << vertex;
  EXPECT_NEAR(f[vertex * 3 + 2], z, 1e-6f) << what << " vertex " << vertex;
}

TEST(TangentSpace, TheUnitQuadHasItsTextureAxesAtEveryVertex) {
  MeshChannelSet out = Outputs();
  std::vector<std::string> errors;
  ASSERT_TRUE(GenerateTangentSpace(Quad({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), out, 1.0471976f, nullptr, 0, 3, 4, errors));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(FindChannel(out, "position")->floats.size(), 12u);  // nothing split
  for (size_t v = 0; v < 4; ++v) {
    // In this quad u equals x and v equals y, so the tangent must be +x, the binormal +y, and the
    // normal their cross product, +z.
    ExpectVector(FindChannel(out, "tangent")->floats, v, 1, 0, 0, "tangent");
    ExpectVector(FindChannel(out, "binormal")->floats, v, 0, 1, 0, "binormal");
    ExpectVector(FindChannel(out, "normal")->floats, v, 0, 0, 1, "normal");
  }
}

// In the first case the faces have normals +z and +y, so vertices 0 and 1 on the shared edge each
// need a second copy: 4 + 2 = 6. In the second both faces point to +z, and the change of texture
// direction across the edge alone must not add vertices.
TEST(TangentSpace, CreasesSplitAndMirrorsDoNot) {
  struct Case {
    const char* what;
    MeshChannelSet input;
    size_t vertices;
  };
  // Two triangles sharing the edge 0-1: folded by 90 degrees, and flat with u mirrored.
  const Case cases[] = {
      {"a 90-degree crease adds two vertices",
       {{"position", {}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {"indices", {0, 1, 2, 1, 0, 3}, {}},
        {"tex0", {}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0}}},
       6},
      {"a mirror in u splits nothing",
       {{"position", {}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0}},
        {"indices", {0, 1, 2, 1, 0, 3}, {}},
        {"tex0", {}, {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0}}},
       4},
  };
  for (const Case& c : cases) {
    MeshChannelSet out = Outputs();
    std::vector<std::string> errors;
    ASSERT_TRUE(GenerateTangentSpace(c.input, out, 1.0471976f, nullptr, 0, 3, 4, errors)) << c.what;
    EXPECT_EQ(FindChannel(out, "position")->floats.size() / 3, c.vertices) << c.what;
    // Tangents are counted as well as positions, since the per-vertex channels must grow together
    // for one index to serve them all.
    EXPECT_EQ(FindChannel(out, "tangent")->floats.size() / 3, c.vertices) << c.what;
    // Without splitting the crease stays whole.
    MeshChannelSet whole = Outputs();
    // The fifth argument is the only difference from the call above: with 0 the fold is split,
    // with 1 the four input vertices are kept.
    ASSERT_TRUE(GenerateTangentSpace(c.input, whole, 1.0471976f, nullptr, 1, 3, 4, errors));
    EXPECT_EQ(FindChannel(whole, "position")->floats.size() / 3, 4u) << c.what;
  }
}

// The u values are 0.9, 0.1 and 0.1. A jump of 0.8 within one triangle counts as crossing the
// texture border, so the two low corners move to 0.1 + 1 = 1.1 on new vertices, while the first
// corner keeps 0.9.
TEST(TangentSpace, WrappedCoordinatesGetNewVerticesThatShareTheirSums) {
  MeshChannelSet input = {{"position", {}, {0, 0, 0, 1, 0, 0, 0, 1, 0}},
                          {"indices", {0, 1, 2}, {}},
                          {"tex0", {}, {0.9f, 0, 0, 0.1f, 0.2f, 0, 0.1f, 0.4f, 0}}};
  MeshChannelSet out = Outputs();
  std::vector<std::string> errors;
  ASSERT_TRUE(GenerateTangentSpace(input, out, 1.0471976f, nullptr, 1, 2, 4, errors));
  const std::vector<int32_t>& indices = FindChannel(out, "indices")->integers;
  const std::vector<float>& tex = FindChannel(out, "tex0")->floats;
  // Three input vertices and two copies make five, at three floats each. The lookups below go
  // through the indices because the triangle now refers to the copies.
  ASSERT_EQ(tex.size(), 15u);
  EXPECT_NEAR(tex[static_cast<size_t>(indices[0]) * 3], 0.9f, 1e-6f);
  EXPECT_NEAR(tex[static_cast<size_t>(indices[1]) * 3], 1.1f, 1e-6f);
  EXPECT_NEAR(tex[static_cast<size_t>(indices[2]) * 3], 1.1f, 1e-6f);
  // A copied vertex and its source end with one frame.
  const std::vector<float>& t = FindChannel(out, "tangent")->floats;
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(t[1 * 3 + static_cast<size_t>(c)], t[static_cast<size_t>(indices[1]) * 3 + static_cast<size_t>(c)], 1e-6f);
}

TEST(TangentSpace, GeneratedCoordinatesAndNormalsOnly) {
  // No tex0 in the input: cylinder coordinates around the main axis.
  MeshChannelSet input = {{"position", {}, {-2, 0, 1, 2, 0, 1, 2, 0.5f, -1}}, {"indices", {0, 1, 2}, {}}};
  MeshChannelSet out = {{"position", {}, {}}, {"indices", {}, {}}, {"tex0", {}, {}}};
  std::vector<std::string> errors;
  ASSERT_TRUE(GenerateTangentSpace(input, out, 1.0471976f, nullptr, 1, 3, 4, errors));
  const std::vector<float>& tex = FindChannel(out, "tex0")->floats;
  // Nine floats mean three vertices, so no copies were added here.
  ASSERT_EQ(tex.size(), 9u);
  // Main axis x (extent 4), centre (0, 0.25, 0); vertex 0: d = (2, 0.25, -1), s = d.y, t = d.z.
  const float u = std::atan2(0.25f, -1.0f) / 3.141592654f * 0.5f + 0.5f;
  // Here d runs from the vertex to the centre. The angle gives u of about 0.961, and the quarter
  // turn taken off leaves about 0.711. The second coordinate is 1 - (0.5 + 0.5) = 0.
  EXPECT_NEAR(tex[0], u - 0.25f, 1e-6f);
  EXPECT_NEAR(tex[1], 1 - (2.0f / 4 + 0.5f), 1e-6f);
  EXPECT_EQ(tex[2], 1.0f);

  // Only normals wanted: tangents are not made, the rest stays as copied.
  MeshChannelSet normals = {{"position", {}, {}}, {"indices", {}, {}}, {"normal", {}, {}}};
  ASSERT_TRUE(GenerateTangentSpace(Quad({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}), normals, 1.0471976f, nullptr, 0, 2, 5, errors));
  EXPECT_EQ(FindChannel(normals, "tangent"), nullptr);
  ExpectVector(FindChannel(normals, "normal")->floats, 2, 0, 0, 1, "normal");
  EXPECT_EQ(FindChannel(normals, "indices")->integers, (std::vector<int32_t>{0, 1, 2, 0, 2, 3}));
}

// The two index cases sit just outside the valid range: with three vertices only 0 to 2 are
// allowed, so 3 and -1 must both fail.
TEST(TangentSpace, MissingChannelsAndBadIndicesFail) {
  struct Case {
    const char* what;
    MeshChannelSet input, output;
    const char* message;
  };
  const MeshChannelSet quad = Quad({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0});
  const Case cases[] = {
      {"no input indices (and no positions)", {{"tex0", {}, {}}}, Outputs(), "Missing indices from input"},
      {"no output indices", quad, {{"position", {}, {}}}, "Missing indices from output"},
      {"no input positions", {{"indices", {0, 1, 2}, {}}}, Outputs(), "Missing position from input"},
      {"no output positions", quad, {{"indices", {}, {}}}, "Missing position from output"},
      {"an index at the vertex count",
       {{"position", {}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"indices", {0, 1, 3}, {}}}, Outputs(), "Index out of range in input"},
      {"a negative index",
       {{"position", {}, {0, 0, 0, 1, 0, 0, 0, 1, 0}}, {"indices", {0, -1, 2}, {}}}, Outputs(), "Index out of range in input"},
  };
  for (const Case& c : cases) {
    MeshChannelSet out = c.output;
    // The list starts with one entry to show that a failure appends exactly one message and keeps
    // what was there. The first case lacks both indices and positions, so its single message also
    // fixes the order of the checks.
    std::vector<std::string> errors{"earlier"};
    EXPECT_FALSE(GenerateTangentSpace(c.input, out, 1.0471976f, nullptr, 0, 2, 4, errors)) << c.what;
    ASSERT_EQ(errors.size(), 2u) << c.what;
    EXPECT_EQ(errors[1], c.message) << c.what;
  }
}

}  // namespace
}  // namespace engine::effects
