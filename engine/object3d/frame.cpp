#include "engine/object3d/frame.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

#include "engine/core/module_link_table.h"
#include "engine/object3d/animation.h"
#include "engine/object3d/library.h"
#include "engine/object3d/render_queue.h"
#include "platform/device.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

Mat4 WithoutRotation(const Mat4& m) {
  Mat4 out = IdentityMatrix();
  out.m[3][0] = m.m[3][0];
  out.m[3][1] = m.m[3][1];
  out.m[3][2] = m.m[3][2];
  return out;
}

void ClearWorldData(ObjectRecord* record) {
  for (FrameRecord* limb : record->limbs) {
    if (limb) limb->worldDataValid = 0;
  }
}

bool FiniteValues(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

uint8_t Signs(const Vec3& v) {
  uint32_t bits[3];
  std::memcpy(bits, &v, sizeof bits);
  return static_cast<uint8_t>((bits[0] >> 31) | ((bits[1] >> 31) << 1) | ((bits[2] >> 31) << 2));
}

Mat4 MakeShape(const ObjectTransform& t) {
  const Mat4 scale = pm::MatrixScaling(t.scale.x, t.scale.y, t.scale.z);
  const Mat4 rotation = ObjectRotation(t);
  return t.pivotFixed ? pm::MatrixMultiply(scale, pm::MatrixMultiply(t.PivotMatrix(), rotation))
                      : pm::MatrixMultiply(scale, rotation);
}

// Scale x (pivot x) rotation. With a fixed pivot (and no free flight) it is
// kept beside the pivot while the angles, scale and order stay the same bits:
// a unit turned once by its pivot is built again at every step of its moves.
Mat4 ShapeMatrix(ObjectTransform& t) {
  TransformExtras* e = t.pivotFixed && !t.freeFlight ? t.extras.get() : nullptr;
  if (!e) return MakeShape(t);
  if (e->pivotShapeKept && e->pivotShapeOrder == t.rotationOrder &&
      std::memcmp(&e->pivotShapeAngles, &t.angles, sizeof t.angles) == 0 &&
      std::memcmp(&e->pivotShapeScale, &t.scale, sizeof t.scale) == 0) {
    return e->pivotShape;
  }
  e->pivotShape = MakeShape(t);
  e->pivotShapeAngles = t.angles;
  e->pivotShapeScale = t.scale;
  e->pivotShapeOrder = t.rotationOrder;
  e->pivotShapeKept = 1;
  return e->pivotShape;
}

// An unglued build (no free flight or pivot) with the kept scale and angles:
// the fourth column of scale x rotation is (+0, +0, +0, 1) and its last row
// (+0, +0, +0, 1), so the product with the translation adds +0 x position to
// each element of the upper rows (which only the position's signs can change)
// and its last row is +0 + position.
inline bool ShapeStillKept(const ObjectTransform& t) {
  return !t.freeFlight && !t.pivotFixed && t.shapeKept && t.shapeOrder == t.rotationOrder &&
         std::memcmp(&t.shapeAngles, &t.angles, sizeof t.angles) == 0 &&
         std::memcmp(&t.shapeScale, &t.scale, sizeof t.scale) == 0 && FiniteValues(t.position) &&
         Signs(t.position) == t.shapeSigns;
}

// The last row such a build writes.
inline void KeptShapeTranslation(const ObjectTransform& t, float row[4]) {
  row[0] = 0.0f + t.position.x;
  row[1] = 0.0f + t.position.y;
  row[2] = 0.0f + t.position.z;
  row[3] = 1.0f;
}

// Builds the world matrix with an optional parent matrix (the glue target's limb).
void BuildWorldMatrix(ObjectRecord* record, const Mat4* parent) {
  ObjectTransform& t = record->transform;
  if (t.worldMatrixFixed) return;
  const bool glue = t.glued && parent;
  const bool plain = !t.freeFlight && !t.pivotFixed && !glue;
  if (!glue && ShapeStillKept(t)) {
    // What is kept stays as it is: the same values it was kept from. The
    // same translation too: the matrix keeps its bits, and so does all that
    // was worked out from it.
    float row[4];
    KeptShapeTranslation(t, row);
    if (std::memcmp(t.worldMatrix.m[3], row, sizeof row) == 0) return;
    std::memcpy(t.worldMatrix.m[3], row, sizeof row);
  } else {
    t.worldMatrix = pm::MatrixMultiply(ShapeMatrix(t), pm::MatrixTranslation(t.position.x, t.position.y, t.position.z));
    t.shapeKept = 0;
    if (plain && FiniteValues(t.angles) && FiniteValues(t.scale) && FiniteValues(t.position)) {
      t.shapeKept = 1;
      t.shapeOrder = static_cast<uint8_t>(t.rotationOrder);
      t.shapeAngles = t.angles;
      t.shapeScale = t.scale;
      t.shapeSigns = Signs(t.position);
    }
  }
  t.worldGlued = glue ? 1 : 0;
  if (glue) t.worldMatrix = pm::MatrixMultiply(t.worldMatrix, *parent);
  record->keptPose &= static_cast<uint8_t>(~kPoseLimbWorldKept);
  ClearWorldData(record);
}

// Glue chains are refused when they would loop; the depth guard only keeps a
// chain made some other way (a reused number) from exhausting the stack.
constexpr int kMaxGlueDepth = 1000;

void UpdateWorldMatrixAtDepth(ObjectRecord* record, int depth) {
  ObjectTransform& t = record->transform;
  Mat4 positionOnly;
  const Mat4* parent = nullptr;
  if (t.glueObject != 0) {
    ObjectRecord* target = ObjectSlotUsed(t.glueObject) ? ObjectInSlot(t.glueObject) : nullptr;
    if (!target || target == record || depth >= kMaxGlueDepth) {
      t.glued = 0;
      t.glueObject = 0;
      t.glueLimb = 0;
    } else {
      UpdateWorldMatrixAtDepth(target, depth + 1);
      int32_t index = t.glueLimb < 0 ? -t.glueLimb : t.glueLimb;
      FrameRecord* limb = index < static_cast<int32_t>(target->limbs.size()) ? target->limbs[index] : nullptr;
      if (!limb) {
        // An instance, or a limb that is gone: follow the glue object itself.
        parent = &target->transform.worldMatrix;
      } else if (t.glueLimb < 0) {
        // Position only: the limb's rotation is dropped from a copy, so the
        // target's own limb keeps its pose.
        positionOnly = pm::MatrixMultiply(WithoutRotation(limb->modelMatrix), target->transform.worldMatrix);
        parent = &positionOnly;
      } else {
        CombineLimbMatrix(target, limb, limb->mesh);
        parent = &limb->worldMatrix;
      }
    }
  }
  BuildWorldMatrix(record, parent);
}

float PlaneValue(const Plane& p, float x, float y, float z) { return p.a * x + p.b * y + p.c * z + p.d; }

FrustumSet g_sets[kFrustumSets];

}  // namespace

// ---- Object matrices ----

namespace {

Mat4 MakeRotation(const Vec3& angles, int32_t order) {
  const Mat4 x = pm::MatrixRotationX(angles.x * kDegreesToRadians);
  const Mat4 y = pm::MatrixRotationY(angles.y * kDegreesToRadians);
  const Mat4 z = pm::MatrixRotationZ(angles.z * kDegreesToRadians);
  if (order == 0) return pm::MatrixMultiply(pm::MatrixMultiply(x, y), z);
  return pm::MatrixMultiply(pm::MatrixMultiply(z, y), x);
}

// Rotations made from angles, each kept with the angles' bits and the order it
// was made from: the same bits give the same matrix, an object's matrix is
// built again after every move while it keeps its angles, and the units on the
// map face a few directions. A slot keeps the last rotation whose key maps to it.
struct KeptRotation {
  uint32_t angles[3] = {0, 0, 0};
  int32_t order = 0;
  bool used = false;
  Mat4 rotation;
};
constexpr size_t kKeptRotations = 256;
KeptRotation g_rotations[kKeptRotations];

}  // namespace

Mat4 RotationFromAngles(const ObjectTransform& t) {
  uint32_t bits[3];
  std::memcpy(bits, &t.angles, sizeof bits);
  uint64_t key = (static_cast<uint64_t>(bits[0]) * 0x9E3779B97F4A7C15ull) ^
                 (static_cast<uint64_t>(bits[1]) * 0xC2B2AE3D27D4EB4Full) ^
                 (static_cast<uint64_t>(bits[2]) * 0x165667B19E3779F9ull) ^ static_cast<uint64_t>(t.rotationOrder);
  KeptRotation& kept = g_rotations[(key >> 40) & (kKeptRotations - 1)];
  if (kept.used && kept.order == t.rotationOrder && std::memcmp(kept.angles, bits, sizeof bits) == 0) {
    return kept.rotation;
  }
  kept.rotation = MakeRotation(t.angles, t.rotationOrder);
  std::memcpy(kept.angles, bits, sizeof bits);
  kept.order = t.rotationOrder;
  kept.used = true;
  return kept.rotation;
}

Mat4 ObjectRotation(const ObjectTransform& t) { return t.freeFlight ? t.FreeFlightMatrix() : RotationFromAngles(t); }

void CalculateObjectWorldMatrix(ObjectRecord* record, FrameRecord* parentLimb) {
  BuildWorldMatrix(record, parentLimb ? &parentLimb->worldMatrix : nullptr);
}

namespace {
uint64_t g_limbWorldVersions = 0;  // the last limb world matrix version given

// The limb's world matrix is about to be written by other means than a kept combination.
inline void NewLimbWorldVersion(FrameRecord* limb) {
  if (KeptLimbWork* kept = limb->kept.get()) {
    kept->worldStamp = 0;
    kept->worldVersion = ++g_limbWorldVersions;
  }
}
}  // namespace

void CombineLimbMatrix(ObjectRecord* record, FrameRecord* limb, const MeshRecord* mesh) {
  NewLimbWorldVersion(limb);
  if (mesh && mesh->boneCount > 0) {
    limb->worldMatrix = record->transform.worldMatrix;
  } else {
    limb->worldMatrix = pm::MatrixMultiply(limb->modelMatrix, record->transform.worldMatrix);
  }
}

uint64_t ObjectWorldStamp(const ObjectRecord* record) {
  // The matrix's bits mixed into 64: two objects of one world matrix (an
  // instance and its source, sharing limbs) share the stamp, and with it the
  // limb matrices it keeps, which are then the same bits too.
  uint64_t words[sizeof(Mat4) / sizeof(uint64_t)];
  std::memcpy(words, &record->transform.worldMatrix, sizeof words);
  uint64_t h = 0x243F6A8885A308D3ull;
  for (uint64_t w : words) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  return h | 1u;
}

void CombineKeptLimbMatrix(ObjectRecord* record, FrameRecord* limb, const MeshRecord* mesh, uint64_t stamp) {
  KeptLimbWork* kept = limb->kept.get();
  const bool keep = kept && stamp != 0 && !(mesh && mesh->boneCount > 0);
  if (keep && kept->worldStamp == stamp) return;
  CombineLimbMatrix(record, limb, mesh);
  if (keep) kept->worldStamp = stamp;
}

void UpdateObjectWorldMatrix(ObjectRecord* record) {
  // Unglued, of the kept shape and already at its place (as at every draw of
  // an object that did not move): the build would write nothing.
  const ObjectTransform& t = record->transform;
  if (t.glueObject == 0 && !t.worldMatrixFixed && ShapeStillKept(t)) {
    float row[4];
    KeptShapeTranslation(t, row);
    if (std::memcmp(t.worldMatrix.m[3], row, sizeof row) == 0) return;
  }
  UpdateWorldMatrixAtDepth(record, 0);
}

bool GlueWouldLoop(int32_t object, int32_t target) {
  std::unordered_set<int32_t> seen;
  for (int32_t n = target; n != 0; ) {
    if (n == object || !seen.insert(n).second) return true;
    ObjectRecord* record = ObjectSlotUsed(n) ? ObjectInSlot(n) : nullptr;
    if (!record) return false;
    n = record->transform.glueObject;
  }
  return false;
}

void SetObjectFreeFlight(ObjectRecord* record, bool on) {
  ObjectTransform& t = record->transform;
  if (!on) {
    t.freeFlight = 0;
    return;
  }
  if (!t.freeFlight) {
    t.SetFreeFlightMatrix(RotationFromAngles(t));
    t.freeFlight = 1;
  }
  t.angles = AnglesFromMatrix(t.FreeFlightMatrix());
  record->NotePlacementWritten();
}

void UpdateObjectDirectionVectors(ObjectRecord* record) {
  ObjectTransform& t = record->transform;
  const Mat4 m = ObjectRotation(t);
  t.look = pm::Vec3TransformCoord(Vec3{0, 0, 1}, m);
  t.up = pm::Vec3TransformCoord(Vec3{0, 1, 0}, m);
  t.right = pm::Vec3TransformCoord(Vec3{1, 0, 0}, m);
}

Vec3 AnglesFromMatrix(const Mat4& m) {
  float m13 = m.m[0][2];
  if (std::fabs(m13) > 1.0f) return Vec3{0, m13 * 90.0f, 0};
  Vec3 out;
  out.x = pm::Atan2(m.m[1][2], m.m[2][2]) * kRadiansToDegrees;
  out.y = pm::Asin(-m13) * kRadiansToDegrees;
  out.z = pm::Atan2(m.m[0][1], m.m[0][0]) * kRadiansToDegrees;
  return out;
}

float WrapDegrees(float angle) {
  for (int i = 0; i < 100; ++i) {
    if (angle < 0.0f) {
      angle += 360.0f;
    } else if (angle >= 360.0f) {
      angle -= 360.0f;
    } else {
      return angle;
    }
  }
  return (angle >= 0.0f && angle < 360.0f) ? angle : 0.0f;
}

Vec3 CalculateAnglesToPoint(const Vec3& from, const Vec3& to) {
  constexpr float kTwoPi = 6.2831855f;
  Vec3 d = pm::Vec3Subtract(to, from);
  float yaw = pm::Atan2(d.x, d.z);
  if (yaw < 0.0f) yaw += kTwoPi;
  Vec3 r = pm::Vec3TransformCoord(d, pm::MatrixRotationY(-yaw));
  float pitch = -pm::Atan2(r.y, r.z);
  if (pitch < 0.0f) pitch += kTwoPi;
  return Vec3{WrapDegrees(pitch * kRadiansToDegrees), WrapDegrees(yaw * kRadiansToDegrees), 0.0f};
}

// ---- Limbs ----

int32_t CountLimbs(const FrameRecord* limb) {
  int32_t count = 0;
  for (; limb; limb = limb->sibling) count += 1 + CountLimbs(limb->child);
  return count;
}

int32_t CountMeshLimbs(const FrameRecord* limb) {
  int32_t count = 0;
  for (; limb; limb = limb->sibling) count += (limb->mesh ? 1 : 0) + CountMeshLimbs(limb->child);
  return count;
}

namespace {
void FillLimbArray(std::vector<FrameRecord*>& array, FrameRecord* limb) {
  for (; limb; limb = limb->sibling) {
    limb->limbNumber = static_cast<int32_t>(array.size());
    array.push_back(limb);
    FillLimbArray(array, limb->child);
  }
}
void FillMeshArray(std::vector<MeshRecord*>& array, FrameRecord* limb) {
  for (; limb; limb = limb->sibling) {
    if (limb->mesh) {
      limb->limbNumber = static_cast<int32_t>(array.size());
      array.push_back(limb->mesh);
    }
    FillMeshArray(array, limb->child);
  }
}
}  // namespace

bool BuildObjectArrays(ObjectRecord* record) {
  // A new tree, or limbs of another order: the next pass poses them anew.
  record->keptPose = 0;
  if (record->meshCount < 0) {
    record->meshCount = -record->meshCount;
  } else {
    record->meshes.clear();
    record->meshes.reserve(static_cast<size_t>(CountMeshLimbs(record->rootFrame)));
    FillMeshArray(record->meshes, record->rootFrame);
    record->meshCount = static_cast<int32_t>(record->meshes.size());
  }
  if (record->limbCount < 0) {
    record->limbCount = -record->limbCount;
  } else {
    record->limbs.clear();
    record->limbs.reserve(static_cast<size_t>(CountLimbs(record->rootFrame)));
    FillLimbArray(record->limbs, record->rootFrame);
    record->limbCount = static_cast<int32_t>(record->limbs.size());
  }
  if (record->meshCount == 0) {
    record->meshes.clear();
    record->noMeshes = 1;
  } else {
    record->noMeshes = 0;
  }
  return true;
}

bool SetupObjectMatrices(ObjectRecord* record) {
  if (!record->rootFrame) return false;
  BuildObjectArrays(record);
  for (FrameRecord* limb : record->limbs) {
    if (limb) BuildLimbUserMatrix(limb);
  }
  ResetAndUpdateLimbMatrices(record->rootFrame, IdentityMatrix());
  return true;
}

FrameRecord* FindLimbByName(const char* name, FrameRecord* limb) {
  if (!name) return limb;
  for (; limb; limb = limb->sibling) {
    if (std::strncmp(limb->name, name, kNameLength) == 0) return limb;
    if (FrameRecord* found = FindLimbByName(name, limb->child)) return found;
  }
  return nullptr;
}

void BuildLimbUserMatrix(FrameRecord* limb) {
  Mat4 m = pm::MatrixScaling(limb->limbScale.x, limb->limbScale.y, limb->limbScale.z);
  m = pm::MatrixMultiply(m, pm::MatrixRotationX(limb->limbRotation.x * kDegreesToRadians));
  m = pm::MatrixMultiply(m, pm::MatrixRotationY(limb->limbRotation.y * kDegreesToRadians));
  m = pm::MatrixMultiply(m, pm::MatrixRotationZ(limb->limbRotation.z * kDegreesToRadians));
  limb->userMatrix =
      pm::MatrixMultiply(m, pm::MatrixTranslation(limb->limbOffset.x, limb->limbOffset.y, limb->limbOffset.z));
}

void SetLimbOffset(FrameRecord* limb, float x, float y, float z) {
  limb->limbOffset = Vec3{x, y, z};
  BuildLimbUserMatrix(limb);
}
void SetLimbRotation(FrameRecord* limb, float x, float y, float z) {
  limb->limbRotation = Vec3{x, y, z};
  BuildLimbUserMatrix(limb);
}
void SetLimbScale(FrameRecord* limb, float x, float y, float z) {
  limb->limbScale = Vec3{x, y, z};
  BuildLimbUserMatrix(limb);
}

void ResetLimbLocalMatrix(FrameRecord* limb) {
  // No user matrix (the identity): the file matrix as it is, without a product.
  if (!limb->userMatrix.Holds()) {
    // Already the file matrix's very value (or both the start value), as
    // every frame's posing finds most limbs: nothing to compare or share.
    SharedValue<Mat4>& local = limb->animatedLocalMatrix;
    if (local.SharesWith(limb->fileMatrix) || (!local.Holds() && !limb->fileMatrix.Holds())) return;
    local.SetSharing(limb->fileMatrix, limb->fileMatrix);
  } else {
    limb->animatedLocalMatrix.SetSharing(pm::MatrixMultiply(limb->userMatrix, limb->fileMatrix), limb->fileMatrix);
  }
}

void ResetLimbLocalMatrices(FrameRecord* limb) {
  for (; limb; limb = limb->sibling) {
    ResetLimbLocalMatrix(limb);
    limb->worldDataValid = 0;
    ResetLimbLocalMatrices(limb->child);
  }
}

namespace {
// Model = local x parent; a model matrix that changes by a bit drops the
// world matrix kept on it.
inline void SetLimbModelMatrix(FrameRecord* limb, const Mat4& parent) {
  Mat4 model = pm::MatrixMultiply(limb->animatedLocalMatrix, parent);
  if (model.m[3][3] == 0.0f) model.m[3][3] = 1.0f;
  if (std::memcmp(&model, &limb->modelMatrix, sizeof model) != 0) {
    limb->modelMatrix = model;
    if (limb->kept) limb->kept->worldStamp = 0;
  }
}
}  // namespace

void UpdateLimbModelMatrices(FrameRecord* limb, const Mat4& parent) {
  for (; limb; limb = limb->sibling) {
    SetLimbModelMatrix(limb, parent);
    UpdateLimbModelMatrices(limb->child, limb->modelMatrix);
  }
}

void ResetAndUpdateLimbMatrices(FrameRecord* limb, const Mat4& parent) {
  for (; limb; limb = limb->sibling) {
    ResetLimbLocalMatrix(limb);
    limb->worldDataValid = 0;
    SetLimbModelMatrix(limb, parent);
    ResetAndUpdateLimbMatrices(limb->child, limb->modelMatrix);
  }
}

void UpdateLimbWorldData(ObjectRecord* record, FrameRecord* limb) {
  if (limb->worldDataValid) return;
  NewLimbWorldVersion(limb);
  limb->worldMatrix = pm::MatrixMultiply(limb->modelMatrix, record->transform.worldMatrix);
  limb->worldDataValid = 1;
}

Vec3 LimbWorldPosition(const FrameRecord& limb) {
  return Vec3{limb.worldMatrix.m[3][0], limb.worldMatrix.m[3][1], limb.worldMatrix.m[3][2]};
}

Vec3 LimbWorldAngles(const FrameRecord& limb) {
  Mat4 rotation = limb.worldMatrix;
  rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
  float length = pm::Vec3Length(pm::Vec3TransformCoord(Vec3{1, 0, 0}, rotation));
  if (length != 0.0f) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) rotation.m[r][c] /= length;
    }
  }
  return AnglesFromMatrix(rotation);
}

void LinkLimbAsChild(FrameRecord* parent, FrameRecord* limb) {
  limb->parent = parent;
  FrameRecord** slot = &parent->child;
  while (*slot) slot = &(*slot)->sibling;
  *slot = limb;
}

void UnlinkLimb(FrameRecord* limb) {
  if (limb->parent) {
    FrameRecord** slot = &limb->parent->child;
    while (*slot && *slot != limb) slot = &(*slot)->sibling;
    if (*slot) *slot = limb->sibling;
  }
  limb->sibling = nullptr;
  limb->parent = nullptr;
}

namespace {
// Takes the limb out of whichever list holds it in the object's tree.
void UnlinkFromTree(ObjectRecord* record, FrameRecord* limb) {
  if (limb->parent) {
    UnlinkLimb(limb);
    return;
  }
  FrameRecord** slot = &record->rootFrame;
  while (*slot && *slot != limb) slot = &(*slot)->sibling;
  if (*slot) *slot = limb->sibling;
  limb->sibling = nullptr;
}

void CollectSubtree(FrameRecord* limb, std::unordered_set<const FrameRecord*>& out) {
  out.insert(limb);
  for (FrameRecord* child = limb->child; child; child = child->sibling) CollectSubtree(child, out);
}
}  // namespace

void ReparentLimb(ObjectRecord* record, FrameRecord* limb, FrameRecord* newParent) {
  UnlinkFromTree(record, limb);
  LinkLimbAsChild(newParent, limb);
}

FrameRecord* AddLimbWithMesh(ObjectRecord* record, MeshRecord* mesh, const char* name) {
  auto* limb = new FrameRecord;
  limb->name = name;
  limb->mesh = mesh;
  FrameRecord** slot = &record->rootFrame;
  while (*slot) slot = &(*slot)->sibling;
  *slot = limb;
  AddTrackForLimb(record, limb);
  return limb;
}

FrameRecord* AppendLimbMesh(ObjectRecord* record, MeshRecord* mesh, const char* name) {
  FrameRecord* limb = AddLimbWithMesh(record, mesh ? mesh : new MeshRecord, name);
  BuildObjectArrays(record);
  record->boundsChanged = 1;
  Queue().MarkObjectForRepool(record);
  return limb;
}

void DeleteLimb(ObjectRecord* record, FrameRecord* limb) {
  std::unordered_set<const FrameRecord*> doomed;
  CollectSubtree(limb, doomed);
  if (record->animation) {
    AnimationTrackRecord** t = &record->animation->firstTrack;
    while (*t) {
      if ((*t)->limb && doomed.count((*t)->limb)) {
        AnimationTrackRecord* gone = *t;
        *t = gone->next;
        gone->next = nullptr;
        delete gone;
      } else {
        t = &(*t)->next;
      }
    }
  }
  UnlinkFromTree(record, limb);
  delete limb;
  // The arrays point into the freed subtree: rebuild them at once.
  record->meshCount = 0;
  record->limbCount = 0;
  BuildObjectArrays(record);
  // Bones that hung on the removed limbs are bound again by name (or cleared).
  RebindObjectAnimation(record);
}

bool ReplaceLimbMesh(FrameRecord* limb, MeshRecord* mesh) {
  if (!limb->mesh) return false;
  delete limb->mesh;
  limb->mesh = mesh;
  if (mesh) mesh->meshRebuilt = 1;
  return true;
}

// ---- Frustum ----

namespace {
// The camera matrices a deferred update noted for set 0, not yet made into planes.
struct PendingFrustum {
  bool pending = false;
  Mat4 view, projection;
  float farOverride = 0.0f;
};
PendingFrustum g_pendingFrustum;

// Makes set 0 from the noted matrices; every look at the planes comes here first.
inline void MakePendingFrustum() {
  if (!g_pendingFrustum.pending) return;
  const PendingFrustum noted = g_pendingFrustum;
  SetCameraFrustum(noted.view, noted.projection, noted.farOverride);
}
}  // namespace

FrustumSet& FrustumPlaneSet(int32_t set) {
  MakePendingFrustum();
  if (set < 0 || set >= kFrustumSets) set = 0;
  return g_sets[set];
}

namespace {
// What set 0 was last made from and what it came to: every pass of every frame
// makes it again, mostly from the same camera.
struct KeptFrustum {
  bool valid = false;
  Mat4 view, projection;
  float farOverride = 0.0f;
  Plane planes[6];
};
KeptFrustum g_keptFrustum;

template <class V>
bool SameBits(const V& a, const V& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
}  // namespace

void SetCameraFrustum(const Mat4& view, const Mat4& projectionIn, float farOverride) {
  g_pendingFrustum.pending = false;  // these matrices stand instead of any noted ones
  KeptFrustum& kept = g_keptFrustum;
  Plane* planes = g_sets[0].planes;
  if (kept.valid && SameBits(kept.farOverride, farOverride) && SameBits(kept.view, view) &&
      SameBits(kept.projection, projectionIn) && std::memcmp(kept.planes, planes, sizeof kept.planes) == 0) {
    return;  // the same camera, and nobody wrote the planes since
  }
  Mat4 projection = projectionIn;
  if (farOverride != 0.0f && projection.m[2][2] != 0.0f) {
    float f = farOverride;
    float n = -projection.m[3][2] / projection.m[2][2];
    projection.m[2][2] = f / (f - n);
    projection.m[3][2] = -n * projection.m[2][2];
  }
  Mat4 m = pm::MatrixMultiply(view, projection);
  auto column = [&](int c) { return Plane{m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]}; };
  auto add = [](Plane a, Plane b) { return Plane{a.a + b.a, a.b + b.b, a.c + b.c, a.d + b.d}; };
  auto sub = [](Plane a, Plane b) { return Plane{a.a - b.a, a.b - b.b, a.c - b.c, a.d - b.d}; };
  Plane c1 = column(0), c2 = column(1), c3 = column(2), c4 = column(3);
  Plane* p = g_sets[0].planes;
  p[kNear] = pm::PlaneNormalize(add(c3, c4));
  p[kFar] = pm::PlaneNormalize(sub(c4, c3));
  p[kLeft] = pm::PlaneNormalize(add(c1, c4));
  p[kRight] = pm::PlaneNormalize(sub(c4, c1));
  p[kTop] = pm::PlaneNormalize(sub(c4, c2));
  p[kBottom] = pm::PlaneNormalize(add(c2, c4));
  kept.valid = true;
  kept.view = view;
  kept.projection = projectionIn;
  kept.farOverride = farOverride;
  std::memcpy(kept.planes, planes, sizeof kept.planes);
}

bool UpdateCameraFrustum(float farOverride, bool deferred) {
  core::ModuleLinkTable* links = Links();
  platform::Device* device =
      links && links->display.GetDirect3DDevice ? links->display.GetDirect3DDevice() : nullptr;
  if (!device) return false;
  platform::DeviceMatrix view = device->GetTransform(platform::TransformState::View);
  platform::DeviceMatrix projection = device->GetTransform(platform::TransformState::Projection);
  if (deferred) {
    PendingFrustum& noted = g_pendingFrustum;
    std::memcpy(noted.view.m, view.m, sizeof noted.view.m);
    std::memcpy(noted.projection.m, projection.m, sizeof noted.projection.m);
    noted.farOverride = farOverride;
    noted.pending = true;
    return true;
  }
  Mat4 v, p;
  std::memcpy(v.m, view.m, sizeof v.m);
  std::memcpy(p.m, projection.m, sizeof p.m);
  SetCameraFrustum(v, p, farOverride);
  return true;
}

void SetFrustumPlanesFromCorners(int32_t set, const Vec3& eye, const Vec3& c1, const Vec3& c2,
                                 const Vec3& c3, const Vec3& c4, bool flag) {
  if (set < 0 || set >= kFrustumSets) return;
  MakePendingFrustum();
  FrustumSet& s = g_sets[set];
  s.planes[kNear] = pm::PlaneNormalize(pm::PlaneFromPoints(c1, c2, c3));
  s.points[kNear] = c1;
  s.planes[kFar] = g_sets[0].planes[kFar];
  s.planes[kLeft] = pm::PlaneNormalize(pm::PlaneFromPoints(eye, c2, c3));
  s.points[kLeft] = c2;
  s.planes[kRight] = pm::PlaneNormalize(pm::PlaneFromPoints(eye, c4, c1));
  s.points[kRight] = c4;
  s.planes[kTop] = pm::PlaneNormalize(pm::PlaneFromPoints(eye, c1, c2));
  s.points[kTop] = c1;
  s.planes[kBottom] = pm::PlaneNormalize(pm::PlaneFromPoints(eye, c3, c4));
  s.points[kBottom] = c3;
  if (set > 1 || (set == 1 && flag)) {
    const FrustumSet& outer = g_sets[set - 1];
    for (int i = 0; i < 6; ++i) {
      if (i == kFar) continue;
      const Vec3& r = s.points[i];
      if (static_cast<int32_t>(PlaneValue(outer.planes[i], r.x, r.y, r.z)) < 0) s.planes[i] = outer.planes[i];
    }
  }
}

bool IsPointInFrustum(float x, float y, float z) {
  MakePendingFrustum();
  for (const Plane& p : g_sets[0].planes) {
    if (PlaneValue(p, x, y, z) < 0.0f) return false;
  }
  return true;
}

bool IsPointInFrustumSides(int32_t set, const Vec3& point) {
  const FrustumSet& s = FrustumPlaneSet(set);
  for (int i = kLeft; i <= kBottom; ++i) {
    if (PlaneValue(s.planes[i], point.x, point.y, point.z) < 0.0f) return false;
  }
  return true;
}

namespace {
// True when all eight corners lie below `limit` for one plane of the set.
bool BoxOutside(const FrustumSet& s, float x, float y, float z, float hx, float hy, float hz, float limit,
                bool strictlyBelowZero) {
  for (const Plane& p : s.planes) {
    int behind = 0;
    for (int corner = 0; corner < 8; ++corner) {
      float cx = x + ((corner & 1) ? hx : -hx);
      float cy = y + ((corner & 2) ? hy : -hy);
      float cz = z + ((corner & 4) ? hz : -hz);
      float v = PlaneValue(p, cx, cy, cz);
      if (strictlyBelowZero ? v < 0.0f : v < limit) ++behind;
    }
    if (behind == 8) return true;
  }
  return false;
}
}  // namespace

bool IsCubeInFrustum(float x, float y, float z, float halfSize) {
  MakePendingFrustum();
  return !BoxOutside(g_sets[0], x, y, z, halfSize, halfSize, halfSize, 0.0f, true);
}

bool IsBoxInFrustum(int32_t set, float x, float y, float z, float hx, float hy, float hz) {
  if (set < 0 || set >= kFrustumSets) return true;
  MakePendingFrustum();
  return !BoxOutside(g_sets[set], x, y, z, hx, hy, hz, -0.01f, false);
}

bool IsSphereInFrustum(float x, float y, float z, float radius) {
  float limit = -(1.25f * radius);
  MakePendingFrustum();
  for (const Plane& p : g_sets[0].planes) {
    if (PlaneValue(p, x, y, z) < limit) return false;
  }
  return true;
}

float FrustumLeastPlaneValue(float x, float y, float z) {
  MakePendingFrustum();
  float least = std::numeric_limits<float>::infinity();
  for (const Plane& p : g_sets[0].planes) {
    const float value = PlaneValue(p, x, y, z);
    if (value < least) least = value;
  }
  return least;
}

namespace {
Plane g_stampedPlanes[6];
uint64_t g_frustumStamp = 0;
}  // namespace

uint64_t CameraFrustumStamp() {
  MakePendingFrustum();
  if (g_frustumStamp == 0 || std::memcmp(g_stampedPlanes, g_sets[0].planes, sizeof g_stampedPlanes) != 0) {
    std::memcpy(g_stampedPlanes, g_sets[0].planes, sizeof g_stampedPlanes);
    ++g_frustumStamp;
  }
  return g_frustumStamp;
}

bool IsSphereInFrustumSets(int32_t lastSet, float x, float y, float z, float radius) {
  if (lastSet >= kFrustumSets) lastSet = kFrustumSets - 1;
  MakePendingFrustum();
  for (int32_t set = 0; set <= lastSet; ++set) {
    for (const Plane& p : g_sets[set].planes) {
      if (PlaneValue(p, x, y, z) < -radius) return false;
    }
  }
  return true;
}

bool IsTriangleInFrustum(const Plane* planes, const Vec3& a, const Vec3& b, const Vec3& c) {
  for (int i = 0; i < 6; ++i) {
    const Plane& p = planes[i];
    if (PlaneValue(p, a.x, a.y, a.z) < -0.01f && PlaneValue(p, b.x, b.y, b.z) < -0.01f &&
        PlaneValue(p, c.x, c.y, c.z) < -0.01f) {
      return false;
    }
  }
  return true;
}

}  // namespace engine::object3d
