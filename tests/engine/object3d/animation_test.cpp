// Key interpolation, posing, skinning, baked animation, track bookkeeping and
// the object animation commands on objects built in code (no device).
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/commands/object3d.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/object_file.h"
#include "engine/object3d/appearance.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/primitives.h"
#include "engine/object3d/vertex_format.h"
#include "tests/engine/object3d/arm_model.h"
#include "tests/engine/object3d/fixture.h"

namespace objtest {
namespace {

namespace pm = platform::math;
using platform::math::Quat;
using TrackPtr = std::unique_ptr<o3::AnimationTrackRecord>;

using Key = std::pair<uint32_t, float>;  // frame, x of the position

// Builds a track whose keys move along x, with the step of each key left empty. SortTrackKeys is
// the one call between filling the keys and sampling them, so the cases that run on a step depend
// on it. The key count is a field of its own and has to be set beside the vector.
TrackPtr PositionTrack(const std::vector<Key>& keys, int32_t interpolation) {
  auto t = std::make_unique<o3::AnimationTrackRecord>();
  t->interpolation = interpolation;
  for (const Key& k : keys) t->positionKeys.push_back(o3::VectorKey{k.first, {k.second, 0, 0}, {}});
  t->positionKeyCount = static_cast<int32_t>(keys.size());
  o3::SortTrackKeys(t.get());
  return t;
}

TEST(TrackKeys, PositionAtFrame) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
    int32_t interpolation;  // 1 linear, 0 spline
    float frame;
    float x;
  };
  // Before the first linear key the curve runs back along that key's step: keys (10, 0) and (20,
  // 10) give 1 per frame, so frame 5 gives 0 + (5 - 10) x 1 = -5. After the last key the value
  // holds. A spline with one key returns that key on both sides.
  const Case cases[] = {
      {"linear halfway", {{0, 0}, {10, 10}}, 1, 5, 5},
      {"linear after the last key", {{0, 0}, {10, 10}}, 1, 12, 10},
      {"linear before the first key extends its step", {{10, 0}, {20, 10}}, 1, 5, -5},
      {"linear single key", {{7, 3}}, 1, 100, 3},
      {"spline single key before it", {{7, 3}}, 0, 0, 3},
      {"spline single key after it", {{7, 3}}, 0, 50, 3},
      {"spline at a middle key", {{0, 0}, {10, 10}, {20, 0}}, 0, 10, 10},
      {"spline after the last key", {{0, 0}, {10, 10}, {20, 0}}, 0, 25, 0},
      // Catmull-Rom through 0, 0, 10, 20 (the first key repeated) at s = 0.5.
      {"spline between keys", {{0, 0}, {10, 10}, {20, 20}}, 0, 5, 4.375f},
      {"unsorted keys are sorted", {{10, 10}, {0, 0}}, 1, 5, 5},
      // Equal frames are one frame apart: the step from 0 to 4 is 4 per frame.
      {"equal frames, the later key", {{5, 0}, {5, 4}, {6, 6}}, 1, 5, 4},
      {"equal frames before them", {{5, 0}, {5, 4}, {6, 6}}, 1, 3, -8},
      // s = (5 - 10) / 1 through 0, 0, 4, 4: 0.5 x (4 s + 12 s^2 - 8 s^3) = 640.
      {"equal frames in the spline", {{10, 0}, {10, 4}}, 0, 5, 640},
  };
  for (const Case& c : cases) {
    TrackPtr t = PositionTrack(c.keys, c.interpolation);
    Vec3 p = o3::TrackPositionAt(t.get(), c.frame);
    // The tolerance grows with the expected value, since a float result near 640 cannot be held to
    // the same absolute error as one near 0. For 640 it is 0.064, and for values up to 1 it stays
    // at 0.0001.
    EXPECT_NEAR(p.x, c.x, 1e-4f * std::max(1.0f, std::fabs(c.x))) << c.what;
  }
}

TEST(TrackKeys, RotationAndMatrixKeys) {
  // Equal frames in the rotation fraction: a finite turn, never NaN.
  o3::AnimationTrackRecord r;
  // Both keys sit on frame 10, so a fraction taken as (5 - 10) / (10 - 10) would divide by zero.
  // The check asks for four finite components and does not fix which turn comes out.
  r.rotationKeys = {o3::RotationKey{10, {0, 0, 0, 1}}, o3::RotationKey{10, QuarterTurnZ()}};
  r.rotationKeyCount = 2;
  Quat q = o3::TrackRotationAt(&r, 5);
  EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
  // Halfway between two rotation keys: an eighth of a turn.
  r.rotationKeys[0].frame = 0;
  // With the first key moved to frame 0 the fraction is 5 / 10, so the result is half of the
  // quarter turn. The vector is edited in place and needs no new sort, as the keys are still in
  // order.
  q = o3::TrackRotationAt(&r, 5);
  Quat eighth = pm::QuaternionRotationAxis(Vec3{0, 0, 1}, 0.7853982f);
  EXPECT_NEAR(q.z, eighth.z, 1e-6f);
  EXPECT_NEAR(q.w, eighth.w, 1e-6f);

  // Matrix keys given out of order pose as the same keys given in order.
  auto matrixTrack = [](const std::vector<std::pair<uint32_t, Mat4>>& keys) {
    auto t = std::make_unique<o3::AnimationTrackRecord>();
    for (const auto& k : keys) t->matrixKeys.push_back(o3::MatrixKey{k.first, k.second, {}});
    t->matrixKeyCount = static_cast<int32_t>(keys.size());
    // Both tracks go through the same sort, so the shuffled one reaches the sampler in frame
    // order. Sampling looks for neighbouring keys, and without the sort the pair around a frame
    // would be the wrong one.
    o3::SortTrackKeys(t.get());
    return t;
  };
  const Mat4 a = pm::MatrixTranslation(0, 0, 0), b = pm::MatrixTranslation(10, 0, 0), c = pm::MatrixTranslation(0, 20, 0);
  TrackPtr sorted = matrixTrack({{0, a}, {10, b}, {20, c}});
  TrackPtr shuffled = matrixTrack({{20, c}, {0, a}, {10, b}});
  // The frames cover a key itself, a point between each pair of neighbours, and a point past the
  // last key at 20.
  for (float x : {0.0f, 5.0f, 15.0f, 25.0f}) {
    Mat4 s = o3::TrackMatrixAt(sorted.get(), x), u = o3::TrackMatrixAt(shuffled.get(), x);
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(u.m[i][j], s.m[i][j]) << "frame " << x;
    }
  }
  // Comparing the two tracks with each other would also pass if both were wrong in the same way,
  // so two values are fixed by hand. Frame 5 lies halfway to x = 10. Frame 15 lies halfway from
  // (10, 0) to (0, 20), which gives y = 10. The translation is in row 3 of the matrix.
  EXPECT_FLOAT_EQ(o3::TrackMatrixAt(shuffled.get(), 5).m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(o3::TrackMatrixAt(shuffled.get(), 15).m[3][1], 10.0f);
}

TEST(TrackKeys, BlendBetweenOppositeSignsKeepsTheRotation) {
  // q and -q are one rotation; a blend between them must not pass through zero.
  o3::FrameRecord limb;
  o3::AnimationTrackRecord t;
  // ApplyTrackBlend returns nothing and writes its pose into the track's limb, so the limb has to
  // be bound before the call.
  t.limb = &limb;
  Quat q = QuarterTurnZ();
  t.rotationKeys = {o3::RotationKey{0, q}, o3::RotationKey{10, Quat{-q.x, -q.y, -q.z, -q.w}}};
  t.rotationKeyCount = 2;
  // Halfway between q and -q, a plain mix of the components gives 0.5 q - 0.5 q, a zero quaternion
  // with no direction to normalise. The blend has to flip one sign first, after which both ends
  // are the same rotation.
  o3::ApplyTrackBlend(&t, 0, 10, 0.5f);
  Mat4 want = pm::MatrixRotationQuaternion(q);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(limb.animatedLocalMatrix->m[i][j], want.m[i][j], 1e-6f);
  }
}

// Fixture for the tests on whole objects. Position reads the vertices as they now stand, posed or
// skinned, while Kept reads the unposed copy beside them. Comparing the two shows what a pose did
// to a vertex.
class Animation : public ObjectModule {
 protected:
  static o3::ObjectRecord* R(int32_t n) { return o3::ObjectInSlot(n); }
  static Vec3 Position(const o3::MeshRecord* m, int32_t v) {
    const float* p = o3::MeshVertexPosition(m, v);
    return Vec3{p[0], p[1], p[2]};
  }
  static Vec3 Kept(const o3::MeshRecord* m, int32_t v) {
    // vertexSize is in bytes and the pointer steps in floats, hence the division by 4. With
    // 32-byte vertices, vertex 2 starts at float 2 x 8 = 16. The position is the first three
    // floats of a vertex.
    const float* p = reinterpret_cast<const float*>(m->keptVertices.data()) + v * (m->vertexSize / 4);
    return Vec3{p[0], p[1], p[2]};
  }
  static float MaxY(const o3::MeshRecord* m) {
    // The start value lies below any height used here, so the first vertex replaces it. A mesh
    // without vertices would return -1e9 and fail the checks made on the result.
    float y = -1e9f;
    for (int32_t v = 0; v < m->vertexCount; ++v) y = std::max(y, Position(m, v).y);
    return y;
  }
};

TEST_F(Animation, FinishingBindsTracksAndBonesAndMeasuresTheLength) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::FrameRecord* lower = r->rootFrame->child;
  EXPECT_EQ(r->animation->firstTrack->limb, lower);
  EXPECT_EQ(r->frameCount, 10.0f);
  EXPECT_EQ(r->endFrame, 10.0f);
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  ASSERT_EQ(mesh->BoneLimbs().size(), 2u);
  EXPECT_EQ(mesh->BoneLimbs()[0], r->rootFrame);
  EXPECT_EQ(mesh->BoneLimbs()[1], lower);
  // The mesh holds the address of the limb's model matrix and not a copy. Skinning therefore sees
  // each new pose without another binding, but the pointer must be cleared when the limb goes.
  EXPECT_EQ(mesh->BoneMatrices()[1], &lower->modelMatrix);
  // The lookup ignores case, as the capitals here show. A name that has no track gives null, not
  // some other track.
  EXPECT_EQ(o3::FindTrackByName(r, "LOWER"), r->animation->firstTrack);
  EXPECT_EQ(o3::FindTrackByName(r, "upper"), nullptr);
}

TEST_F(Animation, LimbFramesChooseEachLimbsFrame) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::FrameRecord* lower = r->rootFrame->child;
  const Mat4 rest = pm::MatrixTranslation(4, 0, 0);
  // The product applies its left matrix first, so the limb turns about its own origin and is then
  // moved 4 along x. In the other order the turn would swing the offset itself round to (0, 4, 0).
  const Mat4 bent = pm::MatrixMultiply(pm::MatrixRotationQuaternion(QuarterTurnZ()), rest);
  struct Case {
    const char* what;
    // One entry per limb, by limb number: 0 is the root and 1 the lower limb whose matrix is
    // checked. The array may be shorter than the number of limbs.
    std::vector<float> limbFrames;
    Mat4 want;
  };
  const Case cases[] = {
      {"no limb frames: the object's frame", {}, bent},
      {"-1 follows the object", {-1, -1}, bent},
      {"-2 keeps the file pose", {-1, -2}, rest},
      {"an own frame of 0", {-1, 0}, rest},
      {"a limb beyond the array follows the object", {-1}, bent},
  };
  for (const Case& c : cases) {
    r->EditLimbFrames() = c.limbFrames;
    // The object's frame is 10, where the lower limb is fully bent. A limb that follows the object
    // and one held at frame 0 or in the file pose therefore give different matrices, so a case
    // cannot pass by chance.
    o3::SetAnimationFrame(r, 10);
    SCOPED_TRACE(c.what);
    ExpectMatrixNear(lower->animatedLocalMatrix, c.want);
  }
}

// The engine's skin against the same sum in double.
TEST_F(Animation, SkinnedArmEqualsTheWeightedSumInDouble) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  // Frame 5 is halfway through the ten frames, so the lower bone is partly turned and both its
  // sine and cosine terms take part in the sums.
  o3::PoseAndSkinObject(r, 5.0f);
  struct D3 {
    double v[3] = {0, 0, 0};
  };
  // The sums start at zero and grow bone by bone. The second vector takes its size from the first,
  // which works because the declarators of one statement are initialised from left to right.
  std::vector<D3> pos(static_cast<size_t>(mesh->vertexCount)), nor(pos.size());
  for (size_t b = 0; b < 2; ++b) {
    const o3::BoneRecord& bone = mesh->Bones()[b];
    const Mat4& model = mesh->BoneLimbs()[b]->modelMatrix;
    double m[4][4];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        m[i][j] = 0;
        // Offset times model, in that order: a vertex first goes from the mesh into the space of
        // the bone at rest, then out again with the limb as it is posed now. Widening both factors
        // before the multiplication keeps float rounding out of the reference.
        for (int k = 0; k < 4; ++k) m[i][j] += double(bone.offsetMatrix.m[i][k]) * double(model.m[k][j]);
      }
    }
    // Influences are stored per bone, not per vertex, so a vertex held by both bones is met once
    // in each pass and its two weighted parts are added up.
    for (size_t i = 0; i < bone.vertexIndices.size(); ++i) {
      const int32_t v = bone.vertexIndices[i];
      const double w = bone.weights[i];
      // The kept copy is read because the vertices themselves already hold the skinned result, and
      // skinning that again would apply the pose twice. A vertex here is eight floats, with the
      // position at 0 and the normal at 3.
      const float* k = reinterpret_cast<const float*>(mesh->keptVertices.data()) + v * 8;
      for (int c = 0; c < 3; ++c) {
        // The translation row is weighted along with the rest. Two bones at weight 0.5 therefore
        // each give half of their offset, and the full offset appears only when the weights add up
        // to 1.
        pos[v].v[c] += w * (k[0] * m[0][c] + k[1] * m[1][c] + k[2] * m[2][c] + m[3][c]);
        // A normal is a direction, so the translation row is left out. The sum is not brought back
        // to unit length, and the engine's normals are compared in that same raw form.
        nor[v].v[c] += w * (k[3] * m[0][c] + k[4] * m[1][c] + k[5] * m[2][c]);
      }
    }
  }
  for (int32_t v = 0; v < mesh->vertexCount; ++v) {
    const float* got = reinterpret_cast<const float*>(mesh->vertices.data()) + v * 8;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(got[c], pos[v].v[c], 1e-6 * std::max(1.0, std::fabs(pos[v].v[c]))) << "vertex " << v;
      EXPECT_NEAR(got[3 + c], nor[v].v[c], 1e-6 * std::max(1.0, std::fabs(nor[v].v[c]))) << "normal " << v;
    }
  }
  EXPECT_EQ(mesh->verticesChanged, 1);
}

TEST_F(Animation, SkinningWithoutNormalsKeepsTextureCoordinates) {
  ASSERT_TRUE(BuildArm(1));
  ArmOptions noNormals;
  // This format has no normal: three floats of position are followed directly by two texture
  // coordinates, 20 bytes in all. Skinning that wrote a normal at float 3 would overwrite them.
  noNormals.format = 0x102;
  ASSERT_TRUE(BuildArm(2, noNormals));
  o3::PoseAndSkinObject(R(1), 10.0f);
  o3::PoseAndSkinObject(R(2), 10.0f);
  const o3::MeshRecord* with = R(1)->rootFrame->mesh;
  const o3::MeshRecord* without = R(2)->rootFrame->mesh;
  ASSERT_EQ(without->vertexSize, 20);
  for (int32_t v = 0; v < without->vertexCount; ++v) {
    const float* got = reinterpret_cast<const float*>(without->vertices.data()) + v * 5;
    const float* kept = reinterpret_cast<const float*>(without->keptVertices.data()) + v * 5;
    // Texture coordinates are compared exactly, because skinning must leave them untouched. The
    // positions below are computed and so get a tolerance.
    EXPECT_EQ(got[3], kept[3]) << v;
    EXPECT_EQ(got[4], kept[4]) << v;
    Vec3 a = Position(with, v), b = Position(without, v);
    EXPECT_NEAR(a.x, b.x, 1e-6f);
    EXPECT_NEAR(a.y, b.y, 1e-6f);
  }
  // The bent tip: (8, +-0.5) turned a quarter about (4, 0) lies at y = 4.
  EXPECT_NEAR(MaxY(without), 4.0f, 1e-5f);
}

TEST_F(Animation, SkinningLeavesWhatNoBoneReachesAndSkipsBadInfluences) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  // Vertex 0 loses its influence; an influence names a vertex far outside the mesh.
  o3::BoneRecord& upper = mesh->EditBones()[0];
  // The test depends on the first influence of the upper bone naming vertex 0. If the arm were
  // built in another order, the marker written below would sit on a vertex that still has an
  // influence.
  ASSERT_EQ(upper.vertexIndices[0], 0);
  upper.vertexIndices[0] = 100000;
  o3::BoneRecord& lower = mesh->EditBones()[1];
  lower.vertexIndices.push_back(-3);
  lower.weights.push_back(1.0f);
  // The influence count is kept apart from the two lists and must grow with them, or the added
  // influence would lie past the counted end and never be tried.
  lower.influenceCount += 1;
  // The pointer is taken before skinning and read after it, so the test also relies on the
  // vertices being written in place and their storage not being replaced.
  float* v0 = reinterpret_cast<float*>(mesh->vertices.data());
  v0[0] = 99.0f;
  // A kept copy of another size is renewed before it is read.
  mesh->keptVertices = std::vector<uint8_t>(8);
  o3::PoseAndSkinObject(r, 10.0f);
  EXPECT_EQ(v0[0], 99.0f);
  EXPECT_EQ(mesh->keptVertices.size(), mesh->vertices.size());
  // The skipped influences must not stop the rest of the bone: the tip vertices still reach the
  // height of a full bend.
  EXPECT_NEAR(MaxY(mesh), 4.0f, 1e-5f);
}

TEST_F(Animation, TracksFollowLimbsThatComeAndGo) {
  ASSERT_TRUE(o3::CreateObjectWithLimbs(1, "a", 3));
  o3::ObjectRecord* r = R(1);
  o3::FrameRecord* b = r->rootFrame->child;
  o3::FrameRecord* c = b->child;
  b->name = "b";
  c->name = "c";
  r->animation = new o3::AnimationSetRecord;
  r->animation->length = 1;
  // The slot always points at the link to fill next, so the tracks are appended without a special
  // case for the first one. Their order c, a, b differs from the limb order a, b, c, so position
  // in the list says nothing about the limb.
  o3::AnimationTrackRecord** slot = &r->animation->firstTrack;
  for (const char* name : {"c", "a", "b"}) {
    *slot = new o3::AnimationTrackRecord;
    std::strcpy((*slot)->name, name);
    slot = &(*slot)->next;
  }
  ASSERT_TRUE(o3::SetupNewObject(1, -1.0f));
  // A new limb gets a track of its name, bound to it.
  o3::FrameRecord* extra = o3::AppendLimbMesh(r, nullptr, "extra");
  o3::AnimationTrackRecord* t = o3::FindTrackByName(r, "EXTRA");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->limb, extra);
  // Removing b takes the tracks of b and of its child c.
  o3::DeleteLimb(r, b);
  std::vector<std::string> left;
  // The names are copied into strings, so the list can still be compared after the records are
  // gone. From c, a, b, extra the removal leaves a and extra in their old order.
  for (o3::AnimationTrackRecord* k = r->animation->firstTrack; k; k = k->next) left.emplace_back(k->name);
  EXPECT_EQ(left, (std::vector<std::string>{"a", "extra"}));
  // RemoveSubtreeTracks walks the limb, its siblings and their children.
  o3::RemoveSubtreeTracks(r, r->rootFrame);
  EXPECT_EQ(r->animation->firstTrack, nullptr);
}

TEST_F(Animation, BonesOfARemovedLimbAreUnbound) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::DeleteLimb(r, r->rootFrame->child);
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  EXPECT_EQ(mesh->BoneLimbs()[0], r->rootFrame);
  // The entry of the removed limb stays in the array as null. Bones are matched to limbs by index,
  // so taking the entry out would shift the limbs of the bones after it.
  EXPECT_EQ(mesh->BoneLimbs()[1], nullptr);
  EXPECT_EQ(mesh->BoneMatrices()[1], nullptr);
  // Skinning reads no freed limb; the lower bone now applies its offset alone.
  o3::PoseAndSkinObject(r, 10.0f);
  EXPECT_EQ(r->animation->firstTrack, nullptr);
}

TEST_F(Animation, AnimationSharingCloneReadsTheSourcesMatrixKeys) {
  ASSERT_TRUE(o3::CreateObjectWithLimbs(1, "a", 1));
  o3::ObjectRecord* source = R(1);
  source->animation = new o3::AnimationSetRecord;
  source->animation->length = 10;
  auto* track = new o3::AnimationTrackRecord;
  std::strcpy(track->name, "a");
  // The keys are given with frame 10 before frame 0, so the clone's pose at the end also depends
  // on the source's keys having been put in order.
  track->matrixKeys = {o3::MatrixKey{10, pm::MatrixTranslation(10, 0, 0), {}},
                       o3::MatrixKey{0, pm::MatrixTranslation(0, 0, 0), {}}};
  track->matrixKeyCount = 2;
  source->animation->firstTrack = track;
  ASSERT_TRUE(o3::SetupNewObject(1, -1.0f));
  // Set before the clone is made, so that the source's previousFrame can show below at which frame
  // it was stepped.
  source->frame = 4;
  o3::CloneObjectEx(2, 1, 1);
  o3::ObjectRecord* clone = R(2);
  ASSERT_NE(clone, nullptr);
  o3::AnimationTrackRecord* own = clone->animation->firstTrack;
  // The clone's track holds no matrix keys and points at the source's track instead. That track
  // has to outlive each read made through the clone.
  EXPECT_EQ(own->matrixKeyCount, 0);
  EXPECT_EQ(own->matrixSource, track);
  // Only the keys are shared. The limb is the clone's own, otherwise posing the clone would move
  // the source.
  EXPECT_EQ(own->limb, clone->rootFrame);
  // The source was stepped once at its frame when cloned.
  EXPECT_EQ(source->previousFrame, 4.0f);
  o3::SetAnimationFrame(clone, 5);
  EXPECT_FLOAT_EQ(clone->rootFrame->animatedLocalMatrix->m[3][0], 5.0f);
}

TEST_F(Animation, MorphKeysOfAnotherSizeAreNotStepped) {
  o3::MakeObjectTriangle(1, 0, 0, 0, 1, 0, 0, 0, 1, 0);
  o3::FrameRecord* limb = R(1)->rootFrame;
  o3::MeshRecord* mesh = limb->mesh;
  // The three key frames are one array whose address the mesh takes over below. Key k puts vertex
  // 0 at x = 10k, so the position read back shows which keys were mixed.
  auto* keys = new o3::FrameRecord[3];
  for (int k = 0; k < 3; ++k) {
    keys[k].mesh = new o3::MeshRecord;
    ASSERT_TRUE(o3::CopyMeshGeometry(keys[k].mesh, mesh));
    o3::SetMeshVertexPosition(keys[k].mesh, 0, 10.0f * static_cast<float>(k), 0, 0);
  }
  // Key 2 holds one vertex more than the mesh.
  ASSERT_TRUE(o3::AllocateMeshArrays(keys[2].mesh, 4, 0));
  mesh->keyFrames = keys;
  mesh->keyCount = 3;
  struct Case {
    float frame;
    float x;
  };
  // The order matters. Frame 0.5 mixes keys 0 and 1 to x = 5. Frame 1.5 would mix keys 1 and 2 to
  // x = 15, but key 2 has four vertices against three, so the step is skipped and the 5 of the
  // first case remains.
  for (const Case& c : {Case{0.5f, 5.0f}, Case{1.5f, 5.0f}}) {
    R(1)->frame = c.frame;
    R(1)->poseChanged = 1;
    o3::StepMeshMorph(R(1), limb);
    EXPECT_FLOAT_EQ(o3::GetMeshVertexPositionX(mesh, 0), c.x) << c.frame;
  }
}

TEST_F(Animation, PerFrameBoxesEncloseTheFirstAndLastFrame) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::AnimationSetRecord* set = r->animation;
  // Ten frames are measured for a length of 10, numbered 0 to 9. Frame 10 itself has no box, so a
  // lookup by frame has to stop at 9.
  ASSERT_EQ(set->frameBoxMin.size(), 10u);
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  for (int32_t f : {0, 9}) {
    o3::PoseAndSkinObject(r, static_cast<float>(f));
    for (int32_t v = 0; v < mesh->vertexCount; ++v) {
      Vec3 p = Position(mesh, v);
      EXPECT_GE(p.x, set->frameBoxMin[f].x - 1e-5f) << f;
      EXPECT_GE(p.y, set->frameBoxMin[f].y - 1e-5f) << f;
      EXPECT_LE(p.x, set->frameBoxMax[f].x + 1e-5f) << f;
      EXPECT_LE(p.y, set->frameBoxMax[f].y + 1e-5f) << f;
    }
  }
  // The last measured frame is bent well up; the first lies flat.
  EXPECT_NEAR(set->frameBoxMax[0].y, 0.5f, 1e-5f);
  // At frame 9 the turn is about 81 degrees. The corner of the tip 4 along and 0.5 up from the
  // joint then stands at 4 sin 81 + 0.5 cos 81, about 4.03, a little higher than the 4.0 of the
  // full quarter turn.
  EXPECT_GT(set->frameBoxMax[9].y, 4.0f);
}

// Each measured frame's box and radius are those of its own posed points,
// whether the pose skins the mesh, turns a limb, or moves nothing (then the
// last frame's box is the first's, to the bit).
TEST_F(Animation, EveryMeasuredFrameIsTheBoxOfItsOwnPose) {
  enum class Moves { kSkin, kLimb, kNothing };
  struct Case {
    const char* name;
    Moves moves;
  };
  for (const Case& c : {Case{"skinned", Moves::kSkin}, Case{"a limb turned by its track", Moves::kLimb},
                        Case{"nothing moves", Moves::kNothing}}) {
    SCOPED_TRACE(c.name);
    ArmOptions options;
    options.lowerTrack = c.moves != Moves::kNothing;
    ASSERT_TRUE(BuildArm(1, options));
    o3::ObjectRecord* r = R(1);
    o3::MeshRecord* mesh = r->rootFrame->mesh;
    // Without bones the mesh is rigid and moves with its limb alone. The list and the count are
    // separate and are cleared together.
    if (c.moves != Moves::kSkin) {
      mesh->EditBones().clear();
      mesh->boneCount = 0;
    }
    if (c.moves == Moves::kLimb) {
      // The track turns the limb that holds the bar.
      o3::AnimationTrackRecord* track = r->animation->firstTrack;
      track->limb = r->rootFrame;
      // Both position keys become zero, so the redirected track turns the root about the origin
      // and does not also shift it to where the lower limb sat.
      track->positionKeys[0].value = track->positionKeys[1].value = Vec3{0, 0, 0};
    }
    // The bounds measured while the arm was built no longer fit after the changes above, so they
    // are measured again before they are read.
    ASSERT_TRUE(o3::CalculateObjectBounds(r, 0));
    const o3::AnimationSetRecord* set = r->animation;
    ASSERT_EQ(set->frameBoxMin.size(), 10u);
    for (int32_t f : {0, 9}) {
      o3::PoseAndSkinObject(r, static_cast<float>(f));
      // Skinned vertices already contain the limb matrices, so applying the root's matrix to them
      // would move them twice. A rigid mesh keeps its vertices in limb space and still needs that
      // matrix.
      const Mat4 m = c.moves == Moves::kSkin ? o3::IdentityMatrix() : r->rootFrame->modelMatrix;
      std::vector<Vec3> points;
      Vec3 lo{1e6f, 1e6f, 1e6f}, hi{-1e6f, -1e6f, -1e6f};
      for (int32_t v = 0; v < mesh->vertexCount; ++v) {
        points.push_back(pm::Vec3TransformCoord(Position(mesh, v), m));
        lo = pm::Vec3Minimize(lo, points.back());
        hi = pm::Vec3Maximize(hi, points.back());
      }
      const Vec3 centre = pm::Vec3Scale(pm::Vec3Add(lo, hi), 0.5f);
      float radius = 0;
      for (const Vec3& p : points) radius = std::max(radius, pm::Vec3Length(pm::Vec3Subtract(p, centre)));
      for (int i = 0; i < 3; ++i) {
        // Reads the vector as three floats in a row through the address of x. The box is compared
        // exactly, while the radius below, which goes through a square root, gets a tolerance.
        EXPECT_EQ((&set->frameBoxMin[f].x)[i], (&lo.x)[i]) << f;
        EXPECT_EQ((&set->frameBoxMax[f].x)[i], (&hi.x)[i]) << f;
      }
      EXPECT_NEAR(set->frameRadius[f], radius, 1e-5f) << f;
      // The culling radius covers the whole animation, so neither the first nor the last measured
      // frame may reach beyond it. The object's current radius, checked after the loop, starts as
      // that of frame 0.
      EXPECT_LE(radius, r->bounds.baseCullingRadius + 1e-5f) << f;
    }
    EXPECT_EQ(r->bounds.radius, set->frameRadius[0]);
    // Comparing bytes is stricter than comparing floats: 0 and -0 would count as different. An
    // animation that moves nothing must repeat the first frame bit for bit.
    const bool same = std::memcmp(&set->frameBoxMin[9], &set->frameBoxMin[0], sizeof(Vec3)) == 0 &&
                      std::memcmp(&set->frameBoxMax[9], &set->frameBoxMax[0], sizeof(Vec3)) == 0 &&
                      set->frameRadius[9] == set->frameRadius[0];
    EXPECT_EQ(same, c.moves == Moves::kNothing);
    // Frees slot 1 for the arm of the next case.
    o3::DeleteObject(1);
  }
}

TEST_F(Animation, WireBoxFollowsTheSkinInPlace) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::FrameRecord* upper = r->rootFrame;
  o3::MakeLimbBoxMesh(upper);
  o3::MakeLimbSphereMesh(upper);
  ASSERT_NE(upper->BoundBoxMesh(), nullptr);
  EXPECT_EQ(upper->BoundBoxMesh()->vertexFormat, 0x002);
  EXPECT_EQ(upper->BoundBoxMesh()->render->wireframe, 1);
  EXPECT_EQ(upper->BoundBoxMesh()->render->lighting, 0);
  // Remembers where the box's vertices are stored. The later checks compare addresses, so a box
  // rebuilt at the same size in new storage would fail them.
  const uint8_t* storage = upper->BoundBoxMesh()->vertices.data();
  o3::SetObjectFrame(1, 10);
  o3::StepObjectAnimation(r);
  float top = -1e9f;
  for (int32_t v = 0; v < upper->BoundBoxMesh()->vertexCount; ++v) top = std::max(top, Position(upper->BoundBoxMesh(), v).y);
  // The wire box is drawn 1 percent larger than the bounds. The coordinates themselves are scaled,
  // from the origin and not from the middle of the box, so a top at 4 comes out at 4.04.
  EXPECT_NEAR(top, 4.0f * 1.01f, 1e-4f);
  EXPECT_EQ(upper->BoundBoxMesh()->vertices.data(), storage);
  EXPECT_EQ(upper->BoundSphereMesh()->vertexFormat, 0x002);
  // The object command makes the same meshes.
  o3::ShowObjectBounds(1);
  EXPECT_EQ(upper->BoundBoxMesh()->vertices.data(), storage);
}

TEST_F(Animation, UnchangedPoseIsNotSkinnedAgain) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  // The first step skins the pending pose and clears poseChanged. From here on, the value written
  // over x shows whether skinning ran again: it survives a step that skips the work and is
  // replaced by one that does not.
  o3::StepObjectAnimation(r);
  EXPECT_EQ(r->poseChanged, 0);
  float* x0 = reinterpret_cast<float*>(mesh->vertices.data());
  *x0 = 1234.0f;
  o3::StepObjectAnimation(r);
  EXPECT_EQ(*x0, 1234.0f) << "skinned again without a change";
  o3::SetObjectFrame(1, 3);
  o3::StepObjectAnimation(r);
  EXPECT_NE(*x0, 1234.0f);
  // A mesh skinned by its effect is left to the effect.
  *x0 = 1234.0f;
  mesh->skinnedByEffect = 1;
  // The new frame marks the pose as changed, so skinnedByEffect is the one thing that can keep
  // this step from writing the vertices.
  o3::SetObjectFrame(1, 4);
  o3::StepObjectAnimation(r);
  EXPECT_EQ(*x0, 1234.0f);
}

// Four baked frames of six matrices; every vertex names its matrix by index.
TEST_F(Animation, BakedFramesPoseEveryVertex) {
  MakeBoxObject(1);
  o3::ObjectRecord* r = R(1);
  o3::MeshRecord* mesh = r->rootFrame->mesh;
  auto* set = new o3::AnimationSetRecord;
  auto* track = new o3::AnimationTrackRecord;
  track->keyedAnimation = 0;
  track->matricesPerFrame = 6;
  track->vertexMatrixFrameCount = 4;
  for (int f = 0; f < 4; ++f) {
    std::vector<Mat4> frame;
    // The frame shifts x and the matrix index shifts y, so a moved vertex shows which of each was
    // used. Vertex 3 at frame 2 must move by (200, 30).
    for (int m = 0; m < 6; ++m) frame.push_back(pm::MatrixTranslation(100.0f * f, 10.0f * m, 0));
    track->vertexMatrices.push_back(frame);
  }
  track->vertexMatrixIndices = {0, 1, 2, 3, 4, 5, 6, -1};  // the last two are out of range
  track->vertexMatrixIndexCount = 8;
  set->firstTrack = track;
  r->animation = set;
  ASSERT_TRUE(o3::ComputeAnimationLength(r));
  // The total is the number of the last frame, not the count: four baked frames are numbered 0 to
  // 3.
  EXPECT_EQ(o3::TotalObjectFrames(1), 3);
  struct Case {
    float frame;
    float dx;  // the frame's translation
  };
  // The frame is cut to a whole number and not mixed with the next, so 2.9 uses frame 2. It is
  // then held to the baked range: 100 uses frame 3 and -7 uses frame 0.
  for (const Case& c : {Case{2.0f, 200.0f}, Case{2.9f, 200.0f}, Case{100.0f, 300.0f}, Case{-7.0f, 0.0f}}) {
    // Puts the unposed vertices back before each case. The vertices with an index out of range are
    // not written, so they would otherwise carry over what they held before.
    std::memcpy(mesh->vertices.data(), mesh->keptVertices.data(), mesh->vertices.size());
    r->frame = c.frame;
    r->poseChanged = 1;
    o3::UpdateObjectMeshes(r);
    for (int32_t v = 0; v < 8; ++v) {
      Vec3 got = Position(mesh, v), kept = Kept(mesh, v);
      if (v < 6) {
        EXPECT_FLOAT_EQ(got.x, kept.x + c.dx) << c.frame << " vertex " << v;
        EXPECT_FLOAT_EQ(got.y, kept.y + 10.0f * v) << c.frame << " vertex " << v;
      } else {
        EXPECT_FLOAT_EQ(got.x, kept.x) << "out-of-range index moved vertex " << v;
      }
    }
  }
  // An index list shorter than the vertices leaves the rest alone.
  track->vertexMatrixIndices.resize(2);
  std::memcpy(mesh->vertices.data(), mesh->keptVertices.data(), mesh->vertices.size());
  r->frame = 1;
  o3::ApplyVertexMatrixAnimation(r);
  // The list now has two entries while vertexMatrixIndexCount still says 8, so the length of the
  // list itself has to limit the loop. Vertex 1 moves by its matrix and vertex 2 stays.
  EXPECT_FLOAT_EQ(Position(mesh, 1).y, Kept(mesh, 1).y + 10.0f);
  EXPECT_FLOAT_EQ(Position(mesh, 2).y, Kept(mesh, 2).y);
  // No baked frames: no animation.
  track->vertexMatrices.clear();
  track->vertexMatrixFrameCount = 0;
  ASSERT_TRUE(o3::ComputeAnimationLength(r));
  EXPECT_EQ(r->frameCount, 0.0f);
  // With no baked frames left there is nothing to index, and the call just has to return.
  o3::ApplyVertexMatrixAnimation(r);
}

TEST_F(Animation, AdvanceMovesPlayingAndBlendingObjects) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  struct Case {
    const char* what;
    std::function<void()> start;
    int steps;
    float frame;
    uint8_t playing;
  };
  // Reaching the end frame already counts as the end: a loop from 0 is back at 0 after ten steps,
  // not at 10. Backwards from 3 in the range 2 to 8, the steps give 2, then 1, which is below the
  // start and wraps to 8. Backwards play without a loop goes 1, 0, -1 and stops there without
  // being pulled back to 0.
  const Case cases[] = {
      {"play stops at the end", [] { o3::PlayObject(1); }, 12, 10, 0},
      {"loop wraps to the start", [] { o3::LoopObject(1); }, 10, 0, 1},
      {"half speed", [] { o3::SetObjectSpeed(1, 50); o3::PlayObject(1); }, 4, 2, 1},
      {"backwards loop wraps to the end",
       [] { o3::LoopObjectRange(1, 2, 8); o3::SetObjectFrame(1, 3); o3::SetObjectSpeed(1, -100); }, 2, 8, 1},
      {"backwards play stops below the start",
       [] { o3::PlayObject(1); o3::SetObjectFrame(1, 1); o3::SetObjectSpeed(1, -100); }, 2, -1, 0},
  };
  for (const Case& c : cases) {
    // The cases share one object and change its speed, range and flags, so these are reset before
    // each start.
    r->frame = 0;
    r->speed = 1;
    r->startFrame = 0;
    r->endFrame = 10;
    r->playing = r->looping = 0;
    c.start();
    for (int i = 0; i < c.steps; ++i) o3::AdvanceObjectAnimation(r);
    EXPECT_FLOAT_EQ(r->frame, c.frame) << c.what;
    EXPECT_EQ(r->playing, c.playing) << c.what;
  }
}

TEST_F(Animation, PerFrameBoundsFollowTheFrameWithinTheMeasuredFrames) {
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  // An object with a sphere or box of its own does not follow the per-frame bounds, so both flags
  // are cleared first.
  r->bounds.sphereFlag = 0;
  r->bounds.ownBox = 0;
  o3::AnimationSetRecord* set = r->animation;
  // Each measured frame gets a radius that names it, so the value read back shows which frame was
  // picked: 103 means frame 3.
  for (size_t f = 0; f < set->frameRadius.size(); ++f) set->frameRadius[f] = 100.0f + static_cast<float>(f);
  struct Case {
    float frame;
    float radius;
  };
  // The frame has to be limited before it becomes an index, because converting NaN or a float
  // beyond the integer range is undefined in C++. NaN ends at frame 0, and 1e9 ends at the last
  // measured frame, 9.
  for (const Case& c : {Case{3.7f, 103}, Case{10, 109}, Case{1e9f, 109}, Case{-5, 100}, Case{NAN, 100}}) {
    r->frame = c.frame;
    o3::AdvanceObjectAnimation(r);
    EXPECT_EQ(r->bounds.radius, c.radius) << c.frame;
    EXPECT_EQ(r->meshes[0]->bounds->radius, c.radius) << c.frame;
  }
}

// Adds a loader that builds animation sets in memory, so the append command can be tested without
// files. The loader is a setting of the module, not of an object, so TearDown takes it out again
// before the base fixture closes.
class AnimationCommands : public Animation {
 protected:
  void SetUp() override {
    Animation::SetUp();
    o3::SetAnimationFileLoader(&LoadTestFile);
  }
  void TearDown() override {
    o3::SetAnimationFileLoader(nullptr);
    Animation::TearDown();
  }
  // "walk": a five-frame set with a track "lower" (and one no object has);
  // "other": a track of another name only; anything else fails.
  static bool LoadTestFile(const char* path, std::unique_ptr<o3::ObjectRecord>& out) {
    const std::string name(path);
    if (name != "walk" && name != "other") return false;
    out = std::make_unique<o3::ObjectRecord>();
    out->animation = new o3::AnimationSetRecord;
    out->animation->length = 5;
    o3::AnimationTrackRecord** slot = &out->animation->firstTrack;
    // The track that fits comes second and is written in capitals, so a match by position or by
    // exact spelling would fail.
    for (const char* track : {"stray", name == "walk" ? "LOWER" : "stray2"}) {
      auto* t = new o3::AnimationTrackRecord;
      std::strcpy(t->name, track);
      t->positionKeys = {o3::VectorKey{0, {4, 0, 0}, {}}, o3::VectorKey{5, {4, 2, 0}, {}}};
      t->positionKeyCount = 2;
      *slot = t;
      slot = &t->next;
    }
    return true;
  }
};

TEST_F(AnimationCommands, CommandsSetTheAnimationFields) {
  // A case is split in two, so that run can prepare and call while check reads the object as the
  // command left it.
  struct Case {
    const char* what;
    std::function<void(o3::ObjectRecord*)> run;
    std::function<void(o3::ObjectRecord*)> check;
  };
  const Case cases[] = {
      {"PlayObjectFrom past the end frame plays to the frame count",
       [](o3::ObjectRecord* r) { r->endFrame = 5; o3::PlayObjectFrom(1, 10); },
       [](o3::ObjectRecord* r) {
         EXPECT_EQ(r->frame, 10.0f);
         EXPECT_EQ(r->endFrame, 10.0f);
         EXPECT_EQ(o3::ObjectPlaying(1), 1);
         EXPECT_EQ(o3::ObjectLooping(1), 0);
       }},
      {"PlayObjectRange", [](o3::ObjectRecord*) { o3::PlayObjectRange(1, 2, 7); },
       [](o3::ObjectRecord* r) {
         EXPECT_EQ(r->frame, 2.0f);
         EXPECT_EQ(r->endFrame, 7.0f);
       }},
      {"LoopObjectRange at 25 restarts at 10", [](o3::ObjectRecord* r) { r->frame = 25; o3::LoopObjectRange(1, 10, 20); },
       [](o3::ObjectRecord* r) {
         EXPECT_EQ(r->frame, 10.0f);
         EXPECT_EQ(r->startFrame, 10.0f);
         EXPECT_EQ(r->endFrame, 20.0f);
         EXPECT_EQ(o3::ObjectLooping(1), 1);
       }},
      {"LoopObjectRange at 15 stays", [](o3::ObjectRecord* r) { r->frame = 15; o3::LoopObjectRange(1, 10, 20); },
       [](o3::ObjectRecord* r) { EXPECT_EQ(r->frame, 15.0f); }},
      {"LoopObjectFrom moves only forwards", [](o3::ObjectRecord* r) { r->frame = 6; o3::LoopObjectFrom(1, 3); },
       [](o3::ObjectRecord* r) {
         // The object stands at 6, already past the new start of 3, so it stays. Only the start of
         // the loop changes.
         EXPECT_EQ(r->frame, 6.0f);
         EXPECT_EQ(r->startFrame, 3.0f);
       }},
      {"StopObject keeps the frame", [](o3::ObjectRecord* r) { o3::LoopObject(1); r->frame = 4; o3::StopObject(1); },
       [](o3::ObjectRecord* r) {
         EXPECT_EQ(r->frame, 4.0f);
         EXPECT_EQ(o3::ObjectPlaying(1) + o3::ObjectLooping(1), 0);
       }},
      {"SetObjectFrame while playing jumps",
       [](o3::ObjectRecord*) { o3::SetObjectInterpolation(1, 25); o3::PlayObject(1); o3::SetObjectFrame(1, 7.5f); },
       [](o3::ObjectRecord* r) {
         // Interpolation 25 would make a stopped object blend, but a playing one goes straight to
         // the new frame.
         EXPECT_EQ(r->frame, 7.5f);
         EXPECT_EQ(r->blending, 0);
         EXPECT_EQ(r->poseChanged, 1);
         EXPECT_EQ(ObjectFrame(1), 7);  // the command layer truncates
       }},
      {"stopped with interpolation 25 blends over four passes",
       [](o3::ObjectRecord* r) {
         r->frame = 2;
         o3::SetObjectInterpolation(1, 25);
         o3::SetObjectFrame(1, 8);
         for (int i = 0; i < 3; ++i) o3::AdvanceObjectAnimation(r);
       },
       [](o3::ObjectRecord* r) {
         EXPECT_EQ(r->blending, 1);
         // The frame stays at the old value for the whole blend. Each pass adds 0.25 to the
         // factor, which is 0.75 after three, and the fourth completes it and moves the frame to
         // 8.
         EXPECT_EQ(r->frame, 2.0f);
         EXPECT_EQ(r->blendFrom, 2.0f);
         EXPECT_FLOAT_EQ(r->blendFactor, 0.75f);
         o3::AdvanceObjectAnimation(r);
         EXPECT_EQ(r->blending, 0);
         EXPECT_EQ(r->frame, 8.0f);
       }},
      {"interpolation 100 ends a blend",
       [](o3::ObjectRecord*) { o3::SetObjectInterpolation(1, 25); o3::SetObjectFrame(1, 8); o3::SetObjectInterpolation(1, 100); },
       [](o3::ObjectRecord* r) { EXPECT_EQ(r->blending, 0); }},
      {"speed reads back through the float factor", [](o3::ObjectRecord*) { o3::SetObjectSpeed(1, 50); o3::SetObjectInterpolation(1, 50); },
       [](o3::ObjectRecord* r) {
         EXPECT_EQ(r->speed, 0.5f);
         // The factor is stored as a float and scaled back by one that is not exact, so 50 returns
         // as the next float above it. Comparing exactly holds the command to this very result.
         EXPECT_EQ(o3::ObjectSpeed(1), 50.000004f);
         EXPECT_EQ(o3::ObjectInterpolation(1), 50.000004f);
         EXPECT_EQ(o3::TotalObjectFrames(1), 10);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new arm, so that no speed, range or interpolation carries over from the
    // case before.
    ASSERT_TRUE(BuildArm(1));
    c.run(R(1));
    c.check(R(1));
    o3::DeleteObjectCore(1);
  }
}

TEST_F(AnimationCommands, FrameModesSetTheBoundsFlags) {
  struct Case {
    int32_t mode;
    uint8_t fixedBefore;
    uint8_t fixed, changed;
    int32_t boundsMode;  // starting from 0b110
  };
  // Mode 0 leaves the flags alone, mode 1 fixes the bounds, and modes 2 and 3 release them. The
  // changed flag goes up only when there was something to do, so mode 2 on bounds that are not
  // fixed leaves it at 0. In each mode the bits 0b110 are dropped, and mode 3 also sets bit 0.
  const Case cases[] = {{0, 1, 1, 0, 0b110 & 1}, {1, 0, 1, 1, 0}, {2, 1, 0, 1, 0}, {2, 0, 0, 0, 0}, {3, 1, 0, 1, 1}};
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  for (const Case& c : cases) {
    r->fixedBounds = c.fixedBefore;
    r->boundsChanged = 0;
    // Starts with both upper bits set and bit 0 clear, so a mode that drops or sets a bit can be
    // seen to do so. The last case leaves the value at 1, which the check after the loop builds
    // on.
    r->rootFrame->boundsMode = 0b110;
    o3::SetObjectFrameEx(1, 3, c.mode);
    EXPECT_EQ(r->fixedBounds, c.fixed) << c.mode;
    EXPECT_EQ(r->boundsChanged, c.changed) << c.mode;
    EXPECT_EQ(r->rootFrame->boundsMode, c.boundsMode) << c.mode;
  }
  // Bit 0 once set stays through the other modes.
  o3::SetObjectFrameEx(1, 3, 0);
  EXPECT_EQ(r->rootFrame->boundsMode, 1);
}

TEST_F(AnimationCommands, AppendObjectAnimationChecksTheFrame) {
  struct Case {
    const char* file;
    int32_t frameFromLength;
    int32_t error;
  };
  // The frame may be the length or one past it. One before the length and two past it are refused,
  // each with an error of its own. A file that does not load and one without a fitting track give
  // the same error.
  const Case cases[] = {{"walk", 0, 0}, {"walk", 1, 0}, {"walk", 2, o3::kErrorNoAnimation},
                        {"walk", -1, o3::kErrorAppendFrame}, {"missing", 0, o3::kErrorAppendFailed},
                        {"other", 0, o3::kErrorAppendFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at length + " + std::to_string(c.frameFromLength));
    ASSERT_TRUE(BuildArm(1));
    o3::ObjectRecord* r = R(1);
    ClearError();
    // The arm is 10 long, so the offsets -1 to 2 try the frames 9 to 12.
    const int32_t at = r->animation->length + c.frameFromLength;
    o3::AppendObjectAnimation(c.file, 1, at);
    EXPECT_EQ(Error(), c.error);
    o3::AnimationTrackRecord* t = r->animation->firstTrack;
    if (c.error == 0) {
      ASSERT_EQ(t->positionKeyCount, 4);
      EXPECT_EQ(t->positionKeys[2].frame, static_cast<uint32_t>(at));
      EXPECT_EQ(t->positionKeys[3].frame, static_cast<uint32_t>(at + 5));
      EXPECT_EQ(t->rotationKeyCount, 2);
      // The joined steps run towards the appended keys.
      EXPECT_FLOAT_EQ(t->positionKeys[2].step.y, 2.0f / 5.0f);
      // The length is the sum of the two lengths, 10 + 5, and does not follow the last key.
      // Appending at 11 puts that key on frame 16 while the length is still 15.
      EXPECT_EQ(r->animation->length, 15);
      EXPECT_EQ(o3::TotalObjectFrames(1), 15);
      EXPECT_EQ(r->endFrame, 15.0f);
    } else {
      // A refused append must leave the track as it was, with the count and the vector still
      // agreeing.
      EXPECT_EQ(t->positionKeyCount, 2);
      EXPECT_EQ(t->positionKeys.size(), 2u);
      EXPECT_EQ(r->animation->length, 10);
    }
    o3::DeleteObjectCore(1);
  }
  // An object without animation.
  MakeBoxObject(2);
  ClearError();
  o3::AppendObjectAnimation("walk", 2, 0);
  // The file itself is good, so the error comes from the object, which has no set to append to.
  EXPECT_EQ(Error(), o3::kErrorNoAnimation);
}

// The module's own loader reads the other file: a saved native model's keys
// follow the object's own, shifted by the frame.
TEST_F(AnimationCommands, AppendObjectAnimationReadsASavedModelFile) {
  ASSERT_TRUE(BuildArm(2));
  ClearError();
  o3::SaveObject("arm_walk.zdo", 2);
  ASSERT_EQ(Error(), 0);
  ASSERT_TRUE(BuildArm(1));
  o3::ObjectRecord* r = R(1);
  // Both values are taken before the append, because the track and the set are changed in place
  // and could not serve as a reference afterwards.
  const int32_t keys = r->animation->firstTrack->rotationKeyCount;
  const int32_t length = r->animation->length;
  // Replaces the in-memory loader of the fixture with the one that reads real files. TearDown
  // resets it, so the next test is not affected.
  o3::SetAnimationFileLoader(&o3::LoadObjectFileFromGamePath);
  o3::AppendObjectAnimation("arm_walk.zdo", 1, length);
  EXPECT_EQ(Error(), 0);
  o3::AnimationTrackRecord* t = r->animation->firstTrack;
  ASSERT_EQ(t->rotationKeyCount, 2 * keys);
  // The first appended key was on frame 0 in its own file, so after the shift it lies exactly at
  // the old length.
  EXPECT_EQ(t->rotationKeys[keys].frame, static_cast<uint32_t>(length));
  EXPECT_EQ(r->animation->length, 2 * length);
  // A file that does not exist changes nothing.
  o3::AppendObjectAnimation("no_such_arm.zdo", 1, 2 * length);
  EXPECT_EQ(Error(), o3::kErrorAppendFailed);
  EXPECT_EQ(r->animation->length, 2 * length);
}

TEST_F(AnimationCommands, InstancesAreLeftAloneAndReadAsZero) {
  ASSERT_TRUE(BuildArm(1));
  o3::InstanceObject(2, 1);
  ASSERT_TRUE(R(2)->IsInstance());
  // The source gets values that differ from zero, so a getter that read through the instance to
  // its source would return 4 or 1 and fail the checks below.
  R(1)->frame = 4;
  R(1)->playing = 1;
  o3::PlayObject(2);
  o3::SetObjectFrame(2, 9);
  o3::SetObjectSpeed(2, 300);
  EXPECT_EQ(R(2)->playing, 0);
  // A command on the instance must not reach the source either: frame 9 and a speed of 3 would
  // show here.
  EXPECT_EQ(R(1)->frame, 4.0f);
  EXPECT_EQ(R(1)->speed, 1.0f);
  EXPECT_EQ(o3::ObjectFrame(2), 0.0f);
  EXPECT_EQ(o3::TotalObjectFrames(2), 0);
  EXPECT_EQ(o3::ObjectPlaying(2), 0);
  EXPECT_EQ(o3::ObjectLooping(2), 0);
  EXPECT_EQ(o3::ObjectSpeed(2), 0.0f);
  EXPECT_EQ(ObjectFrame(2), 0);
}

// The frame's advance goes through the objects that may move only: one set
// playing or blending between frames, or made since, is among them.
TEST_F(AnimationCommands, TheFrameAdvanceReachesObjectsStartedBetweenFrames) {
  ASSERT_TRUE(BuildArm(1));
  o3::MakeObjectBox(2, 1, 1, 1);
  // The box has no animation set, so having one cannot be the reason the advance visits it. It has
  // to be picked up because it was started.
  ASSERT_EQ(R(2)->animation, nullptr);
  // One pass runs while the box stands still, so the loop below is started after the advance has
  // already gone through the objects once without moving it.
  o3::AdvanceAnimations();
  EXPECT_EQ(R(2)->frame, 0.0f);
  o3::LoopObjectRange(2, 0, 10);
  o3::AdvanceAnimations();
  o3::AdvanceAnimations();
  EXPECT_EQ(R(2)->frame, 2.0f);
  // Left out of the scene, it waits.
  R(2)->excluded = 1;
  o3::AdvanceAnimations();
  EXPECT_EQ(R(2)->frame, 2.0f);
  R(2)->excluded = 0;
  o3::StopObject(2);
  o3::AdvanceAnimations();
  EXPECT_EQ(R(2)->frame, 2.0f);
  // A blend towards a frame set while it stands.
  o3::SetObjectInterpolation(2, 50);
  o3::SetObjectFrame(2, 6);
  ASSERT_EQ(R(2)->blending, 1);
  // Interpolation 50 adds 0.5 per pass, so two passes finish the blend and the frame becomes 6.
  o3::AdvanceAnimations();
  o3::AdvanceAnimations();
  EXPECT_EQ(R(2)->blending, 0);
  EXPECT_EQ(R(2)->frame, 6.0f);
  // An object made playing (as a copy of a playing one is) moves from its first frame.
  o3::MakeObjectBox(3, 1, 1, 1);
  R(3)->endFrame = 10;
  // The fields are set directly and no play command runs, so the advance has to find the object
  // because it is new. One pass at the default speed takes it from 0 to 1.
  R(3)->playing = 1;
  o3::AdvanceAnimations();
  EXPECT_EQ(R(3)->frame, 1.0f);
  // The arm, with its set, keeps moving beside them.
  o3::LoopObject(1);
  const float before = R(1)->frame;
  o3::AdvanceAnimations();
  EXPECT_NE(R(1)->frame, before);
}

TEST_F(AnimationCommands, EntriesReachTheCommands) {
  ASSERT_TRUE(BuildArm(1));
  // Checked before the first call, since calling through an empty entry would end the whole test
  // run instead of failing one test.
  ASSERT_NE(links_.object3d.SetObjectFrameEntry, nullptr);
  links_.object3d.SetObjectFrameEntry(1, 6.5f);
  // The entry takes and returns the frame as a float, so the half survives the round trip.
  EXPECT_EQ(links_.object3d.ObjectFrameEntry(1), 6.5f);
  links_.object3d.SetObjectSpeedEntry(1, 200);
  EXPECT_EQ(R(1)->speed, 2.0f);
  EXPECT_EQ(links_.object3d.TotalObjectFramesEntry(1), 10);
  EXPECT_EQ(links_.object3d.ObjectPlayingEntry(1), 0);
  EXPECT_EQ(links_.object3d.ObjectLoopingEntry(1), 0);
  links_.object3d.AppendObjectAnimationEntry("walk", 1, 10);
  // The appended set is 5 long, so the total goes from 10 to 15. This shows that the entry reaches
  // the same append as the direct call.
  EXPECT_EQ(links_.object3d.TotalObjectFramesEntry(1), 15);
}

}  // namespace
}  // namespace objtest
