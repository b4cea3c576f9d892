// Shadow volume meshes: closed whatever the caster, their table, and the
// per-light skinning and extrusion.
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "arm_model.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/vertex_format.h"
#include "fixture.h"

namespace objtest {
namespace {

namespace pm = platform::math;

// The layout is worked out from each mesh's own format, so one helper reads both the 24-byte
// volume vertices and casters of another layout. The result is a copy and stays good when the mesh
// is changed afterwards.
Vec3 VolumePos(const o3::MeshRecord* m, int32_t v) {
  o3::FVFLayout l;
  o3::GetFVFLayout(m, &l);
  const float* p = o3::VertexFloat(m, l, v, o3::kLayoutX);
  return Vec3{p[0], p[1], p[2]};
}
// Works like VolumePos, but the mesh's format must contain a normal.
Vec3 Normal(const o3::MeshRecord* m, int32_t v) {
  o3::FVFLayout l;
  o3::GetFVFLayout(m, &l);
  const float* p = o3::VertexFloat(m, l, v, o3::kLayoutNX);
  return Vec3{p[0], p[1], p[2]};
}

// The triangle corners of a list mesh (indexed or not).
std::vector<int32_t> Corners(const o3::MeshRecord* m) {
  std::vector<int32_t> out;
  // Big volumes carry no indices; there the vertices themselves, taken three at a time, are the
  // triangles.
  if (m->indexCount > 0) {
    for (int32_t i = 0; i < m->indexCount; ++i) out.push_back(m->indices[static_cast<size_t>(i)]);
  } else {
    for (int32_t i = 0; i < m->vertexCount; ++i) out.push_back(i);
  }
  return out;
}

// Closed: between any two positions, edges run as often one way as the other
// (edges between equal positions are points and do not count).
::testing::AssertionResult Watertight(const o3::MeshRecord* m) {
  using Key = std::tuple<float, float, float>;
  // The smaller position comes first in the key, so both directions of an edge share one entry: +1
  // for a run from smaller to greater, -1 for the reverse. Two triangles that run (0,0,1) to
  // (1,0,0) and back leave 0. Positions are compared exactly, with no tolerance, so copies of a
  // corner must come out with identical coordinates.
  std::map<std::pair<Key, Key>, int> balance;
  const std::vector<int32_t> corners = Corners(m);
  // The loop below reads corners i to i + 2, which needs a multiple of three.
  if (corners.size() % 3 != 0) return ::testing::AssertionFailure() << "not a list";
  for (size_t i = 0; i < corners.size(); i += 3) {
    for (int e = 0; e < 3; ++e) {
      const Vec3 a = VolumePos(m, corners[i + e]), b = VolumePos(m, corners[i + (e + 1) % 3]);
      const Key ka{a.x, a.y, a.z}, kb{b.x, b.y, b.z};
      if (ka == kb) continue;
      if (ka < kb) {
        balance[{ka, kb}] += 1;
      } else {
        balance[{kb, ka}] -= 1;
      }
    }
  }
  for (const auto& [edge, count] : balance) {
    if (count != 0) {
      const auto& [a, b] = edge;
      return ::testing::AssertionFailure() << "open edge (" << std::get<0>(a) << ", " << std::get<1>(a) << ", "
                                           << std::get<2>(a) << ") - (" << std::get<0>(b) << ", " << std::get<1>(b)
                                           << ", " << std::get<2>(b) << ") off by " << count;
    }
  }
  return ::testing::AssertionSuccess();
}

// An indexed position-and-normal mesh from triangles given by corner positions.
std::unique_ptr<o3::MeshRecord> Soup(const std::vector<std::array<Vec3, 3>>& tris) {
  auto m = std::make_unique<o3::MeshRecord>();
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void.
  EXPECT_TRUE(o3::SetupMeshData(m.get(), o3::kFvfPrimitive, static_cast<int32_t>(tris.size() * 3),
                                static_cast<int32_t>(tris.size() * 3)));
  int32_t v = 0;
  for (const auto& t : tris) {
    for (const Vec3& p : t) {
      // Corners are not shared between triangles, so vertex v is simply index v, and neighbouring
      // faces meet only by having equal positions.
      o3::SetMeshVertexData(m.get(), v, p.x, p.y, p.z, 0, 1, 0, 0, 0, 0);
      m->indices[static_cast<size_t>(v)] = static_cast<uint16_t>(v);
      ++v;
    }
  }
  m->primitiveType = o3::kTriangleList;
  m->drawVertexCount = m->vertexCount;
  m->drawPrimitiveCount = m->indexCount / 3;
  return m;
}

class ShadowVolume : public ObjectModule {
 protected:
  // The position index is a global switch that one test turns off. TearDown runs even when a
  // failed ASSERT leaves the test body early, so the next test starts with it on again.
  void TearDown() override {
    o3::SetShadowPositionIndex(true);
    ObjectModule::TearDown();
  }
};

TEST_F(ShadowVolume, VolumesAreClosedAndTheTableNamesTheirSources) {
  o3::MeshRecord box;
  ASSERT_TRUE(o3::MakeBoxMesh(true, &box, -1, -2, -3, 1, 2, 3, o3::kFvfPrimitive, 0));
  box.primitiveType = o3::kTriangleList;
  o3::MeshRecord sphere;
  ASSERT_TRUE(o3::MakeSphereMesh(true, &sphere, 0, 0, 0, 2, 6, 8, o3::kFvfPrimitive, 0));
  ASSERT_TRUE(o3::ConvertStripToTriangleList(&sphere));
  // A plane of two triangles (open all round), and three triangles on one edge.
  auto plane = Soup({{{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}}, {{{1, 0, 0}, {0, 0, 1}, {1, 0, 1}}}});
  // On the common edge from (0,0,0) to (0,1,0) the first and third triangles run up and the second
  // runs down. The caster itself is therefore off by +1 there, and only doubling its faces can
  // balance it.
  auto fin = Soup({{{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}},
                   {{{0, 1, 0}, {0, 0, 0}, {-1, 0, 0}}},
                   {{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}}}});
  struct Case {
    const char* name;
    const o3::MeshRecord* caster;
    // 0 skips the vertex count check. Otherwise a face gives three volume vertices, or six when
    // doubled: the plane's 2 faces make 12, the box's 12 make 36.
    int32_t faces;
    bool doubled;  // open or with an edge of more than two faces
  } cases[] = {
      {"closed box", &box, 12, false},
      {"sphere (its poles fold)", &sphere, 0, true},
      {"open plane", plane.get(), 2, true},
      {"three faces on an edge", fin.get(), 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(c.caster));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->vertexFormat, 0x012);
    EXPECT_EQ(volume->vertexSize, 24);
    if (c.faces > 0) { EXPECT_EQ(volume->vertexCount, c.faces * 3 * (c.doubled ? 2 : 1)); }
    EXPECT_TRUE(Watertight(volume.get()));
    // The table: one source vertex per volume vertex, at the same place.
    const std::vector<int32_t>& table = o3::ShadowVolumeTable();
    // Fatal, since the loop indexes the table by volume vertex. The table is fetched without
    // naming a mesh, so it is read while this case's volume is the latest one made.
    ASSERT_EQ(table.size(), static_cast<size_t>(volume->vertexCount));
    for (int32_t v = 0; v < volume->vertexCount; ++v) {
      const Vec3 a = VolumePos(volume.get(), v), b = VolumePos(c.caster, table[static_cast<size_t>(v)]);
      ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << v;
    }
    // Pushed away from a light, it stays closed.
    o3::SkinAndExtrudeShadowMesh(3, 10, -2, c.caster, 40, volume.get(), nullptr);
    // At rest the quads along the edges have no width, because both ends sit on the same source
    // positions. Only after the push do they open up, so this second check is the one that tests
    // how they are wound.
    EXPECT_TRUE(Watertight(volume.get()));
  }
  // A closed box needs no backs: 36 corners and a quad per edge.
  std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(&box));
  // 12 triangles with 3 edges each, every edge shared by two, make 18 edges; a quad is two
  // triangles, so 6 indices. Together that is 144.
  EXPECT_EQ(volume->indexCount, 36 + 18 * 6);
  EXPECT_EQ(o3::MakeShadowVolumeMesh(nullptr), nullptr);
  o3::PlatformMeshPtr none;
  EXPECT_EQ(o3::GenerateShadowVolumeMesh(nullptr, &none), o3::kShadowVolumeInvalidCall);
}

TEST_F(ShadowVolume, BigVolumesGoUnindexedWithTheirTable) {
  // 8,000 separate triangles: 48,000 volume vertices, over 65,535 indices.
  std::vector<std::array<Vec3, 3>> tris;
  for (int i = 0; i < 8000; ++i) {
    // A grid 100 wide and 80 deep: triangle 250 sits at x = 50, z = 2. The integer division picks
    // the row. Legs of 0.5 on a spacing of 1 keep neighbours from touching, so all three edges of
    // each triangle are open and its face is doubled.
    const float x = static_cast<float>(i % 100), z = static_cast<float>(i / 100);
    tris.push_back({Vec3{x, 0, z}, Vec3{x, 0, z + 0.5f}, Vec3{x + 0.5f, 0, z}});
  }
  auto caster = Soup(tris);
  // Soup's 16-bit indices hold up to 65,535 corners: 24,000 fit.
  std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(caster.get()));
  ASSERT_NE(volume, nullptr);
  // 48,000 vertices would still fit 16-bit indices, but the corner count does not. Without indices
  // each corner becomes a vertex of its own, which takes vertexCount past 65,535, and the table
  // must grow with it.
  EXPECT_EQ(volume->indexCount, 0);
  EXPECT_GT(volume->vertexCount, 65535);
  const std::vector<int32_t>& table = o3::ShadowVolumeTable();
  ASSERT_EQ(table.size(), static_cast<size_t>(volume->vertexCount));
  // 97 leaves 1 when divided by 3, so the samples fall on each of a triangle's three corners in
  // turn.
  for (int32_t v = 0; v < volume->vertexCount; v += 97) {
    const Vec3 a = VolumePos(volume.get(), v), b = VolumePos(caster.get(), table[static_cast<size_t>(v)]);
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << v;
  }
}

TEST_F(ShadowVolume, ExtrusionMovesLitVerticesByTheRange) {
  o3::MeshRecord box;
  ASSERT_TRUE(o3::MakeBoxMesh(true, &box, -1, -1, -1, 1, 1, 1, o3::kFvfPrimitive, 0));
  std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(&box));
  ASSERT_NE(volume, nullptr);
  // Updates write into the volume in place, and the cases run one after another without a reset.
  // Measuring each result from these rest bytes also shows that moves do not add up from one
  // update to the next.
  const std::vector<uint8_t> rest = volume->vertices;
  // The light is taken through the inverse: (0, -3, 0) becomes (0, 3, 0), direction (0, 1, 0).
  // Leaving the matrix out, or applying it forwards, would give (0, -1, 0) instead.
  const Mat4 shift = pm::MatrixTranslation(0, -6, 0);
  // The light's position is reduced to one unit direction used for the whole mesh: {4, 0, 3} has
  // length 5 and gives {0.8, 0, 0.6}.
  struct Case {
    const char* name;
    Vec3 light;
    float distance;
    const Mat4* matrix;
    Vec3 l;   // the light's direction in the mesh's space
    float far;
  } cases[] = {
      {"light above, range 50", {0, 10, 0}, 50, nullptr, {0, 1, 0}, 50},
      {"range -1 means 2000", {0, 10, 0}, -1, nullptr, {0, 1, 0}, 2000},
      {"light to the side", {4, 0, 3}, 10, nullptr, {0.8f, 0, 0.6f}, 10},
      {"light taken into the mesh's space", {0, -3, 0}, 10, &shift, {0, 1, 0}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    o3::ShadowMeshUpdate update;
    update.x = c.light.x;
    update.y = c.light.y;
    update.z = c.light.z;
    update.caster = &box;
    update.distance = c.distance;
    update.volume = volume.get();
    update.matrix = c.matrix;
    // Set beforehand so that the 0 expected below can only come from the update.
    volume->meshRebuilt = 1;
    o3::UpdateShadowMesh(update);
    EXPECT_EQ(volume->verticesChanged, 1);
    EXPECT_EQ(volume->meshRebuilt, 0);
    // The copy supplies format and counts; its vertices are then replaced by the rest bytes, so
    // normals and positions are read as they were before any push.
    o3::MeshRecord original;
    ASSERT_TRUE(o3::CopyMeshGeometry(&original, volume.get()));
    original.vertices = rest;
    for (int32_t v = 0; v < volume->vertexCount; ++v) {
      const Vec3 n = Normal(&original, v);
      // Faces edge-on to the light count as unlit. With the light above and range 50, a top face
      // corner goes from y = 1 to -49, while the side face's copy of that corner only drops to
      // 0.8.
      const float move = pm::Vec3Dot(n, c.l) > 0 ? c.far : 0.2f;
      const Vec3 want = pm::Vec3Subtract(VolumePos(&original, v), pm::Vec3Scale(c.l, move));
      const Vec3 got = VolumePos(volume.get(), v);
      ASSERT_NEAR(got.x, want.x, 1e-4f) << v;
      ASSERT_NEAR(got.y, want.y, 1e-4f) << v;
      ASSERT_NEAR(got.z, want.z, 1e-4f) << v;
    }
  }
  // Without both meshes nothing happens.
  const std::vector<uint8_t> before = volume->vertices;
  o3::UpdateShadowMesh(o3::ShadowMeshUpdate{0, 1, 0, nullptr, 5, volume.get(), nullptr});
  EXPECT_EQ(volume->vertices, before);
}

TEST_F(ShadowVolume, SkinnedCasterFollowsItsBones) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* arm = o3::ObjectInSlot(1);
  // Borrowed from the object, so it must not be used after DeleteObject at the end.
  o3::MeshRecord* skin = arm->limbs[0]->mesh;
  std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(skin));
  ASSERT_NE(volume, nullptr);
  const std::vector<int32_t> table = o3::ShadowVolumeTable();
  // An influence beyond the caster's vertices is skipped.
  skin->EditBones()[1].vertexIndices.push_back(5000);
  // Index, weight and influenceCount describe the same influence and have to grow together.
  skin->EditBones()[1].weights.push_back(1.0f);
  skin->EditBones()[1].influenceCount += 1;

  for (float frame : {0.0f, 5.0f, 10.0f}) {
    SCOPED_TRACE(frame);
    // Posing comes first, because the bake and the expected positions both depend on the bones as
    // posed for this frame.
    o3::PoseAndSkinObject(arm, frame);
    // A range of 0.2 moves every vertex by the same 0.2 along -l, lit or not.
    o3::BakeBonesIntoMeshIfAny(0, 100, 0, 0.2f, skin, volume.get(), nullptr, 0);
    for (int32_t v = 0; v < volume->vertexCount; ++v) {
      const Vec3 want = VolumePos(skin, table[static_cast<size_t>(v)]);
      const Vec3 got = VolumePos(volume.get(), v);
      ASSERT_NEAR(got.x, want.x, 1e-4f) << v;
      ASSERT_NEAR(got.y, want.y - 0.2f, 1e-4f) << v;
      ASSERT_NEAR(got.z, want.z, 1e-4f) << v;
    }
    // The plain matching of every pair gives the same volume, bit for bit.
    o3::MeshRecord plain;
    ASSERT_TRUE(o3::CopyMeshGeometry(&plain, volume.get()));
    // The copy starts from the same vertices and keptVertices as the volume, so the way of
    // matching is the only difference between the two bakes.
    plain.keptVertices = volume->keptVertices;
    o3::SetShadowPositionIndex(false);
    o3::BakeBonesIntoMeshIfAny(0, 100, 0, -1, skin, &plain, nullptr, 0);
    o3::SetShadowPositionIndex(true);
    o3::BakeBonesIntoMeshIfAny(0, 100, 0, -1, skin, volume.get(), nullptr, 0);
    EXPECT_EQ(plain.vertices, volume->vertices);
  }
  // At frame 10 the tip (x = 8 at rest) has swung up to y = 4.
  float highest = -100;
  // The loop's last bake used range -1, which pushes lit vertices 2000 away, so the volume is
  // baked again at 0.2. The elbow is at x = 4, so the tip is 4 away from it and ends at y = 4,
  // less the 0.2 push down from the light above.
  o3::PoseAndSkinObject(arm, 10.0f);
  o3::BakeBonesIntoMeshIfAny(0, 100, 0, 0.2f, skin, volume.get(), nullptr, 0);
  for (int32_t v = 0; v < volume->vertexCount; ++v) highest = std::max(highest, VolumePos(volume.get(), v).y);
  EXPECT_NEAR(highest, 4.0f - 0.2f, 1e-3f);
  o3::DeleteObject(1);
}

}  // namespace
}  // namespace objtest
