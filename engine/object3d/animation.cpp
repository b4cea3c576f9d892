/*
 * Turns an object's animation data into limb matrices and then into vertices. Setup comes first:
 * track keys are sorted and given per-frame steps, the length is worked out, and bones are tied to
 * limbs by name. Each frame AdvanceAnimations moves the frame or blend counters, then
 * AnimateVisibleObject samples the tracks into local limb matrices, has the model matrices built
 * on them and lets UpdateObjectMeshes skin or morph the meshes. That order matters, as skinning
 * reads the model matrices and sampling relies on sorted keys. Vertices are computed from a kept,
 * unposed copy, so one pose does not build on the last. Further parts append keys from a file and
 * draw wire boxes and spheres around limbs.
 */
#include "engine/object3d/animation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <unordered_set>

#include "engine/object3d/frame.h"
#include "engine/object3d/geometry_builders.h"
#include "engine/object3d/library.h"
#include "engine/object3d/mesh_settings.h"
#include "engine/object3d/passes.h"
#include "engine/object3d/render_queue.h"
#include "engine/object3d/vertex_format.h"

namespace engine::object3d {

namespace pm = platform::math;

namespace {

// Null until a loader is set; appending from a file returns false while it is null.
AnimationFileLoader g_loader = nullptr;
// The camera number last seen in pass 0. The largest int makes the next camera count as the first,
// whatever its number.
int32_t g_lastCamera = INT32_MAX;

// The objects AdvanceAnimations goes through: those that were playing,
// blending or had an animation set (its frames may give the object its
// bounds) when the list was made. The others would be left as they are.
struct AdvanceList {
  std::vector<ObjectRecord*> records;
  uint64_t usedGeneration = 0;  // 0: never made
  // Forces a new list even when the generation still matches, as when an object already in use
  // starts to play.
  bool stale = true;
};

// A function-local static, so the list is built at its first use and not in the order of global
// initialisation.
AdvanceList& Advancing() {
  static AdvanceList list;
  return list;
}

// The keys that may be read: the stored count, limited by what the list really holds. A count of 5
// over 3 keys gives 3, a negative count gives 0.
template <class Key>
size_t KeyCount(int32_t count, const std::vector<Key>& keys) {
  return count <= 0 ? 0 : std::min(static_cast<size_t>(count), keys.size());
}

// The last key whose frame is at or below x (key 0 when x lies before the first).
template <class Key>
size_t KeyIndex(const std::vector<Key>& keys, size_t n, float x) {
  // Relies on keys sorted by frame, since the walk stops at the first later one. With frames 0,
  // 10, 20 and x = 12 the result is 1; of keys sharing a frame the last is taken. It also returns
  // 0 for an empty list, so callers check n first.
  size_t a = 0;
  for (size_t i = 1; i < n; ++i) {
    if (static_cast<float>(keys[i].frame) <= x) a = i;
    else break;
  }
  return a;
}

// Frames apart of two keys; equal frames count as one apart.
float FrameGap(uint32_t from, uint32_t to) {
  // Converted before subtracting: as unsigned numbers, a later "from" would wrap to a huge gap.
  // The 1 for equal frames keeps the callers from dividing by zero.
  float d = static_cast<float>(to) - static_cast<float>(from);
  return d == 0.0f ? 1.0f : d;
}

// Element by element, for blending matrices. The difference of two affine matrices has a zero last
// column, so adding a scaled difference to one of them leaves it affine.
Mat4 MatrixAdd(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j] + b.m[i][j];
  }
  return r;
}
Mat4 MatrixSubtract(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j] - b.m[i][j];
  }
  return r;
}
Mat4 MatrixScale(const Mat4& a, float s) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[i][j] * s;
  }
  return r;
}

// Stores in each key the change per frame towards the next: 0 at frame 10 and 8 at frame 14 give a
// step of 2. Needs sorted keys. The last key's step is not set, and LinearAt does not read it.
void VectorSteps(std::vector<VectorKey>& keys, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i) {
    float d = FrameGap(keys[i].frame, keys[i + 1].frame);
    keys[i].step = pm::Vec3Scale(pm::Vec3Subtract(keys[i + 1].value, keys[i].value), 1.0f / d);
  }
}
// The same for matrices, element by element, so TrackMatrixAt needs one scale and one add per
// sample.
void MatrixSteps(std::vector<MatrixKey>& keys, size_t n) {
  for (size_t i = 0; i + 1 < n; ++i) {
    float d = FrameGap(keys[i].frame, keys[i + 1].frame);
    keys[i].step = MatrixScale(MatrixSubtract(keys[i + 1].value, keys[i].value), 1.0f / d);
  }
}

// Needs at least one key and current steps. Past the last key its value is held; before the first,
// x minus the frame is negative and the first step is run backwards.
Vec3 LinearAt(const std::vector<VectorKey>& keys, size_t n, float x) {
  size_t a = KeyIndex(keys, n, x);
  if (a + 1 >= n) return keys[a].value;
  return pm::Vec3Add(keys[a].value, pm::Vec3Scale(keys[a].step, x - static_cast<float>(keys[a].frame)));
}

// How far x lies between two keys: from 10 to 20, x = 13 gives 0.3. It is not clamped, so an x
// before the first key gives a negative value.
float Fraction(uint32_t from, uint32_t to, float x) { return (x - static_cast<float>(from)) / FrameGap(from, to); }

// A track may borrow another track's matrix keys. The link is followed once, so a source's own
// source is not looked at.
const AnimationTrackRecord* MatrixKeysOf(const AnimationTrackRecord* track) {
  return track->matrixSource ? track->matrixSource : track;
}

bool HasMatrixKeys(const AnimationTrackRecord* track) {
  const AnimationTrackRecord* k = MatrixKeysOf(track);
  return KeyCount(k->matrixKeyCount, k->matrixKeys) > 0;
}

// Affine transforms of the row-vector convention (w stays 1).
inline void TransformPoint(const float* p, const Mat4& m, float* out) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
}
// Leaves out the translation row, since moving a normal must not change its direction. The result
// is not brought back to unit length.
inline void TransformDirection(const float* p, const Mat4& m, float* out) {
  for (int c = 0; c < 3; ++c) out[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c];
}

// The kept copy is renewed when its size no longer matches the vertices.
void EnsureKept(MeshRecord* mesh) {
  // Skinning reads the kept copy and writes the vertices. Without the copy each pose would be
  // applied on top of the one before.
  if (mesh->keptVertices.size() != mesh->vertices.size()) mesh->keptVertices = mesh->vertices;
}

// The smaller of the stored count and the whole vertices in the buffer, so loops over it stay
// inside. A buffer of 100 with a vertex size of 32 holds 3, even if 10 are declared.
int32_t UsableVertices(const MeshRecord* mesh) {
  if (mesh->vertexSize <= 0) return 0;
  size_t held = mesh->vertices.size() / static_cast<size_t>(mesh->vertexSize);
  return static_cast<int32_t>(std::min(static_cast<size_t>(std::max(mesh->vertexCount, 0)), held));
}

// The first track of the first set decides for the whole object: a zero flag there means baked
// matrices per vertex instead of keys per limb.
bool IsVertexMatrixAnimation(const ObjectRecord* record) {
  return record->animation && record->animation->firstTrack && record->animation->firstTrack->keyedAnimation == 0;
}

// Siblings are walked in the loop and children by recursion, so the call depth follows the depth
// of the tree and not its width.
void CollectLimbs(FrameRecord* limb, std::unordered_set<const FrameRecord*>& out) {
  for (; limb; limb = limb->sibling) {
    out.insert(limb);
    CollectLimbs(limb->child, out);
  }
}

MeshRecord* MeshOfLevel(FrameRecord* limb, int32_t level) {
  switch (level) {
    case 0: return limb->mesh;
    case 1: return limb->Level1Mesh();
    case 2: return limb->Level2Mesh();
    case 3: return limb->Level3Mesh();
    default: return nullptr;
  }
}

// Whether a pose or frame can change this mesh: it has bones, or at least two keys to morph
// between.
bool Moves(const MeshRecord* mesh) { return mesh && (mesh->boneCount > 0 || mesh->keyCount >= 2); }

}  // namespace

// ---- Fitting ----

void SortTrackKeys(AnimationTrackRecord* track) {
  // Must run before a track is sampled. The stable sort keeps keys of equal frame in their stored
  // order, and the steps come last because they depend on which key follows which. Rotations get
  // no steps, as they are interpolated straight from the key pair.
  if (!track) return;
  auto byFrame = [](const auto& a, const auto& b) { return a.frame < b.frame; };
  size_t np = KeyCount(track->positionKeyCount, track->positionKeys);
  size_t nr = KeyCount(track->rotationKeyCount, track->rotationKeys);
  size_t ns = KeyCount(track->scaleKeyCount, track->scaleKeys);
  size_t nm = KeyCount(track->matrixKeyCount, track->matrixKeys);
  // Keys mostly come in frame order: such a list is left as it is, with no
  // sort (and no buffer the sort would take).
  const auto sort = [&byFrame](auto first, auto last) {
    if (!std::is_sorted(first, last, byFrame)) std::stable_sort(first, last, byFrame);
  };
  sort(track->positionKeys.begin(), track->positionKeys.begin() + np);
  sort(track->rotationKeys.begin(), track->rotationKeys.begin() + nr);
  sort(track->scaleKeys.begin(), track->scaleKeys.begin() + ns);
  sort(track->matrixKeys.begin(), track->matrixKeys.begin() + nm);
  VectorSteps(track->positionKeys, np);
  VectorSteps(track->scaleKeys, ns);
  MatrixSteps(track->matrixKeys, nm);
}

// Returns true when the object has a set with a track. An object with key-frame meshes alone still
// gets its frame count and end frame here, but the result is false.
bool ComputeAnimationLength(ObjectRecord* record) {
  if (!record) return false;
  record->frameCount = 0;
  for (MeshRecord* mesh : record->meshes) {
    // The largest key count wins: meshes with 4 and 9 keys give 9 frames. Without such a mesh the
    // end frame is left as it was.
    if (mesh && static_cast<float>(mesh->keyCount) > record->frameCount) {
      record->frameCount = static_cast<float>(mesh->keyCount);
      record->endFrame = record->frameCount;
    }
  }
  AnimationSetRecord* first = record->animation;
  if (!first || !first->firstTrack) return false;
  if (first->firstTrack->keyedAnimation) {
    int32_t longest = 0;
    for (AnimationSetRecord* set = first; set; set = set->next) {
      for (AnimationTrackRecord* t = set->firstTrack; t; t = t->next) {
        // Done for the tracks of each set, because posing and key lookup take the order and the
        // steps for granted.
        SortTrackKeys(t);
        // An unnamed track keeps the limb it was given.
        if (t->name[0] != '\0') t->limb = FindLimbByName(t->name, record->rootFrame);
      }
      // The length is the one stored in the set, not the frame of its last key.
      longest = std::max(longest, set->length);
    }
    record->frameCount = static_cast<float>(longest);
  } else {
    // A sequence without baked frames is no animation.
    record->frameCount = static_cast<float>(std::max(first->firstTrack->vertexMatrixFrameCount - 1, 0));
  }
  record->endFrame = record->frameCount;
  return true;
}

// Sizes both binding lists to the bone count and clears them, so a bone that finds no limb
// afterwards holds null and not an old pointer. A mesh with neither bones nor a skin is left
// alone.
void AllocateBoneBindings(MeshRecord* mesh) {
  if (!mesh) return;
  size_t n = static_cast<size_t>(std::max(mesh->boneCount, 0));
  if (n == 0 && !mesh->skin.get()) return;
  mesh->EditBoneLimbs().assign(n, nullptr);
  mesh->EditBoneMatrices().assign(n, nullptr);
}

namespace {
void BindTree(MeshRecord* mesh, FrameRecord* limb) {
  // The smallest of the count and the three lists, so that a bone index is valid in each of them.
  size_t n = std::min({static_cast<size_t>(std::max(mesh->boneCount, 0)), mesh->Bones().size(), mesh->BoneLimbs().size(),
                       mesh->BoneMatrices().size()});
  for (; limb; limb = limb->sibling) {
    for (size_t b = 0; b < n; ++b) {
      // Unlike the track lookups, this comparison heeds upper and lower case.
      if (std::strncmp(mesh->Bones()[b].name, limb->name, kNameLength) == 0) {
        mesh->EditBoneLimbs()[b] = limb;
        // Points into the limb itself, so a new model matrix is seen without binding again. The
        // binding has to be renewed before a limb that went away is used through it.
        mesh->EditBoneMatrices()[b] = &limb->modelMatrix;
        // A limb takes the first bone of its name. If a later limb has the same name, it replaces
        // the earlier one in that bone.
        break;
      }
    }
    BindTree(mesh, limb->child);
  }
}
}  // namespace

// Clears the lists only when their size is wrong; otherwise bones without a matching limb keep the
// binding they had. Callers that need a clean start allocate first.
void BindMeshBonesToLimbs(MeshRecord* mesh, FrameRecord* root) {
  if (!mesh || mesh->boneCount <= 0) return;
  if (mesh->BoneLimbs().size() != static_cast<size_t>(mesh->boneCount)) AllocateBoneBindings(mesh);
  BindTree(mesh, root);
}

void AttachBonesToLimbs(MeshRecord* const* meshes, FrameRecord* root, int32_t meshCount) {
  if (!meshes) return;
  for (int32_t i = 0; i < meshCount; ++i) BindMeshBonesToLimbs(meshes[i], root);
}

// Baked animations move vertices without bones, so they are skipped. The bindings are cleared
// before the names are matched, so none is left over from an earlier tree.
void BindObjectBones(ObjectRecord* record) {
  if (!record || IsVertexMatrixAnimation(record)) return;
  for (MeshRecord* mesh : record->meshes) AllocateBoneBindings(mesh);
  AttachBonesToLimbs(record->meshes.data(), record->rootFrame, static_cast<int32_t>(record->meshes.size()));
}

// For use after the limb tree has changed. Meshes are reached through the limbs, which takes in
// the other detail levels and the shadow mesh. Named tracks are looked up again by name.
void RebindObjectAnimation(ObjectRecord* record) {
  if (!record) return;
  std::unordered_set<const FrameRecord*> present;
  CollectLimbs(record->rootFrame, present);
  auto rebindMesh = [&](MeshRecord* mesh) {
    if (!mesh || mesh->boneCount <= 0) return;
    AllocateBoneBindings(mesh);
    BindTree(mesh, record->rootFrame);
  };
  for (FrameRecord* limb : record->limbs) {
    if (!limb) continue;
    for (MeshRecord* m : {limb->mesh, limb->Level1Mesh(), limb->Level2Mesh(), limb->Level3Mesh(), limb->ShadowMesh()}) {
      rebindMesh(m);
    }
  }
  for (AnimationSetRecord* set = record->animation; set; set = set->next) {
    for (AnimationTrackRecord* t = set->firstTrack; t; t = t->next) {
      // Without a name there is nothing to look up: the limb is kept if it is still in the tree.
      // The pointer is only compared, not followed, so it may point to a limb that is gone.
      if (t->name[0] != '\0') t->limb = FindLimbByName(t->name, record->rootFrame);
      else if (t->limb && !present.count(t->limb)) t->limb = nullptr;
    }
  }
}

// ---- Tracks and limbs ----

AnimationTrackRecord* FindTrackByName(ObjectRecord* record, const char* name) {
  // Searches the first set and ignores case; the first track of that name is returned.
  if (!record || !record->animation || !name) return nullptr;
  for (AnimationTrackRecord* t = record->animation->firstTrack; t; t = t->next) {
    if (strncasecmp(t->name, name, kNameLength) == 0) return t;
  }
  return nullptr;
}

// Gives the limb a track in the first set, without adding keys. It goes to the end of the list,
// because the first track decides the kind of the whole animation. The list holds the new track
// until RemoveLimbTrack deletes it.
void AddTrackForLimb(ObjectRecord* record, FrameRecord* limb) {
  if (!record || !limb || !record->animation || !record->animation->firstTrack) return;
  auto* track = new AnimationTrackRecord;
  limb->name.CopyTo(track->name, sizeof track->name);
  track->name[kNameLength - 1] = '\0';
  track->limb = limb;
  // Takes the kind of the first track, so the list stays of one kind.
  track->keyedAnimation = record->animation->firstTrack->keyedAnimation;
  AnimationTrackRecord** t = &record->animation->firstTrack;
  while (*t) t = &(*t)->next;
  *t = track;
}

// Removes the first track tied to this limb in the first set. Walking the links themselves instead
// of the tracks lets the head of the list be removed like any other.
void RemoveLimbTrack(ObjectRecord* record, FrameRecord* limb) {
  if (!record || !limb || !record->animation) return;
  for (AnimationTrackRecord** t = &record->animation->firstTrack; *t; t = &(*t)->next) {
    if ((*t)->limb == limb) {
      AnimationTrackRecord* gone = *t;
      *t = gone->next;
      // Cut from the rest of the list first, so deleting this track cannot reach those behind it.
      gone->next = nullptr;
      delete gone;
      return;
    }
  }
}

// Goes through the siblings after the given limb too, not just its children, so a caller meaning a
// single branch must pass a limb without later siblings.
void RemoveSubtreeTracks(ObjectRecord* record, FrameRecord* limb) {
  for (; limb; limb = limb->sibling) {
    RemoveLimbTrack(record, limb);
    RemoveSubtreeTracks(record, limb->child);
  }
}

// ---- Per frame ----

void AdvanceObjectAnimation(ObjectRecord* record) {
  // One step per call, with speed in frames per call. Playing goes before blending: a blend stands
  // still while the object plays. Then the bounds are taken from those measured for the frame
  // reached.
  if (!record) return;
  if (record->playing) {
    record->frame += record->speed;
    // With start 0, end 10 and speed 3, frame 9 becomes 12: a looping object restarts at 0,
    // without the overshoot, and another stops at exactly 10.
    if (record->frame >= record->endFrame) {
      if (record->looping) {
        record->frame = record->startFrame;
      } else {
        record->playing = 0;
        record->frame = record->endFrame;
      }
    }
    // For playing backwards: falling below the start frame wraps to the end frame or stops the
    // object.
    if (record->speed < 0.0f && record->frame < record->startFrame) {
      if (record->looping) record->frame = record->endFrame;
      else record->playing = 0;
    }
  } else if (record->blending) {
    // Runs from one pose to the other as the factor nears 1; a speed of 0.25 takes four calls from
    // 0. At the end the frame becomes the target frame, so normal posing carries on from the same
    // place.
    record->blendFactor += record->blendSpeed;
    if (record->blendFactor >= 1.0f) {
      record->blending = 0;
      record->frame = record->blendTo;
    }
  }
  AnimationSetRecord* set = record->animation;
  // Either flag means the object's bounds are not to be replaced by the measured ones.
  if (!set || set->frameRadius.empty() || record->bounds.sphereFlag || record->bounds.ownBox) return;
  size_t n = std::min({set->frameRadius.size(), set->frameBoxMin.size(), set->frameBoxMax.size(),
                       set->frameCentre.size()});
  if (n == 0) return;
  // Frames outside the measured ones (the end frame, a frame set by hand, NaN) take the nearest.
  float f = std::floor(record->frame);
  size_t i = 0;
  // With 10 measured frames, frame 3.7 uses entry 3 and frame 12 uses entry 9. A value that is not
  // a number fails both comparisons and stays at 0.
  if (f >= static_cast<float>(n - 1)) i = n - 1;
  else if (f > 0.0f) i = static_cast<size_t>(f);
  CollisionBounds& b = record->bounds;
  b.boxMin = set->frameBoxMin[i];
  b.boxMax = set->frameBoxMax[i];
  b.centre = set->frameCentre[i];
  b.radius = set->frameRadius[i];
  if (!record->meshes.empty() && record->meshes[0]) {
    // Starts from the mesh's present bounds so that the fields not replaced here pass through
    // unchanged.
    CollisionBounds m = record->meshes[0]->bounds;
    m.boxMin = b.boxMin;
    m.boxMax = b.boxMax;
    m.centre = b.centre;
    m.radius = b.radius;
    record->meshes[0]->bounds.Set(m);
  }
}

// To be called when an object begins to play, blend or gets an animation. Otherwise an object left
// out of the list would not advance until the list is next made.
void AnimationsMayHaveStarted() { Advancing().stale = true; }

// Advances the objects of a list that is made again when marked stale or when the generation of
// used objects differs. Objects that stopped stay in it until then, which does no more than
// refresh their bounds.
void AdvanceAnimations() {
  AdvanceList& list = Advancing();
  const std::vector<ObjectRecord*>& records = UsedObjectRecords();
  if (list.stale || list.usedGeneration != UsedObjectsGeneration()) {
    list.records.clear();
    constexpr size_t kAhead = 8;  // the walk waits on the records' memory: fetch a few ahead
    for (size_t i = 0; i < records.size(); ++i) {
      if (i + kAhead < records.size() && records[i + kAhead]) {
        __builtin_prefetch(&records[i + kAhead]->playing);
        __builtin_prefetch(&records[i + kAhead]->instanceSource);
      }
      ObjectRecord* record = records[i];
      if (!record || record->IsInstance()) continue;
      if (record->playing || record->blending || record->animation) list.records.push_back(record);
    }
    list.usedGeneration = UsedObjectsGeneration();
    list.stale = false;
  }
  for (ObjectRecord* record : list.records) {
    // Tested again on each call, because either state can change while the list stays the same.
    if (record->IsInstance() || record->excluded) continue;
    AdvanceObjectAnimation(record);
  }
}

// Tells when a new round of cameras begins, assuming they come in rising order: cameras 0, 1, 2, 0
// give true, false, false, true. Other passes answer false and leave the remembered number alone.
bool FirstCameraOfFrame(int32_t camera, int32_t passIndex) {
  if (passIndex != 0) return false;
  bool first = camera <= g_lastCamera;
  g_lastCamera = camera;
  return first;
}

void ResetFrameCameraSequence() { g_lastCamera = INT32_MAX; }

namespace {

bool PoseKeepable(const ObjectRecord* object) {
  // A limb changed since the last frame (poseChanged), a key-frame mesh that
  // plays or a matrix fixed by hand: the limbs are posed at every pass.
  return !object->animation && !object->poseChanged && !object->playing && object->frameCount <= 0.0f &&
         !object->transform.worldMatrixFixed;
}

// The stored mark alone is not enough: an object may have started to play or been changed since it
// was set, so the conditions are tested again.
bool PoseStillKept(const ObjectRecord* object) { return (object->keptPose & kPoseKept) && PoseKeepable(object); }

}  // namespace

// Poses one object for drawing, then updates its meshes. A hidden object is skipped unless others
// depend on it, since those need its limbs in their current place.
void AnimateVisibleObject(ObjectRecord* object) {
  if (!object) return;
  const bool dependants = object->transform.hasDependants || object->dependantCount > 0;
  const bool shown = object->visible && object->areaVisible;
  if (!dependants && !shown) return;
  // An instance is not posed here; it only needs its own level of detail.
  if (object->IsInstance()) {
    SelectLevelOfDetail(object);
    return;
  }
  // Without an animation the pose is the limbs' own matrices: one walk sets
  // them and the model matrices built on them. An object that nothing posed,
  // played or re-shaped since that walk keeps what it gave, and its limbs
  // are not visited.
  if (object->animation) {
    SetAnimationFrame(object, object->frame);
    UpdateLimbModelMatrices(object->rootFrame, IdentityMatrix());
  } else if (!PoseStillKept(object)) {
    // An object whose pose just changed is not marked as kept. UpdateObjectMeshes clears the
    // change flag below, so the next call walks the limbs once more and can keep the result.
    const bool keep = PoseKeepable(object);
    ResetAndUpdateLimbMatrices(object->rootFrame, IdentityMatrix());
    const FrameRecord* root = object->rootFrame;
    // The second mark is added when there is no root limb or its user matrix holds nothing.
    object->keptPose = keep ? static_cast<uint8_t>(kPoseKept | (!root || !root->userMatrix.Holds() ? kPoseNoCullOffset : 0))
                            : 0;
  }
  // The level is chosen first, because the mesh update works on the mesh of the current level.
  if (shown) SelectLevelOfDetail(object);
  UpdateObjectMeshes(object);
}


// ---- Posing ----

Vec3 TrackPositionAt(const AnimationTrackRecord* track, float x) {
  size_t n = KeyCount(track->positionKeyCount, track->positionKeys);
  if (n == 0) return Vec3{0, 0, 0};
  const std::vector<VectorKey>& k = track->positionKeys;
  // Mode 1 is straight interpolation; other values use a Catmull-Rom curve through the keys.
  if (track->interpolation == 1) return LinearAt(k, n, x);
  size_t a = KeyIndex(k, n, x);
  if (a + 1 >= n) return k[a].value;
  float s = Fraction(k[a].frame, k[a + 1].frame, x);
  // The curve needs a neighbour on each side; at the ends the outer key stands in for the missing
  // one. With 4 keys, a = 0 uses keys 0, 0, 1, 2 and a = 2 uses 1, 2, 3, 3.
  size_t before = a == 0 ? 0 : a - 1;
  size_t after = std::min(a + 2, n - 1);
  return pm::Vec3CatmullRom(k[before].value, k[a].value, k[a + 1].value, k[after].value, s);
}

// Without keys the scale is 1, which leaves the limb's size alone. Scales are linear whatever the
// track's interpolation mode.
Vec3 TrackScaleAt(const AnimationTrackRecord* track, float x) {
  size_t n = KeyCount(track->scaleKeyCount, track->scaleKeys);
  if (n == 0) return Vec3{1, 1, 1};
  return LinearAt(track->scaleKeys, n, x);
}

Quat TrackRotationAt(const AnimationTrackRecord* track, float x) {
  size_t n = KeyCount(track->rotationKeyCount, track->rotationKeys);
  if (n == 0) return Quat{0, 0, 0, 1};
  const std::vector<RotationKey>& k = track->rotationKeys;
  size_t a = KeyIndex(k, n, x);
  if (a + 1 >= n) return k[a].value;
  // Spherical interpolation turns at an even rate between two keys, which is why rotations need no
  // stored steps.
  return pm::QuaternionSlerp(k[a].value, k[a + 1].value, Fraction(k[a].frame, k[a + 1].frame, x));
}

// Reads the keys of the source track when there is one, while the limb to be posed stays that of
// the track itself.
Mat4 TrackMatrixAt(const AnimationTrackRecord* track, float x) {
  const AnimationTrackRecord* source = MatrixKeysOf(track);
  size_t n = KeyCount(source->matrixKeyCount, source->matrixKeys);
  if (n == 0) return IdentityMatrix();
  const std::vector<MatrixKey>& k = source->matrixKeys;
  size_t a = KeyIndex(k, n, x);
  if (a + 1 >= n) return k[a].value;
  return MatrixAdd(k[a].value, MatrixScale(k[a].step, x - static_cast<float>(k[a].frame)));
}

namespace {
// U x S x R x T, then K x that, each only for the kinds the track has.
void PoseLimb(AnimationTrackRecord* track, const Vec3* scale, const Quat* rotation, const Vec3* position,
              const Mat4* matrix) {
  // The track must have a limb; both callers check this. With row vectors the leftmost matrix acts
  // first, so the matrix keys work before the user matrix, and scale, rotation and translation
  // follow it. The result is local to the parent, and the model matrices have to be rebuilt
  // afterwards.
  FrameRecord* limb = track->limb;
  Mat4 m = limb->userMatrix;
  // The limb is about to move, so world data worked out earlier no longer fits.
  limb->worldDataValid = 0;
  if (scale) m = pm::MatrixMultiply(m, pm::MatrixScaling(scale->x, scale->y, scale->z));
  if (rotation) m = pm::MatrixMultiply(m, pm::MatrixRotationQuaternion(*rotation));
  if (position) m = pm::MatrixMultiply(m, pm::MatrixTranslation(position->x, position->y, position->z));
  if (matrix) m = pm::MatrixMultiply(*matrix, m);
  limb->animatedLocalMatrix = m;
}
}  // namespace

// Samples the kinds of key the track has and passes null for the others, so a missing kind costs
// no multiplication. The locals are read only where their flag is set.
void ApplyTrackAtFrame(AnimationTrackRecord* track, float x) {
  if (!track || !track->limb) return;
  Vec3 s, p;
  Quat r;
  Mat4 k;
  const bool hs = KeyCount(track->scaleKeyCount, track->scaleKeys) > 0;
  const bool hr = KeyCount(track->rotationKeyCount, track->rotationKeys) > 0;
  const bool hp = KeyCount(track->positionKeyCount, track->positionKeys) > 0;
  const bool hm = HasMatrixKeys(track);
  if (hs) s = TrackScaleAt(track, x);
  if (hr) r = TrackRotationAt(track, x);
  if (hp) p = TrackPositionAt(track, x);
  if (hm) k = TrackMatrixAt(track, x);
  PoseLimb(track, hs ? &s : nullptr, hr ? &r : nullptr, hp ? &p : nullptr, hm ? &k : nullptr);
}

// Samples the track at both frames and mixes the two results by t. From frame 10 to 40 with t =
// 0.25 the limb lies a quarter of the way between those two poses; the frames between them are not
// played.
void ApplyTrackBlend(AnimationTrackRecord* track, float a, float b, float t) {
  if (!track || !track->limb) return;
  Vec3 s, p;
  Quat r;
  Mat4 k;
  const size_t np = KeyCount(track->positionKeyCount, track->positionKeys);
  const bool hs = KeyCount(track->scaleKeyCount, track->scaleKeys) > 0;
  const bool hr = KeyCount(track->rotationKeyCount, track->rotationKeys) > 0;
  const bool hm = HasMatrixKeys(track);
  if (hs) {
    Vec3 sa = TrackScaleAt(track, a), sb = TrackScaleAt(track, b);
    s = pm::Vec3Add(sa, pm::Vec3Scale(pm::Vec3Subtract(sb, sa), t));
  }
  if (hr) {
    Quat qa = TrackRotationAt(track, a), qb = TrackRotationAt(track, b);
    // q and -q are one rotation: blend along the shorter way so the sum never passes through zero.
    if (pm::QuaternionDot(qa, qb) < 0.0f) qb = Quat{-qb.x, -qb.y, -qb.z, -qb.w};
    r = Quat{qa.x + (qb.x - qa.x) * t, qa.y + (qb.y - qa.y) * t, qa.z + (qb.z - qa.z) * t,
             qa.w + (qb.w - qa.w) * t};
  }
  if (np > 0) {
    // Both ends are sampled linearly, whatever interpolation mode the track has.
    Vec3 pa = LinearAt(track->positionKeys, np, a), pb = LinearAt(track->positionKeys, np, b);
    p = pm::Vec3Add(pa, pm::Vec3Scale(pm::Vec3Subtract(pb, pa), t));
  }
  if (hm) {
    Mat4 ka = TrackMatrixAt(track, a), kb = TrackMatrixAt(track, b);
    k = MatrixAdd(ka, MatrixScale(MatrixSubtract(kb, ka), t));
  }
  PoseLimb(track, hs ? &s : nullptr, hr ? &r : nullptr, np > 0 ? &p : nullptr, hm ? &k : nullptr);
}

// Sets the local matrices only; callers rebuild the model matrices next. The tracks of the first
// set are used.
void SetAnimationFrame(ObjectRecord* record, float x) {
  if (!record) return;
  // The limbs are about to be overwritten, so a pose kept from an earlier walk no longer counts.
  record->keptPose = 0;
  // Done before the tracks, so limbs without a track, or whose frame is below 0, show their own
  // matrices and not the last pose.
  ResetLimbLocalMatrices(record->rootFrame);
  if (!record->animation) return;
  for (AnimationTrackRecord* t = record->animation->firstTrack; t; t = t->next) {
    // A blend covers the whole object: neither x nor the limbs' own frames are used while it runs.
    if (record->blending) {
      ApplyTrackBlend(t, record->blendFrom, record->blendTo, record->blendFactor);
      continue;
    }
    float frame = x;
    // A limb beyond the limb-frames array follows the object's frame.
    if (t->limb && !record->LimbFrames().empty() && t->limb->limbNumber >= 0 &&
        static_cast<size_t>(t->limb->limbNumber) < record->LimbFrames().size()) {
      float own = record->LimbFrames()[static_cast<size_t>(t->limb->limbNumber)];
      // A limb's own frame of -1 means follow the object. Another negative value is taken as it
      // is, and the test below then leaves the limb in its file pose.
      if (own != -1.0f) frame = own;
    }
    if (!(frame >= 0.0f)) continue;  // below 0 (or not a number): the limb keeps its file pose
    ApplyTrackAtFrame(t, frame);
  }
}

// ---- Vertices ----

void SkinMesh(ObjectRecord* record, FrameRecord* limb, MeshRecord* mesh) {
  (void)record;
  (void)limb;
  // Each influenced vertex becomes the weighted sum of its kept position carried by each of its
  // bones. The limbs' model matrices must be current before the call.
  if (!mesh || mesh->boneCount <= 0) return;
  FVFLayout l;
  if (!GetFVFLayout(mesh, &l) || !LayoutHasPosition(l)) return;
  EnsureKept(mesh);
  const int32_t count = UsableVertices(mesh);
  if (count == 0) return;
  // Counted in floats, as both buffers are read as floats below.
  const size_t stride = static_cast<size_t>(l[kLayoutStride]);
  const size_t px = static_cast<size_t>(l[kLayoutX]);
  const bool normals = LayoutHasNormal(l);
  const size_t nx = static_cast<size_t>(l[kLayoutNX]);
  float* out = reinterpret_cast<float*>(mesh->vertices.data());
  const float* kept = reinterpret_cast<const float*>(mesh->keptVertices.data());
  // Reused between calls to save an allocation, one per thread so that threads do not share it;
  // the assign clears what the last mesh left.
  thread_local std::vector<uint8_t> touched;
  touched.assign(static_cast<size_t>(count), 0);
  const size_t bones = std::min(static_cast<size_t>(mesh->boneCount), mesh->Bones().size());
  for (size_t b = 0; b < bones; ++b) {
    const BoneRecord& bone = mesh->Bones()[b];
    FrameRecord* boneLimb = b < mesh->BoneLimbs().size() ? mesh->BoneLimbs()[b] : nullptr;
    // The offset matrix acts first, then the limb's model matrix. A bone without a limb uses its
    // offset alone.
    const Mat4 m = boneLimb ? pm::MatrixMultiply(bone.offsetMatrix, boneLimb->modelMatrix) : bone.offsetMatrix;
    const size_t influences = std::min({static_cast<size_t>(std::max(bone.influenceCount, 0)),
                                        bone.vertexIndices.size(), bone.weights.size()});
    for (size_t i = 0; i < influences; ++i) {
      const int32_t v = bone.vertexIndices[i];
      if (v < 0 || v >= count) continue;  // an influence outside the mesh
      const float w = bone.weights[i];
      float* o = out + static_cast<size_t>(v) * stride;
      const float* k = kept + static_cast<size_t>(v) * stride;
      // Cleared at a vertex's first influence, so the sums start from zero while vertices no bone
      // touches keep their present values.
      if (!touched[static_cast<size_t>(v)]) {
        touched[static_cast<size_t>(v)] = 1;
        o[px] = o[px + 1] = o[px + 2] = 0;
        if (normals) o[nx] = o[nx + 1] = o[nx + 2] = 0;
      }
      float t[3];
      TransformPoint(k + px, m, t);
      // With weights 0.75 and 0.25 the vertex lies a quarter of the way from the first bone's
      // result to the second's. Weights are used as stored, so they need to add up to 1 to keep
      // the shape.
      o[px] += w * t[0];
      o[px + 1] += w * t[1];
      o[px + 2] += w * t[2];
      if (normals) {
        TransformDirection(k + nx, m, t);
        o[nx] += w * t[0];
        o[nx + 1] += w * t[1];
        o[nx + 2] += w * t[2];
      }
    }
  }
  mesh->verticesChanged = 1;
}

// Moves the vertices of all the object's meshes by the matrices baked for the current frame.
// Positions alone are rewritten; normals stay as they are.
void ApplyVertexMatrixAnimation(ObjectRecord* record) {
  if (!record || !record->animation || !record->animation->firstTrack) return;
  const AnimationTrackRecord* track = record->animation->firstTrack;
  const size_t frames =
      std::min(static_cast<size_t>(std::max(track->vertexMatrixFrameCount, 0)), track->vertexMatrices.size());
  if (frames == 0) return;
  float f = std::trunc(record->frame);
  size_t at = 0;
  // The frame is cut to a whole number and held within the baked ones: with 8 frames, 5.9 uses
  // entry 5 and 20 uses entry 7.
  if (f >= static_cast<float>(frames - 1)) at = frames - 1;
  else if (f > 0.0f) at = static_cast<size_t>(f);
  const std::vector<Mat4>& matrices = track->vertexMatrices[at];
  const size_t perFrame = std::min(static_cast<size_t>(std::max(track->matricesPerFrame, 0)), matrices.size());
  const size_t indexCount =
      std::min(static_cast<size_t>(std::max(track->vertexMatrixIndexCount, 0)), track->vertexMatrixIndices.size());
  // Runs on across meshes, since the index list covers the object as a whole: after a mesh of 100
  // vertices, vertex 3 of the next one uses entry 103.
  size_t counter = 0;
  for (MeshRecord* mesh : record->meshes) {
    if (!mesh) continue;
    FVFLayout l;
    const int32_t count = UsableVertices(mesh);
    if (!GetFVFLayout(mesh, &l) || !LayoutHasPosition(l)) {
      // A mesh that cannot be moved still uses up its entries, or the meshes after it would read
      // the wrong ones.
      counter += static_cast<size_t>(count);
      continue;
    }
    EnsureKept(mesh);
    const size_t stride = static_cast<size_t>(l[kLayoutStride]);
    const size_t px = static_cast<size_t>(l[kLayoutX]);
    float* out = reinterpret_cast<float*>(mesh->vertices.data());
    const float* kept = reinterpret_cast<const float*>(mesh->keptVertices.data());
    for (int32_t v = 0; v < count; ++v, ++counter) {
      if (counter >= indexCount) continue;  // no index: the vertex stays as it is
      const int32_t index = track->vertexMatrixIndices[counter];
      if (index < 0 || static_cast<size_t>(index) >= perFrame) continue;
      float t[3];
      TransformPoint(kept + static_cast<size_t>(v) * stride + px, matrices[static_cast<size_t>(index)], t);
      std::memcpy(out + static_cast<size_t>(v) * stride + px, t, sizeof t);
    }
    mesh->verticesChanged = 1;
  }
}

// Picks the way a mesh is moved: morphing between its keys, baked matrices or bones. The morph
// runs for the limb's main mesh and does not depend on the update argument.
void UpdateLimbMesh(bool update, ObjectRecord* record, FrameRecord* limb, MeshRecord* mesh) {
  if (!record || !mesh) return;
  const bool baked = IsVertexMatrixAnimation(record);
  if (!baked && mesh->boneCount <= 0) {
    if (limb && limb->mesh == mesh) StepMeshMorph(record, limb);
    return;
  }
  if (!update) return;
  // Skinning is costly, so it is left out when neither the pose, the frame nor the blend differs
  // from what the meshes already show.
  const bool needed = record->poseChanged || record->previousFrame != record->frame ||
                      (record->blending && record->previousBlend != record->blendFactor);
  if (!needed) return;
  if (baked) ApplyVertexMatrixAnimation(record);
  else if (!mesh->skinnedByEffect) SkinMesh(record, limb, mesh);
}

// Brings the meshes in line with the pose and then records the frame and blend they show. The
// limbs must already be posed.
void UpdateObjectMeshes(ObjectRecord* record) {
  if (!record) return;
  if (IsVertexMatrixAnimation(record)) {
    // One call is enough, as the baked update goes through the meshes of the whole object.
    if (!record->limbs.empty() && record->limbs[0]) UpdateLimbMesh(true, record, record->limbs[0], record->limbs[0]->mesh);
  } else {
    // Keyed, baked and morphing animations all set the frame count.
    const bool animated = record->frameCount > 0.0f;
    const bool update = animated || record->poseChanged;
    const bool dependants = record->transform.hasDependants || record->dependantCount > 0;
    // A pose that did not change moves no mesh: the limbs are not visited.
    const size_t limbCount = update ? record->limbs.size() : 0;
    for (size_t i = 0; i < limbCount; ++i) {
      FrameRecord* limb = record->limbs[i];
      if (!limb) continue;
      // With nothing depending on the object, only the levels in use are worth updating.
      if (!dependants) {
        MeshRecord* mesh = MeshOfLevel(limb, record->levelOfDetail);
        if (mesh && update && Moves(mesh)) {
          UpdateLimbMesh(update, record, limb, mesh);
          // After the skinning, because the bounds are measured from the new vertices, and the box
          // before the sphere, which relies on that measurement.
          UpdateLimbBoxMesh(limb);
          UpdateLimbSphereMesh(limb);
        }
        // The mesh of the previous level is brought to the same pose, so it does not stay behind
        // when the level has just changed; -1 means there is none.
        if (record->previousLevel != -1) {
          MeshRecord* before = MeshOfLevel(limb, record->previousLevel);
          if (before && before != mesh && Moves(before) && (record->frameCount > 0.0f || record->poseChanged)) {
            UpdateLimbMesh(true, record, limb, before);
          }
        }
      } else if (update) {
        // Something may depend on any level here, so each one is updated.
        for (MeshRecord* m : {limb->mesh, limb->Level1Mesh(), limb->Level2Mesh(), limb->Level3Mesh()}) {
          if (Moves(m)) UpdateLimbMesh(update, record, limb, m);
        }
        UpdateLimbBoxMesh(limb);
        UpdateLimbSphereMesh(limb);
      }
    }
  }
  // Written only when they change: an object that stays as it was leaves
  // its record's memory clean.
  if (std::memcmp(&record->previousFrame, &record->frame, sizeof record->frame) != 0) record->previousFrame = record->frame;
  // Compared by bytes, as a value that is not a number differs from itself and would be written
  // each time. This must follow the loop above, where the old values decide whether to skin.
  if (std::memcmp(&record->previousBlend, &record->blendFactor, sizeof record->blendFactor) != 0) {
    record->previousBlend = record->blendFactor;
  }
  // The meshes show this pose now: the next pass skins only when something changes.
  if (record->poseChanged) record->poseChanged = 0;
}

// Shows the object at a given frame at once, without the checks for change or visibility, and for
// each detail level. The object's own frame is the same afterwards. During a blend the limbs
// follow the blend and not this frame.
void PoseAndSkinObject(ObjectRecord* record, float frame) {
  if (!record) return;
  SetAnimationFrame(record, frame);
  UpdateLimbModelMatrices(record->rootFrame, IdentityMatrix());
  if (IsVertexMatrixAnimation(record)) {
    // The baked update reads the object's own frame, so the wanted one is put there for the call
    // and the old one restored.
    float kept = record->frame;
    record->frame = frame;
    ApplyVertexMatrixAnimation(record);
    record->frame = kept;
    return;
  }
  for (FrameRecord* limb : record->limbs) {
    if (!limb) continue;
    for (MeshRecord* m : {limb->mesh, limb->Level1Mesh(), limb->Level2Mesh(), limb->Level3Mesh()}) {
      if (m && m->boneCount > 0 && !m->skinnedByEffect) SkinMesh(record, limb, m);
    }
  }
}

// Whether posing changes vertices on the processor. Looks at the main mesh of each limb, not at
// the other levels; meshes skinned by their effect do not count.
bool PoseWritesLimbVertices(const ObjectRecord* record) {
  if (!record) return false;
  if (IsVertexMatrixAnimation(record)) return true;
  for (const FrameRecord* limb : record->limbs) {
    const MeshRecord* m = limb ? limb->mesh : nullptr;
    if (m && m->boneCount > 0 && !m->skinnedByEffect) return true;
  }
  return false;
}

// Poses the object at its current frame without advancing it, even when it is hidden.
void StepObjectAnimation(ObjectRecord* record) {
  if (!record || record->IsInstance()) return;
  SetAnimationFrame(record, record->frame);
  UpdateLimbModelMatrices(record->rootFrame, IdentityMatrix());
  UpdateObjectMeshes(record);
}

// ---- Appending keys ----

void SetAnimationFileLoader(AnimationFileLoader loader) { g_loader = loader; }

namespace {
// Copies our keys, then theirs moved by the offset: with offset 30 their frame 5 becomes 35. A
// negative offset works by unsigned wrap-around as long as no frame falls below 0. The result is
// not sorted here.
template <class Key>
std::vector<Key> Joined(const std::vector<Key>& ours, int32_t ourCount, const std::vector<Key>& theirs,
                        int32_t theirCount, int32_t offset) {
  std::vector<Key> out(ours.begin(), ours.begin() + static_cast<std::ptrdiff_t>(KeyCount(ourCount, ours)));
  size_t n = KeyCount(theirCount, theirs);
  for (size_t i = 0; i < n; ++i) {
    Key k = theirs[i];
    k.frame += static_cast<uint32_t>(offset);
    out.push_back(k);
  }
  return out;
}

// The new key lists of one track, held until the append is certain. The track still belongs to the
// object's set.
struct JoinedKeys {
  AnimationTrackRecord* track;
  std::vector<VectorKey> position, scale;
  std::vector<RotationKey> rotation;
  std::vector<MatrixKey> matrix;
};
}  // namespace

bool AppendAnimationFromFile(ObjectRecord* record, const char* path, int32_t offset) {
  if (!record || !record->animation || !path || !g_loader) return false;
  std::unique_ptr<ObjectRecord> file;
  // The loaded object is freed when the function returns, which is why its keys are copied and
  // none of its tracks are linked in.
  if (!g_loader(path, file) || !file || !file->animation) return false;
  AnimationSetRecord* ours = record->animation;
  AnimationSetRecord* theirs = file->animation;
  // The joined keys are built aside and replace the old ones only when the append succeeds.
  std::vector<JoinedKeys> joined;
  AnimationTrackRecord* a = ours->firstTrack;
  AnimationTrackRecord* b = theirs->firstTrack;
  // Pairs tracks by name, ignoring case. Each search starts behind the last match, so files
  // listing their tracks in our order pair up in a single walk.
  while (a && b) {
    AnimationTrackRecord* probe = a;
    while (probe && strncasecmp(probe->name, b->name, kNameLength) != 0) probe = probe->next;
    if (!probe) {
      // No track of ours takes this one: skip it and search ours from the start again.
      b = b->next;
      a = ours->firstTrack;
      continue;
    }
    JoinedKeys j{probe, {}, {}, {}, {}};
    j.matrix = Joined(probe->matrixKeys, probe->matrixKeyCount, b->matrixKeys, b->matrixKeyCount, offset);
    j.position = Joined(probe->positionKeys, probe->positionKeyCount, b->positionKeys, b->positionKeyCount, offset);
    j.rotation = Joined(probe->rotationKeys, probe->rotationKeyCount, b->rotationKeys, b->rotationKeyCount, offset);
    j.scale = Joined(probe->scaleKeys, probe->scaleKeyCount, b->scaleKeys, b->scaleKeyCount, offset);
    // Worked out over the joined list, so the step from our last key leads to their first.
    VectorSteps(j.position, j.position.size());
    VectorSteps(j.scale, j.scale.size());
    joined.push_back(std::move(j));
    a = probe->next;
    b = b->next;
  }
  // No name matched: the object is left untouched.
  if (joined.empty()) return false;
  for (JoinedKeys& j : joined) {
    AnimationTrackRecord* t = j.track;
    t->matrixKeys = std::move(j.matrix);
    t->positionKeys = std::move(j.position);
    t->rotationKeys = std::move(j.rotation);
    t->scaleKeys = std::move(j.scale);
    // Sampling takes the smaller of count and list size, so without new counts the added keys
    // would be ignored.
    t->matrixKeyCount = static_cast<int32_t>(t->matrixKeys.size());
    t->positionKeyCount = static_cast<int32_t>(t->positionKeys.size());
    t->rotationKeyCount = static_cast<int32_t>(t->rotationKeys.size());
    t->scaleKeyCount = static_cast<int32_t>(t->scaleKeys.size());
  }
  // Adds their stored length, whatever the offset: 30 and 20 give 50.
  ours->length += theirs->length;
  // Sorts the joined keys again and renews the steps, the limbs and the frame count; the bounds
  // are measured after that. A false result from the measuring still leaves the new keys in place.
  ComputeAnimationLength(record);
  return CalculateObjectBounds(record, 1);
}

bool AppendObjectAnimationKeys(ObjectRecord* record, const char* path, int32_t offset) {
  if (!AppendAnimationFromFile(record, path, offset)) return false;
  // The append set the end frame to the longest of the sets; here it becomes the length of the
  // first set, the one that is played.
  record->endFrame = static_cast<float>(record->animation->length);
  return true;
}

// ---- Bound wire meshes ----

namespace {
constexpr int32_t kBoundFormat = 0x002;  // position only

// Lighting is off because the position-only format has no normals to light by.
void StyleBoundMesh(MeshRecord* m) {
  SetMeshWireframe(m, true);
  SetMeshLight(m, false);
  SetMeshCull(m, 0);
}

// With make false an existing box is refreshed and none is created.
void BoundBox(FrameRecord* limb, bool make) {
  if (!limb || !limb->mesh) return;
  if (!make && !limb->BoundBoxMesh()) return;
  const CollisionBounds& b = limb->mesh->bounds;
  // One percent larger, so the lines do not coincide with the surface. It scales about the mesh's
  // origin: -10 to 10 becomes -10.1 to 10.1.
  const float x1 = b.boxMin.x * 1.01f, y1 = b.boxMin.y * 1.01f, z1 = b.boxMin.z * 1.01f;
  const float x2 = b.boxMax.x * 1.01f, y2 = b.boxMax.y * 1.01f, z2 = b.boxMax.z * 1.01f;
  if (limb->BoundBoxMesh()) {
    // Refreshed in place: the same vertex count and format, no allocation.
    if (!MakeBoxMesh(false, limb->BoundBoxMesh(), x1, y1, z1, x2, y2, z2, kBoundFormat, 0)) return;
  } else {
    auto* box = new MeshRecord;
    // The limb gets the mesh only once it is built, so a failure leaves no half-made box behind.
    if (!MakeBoxMesh(true, box, x1, y1, z1, x2, y2, z2, kBoundFormat, 0)) {
      delete box;
      return;
    }
    StyleBoundMesh(box);
    limb->BoundBoxMeshSlot() = box;
  }
  limb->BoundBoxMesh()->verticesChanged = 1;
}

// Like the box, but the centre stays put and only the radius grows: 50 becomes 50.5.
void BoundSphere(FrameRecord* limb, bool make) {
  if (!limb || !limb->mesh) return;
  if (!make && !limb->BoundSphereMesh()) return;
  const CollisionBounds& b = limb->mesh->bounds;
  if (limb->BoundSphereMesh()) {
    if (!MakeSphereMesh(false, limb->BoundSphereMesh(), b.centre.x, b.centre.y, b.centre.z, b.radius * 1.01f, 5, 8,
                        kBoundFormat, 0)) {
      return;
    }
  } else {
    auto* ball = new MeshRecord;
    if (!MakeSphereMesh(true, ball, b.centre.x, b.centre.y, b.centre.z, b.radius * 1.01f, 5, 8, kBoundFormat, 0)) {
      delete ball;
      return;
    }
    StyleBoundMesh(ball);
    limb->BoundSphereMeshSlot() = ball;
  }
  limb->BoundSphereMesh()->verticesChanged = 1;
}
}  // namespace

// Uses the mesh's bounds as they stand, without measuring. Calling it again refreshes the box
// instead of adding a second one.
void MakeLimbBoxMesh(FrameRecord* limb) { BoundBox(limb, true); }
void MakeLimbSphereMesh(FrameRecord* limb) { BoundSphere(limb, true); }

void UpdateLimbBoxMesh(FrameRecord* limb) {
  if (!limb || !limb->mesh || !limb->BoundBoxMesh()) return;
  // The box follows the skin: the mesh's bounds are measured in its current pose.
  CalculateMeshBounds(limb->mesh);
  BoundBox(limb, false);
}

void UpdateLimbSphereMesh(FrameRecord* limb) {
  if (!limb || !limb->mesh || !limb->BoundSphereMesh()) return;
  // With a box present the bounds count as measured already, so UpdateLimbBoxMesh has to run
  // first, as UpdateObjectMeshes does it.
  if (!limb->BoundBoxMesh()) CalculateMeshBounds(limb->mesh);
  BoundSphere(limb, false);
}

}  // namespace engine::object3d
