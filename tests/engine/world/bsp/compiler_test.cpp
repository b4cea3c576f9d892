/*
 * Runs the compiler on small cube meshes and checks its option blocks, its import of triangles,
 * the hidden surface step, the tree it builds and the triangles it exports. Helpers pack vertices
 * and indices into a mesh record, CompileMeshes turns the record into a tree, and the tests then
 * read the statistics, the tree and the export. A fresh compiler is used wherever counts are
 * compared, so that no earlier run can add to them. Two tests go round parts of this path: one
 * puts a hand-built tree into the compiler, the other clips a second tree against the compiled
 * one.
 */
#include "engine/world/bsp/compiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/object3d/records.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/world/bsp/bsp_fixtures.h"

namespace {
using namespace engine::world::bsp;
namespace o3 = engine::object3d;

// A mesh in the compiler's format from triangles of corner positions.
void MakeMesh(o3::MeshRecord* mesh, const std::vector<cVertex>& vertices, const std::vector<uint16_t>& indices) {
  // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes on
  // with a record that was not filled. The helper returns void because ASSERT needs that.
  ASSERT_TRUE(o3::SetupMeshData(mesh, kVertexFormat, static_cast<int32_t>(vertices.size()),
                                static_cast<int32_t>(indices.size())));
  // The raw copy relies on cVertex having exactly the layout that kVertexFormat describes.
  std::memcpy(mesh->vertices.data(), vertices.data(), vertices.size() * sizeof(cVertex));
  if (!indices.empty()) std::memcpy(mesh->indices.data(), indices.data(), indices.size() * 2);
  mesh->primitiveType = o3::kTriangleList;
  mesh->drawVertexCount = static_cast<int32_t>(vertices.size());
  // Whole triangles only: the division rounds down, so 7 indices count as 2 primitives. Without
  // indices each run of three vertices is a triangle.
  mesh->drawPrimitiveCount = static_cast<int32_t>((indices.empty() ? vertices.size() : indices.size()) / 3);
}

// The box as 12 triangles wound so that (p1 - p0) x (p2 - p0) faces out.
void CubeMesh(o3::MeshRecord* mesh, const cVector3& lo, const cVector3& hi, bool indexed = true) {
  std::vector<cVertex> vertices;
  std::vector<uint16_t> indices;
  for (const auto& quad : bsp_test::BoxQuads(lo, hi, false)) {
    std::vector<cVertex> v = quad->vertices;
    const cVector3 n = (v[1].position - v[0].position).Cross(v[2].position - v[0].position);
    // Swapping corners 1 and 3 reverses the winding while corner 0 and the outline stay the same,
    // so the fan 0 1 2, 0 2 3 still covers the quad.
    if (n.Dot(quad->normal) < 0) std::swap(v[1], v[3]);
    // Taken before the quad's vertices are appended, so the indices point at its own four. The
    // second quad has base 4 and gives 4 5 6, 4 6 7. The whole cube comes to 24 vertices and 36
    // indices, or 36 vertices when unindexed.
    const auto base = static_cast<uint16_t>(vertices.size());
    if (indexed) {
      vertices.insert(vertices.end(), v.begin(), v.end());
      for (int k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(base + k));
    } else {
      for (int k : {0, 1, 2, 0, 2, 3}) vertices.push_back(v[static_cast<size_t>(k)]);
    }
  }
  MakeMesh(mesh, vertices, indices);
}

TEST(BspCompiler, DefaultsAndBlocks) {
  cCompiler compiler;
  TreeOptions tree;
  compiler.GetCompilerOptions(2, &tree);
  EXPECT_EQ(tree.enabled, 1);
  EXPECT_EQ(tree.faceMode, 0u);
  EXPECT_FLOAT_EQ(tree.splitWeight, 3.0f);
  EXPECT_EQ(tree.candidateLimit, 60u);
  EXPECT_EQ(tree.solidBack, 1);
  EXPECT_EQ(tree.enclosingBox, 0);
  CompilerOptions1 one;
  compiler.GetCompilerOptions(1, &one);
  EXPECT_EQ(one.on, 0);
  EXPECT_EQ(one.value, 2u);
  EXPECT_EQ(one.index, -1);

  tree.candidateLimit = 7;
  compiler.SetCompilerOptions(2, &tree);
  EXPECT_EQ(compiler.options2.candidateLimit, 7u);
  // The fill pattern shows any write: block numbers the compiler does not know must leave the
  // caller's buffer alone, whichever statistics or options call gets them.
  uint8_t untouched[64];
  std::memset(untouched, 0xAB, sizeof untouched);
  compiler.GetCompilerOptions(7, untouched);
  compiler.GetCompilerStatistics(6, untouched);
  compiler.SetCompilerOptions(-1, untouched);
  for (uint8_t b : untouched) EXPECT_EQ(b, 0xAB);
  // These steps must report success even on a compiler that has compiled nothing, while the export
  // has no tree to read and gives null.
  EXPECT_TRUE(compiler.Prepare() && compiler.Finish() && compiler.Validate() && compiler.Reset());
  EXPECT_EQ(compiler.ExportTriangles(true), nullptr);
}

TEST(BspCompiler, StripFirstMeshIsRefusedWithNothingChanged) {
  o3::MeshRecord mesh;
  CubeMesh(&mesh, {0, 0, 0}, {1, 1, 1});
  mesh.primitiveType = o3::kTriangleStrip;
  // Compared with the bytes after the call, since a successful import may convert the caller's
  // record in place and a refused one must not.
  const std::vector<uint8_t> before = mesh.vertices;
  cCompiler compiler;
  EXPECT_FALSE(compiler.CompileMeshes(&mesh, nullptr, nullptr, nullptr));
  EXPECT_FALSE(compiler.CompileMeshes(nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(mesh.vertices, before);
  EXPECT_EQ(compiler.meshes.size(), 0u);
  EXPECT_EQ(compiler.tree, nullptr);
  EXPECT_EQ(compiler.statisticsMeshes.meshes, 0);
  EXPECT_EQ(compiler.currentStep, 0);
}

TEST(BspCompiler, OneClosedCube) {
  o3::MeshRecord mesh;
  CubeMesh(&mesh, {0, 0, 0}, {1, 1, 1});
  cCompiler compiler;
  ASSERT_TRUE(compiler.CompileMeshes(&mesh, nullptr, nullptr, nullptr));
  CompilerStatisticsMeshes meshes;
  compiler.GetCompilerStatistics(-1, &meshes);
  EXPECT_EQ(meshes.meshes, 1);
  EXPECT_EQ(meshes.faces, 12);
  HsrStatistics hsr;
  compiler.GetCompilerStatistics(0, &hsr);
  // With a single mesh there is nothing to hide it, so the hidden surface step leaves its counts
  // at zero.
  EXPECT_EQ(hsr.meshes + hsr.facesIn + hsr.facesOut + hsr.facesRemoved, 0);
  TreeStatistics build;
  compiler.GetCompilerStatistics(2, &build);
  EXPECT_EQ(build.inputFaces, 12);
  EXPECT_EQ(build.outputFaces, 12);
  // The two triangles of a side share a plane, so 12 faces give 6 planes and 6 nodes. The cube is
  // convex: each node has an open leaf in front and the next node behind it. Behind the last node
  // is solid space, not a leaf, which makes 6 leaves and not 7, and is why FindLeaf gives -1 for
  // the centre.
  EXPECT_EQ(build.planes, 6);
  EXPECT_EQ(build.nodes, 6);
  EXPECT_EQ(build.leaves, 6);
  EXPECT_EQ(compiler.currentStep, 6);
  EXPECT_EQ(compiler.busy, 0);
  for (const auto& m : compiler.meshes) EXPECT_EQ(m, nullptr);  // consumed by the build
  ASSERT_NE(compiler.tree, nullptr);
  EXPECT_EQ(compiler.tree->FindLeaf({0.5f, 0.5f, 0.5f}), -1);
  const std::vector<cVertex>* out = compiler.ExportTriangles(true);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->size(), 36u);
  EXPECT_EQ(compiler.ExportedCount(), 36);
}

TEST(BspCompiler, ImportCountsAndDropsFacesItCannotUse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<cVertex> v = {cVertex({0, 0, 0}), cVertex({0, 1, 0}), cVertex({1, 1, 0}), cVertex({1, 0, 0}),
                            cVertex({nan, 0, 0}), cVertex({2, 2, 2})};
  struct Case {
    const char* what;
    std::vector<uint16_t> indices;
    int32_t faces;
  };
  // Each case keeps the good triangle 0 1 2, so the compile succeeds and the count shows whether
  // just the bad one was dropped. Vertex 4 has the NaN position, 5 5 1 repeats a corner and so has
  // no area, and 60 is past the six vertices.
  const std::vector<Case> cases = {
      {"7 indices give 2 faces", {0, 1, 2, 0, 2, 3, 0}, 2},
      {"a non-finite position drops its face", {0, 1, 2, 4, 1, 2}, 1},
      {"a zero-area face is dropped", {0, 1, 2, 5, 5, 1}, 1},
      {"an index past the vertices drops its face", {0, 1, 2, 0, 1, 60}, 1},
  };
  for (const Case& c : cases) {
    o3::MeshRecord mesh;
    MakeMesh(&mesh, v, c.indices);
    cCompiler compiler;
    ASSERT_TRUE(compiler.CompileMeshes(&mesh, nullptr, nullptr, nullptr)) << c.what;
    EXPECT_EQ(compiler.statisticsMeshes.faces, c.faces) << c.what;
  }
  // A bad normal counts as much as a bad position. Only the face count is checked here, not the
  // result of the compile.
  v[2].normal = {nan, 0, 0};
  o3::MeshRecord mesh;
  MakeMesh(&mesh, v, {0, 1, 2, 0, 2, 3});
  cCompiler compiler;
  compiler.CompileMeshes(&mesh, nullptr, nullptr, nullptr);
  EXPECT_EQ(compiler.statisticsMeshes.faces, 0);  // both faces use vertex 2
}

TEST(BspCompiler, UnindexedAndConvertedMeshesImportByTheirTriangles) {
  o3::MeshRecord unindexed;
  CubeMesh(&unindexed, {0, 0, 0}, {1, 1, 1}, false);
  ASSERT_EQ(unindexed.indexCount, 0);
  cCompiler compiler;
  ASSERT_TRUE(compiler.CompileMeshes(&unindexed, nullptr, nullptr, nullptr));
  EXPECT_EQ(compiler.statisticsMeshes.faces, 12);

  // A coloured mesh is converted to the compiler's format first.
  o3::MeshRecord coloured;
  CubeMesh(&coloured, {0, 0, 0}, {1, 1, 1});
  o3::ConvertMeshFVF(&coloured, o3::kFvfPrimitiveColour);
  ASSERT_EQ(coloured.vertexFormat, o3::kFvfPrimitiveColour);
  cCompiler second;
  ASSERT_TRUE(second.CompileMeshes(&coloured, nullptr, nullptr, nullptr));
  // The conversion is done on the caller's own record, which therefore comes back in another
  // format than it went in.
  EXPECT_EQ(coloured.vertexFormat, kVertexFormat);
  EXPECT_EQ(second.statisticsMeshes.faces, 12);
}

TEST(BspCompiler, TwoOverlappingCubesRunTheHiddenSurfaceStep) {
  o3::MeshRecord a, b;
  CubeMesh(&a, {0, 0, 0}, {2, 2, 2});
  CubeMesh(&b, {1, 1, 1}, {3, 3, 3});
  cCompiler compiler;
  ASSERT_TRUE(compiler.CompileMeshes(&a, nullptr, &b, nullptr));
  EXPECT_EQ(compiler.statisticsMeshes.meshes, 2);
  EXPECT_EQ(compiler.statistics0.meshes, 2);
  EXPECT_EQ(compiler.statistics0.facesIn, 24);
  EXPECT_EQ(compiler.statistics0.facesRemoved, compiler.statistics0.facesIn - compiler.statistics0.facesOut);
  const std::vector<cVertex>* out = compiler.ExportTriangles(false);
  ASSERT_NE(out, nullptr);
  // The area is summed instead of counting triangles, because the total does not depend on how the
  // faces were cut up.
  float area = 0;
  for (size_t i = 0; i + 2 < out->size(); i += 3) {
    const cVector3 e1 = (*out)[i + 1].position - (*out)[i].position;
    const cVector3 e2 = (*out)[i + 2].position - (*out)[i].position;
    area += e1.Cross(e2).Length() / 2;
  }
  // Each cube of side 2 has an area of 24. They overlap in a unit cube, where each one hides three
  // unit squares of the other, so 48 - 6 = 42 must remain.
  EXPECT_NEAR(area, 2 * 24 - 6, 1e-3);
}

TEST(BspCompiler, ExportWritesAFacePerLeafOrOnce) {
  cCompiler compiler;
  compiler.tree = std::make_unique<cBSPTree>();
  std::vector<std::unique_ptr<cFace>> faces;
  faces.push_back(bsp_test::Quad({{{0, 0, -1}, {0, 1, -1}, {0, 1, 1}, {0, 0, 1}}}, {1, 0, 0}));
  faces.push_back(bsp_test::Quad({{{-1, 0, 0}, {-1, 1, 0}, {1, 1, 0}, {1, 0, 0}}}, {0, 0, 1}));
  bsp_test::AddAll(*compiler.tree, faces);
  ASSERT_EQ(compiler.tree->BuildTree(), kTreeOk);
  // The first quad is listed by two leaves: 3 quads of 2 triangles from the leaves.
  EXPECT_EQ(compiler.ExportTriangles(true)->size(), 18u);
  // The pass over the tree's face list writes each quad once: 2 quads of 6 vertices give 12, and 6
  // once face 1 is marked deleted.
  EXPECT_EQ(compiler.ExportTriangles(false)->size(), 12u);
  compiler.tree->Face(1)->deleted = 1;
  EXPECT_EQ(compiler.ExportTriangles(false)->size(), 6u);
  EXPECT_EQ(compiler.ExportTriangles(true)->size(), 18u);  // leaves do not look at the flag
  // Fans start at the first vertex: (0 1 2) (0 2 3).
  compiler.ExportTriangles(false);
  const auto& v = compiler.exported;
  const auto& quad = compiler.tree->Face(0)->vertices;
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[static_cast<size_t>(k)].position, quad[static_cast<size_t>(order[k])].position);
}

TEST(BspCompiler, ClipAgainstTreeDeletesTheOtherTreesInsideFaces) {
  o3::MeshRecord mesh;
  CubeMesh(&mesh, {-1, -1, -1}, {1, 1, 1});
  cCompiler compiler;
  ASSERT_TRUE(compiler.CompileMeshes(&mesh, nullptr, nullptr, nullptr));
  cBSPTree other;
  std::vector<std::unique_ptr<cFace>> faces;
  // This quad lies at y 0, wholly within the solid cube, and the next one at y 4, well outside.
  // Clipping marks the hidden face as deleted and leaves it in its tree, so both can still be
  // looked up by index.
  faces.push_back(bsp_test::Quad({{{-0.5f, 0, -0.5f}, {-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}}},
                                 {0, 1, 0}));
  faces.push_back(bsp_test::Quad({{{-0.5f, 4, -0.5f}, {-0.5f, 4, 0.5f}, {0.5f, 4, 0.5f}, {0.5f, 4, -0.5f}}},
                                 {0, 1, 0}));
  bsp_test::AddAll(other, faces);
  other.BuildTree();
  EXPECT_TRUE(compiler.ClipAgainstTree(&other, true));
  EXPECT_TRUE(other.Face(0)->deleted);
  EXPECT_FALSE(other.Face(1)->deleted);
}
}  // namespace
