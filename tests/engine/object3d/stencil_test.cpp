// Shadow and reflection commands, shadow volume meshes with their bones, and
// the stencil lists' states, on the null device.
#include <algorithm>
#include <cstring>
#include <random>

#include "engine/camera/camera_record.h"
#include "engine/commands/object3d.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/shadow_volume.h"
#include "engine/object3d/stencil.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/render_fixture.h"

namespace objtest {
namespace {

using platform::RenderState;

// An effect the tests' loader attaches in place of a file's.
class FakeEffect : public o3::MeshEffect {};

int g_loads = 0;
// Collects each file name a loader is asked for, in order. SetUp empties it, so a test can compare
// the whole list and so catch a missing or an extra request.
std::vector<std::string> g_files;
// Stands in for a loader that succeeds. The effect already on the mesh is released first, because
// the assignment overwrites the one pointer to it.
bool AcceptingLoader(o3::MeshRecord* mesh, const char* file) {
  ++g_loads;
  g_files.emplace_back(file);
  o3::ReleaseMeshEffect(mesh);
  mesh->effect = new FakeEffect();
  return true;
}
// Notes the request but leaves the mesh untouched and returns false, which makes MakeShadowMesh
// fall back to extrusion on the processor.
bool RefusingLoader(o3::MeshRecord*, const char* file) {
  ++g_loads;
  g_files.emplace_back(file);
  return false;
}

// The stencil settings and the effect hooks outlive a single test, so both are put back to their
// defaults before and after each one. Otherwise a loader or light chosen in one test would change
// the next.
class Stencil : public RenderTest {
 protected:
  void SetUp() override {
    StartNull();
    o3::Stencil() = o3::StencilSettings{};
    o3::SetStencilEffectHooks(nullptr, nullptr);
    g_loads = 0;
    g_files.clear();
  }
  void TearDown() override {
    o3::SetStencilEffectHooks(nullptr, nullptr);
    o3::Stencil() = o3::StencilSettings{};
    RenderTest::TearDown();
  }
  // Zeroes the stored code so that a later Error() check reports what the following call raised,
  // not what an earlier one left behind.
  static void ClearMeshError() { engine::core::ErrorState()->code = 0; }
  // The last value the state was set to (0xDEAD when never).
  uint32_t Last(RenderState state) const {
    // Values holds the values recorded for the state in the order they were set, so its last
    // element is the one in force.
    std::vector<uint32_t> v = recorder_->Values(state);
    return v.empty() ? 0xDEADu : v.back();
  }
};

TEST_F(Stencil, ShadowAndReflectionSettings) {
  o3::ObjectManager& q = o3::Queue();
  // Layers clamp to 1..64.
  const std::pair<int32_t, int32_t> shades[] = {{0, 1}, {-5, 1}, {1, 1}, {4, 4}, {64, 64}, {100, 64}};
  for (auto [given, stored] : shades) {
    SetShadowShades(given);
    EXPECT_EQ(q.shadowLayerCount, stored) << given;
  }
  // The strength is one byte: 300 shades fully (255), not as 44.
  const std::pair<int32_t, int32_t> alphas[] = {{64, 64}, {300, 255}, {255, 255}, {-1, 0}};
  for (auto [given, stored] : alphas) {
    SetShadowColor(0x12, 0x34, 0x56, given);
    EXPECT_EQ(q.shadowStrength, stored) << given;
    // The strength stays out of the colour: the three channels fill the low 24 bits and the top
    // byte remains 0.
    EXPECT_EQ(q.shadowColour, 0x123456u);
  }
  // The reflection colour's alpha fills the top byte without overflow.
  SetReflectionColor(1, 2, 3, 200);
  // 200 is 0xC8; shifted to the top byte it gives 0xC8000000, more than a signed 32-bit integer
  // can hold, so the value has to be built unsigned.
  EXPECT_EQ(q.reflectionColour, 0xC8010203u);
  SetReflectionColor(0, 0, 0, 64);
  EXPECT_EQ(q.reflectionColour, 0x40000000u);

  SetShadowLightSource(-1, 1, 2, 3);
  EXPECT_EQ(o3::Stencil().shadowLight, -1);
  EXPECT_FLOAT_EQ(o3::Stencil().shadowLightPoint.y, 2.0f);
  SetShadowLightSource(2, 9, 9, 9);  // a device light: the point stays
  EXPECT_EQ(o3::Stencil().shadowLight, 2);
  EXPECT_FLOAT_EQ(o3::Stencil().shadowLightPoint.y, 2.0f);
  SetShadowDepthRange(1, -5.0f, 5.0f);
  EXPECT_EQ(o3::Stencil().depthRangeMode, 1);
  EXPECT_FLOAT_EQ(o3::Stencil().depthRangeFar, 5.0f);

  DisableStencilClear();
  EXPECT_EQ(q.stencilShadowsOn, 0);
  EnableStencilClear();
  EXPECT_EQ(q.stencilShadowsOn, 1);
}

// The mode packs two choices: for 0 to 7 the sort mode is mode / 2, and an even mode gives objects
// their own buffers. Mode 5 thus gives sort 2 and own 0.
TEST_F(Stencil, ObjectRenderModeSetsSortModeAndBufferDefault) {
  o3::ObjectManager& q = o3::Queue();
  struct Row {
    int32_t mode, sort, own;
  } rows[] = {{0, 0, 1}, {1, 0, 0}, {2, 1, 1}, {3, 1, 0}, {4, 2, 1}, {5, 2, 0}, {6, 3, 1}, {7, 3, 0}};
  for (const Row& r : rows) {
    SetObjectRenderMode(r.mode);
    EXPECT_EQ(q.sortMode, r.sort) << r.mode;
    EXPECT_EQ(q.ownBuffersDefault, r.own) << r.mode;
  }
  SetObjectRenderMode(4);
  // Mode 9 is odd, so the buffer default becomes 0, while the sort mode keeps the 2 that mode 4
  // set. Mode 8 below does the same with default 1.
  SetObjectRenderMode(9);  // only the buffer default
  EXPECT_EQ(q.sortMode, 2);
  EXPECT_EQ(q.ownBuffersDefault, 0);
  SetObjectRenderMode(8);
  EXPECT_EQ(q.sortMode, 2);
  EXPECT_EQ(q.ownBuffersDefault, 1);
  // Objects made after the call take its buffer default; those made before keep theirs.
  MakeCube(1, 0);
  SetObjectRenderMode(1);
  MakeCube(2, 0);
  ASSERT_EQ(Error(), 0);
  EXPECT_EQ(Object(1)->ownBuffers, 1);
  EXPECT_EQ(Object(2)->ownBuffers, 0);
  SetObjectRenderMode(0);
  MakeCube(3, 0);
  EXPECT_EQ(Object(3)->ownBuffers, 1);
}

// Follows the mode, the pass count and the two object counts through one sequence, so each
// expectation depends on the calls before it. Object 3 stays plain throughout to show that
// switching off an unmarked object leaves the counts alone.
TEST_F(Stencil, StencilModesPassCountAndCounts) {
  MakeCube(1, 0);
  MakeCube(2, 0);
  MakeCube(3, 0);
  SetShadowShadingOn(1);
  ASSERT_EQ(Error(), 0);
  EXPECT_EQ(Object(1)->shadowCaster, 1);
  ASSERT_NE(Object(1)->limbs[0]->ShadowMesh(), nullptr);
  // A culling radius of -1 marks a volume extruded on the processor. UpdateLimbShadowVolume moves
  // the vertices of such a volume and leaves others as they are.
  EXPECT_EQ(Object(1)->limbs[0]->ShadowMesh()->bounds->cullingRadius, -1.0f);
  EXPECT_NE(Object(1)->limbs[0]->ShadowMesh()->bufferPlace, nullptr);
  EXPECT_EQ(core_->StencilMode, 1);
  EXPECT_EQ(core_->PassCount, 1);
  EXPECT_EQ(core_->ShadowCasterCount, 1);
  SetShadowShadingOn(2);
  EXPECT_EQ(core_->ShadowCasterCount, 2);

  // A mirror: two passes; the shadow of a caster made reflective goes.
  SetReflectionShadingOn(1);
  // An object is a caster or a mirror, not both. Turning object 1 into a mirror drops its volume
  // and takes it out of the caster count, which falls from 2 to 1.
  EXPECT_EQ(Object(1)->shadowCaster, 0);
  EXPECT_EQ(Object(1)->limbs[0]->ShadowMesh(), nullptr);
  EXPECT_EQ(Object(1)->reflective, 1);
  // Mode 2 wins over mode 1 while a mirror exists, although object 2 still casts a shadow. Once
  // the mirror goes, the mode falls back to 1 and the pass count to 1.
  EXPECT_EQ(core_->StencilMode, 2);
  EXPECT_EQ(core_->PassCount, 2);
  EXPECT_EQ(core_->ShadowCasterCount, 1);
  EXPECT_EQ(core_->ReflectorCount, 1);

  SetObjectStencilShadingOff(1);
  EXPECT_EQ(Object(1)->reflective, 0);
  EXPECT_EQ(core_->ReflectorCount, 0);
  EXPECT_EQ(core_->StencilMode, 1);  // a caster is left
  EXPECT_EQ(core_->PassCount, 1);
  SetObjectStencilShadingOff(2);
  EXPECT_EQ(core_->ShadowCasterCount, 0);
  EXPECT_EQ(core_->StencilMode, 0);
  SetObjectStencilShadingOff(3);  // neither: nothing changes
  EXPECT_EQ(core_->StencilMode, 0);
  EXPECT_EQ(Error(), 0);
}

// Switching off just hides the volume. The same pointer before, during and after shows that it was
// kept, and the caster count stays at 1 because switching on again must not count the object
// twice.
TEST_F(Stencil, ShadowOffThenOnNeedsNoRebuild) {
  MakeCube(1, 0);
  SetShadowShadingOn(1);
  o3::MeshRecord* volume = Object(1)->limbs[0]->ShadowMesh();
  ASSERT_NE(volume, nullptr);
  SetShadowShadingOff(1);
  EXPECT_EQ(Object(1)->shadowHidden, 1);
  EXPECT_EQ(Object(1)->limbs[0]->ShadowMesh(), volume);
  SetShadowShadingOn(1);
  EXPECT_EQ(Object(1)->shadowHidden, 0);
  EXPECT_EQ(Object(1)->limbs[0]->ShadowMesh(), volume);
  EXPECT_EQ(core_->ShadowCasterCount, 1);
  // Off on an object without a shadow hides nothing.
  MakeCube(2, 0);
  SetShadowShadingOff(2);
  EXPECT_EQ(Object(2)->shadowHidden, 0);
}

TEST_F(Stencil, ShadowFromATableMeshIsCheckedFirst) {
  MakeCube(1, 0);
  SetShadowShadingOnCore(1, 0, -1, 0);
  o3::MeshRecord* volume = Object(1)->limbs[0]->ShadowMesh();
  SetShadowShadingOnCore(1, 0, -1, 0);  // a caster already: it is made anew
  ClearMeshError();
  const std::pair<int32_t, int32_t> bad[] = {{22000001, 7001}, {50, 7003}};
  for (auto [mesh, code] : bad) {
    ClearMeshError();
    // The mesh number has to be checked before the old volume is taken away. In the reverse order
    // a bad number would leave the caster without its shadow.
    SetShadowShadingOnCore(1, mesh, -1, 0);
    EXPECT_EQ(Error(), code) << mesh;
    // Nothing made and nothing removed.
    EXPECT_EQ(Object(1)->shadowCaster, 1);
    EXPECT_NE(Object(1)->limbs[0]->ShadowMesh(), nullptr);
  }
  (void)volume;
}

// Takes one cube through the modes of MakeShadowMesh. The culling radius, the kept copy and the
// effect pointer together tell which way of extruding was chosen.
TEST_F(Stencil, MakeShadowMeshModes) {
  MakeCube(1, 0);
  o3::MeshRecord* mesh = Mesh(1);
  // Mode 0: extruded on the processor from the kept copy.
  o3::MeshRecord* volume = nullptr;
  ASSERT_TRUE(o3::MakeShadowMesh(mesh, &volume, 0));
  EXPECT_EQ(volume->bounds->cullingRadius, -1.0f);
  // The kept copy holds the unmoved vertices, one for each drawn one. Each extrusion starts from
  // it, so moves for successive lights do not add up.
  EXPECT_EQ(volume->keptVertices.size(), volume->vertices.size());
  EXPECT_EQ(volume->vertexFormat, static_cast<int32_t>(platform::fvf::kXyz | platform::fvf::kNormal));
  EXPECT_EQ(volume->drawPrimitiveCount, volume->indexCount / 3);
  // The table is working storage that MakeShadowVolumeMesh fills for carrying bones over.
  // MakeShadowMesh empties it before returning, whether it succeeds or fails.
  EXPECT_TRUE(o3::ShadowVolumeTable().empty());
  delete volume;
  volume = nullptr;

  // Mode 1 asks the loader for the effect file; without one (or refused) mode 0 follows.
  ASSERT_TRUE(o3::MakeShadowMesh(mesh, &volume, 1));
  EXPECT_EQ(volume->bounds->cullingRadius, -1.0f);
  o3::SetStencilEffectHooks(&RefusingLoader, nullptr);
  // The slot still holds the volume of the call before, so this also covers making a volume over
  // an existing one.
  ASSERT_TRUE(o3::MakeShadowMesh(mesh, &volume, 1));  // into the same slot
  EXPECT_EQ(volume->bounds->cullingRadius, -1.0f);
  // A list of one name proves two things: the earlier call without a loader asked for nothing, and
  // a mesh without bones asks for the plain effect file.
  EXPECT_EQ(g_files, std::vector<std::string>{"stencilshadow.fx"});
  delete volume;
  volume = nullptr;
  o3::SetStencilEffectHooks(&AcceptingLoader, nullptr);
  ASSERT_TRUE(o3::MakeShadowMesh(mesh, &volume, 1));
  EXPECT_NE(volume->bounds->cullingRadius, -1.0f);
  EXPECT_NE(volume->effect, nullptr);
  // The device moves the vertices of an effect volume, so no unmoved copy is needed on the
  // processor's side.
  EXPECT_TRUE(volume->keptVertices.empty());
  delete volume;
  volume = nullptr;

  // Any other mode: the volume alone.
  ASSERT_TRUE(o3::MakeShadowMesh(mesh, &volume, 5));
  EXPECT_EQ(volume->effect, nullptr);
  EXPECT_NE(volume->bounds->cullingRadius, -1.0f);
  delete volume;

  // A mesh that gives no volume: false, the table freed.
  o3::MeshRecord empty;
  o3::MeshRecord* none = nullptr;
  EXPECT_FALSE(o3::MakeShadowMesh(&empty, &none, 0));
  EXPECT_TRUE(o3::ShadowVolumeTable().empty());
  delete none;

  // The command with an accepting loader: an effect volume within range.
  SetShadowShadingOnCore(1, 0, 250, 1);
  o3::MeshRecord* effectVolume = Object(1)->limbs[0]->ShadowMesh();
  ASSERT_NE(effectVolume, nullptr);
  EXPECT_FLOAT_EQ(effectVolume->bounds->cullingRadius, 250.0f);
  EXPECT_FLOAT_EQ(effectVolume->bounds->baseCullingRadius, 250.0f);
  // Hidden, then on again with a new range: the radius follows, nothing rebuilt.
  SetShadowShadingOff(1);
  // The caster exists and is hidden, so this call shows the old volume again. The new range still
  // has to reach its bounds, or the volume would go on being culled at 250.
  SetShadowShadingOnCore(1, 0, 400, 1);
  EXPECT_EQ(Object(1)->limbs[0]->ShadowMesh(), effectVolume);
  EXPECT_FLOAT_EQ(effectVolume->bounds->cullingRadius, 400.0f);
}

// Checks the limit of 16-bit indices, which reach 65,535 at most. The volume here needs 72,000
// corners, so it must be stored without indices instead of being cut short or wrapping round.
TEST_F(Stencil, AVolumeBeyondSixteenBitIndicesStaysWhole) {
  // 3,000 separate triangles: an open caster, so every face gets a back and
  // every edge a quad: 24 indices per triangle, 72,000 in all.
  constexpr int kTriangles = 3000;
  std::vector<Vertex> vertices;
  for (int t = 0; t < kTriangles; ++t) {
    // Triangles half a unit wide stand on a grid of whole units, 60 to a row and 50 rows, so no
    // two share a corner or an edge. The integer division before the cast gives the row.
    const float x = static_cast<float>(t % 60), y = static_cast<float>(t / 60);
    vertices.push_back({x, y, 0, 0, 0, -1, 0, 0});
    vertices.push_back({x, y + 0.5f, 0, 0, 0, -1, 0, 0});
    vertices.push_back({x + 0.5f, y, 0, 0, 0, -1, 0, 0});
  }
  o3::MeshRecord mesh;
  FillMesh(&mesh, vertices, {}, 0);
  o3::MeshRecord* volume = nullptr;
  // Mode 2 is neither 0 nor 1, so the volume is made alone, without extrusion data or an effect.
  ASSERT_TRUE(o3::MakeShadowMesh(&mesh, &volume, 2));
  EXPECT_EQ(volume->indexCount, 0);
  EXPECT_TRUE(volume->indices.empty());
  // Each triangle gives a front of 3 corners, a back of 3 and three edge quads of 6, which makes
  // 24. Without indices each corner is a vertex of its own, and 24 corners are 8 triangles.
  EXPECT_EQ(volume->vertexCount, kTriangles * 24);
  EXPECT_EQ(volume->drawPrimitiveCount, kTriangles * 8);
  EXPECT_EQ(volume->drawVertexCount, kTriangles * 24);
  delete volume;
}

// A skinned cube: bone 0 weighs the first 12 vertices, bone 1 every third one.
void SkinCube(o3::MeshRecord* mesh) {
  // Within a bone each weight differs: 0.01 to 0.12 for the first, 0.5 + 0.01 v for the second. A
  // weight carried to the wrong vertex therefore shows. Vertices 0, 3, 6 and 9 belong to both
  // bones, and the weights need not add up to 1 here.
  mesh->boneCount = 2;
  mesh->EditBones().assign(2, o3::BoneRecord{});
  std::strcpy(mesh->EditBones()[0].name, "upper");
  std::strcpy(mesh->EditBones()[1].name, "lower");
  // A value off the identity, so that the test can see the offset matrix being copied along with
  // the name.
  mesh->EditBones()[1].offsetMatrix.m[3][1] = 2.0f;
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    if (v < 12) {
      mesh->EditBones()[0].vertexIndices.push_back(v);
      mesh->EditBones()[0].weights.push_back(0.01f * static_cast<float>(v + 1));
    }
    if (v % 3 == 0) {
      mesh->EditBones()[1].vertexIndices.push_back(v);
      mesh->EditBones()[1].weights.push_back(0.5f + 0.01f * static_cast<float>(v));
    }
  }
  // The count is stored beside the two lists and has to match their length, as readers loop by the
  // count.
  for (o3::BoneRecord& b : mesh->EditBones()) b.influenceCount = static_cast<int32_t>(b.vertexIndices.size());
}

// Works out the expected influences by plain search and compares them, order included, with what
// the volume got. The first n volume vertices are traced through the table, the added ones by
// position.
TEST_F(Stencil, BonesCarryOverToTheVolumeVertices) {
  MakeCube(1, 0);
  o3::MeshRecord* mesh = Mesh(1);
  SkinCube(mesh);
  o3::SetStencilEffectHooks(&AcceptingLoader, nullptr);
  o3::MeshRecord* volume = nullptr;
  // The table, read before MakeShadowMesh frees it, from a volume made alike.
  std::unique_ptr<o3::MeshRecord> twin(o3::MakeShadowVolumeMesh(mesh));
  ASSERT_NE(twin, nullptr);
  // A copy, not a reference: the call on the next line empties the shared table. Its entries fit
  // the second volume because both are built from the same unchanged mesh.
  const std::vector<int32_t> table = o3::ShadowVolumeTable();
  ASSERT_TRUE(o3::MakeShadowMesh(mesh, &volume, 1));
  EXPECT_EQ(g_files, std::vector<std::string>{"stencilshadowbone.fx"});
  EXPECT_TRUE(o3::ShadowVolumeTable().empty());
  ASSERT_EQ(volume->boneCount, 2);
  EXPECT_STREQ(volume->Bones()[1].name, "lower");
  EXPECT_FLOAT_EQ(volume->Bones()[1].offsetMatrix.m[3][1], 2.0f);

  // Expected pairs as the rule names them, straight from the positions: an
  // added vertex takes the lowest mesh vertex within 0.01.
  const int32_t n = mesh->vertexCount;
  // The position is the first three floats of a vertex. Stepping by each mesh's own vertexSize
  // matters, as the volume holds just position and normal while the source mesh may have a
  // different layout.
  auto pos = [](const o3::MeshRecord* m, int32_t v) {
    return reinterpret_cast<const float*>(m->vertices.data() + static_cast<size_t>(v) * m->vertexSize);
  };
  auto close = [&](int32_t j, int32_t v) {
    const float *p = pos(volume, j), *q = pos(mesh, v);
    return std::fabs(p[0] - q[0]) <= 0.01f && std::fabs(p[1] - q[1]) <= 0.01f && std::fabs(p[2] - q[2]) <= 0.01f;
  };
  auto lowest = [&](int32_t j) {
    for (int32_t v = 0; v < n; ++v)
      if (close(j, v)) return v;
    // -1 equals no index in a bone's list, so an added vertex with no mesh vertex near it is
    // expected to get no weight.
    return -1;
  };
  for (size_t b = 0; b < 2; ++b) {
    const o3::BoneRecord& source = mesh->Bones()[b];
    std::vector<std::pair<int32_t, float>> want;
    // The volume vertex is the outer loop and the influence the inner one. This fixes the order of
    // the expected pairs, and the element-by-element comparison below relies on it.
    for (int32_t j = 0; j < volume->vertexCount; ++j) {
      for (size_t i = 0; i < source.vertexIndices.size(); ++i) {
        const int32_t v = source.vertexIndices[i];
        bool match;
        if (j < n) {
          // For a volume vertex below n, the table entry names the mesh vertex it came from.
          // Position would not do here, since several mesh vertices share a corner.
          match = table[static_cast<size_t>(j)] == v;
        } else {
          match = lowest(j) == v;
        }
        if (match) want.emplace_back(j, source.weights[i]);
      }
    }
    const o3::BoneRecord& got = volume->Bones()[b];
    // Stops the test on a length mismatch, because the loop below indexes the volume's lists by
    // the expected size.
    ASSERT_EQ(got.influenceCount, static_cast<int32_t>(want.size())) << b;
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(got.vertexIndices[k], want[k].first) << b << " " << k;
      EXPECT_FLOAT_EQ(got.weights[k], want[k].second) << b << " " << k;
    }
  }
  // An added vertex at a cube corner meets the three corner copies of the
  // mesh, yet takes one weight of each bone: its weights add up to the
  // lowest copy's, not to three times them.
  const o3::BoneRecord& upper = volume->Bones()[0];
  // Guards against an empty success: at least one added vertex must carry a weight of the first
  // bone for the position rule to have been exercised.
  EXPECT_GT(std::count_if(upper.vertexIndices.begin(), upper.vertexIndices.end(), [&](int32_t j) { return j >= n; }), 0);
  int32_t corner = -1;
  for (int32_t j = n; j < volume->vertexCount && corner < 0; ++j) {
    int32_t copies = 0;
    for (int32_t v = 0; v < n; ++v) copies += close(j, v) ? 1 : 0;
    if (copies == 3) corner = j;
  }
  // The search leaves -1 when no added vertex meets exactly three copies, and the sums below would
  // then compare 0 with 0.
  ASSERT_GE(corner, n);
  for (size_t b = 0; b < 2; ++b) {
    float total = 0, want = 0;
    const o3::BoneRecord& got = volume->Bones()[b];
    for (int32_t k = 0; k < got.influenceCount; ++k)
      if (got.vertexIndices[k] == corner) total += got.weights[k];
    const o3::BoneRecord& source = mesh->Bones()[b];
    for (size_t i = 0; i < source.vertexIndices.size(); ++i)
      if (source.vertexIndices[i] == lowest(corner)) want += source.weights[i];
    EXPECT_FLOAT_EQ(total, want) << "bone " << b;
  }
  delete volume;
}

// Compares the quick grid search with the full comparison on the same volume. Points are crowded
// on purpose, since a grid goes wrong where near neighbours lie in different cells.
TEST_F(Stencil, GridMatchGivesThePairsOfTheFullComparison) {
  // Points on a 0.01 lattice with jitter, so that pairs fall just inside and
  // just outside 0.01 and across cell borders.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> cell(0, 6);
  // Along one axis, points of the same lattice step are at most 0.008 apart, those one step apart
  // 0.002 to 0.018, and those two steps apart at least 0.012. Neighbouring steps therefore fall on
  // both sides of the 0.01 limit.
  std::uniform_real_distribution<float> jitter(-0.004f, 0.004f);
  std::vector<Vertex> vertices;
  std::vector<uint16_t> indices;
  for (int i = 0; i < 90; ++i) {
    Vertex v{};
    v.x = 0.01f * static_cast<float>(cell(random)) + jitter(random);
    v.y = 0.01f * static_cast<float>(cell(random)) + jitter(random);
    v.z = 0.01f * static_cast<float>(cell(random)) + jitter(random);
    v.nz = -1;
    vertices.push_back(v);
  }
  // Thirty triangles, the last from 87, 88 and 89, so that each point is used once.
  for (uint16_t i = 0; i + 2 < 90; i += 3) indices.insert(indices.end(), {i, uint16_t(i + 1), uint16_t(i + 2)});
  o3::MeshRecord mesh;
  FillMesh(&mesh, vertices, indices, 0);
  mesh.boneCount = 1;
  mesh.EditBones().assign(1, o3::BoneRecord{});
  for (int32_t v = 0; v < 90; ++v) {
    mesh.EditBones()[0].vertexIndices.push_back(v);
    // The weight is the vertex's own number, so a carried weight tells which mesh vertex it was
    // taken from.
    mesh.EditBones()[0].weights.push_back(static_cast<float>(v));
  }
  mesh.EditBones()[0].influenceCount = 90;
  std::unique_ptr<o3::MeshRecord> volume(o3::MakeShadowVolumeMesh(&mesh));
  ASSERT_NE(volume, nullptr);
  // Without added vertices the position search would have nothing to do, and the two results would
  // agree trivially.
  ASSERT_GT(volume->vertexCount, 90);
  const std::vector<int32_t> table = o3::ShadowVolumeTable();
  o3::MeshRecord grid, full;
  grid.vertexFormat = full.vertexFormat = volume->vertexFormat;
  grid.vertexSize = full.vertexSize = volume->vertexSize;
  grid.vertexCount = full.vertexCount = volume->vertexCount;
  grid.vertices = full.vertices = volume->vertices;
  // Both targets hold the same bytes and use the same table. The last argument alone differs: true
  // searches by the grid, false compares with every vertex.
  o3::CarryBonesToShadowMesh(&mesh, table, &grid, true);
  o3::CarryBonesToShadowMesh(&mesh, table, &full, false);
  EXPECT_EQ(grid.Bones()[0].vertexIndices, full.Bones()[0].vertexIndices);
  EXPECT_EQ(grid.Bones()[0].weights, full.Bones()[0].weights);
  // Some added vertex meets more than one mesh vertex, so that the lowest one
  // is picked among several, not found alone.
  bool several = false;
  for (int32_t j = 90; j < volume->vertexCount && !several; ++j) {
    const float* p = reinterpret_cast<const float*>(volume->vertices.data() + static_cast<size_t>(j) * volume->vertexSize);
    int32_t meets = 0;
    for (const Vertex& v : vertices) {
      meets += std::fabs(p[0] - v.x) <= 0.01f && std::fabs(p[1] - v.y) <= 0.01f && std::fabs(p[2] - v.z) <= 0.01f;
    }
    several = meets > 1;
  }
  EXPECT_TRUE(several);
}

TEST_F(Stencil, UpdateLimbShadowVolume) {
  MakeCube(1, 0);
  o3::FrameRecord* limb = Object(1)->limbs[0];
  const o3::Mat4 world = o3::IdentityMatrix();
  EXPECT_FALSE(o3::UpdateLimbShadowVolume(limb, world, -1, 0, 10, 0));  // no volume yet
  ASSERT_TRUE(o3::MakeLimbShadowMesh(limb, 0));
  o3::MeshRecord* volume = limb->ShadowMesh();
  // A radius of 7 is far from the small move of 0.2, so the result shows which of the two
  // distances a corner was given.
  volume->bounds.Edit().radius = 7.0f;
  ASSERT_TRUE(o3::UpdateLimbShadowVolume(limb, world, -1, 0, 10, 0));
  // The light straight above: up-facing corners move down 7, the rest 0.2.
  float lowest = 0;
  for (int32_t v = 0; v < volume->vertexCount; ++v) {
    lowest = std::min(lowest, reinterpret_cast<const float*>(volume->vertices.data() + v * volume->vertexSize)[1]);
  }
  // The cube's top is at y 1, so a top corner facing the light ends at 1 - 7 = -6. That is well
  // below the bottom corners, which move by 0.2 to about -1.2.
  EXPECT_NEAR(lowest, 1.0f - 7.0f, 1e-5f);
  // An effect-extruded volume is left alone.
  volume->bounds.Edit().cullingRadius = 100.0f;
  std::vector<uint8_t> before = volume->vertices;
  EXPECT_TRUE(o3::UpdateLimbShadowVolume(limb, world, -1, 0, -10, 0));
  EXPECT_EQ(volume->vertices, before);
}

TEST_F(Stencil, ShadowLightIsADeviceLightOrThePoint) {
  MakeCube(1, 0);
  o3::FrameRecord* limb = Object(1)->limbs[0];
  ASSERT_TRUE(o3::MakeLimbShadowMesh(limb, 0));
  o3::MeshRecord* volume = limb->ShadowMesh();
  volume->bounds.Edit().radius = 7.0f;
  platform::Light point;
  point.type = platform::LightType::Point;
  point.position = {0, 10, 0};
  // The range of 3 differs from the volume's radius of 7, so the depth reached tells whether the
  // light or the volume set the distance.
  point.range = 3.0f;
  recorder_->SetLight(2, point);
  auto lowest = [&] {
    float y = 0;
    for (int32_t v = 0; v < volume->vertexCount; ++v) {
      y = std::min(y, reinterpret_cast<const float*>(volume->vertices.data() + v * volume->vertexSize)[1]);
    }
    return y;
  };
  // Light 2: its position above and its range. Light 6 was never set: the point and the volume's radius.
  const struct {
    int32_t light;
    float x, y;
    float want;
  } rows[] = {{2, 10, 0, 1.0f - 3.0f}, {-1, 0, 10, 1.0f - 7.0f}, {6, 0, 10, 1.0f - 7.0f}, {6, 10, 0, -1.0f}};
  for (const auto& r : rows) {
    ASSERT_TRUE(o3::UpdateLimbShadowVolume(limb, o3::IdentityMatrix(), r.light, r.x, r.y, 0));
    EXPECT_NEAR(lowest(), r.want, 1e-5f) << r.light << " " << r.x << "," << r.y;
  }
}

// Sets one effect volume at z 2 beside one extruded on the processor at z 8, then draws both under
// several depth ranges. Each frame must also hand back light 0 and the stencil and depth-write
// states.
TEST_F(Stencil, ShadowListRestoresLightZeroAndLeavesOutVolumesBeyondTheDepthRange) {
  o3::SetStencilEffectHooks(&AcceptingLoader, nullptr);
  MakeCube(1, 0);
  MakeCube(2, 0);
  o3::PositionObject(1, 0, 0, 2);
  o3::PositionObject(2, 0, 0, 8);
  SetShadowShadingOnCore(1, 0, 100, 1);  // effect-extruded
  SetShadowShadingOnCore(2, 0, 100, 0);  // processor-extruded
  ASSERT_NE(Object(1)->limbs[0]->ShadowMesh()->bounds->cullingRadius, -1.0f);
  ASSERT_EQ(Object(2)->limbs[0]->ShadowMesh()->bounds->cullingRadius, -1.0f);
  platform::Light light;
  light.type = platform::LightType::Directional;
  light.direction = {0, -1, 0};
  light.position = {4, 5, 6};
  light.diffuse = {0.5f, 0.5f, 0.5f, 1};
  recorder_->SetLight(0, light);
  SetShadowLightSource(-1, 0, 50, 0);

  auto volumeDraws = [&](int32_t object) {
    int count = 0;
    const o3::BufferPlace* place = Object(object)->limbs[0]->ShadowMesh()->bufferPlace;
    for (const auto& d : recorder_->draws) {
      // Meshes can share a vertex buffer, so the buffer alone does not identify a volume; the
      // first index has to match too. A volume without a place counts as 0 draws.
      if (place && d.stream == place->vertexBuffer && d.start == static_cast<uint32_t>(place->firstIndex)) ++count;
    }
    return count;
  };
  struct Row {
    int32_t mode;
    float nearZ, farZ;
    int effectDraws;
  } rows[] = {{0, 0, 0, 1}, {1, 0, 5, 1}, {1, 2, 2, 1}, {1, 3, 10, 0}, {1, -10, 1, 0}};
  // Mode 0 ignores the range. In mode 1 the effect volume at z 2 is drawn for 0..5 and for 2..2,
  // so both ends are included, but not for 3..10 or -10..1. The other volume, at z 8, is drawn
  // even where the range leaves it out.
  for (const Row& r : rows) {
    SetShadowDepthRange(r.mode, r.nearZ, r.farZ);
    RenderFrame();
    EXPECT_EQ(volumeDraws(1), r.effectDraws) << r.mode << " " << r.nearZ << ".." << r.farZ;
    EXPECT_EQ(volumeDraws(2), 2) << "processor-extruded: both faces, whatever the z";
    platform::Light after;
    ASSERT_EQ(recorder_->GetLight(0, after), platform::Result::Ok);
    // The whole light is compared, because the shadow point at height 50 differs from it and must
    // not remain in slot 0 after the pass.
    EXPECT_EQ(after, light);
    EXPECT_EQ(Last(RenderState::StencilEnable), 0u);
    EXPECT_EQ(Last(RenderState::ZWriteEnable), 1u);
  }
}

TEST_F(Stencil, StaticWorldEntriesMakeAndDrawAVolume) {
  MakeCube(1, 0);
  const engine::core::Object3dEntries& e = links_.object3d;
  ASSERT_NE(e.MakeShadowMesh, nullptr);
  ASSERT_NE(e.BeginShadowStates, nullptr);
  ASSERT_NE(e.DrawShadowVolumes, nullptr);
  ASSERT_NE(e.EndShadowStates, nullptr);
  o3::MeshRecord* volume = nullptr;
  ASSERT_EQ(e.MakeShadowMesh(Mesh(1), &volume, 0), 1);
  // The volume belongs to no object, so it is added to the queue by hand; the frame that follows
  // gives it its place in the buffers. Forget then clears the record, leaving just the three entry
  // calls to be checked.
  ASSERT_TRUE(o3::Queue().AddMesh(volume, true));
  RenderFrame();
  recorder_->Forget();
  e.BeginShadowStates();
  e.DrawShadowVolumes(0, nullptr, volume);
  e.EndShadowStates();
  // Front faces count up where they fail the depth test, then back faces down.
  EXPECT_EQ(recorder_->Values(RenderState::StencilZFail),
            (std::vector<uint32_t>{static_cast<uint32_t>(platform::StencilOp::Keep),
                                   static_cast<uint32_t>(platform::StencilOp::Incr),
                                   static_cast<uint32_t>(platform::StencilOp::Decr)}));
  // Cull mode 3 leaves the front faces for the counting up, 2 the back faces for the counting
  // down. The closing call sets the usual mode again, so the objects drawn next are not turned
  // inside out.
  EXPECT_EQ(recorder_->Values(RenderState::CullMode),
            (std::vector<uint32_t>{3, 2, static_cast<uint32_t>(platform::Cull::CCW)}));
  EXPECT_EQ(recorder_->draws.size(), 2u);
  EXPECT_EQ(Last(RenderState::StencilEnable), 0u);
  EXPECT_EQ(Last(RenderState::ZWriteEnable), 1u);
  EXPECT_EQ(Last(RenderState::AlphaBlendEnable), 0u);
  // The queue's own note of the cull mode must agree with the last value the device received, or
  // later drawing would rely on a mode that is not set.
  EXPECT_EQ(o3::Queue().cullModeInForce, 3);
  // Taken out of the queue before it is deleted, so that the queue holds no pointer to a freed
  // mesh.
  o3::Queue().RemoveMesh(volume, false);
  delete volume;
}

// A device that refuses stream binds while asked to.
class StreamRefusing : public RecordingDevice {
 public:
  using RecordingDevice::RecordingDevice;
  bool refuse = false;
  platform::Result SetStreamSource(uint32_t index, platform::VertexBuffer* buffer, uint32_t offset,
                                   uint32_t stride) override {
    // The refused call does not reach the recording base, so the earlier binding stays as it was.
    if (refuse) return platform::Result::InvalidCall;
    return RecordingDevice::SetStreamSource(index, buffer, offset, stride);
  }
};

class StencilFailure : public Stencil {
 protected:
  void SetUp() override {
    auto device = std::make_unique<StreamRefusing>(testsupport::NullDevice(kWidth, kHeight));
    // The plain pointer is taken before the move empties the unique_ptr. The device itself stays
    // where it is, so the pointer holds for as long as the fixture keeps the device.
    refusing_ = device.get();
    Start(std::move(device));
    o3::Stencil() = o3::StencilSettings{};
  }
  StreamRefusing* refusing_ = nullptr;
};

// Lets a draw fail halfway through the mirror pass. The states switched on before the failure must
// still be switched back, or everything drawn afterwards would be masked by the stencil or write
// no depth.
TEST_F(StencilFailure, AFailedMirrorLeavesTheStencilOffAndDepthWritesOn) {
  MakeCube(1, 0);
  SetReflectionShadingOn(1);
  ASSERT_EQ(core_->PassCount, 2);
  RenderFrame();  // places the meshes
  // Refusal starts after a complete frame, since placing the meshes needs a device that works. The
  // pass is then run by hand, and the second Forget drops the states set by the update so that the
  // lists below hold those of the mirror pass.
  refusing_->refuse = true;
  recorder_->Forget();
  core_->PassIndex = 0;
  ASSERT_TRUE(o3::ObjectUpdatePass());
  refusing_->Forget();
  EXPECT_FALSE(o3::DrawPass(o3::kListReflective));
  std::vector<uint32_t> stencil = refusing_->Values(RenderState::StencilEnable);
  ASSERT_FALSE(stencil.empty());
  // The first value shows that the pass had switched the stencil on before it failed, the last one
  // that it was switched off on the way out.
  EXPECT_EQ(stencil.front(), 1u);
  EXPECT_EQ(stencil.back(), 0u);
  EXPECT_EQ(refusing_->Values(RenderState::ZWriteEnable).back(), 1u);
  EXPECT_EQ(refusing_->Values(RenderState::AlphaBlendEnable).back(), 0u);
  refusing_->refuse = false;
}

TEST_F(Stencil, ScreenQuadIsMadeOnceAndKeepsItsFirstImage) {
  MakeImage(1, 0xFFFF0000u);
  MakeImage(2, 0xFF00FF00u);
  EXPECT_EQ(DrawCameraQuad(0), 0);  // camera 0 draws to the screen: no quad
  // Setting a texture does not create the quad; MakeScreenQuad has to come first.
  SetCameraQuadTexture(0, 1);
  EXPECT_EQ(o3::ScreenQuadMesh(), nullptr);
  o3::MakeScreenQuad(1);
  o3::MeshRecord* quad = o3::ScreenQuadMesh();
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->render->culling, 0);
  EXPECT_NE(quad->bufferPlace, nullptr);
  // The second call finds the quad made and ignores its image number. To change the picture,
  // SetScreenQuadTexture has to be used, as below.
  o3::MakeScreenQuad(2);
  EXPECT_EQ(o3::ScreenQuadMesh(), quad);
  ASSERT_FALSE(quad->stages.empty());
  EXPECT_EQ(quad->stages[0].imageNumber, 1);
  EXPECT_EQ(DrawCameraQuad(0), 1);
  o3::SetScreenQuadTexture(0, 2);
  EXPECT_EQ(quad->stages[0].imageNumber, 2);
  // An effect number outside the table changes nothing.
  ClearMeshError();
  SetCameraQuadEffect(0);
  EXPECT_EQ(Error(), 0);
  SetCameraQuadEffect(70000);
  EXPECT_EQ(Error(), 7721);
  EXPECT_EQ(o3::ScreenQuadMesh(), quad);
  // The quad goes with the buffers.
  o3::Queue().ReleaseAll();
  EXPECT_EQ(o3::ScreenQuadMesh(), nullptr);
  EXPECT_EQ(o3::ScreenQuadBuffer(), nullptr);
}

TEST_F(Stencil, ScreenQuadBufferHoldsTheFourCornersInTheColour) {
  // Must be set before the fill, as the bytes are recorded while the buffer is being written.
  recorder_->recordLocks = true;
  o3::FillScreenQuad(0x80112233u);
  ASSERT_NE(o3::ScreenQuadBuffer(), nullptr);
  // Four vertices of 20 bytes: x, y, z and rhw at 4 bytes each, then a 4-byte colour.
  EXPECT_EQ(o3::ScreenQuadBuffer()->Length(), 80u);
  ASSERT_EQ(recorder_->written.size(), 80u);
  o3::ScreenQuadVertex v[4];
  std::memcpy(v, recorder_->written.data(), 80);
  // Left bottom, left top, right bottom, right top: the order in which a triangle strip covers a
  // rectangle. With rhw 1 these are screen coordinates.
  const float corners[4][2] = {{0, 5000}, {0, 0}, {5000, 5000}, {5000, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, corners[i][0]);
    EXPECT_EQ(v[i].y, corners[i][1]);
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].rhw, 1.0f);
    EXPECT_EQ(v[i].colour, 0x80112233u);
  }
}

}  // namespace
}  // namespace objtest
